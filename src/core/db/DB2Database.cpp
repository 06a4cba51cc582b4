/*
 * Creates DB2 model objects from kind flags, and supplies the database's explorer commands and the
 * privilege names. CreateObject maps one kind flag, or a whole constraint or entity mask, to the
 * matching DB2 class, and gives null for anything else. GetTools returns a static table ending
 * with an id of -1. GetPrivilegeName turns a privilege bit index into its DB2 keyword.
 */
#include "core/db/DB2Database.h"

namespace morvane {

std::unique_ptr<IDatabaseObject> CDB2Database::CreateObject(std::uint32_t kindFlag, IDatabaseObject* parent) {
  // Every object needs a parent, so a null parent gives null whatever the kind.
  if (!parent) return nullptr;
  if (kindFlag == kind::kPrivilege) return std::make_unique<CDB2DatabasePrivilege>(parent);
  if (kindFlag == kind::kSchema) return std::make_unique<CDB2DatabaseSchema>(parent);
  // True when kindFlag has at most one bit set: 0x04 & 0x03 = 0, but 0x06 & 0x05 = 0x04. Zero also
  // passes this test, but it then matches no mask below.
  const bool single = (kindFlag & (kindFlag - 1)) == 0;
  // Accepts the whole constraints mask, or exactly one bit inside it; a mix of bits that is not
  // the full mask gives null.
  if (kindFlag == kind::kConstraints || (single && (kindFlag & kind::kConstraints)))
    return std::make_unique<CDB2DatabaseConstraint>(kindFlag, parent);
  if (kindFlag == kind::kEntities || (single && (kindFlag & kind::kAnyEntity)))
    return std::make_unique<CDB2DatabaseEntity>(kindFlag, parent);
  return nullptr;
}

// The array is static, so callers may keep the pointer; they walk it until nId is -1.
const CDB2Database::TTool* CDB2Database::GetTools() {
  static const TTool tools[] = {
      {32875, u"Recover Invalid Objects", 0x100},
      {32876, u"Drop Invalid Objects", 0x10101},
      {32995, u"Insert Values", 0x10100},
      {32877, u"Delete Values", 0x10001},
      {32878, u"Export Tables", 0x10000},
      {32879, u"Import Tables", 0x10000},
      {32880, u"Load Tables", 0x10000},
      {32881, u"Reorganize Tables", 0x10000},
      {32882, u"Runstats Tables", 0x10001},
      {32886, u"Create Foreign Keys And Triggers", 0},
      {32885, u"Drop Foreign Keys And Triggers", 0},
      {-1, nullptr, 0},
  };
  return tools;
}

StringView CDB2DatabasePrivilege::GetPrivilegeName(int bit) const {
  static const char16_t* const names[] = {
      u"WITH GRANT OPTION", u"CONTROL", u"BINDADD", u"CONNECT", u"CREATETAB", u"CREATE_EXTERNAL_ROUTINE",
      u"CREATE_NOT_FENCED_ROUTINE", u"IMPLICIT_SCHEMA", u"DBADM", u"LOAD", u"QUIESCE_CONNECT", u"ALTERIN",
      u"CREATEIN", u"DROPIN", u"USAGE", u"ALTER", u"DELETE", u"INDEX", u"INSERT", u"REFERENCES", u"SELECT",
      u"UPDATE", u"EXECUTE", u"BIND", u"USE", u"PASSTHRU",
  };
  // An index outside the table gives an empty name instead of reading past the array.
  if (bit < 0 || bit >= static_cast<int>(std::size(names))) return u"";
  return names[bit];
}

}  // namespace morvane
