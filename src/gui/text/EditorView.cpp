/*
 * A scrolling editor widget that paints a CEditorText and turns Qt input into CEditorController
 * calls. The controller keeps the caret, selection, scroll position and folding, and calls back
 * into this view as its host (InvalidateLines, LayoutChanged, Scrolled, SelectionChanged). The
 * view converts between pixels and text positions on a fixed grid of m_nCharWidth by m_nLineHeight
 * cells and paints each visible row as line background, segment text and margin. The keyboard,
 * mouse, wheel, clipboard and drag handlers issue commands, then AfterCommand shows the caret and
 * times the highlight. Panes under one QSplitter keep their rows or columns in step.
 */
#include "gui/text/EditorView.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleHints>
#include <QTimerEvent>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvane::gui {

namespace {

using Cmd = CEditorController::ECommand;

// Both helpers reinterpret UTF-16 code units directly, so surrogate pairs pass through unchanged
// and sizes count code units, not characters.
QString ToQString(StringView s) { return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size())); }
String FromQString(const QString& s) { return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())); }

// Widget palette roles standing in for the system colour numbers of stored colours.
QColor SystemColour(const QPalette& pal, std::uint32_t n) {
  switch (n) {
    case kSysWindowText: return pal.color(QPalette::Active, QPalette::Text);
    case kSysWindow: return pal.color(QPalette::Active, QPalette::Base);
    case kSysHighlightText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case kSysHighlight: return pal.color(QPalette::Active, QPalette::Highlight);
    // The inactive selection is derived from the active highlight, with a quarter of its
    // saturation and half its value plus 120, capped at 255. A value of 200 becomes 220, a paler
    // tone of the same hue.
    case kSysInactiveCaption: {
      QColor c = pal.color(QPalette::Active, QPalette::Highlight);
      return QColor::fromHsv(c.hsvHue(), std::max(0, c.hsvSaturation() / 4), std::min(255, c.value() / 2 + 120));
    }
    case kSysButtonFace: return pal.color(QPalette::Active, QPalette::Window);
    case kSysButtonShadow: return pal.color(QPalette::Active, QPalette::Mid);
    default: return pal.color(QPalette::Active, QPalette::WindowText);
  }
}

// Counts decimal digits; any value below 10 gives 1, and 1234 gives 4.
int Digits(std::int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Empty text, any control code other than TAB, and DEL mean the key typed nothing, so such keys
// are left to the command handling.
bool IsPrintable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c.unicode() < 32 && c != u'\t') return false;
    if (c.unicode() == 127) return false;
  }
  return true;
}

}  // namespace

// The view that started the drag now in progress in this process, or null. Shared by all views so
// the drop target can tell whether the text came from its own document.
CEditorView* CEditorView::s_pDragSource = nullptr;
// Set by the target when the drop landed in the source's own text. The source then skips
// FinishMoveOut, because Drop has already dealt with the moved text.
bool CEditorView::s_bDropHandledByText = false;

// A plain colouring scanner when the caller supplies none.
CEditorView::CEditorView(QWidget* parent) : CEditorView(std::make_unique<CColouringScanner>(), parent) {}

CEditorView::CEditorView(std::unique_ptr<CColouringScanner> scanner, QWidget* parent)
    : QAbstractScrollArea(parent), m_scanner(std::move(scanner)) {
  // The controller is built over the scanner this view owns, so it can only be created once
  // m_scanner is set.
  m_controller = std::make_unique<CEditorController>(*m_scanner);
  Init();
}

CEditorView::~CEditorView() {
  // Clears the shared drag source so it never points at a destroyed view, then cuts the
  // controller's links to this view and to the text.
  if (s_pDragSource == this) s_pDragSource = nullptr;
  m_controller->SetHost(nullptr);
  m_controller->Attach(nullptr);
}

void CEditorView::Init() {
  // The host is registered first, so the font and option calls below already reach a controller
  // that reports back to this view.
  m_controller->SetHost(this);
  m_colors = BuildPalette(nullptr);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  // paintEvent fills every pixel of the area it is asked to repaint, so Qt need not erase the
  // viewport first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::NoFrame);
  // The system's fixed-pitch font is the default until settings give another through
  // SetEditorFont.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  SetEditorFont(font);
  SetOptions(*COptions::Current());
  UpdateCaretBlink();
}

void CEditorView::SetText(CEditorText* pText) {
  // The widest-line figure starts over for the new document and grows again as lines are painted
  // or visited by the caret.
  m_nWidest = 0;
  // With nullptr the view is detached: scroll bars stay as they are and painting shows only the
  // background.
  m_controller->Attach(pText);
  m_controller->SetAutoIndent(m_options.bAutoIndent);
  UpdateScrollBars();
  viewport()->update();
  emit StatusChanged();
}

void CEditorView::SetOptions(const TOptions& options) {
  // Only the delimiter and the two comment markers are taken into the scanner's settings; its
  // other settings stay as they were. UpdateMetrics follows because margin options change where
  // the text starts and how many columns fit.
  m_options = options;
  CColouringScanner::TSettings s = m_scanner->Settings();
  s.strTerminator = options.strStatementDelimiter;
  s.strLineComment = options.strLineComment;
  s.strBlockComment = options.strBlockComment;
  m_controller->SetScannerSettings(std::move(s));
  m_controller->SetAutoIndent(options.bAutoIndent);
  UpdateMetrics();
}

void CEditorView::SetEditorFont(const TFont& font) {
  QFont f(ToQString(font.strFace));
  // A size of zero or less becomes 10 points.
  f.setPointSizeF(font.dPoints > 0 ? font.dPoints : 10.0);
  f.setStyleHint(QFont::TypeWriter);
  SetEditorFont(f);
}

void CEditorView::SetEditorFont(const QFont& font) {
  m_font = font;
  // The grid assumes every cell has the same width, so pitch is forced fixed and kerning is
  // switched off.
  m_font.setFixedPitch(true);
  m_font.setKerning(false);
  m_font.setStyleStrategy(QFont::PreferAntialias);
  UpdateMetrics();
}

void CEditorView::UpdateMetrics() {
  const QFontMetricsF fm(m_font);
  const double advance = fm.horizontalAdvance(QLatin1Char('x'));
  // The cell is the advance of 'x' rounded up, with 0.05 px of slack: 8.03 px gives 8 and 8.6
  // gives 9. The minimum is 1.
  m_nCharWidth = std::max(1, static_cast<int>(std::ceil(advance - 0.05)));
  // Every glyph of the ASCII font advances exactly one cell, so a run is one text call and
  // stays on the grid whatever the font's fractional advance.
  m_asciiFont = m_font;
  // The spacing is the cell minus the real advance, for example 9 - 8.6 = 0.4 px added per glyph.
  m_asciiFont.setLetterSpacing(QFont::AbsoluteSpacing, m_nCharWidth - advance);
  // Glyphs of printable ASCII, looked up once: a stretch of text is then one glyph run with
  // positions on the grid, with no shaping on the way.
  m_rawFont = QRawFont::fromFont(m_font);
  m_asciiGlyphs.fill(0);
  if (m_rawFont.isValid()) {
    // The range 0x21 to 0x7E covers printable ASCII without the space, which is never drawn. A
    // character mapping to no glyph, or to more than one, keeps 0, which the painters read as
    // "draw as text".
    for (char16_t c = 0x21; c < 0x7F; ++c) {
      const QList<quint32> g = m_rawFont.glyphIndexesForString(QString(QChar(c)));
      m_asciiGlyphs[c] = g.size() == 1 ? g[0] : 0;
    }
  }
  const int height = static_cast<int>(std::ceil(fm.height()));
  // For a font 17 px high, 17/6 = 2 px of extra gives a 19 px row. The ascent gains (2+1)/2 = 1
  // px, so about half the extra sits above the text.
  const int extra = std::max(2, height / 6);  // a little air between rows
  m_nLineHeight = height + extra;
  m_nAscent = static_cast<int>(std::ceil(fm.ascent())) + (extra + 1) / 2;
  m_nDigitWidth = static_cast<int>(std::ceil(fm.horizontalAdvance(QLatin1Char('0'))));
  // Both counts are floored and at least 1, so a viewport smaller than one cell still reports one
  // row and one column to the controller.
  const int lines = std::max(1, viewport()->height() / std::max(1, m_nLineHeight));
  const int cols = std::max(1, (viewport()->width() - TextLeft()) / m_nCharWidth);
  m_controller->SetVisibleSize(lines, cols);
  UpdateScrollBars();
  viewport()->update();
}

void CEditorView::SetColors(const std::array<TColor, kPaletteSize>& colors) {
  m_colors = colors;
  viewport()->update();
}

QColor CEditorView::GetColor(int nIndex) const {
  // Without focus the selection switches to the inactive selection colour; an index outside the
  // palette reads entry 0.
  if (nIndex == Palette::Selection && !hasFocus()) nIndex = Palette::InactiveSelection;
  if (nIndex < 0 || nIndex >= kPaletteSize) nIndex = 0;
  const TColor c = m_colors[static_cast<std::size_t>(nIndex)];
  if (c.bSystem) return SystemColour(palette(), c.nValue);
  // Stored RGB values keep red in the low byte, as in the settings.
  return QColor(static_cast<int>(c.nValue & 0xFF), static_cast<int>((c.nValue >> 8) & 0xFF),
                static_cast<int>((c.nValue >> 16) & 0xFF));
}

void CEditorView::SetSearchText(const QString& text, bool bMatchCase) {
  // The search text is only highlighted while painting; it moves nothing.
  m_strSearch = text;
  m_bSearchMatchCase = bMatchCase;
  viewport()->update();
}

