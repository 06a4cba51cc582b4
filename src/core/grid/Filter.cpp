// Column filters: evaluation, refiltering and the filter text.
#include <algorithm>

#include "core/grid/DataTable.h"
#include "core/grid/DataTableStore.h"

namespace morvane {

namespace {

// The whole text matches the pattern: "*" any run, "?" any one code unit, others ignoring
// ASCII case. Backtracks only to the last "*", so the cost stays O(n * m).
bool MatchWildcard(StringView text, StringView pattern) {
  // starP is the pattern index of the last '*' seen, or npos before any; starT is where that
  // star's run of text currently ends. Example: "abXc" against "a*c" matches 'a', records the star
  // with starT 1, fails 'c' against 'b' and 'X', widening the run each time, then matches 'c' at t
  // 3 and ends with p equal to the pattern size, so it returns true.
  std::size_t t = 0, p = 0, starP = StringView::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == u'?' || ToUpperAscii(pattern[p]) == ToUpperAscii(text[t]))) {
      ++p, ++t;
    } else if (starP != StringView::npos) {
      // On a mismatch the last star takes one more text unit and matching resumes just after it.
      // Earlier stars are never revisited, which is what bounds the cost.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Stars left at the end of the pattern match the empty rest, so "ab" matches "ab*".
  return p == pattern.size();
}

// Case-insensitive only for ASCII letters. An empty part is found in any text, including empty
// text.
bool ContainsNoCase(StringView text, StringView part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  const char16_t first = ToUpperAscii(part[0]);
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (ToUpperAscii(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < part.size() && ToUpperAscii(text[i + k]) == ToUpperAscii(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

// Indexed by operator number, so the order must follow the operator constants. Index 0, no
// operator, has no text.
constexpr const char16_t* kOperatorTexts[] = {u"",  u"<",    u"<=",       u">",       u">=",         u"=",
                                              u"<>", u"LIKE", u"NOT LIKE", u"CONTAIN", u"NOT CONTAIN"};

}  // namespace

StringView FilterOperatorText(int op) { return op >= 1 && op <= 10 ? StringView(kOperatorTexts[op]) : StringView(); }

// With m_bMatchAll the first failing condition rejects the row, otherwise the first holding one
// accepts it. Running off the end returns m_bMatchAll: all held in AND mode, or none held in OR
// mode.
bool CDataTable::CColumnFilter::Accepts(TRow row) const {
  if (m_conditions.empty()) return true;
  const CColumn& col = *m_pColumn;
  const TCell* cell = col.Cell(row);
  for (const TCondition& cond : m_conditions) {
    const TCell* value = cond.pValue.get();
    const bool valueNull = !value || CColumn::IsNull(value);
    bool holds = false;
    switch (cond.nOperator) {
      case kOpLess: case kOpLessEqual: case kOpGreater: case kOpGreaterEqual: case kOpEqual: case kOpNotEqual: {
        int c;
        // A condition without a value compares against null: c is 0 for a null cell and 1
        // otherwise, so "=" selects null cells and ">" selects the rest.
        if (value) c = col.CompareCells(cell, value);
        else c = CColumn::IsNull(cell) ? 0 : 1;
        switch (cond.nOperator) {
          case kOpLess: holds = c < 0; break;
          case kOpLessEqual: holds = c <= 0; break;
          case kOpGreater: holds = c > 0; break;
          case kOpGreaterEqual: holds = c >= 0; break;
          case kOpEqual: holds = c == 0; break;
          default: holds = c != 0; break;
        }
        break;
      }
      case kOpLike: case kOpNotLike: case kOpContain: case kOpNotContain: {
        const bool like = cond.nOperator == kOpLike || cond.nOperator == kOpNotLike;
        const bool negate = cond.nOperator == kOpNotLike || cond.nOperator == kOpNotContain;
        bool match;
        // A null value makes LIKE and CONTAIN match only null cells, so the NOT forms keep only
        // non-null cells.
        if (valueNull) {
          match = CColumn::IsNull(cell);
        } else if (col.m_nType == kCellWChar) {
          char16_t b1[3], b2[3];
          // A null cell is searched as empty text: LIKE "*" still matches it, CONTAIN with a
          // non-empty pattern does not.
          const StringView text = CColumn::IsNull(cell) ? StringView() : col.GetText(cell, b1);
          const StringView pat = col.GetText(value, b2);
          match = like ? MatchWildcard(text, pat) : ContainsNoCase(text, pat);
        } else if (col.m_nType == kCellUserType && col.m_pUserType) {
          // A user-type match counts when MatchLike returns 0 or MatchContain returns nonzero. A
          // null cell never matches, so the NOT forms accept it.
          if (CColumn::IsNull(cell)) match = false;
          else if (like) match = col.m_pUserType->MatchLike(cell + 1, value + 1) == 0;
          else match = col.m_pUserType->MatchContain(cell + 1, value + 1) != 0;
        } else {
          // Other column types never match, so NOT LIKE and NOT CONTAIN accept every row of them.
          match = false;
        }
        holds = negate ? !match : match;
        break;
      }
      // An unknown operator holds, which is neutral in AND mode but accepts every row in OR mode.
      default: holds = true; break;
    }
    if (m_bMatchAll && !holds) return false;
    if (!m_bMatchAll && holds) return true;
  }
  return m_bMatchAll;
}

// Only columns listed in m_filteredColumns are checked, so that list must be rebuilt whenever any
// column's filter changes.
bool CDataTable::IsRowHidden(TRow row) const {
  for (const CColumn* c : m_filteredColumns)
    if (!c->m_filter.Accepts(row)) return true;
  return false;
}

void CDataTable::UpdateFilteredColumns() {
  m_filteredColumns.clear();
  for (auto& c : m_columns)
    if (!c->m_filter.IsEmpty()) m_filteredColumns.push_back(c.get());
}

// Takes over the value cells of `conditions`: every value not kept in the filter is released on
// each return path. Returns true only when the filter really changed, after refiltering.
bool CDataTable::SetFilter(CColumn& column, std::vector<CColumnFilter::TCondition> conditions, bool matchAll) {
  // The list ends at the first empty operator or after 32 conditions.
  std::size_t n = 0;
  while (n < conditions.size() && n < kMaxFilterConditions && conditions[n].nOperator != kOpNone) ++n;
  // Values past the cut are released before resize drops them. Example: [LIKE, none, =] keeps LIKE
  // and releases the other two values.
  for (std::size_t k = n; k < conditions.size(); ++k)
    if (conditions[k].pValue) column.ReleaseCell(conditions[k].pValue.get());
  conditions.resize(n);
  for (auto& c : conditions) {
    // One operator outside kOpNone..HighestOperator rejects the whole list; all its values are
    // released and the old filter stays.
    if (c.nOperator >= kOpNone && c.nOperator <= column.HighestOperator()) continue;
    for (auto& d : conditions)
      if (d.pValue) column.ReleaseCell(d.pValue.get());
    return false;  // an operator the column does not take
  }
  // An empty filter always uses AND, so a changed flag alone never counts as a change for it.
  if (conditions.empty()) matchAll = true;

  CColumnFilter& f = column.m_filter;
  bool changed = f.m_conditions.size() != conditions.size() || (!conditions.empty() && f.m_bMatchAll != matchAll);
  for (std::size_t k = 0; !changed && k < conditions.size(); ++k) {
    const auto& a = f.m_conditions[k];
    const auto& b = conditions[k];
    if (a.nOperator != b.nOperator || !a.pValue != !b.pValue) changed = true;
    else if (a.pValue && column.CompareCells(a.pValue.get(), b.pValue.get(), false) != 0) changed = true;
  }
  // An equal filter releases the new values and skips the refilter, so m_nChangeCount stays as it
  // was.
  if (!changed) {
    for (auto& c : conditions)
      if (c.pValue) column.ReleaseCell(c.pValue.get());
    return false;
  }
  // The old values are released before being replaced. The filtered-column list is rebuilt before
  // Refilter because IsRowHidden reads it.
  for (auto& c : f.m_conditions)
    if (c.pValue) column.ReleaseCell(c.pValue.get());
  f.m_conditions = std::move(conditions);
  f.m_bMatchAll = matchAll;
  UpdateFilteredColumns();
  Refilter();
  return true;
}

// An operator is written only when it differs from the column's default. Example: "<" 5 and ">" 9
// in OR mode on a column defaulting to "=" give "< 5 or > 9". A condition without a value shows
// the column's null text.
String CDataTable::FilterText(const CColumn& column) const {
  String out;
  const CColumnFilter& f = column.m_filter;
  for (std::size_t k = 0; k < f.m_conditions.size(); ++k) {
    const auto& c = f.m_conditions[k];
    if (k) out += f.m_bMatchAll ? u" and " : u" or ";
    if (c.nOperator != column.DefaultOperator()) {
      out += FilterOperatorText(c.nOperator);
      out.push_back(u' ');
    }
    String v = c.pValue ? column.FormatCell(c.pValue.get()) : column.m_strNullText;
    while (!v.empty() && (IsBlank(v.back()) || v.back() == u'\r' || v.back() == u'\n')) v.pop_back();
    out += v;
  }
  return out;
}

// Moves the rows a filter now hides to the pool; compacts each leaf in place.
void CDataTable::FilterSet(CRowValueSet& set) {
  // Stable compaction with j as the write index. Plugins learn of each slot change: (nullptr, old)
  // for a row that leaves, (new, old) for a row shifted down.
  if (set.IsLeaf()) {
    auto& rows = set.m_rows;
    std::size_t j = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      TRow r = rows[i];
      if (IsRowHidden(r)) {
        if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(nullptr, rows.data() + i);
        PushRow(m_hiddenRows, r);
        continue;
      }
      if (j != i) {
        rows[j] = r;
        if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(rows.data() + j, rows.data() + i);
      }
      ++j;
    }
    rows.resize(j);
    // Shrinks only above 16 slots and under half use, e.g. 40 rows left in 100 slots. Because
    // slots are addresses in the vector, plugins are told when the base moves.
    if (rows.capacity() > 16 && rows.size() < rows.capacity() / 2) {
      TRow* oldBase = rows.data();
      rows.shrink_to_fit();
      if (m_pPlugIns && !rows.empty() && oldBase != rows.data())
        m_pPlugIns->OnRowSlotsRelocated(oldBase, rows.data(), static_cast<std::int64_t>(rows.size()));
    }
    return;
  }
  // Children are filtered first, so a child left with no rows and no children is removed here, and
  // its parent can be removed one level up.
  for (auto& c : set.m_children) FilterSet(*c);
  RemoveEmptyChildren(set);
}

void CDataTable::RemoveEmptyChildren(CRowValueSet& set) {
  auto& kids = set.m_children;
  std::size_t j = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i]->m_rows.empty() && kids[i]->m_children.empty()) {
      // The key cell goes back to the group column before its owner is reset.
      if (set.m_pGroupColumn && kids[i]->m_pKey) set.m_pGroupColumn->ReleaseCell(kids[i]->m_pKey.get());
      kids[i].reset();
      continue;
    }
    if (j != i) kids[j] = std::move(kids[i]);
    ++j;
  }
  kids.resize(j);
}

