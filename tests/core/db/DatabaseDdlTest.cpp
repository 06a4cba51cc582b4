// Whole-database DDL: the drop part in reverse dependency order, the create part in dependency
// order with schema sections, re-runnable drops, keys after the index they use, PUBLIC's
// privileges on schemas as differences against the implicit CREATEIN, and the model left as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/db/DependencyOrder.h"
#include "core/db/ModelTestSupport.h"

namespace morvane::test {
namespace {

// Tests the DDL writer of a whole database against a small two-schema model: WriteDdl with its
// drop-part and create-part switches and a kind mask, WriteObjectDdl for one object or one schema,
// WriteSchemaPrivilegeChanges for PUBLIC's grants on a schema, and the cycle report read back from
// GetDdlCycles. The fixture attaches a fixed reference resolver, which is how the writer learns
// that the view depends on ORDERS. It also marks every kind but schemas as loaded and detailed.
// Scripts are checked either whole, which pins blank lines and the stop-on-error switches, or
// through Statements, which keeps one statement line per entry. Several tests then confirm that
// writing left the model's children and load mask unchanged and that a second run writes the same
// text.
std::string S(StringView text) { return Utf16ToUtf8(text); }

// Privilege bits as the tests store them in m_nHeld and m_nGrantable. The expected scripts show
// kCreateIn is the bit the writer compares against the CREATEIN that PUBLIC gets on a schema
// implicitly.
constexpr std::uint32_t kCreateIn = 1u << 12, kAlterIn = 1u << 11, kSelect = 1u << 20, kInsert = 1u << 18;

// BuildSmallModel fills app and sales. Nothing is built until a test calls it, so tests that need
// only a schema or two build their own.
class DatabaseDdl : public ModelFixture {
 protected:
  // The base fixture has to run first, because it creates m_db, which the next two lines then
  // configure.
  void SetUp() override {
    ModelFixture::SetUp();
    // The resolver's m_refs is the only source of the view's dependency on ORDERS, and
    // BuildSmallModel fills it in. Attaching it here means every test writes with the same
    // resolver.
    m_db->SetReferenceResolver(&m_resolver);
    // A catalog load of everything but schemas: the create part must treat them as loaded.
    m_db->m_nLoadMask = m_db->m_nDetailMask = 0x1FFFE & ~kind::kSchema;
  }

  // Makes a privilege child named by the grantee, attaches it under parent, then sets its held and
  // grantable masks. The cast assumes CreateObject makes a CDatabasePrivilege for
  // kind::kPrivilege. The result is used without a null check, while Attach returns null for a
  // second sibling of the same name, so each grantee may be given at most once per parent.
  CDatabasePrivilege* Privilege(IDatabaseObject* parent, StringView grantee, std::uint32_t held,
                                std::uint32_t grantable = 0) {
    auto object = m_db->CreateObject(kind::kPrivilege, parent);
    object->m_strName.assign(grantee);
    auto* p = static_cast<CDatabasePrivilege*>(IDatabaseObject::Attach(std::move(object)));
    p->m_nHeld = held;
    p->m_nGrantable = grantable;
    return p;
  }

