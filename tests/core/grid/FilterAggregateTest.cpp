// Column filters, their text, and the aggregates of a selection.
#include <gtest/gtest.h>

#include "core/grid/DataTableOwner.h"
#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::AddRow;
using test::ColumnTexts;
using test::Desc;
using test::GridOptions;

using TConds = std::vector<std::pair<int, String>>;

// Builds filter conditions, each with its own cell from NewCell holding the parsed value. A parse
// failure marks the test failed but still adds the condition.
std::vector<CDataTable::CColumnFilter::TCondition> Conditions(CDataTable::CColumn& col, const TConds& conds) {
  std::vector<CDataTable::CColumnFilter::TCondition> out;
  for (const auto& [op, text] : conds) {
    CDataTable::CColumnFilter::TCondition c;
    c.nOperator = op;
    c.pValue = col.NewCell();
    EXPECT_TRUE(col.ParseCell(c.pValue.get(), text));
    out.push_back(std::move(c));
  }
  return out;
}

// The all flag joins conditions with "and" when true and "or" when false, as the equality case
// shows. LIKE ignores case: "a*" keeps "ABC", and "?" matches exactly one character. Negated
// operators keep null rows, and a null cell counts as less than 3.
TEST(FilterTest, KeepsTheRowsItsConditionsAccept) {
  struct {
    int type;
    std::vector<String> values;
    TConds conds;
    bool all;
    std::vector<String> kept;
  } cases[] = {
      {kCellWChar, {u"abc", u"ABC", u"bac", u"(null)"}, {{kOpLike, u"a*"}}, true, {u"abc", u"ABC"}},
      {kCellWChar, {u"abc", u"ABC", u"bac", u"(null)"}, {{kOpNotLike, u"a*"}}, true, {u"bac", u"(null)"}},
      {kCellWChar, {u"abc", u"aXc", u"ac", u"abbc"}, {{kOpLike, u"a?c"}}, true, {u"abc", u"aXc"}},
      {kCellWChar, {u"abc", u"xBy", u"(null)"}, {{kOpContain, u"b"}}, true, {u"abc", u"xBy"}},
      {kCellWChar, {u"abc", u"xBy", u"(null)"}, {{kOpNotContain, u"b"}}, true, {u"(null)"}},
      {kCellWChar, {u"abc", u"(null)"}, {{kOpContain, u""}}, true, {u"abc", u"(null)"}},  // empty occurs everywhere
      {kCellWChar, {u"abc", u"(null)"}, {{kOpLike, u"(null)"}}, true, {u"(null)"}},
      {kCellLong, {u"1", u"2", u"3", u"4", u"(null)"}, {{kOpEqual, u"1"}, {kOpEqual, u"2"}, {kOpEqual, u"3"}}, false,
       {u"1", u"2", u"3"}},
      {kCellLong, {u"1", u"2", u"3", u"4", u"(null)"}, {{kOpGreater, u"1"}, {kOpLessEqual, u"3"}}, true, {u"2", u"3"}},
      {kCellLong, {u"1", u"(null)", u"3"}, {{kOpEqual, u"(null)"}}, true, {u"(null)"}},
      {kCellLong, {u"1", u"(null)", u"3"}, {{kOpNotEqual, u"(null)"}}, true, {u"1", u"3"}},
      {kCellLong, {u"1", u"(null)", u"3"}, {{kOpLess, u"3"}}, true, {u"1", u"(null)"}},  // null is least
      {kCellDate, {u"2024-01-01", u"2024-06-01"}, {{kOpGreaterEqual, u"2024-03-01"}}, true, {u"2024-06-01"}},
  };
  for (const auto& c : cases) {
    CDataTable t;
    t.SetOptions(GridOptions());
    auto* col = t.AddColumn(Desc(u"C", c.type));
    for (const auto& v : c.values) AddRow(t, {v});
    ASSERT_TRUE(t.SetFilter(*col, Conditions(*col, c.conds), c.all));
    EXPECT_EQ(ColumnTexts(t, 0), c.kept);
    // Every row not kept must be listed among the hidden rows; none disappears.
    EXPECT_EQ(t.HiddenRows().size(), c.values.size() - c.kept.size());
    // Rows that arrive later are filtered on the way in.
    AddRow(t, {c.values[0]});
    // Clearing brings every row back in load order.
    ASSERT_TRUE(t.SetFilter(*col, {}, true));
    // The expected rows after clearing: the original values, then the copy of the first value
    // added while filtered.
    auto all = c.values;
    all.push_back(c.values[0]);
    EXPECT_EQ(ColumnTexts(t, 0), all);
  }
}

