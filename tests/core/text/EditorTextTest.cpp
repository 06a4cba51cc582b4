/*
 * Exercises CEditorText, the line store behind the editor. The tests cover line splitting on
 * insert, positions that move with edits (adjusters, marks and attached views), the undo history
 * with merged typing steps, the save point and byte limit, line flags, marks, collapsed regions
 * and the mapping between characters and display columns. Helpers at the top read lines back as
 * UTF-8, load text through SetLines, and type one character per undo group as the editor does.
 * CRecordingView stands in for a view: it logs change notifications and moves its own caret
 * through the adjusters. Most tests set text, edit, check, then undo and redo and check that the
 * state comes back.
 */
#include "core/text/EditorText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/Text.h"

namespace morvane {
namespace {

using namespace std::string_literals;

// Converts each line to UTF-8 so expectations can be written as plain narrow strings; line count
// and order are kept, including empty lines.
std::vector<std::string> Lines(const CEditorText& t) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < t.GetLineCount(); ++i) out.push_back(Utf16ToUtf8(t.GetLine(i)));
  return out;
}

// The separator is passed explicitly, so the result uses "\n" whatever line end the text is set
// to.
std::string All(const CEditorText& t) { return Utf16ToUtf8(t.GetAllText(u"\n")); }

// Splits at line breaks and hands the pieces to SetLines, giving a known starting text without
// going through InsertText.
void SetText(CEditorText& t, std::u16string_view text) {
  std::vector<String> lines;
  for (StringView piece : SplitLines(text)) lines.emplace_back(piece);
  t.SetLines(std::move(lines));
}

// Types text the way the editor does: one group per character, merged while typing
// printable characters, a space or tab starting a new step.
void Type(CEditorText& t, TPosition& caret, std::u16string_view chars) {
  // A space or tab passes bMerge false and so opens a fresh step; the letters after it merge into
  // that step. "ab cd" therefore gives two steps, "ab" and " cd", as the captions test shows.
  for (char16_t c : chars) {
    const bool bMerge = c != u' ' && c != u'\t';
    t.BeginUndoGroup(bMerge, caret, UndoAction::Typing);
    // The last argument receives the end of the inserted text, so caret advances and each
    // character lands after the previous one.
    t.InsertText(nullptr, caret, StringView(&c, 1), false, false, false, UndoAction::Typing, &caret);
    t.EndUndoGroup();
  }
}

// Counts adjuster calls and logs every change notification as flags plus first and last line, so
// tests can check both how many notifications arrive and when.
class CRecordingView : public IEditorTextView {
 public:
  struct TCall {
    std::uint32_t nFlags;
    std::int32_t nFirst, nLast;
  };
  std::vector<TCall> calls;
  int nAdjusts = 0;
  TPosition caret;  // moved by the adjusters like a real view's caret

  void OnTextChanged(IEditorTextView*, std::uint32_t nFlags, std::int32_t nFirst, std::int32_t nLast,
                     std::int32_t) override {
    calls.push_back({nFlags, nFirst, nLast});
  }
  void OnAdjustPositions(IEditorTextView*, const CEditorText::TUpdateContext& adj, bool) override {
    ++nAdjusts;
    // Passing false keeps a caret sitting exactly at an insertion point where it is, matching the
    // "insert: at S stays" case below.
    adj.Adjust(caret, false);
  }
};

// --- Line splitting -------------------------------------------------------------------

TEST(EditorText, InsertSplitsLinesOnCrLfAndPairs) {
  // Each case inserts into an empty text. LF followed by CR counts as one break, like CR LF, while
  // CR CR and LF LF each give an empty line between.
  struct TCase {
    const char* name;
    std::u16string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", u"a\nb", {"a", "b"}},
      {"CR", u"a\rb", {"a", "b"}},
      {"CR LF", u"a\r\nb", {"a", "b"}},
      {"LF CR is one break", u"a\n\rb", {"a", "b"}},
      {"CR CR is two", u"a\r\rb", {"a", "", "b"}},
      {"LF LF is two", u"a\n\nb", {"a", "", "b"}},
      {"LF CR LF", u"a\n\r\nb", {"a", "", "b"}},
      {"trailing break", u"a\r\n", {"a", ""}},
      {"only breaks", u"\r\n\r\n", {"", "", ""}},
  };
  for (const auto& c : cases) {
    CEditorText t;
    TPosition end;
    ASSERT_TRUE(t.InsertText(nullptr, {0, 0}, c.text, false, false, false, UndoAction::Paste, &end)) << c.name;
    EXPECT_EQ(Lines(t), c.lines) << c.name;
    EXPECT_EQ(end.nLine, static_cast<std::int32_t>(c.lines.size()) - 1) << c.name;
    EXPECT_EQ(end.nColumn, static_cast<std::int32_t>(c.lines.back().size())) << c.name;
  }
}

TEST(EditorText, InsertKeepsTheTailAfterTheInsertedLines) {
  CEditorText t;
  SetText(t, u"SELECT x FROM t");
  TPosition end;
  t.InsertText(nullptr, {7, 0}, u"a,\n  b,\n  ", false, false, false, UndoAction::Paste, &end);
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"SELECT a,", "  b,", "  x FROM t"}));
  EXPECT_EQ(end, (TPosition{2, 2}));
  // Deleting exactly the range InsertText reported joins the tail back and restores the one-line
  // text.
  t.DeleteText(nullptr, {7, 0}, end, false, false, false, UndoAction::Delete);
  EXPECT_EQ(All(t), "SELECT x FROM t");
}

