/*
 * Provides the text helpers and the shared behaviour of the model's objects. Each object keeps its
 * children in a vector sorted by name under CompareNames, so FindChild, FindChildrenWithPrefix and
 * Attach all binary-search through LowerBound with the database's name rules (case sensitivity and
 * identifier quote), or with the current global options for an object outside a database. Attach,
 * Detach and RemoveMatching change the tree and bump the database's generation so that cached
 * indexes see the change. Entities and constraints read their kind from keywords through a token
 * scanner, report kind names, privilege masks and dependency impacts, and collect the objects they
 * reference by looking names up through the database.
 */
#include "core/db/DatabaseObject.h"

#include <algorithm>

#include "core/base/Format.h"
#include "core/db/DatabaseBase.h"
#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"

namespace morvane {

// --- Text helpers ------------------------------------------------------------------------

namespace model {

// Skips every token whose text begins with the scanner's line or block comment marker; an empty
// marker matches nothing. Returns false only when the text runs out.
bool NextWord(CTokenScanner& reader, CTokenScanner::TToken& token) {
  const TScannerConfig& config = reader.Config();
  while (reader.NextToken(token)) {
    const StringView text = token.Text(reader.Text());
    const bool comment = (!config.strLineComment.empty() && text.starts_with(config.strLineComment)) ||
                         (!config.strBlockComment.empty() && text.starts_with(config.strBlockComment));
    if (!comment) return true;
  }
  return false;
}

bool AcceptWord(CTokenScanner& reader, StringView word) {
  // On a mismatch or at the end of the text the cursor goes back, so the caller can try another
  // word at the same place; the comparison ignores case.
  const std::size_t saved = reader.Cursor();
  CTokenScanner::TToken token;
  if (NextWord(reader, token) && EqualsNoCase(token.Text(reader.Text()), word)) return true;
  reader.SetCursor(saved);
  return false;
}

// A configured quote of 0 adds no quote character, so a name starting with a zero character does
// not count as quoted.
bool StartsQuoted(StringView name) {
  if (name.empty()) return false;
  const char16_t c = name[0];
  return c == u'"' || c == u'[' || c == u'`' || (c != 0 && c == COptions::Current()->cIdentifierQuote);
}

// Wraps the text in single quotes and doubles each embedded quote: it's becomes 'it''s'.
String QuoteStringLiteral(StringView text) {
  String out(1, u'\'');
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  out += u'\'';
  return out;
}

String UnquoteStringLiteral(StringView token) {
  String out;
  // A token shorter than 2 has no room for both quotes and yields an empty string; the outer
  // characters are dropped without checking what they are.
  if (token.size() < 2) return out;
  token = token.substr(1, token.size() - 2);
  for (std::size_t i = 0; i < token.size(); ++i) {
    out += token[i];
    // A doubled quote yields one quote: the first is kept and the second skipped, so 'it''s' gives
    // it's.
    if (token[i] == u'\'' && i + 1 < token.size() && token[i + 1] == u'\'') ++i;
  }
  return out;
}

std::size_t FindUnquoted(StringView name, char16_t what) {
  const char16_t configured = COptions::Current()->cIdentifierQuote;
  char16_t closer = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // Inside a quoted part only its closer matters and `what` is ignored there; in "a.b".c the dot
    // found is at index 5.
    if (closer) {
      if (c == closer) closer = 0;  // a doubled quote reopens at once
    } else if (c == u'"' || c == u'`' || (c != 0 && c == configured)) {
      closer = c;
    } else if (c == u'[') {
      closer = u']';
    } else if (c == what) {
      return i;
    }
  }
  return StringView::npos;
}

namespace {

// A name is plain when it does not start with a blank or tab and contains no quoting character;
// plain names can then be compared as raw text.
bool IsPlainName(StringView name, char16_t quote) {
  if (!name.empty() && (name[0] == u' ' || name[0] == u'\t')) return false;
  for (char16_t c : name)
    if (c == u'"' || c == u'[' || c == u']' || c == u'`' || (quote != 0 && c == quote)) return false;
  return true;
}

}  // namespace

// Attach, LowerBound and FindChild all order names through this function with the database's
// rules, so children stay in the order their binary search expects. Names that are not plain go
// through CompareIdentifiers with the case flag.
int CompareNames(StringView a, StringView b, const TNameRules& rules) {
  if (IsPlainName(a, rules.cQuote) && IsPlainName(b, rules.cQuote))
    return rules.bCaseSensitive ? a.compare(b) : CompareNoCase(a, b);
  return CompareIdentifiers(a, b, rules.bCaseSensitive);
}

}  // namespace model

