#include "core/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace morvane {

namespace fs = std::filesystem;

String ErrnoText(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);  // GNU form
  return Utf8ToUtf16(text ? text : "unknown error");
}

namespace {

void SetError(String* error, const fs::path& file, int code) {
  if (error) *error = Utf8ToUtf16(file.string()) + u": " + ErrnoText(code);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& file, String* error) {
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
      if (errno == EINTR) continue;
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
  // Follow a symbolic link: the link stays, its target gets the new content.
  fs::path target = file;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::random_device rd;
  int fd = -1;
  fs::path temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(rd() % 1000000000u));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, target, errno);
    return false;
  }
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    SetError(error, target, code);
    return false;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    SetError(error, target, code);
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    SetError(error, target, code);
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool CreatePrivateFolder(const fs::path& folder, String* error) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!folder.parent_path().empty() && folder.parent_path() != folder &&
      !CreatePrivateFolder(folder.parent_path(), error))
    return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, folder, errno);
    return false;
  }
  return true;
}

namespace {

fs::path HomeFolder() {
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
  std::string list = (v && *v) ? v : "/etc/xdg";
  std::size_t start = 0;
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
