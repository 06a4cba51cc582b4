// Notices a file changed by another program: the file's identity (device and inode), size
// and modification time are remembered when the document is loaded or saved, and compared
// on every poll. The poll timer belongs to the view.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace morvane {

struct TFileStamp {
  dev_t nDevice = 0;
  ino_t nInode = 0;
  std::int64_t nSize = 0;
  std::int64_t nModifiedNs = 0;

  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
  // The stamp of the file (after following symbolic links); nothing when it cannot be read.
  static std::optional<TFileStamp> Read(const std::filesystem::path& path);
};

class CFileWatch {
 public:
  // Starts watching `path` from its state now (replacing any earlier watch).
  void Bind(const std::filesystem::path& path);
  void Unbind();
  bool IsBound() const { return m_bBound; }
  const std::filesystem::path& Path() const { return m_path; }

  // True once for each change since the last Bind or Poll; the new state is remembered.
  // A file that cannot be read (being replaced, or gone) is ignored for this poll.
  bool Poll();

 private:
  bool m_bBound = false;
  std::filesystem::path m_path;
  std::optional<TFileStamp> m_stamp;
};

}  // namespace morvane