namespace {

String Lower(StringView text) { return ToLowerAscii(text); }

// The plain form of each dot-separated part of a qualified name.
String UnquoteParts(StringView name) {
  // Splits on dots outside quotes, so a quoted part may hold dots, and passes each part through
  // UnquoteIdentifier.
  String out;
  while (true) {
    const std::size_t dot = model::FindUnquoted(name, u'.');
    out += UnquoteIdentifier(name.substr(0, dot));
    // The last part has no dot after it: npos makes substr take the rest, and the loop ends.
    if (dot == StringView::npos) break;
    out += u'.';
    name.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

// --- IDatabaseObject ---------------------------------------------------------------------

IDatabaseObject::~IDatabaseObject() = default;

bool IDatabaseObject::CaseSensitive() const { return NameRules().first; }

// An object whose root is not a database (an unattached subtree) uses the current global options.
std::pair<bool, char16_t> IDatabaseObject::NameRules() const {
  const CDatabaseBase* db = GetDatabase();
  const TOptions& o = db ? db->Options() : *COptions::Current();
  return {o.bCaseSensitiveNames, o.cIdentifierQuote};
}

bool IDatabaseObject::ParseKind(CTokenScanner&) { return false; }

StringView IDatabaseObject::GetKindName() const { return u""; }

int IDatabaseObject::GetDependencyImpact(std::uint32_t) const { return 1; }

int IDatabaseObject::CollectReferences(std::vector<IDatabaseObject*>&) const { return 0; }

void IDatabaseObject::WriteDdl(String&, bool, bool, std::uint32_t) {}

// Walks to the root. The object belongs to a database only when that root is of database kind;
// otherwise the result is nullptr.
CDatabaseBase* IDatabaseObject::GetDatabase() const {
  const IDatabaseObject* o = this;
  while (o->m_pParent) o = o->m_pParent;
  return o->m_nKind == kind::kDatabase ? static_cast<CDatabaseBase*>(const_cast<IDatabaseObject*>(o)) : nullptr;
}

// Returns the object itself when it is a schema, or else the nearest schema above it; nullptr for
// the database and for objects not under a schema.
CDatabaseSchema* IDatabaseObject::GetSchema() const {
  for (const IDatabaseObject* o = this; o; o = o->m_pParent)
    if (o->m_nKind == kind::kSchema) return static_cast<CDatabaseSchema*>(const_cast<IDatabaseObject*>(o));
  return nullptr;
}

// Finds the index of the first child whose name is not below `name`. This relies on m_children
// being sorted by CompareNames under the same rules.
std::size_t IDatabaseObject::LowerBound(StringView name, bool caseSensitive, char16_t quote) const {
  const model::TNameRules rules{caseSensitive, quote};
  auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                             [&rules](const std::unique_ptr<IDatabaseObject>& child, StringView n) {
                               return model::CompareNames(child->m_strName, n, rules) < 0;
                             });
  return static_cast<std::size_t>(it - m_children.begin());
}

// Equal names sit at the lower bound, so only that one position is checked.
IDatabaseObject* IDatabaseObject::FindChild(StringView name) const {
  const auto [cs, quote] = NameRules();
  const std::size_t at = LowerBound(name, cs, quote);
  if (at < m_children.size() && model::CompareNames(m_children[at]->m_strName, name, {cs, quote}) == 0)
    return m_children[at].get();
  return nullptr;
}

// Returns the half-open index range [first, last) of children whose unquoted name starts with the
// unquoted prefix (both upper-cased when names ignore case). The scan stops at the first child
// that does not match, and first == last means none.
std::pair<std::size_t, std::size_t> IDatabaseObject::FindChildrenWithPrefix(StringView prefix) const {
  const auto [cs, quote] = NameRules();
  const std::size_t first = LowerBound(prefix, cs, quote);
  String plainPrefix = UnquoteIdentifier(prefix);
  if (!cs) plainPrefix = ToUpperAscii(plainPrefix);
  std::size_t last = first;
  while (last < m_children.size()) {
    String plain = UnquoteIdentifier(m_children[last]->m_strName);
    if (!cs) plain = ToUpperAscii(plain);
    if (!StringView(plain).starts_with(plainPrefix)) break;
    ++last;
  }
  return {first, last};
}

IDatabaseObject* IDatabaseObject::Attach(std::unique_ptr<IDatabaseObject> object, bool addCreatorGrant) {
  // An object without a parent is refused. So is one whose name is already taken, and in both
  // cases the unique_ptr destroys it, so the caller loses it either way.
  if (!object || !object->m_pParent) return nullptr;
  IDatabaseObject* parent = object->m_pParent;
  const auto [cs, quote] = parent->NameRules();
  const model::TNameRules rules{cs, quote};
  auto& children = parent->m_children;
  // The default position is the end: when the last child sorts below the new name, the object is
  // appended without a search.
  std::size_t at = children.size();
  // Catalog order mostly appends: check the end first.
  if (!children.empty() && model::CompareNames(children.back()->m_strName, object->m_strName, rules) >= 0) {
    // Otherwise a binary search gives the position, and a child with an equal name there refuses
    // the object.
    at = parent->LowerBound(object->m_strName, cs, quote);
    if (at < children.size() && model::CompareNames(children[at]->m_strName, object->m_strName, rules) == 0)
      return nullptr;
  }
  IDatabaseObject* attached = object.get();
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), std::move(object));
  // Touch bumps the generation so cached indexes notice the insert; an object outside a database
  // bumps nothing.
  CDatabaseBase* db = attached->GetDatabase();
  if (db) db->Touch();

