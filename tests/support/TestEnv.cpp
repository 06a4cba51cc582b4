/*
 * Finds test resources by checking an environment variable first, then falling back to a
 * build-time path or a list of system folders. Optional results come back empty when nothing
 * exists. CTempDir owns a fresh mkdtemp folder and removes it recursively when destroyed.
 */
#include "support/TestEnv.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvane::test {

namespace fs = std::filesystem;

std::optional<std::string> PgConnectionString() {
  const char* v = std::getenv("MORVANE_PG_CONNECT");
  // Unset and empty both count as no cluster.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> OdbcDriverPath(const std::string& library) {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                          "/usr/local/lib/odbc"}) {
    fs::path p = fs::path(dir) / library;
    std::error_code ec;
    // The error_code form skips an unreadable folder instead of throwing.
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

fs::path SourceDir() {
  if (const char* v = std::getenv("MORVANE_SOURCE_DIR"); v && *v) return fs::path(v);
  return MORVANE_TEST_SOURCE_DIR;
}

fs::path BinaryDir() {
  if (const char* v = std::getenv("MORVANE_BINARY_DIR"); v && *v) return fs::path(v);
  return MORVANE_TEST_BINARY_DIR;
}

std::optional<fs::path> CorpusDir() {
  if (const char* v = std::getenv("MORVANE_CORPUS_DIR"); v && *v) {
    // An explicit override that is not a folder yields nothing rather than falling back.
    if (fs::is_directory(v)) return fs::path(v);
    return std::nullopt;
  }
  fs::path p = SourceDir().parent_path() / "shared" / "corpus";
  std::error_code ec;
  if (fs::is_directory(p, ec)) return p;
  return std::nullopt;
}

CTempDir::CTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "morvane-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  m_path = tmpl;
}

CTempDir::~CTempDir() {
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

}  // namespace morvane::test
