// The result table over 1,000,000 rows x 10 mixed columns: memory per cell, append rate, sort,
// group, filter, un-filter and sum.
//
//   table_bench                          Google Benchmark runs
//   table_bench --write-csv <file>       writes the same data as CSV (for the peer)
//   table_bench --compare                one round of the operations the peer also runs,
//                                        one line each: "morvane <operation> <seconds>"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/base/Options.h"
#include "core/base/Text.h"
#include "core/grid/DataTable.h"

namespace {

using namespace morvane;

// Every benchmark, the CSV writer and the compare run use this row count.
constexpr int kRows = 1000000;

// One generated row, as text (what a text import would read) and as values.
struct TGenerator {
  // The fixed seed makes Texts() and WriteCsv produce identical rows, so this program and the peer
  // work on the same data.
  std::mt19937_64 rng{20240601};
  std::uint64_t Next() { return rng(); }
  static void Word(std::string& out, std::uint64_t r, int length) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ";
    for (int i = 0; i < length; ++i) {
      // kLetters has 37 characters before its terminator, so r % 37 picks each one; r is then
      // remixed from its quotient and low byte for the next letter.
      out.push_back(kLetters[r % 37]);
      r = r / 37 + 0x9E3779B97F4A7C15ull * (r & 0xFF);
    }
  }
  // Ten fields: INTEGER, INTEGER (1,000 values), BIGINT, DECIMAL(15,2), DOUBLE, DATE,
  // TIMESTAMP, CHAR(1), VARCHAR ~12, VARCHAR ~40.
  std::vector<std::string> Row(int i) {
    std::vector<std::string> f(10);
    // Three draws per row are shared by several fields; Word takes two more, so each row consumes
    // five draws.
    const std::uint64_t a = Next(), b = Next(), c = Next();
    // The value stays below 2,000,000,000, so it fits in int32 and the INTEGER column.
    f[0] = std::to_string(static_cast<std::int32_t>(a % 2000000000));
    // Only 1,000 distinct values, which gives BM_Group1000 its 1,000 groups.
    f[1] = std::to_string(static_cast<int>(b % 1000));
    f[2] = std::to_string(static_cast<std::int64_t>(c) / 7);
    // The fraction is always two digits (10 to 99), matching the column's two decimal digits.
    f[3] = std::to_string((a >> 20) % 100000000000ull) + "." + std::to_string(10 + (b >> 20) % 90);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>((c >> 11) % 100000000) / 1000.0);
    f[4] = buf;
    // Years 1990 to 2024, and days only 1 to 28, so every month/day pair is a valid date.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1990 + static_cast<int>(a % 35), 1 + static_cast<int>(b % 12),
                  1 + static_cast<int>(c % 28));
    f[5] = buf;
    // The timestamp text is year-month-day-hour.minute.second.microseconds, with six fractional
    // digits to match the TS column.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06d", 2000 + static_cast<int>(b % 25),
                  1 + static_cast<int>(c % 12), 1 + static_cast<int>(a % 28), static_cast<int>(a % 24),
                  static_cast<int>(b % 60), static_cast<int>(c % 60), static_cast<int>((a >> 7) % 1000000));
    f[6] = buf;
    // C1 cycles through A to E by row number.
    f[7] = std::string(1, static_cast<char>('A' + i % 5));
    // V12 is 8 to 16 letters long and V40 is 30 to 50; neither contains a comma, so the CSV needs
    // no quoting.
    Word(f[8], Next(), 8 + static_cast<int>(a % 9));
    Word(f[9], Next(), 30 + static_cast<int>(b % 21));
    return f;
  }
};

std::shared_ptr<const TOptions> BenchOptions() {
  TOptions o = *COptions::Current();
  // Digit grouping is turned off for integers and decimals in a copy of the current options; the
  // global options are left unchanged.
  o.bGroupIntegers = false;
  o.bGroupDecimals = false;
  return std::make_shared<const TOptions>(std::move(o));
}

