// Proves the private PostgreSQL cluster: the psqlODBC Unicode driver connects to it over
// its Unix socket and answers a query.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "core/base/Text.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

// Reads the first diagnostic record of a handle as state plus text for an assertion message, or a
// fixed placeholder if none can be read; the zero-filled buffers keep both strings terminated.
std::u16string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  // The buffer length passed here counts characters, matching the 512-unit text buffer.
  if (SQLGetDiagRecW(type, handle, 1, state, &native, text, 512, &len) != SQL_SUCCESS) return u"(no diagnostics)";
  return std::u16string(reinterpret_cast<char16_t*>(state)) + u" " + reinterpret_cast<char16_t*>(text);
}

TEST(PrivatePostgres, SelectOneThroughPsqlOdbc) {
  // The macro makes the connection string `connect` available; everything below uses it as the
  // driver connection string.
  MORVANE_REQUIRE_PG(connect);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
  // ODBC 3 behaviour must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));

  std::u16string text = Utf8ToUtf16(connect);
  // SQL_DRIVER_NOPROMPT keeps the driver from opening any dialog; the length is given in UTF-16
  // units.
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                   static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Utf16ToUtf8(Diagnostics(SQL_HANDLE_DBC, dbc));

  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
  // ASCII, a CJK character and an accented letter together check that text comes back unchanged
  // through the Unicode driver.
  std::u16string sql = u"SELECT 1 AS one, 'a\u4E2D\u00E9' AS txt";
  rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Utf16ToUtf8(Diagnostics(SQL_HANDLE_STMT, stmt));
  // Exactly one row is expected: this fetch must give plain success and the final one no data.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLINTEGER one = 0;
  SQLLEN ind = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &one, 0, &ind)));
  EXPECT_EQ(one, 1);
  SQLWCHAR buf[16] = {};
  // For SQL_C_WCHAR the buffer length is in bytes, hence sizeof; 16 units hold the three-character
  // result and its terminator.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_WCHAR, buf, sizeof buf, &ind)));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"a\u4E2D\u00E9");
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);

  // Handles are released child first: statement, then disconnect, connection and environment.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
}  // namespace morvane
