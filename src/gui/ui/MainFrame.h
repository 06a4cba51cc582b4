// The workbench's main window: menus, tool bar and status bar around the document area.
#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;

namespace morvane::gui {

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(QWidget* parent = nullptr);

  QMdiArea* DocumentArea() const { return m_pDocuments; }

 private:
  void CreateActions();
  void ShowAbout();

  QMdiArea* m_pDocuments = nullptr;
  QLabel* m_pStatusText = nullptr;
};

}  // namespace morvane::gui
