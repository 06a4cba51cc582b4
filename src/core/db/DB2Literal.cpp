// Values written as DB2 literals for generated statements: every literal reads back as the
// value it was written from.
#include <algorithm>
#include <cmath>

#include "core/base/Decimal.h"
#include "core/base/Format.h"
#include "core/db/DB2Database.h"
#include "core/db/odbc/OdbcColumn.h"

namespace morvane {

namespace {

bool IsDecimalType(SQLSMALLINT t) { return t == SQL_DECIMAL || t == SQL_NUMERIC; }

bool IsNumericType(SQLSMALLINT t) {
  switch (t) {
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_INTEGER: case SQL_SMALLINT: case SQL_TINYINT:
    case SQL_BIGINT: case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_BIT:
      return true;
    default:
      return false;
  }
}

bool IsBinaryType(SQLSMALLINT t) {
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY || t == kSqlDb2Blob;
}

// Quoted text; characters below 32 as CHR(n), joined with " || ".
String TextLiteral(StringView text) {
  String out;
  bool open = false;
  bool any = false;
  for (char16_t c : text) {
    if (c < 32) {
      if (open) {
        out += u"' || ";
        open = false;
      } else if (any) {
        out += u" || ";
      }
      out += u"CHR(";
      out += FormatInt64(c);
      out += u')';
    } else {
      if (!open) {
        if (any) out += u" || ";
        out += u'\'';
        open = true;
      }
      out += c;
      if (c == u'\'') out += u'\'';
    }
    any = true;
  }
  if (open) out += u'\'';
  if (!any) out.assign(u"''");
  return out;
}

String HexLiteral(const std::vector<std::uint8_t>& bytes, SQLSMALLINT sqlType) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String hex;
  hex.reserve(bytes.size() * 2 + 16);
  for (std::uint8_t b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  String out;
  const bool wrap = sqlType != SQL_VARBINARY && sqlType != SQL_BINARY;
  if (wrap) out += u"BLOB(";
  out += u"X'";
  out += hex;
  out += u'\'';
  if (wrap) out += u')';
  return out;
}

// The fraction digits of a timestamp: six, or more when the nanoseconds have them.
String FractionDigits(std::uint32_t nanoseconds) {
  String digits = Format(u"%09u", nanoseconds % 1000000000u);
  while (digits.size() > 6 && digits.back() == u'0') digits.pop_back();
  return digits;
}

String DoubleLiteral(double value) {
  if (std::isnan(value)) return u"DOUBLE('NaN')";
  if (std::isinf(value)) return value < 0 ? u"DOUBLE('-Infinity')" : u"DOUBLE('Infinity')";
  String text = ToUpperAscii(FormatDoubleShortest(value));
  // A floating-point constant: it keeps its type and reads back as the same double.
  if (text.find(u'E') == String::npos) text += u"E0";
  return text;
}

// A number carried as text ("." the point, "," grouping digits): its exact digits, or a quoted
// string when the text is not a number, so nothing but a number is ever pasted bare.
String NumberTextLiteral(StringView text) {
  const StringView trimmed = Trim(text);
  if (auto d = CDecimal::Parse(trimmed, u'.', u',')) return d->ToText();
  // Beyond 38 digits: the digits themselves, group separators dropped.
  String digits;
  bool point = false, any = false, ok = !trimmed.empty();
  for (std::size_t i = 0; i < trimmed.size() && ok; ++i) {
    const char16_t c = trimmed[i];
    if (c >= u'0' && c <= u'9') {
      digits += c;
      any = true;
    } else if (c == u',') {
      continue;
    } else if (c == u'.' && !point) {
      digits += c;
      point = true;
    } else if ((c == u'-' || c == u'+') && i == 0) {
      digits += c;
    } else {
      ok = false;
    }
  }
  return ok && any ? digits : TextLiteral(text);
}

}  // namespace

String CDB2Database::WriteLiteral(const COdbcColumn& value) const {
  if (value.IsNull()) return u"NULL";
  const SQLSMALLINT sqlType = value.m_nSqlType;
  switch (value.m_nCType) {
    case SQL_C_WCHAR: {
      if (IsNumericType(sqlType)) return NumberTextLiteral(value.GetText());
      if (IsBinaryType(sqlType)) {
        StringView hex = Trim(value.GetText());
        if (hex.size() >= 2 && hex[0] == u'0' && (hex[1] == u'x' || hex[1] == u'X')) hex.remove_prefix(2);
        std::vector<std::uint8_t> bytes;
        bool ok = hex.size() % 2 == 0;
        auto nibble = [&ok](char16_t c) -> int {
          if (c >= u'0' && c <= u'9') return c - u'0';
          if (c >= u'a' && c <= u'f') return c - u'a' + 10;
          if (c >= u'A' && c <= u'F') return c - u'A' + 10;
          ok = false;
          return 0;
        };
        for (std::size_t i = 0; ok && i + 1 < hex.size(); i += 2)
          bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
        if (ok) return HexLiteral(bytes, sqlType);
      }
      return TextLiteral(value.GetText());
    }
    case SQL_C_BINARY:
      return HexLiteral(value.GetBytes(), sqlType);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
      const TDateTime t = value.GetDateTime();
      return Format(u"'%04d-%02d-%02d'", t.nYear, t.nMonth, t.nDay);
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
      const TDateTime t = value.GetDateTime();
      return Format(u"'%02d:%02d:%02d'", t.nHour, t.nMinute, t.nSecond);
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
      const TDateTime t = value.GetDateTime();
      return Format(u"'%04d-%02d-%02d-%02d.%02d.%02d.%s'", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond,
                    FractionDigits(t.nFraction));
    }
    case SQL_C_LONG:
    case SQL_C_SLONG:
      return FormatInt64(value.GetLong());
    case SQL_C_SBIGINT:
      return FormatInt64(value.GetBigInt());
    case SQL_C_BIT:
      return value.GetBit() ? u"1" : u"0";
    case SQL_C_DOUBLE: {
      if (IsDecimalType(sqlType)) {
        // A decimal read as a double (numerics not as text): its scale's digits.
        const int scale = value.m_nDigits < 0 ? 0 : (value.m_nDigits > 38 ? 38 : value.m_nDigits);
        const double d = value.GetDouble();
        if (std::isfinite(d)) return FormatDouble(d, Format(u"%%.%df", scale));
      }
      return DoubleLiteral(value.GetDouble());
    }
    default:
      return TextLiteral(value.GetText());
  }
}

}  // namespace morvane