void AddColumns(CDataTable& t) {
  t.SetOptions(BenchOptions());
  auto add = [&](const char16_t* name, int type, int digits) {
    CDataTable::TColumnDesc d;
    d.strName = name;
    d.nType = type;
    d.nDecimalDigits = static_cast<std::int16_t>(digits);
    t.AddColumn(d);
  };
  // The columns must follow Row's field order, because Load and Typed parse field c into column c
  // by position.
  add(u"I1", kCellLong, 0);
  add(u"G1000", kCellLong, 0);
  add(u"B", kCellSBigInt, 0);
  add(u"D", kCellNumeric, 2);
  add(u"F", kCellDouble, 0);
  add(u"DT", kCellDate, 0);
  add(u"TS", kCellTimestamp, 6);
  add(u"C1", kCellWChar, 0);
  add(u"V12", kCellWChar, 0);
  add(u"V40", kCellWChar, 0);
}

// The generated rows as UTF-16 texts, made once.
const std::vector<std::vector<String>>& Texts() {
  // The static local is built once, on first call; benchmarks call Texts() before timing so that
  // generating the rows is never measured.
  static const auto texts = [] {
    std::vector<std::vector<String>> all;
    all.reserve(kRows);
    TGenerator g;
    for (int i = 0; i < kRows; ++i) {
      std::vector<String> row;
      for (auto& f : g.Row(i)) row.push_back(AsciiToUtf16(f));
      all.push_back(std::move(row));
    }
    return all;
  }();
  return texts;
}

// Appends every row, each cell parsed from its text (as a text import does).
void Load(CDataTable& t) {
  const auto& texts = Texts();
  for (const auto& r : texts) {
    TRow row = t.NewRow();
    for (int c = 0; c < 10; ++c) {
      auto& col = t.Column(c);
      // Each text is parsed straight into the new row's cell by its column's own parser, before
      // the row is inserted.
      col.ParseCell(col.Cell(row), r[static_cast<std::size_t>(c)]);
    }
    t.InsertRow(row);
  }
}

// The same rows as typed values: what the reader has in its bound buffers after a fetch.
struct TTypedRow {
  std::int32_t i1, g;
  std::int64_t b;
  CDecimal d;
  double f;
  TDateTime dt, ts;
  String c1, v12, v40;
};

const std::vector<TTypedRow>& Typed() {
  static const auto typed = [] {
    CDataTable t;
    AddColumns(t);
    // A single scratch row in a throwaway table is reused for every parse; only the typed values
    // read back are kept, and the row is freed at the end.
    TRow row = t.NewRow();
    std::vector<TTypedRow> all;
    all.reserve(kRows);
    for (const auto& r : Texts()) {
      TTypedRow v;
      for (int c = 0; c < 10; ++c) t.Column(c).ParseCell(t.Column(c).Cell(row), r[static_cast<std::size_t>(c)]);
      v.i1 = t.Column(0).GetInt32(t.Column(0).Cell(row));
      v.g = t.Column(1).GetInt32(t.Column(1).Cell(row));
      v.b = t.Column(2).GetInt64(t.Column(2).Cell(row));
      v.d = t.Column(3).GetDecimal(t.Column(3).Cell(row));
      v.f = t.Column(4).GetDouble(t.Column(4).Cell(row));
      v.dt = t.Column(5).GetDateTime(t.Column(5).Cell(row));
      v.ts = t.Column(6).GetDateTime(t.Column(6).Cell(row));
      // The text fields are copied as they are, since the append path stores them with SetText.
      v.c1 = r[7];
      v.v12 = r[8];
      v.v40 = r[9];
      all.push_back(std::move(v));
    }
    t.FreeRow(row);
    return all;
  }();
  return typed;
}

