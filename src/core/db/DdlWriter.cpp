// The DDL of every object of the model: DROP and CREATE statements with their comments and
// privileges, written through the database's script writer. Names are written exactly: every
// part of a name is delimited when it is not a plain upper-case identifier, and texts are
// written as escaped string literals.
#include <algorithm>

#include "core/db/DB2Database.h"
#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"
#include "core/sql/SqlLexemes.h"

namespace morvane {

namespace {

// Tablespaces live outside schemas in DB2: their names are never qualified.
bool Unqualified(const IDatabaseObject& o) { return o.m_nKind == kind::kTablespace; }

// A name in SQL form; a routine's signature ("F(INTEGER)") stays as it is after the name.
String OwnName(const IDatabaseObject& o) {
  if (!o.IsKind(kind::kRoutines)) return QuoteIdentifier(o.m_strName);
  const StringView name = o.m_strName;
  const std::size_t open = model::FindUnquoted(name, u'(');
  if (open == StringView::npos || open == 0) return QuoteIdentifier(name);
  String out = QuoteIdentifier(name.substr(0, open));
  out.append(name.substr(open));
  return out;
}

// The SQL name of a schema-level object in qualified mode 0 (the schema left out when it is
// the current one); a routine keeps its signature.
String EntityName(const IDatabaseObject& entity) {
  const String own = OwnName(entity);
  const CDatabaseSchema* schema = entity.GetSchema();
  const CDatabaseBase* db = entity.GetDatabase();
  if (Unqualified(entity) || !schema || schema->m_strName.empty() || (db && db->m_pCurrentSchema == schema))
    return own;
  String out = QuoteIdentifier(schema->m_strName);
  out += u'.';
  out += own;
  return out;
}

// An index is named in its table's schema.
String IndexName(const IDatabaseObject& index) {
  const String own = QuoteIdentifier(index.m_strName);
  const CDatabaseSchema* schema = index.GetSchema();
  const CDatabaseBase* db = index.GetDatabase();
  if (!schema || schema->m_strName.empty() || (db && db->m_pCurrentSchema == schema)) return own;
  String out = QuoteIdentifier(schema->m_strName);
  out += u'.';
  out += own;
  return out;
}

// 'text' with every quote doubled; an empty text is ''.
String Concat(StringView a, StringView b) {
  String out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

String Padded(StringView name, std::size_t width) {
  String out(name);
  out += u' ';
  while (out.size() < width) out += u' ';
  return out;
}

// Whether `text` holds the words `first` `second` one after the other (outside strings,
// delimited names and comments).
bool HasWords(StringView text, StringView first, StringView second) {
  const std::vector<TSqlLexeme> lexemes = ReadSqlLexemes(text);
  std::size_t i = 0;
  auto nextWord = [&](std::size_t from) {
    while (from < lexemes.size() && lexemes[from].IsComment()) ++from;
    return from;
  };
  for (i = 0; i < lexemes.size(); ++i) {
    if (lexemes[i].eKind != TSqlLexeme::kWord || !EqualsNoCase(lexemes[i].Text(text), first)) continue;
    const std::size_t j = nextWord(i + 1);
    if (j < lexemes.size() && lexemes[j].eKind == TSqlLexeme::kWord && EqualsNoCase(lexemes[j].Text(text), second))
      return true;
  }
  return false;
}

// The " AS type" part of a stored CREATE SEQUENCE text (empty when it has none).
String SequenceDataType(StringView definition) {
  static constexpr StringView kAttributeWords[] = {u"START", u"RESTART", u"INCREMENT", u"MINVALUE", u"MAXVALUE",
                                                  u"NO",    u"CACHE",   u"NOCACHE",   u"CYCLE",    u"NOCYCLE",
                                                  u"ORDER", u"NOORDER", u"NOMINVALUE", u"NOMAXVALUE"};
  const std::vector<TSqlLexeme> lexemes = ReadSqlLexemes(definition);
  std::size_t from = StringView::npos;
  for (std::size_t i = 0; i < lexemes.size(); ++i) {
    const TSqlLexeme& lx = lexemes[i];
    if (lx.eKind != TSqlLexeme::kWord) continue;
    const StringView word = lx.Text(definition);
    if (from == StringView::npos) {
      if (EqualsNoCase(word, u"AS")) from = lx.nStart;
      continue;
    }
    if (std::any_of(std::begin(kAttributeWords), std::end(kAttributeWords),
                    [&](StringView w) { return EqualsNoCase(word, w); })) {
      String out(u" ");
      out.append(Trim(definition.substr(from, lx.nStart - from)));
      return out;
    }
  }
  if (from == StringView::npos) return {};
  String out(u" ");
  out.append(Trim(definition.substr(from)));
  return out;
}

void WriteCommentStatement(CDatabaseBase& db, String& script, StringView target, StringView remarks, bool bDrop) {
  String statement(u"COMMENT ON ");
  statement += target;
  statement += u" IS ";
  statement += bDrop ? String(u"''") : model::QuoteStringLiteral(remarks);
  db.AppendStatement(script, statement);
}

}  // namespace

// --- Entities ----------------------------------------------------------------------------

String CDatabaseEntity::GetTableClauses() const {
  if (m_strDefinition.empty()) return {};
  String out(u" ");
  out += m_strDefinition;
  return out;
}

void CDatabaseEntity::WriteComments(String& script, bool bDrop) {
  CDatabaseBase* db = GetDatabase();
  if (!db) return;
  const String name = EntityName(*this);
  if (!m_strRemarks.empty()) {
    String target(GetDdlKindName());
    target += u' ';
    target += name;
    WriteCommentStatement(*db, script, target, m_strRemarks, bDrop);
  }
  if (!(m_nKind & (kind::kTable | kind::kView | kind::kTemporaryTable))) return;
  for (const CDatabaseColumn& column : m_columns) {
    if (column.m_strRemarks.empty()) continue;
    String target(u"COLUMN ");
    target += name;
    target += u'.';
    target += QuoteIdentifier(column.m_strName);
    WriteCommentStatement(*db, script, target, column.m_strRemarks, bDrop);
  }
}

void CDatabaseEntity::WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t) {
  CDatabaseBase* db = GetDatabase();
  if (!db) return;
  const String name = EntityName(*this);
  const bool table = m_nKind == kind::kTable;
  const bool sequence = m_nKind == kind::kSequence;
  if (!table && !sequence && !(m_nKind & (kind::kAlias | kind::kView | kind::kTrigger | kind::kRoutines |
                                          kind::kDistinctType | kind::kTablespace)))
    return;

  if (bDrop) {
    db->SetStopOnError(script, -2);
    if (table && RestrictsDrop()) db->AppendStatement(script, u"ALTER %s %s DROP RESTRICT ON DROP", u"TABLE", name);
    db->AppendStatement(script, u"DROP %s %s", table ? StringView(u"TABLE") : GetDdlKindName(), name);
  }
  if (!bCreate) return;

  if (table) {
    // Without its columns a table has no CREATE to write (it would not run).
    if (m_columns.empty()) return;
    const CDatabaseSchema* schema = GetSchema();
    String statement = Format(u"CREATE %s %s(", u"TABLE", name);
    const String identity = GetSequenceAttributes();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
      const CDatabaseColumn& column = m_columns[i];
      if (i) statement += u',';
      statement += u"\r\n";
      statement += Padded(QuoteIdentifier(column.m_strName), 20);
      statement += schema ? schema->FormatType(column) : String();
      if ((column.m_nIdentity & 1) && !identity.empty()) statement += Format(u" (%s)", StringView(identity).substr(1));
    }
    statement += u')';
    statement += GetTableClauses();
    db->SetStopOnError(script, 1);
    db->AppendStatement(script, statement);
  } else if (sequence) {
    String statement = Format(u"CREATE SEQUENCE %s", name);
    statement += SequenceDataType(m_strDefinition);
    statement += GetSequenceAttributes();
    db->SetStopOnError(script, 1);
    db->AppendStatement(script, statement);
  } else {
    if (Trim(m_strDefinition).empty()) return;
    db->SetStopOnError(script, 1);
    db->AppendStatement(script, m_strDefinition);
    // A summary table is filled by REFRESH TABLE unless its text already does it.
    if (m_nKind == kind::kView && GetDdlKindName() == u"TABLE" && !HasWords(m_strDefinition, u"REFRESH", u"TABLE"))
      db->AppendStatement(script, u"REFRESH TABLE %s", name);
  }
  WriteComments(script, false);
}

