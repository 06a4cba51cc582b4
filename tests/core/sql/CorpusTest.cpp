// The scanners over the real DB2 scripts of the shared corpus (";" and "@" terminators, CLP
// commands, SQL PL, XML).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"
#include "core/sql/TokenScanner.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct TScript {
  std::string name;
  String text;
};

const std::vector<TScript>& Scripts() {
  static const std::vector<TScript> scripts = [] {
    std::vector<TScript> out;
    const auto dir = test::CorpusDir();
    if (!dir) return out;
    for (const auto& e : fs::recursive_directory_iterator(*dir)) {
      const auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".db2" && ext != ".sql")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      out.push_back({fs::relative(e.path(), *dir).string(), Utf8ToUtf16(bytes.str())});
    }
    std::sort(out.begin(), out.end(), [](const TScript& a, const TScript& b) { return a.name < b.name; });
    return out;
  }();
  return scripts;
}

#define REQUIRE_CORPUS()                                                                                  \
  if (Scripts().empty())                                                                                  \
  GTEST_SKIP() << "No DB2 script corpus: ../shared/corpus beside the project (or MORVANE_CORPUS_DIR) is " \
                  "absent or holds no scripts"

// Lines as the text buffer splits them: CR, LF, and CR LF or LF CR as one break.
struct TLines : CLineColouring::ILines {
  std::vector<String> lines;
  std::vector<std::size_t> offsets;  // of each line in the text
  explicit TLines(StringView text) {
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
      const char16_t c = text[i];
      if (c == u'\r' || c == u'\n') {
        lines.emplace_back(text.substr(start, i - start));
        offsets.push_back(start);
        ++i;
        if (i < text.size() && (text[i] == u'\r' || text[i] == u'\n') && text[i] != c) ++i;
        start = i;
      } else {
        ++i;
      }
    }
    lines.emplace_back(text.substr(start));
    offsets.push_back(start);
  }
  std::size_t LineCount() const override { return lines.size(); }
  StringView Line(std::size_t n) const override { return lines[n]; }
};

bool IsScanBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

TEST(CorpusTest, TokensCoverEveryNonBlankCharacterOnceAndInOrder) {
  REQUIRE_CORPUS();
  TScriptDelimiters at;
  at.strTerminator = u"@";
  const std::vector<std::pair<const char*, TScannerConfig>> configs = {
      {"words", TScannerConfig::ParserWords()},
      {"names", TScannerConfig::ParserNames()},
      {"splitter words", TScannerConfig::SplitterWords()},
      {"statements ;", TScannerConfig::Statements()},
      {"statements @", TScannerConfig::Statements(at)},
      {"dictionary", TScannerConfig::Dictionary()},
      {"line reader", TScannerConfig::LineReader(true)},
  };
  std::size_t statements = 0;
  for (const auto& script : Scripts()) {
    const StringView text = script.text;
    for (const auto& [configName, config] : configs) {
      SCOPED_TRACE(script.name + " / " + configName);
      CTokenScanner scanner(config);
      scanner.SetText(text);
      CTokenScanner::TToken t;
      std::size_t pos = 0, calls = 0;
      auto blanksUpTo = [&](std::size_t to) {
        for (std::size_t k = pos; k < to; ++k)
          if (!IsScanBlank(text[k])) return false;
        return true;
      };
      while (scanner.NextToken(t)) {
        ASSERT_LE(++calls, text.size() + 1) << "the scanner stopped advancing";
        ASSERT_GE(t.nStart, pos);
        ASSERT_TRUE(blanksUpTo(t.nStart)) << "skipped text before offset " << t.nStart;
        ASSERT_LE(t.nEnd, text.size());
        pos = t.nEnd;
        if (t.nDelimiterLength > 0) {
          ASSERT_GE(t.nDelimiter, pos);
          ASSERT_TRUE(blanksUpTo(t.nDelimiter)) << "skipped text before offset " << t.nDelimiter;
          pos = t.nDelimiter + t.nDelimiterLength;
        }
        if (config.strDelimiters.empty() && !t.Empty()) ++statements;
      }
      ASSERT_TRUE(blanksUpTo(text.size())) << "text left after the last token";
    }
  }
  EXPECT_GT(statements, 1000u);
}

// The classes of every character of a text as the colouring gives them line by line
// (line breaks get 255).
std::vector<std::uint8_t> ColourText(CColouringScanner& scanner, const TLines& lines, std::size_t size) {
  std::vector<std::uint8_t> classes(size, 255);
  std::uint32_t state = 0;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  for (std::size_t l = 0; l < lines.LineCount(); ++l) {
    CColouringScanner::TLineScan scan;
    scan.line = lines.Line(l);
    scanner.ScanLine(state, outline, scan, result);
    for (std::size_t r = 0; r < result.runs.size(); ++r) {
      const std::size_t to = r + 1 < result.runs.size() ? result.runs[r + 1].nIndex : scan.line.size();
      for (std::size_t k = result.runs[r].nIndex; k < to; ++k) classes[lines.offsets[l] + k] = result.runs[r].nClass;
    }
  }
  return classes;
}

