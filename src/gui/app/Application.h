// The workbench's application object: exceptions never cross Qt's event loop.
#pragma once

#include <QApplication>

namespace morvane::gui {

class CApplication : public QApplication {
 public:
  CApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Installs the terminate handler that reports an escaped exception before the process ends.
  static void InstallTerminateHandler();
};

}  // namespace morvane::gui
