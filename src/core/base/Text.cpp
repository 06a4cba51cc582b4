/*
 * Converts text between UTF-8 and UTF-16, folds and compares ASCII case, and formats and parses
 * numbers without touching the C locale. Both decoding paths share one sequence decoder, which
 * reports a well-formed code point, an ill-formed prefix or a truncated tail, so that conversion
 * and validation agree on what is bad. The encoders substitute U+FFFD instead of failing. Number
 * text is produced and read by std::to_chars and std::from_chars on narrow ASCII buffers, so the
 * process locale never affects digits, signs or the decimal point.
 */
#include "core/base/Text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

// Written in place of each ill-formed UTF-8 run and each unpaired UTF-16 surrogate.
constexpr char16_t kReplacement = 0xFFFD;

// Code points from U+10000 up are split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
// whose top ten bits give 0xD83D and whose low ten bits give 0xDE00.
void AppendCodePoint(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

// The caller must pass at least one byte, since s[0] is read unchecked. len always counts the
// bytes examined, so on Bad it covers only the valid prefix and the offending byte is looked at
// again as a new lead.
EUtf8Step DecodeUtf8Sequence(std::string_view s, char32_t& cp, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  len = 1;
  if (b0 < 0x80) {
    cp = b0;
    return EUtf8Step::Ok;
  }
  int need;
  // lo and hi bound only the first continuation byte; they are reset to 0x80..0xBF after it.
  // Narrowing that first byte is what rejects overlong forms, surrogates and values above U+10FFFF
  // without decoding them.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out of the two-byte range because every sequence they start is
  // overlong.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes (0x80..0xBF), 0xC0, 0xC1 and 0xF5 and above cannot start a
    // sequence, and come back as Bad with len 1.
    return EUtf8Step::Bad;
  }
  for (int k = 0; k < need; ++k) {
    // The input ended inside a sequence that was well-formed so far; len tells how many bytes were
    // consumed.
    if (len >= s.size()) return EUtf8Step::Truncated;
    const auto b = static_cast<unsigned char>(s[len]);
    if (b < lo || b > hi) return EUtf8Step::Bad;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return EUtf8Step::Ok;
}

// Reserving utf8.size() is enough because no UTF-8 sequence yields more UTF-16 units than it has
// bytes. On Bad or Truncated one U+FFFD is written and i moves past the reported prefix: E0 80
// gives Bad with len 1 (0x80 is below the 0xA0 floor after E0), and then 0x80 alone gives Bad
// again, so two replacements result.
String Utf8ToUtf16(std::string_view utf8) {
  String out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      // ASCII bytes take this path without calling the decoder.
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t len = 1;
    char32_t cp = 0;
    if (DecodeUtf8Sequence(utf8.substr(i), cp, len) == EUtf8Step::Ok) AppendCodePoint(out, cp);
    else out.push_back(kReplacement);
    i += len;
  }
  return out;
}

// Fails on the first step that is not Ok, so a truncated sequence at the very end makes the whole
// input invalid.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = 1;
    char32_t cp = 0;
    if (DecodeUtf8Sequence(bytes.substr(i), cp, len) != EUtf8Step::Ok) return false;
    i += len;
  }
  return true;
}