  // A creator grant is added only for a current user without DBADM, with a user name set and
  // privileges present in both the load and the detail masks; objects whose privilege mask is 0
  // get none.
  if (addCreatorGrant && db && !db->m_bDbaUser && !db->m_strCurrentUser.empty() &&
      (db->m_nLoadMask & db->m_nDetailMask & kind::kPrivilege)) {
    const std::uint64_t mask = attached->GetPrivilegeMask();
    if (mask != 0) {
      auto grant = db->CreateObject(kind::kPrivilege, attached);
      if (grant) {
        auto* privilege = static_cast<CDatabasePrivilege*>(grant.get());
        privilege->m_strName = CDatabasePrivilege::GranteeName(CDatabasePrivilege::EGrantee::User, db->m_strCurrentUser);
        // With either of the low two bits set, those bits are held and the rest are grantable: a
        // table's 0x3F8003 gives held 0x3 and grantable 0x3F8000. Otherwise the low 32 bits are
        // held and the high 32 bits are grantable.
        if (mask & 3) {
          privilege->m_nHeld = static_cast<std::uint32_t>(mask & 3);
          privilege->m_nGrantable = static_cast<std::uint32_t>(mask & ~std::uint64_t(3));
        } else {
          privilege->m_nHeld = static_cast<std::uint32_t>(mask);
          privilege->m_nGrantable = static_cast<std::uint32_t>(mask >> 32);
        }
        // The grant attaches under the new object through this same function without a creator
        // grant of its own; if its name is taken, Attach discards it.
        Attach(std::move(grant));
      }
    }
  }
  return attached;
}

// Searches by identity, not by name, and hands ownership back; the result is nullptr when `child`
// is not a direct child.
std::unique_ptr<IDatabaseObject> IDatabaseObject::Detach(const IDatabaseObject* child) {
  for (auto it = m_children.begin(); it != m_children.end(); ++it) {
    if (it->get() != child) continue;
    std::unique_ptr<IDatabaseObject> out = std::move(*it);
    m_children.erase(it);
    if (CDatabaseBase* db = GetDatabase()) db->Touch();
    return out;
  }
  return nullptr;
}

