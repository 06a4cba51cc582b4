// ApplyScript: DDL statements read back into the model, in the shapes the DDL writer produces
// and the usual hand-written ones; each failure reason with its message; the load-mask filter;
// statements that already ran on the server; SET SCHEMA; grants.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "core/base/Format.h"
#include "core/db/odbc/Identifier.h"

namespace morvane::test {
namespace {

// Everything loaded, comments included; privileges loaded without creator grants (the
// detail mask lacks the privilege bit) unless a test asks for them.
constexpr std::uint32_t kLoad = 0x7FFFE;
// Tests that want creator grants add kind::kPrivilege back into this mask.
constexpr std::uint32_t kDetail = 0x7FFBE;
// A load-mask flag for statements that already ran on the server. With it, a missing object in a
// schema the model does not hold passes, and CREATE of a held object replaces it.
constexpr std::uint32_t kOnServer = CDatabaseBase::kAppliedOnServer;

// Fixture helpers over ModelFixture's m_db; each lookup yields nullptr when nothing matches, so
// tests can assert on it before dereferencing.
class ApplyScript : public ModelFixture {
 protected:
  // The defaults load everything but leave creator grants out; tests narrow either mask to check
  // filtering.
  CDatabaseBase::TApplyResult Apply(StringView text, std::uint32_t load = kLoad, std::uint32_t detail = kDetail) {
    return m_db->ApplyScript(text, load, detail);
  }
  // An ASSERT inside a void helper ends only the helper, so the calling test continues; the
  // failure shows the full message of the result.
  void MustApply(StringView text, std::uint32_t load = kLoad, std::uint32_t detail = kDetail) {
    const auto r = Apply(text, load, detail);
    ASSERT_TRUE(r.bOk) << Utf16ToUtf8(r.strMessage);
  }
  // Finds a table by qualified name across the model; another kind can be passed as the mask.
  CDB2DatabaseEntity* Table(StringView qualified, std::uint32_t mask = kind::kTable) {
    return static_cast<CDB2DatabaseEntity*>(m_db->FindObject(nullptr, qualified, mask));
  }
  // Constraints, indexes and privileges hang under their table; an unnamed primary key is found
  // under the empty name.
  CDatabaseConstraint* Child(IDatabaseObject* parent, StringView name) {
    return parent ? static_cast<CDatabaseConstraint*>(parent->FindChild(name)) : nullptr;
  }
  // Privileges are children keyed by grantee text such as "PUBLIC" or "USER X"; a child of another
  // kind under that name yields nullptr.
  CDatabasePrivilege* Grant(IDatabaseObject* parent, StringView grantee) {
    IDatabaseObject* child = parent ? parent->FindChild(grantee) : nullptr;
    return child && child->m_nKind == kind::kPrivilege ? static_cast<CDatabasePrivilege*>(child) : nullptr;
  }
  // The privileges held by `grantee` on `parent`; ~0 when it holds none.
  std::uint32_t Held(IDatabaseObject* parent, StringView grantee) {
    CDatabasePrivilege* p = Grant(parent, grantee);
    return p ? p->m_nHeld : ~0u;
  }
  // Renders a column as the schema's type formatter does, so a test compares the whole type
  // clause, defaults and options included, at once.
  String TypeText(const CDatabaseEntity& table, StringView column) {
    const CDatabaseColumn* c = table.FindColumn(column);
    return c ? table.GetSchema()->FormatType(*c) : String(u"<no column>");
  }
};

// A table as the DDL writer emits it, with CRLF line ends and each column option and table clause
// the reader keeps.
TEST_F(ApplyScript, TableInTheWritersShapeWithColumnsAttributesAndClauses) {
  MustApply(
      u"CREATE TABLE APP.EMP(\r\n"
      u"  ID                  INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5 CACHE 10 "
      u"ORDER),\r\n"
      u"  NAME                VARCHAR(40) NOT NULL DEFAULT 'x''y',\r\n"
      u"  PIC                 CHAR(10) FOR BIT DATA,\r\n"
      u"  SALARY              DECIMAL(9, 2) WITH DEFAULT,\r\n"
      u"  HIRED               DATE WITH DEFAULT CURRENT DATE,\r\n"
      u"  NOTES               CLOB(2M) NOT LOGGED COMPACT,\r\n"
      u"  TOTAL               DECIMAL(11, 2) GENERATED ALWAYS AS (SALARY * 12))"
      u" DATA CAPTURE CHANGES NOT LOGGED INITIALLY WITH RESTRICT ON DROP IN USERSPACE1 INDEX IN IX LONG IN LOBS"
      u" ORGANIZE BY ((ID));");
  CDB2DatabaseEntity* t = Table(u"APP.EMP");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_columns.size(), 7u);
  EXPECT_EQ(TypeText(*t, u"ID"), u"INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY");
  EXPECT_EQ(t->FindColumn(u"ID")->m_nIdentity, 1);
  EXPECT_EQ(TypeText(*t, u"NAME"), u"VARCHAR(40) NOT NULL DEFAULT 'x''y'");
  // The default is kept as the literal was written, quotes and doubled quote included.
  EXPECT_EQ(t->FindColumn(u"NAME")->m_strDefault, u"'x''y'");
  // As the catalog describes it: CHAR with FOR BIT DATA among the attributes.
  EXPECT_EQ(t->FindColumn(u"PIC")->m_nType, 1);
  EXPECT_EQ(t->FindColumn(u"PIC")->m_strAttributes, u"FOR BIT DATA");
  EXPECT_EQ(TypeText(*t, u"PIC"), u"CHAR(10) FOR BIT DATA");
  // The formatter normalises: WITH DEFAULT on a DECIMAL becomes DEFAULT 0, on a DATE DEFAULT
  // CURRENT DATE, and CLOB(2M) is written in bytes as 2097152.
  EXPECT_EQ(TypeText(*t, u"SALARY"), u"DECIMAL(9, 2) DEFAULT 0");
  EXPECT_EQ(TypeText(*t, u"HIRED"), u"DATE DEFAULT CURRENT DATE");
  EXPECT_EQ(TypeText(*t, u"NOTES"), u"CLOB(2097152) NOT LOGGED COMPACT");
  EXPECT_EQ(TypeText(*t, u"TOTAL"), u"DECIMAL(11, 2) GENERATED ALWAYS AS (SALARY * 12)");
  // Identity attributes live in the table's sequence block.
  EXPECT_EQ(t->m_nStart, 100);
  EXPECT_EQ(t->m_nIncrement, 5);
  EXPECT_EQ(t->m_nCache, 10);
  // ORDER was written, so the no-order flag is clear; no CYCLE clause was given, so the no-cycle
  // flag is set.
  EXPECT_EQ(t->m_nTableFlags & CDB2DatabaseEntity::kNoOrder, 0);
  EXPECT_NE(t->m_nTableFlags & CDB2DatabaseEntity::kNoCycle, 0);
  // Masking with 0x0F isolates the flags compared here, so the three clauses written must set
  // exactly these and nothing else in that range.
  EXPECT_EQ(t->m_nTableFlags & 0x0F, CDB2DatabaseEntity::kDataCaptureChanges | CDB2DatabaseEntity::kNotLoggedInitially |
                                         CDB2DatabaseEntity::kRestrictOnDrop);
  EXPECT_EQ(t->m_strTablespace.value_or(u""), u"USERSPACE1");
  EXPECT_EQ(t->m_strIndexTablespace.value_or(u""), u"IX");
  EXPECT_EQ(t->m_strLongTablespace.value_or(u""), u"LOBS");
  // ORGANIZE BY is kept as unparsed text in the definition.
  EXPECT_EQ(t->m_strDefinition, u"ORGANIZE BY ((ID))");
  // The schema was created implicitly.
  EXPECT_NE(m_db->FindSchema(u"APP"), nullptr);
}

// Unquoted names fold to upper case, while delimited names keep their case and their quotes. An
// unnamed primary key gets the empty name, and its column gets key sequence 1.
TEST_F(ApplyScript, NamesAreStoredAsTheCatalogSpellsThem) {
  MustApply(u"create table app.emp (id int not null, \"Mixed\" int, primary key (id));\n"
            u"create table \"low\".\"t\" (\"a b\" smallint)");
  CDB2DatabaseEntity* t = Table(u"APP.EMP");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_columns[0].m_strName, u"ID");
  EXPECT_EQ(t->m_columns[1].m_strName, u"\"Mixed\"");
  EXPECT_EQ(Child(t, u"")->m_nKind, kind::kPrimaryKey);
  EXPECT_EQ(Child(t, u"")->m_strDefinition, u"(ID)");
  EXPECT_EQ(t->m_columns[0].m_nKeySequence, 1);
  CDB2DatabaseEntity* low = Table(u"\"low\".\"t\"");
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->m_columns[0].m_strName, u"\"a b\"");
}

