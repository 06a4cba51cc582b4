/*
 * Tests the line-by-line colouring scanners. Each ScanLine call takes the state left by the
 * previous line, fills a result with colour runs (class and start index, plus display column) and
 * bracket matches, updates an outline state, and writes the line's end state back into the same
 * variable. One parameterized test runs three tables of cases: words, comments and quotes, and
 * XML. Each case gives the state before, the line, the expected runs as text, and the state after.
 * Further tests cover the plain scanner, comment openers taken from settings, column windows,
 * scans that start partway through a line, bracket search, outline marks over a sequence of lines,
 * and word terminators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"

namespace morvane {
namespace {

// Runs as "class@index ..." .
std::string Render(const std::vector<TColourRun>& runs) {
  // Only class and index are rendered, not the display column; for example, runs of class 29 at 0
  // and class 0 at 6 give "29@0 0@6".
  std::string out;
  for (const auto& r : runs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(r.nClass) + "@" + std::to_string(r.nIndex);
  }
  return out;
}

// One table row: stateIn is handed to ScanLine, and stateOut is compared with what ScanLine leaves
// in that same variable.
struct TLineCase {
  const char* name;
  std::uint32_t stateIn;
  String line;
  std::string runs;
  std::uint32_t stateOut;
  // Makes gtest print just the case name on failure instead of dumping the struct's bytes.
  friend void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.name; }
};

class SqlColouringCases : public ::testing::TestWithParam<TLineCase> {};

TEST_P(SqlColouringCases, GivesRunsAndEndState) {
  const auto& c = GetParam();
  CSqlColouringScanner scanner(GetDb2Keywords());
  std::uint32_t state = c.stateIn;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  scan.line = c.line;
  // ScanLine returns how many runs it produced and updates state in place, so the count must equal
  // the size of result.runs.
  const int count = scanner.ScanLine(state, outline, scan, result);
  EXPECT_EQ(count, static_cast<int>(result.runs.size()));
  EXPECT_EQ(Render(result.runs), c.runs);
  EXPECT_EQ(state, c.stateOut);
}

// Several XML cases combine this bit with other state bits that the scanner carries between lines;
// those values are used exactly as given.
constexpr std::uint32_t kXml = TLineState::kXmlSeen;

// The last argument names each generated test after its case's name field, so failures show which
// row broke.
INSTANTIATE_TEST_SUITE_P(
    Words, SqlColouringCases,
    ::testing::Values(
        TLineCase{"keywords_and_number", 0, u"SELECT a, 1.5 FROM t", "29@0 0@6 28@10 0@13 29@14 0@18", 0},
        TLineCase{"context_word_takes_next_kind", 0, u"Current Date, current  SCHEMA",
                  "31@0 0@7 31@8 0@12 29@14 0@21 29@23", 0},
        TLineCase{"context_word_before_unknown_word", 0, u"CURRENT x", "0@0", 0},
        TLineCase{"keyword_function_before_parenthesis", 0, u"LEFT(a) left (b)", "31@0 0@4 29@8 0@12", 0},
        TLineCase{"function_and_data_type", 0, u"cast(x AS varchar(5))", "30@0 0@4 29@7 0@9 31@10 0@17 28@18 0@19", 0},
        TLineCase{"signature_only_function", 0, u"difference(a, b)", "30@0 0@10", 0},
        TLineCase{"host_variable_is_not_looked_up", 0, u"x = :select + 10", "0@0 28@14", 0},
        TLineCase{"long_word_is_not_looked_up", 0, String(32, u'A') + u" 1e5", "0@0 28@33", 0},
        TLineCase{"signs_and_minus_joining", 0, u"-5 - x-1 a--b", "28@0 0@2 21@10", TLineState::kLineComment},
        TLineCase{"non_ascii_letter_glued_to_keyword", 0, u"\u00E9select", "0@0", 0},
        TLineCase{"echo_line", 0, u"  ECHO it's done", "0@0 23@2", 0},
        TLineCase{"hash_line", 0, u"# it's a note", "23@0", 0},
        TLineCase{"echo_alone_is_a_keyword", 0, u"echo", "29@0", 0}),
    [](const auto& info) { return info.param.name; });

// These rows check that quotes and comments carry their state into the next line, or close within
// it, through stateIn and stateOut.
INSTANTIATE_TEST_SUITE_P(
    CommentsAndQuotes, SqlColouringCases,
    ::testing::Values(
        TLineCase{"line_comment", 0, u"a -- b", "0@0 21@2", TLineState::kLineComment},
        TLineCase{"block_comment_opens", 0, u"a /* b", "0@0 22@2", TLineState::kBlockComment},
        TLineCase{"block_comment_continues_and_closes", TLineState::kBlockComment, u"c */ select",
                  "22@0 0@4 29@5", 0},
        TLineCase{"closer_right_after_opener_does_not_close", 0, u"/*/ x", "22@0", TLineState::kBlockComment},
        TLineCase{"closer_is_not_an_opener_again", 0, u"/* a */* 2", "22@0 0@7 28@9", 0},
        TLineCase{"string_continues_to_next_line", 0, u"x = 'abc", "0@0 26@4", TLineState::kString},
        TLineCase{"string_closes_on_next_line", TLineState::kString, u"d''e' or", "26@0 0@5 29@6", 0},
        TLineCase{"double_quoted_ends_at_line_end", 0, u"\"open ident", "27@0", 0},
        TLineCase{"doubled_double_quote", 0, u"\"a\"\"b\" c", "27@0 0@6", 0},
        TLineCase{"brackets_and_back_quotes", 0, u"[a b] `c d`", "25@0 0@5 24@6", 0}),
    [](const auto& info) { return info.param.name; });

