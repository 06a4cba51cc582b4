/*
 * Printf-style formatting into UTF-16 from a list of CFormatArg values. FormatString scans the
 * format, reads flags, width, precision and length modifiers into a TConversion, takes the next
 * argument, and passes both to the integer, float, character or string branch; Emit then pads the
 * result to the width. The CFormatArg accessors convert between kinds, so an argument that does
 * not match its conversion still prints something. A conversion whose argument is missing prints
 * nothing, and unknown conversions are copied as written.
 */
#include "core/base/Format.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace morvane {

// Doubles are truncated toward zero; NaN, infinity and text give 0.
std::int64_t CFormatArg::Signed() const {
  switch (m_kind) {
    case EKind::Signed: return m_nSigned;
    case EKind::Unsigned:
    case EKind::Char: return static_cast<std::int64_t>(m_nUnsigned);
    case EKind::Double: return std::isfinite(m_dValue) ? static_cast<std::int64_t>(m_dValue) : 0;
    case EKind::Text: return 0;
  }
  return 0;
}

std::uint64_t CFormatArg::Unsigned() const {
  switch (m_kind) {
    case EKind::Signed:
      // When m_bWide is false the value is cut to 32 bits, so -1 under "%x" gives "ffffffff".
      return m_bWide ? static_cast<std::uint64_t>(m_nSigned)
                     : static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_nSigned));
    case EKind::Unsigned:
    case EKind::Char: return m_nUnsigned;
    // Negative and non-finite doubles give 0.
    case EKind::Double: return std::isfinite(m_dValue) && m_dValue >= 0 ? static_cast<std::uint64_t>(m_dValue) : 0;
    case EKind::Text: return 0;
  }
  return 0;
}

double CFormatArg::Double() const {
  switch (m_kind) {
    case EKind::Double: return m_dValue;
    case EKind::Signed: return static_cast<double>(m_nSigned);
    case EKind::Unsigned:
    case EKind::Char: return static_cast<double>(m_nUnsigned);
    case EKind::Text: return 0;
  }
  return 0;
}

namespace {

// A width or precision of -1 means none was given.
struct TConversion {
  bool bLeft = false, bPlus = false, bSpace = false, bAlt = false, bZero = false;
  int nWidth = -1;
  int nPrecision = -1;
  char16_t cConv = 0;
};

// Pads `body` (which starts with `prefixLen` units of sign/prefix) to the width.
void Emit(String& out, const TConversion& conversion, StringView body, std::size_t prefixLen, bool zeroAllowed) {
  // With "0" the zeros go between prefix and digits: "-42" at width 6 gives "-00042".
  const std::size_t width = conversion.nWidth < 0 ? 0 : static_cast<std::size_t>(conversion.nWidth);
  if (body.size() >= width) {
    out.append(body);
    return;
  }
  const std::size_t pad = width - body.size();
  if (conversion.bLeft) {
    out.append(body);
    out.append(pad, u' ');
  } else if (conversion.bZero && zeroAllowed) {
    out.append(body.substr(0, prefixLen));
    out.append(pad, u'0');
    out.append(body.substr(prefixLen));
  } else {
    out.append(pad, u' ');
    out.append(body);
  }
}

// to_chars writes lowercase; 72 bytes hold the 64 binary digits of the longest case.
String DigitsOf(std::uint64_t value, int base, bool upper) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  String s = AsciiToUtf16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  if (upper)
    for (auto& c : s) c = ToUpperAscii(c);
  return s;
}

