// Statement splitting and classification over a large script: time and peak memory.
//
//   split_bench [FILE] [--mb N]
//
// Reads FILE (UTF-8) or, without one, joins the DB2 sample scripts of the corpus
// (MORVANE_CORPUS_DIR, else ../shared/corpus) again and again up to N MB (50 by default), each
// script ending in a line with a terminator. Then cuts the text into statements, classifies
// each, keeps their offsets and kinds as the execution engine does, and prints the time, the
// statement count, the peak resident memory and its ratio to the UTF-16 text size.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/Files.h"
#include "core/base/Text.h"
#include "core/exec/StatementSplitter.h"

namespace {

double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  namespace fs = std::filesystem;
  std::string file;
  double targetMb = 50;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
      targetMb = std::atof(argv[++i]);
    } else if (file.empty() && argv[i][0] != '-') {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: split_bench [FILE] [--mb N]\n");
      return 2;
    }
  }
  String text;
  std::size_t bytesIn = 0;
  if (!file.empty()) {
    String error;
    auto bytes = ReadWholeFile(file, &error);
    if (!bytes) {
      std::fprintf(stderr, "split_bench: %s: %s\n", file.c_str(), Utf16ToUtf8(error).c_str());
      return 1;
    }
    bytesIn = bytes->size();
    text = Utf8ToUtf16(*bytes);
  } else {
    const char* env = std::getenv("MORVANE_CORPUS_DIR");
    const fs::path corpus = env && *env ? fs::path(env) : fs::path("../shared/corpus");
    std::vector<fs::path> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(corpus / "db2-samples", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const auto ext = it->path().extension();
      if (it->is_regular_file() && (ext == ".sql" || ext == ".db2")) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
      std::fprintf(stderr, "split_bench: no DB2 sample scripts under %s (set MORVANE_CORPUS_DIR)\n", corpus.c_str());
      return 1;
    }
    String joined;
    std::size_t joinedBytes = 0;
    for (const auto& p : paths) {
      auto bytes = ReadWholeFile(p, nullptr);
      if (!bytes) continue;
      joinedBytes += bytes->size() + 3;
      joined.append(Utf8ToUtf16(*bytes));
      joined.append(u"\n;\n");
    }
    const auto target = static_cast<std::size_t>(targetMb * 1024 * 1024);
    text.reserve(joined.size() * (target / joinedBytes + 1));
    while (bytesIn < target) {
      text.append(joined);
      bytesIn += joinedBytes;
    }
  }
  const double textMb = static_cast<double>(text.size() * sizeof(char16_t)) / (1024.0 * 1024.0);

  struct TKept {
    std::size_t nStart, nEnd;
    EStatementKind kind;
  };
  std::vector<TKept> statements;
  const auto start = std::chrono::steady_clock::now();
  CStatementSplitter splitter;
  splitter.SetText(text);
  TStatement st;
  std::size_t nUpdates = 0;
  while (splitter.Next(st)) {
    statements.push_back({st.nStart, st.nEnd, st.kind});
    if (IsUpdateKind(st.kind)) ++nUpdates;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = PeakMb();
  std::printf("split %.1f MB (UTF-16 text %.1f MB) in %.3f s: %.1f MB/s, %zu statements (%zu updates), "
              "peak memory %.1f MB = %.2fx the UTF-16 text\n",
              static_cast<double>(bytesIn) / (1024.0 * 1024.0), textMb, seconds,
              static_cast<double>(bytesIn) / (1024.0 * 1024.0) / seconds, statements.size(), nUpdates, peak,
              peak / textMb);
  return 0;
}
