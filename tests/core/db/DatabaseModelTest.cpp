// The object model: factory, sorted children, sibling uniqueness, lookup with its quoting,
// overload and case rules, qualified names, tree texts, creator grants, removal and the
// post-load pass.
#include <gtest/gtest.h>

#include "core/base/Options.h"
#include "core/db/ModelTestSupport.h"
#include "core/sql/TokenScanner.h"

namespace morvane::test {
namespace {

// Tests the object model of a DB2 database. CreateObject makes objects only for certain kind
// masks, and Attach keeps each parent's children sorted and unique by name across kinds.
// FindObject, FindSchema and FindConstraint resolve names through quotes, square brackets, case
// folding and routine overloads against a default schema. Qualified names, tree descriptions,
// privilege masks, creator grants and references are all read from the same tree. Refresh is the
// post-load pass that removes empty schemas, rebuilds dependents of invalid objects and collects
// identifiers. Case sensitivity is a snapshot of the published options taken at Clear, so a test
// that changes options calls Clear before building.
std::string S(StringView text) { return Utf16ToUtf8(text); }

using DatabaseModel = ModelFixture;

// Zero and the single bits 0x1, 0x40000, 0x10000 and 0x8000000 are refused. So is 0x3, even though
// 0x2 alone is made, and each refused mask here is zero or contains a bit refused on its own.
TEST_F(DatabaseModel, FactoryMakesTheFourFamiliesAndNothingElse) {
  struct Case {
    std::uint32_t kind;
    bool made;
  } cases[] = {{0x40, true},  {0x3E, true},   {0xFF00, true},   {0x20000, true}, {0x400, true},
               {0x2, true},   {0x0, false},   {0x1, false},     {0x40000, false}, {0x10000, false},
               {0x3, false},  {0x8000000, false}};
  for (const Case& c : cases) {
    auto object = m_db->CreateObject(c.kind, m_db.get());
    EXPECT_EQ(object != nullptr, c.made) << std::hex << c.kind;
  }
  auto constraint = m_db->CreateObject(kind::kConstraints, m_db.get());
  // A new constraint starts with both flag bits set, the settings the message names.
  EXPECT_EQ(static_cast<CDatabaseConstraint&>(*constraint).m_nFlags, 3) << "ENFORCED and QUERY OPTIMIZATION";
  // Without a parent nothing is made.
  EXPECT_EQ(m_db->CreateObject(kind::kTable, nullptr), nullptr);
}

TEST_F(DatabaseModel, ChildrenStaySortedAndSiblingsAreUniqueWhateverTheirKind) {
  auto* s = Schema(u"APP");
  for (StringView n : {u"ORDERS", u"\"lower\"", u"A_1", u"CUSTOMERS", u"\"Mixed Case\"", u"B", u"Z9", u"A"})
    ASSERT_NE(Entity(kind::kTable, s, n), nullptr) << S(n);
  // Quotes that delimit a name are not part of it; letters compare without case.
  EXPECT_EQ(S(ChildNames(*s)), "A A_1 B CUSTOMERS \"lower\" \"Mixed Case\" ORDERS Z9");

  // The second object of a name is not attached, whatever its kind and spelling.
  for (StringView n : {u"ORDERS", u"orders", u"\"ORDERS\"", u"LOWER", u"\"mixed case\""}) {
    // Each name equals an existing table's under the sibling rule. Plain names ignore case and
    // delimiting quotes are stripped, so LOWER meets "lower". Even two quoted names of different
    // case, "mixed case" and "Mixed Case", collide under the default options.
    auto view = m_db->CreateObject(kind::kView, s);
    view->m_nKind = kind::kView;
    view->m_strName.assign(n);
    EXPECT_EQ(IDatabaseObject::Attach(std::move(view)), nullptr) << S(n);
  }
  // All five views were refused, so only the eight tables remain.
  EXPECT_EQ(s->GetChildCount(), 8u);
  for (const auto& child : s->GetChildren()) EXPECT_EQ(child->m_nKind, kind::kTable);
  // AddObject hands back the existing sibling of the same kind, nothing for another kind.
  EXPECT_EQ(m_db->AddObject(kind::kTable, s, u"orders"), s->FindChild(u"ORDERS"));
  EXPECT_EQ(m_db->AddObject(kind::kView, s, u"orders"), nullptr);
}

TEST_F(DatabaseModel, CaseSensitiveNamesComeFromTheDatabasesSnapshot) {
  TOptions options;
  options.bCaseSensitiveNames = true;
  COptions::Publish(options);
  m_db->Clear();  // takes the snapshot in force
  auto* s = Schema(u"APP");
  EXPECT_NE(Entity(kind::kTable, s, u"T1"), nullptr);
  EXPECT_NE(Entity(kind::kTable, s, u"\"t1\""), nullptr) << "another name when case counts";
  // With case-sensitive names, unquoted t1 is not folded to T1: it matches the quoted "t1"
  // exactly.
  EXPECT_EQ(m_db->FindObject(s, u"t1", kind::kTable)->m_strName, u"\"t1\"");

  // A later change of the options does not reach a model that is being read.
  COptions::Reset();
  // After Reset the model still uses the snapshot taken at Clear, so T1 and t1 stay two names.
  EXPECT_EQ(m_db->FindObject(s, u"T1", kind::kTable)->m_strName, u"T1");
  EXPECT_EQ(m_db->FindObject(s, u"t1", kind::kTable)->m_strName, u"\"t1\"");
}

// APP is the default schema and "Sales" a mixed-case one. IX_DATE exists in both schemas as
// different constraint kinds, and ROUND2 is both a table and a function with one overload. TAX and
// ZZ have two overloads each, so the tests can tell which lookups are ambiguous.
class DatabaseLookup : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    app = Schema(u"APP");
    sales = Schema(u"\"Sales\"");
    m_db->m_pCurrentSchema = app;
    auto* orders = Entity(kind::kTable, app, u"ORDERS");
    Constraint(kind::kPrimaryKey, orders, u"PK_ORDERS", u"(ID) ");
    Constraint(kind::kIndex, orders, u"IX_DATE", u"(ORDER_DATE) ");
    Constraint(kind::kForeignKey, orders, u"FK_CUST", u"(CUST) REFERENCES \"Sales\".CUSTOMERS(ID)");
    Entity(kind::kView, app, u"V_ORDERS");
    Entity(kind::kTable, app, u"\"my.table\"");
    Entity(kind::kFunction, app, u"TAX(DECIMAL(9, 2))");
    Entity(kind::kFunction, app, u"TAX(INTEGER)");
    Entity(kind::kFunction, app, u"ROUND2(DOUBLE)");
    Entity(kind::kTable, app, u"ROUND2");  // a table of the routine's bare name
    Entity(kind::kProcedure, app, u"ZZ_LAST(INTEGER)");
    // Siblings that share a prefix with ZZ_LAST but are not overloads of it.
    Entity(kind::kTable, app, u"ZZ_LAST_LOG");
    Entity(kind::kProcedure, app, u"ZZ(INTEGER)");
    Entity(kind::kProcedure, app, u"ZZ(CHAR(10))");
    auto* customers = Entity(kind::kTable, sales, u"CUSTOMERS");
    Constraint(kind::kPrimaryKey, customers, u"PK_CUST", u"(ID) ");
    Constraint(kind::kUniqueIndex, customers, u"IX_DATE", u"(CREATED) ");
    Entity(kind::kTable, sales, u"\"lower\"");
  }
  CDB2DatabaseSchema* app = nullptr;
  CDB2DatabaseSchema* sales = nullptr;
};

