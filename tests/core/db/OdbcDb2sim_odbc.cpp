// The ODBC layer against db2sim: wide text without the driver manager's narrowing, long
// data of unknown length, injected failures and warnings, lost connections and the
// numeric fallback. The statement journal proves what reached the database.
#include <gtest/gtest.h>

#include "core/base/Options.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

class Db2sim : public ::testing::Test {
 protected:
  void SetUp() override {
    COptions::Reset();
    SetNumericsAsText(true);
    m_journal = m_dir.Path() / "journal.txt";
    COdbcConnection setup;
    setup.Open(Connect());
    setup.ExecuteDirect(u"CREATE TABLE t(n INTEGER, d DECIMAL(10,2), c CHAR(5), v VARCHAR(10), x TEXT, b BLOB)");
  }
  void TearDown() override {
    COptions::Reset();
    SetNumericsAsText(true);
  }
  // A connection string to the test database with db2sim's keywords `extra`.
  String Connect(const std::string& extra = "") {
    auto cs = Db2simConnectString(m_dir.Path() / "sim.db", "SimJournal=" + m_journal.string() + ";" + extra);
    if (!cs) {
      ADD_FAILURE() << "libdb2sim.so was not built in " << TestBinaryDir() / "lib";
      return String();
    }
    return *cs;
  }
  // Journal lines of one statement text.
  std::vector<std::string> JournalOf(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& line : ReadJournal(m_journal))
      if (line.size() >= sql.size() && line.compare(line.size() - sql.size(), sql.size(), sql) == 0)
        out.push_back(line.substr(0, line.size() - sql.size()));
    return out;
  }

  CTempDir m_dir;
  std::filesystem::path m_journal;
};

TEST_F(Db2sim, TextArrivesExactlyThroughTheWideEntryPoints) {
  COdbcConnection c;
  c.Open(Connect());
  c.ExecuteDirect(u"INSERT INTO t(n, c, v, x) VALUES(1, 'ab   ', 'ab   ', 'a\u4E2D\u00E9\U0001F600')");
  c.ExecuteDirect(u"INSERT INTO t(n, c, v, x) VALUES(2, '\u4E2D\u4E2D', '', NULL)");
  COdbcRecordset rs;
  rs.Open(c, u"SELECT c, v, x FROM t ORDER BY n");
  EXPECT_EQ(rs.GetColumn(0).m_nSqlType, SQL_CHAR);
  EXPECT_EQ(U8(rs.GetColumn(0).GetText()), "ab");     // fixed length: padding removed
  EXPECT_EQ(U8(rs.GetColumn(1).GetText()), "ab   ");  // varying length: kept
  EXPECT_EQ(U8(rs.GetColumn(2).GetText()), U8(u"a\u4E2D\u00E9\U0001F600"));
  ASSERT_TRUE(rs.Move(SQL_FETCH_NEXT));
  EXPECT_EQ(rs.GetColumn(0).GetText(), u"\u4E2D\u4E2D");
  EXPECT_FALSE(rs.GetColumn(1).IsNull());
  EXPECT_TRUE(rs.GetColumn(2).IsNull());
}

TEST_F(Db2sim, TimestampsWithMoreThanNineFractionDigitsArriveAsExactText) {
  COdbcConnection c;
  c.Open(Connect());
  c.ExecuteDirect(u"CREATE TABLE ts(t12 TIMESTAMP(12), t6 TIMESTAMP(6))");
  c.ExecuteDirect(u"INSERT INTO ts VALUES('2024-02-29-10.11.12.123456789012', '2024-02-29 10:11:12.123456')");
  for (bool display : {false, true}) {
    COdbcRecordset rs(display);
    rs.Open(c, u"SELECT t12, t6 FROM ts");
    EXPECT_EQ(rs.GetColumn(0).m_nDigits, 12);
    EXPECT_EQ(rs.GetColumn(0).m_nCType, SQL_C_WCHAR);
    EXPECT_EQ(U8(rs.GetColumn(0).GetText()), "2024-02-29-10.11.12.123456789012");
    EXPECT_EQ(rs.GetColumn(1).m_nCType, SQL_C_TIMESTAMP);
    EXPECT_EQ(rs.GetColumn(1).GetDateTime().nFraction, 123456000u);
  }
}