// XML colouring only begins once markup is recognised, and the seen-markup bit then stays in the
// state for the following lines.
INSTANTIATE_TEST_SUITE_P(
    Xml, SqlColouringCases,
    ::testing::Values(
        TLineCase{"element_attribute_value_text", 0, u"<a href='x'>text</a>",
                  "33@0 34@1 35@3 36@7 38@8 42@11 0@12 33@16 34@18 42@19", kXml},
        TLineCase{"tag_open_at_line_end", 0, u"<root attr=", "33@0 34@1 35@6 36@10", 0x3800 | kXml},
        TLineCase{"value_on_the_next_line", 0x3800 | kXml, u"\"v\" b='w'/>", "39@0 37@3 35@4 36@5 38@6 33@9", kXml},
        TLineCase{"value_at_line_end_continues_as_attribute", 0, u"<a b=c", "33@0 34@1 35@3 36@4 37@5",
                  0x2800 | kXml},
        TLineCase{"xml_comment", 0, u"<!-- c --> x", "33@0 40@1 37@10 35@11", 0x2800 | kXml},
        TLineCase{"xml_comment_continues", 0x5800 | kXml, u"still -->", "40@0", 0x2800 | kXml},
        TLineCase{"cdata", 0, u"<x><![cdata[ a<b ]]>", "33@0 34@1 42@2 33@3 41@4", 0x2800 | kXml},
        TLineCase{"after_colon", 0, u"VALUES :<a/>", "29@0 0@6 33@8 34@9 33@10", kXml},
        TLineCase{"less_than_is_not_markup", 0, u"WHERE a <b AND c < d", "29@0 0@5 29@11 0@14", 0},
        TLineCase{"markup_seen_on_the_line_before", kXml, u"x <b>", "0@0 33@2 34@3 42@4", kXml},
        TLineCase{"invalid_xml_state_starts_plain", 0xF800, u"a", "0@0", 0}),
    [](const auto& info) { return info.param.name; });

TEST(ColouringScannerTest, PlainScannerColoursNoWords) {
  CColouringScanner plain;
  std::uint32_t state = 0;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  scan.line = u"SELECT 1 -- x";
  plain.ScanLine(state, outline, scan, result);
  // The base scanner still classes the "--" comment from index 9, but "SELECT 1" stays in a single
  // run with no keyword class.
  EXPECT_EQ(Render(result.runs), "0@0 21@9");
}

TEST(ColouringScannerTest, CommentOpenersComeFromTheSettings) {
  CColouringScanner::TSettings settings;
  settings.strLineComment = u"//";
  settings.strBlockComment = u"(+";
  CSqlColouringScanner scanner(GetDb2Keywords(), settings);
  std::uint32_t state = 0;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  // Expected: "--" is now plain text, "(+ c +(" is a block comment from 7 to 13, and "//" starts a
  // line comment at 17.
  scan.line = u"a -- b (+ c +( d // e";
  scanner.ScanLine(state, outline, scan, result);
  // The closer is the opener reversed; the "(" that opened the comment is no bracket.
  EXPECT_EQ(Render(result.runs), "0@0 22@7 0@14 21@17");
  EXPECT_EQ(outline.nOpenLeft, 0);
}

TEST(ColouringScannerTest, RunsCoverOnlyTheColumnWindow) {
  CSqlColouringScanner scanner(GetDb2Keywords());
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  scan.line = u"SELECT a FROM t";
  // Only runs inside display columns 7 to 10 are reported; the first is clipped to start at 7, and
  // "FROM" at 9 is kept even though it reaches past column 10.
  scan.nColumnFirst = 7;
  scan.nColumnLast = 10;
  std::uint32_t state = 0;
  TOutlineState outline;
  scanner.ScanLine(state, outline, scan, result);
  EXPECT_EQ(Render(result.runs), "0@7 29@9");
  EXPECT_EQ(result.runs[1].nColumn, 9);

  // A TAB and a double-width character move the display columns, not the indexes.
  scan.line = u"\t\u4E2D select";
  scan.nColumnFirst = 0;
  scan.nColumnLast = INT_MAX;
  scanner.ScanLine(state, outline, scan, result);
  ASSERT_EQ(Render(result.runs), "0@0 29@3");
  EXPECT_EQ(result.runs[1].nColumn, 7);

  // A negative last column asks for state updates only, so the returned run count is 0.
  scan.nColumnLast = -1;  // states only
  EXPECT_EQ(scanner.ScanLine(state, outline, scan, result), 0);
}

