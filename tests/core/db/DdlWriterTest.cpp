// The DDL every object of the model writes: golden texts from small models, the sequence
// attribute rules, privileges, exact names and literals, and the reader taking back what the
// writer wrote.
#include <gtest/gtest.h>

#include "core/db/ModelTestSupport.h"

namespace morvane::test {
namespace {

// These statements switch the stop-on-error option s off and on. In the expected scripts, drops
// follow kOff and creates follow kOn.
constexpr const char16_t* kOff = u"UPDATE COMMAND OPTIONS USING s OFF;\r\n";
constexpr const char16_t* kOn = u"UPDATE COMMAND OPTIONS USING s ON;\r\n";

String Join(std::initializer_list<StringView> pieces) {
  String out;
  for (StringView p : pieces) out += p;
  return out;
}

// APP is the current schema, so objects in APP are written unqualified and objects in HR are
// prefixed with HR., as the expected texts show.
class DdlWriter : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    m_app = Schema(u"APP");
    m_hr = Schema(u"HR");
    m_db->m_pCurrentSchema = m_app;
  }
  // The DDL of `object`, starting with the stop-on-error option in the state `stopOn`.
  String Ddl(IDatabaseObject& object, bool drop, bool create, bool stopOn = true) {
    // Bit 0 records the option state the script is assumed to start in. The writer emits kOff or
    // kOn only when it changes that state. A create starting from on therefore has no leading
    // option line, while one starting from off begins with kOn.
    m_db->m_nCommandOptions = stopOn ? 1 : 0;
    String script;
    object.WriteDdl(script, drop, create, 0);
    return script;
  }
  // Each call makes a new sequence S1, S2 and so on from the counter, so cases never share a name.
  // The attributes under test come from the fields, not from the fixed definition text.
  CDB2DatabaseEntity* Sequence(std::int64_t start, std::int64_t increment, std::int64_t min, std::int64_t max,
                               std::int64_t cache, std::uint8_t flags) {
    auto* s = Entity(kind::kSequence, m_app, u"S" + FormatInt64(++m_nSequences), u"CREATE SEQUENCE APP.S");
    s->m_nStart = start;
    s->m_nIncrement = increment;
    s->m_nMinValue = min;
    s->m_nMaxValue = max;
    s->m_nCache = cache;
    s->m_nTableFlags = flags;
    return s;
  }

  CDB2DatabaseSchema* m_app = nullptr;
  CDB2DatabaseSchema* m_hr = nullptr;
  int m_nSequences = 0;
};

// Both flags set means NO CYCLE and NO ORDER, which are implicit and never written; with neither
// set the attributes read CYCLE ORDER.
constexpr std::uint8_t kNoCycleNoOrder = CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder;

