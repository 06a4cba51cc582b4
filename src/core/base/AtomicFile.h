// Replaces a file atomically: the new content goes to a temporary file beside the target,
// is flushed to disk and then renamed over the target, so the target is never truncated
// in place and a failed save leaves it as it was. A symbolic link stays a link: the file
// it points to is the one replaced. An existing file keeps its mode (and, where allowed,
// its owner).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/Text.h"

namespace morvane {

class CAtomicFile {
 public:
  CAtomicFile() = default;
  ~CAtomicFile();  // an uncommitted temporary file is removed
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  // Creates the temporary file. `newFileMode` is the mode of a target that does not exist
  // yet (the usual 0666 less the umask when not given). False with ErrorText on failure.
  bool Open(const std::filesystem::path& target, std::optional<mode_t> newFileMode = std::nullopt);
  bool Write(std::string_view bytes);
  // Flushes, sets the mode and renames over the target.
  bool Commit();
  // Removes the temporary file.
  void Abort();

  // The file actually written (the target after following symbolic links).
  const std::filesystem::path& FinalPath() const { return m_final; }
  const String& ErrorText() const { return m_strError; }

  // Follows symbolic links (also dangling ones) to the path that a save must replace.
  static std::filesystem::path ResolveLinks(const std::filesystem::path& path);

 private:
  bool Fail(int err);

  int m_fd = -1;
  std::filesystem::path m_final;
  std::filesystem::path m_temp;
  mode_t m_mode = 0644;
  bool m_bKeepOwner = false;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  String m_strError;
};

}  // namespace morvane
