// CDataTable: structure, rows, the group tree, sorting and walks.
#include "core/grid/DataTable.h"

#include <algorithm>
#include <cstring>

#include "core/grid/DataTableStore.h"

namespace morvane {

namespace {

template <typename T>
int Cmp(T a, T b) {
  return (a > b) - (a < b);
}

bool Contains(const std::vector<CDataTable::CColumn*>& list, const CDataTable::CColumn* c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

// By default a walk covers the whole leaf. Forwards it starts at 0; in reverse it starts at the
// last row, so a leaf of 5 rows starts at index 4. An empty leaf in reverse gives -1, and Walk's
// loop then visits nothing.
std::int64_t CDataTable::CGroupedRowValueSetWalker::FirstRowIndex(CRowValueSet* leaf, bool reverse) {
  return reverse ? leaf->RowCount() - 1 : 0;
}

// Only leaves hold rows, so a grouping set sums its children recursively. The hidden pool is not
// counted.
std::int64_t CDataTable::CRowValueSet::TotalRowCount() const {
  if (IsLeaf()) return RowCount();
  std::int64_t n = 0;
  for (const auto& c : m_children) n += c->TotalRowCount();
  return n;
}

// Construction consumes one id from NewSet. The root is then renumbered to kRootSetId (-17), and
// the counter is reset so the first real set gets -18 and later sets count downward.
CDataTable::CDataTable() : m_pOptions(COptions::Current()), m_pStore(std::make_shared<CStore>()) {
  m_bNatural = m_pOptions->bNaturalSort;
  m_pRoot = NewSet(nullptr);
  m_pRoot->m_nId = kRootSetId;
  m_nNextSetId = -18;
}

CDataTable::~CDataTable() { Clear(); }

// A new set is always a leaf (m_nLevel -1) with no key. Its depth is the parent's plus one, and
// its id is taken from a counter that only decreases.
std::unique_ptr<CDataTable::CRowValueSet> CDataTable::NewSet(CRowValueSet* parent) {
  auto s = std::make_unique<CRowValueSet>();
  s->m_pTable = this;
  s->m_pParent = parent;
  s->m_nDepth = parent ? parent->m_nDepth + 1 : 0;
  s->m_nId = m_nNextSetId--;
  return s;
}

// --- structure ---

CDataTable::CColumn* CDataTable::AddColumn(const TColumnDesc& d) {
  // Once any row has been created (even if freed since) the record layout is fixed. Only Clear
  // resets m_nNextRowSerial, so until then no column can be added.
  if (m_nRowCount > 0 || m_nNextRowSerial > 0) return nullptr;
  auto col = std::make_unique<CColumn>();
  col->m_pTable = this;
  col->m_nIndex = static_cast<int>(m_columns.size());
  col->m_strName = d.strName;
  col->m_nSortDirection = d.nSortDirection;
  // A width of 0 or less means the widest allowed, 16383.
  col->m_nWidth = d.nWidth <= 0 ? kMaxColumnWidth : d.nWidth;
  col->m_filter.m_pColumn = col.get();
  CColumn* c = col.get();
  m_columns.push_back(std::move(col));
  // A new column is visible and, when its description carries a direction, joins the end of the
  // sort columns.
  m_visibleColumns.push_back(c);
  // ResetColumn fills in the type, format and alignment, and recomputes every column's offset and
  // the row size.
  ResetColumn(*c, d);
  if (c->m_nSortDirection != 0) m_sortColumns.push_back(c);
  return c;
}

bool CDataTable::ResetColumn(CColumn& c, const TColumnDesc& d) {
  // Changing the type of a column whose cells already exist in rows would misread them, so this
  // only works on an empty table.
  if (m_nRowCount > 0) return false;
  // The filter's values are cells of the old type.
  for (auto& cond : c.m_filter.m_conditions)
    if (cond.pValue) c.ReleaseCell(cond.pValue.get());
  c.m_filter.m_conditions.clear();
  c.m_filter.m_bMatchAll = true;
  UpdateFilteredColumns();
  c.m_nType = d.nType;
  // Timestamps with more than 9 fraction digits do not fit the payload: carried as text.
  if (c.m_nType == kCellTimestamp && d.nDecimalDigits > 9) c.m_nType = kCellWChar;
  switch (c.m_nType) {
    case kCellNumeric: case kCellLong: case kCellDouble: case kCellDate: case kCellTime: case kCellTimestamp:
    case kCellSBigInt: case kCellWChar: case kCellBit: case kCellBinary: case kCellUserType: break;
    default: c.m_nType = kCellWChar; break;  // anything else is read as text
  }
  c.m_nSize = d.nSize;
  c.m_nDecimalDigits = d.nDecimalDigits;
  c.m_bNullable = d.bNullable;
  c.m_bReadOnly = d.bReadOnly;
  c.m_strUserTypeName = d.strUserTypeName;
  // A description without null text takes the null text of the table's current options.
  c.m_strNullText = d.strNullText ? *d.strNullText : m_pOptions->strNullText;
  c.m_strTypeName = d.strTypeName;
  c.m_nSqlType = d.nSqlType;
  c.m_bAutoValue = d.bAutoValue;
  // The handler is kept only for user-type columns, so other types never call into one.
  c.m_pUserType = c.m_nType == kCellUserType ? d.pUserType : nullptr;
  // The recorded widest row and width belong to the old type and are dropped.
  c.m_nMaxWidth = 0;
  c.m_pWidestRow = nullptr;
  c.m_nAlignment = d.nAlignment;
  // When no alignment is given, the numeric types get 2, bit gets 3 and everything else gets 1.
  if (c.m_nAlignment == 0) {
    switch (c.m_nType) {
      case kCellNumeric: case kCellLong: case kCellSBigInt: case kCellDouble: c.m_nAlignment = 2; break;
      case kCellBit: c.m_nAlignment = 3; break;
      default: c.m_nAlignment = 1; break;
    }
  }
  c.m_strFormat.clear();
  const TOptions& o = *m_pOptions;
  // Time-like patterns get a '.' and one 'n' per fraction digit. A pattern "P" with 3 decimal
  // digits becomes "P.nnn"; an empty pattern or 0 digits stays as is.
  auto datePattern = [&](const String& p) {
    String f = p;
    if (!f.empty() && c.m_nDecimalDigits >= 1) {
      f.push_back(u'.');
      f.append(static_cast<std::size_t>(c.m_nDecimalDigits), u'n');
    }
    return f;
  };
  switch (c.m_nType) {
    case kCellDate: c.m_strFormat = o.strDatePattern; break;
    case kCellTime: c.m_strFormat = datePattern(o.strTimePattern); break;
    case kCellTimestamp: c.m_strFormat = datePattern(o.strTimestampPattern); break;
    // Integer formats are "1" when the options ask for grouping and "0" otherwise. Numeric columns
    // follow their own option.
    case kCellLong: case kCellSBigInt: c.m_strFormat = o.bGroupIntegers ? u"1" : u"0"; break;
    case kCellNumeric: c.m_strFormat = o.bGroupDecimals ? u"1" : u"0"; break;
    default: break;
  }
  // Offsets of this column and the ones after it.
  std::int32_t offset = 0;
  // The offsets of all columns are recomputed from the front, since this column's cell size may
  // have changed. Example: a Long column (cell 5) then a Bit column (cell 2) get offsets 0 and 5.
  for (auto& col : m_columns) {
    col->m_nOffset = offset;
    offset += col->CellSize();
  }
  // The 4 leading bytes hold the row serial, so the example above gives rows of 4 + 7 = 11 bytes.
  m_nRowSize = 4 + offset;
  return true;
}

CDataTable::CColumn* CDataTable::FindColumn(StringView name) const {
  for (const auto& c : m_columns)
    if (EqualsNoCase(c->m_strName, name)) return c.get();
  return nullptr;
}

void CDataTable::SetOptions(std::shared_ptr<const TOptions> options) {
  if (!options) return;
  // The test compares against the old snapshot, so it must run before m_pOptions is replaced. Only
  // natural sort and the two separators change how cells compare.
  const bool reorder = options->bNaturalSort != m_bNatural || options->cDecimalSeparator != m_pOptions->cDecimalSeparator ||
                       options->cGroupSeparator != m_pOptions->cGroupSeparator;
  m_pOptions = std::move(options);
  m_bNatural = m_pOptions->bNaturalSort;
  if (reorder) {
    // Key order may have changed: rebuild the levels from scratch, then sort.
    MakeLeaf(*m_pRoot);
    Regroup();
  }
}

// Each child's key is released through this set's group column after the child's own subtree is
// freed. With freeRows false the rows survive and only the sets and keys go.
void CDataTable::FreeSetTree(CRowValueSet& set, bool freeRows) {
  if (freeRows)
    for (TRow r : set.m_rows) FreeRow(r);
  set.m_rows.clear();
  for (auto& child : set.m_children) {
    FreeSetTree(*child, freeRows);
    if (child->m_pKey && set.m_pGroupColumn) set.m_pGroupColumn->ReleaseCell(child->m_pKey.get());
  }
  set.m_children.clear();
}

// Hidden rows are freed as well, and the root's and pool's arrays give back their capacity. The
// root itself stays.
void CDataTable::FreeAllRows() {
  FreeSetTree(*m_pRoot, true);
  for (TRow r : m_hiddenRows) FreeRow(r);
  m_hiddenRows.clear();
  m_hiddenRows.shrink_to_fit();
  m_pRoot->m_rows.shrink_to_fit();
  m_nRowCount = 0;
}

void CDataTable::Clear() {
  // Rows go first because FreeRow walks m_columns to release text cells. Filter values likewise
  // need their column, so both happen before m_columns.clear().
  FreeAllRows();
  for (auto& c : m_columns) {
    for (auto& cond : c->m_filter.m_conditions)
      if (cond.pValue) c->ReleaseCell(cond.pValue.get());
    c->m_filter.m_conditions.clear();
  }
  // The same id dance as the constructor: a fresh root numbered -17 and the counter back at -18.
  m_pRoot = NewSet(nullptr);
  m_pRoot->m_nId = kRootSetId;
  m_nNextSetId = -18;
  m_columns.clear();
  m_visibleColumns.clear();
  m_groupColumns.clear();
  m_sortColumns.clear();
  m_filteredColumns.clear();
  m_nNextRowSerial = 0;
  m_nRowSize = 4;
  // A new store replaces the old one, and the stores kept for moved keys are dropped with it.
  m_pStore = std::make_shared<CStore>();
  m_keptStores.clear();
  ++m_nChangeCount;
}

void CDataTable::CopyStructureTo(CDataTable& other) {
  // Copying onto itself would clear this table before reading it.
  if (&other == this) return;
  other.Clear();
  other.m_pOptions = m_pOptions;
  other.m_bNatural = m_bNatural;
  for (const auto& c : m_columns) {
    TColumnDesc d;
    d.strName = c->m_strName;
    d.nType = c->m_nType;
    d.nSize = c->m_nSize;
    d.nDecimalDigits = c->m_nDecimalDigits;
    d.bNullable = c->m_bNullable;
    d.bReadOnly = c->m_bReadOnly;
    d.strUserTypeName = c->m_strUserTypeName;
    d.strNullText = c->m_strNullText;
    d.strTypeName = c->m_strTypeName;
    d.nAlignment = c->m_nAlignment;
    d.nSqlType = c->m_nSqlType;
    d.bAutoValue = c->m_bAutoValue;
    d.nWidth = c->m_nWidth;
    d.pUserType = c->m_pUserType;
    // other was just cleared, so it has no rows and a zero serial, and AddColumn cannot refuse.
    CColumn* n = other.AddColumn(d);
    // The format is copied after AddColumn because ResetColumn rebuilt it from the options.
    n->m_strFormat = c->m_strFormat;
  }
  for (CColumn* g : m_groupColumns) {
    // Columns are matched by index, since other's columns were added in the same order.
    CColumn* n = other.m_columns[static_cast<std::size_t>(g->m_nIndex)].get();
    n->m_nSortDirection = 1;
    other.m_groupColumns.push_back(n);
  }
  // Rows go; the sets with their keys and collapsed flags move over.
  for (TRow r : m_hiddenRows) FreeRow(r);
  m_hiddenRows.clear();
  struct TRepoint {
    // Each set keeps its key and collapsed flag but loses its rows. Its table and group-column
    // pointers are moved to the matching columns of the other table.
    static void Run(CRowValueSet& s, CDataTable& self, CDataTable& to) {
      for (TRow r : s.m_rows) self.FreeRow(r);
      s.m_rows.clear();
      s.m_rows.shrink_to_fit();
      s.m_pTable = &to;
      if (s.m_pGroupColumn) s.m_pGroupColumn = to.m_columns[static_cast<std::size_t>(s.m_pGroupColumn->m_nIndex)].get();
      for (auto& c : s.m_children) Run(*c, self, to);
    }
  };
  TRepoint::Run(*m_pRoot, *this, other);
  // Ownership of the whole set tree passes to other, so this table is rebuilt below with an empty
  // root. Continuing the id counter keeps other's new sets from reusing moved ids.
  other.m_pRoot = std::move(m_pRoot);
  other.m_nNextSetId = m_nNextSetId;
  // The moved keys' text blocks still live in this table's store, so other holds a shared
  // reference to it.
  other.m_keptStores.push_back(m_pStore);  // the keys' texts live there
  for (auto& s : m_keptStores) other.m_keptStores.push_back(s);
  m_pRoot = NewSet(nullptr);
  m_pRoot->m_nId = kRootSetId;
  // This table keeps its group columns, so its empty root is made a splitting set at level 0.
  // InsertInto can then create the first-level children directly.
  if (!m_groupColumns.empty()) {
    m_pRoot->m_nLevel = 0;
    m_pRoot->m_pGroupColumn = m_groupColumns[0];
  }
  m_nRowCount = 0;
  ++m_nChangeCount;
  ++other.m_nChangeCount;
}

std::size_t CDataTable::TextBytes() const { return m_pStore->BlockBytesAllocated(); }

std::size_t CDataTable::MemoryBytes() const {
  struct TCount {
    static std::size_t Run(const CRowValueSet& s) {
      // The figure counts array capacity rather than size, so it includes room reserved but
      // unused.
      std::size_t n = sizeof(CRowValueSet) + s.m_rows.capacity() * sizeof(TRow) +
                      s.m_children.capacity() * sizeof(void*);
      // A key is a cell of the parent's group column, so its size is that column's cell size. The
      // root has no key.
      if (s.m_pKey && s.m_pParent && s.m_pParent->m_pGroupColumn) n += static_cast<std::size_t>(s.m_pParent->m_pGroupColumn->CellSize());
      for (const auto& c : s.m_children) n += Run(*c);
      return n;
    }
  };
  // The total includes the current store, the hidden pool's array and the whole set tree.
  std::size_t n = m_pStore->BytesHeld() + m_hiddenRows.capacity() * sizeof(TRow) + TCount::Run(*m_pRoot);
  for (const auto& s : m_keptStores) n += s->BytesHeld();
  return n;
}

// --- rows ---

TRow CDataTable::NewRow() {
  // The first 4 bytes get the serial through memcpy, since records are unaligned. Serials increase
  // by one per row from 0, so they give rows a unique creation order.
  TRow row = m_pStore->AllocateRow(static_cast<std::size_t>(m_nRowSize));
  const std::int32_t serial = m_nNextRowSerial++;
  std::memcpy(row, &serial, 4);
  return row;
}

std::int32_t CDataTable::RowSerial(TRow row) {
  std::int32_t s;
  std::memcpy(&s, row, 4);
  return s;
}

// A null row is ignored.
void CDataTable::FreeRow(TRow row) {
  if (!row) return;
  for (const auto& c : m_columns) {
    // Only these types own storage outside the record. If the row was a column's widest, that
    // width record is reset too.
    if (c->m_nType == kCellWChar || c->m_nType == kCellBinary || c->m_nType == kCellUserType) c->ReleaseCell(c->Cell(row));
    if (c->m_pWidestRow == row) c->ResetWidth(-1, nullptr);
  }
  m_pStore->FreeRow(row);
}

// RemoveRow takes a row out without freeing it. A column must still stop pointing at it as its
// widest row.
void CDataTable::ForgetWidest(TRow row) {
  for (const auto& c : m_columns)
    if (c->m_pWidestRow == row) c->ResetWidth(-1, nullptr);
}

// Columns are compared in sort-column order, each negated when descending. Equal cells fall
// through to the serial, so only a row compared with itself gives 0.
int CDataTable::CompareRows(TRow a, TRow b) const {
  for (const CColumn* c : m_sortColumns) {
    int r = c->CompareCells(c->Cell(a), c->Cell(b));
    if (r) return c->m_nSortDirection < 0 ? -r : r;
  }
  return Cmp(RowSerial(a), RowSerial(b));
}

// Growing a row array: geometric, so a leaf of one row holds room for one row only.
void CDataTable::PushRow(std::vector<TRow>& rows, TRow row) { InsertRowAt(rows, rows.size(), row); }

// When the array is full it grows by one slot below 4 entries, otherwise by half (0, 1, 2, 3, 4,
// 6, 9, 13...). If that moves the buffer, the plug-ins hear of the old block's new base before the
// insert.
void CDataTable::InsertRowAt(std::vector<TRow>& rows, std::size_t index, TRow row) {
  if (rows.size() == rows.capacity()) {
    TRow* oldBase = rows.data();
    const std::size_t n = rows.size();
    rows.reserve(n < 4 ? n + 1 : n + n / 2);
    if (m_pPlugIns && n && oldBase != rows.data())
      m_pPlugIns->OnRowSlotsRelocated(oldBase, rows.data(), static_cast<std::int64_t>(n));
  }
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), row);
  // Inserting at index shifts the later slots up by one. Inserting at 1 into [a, b, c] reports 2
  // slots relocated, then the new row's slot with a null old slot.
  if (m_pPlugIns) {
    const std::size_t shifted = rows.size() - index - 1;
    if (shifted)
      m_pPlugIns->OnRowSlotsRelocated(rows.data() + index, rows.data() + index + 1, static_cast<std::int64_t>(shifted));
    m_pPlugIns->OnRowSlotMoved(rows.data() + index, nullptr);
  }
}

// A lower-bound binary search over the children's keys, which must be in ascending CompareCells
// order. With keys [1, 3, 5], cell 3 gives 1 found, and cell 4 gives 2 not found, which is where a
// new child goes.
std::size_t CDataTable::FindChild(const CRowValueSet& set, const TCell* cell, bool& found) const {
  const CColumn* col = set.m_pGroupColumn;
  std::size_t lo = 0, hi = set.m_children.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (col->CompareCells(set.m_children[mid]->m_pKey.get(), cell) < 0) lo = mid + 1;
    else hi = mid;
  }
  found = lo < set.m_children.size() && col->CompareCells(set.m_children[lo]->m_pKey.get(), cell) == 0;
  return lo;
}

