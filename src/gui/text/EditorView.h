// CEditorView: the editor window over one CEditorText.
//
// A scroll area that paints the text itself on a fixed character grid: syntax colours from
// the view's colouring scanner, a margin with bookmarks, change bars, line numbers, error
// dots and outline boxes, the caret and stream or column selections. Keys, mouse, input
// methods, the clipboard and drag and drop are turned into controller commands; everything
// that does not paint lives in the Qt-free CEditorController.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QRawFont>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "core/app/EditorPalette.h"
#include "core/base/Options.h"
#include "core/text/EditorController.h"

class QMimeData;

namespace morvane::gui {

class CEditorView : public QAbstractScrollArea, protected IEditorControllerHost {
  Q_OBJECT

 public:
  // Private clipboard types: a column block, whole lines copied without a selection.
  static constexpr const char* kColumnSelectMime = "application/x-morvane-column-select";
  static constexpr const char* kLineSelectMime = "application/x-morvane-line-select";
  static constexpr const char* kRtfMime = "text/rtf";

  // Fixed widths of the margin, in pixels.
  static constexpr int kIndicatorWidth = 15;
  static constexpr int kChangeBarWidth = 3;
  static constexpr int kOutlineWidth = 11;
  static constexpr int kFixedMarginWidth = kIndicatorWidth + kChangeBarWidth + kOutlineWidth;  // 29
  static constexpr int kTextPadding = 3;  // between the margin and the first column

  // A view with the plain scanner (every word in the text colour).
  explicit CEditorView(QWidget* parent = nullptr);
  // A view with its own scanner (the SQL scanner for script windows).
  CEditorView(std::unique_ptr<CColouringScanner> scanner, QWidget* parent = nullptr);
  ~CEditorView() override;

  // Shows a text (not owned); null detaches.
  void SetText(CEditorText* pText);
  CEditorText* Text() const { return m_controller->Text(); }
  CEditorController& Controller() { return *m_controller; }
  const CEditorController& Controller() const { return *m_controller; }

  // Options: margin, line numbers, auto indent, statement terminator and comments.
  void SetOptions(const TOptions& options);
  const TOptions& Options() const { return m_options; }
  void SetEditorFont(const QFont& font);
  void SetEditorFont(const TFont& font);
  QFont EditorFont() const { return m_font; }
  // Colours of the 47 palette indices (system colours are taken from the widget's palette).
  void SetColors(const std::array<TColor, kPaletteSize>& colors);
  QColor GetColor(int nIndex) const;
  // The search text whose matches are highlighted (empty: none).
  void SetSearchText(const QString& text, bool bMatchCase);

  int GetMarginWidth() const;
  int GetVisibleLineCount() const;
  int LineHeight() const { return m_nLineHeight; }
  int CharWidth() const { return m_nCharWidth; }
  // Geometry in viewport coordinates: the row of a visible line (empty when not shown),
  // the top-left of a position's cell, and the position under a point.
  QRect LineRect(std::int32_t nLine) const;
  QPoint PointFromPosition(TPosition pos) const;
  TPosition PositionFromPoint(QPoint point, bool bBeyondEnd) const;

  // Status bar texts; recomputed only when the caret, the selection or the text changed.
  QString PositionStatusText() const;
  QString SelectionStatusText(bool* pEnabled = nullptr) const;

  // Clipboard.
  void Copy();
  void Cut();
  void Paste();
  static std::unique_ptr<QMimeData> CreateMimeData(const TClipboardPayload& payload);
  // What pasting or dropping this data gives; nothing when it holds no text.
  static std::optional<TClipboardPayload> PayloadFromMime(const QMimeData* pData);
  TClipboardPayload CopyPayload() const;

  // Drag and drop as a source: the drag started in this view remembers its selection until
  // EndDragSession; a move that landed outside this text removes the range.
  void BeginDragSession();
  void EndDragSession(Qt::DropAction result);
  static CEditorView* DragSource() { return s_pDragSource; }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Split panes: the panes of the same splitter follow this one's scrolling.
  void SyncPanes(bool bVertical);
  void SyncScrollFrom(const CEditorView& view, bool bVertical);