// --- DB2 table clauses and sequence attributes ---------------------------------------------

String CDB2DatabaseEntity::GetTableClauses() const {
  String out;
  if (m_nTableFlags & kDataCaptureChanges) out += u" DATA CAPTURE CHANGES";
  if (m_nTableFlags & kNotLoggedInitially) out += u" NOT LOGGED INITIALLY";
  if (m_nTableFlags & kValueCompression) out += u" VALUE COMPRESSION";
  if (m_nTableFlags & kRestrictOnDrop) out += u" WITH RESTRICT ON DROP";
  for (const auto& [word, space] : {std::pair<StringView, const std::optional<String>*>{u" IN ", &m_strTablespace},
                                    {u" INDEX IN ", &m_strIndexTablespace},
                                    {u" LONG IN ", &m_strLongTablespace}}) {
    if (!*space || Trim(**space).empty()) continue;
    out += word;
    out += QuoteIdentifier(Trim(**space));
  }
  out += CDatabaseEntity::GetTableClauses();
  return out;
}

void CDB2DatabaseEntity::CompleteSequenceDefaults(std::int16_t type, std::uint32_t precision, bool minGiven,
                                                  bool maxGiven) {
  std::int64_t lowest = INT64_MIN, highest = INT64_MAX;
  switch (type) {
    case 5: lowest = -32768, highest = 32767; break;                  // SMALLINT
    case 4: lowest = -2147483648LL, highest = 2147483647; break;      // INTEGER
    case 2: case 3:                                                   // DECIMAL, NUMERIC
      if (precision > 0 && precision < 19) {
        highest = 1;
        for (std::uint32_t k = 0; k < precision; ++k) highest *= 10;
        highest -= 1;
        lowest = -highest;
      }
      break;
    default: break;
  }
  if (m_nIncrement >= 0) {
    // DB2 takes the start as the minimum; the writer leaves out a minimum of 1 whatever the
    // start, so the start alone says the same.
    if (!minGiven) m_nMinValue = 1;
    if (!maxGiven) m_nMaxValue = highest;
  } else {
    if (!maxGiven) m_nMaxValue = -1;  // as the minimum above
    if (!minGiven) m_nMinValue = lowest;
  }
}

