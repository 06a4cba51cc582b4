// The workbench's application object: loads the settings, builds the main frame and the
// document manager, opens the scripts named on the command line, recovers the backups of
// an earlier run that ended abnormally, and runs the event loop. Exceptions never cross
// Qt's event loop: one that escapes an event handler backs up every open script first.
#pragma once

#include <QApplication>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/app/Settings.h"

namespace morvane::gui {

class CCalvaroDocManager;
class CMainFrame;
class IDocPrompter;

class CCalvaroApp : public QApplication {
  Q_OBJECT

 public:
  struct TStartOptions {
    TSettingsPaths settingsPaths;
    std::filesystem::path backupFolder;
    QStringList files;               // scripts to open; none: one new untitled script
    IDocPrompter* pPrompter = nullptr;  // questions and messages (null: dialogs)
    bool bShow = true;
  };

  CCalvaroApp(int& argc, char** argv);
  ~CCalvaroApp() override;

  // The application object of the process (null before it is made).
  static CCalvaroApp* Instance();

  // The standard places and the files named on `arguments` (the program name first).
  // Prints help or the version and sets `pExit` when the command line asks for that alone.
  static TStartOptions DefaultStartOptions(const QStringList& arguments, int* pExit = nullptr);

  // Start-up: settings, main frame, documents of the command line, window shown. Messages
  // from loading the settings (a damaged store, a bad import file) are shown once.
  bool InitInstance(const TStartOptions& options);
  // Opens the backups found in the backup folder as modified " (Recovered)" documents.
  // Returns how many were recovered.
  int RecoverDocuments();
  // Recovery, then the event loop; the exit code.
  int Run();
  // Saves the window state and settings, closes every document without asking and ends
  // the workbench (the main frame's close has asked already).
  void ExitInstance();

  bool notify(QObject* receiver, QEvent* event) override;
  // The terminate handler: backs up the open scripts before the process ends.
  static void InstallTerminateHandler();
  // Writes a backup of every open script; the files written.
  std::vector<std::filesystem::path> WriteEmergencyBackups();

  CSettings& Settings() { return m_settings; }
  const TSettingsPaths& SettingsPaths() const { return m_options.settingsPaths; }
  // Writes the settings file now; a failure is told once.
  bool SaveSettings();
  // After the options changed: saves, re-applies fonts and colours, and tells the user when
  // a change takes effect only at the next start.
  void OnOptionsChanged(const TOptions& before);

  CMainFrame* MainFrame() const { return m_frame.get(); }
  CCalvaroDocManager* DocManager() const { return m_docs.get(); }
  const std::filesystem::path& BackupFolder() const { return m_options.backupFolder; }

  // The About box text, "Morvane Version 1.0".
  static QString AboutText();
  void ShowAbout();
  // Opens "UserGuide.pdf" from the program's folder; says so when it cannot.
  void OpenUserGuide();
  void OpenWebsite();
  void OpenSupport();

 private:
  void ApplyLayoutDirection();
  void SaveRecentFiles();

  TStartOptions m_options;
  CSettings m_settings;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<CCalvaroDocManager> m_docs;
  std::vector<std::filesystem::path> m_emergencyFiles;
  bool m_bRecovered = false;
};

}  // namespace morvane::gui
