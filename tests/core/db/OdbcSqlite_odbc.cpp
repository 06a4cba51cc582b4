// The ODBC layer on the SQLite ODBC driver: names, text of every size, cursors,
// transactions, reconnects, cancellation and the failure texts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/Options.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

// Each test gets a fresh database file in its own temporary directory and an open connection to
// it.
class SqliteOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    COptions::Reset();
    auto cs = SqliteConnectString(m_dir.Path() / "test.db");
    // A fatal failure in SetUp stops the test body from running when the driver is not installed.
    ASSERT_TRUE(cs.has_value()) << "The SQLite ODBC driver (libsqliteodbc) is not installed";
    m_connect = *cs;
    m_connection.Open(StringView(m_connect));
  }
  void TearDown() override { COptions::Reset(); }

  CTempDir m_dir;
  String m_connect;
  COdbcConnection m_connection;
};

// Duplicate result names are made unique by appending blanks, one per earlier equal name. "id"
// folds equal to the three ID columns, so it gets three blanks. Names that need delimiters are
// stored quoted.
TEST_F(SqliteOdbc, ColumnNamesAreQuotedWhenNeededAndMadeUnique) {
  COdbcRecordset rs;
  rs.Open(m_connection,
          u"SELECT 1 AS ID, 2 AS ID, 3 AS ID, 4 AS \"a b\", 5 AS _X, 6 AS \"q\"\"x\", 7 AS lower, 8 AS \"id\"");
  const std::vector<String> expected = {u"ID", u"ID ", u"ID  ", u"\"a b\"", u"\"_X\"", u"\"q\"\"x\"", u"\"lower\"",
                                        u"\"id\"   "};
  ASSERT_EQ(rs.GetColumnCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(U8(rs.GetColumn(i).m_strName), U8(expected[i])) << i;
  // Rows can be read by column name, as written in SQL or plain.
  EXPECT_EQ(rs.Column(u"\"a b\"").GetLong(), 4);
  // Lookup accepts the bracketed form and the plain name with its appended blanks, matching by
  // identifier comparison.
  EXPECT_EQ(rs.Column(u"[a b]").GetLong(), 4);
  EXPECT_EQ(rs.Column(u"ID ").GetLong(), 2);
  EXPECT_EQ(rs.Column(u"\"q\"\"x\"").GetLong(), 6);
  EXPECT_EQ(rs.FindColumn(u"nope"), nullptr);
  // FindColumn reports a missing name with nullptr, while Column throws a COdbcException whose
  // message names the column.
  EXPECT_EQ(ExpectOdbcException([&] { (void)rs.Column(u"nope"); }).Message(), u"The result has no column nope");
}

TEST_F(SqliteOdbc, TextOfEverySizeArrivesWhole) {
  m_connection.ExecuteDirect(u"CREATE TABLE t(n INTEGER, v VARCHAR(10), x TEXT)");
  // Blanks at the end of varying-length text are data; an empty text is not NULL.
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(1, 'abc  ', '')");
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(2, NULL, NULL)");
  // Valid UTF-16 whose bytes look like 8-bit text stays as it is. (Characters beyond the
  // BMP do not pass the driver manager's narrowing for this 8-bit driver.)
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(3, '\u4E2D\u4E2D', 'a\u4E2D\u00E9')");
  // 100,000 characters with non-ASCII ones on the way, far beyond any buffer guess.
  m_connection.ExecuteDirect(
      u"INSERT INTO t SELECT 4, 'x', replace(hex(zeroblob(25000)), '00', 'ab\u00E9\u4E2D') ");
  // 50000 zero bytes give 50000 "00" pairs, each replaced by "xy", for 100000 characters of plain
  // ASCII.
  m_connection.ExecuteDirect(
      u"INSERT INTO t SELECT 5, 'y', replace(hex(zeroblob(50000)), '00', 'xy') ");
  COdbcRecordset rs;
  rs.Open(m_connection, u"SELECT n, v, x, length(x) FROM t ORDER BY n");
  // Each tuple holds n, the text of v and x, and then the null flags of v and x, read before the
  // cursor moves.
  std::vector<std::tuple<int, String, String, bool, bool>> rows;
  while (!rs.IsEOF()) {
    rows.emplace_back(rs.GetColumn(0).GetLong(), String(rs.GetColumn(1).GetText()), String(rs.GetColumn(2).GetText()),
                      rs.GetColumn(1).IsNull(), rs.GetColumn(2).IsNull());
    rs.Move(SQL_FETCH_NEXT);
  }
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(U8(std::get<1>(rows[0])), "abc  ");
  EXPECT_EQ(std::get<2>(rows[0]), u"");
  EXPECT_FALSE(std::get<4>(rows[0]));
  EXPECT_TRUE(std::get<3>(rows[1]));
  EXPECT_TRUE(std::get<4>(rows[1]));
  EXPECT_EQ(std::get<1>(rows[2]), u"\u4E2D\u4E2D");
  EXPECT_EQ(std::get<2>(rows[2]), u"a\u4E2D\u00E9");
  String expected4;
  for (int i = 0; i < 25000; ++i) expected4 += u"ab\u00E9\u4E2D";
  EXPECT_EQ(std::get<2>(rows[3]).size(), 100000u);
  // EXPECT_TRUE on == is used so a mismatch does not print two 100000-character strings.
  EXPECT_TRUE(std::get<2>(rows[3]) == expected4);
  EXPECT_EQ(std::get<2>(rows[4]).size(), 100000u);
  EXPECT_EQ(std::get<2>(rows[4]).find_first_not_of(u"xy"), String::npos);
}

TEST_F(SqliteOdbc, DisplayTextFollowsTheOptions) {
  TOptions o;
  o.cGroupSeparator = u'\'';
  o.strDatePattern = u"dd.mm.yyyy";
  o.strTimestampPattern = u"yyyy-mm-dd hh:mm:ss.nnn";
  // The published options decide the display text: the apostrophe groups thousands, the date
  // becomes dd.mm.yyyy, and the timestamp shows milliseconds.
  COptions::Publish(o);
  m_connection.ExecuteDirect(u"CREATE TABLE t(i INTEGER, d DATE, ts TIMESTAMP, b BLOB, f DOUBLE)");
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(-1234567, '2024-02-29', '2024-02-29 10:11:12.123', x'00FF10', 0.5)");
  // Constructed with true, the recordset yields formatted display text; the default recordset
  // further down yields typed values.
  COdbcRecordset display(true);
  display.Open(m_connection, u"SELECT i, d, ts, b, f FROM t");
  const std::vector<String> expected = {u"-1'234'567", u"29.02.2024", u"2024-02-29 10:11:12.123", u"00FF10", u"0.5"};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(U8(display.GetColumn(i).GetText()), U8(expected[i])) << i;
  // The typed form carries the values themselves.
  COdbcRecordset typed;
  typed.Open(m_connection, u"SELECT i, d, b FROM t");
  EXPECT_EQ(typed.GetColumn(0).GetLong(), -1234567);
  EXPECT_EQ(typed.GetColumn(1).GetDateTime().nDay, 29);
  EXPECT_EQ(typed.GetColumn(2).GetBytes(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
}

TEST_F(SqliteOdbc, ForwardOnlyCursorRefusesFirstAndScrollableOneCounts) {
  m_connection.ExecuteDirect(u"CREATE TABLE t(n INTEGER)");
  for (int i = 1; i <= 5; ++i) m_connection.ExecuteDirect(u"INSERT INTO t VALUES(" + FormatInt64(i) + u")");
  COdbcRecordset forward;
  forward.Open(m_connection, u"SELECT n FROM t ORDER BY n");
  // A forward-only cursor, the default, refuses SQL_FETCH_FIRST with an exception that carries no
  // SQLSTATE.
  const COdbcException e = ExpectOdbcException([&] { forward.Fetch(SQL_FETCH_FIRST); });
  EXPECT_EQ(e.Message(), u"Unsupported fetch type with passthrough query");
  EXPECT_EQ(e.State(), u"");

  COdbcRecordset scroll;
  // Passing false as the third argument gives a scrollable cursor. CountRows returns 5 and leaves
  // the cursor on the first row, as the next check shows.
  scroll.Open(m_connection, u"SELECT n FROM t ORDER BY n", false);
  EXPECT_TRUE(scroll.IsScrollable());
  EXPECT_EQ(scroll.CountRows(), 5);
  EXPECT_EQ(scroll.GetColumn(0).GetLong(), 1);
  ASSERT_TRUE(scroll.Move(SQL_FETCH_NEXT));
  ASSERT_TRUE(scroll.Move(SQL_FETCH_NEXT));
  EXPECT_EQ(scroll.GetColumn(0).GetLong(), 3);
  ASSERT_TRUE(scroll.Move(SQL_FETCH_PRIOR));
  EXPECT_EQ(scroll.GetColumn(0).GetLong(), 2);
  ASSERT_TRUE(scroll.Move(SQL_FETCH_FIRST));
  EXPECT_EQ(scroll.GetColumn(0).GetLong(), 1);
}

TEST_F(SqliteOdbc, TransactionsCommitAndRollBack) {
  m_connection.ExecuteDirect(u"CREATE TABLE t(n INTEGER)");
  m_connection.BeginTrans();
  EXPECT_TRUE(m_connection.InTransaction());
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(1)");
  // ExecutedInTransaction counts the statements run since BeginTrans. Once it is nonzero, CanRetry
  // is false because a repeat would lose the earlier work.
  EXPECT_EQ(m_connection.ExecutedInTransaction(), 1);
  EXPECT_FALSE(m_connection.CanRetry());
  m_connection.Rollback();
  EXPECT_FALSE(m_connection.InTransaction());
  EXPECT_EQ(Column0(m_connection, u"SELECT count(*) FROM t"), std::vector<String>{u"0"});
  m_connection.BeginTrans();
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(2)");
  m_connection.CommitTrans();
  // CommitTrans resets the count to 0.
  EXPECT_EQ(m_connection.ExecutedInTransaction(), 0);
  // Another connection sees the committed row.
  COdbcConnection other;
  // CopyParameters takes over the connect parameters, so Open with std::nullopt connects with them
  // instead of a new string.
  other.CopyParameters(m_connection);
  other.Open(std::nullopt);
  EXPECT_EQ(Column0(other, u"SELECT n FROM t"), std::vector<String>{u"2"});
}

TEST_F(SqliteOdbc, ReconnectsWithTheCallersDriverAndRepeatsQueriesOnly) {
  // SQLite's completed connection string names no driver: the caller's is kept.
  const String completed = m_connection.GetDriverConnectString();
  EXPECT_NE(completed.find(u"DRIVER="), String::npos) << U8(completed);
  m_connection.ExecuteDirect(u"CREATE TABLE t(n INTEGER)");
  // An explicit Reconnect counts like an automatic one.
  m_connection.Reconnect();
  EXPECT_TRUE(m_connection.IsOpen());
  EXPECT_EQ(m_connection.GetReconnectCount(), 1);
  int after = 0;
  // The after-reconnect hook runs once for each reconnect from here on. Closing the connection and
  // then executing reopens it first, so the counter reaches 1.
  m_connection.SetAfterReconnect([&](COdbcConnection&) { ++after; });
  // A connection that went away is opened again before a statement is sent.
  m_connection.Close();
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(1)");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(Column0(m_connection, u"SELECT count(*) FROM t"), std::vector<String>{u"1"});
  // A hook may do the reconnect itself.
  m_connection.SetBeforeReconnect([&](COdbcConnection& c) {
    c.Open(std::nullopt);
    return true;
  });
  m_connection.Close();
  EXPECT_EQ(Column0(m_connection, u"SELECT 42"), std::vector<String>{u"42"});
  EXPECT_EQ(after, 2);
}

TEST_F(SqliteOdbc, ReconnectKeepsAnOpenTransactionOpen) {
  m_connection.ExecuteDirect(u"CREATE TABLE t(n INTEGER)");
  m_connection.BeginTrans();
  // Reconnecting inside a transaction leaves InTransaction true, and the later Rollback undoes the
  // insert made after the reconnect.
  m_connection.Reconnect();
  EXPECT_TRUE(m_connection.InTransaction());
  m_connection.ExecuteDirect(u"INSERT INTO t VALUES(1)");
  m_connection.Rollback();
  EXPECT_EQ(Column0(m_connection, u"SELECT count(*) FROM t"), std::vector<String>{u"0"});
}

TEST_F(SqliteOdbc, FailureNamesTheStatementAndTheDriversText) {
  String sql = u"SELECT nosuchcolumn FROM sqlite_master\n";
  // The statement has 40 lines. The quoted copy keeps the first line plus 31 comment lines, which
  // is 32 breaks, then "...\r\n" and an empty line.
  for (int i = 1; i < 40; ++i) sql += u"-- line " + FormatInt64(i) + u"\n";
  const COdbcException e = ExpectOdbcException([&] { COdbcRecordset rs; rs.Open(m_connection, sql); });
  ASSERT_FALSE(e.Errors().empty());
  const COdbcError& head = e.Errors().front();
  EXPECT_FALSE(head.m_strState.empty());
  String quoted = u"ODBC-call failed\n\nSELECT nosuchcolumn FROM sqlite_master\n";
  for (int i = 1; i < 32; ++i) quoted += u"-- line " + FormatInt64(i) + u"\n";
  quoted += u"...\r\n\n";
  ASSERT_GE(head.m_strMessage.size(), quoted.size());
  EXPECT_EQ(U8(head.m_strMessage.substr(0, quoted.size())), U8(quoted));
  // The prefix length is one unit longer than the expected quoted text, covering the character
  // that follows it before the driver's own message.
  EXPECT_EQ(head.m_nPrefixLength, static_cast<std::int32_t>(quoted.size() + 1));
  EXPECT_NE(head.m_strMessage.find(u"no such column", quoted.size()), String::npos) << U8(head.m_strMessage);
  // This driver supplies no severity or line number, so both stay at -1.
  EXPECT_EQ(head.m_nSeverity, -1);
  EXPECT_EQ(head.m_nLine, -1);
}

TEST_F(SqliteOdbc, ConnectFailureIsAnExceptionAndLeavesTheConnectionClosed) {
  COdbcConnection c;
  const COdbcException e = ExpectOdbcException(
      [&] { c.Open(StringView(u"DRIVER=/nonexistent/libnothing.so;Database=x;PWD=secret")); });
  EXPECT_FALSE(c.IsOpen());
  ASSERT_FALSE(e.Errors().empty());
  EXPECT_EQ(e.Message().substr(0, 24), u"SQLDriverConnect failed\n");
  EXPECT_EQ(e.FullText().find(u"secret"), String::npos);
}

TEST_F(SqliteOdbc, CancelOfALongQueryGivesOneOperationCancelled) {
  const String sql =
      u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
      u"SELECT count(*) FROM c";
  COdbcRecordset rs;
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    // Keep cancelling until the statement is seen running and has been stopped.
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Cancel is repeated every 100 ms until Open has thrown, since one call may come before the
      // statement runs.
      rs.Cancel();
    }
  });
  const COdbcException e = ExpectOdbcException([&] { rs.Open(m_connection, sql); });
  stop.store(true);
  canceller.join();
  // A cancelled statement yields exactly one error, "Operation cancelled", with an empty SQLSTATE.
  ASSERT_EQ(e.Errors().size(), 1u) << U8(e.FullText());
  EXPECT_EQ(e.Message(), u"Operation cancelled");
  EXPECT_EQ(e.State(), u"");
  // The recordset is closed before the same connection is used for another query.
  rs.Close();
  // The connection goes on working.
  EXPECT_EQ(Column0(m_connection, u"SELECT 1"), std::vector<String>{u"1"});
}

}  // namespace
}  // namespace morvane::test
