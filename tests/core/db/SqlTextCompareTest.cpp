// CompareSqlText and FindSqlText: definitions compared as a reader of DDL compares them.
#include <gtest/gtest.h>

#include "core/db/SqlTextCompare.h"

namespace morvane {
namespace {

// nWhole is compared only by sign. bPrefix holds when the Prefix comparison returns 0.
struct TCase {
  const char* pszWhat;
  const char16_t* a;
  const char16_t* b;
  int nWhole;   // sign of CompareSqlText(a, b, Whole)
  bool bPrefix;  // a begins with b
};

// The rows show what counts. Outside quotes, letter case and runs of white space are ignored, as
// is white space next to punctuation or at either end. Inside quotes and delimited names every
// character counts, except that CR LF and CR equal LF; two line ends still differ from one. Dots
// join words, so "S. T" is not "S.T".
const TCase kCases[] = {
    {"identical", u"SELECT 1", u"SELECT 1", 0, true},
    {"letter case of keywords and names", u"create view v as select A from T", u"CREATE VIEW V AS SELECT a FROM t", 0,
     true},
    {"amount and kind of white space", u"CREATE VIEW V AS\r\n\tSELECT  A\n FROM T", u"CREATE VIEW V AS SELECT A FROM T",
     0, true},
    {"white space around punctuation", u"F(a ,b)", u"F( a, b )", 0, true},
    {"quoted literal differs in case", u"WHERE X = 'abc'", u"WHERE X = 'ABC'", 1, false},
    {"delimited names differ in case", u"SELECT \"a\" FROM T", u"SELECT \"A\" FROM T", 1, false},
    {"blanks inside a literal count", u"X = 'a  b'", u"X = 'a b'", -1, false},
    {"white space between word characters", u"SELECT a", u"SELECTa", -1, false},
    {"joined words sort after separated ones", u"SELECTa", u"SELECT a", 1, false},
    {"dots are word characters", u"S.T", u"S. T", 1, false},
    {"trailing white space of the second text", u"DROP TABLE T", u"DROP TABLE T \r\n", 0, true},
    {"trailing white space of the first text", u"DROP TABLE T\r\n  ", u"DROP TABLE T", 0, true},
    {"the second text is a prefix", u"SET SCHEMA = APP", u"set  schema", 1, true},
    {"the first text is a prefix", u"SET", u"SET SCHEMA", -1, false},
    {"prefix ending inside a literal", u"X = 'abcdef'", u"X = 'abc", 1, true},
    {"CR LF equals LF inside quotes", u"'a\r\nb'", u"'a\nb'", 0, true},
    {"CR equals LF inside quotes", u"'a\rb'", u"'a\nb'", 0, true},
    {"two line ends are not one", u"'a\n\nb'", u"'a\nb'", -1, false},
    {"doubled quote stays inside the literal", u"X = 'it''s' AND Y", u"x = 'it''s' and y", 0, true},
    {"a different character outside quotes", u"A + B", u"A - B", -1, false},
    {"empty against blanks", u"", u"  \n", 0, true},
};

TEST(CompareSqlText, CaseTable) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    const int whole = CompareSqlText(c.a, c.b, ESqlCompare::Whole);
    // (x > 0) - (x < 0) turns any magnitude into -1, 0 or 1, so only the sign is asserted.
    EXPECT_EQ((whole > 0) - (whole < 0), c.nWhole);
    // Prefix succeeds when the first text begins with the second, even when the second stops
    // inside a literal. "SET" against "SET SCHEMA" fails.
    EXPECT_EQ(CompareSqlText(c.a, c.b, ESqlCompare::Prefix) == 0, c.bPrefix);
    // Whole comparison is antisymmetric, so it can order definitions.
    const int back = CompareSqlText(c.b, c.a, ESqlCompare::Whole);
    EXPECT_EQ((back > 0) - (back < 0), -c.nWhole);
  }
}

TEST(CompareSqlText, FindsTheFirstOccurrenceOutsideQuotes) {
  // The returned offset points into the searched text. Here DATA starts at 30, after ")" at 27 and
  // two blanks. The run of blanks and the line end before DEFERRED match the single blanks of the
  // pattern.
  EXPECT_EQ(FindSqlText(u"CREATE TABLE T AS (SELECT 1)  DATA   INITIALLY\nDEFERRED", u"data initially deferred"), 30u);
  // Inside a literal it is not found; after it, it is.
  EXPECT_EQ(FindSqlText(u"SELECT 'REFRESH TABLE' FROM T", u"REFRESH TABLE"), StringView::npos);
  // The quoted occurrence at 2 is skipped, so the result is 18, the start of the unquoted REFRESH.
  // An all-blank pattern finds nothing, and " B" matches "b" at 1, its leading blank ignored.
  EXPECT_EQ(FindSqlText(u"X 'REFRESH TABLE' REFRESH  TABLE", u"REFRESH TABLE"), 18u);
  EXPECT_EQ(FindSqlText(u"abc", u"   "), StringView::npos);
  EXPECT_EQ(FindSqlText(u"abc", u" B"), 1u);
}

}  // namespace
}  // namespace morvane
