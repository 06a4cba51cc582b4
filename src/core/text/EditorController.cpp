/*
 * Drives one view of a CEditorText. It keeps the caret and anchor, stream or column selection,
 * scrolling, a bracket or statement highlight, a pending drag source and the navigation history,
 * and turns commands, typing, clipboard and drag-and-drop into calls on the text. Each edit runs
 * inside BeginUndoGroup/EndUndoGroup and then places the selection through SetSelection, which
 * repaints, scrolls and notifies the host. Attach registers the controller with the text, which
 * calls back through OnTextChanged and OnAdjustPositions. Colouring keeps m_ends, the scanner
 * state at the end of each line, built lazily from the top and repaired after edits; bracket
 * matching, outlining and RTF copy read character classes from it.
 */
#include "core/text/EditorController.h"

#include <algorithm>
#include <climits>

#include "core/base/Format.h"
#include "core/text/TextFormat.h"

namespace morvane {

namespace {

// Upper bounds on the lines a statement highlight or bracket search may walk, so one lookup stays
// bounded in a very long file.
constexpr std::int32_t kMaxStatementLines = 32768;
constexpr std::int32_t kMaxBracketLines = 32768;

// UTF-16 surrogate ranges; stream positions are kept off the second half of a pair.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsOpener(char16_t c) { return c == u'(' || c == u'[' || c == u'{' || c == u'<'; }
bool IsCloser(char16_t c) { return c == u')' || c == u']' || c == u'}' || c == u'>'; }
bool IsQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }
// Gives the other bracket of a pair; other characters, quotes included, map to themselves.
char16_t Partner(char16_t c) {
  switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'<': return u'>';
    case u'>': return u'<';
    default: return c;
  }
}

// Strips trailing CR and LF.
StringView WithoutTrailingBreaks(StringView s) {
  while (!s.empty() && (s.back() == u'\r' || s.back() == u'\n')) s.remove_suffix(1);
  return s;
}

// True when a CR or an LF appears anywhere in s.
bool HasLineBreak(StringView s) { return s.find_first_of(u"\r\n") != StringView::npos; }

}  // namespace

// The scanner is held by reference and shared with whoever passed it, so it must outlive the
// controller.
CEditorController::CEditorController(CColouringScanner& scanner) : m_scanner(scanner) {}

CEditorController::~CEditorController() {
  // Detaching stops the text from calling back into a destroyed view.
  if (m_pText) m_pText->DetachView(this);
}

void CEditorController::Attach(CEditorText* pText) {
  // Attaching the same text again is a no-op, so the view state survives. Otherwise the old text
  // is left, the scanner takes the new text's tab size, and ResetView clears the caret, scroll
  // position, history and colour cache, all of which belonged to the old text.
  if (m_pText == pText) return;
  if (m_pText) m_pText->DetachView(this);
  m_pText = pText;
  if (m_pText) {
    m_pText->AttachView(this);
    auto settings = m_scanner.Settings();
    settings.nTabSize = m_pText->GetTabSize();
    m_scanner.SetSettings(std::move(settings));
  }
  ResetView();
}

void CEditorController::SetScannerSettings(CColouringScanner::TSettings settings) {
  // The text's tab size always wins over the one passed in; the colour cache is dropped because
  // every line end state may differ under new settings.
  if (m_pText) settings.nTabSize = m_pText->GetTabSize();
  m_scanner.SetSettings(std::move(settings));
  m_ends.clear();
  if (m_pHost) m_pHost->InvalidateLines(0, -1);
}

void CEditorController::ResetView() {
  m_anchor = m_caret = TPosition{};
  m_bColumnMode = false;
  m_nPreferredColumn = 0;
  m_nFirstLine = 0;
  m_nFirstColumn = 0;
  m_highlight = THighlight{};
  m_drag = TDragSource{};
  m_ends.clear();
  m_nLineCount = m_pText ? m_pText->GetLineCount() : 0;
  m_history.Clear();
  // History is seeded with one entry at the default position, so navigation always has a starting
  // point.
  m_history.Record({}, {});
  Changed();
  if (m_pHost) {
    m_pHost->LayoutChanged();
    m_pHost->InvalidateLines(0, -1);
  }
}

void CEditorController::Changed() {
  // The counter moves on every selection or mode change, so a poller can tell whether anything
  // changed.
  ++m_nChangeCounter;
  if (m_pHost) m_pHost->SelectionChanged();
}

// --- Positions ---------------------------------------------------------------------------

TPosition CEditorController::Clamp(TPosition p) const {
  if (!m_pText) return {};
  const std::int32_t count = m_pText->GetLineCount();
  p.nLine = std::clamp(p.nLine, 0, std::max(0, count - 1));
  p.nColumn = std::clamp(p.nColumn, 0, m_pText->GetLineLength(p.nLine));
  return p;
}

TPosition CEditorController::Snap(TPosition p) const {
  p = Clamp(p);
  // Example: a line holding 'a' and then a surrogate pair has units a, D83D, DE00; column 2 sits
  // inside the pair and snaps to 1. Column 0 and the line end need no check.
  if (p.nColumn > 0 && p.nColumn < m_pText->GetLineLength(p.nLine)) {
    const char16_t* s = m_pText->GetLineText(p.nLine);
    if (IsLowSurrogate(s[p.nColumn]) && IsHighSurrogate(s[p.nColumn - 1])) --p.nColumn;
  }
  return p;
}

std::int32_t CEditorController::DisplayColumn(TPosition p) const {
  return m_pText ? m_pText->CharToColumn(p.nLine, p.nColumn) : 0;
}

TPosition CEditorController::AtColumn(std::int32_t nVisualLine, std::int32_t nColumn, bool bBeyondEnd) const {
  // Negative display columns count as 0; bBeyondEnd lets the result lie past the line's text, as
  // column selection needs.
  return m_pText->ColumnToPosition(nVisualLine, std::max(0, nColumn), bBeyondEnd);
}

std::int32_t CEditorController::VisualLine(std::int32_t nLine) const {
  if (!m_pText) return 0;
  nLine = std::clamp(nLine, 0, std::max(0, m_pText->GetLineCount() - 1));
  while (nLine > 0 && (m_pText->GetLineFlags(nLine) & LineFlag::Hidden)) --nLine;
  return nLine;
}

std::int32_t CEditorController::NextVisibleLine(std::int32_t nLine) const {
  const std::int32_t count = m_pText->GetLineCount();
  std::int32_t n = nLine + 1;
  while (n < count && (m_pText->GetLineFlags(n) & LineFlag::Hidden)) ++n;
  return n < count ? n : -1;
}

std::int32_t CEditorController::PreviousVisibleLine(std::int32_t nLine) const {
  if (nLine <= 0) return -1;
  return VisualLine(nLine - 1);
}

std::int32_t CEditorController::MoveVisibleLines(std::int32_t nLine, std::int32_t nDelta) const {
  std::int32_t line = VisualLine(nLine);
  for (; nDelta > 0; --nDelta) {
    const std::int32_t n = NextVisibleLine(line);
    if (n < 0) break;
    line = n;
  }
  for (; nDelta < 0; ++nDelta) {
    const std::int32_t n = PreviousVisibleLine(line);
    if (n < 0) break;
    line = n;
  }
  return line;
}

// Returns up to nCount visual line numbers starting from nFirst's visual line; a collapsed region
// takes a single entry.
std::vector<std::int32_t> CEditorController::VisibleLines(std::int32_t nFirst, std::int32_t nCount) const {
  std::vector<std::int32_t> out;
  if (!m_pText || nCount <= 0) return out;
  std::int32_t line = VisualLine(nFirst);
  while (line >= 0 && static_cast<std::int32_t>(out.size()) < nCount) {
    out.push_back(line);
    line = NextVisibleLine(line);
  }
  return out;
}

std::vector<CEditorController::TSegment> CEditorController::Segments(std::int32_t nVisualLine) const {
  std::vector<TSegment> out;
  if (!m_pText || nVisualLine < 0 || nVisualLine >= m_pText->GetLineCount()) return out;
  TPosition cur{0, nVisualLine};
  // A line where no region starts, or a text without regions, is drawn as one piece.
  if (!(m_pText->GetLineFlags(nVisualLine) & LineFlag::RegionStart) || m_pText->GetRegionCount() == 0) {
    out.push_back({nVisualLine, 0, m_pText->GetLineLength(nVisualLine), -1});
    return out;
  }
  const std::int32_t total = m_pText->GetMarkCount();
  // Regions are the last GetRegionCount() marks, so only those are searched.
  const std::int32_t firstRegion = total - m_pText->GetRegionCount();
  // Each pass consumes one region, so total + 1 passes bound the loop.
  for (std::int32_t guard = 0; guard <= total; ++guard) {
    std::int32_t found = -1;
    for (std::int32_t i = firstRegion; i < total; ++i) {
      const CEditorText::TMark* m = m_pText->GetMark(i);
      // Takes the first region in mark order that is not empty and starts on the current line at
      // or after the current column.
      if (m && m->start.nLine == cur.nLine && cur <= m->start && m->start < m->end) {
        found = i;
        break;
      }
    }
    const std::int32_t len = m_pText->GetLineLength(cur.nLine);
    if (found < 0) {
      out.push_back({cur.nLine, cur.nColumn, std::max(cur.nColumn, len), -1});
      break;
    }
    const CEditorText::TMark* m = m_pText->GetMark(found);
    out.push_back({cur.nLine, cur.nColumn, std::min(m->start.nColumn, len), -1});
    out.push_back({m->start.nLine, m->start.nColumn, m->start.nColumn, found});
    // Clamped, so a region end past the text still gives a valid point to continue from.
    cur = Clamp(m->end);
  }
  return out;
}

// A column past any real width asks for the end of the visual line, and false keeps it out of
// virtual space.
TPosition CEditorController::LineEndPosition(std::int32_t nLine) const {
  return AtColumn(VisualLine(nLine), INT_MAX / 2, false);
}