String CDB2DatabaseEntity::GetSequenceAttributes() const {
  static constexpr std::int64_t kImplicitMaxima[] = {INT64_MAX, 999999999999999999, 10000000000000000,
                                                     9999999999999999, 2147483647, 32768, 32767, -1};
  static constexpr std::int64_t kImplicitMinima[] = {INT64_MIN, -999999999999999999, -10000000000000000,
                                                     -9999999999999999, -2147483648LL, -32768, -32767};
  auto in = [](const auto& list, std::int64_t v) { return std::find(std::begin(list), std::end(list), v) != std::end(list); };
  const bool ascending = m_nIncrement > 0;
  String out;
  // Without START WITH an ascending sequence starts at its minimum, a descending one at its
  // maximum.
  if (m_nStart && *m_nStart != -1 && *m_nStart != (ascending ? m_nMinValue : m_nMaxValue))
    out += Format(u" START WITH %d", *m_nStart);
  if (m_nIncrement != 1) out += Format(u" INCREMENT BY %d", m_nIncrement);
  // Without MINVALUE an ascending sequence's minimum is 1 (or its start), a descending one's
  // the smallest value of its type.
  if (ascending ? m_nMinValue != 1 : !in(kImplicitMinima, m_nMinValue)) out += Format(u" MINVALUE %d", m_nMinValue);
  if (!in(kImplicitMaxima, m_nMaxValue)) out += Format(u" MAXVALUE %d", m_nMaxValue);
  if (m_nTableFlags & kNoOrder) {
    if (m_nCache == 1) out += u" NO CACHE";
    else if (m_nCache != 20) out += Format(u" CACHE %d", m_nCache);
  }
  if (!(m_nTableFlags & kNoCycle)) out += u" CYCLE";
  if (!(m_nTableFlags & kNoOrder)) out += u" ORDER";
  return out;
}

