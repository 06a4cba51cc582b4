// One thread appends a million rows while another walks, sorts, groups, filters and sums the
// same table, both under the owner's lock (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/grid/DataTableOwner.h"
#include "core/grid/GridTestUtil.h"

namespace morvane {
namespace {

using test::Desc;
using test::GridOptions;

TEST(TableStress, AppendWhileReading) {
  constexpr int kRows = 1000000;
  constexpr int kBatch = 1000;
  // The owner acts as the mutex, and every table access in both threads holds it.
  CDataTableOwner owner;
  CDataTable::CColumn *id, *group, *text, *amount;
  {
    std::lock_guard lock(owner);
    CDataTable& t = owner.Table();
    t.SetOptions(GridOptions());
    id = t.AddColumn(Desc(u"ID", kCellSBigInt));
    group = t.AddColumn(Desc(u"GRP", kCellLong));
    text = t.AddColumn(Desc(u"NAME", kCellWChar));
    amount = t.AddColumn(Desc(u"AMOUNT", kCellNumeric, 2));
  }
  std::vector<String> names;
  // Every third name, where i % 3 == 0, is "x", so the "name 1" filter hides at least those rows.
  for (int i = 0; i < 1000; ++i) names.push_back(i % 3 ? String(u"name ") + FormatInt64(i) : String(u"x"));
  std::atomic<bool> done{false};
  std::thread appender([&] {
    struct TDone {
      std::atomic<bool>& flag;
      // Sets done, which ends the reader loop below.
      ~TDone() { flag = true; }  // also when an assertion ends the thread early
    } doneOnExit{done};
    // The lock is taken per batch of 1000 rows, so the reader can get in between the 1000 batches.
    for (int start = 0; start < kRows; start += kBatch) {
      std::lock_guard lock(owner);
      CDataTable& t = owner.Table();
      for (int i = start; i < start + kBatch; ++i) {
        TRow r = t.NewRow();
        id->SetInt64(id->Cell(r), i);
        group->SetInt32(group->Cell(r), i % 97);
        text->SetText(text->Cell(r), names[static_cast<std::size_t>(i % 1000)]);
        // The amount is i % 10000 with two decimals: i = 12345 gives 23.45.
        amount->SetDecimal(amount->Cell(r), *CDecimal::FromParts(false, static_cast<unsigned>(i % 10000), 2));
        ASSERT_NE(t.InsertRow(r), nullptr);
      }
    }
  });

  // Light reads all the time; the whole cycle of heavy operations a few times as the table
  // grows (each of them sorts or regroups every row under the lock).
  int rounds = 0, heavy = 0;
  // Each heavy cycle runs once, when the row count first reaches the next threshold, at most four
  // times.
  const std::int64_t thresholds[] = {20000, 150000, 500000, 850000};
  while (!done) {
    {
      std::lock_guard lock(owner);
      CDataTable& t = owner.Table();
      const std::int64_t total = t.RowCount();
      const std::int64_t shown = t.Root().TotalRowCount();
      // Shown and hidden rows must add up to all rows at every moment, even mid-append.
      ASSERT_EQ(shown + static_cast<std::int64_t>(t.HiddenRows().size()), total);
      struct TFirstLines : CDataTable::CGroupedRowValueSetWalker {
        int n = 0;
        // Stops after 100 rows or at a null slot.
        bool VisitRow(TRowSlot slot, int, std::uint32_t) override { return *slot == nullptr || ++n >= 100; }
      } walker;
      t.Walk(t.Root(), walker, false, false);
      owner.Aggregate({0, 50, 0, 3}, kAggCount);
      if (heavy < 4 && total >= thresholds[heavy]) {
        ++heavy;
        t.ToggleSort(*text, false);  // ascending, descending, load order again
        t.ToggleSort(*text, false);
        t.ToggleSort(*text, false);
        t.SetGroupColumns({group});
        std::vector<CDataTable::CColumnFilter::TCondition> conds(1);
        conds[0].nOperator = kOpContain;
        conds[0].pValue = text->NewCell();
        text->SetText(conds[0].pValue.get(), u"name 1");
        t.SetFilter(*text, std::move(conds), true);
        EXPECT_FALSE(owner.Aggregate({0, 1000, 0, 3}, kAggSum).empty());
        t.SetFilter(*text, {}, true);
        t.SetGroupColumns({});
        t.SetSortColumn(amount, -1);
        EXPECT_FALSE(owner.Aggregate({0, 10, 2, 3}, kAggMax).empty());
        t.SetSortColumn(nullptr, 0);
      }
      ++rounds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  appender.join();
  std::lock_guard lock(owner);
  CDataTable& t = owner.Table();
  // Clearing the filter and grouping and sorting by ID ascending puts ID i at position i. The
  // sample checks every 9973rd row.
  t.SetFilter(*text, {}, true);
  t.SetGroupColumns({});
  t.SetSortColumn(id, 1);
  EXPECT_EQ(t.RowCount(), kRows);
  const auto rows = t.RowsInOrder();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  for (int i = 0; i < kRows; i += 9973) EXPECT_EQ(id->GetInt64(id->Cell(rows[static_cast<std::size_t>(i)])), i);
  const String sum = owner.Aggregate({0, kRows - 1, 0, 0}, kAggSum);
  // The IDs 0 through 999999 sum to 999999 × 1000000 / 2 = 499999500000.
  EXPECT_EQ(sum, u"Sum=499999500000");
  // Fails if the appender finished before the reader took a single turn.
  EXPECT_GT(rounds, 0);
}

}  // namespace
}  // namespace morvane
