// morvane-cli catalog: the model of a DB2-style fixture printed as a tree, failures on stderr.
#include <gtest/gtest.h>

#include "core/db/CliRun.h"
#include "core/db/OdbcTestSupport.h"
#include "support/catalog/CatalogFixture.h"

namespace morvane::test {
namespace {

using namespace morvane::fixture;

// The SQLite ODBC driver the fixtures are written with.
std::filesystem::path SqliteDriver() {
  // Asks OdbcTestSupport where the driver is installed; when that yields nothing, it falls back to
  // the bare file name.
  auto driver = OdbcDriverPath("libsqlite3odbc.so");
  return driver ? *driver : std::filesystem::path("libsqlite3odbc.so");
}

TEST(CliCatalog, PrintsTheTreeWithCountsAndTheLoadTime) {
  const auto folder = TestBinaryDir() / "fixtures" / "cli_catalog";
  {
    // The block ends the fixture's lifetime before the CLI is run against the folder it filled.
    CCatalogFixture f(folder, {"APP"}, SqliteDriver());
    f.Schema("APP");
    // ORDERS gets two columns and a row count of 12, which the tree below prints as "2 columns"
    // and "[12 rows]".
    f.CreateTable({"APP", "ORDERS", {{"ID", "INTEGER", 4, 0, false, 1}, {"NOTE", "VARCHAR", 20}}, "T", 12});
    // This index row with UNIQUERULE "P" is what the tree counts as "1 primary key" and lists as
    // the "primary key" line under the table.
    f.Row("SYSINDEXES", {{"NAME", "SQL1"}, {"CREATOR", "APP"}, {"TBNAME", "ORDERS"}, {"TBCREATOR", "APP"},
                         {"COLNAMES", "+ID"}, {"UNIQUERULE", "P"}, {"UNIQUE_COLCOUNT", 1}});
    f.Row("SYSTABAUTH", {{"GRANTEE", "BOB"}, {"TCREATOR", "APP"}, {"TTNAME", "ORDERS"}, {"SELECTAUTH", "Y"}});
  }
  auto connect = Db2simConnectString(folder / "main.db", "UID=alice;PWD=secret;SimSqlId=APP");
  ASSERT_TRUE(connect);
  const auto r = RunCli({"catalog", "--connect", U8(*connect)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "database (1 schema)\n"
            "  schema APP (1 table)\n"
            "    table ORDERS (2 columns, 1 primary key, 1 privilege) [12 rows]\n"
            "      primary key\n");
  // The load message and its timing go to stderr, so stdout holds only the tree.
  EXPECT_NE(r.err.find("Loaded 4 objects in "), std::string::npos) << r.err;

  // A database without a catalog: the diagnostic, no password, exit code 1.
  const auto bad = RunCli({"catalog", "--connect", U8(*Db2simConnectString(TestBinaryDir() / "fixtures" / "empty.db",
                                                                          "PWD=secret"))});
  // empty.db has no catalog tables, so loading fails with SQLSTATE 42S02; the password from the
  // connection string must not appear anywhere on stderr.
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("morvane-cli catalog: [42S02]"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("secret"), std::string::npos);
  EXPECT_TRUE(bad.out.empty());
}

}  // namespace
}  // namespace morvane::test
