/*
 * Keeps the root of an in-memory database model: schemas and privilege entries are children of the
 * database, entities and routines sit under schemas, and constraints sit under entities. Lookups
 * split names on unquoted dots and retry each part as written, unquoted and requoted, so callers
 * may pass either spelling. Constraint lookups within a schema use a sorted index cached on the
 * schema, rebuilt when its stored generation differs from the database's m_nGeneration. Refresh
 * prunes empty schemas, spreads invalidity through references and can add model names to the
 * identifier dictionary.
 */
#include "core/db/DatabaseBase.h"

#include <algorithm>

#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"

namespace morvane {

// Options come from COptions::Current(), and the load and detail masks are copied from them here
// and in Clear; SetOptions does not recopy them.
CDatabaseBase::CDatabaseBase()
    : IDatabaseObject(kind::kDatabase, nullptr),
      m_pOptions(COptions::Current()),
      m_pIdentifiers(std::make_unique<CKeywordDictionary>()) {
  m_nLoadMask = static_cast<std::uint32_t>(m_pOptions->nLoadMask);
  m_nDetailMask = static_cast<std::uint32_t>(m_pOptions->nDetailMask);
}

CDatabaseBase::~CDatabaseBase() = default;

StringView CDatabaseBase::GetKindName() const { return u"DATABASE"; }

void CDatabaseBase::SetOptions(std::shared_ptr<const TOptions> options) {
  // A null pointer keeps the current options, but Touch runs either way.
  if (options) m_pOptions = std::move(options);
  Touch();
}

void CDatabaseBase::Clear() {
  m_children.clear();
  m_pIdentifiers = std::make_unique<CKeywordDictionary>();
  m_strCurrentUser.clear();
  m_bDbaUser = false;
  m_pCurrentSchema = nullptr;
  m_nWarnings = 0;
  m_nCommandOptions = 1;
  m_identifierCase.Clear();
  m_nLoadStamp = 0;
  m_pOptions = COptions::Current();
  m_nLoadMask = static_cast<std::uint32_t>(m_pOptions->nLoadMask);
  m_nDetailMask = static_cast<std::uint32_t>(m_pOptions->nDetailMask);
  Touch();
}

IDatabaseObject* CDatabaseBase::AddObject(std::uint32_t kindFlag, IDatabaseObject* parent, StringView name,
                                          bool addCreatorGrant) {
  // Without a parent nothing is created.
  if (!parent) return nullptr;
  std::unique_ptr<IDatabaseObject> object = CreateObject(kindFlag, parent);
  if (!object) return nullptr;
  object->m_nKind = kindFlag;
  object->m_strName.assign(name);
  // When Attach does not take the object, an existing child of that name is returned only if it
  // has the same kind; otherwise the result is nullptr.
  if (IDatabaseObject* attached = Attach(std::move(object), addCreatorGrant)) return attached;
  IDatabaseObject* existing = parent->FindChild(name);
  return existing && existing->m_nKind == kindFlag ? existing : nullptr;
}

// Tries the name as given, then its unquoted form when it was quoted, and finally the quoted form
// of its plain text.
CDatabaseSchema* CDatabaseBase::FindSchema(StringView name) const {
  auto find = [this](StringView n) -> CDatabaseSchema* {
    IDatabaseObject* child = FindChild(n);
    return child && child->m_nKind == kind::kSchema ? static_cast<CDatabaseSchema*>(child) : nullptr;
  };
  if (CDatabaseSchema* s = find(name)) return s;
  const String plain = UnquoteIdentifier(name);
  if (model::StartsQuoted(name))
    if (CDatabaseSchema* s = find(plain)) return s;
  return find(QuoteIdentifier(plain));
}

IDatabaseObject* CDatabaseBase::FindEntityIn(const CDatabaseSchema* schema, StringView name,
                                             std::uint32_t mask) const {
  if (!schema || name.empty()) return nullptr;
  IDatabaseObject* found = schema->FindChild(name);
  if (!found) {
    const String plain = UnquoteIdentifier(name);
    if (model::StartsQuoted(name)) found = schema->FindChild(plain);
    if (!found) found = schema->FindChild(QuoteIdentifier(plain, true));
  }
  // A child with the right name that is not an entity of a wanted kind does not end the search;
  // bare routine names are tried next.
  if (found && found->IsKind(kind::kAnyEntity) && found->IsKind(mask)) return found;
  // A routine by its bare name: accepted when exactly one overload of a wanted kind has it.
  if ((mask & kind::kRoutines) && model::FindUnquoted(name, u'(') == StringView::npos) {
    String prefix(name);
    prefix += u'(';
    const auto [first, last] = schema->FindChildrenWithPrefix(prefix);
    IDatabaseObject* only = nullptr;
    int count = 0;
    for (std::size_t i = first; i < last; ++i) {
      IDatabaseObject* child = schema->GetChildren()[i].get();
      if (child->IsKind(mask & kind::kRoutines)) {
        only = child;
        ++count;
      }
    }
    if (count == 1) return only;
  }
  return nullptr;
}

IDatabaseObject* CDatabaseBase::FindObject(const CDatabaseSchema* defaultSchema, StringView name,
                                           std::uint32_t mask) const {
  name = Trim(name);
  const std::size_t dot = model::FindUnquoted(name, u'.');
  // An unqualified name looks in defaultSchema. A qualified one splits at the first unquoted dot,
  // and an unknown schema yields nullptr.
  if (dot == StringView::npos) return FindEntityIn(defaultSchema, name, mask);
  return FindEntityIn(FindSchema(name.substr(0, dot)), name.substr(dot + 1), mask);
}

namespace {

IDatabaseObject* ConstraintChild(const IDatabaseObject* entity, StringView name, std::uint32_t mask) {
  if (!entity) return nullptr;
  // The name "Primary Key" (any case, quotes removed) selects the entity's primary key whatever
  // its stored name. If one exists but the mask excludes it, nullptr is returned without trying
  // the name itself.
  if (EqualsNoCase(UnquoteIdentifier(name), u"Primary Key")) {
    for (const auto& child : entity->GetChildren())
      if (child->m_nKind == kind::kPrimaryKey) return (mask & kind::kPrimaryKey) ? child.get() : nullptr;
  }
  IDatabaseObject* child = entity->FindChild(name);
  // Only constraint kinds that are also in the caller's mask are accepted.
  return child && child->IsKind(kind::kConstraints & mask) ? child : nullptr;
}

}  // namespace

IDatabaseObject* CDatabaseBase::FindConstraintIn(const CDatabaseSchema* schema, StringView name,
                                                 std::uint32_t mask) const {
  if (!schema) return nullptr;
  const model::TNameRules rules{m_pOptions->bCaseSensitiveNames, m_pOptions->cIdentifierQuote};
  auto& index = schema->m_constraintIndex;
  // The index lists the constraints of every entity in the schema, stable-sorted by name under the
  // current case rules. It is rebuilt lazily whenever the schema's stored generation differs from
  // m_nGeneration.
  if (schema->m_nIndexGeneration != m_nGeneration) {
    index.clear();
    for (const auto& entity : schema->GetChildren())
      if (entity->IsKind(kind::kAnyEntity))
        for (const auto& child : entity->GetChildren())
          if (child->IsKind(kind::kConstraints)) index.push_back(child.get());
    std::stable_sort(index.begin(), index.end(), [&rules](const IDatabaseObject* a, const IDatabaseObject* b) {
      return model::CompareNames(a->m_strName, b->m_strName, rules) < 0;
    });
    schema->m_nIndexGeneration = m_nGeneration;
  }
  auto lookup = [&](StringView n) -> IDatabaseObject* {
    auto it = std::lower_bound(index.begin(), index.end(), n, [&rules](const IDatabaseObject* a, StringView key) {
      return model::CompareNames(a->m_strName, key, rules) < 0;
    });
    // Constraint names can repeat across tables, so equal names are walked in order until one
    // matches the mask.
    for (; it != index.end() && model::CompareNames((*it)->m_strName, n, rules) == 0; ++it)
      if ((*it)->IsKind(mask)) return *it;
    return nullptr;
  };
  if (IDatabaseObject* found = lookup(name)) return found;
  // A quoted name that misses is retried unquoted.
  if (model::StartsQuoted(name)) return lookup(UnquoteIdentifier(name));
  return nullptr;
}

IDatabaseObject* CDatabaseBase::FindConstraint(const CDatabaseSchema* defaultSchema, StringView name,
                                               std::uint32_t mask) const {
  name = Trim(name);
  std::vector<StringView> parts;
  // Splits at every unquoted dot, so a.b.c gives three parts.
  while (true) {
    const std::size_t dot = model::FindUnquoted(name, u'.');
    parts.push_back(name.substr(0, dot));
    if (dot == StringView::npos) break;
    name.remove_prefix(dot + 1);
  }
  const std::uint32_t tables = kind::kTable | kind::kView | kind::kTemporaryTable;
  switch (parts.size()) {
    case 1:
      return FindConstraintIn(defaultSchema, parts[0], mask);
    // Two parts are tried first as schema.constraint, then as table.constraint in the default
    // schema.
    case 2: {
      if (const CDatabaseSchema* schema = FindSchema(parts[0]))
        if (IDatabaseObject* found = FindConstraintIn(schema, parts[1], mask)) return found;
      return ConstraintChild(FindEntityIn(defaultSchema, parts[0], tables), parts[1], mask);
    }
    // Three parts are schema.table.constraint; more than three find nothing.
    case 3:
      return ConstraintChild(FindEntityIn(FindSchema(parts[0]), parts[1], tables), parts[2], mask);
    default:
      return nullptr;
  }
}

bool CDatabaseBase::IsDbaGrantee(StringView grantee) const {
  // A grantee counts when its privilege entry directly under the database has bit 8 of m_nHeld
  // set.
  const IDatabaseObject* child = FindChild(grantee);
  return child && child->m_nKind == kind::kPrivilege &&
         (static_cast<const CDatabasePrivilege*>(child)->m_nHeld & (1u << 8));
}

int CDatabaseBase::CollectDbaGrantees(std::vector<String>& list) const {
  // Appends matching names without clearing list, and returns how many were added.
  int added = 0;
  for (const auto& child : GetChildren())
    if (child->m_nKind == kind::kPrivilege && (static_cast<const CDatabasePrivilege*>(child.get())->m_nHeld & (1u << 8))) {
      list.push_back(child->m_strName);
      ++added;
    }
  return added;
}

void CDatabaseBase::Refresh() {
  // Schemas without children go, except the current one.
  for (std::size_t i = m_children.size(); i-- > 0;) {
    IDatabaseObject* child = m_children[i].get();
    if (child->m_nKind == kind::kSchema && child->GetChildCount() == 0 && child != m_pCurrentSchema)
      m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
  }
  Touch();

  // Invalidity spreads to dependents until nothing changes.
  std::vector<CDatabaseEntity*> entities;
  for (const auto& schema : m_children)
    if (schema->m_nKind == kind::kSchema)
      for (const auto& child : schema->GetChildren())
        if (child->IsKind(kind::kAnyEntity)) entities.push_back(static_cast<CDatabaseEntity*>(child.get()));
  // An object counts as invalid when its nearest enclosing entity is, so a reference to a column
  // follows its table.
  auto invalid = [](const IDatabaseObject* o) {
    for (; o; o = o->GetParent())
      if (o->IsKind(kind::kAnyEntity)) return static_cast<const CDatabaseEntity*>(o)->m_bInvalid;
    return false;
  };
  bool changed = true;
  std::vector<IDatabaseObject*> references;
  // Full passes repeat until one marks nothing. Each entity is marked at most once, so the loop
  // ends. An entity's references to itself are ignored.
  while (changed) {
    changed = false;
    for (CDatabaseEntity* entity : entities) {
      if (entity->m_bInvalid) continue;
      references.clear();
      entity->CollectReferences(references);
      for (const auto& child : entity->GetChildren()) child->CollectReferences(references);
      if (std::any_of(references.begin(), references.end(),
                      [&](const IDatabaseObject* r) { return r != entity && invalid(r); })) {
        entity->Refresh();
        entity->m_bInvalid = true;
        changed = true;
      }
    }
  }
  // The marks only drive this propagation and are cleared once it settles.
  for (CDatabaseEntity* entity : entities) entity->m_bInvalid = false;

  // Names are added to the existing dictionary; only Clear replaces it with an empty one.
  if (m_bCollectIdentifiers) {
    auto add = [this](StringView word) {
      if (word.empty()) return;
      TKeyword entry;
      entry.strWord.assign(word);
      m_pIdentifiers->InsertKeyword(std::move(entry));
    };
    for (const auto& schema : m_children)
      if (schema->m_nKind == kind::kSchema) add(schema->m_strName);
    for (CDatabaseEntity* entity : entities) {
      const StringView name = entity->m_strName;
      // Routine names contribute only the part before their signature.
      add(name.substr(0, model::FindUnquoted(name, u'(')));
      for (const CDatabaseColumn& column : entity->m_columns) add(column.m_strName);
    }
  }
}

}  // namespace morvane
