// How a script's text is stored on disk: the encoding codes and line-end kinds that a text
// remembers from loading and uses when saving, and the line-splitting rule shared by
// loading and insertion.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

// Encoding codes, in the order of the save dialog's "Encoding" list.
enum class EEncoding : int {
  Ansi = 0,     // the configured legacy code page, no byte-order mark
  Utf16Le = 1,  // "Unicode": FF FE
  Utf16Be = 2,  // "Unicode big endian": FE FF
  Utf8 = 3,     // no mark
  Utf8Bom = 4,  // EF BB BF
};

// Line-end kinds.
enum class ELineEnd : int {
  Cr = 0,
  Lf = 1,
  CrLf = 2,
};

// "ANSI", "Unicode", ... as shown in the save dialog and status bar.
StringView EncodingName(EEncoding encoding);
// "Windows (CR LF)", "UNIX (LF)", "Macintosh (CR)".
StringView LineEndName(ELineEnd lineEnd);
// The save dialog's "Format" list shows Windows, UNIX, Macintosh in that order.
ELineEnd LineEndOfFormatEntry(int nEntry);
int FormatEntryOfLineEnd(ELineEnd lineEnd);

// The characters of a line end: "\r", "\n" or "\r\n".
StringView LineEndText(ELineEnd lineEnd);

// Splits text into lines: a CR or an LF ends a line, and the other one of the pair right
// after it belongs to the same break ("\r\n" and "\n\r" are one break, "\r\r" two). There
// is always one more piece than there are breaks.
std::vector<StringView> SplitLines(StringView text);

}  // namespace morvane