// Steps one character left, taking a surrogate pair as one. On a hidden line or one where a region
// starts, display column 0 goes to the previous visible line's end, and a position at the end of a
// region on this visual line goes to the region's start, jumping over the stub.
TPosition CEditorController::CharLeft(TPosition p) const {
  const std::int32_t visual = VisualLine(p.nLine);
  if (m_pText->GetLineFlags(p.nLine) & (LineFlag::RegionStart | LineFlag::Hidden)) {
    const std::int32_t dc = DisplayColumn(p);
    if (dc == 0) {
      const std::int32_t prev = PreviousVisibleLine(visual);
      return prev < 0 ? p : LineEndPosition(prev);
    }
    // A position right after a stub goes to the region's start.
    const std::int32_t total = m_pText->GetMarkCount();
    for (std::int32_t i = total - m_pText->GetRegionCount(); i < total; ++i) {
      const CEditorText::TMark* m = m_pText->GetMark(i);
      if (m && m->end == p && VisualLine(m->start.nLine) == visual) return m->start;
    }
  }
  if (p.nColumn == 0) {
    const std::int32_t prev = PreviousVisibleLine(visual);
    return prev < 0 ? p : LineEndPosition(prev);
  }
  const char16_t* s = m_pText->GetLineText(p.nLine);
  std::int32_t c = std::min(p.nColumn, m_pText->GetLineLength(p.nLine)) - 1;
  // Example: with a pair at columns 3-4 and the position at 5, c starts at 4 and moves to 3.
  if (c > 0 && IsLowSurrogate(s[c]) && IsHighSurrogate(s[c - 1])) --c;
  return {c, p.nLine};
}

// On a line where a region starts, a position at the region's start jumps to its clamped end,
// passing the stub.
TPosition CEditorController::CharRight(TPosition p) const {
  if (m_pText->GetLineFlags(p.nLine) & (LineFlag::RegionStart | LineFlag::Hidden)) {
    const std::int32_t total = m_pText->GetMarkCount();
    for (std::int32_t i = total - m_pText->GetRegionCount(); i < total; ++i) {
      const CEditorText::TMark* m = m_pText->GetMark(i);
      if (m && m->start == p) return Clamp(m->end);
    }
  }
  const std::int32_t len = m_pText->GetLineLength(p.nLine);
  if (p.nColumn >= len) {
    const std::int32_t next = NextVisibleLine(VisualLine(p.nLine));
    // A region's end line continues its visual line: its end is the visual line's end.
    return next < 0 ? TPosition{len, p.nLine} : TPosition{0, next};
  }
  const char16_t* s = m_pText->GetLineText(p.nLine);
  std::int32_t c = p.nColumn + 1;
  if (c < len && IsLowSurrogate(s[c]) && IsHighSurrogate(s[c - 1])) ++c;
  return {c, p.nLine};
}

// Measured on the visual line, so on a hidden line Home works on the region's start line.
TPosition CEditorController::FirstNonBlank(std::int32_t nLine) const {
  const std::int32_t line = VisualLine(nLine);
  const char16_t* s = m_pText->GetLineText(line);
  const std::int32_t len = m_pText->GetLineLength(line);
  std::int32_t c = 0;
  while (c < len && IsBlank(s[c])) ++c;
  return {c, line};
}

// Only ASCII letters, digits and underscore count; other characters, non-ASCII letters included,
// count as punctuation unless IsBlank accepts them.
bool CEditorController::IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Skips blanks to the left, then one run of word characters or one run of other non-blank
// characters. Example: in "call(x" with the position at column 5, the run "(" is passed and the
// result is column 4. At column 0 the result is the previous visible line's end.
TPosition CEditorController::WordLeft(TPosition p) const {
  p = Clamp(p);
  if (p.nColumn == 0) {
    const std::int32_t prev = PreviousVisibleLine(VisualLine(p.nLine));
    return prev < 0 ? p : LineEndPosition(prev);
  }
  const char16_t* s = m_pText->GetLineText(p.nLine);
  std::int32_t c = p.nColumn;
  while (c > 0 && IsBlank(s[c - 1])) --c;
  if (c > 0 && IsWordChar(s[c - 1])) {
    while (c > 0 && IsWordChar(s[c - 1])) --c;
  } else {
    while (c > 0 && !IsWordChar(s[c - 1]) && !IsBlank(s[c - 1])) --c;
  }
  return {c, p.nLine};
}

// Passes the run at the position and then the blanks after it, so the result is the start of the
// next run. Example: in "foo  bar", column 1 gives column 5. At or past the line end the result is
// column 0 of the next visible line.
TPosition CEditorController::WordRight(TPosition p) const {
  p = Clamp(p);
  const std::int32_t len = m_pText->GetLineLength(p.nLine);
  if (p.nColumn >= len) {
    const std::int32_t next = NextVisibleLine(VisualLine(p.nLine));
    return next < 0 ? p : TPosition{0, next};
  }
  const char16_t* s = m_pText->GetLineText(p.nLine);
  std::int32_t c = p.nColumn;
  if (IsWordChar(s[c])) {
    while (c < len && IsWordChar(s[c])) ++c;
  } else if (!IsBlank(s[c])) {
    while (c < len && !IsWordChar(s[c]) && !IsBlank(s[c])) ++c;
  }
  while (c < len && IsBlank(s[c])) ++c;
  return {c, p.nLine};
}

// Skips blanks first and then one run, so the result is the end of the next run, which
// DeleteWordEnd relies on. Example: in "foo  bar", column 3 gives column 8.
TPosition CEditorController::WordEnd(TPosition p) const {
  p = Clamp(p);
  const std::int32_t len = m_pText->GetLineLength(p.nLine);
  if (p.nColumn >= len) {
    const std::int32_t next = NextVisibleLine(VisualLine(p.nLine));
    return next < 0 ? p : TPosition{0, next};
  }
  const char16_t* s = m_pText->GetLineText(p.nLine);
  std::int32_t c = p.nColumn;
  while (c < len && IsBlank(s[c])) ++c;
  if (c < len && IsWordChar(s[c])) {
    while (c < len && IsWordChar(s[c])) ++c;
  } else {
    while (c < len && !IsWordChar(s[c]) && !IsBlank(s[c])) ++c;
  }
  return {c, p.nLine};
}

// A word character on either side widens the range both ways; otherwise a single non-blank
// character to the right is taken; between blanks the range is empty.
std::pair<TPosition, TPosition> CEditorController::WordAt(TPosition p) const {
  p = Clamp(p);
  const char16_t* s = m_pText->GetLineText(p.nLine);
  const std::int32_t len = m_pText->GetLineLength(p.nLine);
  std::int32_t b = p.nColumn;
  std::int32_t e = p.nColumn;
  if ((e < len && IsWordChar(s[e])) || (b > 0 && IsWordChar(s[b - 1]))) {
    while (b > 0 && IsWordChar(s[b - 1])) --b;
    while (e < len && IsWordChar(s[e])) ++e;
  } else if (e < len && !IsBlank(s[e])) {
    ++e;  // a single other character
  }
  return {{b, p.nLine}, {e, p.nLine}};
}

// --- Selection and scrolling ----------------------------------------------------------------

void CEditorController::SetSelection(TPosition anchor, TPosition caret, bool bUpdatePreferred, bool bEnsureVisible,
                                     bool bRecord, std::optional<bool> columnMode) {
  // With no explicit mode, a selection started from an empty one takes column mode from the Alt
  // key, and an existing selection keeps its mode. Column positions keep virtual space past the
  // line end but stay on real lines; stream positions are clamped and snapped.
  if (!m_pText) return;
  const bool bWasEmpty = m_anchor == m_caret;
  bool bColumn = m_bColumnMode;
  if (columnMode) {
    bColumn = *columnMode;
  } else if (bWasEmpty && m_pHost) {
    bColumn = m_pHost->IsAltDown();
  }
  if (bColumn) {
    const std::int32_t last = std::max(0, m_pText->GetLineCount() - 1);
    anchor.nLine = std::clamp(anchor.nLine, 0, last);
    caret.nLine = std::clamp(caret.nLine, 0, last);
    anchor.nColumn = std::max(0, anchor.nColumn);
    caret.nColumn = std::max(0, caret.nColumn);
  } else {
    anchor = Snap(anchor);
    caret = Snap(caret);
  }
  const TPosition oldAnchor = m_anchor;
  const TPosition oldCaret = m_caret;
  const bool bOldColumn = m_bColumnMode;
  m_anchor = anchor;
  m_caret = caret;
  m_bColumnMode = bColumn;
  if (bUpdatePreferred) m_nPreferredColumn = DisplayColumn(caret);
  // When a selection existed, exists now or changed mode, every line between the old and new ends
  // is repainted; a plain caret move repaints only the lines between the old and new caret.
  if (m_pHost) {
    if (bOldColumn != bColumn || oldAnchor != oldCaret || anchor != caret) {
      const std::int32_t lo = std::min({oldAnchor.nLine, oldCaret.nLine, anchor.nLine, caret.nLine});
      const std::int32_t hi = std::max({oldAnchor.nLine, oldCaret.nLine, anchor.nLine, caret.nLine});
      m_pHost->InvalidateLines(VisualLine(lo), hi);
    } else {
      m_pHost->InvalidateLines(VisualLine(std::min(oldCaret.nLine, caret.nLine)), std::max(oldCaret.nLine, caret.nLine));
    }
  }
  if (bEnsureVisible) EnsureVisible(caret);
  if (bRecord) RecordNavigation(anchor, caret);
  Changed();
}

// Leaving column mode snaps the ends, which may lie in virtual space, back into the text.
void CEditorController::SetColumnMode(bool bColumn) {
  if (m_bColumnMode == bColumn) return;
  m_bColumnMode = bColumn;
  if (!bColumn) {
    m_anchor = Snap(m_anchor);
    m_caret = Snap(m_caret);
  }
  if (m_pHost) m_pHost->InvalidateLines(VisualLine(SelectionStart().nLine), SelectionEnd().nLine);
  Changed();
}

// Display columns sorted, so the block is the same whichever corner holds the caret.
std::pair<std::int32_t, std::int32_t> CEditorController::BlockColumns() const {
  const std::int32_t a = DisplayColumn(m_anchor);
  const std::int32_t c = DisplayColumn(m_caret);
  return {std::min(a, c), std::max(a, c)};
}