// --- Constraints -----------------------------------------------------------------------------

void CDatabaseConstraint::WriteComments(String& script, bool bDrop) {
  CDatabaseBase* db = GetDatabase();
  const IDatabaseObject* table = GetParent();
  if (!db || !table || m_strRemarks.empty() || m_strName.empty()) return;
  String target;
  if (m_nKind & (kind::kIndex | kind::kUniqueIndex)) {
    target = Concat(u"INDEX ", IndexName(*this));
  } else {
    target = Concat(u"CONSTRAINT ", EntityName(*table));
    target += u'.';
    target += QuoteIdentifier(m_strName);
  }
  WriteCommentStatement(*db, script, target, m_strRemarks, bDrop);
}

void CDatabaseConstraint::WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t) {
  CDatabaseBase* db = GetDatabase();
  const IDatabaseObject* table = GetParent();
  if (!db || !table || !(m_nKind & kind::kConstraints)) return;
  const String tableName = EntityName(*table);
  const bool index = (m_nKind & (kind::kIndex | kind::kUniqueIndex)) != 0;
  const bool named = !m_strName.empty();

  if (bDrop) {
    if (m_nKind == kind::kPrimaryKey) {
      db->SetStopOnError(script, -2);
      db->AppendStatement(script, u"ALTER TABLE %s DROP PRIMARY KEY", tableName);
    } else if (named) {
      db->SetStopOnError(script, -2);
      if (index) db->AppendStatement(script, u"DROP INDEX %s", IndexName(*this));
      else db->AppendStatement(script, u"ALTER TABLE %s DROP CONSTRAINT %s", tableName, QuoteIdentifier(m_strName));
    }
  }
  if (!bCreate || Trim(m_strDefinition).empty()) return;
  if (index && !named) return;

  String statement;
  if (m_nKind == kind::kPrimaryKey) {
    // A named key keeps its name.
    statement = named ? Format(u"ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY %s", tableName, QuoteIdentifier(m_strName),
                               m_strDefinition)
                      : Format(u"ALTER TABLE %s ADD PRIMARY KEY %s", tableName, m_strDefinition);
  } else if (index) {
    statement = Format(u"CREATE %s %s ON %s%s", GetKindName(), IndexName(*this), tableName, m_strDefinition);
  } else {
    statement = named ? Format(u"ALTER TABLE %s ADD CONSTRAINT %s %s %s", tableName, QuoteIdentifier(m_strName),
                               GetKindName(), m_strDefinition)
                      : Format(u"ALTER TABLE %s ADD %s %s", tableName, GetKindName(), m_strDefinition);
    if (!(m_nFlags & kEnforced)) statement += u" NOT ENFORCED";
    if (!(m_nFlags & kQueryOptimization)) statement += u" DISABLE QUERY OPTIMIZATION";
  }
  db->SetStopOnError(script, 1);
  db->AppendStatement(script, statement);
  WriteComments(script, false);
}

// --- Schemas -------------------------------------------------------------------------------

void CDatabaseSchema::WriteDdl(String& script, bool, bool bCreate, std::uint32_t) {
  CDatabaseBase* db = GetDatabase();
  if (!db || !bCreate || m_strName.empty() || !(db->m_nLoadMask & kind::kSchema)) return;
  // The schema may exist already (created implicitly, or by its owner): that is no error.
  db->SetStopOnError(script, -2);
  db->AppendStatement(script, u"CREATE %s %s", u"SCHEMA", QuoteIdentifier(m_strName));
  db->SetStopOnError(script, 1);
  if (!GetRemarks().empty())
    WriteCommentStatement(*db, script, Concat(u"SCHEMA ", QuoteIdentifier(m_strName)), GetRemarks(), false);
}

// --- Privileges ----------------------------------------------------------------------------

