// CDB2Database::ParseDdl: CREATE statements of entities read back into the model, clause by
// clause: at least every clause the catalog loader writes, and DB2's other routine, sequence
// and table options.
#include <optional>

#include "core/db/DB2Database.h"
#include "core/db/DdlReader.h"
#include "core/db/ModelText.h"

namespace morvane {

using model::CDdlReader;
using model::SkipType;

namespace {

// "ts" or "ts1, ts2, ..." (the tablespaces of a partitioned table), normalised, joined by ", ".
bool TablespaceList(CDdlReader& r, std::optional<String>& out) {
  // Reads names separated by commas, so "a, b" becomes "A, B" once each part is normalised. On a
  // missing name it returns false and leaves `out` unchanged.
  String list, name;
  do {
    if (!r.Name(&name)) return false;
    if (!list.empty()) list += u", ";
    list += model::NormalizePart(name);
  } while (r.AcceptPunct(u','));
  out = std::move(list);
  return true;
}

// One routine clause at the reader's position; false when none is there.
bool RoutineClause(CDdlReader& r) {
  // Longer forms are tried before their shorter prefixes, such as "EXTERNAL NAME" and "EXTERNAL
  // ACTION" before a bare "EXTERNAL". Otherwise the bare word would be consumed and NAME or ACTION
  // would be left unread.
  if (r.Accept({u"SPECIFIC"})) return r.Name();
  if (r.Accept({u"DYNAMIC", u"RESULT", u"SETS"}) || r.Accept({u"RESULT", u"SETS"})) return r.Number().has_value();
  if (r.Accept({u"EXTERNAL", u"NAME"})) {
    const auto t = r.Next();
    // The external name may be quoted or a bare word; any other token fails the clause.
    return t.kind == CDdlReader::EKind::String || t.kind == CDdlReader::EKind::Word;
  }
  if (r.Accept({u"EXTERNAL", u"ACTION"}) || r.Accept({u"NO", u"EXTERNAL", u"ACTION"})) return true;
  if (r.Accept({u"EXTERNAL"})) return true;
  if (r.Accept({u"LANGUAGE"})) return r.Name();
  if (r.Accept({u"PARAMETER", u"STYLE"})) {
    if (!r.Name()) return false;
    // WITH NULLS is optional after the style name.
    r.Accept({u"WITH", u"NULLS"});
    return true;
  }
  if (r.Accept({u"PARAMETER", u"CCSID"})) return r.Name();
  // Flag-like clauses that take no operand. Each one is accepted only as the whole word sequence.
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
    // The scratchpad length is optional, so a missing number is not an error.
    r.Number();
    return true;
  }
  // CARDINALITY needs a number; NO CARDINALITY was already accepted by the list above.
  if (r.Accept({u"CARDINALITY"})) return r.Number().has_value();
  if (r.Accept({u"SOURCE"})) {
    if (!r.Name()) return false;
    // The parenthesised signature of the source routine is optional and is skipped, not read.
    if (r.Peek().kind == CDdlReader::EKind::Punct && r.Text(r.Peek()) == u"(") return r.SkipParenthesised();
    return true;
  }
  // Nothing was consumed, so the caller can try other readings at the same position.
  return false;
}

}  // namespace