std::int32_t CEditorView::LineNumberWidth() const {
  // Zero unless the margin is shown and the width setting is positive. Otherwise the digit count
  // is the larger of the setting and the digits of the line count: setting 3 with 12345 lines and
  // 8 px digits gives 5 * 8 + 6 = 46 px.
  if (m_options.nLineNumberWidth <= 0 || !m_options.bDrawMargin) return 0;
  const std::int64_t count = Text() ? Text()->GetLineCount() : 1;
  return std::max(m_options.nLineNumberWidth, Digits(count)) * m_nDigitWidth + 6;
}

int CEditorView::GetMarginWidth() const {
  // A hidden margin still leaves one pixel before the text.
  if (!m_options.bDrawMargin) return 1;
  return kFixedMarginWidth + LineNumberWidth();
}

int CEditorView::GetVisibleLineCount() const { return std::max(0, viewport()->height() / std::max(1, m_nLineHeight)); }

// Rows count visible lines, so folded lines take no row. A line inside a collapsed region maps
// through VisualLine to the visible line that shows it. One extra line is listed to cover a partly
// shown last row, and -1 means the line is scrolled out of view.
int CEditorView::RowOf(std::int32_t nLine) const {
  const std::vector<std::int32_t> lines =
      m_controller->VisibleLines(m_controller->FirstVisibleLine(), m_controller->VisibleLineCount() + 1);
  const std::int32_t visual = m_controller->VisualLine(nLine);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == visual) return static_cast<int>(i);
  return -1;
}

QRect CEditorView::LineRect(std::int32_t nLine) const {
  const int row = RowOf(nLine);
  // An empty rectangle for a line not on screen.
  if (row < 0) return {};
  return QRect(0, row * m_nLineHeight, viewport()->width(), m_nLineHeight);
}

QPoint CEditorView::PointFromPosition(TPosition pos) const {
  const int row = RowOf(pos.nLine);
  // The column is a display column, with TABs and double-width characters expanded by
  // CharToColumn, measured from the first visible column. The y is negative when the line is off
  // screen, and callers test for that.
  const std::int32_t col = Text() ? Text()->CharToColumn(pos.nLine, pos.nColumn) : 0;
  return QPoint(TextLeft() + (col - m_controller->FirstVisibleColumn()) * m_nCharWidth,
                (row < 0 ? -1 : row) * m_nLineHeight);
}

std::int32_t CEditorView::LineAtY(int y) const {
  // Any negative y counts as the single row just above the view; positive rows walk down one
  // visible line at a time.
  const int row = y < 0 ? -1 : y / std::max(1, m_nLineHeight);
  const std::int32_t first = m_controller->FirstVisibleLine();
  if (row < 0) {
    std::int32_t line = first;
    for (int i = 0; i < -row; ++i) {
      const std::int32_t prev = m_controller->PreviousVisibleLine(line);
      // The walks stop at the first or last visible line, so points beyond the text clamp to it.
      if (prev < 0) break;
      line = prev;
    }
    return line;
  }
  std::int32_t line = first;
  for (int i = 0; i < row; ++i) {
    const std::int32_t next = m_controller->NextVisibleLine(line);
    if (next < 0) break;
    line = next;
  }
  return line;
}

TPosition CEditorView::PositionFromPoint(QPoint point, bool bBeyondEnd) const {
  if (!Text()) return {};
  const std::int32_t line = LineAtY(point.y());
  // The nearest character boundary: half a cell decides.
  const int x = point.x() - TextLeft() + m_nCharWidth / 2;
  const std::int32_t col = std::max(0, m_controller->FirstVisibleColumn() + (x < 0 ? 0 : x / m_nCharWidth));
  TPosition pos = Text()->ColumnToPosition(line, col, bBeyondEnd);
  // A double-width character or TAB is entered at the boundary nearer the point.
  if (!bBeyondEnd || pos.nColumn <= Text()->GetLineLength(pos.nLine)) {
    const std::int32_t start = Text()->CharToColumn(pos.nLine, pos.nColumn);
    if (start < col && pos.nColumn < Text()->GetLineLength(pos.nLine)) {
      const TPosition next{pos.nColumn + 1, pos.nLine};
      const std::int32_t end = Text()->CharToColumn(next.nLine, next.nColumn);
      const int xCell = point.x() - TextLeft() + (m_controller->FirstVisibleColumn() * m_nCharWidth);
      // Example: a TAB spans columns 4 to 8 with 8 px cells and no scroll. A click at 50 px gives
      // column 6, inside the TAB, and 100 >= (4 + 8) * 8 = 96, so the caret goes after it.
      if (xCell * 2 >= (start + end) * m_nCharWidth) pos = next;
    }
  }
  return pos;
}

// --- Host callbacks --------------------------------------------------------------------------

void CEditorView::InvalidateLines(std::int32_t nFirst, std::int32_t nLast) {
  // A negative nLast means "to the end of the view".
  const std::vector<std::int32_t> lines =
      m_controller->VisibleLines(m_controller->FirstVisibleLine(), m_controller->VisibleLineCount() + 1);
  int top = -1;
  int bottom = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A visible line shows its hidden lines too: it is hit when the range meets it.
    const std::int32_t next = i + 1 < lines.size() ? lines[i + 1] - 1 : lines[i];
    if (next < nFirst || (nLast >= 0 && lines[i] > nLast)) continue;
    if (top < 0) top = static_cast<int>(i);
    bottom = static_cast<int>(i);
  }
  if (top < 0) return;
  // An open-ended range repaints at least down to lines.size(), one row below the listed lines.
  if (nLast < 0) bottom = std::max(bottom, static_cast<int>(lines.size()));
  viewport()->update(QRect(0, top * m_nLineHeight, viewport()->width(), (bottom - top + 1) * m_nLineHeight));
}

void CEditorView::LayoutChanged() {
  // Below 64 lines the widest-line figure restarts and painting rebuilds it; longer documents keep
  // it, so their horizontal range only grows.
  if (Text() && Text()->GetLineCount() < 64) m_nWidest = 0;
  UpdateScrollBars();
  viewport()->update();
}

void CEditorView::Scrolled() {
  UpdateScrollBars();
  viewport()->update();
  // A scroll that came from another pane's sync is not sent back, which keeps panes from echoing
  // each other.
  if (!m_bSyncing) {
    SyncPanes(true);
    SyncPanes(false);
  }
}

void CEditorView::SelectionChanged() {
  // Any caret move shows the caret at once and restarts its blink.
  m_bCaretOn = true;
  UpdateCaretBlink();
  if (Text()) {
    const std::int32_t w = Text()->LineWidth(m_controller->VisualLine(m_controller->Caret().nLine));
    // The width of the caret's visual line is taken in, so the horizontal scroll bar can reach
    // where the caret went.
    if (w > m_nWidest) {
      m_nWidest = w;
      UpdateScrollBars();
    }
  }
  emit StatusChanged();
}

bool CEditorView::IsAltDown() const {
  // The middle-button gesture counts as Alt held, so column selection works without the key.
  return m_bColumnGesture || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

void CEditorView::UpdateScrollBars() {
  if (!Text()) return;
  // While the bars are set, scrollContentsBy ignores the value changes and does not feed them back
  // into the controller.
  m_bSyncing = true;
  const std::int32_t count = Text()->GetLineCount();
  const int visible = m_controller->VisibleLineCount();
  // Example: 100 lines with 30 visible gives a range of 0 to 70 and a page step of 29, so paging
  // keeps one line of context.
  verticalScrollBar()->setRange(0, std::max(0, count - std::max(1, visible)));
  verticalScrollBar()->setPageStep(std::max(1, visible - 1));
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setValue(m_controller->FirstVisibleLine());
  const int cols = m_controller->VisibleColumnCount();
  // Two columns beyond the widest line are kept reachable, leaving room for the caret after the
  // last character.
  horizontalScrollBar()->setRange(0, std::max(0, m_nWidest + 2 - cols));
  horizontalScrollBar()->setPageStep(std::max(1, cols));
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setValue(m_controller->FirstVisibleColumn());
  m_bSyncing = false;
}

void CEditorView::scrollContentsBy(int, int) {
  // Only the bars' values matter; the pixel deltas Qt passes are unused because the controller
  // scrolls in whole lines and columns.
  if (m_bSyncing) return;
  m_controller->ScrollToLine(verticalScrollBar()->value());
  m_controller->ScrollToColumn(horizontalScrollBar()->value());
  viewport()->update();
}

void CEditorView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The visible rows and columns depend on the viewport size, so the controller's visible size is
  // recomputed.
  UpdateMetrics();
}

// --- Split panes ----------------------------------------------------------------------------------

void CEditorView::SyncPanes(bool bVertical) {
  // Only panes placed directly in a QSplitter are synced; any other parent leaves the view alone.
  auto* splitter = qobject_cast<QSplitter*>(parentWidget());
  if (!splitter) return;
  // Side by side panes share their rows, stacked panes their columns.
  if (bVertical != (splitter->orientation() == Qt::Horizontal)) return;
  for (int i = 0; i < splitter->count(); ++i) {
    auto* other = qobject_cast<CEditorView*>(splitter->widget(i));
    if (other && other != this) other->SyncScrollFrom(*this, bVertical);
  }
}

void CEditorView::SyncScrollFrom(const CEditorView& view, bool bVertical) {
  // The guard is raised while scrolling, so the Scrolled callback this triggers does not sync back
  // to the other panes.
  if (m_bSyncing) return;
  m_bSyncing = true;
  if (bVertical) {
    m_controller->ScrollToLine(view.m_controller->FirstVisibleLine());
  } else {
    m_controller->ScrollToColumn(view.m_controller->FirstVisibleColumn());
  }
  m_bSyncing = false;
  UpdateScrollBars();
  viewport()->update();
}

