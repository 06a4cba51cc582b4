// ParseDdl: CREATE statements read back into the model, the clauses the catalog loader writes
// among them.
#include <gtest/gtest.h>

#include "core/db/DB2Database.h"

namespace morvane {
namespace {

// A model with one schema, APP; Entity makes a blank entity under it and hands ownership to the
// test.
struct TModel {
  CDB2Database db;
  // This initializer uses db, so schema must stay declared after db.
  CDatabaseSchema* schema = static_cast<CDatabaseSchema*>(db.AddObject(kind::kSchema, &db, u"APP"));
  std::unique_ptr<CDB2DatabaseEntity> Entity() {
    auto object = db.CreateObject(kind::kEntities, schema);
    return std::unique_ptr<CDB2DatabaseEntity>(static_cast<CDB2DatabaseEntity*>(object.release()));
  }
};

TEST(ParseDdl, SequenceAttributes) {
  TModel m;
  auto e = m.Entity();
  String schema;
  // The schema named in the statement is returned through the out parameter, and the entity keeps
  // only the bare name S.
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE SEQUENCE APP.S AS BIGINT START WITH 5 INCREMENT BY -2 MINVALUE -100 "
                            u"MAXVALUE 9000 CACHE 50 CYCLE NO ORDER",
                            *e, &schema));
  EXPECT_EQ(e->m_nKind, kind::kSequence);
  EXPECT_EQ(e->m_strName, u"S");
  EXPECT_EQ(schema, u"APP");
  EXPECT_EQ(e->m_nSequenceType, -5);
  EXPECT_EQ(e->m_nStart, 5);
  EXPECT_EQ(e->m_nIncrement, -2);
  EXPECT_EQ(e->m_nMinValue, -100);
  EXPECT_EQ(e->m_nMaxValue, 9000);
  EXPECT_EQ(e->m_nCache, 50);
  // CYCLE leaves kNoCycle clear, while NO ORDER sets kNoOrder.
  EXPECT_EQ(e->m_nTableFlags & CDB2DatabaseEntity::kNoCycle, 0);
  EXPECT_NE(e->m_nTableFlags & CDB2DatabaseEntity::kNoOrder, 0);
  auto n = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE SEQUENCE S NO CACHE NO CYCLE", *n));
  // NO CACHE is stored as a cache of 1.
  EXPECT_EQ(n->m_nCache, 1);
  EXPECT_NE(n->m_nTableFlags & CDB2DatabaseEntity::kNoCycle, 0);
}

TEST(ParseDdl, TableClauses) {
  TModel m;
  auto e = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE TABLE APP.T (ID INTEGER NOT NULL, C CHAR(3) FOR BIT DATA, PRIMARY KEY (ID)) "
                            u"DATA CAPTURE CHANGES NOT LOGGED INITIALLY VALUE COMPRESSION WITH RESTRICT ON DROP "
                            u"IN TS1 INDEX IN TS2 LONG IN TS3 ORGANIZE BY KEY SEQUENCE(ID STARTING 1 ENDING 100) "
                            u"ALLOW OVERFLOW",
                            *e));
  EXPECT_EQ(e->m_nKind, kind::kTable);
  // The four table options together set all of the low four flag bits.
  EXPECT_EQ(e->m_nTableFlags & 0x0F, 0x0F);
  EXPECT_EQ(e->m_strTablespace, u"TS1");
  EXPECT_EQ(e->m_strIndexTablespace, u"TS2");
  EXPECT_EQ(e->m_strLongTablespace, u"TS3");
  // The three tablespaces are stored in their own fields; what is left after them is kept as the
  // definition.
  EXPECT_EQ(e->m_strDefinition, u"ORGANIZE BY KEY SEQUENCE(ID STARTING 1 ENDING 100) ALLOW OVERFLOW");
  auto like = m.Entity();
  // The LIKE and AS forms are only required to parse.
  EXPECT_TRUE(m.db.ParseDdl(u"CREATE TABLE T2 LIKE APP.T INCLUDING COLUMN DEFAULTS EXCLUDING IDENTITY", *like));
  auto as = m.Entity();
  EXPECT_TRUE(m.db.ParseDdl(u"CREATE TABLE T3 AS (SELECT * FROM APP.T) DEFINITION ONLY", *as));
  auto dims = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE TABLE T4 (A INT, B INT) ORGANIZE BY DIMENSIONS ((A), (B))", *dims));
  EXPECT_EQ(dims->m_strDefinition, u"ORGANIZE BY DIMENSIONS ((A), (B))");
}

