// Every object of the demo databases, loaded from their DB2-style catalogs through db2sim,
// writes its DDL: no empty statements, a CREATE (or GRANT) for everything that has one, and the
// tables and sequences written are read back by the DDL reader.
#include <gtest/gtest.h>

#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "core/sql/SqlLexemes.h"
#include "support/catalog/DemoDatabases.h"

namespace morvane::test {
namespace {

// Passed as both kind masks to Load. Unlike the set in the demo-database test, it also includes
// kDatabase.
constexpr std::uint32_t kEverything = kind::kSchema | kind::kDistinctType | kind::kSequence | kind::kTable |
                                      kind::kView | kind::kAlias | kind::kTrigger | kind::kProcedure |
                                      kind::kFunction | kind::kPrivilege | kind::kComment | kind::kDatabase;

// Walks depth-first with each parent before its children, so `out` starts with the object it was
// called on. Here that is the database itself, which the loop skips.
void Collect(IDatabaseObject& object, std::vector<IDatabaseObject*>& out) {
  out.push_back(&object);
  for (const auto& child : object.GetChildren()) Collect(*child, out);
}

// The statements of a script written with the delimiter "@" (which stands on each statement's
// last line).
std::vector<String> Statements(StringView script) {
  // Splits only where "@" is directly followed by CRLF. For "A@\r\nB@\r\n" it yields "A" and "B".
  // An empty script yields nothing. Text after the last delimiter becomes the last statement.
  std::vector<String> out;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t end = script.find(u"@\r\n", at);
    if (end == StringView::npos) {
      out.emplace_back(script.substr(at));
      break;
    }
    out.emplace_back(script.substr(at, end - at));
    // Steps past the three characters of "@\r\n". A script that ends with the delimiter therefore
    // stops exactly at its size, with no trailing empty piece.
    at = end + 3;
  }
  return out;
}

class DemoDdl : public ::testing::TestWithParam<int> {};

TEST_P(DemoDdl, EveryLoadedObjectWritesItsDdl) {
  COptions::Reset();
  TOptions options;
  options.strStatementDelimiter = u"@";
  COptions::Publish(options);

  const auto sqlite = OdbcDriverPath("libsqlite3odbc.so");
  ASSERT_TRUE(sqlite) << "the SQLite ODBC driver is not installed";
  CTempDir dir;
  fixture::BuildDemoDatabase(dir.Path() / "demo", *sqlite, GetParam());
  const auto connect = Db2simConnectString(dir.Path() / "demo" / "main.db", "UID=DB2INST1;SimSqlId=SALES");
  ASSERT_TRUE(connect) << "db2sim was not built";
  CDB2Database db;
  {
    COdbcConnection connection;
    connection.Open(*connect);
    db.Load(connection, kEverything, kEverything);
  }
  ASSERT_EQ(db.Options().strStatementDelimiter, u"@");

  std::vector<IDatabaseObject*> objects;
  Collect(db, objects);
  int tables = 0, sequences = 0, privileges = 0, constraints = 0, routines = 0;
  for (IDatabaseObject* object : objects) {
    if (object == &db) continue;
    const std::string what = Utf16ToUtf8(object->GetKindName()) + " " + Utf16ToUtf8(object->GetQualifiedName());
    // Every failure below names the object's kind and qualified name.
    SCOPED_TRACE(what);
    String script;
    object->WriteDdl(script, true, true, 0);

    // No empty statement, nothing left open.
    for (const String& statement : Statements(script)) EXPECT_FALSE(Trim(statement).empty()) << Utf16ToUtf8(script);
    for (const TSqlLexeme& lx : ReadSqlLexemes(script)) EXPECT_FALSE(lx.bUnclosed) << Utf16ToUtf8(script);
    // An object may write nothing. Otherwise the script must end with the delimiter line, so
    // Statements leaves no unterminated tail.
    EXPECT_TRUE(script.empty() || script.ends_with(u"@\r\n"));

    auto has = [&](StringView text) { return script.find(text) != String::npos; };
    if (object->IsKind(kind::kAnyEntity)) {
      // DROP must start a line after at least one earlier line, not the first line of the script.
      EXPECT_TRUE(has(u"\r\nDROP ")) << Utf16ToUtf8(script);
      EXPECT_TRUE(has(u"CREATE ")) << Utf16ToUtf8(script);
      if (object->IsKind(kind::kRoutines)) ++routines;
    } else if (object->IsKind(kind::kConstraints) && (!object->m_strName.empty() || object->m_nKind == kind::kPrimaryKey)) {
      EXPECT_TRUE(has(u"ALTER TABLE ") || has(u"CREATE ")) << Utf16ToUtf8(script);
      ++constraints;
    } else if (object->m_nKind == kind::kPrivilege) {
      const auto* p = static_cast<const CDatabasePrivilege*>(object);
      // Only privileges with some bit above the lowest in held or grantable are checked. One whose
      // bits are only the lowest, or none, writes no required GRANT.
      if ((p->m_nHeld | p->m_nGrantable) & ~1u) {
        EXPECT_TRUE(has(u"GRANT ")) << Utf16ToUtf8(script);
        EXPECT_TRUE(has(u"REVOKE ")) << Utf16ToUtf8(script);
        ++privileges;
      }
    }

    // The DDL reader takes back the tables and sequences the writer wrote.
    if (object->m_nKind == kind::kTable || object->m_nKind == kind::kSequence) {
      // Tables and sequences are assumed to be CDB2DatabaseEntity here.
      auto* entity = static_cast<CDB2DatabaseEntity*>(object);
      String create;
      // If several CREATE statements appear, the last one is kept.
      for (const String& statement : Statements(script))
        if (Trim(statement).starts_with(u"CREATE ")) create.assign(Trim(statement));
      ASSERT_FALSE(create.empty()) << Utf16ToUtf8(script);
      // The statement is parsed into a fresh entity of the same kind and parent. Its attributes or
      // clauses must equal those of the loaded one.
      CDB2DatabaseEntity back(object->m_nKind, object->GetParent());
      std::size_t stopped = 0;
      EXPECT_TRUE(db.ParseDdl(create, back, nullptr, &stopped))
          << Utf16ToUtf8(create) << "\nstopped at " << stopped;
      if (object->m_nKind == kind::kSequence) {
        EXPECT_EQ(back.GetSequenceAttributes(), entity->GetSequenceAttributes());
        ++sequences;
      } else {
        EXPECT_EQ(back.GetTableClauses(), entity->GetTableClauses());
        ++tables;
      }
    }
  }
  // Exactly 30 tables are expected, the same count the demo-database test expects of SAMPLE, for
  // both variants.
  EXPECT_EQ(tables, 30);
  EXPECT_GE(sequences, 2);
  // At least 60 constraints are expected: 30 primary keys plus at least 30 foreign keys, indexes
  // and checks.
  EXPECT_GE(constraints, 60);  // 30 primary keys, at least 30 foreign keys, indexes and checks
  EXPECT_GE(routines, 5);
  EXPECT_GT(privileges, 0);
  COptions::Reset();
}

INSTANTIATE_TEST_SUITE_P(Variants, DemoDdl, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "SAMPLE" : "SAMPLE2"; });

}  // namespace
}  // namespace morvane::test
