// morvane-cli ddl: the DDL of a database loaded through db2sim (the demo database SAMPLE and
// small fixtures), of one object with its parts, with the drops first; errors and cycles on
// stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/db/CliRun.h"
#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "support/catalog/CatalogFixture.h"

namespace morvane::test {
namespace {

using namespace morvane::fixture;

// Counts overlapping matches too, because each search restarts one character after the last hit:
// Count("aaa", "aa") finds offsets 0 and 1 and returns 2.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The SAMPLE database is built once and shared, read-only, by every test in this suite.
class CliDdl : public ::testing::Test {
 protected:
  // The demo database SAMPLE, made once for the suite by `morvane-cli demo`.
  static void SetUpTestSuite() {
    s_home = std::make_unique<CTempDir>();
    // Points the demo command at a fresh temporary data directory; RunCli passes environ on, so
    // the child sees it. It is unset again so later runs use the normal location.
    ASSERT_EQ(setenv("XDG_DATA_HOME", s_home->Path().c_str(), 1), 0);
    const auto demo = RunCli({"demo"});
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    // The demo's first line is "SAMPLE " followed by the connection string; the text between the
    // first space and the first newline is kept, so "SAMPLE DRIVER=x;DB=y\n" gives
    // "DRIVER=x;DB=y".
    const std::size_t blank = demo.out.find(' '), end = demo.out.find('\n');
    ASSERT_EQ(demo.out.rfind("SAMPLE ", 0), 0u) << demo.out;
    s_sample = demo.out.substr(blank + 1, end - blank - 1);
  }
  // Drops the temporary data directory once the whole suite has run.
  static void TearDownTestSuite() { s_home.reset(); }

