// The identifier rules: quoting, unquoting and comparing agree on every name.
#include <gtest/gtest.h>

#include "core/base/Options.h"
#include "core/db/odbc/Identifier.h"
#include "core/db/odbc/OdbcConnection.h"
#include "core/db/odbc/OdbcError.h"

namespace morvane {
namespace {

// Converts UTF-16 text to UTF-8 so that gtest can print both sides of a failed comparison in a
// readable form.
std::string U8(StringView t) { return Utf16ToUtf8(t); }

// Options are reset before and after each test, so a published quote character or case-sensitivity
// setting cannot leak into the next test.
class IdentifierTest : public ::testing::Test {
 protected:
  void SetUp() override { COptions::Reset(); }
  void TearDown() override { COptions::Reset(); }
};

// Plain names and their SQL form.
TEST_F(IdentifierTest, QuotesExactlyWhatNeedsDelimiters) {
  // Each case pairs a name as the user would type it with the exact text that QuoteIdentifier must
  // produce under the default options.
  struct TCase {
    const char16_t* plain;
    const char16_t* quoted;
  } cases[] = {
      {u"EMPLOYEE", u"EMPLOYEE"},
      {u"EMP_NO2", u"EMP_NO2"},
      {u"employee", u"\"employee\""},          // lower case is a different DB2 name
      {u"Emp", u"\"Emp\""},
      {u"_X", u"\"_X\""},
      {u"1ST", u"\"1ST\""},
      {u"A B", u"\"A B\""},
      {u"A.B", u"\"A.B\""},
      {u"A\"B", u"\"A\"\"B\""},                  // embedded quote doubled
      {u"\"A", u"\"\"\"A\""},                    // merely starts with a quote: not trusted
      {u"\"A\"B\"", u"\"\"\"A\"\"B\"\"\""},      // quotes that do not form one delimited name
      {u"\"\"", u"\"\"\"\"\"\""},
      {u"\u00C4RGER", u"\"\u00C4RGER\""},
      {u"COUNT(*)", u"\"COUNT(*)\""},
      {u"x;DROP TABLE T", u"\"x;DROP TABLE T\""},
  };
  // Four checks per case: the quoted form, the round trip back to the plain name, quoting as a
  // no-op on text already quoted, and comparison equality after a second round trip.
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.plain));
    const String quoted = QuoteIdentifier(c.plain);
    EXPECT_EQ(U8(quoted), U8(c.quoted));
    // Round trip: the plain name comes back, and quoting the SQL form again keeps it.
    EXPECT_EQ(U8(UnquoteIdentifier(quoted)), U8(c.plain));
    EXPECT_EQ(U8(QuoteIdentifier(quoted)), U8(quoted));
    EXPECT_EQ(CompareIdentifiers(quoted, QuoteIdentifier(UnquoteIdentifier(quoted))), 0);
  }
  // Different names never compare equal once quoted.
  for (const auto& a : cases)
    for (const auto& b : cases) {
      // The pointers are equal only when an entry is paired with itself, so this skips self-pairs.
      if (a.plain == b.plain) continue;
      // Pairs differing only in letter case are skipped because CompareIdentifiers folds case by
      // default: quoted "employee" and EMPLOYEE compare equal.
      if (EqualsNoCase(a.plain, b.plain)) continue;
      EXPECT_NE(CompareIdentifiers(QuoteIdentifier(a.plain), QuoteIdentifier(b.plain)), 0)
          << U8(a.plain) << " vs " << U8(b.plain);
    }
}

TEST_F(IdentifierTest, DelimitedFormsAndParentheses) {
  EXPECT_EQ(QuoteIdentifier(u"\"my table\""), u"\"my table\"");   // already one delimited name
  EXPECT_EQ(QuoteIdentifier(u"[my table]"), u"\"my table\"");
  EXPECT_EQ(QuoteIdentifier(u"`a\"b`"), u"\"a\"\"b\"");
  EXPECT_EQ(QuoteIdentifier(u""), u"");
  // With true, a trailing parenthesised list is kept outside the quotes and only the name before
  // it is quoted. FUNC needs no delimiters, so its text is unchanged; with false the whole text
  // counts as one name.
  EXPECT_EQ(QuoteIdentifier(u"myfunc(INTEGER, CHAR)", true), u"\"myfunc\"(INTEGER, CHAR)");
  EXPECT_EQ(QuoteIdentifier(u"FUNC(INTEGER)", true), u"FUNC(INTEGER)");
  EXPECT_EQ(QuoteIdentifier(u"FUNC(INTEGER)", false), u"\"FUNC(INTEGER)\"");

  // A dotted name is unquoted part by part: "SCH"."T a" becomes SCH.T a.
  EXPECT_EQ(UnquoteIdentifier(u"\"SCH\".\"T a\""), u"SCH.T a");
  EXPECT_EQ(UnquoteIdentifier(u"[a]]b]"), u"a]b");
  // An opening quote without a closing one is dropped. Quotes that do not start the text are kept
  // as part of the name.
  EXPECT_EQ(UnquoteIdentifier(u"\"open"), u"open");
  EXPECT_EQ(UnquoteIdentifier(u"PLAIN\"X\""), u"PLAIN\"X\"");
}