// A new set's collapsed flag comes from the first match in this order: the set with the same key
// path in the previous table, then the flags a removal recorded, then the table default.
void CDataTable::DecideCollapsed(CRowValueSet& set, TRow row, const std::vector<std::uint8_t>* collapsedFlags) {
  const int depth = set.m_nDepth;
  // The previous table must group at least as deep as the new set. Each level descends by the
  // row's value in this table's group column.
  if (m_pPrevious && static_cast<int>(m_pPrevious->m_groupColumns.size()) >= depth && m_pPrevious->m_pRoot) {
    CRowValueSet* ps = m_pPrevious->m_pRoot.get();
    for (int d = 0; ps && d < depth; ++d) {
      const CColumn* col = m_groupColumns[static_cast<std::size_t>(d)];
      const CColumn* pcol = m_pPrevious->m_groupColumns[static_cast<std::size_t>(d)];
      // Keys are compared as payloads, so the types must agree.
      if (pcol->m_nType != col->m_nType || ps->IsLeaf() || ps->m_pGroupColumn != pcol) {
        ps = nullptr;
        break;
      }
      bool found = false;
      const TCell* cell = col->Cell(row);
      std::size_t lo = 0, hi = ps->m_children.size();
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (col->CompareCells(ps->m_children[mid]->m_pKey.get(), cell) < 0) lo = mid + 1;
        else hi = mid;
      }
      found = lo < ps->m_children.size() && col->CompareCells(ps->m_children[lo]->m_pKey.get(), cell) == 0;
      ps = found ? ps->m_children[lo].get() : nullptr;
    }
    // Reaching the previous root means depth 0, which has nothing to inherit from. The plug-ins
    // are told which old set the new one replaces.
    if (ps && ps != m_pPrevious->m_pRoot.get()) {
      set.m_bCollapsed = ps->m_bCollapsed;
      if (m_pPlugIns) m_pPlugIns->OnValueSetRecreated(ps, &set, set.m_pKey.get(), depth);
      return;
    }
  }
  // The flags a removal recorded are indexed by the parent's depth.
  const auto parentDepth = static_cast<std::size_t>(depth - 1);
  if (collapsedFlags && depth >= 1 && parentDepth < collapsedFlags->size()) {
    set.m_bCollapsed = (*collapsedFlags)[parentDepth] != 0;
    return;
  }
  set.m_bCollapsed = m_bDefaultCollapsed;
}