  // APP (current, no PUBLIC privilege): CUSTOMERS with a key and a grant.
  // SALES (PUBLIC holds CREATEIN and ALTERIN): ORDERS with a key that uses its unique index,
  // a foreign key to APP.CUSTOMERS, and a view on it.
  void BuildSmallModel() {
    app = Schema(u"APP");
    sales = Schema(u"SALES");
    // APP is the current schema, yet its section still opens with SET SCHEMA and SET PATH. The
    // expected scripts write APP's objects unqualified and SALES' objects with their schema.
    m_db->m_pCurrentSchema = app;
    auto* customers = Entity(kind::kTable, app, u"CUSTOMERS");
    // The same NOT NULL column is copied into both tables, which is why ORDERS' ID is also written
    // NOT NULL.
    CDatabaseColumn id = Column(u"ID", 4);
    id.m_bNullable = false;
    customers->m_columns = {id, Column(u"NAME", 12, 40)};
    Constraint(kind::kPrimaryKey, customers, u"", u"(ID)");
    Privilege(customers, u"USER ALICE", kSelect);
    auto* orders = Entity(kind::kTable, sales, u"ORDERS");
    orders->m_columns = {id, Column(u"CUST", 4)};
    orders->m_strRemarks.assign(u"Orders of customers");
    // m_strRelated names the unique index that backs this key. The writer uses that link to put
    // CREATE UNIQUE INDEX before the key and the key straight after it.
    Constraint(kind::kPrimaryKey, orders, u"PK_ORDERS", u"(ID)")->m_strRelated.assign(u"UX_ORDERS");
    Constraint(kind::kUniqueIndex, orders, u"UX_ORDERS", u"(ID) ");
    Constraint(kind::kForeignKey, orders, u"FK_CUST", u"(CUST) REFERENCES APP.CUSTOMERS(ID)");
    auto* view = Entity(kind::kView, sales, u"BIG_ORDERS", u"CREATE VIEW SALES.BIG_ORDERS AS SELECT * FROM SALES.ORDERS");
    // The view's only reference is ORDERS, so its statement lands after every statement of ORDERS,
    // including the foreign key to APP.
    m_resolver.m_refs[view] = {orders};
    // PUBLIC holds the implicit CREATEIN plus ALTERIN on SALES. APP gets no PUBLIC child at all,
    // which the writer must read as the implicit grant having been revoked.
    Privilege(sales, u"PUBLIC", kCreateIn | kAlterIn);
  }