// --- Painting -------------------------------------------------------------------------------------

void CEditorView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect area = event->rect();
  const int width = viewport()->width();
  const int margin = GetMarginWidth();
  // With no document only the background is drawn.
  if (!Text()) {
    p.fillRect(area, GetColor(Palette::Background));
    return;
  }
  const std::vector<std::int32_t> lines =
      m_controller->VisibleLines(m_controller->FirstVisibleLine(), m_controller->VisibleLineCount() + 1);
  // Rows from the first that meets the invalid area.
  const int firstRow = std::max(0, area.top() / m_nLineHeight);
  int y = firstRow * m_nLineHeight;
  for (std::size_t i = static_cast<std::size_t>(firstRow); i < lines.size() && y <= area.bottom(); ++i) {
    const QRect row(0, y, width, m_nLineHeight);
    DrawLine(p, row, lines[i]);
    DrawMargin(p, QRect(0, y, margin, m_nLineHeight), lines[i]);
    // Painting keeps the widest-line figure up to date for the horizontal scroll range.
    m_nWidest = std::max(m_nWidest, Text()->LineWidth(lines[i]));
    y += m_nLineHeight;
  }
  if (y <= area.bottom()) {
    // Past the last line: the text background, and the margin's empty rows.
    p.fillRect(QRect(margin, y, width - margin, area.bottom() - y + 1), GetColor(Palette::Background));
    if (m_options.bDrawMargin) {
      p.fillRect(QRect(0, y, margin, area.bottom() - y + 1), GetColor(Palette::MarginBackground));
      // Below the text the outline column and change bar use the text background, matching how
      // rows draw them.
      p.fillRect(QRect(margin - kOutlineWidth - kChangeBarWidth, y, kOutlineWidth + kChangeBarWidth,
                       area.bottom() - y + 1),
                 GetColor(Palette::Background));
    } else {
      p.fillRect(QRect(0, y, margin, area.bottom() - y + 1), GetColor(Palette::Background));
    }
  }
  // Caret (a bar, a block in overwrite mode), the drop caret, the input method's text.
  p.setClipRect(QRect(margin, 0, width - margin, viewport()->height()));
  const TPosition caret = m_controller->Caret();
  const QPoint at = PointFromPosition(caret);
  // While an input method composes, its underlined text is drawn at the caret over the text
  // background, and the caret itself is hidden.
  if (at.y() >= 0 && !m_strPreedit.isEmpty()) {
    QFont f = m_font;
    f.setUnderline(true);
    p.setFont(f);
    const QFontMetrics fm(f);
    const QRect r(at.x(), at.y(), fm.horizontalAdvance(m_strPreedit) + 2, m_nLineHeight);
    p.fillRect(r, GetColor(Palette::Background));
    p.setPen(GetColor(Palette::Text));
    p.drawText(at.x(), at.y() + m_nAscent, m_strPreedit);
  }
  if (at.y() >= 0 && hasFocus() && m_bCaretOn && m_strPreedit.isEmpty()) {
    const QColor caretColor = GetColor(Palette::Text);
    // Overwrite mode shows a translucent block one cell wide; insert mode shows a 2 px bar.
    if (m_controller->IsOverwrite()) {
      QColor c = caretColor;
      c.setAlpha(110);
      p.fillRect(QRect(at.x(), at.y() + 1, m_nCharWidth, m_nLineHeight - 2), c);
    } else {
      p.fillRect(QRect(at.x(), at.y() + 1, 2, m_nLineHeight - 2), caretColor);
    }
  }
  // During a drag over this view a dotted 2 px line marks where the drop would go.
  if (m_dropCaret) {
    const QPoint d = PointFromPosition(*m_dropCaret);
    if (d.y() >= 0) {
      QPen pen(GetColor(Palette::Text), 2, Qt::DotLine);
      p.setPen(pen);
      p.drawLine(d.x(), d.y() + 1, d.x(), d.y() + m_nLineHeight - 2);
    }
  }
}

void CEditorView::DrawLine(QPainter& p, const QRect& row, std::int32_t nLine) {
  const CEditorText& text = *Text();
  const std::uint32_t flags = text.GetLineFlags(nLine);
  const int left = GetMarginWidth();
  // Background: line-kind colours, a bookmarked line, or the text background.
  int bg = Palette::Background;
  QColor lineText = GetColor(Palette::Text);
  // Line kinds take precedence: with LineFlag::FirstFree the low two bits choose kind 1 to 3 for
  // background and text colour. A bookmark shows only on lines without that flag, and kind bits of
  // 0 keep the plain background.
  if (flags & LineFlag::FirstFree) {
    switch (flags & 3) {
      case 1: bg = Palette::Kind1Background; lineText = GetColor(Palette::Kind1Text); break;
      case 2: bg = Palette::Kind2Background; lineText = GetColor(Palette::Kind2Text); break;
      case 3: bg = Palette::Kind3Background; lineText = GetColor(Palette::Kind3Text); break;
      default: break;
    }
  } else if (flags & LineFlag::Bookmark) {
    bg = Palette::BookmarkBackground;
  }
  p.fillRect(QRect(left, row.top(), row.width() - left, row.height()), GetColor(bg));
  // The clip keeps text, stubs and selection from painting into the margin.
  p.save();
  p.setClipRect(QRect(left, row.top(), row.width() - left, row.height()));

  // Columns of this row that are selected, as a half-open range.
  const auto selected = m_controller->SelectedColumns(nLine);
  int col = 0;
  // A row is a list of segments: stretches of text, possibly from other lines when a region is
  // folded into it, and region stubs standing in for the hidden text.
  for (const CEditorController::TSegment& seg : m_controller->Segments(nLine)) {
    if (seg.nRegion >= 0) {
      const CEditorText::TMark* m = text.GetMark(seg.nRegion);
      // A stub shows its mark's text, or "..." when the mark has none; each character takes one
      // cell.
      const String stub = m && m->text ? *m->text : String(u"...");
      const int width = static_cast<int>(stub.size());
      const int x = TextLeft() + (col - m_controller->FirstVisibleColumn()) * m_nCharWidth;
      const QRect box(x, row.top() + 1, width * m_nCharWidth, row.height() - 2);
      // The stub counts as selected when the selection covers the stub's first column.
      const bool bSel = selected.first <= col && col < selected.second;
      if (bSel) p.fillRect(box, GetColor(Palette::Selection));
      p.setPen(GetColor(Palette::RegionStub));
      p.drawRect(box.adjusted(0, 0, -1, -1));
      DrawAscii(p, QPointF(x, row.top() + m_nAscent), ToQString(stub),
                bSel ? GetColor(Palette::SelectedText) : GetColor(Palette::RegionStub));
      col += width;
      continue;
    }
    const std::int32_t startCol = col;
    DrawSegmentText(p, row, seg.nLine, static_cast<std::size_t>(seg.nBegin), static_cast<std::size_t>(seg.nEnd),
                    startCol, lineText, selected);
    col = text.CharToColumn(seg.nLine, seg.nEnd);
    // A segment taken from another line is measured from its own start, so its width is added to
    // the row column it began at rather than its column in that other line.
    if (seg.nLine != nLine) col = startCol + (text.CharToColumn(seg.nLine, seg.nEnd) - text.CharToColumn(seg.nLine, seg.nBegin));
  }
  // Stream selections show the line break as one cell past the end.
  if (!m_controller->IsColumnMode() && selected.second > col && selected.first <= col) {
    const int x = TextLeft() + (col - m_controller->FirstVisibleColumn()) * m_nCharWidth;
    p.fillRect(QRect(x, row.top(), m_nCharWidth / 2 + 1, row.height()), GetColor(Palette::Selection));
  }
  p.restore();
}