// SetFilter returns true only when the filter actually changes. Clearing an empty filter changes
// nothing, while "A" differs from "a".
TEST(FilterTest, ReportsWhetherTheFilterChanged) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* txt = t.AddColumn(Desc(u"T", kCellWChar));
  auto* num = t.AddColumn(Desc(u"N", kCellLong));
  AddRow(t, {u"ab", u"1"});
  EXPECT_FALSE(t.SetFilter(*txt, {}, true));
  EXPECT_TRUE(t.SetFilter(*txt, Conditions(*txt, {{kOpContain, u"a"}}), true));
  EXPECT_FALSE(t.SetFilter(*txt, Conditions(*txt, {{kOpContain, u"a  "}}), true));  // same in ordinary order
  EXPECT_TRUE(t.SetFilter(*txt, Conditions(*txt, {{kOpContain, u"A"}}), true));
  // Text operators are refused on a number column, and the filter stays.
  EXPECT_TRUE(t.SetFilter(*num, Conditions(*num, {{kOpEqual, u"2"}}), true));
  EXPECT_FALSE(t.SetFilter(*num, Conditions(*num, {{kOpLike, u"1"}}), true));
  EXPECT_EQ(t.FilterText(*num), u"2");
  // The refused LIKE left "= 2" in place, so the row holding 1 is still hidden.
  EXPECT_EQ(t.HiddenRows().size(), 1u);
}

// A re-executed query may return a column of the same name with another type: its old
// filter goes with the old type.
TEST(FilterTest, ResettingAColumnDropsItsFilter) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* c = t.AddColumn(Desc(u"C", kCellWChar));
  ASSERT_TRUE(t.SetFilter(*c, Conditions(*c, {{kOpContain, u"a long filter text"}}), true));
  // The column gets a numeric type while no rows exist, its old text filter is dropped, and its
  // cell size follows the new type.
  ASSERT_TRUE(t.ResetColumn(*c, Desc(u"C", kCellNumeric, 2)));
  EXPECT_TRUE(c->m_filter.IsEmpty());
  EXPECT_EQ(c->CellSize(), 17);
  AddRow(t, {u"1.25"});
  EXPECT_EQ(ColumnTexts(t, 0), (std::vector<String>{u"1.25"}));
  // Not while rows exist: the cell offsets would move.
  EXPECT_FALSE(t.ResetColumn(*c, Desc(u"C", kCellWChar)));
}

// Trailing blanks are dropped from the value. A single CONTAIN shows as the bare value, other
// operators appear by name, and "and" or "or" follows the all flag. The result of SetFilter is
// ignored because cases may leave the filter unchanged.
TEST(FilterTest, WritesItsText) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* txt = t.AddColumn(Desc(u"T", kCellWChar));
  auto* num = t.AddColumn(Desc(u"N", kCellLong));
  struct {
    CDataTable::CColumn* col;
    TConds conds;
    bool all;
    String text;
  } cases[] = {
      {txt, {{kOpContain, u"ab  "}}, true, u"ab"},
      {txt, {{kOpLike, u"a*"}, {kOpNotContain, u"x"}}, true, u"LIKE a* and NOT CONTAIN x"},
      {txt, {{kOpEqual, u"(null)"}}, true, u"= (null)"},
      {num, {{kOpEqual, u"1"}, {kOpEqual, u"2"}}, false, u"1 or 2"},
      {num, {{kOpGreaterEqual, u"5"}, {kOpNotEqual, u"7"}}, true, u">= 5 and <> 7"},
      {num, {}, true, u""},
  };
  for (const auto& c : cases) {
    t.SetFilter(*c.col, Conditions(*c.col, c.conds), c.all);
    EXPECT_EQ(t.FilterText(*c.col), c.text);
  }
}

