// The catalog loader against DB2-style fixtures through db2sim and the SQLite ODBC driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/Options.h"
#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "support/catalog/CatalogFixture.h"

namespace morvane::test {
namespace {

using namespace morvane::fixture;

// The SQLite ODBC driver the fixtures are written with.
std::filesystem::path SqliteDriver() {
  // When the lookup yields nothing, the bare file name is returned instead, so every fixture still
  // gets a driver path to hand to the ODBC layer.
  auto driver = OdbcDriverPath("libsqlite3odbc.so");
  return driver ? *driver : std::filesystem::path("libsqlite3odbc.so");
}

// Default load mask for LoadFixture. Procedures, functions, privileges, database and the
// invalid-only mode are not in it; tests that need them OR them in, as the routine and privilege
// tests do.
constexpr std::uint32_t kAll = kind::kSchema | kind::kDistinctType | kind::kSequence | kind::kTable | kind::kView |
                               kind::kAlias | kind::kTrigger | kind::kComment;

// Each test or case passes its own name, e.g. "sid" gives <test binary dir>/fixtures/catalog_sid,
// so no two fixtures share a directory.
std::filesystem::path FixtureDir(const std::string& name) {
  return TestBinaryDir() / "fixtures" / ("catalog_" + name);
}

// Loads the fixture through db2sim; `extra` goes into the connection string.
void LoadFixture(CCatalogFixture& fixture, CDB2Database& db, const std::string& extra = "UID=alice",
                 std::uint32_t load = kAll, std::uint32_t detail = 0) {
  // The fixture is built up by Schema, Row and CreateTable calls. Finish runs before MainFile is
  // turned into the connect string, so db2sim is only pointed at the file once building is done.
  fixture.Finish();
  auto connect = Db2simConnectString(fixture.MainFile(), extra);
  // ASSERT_TRUE here only returns from LoadFixture, not from the calling test. The test then goes
  // on with an empty db, and its own ASSERT_NE on the first Entity lookup stops it.
  ASSERT_TRUE(connect) << "db2sim was not built";
  COdbcConnection connection;
  connection.Open(*connect);
  // load picks which object kinds are read; detail is a second kind mask. The privilege test shows
  // that adding kPrivilege to detail decides whether the connected user's own grants are loaded.
  db.Load(connection, load, detail);
}

// Returns null alike when the schema is missing, when the child is absent and when the child is
// not a CDB2DatabaseEntity. Names are given in the loader's form: plain upper case as is (u"APP"),
// anything else double-quoted (u"\"lower\"").
CDB2DatabaseEntity* Entity(CDB2Database& db, StringView schema, StringView name) {
  CDatabaseSchema* s = db.FindSchema(schema);
  if (!s) return nullptr;
  return dynamic_cast<CDB2DatabaseEntity*>(s->FindChild(name));
}

// Schemas named in SID are the only ones loaded, so OTHER is left out. The first listed name,
// O'NEIL, becomes the current schema. The SimJournal file gets one line per statement db2sim
// receives, prefixed with its outcome, which lets the exact SQL the loader sent be checked.
TEST(CatalogLoader, SidListsTheSchemasToLoadAndQuotesStayLiterals) {
  CCatalogFixture f(FixtureDir("sid"), {"APP", "O'NEIL", "A%sB", "OTHER"}, SqliteDriver());
  for (const char* s : {"APP", "O'NEIL", "A%sB", "OTHER"}) {
    f.Schema(s);
    f.CreateTable({s, "T", {{"ID"}}});
  }
  const auto journal = f.Folder() / "journal.txt";
  CDB2Database db;
  // The braces keep the space-separated SID list together as one connection-string value, even
  // though it holds a quote and a percent sign.
  LoadFixture(f, db, "UID=alice;SID={O'NEIL APP A%sB};SimJournal=" + journal.string());

  ASSERT_NE(db.FindSchema(u"APP"), nullptr);
  // A name with a single quote is not a plain identifier, so it is looked up delimited; the single
  // quote itself stays as written.
  ASSERT_NE(db.FindSchema(u"\"O'NEIL\""), nullptr);
  EXPECT_EQ(db.FindSchema(u"OTHER"), nullptr);
  EXPECT_NE(Entity(db, u"\"A%sB\"", u"T"), nullptr);
  EXPECT_EQ(db.m_pCurrentSchema, db.FindSchema(u"\"O'NEIL\""));
  EXPECT_NE(Entity(db, u"\"O'NEIL\"", u"T"), nullptr);
  // The UID is given in lower case, yet the current user comes back upper case: it is read with
  // VALUES(CURRENT SQLID), the first journal line.
  EXPECT_EQ(db.m_strCurrentUser, u"ALICE");
  // The texts reach the driver as written (no SQLite workaround), the name as an escaped literal.
  const auto lines = ReadJournal(journal);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ok\tVALUES(CURRENT SQLID)");
  // The IN list follows the SID order, not alphabetical order. The quote in O'NEIL is doubled
  // inside the literal, % passes unchanged, and NULLID is always excluded.
  EXPECT_EQ(lines[1], "ok\tSELECT RTRIM(Name) AS Name FROM SYSIBM.SYSSchemata WHERE Name  IN ('O''NEIL', 'APP', 'A%sB') AND "
                      "Name NOT IN ('NULLID')");
  // rfind(prefix, 0) == 0 is a starts-with test. Every journal line must report ok, so no
  // statement failed and no fallback text was needed for this fixture.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("ok\t", 0), 0u) << line;
  // Words SQLite reserves reach db2sim as DB2 takes them: db2sim quotes them, not the loader.
  auto sent = [&](const std::string& piece) {
    // True when the piece occurs anywhere in any statement the loader sent.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(piece) != std::string::npos; });
  };
  EXPECT_TRUE(sent(", c.Default, c.KeySeq,"));
  EXPECT_TRUE(sent(", s.Cycle, s.Order FROM SYSIBM.SYSSequences s"));
  EXPECT_TRUE(sent("CAST(v.Text AS Long VarChar) AS Text"));
  EXPECT_FALSE(sent("\"Default\""));
}

// Without an SID list only the schema of the current SQLID is read. SimSqlId makes db2sim report a
// different SQLID than the UID.
TEST(CatalogLoader, WithoutSchemasOnlyTheCurrentSqlIdSchemaIsRead) {
  CCatalogFixture f(FixtureDir("sqlid"), {"ALICE", "lower"}, SqliteDriver());
  f.Schema("ALICE");
  f.Schema("lower");
  f.CreateTable({"ALICE", "T1", {{"ID"}}});
  f.CreateTable({"lower", "t2", {{"id"}}});
  CDB2Database db;
  // Only tables are requested and the SQLID is ALICE, so the lower-case schema is never read.
  LoadFixture(f, db, "UID=alice", kind::kTable);
  EXPECT_NE(Entity(db, u"ALICE", u"T1"), nullptr);
  EXPECT_EQ(db.FindSchema(u"\"lower\""), nullptr);

  CDB2Database all;
  // With SimSqlId=lower the current schema becomes the delimited "lower", and its table t2 is
  // loaded.
  LoadFixture(f, all, "UID=alice;SimSqlId=lower", kind::kTable | kind::kSchema);
  // Lower-case delimited names keep their case.
  ASSERT_NE(Entity(all, u"\"lower\"", u"\"t2\""), nullptr);
  // The column was created as lower-case id, so it is named in quoted form just like its table and
  // schema.
  EXPECT_EQ(Entity(all, u"\"lower\"", u"\"t2\"")->m_columns.at(0).m_strName, u"\"id\"");
  EXPECT_EQ(all.m_pCurrentSchema, all.FindSchema(u"\"lower\""));
}

TEST(CatalogLoader, ColumnAttributesIdentityGeneratedAndHugeCardinality) {
  // Catalog numbers and times never pass through the user's display formats.
  TOptions display = *COptions::Current();
  display.cDecimalSeparator = u',';
  display.cGroupSeparator = u'.';
  display.bGroupDecimals = true;
  display.strDatePattern = u"dd.mm.yyyy";
  COptions::Publish(display);
  struct TReset {
    // The destructor restores the options when the test ends, even when an ASSERT returns early.
    ~TReset() { COptions::Reset(); }
  } reset;
  CCatalogFixture f(FixtureDir("columns"), {"APP"}, SqliteDriver());
  f.Schema("APP");
  // Distinct type row: SOURCETYPE DECIMAL, LENGTH 9 and SCALE 2 become "AS DECIMAL(9, 2)" in the
  // definition checked below.
  f.Row("SYSDATATYPES", {{"NAME", "MONEY"}, {"SCHEMA", "APP"}, {"SOURCETYPE", "DECIMAL"}, {"LENGTH", 9}, {"SCALE", 2}});
  TFixtureTable t{"APP", "ORDERS", {}};
  // 5,000,000,000 is above the 32-bit unsigned maximum of 4,294,967,295, so the row count only
  // survives if it is read and stored as 64-bit.
  t.card = 5000000000LL;
  t.remarks = "Orders";
  // The expectations below show what each column becomes: ID identity, CODE FOR BIT DATA, PRICE a
  // default of MONEY(0), TOTAL a generated expression.
  t.columns.push_back({"ID", "INTEGER", 4, 0, false, 1, 0, std::nullopt, "A", true});
  t.columns.push_back({"CODE", "CHAR", 8, 0, true, 0, 0});
  t.columns.push_back({"PRICE", "MONEY", 9, 2, true, 0, 0, std::string("MONEY(0)")});
  t.columns.push_back({"TOTAL", "INTEGER", 4, 0, true, 0, 1208, std::nullopt, "A"});
  f.CreateTable(t);
  // Six fractional digits, .123456, come back as nFraction 123456000, that is microseconds × 1000.
  // Year and month must parse as 2024 and 5 despite the dd.mm.yyyy display pattern.
  f.Execute("UPDATE SYSIBM.SYSTABLES SET STATS_TIME = '2024-05-31 23:59:07.123456' WHERE NAME = 'ORDERS'");
  // A type S check named after column TOTAL provides that column's generation expression,
  // "GENERATED ALWAYS AS (ID * 2)".
  f.Row("SYSCHECKS", {{"NAME", "TOTAL"}, {"TBNAME", "ORDERS"}, {"TBCREATOR", "APP"}, {"TYPE", "S"},
                      {"TEXT", "TOTAL = (ID * 2)"}});
  f.Row("SYSCHECKS", {{"NAME", "CK_ID"}, {"TBNAME", "ORDERS"}, {"TBCREATOR", "APP"}, {"TYPE", "C"}, {"TEXT", "ID > 0"}});
  // ENFORCED N on CK_ID leaves the constraint flagged only with kQueryOptimization; its text is
  // wrapped as "(ID > 0)".
  f.Row("SYSTABCONST", {{"NAME", "CK_ID"}, {"TBNAME", "ORDERS"}, {"TBCREATOR", "APP"}, {"ENFORCED", "N"}});
  // Identity sequence of type I, tied to ORDERS through SYSDEPENDENCIES. Its START 100 and
  // INCREMENT 5 surface on the table as m_nStart and m_nIncrement.
  f.Row("SYSSEQUENCES", {{"SEQSCHEMA", "APP"}, {"SEQNAME", "SQL0001"}, {"SEQID", 1}, {"SEQTYPE", "I"}, {"START", 100},
                         {"INCREMENT", 5}});
  f.Row("SYSDEPENDENCIES", {{"BNAME", "SQL0001"}, {"BSCHEMA", "APP"}, {"DNAME", "ORDERS"}, {"DSCHEMA", "APP"}});
  f.Row("SYSDATATYPES", {{"NAME", "INTEGER"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 4}});
  CDB2Database db;
  LoadFixture(f, db);
  auto* money = Entity(db, u"APP", u"MONEY");
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(money->m_strDefinition, u"CREATE DISTINCT TYPE APP.MONEY AS DECIMAL(9, 2) WITH COMPARISONS");
  auto* orders = Entity(db, u"APP", u"ORDERS");
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->m_nRowCount, 5000000000LL);
  EXPECT_EQ(orders->m_strRemarks, u"Orders");
  EXPECT_EQ(orders->m_statsTime.nYear, 2024);
  EXPECT_EQ(orders->m_statsTime.nMonth, 5);
  EXPECT_EQ(orders->m_statsTime.nSecond, 7);
  EXPECT_EQ(orders->m_statsTime.nFraction, 123456000u);
  ASSERT_EQ(orders->m_columns.size(), 4u);
  EXPECT_EQ(orders->m_columns[0].m_strAttributes, u"GENERATED ALWAYS AS IDENTITY");
  EXPECT_EQ(orders->m_columns[0].m_nIdentity, 1);
  EXPECT_EQ(orders->m_columns[1].m_strAttributes, u"FOR BIT DATA");
  EXPECT_EQ(orders->m_columns[2].m_strAttributes, u"DEFAULT MONEY(0)");
  EXPECT_EQ(orders->m_columns[3].m_strAttributes, u"GENERATED ALWAYS AS (ID * 2)");
  auto* check = dynamic_cast<CDatabaseConstraint*>(orders->FindChild(u"CK_ID"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->m_strDefinition, u"(ID > 0)");
  EXPECT_EQ(check->m_nFlags, CDatabaseConstraint::kQueryOptimization);
  EXPECT_EQ(orders->m_nStart, 100);
  EXPECT_EQ(orders->m_nIncrement, 5);
}

// Covers primary keys, unique indexes, INCLUDE columns, index options, and a view text stored in
// several SEQNO pieces.
TEST(CatalogLoader, PrimaryKeyNamingIndexesAndThreeRowView) {
  CCatalogFixture f(FixtureDir("keys"), {"APP"}, SqliteDriver());
  f.Schema("APP");
  f.CreateTable({"APP", "A", {{"ID", "INTEGER", 4, 0, false, 1}, {"X"}}});
  f.CreateTable({"APP", "B", {{"K1", "INTEGER", 4, 0, false, 2}, {"K2", "INTEGER", 4, 0, false, 1}}});
  // Both primary key indexes have USER_DEFINED 0. This one, named SQL240101, is found under an
  // empty name, while PK_B keeps its name.
  f.Row("SYSINDEXES", {{"NAME", "SQL240101"}, {"CREATOR", "APP"}, {"TBNAME", "A"}, {"TBCREATOR", "APP"},
                       {"COLNAMES", "+ID"}, {"UNIQUERULE", "P"}, {"UNIQUE_COLCOUNT", 1}, {"USER_DEFINED", 0}});
  // With UNIQUE_COLCOUNT 1, only the first COLNAMES entry +X forms the key; the rest, -ID, becomes
  // INCLUDE (ID DESC), the minus giving DESC. PCTFREE 10 and INDEXTYPE CLUS add "PCTFREE 10
  // CLUSTER".
  f.Row("SYSINDEXES", {{"NAME", "IX_A"}, {"CREATOR", "APP"}, {"TBNAME", "A"}, {"TBCREATOR", "APP"},
                       {"COLNAMES", "+X-ID"}, {"UNIQUERULE", "U"}, {"UNIQUE_COLCOUNT", 1}, {"IID", 2},
                       {"PCTFREE", 10}, {"INDEXTYPE", "CLUS"}});
  f.Row("SYSINDEXES", {{"NAME", "PK_B"}, {"CREATOR", "APP"}, {"TBNAME", "B"}, {"TBCREATOR", "APP"},
                       {"COLNAMES", "+K2+K1"}, {"UNIQUERULE", "P"}, {"UNIQUE_COLCOUNT", 2}, {"USER_DEFINED", 0}});
  f.Row("SYSTABLES", {{"NAME", "V"}, {"CREATOR", "APP"}, {"TYPE", "V"}});
  // Pieces are inserted as SEQNO 3, 1, 2; the definition is joined in SEQNO order: "CREATE VIEW
  // APP.V AS" + " SELECT ID" + " FROM APP.A".
  f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", "V"}, {"SEQNO", 3}, {"TEXT", " FROM APP.A"}});
  f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", "V"}, {"SEQNO", 1}, {"TEXT", "CREATE VIEW APP.V AS"}});
  f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", "V"}, {"SEQNO", 2}, {"TEXT", " SELECT ID"}});
  CDB2Database db;
  LoadFixture(f, db);
  auto* a = Entity(db, u"APP", u"A");
  ASSERT_NE(a, nullptr);
  auto* pkA = dynamic_cast<CDatabaseConstraint*>(a->FindChild(u""));
  ASSERT_NE(pkA, nullptr);
  EXPECT_EQ(pkA->m_nKind, kind::kPrimaryKey);
  EXPECT_EQ(pkA->m_strDefinition, u"(ID)");
  auto* ix = dynamic_cast<CDatabaseConstraint*>(a->FindChild(u"IX_A"));
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->m_nKind, kind::kUniqueIndex);
  EXPECT_EQ(ix->m_strDefinition, u"(X) INCLUDE (ID DESC) PCTFREE 10 CLUSTER");
  auto* b = Entity(db, u"APP", u"B");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetChildCount(), 1u);  // not user defined: only the primary key object stays
  auto* pkB = dynamic_cast<CDatabaseConstraint*>(b->FindChild(u"PK_B"));
  ASSERT_NE(pkB, nullptr);
  EXPECT_EQ(pkB->m_nKind, kind::kPrimaryKey);
  // COLNAMES "+K2+K1" fixes the key order, so K2 comes first even though K1 is the table's first
  // column.
  EXPECT_EQ(pkB->m_strDefinition, u"(K2, K1)");
  auto* v = Entity(db, u"APP", u"V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->m_strDefinition, u"CREATE VIEW APP.V AS SELECT ID FROM APP.A");
}

// Older catalogs: the replaced view or column is missing, the fallback text still loads.
TEST(CatalogLoader, FallbacksForOlderCatalogs) {
  // shape's first list (omitViews) names catalog views left out of the fixture; the second names
  // TABLE.COLUMN columns left out.
  struct TCase {
    const char* name;
    CCatalogFixture::TShape shape;
  };
  const TCase cases[] = {
      {"no_log_attribute", {{}, {"SYSTABLES.LOG_ATTRIBUTE"}}},
      {"no_compression", {{}, {"SYSCOLUMNS.COMPRESS", "SYSTABLES.COMPRESSION", "SYSTABLES.DROPRULE"}}},
            // Catalogs without identity columns have no sequences either.
      {"no_identity", {{"SYSSEQUENCES"}, {"SYSCOLUMNS.COMPRESS", "SYSCOLUMNS.IDENTITY", "SYSCOLUMNS.GENERATED"}}},
      {"no_sequences", {{"SYSSEQUENCES"}, {}}},
      {"old_sequences", {{}, {"SYSSEQUENCES.SEQTYPE", "SYSSEQUENCES.START", "SYSSEQUENCES.PRECISION"}}},
      {"no_seqno", {{}, {"SYSVIEWS.SEQNO"}}},
      {"no_enforced", {{}, {"SYSTABCONST.ENFORCED", "SYSTABCONST.ENABLEQUERYOPT"}}},
      {"old_indexes", {{}, {"SYSINDEXES.MINPCTUSED"}}},
      // No check types either: checks read every row as a check, indexes take the older text.
      {"no_check_type", {{}, {"SYSCHECKS.TYPE", "SYSTABCONST.ENFORCED", "SYSTABCONST.ENABLEQUERYOPT"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // COdbcException is caught per case, so a statement that fails despite the fallbacks is
    // reported under that case's trace and the loop goes on.
    try {
    CCatalogFixture f(FixtureDir(c.name), {"APP"}, SqliteDriver(), c.shape);
    f.Schema("APP");
    f.CreateTable({"APP", "T", {{"ID", "INTEGER", 4, 0, false, 1}}});
    // No TYPE value is given, so this check is read as a plain check, whether or not
    // SYSCHECKS.TYPE exists.
    f.Row("SYSCHECKS", {{"NAME", "CK"}, {"TBNAME", "T"}, {"TBCREATOR", "APP"}, {"TEXT", "ID > 0"}});
    f.Row("SYSTABCONST", {{"NAME", "CK"}, {"TBNAME", "T"}, {"TBCREATOR", "APP"}});
    f.Row("SYSINDEXES", {{"NAME", "IX"}, {"CREATOR", "APP"}, {"TBNAME", "T"}, {"TBCREATOR", "APP"},
                         {"COLNAMES", "+ID"}});
    f.Row("SYSSEQUENCES", {{"SEQSCHEMA", "APP"}, {"SEQNAME", "S1"}, {"SEQID", 1}, {"TYPE", "S"}});
    f.Row("SYSDATATYPES", {{"NAME", "INTEGER"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 4}});
    f.Row("SYSTABLES", {{"NAME", "V"}, {"CREATOR", "APP"}, {"TYPE", "V"}});
    f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", "V"}, {"TEXT", "CREATE VIEW APP.V AS SELECT ID FROM APP.T"}});
    CDB2Database db;
    LoadFixture(f, db);
    auto* t = Entity(db, u"APP", u"T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_columns.size(), 1u);
    EXPECT_NE(t->FindChild(u"CK"), nullptr);
    EXPECT_NE(t->FindChild(u"IX"), nullptr);
    auto* v = Entity(db, u"APP", u"V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_strDefinition, u"CREATE VIEW APP.V AS SELECT ID FROM APP.T");
    // S1 must load exactly when no catalog view is omitted; every case that omits one here omits
    // SYSSEQUENCES.
    EXPECT_EQ(Entity(db, u"APP", u"S1") != nullptr, c.shape.omitViews.empty());
    } catch (const COdbcException& e) {
      ADD_FAILURE() << U8(e.FullText());
    }
  }
}


// Routines: SQL ones keep their stored text, external ones are written from the catalog.
void RoutineFixture(CCatalogFixture& f) {
  f.Schema("APP");
  // LANGUAGE SQL with stored TEXT: the loaded definition is this TEXT verbatim.
  f.Row("SYSPROCEDURES", {{"PROCSCHEMA", "APP"}, {"PROCNAME", "P_SQL"}, {"SPECIFICNAME", "SQL240101"},
                          {"LANGUAGE", "SQL"},
                          {"TEXT", "CREATE PROCEDURE APP.P_SQL (IN A INTEGER, OUT B VARCHAR(10)) LANGUAGE SQL BEGIN END"}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "APP"}, {"ROUTINENAME", "P_SQL"}, {"SPECIFICNAME", "SQL240101"}});
  // Catalog words map to clauses: IMPLEMENTATION "mylib!entry(int)" gives EXTERNAL NAME
  // 'mylib!entry' with the parentheses dropped. GNRLNULL gives PARAMETER STYLE GENERAL WITH NULLS,
  // RESULT_SETS 2 gives DYNAMIC RESULT SETS 2, and CONTAINS_SQL R gives READS SQL DATA.
  f.Row("SYSPROCEDURES", {{"PROCSCHEMA", "APP"}, {"PROCNAME", "P_EXT"}, {"SPECIFICNAME", "P_EXT_1"},
                          {"LANGUAGE", "C"}, {"IMPLEMENTATION", "mylib!entry(int)"}, {"PARM_STYLE", "GNRLNULL"},
                          {"RESULT_SETS", 2}, {"CONTAINS_SQL", "R"}, {"DETERMINISTIC", "Y"}});
  // THREADSAFE N is the source of NOT THREADSAFE, which appears only when SYSROUTINES is present.
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "APP"}, {"ROUTINENAME", "P_EXT"}, {"SPECIFICNAME", "P_EXT_1"},
                        {"THREADSAFE", "N"}});
  f.Row("SYSPROCPARMS", {{"PROCSCHEMA", "APP"}, {"PROCNAME", "P_EXT"}, {"SPECIFICNAME", "P_EXT_1"}, {"ORDINAL", 1},
                         {"PARMNAME", "X"}, {"TYPENAME", "INTEGER"}, {"LENGTH", 4}});
  // PARM_MODE OUT and CHARACTER length 8 give "OUT Y CHAR(8)"; parameter X has no mode and is
  // written as IN.
  f.Row("SYSPROCPARMS", {{"PROCSCHEMA", "APP"}, {"PROCNAME", "P_EXT"}, {"SPECIFICNAME", "P_EXT_1"}, {"ORDINAL", 2},
                         {"PARMNAME", "Y"}, {"TYPENAME", "CHARACTER"}, {"LENGTH", 8}, {"PARM_MODE", "OUT"}});
  // External scalar function with a cast-from type.
  f.Row("SYSFUNCTIONS", {{"NAME", "F_EXT"}, {"SCHEMA", "APP"}, {"SPECIFIC", "SQL240102"}, {"ORIGIN", "E"},
                         {"IMPLEMENTATION", "flib!fext"}, {"VARIANT", "N"}, {"NULLCALL", "Y"}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "APP"}, {"ROUTINENAME", "F_EXT"}, {"SPECIFICNAME", "SQL240102"},
                        {"ROUTINETYPE", "F"}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_EXT"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "SQL240102"}, {"ROWTYPE", "P"},
                         {"TYPENAME", "INTEGER"}, {"LENGTH", 4}});
  // The ROWTYPE C row becomes the RETURNS type DECIMAL(9, 2) and the R row the CAST FROM DOUBLE.
  // VARIANT N gives DETERMINISTIC and NULLCALL Y gives CALLED ON NULL INPUT.
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_EXT"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "SQL240102"}, {"ROWTYPE", "C"},
                         {"ORDINAL", 0}, {"TYPENAME", "DECIMAL"}, {"LENGTH", 9}, {"SCALE", 2}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_EXT"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "SQL240102"}, {"ROWTYPE", "R"},
                         {"ORDINAL", 0}, {"TYPENAME", "DOUBLE"}, {"LENGTH", 8}});
  // Table function.
  f.Row("SYSFUNCTIONS", {{"NAME", "F_TAB"}, {"SCHEMA", "APP"}, {"SPECIFIC", "F_TAB_1"}, {"ORIGIN", "E"},
                         {"TYPE", "T"}, {"IMPLEMENTATION", "flib!ftab"}, {"CARDINALITY", 100}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "APP"}, {"ROUTINENAME", "F_TAB"}, {"SPECIFICNAME", "F_TAB_1"},
                        {"ROUTINETYPE", "F"}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_TAB"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "F_TAB_1"}, {"ROWTYPE", "P"},
                         {"PARMNAME", "N"}, {"TYPENAME", "VARCHAR"}, {"LENGTH", 20}});
  // TYPE T makes F_TAB a table function: its R rows, ordered by ORDINAL, form RETURNS TABLE(K
  // INTEGER, V VARCHAR(30)).
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_TAB"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "F_TAB_1"}, {"ROWTYPE", "R"},
                         {"ORDINAL", 1}, {"PARMNAME", "K"}, {"TYPENAME", "INTEGER"}, {"LENGTH", 4}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "F_TAB"}, {"FSCHEMA", "APP"}, {"FSPECIFIC", "F_TAB_1"}, {"ROWTYPE", "R"},
                         {"ORDINAL", 2}, {"PARMNAME", "V"}, {"TYPENAME", "VARCHAR"}, {"LENGTH", 30}});
  // SQL-bodied function.
  f.Row("SYSFUNCTIONS", {{"NAME", "F_SQL"}, {"SCHEMA", "APP"}, {"SPECIFIC", "F_SQL_1"}, {"ORIGIN", "Q"},
                         {"BODY", "CREATE FUNCTION APP.F_SQL (X INTEGER) RETURNS INTEGER RETURN X + 1"}});
  // ORIGIN Q marks an SQL-bodied function; its definition is the BODY text verbatim.
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "APP"}, {"ROUTINENAME", "F_SQL"}, {"SPECIFICNAME", "F_SQL_1"},
                        {"ROUTINETYPE", "F"}});
}

