// Loads a script file into a CEditorText and saves it back, reporting the time of each
// and the peak memory; driven by bench/compare-textload.sh.
//
//   textload_bench FILE                   load FILE, save a copy beside it, report
//   textload_bench --generate utf8|ansi MB FILE
//                                         write a script of about MB megabytes
//   textload_bench --undo N               one undo step holding N replacements
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/base/Process.h"
#include "core/base/Text.h"
#include "core/text/EditorText.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the time from a to b in seconds, as a double.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  return 0;
}

int Generate(const char* kind, long megabytes, const char* path) {
  const bool bAnsi = std::strcmp(kind, "ansi") == 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 2;
  // MB is counted in decimal millions of bytes; the loop stops after the line that reaches the
  // target, so the file can run slightly over.
  const long long target = megabytes * 1000 * 1000;
  long long written = 0;
  unsigned n = 0;
  // A mix of statements, comments and accented or typographic characters.
  const char* accented = bAnsi ? "caf\xE9 \x93quoted\x94 na\xEFve \x80" : "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D na\xC3\xAFve \xE2\x82\xAC";
  std::string line;
  while (written < target) {
    line.clear();
    // The lines repeat in a cycle of six: a numbered comment, a four-line SELECT ending in a
    // semicolon, and a blank line.
    switch (n % 6) {
      case 0: line = "-- " + std::string(accented) + " #" + std::to_string(n); break;
      case 1: line = "SELECT c.COLNAME, c.TYPENAME, c.LENGTH, c.SCALE"; break;
      case 2: line = "  FROM SYSCAT.COLUMNS c"; break;
      case 3: line = " WHERE c.TABSCHEMA = 'SCHEMA" + std::to_string(n % 97) + "' AND c.TABNAME = 'T" + std::to_string(n) + "'"; break;
      case 4: line = "\tORDER BY c.COLNO;"; break;
      default: line = ""; break;
    }
    // Every line ends in CRLF, so the file also exercises line-end detection.
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += static_cast<long long>(line.size());
    ++n;
  }
  // The stream state after the last write decides success; a failed write returns 2, the same code
  // as a failed open.
  return out ? 0 : 2;
}

int LoadSave(const char* path) {
  morvane::CEditorText text;
  morvane::String error;
  const auto t0 = Clock::now();
  if (!text.Load(path, &error)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, morvane::Utf16ToUtf8(error).c_str());
    return 1;
  }
  const auto t1 = Clock::now();
  // The high-water mark is read right after loading, so it reflects the load and not the save.
  const long long peak = StatusBytes("VmHWM");
  long long units = 0;
  const std::int32_t lines = text.GetLineCount();
  for (std::int32_t i = 0; i < lines; ++i) units += text.GetLineLength(i);
  // Units are the line lengths plus one line end between each pair of lines, e.g. three lines of
  // 10 with CRLF give 30 + 2 * 2 = 34 units, reported as 68 UTF-16 bytes.
  units += static_cast<long long>(lines - 1) * static_cast<long long>(morvane::LineEndText(text.GetLineEnd()).size());
  const std::string copy = std::string(path) + ".saved";
  const auto t2 = Clock::now();
  if (!text.Save(copy, true, &error)) {
    std::fprintf(stderr, "cannot save %s: %s\n", copy.c_str(), morvane::Utf16ToUtf8(error).c_str());
    return 1;
  }
  const auto t3 = Clock::now();
  // The saved copy is deleted once its save time is taken, so nothing is left beside the input
  // file.
  std::filesystem::remove(copy);
  std::printf("load_seconds %.4f\nsave_seconds %.4f\npeak_bytes %lld\nutf16_bytes %lld\nlines %d\nencoding %d\n",
              Seconds(t0, t1), Seconds(t2, t3), peak, units * 2, lines, static_cast<int>(text.GetEncoding()));
  return 0;
}

int UndoStep(long count) {
  morvane::CEditorText text;
  std::vector<morvane::String> lines;
  lines.reserve(static_cast<std::size_t>(count));
  // Each line reads "SELECT col FROM tab WHERE id = N;", so columns 7 to 10 hold "col" on every
  // line.
  for (long i = 0; i < count; ++i) lines.push_back(u"SELECT col FROM tab WHERE id = " + morvane::FormatInt64(i) + u";");
  text.SetLines(std::move(lines));
  const long long rssBefore = StatusBytes("VmRSS");
  const auto t0 = Clock::now();
  // Replace All: one user step.
  text.BeginUndoGroup(false, {0, 0}, morvane::UndoAction::Replace);
  for (std::int32_t line = 0; line < static_cast<std::int32_t>(count); ++line) {
    // Deleting "col" and inserting "column_name" at the same spot replaces one word on each line,
    // giving count replacements in all.
    text.DeleteText(nullptr, {7, line}, {10, line}, false, false, false, morvane::UndoAction::Replace);
    text.InsertText(nullptr, {7, line}, u"column_name", false, false, false, morvane::UndoAction::Replace);
  }
  // Closing the group makes all 2 * count edits undo and redo as one step.
  text.EndUndoGroup();
  const auto t1 = Clock::now();
  // RSS growth across the step approximates the memory the undo records take, for comparison with
  // GetUndoBytes.
  const long long rssAfter = StatusBytes("VmRSS");
  text.Undo();
  const auto t2 = Clock::now();
  // Undo and redo each replay the whole group, so their times scale with count.
  text.Redo();
  const auto t3 = Clock::now();
  std::printf("replacements %ld\nstep_seconds %.4f\nundo_seconds %.4f\nredo_seconds %.4f\nundo_records %lld\n"
              "undo_accounted %lld\nundo_rss_growth_bytes %lld\nundo_steps %zu\n",
              count, Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3), static_cast<long long>(text.GetUndoRecordCount()),
              static_cast<long long>(text.GetUndoBytes()), rssAfter - rssBefore, text.GetUndoCaptions(100).size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  // Dispatch is by exact argument count; anything else prints the usage and returns 2.
  if (argc == 5 && std::strcmp(argv[1], "--generate") == 0) return Generate(argv[2], std::atol(argv[3]), argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "--undo") == 0) return UndoStep(std::atol(argv[2]));
  if (argc == 2) return LoadSave(argv[1]);
  std::fprintf(stderr, "usage: textload_bench FILE | --generate utf8|ansi MB FILE | --undo N\n");
  return 2;
}