TEST(ParseDdl, RoutinesAsTheLoaderWritesThem) {
  const char16_t* const texts[] = {
      u"CREATE PROCEDURE APP.P_EXT(IN X INTEGER, OUT Y CHAR(8)) SPECIFIC P_EXT_1 DYNAMIC RESULT SETS 2 EXTERNAL NAME "
      u"'mylib!entry' LANGUAGE C PARAMETER STYLE GENERAL WITH NULLS DETERMINISTIC FENCED NOT THREADSAFE CALLED ON "
      u"NULL INPUT READS SQL DATA EXTERNAL ACTION OLD SAVEPOINT LEVEL PROGRAM TYPE SUB NO DBINFO",
      u"CREATE FUNCTION APP.F_EXT(INTEGER) RETURNS DECIMAL(9, 2) CAST FROM DOUBLE EXTERNAL NAME 'flib!fext' LANGUAGE "
      u"C PARAMETER STYLE SQL DETERMINISTIC FENCED CALLED ON NULL INPUT NO SQL NO EXTERNAL ACTION NO SCRATCHPAD NO "
      u"FINAL CALL ALLOW PARALLEL NO DBINFO",
      u"CREATE FUNCTION APP.F_TAB(N VARCHAR(20)) RETURNS TABLE(K INTEGER, V VARCHAR(30)) SPECIFIC F_TAB_1 EXTERNAL "
      u"NAME 'flib!ftab' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED RETURNS NULL ON NULL INPUT "
      u"MODIFIES SQL DATA EXTERNAL ACTION SCRATCHPAD 100 FINAL CALL DISALLOW PARALLEL DBINFO CARDINALITY 100",
      u"CREATE FUNCTION APP.F_SRC(DECIMAL(9, 2)) RETURNS DECIMAL(9, 2) SPECIFIC F_SRC_1 SOURCE SYSIBM.ABS(DECIMAL())",
      u"CREATE FUNCTION APP.F_TPL(INTEGER) RETURNS INTEGER AS TEMPLATE DETERMINISTIC NO EXTERNAL ACTION",
      u"CREATE PROCEDURE APP.P_SQL (IN A INTEGER) LANGUAGE SQL MODIFIES SQL DATA P1: BEGIN END",
      u"CREATE FUNCTION APP.F_SQL (X INTEGER) RETURNS INTEGER LANGUAGE SQL DETERMINISTIC RETURN X + 1",
  };
  TModel m;
  for (const char16_t* text : texts) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    auto e = m.Entity();
    std::size_t stopped = 0;
    // On failure, stopped gives the position where parsing ended, shown in the message.
    EXPECT_TRUE(m.db.ParseDdl(text, *e, nullptr, &stopped)) << "stopped at " << stopped;
    EXPECT_TRUE(e->IsKind(kind::kRoutines));
    // A routine keeps its whole statement as the definition, byte for byte.
    EXPECT_EQ(e->m_strDefinition, text);
  }
}

// stopped is the offset of the token that was not understood: in "CREATE SEQUENCE S START WITH X"
// the X is at 29. An unclosed column list stops at the end of the text (21), and a statement that
// is not CREATE stops at 0.
TEST(ParseDdl, UnknownClausesStopAtTheTokenThatWasNotUnderstood) {
  struct TCase {
    const char16_t* text;
    std::size_t stopped;
  } cases[] = {
      {u"CREATE SEQUENCE S START WITH X", 29},
      {u"CREATE SEQUENCE S BOGUS", 18},
      {u"CREATE TABLE T (A INT) IN", 25},
      {u"CREATE TABLE T (A INT", 21},
      {u"CREATE PROCEDURE P(INTEGER) LANGUAGE", 36},
      {u"CREATE NOTHING X", 7},
      {u"DROP TABLE T", 0},
  };
  TModel m;
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    auto e = m.Entity();
    // 999 is not an expected value, so a match proves the parser wrote stopped.
    std::size_t stopped = 999;
    EXPECT_FALSE(m.db.ParseDdl(c.text, *e, nullptr, &stopped));
    EXPECT_EQ(stopped, c.stopped);
  }
}

