// Cells of a column: storage, text form, parsing, copying, comparison and measuring.
#include <cmath>
#include <cstring>

#include "core/base/Format.h"
#include "core/grid/DataTable.h"
#include "core/grid/DataTableStore.h"

namespace morvane {

namespace {

using Int128 = __int128;

// Reads a T from a cell payload with memcpy, because payloads start at cell+1 and so are not
// aligned for their types.
template <typename T>
T Load(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
// Writes a T into a cell payload with memcpy, for the same alignment reason as Load.
template <typename T>
void Put(std::byte* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Byte 0 of every cell holds its flags, and every payload accessor in this file starts at cell+1.
std::uint8_t FlagsOf(const TCell* c) { return static_cast<std::uint8_t>(*c); }
void SetFlagsOf(TCell* c, std::uint8_t f) { *c = static_cast<std::byte>(f); }

// --- text words ---
StringView TextOfWord(std::uint64_t w, char16_t (&buf)[3]) {
  // A text word takes one of three forms. Zero is the empty text. An odd word holds up to three
  // code units inline, with the count in bits 1-2 and the units at bits 16, 32 and 48; for
  // example, "ab" gives 5 | 'a'<<16 | 'b'<<32. An even non-zero word is the address of a store
  // block.
  if (w == 0) return {};
  if (w & 1) {
    const auto n = static_cast<std::size_t>((w >> 1) & 3);
    buf[0] = static_cast<char16_t>(w >> 16);
    buf[1] = static_cast<char16_t>(w >> 32);
    buf[2] = static_cast<char16_t>(w >> 48);
    return {buf, n};
  }
  // A store word is a block address: its byte count comes from BlockBytes, the text starts 4 bytes
  // in, and the length in code units is half the byte count.
  const auto* block = reinterpret_cast<const std::byte*>(static_cast<std::uintptr_t>(w));
  const std::uint32_t bytes = CDataTable::CStore::BlockBytes(block);
  return {reinterpret_cast<const char16_t*>(block + 4), bytes / 2};
}

// An odd low bit marks inline text, so this encoding relies on store blocks never having an odd
// address.
bool IsStoreWord(std::uint64_t w) { return w != 0 && (w & 1) == 0; }

// Shared by both comparisons and TextKey, so "ab  " and "ab" compare equal and get the same key.
StringView TrimTrailingBlanks(StringView s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number inside a text: its integer digits from the first non-zero one (group separators
// may sit between them) and its fraction digits without trailing zeros.
struct TNumber {
  // Both ranges are half-open indexes into the scanned text. nIntDigits counts only the
  // significant integer digits, which lets numbers be ordered by length before any digit is read.
  std::size_t nIntBegin = 0, nIntEnd = 0, nIntDigits = 0;
  std::size_t nFracBegin = 0, nFracEnd = 0;
};

// Scans from i and leaves i just past the number. In "007.50", the leading zeros move nIntBegin
// forward, the integer run is "7" with one digit, and the fraction run is trimmed to "5".
TNumber ReadNumber(StringView s, std::size_t& i, char16_t decSep, char16_t groupSep) {
  TNumber n;
  bool leading = true;
  n.nIntBegin = n.nIntEnd = i;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (IsDigit(c)) {
      // Each leading zero pushes the start of the integer run past itself, so "007" and "7" read
      // the same.
      if (leading && c == u'0') {
        n.nIntBegin = n.nIntEnd = i + 1;
      } else {
        leading = false;
        ++n.nIntDigits;
        n.nIntEnd = i + 1;
      }
      ++i;
    } else if (groupSep != 0 && groupSep != decSep && c == groupSep && i + 1 < s.size() && IsDigit(s[i + 1]) && i > 0 &&
               IsDigit(s[i - 1])) {
      // A separator between leading zeros is skipped the same way, so "0,007" also begins at the
      // 7.
      if (leading) n.nIntBegin = n.nIntEnd = i + 1;
      ++i;
    } else {
      break;
    }
  }
  n.nFracBegin = n.nFracEnd = i;
  // A decimal separator counts only when a digit follows it. In "1." the dot is left to be
  // compared as an ordinary code unit.
  if (decSep != 0 && i + 1 < s.size() && s[i] == decSep && IsDigit(s[i + 1])) {
    ++i;
    n.nFracBegin = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    n.nFracEnd = i;
    while (n.nFracEnd > n.nFracBegin && s[n.nFracEnd - 1] == u'0') --n.nFracEnd;
  }
  return n;
}

// Digit by digit over two runs of equal digit count (separators skipped).
int CompareDigitRuns(StringView a, std::size_t ia, std::size_t ea, StringView b, std::size_t ib, std::size_t eb) {
  // Non-digits, meaning group separators, are skipped on both sides, so "1,000" and "1000" compare
  // equal digit by digit.
  while (true) {
    while (ia < ea && !IsDigit(a[ia])) ++ia;
    while (ib < eb && !IsDigit(b[ib])) ++ib;
    // When either run is used up, the one with digits left is greater. For fractions "5" against
    // "55", a ends first and the result is -1.
    if (ia >= ea || ib >= eb) return (ia < ea) - (ib < eb);
    if (a[ia] != b[ib]) return a[ia] < b[ib] ? -1 : 1;
    ++ia, ++ib;
  }
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Natural order: the texts are sequences of numbers and single code units; numbers sort
// before code units and by value (leading zeros and trailing fraction zeros do not count),
// code units by value; a text that ends first is less. Trailing blanks are ignored. Every
// text maps to one sequence, so this is a strict weak order.
int CompareNatural(StringView a, StringView b, char16_t decSep, char16_t groupSep) {
  // Trimming before the loop keeps trailing blanks from ever reaching the "one text ends first"
  // checks below.
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    if (da && db) {
      const TNumber x = ReadNumber(a, i, decSep, groupSep);
      const TNumber y = ReadNumber(b, j, decSep, groupSep);
      // More significant integer digits means a larger number. For "a10" against "a9", two digits
      // against one gives 1 without looking at a single digit.
      if (x.nIntDigits != y.nIntDigits) return x.nIntDigits < y.nIntDigits ? -1 : 1;
      if (int c = CompareDigitRuns(a, x.nIntBegin, x.nIntEnd, b, y.nIntBegin, y.nIntEnd)) return c;
      if (int c = CompareDigitRuns(a, x.nFracBegin, x.nFracEnd, b, y.nFracBegin, y.nFracEnd)) return c;
      // i and j already sit past both numbers, so the loop simply goes on with what follows them.
      continue;
    }
    // A number sorts before any code unit, so "1x" comes before "ax".
    if (da != db) return da ? -1 : 1;
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i, ++j;
  }
  // A text that is a strict prefix of the other, once trimmed, is the greater one only when it is
  // the longer.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Plain code-unit order after trimming, with compare's result squeezed to -1, 0 or 1.
int CompareOrdinary(StringView a, StringView b) {
  a = TrimTrailingBlanks(a);
  b = TrimTrailingBlanks(b);
  return Sign(a.compare(b));
}

template <typename T>
int Cmp(T a, T b) {
  return (a > b) - (a < b);
}

// NaNs are equal to each other and greater than every other value, including +infinity, which
// keeps sorting consistent.
int CompareDouble(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return Cmp(a, b);
}

// HexDigit expects a value from 0 to 15 and gives a lowercase digit. HexValue accepts either case
// and returns -1 for anything else.
char16_t HexDigit(unsigned v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'a' + v - 10); }
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

const char16_t kAutoText[] = u"(auto)";

// An all-zero 16-byte payload is treated as holding no user-type value, so FreeValue is called
// only on payloads that have a non-zero byte.
bool PayloadEmpty(const std::byte* p) {
  for (int i = 0; i < 16; ++i)
    if (p[i] != std::byte{0}) return false;
  return true;
}

}  // namespace

// Returns the payload bytes that follow the flag byte for each cell type. CopyCell copies exactly
// this many bytes for types that own no store memory.
int CDataTable::CColumn::PayloadSize(int type) {
  switch (type) {
    case kCellNumeric: return 16;
    case kCellLong: return 4;
    case kCellDouble: return 8;
    case kCellDate: return 6;
    case kCellTime: return 6;
    case kCellTimestamp: return 16;
    case kCellSBigInt: return 8;
    case kCellWChar: return 8;
    case kCellBit: return 1;
    case kCellBinary: return 12;
    case kCellUserType: return 16;
    default: return 8;
  }
}

// Clamps the column's decimal digits to the range 0 to kMaxScale. All numeric cells of the column
// share this scale, which is why their mantissas can be compared raw.
int CDataTable::CColumn::Scale() const {
  return m_nDecimalDigits < 0 ? 0 : (m_nDecimalDigits > CDecimal::kMaxScale ? CDecimal::kMaxScale : m_nDecimalDigits);
}

// A user type counts as text-like only when it is present and reports itself textual.
bool CDataTable::CColumn::IsTextLike() const {
  return m_nType == kCellWChar || (m_nType == kCellUserType && m_pUserType && m_pUserType->IsTextual());
}

std::unique_ptr<std::byte[]> CDataTable::CColumn::NewCell() const {
  return std::make_unique<std::byte[]>(static_cast<std::size_t>(CellSize()));
}

// Gives back store blocks and user-type values owned by the payload, zeroes the payload, and
// clears kHasValue. A released cell is null and owns nothing.
void CDataTable::CColumn::ReleaseCell(TCell* cell) const {
  std::byte* p = cell + 1;
  switch (m_nType) {
    case kCellWChar: {
      const auto w = Load<std::uint64_t>(p);
      if (IsStoreWord(w)) m_pTable->Store().FreeBlock(reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(w)));
      Put<std::uint64_t>(p, 0);
      break;
    }
    case kCellBinary: {
      // A binary payload is a 4-byte length followed by an 8-byte block address, which makes 12
      // bytes in all.
      const auto ptr = Load<std::uint64_t>(p + 4);
      if (ptr) m_pTable->Store().FreeBlock(reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(ptr)));
      std::memset(p, 0, 12);
      break;
    }
    case kCellUserType:
      // A null cell may still hold a value: all zeros is the only empty payload.
      if (m_pUserType && !PayloadEmpty(p)) m_pUserType->FreeValue(p);
      std::memset(p, 0, 16);
      break;
    default: break;
  }
  // Only kHasValue is cleared; bookmark, mark and other flag bits stay as they were.
  SetFlagsOf(cell, FlagsOf(cell) & ~CellFlags::kHasValue);
}

// --- typed access ---

void CDataTable::CColumn::SetNull(TCell* cell) const { SetFlagsOf(cell, FlagsOf(cell) & ~CellFlags::kHasValue); }

static void MarkValue(TCell* cell) { SetFlagsOf(cell, FlagsOf(cell) | CellFlags::kHasValue); }

// The setters write the payload and then set kHasValue. None of them clears other flags or frees
// memory the payload may own.
void CDataTable::CColumn::SetInt32(TCell* cell, std::int32_t value) const {
  Put(cell + 1, value);
  MarkValue(cell);
}
void CDataTable::CColumn::SetInt64(TCell* cell, std::int64_t value) const {
  Put(cell + 1, value);
  MarkValue(cell);
}
void CDataTable::CColumn::SetDouble(TCell* cell, double value) const {
  Put(cell + 1, value);
  MarkValue(cell);
}
void CDataTable::CColumn::SetBit(TCell* cell, bool value) const {
  Put<std::uint8_t>(cell + 1, value ? 1 : 0);
  MarkValue(cell);
}
// Fails, leaving the cell untouched, when the value cannot be rescaled to the column's scale.
// Otherwise the signed 128-bit mantissa is stored.
bool CDataTable::CColumn::SetDecimal(TCell* cell, const CDecimal& value) const {
  auto v = value.Rescaled(Scale());
  if (!v) return false;
  Int128 m = static_cast<Int128>(v->Mantissa());
  if (v->IsNegative()) m = -m;
  Put(cell + 1, m);
  MarkValue(cell);
  return true;
}
// Time cells store hour, minute and second. Date cells store a signed year, a month and a day.
// Timestamp cells add hour, minute and second at offsets 6 to 10 and the 32-bit fraction at 12,
// filling all 16 bytes.
void CDataTable::CColumn::SetDateTime(TCell* cell, const TDateTime& v) const {
  std::byte* p = cell + 1;
  if (m_nType == kCellTime) {
    Put<std::uint16_t>(p, static_cast<std::uint16_t>(v.nHour));
    Put<std::uint16_t>(p + 2, static_cast<std::uint16_t>(v.nMinute));
    Put<std::uint16_t>(p + 4, static_cast<std::uint16_t>(v.nSecond));
  } else {
    Put<std::int16_t>(p, static_cast<std::int16_t>(v.nYear));
    Put<std::uint16_t>(p + 2, static_cast<std::uint16_t>(v.nMonth));
    Put<std::uint16_t>(p + 4, static_cast<std::uint16_t>(v.nDay));
    if (m_nType == kCellTimestamp) {
      Put<std::uint16_t>(p + 6, static_cast<std::uint16_t>(v.nHour));
      Put<std::uint16_t>(p + 8, static_cast<std::uint16_t>(v.nMinute));
      Put<std::uint16_t>(p + 10, static_cast<std::uint16_t>(v.nSecond));
      Put<std::uint32_t>(p + 12, v.nFraction);
    }
  }
  MarkValue(cell);
}
// The old word is read first and freed only after the new one is built. If value points into the
// cell's own block, it is therefore copied before that block goes back to the store.
void CDataTable::CColumn::SetText(TCell* cell, StringView value) const {
  std::byte* p = cell + 1;
  const auto old = Load<std::uint64_t>(p);
  std::uint64_t w;
  if (value.size() <= 3) {
    // Up to three code units are stored inline, with count 0 to 3 in bits 1-2, and no store is
    // touched.
    w = 1 | (static_cast<std::uint64_t>(value.size()) << 1);
    for (std::size_t k = 0; k < value.size(); ++k) w |= static_cast<std::uint64_t>(value[k]) << (16 * (k + 1));
    // The empty text is stored as word 0 rather than as an inline word with count 0, matching
    // TextOfWord's empty case.
    if (value.empty()) w = 0;
  } else {
    const std::size_t bytes = value.size() * 2;
    if (bytes > 0x7FFFFFF0u) value = value.substr(0, 0x3FFFFFF0u);  // 1 GiB: a cell never holds more
    // The block is asked for value.size()*2 bytes, and the text is copied to block+4, where
    // TextOfWord expects it.
    std::byte* block = m_pTable->Store().AllocateBlock(static_cast<std::uint32_t>(value.size() * 2));
    std::memcpy(block + 4, value.data(), value.size() * 2);
    w = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
  }
  // This also covers a cell switching from store text to inline text, which frees the old block.
  if (IsStoreWord(old)) m_pTable->Store().FreeBlock(reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(old)));
  Put(p, w);
  MarkValue(cell);
}
// Reuses the existing block when its bytes suffice and otherwise replaces it. An empty value keeps
// any old block and stores a length of 0, which GetBinary reports as empty.
void CDataTable::CColumn::SetBinary(TCell* cell, std::span<const std::uint8_t> value) const {
  std::byte* p = cell + 1;
  auto ptr = Load<std::uint64_t>(p + 4);
  auto* block = reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(ptr));
  if (value.size() > 0x7FFFFFF0u) value = value.first(0x7FFFFFF0u);
  const auto len = static_cast<std::uint32_t>(value.size());
  if (block && CStore::BlockBytes(block) < len) {
    m_pTable->Store().FreeBlock(block);
    block = nullptr;
  }
  if (!block && len > 0) block = m_pTable->Store().AllocateBlock(len);
  if (len) std::memcpy(block + 4, value.data(), len);
  Put<std::uint32_t>(p, len);
  Put<std::uint64_t>(p + 4, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block)));
  MarkValue(cell);
}

