// SQL text from outside through the parser: never a crash or a stall; every token the
// plug-in sees lies inside the text and after the one before; every recorded object's scope
// lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/sql/SQLParser.h"

namespace {

using namespace morvane;

struct TChecker : CSQLParser::CPlugIns {
  std::size_t last = 0;
  void OnToken(CSQLParser& p) override {
    const auto& t = p.Token();
    if (t.nStart > t.nEnd || t.nEnd > p.Text().size() || t.nStart < last) std::abort();
    last = t.nStart;
    (void)p.NextWord();
    (void)p.LookAhead();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char16_t* const kTerminators[] = {u";", u"@", u"GO", u"/"};
  TScriptDelimiters d;
  d.strTerminator = kTerminators[data[0] & 3];
  const bool fragment = (data[0] & 4) != 0;
  String text;
  for (std::size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
  CSQLParser parser(d);
  TChecker checker;
  parser.Parse(text, checker, 0, fragment);
  if (parser.Objects().size() > static_cast<std::size_t>(CSQLParser::kMaxObjects)) std::abort();
  for (const auto& o : parser.Objects()) {
    if (o->m_nScopePos[0].nEnd > static_cast<std::int64_t>(text.size())) std::abort();
    (void)parser.DescribeObject(*o, true);
  }
  return 0;
}