TRowSlot CDataTable::InsertRow(TRow row, bool sorted, const std::vector<std::uint8_t>* collapsedFlags) {
  ++m_nChangeCount;
  // Rows a filter hides are appended to the pool unsorted and still count in RowCount.
  if (IsRowHidden(row)) {
    PushRow(m_hiddenRows, row);
    ++m_nRowCount;
    return &m_hiddenRows.back();
  }
  TRowSlot slot = InsertInto(*m_pRoot, row, sorted, collapsedFlags);
  // A null slot means the row was already in its leaf, so the count is left alone.
  if (slot) ++m_nRowCount;
  return slot;
}

TRowSlot CDataTable::InsertInto(CRowValueSet& start, TRow row, bool sorted, const std::vector<std::uint8_t>* collapsedFlags) {
  CRowValueSet* s = &start;
  // Descend by the row's value in each set's group column, creating any missing child at its
  // sorted position. A child deeper than the group columns stays a leaf.
  while (!s->IsLeaf()) {
    const TCell* cell = s->m_pGroupColumn->Cell(row);
    bool found;
    const std::size_t pos = FindChild(*s, cell, found);
    if (!found) {
      auto child = NewSet(s);
      const int depth = child->m_nDepth;
      if (depth < static_cast<int>(m_groupColumns.size())) {
        child->m_nLevel = depth;
        child->m_pGroupColumn = m_groupColumns[static_cast<std::size_t>(depth)];
      }
      // The key is a copy of the row's cell, so it no longer depends on the row that created the
      // set.
      child->m_pKey = s->m_pGroupColumn->NewCell();
      s->m_pGroupColumn->CopyCell(cell, child->m_pKey.get());
      // The collapsed flag is decided before the child is linked in, while it is still owned by
      // the local pointer.
      DecideCollapsed(*child, row, collapsedFlags);
      s->m_children.insert(s->m_children.begin() + static_cast<std::ptrdiff_t>(pos), std::move(child));
    }
    s = s->m_children[pos].get();
  }
  auto& rows = s->m_rows;
  if (!sorted) {
    PushRow(rows, row);
    return &rows.back();
  }
  // A lower-bound search by CompareRows. Because serials break ties, equality at lo means this
  // very row is already present.
  std::size_t lo = 0, hi = rows.size();
  // Appends in order (the usual case while fetching) need no search.
  if (!rows.empty() && CompareRows(rows.back(), row) < 0) lo = rows.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (CompareRows(rows[mid], row) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < rows.size() && CompareRows(rows[lo], row) == 0) return nullptr;
  InsertRowAt(rows, lo, row);
  return rows.data() + lo;
}

