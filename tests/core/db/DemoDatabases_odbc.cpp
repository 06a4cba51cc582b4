// The demo databases: made by `morvane-cli demo`, loadable through db2sim, and SAMPLE2 differs
// from SAMPLE where a schema comparison should find it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/db/CliRun.h"
#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"

namespace morvane::test {
namespace {

// The same kinds as the DDL test's mask, but without kDatabase.
constexpr std::uint32_t kEverything = kind::kSchema | kind::kDistinctType | kind::kSequence | kind::kTable |
                                      kind::kView | kind::kAlias | kind::kTrigger | kind::kProcedure |
                                      kind::kFunction | kind::kPrivilege | kind::kComment;

// Counts the object itself when it matches, plus every matching descendant. Passing the database
// counts over the whole model.
int CountKind(const IDatabaseObject& object, std::uint32_t mask) {
  int n = object.IsKind(mask) ? 1 : 0;
  for (const auto& child : object.GetChildren()) n += CountKind(*child, mask);
  return n;
}

TEST(DemoDatabases, DemoCommandMakesBothOnceAndTheyLoad) {
  CTempDir home;
  // Points the data folder at a temporary home, so the demo databases are made under
  // home/morvane/demo.
  ASSERT_EQ(setenv("XDG_DATA_HOME", home.Path().c_str(), 1), 0);
  const auto first = RunCli({"demo"});
  // A second run must print the same lines and keep the databases the first run made.
  const auto again = RunCli({"demo"});
  // Unset before the first ASSERT, so a failed check cannot leave the variable set for later
  // tests.
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(again.out, first.out);  // existing databases are kept
  const std::string lib = (TestBinaryDir() / "lib" / "libdb2sim.so").string();
  const std::string folder = (home.Path() / "morvane" / "demo").string();
  // Each database gets one line: its name, a blank, then its ODBC connect string.
  EXPECT_EQ(first.out, "SAMPLE DRIVER=" + lib + ";Database=" + folder + "/SAMPLE/main.db;UID=DB2INST1;SimSqlId=SALES\n" +
                           "SAMPLE2 DRIVER=" + lib + ";Database=" + folder +
                           "/SAMPLE2/main.db;UID=DB2INST1;SimSqlId=SALES\n");

  CDB2Database sample, sample2;
  // Both databases are loaded the same way, each over its own connection. Each must hold 200
  // ORDER_LINE rows.
  for (auto [db, name] : {std::pair<CDB2Database*, const char*>{&sample, "SAMPLE"}, {&sample2, "SAMPLE2"}}) {
    COdbcConnection connection;
    connection.Open(Utf8ToUtf16("DRIVER=" + lib + ";Database=" + folder + "/" + name +
                                "/main.db;UID=DB2INST1;SimSqlId=SALES"));
    db->Load(connection, kEverything, kEverything);
    // The data is there too.
    EXPECT_EQ(Column0(connection, u"SELECT COUNT(*) FROM SALES.ORDER_LINE").at(0), u"200");
  }
  EXPECT_EQ(CountKind(sample, kind::kSchema), 3);
  EXPECT_EQ(CountKind(sample, kind::kTable), 30);
  EXPECT_EQ(CountKind(sample, kind::kView), 3);
  EXPECT_EQ(CountKind(sample, kind::kPrimaryKey), 30);
  EXPECT_GE(CountKind(sample, kind::kForeignKey), 30);
  EXPECT_EQ(CountKind(sample, kind::kRoutines), 5);
  EXPECT_EQ(CountKind(sample, kind::kTrigger), 2);
  // Load must set the current schema to the SALES schema object and mark the user as DBA.
  EXPECT_EQ(sample.m_pCurrentSchema, sample.FindSchema(u"SALES"));
  EXPECT_TRUE(sample.m_bDbaUser);

  auto entity = [](CDB2Database& db, StringView schema, StringView name) {
    // The result is null when the child is missing or is not an entity. FindSchema's result is
    // used unchecked, so the schema must exist.
    return dynamic_cast<CDB2DatabaseEntity*>(db.FindSchema(schema)->FindChild(name));
  };
  auto* employee = entity(sample, u"HR", u"EMPLOYEE");
  ASSERT_NE(employee, nullptr);
  EXPECT_EQ(employee->FindColumn(u"EMP_ID")->m_strAttributes, u"GENERATED ALWAYS AS IDENTITY");
  EXPECT_EQ(employee->FindColumn(u"TOTAL_PAY")->m_strAttributes, u"GENERATED ALWAYS AS (SALARY + BONUS)");
  EXPECT_EQ(employee->m_nStart, 1000);
  auto* directory = entity(sample, u"HR", u"EMPLOYEE_DIRECTORY");
  ASSERT_NE(directory, nullptr);
  EXPECT_NE(directory->m_strDefinition.find(u"LEFT JOIN HR.LOCATION l"), String::npos);
  // The unique index is a child of its table. Its definition keeps the INCLUDE clause.
  auto* customerIndex = dynamic_cast<CDatabaseConstraint*>(entity(sample, u"SALES", u"CUSTOMER")->FindChild(u"UX_CUSTOMER_EMAIL"));
  ASSERT_NE(customerIndex, nullptr);
  EXPECT_EQ(customerIndex->m_strDefinition, u"(EMAIL) INCLUDE (NAME)");

  // SAMPLE2: added, dropped and altered columns, a changed view, a new index, changed grants.
  EXPECT_EQ(entity(sample, u"SALES", u"CUSTOMER")->FindColumn(u"LOYALTY_LEVEL"), nullptr);
  EXPECT_NE(entity(sample2, u"SALES", u"CUSTOMER")->FindColumn(u"LOYALTY_LEVEL"), nullptr);
  EXPECT_NE(entity(sample, u"STOCK", u"PRODUCT")->FindColumn(u"WEIGHT"), nullptr);
  EXPECT_EQ(entity(sample2, u"STOCK", u"PRODUCT")->FindColumn(u"WEIGHT"), nullptr);
  // NAME is 60 long in SAMPLE and 100 long in SAMPLE2.
  EXPECT_EQ(entity(sample, u"SALES", u"CUSTOMER")->FindColumn(u"NAME")->m_nLength, 60u);
  EXPECT_EQ(entity(sample2, u"SALES", u"CUSTOMER")->FindColumn(u"NAME")->m_nLength, 100u);
  EXPECT_NE(entity(sample, u"SALES", u"ORDER_SUMMARY")->m_strDefinition,
            entity(sample2, u"SALES", u"ORDER_SUMMARY")->m_strDefinition);
  EXPECT_EQ(entity(sample, u"SALES", u"ORDER_LINE")->FindChild(u"IX_ORDER_LINE_PROD"), nullptr);
  EXPECT_NE(entity(sample2, u"SALES", u"ORDER_LINE")->FindChild(u"IX_ORDER_LINE_PROD"), nullptr);
  // The child named "GROUP AUDIT" exists only in SAMPLE2, as the changed grant.
  EXPECT_EQ(entity(sample, u"HR", u"PAYROLL")->FindChild(u"GROUP AUDIT"), nullptr);
  EXPECT_NE(entity(sample2, u"HR", u"PAYROLL")->FindChild(u"GROUP AUDIT"), nullptr);
}

}  // namespace
}  // namespace morvane::test
