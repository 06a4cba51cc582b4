// ApplyScript over the real DB2 scripts: applying never crashes, and every statement either
// applies, is passed over, or stops with one of the listed reasons and a position inside the
// script. The counts are printed so that changes in coverage show.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "core/db/ModelTestSupport.h"
#include "support/TestEnv.h"

namespace morvane::test {
namespace {

// Scripts of SQL PL end their statements with "@"; the others with ";".
String TerminatorOf(StringView text) {
  std::size_t lineEnd = 0;
  while ((lineEnd = text.find(u'\n', lineEnd + 1)) != StringView::npos) {
    std::size_t at = lineEnd;
    while (at > 0 && IsSpace(text[at - 1])) --at;
    if (at > 0 && text[at - 1] == u'@') return u"@";
  }
  return u";";
}

using ApplyScriptCorpus = ModelFixture;

TEST_F(ApplyScriptCorpus, EveryStatementAppliesPassesOrFailsWithAListedReason) {
  const auto corpus = CorpusDir();
  if (!corpus) GTEST_SKIP() << "The DB2 script corpus is absent (set MORVANE_CORPUS_DIR)";
  static constexpr StringView kReasons[] = {
      u"Duplicate object error: ", u"Duplicate column error: ", u"Undefined object error: ",
      u"Undefined column error: ", u"Undefined constraint error: ", u"Unresolved data type error: ",
      u"Unsupported syntax found near asterisk (*)",
  };
  std::size_t files = 0, statements = 0, applied = 0, passed = 0, failed = 0;
  std::map<std::string, int> reasons;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".db2" && ext != ".sql") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const String text = Utf8ToUtf16(bytes.str());
    SCOPED_TRACE(entry.path().string());
    ++files;
    // A fresh model per script, as an offline model built from that file.
    m_db = std::make_unique<CDB2Database>();
    m_db->m_strCurrentUser = u"DB2INST1";
    TOptions options = *COptions::Current();
    options.strStatementDelimiter = TerminatorOf(text);
    m_db->SetOptions(std::make_shared<const TOptions>(options));
    // After a failure, the rest of the script is applied on, so every statement is counted.
    std::size_t from = 0;
    while (from < text.size()) {
      const StringView rest = StringView(text).substr(from);
      const auto r = m_db->ApplyScript(rest, 0x7FFFE, 0x7FFFE);
      statements += r.nStatements;
      applied += r.nApplied;
      passed += r.nPassed;
      if (r.bOk) break;
      ++failed;
      bool listed = false;
      for (StringView reason : kReasons) listed = listed || r.strReason.starts_with(reason);
      EXPECT_TRUE(listed) << Utf16ToUtf8(r.strReason);
      EXPECT_TRUE(r.strMessage.starts_with(u"Failed to apply schema changes internally.\n\n"));
      ASSERT_LT(r.nErrorStart, r.nErrorEnd);
      ASSERT_LE(r.nErrorEnd, rest.size());
      if (std::getenv("APPLY_CORPUS_VERBOSE")) std::cout << Utf16ToUtf8(r.strMessage).substr(44, 300) << "\n----\n";
      ++reasons[Utf16ToUtf8(r.strReason.substr(0, r.strReason.find(u':')))];
      from += r.nErrorEnd;
    }
  }
  std::cout << "[ corpus   ] " << files << " scripts, " << statements << " statements: " << applied << " applied, "
            << passed << " passed over, " << failed << " failed\n";
  for (const auto& [reason, count] : reasons) std::cout << "[ corpus   ]   " << count << " x " << reason << "\n";
  EXPECT_GT(files, 0u);
  EXPECT_GT(applied, 0u);
  EXPECT_EQ(applied + passed + failed, statements);
}

}  // namespace
}  // namespace morvane::test
