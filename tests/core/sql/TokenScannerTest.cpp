/*
 * Tests CTokenScanner by scanning texts under several preset configurations and comparing each
 * token, rendered as a short "text|delimiter" string, with an expected list. Parameterised cases
 * go through ScanAll, which builds a fresh scanner, calls SetText and then NextToken until it
 * returns false. Separate tests check behaviour that spans calls: a terminator directive lasting
 * one SetText, SkipToStop across nested parentheses, reconfiguring single strings, and restarting
 * from a saved cursor without the text being modified.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sql/TokenScanner.h"

namespace morvane {
namespace {

// A token as "text|d": d is the reported delimiter ("$" at the end of the text); a trailing
// "~" means the delimiter was reported but not consumed, "T" that it is the terminator.
std::string Render(StringView text, const CTokenScanner::TToken& t) {
  // Text() takes the text that was scanned, so Render must be given the same string that was
  // passed to SetText.
  std::string out = Utf16ToUtf8(t.Text(text));
  out += '|';
  // Control characters become escapes so that every expected string fits on one line, and a
  // delimiter of 0 means the token ran to the end of the text.
  switch (t.cDelimiter) {
    case 0: out += '$'; break;
    case u'\n': out += "\\n"; break;
    case u'\r': out += "\\r"; break;
    case u'\t': out += "\\t"; break;
    default: out += Utf16ToUtf8(StringView(&t.cDelimiter, 1));
  }
  if (t.cDelimiter != 0 && t.nDelimiterLength == 0) out += '~';
  if (t.bTerminator) out += 'T';
  return out;
}

// The stop set is passed unchanged to every NextToken call, and an empty stop adds no extra
// delimiters.
std::vector<std::string> ScanAll(const TScannerConfig& config, StringView text, StringView stop = {}) {
  CTokenScanner scanner(config);
  scanner.SetText(text);
  std::vector<std::string> out;
  CTokenScanner::TToken t;
  while (scanner.NextToken(t, stop)) {
    out.push_back(Render(text, t));
    // The cap turns a scanner that keeps returning true without advancing into a failed comparison
    // instead of an endless loop.
    if (out.size() > 1000) break;  // a scanner that stops advancing
  }
  return out;
}

// Only the terminator is set here, and every other script delimiter keeps its default.
TScriptDelimiters Script(StringView terminator) {
  TScriptDelimiters s;
  s.strTerminator.assign(terminator);
  return s;
}

// One parameterised case: the configuration, the text, the rendered tokens it must yield and an
// optional stop set. PrintTo prints only the name, so failure messages show the case name instead
// of a dump of the configuration and the UTF-16 text.
struct TScanCase {
  const char* name;
  TScannerConfig config;
  String text;
  std::vector<std::string> tokens;
  String stop = u"";
  friend void PrintTo(const TScanCase& c, std::ostream* os) { *os << c.name; }
};

class TokenScannerCases : public ::testing::TestWithParam<TScanCase> {};

TEST_P(TokenScannerCases, GivesTokensAndDelimiters) {
  const auto& c = GetParam();
  EXPECT_EQ(ScanAll(c.config, c.text, c.stop), c.tokens);
}

// The four presets are built once and shared by all cases that use them.
const TScannerConfig kWords = TScannerConfig::ParserWords();
const TScannerConfig kNames = TScannerConfig::ParserNames();
const TScannerConfig kStatements = TScannerConfig::Statements();
const TScannerConfig kSplitWords = TScannerConfig::SplitterWords();

// Word-scanner cases. Operators split into empty tokens: "x<=y" gives "x|<", then "|=", then
// "y|$". Brackets nest, but a "[" followed by a comma does not open a quote. The NUL case builds
// both strings with an explicit length of 5, so the embedded NUL is not taken as their end. The
// name lambda makes each case name the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    WordScanner, TokenScannerCases,
    ::testing::Values(
        TScanCase{"qualified_name_splits_at_dot", kWords, u"a.b", {"a|.", "b|$"}},
        TScanCase{"name_scanner_keeps_qualified_name", kNames, u"s.t, x", {"s.t|,", "x|$"}},
        TScanCase{"blank_then_delimiter_reports_the_delimiter", kWords, u"SELECT a , b FROM t;",
                  {"SELECT| ", "a|,", "b| ", "FROM| ", "t|;"}},
        TScanCase{"operator_arrives_as_empty_tokens", kWords, u"x<=y", {"x|<", "|=", "y|$"}},
        TScanCase{"doubled_double_quote_stays_in_token", kWords, u"\"my\"\"name\".x",
                  {"\"my\"\"name\"|.", "x|$"}},
        TScanCase{"nested_brackets_are_one_token", kWords, u"[a [b] c] d", {"[a [b] c]| ", "d|$"}},
        TScanCase{"bracket_before_comma_is_no_quote", kWords, u"e[, n]", {"e[|,", "n]|$"}},
        TScanCase{"single_quote_spans_lines", kWords, u"'it''s\nhere' x", {"'it''s\nhere'| ", "x|$"}},
        TScanCase{"double_quote_ends_at_line_break", kWords, u"\"open\nb", {"\"open|\\n", "b|$"}},
        TScanCase{"back_quote", kWords, u"`a b`+1", {"`a b`|+", "1|$"}},
        TScanCase{"glued_block_comment_ends_the_word", kWords, u"a/*c*/b",
                  {"a| ~", "/*c*/|b~", "b|$"}},
        TScanCase{"line_comment_is_a_token", kWords, u"a -- note\nb", {"a| ~", "-- note|\\n", "b|$"}},
        TScanCase{"unterminated_comment_runs_to_end", kWords, u"a /* open", {"a| ~", "/* open|$"}},
        TScanCase{"unterminated_string_runs_to_end", kWords, u"x 'abc", {"x| ", "'abc|$"}},
        TScanCase{"terminator_is_only_a_delimiter_mid_line", kWords, u"a; b;", {"a|;", "b|;"}},
        TScanCase{"stop_set_ends_tokens", kWords, u"a#b", {"a|#", "b|$"}, u"#"},
        TScanCase{"embedded_nul_is_ordinary", kWords, String(u"a\0b c", 5), {std::string("a\0b| ", 5), "c|$"}},
        TScanCase{"high_line_comment_opener",
                  TScannerConfig{u"\r\n\t ", u";", u"\u2020", u"/*", true},
                  u"a \u2020 note\nb",
                  {"a| ~", "\u2020 note|\\n", "b|$"}}),
    [](const auto& info) { return info.param.name; });

