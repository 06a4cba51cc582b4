// Every CREATE PROCEDURE and CREATE FUNCTION header of the real DB2 scripts reads: its
// parameters are counted as the list's commas say, and the signature written from them reads
// back as the same types.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/db/ModelTestSupport.h"
#include "core/sql/TokenScanner.h"
#include "support/TestEnv.h"

namespace morvane::test {
namespace {

// The parameters of the list that starts at the first "(" after `at`: top-level commas + 1
// (0 for "()"), by a count of its own that knows only quotes and parentheses.
int CountParameters(StringView text, std::size_t at) {
  const std::size_t open = text.find(u'(', at);
  if (open == StringView::npos) return 0;
  int depth = 0, commas = 0;
  bool any = false;
  char16_t quote = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') quote = c;
    if (c == u'(') ++depth;
    else if (c == u')' && --depth == 0) return any ? commas + 1 : 0;
    else if (c == u',' && depth == 1) ++commas;
    else if (depth == 1 && !IsSpace(c)) any = true;
  }
  return -1;
}

using RoutineHeaderCorpus = ModelFixture;

TEST_F(RoutineHeaderCorpus, EveryHeaderOfTheDb2SamplesReads) {
  const auto corpus = CorpusDir();
  if (!corpus) GTEST_SKIP() << "The DB2 script corpus is absent (set MORVANE_CORPUS_DIR)";
  auto* schema = Schema(u"APP");
  int headers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const String text = Utf8ToUtf16(bytes.str());
    // Walks the words of the script (comments and quoted text are not words).
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(text);
    CTokenScanner::TToken token;
    auto nextWord = [&]() {
      while (reader.NextToken(token)) {
        const StringView t = token.Text(text);
        if (!t.starts_with(u"--") && !t.starts_with(u"/*")) return true;
      }
      return false;
    };
    while (nextWord()) {
      if (!EqualsNoCase(token.Text(text), u"CREATE")) continue;
      const std::size_t at = token.nStart;
      if (!nextWord()) break;
      if (EqualsNoCase(token.Text(text), u"OR") && !(nextWord() && nextWord())) break;
      const StringView kindWord = token.Text(text);
      if (!EqualsNoCase(kindWord, u"PROCEDURE") && !EqualsNoCase(kindWord, u"FUNCTION")) continue;
      // The line after the kind word, for messages.
      const std::size_t lineEnd = text.find(u'\n', at);
      const std::string where = entry.path().filename().string() + ": " +
                                Utf16ToUtf8(StringView(text).substr(at, lineEnd == String::npos ? 80 : lineEnd - at));
      const std::size_t nameAt = text.find_first_not_of(u" \t\r\n", reader.Cursor());
      CDB2DatabaseEntity routine(kind::kProcedure, schema);
      if (!schema->ParseRoutineHeader(reader, routine)) {
        ADD_FAILURE() << where;
        continue;
      }
      ++headers;
      const std::size_t nameEnd = text.find_first_of(u" \t\r\n(", nameAt + 1);
      const std::size_t paren = text.find_first_not_of(u" \t\r\n", nameEnd);
      const int expected = paren != String::npos && text[paren] == u'(' ? CountParameters(text, nameAt) : 0;
      EXPECT_EQ(static_cast<int>(routine.m_columns.size()), expected) << where;

      // The signature reads back as the same types.
      const String signature = schema->FormatSignature(routine.m_columns);
      CTokenScanner again(TScannerConfig::ParserNames());
      again.SetText(signature);
      std::vector<CDatabaseColumn> types;
      ASSERT_TRUE(schema->ParseArgumentList(again, types)) << Utf16ToUtf8(signature);
      EXPECT_EQ(schema->FormatSignature(types), signature);
    }
  }
  EXPECT_GT(headers, 20) << "the corpus holds routines";
}

}  // namespace
}  // namespace morvane::test
