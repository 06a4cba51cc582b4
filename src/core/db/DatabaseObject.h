// The in-memory model of one connected database: a tree of objects rooted in a database
// object, with schemas under it, tables, views, sequences, routines and the like under the
// schemas, and constraints, indexes and privileges under those.
//
// Every object carries one kind flag; masks of kinds drive lookup and the load options.
// Children are owned and kept sorted by name (identifier rules: quotes that delimit a name are
// not part of it, and letters compare without case unless case-sensitive names are set in the
// database's options snapshot), so lookup is a binary search. Siblings are unique by name
// whatever their kind.
//
// The model has no locks: one thread at a time loads, changes or reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/DatePattern.h"
#include "core/base/Options.h"
#include "core/base/Text.h"

namespace morvane {

class CTokenScanner;
class CDatabaseBase;
class CDatabaseSchema;
class CDatabaseEntity;

// Object kinds (one per object) and the masks made of them.
namespace kind {
inline constexpr std::uint32_t kPrimaryKey = 0x2;
inline constexpr std::uint32_t kUniqueIndex = 0x4;
inline constexpr std::uint32_t kIndex = 0x8;
inline constexpr std::uint32_t kCheck = 0x10;
inline constexpr std::uint32_t kForeignKey = 0x20;
inline constexpr std::uint32_t kPrivilege = 0x40;
inline constexpr std::uint32_t kTablespace = 0x80;
inline constexpr std::uint32_t kDistinctType = 0x100;
inline constexpr std::uint32_t kSequence = 0x200;
inline constexpr std::uint32_t kTable = 0x400;
inline constexpr std::uint32_t kAlias = 0x800;
inline constexpr std::uint32_t kView = 0x1000;
inline constexpr std::uint32_t kTrigger = 0x2000;
inline constexpr std::uint32_t kFunction = 0x4000;
inline constexpr std::uint32_t kProcedure = 0x8000;
inline constexpr std::uint32_t kComment = 0x10000;  // load option only
inline constexpr std::uint32_t kSchema = 0x20000;
inline constexpr std::uint32_t kDatabase = 0x40000;
inline constexpr std::uint32_t kCursor = 0x400000;
inline constexpr std::uint32_t kLoopName = 0x800000;
inline constexpr std::uint32_t kTemporaryTable = 0x1000000;
inline constexpr std::uint32_t kInvalidOnly = 0x8000000;    // load option only
inline constexpr std::uint32_t kSystemCatalog = 0x20000000; // load option only

inline constexpr std::uint32_t kConstraints = 0x3E;
inline constexpr std::uint32_t kEntities = 0xFF00;
inline constexpr std::uint32_t kRoutines = 0xC000;
// Kinds that live under a schema as entities, script-local kinds included.
inline constexpr std::uint32_t kAnyEntity = kEntities | kTablespace | kDistinctType | kSequence | kCursor |
                                            kLoopName | kTemporaryTable;
}  // namespace kind

// One column of a table, view or alias, one parameter of a routine, or a data type being
// worked on. Not a tree object: its entity owns it.
struct CDatabaseColumn {
  // Type codes that ODBC does not define.
  static constexpr std::int16_t kDistinct = -251;      // a distinct type, named by m_strTypeName
  static constexpr std::int16_t kNoType = -252;        // nothing is written
  static constexpr std::int16_t kUnrecognised = -253;  // initial value while parsing

  // Parameter modes (low bits of m_nParamFlags).
  static constexpr std::uint16_t kModeIn = 1;
  static constexpr std::uint16_t kModeOut = 2;
  static constexpr std::uint16_t kModeInOut = 3;
  static constexpr std::uint16_t kModeMask = 3;

  String m_strName;
  std::uint32_t m_nLength = 0;   // length or precision
  std::int16_t m_nType = kUnrecognised;
  std::int16_t m_nScale = 0;
  bool m_bNullable = true;
  bool m_bPrecisionGiven = false;  // a "(...)" followed the type word
  std::uint16_t m_nParamFlags = 0;
  std::uint8_t m_nIdentity = 0;  // bit 0: identity column
  std::uint8_t m_nKeySequence = 0;  // position in the primary key, 0 when not a key column
  String m_strAttributes;  // "FOR BIT DATA ", "DEFAULT %s ", identity and generated clauses
  String m_strTypeName;    // the distinct type's name when m_nType is kDistinct
  String m_strRemarks;
  String m_strDefault;
  std::int32_t m_nPosition = 0;
};

class IDatabaseObject {
 public:
  virtual ~IDatabaseObject();
  IDatabaseObject(const IDatabaseObject&) = delete;
  IDatabaseObject& operator=(const IDatabaseObject&) = delete;

  // The name as it is written in SQL (delimited when it is not a plain upper-case identifier).
  // Set it before the object is attached: siblings are kept sorted by it.
  String m_strName;
  std::uint32_t m_nKind = 0;

