/*
 * Sets the application's name, version and organization, and keeps exceptions from leaving Qt's
 * event dispatch: notify reports one on stderr and in a critical message box, and the installed
 * terminate handler logs any pending exception before aborting.
 */
#include "gui/app/Application.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace morvane::gui {

CApplication::CApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Morvane"));
  setApplicationVersion(QStringLiteral(MORVANE_VERSION));
  setOrganizationName(QStringLiteral("Morvane"));
}

bool CApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvane: unhandled error: %s\n", e.what());
    QMessageBox::critical(nullptr, applicationName(), QString::fromUtf8(e.what()));
  } catch (...) {
    std::fprintf(stderr, "morvane: unhandled error\n");
    QMessageBox::critical(nullptr, applicationName(), tr("An unexpected error occurred."));
  }
  // Reached only after a caught exception; false tells Qt the event was not handled, and the event
  // loop keeps running.
  return false;
}

void CApplication::InstallTerminateHandler() {
  std::set_terminate([] {
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        std::fprintf(stderr, "morvane: terminating after an unhandled error: %s\n", ex.what());
      } catch (...) {
        std::fprintf(stderr, "morvane: terminating after an unhandled error\n");
      }
    }
    std::abort();
  });
}

}  // namespace morvane::gui
