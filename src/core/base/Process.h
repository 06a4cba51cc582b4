// Process set-up shared by every executable and test main.
#pragma once

namespace morvane {

// Sets the character-type locale (only LC_CTYPE) to UTF-8, so that the ODBC driver
// manager narrows wide text for 8-bit drivers as UTF-8. Numbers never depend on the
// locale. Returns false when no UTF-8 locale is available.
bool InitProcessLocale();

}  // namespace morvane
