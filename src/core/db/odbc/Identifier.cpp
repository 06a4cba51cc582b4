/*
 * Quotes, unquotes and compares SQL identifiers, taking the identifier quote character and the
 * case rule from the current options snapshot at each call. QuoteIdentifier leaves plain
 * upper-case names bare and wraps the rest in delimiters. It rewrites a name already delimited
 * with another quote into the configured one. Comparisons first reduce each name to the identifier
 * it denotes through CIdentifierReader. They then compare code unit by code unit, folding ASCII
 * case unless names are case sensitive.
 */
#include "core/db/odbc/Identifier.h"

#include "core/base/Options.h"

namespace morvane {

namespace {

bool IsOpeningQuote(char16_t c, char16_t configured) {
  return c == u'"' || c == u'[' || c == u'`' || (configured != 0 && c == configured);
}

char16_t ClosingQuote(char16_t opening) { return opening == u'[' ? u']' : opening; }

// The quote character names are delimited with: the configured one, or the double quote.
char16_t DelimiterChar(char16_t configured) { return configured == 0 ? u'"' : configured; }

// Whether `name` is exactly one delimited identifier: an opening quote, content in which
// every closing quote is doubled, the closing quote at the very end.
bool IsCompleteDelimited(StringView name, char16_t configured) {
  if (name.size() < 2 || !IsOpeningQuote(name[0], configured)) return false;
  const char16_t close = ClosingQuote(name[0]);
  std::size_t i = 1;
  while (i < name.size()) {
    if (name[i] == close) {
      if (i + 1 < name.size() && name[i + 1] == close) {
        i += 2;
        continue;
      }
      // The first closing quote that is not doubled must be the last character, and `i > 1`
      // rejects empty content: `"a""b"` passes, while `"a"b` and `""` do not.
      return i + 1 == name.size() && i > 1;
    }
    ++i;
  }
  return false;
}

// Only the closing character is doubled, so with "[" a "]" in the name becomes "]]" and "[" stays
// single; `a"b` with the double quote becomes `"a""b"`.
String Delimit(StringView plain, char16_t quote) {
  const char16_t close = ClosingQuote(quote);
  String out;
  out.reserve(plain.size() + 2);
  out += quote;
  for (char16_t c : plain) {
    out += c;
    if (c == close) out += c;
  }
  out += close;
  return out;
}

// Reads the denoted identifier of an SQL-form name, one code unit at a time.
class CIdentifierReader {
 public:
  // Leading blanks are skipped here; trailing blanks outside quotes are returned as part of the
  // name.
  explicit CIdentifierReader(StringView text) : m_text(text) {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
  }
  // Next code unit of the denoted identifier, or -1 at the end.
  int Next() {
    for (;;) {
      if (m_pos >= m_text.size()) return -1;
      const char16_t c = m_text[m_pos];
      // Outside quotes an opening double quote, backquote or bracket is consumed without output,
      // even in mid-text, so `a"b"c` denotes `abc`.
      if (m_close == 0) {
        if (c == u'"' || c == u'`' || c == u'[') {
          m_close = ClosingQuote(c);
          ++m_pos;
          continue;
        }
        ++m_pos;
        return c;
      }
      if (c == m_close) {
        // A doubled closing quote yields one closing character and stays inside the quotes.
        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == m_close) {
          m_pos += 2;
          return c;
        }
        m_close = 0;
        ++m_pos;
        continue;
      }
      ++m_pos;
      return c;
    }
  }

 private:
  StringView m_text;
  std::size_t m_pos = 0;
  char16_t m_close = 0;
};

String Denoted(StringView text) {
  CIdentifierReader reader(text);
  String out;
  for (int c = reader.Next(); c >= 0; c = reader.Next()) out += static_cast<char16_t>(c);
  return out;
}

int CompareDenoted(StringView a, StringView b, bool caseSensitive) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (!caseSensitive) {
      x = ToUpperAscii(x);
      y = ToUpperAscii(y);
    }
    // The result is the code-unit difference, not just its sign; on an equal prefix the shorter
    // name sorts first ("AB" before "ABC").
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool IsOrdinaryIdentifier(StringView name) {
  // Lower-case letters make a name non-ordinary, so `abc` is delimited while `ABC_1` is not.
  if (name.empty() || !(name[0] >= u'A' && name[0] <= u'Z')) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

String QuoteIdentifier(StringView name, bool stopAtParenthesis) {
  if (name.empty()) return String();
  const auto options = COptions::Current();
  // The double quote is the standard delimiter; any other configured character is used
  // for every name.
  const char16_t configured = options->cIdentifierQuote == u'"' ? char16_t(0) : options->cIdentifierQuote;
  StringView head = name;
  StringView tail;
  // With stopAtParenthesis, `F(INT)` delimits only `F` and appends `(INT)` unchanged; a name that
  // begins with "(" is treated as a whole.
  if (stopAtParenthesis && !IsCompleteDelimited(name, configured)) {
    const auto paren = name.find(u'(');
    if (paren != StringView::npos && paren > 0) {
      head = name.substr(0, paren);
      tail = name.substr(paren);
    }
  }
  String out;
  if (IsCompleteDelimited(head, configured)) {
    // A name delimited with the target character is kept as written; `[a]` under the default quote
    // is unquoted and becomes `"a"`.
    if (head[0] == DelimiterChar(configured)) {
      out = String(head);
    } else {
      out = Delimit(UnquoteIdentifier(head), DelimiterChar(configured));
    }
  } else if (configured == 0 && IsOrdinaryIdentifier(head)) {
    out = String(head);
  } else {
    out = Delimit(head, DelimiterChar(configured));
  }
  out += tail;
  return out;
}

String UnquoteIdentifier(StringView name) {
  const auto options = COptions::Current();
  const char16_t configured = options->cIdentifierQuote;
  // A name that does not begin with a quote is returned unchanged. Otherwise each quoted segment
  // loses its quotes, text between segments is kept, and an unclosed quote runs to the end.
  if (name.empty() || !IsOpeningQuote(name[0], configured)) return String(name);
  String out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const char16_t c = name[i];
    if (!IsOpeningQuote(c, configured)) {
      out += c;
      ++i;
      continue;
    }
    const char16_t close = ClosingQuote(c);
    ++i;
    while (i < name.size()) {
      if (name[i] == close) {
        if (i + 1 < name.size() && name[i + 1] == close) {
          out += close;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out += name[i++];
    }
  }
  return out;
}

int CompareIdentifiers(StringView first, StringView second) {
  return CompareIdentifiers(first, second, COptions::Current()->bCaseSensitiveNames);
}

int CompareIdentifiers(StringView first, StringView second, bool caseSensitive) {
  return CompareDenoted(Denoted(first), Denoted(second), caseSensitive);
}

int CompareIdentifiersTrimmed(StringView first, StringView second) {
  const bool caseSensitive = COptions::Current()->bCaseSensitiveNames;
  // Trailing spaces of the denoted names are dropped, so `"A "` equals `A`.
  String a = Denoted(first), b = Denoted(second);
  while (!a.empty() && a.back() == u' ') a.pop_back();
  while (!b.empty() && b.back() == u' ') b.pop_back();
  return CompareDenoted(a, b, caseSensitive);
}

}  // namespace morvane