TEST_F(ApplyScript, ConstraintsAndIndexesInTheWritersShapes) {
  MustApply(
      u"CREATE TABLE APP.DEPT(ID INTEGER NOT NULL, NAME VARCHAR(20));\n"
      u"ALTER TABLE APP.DEPT ADD PRIMARY KEY (ID);\n"
      u"CREATE TABLE APP.EMP(ID INTEGER NOT NULL, DEPT INTEGER, NAME VARCHAR(20), SAL INTEGER);\n"
      u"ALTER TABLE APP.EMP ADD CONSTRAINT PK_EMP PRIMARY KEY (ID);\n"
      u"ALTER TABLE APP.EMP ADD CONSTRAINT FK_DEPT FOREIGN KEY (DEPT) REFERENCES APP.DEPT (ID) ON DELETE CASCADE "
      u"NOT ENFORCED DISABLE QUERY OPTIMIZATION;\n"
      u"ALTER TABLE APP.EMP ADD CONSTRAINT CK_SAL CHECK ( SAL > 0 );\n"
      u"ALTER TABLE APP.EMP ADD CONSTRAINT FK_IMPLICIT FOREIGN KEY (DEPT) REFERENCES OTHER.DEPT ON UPDATE RESTRICT;\n"
      u"CREATE UNIQUE INDEX APP.IX_NAME ON APP.EMP(NAME) INCLUDE (ID) PCTFREE 10;\n"
      u"CREATE INDEX APP.IX_DEPT ON APP.EMP (DEPT DESC) CLUSTER;\n");
  CDB2DatabaseEntity* emp = Table(u"APP.EMP");
  ASSERT_NE(emp, nullptr);
  struct TExpect {
    const char16_t* name;
    std::uint32_t kind;
    const char16_t* definition;
    std::uint8_t flags;
  };
  // A constraint without NOT ENFORCED or DISABLE QUERY OPTIMIZATION carries both flag bits;
  // FK_DEPT wrote both clauses and carries neither.
  const std::uint8_t both = CDatabaseConstraint::kEnforced | CDatabaseConstraint::kQueryOptimization;
  // Definitions are normalised: a parent in the same schema loses its qualifier, the padding
  // inside the check's parentheses is trimmed and the enforcement clauses move into flags.
  const TExpect expected[] = {
      {u"PK_EMP", kind::kPrimaryKey, u"(ID)", both},
      {u"FK_DEPT", kind::kForeignKey, u"(DEPT) REFERENCES DEPT(ID) ON DELETE CASCADE", 0},
      {u"CK_SAL", kind::kCheck, u"(SAL > 0)", both},
      // Another schema's parent stays qualified; without columns it gets none (not known).
      {u"FK_IMPLICIT", kind::kForeignKey, u"(DEPT) REFERENCES OTHER.DEPT ON UPDATE RESTRICT", both},
      {u"IX_NAME", kind::kUniqueIndex, u"(NAME) INCLUDE (ID) PCTFREE 10", both},
      {u"IX_DEPT", kind::kIndex, u"(DEPT DESC) CLUSTER", both},
  };
  for (const TExpect& e : expected) {
    SCOPED_TRACE(Utf16ToUtf8(e.name));
    CDatabaseConstraint* c = Child(emp, e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nKind, e.kind);
    EXPECT_EQ(c->m_strDefinition, e.definition);
    EXPECT_EQ(c->m_nFlags, e.flags);
  }
  // The primary key added without CONSTRAINT is found under the empty name.
  EXPECT_EQ(Child(Table(u"APP.DEPT"), u"")->m_strDefinition, u"(ID)");
  // The index is found by its qualified name, as DROP INDEX and COMMENT ON INDEX name it.
  EXPECT_EQ(m_db->FindConstraint(nullptr, u"APP.IX_NAME", kind::kUniqueIndex), Child(emp, u"IX_NAME"));
  // One ALTER can drop several constraints; dropping the primary key resets its column's key
  // sequence to 0.
  MustApply(u"DROP INDEX APP.IX_NAME;\nALTER TABLE APP.EMP DROP CONSTRAINT FK_DEPT DROP PRIMARY KEY;");
  EXPECT_EQ(Child(emp, u"IX_NAME"), nullptr);
  EXPECT_EQ(Child(emp, u"FK_DEPT"), nullptr);
  EXPECT_EQ(Child(emp, u"PK_EMP"), nullptr);
  EXPECT_EQ(emp->FindColumn(u"ID")->m_nKeySequence, 0);
}

