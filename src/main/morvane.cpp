// The workbench.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/base/Process.h"
#include "gui/app/CalvaroApp.h"

namespace {

// A non-empty QT_QPA_PLATFORM is enough on its own, because Qt then takes its platform from that
// variable. Otherwise DISPLAY or WAYLAND_DISPLAY must be set and non-empty.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// --help and --version answer without a display.
bool AsksForTextOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    // Anything after "--" is an operand, so a file named "--help" placed there does not take the
    // text-only path.
    if (a == "--") break;
    if (a == "-h" || a == "--help" || a == "-v" || a == "--version") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  // This path runs before the application object exists, so help and version output work with no
  // display at all.
  if (AsksForTextOnly(argc, argv)) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    int exitCode = 0;
    morvane::gui::CCalvaroApp::DefaultStartOptions(arguments, &exitCode);
    return exitCode;
  }
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "morvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "  Run the workbench under a virtual display:  xvfb-run -a build/bin/morvane\n"
                 "  or use the command-line tool:              build/bin/morvane-cli --help\n");
    // Exit code 2 keeps a missing display apart from a failed start, which returns 1.
    return 2;
  }
  morvane::gui::CCalvaroApp::InstallTerminateHandler();
  morvane::gui::CCalvaroApp app(argc, argv);
  // Starts at -1 because DefaultStartOptions signals an early exit by storing a non-negative code.
  // main then returns that code without initialising the instance.
  int exitCode = -1;
  const auto options = morvane::gui::CCalvaroApp::DefaultStartOptions(morvane::gui::CCalvaroApp::arguments(), &exitCode);
  if (exitCode >= 0) return exitCode;
  if (!app.InitInstance(options)) return 1;
  return app.Run();
}
