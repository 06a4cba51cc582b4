// The main of the widget tests: offscreen platform unless told otherwise, one application
// object for the whole program, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/app/Application.h"
#include "core/base/Process.h"

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  morvane::gui::CApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
