// The editor window against QPlainTextEdit, in one program on the offscreen platform:
//
//   open      load a ~100 MB script and paint the first screen (rounds alternate, medians);
//             the peer reads the same file, decodes it and paints its first screen
//   page      page through 1,000,000 lines, painting every page
//   keystroke type "/*" on the first line of a 200,000-line script, and a character at its
//             end; each keystroke is timed from the key to the painted screen
//   paint     paint a full screen of 300 x 120 cells of dense SQL
//
//   editorview_bench [MB] [ROUNDS] [SECTIONS]   SECTIONS: any of open,page,key,paint (all)
//
// Ends with "ratio <name> <morvane / QPlainTextEdit>" lines.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Process.h"
#include "core/sql/KeywordDictionary.h"
#include "gui/text/EditorView.h"

namespace {

using Clock = std::chrono::steady_clock;
using morvane::CEditorText;
using morvane::String;
using morvane::gui::CEditorView;

// Elapsed time from a to b, in seconds.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes the vector by value, so sorting leaves the caller's copy untouched; the index q * size is
// clamped to the last element, so 1000 samples at 0.99 give element 990; an empty vector gives 0.
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Also sorts a copy; an even count averages the two middle values, so {1, 2, 3, 4} gives 2.5; an
// empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Lines cycle with period 7: case 0 is a line comment with a 2-byte UTF-8 character, case 3 ends
// with a block comment closed on the same line, and n % 7 == 6 is an empty line.
std::string SqlLine(unsigned n) {
  switch (n % 7) {
    case 0: return "-- statement " + std::to_string(n) + ": caf\xC3\xA9 totals";
    case 1: return "SELECT d.DEPTNO, d.DEPTNAME, SUM(e.SALARY) AS TOTAL, COUNT(*) AS STAFF";
    case 2: return "  FROM EMPLOYEE e JOIN DEPARTMENT d ON d.DEPTNO = e.WORKDEPT";
    case 3: return " WHERE e.HIREDATE > '2020-01-01' AND e.JOB <> 'PRES' /* " + std::to_string(n) + " */";
    case 4: return "\tGROUP BY d.DEPTNO, d.DEPTNAME";
    case 5: return "\tORDER BY TOTAL DESC;";
    default: return "";
  }
}

// Writes a script of about `megabytes` MB.
void Generate(const std::filesystem::path& path, long megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Megabytes are decimal; writing stops at the first line that reaches the target, so the file
  // can exceed it by up to one line.
  const long long target = megabytes * 1000LL * 1000LL;
  long long written = 0;
  for (unsigned n = 0; written < target; ++n) {
    const std::string line = SqlLine(n) + "\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += static_cast<long long>(line.size());
  }
}

// The same 7-line cycle as Generate, converted to UTF-16, for texts built in memory without a
// file.
std::vector<String> Lines(unsigned count) {
  std::vector<String> lines;
  lines.reserve(count);
  for (unsigned n = 0; n < count; ++n) lines.push_back(morvane::Utf8ToUtf16(SqlLine(n)));
  return lines;
}

// The dictionary is built once on first use and shared by every view created here.
const morvane::CKeywordDictionary& Dictionary() {
  static const auto dict = morvane::CKeywordDictionary::BuildDb2(morvane::KeywordCaseConverter(0));
  return *dict;
}

// Showing the view and processing events lets Qt lay it out before the caller sets text or paints.
std::unique_ptr<CEditorView> MakeView(QSize size) {
  auto view = std::make_unique<CEditorView>(std::make_unique<morvane::CSqlColouringScanner>(Dictionary()));
  view->resize(size);
  view->show();
  QApplication::processEvents();
  return view;
}

// Paints the viewport now, as the screen would be painted.
void Paint(QWidget* viewport) {
  // The image is static and reallocated only when the viewport size changes, so repeated paints of
  // one view do not measure allocation.
  static QImage image;
  if (image.size() != viewport->size()) image = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
}

// Times reading the file, creating the view and the first paint; returns -1 when the load fails.
double OpenMorvane(const std::filesystem::path& path, QSize size) {
  const auto t0 = Clock::now();
  auto text = std::make_unique<CEditorText>();
  if (!text->Load(path)) return -1;
  auto view = MakeView(size);
  view->SetText(text.get());
  Paint(view->viewport());
  const auto t1 = Clock::now();
  // The view holds the raw pointer from text.get(), so it is destroyed first; t1 is taken before
  // that, so teardown is not timed.
  view.reset();
  return Seconds(t0, t1);
}

// The peer's time covers reading, UTF-8 decoding, building the widget, setting the text,
// processing events and the first paint; the widget is destroyed on return, after t1.
double OpenPeer(const std::filesystem::path& path, QSize size) {
  const auto t0 = Clock::now();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString content = QString::fromUtf8(file.readAll());
  auto edit = std::make_unique<QPlainTextEdit>();
  edit->setFont(QFont("Monospace"));
  edit->resize(size);
  edit->show();
  edit->setPlainText(content);
  QApplication::processEvents();
  Paint(edit->viewport());
  const auto t1 = Clock::now();
  return Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  // The last argument 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const QSize screen(1280, 800);
  const std::string sections = argc > 3 ? argv[3] : "open,page,key,paint";
  // Sections are matched as substrings of the argument, so "open,key" runs those two.
  auto wanted = [&](const char* name) { return sections.find(name) != std::string::npos; };
  double openOurs = 0;
  double openPeer = 0;

  // --- open --------------------------------------------------------------------------------
  if (wanted("open")) {
  char dirTemplate[] = "/tmp/editorview-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in place with a unique name; on failure the program exits with 2.
  if (!mkdtemp(dirTemplate)) return 2;
  const std::filesystem::path dir(dirTemplate);
  const std::filesystem::path file = dir / "big.sql";
  Generate(file, megabytes);
  std::printf("input: %lld bytes\n", static_cast<long long>(std::filesystem::file_size(file)));
  std::vector<double> ours;
  std::vector<double> peer;
  // Rounds alternate the two editors, one open of each per round, and each side's result is its
  // median.
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(OpenMorvane(file, screen));
    peer.push_back(OpenPeer(file, screen));
  }
  std::filesystem::remove_all(dir);
  openOurs = Median(ours);
  openPeer = Median(peer);
  std::printf("open morvane median %.3f s\n", openOurs);
  std::printf("open QPlainTextEdit median %.3f s\n", openPeer);
  }

