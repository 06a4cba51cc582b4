// Random inserts, removals, grouping, sorting and filtering, each step checked against a plain
// reference: the visible rows picked with std::stable_partition and put in order with
// std::stable_sort. A recorder follows a few rows through the slot reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::Desc;
using test::GridOptions;

// The reference copy of one inserted row: its handle, the serial that breaks ties in the reference
// order, and the values written to columns A, B and C. An empty optional means the cell was left
// null.
struct TModelRow {
  TRow row;
  std::int32_t nSerial;
  std::optional<int> a;       // column A, INTEGER with nulls
  std::optional<String> b;    // column B, text with nulls
  std::int64_t c;             // column C, BIGINT
};

// A filter as the reference evaluates it.
struct TModelFilter {
  // One condition. op holds one of the kOp constants, and an empty value stands for a condition
  // whose value cell was left null.
  struct TCond {
    int op;
    std::optional<int> nValue;
    std::optional<String> strValue;
  };
  std::vector<TCond> conds;
  bool bAll = true;
};

// Nulls sort first and two nulls are equal. With x null and y = 5, (!!x) - (!!y) = 0 - 1 = -1.
// Otherwise the result is -1, 0 or 1.
int CmpInt(const std::optional<int>& x, const std::optional<int>& y) {
  if (!x || !y) return (!!x) - (!!y);
  return (*x > *y) - (*x < *y);
}
// Trailing spaces are dropped before comparing, so the reference counts "y " and "y" as equal
// keys.
String TrimEnd(String s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}
// Uses the same null rule as CmpInt, then an ordinal comparison of the trimmed texts. With natural
// sort off this is the order the table is expected to use, so "X" comes before "x".
int CmpText(const std::optional<String>& x, const std::optional<String>& y) {
  if (!x || !y) return (!!x) - (!!y);
  const int c = TrimEnd(*x).compare(TrimEnd(*y));
  return (c > 0) - (c < 0);
}
// Only ASCII letters are folded, so the match ignores case just for them.
bool ContainsCi(const String& text, const String& part) {
  return ToUpperAscii(text).find(ToUpperAscii(part)) != String::npos;
}

// For column A, a null condition value with equal matches only null cells, because CmpInt of two
// nulls is 0. A null cell is less than any number: CmpInt(null, 2) = -1, so "< 2" holds. For
// column B, a null value matches null texts, and LIKE compares only the first character, which
// fits the one-character "v*" patterns Filter builds.
bool Holds(const TModelFilter::TCond& k, const TModelRow& r, int column) {
  if (column == 0) {
    const int c = CmpInt(r.a, k.nValue);
    switch (k.op) {
      case kOpLess: return c < 0;
      case kOpLessEqual: return c <= 0;
      case kOpGreater: return c > 0;
      case kOpGreaterEqual: return c >= 0;
      case kOpEqual: return c == 0;
      default: return c != 0;
    }
  }
  const String text = r.b.value_or(u"");
  bool m;
  if (!k.strValue) m = !r.b;
  else if (k.op == kOpLike || k.op == kOpNotLike) m = !text.empty() && ToUpperAscii(text.substr(0, 1)) == ToUpperAscii(*k.strValue);  // pattern "v*"
  else m = ContainsCi(text, *k.strValue);
  // The negated operators are the plain match turned around.
  return (k.op == kOpNotLike || k.op == kOpNotContain) ? !m : m;
}

// With bAll, the first failing condition rejects the row; otherwise the first holding condition
// accepts it. Falling through means all conditions held (AND) or none did (OR), and bAll is then
// the answer. An empty list accepts every row.
bool Accepts(const TModelFilter& f, const TModelRow& r, int column) {
  if (f.conds.empty()) return true;
  for (const auto& k : f.conds) {
    const bool h = Holds(k, r, column);
    if (f.bAll && !h) return false;
    if (!f.bAll && h) return true;
  }
  return f.bAll;
}

