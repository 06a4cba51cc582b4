/*
 * Keeps visited positions in a deque with the newest at the front, capped at kMaxEntries by
 * dropping the oldest; m_nCurrent indexes the entry being shown, so higher indexes are older and
 * Record clamps it to stay in range.
 */
#include "core/text/NavigationHistory.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/Format.h"

namespace morvane {

void CNavigationHistory::Clear() {
  m_entries.clear();
  m_nCurrent = 0;
}

void CNavigationHistory::Record(TPosition anchor, TPosition caret) {
  if (!m_entries.empty() && std::abs(m_entries.front().nLine - caret.nLine) < kNearLines) m_entries.pop_front();
  if (anchor.nLine != caret.nLine && (m_entries.empty() || anchor.nLine != m_entries.front().nLine)) {
    // Any older copy of the anchor is removed so that it appears only once.
    std::erase(m_entries, anchor);
    m_entries.push_front(anchor);
  }
  m_entries.push_front(caret);
  while (m_entries.size() > static_cast<std::size_t>(kMaxEntries)) m_entries.pop_back();
  m_nCurrent = std::clamp(m_nCurrent, 0, std::max(0, Count() - 1));
}

std::optional<TPosition> CNavigationHistory::GoTo(int nIndex) {
  if (nIndex < 0 || nIndex >= Count()) return std::nullopt;
  m_nCurrent = nIndex;
  return m_entries[static_cast<std::size_t>(nIndex)];
}

void CNavigationHistory::Adjust(const CEditorText::TUpdateContext& adjuster) {
  for (TPosition& p : m_entries) adjuster.Adjust(p, false);
}

String CNavigationHistory::Label(StringView lineText, std::int32_t nLine) {
  std::size_t b = 0;
  while (b < lineText.size() && IsBlank(lineText[b])) ++b;
  std::size_t e = lineText.size();
  while (e > b && IsBlank(lineText[e - 1])) --e;
  // A line holding only blanks shows its 1-based line number instead.
  if (b == e) return Format(u"Line %d", nLine + 1);
  constexpr std::size_t kMax = 40;
  if (e - b <= kMax) return String(lineText.substr(b, e - b));
  String out(lineText.substr(b, kMax));
  out += u"...";
  return out;
}

}  // namespace morvane
