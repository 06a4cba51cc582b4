// Comparing SQL texts the way a reader of DDL does: letter case and the amount and kind of
// white space between words do not matter, quoted text does.
//
// Both texts are walked together. Outside quotes, runs of blanks, tabs and line ends are
// skipped in both; whether white space separates two word characters (letters, digits, "_"
// or ".") is still a difference ("SELECT a" is not "SELECTa", "a ,b" is "a,b"). Letters
// compare without ASCII case. After a single or double quote the comparison is exact up to
// the matching closing quote (a doubled quote stays inside), except that any line end (CR,
// LF, CR LF, LF CR) equals any other there. Trailing white space is not a difference.
#pragma once

#include <cstddef>

#include "core/base/Text.h"

namespace morvane {

enum class ESqlCompare {
  Prefix,  // does the first text begin with the second?
  Whole,   // the order of the two texts
};

// Whole: negative, zero or positive by the first difference (white space that separates
// words sorts before the word character it stands against); antisymmetric, so it can order.
// Prefix: zero when `a` begins with `b` (every significant character of `b` used up),
// otherwise the sign of the first difference.
int CompareSqlText(StringView a, StringView b, ESqlCompare mode = ESqlCompare::Whole);

// Where `b` first occurs in `a` under the same rules (Prefix at each position of `a` that
// stands outside quotes and is not a blank); StringView::npos when nowhere, or when `b` has
// nothing but white space.
std::size_t FindSqlText(StringView a, StringView b);

}  // namespace morvane
