// CDatabaseBase::ApplyScript: DDL statements read back into the model, so that the model
// follows a script that ran, and a folder of script files can serve as a database.
//
// Statements are read in the shapes the DDL writer produces (tables with their columns and
// clauses, constraints added by ALTER TABLE, indexes, comments, grants, sequence attributes)
// and in the usual hand-written variants (inline constraints, columns in any option order,
// several ALTER TABLE actions in one statement). Every statement either changes the model,
// is passed over (it changes nothing the model holds), or stops the application with a reason.
#include <algorithm>

#include "core/base/Format.h"
#include "core/db/DB2Database.h"
#include "core/db/DdlReader.h"
#include "core/db/ModelText.h"
#include "core/db/SqlTextCompare.h"
#include "core/db/odbc/Identifier.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

using model::CDdlReader;

namespace {

using EKind = CDdlReader::EKind;

// Why the last statement stopped the application; None while it applied or was passed over. Of
// these reasons only Syntax and UnresolvedType still stop a script once it has switched
// stop-on-error off.
enum class EReason {
  None,
  DuplicateObject,
  DuplicateColumn,
  UndefinedObject,
  UndefinedColumn,
  UndefinedConstraint,
  UnresolvedType,
  Syntax,
};

// Syntax carries no name because the stop position is shown in the statement itself with an
// inserted asterisk; None gives an empty text.
String ReasonText(EReason reason, StringView name) {
  switch (reason) {
    case EReason::DuplicateObject: return Format(u"Duplicate object error: %s", name);
    case EReason::DuplicateColumn: return Format(u"Duplicate column error: %s", name);
    case EReason::UndefinedObject: return Format(u"Undefined object error: %s", name);
    case EReason::UndefinedColumn: return Format(u"Undefined column error: %s", name);
    case EReason::UndefinedConstraint: return Format(u"Undefined constraint error: %s", name);
    case EReason::UnresolvedType: return Format(u"Unresolved data type error: %s", name);
    case EReason::Syntax: return String(u"Unsupported syntax found near asterisk (*)");
    case EReason::None: break;
  }
  return String();
}

using model::NormalizePart;

// Every part of a dotted name normalised.
String NormalizeQualified(StringView name) {
  // Splits at every dot outside quotes, so a dot inside a quoted part does not split it. Each part
  // is normalised on its own and the parts are joined again with dots. The loop ends on the part
  // after the last dot, where substr(0, npos) takes the rest.
  String out;
  while (true) {
    const std::size_t dot = model::FindUnquoted(name, u'.');
    out += NormalizePart(name.substr(0, dot));
    if (dot == StringView::npos) break;
    out += u'.';
    name.remove_prefix(dot + 1);
  }
  return out;
}

// "[schema.]name", both parts normalised.
struct TName {
  String strSchema;  // empty when not qualified
  String strName;
  String strWritten;  // as the statement spells it (for messages)
};

// Only the first unquoted dot separates the schema: for three parts such as "s.t.c" the schema is
// "s" and strName stays the dotted, normalised "t.c". strWritten keeps the text exactly as
// written, for messages.
TName SplitName(StringView written) {
  TName n;
  n.strWritten.assign(written);
  const std::size_t dot = model::FindUnquoted(written, u'.');
  if (dot == StringView::npos) {
    n.strName = NormalizePart(written);
  } else {
    n.strSchema = NormalizePart(written.substr(0, dot));
    n.strName = NormalizeQualified(written.substr(dot + 1));
  }
  return n;
}


// Words that begin statements which change nothing the model holds: data and session
// statements, output statements and commands of the command line processor.
bool IsPassingWord(StringView word) {
  // Statement consults this list only after the CREATE, DROP, ALTER, COMMENT, GRANT, REVOKE,
  // RENAME and SET checks have failed, so none of these words can hide one of those statements.
  // The search is a case-insensitive linear scan.
  static constexpr StringView kWords[] = {
      u"INSERT",   u"UPDATE",    u"DELETE",     u"MERGE",     u"TRUNC",     u"TRUNCATE",    u"SELECT",
      u"VALUES",   u"WITH",      u"CALL",       u"CONNECT",   u"COMMIT",    u"ROLLBACK",    u"ECHO",
      u"PRINT",    u"LOCK",      u"SAVEPOINT",  u"RELEASE",   u"DECLARE",   u"EXPLAIN",     u"FLUSH",
      u"TERMINATE", u"DISCONNECT", u"QUIT",     u"REFRESH",   u"RUNCMD",    u"PREP",        u"BIND",
      u"REBIND",   u"REORGCHK",  u"REORG",      u"RUNSTATS",  u"EXPORT",    u"IMPORT",      u"LOAD",
      u"ARCHIVE",  u"BACKUP",    u"RESTORE",    u"ROLLFORWARD", u"MIGRATE", u"RESTART",     u"UNQUIESCE",
      u"QUIESCE",  u"LIST",      u"GET",        u"DESCRIBE",  u"PREPARE",   u"EXECUTE",     u"OPEN",
      u"CLOSE",    u"FETCH",     u"FREE",       u"INSPECT",   u"FORCE",     u"ACTIVATE",    u"DEACTIVATE",
      u"CATALOG",  u"UNCATALOG", u"ATTACH",     u"DETACH",    u"TRANSFER",  u"AUDIT",       u"INVOKE",
      u"UPGRADE",  u"PING",      u"REDISTRIBUTE", u"DB2START", u"DB2STOP",  u"START",       u"STOP",
      u"XQUERY",   u"ADMIN_CMD", u"CHANGE",     u"DROPPED",   u"COMPLETE",  u"REGISTER",    u"DECOMPOSE",
      u"ADD",      u"REMOVE",    u"RESET",      u"DB2",
  };
  for (StringView w : kWords)
    if (EqualsNoCase(word, w)) return true;
  return false;
}

// Kinds of CREATE and DROP whose objects the model does not hold.
bool IsForeignKindWord(StringView word) {
  // Consulted with the word after CREATE, DROP, ALTER [SPECIFIC] or COMMENT ON, before the kind is
  // parsed, so a match passes the statement over without reading further.
  static constexpr StringView kWords[] = {
      u"BUFFERPOOL", u"EVENT",    u"ROLE",     u"VARIABLE",  u"NICKNAME",  u"SERVER",     u"WRAPPER",
      u"USER",       u"MODULE",   u"STOGROUP", u"MASK",      u"PERMISSION", u"SECURITY",  u"AUDIT",
      u"WORKLOAD",   u"SERVICE",  u"THRESHOLD", u"HISTOGRAM", u"TRUSTED",  u"GLOBAL",     u"TRANSFORM",
      u"METHOD",     u"DATABASE", u"NODEGROUP", u"TABLESPACE", u"TABLESPACES", u"REGULAR", u"LARGE",
      u"SYSTEM",     u"TEMPORARY", u"WORK",     u"PACKAGE",   u"XSROBJECT", u"TENANT",    u"USAGE",
      u"PUBLIC",     u"DB",       u"CONTACT",  u"CONTACTGROUP",
  };
  for (StringView w : kWords)
    if (EqualsNoCase(word, w)) return true;
  return false;
}

// A constraint being read: its kind, name, definition text and flags.
struct TConstraintDef {
  // A kind:: value set by ReadConstraint; it stays 0 only until one of the four constraint forms
  // is read.
  std::uint32_t nKind = 0;
  String strName;  // empty: unnamed
  // Used for primary keys and unique constraints; AddConstraint builds their definition from this
  // list, and strDefinition is not used for them.
  std::vector<String> columns;  // the key columns of a primary key or unique constraint
  String strDefinition;         // checks and foreign keys: the finished text
  // The defaults hold when no constraint attribute is written; ConstraintAttributes clears or sets
  // each bit as the text says.
  std::uint8_t nFlags = CDatabaseConstraint::kEnforced | CDatabaseConstraint::kQueryOptimization;
};

// One applier serves a whole script: Apply resets the per-statement state, while the last
// constraint made and the current schema name set by SET SCHEMA carry from one statement to the
// next. Each statement is read by the m_r reader over the statement text, and every handler
// returns true when the statement applied or was passed over and false after recording a reason.
class CApplier {
 public:
  // m_pDb2 is null for databases that are not CDB2Database; CREATE TABLE, the other CREATE forms
  // and ALTER of anything but a table then stop with Syntax. m_bOnServer is read from the load
  // mask's kAppliedOnServer bit, and the reader starts on an empty view until Apply gives it a
  // statement.
  CApplier(CDatabaseBase& db, std::uint32_t loadMask, std::uint32_t detailMask)
      : m_db(db),
        m_pDb2(dynamic_cast<CDB2Database*>(&db)),
        m_nLoad(loadMask),
        m_nDetail(detailMask),
        m_bOnServer((loadMask & CDatabaseBase::kAppliedOnServer) != 0),
        m_r(StringView()) {}

  // Applies one statement (blanks trimmed, leading comments allowed). True when it was
  // applied or passed over; `changed` tells which.
  bool Apply(StringView statement, bool& changed) {
    // The statement must stay alive for the whole call: the reader, the token positions and the
    // written names all refer into it.
    m_statement = statement;
    m_r = CDdlReader(statement);
    m_reason = EReason::None;
    m_strName.clear();
    m_nStop = 0;
    m_bChanged = false;
    const bool ok = Statement();
    changed = m_bChanged;
    return ok;
  }

  EReason Reason() const { return m_reason; }
  const String& Name() const { return m_strName; }
  std::size_t Stop() const { return m_nStop; }

 private:
  // --- failures ---------------------------------------------------------------------------
  bool Fail(EReason reason, StringView name) {
    m_reason = reason;
    m_strName.assign(name);
    return false;
  }
  // The stop position is the start of the token the reader would read next, an offset within the
  // statement; ApplyScript inserts "*" there.
  bool Syntax() {
    m_reason = EReason::Syntax;
    m_nStop = m_r.Peek().start;
    return false;
  }
  bool SyntaxAt(std::size_t at) {
    m_reason = EReason::Syntax;
    m_nStop = at;
    return false;
  }
  // Passed and Changed both report success; only Changed marks the statement as having changed the
  // model, and the mark stays until the next Apply.
  bool Passed() { return true; }
  bool Changed() {
    m_bChanged = true;
    return true;
  }

  // --- masks --------------------------------------------------------------------------------
  bool Loads(std::uint32_t k) const { return (m_nLoad & k) != 0; }
  // Privileges count as held only when the privilege bit is in both the load and the detail mask.
  bool CreatorGrants() const { return (m_nLoad & m_nDetail & kind::kPrivilege) != 0; }
  // Whether privileges on an object of `parent`'s kind are held, as a catalog load reads them.
  bool PrivilegesOn(const IDatabaseObject& parent) const {
    // The database needs both its own and the schema detail bit. For an index the kind of its
    // table decides, and an index without a parent gives kind 0 and so false. Every other object
    // needs its own kind in the detail mask.
    if (!Loads(kind::kPrivilege)) return false;
    std::uint32_t k = parent.m_nKind;
    if (k == kind::kDatabase) return (m_nDetail & kind::kDatabase) && (m_nDetail & kind::kSchema);
    if (k & (kind::kIndex | kind::kUniqueIndex)) k = parent.GetParent() ? parent.GetParent()->m_nKind : 0;
    return (m_nDetail & k) != 0;
  }

  // --- names and schemas --------------------------------------------------------------------
  String DefaultSchemaName() const {
    // The schema for unqualified names, in this order: the one named by the script's SET SCHEMA,
    // the current schema, then the upper-cased, quoted user name. An empty result makes lookups
    // fail and makes a CREATE stop with UndefinedObject.
    if (!m_db.m_strApplySchema.empty()) return m_db.m_strApplySchema;
    if (m_db.m_pCurrentSchema) return m_db.m_pCurrentSchema->m_strName;
    // The authorization name, as DB2 folds it.
    if (!m_db.m_strCurrentUser.empty()) return QuoteIdentifier(ToUpperAscii(m_db.m_strCurrentUser));
    return String();
  }
  String SchemaNameOf(const TName& n) const { return n.strSchema.empty() ? DefaultSchemaName() : n.strSchema; }
  // Null both when no schema name can be found and when the named schema is not in the model.
  CDatabaseSchema* FindSchemaOf(const TName& n) const {
    const String name = SchemaNameOf(n);
    return name.empty() ? nullptr : m_db.FindSchema(name);
  }
  // With the server right and the schema not in the model, a missing object is passed over.
  bool MissingIsPassed(const TName& n) const { return m_bOnServer && !FindSchemaOf(n); }
  // Passes the statement when MissingIsPassed holds, and otherwise fails with the name as written.
  bool Missing(const TName& n) {
    if (MissingIsPassed(n)) return Passed();
    return Fail(EReason::UndefinedObject, n.strWritten);
  }

  // The schema of a new object: found, or made (unattached) for the caller to attach once
  // the statement was read.
  CDatabaseSchema* SchemaForCreate(const TName& n, std::unique_ptr<IDatabaseObject>& made) {
    // A made schema is handed back through made and is not attached, so a CREATE that fails after
    // this leaves no new schema behind; the caller attaches it with AttachSchema after MakeRoom.
    // Null comes back when no schema name is known or CreateObject gives nothing.
    const String name = SchemaNameOf(n);
    if (name.empty()) return nullptr;
    if (CDatabaseSchema* s = m_db.FindSchema(name)) return s;
    made = m_db.CreateObject(kind::kSchema, &m_db);
    if (!made) return nullptr;
    made->m_strName = name;
    return static_cast<CDatabaseSchema*>(made.get());
  }
  // Attaches a schema made by SchemaForCreate, with the implicit grant to PUBLIC.
  void AttachSchema(std::unique_ptr<IDatabaseObject> made) {
    // Does nothing when the schema was found rather than made. The empty owner makes
    // AddImplicitSchemaPrivileges grant to PUBLIC.
    if (!made) return;
    auto* schema = static_cast<CDatabaseSchema*>(IDatabaseObject::Attach(std::move(made)));
    if (schema && CreatorGrants()) m_db.AddImplicitSchemaPrivileges(*schema, {});
  }

  // Reads a (qualified) name token.
  bool ReadName(TName& out) {
    // The reader's Name gives the written text, which SplitName then splits and normalises.
    String written;
    if (!m_r.Name(&written)) return false;
    out = SplitName(written);
    return true;
  }
  // Reads a name and, when a "(" follows, a routine signature; the name then carries it.
  bool ReadRoutineName(TName& out, const CDatabaseSchema* schema) {
    // Without a schema in the model the argument types cannot be parsed, so the parenthesised list
    // is only skipped and added to the written text, and strName stays without a signature. With a
    // schema, the schema's parser reads the list from a scanner placed at "(", the reader is moved
    // to where the scanner stopped, and the formatted signature is appended to strName so that
    // overloaded routines are told apart.
    if (!ReadName(out)) return false;
    if (!m_r.PeekPunct(u'(')) return true;
    const std::size_t open = m_r.Peek().start;
    if (!schema) {
      if (!m_r.SkipParenthesised()) return false;
      out.strWritten.append(m_statement.substr(open, m_r.Position() - open));
      return true;
    }
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(m_statement);
    scanner.SetCursor(open);
    std::vector<CDatabaseColumn> parameters;
    if (!schema->ParseArgumentList(scanner, parameters)) return false;
    m_r.SetPosition(scanner.Cursor());
    out.strWritten.append(Trim(m_statement.substr(open, m_r.Position() - open)));
    out.strName += schema->FormatSignature(parameters);
    return true;
  }

