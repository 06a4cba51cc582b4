/*
 * Covers the text helpers. It checks UTF-8 to UTF-16 decoding with replacement characters for
 * malformed input, and UTF-16 to UTF-8 with unpaired surrogates replaced. It also checks UTF-8
 * validation, ASCII-only case folding and comparison, and locale-free integer and double parsing
 * and formatting. The decoding cases are table-driven, each test named after its case.
 */
#include <gtest/gtest.h>

#include "core/base/Text.h"

namespace morvane {
namespace {

// The bytes are held as std::string so an embedded NUL survives, next to the expected UTF-16
// result.
struct TUtf8Case {
  const char* name;
  std::string utf8;
  String utf16;
  friend void PrintTo(const TUtf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8ToUtf16Test : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf8ToUtf16Test, Decodes) {
  const auto& c = GetParam();
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
}

// Malformed input maps to U+FFFD. A truncated sequence gives one replacement, and the byte after
// it is still decoded. Overlong forms, encoded surrogates, values above the maximum and invalid
// lead bytes give one replacement per byte. The embedded NUL case shows the length, not a
// terminator, bounds the input.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Test,
    ::testing::Values(
        TUtf8Case{"empty", "", u""}, TUtf8Case{"ascii", "SELECT 1", u"SELECT 1"},
        TUtf8Case{"two_three_four_bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u00E9\u4E2D\U0001F600"},
        TUtf8Case{"embedded_nul", std::string("a\0b", 3), String(u"a\0b", 3)},
        TUtf8Case{"lone_continuation", "a\x80z", u"a\uFFFDz"},
        TUtf8Case{"truncated_three_byte_at_end", "a\xE4\xB8", u"a\uFFFD"},
        TUtf8Case{"truncated_then_ascii", "\xE4\xB8Z", u"\uFFFDZ"},
        TUtf8Case{"overlong_slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        TUtf8Case{"overlong_three_byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        TUtf8Case{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        TUtf8Case{"above_max_code_point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        TUtf8Case{"invalid_lead_bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
        TUtf8Case{"max_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"}),
    [](const auto& info) { return info.param.name; });

// Valid text, a supplementary-plane character and the last code point included, survives a round
// trip. Each unpaired surrogate becomes the three-byte UTF-8 replacement character, whether it
// stands alone, ends the text or comes in reversed order.
TEST(Utf16ToUtf8Test, RoundTripsValidTextAndReplacesLoneSurrogates) {
  const String valid = u"a\u00E9\u4E2D\U0001F600\U0010FFFF";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(valid)), valid);
  EXPECT_EQ(Utf16ToUtf8(String(u"x") + char16_t(0xD800) + u"y"), "x\xEF\xBF\xBDy");  // lone high
  EXPECT_EQ(Utf16ToUtf8(String(1, char16_t(0xDC00))), "\xEF\xBF\xBD");              // lone low
  EXPECT_EQ(Utf16ToUtf8(String(1, char16_t(0xD83D))), "\xEF\xBF\xBD");              // high at end
  EXPECT_EQ(Utf16ToUtf8(String{char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");  // swapped pair
}

// A lone lead byte, a single-byte legacy encoding and an encoded surrogate all fail validation.
TEST(Utf8ValidityTest, TellsWellFormedFromBroken) {
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));  // windows-1252 e acute
  EXPECT_FALSE(IsValidUtf8("\xED\xBF\xBF"));
}

// Only A-Z and a-z change case; accented letters pass through both ways. CompareNoCase treats a
// prefix as smaller than the longer string.
TEST(CaseFoldingTest, OnlyAsciiLettersFold) {
  EXPECT_EQ(ToUpperAscii(u"select \u00E9x [z] ~"), u"SELECT \u00E9X [Z] ~");
  EXPECT_EQ(ToLowerAscii(u"ABC\u00C9"), u"abc\u00C9");
  EXPECT_EQ(CompareNoCase(u"Syscat", u"SYSCAT"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
  EXPECT_GT(CompareNoCase(u"abcd", u"ABC"), 0);
  // "_" (0x5F) sorts after upper-case letters under upper-case folding, consistently both ways
  EXPECT_LT(CompareNoCase(u"a", u"_"), 0);
  EXPECT_GT(CompareNoCase(u"_", u"A"), 0);
  EXPECT_FALSE(EqualsNoCase(u"\u00E9", u"\u00C9"));
  EXPECT_TRUE(StartsWithNoCase(u"Password=x", u"PASSWORD"));
}

// INT64_MIN formats even though its magnitude has no positive int64. Grouping puts the separator
// every three digits from the right and takes any UTF-16 unit; a zero separator leaves digits as
// they are. Parsing allows blanks and a sign, but rejects overflow, trailing text, empty or
// sign-only input and non-ASCII digits.
TEST(NumberTextTest, IntegersParseAndFormatWithoutLocale) {
  EXPECT_EQ(FormatInt64(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(FormatInt64Grouped(-1234567, u','), u"-1,234,567");
  EXPECT_EQ(FormatInt64Grouped(123, u','), u"123");
  EXPECT_EQ(FormatInt64Grouped(1000, u'\u00A0'), u"1\u00A0000");
  EXPECT_EQ(GroupDigits(u"123456", 0), u"123456");

  EXPECT_EQ(ParseInt64(u" -9223372036854775808 "), INT64_MIN);
  EXPECT_EQ(ParseInt64(u"+42"), 42);
  EXPECT_FALSE(ParseInt64(u"9223372036854775808"));  // overflow
  EXPECT_FALSE(ParseInt64(u"12a"));
  EXPECT_FALSE(ParseInt64(u""));
  EXPECT_FALSE(ParseInt64(u"-"));
  EXPECT_FALSE(ParseInt64(u"\uFF11"));  // full-width digit
  EXPECT_EQ(ParseInt32(u"2147483647"), 2147483647);
  EXPECT_FALSE(ParseInt32(u"2147483648"));
  EXPECT_FALSE(ParseUInt64(u"-1"));
}

TEST(NumberTextTest, DoublesRoundTripAndHonourTheSeparator) {
  // Each value must parse back equal from its shortest text, including one third, a large exponent
  // and the smallest subnormal.
  for (double d : {0.0, -0.5, 1.0 / 3.0, 1e300, 5e-324, 123456789.125}) {
    auto back = ParseDouble(FormatDoubleShortest(d));
    ASSERT_TRUE(back) << d;
    EXPECT_EQ(*back, d);
  }
  // With ',' as the decimal mark, a '.' is no longer accepted in its place.
  EXPECT_EQ(ParseDouble(u"1,5", u','), 1.5);
  EXPECT_FALSE(ParseDouble(u"1.5", u','));
  EXPECT_EQ(ParseDouble(u"-2.5E3"), -2500.0);
  EXPECT_FALSE(ParseDouble(u"1.5x"));
  EXPECT_FALSE(ParseDouble(u""));
}

}  // namespace
}  // namespace morvane
