// Whole-database DDL: the objects of the requested kinds in dependency order, a drop part in
// reverse order and a create part, and PUBLIC's privileges on schemas as differences against
// the grant that DB2 makes implicitly.
#include "core/db/DatabaseBase.h"
#include "core/db/DependencyOrder.h"

namespace morvane {

namespace {

// CREATEIN in the privilege table: PUBLIC holds it on a schema that was created implicitly.
constexpr std::uint32_t kCreateIn = 1u << 12;

bool IsPublicSchemaPrivilege(const IDatabaseObject& object) {
  return object.m_nKind == kind::kPrivilege && static_cast<const CDatabasePrivilege&>(object).IsPublicOnSchema();
}

// The nearest entity above `object`: a key's table, the table of an index that a privilege is
// on. Nothing for entities and schemas.
const IDatabaseObject* OwningEntity(const IDatabaseObject& object) {
  for (const IDatabaseObject* up = object.GetParent(); up; up = up->GetParent())
    if (up->IsKind(kind::kAnyEntity)) return up;
  return nullptr;
}

// What the create part changes in the model for its duration, undone however it ends: the
// load mask that says schemas are loaded, and the empty PUBLIC privileges given to schemas.
class CCreatePartState {
 public:
  explicit CCreatePartState(CDatabaseBase& db) : m_db(db), m_nLoadMask(db.m_nLoadMask) {
    m_db.m_nLoadMask |= kind::kSchema;
  }
  ~CCreatePartState() {
    for (auto it = m_temporary.rbegin(); it != m_temporary.rend(); ++it) (*it)->GetParent()->Detach(*it);
    m_db.m_nLoadMask = m_nLoadMask;
  }
  CCreatePartState(const CCreatePartState&) = delete;
  CCreatePartState& operator=(const CCreatePartState&) = delete;

  // Every named schema at or below `root` without a child named PUBLIC gets an empty privilege
  // of PUBLIC.
  void AddPublicPrivileges(IDatabaseObject& root) {
    if (root.m_nKind == kind::kSchema) {
      AddPublicPrivilege(root);
    } else if (root.m_nKind == kind::kDatabase) {
      for (const auto& child : root.GetChildren())
        if (child->m_nKind == kind::kSchema) AddPublicPrivilege(*child);
    }
  }

 private:
  void AddPublicPrivilege(IDatabaseObject& schema) {
    if (schema.m_strName.empty() || schema.FindChild(u"PUBLIC")) return;
    auto privilege = m_db.CreateObject(kind::kPrivilege, &schema);
    if (!privilege) return;
    privilege->m_strName.assign(u"PUBLIC");
    if (IDatabaseObject* attached = IDatabaseObject::Attach(std::move(privilege))) m_temporary.push_back(attached);
  }

  CDatabaseBase& m_db;
  const std::uint32_t m_nLoadMask;
  std::vector<IDatabaseObject*> m_temporary;
};

}  // namespace

void CDatabaseBase::WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) {
  WriteObjectDdl(script, *this, bDrop, bCreate, options);
}

void CDatabaseBase::WriteObjectDdl(String& script, const IDatabaseObject& root, bool bDrop, bool bCreate,
                                   std::uint32_t options) {
  m_strDdlCycles.clear();
  if (root.GetDatabase() != this) return;
  const std::uint32_t kinds = options & kDdlKinds;

  if (bDrop) {
    const CDependencyOrder order = CDependencyOrder::Of(root, kinds);
    m_strDdlCycles = order.CycleText();
    const IDatabaseObject* previous = nullptr;
    for (std::size_t i = order.Size(); i-- > 0;) {
      IDatabaseObject* object = order.Objects()[i];
      BeginObjectSection(script, previous, *object);
      object->WriteDdl(script, true, false, options);
    }
  }
  if (!bCreate) return;

  // The root belongs to this database, which is being written: it may be changed meanwhile.
  CCreatePartState state(*this);
  if ((kinds & kind::kPrivilege) && (m_nLoadMask & m_nDetailMask & kind::kPrivilege))
    state.AddPublicPrivileges(const_cast<IDatabaseObject&>(root));
  const CDependencyOrder order = CDependencyOrder::Of(root, kinds);
  m_strDdlCycles = order.CycleText();
  const bool dropFirst = !bDrop && !(options & kDdlCreateOnly);
  const IDatabaseObject* previous = nullptr;
  const IDatabaseObject* lastEntity = nullptr;
  for (IDatabaseObject* object : order.Objects()) {
    BeginObjectSection(script, previous, *object);
    if (IsPublicSchemaPrivilege(*object)) {
      WriteSchemaPrivilegeChanges(script, static_cast<CDatabasePrivilege&>(*object));
      continue;
    }
    const IDatabaseObject* owner = OwningEntity(*object);
    object->WriteDdl(script, dropFirst && (!owner || owner != lastEntity), true, options);
    if (object->IsKind(kind::kAnyEntity)) lastEntity = object;
  }
}

void CDatabaseBase::WriteSchemaPrivilegeChanges(String& script, CDatabasePrivilege& privilege) {
  IDatabaseObject* schema = privilege.GetParent();
  if (!schema) return;
  if (!IsPublicSchemaPrivilege(privilege)) {
    privilege.WriteDdl(script, false, true, 0);
    return;
  }
  // Bit 0 marks grant options in creator grants; it is no privilege of its own.
  const std::uint32_t held = privilege.m_nHeld & ~1u;
  const std::uint32_t grantable = privilege.m_nGrantable & ~1u;
  auto revoke = CreateObject(kind::kPrivilege, schema);
  auto grant = CreateObject(kind::kPrivilege, schema);
  if (!revoke || !grant) return;
  revoke->m_strName = privilege.m_strName;
  grant->m_strName = privilege.m_strName;
  auto& toRevoke = static_cast<CDatabasePrivilege&>(*revoke);
  auto& toGrant = static_cast<CDatabasePrivilege&>(*grant);
  toRevoke.m_nHeld = kCreateIn & ~held & ~grantable;
  toGrant.m_nHeld = held & ~kCreateIn;
  toGrant.m_nGrantable = grantable;
  if (toRevoke.m_nHeld) toRevoke.WriteDdl(script, true, false, 0);
  if (toGrant.m_nHeld || toGrant.m_nGrantable) toGrant.WriteDdl(script, false, true, 0);
}

}  // namespace morvane