std::int32_t CDataTable::CColumn::GetInt32(const TCell* cell) const { return Load<std::int32_t>(cell + 1); }
std::int64_t CDataTable::CColumn::GetInt64(const TCell* cell) const { return Load<std::int64_t>(cell + 1); }
double CDataTable::CColumn::GetDouble(const TCell* cell) const { return Load<double>(cell + 1); }
bool CDataTable::CColumn::GetBit(const TCell* cell) const { return Load<std::uint8_t>(cell + 1) != 0; }
// Rebuilds a decimal from the sign and magnitude at the column's scale. If FromParts fails, a
// default CDecimal is returned.
CDecimal CDataTable::CColumn::GetDecimal(const TCell* cell) const {
  const auto m = Load<Int128>(cell + 1);
  const bool neg = m < 0;
  const auto mag = static_cast<CDecimal::Magnitude>(neg ? -m : m);
  return CDecimal::FromParts(neg, mag, Scale()).value_or(CDecimal());
}
TDateTime CDataTable::CColumn::GetDateTime(const TCell* cell) const {
  const std::byte* p = cell + 1;
  TDateTime v;
  if (m_nType == kCellTime) {
    v.nHour = Load<std::uint16_t>(p);
    v.nMinute = Load<std::uint16_t>(p + 2);
    v.nSecond = Load<std::uint16_t>(p + 4);
    return v;
  }
  v.nYear = Load<std::int16_t>(p);
  v.nMonth = Load<std::uint16_t>(p + 2);
  v.nDay = Load<std::uint16_t>(p + 4);
  if (m_nType == kCellTimestamp) {
    v.nHour = Load<std::uint16_t>(p + 6);
    v.nMinute = Load<std::uint16_t>(p + 8);
    v.nSecond = Load<std::uint16_t>(p + 10);
    v.nFraction = Load<std::uint32_t>(p + 12);
  }
  return v;
}
StringView CDataTable::CColumn::GetText(const TCell* cell, char16_t (&buffer)[3]) const {
  return TextOfWord(Load<std::uint64_t>(cell + 1), buffer);
}
// A zero length or a null address both read as no bytes. The data starts 4 bytes into the block.
std::span<const std::uint8_t> CDataTable::CColumn::GetBinary(const TCell* cell) const {
  const auto len = Load<std::uint32_t>(cell + 1);
  const auto ptr = Load<std::uint64_t>(cell + 5);
  if (!ptr || !len) return {};
  return {reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(ptr)) + 4, len};
}

