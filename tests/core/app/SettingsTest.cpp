/*
 * Covers the settings layer. It tests how value names are derived from display names, and how
 * colours, point sizes, recent lists and options are written into a CSettingsStore and read back.
 * The file tests use a fixture whose TSettingsPaths point into a temporary directory: a user
 * store, another program's family store, machine-wide files and an import file. They show what
 * CSettings::Load does with each. A damaged user store is moved aside, and a family store is taken
 * over on the first run. Machine files contribute binary values only, and an import file is
 * applied when new or changed.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/app/RegFile.h"
#include "core/app/Settings.h"
#include "core/base/Files.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

TEST(SettingsNamesTest, ValueNamesDeriveFromDisplayNames) {
  // The cases show a trailing word Font dropped and the remaining words joined without spaces,
  // with the slash kept.
  EXPECT_EQ(ItemKeyStem(u"Editor Font"), u"Editor");
  EXPECT_EQ(ItemKeyStem(u"Text Background"), u"TextBackground");
  EXPECT_EQ(ItemKeyStem(u"Data Type / Function"), u"DataType/Function");
  EXPECT_EQ(ItemKeyStem(u"Null Value"), u"NullValue");
  EXPECT_EQ(ItemKeyStem(u"Font"), u"Font");  // a lone word is not cut away

  CSettingsStore store;
  // Font item 0 stores two values, name and size, under Font plus the stem plus Name or Size.
  WriteFontItem(store, 0, TFont{u"DejaVu Sans Mono", 9.5});
  WriteColorItem(store, 1, Rgb(1, 2, 3));  // the first "*" item under "Text": stores nothing
  WriteColorItem(store, 5, Rgb(1, 2, 3));  // "Text Background"
  std::set<String> names;
  for (const auto& [name, value] : store.Entries()) names.insert(name);
  // Exactly these three names prove that colour item 1 stored nothing.
  EXPECT_EQ(names, (std::set<String>{u"FontEditorName", u"FontEditorSize", u"ColorTextBackground"}));
}

TEST(SettingsNamesTest, SixtyColourItemsWithAliasesFollowingTheirNamedItem) {
  int named = 0;
  for (int i = 0; i < kColorItemCount; ++i) {
    const TColorItem& item = ColorItem(i);
    // A named item has a negative nAliasOf and a name; an alias points back to an earlier named
    // item, never to another alias.
    if (item.nAliasOf < 0) {
      ++named;
      ASSERT_NE(item.pszName, nullptr);
    } else {
      EXPECT_LT(item.nAliasOf, i);
      EXPECT_EQ(ColorItem(item.nAliasOf).nAliasOf, -1);
    }
  }
  EXPECT_EQ(named, 36);

  // "Alternate Background" carries five unnamed items: changing it changes them all.
  int alternate = -1;
  for (int i = 0; i < kColorItemCount; ++i)
    if (ColorItem(i).pszName && StringView(ColorItem(i).pszName) == u"Alternate Background") alternate = i;
  ASSERT_GE(alternate, 0);
  CSettings settings;
  // Writing through the alias at offset 3 changes the named item and all five aliases, offsets 0
  // to 5, but not offset 6.
  settings.SetColor(alternate + 3, Rgb(10, 20, 30));  // through an alias
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(settings.Color(alternate + k), Rgb(10, 20, 30)) << k;
  EXPECT_NE(settings.Color(alternate + 6), Rgb(10, 20, 30));
}

TEST(SettingsValuesTest, ColoursKeepSystemColourZero) {
  for (TColor c : {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(1, 2, 3), SystemColor(0), SystemColor(8), SystemColor(16)}) {
    // Encode then decode must return each plain RGB colour and each system colour unchanged.
    EXPECT_EQ(DecodeColor(EncodeColor(c)), c);
  }
  EXPECT_EQ(EncodeColor(SystemColor(8)), -8);  // as older stores wrote it
  // Encoding system colour n as -n, as for colour 8, would give 0 for colour 0, so that colour
  // needs a code distinct from black's.
  EXPECT_NE(EncodeColor(SystemColor(0)), EncodeColor(Rgb(0, 0, 0)));
  // A negative stored value is read as the system colour of its magnitude.
  EXPECT_EQ(DecodeColor(-13), SystemColor(13));
}

TEST(SettingsValuesTest, PointSizesWithoutTheLocale) {
  // Sizes are written with a point whatever the locale and with one decimal, so 13 prints as 13.0.
  EXPECT_EQ(FormatPointSize(9.5), u"9.5");
  EXPECT_EQ(FormatPointSize(13), u"13.0");
  // At half-point resolution 9.74 lies nearer 9.5 than 10.0.
  EXPECT_EQ(FormatPointSize(9.74), u"9.5");  // half-point resolution
  EXPECT_EQ(ParsePointSize(u"9.5"), 9.5);
  EXPECT_EQ(ParsePointSize(u"9,5"), 9.5);  // written under a comma locale
  EXPECT_FALSE(ParsePointSize(u"big"));
  // Text that is not a number, and negative sizes, give no value.
  EXPECT_FALSE(ParsePointSize(u"-3"));

  CSettingsStore store;
  WriteFontItem(store, 1, TFont{u"Arial", 9.5});
  EXPECT_EQ(ReadFontItem(store, 1), (TFont{u"Arial", 9.5}));
  store.WriteString(u"FontGridSize", u"garbage");
  // An unreadable size falls back to the item's default size.
  EXPECT_EQ(ReadFontItem(store, 1).dPoints, FontItem(1).defaultFont.dPoints);
}

TEST(SettingsValuesTest, RecentConnectionStringsNeverHoldPasswords) {
  CSettingsStore store;
  std::vector<String> list;
  for (int i = 0; i < 10; ++i) AddRecent(list, u"DSN=db" + FormatInt64(i) + u";PWD=secret;UID=u");
  AddRecent(list, u"DSN=db5;PWD=secret;UID=u");  // moves to the front, no duplicate
  // Ten entries plus one repeat leave eight, the newest first.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], u"DSN=db5;PWD=secret;UID=u");
  WriteRecentList(store, kSourceConnectionList, list);
  // The list in memory still holds passwords; only what is written to the store has them removed.
  for (const auto& [name, value] : store.Entries()) EXPECT_EQ(value.strValue.find(u"secret"), String::npos);
  const auto back = ReadRecentList(store, kSourceConnectionList);
  ASSERT_EQ(back.size(), 8u);
  EXPECT_EQ(back[0], u"DSN=db5;UID=u");

  // A value stored by an older version still reads without its password.
  store.WriteString(u"TargetConnectionString0", u"DSN=x;Password={p;w}");
  // The braced value is removed whole, the ';' inside it included.
  EXPECT_EQ(ReadRecentList(store, kTargetConnectionList), std::vector<String>{u"DSN=x"});

  // Search texts are kept as typed; a shorter list removes the stale tail.
  WriteRecentList(store, kSearchList, {u"PWD=literal", u"b"});
  // Writing one entry after two must drop the stale second value, or reading would return both.
  WriteRecentList(store, kSearchList, {u"only"});
  EXPECT_EQ(ReadRecentList(store, kSearchList), std::vector<String>{u"only"});
  WriteRecentList(store, kSearchList, {u"PWD=literal"});
  // Search texts are not treated as connection strings, so PWD= survives here.
  EXPECT_EQ(ReadRecentList(store, kSearchList), std::vector<String>{u"PWD=literal"});
}

TEST(SettingsValuesTest, OptionsRoundTripUnderUniqueNames) {
  const auto names = OptionValueNames();
  // Every option has its own value name, so no two options overwrite the same store entry.
  EXPECT_EQ(std::set<String>(names.begin(), names.end()).size(), names.size());

  TOptions changed;
  changed.bAutoListMembers = false;
  changed.nLineNumberWidth = -5;
  changed.strStatementDelimiter = u"@";
  changed.cCsvDelimiter = u';';
  changed.nLoadMask = 0x20040;
  // Values at the edges: a negative width, INT32_MAX and a mask with high bits set.
  changed.nBreakSelectList = INT32_MAX;
  changed.strNullText = u"<NULL>";
  CSettingsStore store;
  WriteOptions(store, changed);
  TOptions back;
  ReadOptions(store, back);
  EXPECT_FALSE(back.bAutoListMembers);
  EXPECT_EQ(back.nLineNumberWidth, -5);
  EXPECT_EQ(back.strStatementDelimiter, u"@");
  EXPECT_EQ(back.cCsvDelimiter, u';');
  EXPECT_EQ(back.nLoadMask, 0x20040);
  EXPECT_EQ(back.nBreakSelectList, INT32_MAX);
  EXPECT_EQ(back.strNullText, u"<NULL>");

  // Absent values give the defaults; impossible ones are corrected.
  CSettingsStore odd;
  // A zero tab width is replaced by 4, a negative timeout by 0, and a delimiter longer than one
  // character by a comma.
  odd.WriteInt(u"EditorTabWidth", 0);
  odd.WriteInt(u"ConnectionTimeout", -5);
  odd.WriteString(u"OtherCsvDelimiter", u"too long");
  TOptions fixed;
  ReadOptions(odd, fixed);
  EXPECT_EQ(fixed.nTabSize, 4);
  EXPECT_EQ(fixed.nTimeout, 0);
  EXPECT_EQ(fixed.cCsvDelimiter, u',');
  // The masks were never written, so their defaults come back.
  EXPECT_EQ(fixed.nLoadMask, 0x5FFC0);
  EXPECT_EQ(fixed.nDetailMask, 0x5FF80);
}

TEST(SettingsValuesTest, VersionsCompareNumerically) {
  // Components compare as numbers: 10 beats 4, missing parts count as zero, and an empty string
  // sorts below 0.1. Also 2.9 sorts below 10.0 even though it would sort after it as text.
  EXPECT_GT(CompareVersions(u"3.10", u"3.4"), 0);
  EXPECT_EQ(CompareVersions(u"3.4", u"3.4.0"), 0);
  EXPECT_LT(CompareVersions(u"", u"0.1"), 0);
  EXPECT_LT(CompareVersions(u"2.9", u"10.0"), 0);
  // ShortVersion keeps the first two components and leaves a single one alone.
  EXPECT_EQ(ShortVersion(u"3.4.6"), u"3.4");
  EXPECT_EQ(ShortVersion(u"7"), u"7");
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four locations sit inside the temporary directory, so no real configuration is read or
    // written.
    paths.userFile = dir.Path() / "config" / "morvane" / "settings.reg";
    paths.familyFile = dir.Path() / "config" / "calvaro" / "settings.reg";
    paths.machineFiles = {dir.Path() / "etc" / "morvane" / "settings.reg"};
    paths.importFile = dir.Path() / "bin" / "morvane.reg";
  }
  // Load also sets the process-wide options read through COptions::Current, so each test resets
  // them.
  void TearDown() override { COptions::Reset(); }

  static void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // An ASSERT in this void helper only leaves the helper; the calling test carries on.
    ASSERT_TRUE(WriteFileAtomically(file, bytes));
  }
  static std::string RegFile(StringView key, const std::string& body) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\" + Utf16ToUtf8(key) +
           "\\Settings]\n" + body;
  }

  test::CTempDir dir;
  TSettingsPaths paths;
};

TEST_F(SettingsFilesTest, StoreSavesAtomicallyPrivatelyAndReadsBack) {
  CSettingsStore store;
  store.WriteInt(u"A", 7);
  store.WriteString(u"B", u"\u4E2D");
  store.WriteBinary(u"C", {1, 2, 3});
  String error;
  ASSERT_TRUE(store.SaveFile(paths.userFile, &error)) << Utf16ToUtf8(error);
  // SaveFile creates the missing folder with owner-only access, and the file with owner read and
  // write only.
  EXPECT_EQ(fs::status(paths.userFile.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(paths.userFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  CSettingsStore back;
  EXPECT_EQ(back.LoadFile(paths.userFile).status, CSettingsStore::TLoadResult::EStatus::Loaded);
  EXPECT_EQ(back.Entries(), store.Entries());
  EXPECT_EQ(back.ReadInt(u"a", 0), 7);  // names ignore case
}

// 20000 bytes is far past the limit the import parser enforces; the store's own load must still
// return them all.
TEST_F(SettingsFilesTest, StoreKeepsBinaryValuesBeyondTheImportLimit) {
  CSettingsStore store;
  std::vector<std::uint8_t> layout(20000);
  for (std::size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<std::uint8_t>(i * 13);
  store.WriteBinary(u"View State", layout);
  ASSERT_TRUE(store.SaveFile(paths.userFile));
  CSettingsStore back;
  EXPECT_EQ(back.LoadFile(paths.userFile).status, CSettingsStore::TLoadResult::EStatus::Loaded);
  EXPECT_EQ(back.ReadBinary(u"View State"), layout);
}

TEST_F(SettingsFilesTest, DamagedStoreIsKeptAsideAndReportedNotOverwritten) {
  Put(paths.userFile, "this is not a settings file");
  CSettings settings;
  // The damaged user store yields one message containing "damaged" and leaves default options in
  // force.
  const auto report = settings.Load(paths, u"0.1.0");
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_NE(report.messages[0].find(u"damaged"), String::npos);
  EXPECT_EQ(settings.Options().strNullText, u"(null)");  // defaults in force
  bool aside = false;
  for (const auto& e : fs::directory_iterator(paths.userFile.parent_path())) {
    // The damaged file is renamed to a name starting settings.reg.corrupt-, with its contents
    // unchanged.
    if (e.path().filename().string().rfind("settings.reg.corrupt-", 0) == 0) {
      aside = true;
      EXPECT_EQ(*ReadWholeFile(e.path()), "this is not a settings file");
    }
  }
  EXPECT_TRUE(aside);
  // Saving after the damage writes a fresh store, and the next Load reports nothing.
  ASSERT_TRUE(settings.Save(paths));
  CSettings again;
  EXPECT_TRUE(again.Load(paths, u"0.1.0").messages.empty());
}

TEST_F(SettingsFilesTest, FamilyStoreIsTakenOverOnTheFirstRunOnly) {
  Put(paths.familyFile, RegFile(u"Calvaro", "\"ResultNullText\"=\"<nil>\"\n\"Blob\"=hex:0a,0b\n"));
  {
    CSettings settings;
    // With no user store, the family store is read: this counts as both first run and migration,
    // and text and binary values are both taken over.
    const auto report = settings.Load(paths, u"0.1.0");
    EXPECT_TRUE(report.bFirstRun);
    EXPECT_TRUE(report.bMigrated);
    EXPECT_EQ(settings.Options().strNullText, u"<nil>");
    EXPECT_EQ(COptions::Current()->strNullText, u"<nil>");
    EXPECT_EQ(settings.Store().ReadBinary(u"Blob"), (std::vector<std::uint8_t>{0x0a, 0x0b}));
    settings.Options().strNullText = u"mine";
    ASSERT_TRUE(settings.Save(paths));
  }
  CSettings settings;
  // Once the user store exists, the family store is no longer read and the user's own value stays.
  const auto report = settings.Load(paths, u"0.1.0");
  EXPECT_FALSE(report.bFirstRun);
  EXPECT_FALSE(report.bMigrated);
  EXPECT_EQ(settings.Options().strNullText, u"mine");
}

TEST_F(SettingsFilesTest, ImportFileAppliesOnFirstRunAndWhenChangedOnly) {
  Put(paths.importFile, RegFile(u"Ostrelle", "\"ResultNullText\"=\"imported\"\n"));
  {
    CSettings settings;
    EXPECT_TRUE(settings.Load(paths, u"0.1.0").bImported);
    EXPECT_EQ(settings.Options().strNullText, u"imported");
    settings.Options().strNullText = u"user's own";
    ASSERT_TRUE(settings.Save(paths));
  }
  {
    CSettings settings;  // unchanged import file: the user's change stays
    // The second load sees the same import file and applies nothing, so the user's edit survives.
    EXPECT_FALSE(settings.Load(paths, u"0.1.0").bImported);
    EXPECT_EQ(settings.Options().strNullText, u"user's own");
    ASSERT_TRUE(settings.Save(paths));
  }
  Put(paths.importFile, RegFile(u"Ostrelle", "\"ResultNullText\"=\"imported again\"\n"));
  CSettings settings;
  // Changed contents make the import apply again.
  EXPECT_TRUE(settings.Load(paths, u"0.1.0").bImported);
  EXPECT_EQ(settings.Options().strNullText, u"imported again");
}

TEST_F(SettingsFilesTest, BadImportFileKeepsWhatCameBeforeTheErrorAndSaysSo) {
  Put(paths.importFile,
      RegFile(u"Ostrelle", "\"ResultNullText\"=\"first\"\n\"EditorTabWidth\"=dword:8\n\"Bad\"=nonsense\n"
                           "\"ResultDateFormat\"=\"never\"\n"));
  CSettings settings;
  const auto report = settings.Load(paths, u"0.1.0");
  // Entries before the bad line are applied and those after it are not, so the date pattern keeps
  // its default.
  EXPECT_EQ(report.messages, std::vector<String>{u"Invalid file format."});
  EXPECT_EQ(settings.Options().strNullText, u"first");
  EXPECT_EQ(settings.Options().nTabSize, 8);
  EXPECT_EQ(settings.Options().strDatePattern, u"yyyy-mm-dd");

  Put(paths.importFile, RegFile(u"SomebodyElse", "\"ResultNullText\"=\"x\"\n"));
  CSettings other;
  // A file for a key not among the accepted names gives the same message.
  EXPECT_EQ(other.Load(paths, u"0.1.0").messages, std::vector<String>{u"Invalid file format."});
}

TEST_F(SettingsFilesTest, MachineWideValuesCopyOnlyBinaryValues) {
  Put(paths.machineFiles[0], RegFile(u"Morvane", "\"View State\"=hex:01,02\n\"ResultNullText\"=\"machine\"\n"));
  CSettings settings;
  // Machine files supply only binary values; the text value there is ignored, leaving "(null)".
  EXPECT_TRUE(settings.Load(paths, u"0.1.0").bMachineCopied);
  EXPECT_EQ(settings.Store().ReadBinary(u"View State"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(settings.Options().strNullText, u"(null)");
}

TEST_F(SettingsFilesTest, VersionMarkerMovesForwardOnly) {
  {
    CSettings settings;
    settings.Load(paths, u"0.9.1");
    ASSERT_TRUE(settings.Save(paths));
  }
  {
    CSettings settings;
    settings.Load(paths, u"0.10.0");
    // The marker holds the short version: 0.10.0 gives 0.10, which counts as newer than 0.9
    // because parts compare as numbers.
    EXPECT_EQ(settings.Store().ReadString(CSettings::kVersionMarker, u""), u"0.10");
    ASSERT_TRUE(settings.Save(paths));
  }
  CSettings settings;
  settings.Load(paths, u"0.9.0");  // an older program does not move it back
  EXPECT_EQ(settings.Store().ReadString(CSettings::kVersionMarker, u""), u"0.10");
}

}  // namespace
}  // namespace morvane
