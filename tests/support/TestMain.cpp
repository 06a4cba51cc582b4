// The main of every core test program: UTF-8 character locale, then GoogleTest.
#include <gtest/gtest.h>

#include "core/base/Process.h"

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
