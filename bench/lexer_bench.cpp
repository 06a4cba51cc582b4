// The SQL scanners on scripts built from the DB2 script corpus: tokenizing 50 MB of text,
// colouring a 200,000-line script in full, and re-colouring after typing "/*" on its first
// line and after removing it again.
//
// The corpus is read from MORVANE_CORPUS_DIR, else from ../shared/corpus beside the project.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"
#include "core/sql/TokenScanner.h"

namespace {

using namespace morvane;
namespace fs = std::filesystem;

// Every script of the corpus, one after the other (nothing when there is no corpus).
const String& CorpusText() {
  static const String text = [] {
    fs::path dir;
    if (const char* v = std::getenv("MORVANE_CORPUS_DIR"); v && *v) dir = v;
    else dir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "corpus";
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
      for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && (e.path().extension() == ".db2" || e.path().extension() == ".sql"))
          files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string bytes;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      bytes += s.str();
      bytes += '\n';
    }
    if (bytes.empty()) {
      std::fprintf(stderr, "lexer_bench: no DB2 script corpus at %s (set MORVANE_CORPUS_DIR)\n", dir.c_str());
      std::exit(2);
    }
    return Utf8ToUtf16(bytes);
  }();
  return text;
}

// The corpus repeated to `units` UTF-16 code units.
String ScriptOfSize(std::size_t units) {
  const String& corpus = CorpusText();
  String out;
  out.reserve(units);
  while (out.size() < units) out.append(corpus, 0, std::min(corpus.size(), units - out.size()));
  return out;
}

struct TLines : CLineColouring::ILines {
  std::vector<String> lines;
  std::size_t LineCount() const override { return lines.size(); }
  StringView Line(std::size_t n) const override { return lines[n]; }
};

// The corpus's lines repeated to `count` lines.
const TLines& Lines200k() {
  static const TLines lines = [] {
    std::vector<String> corpus;
    const String& text = CorpusText();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == u'\n') {
        std::size_t end = i;
        if (end > start && text[end - 1] == u'\r') --end;
        corpus.emplace_back(text.substr(start, end - start));
        start = i + 1;
      }
    }
    TLines out;
    while (out.lines.size() < 200000) out.lines.push_back(corpus[out.lines.size() % corpus.size()]);
    return out;
  }();
  return lines;
}

void Tokenize(benchmark::State& state, const TScannerConfig& config) {
  static const String script = ScriptOfSize(25 * 1024 * 1024);  // 50 MB of UTF-16
  CTokenScanner scanner(config);
  std::size_t tokens = 0;
  for (auto _ : state) {
    scanner.SetText(script);
    CTokenScanner::TToken t;
    while (scanner.NextToken(t)) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size() * sizeof(char16_t)));
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}

void BM_TokenizeWords50MB(benchmark::State& state) { Tokenize(state, TScannerConfig::ParserWords()); }
BENCHMARK(BM_TokenizeWords50MB)->Unit(benchmark::kMillisecond);

void BM_TokenizeStatements50MB(benchmark::State& state) { Tokenize(state, TScannerConfig::Statements()); }
BENCHMARK(BM_TokenizeStatements50MB)->Unit(benchmark::kMillisecond);

// Every line coloured with its runs, the state carried from line to line.
void BM_ColourFull200kLines(benchmark::State& state) {
  const TLines& lines = Lines200k();
  CSqlColouringScanner scanner(GetDb2Keywords());
  CColouringScanner::TLineResult result;
  std::size_t runs = 0;
  for (auto _ : state) {
    std::uint32_t lineState = 0;
    TOutlineState outline;
    for (const String& line : lines.lines) {
      CColouringScanner::TLineScan scan;
      scan.line = line;
      runs += static_cast<std::size_t>(scanner.ScanLine(lineState, outline, scan, result));
    }
    benchmark::DoNotOptimize(runs);
  }
  state.counters["lines"] = static_cast<double>(lines.lines.size());
}
BENCHMARK(BM_ColourFull200kLines)->Unit(benchmark::kMillisecond);

// The line states of the whole text, as the editor keeps them.
void BM_LineStates200kLines(benchmark::State& state) {
  const TLines& lines = Lines200k();
  CSqlColouringScanner scanner(GetDb2Keywords());
  CLineColouring colouring(scanner);
  for (auto _ : state) benchmark::DoNotOptimize(colouring.ColourAll(lines));
}
BENCHMARK(BM_LineStates200kLines)->Unit(benchmark::kMillisecond);

// Typing "/*" at the start of the first line, and removing it again: the lines re-coloured
// are those whose start state changed.
void Recolour(benchmark::State& state, bool bTyping) {
  const TLines& lines = Lines200k();
  TLines edited = lines;
  edited.lines[0].insert(0, u"/*");
  CSqlColouringScanner scanner(GetDb2Keywords());
  CLineColouring colouring(scanner);
  std::size_t scanned = 0;
  for (auto _ : state) {
    state.PauseTiming();
    colouring.ColourAll(bTyping ? lines : edited);
    state.ResumeTiming();
    scanned = colouring.LinesChanged(bTyping ? edited : lines, 0, 0);
    benchmark::DoNotOptimize(scanned);
  }
  state.counters["lines_rescanned"] = static_cast<double>(scanned);
}

void BM_RecolourAfterTypingCommentOpener(benchmark::State& state) { Recolour(state, true); }
// Each iteration first colours the whole text untimed: a fixed count keeps the run short.
BENCHMARK(BM_RecolourAfterTypingCommentOpener)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_RecolourAfterRemovingCommentOpener(benchmark::State& state) { Recolour(state, false); }
BENCHMARK(BM_RecolourAfterRemovingCommentOpener)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_FindKeyword(benchmark::State& state) {
  const auto& dict = GetDb2Keywords();
  const StringView words[] = {u"select", u"FROM", u"Where", u"customer_id", u"varchar", u"x", u"DayOfWeek_ISO"};
  std::size_t found = 0;
  for (auto _ : state)
    for (StringView w : words) found += dict.FindKeyword(w) != nullptr;
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(words)));
}
BENCHMARK(BM_FindKeyword);

}  // namespace

BENCHMARK_MAIN();