TEST(EditorText, ResetKeepsOneEmptyLineAndGetTextJoinsWithTheLineEnd) {
  CEditorText t;
  EXPECT_EQ(t.GetLineCount(), 1);
  EXPECT_EQ(t.GetLineLength(0), 0);
  SetText(t, u"one\ntwo\nthree");
  // Reset leaves one empty line, never zero lines, and also drops the undo history.
  t.Reset(true);
  EXPECT_EQ(Lines(t), (std::vector<std::string>{""}));
  EXPECT_FALSE(t.CanUndo());
  SetText(t, u"one\ntwo\nthree");
  t.SetLineEnd(ELineEnd::CrLf);
  // Without a separator argument GetText joins with the text's own line end, here CR LF. The range
  // runs from column 1 of "one" up to, but not including, column 2 of "three".
  EXPECT_EQ(Utf16ToUtf8(t.GetText({1, 0}, {2, 2}, false)), "ne\r\ntwo\r\nth");
  EXPECT_EQ(Utf16ToUtf8(t.GetText({2, 2}, {1, 0}, false, u"\n")), "ne\ntwo\nth");  // put in order
  // Out-of-range lookups answer empty rather than failing.
  EXPECT_EQ(t.GetLineLength(99), 0);
  EXPECT_EQ(t.GetLine(-1), u"");
  EXPECT_EQ(t.GetLineFlags(99), 0u);
}

// --- Position adjusters ------------------------------------------------------------------

TEST(EditorText, AdjustersMovePositionsAroundInsertAndDelete) {
  const TPosition S{4, 2}, E{3, 4};
  struct TCase {
    const char* name;
    bool bInsert;
    TPosition p;
    bool bMoves;
    TPosition expected;
  } cases[] = {
      {"insert: before on the line", true, {3, 2}, false, {3, 2}},
      {"insert: at S stays", true, {4, 2}, false, {4, 2}},
      {"insert: at S moves with text", true, {4, 2}, true, {3, 4}},
      {"insert: after S on the line", true, {9, 2}, false, {8, 4}},
      {"insert: later line", true, {1, 5}, false, {1, 7}},
      {"insert: earlier line", true, {7, 1}, false, {7, 1}},
      {"delete: before S", false, {3, 2}, false, {3, 2}},
      {"delete: at S", false, {4, 2}, false, {4, 2}},
      {"delete: inside", false, {0, 3}, false, {4, 2}},
      {"delete: at E", false, {3, 4}, false, {4, 2}},
      {"delete: after E on its line", false, {6, 4}, false, {7, 2}},
      {"delete: later line", false, {2, 6}, false, {2, 4}},
  };
  for (const auto& c : cases) {
    TPosition p = c.p;
    if (c.bInsert) {
      CEditorText::TInsertContext(S, E).Adjust(p, c.bMoves);
    } else {
      CEditorText::TDeleteContext(S, E).Adjust(p, c.bMoves);
    }
    // The message prints the column first, matching TPosition's order.
    EXPECT_EQ(p, c.expected) << c.name << ": got {" << p.nColumn << "," << p.nLine << "}";
  }
}

TEST(EditorText, MarksAndViewsMoveWithEdits) {
  CEditorText t;
  SetText(t, u"abc\ndef\nghi");
  CRecordingView view;
  view.caret = {2, 2};
  t.AttachView(&view);
  const auto id = t.AddMark(MarkKind::Stale, {1, 1}, {3, 1}, 7, std::nullopt);
  t.InsertText(nullptr, {0, 0}, u"xx\n", false, false, false, UndoAction::Paste);
  const auto* m = t.GetMark(t.FindMarkIndex(id));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->start, (TPosition{1, 2}));
  EXPECT_EQ(m->end, (TPosition{3, 2}));
  EXPECT_EQ(view.caret, (TPosition{2, 3}));
  // An insertion at a mark's start moves the start; at its end the end stays.
  t.InsertText(nullptr, {1, 2}, u"Z", false, false, false, UndoAction::Typing);
  t.InsertText(nullptr, {4, 2}, u"Y", false, false, false, UndoAction::Typing);
  m = t.GetMark(t.FindMarkIndex(id));
  EXPECT_EQ(m->start, (TPosition{2, 2}));
  EXPECT_EQ(m->end, (TPosition{4, 2}));
  t.DetachView(&view);
}

// --- Undo ----------------------------------------------------------------------------------

TEST(EditorText, TypingIsUndoneAWordAtATime) {
  CEditorText t;
  TPosition caret{0, 0};
  Type(t, caret, u"ab cd");
  EXPECT_EQ(All(t), "ab cd");
  // Captions are listed newest first; the second step starts with the space that opened it.
  const auto captions = t.GetUndoCaptions(10);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], u"Typing \" cd\"");
  EXPECT_EQ(captions[1], u"Typing \"ab\"");
  TPosition s, e;
  ASSERT_TRUE(t.Undo(&s, &e));
  EXPECT_EQ(All(t), "ab");
  // Undo reports where the undone text began: " cd" was removed from column 2.
  EXPECT_EQ(s, (TPosition{2, 0}));
  ASSERT_TRUE(t.Undo());
  EXPECT_EQ(All(t), "");
  EXPECT_FALSE(t.CanUndo());
  EXPECT_TRUE(t.CanRedo());
  EXPECT_EQ(t.GetRedoCaptions(10).front(), u"Typing \"ab\"");
  ASSERT_TRUE(t.Redo(&s, &e));
  EXPECT_EQ(All(t), "ab");
  // Redo of "ab" reports the end of the re-inserted text, which is also column 2.
  EXPECT_EQ(s, (TPosition{2, 0}));
  ASSERT_TRUE(t.Redo());
  EXPECT_EQ(All(t), "ab cd");
  EXPECT_FALSE(t.CanRedo());
}