bool CDataTable::RemoveRow(TRow row, std::vector<std::uint8_t>* collapsedFlags) {
  ++m_nChangeCount;
  // path collects the sets from the root to the row's leaf. It is later used for the collapsed
  // flags and for pruning empty sets.
  std::vector<CRowValueSet*> path{m_pRoot.get()};
  CRowValueSet* s = m_pRoot.get();
  std::size_t index = 0;
  bool found = false;
  // The first try follows the row's current values down the tree. It can end at a missing key,
  // leaving s null.
  while (s && !s->IsLeaf()) {
    bool f;
    const std::size_t pos = FindChild(*s, s->m_pGroupColumn->Cell(row), f);
    s = f ? s->m_children[pos].get() : nullptr;
    if (s) path.push_back(s);
  }
  if (s) {
    auto& rows = s->m_rows;
    std::size_t lo = 0, hi = rows.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (CompareRows(rows[mid], row) < 0) lo = mid + 1;
      else hi = mid;
    }
    // The binary search finds the row only if the leaf is sorted around it. Otherwise a linear
    // search covers unsorted leaves.
    if (lo < rows.size() && rows[lo] == row) {
      index = lo, found = true;
    } else {
      // The leaf may hold rows appended unsorted.
      auto it = std::find(rows.begin(), rows.end(), row);
      if (it != rows.end()) index = static_cast<std::size_t>(it - rows.begin()), found = true;
    }
  }
  if (!found) {
    // A row whose values changed since it was inserted: search the whole tree.
    struct TFind {
      static CRowValueSet* Run(CRowValueSet& set, TRow row, std::size_t& index, std::vector<CRowValueSet*>& path) {
        if (set.IsLeaf()) {
          auto it = std::find(set.m_rows.begin(), set.m_rows.end(), row);
          if (it == set.m_rows.end()) return nullptr;
          index = static_cast<std::size_t>(it - set.m_rows.begin());
          path.push_back(&set);
          return &set;
        }
        path.push_back(&set);
        for (auto& c : set.m_children)
          if (CRowValueSet* r = Run(*c, row, index, path)) return r;
        path.pop_back();
        return nullptr;
      }
    };
    std::vector<CRowValueSet*> p2;
    s = TFind::Run(*m_pRoot, row, index, p2);
    if (s) {
      path = std::move(p2);
      found = true;
    }
  }
  if (found) {
    if (collapsedFlags) {
      // There is one flag per set below the root. The path root → A → A/x records A's flag at
      // index 0 and A/x's at index 1, matching what DecideCollapsed reads back.
      collapsedFlags->assign(path.size() > 1 ? path.size() - 1 : 0, 0);
      for (std::size_t k = 1; k < path.size(); ++k) (*collapsedFlags)[k - 1] = path[k]->m_bCollapsed ? 1 : 0;
    }
    auto& rows = s->m_rows;
    // The removed row is reported as leaving its slot. The later slots are then reported as
    // shifted down one.
    if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(nullptr, rows.data() + index);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_pPlugIns && index < rows.size())
      m_pPlugIns->OnRowSlotsRelocated(rows.data() + index + 1, rows.data() + index,
                                      static_cast<std::int64_t>(rows.size() - index));
    // A row array shrinks only when capacity exceeds 16 and less than a quarter is used. For
    // example, capacity 40 with 9 rows shrinks, and the move is reported if the buffer changed.
    if (rows.capacity() > 16 && rows.size() < rows.capacity() / 4) {
      TRow* oldBase = rows.data();
      rows.shrink_to_fit();
      if (m_pPlugIns && !rows.empty() && oldBase != rows.data())
        m_pPlugIns->OnRowSlotsRelocated(oldBase, rows.data(), static_cast<std::int64_t>(rows.size()));
    }
    // Sets on the path that became empty go, with their keys.
    for (std::size_t k = path.size() - 1; k >= 1; --k) {
      CRowValueSet* set = path[k];
      if (!set->m_rows.empty() || !set->m_children.empty()) break;
      CRowValueSet* parent = path[k - 1];
      auto it = std::find_if(parent->m_children.begin(), parent->m_children.end(),
                             [&](const std::unique_ptr<CRowValueSet>& c) { return c.get() == set; });
      if (parent->m_pGroupColumn && set->m_pKey) parent->m_pGroupColumn->ReleaseCell(set->m_pKey.get());
      parent->m_children.erase(it);
    }
  } else {
    auto it = std::find(m_hiddenRows.begin(), m_hiddenRows.end(), row);
    if (it == m_hiddenRows.end()) return false;
    // The pool is unordered, so removal moves the last row into the freed slot. That one move is
    // reported instead of shifting everything after it.
    TRowSlot slot = &*it;
    TRowSlot last = &m_hiddenRows.back();
    if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(nullptr, slot);
    if (slot != last) {
      *slot = *last;
      if (m_pPlugIns) m_pPlugIns->OnRowSlotMoved(slot, last);
    }
    m_hiddenRows.pop_back();
  }
  --m_nRowCount;
  ForgetWidest(row);
  return true;
}

