/*
 * GUI tests that drive CEditorView over a CEditorText through real Qt events (key clicks, mouse
 * presses, wheel, input method, drag and drop, clipboard) and then check the text, the
 * controller's anchor and caret, or pixels of a grabbed viewport image. MakeView builds a shown,
 * focused view with default options, so geometry queries such as LineRect, PointFromPosition and
 * CharWidth are valid before any test acts. Positions are {column, line}, both counted from zero.
 * Pixel checks compare against colours read back with GetColor, not fixed values, except where a
 * keyword or comment colour is matched within a tolerance. Screenshots are only written when Save
 * finds its environment variable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "core/sql/KeywordDictionary.h"
#include "gui/text/EditorView.h"

namespace morvane::gui {
namespace {

// Lets test lines with non-ASCII characters, such as the one in SampleScript, be written as UTF-8
// literals.
String U(const char* s) { return Utf8ToUtf16(s); }

const CKeywordDictionary& Dictionary() {
  // Built once on the first call and kept for the whole run, so every scanner made in these tests
  // is given the same dictionary object.
  static const std::unique_ptr<CKeywordDictionary> dict = CKeywordDictionary::BuildDb2(KeywordCaseConverter(0));
  return *dict;
}

// The view owns its scanner but gets the text by pointer; every test declares its CEditorText
// before the view, so the text is destroyed after it.
std::unique_ptr<CEditorView> MakeView(CEditorText& text, QSize size = {640, 320}) {
  auto view = std::make_unique<CEditorView>(std::make_unique<CSqlColouringScanner>(Dictionary()));
  TOptions options;
  view->SetOptions(options);
  view->SetText(&text);
  view->resize(size);
  view->show();
  view->setFocus();
  // Handling the pending show, resize and focus events here means the widget has its final size
  // and focus before a test sends keys or grabs an image.
  QApplication::processEvents();
  return view;
}

void Save(const QImage& image, const char* name) {
  // Without MORVANE_SCREENSHOT_DIR nothing is written, so the images are an optional by-product
  // and never affect a result.
  if (const char* dir = std::getenv("MORVANE_SCREENSHOT_DIR")) image.save(QString::fromUtf8(dir) + "/" + name);
}

std::vector<String> SampleScript() {
  // Ten lines whose indexes the tests rely on: 0 a line comment, 1 the SELECT, 2 to 5 the rest of
  // that statement, 6 empty, 7 and 8 a block comment, 9 a VALUES line with a CJK character.
  return {U("-- monthly totals"), U("SELECT d.deptno, SUM(e.salary) AS total"), U("  FROM employee e"),
          U("  JOIN department d ON d.deptno = e.workdept"), U("  WHERE e.hiredate > '2020-01-01'"),
          U("  GROUP BY d.deptno;"), U(""), U("/* a block"), U("   comment */"), U("VALUES (1, 'x中');")};
}

// The colour of the pixel that differs most from the background inside a rectangle.
bool HasPixelNear(const QImage& image, const QRect& rect, QColor want, int tolerance = 40) {
  // Returns true at the first pixel whose summed red, green and blue differences from want are at
  // most tolerance; for example (20, 10, 230) against (0, 0, 255) sums 20 + 10 + 25 = 55 and
  // misses at the default 40. Both rect edges are inclusive, and pixels outside the image are
  // skipped.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <=
          tolerance)
        return true;
    }
  }
  return false;
}

