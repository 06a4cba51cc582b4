// Lines from outside through the SQL colouring scanner with any carried state: never a crash,
// runs in order inside the line, only state bits of the colouring, and the same end states
// whether the text is coloured in full or re-coloured after an edit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/sql/ColouringScanner.h"
#include "core/sql/KeywordDictionary.h"

namespace {

struct TLines : morvane::CLineColouring::ILines {
  std::vector<morvane::String> lines;
  std::size_t LineCount() const override { return lines.size(); }
  morvane::StringView Line(std::size_t n) const override { return lines[n]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size < 6) return 0;
  const std::uint32_t stateIn = static_cast<std::uint32_t>(data[0] | (data[1] << 8));
  const int first = data[2] % 16, last = data[3] % 64 - 8;
  static const char16_t kBrackets[] = {u'(', u')', u'[', u']', u'{', u'}', u'<', u'>'};
  const char16_t bracket = kBrackets[data[4] & 7];
  const int occurrence = data[4] >> 3;
  const std::uint8_t settingsChoice = data[5];
  data += 6;
  size -= 6;

  TLines lines;
  lines.lines.emplace_back();
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == u'\n') lines.lines.emplace_back();
    else lines.lines.back().push_back(c);
  }

  CColouringScanner::TSettings settings;
  if (settingsChoice & 1) settings.strLineComment = u"#";
  if (settingsChoice & 2) settings.strBlockComment = u"{";
  if (settingsChoice & 4) settings.strTerminator = u"GO";
  settings.nTabSize = (settingsChoice >> 4) % 9;
  CSqlColouringScanner scanner(GetDb2Keywords(), settings);

  std::uint32_t state = stateIn;
  TOutlineState outline;
  CColouringScanner::TLineResult result;
  for (const String& line : lines.lines) {
    CColouringScanner::TLineScan scan;
    scan.line = line;
    scan.nColumnFirst = first;
    scan.nColumnLast = last;
    scan.cBracket = bracket;
    scan.nBracketOccurrence = occurrence;
    const int n = scanner.ScanLine(state, outline, scan, result);
    if (n != static_cast<int>(result.runs.size())) std::abort();
    for (std::size_t r = 0; r < result.runs.size(); ++r) {
      if (result.runs[r].nIndex >= line.size()) std::abort();
      if (r > 0 && (result.runs[r].nIndex <= result.runs[r - 1].nIndex ||
                    result.runs[r].nClass == result.runs[r - 1].nClass))
        std::abort();
    }
    if (result.nMatchedIndex >= static_cast<std::ptrdiff_t>(line.size())) std::abort();
    if ((state & ~TLineState::kMask) != (stateIn & ~TLineState::kMask)) std::abort();
  }

  // Re-colouring after an edit of the first line equals a full pass.
  CLineColouring incremental(scanner);
  incremental.ColourAll(lines);
  TLines edited = lines;
  edited.lines[0].insert(0, u"/*'<a ");
  incremental.LinesChanged(edited, 0, 0);
  CLineColouring full(scanner);
  full.ColourAll(edited);
  for (std::size_t l = 0; l < full.Size(); ++l)
    if (!(full.End(l) == incremental.End(l))) std::abort();
  return 0;
}
