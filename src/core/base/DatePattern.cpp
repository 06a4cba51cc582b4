/*
 * Turns a pattern into a token list of field runs and literal runs, and uses that list both to
 * write a TDateTime and to read one back, so one pattern means the same in both directions.
 * Formatting pads or truncates each field to its run length. Parsing fills a copy of the caller's
 * value while recording in given[] which fields were read; after the text is used up it checks
 * ranges only for those fields and copies the result back only on success. Years of one or two
 * digits are placed in a hundred-year window around CurrentYear or a year the caller supplies.
 */
#include "core/base/DatePattern.h"

#include <ctime>
#include <vector>

namespace morvane {

namespace {

// ParseDateTime uses the enumerator values as indexes into its given[8] array, one slot per
// enumerator.
enum class EField { Literal, Year, Month, Day, Hour, Minute, Second, Fraction };

struct TToken {
  EField field = EField::Literal;
  int nLength = 0;     // run length of a field
  // Points into the pattern text, so tokens are valid only while that text lives; both callers use
  // them within the same call.
  StringView literal;  // the characters of a literal
};

constexpr const char16_t* kMonthNames[12] = {u"JANUARY", u"FEBRUARY", u"MARCH",     u"APRIL",   u"MAY",      u"JUNE",
                                             u"JULY",    u"AUGUST",   u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER"};

std::vector<TToken> Tokenize(StringView pattern) {
  std::vector<TToken> tokens;
  bool sawHour = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    EField field = EField::Literal;
    switch (c) {
      case u'y': field = EField::Year; break;
      // "m" means minute only after an "h" run has been seen, so "mm:ss" without an hour reads a
      // month and a second.
      case u'm': field = sawHour ? EField::Minute : EField::Month; break;
      case u'd': field = EField::Day; break;
      case u'h': field = EField::Hour; break;
      case u's': field = EField::Second; break;
      case u'n': field = EField::Fraction; break;
      default: break;
    }
    if (c == u'h') sawHour = true;
    // A single letter is a literal except an "n" right after "."; in "hh:mm:ss.n" the last run is
    // a one-digit fraction.
    if (field != EField::Literal && run == 1 && !(field == EField::Fraction && i > 0 && pattern[i - 1] == u'.'))
      field = EField::Literal;
    TToken t;
    t.field = field;
    t.nLength = static_cast<int>(run);
    if (field == EField::Literal) t.literal = pattern.substr(i, run);
    tokens.push_back(t);
    i += run;
  }
  return tokens;
}

// Collects digits least significant first, then emits exactly `length` of them from the most
// significant end, padding with zeros and dropping higher digits: 2024 with length 2 gives "24", 7
// with length 3 gives "007", and length 0 emits nothing.
void AppendPadded(String& out, std::uint64_t value, int length) {
  char16_t digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 20);
  // keep the last `length` digits, pad with zeros to `length`
  for (int k = length - 1; k >= 0; --k) out.push_back(k < n ? digits[k] : u'0');
}

// Blank belongs to both groups, so in parsing a pattern blank matches any separator of either
// group.
bool IsGroupA(char16_t c) { return c == u' ' || c == u'-' || c == u'/'; }
bool IsGroupB(char16_t c) { return c == u' ' || c == u'.' || c == u':'; }
bool IsSeparator(char16_t c) { return IsGroupA(c) || IsGroupB(c); }

}  // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An invalid month gives 0 days, so any day then fails the range check.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // POSIX reentrant form; the year is taken from local time.
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