TEST(EditorViewTest, PaintsKeywordColourChangeBarAndBookmarkWhereComputed) {
  CEditorText text;
  text.SetLines(SampleScript());
  auto view = MakeView(text);
  // An edit on line 3 marks it changed; a bookmark on line 5.
  view->Controller().SetSelection({2, 2}, {2, 2});
  // Typing on line index 2 is what gives it the Changed flag checked further down.
  QTest::keyClicks(view.get(), "x");
  // Sets the bookmark flag on line index 4 directly on the text, without going through the view.
  text.SetLineFlags(4, LineFlag::Bookmark, LineFlag::Bookmark);
  QApplication::processEvents();
  // Assertions read the viewport image, whose coordinates are those that LineRect and
  // PointFromPosition return; the whole view is grabbed only for the screenshot.
  const QImage shot = view->viewport()->grab().toImage();
  Save(view->grab().toImage(), "editor-view.png");

  // "SELECT" on line 2 in the keyword colour.
  const QRect select = view->LineRect(1);
  ASSERT_FALSE(select.isEmpty());
  const QPoint at = view->PointFromPosition({0, 1});
  // A band six characters wide from column 0 covers exactly "SELECT".
  EXPECT_TRUE(HasPixelNear(shot, QRect(at.x(), select.top(), view->CharWidth() * 6, select.height()), QColor(0, 0, 255)));
  // Plain text on the same row is not blue.
  const QPoint plain = view->PointFromPosition({9, 1});  // "deptno"
  // "SELECT d." is nine characters, so column 9 starts an identifier; the wider tolerance of 60
  // makes this negative check stricter.
  EXPECT_FALSE(HasPixelNear(shot, QRect(plain.x(), select.top(), view->CharWidth() * 6, select.height()),
                            QColor(0, 0, 255), 60));
  // The change bar of line 3 in "changed since save" yellow, of line 1 in the text background.
  const int barX = view->GetMarginWidth() - CEditorView::kOutlineWidth - 2;
  // Line index 6 was never edited, so its bar pixel must be the plain background.
  EXPECT_EQ(shot.pixelColor(barX, view->LineRect(6).center().y()), view->GetColor(Palette::Background));
  const QRect changed = view->LineRect(2);
  // Asserting the flag first stops the test before the colour comparison if the edit did not mark
  // the line.
  ASSERT_TRUE(text.GetLineFlags(2) & LineFlag::Changed);
  EXPECT_EQ(shot.pixelColor(barX, changed.center().y()), view->GetColor(Palette::ChangedBeforeSave));
  // The bookmarked line's background.
  const QRect marked = view->LineRect(4);
  // Twenty pixels from the right edge lies past the text of these lines, so only the line
  // background shows there.
  EXPECT_EQ(shot.pixelColor(view->width() - 20, marked.center().y()), view->GetColor(Palette::BookmarkBackground));
  // The changed line has no bookmark: a change shows only in the bar, not in the row's background.
  EXPECT_EQ(shot.pixelColor(view->width() - 20, changed.center().y()), view->GetColor(Palette::Background));
  // A comment in the comment colour.
  const QRect comment = view->LineRect(0);
  // Column 3 of "-- monthly totals" is where "monthly" starts; eight cells cover that word and the
  // space after it.
  EXPECT_TRUE(HasPixelNear(shot, QRect(view->PointFromPosition({3, 0}).x(), comment.top(), view->CharWidth() * 8,
                                       comment.height()),
                           QColor(0, 128, 0)));
}

TEST(EditorViewTest, DrawMarginOffLeavesOnePixel) {
  CEditorText text;
  text.SetLines(SampleScript());
  text.SetLineFlags(1, LineFlag::Bookmark | LineFlag::Changed, LineFlag::Bookmark | LineFlag::Changed);
  auto view = MakeView(text);
  const int withMargin = view->GetMarginWidth();
  EXPECT_GT(withMargin, CEditorView::kFixedMarginWidth);  // line numbers are on by default
  TOptions options;
  options.bDrawMargin = false;
  view->SetOptions(options);
  // With the margin off it shrinks to a single pixel column, which the next check samples at x =
  // 0.
  EXPECT_EQ(view->GetMarginWidth(), 1);
  QApplication::processEvents();
  const QImage shot = view->viewport()->grab().toImage();
  // No change bar: the row left of the text is the line's background.
  const QRect row = view->LineRect(1);
  EXPECT_EQ(shot.pixelColor(0, row.center().y()), view->GetColor(Palette::Background));
  // Hidden line numbers keep their width setting.
  options.bDrawMargin = true;
  // With the margin on again, a negative line-number width leaves only the fixed part of the
  // margin.
  options.nLineNumberWidth = -5;
  view->SetOptions(options);
  EXPECT_EQ(view->GetMarginWidth(), CEditorView::kFixedMarginWidth);
}