// Statement cases, where "T" marks a terminator. A ";" ends a statement only when nothing but a
// comment or the line end follows it, so "SELECT 1; SELECT 2;\n" stays one statement. A word
// terminator such as "GO" or "/" counts only alone on its line after some text. That token
// includes the preceding line break and reports the terminator's first character, so "SELECT
// 1\nGO" renders "SELECT 1\n|GT". A "--#SET TERMINATOR" directive must begin its line.
INSTANTIATE_TEST_SUITE_P(
    StatementScanner, TokenScannerCases,
    ::testing::Values(
        TScanCase{"two_statements", kStatements, u"SELECT 1;\nSELECT 2;", {"SELECT 1|;T", "SELECT 2|;T"}},
        TScanCase{"terminator_in_string_is_text", kStatements, u"SELECT 'a;\nb' FROM t;\n",
                  {"SELECT 'a;\nb' FROM t|;T"}},
        TScanCase{"terminator_then_line_comment_ends_statement", kStatements,
                  u"DELETE FROM t; -- note\nSELECT 1;", {"DELETE FROM t|;T", "-- note|\\n", "SELECT 1|;T"}},
        TScanCase{"terminator_then_block_comment_ends_statement", kStatements,
                  u"DELETE FROM t; /* a */ /* b\n */ SELECT 1",
                  {"DELETE FROM t|;T", "/* a */| ", "/* b\n */| ", "SELECT 1|$"}},
        TScanCase{"two_statements_on_one_line_stay_one", kStatements, u"SELECT 1; SELECT 2;\n",
                  {"SELECT 1; SELECT 2|;T"}},
        TScanCase{"comment_inside_statement_is_kept", kStatements, u"SELECT 1 -- a;\nFROM t;",
                  {"SELECT 1 -- a;\nFROM t|;T"}},
        TScanCase{"at_sign_terminator_with_inner_semicolons", TScannerConfig::Statements(Script(u"@")),
                  u"CREATE PROCEDURE p BEGIN SET x = 1; END@\nCALL p()@",
                  {"CREATE PROCEDURE p BEGIN SET x = 1; END|@T", "CALL p()|@T"}},
        TScanCase{"terminator_directive_switches_and_switches_back", kStatements,
                  u"CREATE TABLE t(a INT);\n--#SET TERMINATOR @\nCREATE PROCEDURE p BEGIN\n  SET x = 1;\nEND\n@\n"
                  u"  --#set   terminator ;\nSELECT 1;\nSELECT 2@\n",
                  {"CREATE TABLE t(a INT)|;T", "--#SET TERMINATOR @|\\n", "CREATE PROCEDURE p BEGIN\n  SET x = 1;\nEND\n|@T",
                   "--#set   terminator ;|\\n", "SELECT 1|;T", "SELECT 2@\n|$"}},
        TScanCase{"terminator_directive_only_at_a_line_start", kStatements,
                  u"SELECT 1 --#SET TERMINATOR @\nFROM t;\n-- #SET TERMINATOR @\nSELECT 2;",
                  {"SELECT 1 --#SET TERMINATOR @\nFROM t|;T", "-- #SET TERMINATOR @|\\n", "SELECT 2|;T"}},
        TScanCase{"word_terminator_alone_on_its_line", TScannerConfig::Statements(Script(u"GO")),
                  u"SELECT 1\nGO\nSELECT 2\n  go  \n", {"SELECT 1\n|GT", "SELECT 2\n  |gT"}},
        TScanCase{"word_terminator_inside_a_line_is_text", TScannerConfig::Statements(Script(u"GO")),
                  u"SELECT 1 GO\nSELECT ago", {"SELECT 1 GO\nSELECT ago|$"}},
        TScanCase{"word_terminator_without_text_before_is_text", TScannerConfig::Statements(Script(u"GO")),
                  u"GO\nSELECT 1\nGO", {"GO\nSELECT 1\n|GT"}},
        TScanCase{"slash_terminator_only_alone", TScannerConfig::Statements(Script(u"/")),
                  u"SELECT 4/2 FROM t\n/\nSELECT 1 /\n", {"SELECT 4/2 FROM t\n|/T", "SELECT 1 /\n|$"}},
        TScanCase{"high_terminator", TScannerConfig::Statements(Script(u"\u00A7")),
                  u"SELECT 1\u00A7\nSELECT 2\u00A7", {"SELECT 1|\u00A7T", "SELECT 2|\u00A7T"}},
        TScanCase{"splitter_words_report_terminator_after_blank", TScannerConfig::SplitterWords(Script(u"@")),
                  u"END @\nCALL p(1)@", {"END|@T", "CALL| ", "p|(", "1|)", "|@T"}},
        TScanCase{"splitter_words_glue_comments", kSplitWords, u"a--c\nb", {"a--c|\\n", "b|$"}},
        TScanCase{"comment_before_word_keeps_its_first_letter", kSplitWords, u"/*c*/SELECT x;",
                  {"/*c*/|S~", "SELECT| ", "x|;"}},
        TScanCase{"terminator_then_same_line_comment_then_text", kStatements, u"DELETE FROM t; /* a */ x;\n",
                  {"DELETE FROM t; /* a */ x|;T"}},
        TScanCase{"dictionary_signatures", TScannerConfig::Dictionary(), u"ABS(x) RAND([seed]) L(a[, b])",
                  {"ABS|(", "x|)", "RAND|(", "[seed]|)", "L|(", "a[|,", "b]|)"}},
        TScanCase{"line_reader_keeps_line", TScannerConfig::LineReader(false), u"CREATE TABLE x\nCOL // c\n",
                  {"CREATE TABLE x|\\n", "COL | ~", "// c|\\n"}}),
    [](const auto& info) { return info.param.name; });