  // An entity of a kind in `mask` named by `n`.
  IDatabaseObject* FindEntity(const TName& n, std::uint32_t mask) const {
    // Null when the schema is unknown or no child of the schema with that name has a kind in mask.
    CDatabaseSchema* schema = FindSchemaOf(n);
    return schema ? m_db.FindObject(schema, n.strName, mask) : nullptr;
  }

  // A routine by its specific name: the routine whose definition says SPECIFIC <name>.
  IDatabaseObject* FindSpecific(const TName& n, std::uint32_t mask) const {
    // A routine's specific name is not held as a field, so each routine's stored definition is
    // tokenised again and searched for SPECIFIC followed by a name, which is compared after
    // normalisation. The cost grows with the number of routines in the schema and the length of
    // their definitions.
    CDatabaseSchema* schema = FindSchemaOf(n);
    if (!schema) return nullptr;
    for (const auto& child : schema->GetChildren()) {
      if (!child->IsKind(mask & kind::kRoutines)) continue;
      const auto& definition = static_cast<const CDatabaseEntity*>(child.get())->m_strDefinition;
      CDdlReader r(definition);
      while (!r.AtEnd()) {
        if (r.Accept({u"SPECIFIC"})) {
          String name;
          if (r.Name(&name) && CompareIdentifiers(NormalizeQualified(name), n.strName) == 0) return child.get();
          if (r.Position() == 0) break;
        } else {
          r.Next();
        }
      }
    }
    return nullptr;
  }

  // Removes an object from the model (and forgets it as the last constraint made).
  void Remove(IDatabaseObject* object) {
    // Cleared unconditionally: the removed object may be the last constraint itself or a table or
    // schema that holds it.
    m_pLastConstraint = nullptr;
    // The unique_ptr that Detach returns is discarded at once, which destroys the object; an
    // object without a parent is left where it is.
    if (IDatabaseObject* parent = object->GetParent()) parent->Detach(object);
  }

  // A constraint named "[schema.][table.]name". The constraint made last is tried first: a
  // script names an index or constraint in its COMMENT and GRANT right after creating it,
  // and the schema-wide lookup rebuilds its index after every change of the tree.
  IDatabaseObject* FindConstraint(StringView written, std::uint32_t mask) const {
    // For a last constraint PK1 on table T in schema S, with S as the default schema, the names
    // "S.T.PK1", "S.PK1", "T.PK1" and "PK1" all match; when the default schema differs, only the
    // two schema-qualified forms are tried. Empty forms are skipped. Any other name goes to the
    // database-wide lookup in the default schema, or with a null schema when no default is known.
    const String n = NormalizeQualified(written);
    const String schemaName = DefaultSchemaName();
    if (m_pLastConstraint && m_pLastConstraint->IsKind(mask)) {
      const IDatabaseObject* table = m_pLastConstraint->GetParent();
      const IDatabaseObject* schema = table ? table->GetParent() : nullptr;
      if (schema) {
        const String& c = m_pLastConstraint->m_strName;
        const bool home = CompareIdentifiers(schema->m_strName, schemaName) == 0;
        const String forms[] = {schema->m_strName + u"." + table->m_strName + u"." + c, schema->m_strName + u"." + c,
                                home ? table->m_strName + u"." + c : String(), home ? c : String()};
        for (const String& form : forms)
          if (!form.empty() && CompareIdentifiers(form, n) == 0) return m_pLastConstraint;
      }
    }
    CDatabaseSchema* schema = schemaName.empty() ? nullptr : m_db.FindSchema(schemaName);
    return m_db.FindConstraint(schema, n, mask);
  }

  // --- statements ---------------------------------------------------------------------------
  bool Statement() {
    // Only the first token decides the statement. End means the statement held nothing but
    // comments, and a leading number or other punctuation stops with Syntax at that token.
    const CDdlReader::TToken first = m_r.Peek();
    if (first.kind == EKind::End) return Passed();
    if (first.kind == EKind::Punct && m_statement[first.start] == u'!') return Passed();  // a shell line
    if (first.kind == EKind::Punct && m_statement[first.start] == u'(') return Passed();  // a query in parentheses
    if (first.kind != EKind::Word) return Syntax();
    const StringView word = m_r.Text(first);
    if (EqualsNoCase(word, u"CREATE")) return Create();
    if (EqualsNoCase(word, u"DROP")) return Drop();
    if (EqualsNoCase(word, u"ALTER")) return Alter();
    if (EqualsNoCase(word, u"COMMENT")) return Comment();
    if (EqualsNoCase(word, u"GRANT")) return Grant(true);
    if (EqualsNoCase(word, u"REVOKE")) return Grant(false);
    if (EqualsNoCase(word, u"RENAME")) return Rename();
    if (EqualsNoCase(word, u"SET")) return Set();
    // A statement starting with a listed word is passed over without reading the rest of it.
    if (IsPassingWord(word)) return Passed();
    return Syntax();
  }

  // SET SCHEMA / SET CURRENT SCHEMA / SET [CURRENT] SQLID [=] name: where unqualified names
  // go. SET PATH and the other special registers change nothing here.
  bool Set() {
    // Only SCHEMA and SQLID change anything: SET PATH, SET CURRENT DEGREE and every other register
    // are passed over. The value may be a string literal (unquoted, then quoted as written), a
    // quoted identifier, a user register, a plain word or a host variable.
    m_r.Accept({u"SET"});
    m_r.Accept({u"CURRENT"});
    if (!(m_r.Accept({u"SCHEMA"}) || m_r.Accept({u"SQLID"}))) return Passed();
    m_r.AcceptPunct(u'=');
    const CDdlReader::TToken t = m_r.Next();
    String name;
    if (t.kind == EKind::String) {
      name = QuoteIdentifier(model::UnquoteStringLiteral(m_r.Text(t)));
    } else if (t.kind == EKind::Quoted) {
      name = NormalizePart(m_r.Text(t));
    } else if (t.kind == EKind::Word) {
      const StringView w = m_r.Text(t);
      if (EqualsNoCase(w, u"USER") || EqualsNoCase(w, u"SESSION_USER") || EqualsNoCase(w, u"SYSTEM_USER")) {
        // The user name is quoted as it stands here, while DefaultSchemaName upper-cases it first.
        // With no current user the name is empty, which clears the schema set earlier so that
        // DefaultSchemaName falls back.
        name = m_db.m_strCurrentUser.empty() ? String() : QuoteIdentifier(m_db.m_strCurrentUser);
      } else if (EqualsNoCase(w, u"CURRENT")) {
        // CURRENT USER and the like.
        m_r.Next();
        name = m_db.m_strCurrentUser.empty() ? String() : QuoteIdentifier(m_db.m_strCurrentUser);
      } else {
        name = NormalizePart(w);
      }
    } else if (t.kind == EKind::Punct && m_statement[t.start] == u':') {
      return Passed();  // a host variable: the value is not known here
    } else {
      return SyntaxAt(t.start);
    }
    // Anything after the name stops the statement, so m_strApplySchema is only changed by a
    // statement that was read completely.
    if (!m_r.AtEnd()) return Syntax();
    m_db.m_strApplySchema = name;
    return Passed();
  }

  // RENAME [TABLE] old TO new; RENAME INDEX old TO new.
  bool Rename() {
    // RENAME TABLESPACE is passed over. The new name is a single part read with NormalizePart, so
    // the object keeps its parent and only its name changes.
    m_r.Accept({u"RENAME"});
    const bool index = m_r.Accept({u"INDEX"});
    if (!index && m_r.Accept({u"TABLESPACE"})) return Passed();
    if (!index) m_r.Accept({u"TABLE"});
    TName old;
    if (!ReadName(old)) return Syntax();
    if (!m_r.Accept({u"TO"})) return Syntax();
    String written;
    if (!m_r.Name(&written)) return Syntax();
    if (!m_r.AtEnd()) return Syntax();
    const String newName = NormalizePart(written);
    if (index) {
      // An index is found only when tables or views are loaded, and only changed when the kind of
      // its own table is loaded as well.
      if (!Loads(kind::kTable | kind::kView)) return Passed();
      IDatabaseObject* found = FindConstraint(old.strWritten, kind::kIndex | kind::kUniqueIndex);
      if (!found) return Missing(old);
      if (!Loads(found->GetParent()->m_nKind)) return Passed();
      return Rename(*found, newName, written);
    }
    // A table rename needs tables loaded; the lookup also accepts a view.
    if (!Loads(kind::kTable)) return Passed();
    IDatabaseObject* table = FindEntity(old, kind::kTable | kind::kView);
    if (!table) return Missing(old);
    return Rename(*table, newName, written);
  }
  // A sibling that already has the new name is a duplicate unless it is the object itself, so
  // renaming to the current name succeeds. The object is detached and attached again under the new
  // name so that its parent holds it under that name.
  bool Rename(IDatabaseObject& object, const String& newName, StringView written) {
    IDatabaseObject* parent = object.GetParent();
    IDatabaseObject* existing = parent->FindChild(newName);
    if (existing && existing != &object) return Fail(EReason::DuplicateObject, written);
    std::unique_ptr<IDatabaseObject> detached = parent->Detach(&object);
    detached->m_strName = newName;
    if (!IDatabaseObject::Attach(std::move(detached))) {
      m_pLastConstraint = nullptr;  // it was deleted
      return Fail(EReason::DuplicateObject, written);
    }
    return Changed();
  }

  // Attaches a new object; with `grant`, the creator's implicit privileges come with it.
  IDatabaseObject* AttachNew(std::unique_ptr<IDatabaseObject> object, bool grant) {
    // Attach adds the creator's implicit privileges according to the database's own masks, so the
    // privilege bit is switched on for this one call when grant is set; both masks are restored
    // afterwards whether or not Attach succeeded.
    const std::uint32_t load = m_db.m_nLoadMask, detail = m_db.m_nDetailMask;
    if (grant) {
      m_db.m_nLoadMask |= kind::kPrivilege;
      m_db.m_nDetailMask |= kind::kPrivilege;
    }
    IDatabaseObject* attached = IDatabaseObject::Attach(std::move(object), grant);
    m_db.m_nLoadMask = load;
    m_db.m_nDetailMask = detail;
    return attached;
  }

  // --- DROP -----------------------------------------------------------------------------------
  bool Drop() {
    // DROP INDEX and DROP SCHEMA are read here; every other kind is parsed by the entity's own
    // ParseKind on a token scanner that starts at the kind word, and the reader then continues
    // where the scanner stopped.
    m_r.Accept({u"DROP"});
    if (m_r.Accept({u"INDEX"})) {
      TName n;
      if (!ReadName(n)) return Syntax();
      if (!Loads(kind::kTable | kind::kView)) return Passed();
      IDatabaseObject* index = FindConstraint(n.strWritten, kind::kIndex | kind::kUniqueIndex);
      if (!index) return Missing(n);
      // The index is dropped only when the kind of its table is loaded.
      if (!Loads(index->GetParent()->m_nKind)) return Passed();
      Remove(index);
      return Changed();
    }
    if (m_r.Accept({u"SCHEMA"})) {
      String written;
      if (!m_r.Name(&written)) return Syntax();
      m_r.Accept({u"RESTRICT"}) || m_r.Accept({u"CASCADE"});
      if (!m_r.AtEnd()) return Syntax();
      CDatabaseSchema* schema = m_db.FindSchema(NormalizePart(written));
      if (!schema) return m_bOnServer ? Passed() : Fail(EReason::UndefinedObject, written);
      // The current-schema pointer is cleared first because Remove destroys the schema and the
      // pointer would otherwise outlive it.
      if (m_db.m_pCurrentSchema == schema) m_db.m_pCurrentSchema = nullptr;
      Remove(schema);
      return Changed();
    }
    // With SPECIFIC the name is a routine's specific name, found by FindSpecific rather than by
    // signature.
    bool specific = false;
    if (m_r.Accept({u"SPECIFIC"})) specific = true;
    const std::size_t kindAt = m_r.Position();
    if (IsForeignKindWord(m_r.Text(m_r.Peek()))) return Passed();
    std::uint32_t k = 0;
    {
      // A scratch object used only to parse the kind words; it is never attached and is destroyed
      // when this block ends.
      std::unique_ptr<IDatabaseObject> scratch = m_db.CreateObject(kind::kEntities, &m_db);
      CTokenScanner scanner(TScannerConfig::ParserNames());
      scanner.SetText(m_statement);
      scanner.SetCursor(kindAt);
      if (!scratch || !scratch->ParseKind(scanner)) return SyntaxAt(m_r.Peek().start);
      k = scratch->m_nKind;
      m_r.SetPosition(scanner.Cursor());
    }
    // Tablespaces are always passed over, even when loaded, as are kinds that are not loaded.
    if (k == kind::kTablespace || !Loads(k)) return Passed();
    const std::size_t nameAt = m_r.Peek().start;
    TName n;
    if (!ReadName(n)) return Syntax();
    // The name is read again from the same place, now with the argument list, so that a routine is
    // found by its signature.
    if ((k & kind::kRoutines) && !specific) {
      m_r.SetPosition(nameAt);
      if (!ReadRoutineName(n, FindSchemaOf(n))) return Syntax();
    }
    // In DROP ALIAS name FOR TABLE or FOR SEQUENCE the trailing words are only consumed; they do
    // not narrow the lookup.
    if (k == kind::kAlias && m_r.Accept({u"FOR"})) {
      if (m_r.Accept({u"MODULE"})) return Passed();  // an alias of a module: not held
      m_r.Accept({u"TABLE"}) || m_r.Accept({u"SEQUENCE"});
    }
    m_r.Accept({u"RESTRICT"}) || m_r.Accept({u"CASCADE"});
    if (!m_r.AtEnd()) return Syntax();
    std::uint32_t mask = k;
    if (k == kind::kTable) mask |= kind::kView;  // a summary table is dropped as a table
    IDatabaseObject* found = specific ? FindSpecific(n, k) : FindEntity(n, mask);
    if (!found) return Missing(n);
    Remove(found);
    return Changed();
  }