TEST(EditorViewTest, TypingSelectionAndUndoThroughTheView) {
  CEditorText text;
  text.SetLines({U("")});
  auto view = MakeView(text);
  QTest::keyClicks(view.get(), "select 1");
  EXPECT_EQ(text.GetLine(0), u"select 1");
  QTest::keyClick(view.get(), Qt::Key_Return);
  QTest::keyClicks(view.get(), "from t");
  // GetAllText joins lines with the given separator, so the Return key split the text into two
  // lines.
  EXPECT_EQ(text.GetAllText(u"\n"), u"select 1\nfrom t");
  // Shift+Home selects back to the line start; typing replaces it.
  QTest::keyClick(view.get(), Qt::Key_Home, Qt::ShiftModifier);
  // Shift+Home keeps the anchor at the old caret, the end of "from t", and moves the caret to
  // column 0, since the line has no leading blanks.
  EXPECT_EQ(view->Controller().Anchor(), (TPosition{6, 1}));
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 1}));
  bool enabled = false;
  // The status text is padded, hence trimmed; the flag reports whether the status field should be
  // shown as active.
  EXPECT_EQ(view->SelectionStatusText(&enabled).trimmed(), "Chars Sel 6");
  EXPECT_TRUE(enabled);
  QTest::keyClicks(view.get(), "X");
  EXPECT_EQ(text.GetLine(1), u"X");
  // One Ctrl+Z undoes the whole replacement of the selection, and Ctrl+Y redoes it.
  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text.GetLine(1), u"from t");
  QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(text.GetLine(1), u"X");
  EXPECT_EQ(view->PositionStatusText().trimmed(), "Ln 2  Col 2");
  // Tab is typed, not a focus change.
  QTest::keyClick(view.get(), Qt::Key_Tab);
  // The tab goes into the line as a literal tab character.
  EXPECT_EQ(text.GetLine(1), u"X\t");
  // Ctrl+A selects all; Delete empties.
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_Delete);
  // Deleting everything leaves one empty line, which GetAllText joins to an empty string.
  EXPECT_EQ(text.GetAllText(u"\n"), u"");
}

TEST(EditorViewTest, InputMethodCommitIsTyped) {
  CEditorText text;
  text.SetLines({U("ab")});
  auto view = MakeView(text);
  view->Controller().SetSelection({1, 0}, {1, 0});
  QInputMethodEvent preedit(QString::fromUtf8("ni"), {});
  // A preedit event carries composing text but no commit string, so the text must stay unchanged.
  QApplication::sendEvent(view.get(), &preedit);
  EXPECT_EQ(text.GetLine(0), u"ab");  // composing text is not in the text yet
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你"));
  QApplication::sendEvent(view.get(), &commit);
  // The commit is inserted at the caret, column 1, and the caret moves one UTF-16 unit past it to
  // column 2.
  EXPECT_EQ(text.GetLine(0), U("a你b"));
  EXPECT_EQ(view->Controller().Caret(), (TPosition{2, 0}));
  // A cursor rectangle with height is what the input method needs to place its window.
  const QRect r = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GT(r.height(), 0);
}