// --- text form ---

String CDataTable::CColumn::FormatCell(const TCell* cell) const {
  String s;
  FormatCell(cell, s);
  return s;
}

// A null cell shows "(auto)" when the column is auto-valued and the cell carries the auto mark,
// and shows the column's null text otherwise.
void CDataTable::CColumn::FormatCell(const TCell* cell, String& text) const {
  text.clear();
  const std::uint8_t flags = FlagsOf(cell);
  const TOptions& opt = m_pTable->Options();
  if (!(flags & CellFlags::kHasValue)) {
    if (m_bAutoValue && (flags & 0xE0) == CellFlags::kAutoValueMark) text = kAutoText;
    else text = m_strNullText;
    return;
  }
  // Group separators are used only when a format is set and its first character is not '0'. A
  // format such as "0" turns grouping off.
  const bool grouping = !m_strFormat.empty() && m_strFormat[0] != u'0';
  const char16_t groupSep = grouping ? opt.cGroupSeparator : 0;
  switch (m_nType) {
    case kCellNumeric: text = GetDecimal(cell).ToText(opt.cDecimalSeparator, groupSep); break;
    case kCellLong: text = FormatInt64Grouped(GetInt32(cell), groupSep); break;
    case kCellSBigInt: text = FormatInt64Grouped(GetInt64(cell), groupSep); break;
    case kCellDouble:
      // The double is formatted with '.' first, and each '.' is then swapped for the table's
      // decimal separator.
      text = FormatDouble(GetDouble(cell), opt.strDoubleFormat);
      if (opt.cDecimalSeparator != u'.')
        for (auto& c : text)
          if (c == u'.') c = opt.cDecimalSeparator;
      break;
    case kCellDate:
    case kCellTime:
    case kCellTimestamp: text = FormatDateTime(m_strFormat, GetDateTime(cell)); break;
    case kCellWChar: {
      char16_t buf[3];
      text = GetText(cell, buf);
      break;
    }
    case kCellBit: text = GetBit(cell) ? u"1" : u"0"; break;
    case kCellBinary: {
      const auto bytes = GetBinary(cell);
      // An empty binary value gives an empty text, not "0x".
      if (bytes.empty()) break;
      text.reserve(2 + bytes.size() * 2);
      text = u"0x";
      for (std::uint8_t b : bytes) {
        text.push_back(HexDigit(b >> 4));
        text.push_back(HexDigit(b & 15));
      }
      break;
    }
    case kCellUserType:
      if (m_pUserType) m_pUserType->ValueToText(cell + 1, text);
      break;
    default: break;
  }
}

