// CEditorText: the in-memory text of one editable document.
//
// Lines of UTF-16 code units with a flag word, a cached display width and the colouring
// lexer's state; marks (annotated ranges, of which collapsed regions are one kind); an
// undo/redo history grouped into user steps with a save point; and the views attached to
// the text, which are told about every change. Views never change lines themselves: they
// call the edit operations here, which record undo steps, move positions and notify.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Text.h"
#include "core/text/TextFormat.h"

namespace morvane {

// {column, line}, both 0-based; the column is a character index into the line. Ordered by
// line, then column.
struct TPosition {
  std::int32_t nColumn = 0;
  std::int32_t nLine = 0;

  friend constexpr bool operator==(const TPosition&, const TPosition&) = default;
  friend constexpr std::strong_ordering operator<=>(const TPosition& a, const TPosition& b) {
    if (auto c = a.nLine <=> b.nLine; c != 0) return c;
    return a.nColumn <=> b.nColumn;
  }
};

// Line flag bits.
namespace LineFlag {
constexpr std::uint32_t Bookmark = 0x0001;
constexpr std::uint32_t Marked = 0x0002;        // covered by a mark with any kind bit of MarkKind::LineMask
constexpr std::uint32_t ChangedSaved = 0x0004;  // changed, and the change was saved
constexpr std::uint32_t Changed = 0x0008;       // changed since the last save
constexpr std::uint32_t RegionStart = 0x0010;   // first line of a collapsed region
constexpr std::uint32_t Hidden = 0x0020;        // inside a collapsed region, after its first line
constexpr std::uint32_t LexerMask = 0xFBC0;     // the colouring lexer's state at the line's end
constexpr std::uint32_t FirstFree = 0x10000;    // bits from here up are free for derived texts
}  // namespace LineFlag

// Change notification flags (OnTextChanged).
namespace TextChange {
constexpr std::uint32_t Lines = 0x01;          // text of lines changed
constexpr std::uint32_t LinesInserted = 0x02;  // lines inserted or removed: repaint from the first line down
constexpr std::uint32_t Positions = 0x04;      // positions adjusted or hidden lines changed
constexpr std::uint32_t Flags = 0x08;          // line flags changed
constexpr std::uint32_t OneLine = 0x10;        // the change is confined to one line
constexpr std::uint32_t Marks = 0x20;          // marks changed (repaint the lines only)
constexpr std::uint32_t All = 0x40;            // the whole text was replaced
}  // namespace TextChange

// Mark kind bits.
namespace MarkKind {
constexpr std::uint32_t LineMask = 0x1F;  // any of these sets LineFlag::Marked on the covered lines
constexpr std::uint32_t ErrorRefine1 = 0x08;
constexpr std::uint32_t ErrorRefine2 = 0x10;
constexpr std::uint32_t Stale = 0x20;  // stale error, or a warning
constexpr std::uint32_t Region = 0x40;
constexpr std::uint32_t Error = 0x80;
constexpr std::uint32_t ErrorWithoutLine = 0x88;
constexpr std::uint32_t ErrorWithLine = 0x90;
}  // namespace MarkKind

// Action codes naming the user steps of the undo history.
namespace UndoAction {
constexpr std::int32_t Unknown = 0;
constexpr std::int32_t Enter = 1;
constexpr std::int32_t Typing = 2;
constexpr std::int32_t Backspace = 3;
constexpr std::int32_t Delete = 4;
constexpr std::int32_t Insert = 5;
constexpr std::int32_t Replace = 6;
constexpr std::int32_t Cut = 7;
constexpr std::int32_t Paste = 8;
constexpr std::int32_t DragDrop = 9;
constexpr std::int32_t AutoIndent = 10;
constexpr std::int32_t AutoComplete = 11;
constexpr std::int32_t DeleteSpaces = 12;
constexpr std::int32_t DeleteToEndOfLine = 13;
constexpr std::int32_t CollapseRegion = 14;
constexpr std::int32_t ExpandRegion = 15;
constexpr std::int32_t Indent = 16;
constexpr std::int32_t Unindent = 17;
constexpr std::int32_t Tabify = 18;
constexpr std::int32_t Untabify = 19;
constexpr std::int32_t Format = 20;
constexpr std::int32_t Unformat = 21;
constexpr std::int32_t Refactor = 22;
constexpr std::int32_t Comment = 23;
constexpr std::int32_t Uncomment = 24;
constexpr std::int32_t RemoveComment = 25;
constexpr std::int32_t Stringify = 26;
constexpr std::int32_t ChangeCase = 27;
constexpr std::int32_t RegionRemoved = 28;  // internal, no caption
constexpr std::int32_t RegionAdded = 29;    // internal, no caption
}  // namespace UndoAction

class IEditorTextView;

class CEditorText {
 public:
  // Moves positions after an edit. Views use it to move carets and selections.
  struct TUpdateContext {
    TPosition m_start;
    TPosition m_end;
    TUpdateContext(TPosition start, TPosition end) : m_start(start), m_end(end) {}
    virtual ~TUpdateContext() = default;
    // `bMovesWithInsertedText`: a position exactly at the insertion point moves to the end
    // of the inserted text (mark starts do, mark ends do not).
    virtual void Adjust(TPosition& position, bool bMovesWithInsertedText) const = 0;
  };
  struct TInsertContext : TUpdateContext {
    using TUpdateContext::TUpdateContext;
    void Adjust(TPosition& position, bool bMovesWithInsertedText) const override;
  };
  struct TDeleteContext : TUpdateContext {
    using TUpdateContext::TUpdateContext;
    void Adjust(TPosition& position, bool bMovesWithInsertedText) const override;
  };

