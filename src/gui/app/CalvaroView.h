// The editor view of a script window: the SQL-coloured editor over the window's document,
// which every 500 ms checks whether another program changed the script's file.
#pragma once

#include <QBasicTimer>

#include "gui/text/EditorView.h"

namespace morvane::gui {

class CChildFrame;

class CCalvaroView : public CEditorView {
  Q_OBJECT

 public:
  static constexpr int kOutsideCheckMs = 500;

  explicit CCalvaroView(CChildFrame& frame, QWidget* parent = nullptr);
  ~CCalvaroView() override;

  // Looks at the file now (the timer calls it while the workbench is the active window).
  bool CheckOutsideChange();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  CChildFrame& m_frame;
  QBasicTimer m_checkTimer;
};

}  // namespace morvane::gui