TEST(EditorText, MergingNeedsTheSameActionAtTheCaret) {
  CEditorText t;
  TPosition caret{0, 0};
  Type(t, caret, u"ab");
  // Typing elsewhere starts a new step.
  TPosition other{0, 0};
  // The action and the merge flag match the earlier typing, but "other" is at column 0 while the
  // last step ended at column 2. The position mismatch alone starts a new step.
  Type(t, other, u"X");
  EXPECT_EQ(All(t), "Xab");
  EXPECT_EQ(t.GetUndoCaptions(10).size(), 2u);
  t.Undo();
  EXPECT_EQ(All(t), "ab");
}

TEST(EditorText, LongTypingCaptionsAreShortened) {
  CEditorText t;
  TPosition caret{0, 0};
  Type(t, caret, u"abcdefghijklmnopqrstuvwxyz");
  // The typed text is cut to its first 20 characters, followed by "...".
  EXPECT_EQ(t.GetUndoCaptions(1).at(0), u"Typing \"abcdefghijklmnopqrst...\"");
  EXPECT_EQ(CEditorText::ActionCaption(UndoAction::Paste), u"Paste");
  EXPECT_EQ(CEditorText::ActionCaption(UndoAction::ChangeCase), u"Change case");
}

// A script of steps against one text: each step's text, modified flag and undo/redo state.
TEST(EditorText, SavePointFollowsUndoAndRedo) {
  // Overrides SetModified to log each call. The expected log below has one entry per flip of the
  // modified state, not one per typed character.
  struct CModifiedText : CEditorText {
    std::vector<bool> changes;
    void SetModified(bool b) override { changes.push_back(b); }
  } t;
  TPosition caret{0, 0};
  Type(t, caret, u"ab");
  EXPECT_TRUE(t.IsModified());
  t.MarkSaved();  // as a save does
  EXPECT_FALSE(t.IsModified());

  struct TStep {
    const char* what;
    std::string text;
    bool bModified, bCanUndo, bCanRedo;
  };
  auto check = [&](const TStep& s) {
    EXPECT_EQ(All(t), s.text) << s.what;
    EXPECT_EQ(t.IsModified(), s.bModified) << s.what;
    EXPECT_EQ(t.CanUndo(), s.bCanUndo) << s.what;
    EXPECT_EQ(t.CanRedo(), s.bCanRedo) << s.what;
  };
  // The caret is still at column 2 after the first typing, so " c" appends and becomes one step.
  Type(t, caret, u" c");
  check({"typed after the save", "ab c", true, true, false});
  t.Undo();
  check({"undone back to the save", "ab", false, true, true});
  t.Redo();
  check({"redone away from it", "ab c", true, true, false});
  t.Undo();
  t.Undo();
  // Two undos pass the save point into the empty text, which differs from the saved "ab", so the
  // text reads as modified again.
  check({"undone past the save", "", true, false, true});
  t.Redo();
  check({"redone onto the save", "ab", false, true, true});
  // A new edit while the saved state is the current one keeps it reachable.
  caret = {2, 0};
  Type(t, caret, u" x");
  check({"new edit at the save point", "ab x", true, true, false});
  t.Undo();
  check({"undone to the save point again", "ab", false, true, true});
  EXPECT_EQ(t.changes, (std::vector<bool>{true, false, true, false, true, false, true, false, true, false}));

  // Undo past the save point, then edit: the saved state lay in the dropped redo tail.
  t.Undo();
  caret = {0, 0};
  Type(t, caret, u"z");
  check({"edit after undoing past the save", "z", true, true, false});
  // The save point lay in the redo tail that the new edit dropped, so it is reported as -1 and no
  // state counts as saved any more.
  EXPECT_EQ(t.GetSavePoint(), -1);
  t.Undo();
  check({"no later undo clears modified", "", true, false, true});
}

TEST(EditorText, SelectionRecordsAreReportedByUndoAndRedo) {
  CEditorText t;
  SetText(t, u"SELECT 1 FROM t");
  // The cut removes "1 " (columns 7 to 9) and keeps a selection record, which Undo and Redo report
  // through their out-parameters.
  ASSERT_TRUE(t.DeleteText(nullptr, {7, 0}, {9, 0}, false, true, false, UndoAction::Cut));
  EXPECT_EQ(All(t), "SELECT FROM t");
  TPosition s, e;
  bool bColumn = true;
  ASSERT_TRUE(t.Undo(&s, &e, &bColumn));
  EXPECT_EQ(All(t), "SELECT 1 FROM t");
  EXPECT_EQ(s, (TPosition{7, 0}));
  // Undo reports the restored range as the selection, not in column mode. Redo below reports the
  // empty selection left where the cut happened.
  EXPECT_EQ(e, (TPosition{9, 0}));
  EXPECT_FALSE(bColumn);
  ASSERT_TRUE(t.Redo(&s, &e, &bColumn));
  EXPECT_EQ(s, (TPosition{7, 0}));
  EXPECT_EQ(e, (TPosition{7, 0}));
  EXPECT_EQ(t.GetUndoCaptions(1).at(0), u"Cut");
}