// Column-level PRIMARY KEY, UNIQUE and REFERENCES become table children like their ALTER forms,
// and a named inline UNIQUE is stored as a unique index.
TEST_F(ApplyScript, InlineConstraintsGetNamesAndKeys) {
  MustApply(u"CREATE TABLE APP.P (K INT NOT NULL PRIMARY KEY, U INT NOT NULL CONSTRAINT UQ UNIQUE);\n"
            u"CREATE TABLE APP.C (ID INT NOT NULL, PK INT REFERENCES APP.P, CHECK (ID <> PK), "
            u"CONSTRAINT C_PK PRIMARY KEY (ID))");
  CDB2DatabaseEntity* p = Table(u"APP.P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Child(p, u"")->m_strDefinition, u"(K)");
  EXPECT_EQ(Child(p, u"UQ")->m_nKind, kind::kUniqueIndex);
  CDB2DatabaseEntity* c = Table(u"APP.C");
  ASSERT_NE(c, nullptr);
  // Unnamed constraints get generated names; a reference without columns takes the parent's key.
  int foreign = 0, checks = 0;
  for (const auto& child : c->GetChildren()) {
    auto* k = static_cast<CDatabaseConstraint*>(child.get());
    if (k->m_nKind == kind::kForeignKey) {
      ++foreign;
      EXPECT_EQ(k->m_strDefinition, u"(PK) REFERENCES P(K)");
      // rfind at position 0 is a prefix test: generated names start with SQL.
      EXPECT_EQ(k->m_strName.rfind(u"SQL", 0), 0u);
    }
    if (k->m_nKind == kind::kCheck) {
      ++checks;
      EXPECT_EQ(k->m_strDefinition, u"(ID <> PK)");
    }
  }
  EXPECT_EQ(foreign, 1);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(Child(c, u"C_PK")->m_nKind, kind::kPrimaryKey);
}

// One ALTER TABLE chains many actions applied in order: dropping A moves B to position 0, and ADD
// appends D and E after C.
TEST_F(ApplyScript, AlterTableColumnsAndClauses) {
  MustApply(u"CREATE TABLE APP.T (A INT, B VARCHAR(10), C INT NOT NULL)");
  MustApply(u"ALTER TABLE APP.T ADD COLUMN D DATE NOT NULL WITH DEFAULT ADD E SMALLINT "
            u"ALTER COLUMN B SET DATA TYPE VARCHAR(50) ALTER B SET DEFAULT 'n' "
            u"ALTER COLUMN C DROP NOT NULL DROP COLUMN A DATA CAPTURE CHANGES VOLATILE CARDINALITY");
  CDB2DatabaseEntity* t = Table(u"APP.T");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->m_columns.size(), 4u);
  EXPECT_EQ(t->m_columns[0].m_strName, u"B");
  EXPECT_EQ(t->m_columns[0].m_nPosition, 0);
  EXPECT_EQ(TypeText(*t, u"B"), u"VARCHAR(50) DEFAULT 'n'");
  // DROP NOT NULL leaves a bare INTEGER.
  EXPECT_EQ(TypeText(*t, u"C"), u"INTEGER");
  // NOT NULL WITH DEFAULT on a DATE takes CURRENT DATE as its default.
  EXPECT_EQ(TypeText(*t, u"D"), u"DATE NOT NULL DEFAULT CURRENT DATE");
  EXPECT_EQ(TypeText(*t, u"E"), u"SMALLINT");
  EXPECT_NE(t->m_nTableFlags & CDB2DatabaseEntity::kDataCaptureChanges, 0);
  MustApply(u"ALTER TABLE APP.T ALTER COLUMN B DROP DEFAULT;\nALTER TABLE APP.T ADD RESTRICT ON DROP");
  EXPECT_EQ(TypeText(*t, u"B"), u"VARCHAR(50)");
  EXPECT_NE(t->m_nTableFlags & CDB2DatabaseEntity::kRestrictOnDrop, 0);
  // AUDIT changes nothing and is not an error.
  const auto audit = Apply(u"ALTER TABLE APP.T AUDIT CHANGES");
  EXPECT_TRUE(audit.bOk);
  EXPECT_EQ(audit.nPassed, 1u);
  // A failing action leaves the columns as they were.
  EXPECT_FALSE(Apply(u"ALTER TABLE APP.T ADD F INT DROP COLUMN NOPE"));
  EXPECT_EQ(t->FindColumn(u"F"), nullptr);
  EXPECT_EQ(t->m_columns.size(), 4u);
}

