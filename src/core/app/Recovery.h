// Backups of open scripts and their recovery at the next start.
//
// Backups live in a private per-user folder ($XDG_STATE_HOME/morvane/backup, mode 0700).
// A backup's file name is the document's own name, a tag that keeps scripts of the same
// name from different folders apart, and the suffix ".Morvane.BAK":
//   a.sql~3f2a9c0d11e4b7a8.Morvane.BAK   (a saved script: the tag comes from its full path)
//   Untitled3.Morvane.BAK                 (a script never saved: its title)
// The recovered title is the name without tag and suffix, followed by " (Recovered)".
#pragma once

#include <filesystem>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

inline constexpr StringView kBackupSuffix = u".Morvane.BAK";
inline constexpr StringView kRecoveredSuffix = u" (Recovered)";

// The folder of the backups (not created).
std::filesystem::path DefaultBackupFolder();

// The backup file name of a document: `path` when it was saved (or loaded), otherwise its
// title. Characters a file name cannot hold are replaced.
String BackupFileName(StringView title, const std::filesystem::path& path);

// "a.sql~3f2a9c0d11e4b7a8.Morvane.BAK" -> "a.sql"; "Untitled3.Morvane.BAK" -> "Untitled3".
String BackupDocumentName(StringView fileName);

struct TRecoveryItem {
  std::filesystem::path file;
  String strTitle;      // "a.sql (Recovered)"
  bool bEmpty = false;  // nothing to recover: only delete it
};

// The backups found in `folder`, in name order. A missing folder gives none.
std::vector<TRecoveryItem> PlanRecovery(const std::filesystem::path& folder);

// What happens to a backup after its recovery was tried: loaded and empty backups are
// deleted; a backup that could not be loaded is kept for the user.
bool FinishRecoveryItem(const TRecoveryItem& item, bool bLoaded, String* pError = nullptr);

}  // namespace morvane