  // Map from each object to the objects it refers to, consulted by the writer to order its output.
  CFixedReferenceResolver m_resolver;
  CDB2DatabaseSchema* app = nullptr;
  CDB2DatabaseSchema* sales = nullptr;
};

// The statements of a script without the stop-on-error switches, one per line.
std::vector<std::string> Statements(StringView script) {
  std::vector<std::string> out;
  std::string text = S(script), line;
  // Splits on CRLF only. At the last piece, end equals the text size, so at becomes size + 2 and
  // the loop stops. Example: "A;\r\n\r\nB;" gives the pieces "A;", "", "B;" and the result {"A;",
  // "B;"}. Blank lines vanish, so section breaks must be checked on the raw text.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end + 2;
    // rfind starting at position 0 can only match at the very start, so this is a prefix test that
    // drops both the OFF and the ON switch lines.
    if (!line.empty() && line.rfind("UPDATE COMMAND OPTIONS", 0) != 0) out.push_back(line);
  }
  return out;
}

// The whole script is compared byte for byte. This pins the section headers, the blank line after
// each section and each object, and the OFF/ON pair around CREATE SCHEMA and around each schema
// grant.
TEST_F(DatabaseDdl, CreateOnlyWritesEveryObjectInDependencyOrderInItsSchemasSection) {
  BuildSmallModel();
  String script;
  // Arguments: no drop part, a create part, and a kind mask. This mask is the one the next test
  // uses plus the top bit, and only the next test's output carries DROP statements.
  m_db->WriteDdl(script, false, true, 0x8002FF7E);
  EXPECT_EQ(S(script),
            "SET SCHEMA = APP;\r\n"
            "SET PATH = SYSIBM, SYSFUN, APP;\r\n"
            "\r\n"
            "UPDATE COMMAND OPTIONS USING s OFF;\r\n"
            "CREATE SCHEMA APP;\r\n"
            "UPDATE COMMAND OPTIONS USING s ON;\r\n"
            // APP has no privilege of PUBLIC: the one DB2 grants implicitly is revoked.
            "UPDATE COMMAND OPTIONS USING s OFF;\r\n"
            "REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;\r\n"
            "UPDATE COMMAND OPTIONS USING s ON;\r\n"
            "\r\n"
            "CREATE TABLE CUSTOMERS(\r\n"
            "ID                  INTEGER NOT NULL,\r\n"
            "NAME                VARCHAR(40));\r\n"
            "ALTER TABLE CUSTOMERS ADD PRIMARY KEY (ID);\r\n"
            "GRANT SELECT ON CUSTOMERS TO USER ALICE;\r\n"
            "\r\n"
            "SET SCHEMA = SALES;\r\n"
            "SET PATH = SYSIBM, SYSFUN, SALES;\r\n"
            "\r\n"
            "UPDATE COMMAND OPTIONS USING s OFF;\r\n"
            "CREATE SCHEMA SALES;\r\n"
            "UPDATE COMMAND OPTIONS USING s ON;\r\n"
            // PUBLIC holds CREATEIN and ALTERIN: only ALTERIN is more than the implicit grant.
            "UPDATE COMMAND OPTIONS USING s OFF;\r\n"
            "GRANT ALTERIN ON SCHEMA SALES TO PUBLIC;\r\n"
            "UPDATE COMMAND OPTIONS USING s ON;\r\n"
            "\r\n"
            "CREATE TABLE SALES.ORDERS(\r\n"
            "ID                  INTEGER NOT NULL,\r\n"
            "CUST                INTEGER);\r\n"
            "COMMENT ON TABLE SALES.ORDERS IS 'Orders of customers';\r\n"
            // The key uses the unique index: the index first, the key right after it.
            "CREATE UNIQUE INDEX SALES.UX_ORDERS ON SALES.ORDERS(ID);\r\n"
            "ALTER TABLE SALES.ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID);\r\n"
            "ALTER TABLE SALES.ORDERS ADD CONSTRAINT FK_CUST FOREIGN KEY (CUST) REFERENCES APP.CUSTOMERS(ID);\r\n"
            "\r\n"
            "CREATE VIEW SALES.BIG_ORDERS AS SELECT * FROM SALES.ORDERS;\r\n");
  // An empty report means the dependency order found no loop among these objects.
  EXPECT_EQ(m_db->GetDdlCycles(), u"");

  // The model is as it was: no PUBLIC privilege on APP, schemas not loaded.
  EXPECT_EQ(S(ChildNames(*app)), "CUSTOMERS");
  EXPECT_EQ(S(ChildNames(*sales)), "BIG_ORDERS ORDERS PUBLIC");
  EXPECT_EQ(m_db->m_nLoadMask, 0x1FFFEu & ~kind::kSchema);
  // And a second run writes the same.
  String again;
  m_db->WriteDdl(again, false, true, 0x8002FF7E);
  // Comparing the whole text catches anything the first run left behind that changes output, such
  // as a PUBLIC child added to APP or a stale cycle list.
  EXPECT_EQ(again, script);
}

TEST_F(DatabaseDdl, WithoutCreateOnlyEachObjectIsDroppedFirstUnlessItsTableWasJustWritten) {
  BuildSmallModel();
  // ORDERS' foreign key follows ORDERS' keys with ORDERS the entity written last: no drop. A
  // foreign key of CUSTOMERS to ORDERS comes after them, away from its table: it is dropped
  // first.
  auto* late = Constraint(kind::kForeignKey, app->FindChild(u"CUSTOMERS"), u"FK_LATE",
                          u"(ID) REFERENCES SALES.ORDERS(ID)");
  ASSERT_NE(late, nullptr);
  String script;
  // Same kinds without the top bit: each object's create is preceded by its own drop, except as
  // the comment above describes.
  m_db->WriteDdl(script, false, true, 0x2FF7E);
  // FK_LATE depends on ORDERS, so it must come after ORDERS and leaves CUSTOMERS' run. Returning
  // to APP reopens APP's section with a second SET SCHEMA and SET PATH, and the view's move back
  // to SALES does the same.
  EXPECT_EQ(Statements(script), (std::vector<std::string>{
                                    "SET SCHEMA = APP;",
                                    "SET PATH = SYSIBM, SYSFUN, APP;",
                                    "CREATE SCHEMA APP;",
                                    "REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;",
                                    "DROP TABLE CUSTOMERS;",
                                    "CREATE TABLE CUSTOMERS(",
                                    "ID                  INTEGER NOT NULL,",
                                    "NAME                VARCHAR(40));",
                                    "ALTER TABLE CUSTOMERS ADD PRIMARY KEY (ID);",
                                    "GRANT SELECT ON CUSTOMERS TO USER ALICE;",
                                    "SET SCHEMA = SALES;",
                                    "SET PATH = SYSIBM, SYSFUN, SALES;",
                                    "CREATE SCHEMA SALES;",
                                    "GRANT ALTERIN ON SCHEMA SALES TO PUBLIC;",
                                    "DROP TABLE SALES.ORDERS;",
                                    "CREATE TABLE SALES.ORDERS(",
                                    "ID                  INTEGER NOT NULL,",
                                    "CUST                INTEGER);",
                                    "COMMENT ON TABLE SALES.ORDERS IS 'Orders of customers';",
                                    "CREATE UNIQUE INDEX SALES.UX_ORDERS ON SALES.ORDERS(ID);",
                                    "ALTER TABLE SALES.ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID);",
                                    "ALTER TABLE SALES.ORDERS ADD CONSTRAINT FK_CUST FOREIGN KEY (CUST) REFERENCES "
                                    "APP.CUSTOMERS(ID);",
                                    "SET SCHEMA = APP;",
                                    "SET PATH = SYSIBM, SYSFUN, APP;",
                                    "ALTER TABLE CUSTOMERS DROP CONSTRAINT FK_LATE;",
                                    "ALTER TABLE CUSTOMERS ADD CONSTRAINT FK_LATE FOREIGN KEY (ID) REFERENCES "
                                    "SALES.ORDERS(ID);",
                                    "SET SCHEMA = SALES;",
                                    "SET PATH = SYSIBM, SYSFUN, SALES;",
                                    "DROP VIEW SALES.BIG_ORDERS;",
                                    "CREATE VIEW SALES.BIG_ORDERS AS SELECT * FROM SALES.ORDERS;",
                                }));
}

TEST_F(DatabaseDdl, TheDropPartIsTheReverseOrderAndTheCreatePartThenHasNoDrops) {
  BuildSmallModel();
  // The create order reversed statement by statement, with no DROP SCHEMA. PUBLIC's privilege on
  // SALES is revoked in full here, CREATEIN included, unlike the difference the create part
  // writes.
  const std::vector<std::string> drops{
      "DROP VIEW SALES.BIG_ORDERS;",
      "ALTER TABLE SALES.ORDERS DROP CONSTRAINT FK_CUST;",
      "ALTER TABLE SALES.ORDERS DROP PRIMARY KEY;",
      "DROP INDEX SALES.UX_ORDERS;",
      "DROP TABLE SALES.ORDERS;",
      "REVOKE ALTERIN, CREATEIN ON SCHEMA SALES FROM PUBLIC;",
      "REVOKE SELECT ON CUSTOMERS FROM USER ALICE;",
      "ALTER TABLE CUSTOMERS DROP PRIMARY KEY;",
      "DROP TABLE CUSTOMERS;",
  };
  String dropOnly;
  // Drop part only, and no create part.
  m_db->WriteDdl(dropOnly, true, false, 0x2FF7E);
  EXPECT_EQ(Statements(dropOnly), drops);
  // Each object in its own section: a blank line before the view's table, none inside it.
  EXPECT_NE(S(dropOnly).find("DROP VIEW SALES.BIG_ORDERS;\r\n\r\nALTER TABLE SALES.ORDERS DROP CONSTRAINT FK_CUST;\r\n"
                             "ALTER TABLE SALES.ORDERS DROP PRIMARY KEY;\r\n"),
            std::string::npos);

  String both, createOnly;
  // With both parts, the create part must add no drops of its own: the expected list is the drop
  // list followed by the create-only statements.
  m_db->WriteDdl(both, true, true, 0x2FF7E);
  m_db->WriteDdl(createOnly, false, true, 0x8002FF7E);
  std::vector<std::string> expected = drops;
  for (const auto& s : Statements(createOnly)) expected.push_back(s);
  EXPECT_EQ(Statements(both), expected);
}

TEST_F(DatabaseDdl, OnlyTheRequestedKindsAreWritten) {
  BuildSmallModel();
  String script;
  // Only tables and foreign keys are asked for. Keys, indexes, grants, the view and CREATE SCHEMA
  // are left out, while the table's COMMENT still comes with the table.
  m_db->WriteDdl(script, false, true, CDatabaseBase::kDdlCreateOnly | kind::kTable | kind::kForeignKey);
  // Without schemas no schema section is opened by a schema object, but each table still
  // stands in its schema's section.
  EXPECT_EQ(Statements(script), (std::vector<std::string>{
                                    "SET SCHEMA = APP;",
                                    "SET PATH = SYSIBM, SYSFUN, APP;",
                                    "CREATE TABLE CUSTOMERS(",
                                    "ID                  INTEGER NOT NULL,",
                                    "NAME                VARCHAR(40));",
                                    "SET SCHEMA = SALES;",
                                    "SET PATH = SYSIBM, SYSFUN, SALES;",
                                    "CREATE TABLE SALES.ORDERS(",
                                    "ID                  INTEGER NOT NULL,",
                                    "CUST                INTEGER);",
                                    "COMMENT ON TABLE SALES.ORDERS IS 'Orders of customers';",
                                    "ALTER TABLE SALES.ORDERS ADD CONSTRAINT FK_CUST FOREIGN KEY (CUST) REFERENCES "
                                    "APP.CUSTOMERS(ID);",
                                }));
}

TEST_F(DatabaseDdl, ThePublicGrantOnSchemasIsWrittenOnlyWhenPrivilegesAreLoaded) {
  BuildSmallModel();
  // Clearing the privilege bit from the detail mask says PUBLIC's grants were not read, so a
  // missing PUBLIC child on APP proves nothing and no REVOKE is written.
  m_db->m_nDetailMask &= ~kind::kPrivilege;
  String script;
  m_db->WriteDdl(script, false, true, 0x8002FF7E);
  const auto statements = Statements(script);
  EXPECT_EQ(std::count(statements.begin(), statements.end(), "REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;"), 0);
  // What the model holds is still written.
  EXPECT_EQ(std::count(statements.begin(), statements.end(), "GRANT ALTERIN ON SCHEMA SALES TO PUBLIC;"), 1);
  // Writing must not have added a PUBLIC child to APP either.
  EXPECT_EQ(S(ChildNames(*app)), "CUSTOMERS");
}

TEST_F(DatabaseDdl, PublicsSchemaPrivilegeIsTheDifferenceAgainstTheImplicitCreatein) {
  app = Schema(u"APP");
  // Worked cases: held CREATEIN|ALTERIN gives only GRANT ALTERIN, since CREATEIN matches the
  // implicit grant. Held 0 with CREATEIN grantable gives the grant WITH GRANT OPTION and no
  // REVOKE. Held 1 alone grants nothing and still revokes CREATEIN.
  struct Case {
    const char* name;
    std::uint32_t held, grantable;
    std::vector<std::string> statements;
  } cases[] = {
      {"nothing held", 0, 0, {"REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;"}},
      {"just the implicit grant", kCreateIn, 0, {}},
      {"more than it", kCreateIn | kAlterIn, 0, {"GRANT ALTERIN ON SCHEMA APP TO PUBLIC;"}},
      {"another instead", kAlterIn, 0,
       {"REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;", "GRANT ALTERIN ON SCHEMA APP TO PUBLIC;"}},
      {"with grant option", 0, kCreateIn, {"GRANT CREATEIN ON SCHEMA APP TO PUBLIC WITH GRANT OPTION;"}},
      {"grant option marker only", 1, 0, {"REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;"}},
  };
  // One PUBLIC child is reused across all cases with its masks overwritten each time, so APP ends
  // with that single child.
  auto* publicGrant = Privilege(app, u"PUBLIC", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publicGrant->m_nHeld = c.held;
    publicGrant->m_nGrantable = c.grantable;
    // Stop-on-error is switched on before each call, so the check at the end of the loop proves
    // the writer restores it.
    m_db->m_nCommandOptions = 1;
    String script;
    m_db->WriteSchemaPrivilegeChanges(script, *publicGrant);
    EXPECT_EQ(Statements(script), c.statements);
    // Failures there never stop the script, and the option is on again afterwards.
    if (!c.statements.empty()) {
      // Any non-empty output must start with the OFF switch and end with the ON switch.
      EXPECT_EQ(S(script).rfind("UPDATE COMMAND OPTIONS USING s OFF;\r\n", 0), 0u) << S(script);
      EXPECT_TRUE(S(script).ends_with("UPDATE COMMAND OPTIONS USING s ON;\r\n")) << S(script);
    }
    EXPECT_EQ(m_db->m_nCommandOptions & 1, 1u);
  }
  EXPECT_EQ(S(ChildNames(*app)), "PUBLIC");
  // Another grantee's privilege is written as it is.
  String script;
  // A grantee other than PUBLIC is not compared with the implicit CREATEIN: ALTERIN held is
  // granted, and the missing CREATEIN is not revoked.
  m_db->WriteSchemaPrivilegeChanges(script, *Privilege(app, u"USER BOB", kAlterIn));
  EXPECT_EQ(Statements(script), (std::vector<std::string>{"GRANT ALTERIN ON SCHEMA APP TO USER BOB;"}));
}

TEST_F(DatabaseDdl, OneObjectWithItsChildrenAndOneSchemaWithEverythingInIt) {
  BuildSmallModel();
  String table;
  // One table brings its children (comment, index, keys) within its own schema section. CREATE
  // SCHEMA is not written, and neither is the view that depends on the table.
  m_db->WriteObjectDdl(table, *sales->FindChild(u"ORDERS"), false, true, 0x8002FF7E);
  EXPECT_EQ(Statements(table), (std::vector<std::string>{
                                   "SET SCHEMA = SALES;",
                                   "SET PATH = SYSIBM, SYSFUN, SALES;",
                                   "CREATE TABLE SALES.ORDERS(",
                                   "ID                  INTEGER NOT NULL,",
                                   "CUST                INTEGER);",
                                   "COMMENT ON TABLE SALES.ORDERS IS 'Orders of customers';",
                                   "CREATE UNIQUE INDEX SALES.UX_ORDERS ON SALES.ORDERS(ID);",
                                   "ALTER TABLE SALES.ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID);",
                                   "ALTER TABLE SALES.ORDERS ADD CONSTRAINT FK_CUST FOREIGN KEY (CUST) REFERENCES "
                                   "APP.CUSTOMERS(ID);",
                               }));
  String schema;
  // For a schema with both parts, the drops of its contents come first with no section header.
  // Then come the schema section and everything in it, while SALES' objects are left out.
  m_db->WriteObjectDdl(schema, *app, true, true, 0x2FF7E);
  EXPECT_EQ(Statements(schema), (std::vector<std::string>{
                                    "REVOKE SELECT ON CUSTOMERS FROM USER ALICE;",
                                    "ALTER TABLE CUSTOMERS DROP PRIMARY KEY;",
                                    "DROP TABLE CUSTOMERS;",
                                    "SET SCHEMA = APP;",
                                    "SET PATH = SYSIBM, SYSFUN, APP;",
                                    "CREATE SCHEMA APP;",
                                    "REVOKE CREATEIN ON SCHEMA APP FROM PUBLIC;",
                                    "CREATE TABLE CUSTOMERS(",
                                    "ID                  INTEGER NOT NULL,",
                                    "NAME                VARCHAR(40));",
                                    "ALTER TABLE CUSTOMERS ADD PRIMARY KEY (ID);",
                                    "GRANT SELECT ON CUSTOMERS TO USER ALICE;",
                                }));
  EXPECT_EQ(S(ChildNames(*app)), "CUSTOMERS");
  // An object of another database writes nothing.
  CDB2Database other;
  String none;
  other.WriteObjectDdl(none, *app, true, true, 0x2FF7E);
  EXPECT_EQ(none, u"");
}

TEST_F(DatabaseDdl, ViewsInACycleAreWrittenInTheirOrderAndNamed) {
  BuildSmallModel();
  auto* a = Entity(kind::kView, app, u"V_A", u"CREATE VIEW V_A AS SELECT * FROM V_B");
  auto* b = Entity(kind::kView, app, u"V_B", u"CREATE VIEW V_B AS SELECT * FROM V_A");
  // Each view refers to the other, so no order satisfies both. The writer still writes both, V_A
  // first, and records the pair.
  m_resolver.m_refs[a] = {b};
  m_resolver.m_refs[b] = {a};
  String script;
  m_db->WriteDdl(script, false, true, 0x8002FF7E);
  const std::string text = S(script);
  EXPECT_LT(text.find("CREATE VIEW V_A"), text.find("CREATE VIEW V_B"));
  EXPECT_NE(text.find("CREATE VIEW V_B"), std::string::npos);
  // One line per cycle, with the members' qualified names joined by a comma and a space.
  EXPECT_EQ(m_db->GetDdlCycles(), u"APP.V_A, APP.V_B\n");
  // The next run starts afresh.
  m_resolver.m_refs.erase(b);
  script.clear();
  m_db->WriteDdl(script, true, false, 0x2FF7E);
  EXPECT_EQ(m_db->GetDdlCycles(), u"");
}

}  // namespace
}  // namespace morvane::test