TEST(EditorViewTest, MouseClickDragAndColumnGesture) {
  CEditorText text;
  text.SetLines({U("select a, b"), U("  from t")});
  auto view = MakeView(text);
  // The offset of one pixel right and half a row down puts each click inside the cell rather than
  // on its edge.
  const QPoint p0 = view->PointFromPosition({2, 0}) + QPoint(1, view->LineHeight() / 2);
  const QPoint p1 = view->PointFromPosition({5, 1}) + QPoint(1, view->LineHeight() / 2);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p0);
  EXPECT_EQ(view->Controller().Caret(), (TPosition{2, 0}));
  // Shift+click keeps the earlier caret as the anchor and extends to the clicked cell.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, p1);
  EXPECT_EQ(view->Controller().Anchor(), (TPosition{2, 0}));
  EXPECT_EQ(view->Controller().Caret(), (TPosition{5, 1}));
  EXPECT_FALSE(view->Controller().IsColumnMode());
  // Double click selects the word.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->PointFromPosition({8, 0}) + QPoint(1, 4));
  // In "select a, b" the word "a" spans columns 7 to 8, so the double click selects exactly it.
  EXPECT_EQ(view->Controller().Anchor(), (TPosition{7, 0}));
  EXPECT_EQ(view->Controller().Caret(), (TPosition{8, 0}));
  // The release ends the double-click gesture before the next press starts a new one.
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->PointFromPosition({8, 0}) + QPoint(1, 4));
  // The middle button drags a column block (Alt+drag is often the window manager's).
  QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, p0);
  // Between press and release a move event that reports the middle button as held is what turns
  // the gesture into a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(p1), view->viewport()->mapToGlobal(QPointF(p1)), Qt::NoButton,
                   Qt::MiddleButton, {});
  QApplication::sendEvent(view->viewport(), &move);
  QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, p1);
  EXPECT_TRUE(view->Controller().IsColumnMode());
  // Columns 2 to 5 of "select" and "  from t" give "lec" and "fro", each row ending in CRLF.
  EXPECT_EQ(view->Controller().Copy().strText, U("lec\r\nfro\r\n"));
  // A click in the margin selects the whole line (not while a column block is selected).
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->LineRect(0).center().y()));
  EXPECT_TRUE(view->Controller().IsColumnMode());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p0);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->LineRect(0).center().y()));
  EXPECT_FALSE(view->Controller().IsColumnMode());
  EXPECT_EQ(view->Controller().Anchor(), (TPosition{0, 0}));
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 1}));
}

TEST(EditorViewTest, WheelKeepsTheRemainderOfSmallDeltas) {
  CEditorText text;
  // Five hundred lines leave room to scroll several rows without reaching the end.
  std::vector<String> lines(500, U("values 1;"));
  text.SetLines(lines);
  auto view = MakeView(text);
  // Each event is delivered at (50, 50) in the viewport with the given pixel and angle deltas; a
  // negative y scrolls towards later lines.
  auto wheel = [&](QPoint pixel, QPoint angle) {
    QWheelEvent e(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), pixel, angle, Qt::NoButton, {},
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
  };
  // A touchpad sends tiny angle deltas: together they scroll.
  for (int i = 0; i < 12; ++i) wheel({}, {0, -10});
  EXPECT_EQ(view->Controller().FirstVisibleLine(), 3);
  wheel({}, {0, -120});  // one notch: three rows
  EXPECT_EQ(view->Controller().FirstVisibleLine(), 6);
  // Pixel deltas: a row per line height.
  const int h = view->LineHeight();
  // Two pixel deltas of about half a line height sum to one row plus a pixel, for example with h =
  // 16: -8 and -9 make -17, which scrolls one row, from 6 to 7.
  wheel({0, -h / 2}, {0, -1});
  wheel({0, -h / 2 - 1}, {0, -1});
  EXPECT_EQ(view->Controller().FirstVisibleLine(), 7);
  // Scrolling moves only the visible window, never the caret.
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 0}));  // the caret stays
}

TEST(EditorViewTest, ClipboardRoundTripsLineAndColumnData) {
  CEditorText text;
  text.SetLines({U("abc"), U("def"), U("ghi")});
  auto view = MakeView(text);
  // Line data: copy without a selection, paste on another line.
  view->Controller().SetSelection({1, 2}, {1, 2});
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The line-select format marks the data as whole lines; RTF is offered beside the plain text.
  EXPECT_TRUE(data->hasFormat(CEditorView::kLineSelectMime));
  EXPECT_FALSE(data->hasFormat(CEditorView::kColumnSelectMime));
  EXPECT_TRUE(data->hasFormat(CEditorView::kRtfMime));
  EXPECT_EQ(data->text(), "ghi\r\n");
  view->Controller().SetSelection({0, 0}, {0, 0});
  QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
  // Line data is pasted as a whole line above the caret's line, not at the caret column.
  EXPECT_EQ(text.GetAllText(u"\n"), u"ghi\nabc\ndef\nghi");
  // Undo restores the three original lines before the column test.
  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
  // Column data: a block pasted as a block.
  view->Controller().SetSelection({0, 0}, {2, 1}, true, true, false, true);
  QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ControlModifier);
  data = QApplication::clipboard()->mimeData();
  EXPECT_TRUE(data->hasFormat(CEditorView::kColumnSelectMime));
  view->Controller().SetSelection({3, 0}, {3, 0}, true, true, false, false);
  QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(text.GetAllText(u"\n"), u"abcab\ndefde\nghi");
  // Plain text from another program is stream text.
  auto plain = std::make_unique<QMimeData>();
  plain->setText("X\nY");
  // The clipboard takes ownership of the mime data, hence the release.
  QApplication::clipboard()->setMimeData(plain.release());
  view->Controller().SetSelection({0, 2}, {0, 2});
  QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text.GetLine(2), u"X");
  EXPECT_EQ(text.GetLine(3), u"Yghi");
  // Cut with a selection.
  view->Controller().SetSelection({0, 3}, {1, 3});
  QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Y");
  EXPECT_EQ(text.GetLine(3), u"ghi");
}

