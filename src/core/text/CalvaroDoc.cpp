/*
 * Binds a CEditorText to a file path and a CFileWatch. Opening, saving, reloading and backups go
 * through the base text's Load, Save and WriteCopy, and the OnFileBound override records the path
 * and starts the watch. Saving and the outside-change check reach the user only through
 * IDocumentPrompter, with message texts built by the static helpers.
 */
#include "core/text/CalvaroDoc.h"

#include "core/base/Format.h"

namespace morvane {

namespace {

String PathText(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

}  // namespace

// ANSI gets a fixed text without a count; any other encoding names both the count and the
// encoding.
String CCalvaroDoc::LossMessage(EEncoding encoding, std::size_t nLost) {
  if (encoding == EEncoding::Ansi) {
    return u"The file contains characters in Unicode format which will be lost if you save this file as an ANSI "
           u"encoded text file. To keep the Unicode information, click Cancel and then select one of the Unicode "
           u"options from the Encoding drop down list. Continue?";
  }
  return Format(u"The file contains %d character(s) that cannot be written as %s; each will be replaced by U+FFFD. "
                u"To keep them, click Cancel and then select one of the Unicode options from the Encoding drop down "
                u"list. Continue?",
                static_cast<std::uint64_t>(nLost), EncodingName(encoding));
}

String CCalvaroDoc::SaveErrorMessage(const std::filesystem::path& path, StringView reason) {
  String text = Format(u"Cannot save the file %s.\n\nMake sure that the path and filename are correct.", PathText(path));
  if (!reason.empty()) text += Format(u"\n\n%s", reason);
  return text;
}

String CCalvaroDoc::ReloadQuestion(const std::filesystem::path& path, bool bModified) {
  String text = Format(u"%s\n\nThis file has been modified outside of the Morvane\nDo you want to reload it?", PathText(path));
  if (bModified) text += u"\n\nThe changes made here since the last save will be lost.";
  return text;
}

bool CCalvaroDoc::OnNewDocument() {
  // The watch is dropped before the path is forgotten, so no change to the old file is reported
  // against the new text.
  m_watch.Unbind();
  m_path.clear();
  Reset(true);
  return true;
}

bool CCalvaroDoc::OnOpenDocument(const std::filesystem::path& path, String* pError) {
  Reset(true);
  if (!Load(path, pError)) return false;
  return true;
}

CCalvaroDoc::ESaveResult CCalvaroDoc::OnSaveDocument(const std::filesystem::path& path, IDocumentPrompter& prompter) {
  // Counting before writing lets Cancel leave both the file and the document untouched.
  const std::size_t lost = CountLostCharacters(GetEncoding());
  if (lost > 0 && !prompter.AskOkCancel(LossMessage(GetEncoding(), lost))) return ESaveResult::Cancelled;
  String error;
  if (!Save(path, true, &error)) {
    prompter.ShowError(SaveErrorMessage(path, error));
    return ESaveResult::Failed;
  }
  return ESaveResult::Saved;
}

void CCalvaroDoc::OnCloseDocument() { m_watch.Unbind(); }

bool CCalvaroDoc::NeedsSaveQuestion() const {
  if (!IsModified()) return false;
  // A single empty line counts as nothing to lose, even when it is marked modified.
  return !(GetLineCount() == 1 && GetLineLength(0) == 0);
}

bool CCalvaroDoc::Reload(String* pError) {
  if (m_path.empty()) return false;
  return Load(m_path, pError, true);
}

bool CCalvaroDoc::CheckOutsideChange(IDocumentPrompter& prompter) {
  // m_bChecking stops a second prompt while this one is open, for example when the timer fires
  // again during the question.
  if (IsReadOnly() || !m_watch.IsBound() || m_bChecking) return false;
  if (!m_watch.Poll()) return false;
  m_bChecking = true;
  bool bReloaded = false;
  if (prompter.AskYesNo(ReloadQuestion(m_path, IsModified()))) {
    String error;
    bReloaded = Reload(&error);
    if (!bReloaded) prompter.ShowError(error);
  }
  m_bChecking = false;
  return bReloaded;
}

bool CCalvaroDoc::WriteBackup(const std::filesystem::path& path, String* pError, EEncoding* pUsed) const {
  EEncoding encoding = GetEncoding();
  // Falls back to UTF-16LE whenever the chosen encoding would lose a character; pUsed tells the
  // caller which encoding was used.
  if (CountLostCharacters(encoding) > 0) encoding = EEncoding::Utf16Le;
  if (pUsed) *pUsed = encoding;
  return WriteCopy(path, encoding, pError, 0600);
}

void CCalvaroDoc::OnFileBound(const std::filesystem::path& path) {
  m_path = path;
  m_watch.Bind(path);
}

}  // namespace morvane
