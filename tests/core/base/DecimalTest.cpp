/*
 * Exercises CDecimal as an exact decimal kept as text digits and a scale. The tests cover parsing
 * with sign, exponent, surrounding blanks and custom separators, and writing back at the parsed
 * scale or a rounded one. They also cover comparison by value across scales, and rescaling that
 * refuses to drop non-zero digits unless told to. A failed Parse gives a result that tests false
 * instead of throwing.
 */
#include <gtest/gtest.h>

#include "core/base/Decimal.h"

namespace morvane {
namespace {

TEST(DecimalTest, ParsesAndWritesExactly) {
  // Each case pairs an input with the canonical text and scale expected back. The scale counts the
  // fraction digits kept, so "123.4500" keeps 4. In "1.5E-3" the mantissa's one fraction digit is
  // shifted three places, giving 0.0015 with scale 4; "12e2" gives 1200 with scale 0.
  struct {
    const char16_t* in;
    const char16_t* out;
    int scale;
  } cases[] = {
      {u"0", u"0", 0},
      {u"-0.00", u"0.00", 2},
      {u"123.4500", u"123.4500", 4},
      {u"+.5", u"0.5", 1},
      {u"-7.", u"-7", 0},
      {u"1234567890123456789012345678901", u"1234567890123456789012345678901", 0},  // DECIMAL(31)
      {u"-0.1234567890123456789012345678901", u"-0.1234567890123456789012345678901", 31},
      {u"99999999999999999999999999999999999999", u"99999999999999999999999999999999999999", 0},
      {u"1.5E-3", u"0.0015", 4},
      {u"12e2", u"1200", 0},
      {u" 42 ", u"42", 0},
  };
  for (const auto& c : cases) {
    auto d = CDecimal::Parse(c.in);
    ASSERT_TRUE(d) << String(c.in).size();
    EXPECT_EQ(d->ToText(), c.out);
    EXPECT_EQ(d->Scale(), c.scale);
  }
}

TEST(DecimalTest, RejectsWhatIsNotANumberOrDoesNotFit) {
  // These are rejected: empty, sign-only and dot-only input, a second dot, trailing letters, an
  // exponent without digits, a doubled sign and an inner blank. So is a 39-digit integer, one
  // digit past the 38 nines accepted above.
  for (const char16_t* bad : {u"", u"-", u".", u"1.2.3", u"12a", u"1e", u"--1", u"1 2",
                              u"100000000000000000000000000000000000000" /* 39 digits */}) {
    EXPECT_FALSE(CDecimal::Parse(bad)) << Utf16ToUtf8(bad);
  }
}

TEST(DecimalTest, SeparatorsAndGrouping) {
  // Here ',' is the decimal mark and '.' the grouping mark; grouping marks are dropped on parse,
  // and the default ToText writes a plain '.' with no groups.
  auto d = CDecimal::Parse(u"1.234.567,891", u',', u'.');
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ToText(), u"1234567.891");
  EXPECT_EQ(d->ToText(u',', u'.'), u"1.234.567,891");
  EXPECT_EQ(CDecimal::Parse(u"-1234")->ToText(u'.', u','), u"-1,234");
  EXPECT_EQ(CDecimal::Parse(u"999.5")->ToText(u'.', 0, 0), u"1000");  // rounds half away from zero
  // -0.125 sits exactly at half on its third digit, so two places give -0.13 and not -0.12; a
  // value with fewer digits, like 2, is padded with zeros.
  EXPECT_EQ(CDecimal::Parse(u"-0.125")->ToText(u'.', 0, 2), u"-0.13");
  EXPECT_EQ(CDecimal::Parse(u"2")->ToText(u'.', 0, 3), u"2.000");
}

TEST(DecimalTest, ComparesNumerically) {
  auto d = [](const char16_t* t) { return *CDecimal::Parse(t); };
  // Equality ignores scale and the sign of zero; the last two checks sit at the 38-digit limit,
  // where the smallest positive fraction beats zero.
  EXPECT_EQ(CDecimal::Compare(d(u"1.50"), d(u"1.5")), 0);
  EXPECT_EQ(CDecimal::Compare(d(u"-0"), d(u"0.000")), 0);
  EXPECT_LT(CDecimal::Compare(d(u"-2"), d(u"-1.99")), 0);
  EXPECT_LT(CDecimal::Compare(d(u"-0.01"), d(u"0")), 0);
  EXPECT_GT(CDecimal::Compare(d(u"10"), d(u"9.999999")), 0);
  EXPECT_LT(CDecimal::Compare(d(u"0"), d(u"0.0000000000000000000000000000000000001")), 0);
  EXPECT_GT(CDecimal::Compare(d(u"99999999999999999999999999999999999999"), d(u"9999999999999999999999999999999999999.9")), 0);
}

TEST(DecimalTest, RescalingNeverLosesDigitsSilently) {
  auto d = *CDecimal::Parse(u"12.340");
  // Dropping the trailing zero of 12.340 loses nothing, but going to one place would drop the 4,
  // so it fails unless the second argument allows the loss, giving 12.3.
  EXPECT_EQ(d.Rescaled(2)->ToText(), u"12.34");
  EXPECT_FALSE(d.Rescaled(1));
  EXPECT_EQ(d.Rescaled(1, true)->ToText(), u"12.3");
  // One more fraction digit on 38 integer digits would need 39 digits, so rescaling fails.
  EXPECT_FALSE(CDecimal::Parse(u"99999999999999999999999999999999999999")->Rescaled(1));
  EXPECT_DOUBLE_EQ(CDecimal::Parse(u"-12.5")->ToDouble(), -12.5);
  // INT64_MIN has no positive counterpart in 64 bits, so its magnitude must be built without
  // negating it as an int64.
  EXPECT_EQ(CDecimal::FromInt64(INT64_MIN).ToText(), u"-9223372036854775808");
}

}  // namespace
}  // namespace morvane
