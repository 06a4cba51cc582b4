// The parser and the formatter over the real DB2 scripts of the shared corpus: every script
// parses, formatting keeps its lexemes and its statements, and formatting again changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/sql/SQLFormatter.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// One corpus file: its path relative to the corpus directory, which is both the sort key and the
// trace label; its bytes converted from UTF-8 to UTF-16; and delimiters detected from its content.
struct TScript {
  std::string name;
  String text;
  TScriptDelimiters delimiters;
};

// The scripts are read once, by a lambda that initialises a function-local static, so every test
// in the process shares one read of the corpus; the list is empty when the corpus directory is
// unknown or has no db2-samples folder, and the test turns that into a skip.
const std::vector<TScript>& Scripts() {
  static const std::vector<TScript> scripts = [] {
    std::vector<TScript> out;
    const auto dir = test::CorpusDir();
    if (!dir || !fs::exists(*dir / "db2-samples")) return out;
    for (const auto& e : fs::recursive_directory_iterator(*dir / "db2-samples")) {
      const auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".db2" && ext != ".sql")) continue;
      // Binary mode hands the bytes to Utf8ToUtf16 untouched, with no newline translation.
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      TScript s{fs::relative(e.path(), *dir).string(), Utf8ToUtf16(bytes.str()), {}};
      // Scripts of SQL PL end their statements with "@" (db2 -td@).
      std::size_t pos = 0;
      // Looks for an "@" that is the last non-blank character on its line or in the file; finding
      // one is enough to make "@" the terminator. For "END@  \n" the blanks are skipped, end lands
      // on the newline, and the terminator becomes "@". For "a@b" the next character is text, so
      // pos moves on by one.
      while ((pos = s.text.find(u'@', pos)) != String::npos) {
        std::size_t end = pos + 1;
        while (end < s.text.size() && IsBlank(s.text[end])) ++end;
        if (end == s.text.size() || s.text[end] == u'\n' || s.text[end] == u'\r') {
          s.delimiters.strTerminator.assign(1, u'@');
          break;
        }
        ++pos;
      }
      out.push_back(std::move(s));
    }
    // recursive_directory_iterator gives no fixed order, so sorting by name makes failures come in
    // the same sequence on every run.
    std::sort(out.begin(), out.end(), [](const TScript& a, const TScript& b) { return a.name < b.name; });
    return out;
  }();
  return scripts;
}

// The lexeme at `index` and the one before it, for failure messages.
std::string LexemesAt(StringView text, std::size_t index, const TScriptDelimiters& d) {
  // The whole text is lexed again on each call, which only happens when a check fails. For index 0
  // only lexeme 0 is printed; for an index one past the end only the last lexeme is printed.
  const auto lx = ReadSqlLexemes(text, d.strLineComment, d.strBlockComment);
  std::string out;
  for (std::size_t i = index > 0 ? index - 1 : 0; i <= index && i < lx.size(); ++i)
    out += "[" + Utf16ToUtf8(lx[i].Text(text)).substr(0, 80) + "]";
  return out;
}

// Each token of a scanner set up for statements with the script's delimiters counts as one
// statement. Equal counts before and after formatting mean the layout neither added nor removed an
// effective terminator.
int CountStatements(StringView text, const TScriptDelimiters& d) {
  CTokenScanner scan(TScannerConfig::Statements(d));
  scan.SetText(text);
  CTokenScanner::TToken tok;
  int n = 0;
  while (scan.NextToken(tok)) ++n;
  return n;
}

TEST(FormatterCorpusTest, EveryScriptKeepsItsLexemesAndStatementsAndIsStable) {
  if (Scripts().empty())
    GTEST_SKIP() << "No DB2 script corpus: ../shared/corpus/db2-samples beside the project (or MORVANE_CORPUS_DIR) "
                    "is absent";
  for (const TScript& s : Scripts()) {
    SCOPED_TRACE(s.name);
    // Counts OnToken callbacks. Parse could succeed on an empty token stream, so a count above
    // zero is also required.
    struct TCount : CSQLParser::CPlugIns {
      int tokens = 0;
      void OnToken(CSQLParser&) override { ++tokens; }
    } count;
    CSQLParser parser(s.delimiters);
    EXPECT_TRUE(parser.Parse(s.text, count));
    EXPECT_GT(count.tokens, 0);

    // The default options, then every list option the other way with other letter cases.
    TFormatOptions other;
    // The second option set turns both comma and list breaking on, turns select and value list
    // breaking off, and gives keywords and other words opposite cases.
    other.bBreakBeforeComma = true;
    other.bBreakInList = true;
    other.bBreakSelectList = other.bBreakValueList = false;
    other.nKeywordCase = kCaseLower;
    other.nOtherCase = kCaseUpper;
    // The loop variable is a copy, so setting its delimiters leaves other unchanged. The trace
    // label tells the two sets apart by bBreakBeforeComma, which other sets to true.
    for (TFormatOptions options : {TFormatOptions{}, other}) {
      SCOPED_TRACE(options.bBreakBeforeComma ? "other options" : "default options");
      // Each copy gets the script's delimiters, so a script detected as ending in "@" is formatted
      // with that terminator.
      options.delimiters = s.delimiters;
      CSQLFormatter formatter(options, GetDb2Keywords());
      const String once = formatter.FormatText(s.text);
      std::size_t at = 0;
      EXPECT_TRUE(SameSqlLexemes(s.text, once, &at, s.delimiters.strLineComment, s.delimiters.strBlockComment))
          << "first different lexeme: " << at << " " << LexemesAt(s.text, at, s.delimiters) << " became "
          << LexemesAt(once, at, s.delimiters);
      EXPECT_EQ(CountStatements(once, s.delimiters), CountStatements(s.text, s.delimiters)) << "formatted";
      const String twice = formatter.FormatText(once);
      // Formatting must be a fixed point. i is the first UTF-16 unit that differs, and the message
      // shows 200 units from up to 120 before it: for i = 500, from = 380, so units 380 to 579 of
      // both texts are shown.
      if (twice != once) {
        std::size_t i = 0;
        while (i < once.size() && i < twice.size() && once[i] == twice[i]) ++i;
        const std::size_t from = i > 120 ? i - 120 : 0;
        ADD_FAILURE() << "formatting again changed the text at " << i << ":\n"
                      << Utf16ToUtf8(StringView(once).substr(from, 200)) << "\n=== became ===\n"
                      << Utf16ToUtf8(StringView(twice).substr(from, 200));
      }
    }

    // Unformat needs only the delimiters, so it is checked once per script, outside the options
    // loop, by the same lexeme and statement-count rules.
    const String flat = Unformat(s.text, s.delimiters);
    std::size_t at = 0;
    EXPECT_TRUE(SameSqlLexemes(s.text, flat, &at, s.delimiters.strLineComment, s.delimiters.strBlockComment))
        << "unformat: first different lexeme: " << at << " " << LexemesAt(s.text, at, s.delimiters) << " became "
        << LexemesAt(flat, at, s.delimiters);
    EXPECT_EQ(CountStatements(flat, s.delimiters), CountStatements(s.text, s.delimiters)) << "unformatted";
  }
}

}  // namespace
}  // namespace morvane