// Follows up to six rows through the table's slot reports, so Check can verify that each tracked
// slot still points at its row.
struct TTracker : CDataTable::CPlugIns {
  std::vector<std::pair<TRow, TRowSlot>> tracked;
  // Null slots are skipped so a cleared entry never matches a reported old slot.
  void OnRowSlotMoved(TRowSlot newSlot, TRowSlot oldSlot) override {
    for (auto& [row, slot] : tracked)
      if (slot && slot == oldSlot) slot = newSlot;
  }
  // Any tracked slot inside the old block's byte range keeps its offset in the new block. With
  // count 3, a slot at oldBase + 2 becomes newBase + 2.
  void OnRowSlotsRelocated(TRowSlot oldBase, TRowSlot newBase, std::int64_t count) override {
    const auto lo = reinterpret_cast<std::uintptr_t>(oldBase);
    const auto hi = lo + static_cast<std::uintptr_t>(count) * sizeof(TRow);
    // A shift by one reports overlapping blocks: move each position once.
    for (auto& [row, slot] : tracked) {
      const auto p = reinterpret_cast<std::uintptr_t>(slot);
      if (slot && p >= lo && p < hi) slot = newBase + (slot - oldBase);
    }
  }
};

// Keeps the table under test and the reference in step. Every step changes both, and Check
// compares them. m_rows stays in insertion order.
class CModel {
 public:
  explicit CModel(unsigned seed) : m_rng(seed) {
    // Natural sort is off so the table's text order matches CmpText.
    m_table.SetOptions(GridOptions(false));
    m_cols[0] = m_table.AddColumn(Desc(u"A", kCellLong));
    m_cols[1] = m_table.AddColumn(Desc(u"B", kCellWChar));
    m_cols[2] = m_table.AddColumn(Desc(u"C", kCellSBigInt));
    m_table.SetPlugIns(&m_tracker);
  }
  // m_tracker is destroyed before m_table (members go in reverse order), so the table must let go
  // of it first.
  ~CModel() { m_table.SetPlugIns(nullptr); }

  // n must be positive. Remove returns early on an empty list before calling it with the row
  // count.
  int Rand(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }

  // Cells are written before InsertRow so the row enters the right group and filter state at once.
  // A and B are null one time in six. C spans [-2^31, 2^31) because m_rng() lies in [0, 2^32).
  void Insert() {
    TModelRow r;
    r.row = m_table.NewRow();
    r.nSerial = CDataTable::RowSerial(r.row);
    if (Rand(6)) r.a = Rand(5);
    // Case and trailing-space variants exercise CmpText and the case-insensitive filters.
    static const char16_t* texts[] = {u"x", u"y", u"X", u"xy", u"y ", u"yx", u"z", u"long text x"};
    if (Rand(6)) r.b = texts[Rand(8)];
    r.c = static_cast<std::int64_t>(m_rng()) - (1ll << 31);
    if (r.a) m_cols[0]->SetInt32(m_cols[0]->Cell(r.row), *r.a);
    if (r.b) m_cols[1]->SetText(m_cols[1]->Cell(r.row), *r.b);
    m_cols[2]->SetInt64(m_cols[2]->Cell(r.row), r.c);
    TRowSlot slot = m_table.InsertRow(r.row);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(*slot, r.row);
    // Only the first six inserted rows are tracked.
    if (m_tracker.tracked.size() < 6) m_tracker.tracked.emplace_back(r.row, slot);
    m_rows.push_back(r);
  }