// Clearing a filter that hid nearly every row of a large grouped table puts the rows back
// in order (all at once, not row by row).
TEST(FilterTest, UnfilteringALargeTableRestoresEveryRow) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* g = t.AddColumn(Desc(u"G", kCellLong));
  auto* v = t.AddColumn(Desc(u"V", kCellLong));
  constexpr int kRows = 200000;
  for (int i = 0; i < kRows; ++i) {
    TRow r = t.NewRow();
    g->SetInt32(g->Cell(r), i % 100);
    v->SetInt32(v->Cell(r), (i * 7919) % kRows);
    t.InsertRow(r);
  }
  t.SetGroupColumns({g});
  // -1 sorts V descending inside each group, which the loop at the end checks.
  t.SetSortColumn(v, -1);
  ASSERT_TRUE(t.SetFilter(*v, Conditions(*v, {{kOpLess, u"100"}}), true));
  EXPECT_EQ(t.Root().TotalRowCount(), 100);
  ASSERT_TRUE(t.SetFilter(*v, {}, true));
  EXPECT_EQ(t.Root().TotalRowCount(), kRows);
  EXPECT_TRUE(t.HiddenRows().empty());
  // The expected order is G ascending, then V strictly descending within equal G. Strictness holds
  // because no V repeats.
  const auto rows = t.RowsInOrder();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const int gp = g->GetInt32(g->Cell(rows[i - 1])), gc = g->GetInt32(g->Cell(rows[i]));
    ASSERT_LE(gp, gc);
    if (gp == gc) {
      ASSERT_GT(v->GetInt32(v->Cell(rows[i - 1])), v->GetInt32(v->Cell(rows[i])));
    }
  }
}

// Read from the cases, selection holds first row, last row, first column and last column, and the
// corners may come in either order.
struct TAggregateCase {
  const char* name;
  std::vector<std::vector<String>> rows;  // columns I (INTEGER), D (DECIMAL(31,1)), F (DOUBLE), T (VARCHAR), DT (DATE)
  TGridSelection selection;
  int kind;
  String text;
};