TEST(EditorText, GroupedEditsAreOneStepAndNotifyOnce) {
  CEditorText t;
  SetText(t, u"a\nb\nc");
  CRecordingView view;
  t.AttachView(&view);
  // The false merge flag opens a new step; all three indents then belong to it and undo as one.
  t.BeginUndoGroup(false, {0, 0}, UndoAction::Indent);
  for (std::int32_t line = 0; line < 3; ++line)
    t.InsertText(nullptr, {0, line}, u"  ", false, false, false, UndoAction::Indent);
  EXPECT_TRUE(view.calls.empty());  // deferred until the step ends
  EXPECT_EQ(view.nAdjusts, 3);
  t.EndUndoGroup();
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].nFirst, 0);
  EXPECT_EQ(view.calls[0].nLast, 2);
  EXPECT_TRUE(view.calls[0].nFlags & TextChange::Lines);
  // The pending change spans three lines, so it carries Lines and not OneLine.
  EXPECT_FALSE(view.calls[0].nFlags & TextChange::OneLine);
  view.calls.clear();
  ASSERT_TRUE(t.Undo());
  EXPECT_EQ(All(t), "a\nb\nc");
  EXPECT_EQ(view.calls.size(), 1u);
  EXPECT_FALSE(t.CanUndo());

  // A change caused by another view ends what was pending, so each view sees its own.
  CRecordingView other;
  view.calls.clear();
  t.BeginUndoGroup(false, {0, 0}, UndoAction::Paste);
  t.InsertText(&view, {0, 0}, u"1", false, false, false, UndoAction::Paste);
  t.InsertText(&view, {0, 1}, u"2", false, false, false, UndoAction::Paste);
  t.InsertText(&other, {0, 2}, u"3", false, false, false, UndoAction::Paste);
  t.EndUndoGroup();
  ASSERT_EQ(view.calls.size(), 2u);
  EXPECT_EQ(view.calls[0].nFirst, 0);
  EXPECT_EQ(view.calls[0].nLast, 1);
  EXPECT_EQ(view.calls[1].nFirst, 2);
  // Saving marks many lines at once: one notification.
  view.calls.clear();
  t.MarkSaved();
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].nFlags, TextChange::Flags);
  EXPECT_EQ(view.calls[0].nLast, 2);
  t.DetachView(&view);
}

TEST(EditorText, ReadOnlyTextRefusesEverything) {
  CEditorText t;
  SetText(t, u"abc");
  t.SetReadOnly(true);
  EXPECT_FALSE(t.InsertText(nullptr, {0, 0}, u"x", false, false, false, UndoAction::Typing));
  EXPECT_FALSE(t.DeleteText(nullptr, {0, 0}, {1, 0}, false, false, false, UndoAction::Delete));
  // Refusals return 0 for calls that hand back an id and false for the others; the last check
  // shows that no undo step was recorded.
  EXPECT_EQ(t.AddMark(MarkKind::Stale, {0, 0}, {1, 0}, 0, std::nullopt), 0u);
  EXPECT_EQ(t.CollapseRegion({0, 0}, {2, 0}, std::nullopt), 0u);
  EXPECT_FALSE(t.RecordSelection(false, false, {0, 0}, {0, 0}, 0));
  EXPECT_EQ(All(t), "abc");
  EXPECT_FALSE(t.CanUndo());
}

TEST(EditorText, PurgeDropsOldestStepsAndClampsTheSavePoint) {
  CEditorText t;
  // Each record here costs 46 bytes, so the first ten inserts (460 bytes) fit under the 800-byte
  // limit and MarkSaved sets the save point to 10.
  t.SetUndoLimit(800);
  TPosition caret{0, 0};
  // Steps of ten characters each (account 46 bytes per record).
  for (int i = 0; i < 10; ++i) {
    t.InsertText(nullptr, caret, u"0123456789", false, false, false, UndoAction::Paste, &caret);
  }
  t.MarkSaved();
  EXPECT_EQ(t.GetSavePoint(), 10);
  for (int i = 0; i < 30; ++i) {
    t.InsertText(nullptr, caret, u"0123456789", false, false, false, UndoAction::Paste, &caret);
    // Purging drops whole records from the oldest end, so usage can exceed the limit by at most
    // one record.
    EXPECT_LE(t.GetUndoBytes(), 800 + 46);
  }
  EXPECT_LT(t.GetUndoRecordCount(), 40);
  // The save point's records were dropped: it can no longer be reached.
  EXPECT_EQ(t.GetSavePoint(), -1);
  while (t.CanUndo()) t.Undo();
  EXPECT_TRUE(t.IsModified());
  // Each record holds one ten-character insert of the 400 characters typed. Undoing every kept
  // record therefore leaves 400 minus 10 per kept record, and the text still differs from the lost
  // saved state.
  EXPECT_EQ(t.GetLineLength(0), static_cast<std::int32_t>(400 - 10 * t.GetUndoRecordCount()));
  // Redo brings back exactly what the retained history holds.
  while (t.CanRedo()) t.Redo();
  EXPECT_EQ(t.GetLineLength(0), 400);
}

