// The document of one script window: a CEditorText bound to a file, with the checks made
// before saving and the watch for changes made by other programs.
#pragma once

#include <filesystem>

#include "core/base/Text.h"
#include "core/text/EditorText.h"
#include "core/text/FileWatch.h"

namespace morvane {

// The questions and messages a document needs from the window side.
class IDocumentPrompter {
 public:
  virtual ~IDocumentPrompter() = default;
  // OK / Cancel; true to go on.
  virtual bool AskOkCancel(const String& message) = 0;
  // Yes / No; true for Yes.
  virtual bool AskYesNo(const String& message) = 0;
  virtual void ShowError(const String& message) = 0;
};

class CCalvaroDoc : public CEditorText {
 public:
  enum class ESaveResult { Saved, Cancelled, Failed };

  // Resets the text to one empty line and forgets the file.
  bool OnNewDocument();
  // Loads a file; on failure the text is one empty line and `pError` says why.
  bool OnOpenDocument(const std::filesystem::path& path, String* pError = nullptr);
  // Saves to `path` in the document's encoding and line-end kind. Characters the encoding
  // cannot hold are asked about first (Cancel writes nothing); a failure is shown, the old
  // file stays intact and the document stays modified.
  ESaveResult OnSaveDocument(const std::filesystem::path& path, IDocumentPrompter& prompter);
  void OnCloseDocument();
  // Whether closing must ask to save: a modified document that is not one empty line.
  bool NeedsSaveQuestion() const;
  // Loads the file again; when that fails the text stays as it was.
  bool Reload(String* pError = nullptr);
  // Called by the view's timer: when the file was changed by another program, asks whether
  // to reload it (saying so when unsaved edits would be lost). True when reloaded.
  bool CheckOutsideChange(IDocumentPrompter& prompter);
  // Writes a backup copy, always without loss: in the document's encoding when that holds
  // every character, otherwise as UTF-16. The file gets mode 0600.
  bool WriteBackup(const std::filesystem::path& path, String* pError = nullptr, EEncoding* pUsed = nullptr) const;

  const std::filesystem::path& GetPath() const { return m_path; }
  bool IsWatching() const { return m_watch.IsBound(); }

  // The texts shown.
  static String LossMessage(EEncoding encoding, std::size_t nLost);
  static String SaveErrorMessage(const std::filesystem::path& path, StringView reason);
  static String ReloadQuestion(const std::filesystem::path& path, bool bModified);

 protected:
  void OnFileBound(const std::filesystem::path& path) override;

 private:
  std::filesystem::path m_path;
  CFileWatch m_watch;
  bool m_bChecking = false;
};

}  // namespace morvane
