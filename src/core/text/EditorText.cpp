/*
 * Holds an editable document as a vector of owned lines, each with its text, a flag word, two
 * lexer state words and a cached display width, alongside marks, collapsed regions kept sorted by
 * start, an undo list and the attached views. Public edits open an undo group, call DoInsert or
 * DoDelete, which change the lines, rebuild derived line flags, append undo records, shift marks
 * and views and notify, and then close the group so its records form one step chained by the
 * continues bit. Undo and Redo replay a step through the same two routines with recording switched
 * off and flag rules chosen against the last save. Notifications raised while a group or defer is
 * open are merged into one pending change and sent when the outermost level closes. Display
 * columns account for tab stops, double-width characters and the stubs that stand in for collapsed
 * regions.
 */
#include "core/text/EditorText.h"

#include <algorithm>
#include <utility>

#include "core/base/Format.h"
#include "core/base/Options.h"

namespace morvane {

// The flags a line gets after an edit: changed (or changed-and-saved when a redo passes the
// save point), or the flags saved with an undo record when it is undone.
std::uint32_t CEditorText::ApplyFlagRule(std::uint32_t flags, EFlagRule rule, const std::uint32_t* restored) {
  // The caller has already set Changed and cleared ChangedSaved, so Normal and Changed keep that
  // result. ChangedSaved swaps the Changed bit for ChangedSaved. Restore copies the flags saved in
  // the undo record, and keeps the computed flags when no saved word exists for this line.
  switch (rule) {
    case EFlagRule::Normal:
    case EFlagRule::Changed: break;
    case EFlagRule::ChangedSaved: flags = (flags & ~LineFlag::Changed) | LineFlag::ChangedSaved; break;
    case EFlagRule::Restore:
      if (restored) flags = *restored;
      break;
  }
  return flags;
}

namespace {

// Undo record kinds.
constexpr std::uint8_t kInsertion = 0x01;
constexpr std::uint8_t kDeletion = 0x02;
constexpr std::uint8_t kSelectionBefore = 0x04;
constexpr std::uint8_t kSelectionAfter = 0x08;
constexpr std::uint8_t kRegionCollapsed = 0x10;
constexpr std::uint8_t kRegionExpanded = 0x20;
constexpr std::uint8_t kRegionRemoved = 0x40;
// kContinues is ORed onto a record's kind when the record after it belongs to the same user step;
// kKindMask strips it before the kind is compared.
constexpr std::uint8_t kContinues = 0x80;
constexpr std::uint8_t kKindMask = 0x7F;

// Fixed cost charged per record in the undo size budget on top of its text, so selection-only
// records still count toward the limit.
constexpr std::int64_t kRecordOverhead = 36;
// Typed text longer than this many UTF-16 units is cut in undo captions.
constexpr std::size_t kCaptionTextMax = 20;

// Returned by reference for out-of-range lines, so callers always get a live string to read.
const String kEmptyLine;

std::int32_t ToInt(std::size_t n) { return static_cast<std::int32_t>(n); }

}  // namespace

// Size estimate used against the undo limit: text length plus the fixed overhead, plus one per
// saved flag word only when there are several. An insertion of "abc" with one flag word costs 3 +
// 36 = 39; a deletion of 5 characters over 3 lines costs 5 + 36 + 3 = 44.
std::int64_t CEditorText::TUndoRecord::Bytes() const {
  return static_cast<std::int64_t>(text.size()) + kRecordOverhead +
         (flags.size() > 1 ? static_cast<std::int64_t>(flags.size()) : 0);
}

// One piece of a visual line: either the text range [nBegin, nEnd) of line nLine, or, when nRegion
// is not -1, the stub of that region, with nBegin and nEnd both at the region's start column.
struct CEditorText::TSegment {
  std::int32_t nLine = 0;
  std::int32_t nBegin = 0;
  std::int32_t nEnd = 0;
  std::int32_t nRegion = -1;  // index into m_regions for a stub
};

// --- Adjusters ---------------------------------------------------------------------------

void CEditorText::TInsertContext::Adjust(TPosition& p, bool bMovesWithInsertedText) const {
  if (p.nLine > m_start.nLine) {
    p.nLine += m_end.nLine - m_start.nLine;
  } else if (p.nLine == m_start.nLine &&
             (p.nColumn > m_start.nColumn || (p.nColumn == m_start.nColumn && bMovesWithInsertedText))) {
    p = {m_end.nColumn + p.nColumn - m_start.nColumn, m_end.nLine};
  }
}

void CEditorText::TDeleteContext::Adjust(TPosition& p, bool /*bMovesWithInsertedText*/) const {
  if (p <= m_start) return;
  if (p <= m_end) {
    p = m_start;
  } else if (p.nLine == m_end.nLine) {
    p = {m_start.nColumn + p.nColumn - m_end.nColumn, m_start.nLine};
  } else {
    p.nLine -= m_end.nLine - m_start.nLine;
  }
}

// --- Construction and virtuals -------------------------------------------------------

CEditorText::CEditorText() : m_nTabSize(std::max(1, COptions::Current()->nTabSize)) { Reset(true); }

CEditorText::~CEditorText() = default;

// Hook called by UpdateModified only when the modified state flips; the base class does nothing
// with it.
void CEditorText::SetModified(bool /*bModified*/) {}

void CEditorText::OnFileBound(const std::filesystem::path& /*path*/) {}

std::int32_t CEditorText::GetLineCount() const { return ToInt(m_lines.size()); }

// Out-of-range lines report length 0 rather than failing.
std::int32_t CEditorText::GetLineLength(std::int32_t nLine) const {
  if (nLine < 0 || nLine >= GetLineCount()) return 0;
  return ToInt(m_lines[nLine]->text.size());
}

// Returns the text of kEmptyLine for an out-of-range line, so the pointer is never null.
const char16_t* CEditorText::GetLineText(std::int32_t nLine) const { return GetLine(nLine).c_str(); }

const String& CEditorText::GetLine(std::int32_t nLine) const {
  if (nLine < 0 || nLine >= GetLineCount()) return kEmptyLine;
  return m_lines[nLine]->text;
}

// --- Whole text -----------------------------------------------------------------------

void CEditorText::ClearUndo() {
  // The save point and change boundary also go back to 0, so an empty history reads as unmodified
  // the next time UpdateModified runs.
  m_undo.clear();
  m_undo.shrink_to_fit();
  m_nUndoIndex = 0;
  m_nSavePoint = 0;
  m_nChangeBoundary = 0;
  m_nUndoBytes = 0;
  m_bPurgeRefused = false;
}

// With bKeepOneLine false the document is left with no lines at all; SetLines relies on this and
// supplies its own. Marks, regions and the bookmark count are cleared together so no mark refers
// to a vanished line.
void CEditorText::Reset(bool bKeepOneLine) {
  m_lines.clear();
  m_lines.shrink_to_fit();
  ClearUndo();
  m_marks.clear();
  m_regions.clear();
  m_nBookmarkLines = 0;
  if (bKeepOneLine) {
    m_lines.push_back(std::make_unique<TLine>());
    // A last line of -1 means the change runs to the end of the document; the deferred merge keeps
    // any negative last line open-ended.
    Notify(nullptr, TextChange::All, 0, -1, 0);
  }
  UpdateModified();
}

// Takes the strings by value and moves each into a new line; an empty vector still yields one
// empty line, so the document always has at least one line afterwards. No undo history survives
// the load.
void CEditorText::SetLines(std::vector<String> lines) {
  Reset(false);
  m_lines.reserve(std::max<std::size_t>(1, lines.size()));
  for (auto& text : lines) {
    auto line = std::make_unique<TLine>();
    line->text = std::move(text);
    m_lines.push_back(std::move(line));
  }
  if (m_lines.empty()) m_lines.push_back(std::make_unique<TLine>());
  Notify(nullptr, TextChange::All, 0, -1, 0);
  UpdateModified();
}

void CEditorText::SetTabSize(int nTabSize) {
  m_nTabSize = std::max(1, nTabSize);
  // A width of -1 marks the cached value unknown; LineWidth recomputes it with the new tab size on
  // its next call.
  for (auto& line : m_lines) line->nWidth = -1;
}

String CEditorText::GetAllText(std::optional<StringView> lineEnd) const {
  if (m_lines.empty()) return {};
  return GetText({0, 0}, {GetLineLength(GetLineCount() - 1), GetLineCount() - 1}, false, lineEnd);
}

void CEditorText::MarkSaved() {
  // The save point lets UpdateModified compare against the current undo index; the change boundary
  // lets RuleFor tell records made before the save from those made after it.
  m_nSavePoint = m_nUndoIndex;
  m_nChangeBoundary = m_nUndoIndex;
  BeginDefer();  // one repaint, however many lines were changed
  for (std::int32_t i = 0; i < GetLineCount(); ++i) {
    TLine& line = *m_lines[i];
    // Each line edited since the last save now holds saved content, so its Changed mark becomes
    // ChangedSaved.
    if (line.nFlags & LineFlag::Changed) {
      line.nFlags = (line.nFlags & ~LineFlag::Changed) | LineFlag::ChangedSaved;
      Notify(nullptr, TextChange::Flags, i, i, 0);
    }
  }
  EndDefer();
  UpdateModified();
}

void CEditorText::UpdateModified() {
  // A save point of -1, set when the saved state was cut away, never equals an index, so the text
  // stays modified until the next save.
  const bool bModified = m_nUndoIndex != m_nSavePoint;
  if (bModified != m_bModified) {
    m_bModified = bModified;
    SetModified(bModified);
  }
}

// --- Positions ---------------------------------------------------------------------------

bool CEditorText::ValidPosition(TPosition p) const {
  // A column equal to the line length is valid: it is the place after the last character.
  return p.nLine >= 0 && p.nLine < GetLineCount() && p.nColumn >= 0 && p.nColumn <= GetLineLength(p.nLine);
}

// Pulls the line into range first, then the column into that line's length; a document with no
// lines gives (0, 0).
TPosition CEditorText::Clamp(TPosition p) const {
  if (m_lines.empty()) return {0, 0};
  p.nLine = std::clamp(p.nLine, 0, GetLineCount() - 1);
  p.nColumn = std::clamp(p.nColumn, 0, GetLineLength(p.nLine));
  return p;
}

// --- Reading ------------------------------------------------------------------------------

String CEditorText::GetText(TPosition start, TPosition end, bool bColumnMode, std::optional<StringView> lineEnd) const {
  if (m_lines.empty()) return {};
  // The caller's line end wins over the document's; DoDelete passes "\n" so undo text does not
  // depend on the document setting.
  const StringView eol = lineEnd ? *lineEnd : LineEndText(m_lineEnd);
  if (end < start) std::swap(start, end);
  if (bColumnMode) {
    start.nLine = std::clamp(start.nLine, 0, GetLineCount() - 1);
    end.nLine = std::clamp(end.nLine, 0, GetLineCount() - 1);
    // Both corners become display columns, and left and right are taken from them, so a block
    // selected from right to left gives the same rectangle.
    const std::int32_t c1 = CharToColumn(start.nLine, std::max(0, start.nColumn));
    const std::int32_t c2 = CharToColumn(end.nLine, std::max(0, end.nColumn));
    const std::int32_t left = std::min(c1, c2), right = std::max(c1, c2);
    String out;
    // Lines hidden inside a collapsed region are skipped, since the block only covers what is
    // shown on screen.
    for (std::int32_t line : VisibleLines(start.nLine, end.nLine)) {
      // BlockRange turns the two display columns into character positions on this visual line;
      // when the right edge falls in a stub the end lies at the region's end on a later line.
      auto [s, e] = BlockRange(line, left, right);
      out += GetText(s, e, false, eol);
      if (s.nLine != e.nLine || (GetLineFlags(line) & LineFlag::RegionStart)) {
        // The block crossed a region stub: its hidden text is taken whole, then padded.
        const std::int32_t shown = CharToColumn(e.nLine, e.nColumn) - CharToColumn(s.nLine, s.nColumn);
        if (shown < right - left) out.append(static_cast<std::size_t>(right - left - shown), u' ');
      }
      out += eol;
    }
    return out;
  }
  // Outside column mode both ends are clamped into the document, so out-of-range positions read as
  // the nearest text.
  start = Clamp(start);
  end = Clamp(end);
  const String& first = m_lines[start.nLine]->text;
  if (start.nLine == end.nLine) return first.substr(start.nColumn, end.nColumn - start.nColumn);
  String out;
  // Exact size of the result, reserved once. For lines "abcd", "ef", "ghi", start (1,0), end (2,2)
  // and "\r\n": 4 - 1 + 2 = 5, plus 2 for "ef" is 7, plus 2 line ends of 2 gives 11, the length of
  // "bcd\r\nef\r\ngh".
  std::size_t total = first.size() - start.nColumn + end.nColumn;
  for (std::int32_t i = start.nLine + 1; i < end.nLine; ++i) total += m_lines[i]->text.size();
  total += static_cast<std::size_t>(end.nLine - start.nLine) * eol.size();
  out.reserve(total);
  out.append(first, start.nColumn);
  for (std::int32_t i = start.nLine + 1; i < end.nLine; ++i) {
    out += eol;
    out += m_lines[i]->text;
  }
  out += eol;
  out.append(m_lines[end.nLine]->text, 0, end.nColumn);
  return out;
}

// --- Editing -------------------------------------------------------------------------------

bool CEditorText::InsertText(IEditorTextView* pHint, TPosition pos, StringView text, bool bColumnMode,
                             bool bRecordSelection, bool bSelectionColumnMode, std::int32_t nAction,
                             TPosition* pOutEnd) {
  // Fails on a read-only document or one with no lines; nothing is recorded in that case.
  if (m_bReadOnly || m_lines.empty()) return false;
  // A column insertion may start in virtual space beyond the end of its line.
  if (bColumnMode ? (pos.nLine < 0 || pos.nLine >= GetLineCount() || pos.nColumn < 0) : !ValidPosition(pos)) return false;
  // A group is opened even for one insertion, so the selection-before record, the insertion and
  // the selection-after record chain into a single undo step that EndUndoGroup closes.
  BeginUndoGroup(false, pos, nAction);
  if (bRecordSelection) RecordSelection(false, bSelectionColumnMode, pos, pos, nAction);
  TPosition end = pos;
  // Empty text still records the selections and returns true, with the end equal to pos.
  if (!text.empty()) {
    end = bColumnMode ? InsertColumn(pHint, pos, text, nAction)
                      : DoInsert(pHint, pos, text, nAction, true, EFlagRule::Normal, nullptr);
  }
  if (bRecordSelection) RecordSelection(true, bSelectionColumnMode, end, end, nAction);
  EndUndoGroup();
  if (pOutEnd) *pOutEnd = end;
  return true;
}

bool CEditorText::DeleteText(IEditorTextView* pHint, TPosition start, TPosition end, bool bColumnMode,
                             bool bRecordSelection, bool bSelectionColumnMode, std::int32_t nAction) {
  if (m_bReadOnly || m_lines.empty()) return false;
  // Ends are ordered first, so callers may pass them either way round.
  if (end < start) std::swap(start, end);
  // Outside column mode both ends must be real positions; in column mode they may lie in virtual
  // space past the line end.
  if (!bColumnMode && (!ValidPosition(start) || !ValidPosition(end))) return false;
  if (bColumnMode && (start.nLine < 0 || end.nLine >= GetLineCount() || start.nColumn < 0 || end.nColumn < 0))
    return false;
  BeginUndoGroup(false, start, nAction);
  if (bRecordSelection) RecordSelection(false, bSelectionColumnMode, start, end, nAction);
  if (bColumnMode) {
    // Column deletion runs even when start equals end, since the block's width comes from display
    // columns, not from the two positions.
    DeleteColumn(pHint, start, end, nAction);
  } else if (start != end) {
    DoDelete(pHint, start, end, nAction, true, EFlagRule::Normal, nullptr);
  }
  // After deletion the caret sits at the range start, which is what a redo reports as the
  // selection.
  if (bRecordSelection) RecordSelection(true, bSelectionColumnMode, start, start, nAction);
  EndUndoGroup();
  return true;
}

// Each Error mark overlapping nFirst..nLast loses its Error and line-marking bits and becomes
// Stale, so an edited line no longer shows an error that may no longer hold; line flags are
// rebuilt so the Marked bit drops.
void CEditorText::StaleErrorMarks(std::int32_t nFirst, std::int32_t nLast, IEditorTextView* pHint) {
  for (TMark& m : m_marks) {
    if (!(m.nKind & MarkKind::Error) || m.end.nLine < nFirst || m.start.nLine > nLast) continue;
    m.nKind = (m.nKind & ~(MarkKind::Error | MarkKind::LineMask)) | MarkKind::Stale;
    RefreshLineFlags(m.start.nLine, m.end.nLine);
    Notify(pHint, TextChange::Marks, m.start.nLine, m.end.nLine, 0);
  }
}

TPosition CEditorText::DoInsert(IEditorTextView* pHint, TPosition pos, StringView text, std::int32_t nAction,
                                bool bRecord, EFlagRule rule, const std::vector<std::uint32_t>* pFlags) {
  // Positions are clamped so undo replay of a stored record cannot index outside the lines.
  pos = Clamp(pos);
  const std::vector<StringView> pieces = SplitLines(text);
  StaleErrorMarks(pos.nLine, pos.nLine, pHint);

  TLine& first = *m_lines[pos.nLine];
  // The first line's flags before the edit are copied to every line the insertion creates and
  // saved in the undo record, so undoing the insertion restores them.
  const std::uint32_t firstFlags = first.nFlags;
  // The first line's bookmark is uncounted here and recounted in the loop below for whichever
  // lines end up holding a bookmark.
  m_nBookmarkLines -= (firstFlags & LineFlag::Bookmark) ? 1 : 0;
  // For text without line breaks the end is just pos moved right by the text length: "ab" at
  // column 3 ends at column 5.
  TPosition end = {pos.nColumn + ToInt(pieces[0].size()), pos.nLine};
  if (pieces.size() == 1) {
    first.text.insert(static_cast<std::size_t>(pos.nColumn), pieces[0]);
  } else {
    // The text after the insertion point is cut off and re-attached to the last new line.
    // Inserting "X\nY" at column 2 of "hello" leaves "heX" and a new line "Yllo", with the end at
    // column 1 of the next line.
    String tail = first.text.substr(pos.nColumn);
    first.text.resize(pos.nColumn);
    first.text.append(pieces[0]);
    std::vector<std::unique_ptr<TLine>> added;
    added.reserve(pieces.size() - 1);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      auto line = std::make_unique<TLine>();
      line->text.reserve(pieces[i].size() + (i + 1 == pieces.size() ? tail.size() : 0));
      line->text.assign(pieces[i]);
      added.push_back(std::move(line));
    }
    end = {ToInt(pieces.back().size()), pos.nLine + ToInt(pieces.size() - 1)};
    // All new lines go into the vector in one insert, so later lines shift once rather than once
    // per added line.
    m_lines.insert(m_lines.begin() + pos.nLine + 1, std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    m_lines[end.nLine]->text += tail;
  }

  // Line flags of every touched line.
  for (std::int32_t i = pos.nLine; i <= end.nLine; ++i) {
    TLine& line = *m_lines[i];
    // Cached widths of touched lines are dropped because their text changed.
    line.nWidth = -1;
    // Marked is derived from marks and is rebuilt by RefreshLineFlags below, so it is not
    // inherited.
    std::uint32_t flags = firstFlags & ~LineFlag::Marked;
    if (i > pos.nLine) flags &= ~LineFlag::Bookmark;  // a bookmark stays on its own line
    flags = (flags & ~LineFlag::ChangedSaved) | LineFlag::Changed;
    const std::size_t k = static_cast<std::size_t>(i - pos.nLine);
    // k picks the saved flag word for this line: undoing a deletion passes one word per line of
    // the deleted range; an insertion record holds only one, so later lines get no saved word and
    // keep the computed flags.
    flags = ApplyFlagRule(flags, rule, pFlags && k < pFlags->size() ? &(*pFlags)[k] : nullptr);
    line.nFlags = flags;
    m_nBookmarkLines += (flags & LineFlag::Bookmark) ? 1 : 0;
  }

  if (bRecord) {
    TUndoRecord rec;
    rec.nKind = kInsertion;
    rec.nAction = nAction;
    rec.start = pos;
    rec.end = end;
    // The record keeps the whole inserted text and the first line's old flags; undo deletes
    // exactly from start to end.
    rec.text.assign(text);
    rec.flags.push_back(firstFlags);
    AppendRecord(std::move(rec));
  }

  const TInsertContext ctx(pos, end);
  // Marks move with the insertion; bDeletion is false because an insertion cannot shrink a region
  // to nothing.
  AdjustMarks(ctx, false);
  RefreshLineFlags(pos.nLine, end.nLine);
  AdjustViews(pHint, ctx);
  std::int32_t width = 0;
  // Widths are only worked out when a view will receive them, since LineWidth may walk region
  // segments.
  if (!m_views.empty())
    for (std::int32_t i = pos.nLine; i <= end.nLine; ++i) width = std::max(width, LineWidth(i));
  // OneLine tells views the change stayed inside one line; otherwise lines were added and
  // everything below moved.
  Notify(pHint, pieces.size() == 1 ? (TextChange::Lines | TextChange::OneLine) : (TextChange::Lines | TextChange::LinesInserted),
         pos.nLine, end.nLine, width);
  // Replayed edits skip this; ApplyStep updates the modified state once after the whole step.
  if (bRecord) UpdateModified();
  return end;
}

void CEditorText::DoDelete(IEditorTextView* pHint, TPosition start, TPosition end, std::int32_t nAction, bool bRecord,
                           EFlagRule rule, const std::vector<std::uint32_t>* pFlags) {
  start = Clamp(start);
  end = Clamp(end);
  if (end < start) std::swap(start, end);
  // An empty range changes nothing and leaves no undo record.
  if (start == end) return;
  StaleErrorMarks(start.nLine, end.nLine, pHint);

  // Collapsed regions inside the range go first, each with its own record so undo brings
  // them back after the text.
  for (std::size_t r = 0; r < m_regions.size();) {
    const TMark& region = m_regions[r];
    // Only regions lying wholly inside the deleted range are removed here; each gets a record
    // appended before the deletion record, so undo, which runs backwards, restores the text first
    // and recreates the region over it.
    if (region.start >= start && region.end <= end) {
      if (bRecord) {
        TUndoRecord rec;
        rec.nKind = kRegionRemoved;
        rec.nAction = UndoAction::RegionRemoved;
        rec.start = region.start;
        rec.end = region.end;
        rec.bHasText = region.text.has_value();
        if (region.text) rec.text = *region.text;
        rec.nValue = region.nValue;
        rec.nMarkId = region.nId;
        AppendRecord(std::move(rec));
      }
      // RemoveRegionAt erases the entry, so r is not advanced.
      RemoveRegionAt(r);
    } else {
      ++r;
    }
  }

  // One flag word per line of the range, taken before the edit, so undo can restore every line it
  // reinserts.
  std::vector<std::uint32_t> saved;
  if (bRecord) {
    saved.reserve(static_cast<std::size_t>(end.nLine - start.nLine + 1));
    for (std::int32_t i = start.nLine; i <= end.nLine; ++i) saved.push_back(m_lines[i]->nFlags);
  }
  String deleted;
  // Deleted text is read with "\n" between lines, independent of the document's line end.
  if (bRecord) deleted = GetText(start, end, false, u"\n");

  // Bookmarks on all lines of the range are uncounted; the single merged line is recounted below.
  for (std::int32_t i = start.nLine; i <= end.nLine; ++i)
    m_nBookmarkLines -= (m_lines[i]->nFlags & LineFlag::Bookmark) ? 1 : 0;
  TLine& first = *m_lines[start.nLine];
  if (start.nLine == end.nLine) {
    first.text.erase(start.nColumn, end.nColumn - start.nColumn);
  } else {
    const TLine& last = *m_lines[end.nLine];
    first.text.resize(start.nColumn);
    first.text.append(last.text, end.nColumn);
    // The merged line takes the last line's flags without Hidden, and keeps a bookmark if the
    // first line had one.
    first.nFlags = (last.nFlags & ~LineFlag::Hidden) | (first.nFlags & LineFlag::Bookmark);
    m_lines.erase(m_lines.begin() + start.nLine + 1, m_lines.begin() + end.nLine + 1);
  }
  first.nWidth = -1;
  // Marked and ChangedSaved are cleared and Changed set; Marked is rebuilt by RefreshLineFlags.
  std::uint32_t flags = (first.nFlags & ~(LineFlag::Marked | LineFlag::ChangedSaved)) | LineFlag::Changed;
  // Undoing an insertion passes the first line's flags saved with that insertion, so the rule can
  // restore the line as it was.
  flags = ApplyFlagRule(flags, rule, pFlags && !pFlags->empty() ? &(*pFlags)[0] : nullptr);
  first.nFlags = flags;
  m_nBookmarkLines += (flags & LineFlag::Bookmark) ? 1 : 0;

  if (bRecord) {
    TUndoRecord rec;
    rec.nKind = kDeletion;
    rec.nAction = nAction;
    rec.start = start;
    rec.end = end;
    rec.text = std::move(deleted);
    rec.flags = std::move(saved);
    AppendRecord(std::move(rec));
  }

  const TDeleteContext ctx(start, end);
  // bDeletion true lets AdjustMarks drop regions that the deletion shrank to zero length.
  AdjustMarks(ctx, true);
  // Only the start line remains of the range, so only its derived flags need rebuilding.
  RefreshLineFlags(start.nLine, start.nLine);
  AdjustViews(pHint, ctx);
  const std::int32_t width = m_views.empty() ? 0 : LineWidth(start.nLine);
  // The notice covers the original start..end lines so views can discard the lines that no longer
  // exist.
  Notify(pHint,
         start.nLine == end.nLine ? (TextChange::Lines | TextChange::OneLine)
                                  : (TextChange::Lines | TextChange::LinesInserted),
         start.nLine, end.nLine, width);
  if (bRecord) UpdateModified();
}

TPosition CEditorText::InsertColumn(IEditorTextView* pHint, TPosition pos, StringView text, std::int32_t nAction) {
  const std::vector<StringView> pieces = SplitLines(text);
  // The display column of pos is taken once; every piece goes to that same column on the following
  // visible lines.
  const std::int32_t column = CharToColumn(pos.nLine, pos.nColumn);
  std::int32_t line = pos.nLine;
  TPosition end = pos;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      // The next visible line; a missing one is made by a line end after the last line.
      std::int32_t next = line + 1;
      while (next < GetLineCount() && (GetLineFlags(next) & LineFlag::Hidden)) ++next;
      if (next >= GetLineCount()) {
        const std::int32_t lastLine = GetLineCount() - 1;
        // The line end is added through a recorded DoInsert, so undoing the step removes the extra
        // line too.
        DoInsert(pHint, {GetLineLength(lastLine), lastLine}, LineEndText(m_lineEnd), nAction, true, EFlagRule::Normal,
                 nullptr);
        next = GetLineCount() - 1;
      }
      line = next;
    }
    // With bAllowBeyondEnd the result may lie past the line's length, which means the column is in
    // virtual space.
    TPosition at = ColumnToPosition(line, column, true);
    // Virtual space is filled with spaces first. On line "ab" at display column 5, at is column 5,
    // so 3 spaces go in at column 2 and at becomes (5, line).
    if (at.nLine == line && at.nColumn > GetLineLength(line)) {
      const std::int32_t pad = at.nColumn - GetLineLength(line);
      at.nColumn = GetLineLength(line);
      at = DoInsert(pHint, at, String(static_cast<std::size_t>(pad), u' '), nAction, true, EFlagRule::Normal, nullptr);
    }
    // An empty piece inserts nothing, but the loop still moves to the next line, so blank pieces
    // keep the block's row count.
    end = pieces[i].empty() ? at : DoInsert(pHint, at, pieces[i], nAction, true, EFlagRule::Normal, nullptr);
  }
  return end;
}