TEST(EditorText, PurgeKeepsASavePointThatSurvives) {
  CEditorText t;
  // Twenty records already exceed 500 bytes, so purging starts before MarkSaved.
  t.SetUndoLimit(500);
  TPosition caret{0, 0};
  for (int i = 0; i < 20; ++i)
    t.InsertText(nullptr, caret, u"0123456789", false, false, false, UndoAction::Paste, &caret);
  t.MarkSaved();
  const auto before = t.GetUndoRecordCount();
  for (int i = 0; i < 3; ++i)
    t.InsertText(nullptr, caret, u"0123456789", false, false, false, UndoAction::Paste, &caret);
  ASSERT_LT(t.GetUndoRecordCount(), before + 3);  // something was purged
  // The save point is only a few records from the newest end, inside what 500 bytes keep. It
  // shifts down as old records go instead of becoming -1.
  ASSERT_GE(t.GetSavePoint(), 0);
  for (int i = 0; i < 3; ++i) t.Undo();
  EXPECT_FALSE(t.IsModified());
  // Three undos return to the saved text of 20 inserts, 200 characters, which clears the modified
  // state.
  EXPECT_EQ(t.GetLineLength(0), 200);
}

TEST(EditorText, OneHugeOpenStepIsNeverCutInHalf) {
  CEditorText t;
  t.SetUndoLimit(200);
  t.BeginUndoGroup(false, {0, 0}, UndoAction::Replace);
  TPosition caret{0, 0};
  for (int i = 0; i < 50; ++i)
    t.InsertText(nullptr, caret, u"abcdefghij", false, false, false, UndoAction::Replace, &caret);
  t.EndUndoGroup();
  // 50 records of 46 bytes far exceed the 200-byte limit, yet none are purged while they belong to
  // one step, so a single undo empties the text.
  EXPECT_EQ(t.GetUndoRecordCount(), 50);
  t.Undo();
  EXPECT_EQ(All(t), "");
}

// --- Line flags and change marks ------------------------------------------------------------

TEST(EditorText, ChangeMarksFollowSaveUndoAndRedo) {
  CEditorText t;
  SetText(t, u"a\nb\nc");
  t.MarkSaved();
  t.InsertText(nullptr, {1, 1}, u"x", false, false, false, UndoAction::Typing);
  EXPECT_EQ(t.GetLineFlags(1) & (LineFlag::Changed | LineFlag::ChangedSaved), LineFlag::Changed);
  t.MarkSaved();
  EXPECT_EQ(t.GetLineFlags(1) & (LineFlag::Changed | LineFlag::ChangedSaved), LineFlag::ChangedSaved);
  // Undo and redo switch between Changed and ChangedSaved depending on whether the line matches
  // the saved text.
  t.Undo();  // now differs from the saved text again
  EXPECT_EQ(t.GetLineFlags(1) & (LineFlag::Changed | LineFlag::ChangedSaved), LineFlag::Changed);
  t.Redo();  // back to the saved text
  EXPECT_EQ(t.GetLineFlags(1) & (LineFlag::Changed | LineFlag::ChangedSaved), LineFlag::ChangedSaved);
  t.InsertText(nullptr, {0, 2}, u"y", false, false, false, UndoAction::Typing);
  EXPECT_EQ(t.GetLineFlags(2) & LineFlag::Changed, LineFlag::Changed);
  t.Undo();  // an edit after the save, undone: the line is as it was
  EXPECT_EQ(t.GetLineFlags(2) & (LineFlag::Changed | LineFlag::ChangedSaved), 0u);
}

TEST(EditorText, BookmarksSurviveJoinsAndComeBackWithUndo) {
  CEditorText t;
  SetText(t, u"one\ntwo\nthree");
  // The arguments are line, value and mask: only the bits in the mask are written to the value
  // given.
  t.SetLineFlags(0, LineFlag::Bookmark, LineFlag::Bookmark);
  t.SetLineFlags(2, LineFlag::Bookmark, LineFlag::Bookmark);
  EXPECT_TRUE(t.HasBookmarks());
  // The search starts past the given line and wraps: forward from 2 reaches 0, and backward from 0
  // reaches 2.
  EXPECT_EQ(t.FindLineWithFlags(0, 1, LineFlag::Bookmark), 2);
  EXPECT_EQ(t.FindLineWithFlags(2, 1, LineFlag::Bookmark), 0);  // wraps round
  EXPECT_EQ(t.FindLineWithFlags(0, -1, LineFlag::Bookmark), 2);
  // Joining the first two lines keeps the first line's bookmark.
  t.DeleteText(nullptr, {3, 0}, {0, 1}, false, false, false, UndoAction::Delete);
  EXPECT_EQ(All(t), "onetwo\nthree");
  EXPECT_TRUE(t.GetLineFlags(0) & LineFlag::Bookmark);
  // Deleting the bookmarked last line's break takes its bookmark away; undo restores it.
  t.DeleteText(nullptr, {6, 0}, {5, 1}, false, false, false, UndoAction::Delete);
  EXPECT_EQ(All(t), "onetwo");
  t.SetLineFlags(0, 0, LineFlag::Bookmark);
  EXPECT_FALSE(t.HasBookmarks());
  t.Undo();
  EXPECT_EQ(All(t), "onetwo\nthree");
  EXPECT_TRUE(t.GetLineFlags(1) & LineFlag::Bookmark);
  EXPECT_TRUE(t.HasBookmarks());
  EXPECT_EQ(t.FindLineWithFlags(0, 1, 0x40000), -1);
}