// The directive changes the terminator only until the next SetText, which restores the configured
// ";".
TEST(TokenScannerTest, TerminatorDirectiveLastsForOneText) {
  CTokenScanner scanner(TScannerConfig::Statements());
  const String first = u"--#SET TERMINATOR @\nSELECT 1;\n@\n";
  scanner.SetText(first);
  CTokenScanner::TToken t;
  ASSERT_TRUE(scanner.NextToken(t));
  EXPECT_EQ(Render(first, t), "--#SET TERMINATOR @|\\n");
  ASSERT_TRUE(scanner.NextToken(t));
  EXPECT_EQ(Render(first, t), "SELECT 1;\n|@T");
  // Config() shows the switched terminator while the same text is still being scanned.
  EXPECT_EQ(Utf16ToUtf8(scanner.Config().strTerminator), "@");
  // The next text starts again with the configured terminator.
  const String second = u"SELECT 2;\nSELECT 3;";
  scanner.SetText(second);
  ASSERT_TRUE(scanner.NextToken(t));
  EXPECT_EQ(Render(second, t), "SELECT 2|;T");
}

// After "f", each SkipToStop runs to the next "," or ")" at the current parenthesis depth. The
// commas and ")" inside "g(b, c)" do not stop it, and the token for that stretch renders with
// empty text, as "|,". The loop ends at the outer ")".
TEST(TokenScannerTest, SkipToStopHonoursParentheses) {
  const String text = u"f(a, g(b, c), d) tail";
  CTokenScanner s(TScannerConfig::ParserWords());
  s.SetText(text);
  CTokenScanner::TToken t;
  ASSERT_TRUE(s.NextToken(t));
  EXPECT_EQ(t.Text(text), u"f");
  std::vector<std::string> got;
  do {
    ASSERT_TRUE(s.SkipToStop(u",)", t));
    got.push_back(Render(text, t));
  } while (t.cDelimiter != u')');
  EXPECT_EQ(got, (std::vector<std::string>{"a|,", "|,", "d|)"}));
  // The scanner resumes after the ")" consumed by SkipToStop, so the next token is "tail".
  ASSERT_TRUE(s.NextToken(t));
  EXPECT_EQ(t.Text(text), u"tail");
  // Nothing remains after "tail", so SkipToStop reports false.
  EXPECT_FALSE(s.SkipToStop(u",", t));
}