TEST_F(DatabaseLookup, FindObject) {
  // Bare routine names find a routine only when exactly one overload of a requested kind exists.
  // ZZ_LAST is found though it sorts last and ZZ_LAST_LOG shares its prefix, while ZZ, with two
  // overloads, finds nothing. A bare ROUND2 gives the table for a table mask and the function for
  // a routine mask.
  struct Case {
    const char* label;
    const char16_t* name;
    std::uint32_t mask;
    const char* found;  // qualified name, or "" for nothing
  } cases[] = {
      {"default schema", u"ORDERS", kind::kTable, "APP.ORDERS"},
      {"lower case", u"orders", kind::kTable, "APP.ORDERS"},
      {"blanks around", u"  ORDERS ", kind::kTable, "APP.ORDERS"},
      {"qualified", u"APP.ORDERS", kind::kTable, "APP.ORDERS"},
      {"quoted parts", u"\"APP\".\"ORDERS\"", kind::kTable, "APP.ORDERS"},
      {"kind not in mask", u"ORDERS", kind::kView, ""},
      {"view", u"v_orders", kind::kTable | kind::kView, "APP.V_ORDERS"},
      {"mixed-case schema, quoted", u"\"Sales\".CUSTOMERS", kind::kTable, "\"Sales\".CUSTOMERS"},
      {"mixed-case schema, plain", u"sales.customers", kind::kTable, "\"Sales\".CUSTOMERS"},
      {"square brackets", u"[Sales].[CUSTOMERS]", kind::kTable, "\"Sales\".CUSTOMERS"},
      {"lower-case name", u"\"Sales\".\"lower\"", kind::kTable, "\"Sales\".\"lower\""},
      {"dot inside quotes", u"\"my.table\"", kind::kTable, "APP.\"my.table\""},
      {"dot inside quotes, qualified", u"APP.\"my.table\"", kind::kTable, "APP.\"my.table\""},
      {"not there", u"APP.NOTHING", kind::kEntities, ""},
      {"unknown schema", u"NOSUCH.ORDERS", kind::kEntities, ""},
      {"not in default schema", u"CUSTOMERS", kind::kEntities, ""},
      {"a constraint is not an entity", u"PK_ORDERS", 0xFFFFFFFF, ""},
      {"two overloads: bare name finds nothing", u"TAX", kind::kRoutines, ""},
      {"full signature", u"TAX(INTEGER)", kind::kFunction, "APP.TAX(INTEGER)"},
      {"one overload", u"round2", kind::kRoutines, "APP.ROUND2(DOUBLE)"},
      {"one overload sorting last", u"ZZ_LAST", kind::kProcedure, "APP.ZZ_LAST(INTEGER)"},
      {"overload of the wrong kind", u"ROUND2", kind::kProcedure, ""},
      {"prefix of other names", u"ZZ", kind::kProcedure, ""},
      {"bare name without routine mask", u"ROUND2", kind::kTable, "APP.ROUND2"},
      {"bare name of a table and a routine", u"ROUND2", kind::kFunction, "APP.ROUND2(DOUBLE)"},
      {"bare name of a table, view wanted", u"ROUND2", kind::kView, ""},
  };
  for (const Case& c : cases) {
    const IDatabaseObject* found = m_db->FindObject(app, c.name, c.mask);
    // Results are compared by their always-qualified name, with "" standing for null.
    EXPECT_EQ(found ? S(found->GetQualifiedName(IDatabaseObject::kQualifyAlways)) : "", c.found) << c.label;
  }
  EXPECT_EQ(m_db->FindObject(nullptr, u"ORDERS", kind::kTable), nullptr) << "no default schema";
}

