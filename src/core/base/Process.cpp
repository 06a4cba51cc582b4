/*
 * Tries three UTF-8 locale names for LC_CTYPE in turn and stops at the first one setlocale
 * accepts.
 */
#include "core/base/Process.h"

#include <clocale>
#include <initializer_list>

namespace morvane {

bool InitProcessLocale() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name)) return true;
  return false;
}

}  // namespace morvane