  // --- page through 1,000,000 lines -----------------------------------------------------------
  if (wanted("page")) {
    CEditorText text;
    text.SetLines(Lines(1000000));
    // The view starts at a rough height and is then resized to exactly 120 lines once LineHeight
    // is known.
    auto view = MakeView(QSize(1280, 120 * 19));
    view->resize(1280, 120 * view->LineHeight());
    view->SetText(&text);
    Paint(view->viewport());
    std::vector<double> pages;
    const auto t0 = Clock::now();
    // Pages until the caret reaches the last line; each sample covers one PageDown and its paint.
    while (view->Controller().Caret().nLine < text.GetLineCount() - 1) {
      const auto a = Clock::now();
      view->Controller().Execute(morvane::CEditorController::ECommand::PageDown);
      Paint(view->viewport());
      pages.push_back(Seconds(a, Clock::now()));
    }
    const double total = Seconds(t0, Clock::now());
    // The slowest page's number is its 0-based distance from the start of the vector.
    const auto slowest = std::max_element(pages.begin(), pages.end());
    std::printf("page 1000000 lines: %zu pages in %.3f s, median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms "
                "(page %td)\n",
                pages.size(), total, Median(pages) * 1000, Percentile(pages, 0.99) * 1000, *slowest * 1000,
                slowest - pages.begin());
  }

