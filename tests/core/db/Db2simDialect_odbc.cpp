// db2sim's DB2 dialect: what the catalog queries need from it, through the real ODBC layer.
#include <gtest/gtest.h>

#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

// Each test gets a fresh temporary directory holding the simulated database file and its journal,
// plus one connection opened in SetUp and kept for the whole test.
class Db2simDialect : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connect string logs in as bob and names the journal file; if no connect string comes
    // back, ASSERT_TRUE ends SetUp there.
    auto cs = Db2simConnectString(m_dir.Path() / "sim.db", "UID=bob;SimJournal=" + (m_dir.Path() / "j.txt").string());
    ASSERT_TRUE(cs) << "libdb2sim.so was not built";
    m_connection.Open(*cs);
    // Default and Order are quoted when the table is created, yet later queries write t.Default
    // and t.Order bare. Card holds 5000000000, above the 32-bit INTEGER range, for the overflow
    // case below.
    m_connection.ExecuteDirect(u"CREATE TABLE t(\"Default\" VARCHAR(10), \"Order\" INTEGER, Card BIGINT)");
    m_connection.ExecuteDirect(u"INSERT INTO t VALUES('Abc', 1, 5000000000)");
  }
  CTempDir m_dir;
  COdbcConnection m_connection;
};

// USER and CURRENT SQLID both answer the UID of the connect string in upper case, so bob becomes
// BOB. LOCATE counts from 1, so '(' in 'ab(c)' is at 3.
TEST_F(Db2simDialect, AnswersDb2FunctionsRegistersAndReservedNames) {
  struct TCase {
    const char16_t* sql;
    const char16_t* expected;
  } cases[] = {
      {u"VALUES(USER)", u"BOB"},
      {u"VALUES ( CURRENT SQLID )", u"BOB"},
      {u"SELECT CHAR(65)", u"65"},
      {u"SELECT INTEGER('  42 ')", u"42"},
      {u"SELECT INTEGER(-2147483648)", u"-2147483648"},
      {u"SELECT LOCATE('(', 'ab(c)')", u"3"},
      {u"SELECT t.Default || '.' || CHAR(t.Order) FROM t", u"Abc.1"},
      {u"SELECT COUNT(*) FROM t WHERE t.Default LIKE 'a%'", u"0"},  // LIKE keeps case, as in DB2
      {u"SELECT COUNT(*) FROM t WHERE t.Default LIKE 'A%'", u"1"},
      {u"SELECT 'c.Default'", u"c.Default"},  // nothing changes inside strings
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    const auto values = Column0(m_connection, c.sql);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(U8(values[0]), U8(c.expected));
  }
  // The journal keeps the text as sent.
  const auto journal = ReadJournal(m_dir.Path() / "j.txt");
  // The matching journal line is the status, a tab and the statement text unchanged.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "ok\tVALUES(USER)"), journal.end());
}

// Names in the messages come out upper-cased and quoted. 2147483648, one above the INTEGER
// maximum, overflows, while -2147483648 in the first test passed.
TEST_F(Db2simDialect, SqliteMessagesBecomeDb2States) {
  struct TCase {
    const char16_t* sql;
    const char* state;
    const char* inMessage;
  } cases[] = {
      {u"SELECT * FROM SYSIBM.SYSNothing", "42S02", "\"SYSIBM.SYSNOTHING\""},
      {u"SELECT t.Log_Attribute FROM t", "42S22", "\"T.LOG_ATTRIBUTE\""},
      {u"SELECT INTEGER(t.Card) FROM t", "22003", "SQLSTATE=22003"},
      {u"SELECT INTEGER(2147483648)", "22003", "SQLSTATE=22003"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    // ExpectOdbcException runs the query and hands back the exception it threw, so its state and
    // message can be checked.
    const COdbcException e = ExpectOdbcException([&] { Column0(m_connection, c.sql); });
    EXPECT_EQ(U8(e.State()), c.state);
    EXPECT_NE(U8(e.Message()).find(c.inMessage), std::string::npos) << U8(e.Message());
  }
}

TEST(Db2simAttach, FilesListedInTheMainDatabaseAreAttachedUnderTheirNames) {
  CTempDir dir;
  auto sqlite = SqliteConnectString(dir.Path() / "main.db");
  ASSERT_TRUE(sqlite) << "The SQLite ODBC driver is not installed";
  {
    COdbcConnection setup;
    setup.Open(*sqlite);
    setup.ExecuteDirect(u"CREATE TABLE DB2SIM_ATTACH(Name VARCHAR(128), File VARCHAR(1024))");
    // The doubled quote in the literal stores the name O'NEIL. The file names are bare, and the
    // test expects them to be found beside main.db.
    setup.ExecuteDirect(u"INSERT INTO DB2SIM_ATTACH VALUES('SYSIBM', 'cat.db'), ('O''NEIL', 'data.db')");
    setup.ExecuteDirect(Utf8ToUtf16("ATTACH DATABASE '" + (dir.Path() / "data.db").string() + "' AS d"));
    setup.ExecuteDirect(u"CREATE TABLE d.T(N INTEGER)");
    setup.ExecuteDirect(u"INSERT INTO d.T VALUES(7)");
  }
  auto cs = Db2simConnectString(dir.Path() / "main.db");
  ASSERT_TRUE(cs);
  COdbcConnection c;
  c.Open(*cs);
  const auto values = Column0(c, u"SELECT N FROM \"O'NEIL\".T");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], u"7");
  // cat.db is never written, so the database attached as SYSIBM holds no objects and its
  // sqlite_master counts 0.
  EXPECT_EQ(Column0(c, u"SELECT COUNT(*) FROM SYSIBM.sqlite_master").at(0), u"0");
}

}  // namespace
}  // namespace morvane::test
