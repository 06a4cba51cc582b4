// CEditorController: everything an editor window does that is not painting.
//
// It holds one window's state over a CEditorText (anchor, caret, column mode, scroll
// position, overwrite, navigation history, bracket highlight, drag-source record), turns
// commands and typed characters into edits, builds and applies clipboard payloads (plain,
// line and column data, and the Rich Text copy), matches brackets, folds regions, keeps
// the colouring state of the lines lazily (only as far as somebody looked) and formats the
// status texts. The window (src/gui/text) paints from it and forwards input to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Text.h"
#include "core/sql/ColouringScanner.h"
#include "core/text/EditorText.h"
#include "core/text/NavigationHistory.h"

namespace morvane {

// What the clipboard or a drag carries.
struct TClipboardPayload {
  String strText;
  bool bColumn = false;  // a column block
  bool bLines = false;   // whole lines, copied without a selection
  std::string strRtf;    // the Rich Text version; empty when none
};

// The window behind a controller: told what to repaint and when the caret moved.
class IEditorControllerHost {
 public:
  virtual ~IEditorControllerHost() = default;
  // Lines [nFirst, nLast] need painting (nLast -1: to the bottom).
  virtual void InvalidateLines(std::int32_t nFirst, std::int32_t nLast) = 0;
  // The line count or widest line changed (scroll ranges) or everything was replaced.
  virtual void LayoutChanged() = 0;
  // The scroll position changed.
  virtual void Scrolled() = 0;
  // The caret or selection changed.
  virtual void SelectionChanged() = 0;
  // The caret was moved through the navigation history.
  virtual void Navigated() {}
  // Whether the Alt key is down now (a selection started from nothing takes column mode from it).
  virtual bool IsAltDown() const { return false; }
};

class CEditorController : public IEditorTextView {
 public:
  enum class ECommand {
    Left, Right, WordLeft, WordRight, Home, End, Up, Down, PageUp, PageDown, TextStart, TextEnd,
    ScrollUp, ScrollDown, ToggleOverwrite, SelectWord, GoToBracket, CollapseAll, ExpandAll, SelectAll,
    Delete, DeleteWordEnd, Backspace, DeleteWordStart, DeleteToLineEnd, Undo, Redo,
    ToggleBookmark, NextBookmark, PreviousBookmark, ClearBookmarks, NavigateBackward, NavigateForward,
  };

  // Highlight kinds: parentheses and whole statements, quotes, other brackets.
  enum EHighlightKind { kHighlightNone = 0, kHighlightParen = 1, kHighlightQuote = 2, kHighlightBracket = 3 };
  struct THighlight {
    EHighlightKind nKind = kHighlightNone;
    TPosition start;  // the first bracket (or the statement's first line)
    TPosition end;    // its partner (or the statement's last line)
    bool bStatement = false;
  };

  // Where a foldable region runs.
  struct TRegion {
    TPosition start;  // the end of the region's first line part
    TPosition end;
    bool bValid = false;
  };

  explicit CEditorController(CColouringScanner& scanner);
  ~CEditorController() override;
  CEditorController(const CEditorController&) = delete;
  CEditorController& operator=(const CEditorController&) = delete;

  void SetHost(IEditorControllerHost* pHost) { m_pHost = pHost; }
  // Attaches to a text (detaching from the previous one) and resets the view state.
  void Attach(CEditorText* pText);
  CEditorText* Text() const { return m_pText; }
  CColouringScanner& Scanner() { return m_scanner; }
  // Re-reads the scanner's settings (terminator, comments, tab size) and forgets the colouring.
  void SetScannerSettings(CColouringScanner::TSettings settings);

  // Caret {0,0}, no column mode, no highlight, history holding {0,0}.
  void ResetView();

  // --- Selection ------------------------------------------------------------------------
  TPosition Anchor() const { return m_anchor; }
  TPosition Caret() const { return m_caret; }
  bool IsColumnMode() const { return m_bColumnMode; }
  bool HasSelection() const { return m_anchor != m_caret; }
  TPosition SelectionStart() const { return std::min(m_anchor, m_caret); }
  TPosition SelectionEnd() const { return std::max(m_anchor, m_caret); }
  // Sets anchor and caret. A selection started from nothing takes column mode from the Alt
  // key (or `columnMode` when given); stream ends are snapped to character boundaries.
  void SetSelection(TPosition anchor, TPosition caret, bool bUpdatePreferred = true, bool bEnsureVisible = true,
                    bool bRecord = false, std::optional<bool> columnMode = std::nullopt);
  void SetColumnMode(bool bColumn);
  // The display columns of the block in column mode (left, right).
  std::pair<std::int32_t, std::int32_t> BlockColumns() const;
  // The selected display columns of a visual line: [first, last), empty when none. In stream
  // mode the line break counts as one column past the line's end.
  std::pair<std::int32_t, std::int32_t> SelectedColumns(std::int32_t nLine) const;