String CDatabasePrivilege::GetObjectPart() const {
  const IDatabaseObject* parent = GetParent();
  if (!parent) return {};
  if (parent->m_nKind == kind::kDatabase) return String(u"DATABASE");
  if (parent->m_nKind == kind::kSchema) {
    if (parent->m_strName.empty()) return {};
    return Concat(u"SCHEMA ", QuoteIdentifier(parent->m_strName));
  }
  if (parent->IsKind(kind::kIndex | kind::kUniqueIndex)) return Concat(u"INDEX ", IndexName(*parent));
  // Sequence privileges must name the kind: "ON S" would mean a table.
  if (parent->m_nKind == kind::kSequence) return Concat(u"SEQUENCE ", EntityName(*parent));
  if (parent->m_nKind >= kind::kDistinctType && parent->m_nKind <= kind::kTrigger) return EntityName(*parent);
  String out(parent->GetKindName());
  out += u' ';
  out += EntityName(*parent);
  return out;
}

String CDatabasePrivilege::GetGrantee() const {
  const StringView name = m_strName;
  for (StringView word : {StringView(u"USER "), StringView(u"GROUP ")}) {
    if (!StartsWithNoCase(name, word)) continue;
    String out(word);
    out += QuoteIdentifier(Trim(name.substr(word.size())));
    return out;
  }
  return String(Trim(name));
}

bool CDatabasePrivilege::IsPublicOnSchema() const {
  const IDatabaseObject* parent = GetParent();
  return parent && parent->m_nKind == kind::kSchema && EqualsNoCase(Trim(m_strName), u"PUBLIC");
}

void CDatabasePrivilege::WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t) {
  CDatabaseBase* db = GetDatabase();
  const IDatabaseObject* parent = GetParent();
  if (!db || !parent) return;
  const String object = GetObjectPart();
  if (object.empty()) return;
  const String grantee = GetGrantee();
  // "GRANT a, b ON|OF object TO grantee": the names of the privilege bits, from CONTROL up.
  auto list = [&](std::uint32_t bits, bool stopAtControl, StringView& preposition) {
    String names;
    preposition = u"ON";
    for (int bit = 1; bit < 32; ++bit) {
      if (!(bits & (1u << bit))) continue;
      const StringView privilege = GetPrivilegeName(bit);
      if (privilege.empty()) continue;
      if (!names.empty()) names += u", ";
      names += privilege;
      preposition = privilege == u"USE" ? u"OF" : u"ON";
      if (stopAtControl && bit == 1) break;
    }
    return names;
  };
  // PUBLIC's privileges on a schema may already be what the statements say: failures there
  // must not stop the script.
  const bool tolerant = IsPublicOnSchema();
  const std::uint32_t savedState = db->m_nCommandOptions & 1;
  if (tolerant) {
    db->m_nCommandOptions |= 1;
    db->SetStopOnError(script, -2);
  }
  if (bDrop) {
    StringView preposition;
    const String names = list(m_nHeld | m_nGrantable, false, preposition);
    if (!names.empty()) {
      if (!tolerant) db->SetStopOnError(script, -2);
      db->AppendStatement(script, u"REVOKE %s %s %s FROM %s%s", names, preposition, object, grantee,
                          parent->IsKind(kind::kRoutines) ? u" RESTRICT" : u"");
    }
  }
  if (bCreate) {
    StringView preposition;
    const String held = list(m_nHeld, true, preposition);
    if (!held.empty()) {
      if (!tolerant) db->SetStopOnError(script, 1);
      db->AppendStatement(script, u"GRANT %s %s %s TO %s", held, preposition, object, grantee);
    }
    if (!(m_nHeld & 2)) {
      const String grantable = list(m_nGrantable, true, preposition);
      if (!grantable.empty()) {
        if (!tolerant) db->SetStopOnError(script, 1);
        db->AppendStatement(script, u"GRANT %s %s %s TO %s WITH GRANT OPTION", grantable, preposition, object,
                            grantee);
      }
    }
  }
  if (tolerant) {
    db->SetStopOnError(script, 1);
    // Back to the state the script was in, so that the recorded state stays true.
    if (!savedState) db->SetStopOnError(script, -2);
  }
}

}  // namespace morvane
