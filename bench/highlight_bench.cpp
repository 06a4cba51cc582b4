// Colours every line of a file with the SQL colouring scanner (the editor's full repaint of a
// script), for bench/compare-highlight.sh.  Usage: highlight_bench FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/Process.h"
#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"

int main(int argc, char** argv) {
  using namespace morvane;
  InitProcessLocale();
  if (argc != 2) {
    std::fprintf(stderr, "usage: highlight_bench FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "highlight_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The whole file is read into memory and converted once; only the loop below works line by line.
  const String text = Utf8ToUtf16(bytes.str());

  CSqlColouringScanner scanner(GetDb2Keywords());
  CColouringScanner::TLineResult result;
  // state and outline carry from one line to the next, so constructs that span lines are coloured
  // as they continue.
  std::uint32_t state = 0;
  TOutlineState outline;
  std::size_t lines = 0, runs = 0, start = 0;
  // The loop runs to text.size() inclusive so that a last line without a terminator is scanned; a
  // file ending in a newline also yields a final empty line, so "a\n" counts 2 lines.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n' && text[i] != u'\r') continue;
    CColouringScanner::TLineScan scan;
    scan.line = StringView(text).substr(start, i - start);
    runs += static_cast<std::size_t>(scanner.ScanLine(state, outline, scan, result));
    ++lines;
    // A CR LF pair is one line break; a lone CR or LF also ends a line.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  std::printf("lines %zu runs %zu\n", lines, runs);
  return 0;
}