void CEditorText::DeleteColumn(IEditorTextView* pHint, TPosition start, TPosition end, std::int32_t nAction) {
  const std::int32_t c1 = CharToColumn(start.nLine, start.nColumn);
  const std::int32_t c2 = CharToColumn(end.nLine, end.nColumn);
  const std::int32_t left = std::min(c1, c2), right = std::max(c1, c2);
  // A block of zero width deletes nothing and leaves no record.
  if (left == right) return;
  const std::vector<std::int32_t> lines = VisibleLines(start.nLine, end.nLine);
  // Lines are handled bottom-up: a deletion whose right edge lies in a stub removes lines through
  // the region's end, and working upwards keeps the line numbers still to visit unchanged.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    auto [s, e] = BlockRange(*it, left, right);
    if (s < e) DoDelete(pHint, s, e, nAction, true, EFlagRule::Normal, nullptr);
  }
}

void CEditorText::AdjustMarks(const TUpdateContext& adjuster, bool bDeletion) {
  auto adjust = [&](TMark& m) {
    // A mark's start moves with inserted text and its end does not, so text inserted exactly at
    // either boundary lands outside the mark.
    adjuster.Adjust(m.start, true);
    adjuster.Adjust(m.end, false);
    // Keeps every mark ordered; an empty mark at the insertion point has its start pushed past its
    // end and is pulled back to one point.
    if (m.end < m.start) m.end = m.start;
  };
  for (TMark& m : m_marks) adjust(m);
  for (TMark& m : m_regions) adjust(m);
  if (bDeletion) {
    for (std::size_t r = 0; r < m_regions.size();) {
      // A region whose ends met after a deletion has nothing left to hide, so it is removed.
      if (m_regions[r].start == m_regions[r].end) {
        RemoveRegionAt(r);
      } else {
        ++r;
      }
    }
  }
}