int IDatabaseObject::RemoveMatching(const IDatabaseObject& pattern) {
  // The pattern may itself be in this subtree: compare copies.
  const String name = pattern.m_strName;
  const std::uint32_t kindFlag = pattern.m_nKind;
  struct Walker {
    const String& name;
    std::uint32_t kindFlag;
    int Remove(IDatabaseObject& node) {
      int removed = 0;
      // Walks backwards, so erasing index i never shifts the children still to visit; descendants
      // are handled before the child itself is tested.
      for (std::size_t i = node.m_children.size(); i-- > 0;) {
        removed += Remove(*node.m_children[i]);
        // A child matches by exact kind and by name through CompareIdentifiers with case
        // sensitivity off, whatever the options say.
        if (node.m_children[i]->m_nKind == kindFlag &&
            CompareIdentifiers(node.m_children[i]->m_strName, name, false) == 0) {
          node.m_children.erase(node.m_children.begin() + static_cast<std::ptrdiff_t>(i));
          ++removed;
        }
      }
      return removed;
    }
  };
  Walker walker{name, kindFlag};
  const int removed = walker.Remove(*this);
  // Touches once for the whole removal, and only when something was removed.
  if (removed)
    if (CDatabaseBase* db = GetDatabase()) db->Touch();
  return removed;
}

// Collects the chain from this object up to and including its schema, stopping before the
// database, then joins the non-empty names with dots from the top down.
String IDatabaseObject::GetQualifiedName(int mode, StringView prefix) const {
  std::vector<const IDatabaseObject*> chain;
  for (const IDatabaseObject* o = this; o && o->m_nKind != kind::kDatabase; o = o->m_pParent) {
    chain.push_back(o);
    if (o->m_nKind == kind::kSchema) break;
  }
  // The database itself stops the loop at once, so its chain is just itself.
  if (m_nKind == kind::kDatabase) chain.push_back(this);
  // The schema is dropped only when something lies below it: always for kNoSchema, and for
  // kQualifyUnlessCurrent when it is the current schema. Table T in the current schema S gives
  // "T", otherwise "S.T".
  if (chain.size() > 1 && chain.back()->m_nKind == kind::kSchema) {
    const CDatabaseBase* db = GetDatabase();
    if (mode == kNoSchema || (mode == kQualifyUnlessCurrent && db && db->m_pCurrentSchema == chain.back()))
      chain.pop_back();
  }
  String out(prefix);
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Empty names are skipped, so an unnamed schema leaves no leading dot.
    if ((*it)->m_strName.empty()) continue;
    if (!first) out += u'.';
    out += (*it)->m_strName;
    first = false;
  }
  return out;
}

// Writes one line "kind name" with the kind in lower case and each name part unquoted, then the
// remarks on the next line with the same indent.
void IDatabaseObject::DescribeForTree(String& out, StringView indent, const IDatabaseObject*) const {
  out += indent;
  out += Lower(GetKindName());
  out += u' ';
  out += UnquoteParts(GetQualifiedName(kQualifyAlways));
  const StringView remarks = GetRemarks();
  if (!remarks.empty()) {
    out += u'\n';
    out += indent;
    out += remarks;
  }
}

// --- CDatabaseEntity ---------------------------------------------------------------------