  // A mark: an annotated range. `nId` never changes while the mark lives and is never
  // reused by this text, so holders of a mark find it again after other marks went.
  struct TMark {
    std::uint32_t nKind = 0;
    TPosition start;
    TPosition end;
    std::int32_t nValue = 0;
    std::optional<String> text;  // a region's stub ("..." when none)
    std::uint64_t nId = 0;
  };

  // The undo history's accounting limit in bytes; older steps are dropped beyond it.
  static constexpr std::int64_t kDefaultUndoLimit = 0x400000;

  CEditorText();
  virtual ~CEditorText();
  CEditorText(const CEditorText&) = delete;
  CEditorText& operator=(const CEditorText&) = delete;

  // --- Virtual operations -------------------------------------------------------------
  // Told whenever the modified flag changes.
  virtual void SetModified(bool bModified);
  // Called after a successful load or save.
  virtual void OnFileBound(const std::filesystem::path& path);
  virtual std::int32_t GetLineCount() const;
  virtual std::int32_t GetLineLength(std::int32_t nLine) const;
  // The line's characters (not terminated); an empty string for a line out of range.
  virtual const char16_t* GetLineText(std::int32_t nLine) const;
  virtual const String& GetLine(std::int32_t nLine) const;

  // --- Whole text -----------------------------------------------------------------------
  // Frees lines, undo history and marks; with `bKeepOneLine` leaves one empty line and
  // tells the views that everything changed.
  void Reset(bool bKeepOneLine);
  // Replaces the text with the file's lines. On failure false is returned, `pError` says
  // why, and the text is one empty line (or, with `bKeepTextOnFailure`, left as it was).
  bool Load(const std::filesystem::path& path, String* pError = nullptr, bool bKeepTextOnFailure = false);
  // True when the last successful load had to replace bytes it could not read (a UTF-16
  // file ending in half a character): saving will not give the same bytes back.
  bool LoadReplacedBytes() const { return m_bLoadReplacedBytes; }
  // Writes every line in the text's encoding and line-end kind, atomically. With
  // `bMarkSaved` the save point moves here and changed lines become changed-and-saved.
  // On failure the file on disk is left as it was and `pError` says why.
  bool Save(const std::filesystem::path& path, bool bMarkSaved, String* pError = nullptr);
  // Writes the text to `path` in another encoding without touching the text's state (no
  // save point, no OnFileBound); a new file gets `newFileMode`. Backups use it.
  bool WriteCopy(const std::filesystem::path& path, EEncoding encoding, String* pError = nullptr,
                 unsigned newFileMode = 0600) const;
  // How many characters the encoding cannot hold.
  std::size_t CountLostCharacters(EEncoding encoding) const;
  // Replaces the lines (a load from memory): one empty line when `lines` is empty. The
  // undo history is discarded and the save point is here.
  void SetLines(std::vector<String> lines);