TEST(CorpusTest, ColouringAndTokenScannerAgreeOnComments) {
  REQUIRE_CORPUS();
  CSqlColouringScanner colouring(GetDb2Keywords());
  std::size_t commentChars = 0;
  for (const auto& script : Scripts()) {
    SCOPED_TRACE(script.name);
    const StringView text = script.text;
    const TLines lines(text);
    const auto classes = ColourText(colouring, lines, text.size());

    std::vector<bool> inComment(text.size(), false);
    CTokenScanner scanner(TScannerConfig::ParserWords());
    scanner.SetText(text);
    CTokenScanner::TToken t;
    while (scanner.NextToken(t)) {
      const StringView s = t.Text(text);
      if (s.starts_with(u"--") || s.starts_with(u"/*"))
        std::fill(inComment.begin() + static_cast<std::ptrdiff_t>(t.nStart),
                  inComment.begin() + static_cast<std::ptrdiff_t>(t.nEnd), true);
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Line breaks, and echo lines: their text is printed, so "--" there is no comment.
      if (classes[k] == 255 || classes[k] == kColourEcho) continue;
      const bool bColouredComment = classes[k] == kColourLineComment || classes[k] == kColourBlockComment;
      ASSERT_EQ(bColouredComment, inComment[k]) << "offset " << k << ": "
                                                 << Utf16ToUtf8(text.substr(k > 40 ? k - 40 : 0, 80));
      commentChars += bColouredComment;
    }
  }
  EXPECT_GT(commentChars, 100000u);
}

TEST(CorpusTest, IncrementalColouringEqualsAFullPass) {
  REQUIRE_CORPUS();
  CSqlColouringScanner scanner(GetDb2Keywords());
  std::size_t xmlLines = 0;
  for (const auto& script : Scripts()) {
    SCOPED_TRACE(script.name);
    TLines lines(script.text);
    const std::size_t middle = lines.LineCount() / 2;
    CLineColouring incremental(scanner);
    incremental.ColourAll(lines);
    const std::vector<CLineColouring::TLineEnd> original = [&] {
      std::vector<CLineColouring::TLineEnd> v;
      for (std::size_t l = 0; l < incremental.Size(); ++l) v.push_back(incremental.End(l));
      return v;
    }();
    for (const auto& e : original) xmlLines += (e.nState & TLineState::kXmlSeen) != 0;

    auto expectFullPass = [&](const TLines& now, const char* step) {
      CLineColouring full(scanner);
      full.ColourAll(now);
      ASSERT_EQ(full.Size(), incremental.Size()) << step;
      for (std::size_t l = 0; l < full.Size(); ++l) ASSERT_EQ(full.End(l), incremental.End(l)) << step << " line " << l;
    };

    // Typing "/*" on the first line comments out everything up to the next closer.
    TLines edited = lines;
    edited.lines[0] = u"/*" + edited.lines[0];
    incremental.LinesChanged(edited, 0, 0);
    expectFullPass(edited, "after typing /*");
    incremental.LinesChanged(lines, 0, 0);
    expectFullPass(lines, "after removing /*");
    for (std::size_t l = 0; l < original.size(); ++l) ASSERT_EQ(original[l], incremental.End(l));

    // A line with an open string inserted in the middle, then removed again.
    edited = lines;
    edited.lines.insert(edited.lines.begin() + static_cast<std::ptrdiff_t>(middle), u"x = 'open");
    incremental.LinesChanged(edited, middle, middle, 1);
    expectFullPass(edited, "after inserting a line");
    incremental.LinesChanged(lines, middle, middle, -1);
    expectFullPass(lines, "after removing it");
  }
  EXPECT_GT(xmlLines, 0u);
}

TEST(CorpusTest, EveryLineColoursWithRunsInOrder) {
  REQUIRE_CORPUS();
  CSqlColouringScanner scanner(GetDb2Keywords());
  std::size_t keywordRuns = 0;
  for (const auto& script : Scripts()) {
    SCOPED_TRACE(script.name);
    const TLines lines(script.text);
    std::uint32_t state = 0;
    TOutlineState outline;
    CColouringScanner::TLineResult result;
    for (std::size_t l = 0; l < lines.LineCount(); ++l) {
      CColouringScanner::TLineScan scan;
      scan.line = lines.Line(l);
      scanner.ScanLine(state, outline, scan, result);
      ASSERT_EQ(result.runs.empty(), scan.line.empty()) << "line " << l;
      for (std::size_t r = 0; r < result.runs.size(); ++r) {
        if (r == 0) {
          ASSERT_EQ(result.runs[r].nIndex, 0u);
        } else {
          ASSERT_GT(result.runs[r].nIndex, result.runs[r - 1].nIndex);
          ASSERT_GT(result.runs[r].nColumn, result.runs[r - 1].nColumn);
          ASSERT_NE(result.runs[r].nClass, result.runs[r - 1].nClass);
        }
        keywordRuns += result.runs[r].nClass == kColourKeyword;
      }
      ASSERT_EQ(state & ~TLineState::kMask, 0u);
    }
  }
  EXPECT_GT(keywordRuns, 10000u);
}

}  // namespace
}  // namespace morvane
