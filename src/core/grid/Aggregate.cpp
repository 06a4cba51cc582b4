// The aggregate of a grid selection (status bar: Sum=, Average=, ...).
#include <array>
#include <cmath>
#include <limits>

#include "core/base/Format.h"
#include "core/grid/DataTable.h"

namespace morvane {

namespace {

using Int128 = __int128;

// Powers of ten in 128-bit integers; 10^38 still fits below 2^127.
Int128 Pow10(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Keeping every exact magnitude below 10^38 leaves room for the overflow checks here to work
// without leaving 128 bits.
const Int128 kLimit = Pow10(38);  // exact values stay below 10^38 in magnitude

// value * 10^k, or nothing when it would leave the exact range.
bool ScaleUp(Int128& v, int k) {
  for (int i = 0; i < k; ++i) {
    if (v >= kLimit / 10 || v <= -kLimit / 10) return false;
    v *= 10;
  }
  return true;
}

// Each value feeds the double part and, for exact types, the exact part as well, so a selection
// that turns out mixed or overflows can still be shown as doubles.
struct TAccumulator {
  std::int64_t nCount = 0;  // non-null cells
  std::int64_t nNums = 0;   // numeric cells
  // Exact part (integers, bits, decimals, numeric texts).
  bool bExactOk = true;  // false once an exact sum left the range
  Int128 sum = 0;
  int nScale = 0;
  int nSeenScale = 0;  // largest scale of any exact value
  bool bHaveExtreme = false;
  Int128 maxV = 0, minV = 0;
  int nMaxScale = 0, nMinScale = 0;
  // Double part: every numeric value, compensated (Neumaier) sum.
  bool bAnyDouble = false;
  // The extremes start at minus and plus infinity, so the first value always replaces them.
  double dSum = 0, dComp = 0, dMax = -std::numeric_limits<double>::infinity(), dMin = std::numeric_limits<double>::infinity();

  // Neumaier step: dComp collects the low bits that t loses. With dSum = 1e16 and v = 1, t rounds
  // to 1e16 and dComp gains 1; the result is dSum + dComp.
  void AddDouble(double v) {
    const double t = dSum + v;
    if (std::fabs(dSum) >= std::fabs(v)) dComp += (dSum - t) + v;
    else dComp += (v - t) + dSum;
    dSum = t;
    // A NaN becomes the extreme and stays, since no later comparison with NaN is true.
    if (v > dMax || std::isnan(v)) dMax = v;
    if (v < dMin || std::isnan(v)) dMin = v;
  }

  // Returns -1, 0 or 1. For 2 (scale 0) against 1.5 (15, scale 1): 2 is raised to 20, compared
  // with 15, giving 1.
  static int CompareScaled(Int128 a, int sa, Int128 b, int sb) {
    // Compare a/10^sa with b/10^sb without overflow: bring to the larger scale where possible.
    if (sa < sb) {
      Int128 x = a;
      if (ScaleUp(x, sb - sa)) return (x > b) - (x < b);
      // Raising fails only when a would reach 10^38, so a is taken to be beyond b and its sign
      // decides.
      return a < 0 ? -1 : 1;  // |a| huge at the larger scale
    }
    if (sb < sa) return -CompareScaled(b, sb, a, sa);
    return (a > b) - (a < b);
  }

  void AddExact(Int128 v, int scale) {
    ++nNums;
    if (scale > nSeenScale) nSeenScale = scale;
    // Double view for mixed selections.
    static const auto kPowers = [] {
      // 10^0 to 10^38 in doubles, indexed by scale; a scale outside 0..38 would read past the
      // table.
      std::array<double, 39> p{};
      p[0] = 1;
      for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
      return p;
    }();
    AddDouble(static_cast<double>(v) / kPowers[static_cast<std::size_t>(scale)]);
    // The extremes stay exact even after the exact sum has overflowed.
    if (!bHaveExtreme || CompareScaled(v, scale, maxV, nMaxScale) > 0) maxV = v, nMaxScale = scale;
    if (!bHaveExtreme || CompareScaled(v, scale, minV, nMinScale) < 0) minV = v, nMinScale = scale;
    bHaveExtreme = true;
    if (!bExactOk) return;
    // Brings both to the larger scale: sum 15 at scale 1 (1.5) plus 25 at scale 2 (0.25) gives sum
    // 150 at scale 2, then 175 (1.75).
    if (scale > nScale) {
      if (!ScaleUp(sum, scale - nScale)) {
        bExactOk = false;
        return;
      }
      nScale = scale;
    } else if (scale < nScale) {
      if (!ScaleUp(v, nScale - scale)) {
        bExactOk = false;
        return;
      }
    }
    // Both are below 10^38 in magnitude; their sum may not be (nor fit 128 bits).
    if ((v > 0 && sum >= kLimit - v) || (v < 0 && sum <= -kLimit - v)) {
      bExactOk = false;
      return;
    }
    sum += v;
  }
};

// Yields an empty string when the decimal cannot be built. Grouping follows the integer or the
// decimal option, depending on whether outScale is above zero.
String ExactText(Int128 v, int scale, int outScale, const TOptions& o) {
  const bool neg = v < 0;
  auto d = CDecimal::FromParts(neg, static_cast<CDecimal::Magnitude>(neg ? -v : v), scale);
  if (!d) return String();
  const char16_t group = (outScale > 0 ? o.bGroupDecimals : o.bGroupIntegers) ? o.cGroupSeparator : 0;
  return d->ToText(o.cDecimalSeparator, group, outScale);
}

// Every '.' that FormatDouble writes is replaced by the decimal separator from the options.
String DoubleText(double v, const TOptions& o) {
  String s = FormatDouble(v, o.strDoubleFormat);
  if (o.cDecimalSeparator != u'.')
    for (auto& c : s)
      if (c == u'.') c = o.cDecimalSeparator;
  return s;
}

// Exact quotient a / n at least at `scale`, extended until exact, at most `maxScale` digits.
String AverageText(Int128 sum, int scale, std::int64_t n, const TOptions& o) {
  // Divides at the sum's scale, then adds one decimal at a time until the remainder is zero, 16
  // decimals (or the sum's scale, if larger) are reached, or scaling would overflow. 1/4 stops
  // exact at 0.25; 10/3 stops at 16 decimals.
  const int maxScale = scale > 16 ? scale : 16;
  Int128 num = sum;
  int s = scale;
  Int128 q = num / n, r = num % n;
  while (r != 0 && s < maxScale) {
    Int128 next = num;
    if (!ScaleUp(next, 1)) break;
    num = next;
    ++s;
    q = num / n;
    r = num % n;
  }
  // Rounds half away from zero: for 2/3 at 16 decimals the remainder is 2, twice that is at least
  // 3, so the last digit becomes 7.
  if (r != 0) {
    const Int128 twice = (r < 0 ? -r : r) * 2;
    if (twice >= n) q += num < 0 ? -1 : 1;
  }
  return ExactText(q, s, s, o);
}

}  // namespace

String CDataTable::Aggregate(const TGridSelection& selection, int kind) {
  // Kinds outside the aggregate range give an empty string.
  if (kind <= kAggNone || kind > kAggSum) return String();
  const TOptions& o = *m_pOptions;
  std::int64_t first = selection.nFirstLine, last = selection.nLastLine;
  // The selection's corners may come in either order and are swapped into order. Columns are
  // clipped to the visible ones; lines past the end just find no rows.
  if (first > last) std::swap(first, last);
  int c0 = selection.nFirstColumn, c1 = selection.nLastColumn;
  if (c0 > c1) std::swap(c0, c1);
  if (c0 < 0) c0 = 0;
  if (c1 >= static_cast<int>(m_visibleColumns.size())) c1 = static_cast<int>(m_visibleColumns.size()) - 1;
  if (last < 0 || c1 < c0) return String();

  TAccumulator acc;
  struct TWalker : CGroupedRowValueSetWalker {
    CDataTable* pTable;
    std::int64_t nLine = 0, nFirst = 0, nLast = 0;
    int c0 = 0, c1 = 0;
    TAccumulator* pAcc;
    String scratch;
    // Each value set also uses up a line number, so selection lines count these lines as well as
    // rows, but no cells of theirs are added.
    bool VisitValueSet(CRowValueSet*, int, std::uint32_t, const TCell*) override { return ++nLine > nLast; }
    bool VisitRow(TRowSlot slot, int, std::uint32_t) override {
      // Returns true once the line count has passed the last selected line.
      const std::int64_t line = nLine++;
      if (line < nFirst) return false;
      if (line > nLast) return true;
      for (int c = c0; c <= c1; ++c) Add(*pTable->m_visibleColumns[static_cast<std::size_t>(c)], *slot);
      return nLine > nLast;
    }
    void Add(const CColumn& col, TRow row) {
      const TCell* cell = col.Cell(row);
      // Null cells count nowhere; every other cell counts in Count, even text that is not a
      // number.
      if (CColumn::IsNull(cell)) return;
      TAccumulator& a = *pAcc;
      ++a.nCount;
      switch (col.m_nType) {
        case kCellLong: a.AddExact(col.GetInt32(cell), 0); break;
        case kCellSBigInt: a.AddExact(col.GetInt64(cell), 0); break;
        case kCellBit: a.AddExact(col.GetBit(cell) ? 1 : 0, 0); break;
        case kCellNumeric: {
          const CDecimal d = col.GetDecimal(cell);
          const auto m = static_cast<Int128>(d.Mantissa());
          a.AddExact(d.IsNegative() ? -m : m, d.Scale());
          break;
        }
        case kCellDouble:
          // A double cell never enters the exact part, and its presence switches Sum, Average, Max
          // and Min to doubles.
          ++a.nNums;
          a.bAnyDouble = true;
          a.AddDouble(col.GetDouble(cell));
          break;
        case kCellWChar: {
          char16_t buf[3];
          const StringView t = col.GetText(cell, buf);
          // Blank text is counted in Count only. Text that parses as a decimal, using the user's
          // decimal separator, adds as an exact number.
          if (Trim(t).empty()) break;
          if (auto d = CDecimal::Parse(t, pTable->Options().cDecimalSeparator)) {
            const auto m = static_cast<Int128>(d->Mantissa());
            a.AddExact(d->IsNegative() ? -m : m, d->Scale());
          }
          break;
        }
        default: break;
      }
    }
  } w;
  w.pTable = this;
  w.nFirst = first;
  w.nLast = last;
  w.c0 = c0;
  w.c1 = c1;
  w.pAcc = &acc;
  Walk(*m_pRoot, w, false, false);

  switch (kind) {
    // A count of zero yields an empty string; a zero separator means no grouping.
    case kAggCount: return acc.nCount ? u"Count=" + FormatInt64Grouped(acc.nCount, o.bGroupIntegers ? o.cGroupSeparator : 0) : String();
    case kAggCountNums:
      return acc.nNums ? u"Count Nums=" + FormatInt64Grouped(acc.nNums, o.bGroupIntegers ? o.cGroupSeparator : 0) : String();
    default: break;
  }
  // No numeric cells: Sum, Average, Max and Min yield an empty string.
  if (acc.nNums == 0) return String();
  const bool useDouble = acc.bAnyDouble;
  switch (kind) {
    case kAggSum:
      // Doubles are used when any double cell was seen or the exact sum left its range.
      if (useDouble || !acc.bExactOk) return u"Sum=" + DoubleText(acc.dSum + acc.dComp, o);
      return u"Sum=" + ExactText(acc.sum, acc.nScale, acc.nScale, o);
    case kAggAverage:
      if (useDouble || !acc.bExactOk) return u"Average=" + DoubleText((acc.dSum + acc.dComp) / static_cast<double>(acc.nNums), o);
      return u"Average=" + AverageText(acc.sum, acc.nScale, acc.nNums, o);
    case kAggMax:
      if (useDouble) return u"Max=" + DoubleText(acc.dMax, o);
      // The extreme is written at the largest scale seen among the exact values, so all exact
      // extremes use one scale.
      return u"Max=" + ExactText(acc.maxV, acc.nMaxScale, acc.nSeenScale, o);
    case kAggMin:
      if (useDouble) return u"Min=" + DoubleText(acc.dMin, o);
      return u"Min=" + ExactText(acc.minV, acc.nMinScale, acc.nSeenScale, o);
    default: return String();
  }
}

}  // namespace morvane
