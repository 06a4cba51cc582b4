/*
 * Maps the encoding and line-end enums to their display names, save-dialog list positions and
 * break characters, and splits text into lines at CR, LF, CR LF or LF CR breaks.
 */
#include "core/text/TextFormat.h"

namespace morvane {

StringView EncodingName(EEncoding encoding) {
  switch (encoding) {
    case EEncoding::Ansi: return u"ANSI";
    case EEncoding::Utf16Le: return u"Unicode";
    case EEncoding::Utf16Be: return u"Unicode big endian";
    case EEncoding::Utf8: return u"UTF-8";
    case EEncoding::Utf8Bom: return u"UTF-8 with BOM";
  }
  return u"";
}

StringView LineEndName(ELineEnd lineEnd) {
  switch (lineEnd) {
    case ELineEnd::CrLf: return u"Windows (CR LF)";
    case ELineEnd::Lf: return u"UNIX (LF)";
    case ELineEnd::Cr: return u"Macintosh (CR)";
  }
  return u"";
}

// Any entry outside 0 to 2, such as the -1 an empty list reports, falls back to Windows CR LF.
ELineEnd LineEndOfFormatEntry(int nEntry) {
  switch (nEntry) {
    case 1: return ELineEnd::Lf;
    case 2: return ELineEnd::Cr;
    default: return ELineEnd::CrLf;
  }
}

int FormatEntryOfLineEnd(ELineEnd lineEnd) {
  switch (lineEnd) {
    case ELineEnd::CrLf: return 0;
    case ELineEnd::Lf: return 1;
    case ELineEnd::Cr: return 2;
  }
  return 0;
}

StringView LineEndText(ELineEnd lineEnd) {
  switch (lineEnd) {
    case ELineEnd::Cr: return u"\r";
    case ELineEnd::Lf: return u"\n";
    case ELineEnd::CrLf: return u"\r\n";
  }
  return u"\r\n";
}

std::vector<StringView> SplitLines(StringView text) {
  std::vector<StringView> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    pieces.push_back(text.substr(start, i - start));
    if (i + 1 < text.size()) {
      const char16_t next = text[i + 1];
      // For "a\r\nb" the CR at 1 is followed by LF, so i moves to 2 and the next piece starts at
      // 3, giving "a" and "b" with no empty line between.
      if ((c == u'\r' && next == u'\n') || (c == u'\n' && next == u'\r')) ++i;
    }
    start = i + 1;
  }
  // The tail after the last break is always added, so "" gives one empty piece and "x\n" gives "x"
  // and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace morvane