  IDatabaseObject* GetParent() const { return m_pParent; }
  const std::vector<std::unique_ptr<IDatabaseObject>>& GetChildren() const { return m_children; }
  std::size_t GetChildCount() const { return m_children.size(); }
  bool IsKind(std::uint32_t mask) const { return (m_nKind & mask) != 0; }

  // Reads the kind keywords at the reader's position and sets the kind; false when none fits.
  virtual bool ParseKind(CTokenScanner& reader);
  // "TABLE", "PRIMARY KEY"...
  virtual StringView GetKindName() const;
  // The privileges that can be granted on an object of this kind (bits of the privilege table).
  virtual std::uint64_t GetPrivilegeMask() const { return 0; }
  // How a change of this object affects a dependent of `dependentKind`: 0 not, 1 it must be
  // checked, 2 it must be recreated.
  virtual int GetDependencyImpact(std::uint32_t dependentKind) const;
  // Appends the model objects this object refers to; returns how many were added.
  virtual int CollectReferences(std::vector<IDatabaseObject*>& list) const;
  virtual StringView GetRemarks() const { return {}; }
  // Appends the DROP and/or CREATE statements of this object (with its comments) to `script`,
  // with the script conventions of its database. Kinds without DDL write nothing. `options`
  // are the writer options of the caller (for the database: the kinds to write and flags).
  virtual void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options);

  // Qualified-name modes.
  enum : int { kQualifyUnlessCurrent = 0, kQualifyAlways = 1, kNoSchema = 2 };
  // The dotted name from the schema down to this object ("SCH.T", "SCH.T.PK"); the database
  // itself is never part of it. The schema is left out in mode 2, and in mode 0 when it is the
  // database's current schema. `prefix` is put in front.
  String GetQualifiedName(int mode = kQualifyAlways, StringView prefix = {}) const;
  // The object's text for the explorer and definition trees: indent, kind word in lower case and
  // the qualified name without quotes; for a table its row count and (unless described against
  // `pOther`) its keys, for a view the objects it refers to, indented further; then the remarks.
  virtual void DescribeForTree(String& out, StringView indent, const IDatabaseObject* pOther = nullptr) const;

  // Inserts `object` (whose parent is set) into its parent's sorted children. Returns the object
  // attached, or nothing when a sibling of that name exists (the object is then deleted). With
  // `addCreatorGrant`, and privileges loaded, a current user without DBADM and privileges that
  // can be granted on the kind, a privilege child "USER <current user>" records what the creator
  // holds implicitly: CONTROL and WITH GRANT OPTION held with the rest grantable when the kind
  // has them, else the low word held and the high word grantable.
  static IDatabaseObject* Attach(std::unique_ptr<IDatabaseObject> object, bool addCreatorGrant = false);
  // Removes and returns the child `child` (nothing when it is not a child of this object).
  std::unique_ptr<IDatabaseObject> Detach(const IDatabaseObject* child);
  // Removes, depth first from the last child, every descendant of the kind of `pattern` whose
  // name equals `pattern`'s without regard to case; returns how many were removed.
  int RemoveMatching(const IDatabaseObject& pattern);
  // Recomputes derived data (alias and view columns; the database's post-load pass).
  virtual void Refresh() {}

  CDatabaseBase* GetDatabase() const;
  // The enclosing schema (a schema is its own; the database has none).
  CDatabaseSchema* GetSchema() const;

  // Children lookup by exact name (identifier rules); nothing when absent.
  IDatabaseObject* FindChild(StringView name) const;
  // The children whose names begin with `prefix` (identifier rules), in order.
  std::pair<std::size_t, std::size_t> FindChildrenWithPrefix(StringView prefix) const;

 protected:
  IDatabaseObject(std::uint32_t nKind, IDatabaseObject* pParent) : m_nKind(nKind), m_pParent(pParent) {}
  bool CaseSensitive() const;
  // The case rule and quote character of the database's options snapshot.
  std::pair<bool, char16_t> NameRules() const;

 private:
  friend class CDatabaseBase;
  std::size_t LowerBound(StringView name, bool caseSensitive, char16_t quote) const;

  IDatabaseObject* m_pParent = nullptr;
  std::vector<std::unique_ptr<IDatabaseObject>> m_children;
};

// Table-like and routine-like objects: anything with a definition text and optional columns.
class CDatabaseEntity : public IDatabaseObject {
 public:
  CDatabaseEntity(std::uint32_t nKind, IDatabaseObject* pParent) : IDatabaseObject(nKind, pParent) {}

  String m_strDefinition;
  String m_strRemarks;
  std::vector<CDatabaseColumn> m_columns;

  bool ParseKind(CTokenScanner& reader) override;
  StringView GetKindName() const override;
  std::uint64_t GetPrivilegeMask() const override;
  int GetDependencyImpact(std::uint32_t dependentKind) const override;
  int CollectReferences(std::vector<IDatabaseObject*>& list) const override;
  StringView GetRemarks() const override { return m_strRemarks; }
  void DescribeForTree(String& out, StringView indent, const IDatabaseObject* pOther = nullptr) const override;
  void Refresh() override;