// Rows are appended leaf by leaf in ascending child order. Collapsed flags and descending group
// columns are not considered.
void CDataTable::CollectRows(CRowValueSet& set, std::vector<TRow>& out) {
  if (set.IsLeaf()) {
    out.insert(out.end(), set.m_rows.begin(), set.m_rows.end());
    return;
  }
  for (auto& c : set.m_children) CollectRows(*c, out);
}

std::vector<TRow> CDataTable::RowsInOrder() {
  // enterCollapsed is true, and the visit never returns true, so every row of the tree is
  // collected in display order.
  struct TWalker : CGroupedRowValueSetWalker {
    std::vector<TRow> rows;
    bool VisitRow(TRowSlot slot, int, std::uint32_t) override {
      rows.push_back(*slot);
      return false;
    }
  } w;
  Walk(*m_pRoot, w, true, false);
  return std::move(w.rows);
}

// --- grouping ---

void CDataTable::SetGroupColumns(std::vector<CColumn*> columns) {
  // A column leaving the grouping loses its direction unless it is also a sort column. Newly added
  // group columns start ascending.
  for (CColumn* c : m_groupColumns)
    if (!Contains(columns, c) && !Contains(m_sortColumns, c)) c->m_nSortDirection = 0;
  for (CColumn* c : columns)
    if (!Contains(m_groupColumns, c)) c->m_nSortDirection = 1;
  m_groupColumns = std::move(columns);
  Regroup();
}