TEST(ParseDdl, NamesAreStoredInTheirSqlForm) {
  TModel m;
  auto e = m.Entity();
  String schema;
  ASSERT_TRUE(m.db.ParseDdl(u"create view app.v as select 1 from t", *e, &schema));
  // An unquoted name is stored upper-cased, while the definition keeps the text as written.
  EXPECT_EQ(e->m_strName, u"V");
  EXPECT_EQ(schema, u"APP");
  EXPECT_EQ(e->m_strDefinition, u"create view app.v as select 1 from t");
  auto q = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE TRIGGER \"low\".\"my trg\" AFTER INSERT ON T FOR EACH ROW BEGIN ATOMIC END", *q,
                            &schema));
  EXPECT_EQ(q->m_nKind, kind::kTrigger);
  // Quoted identifiers keep their quotes and their case.
  EXPECT_EQ(q->m_strName, u"\"my trg\"");
  EXPECT_EQ(schema, u"\"low\"");
}

TEST(ParseDdl, DistributionPartitioningAndCompressionStayWithTheTable) {
  TModel m;
  auto e = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE TABLE T (A INT) IN TS DISTRIBUTE BY HASH (A) COMPRESS YES ADAPTIVE "
                            u"PARTITION BY RANGE (A) (STARTING 1 ENDING 10, ENDING 20)",
                            *e));
  // m_strTablespace may be empty, so value_or gives an empty string to compare with when it is.
  EXPECT_EQ(e->m_strTablespace.value_or(u""), u"TS");
  EXPECT_EQ(e->m_strDefinition,
            u"DISTRIBUTE BY HASH (A) COMPRESS YES ADAPTIVE PARTITION BY RANGE (A) (STARTING 1 ENDING 10, ENDING 20)");
}

TEST(ParseDdl, AlterChangesAttributesButNotTheDefinition) {
  TModel m;
  auto e = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE SEQUENCE APP.S START WITH 1", *e));
  // A new sequence has DB2's defaults NO CYCLE and NO ORDER.
  EXPECT_EQ(e->m_nTableFlags, CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder);
  ASSERT_TRUE(m.db.ParseDdl(u"ALTER SEQUENCE APP.S RESTART WITH 9 INCREMENT BY 4 CYCLE ORDER", *e));
  EXPECT_EQ(e->m_nStart, 9);
  EXPECT_EQ(e->m_nIncrement, 4);
  // CYCLE and ORDER clear both flags that the CREATE set by default.
  EXPECT_EQ(e->m_nTableFlags, 0);
  EXPECT_EQ(e->m_strName, u"S");
  // ALTER changes the attributes but leaves the CREATE text as the definition.
  EXPECT_EQ(e->m_strDefinition, u"CREATE SEQUENCE APP.S START WITH 1");
  std::size_t stopped = 0;
  EXPECT_FALSE(m.db.ParseDdl(u"ALTER SEQUENCE APP.S INCREMENT BY 2 SPIN", *e, nullptr, &stopped));
  // 36 is the offset of SPIN in the ALTER text, the first token not understood.
  EXPECT_EQ(stopped, 36u);
  // The kind written must be the object's kind.
  EXPECT_FALSE(m.db.ParseDdl(u"ALTER FUNCTION APP.S EXTERNAL ACTION", *e));
  EXPECT_EQ(e->m_nKind, kind::kSequence);
  auto f = m.Entity();
  ASSERT_TRUE(m.db.ParseDdl(u"CREATE FUNCTION APP.F(X INTEGER) RETURNS INTEGER EXTERNAL NAME 'lib!f' LANGUAGE C "
                            u"PARAMETER STYLE SQL FENCED",
                            *f));
  EXPECT_TRUE(m.db.ParseDdl(u"ALTER FUNCTION APP.F(INTEGER) NOT FENCED THREADSAFE EXTERNAL NAME 'lib!g'", *f));
  // The parameter types in the ALTER become part of the name, giving F(INTEGER).
  EXPECT_EQ(f->m_strName, u"F(INTEGER)");
}

}  // namespace
}  // namespace morvane
