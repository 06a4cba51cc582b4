// Dependency order of model objects: a stable topological order over owners, references and
// related constraints; cycles kept in collected order and reported.
#include <gtest/gtest.h>

#include <map>

#include "core/base/Format.h"
#include "core/db/DependencyOrder.h"
#include "core/db/ModelTestSupport.h"

namespace morvane::test {
namespace {

std::string S(StringView text) { return Utf16ToUtf8(text); }

class DependencyOrder : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    m_db->SetReferenceResolver(&m_resolver);
    app = Schema(u"APP");
    m_db->m_pCurrentSchema = app;
  }

  // The names of the ordered objects, in qualified-name mode 0, joined by blanks.
  static std::string Names(const CDependencyOrder& order) {
    String out;
    for (const IDatabaseObject* o : order.Objects()) {
      if (!out.empty()) out += u' ';
      out += o->GetQualifiedName(IDatabaseObject::kQualifyUnlessCurrent);
    }
    return S(out);
  }

  // Every object stands after everything it references outside its own cycle.
  static void ExpectTopological(const CDependencyOrder& order) {
    std::map<const IDatabaseObject*, std::size_t> cycleOf;
    for (std::size_t c = 0; c < order.Cycles().size(); ++c)
      for (const IDatabaseObject* o : order.Cycles()[c]) cycleOf[o] = c + 1;
    for (std::size_t i = 0; i < order.Size(); ++i)
      for (std::uint32_t r : order.References(i)) {
        const IDatabaseObject* a = order.Objects()[i];
        const IDatabaseObject* b = order.Objects()[r];
        if (cycleOf.contains(a) && cycleOf[a] == cycleOf[b]) continue;
        EXPECT_LT(r, i) << S(a->m_strName) << " stands before " << S(b->m_strName);
      }
  }

  CFixedReferenceResolver m_resolver;
  CDB2DatabaseSchema* app = nullptr;
};