// Layers are painted in the numbered order below, each over the last: mark backgrounds, search
// hits, bracket boxes, selection, squiggles, then the text itself.
void CEditorView::DrawSegmentText(QPainter& p, const QRect& row, std::int32_t nLine, std::size_t nBegin,
                                  std::size_t nEnd, int nStartColumn, const QColor& lineText,
                                  std::pair<int, int> selected) {
  const CEditorText& text = *Text();
  const char16_t* s = text.GetLineText(nLine);
  const int firstCol = m_controller->FirstVisibleColumn();
  const int lastCol = firstCol + m_controller->VisibleColumnCount() + 1;
  const int x0 = TextLeft() - firstCol * m_nCharWidth;
  const int tab = std::max(1, text.GetTabSize());
  // Maps a character index in nLine to a row column. Example: a segment starting at character 10,
  // at line column 12, placed at row column 5 puts character 14 (line column 16) at 5 + 4 = 9.
  auto colOf = [&](std::size_t index) {
    return nStartColumn + (text.CharToColumn(nLine, static_cast<std::int32_t>(index)) -
                           text.CharToColumn(nLine, static_cast<std::int32_t>(nBegin)));
  };
  // Fills are clamped to one column either side of the visible range, so a long mark or selection
  // never produces a huge rectangle; an empty range draws nothing.
  auto fillCols = [&](int c0, int c1, const QColor& color) {
    c0 = std::max(c0, firstCol - 1);
    c1 = std::min(c1, lastCol + 1);
    if (c1 > c0) p.fillRect(QRect(x0 + c0 * m_nCharWidth, row.top(), (c1 - c0) * m_nCharWidth, row.height()), color);
  };
  const std::uint32_t flags = text.GetLineFlags(nLine);

  // 1. Mark backgrounds.
  if (flags & LineFlag::Marked) {
    // Only mark indexes below the mark count minus the region count are read here, as plain marks.
    const std::int32_t plain = text.GetMarkCount() - text.GetRegionCount();
    for (std::int32_t i = 0; i < plain; ++i) {
      const CEditorText::TMark* m = text.GetMark(i);
      if (!m || m->start.nLine > nLine || m->end.nLine < nLine) continue;
      int index = -1;
      // When several kind bits are set, declaration wins over reference, which wins over error.
      if (m->nKind & 0x01) index = Palette::MarkDeclaration;
      else if (m->nKind & 0x02) index = Palette::MarkReference;
      else if (m->nKind & 0x04) index = Palette::MarkError;
      if (index < 0) continue;
      // A mark spanning lines covers from column 0 on its later lines and to the segment's end on
      // its earlier lines.
      const std::size_t b = m->start.nLine == nLine ? static_cast<std::size_t>(m->start.nColumn) : 0;
      const std::size_t e = m->end.nLine == nLine ? static_cast<std::size_t>(m->end.nColumn) : nEnd;
      if (e <= nBegin || b >= nEnd) continue;
      fillCols(colOf(std::max(b, nBegin)), colOf(std::min(e, nEnd)), GetColor(index));
    }
  }
  // 2. Search results.
  if (!m_strSearch.isEmpty()) {
    // The string borrows the line's characters without copying, valid only while this paint runs.
    const QString line = QString::fromRawData(reinterpret_cast<const QChar*>(s + nBegin),
                                              static_cast<qsizetype>(nEnd - nBegin));
    const Qt::CaseSensitivity cs = m_bSearchMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Each search restarts one character after the last hit, so overlapping hits all show: "aa" in
    // "aaa" marks two.
    for (qsizetype at = line.indexOf(m_strSearch, 0, cs); at >= 0; at = line.indexOf(m_strSearch, at + 1, cs)) {
      const std::size_t b = nBegin + static_cast<std::size_t>(at);
      const int c0 = colOf(b);
      // Hits past the last visible column stop the search.
      if (c0 > lastCol) break;
      fillCols(c0, colOf(b + static_cast<std::size_t>(m_strSearch.size())), GetColor(Palette::SearchResult));
    }
  }
  // Bracket highlight: both partners get a soft box in the kind's colour.
  const CEditorController::THighlight& hl = m_controller->Highlight();
  // Statement highlights are not boxed here. Quotes take the Kind2 text colour, parentheses Kind1,
  // and other kinds Kind3, as a 45-alpha fill with a full-colour outline.
  if (hl.nKind != CEditorController::kHighlightNone && !hl.bStatement) {
    const int textIndex = hl.nKind == CEditorController::kHighlightQuote   ? Palette::Kind2Text
                          : hl.nKind == CEditorController::kHighlightParen ? Palette::Kind1Text
                                                                           : Palette::Kind3Text;
    for (TPosition pos : {hl.start, hl.end}) {
      if (pos.nLine != nLine || static_cast<std::size_t>(pos.nColumn) < nBegin ||
          static_cast<std::size_t>(pos.nColumn) >= nEnd)
        continue;
      const int c0 = colOf(static_cast<std::size_t>(pos.nColumn));
      QColor fill = GetColor(textIndex);
      fill.setAlpha(45);
      const QRect cell(x0 + c0 * m_nCharWidth, row.top(), m_nCharWidth, row.height());
      p.fillRect(cell, fill);
      p.setPen(GetColor(textIndex));
      p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  }
  // 3. Selection.
  if (selected.second > selected.first) {
    const int segStart = nStartColumn;
    const int segEnd = colOf(nEnd);
    const int c0 = std::max(selected.first, segStart);
    // In column mode the selection is not cut at the segment's end, so the block stays rectangular
    // over short lines.
    const int c1 = m_controller->IsColumnMode() ? selected.second : std::min(selected.second, segEnd);
    fillCols(c0, c1, GetColor(Palette::Selection));
  }
  // 4. Error squiggles.
  if ((flags & LineFlag::Marked) && m_options.bHighlightErrors) {
    const std::int32_t plain = text.GetMarkCount() - text.GetRegionCount();
    p.setPen(QPen(GetColor(Palette::ErrorSquiggle), 1));
    for (std::int32_t i = 0; i < plain; ++i) {
      const CEditorText::TMark* m = text.GetMark(i);
      if (!m || !(m->nKind & 0x08) || m->start.nLine > nLine || m->end.nLine < nLine) continue;
      const std::size_t b = m->start.nLine == nLine ? static_cast<std::size_t>(m->start.nColumn) : nBegin;
      const std::size_t e = m->end.nLine == nLine ? static_cast<std::size_t>(m->end.nColumn) : nEnd;
      const int xa = x0 + colOf(std::clamp(b, nBegin, nEnd)) * m_nCharWidth;
      const int xb = x0 + colOf(std::clamp(e, nBegin, nEnd)) * m_nCharWidth;
      const int yb = row.bottom() - 2;
      QPainterPath path;
      path.moveTo(xa, yb);
      // The zigzag climbs 2 px and drops back every 2 px: from xa = 10 to xb = 18 it passes (12,
      // yb-2), (14, yb), (16, yb-2), (18, yb).
      for (int x = xa, k = 0; x < xb; x += 2, ++k) path.lineTo(x + 2, yb + ((k & 1) ? 0 : -2));
      p.drawPath(path);
    }
  }
  // 5. Text: stretches of equal colour drawn in one call; other characters one per cell.
  std::vector<TColourRun> runs;
  // The controller fills the colour runs for the visible columns of this stretch; with none there
  // is nothing to draw.
  m_controller->ScanRuns(nLine, nBegin, nEnd - nBegin, nStartColumn, firstCol, lastCol, runs);
  if (runs.empty()) return;
  // The glyphs of each colour in the segment become one glyph run, placed on the grid; blanks
  // are simply not drawn. A character outside printable ASCII is drawn alone, centred in its
  // cells, so a fallback font cannot move the grid.
  const int baseline = row.top() + m_nAscent;
  // Buckets are cleared but kept between calls so their storage is reused; nBuckets counts those
  // used by this segment.
  for (TGlyphBucket& b : m_buckets) {
    b.glyphs.clear();
    b.positions.clear();
  }
  std::size_t nBuckets = 0;
  // Finds the bucket for a colour by its RGBA value, or claims the next one, growing the list only
  // when all are in use.
  auto bucketFor = [&](const QColor& color) -> TGlyphBucket& {
    const QRgb rgb = color.rgba();
    for (std::size_t k = 0; k < nBuckets; ++k)
      if (m_buckets[k].rgb == rgb) return m_buckets[k];
    if (nBuckets == m_buckets.size()) m_buckets.emplace_back();
    TGlyphBucket& b = m_buckets[nBuckets++];
    b.rgb = rgb;
    b.color = color;
    return b;
  };
  const QColor selectedText = GetColor(Palette::SelectedText);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::size_t i = std::max(runs[r].nIndex, nBegin);
    const std::size_t e = r + 1 < runs.size() ? std::min(runs[r + 1].nIndex, nEnd) : nEnd;
    int c = runs[r].nColumn;
    // A run that began before this segment starts drawing at the segment's first character and its
    // row column.
    if (runs[r].nIndex < nBegin) c = nStartColumn;
    // Class 0 means the line's text colour, which already reflects the line kind.
    const QColor runColor = runs[r].nClass == 0 ? lineText : GetColor(runs[r].nClass);
    TGlyphBucket* runBucket = nullptr;
    for (; i < e && c <= lastCol; ++i) {
      const char16_t ch = s[i];
      if (ch == u' ') {
        ++c;
        continue;
      }
      if (ch == u'\t') {
        // A TAB moves to the next multiple of the tab size: column 5 with size 4 goes to 8.
        c += tab - (c % tab);
        continue;
      }
      const int w = IsDoubleWidth(ch) ? 2 : 1;
      // Characters ending left of the first visible column are skipped but still advance the
      // column.
      if (c + w <= firstCol) {
        c += w;
        continue;
      }
      const bool bSel = c >= selected.first && c < selected.second;
      // A cached glyph goes into a colour bucket; anything else, such as non-ASCII text or a
      // character the font lacks, is drawn on its own below.
      const quint32 glyph = ch < 0x7F ? m_asciiGlyphs[ch] : 0;
      if (glyph != 0) {
        TGlyphBucket* bucket = nullptr;
        if (bSel) {
          bucket = &bucketFor(selectedText);
        } else {
          if (!runBucket) runBucket = &bucketFor(runColor);
          bucket = runBucket;
        }
        bucket->glyphs.push_back(glyph);
        bucket->positions.push_back(QPointF(static_cast<double>(c * m_nCharWidth), 0.0));
        if (bSel) runBucket = nullptr;  // the bucket list may have grown
      } else {
        // A high surrogate followed by another unit of the run is drawn with it as one character;
        // its width is judged from the high unit.
        const bool bPair = (ch >= 0xD800 && ch <= 0xDBFF) && i + 1 < e;
        const QString one = bPair ? QString(reinterpret_cast<const QChar*>(s + i), 2) : QString(QChar(ch));
        if (bPair) ++i;
        p.setFont(m_font);
        p.setPen(bSel ? selectedText : runColor);
        const QRect cell(x0 + c * m_nCharWidth, row.top(), w * m_nCharWidth, row.height());
        // Centred in its one or two cells without clipping, so a wider fallback glyph may overhang
        // its cells but never shifts later ones.
        p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, one);
      }
      c += w;
    }
  }
  for (std::size_t k = 0; k < nBuckets; ++k) {
    TGlyphBucket& b = m_buckets[k];
    if (b.glyphs.isEmpty()) continue;
    p.setPen(b.color);
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(b.glyphs);
    run.setPositions(b.positions);
    // One glyph run per colour, positions relative to the text origin x0 on the row's baseline.
    p.drawGlyphRun(QPointF(x0, baseline), run);
  }
}