// With "#" as line comment, the ";" inside "# x;" is comment text, and the first statement ends at
// "b;". Clearing the terminator then makes the whole text one token ending at the text end. The
// line comment setting survives.
TEST(TokenScannerTest, ReconfiguringReplacesOnlyThatString) {
  const String text = u"a # x;\nb;\nc";
  CTokenScanner s(TScannerConfig::Statements());
  s.SetLineComment(u"#");
  s.SetText(text);
  CTokenScanner::TToken t;
  ASSERT_TRUE(s.NextToken(t));
  EXPECT_EQ(Render(text, t), "a # x;\nb|;T");
  // SetText is called again so that the second scan starts from the beginning under the new
  // terminator.
  s.SetTerminator(u"");
  s.SetText(text);
  ASSERT_TRUE(s.NextToken(t));
  EXPECT_EQ(Render(text, t), "a # x;\nb;\nc|$");
  EXPECT_EQ(s.Config().strLineComment, u"#");
}

// The scan must leave the String equal to its copy. A cursor saved after the first token
// ("SELECT") and restored with SetCursor makes the next token "a" again.
TEST(TokenScannerTest, NeverWritesIntoTheTextAndRestartsAtTheCursor) {
  const String original = u"SELECT a, b /* c */ FROM t; -- x\n";
  String text = original;
  CTokenScanner s(TScannerConfig::ParserWords());
  s.SetText(text);
  CTokenScanner::TToken t;
  std::size_t count = 0, cursorAfterFirst = 0;
  while (s.NextToken(t)) {
    if (++count == 1) cursorAfterFirst = s.Cursor();
  }
  EXPECT_EQ(text, original);
  EXPECT_GT(count, 5u);
  s.SetCursor(cursorAfterFirst);
  ASSERT_TRUE(s.NextToken(t));
  EXPECT_EQ(t.Text(text), u"a");
  // A default-constructed scanner has no text, so the first NextToken already returns false.
  EXPECT_FALSE(CTokenScanner().NextToken(t));  // no text at all
}

}  // namespace
}  // namespace morvane