  // --- CREATE ---------------------------------------------------------------------------------
  bool Create() {
    // UNIQUE INDEX is tried before INDEX. OR REPLACE is remembered for MakeRoom, so an existing
    // object of the same name is replaced instead of being reported as a duplicate.
    m_r.Accept({u"CREATE"});
    const bool replace = m_r.Accept({u"OR", u"REPLACE"});
    if (m_r.Accept({u"UNIQUE", u"INDEX"})) return CreateIndex(kind::kUniqueIndex, replace);
    if (m_r.Accept({u"INDEX"})) return CreateIndex(kind::kIndex, replace);
    if (m_r.Accept({u"SCHEMA"})) return CreateSchema();
    const CDdlReader::TToken kindWord = m_r.Peek();
    if (kindWord.kind != EKind::Word) return Syntax();
    // Words such as GLOBAL or TEMPORARY are in the foreign list, so CREATE GLOBAL TEMPORARY TABLE
    // is passed over before the TABLE test.
    if (IsForeignKindWord(m_r.Text(kindWord))) return Passed();
    if (m_r.PeekWord(u"TABLE")) return CreateTable(replace);
    return CreateEntity(replace);
  }

  // CREATE SCHEMA name [AUTHORIZATION owner] | CREATE SCHEMA AUTHORIZATION owner.
  bool CreateSchema() {
    // CREATE SCHEMA AUTHORIZATION bob makes a schema named bob; in the other form the owner is
    // optional. The statement must end after these words.
    String written, owner;
    if (m_r.Accept({u"AUTHORIZATION"})) {
      if (!m_r.Name(&owner)) return Syntax();
      written = owner;
    } else {
      if (!m_r.Name(&written)) return Syntax();
      if (m_r.Accept({u"AUTHORIZATION"}) && !m_r.Name(&owner)) return Syntax();
    }
    if (!m_r.AtEnd()) return Syntax();
    const String name = NormalizePart(written);
    // Off the server an existing schema is a duplicate; on it the CREATE only confirms what the
    // model holds.
    if (m_db.FindSchema(name)) {
      if (!m_bOnServer) return Fail(EReason::DuplicateObject, written);
      return Passed();  // the schema is there already; its objects stay
    }
    auto* schema = static_cast<CDatabaseSchema*>(m_db.AddObject(kind::kSchema, &m_db, name));
    if (!schema) return Fail(EReason::DuplicateObject, written);
    if (CreatorGrants()) {
      // The owner, when named, receives the implicit privileges, and otherwise the current user
      // does. No privileges are listed when that name is empty or belongs to a DBADM holder;
      // without an owner, the current user's own DBADM flag counts too.
      const String grantee = owner.empty() ? String(m_db.m_strCurrentUser) : UnquoteIdentifier(NormalizePart(owner));
      // A DBADM holder's privileges are not listed (the catalog loader leaves them out too).
      const bool dba = m_db.IsDbaGrantee(CDatabasePrivilege::GranteeName(CDatabasePrivilege::EGrantee::User,
                                                                        QuoteIdentifier(grantee))) ||
                       (owner.empty() && m_db.m_bDbaUser);
      if (!grantee.empty() && !dba) m_db.AddImplicitSchemaPrivileges(*schema, QuoteIdentifier(grantee));
    }
    return Changed();
  }

  // An existing sibling of a new object: replaced when the server created the new one or
  // the statement says OR REPLACE, a duplicate otherwise.
  bool MakeRoom(IDatabaseObject& parent, StringView name, bool replace, StringView written) {
    // The existing object is removed before the new one is attached, so that Attach finds the name
    // free.
    IDatabaseObject* existing = parent.FindChild(name);
    if (!existing) return true;
    if (!(replace || m_bOnServer)) return Fail(EReason::DuplicateObject, written);
    Remove(existing);
    return true;
  }

  // CREATE [UNIQUE] INDEX name ON table (columns) [INCLUDE (columns)] [options].
  bool CreateIndex(std::uint32_t k, bool replace) {
    // An index is stored as a child of its table under the name part of its written name.
    TName n;
    if (!ReadName(n)) return Syntax();
    if (!m_r.Accept({u"ON"})) return Syntax();
    TName t;
    if (!ReadName(t)) return Syntax();
    if (!m_r.PeekPunct(u'(')) return Syntax();
    // The definition runs from the column list's "(" to the end of the statement: "CREATE INDEX
    // s.i ON s.t (a, b DESC) ALLOW REVERSE SCANS" keeps "(a, b DESC) ALLOW REVERSE SCANS".
    const std::size_t definitionAt = m_r.Peek().start;
    if (!m_r.SkipParenthesised()) return Syntax();
    // The statement is read as far as the column list before the load tests, so malformed text
    // stops even when indexes are not held.
    if (!Loads(kind::kTable | kind::kView)) return Passed();
    IDatabaseObject* table = FindEntity(t, kind::kTable | kind::kView);
    // A table that cannot be found counts as missing only when tables are loaded; otherwise, with
    // only views loaded, the statement is passed over.
    if (!table) return Loads(kind::kTable) ? Missing(t) : Passed();
    if (!Loads(table->m_nKind)) return Passed();
    // The options after the column list: the reader checks they are words, numbers and lists.
    while (!m_r.AtEnd()) {
      // In the options, parenthesised lists are skipped whole and commas are allowed; any other
      // punctuation stops the statement, while words and numbers pass unread.
      const CDdlReader::TToken tok = m_r.Next();
      if (tok.kind == EKind::Punct && m_statement[tok.start] == u'(') {
        m_r.SetPosition(tok.start);
        if (!m_r.SkipParenthesised()) return Syntax();
      } else if (tok.kind == EKind::Punct && m_statement[tok.start] != u',') {
        return SyntaxAt(tok.start);
      }
    }
    if (!MakeRoom(*table, n.strName, replace, n.strWritten)) return false;
    auto object = m_db.CreateObject(k, table);
    auto* index = static_cast<CDatabaseConstraint*>(object.get());
    index->m_strName = n.strName;
    index->m_strDefinition.assign(Trim(m_statement.substr(definitionAt)));
    // The creator's privileges come with the index only when privileges are held for objects of
    // its table's kind.
    IDatabaseObject* attached = AttachNew(std::move(object), CreatorGrants() && PrivilegesOn(*table));
    if (!attached) return Fail(EReason::DuplicateObject, n.strWritten);
    // Remembered so that a COMMENT or GRANT on the index right after it is resolved without the
    // schema-wide lookup.
    m_pLastConstraint = attached;
    return Changed();
  }

  // Any other CREATE of an entity: read by ParseDdl.
  bool CreateEntity(bool replace) {
    // The kind is parsed first only to decide whether the statement is passed over; ParseDdl then
    // reads the whole statement into a new, still unattached entity.
    if (!m_pDb2) return Syntax();
    const std::size_t kindAt = m_r.Position();
    std::unique_ptr<IDatabaseObject> scratch = m_db.CreateObject(kind::kEntities, &m_db);
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(m_statement);
    scanner.SetCursor(kindAt);
    if (!scratch || !scratch->ParseKind(scanner)) return SyntaxAt(m_r.Peek().start);
    const std::uint32_t k = scratch->m_nKind;
    if (k == kind::kTablespace) return Passed();
    m_r.SetPosition(scanner.Cursor());
    TName n;
    if (!ReadName(n)) return Syntax();
    // The name is read before the load test, so the statement must at least reach a name to be
    // passed over.
    if (!Loads(k)) return Passed();
    std::unique_ptr<IDatabaseObject> madeSchema;
    CDatabaseSchema* schema = SchemaForCreate(n, madeSchema);
    if (!schema) return Fail(EReason::UndefinedObject, n.strWritten);
    auto object = m_db.CreateObject(kind::kEntities, schema);
    auto* entity = static_cast<CDB2DatabaseEntity*>(object.get());
    std::size_t stopped = 0;
    // The entity and any schema made for it are destroyed on this return, so a failed CREATE
    // leaves the model unchanged.
    if (!m_pDb2->ParseDdl(m_statement, *entity, nullptr, &stopped)) return SyntaxAt(stopped);
    if (entity->IsKind(kind::kSequence)) {
      // The definition is "CREATE SEQUENCE name [AS type]"; the attributes live in fields.
      entity->m_strDefinition = u"CREATE SEQUENCE " + schema->m_strName + u"." + entity->m_strName;
      // When the sequence type is not 4, the type written after AS is parsed again and formatted
      // by the schema so that the definition shows it in the schema's own spelling.
      if (entity->m_nSequenceType != 4) {
        CDatabaseColumn type;
        type.m_nType = entity->m_nSequenceType;
        if (const std::size_t as = FindAsType(); as != StringView::npos) schema->ParseType(type, AsTypeText(as));
        entity->m_strDefinition += u" AS " + schema->FormatType(type);
      }
    }
    // MakeRoom comes before the schema is attached, so a duplicate name stops the statement before
    // any new schema enters the model.
    if (!MakeRoom(*schema, entity->m_strName, replace, n.strWritten)) return false;
    AttachSchema(std::move(madeSchema));
    IDatabaseObject* attached = AttachNew(std::move(object), CreatorGrants() && PrivilegesOn(*entity));
    if (!attached) return Fail(EReason::DuplicateObject, n.strWritten);
    // Refresh runs only on an object that was attached successfully.
    attached->Refresh();
    return Changed();
  }
  // A sequence's "AS type": where the type starts, and its text.
  std::size_t FindAsType() const {
    // Scans from the start of the statement and returns the start of the token after the first AS
    // word found anywhere, or npos when there is none.
    CDdlReader r(m_statement);
    while (!r.AtEnd()) {
      if (r.Accept({u"AS"})) return r.Peek().start;
      r.Next();
    }
    return StringView::npos;
  }
  // The type's extent is taken from SkipType and its text is returned trimmed.
  StringView AsTypeText(std::size_t at) const {
    CDdlReader r(m_statement);
    r.SetPosition(at);
    model::SkipType(r);
    return Trim(m_statement.substr(at, r.Position() - at));
  }

  // --- CREATE TABLE ---------------------------------------------------------------------------
  bool CreateTable(bool replace) {
    // CREATE TABLE is read by ParseDdl for the table itself and then by TableElement for its
    // element list, or copied from another table with LIKE.
    if (!m_pDb2) return Syntax();
    m_r.Accept({u"TABLE"});
    TName n;
    if (!ReadName(n)) return Syntax();
    if (!Loads(kind::kTable | kind::kView)) return Passed();
    // CREATE TABLE ... AS (query) DATA INITIALLY DEFERRED: a summary table, kept as its text.
    bool summary = false;
    {
      // A separate reader looks ahead so that m_r stays at the element list. "CREATE TABLE s.m AS
      // (SELECT ...) DATA INITIALLY DEFERRED REFRESH DEFERRED" is a summary table; "AS (...)"
      // without one of these phrases stays a table.
      CDdlReader r(m_statement);
      r.SetPosition(m_r.Position());
      if (r.PeekPunct(u'(')) r.SkipParenthesised();
      if (r.Accept({u"AS"}) && r.PeekPunct(u'(') && r.SkipParenthesised()) {
        while (!r.AtEnd() && !summary) {
          if (r.Accept({u"DATA", u"INITIALLY", u"DEFERRED"}) || r.Accept({u"REFRESH", u"DEFERRED"}) ||
              r.Accept({u"REFRESH", u"IMMEDIATE"}))
            summary = true;
          else
            r.Next();
        }
      }
    }
    // A summary table is held as a view, so it is loaded and dropped under the view kind.
    const std::uint32_t k = summary ? kind::kView : kind::kTable;
    if (!Loads(k)) return Passed();
    std::unique_ptr<IDatabaseObject> madeSchema;
    CDatabaseSchema* schema = SchemaForCreate(n, madeSchema);
    if (!schema) return Fail(EReason::UndefinedObject, n.strWritten);
    auto object = m_db.CreateObject(kind::kEntities, schema);
    auto* table = static_cast<CDB2DatabaseEntity*>(object.get());
    std::size_t stopped = 0;
    if (!m_pDb2->ParseDdl(m_statement, *table, nullptr, &stopped)) return SyntaxAt(stopped);
    // The tablespace names ParseDdl read are dropped when tablespaces are not loaded.
    if (!Loads(kind::kTablespace)) {
      // As a catalog load without tablespaces: the table does not name them.
      table->m_strTablespace.reset();
      table->m_strIndexTablespace.reset();
      table->m_strLongTablespace.reset();
    }
    std::vector<TConstraintDef> constraints;
    if (summary) {
      table->m_nKind = kind::kView;
      table->m_strDefinition.assign(m_statement);
    } else {
      // Starting values for the identity attributes; ReadColumn seeds its scratch sequence with
      // m_nStart and copies the attributes back only when a column lists them.
      table->m_nTableFlags |= CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder;
      table->m_nStart = -1;
      // Elements are read until the closing ")"; a missing comma or ")" stops with Syntax at the
      // next token.
      if (m_r.PeekPunct(u'(')) {
        m_r.AcceptPunct(u'(');
        while (true) {
          if (!TableElement(*table, *schema, constraints)) return false;
          if (m_r.AcceptPunct(u',')) continue;
          if (m_r.AcceptPunct(u')')) break;
          return Syntax();
        }
      } else if (m_r.Accept({u"LIKE"})) {
        TName like;
        if (!ReadName(like)) return Syntax();
        // The source may be a table, a view or an alias; a missing source stops the statement, on
        // the server or not.
        const auto* source = static_cast<const CDatabaseEntity*>(FindEntity(like, kind::kTable | kind::kView | kind::kAlias));
        if (!source) return Fail(EReason::UndefinedObject, like.strWritten);
        // The copies keep type, nullability and attributes but lose key sequence and remarks, so
        // no primary key comes with them.
        for (const CDatabaseColumn& c : source->m_columns) {
          CDatabaseColumn copy = c;
          copy.m_nKeySequence = 0;
          copy.m_strRemarks.clear();
          table->m_columns.push_back(std::move(copy));
        }
      }
    }
    if (!MakeRoom(*schema, table->m_strName, replace, n.strWritten)) return false;
    AttachSchema(std::move(madeSchema));
    IDatabaseObject* attached = AttachNew(std::move(object), CreatorGrants() && PrivilegesOn(*table));
    if (!attached) return Fail(EReason::DuplicateObject, n.strWritten);
    // Constraints are added only after the table is attached, because they become its children and
    // need its columns. When one fails, the whole table is removed again.
    for (TConstraintDef& c : constraints)
      if (!AddConstraint(*static_cast<CDB2DatabaseEntity*>(attached), c)) {
        // The table was not created after all: nothing of a failing statement stays.
        Remove(attached);
        return false;
      }
    attached->Refresh();
    return Changed();
  }

