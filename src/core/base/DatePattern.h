// Date and time display patterns: the one engine behind every date, time and timestamp
// text of the program (result grids, the ODBC layer's text conversion, exports).
//
// A pattern is read left to right; a run of equal letters is one field: "y" year, "m" month
// (minute once an "h" has occurred earlier in the pattern), "d" day, "h" hour, "s" second,
// "n" fraction of a second. A run of one letter is a literal, except a single "n" right
// after a ".". "mmm" shows the month as JAN ... DEC. Every other character is a literal.
#pragma once

#include <cstdint>

#include "core/base/Text.h"

namespace morvane {

struct TDateTime {
  int nYear = 0;
  int nMonth = 0;
  int nDay = 0;
  int nHour = 0;
  int nMinute = 0;
  int nSecond = 0;
  std::uint32_t nFraction = 0;  // nanoseconds
};

// The text of `value` in `pattern`. Each field is zero-padded to its run's length keeping
// the last digits ("yy" gives the last two digits of the year); a fraction run of k letters
// gives the first k digits of the nanoseconds (k above 9 adds zeros).
String FormatDateTime(StringView pattern, const TDateTime& value);

// Reads `text` in `pattern`. Fields that the pattern does not name keep the values `value`
// already has, so a caller preset to midnight gets midnight for a date alone. A field may
// have fewer digits than its run; "-", "/" and blank in the pattern accept any of them in
// the text, and so do " ", "." and ":"; a month field also takes a month name (its first
// three letters, optionally the rest of the English name, any case). A year of one or two
// digits is placed in the hundred years that end 50 years after `currentYear`. Every field
// is range-checked (day within its month, 29 February only in leap years). On failure
// `value` is left unchanged and false is returned.
bool ParseDateTime(StringView pattern, StringView text, TDateTime& value, int currentYear);
bool ParseDateTime(StringView pattern, StringView text, TDateTime& value);  // this year

int CurrentYear();
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

}  // namespace morvane
