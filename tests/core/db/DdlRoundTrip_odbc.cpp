// The two directions of DDL meet: the demo databases are loaded from their catalogs through
// db2sim, the whole database's DDL is written, and that script applied to an empty model gives
// back every object, each writing the same DDL as its original.
#include <gtest/gtest.h>

#include <map>

#include "core/db/DB2Database.h"
#include "core/db/OdbcTestSupport.h"
#include "support/catalog/DemoDatabases.h"

namespace morvane::test {
namespace {

constexpr std::uint32_t kEverything = kind::kSchema | kind::kDistinctType | kind::kSequence | kind::kTable |
                                      kind::kView | kind::kAlias | kind::kTrigger | kind::kProcedure |
                                      kind::kFunction | kind::kPrivilege | kind::kComment | kind::kDatabase;

// Every object below `object`, keyed by its path of kinds and names from the database down.
void Collect(IDatabaseObject& object, const String& path, std::map<String, IDatabaseObject*>& out) {
  for (const auto& child : object.GetChildren()) {
    String key;
    key.reserve(path.size() + child->m_strName.size() + 24);
    key.append(path);
    key.push_back(u'/');
    key.append(child->GetKindName());
    key.push_back(u' ');
    key.append(child->m_strName);
    out.emplace(key, child.get());
    Collect(*child, key, out);
  }
}

String Ddl(IDatabaseObject& object) {
  String script;
  object.WriteDdl(script, false, true, 0);
  return script;
}

class DdlRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(DdlRoundTrip, AppliedScriptGivesBackEveryObject) {
  COptions::Reset();
  const auto sqlite = OdbcDriverPath("libsqlite3odbc.so");
  ASSERT_TRUE(sqlite) << "the SQLite ODBC driver is not installed";
  CTempDir dir;
  fixture::BuildDemoDatabase(dir.Path() / "demo", *sqlite, GetParam());
  const auto connect = Db2simConnectString(dir.Path() / "demo" / "main.db", "UID=DB2INST1;SimSqlId=SALES");
  ASSERT_TRUE(connect) << "db2sim was not built";

  // The usual delimiter (an SQL procedure's body holds it), one that no body holds, and one
  // that stands on a line of its own.
  for (const char16_t* delimiter : {u";", u"@", u"GO"}) {
    SCOPED_TRACE(Utf16ToUtf8(delimiter));
    TOptions options;
    options.strStatementDelimiter.assign(delimiter);
    COptions::Publish(options);
    CDB2Database source;
    {
      COdbcConnection connection;
      connection.Open(*connect);
      source.Load(connection, kEverything, kEverything);
    }

    // What View Schema writes: the create statements of the whole model.
    String script;
    source.WriteDdl(script, false, true, 0x8002FF7E);
    ASSERT_FALSE(script.empty());
    EXPECT_TRUE(source.GetDdlCycles().empty()) << Utf16ToUtf8(source.GetDdlCycles());
    EXPECT_EQ(script.find(u"--#SET TERMINATOR") != String::npos, StringView(delimiter) == u";");

    // An offline model of the same user and current schema, built from the script alone.
    CDB2Database copy;
    copy.m_strCurrentUser = source.m_strCurrentUser;
    copy.m_bDbaUser = source.m_bDbaUser;
    copy.m_nLoadMask = source.m_nLoadMask;
    copy.m_nDetailMask = source.m_nDetailMask;
    const auto result = copy.ApplyScript(script, kEverything, kEverything);
    ASSERT_TRUE(result.bOk) << Utf16ToUtf8(result.strMessage);
    if (source.m_pCurrentSchema) copy.m_pCurrentSchema = copy.FindSchema(source.m_pCurrentSchema->m_strName);
    copy.Refresh();

    std::map<String, IDatabaseObject*> original, applied;
    Collect(source, u"", original);
    Collect(copy, u"", applied);
    int compared = 0;
    for (const auto& [path, object] : original) {
      SCOPED_TRACE(Utf16ToUtf8(path));
      const auto it = applied.find(path);
      ASSERT_NE(it, applied.end()) << "missing after applying";
      EXPECT_EQ(Utf16ToUtf8(Ddl(*it->second)), Utf16ToUtf8(Ddl(*object)));
      ++compared;
    }
    for (const auto& [path, object] : applied)
      EXPECT_TRUE(original.count(path)) << "made up by applying: " << Utf16ToUtf8(path);
    EXPECT_GT(compared, 100);
  }
  COptions::Reset();
}

INSTANTIATE_TEST_SUITE_P(Variants, DdlRoundTrip, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "SAMPLE" : "SAMPLE2"; });

}  // namespace
}  // namespace morvane::test
