/*
 * Keeps the settings values in a map whose names compare case-insensitively, and moves them to and
 * from one registry-export file. LoadFile always empties the map first. For a missing, unreadable
 * or damaged file it returns a status and leaves the map empty; otherwise it copies in every
 * parsed entry. A damaged file is renamed to a timestamped name, so a later SaveFile writes a
 * fresh file instead of overwriting it. Typed readers give the default when a name is absent or
 * holds another type. SaveFile passes Entries, sorted by name, to an atomic file write.
 */
#include "core/app/SettingsStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "core/app/RegFile.h"
#include "core/base/Files.h"
#include "core/base/Format.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// "settings.reg" -> "settings.reg.corrupt-20241231-235959" (with a counter when taken).
fs::path AsideName(const fs::path& file) {
  // The stamp is local time to the second. A second damaged file within the same second gets "-2",
  // then "-3", and so on after the stamp.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path candidate = file;
  candidate += std::string(".corrupt-") + stamp;
  std::error_code ec;
  // An error from exists counts as the name being free.
  for (int n = 2; fs::exists(candidate, ec) && n < 1000; ++n) {
    candidate = file;
    candidate += std::string(".corrupt-") + stamp + "-" + std::to_string(n);
  }
  return candidate;
}

}  // namespace

CSettingsStore::TLoadResult CSettingsStore::LoadFile(const fs::path& file) {
  TLoadResult result;
  // Cleared before any check, so every status other than Loaded leaves the store empty and the
  // defaults apply.
  m_values.clear();
  std::error_code ec;
  // Uses symlink_status, so a dangling symbolic link is not reported as Missing and goes on to the
  // read.
  if (!fs::exists(fs::symlink_status(file, ec))) {
    result.status = TLoadResult::EStatus::Missing;
    return result;
  }
  String error;
  auto bytes = ReadWholeFile(file, &error);
  if (!bytes) {
    result.status = TLoadResult::EStatus::Unreadable;
    result.strMessage = u"The settings could not be read (" + error + u"); the defaults are used.";
    return result;
  }
  TRegFileContent content = ParseRegFile(*bytes, {kKeyName}, kNoBinaryLimit);
  if (!content.bOk) {
    result.status = TLoadResult::EStatus::Corrupt;
    result.movedAside = AsideName(file);
    // If the rename fails, movedAside is cleared below, so callers see no aside path and the file
    // stays where it was.
    fs::rename(file, result.movedAside, ec);
    const String where = Utf8ToUtf16(file.string());
    if (ec) {
      result.strMessage = Format(u"The settings file %s is damaged (line %d: %s) and could not be moved aside: %s. "
                                 u"The defaults are used and the file is left as it is.",
                                 where, content.nErrorLine, content.strError, Utf8ToUtf16(ec.message()));
      result.movedAside.clear();
    } else {
      result.strMessage = Format(u"The settings file %s is damaged (line %d: %s). It was kept as %s and the "
                                 u"defaults are used.",
                                 where, content.nErrorLine, content.strError, Utf8ToUtf16(result.movedAside.string()));
    }
    return result;
  }
  // A name repeated in the file, even in another case, keeps its last value under the spelling
  // first inserted.
  for (auto& [name, value] : content.entries) m_values[name] = std::move(value);
  result.status = TLoadResult::EStatus::Loaded;
  return result;
}

bool CSettingsStore::SaveFile(const fs::path& file, String* error) const {
  // A bare file name has no parent, so no folder is created and the file goes in the current
  // directory.
  if (!file.parent_path().empty() && !CreatePrivateFolder(file.parent_path(), error)) return false;
  return WriteFileAtomically(file, WriteRegFile(Entries(), kKeyName), error);
}

const TSettingValue* CSettingsStore::Find(StringView name) const {
  auto it = m_values.find(name);
  return it == m_values.end() ? nullptr : &it->second;
}

std::int32_t CSettingsStore::ReadInt(StringView name, std::int32_t defaultValue) const {
  const TSettingValue* v = Find(name);
  // There is no conversion: a String value under this name still yields defaultValue.
  return v && v->type == TSettingValue::EType::Integer ? v->nValue : defaultValue;
}

String CSettingsStore::ReadString(StringView name, StringView defaultValue) const {
  const TSettingValue* v = Find(name);
  return v && v->type == TSettingValue::EType::String ? v->strValue : String(defaultValue);
}

std::optional<std::vector<std::uint8_t>> CSettingsStore::ReadBinary(StringView name) const {
  const TSettingValue* v = Find(name);
  if (!v || v->type != TSettingValue::EType::Binary) return std::nullopt;
  return v->binary;
}

// Replacing an existing entry keeps its stored spelling. Writing "version" over "Version" changes
// the value but not the name.
void CSettingsStore::Write(StringView name, TSettingValue value) {
  auto it = m_values.find(name);
  if (it == m_values.end()) m_values.emplace(String(name), std::move(value));
  else it->second = std::move(value);
}

void CSettingsStore::WriteInt(StringView name, std::int32_t value) { Write(name, TSettingValue::Integer(value)); }
void CSettingsStore::WriteString(StringView name, StringView value) { Write(name, TSettingValue::Text(String(value))); }
void CSettingsStore::WriteBinary(StringView name, std::vector<std::uint8_t> value) {
  Write(name, TSettingValue::Bytes(std::move(value)));
}

// Returns false when nothing under that name, in any case, existed.
bool CSettingsStore::Remove(StringView name) {
  auto it = m_values.find(name);
  if (it == m_values.end()) return false;
  m_values.erase(it);
  return true;
}

std::vector<TSettingEntry> CSettingsStore::Entries() const {
  return std::vector<TSettingEntry>(m_values.begin(), m_values.end());
}

}  // namespace morvane