  // One element of a table's list: a column or a table constraint.
  bool TableElement(CDB2DatabaseEntity& table, const CDatabaseSchema& schema, std::vector<TConstraintDef>& constraints) {
    // A leading CONSTRAINT, PRIMARY, UNIQUE, CHECK or FOREIGN starts a table constraint, which is
    // only collected here and added later by AddConstraint.
    if (m_r.PeekWord(u"CONSTRAINT") || m_r.PeekWord(u"PRIMARY") || m_r.PeekWord(u"UNIQUE") ||
        m_r.PeekWord(u"CHECK") || m_r.PeekWord(u"FOREIGN")) {
      TConstraintDef c;
      if (!ReadConstraint(table, c, {})) return false;
      constraints.push_back(std::move(c));
      return true;
    }
    if (m_r.Accept({u"PERIOD"})) {
      // A period of a temporal table: its columns are read; the period itself is not held.
      if (!m_r.Name()) return Syntax();
      return m_r.SkipParenthesised() ? true : Syntax();
    }
    // LIKE inside the element list is not read and stops the statement.
    if (m_r.PeekWord(u"LIKE")) return Syntax();
    return ReadColumn(table, schema, constraints, nullptr);
  }

  // A column definition: name, type and options in any order, inline constraints included.
  // `pReplaced` is given by ALTER TABLE: the next action ends the column, and an existing
  // column is allowed (and replaced, *pReplaced set) when the server ran the statement.
  bool ReadColumn(CDB2DatabaseEntity& table, const CDatabaseSchema& schema, std::vector<TConstraintDef>& constraints,
                  bool* pReplaced) {
    String written;
    // A column name written as a dotted word is refused before it is read.
    if (m_r.Peek().kind == EKind::Word && model::FindUnquoted(m_r.Text(m_r.Peek()), u'.') != StringView::npos)
      return Syntax();
    if (!m_r.Name(&written)) return Syntax();
    CDatabaseColumn column;
    column.m_strName = NormalizePart(written);
    // In CREATE TABLE a repeated column is always a duplicate. In ALTER TABLE ADD COLUMN it is a
    // duplicate unless the server ran the statement, when the column is replaced.
    if (table.FindColumn(column.m_strName)) {
      if (!pReplaced || !m_bOnServer) return Fail(EReason::DuplicateColumn, written);
      *pReplaced = true;
    }
    // The type.
    const std::size_t typeAt = m_r.Peek().start;
    if (m_r.Peek().kind != EKind::Word && m_r.Peek().kind != EKind::Quoted) return Syntax();
    if (!model::SkipType(m_r)) return SyntaxAt(typeAt);
    const StringView typeText = Trim(m_statement.substr(typeAt, m_r.Position() - typeAt));
    // When ParseType refuses the text, a first word followed by "(" or spelt CHAR, VARCHAR or
    // DECIMAL is a known type written in a form that is not read, and stops with Syntax at the
    // type; any other word is reported as an unresolved type under that word.
    if (!schema.ParseType(column, typeText)) {
      // An unknown word where a type belongs is a distinct type the model does not hold.
      CDdlReader r(typeText);
      String first;
      r.Name(&first);
      const String upperFirst = ToUpperAscii(first);
      if (r.PeekPunct(u'(') || upperFirst == u"CHAR" || upperFirst == u"VARCHAR" || upperFirst == u"DECIMAL")
        return SyntaxAt(typeAt);
      return Fail(EReason::UnresolvedType, first);
    }
    bool bitData = false;
    if (column.m_nType == -2 || column.m_nType == -3) {
      // As the catalog describes them: CHAR or VARCHAR with FOR BIT DATA among the attributes.
      column.m_nType = column.m_nType == -2 ? 1 : 12;
      bitData = true;
    }
    // The options are collected first and written into the attributes afterwards in a fixed order,
    // whatever order the statement used.
    String defaultText, identity, generated;
    bool notLogged = false, compact = false, compress = false;
    // A scratch entity, never attached, that collects the identity attributes of this column.
    CDB2DatabaseEntity sequence(kind::kTable, nullptr);
    sequence.m_nStart = table.m_nStart;
    sequence.m_nTableFlags = CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder;
    bool identityAttributes = false;
    // The column ends at ",", ")" or the end of the statement, and in ALTER TABLE also at the word
    // that starts the next action.
    while (!m_r.AtEnd() && !m_r.PeekPunct(u',') && !m_r.PeekPunct(u')')) {
      if (m_r.Accept({u"NOT", u"NULL"})) {
        column.m_bNullable = false;
      } else if (m_r.Accept({u"NULL"})) {
        column.m_bNullable = true;
      } else if (m_r.Accept({u"WITH", u"DEFAULT"}) || m_r.Accept({u"DEFAULT"})) {
        // A DEFAULT without a value takes the type's default; when that is empty as well, no
        // DEFAULT piece is written.
        defaultText = DefaultValue();
        if (defaultText.empty()) defaultText = DefaultForType(column);
        column.m_strDefault = defaultText;
      } else if (m_r.Accept({u"FOR", u"BIT", u"DATA"})) {
        bitData = true;
      } else if (m_r.Accept({u"FOR", u"SBCS", u"DATA"}) || m_r.Accept({u"FOR", u"MIXED", u"DATA"})) {
      } else if (m_r.Accept({u"NOT", u"LOGGED"})) {
        notLogged = true;
      } else if (m_r.Accept({u"LOGGED"})) {
        notLogged = false;
      } else if (m_r.Accept({u"NOT", u"COMPACT"})) {
        compact = false;
      } else if (m_r.Accept({u"COMPACT"})) {
        compact = true;
      } else if (m_r.Accept({u"COMPRESS", u"SYSTEM", u"DEFAULT"})) {
        compress = true;
      } else if (m_r.Accept({u"INLINE", u"LENGTH"})) {
        if (!m_r.Number()) return Syntax();
      } else if (m_r.Accept({u"IMPLICITLY", u"HIDDEN"})) {
      } else if (m_r.Accept({u"GENERATED"})) {
        // how becomes " ALWAYS ", " BY DEFAULT " or a single blank, so the text reads "GENERATED
        // ALWAYS AS IDENTITY", "GENERATED BY DEFAULT AS IDENTITY" or "GENERATED AS IDENTITY".
        String how(u" ");
        if (m_r.Accept({u"ALWAYS"})) how = u" ALWAYS ";
        else if (m_r.Accept({u"BY", u"DEFAULT"})) how = u" BY DEFAULT ";
        if (!m_r.Accept({u"AS"})) return Syntax();
        const std::size_t whatAt = m_r.Peek().start;
        if (m_r.Accept({u"ROW", u"BEGIN"}) || m_r.Accept({u"ROW", u"END"}) ||
            m_r.Accept({u"TRANSACTION", u"START", u"ID"})) {
          // The columns of a system-period temporal table.
          generated = u"GENERATED" + how + u"AS " + String(Trim(m_statement.substr(whatAt, m_r.Position() - whatAt)));
        } else if (m_r.Accept({u"IDENTITY"})) {
          identity = u"GENERATED" + how + u"AS IDENTITY";
          // Sets bit 1 of the identity field and leaves its other bits as they were.
          column.m_nIdentity |= 1;
          if (m_r.PeekPunct(u'(')) {
            m_r.AcceptPunct(u'(');
            unsigned given = 0;
            while (!m_r.AcceptPunct(u')')) {
              if (m_r.AcceptPunct(u',')) continue;
              if (!SequenceAttribute(sequence, &given)) return Syntax();
            }
            // The bits of given tell CompleteSequenceDefaults whether MINVALUE or MAXVALUE was
            // written, so only the unwritten bounds are filled from the column's type.
            sequence.CompleteSequenceDefaults(column.m_nType, column.m_nLength, given & 1, given & 2);
            identityAttributes = true;
          }
        } else if (m_r.PeekPunct(u'(')) {
          const std::size_t at = m_r.Peek().start;
          if (!m_r.SkipParenthesised()) return Syntax();
          generated = u"GENERATED" + how + u"AS " + String(m_statement.substr(at, m_r.Position() - at));
        } else {
          return Syntax();
        }
      } else if (m_r.PeekWord(u"CONSTRAINT") || m_r.PeekWord(u"PRIMARY") || m_r.PeekWord(u"UNIQUE") ||
                 m_r.PeekWord(u"CHECK") || m_r.PeekWord(u"REFERENCES")) {
        TConstraintDef c;
        if (!ReadConstraint(table, c, column.m_strName)) return false;
        constraints.push_back(std::move(c));
      } else if (pReplaced && (m_r.PeekWord(u"ADD") || m_r.PeekWord(u"ALTER") || m_r.PeekWord(u"DROP") ||
                               m_r.PeekWord(u"DATA") || m_r.PeekWord(u"ACTIVATE") || m_r.PeekWord(u"DEACTIVATE") ||
                               m_r.PeekWord(u"VALUE") || m_r.PeekWord(u"APPEND") || m_r.PeekWord(u"LOCKSIZE") ||
                               m_r.PeekWord(u"VOLATILE") || m_r.PeekWord(u"PCTFREE"))) {
        break;  // ALTER TABLE: the next action
      } else {
        return Syntax();
      }
    }
    // Pieces are joined with single blanks: "c VARCHAR(10) NOT NULL FOR BIT DATA WITH DEFAULT 'x'"
    // gives "FOR BIT DATA DEFAULT 'x'".
    String& a = column.m_strAttributes;
    auto piece = [&a](StringView p) {
      if (!a.empty()) a += u' ';
      a += p;
    };
    if (bitData) piece(u"FOR BIT DATA");
    if (!defaultText.empty()) piece(u"DEFAULT " + defaultText);
    if (notLogged) piece(u"NOT LOGGED");
    if (compact) piece(u"COMPACT");
    if (compress) piece(u"COMPRESS SYSTEM DEFAULT");
    if (!identity.empty()) piece(identity);
    if (!generated.empty()) piece(generated);
    // The table holds one set of identity attributes, so the last column that lists them decides
    // it.
    if (identityAttributes) {
      table.m_nStart = sequence.m_nStart;
      table.m_nIncrement = sequence.m_nIncrement;
      table.m_nMinValue = sequence.m_nMinValue;
      table.m_nMaxValue = sequence.m_nMaxValue;
      table.m_nCache = sequence.m_nCache;
      const std::uint8_t bits = CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder;
      // Only the cycle and order bits are taken from the scratch sequence; every other table flag
      // keeps its value.
      table.m_nTableFlags = static_cast<std::uint8_t>((table.m_nTableFlags & ~bits) | (sequence.m_nTableFlags & bits));
    }
    // A replaced column keeps its position and key sequence, so replacing a key column does not
    // take it out of the primary key.
    if (CDatabaseColumn* existing = const_cast<CDatabaseColumn*>(table.FindColumn(column.m_strName))) {
      column.m_nPosition = existing->m_nPosition;
      column.m_nKeySequence = existing->m_nKeySequence;
      *existing = std::move(column);
    } else {
      // Positions count from 0, so a new column's position is the number of columns before it.
      column.m_nPosition = static_cast<std::int32_t>(table.m_columns.size());
      table.m_columns.push_back(std::move(column));
    }
    return true;
  }

  // The value after DEFAULT; empty when none is written (the type's default then).
  String DefaultValue() {
    // Returns the trimmed source text from the first token of the value to where the reader
    // stopped: "DEFAULT CURRENT TIMESTAMP NOT NULL" gives "CURRENT TIMESTAMP" and leaves NOT NULL
    // for the next option.
    const std::size_t at = m_r.Peek().start;
    const CDdlReader::TToken t = m_r.Peek();
    if (t.kind == EKind::String || t.kind == EKind::Number) {
      m_r.Next();
      // A string may be followed by more of an expression only inside parentheses.
    } else if (t.kind == EKind::Punct && m_statement[t.start] == u'(') {
      m_r.SkipParenthesised();
    } else if (t.kind == EKind::Word) {
      const StringView w = m_r.Text(t);
      CDdlReader ahead(m_statement);
      ahead.SetPosition(t.end);
      static constexpr StringView kValues[] = {u"NULL", u"USER", u"SESSION_USER", u"SYSTEM_USER", u"CURRENT_DATE",
                                               u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"CURRENT_USER",
                                               u"CURRENT_SCHEMA", u"CURRENT_PATH", u"CURRENT_SERVER"};
      // A special register or NULL is the whole value.
      bool value = false;
      for (StringView v : kValues) value = value || EqualsNoCase(w, v);
      if (value) {
        m_r.Next();
      } else if (w.size() <= 2 && ahead.Peek().kind == EKind::String && ahead.Peek().start == t.end) {
        m_r.Next();  // X'00', G'...', N'...'
        m_r.Next();
      } else if (EqualsNoCase(w, u"CURRENT")) {
        m_r.Next();  // CURRENT DATE, CURRENT TIMESTAMP, CURRENT SCHEMA...
        if (!m_r.Name()) return String();
        if (m_r.PeekPunct(u'(')) m_r.SkipParenthesised();
      } else if (ahead.PeekPunct(u'(')) {
        m_r.Next();
        m_r.SkipParenthesised();  // a cast function: TYPE(value)
      } else {
        // Any other word is left unread for ReadColumn to take as its next option, so "WITH
        // DEFAULT NOT NULL" has no value.
        return String();  // the next option or action: no value
      }
    } else {
      return String();
    }
    String value(Trim(m_statement.substr(at, m_r.Position() - at)));
    return value;
  }
  // WITH DEFAULT without a value: what DB2 puts into the catalog for the type.
  static String DefaultForType(const CDatabaseColumn& c) {
    // The type code is normalised first, so variant codes land in the same group; a type outside
    // every group gives an empty default and so no DEFAULT piece.
    switch (CDB2DatabaseSchema::NormalizeTypeCode(c.m_nType)) {
      case 1: case 12: case -1: case -8: case -9: case -10: case -250: case -249: case -2: case -3: case -4:
        return u"''";
      case 9: return u"CURRENT DATE";
      case 10: return u"CURRENT TIME";
      case 11: return u"CURRENT TIMESTAMP";
      case 2: case 3: case 4: case 5: case -5: case 6: case 7: case 8: case -360: case -7:
        return u"0";
      default: return String();
    }
  }

