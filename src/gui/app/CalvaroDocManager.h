// The script documents of the workbench: new, open, save and close, the recent-file list,
// and the open and save dialogs (the save dialog with the encoding and line-end lists).
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/text/CalvaroDoc.h"

class QFileDialog;
class QMdiArea;
class QWidget;

namespace morvane {
class CSettings;
}

namespace morvane::gui {

class CChildFrame;

// The questions the documents ask. The dialogs implement it; tests answer in their place.
class IDocPrompter : public IDocumentPrompter {
 public:
  enum class ESaveAnswer { Save, Discard, Cancel };
  struct TSaveChoice {
    QString strPath;
    EEncoding encoding = EEncoding::Utf8;
    ELineEnd lineEnd = ELineEnd::CrLf;
  };

  // "Save changes to Untitled1?" with Save, Don't Save and Cancel.
  virtual ESaveAnswer AskSaveChanges(const QString& title) = 0;
  // The save dialog; nothing when cancelled.
  virtual std::optional<TSaveChoice> PromptSaveFileName(const QString& proposed, EEncoding encoding,
                                                        ELineEnd lineEnd) = 0;
  // The open dialog: existing files only.
  virtual QStringList PromptOpenFileNames() = 0;
  virtual void ShowInformation(const QString& text) = 0;
};

class CCalvaroDocManager : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRecentFileCount = 4;
  static constexpr const char16_t* kRecentFileValue = u"RecentFile%d";
  static constexpr int kMaxProposedName = 260;

  // `settings` (not owned, may be null) gives fonts, colours and options of new views.
  CCalvaroDocManager(QMdiArea* area, CSettings* settings, QObject* parent = nullptr);
  ~CCalvaroDocManager() override;

  // Replaces the dialogs (tests); null goes back to the dialogs.
  void SetPrompter(IDocPrompter* prompter);
  IDocPrompter& Prompter();
  QWidget* DialogParent() const;

  // A new "Untitled<n>" document.
  CChildFrame* NewDocument();
  // Opens a script, or shows the window that already has it. Null (after telling the user)
  // when the file cannot be read.
  CChildFrame* OpenDocument(const QString& path);
  // The open dialog, then every file chosen.
  void OpenWithDialog();
  // Save (Save As when `bSaveAs` or the document has no file yet). True when saved.
  bool SaveDocument(CChildFrame& frame, bool bSaveAs);
  // Before closing: asks whether to save a modified document. False when cancelled.
  bool SaveModified(CChildFrame& frame);
  // Closes every window, asking to save each; false (and the rest stays open) on Cancel.
  bool CloseAll();
  // Closes every window without asking (the process is ending or a test cleans up).
  void CloseAllWithoutAsking();

  QList<CChildFrame*> Documents() const;
  CChildFrame* ActiveDocument() const;
  // The first untouched new document, or null.
  CChildFrame* FindPristine() const;
  // Re-applies fonts, colours and options to every view.
  void ApplySettings();

  // Writes a lossless backup of every document into `folder`; the files written.
  std::vector<std::filesystem::path> WriteBackups(const std::filesystem::path& folder);

  // The recent-file list, newest first.
  const QStringList& RecentFiles() const { return m_recentFiles; }
  void SetRecentFiles(const QStringList& files);
  void AddRecentFile(const QString& path);

  // The save dialog, ready to run: filter, default suffix, overwrite question, and the
  // "Encoding:" and "Format:" lists starting at the given values.
  static std::unique_ptr<QFileDialog> CreateSaveDialog(QWidget* parent, const QString& proposed, EEncoding encoding,
                                                       ELineEnd lineEnd);
  static constexpr const char* kFileFilter = "SQL Script (*.sql)";

 signals:
  void RecentFilesChanged();
  void DocumentOpened(CChildFrame* frame);

 private:
  class CDialogPrompter;
  CChildFrame* CreateFrame();
  void Configure(CChildFrame& frame) const;

  QPointer<QMdiArea> m_pArea;
  CSettings* m_pSettings;
  std::unique_ptr<CDialogPrompter> m_dialogs;
  IDocPrompter* m_pPrompter = nullptr;
  int m_nUntitled = 0;
  QStringList m_recentFiles;
};

}  // namespace morvane::gui
