#include "gui/app/ChildFrame.h"

#include <QCloseEvent>

#include "gui/app/CalvaroDocManager.h"
#include "gui/app/CalvaroView.h"

namespace morvane::gui {

void CChildFrame::CDoc::SetModified(bool bModified) {
  CCalvaroDoc::SetModified(bModified);
  m_frame.UpdateTitle();
}

void CChildFrame::CDoc::OnFileBound(const std::filesystem::path& path) {
  CCalvaroDoc::OnFileBound(path);
  const QString name = QString::fromStdString(path.filename().string());
  m_frame.SetTitle(name, name);
}

bool CChildFrame::CDoc::LoadBackup(const std::filesystem::path& file, String* pError) {
  // Read apart, so the document is bound to no file; then put in as one edit, so the
  // document is modified and closing it asks to save.
  CEditorText backup;
  if (!backup.Load(file, pError)) return false;
  OnNewDocument();
  SetEncoding(backup.GetEncoding());
  SetLineEnd(backup.GetLineEnd());
  const String text = backup.GetAllText(StringView(u"\n"));
  if (!text.empty()) InsertText(nullptr, TPosition{0, 0}, text, false, false, false, UndoAction::Insert);
  return true;
}

CChildFrame::CChildFrame(CCalvaroDocManager& manager) : m_manager(manager), m_doc(std::make_unique<CDoc>(*this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  m_pView = new CCalvaroView(*this, this);
  m_pView->SetText(m_doc.get());
  setWidget(m_pView);
  setFocusProxy(m_pView);
}

CChildFrame::~CChildFrame() {
  // The view is deleted with the window's children, after the document: detach it first.
  m_pView->SetText(nullptr);
  m_doc->OnCloseDocument();
}

void CChildFrame::SetTitle(const QString& title, const QString& baseName) {
  m_strTitle = title;
  m_strBaseName = baseName;
  UpdateTitle();
  emit TitleChanged();
}

void CChildFrame::UpdateTitle() {
  QString title = m_strTitle;
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(title + QStringLiteral("[*]"));
  setWindowModified(m_doc && m_doc->IsModified());
}

bool CChildFrame::IsPristine() const {
  return m_doc->GetPath().empty() && !m_doc->IsModified() && m_doc->GetLineCount() == 1 &&
         m_doc->GetLineLength(0) == 0;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (!m_manager.SaveModified(*this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace morvane::gui