// A high surrogate counts only when a low surrogate follows it: D83D DE00 combine to 0x1F600,
// written as F0 9F 98 80. Any other surrogate unit is encoded as U+FFFD, which takes three bytes.
std::string Utf16ToUtf8(StringView utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Each byte becomes one code unit of the same value, so a byte at 0x80 or above turns into
// U+0080..U+00FF and is not decoded as UTF-8.
String AsciiToUtf16(std::string_view ascii) {
  String out(ascii.size(), u'\0');
  for (std::size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  return out;
}

String ToUpperAscii(StringView text) {
  String out(text);
  for (auto& c : out) c = ToUpperAscii(c);
  return out;
}

String ToLowerAscii(StringView text) {
  String out(text);
  for (auto& c : out) c = ToLowerAscii(c);
  return out;
}

// Only A-Z and a-z fold, then code units compare by value; when one text is a prefix of the other,
// the shorter sorts first ("AB" before "abc"). Because letters are upper-cased, "_" (0x5F) sorts
// after every letter.
int CompareNoCase(StringView a, StringView b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = ToUpperAscii(a[i]), y = ToUpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The size test comes first, so texts of different length are rejected without scanning.
bool EqualsNoCase(StringView a, StringView b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(StringView text, StringView prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The early return skips the table scan for everything below the lowest range start; otherwise
// each range is checked in order.
bool IsDoubleWidth(char16_t c) {
  struct TRange {
    char16_t first, last;
  };
  static constexpr TRange kRanges[] = {{0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x3029}, {0x3030, 0x303E},
                                       {0x3040, 0x3098}, {0x309B, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
                                       {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}};
  if (c < 0x1100) return false;
  for (const TRange& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Blanks are removed from both ends with IsSpace; an all-blank text gives an empty view at its
// end.
StringView Trim(StringView text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

String FormatUInt64(std::uint64_t value) {
  // Twenty-four characters hold the longest value, which is twenty digits for uint64 and a sign
  // plus nineteen digits for int64.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return AsciiToUtf16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

String FormatInt64(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return AsciiToUtf16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// lead is the length of the first, short group: for "1234567" it is 1, so separators go before
// positions 1 and 4, giving "1,234,567". For "123456" lead is 0 and the only separator goes before
// position 3. Texts of three digits or fewer come back unchanged.
String GroupDigits(StringView digits, char16_t separator) {
  if (separator == 0 || digits.size() <= 3) return String(digits);
  String out;
  out.reserve(digits.size() + digits.size() / 3);
  const std::size_t lead = digits.size() % 3;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (i + 3 - lead) % 3 == 0) out.push_back(separator);
    out.push_back(digits[i]);
  }
  return out;
}

// A negative value's minus sign is split off before grouping so it is never counted as a digit:
// -1234567 gives "-1,234,567".
String FormatInt64Grouped(std::int64_t value, char16_t groupSeparator) {
  String text = FormatInt64(value);
  if (value < 0) {
    String out(1, u'-');
    out += GroupDigits(StringView(text).substr(1), groupSeparator);
    return out;
  }
  return GroupDigits(text, groupSeparator);
}

namespace {

// Narrows ASCII text; anything outside ASCII makes the number invalid.
bool NarrowAscii(StringView text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

// The text is trimmed and narrowed first, so non-ASCII digits or blanks fail. A leading "+" is
// skipped by hand because from_chars does not accept it, and a lone "+" fails. The parse must
// consume every character ("12x" fails), and an overflow comes back from from_chars as an error,
// which also fails.
template <typename T>
std::optional<T> ParseInteger(StringView text) {
  std::string s;
  if (!NarrowAscii(Trim(text), s) || s.empty()) return std::nullopt;
  std::size_t start = 0;
  if (s[0] == '+') start = 1;
  if (start == s.size()) return std::nullopt;
  T value{};
  auto [p, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> ParseInt64(StringView text) { return ParseInteger<std::int64_t>(text); }
std::optional<std::int32_t> ParseInt32(StringView text) { return ParseInteger<std::int32_t>(text); }
// A leading minus is refused before parsing, so "-0" fails as well.
std::optional<std::uint64_t> ParseUInt64(StringView text) {
  auto t = Trim(text);
  if (!t.empty() && t[0] == u'-') return std::nullopt;
  return ParseInteger<std::uint64_t>(text);
}

// NaN and infinity are handled first so their spelling is fixed; a NaN with the sign bit set still
// gives "nan". to_chars without a format gives the shortest text that reads back as the same
// value.
String FormatDoubleShortest(double value) {
  if (std::isnan(value)) return u"nan";
  if (std::isinf(value)) return value < 0 ? u"-inf" : u"inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return AsciiToUtf16(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// When narrowing fails and the separator is itself non-ASCII, the separator is mapped to "." in a
// copy and narrowing is tried again; for an ASCII separator a failed narrowing ends the parse.
std::optional<double> ParseDouble(StringView text, char16_t decimalSeparator) {
  std::string s;
  if (!NarrowAscii(Trim(text), s) || s.empty()) {
    // A non-ASCII decimal separator is mapped to "." before narrowing.
    if (decimalSeparator < 0x80) return std::nullopt;
    String copy(Trim(text));
    for (auto& c : copy)
      if (c == decimalSeparator) c = u'.';
    if (!NarrowAscii(copy, s) || s.empty()) return std::nullopt;
  }
  // With an ASCII separator other than ".", a "." anywhere makes the text invalid, and the
  // separator becomes ".": with "," as the separator "1,5" reads as 1.5 while "1.5" fails.
  if (decimalSeparator != u'.' && decimalSeparator < 0x80) {
    for (auto& c : s) {
      if (c == '.') return std::nullopt;
      if (c == static_cast<char>(decimalSeparator)) c = '.';
    }
  }
  // from_chars does not take a leading "+", so it is skipped here, and "+" alone fails.
  std::size_t start = (s[0] == '+') ? 1 : 0;
  if (start == s.size()) return std::nullopt;
  double value = 0;
  auto [p, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Denormal underflow and overflow still have a value; from_chars reports them.
    return std::nullopt;
  }
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace morvane