TEST(EditorViewTest, RichTextOnTheClipboardKeepsColoursAndCharacters) {
  CEditorText text;
  text.SetLines({U("SELECT 'é'")});
  auto view = MakeView(text);
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  const QByteArray rtf = QApplication::clipboard()->mimeData()->data(CEditorView::kRtfMime);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  // The keyword is preceded by a colour switch, so the colouring is carried into the RTF.
  EXPECT_TRUE(rtf.contains("\\cf30 SELECT"));
  // RTF writes é, U+00E9, as the decimal escape 233 followed by a '?' fallback.
  EXPECT_TRUE(rtf.contains("\\u233?"));
}

// Drops data from `source` onto `target` at a position, as a drag would.
void DropOnto(CEditorView& source, CEditorView& target, TPosition at, bool bCopy) {
  // The session is opened before the payload is taken, and closed below with the drop's outcome.
  source.BeginDragSession();
  std::unique_ptr<QMimeData> data = CEditorView::CreateMimeData(source.CopyPayload());
  const QPointF point = target.PointFromPosition(at) + QPoint(1, target.LineHeight() / 2);
  // Drops go to the widget that accepted the drag's entry.
  QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        bCopy ? Qt::ControlModifier : Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &enter);
  QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                  bCopy ? Qt::ControlModifier : Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &drop);
  // A move result lets the source remove the dragged text; a refused drop reports IgnoreAction, so
  // nothing is removed.
  source.EndDragSession(drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction);
}

TEST(EditorViewTest, DragMoveBetweenViewsOfDifferentTexts) {
  CEditorText a;
  CEditorText b;
  a.SetLines({U("hello world")});
  b.SetLines({U("12345")});
  auto va = MakeView(a);
  auto vb = MakeView(b);
  va->Controller().SetSelection({0, 0}, {5, 0});
  DropOnto(*va, *vb, {2, 0}, false);
  // "hello" lands at column 2 of the other text, and the move removes it from the source.
  EXPECT_EQ(b.GetLine(0), u"12hello345");
  EXPECT_EQ(a.GetLine(0), u" world");
  EXPECT_EQ(vb->Controller().Anchor(), (TPosition{2, 0}));
  // The target pane selects the dropped text, columns 2 to 7.
  EXPECT_EQ(vb->Controller().Caret(), (TPosition{7, 0}));
  // A copy leaves the source alone.
  va->Controller().SetSelection({1, 0}, {6, 0});
  DropOnto(*va, *vb, {0, 0}, true);
  // Columns 1 to 6 of " world" are "world", inserted at column 0 of the target.
  EXPECT_EQ(b.GetLine(0), u"world12hello345");
  EXPECT_EQ(a.GetLine(0), u" world");
}