TEST_F(DdlWriter, TableWithColumnsIdentityClausesAndComments) {
  // The fourth argument of Entity is the definition text; for a table it becomes the last clause
  // of the create.
  auto* t = Entity(kind::kTable, m_app, u"ORDERS", u"ORGANIZE BY ((REGION))");
  // As the expected text shows, type code 4 is written INTEGER, 12 is VARCHAR with the third
  // argument as its length, and 1 is CHAR.
  CDatabaseColumn id = Column(u"ID", 4);
  id.m_bNullable = false;
  id.m_nIdentity = 1;
  id.m_strAttributes = u"GENERATED ALWAYS AS IDENTITY";
  // A name that is already delimited is written as given. Names are padded to 20 characters before
  // the type, and the 25-character A_VERY_LONG_COLUMN_NAME_X gets a single space instead.
  CDatabaseColumn note = Column(u"\"note \"\"x\"\"\"", 12, 200);
  note.m_strRemarks = u"Customer's note";
  CDatabaseColumn region = Column(u"A_VERY_LONG_COLUMN_NAME_X", 1, 2);
  region.m_strAttributes = u"DEFAULT 'EU'";
  t->m_columns = {id, note, region};
  // For a table, m_nStart and m_nIncrement feed the identity column, giving START WITH 100
  // INCREMENT BY 10 after its GENERATED clause.
  t->m_nStart = 100;
  t->m_nIncrement = 10;
  // The clauses come out as DATA CAPTURE CHANGES, NOT LOGGED INITIALLY, VALUE COMPRESSION, WITH
  // RESTRICT ON DROP. The restrict flag also makes the drop first remove the restriction with an
  // ALTER TABLE.
  t->m_nTableFlags = kNoCycleNoOrder | CDB2DatabaseEntity::kDataCaptureChanges |
                     CDB2DatabaseEntity::kNotLoggedInitially | CDB2DatabaseEntity::kValueCompression |
                     CDB2DatabaseEntity::kRestrictOnDrop;
  t->m_strTablespace = u"DATA1";
  // Only a tablespace name needing delimiters is quoted: index space contains a blank, while DATA1
  // and LOBS do not.
  t->m_strIndexTablespace = u"index space";
  t->m_strLongTablespace = u"LOBS";
  // Quotes in remarks are doubled inside the COMMENT literals, both for the table and for the note
  // column.
  t->m_strRemarks = u"Orders 'open'";

  EXPECT_EQ(Ddl(*t, true, true),
            Join({kOff, u"ALTER TABLE ORDERS DROP RESTRICT ON DROP;\r\n", u"DROP TABLE ORDERS;\r\n", kOn,
                  u"CREATE TABLE ORDERS(\r\n"
                  u"ID                  INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 10),\r\n"
                  u"\"note \"\"x\"\"\"        VARCHAR(200),\r\n"
                  u"A_VERY_LONG_COLUMN_NAME_X CHAR(2) DEFAULT 'EU')"
                  u" DATA CAPTURE CHANGES NOT LOGGED INITIALLY VALUE COMPRESSION WITH RESTRICT ON DROP"
                  u" IN DATA1 INDEX IN \"index space\" LONG IN LOBS ORGANIZE BY ((REGION));\r\n",
                  u"COMMENT ON TABLE ORDERS IS 'Orders ''open''';\r\n",
                  u"COMMENT ON COLUMN ORDERS.\"note \"\"x\"\"\" IS 'Customer''s note';\r\n"}));

  // A plain table in another schema: qualified, no clauses, no identity attributes.
  auto* plain = Entity(kind::kTable, m_hr, u"lower");
  plain->m_columns = {Column(u"C", 4)};
  plain->m_nTableFlags = kNoCycleNoOrder;
  // A drop alone ends with the option still off; no trailing kOn is written.
  EXPECT_EQ(Ddl(*plain, true, false), Join({kOff, u"DROP TABLE HR.\"lower\";\r\n"}));
  EXPECT_EQ(Ddl(*plain, false, true, false),
            Join({kOn, u"CREATE TABLE HR.\"lower\"(\r\nC                   INTEGER);\r\n"}));
  // Without columns the table writes nothing at all, not even an option line.
  plain->m_columns.clear();
  EXPECT_EQ(Ddl(*plain, false, true), u"");
}

