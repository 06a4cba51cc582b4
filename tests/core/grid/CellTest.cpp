// Cells: text form, parsing, comparison, copying, storage and measuring.
#include <gtest/gtest.h>

#include <random>

#include "core/base/Text.h"
#include "core/base/Format.h"
#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::Desc;
using test::GridOptions;

// Fixture holding a table with a single column and one row. Options are set before the column is
// added, and the row is made after it. Rows that a test makes itself with NewRow are its own to
// free.
struct TTableOfOne {
  CDataTable table;
  CDataTable::CColumn* col;
  TRow row;
  explicit TTableOfOne(int type, int digits = 0, bool natural = true) {
    table.SetOptions(GridOptions(natural));
    col = table.AddColumn(Desc(u"C", type, digits));
    row = table.NewRow();
  }
  // Frees only the fixture's own row. Each test frees every extra row it takes from NewRow.
  ~TTableOfOne() { table.FreeRow(row); }
  TCell* Cell() { return col->Cell(row); }
};

// The type number as text, so a failing case can be found in the trace.
std::string Name(int type) { return std::to_string(type); }

// Each case goes through this cycle: a fresh cell formats as "(null)", the input parses, the
// formatted text matches, that text parses into a second cell that compares equal, and "(null)"
// empties the second cell again. For example, NUMERIC with 2 digits takes "1,234.5", drops the
// separator and pads the fraction to "1234.50".
TEST(CellTest, FormatsWhatItParses) {
  const String longText(1000, u'q');
  struct {
    int type, digits;
    String in, out;
  } cases[] = {
      {kCellNumeric, 2, u"1234.5", u"1234.50"},
      {kCellNumeric, 2, u"-0.01", u"-0.01"},
      {kCellNumeric, 2, u"1,234.5", u"1234.50"},
      {kCellNumeric, 0, u"1234567890123456789012345678901", u"1234567890123456789012345678901"},  // DECIMAL(31)
      {kCellNumeric, 31, u"-0.1234567890123456789012345678901", u"-0.1234567890123456789012345678901"},
      {kCellNumeric, 5, u"-99999999999999999999999999.99999", u"-99999999999999999999999999.99999"},
      {kCellLong, 0, u"-2147483648", u"-2147483648"},
      {kCellLong, 0, u" 42 ", u"42"},
      {kCellSBigInt, 0, u"9223372036854775807", u"9223372036854775807"},
      {kCellDouble, 0, u"1.5", u"1.5"},
      {kCellDouble, 0, u"-1e-300", u"-1e-300"},
      {kCellDate, 0, u"2024-02-29", u"2024-02-29"},
      {kCellDate, 0, u"2024/1/2", u"2024-01-02"},
      {kCellDate, 0, u"2024-feb-3", u"2024-02-03"},
      {kCellTime, 0, u"23:59:59", u"23:59:59"},
      {kCellTimestamp, 0, u"2024-01-02-03.04.05", u"2024-01-02-03.04.05"},
      {kCellTimestamp, 6, u"2024-01-02-03.04.05.123456", u"2024-01-02-03.04.05.123456"},
      {kCellTimestamp, 6, u"2024-01-02", u"2024-01-02-00.00.00.000000"},  // a date alone is midnight
      {kCellTimestamp, 9, u"2024-01-02-03.04.05.123456789", u"2024-01-02-03.04.05.123456789"},
      {kCellTimestamp, 3, u"2024-01-02 03:04:05.5", u"2024-01-02-03.04.05.500"},
      {kCellBit, 0, u"1", u"1"},
      {kCellBit, 0, u"0", u"0"},
      {kCellBinary, 0, u"ab", u"0xab"},
      {kCellBinary, 0, u"0XAB", u"0xab"},
      {kCellBinary, 0, u"0x00ab", u"0x00ab"},
      {kCellBinary, 0, u"", u""},
      {kCellWChar, 0, u"x", u"x"},
      {kCellWChar, 0, u"a b ", u"a b "},
      {kCellWChar, 0, longText, longText},
      {kCellWChar, 12, u"2024-01-02-03.04.05.123456789012", u"2024-01-02-03.04.05.123456789012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.type) + " " + Utf16ToUtf8(c.in));
    TTableOfOne t(c.type, c.digits);
    EXPECT_EQ(t.col->FormatCell(t.Cell()), u"(null)");
    ASSERT_TRUE(t.col->ParseCell(t.Cell(), c.in));
    EXPECT_FALSE(CDataTable::CColumn::IsNull(t.Cell()));
    EXPECT_EQ(t.col->FormatCell(t.Cell()), c.out);
    // And the text form parses back to an equal value.
    TRow other = t.table.NewRow();
    ASSERT_TRUE(t.col->ParseCell(t.col->Cell(other), c.out));
    EXPECT_EQ(t.col->CompareCells(t.Cell(), t.col->Cell(other)), 0);
    // The null text makes any cell null again.
    ASSERT_TRUE(t.col->ParseCell(t.col->Cell(other), u"(null)"));
    EXPECT_TRUE(CDataTable::CColumn::IsNull(t.col->Cell(other)));
    t.table.FreeRow(other);
  }
}

// ParseCell must return false and leave the old value untouched. For example, NUMERIC with 2
// digits refuses "1.234" rather than round it, "2023-02-29" falls in a common year, and "24:00:00"
// is past the last second of a day.
TEST(CellTest, RefusedTextLeavesTheCellAsItWas) {
  struct {
    int type, digits;
    String good, bad;
  } cases[] = {
      {kCellLong, 0, u"7", u"abc"},
      {kCellLong, 0, u"7", u"1.5"},
      {kCellLong, 0, u"7", u"2147483648"},
      {kCellSBigInt, 0, u"7", u"9223372036854775808"},
      {kCellBit, 0, u"1", u"2"},
      {kCellBinary, 0, u"0x01", u"abc"},  // odd digit count
      {kCellBinary, 0, u"0x01", u"0xzz"},
      {kCellNumeric, 2, u"1.00", u"1.234"},  // digits would be lost
      {kCellNumeric, 0, u"1", u"123456789012345678901234567890123456789"},
      {kCellNumeric, 2, u"1.00", u"x"},
      {kCellDouble, 0, u"1.5", u"1.5x"},
      {kCellDate, 0, u"2024-01-02", u"2023-02-29"},
      {kCellDate, 0, u"2024-01-02", u"1900-02-29"},
      {kCellDate, 0, u"2024-01-02", u"2024-13-01"},
      {kCellTime, 0, u"01:02:03", u"24:00:00"},
      {kCellTime, 0, u"01:02:03", u"12:60:00"},
      {kCellTimestamp, 0, u"2024-01-02-03.04.05", u"2024-01-02-03.04.05x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.type) + " " + Utf16ToUtf8(c.bad));
    TTableOfOne t(c.type, c.digits);
    ASSERT_TRUE(t.col->ParseCell(t.Cell(), c.good));
    // Taken after the good parse, so any change made by the refused text shows up as a different
    // string.
    const String before = t.col->FormatCell(t.Cell());
    EXPECT_FALSE(t.col->ParseCell(t.Cell(), c.bad));
    EXPECT_EQ(t.col->FormatCell(t.Cell()), before);
  }
}

// 2000 is divisible by 400 and so is a leap year. 1900 is divisible by 100 but not by 400, so it
// is not.
TEST(CellTest, LeapDaysAndTwoDigitYearsFollowTheCalendar) {
  TTableOfOne t(kCellDate);
  EXPECT_TRUE(t.col->ParseCell(t.Cell(), u"2000-02-29"));
  EXPECT_FALSE(t.col->ParseCell(t.Cell(), u"1900-02-29"));
  // Two-digit years land in the hundred years ending 50 years from now.
  const int now = CurrentYear();
  // With current year Y, the two digits of Y+50 must parse to Y+50 itself. The next two-digit
  // value wraps to the century before, Y+51-100. So the window ends exactly 50 years ahead.
  const int yy = (now + 50) % 100;
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), Format(u"%02d-01-01", yy)));
  EXPECT_EQ(t.col->GetDateTime(t.Cell()).nYear, now + 50);
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), Format(u"%02d-01-01", (yy + 1) % 100)));
  EXPECT_EQ(t.col->GetDateTime(t.Cell()).nYear, now + 51 - 100);
}

