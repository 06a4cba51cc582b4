/*
 * Tests CEditorController through drawn texts: Parse turns a string with "|" for the caret and "^"
 * for the anchor into lines and positions. TFixture loads them into a CEditorText, attaches the
 * controller with a recording host and sets the selection, then Draw renders text and selection
 * back for comparison. The tests cover caret movement, editing, undo grouping, column blocks,
 * clipboard payloads, status strings, navigation history, bookmarks and dragging. Later groups use
 * TSqlFixture to test bracket matching, statement highlighting, outlining, lazy line colouring and
 * RTF copy with the SQL colouring scanner. Positions are written {column, line}.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/Text.h"
#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"
#include "core/text/EditorController.h"
#include "core/text/EditorText.h"

namespace morvane {
namespace {

using Cmd = CEditorController::ECommand;

// A text with the selection drawn in: "|" is the caret, "^" the anchor (the caret alone
// when "^" is absent). Lines are separated by "\n".
struct TState {
  // Text lines without the markers, plus the selection ends found in the drawing.
  std::vector<String> lines;
  TPosition anchor;
  TPosition caret;
};

// A marker records the position before it is consumed and adds no character, so its column counts
// only real characters. For example, "ab^cd|ef" gives anchor {2,0} and caret {4,0}. Each byte
// becomes one UTF-16 unit, so drawings must be ASCII.
TState Parse(std::string_view drawn) {
  TState st;
  // Starting with one empty line makes an empty drawing a one-line text.
  st.lines.emplace_back();
  bool bAnchor = false;
  for (char ch : drawn) {
    const TPosition here{static_cast<std::int32_t>(st.lines.back().size()),
                         static_cast<std::int32_t>(st.lines.size() - 1)};
    if (ch == '\n') {
      st.lines.emplace_back();
    } else if (ch == '|') {
      st.caret = here;
    } else if (ch == '^') {
      st.anchor = here;
      bAnchor = true;
    } else {
      st.lines.back() += static_cast<char16_t>(static_cast<unsigned char>(ch));
    }
  }
  // Without "^" the selection is empty at the caret. Without "|" as well, both ends keep
  // TPosition's default.
  if (!bAnchor) st.anchor = st.caret;
  return st;
}

// The inner loop runs to size() inclusive so that markers at a line end are drawn. "^" is written
// only for a non-empty selection, so a drawing without "^" round-trips through Parse.
std::string Draw(const CEditorText& text, TPosition anchor, TPosition caret) {
  std::string out;
  for (std::int32_t line = 0; line < text.GetLineCount(); ++line) {
    if (line > 0) out += '\n';
    const String& s = text.GetLine(line);
    for (std::int32_t i = 0; i <= static_cast<std::int32_t>(s.size()); ++i) {
      if (anchor != caret && anchor == TPosition{i, line}) out += '^';
      if (caret == TPosition{i, line}) out += '|';
      if (i < static_cast<std::int32_t>(s.size())) out += Utf16ToUtf8(StringView(&s[static_cast<std::size_t>(i)], 1));
    }
  }
  return out;
}

// The host records the last invalidated line range, with -2 meaning none was reported yet. It
// answers IsAltDown from bAlt, which tests set by hand.
class CRecordingHost : public IEditorControllerHost {
 public:
  void InvalidateLines(std::int32_t nFirst, std::int32_t nLast) override {
    nInvalidFirst = nFirst;
    nInvalidLast = nLast;
  }
  void LayoutChanged() override {}
  void Scrolled() override {}
  void SelectionChanged() override {}
  bool IsAltDown() const override { return bAlt; }
  bool bAlt = false;
  std::int32_t nInvalidFirst = -2;
  std::int32_t nInvalidLast = -2;
};

// ctl is constructed from scanner, and members are initialised in declaration order, so scanner
// must stay declared before ctl.
struct TFixture {
  CEditorText text;
  CColouringScanner scanner;
  CRecordingHost host;
  CEditorController ctl{scanner};

  // The LF line end makes each line break count as one character in selection sizes. The host and
  // text are attached before the visible size and selection are set.
  explicit TFixture(std::string_view drawn, int visibleLines = 10) {
    const TState st = Parse(drawn);
    text.SetLines(st.lines);
    text.SetLineEnd(ELineEnd::Lf);
    ctl.SetHost(&host);
    ctl.Attach(&text);
    ctl.SetVisibleSize(visibleLines, 80);
    ctl.SetSelection(st.anchor, st.caret, true, true, false, false);
  }
  std::string State() const { return Draw(text, ctl.Anchor(), ctl.Caret()); }
};

// One table row: the drawing before, a command run once with or without Shift, and the drawing
// after.
struct TMoveCase {
  const char* name;
  const char* before;
  Cmd command;
  bool bShift;
  const char* after;
};

class MoveTest : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(MoveTest, MovesSelectsAndEdits) {
  const TMoveCase& c = GetParam();
  TFixture f(c.before);
  f.ctl.Execute(c.command, c.bShift);
  EXPECT_EQ(f.State(), c.after);
}

// Notes on some rows: Home alternates between the first non-blank and column 0. WordLeft and
// WordRight treat a punctuation run such as ":=" as one word. Down keeps the display column, so
// from column 4 above "\tz" the caret cannot stop inside the TAB and lands after it. GoToBracket
// jumps from a bracket after the caret or just before it.
const TMoveCase kMoves[] = {
    {"LeftCollapsesSelectionToStart", "ab^cd|ef", Cmd::Left, false, "ab|cdef"},
    {"RightCollapsesSelectionToEnd", "ab|cd^ef", Cmd::Right, false, "abcd|ef"},
    {"LeftAtColumnZeroGoesToPreviousLineEnd", "abc\n|def", Cmd::Left, false, "abc|\ndef"},
    {"RightAtLineEndGoesToNextLine", "abc|\ndef", Cmd::Right, false, "abc\n|def"},
    {"LeftAtTextStartStays", "|abc", Cmd::Left, false, "|abc"},
    {"ShiftRightExtends", "a|bc", Cmd::Right, true, "a^b|c"},
    {"WordLeftSkipsBlanksThenWord", "select  col|umn", Cmd::WordLeft, false, "select  |column"},
    {"WordLeftOverPunctuationRun", "a := b|", Cmd::WordLeft, false, "a := |b"},
    {"WordLeftFromOperator", "a :=| b", Cmd::WordLeft, false, "a |:= b"},
    {"WordLeftAtLineStart", "abc\n|def", Cmd::WordLeft, false, "abc|\ndef"},
    {"WordRightToNextWordStart", "|select col", Cmd::WordRight, false, "select |col"},
    {"WordRightFromLineEnd", "ab|\ncd", Cmd::WordRight, false, "ab\n|cd"},
    {"WordRightOverPunctuation", "x|(+) y", Cmd::WordRight, false, "x(+) |y"},
    {"HomeGoesToFirstNonBlank", "\t  sel|ect", Cmd::Home, false, "\t  |select"},
    {"SecondHomeGoesToColumnZero", "\t  |select", Cmd::Home, false, "|\t  select"},
    {"EndGoesToLineEnd", "a|bc\nd", Cmd::End, false, "abc|\nd"},
    {"DownKeepsDisplayColumn", "ab|cd\nx\nabcd", Cmd::Down, false, "abcd\nx|\nabcd"},
    {"UpAtFirstLineStays", "a|b", Cmd::Up, false, "a|b"},
    {"DownPastTabLandsOnTabStop", "abcd|e\n\tz", Cmd::Down, false, "abcde\n\t|z"},
    {"CtrlHome", "ab\nc|d", Cmd::TextStart, false, "|ab\ncd"},
    {"CtrlEndExtends", "a|b\ncd", Cmd::TextEnd, true, "a^b\ncd|"},
    {"SelectAll", "a|b\ncd", Cmd::SelectAll, false, "^ab\ncd|"},
    {"SelectWord", "select co|lumn from", Cmd::SelectWord, false, "select ^column| from"},
    {"DeleteNextChar", "a|bc", Cmd::Delete, false, "a|c"},
    {"DeleteJoinsLines", "ab|\ncd", Cmd::Delete, false, "ab|cd"},
    {"DeleteSelection", "a^bc|d", Cmd::Delete, false, "a|d"},
    {"BackspacePreviousChar", "ab|c", Cmd::Backspace, false, "a|c"},
    {"BackspaceJoinsLines", "ab\n|cd", Cmd::Backspace, false, "ab|cd"},
    {"BackspaceAtStartDoesNothing", "|ab", Cmd::Backspace, false, "|ab"},
    {"DeleteWordStart", "select col|", Cmd::DeleteWordStart, false, "select |"},
    {"DeleteWordEnd", "a| bcd e", Cmd::DeleteWordEnd, false, "a| e"},
    {"GoToBracketForward", "x|(a(b)c)y", Cmd::GoToBracket, false, "x(a(b)c|)y"},
    {"GoToBracketBefore", "x(a(b)c)|y", Cmd::GoToBracket, false, "x|(a(b)c)y"},
    {"GoToBracketSelectsThrough", "x|(ab)y", Cmd::GoToBracket, true, "x^(ab)|y"},
    {"GoToBracketAcrossLines", "|(a\nb)", Cmd::GoToBracket, false, "(a\nb|)"},
};

INSTANTIATE_TEST_SUITE_P(Table, MoveTest, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// U+1F600 takes columns 1 and 2 as a surrogate pair. Right from column 1 therefore lands on 3, and
// Backspace removes both units, leaving "ab".
TEST(EditorControllerTest, SurrogatePairsMoveAndDeleteAsOneCharacter) {
  TFixture f("");
  f.text.SetLines({String(u"a\U0001F600b")});
  f.ctl.SetSelection({1, 0}, {1, 0});
  f.ctl.Execute(Cmd::Right);
  EXPECT_EQ(f.ctl.Caret(), (TPosition{3, 0}));
  f.ctl.Execute(Cmd::Backspace);
  EXPECT_EQ(f.text.GetLine(0), u"ab");
  // A selection end inside a pair is snapped to its start.
  f.text.SetLines({String(u"a\U0001F600b")});
  // A caret requested at {2,0}, between the two halves, is moved back to {1,0}.
  f.ctl.SetSelection({0, 0}, {2, 0}, true, true, false, false);
  EXPECT_EQ(f.ctl.Caret(), (TPosition{1, 0}));
}

// Typing "sel" one character at a time forms one undo step, and " ect" forms a second. Two undos
// empty the line, after which Undo is disabled and Redo brings back "sel".
TEST(EditorControllerTest, TypingMergesIntoOneUndoStepUntilABlank) {
  TFixture f("|");
  for (char16_t c : StringView(u"sel ect")) f.ctl.Type(StringView(&c, 1));
  EXPECT_EQ(f.State(), "sel ect|");
  // The blank opens a new step, which the word after it joins.
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetLine(0), u"sel");
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetLine(0), u"");
  EXPECT_FALSE(f.ctl.CanExecute(Cmd::Undo));
  f.ctl.Execute(Cmd::Redo);
  EXPECT_EQ(f.text.GetLine(0), u"sel");
}

// "X" replaces the selected "bc", and in overwrite mode "Y" replaces "d". Two undos restore
// "abcd", so each of these is one step.
TEST(EditorControllerTest, TypingReplacesSelectionAndOverwrites) {
  TFixture f("a^bc|d");
  f.ctl.Type(u"X");
  EXPECT_EQ(f.State(), "aX|d");
  f.ctl.Execute(Cmd::ToggleOverwrite);
  f.ctl.Type(u"Y");
  EXPECT_EQ(f.State(), "aXY|");
  f.ctl.Execute(Cmd::Undo);
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetLine(0), u"abcd");
}

// Enter copies the leading "\t  " of the current line. The indent and the line break are separate
// undo steps, undone indent first.
TEST(EditorControllerTest, EnterAutoIndentsAsItsOwnStep) {
  TFixture f("\t  select|");
  f.ctl.Enter();
  EXPECT_EQ(f.State(), "\t  select\n\t  |");
  f.ctl.Execute(Cmd::Undo);  // the indent
  EXPECT_EQ(f.State(), "\t  select\n|");
  f.ctl.Execute(Cmd::Undo);  // the line break
  EXPECT_EQ(f.text.GetLineCount(), 1);

  TFixture g("  x|");
  // With auto-indent off, the new line starts empty even though the previous one was indented.
  g.ctl.SetAutoIndent(false);
  g.ctl.Enter();
  EXPECT_EQ(g.State(), "  x\n|");
}

TEST(EditorControllerTest, ColumnTypingGoesOnEveryLineOfTheBlock) {
  TFixture f("ab^cd\nab\nabcd|e");
  f.ctl.SetColumnMode(true);
  f.ctl.Type(u"X");
  // The block (columns 2-4) is replaced by X on every line; the short line is padded.
  EXPECT_EQ(f.text.GetLine(0), u"abX");
  EXPECT_EQ(f.text.GetLine(1), u"abX");
  EXPECT_EQ(f.text.GetLine(2), u"abXe");
  EXPECT_TRUE(f.ctl.IsColumnMode());
  EXPECT_EQ(f.ctl.Anchor(), (TPosition{3, 0}));
  EXPECT_EQ(f.ctl.Caret(), (TPosition{3, 2}));
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"abcd\nab\nabcde");
}

// The third Execute argument extends a column block, here from {1,0} to {3,1}. Copy marks the
// payload as column data, each row followed by "\n", and the status reads "Col Sel 2".
TEST(EditorControllerTest, AltShiftExtendsAColumnSelection) {
  TFixture f("a|bcd\nabcd");
  f.ctl.Execute(Cmd::Down, true, true);
  f.ctl.Execute(Cmd::Right, true, true);
  f.ctl.Execute(Cmd::Right, true, true);
  EXPECT_TRUE(f.ctl.IsColumnMode());
  const TClipboardPayload data = f.ctl.Copy();
  EXPECT_TRUE(data.bColumn);
  EXPECT_EQ(data.strText, u"bc\nbc\n");
  std::int64_t n = 0;
  EXPECT_EQ(f.ctl.SelectionStatus(&n), u"Col Sel 2");
  EXPECT_EQ(n, 2);
  // Right in column mode may go past the line end.
  TFixture g("ab|");
  g.ctl.SetColumnMode(true);
  g.ctl.Execute(Cmd::Right, true, true);
  EXPECT_EQ(g.ctl.Caret(), (TPosition{3, 0}));
}

// A selection set while the current one is empty asks the host for Alt, whose state decides column
// mode. A selection set from a non-empty one keeps the mode even with Alt released.
TEST(EditorControllerTest, SelectionFromNothingTakesColumnModeFromAlt) {
  TFixture f("abc\nabc|");
  f.host.bAlt = true;
  f.ctl.SetSelection({1, 0}, {2, 1});
  EXPECT_TRUE(f.ctl.IsColumnMode());
  f.host.bAlt = false;
  f.ctl.SetSelection({1, 0}, {3, 1});  // not from nothing: keeps the mode
  EXPECT_TRUE(f.ctl.IsColumnMode());
}

// Copying without a selection takes the caret's whole line as line data, adding "\n" although the
// last line has none. Pasting line data inserts it above the caret's line at any column. The caret
// stays at {3,0}, now on the pasted line, and one undo removes it.
TEST(EditorControllerTest, CopyWithoutSelectionOnLastLineIsLineDataAndPastesAbove) {
  TFixture f("first\nla|st");
  const TClipboardPayload data = f.ctl.Copy();
  EXPECT_TRUE(data.bLines);
  EXPECT_FALSE(data.bColumn);
  EXPECT_EQ(data.strText, u"last\n");
  f.ctl.SetSelection({3, 0}, {3, 0});
  ASSERT_TRUE(f.ctl.Paste(data));
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"last\nfirst\nlast");
  // The caret keeps its line number and display column.
  EXPECT_EQ(f.ctl.Caret(), (TPosition{3, 0}));
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"first\nlast");
}

TEST(EditorControllerTest, CopyWithoutSelectionTakesTheLineAndItsBreak) {
  TFixture f("a|b\ncd");
  EXPECT_EQ(f.ctl.Copy().strText, u"ab\n");
  // Cut without a selection removes the line and its break, leaving the caret at column 0 of the
  // next line.
  ASSERT_TRUE(f.ctl.Cut());
  EXPECT_EQ(f.State(), "|cd");
}

TEST(EditorControllerTest, PasteCases) {
  struct TCase {
    const char* before;
    TClipboardPayload data;
    bool bColumnMode;
    const char* after;
  };
  const TCase cases[] = {
      {"a^bc|d", {u"XY", false, false, {}}, false, "aXY|d"},
      {"ab|", {u"1\n2", false, false, {}}, false, "ab1\n2|"},
      {"a|bc\nabc\nabc", {u"X\nY\n", true, false, {}}, false, "a|Xbc\naYbc\nabc"},
      {"a|b\nab", {u"X\n", false, true, {}}, false, "X|\nab\nab"},  // the caret keeps line and column
  };
  for (const TCase& c : cases) {
    TFixture f(c.before);
    ASSERT_TRUE(f.ctl.Paste(c.data)) << c.before;
    // The column row is checked by its text alone.
    if (c.data.bColumn) {
      EXPECT_EQ(f.text.GetAllText(u"\n"), u"aXbc\naYbc\nabc");
    } else {
      EXPECT_EQ(f.State(), c.after) << c.before;
    }
  }
}

TEST(EditorControllerTest, PasteIntoZeroWidthBlockTypesOnEveryLine) {
  TFixture f("a^bc\nabc\na|bc");
  f.ctl.SetColumnMode(true);
  ASSERT_TRUE(f.ctl.Paste({u"--\r\n", false, false, {}}));
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"a--bc\na--bc\na--bc");
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"abc\nabc\nabc");
}

// On read-only text every editing entry point returns false and the line stays "abc", while Copy
// still gives the line.
TEST(EditorControllerTest, ReadOnlyTextRefusesEdits) {
  TFixture f("ab|c");
  f.text.SetReadOnly(true);
  EXPECT_FALSE(f.ctl.Type(u"x"));
  EXPECT_FALSE(f.ctl.Execute(Cmd::Backspace));
  EXPECT_FALSE(f.ctl.Paste({u"x", false, false, {}}));
  EXPECT_FALSE(f.ctl.Enter());
  EXPECT_EQ(f.text.GetLine(0), u"abc");
  EXPECT_EQ(f.ctl.Copy().strText, u"abc\n");  // copying still works
}

// Status positions are one-based, and both strings are padded with blanks to a fixed width. The
// caret {2,1} reads "Ln 2  Col 3". The selection "c", LF and "de" has 4 characters, and 5 once
// each line break counts as CRLF.
TEST(EditorControllerTest, StatusTexts) {
  TFixture f("a\tb^c\nde|f");
  EXPECT_EQ(f.ctl.PositionStatus(), u"Ln 2  Col 3                       ");
  std::int64_t n = 0;
  // "c", the line break (one LF) and "de".
  EXPECT_EQ(f.ctl.SelectionStatus(&n), u"Chars Sel 4                        ");
  EXPECT_EQ(n, 4);
  f.text.SetLineEnd(ELineEnd::CrLf);
  f.ctl.SelectionStatus(&n);
  EXPECT_EQ(n, 5);
  f.ctl.SetSelection({2, 0}, {2, 0});
  // The column is a display column: the caret after "a\t" is at display column 4, shown as Col 5.
  EXPECT_EQ(f.ctl.PositionStatus(), u"Ln 1  Col 5                       ");  // after the TAB
  f.ctl.SelectionStatus(&n);
  EXPECT_EQ(n, 0);
}

TEST(EditorControllerTest, NavigationHistoryKeepsOneEntryForNearMoves) {
  TFixture f("");
  std::vector<String> lines(40, u"x");
  f.text.SetLines(lines);
  f.ctl.ResetView();
  EXPECT_EQ(f.ctl.History().Count(), 1);
  f.ctl.Execute(Cmd::Down);
  for (int i = 0; i < 3; ++i) f.ctl.Execute(Cmd::Down);
  EXPECT_EQ(f.ctl.History().Count(), 1);
  EXPECT_EQ(f.ctl.History().Entry(0), (TPosition{0, 4}));
  f.ctl.SetSelection({0, 14}, {0, 14}, true, true, true);
  EXPECT_EQ(f.ctl.History().Count(), 2);
  EXPECT_TRUE(f.ctl.CanExecute(Cmd::NavigateBackward));
  EXPECT_FALSE(f.ctl.CanExecute(Cmd::NavigateForward));
  ASSERT_TRUE(f.ctl.Execute(Cmd::NavigateBackward));
  EXPECT_EQ(f.ctl.Caret(), (TPosition{0, 4}));
  EXPECT_EQ(f.ctl.History().Count(), 2);  // moving through the history records nothing
  EXPECT_TRUE(f.ctl.Execute(Cmd::NavigateForward));
  EXPECT_EQ(f.ctl.Caret(), (TPosition{0, 14}));
}

// A selection whose anchor is on another line records both ends, with the caret at {5,40} newest
// and the anchor {0,20} just behind it.
TEST(NavigationHistoryTest, AnchorOnAnotherLineIsKeptBehindTheCaret) {
  CNavigationHistory h;
  h.Record({0, 0}, {0, 0});
  h.Record({0, 20}, {5, 40});
  ASSERT_EQ(h.Count(), 3);
  EXPECT_EQ(h.Entry(0), (TPosition{5, 40}));
  EXPECT_EQ(h.Entry(1), (TPosition{0, 20}));
  EXPECT_EQ(h.Entry(2), (TPosition{0, 0}));
}

TEST(NavigationHistoryTest, HoldsAtMost32EntriesNewestFirst) {
  CNavigationHistory h;
  for (int i = 0; i < 40; ++i) h.Record({0, i * 10}, {0, i * 10});
  EXPECT_EQ(h.Count(), CNavigationHistory::kMaxEntries);
  EXPECT_EQ(h.Entry(0).nLine, 390);
  EXPECT_EQ(h.Entry(31).nLine, 80);
  EXPECT_FALSE(h.GoTo(32).has_value());
  EXPECT_EQ(h.GoTo(31)->nLine, 80);
}

TEST(NavigationHistoryTest, Labels) {
  EXPECT_EQ(CNavigationHistory::Label(u"\t  SELECT * FROM T  ", 3), u"SELECT * FROM T");
  EXPECT_EQ(CNavigationHistory::Label(u" \t ", 3), u"Line 4");
  const String longLine(50, u'x');
  EXPECT_EQ(CNavigationHistory::Label(longLine, 0), String(40, u'x') + u"...");
}

TEST(EditorControllerTest, BookmarksToggleJumpWrapAndClear) {
  TFixture f("a\n|b\nc\nd");
  f.ctl.Execute(Cmd::ToggleBookmark);
  f.ctl.SetSelection({0, 3}, {0, 3});
  f.ctl.Execute(Cmd::ToggleBookmark);
  EXPECT_TRUE(f.ctl.CanExecute(Cmd::NextBookmark));
  f.ctl.Execute(Cmd::NextBookmark);  // wraps round to line 1
  EXPECT_EQ(f.ctl.Caret(), (TPosition{0, 1}));
  f.ctl.Execute(Cmd::PreviousBookmark);
  EXPECT_EQ(f.ctl.Caret(), (TPosition{0, 3}));
  // A range with marked and plain lines swaps each line.
  f.ctl.SetSelection({0, 0}, {0, 1});
  f.ctl.Execute(Cmd::ToggleBookmark);
  EXPECT_EQ(f.text.GetLineFlags(0) & LineFlag::Bookmark, LineFlag::Bookmark);
  EXPECT_EQ(f.text.GetLineFlags(1) & LineFlag::Bookmark, 0u);
  f.ctl.Execute(Cmd::ClearBookmarks);
  EXPECT_FALSE(f.text.HasBookmarks());
  EXPECT_FALSE(f.ctl.CanExecute(Cmd::NextBookmark));
}

// With the selection from {2,0} to {2,2}, every line from 0 to 2 is cut from column 2 to its end,
// and one undo restores them all.
TEST(EditorControllerTest, DeleteToLineEndOnEveryLineOfTheSelection) {
  TFixture f("ab^cd\nabcd\nab|cd");
  f.ctl.Execute(Cmd::DeleteToLineEnd);
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"ab\nab\nab");
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetAllText(u"\n"), u"abcd\nabcd\nabcd");
}

// Each row drags the selection to a drop point in the other controller, with the move flag set and
// the source controller passed. Drop then removes the source range itself, so FinishMoveOut finds
// nothing left. In the first row, removing "abc" before the drop column 8 shifts the insertion to
// column 5.
TEST(EditorControllerTest, DragMoveWithinOneTextRemovesTheRightRange) {
  struct TCase {
    const char* before;  // the selection is what is dragged
    TPosition drop;
    const char* after;
  };
  const TCase cases[] = {
      {"^abc| def ghi", {8, 0}, " def ^abc|ghi"},    // after the source, same line
      {"abc def ^ghi|", {0, 0}, "^ghi|abc def "},    // before the source, same line
      {"x\n^abc| def", {0, 0}, "^abc|x\n def"},     // before, on an earlier line
      {"^ab\nc|d", {2, 1}, "d^ab\nc|"},            // a line break inside the dragged text
  };
  for (const TCase& c : cases) {
    TFixture f(c.before);
    // A second controller on the same text plays the other pane.
    CEditorController other(f.scanner);
    other.Attach(&f.text);
    f.ctl.BeginDrag();
    const TClipboardPayload data = f.ctl.Copy();
    ASSERT_TRUE(other.Drop(data, c.drop, true, &f.ctl)) << c.before;
    EXPECT_EQ(Draw(f.text, other.Anchor(), other.Caret()), c.after) << c.before;
    EXPECT_FALSE(f.ctl.FinishMoveOut());  // nothing left to remove
  }
  // Onto the dragged text itself: refused.
  TFixture f("a^bcd|e");
  f.ctl.BeginDrag();
  EXPECT_FALSE(f.ctl.Drop(f.ctl.Copy(), {2, 0}, true, &f.ctl));
  EXPECT_EQ(f.text.GetLine(0), u"abcde");
}

// BeginDrag remembers the range "cd" at columns 3 to 5. Inserting "XY" at column 0 shifts it to 5
// to 7, and FinishMoveOut removes it there, leaving "XYab ".
TEST(EditorControllerTest, MoveOutToAnotherTextRemovesTheSourceAfterLaterEdits) {
  TFixture f("ab ^cd|");
  f.ctl.BeginDrag();
  // An edit before the range while the drag is under way moves it.
  f.text.InsertText(nullptr, {0, 0}, u"XY", false, false, false, UndoAction::Typing);
  ASSERT_TRUE(f.ctl.FinishMoveOut());
  EXPECT_EQ(f.text.GetLine(0), u"XYab ");
}

// --- Brackets, highlight, outlining with the SQL scanner ---------------------------------------

struct TSqlFixture {
  // scanner keeps a reference to *dict, so dict is declared, and therefore built, first.
  std::unique_ptr<CKeywordDictionary> dict = CKeywordDictionary::BuildDb2(KeywordCaseConverter(0));
  CEditorText text;
  CSqlColouringScanner scanner{*dict};
  CEditorController ctl{scanner};
  explicit TSqlFixture(std::vector<String> lines) {
    text.SetLines(std::move(lines));
    text.SetLineEnd(ELineEnd::Lf);
    ctl.Attach(&text);
    ctl.SetVisibleSize(10, 80);
  }
};

// The "(" at column 7 matches the ")" at 27, passing over the ")" inside the string at 9 and the
// one in the comment. The quotes at 8 and 10 pair with each other.
TEST(EditorControllerTest, BracketsInsideStringsAndCommentsDoNotCount) {
  TSqlFixture f({u"values (')', 1 /* ) */, (2))"});
  const auto p = f.ctl.FindMatchingBracket({7, 0});
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (TPosition{27, 0}));
  EXPECT_FALSE(f.ctl.FindMatchingBracket({9, 0}));  // the ")" inside the string
  // Quotes pair with the other end of their string.
  EXPECT_EQ(f.ctl.FindMatchingBracket({8, 0}), (TPosition{10, 0}));
  EXPECT_EQ(f.ctl.FindMatchingBracket({10, 0}), (TPosition{8, 0}));
}

