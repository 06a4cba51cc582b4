/*
 * Keeps the program's settings: a typed name-value store plus the options, fonts and colours
 * decoded from it into CSettings. Load reads the user file, on a first run takes over the family's
 * older store, applies the import file and the first machine-wide file when their content stamps
 * changed, then decodes options, fonts and colours; Save writes those fields back into the store
 * and saves the file. Tables map each font, colour, option and recent-list slot to a stable value
 * name. Load and Save both finish by publishing the options through COptions::Publish.
 */
#include "core/app/Settings.h"

#include <cmath>
#include <variant>

#include "core/app/RegFile.h"
#include "core/base/ConnectionString.h"
#include "core/base/Files.h"
#include "core/base/Format.h"

namespace morvane {

namespace fs = std::filesystem;

// --- Fonts and colours -------------------------------------------------------------------

std::int32_t EncodeColor(TColor color) {
  // RGB colours are stored as non-negative 24-bit values and system colours as the negated index;
  // system index 0 cannot be told apart from RGB black when negated, so it is stored as INT32_MIN.
  // System 5 becomes -5 and DecodeColor maps -5 back to system 5.
  if (!color.bSystem) return static_cast<std::int32_t>(color.nValue & 0x00FFFFFF);
  if (color.nValue == 0) return INT32_MIN;
  return -static_cast<std::int32_t>(color.nValue & 0x7FFFFFFF);
}

TColor DecodeColor(std::int32_t stored) {
  if (stored == INT32_MIN) return SystemColor(0);
  if (stored < 0) return SystemColor(-stored);
  return TColor{false, static_cast<std::uint32_t>(stored) & 0x00FFFFFF};
}

namespace {

// The fonts: faces that every Linux desktop resolves (fontconfig aliases).
const TFontItem kFontItems[kFontItemCount] = {
    {u"Editor Font", {u"Monospace", 10.0}},
    {u"Grid Font", {u"Sans Serif", 10.5}},
    {u"Tooltip Font", {u"Sans Serif", 10.0}},
};

// One named item, then `aliases` unnamed items that share its stored colour.
struct TColorRow {
  const char16_t* name;
  int aliases;  // how many unnamed items follow it
  TColor color;
};

// The order of the "Font and Color" list.
constexpr TColorRow kColorRows[] = {
    {u"Text", 4, SystemColor(kSysWindowText)},
    {u"Text Background", 1, SystemColor(kSysWindow)},
    {u"Selected Text", 2, SystemColor(kSysHighlightText)},
    {u"Selected Text Background", 2, SystemColor(kSysHighlight)},
    {u"Inactive Selected Text Background", 2, SystemColor(kSysInactiveCaption)},
    {u"Bookmark Background", 1, Rgb(245, 245, 220)},
    {u"Alternate Background", 5, Rgb(245, 245, 245)},
    {u"Row", 0, SystemColor(kSysWindowText)},
    {u"Row Background", 0, SystemColor(kSysWindow)},
    {u"Grouped Value", 1, SystemColor(kSysHighlight)},
    {u"Grouped Value Background", 0, SystemColor(kSysWindow)},
    {u"Sorted Background", 0, Rgb(245, 245, 245)},
    {u"Null Value", 0, SystemColor(kSysHighlight)},
    {u"Indentation Margin", 0, Rgb(255, 228, 181)},
    {u"Indicator Margin", 0, SystemColor(kSysButtonShadow)},
    {u"Line Number", 0, Rgb(95, 158, 160)},
    {u"Error", 0, Rgb(255, 0, 0)},
    {u"Comment", 1, Rgb(0, 128, 0)},
    {u"Echo", 0, Rgb(128, 128, 128)},
    {u"Data Type / Function", 1, Rgb(128, 128, 0)},
    {u"Number", 0, Rgb(128, 128, 128)},
    {u"Keyword", 0, Rgb(0, 0, 255)},
    {u"String", 0, Rgb(128, 0, 128)},
    {u"Highlight References", 0, SystemColor(kSysButtonFace)},
    {u"Highlight Declaration", 0, Rgb(250, 250, 210)},
    {u"Highlight Error", 0, Rgb(255, 192, 203)},
    {u"XML Attribute Name", 0, Rgb(255, 0, 0)},
    {u"XML Attribute Value", 0, Rgb(0, 0, 255)},
    {u"XML Comment", 0, Rgb(0, 128, 0)},
    {u"XML CData", 0, Rgb(105, 105, 105)},
    {u"XML Element Name", 0, Rgb(128, 0, 0)},
    {u"XML Operator", 0, Rgb(0, 0, 255)},
    {u"XML String", 1, Rgb(0, 0, 255)},
    {u"XML Tag Delimiter", 1, Rgb(0, 0, 255)},
    {u"Track Changes Before Save", 1, Rgb(255, 255, 0)},
    {u"Track Changes After Save", 1, Rgb(0, 255, 0)},
};

// Built once into a function-local static: rows expand in order, each alias recording its named
// item's index. "Text" with 4 aliases fills indices 0..4, items 1..4 pointing to 0, and "Text
// Background" becomes index 5.
const std::array<TColorItem, kColorItemCount>& ColorItems() {
  static const std::array<TColorItem, kColorItemCount> items = [] {
    std::array<TColorItem, kColorItemCount> out{};
    int n = 0;
    for (const auto& row : kColorRows) {
      const int named = n;
      out[static_cast<std::size_t>(n++)] = TColorItem{row.name, -1, row.color};
      for (int k = 0; k < row.aliases; ++k) out[static_cast<std::size_t>(n++)] = TColorItem{nullptr, named, row.color};
    }
    return out;
  }();
  return items;
}

// The value names come from ItemKeyStem: "Editor Font" gives "FontEditorName" and
// "FontEditorSize".
String FontNameValue(int index) { return u"Font" + ItemKeyStem(kFontItems[index].pszName) + u"Name"; }
String FontSizeValue(int index) { return u"Font" + ItemKeyStem(kFontItems[index].pszName) + u"Size"; }

}  // namespace

const TFontItem& FontItem(int index) { return kFontItems[index]; }
const TColorItem& ColorItem(int index) { return ColorItems()[static_cast<std::size_t>(index)]; }

// Removes one trailing " Font" or " Color" when something would remain, then every space:
// "Selected Text Background" gives "SelectedTextBackground", "Data Type / Function" gives
// "DataType/Function".
String ItemKeyStem(StringView displayName) {
  StringView name = Trim(displayName);
  for (StringView last : {StringView(u" Font"), StringView(u" Color")}) {
    if (name.size() > last.size() && name.substr(name.size() - last.size()) == last) {
      name = name.substr(0, name.size() - last.size());
      break;
    }
  }
  String stem;
  for (char16_t c : name)
    if (c != u' ') stem.push_back(c);
  return stem;
}

// Rounds to the nearest half point and prints one decimal: 10.26 doubles to 20.52, rounds to 21
// and prints "10.5"; 10.2 prints "10.0".
String FormatPointSize(double points) {
  const double half = std::round(points * 2.0) / 2.0;
  return Format(u"%.1f", half);
}

// A comma is accepted as decimal separator; values that are not finite, not positive or above 1000
// are rejected, the rest rounded to half points, so "10,4" gives 10.5.
std::optional<double> ParsePointSize(StringView text) {
  String t(Trim(text));
  for (auto& c : t)
    if (c == u',') c = u'.';
  auto value = ParseDouble(t);
  if (!value || !std::isfinite(*value) || *value <= 0 || *value > 1000) return std::nullopt;
  return std::round(*value * 2.0) / 2.0;
}

TFont ReadFontItem(const CSettingsStore& store, int index) {
  const TFont& def = kFontItems[index].defaultFont;
  TFont font;
  font.strFace = store.ReadString(FontNameValue(index), def.strFace);
  // An empty stored face and a missing or invalid size each fall back to the item's default
  // separately.
  if (font.strFace.empty()) font.strFace = def.strFace;
  const String size = store.ReadString(FontSizeValue(index), u"");
  font.dPoints = ParsePointSize(size).value_or(def.dPoints);
  return font;
}

void WriteFontItem(CSettingsStore& store, int index, const TFont& font) {
  store.WriteString(FontNameValue(index), font.strFace);
  store.WriteString(FontSizeValue(index), FormatPointSize(font.dPoints));
}

// An alias reads the value of its named item, so every alias shows the same stored colour; a
// missing or non-integer value gives the item's default.
TColor ReadColorItem(const CSettingsStore& store, int index) {
  const TColorItem* item = &ColorItem(index);
  if (item->nAliasOf >= 0) item = &ColorItem(item->nAliasOf);
  const TSettingValue* v = store.Find(u"Color" + ItemKeyStem(item->pszName));
  if (!v || v->type != TSettingValue::EType::Integer) return item->defaultColor;
  return DecodeColor(v->nValue);
}

void WriteColorItem(CSettingsStore& store, int index, TColor color) {
  const TColorItem& item = ColorItem(index);
  // Aliases are not written: their colour is stored only under the named item.
  if (item.nAliasOf >= 0) return;
  store.WriteInt(u"Color" + ItemKeyStem(item.pszName), EncodeColor(color));
}

// --- Recent lists ------------------------------------------------------------------------

namespace {

// The pattern is compared by value; only these two lists have passwords redacted when read and
// written.
bool HoldsConnectionStrings(StringView pattern) {
  return pattern == kSourceConnectionList || pattern == kTargetConnectionList;
}

}  // namespace

// Reads kRecentListSize numbered slots via Format(pattern, i); empty slots are skipped, so gaps
// close up in the result.
std::vector<String> ReadRecentList(const CSettingsStore& store, StringView pattern) {
  std::vector<String> list;
  for (int i = 0; i < kRecentListSize; ++i) {
    String value = store.ReadString(Format(pattern, i), u"");
    if (HoldsConnectionStrings(pattern)) value = RedactPasswords(value);
    if (!value.empty()) list.push_back(std::move(value));
  }
  return list;
}

void WriteRecentList(CSettingsStore& store, StringView pattern, const std::vector<String>& list) {
  for (int i = 0; i < kRecentListSize; ++i) {
    const String name = Format(pattern, i);
    if (static_cast<std::size_t>(i) < list.size()) {
      store.WriteString(name, HoldsConnectionStrings(pattern) ? RedactPasswords(list[static_cast<std::size_t>(i)])
                                                              : list[static_cast<std::size_t>(i)]);
    } else {
      // Slots past the list's end are removed, so a shorter list leaves no older entries behind.
      store.Remove(name);
    }
  }
}

// Moves text to the front and drops its earlier copies before trimming to the size limit: adding
// "b" to [a, b, c] gives [b, a, c]; empty text is ignored.
void AddRecent(std::vector<String>& list, StringView text) {
  if (text.empty()) return;
  std::erase_if(list, [&](const String& s) { return s == text; });
  list.insert(list.begin(), String(text));
  if (list.size() > static_cast<std::size_t>(kRecentListSize)) list.resize(kRecentListSize);
}

// --- Options ------------------------------------------------------------------------------

namespace {

using TMember = std::variant<bool TOptions::*, int TOptions::*, String TOptions::*, char16_t TOptions::*>;

// The member pointer sits in a variant so ReadOptions and WriteOptions can choose the storage form
// by the field's type.
struct TOptionRow {
  const char16_t* name;
  TMember member;
};

// One stable value name per option. Integers and switches are dwords, texts are strings, a
// single character is a one-character string.
const TOptionRow kOptionRows[] = {
    {u"EditorAutoListMembers", &TOptions::bAutoListMembers},
    {u"EditorShowReservedWords", &TOptions::nShowReservedWords},
    {u"EditorShowShortcuts", &TOptions::bShowShortcuts},
    {u"EditorShowMemberInfo", &TOptions::bShowMemberInfo},
    {u"EditorFilterMode", &TOptions::bFilterMode},
    {u"EditorUseWildcards", &TOptions::bUseWildcards},
    {u"EditorAutoParameterInfo", &TOptions::bAutoParameterInfo},
    {u"EditorAutoQuickInfo", &TOptions::bAutoQuickInfo},
    {u"EditorAutoIndent", &TOptions::bAutoIndent},
    {u"EditorAutoFormat", &TOptions::bAutoFormat},
    {u"EditorAlternateSearchMode", &TOptions::bAlternateSearchMode},
    {u"EditorHighlightSearchResult", &TOptions::bHighlightSearchResult},
    {u"EditorDrawMargin", &TOptions::bDrawMargin},
    {u"EditorLineNumberWidth", &TOptions::nLineNumberWidth},
    {u"EditorTabsToSpaces", &TOptions::bTabsToSpaces},
    {u"EditorTabWidth", &TOptions::nTabSize},
    {u"EditorReferenceHighlighting", &TOptions::nReferenceHighlighting},
    {u"ConnectionStayConnected", &TOptions::bStayConnected},
    {u"ConnectionLogExecutionDays", &TOptions::nLogExecutionDays},
    {u"ConnectionIsolationLevel", &TOptions::nIsolationLevel},
    {u"ConnectionTimeout", &TOptions::nTimeout},
    {u"ExplorerDoubleClick", &TOptions::nDoubleClickAction},
    {u"ScriptApplyChanges", &TOptions::bApplyChanges},
    {u"ScriptReplaceParameters", &TOptions::bReplaceParameters},
    {u"ScriptWarnAboutUpdates", &TOptions::bWarnAboutUpdates},
    {u"ScriptStopOnError", &TOptions::nStopOnError},
    {u"ScriptShowResultDialog", &TOptions::nShowResultDialog},
    {u"ScriptShowMessageView", &TOptions::nShowMessageView},
    {u"ScriptHighlightErrors", &TOptions::bHighlightErrors},
    {u"ScriptStatementDelimiter", &TOptions::strStatementDelimiter},
    {u"ScriptLineComment", &TOptions::strLineComment},
    {u"ScriptBlockComment", &TOptions::strBlockComment},
    {u"ScriptStringifyOperator", &TOptions::strStringifyOperator},
    {u"ResultAutoSizeColumns", &TOptions::bAutoSizeColumns},
    {u"ResultTabbedPane", &TOptions::bTabbedResults},
    {u"ResultSetFocus", &TOptions::nFocusResults},
    {u"ResultCopyWithHeader", &TOptions::nCopyWithHeader},
    {u"ResultNaturalSort", &TOptions::bNaturalSort},
    {u"ResultHorizontalSplitter", &TOptions::bHorizontalSplitter},
    {u"ResultEditable", &TOptions::bEditableResults},
    {u"ResultFormat", &TOptions::nResultFormat},
    {u"ResultIntegerGrouping", &TOptions::bGroupIntegers},
    {u"ResultDecimalGrouping", &TOptions::bGroupDecimals},
    {u"ResultDateFormat", &TOptions::strDatePattern},
    {u"ResultTimeFormat", &TOptions::strTimePattern},
    {u"ResultTimestampFormat", &TOptions::strTimestampPattern},
    {u"ResultNullText", &TOptions::strNullText},
    {u"ResultFloatFormat", &TOptions::strDoubleFormat},
    {u"ResultAggregate", &TOptions::nAggregateKind},
    {u"ResultMaxColumnWidth", &TOptions::nMaxColumnWidthChars},
    {u"FormatBreakBeforeComma", &TOptions::bBreakBeforeComma},
    {u"FormatKeywordCase", &TOptions::nKeywordCase},
    {u"FormatAliasCase", &TOptions::nAliasCase},
    {u"FormatVariableCase", &TOptions::nVariableCase},
    {u"FormatOtherCase", &TOptions::nOtherCase},
    {u"FormatStandardDictionary", &TOptions::strStandardDictionary},
    {u"FormatUserDictionary", &TOptions::strUserDictionary},
    {u"OtherIsRTLLayout", &TOptions::nRtlLayout},
    {u"OtherAlternateTheme", &TOptions::bAlternateTheme},
    {u"OtherCsvDelimiter", &TOptions::cCsvDelimiter},
    {u"OtherTempFilePath", &TOptions::strTempFilePath},
    {u"SyncTempTablePrefix", &TOptions::strTempTablePrefix},
    {u"SyncColumnOrder", &TOptions::bSyncColumnOrder},
    {u"SyncKeepTargetTablespaces", &TOptions::bSyncKeepTargetTablespaces},
    {u"DataCompareKeepEqualRows", &TOptions::bKeepEqualRows},
};

// Options held in 32-bit fields of their own type.
struct TInt32Row {
  const char16_t* name;
  std::int32_t TOptions::*member;
};

// These 32-bit fields are read and written as dwords, like the int options.
const TInt32Row kInt32Rows[] = {
    {u"ExplorerLoadMask", &TOptions::nLoadMask},
    {u"ExplorerDetailMask", &TOptions::nDetailMask},
    {u"FormatBreakUpdateList", &TOptions::nBreakUpdateList},
    {u"FormatBreakSelectList", &TOptions::nBreakSelectList},
    {u"FormatBreakGroupOrderList", &TOptions::nBreakGroupOrderList},
    {u"FormatBreakColumnList", &TOptions::nBreakColumnList},
    {u"FormatBreakValueList", &TOptions::nBreakValueList},
    {u"FormatBreakInList", &TOptions::nBreakInList},
};

}  // namespace

// Each field's current value is the default for a missing name, so the caller must fill o with
// defaults first, as Load does with TOptions{}. A switch is true for any nonzero dword; a
// character option changes only when exactly one character is stored.
void ReadOptions(const CSettingsStore& store, TOptions& o) {
  for (const auto& row : kOptionRows) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(o.*member)>;
          if constexpr (std::is_same_v<T, bool>) {
            o.*member = store.ReadInt(row.name, o.*member ? 1 : 0) != 0;
          } else if constexpr (std::is_same_v<T, int>) {
            o.*member = store.ReadInt(row.name, o.*member);
          } else if constexpr (std::is_same_v<T, String>) {
            o.*member = store.ReadString(row.name, o.*member);
          } else {
            const String text = store.ReadString(row.name, String(1, o.*member));
            if (text.size() == 1) o.*member = text[0];
          }
        },
        row.member);
  }
  for (const auto& row : kInt32Rows) o.*row.member = store.ReadInt(row.name, o.*row.member);
  // Out-of-range values are corrected after reading: a tab size of zero or less returns to the
  // default, a negative timeout becomes 0.
  if (o.nTabSize <= 0) o.nTabSize = TOptions{}.nTabSize;
  if (o.nTimeout < 0) o.nTimeout = 0;
}