bool CDatabaseEntity::ParseKind(CTokenScanner& reader) {
  const std::size_t saved = reader.Cursor();
  CTokenScanner::TToken token;
  if (!model::NextWord(reader, token)) return false;
  const String word = ToUpperAscii(token.Text(reader.Text()));
  // Maps the first word to an entity kind. DISTINCT or DATA needs TYPE after it, FEDERATED needs
  // VIEW, and SUMMARY needs TABLE (which yields a view); ALIAS and SYNONYM both give an alias.
  std::uint32_t found = 0;
  if (word == u"TABLESPACE") found = kind::kTablespace;
  else if (word == u"DISTINCT" || word == u"DATA") found = model::AcceptWord(reader, u"TYPE") ? kind::kDistinctType : 0;
  else if (word == u"TYPE") found = kind::kDistinctType;
  else if (word == u"SEQUENCE") found = kind::kSequence;
  else if (word == u"TABLE") found = kind::kTable;
  else if (word == u"ALIAS" || word == u"SYNONYM") found = kind::kAlias;
  else if (word == u"VIEW") found = kind::kView;
  else if (word == u"FEDERATED") found = model::AcceptWord(reader, u"VIEW") ? kind::kView : 0;
  else if (word == u"SUMMARY") found = model::AcceptWord(reader, u"TABLE") ? kind::kView : 0;
  else if (word == u"TRIGGER") found = kind::kTrigger;
  else if (word == u"FUNCTION") found = kind::kFunction;
  else if (word == u"PROCEDURE") found = kind::kProcedure;
  // A missing second word leaves found at 0; AcceptWord has already restored its own position, and
  // this restores the cursor to before the first word, so nothing is consumed.
  if (!found) {
    reader.SetCursor(saved);
    return false;
  }
  m_nKind = found;
  return true;
}

// Aliases are named SYNONYM; kinds not listed give the empty string.
StringView CDatabaseEntity::GetKindName() const {
  switch (m_nKind) {
    case kind::kTablespace: return u"TABLESPACE";
    case kind::kDistinctType: return u"DISTINCT TYPE";
    case kind::kSequence: return u"SEQUENCE";
    case kind::kTable: return u"TABLE";
    case kind::kAlias: return u"SYNONYM";
    case kind::kView: return u"VIEW";
    case kind::kTrigger: return u"TRIGGER";
    case kind::kFunction: return u"FUNCTION";
    case kind::kProcedure: return u"PROCEDURE";
    case kind::kCursor: return u"CURSOR";
    case kind::kLoopName: return u"LOOP NAME";
    case kind::kTemporaryTable: return u"TEMPORARY TABLE";
    default: return u"";
  }
}

// A view whose definition reads CREATE [SUMMARY] TABLE name AS with '(' as the AS token's
// delimiter counts as a TABLE in DDL; the two NextWord calls step over the name to reach AS.
StringView CDatabaseEntity::GetDdlKindName() const {
  if (m_nKind == kind::kView && !m_strDefinition.empty()) {
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(m_strDefinition);
    if (model::AcceptWord(reader, u"CREATE")) {
      model::AcceptWord(reader, u"SUMMARY");
      CTokenScanner::TToken token;
      if (model::AcceptWord(reader, u"TABLE") && model::NextWord(reader, token) && model::NextWord(reader, token) &&
          EqualsNoCase(token.Text(reader.Text()), u"AS") && token.cDelimiter == u'(')
        return u"TABLE";
    }
  }
  return GetKindName();
}

// Each nonzero mask here has bit 0 set, so Attach takes the held-low-bits form; a view that is a
// TABLE in DDL gets the table mask.
std::uint64_t CDatabaseEntity::GetPrivilegeMask() const {
  switch (m_nKind) {
    case kind::kTable: return 0x3F8003;
    case kind::kView: return GetDdlKindName() == u"TABLE" ? 0x3F8003 : 0x350003;
    case kind::kSequence: return 0xC001;
    case kind::kTablespace: return 0x1000001;
    case kind::kFunction:
    case kind::kProcedure: return 0x400001;
    default: return 0;
  }
}

int CDatabaseEntity::GetDependencyImpact(std::uint32_t) const {
  switch (m_nKind) {
    case kind::kProcedure: return 0;
    case kind::kFunction:
    case kind::kDistinctType: return 2;
    default: return 1;
  }
}

// Searches the columns one by one with the object's name rules. The pointer points into m_columns
// and goes stale when that vector is replaced, as Refresh does.
const CDatabaseColumn* CDatabaseEntity::FindColumn(StringView name) const {
  const auto [cs, quote] = NameRules();
  for (const CDatabaseColumn& c : m_columns)
    if (model::CompareNames(c.m_strName, name, {cs, quote}) == 0) return &c;
  return nullptr;
}

