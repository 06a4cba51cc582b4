/*
 * Drives the workbench from start to end: DefaultStartOptions turns the command line into start
 * options, InitInstance loads the settings and builds the main frame and document manager, and Run
 * recovers earlier backups, runs the event loop and then calls ExitInstance to save state and
 * close every script. A file-scope pointer to the one instance lets the capture-free terminate
 * handler reach the document manager. Both notify and the terminate handler write emergency
 * backups, whose paths gather in m_emergencyFiles so an orderly exit can delete them. Recent files
 * go from the settings store into the manager at start and back through RecentFilesChanged.
 */
#include "gui/app/CalvaroApp.h"

#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QToolTip>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/app/Recovery.h"
#include "core/app/RestartNotice.h"
#include "core/base/Format.h"
#include "gui/app/CalvaroDocManager.h"
#include "gui/app/ChildFrame.h"
#include "gui/app/SettingsQt.h"
#include "gui/ui/MainFrame.h"

namespace morvane::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWebsiteUrl = "https://morvane.org/";
constexpr const char* kSupportUrl = "https://morvane.org/support/";

QString ToQString(StringView s) { return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size())); }
String FromQString(const QString& s) { return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())); }

// Set by the constructor and cleared by the destructor, so Instance and the terminate handler can
// reach the running object.
CCalvaroApp* s_pApp = nullptr;

}  // namespace

CCalvaroApp::CCalvaroApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Morvane"));
  setApplicationVersion(QStringLiteral(MORVANE_VERSION));
  setOrganizationName(QStringLiteral("Morvane"));
  setDesktopFileName(QStringLiteral("morvane"));
  s_pApp = this;
}

// The document manager is released before the main frame, since its windows sit in the frame's
// document area.
CCalvaroApp::~CCalvaroApp() {
  m_docs.reset();
  m_frame.reset();
  s_pApp = nullptr;
}

CCalvaroApp* CCalvaroApp::Instance() { return s_pApp; }

CCalvaroApp::TStartOptions CCalvaroApp::DefaultStartOptions(const QStringList& arguments, int* pExit) {
  TStartOptions options;
  const QString program = arguments.isEmpty() ? QString() : arguments.first();
  // The paths are filled before parsing, so even an early return for help, version or a bad
  // argument hands back usable settings and backup locations.
  options.settingsPaths = DefaultSettingsPaths(fs::path(QFileInfo(program).absoluteFilePath().toStdString()));
  options.backupFolder = DefaultBackupFolder();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A workbench for DB2 databases reached through ODBC."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("scripts"), QStringLiteral("SQL scripts to open."),
                               QStringLiteral("[scripts...]"));
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "morvane: %s\n", qPrintable(parser.errorText()));
    // pExit is set only when the program should stop now: 2 after a parse error, 0 after help or
    // version; otherwise it keeps the caller's value.
    if (pExit) *pExit = 2;
    return options;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::printf("%s", qPrintable(parser.helpText()));
    if (pExit) *pExit = 0;
    return options;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("morvane %s\n", MORVANE_VERSION);
    if (pExit) *pExit = 0;
    return options;
  }
  options.files = parser.positionalArguments();
  return options;
}

bool CCalvaroApp::InitInstance(const TStartOptions& options) {
  // Resetting the recovery flag and the emergency list lets a later InitInstance recover again and
  // start with no emergency files to delete.
  m_options = options;
  m_bRecovered = false;
  m_emergencyFiles.clear();
  const TSettingsLoadReport report = m_settings.Load(m_options.settingsPaths, u"" MORVANE_VERSION);
  ApplyLayoutDirection();
  QToolTip::setFont(ToQFont(m_settings.Fonts()[2]));

  m_frame = std::make_unique<CMainFrame>();
  m_docs = std::make_unique<CCalvaroDocManager>(m_frame->DocumentArea(), &m_settings);
  m_docs->SetPrompter(m_options.pPrompter);
  QStringList recent;
  // Reads the slots RecentFile0 to RecentFile3 and skips empty ones; SetRecentFiles then drops
  // duplicates.
  for (int i = 0; i < CCalvaroDocManager::kRecentFileCount; ++i) {
    const String value = m_settings.Store().ReadString(Format(CCalvaroDocManager::kRecentFileValue, i), u"");
    if (!value.empty()) recent << ToQString(value);
  }
  m_docs->SetRecentFiles(recent);
  m_frame->Attach(this);
  // Connected only after SetRecentFiles, so the signal that call emits does not write the list
  // just read straight back to the settings.
  connect(m_docs.get(), &CCalvaroDocManager::RecentFilesChanged, this, [this] { SaveRecentFiles(); });
  m_frame->UpdateRecentFiles(m_docs->RecentFiles());
  m_frame->RestoreWindowState(m_settings.Store());

  // The scripts of the command line, or one new script.
  int opened = 0;
  for (const QString& file : m_options.files)
    if (m_docs->OpenDocument(file)) ++opened;
  // One new script appears when no file was named, or when every named file failed; two unreadable
  // paths give opened 0 and one Untitled script.
  if (m_options.files.isEmpty()) m_docs->NewDocument();
  if (!m_options.files.isEmpty() && opened == 0) m_docs->NewDocument();

  if (m_options.bShow) m_frame->ShowRestored();
  // The load messages come after the window is shown, once each, through whichever prompter the
  // options chose.
  for (const String& message : report.messages) m_docs->Prompter().ShowError(message);
  return true;
}