// The writer's create statement, parsed back into a fresh entity, must give the same flags,
// tablespaces and trailing definition clause.
TEST_F(DdlWriter, WhatTheTableWriterWritesTheDdlReaderTakesBack) {
  auto* t = Entity(kind::kTable, m_hr, u"T", u"ORGANIZE BY KEY SEQUENCE(ID STARTING 1 ENDING 100) ALLOW OVERFLOW");
  t->m_columns = {Column(u"ID", 4)};
  t->m_nTableFlags = kNoCycleNoOrder | CDB2DatabaseEntity::kDataCaptureChanges | CDB2DatabaseEntity::kRestrictOnDrop;
  // The stored name already carries its quotes and comes back unchanged.
  t->m_strTablespace = u"\"ts 1\"";
  t->m_strLongTablespace = u"LONGS";
  const String script = Ddl(*t, false, true);
  // ParseDdl is given a single statement without its terminator, so the text is cut at the last
  // ;\r\n.
  const std::size_t end = script.rfind(u";\r\n");
  ASSERT_NE(end, String::npos);

  CDB2DatabaseEntity back(kind::kTable, m_hr);
  ASSERT_TRUE(m_db->ParseDdl(StringView(script).substr(0, end), back)) << Utf16ToUtf8(script);
  // Only the low four flag bits are compared between the original and the parsed table.
  EXPECT_EQ(back.m_nTableFlags & 0x0F, t->m_nTableFlags & 0x0F);
  EXPECT_EQ(back.m_strTablespace, t->m_strTablespace);
  // No index tablespace was set, and none is read back.
  EXPECT_EQ(back.m_strIndexTablespace, std::nullopt);
  EXPECT_EQ(back.m_strLongTablespace, t->m_strLongTablespace);
  EXPECT_EQ(back.m_strDefinition, t->m_strDefinition);
}

struct TSequenceCase {
  const char* name;
  std::int64_t start, increment, min, max, cache;
  std::uint8_t flags;
  const char16_t* attributes;
};

TEST_F(DdlWriter, SequenceAttributesAreWrittenOnlyWhereTheyDifferFromTheImplicitOnes) {
  // big and the 5000000000 start lie beyond the 32-bit range and must appear digit for digit.
  const std::int64_t big = 9000000000000LL;
  // For an ascending sequence, these values are implicit: minimum 1, start equal to the minimum,
  // cache 20, and NO CYCLE NO ORDER. The maxima 32767, 2147483647 and INT64_MAX are all left out,
  // while 9000000000000 is written. A start of -1 with minimum 1 writes no START WITH, but start 1
  // above minimum -5 does.
  const TSequenceCase cases[] = {
      {"start only", 5, 1, 1, 2147483647, 20, kNoCycleNoOrder, u" START WITH 5"},
      {"all implicit", -1, 1, 1, INT64_MAX, 20, kNoCycleNoOrder, u""},
      {"start at the minimum", 1, 1, 1, 32767, 20, kNoCycleNoOrder, u""},
      {"64-bit values in full", 5000000000LL, 3000000000LL, 1, big, 20, kNoCycleNoOrder,
       u" START WITH 5000000000 INCREMENT BY 3000000000 MAXVALUE 9000000000000"},
      {"no cache", -1, 1, 1, INT64_MAX, 1, kNoCycleNoOrder, u" NO CACHE"},
      {"cache", -1, 1, 1, INT64_MAX, 50, kNoCycleNoOrder, u" CACHE 50"},
      {"cache is not written with ORDER", -1, 1, 1, INT64_MAX, 50, CDB2DatabaseEntity::kNoCycle, u" ORDER"},
      {"cycle and order", -1, 1, 1, INT64_MAX, 20, 0, u" CYCLE ORDER"},
      {"a minimum below 1", -100, 1, -100, INT64_MAX, 20, kNoCycleNoOrder, u" MINVALUE -100"},
      {"start 1 above a lower minimum", 1, 1, -5, INT64_MAX, 20, kNoCycleNoOrder, u" START WITH 1 MINVALUE -5"},
      {"descending, implicit", -1, -1, -2147483648LL, -1, 20, kNoCycleNoOrder, u" INCREMENT BY -1"},
      {"descending from below its maximum", -10, -2, -2147483648LL, -1, 20, kNoCycleNoOrder,
       u" START WITH -10 INCREMENT BY -2"},
      {"descending with a minimum", 100, -1, 0, 100, 20, kNoCycleNoOrder, u" INCREMENT BY -1 MINVALUE 0 MAXVALUE 100"},
  };
  // In the descending cases, minimum -2147483648 with maximum -1 leaves only INCREMENT BY -1.
  // Start -10 below maximum -1 adds START WITH -10. Start 100 equal to maximum 100 writes no START
  // WITH, but MINVALUE 0 and MAXVALUE 100 appear. A cache of 50 is dropped once kNoOrder is clear
  // and ORDER is written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDB2DatabaseEntity* s = Sequence(c.start, c.increment, c.min, c.max, c.cache, c.flags);
    EXPECT_EQ(s->GetSequenceAttributes(), c.attributes);

    // The reader takes the statement back to the same attributes (it knows the implicit values
    // of ascending sequences only).
    if (c.increment < 0) continue;
    String script = Ddl(*s, false, true);
    ASSERT_TRUE(script.ends_with(u";\r\n"));
    // The three terminator characters ;\r\n are stripped before parsing.
    script.resize(script.size() - 3);
    CDB2DatabaseEntity back(kind::kSequence, m_app);
    ASSERT_TRUE(m_db->ParseDdl(script, back)) << Utf16ToUtf8(script);
    EXPECT_EQ(back.GetSequenceAttributes(), c.attributes);
  }
}

