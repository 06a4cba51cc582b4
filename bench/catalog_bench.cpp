// Loading a large DB2 catalog through db2sim: 10,000 tables x 10 columns, 10,000 indexes,
// 2,000 views of three catalog rows each and 20,000 table privileges (sizes scale with the
// first argument, in percent). Prints the load time, the peak resident size of the process and
// the number of catalog queries, which must not grow with the catalog.
//
//   catalog_bench [percent=100] [rounds=3]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/db/DB2Database.h"
#include "core/db/odbc/OdbcConnection.h"
#include "support/catalog/CatalogFixture.h"

namespace {

using morvane::fixture::CCatalogFixture;

// Resolves a path against the folder above the one holding the running executable, read from
// /proc/self/exe, which works only on Linux; a program in build/bench finds
// build/lib/libdb2sim.so.
std::filesystem::path BesideProgram(const char* relative) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / relative;
}

// Returns the first listed folder's driver that exists; when none does, the bare file name is
// returned and left to the loader's search path.
std::filesystem::path SqliteDriver() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
    const auto path = std::filesystem::path(folder) / "libsqlite3odbc.so";
    if (std::filesystem::exists(path)) return path;
  }
  return "libsqlite3odbc.so";
}

std::string Count(int n) { return std::to_string(n); }

// Fills the catalog with one INSERT per catalog table, generating the rows inside SQLite with
// recursive CTEs rather than sending them one by one. Tables are named TABLE_00001 to TABLE_n,
// counting from 1.
void Generate(const std::filesystem::path& folder, int tables, int views, int grantsPerTable) {
  CCatalogFixture f(folder, {"APP"}, SqliteDriver());
  f.Schema("APP");
  // The catalog's own indexes, as DB2 has them.
  f.Execute("CREATE INDEX SYSIBM.IX_COLUMNS ON SYSCOLUMNS(TBCREATOR, TBNAME, COLNO)");
  f.Execute("CREATE INDEX SYSIBM.IX_TABLES ON SYSTABLES(CREATOR, NAME)");
  f.Execute("CREATE INDEX SYSIBM.IX_INDEXES ON SYSINDEXES(TBCREATOR, TBNAME)");
  f.Execute("CREATE INDEX SYSIBM.IX_VIEWS ON SYSVIEWS(CREATOR, NAME, SEQNO)");
  f.Execute("CREATE INDEX SYSIBM.IX_TABAUTH ON SYSTABAUTH(TCREATOR, TTNAME)");
  // n(i) counts from 1 to tables and is reused by each insert below, joined with a second counter
  // where a table needs several rows.
  const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + Count(tables) + ")";
  f.Execute(n + " INSERT INTO SYSIBM.SYSTABLES (NAME, CREATOR, TYPE, CARD, TBSPACE, STATS_TIME, REMARKS) "
                "SELECT printf('TABLE_%05d', i), 'APP', 'T', i * 1000, 'USERSPACE1', '2024-05-01 10:00:00.000000', "
                "'Table number ' || i FROM n");
  // The cross join with c(j) gives 10 rows per table: column 1 is a non-nullable INTEGER with key
  // sequence 1, column 2 is DECIMAL, the rest are VARCHAR, and only column 3 has a default, a
  // quoted string.
  f.Execute(n + ", c(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM c WHERE j < 10) INSERT INTO SYSIBM.SYSCOLUMNS "
                "(NAME, TBNAME, TBCREATOR, COLNO, TYPENAME, LONGLENGTH, NULLS, KEYSEQ, CODEPAGE, \"DEFAULT\") "
                "SELECT printf('COLUMN_%02d', j), printf('TABLE_%05d', i), 'APP', j - 1, "
                "CASE WHEN j = 1 THEN 'INTEGER' WHEN j = 2 THEN 'DECIMAL' ELSE 'VARCHAR' END, "
                "CASE WHEN j = 1 THEN 4 WHEN j = 2 THEN 9 ELSE 100 END, CASE WHEN j = 1 THEN 'N' ELSE 'Y' END, "
                "CASE WHEN j = 1 THEN 1 END, 1208, CASE WHEN j = 3 THEN '''none''' END FROM n, c");
  // One index per table on COLUMN_01 with unique rule 'P', named by a fixed prefix and the table
  // number.
  f.Execute(n + " INSERT INTO SYSIBM.SYSINDEXES (NAME, CREATOR, TBNAME, TBCREATOR, COLNAMES, UNIQUERULE, "
                "UNIQUE_COLCOUNT, USER_DEFINED, PCTFREE) SELECT printf('SQL2405011000%05d', i), 'APP', "
                "printf('TABLE_%05d', i), 'APP', '+COLUMN_01', 'P', 1, 0, 10 FROM n");
  // v counts views separately, so views and tables scale by the same percent but differ in number.
  const std::string v = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + Count(views) + ")";
  f.Execute(v + " INSERT INTO SYSIBM.SYSTABLES (NAME, CREATOR, TYPE) SELECT printf('VIEW_%05d', i), 'APP', 'V' FROM n");
  // Each view's text is split across three SYSVIEWS rows with SEQNO 1 to 3, which together form
  // one CREATE VIEW over the table of the same number.
  f.Execute(v + ", s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < 3) INSERT INTO SYSIBM.SYSVIEWS "
                "(CREATOR, NAME, SEQNO, TEXT) SELECT 'APP', printf('VIEW_%05d', i), k, CASE k "
                "WHEN 1 THEN printf('CREATE VIEW APP.VIEW_%05d AS SELECT COLUMN_01, COLUMN_03', i) "
                "WHEN 2 THEN printf(' FROM APP.TABLE_%05d', i) ELSE ' WHERE COLUMN_01 > 0' END FROM n, s");
  // With grantsPerTable 2, each table gets the group REPORTING with select only and the user
  // CLERK2 with select and insert marked 'G'; the row count is tables times grantsPerTable.
  f.Execute(n + ", g(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM g WHERE k < " + Count(grantsPerTable) +
            ") INSERT INTO SYSIBM.SYSTABAUTH (GRANTEE, GRANTEETYPE, TCREATOR, TTNAME, SELECTAUTH, INSERTAUTH) "
            "SELECT CASE k WHEN 1 THEN 'REPORTING' ELSE 'CLERK' || k END, CASE k WHEN 1 THEN 'G' ELSE 'U' END, "
            "'APP', printf('TABLE_%05d', i), 'Y', CASE k WHEN 1 THEN 'N' ELSE 'G' END FROM n, g");
  f.Finish();
}

