// Result-set values made by hand, as the recordset would hold them, for the literal tests.
#pragma once

#include <cstring>

#include "core/db/odbc/OdbcColumn.h"

namespace morvane::test {

// No value is stored. The C type comes from CTypeForSqlType, and SQL_NULL_DATA marks the column
// null.
inline COdbcColumn NullValue(SQLSMALLINT sqlType) {
  COdbcColumn c;
  c.m_nSqlType = sqlType;
  c.m_nCType = CTypeForSqlType(sqlType);
  c.m_nIndicator = SQL_NULL_DATA;
  return c;
}

// The indicator is a byte count at two bytes per UTF-16 unit, so u"abc" gives 6.
inline COdbcColumn TextValue(StringView text, SQLSMALLINT sqlType = SQL_VARCHAR, SQLSMALLINT digits = 0) {
  COdbcColumn c;
  c.m_nSqlType = sqlType;
  c.m_nCType = SQL_C_WCHAR;
  c.m_nDigits = digits;
  c.m_strValue.assign(text);
  c.m_nIndicator = static_cast<SQLLEN>(text.size() * 2);
  return c;
}

template <typename T>
COdbcColumn TypedValue(SQLSMALLINT sqlType, SQLSMALLINT cType, const T& value, SQLSMALLINT digits = 0) {
  // m_value takes the raw bytes of `value` and holds at most 16 of them. SQL_TIMESTAMP_STRUCT just
  // fits: six 2-byte fields plus a 4-byte fraction make 16. The indicator is the struct's size.
  static_assert(sizeof(T) <= 16);
  COdbcColumn c;
  c.m_nSqlType = sqlType;
  c.m_nCType = cType;
  c.m_nDigits = digits;
  std::memcpy(c.m_value, &value, sizeof value);
  c.m_nIndicator = sizeof value;
  return c;
}

inline COdbcColumn BinaryValue(std::vector<std::uint8_t> bytes, SQLSMALLINT sqlType) {
  COdbcColumn c;
  c.m_nSqlType = sqlType;
  c.m_nCType = SQL_C_BINARY;
  // The indicator is read before the move, which may leave `bytes` empty.
  c.m_nIndicator = static_cast<SQLLEN>(bytes.size());
  c.m_bytes = std::move(bytes);
  return c;
}

inline COdbcColumn DateValue(int y, int m, int d) {
  SQL_DATE_STRUCT v{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
  return TypedValue(SQL_TYPE_DATE, SQL_C_DATE, v);
}

inline COdbcColumn TimeValue(int h, int m, int s) {
  SQL_TIME_STRUCT v{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(s)};
  return TypedValue(SQL_TYPE_TIME, SQL_C_TIME, v);
}

inline COdbcColumn TimestampValue(int y, int mo, int d, int h, int mi, int s, std::uint32_t nanoseconds) {
  SQL_TIMESTAMP_STRUCT v{static_cast<SQLSMALLINT>(y),  static_cast<SQLUSMALLINT>(mo), static_cast<SQLUSMALLINT>(d),
                         static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s),
                         nanoseconds};
  return TypedValue(SQL_TYPE_TIMESTAMP, SQL_C_TIMESTAMP, v);
}

}  // namespace morvane::test
