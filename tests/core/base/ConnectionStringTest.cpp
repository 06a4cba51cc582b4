/*
 * Checks CConnectionString and RedactPasswords. CConnectionString parses semicolon-separated
 * key=value pairs into an ordered entry list with case-insensitive lookup, and writes them back.
 * Parse returns nothing, with a reason, for malformed input. RedactPasswords strips password pairs
 * from free text such as error messages.
 */
#include <gtest/gtest.h>

#include "core/base/ConnectionString.h"

namespace morvane {
namespace {

TEST(ConnectionStringTest, ParsesKeysInOrderWithBracesAndEscapes) {
  // Blanks around keys and values are trimmed, keys keep their written case, and inside braces a
  // doubled }} stands for one }.
  auto cs = CConnectionString::Parse(u"DSN=sample; uid = db2inst1 ;PWD={se;c}}ret};Driver={IBM DB2 ODBC DRIVER};SID=x");
  ASSERT_TRUE(cs);
  ASSERT_EQ(cs->Entries().size(), 5u);
  EXPECT_EQ(cs->Entries()[0].strKey, u"DSN");
  EXPECT_EQ(cs->Entries()[1].strKey, u"uid");
  EXPECT_EQ(cs->Entries()[2].strValue, u"se;c}ret");
  EXPECT_EQ(cs->Get(u"UID"), u"db2inst1");
  EXPECT_EQ(cs->Get(u"driver"), u"IBM DB2 ODBC DRIVER");
  EXPECT_FALSE(cs->Get(u"DATABASE"));
  // Output drops the trimmed blanks and braces exactly the values that need it.
  EXPECT_EQ(cs->ToString(), u"DSN=sample;uid=db2inst1;PWD={se;c}}ret};Driver={IBM DB2 ODBC DRIVER};SID=x");
}

TEST(ConnectionStringTest, FirstOccurrenceOfARepeatedKeyWins) {
  auto cs = CConnectionString::Parse(u"DATABASE=one;database=two;Database={three}");
  ASSERT_TRUE(cs);
  // Later keys equal to an earlier one, ignoring case, are dropped, not merged.
  EXPECT_EQ(cs->Entries().size(), 1u);
  EXPECT_EQ(cs->Get(u"DATABASE"), u"one");
}

TEST(ConnectionStringTest, EmptyAndTrailingSeparators) {
  // Empty pieces and surrounding blanks are ignored.
  auto cs = CConnectionString::Parse(u" ;;DSN=a;; ");
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->ToString(), u"DSN=a");
  auto empty = CConnectionString::Parse(u"");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->IsEmpty());
  auto emptyValue = CConnectionString::Parse(u"UID=;PWD={}");
  ASSERT_TRUE(emptyValue);
  // An empty value, plain or braced, differs from a missing key: Get returns an empty string
  // rather than nothing.
  EXPECT_EQ(emptyValue->Get(u"UID"), u"");
  EXPECT_EQ(emptyValue->Get(u"PWD"), u"");
}

TEST(ConnectionStringTest, MalformedStringsAreRejectedWithAReason) {
  // Cases: an unclosed brace, a key with no '=', an empty key, a last key without '=', and text
  // after a closing brace.
  for (const char16_t* bad : {u"DSN=a;PWD={never closed", u"DSN", u"=value", u"DSN=a;UID", u"PWD={x}y"}) {
    String why;
    EXPECT_FALSE(CConnectionString::Parse(bad, &why)) << Utf16ToUtf8(bad);
    EXPECT_FALSE(why.empty()) << Utf16ToUtf8(bad);
  }
}

TEST(ConnectionStringTest, SetRemoveAndBracesOnOutput) {
  auto cs = *CConnectionString::Parse(u"DSN=a;UID=u");
  // Set matches keys ignoring case and keeps the existing spelling UID; new keys go to the end.
  cs.Set(u"uid", u"other");
  cs.Set(u"PWD", u"p;w}d");
  cs.Set(u"CurrentSchema", u" lead");
  // Values holding ';' or '}', or starting with a blank, are braced, with '}' doubled.
  EXPECT_EQ(cs.ToString(), u"DSN=a;UID=other;PWD={p;w}}d};CurrentSchema={ lead}");
  auto back = CConnectionString::Parse(cs.ToString());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Get(u"PWD"), u"p;w}d");
  EXPECT_EQ(back->Get(u"CURRENTSCHEMA"), u" lead");
  EXPECT_TRUE(cs.Remove(u"pwd"));
  // Remove reports whether anything was removed.
  EXPECT_FALSE(cs.Remove(u"pwd"));
}

TEST(ConnectionStringTest, RedactedFormHasNoSecret) {
  auto cs = *CConnectionString::Parse(u"DSN=a;PWD={x;y};UID=u;Password=z");
  // Both PWD and Password pairs are left out.
  EXPECT_EQ(cs.ToRedactedString(), u"DSN=a;UID=u");
  EXPECT_EQ(cs.Get(u"PWD"), u"x;y");  // the object itself keeps it in memory
}

struct TRedactCase {
  const char* name;
  const char16_t* in;
  const char16_t* out;
  friend void PrintTo(const TRedactCase& c, std::ostream* os) { *os << c.name; }
};

class RedactPasswordsTest : public ::testing::TestWithParam<TRedactCase> {};

TEST_P(RedactPasswordsTest, Removes) { EXPECT_EQ(RedactPasswords(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactPasswordsTest,
    ::testing::Values(
        TRedactCase{"middle", u"DSN=a;PWD=secret;UID=b", u"DSN=a;UID=b"},
        TRedactCase{"last", u"DSN=a;PWD=secret", u"DSN=a"},
        TRedactCase{"first", u"pwd=secret;DSN=a", u"DSN=a"},
        TRedactCase{"braced_with_separator", u"DSN=a;Password={a;b}}c};UID=b", u"DSN=a;UID=b"},
        TRedactCase{"spaces_around_equals", u"DSN=a;PWD = s3;X=1", u"DSN=a;X=1"},
        TRedactCase{"inside_a_message", u"Connect failed for DSN=a;UID=u;PWD=hunter 2 (08001)\nnext line",
                    u"Connect failed for DSN=a;UID=u\nnext line"},
        TRedactCase{"value_with_blanks", u"PWD=my secret;UID=u", u"UID=u"},
        TRedactCase{"several", u"PWD=1;PASSWORD=2;PWD={3}", u""},
        TRedactCase{"word_that_only_contains_it", u"NEWPWD=keep;MYPASSWORD=keep", u"NEWPWD=keep;MYPASSWORD=keep"},
        TRedactCase{"key_without_equals", u"the PWD is not here", u"the PWD is not here"},
        TRedactCase{"unclosed_brace", u"DSN=a;PWD={never", u"DSN=a"},
        TRedactCase{"nothing_to_do", u"DSN=a;UID=b", u"DSN=a;UID=b"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvane
