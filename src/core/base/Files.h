// Files and per-user folders: whole-file reads, atomic saves, the XDG base folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

// Reads a whole file. On failure returns nothing and sets `error` (when given) to a
// readable reason ("No such file or directory").
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, String* error = nullptr);

// Writes `bytes` to `file` atomically: a new file beside the target (created exclusively,
// mode of the old file or 0600 for a new one), flushed to disk, then renamed over the
// target. A symbolic link is followed, so the link stays and its target is replaced. On
// failure the old file is untouched, the temporary file removed, and `error` says why.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, String* error = nullptr);

// Creates `folder` and its missing parents with mode 0700 (existing folders are left
// as they are). Returns false and sets `error` on failure.
bool CreatePrivateFolder(const std::filesystem::path& folder, String* error = nullptr);

// The XDG base folders ($XDG_CONFIG_HOME or ~/.config, $XDG_STATE_HOME or
// ~/.local/state, $XDG_CONFIG_DIRS or /etc/xdg), each with "morvane" appended by the
// callers that need it.
std::filesystem::path UserConfigHome();
std::filesystem::path UserStateHome();
std::vector<std::filesystem::path> SystemConfigDirs();

// The text of errno `code`, without the C locale's translations.
String ErrnoText(int code);

}  // namespace morvane