// Display columns to paint on a visual line. Column mode uses the block's columns. Stream mode
// runs from the start column on the first line to the end column on the last, and to one past the
// line width on lines in between, which marks the selected line break.
std::pair<std::int32_t, std::int32_t> CEditorController::SelectedColumns(std::int32_t nLine) const {
  if (!m_pText || m_anchor == m_caret) return {0, 0};
  const TPosition s = SelectionStart();
  const TPosition e = SelectionEnd();
  const std::int32_t vs = VisualLine(s.nLine);
  const std::int32_t ve = VisualLine(e.nLine);
  if (nLine < vs || nLine > ve) return {0, 0};
  if (m_bColumnMode) return BlockColumns();
  const std::int32_t first = nLine == vs ? DisplayColumn(s) : 0;
  const std::int32_t last = nLine == ve ? DisplayColumn(e) : m_pText->LineWidth(nLine) + 1;
  return {first, last};
}

void CEditorController::SetVisibleSize(std::int32_t nLines, std::int32_t nColumns) {
  // At least one line and one column, so the page and scroll arithmetic never works with zero.
  m_nVisibleLines = std::max(1, nLines);
  m_nVisibleColumns = std::max(1, nColumns);
}

void CEditorController::ScrollToLine(std::int32_t nLine) {
  if (!m_pText) return;
  const std::int32_t line = VisualLine(std::max(0, nLine));
  if (line == m_nFirstLine) return;
  m_nFirstLine = line;
  if (m_pHost) m_pHost->Scrolled();
}

void CEditorController::ScrollToColumn(std::int32_t nColumn) {
  nColumn = std::max(0, nColumn);
  if (nColumn == m_nFirstColumn) return;
  m_nFirstColumn = nColumn;
  if (m_pHost) m_pHost->Scrolled();
}

// Example: 100 lines with none hidden and 20 visible give lastTop 80, so a target of 90 becomes
// 80. Taking the max with the current top means a downward scroll never moves up when the view is
// already below lastTop.
void CEditorController::ScrollLines(std::int32_t nDelta) {
  if (!m_pText) return;
  // Never scroll past the point where the last line is the bottom row.
  std::int32_t target = MoveVisibleLines(m_nFirstLine, nDelta);
  if (nDelta > 0) {
    const std::int32_t lastTop = MoveVisibleLines(m_pText->GetLineCount() - 1, -(m_nVisibleLines - 1));
    if (target > lastTop) target = std::max(m_nFirstLine, lastTop);
  }
  ScrollToLine(target);
}

void CEditorController::EnsureVisible(TPosition pos) {
  if (!m_pText) return;
  const std::int32_t line = VisualLine(pos.nLine);
  // A line above the view becomes the top; a line below it becomes the bottom row, found by
  // counting visible lines up from it.
  if (line < m_nFirstLine) {
    ScrollToLine(line);
  } else {
    const std::int32_t top = MoveVisibleLines(line, -(m_nVisibleLines - 1));
    if (top > m_nFirstLine) ScrollToLine(top);
  }
  const std::int32_t col = DisplayColumn(pos);
  // A 4-column margin is kept. Example: with 80 visible columns starting at 0 and the caret at
  // column 85, the view scrolls to 9, leaving the caret 76 columns in.
  if (col < m_nFirstColumn) {
    ScrollToColumn(std::max(0, col - 4));
  } else if (col >= m_nFirstColumn + m_nVisibleColumns) {
    ScrollToColumn(col - m_nVisibleColumns + 4);
  }
}

// --- Commands ---------------------------------------------------------------------------------

void CEditorController::MoveCaret(TPosition caret, bool bShift, bool bAlt, bool bRecord, bool bUpdatePreferred) {
  // Shift extends from the anchor, as a column selection when Alt is held or a column selection is
  // already being extended. Without Shift the selection collapses and the bracket at the caret is
  // highlighted.
  if (bShift) {
    const bool bColumn = bAlt || (m_bColumnMode && HasSelection());
    SetSelection(m_anchor, caret, bUpdatePreferred, true, bRecord, bColumn);
  } else {
    SetSelection(caret, caret, bUpdatePreferred, true, bRecord, false);
    TryHighlight();
  }
}

void CEditorController::VerticalMove(std::int32_t nTargetLine, bool bShift, bool bAlt) {
  const bool bColumn = bShift && (bAlt || (m_bColumnMode && HasSelection()));
  // Moves to the preferred display column rather than the current one, and keeps it, so passing a
  // short line does not lose the column. In column selection the target may lie in virtual space.
  MoveCaret(AtColumn(nTargetLine, m_nPreferredColumn, bColumn), bShift, bAlt, true, false);
}

bool CEditorController::CanExecute(ECommand command) const {
  if (!m_pText) return false;
  switch (command) {
    // Undo and redo also need a writable text; the navigation and bookmark commands need something
    // to go to.
    case ECommand::Undo: return m_pText->CanUndo() && !m_pText->IsReadOnly();
    case ECommand::Redo: return m_pText->CanRedo() && !m_pText->IsReadOnly();
    case ECommand::NextBookmark:
    case ECommand::PreviousBookmark:
    case ECommand::ClearBookmarks: return m_pText->HasBookmarks();
    case ECommand::NavigateBackward: return m_history.CanGoBackward();
    case ECommand::NavigateForward: return m_history.CanGoForward();
    case ECommand::Delete:
    case ECommand::DeleteWordEnd:
    case ECommand::Backspace:
    case ECommand::DeleteWordStart:
    case ECommand::DeleteToLineEnd: return !m_pText->IsReadOnly();
    default: return true;
  }
}

bool CEditorController::Execute(ECommand command, bool bShift, bool bAlt) {
  if (!m_pText) return false;
  const TPosition caret = m_caret;
  switch (command) {
    case ECommand::Left:
      // A stream selection without Shift collapses to its start instead of moving.
      if (HasSelection() && !bShift && !m_bColumnMode) {
        MoveCaret(SelectionStart(), false, false, true);
      } else if (m_bColumnMode || (bShift && bAlt)) {
        // In column mode, or with Shift+Alt, the caret moves by display column and may enter
        // virtual space; at column 0 without Shift it only collapses the selection.
        const std::int32_t dc = DisplayColumn(caret);
        if (dc == 0 && !bShift) {
          MoveCaret(caret, false, false, true);
        } else {
          MoveCaret(AtColumn(VisualLine(caret.nLine), dc - 1, true), bShift, bAlt, true);
        }
      } else {
        MoveCaret(CharLeft(caret), bShift, bAlt, true);
      }
      return true;
    case ECommand::Right:
      if (HasSelection() && !bShift && !m_bColumnMode) {
        MoveCaret(SelectionEnd(), false, false, true);
      } else if (m_bColumnMode || (bShift && bAlt)) {
        const std::int32_t dc = DisplayColumn(caret);
        MoveCaret(AtColumn(VisualLine(caret.nLine), dc + 1, true), bShift, bAlt, true);
      } else {
        MoveCaret(CharRight(Clamp(caret)), bShift, bAlt, true);
      }
      return true;
    case ECommand::WordLeft: MoveCaret(WordLeft(caret), bShift, bAlt, true); return true;
    case ECommand::WordRight: MoveCaret(WordRight(caret), bShift, bAlt, true); return true;
    case ECommand::Home: {
      const TPosition first = FirstNonBlank(caret.nLine);
      // Home alternates between the first non-blank and column 0 of the visual line.
      MoveCaret(Clamp(caret) == first ? TPosition{0, first.nLine} : first, bShift, bAlt, true);
      return true;
    }
    case ECommand::End: MoveCaret(LineEndPosition(caret.nLine), bShift, bAlt, true); return true;
    case ECommand::Up: {
      const std::int32_t prev = PreviousVisibleLine(VisualLine(caret.nLine));
      if (prev >= 0) VerticalMove(prev, bShift, bAlt);
      return true;
    }
    case ECommand::Down: {
      const std::int32_t next = NextVisibleLine(VisualLine(caret.nLine));
      if (next >= 0) VerticalMove(next, bShift, bAlt);
      return true;
    }
    case ECommand::PageUp:
    case ECommand::PageDown: {
      // A page is one line less than the view, at least 1. The view scrolls first and the caret
      // moves by the same count, so it stays near the same row.
      const std::int32_t n = std::max(1, m_nVisibleLines - 1) * (command == ECommand::PageUp ? -1 : 1);
      ScrollLines(n);
      VerticalMove(MoveVisibleLines(caret.nLine, n), bShift, bAlt);
      return true;
    }
    case ECommand::TextStart: MoveCaret({0, 0}, bShift, bAlt, true); return true;
    case ECommand::TextEnd: {
      const std::int32_t last = m_pText->GetLineCount() - 1;
      MoveCaret(LineEndPosition(last), bShift, bAlt, true);
      return true;
    }
    case ECommand::ScrollUp: ScrollLines(-1); return true;
    case ECommand::ScrollDown: ScrollLines(1); return true;
    case ECommand::ToggleOverwrite: m_bOverwrite = !m_bOverwrite; Changed(); return true;
    case ECommand::SelectWord: {
      const auto [b, e] = WordAt(caret);
      SetSelection(b, e, true, true, false, false);
      return true;
    }
    case ECommand::GoToBracket: {
      // Tries the character at the caret first, then the one before it, so the caret may sit on
      // either side of a bracket.
      TPosition at = Clamp(caret);
      std::optional<TPosition> partner = FindMatchingBracket(at);
      if (!partner && at.nColumn > 0) {
        at.nColumn -= 1;
        partner = FindMatchingBracket(at);
      }
      if (!partner) return false;
      // With Shift both brackets are included: CharRight of the later one ends the selection just
      // after it.
      if (bShift) {
        const TPosition lo = std::min(at, *partner);
        const TPosition hi = std::max(at, *partner);
        SetSelection(lo, CharRight(hi), true, true, true, false);
      } else {
        SetSelection(*partner, *partner, true, true, true, false);
      }
      return true;
    }
    case ECommand::CollapseAll: return CollapseAll();
    case ECommand::ExpandAll: return ExpandAll();
    case ECommand::SelectAll: {
      const std::int32_t last = m_pText->GetLineCount() - 1;
      SetSelection({0, 0}, {m_pText->GetLineLength(last), last}, true, true, false, false);
      return true;
    }
    case ECommand::Delete:
      if (HasSelection()) return DeleteSelection(UndoAction::Delete);
      // Without a selection, Delete removes one character by CharRight's rules, which at a line
      // end is the line break.
      return DeleteRange(Clamp(caret), CharRight(Clamp(caret)), UndoAction::Delete);
    case ECommand::DeleteWordEnd:
      if (HasSelection()) return DeleteSelection(UndoAction::Delete);
      return DeleteRange(Clamp(caret), WordEnd(caret), UndoAction::Delete);
    case ECommand::Backspace:
      if (HasSelection()) return DeleteSelection(UndoAction::Backspace);
      return DeleteRange(CharLeft(Clamp(caret)), Clamp(caret), UndoAction::Backspace);
    case ECommand::DeleteWordStart:
      if (HasSelection()) return DeleteSelection(UndoAction::Delete);
      return DeleteRange(WordLeft(caret), Clamp(caret), UndoAction::Delete);
    // Deletes from the caret's display column to the end of each visible line of the selection,
    // all in one undo group, then puts the caret back at that column.
    case ECommand::DeleteToLineEnd: {
      if (m_pText->IsReadOnly()) return false;
      const std::int32_t col = DisplayColumn(caret);
      const std::int32_t first = VisualLine(SelectionStart().nLine);
      const std::int32_t last = VisualLine(SelectionEnd().nLine);
      m_pText->BeginUndoGroup(false, caret, UndoAction::DeleteToEndOfLine);
      for (std::int32_t line = first; line >= 0 && line <= last; line = NextVisibleLine(line)) {
        const TPosition from = AtColumn(line, col, false);
        const TPosition to = LineEndPosition(line);
        // Lines shorter than the column give an empty range and are skipped.
        if (from < to) m_pText->DeleteText(this, from, to, false, false, false, UndoAction::DeleteToEndOfLine);
      }
      m_pText->EndUndoGroup();
      const TPosition c = AtColumn(VisualLine(caret.nLine), col, false);
      SetSelection(c, c, true, true, false, false);
      return true;
    }
    case ECommand::Undo: return UndoRedo(true);
    case ECommand::Redo: return UndoRedo(false);
    case ECommand::ToggleBookmark: return ToggleBookmarks();
    case ECommand::NextBookmark: return GoToBookmark(1);
    case ECommand::PreviousBookmark: return GoToBookmark(-1);
    case ECommand::ClearBookmarks: return ClearBookmarks();
    case ECommand::NavigateBackward: return NavigateTo(m_history.Current() + 1);
    case ECommand::NavigateForward: return NavigateTo(m_history.Current() - 1);
  }
  return false;
}

