/*
 * Keeps the script windows of the workbench in one MDI area and runs their life: CreateFrame
 * builds a window and applies the settings, NewDocument and OpenDocument show it, SaveDocument and
 * SaveModified run the save questions, and the close calls take windows out of the area and delete
 * them. The area is the only record of open documents; Documents reads it afresh on each call.
 * Every question goes through m_pPrompter, the built-in dialog prompter unless another was set.
 * The recent-file list holds normalized paths, newest first, at most kRecentFileCount, and
 * RecentFilesChanged reports each change.
 */
#include "gui/app/CalvaroDocManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <algorithm>
#include <set>

#include "core/app/EditorPalette.h"
#include "core/app/Recovery.h"
#include "core/app/Settings.h"
#include "core/base/Files.h"
#include "core/base/Format.h"
#include "gui/app/CalvaroView.h"
#include "gui/app/ChildFrame.h"

namespace morvane::gui {

namespace fs = std::filesystem;

namespace {

QString ToQString(StringView s) { return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size())); }

fs::path ToPath(const QString& path) { return fs::path(path.toStdString()); }

// Existing files compare by canonical path with links resolved; a path that does not exist falls
// back to its cleaned absolute form, so "dir/../a.sql" and "a.sql" in the same folder still match.
QString NormalPath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

// --- The dialogs ----------------------------------------------------------------------------

class CCalvaroDocManager::CDialogPrompter : public IDocPrompter {
 public:
  // Keeps the manager by reference to reach DialogParent at each question; the manager owns this
  // object.
  explicit CDialogPrompter(CCalvaroDocManager& manager) : m_manager(manager) {}

