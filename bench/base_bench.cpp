// Text conversion and formatting: the paths every fetched cell goes through.
#include <benchmark/benchmark.h>

#include "core/base/DatePattern.h"
#include "core/base/Format.h"
#include "core/base/Text.h"

namespace {

// The input is 1000 copies of a line holding two 2-byte UTF-8 sequences; throughput is counted in
// input bytes.
void BM_Utf8ToUtf16(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "SELECT name, \xC3\xA9t\xC3\xA9 FROM t WHERE x = 1;\n";
  for (auto _ : state) benchmark::DoNotOptimize(morvane::Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

// Formats the same value every iteration, so only the formatting cost is measured.
void BM_FormatTimestamp(benchmark::State& state) {
  const morvane::TDateTime v{2024, 1, 2, 3, 4, 5, 123456789};
  for (auto _ : state) benchmark::DoNotOptimize(morvane::FormatDateTime(u"yyyy-mm-dd-hh.mm.ss.nnnnnn", v));
}
BENCHMARK(BM_FormatTimestamp);

void BM_FormatRowCount(benchmark::State& state) {
  std::int64_t n = 0;
  // n is incremented on each call, so every call formats a different number.
  for (auto _ : state) benchmark::DoNotOptimize(morvane::Format(u"[%d row(s) affected]", ++n));
}
BENCHMARK(BM_FormatRowCount);

}  // namespace

BENCHMARK_MAIN();
