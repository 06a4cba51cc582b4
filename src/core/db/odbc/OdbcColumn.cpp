/*
 * Maps SQL types to the C types that column values are read as, picks out fixed-length character
 * types and long types, and turns the raw bytes in a column's m_value into a TDateTime.
 * CTypeForSqlType falls back to SQL_C_WCHAR for every type it does not list, so VARCHAR, GRAPHIC,
 * CLOB, XML and unknown driver types are all carried as text. GetDateTime depends on m_nCType
 * naming the struct that is stored in m_value.
 */
#include "core/db/odbc/OdbcColumn.h"

namespace morvane {

SQLSMALLINT CTypeForSqlType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return SQL_C_NUMERIC;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
      // SMALLINT and TINYINT are widened to the 32-bit C long, so GetLong reads four bytes for all
      // three.
      return SQL_C_LONG;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return SQL_C_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return SQL_C_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return SQL_C_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    // The DB2 BLOB is read as raw bytes like the standard binary types; the DB2 CLOB, DBCLOB and
    // XML codes reach the default and come back as wide text.
    case kSqlDb2Blob:
      return SQL_C_BINARY;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_BIGINT:
      return SQL_C_SBIGINT;
    default:
      return SQL_C_WCHAR;
  }
}

bool IsFixedLengthCharType(SQLSMALLINT sqlType) {
  // VARGRAPHIC is not listed: only the fixed-length forms have trailing blanks that count as
  // padding.
  return sqlType == SQL_CHAR || sqlType == SQL_WCHAR || sqlType == kSqlDb2Graphic;
}

bool IsLongType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY:
    case kSqlDb2LongVarGraphic:
    case kSqlDb2Blob:
    case kSqlDb2Clob:
    case kSqlDb2DbClob:
    case kSqlDb2Xml:
      return true;
    default:
      return false;
  }
}

// The value is copied out with memcpy because m_value is a byte array; reading it in place through
// a struct pointer would break aliasing rules.
TDateTime COdbcColumn::GetDateTime() const {
  TDateTime t;
  switch (m_nCType) {
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT d;
      std::memcpy(&d, m_value, sizeof d);
      t.nYear = d.year;
      t.nMonth = d.month;
      t.nDay = d.day;
      break;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT d;
      std::memcpy(&d, m_value, sizeof d);
      t.nHour = d.hour;
      t.nMinute = d.minute;
      t.nSecond = d.second;
      break;
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT d;
      std::memcpy(&d, m_value, sizeof d);
      t.nYear = d.year;
      t.nMonth = d.month;
      t.nDay = d.day;
      t.nHour = d.hour;
      t.nMinute = d.minute;
      t.nSecond = d.second;
      // The fraction is copied as the ODBC struct holds it, in billionths of a second, with no
      // scaling.
      t.nFraction = d.fraction;
      break;
    }
    // Any C type that is not a date, time or timestamp returns the TDateTime untouched.
    default:
      break;
  }
  return t;
}

}  // namespace morvane
