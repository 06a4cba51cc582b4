/*
 * Checks the crash-recovery helpers. It covers how a document's backup file is named and how its
 * title is read back, which files in a backup folder PlanRecovery turns into recovery items, and
 * what FinishRecoveryItem leaves on disk. It also pins the default backup folder under
 * XDG_STATE_HOME with owner-only permissions, and which option changes NeedsRestart reports.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/app/Recovery.h"
#include "core/app/RestartNotice.h"
#include "core/base/Files.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

TEST(RecoveryTest, BackupNamesKeepTheDocumentsOwnNameAndTellFoldersApart) {
  // With no path the backup name is the document name plus ".Morvane.BAK", and BackupDocumentName
  // strips that suffix again.
  const String untitled = BackupFileName(u"Untitled3", {});
  EXPECT_EQ(untitled, u"Untitled3.Morvane.BAK");
  EXPECT_EQ(BackupDocumentName(untitled), u"Untitled3");

  const String a1 = BackupFileName(u"a.sql", "/home/u/one/a.sql");
  const String a2 = BackupFileName(u"a.sql", "/home/u/two/a.sql");
  // Two documents called a.sql in different folders must get different backup names, yet both read
  // back as plain a.sql.
  EXPECT_NE(a1, a2);
  EXPECT_EQ(BackupDocumentName(a1), u"a.sql");
  EXPECT_EQ(BackupDocumentName(a2), u"a.sql");
  EXPECT_EQ(BackupFileName(u"x", "/home/u/one/a.sql"), a1);  // the path decides, not the title

  // Names that look like a tag but are not one stay whole; a slash never makes a folder.
  EXPECT_EQ(BackupDocumentName(u"x~12.Morvane.BAK"), u"x~12");
  // Neither the short digit run above nor this sixteen-character run with a non-hex letter is
  // stripped as a tag.
  EXPECT_EQ(BackupDocumentName(u"x~0123456789abcdeg.Morvane.BAK"), u"x~0123456789abcdeg");
  // A slash becomes an underscore, so the backup always lands directly in the backup folder.
  EXPECT_EQ(BackupFileName(u"a/b", {}), u"a_b.Morvane.BAK");
  // ".." gets a leading underscore, giving "_.." plus the suffix, so the name is never a dot-only
  // path part.
  EXPECT_EQ(BackupFileName(u"..", {}), u"_...Morvane.BAK");
}

TEST(RecoveryTest, PlanListsBackupsWithTitlesAndTellsEmptyOnes) {
  test::CTempDir dir;
  const fs::path folder = dir.Path() / "backup";
  EXPECT_TRUE(PlanRecovery(folder).empty());  // no folder yet
  ASSERT_TRUE(CreatePrivateFolder(folder));
  WriteFile(folder / Utf16ToUtf8(BackupFileName(u"a.sql", "/w/a.sql")), "select 1;\n");
  WriteFile(folder / Utf16ToUtf8(BackupFileName(u"Untitled3", {})), "values 2;");
  WriteFile(folder / "Untitled4.Morvane.BAK", "");
  WriteFile(folder / "notes.txt", "not a backup");
  WriteFile(folder / ".Morvane.BAK", "no name");
  // The text file, the bare suffix with no name and the directory are all skipped, which leaves
  // three items.
  fs::create_directory(folder / "dir.Morvane.BAK");

  const auto plan = PlanRecovery(folder);
  ASSERT_EQ(plan.size(), 3u);
  // The test fixes this order, with both Untitled items ahead of a.sql, and each title gains "
  // (Recovered)".
  EXPECT_EQ(plan[0].strTitle, u"Untitled3 (Recovered)");
  EXPECT_FALSE(plan[0].bEmpty);
  EXPECT_EQ(plan[1].strTitle, u"Untitled4 (Recovered)");
  EXPECT_TRUE(plan[1].bEmpty);
  EXPECT_EQ(plan[2].strTitle, u"a.sql (Recovered)");
  EXPECT_FALSE(plan[2].bEmpty);
}

TEST(RecoveryTest, LoadedAndEmptyBackupsAreDeletedAFailedOneIsKept) {
  test::CTempDir dir;
  struct TCase {
    const char* name;
    std::string_view bytes;
    bool bLoaded;
    bool bRemains;
  };
  const TCase cases[] = {
      {"loaded.Morvane.BAK", "x", true, false},
      {"empty.Morvane.BAK", "", false, false},
      {"failed.Morvane.BAK", "x", false, true},
  };
  for (const auto& c : cases) WriteFile(dir.Path() / c.name, c.bytes);
  const auto plan = PlanRecovery(dir.Path());
  ASSERT_EQ(plan.size(), 3u);
  for (const auto& c : cases) {
    auto it = std::find_if(plan.begin(), plan.end(), [&](const TRecoveryItem& i) { return i.file.filename() == c.name; });
    ASSERT_NE(it, plan.end()) << c.name;
    EXPECT_TRUE(FinishRecoveryItem(*it, c.bLoaded)) << c.name;
    // Loaded and empty backups are deleted, while one whose load failed stays on disk.
    // FinishRecoveryItem reports success in all three cases.
    EXPECT_EQ(fs::exists(dir.Path() / c.name), c.bRemains) << c.name;
  }
}

TEST(RecoveryTest, BackupFolderIsPrivateUnderTheStateHome) {
  test::CTempDir dir;
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
  const fs::path folder = DefaultBackupFolder();
  // The variable is restored straight after the call, before any ASSERT can end the test early and
  // leave it changed for later tests.
  if (old) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(folder, dir.Path() / "morvane" / "backup");
  ASSERT_TRUE(CreatePrivateFolder(folder));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // Only the permission bits are compared: 0700 means the owner alone may read, write and enter
  // the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RestartNoticeTest, OnlyLayoutAndThemeNeedARestart) {
  const TOptions base;
  TOptions rtl = base;
  // Each change flips or shifts the default, so the test holds whatever defaults TOptions has.
  rtl.nRtlLayout = base.nRtlLayout == 1 ? 0 : 1;
  TOptions theme = base;
  theme.bAlternateTheme = !base.bAlternateTheme;
  TOptions tab = base;
  tab.nTabSize = base.nTabSize + 2;
  EXPECT_TRUE(NeedsRestart(base, rtl));
  EXPECT_TRUE(NeedsRestart(base, theme));
  EXPECT_FALSE(NeedsRestart(base, tab));
  EXPECT_FALSE(NeedsRestart(base, base));
  EXPECT_EQ(RestartNoticeText(u"Morvane"), u"Please restart Morvane in order to have new setting in effect");
}

}  // namespace
}  // namespace morvane