String FormatDateTime(StringView pattern, const TDateTime& value) {
  String out;
  out.reserve(pattern.size() + 8);
  for (const TToken& t : Tokenize(pattern)) {
    switch (t.field) {
      case EField::Literal: out.append(t.literal); break;
      case EField::Year:
        // A negative year is written as "-" followed by its padded absolute value.
        if (value.nYear < 0) out.push_back(u'-');
        AppendPadded(out, static_cast<std::uint64_t>(value.nYear < 0 ? -value.nYear : value.nYear), t.nLength);
        break;
      case EField::Month:
        // "mmm" writes a name only for months 1 to 12; other values fall back to three padded
        // digits.
        if (t.nLength == 3 && value.nMonth >= 1 && value.nMonth <= 12)
          out.append(StringView(kMonthNames[value.nMonth - 1]).substr(0, 3));
        else
          AppendPadded(out, static_cast<std::uint64_t>(value.nMonth < 0 ? 0 : value.nMonth), t.nLength);
        break;
      // Negative field values are written as 0.
      case EField::Day: AppendPadded(out, static_cast<std::uint64_t>(value.nDay < 0 ? 0 : value.nDay), t.nLength); break;
      case EField::Hour: AppendPadded(out, static_cast<std::uint64_t>(value.nHour < 0 ? 0 : value.nHour), t.nLength); break;
      case EField::Minute:
        AppendPadded(out, static_cast<std::uint64_t>(value.nMinute < 0 ? 0 : value.nMinute), t.nLength);
        break;
      case EField::Second:
        AppendPadded(out, static_cast<std::uint64_t>(value.nSecond < 0 ? 0 : value.nSecond), t.nLength);
        break;
      case EField::Fraction: {
        const int k = t.nLength;
        // A run of k below 9 keeps the leading k of the nine nanosecond digits: 123456789 with
        // "nnn" divides by 10^6 and writes "123".
        if (k < 9) {
          std::uint32_t div = 1;
          for (int i = 0; i < 9 - k; ++i) div *= 10;
          AppendPadded(out, value.nFraction / div, k);
        } else {
          AppendPadded(out, value.nFraction, 9);
          out.append(static_cast<std::size_t>(k - 9), u'0');
        }
        break;
      }
    }
  }
  return out;
}

bool ParseDateTime(StringView pattern, StringView text, TDateTime& value) {
  return ParseDateTime(pattern, text, value, CurrentYear());
}