TEST(EditorText, LexerBitsChangeQuietly) {
  CEditorText t;
  SetText(t, u"a\nb");
  CRecordingView view;
  t.AttachView(&view);
  // Bits inside LexerMask change without any notification, while a Bookmark change sends exactly
  // one flags-only notification.
  t.SetLineFlags(1, 0x0040, LineFlag::LexerMask);
  EXPECT_TRUE(view.calls.empty());
  t.SetLineFlags(1, LineFlag::Bookmark, LineFlag::Bookmark);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].nFlags, TextChange::Flags);
  t.DetachView(&view);
}

// --- Marks ------------------------------------------------------------------------------------

TEST(EditorText, MarkIdsStayValidWhenEarlierMarksGo) {
  CEditorText t;
  SetText(t, u"a\nb\nc\nd");
  const auto first = t.AddMark(MarkKind::ErrorWithLine, {0, 0}, {1, 0}, 1, u"first");
  const auto second = t.AddMark(MarkKind::ErrorWithLine, {0, 2}, {1, 2}, 2, u"second");
  EXPECT_NE(first, second);
  // Error marks set Marked on the lines they cover, and removing the mark clears it again.
  EXPECT_TRUE(t.GetLineFlags(2) & LineFlag::Marked);
  // RemoveMark takes an index, which shifts as marks go. Ids stay stable, so every lookup goes
  // through FindMarkIndex, which answers -1 once the mark is gone.
  ASSERT_TRUE(t.RemoveMark(t.FindMarkIndex(first), false));
  EXPECT_EQ(t.FindMarkIndex(first), -1);
  const auto* m = t.GetMark(t.FindMarkIndex(second));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nValue, 2);
  EXPECT_EQ(*m->text, u"second");
  EXPECT_FALSE(t.GetLineFlags(0) & LineFlag::Marked);
  // Ids are never reused.
  const auto third = t.AddMark(MarkKind::Stale, {0, 3}, {1, 3}, 3, std::nullopt);
  EXPECT_NE(third, first);
  EXPECT_EQ(t.FindMarkAfter({0, 0}, 0xFF), t.FindMarkIndex(second));
  EXPECT_EQ(t.FindMarkAfter({0, 2}, 0xFF), t.FindMarkIndex(third));
  EXPECT_EQ(t.FindMarkBefore({0, 3}, 0xFF), t.FindMarkIndex(second));
  EXPECT_EQ(t.FindMarkAfter({0, 3}, 0xFF), -1);
  // FindMark matches on value and kind mask. The Error mask also matches an ErrorWithLine mark,
  // and value 1 is gone with the first mark.
  EXPECT_EQ(t.FindMark(2, MarkKind::Error), t.FindMarkIndex(second));
  EXPECT_EQ(t.FindMark(1, 0xFF), -1);
  t.RemoveMarks(MarkKind::Error | MarkKind::Stale);
  EXPECT_EQ(t.GetMarkCount(), 0);
  EXPECT_FALSE(t.GetLineFlags(2) & LineFlag::Marked);
}

TEST(EditorText, EditingAnErrorLineMakesItsMarkStale) {
  CEditorText t;
  SetText(t, u"SELEC 1\nSELECT 2");
  const auto err = t.AddMark(MarkKind::ErrorWithLine, {0, 0}, {5, 0}, 0, u"SQL0104N");
  const auto other = t.AddMark(MarkKind::ErrorWithLine, {0, 1}, {6, 1}, 0, u"x");
  t.InsertText(nullptr, {5, 0}, u"T", false, false, false, UndoAction::Typing);
  const auto* m = t.GetMark(t.FindMarkIndex(err));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nKind, MarkKind::Stale);
  EXPECT_FALSE(t.GetLineFlags(0) & LineFlag::Marked);
  EXPECT_EQ(t.GetMark(t.FindMarkIndex(other))->nKind, MarkKind::ErrorWithLine);
  EXPECT_TRUE(t.GetLineFlags(1) & LineFlag::Marked);
  // Keeping a mark as stale instead of removing it.
  ASSERT_TRUE(t.RemoveMark(t.FindMarkIndex(other), true));
  EXPECT_EQ(t.GetMark(t.FindMarkIndex(other))->nKind, MarkKind::Stale);
}

// --- Collapsed regions and display columns -----------------------------------------------------

TEST(EditorText, CollapsedRegionSetsFlagsAndUndoes) {
  CEditorText t;
  SetText(t, u"BEGIN\n  a;\n  b;\nEND;\nx");
  const auto id = t.CollapseRegion({5, 0}, {0, 3}, u"[...]");
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(t.GetLineFlags(0) & LineFlag::RegionStart);
  EXPECT_TRUE(t.GetLineFlags(1) & LineFlag::Hidden);
  EXPECT_TRUE(t.GetLineFlags(3) & LineFlag::Hidden);
  EXPECT_FALSE(t.GetLineFlags(4) & LineFlag::Hidden);
  EXPECT_EQ(t.FindRegionAt(0), t.FindMarkIndex(id));
  EXPECT_EQ(t.GetUndoCaptions(1).at(0), u"Collapse Region");
  // Visible line 0 reads "BEGIN[...]END;".
  EXPECT_EQ(t.LineWidth(0), 14);
  EXPECT_EQ(t.CharToColumn(3, 2), 12);  // "D" of END on the hidden end line
  EXPECT_EQ(t.CharToColumn(1, 1), 5);   // hidden text sits under the stub
  EXPECT_EQ(t.ColumnToPosition(0, 7, false), (TPosition{5, 0}));
  EXPECT_EQ(t.ColumnToPosition(0, 11, false), (TPosition{1, 3}));
  // With virtual space allowed, column 20 is six columns past the end of "END;" (length 4), which
  // gives index 10.
  EXPECT_EQ(t.ColumnToPosition(0, 20, true), (TPosition{10, 3}));
  // Expanding is also an undo step: the first undo collapses again, and the second removes the
  // original collapse.
  ASSERT_TRUE(t.ExpandRegion(t.FindMarkIndex(id)));
  EXPECT_EQ(t.GetRegionCount(), 0);
  EXPECT_FALSE(t.GetLineFlags(1) & LineFlag::Hidden);
  t.Undo();  // collapsed again
  EXPECT_EQ(t.GetRegionCount(), 1);
  EXPECT_TRUE(t.GetLineFlags(2) & LineFlag::Hidden);
  t.Undo();  // not collapsed at all
  EXPECT_EQ(t.GetRegionCount(), 0);
  t.Redo();
  EXPECT_EQ(t.GetRegionCount(), 1);
}

