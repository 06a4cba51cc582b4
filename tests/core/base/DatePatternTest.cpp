/*
 * Pins down FormatDateTime and ParseDateTime, which turn a TDateTime into text and back using
 * patterns built from runs of y, m, d, h, s and n, along with the calendar helpers. Formatting
 * cases fix how each run is read. Parsing cases fix which separators match, how two-digit years
 * are placed around a reference year, and which values are refused. A failed parse must leave the
 * target untouched.
 */
#include <gtest/gtest.h>

#include "core/base/DatePattern.h"

namespace morvane {
namespace {

// The last field is the fraction in nanoseconds, as the nine-digit case prints 123456789.
const TDateTime kSample{2024, 1, 2, 3, 4, 5, 123456789};

struct TFormatCase {
  const char* name;
  const char16_t* pattern;
  TDateTime value;
  const char16_t* expected;
  friend void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatDateTimeTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FormatDateTimeTest, Formats) {
  EXPECT_EQ(FormatDateTime(GetParam().pattern, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateTimeTest,
    ::testing::Values(
        TFormatCase{"date_default", u"yyyy-mm-dd", kSample, u"2024-01-02"},
        TFormatCase{"time_default", u"hh:mm:ss", kSample, u"03:04:05"},
        TFormatCase{"timestamp_default", u"yyyy-mm-dd-hh.mm.ss", kSample, u"2024-01-02-03.04.05"},
        TFormatCase{"timestamp_six_digits", u"yyyy-mm-dd-hh.mm.ss.nnnnnn", kSample, u"2024-01-02-03.04.05.123456"},
        TFormatCase{"fraction_nine", u"ss.nnnnnnnnn", kSample, u"05.123456789"},
        TFormatCase{"fraction_twelve_appends_zeros", u"ss.nnnnnnnnnnnn", kSample, u"05.123456789000"},
        TFormatCase{"fraction_single_after_point", u"ss.n", kSample, u"05.1"},
        TFormatCase{"single_letters_are_literal", u"y m d h s n", kSample, u"y m d h s n"},
        TFormatCase{"two_digit_year_keeps_last_digits", u"yy/mm/dd", kSample, u"24/01/02"},
        TFormatCase{"month_abbreviation", u"dd-mmm-yyyy", TDateTime{1999, 12, 31}, u"31-DEC-1999"},
        TFormatCase{"minute_after_hour", u"hh.mm mm", kSample, u"03.04 04"},
        TFormatCase{"month_before_hour", u"mm hh mm", kSample, u"01 03 04"},
        TFormatCase{"capitals_and_others_copied", u"DATE: yyyy (T) dd", kSample, u"DATE: 2024 (T) 02"},
        TFormatCase{"wide_run_pads", u"yyyyyy", kSample, u"002024"},
        TFormatCase{"empty_pattern", u"", kSample, u""}),
    [](const auto& info) { return info.param.name; });

struct TParseCase {
  const char* name;
  const char16_t* pattern;
  const char16_t* text;
  bool ok;
  TDateTime expected;  // checked when ok
  friend void PrintTo(const TParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseDateTimeTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseDateTimeTest, Parses) {
  const auto& c = GetParam();
  // Every field is preset, so the test can show that a failed parse changes nothing.
  const TDateTime before{1, 2, 3, 4, 5, 6, 7};
  TDateTime value = before;
  // 2024 is the reference year for placing two-digit years.
  ASSERT_EQ(ParseDateTime(c.pattern, c.text, value, 2024), c.ok);
  const TDateTime& want = c.ok ? c.expected : before;  // a failed parse changes nothing
  EXPECT_EQ(value.nYear, want.nYear);
  EXPECT_EQ(value.nMonth, want.nMonth);
  EXPECT_EQ(value.nDay, want.nDay);
  EXPECT_EQ(value.nHour, want.nHour);
  EXPECT_EQ(value.nMinute, want.nMinute);
  EXPECT_EQ(value.nSecond, want.nSecond);
  EXPECT_EQ(value.nFraction, want.nFraction);
}

// Fields that a pattern does not name keep the preset {1, 2, 3, 4, 5, 6, 7}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTimeTest,
    ::testing::Values(
        TParseCase{"date", u"yyyy-mm-dd", u"2024-01-02", true, {2024, 1, 2, 4, 5, 6, 7}},
        TParseCase{"fewer_digits", u"yyyy-mm-dd", u"2024-1-2", true, {2024, 1, 2, 4, 5, 6, 7}},
        TParseCase{"group_a_separators", u"yyyy-mm-dd", u"2024/01 02", true, {2024, 1, 2, 4, 5, 6, 7}},
        TParseCase{"group_b_separators", u"hh:mm:ss", u"03.04 05", true, {1, 2, 3, 3, 4, 5, 7}},
        TParseCase{"groups_do_not_mix", u"hh:mm:ss", u"03-04-05", false, {}},
        TParseCase{"timestamp_fraction_scaled", u"yyyy-mm-dd-hh.mm.ss.nnnnnn", u"2024-01-02-03.04.05.12", true,
                   {2024, 1, 2, 3, 4, 5, 120000000}},
        TParseCase{"month_name_short", u"dd-mmm-yyyy", u"31-dec-1999", true, {1999, 12, 31, 4, 5, 6, 7}},
        TParseCase{"month_name_full", u"dd mm yyyy", u"7 September 2001", true, {2001, 9, 7, 4, 5, 6, 7}},
        TParseCase{"month_name_unknown", u"dd mm yyyy", u"7 Sept 2001", false, {}},
        TParseCase{"month_name_bogus", u"dd mm yyyy", u"7 Xyz 2001", false, {}},
        TParseCase{"leap_2000", u"yyyy-mm-dd", u"2000-02-29", true, {2000, 2, 29, 4, 5, 6, 7}},
        TParseCase{"no_leap_1900", u"yyyy-mm-dd", u"1900-02-29", false, {}},
        TParseCase{"no_leap_2023", u"yyyy-mm-dd", u"2023-02-29", false, {}},
        TParseCase{"day_31_in_april", u"yyyy-mm-dd", u"2024-04-31", false, {}},
        TParseCase{"month_13", u"yyyy-mm-dd", u"2024-13-01", false, {}},
        TParseCase{"month_0", u"yyyy-mm-dd", u"2024-00-01", false, {}},
        TParseCase{"hour_24", u"hh:mm:ss", u"24:00:00", false, {}},
        TParseCase{"minute_60", u"hh:mm:ss", u"23:60:00", false, {}},
        TParseCase{"second_60", u"hh:mm:ss", u"23:59:60", false, {}},
        TParseCase{"year_window_upper", u"yy-mm-dd", u"74-01-01", true, {2074, 1, 1, 4, 5, 6, 7}},
        TParseCase{"year_window_lower", u"yy-mm-dd", u"75-01-01", true, {1975, 1, 1, 4, 5, 6, 7}},
        TParseCase{"two_digits_in_four_digit_field", u"yyyy-mm-dd", u"99-12-31", true, {1999, 12, 31, 4, 5, 6, 7}},
        TParseCase{"three_digits_no_window", u"yyyy-mm-dd", u"999-12-31", true, {999, 12, 31, 4, 5, 6, 7}},
        TParseCase{"text_left_over", u"yyyy-mm-dd", u"2024-01-02-03.04.05", false, {}},
        TParseCase{"field_missing_at_end", u"yyyy-mm-dd-hh.mm.ss", u"2024-01-02", false, {}},
        TParseCase{"separators_may_trail", u"hh:mm:ss ", u"03:04:05", true, {1, 2, 3, 3, 4, 5, 7}},
        TParseCase{"literal_must_match", u"yyyyTmm", u"2024X01", false, {}},
        TParseCase{"literal_matches", u"yyyyTmm", u"2024T01", true, {2024, 1, 3, 4, 5, 6, 7}},
        TParseCase{"no_separator_fixed_width", u"yyyymmdd", u"20240102", true, {2024, 1, 2, 4, 5, 6, 7}},
        TParseCase{"too_many_digits", u"yyyy-mm-dd", u"20245-01-02", false, {}},
        TParseCase{"empty_text", u"yyyy-mm-dd", u"", false, {}},
        TParseCase{"blanks_trimmed", u"hh:mm", u"  12:30  ", true, {1, 2, 3, 12, 30, 6, 7}}),
    [](const auto& info) { return info.param.name; });

TEST(DatePatternTest, FormatThenParseRoundTrips) {
  const String pattern = u"yyyy-mm-dd-hh.mm.ss.nnnnnnnnn";
  const TDateTime v{1987, 6, 30, 23, 59, 58, 1};
  TDateTime back;
  // A fraction of 1 nanosecond survives as nine digits, 000000001.
  ASSERT_TRUE(ParseDateTime(pattern, FormatDateTime(pattern, v), back, 2024));
  EXPECT_EQ(FormatDateTime(pattern, back), u"1987-06-30-23.59.58.000000001");
}

TEST(DatePatternTest, CalendarHelpers) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  // An invalid month gives 0 days.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
  EXPECT_GE(CurrentYear(), 2024);
}

}  // namespace
}  // namespace morvane