void CDataTable::Regroup() {
  ++m_nChangeCount;
  RegroupSet(*m_pRoot, 0);
}

// Pairs are matched by index, and only slots whose address actually changed are reported.
void CDataTable::ReportMoves(std::vector<TRow>& rows, const std::vector<TRowSlot>& oldSlots) {
  if (!m_pPlugIns) return;
  for (std::size_t i = 0; i < rows.size() && i < oldSlots.size(); ++i)
    if (oldSlots[i] != rows.data() + i) m_pPlugIns->OnRowSlotMoved(rows.data() + i, oldSlots[i]);
}

// Every row below the set is gathered with its current slot address, in tree order, then sorted
// into one leaf.
void CDataTable::MakeLeaf(CRowValueSet& set) {
  if (set.IsLeaf()) return;
  std::vector<TRow> rows;
  std::vector<TRowSlot> oldSlots;
  struct TCollect {
    static void Run(CRowValueSet& s, std::vector<TRow>& rows, std::vector<TRowSlot>& slots) {
      if (s.IsLeaf()) {
        for (TRow& r : s.m_rows) {
          rows.push_back(r);
          slots.push_back(&r);
        }
        return;
      }
      for (auto& c : s.m_children) Run(*c, rows, slots);
    }
  };
  TCollect::Run(set, rows, oldSlots);
  // Sort (row, old slot) pairs together.
  const std::vector<std::size_t> order = SortedOrder(rows);
  std::vector<TRow> sortedRows(rows.size());
  std::vector<TRowSlot> sortedSlots(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sortedRows[i] = rows[order[i]];
    sortedSlots[i] = oldSlots[order[i]];
  }
  set.m_rows = std::move(sortedRows);
  // The moves are reported before the child sets are freed. The old row arrays are still alive
  // then, so no new slot can share an old slot's address.
  ReportMoves(set.m_rows, sortedSlots);
  for (auto& c : set.m_children) {
    // freeRows is false because the rows now live in set.m_rows. Only the sets and their keys are
    // released.
    FreeSetTree(*c, false);
    if (set.m_pGroupColumn && c->m_pKey) set.m_pGroupColumn->ReleaseCell(c->m_pKey.get());
  }
  set.m_children.clear();
  set.m_children.shrink_to_fit();
  set.m_nLevel = -1;
  set.m_pGroupColumn = nullptr;
}

