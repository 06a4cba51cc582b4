// The workbench's main window: menus, tool bar and status bar around the document area.
#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace morvane {
class CSettingsStore;
}

namespace morvane::gui {

class CCalvaroApp;
class CCalvaroDocManager;
class CChildFrame;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Window layout values of the settings.
  static constexpr const char16_t* kViewState = u"View State";
  static constexpr const char16_t* kViewStateMaximized = u"View State Maximized";
  static constexpr const char16_t* kWindowPlacement = u"Window Placement";

  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  QMdiArea* DocumentArea() const { return m_pDocuments; }

  // Connects the menus to the application's documents and commands.
  void Attach(CCalvaroApp* app);

  // The placement and bar layout, kept across runs.
  void SaveWindowState(CSettingsStore& store) const;
  void RestoreWindowState(const CSettingsStore& store);
  // Shows the window as restored (maximised when it was; a minimised one comes back normal).
  void ShowRestored();

  void UpdateRecentFiles(const QStringList& files);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void ShowAbout();
  void OnActiveDocumentChanged(QMdiSubWindow* window);
  void UpdateTitle();
  void UpdateStatus();
  void FillWindowMenu();
  CCalvaroDocManager* Docs() const;
  CChildFrame* ActiveFrame() const;

  CCalvaroApp* m_pApp = nullptr;
  QMdiArea* m_pDocuments = nullptr;
  QLabel* m_pStatusText = nullptr;
  QLabel* m_pPositionText = nullptr;
  QLabel* m_pSelectionText = nullptr;
  QMenu* m_pRecentMenu = nullptr;
  QMenu* m_pWindowMenu = nullptr;
  QList<QAction*> m_recentActions;
  QList<QAction*> m_documentActions;  // enabled only while a script is open
  QMetaObject::Connection m_viewStatus;
  QMetaObject::Connection m_frameTitle;
  bool m_bMaximizedAtRestore = false;
};

}  // namespace morvane::gui