  // --- keystrokes on a 200,000-line script ----------------------------------------------------------
  if (wanted("key")) {
    CEditorText text;
    text.SetLines(Lines(200000));
    auto view = MakeView(screen);
    view->SetText(&text);
    Paint(view->viewport());
    // Each keystroke is timed from Type through the repaint of the viewport, in milliseconds.
    auto key = [&](const char16_t* s) {
      const auto a = Clock::now();
      view->Controller().Type(s);
      Paint(view->viewport());
      return Seconds(a, Clock::now()) * 1000;
    };
    view->Controller().SetSelection({0, 0}, {0, 0});
    const double slash = key(u"/");
    const double star = key(u"*");
    const double after = key(u"x");
    // Moving to the end and painting there happen untimed, before the first keystroke at the end.
    view->Controller().Execute(morvane::CEditorController::ECommand::TextEnd);
    Paint(view->viewport());
    // At the end the whole text above is inside the comment: the colouring catches up once.
    const double endFirst = key(u"y");
    std::vector<double> ends;
    // Fifty more keystrokes give the steady cost after the first one at the end.
    for (int i = 0; i < 50; ++i) ends.push_back(key(u"z"));
    std::printf("keystroke \"/\" on line 1: %.3f ms, \"*\": %.3f ms, next: %.3f ms\n", slash, star, after);
    std::printf("keystroke at the end: first %.3f ms, then median %.3f ms, slowest %.3f ms\n", endFirst,
                Median(ends), *std::max_element(ends.begin(), ends.end()));
  }

  // --- full-screen paint at 300 x 120 cells ----------------------------------------------------------
  double paintOurs = 0;
  double paintPeer = 0;
  if (wanted("paint")) {
    std::vector<String> lines;
    std::string dense;
    for (int i = 0; dense.size() < 320; ++i) dense += SqlLine(static_cast<unsigned>(1 + i % 3)) + " ";
    for (int i = 0; i < 2000; ++i) lines.push_back(morvane::Utf8ToUtf16(dense));
    CEditorText text;
    text.SetLines(lines);
    auto view = MakeView(screen);
    view->SetText(&text);
    // The width fits 300 character cells plus the margin, padding, vertical scroll bar and 2
    // pixels; the height fits 120 lines plus the horizontal scroll bar; the printed counts show
    // what actually fits.
    const int width = view->GetMarginWidth() + CEditorView::kTextPadding + 300 * view->CharWidth() +
                      view->verticalScrollBar()->sizeHint().width() + 2;
    const int height = 120 * view->LineHeight() + view->horizontalScrollBar()->sizeHint().height() + 2;
    view->resize(width, height);
    QApplication::processEvents();
    std::printf("paint screen: %d x %d cells, %d x %d pixels\n", view->Controller().VisibleColumnCount(),
                view->Controller().VisibleLineCount(), view->viewport()->width(), view->viewport()->height());
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
      const auto a = Clock::now();
      Paint(view->viewport());
      times.push_back(Seconds(a, Clock::now()) * 1000);
    }
    paintOurs = Median(times);

    // The peer gets the same font, no wrapping, the same lines joined with newlines and the same
    // size, so both paint the same cells.
    QPlainTextEdit edit;
    edit.setFont(view->EditorFont());
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    QString all;
    for (const String& l : lines) all += QString::fromStdU16String(l) + "\n";
    edit.setPlainText(all);
    edit.resize(width, height);
    edit.show();
    QApplication::processEvents();
    times.clear();
    for (int i = 0; i < 60; ++i) {
      const auto a = Clock::now();
      Paint(edit.viewport());
      times.push_back(Seconds(a, Clock::now()) * 1000);
    }
    paintPeer = Median(times);
    std::printf("paint morvane median %.3f ms\n", paintOurs);
    std::printf("paint QPlainTextEdit median %.3f ms (no colours)\n", paintPeer);
  }

  // Ratios are printed only when the peer's median is positive, which needs its section to have
  // run; a ratio below 1 means morvane was faster.
  if (openPeer > 0) std::printf("ratio open %.3f\n", openOurs / openPeer);
  if (paintPeer > 0) std::printf("ratio paint %.3f\n", paintOurs / paintPeer);
  return 0;
}
