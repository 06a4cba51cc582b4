// The window of one script: a tab of the main frame's document area holding the script's
// document and its editor view.
#pragma once

#include <QMdiSubWindow>
#include <memory>

#include "core/text/CalvaroDoc.h"

namespace morvane::gui {

class CCalvaroDocManager;
class CCalvaroView;

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  // The document: tells the window when it becomes modified or gets a file.
  class CDoc : public CCalvaroDoc {
   public:
    explicit CDoc(CChildFrame& frame) : m_frame(frame) {}
    void SetModified(bool bModified) override;
    void OnFileBound(const std::filesystem::path& path) override;
    // Loads a backup: the text comes from `file`, the document keeps no file and is modified.
    bool LoadBackup(const std::filesystem::path& file, String* pError);

   private:
    CChildFrame& m_frame;
  };

  explicit CChildFrame(CCalvaroDocManager& manager);
  ~CChildFrame() override;

  CDoc& Document() { return *m_doc; }
  const CDoc& Document() const { return *m_doc; }
  CCalvaroView* View() const { return m_pView; }
  CCalvaroDocManager& Manager() const { return m_manager; }

  // The title shown on the tab ("Untitled1", "a.sql", "a.sql (Recovered)"), and the
  // document's own name behind it ("a.sql"), which backups and the save dialog use.
  const QString& Title() const { return m_strTitle; }
  const QString& BaseName() const { return m_strBaseName; }
  void SetTitle(const QString& title, const QString& baseName);

  // A new document nobody touched: never saved, not modified, one empty line.
  bool IsPristine() const;

 signals:
  void TitleChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateTitle();

  CCalvaroDocManager& m_manager;
  std::unique_ptr<CDoc> m_doc;
  CCalvaroView* m_pView = nullptr;
  QString m_strTitle;
  QString m_strBaseName;
};

}  // namespace morvane::gui