// Kinds other than tables keep their statement as the definition. A schema's children sort by
// name, and routines are keyed with their parameter types, so the two overloads of F coexist.
TEST_F(ApplyScript, OtherObjectsThroughParseDdlAndDropsOfEachKind) {
  MustApply(
      u"CREATE TABLE APP.T (A INT);\n"
      u"CREATE VIEW APP.V AS SELECT A FROM APP.T;\n"
      u"CREATE TRIGGER APP.TRG AFTER INSERT ON APP.T FOR EACH ROW BEGIN ATOMIC END;\n"
      u"CREATE ALIAS APP.AL FOR APP.T;\n"
      u"CREATE SEQUENCE APP.SEQ AS BIGINT START WITH 5 INCREMENT BY 2 NO CYCLE CACHE 50 ORDER;\n"
      u"CREATE DISTINCT TYPE APP.MONEY AS DECIMAL(9, 2) WITH COMPARISONS;\n"
      u"CREATE FUNCTION APP.F(X INTEGER) RETURNS INTEGER LANGUAGE SQL RETURN X;\n"
      u"CREATE FUNCTION APP.F(X VARCHAR(10)) RETURNS INTEGER LANGUAGE SQL RETURN 1;\n"
      u"CREATE PROCEDURE APP.P(IN X INTEGER) LANGUAGE SQL BEGIN END;\n"
      u"CREATE TABLE APP.MQT AS (SELECT A FROM APP.T) DATA INITIALLY DEFERRED REFRESH DEFERRED;\n");
  CDatabaseSchema* app = m_db->FindSchema(u"APP");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(ChildNames(*app), u"AL F(INTEGER) F(VARCHAR(10)) MONEY MQT P(INTEGER) SEQ T TRG V");
  auto* view = static_cast<CDatabaseEntity*>(app->FindChild(u"V"));
  EXPECT_EQ(view->m_nKind, kind::kView);
  EXPECT_EQ(view->m_strDefinition, u"CREATE VIEW APP.V AS SELECT A FROM APP.T");
  EXPECT_EQ(app->FindChild(u"TRG")->m_nKind, kind::kTrigger);
  auto* mqt = static_cast<CDatabaseEntity*>(app->FindChild(u"MQT"));
  // A table defined as a query is modelled with the view kind but keeps TABLE as its DDL kind
  // name, so DROP TABLE reaches it later.
  EXPECT_EQ(mqt->m_nKind, kind::kView);
  EXPECT_EQ(mqt->GetDdlKindName(), u"TABLE");
  auto* seq = static_cast<CDB2DatabaseEntity*>(app->FindChild(u"SEQ"));
  // A sequence keeps only its head clause as the definition; START, INCREMENT and CACHE go to
  // fields, NO CYCLE sets kNoCycle and ORDER leaves kNoOrder clear.
  EXPECT_EQ(seq->m_strDefinition, u"CREATE SEQUENCE APP.SEQ AS BIGINT");
  EXPECT_EQ(seq->m_nStart, 5);
  EXPECT_EQ(seq->m_nIncrement, 2);
  EXPECT_EQ(seq->m_nCache, 50);
  EXPECT_EQ(seq->m_nTableFlags, CDB2DatabaseEntity::kNoCycle);
  // ALTER of a sequence or routine is read through ParseDdl.
  MustApply(u"ALTER SEQUENCE APP.SEQ RESTART WITH 7 INCREMENT BY 3 NO ORDER;\n"
            u"ALTER PROCEDURE APP.P(INTEGER) EXTERNAL ACTION");
  // RESTART WITH replaces the start value, and NO ORDER adds its flag beside the existing no-cycle
  // one.
  EXPECT_EQ(seq->m_nStart, 7);
  EXPECT_EQ(seq->m_nIncrement, 3);
  EXPECT_EQ(seq->m_nTableFlags, CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder);
  // An unknown clause fails the whole ALTER, so the increment keeps 3.
  EXPECT_FALSE(Apply(u"ALTER SEQUENCE APP.SEQ INCREMENT BY 4 BOGUS"));
  EXPECT_EQ(seq->m_nIncrement, 3);

  // Drops: one per kind, also with a line end or a tab after DROP; a routine by its signature.
  MustApply(
      u"DROP\r\nVIEW APP.V;\nDROP\tTRIGGER APP.TRG;\nDROP ALIAS APP.AL;\nDROP SEQUENCE APP.SEQ;\n"
      u"DROP FUNCTION APP.F(int);\nDROP PROCEDURE APP.P;\nDROP TABLE APP.MQT;\nDROP DISTINCT TYPE APP.MONEY;\n");
  // The signature int picks the INTEGER overload of F; DROP PROCEDURE without one removes the only
  // P.
  EXPECT_EQ(ChildNames(*app), u"F(VARCHAR(10)) T");
  // Without a signature DROP FUNCTION takes the one F left, after which RESTRICT lets the emptied
  // schema be dropped.
  MustApply(u"DROP FUNCTION APP.F;\nDROP TABLE APP.T;\nDROP SCHEMA APP RESTRICT");
  EXPECT_EQ(m_db->FindSchema(u"APP"), nullptr);
}

TEST_F(ApplyScript, CommentsSetAndClearRemarks) {
  MustApply(u"CREATE TABLE APP.T (A INT, B INT, CONSTRAINT CK CHECK (A > 0));\n"
            u"CREATE INDEX APP.IX ON APP.T (A);\n"
            u"COMMENT ON TABLE APP.T IS 'the ''T'' table';\n"
            u"COMMENT ON COLUMN APP.T.A IS 'column a';\n"
            u"COMMENT ON APP.T (B IS 'bee', A IS 'ay');\n"
            u"COMMENT ON CONSTRAINT APP.T.CK IS 'positive';\n"
            u"COMMENT ON INDEX APP.IX IS 'by a'");
  CDB2DatabaseEntity* t = Table(u"APP.T");
  // The doubled quotes of the literal are undone in the stored remark.
  EXPECT_EQ(t->m_strRemarks, u"the 'T' table");
  // The multi-column form sets each column named; the remark given to A earlier is overwritten by
  // the later statement.
  EXPECT_EQ(t->FindColumn(u"A")->m_strRemarks, u"ay");
  EXPECT_EQ(t->FindColumn(u"B")->m_strRemarks, u"bee");
  EXPECT_EQ(Child(t, u"CK")->m_strRemarks, u"positive");
  EXPECT_EQ(Child(t, u"IX")->m_strRemarks, u"by a");
  // An empty literal clears the remark.
  MustApply(u"COMMENT ON TABLE APP.T IS ''");
  EXPECT_EQ(t->m_strRemarks, u"");
  // Without the comment bit, remarks are not loaded and comments pass over.
  const auto r = Apply(u"COMMENT ON TABLE APP.T IS 'x'", kLoad & ~kind::kComment);
  EXPECT_TRUE(r.bOk);
  EXPECT_EQ(r.nPassed, 1u);
  EXPECT_EQ(t->m_strRemarks, u"");
}