// --- parsing ---

bool CDataTable::CColumn::ParseCell(TCell* cell, StringView text) const {
  // The null text is checked before any parsing. A value that happens to equal the column's null
  // text therefore always makes the cell null, and auto-valued columns also lose their mark.
  if (text == StringView(m_strNullText)) {
    std::uint8_t f = FlagsOf(cell) & ~CellFlags::kHasValue;
    if (m_bAutoValue) f &= ~CellFlags::kMarkMask;
    SetFlagsOf(cell, f);
    return true;
  }
  // "(auto)" keeps the cell's value bits out of the flags and sets only the auto mark, so the cell
  // displays as "(auto)" again.
  if (m_bAutoValue && text == StringView(kAutoText)) {
    SetFlagsOf(cell, static_cast<std::uint8_t>((FlagsOf(cell) & 0x1E) | CellFlags::kAutoValueMark));
    return true;
  }
  // On failure, the flags, including any auto mark, are left as they were.
  if (!ParseValue(cell, text)) return false;
  if (m_bAutoValue) SetFlagsOf(cell, FlagsOf(cell) & ~CellFlags::kMarkMask);
  return true;
}

// Parses text into the payload according to the column type and returns false when the text does
// not fit that type. The table options supply the separators.
bool CDataTable::CColumn::ParseValue(TCell* cell, StringView text) const {
  const TOptions& opt = m_pTable->Options();
  switch (m_nType) {
    case kCellNumeric: {
      auto d = CDecimal::Parse(text, opt.cDecimalSeparator, opt.cGroupSeparator);
      return d && SetDecimal(cell, *d);
    }
    case kCellLong: {
      auto v = ParseInt32(StripGroups(text));
      if (!v) return false;
      SetInt32(cell, *v);
      return true;
    }
    case kCellSBigInt: {
      auto v = ParseInt64(StripGroups(text));
      if (!v) return false;
      SetInt64(cell, *v);
      return true;
    }
    case kCellBit: {
      // A bit accepts only the integers 0 and 1, with no group stripping.
      auto v = ParseInt64(text);
      if (!v || (*v != 0 && *v != 1)) return false;
      SetBit(cell, *v == 1);
      return true;
    }
    case kCellDouble: {
      // Doubles are trimmed before parsing, while integers pass through StripGroups.
      auto v = ParseDouble(Trim(text), opt.cDecimalSeparator);
      if (!v) return false;
      SetDouble(cell, *v);
      return true;
    }
    case kCellDate:
    case kCellTime:
    case kCellTimestamp: {
      TDateTime v;
      // Parsing starts from the cell's current value, or from 1-1-1 for a null cell, so a pattern
      // that sets only some fields keeps the others.
      v.nYear = 1, v.nMonth = 1, v.nDay = 1;
      if (!IsNull(cell)) v = GetDateTime(cell);
      // Timestamps first try the table's date pattern with the time cleared, so a plain date gives
      // midnight. If that fails, they fall back to the column format.
      if (m_nType == kCellTimestamp) {
        TDateTime d = v;
        d.nHour = d.nMinute = d.nSecond = 0;
        d.nFraction = 0;
        if (!opt.strDatePattern.empty() && ParseDateTime(opt.strDatePattern, text, d)) {
          SetDateTime(cell, d);
          return true;
        }
      }
      if (!ParseDateTime(m_strFormat, text, v)) return false;
      SetDateTime(cell, v);
      return true;
    }
    case kCellWChar: SetText(cell, text); return true;
    case kCellBinary: {
      StringView t = text;
      if (t.size() >= 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) t.remove_prefix(2);
      // Hex needs pairs of digits, so an odd count fails. "0x" alone gives zero bytes and an empty
      // binary value.
      if (t.size() % 2) return false;
      std::vector<std::uint8_t> bytes(t.size() / 2);
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int hi = HexValue(t[2 * k]), lo = HexValue(t[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[k] = static_cast<std::uint8_t>(hi * 16 + lo);
      }
      SetBinary(cell, bytes);
      return true;
    }
    case kCellUserType:
      if (!m_pUserType) return false;
      // The old user value is freed and the payload zeroed before TextToValue. The cell is marked
      // as having a value whatever TextToValue does.
      if (!PayloadEmpty(cell + 1)) m_pUserType->FreeValue(cell + 1);
      std::memset(cell + 1, 0, 16);
      m_pUserType->TextToValue(cell + 1, text);
      MarkValue(cell);
      return true;
    default: return false;
  }
}

// Drops a group separator only when a digit stands on each side of it. "1,234" becomes "1234",
// while "1,,2" and ",5" are left unchanged for the parser to judge.
String CDataTable::CColumn::StripGroups(StringView text) const {
  const char16_t sep = m_pTable->Options().cGroupSeparator;
  String s(text);
  if (sep == 0) return s;
  // Group separators are accepted only between digits.
  String out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == sep && i > 0 && i + 1 < s.size() && IsDigit(s[i - 1]) && IsDigit(s[i + 1])) continue;
    out.push_back(s[i]);
  }
  return out;
}

