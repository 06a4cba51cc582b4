// printf-style formatting into UTF-16 text, independent of the C locale.
//
//   Format(u"[%d row(s) affected]", count)
//   Format(u"%s(%d, %d)", typeName, length, scale)
//
// Conversions: d i u x X o c s S f F e E g G and %%; flags - + blank # 0; width and
// precision as digits or "*". Length modifiers (h hh l ll L z j t I I32 I64) are accepted
// and ignored: an argument is always printed at its own width, so a 64-bit count given
// to "%d" is never cut. %u, %x, %X and %o print a negative argument as the unsigned value
// of the argument's own width. A missing argument prints nothing; an unknown conversion
// is copied as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "core/base/Text.h"

namespace morvane {

class CFormatArg {
 public:
  enum class EKind { Signed, Unsigned, Double, Text, Char };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char>,
                                         int> = 0>
  CFormatArg(T value) : m_bWide(sizeof(T) > 4) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T>) {
      m_kind = EKind::Signed;
      m_nSigned = value;
    } else {
      m_kind = EKind::Unsigned;
      m_nUnsigned = value;
    }
  }
  CFormatArg(bool value) : m_kind(EKind::Signed), m_nSigned(value ? 1 : 0) {}  // NOLINT
  CFormatArg(double value) : m_kind(EKind::Double), m_dValue(value) {}          // NOLINT
  CFormatArg(float value) : m_kind(EKind::Double), m_dValue(value) {}           // NOLINT
  CFormatArg(char16_t value) : m_kind(EKind::Char), m_nUnsigned(value) {}       // NOLINT
  CFormatArg(char value) : m_kind(EKind::Char), m_nUnsigned(static_cast<unsigned char>(value)) {}  // NOLINT
  CFormatArg(StringView value) : m_kind(EKind::Text), m_text(value) {}          // NOLINT
  CFormatArg(const String& value) : m_kind(EKind::Text), m_text(value) {}       // NOLINT
  CFormatArg(const char16_t* value) : m_kind(EKind::Text), m_text(value ? StringView(value) : StringView()), m_bNull(!value) {}  // NOLINT

  EKind Kind() const { return m_kind; }
  std::int64_t Signed() const;
  std::uint64_t Unsigned() const;  // masked to 32 bits for arguments of 32 bits or less
  double Double() const;
  StringView Text() const { return m_text; }
  bool IsNullText() const { return m_bNull; }
  bool IsWide() const { return m_bWide; }

 private:
  EKind m_kind;
  std::int64_t m_nSigned = 0;
  std::uint64_t m_nUnsigned = 0;
  double m_dValue = 0;
  StringView m_text;
  bool m_bNull = false;
  bool m_bWide = false;
};

String FormatString(StringView format, std::initializer_list<CFormatArg> args);

template <typename... Args>
String Format(StringView format, const Args&... args) {
  return FormatString(format, {CFormatArg(args)...});
}

// One double through a printf conversion such as "%.38g" or "%0.2f" (the floating-point
// display setting); a format without a floating conversion gives the shortest form.
String FormatDouble(double value, StringView format);

}  // namespace morvane
