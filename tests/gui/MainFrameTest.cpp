/*
 * Builds a bare CMainFrame and checks its fixed layout: seven top-level menus in order, the
 * standard toolbar found by its object name, an empty status message and the document area as the
 * central widget. It then grabs the frame as an image.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "gui/ui/MainFrame.h"

namespace morvane::gui {
namespace {

TEST(MainFrameTest, HasMenusToolBarStatusBarAndDocumentArea) {
  CMainFrame frame;
  frame.show();
  QStringList menus;
  for (QAction* a : frame.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Query", "&Tools", "&Window", "&Help"}));
  EXPECT_NE(frame.findChild<QToolBar*>("StandardToolBar"), nullptr);
  EXPECT_EQ(frame.statusBar()->currentMessage(), QString());
  ASSERT_NE(frame.DocumentArea(), nullptr);
  EXPECT_EQ(frame.centralWidget(), frame.DocumentArea());

  const QImage shot = frame.grab().toImage();
  EXPECT_EQ(shot.size(), frame.size());
  // The PNG is written only when MORVANE_SCREENSHOT_DIR is set.
  if (const char* dir = std::getenv("MORVANE_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/main-frame.png");
}

}  // namespace
}  // namespace morvane::gui
