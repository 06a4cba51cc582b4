// CDataTable: the typed table behind every grid.
//
// A table is a list of typed columns and rows stored as packed byte records: a signed 32-bit
// row serial followed by the cells of all columns back to back. A cell is one flag byte and a
// payload in the layout of its ODBC C type (see ECellType). Rows are ordered and grouped by the
// group tree (CRowValueSet), filtered by one filter per column into a hidden pool, and summed by
// Aggregate.
//
// Payload layouts (all unaligned; read and written through memcpy):
//   Numeric    16  signed 128-bit two's-complement mantissa. The scale is the column's
//                  m_nDecimalDigits (0-38), so DB2's 31 digits fit exactly.
//   Long        4  int32            Double     8  IEEE double       SBigInt  8  int64
//   Date        6  int16 year, uint16 month, day        Time  6  uint16 hour, minute, second
//   Timestamp  16  int16 year, uint16 month, day, hour, minute, second, uint32 nanoseconds
//   WChar       8  a tagged word: 0 is the empty text; an odd word holds up to three code
//                  units inline (bits 1-2 the length, bits 16-63 the units); any other word
//                  is the address of a block of the table's text store. Texts of up to three
//                  code units take no storage beyond the cell.
//   Bit         1  0 or 1
//   Binary     12  uint32 byte length, then the address of a block of the text store
//   UserType   16  opaque, owned by the column's CUserTypeColumn handler
// A TIMESTAMP column with more than 9 fractional digits cannot be held by the payload; AddColumn
// makes it a WChar column (m_nSqlType and m_strTypeName keep the source type), and the reader
// fetches such a column as text, so the value is carried exactly.
//
// Threads: the table takes no lock. Every call must be made under the lock of its owner
// (CDataTableOwner). The rows of a result are appended by the fetching thread (NewRow, the
// Set* and ParseCell calls, InsertRow), so the CPlugIns callbacks caused by InsertRow run on
// that thread, inside the owner's lock; all other callbacks run on the thread that called the
// operation that caused them (normally the UI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/base/DatePattern.h"
#include "core/base/Decimal.h"
#include "core/base/Options.h"
#include "core/base/Text.h"
#include "core/grid/GridSelection.h"
#include "core/grid/TextMeasurer.h"

namespace morvane {

// ODBC C data type codes of the cell types.
enum ECellType : int {
  kCellNumeric = 2,
  kCellLong = 4,
  kCellDouble = 8,
  kCellDate = 9,
  kCellTime = 10,
  kCellTimestamp = 11,
  kCellSBigInt = -25,
  kCellWChar = -8,
  kCellBit = -7,
  kCellBinary = -2,
  kCellUserType = -11,
};

// Bits of a cell's flag byte.
namespace CellFlags {
constexpr std::uint8_t kHasValue = 0x01;
constexpr std::uint8_t kBookmark = 0x02;
constexpr std::uint8_t kReadOnly = 0x04;
constexpr std::uint8_t kChanged = 0x08;
constexpr std::uint8_t kPending = 0x10;
constexpr std::uint8_t kMarkMask = 0xE0;
constexpr std::uint8_t kAutoValueMark = 0xA0;  // with kHasValue clear: the database generates it
}  // namespace CellFlags

// Filter operators (index into the operator table).
enum EFilterOperator : int {
  kOpNone = 0,
  kOpLess = 1,
  kOpLessEqual = 2,
  kOpGreater = 3,
  kOpGreaterEqual = 4,
  kOpEqual = 5,
  kOpNotEqual = 6,
  kOpLike = 7,
  kOpNotLike = 8,
  kOpContain = 9,
  kOpNotContain = 10,
};
StringView FilterOperatorText(int op);  // "<", ..., "NOT CONTAIN"; empty for 0 or unknown

// Aggregate kinds (the application-wide setting).
enum EAggregateKind : int { kAggNone = 0, kAggAverage = 1, kAggCount = 2, kAggCountNums = 3, kAggMax = 4, kAggMin = 5, kAggSum = 6 };

using TCell = std::byte;     // a cell is addressed by its flag byte
using TRow = std::byte*;     // a row record: int32 serial, then the cells
using TRowSlot = TRow*;      // an entry of a set's row array or of the hidden pool

constexpr int kMaxFilterConditions = 32;
constexpr int kMaxColumnWidth = 16383;
constexpr std::int32_t kRootSetId = -17;

class CDataTable {
 public:
  class CColumn;
  class CColumnFilter;
  class CRowValueSet;
  class CStore;

