/*
 * Parses ODBC-style "KEY=value" text into an ordered list of entries, lets callers read, set and
 * remove entries by trimmed, case-insensitive key, and writes the list back as text. Parse walks
 * the text once with a single index and records for each entry whether its value was braced, so
 * ToString can brace it again and a value round-trips. ToRedactedString removes the password keys
 * from a parsed copy. RedactPasswords instead works on raw text without parsing, so it also
 * handles fragments, log lines and messages that are not a whole connection string.
 */
#include "core/base/ConnectionString.h"

namespace morvane {

namespace {

// Characters that force a value into braces when written.
bool NeedsBraces(StringView value) {
  // An empty value is written bare, so "KEY=" round-trips as an empty value.
  if (value.empty()) return false;
  // Parse trims unbraced values, so a value such as "  x" is braced to keep its outer blanks when
  // read back.
  if (IsSpace(value.front()) || IsSpace(value.back())) return true;
  // A ";" would end an unbraced value and a leading "{" would start a braced one; "}" and "=" are
  // braced as well.
  for (char16_t c : value)
    if (c == u';' || c == u'{' || c == u'}' || c == u'=') return true;
  return false;
}

// Doubles each "}", the escape that Parse undoes: "a}b" is written as "{a}}b}".
String EscapeBraced(StringView value) {
  String out = u"{";
  for (char16_t c : value) {
    out.push_back(c);
    if (c == u'}') out.push_back(u'}');
  }
  out.push_back(u'}');
  return out;
}

}  // namespace

// Trimming lets " pwd " match as well as "PWD".
bool IsPasswordKey(StringView key) {
  const StringView k = Trim(key);
  return EqualsNoCase(k, u"PWD") || EqualsNoCase(k, u"PASSWORD");
}

std::optional<CConnectionString> CConnectionString::Parse(StringView text, String* error) {
  CConnectionString result;
  // The reason is written only when the caller passed an error pointer; any entries already
  // collected are discarded.
  auto fail = [&](const char16_t* why) -> std::optional<CConnectionString> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && (IsSpace(text[i]) || text[i] == u';')) ++i;
    // Trailing blanks or separators end the text without an entry, so "A=1;;" gives one entry.
    if (i >= n) break;
    const std::size_t keyStart = i;
    while (i < n && text[i] != u'=' && text[i] != u';') ++i;
    // Reaching ";" or the end before "=" fails: "A=1;B;C=2" fails at "B".
    if (i >= n || text[i] != u'=') return fail(u"a keyword without \"=\"");
    const StringView key = Trim(text.substr(keyStart, i - keyStart));
    if (key.empty()) return fail(u"an empty keyword");
    ++i;  // '='
    while (i < n && IsBlank(text[i])) ++i;
    TEntry entry;
    entry.strKey = String(key);
    // Blanks after "=" were skipped, so "KEY= {x}" is still braced.
    if (i < n && text[i] == u'{') {
      entry.bBraced = true;
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == u'}') {
          // Inside braces "}}" is a literal "}"; a single "}" closes the value, so "{a}}b}" yields
          // "a}b".
          if (i + 1 < n && text[i + 1] == u'}') {
            entry.strValue.push_back(u'}');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        entry.strValue.push_back(text[i++]);
      }
      if (!closed) return fail(u"a \"{\" value that is never closed");
      while (i < n && IsBlank(text[i])) ++i;
      // Only blanks may stand between the closing "}" and the next ";": "{x} y" fails.
      if (i < n && text[i] != u';') return fail(u"text after a \"}\" value");
    } else {
      const std::size_t valueStart = i;
      while (i < n && text[i] != u';') ++i;
      // A plain value runs to the next ";" and is trimmed; it may be empty and may contain "=".
      entry.strValue = String(Trim(text.substr(valueStart, i - valueStart)));
    }
    // The first occurrence wins: since Has trims and ignores case, "pwd=b" after "PWD=a" is
    // dropped.
    if (!result.Has(entry.strKey)) result.m_entries.push_back(std::move(entry));
  }
  return result;
}