TEST(CatalogLoader, ProceduresAndFunctions) {
  struct TCase {
    const char* name;
    CCatalogFixture::TShape shape;
    bool threadSafe;  // the THREADSAFE word comes from SYSROUTINES
  };
  const TCase cases[] = {
      {"routines", {}, true},
      {"no_routines", {{"SYSROUTINES"}, {}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCatalogFixture f(FixtureDir(c.name), {"APP"}, SqliteDriver(), c.shape);
    RoutineFixture(f);
    CDB2Database db;
    LoadFixture(f, db, "UID=alice", kAll | kind::kProcedure | kind::kFunction);
    // Routine entities are keyed by name plus the list of all parameter types, OUT ones included,
    // e.g. "P_EXT(INTEGER, CHAR(8))".
    auto* pSql = Entity(db, u"APP", u"P_SQL(INTEGER, VARCHAR(10))");
    ASSERT_NE(pSql, nullptr);
    EXPECT_EQ(pSql->m_strDefinition,
              u"CREATE PROCEDURE APP.P_SQL (IN A INTEGER, OUT B VARCHAR(10)) LANGUAGE SQL BEGIN END");
    auto* pExt = Entity(db, u"APP", u"P_EXT(INTEGER, CHAR(8))");
    ASSERT_NE(pExt, nullptr);
    EXPECT_EQ(pExt->m_strDefinition,
              String(u"CREATE PROCEDURE APP.P_EXT(IN X INTEGER, OUT Y CHAR(8)) SPECIFIC P_EXT_1 DYNAMIC RESULT SETS 2 "
                     u"EXTERNAL NAME 'mylib!entry' LANGUAGE C PARAMETER STYLE GENERAL WITH NULLS DETERMINISTIC FENCED") +
                  (c.threadSafe ? u" NOT THREADSAFE" : u"") +
                  u" CALLED ON NULL INPUT READS SQL DATA" + (c.threadSafe ? u" EXTERNAL ACTION OLD SAVEPOINT LEVEL" : u"") +
                  u" PROGRAM TYPE SUB NO DBINFO");
    auto* fExt = Entity(db, u"APP", u"F_EXT(INTEGER)");
    ASSERT_NE(fExt, nullptr);
    EXPECT_EQ(fExt->m_strDefinition,
              u"CREATE FUNCTION APP.F_EXT(INTEGER) RETURNS DECIMAL(9, 2) CAST FROM DOUBLE EXTERNAL NAME 'flib!fext' "
              u"LANGUAGE C PARAMETER STYLE SQL DETERMINISTIC FENCED CALLED ON NULL INPUT NO SQL NO EXTERNAL ACTION NO "
              u"SCRATCHPAD NO FINAL CALL ALLOW PARALLEL NO DBINFO");
    auto* fTab = Entity(db, u"APP", u"F_TAB(VARCHAR(20))");
    ASSERT_NE(fTab, nullptr);
    // Only the prefix and the CARDINALITY clause are checked; the clauses between them are not
    // compared.
    EXPECT_EQ(fTab->m_strDefinition.rfind(
                  u"CREATE FUNCTION APP.F_TAB(N VARCHAR(20)) RETURNS TABLE(K INTEGER, V VARCHAR(30)) SPECIFIC F_TAB_1 ", 0),
              0u)
        << U8(fTab->m_strDefinition);
    EXPECT_NE(fTab->m_strDefinition.find(u" CARDINALITY 100"), String::npos);
    auto* fSql = Entity(db, u"APP", u"F_SQL(INTEGER)");
    ASSERT_NE(fSql, nullptr);
    EXPECT_EQ(fSql->m_strDefinition, u"CREATE FUNCTION APP.F_SQL (X INTEGER) RETURNS INTEGER RETURN X + 1");
  }
}


// Fallbacks that no missing column provokes: an injected failure of the first texts.
TEST(CatalogLoader, FallbacksAfterInjectedFailures) {
  struct TCase {
    const char* name;
    CCatalogFixture::TShape shape;
    const char* fail;  // statements containing this text fail
  };
  const TCase cases[] = {
      {"view_text_cast", {}, "CAST(v.Text AS Long VarChar)"},
      {"trigger_text_cast", {}, "CAST(t.Text AS Long VarChar)"},
      {"procedure_text", {}, "c.Text AS Text"},
      {"old_procedures", {{"SYSROUTINES"}, {"SYSPROCEDURES.TEXT_BODY_OFFSET", "SYSPROCEDURES.CLASS"}}, ""},
      {"old_functions", {{"SYSROUTINES"}, {"SYSFUNCTIONS.CLASS"}}, ""},
      {"function_body_cast", {}, "THEN c.Body ELSE"},
      {"no_load_auth", {{}, {"SYSDBAUTH.LOADAUTH"}}, ""},
      {"no_sequence_auth", {{"SYSSEQUENCEAUTH", "SYSROUTINEAUTH"}, {}}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCatalogFixture f(FixtureDir(c.name), {"APP"}, SqliteDriver(), c.shape);
    RoutineFixture(f);
    f.CreateTable({"APP", "T", {{"ID"}}});
    f.Row("SYSTABLES", {{"NAME", "V"}, {"CREATOR", "APP"}, {"TYPE", "V"}});
    f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", "V"}, {"TEXT", "CREATE VIEW APP.V AS SELECT ID FROM APP.T"}});
    f.Row("SYSTRIGGERS", {{"NAME", "TR"}, {"TBNAME", "T"}, {"TBCREATOR", "APP"},
                          {"TEXT", "CREATE TRIGGER APP.TR AFTER INSERT ON APP.T FOR EACH ROW VALUES(1)"}});
    f.Row("SYSDBAUTH", {{"GRANTEE", "PUBLIC"}, {"GRANTEETYPE", "G"}, {"CONNECTAUTH", "Y"}});
    f.Row("SYSTABAUTH", {{"GRANTEE", "BOB"}, {"TCREATOR", "APP"}, {"TTNAME", "T"}, {"SELECTAUTH", "Y"}});
    CDB2Database db;
    std::string extra = "UID=alice";
    // *c.fail is false for the empty text, so only real patterns add SimFail. The braces keep
    // spaces and punctuation inside one value.
    if (*c.fail) extra += std::string(";SimFail={") + c.fail + "}";
    const std::uint32_t all = kAll | kind::kProcedure | kind::kFunction | kind::kPrivilege | kind::kDatabase;
    // Every injected failure must be absorbed by the loader itself; any exception leaving Load
    // fails the case.
    ASSERT_NO_THROW(LoadFixture(f, db, extra, all, all | kind::kPrivilege));
    auto* v = Entity(db, u"APP", u"V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_strDefinition, u"CREATE VIEW APP.V AS SELECT ID FROM APP.T");
    auto* tr = Entity(db, u"APP", u"TR");
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->m_strDefinition.rfind(u"CREATE TRIGGER APP.TR", 0), 0u);
    EXPECT_NE(Entity(db, u"APP", u"P_EXT(INTEGER, CHAR(8))"), nullptr);
    EXPECT_NE(Entity(db, u"APP", u"F_EXT(INTEGER)"), nullptr);
    auto* fSql = Entity(db, u"APP", u"F_SQL(INTEGER)");
    ASSERT_NE(fSql, nullptr);
    EXPECT_EQ(fSql->m_strDefinition, u"CREATE FUNCTION APP.F_SQL (X INTEGER) RETURNS INTEGER RETURN X + 1");
    // PUBLIC's CONNECT grant hangs on the database object itself, while BOB's table grant hangs on
    // the table as "USER BOB".
    EXPECT_NE(db.FindChild(u"PUBLIC"), nullptr);
    EXPECT_NE(Entity(db, u"APP", u"T")->FindChild(u"USER BOB"), nullptr);
  }
}

// The invalid-only load (recover and drop tools) reads only the invalid views and triggers.
TEST(CatalogLoader, InvalidOnlyLoadsInvalidViewsAndTriggers) {
  CCatalogFixture f(FixtureDir("invalid"), {"APP"}, SqliteDriver());
  f.Schema("APP");
  f.CreateTable({"APP", "T", {{"ID"}}});
  for (const char* name : {"GOOD", "BAD"}) {
    f.Row("SYSTABLES", {{"NAME", name}, {"CREATOR", "APP"}, {"TYPE", "V"}});
    // VALID X marks BAD and Y marks GOOD, for both the view and its trigger.
    f.Row("SYSVIEWS", {{"CREATOR", "APP"}, {"NAME", name}, {"VALID", name == std::string("BAD") ? "X" : "Y"},
                       {"TEXT", std::string("CREATE VIEW APP.") + name + " AS SELECT ID FROM APP.T"}});
    f.Row("SYSTRIGGERS", {{"NAME", std::string("TR_") + name}, {"TBNAME", "T"}, {"TBCREATOR", "APP"},
                          {"VALID", name == std::string("BAD") ? "X" : "Y"}, {"TEXT", "CREATE TRIGGER x"}});
  }
  CDB2Database db;
  // No SID list is given, so SimSqlId=APP makes APP the schema read; kInvalidOnly narrows views
  // and triggers to the invalid ones.
  LoadFixture(f, db, "UID=alice;SimSqlId=APP", kind::kView | kind::kTrigger | kind::kInvalidOnly);
  auto* bad = Entity(db, u"APP", u"BAD");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->m_strDefinition, u"CREATE VIEW APP.BAD AS SELECT ID FROM APP.T");
  EXPECT_EQ(Entity(db, u"APP", u"GOOD"), nullptr);
  EXPECT_NE(Entity(db, u"APP", u"TR_BAD"), nullptr);
  EXPECT_EQ(Entity(db, u"APP", u"TR_GOOD"), nullptr);
}

// Privileges: held and grantable bits, grantee kinds, the current user left out while the
// option is indeterminate, DBADM holders never loaded.
TEST(CatalogLoader, PrivilegesWithIndeterminateAndDbadmRules) {
  CCatalogFixture f(FixtureDir("privileges"), {"APP"}, SqliteDriver());
  f.Schema("APP");
  f.CreateTable({"APP", "T", {{"ID"}}});
  f.Row("SYSINDEXES", {{"NAME", "IX"}, {"CREATOR", "APP"}, {"TBNAME", "T"}, {"TBCREATOR", "APP"}, {"COLNAMES", "+ID"}});
  f.Row("SYSSEQUENCES", {{"SEQSCHEMA", "APP"}, {"SEQNAME", "S1"}, {"SEQID", 7}});
  f.Row("SYSDATATYPES", {{"NAME", "INTEGER"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 4}});
  // DBA1 holds DBADM. Its table grant below is never loaded, and since the connected user is
  // ALICE, m_bDbaUser stays false.
  f.Row("SYSDBAUTH", {{"GRANTEE", "DBA1"}, {"DBADMAUTH", "Y"}});
  f.Row("SYSDBAUTH", {{"GRANTEE", "PUBLIC"}, {"GRANTEETYPE", "G"}, {"CONNECTAUTH", "Y"}});
  f.Row("SYSSCHEMAAUTH", {{"GRANTEE", "BOB"}, {"SCHEMANAME", "APP"}, {"CREATEINAUTH", "G"}});
  // G sets only the grantable bit and Y only the held bit. BOB's SELECT G and INSERT Y give held
  // 0x40000 and grantable 0x100000; DEVS's SELECT Y giving held 0x100000 confirms which bit is
  // SELECT.
  f.Row("SYSTABAUTH", {{"GRANTEE", "BOB"}, {"TCREATOR", "APP"}, {"TTNAME", "T"}, {"SELECTAUTH", "G"},
                       {"INSERTAUTH", "Y"}});
  // GRANTEETYPE G makes the child name start with GROUP instead of USER.
  f.Row("SYSTABAUTH", {{"GRANTEE", "DEVS"}, {"GRANTEETYPE", "G"}, {"TCREATOR", "APP"}, {"TTNAME", "T"},
                       {"SELECTAUTH", "Y"}});
  // ALICE is the connected user; her CONTROL grant is loaded only when kPrivilege is in the detail
  // mask.
  f.Row("SYSTABAUTH", {{"GRANTEE", "ALICE"}, {"TCREATOR", "APP"}, {"TTNAME", "T"}, {"CONTROLAUTH", "Y"}});
  f.Row("SYSTABAUTH", {{"GRANTEE", "DBA1"}, {"TCREATOR", "APP"}, {"TTNAME", "T"}, {"SELECTAUTH", "Y"}});
  f.Row("SYSINDEXAUTH", {{"GRANTEE", "BOB"}, {"CREATOR", "APP"}, {"NAME", "IX"}, {"CONTROLAUTH", "Y"}});
  f.Row("SYSSEQUENCEAUTH", {{"GRANTEE", "BOB"}, {"SEQSCHEMA", "APP"}, {"SEQNAME", "S1"}, {"SEQID", 7},
                            {"USAGEAUTH", "Y"}});
  const std::uint32_t load = kAll | kind::kPrivilege | kind::kDatabase;
  const std::uint32_t detail = kind::kTable | kind::kSequence | kind::kSchema | kind::kDatabase;
  // Without kPrivilege in detail the option counts as indeterminate, and the current user's grants
  // are left out.
  for (const bool determinate : {false, true}) {
    SCOPED_TRACE(determinate ? "checked" : "indeterminate");
    CDB2Database db;
    LoadFixture(f, db, "UID=alice", load, detail | (determinate ? kind::kPrivilege : 0));
    auto* t = Entity(db, u"APP", u"T");
    ASSERT_NE(t, nullptr);
    auto* bob = dynamic_cast<CDatabasePrivilege*>(t->FindChild(u"USER BOB"));
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->m_nHeld, 0x40000u);
    EXPECT_EQ(bob->m_nGrantable, 0x100000u);
    auto* devs = dynamic_cast<CDatabasePrivilege*>(t->FindChild(u"GROUP DEVS"));
    ASSERT_NE(devs, nullptr);
    EXPECT_EQ(devs->m_nHeld, 0x100000u);
    EXPECT_EQ(t->FindChild(u"USER DBA1"), nullptr);
    EXPECT_EQ(t->FindChild(u"USER ALICE") != nullptr, determinate);
    EXPECT_FALSE(db.m_bDbaUser);
    auto* ix = t->FindChild(u"IX");
    ASSERT_NE(ix, nullptr);
    EXPECT_NE(ix->FindChild(u"USER BOB"), nullptr);
    auto* s1 = Entity(db, u"APP", u"S1");
    ASSERT_NE(s1, nullptr);
    auto* usage = dynamic_cast<CDatabasePrivilege*>(s1->FindChild(u"USER BOB"));
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->m_nHeld, 0x4000u);
    // CREATEINAUTH G on the schema shows up only as the grantable bit 0x1000 on the schema object.
    auto* createIn = dynamic_cast<CDatabasePrivilege*>(db.FindSchema(u"APP")->FindChild(u"USER BOB"));
    ASSERT_NE(createIn, nullptr);
    EXPECT_EQ(createIn->m_nGrantable, 0x1000u);
    auto* connect = dynamic_cast<CDatabasePrivilege*>(db.FindChild(u"PUBLIC"));
    ASSERT_NE(connect, nullptr);
    // PUBLIC's CONNECTAUTH Y yields held 8 on the database-level privilege.
    EXPECT_EQ(connect->m_nHeld, 8u);
  }
}

}  // namespace
}  // namespace morvane::test