TEST_F(DatabaseLookup, FindSchemaUnquotesAndNormalises) {
  EXPECT_EQ(m_db->FindSchema(u"\"Sales\""), sales);
  EXPECT_EQ(m_db->FindSchema(u"[Sales]"), sales);
  EXPECT_EQ(m_db->FindSchema(u"app"), app);
  // A table name is not taken for a schema.
  EXPECT_EQ(m_db->FindSchema(u"ORDERS"), nullptr);
  EXPECT_EQ(m_db->FindSchema(u""), nullptr);
}

TEST_F(DatabaseLookup, FindConstraint) {
  // A constraint may be named alone or with its schema, its table, or both in front. "Primary
  // Key", quoted or not, after a table name stands for that table's primary key whatever its own
  // name is.
  struct Case {
    const char* label;
    const char16_t* name;
    std::uint32_t mask;
    const char* found;
  } cases[] = {
      {"schema-level name", u"PK_ORDERS", kind::kConstraints, "APP.ORDERS.PK_ORDERS"},
      {"qualified by schema", u"APP.IX_DATE", kind::kConstraints, "APP.ORDERS.IX_DATE"},
      {"same name in another schema", u"\"Sales\".IX_DATE", kind::kConstraints, "\"Sales\".CUSTOMERS.IX_DATE"},
      {"mask filters", u"APP.IX_DATE", kind::kUniqueIndex, ""},
      {"qualified by table", u"ORDERS.FK_CUST", kind::kForeignKey, "APP.ORDERS.FK_CUST"},
      {"schema, table, name", u"sales.customers.pk_cust", kind::kPrimaryKey, "\"Sales\".CUSTOMERS.PK_CUST"},
      {"the unnamed primary key", u"ORDERS.Primary Key", kind::kPrimaryKey, "APP.ORDERS.PK_ORDERS"},
      {"the unnamed primary key, qualified", u"\"Sales\".CUSTOMERS.\"Primary Key\"", kind::kConstraints,
       "\"Sales\".CUSTOMERS.PK_CUST"},
      {"an entity is not a constraint", u"APP.ORDERS", kind::kConstraints, ""},
      {"not there", u"NOPE", kind::kConstraints, ""},
  };
  for (const Case& c : cases) {
    const IDatabaseObject* found = m_db->FindConstraint(app, c.name, c.mask);
    EXPECT_EQ(found ? S(found->GetQualifiedName(IDatabaseObject::kQualifyAlways)) : "", c.found) << c.label;
  }
  // The schema's index follows changes of the tree.
  auto* orders = m_db->FindObject(app, u"ORDERS", kind::kTable);
  // Removing PK_ORDERS from its table takes it out of the schema's constraint lookup at once.
  orders->RemoveMatching(*m_db->FindConstraint(app, u"PK_ORDERS", kind::kConstraints));
  EXPECT_EQ(m_db->FindConstraint(app, u"PK_ORDERS", kind::kConstraints), nullptr);
  Constraint(kind::kCheck, orders, u"CK_AMOUNT", u"(AMOUNT > 0)");
  EXPECT_NE(m_db->FindConstraint(app, u"CK_AMOUNT", kind::kCheck), nullptr);
}