// Turns a sorted leaf into children keyed by the group column at this depth, appended in ascending
// key order as FindChild expects.
void CDataTable::SplitLeaf(CRowValueSet& set, int depth) {
  CColumn* col = m_groupColumns[static_cast<std::size_t>(depth)];
  std::vector<TRow> old = std::move(set.m_rows);
  // After the move the array is set to empty so the set holds nothing until the children take the
  // rows.
  set.m_rows = {};
  // The leaf is in sort order: sorting by key with the old index as the last key keeps each
  // group in sort order.
  struct TKeyed {
    std::uint64_t nKey;
    std::size_t nIndex;
  };
  std::vector<TKeyed> keyed(old.size());
  // Sorting is by the summary first, then by the full comparison when the summary is inexact, then
  // by old index. For rows [B, A, B] at indices 0, 1 and 2, the order becomes [1, 0, 2].
  for (std::size_t i = 0; i < old.size(); ++i) keyed[i] = {col->SortKey(col->Cell(old[i])), i};
  const bool exact = col->SortKeyIsExact();
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (a.nKey != b.nKey) return a.nKey < b.nKey;
    if (!exact) {
      if (int c = col->CompareCells(col->Cell(old[a.nIndex]), col->Cell(old[b.nIndex]))) return c < 0;
    }
    return a.nIndex < b.nIndex;
  });
  std::vector<std::size_t> order(old.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].nIndex;
  keyed = {};
  set.m_nLevel = depth;
  set.m_pGroupColumn = col;
  std::size_t i = 0;
  // Each run of cells that compare equal becomes one child. In the example above, the runs are A
  // with {1} and B with {0, 2}.
  while (i < order.size()) {
    std::size_t j = i + 1;
    const TCell* key = col->Cell(old[order[i]]);
    while (j < order.size() && col->CompareCells(key, col->Cell(old[order[j]])) == 0) ++j;
    auto child = NewSet(&set);  // a leaf; RegroupSet splits it further
    child->m_pKey = col->NewCell();
    col->CopyCell(key, child->m_pKey.get());
    set.m_children.push_back(std::move(child));
    CRowValueSet& c = *set.m_children.back();
    DecideCollapsed(c, old[order[i]]);
    c.m_rows.reserve(j - i);
    std::vector<TRowSlot> slots;
    if (m_pPlugIns) slots.reserve(j - i);
    for (std::size_t k = i; k < j; ++k) {
      c.m_rows.push_back(old[order[k]]);
      // The old array is still alive here, since old is only freed when the function returns, so
      // old slot addresses stay valid for ReportMoves.
      if (m_pPlugIns) slots.push_back(old.data() + order[k]);
    }
    ReportMoves(c.m_rows, slots);
    i = j;
  }
}

// The tree is rebuilt top-down. A set is a leaf beyond the last group column, is split when it is
// a leaf, and is flattened and resplit when grouped by another column. A set already grouped by
// the right column keeps its children and keys.
void CDataTable::RegroupSet(CRowValueSet& set, int depth) {
  if (depth >= static_cast<int>(m_groupColumns.size())) {
    MakeLeaf(set);
    return;
  }
  CColumn* col = m_groupColumns[static_cast<std::size_t>(depth)];
  if (set.IsLeaf()) {
    SplitLeaf(set, depth);
  } else if (set.m_pGroupColumn != col) {
    MakeLeaf(set);
    SplitLeaf(set, depth);
  }
  set.m_nLevel = depth;
  for (auto& c : set.m_children) RegroupSet(*c, depth + 1);
}

// --- sorting ---

std::vector<std::size_t> CDataTable::SortedOrder(const std::vector<TRow>& rows) const {
  // Sort by the first sort column's summary; only ties look at the rows.
  struct TKeyed {
    std::uint64_t nKey;
    std::int32_t nSerial;
    std::uint32_t nIndex;
  };
  // The sort uses 64-bit summaries of the first sort column, or the serial when there is none.
  // This keeps most comparisons away from the row records.
  const CColumn* first = m_sortColumns.empty() ? nullptr : m_sortColumns[0];
  const bool descending = first && first->m_nSortDirection < 0;
  // With one exact key, equal summaries are equal rows up to the serial.
  const bool exact = !first || (m_sortColumns.size() == 1 && first->SortKeyIsExact());
  std::vector<TKeyed> keyed(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int32_t serial = RowSerial(rows[i]);
    std::uint64_t k = first ? first->SortKey(first->Cell(rows[i])) : static_cast<std::uint32_t>(serial);
    // Inverting the bits reverses the unsigned order for descending columns. Key 5 becomes ~5,
    // which sorts before ~6.
    keyed[i] = {descending ? ~k : k, serial, static_cast<std::uint32_t>(i)};
  }
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (a.nKey != b.nKey) return a.nKey < b.nKey;
    if (exact) return a.nSerial < b.nSerial;
    return CompareRows(rows[a.nIndex], rows[b.nIndex]) < 0;
  });
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].nIndex;
  return order;
}

