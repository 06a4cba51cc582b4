// The per-user settings store: the typed values of the "Settings" section, kept in one
// human-readable file ($XDG_CONFIG_HOME/morvane/settings.reg, registry-export syntax, so a
// copy of it is also a valid import file). Names compare case-insensitively.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "core/app/SettingValue.h"

namespace morvane {

class CSettingsStore {
 public:
  // The key name written into the store's file.
  static constexpr StringView kKeyName = u"Morvane";

  struct TLoadResult {
    enum class EStatus { Loaded, Missing, Corrupt, Unreadable };
    EStatus status = EStatus::Missing;
    String strMessage;                       // for Corrupt and Unreadable: what to tell the user once
    std::filesystem::path movedAside;        // for Corrupt: where the bad file now is
  };

  // Replaces the values with those of `file`. A missing file leaves the store empty. A file
  // that cannot be read as a settings file is renamed aside (never overwritten later) and the
  // store is left empty, so defaults are used.
  TLoadResult LoadFile(const std::filesystem::path& file);
  // Writes every value atomically (the folder is created private when missing).
  bool SaveFile(const std::filesystem::path& file, String* error = nullptr) const;

  std::int32_t ReadInt(StringView name, std::int32_t defaultValue) const;
  String ReadString(StringView name, StringView defaultValue) const;
  std::optional<std::vector<std::uint8_t>> ReadBinary(StringView name) const;
  const TSettingValue* Find(StringView name) const;

  void WriteInt(StringView name, std::int32_t value);
  void WriteString(StringView name, StringView value);
  void WriteBinary(StringView name, std::vector<std::uint8_t> value);
  void Write(StringView name, TSettingValue value);
  bool Remove(StringView name);
  void Clear() { m_values.clear(); }

  std::vector<TSettingEntry> Entries() const;
  bool IsEmpty() const { return m_values.empty(); }

 private:
  struct TNoCaseLess {
    using is_transparent = void;
    bool operator()(StringView a, StringView b) const { return CompareNoCase(a, b) < 0; }
  };
  std::map<String, TSettingValue, TNoCaseLess> m_values;
};

}  // namespace morvane
