/*
 * Builds each script view over a SQL colouring scanner and polls the script's file for outside
 * changes. The constructor starts a repeating timer. Each tick is matched before the base view's
 * timers and has the frame's document check its file with the manager's prompter, but only while
 * some application window is active.
 */
#include "gui/app/CalvaroView.h"

#include <QApplication>
#include <QTimerEvent>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"
#include "gui/app/CalvaroDocManager.h"
#include "gui/app/ChildFrame.h"

namespace morvane::gui {

namespace {

const CKeywordDictionary& Dictionary() {
  // One dictionary, built on first use and kept until exit, is shared by the scanners of every
  // view.
  static const std::unique_ptr<CKeywordDictionary> dictionary = CKeywordDictionary::BuildDb2(KeywordCaseConverter(0));
  return *dictionary;
}

}  // namespace

CCalvaroView::CCalvaroView(CChildFrame& frame, QWidget* parent)
    : CEditorView(std::make_unique<CSqlColouringScanner>(Dictionary()), parent), m_frame(frame) {
  m_checkTimer.start(kOutsideCheckMs, this);
}

CCalvaroView::~CCalvaroView() = default;

bool CCalvaroView::CheckOutsideChange() { return m_frame.Document().CheckOutsideChange(m_frame.Manager().Prompter()); }

void CCalvaroView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_checkTimer.timerId()) {
    if (QApplication::activeWindow() != nullptr) CheckOutsideChange();
    return;
  }
  CEditorView::timerEvent(event);
}

}  // namespace morvane::gui
