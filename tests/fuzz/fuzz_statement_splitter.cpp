// Scripts from outside cut into statements: never a crash, statements in order inside the
// text, never overlapping, with only blanks and the terminator in effect between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/base/Text.h"
#include "core/exec/StatementSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size == 0) return 0;
  // The first byte picks the terminator.
  TScriptDelimiters delimiters;
  switch (data[0] % 4) {
    case 0: break;
    case 1: delimiters.strTerminator.assign(u"@"); break;
    case 2: delimiters.strTerminator.assign(u"GO"); break;
    default: delimiters.strTerminator.assign(u"/"); break;
  }
  const String text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  // A "--#SET TERMINATOR x" line may switch to a terminator of up to 8 characters.
  const std::size_t nLongestTerminator = text.find(u"#") != String::npos ? 8 : delimiters.strTerminator.size();
  CStatementSplitter splitter(delimiters);
  splitter.SetText(text);
  TStatement st;
  std::size_t nPrevEnd = 0;
  while (splitter.Next(st)) {
    if (st.nStart < nPrevEnd || st.nStart > st.nEffectiveStart || st.nEffectiveStart > st.nEnd || st.nEnd > text.size())
      std::abort();
    std::size_t nOther = 0;
    for (std::size_t i = nPrevEnd; i < st.nStart; ++i)
      if (!IsSpace(text[i])) ++nOther;
    if (nOther > nLongestTerminator) std::abort();
    if (StatementKindName(st.kind) == nullptr) std::abort();
    nPrevEnd = st.nEnd;
  }
  return 0;
}
