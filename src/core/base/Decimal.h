// An exact decimal: sign, a 128-bit unsigned magnitude (up to 38 digits, enough for
// DECIMAL(31) and beyond) and a scale of 0-38. Text in and out never uses the C locale.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/Text.h"

namespace morvane {

class CDecimal {
 public:
  using Magnitude = unsigned __int128;
  static constexpr int kMaxDigits = 38;
  static constexpr int kMaxScale = 38;

  CDecimal() = default;
  static CDecimal FromInt64(std::int64_t value);
  // Exact parts; nothing when the magnitude has more than 38 digits or the scale is out of range.
  static std::optional<CDecimal> FromParts(bool negative, Magnitude magnitude, int scale);

  // Parses "[+-]digits[<point>digits]" with optional leading/trailing blanks and an optional
  // exponent ("1.5E-3"). Group separators are skipped when `groupSeparator` is not 0.
  // Fails on anything else or when more than 38 significant digits would be needed.
  static std::optional<CDecimal> Parse(StringView text, char16_t decimalSeparator = u'.',
                                       char16_t groupSeparator = 0);

  // Text with exactly `Scale()` fractional digits (or `scale` when given, rounding half away
  // from zero when digits are dropped), the decimal separator, and group separators every
  // three integer digits when `groupSeparator` is not 0.
  String ToText(char16_t decimalSeparator = u'.', char16_t groupSeparator = 0, int scale = -1) const;

  bool IsNegative() const { return m_bNegative; }
  bool IsZero() const { return m_magnitude == 0; }
  int Scale() const { return m_nScale; }
  Magnitude Mantissa() const { return m_magnitude; }
  double ToDouble() const;

  // The same value at another scale; nothing when digits would be lost (unless `round`) or
  // the result would not fit.
  std::optional<CDecimal> Rescaled(int scale, bool round = false) const;

  // Numeric order; 1.50 and 1.5 compare equal.
  static int Compare(const CDecimal& a, const CDecimal& b);
  friend bool operator==(const CDecimal& a, const CDecimal& b) { return Compare(a, b) == 0; }

 private:
  Magnitude m_magnitude = 0;
  std::int8_t m_nScale = 0;
  bool m_bNegative = false;
};

}  // namespace morvane