// Draws the collected glyphs and empties the shared buffers for the next caller.
void CEditorView::DrawGlyphs(QPainter& p, QPointF origin, const QColor& color) {
  p.setPen(color);
  QGlyphRun run;
  run.setRawFont(m_rawFont);
  run.setGlyphIndexes(m_glyphs);
  run.setPositions(m_positions);
  p.drawGlyphRun(origin, run);
  m_glyphs.clear();
  m_positions.clear();
}

// The glyph path is used only when every non-blank character has a cached glyph. Spaces are
// skipped but keep their index, so later glyphs stay in their cells.
void CEditorView::DrawAscii(QPainter& p, QPointF origin, QStringView text, const QColor& color) {
  m_glyphs.clear();
  m_positions.clear();
  bool bGlyphs = m_rawFont.isValid();
  for (qsizetype k = 0; k < text.size() && bGlyphs; ++k) {
    const char16_t ch = text[k].unicode();
    const quint32 g = ch < 0x7F ? m_asciiGlyphs[ch] : 0;
    if (ch == u' ') continue;
    bGlyphs = g != 0;
    m_glyphs.push_back(g);
    m_positions.push_back(QPointF(static_cast<double>(k * m_nCharWidth), 0.0));
  }
  if (bGlyphs) {
    DrawGlyphs(p, origin, color);
    return;
  }
  m_glyphs.clear();
  m_positions.clear();
  // Otherwise the whole string is drawn as text in the letter-spaced font, whose advance matches
  // one cell.
  p.setFont(m_asciiFont);
  p.setPen(color);
  p.drawText(origin, text.toString());
}

void CEditorView::DrawIndicator(QPainter& p, const QRect& rect) {
  // Draws an antialiased filled circle, then restores the hint and brush so later margin drawing
  // stays crisp.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(GetColor(Palette::ErrorIndicator));
  p.drawEllipse(rect);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
}

void CEditorView::DrawMargin(QPainter& p, const QRect& rect, std::int32_t nLine) {
  if (!m_options.bDrawMargin) {
    p.fillRect(rect, GetColor(Palette::Background));
    return;
  }
  const CEditorText& text = *Text();
  const std::uint32_t flags = text.GetLineFlags(nLine);
  // The margin is laid out from its right edge leftwards: outline column, change bar, line
  // numbers, and the indicator area at the left.
  const int right = rect.right() + 1;
  p.fillRect(rect, GetColor(Palette::MarginBackground));
  // Outline column and change bar.
  const QRect outline(right - kOutlineWidth, rect.top(), kOutlineWidth, rect.height());
  p.fillRect(outline, GetColor(Palette::Background));
  const QRect bar(right - kOutlineWidth - kChangeBarWidth, rect.top(), kChangeBarWidth, rect.height());
  // Unsaved changes take precedence over changes already saved.
  const int barColor = (flags & LineFlag::Changed)        ? Palette::ChangedBeforeSave
                       : (flags & LineFlag::ChangedSaved) ? Palette::ChangedAfterSave
                                                          : Palette::Background;
  p.fillRect(bar, GetColor(barColor));

  // Region lines and boxes.
  // The outline line and boxes sit inside the outline column, clear of the change bar.
  const int xLine = right - 6;
  const CEditorController::THighlight& hl = m_controller->Highlight();
  // A multi-line highlight of any kind but a bracket thickens the outline to 2 px over its lines.
  const bool bThick = hl.nKind != CEditorController::kHighlightNone && hl.nKind != CEditorController::kHighlightBracket &&
                      hl.start.nLine != hl.end.nLine && nLine >= hl.start.nLine && nLine <= hl.end.nLine;
  const bool bBox = m_controller->CanStartRegion(nLine);
  const bool bInside = m_controller->IsInsideRegion(nLine) || bThick;
  const int midY = rect.top() + rect.height() / 2;
  const QColor outlineColor = GetColor(Palette::Outline);
  if (bInside || bBox) {
    const int width = bThick ? 2 : 1;
    const bool bEnd = m_controller->IsRegionEnd(nLine) || (bThick && nLine == hl.end.nLine);
    // With LineFlag::RegionStart set on the line, no vertical outline is drawn and the box gets a
    // vertical stroke, showing a plus; otherwise the box shows a minus and the line starts at its
    // middle.
    const bool bStart = bBox && !(flags & LineFlag::RegionStart);
    const int top = bStart ? midY : rect.top();
    // The last line of a region stops the outline at mid height and adds a tick toward the right
    // edge.
    const int bottom = bEnd ? midY : rect.bottom() + 1;
    if (!(flags & LineFlag::RegionStart) && (bInside || bBox) && bottom > top) {
      p.fillRect(QRect(xLine - (width - 1), top, width, bottom - top), outlineColor);
    }
    if (bEnd) p.fillRect(QRect(xLine, midY, right - 1 - xLine, 1), outlineColor);
  }
  if (bBox) {
    // A 9 by 9 px box centred on the row, 10 px from the margin's edge.
    const QRect box(right - 10, midY - 4, 9, 9);
    p.fillRect(box, GetColor(Palette::Background));
    p.setPen(outlineColor);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.fillRect(QRect(box.left() + 2, midY, 5, 1), GetColor(Palette::Text));
    if (flags & LineFlag::RegionStart) p.fillRect(QRect(box.left() + 4, midY - 2, 1, 5), GetColor(Palette::Text));
  }
  // Line numbers with the dotted separator, kept in phase with the scroll position.
  const int lnw = LineNumberWidth();
  const int lnRight = right - kOutlineWidth - kChangeBarWidth;
  if (lnw > 0) {
    // The number right-aligned 2 pixels before the separator, on the text's baseline.
    char digits[16];
    // Lines are shown counting from 1.
    const int n = std::snprintf(digits, sizeof digits, "%d", nLine + 1);
    const QString number = QString::fromLatin1(digits, n);
    const QColor color = GetColor(Palette::LineNumber);
    DrawAscii(p, QPointF(lnRight - 4 - n * m_nDigitWidth, rect.top() + m_nAscent), number, color);
    // The dotted separator: every second pixel, in phase with the scroll position.
    const int phase = (m_controller->FirstVisibleLine() * m_nLineHeight + rect.top()) & 1;
    QBrush dots(color, Qt::Dense4Pattern);
    dots.setTransform(QTransform::fromTranslate(lnRight - 1, phase));
    p.fillRect(QRect(lnRight - 1, rect.top(), 1, rect.height()), dots);
  }
  // Indicator area: a bookmark tab and the error dot.
  const QRect indicator(0, rect.top(), kIndicatorWidth, rect.height());
  if (flags & LineFlag::Bookmark) {
    const QRect mark(indicator.left() + 3, rect.top() + 2, indicator.width() - 5, rect.height() - 4);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(GetColor(Palette::BookmarkFrame));
    p.setBrush(GetColor(Palette::BookmarkBackground));
    // Half-pixel insets put the antialiased outline on pixel centres.
    p.drawRoundedRect(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  // The error dot appears only on lines holding a mark of kind ErrorRefine2; its diameter is the
  // smaller of the indicator width less 4 and the row height less 3.
  if ((flags & LineFlag::Marked) && text.FindMark(nLine, MarkKind::ErrorRefine2) >= 0) {
    const int d = std::min(kIndicatorWidth - 4, rect.height() - 3);
    DrawIndicator(p, QRect(2, rect.top() + 2, d, d));
  }
}

// --- Status ------------------------------------------------------------------------------------------

QString CEditorView::PositionStatusText() const {
  // Both status strings are cached and rebuilt only when the anchor, caret or change counter
  // differ from those last seen.
  if (m_statusAnchor != m_controller->Anchor() || m_statusCaret != m_controller->Caret() ||
      m_nStatusCounter != m_controller->ChangeCounter()) {
    m_statusAnchor = m_controller->Anchor();
    m_statusCaret = m_controller->Caret();
    m_nStatusCounter = m_controller->ChangeCounter();
    m_strPositionStatus = ToQString(m_controller->PositionStatus());
    std::int64_t n = 0;
    m_strSelectionStatus = ToQString(m_controller->SelectionStatus(&n));
    // The selection status counts as enabled whenever the reported count is non-zero.
    m_bSelectionStatusEnabled = n != 0;
  }
  return m_strPositionStatus;
}

QString CEditorView::SelectionStatusText(bool* pEnabled) const {
  // Refreshes the shared cache first, so both status texts always describe the same state.
  PositionStatusText();
  if (pEnabled) *pEnabled = m_bSelectionStatusEnabled;
  return m_strSelectionStatus;
}

// --- Keyboard --------------------------------------------------------------------------------------------

void CEditorView::AfterCommand(const CEditorController::THighlight& before) {
  const CEditorController::THighlight& now = m_controller->Highlight();
  // A new or moved highlight lives five seconds; timerEvent then clears it.
  if (now.nKind != CEditorController::kHighlightNone &&
      (now.start != before.start || now.end != before.end || now.nKind != before.nKind)) {
    m_highlightTimer.start(5000, this);
  }
  m_bCaretOn = true;
  viewport()->update();
}

bool CEditorView::HandleShortcut(QKeyEvent* event) {
  if (!Text()) return false;
  // The keypad flag is stripped so keypad arrows act like the main ones; it is kept apart for the
  // keypad plus and minus below.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  CEditorController& c = *m_controller;
  const int key = event->key();
  auto run = [&](Cmd cmd, bool bShift = false, bool bAlt = false) {
    c.Execute(cmd, bShift, bAlt);
    return true;
  };
  switch (key) {
    case Qt::Key_Left: return run(ctrl ? Cmd::WordLeft : Cmd::Left, shift, alt);
    case Qt::Key_Right: return run(ctrl ? Cmd::WordRight : Cmd::Right, shift, alt);
    case Qt::Key_Home: return run(ctrl ? Cmd::TextStart : Cmd::Home, shift, alt);
    case Qt::Key_End: return run(ctrl ? Cmd::TextEnd : Cmd::End, shift, alt);
    // Ctrl with Up or Down and no Shift runs the scroll commands; with Shift they fall back to the
    // plain Up or Down command.
    case Qt::Key_Up: return ctrl && !shift ? run(Cmd::ScrollUp) : run(Cmd::Up, shift, alt);
    case Qt::Key_Down: return ctrl && !shift ? run(Cmd::ScrollDown) : run(Cmd::Down, shift, alt);
    case Qt::Key_PageUp: return run(Cmd::PageUp, shift, alt);
    case Qt::Key_PageDown: return run(Cmd::PageDown, shift, alt);
    // Ctrl+Insert copies, Shift+Insert pastes, and Insert alone toggles overwrite.
    case Qt::Key_Insert:
      if (ctrl) {
        Copy();
        return true;
      }
      if (shift) {
        Paste();
        return true;
      }
      return run(Cmd::ToggleOverwrite);
    case Qt::Key_Delete:
      if (shift && !ctrl) {
        Cut();
        return true;
      }
      return run(ctrl ? Cmd::DeleteToLineEnd : Cmd::Delete);
    case Qt::Key_Backspace:
      // Alt+Backspace undoes.
      if (alt && !ctrl) return run(Cmd::Undo);
      return run(ctrl ? Cmd::DeleteWordStart : Cmd::Backspace);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With Ctrl or Alt the key is left unhandled, so it reaches the parent widgets.
      if (ctrl || alt) return false;
      c.Enter();
      return true;
    case Qt::Key_Tab:
      if (ctrl || alt) return false;
      c.Type(u"\t");
      return true;
    case Qt::Key_F2:
      if (ctrl && shift) return run(Cmd::ClearBookmarks);
      if (ctrl) return run(Cmd::ToggleBookmark);
      return run(shift ? Cmd::PreviousBookmark : Cmd::NextBookmark);
    default: break;
  }
  // Ctrl with Alt is left out here, so AltGr characters, which arrive as Ctrl+Alt on some
  // platforms, can still be typed.
  if (ctrl && !alt) {
    if (keypad && key == Qt::Key_Minus) return run(Cmd::CollapseAll);
    if (keypad && key == Qt::Key_Plus) return run(Cmd::ExpandAll);
    switch (key) {
      case Qt::Key_A: return run(Cmd::SelectAll);
      case Qt::Key_C: Copy(); return true;
      case Qt::Key_X: Cut(); return true;
      case Qt::Key_V: Paste(); return true;
      case Qt::Key_Z: return run(shift ? Cmd::Redo : Cmd::Undo);
      case Qt::Key_Y: return run(Cmd::Redo);
      case Qt::Key_W: return run(Cmd::SelectWord);
      case Qt::Key_BracketRight: return run(Cmd::GoToBracket, shift);
      // Ctrl+} always passes Shift as set.
      case Qt::Key_BraceRight: return run(Cmd::GoToBracket, true);
      case Qt::Key_Minus: return run(shift ? Cmd::NavigateForward : Cmd::NavigateBackward);
      // Ctrl+Underscore also navigates forward, for layouts that report Shift+Minus as an
      // underscore.
      case Qt::Key_Underscore: return run(Cmd::NavigateForward);
      default: return false;
    }
  }
  return false;
}

bool CEditorView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Editing keys belong to the editor, not to window shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is ignored, so the Shift variants are claimed too; the Ctrl keys must carry exactly
    // Ctrl.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int k = key->key();
    const bool bNav = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down ||
                      k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
                      k == Qt::Key_Delete || k == Qt::Key_Backspace || k == Qt::Key_Insert || k == Qt::Key_Tab;
    const bool bCtrlKey = mods == Qt::ControlModifier &&
                          (k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_X || k == Qt::Key_V || k == Qt::Key_Z ||
                           k == Qt::Key_Y || k == Qt::Key_W || k == Qt::Key_BracketRight || k == Qt::Key_BraceRight);
    // Accepting the override makes Qt deliver the key as a key press instead of firing a shortcut
    // of the window.
    if (bNav || bCtrlKey || (mods == Qt::NoModifier && IsPrintable(key->text()))) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab and Backtab would otherwise move focus; without Ctrl or Alt they go to keyPressEvent,
    // and with them focus handling still applies.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyPressEvent(key);
        return true;
      }
    }
  }
  return QAbstractScrollArea::event(event);
}

