// The DB2 dialect of the model: the database with its object factory and literals, the
// schema's DB2 data types, table and sequence attributes, constraint flags and privilege names.
#pragma once

#include <optional>

#include "core/db/DatabaseBase.h"

namespace morvane {

class CDB2DatabaseSchema : public CDatabaseSchema {
 public:
  using CDatabaseSchema::CDatabaseSchema;
  using CDatabaseSchema::ParseType;

  bool ParseType(CDatabaseColumn& column, CTokenScanner& reader) const override;
  String FormatType(const CDatabaseColumn& column) const override;
  String FormatParameterType(const CDatabaseColumn& parameter) const override;
  void ResolveType(CDatabaseColumn& out, const CDatabaseColumn& type) const override;
  void ResolveTypePrecision(CDatabaseColumn& out, const CDatabaseColumn& type) const override;
  bool TypesCompatible(const CDatabaseColumn& target, const CDatabaseColumn& source) const override;
  bool InferExpressionType(CTokenScanner& reader, CDatabaseColumn& out) const override;
  bool ParseRoutineHeader(CTokenScanner& reader, CDatabaseEntity& routine, String* pSchema = nullptr) const override;
  bool ParseArgumentList(CTokenScanner& reader, std::vector<CDatabaseColumn>& parameters) const override;

  // The type word of a type code ("VARCHAR"); empty for a distinct type or no type.
  static StringView TypeWord(std::int16_t type);
  // The one code of a type that has several (DATE 91 -> 9, BLOB -98 -> -4, ...).
  static std::int16_t NormalizeTypeCode(std::int16_t type);
};

// DB2 table attributes and the identity/sequence attribute block.
class CDB2DatabaseEntity : public CDatabaseEntity {
 public:
  using CDatabaseEntity::CDatabaseEntity;

  // Table flags.
  static constexpr std::uint8_t kDataCaptureChanges = 0x01;
  static constexpr std::uint8_t kNotLoggedInitially = 0x02;
  static constexpr std::uint8_t kValueCompression = 0x04;
  static constexpr std::uint8_t kRestrictOnDrop = 0x08;
  static constexpr std::uint8_t kNoCycle = 0x10;
  static constexpr std::uint8_t kNoOrder = 0x20;

  std::int64_t m_nRowCount = -1;  // catalog cardinality; -1 when unknown
  TDateTime m_statsTime;          // all zero when the catalog has none
  std::optional<String> m_strTablespace;
  std::optional<String> m_strIndexTablespace;
  std::optional<String> m_strLongTablespace;
  // DB2's own defaults: a sequence or identity column neither cycles nor orders unless told to.
  std::uint8_t m_nTableFlags = kNoCycle | kNoOrder;
  // Identity column or sequence.
  std::int16_t m_nSequenceType = 4;  // INTEGER
  std::optional<std::int64_t> m_nStart;  // none: no START WITH given
  std::int64_t m_nIncrement = 1;
  std::int64_t m_nMinValue = 1;
  std::int64_t m_nMaxValue = INT64_MAX;
  std::int64_t m_nCache = 20;

  std::int64_t GetRowCount() const override { return m_nRowCount; }
  // " DATA CAPTURE CHANGES", " NOT LOGGED INITIALLY", " VALUE COMPRESSION", " WITH RESTRICT ON
  // DROP", " IN ts", " INDEX IN ts", " LONG IN ts", then the organisation clauses.
  String GetTableClauses() const override;
  // " START WITH n", " INCREMENT BY n", " MINVALUE n", " MAXVALUE n", " CACHE n" / " NO CACHE",
  // " CYCLE", " ORDER", each only when it differs from what DB2 assumes without it.
  String GetSequenceAttributes() const override;
  bool RestrictsDrop() const override { return (m_nTableFlags & kRestrictOnDrop) != 0; }
};

// DB2 constraints are created ENFORCED with ENABLE QUERY OPTIMIZATION.
class CDB2DatabaseConstraint : public CDatabaseConstraint {
 public:
  CDB2DatabaseConstraint(std::uint32_t nKind, IDatabaseObject* pParent) : CDatabaseConstraint(nKind, pParent) {
    m_nFlags = kEnforced | kQueryOptimization;
  }
};

class CDB2DatabasePrivilege : public CDatabasePrivilege {
 public:
  using CDatabasePrivilege::CDatabasePrivilege;
  StringView GetPrivilegeName(int bit) const override;
};

class COdbcConnection;

class CDB2Database : public CDatabaseBase {
 public:
  CDB2Database() = default;

  // Fills the (cleared) model from the DB2 catalog of `connection`: the kinds of `loadMask`,
  // with privileges and comments as `detailMask` says (bits of the kind flags). The schemas
  // come from the connection string's SID (blank-separated list), else every non-system
  // schema, else the CURRENT SQLID schema. Older catalogs are read through fallback queries.
  // Database failures that no fallback covers propagate as COdbcException.
  void Load(COdbcConnection& connection, std::uint32_t loadMask, std::uint32_t detailMask);
  // How many catalog queries the last Load sent (fallback retries included).
  int m_nCatalogQueries = 0;

  // Reads a CREATE statement of an entity into `object` (whose parent, when set, is its
  // schema): the kind from the keywords, the name (its schema part to `pSchema`), a routine's
  // parameters, sequence attributes, table clauses and the routine clauses DB2 writes. The
  // statement becomes the definition text; a table keeps its organisation clause there. False
  // when a clause is not understood; `pStopped` then tells where reading stopped.
  bool ParseDdl(StringView statement, CDB2DatabaseEntity& object, String* pSchema = nullptr,
                std::size_t* pStopped = nullptr) const;

  std::unique_ptr<IDatabaseObject> CreateObject(std::uint32_t kind, IDatabaseObject* parent) override;
  String WriteLiteral(const COdbcColumn& value) const override;

  struct TTool {
    int nId;
    const char16_t* pszCaption;
    std::uint32_t nOptions;
  };
  // The commands the database offers to the explorer; the list ends with an id of -1.
  static const TTool* GetTools();

  String m_strDefaultTablespace = u"USERSPACE1";
};

}  // namespace morvane
