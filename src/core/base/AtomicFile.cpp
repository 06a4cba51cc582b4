/*
 * Implements CAtomicFile. Open follows links, records the mode and owner to restore, and creates a
 * hidden temporary file beside the resolved target. Write appends to it. Commit sets owner and
 * mode, syncs, closes, renames over the target and syncs the folder. Every failure goes through
 * Fail, which records the errno text and calls Abort, so the temporary file is removed; the
 * destructor also calls Abort. Call Open, then Write any number of times, then Commit.
 */
#include "core/base/AtomicFile.h"

#include "core/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace morvane {

namespace {

namespace fs = std::filesystem;

// The process's umask, read without changing it.
mode_t CurrentUmask() {
  // Read from /proc because umask() can only be read by setting it. For example, "Umask: 0027"
  // parses as octal 027, and a new file then gets 0666 & ~027 = 0640.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

CAtomicFile::~CAtomicFile() { Abort(); }

fs::path CAtomicFile::ResolveLinks(const fs::path& path) {
  fs::path p = path;
  // The limit of 40 hops ends a link loop; after that the last path reached is returned.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    // Stops at the first path that is not a link or cannot be examined, so a dangling link
    // resolves to its missing target.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // One byte more than st_size is allocated. A link reporting size 0 gets 4096 bytes instead.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return p;
    target.resize(static_cast<std::size_t>(n));
    fs::path next(target);
    // A relative target is taken from the link's own folder: a link /a/b to ../c gives /a/../c.
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

bool CAtomicFile::Fail(int err) {
  m_strError = ErrnoText(err);
  Abort();
  return false;
}

bool CAtomicFile::Open(const fs::path& target, std::optional<mode_t> newFileMode) {
  Abort();
  m_strError.clear();
  m_final = ResolveLinks(target);
  struct stat st;
  if (::stat(m_final.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(EINVAL);
    // Checked up front because the rename needs only write permission on the folder, and could
    // otherwise replace a file the user may not write.
    if (::access(m_final.c_str(), W_OK) != 0) return Fail(errno);
    m_mode = st.st_mode & 07777;
    m_bKeepOwner = true;
    m_uid = st.st_uid;
    m_gid = st.st_gid;
  } else {
    m_mode = newFileMode ? *newFileMode : static_cast<mode_t>(0666 & ~CurrentUmask());
    m_bKeepOwner = false;
  }
  const fs::path dir = m_final.has_parent_path() ? m_final.parent_path() : fs::path(".");
  // The temporary file sits in the target's folder, so the rename stays within one file system and
  // is atomic.
  std::string tmpl = (dir / ("." + m_final.filename().string() + ".saving-XXXXXX")).string();
  m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (m_fd < 0) return Fail(errno);
  m_temp = tmpl;
  return true;
}

bool CAtomicFile::Write(std::string_view bytes) {
  if (m_fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool CAtomicFile::Commit() {
  if (m_fd < 0) return false;
  // The owner is set before fchmod because a change of owner can clear the set-user-ID and
  // set-group-ID bits.
  if (m_bKeepOwner && ::fchown(m_fd, m_uid, m_gid) != 0) {
    // Not allowed to give the file away: it stays ours, as any editor's copy would.
  }
  if (::fchmod(m_fd, m_mode) != 0) return Fail(errno);
  // Synced before the rename so that the name never points at content not yet on disk.
  if (::fsync(m_fd) != 0) return Fail(errno);
  if (::close(m_fd) != 0) {
    // The descriptor is gone even when close fails, so it is marked closed before Fail runs Abort.
    m_fd = -1;
    return Fail(errno);
  }
  m_fd = -1;
  if (::rename(m_temp.c_str(), m_final.c_str()) != 0) return Fail(errno);
  // Cleared so that Abort and the destructor no longer unlink what is now the target.
  m_temp.clear();
  const fs::path dir = m_final.has_parent_path() ? m_final.parent_path() : fs::path(".");
  // Syncing the folder makes the rename itself durable. Its failure is ignored because the file is
  // already in place.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void CAtomicFile::Abort() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

}  // namespace morvane