void CEditorView::keyPressEvent(QKeyEvent* event) {
  // Keys are ignored with no document or during a mouse gesture, so a selection being dragged
  // cannot be edited underneath.
  if (!Text() || m_mouseMode != EMouseMode::None) {
    event->ignore();
    return;
  }
  const CEditorController::THighlight before = m_controller->Highlight();
  // Backtab is consumed without any effect, keeping focus in the editor.
  if (event->key() == Qt::Key_Backtab) {
    event->accept();
    return;
  }
  if (HandleShortcut(event)) {
    AfterCommand(before);
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  const QString text = event->text();
  // Printable text is typed with no modifier or with Ctrl+Alt, Shift aside.
  if ((mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier)) && IsPrintable(text)) {
    m_controller->Type(FromQString(text));
    AfterCommand(before);
    event->accept();
    return;
  }
  event->ignore();
}

void CEditorView::keyReleaseEvent(QKeyEvent* event) {
  // Releasing Alt after an empty column gesture must not open the menu bar.
  if (event->key() == Qt::Key_Alt && m_controller->IsColumnMode() && !m_controller->HasSelection()) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

void CEditorView::inputMethodEvent(QInputMethodEvent* event) {
  const CEditorController::THighlight before = m_controller->Highlight();
  // Committed text is typed as if entered from keys. The pre-edit text is only kept for painting,
  // and when it empties the caret shows again.
  if (!event->commitString().isEmpty()) m_controller->Type(FromQString(event->commitString()));
  m_strPreedit = event->preeditString();
  AfterCommand(before);
  event->accept();
}

QVariant CEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      const QPoint at = PointFromPosition(query == Qt::ImCursorRectangle ? m_controller->Caret() : m_controller->Anchor());
      // Rectangles are in widget coordinates and 2 px wide, at the caret or anchor.
      return QRect(viewport()->mapTo(this, at), QSize(2, m_nLineHeight));
    }
    case Qt::ImFont: return m_font;
    case Qt::ImCursorPosition: return m_controller->Caret().nColumn;
    // Positions refer to the caret's line, the only surrounding text reported, so an anchor on
    // another line reports the caret's column.
    case Qt::ImAnchorPosition: return m_controller->Anchor().nLine == m_controller->Caret().nLine ? m_controller->Anchor().nColumn : m_controller->Caret().nColumn;
    case Qt::ImSurroundingText: {
      if (!Text()) return QString();
      const std::int32_t line = m_controller->Caret().nLine;
      return ToQString(StringView(Text()->GetLineText(line), static_cast<std::size_t>(Text()->GetLineLength(line))));
    }
    case Qt::ImEnabled: return Text() != nullptr && !Text()->IsReadOnly();
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// --- Clipboard ------------------------------------------------------------------------------------------------

