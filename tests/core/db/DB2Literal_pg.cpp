// Literals read back by a real server: what WriteLiteral writes for text, integers, decimals,
// dates and doubles is selected through psqlODBC and compared with the value it came from.
#include <gtest/gtest.h>

#include "core/base/Options.h"
#include "core/db/DB2Database.h"
#include "core/db/LiteralTestSupport.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

class PgLiteral : public ::testing::Test {
 protected:
  void SetUp() override {
    COptions::Reset();
    SetNumericsAsText(true);
    MORVANE_REQUIRE_PG(connect);
    m_connect = Utf8ToUtf16(connect);
    m_connection.Open(StringView(m_connect));
  }
  void TearDown() override { COptions::Reset(); }

  // The one value of "SELECT <expression>" as the server writes it.
  String Select(StringView expression) {
    String sql(u"SELECT ");
    sql += expression;
    const auto rows = Column0(m_connection, sql);
    EXPECT_EQ(rows.size(), 1u) << U8(sql);
    return rows.empty() ? String() : rows[0];
  }

  String m_connect;
  COdbcConnection m_connection;
  CDB2Database m_db;
};

TEST_F(PgLiteral, TextWithQuotesAndControlCharactersReadsBackIdentically) {
  for (StringView text : {u"", u"plain", u"it's", u"''", u"a\tb", u"\r\n", u"line\n", u"\x1f'x\x01",
                          u"caf\u00e9 \u4e2d \U0001F600", u"'; DROP TABLE t; --", u"back\\slash"}) {
    const String literal = m_db.WriteLiteral(TextValue(text));
    EXPECT_EQ(U8(Select(literal)), U8(text)) << U8(literal);
  }
}

TEST_F(PgLiteral, ValuesReadFromTheServerReadBackThroughTheirLiterals) {
  struct Case {
    const char16_t* expression;  // a value of the server
    const char16_t* type;        // its type, for the cast of the literal
  } cases[] = {
      {u"1234567890123456789012345.678901::numeric(31,6)", u"numeric(31,6)"},
      {u"-0.000000000000000000000000000001::numeric(31,30)", u"numeric(31,30)"},
      {u"-0.50::numeric(5,2)", u"numeric(5,2)"},
      {u"0::numeric(9,3)", u"numeric(9,3)"},
      {u"2147483648::bigint", u"bigint"},
      {u"(-9223372036854775807 - 1)::bigint", u"bigint"},
      {u"(-2147483647 - 1)::int", u"int"},
      {u"32767::smallint", u"smallint"},
      {u"'2024-02-29'::date", u"date"},
      {u"'0001-01-01'::date", u"date"},
      {u"0.1::float8", u"float8"},
      {u"(1.0/3)::float8", u"float8"},
      {u"1e300::float8", u"float8"},
      {u"-2.5e-300::float8", u"float8"},
      {u"E'a\\tb''c\\r\\n'::varchar(20)", u"varchar(20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.expression));
    COdbcRecordset rs;  // typed values, as a result grid holds them
    rs.Open(m_connection, String(u"SELECT ") + c.expression);
    ASSERT_FALSE(rs.IsEOF());
    const COdbcColumn value = rs.GetColumn(0);
    rs.Close();
    const String literal = m_db.WriteLiteral(value);
    EXPECT_EQ(U8(Select(String(u"CAST(") + literal + u" AS " + c.type + u")")), U8(Select(c.expression)))
        << U8(literal);
  }
}

TEST_F(PgLiteral, ANullReadsBackAsNull) {
  COdbcRecordset rs;
  rs.Open(m_connection, u"SELECT NULL::int");
  const String literal = m_db.WriteLiteral(rs.GetColumn(0));
  rs.Close();
  EXPECT_EQ(U8(Select(literal)), "<null>");
}

}  // namespace
}  // namespace morvane::test