// (v > 0) - (v < 0) folds any comparison result into -1, 0 or 1, so results of any size can be
// matched against the expected sign.
int SignOf(int v) { return (v > 0) - (v < 0); }

// Each case is checked in both directions: swapping the cells must flip the sign. Null sorts
// before every value; for example, "(null)" against "-5" gives -1. With natural order off, "B"
// sorts before "a" and "file10" before "file9".
TEST(CellTest, ComparesByValue) {
  struct {
    int type, digits;
    bool natural;
    String a, b;
    int sign;
  } cases[] = {
      {kCellLong, 0, true, u"(null)", u"-5", -1},
      {kCellLong, 0, true, u"(null)", u"(null)", 0},
      {kCellLong, 0, true, u"-5", u"3", -1},
      {kCellSBigInt, 0, true, u"9223372036854775807", u"-9223372036854775808", 1},
      {kCellNumeric, 2, true, u"1.5", u"1.50", 0},
      {kCellNumeric, 2, true, u"-1", u"0.5", -1},
      {kCellNumeric, 0, true, u"9999999999999999999999999999999", u"9999999999999999999999999999998", 1},
      // No tolerance: values that differ are never "equal", which keeps the order transitive.
      {kCellDouble, 0, true, u"1.000000001", u"1.000000002", -1},
      {kCellDouble, 0, true, u"-0", u"0", 0},
      {kCellBit, 0, true, u"0", u"1", -1},
      {kCellDate, 0, true, u"2024-01-02", u"2023-12-31", 1},
      {kCellTime, 0, true, u"10:00:00", u"09:59:59", 1},
      {kCellTimestamp, 6, true, u"2024-01-02-03.04.05.000001", u"2024-01-02-03.04.05.000002", -1},
      {kCellBinary, 0, true, u"0x00", u"0x0000", -1},  // a prefix sorts first
      {kCellBinary, 0, true, u"0xff", u"0x01ff", 1},
      {kCellBinary, 0, true, u"", u"0x00", -1},
      {kCellWChar, 0, false, u"abc", u"abc  ", 0},  // trailing blanks never make texts differ
      {kCellWChar, 0, false, u"abc\t", u"abc ", 0},
      {kCellWChar, 0, false, u"abc", u"ab c", 1},
      {kCellWChar, 0, false, u"file10", u"file9", -1},
      {kCellWChar, 0, false, u"B", u"a", -1},
      {kCellWChar, 0, true, u"file10", u"file9", 1},
      {kCellWChar, 0, true, u"a007", u"a7", 0},
      {kCellWChar, 0, true, u"a007b1", u"a7b01", 0},
      {kCellWChar, 0, true, u"a7b1", u"a7b01", 0},
      {kCellWChar, 0, true, u"x1.5", u"x1.10", 1},
      {kCellWChar, 0, true, u"1,000", u"999", 1},
      {kCellWChar, 0, true, u"a", u"1", 1},  // numbers before other characters
      {kCellWChar, 0, true, u"abc", u"abc  ", 0},
      {kCellWChar, 0, true, u"abc", u"abcd", -1},
      {kCellWChar, 0, true, u"B", u"a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.type) + " " + Utf16ToUtf8(c.a) + " vs " + Utf16ToUtf8(c.b));
    TTableOfOne t(c.type, c.digits, c.natural);
    TRow other = t.table.NewRow();
    ASSERT_TRUE(t.col->ParseCell(t.Cell(), c.a));
    ASSERT_TRUE(t.col->ParseCell(t.col->Cell(other), c.b));
    EXPECT_EQ(SignOf(t.col->CompareCells(t.Cell(), t.col->Cell(other))), c.sign);
    EXPECT_EQ(SignOf(t.col->CompareCells(t.col->Cell(other), t.Cell())), -c.sign);
    // The sort summary never contradicts the order.
    const auto ka = t.col->SortKey(t.Cell()), kb = t.col->SortKey(t.col->Cell(other));
    EXPECT_TRUE(c.sign < 0 ? ka <= kb : (c.sign > 0 ? ka >= kb : ka == kb)) << ka << " " << kb;
    t.table.FreeRow(other);
  }
}

// Sorting and the binary searches of the group tree need a strict weak order: equivalence
// and "less" must both be transitive, on texts built to hit every special case (leading
// zeros, separators inside and around numbers, trailing blanks).
TEST(CellTest, TextOrderIsAStrictWeakOrder) {
  // Eight characters, chosen to build leading zeros, separators and blanks. rng() % 8 indexes only
  // these eight, never the terminating null.
  const char16_t alphabet[] = u"a0017 .,";
  // A fixed seed yields the same texts on every run, so a failing triple can be reproduced.
  std::mt19937 rng(42);
  std::vector<String> texts = {u"a007b1", u"a7b1", u"a7b01", u"a007", u"a7", u"1.5", u"1.50", u"1,5", u"01.5", u"a ", u"a"};
  // Tops the hand-picked texts up to 70 with random ones of 0 to 5 characters. The empty text is
  // among the possible results.
  while (texts.size() < 70) {
    String s;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s.push_back(alphabet[rng() % 8]);
    texts.push_back(s);
  }
  for (bool natural : {true, false}) {
    SCOPED_TRACE(natural ? "natural" : "ordinary");
    CDataTable table;
    table.SetOptions(GridOptions(natural));
    auto* col = table.AddColumn(Desc(u"T", kCellWChar));
    std::vector<TRow> rows;
    for (const auto& s : texts) {
      rows.push_back(table.NewRow());
      col->SetText(col->Cell(rows.back()), s);
    }
    const std::size_t n = rows.size();
    // All n*n signs are computed once, so the triple loop below only reads them. With n = 70 that
    // is 343,000 lookups instead of as many comparisons.
    std::vector<int> cmp(n * n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) cmp[i * n + j] = SignOf(col->CompareCells(col->Cell(rows[i]), col->Cell(rows[j])));
    for (std::size_t i = 0; i < n; ++i) {
      // Reflexive: every text compares equal to itself.
      ASSERT_EQ(cmp[i * n + i], 0);
      for (std::size_t j = 0; j < n; ++j) {
        // Antisymmetric: cmp(i,j) must be the negation of cmp(j,i).
        ASSERT_EQ(cmp[i * n + j], -cmp[j * n + i]);
        if (cmp[i * n + j] < 0) {
          ASSERT_LE(col->SortKey(col->Cell(rows[i])), col->SortKey(col->Cell(rows[j])));
        }
        for (std::size_t k = 0; k < n; ++k) {
          // Transitivity of "<=" covers both properties at once. If i <= j and j <= k then i <= k,
          // which also forces equivalence to be transitive when every step is 0.
          if (cmp[i * n + j] <= 0 && cmp[j * n + k] <= 0) {
            ASSERT_LE(cmp[i * n + k], 0) << Utf16ToUtf8(texts[i]) << "|" << Utf16ToUtf8(texts[j]) << "|"
                                         << Utf16ToUtf8(texts[k]);
          }
        }
      }
    }
    for (TRow r : rows) table.FreeRow(r);
  }
}

// Parsing "(auto)" adds kAutoValueMark to the flags already set. Parsing a real value afterwards
// leaves no bit under kMarkMask set.
TEST(CellTest, AutoValueColumnsShowTheirMarker) {
  CDataTable table;
  table.SetOptions(GridOptions());
  auto d = Desc(u"ID", kCellLong);
  d.bAutoValue = true;
  auto* col = table.AddColumn(d);
  TRow row = table.NewRow();
  TCell* cell = col->Cell(row);
  EXPECT_EQ(col->FormatCell(cell), u"(null)");
  CDataTable::CColumn::SetFlags(cell, CellFlags::kBookmark | CellFlags::kChanged);
  ASSERT_TRUE(col->ParseCell(cell, u"(auto)"));
  EXPECT_EQ(col->FormatCell(cell), u"(auto)");
  EXPECT_EQ(CDataTable::CColumn::Flags(cell), CellFlags::kBookmark | CellFlags::kChanged | CellFlags::kAutoValueMark);
  ASSERT_TRUE(col->ParseCell(cell, u"5"));
  EXPECT_EQ(col->FormatCell(cell), u"5");
  EXPECT_EQ(CDataTable::CColumn::Flags(cell) & CellFlags::kMarkMask, 0);
  table.FreeRow(row);
}

TEST(CellTest, CopyTakesTheValueAndKeepsMarksAndBookmark) {
  for (int type : {kCellWChar, kCellBinary, kCellLong, kCellNumeric}) {
    SCOPED_TRACE(Name(type));
    // Digits 2 only matter for the numeric type; the other types ignore them.
    TTableOfOne t(type, 2);
    TRow dst = t.table.NewRow();
    // The text is longer than the three characters that take no storage, so the copy must
    // duplicate stored text.
    ASSERT_TRUE(t.col->ParseCell(t.Cell(), type == kCellWChar ? u"some longer text" : u"12"));
    const String text = t.col->FormatCell(t.Cell());
    CDataTable::CColumn::SetFlags(t.Cell(), CellFlags::kHasValue | CellFlags::kReadOnly | 0x80);
    CDataTable::CColumn::SetFlags(t.col->Cell(dst), CellFlags::kBookmark | 0x40);
    t.col->CopyCell(t.Cell(), t.col->Cell(dst));
    // The result combines both cells. kHasValue and kReadOnly come from the source, while its 0x80
    // bit is not carried over. kBookmark and 0x40 stay from the destination.
    EXPECT_EQ(CDataTable::CColumn::Flags(t.col->Cell(dst)), CellFlags::kHasValue | CellFlags::kReadOnly | CellFlags::kBookmark | 0x40);
    // A deep copy: changing the source leaves the copy alone.
    ASSERT_TRUE(t.col->ParseCell(t.Cell(), u"34"));
    EXPECT_EQ(t.col->FormatCell(t.col->Cell(dst)), text);
    t.table.FreeRow(dst);
  }
}

// Texts of up to three characters leave TextBytes at 0. The fourth character is the first to need
// storage.
TEST(CellTest, ShortTextsTakeNoStorage) {
  TTableOfOne t(kCellWChar);
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), u""));
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), u"x"));
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), u"xyz"));
  EXPECT_EQ(t.table.TextBytes(), 0u);
  EXPECT_EQ(t.col->FormatCell(t.Cell()), u"xyz");
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), u"wxyz"));
  EXPECT_GT(t.table.TextBytes(), 0u);
  // An embedded U+0000 is part of the text.
  const String withNul(u"a\0b", 3);
  ASSERT_TRUE(t.col->ParseCell(t.Cell(), withNul));
  EXPECT_EQ(t.col->FormatCell(t.Cell()), withNul);
}

