/*
 * Checks the printf-style Format over UTF-16 text, table-driven: each TFormatCase holds a lambda
 * that produces text and the text expected, and the parameterised FormatTest runs each case as its
 * own named test. The cases pin down rules that differ from C printf. %d keeps 64-bit values, and
 * %u reinterprets a negative at the argument's own width. %s takes numbers and null pointers, and
 * a missing or unknown conversion degrades to plain text instead of failing. FormatDouble is
 * checked apart with a display pattern.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "core/base/Format.h"

namespace morvane {
namespace {

struct TFormatCase {
  const char* name;
  // Deferring the call in a lambda makes each Format run inside its own test, so a mismatch is
  // reported under that case's name.
  std::function<String()> produce;
  String expected;
  // Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
  friend void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FormatTest, Produces) { EXPECT_EQ(GetParam().produce(), GetParam().expected); }

// Two characters beyond Latin-1, so %s must copy UTF-16 units through unchanged.
const String kWide = u"\u4E2D\u6587";
// Five billion exceeds the 32-bit range, so printing it intact shows %d and %s take the full
// 64-bit argument.
const std::int64_t kBig = 5000000000LL;

// The last argument names each generated test after its case, as in
// Cases/FormatTest.Produces/hex_padded. Some rules worth noting: %u of int -1 gives 4294967295,
// but of int64 -1 the 64-bit maximum. %.0d of zero prints nothing, and a negative * width means
// left alignment. A conversion with no argument prints nothing, an unknown one is copied as
// written, and extra arguments are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(
        TFormatCase{"plain_text", [] { return Format(u"no conversions"); }, u"no conversions"},
        TFormatCase{"percent", [] { return Format(u"100%%"); }, u"100%"},
        TFormatCase{"string_and_int", [] { return Format(u"[%d row(s) %s]", 3, u"affected"); }, u"[3 row(s) affected]"},
        TFormatCase{"wide_string", [] { return Format(u"<%s>", kWide); }, u"<\u4E2D\u6587>"},
        TFormatCase{"null_string", [] { return Format(u"%s", static_cast<const char16_t*>(nullptr)); }, u"(null)"},
        TFormatCase{"d_keeps_64_bits", [] { return Format(u"%d", kBig); }, u"5000000000"},
        TFormatCase{"i64d", [] { return Format(u"%I64d", -kBig); }, u"-5000000000"},
        TFormatCase{"lld", [] { return Format(u"%lld|%ld", INT64_MIN, 7L); }, u"-9223372036854775808|7"},
        TFormatCase{"u_negative_int", [] { return Format(u"%u", -1); }, u"4294967295"},
        TFormatCase{"u_negative_int64", [] { return Format(u"%u", std::int64_t{-1}); }, u"18446744073709551615"},
        TFormatCase{"hex", [] { return Format(u"%x %X %0x", 255, 255, 10); }, u"ff FF a"},
        TFormatCase{"hex_padded", [] { return Format(u"%04x%04x", 0x409, 0x4b0); }, u"040904b0"},
        TFormatCase{"hex_alt", [] { return Format(u"%#x %#o", 255, 8); }, u"0xff 010"},
        TFormatCase{"width_right", [] { return Format(u"[%5d]", 42); }, u"[   42]"},
        TFormatCase{"width_left", [] { return Format(u"[%-5d]", 42); }, u"[42   ]"},
        TFormatCase{"zero_pad_negative", [] { return Format(u"[%05d]", -42); }, u"[-0042]"},
        TFormatCase{"plus_and_space", [] { return Format(u"%+d % d", 5, 5); }, u"+5  5"},
        TFormatCase{"int_precision", [] { return Format(u"%.3d|%.0d", 7, 0); }, u"007|"},
        TFormatCase{"star_width_precision", [] { return Format(u"[%*.*s]", 6, 2, u"abcdef"); }, u"[    ab]"},
        TFormatCase{"negative_star_width", [] { return Format(u"[%*d]", -4, 1); }, u"[1   ]"},
        TFormatCase{"string_precision", [] { return Format(u"%.3s", u"DB2ADMIN"); }, u"DB2"},
        TFormatCase{"string_width", [] { return Format(u"%-6s|%6s", u"ab", u"cd"); }, u"ab    |    cd"},
        TFormatCase{"char", [] { return Format(u"%c%c", u'\u00E9', 65); }, u"\u00E9A"},
        TFormatCase{"float_fixed", [] { return Format(u"%.2f|%f", 3.14159, 1.5); }, u"3.14|1.500000"},
        TFormatCase{"float_scale_format", [] { return Format(u"%0.3f", -0.0005); }, u"-0.001"},
        TFormatCase{"float_g38", [] { return Format(u"%.38g", 0.1); }, u"0.10000000000000000555111512312578270212"},
        TFormatCase{"float_g_default", [] { return Format(u"%g|%g", 100000.0, 1e20); }, u"100000|1e+20"},
        TFormatCase{"float_e", [] { return Format(u"%.2e|%E", 12345.678, 1.0); }, u"1.23e+04|1.000000E+00"},
        TFormatCase{"float_width", [] { return Format(u"[%8.2f][%-8.1f][%08.2f]", 3.14159, 2.0, -1.5); },
                    u"[    3.14][2.0     ][-0001.50]"},
        TFormatCase{"float_special", [] { return Format(u"%f %G", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()); }, u"inf -INF"},
        TFormatCase{"missing_argument", [] { return Format(u"a%db%sc"); }, u"abc"},
        TFormatCase{"unknown_conversion", [] { return Format(u"%q %d", 1); }, u"%q 1"},
        TFormatCase{"trailing_percent", [] { return Format(u"50%"); }, u"50%"},
        TFormatCase{"number_as_string", [] { return Format(u"%s/%s", 12, kBig); }, u"12/5000000000"},
        TFormatCase{"extra_arguments_ignored", [] { return Format(u"%d", 1, 2, 3); }, u"1"}),
    [](const auto& info) { return info.param.name; });

// FormatDouble applies a display pattern to one double: %.38g still yields 1.5, and a pattern
// without a conversion yields the plain value text.
TEST(FormatDoubleTest, UsesTheDisplaySetting) {
  EXPECT_EQ(FormatDouble(1.5, u"%.38g"), u"1.5");
  EXPECT_EQ(FormatDouble(2.0 / 3.0, u"%.3f"), u"0.667");
  EXPECT_EQ(FormatDouble(0.25, u"no conversion"), u"0.25");
}

}  // namespace
}  // namespace morvane
