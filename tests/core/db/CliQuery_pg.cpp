// morvane-cli query on PostgreSQL: every result set of a batch, separated by one blank line,
// with notices and row counts on stderr.
#include <gtest/gtest.h>

#include "core/db/CliRun.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

TEST(CliQueryPg, PrintsEveryResultSetAndItsMessages) {
  MORVANE_REQUIRE_PG(connect);
  const auto r = RunCli({"query", "--connect", connect, "--sql",
                         "SELECT 1 AS a, NULL::text AS b, ''::text AS c; "
                         "DO $$ BEGIN RAISE NOTICE 'between'; END $$; "
                         "SELECT x AS \"x,y\" FROM generate_series(1, 2) x; "
                         "SELECT 12345678901234567890123456789.5::numeric(30,1) AS big"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "a,b,c\n1,,\"\"\n"
            "\n"
            "\"x,y\"\n1\n2\n"
            "\n"
            "big\n12345678901234567890123456789.5\n");
  // psqlODBC runs the whole batch at once: its notices arrive with the first result.
  EXPECT_EQ(r.err,
            "[00000] NOTICE: between\n"
            "[1 row(s) returned]\n"
            "[Command executed successfully]\n"
            "[2 row(s) returned]\n"
            "[1 row(s) returned]\n");
}

}  // namespace
}  // namespace morvane::test