bool ParseDateTime(StringView pattern, StringView text, TDateTime& value, int currentYear) {
  // Outer blanks of the text are ignored.
  text = Trim(text);
  const std::vector<TToken> tokens = Tokenize(pattern);
  // Parsing fills a copy, so `value` stays unchanged on any early return.
  TDateTime result = value;
  bool given[8] = {};
  int yearDigits = 0;
  std::size_t j = 0;
  bool ended = false;

  for (const TToken& t : tokens) {
    // Once the text is used up, the remaining tokens may only be separators or fields already
    // read: pattern "yyyy-mm-dd hh:mm" with text "2024-05-06" passes the " " but fails at "hh".
    if (!ended && j >= text.size()) ended = true;
    if (ended) {
      // After the text ends, only separators and fields already given may follow.
      if (t.field == EField::Literal) {
        for (char16_t c : t.literal)
          if (!IsSeparator(c)) return false;
      } else if (!given[static_cast<int>(t.field)]) {
        return false;
      }
      continue;
    }
    if (t.field == EField::Literal) {
      for (char16_t c : t.literal) {
        if (j >= text.size()) {
          // A literal that runs past the end of the text is accepted only if its remaining
          // characters are separators.
          if (!IsSeparator(c)) return false;
          ended = true;
          continue;
        }
        const char16_t x = text[j];
        // A pattern "-" accepts "-", "/" or blank in the text, and a pattern ":" accepts ":", "."
        // or blank.
        const bool ok = x == c || (IsGroupA(c) && IsGroupA(x)) || (IsGroupB(c) && IsGroupB(x));
        if (!ok) return false;
        ++j;
      }
      continue;
    }

    const int slot = static_cast<int>(t.field);
    // The earlier end-of-text check guarantees text[j] exists here; a letter at a month field
    // switches to reading a month name.
    if (t.field == EField::Month && ((text[j] >= u'A' && text[j] <= u'Z') || (text[j] >= u'a' && text[j] <= u'z'))) {
      int month = 0;
      // Matches on the first three letters; the rest of the name is consumed only when it appears
      // whole, so "Sep" and "September" are read completely, while "Sept" leaves "t" for the next
      // token.
      for (int m = 0; m < 12 && month == 0; ++m)
        if (StartsWithNoCase(text.substr(j), StringView(kMonthNames[m]).substr(0, 3))) month = m + 1;
      if (month == 0) return false;
      j += 3;
      const StringView rest = StringView(kMonthNames[month - 1]).substr(3);
      if (!rest.empty() && StartsWithNoCase(text.substr(j), rest)) j += rest.size();
      result.nMonth = month;
      given[slot] = true;
      continue;
    }

    std::uint64_t number = 0;
    int digits = 0;
    // At most the run's length of digits is read, which lets fields without separators work:
    // "yyyymmdd" reads "20240506"; fewer digits are accepted when a non-digit follows.
    while (j < text.size() && digits < t.nLength && text[j] >= u'0' && text[j] <= u'9') {
      // Fraction digits after the ninth are consumed but ignored.
      if (t.field != EField::Fraction || digits < 9) number = number * 10 + static_cast<unsigned>(text[j] - u'0');
      ++digits;
      ++j;
    }
    if (digits == 0) return false;
    given[slot] = true;
    switch (t.field) {
      case EField::Year:
        // Years above 32767 are rejected.
        if (number > 32767) return false;
        result.nYear = static_cast<int>(number);
        yearDigits = digits;
        break;
      case EField::Month: result.nMonth = static_cast<int>(number); break;
      case EField::Day: result.nDay = static_cast<int>(number); break;
      case EField::Hour: result.nHour = static_cast<int>(number); break;
      case EField::Minute: result.nMinute = static_cast<int>(number); break;
      case EField::Second: result.nSecond = static_cast<int>(number); break;
      case EField::Fraction: {
        // Scales the fraction read to nanoseconds: "5" in "n" becomes 500000000.
        for (int d = digits; d < 9; ++d) number *= 10;
        result.nFraction = static_cast<std::uint32_t>(number);
        break;
      }
      case EField::Literal: break;
    }
  }
  // Any text left after the last token is a failure.
  if (j < text.size()) return false;

  // The year is placed in the hundred years ending 50 after currentYear: with 2030 the window ends
  // at 2080, so "85" becomes 1985 and "80" becomes 2080. This also applies when a "yyyy" run
  // received only two digits.
  if (given[static_cast<int>(EField::Year)] && yearDigits <= 2) {
    const int windowEnd = currentYear + 50;
    int year = (windowEnd / 100) * 100 + result.nYear;
    if (year > windowEnd) year -= 100;
    result.nYear = year;
  }
  if (given[static_cast<int>(EField::Month)] && (result.nMonth < 1 || result.nMonth > 12)) return false;
  if (given[static_cast<int>(EField::Day)]) {
    // Without a month the day is checked against 31; without a year, the leap year 2000 is
    // assumed, so "29" with February is accepted.
    const int month = given[static_cast<int>(EField::Month)] ? result.nMonth : 1;
    int last = DaysInMonth(given[static_cast<int>(EField::Year)] ? result.nYear : 2000, month);
    if (!given[static_cast<int>(EField::Month)]) last = 31;
    if (result.nDay < 1 || result.nDay > last) return false;
  }
  // Digits are unsigned, so only upper bounds need checking.
  if (given[static_cast<int>(EField::Hour)] && result.nHour > 23) return false;
  if (given[static_cast<int>(EField::Minute)] && result.nMinute > 59) return false;
  if (given[static_cast<int>(EField::Second)] && result.nSecond > 59) return false;
  value = result;
  return true;
}

}  // namespace morvane
