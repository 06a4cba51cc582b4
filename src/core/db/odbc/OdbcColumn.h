// One result column (or statement parameter): its description and its value buffer.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/DatePattern.h"
#include "core/base/Text.h"

namespace morvane {

// DB2 types that the ODBC headers do not name.
inline constexpr SQLSMALLINT kSqlDb2Graphic = -95;
inline constexpr SQLSMALLINT kSqlDb2VarGraphic = -96;
inline constexpr SQLSMALLINT kSqlDb2LongVarGraphic = -97;
inline constexpr SQLSMALLINT kSqlDb2Blob = -98;
inline constexpr SQLSMALLINT kSqlDb2Clob = -99;
inline constexpr SQLSMALLINT kSqlDb2DbClob = -350;
inline constexpr SQLSMALLINT kSqlDb2Xml = -370;

// The C type a value of this SQL type is read as (before the text rules of the recordset).
SQLSMALLINT CTypeForSqlType(SQLSMALLINT sqlType);
// Character types of fixed length (CHAR, NCHAR, GRAPHIC): their trailing blanks are padding.
bool IsFixedLengthCharType(SQLSMALLINT sqlType);
// LOB and long types, never bound to a buffer of guessed size.
bool IsLongType(SQLSMALLINT sqlType);

class COdbcColumn {
 public:
  COdbcColumn() = default;

  String m_strName;              // as shown: quoted when needed, made unique with trailing blanks
  std::uint64_t m_nSize = 0;     // characters for character data, bytes for binary
  SQLSMALLINT m_nSqlType = 0;
  SQLSMALLINT m_nDigits = 0;
  bool m_bNullable = true;
  bool m_bPlaceholder = false;   // a parameter whose value is the marker itself
  std::uint8_t m_nFlags = 0;     // free for the users of the column

  String m_strValue;                   // character data and the text form of a value
  std::vector<std::uint8_t> m_bytes;   // binary data
  alignas(8) unsigned char m_value[16] = {};  // integer, big integer, double, bit, date, time, timestamp
  SQLLEN m_nIndicator = SQL_NTS;       // length in bytes or SQL_NULL_DATA
  SQLSMALLINT m_nCType = 0;            // C type used to bind or read

  bool IsNull() const { return m_nIndicator == SQL_NULL_DATA; }
  StringView GetText() const { return m_strValue; }
  const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }
  std::int32_t GetLong() const { return Get<std::int32_t>(); }
  std::int64_t GetBigInt() const { return Get<std::int64_t>(); }
  double GetDouble() const { return Get<double>(); }
  bool GetBit() const { return m_value[0] != 0; }
  // Date, time and timestamp values (fields the type lacks are 0).
  TDateTime GetDateTime() const;
  // Whether the value is carried as text (character data, decimals in text form, long
  // timestamps, or every column of a recordset that reads the driver's text).
  bool IsText() const { return m_nCType == SQL_C_WCHAR; }

 private:
  template <typename T>
  T Get() const {
    T v;
    std::memcpy(&v, m_value, sizeof v);
    return v;
  }

  friend class COdbcRecordset;
  // Reading state, owned by the recordset.
  bool m_bBound = false;
  bool m_bLong = false;                   // read with SQLGetData in growing parts
  std::vector<unsigned char> m_buffer;    // bound buffer for character and binary data
};

}  // namespace morvane