TEST(EditorText, DeletingARangeThatHoldsARegionRemovesItAndUndoRestoresBoth) {
  CEditorText t;
  SetText(t, u"a\nb\nc\nd");
  t.CollapseRegion({1, 0}, {1, 2}, std::nullopt);
  ASSERT_EQ(t.GetRegionCount(), 1);
  // The deleted range contains the whole region, so the region goes with the text. A single undo
  // restores both.
  t.DeleteText(nullptr, {0, 0}, {1, 2}, false, false, false, UndoAction::Delete);
  EXPECT_EQ(All(t), "\nd");
  EXPECT_EQ(t.GetRegionCount(), 0);
  EXPECT_FALSE(t.GetLineFlags(0) & LineFlag::RegionStart);
  t.Undo();
  EXPECT_EQ(All(t), "a\nb\nc\nd");
  ASSERT_EQ(t.GetRegionCount(), 1);
  // Regions are read as the last marks in the list, which is the layout the random test relies on
  // too.
  const auto* r = t.GetMark(t.GetMarkCount() - 1);
  EXPECT_EQ(r->start, (TPosition{1, 0}));
  EXPECT_EQ(r->end, (TPosition{1, 2}));
  EXPECT_FALSE(r->text.has_value());
  EXPECT_TRUE(t.GetLineFlags(1) & LineFlag::Hidden);
  t.Redo();
  EXPECT_EQ(t.GetRegionCount(), 0);
}

TEST(EditorText, DisplayColumnsCountTabsAndDoubleWidth) {
  CEditorText t;
  t.SetTabSize(4);
  // With tab size 4: the tab fills columns 0 to 3, "x" is at 4, the wide character takes 5 and 6,
  // "y" is at 7, and the second tab runs from 8 to the next stop at 12. That puts "z" at 12 and
  // the line end at 13.
  SetText(t, u"\tx\u4E2Dy\tz");
  struct TCase {
    std::int32_t index, column;
  } cases[] = {{0, 0}, {1, 4}, {2, 5}, {3, 7}, {4, 8}, {5, 12}, {6, 13}, {8, 15}};
  for (const auto& c : cases) EXPECT_EQ(t.CharToColumn(0, c.index), c.column) << "index " << c.index;
  EXPECT_EQ(t.ColumnToChar(0, 2, false), 0);   // inside the tab
  EXPECT_EQ(t.ColumnToChar(0, 6, false), 2);   // second half of the wide character
  EXPECT_EQ(t.ColumnToChar(0, 13, false), 6);  // the end
  EXPECT_EQ(t.ColumnToChar(0, 16, false), 6);
  // Allowing virtual space, column 16 is three past the end at 13, so it maps to index 6 + 3 = 9.
  EXPECT_EQ(t.ColumnToChar(0, 16, true), 9);  // virtual space
  EXPECT_EQ(t.LineWidth(0), 13);
  EXPECT_TRUE(IsDoubleWidth(u'\uAC00'));
  EXPECT_FALSE(IsDoubleWidth(u'\u00E9'));
}

TEST(EditorText, ColumnOperations) {
  CEditorText t;
  t.SetTabSize(4);
  SetText(t, u"abcdef\nab\n\tabc");
  // The block from column 1 to column 4 (after the tab) on every line.
  EXPECT_EQ(Utf16ToUtf8(t.GetText({1, 0}, {1, 2}, true, u"|")), "bcd|b|\t|");
  // Insert a column that pads the short line and adds a missing one.
  TPosition end;
  // Column 4 is two past "ab", so that line is padded with spaces. On the tab line, column 4 falls
  // right after the tab. The line that did not exist is created and padded to column 4.
  ASSERT_TRUE(t.InsertText(nullptr, {4, 1}, u"X\nY\nZ", true, false, false, UndoAction::Paste, &end));
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"abcdef", "ab  X", "\tYabc", "    Z"}));
  EXPECT_EQ(end, (TPosition{5, 3}));
  t.Undo();
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"abcdef", "ab", "\tabc"}));
  // Delete a column block.
  ASSERT_TRUE(t.DeleteText(nullptr, {1, 0}, {3, 1}, true, false, false, UndoAction::Delete));
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"adef", "a", "\tabc"}));
  t.Undo();
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"abcdef", "ab", "\tabc"}));
}

