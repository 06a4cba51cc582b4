// CDB2Database::ParseDdl: CREATE statements of entities read back into the model, clause by
// clause: at least every clause the catalog loader writes, and DB2's other routine, sequence
// and table options.
#include <optional>

#include "core/db/DB2Database.h"
#include "core/db/ModelText.h"

namespace morvane {

namespace {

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
      if (t.kind != EKind::Word || ToUpperAscii(Text(t)) != w) {
        m_pos = saved;
        return false;
      }
    }
    return true;
  }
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
bool SkipType(CDdlReader& r) {
  if (!r.Name()) return false;
  // Two-word types.
  r.Accept({u"PRECISION"}) || r.Accept({u"VARYING"}) || r.Accept({u"VARCHAR"}) || r.Accept({u"VARGRAPHIC"}) ||
      r.Accept({u"LARGE", u"OBJECT"});
  if (r.Peek().kind == CDdlReader::EKind::Punct && r.Text(r.Peek()) == u"(" && !r.SkipParenthesised()) return false;
  r.Accept({u"FOR", u"BIT", u"DATA"});
  r.Accept({u"AS", u"LOCATOR"});
  return true;
}

// One routine clause at the reader's position; false when none is there.
bool RoutineClause(CDdlReader& r) {
  if (r.Accept({u"SPECIFIC"})) return r.Name();
  if (r.Accept({u"DYNAMIC", u"RESULT", u"SETS"}) || r.Accept({u"RESULT", u"SETS"})) return r.Number().has_value();
  if (r.Accept({u"EXTERNAL", u"NAME"})) {
    const auto t = r.Next();
    return t.kind == CDdlReader::EKind::String || t.kind == CDdlReader::EKind::Word;
  }
  if (r.Accept({u"EXTERNAL", u"ACTION"}) || r.Accept({u"NO", u"EXTERNAL", u"ACTION"})) return true;
  if (r.Accept({u"EXTERNAL"})) return true;
  if (r.Accept({u"LANGUAGE"})) return r.Name();
  if (r.Accept({u"PARAMETER", u"STYLE"})) {
    if (!r.Name()) return false;
    r.Accept({u"WITH", u"NULLS"});
    return true;
  }
  if (r.Accept({u"PARAMETER", u"CCSID"})) return r.Name();
  for (auto words : std::initializer_list<std::initializer_list<StringView>>{
           {u"NOT", u"DETERMINISTIC"}, {u"DETERMINISTIC"}, {u"NOT", u"VARIANT"}, {u"VARIANT"},
           {u"NOT", u"FENCED"}, {u"FENCED"}, {u"NOT", u"THREADSAFE"}, {u"THREADSAFE"},
           {u"CALLED", u"ON", u"NULL", u"INPUT"}, {u"RETURNS", u"NULL", u"ON", u"NULL", u"INPUT"},
           {u"NOT", u"NULL", u"CALL"}, {u"NULL", u"CALL"}, {u"MODIFIES", u"SQL", u"DATA"},
           {u"READS", u"SQL", u"DATA"}, {u"CONTAINS", u"SQL"}, {u"NO", u"SQL"}, {u"OLD", u"SAVEPOINT", u"LEVEL"},
           {u"NEW", u"SAVEPOINT", u"LEVEL"}, {u"PROGRAM", u"TYPE", u"SUB"}, {u"PROGRAM", u"TYPE", u"MAIN"},
           {u"NO", u"DBINFO"}, {u"DBINFO"}, {u"NO", u"SCRATCHPAD"}, {u"NO", u"FINAL", u"CALL"}, {u"FINAL", u"CALL"},
           {u"ALLOW", u"PARALLEL"}, {u"DISALLOW", u"PARALLEL"}, {u"NO", u"CARDINALITY"}, {u"AS", u"TEMPLATE"},
           {u"INHERIT", u"SPECIAL", u"REGISTERS"}, {u"NO", u"COLLID"}, {u"STATIC", u"DISPATCH"},
           {u"NOT", u"SECURED"}, {u"SECURED"}, {u"AUTONOMOUS"}})
    if (r.Accept(words)) return true;
  if (r.Accept({u"SCRATCHPAD"})) {
    r.Number();
    return true;
  }
  if (r.Accept({u"CARDINALITY"})) return r.Number().has_value();
  if (r.Accept({u"SOURCE"})) {
    if (!r.Name()) return false;
    if (r.Peek().kind == CDdlReader::EKind::Punct && r.Text(r.Peek()) == u"(") return r.SkipParenthesised();
    return true;
  }
  return false;
}

}  // namespace