// Mirrors ReadOptions: switches as 1 or 0, characters as one-character strings, so each value
// reads back as written.
void WriteOptions(CSettingsStore& store, const TOptions& o) {
  for (const auto& row : kOptionRows) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(o.*member)>;
          if constexpr (std::is_same_v<T, bool>) {
            store.WriteInt(row.name, o.*member ? 1 : 0);
          } else if constexpr (std::is_same_v<T, int>) {
            store.WriteInt(row.name, o.*member);
          } else if constexpr (std::is_same_v<T, String>) {
            store.WriteString(row.name, o.*member);
          } else {
            store.WriteString(row.name, String(1, o.*member));
          }
        },
        row.member);
  }
  for (const auto& row : kInt32Rows) store.WriteInt(row.name, o.*row.member);
}

// Names in table order: the option rows first, then the 32-bit rows.
std::vector<String> OptionValueNames() {
  std::vector<String> names;
  for (const auto& row : kOptionRows) names.emplace_back(row.name);
  for (const auto& row : kInt32Rows) names.emplace_back(row.name);
  return names;
}

// --- Versions -----------------------------------------------------------------------------

int CompareVersions(StringView a, StringView b) {
  // Compares dot-separated numbers one by one; non-digits inside a component are ignored and a
  // missing component counts as 0, so "1.2" equals "1.2.0", "1.2a" equals "1.2" and "1.10" is
  // above "1.9". Growth stops once a component reaches 10^12, which keeps it from overflowing.
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    auto component = [](StringView s, std::size_t& k) {
      std::uint64_t n = 0;
      while (k < s.size() && s[k] >= u'0' && s[k] <= u'9') {
        if (n < 1000000000000ULL) n = n * 10 + static_cast<unsigned>(s[k] - u'0');
        ++k;
      }
      while (k < s.size() && s[k] != u'.') ++k;  // anything else in a component is ignored
      if (k < s.size()) ++k;
      return n;
    };
    const std::uint64_t x = component(a, i), y = component(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

String ShortVersion(StringView version) {
  const auto first = version.find(u'.');
  if (first == StringView::npos) return String(version);
  const auto second = version.find(u'.', first + 1);
  return String(version.substr(0, second));
}

// --- Load and save -----------------------------------------------------------------------

TSettingsPaths DefaultSettingsPaths(const fs::path& executable) {
  // One machine file per system config folder, in that folder order; the import file is the
  // executable's path with its extension replaced by ".reg", and an empty executable leaves it
  // empty so Load skips it.
  TSettingsPaths paths;
  paths.userFile = UserConfigHome() / "morvane" / "settings.reg";
  paths.familyFile = UserConfigHome() / "calvaro" / "settings.reg";
  for (const auto& dir : SystemConfigDirs()) paths.machineFiles.push_back(dir / "morvane" / "settings.reg");
  if (!executable.empty()) {
    paths.importFile = executable;
    paths.importFile.replace_extension(".reg");
  }
  return paths;
}

namespace {

// A stamp that changes whenever a file's content changes (64-bit FNV-1a of the bytes).
String ContentStamp(std::string_view bytes) {
  // FNV-1a hash plus byte count, as "<16 hex digits>-<size>"; comparing it with the stamp stored
  // last time detects a changed file without keeping its content.
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return Format(u"%016llx-%llu", h, static_cast<unsigned long long>(bytes.size()));
}

}  // namespace

TSettingsLoadReport CSettings::Load(const TSettingsPaths& paths, StringView programVersion) {
  TSettingsLoadReport report;
  // The version is cut to two components before it is compared with or stored as the marker.
  m_strVersion = ShortVersion(programVersion);

  const auto loaded = m_store.LoadFile(paths.userFile);
  if (!loaded.strMessage.empty()) report.messages.push_back(loaded.strMessage);

  // The marker is read before anything is merged, so a store without it counts as a first run.
  const String marker = m_store.ReadString(kVersionMarker, u"");
  report.bFirstRun = marker.empty();

  // First run: take over the family's older store, keeping each value's type.
  if (report.bFirstRun && !paths.familyFile.empty()) {
    // An unreadable family file is skipped; its values keep their stored types, and bMigrated is
    // set only when at least one entry was taken.
    if (auto bytes = ReadWholeFile(paths.familyFile)) {
      TRegFileContent family = ParseRegFile(*bytes, {u"Calvaro"});
      for (auto& [name, value] : family.entries) m_store.Write(name, std::move(value));
      report.bMigrated = !family.entries.empty();
    }
  }

  // The import file beside the program: on the first run, and again whenever it changed.
  if (!paths.importFile.empty()) {
    if (auto bytes = ReadWholeFile(paths.importFile)) {
      const String stamp = ContentStamp(*bytes);
      // On a first run the file applies regardless of the stamp. Entries read before a parse error
      // are still applied and the stamp is stored, so a faulty file is not applied again until its
      // content changes; the report carries the message.
      if (report.bFirstRun || m_store.ReadString(kImportStamp, u"") != stamp) {
        TRegFileContent content = ParseRegFile(*bytes, {u"Ostrelle", CSettingsStore::kKeyName});
        for (auto& [name, value] : content.entries) m_store.Write(name, std::move(value));
        if (!content.bOk) report.messages.emplace_back(u"Invalid file format.");
        m_store.WriteString(kImportStamp, stamp);
        report.bImported = true;
      }
    }
  }

  // Machine-wide defaults: their binary values, on the first run or when the file changed.
  for (const auto& file : paths.machineFiles) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) continue;
    const String stamp = ContentStamp(*bytes);
    if (report.bFirstRun || m_store.ReadString(kMachineStamp, u"") != stamp) {
      // Only binary values are taken from this file. The loop stops at the first readable machine
      // file even when its stamp is unchanged.
      TRegFileContent content = ParseRegFile(*bytes, {CSettingsStore::kKeyName});
      for (auto& [name, value] : content.entries)
        if (value.type == TSettingValue::EType::Binary) m_store.Write(name, std::move(value));
      m_store.WriteString(kMachineStamp, stamp);
      report.bMachineCopied = true;
    }
    break;  // the first machine-wide file found is the one that counts
  }

  // ReadOptions uses the current values as defaults, so they are reset to TOptions{} first.
  m_options = TOptions{};
  ReadOptions(m_store, m_options);
  for (int i = 0; i < kFontItemCount; ++i) m_fonts[static_cast<std::size_t>(i)] = ReadFontItem(m_store, i);
  for (int i = 0; i < kColorItemCount; ++i) m_colors[static_cast<std::size_t>(i)] = ReadColorItem(m_store, i);

  // The marker only moves forward: an older one is replaced, a newer one kept, so marker "5.4"
  // stays when this program is "5.3".
  if (marker.empty() || CompareVersions(marker, m_strVersion) < 0) m_store.WriteString(kVersionMarker, m_strVersion);
  COptions::Publish(m_options);
  return report;
}

