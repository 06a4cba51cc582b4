// Connection strings, date patterns and UTF-8 text from outside: never a crash, and what
// is kept survives a second round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/base/ConnectionString.h"
#include "core/base/DatePattern.h"
#include "core/base/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const String text = Utf8ToUtf16(bytes);
  // Whatever the decoder makes of malformed bytes must be stable: encoding the decoded text and
  // decoding it again gives the same UTF-16.
  if (Utf8ToUtf16(Utf16ToUtf8(text)) != text) std::abort();

  if (auto cs = CConnectionString::Parse(text)) {
    // The printed form is what must be a fixed point: it parses again and prints identically, and
    // redacting an already redacted form changes nothing.
    auto again = CConnectionString::Parse(cs->ToString());
    if (!again || again->ToString() != cs->ToString()) std::abort();
    if (RedactPasswords(cs->ToRedactedString()) != cs->ToRedactedString()) std::abort();
  }
  (void)RedactPasswords(text);

  // Text before the first '|' is the pattern and the rest the value; results are ignored here, so
  // only a crash fails.
  const auto split = text.find(u'|');
  if (split != String::npos) {
    TDateTime v;
    (void)ParseDateTime(StringView(text).substr(0, split), StringView(text).substr(split + 1), v, 2024);
    (void)FormatDateTime(StringView(text).substr(0, split), v);
  }
  return 0;
}
