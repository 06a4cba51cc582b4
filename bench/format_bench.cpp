// Parse throughput and peak memory of the SQL parser (and the formatter) over a large script.
//
//   format_bench FILE [--format]
//
// Reads FILE (UTF-8), runs one parser pass with a plug-in that counts tokens (or formats the
// whole text with --format), and prints the size, the time, the throughput in MB/s and the
// peak resident memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/base/Files.h"
#include "core/base/Text.h"
#include "core/sql/SQLFormatter.h"

int main(int argc, char** argv) {
  using namespace morvane;
  if (argc < 2) {
    std::fprintf(stderr, "usage: format_bench FILE [--format]\n");
    return 2;
  }
  const bool format = argc > 2 && std::strcmp(argv[2], "--format") == 0;
  String error;
  auto bytes = ReadWholeFile(argv[1], &error);
  if (!bytes) {
    std::fprintf(stderr, "format_bench: %s: %s\n", argv[1], Utf16ToUtf8(error).c_str());
    return 1;
  }
  const String text = Utf8ToUtf16(*bytes);
  const double mb = static_cast<double>(bytes->size()) / (1024.0 * 1024.0);
  bytes.reset();
  const CKeywordDictionary& keywords = GetDb2Keywords();
  const auto start = std::chrono::steady_clock::now();
  std::size_t count = 0;
  if (format) {
    CSQLFormatter formatter(TFormatOptions{}, keywords);
    count = formatter.FormatText(text).size();
  } else {
    struct TCount : CSQLParser::CPlugIns {
      std::size_t tokens = 0;
      void OnToken(CSQLParser&) override { ++tokens; }
    } counter;
    CSQLParser parser;
    parser.Parse(text, counter);
    count = counter.tokens;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %.1f MB in %.3f s: %.1f MB/s, %zu %s, peak memory %.1f MB\n", format ? "format" : "parse", mb,
              seconds, mb / seconds, count, format ? "characters out" : "tokens",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