void CDataTable::SortRows(std::vector<TRow>& rows) const {
  // Below 32 rows, a plain comparison sort is used instead of building the keyed array.
  if (rows.size() < 32) {
    std::sort(rows.begin(), rows.end(), [this](TRow a, TRow b) { return CompareRows(a, b) < 0; });
    return;
  }
  const std::vector<std::size_t> order = SortedOrder(rows);
  std::vector<TRow> sorted(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = rows[order[i]];
  rows = std::move(sorted);
}

void CDataTable::SortLeaf(CRowValueSet& set) { SortRows(set.m_rows); }

// Rows are reordered only inside their leaves. The slot arrays are reused and nothing is reported
// to the plug-ins.
void CDataTable::Resort(CRowValueSet* set) {
  ++m_nChangeCount;
  if (!set) set = m_pRoot.get();
  if (set->IsLeaf()) {
    SortLeaf(*set);
    return;
  }
  for (auto& c : set->m_children) Resort(c.get());
}

void CDataTable::SetSortColumn(CColumn* column, int direction) {
  // Group columns keep their direction because Walk reads it to order their children.
  for (CColumn* c : m_sortColumns)
    if (!Contains(m_groupColumns, c)) c->m_nSortDirection = 0;
  m_sortColumns.clear();
  if (column && direction != 0) {
    // Any negative direction becomes -1 and any positive one 1. A null column or direction 0
    // leaves rows ordered by serial.
    column->m_nSortDirection = static_cast<std::int16_t>(direction < 0 ? -1 : 1);
    m_sortColumns.push_back(column);
  }
  Resort(nullptr);
}

void CDataTable::ToggleSort(CColumn& column, bool keepOthers) {
  // The signature leaves out group columns. Rows of one leaf share the group key, so their
  // direction cannot change a leaf's order.
  auto signature = [this] {
    std::vector<std::pair<CColumn*, int>> s;
    for (CColumn* c : m_sortColumns)
      if (!Contains(m_groupColumns, c)) s.emplace_back(c, c->m_nSortDirection);
    return s;
  };
  const auto before = signature();
  if (!keepOthers) {
    for (CColumn* c : m_sortColumns)
      if (c != &column && !Contains(m_groupColumns, c)) c->m_nSortDirection = 0;
    m_sortColumns.clear();
  }
  // A group column only flips between 1 and -1. Any other column cycles 0 → 1 → -1 → 0.
  if (Contains(m_groupColumns, &column)) {
    column.m_nSortDirection = static_cast<std::int16_t>(column.m_nSortDirection < 0 ? 1 : -1);
  } else {
    column.m_nSortDirection = static_cast<std::int16_t>(column.m_nSortDirection == 0 ? 1 : (column.m_nSortDirection > 0 ? -1 : 0));
  }
  const bool listed = Contains(m_sortColumns, &column);
  if (column.m_nSortDirection != 0 && !listed) m_sortColumns.push_back(&column);
  if (column.m_nSortDirection == 0 && listed) m_sortColumns.erase(std::find(m_sortColumns.begin(), m_sortColumns.end(), &column));
  ++m_nChangeCount;
  // Toggling only a group column changes the walk order, so the leaves are not resorted. The
  // change count still moves.
  if (signature() != before) Resort(nullptr);
}

// --- walk ---

bool CDataTable::Walk(CRowValueSet& set, CGroupedRowValueSetWalker& walker, bool enterCollapsed, bool reverse, int level,
                      std::uint32_t flags) {
  // FirstRowIndex is clamped to the leaf, so an index past either end starts at the nearest row.
  if (set.IsLeaf()) {
    const std::int64_t n = set.RowCount();
    std::int64_t i = walker.FirstRowIndex(&set, reverse);
    if (!reverse) {
      for (i = i < 0 ? 0 : i; i < n; ++i)
        if (walker.VisitRow(set.m_rows.data() + i, level, flags)) return true;
    } else {
      for (i = i >= n ? n - 1 : i; i >= 0; --i)
        if (walker.VisitRow(set.m_rows.data() + i, level, flags)) return true;
    }
    return false;
  }
  const bool descending = set.m_pGroupColumn && set.m_pGroupColumn->m_nSortDirection < 0;
  // Children run in ascending key order unless the group column is descending or the walk is
  // reversed. When both hold they cancel out.
  const bool backwards = descending != reverse;
  const std::int64_t n = set.ChildCount();
  for (std::int64_t k = 0; k < n; ++k) {
    CRowValueSet& child = *set.m_children[static_cast<std::size_t>(backwards ? n - 1 - k : k)];
    // Bit 1 marks everything below a collapsed set. The set's own visit gets the parent's flags,
    // so its header is not marked.
    const std::uint32_t inner = flags | (child.m_bCollapsed ? 1u : 0u);
    const bool enter = enterCollapsed || !child.m_bCollapsed;
    // Forwards a set is visited before its contents; in reverse after them, which mirrors the
    // forward order exactly.
    if (!reverse) {
      if (walker.VisitValueSet(&child, level, flags, child.m_pKey.get())) return true;
      if (enter && Walk(child, walker, enterCollapsed, reverse, level + 1, inner)) return true;
    } else {
      if (enter && Walk(child, walker, enterCollapsed, reverse, level + 1, inner)) return true;
      if (walker.VisitValueSet(&child, level, flags, child.m_pKey.get())) return true;
    }
  }
  return false;
}

}  // namespace morvane