// Inserts many rows at once: each level sorts its share by key and merges it with its
// children, each leaf sorts its share and merges it with its rows, so the cost is
// O(n log n) however many rows come back.
void CDataTable::BulkInsert(CRowValueSet& set, std::vector<TRow>& rows) {
  if (rows.empty()) return;
  if (set.IsLeaf()) {
    // Merge of sorted runs: on equal rows the new row goes first. oldSlots holds each merged row's
    // former address, or nullptr for a new row.
    SortRows(rows);
    std::vector<TRow> merged;
    merged.reserve(set.m_rows.size() + rows.size());
    std::vector<TRowSlot> oldSlots;
    if (m_pPlugIns) oldSlots.reserve(merged.capacity());
    std::size_t i = 0, k = 0;
    auto& cur = set.m_rows;
    while (i < cur.size() || k < rows.size()) {
      if (k == rows.size() || (i < cur.size() && CompareRows(cur[i], rows[k]) < 0)) {
        merged.push_back(cur[i]);
        if (m_pPlugIns) oldSlots.push_back(cur.data() + i);
        ++i;
      } else {
        merged.push_back(rows[k++]);
        if (m_pPlugIns) oldSlots.push_back(nullptr);
      }
    }
    // `old` keeps the former buffer alive until ReportMoves has read the addresses in oldSlots.
    std::vector<TRow> old = std::move(cur);
    cur = std::move(merged);
    ReportMoves(cur, oldSlots);
    return;
  }
  CColumn* col = set.m_pGroupColumn;
  // Stable sort by the group column, then each run of equal keys goes to a single child.
  std::stable_sort(rows.begin(), rows.end(),
                   [col](TRow a, TRow b) { return col->CompareCells(col->Cell(a), col->Cell(b)) < 0; });
  std::vector<std::unique_ptr<CRowValueSet>> added;
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t j = i + 1;
    const TCell* key = col->Cell(rows[i]);
    while (j < rows.size() && col->CompareCells(key, col->Cell(rows[j])) == 0) ++j;
    std::vector<TRow> run(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.begin() + static_cast<std::ptrdiff_t>(j));
    bool found;
    const std::size_t pos = FindChild(set, key, found);
    if (found) {
      BulkInsert(*set.m_children[pos], run);
    } else {
      // A new child gets the group column of its depth while groupings remain. Its key is copied
      // from the run's first row, which also decides whether it starts collapsed.
      auto child = NewSet(&set);
      const int depth = child->m_nDepth;
      if (depth < static_cast<int>(m_groupColumns.size())) {
        child->m_nLevel = depth;
        child->m_pGroupColumn = m_groupColumns[static_cast<std::size_t>(depth)];
      }
      child->m_pKey = col->NewCell();
      col->CopyCell(key, child->m_pKey.get());
      DecideCollapsed(*child, rows[i]);
      BulkInsert(*child, run);
      added.push_back(std::move(child));
    }
    i = j;
  }
  // `added` is already in key order because the rows were sorted. It holds only keys FindChild did
  // not find, so the merge meets no equal keys.
  if (added.empty()) return;
  // Merge the new children (in key order) with the existing ones.
  std::vector<std::unique_ptr<CRowValueSet>> merged;
  merged.reserve(set.m_children.size() + added.size());
  std::size_t a = 0, b = 0;
  auto& cur = set.m_children;
  while (a < cur.size() || b < added.size()) {
    if (b == added.size() || (a < cur.size() && col->CompareCells(cur[a]->m_pKey.get(), added[b]->m_pKey.get()) < 0))
      merged.push_back(std::move(cur[a++]));
    else
      merged.push_back(std::move(added[b++]));
  }
  cur = std::move(merged);
}