TClipboardPayload CEditorView::CopyPayload() const {
  // Colours reach the controller resolved to 0xBBGGRR numbers, with the font's face and its size
  // in half points: 10.5 points gives 21, and an unknown size gives 20.
  std::array<std::uint32_t, 47> rgb{};
  for (int i = 0; i < kPaletteSize; ++i) {
    const QColor c = GetColor(i == Palette::Selection ? Palette::Selection : i);
    rgb[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
  }
  const int halfPoints = m_font.pointSizeF() > 0 ? static_cast<int>(std::lround(m_font.pointSizeF() * 2)) : 20;
  return m_controller->Copy(&rgb, FromQString(m_font.family()), halfPoints);
}

std::unique_ptr<QMimeData> CEditorView::CreateMimeData(const TClipboardPayload& payload) {
  auto data = std::make_unique<QMimeData>();
  data->setText(ToQString(payload.strText));
  // Column and line flags travel as one-byte custom formats that only this editor reads back.
  if (payload.bColumn) data->setData(kColumnSelectMime, QByteArray(1, '\1'));
  if (payload.bLines) data->setData(kLineSelectMime, QByteArray(1, '\1'));
  if (!payload.strRtf.empty()) {
    const QByteArray rtf(payload.strRtf.data(), static_cast<qsizetype>(payload.strRtf.size()));
    data->setData(kRtfMime, rtf);
    // Rich text is offered under two format names.
    data->setData("application/rtf", rtf);
  }
  return data;
}

std::optional<TClipboardPayload> CEditorView::PayloadFromMime(const QMimeData* pData) {
  if (!pData || !pData->hasText()) return std::nullopt;
  // Dropped files are for the main window to open, not text to insert.
  if (pData->hasUrls()) {
    // When every URL is a local file the data is rejected as text; mixed or non-file URLs still
    // paste their text.
    bool bFiles = !pData->urls().isEmpty();
    for (const QUrl& url : pData->urls()) bFiles = bFiles && url.isLocalFile();
    if (bFiles) return std::nullopt;
  }
  TClipboardPayload out;
  out.strText = FromQString(pData->text());
  out.bColumn = pData->hasFormat(kColumnSelectMime);
  // A column flag wins over a line flag.
  out.bLines = !out.bColumn && pData->hasFormat(kLineSelectMime);
  // Empty text is never pasted or dropped.
  if (out.strText.empty()) return std::nullopt;
  return out;
}

void CEditorView::Copy() {
  if (!Text()) return;
  // The clipboard takes ownership of the released data.
  QGuiApplication::clipboard()->setMimeData(CreateMimeData(CopyPayload()).release());
}

void CEditorView::Cut() {
  if (!Text() || Text()->IsReadOnly()) return;
  // The text is put on the clipboard before the controller removes it.
  Copy();
  m_controller->Cut();
}

void CEditorView::Paste() {
  if (!Text()) return;
  const std::optional<TClipboardPayload> data = PayloadFromMime(QGuiApplication::clipboard()->mimeData());
  if (data) m_controller->Paste(*data);
}

// --- Mouse ------------------------------------------------------------------------------------------------------

void CEditorView::mousePressEvent(QMouseEvent* event) {
  if (!Text()) return;
  // Focus is taken for any button, even one not handled below.
  setFocus(Qt::MouseFocusReason);
  const QPoint pt = event->position().toPoint();
  m_pressPoint = m_lastMouse = pt;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  CEditorController& c = *m_controller;
  const CEditorController::THighlight before = c.Highlight();
  // Column selections: Alt+drag, or the middle button where the window manager takes Alt+drag.
  m_bColumnGesture = (event->button() == Qt::LeftButton && alt) || event->button() == Qt::MiddleButton;
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) return;
  const int margin = GetMarginWidth();
  // A left click in the outline and change-bar strip on a line that can start a region toggles its
  // fold. Elsewhere in the margin it selects the whole line with its line break, up to the start
  // of the next visible line or the end of the last line.
  if (pt.x() < margin && event->button() == Qt::LeftButton) {
    const std::int32_t line = LineAtY(pt.y());
    if (m_options.bDrawMargin && pt.x() >= margin - kOutlineWidth - kChangeBarWidth && pt.x() < margin &&
        c.CanStartRegion(line)) {
      c.ToggleRegion(line);
      AfterCommand(before);
      return;
    }
    // A margin click leaves an existing column selection alone.
    if (c.IsColumnMode() && c.HasSelection()) return;
    const std::int32_t next = c.NextVisibleLine(line);
    const TPosition end = next >= 0 ? TPosition{0, next} : c.LineEndPosition(line);
    m_nLineAnchor = line;
    // With Shift the line selection extends from the current anchor.
    c.SetSelection(shift ? c.Anchor() : TPosition{0, line}, end, true, true, true, false);
    m_mouseMode = EMouseMode::Lines;
    AfterCommand(before);
    return;
  }
  const TPosition pos = PositionFromPoint(pt, m_bColumnGesture);
  // A plain press inside the selection waits for a drag. If the mouse is released first,
  // mouseReleaseEvent puts the caret at that point.
  if (!shift && !ctrl && !m_bColumnGesture && c.IsInSelection(pos)) {
    m_mouseMode = EMouseMode::DragPending;
    viewport()->setCursor(Qt::ArrowCursor);
    return;
  }
  // A click on a collapsed region's stub selects the hidden text.
  const std::int32_t region = Text()->FindRegionAt(c.VisualLine(pos.nLine));
  if (region >= 0 && !m_bColumnGesture) {
    const CEditorText::TMark* m = Text()->GetMark(region);
    for (const auto& seg : c.Segments(c.VisualLine(pos.nLine))) {
      if (seg.nRegion < 0) continue;
      const CEditorText::TMark* r = Text()->GetMark(seg.nRegion);
      if (r && r->start == pos) {
        const int x = PointFromPosition(r->start).x();
        const int w = static_cast<int>((r->text ? r->text->size() : 3)) * m_nCharWidth;
        if (pt.x() >= x && pt.x() < x + w) {
          c.SetSelection(r->start, r->end, true, true, true, false);
          m_wordAnchorStart = r->start;
          m_wordAnchorEnd = r->end;
          m_mouseMode = EMouseMode::Words;
          AfterCommand(before);
          return;
        }
      }
    }
    (void)m;
  }
  // Ctrl+click selects a word and makes the drag extend by words.
  if (ctrl && !m_bColumnGesture) {
    const auto [b, e] = c.WordAt(pos);
    m_wordAnchorStart = b;
    m_wordAnchorEnd = e;
    c.SetSelection(b, e, true, true, true, false);
    m_mouseMode = EMouseMode::Words;
  } else {
    // Shift keeps the anchor and moves the caret; the column gesture makes a column selection.
    c.SetSelection(shift ? c.Anchor() : pos, pos, true, true, true, m_bColumnGesture);
    m_mouseMode = EMouseMode::Text;
  }
  AfterCommand(before);
}

void CEditorView::ExtendMouseSelection(QPoint pt) {
  CEditorController& c = *m_controller;
  switch (m_mouseMode) {
    case EMouseMode::Text: {
      const TPosition pos = PositionFromPoint(pt, c.IsColumnMode());
      c.SetSelection(c.Anchor(), pos, true, true, false, c.IsColumnMode());
      break;
    }
    case EMouseMode::Words: {
      const TPosition pos = PositionFromPoint(pt, false);
      const auto [b, e] = c.WordAt(pos);
      // Dragging before the first word selects from the end of that word back to the start of the
      // current one. Dragging after it selects from its start to the later of the two word ends.
      if (pos < m_wordAnchorStart) {
        c.SetSelection(m_wordAnchorEnd, b, true, true, false, false);
      } else {
        c.SetSelection(m_wordAnchorStart, std::max(e, m_wordAnchorEnd), true, true, false, false);
      }
      break;
    }
    case EMouseMode::Lines: {
      const std::int32_t line = LineAtY(pt.y());
      // Lines are selected whole, from the anchor line's start to the start of the line after the
      // pointer, or mirrored when dragging upwards.
      if (line >= m_nLineAnchor) {
        const std::int32_t next = c.NextVisibleLine(line);
        c.SetSelection({0, m_nLineAnchor}, next >= 0 ? TPosition{0, next} : c.LineEndPosition(line), true, true,
                       false, false);
      } else {
        const std::int32_t next = c.NextVisibleLine(m_nLineAnchor);
        c.SetSelection(next >= 0 ? TPosition{0, next} : c.LineEndPosition(m_nLineAnchor), {0, line}, true, true,
                       false, false);
      }
      break;
    }
    default: break;
  }
}

void CEditorView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  m_lastMouse = pt;
  if (m_mouseMode == EMouseMode::None) {
    // Cursor shapes: arrow over the selection and the outline boxes, I-beam over text.
    const int margin = GetMarginWidth();
    // The arrow shows over the margin and the selection, where a press toggles or drags, and the
    // I-beam elsewhere.
    if (pt.x() < margin) {
      viewport()->setCursor(Qt::ArrowCursor);
    } else if (Text() && m_controller->IsInSelection(PositionFromPoint(pt, false))) {
      viewport()->setCursor(Qt::ArrowCursor);
    } else {
      viewport()->setCursor(Qt::IBeamCursor);
    }
    return;
  }
  if (m_mouseMode == EMouseMode::DragPending) {
    // A drag begins only after the pointer moves the platform's drag distance, measured as a
    // Manhattan length, from the press.
    if ((pt - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
      m_mouseMode = EMouseMode::None;
      StartDrag();
    }
    return;
  }
  ExtendMouseSelection(pt);
  const bool outside = pt.y() < 0 || pt.y() >= viewport()->height() || pt.x() < GetMarginWidth() ||
                       pt.x() >= viewport()->width();
  // Outside the text area a 40 ms timer keeps scrolling toward the pointer and extending the
  // selection, even while the mouse is still.
  if (outside && !m_scrollTimer.isActive()) m_scrollTimer.start(40, this);
  if (!outside) m_scrollTimer.stop();
  viewport()->update();
}

void CEditorView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_mouseMode == EMouseMode::DragPending) {
    const TPosition pos = PositionFromPoint(event->position().toPoint(), false);
    // A press inside the selection that never became a drag places the caret at the release point.
    m_controller->SetSelection(pos, pos, true, true, true, false);
  }
  m_mouseMode = EMouseMode::None;
  m_bColumnGesture = false;
  m_scrollTimer.stop();
  viewport()->setCursor(Qt::IBeamCursor);
}

void CEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!Text() || event->button() != Qt::LeftButton) return;
  const QPoint pt = event->position().toPoint();
  if (pt.x() < GetMarginWidth()) {
    // A double click in the margin acts like a single press, so it reselects the line.
    mousePressEvent(event);
    return;
  }
  CEditorController& c = *m_controller;
  const CEditorController::THighlight before = c.Highlight();
  const TPosition pos = PositionFromPoint(pt, false);
  const std::int32_t visual = c.VisualLine(pos.nLine);
  const std::int32_t region = Text()->FindRegionAt(visual);
  // Double-clicking a collapsed stub at its first position expands that region instead of
  // selecting a word.
  if (region >= 0) {
    for (const auto& seg : c.Segments(visual)) {
      const CEditorText::TMark* r = seg.nRegion >= 0 ? Text()->GetMark(seg.nRegion) : nullptr;
      if (r && r->start == pos) {
        Text()->ExpandRegion(seg.nRegion);
        AfterCommand(before);
        return;
      }
    }
  }
  const auto [b, e] = c.WordAt(pos);
  m_wordAnchorStart = b;
  m_wordAnchorEnd = e;
  c.SetSelection(b, e, true, true, true, false);
  // Word mode makes a drag after the double click extend by whole words.
  m_mouseMode = EMouseMode::Words;
  AfterCommand(before);
}