  // Observer of row-slot addresses (the grid keeps slot addresses in its positions).
  class CPlugIns {
   public:
    virtual ~CPlugIns() = default;
    // The row that was in `oldSlot` is now in `newSlot`; a null `newSlot` means the row left
    // the tree (hidden by a filter or removed). A null `oldSlot` means it was not in the tree.
    virtual void OnRowSlotMoved(TRowSlot newSlot, TRowSlot oldSlot) { (void)newSlot, (void)oldSlot; }
    // The block of `count` slots that began at `oldBase` now begins at `newBase`.
    virtual void OnRowSlotsRelocated(TRowSlot oldBase, TRowSlot newBase, std::int64_t count) {
      (void)oldBase, (void)newBase, (void)count;
    }
    // A new set at `level` with `key` took over the collapsed flag of `previousSet` of the
    // previous table.
    virtual void OnValueSetRecreated(CRowValueSet* previousSet, CRowValueSet* newSet, const TCell* key, int level) {
      (void)previousSet, (void)newSet, (void)key, (void)level;
    }
  };

  // Value handler of a user-type column. Payloads are the 16 bytes of the cell; sixteen zero
  // bytes are the empty payload, and any other payload holds a value the table frees with
  // FreeValue exactly once (also when the cell was made null after holding one).
  class CUserTypeColumn {
   public:
    virtual ~CUserTypeColumn() = default;
    virtual bool IsTextual() const = 0;
    virtual void FreeValue(std::byte* payload) = 0;
    virtual void ValueToText(const std::byte* payload, String& text) = 0;
    virtual void TextToValue(std::byte* payload, StringView text) = 0;
    virtual void CopyValue(const std::byte* source, std::byte* destination) = 0;
    // Must be a strict weak order.
    virtual int CompareValues(const std::byte* a, const std::byte* b) = 0;
    // Zero when the value matches the LIKE pattern.
    virtual int MatchLike(const std::byte* value, const std::byte* pattern) = 0;
    // Non-zero when `value` contains `part`.
    virtual int MatchContain(const std::byte* value, const std::byte* part) = 0;
  };

  // Traversal of the tree in display order. Return true from a visit to end the walk.
  class CGroupedRowValueSetWalker {
   public:
    virtual ~CGroupedRowValueSetWalker() = default;
    virtual bool VisitValueSet(CRowValueSet* set, int level, std::uint32_t flags, const TCell* key) {
      (void)set, (void)level, (void)flags, (void)key;
      return false;
    }
    virtual bool VisitRow(TRowSlot slot, int level, std::uint32_t flags) = 0;
    // The index at which a leaf's walk starts: forwards it visits that row and the ones
    // after it, in reverse that row and the ones before it. By default the whole leaf.
    virtual std::int64_t FirstRowIndex(CRowValueSet* leaf, bool reverse);
  };

  // The pixel widths of code units 0-127 of one font, over a measurer (the window layer's
  // drawing context). Texts of such code units are summed from the cache.
  class CGetTextExtentDC {
   public:
    explicit CGetTextExtentDC(ITextMeasurer& measurer);
    void FontChanged();  // refill the cache
    int Measure(StringView text);
    int CodeUnitWidth(char16_t c);  // c below 128

   private:
    ITextMeasurer& m_measurer;
    int m_widths[128] = {};
  };

