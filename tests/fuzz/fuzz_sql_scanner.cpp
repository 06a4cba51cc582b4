// SQL text from outside through the token scanner in every configuration: never a crash,
// never a stall, and tokens plus consumed delimiters cover every non-blank character once
// and in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/sql/TokenScanner.h"

namespace {

bool IsScanBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size < 2) return 0;
  const std::uint8_t choice = data[0], extras = data[1];
  data += 2;
  size -= 2;
  // The text: UTF-16 code units, any value (NULs and lone surrogates included).
  String text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  static const char16_t* const kTerminators[] = {u";", u"@", u"GO", u"/", u"\u00A7", u"", u"end", u";;"};
  TScriptDelimiters script;
  script.strTerminator = kTerminators[(choice >> 3) & 7];
  if (extras & 1) script.strLineComment = u"#";
  if (extras & 2) script.strBlockComment = u"\u00AB\u00BB";
  TScannerConfig config;
  switch (choice & 7) {
    case 0: config = TScannerConfig::ParserWords(script); break;
    case 1: config = TScannerConfig::ParserNames(script); break;
    case 2: config = TScannerConfig::Dictionary(); break;
    case 3: config = TScannerConfig::Statements(script); break;
    case 4: config = TScannerConfig::SplitterWords(script); break;
    case 5: config = TScannerConfig::LineReader(true); break;
    case 6: config = TScannerConfig::LineReader(false); break;
    default: config = {u"\r\n\t ,\u3001", script.strTerminator, script.strLineComment, script.strBlockComment, (choice & 0x40) != 0}; break;
  }
  const StringView stop = (extras & 4) ? StringView(u",)#\u00E9") : StringView();

  CTokenScanner scanner(config);
  scanner.SetText(text);
  CTokenScanner::TToken t;
  std::size_t pos = 0, calls = 0;
  auto blanksUpTo = [&](std::size_t to) {
    for (std::size_t k = pos; k < to; ++k)
      if (!IsScanBlank(text[k])) return false;
    return true;
  };
  const bool bSkip = (extras & 8) != 0;
  while (bSkip ? scanner.SkipToStop(u",)", t) : scanner.NextToken(t, stop)) {
    if (++calls > text.size() + 1) std::abort();
    if (bSkip) continue;  // tokens in between are not returned; only progress matters here
    if (t.nStart < pos || t.nEnd < t.nStart || t.nEnd > text.size() || !blanksUpTo(t.nStart)) std::abort();
    pos = t.nEnd;
    if (t.nDelimiterLength > 0) {
      if (t.nDelimiter < pos || t.nDelimiter + t.nDelimiterLength > text.size() || !blanksUpTo(t.nDelimiter))
        std::abort();
      pos = t.nDelimiter + t.nDelimiterLength;
    }
  }
  if (!bSkip && !blanksUpTo(text.size())) std::abort();
  return 0;
}