// Appends every row from typed values (the fetching thread's path).
void Append(CDataTable& t) {
  CDataTable::CColumn* c[10];
  // The column pointers are looked up once, not per row, so the loop measures only cell writes and
  // row inserts.
  for (int k = 0; k < 10; ++k) c[k] = &t.Column(k);
  for (const TTypedRow& v : Typed()) {
    TRow row = t.NewRow();
    c[0]->SetInt32(c[0]->Cell(row), v.i1);
    c[1]->SetInt32(c[1]->Cell(row), v.g);
    c[2]->SetInt64(c[2]->Cell(row), v.b);
    c[3]->SetDecimal(c[3]->Cell(row), v.d);
    c[4]->SetDouble(c[4]->Cell(row), v.f);
    c[5]->SetDateTime(c[5]->Cell(row), v.dt);
    c[6]->SetDateTime(c[6]->Cell(row), v.ts);
    c[7]->SetText(c[7]->Cell(row), v.c1);
    c[8]->SetText(c[8]->Cell(row), v.v12);
    c[9]->SetText(c[9]->Cell(row), v.v40);
    t.InsertRow(row);
  }
}

std::unique_ptr<CDataTable> LoadedTable() {
  auto t = std::make_unique<CDataTable>();
  AddColumns(*t);
  Load(*t);
  return t;
}

CDataTable& Shared() {
  static std::unique_ptr<CDataTable> t = LoadedTable();
  return *t;
}

void SetContainFilter(CDataTable& t, CDataTable::CColumn& col, StringView part) {
  std::vector<CDataTable::CColumnFilter::TCondition> conds(1);
  conds[0].nOperator = kOpContain;
  conds[0].pValue = col.NewCell();
  col.SetText(conds[0].pValue.get(), part);
  t.SetFilter(col, std::move(conds), true);
}

void BM_Append(benchmark::State& state) {
  // Building the typed rows is forced before the loop, so it is not part of any iteration's time.
  Typed();
  double bytesPerCell = 0, heapPerCell = 0, fixedPerCell = 0;
  for (auto _ : state) {
    // mallinfo2().uordblks is the glibc count of heap bytes in use; its growth across the append
    // gives the heap cost per cell.
    const std::size_t heapBefore = mallinfo2().uordblks;
    CDataTable t;
    AddColumns(t);
    Append(t);
    state.PauseTiming();
    const double cells = static_cast<double>(kRows) * 10;
    bytesPerCell = static_cast<double>(t.MemoryBytes()) / cells;
    heapPerCell = static_cast<double>(mallinfo2().uordblks - heapBefore) / cells;
    int fixed = 0;
    // Only the seven fixed-size columns 0 to 6 are summed; each row's 4-byte serial plus its TRow
    // slot is spread over ten cells, seven tenths going to these seven, e.g. fixed 56 and an
    // 8-byte TRow give (56 + 12 * 0.7) / 7 = 9.2.
    for (int c = 0; c < 7; ++c) fixed += t.Column(c).CellSize();
    // Fixed cells plus their share of the row's serial and its slot.
    fixedPerCell = (fixed + (4.0 + sizeof(TRow)) * 7 / 10) / 7;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes_per_cell"] = bytesPerCell;
  state.counters["heap_bytes_per_cell"] = heapPerCell;
  state.counters["fixed_bytes_per_cell"] = fixedPerCell;
}
// Each iteration builds a full million-row table, so the run is held to three iterations.
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(3);

// Appending with every cell parsed from text (a text import).
void BM_LoadFromText(benchmark::State& state) {
  Texts();
  for (auto _ : state) {
    CDataTable t;
    AddColumns(t);
    Load(t);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortInteger(benchmark::State& state) {
  CDataTable& t = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    t.SetSortColumn(nullptr, 0);  // back to load order
    state.ResumeTiming();
    // Each timed sort starts from load order, restored with the timer paused.
    t.SetSortColumn(&t.Column(0), 1);
  }
  // Load order is restored afterwards so later benchmarks on the shared table start unsorted.
  t.SetSortColumn(nullptr, 0);
}
BENCHMARK(BM_SortInteger)->Unit(benchmark::kMillisecond);

void BM_SortText(benchmark::State& state) {
  CDataTable& t = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    t.SetSortColumn(nullptr, 0);
    state.ResumeTiming();
    t.SetSortColumn(&t.Column(8), 1);
  }
  t.SetSortColumn(nullptr, 0);
}
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond);