// --- copy ---

void CDataTable::CColumn::CopyCell(const TCell* source, TCell* destination) const {
  // Copying a cell onto itself would free text or user values before reading them, so it returns
  // early.
  if (source == destination) return;
  // The destination keeps its own bookmark and mark bits. Value, read-only, changed and pending
  // come from the source.
  const std::uint8_t keep = FlagsOf(destination) & (CellFlags::kBookmark | CellFlags::kMarkMask);
  const std::uint8_t take = FlagsOf(source) & (CellFlags::kHasValue | CellFlags::kReadOnly | CellFlags::kChanged |
                                               CellFlags::kPending);
  const bool hasValue = take & CellFlags::kHasValue;
  switch (m_nType) {
    case kCellWChar: {
      char16_t buf[3];
      const String copy(GetText(source, buf));  // the source may share the store
      if (hasValue) SetText(destination, copy);
      break;
    }
    case kCellBinary: {
      const auto bytes = GetBinary(source);
      if (hasValue) {
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        SetBinary(destination, copy);
      }
      break;
    }
    case kCellUserType:
      if (m_pUserType && !PayloadEmpty(destination + 1)) m_pUserType->FreeValue(destination + 1);
      std::memset(destination + 1, 0, 16);
      if (m_pUserType && hasValue) m_pUserType->CopyValue(source + 1, destination + 1);
      break;
    // Types that own no store memory are copied as raw payload bytes, PayloadSize of them, whether
    // or not the source has a value.
    default: std::memcpy(destination + 1, source + 1, static_cast<std::size_t>(PayloadSize(m_nType))); break;
  }
  // The combined flags are written last, so a source without a value leaves the destination null.
  SetFlagsOf(destination, static_cast<std::uint8_t>(keep | take));
}