TEST_F(Db2sim, LongDataOfUnknownLengthArrivesWhole) {
  COdbcConnection c;
  c.Open(Connect("SimNoTotal=1"));
  c.ExecuteDirect(u"INSERT INTO t(n, x, b) SELECT 1, replace(hex(zeroblob(50000)), '00', '\u00E9z'), zeroblob(100000)");
  c.ExecuteDirect(u"UPDATE t SET b = CAST(replace(hex(zeroblob(50000)), '00', 'AB') AS BLOB)");
  COdbcRecordset rs;
  rs.Open(c, u"SELECT x, b FROM t");
  const String x(rs.GetColumn(0).GetText());
  ASSERT_EQ(x.size(), 100000u);
  EXPECT_EQ(x.find_first_not_of(u"\u00E9z"), String::npos);
  EXPECT_EQ(x.substr(0, 2), u"\u00E9z");
  const auto& bytes = rs.GetColumn(1).GetBytes();
  ASSERT_EQ(bytes.size(), 100000u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'A'), 50000);
}

TEST_F(Db2sim, InjectedFailuresAndWarnings) {
  struct TCase {
    const char* name;
    const char* state;
    bool throws;
  } cases[] = {
      {"error", "42S22", true},
      {"warning on a failing call", "01004", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    COdbcConnection c;
    c.Open(Connect(std::string("SimFail=FROM T WHERE;SimFailState=") + test.state +
                   ";SimFailMessage=[db2sim] Column LOG_ATTRIBUTE is not valid"));
    const String sql = u"SELECT n FROM t WHERE n = 1";
    if (test.throws) {
      const COdbcException e = ExpectOdbcException([&] {
        COdbcRecordset rs;
        rs.Open(c, sql);
      });
      EXPECT_EQ(U8(e.State()), test.state);
      EXPECT_NE(e.Message().find(u"Column LOG_ATTRIBUTE is not valid"), String::npos);
      EXPECT_EQ(e.Errors().front().m_nPrefixLength, static_cast<std::int32_t>(sql.size() + 20));
    } else {
      // The statement counts as done; what the driver said is kept.
      COdbcRecordset rs;
      rs.Open(c, sql);
      EXPECT_EQ(rs.GetColumnCount(), 0u);
      ASSERT_EQ(rs.GetMessages().size(), 1u);
      EXPECT_EQ(U8(rs.GetMessages()[0].m_strState), test.state);
      COdbcErrorList messages;
      EXPECT_FALSE(c.ExecuteDirect(u"DELETE FROM t", &messages));  // no row: SQL_NO_DATA
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(c.ExecuteDirect(u"UPDATE t SET n = 2 FROM T WHERE n = 7", &messages));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(U8(messages[0].m_strState), test.state);
    }
  }
  EXPECT_EQ(JournalOf("SELECT n FROM t WHERE n = 1"),
            (std::vector<std::string>{"fail\t42S22\t", "fail\t01004\t"}));
}

TEST_F(Db2sim, ALostConnectionRepeatsAQueryButNeverADataChange) {
  COdbcConnection c;
  c.Open(Connect("SimDropAfter=1"));
  c.ExecuteDirect(u"INSERT INTO t(n) VALUES(1)");
  // The next statement finds the connection lost: a query is sent again after a reconnect.
  EXPECT_EQ(Column0(c, u"SELECT count(*) FROM t"), std::vector<String>{u"1"});
  EXPECT_EQ(c.GetReconnectCount(), 1);
  EXPECT_EQ(JournalOf("SELECT count(*) FROM t"), (std::vector<std::string>{"fail\t08S01\t", "ok\t"}));

  // A data change is reported, not repeated; the user's retry reconnects first.
  const COdbcException e = ExpectOdbcException([&] { c.ExecuteDirect(u"INSERT INTO t(n) VALUES(2)"); });
  EXPECT_EQ(e.State(), u"08S01");
  EXPECT_EQ(c.GetReconnectCount(), 1);
  c.ExecuteDirect(u"INSERT INTO t(n) VALUES(2)");
  EXPECT_EQ(c.GetReconnectCount(), 2);
  EXPECT_EQ(JournalOf("INSERT INTO t(n) VALUES(2)"), (std::vector<std::string>{"fail\t08S01\t", "ok\t"}));

  // Inside a transaction that already executed a statement nothing is repeated.
  COdbcConnection t;
  t.Open(Connect("SimDropAfter=1"));
  t.BeginTrans();
  t.ExecuteDirect(u"INSERT INTO t(n) VALUES(3)");
  const COdbcException lost = ExpectOdbcException([&] { (void)Column0(t, u"SELECT n FROM t WHERE n = 3"); });
  EXPECT_EQ(lost.State(), u"08S01");
  EXPECT_EQ(t.GetReconnectCount(), 0);
  EXPECT_TRUE(t.InTransaction());
}

TEST_F(Db2sim, NumericFallbackReadsDecimalsThroughDoublesAfter22003) {
  {
    COdbcConnection c;
    c.Open(Connect());
    c.ExecuteDirect(u"INSERT INTO t(n, d) VALUES(1, 1234.5)");
    // An empty result is no reason to give up exact decimals.
    COdbcRecordset empty;
    empty.Open(c, u"SELECT d FROM t WHERE n = 0");
    EXPECT_TRUE(empty.IsEOF());
    EXPECT_TRUE(NumericsAsText());
    COdbcRecordset exact;
    exact.Open(c, u"SELECT d FROM t");
    EXPECT_EQ(exact.GetColumn(0).m_nSqlType, SQL_DECIMAL);
    EXPECT_EQ(exact.GetColumn(0).m_nCType, SQL_C_WCHAR);
    EXPECT_EQ(U8(exact.GetColumn(0).GetText()), "1234.5");
  }
  COdbcConnection c;
  c.Open(Connect("SimFetch22003=1"));
  COdbcRecordset rs(true);
  rs.Open(c, u"SELECT n, d FROM t");
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(rs.GetColumn(1).m_nCType, SQL_C_DOUBLE);
  EXPECT_DOUBLE_EQ(rs.GetColumn(1).GetDouble(), 1234.5);
  EXPECT_EQ(U8(rs.GetColumn(1).GetText()), "1,234.50");  // the scale of DECIMAL(10,2)
  EXPECT_FALSE(NumericsAsText());
  // Without a decimal column the same state is an error like any other.
  COdbcConnection other;
  other.Open(Connect("SimFetch22003=1"));
  EXPECT_TRUE(NumericsAsText());  // a connect turns text decimals on again
  const COdbcException e = ExpectOdbcException([&] { (void)Column0(other, u"SELECT n FROM t"); });
  EXPECT_EQ(e.State(), u"22003");
}

TEST_F(Db2sim, PreparedStatementsInfoAndSwappedHandles) {
  COdbcConnection c;
  c.Open(Connect());
  EXPECT_EQ(U8(c.GetInfoText(SQL_DBMS_NAME)), "DB2/LINUXX8664");
  // A prepared statement is described before it runs, and runs when the caller says so.
  SQLHSTMT h = c.Prepare(u"INSERT INTO t(n) VALUES(41)");
  ASSERT_NE(h, nullptr);
  // The driver's own diagnostics pass through db2sim (read once from SQLite, kept).
  const COdbcException e = ExpectOdbcException([&] { (void)Column0(c, u"SELECT n FROM t WHERE nosuch = 1"); });
  EXPECT_FALSE(e.State().empty());
  EXPECT_NE(e.Message().find(u"no such column: nosuch"), String::npos) << U8(e.FullText());
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(h)));
  c.FreeStatement(h);
  EXPECT_EQ(JournalOf("INSERT INTO t(n) VALUES(41)"), std::vector<std::string>{"ok\t"});
  // Swapping the handles of two connections swaps the databases they reach.
  CTempDir other;
  auto cs = Db2simConnectString(other.Path() / "other.db");
  ASSERT_TRUE(cs.has_value());
  COdbcConnection d;
  d.Open(StringView(*cs));
  d.ExecuteDirect(u"CREATE TABLE u(m INTEGER)");
  c.SwapHandles(d);
  EXPECT_EQ(Column0(c, u"SELECT count(*) FROM u"), std::vector<String>{u"0"});
  EXPECT_EQ(Column0(d, u"SELECT n FROM t"), std::vector<String>{u"41"});
}

}  // namespace
}  // namespace morvane::test