 signals:
  void StatusChanged();
  void NavigatedTo();

 protected:
  // IEditorControllerHost
  void InvalidateLines(std::int32_t nFirst, std::int32_t nLast) override;
  void LayoutChanged() override;
  void Scrolled() override;
  void SelectionChanged() override;
  bool IsAltDown() const override;
  void Navigated() override { emit NavigatedTo(); }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Painting pieces.
  void DrawLine(QPainter& p, const QRect& row, std::int32_t nLine);
  void DrawMargin(QPainter& p, const QRect& rect, std::int32_t nLine);
  void DrawIndicator(QPainter& p, const QRect& rect);

 private:
  enum class EMouseMode { None, Text, Words, Lines, DragPending };
  void Init();
  void UpdateMetrics();
  void UpdateScrollBars();
  void UpdateCaretBlink();
  void AfterCommand(const CEditorController::THighlight& before);
  bool HandleShortcut(QKeyEvent* event);
  int TextLeft() const { return GetMarginWidth() + kTextPadding; }
  int RowOf(std::int32_t nLine) const;
  std::int32_t LineAtY(int y) const;
  void DrawSegmentText(QPainter& p, const QRect& row, std::int32_t nLine, std::size_t nBegin, std::size_t nEnd,
                       int nStartColumn, const QColor& lineText, std::pair<int, int> selected);
  void DrawGlyphs(QPainter& p, QPointF origin, const QColor& color);
  void DrawAscii(QPainter& p, QPointF origin, QStringView text, const QColor& color);
  void StartDrag();
  void ExtendMouseSelection(QPoint point);
  std::int32_t LineNumberWidth() const;

  std::unique_ptr<CColouringScanner> m_scanner;
  std::unique_ptr<CEditorController> m_controller;
  TOptions m_options;
  std::array<TColor, kPaletteSize> m_colors;
  QFont m_font;
  QFont m_asciiFont;  // spaced so every glyph advances exactly one cell
  QRawFont m_rawFont;  // printable ASCII is drawn as glyph runs placed on the grid
  std::array<quint32, 128> m_asciiGlyphs{};
  struct TGlyphBucket {
    QRgb rgb = 0;
    QColor color;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  std::vector<TGlyphBucket> m_buckets;  // a segment's glyphs by colour
  QList<quint32> m_glyphs;  // the glyph run being built
  QList<QPointF> m_positions;
  int m_nLineHeight = 16;
  int m_nCharWidth = 8;
  int m_nAscent = 12;
  int m_nDigitWidth = 8;
  std::int32_t m_nWidest = 0;
  QString m_strSearch;
  bool m_bSearchMatchCase = false;

  bool m_bCaretOn = true;
  QBasicTimer m_caretTimer;
  QBasicTimer m_highlightTimer;  // clears the bracket highlight after 5 seconds
  QBasicTimer m_scrollTimer;     // scrolls while a mouse or drag selection is at an edge

  EMouseMode m_mouseMode = EMouseMode::None;
  TPosition m_wordAnchorStart;
  TPosition m_wordAnchorEnd;
  std::int32_t m_nLineAnchor = 0;
  QPoint m_pressPoint;
  QPoint m_lastMouse;
  bool m_bColumnGesture = false;
  double m_dWheelRemainder = 0;
  std::optional<TPosition> m_dropCaret;
  QString m_strPreedit;

  mutable TPosition m_statusAnchor{-1, -1};
  mutable TPosition m_statusCaret{-1, -1};
  mutable std::uint64_t m_nStatusCounter = ~0ull;
  mutable QString m_strPositionStatus;
  mutable QString m_strSelectionStatus;
  mutable bool m_bSelectionStatusEnabled = false;

  bool m_bSyncing = false;
  static CEditorView* s_pDragSource;
  static bool s_bDropHandledByText;
};

}  // namespace morvane::gui