// COUNT counts non-null cells (2 of 3 in T); COUNT NUMS counts only those whose text is a number
// ("1"). Text such as " 2.25 " adds to a sum, and "" is skipped. Two 38-digit decimals overflow
// exact arithmetic and are summed as doubles. Dates are counted but give no sum, and a selection
// beyond the rows gives "".
TEST(AggregateTest, SumsCountsAndExtremes) {
  const String n = u"(null)";
  const String big = u"9999999999999999999999999999999999999.9";  // 38 digits
  const TAggregateCase cases[] = {
      {"count", {{n, n, n, u"1", n}, {n, n, n, u"abc", n}, {n, n, n, n, n}}, {0, 2, 3, 3}, kAggCount, u"Count=2"},
      {"count nums", {{n, n, n, u"1", n}, {n, n, n, u"abc", n}, {n, n, n, n, n}}, {0, 2, 3, 3}, kAggCountNums, u"Count Nums=1"},
      {"sum mixed scales", {{u"2", u"1.5", n, n, n}}, {0, 0, 0, 1}, kAggSum, u"Sum=3.5"},
      {"average", {{u"1", n, n, n, n}, {u"2", n, n, n, n}}, {0, 1, 0, 0}, kAggAverage, u"Average=1.5"},
      {"average of thirds", {{u"1", n, n, n, n}, {u"2", n, n, n, n}, {u"2", n, n, n, n}}, {0, 2, 0, 0}, kAggAverage,
       u"Average=1.6666666666666667"},
      {"max", {{u"2", u"1.5", n, n, n}}, {0, 0, 0, 1}, kAggMax, u"Max=2.0"},
      {"min", {{u"2", u"1.5", n, n, n}}, {0, 0, 0, 1}, kAggMin, u"Min=1.5"},
      {"min negative", {{u"-7", u"1.5", n, n, n}}, {0, 0, 0, 1}, kAggMin, u"Min=-7.0"},
      {"numeric text", {{n, n, n, u" 2.25 ", n}, {u"1", n, n, u"", n}}, {0, 1, 0, 3}, kAggSum, u"Sum=3.25"},
      {"tiny doubles stay", {{n, n, u"1e-20", n, n}, {n, n, u"2e-20", n, n}}, {0, 1, 2, 2}, kAggSum, u"Sum=3e-20"},
      {"double with integers", {{u"1", n, u"0.5", n, n}}, {0, 0, 0, 2}, kAggAverage, u"Average=0.75"},
      {"exact overflow goes double", {{n, big, n, n, n}, {n, big, n, n, n}}, {0, 1, 1, 1}, kAggSum,
       u"Sum=2e+37"},
      {"dates are counted, not summed", {{n, n, n, n, u"2024-01-01"}}, {0, 0, 4, 4}, kAggSum, u""},
      {"dates count", {{n, n, n, n, u"2024-01-01"}}, {0, 0, 4, 4}, kAggCount, u"Count=1"},
      {"corners in any order", {{u"1", n, n, n, n}, {u"2", n, n, n, n}}, {1, 0, 0, 0}, kAggSum, u"Sum=3"},
      {"none", {{u"1", n, n, n, n}}, {0, 0, 0, 0}, kAggNone, u""},
      {"outside the rows", {{u"1", n, n, n, n}}, {5, 9, 0, 0}, kAggCount, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDataTable t;
    // The second option is the format that turns the double results into "3e-20" and "2e+37".
    t.SetOptions(GridOptions(true, u"%g"));
    t.AddColumn(Desc(u"I", kCellLong));
    t.AddColumn(Desc(u"D", kCellNumeric, 1));
    t.AddColumn(Desc(u"F", kCellDouble));
    t.AddColumn(Desc(u"T", kCellWChar));
    t.AddColumn(Desc(u"DT", kCellDate));
    for (const auto& r : c.rows) AddRow(t, r);
    EXPECT_EQ(t.Aggregate(c.selection, c.kind), c.text);
  }
}

TEST(AggregateTest, SkipsGroupHeadersAndCollapsedRows) {
  CDataTableOwner owner;
  // The owner is held locked for the whole test, covering both the changes to its table and the
  // calls to owner.Aggregate.
  std::lock_guard lock(owner);
  CDataTable& t = owner.Table();
  TOptions o = *GridOptions();
  // Integers get group separators, hence "2,004,000".
  o.bGroupIntegers = true;
  t.SetOptions(std::make_shared<const TOptions>(o));
  auto* g = t.AddColumn(Desc(u"G", kCellWChar));
  t.AddColumn(Desc(u"V", kCellLong));
  AddRow(t, {u"a", u"1000"});
  AddRow(t, {u"b", u"2000000"});
  AddRow(t, {u"a", u"3000"});
  t.SetGroupColumns({g});
  // Lines: [a] 1000 3000 [b] 2000000
  EXPECT_EQ(owner.Aggregate({0, 4, 0, 1}, kAggSum), u"Sum=2,004,000");
  // Three data lines times two columns gives 6 cells; the two header lines are not counted.
  EXPECT_EQ(owner.Aggregate({0, 4, 0, 1}, kAggCount), u"Count=6");
  EXPECT_EQ(owner.Aggregate({1, 1, 1, 1}, kAggSum), u"Sum=1,000");
  t.SetCollapsed(*t.Root().m_children[0], true);
  // Lines: [a] [b] 2000000
  EXPECT_EQ(owner.Aggregate({0, 2, 1, 1}, kAggSum), u"Sum=2,000,000");
}

}  // namespace
}  // namespace morvane
