// The positions an editor window was navigated to, most recent first, for "Navigate
// Backward" / "Navigate Forward" and the history drop-down.
#pragma once

#include <deque>
#include <optional>

#include "core/base/Text.h"
#include "core/text/EditorText.h"

namespace morvane {

class CNavigationHistory {
 public:
  static constexpr int kMaxEntries = 32;
  // Entries closer than this many lines to the caret are replaced rather than kept.
  static constexpr int kNearLines = 6;

  void Clear();
  // Records a selection change: a caret near the most recent entry replaces it; an anchor on
  // another line is kept as an entry of its own, behind the caret.
  void Record(TPosition anchor, TPosition caret);

  int Count() const { return static_cast<int>(m_entries.size()); }
  int Current() const { return m_nCurrent; }
  TPosition Entry(int nIndex) const { return m_entries[static_cast<std::size_t>(nIndex)]; }
  bool CanGoBackward() const { return m_nCurrent < Count() - 1; }
  bool CanGoForward() const { return m_nCurrent > 0; }
  // Makes entry `nIndex` current and returns its position; nothing when out of range.
  std::optional<TPosition> GoTo(int nIndex);

  // Keeps the entries on the text while it changes.
  void Adjust(const CEditorText::TUpdateContext& adjuster);

  // The drop-down's label for an entry on a line with this text: leading blanks skipped,
  // trailing blanks trimmed, cut to 40 characters with "..." after, or "Line %d".
  static String Label(StringView lineText, std::int32_t nLine);

 private:
  std::deque<TPosition> m_entries;
  int m_nCurrent = 0;
};

}  // namespace morvane
