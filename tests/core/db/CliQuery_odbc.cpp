// morvane-cli query end to end on SQLite ODBC: CSV and text output, exit codes and the
// one-line errors for bad input.
#include <gtest/gtest.h>

#include "core/db/CliRun.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

// Each test gets its own temporary SQLite database, filled with the same three rows.
class CliQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cs = SqliteConnectString(m_dir.Path() / "cli.db");
    // Without the SQLite ODBC driver, no connection string can be built and the test fails here.
    ASSERT_TRUE(cs.has_value()) << "The SQLite ODBC driver (libsqliteodbc) is not installed";
    m_connect = U8(*cs);
    ASSERT_TRUE(std::filesystem::exists(CliPath())) << CliPath();
    COdbcConnection c;
    c.Open(StringView(*cs));
    c.ExecuteDirect(u"CREATE TABLE t(n INTEGER, s VARCHAR(20), x VARCHAR(30))");
    // The rows cover CSV edge cases: a comma, double quotes, an embedded newline, an empty string
    // against NULL, and non-ASCII text.
    c.ExecuteDirect(
        u"INSERT INTO t VALUES(1234567, 'a,b', 'say \"hi\"'), (2, '', 'line1\nline2'), (3, NULL, '\u4E2D\u6587')");
  }
  CTempDir m_dir;
  std::string m_connect;
};

TEST_F(CliQuery, CsvQuotesAsRfc4180AndTellsNullFromEmpty) {
  const auto r = RunCli({"query", "--connect", m_connect, "--sql", "SELECT n, s, x AS \"the x\" FROM t ORDER BY n"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // With ORDER BY n the rows come out 2, 3, 1234567. An empty string is written as "" and NULL as
  // an empty field; fields with a comma, a quote or a newline are quoted, and inner quotes are
  // doubled.
  EXPECT_EQ(r.out,
            "n,s,the x\n"
            "2,\"\",\"line1\nline2\"\n"
            "3,,\xE4\xB8\xAD\xE6\x96\x87\n"
            "1234567,\"a,b\",\"say \"\"hi\"\"\"\n");
  // The row count goes to stderr so stdout stays pure CSV.
  EXPECT_EQ(r.err, "[3 row(s) returned]\n");
}

TEST_F(CliQuery, TextAlignsColumns) {
  const auto r = RunCli({"query", "--connect", m_connect, "--sql", "SELECT n, s FROM t WHERE n <> 2 ORDER BY n",
                         "--format", "text"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // INTEGER: 10 digits with group separators, right-aligned; VARCHAR(20) padded except last.
  EXPECT_EQ(r.out,
            "             n s\n"
            "-------------- --------------------\n"
            "             3 (null)\n"
            "     1,234,567 a,b\n");
}

TEST_F(CliQuery, FailuresAndBadInputGiveOneLineAndExitCodeOne) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    const char* expected;  // the beginning of the one line on stderr
  } cases[] = {
      {"statement error", {"query", "--connect", m_connect, "--sql", "SELECT * FROM nosuch"},
       "morvane-cli query: ODBC-call failed: ["},
      {"unknown option", {"query", "--connect", m_connect, "--sql", "SELECT 1", "--bogus"},
       "morvane-cli query: unknown option '--bogus'"},
      {"missing statement", {"query", "--connect", m_connect}, "morvane-cli query: missing --sql"},
      {"unknown format", {"query", "--connect", m_connect, "--sql", "SELECT 1", "--format", "xml"},
       "morvane-cli query: unknown format 'xml'"},
      {"broken connection string", {"query", "--connect", "DRIVER={/x.so;PWD=secret", "--sql", "SELECT 1"},
       "morvane-cli query: the connection string is malformed"},
      {"no driver named", {"query", "--connect", "Database=/tmp/x.db", "--sql", "SELECT 1"},
       "morvane-cli query: the connection string names no DRIVER"},
      {"missing driver", {"query", "--connect", "DRIVER=/nonexistent/driver.so;PWD=secret", "--sql", "SELECT 1"},
       "morvane-cli query: SQLDriverConnect failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 matches only at the start, so this checks that stderr begins with the
    // expected text.
    EXPECT_EQ(r.err.rfind(c.expected, 0), 0u) << r.err;
    // Exactly one newline means the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace morvane::test
