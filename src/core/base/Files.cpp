/*
 * POSIX file helpers: errno text, whole-file reads through open and read, atomic writes handed to
 * CAtomicFile, recursive creation of owner-only folders, and the XDG base folders resolved from
 * the environment with their fallbacks. Failures are reported to the caller as UTF-16 text of the
 * form "path: reason".
 */
#include "core/base/Files.h"

#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvane {

namespace fs = std::filesystem;

String ErrnoText(int code) {
  char buf[256];
  // The GNU form may return a static string instead of filling buf, so its return value is used
  // rather than buf.
  const char* text = strerror_r(code, buf, sizeof buf);  // GNU form
  return Utf8ToUtf16(text ? text : "unknown error");
}

namespace {

void SetError(String* error, const fs::path& file, int code) {
  if (error) *error = Utf8ToUtf16(file.string()) + u": " + ErrnoText(code);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& file, String* error) {
  // O_CLOEXEC keeps the descriptor from being inherited by processes this program starts.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, file, errno);
    return std::nullopt;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR) continue;
      // errno is saved before close, which can overwrite it.
      const int code = errno;
      ::close(fd);
      SetError(error, file, code);
      return std::nullopt;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool WriteFileAtomically(const fs::path& file, std::string_view bytes, String* error) {
  CAtomicFile out;
  // Stops at the first failing step; the error text comes from the CAtomicFile.
  if (out.Open(file, 0600) && out.Write(bytes) && out.Commit()) return true;
  // Names FinalPath when CAtomicFile has set one, otherwise the path given.
  if (error) *error = Utf8ToUtf16(out.FinalPath().empty() ? file.string() : out.FinalPath().string()) + u": " + out.ErrorText();
  return false;
}

bool CreatePrivateFolder(const fs::path& folder, String* error) {
  std::error_code ec;
  // An existing folder counts as success and its mode is left alone.
  if (fs::is_directory(folder, ec)) return true;
  // Parents are created first; recursion stops at the root, whose parent is itself, or at an empty
  // parent for a relative path.
  if (!folder.parent_path().empty() && folder.parent_path() != folder &&
      !CreatePrivateFolder(folder.parent_path(), error))
    return false;
  // EEXIST counts as success, for example when the folder appeared after the check above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, folder, errno);
    return false;
  }
  return true;
}

namespace {

fs::path HomeFolder() {
  // An unset or empty HOME falls back to the temporary folder.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return fs::temp_directory_path();
}

fs::path FromEnv(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  // The XDG rules ignore relative paths.
  if (v && *v == '/') return v;
  return fallback;
}

}  // namespace

fs::path UserConfigHome() { return FromEnv("XDG_CONFIG_HOME", HomeFolder() / ".config"); }
fs::path UserStateHome() { return FromEnv("XDG_STATE_HOME", HomeFolder() / ".local" / "state"); }

std::vector<fs::path> SystemConfigDirs() {
  std::vector<fs::path> dirs;
  const char* v = std::getenv("XDG_CONFIG_DIRS");
  // An unset or empty variable uses /etc/xdg; the listed order is kept.
  std::string list = (v && *v) ? v : "/etc/xdg";
  std::size_t start = 0;
  // Splits on ":"; empty and relative items such as in "a::/b" are skipped, leaving "/b".
  while (start <= list.size()) {
    const std::size_t end = list.find(':', start);
    std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!item.empty() && item[0] == '/') dirs.emplace_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

}  // namespace morvane
