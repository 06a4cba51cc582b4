// Whole-database DDL at catalog scale: a model of N tables in 4 schemas, each with 20 columns
// (some with comments), a table comment, a primary key, an index, a foreign key to another
// table (of any schema) and two grants. Measured: the dependency order alone, and the DDL of
// the whole database as View Schema writes it (create statements only) and with the drops
// first.
//
//   ddl_bench --benchmark_filter=Ddl
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/base/Format.h"
#include "core/db/DB2Database.h"
#include "core/db/DependencyOrder.h"

namespace morvane {
namespace {

constexpr int kColumns = 20;
// Tables are dealt round-robin over the schemas: table i lives in SCHEMA_(i % 4), so table 5 is in
// SCHEMA_1.
constexpr int kSchemas = 4;

// Builds the model directly through AddObject, without a connection, so the benchmarks measure
// only the order and the DDL writer; the caller owns the returned model.
std::unique_ptr<CDB2Database> BuildModel(int tables) {
  auto db = std::make_unique<CDB2Database>();
  db->m_strCurrentUser = u"BOB";
  db->m_nLoadMask = db->m_nDetailMask = 0x1FFFE;
  std::vector<IDatabaseObject*> schemas;
  for (int s = 0; s < kSchemas; ++s) schemas.push_back(db->AddObject(kind::kSchema, db.get(), Format(u"SCHEMA_%d", s)));
  // The first schema becomes the current one.
  db->m_pCurrentSchema = static_cast<CDatabaseSchema*>(schemas[0]);
  auto schemaOf = [&](int i) { return schemas[static_cast<std::size_t>(i % kSchemas)]; };
  auto tableName = [](int i) { return Format(u"TABLE_%06d", i); };
  for (int i = 0; i < tables; ++i) {
    auto* table = static_cast<CDB2DatabaseEntity*>(db->AddObject(kind::kTable, schemaOf(i), tableName(i)));
    table->m_strRemarks = Format(u"Table number %d", i);
    table->m_strTablespace = String(u"USERSPACE1");
    table->m_columns.reserve(kColumns);
    for (int c = 0; c < kColumns; ++c) {
      CDatabaseColumn column;
      column.m_strName = Format(u"COLUMN_%02d", c);
      // Column 0 is the only non-nullable column, with key sequence 1 and no length; the other 19
      // all share one type and length 100.
      column.m_nType = c == 0 ? 4 : 12;
      column.m_nLength = c == 0 ? 0 : 100;
      column.m_bNullable = c != 0;
      column.m_nKeySequence = c == 0 ? 1 : 0;
      // Columns 1, 6, 11 and 16 get remarks, four per table.
      if (c % 5 == 1) column.m_strRemarks = Format(u"Column %d of table %d", c, i);
      table->m_columns.push_back(std::move(column));
    }
    static_cast<CDatabaseConstraint*>(db->AddObject(kind::kPrimaryKey, table, Format(u"PK_%06d", i)))->m_strDefinition =
        u"(COLUMN_00)";
    static_cast<CDatabaseConstraint*>(db->AddObject(kind::kIndex, table, Format(u"IX_%06d", i)))->m_strDefinition =
        u"(COLUMN_01, COLUMN_02) ";
    // Two privileges per table; only the non-PUBLIC grantee gets a nonzero grantable value.
    for (StringView grantee : {u"PUBLIC", u"USER ALICE"}) {
      auto* p = static_cast<CDatabasePrivilege*>(db->AddObject(kind::kPrivilege, table, grantee));
      p->m_nHeld = 0x100000;
      p->m_nGrantable = grantee == u"PUBLIC" ? 0 : 0x40000;
    }
  }
  // Foreign keys once every table exists: table i references a table spread over the model.
  for (int i = 0; i < tables; ++i) {
    // The multiplier spreads parents over the model, computed in 64 bits so i * 7919 stays in
    // range; with 1000 tables, table 0 references table 13 and table 1 references table 932 (7932
    // % 1000).
    const int parent = static_cast<int>((static_cast<std::int64_t>(i) * 7919 + 13) % tables);
    // A table that maps to itself gets no foreign key.
    if (parent == i) continue;
    // Looks the table up again by schema and name, since the first loop kept no pointers to it.
    auto* table = db->FindChild(schemaOf(i)->m_strName)->FindChild(tableName(i));
    auto* fk = static_cast<CDatabaseConstraint*>(db->AddObject(kind::kForeignKey, table, Format(u"FK_%06d", i)));
    fk->m_strDefinition = Format(u"(COLUMN_03) REFERENCES %s.%s(COLUMN_00) ON DELETE RESTRICT",
                                 schemaOf(parent)->m_strName, tableName(parent));
  }
  return db;
}

void BM_DdlOrder(benchmark::State& state) {
  // The model is built once before the loop; each iteration computes the order anew from it.
  const auto db = BuildModel(static_cast<int>(state.range(0)));
  std::size_t objects = 0;
  for (auto _ : state) {
    const CDependencyOrder order = CDependencyOrder::Of(*db, 0x2FF7E);
    objects = order.Size();
    // Any reported cycle marks the run as failed.
    if (!order.Cycles().empty()) state.SkipWithError("unexpected cycle");
    benchmark::DoNotOptimize(order.Objects().data());
  }
  state.counters["objects"] = static_cast<double>(objects);
  // Items are the last iteration's object count times the number of iterations.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * objects));
}

void WholeDatabase(benchmark::State& state, bool drop, std::uint32_t options) {
  const auto db = BuildModel(static_cast<int>(state.range(0)));
  std::size_t characters = 0;
  for (auto _ : state) {
    // A new script per iteration, so growing the string is part of the measured time.
    String script;
    db->WriteDdl(script, drop, true, options);
    characters = script.size();
    benchmark::DoNotOptimize(script.data());
  }
  state.counters["MB"] = static_cast<double>(characters) * 2 / 1e6;  // UTF-16
  // Bytes are the UTF-16 code units times two.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * characters * 2));
}

void BM_DdlViewSchema(benchmark::State& state) { WholeDatabase(state, false, 0x8002FF7E); }
void BM_DdlDropsThenCreates(benchmark::State& state) { WholeDatabase(state, true, 0x2FF7E); }

// Four sizes of the order alone show how its time grows with the table count.
BENCHMARK(BM_DdlOrder)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdlViewSchema)->Arg(1000)->Arg(10000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdlDropsThenCreates)->Arg(10000)->ArgName("tables")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
