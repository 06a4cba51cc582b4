// Settings import files from outside: never a crash; whatever is accepted is written back
// and read again to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/app/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const auto content = ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size), {u"Ostrelle", u"Morvane"});
  const auto again = ParseRegFile(WriteRegFile(content.entries, u"Morvane"), {u"Morvane"});
  if (!again.bOk || again.entries != content.entries) std::abort();
  return 0;
}