  // What AddColumn needs; the fields not given take the defaults shown.
  struct TColumnDesc {
    String strName;
    int nType = kCellWChar;
    std::int32_t nSize = 0;
    std::int16_t nDecimalDigits = 0;
    bool bNullable = true;
    std::int16_t nSortDirection = 0;
    bool bReadOnly = false;
    String strUserTypeName;
    std::optional<String> strNullText;  // the option's null text when not given
    String strTypeName;
    std::int32_t nAlignment = 0;  // 0: by type
    std::int32_t nSqlType = 0;
    bool bAutoValue = false;
    std::int16_t nWidth = 0;  // 0 or less: 16383
    CUserTypeColumn* pUserType = nullptr;
  };

  class CColumnFilter {
   public:
    struct TCondition {
      int nOperator = kOpNone;
      std::unique_ptr<std::byte[]> pValue;  // a cell of the column's size, or none
    };
    CColumn* m_pColumn = nullptr;
    bool m_bMatchAll = true;
    std::vector<TCondition> m_conditions;  // at most 32, none with operator 0

    bool IsEmpty() const { return m_conditions.empty(); }
    // Whether this filter lets the row through.
    bool Accepts(TRow row) const;
  };

  class CColumn {
   public:
    CDataTable* m_pTable = nullptr;
    std::int32_t m_nOffset = 0;
    String m_strName;
    int m_nType = kCellWChar;
    std::int32_t m_nSize = 0;
    std::int16_t m_nDecimalDigits = 0;
    bool m_bNullable = true;
    std::int16_t m_nSortDirection = 0;
    bool m_bReadOnly = false;
    String m_strUserTypeName;
    String m_strNullText;
    String m_strTypeName;
    std::int32_t m_nAlignment = 0;
    std::int32_t m_nSqlType = 0;
    bool m_bAutoValue = false;
    std::int16_t m_nWidth = kMaxColumnWidth;
    std::int16_t m_nMaxWidth = 0;
    TRow m_pWidestRow = nullptr;
    String m_strScratch;
    CUserTypeColumn* m_pUserType = nullptr;
    String m_strFormat;
    CColumnFilter m_filter;

    int CellSize() const { return 1 + PayloadSize(m_nType); }
    static int PayloadSize(int type);
    int Index() const { return m_nIndex; }
    // Scale of a numeric column (0-38).
    int Scale() const;
    bool IsTextLike() const;  // text, or a user type whose handler is textual
    int DefaultOperator() const { return IsTextLike() ? kOpContain : kOpEqual; }
    int HighestOperator() const { return IsTextLike() ? kOpNotContain : kOpNotEqual; }

    TCell* Cell(TRow row) const { return row + 4 + m_nOffset; }

    void FormatCell(const TCell* cell, String& text) const;
    String FormatCell(const TCell* cell) const;
    bool ParseCell(TCell* cell, StringView text) const;
    void CopyCell(const TCell* source, TCell* destination) const;
    // A strict weak order: nulls first; see the .cpp for each type.
    int CompareCells(const TCell* a, const TCell* b) const;
    int CompareCells(const TCell* a, const TCell* b, bool natural) const;
    // A 64-bit summary that never contradicts CompareCells: a < b in CompareCells implies
    // SortKey(a) <= SortKey(b). Sorting by it first and breaking ties with CompareCells keeps
    // most comparisons off the rows.
    std::uint64_t SortKey(const TCell* cell) const;
    // True when equal summaries mean equal cells.
    bool SortKeyIsExact() const;
    void MeasureCell(TRow row, CGetTextExtentDC& dc);
    void ResetWidth(std::int16_t width, TRow widestRow);