TEST_F(ApplyScript, GrantsAccumulateAndRevokesRemoveWhatIsLeft) {
  MustApply(u"CREATE TABLE APP.T (A INT);\nCREATE SEQUENCE APP.S;");
  CDB2DatabaseEntity* t = Table(u"APP.T");
  // One GRANT with two grantees makes one privilege child per grantee, each keyed by its kind
  // prefix and name.
  MustApply(u"GRANT SELECT, INSERT ON TABLE APP.T TO USER ANN, GROUP STAFF");
  // An unprefixed lower-case grantee is folded and reaches the same user entry as the prefixed
  // one.
  MustApply(u"GRANT UPDATE (A) ON APP.T TO ann WITH GRANT OPTION");
  CDatabasePrivilege* ann = Grant(t, u"USER ANN");
  ASSERT_NE(ann, nullptr);
  const std::uint32_t select = 1u << 20, insert = 1u << 18, update = 1u << 21;
  // Held and grantable are separate masks: UPDATE, granted WITH GRANT OPTION, sits only in
  // m_nGrantable.
  EXPECT_EQ(ann->m_nHeld, select | insert);
  EXPECT_EQ(ann->m_nGrantable, update);
  ASSERT_NE(Grant(t, u"GROUP STAFF"), nullptr);
  // Granted again with the grant option, a privilege is held that way only (as the catalog says).
  MustApply(u"GRANT SELECT ON APP.T TO USER ANN WITH GRANT OPTION");
  EXPECT_EQ(ann->m_nHeld, insert);
  EXPECT_EQ(ann->m_nGrantable, update | select);
  // Revoking clears the bits from both masks; only the grantable SELECT remains.
  MustApply(u"REVOKE INSERT, UPDATE ON APP.T FROM USER ANN");
  EXPECT_EQ(ann->m_nHeld, 0u);
  EXPECT_EQ(ann->m_nGrantable, select);
  // Once nothing is left for a grantee, its privilege child is removed entirely.
  MustApply(u"REVOKE ALL PRIVILEGES ON TABLE APP.T FROM USER ANN, GROUP STAFF");
  EXPECT_EQ(Grant(t, u"USER ANN"), nullptr);
  EXPECT_EQ(Grant(t, u"GROUP STAFF"), nullptr);
  // ALL grants what the kind offers except CONTROL; USE takes OF; schema, database, sequence.
  MustApply(u"GRANT ALL ON APP.T TO PUBLIC;\nGRANT USAGE, ALTER ON SEQUENCE APP.S TO PUBLIC;\n"
            u"GRANT CREATEIN ON SCHEMA APP TO USER BOB;\nGRANT CONNECT, BINDADD ON DATABASE TO GROUP DEV;\n"
            u"GRANT USE OF TABLESPACE USERSPACE1 TO PUBLIC");
  EXPECT_EQ(Held(t, u"PUBLIC"), 0x3F8000u);
  EXPECT_EQ(Held(m_db->FindObject(nullptr, u"APP.S", kind::kSequence), u"PUBLIC"), 0xC000u);
  EXPECT_EQ(Held(m_db->FindSchema(u"APP"), u"USER BOB"), 1u << 12);
  // Database-level grants hang off the model itself.
  EXPECT_EQ(Held(m_db.get(), u"GROUP DEV"), (1u << 3) | (1u << 2));
  // A grantee who holds nothing on the object is left as the REVOKE wants it.
  const auto r = Apply(u"REVOKE SELECT ON APP.T FROM USER NOBODY");
  EXPECT_TRUE(r.bOk);
  EXPECT_EQ(Grant(t, u"USER NOBODY"), nullptr);
}

TEST_F(ApplyScript, CreatorGrantsAndImplicitSchemaPrivileges) {
  // With the privilege bit in both masks the creator's implicit privileges are recorded.
  MustApply(u"CREATE TABLE NEWS.T (A INT);\nCREATE SCHEMA OWNED AUTHORIZATION ANN;\nCREATE SCHEMA MINE",
            kLoad, kDetail | kind::kPrivilege);
  CDB2DatabaseEntity* t = Table(u"NEWS.T");
  CDatabasePrivilege* bob = Grant(t, u"USER BOB");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->m_nHeld, 3u);  // CONTROL and WITH GRANT OPTION
  // This grantable mask equals the one GRANT ALL gave PUBLIC on a table in the grants test.
  EXPECT_EQ(bob->m_nGrantable, 0x3F8000u);
  // An implicitly created schema lets PUBLIC create in it; an owner gets the three schema rights.
  CDatabasePrivilege* open = Grant(m_db->FindSchema(u"NEWS"), u"PUBLIC");
  ASSERT_NE(open, nullptr);
  // PUBLIC gets the same bit that GRANT CREATEIN sets explicitly in the grants test.
  EXPECT_EQ(open->m_nHeld, 1u << 12);
  CDatabasePrivilege* ann = Grant(m_db->FindSchema(u"OWNED"), u"USER ANN");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->m_nGrantable, (1u << 11) | (1u << 12) | (1u << 13));
  // A schema created without AUTHORIZATION gets a creator entry under the same grantee as the
  // table above.
  EXPECT_NE(Grant(m_db->FindSchema(u"MINE"), u"USER BOB"), nullptr);
  // A DBADM holds everything already: no creator grant.
  m_db->m_bDbaUser = true;
  MustApply(u"CREATE TABLE NEWS.U (A INT)", kLoad, kDetail | kind::kPrivilege);
  // No child at all shows no privilege was recorded.
  EXPECT_EQ(Table(u"NEWS.U")->GetChildCount(), 0u);
  // Without it in the detail mask, none.
  m_db->m_bDbaUser = false;
  MustApply(u"CREATE TABLE NEWS.V (A INT)");
  EXPECT_EQ(Table(u"NEWS.V")->GetChildCount(), 0u);
}