// ru_maxrss is the process's high-water mark, in kilobytes on Linux, so it never falls between
// calls.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // A non-numeric or zero argument becomes 1 through std::max; percent 50 gives 5000 tables and
  // 1000 views, and percent 1 gives 100 tables and 20 views.
  const int percent = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int tables = 10000 * percent / 100, views = 2000 * percent / 100;
  // The process id keeps the folders of concurrent runs apart.
  const auto folder = std::filesystem::temp_directory_path() / ("morvane-catalog-bench-" + std::to_string(getpid()));
  const auto generateStart = std::chrono::steady_clock::now();
  try {
    Generate(folder, tables, views, 2);
  } catch (const morvane::COdbcException& e) {
    std::fprintf(stderr, "catalog_bench: %s\n", morvane::Utf16ToUtf8(e.FullText()).c_str());
    return 1;
  }
  // The privilege count printed as tables * 2 matches the grantsPerTable of 2 passed to Generate.
  std::printf("catalog: %d tables x 10 columns, %d indexes, %d views x 3 rows, %d privileges (made in %.1f s)\n",
              tables, tables, views, tables * 2,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - generateStart).count());
  // The simulator library is named directly as the ODBC driver, reading the generated main.db.
  const std::string connect = "DRIVER=" + BesideProgram("lib/libdb2sim.so").string() + ";Database=" +
                              (folder / "main.db").string() + ";UID=BOB;SimSqlId=APP";
  std::vector<double> times;
  int queries = 0;
  std::size_t objects = 0;
  // The baseline is taken after generation, so it already includes whatever peak the generation
  // reached.
  const long before = PeakKilobytes();
  for (int r = 0; r < rounds; ++r) {
    // Each round gets its own connection and a new model; the timed span includes opening the
    // connection as well as the load.
    morvane::COdbcConnection connection;
    auto db = std::make_unique<morvane::CDB2Database>();
    const auto start = std::chrono::steady_clock::now();
    try {
      connection.Open(morvane::Utf8ToUtf16(connect));
      const std::uint32_t mask = morvane::kind::kSchema | morvane::kind::kTable | morvane::kind::kView |
                                 morvane::kind::kPrivilege | morvane::kind::kComment | morvane::kind::kSequence |
                                 morvane::kind::kAlias | morvane::kind::kTrigger | morvane::kind::kProcedure |
                                 morvane::kind::kFunction | morvane::kind::kDistinctType;
      db->Load(connection, mask, mask | morvane::kind::kDatabase);
    } catch (const morvane::COdbcException& e) {
      std::fprintf(stderr, "catalog_bench: %s\n", morvane::Utf16ToUtf8(e.FullText()).c_str());
      return 1;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The query and object counts are kept from the last round; comparing the query count across
    // runs of different percent shows whether it grows with the catalog.
    queries = db->m_nCatalogQueries;
    objects = db->FindSchema(u"APP")->GetChildCount();
  }
  // After sorting, the middle element is the median for an odd count: with 3 rounds it is
  // times[1], and front() is the fastest.
  std::sort(times.begin(), times.end());
  std::printf("load median %.3f s (%d rounds, fastest %.3f s), %zu objects in APP, %d catalog queries\n",
              times[times.size() / 2], rounds, times.front(), objects, queries);
  std::printf("peak resident %.1f MB (%.1f MB before the first load)\n", PeakKilobytes() / 1024.0, before / 1024.0);
  std::error_code ec;
  // The error_code overload does not throw, so a failure to remove the folder is ignored.
  std::filesystem::remove_all(folder, ec);
  return 0;
}