// Uses two readers over the same text: CDdlReader walks the clauses, and a CTokenScanner is
// started at the reader's position for the kind and the routine header. Its cursor is then copied
// back, so both stay in step.
bool CDB2Database::ParseDdl(StringView statement, CDB2DatabaseEntity& object, String* pSchema,
                            std::size_t* pStopped) const {
  CDdlReader r(statement);
  auto fail = [&] {
    // pStopped is written only on failure: it gets the start offset of the token that could not be
    // read.
    if (pStopped) *pStopped = r.Peek().start;
    return false;
  };
  // ALTER <kind> <name> <clauses>: the clauses change the object, which keeps its name and
  // definition text.
  const bool alter = r.Accept({u"ALTER"});
  if (!alter && !r.Accept({u"CREATE"})) return fail();
  // ALTER may name a routine by its specific name; CREATE may carry OR REPLACE.
  if (alter) r.Accept({u"SPECIFIC"});
  else r.Accept({u"OR", u"REPLACE"});
  {
    const std::uint32_t kindBefore = object.m_nKind;
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(statement);
    scanner.SetCursor(r.Position());
    // ParseKind sets object.m_nKind from the keywords, such as TABLE or SEQUENCE.
    if (!object.ParseKind(scanner)) return fail();
    // An ALTER must not change what the object is, so the old kind is put back before failing.
    if (alter && object.m_nKind != kindBefore) {
      object.m_nKind = kindBefore;
      return fail();
    }
    r.SetPosition(scanner.Cursor());
  }
  // Null when the object has no parent. Routines then fail, and a sequence's AS type is skipped
  // without being resolved.
  const auto* schema = static_cast<const CDB2DatabaseSchema*>(object.GetSchema());
  if (alter) {
    if (!r.Name()) return fail();
    // An ALTER of a routine may carry its parameter list; the list is skipped and never compared.
    if (r.PeekPunct(u'(') && !r.SkipParenthesised()) return fail();
  } else if (object.IsKind(kind::kRoutines)) {
    if (!schema) return fail();
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(statement);
    scanner.SetCursor(r.Position());
    // Cleared first so that parsing the header again does not add a second set of parameters.
    object.m_columns.clear();
    if (!schema->ParseRoutineHeader(scanner, object, pSchema)) return fail();
    r.SetPosition(scanner.Cursor());
  } else {
    String name;
    if (!r.Name(&name)) return fail();
    // A dot inside a quoted part does not split the name, so SCH."A.B" gives schema SCH and name
    // A.B.
    const std::size_t dot = model::FindUnquoted(name, u'.');
    if (dot != String::npos) {
      if (pSchema) *pSchema = model::NormalizePart(StringView(name).substr(0, dot));
      name.erase(0, dot + 1);
    }
    object.m_strName = model::NormalizePart(name);
  }
  // On CREATE the whole statement is the definition; the table branch below replaces it.
  if (!alter) object.m_strDefinition.assign(statement);

  if (object.IsKind(kind::kSequence)) {
    // A new sequence has DB2's defaults: NO CYCLE, NO ORDER.
    std::uint8_t flags =
        alter ? object.m_nTableFlags : static_cast<std::uint8_t>(CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder);
    bool minGiven = false, maxGiven = false;
    std::uint32_t precision = 0;
    while (r.Peek().kind != CDdlReader::EKind::End) {
      if (!alter && r.Accept({u"AS"})) {
        const std::size_t at = r.Position();
        if (!SkipType(r)) return fail();
        CDatabaseColumn type;
        // If the type text is not understood, the sequence keeps its earlier type and precision 0.
        if (schema && schema->ParseType(type, Trim(statement.substr(at, r.Position() - at)))) {
          object.m_nSequenceType = type.m_nType;
          // An explicit precision wins; type codes 3 and 2 without one take 5, and every other
          // type takes 0.
          precision = type.m_bPrecisionGiven ? type.m_nLength : (type.m_nType == 3 || type.m_nType == 2 ? 5 : 0);
        }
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
        minGiven = true;
      } else if (r.Accept({u"MAXVALUE"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nMaxValue = *n;
        maxGiven = true;
      } else if (r.Accept({u"NO", u"MINVALUE"}) || r.Accept({u"NO", u"MAXVALUE"})) {
      } else if (r.Accept({u"CACHE"})) {
        auto n = r.Number();
        if (!n) return fail();
        object.m_nCache = *n;
      } else if (r.Accept({u"NO", u"CACHE"})) {
        // NO CACHE is stored as a cache of 1.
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
    // Only a new sequence gets its defaults filled from its type. Under ALTER the stored values
    // stay, apart from those just read.
    if (!alter) object.CompleteSequenceDefaults(object.m_nSequenceType, precision, minGiven, maxGiven);
    return true;
  }

  if (alter) {
    // Routines: their clauses (the definition text keeps the clauses it was created with).
    if (!object.IsKind(kind::kRoutines)) return fail();
    while (r.Peek().kind != CDdlReader::EKind::End)
      if (!RoutineClause(r)) return fail();
    return true;
  }

  // The body is an optional column list, then LIKE source or AS (query), then clauses in any
  // order.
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
      // The clause's start offset is kept so that organisation clauses can be copied word for
      // word.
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
        if (!TablespaceList(r, object.m_strIndexTablespace)) return fail();
      } else if (r.Accept({u"LONG", u"IN"})) {
        if (!TablespaceList(r, object.m_strLongTablespace)) return fail();
      } else if (r.Accept({u"IN"})) {
        if (!TablespaceList(r, object.m_strTablespace)) return fail();
      } else if (r.Accept({u"MAINTAINED", u"BY"})) {
        // MAINTAINED BY needs one of USER, SYSTEM or FEDERATED_TOOL.
        if (!(r.Accept({u"USER"}) || r.Accept({u"SYSTEM"}) || r.Accept({u"FEDERATED_TOOL"}))) return fail();
      } else if (r.Accept({u"ORGANIZE", u"BY"})) {
        // Covers ORGANIZE BY [DIMENSIONS] (cols) and ORGANIZE BY KEY SEQUENCE (...)
        // [ALLOW|DISALLOW OVERFLOW].
        r.Accept({u"DIMENSIONS"});
        if (r.Accept({u"KEY", u"SEQUENCE"})) {
          if (!r.SkipParenthesised()) return fail();
          r.Accept({u"ALLOW", u"OVERFLOW"}) || r.Accept({u"DISALLOW", u"OVERFLOW"});
        } else if (!r.SkipParenthesised()) {
          return fail();
        }
        // Clauses are joined by one space. "ORGANIZE BY DIMENSIONS (A)" followed by "DISTRIBUTE BY
        // HASH (B)" gives "ORGANIZE BY DIMENSIONS (A) DISTRIBUTE BY HASH (B)".
        if (!organisation.empty()) organisation += u' ';
        organisation += Trim(statement.substr(clause, r.Position() - clause));
      } else if (r.Accept({u"WITH", u"NO", u"DATA"}) || r.Accept({u"DEFINITION", u"ONLY"}) ||
                 r.Accept({u"DATA", u"INITIALLY", u"DEFERRED"}) || r.Accept({u"REFRESH", u"DEFERRED"}) ||
                 r.Accept({u"REFRESH", u"IMMEDIATE"}) || r.Accept({u"ENABLE", u"QUERY", u"OPTIMIZATION"}) ||
                 r.Accept({u"DISABLE", u"QUERY", u"OPTIMIZATION"})) {
      } else if (r.Accept({u"DISTRIBUTE", u"BY"}) || r.Accept({u"PARTITIONING", u"KEY"}) ||
                 r.Accept({u"PARTITION", u"BY"}) || r.Accept({u"COMPRESS"}) || r.Accept({u"CCSID"}) ||
                 r.Accept({u"VOLATILE"}) || r.Accept({u"NOT", u"VOLATILE"}) || r.Accept({u"APPEND"})) {
        // Distribution, partitioning, compression and the like: kept as the table's own text.
        const StringView word = r.Text(r.Peek());
        if (r.Accept({u"HASH"}) || r.Accept({u"RANGE"})) {
          if (!r.SkipParenthesised()) return fail();
        } else if (r.PeekPunct(u'(')) {
          if (!r.SkipParenthesised()) return fail();
        } else if (EqualsNoCase(word, u"RANDOM") || EqualsNoCase(word, u"REPLICATION") || EqualsNoCase(word, u"YES") ||
                   EqualsNoCase(word, u"NO") || EqualsNoCase(word, u"ON") || EqualsNoCase(word, u"OFF") ||
                   EqualsNoCase(word, u"ASCII") || EqualsNoCase(word, u"UNICODE") || EqualsNoCase(word, u"EBCDIC")) {
          r.Next();
          // An optional mode word follows, as in COMPRESS YES ADAPTIVE.
          r.Accept({u"ADAPTIVE"}) || r.Accept({u"STATIC"});
        }
        r.Accept({u"USING", u"HASHING"});
        r.Accept({u"CARDINALITY"});
        // Range partitions: "(PARTITION ... STARTING ... ENDING ..., ...)".
        if (r.PeekPunct(u'(') && !r.SkipParenthesised()) return fail();
        if (!organisation.empty()) organisation += u' ';
        organisation += Trim(statement.substr(clause, r.Position() - clause));
      } else if (r.Accept({u"INCLUDING"}) || r.Accept({u"EXCLUDING"})) {
        r.Accept({u"COLUMN"});
        if (!(r.Accept({u"DEFAULTS"}) || r.Accept({u"IDENTITY"}))) return fail();
        r.Accept({u"COLUMN", u"ATTRIBUTES"});
      } else {
        return fail();
      }
    }
    // A table keeps only its organisation text as its definition, which is empty when it has none.
    object.m_strDefinition = organisation;
    return true;
  }

  if (object.IsKind(kind::kRoutines)) {
    while (r.Peek().kind != CDdlReader::EKind::End) {
      // RETURNS TABLE (...) is tried before the plain RETURNS <type> form.
      if (r.Accept({u"RETURNS", u"TABLE"})) {
        if (!r.SkipParenthesised()) return fail();
      } else if (r.Peek().kind == CDdlReader::EKind::Word && ToUpperAscii(r.Text(r.Peek())) == u"RETURNS" &&
                 !r.Accept({u"RETURNS", u"NULL", u"ON", u"NULL", u"INPUT"})) {
        r.Accept({u"RETURNS"});
        if (!SkipType(r)) return fail();
        // An external function may add CAST FROM <type>, which is skipped like the return type.
        if (r.Accept({u"CAST", u"FROM"}) && !SkipType(r)) return fail();
      } else if (!RoutineClause(r)) {
        // An SQL routine's body follows its clauses.
        const auto t = r.Peek();
        if (t.kind == CDdlReader::EKind::Word) {
          const String word = ToUpperAscii(r.Text(t));
          // An SQL routine's body: a compound statement, RETURN, or a single SQL statement.
          static constexpr StringView kBody[] = {u"BEGIN", u"RETURN", u"SELECT", u"INSERT", u"UPDATE", u"DELETE",
                                                 u"MERGE", u"CALL", u"SET", u"VALUES", u"WITH", u"DECLARE",
                                                 u"FOR", u"IF", u"WHILE", u"LOOP", u"REPEAT", u"CASE", u"SIGNAL"};
          for (StringView b : kBody)
            if (word == b) return true;
          // A single word holding a colon, such as "P1:", is taken as a label before the body.
          if (word.find(u':') != String::npos) return true;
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
    // Every clause was read and no body follows, as for an external routine.
    return true;
  }
  // Views, triggers, aliases, distinct types, tablespaces: the rest is the object's body.
  return true;
}

}  // namespace morvane
