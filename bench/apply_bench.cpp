// ApplyScript at catalog scale: a script in the DDL writer's statement shapes for N tables
// (10 columns each, a primary key, a foreign key to the previous table, an index, comments on
// the table, a column and the index, two grants), applied to an empty model. Two sizes show
// whether the time grows with the script (near-linear) or faster.
//
//   apply_bench --benchmark_filter=Apply
#include <benchmark/benchmark.h>

#include <memory>

#include "core/base/Format.h"
#include "core/db/DB2Database.h"

namespace morvane {
namespace {

// Pairs the script text with the number of statements written, which the benchmark checks against
// the count ApplyScript reports.
struct TScript {
  String text;
  std::int64_t statements = 0;
};

// Per table the script holds 9 statements, or 8 for table 0, which has no previous table to
// reference; with the two SET statements, N tables give 9N + 1, so 1000 tables give 9001
// statements.
TScript GenerateScript(int tables) {
  TScript s;
  // Reserves about 1600 units per table up front so the appends below need not reallocate
  // repeatedly.
  s.text.reserve(static_cast<std::size_t>(tables) * 1600);
  // Every statement goes through this lambda, which ends it with a semicolon and CRLF and counts
  // it; text appended directly, like the blank line between tables, is not counted.
  auto statement = [&s](const String& text) {
    s.text += text;
    s.text += u";\r\n";
    ++s.statements;
  };
  statement(u"SET SCHEMA = APP");
  statement(u"SET PATH = SYSIBM, SYSFUN, APP");
  for (int i = 0; i < tables; ++i) {
    // %06d pads the number: table 42 is APP.T000042, and its foreign key FK000042 references
    // APP.T000041.
    const String t = Format(u"APP.T%06d", i);
    s.text += u"\r\n";
    String create = u"CREATE TABLE " + t + u"(\r\n";
    create += u"  ID                  INTEGER NOT NULL,\r\n";
    create += u"  PARENT              INTEGER,\r\n";
    create += u"  NAME                VARCHAR(100) NOT NULL DEFAULT '',\r\n";
    create += u"  CODE                CHAR(8) FOR BIT DATA,\r\n";
    create += u"  AMOUNT              DECIMAL(15, 2) DEFAULT 0,\r\n";
    create += u"  CREATED             TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP,\r\n";
    create += u"  NOTE                VARCHAR(2000),\r\n";
    create += u"  FLAGS               SMALLINT NOT NULL DEFAULT 0,\r\n";
    create += u"  BIG                 BIGINT,\r\n";
    create += u"  DOC                 CLOB(1048576) NOT LOGGED COMPACT) IN USERSPACE1";
    statement(create);
    statement(Format(u"COMMENT ON TABLE %s IS 'Table number %d'", t, i));
    // The doubled quotes are SQL's escape for a quote inside a literal, so the remark itself
    // contains the number in quotes.
    statement(Format(u"COMMENT ON COLUMN %s.NAME IS 'The name of row ''%d'''", t, i));
    statement(Format(u"ALTER TABLE %s ADD PRIMARY KEY (ID)", t));
    if (i > 0)
      statement(Format(u"ALTER TABLE %s ADD CONSTRAINT FK%06d FOREIGN KEY (PARENT) REFERENCES APP.T%06d(ID) ON DELETE "
                       u"CASCADE",
                       t, i, i - 1));
    statement(Format(u"CREATE INDEX APP.IX%06d ON %s(NAME, CREATED DESC)", i, t));
    statement(Format(u"COMMENT ON INDEX APP.IX%06d IS 'By name'", i));
    statement(Format(u"GRANT INSERT, SELECT ON %s TO USER ANN", t));
    statement(Format(u"GRANT SELECT ON %s TO GROUP STAFF WITH GRANT OPTION", t));
  }
  return s;
}

void BM_ApplyScript(benchmark::State& state) {
  // The script is built once, outside the timed loop, and every iteration applies it to a fresh,
  // empty model.
  const TScript script = GenerateScript(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Building and destroying the model are paused so that only ApplyScript is measured.
    state.PauseTiming();
    auto db = std::make_unique<CDB2Database>();
    db->m_strCurrentUser = u"BOB";
    state.ResumeTiming();
    const auto result = db->ApplyScript(script.text, 0x7FFFE, 0x7FFBE);
    // A failed apply, or a statement count that differs from the generated one, ends the run with
    // an error instead of timing a partial apply.
    if (!result.bOk || result.nStatements != static_cast<std::size_t>(script.statements)) {
      state.SkipWithError("the script did not apply");
      break;
    }
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["statements"] = static_cast<double>(script.statements);
  // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
  // elapsed time, giving statements applied per second.
  state.counters["statements_per_s"] =
      benchmark::Counter(static_cast<double>(script.statements), benchmark::Counter::kIsIterationInvariantRate);
  // String holds 2-byte units, so size times 2 gives bytes, reported in decimal megabytes.
  state.counters["MB"] = static_cast<double>(script.text.size() * 2) / 1e6;
}
// The two sizes are ten times apart, so a time ratio near ten means linear growth.
BENCHMARK(BM_ApplyScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

BENCHMARK_MAIN();