// The data type comes from the definition text while START WITH comes from m_nStart. NO CYCLE in
// the text is implicit and disappears from the written create.
TEST_F(DdlWriter, SequenceKeepsItsDataTypeAndComment) {
  auto* s = Entity(kind::kSequence, m_hr, u"IDS", u"CREATE SEQUENCE HR.IDS AS DECIMAL(20, 0) START WITH 7 NO CYCLE");
  s->m_nStart = 7;
  s->m_nTableFlags = kNoCycleNoOrder;
  s->m_strRemarks = u"ids";
  EXPECT_EQ(Ddl(*s, true, true), Join({kOff, u"DROP SEQUENCE HR.IDS;\r\n", kOn,
                                       u"CREATE SEQUENCE HR.IDS AS DECIMAL(20, 0) START WITH 7;\r\n",
                                       u"COMMENT ON SEQUENCE HR.IDS IS 'ids';\r\n"}));
}

struct TDefinitionCase {
  const char* name;
  std::uint32_t kind;
  const char16_t* objectName;
  const char16_t* definition;
  const char16_t* drop;
};

// Each definition is written verbatim as the create. It is preceded by a drop naming the object's
// kind and name, unqualified since every case sits in APP. Routine names carry their parameter
// types, and a parenthesis inside a delimited name is kept intact.
TEST_F(DdlWriter, ObjectsWithADefinitionTextWriteItAsTheirCreate) {
  const TDefinitionCase cases[] = {
      {"view", kind::kView, u"V", u"CREATE VIEW V AS SELECT 1 AS ONE FROM SYSIBM.SYSDUMMY1", u"DROP VIEW V;\r\n"},
      {"alias", kind::kAlias, u"A", u"CREATE SYNONYM APP.A FOR HR.T", u"DROP SYNONYM A;\r\n"},
      {"trigger", kind::kTrigger, u"TR",
       u"CREATE TRIGGER TR AFTER INSERT ON T FOR EACH ROW MODE DB2SQL UPDATE U SET N = N + 1",
       u"DROP TRIGGER TR;\r\n"},
      {"function", kind::kFunction, u"F(INTEGER)",
       u"CREATE FUNCTION APP.F(X INTEGER) RETURNS INTEGER LANGUAGE SQL RETURN X + 1",
       u"DROP FUNCTION F(INTEGER);\r\n"},
      {"procedure", kind::kProcedure, u"\"p\"(VARCHAR(10))",
       u"CREATE PROCEDURE APP.\"p\"(IN X VARCHAR(10)) LANGUAGE SQL BEGIN END", u"DROP PROCEDURE \"p\"(VARCHAR(10));\r\n"},
      {"routine name with a parenthesis", kind::kFunction, u"\"f(x)\"(CHAR(1))",
       u"CREATE FUNCTION \"f(x)\"(C CHAR(1)) RETURNS INTEGER RETURN 1", u"DROP FUNCTION \"f(x)\"(CHAR(1));\r\n"},
      {"distinct type", kind::kDistinctType, u"MONEY", u"CREATE DISTINCT TYPE APP.MONEY AS DECIMAL(9, 2) WITH COMPARISONS",
       u"DROP DISTINCT TYPE MONEY;\r\n"},
      {"tablespace", kind::kTablespace, u"TS", u"CREATE TABLESPACE TS MANAGED BY AUTOMATIC STORAGE",
       u"DROP TABLESPACE TS;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* e = Entity(c.kind, m_app, c.objectName, c.definition);
    ASSERT_NE(e, nullptr);
    e->m_strRemarks = u"it's";
    const String name = e->IsKind(kind::kRoutines) ? String(c.objectName) : String(c.objectName);
    // The comment line uses the kind name and the object name, with the apostrophe of it's
    // doubled.
    EXPECT_EQ(Ddl(*e, true, true),
              Join({kOff, c.drop, kOn, c.definition, u";\r\n",
                    Format(u"COMMENT ON %s %s IS 'it''s';\r\n", e->GetKindName(), name)}));
    // An object without a text writes no create.
    e->m_strDefinition.clear();
    EXPECT_EQ(Ddl(*e, false, true), u"");
  }
}

// This view entity's definition creates a table from a query. It is dropped with DROP TABLE,
// followed by REFRESH TABLE after its create, and commented ON TABLE.
TEST_F(DdlWriter, SummaryTableIsDroppedAsATableAndRefreshedAfterItsCreate) {
  auto* s = Entity(kind::kView, m_app, u"TOTALS",
                   u"CREATE TABLE TOTALS AS (SELECT K, COUNT(*) AS N FROM T GROUP BY K) DATA INITIALLY DEFERRED "
                   u"REFRESH DEFERRED");
  s->m_strRemarks = u"sums";
  EXPECT_EQ(Ddl(*s, true, true),
            Join({kOff, u"DROP TABLE TOTALS;\r\n", kOn, s->m_strDefinition, u";\r\n", u"REFRESH TABLE TOTALS;\r\n",
                  u"COMMENT ON TABLE TOTALS IS 'sums';\r\n"}));
}

TEST_F(DdlWriter, KeysIndexesAndConstraints) {
  auto* t = Entity(kind::kTable, m_hr, u"T");
  // Constraint takes the kind, the table, a name and the text after the key words. An empty name
  // gives the unnamed ADD PRIMARY KEY and DROP PRIMARY KEY forms.
  auto* pk = Constraint(kind::kPrimaryKey, t, u"", u"(ID)");
  auto* named = Constraint(kind::kPrimaryKey, Entity(kind::kTable, m_app, u"U"), u"PK_U", u"(A, B)");
  // Index statements are qualified with the schema of their table, so both HR.UX and HR.T appear.
  auto* ux = Constraint(kind::kUniqueIndex, t, u"UX", u"(CODE) INCLUDE (NAME) PCTFREE 10");
  auto* ix = Constraint(kind::kIndex, t, u"\"ix\"", u"(NAME DESC)");
  ix->m_strRemarks = u"by name";
  // Here the check has only kQueryOptimization and gets NOT ENFORCED. The foreign key below has
  // only kEnforced and gets DISABLE QUERY OPTIMIZATION.
  auto* ck = Constraint(kind::kCheck, t, u"CK", u"(N > 0)");
  ck->m_nFlags = CDatabaseConstraint::kQueryOptimization;
  ck->m_strRemarks = u"positive";
  auto* fk = Constraint(kind::kForeignKey, t, u"FK", u"(U) REFERENCES APP.U(A) ON DELETE CASCADE");
  fk->m_nFlags = CDatabaseConstraint::kEnforced;

  EXPECT_EQ(Ddl(*pk, true, true),
            Join({kOff, u"ALTER TABLE HR.T DROP PRIMARY KEY;\r\n", kOn, u"ALTER TABLE HR.T ADD PRIMARY KEY (ID);\r\n"}));
  // A create alone, starting from the default state on, has no option line before it; table U in
  // APP stays unqualified.
  EXPECT_EQ(Ddl(*named, false, true), u"ALTER TABLE U ADD CONSTRAINT PK_U PRIMARY KEY (A, B);\r\n");
  EXPECT_EQ(Ddl(*ux, true, true), Join({kOff, u"DROP INDEX HR.UX;\r\n", kOn,
                                         u"CREATE UNIQUE INDEX HR.UX ON HR.T(CODE) INCLUDE (NAME) PCTFREE 10;\r\n"}));
  EXPECT_EQ(Ddl(*ix, false, true), u"CREATE INDEX HR.\"ix\" ON HR.T(NAME DESC);\r\n"
                                   u"COMMENT ON INDEX HR.\"ix\" IS 'by name';\r\n");
  // A constraint's comment names it by schema, table and constraint, as HR.T.CK.
  EXPECT_EQ(Ddl(*ck, true, true),
            Join({kOff, u"ALTER TABLE HR.T DROP CONSTRAINT CK;\r\n", kOn,
                  u"ALTER TABLE HR.T ADD CONSTRAINT CK CHECK (N > 0) NOT ENFORCED;\r\n",
                  u"COMMENT ON CONSTRAINT HR.T.CK IS 'positive';\r\n"}));
  EXPECT_EQ(Ddl(*fk, false, true),
            u"ALTER TABLE HR.T ADD CONSTRAINT FK FOREIGN KEY (U) REFERENCES APP.U(A) ON DELETE CASCADE DISABLE QUERY "
            u"OPTIMIZATION;\r\n");
}

// With schemas in the load mask, CREATE SCHEMA is written between kOff and kOn so an existing
// schema does not stop the script, and a drop alone writes nothing. Without kSchema in the mask,
// no create is written either.
TEST_F(DdlWriter, SchemaIsCreatedWithErrorsToleratedOnlyWhenSchemasAreLoaded) {
  m_db->m_nLoadMask |= kind::kSchema;
  auto* s = Schema(u"\"new\"");
  EXPECT_EQ(Ddl(*s, true, true), Join({kOff, u"CREATE SCHEMA \"new\";\r\n", kOn}));
  EXPECT_EQ(Ddl(*s, true, false), u"");
  m_db->m_nLoadMask &= ~kind::kSchema;
  EXPECT_EQ(Ddl(*s, false, true), u"");
}

// Adds a privilege under on with the grantee as its name; held and grantable are bit sets indexed
// by the enumerators below.
CDatabasePrivilege* Grant(CDB2Database& db, IDatabaseObject* on, StringView grantee, std::uint32_t held,
                          std::uint32_t grantable) {
  auto* p = static_cast<CDatabasePrivilege*>(db.AddObject(kind::kPrivilege, on, grantee));
  p->m_nHeld = held;
  p->m_nGrantable = grantable;
  return p;
}

constexpr std::uint32_t Bit(int n) { return 1u << n; }
// These are the bit positions of the privileges the cases name. Statements list privileges in
// ascending bit order, for example CONTROL 1, ALTER 15, INSERT 18, SELECT 20.
enum : int { kControl = 1, kConnect = 3, kCreateIn = 12, kUsage = 14, kAlter = 15, kInsert = 18, kSelect = 20,
             kExecute = 22, kUse = 24 };

struct TPrivilegeCase {
  const char* name;
  int on;  // 0 table, 1 view, 2 index, 3 sequence, 4 function, 5 procedure, 6 tablespace, 7 schema, 8 database
  const char16_t* grantee;
  std::uint32_t held, grantable;
  const char16_t* revoke;  // after the stop-on-error OFF
  const char16_t* grant;   // after the stop-on-error ON
};

TEST_F(DdlWriter, PrivilegesAreGrantedAndRevokedOnTheirObject) {
  auto* t = Entity(kind::kTable, m_app, u"T");
  // Targets are indexed by the on field of the cases. HR.V and HR.P() carry their schema, while
  // the index IX on APP.T does not.
  IDatabaseObject* on[] = {
      t,
      Entity(kind::kView, m_hr, u"V", u"CREATE VIEW HR.V AS SELECT * FROM APP.T"),
      Constraint(kind::kIndex, t, u"IX", u"(A)"),
      Entity(kind::kSequence, m_app, u"SEQ"),
      Entity(kind::kFunction, m_app, u"F(INTEGER)"),
      Entity(kind::kProcedure, m_hr, u"P()"),
      Entity(kind::kTablespace, m_app, u"TS"),
      Schema(u"OTHER"),
      m_db.get(),
  };
  // The revoke lists held and grantable privileges together. The grant lists the held ones in one
  // statement and the grantable ones again WITH GRANT OPTION, but held CONTROL is granted alone.
  // Routine revokes end with RESTRICT.
  const TPrivilegeCase cases[] = {
      {"insert and select, select grantable", 0, u"USER JOE", Bit(kInsert) | Bit(kSelect), Bit(kSelect),
       u"REVOKE INSERT, SELECT ON T FROM USER JOE;\r\n",
       u"GRANT INSERT, SELECT ON T TO USER JOE;\r\nGRANT SELECT ON T TO USER JOE WITH GRANT OPTION;\r\n"},
      {"control stops the list", 0, u"GROUP STAFF", Bit(0) | Bit(kControl) | Bit(kInsert), Bit(kAlter) | Bit(kSelect),
       u"REVOKE CONTROL, ALTER, INSERT, SELECT ON T FROM GROUP STAFF;\r\n", u"GRANT CONTROL ON T TO GROUP STAFF;\r\n"},
      {"only grantable", 1, u"PUBLIC", 0, Bit(kSelect), u"REVOKE SELECT ON HR.V FROM PUBLIC;\r\n",
       u"GRANT SELECT ON HR.V TO PUBLIC WITH GRANT OPTION;\r\n"},
      {"lower-case and quoted grantees", 0, u"USER \"joe\"\"s\"", Bit(kSelect), 0,
       u"REVOKE SELECT ON T FROM USER \"joe\"\"s\";\r\n", u"GRANT SELECT ON T TO USER \"joe\"\"s\";\r\n"},
      {"index", 2, u"USER JOE", Bit(kControl), 0, u"REVOKE CONTROL ON INDEX IX FROM USER JOE;\r\n",
       u"GRANT CONTROL ON INDEX IX TO USER JOE;\r\n"},
      {"sequence", 3, u"USER JOE", Bit(kUsage), Bit(kAlter), u"REVOKE USAGE, ALTER ON SEQUENCE SEQ FROM USER JOE;\r\n",
       u"GRANT USAGE ON SEQUENCE SEQ TO USER JOE;\r\nGRANT ALTER ON SEQUENCE SEQ TO USER JOE WITH GRANT OPTION;\r\n"},
      {"function", 4, u"USER JOE", Bit(kExecute), 0,
       u"REVOKE EXECUTE ON FUNCTION F(INTEGER) FROM USER JOE RESTRICT;\r\n",
       u"GRANT EXECUTE ON FUNCTION F(INTEGER) TO USER JOE;\r\n"},
      {"procedure", 5, u"USER JOE", Bit(kExecute), 0, u"REVOKE EXECUTE ON PROCEDURE HR.P() FROM USER JOE RESTRICT;\r\n",
       u"GRANT EXECUTE ON PROCEDURE HR.P() TO USER JOE;\r\n"},
      {"use of a tablespace", 6, u"USER JOE", Bit(kUse), 0, u"REVOKE USE OF TABLESPACE TS FROM USER JOE;\r\n",
       u"GRANT USE OF TABLESPACE TS TO USER JOE;\r\n"},
      {"schema", 7, u"USER JOE", Bit(kCreateIn), 0, u"REVOKE CREATEIN ON SCHEMA OTHER FROM USER JOE;\r\n",
       u"GRANT CREATEIN ON SCHEMA OTHER TO USER JOE;\r\n"},
      {"database", 8, u"USER JOE", Bit(kConnect), 0, u"REVOKE CONNECT ON DATABASE FROM USER JOE;\r\n",
       u"GRANT CONNECT ON DATABASE TO USER JOE;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(on[c.on], nullptr);
    auto* p = Grant(*m_db, on[c.on], c.grantee, c.held, c.grantable);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Ddl(*p, true, true), Join({kOff, c.revoke, kOn, c.grant}));
    // RemoveMatching is called on the privilege after its check, before the next case adds its
    // own.
    m_db->RemoveMatching(*p);
  }
}

// A PUBLIC privilege on a schema is written with the option off around both statements, and the
// script returns to the state recorded before.
TEST_F(DdlWriter, PublicPrivilegesOnASchemaNeverStopTheScript) {
  auto* s = Schema(u"OTHER");
  auto* p = Grant(*m_db, s, u"PUBLIC", Bit(kCreateIn), 0);
  // From "on": the statements run with the option off, and it is on again afterwards.
  EXPECT_EQ(Ddl(*p, true, true, true),
            Join({kOff, u"REVOKE CREATEIN ON SCHEMA OTHER FROM PUBLIC;\r\n",
                  u"GRANT CREATEIN ON SCHEMA OTHER TO PUBLIC;\r\n", kOn}));
  // Bit 0 is 1 again, matching the closing kOn.
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 1u);
  // From "off": the option is forced on first and the script returns to "off" afterwards, so
  // the recorded state is what the processor has.
  EXPECT_EQ(Ddl(*p, false, true, false),
            Join({kOff, u"GRANT CREATEIN ON SCHEMA OTHER TO PUBLIC;\r\n", kOn, kOff}));
  // Bit 0 stays 0, matching the closing kOff.
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 0u);
}