TEST_F(ApplyScript, RenameAndRefreshTable) {
  MustApply(u"CREATE TABLE APP.ZED (A INT);\nCREATE TABLE APP.MID (A INT);\nCREATE INDEX APP.IX ON APP.ZED (A)");
  // The two renames apply; REFRESH TABLE changes nothing in the model and counts as passed.
  const auto r = Apply(u"RENAME TABLE APP.ZED TO AAA;\nREFRESH TABLE APP.AAA;\nRENAME INDEX APP.IX TO IX2");
  ASSERT_TRUE(r.bOk) << Utf16ToUtf8(r.strMessage);
  EXPECT_EQ(r.nApplied, 2u);
  EXPECT_EQ(r.nPassed, 1u);
  // Re-sorted under its schema, with its children.
  EXPECT_EQ(ChildNames(*m_db->FindSchema(u"APP")), u"AAA MID");
  EXPECT_NE(Child(Table(u"APP.AAA"), u"IX2"), nullptr);
  // A rename onto a name the schema already holds fails as a duplicate; RENAME without TABLE is
  // read as a table rename.
  EXPECT_EQ(Apply(u"RENAME APP.AAA TO MID").strReason, u"Duplicate object error: MID");
}

// Unqualified names start out going to m_pCurrentSchema, and SET SCHEMA switches them; SET PATH
// and SET CURRENT DEGREE pass without effect.
TEST_F(ApplyScript, SetSchemaDecidesWhereUnqualifiedNamesGo) {
  Schema(u"HOME");
  m_db->m_pCurrentSchema = m_db->FindSchema(u"HOME");
  MustApply(u"CREATE TABLE A (X INT);\nSET SCHEMA = OTHER;\nCREATE TABLE B (X INT);\n"
            u"SET PATH = SYSIBM, SYSFUN, OTHER;\nSET CURRENT DEGREE = 'ANY';");
  EXPECT_NE(Table(u"HOME.A"), nullptr);
  EXPECT_NE(Table(u"OTHER.B"), nullptr);
  // It lasts into later calls (the engine applies one statement at a time) and does not change
  // the current schema; SET CURRENT SQLID with a literal names the schema exactly.
  MustApply(u"CREATE TABLE C (X INT)");
  EXPECT_NE(Table(u"OTHER.C"), nullptr);
  EXPECT_EQ(m_db->m_pCurrentSchema, m_db->FindSchema(u"HOME"));
  // The quoted literal keeps its lower case, so the table lands in a delimited schema.
  MustApply(u"SET CURRENT SQLID = 'low';\nCREATE TABLE D (X INT)");
  EXPECT_NE(Table(u"\"low\".D"), nullptr);
  // Clear empties the apply schema, so unqualified names fall back to the current schema
  // afterwards.
  m_db->Clear();
  EXPECT_TRUE(m_db->m_strApplySchema.empty());
}

// Data changes, queries, calls, connection and CLP commands all pass without touching the model.
TEST_F(ApplyScript, DataSessionAndCommandStatementsPass) {
  const auto r = Apply(
      u"INSERT INTO T VALUES (1);\nUPDATE T SET A = 1;\nDELETE FROM T;\nMERGE INTO T USING S ON 1=1 WHEN MATCHED "
      u"THEN DELETE;\nTRUNCATE TABLE T IMMEDIATE;\nSELECT * FROM T;\nVALUES 1;\nWITH X AS (SELECT 1 FROM T) SELECT * "
      u"FROM X;\nCALL P();\nCONNECT TO SAMPLE;\nCOMMIT;\nROLLBACK;\nUPDATE COMMAND OPTIONS USING s OFF;\n"
      u"RUNSTATS ON TABLE APP.T;\nECHO hello;\n-- only a comment\n;\nLOCK TABLE T IN SHARE MODE;");
  ASSERT_TRUE(r.bOk) << Utf16ToUtf8(r.strMessage);
  EXPECT_EQ(r.nStatements, 16u);  // the comment-only piece is not a statement
  EXPECT_EQ(r.nPassed, 16u);
  EXPECT_EQ(r.nApplied, 0u);
  // No schema was created either.
  EXPECT_EQ(m_db->GetChildCount(), 0u);
  // The command option belongs to the run, not to the model.
  m_db->m_nCommandOptions = 1;
  Apply(u"UPDATE COMMAND OPTIONS USING s OFF");
  // The model value stays 1 even though the script switched the option off.
  EXPECT_EQ(m_db->m_nCommandOptions, 1u);
}

// The option set to OFF lets errors pass until it is set to ON again. The two option statements,
// the missing drop and the second CREATE SCHEMA pass, and the first CREATE SCHEMA and the table
// apply.
TEST_F(ApplyScript, WhileTheScriptLetsErrorsPassMissingAndDuplicateObjectsPass) {
  // As generated scripts write drops and schema creations.
  const auto r = Apply(
      u"UPDATE COMMAND OPTIONS USING s OFF;\nDROP TABLE APP.GONE;\nCREATE SCHEMA APP;\nCREATE SCHEMA APP;\n"
      u"UPDATE COMMAND OPTIONS USING s ON;\nCREATE TABLE APP.T (A INT);\n");
  ASSERT_TRUE(r.bOk) << Utf16ToUtf8(r.strMessage);
  EXPECT_EQ(r.nApplied, 2u);
  EXPECT_EQ(r.nPassed, 4u);
  EXPECT_NE(Table(u"APP.T"), nullptr);
  // With errors stopping again, the same statement fails; syntax always stops.
  EXPECT_EQ(Apply(u"DROP TABLE APP.GONE").strReason, u"Undefined object error: APP.GONE");
  // Even with errors passing, a syntax error fails, and the table is not created.
  EXPECT_FALSE(Apply(u"UPDATE COMMAND OPTIONS USING s OFF;\nCREATE TABLE APP.U (A INT WOBBLY);\n"));
  EXPECT_EQ(Table(u"APP.U"), nullptr);
}