// The text reports the range and mode that the undone or redone step touched, and that range
// becomes the selection.
bool CEditorController::UndoRedo(bool bUndo) {
  TPosition s;
  TPosition e;
  bool bColumn = false;
  const bool ok = bUndo ? m_pText->Undo(&s, &e, &bColumn) : m_pText->Redo(&s, &e, &bColumn);
  if (!ok) return false;
  SetSelection(s, e, true, true, true, bColumn);
  return true;
}

// An empty or reversed range does nothing. The true passed first to BeginUndoGroup is the same
// flag Type passes as bMerge.
bool CEditorController::DeleteRange(TPosition start, TPosition end, std::int32_t nAction) {
  if (m_pText->IsReadOnly() || !(start < end)) return false;
  m_pText->BeginUndoGroup(true, start, nAction);
  const bool ok = m_pText->DeleteText(this, start, end, false, false, false, nAction);
  m_pText->EndUndoGroup();
  if (ok) SetSelection(start, start, true, true, false, false);
  return ok;
}

// A column block is passed as its anchor and caret corners, unsorted. Afterwards it becomes a
// zero-width block at its left column on the same rows, so typing continues down the block.
bool CEditorController::DeleteSelection(std::int32_t nAction) {
  if (!m_pText || m_pText->IsReadOnly() || !HasSelection()) return false;
  const TPosition s = SelectionStart();
  const TPosition e = SelectionEnd();
  const bool bColumn = m_bColumnMode;
  m_pText->BeginUndoGroup(false, m_caret, nAction);
  const bool ok = m_pText->DeleteText(this, bColumn ? m_anchor : s, bColumn ? m_caret : e, bColumn, true, bColumn, nAction);
  m_pText->EndUndoGroup();
  if (!ok) return false;
  if (bColumn) {
    const std::int32_t left = BlockColumns().first;
    const TPosition a = AtColumn(VisualLine(m_anchor.nLine), left, true);
    const TPosition c = AtColumn(VisualLine(m_caret.nLine), left, true);
    SetSelection(a, c, true, true, false, true);
  } else {
    SetSelection(s, s, true, true, false, false);
  }
  return true;
}

// --- Typing ------------------------------------------------------------------------------------

bool CEditorController::Type(StringView text) {
  if (!m_pText || m_pText->IsReadOnly() || text.empty()) return false;
  // A column selection that spans several lines types on every one of them.
  if (m_bColumnMode && m_anchor.nLine != m_caret.nLine) return TypeOnBlock(text, UndoAction::Typing);
  const bool bBlank = text.size() == 1 && IsBlank(text[0]);
  // A lone blank, or typing that replaces a selection, opens its undo group without the merge
  // flag.
  const bool bMerge = !bBlank && !HasSelection();
  TPosition pos = Clamp(m_caret);
  m_pText->BeginUndoGroup(bMerge, pos, UndoAction::Typing);
  if (HasSelection()) {
    const TPosition s = SelectionStart();
    const TPosition e = SelectionEnd();
    // A one-line column selection: the block's text is removed and typing starts at its left
    // column.
    if (m_bColumnMode) {
      m_pText->DeleteText(this, m_anchor, m_caret, true, true, true, UndoAction::Typing);
      pos = Clamp(AtColumn(VisualLine(m_caret.nLine), BlockColumns().first, false));
    } else {
      m_pText->DeleteText(this, s, e, false, true, false, UndoAction::Typing);
      pos = s;
    }
  } else if (m_bOverwrite && pos.nColumn < m_pText->GetLineLength(pos.nLine)) {
    // Overwrite removes the character at the caret, a whole surrogate pair through CharRight; at
    // the line end it just inserts.
    m_pText->DeleteText(this, pos, CharRight(pos), false, false, false, UndoAction::Typing);
  }
  TPosition end = pos;
  const bool ok = m_pText->InsertText(this, pos, text, false, false, false, UndoAction::Typing, &end);
  m_pText->EndUndoGroup();
  if (!ok) return false;
  SetSelection(end, end, true, true, false, false);
  // Blanks never start a highlight.
  if (!bBlank) TryHighlight();
  return true;
}

// Works on every visible line between the selection's ends. The block's contents are deleted when
// it has width, then the text goes in at the left column, padded with spaces where a line is
// shorter. Example: left column 10 on a line of 6 units inserts 4 spaces, then the text. The
// selection before and after is recorded for undo and ends as a zero-width block just after the
// text.
bool CEditorController::TypeOnBlock(StringView text, std::int32_t nAction) {
  const auto [left, right] = BlockColumns();
  const std::int32_t first = VisualLine(SelectionStart().nLine);
  const std::int32_t last = VisualLine(SelectionEnd().nLine);
  const bool bAnchorFirst = m_anchor.nLine <= m_caret.nLine;
  m_pText->BeginUndoGroup(false, m_caret, nAction);
  m_pText->RecordSelection(false, true, m_anchor, m_caret, nAction);
  if (right > left) m_pText->DeleteText(this, m_anchor, m_caret, true, false, true, nAction);
  for (std::int32_t line = first; line >= 0 && line <= last; line = NextVisibleLine(line)) {
    TPosition at = AtColumn(line, left, true);
    const std::int32_t len = m_pText->GetLineLength(at.nLine);
    String piece;
    if (at.nColumn > len) {
      piece.assign(static_cast<std::size_t>(at.nColumn - len), u' ');
      at.nColumn = len;
    }
    piece += text;
    m_pText->InsertText(this, at, piece, false, false, false, nAction);
  }
  // The new column adds the text's UTF-16 unit count to the left column.
  const std::int32_t col = DisplayColumn(AtColumn(first, left, true)) + static_cast<std::int32_t>(text.size());
  const TPosition top = AtColumn(first, col, true);
  const TPosition bottom = AtColumn(last, col, true);
  m_pText->RecordSelection(true, true, bAnchorFirst ? top : bottom, bAnchorFirst ? bottom : top, nAction);
  m_pText->EndUndoGroup();
  SetSelection(bAnchorFirst ? top : bottom, bAnchorFirst ? bottom : top, true, true, false, true);
  return true;
}

bool CEditorController::Enter() {
  if (!m_pText || m_pText->IsReadOnly()) return false;
  TPosition pos = Clamp(m_caret);
  m_pText->BeginUndoGroup(false, pos, UndoAction::Enter);
  if (HasSelection()) {
    const TPosition s = SelectionStart();
    m_pText->DeleteText(this, m_bColumnMode ? m_anchor : s, m_bColumnMode ? m_caret : SelectionEnd(), m_bColumnMode,
                        true, m_bColumnMode, UndoAction::Enter);
    pos = m_bColumnMode ? Clamp(AtColumn(VisualLine(m_caret.nLine), BlockColumns().first, false)) : s;
  }
  TPosition end = pos;
  // Inserts a line break of the document's own kind.
  const bool ok = m_pText->InsertText(this, pos, LineEndText(m_pText->GetLineEnd()), false, true, false,
                                      UndoAction::Enter, &end);
  m_pText->EndUndoGroup();
  if (!ok) return false;
  SetSelection(end, end, true, true, false, false);
  // Auto-indent copies the leading blanks of the previous visible line in a second undo group,
  // after the caret has already moved to the new line.
  if (m_bAutoIndentAllowed && m_bAutoIndent) {
    const std::int32_t prev = PreviousVisibleLine(end.nLine);
    if (prev >= 0) {
      const char16_t* s = m_pText->GetLineText(prev);
      const std::int32_t len = m_pText->GetLineLength(prev);
      std::int32_t n = 0;
      while (n < len && IsBlank(s[n])) ++n;
      if (n > 0) {
        TPosition after = end;
        m_pText->BeginUndoGroup(false, end, UndoAction::AutoIndent);
        m_pText->InsertText(this, end, StringView(s, static_cast<std::size_t>(n)), false, true, false,
                            UndoAction::AutoIndent, &after);
        m_pText->EndUndoGroup();
        SetSelection(after, after, true, true, false, false);
      }
    }
  }
  return true;
}

