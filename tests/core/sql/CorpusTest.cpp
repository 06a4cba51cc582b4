// The scanners and the parser over the real DB2 scripts of the shared corpus (";" and "@" terminators, CLP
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
#include "core/sql/SQLParser.h"
#include "core/sql/TokenScanner.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The name is relative to the corpus directory and is used for sorting and in traces; the text is
// the file decoded from UTF-8.
struct TScript {
  std::string name;
  String text;
};

const std::vector<TScript>& Scripts() {
  // Built once on first use and shared by every test. With no corpus directory the list is empty,
  // which REQUIRE_CORPUS turns into a skip.
  static const std::vector<TScript> scripts = [] {
    std::vector<TScript> out;
    const auto dir = test::CorpusDir();
    if (!dir) return out;
    for (const auto& e : fs::recursive_directory_iterator(*dir)) {
      const auto ext = e.path().extension();
      // Only regular files with a .db2 or .sql extension are read; everything else in the tree is
      // passed over.
      if (!e.is_regular_file() || (ext != ".db2" && ext != ".sql")) continue;
      // Binary mode keeps CR bytes, so the line breaks reach the scanners exactly as stored.
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      out.push_back({fs::relative(e.path(), *dir).string(), Utf8ToUtf16(bytes.str())});
    }
    // Directory iteration order is unspecified; sorting by name keeps runs and failure traces in
    // the same order.
    std::sort(out.begin(), out.end(), [](const TScript& a, const TScript& b) { return a.name < b.name; });
    return out;
  }();
  return scripts;
}

// GTEST_SKIP returns from the enclosing function, so this must be expanded directly in a TEST
// body, not inside a helper.
#define REQUIRE_CORPUS()                                                                                  \
  if (Scripts().empty())                                                                                  \
  GTEST_SKIP() << "No DB2 script corpus: ../shared/corpus beside the project (or MORVANE_CORPUS_DIR) is " \
                  "absent or holds no scripts"

// Lines as the text buffer splits them: CR, LF, and CR LF or LF CR as one break.
struct TLines : CLineColouring::ILines {
  // Parallel to offsets: lines[n] starts at offsets[n] in the original text.
  std::vector<String> lines;
  std::vector<std::size_t> offsets;  // of each line in the text
  // A second break character joins the first only if it differs, so CR LF and LF CR are one break
  // while LF LF is two. Example: "a\r\nb\n\nc" gives "a", "b", "", "c" at offsets 0, 3, 5, 6.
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
    // The last piece is always added, so text ending in a break gets a final empty line, and empty
    // text gives one empty line.
    lines.emplace_back(text.substr(start));
    offsets.push_back(start);
  }
  std::size_t LineCount() const override { return lines.size(); }
  StringView Line(std::size_t n) const override { return lines[n]; }
};