// Leading comments, mixed case and extra whitespace are accepted. The second argument decides
// whether the bit changes. Only option s followed by exactly ON or OFF is recognised.
TEST_F(ApplyScript, NoteCommandOptionRecognisesBothStatements) {
  m_db->m_nCommandOptions = 1;
  EXPECT_TRUE(m_db->NoteCommandOption(u"-- stop on errors again\nupdate  command options\tusing S off ", true));
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 0u);
  EXPECT_TRUE(m_db->NoteCommandOption(u"UPDATE COMMAND OPTIONS USING s ON", false));
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 0u);
  EXPECT_TRUE(m_db->NoteCommandOption(u"UPDATE COMMAND OPTIONS USING s ON", true));
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 1u);
  EXPECT_FALSE(m_db->NoteCommandOption(u"UPDATE COMMAND OPTIONS USING v ON", true));
  EXPECT_FALSE(m_db->NoteCommandOption(u"UPDATE COMMAND OPTIONS USING s ONX", true));
  EXPECT_FALSE(m_db->NoteCommandOption(u"UPDATE T SET A = 1", true));
}

// One failure case: a label for the trace, the script, the statement as the message shows it and
// the reason expected.
struct TErrorCase {
  const char* pszWhat;
  const char16_t* pszScript;
  const char16_t* pszShown;   // the statement as the message shows it
  const char16_t* pszReason;
};

// Each reason comes with its exact message: a fixed heading, then the statement with an asterisk
// before the first token not understood, then the reason. Missing and duplicate objects are named
// as written.
TEST_F(ApplyScript, EachFailureReasonWithItsMessage) {
  const TErrorCase cases[] = {
      {"duplicate table", u"CREATE TABLE APP.T (A INT)", u"CREATE TABLE APP.T (A INT)",
       u"Duplicate object error: APP.T"},
      {"duplicate column", u"CREATE TABLE APP.U (A INT, a INT)", u"CREATE TABLE APP.U (A INT, a INT)",
       u"Duplicate column error: a"},
      {"duplicate index", u"CREATE INDEX APP.IX ON APP.T (A)", u"CREATE INDEX APP.IX ON APP.T (A)",
       u"Duplicate object error: APP.IX"},
      {"undefined table", u"DROP TABLE APP.NOPE", u"DROP TABLE APP.NOPE", u"Undefined object error: APP.NOPE"},
      {"undefined schema", u"ALTER TABLE NOSCHEMA.T ADD B INT", u"ALTER TABLE NOSCHEMA.T ADD B INT",
       u"Undefined object error: NOSCHEMA.T"},
      {"undefined column", u"COMMENT ON COLUMN APP.T.NOPE IS 'x'", u"COMMENT ON COLUMN APP.T.NOPE IS 'x'",
       u"Undefined column error: APP.T.NOPE"},
      {"undefined key column", u"ALTER TABLE APP.T ADD PRIMARY KEY (NOPE)", u"ALTER TABLE APP.T ADD PRIMARY KEY (NOPE)",
       u"Undefined column error: NOPE"},
      {"undefined constraint", u"ALTER TABLE APP.T DROP CONSTRAINT NOPE", u"ALTER TABLE APP.T DROP CONSTRAINT NOPE",
       u"Undefined constraint error: NOPE"},
      {"unresolved type", u"CREATE TABLE APP.V (A MONEY)", u"CREATE TABLE APP.V (A MONEY)",
       u"Unresolved data type error: MONEY"},
      {"unknown statement", u"FROBNICATE THE TABLE", u"*FROBNICATE THE TABLE",
       u"Unsupported syntax found near asterisk (*)"},
      {"unknown column option", u"CREATE TABLE APP.W (A INT SPARKLY, B INT)", u"CREATE TABLE APP.W (A INT *SPARKLY, B INT)",
       u"Unsupported syntax found near asterisk (*)"},
      {"unknown table clause", u"CREATE TABLE APP.W (A INT) WOBBLY", u"CREATE TABLE APP.W (A INT) *WOBBLY",
       u"Unsupported syntax found near asterisk (*)"},
      {"unknown alter action", u"ALTER TABLE APP.T FLIP A", u"ALTER TABLE APP.T *FLIP A",
       u"Unsupported syntax found near asterisk (*)"},
      {"unknown privilege", u"GRANT JUGGLE ON APP.T TO PUBLIC", u"GRANT *JUGGLE ON APP.T TO PUBLIC",
       u"Unsupported syntax found near asterisk (*)"},
      {"comment without IS", u"COMMENT ON TABLE APP.T 'x'", u"COMMENT ON TABLE APP.T *'x'",
       u"Unsupported syntax found near asterisk (*)"},
  };
  // The table and index that the duplicate cases collide with.
  MustApply(u"CREATE TABLE APP.T (A INT);\nCREATE INDEX APP.IX ON APP.T (A)");
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    const auto r = Apply(c.pszScript);
    EXPECT_FALSE(r.bOk);
    EXPECT_EQ(r.strReason, c.pszReason);
    // The expected message is built with Format so the heading, statement and reason are separated
    // by blank lines.
    EXPECT_EQ(r.strMessage, Format(u"Failed to apply schema changes internally.\n\n%s\n\n%s", c.pszShown, c.pszReason));
  }
  // Nothing of the failing statements stayed.
  EXPECT_EQ(ChildNames(*m_db->FindSchema(u"APP")), u"T");
}