bool CConnectionString::Has(StringView key) const {
  for (const auto& e : m_entries)
    if (EqualsNoCase(e.strKey, Trim(key))) return true;
  return false;
}

std::optional<String> CConnectionString::Get(StringView key) const {
  for (const auto& e : m_entries)
    if (EqualsNoCase(e.strKey, Trim(key))) return e.strValue;
  return std::nullopt;
}

// An existing entry keeps its place and its bBraced flag; a new one starts unbraced and ToString
// braces it only when NeedsBraces says so.
void CConnectionString::Set(StringView key, StringView value) {
  for (auto& e : m_entries) {
    if (EqualsNoCase(e.strKey, Trim(key))) {
      e.strValue = String(value);
      return;
    }
  }
  m_entries.push_back(TEntry{String(Trim(key)), String(value), false});
}

bool CConnectionString::Remove(StringView key) {
  const auto before = m_entries.size();
  // Removes every matching entry, not only the first.
  std::erase_if(m_entries, [&](const TEntry& e) { return EqualsNoCase(e.strKey, Trim(key)); });
  return m_entries.size() != before;
}

String CConnectionString::ToString() const {
  String out;
  for (const auto& e : m_entries) {
    if (!out.empty()) out.push_back(u';');
    out += e.strKey;
    out.push_back(u'=');
    // A value read with braces is written with braces even when it does not need them.
    out += (e.bBraced || NeedsBraces(e.strValue)) ? EscapeBraced(e.strValue) : e.strValue;
  }
  return out;
}

String CConnectionString::ToRedactedString() const {
  // Works on a copy so this object keeps its password entries.
  CConnectionString copy = *this;
  copy.Remove(u"PWD");
  copy.Remove(u"PASSWORD");
  return copy.ToString();
}

String RedactPasswords(StringView text) {
  String out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto isKeyChar = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
  };
  while (i < n) {
    // A key starts the text or follows a character that cannot be part of a key name.
    const bool atKeyStart = i == 0 || !isKeyChar(text[i - 1]);
    std::size_t keyLen = 0;
    if (atKeyStart) {
      // keyLen stays 0 unless text at a key boundary starts with one of the two names, in any
      // case.
      if (StartsWithNoCase(text.substr(i), u"PASSWORD")) keyLen = 8;
      else if (StartsWithNoCase(text.substr(i), u"PWD")) keyLen = 3;
    }
    if (keyLen != 0) {
      std::size_t k = i + keyLen;
      while (k < n && IsBlank(text[k])) ++k;
      // The name must be followed, after optional blanks, by "=", and must not run on into more
      // key characters, so "PWDX=1" and "PASSWORDS=1" are kept while "PWD =x" is removed.
      if (k < n && text[k] == u'=' && (i + keyLen >= n || !isKeyChar(text[i + keyLen]))) {
        ++k;
        while (k < n && IsBlank(text[k])) ++k;
        // A braced value is skipped with the same "}}" rule as Parse; an unclosed brace consumes
        // the rest of the text.
        if (k < n && text[k] == u'{') {
          ++k;
          while (k < n) {
            if (text[k] == u'}') {
              if (k + 1 < n && text[k + 1] == u'}') {
                k += 2;
                continue;
              }
              ++k;
              break;
            }
            ++k;
          }
        } else {
          // A plain value runs to the next ";" or the end of the line, blanks included.
          while (k < n && text[k] != u';' && text[k] != u'\r' && text[k] != u'\n') ++k;
        }
        // Drop the pair together with one separator, so "A=1;PWD=x;B=2" becomes "A=1;B=2".
        if (k < n && text[k] == u';') {
          // When the pair has no ";" after it, the ";" already copied before it is removed
          // instead, so "A=1;PWD=x" becomes "A=1".
          ++k;
        } else if (!out.empty() && out.back() == u';') {
          out.pop_back();
        }
        i = k;
        continue;
      }
    }
    // Characters that do not start a matched pair are copied unchanged.
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace morvane