void CEditorText::AdjustViews(IEditorTextView* pHint, const TUpdateContext& adjuster) {
  const bool bDeferred = m_nDeferDepth > 0;
  // The view list is copied, so a view that attaches or detaches during its callback does not
  // disturb this loop.
  const auto views = m_views;
  for (IEditorTextView* view : views) view->OnAdjustPositions(pHint, adjuster, bDeferred);
}

// --- Undo ---------------------------------------------------------------------------------

void CEditorText::AppendRecord(TUndoRecord record) {
  // Undo and redo replay call DoInsert and DoDelete, which would record again; this keeps the
  // history fixed while a step is replayed.
  if (m_bApplyingStep) return;
  if (m_nUndoIndex < GetUndoRecordCount()) {
    // The redo tail goes. The saved state becomes unreachable only when it lay in it.
    if (m_nSavePoint > m_nUndoIndex) m_nSavePoint = -1;
    if (m_nChangeBoundary > m_nUndoIndex) m_nChangeBoundary = m_nUndoIndex;
    // Byte accounting drops the cost of each redo record before the records go.
    for (auto it = m_undo.begin() + m_nUndoIndex; it != m_undo.end(); ++it) m_nUndoBytes -= it->Bytes();
    m_undo.erase(m_undo.begin() + m_nUndoIndex, m_undo.end());
  }
  // Inside an open group the record is chained to the next; EndUndoGroup clears the bit on the
  // last record of the group.
  if (m_nGroupDepth > 0) record.nKind |= kContinues;
  // Purging happens before adding, and is not retried while the current step has already been
  // found impossible to purge.
  if (m_nUndoBytes >= m_nUndoLimit && !m_bPurgeRefused) PurgeUndo();
  m_nUndoBytes += record.Bytes();
  m_undo.push_back(std::move(record));
  m_nUndoIndex = GetUndoRecordCount();
}

