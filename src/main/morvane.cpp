// The workbench.
#include <cstdio>
#include <cstdlib>

#include "gui/app/Application.h"
#include "core/base/Process.h"
#include "gui/ui/MainFrame.h"

namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "morvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "  Run the workbench under a virtual display:  xvfb-run -a build/bin/morvane\n"
                 "  or use the command-line tool:              build/bin/morvane-cli --help\n");
    return 2;
  }
  morvane::gui::CApplication::InstallTerminateHandler();
  morvane::gui::CApplication app(argc, argv);
  morvane::gui::CMainFrame frame;
  frame.show();
  return morvane::gui::CApplication::exec();
}