namespace {

// Appends only non-null objects that are not yet listed, counting each addition in `added`.
void AddUnique(std::vector<IDatabaseObject*>& list, IDatabaseObject* object, int& added) {
  if (!object || std::find(list.begin(), list.end(), object) != list.end()) return;
  list.push_back(object);
  ++added;
}

// The name an alias stands for: the word after FOR in its definition, or the definition itself.
String AliasTarget(StringView definition) {
  CTokenScanner reader(TScannerConfig::ParserNames());
  reader.SetText(definition);
  CTokenScanner::TToken token;
  // The first FOR with a word after it wins.
  while (model::NextWord(reader, token)) {
    if (EqualsNoCase(token.Text(definition), u"FOR") && model::NextWord(reader, token))
      return String(token.Text(definition));
  }
  // A definition without FOR is taken to be the target name itself, trimmed.
  return String(Trim(definition));
}

}  // namespace

// Gathers references from three sources: the resolver for views, triggers and routines, an alias's
// target among tables, views and aliases, and the distinct type of each column declared with one.
// The return counts only new entries, so a list shared across calls accumulates without
// duplicates.
int CDatabaseEntity::CollectReferences(std::vector<IDatabaseObject*>& list) const {
  int added = 0;
  const CDatabaseBase* db = GetDatabase();
  const CDatabaseSchema* schema = GetSchema();
  // Outside a database nothing can be looked up.
  if (!db) return 0;
  if (IReferenceResolver* resolver = db->GetReferenceResolver();
      resolver && (m_nKind & (kind::kView | kind::kTrigger | kind::kRoutines)))
    added += resolver->CollectReferences(*this, list);
  if (m_nKind == kind::kAlias)
    AddUnique(list, db->FindObject(schema, AliasTarget(m_strDefinition), kind::kTable | kind::kView | kind::kAlias),
              added);
  for (const CDatabaseColumn& c : m_columns)
    if (c.m_nType == CDatabaseColumn::kDistinct)
      AddUnique(list, db->FindObject(schema, c.m_strTypeName, kind::kDistinctType), added);
  return added;
}

void CDatabaseEntity::Refresh() {
  CDatabaseBase* db = GetDatabase();
  if (!db) return;
  if (m_nKind == kind::kAlias) {
    const IDatabaseObject* target =
        db->FindObject(GetSchema(), AliasTarget(m_strDefinition), kind::kTable | kind::kView | kind::kAlias);
    // An alias copies its target's columns; an alias that resolves to itself keeps its own.
    if (target && target != this) m_columns = static_cast<const CDatabaseEntity*>(target)->m_columns;
  } else if (m_nKind == kind::kView) {
    IReferenceResolver* resolver = db->GetReferenceResolver();
    std::vector<CDatabaseColumn> columns;
    // A view takes the resolver's columns only when resolution succeeds, carrying over the remarks
    // of old columns with the same name; FindColumn reads the old m_columns, so the replacement
    // comes after.
    if (resolver && resolver->ResolveViewColumns(*this, columns)) {
      for (CDatabaseColumn& c : columns)
        if (const CDatabaseColumn* old = FindColumn(c.m_strName)) c.m_strRemarks = old->m_strRemarks;
      m_columns = std::move(columns);
    }
  }
}