TEST(EditorViewTest, DragMoveIntoAnotherPaneOfTheSameTextRemovesTheDraggedText) {
  // The drop lands before the dragged text: the source range moves with the insertion.
  CEditorText text;
  text.SetLines({U("one two three"), U("four")});
  QSplitter splitter(Qt::Vertical);
  auto* top = new CEditorView(std::make_unique<CSqlColouringScanner>(Dictionary()), &splitter);
  auto* bottom = new CEditorView(std::make_unique<CSqlColouringScanner>(Dictionary()), &splitter);
  top->SetText(&text);
  bottom->SetText(&text);
  splitter.resize(600, 400);
  splitter.show();
  QApplication::processEvents();
  top->Controller().SetSelection({8, 0}, {13, 0});  // "three"
  DropOnto(*top, *bottom, {0, 1}, false);
  EXPECT_EQ(text.GetAllText(u"\n"), u"one two \nthreefour");
  // Dropping before the dragged text on its own line: the insertion moves the source range,
  // and the removal must follow it, or "four" would stay and "thre" would go.
  bottom->Controller().SetSelection({5, 1}, {9, 1});
  DropOnto(*bottom, *top, {0, 1}, false);
  // "four" moves from columns 5 to 9 to the start of the line; the receiving pane selects it,
  // columns 0 to 4.
  EXPECT_EQ(text.GetAllText(u"\n"), u"one two \nfourthree");
  EXPECT_EQ(top->Controller().Anchor(), (TPosition{0, 1}));
  EXPECT_EQ(top->Controller().Caret(), (TPosition{4, 1}));
  // One undo step per drop.
  top->Controller().Execute(CEditorController::ECommand::Undo);
  EXPECT_EQ(text.GetAllText(u"\n"), u"one two \nthreefour");
  // Dropping onto the dragged text itself is refused.
  top->Controller().SetSelection({0, 0}, {3, 0});
  // Column 1 lies inside the selected "one", so the drop leaves the text as it was.
  DropOnto(*top, *bottom, {1, 0}, false);
  EXPECT_EQ(text.GetAllText(u"\n"), u"one two \nthreefour");
}

TEST(EditorViewTest, ReadOnlyTextRefusesDropsAndTyping) {
  CEditorText text;
  text.SetLines({U("abc")});
  text.SetReadOnly(true);
  auto view = MakeView(text);
  // Keys on a read-only text change nothing.
  QTest::keyClicks(view.get(), "xyz");
  EXPECT_EQ(text.GetLine(0), u"abc");
  QMimeData data;
  data.setText("zz");
  QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(view->viewport(), &enter);
  // A refused drag entry is what keeps the following drop from being handled.
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(QPointF(60, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(view->viewport(), &drop);
  EXPECT_EQ(text.GetLine(0), u"abc");
  // Dropped files are not text.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/x.sql")});
  // File URLs give no payload, so dropping files never inserts their names.
  EXPECT_FALSE(CEditorView::PayloadFromMime(&files).has_value());
}

TEST(EditorViewTest, SplitPanesSideBySideFollowVerticalScrolling) {
  CEditorText text;
  std::vector<String> lines(300, U("select 1 from sysibm.sysdummy1;"));
  text.SetLines(lines);
  QSplitter splitter(Qt::Horizontal);
  auto* left = new CEditorView(std::make_unique<CSqlColouringScanner>(Dictionary()), &splitter);
  auto* right = new CEditorView(std::make_unique<CSqlColouringScanner>(Dictionary()), &splitter);
  left->SetText(&text);
  right->SetText(&text);
  splitter.resize(800, 300);
  splitter.show();
  QApplication::processEvents();
  left->Controller().ScrollLines(40);
  // Scrolling one pane scrolls the other to the same first line.
  EXPECT_EQ(right->Controller().FirstVisibleLine(), 40);
  // The sync also works the other way and through the scroll bar.
  right->verticalScrollBar()->setValue(100);
  EXPECT_EQ(left->Controller().FirstVisibleLine(), 100);
  // Horizontal scrolling is not shared by side-by-side panes.
  left->Controller().ScrollToColumn(5);
  EXPECT_EQ(right->Controller().FirstVisibleColumn(), 0);
  Save(splitter.grab().toImage(), "editor-split.png");
}

TEST(EditorViewTest, OutlineBoxCollapsesAStatement) {
  CEditorText text;
  text.SetLines(SampleScript());
  auto view = MakeView(text);
  const int margin = view->GetMarginWidth();
  // The click lands eight pixels left of the margin's end on the statement's first row.
  const QPoint box(margin - 8, view->LineRect(1).center().y());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(text.GetRegionCount(), 1);
  // Collapsing hides the statement's later lines; line index 2 is the first of them.
  EXPECT_TRUE(text.GetLineFlags(2) & LineFlag::Hidden);
  // The next row shows line 7 (the empty line after the statement).
  EXPECT_EQ(view->LineRect(6).top(), view->LineRect(1).bottom() + 1);
  QApplication::processEvents();
  Save(view->grab().toImage(), "editor-collapsed.png");
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
  // A second click on the same box expands the region again.
  EXPECT_EQ(text.GetRegionCount(), 0);
}

TEST(EditorViewTest, BracketHighlightAfterTypingAClosingParenthesis) {
  CEditorText text;
  text.SetLines({U("values (1")});
  auto view = MakeView(text);
  // The caret is at the end of "values (1", column 9.
  view->Controller().SetSelection({9, 0}, {9, 0});
  QTest::keyClicks(view.get(), ")");
  // The typed ')' closes the '(' at column 7, so a parenthesis highlight is active.
  EXPECT_EQ(view->Controller().Highlight().nKind, CEditorController::kHighlightParen);
  QApplication::processEvents();
  Save(view->grab().toImage(), "editor-bracket.png");
}

}  // namespace
}  // namespace morvane::gui

