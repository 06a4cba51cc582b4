/*
 * Implements CDecimal as a sign, an unsigned 128-bit magnitude and a scale, with value =
 * ±magnitude / 10^scale. FromParts is the one place that enforces the magnitude limit (below
 * 10^38) and the scale range, and it turns negative zero into zero; Parse and Rescaled both finish
 * through it. ToText builds the digit string from the magnitude, pads it and inserts the
 * separators. Compare works on digit strings, so values at different scales are compared without
 * rescaling and without overflow.
 */
#include "core/base/Decimal.h"

#include <cmath>

namespace morvane {

namespace {

using Mag = CDecimal::Magnitude;

// There is no overflow check; the largest use, 10^38, still fits, since 2^128 is about 3.4 ×
// 10^38.
Mag Pow10(int n) {
  Mag p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

const Mag kLimit = Pow10(CDecimal::kMaxDigits);  // magnitudes stay below 10^38

// Writes digits least significant first, then reverses them; 48 slots cover the 39 digits a
// 128-bit value can have.
String MagnitudeDigits(Mag m) {
  if (m == 0) return u"0";
  char16_t buf[48];
  int n = 0;
  while (m != 0) {
    buf[n++] = static_cast<char16_t>(u'0' + static_cast<int>(m % 10));
    m /= 10;
  }
  String s;
  s.reserve(static_cast<std::size_t>(n));
  while (n > 0) s.push_back(buf[--n]);
  return s;
}

}  // namespace

CDecimal CDecimal::FromInt64(std::int64_t value) {
  CDecimal d;
  d.m_bNegative = value < 0;
  // Negates through unsigned arithmetic, so INT64_MIN gives the magnitude 9223372036854775808
  // without signed overflow.
  d.m_magnitude = d.m_bNegative ? (~static_cast<std::uint64_t>(value) + 1) : static_cast<std::uint64_t>(value);
  return d;
}

std::optional<CDecimal> CDecimal::FromParts(bool negative, Magnitude magnitude, int scale) {
  if (scale < 0 || scale > kMaxScale || magnitude >= kLimit) return std::nullopt;
  CDecimal d;
  d.m_magnitude = magnitude;
  d.m_nScale = static_cast<std::int8_t>(scale);
  // A zero magnitude is never negative, so "-0" parses as plain 0.
  d.m_bNegative = negative && magnitude != 0;
  return d;
}

std::optional<CDecimal> CDecimal::Parse(StringView text, char16_t decimalSeparator, char16_t groupSeparator) {
  StringView t = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  Mag m = 0;
  int scale = 0, digits = 0;
  bool any = false, point = false;
  int dropped = 0;  // integer digits beyond the magnitude's reach (only zeros are tolerated)
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c >= u'0' && c <= u'9') {
      any = true;
      // Leading zeros do not count as significant digits, but after the point they still raise the
      // scale: "0.005" ends with m=5, scale 3.
      if (m == 0 && c == u'0') {
        if (point) ++scale;
        continue;
      }
      // Beyond 38 significant digits the integer part fails; extra fractional digits are accepted
      // only as zeros, which leave the value unchanged.
      if (digits >= kMaxDigits) {
        if (!point) return std::nullopt;
        // Extra fractional digits: only trailing zeros can be dropped exactly.
        if (c != u'0') return std::nullopt;
        ++dropped;
        continue;
      }
      if (dropped) return std::nullopt;
      m = m * 10 + static_cast<unsigned>(c - u'0');
      ++digits;
      if (point) ++scale;
    } else if (c == decimalSeparator && !point) {
      point = true;
    } else if (groupSeparator != 0 && c == groupSeparator && !point) {
      continue;
    } else {
      // Any other character stops the digits; only an exponent may follow, otherwise the final
      // check fails.
      break;
    }
  }
  // At least one digit is required, so "." or "-" alone fail.
  if (!any) return std::nullopt;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    auto exponent = ParseInt32(t.substr(i));
    // The exponent must make up the whole rest of the text; the ±1000 bound limits the scaling
    // loops.
    if (!exponent || *exponent < -1000 || *exponent > 1000) return std::nullopt;
    i = t.size();
    // "1.5E-3" turns scale 1 into 4 (0.0015); "1.5E3" gives scale -2, which the loop below turns
    // into m=1500, scale 0.
    scale -= *exponent;
    while (scale < 0) {
      if (m != 0 && m >= kLimit / 10) return std::nullopt;
      m *= 10;
      ++scale;
    }
    // A scale above 38 is reduced only by dropping trailing zeros of the magnitude.
    while (scale > kMaxScale) {
      if (m % 10 != 0) return std::nullopt;
      m /= 10;
      --scale;
    }
  }
  if (i != t.size() || scale > kMaxScale) return std::nullopt;
  return FromParts(negative, m, scale);
}