// --- Clipboard -------------------------------------------------------------------------------------

TClipboardPayload CEditorController::Copy(const std::array<std::uint32_t, 47>* pRtfColors, StringView fontFace,
                                          int nHalfPoints) const {
  // Without a selection, the caret's whole visual line is copied with its line break and marked
  // bLines; the last line has no break, so the document's break is appended. RTF is built only
  // when colours are given.
  TClipboardPayload out;
  if (!m_pText) return out;
  TPosition s;
  TPosition e;
  bool bColumn = false;
  if (HasSelection()) {
    bColumn = m_bColumnMode;
    s = bColumn ? m_anchor : SelectionStart();
    e = bColumn ? m_caret : SelectionEnd();
    out.strText = m_pText->GetText(s, e, bColumn);
    out.bColumn = bColumn;
  } else {
    const std::int32_t line = VisualLine(m_caret.nLine);
    const std::int32_t next = NextVisibleLine(line);
    s = {0, line};
    if (next >= 0) {
      e = {0, next};
      out.strText = m_pText->GetText(s, e, false);
    } else {
      e = LineEndPosition(line);
      out.strText = m_pText->GetText(s, e, false);
      out.strText += LineEndText(m_pText->GetLineEnd());
    }
    out.bLines = true;
  }
  if (pRtfColors) out.strRtf = BuildRtf(*this, s, e, bColumn, *pRtfColors, fontFace, nHalfPoints);
  return out;
}

bool CEditorController::Cut() {
  if (!m_pText || m_pText->IsReadOnly()) return false;
  if (HasSelection()) return DeleteSelection(UndoAction::Cut);
  // Without a selection the caret's whole line goes, as Copy took it.
  const std::int32_t line = VisualLine(m_caret.nLine);
  const std::int32_t next = NextVisibleLine(line);
  TPosition s{0, line};
  TPosition e = next >= 0 ? TPosition{0, next} : LineEndPosition(line);
  if (next < 0 && line > 0) s = LineEndPosition(PreviousVisibleLine(line));
  // A text of one empty line leaves nothing to cut.
  if (!(s < e)) return false;
  m_pText->BeginUndoGroup(false, m_caret, UndoAction::Cut);
  const bool ok = m_pText->DeleteText(this, s, e, false, true, false, UndoAction::Cut);
  m_pText->EndUndoGroup();
  if (ok) {
    const TPosition c = next >= 0 ? TPosition{0, line} : s;
    SetSelection(c, c, true, true, false, false);
  }
  return ok;
}

bool CEditorController::Paste(const TClipboardPayload& data) {
  if (!m_pText || m_pText->IsReadOnly() || data.strText.empty()) return false;
  // A zero-width block, with equal left and right columns, and one line of plain text types that
  // text on every row of the block; trailing line breaks are dropped first.
  const bool bZeroWidthBlock = m_bColumnMode && HasSelection() && BlockColumns().first == BlockColumns().second;
  if (bZeroWidthBlock && !data.bColumn && !data.bLines && !HasLineBreak(WithoutTrailingBreaks(data.strText))) {
    const StringView piece = WithoutTrailingBreaks(data.strText);
    if (piece.empty()) return false;
    return TypeOnBlock(piece, UndoAction::Paste);
  }
  m_pText->BeginUndoGroup(false, m_caret, UndoAction::Paste);
  // A zero-width block keeps its rows; any other selection is removed first and the caret goes to
  // where it began.
  if (HasSelection() && !bZeroWidthBlock) {
    if (m_bColumnMode) {
      m_pText->DeleteText(this, m_anchor, m_caret, true, true, true, UndoAction::Paste);
      const TPosition left = AtColumn(VisualLine(SelectionStart().nLine), BlockColumns().first, true);
      m_anchor = m_caret = left;
    } else {
      const TPosition s = SelectionStart();
      m_pText->DeleteText(this, s, SelectionEnd(), false, true, false, UndoAction::Paste);
      m_anchor = m_caret = s;
    }
  }
  bool ok = false;
  // Whole lines go in at column 0 of the caret's visual line; the caret is then set from that line
  // number and the display column taken before the insert.
  if (data.bLines) {
    const std::int32_t line = VisualLine(m_caret.nLine);
    const std::int32_t col = DisplayColumn(m_caret);
    ok = m_pText->InsertText(this, {0, line}, data.strText, false, true, false, UndoAction::Paste);
    m_pText->EndUndoGroup();
    if (ok) {
      const TPosition c = AtColumn(VisualLine(line), col, false);
      SetSelection(c, c, true, true, false, false);
    }
    return ok;
  }
  // Column data goes in as a block whose top-left corner is the caret.
  if (data.bColumn) {
    TPosition at = m_caret;
    const std::int32_t len = m_pText->GetLineLength(at.nLine);
    if (at.nColumn > len) {
      // Fill the caret's virtual space so the block lands at its display column.
      const String pad(static_cast<std::size_t>(at.nColumn - len), u' ');
      m_pText->InsertText(this, {len, at.nLine}, pad, false, false, false, UndoAction::Paste);
    }
    TPosition end = at;
    ok = m_pText->InsertText(this, at, data.strText, true, true, true, UndoAction::Paste, &end);
    m_pText->EndUndoGroup();
    if (ok) SetSelection(end, end, true, true, false, false);
    return ok;
  }
  TPosition at = Clamp(m_caret);
  TPosition end = at;
  ok = m_pText->InsertText(this, at, data.strText, false, true, false, UndoAction::Paste, &end);
  m_pText->EndUndoGroup();
  // Only a plain paste records a navigation step.
  if (ok) SetSelection(end, end, true, true, true, false);
  return ok;
}

// Column mode tests the visual row and the display column, right edge excluded; stream mode tests
// start <= pos < end.
bool CEditorController::IsInSelection(TPosition pos) const {
  if (!HasSelection()) return false;
  if (m_bColumnMode) {
    const std::int32_t line = VisualLine(pos.nLine);
    if (line < VisualLine(SelectionStart().nLine) || line > VisualLine(SelectionEnd().nLine)) return false;
    const auto [l, r] = BlockColumns();
    const std::int32_t c = DisplayColumn(pos);
    return c >= l && c < r;
  }
  return SelectionStart() <= pos && pos < SelectionEnd();
}

// Remembers the dragged range; OnAdjustPositions keeps it current while the drop edits the text.
void CEditorController::BeginDrag() {
  m_drag.bActive = HasSelection();
  m_drag.bColumn = m_bColumnMode;
  m_drag.start = m_bColumnMode ? m_anchor : SelectionStart();
  m_drag.end = m_bColumnMode ? m_caret : SelectionEnd();
}

void CEditorController::EndDrag() { m_drag.bActive = false; }

bool CEditorController::Drop(const TClipboardPayload& data, TPosition pos, bool bMove, CEditorController* pSource) {
  if (!m_pText || m_pText->IsReadOnly() || data.strText.empty()) return false;
  // Only a move within the same text deletes the source here; other drops leave the source to
  // FinishMoveOut.
  const bool bFromSameText = pSource && pSource->m_pText == m_pText && pSource->m_drag.bActive;
  // Column data keeps its position, virtual space included; other data is clamped into the text.
  pos = data.bColumn ? pos : Clamp(pos);
  if (bFromSameText) {
    const TDragSource& src = pSource->m_drag;
    // Dropping onto the dragged text itself changes nothing.
    if (!src.bColumn && src.start <= pos && pos <= src.end) return false;
  }
  m_pText->BeginUndoGroup(false, m_caret, UndoAction::DragDrop);
  // The insertion moves the remembered source range (OnAdjustPositions), so the range
  // removed afterwards is still the dragged text, whichever pane it was dragged from.
  TPosition end = pos;
  bool ok = m_pText->InsertText(this, pos, data.strText, data.bColumn, true, data.bColumn, UndoAction::DragDrop, &end);
  TPosition start = pos;
  if (ok && bMove && bFromSameText) {
    TDragSource& src = pSource->m_drag;
    // Keep the inserted range up to date across the deletion.
    CEditorText::TDeleteContext del(src.start, src.end);
    // Deletes the remembered source range, which the insert has already shifted through
    // OnAdjustPositions.
    m_pText->DeleteText(this, src.start, src.end, src.bColumn, false, src.bColumn, UndoAction::DragDrop);
    if (!src.bColumn) {
      // For stream moves, start and end follow the deletion, so the final selection covers the
      // dropped text.
      del.Adjust(start, true);
      del.Adjust(end, false);
    }
    src.bActive = false;
    pSource->m_drag.bActive = false;
  }
  m_pText->EndUndoGroup();
  if (ok) SetSelection(start, end, true, true, true, data.bColumn);
  return ok;
}

// Deletes the drag source after it was dropped elsewhere; the drag is ended first, so a second
// call does nothing.
bool CEditorController::FinishMoveOut() {
  if (!m_drag.bActive || !m_pText || m_pText->IsReadOnly()) return false;
  m_drag.bActive = false;
  m_pText->BeginUndoGroup(true, m_drag.start, UndoAction::DragDrop);
  const bool ok = m_pText->DeleteText(this, m_drag.start, m_drag.end, m_drag.bColumn, true, m_drag.bColumn,
                                      UndoAction::DragDrop);
  m_pText->EndUndoGroup();
  if (ok) SetSelection(m_drag.start, m_drag.start, true, true, false, false);
  return ok;
}

// --- Brackets --------------------------------------------------------------------------------------

