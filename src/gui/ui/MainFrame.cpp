/*
 * Builds the main window as a tabbed QMdiArea of script frames, with a menu bar whose File, Window
 * and Help menus are filled here, a tool bar and three status bar labels, and passes their
 * commands to the document manager of the attached CCalvaroApp. Until Attach is called, Docs() is
 * null and the document commands do nothing. Each change of the active subwindow rewires two
 * stored connections, so only the active frame's view drives UpdateStatus and only that frame's
 * title changes drive UpdateTitle. Window placement and bar layout go to and from the settings
 * store as byte vectors, and ShowRestored applies the saved maximised flag after
 * RestoreWindowState.
 */
#include "gui/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

#include "core/app/SettingsStore.h"
#include "gui/app/CalvaroApp.h"
#include "gui/app/CalvaroDocManager.h"
#include "gui/app/CalvaroView.h"
#include "gui/app/ChildFrame.h"

namespace morvane::gui {

namespace {

// Copies the settings store's byte vector into the QByteArray that restoreGeometry and
// restoreState take; an empty vector gives an empty array.
QByteArray ToBytes(const std::vector<std::uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// The reverse copy, used to store the QByteArrays from saveState and saveGeometry as byte vectors.
std::vector<std::uint8_t> FromBytes(const QByteArray& b) {
  return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                   reinterpret_cast<const std::uint8_t*>(b.constData()) + b.size());
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Morvane"));
  m_pDocuments = new QMdiArea(this);
  m_pDocuments->setObjectName(QStringLiteral("DocumentArea"));
  // Tabbed view makes each script a tab of the document area rather than a floating subwindow; the
  // next calls set how those tabs look and behave.
  m_pDocuments->setViewMode(QMdiArea::TabbedView);
  m_pDocuments->setTabsClosable(true);
  m_pDocuments->setTabsMovable(true);
  m_pDocuments->setDocumentMode(true);
  m_pDocuments->setTabShape(QTabWidget::Rounded);
  setCentralWidget(m_pDocuments);
  // Tabs as wide as their titles, as editors show them.
  if (auto* tabs = m_pDocuments->findChild<QTabBar*>()) {
    // The tab bar is looked up as a child of the area, so these two settings apply only if it
    // already exists at this point.
    tabs->setExpanding(false);
    tabs->setElideMode(Qt::ElideMiddle);
  }
  CreateActions();
  // The ready text takes the stretch factor 1, so it fills the space the two permanent panes on
  // the right leave free.
  m_pStatusText = new QLabel(tr("Ready"), this);
  statusBar()->addWidget(m_pStatusText, 1);
  m_pPositionText = new QLabel(this);
  m_pPositionText->setObjectName(QStringLiteral("positionPane"));
  // The minimum width is measured on a sample text, so the pane does not change width as the caret
  // moves through lines of up to five digits.
  m_pPositionText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Ln 00000  Col 0000")));
  statusBar()->addPermanentWidget(m_pPositionText);
  m_pSelectionText = new QLabel(this);
  m_pSelectionText->setObjectName(QStringLiteral("selectionPane"));
  m_pSelectionText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Chars Sel 000000")));
  statusBar()->addPermanentWidget(m_pSelectionText);
  // Accepts drops on the whole window so files dragged from a file manager can be opened; see
  // dragEnterEvent and dropEvent.
  setAcceptDrops(true);
  connect(m_pDocuments, &QMdiArea::subWindowActivated, this, &CMainFrame::OnActiveDocumentChanged);
  resize(1100, 720);
}

// Drops the links to the active view and frame, so neither can call UpdateStatus or UpdateTitle on
// this window once its destruction has begun.
CMainFrame::~CMainFrame() {
  disconnect(m_viewStatus);
  disconnect(m_frameTitle);
}

// Null until Attach is given an application, which is why most menu commands test it first.
CCalvaroDocManager* CMainFrame::Docs() const { return m_pApp ? m_pApp->DocManager() : nullptr; }

// The active tab as a script frame; null when no subwindow is active or the active one is not a
// CChildFrame.
CChildFrame* CMainFrame::ActiveFrame() const { return qobject_cast<CChildFrame*>(m_pDocuments->currentSubWindow()); }

void CMainFrame::CreateActions() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  menuBar()->addMenu(tr("&Edit"));
  menuBar()->addMenu(tr("&View"));
  menuBar()->addMenu(tr("&Query"));
  menuBar()->addMenu(tr("&Tools"));
  m_pWindowMenu = menuBar()->addMenu(tr("&Window"));
  QMenu* help = menuBar()->addMenu(tr("&Help"));

