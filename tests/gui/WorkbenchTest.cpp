/*
 * Drives the whole workbench through CCalvaroApp in end-to-end tests. Each fixture test starts the
 * app with settings and backup paths inside a temporary folder, and with a scripted prompter in
 * place of dialogs. CTestPrompter records every question, error and notice and returns whatever
 * answers the test has set, so tests can check both what was asked and what happened. Tests call
 * Start before touching MainFrame or DocManager, and Stop, which the destructor also runs, ends
 * the instance; calling Start again after Stop simulates a restart on the same files. Recovery,
 * saving, closing, settings persistence and command-line parsing are checked through the files
 * left on disk.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QMdiArea>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/app/Recovery.h"
#include "core/base/Files.h"
#include "gui/app/CalvaroApp.h"
#include "gui/app/CalvaroDocManager.h"
#include "gui/app/CalvaroView.h"
#include "gui/app/ChildFrame.h"
#include "gui/app/SettingsQt.h"
#include "gui/ui/MainFrame.h"
#include "support/TestEnv.h"

namespace morvane::gui {
namespace {

namespace fs = std::filesystem;

// Wraps the view's code units as QChar without any conversion, so it relies on StringView holding
// 16-bit units; the length comes from the view's size, not from a terminator.
QString Q(StringView s) { return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size())); }

// Opens in binary mode so the bytes land exactly as given, with no newline translation; an
// existing file is truncated.
void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// A file that cannot be read yields "<missing>", so a test expecting empty content still fails
// instead of matching a failed read.
std::string ReadFile(const fs::path& file) { return ReadWholeFile(file).value_or(std::string("<missing>")); }

// Answers every question the way a test sets it, and remembers what was asked.
class CTestPrompter : public IDocPrompter {
 public:
  // Every confirmation is accepted and recorded, so tests can see which questions came up.
  bool AskOkCancel(const String& message) override {
    questions.push_back(message);
    return true;
  }
  bool AskYesNo(const String& message) override {
    questions.push_back(message);
    return true;
  }
  void ShowError(const String& message) override { errors.push_back(message); }
  void ShowInformation(const QString& text) override { infos << text; }
  // Logs the window title it was asked about, then returns saveAnswer, which is Discard unless a
  // test sets Save or Cancel.
  ESaveAnswer AskSaveChanges(const QString& title) override {
    saveQuestions << title;
    return saveAnswer;
  }
  // An empty saveChoice acts as a cancelled file dialog; the encoding and line end passed in are
  // ignored, and only the proposed name is kept.
  std::optional<TSaveChoice> PromptSaveFileName(const QString& proposed, EEncoding, ELineEnd) override {
    proposedNames << proposed;
    return saveChoice;
  }
  QStringList PromptOpenFileNames() override { return openFiles; }

  std::vector<String> questions;
  std::vector<String> errors;
  QStringList infos;
  QStringList saveQuestions;
  QStringList proposedNames;
  ESaveAnswer saveAnswer = ESaveAnswer::Discard;
  std::optional<TSaveChoice> saveChoice;
  QStringList openFiles;
};

// Starts and ends the workbench on the test's own settings and backup folders.
class WorkbenchTest : public ::testing::Test {
 protected:
  // The application object is one shared instance; only the paths differ per test, all under this
  // test's temporary folder, and nothing starts until Start.
  WorkbenchTest() {
    app = CCalvaroApp::Instance();
    paths.userFile = dir.Path() / "config" / "morvane" / "settings.reg";
    paths.importFile = dir.Path() / "program" / "morvane.reg";
    backups = dir.Path() / "state" / "morvane" / "backup";
  }
  // Stops an instance that is still running, so a test that ends early does not leave the shared
  // app started.
  ~WorkbenchTest() override { Stop(); }

  // ASSERT_TRUE returns from this function on failure before bStarted is set, so a failed start is
  // never exited later.
  void Start(QStringList files = {}) {
    CCalvaroApp::TStartOptions options;
    options.settingsPaths = paths;
    options.backupFolder = backups;
    options.files = std::move(files);
    options.pPrompter = &prompter;
    ASSERT_TRUE(app->InitInstance(options));
    bStarted = true;
  }
  // Clearing the flag makes ExitInstance run at most once for each successful Start.
  void Stop() {
    if (bStarted) app->ExitInstance();
    bStarted = false;
  }
  QList<CChildFrame*> Documents() const { return app->DocManager()->Documents(); }

  test::CTempDir dir;
  CCalvaroApp* app = nullptr;
  TSettingsPaths paths;
  fs::path backups;
  CTestPrompter prompter;
  bool bStarted = false;
};

TEST_F(WorkbenchTest, StartsWithOneUntitledScriptInTheTabbedArea) {
  Start();
  ASSERT_NE(app->MainFrame(), nullptr);
  EXPECT_TRUE(app->MainFrame()->isVisible());
  EXPECT_EQ(app->MainFrame()->DocumentArea()->viewMode(), QMdiArea::TabbedView);
  ASSERT_EQ(Documents().size(), 1);
  EXPECT_EQ(Documents()[0]->Title(), "Untitled1");
  EXPECT_EQ(app->MainFrame()->windowTitle().toStdString(), "Untitled1 - Morvane");
  // The first script is numbered 1, and each NewDocument takes the next number.
  app->DocManager()->NewDocument();
  ASSERT_EQ(Documents().size(), 2);
  EXPECT_EQ(Documents()[1]->Title(), "Untitled2");
  EXPECT_TRUE(prompter.errors.empty());
  // The about text uses only the first two dot-separated parts of MORVANE_VERSION.
  EXPECT_EQ(CCalvaroApp::AboutText(), "Morvane Version " + QStringLiteral(MORVANE_VERSION).section('.', 0, 1));
  // The settings file exists after the start: the version marker was written.
  Stop();
  EXPECT_NE(ReadFile(paths.userFile).find("\"Version\"="), std::string::npos);
}

TEST_F(WorkbenchTest, CommandLineOpensScriptsInsteadOfAnUntitledOne) {
  const fs::path script = dir.Path() / "report.sql";
  WriteFile(script, "SELECT *\r\nFROM SYSIBM.SYSDUMMY1;\r\n");
  // The second path names a file that was never written; the start still succeeds and only one
  // window opens.
  Start({QString::fromStdString(script.string()), QString::fromStdString((dir.Path() / "missing.sql").string())});
  ASSERT_EQ(Documents().size(), 1);
  CChildFrame* frame = Documents()[0];
  EXPECT_EQ(frame->Title(), "report.sql");
  EXPECT_EQ(frame->Document().GetPath(), script);
  EXPECT_EQ(frame->Document().GetLine(1), u"FROM SYSIBM.SYSDUMMY1;");
  EXPECT_FALSE(frame->Document().IsModified());
  // The missing one is reported, not opened as an empty script.
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_NE(prompter.errors[0].find(u"missing.sql"), String::npos);
  // Opening the same file again shows its window.
  EXPECT_EQ(app->DocManager()->OpenDocument(QString::fromStdString(script.string())), frame);
  EXPECT_EQ(Documents().size(), 1);
  EXPECT_EQ(app->DocManager()->RecentFiles().value(0), QString::fromStdString(script.string()));
  // A recent file that went away is reported and leaves the list.
  Stop();
  fs::remove(script);
  // The recent list was written to the settings at Stop and read again at this Start, so the
  // deleted file is still listed.
  Start();
  EXPECT_EQ(app->DocManager()->RecentFiles().value(0), QString::fromStdString(script.string()));
  // Menu entries are found by object name; triggering the first one opens the newest recent file,
  // which now fails and adds the second error.
  app->MainFrame()->findChild<QAction*>("actionRecentFile1")->trigger();
  EXPECT_EQ(prompter.errors.size(), 2u);
  EXPECT_TRUE(app->DocManager()->RecentFiles().isEmpty()) << app->DocManager()->RecentFiles().join(",").toStdString();
}

TEST_F(WorkbenchTest, CommandLineOptionsAndFiles) {
  int exitCode = -1;
  // "--" ends option parsing, so "-b.sql" is taken as a file; exitCode staying at -1 means no exit
  // was requested.
  auto options = CCalvaroApp::DefaultStartOptions({"morvane", "a.sql", "--", "-b.sql"}, &exitCode);
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(options.files, (QStringList{"a.sql", "-b.sql"}));
  EXPECT_EQ(options.settingsPaths.importFile.filename(), "morvane.reg");
  // An unknown option sets exit code 2.
  CCalvaroApp::DefaultStartOptions({"morvane", "--no-such-option"}, &exitCode);
  EXPECT_EQ(exitCode, 2);
}

TEST_F(WorkbenchTest, RecoversBackupsAsModifiedDocumentsAndDeletesThem) {
  ASSERT_TRUE(CreatePrivateFolder(backups));
  // A saved script's backup name comes from BackupFileName applied to its name and full path; the
  // untitled backups here are named after their title plus ".Morvane.BAK".
  const fs::path saved = backups / Utf16ToUtf8(BackupFileName(u"a.sql", "/home/someone/a.sql"));
  const fs::path untitled = backups / "Untitled3.Morvane.BAK";
  const fs::path empty = backups / "Untitled4.Morvane.BAK";
  WriteFile(saved, "VALUES 1;\n");
  // A BOM followed by UTF-8 text, so the recovered document keeps the Utf8Bom encoding checked
  // below.
  WriteFile(untitled, "\xEF\xBB\xBFVALUES 'é';\n");
  // A zero-byte backup opens no window, so three backups give a count of two, yet it is deleted
  // along with the others.
  WriteFile(empty, "");
  const fs::path script = dir.Path() / "open.sql";
  WriteFile(script, "VALUES 0;\n");

  Start({QString::fromStdString(script.string())});
  EXPECT_EQ(app->RecoverDocuments(), 2);
  EXPECT_EQ(app->RecoverDocuments(), 0);  // once per process

  ASSERT_EQ(Documents().size(), 3);  // the script of the command line, then two more windows
  EXPECT_EQ(Documents()[0]->Title(), "open.sql");
  // The recovered windows follow the command-line script, with the untitled backup before the
  // saved one in this case.
  CChildFrame* untitledFrame = Documents()[1];
  CChildFrame* savedFrame = Documents()[2];
  EXPECT_EQ(untitledFrame->Title(), "Untitled3 (Recovered)");
  EXPECT_EQ(untitledFrame->Document().GetLine(0), u"VALUES 'é';");
  EXPECT_EQ(untitledFrame->Document().GetEncoding(), EEncoding::Utf8Bom);
  EXPECT_EQ(savedFrame->Title(), "a.sql (Recovered)");
  EXPECT_EQ(savedFrame->Document().GetLine(0), u"VALUES 1;");
  for (CChildFrame* f : {untitledFrame, savedFrame}) {
    EXPECT_TRUE(f->Document().IsModified());
    EXPECT_TRUE(f->Document().GetPath().empty());  // not bound to the backup
  }
  EXPECT_FALSE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(untitled));
  EXPECT_FALSE(fs::exists(empty));

  // Saving a recovered script asks for a file name, proposing the script's own name.
  prompter.saveChoice.reset();
  // With saveChoice empty, the name prompt is cancelled and the save returns false; a recovered
  // script has no path, so a name is asked for even without the Save As flag.
  EXPECT_FALSE(app->DocManager()->SaveDocument(*savedFrame, false));
  EXPECT_EQ(prompter.proposedNames, QStringList{"a.sql"});
  // Closing it asks to save.
  prompter.saveAnswer = IDocPrompter::ESaveAnswer::Cancel;
  // close returns false because the Cancel answer vetoes it; the question shows the title with its
  // "(Recovered)" suffix.
  EXPECT_FALSE(savedFrame->close());
  EXPECT_EQ(prompter.saveQuestions, QStringList{"a.sql (Recovered)"});
}

TEST_F(WorkbenchTest, RecoveryReusesTheUntouchedNewScript) {
  ASSERT_TRUE(CreatePrivateFolder(backups));
  WriteFile(backups / "Untitled7.Morvane.BAK", "VALUES 7;");
  Start();
  // The untouched Untitled1 from start-up is replaced by the recovered window rather than kept
  // beside it, so one document remains.
  EXPECT_EQ(app->RecoverDocuments(), 1);
  ASSERT_EQ(Documents().size(), 1);
  EXPECT_EQ(Documents()[0]->Title(), "Untitled7 (Recovered)");
  EXPECT_EQ(Documents()[0]->Document().GetLine(0), u"VALUES 7;");
  EXPECT_TRUE(Documents()[0]->Document().IsModified());
}

TEST_F(WorkbenchTest, NewScriptsNeverTakeARecoveredName) {
  ASSERT_TRUE(CreatePrivateFolder(backups));
  WriteFile(backups / "Untitled2.Morvane.BAK", "VALUES 2;");
  Start();
  ASSERT_EQ(app->RecoverDocuments(), 1);
  // Untitled1 was reused and numbering continues past the recovered Untitled2, so the two new
  // scripts become Untitled3 and Untitled4.
  app->DocManager()->NewDocument();
  app->DocManager()->NewDocument();
  QStringList names;
  for (CChildFrame* f : Documents()) names << f->BaseName();
  EXPECT_EQ(names, (QStringList{"Untitled2", "Untitled3", "Untitled4"}));
  // Every script gets its own backup, whatever its name.
  Documents()[1]->SetTitle("Untitled2", "Untitled2");
  EXPECT_EQ(app->WriteEmergencyBackups().size(), 3u);
  EXPECT_EQ(PlanRecovery(backups).size(), 3u);
}

TEST_F(WorkbenchTest, ABackupThatFailsToLoadIsKept) {
  ASSERT_TRUE(CreatePrivateFolder(backups));
  const fs::path unreadable = backups / "broken.sql~0123456789abcdef.Morvane.BAK";
  WriteFile(unreadable, "VALUES 8;");
  // Mode 0 removes every permission so that loading the backup fails; the check below skips the
  // test if reading still works.
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  if (ReadWholeFile(unreadable).has_value()) {
    ::chmod(unreadable.c_str(), 0600);
    GTEST_SKIP() << "this user reads files without read permission (root): no unreadable backup can be made";
  }
  Start();
  EXPECT_EQ(app->RecoverDocuments(), 0);
  ::chmod(unreadable.c_str(), 0600);
  EXPECT_EQ(Documents().size(), 1);  // the start-up script, still empty
  EXPECT_TRUE(Documents()[0]->IsPristine());
  EXPECT_TRUE(fs::exists(unreadable));
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_NE(prompter.errors[0].find(u"kept"), String::npos);
}

TEST_F(WorkbenchTest, SaveAsWritesTheChosenEncodingAndLineEnd) {
  Start();
  CChildFrame* frame = Documents()[0];
  // Focus goes to the editor before typing so the key events reach it; Return splits the text into
  // two lines.
  frame->View()->setFocus();
  QTest::keyClicks(frame->View(), "select 1");
  QTest::keyClick(frame->View(), Qt::Key_Return);
  QTest::keyClicks(frame->View(), "from t");
  EXPECT_TRUE(frame->Document().IsModified());
  EXPECT_TRUE(frame->isWindowModified());

  struct TCase {
    EEncoding encoding;
    ELineEnd lineEnd;
    std::string bytes;
  };
  const TCase cases[] = {
      {EEncoding::Utf8Bom, ELineEnd::CrLf, "\xEF\xBB\xBFselect 1\r\nfrom t"},
      {EEncoding::Utf8, ELineEnd::Lf, "select 1\nfrom t"},
      {EEncoding::Utf16Le, ELineEnd::Cr, std::string("\xFF\xFEs\0e\0l\0e\0c\0t\0 \0001\0\r\0f\0r\0o\0m\0 \0t\0", 32)},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path target = dir.Path() / ("saved" + std::to_string(n++) + ".sql");
    // Each pass answers the file dialog with a new target and with the case's encoding and line
    // end; true requests Save As.
    prompter.saveChoice = IDocPrompter::TSaveChoice{QString::fromStdString(target.string()), c.encoding, c.lineEnd};
    ASSERT_TRUE(app->DocManager()->SaveDocument(*frame, true));
    EXPECT_EQ(ReadFile(target), c.bytes) << target;
    EXPECT_EQ(frame->Title(), QString::fromStdString(target.filename().string()));
    EXPECT_FALSE(frame->Document().IsModified());
    EXPECT_EQ(frame->Document().GetEncoding(), c.encoding);
  }
  // The save dialog proposed "Untitled1" first, then the file's path.
  EXPECT_EQ(prompter.proposedNames.value(0), "Untitled1");
  // The recent list keeps four, newest first, and is in the settings file.
  EXPECT_EQ(app->DocManager()->RecentFiles().size(), 3);
  EXPECT_TRUE(app->DocManager()->RecentFiles().value(0).endsWith("saved2.sql"));
  EXPECT_NE(ReadFile(paths.userFile).find("saved2.sql"), std::string::npos);
  // Five more paths after the three saved ones make eight entries; only the newest four stay, 7
  // down to 4.
  for (int i = 3; i < 8; ++i) app->DocManager()->AddRecentFile(QStringLiteral("/x/%1.sql").arg(i));
  EXPECT_EQ(app->DocManager()->RecentFiles(), (QStringList{"/x/7.sql", "/x/6.sql", "/x/5.sql", "/x/4.sql"}));
  QAction* first = app->MainFrame()->findChild<QAction*>("actionRecentFile1");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // Entry texts carry an ampersand mnemonic with their position, so the first one is "&1 " plus
  // the path.
  EXPECT_EQ(first->text(), "&1 /x/7.sql");

  // A cancelled Save As changes nothing, not even the encoding.
  prompter.saveChoice.reset();
  EXPECT_FALSE(app->DocManager()->SaveDocument(*frame, true));
  EXPECT_EQ(frame->Document().GetEncoding(), EEncoding::Utf16Le);
}

TEST_F(WorkbenchTest, SaveDialogOffersEncodingsAndLineEndsStartingAtTheDocumentsOwn) {
  // The dialog is only created and never shown, so the test reads its combo boxes by object name.
  auto dialog = CCalvaroDocManager::CreateSaveDialog(nullptr, "a.sql", EEncoding::Utf8Bom, ELineEnd::Lf);
  auto* enc = dialog->findChild<QComboBox*>("encodingList");
  auto* fmt = dialog->findChild<QComboBox*>("formatList");
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(fmt, nullptr);
  QStringList encodings, formats;
  for (int i = 0; i < enc->count(); ++i) encodings << enc->itemText(i);
  for (int i = 0; i < fmt->count(); ++i) formats << fmt->itemText(i);
  EXPECT_EQ(encodings, (QStringList{"ANSI", "Unicode", "Unicode big endian", "UTF-8", "UTF-8 with BOM"}));
  EXPECT_EQ(formats, (QStringList{"Windows (CR LF)", "UNIX (LF)", "Macintosh (CR)"}));
  // Index 4 is "UTF-8 with BOM" and index 1 is "UNIX (LF)", the entries for the Utf8Bom and Lf
  // that were passed in.
  EXPECT_EQ(enc->currentIndex(), 4);
  EXPECT_EQ(fmt->currentIndex(), 1);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->defaultSuffix(), "sql");
  EXPECT_EQ(dialog->nameFilters(), QStringList{"SQL Script (*.sql)"});
  // A proposed name beyond 260 characters is not proposed.
  auto longName = CCalvaroDocManager::CreateSaveDialog(nullptr, QString(300, 'x'), EEncoding::Utf8, ELineEnd::CrLf);
  // The check passes either when nothing is selected or when the selection does not end in the
  // 300-character name.
  EXPECT_TRUE(longName->selectedFiles().isEmpty() || !longName->selectedFiles().first().endsWith(QString(300, 'x')));
}

TEST_F(WorkbenchTest, ClosingAsksToSaveModifiedScriptsOnly) {
  Start();
  app->DocManager()->NewDocument();
  ASSERT_EQ(Documents().size(), 2);
  CChildFrame* touched = Documents()[1];
  // Typing one character marks only the second script as modified; the first stays untouched.
  QTest::keyClicks(touched->View(), "x");
  // An untouched script closes without a question.
  EXPECT_TRUE(Documents()[0]->close());
  // Pending events and deferred deletions are run so that the closed window has left Documents()
  // before it is counted.
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Documents().size(), 1);
  EXPECT_TRUE(prompter.saveQuestions.isEmpty());
  // Cancel keeps the script and the workbench open.
  prompter.saveAnswer = IDocPrompter::ESaveAnswer::Cancel;
  // Closing the main frame asks about each modified script; a Cancel on the single question stops
  // the whole close.
  EXPECT_FALSE(app->MainFrame()->close());
  EXPECT_EQ(prompter.saveQuestions, QStringList{"Untitled2"});
  EXPECT_EQ(Documents().size(), 1);
  // Save writes the file chosen, then the window closes.
  const fs::path target = dir.Path() / "kept.sql";
  prompter.saveAnswer = IDocPrompter::ESaveAnswer::Save;
  prompter.saveChoice = IDocPrompter::TSaveChoice{QString::fromStdString(target.string()), EEncoding::Utf8, ELineEnd::Lf};
  // Answering Save writes the chosen target, which holds just the typed character with no line
  // end, and only then does the close succeed.
  EXPECT_TRUE(app->MainFrame()->close());
  EXPECT_EQ(ReadFile(target), "x");
  EXPECT_TRUE(Documents().isEmpty());
}

TEST_F(WorkbenchTest, AnEscapedExceptionBacksUpEveryScriptForTheNextStart) {
  // Throws from its event handler on a User event, so that an exception leaves a handler inside
  // event dispatch.
  class CThrower : public QObject {
   public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("boom");
      return QObject::event(e);
    }
  };
  const fs::path script = dir.Path() / "work.sql";
  WriteFile(script, "VALUES 1;");
  Start({QString::fromStdString(script.string())});
  app->DocManager()->NewDocument();
  QTest::keyClicks(Documents()[1]->View(), "VALUES 2;");

  CThrower thrower;
  QEvent event(QEvent::User);
  // The exception does not reach the test: sendEvent returns false, and one error is shown that
  // names it and the coming recovery.
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_NE(prompter.errors[0].find(u"boom"), String::npos);
  EXPECT_NE(prompter.errors[0].find(u"recovered at the next start"), String::npos);

  const auto plan = PlanRecovery(backups);
  // The unmodified work.sql is backed up as well as the typed-in new script, so each open script
  // gets a backup.
  ASSERT_EQ(plan.size(), 2u);
  QStringList titles;
  for (const auto& item : plan) titles << Q(item.strTitle);
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Untitled1 (Recovered)", "work.sql (Recovered)"}));

  // The process ends abnormally (the backups stay); the next start recovers both.
  bStarted = false;
  // The windows close without save questions, so the restart begins without the old ones.
  app->DocManager()->CloseAllWithoutAsking();
  Start();
  EXPECT_EQ(app->RecoverDocuments(), 2);
  QStringList texts;
  for (CChildFrame* f : Documents()) texts << Q(f->Document().GetLine(0));
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"VALUES 1;", "VALUES 2;"}));
  // Recovery deletes the backups it loads, so the folder is empty again.
  EXPECT_TRUE(PlanRecovery(backups).empty());
}

TEST_F(WorkbenchTest, AfterAnErrorAClosedWorkbenchLeavesNoBackupsBehind) {
  Start();
  QTest::keyClicks(Documents()[0]->View(), "VALUES 3;");
  // One backup exists before the close, as it would after an error; a regular close answered with
  // Discard, followed by Stop, must remove it.
  ASSERT_EQ(app->WriteEmergencyBackups().size(), 1u);
  prompter.saveAnswer = IDocPrompter::ESaveAnswer::Discard;
  EXPECT_TRUE(app->MainFrame()->close());
  Stop();
  EXPECT_TRUE(PlanRecovery(backups).empty());
}

TEST_F(WorkbenchTest, WindowStateSurvivesARestart) {
  Start();
  // A zero wait lets pending events run before the size is read; that size, not the one requested,
  // is what must come back after the restart.
  app->MainFrame()->setGeometry(40, 50, 900, 610);
  QTest::qWait(0);
  const QSize size = app->MainFrame()->size();
  Stop();
  EXPECT_NE(ReadFile(paths.userFile).find("\"View State\"=hex:"), std::string::npos);
  Start();
  EXPECT_EQ(app->MainFrame()->size(), size);
  EXPECT_FALSE(app->MainFrame()->isMaximized());
  app->MainFrame()->showMaximized();
  QTest::qWait(0);
  Stop();
  Start();
  EXPECT_TRUE(app->MainFrame()->isMaximized());
}

TEST_F(WorkbenchTest, ALongLayoutIsKeptAndTheSettingsFileStaysReadable) {
  Start();
  for (int i = 0; i < 200; ++i) {
    // Two hundred named toolbars push saveState past 4096 bytes, the size asserted next.
    QToolBar* bar = app->MainFrame()->addToolBar(QStringLiteral("Bar %1").arg(i));
    bar->setObjectName(QStringLiteral("LongToolBarName%1").arg(i));
  }
  ASSERT_GT(app->MainFrame()->saveState().size(), 4096);
  Stop();
  // The settings file stays readable: nothing was moved aside and nothing reported, and the
  // long layout came back.
  Start();
  EXPECT_TRUE(prompter.errors.empty());
  // Both the layout and the window placement are read back from the store under the keys that
  // CMainFrame exposes.
  const auto state = app->Settings().Store().ReadBinary(CMainFrame::kViewState);
  ASSERT_TRUE(state.has_value());
  EXPECT_GT(state->size(), 4096u);
  EXPECT_TRUE(app->Settings().Store().ReadBinary(CMainFrame::kWindowPlacement).has_value());
}

TEST_F(WorkbenchTest, ScriptWindowsUseTheFontAndColoursOfTheSettings) {
  fs::create_directories(paths.userFile.parent_path());
  // A registry-export style file: strings in quotes and numbers as dword hex; the font size is the
  // string "12.5", read as a fractional point size.
  WriteFile(paths.userFile,
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvane\\Settings]\n"
            "\"Version\"=\"0.1\"\n\"FontEditorName\"=\"DejaVu Sans Mono\"\n\"FontEditorSize\"=\"12.5\"\n"
            "\"ColorKeyword\"=dword:00123456\n\"EditorTabWidth\"=dword:00000008\n");
  Start();
  CChildFrame* frame = Documents()[0];
  EXPECT_DOUBLE_EQ(frame->View()->EditorFont().pointSizeF(), 12.5);
  EXPECT_EQ(frame->Document().GetTabSize(), 8);
  EXPECT_EQ(app->Settings().Options().nTabSize, 8);
  // 0x00BBGGRR
  bool found = false;
  // The dword 00123456, read as 0x00BBGGRR, gives red 0x56, green 0x34 and blue 0x12; the whole
  // palette is searched because this test does not fix the slot.
  for (int i = 0; i < kPaletteSize; ++i) found |= frame->View()->GetColor(i) == QColor(0x56, 0x34, 0x12);
  EXPECT_TRUE(found);
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(WorkbenchTest, ADamagedSettingsFileIsReportedOnceAndKept) {
  fs::create_directories(paths.userFile.parent_path());
  // Content not in the settings format makes the start report one error, but the start still
  // succeeds.
  WriteFile(paths.userFile, "this is not a settings file\n");
  Start();
  ASSERT_EQ(prompter.errors.size(), 1u);
  Stop();
  int aside = 0;
  // The damaged file is moved aside under a name starting with "settings.reg.corrupt", with its
  // bytes unchanged; exactly one such copy must exist.
  for (const auto& e : fs::directory_iterator(paths.userFile.parent_path()))
    if (e.path().filename().string().starts_with("settings.reg.corrupt")) {
      ++aside;
      EXPECT_EQ(ReadFile(e.path()), "this is not a settings file\n");
    }
  EXPECT_EQ(aside, 1);
  prompter.errors.clear();
  // The next start finds a fresh settings file and reports nothing.
  Start();
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(WorkbenchTest, RestartNoticeOnlyForLayoutAndTheme) {
  Start();
  TOptions before = app->Settings().Options();
  app->Settings().Options().nTabSize = 2;
  // A tab size change reaches the open document at once and shows no notice, while flipping the
  // theme below shows the restart notice once.
  app->OnOptionsChanged(before);
  EXPECT_TRUE(prompter.infos.isEmpty());
  EXPECT_EQ(Documents()[0]->Document().GetTabSize(), 2);
  before = app->Settings().Options();
  app->Settings().Options().bAlternateTheme = !before.bAlternateTheme;
  app->OnOptionsChanged(before);
  EXPECT_EQ(prompter.infos, QStringList{"Please restart Morvane in order to have new setting in effect"});
}

TEST(SettingsQtTest, FontsByPointsAndSystemColoursFromThePalette) {
  // Fonts are set by point size, so a fractional 9.5 survives the round trip through QFont.
  const QFont font = ToQFont(TFont{u"DejaVu Sans Mono", 9.5});
  EXPECT_EQ(font.family(), "DejaVu Sans Mono");
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.5);
  EXPECT_EQ(FromQFont(font), (TFont{u"DejaVu Sans Mono", 9.5}));

  QPalette pal;
  pal.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
  pal.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
  // System colour constants resolve through the given palette's Active group; plain Rgb values
  // pass through unchanged, black included.
  EXPECT_EQ(ToQColor(SystemColor(kSysWindow), pal), QColor(1, 2, 3));
  EXPECT_EQ(ToQColor(SystemColor(kSysWindowText), pal), QColor(4, 5, 6));
  EXPECT_EQ(ToQColor(SystemColor(kSysHighlight), pal), QColor(7, 8, 9));
  EXPECT_EQ(ToQColor(Rgb(255, 228, 181), pal), QColor(255, 228, 181));
  EXPECT_EQ(ToQColor(Rgb(0, 0, 0), pal), QColor(0, 0, 0));
}

TEST_F(WorkbenchTest, ScreenshotWithTwoScripts) {
  const fs::path a = dir.Path() / "employees.sql";
  const fs::path b = dir.Path() / "departments.sql";
  WriteFile(a,
            "-- Employees hired this year, by department\n"
            "SELECT e.EMPNO, e.FIRSTNME, e.LASTNAME, d.DEPTNAME\n"
            "  FROM EMPLOYEE e\n"
            "  JOIN DEPARTMENT d ON d.DEPTNO = e.WORKDEPT\n"
            " WHERE YEAR(e.HIREDATE) = YEAR(CURRENT DATE)\n"
            " ORDER BY d.DEPTNAME, e.LASTNAME;\n\n"
            "UPDATE EMPLOYEE SET SALARY = SALARY * 1.05 WHERE JOB = 'CLERK';\n");
  WriteFile(b, "CREATE TABLE DEPARTMENT (DEPTNO CHAR(3) NOT NULL PRIMARY KEY, DEPTNAME VARCHAR(36) NOT NULL);\n");
  Start({QString::fromStdString(a.string()), QString::fromStdString(b.string())});
  app->MainFrame()->resize(1000, 640);
  // Opening a file that is already open only activates its window, so two tabs remain in
  // command-line order.
  app->DocManager()->OpenDocument(QString::fromStdString(a.string()));
  // A 50 ms wait lets layout and painting settle before the grab.
  QTest::qWait(50);
  const QImage shot = app->MainFrame()->grab().toImage();
  EXPECT_EQ(shot.size(), app->MainFrame()->size());
  auto* tabs = app->MainFrame()->DocumentArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "employees.sql");
  EXPECT_EQ(tabs->tabText(1), "departments.sql");
  // The image is saved only when MORVANE_SCREENSHOT_DIR is set; otherwise the test checks only the
  // size and the tabs.
  const char* out = std::getenv("MORVANE_SCREENSHOT_DIR");
  if (out) shot.save(QString::fromUtf8(out) + "/workbench.png");
}

}  // namespace
}  // namespace morvane::gui