int CCalvaroApp::RecoverDocuments() {
  // Runs at most once per InitInstance and does nothing before the manager exists.
  if (m_bRecovered || !m_docs) return 0;
  m_bRecovered = true;
  int recovered = 0;
  for (const TRecoveryItem& item : PlanRecovery(m_options.backupFolder)) {
    if (item.bEmpty) {
      FinishRecoveryItem(item, false);
      continue;
    }
    // A pristine untitled script, such as the one InitInstance made, takes the first backup before
    // any new window is created.
    CChildFrame* frame = m_docs->FindPristine();
    if (!frame) frame = m_docs->NewDocument();
    String error;
    const bool loaded = frame->Document().LoadBackup(item.file, &error);
    if (loaded) {
      frame->SetTitle(ToQString(item.strTitle), ToQString(BackupDocumentName(Utf8ToUtf16(item.file.filename().string()))));
      ++recovered;
    } else {
      m_docs->Prompter().ShowError(u"Cannot recover the backup " + Utf8ToUtf16(item.file.string()) + u".\n\n" + error +
                                   u"\n\nThe backup file is kept.");
    }
    // Empty, loaded and failed items all reach FinishRecoveryItem, each with whether it was
    // loaded.
    FinishRecoveryItem(item, loaded);
  }
  return recovered;
}

int CCalvaroApp::Run() {
  // Recovery runs before exec, so recovered scripts are open when the first events arrive;
  // ExitInstance runs once the loop returns.
  RecoverDocuments();
  const int exitCode = exec();
  ExitInstance();
  return exitCode;
}

void CCalvaroApp::ExitInstance() {
  // ExitInstance ends by releasing the frame, so a second call returns here and does nothing.
  if (!m_frame) return;
  // The window state goes into the store before SaveSettings writes the store out.
  m_frame->SaveWindowState(m_settings.Store());
  SaveSettings();
  if (m_docs) m_docs->CloseAllWithoutAsking();
  // Every script was closed through the save question: the backups written after an
  // earlier error are not needed any more.
  for (const fs::path& file : m_emergencyFiles) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing; that file is then left in
    // place.
    fs::remove(file, ec);
  }
  m_emergencyFiles.clear();
  m_docs.reset();
  m_frame.reset();
}

bool CCalvaroApp::SaveSettings() {
  String error;
  if (m_settings.Save(m_options.settingsPaths, &error)) return true;
  std::fprintf(stderr, "morvane: cannot save the settings: %s\n", Utf16ToUtf8(error).c_str());
  return false;
}

void CCalvaroApp::SaveRecentFiles() {
  const QStringList& files = m_docs->RecentFiles();
  for (int i = 0; i < CCalvaroDocManager::kRecentFileCount; ++i) {
    const String name = Format(CCalvaroDocManager::kRecentFileValue, i);
    // Slots past the end of the list are removed: with two files, RecentFile0 and RecentFile1 are
    // written and RecentFile2 and RecentFile3 disappear.
    if (i < files.size()) {
      m_settings.Store().WriteString(name, FromQString(files[i]));
    } else {
      m_settings.Store().Remove(name);
    }
  }
  SaveSettings();
  if (m_frame) m_frame->UpdateRecentFiles(files);
}

void CCalvaroApp::OnOptionsChanged(const TOptions& before) {
  SaveSettings();
  if (m_docs) m_docs->ApplySettings();
  // before holds the options as they were before the change and is compared with the current ones.
  if (NeedsRestart(before, m_settings.Options()) && m_docs)
    m_docs->Prompter().ShowInformation(ToQString(RestartNoticeText(FromQString(applicationName()))));
}