  // The kind word the definition text uses: "TABLE" for a summary table written as
  // CREATE [SUMMARY] TABLE ... AS (, else the kind name.
  StringView GetDdlKindName() const;
  // DROP and/or CREATE of the entity with the script conventions of its database: the table
  // with its columns and clauses, the sequence with its attributes, every other kind by its
  // definition text; then its comments.
  void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) override;
  // The COMMENT ON statements of the entity and its columns that have remarks; with `bDrop`
  // they clear the remarks ("IS ''") instead.
  void WriteComments(String& script, bool bDrop);
  // The dialect's pieces of the CREATE text: what follows a table's column list (leading
  // blank included) and a sequence's (or identity column's) attributes.
  virtual String GetTableClauses() const;
  virtual String GetSequenceAttributes() const { return {}; }
  // Whether the table is created WITH RESTRICT ON DROP (dropping it first takes that away).
  virtual bool RestrictsDrop() const { return false; }
  // The catalog cardinality; negative when unknown.
  virtual std::int64_t GetRowCount() const { return -1; }
  // The column of that name (identifier rules), or nothing.
  const CDatabaseColumn* FindColumn(StringView name) const;

  // Marked invalid by the catalog (cleared by the post-load pass).
  bool m_bInvalid = false;
};

// Primary key, unique index, index, check, foreign key.
class CDatabaseConstraint : public IDatabaseObject {
 public:
  static constexpr std::uint8_t kEnforced = 1;
  static constexpr std::uint8_t kQueryOptimization = 2;

  CDatabaseConstraint(std::uint32_t nKind, IDatabaseObject* pParent) : IDatabaseObject(nKind, pParent) {}

  String m_strDefinition;
  String m_strRemarks;
  String m_strRelated;  // foreign key: the parent key it refers to, when known
  std::uint8_t m_nFlags = 0;

  bool ParseKind(CTokenScanner& reader) override;
  StringView GetKindName() const override;
  std::uint64_t GetPrivilegeMask() const override;
  int GetDependencyImpact(std::uint32_t dependentKind) const override;
  int CollectReferences(std::vector<IDatabaseObject*>& list) const override;
  StringView GetRemarks() const override { return m_strRemarks; }
  // ALTER TABLE ... ADD/DROP for keys and constraints, CREATE/DROP INDEX for indexes; then the
  // comment.
  void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) override;
  // "COMMENT ON INDEX" or "COMMENT ON CONSTRAINT" when there are remarks; with `bDrop` the
  // remarks are cleared instead.
  void WriteComments(String& script, bool bDrop);
};

// One grantee's privileges on its parent object. Named "PUBLIC", "USER <name>" or "GROUP <name>".
class CDatabasePrivilege : public IDatabaseObject {
 public:
  explicit CDatabasePrivilege(IDatabaseObject* pParent) : IDatabaseObject(kind::kPrivilege, pParent) {}

  std::uint32_t m_nHeld = 0;       // bits of the privilege table
  std::uint32_t m_nGrantable = 0;  // held WITH GRANT OPTION

  enum class EGrantee { Public, User, Group };
  // "PUBLIC", "USER <name>", "GROUP <name>".
  static String GranteeName(EGrantee type, StringView name);

  StringView GetKindName() const override;
  int GetDependencyImpact(std::uint32_t) const override { return 0; }
  // PUBLIC's privilege on a schema (DB2 grants CREATEIN implicitly there).
  bool IsPublicOnSchema() const;
  // REVOKE (drop) and GRANT (create) statements of the held and grantable privileges.
  void WriteDdl(String& script, bool bDrop, bool bCreate, std::uint32_t options) override;
  // The object part of the statements: "T", "INDEX I", "FUNCTION F(INTEGER)", "DATABASE";
  // empty for a schema without a name.
  String GetObjectPart() const;
  // The grantee in SQL: "PUBLIC", "USER <name>", "GROUP <name>" (the name delimited when needed).
  String GetGrantee() const;
  // The name of privilege bit `bit` ("SELECT"); empty outside the table.
  virtual StringView GetPrivilegeName(int bit) const;
};

// References that need the SQL parser and name resolution (views, triggers, routines, view
// columns). The database works without one: it then knows only what its own fields say.
class IReferenceResolver {
 public:
  virtual ~IReferenceResolver() = default;
  // Appends the model objects named in `object`'s definition text; returns how many.
  virtual int CollectReferences(const IDatabaseObject& object, std::vector<IDatabaseObject*>& list) = 0;
  // Rebuilds a view's column list from its definition; false when it could not.
  virtual bool ResolveViewColumns(CDatabaseEntity& view, std::vector<CDatabaseColumn>& columns) = 0;
};

}  // namespace morvane