  // Uses the desktop theme's icon when there is one, else the style's standard pixmap, so every
  // action always gets an icon.
  auto icon = [this](const char* theme, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback));
  };
  // Creates a menu entry bound to a functor or member slot and gives it an object name, so the
  // action can be found by name later.
  auto add = [&](QMenu* menu, const QString& text, const char* name, auto slot) {
    QAction* a = menu->addAction(text, this, slot);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };

  QAction* newDoc = add(file, tr("&New"), "actionNew", [this] {
    if (Docs()) Docs()->NewDocument();
  });
  newDoc->setShortcut(QKeySequence::New);
  newDoc->setIcon(icon("document-new", QStyle::SP_FileIcon));
  newDoc->setStatusTip(tr("Create a new script"));
  QAction* open = add(file, tr("&Open..."), "actionOpen", [this] {
    if (Docs()) Docs()->OpenWithDialog();
  });
  open->setShortcut(QKeySequence::Open);
  open->setIcon(icon("document-open", QStyle::SP_DialogOpenButton));
  open->setStatusTip(tr("Open an existing script"));
  QAction* close = add(file, tr("&Close"), "actionClose", [this] {
    if (CChildFrame* f = ActiveFrame()) f->close();
  });
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  file->addSeparator();
  QAction* save = add(file, tr("&Save"), "actionSave", [this] {
    if (CChildFrame* f = ActiveFrame()) Docs()->SaveDocument(*f, false);
  });
  save->setShortcut(QKeySequence::Save);
  save->setIcon(icon("document-save", QStyle::SP_DialogSaveButton));
  save->setStatusTip(tr("Save the active script"));
  QAction* saveAs = add(file, tr("Save &As..."), "actionSaveAs", [this] {
    if (CChildFrame* f = ActiveFrame()) Docs()->SaveDocument(*f, true);
  });
  saveAs->setShortcut(QKeySequence::SaveAs);
  saveAs->setIcon(icon("document-save-as", QStyle::SP_DialogSaveButton));
  // These three need an active script; they start disabled and OnActiveDocumentChanged switches
  // them on and off together.
  m_documentActions = {close, save, saveAs};
  file->addSeparator();
  // The recent file entries are made once, hidden and empty; UpdateRecentFiles later fills text
  // and path and shows as many as there are files.
  for (int i = 0; i < CCalvaroDocManager::kRecentFileCount; ++i) {
    QAction* a = file->addAction(QString());
    a->setObjectName(QStringLiteral("actionRecentFile%1").arg(i + 1));
    a->setVisible(false);
    // The path is read from the action's data when it fires, so the same connection keeps working
    // after UpdateRecentFiles changes the list.
    connect(a, &QAction::triggered, this, [this, a] {
      if (Docs() && !a->data().toString().isEmpty()) Docs()->OpenDocument(a->data().toString());
    });
    m_recentActions << a;
  }
  // The separator below the recent files is the list's last element, so UpdateRecentFiles can show
  // it only while at least one file is listed.
  m_recentActions << file->addSeparator();
  m_recentActions.last()->setVisible(false);
  // Exit goes through QWidget::close, so closeEvent still asks the documents to close and saves
  // the settings.
  QAction* exit = add(file, tr("E&xit"), "actionExit", &QWidget::close);
  exit->setShortcut(QKeySequence::Quit);

  // The menu is rebuilt each time it opens, so its window list and check mark match the tabs at
  // that moment.
  connect(m_pWindowMenu, &QMenu::aboutToShow, this, &CMainFrame::FillWindowMenu);
  // Filled once now as well, so the Next and Previous Window shortcuts exist before the menu is
  // first opened.
  FillWindowMenu();

  QAction* guide = add(help, tr("User &Guide..."), "actionUserGuide", [this] {
    if (m_pApp) m_pApp->OpenUserGuide();
  });
  guide->setShortcut(QKeySequence::HelpContents);
  guide->setIcon(icon("help-contents", QStyle::SP_DialogHelpButton));
  help->addSeparator();
  add(help, tr("&Website..."), "actionWebsite", [this] {
    if (m_pApp) m_pApp->OpenWebsite();
  });
  add(help, tr("&Support Contact..."), "actionSupport", [this] {
    if (m_pApp) m_pApp->OpenSupport();
  });
  help->addSeparator();
  QAction* about = add(help, tr("&About Morvane..."), "actionAbout", &CMainFrame::ShowAbout);
  about->setIcon(icon("help-about", QStyle::SP_MessageBoxInformation));

  QToolBar* standard = addToolBar(tr("Standard"));
  standard->setObjectName(QStringLiteral("StandardToolBar"));
  standard->setIconSize(QSize(16, 16));
  standard->addAction(newDoc);
  standard->addAction(open);
  standard->addAction(save);
  standard->addSeparator();
  standard->addAction(about);
  // Nothing is open yet; the first activation of a script enables these.
  for (QAction* a : m_documentActions) a->setEnabled(false);
}