  // --- Scrolling ------------------------------------------------------------------------
  std::int32_t FirstVisibleLine() const { return m_nFirstLine; }
  std::int32_t FirstVisibleColumn() const { return m_nFirstColumn; }
  void SetVisibleSize(std::int32_t nLines, std::int32_t nColumns);
  std::int32_t VisibleLineCount() const { return m_nVisibleLines; }
  std::int32_t VisibleColumnCount() const { return m_nVisibleColumns; }
  // Scrolls so that `nLine` is the first line shown (hidden lines are skipped).
  void ScrollToLine(std::int32_t nLine);
  void ScrollToColumn(std::int32_t nColumn);
  // Scrolls by visible lines (negative: up), keeping the caret.
  void ScrollLines(std::int32_t nDelta);
  void EnsureVisible(TPosition pos);
  // The visible lines from the first visible one, up to `nCount` of them.
  std::vector<std::int32_t> VisibleLines(std::int32_t nFirst, std::int32_t nCount) const;
  // Visible lines above `nLine` (how many rows down from the top of the text it is shown).
  std::int32_t NextVisibleLine(std::int32_t nLine) const;  // -1 when none
  std::int32_t PreviousVisibleLine(std::int32_t nLine) const;  // -1 when none
  std::int32_t VisualLine(std::int32_t nLine) const;  // the visible line showing `nLine`

  // --- Commands and typing ----------------------------------------------------------------
  bool Execute(ECommand command, bool bShift = false, bool bAlt = false);
  bool CanExecute(ECommand command) const;
  // Typed text (one key, or what an input method commits). TAB and printable characters.
  bool Type(StringView text);
  bool Enter();
  bool IsOverwrite() const { return m_bOverwrite; }
  void SetOverwrite(bool b) { m_bOverwrite = b; }
  void SetAutoIndentAllowed(bool b) { m_bAutoIndentAllowed = b; }
  void SetAutoIndent(bool b) { m_bAutoIndent = b; }
  // Deletes the selection as one step; false when there is none or the text refused.
  bool DeleteSelection(std::int32_t nAction);

  // --- Clipboard and drag and drop --------------------------------------------------------
  // The copy data: the selection, or the caret's whole line as line data.
  TClipboardPayload Copy(const std::array<std::uint32_t, 47>* pRtfColors = nullptr, StringView fontFace = u"",
                         int nHalfPoints = 16) const;
  bool Cut();
  bool Paste(const TClipboardPayload& data);
  // Drag and drop: remembers the selection when a drag starts; the range follows later edits.
  void BeginDrag();
  void EndDrag();
  bool IsDragging() const { return m_drag.bActive; }
  // Whether the position lies inside the selection (a press there arms a drag).
  bool IsInSelection(TPosition pos) const;
  // Drops data at a position. `bMoveFromHere`: the data was dragged out of this same text
  // with a move, so the remembered source range (of `pSource`, which may be this controller
  // or another one on the same text) is removed in the same step. False when refused.
  bool Drop(const TClipboardPayload& data, TPosition pos, bool bMove, CEditorController* pSource);
  // After a move whose drop landed outside the source's text: removes the source range.
  bool FinishMoveOut();

  // --- Brackets and highlight -------------------------------------------------------------
  // The partner of the bracket or quote at `pos`; nothing when there is none.
  std::optional<TPosition> FindMatchingBracket(TPosition pos) const;
  // Tries the character before the caret: a bracket or quote highlights it with its partner,
  // a statement terminator at a line end highlights the statement. True when highlighted.
  bool TryHighlight();
  const THighlight& Highlight() const { return m_highlight; }
  void ClearHighlight();

  // --- Outlining ---------------------------------------------------------------------------
  // Whether a region can start on a visible line (its margin box), and the region.
  bool CanStartRegion(std::int32_t nLine) const;
  TRegion RegionAt(std::int32_t nLine) const;
  // Collapses the region starting on `nLine`, or expands the collapsed one there.
  bool ToggleRegion(std::int32_t nLine);
  bool CollapseAll();
  bool ExpandAll();
  // The stub of a collapsed region; "..." here.
  virtual String GetRegionStubText(TPosition start, TPosition end) const;
  // Whether a line lies inside a statement or bracket region (margin outline line), and whether
  // a region ends on it.
  bool IsInsideRegion(std::int32_t nLine) const;
  bool IsRegionEnd(std::int32_t nLine) const;

  // --- Colouring ---------------------------------------------------------------------------
  // Lines are coloured lazily: the end states are known up to a line and extended on demand.
  struct TLineEnd {
    std::uint32_t nState = 0;
    std::uint32_t nOutline = 1;  // packed TOutlineState; the text's start follows a finished statement
  };
  // The end state of a line, scanning forward from the last known line when needed.
  TLineEnd GetLineState(std::int32_t nLine) const;
  TLineEnd GetStartState(std::int32_t nLine) const;
  // Runs for one segment of a line, between display columns; `nStartColumn` is the display
  // column at which the segment starts.
  void ScanRuns(std::int32_t nLine, std::size_t nStart, std::size_t nCount, int nStartColumn, int nFirstColumn,
                int nLastColumn, std::vector<TColourRun>& runs) const;
  // The class of every code unit of a line.
  std::vector<std::uint8_t> LineClasses(std::int32_t nLine) const;
  std::int32_t KnownLines() const { return static_cast<std::int32_t>(m_ends.size()); }
  // Lines scanned since the controller was created (benchmarks and tests).
  std::int64_t LinesScanned() const { return m_nScanned; }