  void Remove() {
    if (m_rows.empty()) return;
    const auto k = static_cast<std::size_t>(Rand(static_cast<int>(m_rows.size())));
    TRow row = m_rows[k].row;
    // By the time RemoveRow returns, the reports must have set the removed row's tracked slot to
    // null. FreeRow comes only after the row has left the table.
    ASSERT_TRUE(m_table.RemoveRow(row));
    for (auto& [r, slot] : m_tracker.tracked)
      if (r == row) {
        ASSERT_EQ(slot, nullptr) << "removed row still has a slot";
      }
    std::erase_if(m_tracker.tracked, [&](const auto& p) { return p.first == row; });
    m_table.FreeRow(row);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(k));
  }

  void Group() {
    std::vector<CDataTable::CColumn*> g;
    // Between zero and two distinct columns, in random order. Zero ungroups.
    const int n = Rand(3);
    std::vector<int> order = {0, 1, 2};
    std::shuffle(order.begin(), order.end(), m_rng);
    for (int i = 0; i < n; ++i) g.push_back(m_cols[order[static_cast<std::size_t>(i)]]);
    m_table.SetGroupColumns(g);
  }

  void Sort() {
    // A quarter of the steps set the sort directly, one time in three with no column. The rest are
    // header clicks, with Shift half the time.
    if (Rand(4) == 0) m_table.SetSortColumn(Rand(3) ? m_cols[Rand(3)] : nullptr, Rand(2) ? 1 : -1);
    else m_table.ToggleSort(*m_cols[Rand(3)], Rand(2) == 0);
    RetrackAfterSort();
  }

  // Builds the table's condition and the reference's condition side by side, for A or B only. One
  // condition in five keeps a null value cell.
  void Filter() {
    const int column = Rand(2);
    TModelFilter f;
    std::vector<CDataTable::CColumnFilter::TCondition> conds;
    const int n = Rand(4);  // 0 clears the filter
    f.bAll = Rand(2) == 0;
    for (int i = 0; i < n; ++i) {
      TModelFilter::TCond k;
      CDataTable::CColumnFilter::TCondition c;
      c.pValue = m_cols[column]->NewCell();
      if (column == 0) {
        k.op = 1 + Rand(6);
        if (Rand(5)) {
          k.nValue = Rand(5);
          m_cols[0]->SetInt32(c.pValue.get(), *k.nValue);
        }
      } else {
        k.op = 7 + Rand(4);
        if (Rand(5)) {
          static const char16_t* parts[] = {u"x", u"Y", u"z", u""};
          k.strValue = parts[Rand(4)];
          // The table gets the value plus "*", while the reference keeps the bare value for Holds.
          // An empty LIKE or NOT LIKE value becomes a plain contain on "".
          const String pattern = (k.op == kOpLike || k.op == kOpNotLike) ? *k.strValue + u"*" : *k.strValue;
          if (k.op == kOpLike || k.op == kOpNotLike) {
            if (k.strValue->empty()) k.op = kOpContain;  // "*" alone would match empty texts too
            else m_cols[1]->SetText(c.pValue.get(), pattern);
          }
          if (k.op == kOpContain || k.op == kOpNotContain) m_cols[1]->SetText(c.pValue.get(), *k.strValue);
        }
      }
      c.nOperator = k.op;
      f.conds.push_back(k);
      conds.push_back(std::move(c));
    }
    // Replaces that column's reference filter. With n = 0 both sides end with no conditions.
    m_filters[column] = f;
    m_table.SetFilter(*m_cols[column], std::move(conds), f.bAll);
  }

  void RetrackAfterSort() {
    // Sorting rearranges rows inside their slots (the positions stay); follow the rows again.
    m_tracker.tracked.clear();
    // Returning true ends the walk once six visible rows have been collected.
    struct TFind : CDataTable::CGroupedRowValueSetWalker {
      std::vector<std::pair<TRow, TRowSlot>>* out;
      bool VisitRow(TRowSlot slot, int, std::uint32_t) override {
        if (out->size() < 6) out->emplace_back(*slot, slot);
        return out->size() >= 6;
      }
    } w;
    w.out = &m_tracker.tracked;
    m_table.Walk(m_table.Root(), w, true, false);
  }

  int CompareColumn(const TModelRow& x, const TModelRow& y, int column) const {
    switch (column) {
      case 0: return CmpInt(x.a, y.a);
      case 1: return CmpText(x.b, y.b);
      default: return (x.c > y.c) - (x.c < y.c);
    }
  }
  int ColumnIndex(const CDataTable::CColumn* c) const { return c == m_cols[0] ? 0 : (c == m_cols[1] ? 1 : 2); }

  // The reference keeps visible rows in insertion order, sorts them by group columns, then sort
  // columns, then serial, and compares the result with the table. Example: with direction -1 and x
  // > y, c = 1 becomes -1, so x comes first.
  void Check() {
    std::vector<TModelRow> expected = m_rows;
    auto firstHidden = std::stable_partition(expected.begin(), expected.end(), [&](const TModelRow& r) {
      return Accepts(m_filters[0], r, 0) && Accepts(m_filters[1], r, 1);
    });
    const auto hidden = static_cast<std::size_t>(expected.end() - firstHidden);
    expected.erase(firstHidden, expected.end());
    std::stable_sort(expected.begin(), expected.end(), [&](const TModelRow& x, const TModelRow& y) {
      for (auto* g : m_table.GroupColumns()) {
        int c = CompareColumn(x, y, ColumnIndex(g));
        if (c) return (g->m_nSortDirection < 0 ? -c : c) < 0;
      }
      for (auto* s : m_table.SortColumns()) {
        int c = CompareColumn(x, y, ColumnIndex(s));
        if (c) return (s->m_nSortDirection < 0 ? -c : c) < 0;
      }
      return x.nSerial < y.nSerial;
    });
    const std::vector<TRow> actual = m_table.RowsInOrder();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i].row) << "at " << i;
    // RowCount includes hidden rows, so it must equal every row in the reference.
    ASSERT_EQ(m_table.HiddenRows().size(), hidden);
    ASSERT_EQ(m_table.RowCount(), static_cast<std::int64_t>(m_rows.size()));
    CheckSet(m_table.Root(), 0);
    // A tracked slot that no longer holds its row means a move or relocation went unreported.
    for (auto& [row, slot] : m_tracker.tracked)
      if (slot) {
        ASSERT_EQ(*slot, row) << "a slot report was missed";
      }
  }

  // At the depth equal to the number of group columns, a set must be a leaf. Above that, each set
  // groups by its level's column, has no empty children, and its neighbouring keys compare
  // strictly below zero, so keys are unique.
  void CheckSet(CDataTable::CRowValueSet& s, int depth) {
    const auto& groups = m_table.GroupColumns();
    if (depth >= static_cast<int>(groups.size())) {
      ASSERT_TRUE(s.IsLeaf());
      return;
    }
    ASSERT_EQ(s.m_pGroupColumn, groups[static_cast<std::size_t>(depth)]);
    for (std::size_t i = 0; i < s.m_children.size(); ++i) {
      auto& c = *s.m_children[i];
      ASSERT_TRUE(c.RowCount() > 0 || c.ChildCount() > 0) << "empty set left in the tree";
      if (i) {
        ASSERT_LT(s.m_pGroupColumn->CompareCells(s.m_children[i - 1]->Key(), c.Key()), 0);
      }
      CheckSet(c, depth + 1);
    }
  }

  CDataTable m_table;
  CDataTable::CColumn* m_cols[3];
  std::vector<TModelRow> m_rows;
  TModelFilter m_filters[2];
  TTracker m_tracker;
  std::mt19937 m_rng;
};

// Twelve seeds of 500 steps each. The mix is 45% inserts, 15% removals, 10% regroupings, 12% sorts
// and 18% filters. The first failed check stops the seed and reports the step.
TEST(ModelTest, RandomStepsMatchTheReference) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    CModel m(seed);
    for (int step = 0; step < 500; ++step) {
      const int what = m.Rand(100);
      if (what < 45) m.Insert();
      else if (what < 60) m.Remove();
      else if (what < 70) m.Group();
      else if (what < 82) m.Sort();
      else m.Filter();
      ASSERT_NO_FATAL_FAILURE(m.Check()) << "step " << step << " kind " << what;
    }
  }
}

}  // namespace
}  // namespace morvane