// Typing ")" at column 14 highlights from the "(" at 12 to the new ")" at 14. Inside an open
// string the same keystroke highlights nothing.
TEST(EditorControllerTest, TypingAClosingParenthesisHighlightsItsPartner) {
  TSqlFixture f({u"select count(*"});
  f.ctl.SetSelection({14, 0}, {14, 0});
  f.ctl.Type(u")");
  EXPECT_EQ(f.ctl.Highlight().nKind, CEditorController::kHighlightParen);
  EXPECT_EQ(f.ctl.Highlight().start, (TPosition{12, 0}));
  EXPECT_EQ(f.ctl.Highlight().end, (TPosition{14, 0}));
  // Not inside a string.
  TSqlFixture g({u"select '(x"});
  g.ctl.SetSelection({10, 0}, {10, 0});
  g.ctl.Type(u")");
  EXPECT_EQ(g.ctl.Highlight().nKind, CEditorController::kHighlightNone);
}

TEST(EditorControllerTest, TerminatorHighlightsTheWholeStatement) {
  TSqlFixture f({u"select 1;", u"select *", u"  from t;  "});
  f.ctl.SetSelection({9, 2}, {9, 2});
  ASSERT_TRUE(f.ctl.TryHighlight());
  EXPECT_TRUE(f.ctl.Highlight().bStatement);
  EXPECT_EQ(f.ctl.Highlight().start.nLine, 1);
  EXPECT_EQ(f.ctl.Highlight().end.nLine, 2);
}