  // --- Bookmarks, history, status ------------------------------------------------------------
  CNavigationHistory& History() { return m_history; }
  const CNavigationHistory& History() const { return m_history; }
  bool NavigateTo(int nIndex);
  void RecordNavigation(TPosition anchor, TPosition caret) { m_history.Record(anchor, caret); }
  // "Ln %d  Col %d" and "Chars Sel %d" / "Col Sel %d"; the count is 0 when nothing is selected.
  String PositionStatus() const;
  String SelectionStatus(std::int64_t* pCount = nullptr) const;
  std::uint64_t ChangeCounter() const { return m_nChangeCounter; }

  // --- Word helpers --------------------------------------------------------------------------
  static bool IsWordChar(char16_t c);
  TPosition WordLeft(TPosition pos) const;
  TPosition WordRight(TPosition pos) const;
  TPosition WordEnd(TPosition pos) const;
  std::pair<TPosition, TPosition> WordAt(TPosition pos) const;
  // The pieces a visual line shows: text of one line between two indexes, or the stub of a
  // collapsed region (nRegion: its mark index, -1 for text).
  struct TSegment {
    std::int32_t nLine = 0;
    std::int32_t nBegin = 0;
    std::int32_t nEnd = 0;
    std::int32_t nRegion = -1;
  };
  std::vector<TSegment> Segments(std::int32_t nVisualLine) const;
  // The end of a visual line (after the last segment).
  TPosition LineEndPosition(std::int32_t nLine) const;

  // IEditorTextView
  void OnTextChanged(IEditorTextView* pHint, std::uint32_t nFlags, std::int32_t nFirstLine, std::int32_t nLastLine,
                     std::int32_t nWidth) override;
  void OnAdjustPositions(IEditorTextView* pHint, const CEditorText::TUpdateContext& adjuster,
                         bool bDeferred) override;

 protected:
  virtual void OnNavigated() {}

 private:
  struct TDragSource {
    bool bActive = false;
    TPosition start;
    TPosition end;
    bool bColumn = false;
  };

  TPosition Clamp(TPosition p) const;
  TPosition Snap(TPosition p) const;
  std::int32_t DisplayColumn(TPosition p) const;
  TPosition AtColumn(std::int32_t nVisualLine, std::int32_t nColumn, bool bBeyondEnd) const;
  TPosition CharLeft(TPosition p) const;
  TPosition CharRight(TPosition p) const;
  TPosition FirstNonBlank(std::int32_t nLine) const;
  std::int32_t MoveVisibleLines(std::int32_t nLine, std::int32_t nDelta) const;
  void MoveCaret(TPosition caret, bool bShift, bool bAlt, bool bRecord, bool bUpdatePreferred = true);
  void VerticalMove(std::int32_t nTargetLine, bool bShift, bool bAlt);
  bool DeleteRange(TPosition start, TPosition end, std::int32_t nAction);
  bool TypeOnBlock(StringView text, std::int32_t nAction);
  bool ToggleBookmarks();
  bool GoToBookmark(int nStep);
  bool ClearBookmarks();
  bool UndoRedo(bool bUndo);
  void EnsureKnown(std::int32_t nLine) const;
  void ScanEnd(std::int32_t nLine, TLineEnd& state) const;
  std::int32_t ColourLimit() const;
  void Changed();

  CColouringScanner& m_scanner;
  IEditorControllerHost* m_pHost = nullptr;
  CEditorText* m_pText = nullptr;

  TPosition m_anchor;
  TPosition m_caret;
  bool m_bColumnMode = false;
  std::int32_t m_nPreferredColumn = 0;
  std::int32_t m_nFirstLine = 0;
  std::int32_t m_nFirstColumn = 0;
  std::int32_t m_nVisibleLines = 1;
  std::int32_t m_nVisibleColumns = 1;
  bool m_bOverwrite = false;
  bool m_bAutoIndentAllowed = true;
  bool m_bAutoIndent = true;
  THighlight m_highlight;
  TDragSource m_drag;
  CNavigationHistory m_history;
  std::uint64_t m_nChangeCounter = 0;

  mutable std::vector<TLineEnd> m_ends;  // end states of lines [0, size)
  mutable CColouringScanner::TLineResult m_scan;
  mutable std::int64_t m_nScanned = 0;
  std::int32_t m_nLineCount = 0;  // the text's line count at the last notification
};

// The Rich Text copy of a range: colours from `colors` (47 palette entries as 0x00BBGGRR),
// every character outside ASCII as a \uN? escape, the font name escaped.
std::string BuildRtf(const CEditorController& controller, TPosition start, TPosition end, bool bColumn,
                     const std::array<std::uint32_t, 47>& colors, StringView fontFace, int nHalfPoints = 16);

// The status bar's texts.
String PositionStatusText(std::int32_t nLine, std::int32_t nColumn);
String SelectionStatusText(bool bColumn, std::int64_t nCount);

}  // namespace morvane