void CDataTable::Refilter() {
  ++m_nChangeCount;
  // The tree is filtered before the pool is scanned. Rows FilterSet just pooled are still hidden
  // and stay; rows that come back are inserted after filtering and are not checked again.
  FilterSet(*m_pRoot);
  // Pooled rows that no filter hides any more go back, all at once.
  std::vector<TRow> back;
  std::size_t j = 0;
  const std::size_t pooled = m_hiddenRows.size();
  for (std::size_t i = 0; i < pooled; ++i) {
    TRow r = m_hiddenRows[i];
    if (!IsRowHidden(r)) {
      if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(nullptr, m_hiddenRows.data() + i);
      back.push_back(r);
      continue;
    }
    if (j != i) {
      m_hiddenRows[j] = r;
      if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(m_hiddenRows.data() + j, m_hiddenRows.data() + i);
    }
    ++j;
  }
  m_hiddenRows.resize(j);
  if (m_hiddenRows.capacity() > 16 && m_hiddenRows.size() < m_hiddenRows.capacity() / 2) {
    TRow* oldBase = m_hiddenRows.data();
    m_hiddenRows.shrink_to_fit();
    if (m_pPlugIns && !m_hiddenRows.empty() && oldBase != m_hiddenRows.data())
      m_pPlugIns->OnRowSlotsRelocated(oldBase, m_hiddenRows.data(), static_cast<std::int64_t>(m_hiddenRows.size()));
  }
  // Below 16 rows each is inserted alone. From 16 on, BulkInsert sorts them once, so returning
  // many rows costs O(n log n).
  if (back.size() < 16) {
    for (TRow r : back) InsertInto(*m_pRoot, r, true, nullptr);
  } else {
    BulkInsert(*m_pRoot, back);
  }
}

}  // namespace morvane