  ELineEnd GetLineEnd() const { return m_lineEnd; }
  void SetLineEnd(ELineEnd lineEnd) { m_lineEnd = lineEnd; }
  EEncoding GetEncoding() const { return m_encoding; }
  void SetEncoding(EEncoding encoding) { m_encoding = encoding; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
  bool IsModified() const { return m_bModified; }
  int GetTabSize() const { return m_nTabSize; }
  // Changes the tab size used for display columns and forgets every cached width.
  void SetTabSize(int nTabSize);

  // The whole text, lines joined by `lineEnd` (the text's own when none).
  String GetAllText(std::optional<StringView> lineEnd = std::nullopt) const;

  // --- Editing ---------------------------------------------------------------------------
  // Copies a range. Stream mode: from start to end, lines joined by the line end, none
  // after the last piece. Column mode: the block between the two positions' display
  // columns on every visible line, each piece followed by the line end.
  String GetText(TPosition start, TPosition end, bool bColumnMode,
                 std::optional<StringView> lineEnd = std::nullopt) const;
  // Inserts with undo; `pOutEnd` receives the position after the inserted text. With
  // `bRecordSelection` the step remembers an empty selection at `pos` before and the
  // caret after the text, so undo and redo put the caret back.
  bool InsertText(IEditorTextView* pHint, TPosition pos, StringView text, bool bColumnMode, bool bRecordSelection,
                  bool bSelectionColumnMode, std::int32_t nAction, TPosition* pOutEnd = nullptr);
  // Deletes with undo. With `bRecordSelection` undo selects the deleted range again.
  bool DeleteText(IEditorTextView* pHint, TPosition start, TPosition end, bool bColumnMode, bool bRecordSelection,
                  bool bSelectionColumnMode, std::int32_t nAction);

  // --- Undo ------------------------------------------------------------------------------
  // Brackets several edits into one user step. With `bMerge`, the new records join the
  // previous step when its last record has the same action and ends at `caret`.
  void BeginUndoGroup(bool bMerge, TPosition caret, std::int32_t nAction);
  void EndUndoGroup();
  // Remembers the selection before (`bAfter` false) or after the step.
  bool RecordSelection(bool bAfter, bool bColumnMode, TPosition selStart, TPosition selEnd, std::int32_t nAction);
  // Applies one user step backwards or forwards and reports the selection to show.
  bool Undo(TPosition* pSelStart = nullptr, TPosition* pSelEnd = nullptr, bool* pColumnMode = nullptr);
  bool Redo(TPosition* pSelStart = nullptr, TPosition* pSelEnd = nullptr, bool* pColumnMode = nullptr);
  bool CanUndo() const { return m_nUndoIndex > 0; }
  bool CanRedo() const { return m_nUndoIndex < static_cast<std::int64_t>(m_undo.size()); }
  // Captions of up to `nMax` user steps, nearest first.
  std::vector<String> GetUndoCaptions(int nMax) const;
  std::vector<String> GetRedoCaptions(int nMax) const;
  // The caption of an action code ("Typing \"%s\"" keeps its %s).
  static String ActionCaption(std::int32_t nAction);

  // The number of records applied, the save point (-1 when unreachable) and the bytes the
  // history accounts for.
  std::int64_t GetUndoIndex() const { return m_nUndoIndex; }
  std::int64_t GetUndoRecordCount() const { return static_cast<std::int64_t>(m_undo.size()); }
  std::int64_t GetSavePoint() const { return m_nSavePoint; }
  std::int64_t GetUndoBytes() const { return m_nUndoBytes; }
  void SetUndoLimit(std::int64_t nBytes) { m_nUndoLimit = nBytes; }
  // Moves the save point and change-mark boundary here, as a successful save does.
  void MarkSaved();

  // --- Line flags ------------------------------------------------------------------------
  std::uint32_t GetLineFlags(std::int32_t nLine) const;
  // Changes only the bits in `mask`. Views are told unless the mask lies inside the lexer bits.
  void SetLineFlags(std::int32_t nLine, std::uint32_t nValue, std::uint32_t nMask);
  // The next line after `from` in direction `step` (+1 or -1) whose flags have any bit of
  // `mask`, wrapping round the ends; -1 when none.
  std::int32_t FindLineWithFlags(std::int32_t nFrom, int nStep, std::uint32_t nMask) const;
  bool HasBookmarks() const { return m_nBookmarkLines > 0; }
  // The colouring lexer's state at the start of a line (kept for the view).
  void GetLexerState(std::int32_t nLine, std::uint32_t out[2]) const;
  void SetLexerState(std::int32_t nLine, const std::uint32_t state[2]);

  // --- Marks -----------------------------------------------------------------------------
  // Non-region marks come first (GetMarkCount() - GetRegionCount() of them), collapsed
  // regions after them in start order. Indexes change as marks come and go; ids do not.
  // Adds a mark and returns its id (0 when nothing was added). With `bApply` line flags
  // and views are brought up to date now.
  std::uint64_t AddMark(std::uint32_t nKind, TPosition start, TPosition end, std::int32_t nValue,
                        std::optional<StringView> text, bool bApply = true);
  bool RemoveMark(std::int32_t nIndex, bool bKeepAsStale, bool bApply = true);
  // Index of the first mark covering `line` with any kind bit of `mask`; -1 when none.
  std::int32_t FindMark(std::int32_t nLine, std::uint32_t nKindMask) const;
  // Index of the nearest mark starting after / before `pos`; -1 when none.
  std::int32_t FindMarkAfter(TPosition pos, std::uint32_t nKindMask) const;
  std::int32_t FindMarkBefore(TPosition pos, std::uint32_t nKindMask) const;
  void RemoveMarks(std::uint32_t nKindMask);
  std::int32_t GetMarkCount() const;
  std::int32_t GetRegionCount() const { return static_cast<std::int32_t>(m_regions.size()); }
  const TMark* GetMark(std::int32_t nIndex) const;
  // Index of the mark with this id; -1 when it is gone.
  std::int32_t FindMarkIndex(std::uint64_t nId) const;
  // Index of the collapsed region that starts on `line`; -1 when none.
  std::int32_t FindRegionAt(std::int32_t nLine) const;
  // Collapses a range behind a stub, with undo; returns the region's mark id (0 on failure).
  std::uint64_t CollapseRegion(TPosition start, TPosition end, std::optional<StringView> stub,
                               std::int32_t nAction = UndoAction::CollapseRegion);
  // Expands the region with this mark index, with undo.
  bool ExpandRegion(std::int32_t nIndex, std::int32_t nAction = UndoAction::ExpandRegion);

  // --- Display columns -------------------------------------------------------------------
  // The display column of a character (tabs, double-width characters and region stubs).
  std::int32_t CharToColumn(std::int32_t nLine, std::int32_t nIndex) const;
  // The position shown at a display column of a visible line: a column inside a region
  // stub gives the region's start. With `bAllowBeyondEnd` a column past the end maps to
  // the length plus the difference (virtual space), otherwise to the length.
  TPosition ColumnToPosition(std::int32_t nLine, std::int32_t nColumn, bool bAllowBeyondEnd) const;
  std::int32_t ColumnToChar(std::int32_t nLine, std::int32_t nColumn, bool bAllowBeyondEnd) const;
  // The display width of a visible line (cached).
  std::int32_t LineWidth(std::int32_t nLine) const;

  // --- Views -----------------------------------------------------------------------------
  void AttachView(IEditorTextView* pView);
  void DetachView(IEditorTextView* pView);

 protected:
  struct TLine {
    std::uint32_t nFlags = 0;
    mutable std::int32_t nWidth = -1;
    std::uint32_t anLexer[2] = {0, 0};
    String text;
  };

  // Tells the views about a change, or keeps it while notifications are deferred.
  void Notify(IEditorTextView* pHint, std::uint32_t nFlags, std::int32_t nFirst, std::int32_t nLast,
              std::int32_t nWidth);

 private:
  // The atomic write behind Save and WriteCopy; a new file gets `newFileMode`, or the usual
  // mode for scripts when none is given.
  bool WriteFile(const std::filesystem::path& path, EEncoding encoding, std::optional<unsigned> newFileMode,
                 String* pError) const;

  struct TUndoRecord {
    std::uint8_t nKind = 0;  // insertion, deletion, selection before/after, region changes; 0x80 continues
    std::int32_t nAction = 0;
    bool bColumnMode = false;
    TPosition start;
    TPosition end;
    String text;                       // inserted or deleted text, or a region's stub
    bool bHasText = false;             // regions: whether the stub was given
    std::int32_t nValue = 0;           // regions: the mark's value
    std::uint64_t nMarkId = 0;         // regions: the mark's id, kept when undo brings it back
    std::vector<std::uint32_t> flags;  // line flags before the step
    std::int64_t Bytes() const;
  };
  struct TSegment;
  enum class EFlagRule { Normal, Restore, Changed, ChangedSaved };
  static std::uint32_t ApplyFlagRule(std::uint32_t flags, EFlagRule rule, const std::uint32_t* restored);

  bool ValidPosition(TPosition p) const;
  TPosition Clamp(TPosition p) const;
  void AppendRecord(TUndoRecord record);
  void PurgeUndo();
  void ClearUndo();
  void UpdateModified();
  void BeginDefer();
  void EndDefer();
  void FlushPending();
  void RefreshLineFlags(std::int32_t nFirst, std::int32_t nLast);
  void StaleErrorMarks(std::int32_t nFirst, std::int32_t nLast, IEditorTextView* pHint);

  // The edit primitives: change lines, flags, marks and views; record when `bRecord`.
  TPosition DoInsert(IEditorTextView* pHint, TPosition pos, StringView text, std::int32_t nAction, bool bRecord,
                     EFlagRule rule, const std::vector<std::uint32_t>* pFlags);
  void DoDelete(IEditorTextView* pHint, TPosition start, TPosition end, std::int32_t nAction, bool bRecord,
                EFlagRule rule, const std::vector<std::uint32_t>* pFlags);
  TPosition InsertColumn(IEditorTextView* pHint, TPosition pos, StringView text, std::int32_t nAction);
  void DeleteColumn(IEditorTextView* pHint, TPosition start, TPosition end, std::int32_t nAction);
  void AdjustMarks(const TUpdateContext& adjuster, bool bDeletion);
  void AdjustViews(IEditorTextView* pHint, const TUpdateContext& adjuster);

  std::uint64_t InsertRegion(TMark mark);
  void RemoveRegionAt(std::size_t nRegion);
  std::size_t FindRegionById(std::uint64_t nId) const;
  void ApplyStep(bool bUndo, TPosition* pSelStart, TPosition* pSelEnd, bool* pColumnMode);
  EFlagRule RuleFor(std::int64_t nRecord, bool bUndo) const;
  String StepCaption(std::int64_t nFirst, std::int64_t nLast) const;

  std::vector<TSegment> VisualSegments(std::int32_t nLine) const;
  std::int32_t VisualStart(std::int32_t nLine) const;
  std::int32_t Advance(std::int32_t nColumn, char16_t c) const;
  std::int32_t TextColumns(std::int32_t nColumn, StringView text) const;
  // The stream range of a visual line between two display columns (region stubs inside
  // take the region's whole hidden text).
  std::pair<TPosition, TPosition> BlockRange(std::int32_t nLine, std::int32_t nLeft, std::int32_t nRight) const;
  std::vector<std::int32_t> VisibleLines(std::int32_t nFirst, std::int32_t nLast) const;

  std::vector<std::unique_ptr<TLine>> m_lines;
  ELineEnd m_lineEnd = ELineEnd::CrLf;
  EEncoding m_encoding = EEncoding::Ansi;
  bool m_bReadOnly = false;
  bool m_bModified = false;
  bool m_bLoadReplacedBytes = false;
  int m_nTabSize = 4;

  std::vector<TUndoRecord> m_undo;
  std::int64_t m_nUndoIndex = 0;
  std::int64_t m_nSavePoint = 0;
  std::int64_t m_nChangeBoundary = 0;
  std::int64_t m_nUndoBytes = 0;
  std::int64_t m_nUndoLimit = kDefaultUndoLimit;
  int m_nGroupDepth = 0;
  bool m_bPurgeRefused = false;
  bool m_bApplyingStep = false;

  std::vector<TMark> m_marks;    // non-region marks
  std::vector<TMark> m_regions;  // collapsed regions, in start order
  std::uint64_t m_nNextMarkId = 1;
  std::int64_t m_nBookmarkLines = 0;  // lines with LineFlag::Bookmark

  struct TPending {
    bool bActive = false;
    IEditorTextView* pHint = nullptr;
    std::uint32_t nFlags = 0;
    std::int32_t nFirst = 0;
    std::int32_t nLast = 0;
    std::int32_t nWidth = 0;
  };
  int m_nDeferDepth = 0;
  TPending m_pending;
  std::vector<IEditorTextView*> m_views;
};

// A view attached to a text (the editor window implements it).
class IEditorTextView {
 public:
  virtual ~IEditorTextView() = default;
  // `nLast` -1 means "to the end of the text".
  virtual void OnTextChanged(IEditorTextView* pHint, std::uint32_t nFlags, std::int32_t nFirstLine,
                             std::int32_t nLastLine, std::int32_t nWidth) = 0;
  // Called for every edit, at once, so carets and selections move with the text;
  // `bDeferred` says the repaint notification comes later, at the end of the user step.
  virtual void OnAdjustPositions(IEditorTextView* pHint, const CEditorText::TUpdateContext& adjuster,
                                 bool bDeferred) = 0;
};

}  // namespace morvane