void CEditorText::PurgeUndo() {
  // Drops the oldest complete user steps worth about an eighth of the limit.
  std::int64_t budget = m_nUndoLimit / 8;
  // lastEnd is the index of the last record that ends a step within the budget; only whole steps
  // are removed.
  std::int64_t lastEnd = -1;
  // Budget example: a limit of 800 gives 100; records of 39 and 39 with kContinues and 40 without
  // leave the budget at -18 at index 2, so lastEnd is 2 and all three records go.
  for (std::int64_t i = 0; i < m_nUndoIndex; ++i) {
    budget -= m_undo[i].Bytes();
    if (!(m_undo[i].nKind & kContinues)) {
      lastEnd = i;
      if (budget <= 0) break;
    }
  }
  if (lastEnd < 0) {
    // Only one unfinished step: nothing can go until the step ends.
    m_bPurgeRefused = true;
    return;
  }
  const std::int64_t n = lastEnd + 1;
  for (std::int64_t i = 0; i < n; ++i) m_nUndoBytes -= m_undo[i].Bytes();
  m_undo.erase(m_undo.begin(), m_undo.begin() + n);
  m_nUndoIndex -= n;
  // The save point moves down with the records; if it lay among the removed ones the saved state
  // becomes unreachable.
  if (m_nSavePoint >= 0) m_nSavePoint = m_nSavePoint >= n ? m_nSavePoint - n : -1;
  m_nChangeBoundary = std::max<std::int64_t>(0, m_nChangeBoundary - n);
}

void CEditorText::BeginUndoGroup(bool bMerge, TPosition caret, std::int32_t nAction) {
  // Groups nest; only the outermost begin and end do any work.
  if (m_nGroupDepth++ > 0) return;
  m_bPurgeRefused = false;
  // Notifications are held until the group closes, so one edit step yields one merged change.
  BeginDefer();
  if (bMerge && m_nUndoIndex > 0 && !m_bReadOnly) {
    TUndoRecord& last = m_undo[m_nUndoIndex - 1];
    const std::uint8_t kind = last.nKind & kKindMask;
    // Merging continues the previous step when its last record has the same action and ends where
    // the caret is: an insertion ending at the caret, or a deletion starting there. Two typed
    // characters in a row thus undo as one step.
    const bool bAtCaret = (kind == kInsertion && last.end == caret) || (kind == kDeletion && last.start == caret);
    if (last.nAction == nAction && bAtCaret) last.nKind |= kContinues;
  }
}

void CEditorText::EndUndoGroup() {
  if (m_nGroupDepth == 0) return;
  if (--m_nGroupDepth > 0) return;
  m_bPurgeRefused = false;
  // Clearing kContinues on the last record closes the step; if the group appended nothing, this
  // also withdraws a merge that nothing followed.
  if (m_nUndoIndex > 0) m_undo[m_nUndoIndex - 1].nKind &= ~kContinues;
  EndDefer();
}

