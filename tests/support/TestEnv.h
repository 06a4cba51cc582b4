// Helpers shared by tests: where things are, and the databases tests may use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morvane::test {

// The connection string of the private PostgreSQL cluster (psqlODBC Unicode driver), or
// nothing when no cluster was started for this run.
std::optional<std::string> PgConnectionString();

// Fails the current test with a clear message when there is no private cluster; use at the
// start of every test labelled pg:  MORVANE_REQUIRE_PG(connect);
#define MORVANE_REQUIRE_PG(var)                                                                     \
  const auto var##_opt = ::morvane::test::PgConnectionString();                                     \
  ASSERT_TRUE(var##_opt.has_value())                                                                \
      << "No private PostgreSQL cluster: MORVANE_PG_CONNECT is not set. Run the tests through "     \
         "'make test' (or tests/support/pg/pg-cluster run <dir> -- ctest ...)";                      \
  const std::string& var = *var##_opt

// Absolute path of a driver library in the system's ODBC folder ("libsqlite3odbc.so",
// "psqlodbcw.so"), or nothing when it is not installed.
std::optional<std::filesystem::path> OdbcDriverPath(const std::string& library);

// The project's source and build folders (MORVANE_SOURCE_DIR / MORVANE_BINARY_DIR override
// them), and the shared corpus of real DB2 scripts beside the
// project (nothing when absent: a user's clone has none).
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
std::optional<std::filesystem::path> CorpusDir();

// A private temporary folder (mode 0700), removed with everything in it at the end.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace morvane::test