void CMainFrame::FillWindowMenu() {
  // clear() removes the previous entries, including the window actions and their connections made
  // on the last call.
  m_pWindowMenu->clear();
  QAction* next = m_pWindowMenu->addAction(tr("&Next Window"), m_pDocuments, &QMdiArea::activateNextSubWindow);
  next->setObjectName(QStringLiteral("actionNextWindow"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  QAction* previous =
      m_pWindowMenu->addAction(tr("&Previous Window"), m_pDocuments, &QMdiArea::activatePreviousSubWindow);
  previous->setObjectName(QStringLiteral("actionPreviousWindow"));
  previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
  QAction* closeAll = m_pWindowMenu->addAction(tr("Close &All"), this, [this] {
    if (Docs()) Docs()->CloseAll();
  });
  closeAll->setObjectName(QStringLiteral("actionCloseAll"));
  const auto windows = m_pDocuments->subWindowList(QMdiArea::CreationOrder);
  // Cycling needs at least two windows; Close All needs one.
  next->setEnabled(windows.size() > 1);
  previous->setEnabled(windows.size() > 1);
  closeAll->setEnabled(!windows.isEmpty());
  if (windows.isEmpty()) return;
  m_pWindowMenu->addSeparator();
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    auto* frame = qobject_cast<CChildFrame*>(w);
    const QString title = frame ? frame->Title() : w->windowTitle();
    // Only the first nine windows get a "&1" to "&9" mnemonic; the tenth and later show the bare
    // title.
    QAction* a = m_pWindowMenu->addAction(n < 9 ? QStringLiteral("&%1 %2").arg(n + 1).arg(title) : title);
    a->setCheckable(true);
    a->setChecked(w == m_pDocuments->currentSubWindow());
    // The subwindow pointer is captured directly; the menu is rebuilt on each opening, so a closed
    // window's entry does not outlive that menu.
    connect(a, &QAction::triggered, this, [this, w] { m_pDocuments->setActiveSubWindow(w); });
    ++n;
  }
}

void CMainFrame::Attach(CCalvaroApp* app) { m_pApp = app; }

// Expects m_recentActions to hold kRecentFileCount entries followed by the separator; a list
// longer than kRecentFileCount shows only its first kRecentFileCount paths.
void CMainFrame::UpdateRecentFiles(const QStringList& files) {
  for (int i = 0; i < CCalvaroDocManager::kRecentFileCount; ++i) {
    QAction* a = m_recentActions[i];
    if (i < files.size()) {
      // For example the second file "/home/u/a.sql" reads "&2 /home/u/a.sql"; on Windows the
      // separators become backslashes, while the data keeps the path as given.
      a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
      a->setData(files[i]);
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
  m_recentActions.last()->setVisible(!files.isEmpty());
}

void CMainFrame::OnActiveDocumentChanged(QMdiSubWindow* window) {
  // The old view and frame are disconnected first, so a tab that lost focus no longer updates the
  // status panes or the title.
  disconnect(m_viewStatus);
  disconnect(m_frameTitle);
  // window is null when Qt reports that no subwindow is active, for example after the last one
  // closed; then no new connections are made.
  if (auto* frame = qobject_cast<CChildFrame*>(window)) {
    m_viewStatus = connect(frame->View(), &CEditorView::StatusChanged, this, &CMainFrame::UpdateStatus);
    m_frameTitle = connect(frame, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateTitle);
  }
  // A closing window is still in the list: count only the others.
  const bool any = window != nullptr;
  // The document actions are enabled exactly when Qt reports some subwindow as active.
  for (QAction* a : m_documentActions) a->setEnabled(any);
  UpdateTitle();
  UpdateStatus();
}

void CMainFrame::UpdateTitle() {
  CChildFrame* frame = ActiveFrame();
  if (!frame) {
    setWindowTitle(QStringLiteral("Morvane"));
    return;
  }
  // For example a modified frame titled "a.sql" gives "a.sql* - Morvane".
  const QString marker = frame->isWindowModified() ? QStringLiteral("*") : QString();
  setWindowTitle(frame->Title() + marker + QStringLiteral(" - Morvane"));
}

// Fills the position and selection panes from the active view's cached status texts, or clears
// both when no script is active.
void CMainFrame::UpdateStatus() {
  CChildFrame* frame = ActiveFrame();
  if (!frame) {
    m_pPositionText->clear();
    m_pSelectionText->clear();
    return;
  }
  m_pPositionText->setText(frame->View()->PositionStatusText());
  bool enabled = false;
  const QString selection = frame->View()->SelectionStatusText(&enabled);
  m_pSelectionText->setText(enabled ? selection : QString());
  // The title is rebuilt on every status change too, so its modified marker is checked again
  // whenever the view reports a change.
  UpdateTitle();
}

// Stores the tool bar layout, the geometry and the maximised flag under the three keys declared in
// the header.
void CMainFrame::SaveWindowState(CSettingsStore& store) const {
  store.WriteBinary(kViewState, FromBytes(saveState()));
  store.WriteBinary(kWindowPlacement, FromBytes(saveGeometry()));
  store.WriteInt(kViewStateMaximized, isMaximized() ? 1 : 0);
}

void CMainFrame::RestoreWindowState(const CSettingsStore& store) {
  // Geometry is restored before the bar layout; a key missing from the store leaves that part as
  // it is.
  if (auto placement = store.ReadBinary(kWindowPlacement)) restoreGeometry(ToBytes(*placement));
  if (auto state = store.ReadBinary(kViewState)) restoreState(ToBytes(*state));
  // The flag is only remembered here; ShowRestored uses it when the window is first shown.
  m_bMaximizedAtRestore = store.ReadInt(kViewStateMaximized, 0) != 0;
}

void CMainFrame::ShowRestored() {
  // A window left minimised comes back normal.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  if (m_bMaximizedAtRestore) {
    showMaximized();
  } else {
    show();
  }
  // Windows added while the frame was hidden were never activated: the newest one is.
  const auto windows = m_pDocuments->subWindowList(QMdiArea::CreationOrder);
  // Activates the current subwindow, or the newest one when none is current, because windows added
  // while the frame was hidden were never activated.
  if (!windows.isEmpty()) m_pDocuments->setActiveSubWindow(m_pDocuments->currentSubWindow() ? m_pDocuments->currentSubWindow() : windows.last());
  // Called directly because setActiveSubWindow emits nothing when the window is already active,
  // and the title, status and actions must still be brought up to date.
  OnActiveDocumentChanged(m_pDocuments->currentSubWindow());
}

// Uses the application's About box when attached; otherwise a plain message box with the same
// text.
void CMainFrame::ShowAbout() {
  if (m_pApp) {
    m_pApp->ShowAbout();
    return;
  }
  QMessageBox::about(this, tr("About Morvane"), CCalvaroApp::AboutText());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A false result from CloseAll refuses the close, so the window stays open and no settings are
  // written.
  if (Docs() && !Docs()->CloseAll()) {
    event->ignore();
    return;
  }
  // Window state is saved into the settings store before the application saves its settings, so
  // the new layout is part of what is written.
  if (m_pApp) {
    SaveWindowState(m_pApp->Settings().Store());
    m_pApp->SaveSettings();
  }
  QMainWindow::closeEvent(event);
}

// Accepts the drag if any of its URLs is a local file; other drags, or any drag before Attach, go
// to the base class.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (Docs() && event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
  QMainWindow::dragEnterEvent(event);
}

// Opens each local file of the drop through the document manager; URLs that are not local files
// are skipped.
void CMainFrame::dropEvent(QDropEvent* event) {
  if (!Docs() || !event->mimeData()->hasUrls()) return QMainWindow::dropEvent(event);
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) Docs()->OpenDocument(url.toLocalFile());
  event->acceptProposedAction();
}

}  // namespace morvane::gui
