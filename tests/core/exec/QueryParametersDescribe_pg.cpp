// Describe through psqlODBC against the private PostgreSQL cluster: the server's parameter
// types are taken over, and a statement that fails to prepare changes nothing.
#include <gtest/gtest.h>

#include <sql.h>

#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "core/exec/QueryParameters.h"

namespace morvane::test {
namespace {

TEST(QueryParametersDescribePgTest, TakesTheServersTypes) {
  MORVANE_REQUIRE_PG(connect);
  COdbcConnection connection;
  connection.Open(Utf8ToUtf16(connect));
  connection.ExecuteDirect(u"DROP TABLE IF EXISTS exec_describe");
  connection.ExecuteDirect(u"CREATE TABLE exec_describe (id INTEGER, amount NUMERIC(12,2), name VARCHAR(30))");
  CDB2Database db;
  TQueryParameters params(db);
  params.Describe(connection, u"SELECT * FROM exec_describe WHERE id = :id AND amount > :amount AND name = :name");
  ASSERT_EQ(params.Count(), 3u);
  EXPECT_TRUE(params.Find(u":id").bDescribed);
  EXPECT_EQ(params.Find(u":id").column.m_nSqlType, SQL_INTEGER);
  EXPECT_TRUE(params.Find(u":amount").bDescribed);
  EXPECT_NE(params.Find(u":amount").column.m_nSqlType, 0);
  EXPECT_TRUE(params.Find(u":name").bDescribed);

  TQueryParameters other(db);
  EXPECT_NO_THROW(other.Describe(connection, u"SELECT * FROM no_such_table WHERE x = :x"));
  EXPECT_FALSE(other.Find(u":x").bDescribed);
  connection.ExecuteDirect(u"DROP TABLE exec_describe");
}

}  // namespace
}  // namespace morvane::test