bool CEditorText::RecordSelection(bool bAfter, bool bColumnMode, TPosition selStart, TPosition selEnd,
                                  std::int32_t nAction) {
  // Refused while read-only or during replay; the boolean tells whether a record was added.
  if (m_bReadOnly || m_bApplyingStep) return false;
  TUndoRecord rec;
  rec.nKind = bAfter ? kSelectionAfter : kSelectionBefore;
  rec.nAction = nAction;
  rec.bColumnMode = bColumnMode;
  rec.start = selStart;
  rec.end = selEnd;
  AppendRecord(std::move(rec));
  return true;
}

CEditorText::EFlagRule CEditorText::RuleFor(std::int64_t nRecord, bool bUndo) const {
  // Undoing a record older than the last save, or redoing one made after it, moves away
  // from the saved text: the lines are changed. Otherwise the lines go back to how they were.
  if (bUndo) return nRecord < m_nChangeBoundary ? EFlagRule::Changed : EFlagRule::Restore;
  // With a boundary of 3, undoing record 1 gives Changed and undoing record 4 gives Restore;
  // redoing record 1 gives ChangedSaved and redoing record 4 gives Changed.
  return nRecord >= m_nChangeBoundary ? EFlagRule::Changed : EFlagRule::ChangedSaved;
}

void CEditorText::ApplyStep(bool bUndo, TPosition* pSelStart, TPosition* pSelEnd, bool* pColumnMode) {
  TPosition selStart, selEnd;
  bool bColumn = false;
  // Each record that reports overwrites the previous one, so an undo ends with the selection of
  // the step's earliest record and a redo with its latest.
  auto report = [&](TPosition s, TPosition e, bool bCol) {
    selStart = s;
    selEnd = e;
    bColumn = bCol;
  };
  auto recreateRegion = [&](const TUndoRecord& rec) {
    TMark m;
    m.nKind = MarkKind::Region;
    m.start = rec.start;
    m.end = rec.end;
    m.nValue = rec.nValue;
    if (rec.bHasText) m.text = rec.text;
    // The region keeps its old id unless that id is now in use, so later records that look it up
    // by id still find it.
    m.nId = (rec.nMarkId && FindMarkIndex(rec.nMarkId) < 0) ? rec.nMarkId : m_nNextMarkId++;
    InsertRegion(std::move(m));
  };
  auto removeRegion = [&](const TUndoRecord& rec) {
    // By id: edits in between may have moved the region's ends.
    const std::size_t r = FindRegionById(rec.nMarkId);
    if (r < m_regions.size()) RemoveRegionAt(r);
  };

  BeginDefer();
  // Recording is off for the whole replay, and BeginDefer merges all the step's notifications into
  // one.
  m_bApplyingStep = true;
  if (bUndo) {
    do {
      // Undo walks backwards through at least one record, continuing while the record before the
      // current one is marked as continuing.
      const std::int64_t i = --m_nUndoIndex;
      const TUndoRecord& rec = m_undo[i];
      switch (rec.nKind & kKindMask) {
        case kInsertion:
          // Undoing an insertion deletes its range; record.flags holds the first line's old flags
          // for the Restore rule.
          DoDelete(nullptr, rec.start, rec.end, rec.nAction, false, RuleFor(i, true), &rec.flags);
          report(rec.start, rec.start, false);
          break;
        case kDeletion: {
          // Undoing a deletion reinserts its text, and the per-line saved flags let every line
          // regain its old flags; the selection covers the restored text.
          const TPosition end = DoInsert(nullptr, rec.start, rec.text, rec.nAction, false, RuleFor(i, true), &rec.flags);
          report(rec.start, end, false);
          break;
        }
        // The selection from before the step is only reported on undo; the selection after it is
        // only reported on redo.
        case kSelectionBefore: report(rec.start, rec.end, rec.bColumnMode); break;
        // A collapse is undone by removing the region, found by id; an expansion or removal is
        // undone by recreating it.
        case kRegionCollapsed: removeRegion(rec); break;
        case kRegionExpanded:
        case kRegionRemoved: recreateRegion(rec); break;
        default: break;
      }
    } while (m_nUndoIndex > 0 && (m_undo[m_nUndoIndex - 1].nKind & kContinues));
  } else {
    bool bMore = true;
    // Redo walks forwards until a record without kContinues, the end of the step, has been
    // applied.
    while (bMore && m_nUndoIndex < GetUndoRecordCount()) {
      const std::int64_t i = m_nUndoIndex++;
      const TUndoRecord& rec = m_undo[i];
      switch (rec.nKind & kKindMask) {
        case kInsertion: {
          const TPosition end = DoInsert(nullptr, rec.start, rec.text, rec.nAction, false, RuleFor(i, false), &rec.flags);
          report(end, end, false);
          break;
        }
        case kDeletion:
          DoDelete(nullptr, rec.start, rec.end, rec.nAction, false, RuleFor(i, false), &rec.flags);
          report(rec.start, rec.start, false);
          break;
        case kSelectionAfter: report(rec.start, rec.end, rec.bColumnMode); break;
        case kRegionCollapsed: recreateRegion(rec); break;
        case kRegionExpanded:
        case kRegionRemoved: removeRegion(rec); break;
        default: break;
      }
      bMore = (rec.nKind & kContinues) != 0;
    }
  }
  m_bApplyingStep = false;
  EndDefer();
  UpdateModified();
  // Out parameters are optional; if no record in the step reported a selection they receive
  // default positions.
  if (pSelStart) *pSelStart = selStart;
  if (pSelEnd) *pSelEnd = selEnd;
  if (pColumnMode) *pColumnMode = bColumn;
}

bool CEditorText::Undo(TPosition* pSelStart, TPosition* pSelEnd, bool* pColumnMode) {
  // Refused while a group is open, since moving the undo index mid-step would split the step being
  // recorded.
  if (m_bReadOnly || !CanUndo() || m_nGroupDepth > 0) return false;
  ApplyStep(true, pSelStart, pSelEnd, pColumnMode);
  return true;
}

bool CEditorText::Redo(TPosition* pSelStart, TPosition* pSelEnd, bool* pColumnMode) {
  if (m_bReadOnly || !CanRedo() || m_nGroupDepth > 0) return false;
  ApplyStep(false, pSelStart, pSelEnd, pColumnMode);
  return true;
}

String CEditorText::ActionCaption(std::int32_t nAction) {
  static constexpr const char16_t* kCaptions[] = {
      u"Unknown", u"Enter", u"Typing \"%s\"", u"Backspace", u"Delete", u"Insert", u"Replace",
      u"Cut", u"Paste", u"Drag/drop", u"Auto indent", u"Auto complete", u"Delete spaces",
      u"Delete to end of line", u"Collapse Region", u"Expand Region", u"Indent", u"Unindent",
      u"Convert tab/spaces", u"Convert tab/spaces", u"Format", u"Unformat", u"Refactor", u"Comment",
      u"Uncomment", u"Remove comment", u"De/stringify", u"Change case"};
  // Out-of-range actions fall back to the first caption.
  if (nAction < 0 || nAction >= static_cast<std::int32_t>(std::size(kCaptions))) return String(kCaptions[0]);
  return String(kCaptions[nAction]);
}

String CEditorText::StepCaption(std::int64_t nFirst, std::int64_t nLast) const {
  // The step's action is that of its first edit (selection and region records carry the
  // step's action too).
  std::int32_t action = m_undo[nFirst].nAction;
  for (std::int64_t i = nFirst; i <= nLast; ++i) {
    const std::uint8_t kind = m_undo[i].nKind & kKindMask;
    if (kind == kInsertion || kind == kDeletion) {
      action = m_undo[i].nAction;
      break;
    }
  }
  // Region records carry their own action; such steps show the first caption.
  if (action == UndoAction::RegionRemoved || action == UndoAction::RegionAdded) action = UndoAction::Unknown;
  if (action != UndoAction::Typing) return ActionCaption(action);
  String typed;
  // The typed text of every typing insertion in the step is joined, so a merged run of keystrokes
  // shows as one word.
  for (std::int64_t i = nFirst; i <= nLast; ++i)
    if ((m_undo[i].nKind & kKindMask) == kInsertion && m_undo[i].nAction == UndoAction::Typing) typed += m_undo[i].text;
  for (char16_t& c : typed)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  if (typed.size() > kCaptionTextMax) {
    // A 25-unit string becomes its first 20 units plus "...", or 19 when unit 20 is the first half
    // of a surrogate pair.
    std::size_t cut = kCaptionTextMax;
    if (typed[cut - 1] >= 0xD800 && typed[cut - 1] <= 0xDBFF) --cut;  // never split a surrogate pair
    typed = typed.substr(0, cut) + u"...";
  }
  // The joined text is passed to Format together with the typing caption, which holds a %s.
  return Format(ActionCaption(action), typed);
}