// An alias resolves to its named item's slot, so reading or setting any alias shares one colour
// with the named item and its other aliases.
TColor CSettings::Color(int index) const {
  const TColorItem& item = ColorItem(index);
  return m_colors[static_cast<std::size_t>(item.nAliasOf >= 0 ? item.nAliasOf : index)];
}

void CSettings::SetColor(int index, TColor color) {
  const TColorItem& item = ColorItem(index);
  m_colors[static_cast<std::size_t>(item.nAliasOf >= 0 ? item.nAliasOf : index)] = color;
}

// Fields go into the store before the file is written; the result and the error text come from
// SaveFile.
bool CSettings::Save(const TSettingsPaths& paths, String* error) {
  WriteOptions(m_store, m_options);
  for (int i = 0; i < kFontItemCount; ++i) WriteFontItem(m_store, i, m_fonts[static_cast<std::size_t>(i)]);
  for (int i = 0; i < kColorItemCount; ++i) WriteColorItem(m_store, i, m_colors[static_cast<std::size_t>(i)]);
  const String marker = m_store.ReadString(kVersionMarker, u"");
  if (marker.empty() || CompareVersions(marker, m_strVersion) < 0) m_store.WriteString(kVersionMarker, m_strVersion);
  COptions::Publish(m_options);
  return m_store.SaveFile(paths.userFile, error);
}

}  // namespace morvane