  static inline std::unique_ptr<CTempDir> s_home;
  static inline std::string s_sample;
};

TEST_F(CliDdl, WholeDatabaseIsWhatTheModelWritesWithLineFeeds) {
  const auto r = RunCli({"ddl", "--connect", s_sample});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no cycle in SAMPLE";
  EXPECT_EQ(r.out.find('\r'), std::string::npos);

  // The same text as the model writes for View Schema.
  CDB2Database db;
  COdbcConnection connection;
  connection.Open(Utf8ToUtf16(s_sample));
  // Every object kind is ORed into one mask so the model loads all that the CLI writes for a whole
  // database.
  const std::uint32_t everything = kind::kSchema | kind::kDistinctType | kind::kSequence | kind::kTable |
                                   kind::kView | kind::kAlias | kind::kTrigger | kind::kProcedure |
                                   kind::kFunction | kind::kPrivilege | kind::kComment | kind::kTablespace |
                                   kind::kDatabase;
  db.Load(connection, everything, everything);
  String script;
  db.WriteDdl(script, false, true, 0x8002FF7E);
  // The CLI writes line feeds only, so carriage returns are stripped from the model's script
  // before the two are compared.
  std::string expected;
  for (char c : Utf16ToUtf8(script))
    if (c != '\r') expected.push_back(c);
  EXPECT_EQ(r.out, expected);

  // Create statements only, every table of the three schemas, each foreign key after the
  // table it references.
  EXPECT_EQ(Count(r.out, "\nCREATE TABLE "), 30u);
  EXPECT_EQ(Count(r.out, "\nCREATE SCHEMA "), 3u);
  EXPECT_EQ(Count(r.out, "DROP "), 0u);
  // A foreign key must come after the CREATE TABLE of the table it references, even across
  // schemas.
  EXPECT_LT(r.out.find("CREATE TABLE HR.JOB("), r.out.find("CONSTRAINT FK_EMPLOYEE_2 FOREIGN KEY (JOB_ID) REFERENCES JOB"));
  EXPECT_LT(r.out.find("CREATE TABLE STOCK.PRODUCT("), r.out.find("REFERENCES STOCK.PRODUCT(PROD_ID)"));
  EXPECT_LT(r.out.find("CREATE DISTINCT TYPE HR.MONEY"), r.out.find("CREATE TABLE HR.DEPARTMENT("));
}

TEST_F(CliDdl, OneObjectWithItsPartsAndDropsFirst) {
  const auto table = RunCli({"ddl", "--connect", s_sample, "--object", "SALES.ORDERS"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  // The script opens by setting the schema and path, so the table and its parts are written with
  // unqualified names.
  EXPECT_EQ(table.out.rfind("SET SCHEMA = SALES;\nSET PATH = SYSIBM, SYSFUN, SALES;\n\nCREATE TABLE ORDERS(\n", 0), 0u)
      << table.out;
  for (const char* part : {"ALTER TABLE ORDERS ADD PRIMARY KEY (ORDER_ID);", "CREATE INDEX IX_ORDERS_DATE ON ORDERS",
                           "ADD CONSTRAINT CK_STATUS CHECK", "ADD CONSTRAINT FK_ORDERS_1 FOREIGN KEY",
                           "ADD CONSTRAINT FK_ORDERS_2 FOREIGN KEY", "GRANT SELECT ON ORDERS TO GROUP REPORTING;",
                           "COMMENT ON TABLE ORDERS IS 'Customer orders';"})
    EXPECT_NE(table.out.find(part), std::string::npos) << part;
  // The parts of the table are written with it, but no other table is.
  EXPECT_EQ(Count(table.out, "CREATE TABLE"), 1u);

  // With --drop: the drops in reverse order, then the creates.
  const auto dropped = RunCli({"ddl", "--connect", s_sample, "--object", "sales.orders", "--drop"});
  ASSERT_EQ(dropped.exitCode, 0) << dropped.err;
  const std::size_t dropTable = dropped.out.find("DROP TABLE ORDERS;");
  // The foreign key is dropped before its table, and the table is dropped before it is created
  // again.
  EXPECT_LT(dropped.out.find("ALTER TABLE ORDERS DROP CONSTRAINT FK_ORDERS_1;"), dropTable);
  EXPECT_LT(dropTable, dropped.out.find("CREATE TABLE ORDERS("));
  // Everything from the first CREATE TABLE of the plain output must appear unchanged in the --drop
  // output.
  EXPECT_NE(dropped.out.find(table.out.substr(table.out.find("CREATE TABLE"))), std::string::npos)
      << "the creates follow as without --drop";

  // A schema is written with everything in it; an index by its name.
  const auto schema = RunCli({"ddl", "--connect", s_sample, "--object", "STOCK"});
  ASSERT_EQ(schema.exitCode, 0) << schema.err;
  EXPECT_NE(schema.out.find("CREATE SCHEMA STOCK;"), std::string::npos);
  EXPECT_NE(schema.out.find("CREATE TABLE STOCK.PRODUCT("), std::string::npos);
  // A schema brings only its own objects; SALES.ORDERS stays out of the STOCK script.
  EXPECT_EQ(schema.out.find("CREATE TABLE ORDERS("), std::string::npos);
  const auto index = RunCli({"ddl", "--connect", s_sample, "--object", "IX_ORDERS_DATE"});
  ASSERT_EQ(index.exitCode, 0) << index.err;
  EXPECT_NE(index.out.find("CREATE INDEX IX_ORDERS_DATE ON ORDERS(ORDER_DATE DESC);"), std::string::npos) << index.out;
  // An index is written alone, without the table it is on.
  EXPECT_EQ(index.out.find("CREATE TABLE"), std::string::npos);
}

TEST_F(CliDdl, ErrorsAreClearAndNeverShowThePassword) {
  CTempDir empty;  // a database without a catalog
  // Creates main.db as an empty file, a database with no catalog tables.
  std::ofstream(empty.Path() / "main.db").flush();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no connection", {"ddl"}, "morvane-cli ddl: missing --connect (usage: morvane-cli ddl --connect"},
      {"unknown option", {"ddl", "--connect", s_sample, "--tables"}, "morvane-cli ddl: unknown option '--tables'"},
      {"unknown object", {"ddl", "--connect", s_sample + ";PWD=hunter2", "--object", "SALES.NOPE"},
       "morvane-cli ddl: no object named SALES.NOPE\n"},
      {"malformed connection string", {"ddl", "--connect", "DRIVER={x;PWD=hunter2"},
       "morvane-cli ddl: the connection string is malformed"},
      {"no catalog",
       {"ddl", "--connect", U8(*Db2simConnectString(empty.Path() / "main.db", "PWD=hunter2"))},
       "morvane-cli ddl: [42S02]"},
  };
  // Every case must exit with 1, write nothing to stdout, contain its message on stderr and never
  // echo the password.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
  }
}

TEST_F(CliDdl, ObjectsInACycleAreWrittenAndNamedOnStderr) {
  const auto folder = TestBinaryDir() / "fixtures" / "cli_ddl_cycle";
  {
    auto driver = OdbcDriverPath("libsqlite3odbc.so");
    CCatalogFixture f(folder, {"APP"}, driver ? *driver : std::filesystem::path("libsqlite3odbc.so"));
    f.Schema("APP");
    f.CreateTable({"APP", "T", {{"ID", "INTEGER", 4, 0, false, 1}}, "T", 0});
    // Two synonyms for each other, and one for the table.
    for (auto [name, base] : {std::pair{"S1", "S2"}, {"S2", "S1"}, {"S0", "T"}})
      f.Row("SYSTABLES", {{"NAME", name}, {"CREATOR", "APP"}, {"TYPE", "A"}, {"BASE_SCHEMA", "APP"}, {"BASE_NAME", base}});
  }
  auto connect = Db2simConnectString(folder / "main.db", "UID=alice;SimSqlId=APP");
  ASSERT_TRUE(connect);
  const auto r = RunCli({"ddl", "--connect", U8(*connect)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A synonym outside the cycle still follows what it refers to.
  EXPECT_LT(r.out.find("CREATE TABLE T("), r.out.find("CREATE SYNONYM APP.S0 FOR T;"));
  // The two synonyms in the cycle stay in catalog order, S1 before S2.
  EXPECT_LT(r.out.find("CREATE SYNONYM APP.S1 FOR S2;"), r.out.find("CREATE SYNONYM APP.S2 FOR S1;"));
  // The cycle is only reported, on stderr; the exit code above is still 0.
  EXPECT_EQ(r.err,
            "morvane-cli ddl: these objects reference each other in a cycle and keep their catalog order: APP.S1, "
            "APP.S2\n");
}

}  // namespace
}  // namespace morvane::test