std::vector<String> CEditorText::GetUndoCaptions(int nMax) const {
  std::vector<String> out;
  std::int64_t i = m_nUndoIndex;
  while (i > 0 && static_cast<int>(out.size()) < nMax) {
    const std::int64_t last = i - 1;
    std::int64_t first = last;
    while (first > 0 && (m_undo[first - 1].nKind & kContinues)) --first;
    out.push_back(StepCaption(first, last));
    i = first;
  }
  return out;
}

std::vector<String> CEditorText::GetRedoCaptions(int nMax) const {
  std::vector<String> out;
  std::int64_t i = m_nUndoIndex;
  const std::int64_t count = GetUndoRecordCount();
  while (i < count && static_cast<int>(out.size()) < nMax) {
    std::int64_t last = i;
    while (last + 1 < count && (m_undo[last].nKind & kContinues)) ++last;
    out.push_back(StepCaption(i, last));
    i = last + 1;
  }
  return out;
}

// --- Notifications -----------------------------------------------------------------------

void CEditorText::BeginDefer() { ++m_nDeferDepth; }

void CEditorText::EndDefer() {
  // Only the close of the outermost defer level sends the pending change.
  if (m_nDeferDepth > 0 && --m_nDeferDepth == 0) FlushPending();
}

void CEditorText::Notify(IEditorTextView* pHint, std::uint32_t nFlags, std::int32_t nFirst, std::int32_t nLast,
                         std::int32_t nWidth) {
  // With no views attached nothing is queued either.
  if (m_views.empty()) return;
  if (m_nDeferDepth > 0) {
    // A change with a different hint flushes the pending one first, so each notice carries one
    // hint.
    if (m_pending.bActive && m_pending.pHint != pHint) FlushPending();
    if (!m_pending.bActive) {
      m_pending = {true, pHint, nFlags, nFirst, nLast, nWidth};
    } else {
      m_pending.nFlags |= nFlags;
      m_pending.nFirst = std::min(m_pending.nFirst, nFirst);
      m_pending.nLast = (m_pending.nLast < 0 || nLast < 0) ? -1 : std::max(m_pending.nLast, nLast);
      m_pending.nWidth = std::max(m_pending.nWidth, nWidth);
    }
    return;
  }
  const auto views = m_views;
  for (IEditorTextView* view : views) view->OnTextChanged(pHint, nFlags, nFirst, nLast, nWidth);
}

void CEditorText::FlushPending() {
  if (!m_pending.bActive) return;
  const TPending p = m_pending;
  // The pending change is copied and cleared before views run, so a Notify from inside a callback
  // starts a new change.
  m_pending = {};
  // Two single-line changes on different lines are no longer confined to one line.
  std::uint32_t flags = p.nFlags;
  // A merged range such as 3..7 built from two one-line changes loses OneLine here.
  if (p.nFirst != p.nLast) flags &= ~TextChange::OneLine;
  const auto views = m_views;
  for (IEditorTextView* view : views) view->OnTextChanged(p.pHint, flags, p.nFirst, p.nLast, p.nWidth);
}

void CEditorText::AttachView(IEditorTextView* pView) {
  // Null views and views already attached are ignored, so a view is never notified twice.
  if (pView && std::find(m_views.begin(), m_views.end(), pView) == m_views.end()) m_views.push_back(pView);
}

void CEditorText::DetachView(IEditorTextView* pView) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
  // A pending change keeps flowing to the remaining views but no longer names the detached view as
  // its hint.
  if (m_pending.pHint == pView) m_pending.pHint = nullptr;
}

// --- Line flags ----------------------------------------------------------------------------

std::uint32_t CEditorText::GetLineFlags(std::int32_t nLine) const {
  if (nLine < 0 || nLine >= GetLineCount()) return 0;
  return m_lines[nLine]->nFlags;
}

void CEditorText::SetLineFlags(std::int32_t nLine, std::uint32_t nValue, std::uint32_t nMask) {
  if (m_bReadOnly || nLine < 0 || nLine >= GetLineCount()) return;
  TLine& line = *m_lines[nLine];
  // Only bits in nMask change: nValue Bookmark with nMask Bookmark sets the bookmark, nValue 0
  // with the same mask clears it.
  const std::uint32_t flags = (line.nFlags & ~nMask) | (nValue & nMask);
  if (flags == line.nFlags) return;
  // The bookmark count follows only a real change of the Bookmark bit.
  if ((flags ^ line.nFlags) & LineFlag::Bookmark) m_nBookmarkLines += (flags & LineFlag::Bookmark) ? 1 : -1;
  line.nFlags = flags;
  // Changes confined to lexer bits are not announced to views.
  if (nMask & ~LineFlag::LexerMask) Notify(nullptr, TextChange::Flags, nLine, nLine, 0);
}

std::int32_t CEditorText::FindLineWithFlags(std::int32_t nFrom, int nStep, std::uint32_t nMask) const {
  const std::int32_t count = GetLineCount();
  if (count == 0 || nMask == 0) return -1;
  const int step = nStep < 0 ? -1 : 1;
  std::int32_t line = std::clamp(nFrom, -1, count);
  for (std::int32_t n = 0; n < count; ++n) {
    line += step;
    if (line >= count) line = 0;
    if (line < 0) line = count - 1;
    if (m_lines[line]->nFlags & nMask) return line;
  }
  return -1;
}

void CEditorText::GetLexerState(std::int32_t nLine, std::uint32_t out[2]) const {
  // Out-of-range lines read as two zero words.
  out[0] = out[1] = 0;
  if (nLine < 0 || nLine >= GetLineCount()) return;
  out[0] = m_lines[nLine]->anLexer[0];
  out[1] = m_lines[nLine]->anLexer[1];
}

void CEditorText::SetLexerState(std::int32_t nLine, const std::uint32_t state[2]) {
  if (nLine < 0 || nLine >= GetLineCount()) return;
  m_lines[nLine]->anLexer[0] = state[0];
  m_lines[nLine]->anLexer[1] = state[1];
}

void CEditorText::RefreshLineFlags(std::int32_t nFirst, std::int32_t nLast) {
  const std::int32_t count = GetLineCount();
  nFirst = std::max(0, nFirst);
  nLast = std::min(count - 1, nLast);
  if (nFirst > nLast) return;
  // These bits are derived from marks and regions, so they are cleared over the range and rebuilt
  // from scratch.
  constexpr std::uint32_t kDerived = LineFlag::Marked | LineFlag::RegionStart | LineFlag::Hidden;
  for (std::int32_t i = nFirst; i <= nLast; ++i) m_lines[i]->nFlags &= ~kDerived;
  for (const TMark& m : m_marks) {
    if (!(m.nKind & MarkKind::LineMask)) continue;
    const std::int32_t a = std::max(nFirst, m.start.nLine), b = std::min(nLast, m.end.nLine);
    for (std::int32_t i = a; i <= b; ++i) m_lines[i]->nFlags |= LineFlag::Marked;
  }
  for (const TMark& m : m_regions) {
    // Regions are sorted by start, so the first region starting past the range ends the scan.
    if (m.start.nLine > nLast) break;
    if (m.end.nLine < nFirst) continue;
    // The start line gets RegionStart and every later line through the end line is Hidden; the end
    // line's remaining text is drawn after the stub on the start line.
    if (m.start.nLine >= nFirst) m_lines[m.start.nLine]->nFlags |= LineFlag::RegionStart;
    const std::int32_t a = std::max(nFirst, m.start.nLine + 1), b = std::min(nLast, m.end.nLine);
    for (std::int32_t i = a; i <= b; ++i) m_lines[i]->nFlags |= LineFlag::Hidden;
    if (m.nKind & MarkKind::LineMask) {
      for (std::int32_t i = std::max(nFirst, m.start.nLine); i <= b; ++i) m_lines[i]->nFlags |= LineFlag::Marked;
    }
  }
}

// --- Marks -----------------------------------------------------------------------------------

std::int32_t CEditorText::GetMarkCount() const { return ToInt(m_marks.size() + m_regions.size()); }

// Indexes run over plain marks first, then regions, so a region's index is the mark count plus its
// position in the region list.
const CEditorText::TMark* CEditorText::GetMark(std::int32_t nIndex) const {
  if (nIndex < 0) return nullptr;
  const auto i = static_cast<std::size_t>(nIndex);
  if (i < m_marks.size()) return &m_marks[i];
  if (i - m_marks.size() < m_regions.size()) return &m_regions[i - m_marks.size()];
  return nullptr;
}

std::int32_t CEditorText::FindMarkIndex(std::uint64_t nId) const {
  for (std::size_t i = 0; i < m_marks.size(); ++i)
    if (m_marks[i].nId == nId) return ToInt(i);
  const std::size_t r = FindRegionById(nId);
  return r < m_regions.size() ? ToInt(m_marks.size() + r) : -1;
}

// Returns the region count, not -1, when no region has the id.
std::size_t CEditorText::FindRegionById(std::uint64_t nId) const {
  for (std::size_t r = 0; r < m_regions.size(); ++r)
    if (m_regions[r].nId == nId) return r;
  return m_regions.size();
}