std::optional<TPosition> CEditorController::FindMatchingBracket(TPosition pos) const {
  // Brackets pair only with their own kind and only where the colour class is plain text, so
  // brackets inside strings and comments are skipped; depth counts same-kind brackets met on the
  // way. Example: in "(a(b)c)" from column 0, the '(' at 2 raises depth, the ')' at 4 lowers it,
  // and the ')' at 6 is returned. The search stops after kMaxBracketLines lines.
  if (!m_pText) return std::nullopt;
  pos = Clamp(pos);
  const std::int32_t len = m_pText->GetLineLength(pos.nLine);
  if (pos.nColumn >= len) return std::nullopt;
  const char16_t c = m_pText->GetLineText(pos.nLine)[pos.nColumn];
  std::vector<std::uint8_t> classes = LineClasses(pos.nLine);
  const std::uint8_t cls = classes[static_cast<std::size_t>(pos.nColumn)];
  const std::int32_t count = m_pText->GetLineCount();

  // For quotes, the run of units sharing the quote's class is the quoted text; a quote classed as
  // plain text or a comment has no partner.
  if (IsQuote(c)) {
    // A quote pairs with the other end of its quoted run.
    if (cls == kColourText || cls == kColourLineComment || cls == kColourBlockComment) return std::nullopt;
    // A quote opens its run when the class changes just before it, or, at column 0, when the line
    // does not start inside a string.
    const bool bOpening = pos.nColumn == 0 ? (GetStartState(pos.nLine).nState & TLineState::kString) == 0
                                           : classes[static_cast<std::size_t>(pos.nColumn - 1)] != cls;
    if (bOpening) {
      std::int32_t line = pos.nLine;
      std::int32_t i = pos.nColumn + 1;
      for (std::int32_t n = 0; n < kMaxBracketLines && line < count; ++n) {
        const char16_t* s = m_pText->GetLineText(line);
        const std::int32_t l = m_pText->GetLineLength(line);
        if (line != pos.nLine) classes = LineClasses(line);
        while (i < l && classes[static_cast<std::size_t>(i)] == cls) ++i;
        // When the run ended on this line or the text ended, the run's last unit must be the same
        // quote character and must not be the starting quote itself.
        if (i < l || line == count - 1) {
          const std::int32_t last = i - 1;
          if (last > (line == pos.nLine ? pos.nColumn : -1) && s[last] == c) return TPosition{last, line};
          return std::nullopt;
        }
        ++line;
        i = 0;
      }
      return std::nullopt;
    }
    // A closing quote: walk back to the run's start.
    std::int32_t line = pos.nLine;
    std::int32_t i = pos.nColumn - 1;
    for (std::int32_t n = 0; n < kMaxBracketLines && line >= 0; ++n) {
      const char16_t* s = m_pText->GetLineText(line);
      if (line != pos.nLine) classes = LineClasses(line);
      while (i >= 0 && classes[static_cast<std::size_t>(i)] == cls) --i;
      if (i >= 0 || line == 0 || m_pText->GetLineLength(line) == 0) {
        const std::int32_t first = i + 1;
        if (first < m_pText->GetLineLength(line) && s[first] == c && TPosition{first, line} < pos)
          return TPosition{first, line};
        return std::nullopt;
      }
      --line;
      i = m_pText->GetLineLength(line) - 1;
    }
    return std::nullopt;
  }

  if (!IsOpener(c) && !IsCloser(c)) return std::nullopt;
  if (cls != kColourText) return std::nullopt;  // inside a comment or a string
  const char16_t partner = Partner(c);
  // Openers search forward and closers backward.
  const int step = IsOpener(c) ? 1 : -1;
  int depth = 0;
  std::int32_t line = pos.nLine;
  std::int32_t i = pos.nColumn + step;
  for (std::int32_t n = 0; n < kMaxBracketLines; ++n) {
    const char16_t* s = m_pText->GetLineText(line);
    const std::int32_t l = m_pText->GetLineLength(line);
    if (line != pos.nLine) classes = LineClasses(line);
    for (; i >= 0 && i < l; i += step) {
      if (classes[static_cast<std::size_t>(i)] != kColourText) continue;
      if (s[i] == c) {
        ++depth;
      } else if (s[i] == partner) {
        if (depth == 0) return TPosition{i, line};
        --depth;
      }
    }
    line += step;
    if (line < 0 || line >= count) break;
    i = step > 0 ? 0 : m_pText->GetLineLength(line) - 1;
  }
  return std::nullopt;
}

void CEditorController::ClearHighlight() {
  if (m_highlight.nKind == kHighlightNone) return;
  const THighlight old = m_highlight;
  m_highlight = THighlight{};
  if (m_pHost) m_pHost->InvalidateLines(VisualLine(old.start.nLine), old.end.nLine);
}

bool CEditorController::TryHighlight() {
  ClearHighlight();
  // Only the character just left of the caret is considered.
  if (!m_pText || m_caret.nColumn == 0) return false;
  const TPosition caret = Clamp(m_caret);
  if (caret.nColumn == 0) return false;
  const TPosition at{caret.nColumn - 1, caret.nLine};
  const char16_t c = m_pText->GetLineText(at.nLine)[at.nColumn];
  // nKind records whether parentheses, other brackets or quotes matched.
  if (IsOpener(c) || IsCloser(c) || IsQuote(c)) {
    const std::optional<TPosition> partner = FindMatchingBracket(at);
    if (!partner) return false;
    m_highlight.nKind = IsQuote(c) ? kHighlightQuote : (c == u'(' || c == u')') ? kHighlightParen : kHighlightBracket;
    m_highlight.start = std::min(at, *partner);
    m_highlight.end = std::max(at, *partner);
    m_highlight.bStatement = false;
  } else {
    // The statement terminator at the end of a line that ends a statement.
    const StringView term = m_scanner.Settings().strTerminator;
    if (term.empty()) return false;
    StringView line(m_pText->GetLineText(at.nLine), static_cast<std::size_t>(m_pText->GetLineLength(at.nLine)));
    std::size_t end = line.size();
    while (end > 0 && IsBlank(line[end - 1])) --end;
    // Trailing blanks are ignored. Example: with terminator ";" and the line "x = 1;  ", end is 6
    // and the terminator spans 5-6, so only a character at column 5 qualifies.
    if (end < term.size() || line.substr(end - term.size(), term.size()) != term) return false;
    const std::size_t termStart = end - term.size();
    if (static_cast<std::size_t>(at.nColumn) < termStart || static_cast<std::size_t>(at.nColumn) >= end) return false;
    const TOutlineState o = TOutlineState::Unpack(GetLineState(at.nLine).nOutline);
    // The line must end a statement unit in the scanner's outline state; the highlight then runs
    // back to the line where a unit starts, at most kMaxStatementLines lines up.
    if (!o.bUnitEnds) return false;
    std::int32_t first = at.nLine;
    while (first >= 0 && !TOutlineState::Unpack(GetLineState(first).nOutline).bUnitStarts &&
           at.nLine - first < kMaxStatementLines)
      --first;
    if (first < 0) first = 0;
    m_highlight.nKind = kHighlightParen;
    m_highlight.start = {0, first};
    m_highlight.end = at;
    m_highlight.bStatement = true;
  }
  if (m_pHost) m_pHost->InvalidateLines(VisualLine(m_highlight.start.nLine), m_highlight.end.nLine);
  return true;
}

// --- Outlining ----------------------------------------------------------------------------------

bool CEditorController::CanStartRegion(std::int32_t nLine) const {
  // A line can start a region when one is collapsed there, when a unit starts on it without ending
  // there and a line follows, or when it leaves brackets open.
  if (!m_pText || nLine < 0 || nLine >= m_pText->GetLineCount()) return false;
  if (m_pText->GetLineFlags(nLine) & LineFlag::RegionStart) return true;
  const TOutlineState o = TOutlineState::Unpack(GetLineState(nLine).nOutline);
  return (o.bUnitStarts && !o.bUnitEnds && nLine + 1 < m_pText->GetLineCount()) || o.nOpenLeft > 0;
}

// A collapsed region at the line wins. Otherwise a unit starting here gives a region from this
// line's end to the end of the first later line that ends a unit. Failing that, the first unclosed
// '(' gives a region from this line's end to its partner on a later line.
CEditorController::TRegion CEditorController::RegionAt(std::int32_t nLine) const {
  TRegion r;
  if (!m_pText || nLine < 0 || nLine >= m_pText->GetLineCount()) return r;
  const std::int32_t collapsed = m_pText->FindRegionAt(nLine);
  if (collapsed >= 0) {
    const CEditorText::TMark* m = m_pText->GetMark(collapsed);
    r.start = m->start;
    r.end = m->end;
    r.bValid = true;
    return r;
  }
  const TOutlineState o = TOutlineState::Unpack(GetLineState(nLine).nOutline);
  const std::int32_t count = m_pText->GetLineCount();
  if (o.bUnitStarts && !o.bUnitEnds) {
    for (std::int32_t line = nLine + 1; line < count && line - nLine <= kMaxStatementLines; ++line) {
      if (TOutlineState::Unpack(GetLineState(line).nOutline).bUnitEnds) {
        r.start = {m_pText->GetLineLength(nLine), nLine};
        r.end = {m_pText->GetLineLength(line), line};
        r.bValid = true;
        return r;
      }
    }
  }
  if (o.nOpenLeft > 0) {
    // The first opener on the line left open: its partner closes the region.
    const std::vector<std::uint8_t> classes = LineClasses(nLine);
    const char16_t* s = m_pText->GetLineText(nLine);
    const std::int32_t len = m_pText->GetLineLength(nLine);
    std::vector<std::int32_t> open;
    for (std::int32_t i = 0; i < len; ++i) {
      if (classes[static_cast<std::size_t>(i)] != kColourText) continue;
      // Only parentheses count here. Example: "f(a, (b" leaves openers at 1 and 5, and the outer
      // one at 1 is used.
      if (s[i] == u'(') open.push_back(i);
      else if (s[i] == u')' && !open.empty()) open.pop_back();
    }
    if (!open.empty()) {
      const std::optional<TPosition> partner = FindMatchingBracket({open.front(), nLine});
      if (partner && partner->nLine > nLine) {
        r.start = {len, nLine};
        r.end = *partner;
        r.bValid = true;
      }
    }
  }
  return r;
}

String CEditorController::GetRegionStubText(TPosition, TPosition) const { return u"..."; }

