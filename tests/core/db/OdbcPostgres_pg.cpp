// The ODBC layer on PostgreSQL through the psqlODBC Unicode driver: values of every kind,
// long text that the driver under-reports, several result sets, notices, cancellation and
// reconnects after the server ended the session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/Format.h"
#include "core/base/Options.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

class PgOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    COptions::Reset();
    SetNumericsAsText(true);
    MORVANE_REQUIRE_PG(connect);
    m_connect = Utf8ToUtf16(connect);
    m_connection.Open(StringView(m_connect));
    m_killer.Open(StringView(m_connect));
    // Test programs run side by side on one cluster: each has a table of its own.
    m_table = u"t_" + FormatInt64(getpid());
    m_connection.ExecuteDirect(u"DROP TABLE IF EXISTS " + m_table);
  }
  void TearDown() override {
    try {
      m_killer.ExecuteDirect(u"DROP TABLE IF EXISTS " + m_table);
    } catch (const COdbcException&) {
    }
    COptions::Reset();
  }
  // `sql` with every "{t}" replaced by this test's table.
  String T(StringView sql) const {
    String out(sql);
    for (auto at = out.find(u"{t}"); at != String::npos; at = out.find(u"{t}", at + m_table.size()))
      out.replace(at, 3, m_table);
    return out;
  }

  // Ends the server session of `connection`, as an administrator or a dropped network would.
  void Terminate(COdbcConnection& connection) { TerminatePid(Column0(connection, u"SELECT pg_backend_pid()").at(0)); }
  void TerminatePid(const String& pid) {
    EXPECT_EQ(Column0(m_killer, u"SELECT pg_terminate_backend(" + pid + u")"), std::vector<String>{u"1"});
    // Wait until the session is gone.
    for (int i = 0; i < 100; ++i) {
      if (Column0(m_killer, u"SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) ==
          std::vector<String>{u"0"})
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  String m_connect;
  String m_table;
  COdbcConnection m_connection;
  COdbcConnection m_killer;
};

TEST_F(PgOdbc, ValuesOfEveryKindArriveExactly) {
  COdbcRecordset rs;
  rs.Open(m_connection,
          u"SELECT 'abc'::char(10) AS c, 'abc  '::varchar(10) AS v, ''::varchar(5) AS e, NULL::varchar(5) AS n, "
          u"1234567890123456789012345678901::numeric(31,0) AS d31, -0.000000000000000000000000000001::numeric(31,30) AS "
          u"dfrac, 9223372036854775807::bigint AS bi, 'a\u4E2D\u00E9\U0001F600'::text AS u, '\u4E2D\u4E2D'::varchar(2) AS "
          u"cjk, '\\x00ff10'::bytea AS b");
  struct TCase {
    const char16_t* column;
    const char16_t* text;
    bool null;
  } cases[] = {
      {u"c", u"abc", false},            // fixed length: padding removed
      {u"v", u"abc  ", false},          // varying length: blanks are data
      {u"e", u"", false},
      {u"n", u"", true},
      {u"d31", u"1234567890123456789012345678901", false},
      {u"dfrac", u"-0.000000000000000000000000000001", false},
      {u"u", u"a\u4E2D\u00E9\U0001F600", false},
      {u"cjk", u"\u4E2D\u4E2D", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.column));
    const COdbcColumn& column = rs.Column(c.column);
    EXPECT_EQ(column.IsNull(), c.null);
    EXPECT_EQ(U8(column.GetText()), U8(c.text));
  }
  EXPECT_EQ(rs.Column(u"bi").GetBigInt(), INT64_C(9223372036854775807));
  EXPECT_EQ(rs.Column(u"b").GetBytes(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_EQ(rs.Column(u"n").m_nIndicator, SQL_NULL_DATA);
}

TEST_F(PgOdbc, DecimalsGoThroughDoublesOnlyWhileTheSwitchIsOff) {
  SetNumericsAsText(false);
  {
    COdbcRecordset rs(true);
    rs.Open(m_connection, u"SELECT 1234.5::numeric(10,2) AS d");
    EXPECT_EQ(rs.GetColumn(0).m_nCType, SQL_C_DOUBLE);
    EXPECT_EQ(U8(rs.GetColumn(0).GetText()), "1,234.50");
  }
  // A successful connect turns text decimals on again.
  COdbcConnection other;
  other.Open(StringView(m_connect));
  EXPECT_TRUE(NumericsAsText());
  COdbcRecordset rs(true);
  rs.Open(other, u"SELECT 1234567890123456789012345678901::numeric(31,0) AS d");
  EXPECT_EQ(U8(rs.GetColumn(0).GetText()), "1234567890123456789012345678901");
}

TEST_F(PgOdbc, LongTextArrivesWholeAlthoughTheDriverUnderReportsItsSize) {
  m_connection.ExecuteDirect(T(u"CREATE TABLE {t}(k int, v varchar, x text)"));
  // Rows of growing and shrinking size: varchar without a length is described as 255
  // characters, text as 8190.
  const int sizes[] = {10, 300, 100000, 40, 20000};
  for (int k = 0; k < 5; ++k)
    m_connection.ExecuteDirect(Format(T(u"INSERT INTO {t} VALUES(%d, repeat('\u00E9v', %d), repeat('x\u4E2D', %d))"), k,
                                      sizes[k] / 2, sizes[k] / 2));
  for (auto form : {COdbcRecordset::EValueForm::Typed, COdbcRecordset::EValueForm::DriverText}) {
    COdbcRecordset rs(form);
    rs.Open(m_connection, T(u"SELECT k, v, x FROM {t} ORDER BY k"));
    for (int k = 0; k < 5; ++k) {
      ASSERT_FALSE(rs.IsEOF()) << k;
      const String v = String(rs.GetColumn(1).GetText());
      const String x = String(rs.GetColumn(2).GetText());
      EXPECT_EQ(v.size(), static_cast<std::size_t>(sizes[k])) << k;
      EXPECT_EQ(x.size(), static_cast<std::size_t>(sizes[k])) << k;
      EXPECT_EQ(v.substr(v.size() - 2), u"\u00E9v");
      EXPECT_EQ(x.substr(x.size() - 2), u"x\u4E2D");
      rs.Move(SQL_FETCH_NEXT);
    }
    EXPECT_TRUE(rs.IsEOF());
  }
}

TEST_F(PgOdbc, SeveralResultSetsWithRowCountsAndNotices) {
  COdbcRecordset rs;
  rs.Open(m_connection,
          u"CREATE TEMP TABLE tt(n int); INSERT INTO tt VALUES(1),(2),(3); "
          u"DO $$ BEGIN RAISE NOTICE 'half way'; END $$; SELECT n FROM tt ORDER BY n; DELETE FROM tt WHERE n > 1");
  struct TSet {
    std::size_t columns;
    std::int64_t rowCount;
  };
  std::vector<TSet> sets;
  std::vector<String> rows, notices;
  do {
    sets.push_back({rs.GetColumnCount(), rs.GetDescribedRowCount()});
    while (rs.GetColumnCount() > 0 && !rs.IsEOF()) {
      rows.push_back(FormatInt64(rs.GetColumn(0).GetLong()));
      rs.Move(SQL_FETCH_NEXT);
    }
    for (const auto& m : rs.TakeMessages()) notices.push_back(m.m_strMessage);
  } while (rs.MoreResults());
  ASSERT_EQ(sets.size(), 5u);
  EXPECT_EQ(sets[1].rowCount, 3);
  EXPECT_EQ(sets[3].columns, 1u);
  EXPECT_EQ(sets[4].columns, 0u);
  EXPECT_EQ(sets[4].rowCount, 2);
  EXPECT_EQ(rows, (std::vector<String>{u"1", u"2", u"3"}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(u"half way"), String::npos);
}

TEST_F(PgOdbc, FailuresCarryTheServersStateAfterTheCallersText) {
  const COdbcException e = ExpectOdbcException([&] { m_connection.ExecuteDirect(u"SELECT * FROM no_such_table"); });
  EXPECT_EQ(e.State(), u"42P01");
  const String prefix = u"ODBC-call failed\n\nSELECT * FROM no_such_table\n";
  EXPECT_EQ(U8(e.Message().substr(0, prefix.size() + 1)), U8(prefix + u"\n"));
  EXPECT_EQ(e.Errors().front().m_nPrefixLength, static_cast<std::int32_t>(prefix.size() + 1));
  EXPECT_NE(e.Message().find(u"no_such_table", prefix.size()), String::npos);
}

TEST_F(PgOdbc, CancelOfARunningSleepGivesOneOperationCancelled) {
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    // Until the statement is seen and stopped (a loaded machine may start it late).
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      m_connection.Cancel();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const COdbcException e = ExpectOdbcException([&] {
    COdbcRecordset rs;
    rs.Open(m_connection, u"SELECT pg_sleep(30)");
  });
  stop.store(true);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_EQ(e.Errors().size(), 1u) << U8(e.FullText());
  EXPECT_EQ(e.Message(), u"Operation cancelled");
  EXPECT_EQ(Column0(m_connection, u"SELECT 7"), std::vector<String>{u"7"});
}

TEST_F(PgOdbc, AQueryIsRepeatedAfterTheSessionEndsButADataChangeIsNot) {
  m_connection.ExecuteDirect(T(u"CREATE TABLE {t}(n int)"));
  Terminate(m_connection);
  EXPECT_EQ(Column0(m_connection, u"SELECT 42"), std::vector<String>{u"42"});
  EXPECT_EQ(m_connection.GetReconnectCount(), 1);

  Terminate(m_connection);
  const COdbcException e = ExpectOdbcException([&] { m_connection.ExecuteDirect(T(u"INSERT INTO {t} VALUES(1)")); });
  EXPECT_FALSE(e.State().empty());
  EXPECT_EQ(m_connection.GetReconnectCount(), 1);
  // The user's Retry: the lost connection is opened again before the statement is sent.
  m_connection.ExecuteDirect(T(u"INSERT INTO {t} VALUES(1)"));
  EXPECT_EQ(m_connection.GetReconnectCount(), 2);
  EXPECT_EQ(Column0(m_killer, T(u"SELECT count(*) FROM {t}")), std::vector<String>{u"1"});
}

TEST_F(PgOdbc, InsideATransactionALostSessionIsReportedNotHidden) {
  m_connection.ExecuteDirect(T(u"CREATE TABLE {t}(n int)"));
  // Nothing executed in the transaction yet: reconnect, and the transaction is open again.
  String pid = Column0(m_connection, u"SELECT pg_backend_pid()").at(0);
  m_connection.BeginTrans();
  TerminatePid(pid);
  EXPECT_EQ(Column0(m_connection, u"SELECT 1"), std::vector<String>{u"1"});
  EXPECT_EQ(m_connection.GetReconnectCount(), 1);
  EXPECT_TRUE(m_connection.InTransaction());
  // After a statement in the transaction, its work would be lost: report.
  m_connection.ExecuteDirect(T(u"INSERT INTO {t} VALUES(1)"));
  Terminate(m_connection);  // its own query is one more statement of the transaction
  const COdbcException e = ExpectOdbcException([&] { (void)Column0(m_connection, u"SELECT 2"); });
  EXPECT_FALSE(e.State().empty());
  EXPECT_EQ(m_connection.GetReconnectCount(), 1);
  EXPECT_TRUE(m_connection.InTransaction());
  EXPECT_EQ(Column0(m_killer, T(u"SELECT count(*) FROM {t}")), std::vector<String>{u"0"});
}

}  // namespace
}  // namespace morvane::test
