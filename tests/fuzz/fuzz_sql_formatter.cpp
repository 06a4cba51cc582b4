// SQL text from outside through the formatter and unformat. The oracle: the lexemes of the
// output equal those of the input (words compared without case), so no layout ever changes
// what the text means.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/sql/SQLFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size < 1) return 0;
  static const char16_t* const kTerminators[] = {u";", u"@", u"GO", u"/"};
  TFormatOptions options;
  options.delimiters.strTerminator = kTerminators[data[0] & 3];
  options.nKeywordCase = (data[0] >> 2) % 5;
  options.nOtherCase = (data[0] >> 5) % 5;
  options.bBreakInList = (data[0] & 0x80) != 0;
  options.bBreakBeforeComma = (data[0] & 0x40) != 0;
  String text;
  for (std::size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
  static const CKeywordDictionary& keywords = GetDb2Keywords();
  CSQLFormatter formatter(options, keywords);
  const String out = formatter.FormatText(text);
  const auto& d = options.delimiters;
  if (!LooksLikeXml(text) && !SameSqlLexemes(text, out, nullptr, d.strLineComment, d.strBlockComment)) {
    std::fprintf(stderr, "formatting changed the lexemes:\n%s\n=>\n%s\n", Utf16ToUtf8(text).c_str(), Utf16ToUtf8(out).c_str());
    std::abort();
  }
  const String flat = Unformat(text, d);
  if (!SameSqlLexemes(text, flat, nullptr, d.strLineComment, d.strBlockComment)) {
    std::fprintf(stderr, "unformat changed the lexemes:\n%s\n=>\n%s\n", Utf16ToUtf8(text).c_str(), Utf16ToUtf8(flat).c_str());
    std::abort();
  }
  return 0;
}