// A timestamp with 12 fraction digits becomes a WChar column. With 6 digits it stays a timestamp,
// and its format has six fraction letters.
TEST(CellTest, LongTimestampFractionsAreCarriedAsText) {
  CDataTable table;
  auto* col = table.AddColumn(Desc(u"TS", kCellTimestamp, 12));
  EXPECT_EQ(col->m_nType, kCellWChar);
  auto* six = table.AddColumn(Desc(u"TS6", kCellTimestamp, 6));
  EXPECT_EQ(six->m_strFormat, u"yyyy-mm-dd-hh.mm.ss.nnnnnn");
}

// Measurer with fixed widths: 7 per ASCII character and 12 per other code unit, so expected widths
// can be computed by hand.
struct TFixedWidth : ITextMeasurer {
  int nCalls = 0;
  int TextWidth(StringView text) override {
    ++nCalls;
    int w = 0;
    for (char16_t c : text) w += c < 128 ? 7 : 12;
    return w;
  }
};

TEST(CellTest, MeasuringKeepsTheWidestRow) {
  TFixedWidth measurer;
  CDataTable::CGetTextExtentDC dc(measurer);
  CDataTable table;
  table.SetOptions(GridOptions());
  auto* num = table.AddColumn(Desc(u"N", kCellLong));
  auto* txt = table.AddColumn(Desc(u"T", kCellWChar));
  TRow a = test::AddRow(table, {u"5", u"ab"});
  TRow b = test::AddRow(table, {u"12345", u"\u00e9\u00e9\u00e9"});
  TRow c = test::AddRow(table, {u"-3", u"(null)"});
  for (TRow r : {a, b, c}) {
    num->MeasureCell(r, dc);
    txt->MeasureCell(r, dc);
  }
  // "12345" measures 5 × 7 = 35, wider than "5" (7) and "-3" (14), so row b is the widest.
  EXPECT_EQ(num->m_nMaxWidth, 35);
  EXPECT_EQ(num->m_pWidestRow, b);
  // Three "é" measure 3 × 12 = 36.
  EXPECT_EQ(txt->m_nMaxWidth, 36);  // measured by the measurer: not in the cache
  // The widest row shrinks: the width becomes unknown, to be measured again.
  ASSERT_TRUE(num->ParseCell(num->Cell(b), u"1"));
  num->MeasureCell(b, dc);
  EXPECT_EQ(num->m_nMaxWidth, -1);
  EXPECT_EQ(num->m_pWidestRow, nullptr);
  // Removing the widest row forgets it too.
  txt->MeasureCell(b, dc);
  ASSERT_EQ(txt->m_pWidestRow, b);
  // RemoveRow only unlinks the row, so it must still be freed after.
  ASSERT_TRUE(table.RemoveRow(b));
  EXPECT_EQ(txt->m_nMaxWidth, -1);
  table.FreeRow(b);
}

}  // namespace
}  // namespace morvane