void CCalvaroApp::ApplyLayoutDirection() {
  switch (m_settings.Options().nRtlLayout) {
    case 0: setLayoutDirection(Qt::LeftToRight); break;
    case 1: setLayoutDirection(Qt::RightToLeft); break;
    default: break;  // automatic: the language's direction
  }
}

std::vector<fs::path> CCalvaroApp::WriteEmergencyBackups() {
  if (!m_docs) return {};
  auto written = m_docs->WriteBackups(m_options.backupFolder);
  // m_emergencyFiles gathers each path once across repeated errors so ExitInstance can delete them
  // all; the return value lists only this call's files.
  for (const auto& file : written)
    if (std::find(m_emergencyFiles.begin(), m_emergencyFiles.end(), file) == m_emergencyFiles.end())
      m_emergencyFiles.push_back(file);
  return written;
}

bool CCalvaroApp::notify(QObject* receiver, QEvent* event) {
  String what;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    what = Utf8ToUtf16(e.what());
  } catch (...) {
    what = u"An unexpected error occurred.";
  }
  // Logged first, so stderr holds the error even if the backup or the message box then fails.
  std::fprintf(stderr, "morvane: unhandled error: %s\n", Utf16ToUtf8(what).c_str());
  bool bBackedUp = false;
  // A failure while backing up is swallowed so the user still sees the original error.
  try {
    bBackedUp = !WriteEmergencyBackups().empty();
  } catch (...) {
  }
  if (bBackedUp) {
    what += u"\n\nYour open scripts were backed up to " + Utf8ToUtf16(m_options.backupFolder.string()) +
            u" and will be recovered at the next start.";
  }
  if (m_docs) {
    m_docs->Prompter().ShowError(what);
  } else {
    QMessageBox::critical(nullptr, applicationName(), ToQString(what));
  }
  return false;
}

void CCalvaroApp::InstallTerminateHandler() {
  // The lambda captures nothing and reaches the application through s_pApp; while no application
  // object exists it only logs and aborts.
  std::set_terminate([] {
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        std::fprintf(stderr, "morvane: terminating after an unhandled error: %s\n", ex.what());
      } catch (...) {
        std::fprintf(stderr, "morvane: terminating after an unhandled error\n");
      }
    }
    if (s_pApp) {
      // Any exception from the backup is swallowed, because the handler must reach abort either
      // way.
      try {
        const auto written = s_pApp->WriteEmergencyBackups();
        if (!written.empty())
          std::fprintf(stderr, "morvane: %zu open script(s) backed up to %s\n", written.size(),
                       s_pApp->BackupFolder().c_str());
      } catch (...) {
      }
    }
    std::abort();
  });
}

QString CCalvaroApp::AboutText() {
  return QStringLiteral("Morvane Version %1").arg(ToQString(ShortVersion(u"" MORVANE_VERSION)));
}

void CCalvaroApp::ShowAbout() {
  QMessageBox box(m_frame.get());
  box.setObjectName(QStringLiteral("aboutBox"));
  box.setWindowTitle(tr("About Morvane"));
  box.setIconPixmap(windowIcon().pixmap(48, 48));
  // The pixmap is set first; when the application has no icon, the standard information icon takes
  // its place.
  if (windowIcon().isNull()) box.setIcon(QMessageBox::Information);
  box.setText(AboutText());
  box.setInformativeText(tr("A workbench for DB2 databases reached through ODBC."));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void CCalvaroApp::OpenUserGuide() {
  QString file;
  // The current folder is searched before the program's folder, and the first UserGuide.pdf found
  // wins.
  for (const QString& dir : {QDir::currentPath(), applicationDirPath()}) {
    const QFileInfo info(QDir(dir), QStringLiteral("UserGuide.pdf"));
    if (info.isFile()) {
      file = info.absoluteFilePath();
      break;
    }
  }
  if (file.isEmpty()) {
    m_docs->Prompter().ShowError(u"Cannot find user guide.");
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
    m_docs->Prompter().ShowError(u"Cannot open user guide, please install a PDF reader.");
  }
}

// The result of openUrl is ignored, so nothing is shown when no browser opens.
void CCalvaroApp::OpenWebsite() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebsiteUrl))); }

void CCalvaroApp::OpenSupport() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kSupportUrl))); }

}  // namespace morvane::gui