void FormatInteger(String& out, const TConversion& conversion, const CFormatArg& arg) {
  const char16_t conv = conversion.cConv;
  bool negative = false;
  std::uint64_t magnitude;
  int base = 10;
  if (conv == u'd' || conv == u'i') {
    if (arg.Kind() == CFormatArg::EKind::Signed) {
      const std::int64_t v = arg.Signed();
      negative = v < 0;
      // Negates through unsigned arithmetic so INT64_MIN does not overflow; unsigned arguments
      // under "%d" print as non-negative.
      magnitude = negative ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
    } else {
      magnitude = arg.Unsigned();
    }
  } else {
    magnitude = arg.Unsigned();
    base = (conv == u'o') ? 8 : (conv == u'u' ? 10 : 16);
  }
  String digits = DigitsOf(magnitude, base, conv == u'X');
  if (conversion.nPrecision >= 0) {
    // As in C, precision 0 with the value 0 prints no digits: "%.0d" of 0 is empty.
    if (conversion.nPrecision == 0 && magnitude == 0) digits.clear();
    if (digits.size() < static_cast<std::size_t>(conversion.nPrecision))
      digits.insert(0, static_cast<std::size_t>(conversion.nPrecision) - digits.size(), u'0');
  }
  String prefix;
  if (negative) prefix = u"-";
  else if ((conv == u'd' || conv == u'i') && conversion.bPlus) prefix = u"+";
  else if ((conv == u'd' || conv == u'i') && conversion.bSpace) prefix = u" ";
  // "0x" and the extra octal "0" are added only for nonzero values.
  if (conversion.bAlt && magnitude != 0) {
    if (conv == u'x') prefix += u"0x";
    else if (conv == u'X') prefix += u"0X";
    else if (conv == u'o' && (digits.empty() || digits[0] != u'0')) digits.insert(0, 1, u'0');
  }
  // The "0" flag is ignored when a precision is given.
  Emit(out, conversion, prefix + digits, prefix.size(), conversion.nPrecision < 0);
}

String FloatBody(double value, char16_t conv, int precision, bool alt) {
  const bool upper = conv == u'F' || conv == u'E' || conv == u'G';
  if (std::isnan(value)) return upper ? u"NAN" : u"nan";
  if (std::isinf(value)) return upper ? u"INF" : u"inf";
  if (precision < 0) precision = 6;
  std::chars_format fmt = std::chars_format::fixed;
  switch (ToLowerAscii(conv)) {
    case u'e': fmt = std::chars_format::scientific; break;
    // "%g" treats precision 0 as 1.
    case u'g': fmt = std::chars_format::general; if (precision == 0) precision = 1; break;
    default: break;
  }
  // The size leaves room for about 309 integer digits of the largest double in fixed form, plus
  // the precision.
  std::vector<char> buf(static_cast<std::size_t>(precision) + 400);
  // The absolute value is formatted and the sign goes into the prefix, so -0.0 prints as
  // "-0.000000".
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), fmt, precision);
  String s = AsciiToUtf16(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
  // With "#" a point is always written, before any exponent: "%#.0f" of 3 gives "3.".
  if (alt && s.find(u'.') == String::npos) {
    const auto e = s.find_first_of(u"eE");
    s.insert(e == String::npos ? s.size() : e, 1, u'.');
  }
  if (upper)
    for (auto& c : s) c = ToUpperAscii(c);
  return s;
}

void FormatFloat(String& out, const TConversion& conversion, double value) {
  String body = FloatBody(value, conversion.cConv, conversion.nPrecision, conversion.bAlt);
  String prefix;
  if (std::signbit(value) && !std::isnan(value)) prefix = u"-";
  else if (conversion.bPlus) prefix = u"+";
  else if (conversion.bSpace) prefix = u" ";
  // Zero padding applies only to finite values; "nan" and "inf" are padded with blanks.
  Emit(out, conversion, prefix + body, prefix.size(), std::isfinite(value));
}

}  // namespace