// --- comparison ---

int CDataTable::CColumn::CompareCells(const TCell* a, const TCell* b) const {
  // Uses the table's natural-order setting, the same one SortKey uses for text, which keeps keys
  // and comparisons in agreement.
  return CompareCells(a, b, m_pTable->m_bNatural);
}

int CDataTable::CColumn::CompareText(const TCell* a, const TCell* b, bool natural) const {
  char16_t ba[3], bb[3];
  const StringView ta = GetText(a, ba), tb = GetText(b, bb);
  if (!natural) return CompareOrdinary(ta, tb);
  const TOptions& opt = m_pTable->Options();
  return CompareNatural(ta, tb, opt.cDecimalSeparator, opt.cGroupSeparator);
}

// A null sorts before every value, and two nulls are equal.
int CDataTable::CColumn::CompareCells(const TCell* a, const TCell* b, bool natural) const {
  const bool na = IsNull(a), nb = IsNull(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  switch (m_nType) {
    // Numeric mantissas can be compared directly because every cell of the column has the same
    // scale.
    case kCellNumeric: return Cmp(Load<Int128>(a + 1), Load<Int128>(b + 1));
    case kCellLong: return Cmp(GetInt32(a), GetInt32(b));
    case kCellSBigInt: return Cmp(GetInt64(a), GetInt64(b));
    case kCellBit: return Cmp(GetBit(a), GetBit(b));
    case kCellDouble: return CompareDouble(GetDouble(a), GetDouble(b));
    case kCellDate:
    case kCellTime:
    case kCellTimestamp: {
      const TDateTime x = GetDateTime(a), y = GetDateTime(b);
      // Fields are compared from year down to fraction. Fields a cell type does not store come
      // from TDateTime's defaults on both sides and so tie.
      if (int c = Cmp(x.nYear, y.nYear)) return c;
      if (int c = Cmp(x.nMonth, y.nMonth)) return c;
      if (int c = Cmp(x.nDay, y.nDay)) return c;
      if (int c = Cmp(x.nHour, y.nHour)) return c;
      if (int c = Cmp(x.nMinute, y.nMinute)) return c;
      if (int c = Cmp(x.nSecond, y.nSecond)) return c;
      return Cmp(x.nFraction, y.nFraction);
    }
    case kCellBinary: {
      const auto x = GetBinary(a), y = GetBinary(b);
      const std::size_t n = x.size() < y.size() ? x.size() : y.size();
      if (n) {
        if (int c = std::memcmp(x.data(), y.data(), n)) return Sign(c);
      }
      // After equal leading bytes, the shorter value sorts first. For example, {1,2} comes before
      // {1,2,0}.
      return Cmp(x.size(), y.size());  // a prefix sorts first
    }
    case kCellWChar: return CompareText(a, b, natural);
    case kCellUserType: return m_pUserType ? Sign(m_pUserType->CompareValues(a + 1, b + 1)) : 0;
    default: return 0;
  }
}

// --- sort keys ---

namespace {

std::uint64_t FlipSigned(std::int64_t v) { return static_cast<std::uint64_t>(v) ^ (1ull << 63); }

// Four symbols of 16 bits from the start of a text: 0 the end, 1 a number (natural mode;
// nothing after it is looked at), 2 + the code unit otherwise (capped at 0xFFFF, which keeps
// the order). An empty text shares the null's 0; CompareCells separates them.
std::uint64_t TextKey(StringView t, bool natural) {
  // Trims trailing blanks as both comparisons do, so the key cannot disagree with them on trailing
  // blanks.
  t = TrimTrailingBlanks(t);
  std::uint64_t key = 0;
  int filled = 0;
  for (std::size_t i = 0; i < t.size() && filled < 4; ++i) {
    ++filled;
    if (natural && IsDigit(t[i])) {
      key = (key << 16) | 1;
      break;
    }
    // A code unit becomes 2 + unit. Units 0xFFFE and 0xFFFF both cap to 0xFFFF, which ties them
    // but never reverses their order.
    const std::uint32_t symbol = 2u + t[i];
    key = (key << 16) | (symbol > 0xFFFF ? 0xFFFF : symbol);
  }
  // Unused slots are shifted in as 0, the end symbol. Example: "ab" in ordinary mode gives
  // 0x0063006400000000.
  for (; filled < 4; ++filled) key <<= 16;
  return key;
}

}  // namespace

// Only these keys decide order by themselves. For every other type, equal keys must still go to
// CompareCells.
bool CDataTable::CColumn::SortKeyIsExact() const { return m_nType == kCellLong || m_nType == kCellBit; }

// Returns a 64-bit summary that never orders two cells against CompareCells. A null returns 0, and
// every non-null key is at least 1, except that an SBigInt holding INT64_MIN maps to 0 as well.
std::uint64_t CDataTable::CColumn::SortKey(const TCell* cell) const {
  if (IsNull(cell)) return 0;
  switch (m_nType) {
    case kCellLong: return FlipSigned(GetInt32(cell));  // exact, and above every null (0)
    case kCellSBigInt: return FlipSigned(GetInt64(cell));
    case kCellBit: return GetBit(cell) ? 2 : 1;
    case kCellNumeric: {
      const auto m = Load<Int128>(cell + 1);
      // The high 64 bits of the two's-complement mantissa, with the sign bit flipped, keep their
      // order. Mantissas that differ only in their low 64 bits tie.
      return static_cast<std::uint64_t>(static_cast<unsigned __int128>(m) >> 64) ^ (1ull << 63);
    }
    case kCellDouble: {
      double v = GetDouble(cell);
      if (v == 0) v = 0;  // -0 equals 0
      if (std::isnan(v)) return ~0ull;
      std::uint64_t bits;
      std::memcpy(&bits, &v, 8);
      // Negative doubles have all their bits inverted and positive ones have the sign bit set, so
      // unsigned order follows numeric order. NaN becomes all ones, the maximum, matching
      // CompareDouble.
      return (bits & (1ull << 63)) ? ~bits : (bits | (1ull << 63));
    }
    case kCellDate:
    case kCellTime:
    case kCellTimestamp: {
      const TDateTime d = GetDateTime(cell);
      // Clamping out-of-range hours and minutes keeps the summary monotone.
      const auto hour = static_cast<std::uint64_t>(d.nHour > 31 ? 31 : d.nHour);
      const auto minute = static_cast<std::uint64_t>(d.nMinute > 63 ? 63 : d.nMinute);
      // The key packs year+32768, month and day into 16 bits each, then hour into 5 bits, minute
      // into 6, and a final 5 bits holding 1. Seconds and fraction are left out, so they tie.
      std::uint64_t k = static_cast<std::uint64_t>(d.nYear + 32768) & 0xFFFF;
      k = (k << 16) | (static_cast<std::uint64_t>(d.nMonth) & 0xFFFF);
      k = (k << 16) | (static_cast<std::uint64_t>(d.nDay) & 0xFFFF);
      k = (k << 5) | hour;
      k = (k << 6) | minute;
      // The low 1 keeps every date key above the null key 0.
      return (k << 5) | 1;
    }
    case kCellWChar: {
      char16_t buf[3];
      return TextKey(GetText(cell, buf), m_pTable->m_bNatural);
    }
    default: return 1;  // no summary: every value ties, CompareCells decides
  }
}

// --- measuring ---

void CDataTable::CColumn::ResetWidth(std::int16_t width, TRow widestRow) {
  // A width of -1 means unknown. MeasureCell then accepts the next measured width and skips its
  // shortcuts.
  m_nMaxWidth = width;
  m_pWidestRow = widestRow;
}

// Keeps m_nMaxWidth and m_pWidestRow as the widest formatted width seen and the row that holds it.
// Null cells are skipped, as is everything once the width has reached kMaxColumnWidth.
void CDataTable::CColumn::MeasureCell(TRow row, CGetTextExtentDC& dc) {
  const TCell* cell = Cell(row);
  if (IsNull(cell) || m_nMaxWidth >= kMaxColumnWidth) return;
  // The shortcuts are taken only once some width is known, or a widest row other than this one has
  // a value to compare against.
  const bool known = m_nMaxWidth > 0;
  const bool widestKnown = known && m_pWidestRow && m_pWidestRow != row;
  const TCell* widest = widestKnown ? Cell(m_pWidestRow) : nullptr;
  const bool widestHasValue = widest && !IsNull(widest);
  // The shortcuts skip values that cannot be wider; the widest row itself is always measured.
  if (row != m_pWidestRow) switch (m_nType) {
    case kCellLong:
    case kCellSBigInt: {
      const std::int64_t v = m_nType == kCellLong ? GetInt32(cell) : GetInt64(cell);
      // A known width is never smaller than a single digit, so values from -9 to 9 are skipped.
      if (known && v > -10 && v < 10) return;
      if (widestHasValue) {
        const std::int64_t w = m_nType == kCellLong ? GetInt32(widest) : GetInt64(widest);
        const double mv = std::fabs(static_cast<double>(v)), mw = std::fabs(static_cast<double>(w));
        // A magnitude under a hundredth of the widest row's has at least two fewer integer digits.
        // Such a value is taken as not wider and is not measured.
        if (mv < mw / 100) return;
      }
      break;
    }
    case kCellDouble:
      if (widestHasValue && std::fabs(GetDouble(cell)) < std::fabs(GetDouble(widest)) / 100) return;
      break;
    case kCellNumeric:
      if (widestHasValue) {
        const auto x = Load<Int128>(cell + 1), y = Load<Int128>(widest + 1);
        const Int128 mx = x < 0 ? -x : x, my = y < 0 ? -y : y;
        if (mx < my / 100) return;
      }
      break;
    case kCellDate:
    case kCellTime:
    case kCellTimestamp:
      // Dates are skipped once any width is known; only the first non-null date is measured.
      if (known) return;
      break;
    case kCellBinary:
      // Compares byte counts: a value whose size times 10/8 (integer division) is still under the
      // widest value's size is skipped. For example, 8 bytes gives 10, which is under 11, so it is
      // skipped.
      if (widestHasValue && GetBinary(cell).size() * 10 / 8 < GetBinary(widest).size()) return;
      break;
    default: break;
  }
  FormatCell(cell, m_strScratch);
  int width = dc.Measure(m_strScratch);
  if (width < 0) width = 0;
  if (width > kMaxColumnWidth) width = kMaxColumnWidth;
  // A wider text takes over as the widest row. If the widest row itself got narrower, the width
  // becomes unknown, because another row may now be the widest.
  if (width > m_nMaxWidth) {
    m_nMaxWidth = static_cast<std::int16_t>(width);
    m_pWidestRow = row;
  } else if (row == m_pWidestRow && width < m_nMaxWidth) {
    m_nMaxWidth = -1;
    m_pWidestRow = nullptr;
  }
}

// Fills the cache at construction. FontChanged must be called again whenever the measurer's font
// changes, or Measure will return widths for the old font.
CDataTable::CGetTextExtentDC::CGetTextExtentDC(ITextMeasurer& measurer) : m_measurer(measurer) { FontChanged(); }

// Caches the width of each of the 128 ASCII code units, measured one at a time.
void CDataTable::CGetTextExtentDC::FontChanged() {
  for (int c = 0; c < 128; ++c) {
    const char16_t ch = static_cast<char16_t>(c);
    m_widths[c] = m_measurer.TextWidth(StringView(&ch, 1));
  }
}

// Takes ASCII widths from the cache and measures any other code unit directly.
int CDataTable::CGetTextExtentDC::CodeUnitWidth(char16_t c) { return c < 128 ? m_widths[c] : m_measurer.TextWidth(StringView(&c, 1)); }

// Adds up cached widths while the text is ASCII. At the first code unit of 128 or more, it throws
// the sum away and measures the whole text at once.
int CDataTable::CGetTextExtentDC::Measure(StringView text) {
  int sum = 0;
  for (char16_t c : text) {
    if (c >= 128) return m_measurer.TextWidth(text);
    sum += m_widths[c];
  }
  return sum;
}

}  // namespace morvane