bool CEditorController::ToggleRegion(std::int32_t nLine) {
  if (!m_pText || m_pText->IsReadOnly()) return false;
  const std::int32_t collapsed = m_pText->FindRegionAt(nLine);
  if (collapsed >= 0) return m_pText->ExpandRegion(collapsed);
  const TRegion r = RegionAt(nLine);
  if (!r.bValid || !(r.start < r.end)) return false;
  // A caret inside the region moves to its start.
  const bool bCaretInside = r.start < m_caret && m_caret < r.end;
  // CollapseRegion returns 0 when nothing was collapsed.
  const std::uint64_t id = m_pText->CollapseRegion(r.start, r.end, GetRegionStubText(r.start, r.end));
  if (id != 0 && bCaretInside) SetSelection(r.start, r.start, true, true, false, false);
  return id != 0;
}

bool CEditorController::CollapseAll() {
  if (!m_pText || m_pText->IsReadOnly()) return false;
  bool any = false;
  m_pText->BeginUndoGroup(false, m_caret, UndoAction::CollapseRegion);
  // Runs bottom-up, so inner regions collapse before the regions that contain them; lines already
  // hidden or already starting a region are skipped.
  for (std::int32_t line = m_pText->GetLineCount() - 1; line >= 0; --line) {
    if (m_pText->GetLineFlags(line) & (LineFlag::Hidden | LineFlag::RegionStart)) continue;
    const TRegion r = RegionAt(line);
    if (r.bValid && r.start < r.end) {
      if (m_pText->CollapseRegion(r.start, r.end, GetRegionStubText(r.start, r.end)) != 0) any = true;
    }
  }
  m_pText->EndUndoGroup();
  if (any) {
    // The caret moves onto its visual line, since its own line may now be hidden.
    const TPosition c = Snap({m_caret.nColumn, VisualLine(m_caret.nLine)});
    SetSelection(c, c, true, true, false, false);
  }
  return any;
}

bool CEditorController::ExpandAll() {
  if (!m_pText || m_pText->IsReadOnly() || m_pText->GetRegionCount() == 0) return false;
  m_pText->BeginUndoGroup(false, m_caret, UndoAction::ExpandRegion);
  while (m_pText->GetRegionCount() > 0) {
    // Always expands the last mark, which is a region while any remain; a failed expand ends the
    // loop instead of spinning.
    if (!m_pText->ExpandRegion(m_pText->GetMarkCount() - 1)) break;
  }
  m_pText->EndUndoGroup();
  return true;
}

bool CEditorController::IsInsideRegion(std::int32_t nLine) const {
  const TOutlineState start = TOutlineState::Unpack(GetStartState(nLine).nOutline);
  const TOutlineState here = TOutlineState::Unpack(GetLineState(nLine).nOutline);
  // A line whose start is not right after a statement is inside one; otherwise only a line
  // starting a unit that runs on to a later line counts.
  if (!start.bAfterStatement) return true;
  return here.bUnitStarts && !here.bUnitEnds && nLine + 1 < m_pText->GetLineCount();
}

bool CEditorController::IsRegionEnd(std::int32_t nLine) const {
  const TOutlineState here = TOutlineState::Unpack(GetLineState(nLine).nOutline);
  return here.bUnitEnds && !here.bUnitStarts;
}

// --- Colouring ---------------------------------------------------------------------------------------

void CEditorController::ScanEnd(std::int32_t nLine, TLineEnd& state) const {
  // Scans the whole line from `state` and leaves the line's end state in it; m_nScanned counts
  // these scans.
  CColouringScanner::TLineScan scan;
  scan.line = StringView(m_pText->GetLineText(nLine), static_cast<std::size_t>(m_pText->GetLineLength(nLine)));
  scan.nColumnFirst = 0;
  scan.nColumnLast = -1;
  TOutlineState outline = TOutlineState::Unpack(state.nOutline);
  std::uint32_t s = state.nState;
  m_scanner.ScanLine(s, outline, scan, m_scan);
  state.nState = s;
  state.nOutline = outline.Pack();
  ++m_nScanned;
}

// m_ends[i] is the state at the end of line i; missing entries are built in order from the last
// known one, since each depends on the line before.
void CEditorController::EnsureKnown(std::int32_t nLine) const {
  if (!m_pText) return;
  nLine = std::min(nLine, m_pText->GetLineCount() - 1);
  while (static_cast<std::int32_t>(m_ends.size()) <= nLine) {
    TLineEnd state = m_ends.empty() ? TLineEnd{} : m_ends.back();
    ScanEnd(static_cast<std::int32_t>(m_ends.size()), state);
    m_ends.push_back(state);
  }
}

CEditorController::TLineEnd CEditorController::GetLineState(std::int32_t nLine) const {
  if (!m_pText || nLine < 0) return {};
  EnsureKnown(nLine);
  if (nLine >= static_cast<std::int32_t>(m_ends.size())) return {};
  return m_ends[static_cast<std::size_t>(nLine)];
}

CEditorController::TLineEnd CEditorController::GetStartState(std::int32_t nLine) const {
  if (nLine <= 0) return {};
  TLineEnd prev = GetLineState(nLine - 1);
  // The outline's per-line bits belong to the previous line only.
  TOutlineState o = TOutlineState::Unpack(prev.nOutline);
  o.bUnitStarts = o.bUnitEnds = false;
  o.nClosedEarlier = 0;
  prev.nOutline = o.Pack();
  return prev;
}

void CEditorController::ScanRuns(std::int32_t nLine, std::size_t nStart, std::size_t nCount, int nStartColumn,
                                 int nFirstColumn, int nLastColumn, std::vector<TColourRun>& runs) const {
  runs.clear();
  if (!m_pText) return;
  const TLineEnd start = GetStartState(nLine);
  CColouringScanner::TLineScan scan;
  scan.line = StringView(m_pText->GetLineText(nLine), static_cast<std::size_t>(m_pText->GetLineLength(nLine)));
  scan.nStart = nStart;
  scan.nCount = nCount;
  scan.nStartColumn = nStartColumn;
  scan.nColumnFirst = nFirstColumn;
  scan.nColumnLast = nLastColumn;
  std::uint32_t s = start.nState;
  TOutlineState outline = TOutlineState::Unpack(start.nOutline);
  m_scanner.ScanLine(s, outline, scan, m_scan);
  // Runs are copied out of m_scan, which the next scan overwrites.
  runs = m_scan.runs;
}

// One class per UTF-16 unit, each run covering from its index up to the next run's. Example: runs
// at 0 with class 0 and at 4 with class 3 on a 6-unit line give 0 0 0 0 3 3. Units before the
// first run stay 0.
std::vector<std::uint8_t> CEditorController::LineClasses(std::int32_t nLine) const {
  const std::size_t len = static_cast<std::size_t>(m_pText->GetLineLength(nLine));
  std::vector<std::uint8_t> out(len, 0);
  std::vector<TColourRun> runs;
  ScanRuns(nLine, 0, StringView::npos, 0, 0, INT_MAX, runs);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t b = std::min(runs[r].nIndex, len);
    const std::size_t e = r + 1 < runs.size() ? std::min(runs[r + 1].nIndex, len) : len;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(b), out.begin() + static_cast<std::ptrdiff_t>(e), runs[r].nClass);
  }
  return out;
}

std::int32_t CEditorController::ColourLimit() const {
  // The view's last line plus one more visible line; scanning after an edit need not go further.
  const std::vector<std::int32_t> lines = VisibleLines(m_nFirstLine, m_nVisibleLines + 1);
  return lines.empty() ? 0 : lines.back();
}

void CEditorController::OnTextChanged(IEditorTextView*, std::uint32_t nFlags, std::int32_t nFirstLine,
                                      std::int32_t nLastLine, std::int32_t) {
  if (!m_pText) return;
  // A whole-text change resets everything, as Attach does.
  if (nFlags & TextChange::All) {
    ResetView();
    return;
  }
  const std::int32_t count = m_pText->GetLineCount();
  const std::int32_t delta = count - m_nLineCount;
  m_nLineCount = count;
  // Only marks, flags or positions changed and the line count held, so colours are unchanged; only
  // a repaint is needed, plus a layout update for positions.
  if ((nFlags & ~(TextChange::Marks | TextChange::Flags | TextChange::Positions)) == 0 && delta == 0) {
    if (m_pHost) {
      m_pHost->InvalidateLines(VisualLine(std::max(0, nFirstLine)), nLastLine);
      if (nFlags & TextChange::Positions) m_pHost->LayoutChanged();
    }
    return;
  }
  const std::int32_t first = std::clamp(nFirstLine, 0, std::max(0, count - 1));
  const std::int32_t last = nLastLine < 0 ? count - 1 : std::min(nLastLine, count - 1);
  // A one-line change that keeps the line count repaints only up to the changed lines; -1 repaints
  // to the end.
  std::int32_t repaintLast = (nFlags & TextChange::OneLine) && delta == 0 ? last : -1;

  // Line entries move with the inserted or removed lines; the changed ones are scanned again.
  std::int32_t known = static_cast<std::int32_t>(m_ends.size());
  // An open-ended change, or one past the cache, drops every entry from the first changed line on.
  if (nLastLine < 0 || known <= first) {
    m_ends.resize(static_cast<std::size_t>(std::min(known, first)));
  } else {
    if (delta > 0) {
      const auto at = m_ends.begin() + std::min(known, first + 1);
      m_ends.insert(at, static_cast<std::size_t>(delta), TLineEnd{});
    } else if (delta < 0) {
      const std::int32_t b = std::min(known, first + 1);
      const std::int32_t e = std::min(known, first + 1 - delta);
      m_ends.erase(m_ends.begin() + b, m_ends.begin() + e);
    }
    known = static_cast<std::int32_t>(m_ends.size());
    const std::int32_t limit = std::max(ColourLimit(), first);
    // Scanning restarts from the end state of the line before the change.
    TLineEnd state = first > 0 ? m_ends[static_cast<std::size_t>(first - 1)] : TLineEnd{};
    std::int32_t line = first;
    bool bSettled = false;
    for (; line < count; ++line) {
      ScanEnd(line, state);
      if (line > last && line < known) {
        TLineEnd& stored = m_ends[static_cast<std::size_t>(line)];
        // Past the changed lines, an end state equal to the stored one means every later line is
        // unchanged too, so scanning stops.
        if (stored.nState == state.nState && stored.nOutline == state.nOutline) {
          bSettled = true;
          break;
        }
      }
      if (line < known) m_ends[static_cast<std::size_t>(line)] = state;
      else m_ends.push_back(state);
      // Otherwise scanning stops once it passes the view's limit.
      if (line >= limit && line >= std::min(last, limit)) break;
    }
    if (!bSettled) {
      // Later lines are scanned again when somebody needs them.
      m_ends.resize(std::min(m_ends.size(), static_cast<std::size_t>(line + 1)));
      // Lines past the changed range may now colour differently, so repainting runs to the end.
      if (line > last) repaintLast = -1;
    } else if (line > last) {
      // A settled scan extends the repaint to the line where it settled.
      if (repaintLast >= 0) repaintLast = line;
    }
  }
  if (m_pHost) {
    m_pHost->InvalidateLines(VisualLine(first), repaintLast);
    if (nFlags & (TextChange::LinesInserted | TextChange::Lines | TextChange::Positions) || delta != 0)
      m_pHost->LayoutChanged();
  }
}

