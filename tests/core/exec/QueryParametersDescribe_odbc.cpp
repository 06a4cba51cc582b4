// Describe through the SQLite ODBC driver: parameters of unknown type take the driver's
// answer, typed ones keep theirs, and a statement that does not prepare changes nothing.
#include <gtest/gtest.h>

#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "core/exec/QueryParameters.h"

namespace morvane::test {
namespace {

TEST(QueryParametersDescribeTest, AsksTheDriverForUnknownTypes) {
  CTempDir dir;
  MORVANE_REQUIRE_SQLITE_ODBC(connect, dir.Path() / "p.db");
  COdbcConnection connection;
  connection.Open(StringView(connect));
  connection.ExecuteDirect(u"CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))");
  CDB2Database db;
  TQueryParameters params(db);
  const String sql = u"SELECT * FROM T WHERE ID = :id AND NAME = :name /* CHAR(5) */";
  params.Describe(connection, sql);
  ASSERT_EQ(params.Count(), 2u);
  auto& id = params.Find(u":id");
  auto& name = params.Find(u":name");
  EXPECT_TRUE(id.bDescribed);
  EXPECT_NE(id.column.m_nSqlType, 0);
  EXPECT_NE(U8(id.GetField(TQueryParameters::kType)), "?");
  // Typed by its hint: not asked.
  EXPECT_FALSE(name.bDescribed);
  EXPECT_EQ(U8(name.GetField(TQueryParameters::kType)), "CHAR(5)");
  // Every value is the marker after Describe.
  EXPECT_EQ(U8(params.Substitute(sql)), "SELECT * FROM T WHERE ID = ? AND NAME = ?");

  // A statement the driver rejects: no exception, the type stays unknown.
  TQueryParameters other(db);
  EXPECT_NO_THROW(other.Describe(connection, u"SELECT * FROM NO_SUCH_TABLE WHERE X = :x"));
  EXPECT_EQ(U8(other.Find(u":x").GetField(TQueryParameters::kType)), "?");
  EXPECT_FALSE(other.Find(u":x").bDescribed);
}

}  // namespace
}  // namespace morvane::test
