// A small reader of DDL text shared by the DDL readers of the model: words (qualified names
// included), delimited names, strings, numbers and single punctuation characters, with "--"
// and "/*" comments skipped. Offsets are UTF-16 code units of the text.
#pragma once

#include <initializer_list>
#include <optional>

#include "core/base/Text.h"
#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"

namespace morvane::model {

// A small tokenizer for DDL: words (qualified names included), delimited names, strings,
// numbers and single punctuation characters.
class CDdlReader {
 public:
  enum class EKind { End, Word, Quoted, String, Number, Punct };
  struct TToken {
    EKind kind = EKind::End;
    std::size_t start = 0, end = 0;
  };

  explicit CDdlReader(StringView text) : m_text(text) {}
  std::size_t Position() const { return m_pos; }
  void SetPosition(std::size_t pos) { m_pos = pos; }
  StringView Text(const TToken& t) const { return m_text.substr(t.start, t.end - t.start); }

  TToken Peek() {
    const std::size_t saved = m_pos;
    TToken t = Next();
    m_pos = saved;
    return t;
  }

  TToken Next() {
    SkipBlanks();
    TToken t;
    t.start = m_pos;
    if (m_pos >= m_text.size()) return t;
    const char16_t c = m_text[m_pos];
    if (c == u'\'' || c == u'"') {
      t.kind = c == u'\'' ? EKind::String : EKind::Quoted;
      ++m_pos;
      while (m_pos < m_text.size()) {
        if (m_text[m_pos] == c) {
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c) {
            m_pos += 2;
            continue;
          }
          ++m_pos;
          break;
        }
        ++m_pos;
      }
      // A delimited name may go on with ".name".
      while (t.kind == EKind::Quoted && m_pos < m_text.size() && m_text[m_pos] == u'.') ReadNamePart();
    } else if (IsDigit(c) || ((c == u'-' || c == u'+') && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1]))) {
      t.kind = EKind::Number;
      ++m_pos;
      while (m_pos < m_text.size() && (IsDigit(m_text[m_pos]) || m_text[m_pos] == u'.')) ++m_pos;
    } else if (IsWord(c)) {
      t.kind = EKind::Word;
      while (m_pos < m_text.size() && IsWord(m_text[m_pos])) ++m_pos;
      while (m_pos < m_text.size() && m_text[m_pos] == u'.') ReadNamePart();
    } else {
      t.kind = EKind::Punct;
      ++m_pos;
    }
    t.end = m_pos;
    return t;
  }

  // Consumes the words given, in order, when they all follow; otherwise consumes nothing.
  bool Accept(std::initializer_list<StringView> words) {
    const std::size_t saved = m_pos;
    for (StringView w : words) {
      const TToken t = Next();
      if (t.kind != EKind::Word || !EqualsNoCase(Text(t), w)) {
        m_pos = saved;
        return false;
      }
    }
    return true;
  }
  // Whether the next token is the punctuation character `c` (nothing consumed).
  bool PeekPunct(char16_t c) {
    const TToken t = Peek();
    return t.kind == EKind::Punct && m_text[t.start] == c;
  }
  // Whether the next token is the word `w` (upper case; nothing consumed).
  bool PeekWord(StringView w) {
    const TToken t = Peek();
    return t.kind == EKind::Word && EqualsNoCase(Text(t), w);
  }
  bool AtEnd() { return Peek().kind == EKind::End; }
  StringView Whole() const { return m_text; }
  bool AcceptPunct(char16_t c) {
    const std::size_t saved = m_pos;
    const TToken t = Next();
    if (t.kind == EKind::Punct && m_text[t.start] == c) return true;
    m_pos = saved;
    return false;
  }
  std::optional<std::int64_t> Number() {
    const std::size_t saved = m_pos;
    const TToken t = Next();
    if (t.kind == EKind::Number)
      if (auto n = ParseInt64(Text(t))) return n;
    m_pos = saved;
    return std::nullopt;
  }
  bool Name(String* out = nullptr) {
    const std::size_t saved = m_pos;
    const TToken t = Next();
    if (t.kind != EKind::Word && t.kind != EKind::Quoted) {
      m_pos = saved;
      return false;
    }
    if (out) *out = String(Text(t));
    return true;
  }
  // Skips a parenthesised list (the reader stands before its "("), nested lists and strings
  // included.
  bool SkipParenthesised() {
    if (!AcceptPunct(u'(')) return false;
    int depth = 1;
    while (depth > 0) {
      const TToken t = Next();
      if (t.kind == EKind::End) return false;
      if (t.kind == EKind::Punct && m_text[t.start] == u'(') ++depth;
      if (t.kind == EKind::Punct && m_text[t.start] == u')') --depth;
    }
    return true;
  }

 private:
  static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  static bool IsWord(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || IsDigit(c) || c == u'_' || c == u'#' ||
           c == u'$' || c == u'@' || c >= 0x80;
  }
  void ReadNamePart() {
    ++m_pos;  // the "."
    if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
      ++m_pos;
      while (m_pos < m_text.size()) {
        if (m_text[m_pos] == u'"') {
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'"') {
            m_pos += 2;
            continue;
          }
          ++m_pos;
          break;
        }
        ++m_pos;
      }
    } else {
      while (m_pos < m_text.size() && IsWord(m_text[m_pos])) ++m_pos;
    }
  }
  void SkipBlanks() {
    while (m_pos < m_text.size()) {
      if (IsSpace(m_text[m_pos])) {
        ++m_pos;
      } else if (m_text.compare(m_pos, 2, u"--") == 0) {
        while (m_pos < m_text.size() && m_text[m_pos] != u'\n') ++m_pos;
      } else if (m_text.compare(m_pos, 2, u"/*") == 0) {
        const std::size_t end = m_text.find(u"*/", m_pos + 2);
        m_pos = end == StringView::npos ? m_text.size() : end + 2;
      } else {
        break;
      }
    }
  }

  StringView m_text;
  std::size_t m_pos = 0;
};

// A data type after AS, RETURNS or CAST FROM: the type words and an optional length list,
// then FOR BIT DATA or AS LOCATOR.
inline bool SkipType(CDdlReader& r) {
  if (!r.Name()) return false;
  // Two-word types.
  r.Accept({u"PRECISION"}) || r.Accept({u"VARYING"}) || r.Accept({u"VARCHAR"}) || r.Accept({u"VARGRAPHIC"}) ||
      r.Accept({u"LARGE", u"OBJECT"});
  if (r.Peek().kind == CDdlReader::EKind::Punct && r.Text(r.Peek()) == u"(" && !r.SkipParenthesised()) return false;
  r.Accept({u"FOR", u"BIT", u"DATA"});
  r.Accept({u"AS", u"LOCATOR"});
  return true;
}

// One identifier as the model stores it: an ordinary identifier in upper case, a delimited
// one by its content (quoted again only when it needs it).
inline String NormalizePart(StringView part) {
  part = Trim(part);
  if (part.empty()) return String();
  if (StartsQuoted(part)) return QuoteIdentifier(UnquoteIdentifier(part));
  return QuoteIdentifier(ToUpperAscii(part));
}

}  // namespace morvane::model