  bool AskOkCancel(const String& message) override {
    // Cancel is the default button, so pressing Enter declines.
    return QMessageBox::warning(m_manager.DialogParent(), QApplication::applicationName(), ToQString(message),
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
  }
  bool AskYesNo(const String& message) override {
    // Yes is the default button here.
    return QMessageBox::question(m_manager.DialogParent(), QApplication::applicationName(), ToQString(message),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
  }
  void ShowError(const String& message) override {
    QMessageBox::critical(m_manager.DialogParent(), QApplication::applicationName(), ToQString(message));
  }
  void ShowInformation(const QString& text) override {
    QMessageBox::information(m_manager.DialogParent(), QApplication::applicationName(), text);
  }
  ESaveAnswer AskSaveChanges(const QString& title) override {
    // Save is the default button; any answer other than Save or Discard counts as Cancel.
    const auto answer = QMessageBox::question(
        m_manager.DialogParent(), QApplication::applicationName(),
        QCoreApplication::translate("CCalvaroDocManager", "Save changes to %1?").arg(title),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return ESaveAnswer::Save;
    if (answer == QMessageBox::Discard) return ESaveAnswer::Discard;
    return ESaveAnswer::Cancel;
  }
  std::optional<TSaveChoice> PromptSaveFileName(const QString& proposed, EEncoding encoding,
                                                ELineEnd lineEnd) override {
    auto dialog = CreateSaveDialog(m_manager.DialogParent(), proposed, encoding, lineEnd);
    // A cancelled dialog and one accepted with no file selected both give nothing.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    TSaveChoice choice;
    choice.strPath = dialog->selectedFiles().first();
    // The lists are found by the object names CreateSaveDialog gives them.
    auto* enc = dialog->findChild<QComboBox*>(QStringLiteral("encodingList"));
    auto* fmt = dialog->findChild<QComboBox*>(QStringLiteral("formatList"));
    // The row is cast straight to EEncoding, which holds only while CreateSaveDialog fills the
    // list in enum order, Ansi 0 to Utf8Bom 4.
    choice.encoding = static_cast<EEncoding>(enc->currentIndex());
    // The format list runs Windows, UNIX, Macintosh, so its rows are not enum values: row 2 gives
    // Cr, whose enum value is 0.
    choice.lineEnd = LineEndOfFormatEntry(fmt->currentIndex());
    return choice;
  }
  QStringList PromptOpenFileNames() override {
    return QFileDialog::getOpenFileNames(m_manager.DialogParent(), QCoreApplication::translate("CCalvaroDocManager", "Open"),
                                         QString(), QString::fromLatin1(kFileFilter));
  }

 private:
  CCalvaroDocManager& m_manager;
};

// Builds the Qt-drawn save dialog with two extra combo boxes under the file controls; the caller
// owns and runs it.
std::unique_ptr<QFileDialog> CCalvaroDocManager::CreateSaveDialog(QWidget* parent, const QString& proposed,
                                                                  EEncoding encoding, ELineEnd lineEnd) {
  auto dialog = std::make_unique<QFileDialog>(parent, QCoreApplication::translate("CCalvaroDocManager", "Save As"));
  dialog->setObjectName(QStringLiteral("saveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The extra lists need the dialog's own widgets (a desktop's dialog cannot hold them).
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setNameFilter(QString::fromLatin1(kFileFilter));
  dialog->setDefaultSuffix(QStringLiteral("sql"));
  // A proposed name longer than kMaxProposedName (260 characters) is not preselected, leaving the
  // name field empty.
  if (proposed.size() <= kMaxProposedName) dialog->selectFile(proposed);

  auto* encodingList = new QComboBox(dialog.get());
  encodingList->setObjectName(QStringLiteral("encodingList"));
  for (EEncoding e : {EEncoding::Ansi, EEncoding::Utf16Le, EEncoding::Utf16Be, EEncoding::Utf8, EEncoding::Utf8Bom})
    encodingList->addItem(ToQString(EncodingName(e)));
  // The encoding's enum value is its row, since the list above is filled in enum order.
  encodingList->setCurrentIndex(static_cast<int>(encoding));
  auto* formatList = new QComboBox(dialog.get());
  formatList->setObjectName(QStringLiteral("formatList"));
  for (int i = 0; i < 3; ++i) formatList->addItem(ToQString(LineEndName(LineEndOfFormatEntry(i))));
  // FormatEntryOfLineEnd maps the line end to its row, e.g. Cr to 2.
  formatList->setCurrentIndex(FormatEntryOfLineEnd(lineEnd));

  auto* encodingLabel = new QLabel(QCoreApplication::translate("CCalvaroDocManager", "&Encoding:"), dialog.get());
  encodingLabel->setBuddy(encodingList);
  auto* formatLabel = new QLabel(QCoreApplication::translate("CCalvaroDocManager", "&Format:"), dialog.get());
  formatLabel->setBuddy(formatList);
  // The lists go below the last row of the dialog's grid; if the layout is not a grid they stay
  // unplaced children of the dialog.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    const int row = grid->rowCount();
    grid->addWidget(encodingLabel, row, 0);
    grid->addWidget(encodingList, row, 1);
    grid->addWidget(formatLabel, row + 1, 0);
    grid->addWidget(formatList, row + 1, 1);
  }
  return dialog;
}

// --- Documents ---------------------------------------------------------------------------

CCalvaroDocManager::CCalvaroDocManager(QMdiArea* area, CSettings* settings, QObject* parent)
    : QObject(parent), m_pArea(area), m_pSettings(settings), m_dialogs(std::make_unique<CDialogPrompter>(*this)) {
  // Questions go to the dialogs until SetPrompter installs another prompter.
  m_pPrompter = m_dialogs.get();
}

CCalvaroDocManager::~CCalvaroDocManager() = default;

// Null restores the built-in dialogs, so m_pPrompter is never null and Prompter can dereference
// it.
void CCalvaroDocManager::SetPrompter(IDocPrompter* prompter) { m_pPrompter = prompter ? prompter : m_dialogs.get(); }

IDocPrompter& CCalvaroDocManager::Prompter() { return *m_pPrompter; }

QWidget* CCalvaroDocManager::DialogParent() const {
  // With no area, or once it is destroyed and the QPointer reads null, the active window is used,
  // which can itself be null.
  return m_pArea ? m_pArea->window() : QApplication::activeWindow();
}

CChildFrame* CCalvaroDocManager::CreateFrame() {
  auto* frame = new CChildFrame(*this);
  // Settings are applied before the window is shown or added to the area.
  Configure(*frame);
  return frame;
}

void CCalvaroDocManager::Configure(CChildFrame& frame) const {
  // Without settings the view keeps its constructed defaults.
  if (!m_pSettings) return;
  CCalvaroView* view = frame.View();
  CSettings& settings = *m_pSettings;
  view->SetOptions(settings.Options());
  view->SetEditorFont(settings.Fonts()[0]);
  view->SetColors(BuildPalette(m_pSettings));
  frame.Document().SetTabSize(settings.Options().nTabSize);
}

void CCalvaroDocManager::ApplySettings() {
  // Re-runs Configure on each open window, e.g. after the options have changed.
  for (CChildFrame* frame : Documents()) Configure(*frame);
}

CChildFrame* CCalvaroDocManager::NewDocument() {
  CChildFrame* frame = CreateFrame();
  frame->Document().OnNewDocument();
  // The next number whose name no open script has (a recovered "Untitled3" keeps its name).
  const QList<CChildFrame*> open = Documents();
  QString title;
  do {
    title = QStringLiteral("Untitled%1").arg(++m_nUntitled);
  } while (std::any_of(open.begin(), open.end(), [&](CChildFrame* f) { return f->BaseName() == title; }));
  frame->SetTitle(title, title);
  if (m_pArea) m_pArea->addSubWindow(frame);
  frame->show();
  if (m_pArea) m_pArea->setActiveSubWindow(frame);
  frame->View()->setFocus();
  emit DocumentOpened(frame);
  return frame;
}

CChildFrame* CCalvaroDocManager::OpenDocument(const QString& path) {
  const QString normal = NormalPath(path);
  for (CChildFrame* frame : Documents()) {
    // Untitled scripts have no path and never match; the others compare by normalized path, so the
    // same file given another spelling brings up the existing window.
    if (!frame->Document().GetPath().empty() && NormalPath(QString::fromStdString(frame->Document().GetPath().string())) == normal) {
      if (m_pArea) m_pArea->setActiveSubWindow(frame);
      return frame;
    }
  }
  // Held by unique_ptr until the load succeeds, so a failed open deletes the half-made window.
  std::unique_ptr<CChildFrame> frame(CreateFrame());
  String error;
  if (!frame->Document().OnOpenDocument(ToPath(normal), &error)) {
    m_pPrompter->ShowError(u"Cannot open the file " + Utf8ToUtf16(normal.toStdString()) + u".\n\n" + error);
    // A recent file that went away leaves the list.
    if (m_recentFiles.removeAll(normal) > 0) emit RecentFilesChanged();
    return nullptr;
  }
  CChildFrame* shown = frame.release();
  if (m_pArea) m_pArea->addSubWindow(shown);
  shown->show();
  if (m_pArea) m_pArea->setActiveSubWindow(shown);
  shown->View()->setFocus();
  // The normalized path goes into the recent list, the same form removeAll looks for above.
  AddRecentFile(normal);
  emit DocumentOpened(shown);
  return shown;
}

void CCalvaroDocManager::OpenWithDialog() {
  // Each chosen file is opened in turn; a failure shows its own error and the rest still open.
  for (const QString& path : m_pPrompter->PromptOpenFileNames()) OpenDocument(path);
}

bool CCalvaroDocManager::SaveDocument(CChildFrame& frame, bool bSaveAs) {
  CCalvaroDoc& doc = frame.Document();
  fs::path path = doc.GetPath();
  const EEncoding oldEncoding = doc.GetEncoding();
  const ELineEnd oldLineEnd = doc.GetLineEnd();
  if (bSaveAs || path.empty()) {
    // An untitled script proposes its title, e.g. Untitled1, and a saved one its full path; the
    // dialog starts at the script's current encoding and line end.
    const QString proposed = path.empty() ? frame.BaseName() : QString::fromStdString(path.string());
    auto choice = m_pPrompter->PromptSaveFileName(proposed, oldEncoding, oldLineEnd);
    if (!choice) return false;
    path = ToPath(choice->strPath);
    doc.SetEncoding(choice->encoding);
    // The choices are set before the save so OnSaveDocument writes with them.
    doc.SetLineEnd(choice->lineEnd);
  }
  if (doc.OnSaveDocument(path, *m_pPrompter) != CCalvaroDoc::ESaveResult::Saved) {
    // A failed or refused save restores the earlier encoding and line end, so the document still
    // describes its file on disk.
    doc.SetEncoding(oldEncoding);
    doc.SetLineEnd(oldLineEnd);
    return false;
  }
  // Only a successful save adds the file to the recent list.
  AddRecentFile(NormalPath(QString::fromStdString(path.string())));
  return true;
}

bool CCalvaroDocManager::SaveModified(CChildFrame& frame) {
  // A script that needs no question passes at once.
  if (!frame.Document().NeedsSaveQuestion()) return true;
  // The window is activated so the user sees which script the question is about.
  if (m_pArea) m_pArea->setActiveSubWindow(&frame);
  switch (m_pPrompter->AskSaveChanges(frame.Title())) {
    // Save returns the save's own result, so cancelling a Save As dialog also cancels the close.
    case IDocPrompter::ESaveAnswer::Save: return SaveDocument(frame, false);
    case IDocPrompter::ESaveAnswer::Discard: return true;
    case IDocPrompter::ESaveAnswer::Cancel: break;
  }
  return false;
}

bool CCalvaroDocManager::CloseAll() {
  // Asks in creation order and stops at the first Cancel; scripts already saved stay open, and
  // nothing closes until every script has been answered.
  for (CChildFrame* frame : Documents()) {
    if (!SaveModified(*frame)) return false;
  }
  CloseAllWithoutAsking();
  return true;
}

void CCalvaroDocManager::CloseAllWithoutAsking() {
  // Documents returns a copy, so taking windows out of the area does not disturb the loop.
  for (CChildFrame* frame : Documents()) {
    if (m_pArea) m_pArea->removeSubWindow(frame);
    std::unique_ptr<CChildFrame> owned(frame);  // out of the area, the window is ours to end
  }
}

QList<CChildFrame*> CCalvaroDocManager::Documents() const {
  QList<CChildFrame*> frames;
  // Only CChildFrame windows count, in creation order; without an area the list is empty.
  if (!m_pArea) return frames;
  for (QMdiSubWindow* w : m_pArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* f = qobject_cast<CChildFrame*>(w)) frames << f;
  return frames;
}

CChildFrame* CCalvaroDocManager::ActiveDocument() const {
  if (!m_pArea) return nullptr;
  return qobject_cast<CChildFrame*>(m_pArea->currentSubWindow());
}

CChildFrame* CCalvaroDocManager::FindPristine() const {
  // The first pristine window in creation order wins.
  for (CChildFrame* frame : Documents())
    if (frame->IsPristine()) return frame;
  return nullptr;
}

std::vector<fs::path> CCalvaroDocManager::WriteBackups(const fs::path& folder) {
  std::vector<fs::path> written;
  // When the folder cannot be made, nothing is written and the list comes back empty.
  if (!CreatePrivateFolder(folder)) return written;
  std::set<String> used;
  for (CChildFrame* frame : Documents()) {
    const CCalvaroDoc& doc = frame->Document();
    const String base = Utf8ToUtf16(frame->BaseName().toStdString());
    String name = BackupFileName(base, doc.GetPath());
    // Two scripts of one name never share a backup file.
    for (int n = 2; used.count(name) > 0; ++n) name = BackupFileName(base + Format(u" (%d)", n), doc.GetPath());
    used.insert(name);
    const fs::path file = folder / Utf16ToUtf8(name);
    // A script whose backup fails is left out of the result; the others are still written.
    if (doc.WriteBackup(file)) written.push_back(file);
  }
  return written;
}

void CCalvaroDocManager::SetRecentFiles(const QStringList& files) {
  m_recentFiles.clear();
  for (const QString& f : files)
    if (!f.isEmpty() && !m_recentFiles.contains(f) && m_recentFiles.size() < kRecentFileCount) m_recentFiles << f;
  // Emits even when nothing changed.
  emit RecentFilesChanged();
}

void CCalvaroDocManager::AddRecentFile(const QString& path) {
  QStringList files = m_recentFiles;
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kRecentFileCount) files.removeLast();
  // No signal when the list is unchanged, e.g. when the newest file is opened again.
  if (files == m_recentFiles) return;
  m_recentFiles = files;
  emit RecentFilesChanged();
}

}  // namespace morvane::gui
