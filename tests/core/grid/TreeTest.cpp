// The group tree: grouping, sorting, header clicks, collapsed flags, and the slot reports.
#include <gtest/gtest.h>

#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::AddRow;
using test::ColumnTexts;
using test::Desc;
using test::GridOptions;

struct TTable {
  CDataTable t;
  CDataTable::CColumn* a;
  CDataTable::CColumn* b;
  TTable() {
    t.SetOptions(GridOptions());
    a = t.AddColumn(Desc(u"A", kCellWChar));
    b = t.AddColumn(Desc(u"B", kCellLong));
  }
};

std::vector<String> Keys(CDataTable::CRowValueSet& set) {
  std::vector<String> out;
  for (auto& c : set.m_children) out.push_back(set.m_pGroupColumn->FormatCell(c->Key()));
  return out;
}

// What a view shows, header lines included: "[key]" for a set, the cell of `column` for a row.
std::vector<String> Lines(CDataTable& t, int column) {
  struct TWalker : CDataTable::CGroupedRowValueSetWalker {
    CDataTable::CColumn* col;
    std::vector<String> out;
    bool VisitValueSet(CDataTable::CRowValueSet* set, int, std::uint32_t, const TCell* key) override {
      out.push_back(u"[" + set->m_pParent->m_pGroupColumn->FormatCell(key) + u"]");
      return false;
    }
    bool VisitRow(TRowSlot slot, int, std::uint32_t) override {
      out.push_back(col->FormatCell(col->Cell(*slot)));
      return false;
    }
  } w;
  w.col = &t.Column(column);
  t.Walk(t.Root(), w, false, false);
  return w.out;
}

TEST(TreeTest, GroupsInKeyOrderWithNullFirst) {
  TTable x;
  for (const char16_t* v : {u"B", u"A", u"(null)", u"A"}) AddRow(x.t, {v, u"1"});
  x.t.SetGroupColumns({x.a});
  EXPECT_EQ(x.a->m_nSortDirection, 1);
  ASSERT_EQ(Keys(x.t.Root()), (std::vector<String>{u"(null)", u"A", u"B"}));
  EXPECT_EQ(x.t.Root().m_children[0]->TotalRowCount(), 1);
  EXPECT_EQ(x.t.Root().m_children[1]->TotalRowCount(), 2);
  EXPECT_EQ(x.t.Root().TotalRowCount(), 4);
  // New rows land in their groups; a new value makes a new set in key order.
  AddRow(x.t, {u"AB", u"2"});
  EXPECT_EQ(Keys(x.t.Root()), (std::vector<String>{u"(null)", u"A", u"AB", u"B"}));
  // Ungrouping puts every row back in load order.
  x.t.SetGroupColumns({});
  EXPECT_EQ(x.a->m_nSortDirection, 0);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"B", u"A", u"(null)", u"A", u"AB"}));
}

TEST(TreeTest, HeaderClicksCycleTheSort) {
  TTable x;
  for (auto [s, n] : {std::pair{u"b", u"2"}, {u"c", u"1"}, {u"a", u"2"}, {u"d", u"1"}}) AddRow(x.t, {s, n});
  x.t.ToggleSort(*x.a, false);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"a", u"b", u"c", u"d"}));
  x.t.ToggleSort(*x.a, false);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"d", u"c", u"b", u"a"}));
  x.t.ToggleSort(*x.a, false);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"b", u"c", u"a", u"d"}));
  EXPECT_TRUE(x.t.SortColumns().empty());
  // With Shift, earlier sort columns stay: B ascending, then A descending.
  x.t.ToggleSort(*x.b, false);
  x.t.ToggleSort(*x.a, true);
  x.t.ToggleSort(*x.a, true);
  EXPECT_EQ(x.t.SortColumns().size(), 2u);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"d", u"c", u"b", u"a"}));
  // Without Shift the click replaces the list.
  x.t.ToggleSort(*x.a, false);
  EXPECT_EQ(x.b->m_nSortDirection, 0);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"b", u"c", u"a", u"d"}));
  x.t.SetSortColumn(x.a, -1);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"d", u"c", u"b", u"a"}));
  x.t.SetSortColumn(nullptr, 0);
  EXPECT_EQ(ColumnTexts(x.t, 0), (std::vector<String>{u"b", u"c", u"a", u"d"}));
}

TEST(TreeTest, ClickingAGroupedHeaderReversesItsGroups) {
  TTable x;
  for (auto [s, n] : {std::pair{u"b", u"2"}, {u"c", u"1"}, {u"a", u"2"}, {u"d", u"1"}}) AddRow(x.t, {s, n});
  x.t.SetGroupColumns({x.b});
  EXPECT_EQ(Lines(x.t, 0), (std::vector<String>{u"[1]", u"c", u"d", u"[2]", u"b", u"a"}));
  x.t.ToggleSort(*x.b, false);
  EXPECT_EQ(x.t.GroupColumns().size(), 1u);
  EXPECT_EQ(Lines(x.t, 0), (std::vector<String>{u"[2]", u"b", u"a", u"[1]", u"c", u"d"}));
  x.t.ToggleSort(*x.b, false);
  EXPECT_EQ(Lines(x.t, 0), (std::vector<String>{u"[1]", u"c", u"d", u"[2]", u"b", u"a"}));
  // A collapsed set shows its header only.
  x.t.Root().m_children[0]->m_bCollapsed = true;
  EXPECT_EQ(Lines(x.t, 0), (std::vector<String>{u"[1]", u"[2]", u"b", u"a"}));
}