  // One sequence or identity attribute.
  // `given` collects 1 for a MINVALUE read, 2 for a MAXVALUE.
  bool SequenceAttribute(CDB2DatabaseEntity& e, unsigned* given = nullptr) {
    // Returns false on a word that is no attribute, leaving the reader where it was, so each
    // caller decides what that means. number fails when no number follows.
    auto number = [&](std::int64_t& field) {
      auto n = m_r.Number();
      if (!n) return false;
      field = *n;
      return true;
    };
    // The two-word forms are tried before bare RESTART, which would otherwise match START and
    // RESTART WITH first.
    if (m_r.Accept({u"START", u"WITH"}) || m_r.Accept({u"RESTART", u"WITH"})) {
      std::int64_t v = 0;
      if (!number(v)) return false;
      e.m_nStart = v;
      return true;
    }
    // RESTART without WITH is accepted and leaves the start value unchanged.
    if (m_r.Accept({u"RESTART"})) return true;
    if (m_r.Accept({u"INCREMENT", u"BY"}) || m_r.Accept({u"SET", u"INCREMENT", u"BY"})) return number(e.m_nIncrement);
    if (m_r.Accept({u"MINVALUE"}) || m_r.Accept({u"SET", u"MINVALUE"})) {
      if (given) *given |= 1;
      return number(e.m_nMinValue);
    }
    if (m_r.Accept({u"MAXVALUE"}) || m_r.Accept({u"SET", u"MAXVALUE"})) {
      if (given) *given |= 2;
      return number(e.m_nMaxValue);
    }
    // NO MINVALUE and NO MAXVALUE leave the bounds unchanged and set no bit in given.
    if (m_r.Accept({u"NO", u"MINVALUE"}) || m_r.Accept({u"SET", u"NO", u"MINVALUE"})) return true;
    if (m_r.Accept({u"NO", u"MAXVALUE"}) || m_r.Accept({u"SET", u"NO", u"MAXVALUE"})) return true;
    if (m_r.Accept({u"CACHE"}) || m_r.Accept({u"SET", u"CACHE"})) return number(e.m_nCache);
    // NO CACHE is stored as a cache of 1.
    if (m_r.Accept({u"NO", u"CACHE"}) || m_r.Accept({u"SET", u"NO", u"CACHE"})) {
      e.m_nCache = 1;
      return true;
    }
    // The NO forms are tested before CYCLE and ORDER alone, so that each word pair is taken whole.
    if (m_r.Accept({u"NO", u"CYCLE"}) || m_r.Accept({u"SET", u"NO", u"CYCLE"})) {
      e.m_nTableFlags |= CDB2DatabaseEntity::kNoCycle;
      return true;
    }
    if (m_r.Accept({u"CYCLE"}) || m_r.Accept({u"SET", u"CYCLE"})) {
      e.m_nTableFlags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kNoCycle);
      return true;
    }
    if (m_r.Accept({u"NO", u"ORDER"}) || m_r.Accept({u"SET", u"NO", u"ORDER"})) {
      e.m_nTableFlags |= CDB2DatabaseEntity::kNoOrder;
      return true;
    }
    if (m_r.Accept({u"ORDER"}) || m_r.Accept({u"SET", u"ORDER"})) {
      e.m_nTableFlags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kNoOrder);
      return true;
    }
    return false;
  }

  // "( name [ASC|DESC], ... )" into normalised names.
  bool ReadNameList(std::vector<String>& names) {
    // ASC and DESC are read and dropped. An empty list "()" fails, because a name is required
    // after "(".
    if (!m_r.AcceptPunct(u'(')) return false;
    while (true) {
      String written;
      if (!m_r.Name(&written)) return false;
      m_r.Accept({u"ASC"}) || m_r.Accept({u"DESC"});
      names.push_back(NormalizePart(written));
      if (m_r.AcceptPunct(u',')) continue;
      return m_r.AcceptPunct(u')');
    }
  }
  // Names are joined with ", ", the spelling the stored definitions use.
  static String JoinNames(const std::vector<String>& names) {
    String out;
    for (const String& n : names) {
      if (!out.empty()) out += u", ";
      out += n;
    }
    return out;
  }

  // [CONSTRAINT name] PRIMARY KEY | UNIQUE | FOREIGN KEY | CHECK, with the constraint
  // attributes after it. `column` names the column of an inline constraint.
  bool ReadConstraint(const CDB2DatabaseEntity& table, TConstraintDef& c, StringView column) {
    // Without CONSTRAINT the name stays empty and AddConstraint later makes one up, except for a
    // primary key.
    if (m_r.Accept({u"CONSTRAINT"})) {
      String written;
      if (!m_r.Name(&written)) return Syntax();
      c.strName = NormalizePart(written);
    }
    const bool primary = m_r.Accept({u"PRIMARY", u"KEY"});
    if (primary || m_r.Accept({u"UNIQUE"})) {
      c.nKind = primary ? kind::kPrimaryKey : kind::kUniqueIndex;
      // An inline PRIMARY KEY or UNIQUE applies to its own column; a table constraint lists its
      // columns.
      if (column.empty()) {
        if (!ReadNameList(c.columns)) return Syntax();
      } else {
        c.columns.emplace_back(column);
      }
    } else if (m_r.Accept({u"CHECK"})) {
      c.nKind = kind::kCheck;
      if (!m_r.PeekPunct(u'(')) return Syntax();
      // The definition is the trimmed inside of the parentheses in new parentheses: "CHECK (  a >
      // 0 )" gives "(a > 0)".
      const std::size_t at = m_r.Peek().start;
      if (!m_r.SkipParenthesised()) return Syntax();
      const StringView inner = m_statement.substr(at + 1, m_r.Position() - at - 2);
      c.strDefinition = u"(" + String(Trim(inner)) + u")";
    } else if (m_r.Accept({u"FOREIGN", u"KEY"}) || (!column.empty() && m_r.PeekWord(u"REFERENCES"))) {
      c.nKind = kind::kForeignKey;
      std::vector<String> columns;
      if (column.empty()) {
        if (!ReadNameList(columns)) return Syntax();
      } else {
        columns.emplace_back(column);
      }
      if (!m_r.Accept({u"REFERENCES"})) return Syntax();
      TName parent;
      if (!ReadName(parent)) return Syntax();
      std::vector<String> parentColumns;
      if (m_r.PeekPunct(u'(') && !ReadNameList(parentColumns)) return Syntax();
      // The parent named as the catalog names it: without its schema when it is the table's.
      const String parentSchema = SchemaNameOf(parent);
      // The parent is named bare when it lies in the table's schema and as "schema.name"
      // otherwise; when the table has no schema the bare name is kept.
      const CDatabaseSchema* tableSchema = table.GetSchema();
      String parentName = parent.strName;
      if (tableSchema && CompareIdentifiers(parentSchema, tableSchema->m_strName) != 0)
        parentName = parentSchema + u"." + parent.strName;
      // Without a written column list the parent's primary key columns are used, in key-sequence
      // order; when the parent is not in the model the list stays empty and the definition names
      // no parent columns.
      if (parentColumns.empty()) {
        // The parent's primary key.
        if (const auto* p = static_cast<const CDatabaseEntity*>(FindEntity(parent, kind::kTable))) {
          std::vector<const CDatabaseColumn*> keys;
          for (const CDatabaseColumn& pc : p->m_columns)
            if (pc.m_nKeySequence > 0) keys.push_back(&pc);
          // Sorted by key sequence; stable, so equal sequences keep column order.
          std::stable_sort(keys.begin(), keys.end(), [](const CDatabaseColumn* x, const CDatabaseColumn* y) {
            return x->m_nKeySequence < y->m_nKeySequence;
          });
          for (const CDatabaseColumn* pc : keys) parentColumns.push_back(pc->m_strName);
        }
      }
      // NO ACTION clears a rule that was read before, so the definition omits it; a later ON
      // DELETE or ON UPDATE clause replaces an earlier one.
      String deleteRule, updateRule;
      while (true) {
        if (m_r.Accept({u"ON", u"DELETE"})) {
          if (m_r.Accept({u"CASCADE"})) deleteRule = u" ON DELETE CASCADE";
          else if (m_r.Accept({u"SET", u"NULL"})) deleteRule = u" ON DELETE SET NULL";
          else if (m_r.Accept({u"RESTRICT"})) deleteRule = u" ON DELETE RESTRICT";
          else if (m_r.Accept({u"NO", u"ACTION"})) deleteRule.clear();
          else return Syntax();
        } else if (m_r.Accept({u"ON", u"UPDATE"})) {
          if (m_r.Accept({u"RESTRICT"})) updateRule = u" ON UPDATE RESTRICT";
          else if (m_r.Accept({u"NO", u"ACTION"})) updateRule.clear();
          else return Syntax();
        } else {
          break;
        }
      }
      // For example "(a, b) REFERENCES P(x, y) ON DELETE CASCADE".
      c.strDefinition = u"(" + JoinNames(columns) + u") REFERENCES " + parentName;
      if (!parentColumns.empty()) c.strDefinition += u"(" + JoinNames(parentColumns) + u")";
      c.strDefinition += deleteRule + updateRule;
    } else {
      return Syntax();
    }
    return ConstraintAttributes(c.nFlags);
  }

  // [NOT] ENFORCED, ENABLE / DISABLE QUERY OPTIMIZATION, [NOT] TRUSTED.
  bool ConstraintAttributes(std::uint8_t& flags) {
    // Reads attributes until a word that is none of them and leaves that word for the caller;
    // TRUSTED and NOT TRUSTED are accepted and dropped.
    while (true) {
      if (m_r.Accept({u"NOT", u"ENFORCED"})) {
        flags &= static_cast<std::uint8_t>(~CDatabaseConstraint::kEnforced);
      } else if (m_r.Accept({u"ENFORCED"})) {
        flags |= CDatabaseConstraint::kEnforced;
      } else if (m_r.Accept({u"DISABLE", u"QUERY", u"OPTIMIZATION"})) {
        flags &= static_cast<std::uint8_t>(~CDatabaseConstraint::kQueryOptimization);
      } else if (m_r.Accept({u"ENABLE", u"QUERY", u"OPTIMIZATION"})) {
        flags |= CDatabaseConstraint::kQueryOptimization;
      } else if (m_r.Accept({u"NOT", u"TRUSTED"}) || m_r.Accept({u"TRUSTED"})) {
      } else {
        return true;
      }
    }
  }

  // A name made up for an unnamed constraint, free among the table's children.
  String GeneratedName(const IDatabaseObject& table) {
    // The counter lives on the database and is raised on every try, so no name is handed out twice
    // in a session; names already present among the table's children are skipped.
    while (true) {
      String digits = FormatInt64(++m_db.m_nGeneratedNames);
      // Padded to fifteen digits: counter 42 gives "SQL000000000000042".
      if (digits.size() < 15) digits.insert(0, 15 - digits.size(), u'0');
      String name = u"SQL" + digits;
      if (!table.FindChild(name)) return name;
    }
  }

  bool AddConstraint(CDB2DatabaseEntity& table, TConstraintDef& c) {
    // Every listed column must exist in the table, or the constraint fails under that column's
    // name.
    for (const String& column : c.columns)
      if (!table.FindColumn(column)) return Fail(EReason::UndefinedColumn, column);
    String definition = c.strDefinition;
    // Primary and unique keys are stored as their column list: columns a and b give "(a, b)".
    if (c.nKind == kind::kPrimaryKey || c.nKind == kind::kUniqueIndex) definition = u"(" + JoinNames(c.columns) + u")";
    // The columns of a foreign key are checked by reading them back from the start of its
    // definition up to the first name that is not followed by a comma.
    if (c.nKind == kind::kForeignKey) {
      // The columns of a foreign key are the text before REFERENCES.
      CDdlReader r(definition);
      if (r.AcceptPunct(u'(')) {
        String name;
        while (r.Name(&name)) {
          if (!table.FindColumn(name)) return Fail(EReason::UndefinedColumn, name);
          if (!r.AcceptPunct(u',')) break;
        }
      }
    }
    // A table holds at most one primary key, so a second one fails as a duplicate.
    if (c.nKind == kind::kPrimaryKey) {
      for (const auto& child : table.GetChildren())
        if (child->m_nKind == kind::kPrimaryKey)
          return Fail(EReason::DuplicateObject, table.m_strName + u".PRIMARY KEY");
    }
    String name = c.strName;
    // A primary key without a written name keeps an empty name; every other unnamed constraint
    // gets a generated one.
    if (name.empty() && c.nKind != kind::kPrimaryKey) name = GeneratedName(table);
    // An empty name that is already taken is reported as "PRIMARY KEY".
    if (table.FindChild(name)) return Fail(EReason::DuplicateObject, name.empty() ? String(u"PRIMARY KEY") : name);
    auto object = m_db.CreateObject(c.nKind, &table);
    auto* constraint = static_cast<CDatabaseConstraint*>(object.get());
    constraint->m_strName = name;
    constraint->m_strDefinition = definition;
    constraint->m_nFlags = c.nFlags;
    IDatabaseObject* attached = IDatabaseObject::Attach(std::move(object));
    if (!attached) return Fail(EReason::DuplicateObject, name);
    m_pLastConstraint = attached;
    // Key sequences are numbered from 1 in the order the key lists its columns, after the
    // constraint was attached.
    if (c.nKind == kind::kPrimaryKey) {
      std::uint8_t sequence = 0;
      for (const String& column : c.columns)
        if (auto* col = const_cast<CDatabaseColumn*>(table.FindColumn(column))) col->m_nKeySequence = ++sequence;
    }
    return true;
  }

  // --- ALTER ----------------------------------------------------------------------------------
  bool Alter() {
    // ALTER TABLE has its own reader; every other kind is read by ParseDdl into the existing
    // entity.
    m_r.Accept({u"ALTER"});
    if (m_r.Accept({u"TABLE"})) return AlterTable();
    // Other ALTER statements need the DB2 database's ParseDdl.
    if (!m_pDb2) return Syntax();
    bool specific = m_r.Accept({u"SPECIFIC"});
    // As in DROP, the kind is parsed by a scratch entity on a scanner started at the kind word.
    const std::size_t kindAt = m_r.Position();
    if (IsForeignKindWord(m_r.Text(m_r.Peek()))) return Passed();
    std::unique_ptr<IDatabaseObject> scratch = m_db.CreateObject(kind::kEntities, &m_db);
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(m_statement);
    scanner.SetCursor(kindAt);
    if (!scratch || !scratch->ParseKind(scanner)) return SyntaxAt(m_r.Peek().start);
    const std::uint32_t k = scratch->m_nKind;
    if (k == kind::kTablespace) return Passed();
    m_r.SetPosition(scanner.Cursor());
    const std::size_t nameAt = m_r.Peek().start;
    TName n;
    if (!ReadName(n)) return Syntax();
    if (!Loads(k)) return Passed();
    if ((k & kind::kRoutines) && !specific) {
      m_r.SetPosition(nameAt);
      if (!ReadRoutineName(n, FindSchemaOf(n))) return Syntax();
    }
    // With SPECIFIC the routine is found by its specific name, and otherwise by name and
    // signature.
    auto* entity = static_cast<CDB2DatabaseEntity*>(specific ? FindSpecific(n, k) : FindEntity(n, k));
    if (!entity) return Missing(n);
    // The attributes are read into the object; a statement that fails changes nothing.
    const auto start = entity->m_nStart;
    // ParseDdl writes into the live entity, so the sequence attributes and flags are saved first
    // and written back if it fails.
    const auto increment = entity->m_nIncrement, minimum = entity->m_nMinValue, maximum = entity->m_nMaxValue,
               cache = entity->m_nCache;
    const std::uint8_t flags = entity->m_nTableFlags;
    std::size_t stopped = 0;
    if (!m_pDb2->ParseDdl(m_statement, *entity, nullptr, &stopped)) {
      entity->m_nStart = start;
      entity->m_nIncrement = increment;
      entity->m_nMinValue = minimum;
      entity->m_nMaxValue = maximum;
      entity->m_nCache = cache;
      entity->m_nTableFlags = flags;
      return SyntaxAt(stopped);
    }
    return Changed();
  }

  bool AlterTable() {
    // The table's actions are read one after another until the statement ends.
    TName n;
    if (!ReadName(n)) return Syntax();
    // ALTER TABLE ... AUDIT is passed over before any lookup.
    if (m_r.PeekWord(u"AUDIT")) return Passed();
    if (!Loads(kind::kTable)) return Passed();
    auto* table = static_cast<CDB2DatabaseEntity*>(FindEntity(n, kind::kTable | kind::kView));
    if (!table) return Missing(n);
    if (!Loads(table->m_nKind)) return Passed();
    // An ALTER TABLE may also name a view; its schema is taken from its parent.
    const CDatabaseSchema& schema = *table->GetSchema();
    // The actions change a copy of the columns and a list of pending steps, so a statement
    // that fails halfway changes nothing.
    std::vector<CDatabaseColumn> savedColumns = table->m_columns;
    const std::uint8_t savedFlags = table->m_nTableFlags;
    auto restore = [&] {
      table->m_columns = std::move(savedColumns);
      table->m_nTableFlags = savedFlags;
      return false;
    };
    // Actions that add, drop or re-flag constraints are collected and carried out only after the
    // whole statement was read, because those objects are children of the table that the copy of
    // the columns cannot restore.
    std::vector<TConstraintDef> added;
    std::vector<IDatabaseObject*> dropped;
    struct TFlagChange {
      IDatabaseObject* object;
      std::uint8_t flags;
    };
    std::vector<TFlagChange> flagChanges;
    // ALTER TABLE name without any action stops with Syntax.
    if (m_r.AtEnd()) return Syntax();
    while (!m_r.AtEnd()) {
      // These actions consume the rest of the statement, so any action written after them is not
      // read.
      if (m_r.Accept({u"ADD", u"PARTITION"}) || m_r.Accept({u"ATTACH", u"PARTITION"}) ||
          m_r.Accept({u"DETACH", u"PARTITION"}) || m_r.Accept({u"ADD", u"VERSIONING"}) ||
          m_r.Accept({u"DROP", u"VERSIONING"}) || m_r.Accept({u"ADD", u"PERIOD"}) ||
          m_r.Accept({u"ADD", u"SECURITY", u"POLICY"}) || m_r.Accept({u"DROP", u"SECURITY", u"POLICY"}) ||
          m_r.Accept({u"ACTIVATE", u"ROW"}) || m_r.Accept({u"ACTIVATE", u"COLUMN"}) ||
          m_r.Accept({u"DEACTIVATE", u"ROW"}) || m_r.Accept({u"DEACTIVATE", u"COLUMN"})) {
        // Data partitions, versioning, periods and access control: nothing the model holds.
        // The action takes the rest of the statement.
        while (!m_r.AtEnd()) m_r.Next();
        continue;
      }
      // ADD can add a constraint, set RESTRICT ON DROP, or add a column; inline constraints of the
      // new column go into the same pending list.
      if (m_r.Accept({u"ADD"})) {
        if (m_r.PeekWord(u"CONSTRAINT") || m_r.PeekWord(u"PRIMARY") || m_r.PeekWord(u"UNIQUE") ||
            m_r.PeekWord(u"CHECK") || m_r.PeekWord(u"FOREIGN")) {
          TConstraintDef c;
          if (!ReadConstraint(*table, c, {})) return restore();
          added.push_back(std::move(c));
        } else if (m_r.Accept({u"RESTRICT", u"ON", u"DROP"})) {
          table->m_nTableFlags |= CDB2DatabaseEntity::kRestrictOnDrop;
        } else {
          m_r.Accept({u"COLUMN"});
          bool replaced = false;
          if (!ReadColumn(*table, schema, added, &replaced)) return restore();
        }
      } else if (m_r.Accept({u"ALTER"})) {
        // Only the constraint attributes change; the new flags are applied after the statement was
        // read.
        if (m_r.Accept({u"FOREIGN", u"KEY"}) || m_r.Accept({u"CHECK"}) || m_r.Accept({u"CONSTRAINT"})) {
          String written;
          if (!m_r.Name(&written)) return restore() || Syntax();
          IDatabaseObject* c = table->FindChild(NormalizePart(written));
          if (!c || !c->IsKind(kind::kConstraints)) return restore() || Fail(EReason::UndefinedConstraint, written);
          // The constraint's current flags are the starting point, so attributes that are not
          // written keep their values.
          std::uint8_t flags = static_cast<CDatabaseConstraint*>(c)->m_nFlags;
          if (!ConstraintAttributes(flags)) return restore();
          flagChanges.push_back({c, flags});
          continue;
        }
        m_r.Accept({u"COLUMN"});
        if (!AlterColumn(*table, schema)) return restore();
      } else if (m_r.Accept({u"DROP"})) {
        // The key sequences are cleared in the live columns at once, which restore can undo; the
        // constraint itself is removed only at the end.
        if (m_r.Accept({u"PRIMARY", u"KEY"})) {
          IDatabaseObject* pk = nullptr;
          for (const auto& child : table->GetChildren())
            if (child->m_nKind == kind::kPrimaryKey) pk = child.get();
          if (!pk) return restore() || Fail(EReason::UndefinedConstraint, n.strWritten + u".PRIMARY KEY");
          dropped.push_back(pk);
          for (CDatabaseColumn& c : table->m_columns) c.m_nKeySequence = 0;
        } else if (m_r.Accept({u"RESTRICT", u"ON", u"DROP"})) {
          table->m_nTableFlags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kRestrictOnDrop);
        } else if (m_r.Accept({u"CONSTRAINT"}) || m_r.Accept({u"FOREIGN", u"KEY"}) || m_r.Accept({u"UNIQUE"}) ||
                   m_r.Accept({u"CHECK"})) {
          String written;
          if (!m_r.Name(&written)) return restore() || Syntax();
          IDatabaseObject* c = table->FindChild(NormalizePart(written));
          if (!c || !c->IsKind(kind::kConstraints)) return restore() || Fail(EReason::UndefinedConstraint, written);
          dropped.push_back(c);
        } else {
          m_r.Accept({u"COLUMN"});
          String written;
          if (!m_r.Name(&written)) return restore() || Syntax();
          // CASCADE and RESTRICT are accepted and change nothing here.
          m_r.Accept({u"CASCADE"}) || m_r.Accept({u"RESTRICT"});
          const String name = NormalizePart(written);
          auto it = std::find_if(table->m_columns.begin(), table->m_columns.end(), [&](const CDatabaseColumn& c) {
            return CompareIdentifiers(c.m_strName, name) == 0;
          });
          if (it == table->m_columns.end()) return restore() || Fail(EReason::UndefinedColumn, written);
          table->m_columns.erase(it);
          // Positions are numbered again from 0: dropping b from a, b, c gives a 0 and c 1.
          for (std::size_t i = 0; i < table->m_columns.size(); ++i)
            table->m_columns[i].m_nPosition = static_cast<std::int32_t>(i);
        }
      } else if (m_r.Accept({u"DATA", u"CAPTURE", u"CHANGES"})) {
        // INCLUDE LONGVAR COLUMNS is accepted and sets no flag of its own.
        m_r.Accept({u"INCLUDE", u"LONGVAR", u"COLUMNS"});
        table->m_nTableFlags |= CDB2DatabaseEntity::kDataCaptureChanges;
      } else if (m_r.Accept({u"DATA", u"CAPTURE", u"NONE"})) {
        table->m_nTableFlags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kDataCaptureChanges);
      } else if (m_r.Accept({u"ACTIVATE", u"NOT", u"LOGGED", u"INITIALLY"})) {
        m_r.Accept({u"WITH", u"EMPTY", u"TABLE"});
      } else if (m_r.Accept({u"NOT", u"LOGGED", u"INITIALLY"})) {
        table->m_nTableFlags |= CDB2DatabaseEntity::kNotLoggedInitially;
      } else if (m_r.Accept({u"ACTIVATE", u"VALUE", u"COMPRESSION"}) || m_r.Accept({u"VALUE", u"COMPRESSION"})) {
        table->m_nTableFlags |= CDB2DatabaseEntity::kValueCompression;
      } else if (m_r.Accept({u"DEACTIVATE", u"VALUE", u"COMPRESSION"})) {
        table->m_nTableFlags &= static_cast<std::uint8_t>(~CDB2DatabaseEntity::kValueCompression);
      } else if (m_r.Accept({u"COMPRESS", u"YES"}) || m_r.Accept({u"COMPRESS", u"NO"})) {
        m_r.Accept({u"ADAPTIVE"}) || m_r.Accept({u"STATIC"});
      } else if (m_r.Accept({u"APPEND", u"ON"}) || m_r.Accept({u"APPEND", u"OFF"}) ||
                 m_r.Accept({u"LOCKSIZE", u"ROW"}) || m_r.Accept({u"LOCKSIZE", u"TABLE"}) ||
                 m_r.Accept({u"LOCKSIZE", u"BLOCKINSERT"}) || m_r.Accept({u"NOT", u"VOLATILE"}) ||
                 m_r.Accept({u"VOLATILE"})) {
        m_r.Accept({u"CARDINALITY"});
      } else if (m_r.Accept({u"PCTFREE"})) {
        if (!m_r.Number()) return restore() || Syntax();
      } else {
        // restore is called before Syntax so that the columns and flags are back when the reason
        // is recorded.
        restore();
        return Syntax();
      }
    }
    // Drops come first so that a constraint dropped and added again in one statement finds its
    // name free; flag changes follow, and constraints are added last.
    for (IDatabaseObject* c : dropped) Remove(c);
    for (const TFlagChange& f : flagChanges) static_cast<CDatabaseConstraint*>(f.object)->m_nFlags = f.flags;
    for (TConstraintDef& c : added)
      if (!AddConstraint(*table, c)) return false;
    // Refresh runs once, after all actions took effect.
    table->Refresh();
    return Changed();
  }

  // ALTER [COLUMN] name SET DATA TYPE ... | SET / DROP DEFAULT | SET / DROP NOT NULL | ...
  bool AlterColumn(CDB2DatabaseEntity& table, const CDatabaseSchema& schema) {
    // Reads the column actions of one ALTER COLUMN and returns when the next word cannot continue
    // them, leaving it for AlterTable.
    String written;
    if (!m_r.Name(&written)) return Syntax();
    // The pointer stays valid while the actions run because none of them adds or removes columns.
    auto* column = const_cast<CDatabaseColumn*>(table.FindColumn(NormalizePart(written)));
    if (!column) return Fail(EReason::UndefinedColumn, written);
    // At least one action is required; any stays false only until the first one was read.
    bool any = false;
    while (true) {
      if (m_r.Accept({u"SET", u"DATA", u"TYPE"})) {
        const std::size_t at = m_r.Peek().start;
        if (!model::SkipType(m_r)) return SyntaxAt(at);
        CDatabaseColumn type;
        const StringView text = Trim(m_statement.substr(at, m_r.Position() - at));
        if (!schema.ParseType(type, text)) return Fail(EReason::UnresolvedType, text);
        // The bit-data type codes are mapped to their character codes as in ReadColumn; the
        // column's FOR BIT DATA piece stays as it was.
        column->m_nType = type.m_nType == -2 ? 1 : type.m_nType == -3 ? 12 : type.m_nType;
        column->m_nLength = type.m_nLength;
        column->m_nScale = type.m_nScale;
        column->m_bPrecisionGiven = type.m_bPrecisionGiven;
        column->m_strTypeName = type.m_strTypeName;
      } else if (m_r.Accept({u"SET", u"DEFAULT"}) || m_r.Accept({u"SET", u"WITH", u"DEFAULT"})) {
        // The old DEFAULT piece is removed and the new one inserted where the catalog shows it,
        // after FOR BIT DATA.
        String value = DefaultValue();
        if (value.empty()) value = DefaultForType(*column);
        RemoveAttribute(*column, u"DEFAULT");
        column->m_strDefault = value;
        InsertDefault(*column, value);
      } else if (m_r.Accept({u"DROP", u"DEFAULT"})) {
        RemoveAttribute(*column, u"DEFAULT");
        column->m_strDefault.clear();
      } else if (m_r.Accept({u"SET", u"NOT", u"NULL"})) {
        column->m_bNullable = false;
      } else if (m_r.Accept({u"DROP", u"NOT", u"NULL"})) {
        column->m_bNullable = true;
      } else if (m_r.Accept({u"DROP", u"IDENTITY"}) || m_r.Accept({u"DROP", u"GENERATED"}) ||
                 m_r.Accept({u"DROP", u"EXPRESSION"})) {
        // Identity, generated expression and row-begin columns all lose their GENERATED piece, and
        // the identity field is cleared.
        RemoveAttribute(*column, u"GENERATED");
        column->m_nIdentity = 0;
      } else if (m_r.Accept({u"COMPRESS", u"SYSTEM", u"DEFAULT"})) {
        // The piece is removed and written again at the end, so the text holds it once.
        RemoveAttribute(*column, u"COMPRESS");
        if (!column->m_strAttributes.empty()) column->m_strAttributes += u' ';
        column->m_strAttributes += u"COMPRESS SYSTEM DEFAULT";
      } else if (m_r.Accept({u"COMPRESS", u"OFF"})) {
        RemoveAttribute(*column, u"COMPRESS");
      } else if (m_r.Accept({u"SET", u"GENERATED"})) {
        // A column of a system-period temporal table.
        String how(u" ");
        // Only ALWAYS is read here; without it the text reads "GENERATED AS".
        if (m_r.Accept({u"ALWAYS"})) how = u" ALWAYS ";
        if (!m_r.Accept({u"AS"})) return Syntax();
        const std::size_t whatAt = m_r.Peek().start;
        if (!(m_r.Accept({u"ROW", u"BEGIN"}) || m_r.Accept({u"ROW", u"END"}) ||
              m_r.Accept({u"TRANSACTION", u"START", u"ID"})))
          return Syntax();
        RemoveAttribute(*column, u"GENERATED");
        if (!column->m_strAttributes.empty()) column->m_strAttributes += u' ';
        column->m_strAttributes += u"GENERATED" + how + u"AS " + String(Trim(m_statement.substr(whatAt, m_r.Position() - whatAt)));
      } else if (m_r.Accept({u"SET", u"IMPLICITLY", u"HIDDEN"}) || m_r.Accept({u"SET", u"NOT", u"HIDDEN"})) {
      } else if (m_r.Accept({u"SET", u"INLINE", u"LENGTH"})) {
        if (!m_r.Number()) return Syntax();
      } else if (m_r.PeekWord(u"RESTART") || m_r.PeekWord(u"SET")) {
        // Other SET and RESTART forms are identity attributes, written into the table; a SET form
        // that is none of them stops with Syntax.
        if (!SequenceAttribute(table)) return Syntax();
      } else {
        // A word that starts no column action ends the column once one action was read, and stops
        // with Syntax before that.
        return any ? true : Syntax();
      }
      any = true;
      // The loop continues only when the next word can start another column action; any other word
      // is left for AlterTable.
      if (m_r.AtEnd() || !(m_r.PeekWord(u"SET") || m_r.PeekWord(u"DROP") || m_r.PeekWord(u"RESTART") ||
                           m_r.PeekWord(u"COMPRESS")))
        return true;
      // "DROP" may start the next action (DROP COLUMN ...): only its column forms continue here.
      if (m_r.PeekWord(u"DROP")) {
        // A separate reader looks ahead so that DROP COLUMN, DROP CONSTRAINT and other table
        // actions end this column without consuming anything.
        CDdlReader r(m_statement);
        r.SetPosition(m_r.Position());
        if (!(r.Accept({u"DROP", u"DEFAULT"}) || r.Accept({u"DROP", u"NOT", u"NULL"}) ||
              r.Accept({u"DROP", u"IDENTITY"}) || r.Accept({u"DROP", u"GENERATED"}) ||
              r.Accept({u"DROP", u"EXPRESSION"})))
          return true;
      }
    }
  }
  // Removes the attribute piece that starts with `word` (up to the next known piece).
  static void RemoveAttribute(CDatabaseColumn& column, StringView word) {
    // The piece runs from the word to the start of the next known piece, or to the end of the text
    // when none follows. For "FOR BIT DATA DEFAULT 'x' NOT LOGGED", with DEFAULT found at 13 and
    // NOT LOGGED at 25, the erase leaves "FOR BIT DATA NOT LOGGED".
    String& a = column.m_strAttributes;
    const std::size_t at = FindSqlText(a, word);
    if (at == String::npos) return;
    // DEFAULT is the first piece after FOR BIT DATA (not the end of COMPRESS SYSTEM DEFAULT).
    if (word == u"DEFAULT") {
      // DEFAULT counts only at the start or right after FOR BIT DATA, so the DEFAULT at the end of
      // COMPRESS SYSTEM DEFAULT is never taken for it.
      const StringView before = Trim(StringView(a).substr(0, at));
      if (!before.empty() && !EqualsNoCase(before, u"FOR BIT DATA")) return;
    }
    // The search for the next piece starts after the word itself, so the piece never ends at its
    // own start.
    static constexpr StringView kPieces[] = {u"NOT LOGGED", u"COMPACT", u"COMPRESS SYSTEM DEFAULT", u"GENERATED"};
    std::size_t end = a.size();
    for (StringView p : kPieces) {
      const std::size_t next = FindSqlText(StringView(a).substr(at + word.size()), p);
      if (next != String::npos) end = std::min(end, at + word.size() + next);
    }
    // The text is trimmed after erasing, so no blank is left at either end.
    a.erase(at, end - at);
    String trimmed(Trim(a));
    a = std::move(trimmed);
  }
  // Puts "DEFAULT value" where the catalog has it: after FOR BIT DATA, before the rest.
  static void InsertDefault(CDatabaseColumn& column, StringView value) {
    // 12 is the length of "FOR BIT DATA". For "FOR BIT DATA NOT LOGGED" and value 'x' the result
    // is "FOR BIT DATA DEFAULT 'x' NOT LOGGED"; for empty attributes it is "DEFAULT 'x'".
    String& a = column.m_strAttributes;
    const String piece = u"DEFAULT " + String(value);
    std::size_t at = 0;
    if (StartsWithNoCase(a, u"FOR BIT DATA")) at = 12;
    String out = a.substr(0, at);
    if (!out.empty()) out += u' ';
    out += piece;
    const StringView rest = Trim(StringView(a).substr(at));
    if (!rest.empty()) {
      out += u' ';
      out += rest;
    }
    a = std::move(out);
  }

  // --- COMMENT ON -------------------------------------------------------------------------------
  bool Comment() {
    // COMMENT ON COLUMN, CONSTRAINT, INDEX and SCHEMA are read first, then the form with a column
    // list, then any other kind of object.
    m_r.Accept({u"COMMENT"});
    if (!m_r.Accept({u"ON"})) return Syntax();
    if (m_r.Accept({u"COLUMN"})) {
      String written;
      if (!m_r.Name(&written)) return Syntax();
      // A column name needs at least a table before it, so a name without a dot stops with Syntax.
      const std::size_t dot = model::FindUnquoted(written, u'.');
      if (dot == String::npos) return Syntax();
      // The last dot separates the column from its table.
      std::size_t last = dot;
      // Walks every unquoted dot and keeps the last: "s.t.c" gives table "s.t" and column "c",
      // while "t.c" gives table "t" in the default schema.
      for (std::size_t next = dot; next != StringView::npos;) {
        last = next;
        const std::size_t more = model::FindUnquoted(StringView(written).substr(next + 1), u'.');
        next = more == StringView::npos ? StringView::npos : next + 1 + more;
      }
      const TName table = SplitName(StringView(written).substr(0, last));
      const String column = NormalizePart(StringView(written).substr(last + 1));
      String remarks;
      if (!Remarks(remarks) || !m_r.AtEnd()) return Syntax();
      return ColumnRemarks(table, {{column, remarks}}, written);
    }
    // The constraint form covers every constraint kind except indexes.
    if (m_r.Accept({u"CONSTRAINT"})) return ConstraintRemarks(kind::kConstraints & ~(kind::kIndex | kind::kUniqueIndex));
    if (m_r.Accept({u"INDEX"})) return ConstraintRemarks(kind::kIndex | kind::kUniqueIndex);
    // The schema must exist in the model unless the server ran the statement, but its remarks are
    // not stored.
    if (m_r.Accept({u"SCHEMA"})) {
      String written, remarks;
      if (!m_r.Name(&written)) return Syntax();
      if (!Remarks(remarks) || !m_r.AtEnd()) return Syntax();
      // A schema keeps no remarks in the model.
      if (!m_db.FindSchema(NormalizePart(written)) && !m_bOnServer) return Fail(EReason::UndefinedObject, written);
      return Passed();
    }
    // COMMENT ON table (column IS '...', ...), or COMMENT ON kind name IS '...'.
    {
      // A separate reader tries the "table (column IS ..., ...)" form first, so that m_r is
      // unchanged when it does not match.
      CDdlReader r(m_statement);
      r.SetPosition(m_r.Position());
      String written;
      if (r.Name(&written) && r.PeekPunct(u'(')) {
        m_r.SetPosition(r.Position());
        m_r.AcceptPunct(u'(');
        std::vector<std::pair<String, String>> columns;
        while (true) {
          String column, remarks;
          if (!m_r.Name(&column)) return Syntax();
          if (!Remarks(remarks)) return Syntax();
          columns.emplace_back(NormalizePart(column), remarks);
          if (m_r.AcceptPunct(u',')) continue;
          if (!m_r.AcceptPunct(u')')) return Syntax();
          break;
        }
        if (!m_r.AtEnd()) return Syntax();
        // The column names were normalised as they were read.
        return ColumnRemarks(SplitName(written), columns, written);
      }
    }
    // As in DROP, SPECIFIC makes a routine be found by its specific name.
    bool specific = m_r.Accept({u"SPECIFIC"});
    const std::size_t kindAt = m_r.Position();
    if (IsForeignKindWord(m_r.Text(m_r.Peek()))) return Passed();
    std::unique_ptr<IDatabaseObject> scratch = m_db.CreateObject(kind::kEntities, &m_db);
    CTokenScanner scanner(TScannerConfig::ParserNames());
    scanner.SetText(m_statement);
    scanner.SetCursor(kindAt);
    if (!scratch || !scratch->ParseKind(scanner)) return SyntaxAt(m_r.Peek().start);
    const std::uint32_t k = scratch->m_nKind;
    m_r.SetPosition(scanner.Cursor());
    const std::size_t nameAt = m_r.Peek().start;
    TName n;
    if (!ReadName(n)) return Syntax();
    if ((k & kind::kRoutines) && !specific) {
      m_r.SetPosition(nameAt);
      if (!ReadRoutineName(n, FindSchemaOf(n))) return Syntax();
    }
    // The statement is read completely before the load tests, so an unloaded kind still has to be
    // well formed to be passed over.
    String remarks;
    if (!Remarks(remarks) || !m_r.AtEnd()) return Syntax();
    // Remarks are stored only when both the object's kind and comments are loaded; tablespace
    // comments are always passed over.
    if (k == kind::kTablespace || !Loads(k) || !Loads(kind::kComment)) return Passed();
    std::uint32_t mask = k;
    // COMMENT ON TABLE can also name a view.
    if (k == kind::kTable) mask |= kind::kView;
    auto* entity = static_cast<CDatabaseEntity*>(specific ? FindSpecific(n, k) : FindEntity(n, mask));
    if (!entity) return Missing(n);
    entity->m_strRemarks = remarks;
    return Changed();
  }
  // IS 'text'.
  bool Remarks(String& out) {
    // IS must be followed by a string literal; the text stored is the literal unquoted.
    if (!m_r.Accept({u"IS"})) return false;
    const CDdlReader::TToken t = m_r.Next();
    if (t.kind != EKind::String) return false;
    out = model::UnquoteStringLiteral(m_r.Text(t));
    return true;
  }
  // Every column is checked before any remark is written, so one unknown column leaves all remarks
  // unchanged.
  bool ColumnRemarks(const TName& table, const std::vector<std::pair<String, String>>& columns, StringView written) {
    if (!Loads(kind::kComment) || !Loads(kind::kTable | kind::kView | kind::kAlias)) return Passed();
    auto* entity = static_cast<CDatabaseEntity*>(FindEntity(table, kind::kTable | kind::kView | kind::kAlias));
    if (!entity) return Missing(table);
    if (!Loads(entity->m_nKind)) return Passed();
    for (const auto& [name, remarks] : columns)
      if (!entity->FindColumn(name)) {
        // On the server, an object with no columns in the model is passed over instead of failing.
        if (m_bOnServer && entity->m_columns.empty()) return Passed();  // a view whose columns are not known
        return Fail(EReason::UndefinedColumn, columns.size() == 1 ? written : StringView(name));
      }
    // The remarks are written only after all names were checked.
    for (const auto& [name, remarks] : columns)
      const_cast<CDatabaseColumn*>(entity->FindColumn(name))->m_strRemarks = remarks;
    return Changed();
  }
  // Reads "name IS 'text'" for a constraint or index and stores the remarks on the object
  // FindConstraint gives.
  bool ConstraintRemarks(std::uint32_t mask) {
    String written, remarks;
    if (!m_r.Name(&written)) return Syntax();
    if (!Remarks(remarks) || !m_r.AtEnd()) return Syntax();
    // The statement is read completely before any test of what is loaded.
    if (!Loads(kind::kComment) || !Loads(kind::kTable | kind::kView)) return Passed();
    auto* c = static_cast<CDatabaseConstraint*>(FindConstraint(written, mask));
    if (!c) {
      const TName n = SplitName(written);
      if (MissingIsPassed(n)) return Passed();
      // A missing index is an undefined object and any other missing constraint an undefined
      // constraint.
      return Fail(mask & kind::kIndex ? EReason::UndefinedObject : EReason::UndefinedConstraint, written);
    }
    c->m_strRemarks = remarks;
    return Changed();
  }

  // --- GRANT / REVOKE ---------------------------------------------------------------------------
  bool Grant(bool grant) {
    // GRANT and REVOKE share the reader; grant chooses TO or FROM and whether privileges are added
    // or removed.
    m_r.Next();  // GRANT or REVOKE
    // Grants of roles, exemptions, security labels, SETSESSIONUSER, and privileges on
    // variables, packages, servers, workloads, modules, tablespaces: nothing the model holds.
    if (m_r.PeekWord(u"ROLE") || m_r.PeekWord(u"EXEMPTION") || m_r.PeekWord(u"SECURITY") ||
        m_r.PeekWord(u"SETSESSIONUSER") || m_r.PeekWord(u"ADMIN"))
      return Passed();
    {
      // A separate reader scans the privilege list up to TO or FROM for ON or OF followed by a
      // kind that is not held, so such statements pass without the privilege words being checked.
      CDdlReader r(m_statement);
      r.SetPosition(m_r.Position());
      while (!r.AtEnd()) {
        if ((r.Accept({u"ON"}) || r.Accept({u"OF"})) &&
            (r.PeekWord(u"VARIABLE") || r.PeekWord(u"PACKAGE") || r.PeekWord(u"SERVER") || r.PeekWord(u"WORKLOAD") ||
             r.PeekWord(u"MODULE") || r.PeekWord(u"XSROBJECT") || r.PeekWord(u"NICKNAME") ||
             r.PeekWord(u"TABLESPACE")))
          return Passed();
        if (r.PeekWord(u"TO") || r.PeekWord(u"FROM")) break;
        r.Next();
      }
    }
    // bits collects one bit per privilege word; all and use are decided as the words are read.
    std::uint32_t bits = 0;
    bool all = false;
    bool use = false;
    // A scratch privilege with no parent, used only to look up privilege names.
    CDB2DatabasePrivilege names(nullptr);
    while (true) {
      const CDdlReader::TToken t = m_r.Peek();
      if (t.kind != EKind::Word) return Syntax();
      if (m_r.Accept({u"ALL"})) {
        m_r.Accept({u"PRIVILEGES"});
        all = true;
      } else {
        const StringView word = m_r.Text(t);
        int bit = -1;
        // Bit numbers run from 1 until the first empty name; a word that matches several numbers
        // keeps the last, and every number fits a 32-bit mask.
        for (int b = 1; b < 32; ++b) {
          const StringView name = names.GetPrivilegeName(b);
          if (name.empty()) break;
          if (EqualsNoCase(word, name)) bit = b;
        }
        static constexpr StringView kUnheld[] = {u"ACCESSCTRL", u"DATAACCESS", u"SECADM", u"SQLADM", u"WLMADM",
                                                 u"EXPLAIN", u"CREATE_SECURE_OBJECT", u"SYSADM", u"SYSCTRL",
                                                 u"SYSMAINT", u"SYSMON"};
        bool unheld = false;
        for (StringView u : kUnheld) unheld = unheld || EqualsNoCase(word, u);
        // A word that is neither a privilege name nor an administrative authority stops with
        // Syntax; the authorities are accepted and add no bit.
        if (bit < 0 && !unheld) return Syntax();
        m_r.Next();
        if (bit >= 0) bits |= 1u << bit;
        // use is set again for each word, so only the last privilege in the list decides whether
        // the object follows OF or ON.
        use = bit == 24;
        // A column list after a privilege is skipped, so the privilege is recorded for the whole
        // object.
        if (m_r.PeekPunct(u'(') && !m_r.SkipParenthesised()) return Syntax();  // UPDATE (columns)
      }
      if (!m_r.AcceptPunct(u',')) break;
    }
    // The object.
    IDatabaseObject* parent = nullptr;
    TName n;
    // The object clause must be there; a statement without it stops with Syntax.
    if (use ? m_r.Accept({u"OF"}) : m_r.Accept({u"ON"})) {
      if (m_r.Accept({u"DATABASE"})) {
        // Database privileges are kept on the database object itself.
        parent = &m_db;
      } else if (m_r.Accept({u"SCHEMA"})) {
        String written;
        if (!m_r.Name(&written)) return Syntax();
        n = SplitName(written);
        if (!Loads(kind::kSchema)) return Passed();
        parent = m_db.FindSchema(n.strName);
        if (!parent) {
          // The grantees are still read so that a malformed statement stops with Syntax rather
          // than being passed over or reported as missing.
          if (!Grantees(grant)) return false;
          return m_bOnServer ? Passed() : Fail(EReason::UndefinedObject, written);
        }
      } else if (m_r.Accept({u"INDEX"})) {
        if (!ReadName(n)) return Syntax();
        if (!Loads(kind::kTable | kind::kView)) return Passed();
        parent = FindConstraint(n.strWritten, kind::kIndex | kind::kUniqueIndex);
        if (!parent) {
          if (!Grantees(grant)) return false;
          return Missing(n);
        }
      } else if (m_r.Accept({u"TABLESPACE"}) || m_r.PeekWord(u"VARIABLE") || m_r.PeekWord(u"PACKAGE") ||
                 m_r.PeekWord(u"SERVER") || m_r.PeekWord(u"WORKLOAD") || m_r.PeekWord(u"MODULE") ||
                 m_r.PeekWord(u"XSROBJECT") || m_r.PeekWord(u"NICKNAME")) {
        return Passed();
      } else {
        // Without a kind word the object may be a table, view or alias.
        std::uint32_t mask = kind::kTable | kind::kView | kind::kAlias;
        bool specific = false;
        if (m_r.Accept({u"SEQUENCE"})) mask = kind::kSequence;
        else if (m_r.Accept({u"SPECIFIC", u"FUNCTION"})) mask = kind::kFunction, specific = true;
        else if (m_r.Accept({u"SPECIFIC", u"PROCEDURE"})) mask = kind::kProcedure, specific = true;
        else if (m_r.Accept({u"FUNCTION"})) mask = kind::kFunction;
        else if (m_r.Accept({u"PROCEDURE"})) mask = kind::kProcedure;
        else m_r.Accept({u"TABLE"});
        const std::size_t nameAt = m_r.Peek().start;
        if (!ReadName(n)) return Syntax();
        // Routines named without SPECIFIC are found by name and signature.
        if ((mask & kind::kRoutines) && !specific) {
          m_r.SetPosition(nameAt);
          if (!ReadRoutineName(n, FindSchemaOf(n))) return Syntax();
        }
        if (!Loads(mask)) return Passed();
        parent = specific ? FindSpecific(n, mask) : FindEntity(n, mask);
        if (!parent) {
          if (!Grantees(grant)) return false;
          return Missing(n);
        }
      }
    } else {
      return Syntax();
    }
    // ALL adds every bit of the object's privilege mask except the two lowest.
    if (all) bits |= static_cast<std::uint32_t>(parent->GetPrivilegeMask()) & ~3u;
    if (!Grantees(grant)) return false;
    // Database and index objects are kept even though their own kind bit may not be loaded; any
    // other object of an unloaded kind passes the statement.
    if (!Loads(parent->m_nKind) && parent->m_nKind != kind::kDatabase &&
        !(parent->IsKind(kind::kIndex | kind::kUniqueIndex)))
      return Passed();
    // Even on a loaded object, the privileges are kept only when the masks say privileges on its
    // kind are held.
    if (!PrivilegesOn(*parent)) return Passed();
    bool changed = false;
    for (const String& grantee : m_grantees) {
      // Privileges live among the object's children under the grantee name, so another child with
      // that name is a clash.
      IDatabaseObject* child = parent->FindChild(grantee);
      if (child && child->m_nKind != kind::kPrivilege) return Fail(EReason::DuplicateObject, grantee);
      auto* privilege = static_cast<CDatabasePrivilege*>(child);
      // A grantee without a privilege object gets a new one, attached before any bit is set.
      if (grant) {
        if (!privilege) {
          auto object = m_db.CreateObject(kind::kPrivilege, parent);
          object->m_strName = grantee;
          privilege = static_cast<CDatabasePrivilege*>(IDatabaseObject::Attach(std::move(object)));
          if (!privilege) return Fail(EReason::DuplicateObject, grantee);
        }
        // As the catalog holds them: a privilege is held, or held with the grant option.
        if (m_bWithGrantOption) {
          // With the grant option, bits move from held to grantable: GRANT SELECT then GRANT
          // SELECT WITH GRANT OPTION leaves SELECT grantable and not held.
          privilege->m_nGrantable |= bits;
          privilege->m_nHeld &= ~bits;
        } else {
          // Without it, a bit already grantable is not added to held, so a later plain GRANT does
          // not downgrade it.
          privilege->m_nHeld |= bits & ~privilege->m_nGrantable;
        }
        changed = true;
      } else {
        // A grantee without privileges on the object already is what the REVOKE asks for.
        if (!privilege) continue;
        // REVOKE clears a bit both in held and in grantable.
        privilege->m_nHeld &= ~bits;
        privilege->m_nGrantable &= ~bits;
        // When no bit but the lowest remains, the privilege object itself is removed.
        if (((privilege->m_nHeld | privilege->m_nGrantable) & ~1u) == 0) Remove(privilege);
        changed = true;
      }
    }
    // A REVOKE for grantees who held nothing changes nothing and is passed over.
    return changed ? Changed() : Passed();
  }
  // TO / FROM grantee, ... [WITH GRANT OPTION] [BY ALL] [RESTRICT].
  bool Grantees(bool grant) {
    // Fills m_grantees and m_bWithGrantOption for the current statement, and requires the
    // statement to end after the grantee list.
    m_grantees.clear();
    m_bWithGrantOption = false;
    if (!m_r.Accept({grant ? StringView(u"TO") : StringView(u"FROM")})) return Syntax();
    while (true) {
      // PUBLIC is stored under the name GranteeName gives for the public grantee.
      if (m_r.Accept({u"PUBLIC"})) {
        m_grantees.push_back(CDatabasePrivilege::GranteeName(CDatabasePrivilege::EGrantee::Public, {}));
      } else {
        auto type = CDatabasePrivilege::EGrantee::User;
        // Roles are read but not recorded, so a grant to a role changes nothing.
        bool role = false;
        if (m_r.Accept({u"GROUP"})) type = CDatabasePrivilege::EGrantee::Group;
        else if (m_r.Accept({u"ROLE"})) role = true;
        else m_r.Accept({u"USER"});
        String written;
        if (!m_r.Name(&written)) return Syntax();
        // Users and groups are told apart by GranteeName, so the same name as a user and as a
        // group names two grantees.
        if (!role) m_grantees.push_back(CDatabasePrivilege::GranteeName(type, NormalizePart(written)));
      }
      if (!m_r.AcceptPunct(u',')) break;
    }
    // WITH GRANT OPTION is read only in GRANT, and BY ALL and RESTRICT only in REVOKE; anything
    // else after the grantees stops with Syntax.
    if (grant && m_r.Accept({u"WITH", u"GRANT", u"OPTION"})) m_bWithGrantOption = true;
    if (!grant) {
      m_r.Accept({u"BY", u"ALL"});
      m_r.Accept({u"RESTRICT"});
    }
    if (!m_r.AtEnd()) return Syntax();
    return true;
  }

  // The database the statements change; CApplier neither owns nor outlives it.
  CDatabaseBase& m_db;
  CDB2Database* m_pDb2;
  std::uint32_t m_nLoad, m_nDetail;
  bool m_bOnServer;
  // The statement being applied; the reader, token offsets and m_nStop refer into it.
  StringView m_statement;
  CDdlReader m_r;
  // m_reason, m_strName and m_nStop describe the last failure and are reset by every Apply.
  EReason m_reason = EReason::None;
  String m_strName;
  std::size_t m_nStop = 0;
  bool m_bChanged = false;
  std::vector<String> m_grantees;
  bool m_bWithGrantOption = false;
  // Not owned; cleared by Remove and by a failed rename, so it never points at an object that was
  // removed that way.
  IDatabaseObject* m_pLastConstraint = nullptr;
};