namespace morvane::gui {
namespace {

TEST(EditorViewTest, SelectionsArePaintedOnTheirCells) {
  CEditorText text;
  text.SetLines(SampleScript());
  auto view = MakeView(text);
  view->activateWindow();
  view->setFocus();
  QApplication::processEvents();
  // A stream selection from line 2, column 7 to line 4, column 6.
  view->Controller().SetSelection({7, 1}, {6, 3}, true, true, false, false);
  QApplication::processEvents();
  QImage shot = view->viewport()->grab().toImage();
  Save(view->grab().toImage(), "editor-selection.png");
  const QColor selection = view->GetColor(Palette::Selection);
  const int cw = view->CharWidth();
  // Half a character right and one pixel down from the cell's point samples inside the cell near
  // its top.
  auto cellTop = [&](TPosition p) { return view->PointFromPosition(p) + QPoint(cw / 2, 1); };
  EXPECT_EQ(shot.pixelColor(cellTop({10, 2})), selection);  // a whole line inside
  EXPECT_EQ(shot.pixelColor(cellTop({2, 3})), selection);
  EXPECT_NE(shot.pixelColor(cellTop({8, 3})), selection);   // after the end
  EXPECT_NE(shot.pixelColor(cellTop({3, 1})), selection);   // before the start
  // A column block covers the same columns on every line, past short lines' ends.
  view->Controller().SetSelection({2, 5}, {30, 7}, true, true, false, true);
  QApplication::processEvents();
  shot = view->viewport()->grab().toImage();
  Save(view->grab().toImage(), "editor-column.png");
  const QPoint inBlock = view->PointFromPosition({20, 6}) + QPoint(cw / 2, 1);  // line 7 is empty
  EXPECT_EQ(shot.pixelColor(inBlock), selection);
  // Column 1 is left of the block's first column, so it stays unpainted.
  EXPECT_NE(shot.pixelColor(view->PointFromPosition({1, 6}) + QPoint(cw / 2, 1)), selection);
}

}  // namespace
}  // namespace morvane::gui

