// The program's settings: fonts and colours under names derived from their display names,
// recent lists, every option of TOptions under a stable value name, and the load sequence
// (first-run migration, the import file beside the program, machine-wide values, the
// version marker).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/app/SettingsStore.h"
#include "core/base/Options.h"

namespace morvane {

// --- Fonts and colours -----------------------------------------------------------------

// A colour: an RGB value (0x00BBGGRR) or a system colour by number.
struct TColor {
  bool bSystem = false;
  std::uint32_t nValue = 0;
  friend bool operator==(const TColor&, const TColor&) = default;
};
inline constexpr TColor Rgb(int r, int g, int b) {
  return TColor{false, static_cast<std::uint32_t>(r | (g << 8) | (b << 16))};
}
inline constexpr TColor SystemColor(int n) { return TColor{true, static_cast<std::uint32_t>(n)}; }

// System colour numbers used by the defaults.
enum ESystemColor {
  kSysInactiveCaption = 3,
  kSysWindow = 5,
  kSysWindowText = 8,
  kSysHighlight = 13,
  kSysHighlightText = 14,
  kSysButtonFace = 15,
  kSysButtonShadow = 16,
};

// Stored form: an RGB value as itself, system colour n as -n; system colour 0 (which -0
// cannot tell from black) as 0x80000000.
std::int32_t EncodeColor(TColor color);
TColor DecodeColor(std::int32_t stored);

struct TFont {
  String strFace;
  double dPoints = 0;  // half-point resolution
  friend bool operator==(const TFont&, const TFont&) = default;
};

struct TFontItem {
  const char16_t* pszName;
  TFont defaultFont;
};

// A colour item without a name of its own (nAliasOf >= 0) stores nothing and always shows
// the colour of the item it follows.
struct TColorItem {
  const char16_t* pszName;  // null for an alias
  int nAliasOf;             // index of the named item, or -1
  TColor defaultColor;
};

inline constexpr int kFontItemCount = 3;
inline constexpr int kColorItemCount = 60;
const TFontItem& FontItem(int index);
const TColorItem& ColorItem(int index);

// "Editor Font" -> "Editor", "Text Background" -> "TextBackground".
String ItemKeyStem(StringView displayName);

// "9.5", "10.0": one decimal, never the C locale. Reading also accepts "," as the point
// (files written under such a locale) and rounds to half points.
String FormatPointSize(double points);
std::optional<double> ParsePointSize(StringView text);

TFont ReadFontItem(const CSettingsStore& store, int index);
void WriteFontItem(CSettingsStore& store, int index, const TFont& font);
// An alias reads its named item.
TColor ReadColorItem(const CSettingsStore& store, int index);
// Writing an alias writes nothing.
void WriteColorItem(CSettingsStore& store, int index, TColor color);

// --- Recent lists ------------------------------------------------------------------------

inline constexpr int kRecentListSize = 8;
inline constexpr StringView kSearchList = u"Search%d";
inline constexpr StringView kReplaceList = u"Replace%d";
inline constexpr StringView kSourceConnectionList = u"SourceConnectionString%d";
inline constexpr StringView kTargetConnectionList = u"TargetConnectionString%d";

// Reads "<pattern>0" ... "<pattern>7", skipping empty values. The connection-string lists
// are always read and written without passwords.
std::vector<String> ReadRecentList(const CSettingsStore& store, StringView pattern);
void WriteRecentList(CSettingsStore& store, StringView pattern, const std::vector<String>& list);
// Puts `text` first, removing an equal entry, keeping at most eight.
void AddRecent(std::vector<String>& list, StringView text);

// --- Options ------------------------------------------------------------------------------

void ReadOptions(const CSettingsStore& store, TOptions& options);
void WriteOptions(CSettingsStore& store, const TOptions& options);
// Every value name the option table uses (for tests and tools).
std::vector<String> OptionValueNames();

// --- Versions --------------------------------------------------------------------------------

// Numeric, component by component: "3.10" is newer than "3.4"; missing components are 0.
int CompareVersions(StringView a, StringView b);
// "3.4.6" -> "3.4".
String ShortVersion(StringView version);

// --- Load and save ---------------------------------------------------------------------------

struct TSettingsPaths {
  std::filesystem::path userFile;                   // $XDG_CONFIG_HOME/morvane/settings.reg
  std::filesystem::path familyFile;                 // the product family's older store
  std::vector<std::filesystem::path> machineFiles;  // machine-wide defaults, first found wins
  std::filesystem::path importFile;                 // <program folder>/<program name>.reg
};

// The standard places for the program at `executable`.
TSettingsPaths DefaultSettingsPaths(const std::filesystem::path& executable);

struct TSettingsLoadReport {
  bool bFirstRun = false;       // the version marker was empty
  bool bMigrated = false;       // values were copied from the family store
  bool bImported = false;       // the import file was read (in whole or in part)
  bool bMachineCopied = false;  // machine-wide values were copied
  std::vector<String> messages; // to show once ("Invalid file format.", a damaged store...)
};

class CSettings {
 public:
  // The load sequence; `programVersion` is the program's full version text. Afterwards the
  // options are published as the process-wide snapshot.
  TSettingsLoadReport Load(const TSettingsPaths& paths, StringView programVersion);
  // Writes every option, font and colour item and the version marker, then the store's file.
  bool Save(const TSettingsPaths& paths, String* error = nullptr);

  CSettingsStore& Store() { return m_store; }
  const CSettingsStore& Store() const { return m_store; }
  TOptions& Options() { return m_options; }
  std::array<TFont, kFontItemCount>& Fonts() { return m_fonts; }
  // Colours of the named items; an alias resolves through `Color`.
  TColor Color(int index) const;
  void SetColor(int index, TColor color);

  static constexpr StringView kVersionMarker = u"Version";
  static constexpr StringView kImportStamp = u"ImportFileStamp";
  static constexpr StringView kMachineStamp = u"MachineSettingsStamp";

 private:
  CSettingsStore m_store;
  TOptions m_options;
  std::array<TFont, kFontItemCount> m_fonts;
  std::array<TColor, kColorItemCount> m_colors;
  String m_strVersion;
};

}  // namespace morvane
