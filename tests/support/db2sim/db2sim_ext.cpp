// The SQLite side of db2sim's DB2 dialect: the scalar functions the catalog queries use,
// with DB2's meaning. Loaded by the SQLite ODBC driver (LoadExt=) on every db2sim connection.
//   INTEGER(x)  the whole number of x; a value outside -2^31 .. 2^31-1 fails with an
//               "integer out of range" error (db2sim reports it as SQLSTATE 22003)
//   CHAR(x)     for a number its digits (SQLite's own CHAR(65) would give "A"); text stays text
//   LOCATE(s, t)  the 1-based position of s in t, 0 when absent
#include <sqlite3ext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

SQLITE_EXTENSION_INIT1

namespace {

void Integer(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_value* value = argv[0];
  std::int64_t number = 0;
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      sqlite3_result_null(context);
      return;
    case SQLITE_INTEGER:
      number = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_value_double(value));
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
        sqlite3_result_error(context, "db2sim: integer out of range", -1);
        return;
      }
      number = static_cast<std::int64_t>(d);
      break;
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string s = text ? text : "";
      while (!s.empty() && s.back() == ' ') s.pop_back();
      std::size_t start = s.find_first_not_of(' ');
      s = start == std::string::npos ? std::string() : s.substr(start);
      char* end = nullptr;
      errno = 0;
      const long long parsed = std::strtoll(s.c_str(), &end, 10);
      if (s.empty() || *end != 0) {
        sqlite3_result_error(context, "db2sim: invalid character value for cast", -1);
        return;
      }
      if (errno == ERANGE) {
        sqlite3_result_error(context, "db2sim: integer out of range", -1);
        return;
      }
      number = parsed;
      break;
    }
  }
  if (number < INT32_MIN || number > INT32_MAX) {
    sqlite3_result_error(context, "db2sim: integer out of range", -1);
    return;
  }
  sqlite3_result_int64(context, number);
}

void Char(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_value* value = argv[0];
  if (sqlite3_value_type(value) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // sqlite3_value_text gives the digits of integers and reals, and text as it is.
  const unsigned char* text = sqlite3_value_text(value);
  sqlite3_result_text(context, reinterpret_cast<const char*>(text), sqlite3_value_bytes(value), SQLITE_TRANSIENT);
}

void Locate(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const std::string needle(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  const std::string haystack(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
  const std::size_t at = haystack.find(needle);
  if (at == std::string::npos) {
    sqlite3_result_int(context, 0);
    return;
  }
  // Characters, not bytes, before the match.
  int position = 1;
  for (std::size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(haystack[i]) & 0xC0) != 0x80) ++position;
  sqlite3_result_int(context, position);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char**,
                                                                              const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "INTEGER", 1, flags, nullptr, Integer, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "CHAR", 1, flags, nullptr, Char, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "LOCATE", 2, flags, nullptr, Locate, nullptr, nullptr);
  return rc;
}
