// Shared helpers of the ODBC layer's tests: connection strings for the local drivers and
// small assertions on thrown database failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/base/Text.h"
#include "core/db/odbc/OdbcConnection.h"
#include "core/db/odbc/OdbcError.h"
#include "core/db/odbc/OdbcRecordset.h"
#include "support/TestEnv.h"

namespace morvane::test {

// DRIVER=<absolute SQLite ODBC path>;Database=<file>, or nothing when the driver is missing.
inline std::optional<String> SqliteConnectString(const std::filesystem::path& database) {
  auto driver = OdbcDriverPath("libsqlite3odbc.so");
  if (!driver) return std::nullopt;
  return Utf8ToUtf16("DRIVER=" + driver->string() + ";Database=" + database.string());
}

#define MORVANE_REQUIRE_SQLITE_ODBC(var, file)                                                     \
  const auto var##_opt = ::morvane::test::SqliteConnectString(file);                               \
  ASSERT_TRUE(var##_opt.has_value()) << "The SQLite ODBC driver (libsqliteodbc) is not installed"; \
  const ::morvane::String& var = *var##_opt

// The build folder of the test programs.
inline std::filesystem::path TestBinaryDir() { return BinaryDir(); }

// DRIVER=<libdb2sim.so of this build>;Database=<file>;<extra>, or nothing when the test
// driver was not built.
inline std::optional<String> Db2simConnectString(const std::filesystem::path& database, const std::string& extra = "") {
  const std::filesystem::path driver = TestBinaryDir() / "lib" / "libdb2sim.so";
  if (!std::filesystem::exists(driver)) return std::nullopt;
  return Utf8ToUtf16("DRIVER=" + driver.string() + ";Database=" + database.string() + ";" + extra);
}

// The lines of a db2sim statement journal.
inline std::vector<std::string> ReadJournal(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, f)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  std::fclose(f);
  return lines;
}

// Runs `action`, which must throw COdbcException; returns it (an empty one after a failure).
inline COdbcException ExpectOdbcException(const std::function<void()>& action) {
  try {
    action();
  } catch (const COdbcException& e) {
    return e;
  }
  ADD_FAILURE() << "no COdbcException was thrown";
  return COdbcException(COdbcErrorList{});
}

inline std::string U8(StringView text) { return Utf16ToUtf8(text); }

// All rows of a one-column result as text.
inline std::vector<String> Column0(COdbcConnection& connection, StringView sql) {
  COdbcRecordset rs(COdbcRecordset::EValueForm::DriverText);
  rs.Open(connection, sql);
  std::vector<String> out;
  while (!rs.IsEOF()) {
    out.push_back(rs.GetColumn(0).IsNull() ? u"<null>" : String(rs.GetColumn(0).GetText()));
    rs.Move(SQL_FETCH_NEXT);
  }
  return out;
}

}  // namespace morvane::test