String CDecimal::ToText(char16_t decimalSeparator, char16_t groupSeparator, int scale) const {
  CDecimal v = *this;
  if (scale >= 0 && scale != m_nScale) {
    // When rounding to the requested scale does not fit, the value is written at its own scale
    // instead.
    if (auto r = Rescaled(scale, true)) v = *r;
  }
  String digits = MagnitudeDigits(v.m_magnitude);
  const auto sc = static_cast<std::size_t>(v.m_nScale);
  // Pads with zeros so at least one integer digit remains: m=5 at scale 3 becomes "0005", written
  // as "0.005".
  if (digits.size() <= sc) digits.insert(0, sc + 1 - digits.size(), u'0');
  String intPart = GroupDigits(StringView(digits).substr(0, digits.size() - sc), groupSeparator);
  String out;
  if (v.m_bNegative && v.m_magnitude != 0) out.push_back(u'-');
  out += intPart;
  if (sc > 0) {
    out.push_back(decimalSeparator);
    out.append(StringView(digits).substr(digits.size() - sc));
  }
  return out;
}

// Converts through text; an unparsable result gives 0.0.
double CDecimal::ToDouble() const {
  const String text = ToText();
  return ParseDouble(text).value_or(0.0);
}

std::optional<CDecimal> CDecimal::Rescaled(int scale, bool round) const {
  if (scale < 0 || scale > kMaxScale) return std::nullopt;
  Mag m = m_magnitude;
  int s = m_nScale;
  while (s < scale) {
    // Each step up in scale first checks that multiplying by 10 keeps the magnitude below 10^38.
    if (m >= kLimit / 10) return std::nullopt;
    m *= 10;
    ++s;
  }
  if (s > scale) {
    const Mag div = Pow10(s - scale);
    const Mag rem = m % div;
    if (rem != 0 && !round) return std::nullopt;
    m /= div;
    // Rounds half away from zero on the magnitude, the sign being separate: 1.25 to scale 1 gives
    // div=10, rem=5, so 13, i.e. 1.3; -1.25 gives -1.3.
    if (round && rem * 2 >= div) ++m;
    // Rounding up can reach 10^38, which does not fit.
    if (m >= kLimit) return std::nullopt;
  }
  return FromParts(m_bNegative, m, scale);
}

int CDecimal::Compare(const CDecimal& a, const CDecimal& b) {
  // Zero is handled first by the sign of the other value, so a zero's own sign flag never matters.
  if (a.m_magnitude == 0 || b.m_magnitude == 0) {
    if (a.m_magnitude == 0 && b.m_magnitude == 0) return 0;
    if (a.m_magnitude == 0) return b.m_bNegative ? 1 : -1;
    return a.m_bNegative ? -1 : 1;
  }
  const bool an = a.m_bNegative, bn = b.m_bNegative;
  if (an != bn) return an ? -1 : 1;
  // Same sign: compare magnitudes at a common scale without overflow, digit by digit.
  const int scale = a.m_nScale > b.m_nScale ? a.m_nScale : b.m_nScale;
  String da = MagnitudeDigits(a.m_magnitude), db = MagnitudeDigits(b.m_magnitude);
  da.append(static_cast<std::size_t>(scale - a.m_nScale), u'0');
  db.append(static_cast<std::size_t>(scale - b.m_nScale), u'0');
  int r;
  if (da.size() != db.size()) r = da.size() < db.size() ? -1 : 1;
  else r = da.compare(db) < 0 ? -1 : (da == db ? 0 : 1);
  // For two negative values a larger magnitude is the smaller number.
  return an ? -r : r;
}

}  // namespace morvane
