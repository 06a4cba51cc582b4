#include "core/db/SqlTextCompare.h"

namespace morvane {

namespace {

bool IsWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'.' || c >= 0x80;
}
bool IsSqlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// The length of the line end at `i` (a CR LF or LF CR pair is one).
std::size_t LineEndLength(StringView s, std::size_t i) {
  if (i + 1 < s.size() && IsLineEnd(s[i + 1]) && s[i + 1] != s[i]) return 2;
  return 1;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareSqlText(StringView a, StringView b, ESqlCompare mode) {
  if (a == b) return 0;
  std::size_t i = 0, j = 0;
  char16_t quote = 0;      // the open quote, 0 outside quotes
  char16_t previous = 0;   // the last significant character compared (outside quotes)
  while (true) {
    if (quote) {
      // Inside quotes: exact, line ends of any kind equal.
      if (j >= b.size()) return mode == ESqlCompare::Prefix ? 0 : (i < a.size() ? 1 : 0);
      if (i >= a.size()) return -1;
      const char16_t ca = a[i], cb = b[j];
      if (IsLineEnd(ca) && IsLineEnd(cb)) {
        i += LineEndLength(a, i);
        j += LineEndLength(b, j);
        continue;
      }
      if (ca != cb) return ca < cb ? -1 : 1;
      ++i;
      ++j;
      if (ca == quote) {
        // A doubled quote stays inside; compare its second half as text.
        if (i < a.size() && a[i] == quote && j < b.size() && b[j] == quote) {
          ++i;
          ++j;
        } else {
          quote = 0;
          previous = ca;
        }
      }
      continue;
    }
    const std::size_t i0 = i, j0 = j;
    while (i < a.size() && IsSqlBlank(a[i])) ++i;
    while (j < b.size() && IsSqlBlank(b[j])) ++j;
    const bool blankA = i != i0, blankB = j != j0;
    if (j >= b.size()) {
      if (mode == ESqlCompare::Prefix) return 0;
      return i < a.size() ? 1 : 0;
    }
    if (i >= a.size()) return -1;
    const char16_t ca = a[i], cb = b[j];
    if (blankA != blankB && IsWordChar(previous) && IsWordChar(ca) && IsWordChar(cb)) {
      // White space against a word character: the blank sorts first.
      return blankA ? -1 : 1;
    }
    const char16_t ua = ToUpperAscii(ca), ub = ToUpperAscii(cb);
    if (ua != ub) return Sign(static_cast<int>(ua) - static_cast<int>(ub));
    if (ca == u'\'' || ca == u'"') quote = ca;
    previous = ca;
    ++i;
    ++j;
  }
}

std::size_t FindSqlText(StringView a, StringView b) {
  std::size_t first = 0;
  while (first < b.size() && IsSqlBlank(b[first])) ++first;
  if (first >= b.size()) return StringView::npos;
  b.remove_prefix(first);
  char16_t quote = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t c = a[i];
    if (quote) {
      if (c == quote) {
        if (i + 1 < a.size() && a[i + 1] == quote) ++i;
        else quote = 0;
      }
      continue;
    }
    if (!IsSqlBlank(c) && ToUpperAscii(c) == ToUpperAscii(b[0]) &&
        CompareSqlText(a.substr(i), b, ESqlCompare::Prefix) == 0)
      return i;
    if (c == u'\'' || c == u'"') quote = c;
  }
  return StringView::npos;
}

}  // namespace morvane