TEST(EditorControllerTest, StatementRegionsCollapseAndExpand) {
  TSqlFixture f({u"select *", u"  from t", u"  where x = 1;", u"values 1;"});
  EXPECT_TRUE(f.ctl.CanStartRegion(0));
  EXPECT_FALSE(f.ctl.CanStartRegion(3));  // one line
  const auto r = f.ctl.RegionAt(0);
  ASSERT_TRUE(r.bValid);
  EXPECT_EQ(r.start, (TPosition{8, 0}));
  EXPECT_EQ(r.end, (TPosition{14, 2}));
  ASSERT_TRUE(f.ctl.ToggleRegion(0));
  EXPECT_TRUE(f.text.GetLineFlags(1) & LineFlag::Hidden);
  EXPECT_EQ(f.ctl.NextVisibleLine(0), 3);
  // Down from the collapsed line lands on the next visible line.
  f.ctl.Execute(Cmd::Down);
  EXPECT_EQ(f.ctl.Caret().nLine, 3);
  ASSERT_TRUE(f.ctl.ToggleRegion(0));
  EXPECT_FALSE(f.text.GetLineFlags(1) & LineFlag::Hidden);
  EXPECT_TRUE(f.ctl.CollapseAll());
  EXPECT_EQ(f.text.GetRegionCount(), 1);
  f.ctl.Execute(Cmd::Undo);
  EXPECT_EQ(f.text.GetRegionCount(), 0);
  f.ctl.CollapseAll();
  EXPECT_TRUE(f.ctl.ExpandAll());
  EXPECT_EQ(f.text.GetRegionCount(), 0);
}