    // Typed access (the reader fills fetched rows through these).
    static bool IsNull(const TCell* cell) { return (static_cast<std::uint8_t>(*cell) & CellFlags::kHasValue) == 0; }
    static std::uint8_t Flags(const TCell* cell) { return static_cast<std::uint8_t>(*cell); }
    static void SetFlags(TCell* cell, std::uint8_t flags) { *cell = static_cast<std::byte>(flags); }
    void SetNull(TCell* cell) const;
    void SetInt32(TCell* cell, std::int32_t value) const;
    void SetInt64(TCell* cell, std::int64_t value) const;
    void SetDouble(TCell* cell, double value) const;
    void SetBit(TCell* cell, bool value) const;
    // False when the value does not fit the column's scale exactly.
    bool SetDecimal(TCell* cell, const CDecimal& value) const;
    void SetDateTime(TCell* cell, const TDateTime& value) const;
    void SetText(TCell* cell, StringView value) const;
    void SetBinary(TCell* cell, std::span<const std::uint8_t> value) const;
    std::int32_t GetInt32(const TCell* cell) const;
    std::int64_t GetInt64(const TCell* cell) const;
    double GetDouble(const TCell* cell) const;
    bool GetBit(const TCell* cell) const;
    CDecimal GetDecimal(const TCell* cell) const;
    TDateTime GetDateTime(const TCell* cell) const;
    // The text of a WChar cell; `buffer` holds inline texts, so keep it alive with the view.
    StringView GetText(const TCell* cell, char16_t (&buffer)[3]) const;
    std::span<const std::uint8_t> GetBinary(const TCell* cell) const;
    std::byte* Payload(TCell* cell) const { return cell + 1; }
    const std::byte* Payload(const TCell* cell) const { return cell + 1; }

    // A free-standing cell of this column (a key or filter value), null.
    std::unique_ptr<std::byte[]> NewCell() const;
    // Releases what a cell's payload owns and leaves it null (flags other than 0x01 kept).
    void ReleaseCell(TCell* cell) const;

   private:
    friend class CDataTable;
    int m_nIndex = 0;
    bool ParseValue(TCell* cell, StringView text) const;
    String StripGroups(StringView text) const;
    int CompareText(const TCell* a, const TCell* b, bool natural) const;
  };

  // A node of the group tree. A set with m_nLevel >= 0 splits its rows by the group-by column
  // at that index into child sets kept in ascending key order; a leaf (m_nLevel -1) holds rows
  // in sort order.
  class CRowValueSet {
   public:
    CDataTable* m_pTable = nullptr;
    int m_nLevel = -1;
    CColumn* m_pGroupColumn = nullptr;
    std::int32_t m_nId = 0;
    bool m_bCollapsed = false;
    int m_nDepth = 0;                       // 0 for the root
    CRowValueSet* m_pParent = nullptr;
    std::unique_ptr<std::byte[]> m_pKey;    // this set's value of its parent's group column
    std::vector<std::unique_ptr<CRowValueSet>> m_children;
    std::vector<TRow> m_rows;

    bool IsLeaf() const { return m_nLevel < 0; }
    std::int64_t ChildCount() const { return static_cast<std::int64_t>(m_children.size()); }
    std::int64_t RowCount() const { return static_cast<std::int64_t>(m_rows.size()); }
    const TCell* Key() const { return m_pKey.get(); }
    // Rows in this set and all sets below it.
    std::int64_t TotalRowCount() const;
  };

  CDataTable();
  ~CDataTable();
  CDataTable(const CDataTable&) = delete;
  CDataTable& operator=(const CDataTable&) = delete;

  // --- structure ---------------------------------------------------------------------
  // Columns must be added before the first row; returns null when rows already exist.
  CColumn* AddColumn(const TColumnDesc& desc);
  bool ResetColumn(CColumn& column, const TColumnDesc& desc);
  void Clear();
  void CopyStructureTo(CDataTable& other);
  void SetPrevious(CDataTable* previous) { m_pPrevious = previous; }
  void SetPlugIns(CPlugIns* plugIns) { m_pPlugIns = plugIns; }
  // Takes a new option snapshot (null text of new columns, patterns, separators, natural
  // sort); orders are rebuilt when the comparison rules changed.
  void SetOptions(std::shared_ptr<const TOptions> options);
  const TOptions& Options() const { return *m_pOptions; }

