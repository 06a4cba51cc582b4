#include "core/text/FileWatch.h"

#include <sys/stat.h>

namespace morvane {

std::optional<TFileStamp> TFileStamp::Read(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  TFileStamp s;
  s.nDevice = st.st_dev;
  s.nInode = st.st_ino;
  s.nSize = static_cast<std::int64_t>(st.st_size);
  s.nModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

void CFileWatch::Bind(const std::filesystem::path& path) {
  m_bBound = true;
  m_path = path;
  m_stamp = TFileStamp::Read(path);
}

void CFileWatch::Unbind() {
  m_bBound = false;
  m_path.clear();
  m_stamp.reset();
}

bool CFileWatch::Poll() {
  if (!m_bBound) return false;
  const auto now = TFileStamp::Read(m_path);
  if (!now) return false;
  if (m_stamp && *now == *m_stamp) return false;
  // A file that could not be read when bound and appears now counts as changed too.
  m_stamp = now;
  return true;
}

}  // namespace morvane