TEST(EditorControllerTest, ColouringIsLazyAndTheCascadeStopsAtTheVisibleEnd) {
  std::vector<String> lines(5000, u"select 1 from t;");
  TSqlFixture f(lines);
  f.ctl.GetLineState(9);
  EXPECT_EQ(f.ctl.KnownLines(), 10);
  const std::int64_t before = f.ctl.LinesScanned();
  // Opening a block comment on line 0 changes every later state: only the visible part is scanned.
  f.ctl.SetSelection({0, 0}, {0, 0});
  f.ctl.Type(u"/");
  f.ctl.Type(u"*");
  EXPECT_LT(f.ctl.LinesScanned() - before, 40);
  EXPECT_EQ(f.ctl.GetLineState(4000).nState & TLineState::kBlockComment, TLineState::kBlockComment);
  // Closing it again settles: the states after are those of plain code.
  f.ctl.SetSelection({0, 4000}, {0, 4000});
  f.ctl.Type(u"*");
  f.ctl.Type(u"/");
  EXPECT_EQ(f.ctl.GetLineState(4999).nState & TLineState::kBlockComment, 0u);
  EXPECT_EQ(f.ctl.GetLineState(3999).nState & TLineState::kBlockComment, TLineState::kBlockComment);
}

TEST(EditorControllerTest, ColouringFollowsInsertedAndRemovedLines) {
  TSqlFixture f({u"a", u"/* x", u"y */", u"b"});
  EXPECT_TRUE(f.ctl.GetLineState(1).nState & TLineState::kBlockComment);
  EXPECT_FALSE(f.ctl.GetLineState(3).nState & TLineState::kBlockComment);
  f.ctl.SetSelection({0, 0}, {0, 0});
  f.ctl.Enter();
  f.ctl.Enter();
  EXPECT_TRUE(f.ctl.GetLineState(3).nState & TLineState::kBlockComment);
  EXPECT_FALSE(f.ctl.GetLineState(4).nState & TLineState::kBlockComment);
  f.ctl.SetSelection({0, 0}, {0, 2});
  f.ctl.Execute(Cmd::Delete);
  EXPECT_TRUE(f.ctl.GetLineState(1).nState & TLineState::kBlockComment);
  EXPECT_FALSE(f.ctl.GetLineState(2).nState & TLineState::kBlockComment);
  // Every known state equals what a fresh scan gives.
  CEditorController fresh(f.scanner);
  fresh.Attach(&f.text);
  for (std::int32_t i = 0; i < f.text.GetLineCount(); ++i)
    EXPECT_EQ(fresh.GetLineState(i).nState, f.ctl.GetLineState(i).nState) << i;
}