void CEditorController::OnAdjustPositions(IEditorTextView*, const CEditorText::TUpdateContext& adjuster, bool) {
  // Every tracked position follows the edit, and the drag end is kept no earlier than its start; a
  // highlight is dropped rather than adjusted.
  adjuster.Adjust(m_anchor, false);
  adjuster.Adjust(m_caret, false);
  m_history.Adjust(adjuster);
  if (m_drag.bActive) {
    adjuster.Adjust(m_drag.start, true);
    adjuster.Adjust(m_drag.end, false);
    if (m_drag.end < m_drag.start) m_drag.end = m_drag.start;
  }
  if (m_highlight.nKind != kHighlightNone) m_highlight = THighlight{};
}

// --- History and status ------------------------------------------------------------------------------

bool CEditorController::NavigateTo(int nIndex) {
  // Snapped, so a history entry inside a surrogate pair still lands on a character; the jump
  // itself records no new entry.
  const std::optional<TPosition> pos = m_history.GoTo(nIndex);
  if (!pos) return false;
  const TPosition p = Snap(*pos);
  SetSelection(p, p, true, true, false, false);
  OnNavigated();
  if (m_pHost) m_pHost->Navigated();
  return true;
}

String PositionStatusText(std::int32_t nLine, std::int32_t nColumn) {
  return Format(u"Ln %d  Col %d                       ", nLine + 1, nColumn + 1);
}

String SelectionStatusText(bool bColumn, std::int64_t nCount) {
  return bColumn ? Format(u"Col Sel %d", nCount) : Format(u"Chars Sel %d                        ", nCount);
}

String CEditorController::PositionStatus() const { return PositionStatusText(m_caret.nLine, DisplayColumn(m_caret)); }

// Column mode counts the block's display width; stream mode counts UTF-16 units, with each line
// break at the document's break length. Example: from {3, 0} on a 10-unit line to {2, 2}, with a
// 5-unit middle line and CRLF breaks, gives 7 + 5 + 2 + 2 × 2 = 18.
String CEditorController::SelectionStatus(std::int64_t* pCount) const {
  std::int64_t n = 0;
  if (m_pText && HasSelection()) {
    if (m_bColumnMode) {
      const auto [l, r] = BlockColumns();
      n = r - l;
    } else {
      const TPosition s = SelectionStart();
      const TPosition e = SelectionEnd();
      if (s.nLine == e.nLine) {
        n = e.nColumn - s.nColumn;
      } else {
        const std::int64_t lineEnd = static_cast<std::int64_t>(LineEndText(m_pText->GetLineEnd()).size());
        n = m_pText->GetLineLength(s.nLine) - s.nColumn;
        for (std::int32_t line = s.nLine + 1; line < e.nLine; ++line) n += m_pText->GetLineLength(line);
        n += e.nColumn + (e.nLine - s.nLine) * lineEnd;
      }
    }
  }
  if (pCount) *pCount = n;
  return SelectionStatusText(m_bColumnMode, n);
}

// --- Bookmarks -------------------------------------------------------------------------------------------

bool CEditorController::ToggleBookmarks() {
  const std::int32_t a = m_anchor.nLine;
  const std::int32_t c = m_caret.nLine;
  // Each line in the range flips on its own, so a mix of marked and unmarked lines is reversed
  // line by line, not made uniform.
  for (std::int32_t line = std::min(a, c); line <= std::max(a, c) && line < m_pText->GetLineCount(); ++line) {
    const std::uint32_t flags = m_pText->GetLineFlags(line);
    m_pText->SetLineFlags(line, (flags & LineFlag::Bookmark) ? 0 : LineFlag::Bookmark, LineFlag::Bookmark);
  }
  Changed();
  return true;
}

bool CEditorController::GoToBookmark(int nStep) {
  if (!m_pText->HasBookmarks()) return false;
  // Searches from the caret line in direction nStep; the caret goes to column 0 of the found
  // line's visual line.
  const std::int32_t line = m_pText->FindLineWithFlags(m_caret.nLine, nStep, LineFlag::Bookmark);
  if (line < 0) return false;
  const TPosition p{0, VisualLine(line)};
  SetSelection(p, p, true, true, true, false);
  return true;
}

bool CEditorController::ClearBookmarks() {
  if (!m_pText->HasBookmarks()) return false;
  // Starting at -1 with step 1 finds the first bookmarked line; each search goes on from the line
  // just cleared.
  std::int32_t line = m_pText->FindLineWithFlags(-1, 1, LineFlag::Bookmark);
  while (line >= 0 && m_pText->HasBookmarks()) {
    m_pText->SetLineFlags(line, 0, LineFlag::Bookmark);
    line = m_pText->FindLineWithFlags(line, 1, LineFlag::Bookmark);
  }
  Changed();
  return true;
}

// --- Rich Text -----------------------------------------------------------------------------------------------

namespace {

void AppendRtfEscaped(std::string& out, char16_t c) {
  if (c == u'\\' || c == u'{' || c == u'}') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c == u'\t') {
    out += "\\tab ";
  } else if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else if (c < 0x20) {
    // Other control characters have no place in the copy.
  } else {
    // \u takes a signed 16-bit number; "?" is what readers without Unicode show.
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(c));
    out += '?';
  }
}

}  // namespace

// Builds an RTF document for a range: a font table with the face as both \f0 and \f1, a colour
// table from `colors`, then one paragraph per line with a colour switch at each class change.
std::string BuildRtf(const CEditorController& controller, TPosition start, TPosition end, bool bColumn,
                     const std::array<std::uint32_t, 47>& colors, StringView fontFace, int nHalfPoints) {
  const CEditorText* text = controller.Text();
  if (!text) return {};
  std::string face;
  for (char16_t c : fontFace) {
    if (c == u';') continue;  // ends the font entry
    AppendRtfEscaped(face, c);
  }
  if (face.empty()) face = "Monospace";
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe1033{\\fonttbl{\\f0\\fmodern\\fcharset0 ";
  out += face;
  out += ";}{\\f1\\fmodern\\fcharset0 ";
  out += face;
  out += ";}}{\\colortbl ";
  // Each entry holds red in the low byte, then green, then blue. The table starts with an empty
  // entry, so class c is colour c + 1 in \cf.
  for (std::uint32_t rgb : colors) {
    out += ";\\red" + std::to_string(rgb & 0xFF) + "\\green" + std::to_string((rgb >> 8) & 0xFF) + "\\blue" +
           std::to_string((rgb >> 16) & 0xFF);
  }
  // \fs counts half points; 16, which is 8 points, is used when none is given.
  out += ";}\\viewkind4\\uc1\\pard\\fs" + std::to_string(nHalfPoints > 0 ? nHalfPoints : 16) + " ";

  int curClass = -1;
  bool bWide = false;
  std::vector<std::uint8_t> classes;
  auto piece = [&](std::int32_t line, std::int32_t b, std::int32_t e) {
    classes = controller.LineClasses(line);
    const char16_t* s = text->GetLineText(line);
    for (std::int32_t i = b; i < e; ++i) {
      const int cls = classes[static_cast<std::size_t>(i)];
      if (cls != curClass) {
        out += "\\cf" + std::to_string(cls + 1) + " ";
        curClass = cls;
      }
      // Double-width characters switch to \f1, which names the same face here.
      const bool wide = IsDoubleWidth(s[i]);
      if (wide != bWide) {
        out += wide ? "\\f1 " : "\\f0 ";
        bWide = wide;
      }
      AppendRtfEscaped(out, s[i]);
    }
  };
  bool bFirst = true;
  auto newLine = [&] {
    if (!bFirst) out += "\\par\n";
    bFirst = false;
  };
  // A column copy takes display columns l..r on each visible line of the range.
  if (bColumn) {
    const std::int32_t l = std::min(text->CharToColumn(start.nLine, start.nColumn), text->CharToColumn(end.nLine, end.nColumn));
    const std::int32_t r = std::max(text->CharToColumn(start.nLine, start.nColumn), text->CharToColumn(end.nLine, end.nColumn));
    const std::int32_t lo = controller.VisualLine(std::min(start.nLine, end.nLine));
    const std::int32_t hi = controller.VisualLine(std::max(start.nLine, end.nLine));
    for (std::int32_t line = lo; line >= 0 && line <= hi; line = controller.NextVisibleLine(line)) {
      newLine();
      const std::int32_t b = text->ColumnToChar(line, l, false);
      const std::int32_t e = text->ColumnToChar(line, r, false);
      piece(line, b, std::max(b, e));
    }
  } else {
    const TPosition s = std::min(start, end);
    const TPosition e = std::max(start, end);
    // A stream copy walks every line from start to end and clamps the columns to each line's
    // length.
    for (std::int32_t line = s.nLine; line <= e.nLine && line < text->GetLineCount(); ++line) {
      newLine();
      const std::int32_t b = line == s.nLine ? std::min(s.nColumn, text->GetLineLength(line)) : 0;
      const std::int32_t f = line == e.nLine ? std::min(e.nColumn, text->GetLineLength(line)) : text->GetLineLength(line);
      piece(line, b, std::max(b, f));
    }
  }
  out += "}";
  return out;
}

}  // namespace morvane