void CDatabaseEntity::DescribeForTree(String& out, StringView indent, const IDatabaseObject* pOther) const {
  // A view's references can lead back to it through aliases: bound the depth.
  static thread_local int depth = 0;
  // Counts nested calls on this thread and undoes the count on every return.
  struct Guard {
    Guard() { ++depth; }
    ~Guard() { --depth; }
  } guard;

  String name = UnquoteParts(GetQualifiedName(kQualifyAlways));
  // Routine names are cut at the first unquoted '(' or else at ';', dropping the signature:
  // S.F(INTEGER) shows as S.F.
  if (m_nKind & kind::kRoutines) {
    std::size_t cut = model::FindUnquoted(name, u'(');
    if (cut == String::npos) cut = name.find(u';');
    if (cut != String::npos) name.resize(cut);
  }
  // A temporary table whose name begins with '@' is described as a table variable.
  if (m_nKind == kind::kTemporaryTable && !m_strName.empty() && m_strName[0] == u'@') {
    out += Format(u"%svariable %s table", indent, name);
  } else {
    const StringView kindWord = m_nKind == kind::kProcedure ? StringView(u"STORED PROCEDURE") : GetKindName();
    out += Format(u"%s%s %s", indent, Lower(kindWord), name);
  }
  // A negative row count is left out.
  if (m_nKind == kind::kTable && GetRowCount() >= 0) out += Format(u" {%d rows}", GetRowCount());

  // When pOther is null, a table lists its primary key, then unique indexes, then indexes, each
  // with its definition.
  if (!pOther && m_nKind == kind::kTable) {
    for (std::uint32_t keyKind : {kind::kPrimaryKey, kind::kUniqueIndex, kind::kIndex})
      for (const auto& child : GetChildren())
        if (child->m_nKind == keyKind)
          out += Format(u"\n%s%s%s", indent, Lower(child->GetKindName()),
                        static_cast<const CDatabaseConstraint&>(*child).m_strDefinition);
  }
  // A view expands the objects it references, four spaces deeper, while the nesting depth is at
  // most 8; pOther is passed down.
  if (m_nKind == kind::kView && depth <= 8) {
    std::vector<IDatabaseObject*> references;
    if (CollectReferences(references) > 0) {
      out += u" {referenced}";
      String deeper(indent);
      deeper += u"    ";
      for (const IDatabaseObject* ref : references) {
        out += u'\n';
        ref->DescribeForTree(out, deeper, pOther);
      }
    }
  }
  if (!m_strRemarks.empty()) {
    out += u'\n';
    out += indent;
    out += m_strRemarks;
  }
}

// --- CDatabaseConstraint -----------------------------------------------------------------

bool CDatabaseConstraint::ParseKind(CTokenScanner& reader) {
  const std::size_t saved = reader.Cursor();
  CTokenScanner::TToken token;
  if (!model::NextWord(reader, token)) return false;
  const String word = ToUpperAscii(token.Text(reader.Text()));
  // PRIMARY, FOREIGN and UNIQUE need KEY, KEY and INDEX after them, while INDEX and CHECK stand
  // alone; any other word restores the cursor.
  std::uint32_t found = 0;
  if (word == u"PRIMARY") found = model::AcceptWord(reader, u"KEY") ? kind::kPrimaryKey : 0;
  else if (word == u"FOREIGN") found = model::AcceptWord(reader, u"KEY") ? kind::kForeignKey : 0;
  else if (word == u"UNIQUE") found = model::AcceptWord(reader, u"INDEX") ? kind::kUniqueIndex : 0;
  else if (word == u"INDEX") found = kind::kIndex;
  else if (word == u"CHECK") found = kind::kCheck;
  if (!found) {
    reader.SetCursor(saved);
    return false;
  }
  m_nKind = found;
  return true;
}

StringView CDatabaseConstraint::GetKindName() const {
  switch (m_nKind) {
    case kind::kPrimaryKey: return u"PRIMARY KEY";
    case kind::kUniqueIndex: return u"UNIQUE INDEX";
    case kind::kIndex: return u"INDEX";
    case kind::kCheck: return u"CHECK";
    case kind::kForeignKey: return u"FOREIGN KEY";
    default: return u"";
  }
}

// Only indexes have a mask, 0x2, so Attach gives them a creator grant with 0x2 held and nothing
// grantable.
std::uint64_t CDatabaseConstraint::GetPrivilegeMask() const {
  return (m_nKind == kind::kUniqueIndex || m_nKind == kind::kIndex) ? 0x2 : 0;
}

int CDatabaseConstraint::GetDependencyImpact(std::uint32_t dependentKind) const {
  switch (m_nKind) {
    case kind::kUniqueIndex:
    case kind::kIndex: return dependentKind == kind::kPrimaryKey ? 2 : 1;
    case kind::kCheck: return dependentKind == kind::kForeignKey ? 0 : 1;
    case kind::kForeignKey: return 2;
    default: return 1;
  }
}