  std::int64_t ColumnCount() const { return static_cast<std::int64_t>(m_columns.size()); }
  CColumn& Column(std::int64_t index) const { return *m_columns[static_cast<std::size_t>(index)]; }
  CColumn* FindColumn(StringView name) const;  // case-insensitive
  const std::vector<CColumn*>& VisibleColumns() const { return m_visibleColumns; }
  void SetVisibleColumns(std::vector<CColumn*> columns) { m_visibleColumns = std::move(columns); }
  const std::vector<CColumn*>& GroupColumns() const { return m_groupColumns; }
  const std::vector<CColumn*>& SortColumns() const { return m_sortColumns; }
  CRowValueSet& Root() { return *m_pRoot; }
  const std::vector<TRow>& HiddenRows() const { return m_hiddenRows; }
  std::int32_t RowSize() const { return m_nRowSize; }
  bool m_bDefaultCollapsed = false;

  // --- rows ----------------------------------------------------------------------------
  TRow NewRow();
  void FreeRow(TRow row);
  static std::int32_t RowSerial(TRow row);
  // The slot now holding the row (a pool slot when a filter hides it), or null when the row
  // is already in the tree. `collapsedFlags` (as RemoveRow wrote them: entry k is the flag of
  // the set at depth k + 1 on the row's path) decides new sets' flags. Rows in load order
  // append at the end of their leaf; with a sort in force each insertion shifts the later
  // slots, so a long fetch under a sort should insert unsorted and Resort when it ends.
  // Sorting (Resort, SetSortColumn, ToggleSort) rearranges rows among the existing slots and
  // reports nothing: a view's positions stay where they are.
  TRowSlot InsertRow(TRow row, bool sorted = true, const std::vector<std::uint8_t>* collapsedFlags = nullptr);
  bool RemoveRow(TRow row, std::vector<std::uint8_t>* collapsedFlags = nullptr);
  // All rows: in the tree and in the hidden pool.
  std::int64_t RowCount() const { return m_nRowCount; }
  std::int64_t ChangeCount() const { return m_nChangeCount; }
  // Memory: bytes of text and binary blocks handed out so far, and all bytes the table holds
  // for rows, texts, row-slot arrays and sets.
  std::size_t TextBytes() const;
  std::size_t MemoryBytes() const;
  // Every row of the tree in display order, ignoring collapsed flags.
  std::vector<TRow> RowsInOrder();

  // --- grouping and sorting --------------------------------------------------------------
  void SetGroupColumns(std::vector<CColumn*> columns);  // then regroups
  void SetCollapsed(CRowValueSet& set, bool collapsed) {
    set.m_bCollapsed = collapsed;
    ++m_nChangeCount;
  }
  void Regroup();
  void Resort(CRowValueSet* set = nullptr);
  void SetSortColumn(CColumn* column, int direction);
  void ToggleSort(CColumn& column, bool keepOthers);
  // The order of two rows in a leaf: the sort columns, then the serial.
  int CompareRows(TRow a, TRow b) const;

  // --- filters -------------------------------------------------------------------------
  bool IsRowHidden(TRow row) const;
  // Replaces the column's filter; true when it changed (then the table is refiltered).
  bool SetFilter(CColumn& column, std::vector<CColumnFilter::TCondition> conditions, bool matchAll);
  void Refilter();
  String FilterText(const CColumn& column) const;
  // Reads a filter as the filter row shows it ("LIKE a* or NOT CONTAIN x", "1 OR 2 OR 3",
  // ">= 5 and <> 7"): up to 32 conditions, each an optional operator (the column's default
  // when none is written) and a value in the cell's text form, joined by AND, &&, OR or ||
  // (one kind only; a connective inside a quoted part or a // or /* comment does not
  // count). On success the filter is replaced (refiltering when it changed); on failure
  // (a value that does not parse, mixed connectives) nothing changes and false is returned.
  bool ParseFilter(CColumn& column, StringView text);