TEST(TreeTest, RegroupingKeepsUnchangedLevels) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* o = t.AddColumn(Desc(u"O", kCellLong));
  auto* i = t.AddColumn(Desc(u"I", kCellLong));
  for (int k = 0; k < 12; ++k) AddRow(t, {FormatInt64(k % 3), FormatInt64(k % 2)});
  t.SetGroupColumns({o, i});
  ASSERT_EQ(t.Root().ChildCount(), 3);
  auto* outer1 = t.Root().m_children[1].get();
  outer1->m_bCollapsed = true;
  outer1->m_children[0]->m_bCollapsed = true;
  const auto id = outer1->m_nId;
  // Dropping the inner level keeps the outer sets as they were.
  t.SetGroupColumns({o});
  ASSERT_EQ(t.Root().ChildCount(), 3);
  EXPECT_EQ(t.Root().m_children[1]->m_nId, id);
  EXPECT_TRUE(t.Root().m_children[1]->m_bCollapsed);
  EXPECT_TRUE(t.Root().m_children[1]->IsLeaf());
  EXPECT_EQ(t.Root().m_children[1]->RowCount(), 4);
  // Dropping the outer level regroups every row by the other column.
  t.SetGroupColumns({o, i});
  t.SetGroupColumns({i});
  ASSERT_EQ(Keys(t.Root()), (std::vector<String>{u"0", u"1"}));
  EXPECT_EQ(t.Root().m_children[0]->RowCount(), 6);
  EXPECT_EQ(t.Root().TotalRowCount(), 12);
}

TEST(TreeTest, RemoveAndInsertRestoreCollapsedFlags) {
  TTable x;
  TRow r = AddRow(x.t, {u"a", u"1"});
  AddRow(x.t, {u"b", u"1"});
  x.t.SetGroupColumns({x.a, x.b});
  x.t.Root().m_children[0]->m_bCollapsed = true;                 // a
  x.t.Root().m_children[0]->m_children[0]->m_bCollapsed = false;  // a/1
  x.t.m_bDefaultCollapsed = false;
  std::vector<std::uint8_t> flags;
  ASSERT_TRUE(x.t.RemoveRow(r, &flags));
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(Keys(x.t.Root()), (std::vector<String>{u"b"}));  // the emptied sets went
  ASSERT_TRUE(x.b->ParseCell(x.b->Cell(r), u"2"));  // an edit between removal and insertion
  ASSERT_NE(x.t.InsertRow(r, true, &flags), nullptr);
  EXPECT_TRUE(x.t.Root().m_children[0]->m_bCollapsed);
  EXPECT_EQ(x.t.InsertRow(r), nullptr);  // already there
  EXPECT_EQ(x.t.RowCount(), 2);
}

struct TRecorder : CDataTable::CPlugIns {
  int nRecreated = 0;
  void OnValueSetRecreated(CDataTable::CRowValueSet* previous, CDataTable::CRowValueSet* set, const TCell*, int) override {
    ++nRecreated;
    EXPECT_EQ(previous->m_bCollapsed, set->m_bCollapsed);
  }
};

TEST(TreeTest, RequeriedRowsFindThePreviousCollapsedFlags) {
  TTable x;
  for (const char16_t* v : {u"a", u"b", u"c"}) AddRow(x.t, {v, u"1"});
  x.t.SetGroupColumns({x.a});
  x.t.Root().m_children[1]->m_bCollapsed = true;  // b
  CDataTable spare;
  x.t.CopyStructureTo(spare);
  EXPECT_EQ(x.t.RowCount(), 0);
  EXPECT_EQ(Keys(spare.Root()), (std::vector<String>{u"a", u"b", u"c"}));
  // The grid keeps the same columns and group list and re-fetches.
  x.t.SetGroupColumns({x.a});
  TRecorder rec;
  x.t.SetPlugIns(&rec);
  x.t.SetPrevious(&spare);
  x.t.m_bDefaultCollapsed = true;
  for (const char16_t* v : {u"c", u"b", u"d"}) AddRow(x.t, {v, u"2"});
  x.t.SetPrevious(nullptr);
  x.t.SetPlugIns(nullptr);
  spare.Clear();
  ASSERT_EQ(Keys(x.t.Root()), (std::vector<String>{u"b", u"c", u"d"}));
  EXPECT_TRUE(x.t.Root().m_children[0]->m_bCollapsed);   // from the previous b
  EXPECT_FALSE(x.t.Root().m_children[1]->m_bCollapsed);  // from the previous c
  EXPECT_TRUE(x.t.Root().m_children[2]->m_bCollapsed);   // new: the default
  EXPECT_EQ(rec.nRecreated, 2);
}

// Grouping by a unique column must not cost more than a few hundred bytes a set.
TEST(TreeTest, SetsOfOneRowStaySmall) {
  CDataTable t;
  t.SetOptions(GridOptions());
  auto* k = t.AddColumn(Desc(u"K", kCellLong));
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i) {
    TRow r = t.NewRow();
    k->SetInt32(k->Cell(r), kRows - i);
    t.InsertRow(r);
  }
  t.SetGroupColumns({k});
  EXPECT_EQ(t.Root().ChildCount(), kRows);
  EXPECT_LT(t.MemoryBytes() / kRows, 400u);
  EXPECT_EQ(k->FormatCell(t.Root().m_children[0]->Key()), u"1");
}

}  // namespace
}  // namespace morvane