// Only foreign keys reference anything. The word after REFERENCES in the definition names the
// parent table, looked up from this constraint's schema, and then its key is added if it is a
// primary key or unique index.
int CDatabaseConstraint::CollectReferences(std::vector<IDatabaseObject*>& list) const {
  int added = 0;
  if (m_nKind != kind::kForeignKey) return 0;
  const CDatabaseBase* db = GetDatabase();
  if (!db) return 0;
  // "(cols) REFERENCES parent(cols) ...": the parent table, then its key.
  CTokenScanner reader(TScannerConfig::ParserNames());
  reader.SetText(m_strDefinition);
  CTokenScanner::TToken token;
  while (model::NextWord(reader, token)) {
    if (!EqualsNoCase(token.Text(m_strDefinition), u"REFERENCES")) continue;
    if (!model::NextWord(reader, token)) break;
    IDatabaseObject* parent = db->FindObject(GetSchema(), token.Text(m_strDefinition), kind::kTable);
    AddUnique(list, parent, added);
    if (parent) {
      IDatabaseObject* key = nullptr;
      if (!m_strRelated.empty()) key = parent->FindChild(m_strRelated);
      // Without a named key, or when the named one is missing, the last primary-key child found is
      // used.
      if (!key)
        for (const auto& child : parent->GetChildren())
          if (child->m_nKind == kind::kPrimaryKey) key = child.get();
      if (key && key->IsKind(kind::kPrimaryKey | kind::kUniqueIndex)) AddUnique(list, key, added);
    }
    // Only the first REFERENCES is considered; a REFERENCES with nothing after it also ends the
    // scan.
    break;
  }
  return added;
}

// --- CDatabasePrivilege ------------------------------------------------------------------

String CDatabasePrivilege::GranteeName(EGrantee type, StringView name) {
  // Builds the privilege's child name. PUBLIC ignores `name`, and groups and users get a prefix:
  // (User, APP) gives "USER APP".
  switch (type) {
    case EGrantee::Public: return u"PUBLIC";
    case EGrantee::Group: return Format(u"GROUP %s", name);
    default: return Format(u"USER %s", name);
  }
}

StringView CDatabasePrivilege::GetKindName() const { return u"PRIVILEGE"; }

StringView CDatabasePrivilege::GetPrivilegeName(int) const { return u""; }

// --- CDatabaseSchema ---------------------------------------------------------------------

StringView CDatabaseSchema::GetKindName() const { return u"SCHEMA"; }

// The text is accepted only when ParseType reads a type and nothing follows except an empty token
// with no delimiter; trailing words make it fail.
bool CDatabaseSchema::ParseType(CDatabaseColumn& column, StringView text) const {
  CTokenScanner reader(TScannerConfig::ParserNames());
  reader.SetText(text);
  if (!ParseType(column, reader)) return false;
  CTokenScanner::TToken rest;
  return !model::NextWord(reader, rest) || (rest.Empty() && rest.cDelimiter == 0);
}

// Joins the parameter types with ", " inside parentheses; no parameters give "()".
String CDatabaseSchema::FormatSignature(const std::vector<CDatabaseColumn>& parameters) const {
  String out(u"(");
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i) out += u", ";
    out += FormatParameterType(parameters[i]);
  }
  out += u')';
  return out;
}

// Any kind not listed is called an expression.
StringView CDatabaseSchema::DescribeNameKind(ENameKind kind) {
  switch (kind) {
    case ENameKind::Label: return u"label";
    case ENameKind::Column: return u"column";
    case ENameKind::Argument: return u"argument";
    case ENameKind::Parameter: return u"parameter";
    case ENameKind::ReturnValue: return u"return value";
    case ENameKind::Variable: return u"variable";
    case ENameKind::LoopVariable: return u"loop variable";
    case ENameKind::Attribute: return u"attribute";
    case ENameKind::ResultSetLocator: return u"result set locator";
    default: return u"expression";
  }
}

}  // namespace morvane