void BM_Group1000(benchmark::State& state) {
  CDataTable& t = Shared();
  for (auto _ : state) {
    // Only grouping is timed; the ungrouping that resets the table for the next iteration is
    // paused.
    t.SetGroupColumns({&t.Column(1)});
    state.PauseTiming();
    t.SetGroupColumns({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Group1000)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
  CDataTable& t = Shared();
  for (auto _ : state) {
    // Only applying the "abc" filter on V40 is timed; clearing it again with an empty condition
    // list is not.
    SetContainFilter(t, t.Column(9), u"abc");
    state.PauseTiming();
    t.SetFilter(t.Column(9), {}, true);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_Unfilter(benchmark::State& state) {
  CDataTable& t = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    SetContainFilter(t, t.Column(9), u"abc");  // hides nearly every row
    state.ResumeTiming();
    // Passing an empty condition list removes the column's filter, so this times bringing every
    // hidden row back.
    t.SetFilter(t.Column(9), {}, true);
  }
}
BENCHMARK(BM_Unfilter)->Unit(benchmark::kMillisecond);

void BM_Sum(benchmark::State& state) {
  CDataTable& t = Shared();
  // The selection covers rows 0 to kRows - 1 in column 3, the DECIMAL column, on the shared table.
  for (auto _ : state) benchmark::DoNotOptimize(t.Aggregate({0, kRows - 1, 3, 3}, kAggSum));
}
BENCHMARK(BM_Sum)->Unit(benchmark::kMillisecond);

int WriteCsv(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::perror(path);
    return 1;
  }
  // The CSV rows come from a fresh generator with the same seed, so they match Texts() row for
  // row.
  std::fputs("i1,g1000,b,d,f,dt,ts,c1,v12,v40\n", f);
  TGenerator g;
  for (int i = 0; i < kRows; ++i) {
    const auto row = g.Row(i);
    for (int c = 0; c < 10; ++c) {
      std::fputs(row[static_cast<std::size_t>(c)].c_str(), f);
      std::fputc(c == 9 ? '\n' : ',', f);
    }
  }
  // fclose flushes any buffered rows, so a write failure shows up in its result.
  return std::fclose(f) == 0 ? 0 : 1;
}

template <typename F>
void Time(const char* name, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  // The clock brackets only the call, so any output produced by f is counted in its time.
  f();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  std::printf("morvane %s %.6f\n", name, d.count());
  // Each line is flushed at once, so a driver reading through a pipe sees every result as it is
  // produced.
  std::fflush(stdout);
}

// All steps run on one table in sequence; the sort and grouping are reset untimed between steps so
// each one starts from load order.
int Compare() {
  Texts();
  CDataTable t;
  AddColumns(t);
  Time("load", [&] { Load(t); });
  Time("sort_integer", [&] { t.SetSortColumn(&t.Column(0), 1); });
  t.SetSortColumn(nullptr, 0);
  Time("sort_text", [&] { t.SetSortColumn(&t.Column(8), 1); });
  t.SetSortColumn(nullptr, 0);
  Time("group_1000", [&] { t.SetGroupColumns({&t.Column(1)}); });
  t.SetGroupColumns({});
  Time("filter_contain", [&] { SetContainFilter(t, t.Column(9), u"abc"); });
  // This clears the filter set in the previous step.
  Time("unfilter", [&] { t.SetFilter(t.Column(9), {}, true); });
  String sum;
  Time("sum_decimal", [&] { sum = t.Aggregate({0, kRows - 1, 3, 3}, kAggSum); });
  // The sum goes to stderr, so stdout holds only the "morvane <operation> <seconds>" lines.
  std::fprintf(stderr, "%s\n", Utf16ToUtf8(sum).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // These flags are handled before benchmark::Initialize, so Google Benchmark never rejects them
  // as unrecognized arguments.
  if (argc >= 3 && std::strcmp(argv[1], "--write-csv") == 0) return WriteCsv(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0) return Compare();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