String FormatString(StringView format, std::initializer_list<CFormatArg> args) {
  String out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  // Returns null once every argument has been used.
  auto take = [&]() -> const CFormatArg* { return next == args.end() ? nullptr : &*next++; };

  std::size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t start = i++;
    // "%%" writes one "%" and takes no argument.
    if (i < format.size() && format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    TConversion conversion;
    for (; i < format.size(); ++i) {
      const char16_t f = format[i];
      if (f == u'-') conversion.bLeft = true;
      else if (f == u'+') conversion.bPlus = true;
      else if (f == u' ') conversion.bSpace = true;
      else if (f == u'#') conversion.bAlt = true;
      else if (f == u'0') conversion.bZero = true;
      else break;
    }
    // "*" takes the next argument (0 when none is left); digits stop growing after about 10^6, so
    // huge widths do not overflow.
    auto readNumber = [&](int& target) {
      if (i < format.size() && format[i] == u'*') {
        ++i;
        const CFormatArg* a = take();
        target = a ? static_cast<int>(a->Signed()) : 0;
        return;
      }
      int n = 0;
      bool any = false;
      while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        if (n < 100000) n = n * 10 + (format[i] - u'0');
        any = true;
        ++i;
      }
      if (any) target = n;
    };
    readNumber(conversion.nWidth);
    // A "*" width of -5 becomes a left-aligned width of 5.
    if (conversion.nWidth < -1) {  // a negative "*" width means left alignment
      conversion.bLeft = true;
      conversion.nWidth = -conversion.nWidth;
    }
    if (i < format.size() && format[i] == u'.') {
      ++i;
      // "." without digits means precision 0; a negative "*" precision counts as none.
      conversion.nPrecision = 0;
      readNumber(conversion.nPrecision);
      if (conversion.nPrecision < 0) conversion.nPrecision = -1;
    }
    // Length modifiers: accepted and ignored.
    while (i < format.size()) {
      const char16_t m = format[i];
      if (m == u'h' || m == u'l' || m == u'L' || m == u'q' || m == u'j' || m == u'z' || m == u't') {
        ++i;
      } else if (m == u'I') {
        ++i;
        // "I64" and "I32" are skipped as a whole; a lone "I" is skipped too.
        if (format.substr(i, 2) == u"64" || format.substr(i, 2) == u"32") i += 2;
      } else {
        break;
      }
    }
    // A format that ends inside a conversion has its remaining text copied as written.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    conversion.cConv = format[i++];
    switch (conversion.cConv) {
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
        if (const CFormatArg* a = take()) FormatInteger(out, conversion, *a);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
        if (const CFormatArg* a = take()) FormatFloat(out, conversion, a->Double());
        break;
      }
      case u'c': {
        if (const CFormatArg* a = take()) {
          // A text argument gives its first UTF-16 unit, or 0 when it is empty.
          const char16_t ch = static_cast<char16_t>(a->Kind() == CFormatArg::EKind::Text
                                                        ? (a->Text().empty() ? 0 : a->Text()[0])
                                                        : a->Unsigned());
          Emit(out, conversion, StringView(&ch, 1), 0, false);
        }
        break;
      }
      case u's': case u'S': {
        if (const CFormatArg* a = take()) {
          String text;
          switch (a->Kind()) {
            // A null text prints "(null)"; the other kinds are converted to their usual text.
            case CFormatArg::EKind::Text: text = a->IsNullText() ? String(u"(null)") : String(a->Text()); break;
            case CFormatArg::EKind::Signed: text = FormatInt64(a->Signed()); break;
            case CFormatArg::EKind::Unsigned: text = FormatUInt64(a->Unsigned()); break;
            case CFormatArg::EKind::Char: text = String(1, static_cast<char16_t>(a->Unsigned())); break;
            case CFormatArg::EKind::Double: text = FormatDoubleShortest(a->Double()); break;
          }
          // Precision cuts the text in UTF-16 units.
          if (conversion.nPrecision >= 0 && text.size() > static_cast<std::size_t>(conversion.nPrecision))
            text.resize(static_cast<std::size_t>(conversion.nPrecision));
          Emit(out, conversion, text, 0, false);
        }
        break;
      }
      default:
        // An unknown conversion is copied as written and uses no argument.
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}

String FormatDouble(double value, StringView format) {
  const auto pos = format.find(u'%');
  // Without a "%" the shortest text that reads back as the same double is used.
  if (pos == StringView::npos) return FormatDoubleShortest(value);
  return FormatString(format, {CFormatArg(value)});
}

}  // namespace morvane