// Graphs of views: "A>C" means view A references view C. The collected order is by name.
TEST_F(DependencyOrder, GraphsOfViews) {
  struct Case {
    const char* name;
    const char* edges;
    const char* order;
    const char* cycles;
  } cases[] = {
      {"no references keep the collected order", "", "APP A B C D", ""},
      {"chain", "A>C B>A", "APP C A B D", ""},
      {"view on view on view", "A>B B>C C>D", "APP D C B A", ""},
      {"diamond", "A>B A>C B>D C>D", "APP D B C A", ""},
      {"a dependent moves after what it references", "B>D", "APP A C D B", ""},
      {"self-reference is no cycle", "B>B", "APP A B C D", ""},
      {"two-member cycle", "A>B B>A", "APP A B C D", "APP.A, APP.B\n"},
      {"cycle waits for what it references", "A>B B>A B>D", "APP C D A B", "APP.A, APP.B\n"},
      {"dependent of a cycle follows it", "A>C C>A B>C", "APP A C B D", "APP.A, APP.C\n"},
      {"every cycle is reported", "A>D D>A B>C C>B", "APP A D B C", "APP.A, APP.D\nAPP.B, APP.C\n"},
      {"three-member cycle in collected order", "D>B B>C C>D", "APP A B C D", "APP.B, APP.C, APP.D\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_db->Clear();
    m_resolver.m_refs.clear();
    app = Schema(u"APP");
    m_db->m_pCurrentSchema = app;
    std::map<char, CDB2DatabaseEntity*> views;
    for (char v : {'D', 'B', 'A', 'C'}) views[v] = Entity(kind::kView, app, Utf8ToUtf16(std::string(1, v)));
    for (const char* e = c.edges; *e; e += (e[3] ? 4 : 3))
      m_resolver.m_refs[views[e[0]]].push_back(views[e[2]]);

    const CDependencyOrder order = CDependencyOrder::Of(*m_db, kind::kSchema | kind::kEntities);
    EXPECT_EQ(Names(order), c.order);
    EXPECT_EQ(S(order.CycleText()), c.cycles);
    ExpectTopological(order);
  }
}

TEST_F(DependencyOrder, ChildrenGoDepthFirstByKindThenNameAndOnlyRequestedKindsAreCollected) {
  auto* t = Entity(kind::kTable, app, u"T");
  Constraint(kind::kForeignKey, t, u"A_FK", u"(X) REFERENCES APP.U(ID)");
  Constraint(kind::kIndex, t, u"B_IX", u"(X) ");
  Constraint(kind::kPrimaryKey, t, u"Z_PK", u"(ID) ");
  Constraint(kind::kUniqueIndex, t, u"C_UX", u"(Y) ");
  Constraint(kind::kCheck, t, u"A_CK", u"(X > 0)");
  auto grant = m_db->CreateObject(kind::kPrivilege, t);
  grant->m_strName.assign(u"PUBLIC");
  IDatabaseObject::Attach(std::move(grant));
  auto* u = Entity(kind::kTable, app, u"U");
  Constraint(kind::kPrimaryKey, u, u"U_PK", u"(ID) ");
  Entity(kind::kView, app, u"A_VIEW");
  Entity(kind::kSequence, app, u"Z_SEQ");
  Entity(kind::kDistinctType, app, u"Y_TYPE");
  auto* other = Schema(u"OTHER");
  Entity(kind::kTable, other, u"A");

  CDependencyOrder collected;
  collected.Collect(*m_db, 0x2FF7E);
  EXPECT_EQ(Names(collected),
            "APP Y_TYPE Z_SEQ T T.Z_PK T.C_UX T.B_IX T.A_CK T.A_FK T.PUBLIC U U.U_PK A_VIEW OTHER OTHER.A");
  // Ordering moves only the foreign key, after the key it references.
  collected.Order();
  EXPECT_EQ(Names(collected),
            "APP Y_TYPE Z_SEQ T T.Z_PK T.C_UX T.B_IX T.A_CK T.PUBLIC U U.U_PK T.A_FK A_VIEW OTHER OTHER.A");
  EXPECT_TRUE(collected.Cycles().empty());

  // Kinds outside the mask are not collected, but their children are.
  EXPECT_EQ(Names(CDependencyOrder::Of(*m_db, kind::kForeignKey | kind::kPrimaryKey)), "T.Z_PK U.U_PK T.A_FK");
  // Collecting from one object takes it and its children.
  EXPECT_EQ(Names(CDependencyOrder::Of(*u, 0x2FF7E)), "U U.U_PK");
  // Collecting twice adds nothing twice.
  CDependencyOrder twice;
  twice.Collect(*u, 0x2FF7E);
  twice.Collect(*m_db, kind::kTable);
  EXPECT_EQ(Names(twice), "U U.U_PK T OTHER.A");
}

TEST_F(DependencyOrder, ForeignKeysBothWaysAndToTheirOwnTableNeedNoCycle) {
  // Tables do not depend on their foreign keys: each foreign key waits only for the key it
  // references, so two tables that reference each other can be created. A table's parts stay
  // with it as far as they can.
  auto* t1 = Entity(kind::kTable, app, u"T1");
  Constraint(kind::kPrimaryKey, t1, u"PK1", u"(ID) ");
  Constraint(kind::kForeignKey, t1, u"FK1", u"(T2_ID) REFERENCES APP.T2(ID)");
  Constraint(kind::kForeignKey, t1, u"FK_SELF", u"(PARENT) REFERENCES T1(ID)");
  auto* t2 = Entity(kind::kTable, app, u"T2");
  Constraint(kind::kPrimaryKey, t2, u"PK2", u"(ID) ");
  Constraint(kind::kForeignKey, t2, u"FK2", u"(T1_ID) REFERENCES T1(ID)");

  const CDependencyOrder order = CDependencyOrder::Of(*m_db, 0x2FF7E);
  EXPECT_EQ(Names(order), "APP T1 T1.PK1 T1.FK_SELF T2 T2.PK2 T2.FK2 T1.FK1");
  EXPECT_TRUE(order.Cycles().empty());
  EXPECT_EQ(order.CycleText(), u"");
  ExpectTopological(order);

  // What depends on T1: its own constraints and the foreign key of T2.
  std::vector<std::string> dependents;
  for (std::uint32_t d : order.Dependents(order.IndexOf(t1)))
    dependents.push_back(S(order.Objects()[d]->GetQualifiedName(0)));
  EXPECT_EQ(dependents, (std::vector<std::string>{"T1.PK1", "T1.FK_SELF", "T2.FK2", "T1.FK1"}));
  std::vector<std::string> references;
  for (std::uint32_t r : order.References(order.IndexOf(t1->FindChild(u"FK1"))))
    references.push_back(S(order.Objects()[r]->GetQualifiedName(0)));
  EXPECT_EQ(references, (std::vector<std::string>{"T1", "T2", "T2.PK2"}));
}

TEST_F(DependencyOrder, ObjectsFollowWhatTheyReferenceInOtherSchemasAndTheirChildrenFollowThem) {
  auto* zed = Schema(u"ZED");
  auto* type = Entity(kind::kDistinctType, zed, u"MONEY");
  auto* t = Entity(kind::kTable, app, u"ORDERS");
  CDatabaseColumn amount = Column(u"AMOUNT", CDatabaseColumn::kDistinct);
  amount.m_strTypeName.assign(u"ZED.MONEY");
  t->m_columns.push_back(amount);
  Constraint(kind::kPrimaryKey, t, u"PK", u"(ID) ");
  auto* alias = Entity(kind::kAlias, app, u"ORD", u"CREATE ALIAS ORD FOR ORDERS");
  (void)type;
  (void)alias;

  const CDependencyOrder order = CDependencyOrder::Of(*m_db, 0x2FF7E);
  EXPECT_EQ(Names(order), "APP ZED ZED.MONEY ORDERS ORDERS.PK ORD");
  ExpectTopological(order);
}

TEST_F(DependencyOrder, ATablesPartsStayWithItAndAConstraintNamingASiblingFollowsItDirectly) {
  // T1's foreign key waits for T2's unique index, and so does T2's primary key, which uses that
  // index: T2 with all its parts comes first, the key right after the index.
  auto* t1 = Entity(kind::kTable, app, u"T1");
  auto* fk = Constraint(kind::kForeignKey, t1, u"FK", u"(X) REFERENCES T2(X)");
  fk->m_strRelated.assign(u"UX");
  auto* t2 = Entity(kind::kTable, app, u"T2");
  auto* pk = Constraint(kind::kPrimaryKey, t2, u"PK", u"(X) ");
  pk->m_strRelated.assign(u"UX");
  Constraint(kind::kUniqueIndex, t2, u"UX", u"(X) ");
  Constraint(kind::kIndex, t2, u"IX", u"(Y) ");
  const CDependencyOrder order = CDependencyOrder::Of(*m_db, 0x2FF7E);
  EXPECT_EQ(Names(order), "APP T1 T2 T2.UX T2.PK T2.IX T1.FK");
  ExpectTopological(order);
  // A related name that names nothing of the table changes nothing.
  pk->m_strRelated.assign(u"NOWHERE");
  EXPECT_EQ(Names(CDependencyOrder::Of(*m_db, 0x2FF7E)), "APP T1 T2 T2.PK T2.UX T2.IX T1.FK");

  // A foreign key of a table to itself that names the table's unique key comes right after
  // that key, before the check collected between them.
  auto* t3 = Entity(kind::kTable, app, u"T3");
  Constraint(kind::kUniqueIndex, t3, u"UX3", u"(ID) ");
  Constraint(kind::kCheck, t3, u"CK3", u"(ID > 0)");
  Constraint(kind::kForeignKey, t3, u"FK3", u"(PARENT) REFERENCES T3(ID)")->m_strRelated.assign(u"UX3");
  EXPECT_EQ(Names(CDependencyOrder::Of(*t3, 0x2FF7E)), "T3 T3.UX3 T3.FK3 T3.CK3");
}

TEST_F(DependencyOrder, TheOrderDependsOnTheModelNotOnHowItWasBuilt) {
  auto build = [this](bool reversed) {
    m_db->Clear();
    m_resolver.m_refs.clear();
    app = Schema(u"APP");
    m_db->m_pCurrentSchema = app;
    std::vector<StringView> names{u"V1", u"V2", u"V3", u"V4", u"V5", u"V6"};
    if (reversed) std::reverse(names.begin(), names.end());
    for (StringView n : names) Entity(kind::kView, app, n);
    auto v = [this](StringView n) { return app->FindChild(n); };
    // V1 > V4 > V6, V2 > V6, V3 <-> V5.
    m_resolver.m_refs[v(u"V1")] = {v(u"V4")};
    m_resolver.m_refs[v(u"V4")] = {v(u"V6")};
    m_resolver.m_refs[v(u"V2")] = {v(u"V6")};
    m_resolver.m_refs[v(u"V3")] = {v(u"V5")};
    m_resolver.m_refs[v(u"V5")] = {v(u"V3")};
    const CDependencyOrder order = CDependencyOrder::Of(*m_db, kind::kEntities);
    return std::make_pair(Names(order), S(order.CycleText()));
  };
  const auto forward = build(false);
  EXPECT_EQ(forward.first, "V3 V5 V6 V2 V4 V1");
  EXPECT_EQ(forward.second, "APP.V3, APP.V5\n");
  EXPECT_EQ(build(true), forward);
}

TEST_F(DependencyOrder, LongChainsAndLongCyclesOfTenThousandObjects) {
  // T00000 references T00001 and so on: the whole chain turns around. Then the last one
  // references the first: one cycle of every table, kept in collected order.
  constexpr int kTables = 10000;
  for (int i = 0; i < kTables; ++i) {
    auto* t = Entity(kind::kTable, app, Format(u"T%05d", i));
    Constraint(kind::kPrimaryKey, t, Format(u"PK%05d", i), u"(ID) ");
    if (i + 1 < kTables) Constraint(kind::kForeignKey, t, Format(u"FK%05d", i), Format(u"(N) REFERENCES T%05d(ID)", i + 1));
  }
  const CDependencyOrder tables = CDependencyOrder::Of(*m_db, 0x2FF7E);
  ASSERT_EQ(tables.Size(), 1u + 3 * kTables - 1);
  EXPECT_TRUE(tables.Cycles().empty());
  ExpectTopological(tables);

  // Views in a chain, then closed into a cycle.
  m_db->Clear();
  app = Schema(u"APP");
  std::vector<IDatabaseObject*> views;
  for (int i = 0; i < kTables; ++i) views.push_back(Entity(kind::kView, app, Format(u"V%05d", i)));
  for (int i = 0; i + 1 < kTables; ++i) m_resolver.m_refs[views[i]] = {views[i + 1]};
  CDependencyOrder chain = CDependencyOrder::Of(*app, kind::kView);
  EXPECT_EQ(chain.Objects().front(), views.back());
  EXPECT_EQ(chain.Objects().back(), views.front());
  ExpectTopological(chain);

  m_resolver.m_refs[views.back()] = {views.front()};
  const CDependencyOrder cycle = CDependencyOrder::Of(*app, kind::kView);
  ASSERT_EQ(cycle.Cycles().size(), 1u);
  EXPECT_EQ(cycle.Cycles()[0].size(), static_cast<std::size_t>(kTables));
  EXPECT_EQ(cycle.Objects(), views);
}

}  // namespace
}  // namespace morvane::test