bool CDB2Database::ParseDdl(StringView statement, CDB2DatabaseEntity& object, String* pSchema,
                            std::size_t* pStopped) const {
  CDdlReader r(statement);
  auto fail = [&] {
    if (pStopped) *pStopped = r.Position();
    return false;
  };
  if (!r.Accept({u"CREATE"})) return fail();
  r.Accept({u"OR", u"REPLACE"});
  {
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(statement);
    scanner.SetCursor(r.Position());
    if (!object.ParseKind(scanner)) return fail();
    r.SetPosition(scanner.Cursor());
  }
  const auto* schema = static_cast<const CDB2DatabaseSchema*>(object.GetSchema());
  if (object.IsKind(kind::kRoutines)) {
    if (!schema) return fail();
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(statement);
    scanner.SetCursor(r.Position());
    object.m_columns.clear();
    if (!schema->ParseRoutineHeader(scanner, object, pSchema)) return fail();
    r.SetPosition(scanner.Cursor());
  } else {
    String name;
    if (!r.Name(&name)) return fail();
    const std::size_t dot = model::FindUnquoted(name, u'.');
    if (dot != String::npos) {
      if (pSchema) *pSchema = name.substr(0, dot);
      name.erase(0, dot + 1);
    }
    object.m_strName = name;
  }
  object.m_strDefinition.assign(statement);

  if (object.IsKind(kind::kSequence)) {
    std::uint8_t flags = object.m_nTableFlags;
    while (r.Peek().kind != CDdlReader::EKind::End) {
      if (r.Accept({u"AS"})) {
        const std::size_t at = r.Position();
        if (!SkipType(r)) return fail();
        CDatabaseColumn type;
        if (schema && schema->ParseType(type, Trim(statement.substr(at, r.Position() - at))))
          object.m_nSequenceType = type.m_nType;
      } else if (r.Accept({u"START", u"WITH"}) || r.Accept({u"RESTART", u"WITH"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nStart = *n;
      } else if (r.Accept({u"RESTART"})) {
      } else if (r.Accept({u"INCREMENT", u"BY"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nIncrement = *n;
      } else if (r.Accept({u"MINVALUE"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nMinValue = *n;
      } else if (r.Accept({u"MAXVALUE"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nMaxValue = *n;
      } else if (r.Accept({u"NO", u"MINVALUE"}) || r.Accept({u"NO", u"MAXVALUE"})) {
      } else if (r.Accept({u"CACHE"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nCache = *n;
      } else if (r.Accept({u"NO", u"CACHE"})) {
        object.m_nCache = 1;
      } else if (r.Accept({u"NO", u"CYCLE"})) {
        flags |= CDB2DatabaseEntity::kNoCycle;
      } else if (r.Accept({u"CYCLE"})) {
        flags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kNoCycle);
      } else if (r.Accept({u"NO", u"ORDER"})) {
        flags |= CDB2DatabaseEntity::kNoOrder;
      } else if (r.Accept({u"ORDER"})) {
        flags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kNoOrder);
      } else {
        return fail();
      }
    }
    object.m_nTableFlags = flags;
    return true;
  }

  if (object.IsKind(kind::kTable)) {
    String organisation;
    if (r.Peek().kind == CDdlReader::EKind::Punct && r.Text(r.Peek()) == u"(" && !r.SkipParenthesised())
      return fail();
    if (r.Accept({u"LIKE"})) {
      if (!r.Name()) return fail();
    }
    if (r.Accept({u"AS"})) {
      if (!r.SkipParenthesised()) return fail();
    }
    while (r.Peek().kind != CDdlReader::EKind::End) {
      const std::size_t clause = r.Peek().start;
      if (r.Accept({u"DATA", u"CAPTURE", u"CHANGES"})) {
        object.m_nTableFlags |= CDB2DatabaseEntity::kDataCaptureChanges;
      } else if (r.Accept({u"DATA", u"CAPTURE", u"NONE"})) {
      } else if (r.Accept({u"NOT", u"LOGGED", u"INITIALLY"})) {
        object.m_nTableFlags |= CDB2DatabaseEntity::kNotLoggedInitially;
      } else if (r.Accept({u"VALUE", u"COMPRESSION"})) {
        object.m_nTableFlags |= CDB2DatabaseEntity::kValueCompression;
      } else if (r.Accept({u"WITH", u"RESTRICT", u"ON", u"DROP"})) {
        object.m_nTableFlags |= CDB2DatabaseEntity::kRestrictOnDrop;
      } else if (r.Accept({u"INDEX", u"IN"})) {
        String name;
        if (!r.Name(&name)) return fail();
        object.m_strIndexTablespace = name;
      } else if (r.Accept({u"LONG", u"IN"})) {
        String name;
        if (!r.Name(&name)) return fail();
        object.m_strLongTablespace = name;
      } else if (r.Accept({u"IN"})) {
        String name;
        if (!r.Name(&name)) return fail();
        object.m_strTablespace = name;
      } else if (r.Accept({u"ORGANIZE", u"BY"})) {
        r.Accept({u"DIMENSIONS"});
        if (r.Accept({u"KEY", u"SEQUENCE"})) {
          if (!r.SkipParenthesised()) return fail();
          r.Accept({u"ALLOW", u"OVERFLOW"}) || r.Accept({u"DISALLOW", u"OVERFLOW"});
        } else if (!r.SkipParenthesised()) {
          return fail();
        }
        if (!organisation.empty()) organisation += u' ';
        organisation += Trim(statement.substr(clause, r.Position() - clause));
      } else if (r.Accept({u"WITH", u"NO", u"DATA"}) || r.Accept({u"DEFINITION", u"ONLY"}) ||
                 r.Accept({u"DATA", u"INITIALLY", u"DEFERRED"}) || r.Accept({u"REFRESH", u"DEFERRED"}) ||
                 r.Accept({u"REFRESH", u"IMMEDIATE"}) || r.Accept({u"ENABLE", u"QUERY", u"OPTIMIZATION"}) ||
                 r.Accept({u"DISABLE", u"QUERY", u"OPTIMIZATION"})) {
      } else if (r.Accept({u"INCLUDING"}) || r.Accept({u"EXCLUDING"})) {
        r.Accept({u"COLUMN"});
        if (!(r.Accept({u"DEFAULTS"}) || r.Accept({u"IDENTITY"}))) return fail();
        r.Accept({u"COLUMN", u"ATTRIBUTES"});
      } else {
        return fail();
      }
    }
    object.m_strDefinition = organisation;
    return true;
  }

  if (object.IsKind(kind::kRoutines)) {
    while (r.Peek().kind != CDdlReader::EKind::End) {
      if (r.Accept({u"RETURNS", u"TABLE"})) {
        if (!r.SkipParenthesised()) return fail();
      } else if (r.Peek().kind == CDdlReader::EKind::Word && ToUpperAscii(r.Text(r.Peek())) == u"RETURNS" &&
                 !r.Accept({u"RETURNS", u"NULL", u"ON", u"NULL", u"INPUT"})) {
        r.Accept({u"RETURNS"});
        if (!SkipType(r)) return fail();
        if (r.Accept({u"CAST", u"FROM"}) && !SkipType(r)) return fail();
      } else if (!RoutineClause(r)) {
        // An SQL routine's body follows its clauses.
        const auto t = r.Peek();
        if (t.kind == CDdlReader::EKind::Word) {
          const String word = ToUpperAscii(r.Text(t));
          if (word == u"BEGIN" || word == u"RETURN" || word.find(u':') != String::npos) return true;
          // A label before BEGIN: "P1: BEGIN".
          const std::size_t saved = r.Position();
          r.Next();
          const bool label = r.AcceptPunct(u':');
          r.SetPosition(saved);
          if (label) return true;
        }
        return fail();
      }
    }
    return true;
  }
  // Views, triggers, aliases, distinct types, tablespaces: the rest is the object's body.
  return true;
}

}  // namespace morvane