TEST(ColouringScannerTest, ScansAPartOfTheLine) {
  CSqlColouringScanner scanner(GetDb2Keywords());
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  scan.line = u"xx /* a */ FROM";
  scan.nStart = 6;
  scan.nStartColumn = 20;
  std::uint32_t state = TLineState::kBlockComment;
  TOutlineState outline;
  scanner.ScanLine(state, outline, scan, result);
  EXPECT_EQ(Render(result.runs), "22@6 0@10 29@11");
  EXPECT_EQ(result.runs[2].nColumn, 25);
}

TEST(ColouringScannerTest, FindsBracketsInCodeOnly) {
  CSqlColouringScanner scanner(GetDb2Keywords());
  CColouringScanner::TLineResult result;
  CColouringScanner::TLineScan scan;
  // Only code brackets count: the "(" at index 1 and the one at 11. The "(" inside quotes and the
  // one after "--" are skipped. The TAB before index 11 puts it at column 12 rather than 11.
  scan.line = u"f(a, '(', \t(b)) -- (";
  scan.cBracket = u'(';
  scan.nBracketOccurrence = 2;
  std::uint32_t state = 0;
  TOutlineState outline;
  scanner.ScanLine(state, outline, scan, result);
  EXPECT_EQ(result.nBracketCount, 2);
  EXPECT_EQ(result.nMatchedIndex, 11);
  EXPECT_EQ(result.nMatchedColumn, 12);
  // Asking for a third occurrence when only two exist leaves the match index at -1.
  scan.nBracketOccurrence = 3;
  scanner.ScanLine(state, outline, scan, result);
  EXPECT_EQ(result.nMatchedIndex, -1);
  // A bracketed identifier's brackets are brackets.
  scan.line = u"[a] (b)";
  scan.cBracket = u']';
  scan.nBracketOccurrence = 1;
  scanner.ScanLine(state, outline, scan, result);
  // The first "]" on the line is the identifier's closer at index 2.
  EXPECT_EQ(result.nMatchedIndex, 2);
}

TEST(ColouringScannerTest, OutlineMarksUnitsAndParentheses) {
  struct TStep {
    const char16_t* line;
    bool starts, ends;
    int open, closedEarlier;
  };
  // The steps run in order with shared state and outline. "CALL p((" leaves 2 open, which "1));"
  // closes. A ";" inside the open string does not end the unit, but "';" does. The empty line
  // neither starts nor ends a unit, and "  ) (" closes one from earlier and opens one.
  const std::vector<TStep> steps = {
      {u"SELECT 1", true, false, 0, 0},  {u"FROM t;", false, true, 0, 0},
      {u"-- about p", true, false, 0, 0}, {u"/* more", true, false, 0, 0},
      {u"   */", false, true, 0, 0},      {u"CALL p((", true, false, 2, 0},
      {u"1));", false, true, 0, 2},      {u"DELETE FROM t; -- gone", true, true, 0, 0},
      {u"x = 'a;", true, false, 0, 0},    {u"';", false, true, 0, 0},
      {u"", false, false, 0, 0},          {u"  ) (", true, false, 1, 1},
  };
  CSqlColouringScanner scanner(GetDb2Keywords());
  std::uint32_t state = 0;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  for (const auto& step : steps) {
    CColouringScanner::TLineScan scan;
    scan.line = step.line;
    scanner.ScanLine(state, outline, scan, result);
    SCOPED_TRACE(Utf16ToUtf8(step.line));
    EXPECT_EQ(outline.bUnitStarts, step.starts);
    EXPECT_EQ(outline.bUnitEnds, step.ends);
    EXPECT_EQ(outline.nOpenLeft, step.open);
    EXPECT_EQ(outline.nClosedEarlier, step.closedEarlier);
    // Pack and Unpack must round-trip every outline value produced here.
    EXPECT_EQ(TOutlineState::Unpack(outline.Pack()), outline);
  }
}

TEST(ColouringScannerTest, WordTerminatorEndsAUnitOnlyAlone) {
  CColouringScanner::TSettings settings;
  // "GO" as terminator ends a unit only when it stands alone on its line, with a comment allowed
  // after it. It does not end one after other text or inside quotes.
  settings.strTerminator = u"GO";
  CSqlColouringScanner scanner(GetDb2Keywords(), settings);
  CColouringScanner::TLineResult result;
  for (const auto& [line, ends] : std::vector<std::pair<const char16_t*, bool>>{
           {u"SELECT 1 GO", false}, {u"  go  -- done", true}, {u"'GO'", false}}) {
    // State and outline are fresh for each line, so each line is judged alone.
    std::uint32_t state = 0;
    TOutlineState outline;
    CColouringScanner::TLineScan scan;
    scan.line = line;
    scanner.ScanLine(state, outline, scan, result);
    EXPECT_EQ(outline.bUnitEnds, ends) << Utf16ToUtf8(line);
  }
}

}  // namespace
}  // namespace morvane
