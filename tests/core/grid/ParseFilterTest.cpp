// Reading filters from the filter row's text, and writing them back.
#include <gtest/gtest.h>

#include "core/base/Text.h"
#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::AddRow;
using test::ColumnTexts;
using test::Desc;
using test::GridOptions;

struct TFixture {
  CDataTable t;
  CDataTable::CColumn* txt;
  CDataTable::CColumn* num;
  TFixture() {
    t.SetOptions(GridOptions());
    txt = t.AddColumn(Desc(u"T", kCellWChar));
    num = t.AddColumn(Desc(u"N", kCellLong));
    for (auto [s, n] : {std::pair{u"abc", u"1"}, {u"ABC", u"2"}, {u"bac", u"3"}, {u"x and y", u"4"}, {u"(null)", u"(null)"}})
      AddRow(t, {s, n});
  }
};

TEST(ParseFilterTest, ReadsConditionsAndConnectives) {
  struct {
    bool onText;
    String input;
    String shown;  // FilterText afterwards
    std::vector<String> kept;  // the text column of the rows left
  } cases[] = {
      {true, u"LIKE a*", u"LIKE a*", {u"abc", u"ABC"}},
      {true, u"like a*", u"LIKE a*", {u"abc", u"ABC"}},
      {true, u"b", u"b", {u"abc", u"ABC", u"bac"}},                   // CONTAIN by default
      {true, u"NOT CONTAIN b", u"NOT CONTAIN b", {u"x and y", u"(null)"}},
      {true, u"LIKEa*", u"LIKEa*", {}},                              // no operator: contains "LIKEa*"
      {true, u"= (null)", u"= (null)", {u"(null)"}},
      {true, u"<> (null)", u"<> (null)", {u"abc", u"ABC", u"bac", u"x and y"}},
      {true, u"a && c", u"a and c", {u"abc", u"ABC", u"bac"}},
      {true, u"LIKE a* || LIKE b*", u"LIKE a* or LIKE b*", {u"abc", u"ABC", u"bac"}},
      {true, u"'x and y'", u"'x and y'", {}},                        // quoted: one value, and it has quotes
      {true, u"x /* and */", u"x /* and */", {}},                     // a connective in a comment does not count
      {true, u"x and", u"x and", {u"x and y"}},                       // nothing after the connective
      {true, u"", u"", {u"abc", u"ABC", u"bac", u"x and y", u"(null)"}},
      {false, u"1 OR 2 OR 3", u"1 or 2 or 3", {u"abc", u"ABC", u"bac"}},
      {false, u">=2 and <4", u">= 2 and < 4", {u"ABC", u"bac"}},
      {false, u"  <>  3  ", u"<> 3", {u"abc", u"ABC", u"x and y", u"(null)"}},
      {false, u"= (null)", u"(null)", {u"(null)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.input));
    TFixture f;
    auto& col = c.onText ? *f.txt : *f.num;
    ASSERT_TRUE(f.t.ParseFilter(col, c.input));
    EXPECT_EQ(f.t.FilterText(col), c.shown);
    EXPECT_EQ(ColumnTexts(f.t, 0), c.kept);
    // What the filter row shows reads back as the same filter.
    const auto hidden = f.t.HiddenRows().size();
    ASSERT_TRUE(f.t.ParseFilter(col, c.shown));
    EXPECT_EQ(f.t.FilterText(col), c.shown);
    EXPECT_EQ(f.t.HiddenRows().size(), hidden);
  }
}

TEST(ParseFilterTest, RefusesWhatItCannotRead) {
  for (const char16_t* input : {u"LIKE a*", u"1 OR 2 AND 3", u"abc", u"1 or x", u"= 99999999999"}) {
    SCOPED_TRACE(Utf16ToUtf8(input));
    TFixture f;
    ASSERT_TRUE(f.t.ParseFilter(*f.num, u"<> 1"));
    EXPECT_FALSE(f.t.ParseFilter(*f.num, input));
    EXPECT_EQ(f.t.FilterText(*f.num), u"<> 1");  // the previous filter stays
    EXPECT_EQ(f.t.HiddenRows().size(), 1u);
  }
  TFixture f;
  EXPECT_FALSE(f.t.ParseFilter(*f.txt, u"a and b or c"));
  EXPECT_TRUE(f.t.FilterText(*f.txt).empty());
}

TEST(ParseFilterTest, TheLastOfThirtyTwoConditionsTakesTheRest) {
  TFixture f;
  String text;
  for (int i = 0; i < 40; ++i) text += (i ? u" or " : u"") + FormatInt64(i);
  // Conditions 1-31 are 0..30; the 32nd is "31 or 32 or ...", not a number.
  EXPECT_FALSE(f.t.ParseFilter(*f.num, text));
  ASSERT_TRUE(f.t.ParseFilter(*f.txt, text));
  EXPECT_EQ(f.txt->m_filter.m_conditions.size(), 32u);
  EXPECT_EQ(f.txt->FormatCell(f.txt->m_filter.m_conditions.back().pValue.get()), u"31 or 32 or 33 or 34 or 35 or 36 or 37 or 38 or 39");
}

}  // namespace
}  // namespace morvane