// The script conventions of the options: terminator and comment openers.
// Where the statement proper starts: after blanks and leading comments.
std::size_t SkipLeadingComments(StringView text, const TScriptDelimiters& d) {
  String closer(d.strBlockComment.rbegin(), d.strBlockComment.rend());
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
    } else if (!d.strLineComment.empty() && text.substr(at).starts_with(d.strLineComment)) {
      const std::size_t end = text.find(u'\n', at);
      at = end == StringView::npos ? text.size() : end + 1;
    } else if (!d.strBlockComment.empty() && text.substr(at).starts_with(d.strBlockComment)) {
      const std::size_t end = text.find(closer, at + d.strBlockComment.size());
      at = end == StringView::npos ? text.size() : end + closer.size();
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

// Only the two exact forms of this command are recognised, in the comparison CompareSqlText makes;
// anything else returns false. With apply false the command is only recognised; with apply true
// the first command-option bit is set for ON and cleared for OFF.
bool CDatabaseBase::NoteCommandOption(StringView text, bool apply) {
  // The delimiters come from the options, so comments are skipped as the script reader skips them.
  const TScriptDelimiters d = TScriptDelimiters::FromOptions(Options());
  text = text.substr(SkipLeadingComments(text, d));
  int state = 0;
  if (CompareSqlText(text, u"UPDATE COMMAND OPTIONS USING s ON") == 0) state = 1;
  else if (CompareSqlText(text, u"UPDATE COMMAND OPTIONS USING s OFF") == 0) state = -1;
  if (state == 0) return false;
  if (apply) {
    if (state > 0) m_nCommandOptions |= 1u;
    else m_nCommandOptions &= ~1u;
  }
  return true;
}

// Builds the GRANT as text and applies it with a fresh applier, so the implicit privileges follow
// the same rules as a written GRANT: PUBLIC gets CREATEIN when the owner is empty, and otherwise
// the owner gets CREATEIN, DROPIN and ALTERIN with the grant option.
void CDatabaseBase::AddImplicitSchemaPrivileges(CDatabaseSchema& schema, StringView owner) {
  const String statement =
      owner.empty() ? Format(u"GRANT CREATEIN ON SCHEMA %s TO PUBLIC", schema.m_strName)
                    : Format(u"GRANT CREATEIN, DROPIN, ALTERIN ON SCHEMA %s TO %s WITH GRANT OPTION", schema.m_strName,
                             owner);
  // The schema and privilege bits are forced into the masks so that the grant cannot be passed
  // over as unloaded.
  CApplier applier(*this, m_nLoadMask | kind::kSchema | kind::kPrivilege, m_nDetailMask | kind::kSchema);
  bool changed = false;
  // The outcome is not used; a grant that fails adds nothing.
  applier.Apply(statement, changed);
}

// Splits the script into statements with a delimiter-aware scanner and applies them in order,
// counting applied and passed statements. The first failure that stops the script ends the loop;
// statements before it stay applied.
CDatabaseBase::TApplyResult CDatabaseBase::ApplyScript(StringView text, std::uint32_t loadMask,
                                                       std::uint32_t detailMask) {
  TApplyResult result;
  const TScriptDelimiters delimiters = TScriptDelimiters::FromOptions(Options());
  // The scanner splits on the statement delimiter from the options, the same one the script reader
  // uses.
  CTokenScanner statements(TScannerConfig::Statements(delimiters));
  statements.SetText(text);
  CApplier applier(*this, loadMask, detailMask);
  // The script's own stop-on-error option: while a script has switched it off (as generated
  // scripts do around DROP statements and PUBLIC's schema grants), a statement naming a
  // missing or duplicate object is passed over, as the command line processor goes on after
  // such an error. Syntax the model cannot follow still stops.
  bool stopOnError = true;
  CTokenScanner::TToken token;
  while (statements.NextToken(token)) {
    StringView piece = token.Text(text);
    // Leading comments are skipped before the statement is counted, so a piece that holds only
    // comments is not counted.
    const std::size_t lead = SkipLeadingComments(piece, delimiters);
    if (lead >= piece.size()) continue;  // comments only
    // start is an offset into the whole script, used for the error range.
    const std::size_t start = token.nStart + lead;
    // The statement is trimmed at its end too; the stop offsets the applier reports are relative
    // to this trimmed text.
    const StringView statement = Trim(text.substr(start, token.nEnd - start));
    ++result.nStatements;
    // Command options belong to the run that executes the script, not to the model.
    if (NoteCommandOption(statement, false)) {
      // Stop-on-error follows the latest command; OFF lets later missing or duplicate objects
      // pass.
      stopOnError = CompareSqlText(statement.substr(SkipLeadingComments(statement, delimiters)),
                                   u"UPDATE COMMAND OPTIONS USING s ON") == 0;
      ++result.nPassed;
      continue;
    }
    bool changed = false;
    // applier keeps the last constraint made between statements, so a COMMENT or GRANT after a
    // CREATE INDEX finds the new index at once.
    if (applier.Apply(statement, changed)) {
      ++(changed ? result.nApplied : result.nPassed);
      continue;
    }
    const EReason reason = applier.Reason();
    // Syntax and unresolved types stop even with stop-on-error off, because the model could not
    // follow the statement.
    if (!stopOnError && reason != EReason::Syntax && reason != EReason::UnresolvedType) {
      ++result.nPassed;
      continue;
    }
    String shown(statement);
    // Only syntax errors get the asterisk; the stop is clamped so it can be at most the end of the
    // statement.
    if (reason == EReason::Syntax) shown.insert(std::min(applier.Stop(), shown.size()), u"*");
    result.bOk = false;
    result.strReason = ReasonText(reason, applier.Name());
    result.strMessage = Format(u"Failed to apply schema changes internally.\n\n%s\n\n%s%s", shown, result.strReason, u"");
    // The error range is the trimmed statement's place in the whole script.
    result.nErrorStart = start;
    result.nErrorEnd = start + statement.size();
    break;
  }
  // Touch runs after every application, including one that changed nothing or stopped at the first
  // statement.
  Touch();
  return result;
}

}  // namespace morvane