TEST_F(DatabaseLookup, QualifiedNameModes) {
  const IDatabaseObject* orders = m_db->FindObject(app, u"ORDERS", kind::kTable);
  const IDatabaseObject* customers = m_db->FindObject(app, u"\"Sales\".CUSTOMERS", kind::kTable);
  const IDatabaseObject* pk = m_db->FindConstraint(app, u"PK_ORDERS", kind::kPrimaryKey);
  // Mode 0 adds the schema only outside the current schema, 1 always adds it, and 2 never does.
  // Constraints always carry their table's name, the prefix goes in front of the whole text, and a
  // schema is its own name in every mode.
  struct Case {
    const IDatabaseObject* object;
    int mode;
    const char16_t* prefix;
    const char* expected;
  } cases[] = {
      {orders, 0, u"", "ORDERS"},  // in the current schema
      {orders, 1, u"", "APP.ORDERS"},
      {orders, 2, u"", "ORDERS"},
      {customers, 0, u"", "\"Sales\".CUSTOMERS"},
      {customers, 2, u"", "CUSTOMERS"},
      {pk, 1, u"", "APP.ORDERS.PK_ORDERS"},
      {pk, 0, u"", "ORDERS.PK_ORDERS"},
      {orders, 1, u"z", "zAPP.ORDERS"},
      {app, 0, u"", "APP"},
      {app, 2, u"", "APP"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(c.object->GetQualifiedName(c.mode, c.prefix)), c.expected) << c.expected << " mode " << c.mode;
}

TEST_F(DatabaseLookup, RemoveMatchingRemovesEveryDescendantOfThatKindAndName) {
  auto* orders = m_db->FindObject(app, u"ORDERS", kind::kTable);
  // The pattern is an object of the tree itself: removed along with the others.
  const IDatabaseObject* pattern = m_db->FindConstraint(app, u"APP.IX_DATE", kind::kIndex);
  ASSERT_NE(pattern, nullptr);
  // IX_DATE is an index under APP.ORDERS and a unique index under "Sales".CUSTOMERS: only the index goes.
  EXPECT_EQ(m_db->RemoveMatching(*pattern), 1);
  EXPECT_EQ(orders->FindChild(u"IX_DATE"), nullptr);
  EXPECT_NE(m_db->FindConstraint(app, u"\"Sales\".IX_DATE", kind::kUniqueIndex), nullptr);

  // The probe is of the same kind but never attached, and LOWER matches "lower" without regard to
  // case. The second call removes nothing, so the result counts objects actually removed.
  auto probe = m_db->CreateObject(kind::kTable, sales);
  probe->m_nKind = kind::kTable;
  probe->m_strName.assign(u"LOWER");  // "lower" without regard to case
  EXPECT_EQ(m_db->RemoveMatching(*probe), 1);
  EXPECT_EQ(m_db->FindObject(sales, u"\"lower\"", kind::kTable), nullptr);
  EXPECT_EQ(m_db->RemoveMatching(*probe), 0);
}

TEST_F(DatabaseModel, ParseKindReadsTheKindWords) {
  struct Case {
    const char16_t* text;
    std::uint32_t kind;  // 0: not recognised
    // Entity objects read kind words, including synonyms such as DATA TYPE, SYNONYM and SUMMARY
    // TABLE, and a comment before the word is skipped. Constraint objects accept only constraint
    // words. DISTINCT or INDEX alone is not an entity kind.
    bool constraint;
  } cases[] = {
      {u"TABLE T", kind::kTable, false},          {u"distinct type MONEY", kind::kDistinctType, false},
      {u"DATA TYPE X", kind::kDistinctType, false}, {u"TYPE X", kind::kDistinctType, false},
      {u"SYNONYM S", kind::kAlias, false},        {u"ALIAS S", kind::kAlias, false},
      {u"FEDERATED VIEW V", kind::kView, false},  {u"SUMMARY TABLE S", kind::kView, false},
      {u"/* c */ PROCEDURE P", kind::kProcedure, false}, {u"SEQUENCE Q", kind::kSequence, false},
      {u"DISTINCT X", 0, false},                  {u"INDEX I", 0, false},
      {u"PRIMARY KEY", kind::kPrimaryKey, true},  {u"UNIQUE INDEX U", kind::kUniqueIndex, true},
      {u"FOREIGN KEY", kind::kForeignKey, true},  {u"CHECK (X > 0)", kind::kCheck, true},
      {u"PRIMARY INDEX", 0, true},                {u"TABLE T", 0, true},
  };
  auto* s = Schema(u"S");
  for (const Case& c : cases) {
    // The object's family, kEntities or kConstraints, decides which words it accepts.
    auto object = m_db->CreateObject(c.constraint ? kind::kConstraints : kind::kEntities, s);
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(c.text);
    EXPECT_EQ(object->ParseKind(reader), c.kind != 0) << S(c.text);
    if (c.kind) {
      EXPECT_EQ(object->m_nKind, c.kind) << S(c.text);
    } else {
      EXPECT_EQ(reader.Cursor(), 0u) << "the reader stays where it was: " << S(c.text);
    }
  }
}

TEST_F(DatabaseModel, CreatorGrants) {
  struct Case {
    // AddObject with true as its last argument gives the new object a privilege child for the
    // current user. That child is left out when the user is DBADM, when the kind has nothing to
    // grant, or when privileges are not in the load mask.
    const char* label;
    std::uint32_t kind;
    bool dba;
    std::uint32_t loadMask;
    std::uint32_t held;       // ~0: no grant expected
    std::uint32_t grantable;
  } cases[] = {
      {"table", kind::kTable, false, 0x5FFC0, 0x3, 0x3F8000},
      {"view", kind::kView, false, 0x5FFC0, 0x3, 0x350000},
      {"sequence", kind::kSequence, false, 0x5FFC0, 0x1, 0xC000},
      {"function", kind::kFunction, false, 0x5FFC0, 0x1, 0x400000},
      {"index", kind::kIndex, false, 0x5FFC0, 0x2, 0x0},
      {"trigger: nothing to grant", kind::kTrigger, false, 0x5FFC0, ~0u, 0},
      {"DBADM holds everything anyway", kind::kTable, true, 0x5FFC0, ~0u, 0},
      {"privileges not loaded", kind::kTable, false, 0x5FF80, ~0u, 0},
  };
  for (const Case& c : cases) {
    // Clear first, so each case starts from an empty tree with its own user and masks.
    m_db->Clear();
    m_db->m_strCurrentUser = u"BOB";
    m_db->m_bDbaUser = c.dba;
    m_db->m_nLoadMask = c.loadMask;
    m_db->m_nDetailMask = c.loadMask;
    auto* s = Schema(u"APP");
    IDatabaseObject* parent = s;
    // Constraint kinds need a table as parent.
    if (c.kind & kind::kConstraints) parent = Entity(kind::kTable, s, u"T");
    IDatabaseObject* object = m_db->AddObject(c.kind, parent, u"NEW", true);
    ASSERT_NE(object, nullptr) << c.label;
    const auto* grant = static_cast<const CDatabasePrivilege*>(object->FindChild(u"USER BOB"));
    // The ~0 sentinel means no child at all, not even some other grant.
    if (c.held == ~0u) {
      EXPECT_EQ(object->GetChildCount(), 0u) << c.label;
      continue;
    }
    ASSERT_NE(grant, nullptr) << c.label;
    EXPECT_EQ(grant->m_nKind, kind::kPrivilege);
    EXPECT_EQ(grant->m_nHeld, c.held) << c.label;
    EXPECT_EQ(grant->m_nGrantable, c.grantable) << c.label;
  }
  // The table grant reads as WITH GRANT OPTION and CONTROL held, ALTER through UPDATE grantable.
  CDB2DatabasePrivilege names(nullptr);
  String held, grantable;
  // For example, 0x3 has bits 0 and 1 set, which read as WITH GRANT OPTION and CONTROL.
  for (int bit = 0; bit < 32; ++bit) {
    if (0x3 & (1u << bit)) held += String(names.GetPrivilegeName(bit)) + u",";
    if (0x3F8000 & (1u << bit)) grantable += String(names.GetPrivilegeName(bit)) + u",";
  }
  EXPECT_EQ(S(held), "WITH GRANT OPTION,CONTROL,");
  EXPECT_EQ(S(grantable), "ALTER,DELETE,INDEX,INSERT,REFERENCES,SELECT,UPDATE,");
  EXPECT_EQ(S(names.GetPrivilegeName(8)), "DBADM");
  EXPECT_EQ(S(names.GetPrivilegeName(25)), "PASSTHRU");
  EXPECT_EQ(S(names.GetPrivilegeName(26)), "");
  EXPECT_EQ(S(names.GetPrivilegeName(-1)), "");
}

TEST_F(DatabaseModel, GranteeNamesAndDbaGrantees) {
  using E = CDatabasePrivilege::EGrantee;
  EXPECT_EQ(S(CDatabasePrivilege::GranteeName(E::Public, u"")), "PUBLIC");
  EXPECT_EQ(S(CDatabasePrivilege::GranteeName(E::Group, u"DBA")), "GROUP DBA");
  EXPECT_EQ(S(CDatabasePrivilege::GranteeName(E::User, u"ALICE")), "USER ALICE");

  // ALICE holds 0x108, which includes bit 8 (0x100, DBADM) and 0x8. GROUP DBA holds 0x100 alone
  // and PUBLIC only 0x8, so two grantees count as DBA.
  for (auto [name, held] : {std::pair{u"USER ALICE", 0x108u}, {u"GROUP DBA", 0x100u}, {u"PUBLIC", 0x8u}}) {
    auto* p = static_cast<CDatabasePrivilege*>(m_db->AddObject(kind::kPrivilege, m_db.get(), name));
    ASSERT_NE(p, nullptr);
    p->m_nHeld = held;
  }
  std::vector<String> dbas;
  EXPECT_EQ(m_db->CollectDbaGrantees(dbas), 2);
  // The names come back in the children's sorted order, not in the order they were added.
  EXPECT_EQ(dbas, (std::vector<String>{u"GROUP DBA", u"USER ALICE"}));
  EXPECT_TRUE(m_db->IsDbaGrantee(u"USER ALICE"));
  EXPECT_FALSE(m_db->IsDbaGrantee(u"PUBLIC"));
  EXPECT_FALSE(m_db->IsDbaGrantee(u"USER NOBODY"));
}

TEST_F(DatabaseModel, PrivilegeMasksAndTheKindOfASummaryTable) {
  auto* s = Schema(u"APP");
  // S1's text creates a table with DATA INITIALLY DEFERRED and S2's is a summary table. Both keep
  // the view kind but write TABLE as their DDL kind, and S1 takes the table's privilege mask
  // instead of the view's.
  auto* view = Entity(kind::kView, s, u"V", u"CREATE VIEW V AS SELECT 1 FROM T");
  auto* summary = Entity(kind::kView, s, u"S1", u"CREATE TABLE S1 AS (SELECT X FROM T) DATA INITIALLY DEFERRED");
  auto* summary2 = Entity(kind::kView, s, u"S2", u"create summary table S2 as (select X from T)");
  auto* ts = Entity(kind::kTablespace, s, u"TS");
  EXPECT_EQ(S(view->GetDdlKindName()), "VIEW");
  EXPECT_EQ(view->GetPrivilegeMask(), 0x350003u);
  EXPECT_EQ(S(summary->GetDdlKindName()), "TABLE");
  EXPECT_EQ(summary->GetPrivilegeMask(), 0x3F8003u);
  EXPECT_EQ(S(summary2->GetDdlKindName()), "TABLE");
  EXPECT_EQ(ts->GetPrivilegeMask(), 0x1000001u);
  EXPECT_EQ(s->GetPrivilegeMask(), 0x3801u);
  EXPECT_EQ(m_db->GetPrivilegeMask(), 0x7FCu);
  EXPECT_EQ(S(summary->GetKindName()), "VIEW");
}

// A resolver that knows, for each view, the names it refers to.
class FakeResolver : public IReferenceResolver {
 public:
  // Pairs of a referring object and a referenced one. CollectReferences appends every target of
  // the given object in pair order and returns how many it appended.
  std::vector<std::pair<const IDatabaseObject*, IDatabaseObject*>> references;
  std::vector<CDatabaseColumn> viewColumns;
  int CollectReferences(const IDatabaseObject& object, std::vector<IDatabaseObject*>& list) override {
    int n = 0;
    for (auto& [from, to] : references)
      if (from == &object) {
        list.push_back(to);
        ++n;
      }
    return n;
  }
  // Returns the same column list for any view, and reports success only when that list is not
  // empty.
  bool ResolveViewColumns(CDatabaseEntity&, std::vector<CDatabaseColumn>& columns) override {
    columns = viewColumns;
    return !columns.empty();
  }
};

TEST_F(DatabaseModel, TreeTexts) {
  auto* app = Schema(u"APP");
  auto* other = Schema(u"\"Other\"");
  m_db->m_pCurrentSchema = app;
  auto* orders = Entity(kind::kTable, app, u"\"Order Lines\"");
  orders->m_nRowCount = 5000000000;  // beyond 32 bits
  orders->m_strRemarks = u"All order lines";
  Constraint(kind::kIndex, orders, u"IX_B", u"(B) ");
  Constraint(kind::kUniqueIndex, orders, u"UX_A", u"(A) INCLUDE (C) ");
  Constraint(kind::kPrimaryKey, orders, u"PK", u"(ID) ");
  Constraint(kind::kForeignKey, orders, u"FK", u"(X) REFERENCES APP.T(ID)");
  auto* empty = Entity(kind::kTable, other, u"T");
  auto* procedure = Entity(kind::kProcedure, app, u"P(INTEGER, CHAR(10))");
  auto* specific = Entity(kind::kFunction, app, u"F;1");
  auto* variable = Entity(kind::kTemporaryTable, app, u"@rows");
  auto* view = Entity(kind::kView, app, u"V");
  view->m_strRemarks = u"A view";

  // When other is set, the object is described as seen from that object, which leaves out its
  // keys.
  auto text = [](const IDatabaseObject& o, StringView indent = u"", const IDatabaseObject* other = nullptr) {
    String out;
    o.DescribeForTree(out, indent, other);
    return S(out);
  };
  // The first line gives the kind, the qualified name without delimiting quotes, and the row
  // count. Constraint lines follow in the order primary key, unique index, index, with the foreign
  // key left out, and the remarks come last, every line indented.
  EXPECT_EQ(text(*orders, u"  "),
            "  table APP.Order Lines {5000000000 rows}\n"
            "  primary key(ID) \n"
            "  unique index(A) INCLUDE (C) \n"
            "  index(B) \n"
            "  All order lines");
  EXPECT_EQ(text(*orders, u"", orders), "table APP.Order Lines {5000000000 rows}\nAll order lines")
      << "no keys when described against another object";
  EXPECT_EQ(text(*empty), "table Other.T") << "an unknown row count is not shown";
  // Routines are shown without their parameter list, and F;1 is shown without what follows the
  // semicolon.
  EXPECT_EQ(text(*procedure), "stored procedure APP.P");
  EXPECT_EQ(text(*specific), "function APP.F");
  // A temporary table whose name starts with @ is described as a variable, with "table" after its
  // name.
  EXPECT_EQ(text(*variable, u"-"), "-variable APP.@rows table");
  EXPECT_EQ(text(*view), "view APP.V\nA view") << "no resolver: no references";
  EXPECT_EQ(text(*app), "schema APP");

  FakeResolver resolver;
  resolver.references = {{view, orders}, {view, empty}};
  m_db->SetReferenceResolver(&resolver);
  // With a resolver the view is marked referenced, and each referenced object is described nested
  // under it, indented four blanks deeper.
  EXPECT_EQ(text(*view, u"  "),
            "  view APP.V {referenced}\n"
            "      table APP.Order Lines {5000000000 rows}\n"
            "      primary key(ID) \n"
            "      unique index(A) INCLUDE (C) \n"
            "      index(B) \n"
            "      All order lines\n"
            "      table Other.T\n"
            "  A view");
  // A view that reaches itself (through a damaged model) still ends.
  resolver.references = {{view, view}};
  EXPECT_NO_THROW(text(*view));
  m_db->SetReferenceResolver(nullptr);
}

TEST_F(DatabaseModel, ReferencesKnownWithoutTheParser) {
  auto* app = Schema(u"APP");
  auto* other = Schema(u"OTHER");
  auto* money = Entity(kind::kDistinctType, other, u"MONEY", u"CREATE DISTINCT TYPE OTHER.MONEY AS DECIMAL(9, 2)");
  auto* parent = Entity(kind::kTable, other, u"CUSTOMERS");
  auto* pk = Constraint(kind::kPrimaryKey, parent, u"PK_C", u"(ID) ");
  auto* uk = Constraint(kind::kUniqueIndex, parent, u"UK_C", u"(CODE) ");
  auto* child = Entity(kind::kTable, app, u"ORDERS");
  child->m_columns.push_back(Column(u"ID", 4));
  CDatabaseColumn amount = Column(u"AMOUNT", CDatabaseColumn::kDistinct);
  amount.m_strTypeName = u"OTHER.MONEY";
  child->m_columns.push_back(amount);
  child->m_columns.push_back(amount);  // the type is listed once
  auto* fk = Constraint(kind::kForeignKey, child, u"FK", u"(CUST) REFERENCES OTHER.CUSTOMERS(ID) ON DELETE CASCADE");
  auto* fk2 = Constraint(kind::kForeignKey, child, u"FK2", u"(CODE) REFERENCES OTHER.CUSTOMERS(CODE)");
  fk2->m_strRelated = u"UK_C";
  auto* alias = Entity(kind::kAlias, app, u"A", u"OTHER.CUSTOMERS");

  std::vector<IDatabaseObject*> list;
  // A table refers to the distinct types named in its columns' m_strTypeName, each type once.
  EXPECT_EQ(child->CollectReferences(list), 1);
  EXPECT_EQ(list, std::vector<IDatabaseObject*>{money});
  list.clear();
  // A foreign key refers to its parent table and to the key it matches: the primary key when
  // m_strRelated is empty, otherwise the constraint m_strRelated names.
  EXPECT_EQ(fk->CollectReferences(list), 2);
  EXPECT_EQ(list, (std::vector<IDatabaseObject*>{parent, pk}));
  list.clear();
  EXPECT_EQ(fk2->CollectReferences(list), 2);
  EXPECT_EQ(list, (std::vector<IDatabaseObject*>{parent, uk}));
  list.clear();
  // An alias refers to the target read from its text.
  EXPECT_EQ(alias->CollectReferences(list), 1);
  EXPECT_EQ(list, std::vector<IDatabaseObject*>{parent});
}

TEST_F(DatabaseModel, PostLoadPass) {
  auto* app = Schema(u"APP");
  auto* empty = Schema(u"EMPTY");
  auto* current = Schema(u"MINE");
  (void)empty;
  m_db->m_pCurrentSchema = current;
  auto* base = Entity(kind::kTable, app, u"BASE");
  base->m_columns = {Column(u"ID", 4), Column(u"NAME", 12, 40)};
  // BASE is marked invalid, so Refresh must rebuild the columns of everything that depends on it,
  // directly or through other aliases.
  base->m_bInvalid = true;
  auto* alias = Entity(kind::kAlias, app, u"AL", u"CREATE ALIAS APP.AL FOR APP.BASE");
  auto* aliasOfAlias = Entity(kind::kAlias, app, u"AL2", u"APP.AL");
  // ZZ names a missing object, so it stays without columns.
  auto* unrelated = Entity(kind::kAlias, app, u"ZZ", u"APP.NOTHING");
  auto* v = Entity(kind::kView, app, u"V");
  v->m_columns = {Column(u"A", 4)};
  v->m_columns[0].m_strRemarks = u"kept";

  FakeResolver resolver;
  // The view reaches BASE only through AL2 and then AL, so the refresh must follow chains of
  // references.
  resolver.references = {{v, aliasOfAlias}};
  // The view's rebuilt columns: A, with a new type, keeps its remarks because its name is
  // unchanged, and B is new.
  resolver.viewColumns = {Column(u"A", 5), Column(u"B", 12, 10)};
  m_db->SetReferenceResolver(&resolver);
  auto* routine = Entity(kind::kFunction, app, u"\"f(x)\"(INTEGER)");
  routine->m_columns = {Column(u"X", 4)};
  // Asks Refresh to build the identifier list checked below.
  m_db->m_bCollectIdentifiers = true;

  m_db->Refresh();
  EXPECT_EQ(S(ChildNames(*m_db)), "APP MINE") << "empty schemas go, the current one stays";
  // Every dependent of the invalid table was refreshed: the aliases took the table's columns,
  // the view rebuilt its columns and kept the remarks of the column that kept its name.
  ASSERT_EQ(alias->m_columns.size(), 2u);
  EXPECT_EQ(S(alias->m_columns[1].m_strName), "NAME");
  EXPECT_EQ(aliasOfAlias->m_columns.size(), 2u);
  ASSERT_EQ(v->m_columns.size(), 2u);
  EXPECT_EQ(v->m_columns[0].m_nType, 5);
  EXPECT_EQ(S(v->m_columns[0].m_strRemarks), "kept");
  EXPECT_TRUE(unrelated->m_columns.empty());
  // The marks are cleared afterwards.
  for (auto* e : {base, alias, aliasOfAlias, unrelated, v}) EXPECT_FALSE(e->m_bInvalid);
  m_db->SetReferenceResolver(nullptr);

  // The names for the code assistant: schemas, objects without signatures, columns, once each.
  String words;
  for (const TKeyword* k : m_db->GetIdentifiers().Entries()) words += k->strWord + u" ";
  // Sorted and merged, so ID and NAME appear once though several objects have them. The routine's
  // signature is cut to its quoted name "f(x)", and the routine's parameter X and the view's
  // columns are included.
  EXPECT_EQ(S(words), "\"f(x)\" A AL AL2 APP B BASE ID MINE NAME V X ZZ ");
  m_db->Clear();
  // Clear empties the identifier list as well.
  EXPECT_EQ(m_db->GetIdentifiers().Size(), 0u);
}

TEST_F(DatabaseModel, SequenceAttributesAndRowCountsHold64BitValues) {
  auto* s = Schema(u"APP");
  auto* seq = Entity(kind::kSequence, s, u"SEQ");
  EXPECT_FALSE(seq->m_nStart.has_value()) << "no START WITH given";
  EXPECT_EQ(seq->m_nIncrement, 1);
  EXPECT_EQ(seq->m_nMinValue, 1);
  EXPECT_EQ(seq->m_nMaxValue, INT64_MAX);
  EXPECT_EQ(seq->m_nCache, 20);
  EXPECT_EQ(seq->m_nSequenceType, 4);
  seq->m_nStart = 100000;
  seq->m_nIncrement = -40000;
  seq->m_nMinValue = INT64_MIN;
  seq->m_nCache = 1000000;
  EXPECT_EQ(*seq->m_nStart, 100000);
  EXPECT_EQ(seq->m_nIncrement, -40000);
  seq->m_nStart = -1;  // a real START WITH -1 is not "no start"
  EXPECT_TRUE(seq->m_nStart.has_value());
  auto* t = Entity(kind::kTable, s, u"T");
  // -1 is the row count of a table that was never counted, which TreeTexts leaves out of the
  // description.
  EXPECT_EQ(t->m_nRowCount, -1);
  t->m_nRowCount = 0x40000000;  // a real count, not a mark
  // Setting a row count leaves the invalid mark alone.
  EXPECT_FALSE(t->m_bInvalid);
}

TEST_F(DatabaseModel, ToolsList) {
  const CDB2Database::TTool* tools = CDB2Database::GetTools();
  int n = 0;
  while (tools[n].nId != -1) ++n;
  EXPECT_EQ(n, 11);
  EXPECT_EQ(tools[1].nId, 32876);
  EXPECT_EQ(S(tools[1].pszCaption), "Drop Invalid Objects");
  EXPECT_EQ(tools[1].nOptions, 0x10101u);
}

}  // namespace
}  // namespace morvane::test
