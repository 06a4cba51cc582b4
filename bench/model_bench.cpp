// The database object model at catalog scale: a model of N tables x 20 columns, each with a
// primary key, an index and two grants, built by attaching objects in catalog order (every
// catalog query returns its rows sorted by name), then every object looked up by its
// qualified name.
//
//   model_bench --benchmark_filter=Model
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/base/Format.h"
#include "core/base/Options.h"
#include "core/db/DB2Database.h"

namespace morvane {
namespace {

// Every table gets this many columns, and the lookup expects 5 + kColumns = 25 hits per table: the
// table, its key, its index, two grants and 20 columns.
constexpr int kColumns = 20;

// The number is zero-padded to six digits, so for i below 1,000,000 the names sort in numeric
// order: 42 gives TABLE_000042, which sorts before TABLE_000100.
String TableName(int i) { return Format(u"TABLE_%06d", i); }

// Tables, then columns, then keys and indexes, then grants: the loader's order of queries.
std::unique_ptr<CDB2Database> BuildModel(int tables, bool shuffled) {
  auto db = std::make_unique<CDB2Database>();
  // The current user and the current schema are set before any table is attached under the APP
  // schema.
  db->m_strCurrentUser = u"BOB";
  auto* schema = db->AddObject(kind::kSchema, db.get(), u"APP");
  db->m_pCurrentSchema = static_cast<CDatabaseSchema*>(schema);
  std::vector<int> order(static_cast<std::size_t>(tables));
  for (int i = 0; i < tables; ++i) order[static_cast<std::size_t>(i)] = i;
  // The fixed seed 42 gives the same permutation on every run, so the shuffled case always
  // attaches the same unsorted order and can be compared with the sorted one.
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(42));

  // The entities are indexed by table number, not by attach order, so each later pass finds table
  // i's entity whether or not the order was shuffled.
  std::vector<CDB2DatabaseEntity*> entities(static_cast<std::size_t>(tables));
  for (int i : order) {
    auto object = db->CreateObject(kind::kTable, schema);
    object->m_nKind = kind::kTable;
    object->m_strName = TableName(i);
    // The kind and name are set before Attach takes ownership through the move; the returned
    // pointer is kept as the table's entity for the later passes.
    entities[static_cast<std::size_t>(i)] = static_cast<CDB2DatabaseEntity*>(IDatabaseObject::Attach(std::move(object)));
  }
  for (int i : order) {
    auto& columns = entities[static_cast<std::size_t>(i)]->m_columns;
    // Reserving all 20 slots up front means the pushes below never reallocate the column vector.
    columns.reserve(kColumns);
    for (int c = 0; c < kColumns; ++c) {
      CDatabaseColumn column;
      column.m_strName = Format(u"COLUMN_%02d", c);
      // Column 0 is the only non-nullable column with a key sequence (1), matching the primary key
      // definition below; the other 19 are nullable with length 100.
      column.m_nType = c == 0 ? 4 : 12;
      column.m_nLength = c == 0 ? 0 : 100;
      column.m_bNullable = c != 0;
      column.m_nKeySequence = c == 0 ? 1 : 0;
      columns.push_back(std::move(column));
    }
  }
  for (int i : order) {
    // Each table gets one primary key, PK_ plus the table's six-digit number, over COLUMN_00.
    auto* pk = db->AddObject(kind::kPrimaryKey, entities[static_cast<std::size_t>(i)], Format(u"PK_%06d", i));
    static_cast<CDatabaseConstraint*>(pk)->m_strDefinition = u"(COLUMN_00) ";
  }
  for (int i : order) {
    auto* ix = db->AddObject(kind::kIndex, entities[static_cast<std::size_t>(i)], Format(u"IX_%06d", i));
    static_cast<CDatabaseConstraint*>(ix)->m_strDefinition = u"(COLUMN_01, COLUMN_02) ";
  }
  for (int i : order) {
    // Two privileges per table, named after their grantees; the lookup finds them again by these
    // exact names through FindChild.
    for (StringView grantee : {u"PUBLIC", u"USER BOB"}) {
      auto* p = static_cast<CDatabasePrivilege*>(db->AddObject(kind::kPrivilege, entities[static_cast<std::size_t>(i)], grantee));
      p->m_nHeld = 0x100000;
    }
  }
  return db;
}

// Looks every object up by its qualified name; returns how many were found.
std::size_t LookUpEverything(const CDB2Database& db, int tables) {
  const CDatabaseSchema* app = db.FindSchema(u"APP");
  std::size_t found = 0;
  for (int i = 0; i < tables; ++i) {
    const String name = TableName(i);
    const auto* table = static_cast<const CDatabaseEntity*>(db.FindObject(app, u"APP." + name, kind::kTable));
    // When a table is missing, its children are skipped too, so the total falls short and the
    // callers report an error.
    if (!table) continue;
    ++found;
    // Both the key and the index are looked up by schema-qualified name under kind::kConstraints.
    found += db.FindConstraint(app, Format(u"APP.PK_%06d", i), kind::kConstraints) != nullptr;
    found += db.FindConstraint(app, Format(u"APP.IX_%06d", i), kind::kConstraints) != nullptr;
    found += table->FindChild(u"PUBLIC") != nullptr;
    found += table->FindChild(u"USER BOB") != nullptr;
    for (int c = 0; c < kColumns; ++c) found += table->FindColumn(Format(u"COLUMN_%02d", c)) != nullptr;
  }
  return found;
}

void BM_ModelBuild(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto db = BuildModel(tables, state.range(1) != 0);
    benchmark::DoNotOptimize(db.get());
    // The model is destroyed with the timer paused, so only building is measured.
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  // The counter is five objects per table: the table, its key, its index and two grants; columns
  // are not counted.
  state.counters["objects"] = tables * 5.0;
}

void BM_ModelLookup(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  // The model is built once, outside the loop, so only the lookups are timed.
  auto db = BuildModel(tables, false);
  for (auto _ : state) {
    const std::size_t found = LookUpEverything(*db, tables);
    // The expected total is 25 per table, e.g. 1000 tables give 25,000; any shortfall marks the
    // run as failed.
    if (found != static_cast<std::size_t>(tables) * (5 + kColumns)) state.SkipWithError("an object was not found");
    benchmark::DoNotOptimize(found);
  }
}

void BM_ModelBuildAndLookup(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto db = BuildModel(tables, false);
    const std::size_t found = LookUpEverything(*db, tables);
    if (found != static_cast<std::size_t>(tables) * (5 + kColumns)) state.SkipWithError("an object was not found");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

// ArgsProduct gives six runs: each of the three sizes, in sorted order and in shuffled order.
BENCHMARK(BM_ModelBuild)->ArgsProduct({{1000, 3000, 10000}, {0, 1}})->ArgNames({"tables", "shuffled"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLookup)->Arg(1000)->Arg(3000)->Arg(10000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelBuildAndLookup)->Arg(1000)->Arg(3000)->Arg(10000)->ArgName("tables")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