// --- Rich Text ------------------------------------------------------------------------------------

std::array<std::uint32_t, 47> TestColors() {
  std::array<std::uint32_t, 47> c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint32_t>(i);
  c[29] = 0xFF0000;  // keyword: blue
  return c;
}

TEST(RtfTest, KeywordGetsItsColourAndEveryNonAsciiCharacterIsEscaped) {
  TSqlFixture f({u"SELECT '\u00e9\u4e2d' {x}\\", u"FROM"});
  f.ctl.Execute(Cmd::SelectAll);
  const auto colors = TestColors();
  const std::string rtf = f.ctl.Copy(&colors, u"Mono;{x}\u00fc", 20).strRtf;
  // Header: the face escaped (no ";" inside the entry, braces and non-ASCII escaped).
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
  EXPECT_NE(rtf.find("\\fcharset0 Mono\\{x\\}\\u252?;}"), std::string::npos) << rtf;
  // Palette index i is RTF colour i + 1.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue0;\\red1\\green0\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find(";\\red0\\green0\\blue255;"), std::string::npos);
  EXPECT_NE(rtf.find("\\fs20 "), std::string::npos);
  // A keyword (class 29) writes \cf30 and a blank before it.
  EXPECT_NE(rtf.find("\\cf30 SELECT"), std::string::npos) << rtf;
  // No character becomes "?" on its own: e-acute and the ideograph are \uN? escapes, the
  // ideograph switches to the double-width font.
  EXPECT_NE(rtf.find("\\u233?"), std::string::npos);
  EXPECT_NE(rtf.find("\\f1 \\u20013?"), std::string::npos) << rtf;
  // Braces and backslashes are escaped; lines are separated by \par.
  EXPECT_NE(rtf.find("\\{x\\}\\\\\\par\n"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.back(), '}');
  // Every byte is 7-bit.
  for (char c : rtf) EXPECT_GE(static_cast<signed char>(c), 0);
}

// U+FF21 is 65313, above 32767, so it is written as 65313 - 65536 = -223.
TEST(RtfTest, CharactersAboveU7FFFAreNegativeEscapes) {
  TSqlFixture f({u"\uFF21"});
  f.ctl.Execute(Cmd::SelectAll);
  const auto colors = TestColors();
  const std::string rtf = f.ctl.Copy(&colors, u"Mono").strRtf;
  EXPECT_NE(rtf.find("\\u-223?"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace morvane