std::int32_t CEditorText::FindRegionAt(std::int32_t nLine) const {
  // Binary search on start line over the sorted regions, giving the first region that starts on
  // nLine.
  auto it = std::lower_bound(m_regions.begin(), m_regions.end(), nLine,
                             [](const TMark& m, std::int32_t line) { return m.start.nLine < line; });
  if (it == m_regions.end() || it->start.nLine != nLine) return -1;
  return ToInt(m_marks.size() + static_cast<std::size_t>(it - m_regions.begin()));
}

std::uint64_t CEditorText::AddMark(std::uint32_t nKind, TPosition start, TPosition end, std::int32_t nValue,
                                   std::optional<StringView> text, bool bApply) {
  // Returns 0 on failure; positions are clamped and ordered so a mark always lies inside the text.
  if (m_bReadOnly || m_lines.empty()) return 0;
  start = Clamp(start);
  end = Clamp(end);
  if (end < start) std::swap(start, end);
  TMark m;
  m.nKind = nKind;
  m.start = start;
  m.end = end;
  m.nValue = nValue;
  if (text) m.text = String(*text);
  m.nId = m_nNextMarkId++;
  if (nKind & MarkKind::Region) {
    // A region must hide at least one character, so an empty range is refused.
    if (start == end) return 0;
    return InsertRegion(std::move(m));
  }
  const std::uint64_t id = m.nId;
  m_marks.push_back(std::move(m));
  // Only kinds with line-marking bits change line flags; bApply false lets a caller add many marks
  // and notify once.
  if (nKind & MarkKind::LineMask) RefreshLineFlags(start.nLine, end.nLine);
  if (bApply)
    Notify(nullptr, TextChange::Marks | ((nKind & MarkKind::LineMask) ? TextChange::Flags : 0), start.nLine, end.nLine, 0);
  return id;
}

std::uint64_t CEditorText::InsertRegion(TMark mark) {
  // upper_bound places the region after any with an equal start, keeping the list sorted as
  // FindRegionAt and RefreshLineFlags need.
  auto it = std::upper_bound(m_regions.begin(), m_regions.end(), mark.start,
                             [](TPosition p, const TMark& m) { return p < m.start; });
  const std::uint64_t id = mark.nId;
  const std::int32_t first = mark.start.nLine, last = mark.end.nLine;
  m_regions.insert(it, std::move(mark));
  RefreshLineFlags(first, last);
  std::int32_t width = 0;
  if (!m_views.empty())
    for (std::int32_t i = first; i <= last; ++i) width = std::max(width, LineWidth(i));
  Notify(nullptr, TextChange::Lines | TextChange::LinesInserted | TextChange::Positions, first, last, width);
  return id;
}

void CEditorText::RemoveRegionAt(std::size_t nRegion) {
  const std::int32_t first = m_regions[nRegion].start.nLine, last = m_regions[nRegion].end.nLine;
  m_regions.erase(m_regions.begin() + static_cast<std::ptrdiff_t>(nRegion));
  RefreshLineFlags(first, last);
  // Lines that were collapsed had widths that did not reflect their own text, so their cached
  // widths are dropped.
  for (std::int32_t i = first; i <= last && i < GetLineCount(); ++i) m_lines[i]->nWidth = -1;
  Notify(nullptr, TextChange::Lines | TextChange::LinesInserted | TextChange::Positions, first, last, 0);
}

bool CEditorText::RemoveMark(std::int32_t nIndex, bool bKeepAsStale, bool bApply) {
  if (m_bReadOnly || nIndex < 0 || nIndex >= GetMarkCount()) return false;
  const auto i = static_cast<std::size_t>(nIndex);
  // Regions are always removed outright, whatever bKeepAsStale and bApply say.
  if (i >= m_marks.size()) {
    RemoveRegionAt(i - m_marks.size());
    return true;
  }
  const std::int32_t first = m_marks[i].start.nLine, last = m_marks[i].end.nLine;
  if (bKeepAsStale) {
    // A stale mark stays in the list but loses its Error and line-marking bits, so its lines stop
    // being marked.
    m_marks[i].nKind = (m_marks[i].nKind & ~(MarkKind::Error | MarkKind::LineMask)) | MarkKind::Stale;
  } else {
    m_marks.erase(m_marks.begin() + nIndex);
  }
  RefreshLineFlags(first, last);
  if (bApply) Notify(nullptr, TextChange::Marks | TextChange::Flags, first, last, 0);
  return true;
}

std::int32_t CEditorText::FindMark(std::int32_t nLine, std::uint32_t nKindMask) const {
  for (std::int32_t i = 0; i < GetMarkCount(); ++i) {
    const TMark* m = GetMark(i);
    // The first mark in index order, plain marks before regions, whose line span covers nLine.
    if ((m->nKind & nKindMask) && m->start.nLine <= nLine && nLine <= m->end.nLine) return i;
  }
  return -1;
}

std::int32_t CEditorText::FindMarkAfter(TPosition pos, std::uint32_t nKindMask) const {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < GetMarkCount(); ++i) {
    const TMark* m = GetMark(i);
    // Only marks starting strictly after pos count; the one with the nearest start wins, the lower
    // index on ties.
    if (!(m->nKind & nKindMask) || m->start <= pos) continue;
    if (best < 0 || m->start < GetMark(best)->start) best = i;
  }
  return best;
}

std::int32_t CEditorText::FindMarkBefore(TPosition pos, std::uint32_t nKindMask) const {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < GetMarkCount(); ++i) {
    const TMark* m = GetMark(i);
    // Only marks starting strictly before pos count; the one starting latest wins.
    if (!(m->nKind & nKindMask) || m->start >= pos) continue;
    if (best < 0 || m->start > GetMark(best)->start) best = i;
  }
  return best;
}