namespace morvane::gui {
namespace {

TEST(EditorViewTest, ErrorDotAndSquiggleArePaintedForErrorMarks) {
  CEditorText text;
  text.SetLines(SampleScript());
  auto view = MakeView(text);
  text.AddMark(MarkKind::ErrorWithLine, {2, 2}, {6, 2}, 0, std::nullopt);    // dot in the margin
  text.AddMark(MarkKind::ErrorRefine1, {6, 3}, {16, 3}, 0, std::nullopt);    // squiggle under the text
  QApplication::processEvents();
  const QImage shot = view->viewport()->grab().toImage();
  Save(view->grab().toImage(), "editor-errors.png");
  const QColor dot = view->GetColor(Palette::ErrorIndicator);
  const QRect row2 = view->LineRect(2);
  // The tight tolerance of 10 requires the dot colour itself, not a blend.
  EXPECT_TRUE(HasPixelNear(shot, QRect(0, row2.top(), CEditorView::kIndicatorWidth, row2.height()), dot, 10));
  const QRect row1 = view->LineRect(1);
  EXPECT_FALSE(HasPixelNear(shot, QRect(0, row1.top(), CEditorView::kIndicatorWidth, row1.height()), dot, 10));
  const QColor squiggle = view->GetColor(Palette::ErrorSquiggle);
  const QRect row3 = view->LineRect(3);
  const int x0 = view->PointFromPosition({6, 3}).x();
  const int x1 = view->PointFromPosition({16, 3}).x();
  EXPECT_TRUE(HasPixelNear(shot, QRect(x0, row3.bottom() - 4, x1 - x0, 4), squiggle, 10));
  // Four pixels past the mark's end the squiggle must have stopped.
  EXPECT_FALSE(HasPixelNear(shot, QRect(x1 + 4, row3.bottom() - 4, 40, 4), squiggle, 10));
}

TEST(EditorViewTest, CommandKeys) {
  struct TCase {
    const char* name;
    TPosition caret;
    int key;
    Qt::KeyboardModifiers mods;
    TPosition expectAnchor;
    TPosition expectCaret;
  };
  // Lines: "select a, (b)" / "  from t" / "where x".
  const TCase cases[] = {
      {"CtrlRight", {0, 0}, Qt::Key_Right, Qt::ControlModifier, {7, 0}, {7, 0}},
      {"CtrlShiftLeft", {9, 0}, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {9, 0}, {8, 0}},
      {"Home", {6, 1}, Qt::Key_Home, {}, {2, 1}, {2, 1}},
      {"CtrlEnd", {0, 0}, Qt::Key_End, Qt::ControlModifier, {7, 2}, {7, 2}},
      {"ShiftDown", {3, 0}, Qt::Key_Down, Qt::ShiftModifier, {3, 0}, {3, 1}},
      {"CtrlW", {8, 0}, Qt::Key_W, Qt::ControlModifier, {7, 0}, {8, 0}},
      {"CtrlBracket", {10, 0}, Qt::Key_BracketRight, Qt::ControlModifier, {12, 0}, {12, 0}},
      {"CtrlA", {3, 1}, Qt::Key_A, Qt::ControlModifier, {0, 0}, {7, 2}},
  };
  // Each case gets a fresh text and view, so no case sees another's caret, selection or scroll
  // state.
  for (const TCase& c : cases) {
    CEditorText text;
    text.SetLines({U("select a, (b)"), U("  from t"), U("where x")});
    auto view = MakeView(text);
    view->Controller().SetSelection(c.caret, c.caret, true, true, false, false);
    // In "select a, (b)" the letter "a" is at column 7, the comma at 8 and the brackets at 10 and
    // 12: Ctrl+Right from 0 stops at 7, Ctrl+Shift+Left from 9 stops at the comma, Ctrl+W selects
    // the word "a", and Ctrl+] from the '(' goes to its ')'.
    QTest::keyClick(view.get(), static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_EQ(view->Controller().Anchor(), c.expectAnchor) << c.name;
    EXPECT_EQ(view->Controller().Caret(), c.expectCaret) << c.name;
  }
}

TEST(EditorViewTest, BookmarkAndNavigationKeys) {
  CEditorText text;
  std::vector<String> lines(60, U("values 1;"));
  text.SetLines(lines);
  auto view = MakeView(text);
  view->Controller().SetSelection({0, 5}, {0, 5}, true, true, true);
  QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier);
  EXPECT_TRUE(text.GetLineFlags(5) & LineFlag::Bookmark);
  view->Controller().SetSelection({0, 40}, {0, 40}, true, true, true);
  QTest::keyClick(view.get(), Qt::Key_F2);
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 5}));
  // Ctrl+- goes back to where the caret was before, Ctrl+Shift+- forward again.
  int navigated = 0;
  // Connected after the F2 jump, so only the two history moves below are counted.
  QObject::connect(view.get(), &CEditorView::NavigatedTo, [&] { ++navigated; });
  QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 40}));
  QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view->Controller().Caret(), (TPosition{0, 5}));
  EXPECT_EQ(navigated, 2);
  // Ctrl+Shift+F2 clears every bookmark in the text.
  QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(text.HasBookmarks());
}

}  // namespace
}  // namespace morvane::gui