  // --- walks and aggregates ---------------------------------------------------------------
  // Display order from `set`; see CGroupedRowValueSetWalker. Returns true when a visit ended it.
  bool Walk(CRowValueSet& set, CGroupedRowValueSetWalker& walker, bool enterCollapsed, bool reverse, int level = 0,
            std::uint32_t flags = 0);
  // The aggregate of a selection as the status bar shows it ("Sum=1,234.50"); empty when
  // nothing was counted.
  //   Count, Count Nums: scale 0.
  //   Sum, Max, Min over exact values (integers, bits, decimals, numeric texts): exact, with
  //     the largest scale seen. When a double is among the values, or an exact sum would
  //     exceed 38 digits, the result is a double (compensated sum), shown with the
  //     floating-point format setting, so nothing is rounded to zero or overflows.
  //   Average over exact values: the exact quotient with the largest scale seen, extended
  //     until the quotient is exact but to at most max(largest scale seen, 16) digits
  //     (rounded half up); over doubles, the double mean in the floating-point format.
  String Aggregate(const TGridSelection& selection, int kind);

 private:
  friend class CColumn;
  friend class CColumnFilter;

  CStore& Store() { return *m_pStore; }
  std::unique_ptr<CRowValueSet> NewSet(CRowValueSet* parent);
  void FreeSetTree(CRowValueSet& set, bool freeRows);
  void FreeAllRows();
  TRowSlot InsertInto(CRowValueSet& set, TRow row, bool sorted, const std::vector<std::uint8_t>* collapsedFlags);
  std::size_t FindChild(const CRowValueSet& set, const TCell* cell, bool& found) const;
  void DecideCollapsed(CRowValueSet& set, TRow row, const std::vector<std::uint8_t>* collapsedFlags = nullptr);
  void MakeLeaf(CRowValueSet& set);
  void RegroupSet(CRowValueSet& set, int depth);
  void SplitLeaf(CRowValueSet& set, int depth);
  void SortLeaf(CRowValueSet& set);
  void SortRows(std::vector<TRow>& rows) const;
  std::vector<std::size_t> SortedOrder(const std::vector<TRow>& rows) const;
  void BulkInsert(CRowValueSet& set, std::vector<TRow>& rows);
  void FilterSet(CRowValueSet& set);
  void RemoveEmptyChildren(CRowValueSet& set);
  // Reports the new slots of `rows` whose old slots are given (null: the row was not in the
  // tree). The old arrays must still be alive, so no new slot has an old slot's address.
  void ReportMoves(std::vector<TRow>& rows, const std::vector<TRowSlot>& oldSlots);
  void PushRow(std::vector<TRow>& rows, TRow row);
  void InsertRowAt(std::vector<TRow>& rows, std::size_t index, TRow row);
  void CollectRows(CRowValueSet& set, std::vector<TRow>& out);
  void ForgetWidest(TRow row);
  void UpdateFilteredColumns();

  std::vector<std::unique_ptr<CColumn>> m_columns;
  std::vector<CColumn*> m_visibleColumns;
  std::vector<CColumn*> m_groupColumns;
  std::vector<CColumn*> m_sortColumns;
  std::vector<CColumn*> m_filteredColumns;
  std::unique_ptr<CRowValueSet> m_pRoot;
  std::vector<TRow> m_hiddenRows;
  CDataTable* m_pPrevious = nullptr;
  std::int32_t m_nNextSetId = -18;
  std::int32_t m_nNextRowSerial = 0;
  CPlugIns* m_pPlugIns = nullptr;
  std::int32_t m_nRowSize = 4;
  std::int64_t m_nRowCount = 0;
  std::int64_t m_nChangeCount = 0;
  std::shared_ptr<const TOptions> m_pOptions;
  bool m_bNatural = true;
  std::shared_ptr<CStore> m_pStore;
  std::vector<std::shared_ptr<CStore>> m_keptStores;  // stores of keys moved in by CopyStructureTo
};

}  // namespace morvane