void CEditorView::wheelEvent(QWheelEvent* event) {
  if (!Text()) return;
  // Shift, or a delta that is mostly sideways, scrolls horizontally.
  const bool horizontal = (event->modifiers() & Qt::ShiftModifier) || std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
  double lines = 0;
  const QPoint pixels = event->pixelDelta();
  if (!pixels.isNull()) {
    // Touchpads: whole rows per pixel distance, the rest kept for the next event.
    const int d = horizontal ? (pixels.x() ? pixels.x() : pixels.y()) : pixels.y();
    // Pixel deltas convert to rows or columns by cell size.
    lines = -static_cast<double>(d) / (horizontal ? m_nCharWidth : m_nLineHeight);
  } else {
    const int d = horizontal ? (event->angleDelta().x() ? event->angleDelta().x() : event->angleDelta().y())
                             : event->angleDelta().y();
    // A standard notch of 120 gives 3 rows; a positive delta scrolls up.
    lines = -static_cast<double>(d) / 40.0;  // three rows per notch
  }
  m_dWheelRemainder += lines;
  // Fractions accumulate: 10 px per event with 19 px rows gives 0.53, then 1.05, which scrolls one
  // row and keeps 0.05.
  const int whole = static_cast<int>(m_dWheelRemainder);
  m_dWheelRemainder -= whole;
  if (whole != 0) {
    if (horizontal) {
      m_controller->ScrollToColumn(m_controller->FirstVisibleColumn() + whole);
    } else {
      m_controller->ScrollLines(whole);
    }
  }
  event->accept();
}

void CEditorView::contextMenuEvent(QContextMenuEvent* event) {
  // Opened from the keyboard: at the caret, one row below it.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    // The point is in viewport coordinates and is mapped to global for the menu.
    const QPoint at = PointFromPosition(m_controller->Caret()) + QPoint(0, m_nLineHeight);
    QContextMenuEvent moved(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), event->modifiers());
    QAbstractScrollArea::contextMenuEvent(&moved);
    return;
  }
  QAbstractScrollArea::contextMenuEvent(event);
}

// --- Drag and drop -------------------------------------------------------------------------------------------------

void CEditorView::BeginDragSession() {
  // Move-out and drop are grouped into one undo step opened here and closed in EndDragSession.
  s_pDragSource = this;
  s_bDropHandledByText = false;
  m_controller->BeginDrag();
  if (Text()) Text()->BeginUndoGroup(false, m_controller->Caret(), UndoAction::DragDrop);
}

void CEditorView::EndDragSession(Qt::DropAction result) {
  CEditorText* text = Text();
  // For a move dropped anywhere other than this view's own text, the source removes the dragged
  // text; a drop into the same text was already handled by Drop.
  if (result == Qt::MoveAction && !s_bDropHandledByText) m_controller->FinishMoveOut();
  m_controller->EndDrag();
  if (text) text->EndUndoGroup();
  if (s_pDragSource == this) s_pDragSource = nullptr;
  viewport()->update();
}

void CEditorView::StartDrag() {
  if (!Text() || !m_controller->HasSelection()) return;
  // exec blocks until the drop finishes, so the session below ends with the drop's result.
  auto* drag = new QDrag(this);  // Qt owns the drag
  drag->setMimeData(CreateMimeData(CopyPayload()).release());
  BeginDragSession();
  // A read-only text only offers copying; otherwise moving is the default.
  const Qt::DropActions actions = Text()->IsReadOnly() ? Qt::CopyAction : (Qt::CopyAction | Qt::MoveAction);
  const Qt::DropAction result = drag->exec(actions, Text()->IsReadOnly() ? Qt::CopyAction : Qt::MoveAction);
  EndDragSession(result);
}

void CEditorView::dragEnterEvent(QDragEnterEvent* event) {
  if (!Text() || Text()->IsReadOnly() || !PayloadFromMime(event->mimeData())) {
    event->ignore();
    return;
  }
  // Ctrl forces a copy, as does a source that does not allow moving.
  event->setDropAction((event->modifiers() & Qt::ControlModifier) || !(event->possibleActions() & Qt::MoveAction)
                           ? Qt::CopyAction
                           : Qt::MoveAction);
  event->accept();
}

void CEditorView::dragMoveEvent(QDragMoveEvent* event) {
  if (!Text() || Text()->IsReadOnly()) {
    event->ignore();
    return;
  }
  const QPoint pt = event->position().toPoint();
  const std::optional<TClipboardPayload> data = PayloadFromMime(event->mimeData());
  if (!data) {
    event->ignore();
    return;
  }
  // A column payload may aim past the end of a line. Within one row of the top or bottom edge each
  // move event also scrolls one line.
  m_dropCaret = PositionFromPoint(pt, data->bColumn);
  // Near the edges the view scrolls.
  if (pt.y() < m_nLineHeight) m_controller->ScrollLines(-1);
  else if (pt.y() > viewport()->height() - m_nLineHeight) m_controller->ScrollLines(1);
  event->setDropAction((event->modifiers() & Qt::ControlModifier) || !(event->possibleActions() & Qt::MoveAction)
                           ? Qt::CopyAction
                           : Qt::MoveAction);
  event->accept();
  viewport()->update();
}

void CEditorView::dragLeaveEvent(QDragLeaveEvent*) {
  m_dropCaret.reset();
  viewport()->update();
}

void CEditorView::dropEvent(QDropEvent* event) {
  m_dropCaret.reset();
  const std::optional<TClipboardPayload> data = PayloadFromMime(event->mimeData());
  if (!Text() || Text()->IsReadOnly() || !data) {
    event->ignore();
    return;
  }
  CEditorView* source = s_pDragSource;
  // Any view over the same text, such as another split pane, passes its controller so Drop can
  // move the text inside one document.
  const bool bSameText = source && source->Text() == Text();
  const bool bMove = !(event->modifiers() & Qt::ControlModifier) && (event->possibleActions() & Qt::MoveAction);
  const TPosition pos = PositionFromPoint(event->position().toPoint(), data->bColumn);
  // Set before Drop, because the source reads it once its own exec returns.
  if (bSameText) s_bDropHandledByText = true;
  const CEditorController::THighlight before = m_controller->Highlight();
  const bool ok = m_controller->Drop(*data, pos, bMove, bSameText ? &source->Controller() : nullptr);
  if (!ok) {
    // A failed drop reports no action, so the source does not remove anything.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    viewport()->update();
    return;
  }
  event->setDropAction(bMove ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  setFocus(Qt::OtherFocusReason);
  AfterCommand(before);
}

// --- Focus, timers ---------------------------------------------------------------------------------------------------

void CEditorView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Gaining focus shows the caret at once and starts blinking.
  m_bCaretOn = true;
  UpdateCaretBlink();
  viewport()->update();
}

void CEditorView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Losing focus cancels any mouse gesture and stops scrolling and blinking. The repaint draws the
  // selection in its inactive colour.
  m_mouseMode = EMouseMode::None;
  m_scrollTimer.stop();
  m_caretTimer.stop();
  viewport()->update();
}

void CEditorView::changeEvent(QEvent* event) {
  // System colours are read from the palette on each paint, so a palette or style change only
  // needs a repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
  if (event->type() == QEvent::FontChange) UpdateMetrics();
  QAbstractScrollArea::changeEvent(event);
}

void CEditorView::UpdateCaretBlink() {
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (flash > 0 && hasFocus()) {
    // Toggling at half the flash time makes one full cycle last the platform's flash time: 1000 ms
    // toggles every 500 ms.
    m_caretTimer.start(flash / 2, this);
  } else {
    // A flash time of zero or less stops blinking, leaving the caret in its current state.
    m_caretTimer.stop();
  }
}

void CEditorView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_caretTimer.timerId()) {
    m_bCaretOn = !m_bCaretOn;
    const QPoint at = PointFromPosition(m_controller->Caret());
    // Only the caret's cell, with a pixel on each side, is repainted on each blink.
    if (at.y() >= 0) viewport()->update(QRect(at.x() - 1, at.y(), m_nCharWidth + 2, m_nLineHeight));
  } else if (event->timerId() == m_highlightTimer.timerId()) {
    m_highlightTimer.stop();
    m_controller->ClearHighlight();
    viewport()->update();
  } else if (event->timerId() == m_scrollTimer.timerId()) {
    const QPoint pt = m_lastMouse;
    // Each tick scrolls one line or column toward the pointer and extends the selection to it, so
    // the selection keeps growing while the mouse rests outside.
    if (pt.y() < 0) m_controller->ScrollLines(-1);
    else if (pt.y() >= viewport()->height()) m_controller->ScrollLines(1);
    if (pt.x() < GetMarginWidth() && m_controller->FirstVisibleColumn() > 0)
      m_controller->ScrollToColumn(m_controller->FirstVisibleColumn() - 1);
    else if (pt.x() >= viewport()->width())
      m_controller->ScrollToColumn(m_controller->FirstVisibleColumn() + 1);
    ExtendMouseSelection(pt);
  } else {
    // Timers of derived views that are not handled earlier end up here.
    QAbstractScrollArea::timerEvent(event);
  }
}

}  // namespace morvane::gui