// Only these four characters may lie between tokens; any other character must fall inside some
// token.
bool IsScanBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// For every script and every scanner setup, tokens must come in order and never overlap. Only
// blanks may lie between tokens, before each delimiter, and after the last token.
TEST(CorpusTest, TokensCoverEveryNonBlankCharacterOnceAndInOrder) {
  REQUIRE_CORPUS();
  TScriptDelimiters at;
  at.strTerminator.assign(1, u'@');  // (an assignment from a literal trips a GCC 12 -Wrestrict false alarm at -O2)
  const std::vector<std::pair<const char*, TScannerConfig>> configs = {
      {"words", TScannerConfig::ParserWords()},
      {"names", TScannerConfig::ParserNames()},
      {"splitter words", TScannerConfig::SplitterWords()},
      {"statements ;", TScannerConfig::Statements()},
      {"statements @", TScannerConfig::Statements(at)},
      {"dictionary", TScannerConfig::Dictionary()},
      {"line reader", TScannerConfig::LineReader(true)},
  };
  // Counts non-empty tokens only from setups whose strDelimiters is empty.
  std::size_t statements = 0;
  for (const auto& script : Scripts()) {
    const StringView text = script.text;
    for (const auto& [configName, config] : configs) {
      SCOPED_TRACE(script.name + " / " + configName);
      CTokenScanner scanner(config);
      scanner.SetText(text);
      CTokenScanner::TToken t;
      std::size_t pos = 0, calls = 0;
      // Checks the gap from the end of the text already consumed (pos) up to `to`.
      auto blanksUpTo = [&](std::size_t to) {
        for (std::size_t k = pos; k < to; ++k)
          if (!IsScanBlank(text[k])) return false;
        return true;
      };
      while (scanner.NextToken(t)) {
        // Stops an endless loop: a scanner that moves forward can return at most one more token
        // than there are characters.
        ASSERT_LE(++calls, text.size() + 1) << "the scanner stopped advancing";
        ASSERT_GE(t.nStart, pos);
        ASSERT_TRUE(blanksUpTo(t.nStart)) << "skipped text before offset " << t.nStart;
        ASSERT_LE(t.nEnd, text.size());
        pos = t.nEnd;
        // A delimiter follows its token after optional blanks; moving pos past it means the next
        // token must start after the delimiter.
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
  // Guards against a corpus so small that the checks above pass trivially.
  EXPECT_GT(statements, 1000u);
}

// The classes of every character of a text as the colouring gives them line by line
// (line breaks get 255).
std::vector<std::uint8_t> ColourText(CColouringScanner& scanner, const TLines& lines, std::size_t size) {
  // 255 remains only on characters that no line covers, which are the line breaks.
  std::vector<std::uint8_t> classes(size, 255);
  // The state flows from line to line, as in a full colouring of the text.
  std::uint32_t state = 0;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  for (std::size_t l = 0; l < lines.LineCount(); ++l) {
    CColouringScanner::TLineScan scan;
    scan.line = lines.Line(l);
    scanner.ScanLine(state, outline, scan, result);
    for (std::size_t r = 0; r < result.runs.size(); ++r) {
      // A run reaches to the next run's start, or the last run to the line's end; the line's
      // offset maps its indexes back into the whole text.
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
      // On a mismatch, prints up to 80 characters around the offset.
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
    // The line index where a line with an open string is inserted and later removed.
    const std::size_t middle = lines.LineCount() / 2;
    CLineColouring incremental(scanner);
    incremental.ColourAll(lines);
    // The end state of every line before any edit; each undo must bring these back exactly.
    const std::vector<CLineColouring::TLineEnd> original = [&] {
      std::vector<CLineColouring::TLineEnd> v;
      for (std::size_t l = 0; l < incremental.Size(); ++l) v.push_back(incremental.End(l));
      return v;
    }();
    for (const auto& e : original) xmlLines += (e.nState & TLineState::kXmlSeen) != 0;

    // Compares line count and each line's end with a fresh full colouring of the same lines.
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
    // The last argument is the change in line count: 1 for the inserted line, -1 when it is
    // removed.
    incremental.LinesChanged(edited, middle, middle, 1);
    expectFullPass(edited, "after inserting a line");
    incremental.LinesChanged(lines, middle, middle, -1);
    expectFullPass(lines, "after removing it");
  }
  EXPECT_GT(xmlLines, 0u);
}

// On every line the runs start at index 0, their indexes and columns strictly increase, and
// neighbouring runs always differ in class.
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
      // An empty line gives no runs, and any other line gives at least one.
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
      // No end state may carry bits outside kMask.
      ASSERT_EQ(state & ~TLineState::kMask, 0u);
    }
  }
  EXPECT_GT(keywordRuns, 10000u);
}

// --- The parser ----------------------------------------------------------------------------

// Scripts of SQL PL end their statements with "@" (db2 -td@): an "@" with only blanks after it
// on its line.
TScriptDelimiters DelimitersOf(StringView text) {
  // Keeps the default terminator unless some "@" qualifies. Example: "END@  " followed by a line
  // break qualifies, while "a@b" does not.
  TScriptDelimiters d;
  for (std::size_t pos = text.find(u'@'); pos != StringView::npos; pos = text.find(u'@', pos + 1)) {
    std::size_t end = pos + 1;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t')) ++end;
    if (end == text.size() || text[end] == u'\n' || text[end] == u'\r') {
      d.strTerminator.assign(1, u'@');
      break;
    }
  }
  return d;
}

// Every call a plug-in gets, with the state it reads, as text.
struct TParserTrace : CSQLParser::CPlugIns {
  std::vector<std::string> calls;
  // 0 means no snapshots are requested.
  std::size_t takeEvery = 0;  // request a snapshot every so many tokens
  std::size_t tokens = 0;
  std::vector<std::pair<std::size_t, CSQLParser::TSnapshot>> snapshots;
  void OnBegin(CSQLParser&) override { calls.push_back("begin"); }
  void OnEnd(CSQLParser&) override { calls.push_back("end"); }
  void OnComment(CSQLParser& p) override { calls.push_back("c" + std::to_string(p.Token().nStart)); }
  void OnToken(CSQLParser& p) override {
    calls.push_back("t" + std::to_string(p.Token().nStart) + ":" + std::to_string(p.Token().nEnd) + " " +
                    std::to_string(p.Context()) + " " + std::to_string(p.Level()) + (p.IsEchoLine() ? " echo" : ""));
    // Every takeEvery-th token asks for a snapshot; OnSnapshot stores it with the call count so
    // far, marking where a resumed parse's trace must join the full one.
    if (takeEvery && ++tokens % takeEvery == 0) p.RequestSnapshot();
  }
  void OnField(CSQLParser&, const CSQLParser::TParsedField& f) override { calls.push_back("f" + Utf16ToUtf8(f.strAlias)); }
  void OnStatementEnd(CSQLParser& p, bool&) override { calls.push_back("s" + std::to_string(p.StatementCount())); }
  void OnFieldList(CSQLParser&, const CSQLParser::TParsedFieldList& l, bool flag) override {
    calls.push_back("l" + std::to_string(l.fields.size()) + (flag ? "+" : "-"));
  }
  void OnObjectReference(CSQLParser& p, CSQLParser::TParsedObject& o) override {
    calls.push_back("o" + Utf16ToUtf8(p.DescribeObject(o, true)) + " " + std::to_string(o.m_nReferenceType));
  }
  void OnProcedureCall(CSQLParser& p, StringView name, int a, int b) override {
    calls.push_back("p" + Utf16ToUtf8(name) + " " + std::to_string(a) + "/" + std::to_string(b) + " " +
                    std::to_string(p.CallArguments().size()));
  }
  void OnScopeClose(CSQLParser&, const std::vector<CSQLParser::TParsedFieldList>& l, bool flag) override {
    calls.push_back("x" + std::to_string(l.size()) + (flag ? "+" : "-"));
  }
  void OnSnapshot(CSQLParser&, const CSQLParser::TSnapshot& s) override { snapshots.emplace_back(calls.size(), s); }
};

TEST(CorpusTest, EveryScriptParsesWithSoundStatementsAndScopes) {
  REQUIRE_CORPUS();
  std::size_t parsed = 0, split = 0, objects = 0;
  for (const auto& script : Scripts()) {
    SCOPED_TRACE(script.name);
    const StringView text = script.text;
    const TScriptDelimiters d = DelimitersOf(text);
    CSQLParser parser(d);
    TParserTrace trace;
    // Parse must succeed, and the trace must finish with the "end" call.
    ASSERT_TRUE(parser.Parse(text, trace));
    EXPECT_FALSE(parser.Stopped());
    ASSERT_EQ(trace.calls.back(), "end");
    // Statements: in order, inside the text, and at least as many as the terminators make.
    const auto& starts = parser.StatementStarts();
    // Statement starts must strictly increase and lie inside the text.
    for (std::size_t i = 0; i < starts.size(); ++i) {
      ASSERT_LT(starts[i], text.size());
      if (i) {
        ASSERT_GT(starts[i], starts[i - 1]);
      }
    }
    // Splits the script independently with the same delimiters, counting only the pieces that hold
    // more than comments.
    CTokenScanner statements(TScannerConfig::Statements(d));
    statements.SetText(text);
    CTokenScanner::TToken t;
    std::size_t terminated = 0;
    while (statements.NextToken(t)) {
      const StringView s = Trim(t.Text(text));
      // (a piece that is only a comment is no statement)
      CTokenScanner words(TScannerConfig::ParserWords(d));
      words.SetText(s);
      CTokenScanner::TToken w;
      bool sql = false;
      while (!sql && words.NextToken(w)) {
        const StringView wt = w.Text(s);
        sql = !(wt.starts_with(u"--") || wt.starts_with(u"/*"));
      }
      terminated += sql;
    }
    // The parser may find more statements than the splitter, but never fewer.
    EXPECT_GE(static_cast<std::size_t>(parser.StatementCount()), terminated);
    parsed += static_cast<std::size_t>(parser.StatementCount());
    split += terminated;
    for (const auto& o : parser.Objects()) {
      // Each object's inner scope lies within its outer one, the outer one lies within the text,
      // and the declared position is not after the inner scope's end.
      ASSERT_GE(o->m_nScopePos[0].nStart, 0);
      ASSERT_LE(o->m_nScopePos[0].nStart, o->m_nScopePos[1].nStart) << Utf16ToUtf8(o->m_strName);
      ASSERT_LE(o->m_nScopePos[1].nEnd, o->m_nScopePos[0].nEnd);
      ASSERT_LE(o->m_nScopePos[0].nEnd, static_cast<std::int64_t>(text.size()));
      ASSERT_LE(o->m_nDeclaredPos, o->m_nScopePos[1].nEnd);
    }
    objects += parser.Objects().size();
  }
  // SQL PL bodies split at their ";", echo lines and commented statement keywords add more,
  // but not wildly so.
  EXPECT_GT(split, 1000u);
  EXPECT_LT(parsed, split * 3);
  EXPECT_GT(objects, 1000u);
}

TEST(CorpusTest, ParsesResumedFromSnapshotsRepeatTheFullPass) {
  REQUIRE_CORPUS();
  std::size_t resumed = 0;
  for (const auto& script : Scripts()) {
    SCOPED_TRACE(script.name);
    const StringView text = script.text;
    const TScriptDelimiters d = DelimitersOf(text);
    CSQLParser parser(d);
    TParserTrace full;
    full.takeEvery = 97;
    // The full parse takes a snapshot every 97 tokens; the same last argument 3 goes to Resume
    // below, so the two runs match.
    parser.Parse(text, full, 3);
    const String fullObjects = parser.DumpObjects();
    // A few snapshots spread over the script.
    const std::size_t n = full.snapshots.size();
    // Tries snapshots at a fifth, at half and at the last one. With no snapshots all three indexes
    // are 0 and are skipped by the check below.
    for (std::size_t k : {n / 5, n / 2, n - std::min<std::size_t>(n, 1)}) {
      if (k >= n) continue;
      const auto& [callsBefore, snapshot] = full.snapshots[k];
      TParserTrace again;
      CSQLParser second(d);
      ASSERT_TRUE(second.Resume(text, snapshot, again, 3));
      // A resumed parse makes its own "begin" call, then must repeat exactly the calls the full
      // parse made after the snapshot was taken.
      std::vector<std::string> expected{"begin"};
      expected.insert(expected.end(), full.calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), full.calls.end());
      ASSERT_EQ(again.calls.size(), expected.size()) << "snapshot at " << snapshot.Position();
      for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(again.calls[i], expected[i]) << "call " << i;
      // The objects found must also equal those of the full parse.
      ASSERT_EQ(second.DumpObjects(), fullObjects);
      ++resumed;
    }
  }
  // Makes sure enough resumes actually ran for the test to mean something.
  EXPECT_GT(resumed, 100u);
}

}  // namespace
}  // namespace morvane