void CEditorText::RemoveMarks(std::uint32_t nKindMask) {
  if (m_bReadOnly) return;
  // first and last track the line span of the removed plain marks so one notice covers them;
  // regions notify on their own removal.
  std::int32_t first = GetLineCount(), last = -1;
  for (std::size_t i = 0; i < m_marks.size();) {
    if (m_marks[i].nKind & nKindMask) {
      first = std::min(first, m_marks[i].start.nLine);
      last = std::max(last, m_marks[i].end.nLine);
      m_marks.erase(m_marks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (std::size_t r = 0; r < m_regions.size();) {
    if (m_regions[r].nKind & nKindMask) {
      RemoveRegionAt(r);
    } else {
      ++r;
    }
  }
  if (last >= 0) {
    RefreshLineFlags(first, last);
    Notify(nullptr, TextChange::Marks | TextChange::Flags, first, last, 0);
  }
}

std::uint64_t CEditorText::CollapseRegion(TPosition start, TPosition end, std::optional<StringView> stub,
                                          std::int32_t nAction) {
  if (m_bReadOnly || m_lines.empty() || !ValidPosition(start) || !ValidPosition(end)) return 0;
  if (end < start) std::swap(start, end);
  if (start == end) return 0;
  // Collapsing is recorded as an undo step and moves the undo index, so it also counts as a
  // modification.
  BeginUndoGroup(false, start, nAction);
  const std::uint64_t id = AddMark(MarkKind::Region, start, end, 0, stub);
  if (id) {
    TUndoRecord rec;
    rec.nKind = kRegionCollapsed;
    rec.nAction = nAction;
    rec.start = start;
    rec.end = end;
    rec.bHasText = stub.has_value();
    if (stub) rec.text = String(*stub);
    // The undo record finds the region again by this id, since later edits may move its ends.
    rec.nMarkId = id;
    AppendRecord(std::move(rec));
    UpdateModified();
  }
  EndUndoGroup();
  return id;
}

bool CEditorText::ExpandRegion(std::int32_t nIndex, std::int32_t nAction) {
  // nIndex must fall in the region part of the combined mark index.
  if (m_bReadOnly || nIndex < ToInt(m_marks.size()) || nIndex >= GetMarkCount()) return false;
  const std::size_t r = static_cast<std::size_t>(nIndex) - m_marks.size();
  BeginUndoGroup(false, m_regions[r].start, nAction);
  TUndoRecord rec;
  rec.nKind = kRegionExpanded;
  rec.nAction = nAction;
  rec.start = m_regions[r].start;
  rec.end = m_regions[r].end;
  rec.bHasText = m_regions[r].text.has_value();
  if (m_regions[r].text) rec.text = *m_regions[r].text;
  rec.nValue = m_regions[r].nValue;
  rec.nMarkId = m_regions[r].nId;
  // The record is appended before the region goes, while its ends, stub text and id are still
  // readable.
  AppendRecord(std::move(rec));
  RemoveRegionAt(r);
  UpdateModified();
  EndUndoGroup();
  return true;
}

// --- Display columns ------------------------------------------------------------------------

std::int32_t CEditorText::Advance(std::int32_t nColumn, char16_t c) const {
  // A tab moves to the next multiple of the tab size: with size 4, column 5 goes to 8 and column 8
  // to 12. Double-width characters take two columns.
  if (c == u'\t') return (nColumn / m_nTabSize + 1) * m_nTabSize;
  return nColumn + (IsDoubleWidth(c) ? 2 : 1);
}

std::int32_t CEditorText::TextColumns(std::int32_t nColumn, StringView text) const {
  for (char16_t c : text) nColumn = Advance(nColumn, c);
  return nColumn;
}

// Walks up past hidden lines to the line showing the stub of the region that hides nLine.
std::int32_t CEditorText::VisualStart(std::int32_t nLine) const {
  while (nLine > 0 && (GetLineFlags(nLine) & LineFlag::Hidden)) --nLine;
  return nLine;
}

std::vector<CEditorText::TSegment> CEditorText::VisualSegments(std::int32_t nLine) const {
  std::vector<TSegment> segs;
  TPosition cur{0, nLine};
  for (;;) {
    auto it = std::lower_bound(m_regions.begin(), m_regions.end(), cur,
                               [](const TMark& m, TPosition p) { return m.start < p; });
    if (it == m_regions.end() || it->start.nLine != cur.nLine || !(cur < it->end)) {
      segs.push_back({cur.nLine, cur.nColumn, std::max(cur.nColumn, GetLineLength(cur.nLine)), -1});
      break;
    }
    segs.push_back({cur.nLine, cur.nColumn, std::min(it->start.nColumn, GetLineLength(cur.nLine)), -1});
    segs.push_back({it->start.nLine, it->start.nColumn, it->start.nColumn, ToInt(it - m_regions.begin())});
    // The next segment continues on the line where the region ends.
    cur = Clamp(it->end);
  }
  return segs;
}

std::int32_t CEditorText::CharToColumn(std::int32_t nLine, std::int32_t nIndex) const {
  if (nLine < 0 || nLine >= GetLineCount() || nIndex <= 0) return 0;
  const String& text = m_lines[nLine]->text;
  const std::uint32_t flags = m_lines[nLine]->nFlags;
  // Lines without regions take the fast path: the width of the text before nIndex, plus one column
  // per index past the end. For "a\tb" with tab 4, index 2 gives 4 and index 5 gives 5 + 2 = 7.
  if (!(flags & (LineFlag::RegionStart | LineFlag::Hidden)) || m_regions.empty()) {
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(nIndex), text.size());
    std::int32_t col = TextColumns(0, StringView(text).substr(0, n));
    if (static_cast<std::size_t>(nIndex) > text.size()) col += nIndex - ToInt(text.size());
    return col;
  }
  const TPosition pos{nIndex, nLine};
  std::int32_t col = 0;
  for (const TSegment& seg : VisualSegments(VisualStart(nLine))) {
    if (seg.nRegion >= 0) {
      const TMark& r = m_regions[static_cast<std::size_t>(seg.nRegion)];
      // A position inside a collapsed region maps to the column where its stub begins.
      if (r.start <= pos && pos < r.end) return col;
      col = TextColumns(col, r.text ? StringView(*r.text) : StringView(u"..."));
      continue;
    }
    const StringView segText = StringView(GetLine(seg.nLine)).substr(seg.nBegin, seg.nEnd - seg.nBegin);
    if (seg.nLine == nLine && nIndex >= seg.nBegin && nIndex <= seg.nEnd) {
      return TextColumns(col, segText.substr(0, nIndex - seg.nBegin));
    }
    col = TextColumns(col, segText);
  }
  // Virtual columns past the end only count when nLine is itself the visual line's first line.
  if (nLine == VisualStart(nLine) && nIndex > GetLineLength(nLine)) col += nIndex - GetLineLength(nLine);
  return col;
}

TPosition CEditorText::ColumnToPosition(std::int32_t nLine, std::int32_t nColumn, bool bAllowBeyondEnd) const {
  // An out-of-range line gives column 0 of the nearest real line.
  if (nLine < 0 || nLine >= GetLineCount()) return {0, std::clamp(nLine, 0, std::max(0, GetLineCount() - 1))};
  nLine = VisualStart(nLine);
  std::int32_t col = 0;
  TPosition last{0, nLine};
  for (const TSegment& seg : VisualSegments(nLine)) {
    if (seg.nRegion >= 0) {
      const TMark& r = m_regions[static_cast<std::size_t>(seg.nRegion)];
      const std::int32_t next = TextColumns(col, r.text ? StringView(*r.text) : StringView(u"..."));
      // A column inside a stub maps to the region's start.
      if (nColumn < next) return r.start;
      col = next;
      continue;
    }
    const String& text = GetLine(seg.nLine);
    for (std::int32_t i = seg.nBegin; i < seg.nEnd; ++i) {
      const std::int32_t next = Advance(col, text[static_cast<std::size_t>(i)]);
      // A column inside a tab or a double-width character maps to that character's index.
      if (next > nColumn) return {i, seg.nLine};
      col = next;
    }
    last = {seg.nEnd, seg.nLine};
  }
  // Past the end, the excess columns become extra character columns when allowed, one per column.
  if (bAllowBeyondEnd && nColumn > col) last.nColumn += nColumn - col;
  return last;
}

std::int32_t CEditorText::ColumnToChar(std::int32_t nLine, std::int32_t nColumn, bool bAllowBeyondEnd) const {
  return ColumnToPosition(nLine, nColumn, bAllowBeyondEnd).nColumn;
}

std::int32_t CEditorText::LineWidth(std::int32_t nLine) const {
  if (nLine < 0 || nLine >= GetLineCount()) return 0;
  const TLine& line = *m_lines[nLine];
  // Lines with a stub are measured each time from their segments and not cached, since the width
  // includes the stub and text from the region's end line. With the example region and "..." as
  // stub: 8 + 3 + 5 = 16.
  if ((line.nFlags & LineFlag::RegionStart) && !m_regions.empty()) {
    std::int32_t col = 0;
    for (const TSegment& seg : VisualSegments(nLine)) {
      if (seg.nRegion >= 0) {
        const TMark& r = m_regions[static_cast<std::size_t>(seg.nRegion)];
        col = TextColumns(col, r.text ? StringView(*r.text) : StringView(u"..."));
      } else {
        col = TextColumns(col, StringView(GetLine(seg.nLine)).substr(seg.nBegin, seg.nEnd - seg.nBegin));
      }
    }
    return col;
  }
  // The cache is filled on demand; edits and tab size changes reset it to -1.
  if (line.nWidth < 0) line.nWidth = TextColumns(0, line.text);
  return line.nWidth;
}

std::pair<TPosition, TPosition> CEditorText::BlockRange(std::int32_t nLine, std::int32_t nLeft,
                                                        std::int32_t nRight) const {
  // Like ColumnToPosition, but a right edge inside a stub takes the region's end.
  auto at = [&](std::int32_t column, bool bStubToEnd) {
    std::int32_t col = 0;
    TPosition last{0, nLine};
    for (const TSegment& seg : VisualSegments(nLine)) {
      if (seg.nRegion >= 0) {
        const TMark& r = m_regions[static_cast<std::size_t>(seg.nRegion)];
        const std::int32_t next = TextColumns(col, r.text ? StringView(*r.text) : StringView(u"..."));
        // An edge at or before the stub's first column includes the whole region.
        if (column <= col) return r.start;
        // An edge inside the stub takes the region's start on the left and the region's end on the
        // right, so the hidden text is either whole in the block or not in it.
        if (column < next) return bStubToEnd ? Clamp(r.end) : r.start;
        col = next;
        continue;
      }
      const String& text = GetLine(seg.nLine);
      for (std::int32_t i = seg.nBegin; i < seg.nEnd; ++i) {
        const std::int32_t next = Advance(col, text[static_cast<std::size_t>(i)]);
        if (next > column) return TPosition{i, seg.nLine};
        col = next;
      }
      last = {seg.nEnd, seg.nLine};
    }
    return last;
  };
  return {at(nLeft, false), at(nRight, true)};
}

std::vector<std::int32_t> CEditorText::VisibleLines(std::int32_t nFirst, std::int32_t nLast) const {
  std::vector<std::int32_t> lines;
  // The range starts from its visual line, so a block beginning on a hidden line starts at the
  // line showing its stub.
  nFirst = VisualStart(std::clamp(nFirst, 0, GetLineCount() - 1));
  for (std::int32_t i = nFirst; i <= nLast && i < GetLineCount(); ++i)
    if (!(GetLineFlags(i) & LineFlag::Hidden) || i == nFirst) lines.push_back(i);
  return lines;
}

}  // namespace morvane