TEST(EditorText, ColumnOperationsOverACollapsedStub) {
  CEditorText t;
  SetText(t, u"xxab\nhidden\ncdyy\nQRSTUVWX\nqrstuvwx");
  // Line 0 shows "xxa" + "..." + "dyy"; lines 1 and 2 are hidden.
  t.CollapseRegion({3, 0}, {1, 2}, std::nullopt);
  // Three visible characters, plus the three-character stub, plus three more give 9 columns.
  EXPECT_EQ(t.LineWidth(0), 9);
  // A block from column 2 to 7 takes the stub's hidden text whole.
  EXPECT_EQ(Utf16ToUtf8(t.GetText({2, 0}, {7, 3}, true, u"|")), "ab|hidden|cd|STUVW|");
  // Hidden lines are skipped: the visible lines are 0 and 3 (4 untouched).
  ASSERT_TRUE(t.DeleteText(nullptr, {2, 0}, {7, 3}, true, false, false, UndoAction::Delete));
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"xxyy", "QRX", "qrstuvwx"}));
  EXPECT_EQ(t.GetRegionCount(), 0);
  t.Undo();
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"xxab", "hidden", "cdyy", "QRSTUVWX", "qrstuvwx"}));
  EXPECT_EQ(t.GetRegionCount(), 1);
  EXPECT_TRUE(t.GetLineFlags(2) & LineFlag::Hidden);
  // A column insertion skips the hidden lines too.
  ASSERT_TRUE(t.InsertText(nullptr, {1, 0}, u"1\n2", true, false, false, UndoAction::Paste));
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"x1xab", "hidden", "cdyy", "Q2RSTUVWX", "qrstuvwx"}));
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Random edits of every kind: undoing them all gives back the first text (and its regions),
// redoing them all gives the last one, and the line flags always agree with the regions.
TEST(EditorText, RandomEditsUndoAndRedoExactly) {
  // Fixed seeds keep every run the same, so a failure can be repeated with the seed shown in the
  // trace.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Returns a value from 0 to n - 1.
    auto pick = [&](int n) { return static_cast<std::int32_t>(rng() % static_cast<unsigned>(n)); };
    CEditorText t;
    SetText(t, u"SELECT a,\n\tb\nFROM t\nWHERE x = '\u4E2D';\n\n-- end");
    const String first = t.GetAllText(u"\n");
    auto randomPos = [&] {
      const std::int32_t line = pick(t.GetLineCount());
      // The column ranges up to the line's length inclusive, so end-of-line positions are picked
      // too.
      return TPosition{pick(t.GetLineLength(line) + 1), line};
    };
    const char16_t* pieces[] = {u"x", u"\n", u"ab\ncd", u"\r\n\r\n", u"\t", u"\u00E9\u4E2D", u"lorem ipsum", u"\n\r"};
    int steps = 0;
    for (int op = 0; op < 150; ++op) {
      // Kinds 0 and 1 insert (1 in column mode), kinds 2 and 3 delete (3 in column mode), kind 4
      // collapses and kind 5 expands.
      const int kind = pick(6);
      const TPosition a = randomPos(), b = randomPos();
      switch (kind) {
        case 0:
        case 1: t.InsertText(nullptr, a, pieces[pick(8)], kind == 1, false, false, UndoAction::Paste); break;
        case 2:
        case 3: t.DeleteText(nullptr, a, b, kind == 3, true, kind == 3, UndoAction::Delete); break;
        case 4:
          // A refused collapse and an empty range both skip the op, so neither is counted as a
          // step.
          if (a != b && t.CollapseRegion(a, b, pick(2) ? std::optional<StringView>(u"{...}") : std::nullopt) == 0) continue;
          if (a == b) continue;
          break;
        default:
          if (t.GetRegionCount() == 0) continue;
          // Regions are the last GetRegionCount() marks, so this expands one of them at random.
          t.ExpandRegion(t.GetMarkCount() - 1 - pick(t.GetRegionCount()));
          break;
      }
      ++steps;
      ASSERT_GE(t.GetLineCount(), 1);
      for (std::int32_t i = 0; i < t.GetLineCount(); ++i) {
        const bool bHidden = (t.GetLineFlags(i) & LineFlag::Hidden) != 0;
        bool bCovered = false;
        for (std::int32_t r = 0; r < t.GetRegionCount(); ++r) {
          const auto* m = t.GetMark(t.GetMarkCount() - t.GetRegionCount() + r);
          // A line counts as covered when a region starts on an earlier line and ends on this line
          // or later, so a region's first line always stays visible.
          if (m->start.nLine < i && i <= m->end.nLine) bCovered = true;
        }
        ASSERT_EQ(bHidden, bCovered) << "line " << i << " after op " << op;
      }
    }
    const String last = t.GetAllText(u"\n");
    const std::int32_t regions = t.GetRegionCount();
    int undone = 0;
    while (t.CanUndo()) {
      ASSERT_TRUE(t.Undo());
      ++undone;
    }
    // Every attempted insert and delete is counted, but one that changes nothing may leave no
    // record, so the undo count can only be lower.
    EXPECT_LE(undone, steps);
    EXPECT_EQ(t.GetAllText(u"\n"), first);
    EXPECT_EQ(t.GetRegionCount(), 0);
    // The starting text came from SetText, not from an edit, so undoing every step returns the
    // text to the unmodified state.
    EXPECT_FALSE(t.IsModified());
    while (t.CanRedo()) ASSERT_TRUE(t.Redo());
    EXPECT_EQ(t.GetAllText(u"\n"), last);
    EXPECT_EQ(t.GetRegionCount(), regions);
  }
}

}  // namespace
}  // namespace morvane
