// Script files from outside: any bytes decode without a crash, and what was decoded
// encodes and decodes again to the same lines, encoding and line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/ScriptReader.h"
#include "core/text/ScriptWriter.h"

namespace {

struct TDecoded {
  std::vector<morvane::String> lines;
  morvane::EEncoding encoding;
  morvane::ELineEnd lineEnd;
};

TDecoded Decode(std::string_view bytes, std::size_t blockSize,
                const std::shared_ptr<const morvane::CAnsiCodePage>& ansi) {
  using namespace morvane;
  CScriptReader reader(ansi, blockSize);
  reader.OpenMemory(bytes);
  TDecoded out;
  String line;
  for (;;) {
    const auto r = reader.ReadLine(line);
    if (r == CScriptReader::EResult::End) break;
    if (r == CScriptReader::EResult::Error) std::abort();  // memory never fails to read
    if (r == CScriptReader::EResult::Restart) {
      out.lines.clear();
      continue;
    }
    out.lines.push_back(line);
  }
  out.encoding = reader.Encoding();
  out.lineEnd = reader.LineEnd();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size == 0) return 0;
  // The first byte picks a block size, so block boundaries fall everywhere, and the code
  // page: the default single-byte one or a multi-byte one.
  static const auto singleByte = CAnsiCodePage::Open(CAnsiCodePage::kDefaultName);
  static const auto multiByte = CAnsiCodePage::Open("SHIFT_JIS");
  const auto& ansi = (data[0] & 0x80) ? multiByte : singleByte;
  const std::size_t blockSize = 1 + (data[0] & 0x7F) % 37;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const TDecoded first = Decode(bytes, blockSize, ansi);
  const TDecoded whole = Decode(bytes, CScriptReader::kDefaultBlockSize, ansi);
  if (first.lines != whole.lines || first.encoding != whole.encoding || first.lineEnd != whole.lineEnd) std::abort();
  for (const auto& line : first.lines)
    if (line.find_first_of(u"\r\n") != String::npos) std::abort();

  CScriptWriter writer(first.encoding, first.lineEnd, ansi);
  for (std::size_t i = 0; i < first.lines.size(); ++i) writer.WriteLine(first.lines[i], i + 1 < first.lines.size());
  writer.Finish();
  const TDecoded again = Decode(writer.Bytes(), blockSize, ansi);
  // An empty text is written as one empty line: no lines and one empty line are the same text.
  const bool bBothEmpty = (first.lines.empty() || first.lines == std::vector<String>{String()}) &&
                          (again.lines.empty() || again.lines == std::vector<String>{String()});
  if (!bBothEmpty && again.lines != first.lines) std::abort();
  if (again.encoding != first.encoding) std::abort();
  // Lossless encodings write back the very bytes when the line ends were uniform.
  if (writer.LostCharacters() == 0 && again.lines.size() > 1 && again.lineEnd != first.lineEnd) std::abort();
  return 0;
}
