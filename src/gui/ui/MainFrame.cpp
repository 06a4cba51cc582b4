#include "gui/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace morvane::gui {

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Morvane"));
  m_pDocuments = new QMdiArea(this);
  m_pDocuments->setViewMode(QMdiArea::TabbedView);
  m_pDocuments->setTabsClosable(true);
  m_pDocuments->setDocumentMode(true);
  setCentralWidget(m_pDocuments);
  CreateActions();
  m_pStatusText = new QLabel(tr("Ready"), this);
  statusBar()->addWidget(m_pStatusText, 1);
  resize(1100, 720);
}

void CMainFrame::CreateActions() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  menuBar()->addMenu(tr("&Edit"));
  menuBar()->addMenu(tr("&View"));
  menuBar()->addMenu(tr("&Query"));
  menuBar()->addMenu(tr("&Tools"));
  menuBar()->addMenu(tr("&Window"));
  QMenu* help = menuBar()->addMenu(tr("&Help"));

  QAction* exit = file->addAction(tr("E&xit"), this, &QWidget::close);
  exit->setShortcut(QKeySequence::Quit);
  exit->setObjectName(QStringLiteral("actionExit"));
  QAction* about = help->addAction(tr("&About Morvane..."), this, &CMainFrame::ShowAbout);
  about->setObjectName(QStringLiteral("actionAbout"));

  QToolBar* standard = addToolBar(tr("Standard"));
  standard->setObjectName(QStringLiteral("StandardToolBar"));
  about->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  standard->addAction(about);
}

void CMainFrame::ShowAbout() {
  QMessageBox::about(this, tr("About Morvane"),
                     tr("Morvane %1\nA workbench for DB2 databases reached through ODBC.")
                         .arg(QApplication::applicationVersion()));
}

}  // namespace morvane::gui
