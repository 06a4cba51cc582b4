// UTF-16 text: the program's one string type, conversions to and from UTF-8,
// ASCII case folding, and locale-free number text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

using String = std::u16string;
using StringView = std::u16string_view;

// --- UTF-8 <-> UTF-16 -------------------------------------------------------------
// Invalid input never fails: malformed UTF-8 sequences (overlong forms, surrogates,
// values above U+10FFFF, truncated sequences) become U+FFFD one per bad byte run, and
// lone surrogates in UTF-16 become U+FFFD in UTF-8.
String Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(StringView utf16);

// True when the bytes are well-formed UTF-8 (no replacement would be needed).
bool IsValidUtf8(std::string_view bytes);

// One UTF-8 sequence at the start of `bytes` (at least one byte): Ok with the code point and
// its length; Bad with the length of the ill-formed prefix (at least 1); Truncated when the
// bytes end inside a sequence that was well-formed so far (a later block may complete it).
enum class EUtf8Step { Ok, Bad, Truncated };
EUtf8Step DecodeUtf8Sequence(std::string_view bytes, char32_t& codePoint, std::size_t& length);

// ASCII-only conversion for literals and keys known to be ASCII.
String AsciiToUtf16(std::string_view ascii);

// --- ASCII case folding -------------------------------------------------------------
// Only A-Z and a-z change; every other code unit is left as it is.
constexpr char16_t ToUpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
constexpr char16_t ToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
String ToUpperAscii(StringView text);
String ToLowerAscii(StringView text);
// Negative, zero or positive; code units compared after ASCII upper-casing.
int CompareNoCase(StringView a, StringView b);
bool EqualsNoCase(StringView a, StringView b);
bool StartsWithNoCase(StringView text, StringView prefix);

// --- Display width ----------------------------------------------------------------------
// True for the code units that take two columns in the editor's character grid (East Asian
// wide and full-width ranges of the Basic Multilingual Plane).
bool IsDoubleWidth(char16_t c);

// --- Trimming -------------------------------------------------------------------------
constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
constexpr bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }
StringView Trim(StringView text);

// --- Numbers as text (never the C locale) -------------------------------------------
String FormatInt64(std::int64_t value);
String FormatUInt64(std::uint64_t value);
// Groups the integer digits by three with `groupSeparator` (none when it is 0).
String FormatInt64Grouped(std::int64_t value, char16_t groupSeparator);

// Whole text must be an optionally signed decimal integer (leading/trailing blanks allowed);
// nothing is returned on any other input or on overflow.
std::optional<std::int64_t> ParseInt64(StringView text);
std::optional<std::int32_t> ParseInt32(StringView text);
std::optional<std::uint64_t> ParseUInt64(StringView text);

// Shortest text that reads back as the same double ("1.5", "1e+300", "nan", "inf").
String FormatDoubleShortest(double value);
// Whole text must be a floating-point number with "." (or `decimalSeparator`) as the point.
std::optional<double> ParseDouble(StringView text, char16_t decimalSeparator = u'.');

// Inserts `separator` between groups of three digits of a run of digits.
String GroupDigits(StringView digits, char16_t separator);

}  // namespace morvane