TEST_F(IdentifierTest, CompareFoldsCaseUnlessConfiguredAndSkipsQuotes) {
  // Leading blanks and any of the three delimiter styles are skipped before comparing, and letters
  // are folded, so all of these match.
  EXPECT_EQ(CompareIdentifiers(u"  \"ABC\"", u"abc"), 0);
  EXPECT_EQ(CompareIdentifiers(u"[ABC]", u"`abc`"), 0);
  EXPECT_LT(CompareIdentifiers(u"ABC", u"ABD"), 0);
  EXPECT_GT(CompareIdentifiers(u"ABCD", u"ABC"), 0);
  // A trailing blank counts in the plain comparison. The Trimmed variant ignores trailing blanks
  // inside the delimiters, but not a blank between letters.
  EXPECT_NE(CompareIdentifiers(u"ID ", u"ID"), 0);
  EXPECT_EQ(CompareIdentifiersTrimmed(u"\"ID \"", u"ID"), 0);
  EXPECT_NE(CompareIdentifiersTrimmed(u"\"I D\"", u"ID"), 0);
  // Publishing bCaseSensitiveNames turns folding off: "abc" and ABC then differ, while "ABC" still
  // equals ABC because only the quotes are skipped.
  TOptions o;
  o.bCaseSensitiveNames = true;
  COptions::Publish(o);
  EXPECT_NE(CompareIdentifiers(u"\"abc\"", u"ABC"), 0);
  EXPECT_EQ(CompareIdentifiers(u"\"ABC\"", u"ABC"), 0);
}

TEST_F(IdentifierTest, AConfiguredQuoteDelimitsEveryName) {
  TOptions o;
  o.cIdentifierQuote = u'[';
  COptions::Publish(o);
  EXPECT_EQ(QuoteIdentifier(u"EMPLOYEE"), u"[EMPLOYEE]");
  EXPECT_EQ(QuoteIdentifier(u"a]b"), u"[a]]b]");
  EXPECT_EQ(QuoteIdentifier(u"\"x y\""), u"[x y]");
  EXPECT_EQ(UnquoteIdentifier(QuoteIdentifier(u"a]b")), u"a]b");
}

// With 40 lines of "line\r\n", only the first 32 breaks are kept, followed by "...\r\n". The
// second argument changes the length limit: a 5000-character line is cut to 3600 with 5, and to
// 4000 with 0.
TEST(TruncateMessageText, CutsAfter32LineBreaksOrAtTheLengthLimit) {
  String forty;
  for (int i = 0; i < 40; ++i) forty += u"line\r\n";
  String first32;
  for (int i = 0; i < 32; ++i) first32 += u"line\r\n";
  EXPECT_EQ(TruncateMessageText(forty, 5), first32 + u"...\r\n");
  // LF CR counts as one break, a lone CR or LF as one each.
  String mixed;
  // Each "a\n\rb\r" holds LF CR, counted as one break, plus a lone CR, so the 16 pieces give
  // exactly 32 breaks and "tail" is cut.
  for (int i = 0; i < 16; ++i) mixed += u"a\n\rb\r";
  EXPECT_EQ(TruncateMessageText(mixed + u"tail", 5), mixed + u"...\r\n");
  // Text with exactly 32 breaks and nothing after them is returned unchanged, with no marker.
  EXPECT_EQ(TruncateMessageText(first32, 5), first32);
  const String longLine(5000, u'x');
  EXPECT_EQ(TruncateMessageText(longLine, 5), String(3600, u'x') + u"...\r\n");
  EXPECT_EQ(TruncateMessageText(longLine, 0), String(4000, u'x') + u"...\r\n");
  EXPECT_EQ(TruncateMessageText(u"short", 5), u"short");
}

TEST(ReadOnlyQuery, OnlyQueriesWithoutDataChangesMayBeRepeated) {
  struct TCase {
    const char16_t* sql;
    bool readOnly;
  } cases[] = {
      {u"SELECT * FROM T", true},
      {u"  -- note\n/* c */ (select 1 from sysibm.sysdummy1)", true},
      {u"VALUES(CURRENT DATE)", true},
      {u"WITH X AS (SELECT 1 FROM T) SELECT * FROM X", true},
      {u"SELECT 'INSERT' AS \"DELETE\" FROM T -- update\n", true},
      {u"INSERT INTO T VALUES(1)", false},
      {u"update t set a = 1", false},
      {u"WITH X AS (SELECT 1 FROM T) DELETE FROM T", false},
      {u"SELECT * FROM FINAL TABLE (INSERT INTO T VALUES(1))", false},
      {u"SELECT * FROM T FOR UPDATE", false},
      {u"MERGE INTO T USING S ON 1=1 WHEN MATCHED THEN DELETE", false},
      {u"CALL PROC()", false},
      {u"SELECTX FROM T", false},
      {u"", false},
  };
  // Comments and a leading parenthesis are skipped, and keywords inside string literals, quoted
  // names and comments are ignored. Embedded data changes, FOR UPDATE, CALL, MERGE, a keyword
  // merely prefixing a word (SELECTX) and empty text all count as not read-only.
  for (const auto& c : cases) EXPECT_EQ(IsReadOnlyQuery(c.sql), c.readOnly) << U8(c.sql);
}

}  // namespace
}  // namespace morvane