// A schema with an empty name makes its privilege write nothing, not even option lines.
TEST_F(DdlWriter, PrivilegeOnASchemaWithoutANameWritesNothing) {
  auto* unnamed = static_cast<CDatabaseSchema*>(m_db->AddObject(kind::kSchema, m_db.get(), u""));
  ASSERT_NE(unnamed, nullptr);
  auto* p = Grant(*m_db, unnamed, u"PUBLIC", Bit(kCreateIn), 0);
  EXPECT_EQ(Ddl(*p, true, true), u"");
}

// With the two-character delimiter GO, each statement is followed by GO on its own line instead of
// a semicolon.
TEST_F(DdlWriter, TwoCharacterDelimiterStandsAloneAfterEveryStatement) {
  TOptions o;
  o.strStatementDelimiter = u"GO";
  // SetOptions gives this database its own options carrying the GO delimiter.
  m_db->SetOptions(std::make_shared<TOptions>(o));
  auto* t = Entity(kind::kTable, m_app, u"T");
  t->m_columns = {Column(u"A", 4)};
  t->m_nTableFlags = kNoCycleNoOrder;
  EXPECT_EQ(Ddl(*t, true, true),
            u"UPDATE COMMAND OPTIONS USING s OFF\r\nGO\r\nDROP TABLE T\r\nGO\r\nUPDATE COMMAND OPTIONS USING s ON\r\nGO\r\n"
            u"CREATE TABLE T(\r\nA                   INTEGER)\r\nGO\r\n");
}

}  // namespace
}  // namespace morvane::test