// Statements apply one at a time, and earlier ones are not undone. A failure stops the script and
// reports the failing statement's span, without the comment before it or its terminator.
TEST_F(ApplyScript, StatementsBeforeAFailureStayApplied) {
  Schema(u"APP");
  const String script = u"CREATE TABLE APP.A (X INT);\n-- next\nCREATE TABLE APP.B (X NOPE);\nCREATE TABLE APP.C (X INT);";
  const auto r = Apply(script);
  EXPECT_FALSE(r.bOk);
  EXPECT_EQ(r.nApplied, 1u);
  EXPECT_EQ(StringView(script).substr(r.nErrorStart, r.nErrorEnd - r.nErrorStart), u"CREATE TABLE APP.B (X NOPE)");
  EXPECT_NE(Table(u"APP.A"), nullptr);
  EXPECT_EQ(Table(u"APP.B"), nullptr);
  EXPECT_EQ(Table(u"APP.C"), nullptr);
}

// With '@' as the delimiter, the ';' inside the trigger body stays part of the trigger's text.
TEST_F(ApplyScript, TheScriptDelimiterOfTheOptions) {
  TOptions options = *COptions::Current();
  options.strStatementDelimiter = u"@";
  m_db->SetOptions(std::make_shared<const TOptions>(options));
  MustApply(u"CREATE TABLE APP.T (A INT)@\nCREATE TRIGGER APP.TR AFTER INSERT ON APP.T FOR EACH ROW\n"
            u"BEGIN ATOMIC\n  UPDATE APP.T SET A = 1;\nEND@\n");
  auto* trigger = static_cast<CDatabaseEntity*>(m_db->FindObject(nullptr, u"APP.TR", kind::kTrigger));
  ASSERT_NE(trigger, nullptr);
  EXPECT_NE(trigger->m_strDefinition.find(u"UPDATE APP.T SET A = 1;"), String::npos);
}

// Statements on kinds outside the load mask pass over. Without tables, the table statements, the
// index on it, the drop and the comment pass, and only the view applies.
TEST_F(ApplyScript, OnlyKindsOfTheLoadMaskChange) {
  const std::uint32_t noTables = kLoad & ~(kind::kTable);
  const auto r = Apply(u"CREATE TABLE APP.T (A INT);\nCREATE INDEX APP.IX ON APP.T (A);\n"
                       u"ALTER TABLE APP.T ADD B INT;\nCREATE VIEW APP.V AS SELECT 1 FROM SYSIBM.SYSDUMMY1;\n"
                       u"DROP TABLE APP.GONE;\nCOMMENT ON TABLE APP.T IS 'x'",
                       noTables);
  ASSERT_TRUE(r.bOk) << Utf16ToUtf8(r.strMessage);
  EXPECT_EQ(r.nApplied, 1u);
  EXPECT_EQ(r.nPassed, 5u);
  EXPECT_EQ(ChildNames(*m_db->FindSchema(u"APP")), u"V");
  // Without tablespaces in the mask a table names none (as the catalog loader leaves them).
  MustApply(u"CREATE TABLE APP.S (A INT) IN TS INDEX IN IX", kLoad & ~kind::kTablespace);
  EXPECT_FALSE(Table(u"APP.S")->m_strTablespace.has_value());
  EXPECT_FALSE(Table(u"APP.S")->m_strIndexTablespace.has_value());
  // Privileges follow the privilege bit and their object's kind in the detail mask.
  MustApply(u"CREATE TABLE APP.T (A INT)");
  // Without the privilege bit in the load mask, or without the table kind in the detail mask,
  // grants on the table are not recorded.
  MustApply(u"GRANT SELECT ON APP.T TO PUBLIC", kLoad & ~kind::kPrivilege);
  MustApply(u"GRANT SELECT ON APP.T TO USER ANN", kLoad, kDetail & ~kind::kTable);
  EXPECT_EQ(Table(u"APP.T")->GetChildCount(), 0u);
}

TEST_F(ApplyScript, StatementsThatRanOnTheServer) {
  MustApply(u"CREATE TABLE APP.T (A INT)");
  // Objects in schemas the model does not hold are passed over...
  const auto passed = Apply(u"DROP TABLE ELSEWHERE.T;\nALTER TABLE ELSEWHERE.T ADD B INT;\n"
                            u"COMMENT ON TABLE ELSEWHERE.T IS 'x';\nGRANT SELECT ON ELSEWHERE.T TO PUBLIC;\n"
                            u"REVOKE SELECT ON APP.T FROM USER NOBODY;\nRENAME TABLE ELSEWHERE.T TO U",
                            kLoad | kOnServer);
  ASSERT_TRUE(passed.bOk) << Utf16ToUtf8(passed.strMessage);
  // All six pass, including a REVOKE from a grantee with nothing on a table the model holds.
  EXPECT_EQ(passed.nPassed, 6u);
  // Without the flag the same drop is an error again.
  EXPECT_FALSE(Apply(u"DROP TABLE ELSEWHERE.T"));
  // ...but a missing object of a schema the model holds is still an error.
  EXPECT_EQ(Apply(u"DROP TABLE APP.NOPE", kLoad | kOnServer).strReason, u"Undefined object error: APP.NOPE");
  // A CREATE of an object the model holds replaces the stale one.
  MustApply(u"CREATE TABLE APP.T (A INT, B INT)", kLoad | kOnServer);
  // The new two-column definition replaced the old table instead of failing as a duplicate.
  EXPECT_EQ(Table(u"APP.T")->m_columns.size(), 2u);
  // With the flag, ADD COLUMN of an existing column replaces it with the new type.
  MustApply(u"ALTER TABLE APP.T ADD COLUMN B SMALLINT", kLoad | kOnServer);
  EXPECT_EQ(TypeText(*Table(u"APP.T"), u"B"), u"SMALLINT");
  // CREATE OR REPLACE replaces in any case.
  MustApply(u"CREATE VIEW APP.V AS SELECT 1 FROM T;\nCREATE OR REPLACE VIEW APP.V AS SELECT 2 FROM T");
  EXPECT_EQ(static_cast<CDatabaseEntity*>(m_db->FindObject(nullptr, u"APP.V", kind::kView))->m_strDefinition,
            u"CREATE OR REPLACE VIEW APP.V AS SELECT 2 FROM T");
}

}  // namespace
}  // namespace morvane::test
