/*
 * Reads and writes the registry-export text that holds settings. ParseRegFile turns the bytes into
 * UTF-16 with DecodeBytes and hands them to CParser, a single-pass cursor (m_pos, m_nLine) that
 * checks the header, an optional bare key line and the settings key line, then reads "name"=value
 * entries to the end. The first error stops parsing; the result keeps the entries read before it
 * and the line where it happened. WriteRegFile emits the same layout, escaping and hex wrapping in
 * the forms the parser accepts.
 */
#include "core/app/RegFile.h"

#include "core/base/Format.h"

namespace morvane {

namespace {

// Checks run in order: FF FE marks little-endian UTF-16, read two bytes per unit (an odd last byte
// is dropped); EF BB BF marks UTF-8; otherwise valid UTF-8 is taken as is, and anything else is
// widened byte by byte so each byte becomes the code point of the same value.
String DecodeBytes(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    String out;
    out.reserve((bytes.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToUtf16(bytes.substr(3));
  if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
  // 8-bit text that is not UTF-8: read byte by byte.
  String out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class CParser {
 public:
  CParser(String text, std::size_t maxBinaryBytes) : m_text(std::move(text)), m_nMaxBinary(maxBinaryBytes) {}

  // The fail lambda records the current line and message and returns a copy of result, so entries
  // read before the error travel with it.
  TRegFileContent Run(std::initializer_list<StringView> acceptedKeys) {
    TRegFileContent result;
    auto fail = [&](StringView why) {
      result.bOk = false;
      result.nErrorLine = m_nLine;
      result.strError = String(why);
      return result;
    };
    StringView line = ReadLine();
    if (line != u"Windows Registry Editor Version 5.00" && line != u"REGEDIT4") return fail(u"unknown header");
    // The header must be followed by an empty line and more text; a file that ends right after the
    // header fails here.
    if (!ReadLine().empty() || AtEnd()) return fail(u"the second line must be empty");
    line = ReadLine();
    String key;
    // The bare key line is optional; if the line after it is not empty, the cursor and line count
    // are rewound so that line is read again as the settings key.
    if (ParseKeyLine(line, key, false, acceptedKeys)) {
      const std::size_t save = m_pos;
      const int saveLine = m_nLine;
      if (!ReadLine().empty()) {
        m_pos = save;
        m_nLine = saveLine;
      }
      line = ReadLine();
    }
    String settingsKey;
    // The settings key must be one of the accepted names and, when a bare key was given, name the
    // same key ignoring case.
    if (!ParseKeyLine(line, settingsKey, true, acceptedKeys) || (!key.empty() && !EqualsNoCase(key, settingsKey)))
      return fail(u"the settings key is missing or names another program");

    // Each pass reads one entry; SkipSpace passes over blank lines and indentation between entries
    // and counts the lines it crosses.
    for (;;) {
      SkipSpace();
      if (AtEnd()) break;
      String name;
      if (!ReadQuoted(name)) return fail(u"a value name in double quotes was expected");
      if (Peek() != u'=') return fail(u"\"=\" was expected after the value name");
      ++m_pos;
      TSettingValue value;
      if (Peek() == u'"') {
        String text;
        if (!ReadQuoted(text)) return fail(u"a string value is not closed");
        value = TSettingValue::Text(std::move(text));
      } else if (StartsWith(u"dword:")) {
        m_pos += 6;
        std::uint32_t n = 0;
        int digits = 0;
        // At most eight digits are taken, the ninth fails; the bits are reinterpreted as signed,
        // so dword:ffffffff gives -1.
        while (!AtEnd() && HexDigit(Peek()) >= 0) {
          n = (n << 4) | static_cast<std::uint32_t>(HexDigit(Peek()));
          ++m_pos;
          if (++digits > 8) return fail(u"a dword value has more than eight digits");
        }
        if (digits == 0) return fail(u"a dword value has no digits");
        value = TSettingValue::Integer(static_cast<std::int32_t>(n));
      } else if (StartsWith(u"hex:")) {
        m_pos += 4;
        std::vector<std::uint8_t> bytes;
        if (!ReadHexBlock(bytes)) return fail(m_strHexError);
        value = TSettingValue::Bytes(std::move(bytes));
      } else {
        return fail(u"a string, dword: or hex: value was expected");
      }
      // Only spaces and tabs may follow the value; the line end itself is left for SkipSpace at
      // the next pass.
      if (!RestOfLineBlank()) return fail(u"unexpected text after a value");
      result.entries.emplace_back(std::move(name), std::move(value));
    }
    result.bOk = true;
    return result;
  }

 private:
  bool AtEnd() const { return m_pos >= m_text.size(); }
  char16_t Peek() const { return AtEnd() ? u'\0' : m_text[m_pos]; }
  bool StartsWith(StringView s) const { return StringView(m_text).substr(m_pos, s.size()) == s; }

  // The returned view points into m_text, which is never changed after construction, so it stays
  // valid; the line stops at CR or LF and one CR, LF or CRLF ending is consumed.
  StringView ReadLine() {
    const std::size_t start = m_pos;
    while (!AtEnd() && m_text[m_pos] != u'\n' && m_text[m_pos] != u'\r') ++m_pos;
    StringView line = StringView(m_text).substr(start, m_pos - start);
    SkipLineEnd();
    return line;
  }

  void SkipLineEnd() {
    if (AtEnd()) return;
    if (m_text[m_pos] == u'\r') ++m_pos;
    if (!AtEnd() && m_text[m_pos] == u'\n') ++m_pos;
    // A line is counted only when a line end was actually present, so the last line without an
    // ending does not raise the count.
    ++m_nLine;
  }

  // Only LF counts a line; a lone CR is skipped like a space.
  void SkipSpace() {
    while (!AtEnd()) {
      const char16_t c = m_text[m_pos];
      if (c == u'\n') {
        ++m_nLine;
        ++m_pos;
      } else if (c == u' ' || c == u'\t' || c == u'\r') {
        ++m_pos;
      } else {
        break;
      }
    }
  }

  bool RestOfLineBlank() {
    while (!AtEnd() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t')) ++m_pos;
    return AtEnd() || m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n';
  }

  bool ReadQuoted(String& out) {
    if (Peek() != u'"') return false;
    ++m_pos;
    while (!AtEnd()) {
      char16_t c = m_text[m_pos++];
      if (c == u'"') return true;
      if (c == u'\\') {
        if (AtEnd()) return false;
        c = m_text[m_pos++];
      }
      if (c == u'\n') ++m_nLine;
      out.push_back(c);
    }
    return false;
  }

  bool ReadHexBlock(std::vector<std::uint8_t>& bytes) {
    for (;;) {
      const int hi = HexDigit(Peek());
      // The second digit is looked at only when the first is valid, and past the end it reads as
      // NUL, which is not a digit.
      const int lo = hi < 0 ? -1 : HexDigit(m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : u'\0');
      if (hi < 0 || lo < 0) {
        // A bare "hex:" at the line end gives an empty block; an empty element anywhere else, such
        // as after a trailing comma, fails.
        if (bytes.empty() && (AtEnd() || Peek() == u'\r' || Peek() == u'\n')) return true;  // hex: (empty)
        m_strHexError = u"a pair of hexadecimal digits was expected";
        return false;
      }
      m_pos += 2;
      // The limit is checked before each push, so at most m_nMaxBinary bytes are accepted;
      // kNoBinaryLimit is the largest size_t, which no block can reach.
      if (bytes.size() >= m_nMaxBinary) {
        m_strHexError = u"a hex value is longer than 4096 bytes";
        return false;
      }
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      // A byte not followed by a comma ends the block; after a comma, an optional backslash
      // continuation is handled below.
      if (Peek() != u',') return true;
      ++m_pos;
      // A backslash at the end of the line continues the list on the next line.
      std::size_t p = m_pos;
      while (p < m_text.size() && (m_text[p] == u' ' || m_text[p] == u'\t')) ++p;
      if (p < m_text.size() && m_text[p] == u'\\') {
        m_pos = p + 1;
        // The backslash must be the last non-blank character and text must follow; the next line's
        // indentation is then skipped before the next pair.
        if (!RestOfLineBlank() || AtEnd()) {
          m_strHexError = u"a line continuation must end its line";
          return false;
        }
        SkipLineEnd();
        while (!AtEnd() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t')) ++m_pos;
      }
    }
  }

  // Strips the case-insensitive prefix and the closing bracket; for the settings line the name
  // must also end in "\Settings" with something before it. The rest is matched against the
  // accepted names ignoring case, and key receives it as spelled in the file.
  static bool ParseKeyLine(StringView line, String& key, bool settings, std::initializer_list<StringView> accepted) {
    constexpr StringView prefix = u"[HKEY_CURRENT_USER\\Software\\";
    if (!StartsWithNoCase(line, prefix) || line.empty() || line.back() != u']') return false;
    StringView rest = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (settings) {
      constexpr StringView suffix = u"\\Settings";
      if (rest.size() <= suffix.size() || !EqualsNoCase(rest.substr(rest.size() - suffix.size()), suffix)) return false;
      rest = rest.substr(0, rest.size() - suffix.size());
    }
    for (StringView k : accepted) {
      if (EqualsNoCase(rest, k)) {
        key = String(rest);
        return true;
      }
    }
    return false;
  }

  String m_text;
  std::size_t m_pos = 0;
  int m_nLine = 1;
  String m_strHexError;
  std::size_t m_nMaxBinary;
};

// Escapes exactly the two characters ReadQuoted treats specially, so any text reads back
// unchanged.
void AppendQuoted(String& out, StringView text) {
  out.push_back(u'"');
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
}

}  // namespace

TRegFileContent ParseRegFile(std::string_view bytes, std::initializer_list<StringView> acceptedKeys,
                             std::size_t maxBinaryBytes) {
  return CParser(DecodeBytes(bytes), maxBinaryBytes).Run(acceptedKeys);
}

// Both key lines carry the same key, which is what Run requires when a bare key line is present.
std::string WriteRegFile(const std::vector<TSettingEntry>& entries, StringView key) {
  String out = u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\";
  out += key;
  out += u"]\n\n[HKEY_CURRENT_USER\\Software\\";
  out += key;
  out += u"\\Settings]\n";
  for (const auto& [name, value] : entries) {
    AppendQuoted(out, name);
    out.push_back(u'=');
    switch (value.type) {
      case TSettingValue::EType::String: AppendQuoted(out, value.strValue); break;
      case TSettingValue::EType::Integer:
        // The signed value is written as the eight hex digits of its bits, so -1 becomes ffffffff,
        // which the parser reads back as -1.
        out += Format(u"dword:%08x", static_cast<std::uint32_t>(value.nValue));
        break;
      case TSettingValue::EType::Binary: {
        out += u"hex:";
        for (std::size_t i = 0; i < value.binary.size(); ++i) {
          // After every 24 bytes the list breaks with ",\" and a new line indented two spaces, so
          // 30 bytes give 24 pairs on the first line and 6 on the next.
          if (i != 0) out += (i % 24 == 0) ? u",\\\n  " : u",";
          out += Format(u"%02x", value.binary[i]);
        }
        break;
      }
    }
    out.push_back(u'\n');
  }
  return Utf16ToUtf8(out);
}

}  // namespace morvane
