// CDB2Database::Load: the model filled from the DB2 catalog (SYSIBM views), one section per
// object kind, each read with one query over every selected schema, with the fallback texts
// for older catalogs. Values pasted into the queries are written as SQL literals; every value
// is read as the driver's own text, so numbers and timestamps never pass through the user's
// display formats.
#include <algorithm>
#include <functional>
#include <map>

#include "core/base/ConnectionString.h"
#include "core/db/DB2Database.h"
#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"
#include "core/db/odbc/OdbcRecordset.h"

namespace morvane {

namespace {

using model::QuoteStringLiteral;

// Replaces every occurrence from left to right and resumes after the inserted text, so a
// replacement that contains `from` is not matched again. An empty `from` returns at once, because
// find would match it at every position forever.
void ReplaceAll(String& text, StringView from, StringView to) {
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != String::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Every "%s" of `format` in turn replaced by the next value, in one pass: a value that itself
// contains "%s" (a schema name) is never filled again.
String Fill(StringView format, std::initializer_list<StringView> values) {
  // Values beyond the count of "%s" are ignored, and a "%s" beyond the count of values stays as
  // written. Example: Fill("a %s b %s", {"X"}) gives "a X b %s", which is how a template keeps a
  // placeholder for a later fill.
  String out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Drops trailing white space only, so "NOT LOGGED COMPACT " becomes "NOT LOGGED COMPACT" after
// clauses that each end with a space.
void TrimEnd(String& text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
}

// One row of a catalog query, read by column name.
class CRow {
 public:
  // Holds the recordset by reference, so one CRow made before the first fetch reads whichever row
  // the recordset is on. It must not outlive that recordset.
  explicit CRow(const COdbcRecordset& rs) : m_rs(rs) {}
  std::optional<String> Get(StringView name) const {
    const COdbcColumn& c = Column(name);
    // A SQL NULL comes back as nullopt, which Text, Trimmed and Is then read as an empty string.
    if (c.IsNull()) return std::nullopt;
    return String(c.GetText());
  }
  // The column of that name; the lookup by name is made once per name and result set.
  const COdbcColumn& Column(StringView name) const {
    // The cache key is compared by pointer, not by text, so the same name written as two separate
    // literals just takes two entries that both resolve to the same column.
    for (const auto& [key, index] : m_cache)
      if (key == name.data()) return m_rs.GetColumn(index);
    const COdbcColumn& c = m_rs.Column(name);  // throws when the result has no such column
    // The index is recorded only after the lookup by name has succeeded, so a missing column
    // throws without leaving a cache entry.
    m_cache.emplace_back(name.data(), static_cast<std::size_t>(m_rs.FindColumnIndex(name)));
    return c;
  }
  String Text(StringView name) const { return Get(name).value_or(String()); }
  String Trimmed(StringView name) const { return String(Trim(Text(name))); }
  // Reads the column's text as a signed 64-bit number; NULL and any text that is not a whole
  // number give nullopt.
  std::optional<std::int64_t> Int(StringView name) const {
    auto v = Get(name);
    if (!v) return std::nullopt;
    auto n = ParseInt64(*v);
    if (!n) {
      // Decimals from the catalog ("20.", "1.0") carry no fraction that matters.
      String t(Trim(*v));
      const std::size_t dot = t.find(u'.');
      if (dot != String::npos && t.find_first_not_of(u'0', dot + 1) == String::npos) n = ParseInt64(t.substr(0, dot));
    }
    return n;
  }
  // Compares the trimmed text exactly, case included, so CHAR padding such as "Y " still matches
  // "Y", and NULL matches only an empty value.
  bool Is(StringView name, StringView value) const { return Trimmed(name) == value; }
  // Asks the result set directly and bypasses the cache, so it reports a column that is present
  // even when its value is NULL, and it never throws.
  bool Has(StringView name) const { return m_rs.FindColumnIndex(name) >= 0; }

 private:
  const COdbcRecordset& m_rs;
  // Keyed by the address of the caller's name literal (every name passed is a literal).
  mutable std::vector<std::pair<const char16_t*, std::size_t>> m_cache;
};

// A failed query's SQLSTATE and the driver's part of its first message; both stay empty when the
// exception carried no error records, which still counts as a failure.
struct TFailure {
  String state;
  String message;
};

// Reads one section after another into m_db over a single connection. The sections share the
// schema filter, the second fragment and the routine map, so Run calls SessionFacts first and the
// routine sections before Privileges.
class CLoader {
 public:
  CLoader(CDB2Database& db, COdbcConnection& connection, std::uint32_t loadMask, std::uint32_t detailMask)
      : m_db(db), m_connection(connection), m_nLoad(loadMask), m_nDetail(detailMask) {}

  void Run();

 private:
  using TRowFn = std::function<void(const CRow&)>;
  // Runs `sql` and hands every row to `fn`; a failure comes back instead of being thrown.
  std::optional<TFailure> TryQuery(const String& sql, const TRowFn& fn);
  // Each call counts one catalog query even when Open then throws. Exceptions from Open, Move or
  // the row function are not caught here; TryQuery turns the ODBC ones into a failure.
  void Query(const String& sql, const TRowFn& fn) {
    ++m_db.m_nCatalogQueries;
    // DriverText makes every column arrive as the driver's own text, which CRow::Int and the
    // Stats_Time parsing rely on.
    COdbcRecordset rs(COdbcRecordset::EValueForm::DriverText);
    rs.Open(m_connection, Filled(sql));
    // One CRow serves every row, so its column-index cache is built on the first row and reused
    // for the rest of this result set.
    CRow row(rs);
    while (!rs.IsEOF()) {
      fn(row);
      rs.Move(SQL_FETCH_NEXT);
    }
  }
  // Queries are kept as templates: the fallbacks change the template, and the schema filter
  // (which holds names from outside) and the section's second fragment are filled in only
  // when a text is sent, so no substitution ever reaches inside a pasted value.
  String Filled(StringView tmpl) const { return Fill(tmpl, {m_strFilter, m_strSecond}); }
  // A mask of several kinds tests true when any one of them is set, as in Loads(kind::kSequence |
  // kind::kTable).
  bool Loads(std::uint32_t k) const { return (m_nLoad & k) != 0; }
  bool Details(std::uint32_t k) const { return (m_nDetail & k) != 0; }
  // Comments and the invalid-only filter are carried as bits of the load mask rather than as kinds
  // of object.
  bool Comments() const { return Loads(kind::kComment); }
  bool InvalidOnly() const { return Loads(kind::kInvalidOnly); }

  // Every catalog name goes through QuoteIdentifier before it is compared with the model or stored
  // in it, so lookups use the same form as the stored names.
  String Name(StringView raw) const { return QuoteIdentifier(raw); }
  CDatabaseSchema* Schema(StringView raw, bool create);
  // "SCHEMA.NAME" as the catalog writes it: the schema and the object's SQL name.
  std::pair<CDatabaseSchema*, String> Split(StringView qualified, bool createSchema);
  IDatabaseObject* FindEntity(StringView qualified, std::uint32_t mask);
  CDB2DatabaseEntity* AddEntity(std::uint32_t k, StringView qualified);

  void SessionFacts();
  void Schemas();
  void DistinctTypes();
  void Columns();
  void Checks();
  void ForeignKeys();
  void Sequences();
  void Views();
  void Indexes();
  void Aliases();
  void Triggers();
  void Procedures();
  void Functions();
  void Privileges();
  // A routine's parameter or result type from its catalog row ("" when the type is unknown).
  String RoutineType(const CDatabaseSchema& schema, const CRow& row, CDatabaseColumn* record);
  // Names a finished routine with its signature and attaches it; remembers its specific name.
  void FinishRoutine(std::unique_ptr<IDatabaseObject> routine, const String& rawName, const String& specific,
                     bool composed);

  CDB2Database& m_db;
  COdbcConnection& m_connection;
  // m_nLoad chooses which sections run; m_nDetail is read only by Privileges to choose which
  // grants are read.
  std::uint32_t m_nLoad, m_nDetail;
  // Schema names from the connection string's SID key, split on white space; the first one becomes
  // the current schema.
  std::vector<String> m_sid;
  // The session's CURRENT SQLID, trimmed; it serves as the schema filter and as the current schema
  // only when SID names no schema.
  String m_strSqlId;
  // The predicate that follows a schema column in a query, such as " = 'APP'" or " IN ('APP',
  // 'HR')"; it fills the first "%s" when the text is sent.
  String m_strFilter;
  // Set by Views, Triggers, Procedures and Privileges before they query. It keeps its value into
  // later sections, where a template with a single "%s" leaves it unused.
  String m_strSecond;  // the section's second "%s" fragment
  // Filled by FinishRoutine, so that Privileges can find a routine from a SYSRoutineAuth row,
  // which builds the same trimmed "SCHEMA.SPECIFIC" text.
  std::map<String, IDatabaseObject*> m_routines;  // "SCHEMA.SPECIFIC" (catalog form) -> routine
};

// Only COdbcException is caught, and rows handed to fn before the failure stay in the model. A
// retry may therefore deliver rows again; AddEntity and the duplicate-column test drop repeats of
// those.
std::optional<TFailure> CLoader::TryQuery(const String& sql, const TRowFn& fn) {
  try {
    Query(sql, fn);
    return std::nullopt;
  } catch (const COdbcException& e) {
    // The first record's message begins with what failed (the statement): keep the driver's part.
    if (e.Errors().empty()) return TFailure{};
    const COdbcError& first = e.Errors().front();
    // A negative prefix length counts as 0. Example: a prefix of 12 on a 50-character message
    // leaves its last 38 characters, and a prefix at or past the end leaves an empty message.
    const auto prefix = static_cast<std::size_t>(std::max(first.m_nPrefixLength, 0));
    return TFailure{first.m_strState, prefix < first.m_strMessage.size() ? first.m_strMessage.substr(prefix) : String()};
  }
}

// The raw name is quoted first, so FindSchema sees the model's form; with create false, an unknown
// schema gives nullptr.
CDatabaseSchema* CLoader::Schema(StringView raw, bool create) {
  const String name = Name(raw);
  if (CDatabaseSchema* s = m_db.FindSchema(name)) return s;
  if (!create) return nullptr;
  return static_cast<CDatabaseSchema*>(m_db.AddObject(kind::kSchema, &m_db, name));
}

// Splits at the first dot only. Example: "APP.ORDERS" gives schema APP and Name("ORDERS"). Without
// a dot the schema is nullptr, which every caller treats as not found.
std::pair<CDatabaseSchema*, String> CLoader::Split(StringView qualified, bool createSchema) {
  const std::size_t dot = qualified.find(u'.');
  if (dot == StringView::npos) return {nullptr, Name(qualified)};
  // Only the name part is trimmed here; the queries RTRIM the schema part themselves.
  return {Schema(qualified.substr(0, dot), createSchema), Name(Trim(qualified.substr(dot + 1)))};
}

// Never creates a schema, and returns nullptr when a child of that name exists but is not one of
// the kinds in `mask`.
IDatabaseObject* CLoader::FindEntity(StringView qualified, std::uint32_t mask) {
  auto [schema, name] = Split(qualified, false);
  if (!schema) return nullptr;
  IDatabaseObject* o = schema->FindChild(name);
  return o && o->IsKind(mask) ? o : nullptr;
}

// Creates the schema when needed, but refuses a name already used by any child of that schema,
// whatever its kind.
CDB2DatabaseEntity* CLoader::AddEntity(std::uint32_t k, StringView qualified) {
  auto [schema, name] = Split(qualified, true);
  if (!schema) return nullptr;
  if (schema->FindChild(name)) return nullptr;  // duplicate: dropped
  auto object = m_db.CreateObject(k, schema);
  if (!object) return nullptr;
  // Kind and name are set before Attach takes ownership of the object.
  object->m_nKind = k;
  object->m_strName = name;
  return static_cast<CDB2DatabaseEntity*>(IDatabaseObject::Attach(std::move(object)));
}

// --- 1. Session facts and the schema filter -------------------------------------------------
void CLoader::SessionFacts() {
  // UID and SID come from the connection string. A string that does not parse leaves both unset,
  // which means the server is asked for USER and m_sid stays empty.
  const auto parsed = CConnectionString::Parse(m_connection.GetConnectString());
  std::optional<String> uid, sid;
  if (parsed) {
    uid = parsed->Get(u"UID");
    sid = parsed->Get(u"SID");
  }
  // Only a UID with text skips the round trip to the server.
  if (uid && !Trim(*uid).empty()) {
    // DB2 folds authorization names to upper case at connect; the catalog holds them so.
    m_db.m_strCurrentUser = ToUpperAscii(Trim(*uid));
  } else {
    // Counted like any other catalog query; a NULL or missing result leaves m_strCurrentUser
    // unchanged.
    ++m_db.m_nCatalogQueries;
    COdbcRecordset rs(COdbcRecordset::EValueForm::DriverText);
    rs.Open(m_connection, u"VALUES(USER)");
    if (!rs.IsEOF() && !rs.GetColumn(0).IsNull()) m_db.m_strCurrentUser = String(Trim(rs.GetColumn(0).GetText()));
  }
  {
    // Always read, although only an empty m_sid makes use of it, for the filter or for the current
    // schema.
    ++m_db.m_nCatalogQueries;
    COdbcRecordset rs(COdbcRecordset::EValueForm::DriverText);
    rs.Open(m_connection, u"VALUES(CURRENT SQLID)");
    if (!rs.IsEOF() && !rs.GetColumn(0).IsNull()) m_strSqlId = String(Trim(rs.GetColumn(0).GetText()));
  }
  if (sid) {
    String current;
    // Splits on spaces, tabs, CR and LF. Runs of separators make no empty names, so "APP  HR"
    // gives two names.
    for (char16_t c : *sid) {
      if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
        if (!current.empty()) m_sid.push_back(std::move(current));
        current.clear();
      } else {
        current += c;
      }
    }
    if (!current.empty()) m_sid.push_back(std::move(current));
  }
  // Example: SID "APP HR" gives " IN ('APP', 'HR')", and a single name gives " = 'APP'". Each name
  // becomes a quoted SQL literal and is matched exactly as written, with no change of case.
  if (m_sid.size() == 1) {
    m_strFilter = u" = " + QuoteStringLiteral(m_sid[0]);
  } else if (m_sid.size() > 1) {
    m_strFilter = u" IN (" + QuoteStringLiteral(m_sid[0]);
    for (std::size_t i = 1; i < m_sid.size(); ++i) m_strFilter += u", " + QuoteStringLiteral(m_sid[i]);
    m_strFilter += u")";
  } else if (Loads(kind::kSchema)) {
    m_strFilter = Loads(kind::kSystemCatalog) ? u" LIKE '%'" : u" NOT LIKE 'SYS%'";
  } else {
    m_strFilter = u" = " + QuoteStringLiteral(m_strSqlId);
  }
}

// --- 2. Schemas -------------------------------------------------------------------------------
void CLoader::Schemas() {
  String sql = String(u"SELECT RTRIM(Name) AS Name FROM SYSIBM.SYSSchemata WHERE Name %s");
  // NULLID is left out together with the SYS schemas unless the system catalog is asked for.
  if (!Loads(kind::kSystemCatalog)) sql += u" AND Name NOT IN ('NULLID')";
  // Each row creates its schema when the model lacks it; the pointer returned is not kept here.
  Query(sql, [&](const CRow& row) { Schema(row.Text(u"Name"), true); });
  // The current schema is created even when the catalog returned no row for it.
  const String current = !m_sid.empty() ? m_sid[0] : m_strSqlId;
  m_db.m_pCurrentSchema = Schema(current, true);
}

// --- 3. Distinct types --------------------------------------------------------------------------
void CLoader::DistinctTypes() {
  // SourceType arrives unqualified, with CHARACTER shortened to CHAR, when the source lives in
  // SYSIBM or in the type's own schema, and as "SCHEMA.TYPE" otherwise. The WHERE drops rows
  // without a source type.
  const String sql = String(
      u"SELECT RTRIM(t.Schema) || '.' || RTRIM(t.Name) AS Name, CASE WHEN t.SourceSchema IN ('SYSIBM', t.Schema) "
      u"THEN CASE WHEN t.SourceType = 'CHARACTER' THEN 'CHAR' ELSE t.SourceType END ELSE RTRIM(t.SourceSchema) || "
      u"'.' || t.SourceType END AS SourceType, t.Length, t.Scale, t.Remarks FROM SYSIBM.SYSDataTypes t WHERE "
      u"t.Schema %s AND t.SourceType IS NOT NULL");
  Query(sql, [&](const CRow& row) {
    CDB2DatabaseEntity* type = AddEntity(kind::kDistinctType, row.Text(u"Name"));
    // A duplicate name or a failed create skips the row.
    if (!type) return;
    const String source = row.Trimmed(u"SourceType");
    CDatabaseColumn column;
    String text = source;
    // When the schema's parser knows the source type, the catalog's length and scale replace the
    // parsed ones and the type is written back in the model's format; otherwise the catalog text
    // is used as it stands.
    if (type->GetSchema()->ParseType(column, source)) {
      // A length is kept only within 0..UINT32_MAX and a scale only within the int16 range; any
      // other value, or none, leaves the parsed one.
      if (auto n = row.Int(u"Length"); n && *n >= 0 && *n <= UINT32_MAX) column.m_nLength = static_cast<std::uint32_t>(*n);
      if (auto n = row.Int(u"Scale"); n && *n >= INT16_MIN && *n <= INT16_MAX) column.m_nScale = static_cast<std::int16_t>(*n);
      text = type->GetSchema()->FormatType(column);
    }
    type->m_strDefinition = u"CREATE DISTINCT TYPE " + type->GetQualifiedName() + u" AS " + text;
    // WITH COMPARISONS is added unless the whole upper-cased source text equals one of these
    // words, so a qualified source such as "X.CLOB" still gets it.
    static const char16_t* const kNoComparison[] = {u"BLOB", u"CLOB", u"DBCLOB", u"LONG VARCHAR", u"LONG VARGRAPHIC",
                                                    u"DATALINK"};
    const String upper = ToUpperAscii(source);
    if (std::none_of(std::begin(kNoComparison), std::end(kNoComparison), [&](const char16_t* w) { return upper == w; }))
      type->m_strDefinition += u" WITH COMPARISONS";
    // Remarks are copied only when comments are loaded; NULL gives an empty string.
    if (Comments()) type->m_strRemarks = row.Text(u"Remarks");
  });
}

// --- 4. Tables and their columns ----------------------------------------------------------------
void CLoader::Columns() {
  // Cardinalities are BIGINT: read whole (INTEGER() would fail above 2^31 and lose every table).
  String sql = u"SELECT RTRIM(c.TBCreator) || '.' || RTRIM(c.TBName) AS TBName, c.Name, RTRIM(c.TypeName) AS "
               u"TypeName, c.LongLength, c.Scale, c.Nulls, c.CodePage, c.Default, c.KeySeq, c.Logged, c.Compact, "
               u"c.Compress, c.Generated, c.Identity, c.Remarks, t.Type AS TBType, t.TBSpace, t.Index_TBSpace, "
               u"t.Long_TBSpace, t.Data_Capture, t.Log_Attribute, t.Compression, t.DropRule, t.Card AS Card, "
               u"t.Stats_Time, t.Remarks AS TBRemarks FROM SYSIBM.SYSColumns c INNER JOIN SYSIBM.SYSTables t ON "
               u"c.TBCreator = t.Creator AND c.TBName = t.Name WHERE t.Type IN ('T'%s) AND t.Creator %s ORDER BY "
               u"c.TBCreator, c.TBName, c.ColNo";
  // Fills in the extra table types now and writes "%s" back into the second slot, which Fill does
  // not fill again, so the schema filter is still added when the text is sent. With views loaded
  // the test reads t.Type IN ('T', 'S', 'V').
  sql = Fill(sql, {Loads(kind::kView) ? u", 'S', 'V'" : u"", u"%s"});
  // Rows come ordered by table and column number, so owner and ownerName carry the current table
  // from row to row and are looked up again only when TBName changes.
  CDB2DatabaseEntity* owner = nullptr;
  String ownerName;
  auto fn = [&](const CRow& row) {
    const String tbName = row.Text(u"TBName");
    const bool isTable = row.Is(u"TBType", u"T");
    if (!owner || tbName != ownerName) {
      ownerName = tbName;
      // A table or view already in the model, for instance from an earlier attempt of this
      // section, is reused and its table-level fields are left alone.
      owner = static_cast<CDB2DatabaseEntity*>(FindEntity(tbName, kind::kTable | kind::kView));
      if (!owner) {
        // Only type 'T' becomes a table; 'S' and 'V' rows become views.
        owner = AddEntity(isTable ? kind::kTable : kind::kView, tbName);
        // A failed add leaves owner null, so the next row of that table tries the lookup again and
        // is dropped the same way.
        if (!owner) return;
        if (Loads(kind::kTablespace)) {
          if (auto v = row.Get(u"TBSpace")) owner->m_strTablespace = String(Trim(*v));
          if (auto v = row.Get(u"Index_TBSpace")) owner->m_strIndexTablespace = String(Trim(*v));
          if (auto v = row.Get(u"Long_TBSpace")) owner->m_strLongTablespace = String(Trim(*v));
        }
        // NoCycle and NoOrder are identity defaults; Sequences clears both and sets them again
        // from the catalog when it finds an identity row for this table.
        std::uint8_t flags = CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder;
        if (row.Is(u"Data_Capture", u"Y")) flags |= CDB2DatabaseEntity::kDataCaptureChanges;
        if (row.Is(u"Log_Attribute", u"1")) flags |= CDB2DatabaseEntity::kNotLoggedInitially;
        if (row.Is(u"Compression", u"V")) flags |= CDB2DatabaseEntity::kValueCompression;
        if (row.Is(u"DropRule", u"R")) flags |= CDB2DatabaseEntity::kRestrictOnDrop;
        owner->m_nTableFlags = flags;
        // Card is read from its text, so a BIGINT count beyond 2^31 survives whole.
        if (auto n = row.Int(u"Card")) owner->m_nRowCount = *n;
        if (auto t = row.Get(u"Stats_Time")) {
          // The driver's own text: "YYYY-MM-DD HH:MM:SS[.ffffff]" (or DB2's "-" and "." form).
          String v(Trim(*t));
          // Each of the six parts is a run of digits, and the single character after it is skipped
          // as a separator. An empty run parses as 0, so a short text leaves the later parts at 0.
          int parts[6] = {};
          std::size_t at = 0;
          for (int i = 0; i < 6 && at < v.size(); ++i) {
            std::size_t end = at;
            while (end < v.size() && v[end] >= u'0' && v[end] <= u'9') ++end;
            parts[i] = ParseInt32(v.substr(at, end - at)).value_or(0);
            at = end + 1;
          }
          owner->m_statsTime = TDateTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0};
          // Text left after the sixth part is the fraction: "123456" is padded to "123456000" and
          // stored as the nine-digit 123456000.
          if (at < v.size()) {
            String frac = v.substr(at);
            frac.resize(9, u'0');
            owner->m_statsTime.nFraction = static_cast<std::uint32_t>(ParseInt64(frac.substr(0, 9)).value_or(0));
          }
        }
        if (Comments()) owner->m_strRemarks = row.Text(u"TBRemarks");
        // These sequence defaults stand for a table without an identity; Sequences overwrites them
        // from an identity row.
        owner->m_nSequenceType = 4;
        owner->m_nStart = -1;
        owner->m_nIncrement = 1;
        owner->m_nMinValue = 1;
        owner->m_nMaxValue = INT64_MAX;
        owner->m_nCache = 20;
      }
    }
    if (!owner) return;
    CDatabaseColumn column;
    column.m_strName = Name(row.Text(u"Name"));
    // A column already present is skipped, so rows sent again by a retry add nothing.
    if (owner->FindColumn(column.m_strName)) return;
    owner->GetSchema()->ParseType(column, row.Trimmed(u"TypeName"));
    // A type the schema cannot parse is kept as a distinct type under its quoted name.
    if (column.m_nType == CDatabaseColumn::kUnrecognised) {
      column.m_nType = CDatabaseColumn::kDistinct;
      column.m_strTypeName = Name(row.Trimmed(u"TypeName"));
    }
    if (auto n = row.Int(u"LongLength"); n && *n >= 0 && *n <= UINT32_MAX) column.m_nLength = static_cast<std::uint32_t>(*n);
    if (auto n = row.Int(u"Scale"); n && *n >= INT16_MIN && *n <= INT16_MAX) column.m_nScale = static_cast<std::int16_t>(*n);
    column.m_bNullable = row.Is(u"Nulls", u"Y");
    // Only values from 1 to 255 are kept, so a column outside the primary key keeps its default;
    // Indexes orders the key columns by this value.
    if (auto n = row.Int(u"KeySeq"); n && *n > 0 && *n <= 255) column.m_nKeySequence = static_cast<std::uint8_t>(*n);
    String& a = column.m_strAttributes;
    const StringView word = CDB2DatabaseSchema::TypeWord(column.m_nType);
    // FOR BIT DATA is added for CHAR and VARCHAR with code page 0; a NULL code page is not equal
    // to 0 and adds nothing.
    if ((word == u"CHAR" || word == u"VARCHAR") && row.Int(u"CodePage") == 0) a += u"FOR BIT DATA ";
    if (auto d = row.Get(u"Default")) {
      column.m_strDefault = *d;
      // A call of a distinct type's cast function: name it as the model knows the type.
      const std::size_t open = d->find(u'(');
      IDatabaseObject* type = nullptr;
      // Example: the default "APP.MONEY(0)" has its parenthesis at 9, and "APP.MONEY" is looked up
      // as a distinct type; when found in the column's own schema the clause becomes the type's
      // model name followed by "(0) ". A text starting with '(' is left as written.
      if (open != String::npos && open > 0) {
        String fn(Trim(StringView(*d).substr(0, open)));
        // An unqualified name is looked up in the column's own schema, where any child of that
        // name is found and then dropped unless it is a distinct type.
        type = fn.find(u'.') != String::npos ? FindEntity(UnquoteIdentifier(fn), kind::kDistinctType)
                                             : owner->GetSchema()->FindChild(fn);
        if (type && !type->IsKind(kind::kDistinctType)) type = nullptr;
      }
      if (type) {
        // The type is named unqualified when it shares the table's schema and qualified otherwise;
        // everything after the parenthesis, the closing one included, is kept as written.
        const String typeName = type->GetSchema() == owner->GetSchema() ? type->m_strName : type->GetQualifiedName();
        a += u"DEFAULT " + typeName + u"(" + d->substr(open + 1) + u" ";
      } else {
        a += u"DEFAULT " + *d + u" ";
      }
    }
    if (row.Is(u"Logged", u"N")) a += u"NOT LOGGED ";
    if (row.Is(u"Compact", u"Y")) a += u"COMPACT ";
    if (row.Is(u"Compress", u"S")) a += u"COMPRESS SYSTEM DEFAULT ";
    if (row.Is(u"Identity", u"Y")) {
      // Generated 'A' gives ALWAYS; any other value, NULL included, gives BY DEFAULT.
      a += row.Is(u"Generated", u"A") ? u"GENERATED ALWAYS AS IDENTITY " : u"GENERATED BY DEFAULT AS IDENTITY ";
      column.m_nIdentity |= 1;
    }
    // Each clause above ends with a space; this drops the last one.
    TrimEnd(a);
    if (Comments()) column.m_strRemarks = row.Text(u"Remarks");
    // Positions count from 0 in the order the columns arrive, which the ORDER BY makes the
    // catalog's column order.
    column.m_nPosition = static_cast<std::int32_t>(owner->m_columns.size());
    owner->m_columns.push_back(std::move(column));
  };
  // Up to three more attempts follow. An error naming LOG_ATTRIBUTE replaces only that column with
  // a constant and tries once. Any other error replaces the compression and drop-rule columns,
  // then also Generated and Identity if that fails, and this last attempt may throw.
  auto failure = TryQuery(sql, fn);
  if (!failure) return;
  if (ToUpperAscii(failure->message).find(u"LOG_ATTRIBUTE") != String::npos) {
    // The constant keeps the alias, so row.Is("Log_Attribute") still finds its column and reads
    // '0', which sets no flag.
    ReplaceAll(sql, u"t.Log_Attribute", u"'0' AS Log_Attribute");
    TryQuery(sql, fn);  // a failure here ends the section without rows
    return;
  }
  // The constants set nothing: 'O' is not 'S', and 'N' is neither 'V' nor 'R'.
  ReplaceAll(sql, u"c.Compress", u"'O' AS Compress");
  ReplaceAll(sql, u"t.Compression", u"'N' AS Compression");
  ReplaceAll(sql, u"t.DropRule", u"'N' AS DropRule");
  if (!TryQuery(sql, fn)) return;
  // With Identity fixed at 'N', no column gets an identity clause on this last attempt.
  ReplaceAll(sql, u"c.Generated", u"CAST(NULL AS CHAR(1)) AS Generated");
  ReplaceAll(sql, u"c.Identity", u"'N' AS Identity");
  Query(sql, fn);
}

// --- 5. Check constraints and generated columns -------------------------------------------------
void CLoader::Checks() {
  // The table is named from the check row itself: a generated column's expression has no
  // table-constraint row, and the LEFT JOIN would leave its table unnamed.
  String sql = String(
      u"SELECT RTRIM(r.TBCreator) || '.' || RTRIM(r.TBName) AS TBName, r.Name, r.Type, CAST(r.Text AS Long "
      u"VarChar) AS Text, c.Remarks, c.Enforced, c.EnableQueryOpt FROM SYSIBM.SYSChecks r LEFT JOIN "
      u"SYSIBM.SYSTabConst c ON c.TBCreator = r.TBCreator AND c.TBName = r.TBName AND c.Name = r.Name WHERE "
      u"r.TBCreator %s AND r.Type <> 'O' ORDER BY r.TBCreator, r.TBName, r.Name");
  auto fn = [&](const CRow& row) {
    // Only tables are searched, so rows of views or of tables not in the model are skipped.
    auto* table = static_cast<CDB2DatabaseEntity*>(FindEntity(row.Text(u"TBName"), kind::kTable));
    if (!table) return;
    const String text = row.Text(u"Text");
    // The oldest catalogs have no check types: their retry writes 'C' in place of the column,
    // which leaves the result without a Type column; every row is then a check.
    if (row.Has(u"Type") && row.Is(u"Type", u"S")) {
      const std::size_t eq = text.find(u'=');
      if (eq == String::npos) return;
      const String columnName(Trim(StringView(text).substr(0, eq)));
      for (CDatabaseColumn& c : table->m_columns) {
        // Every column that CompareIdentifiers matches gets the clause, after a space when it
        // already has attributes.
        if (CompareIdentifiers(c.m_strName, columnName) != 0) continue;
        if (!c.m_strAttributes.empty()) c.m_strAttributes += u' ';
        c.m_strAttributes += u"GENERATED ALWAYS AS " + String(Trim(StringView(text).substr(eq + 1)));
      }
      return;
    }
    auto object = m_db.CreateObject(kind::kCheck, table);
    auto* check = static_cast<CDatabaseConstraint*>(object.get());
    check->m_strName = Name(row.Trimmed(u"Name"));
    // The check's text, wrapped in parentheses, is its definition. Enforced and EnableQueryOpt
    // come from the LEFT JOIN and stay unset when no table-constraint row matches.
    check->m_strDefinition = u"(" + text + u")";
    check->m_nFlags = (row.Is(u"Enforced", u"Y") ? CDatabaseConstraint::kEnforced : 0) |
                      (row.Is(u"EnableQueryOpt", u"Y") ? CDatabaseConstraint::kQueryOptimization : 0);
    if (Comments()) check->m_strRemarks = row.Text(u"Remarks");
    IDatabaseObject::Attach(std::move(object));
  };
  // First fallback: "c.En" matches both c.Enforced and c.EnableQueryOpt, giving "'Y' AS Enforced"
  // and "'Y' AS EnableQueryOpt", so every check is read with both flags set.
  if (!TryQuery(sql, fn)) return;
  ReplaceAll(sql, u"c.En", u"'Y' AS En");
  if (!TryQuery(sql, fn)) return;
  // Second fallback: every r.Type becomes 'C'. In the select list that column then has no name,
  // and in the WHERE 'C' <> 'O' holds for every row; a failure here is ignored.
  ReplaceAll(sql, u"r.Type", u"'C'");
  TryQuery(sql, fn);
}

// --- 6. Foreign keys ---------------------------------------------------------------------------
void CLoader::ForeignKeys() {
  String sql = String(
      u"SELECT r.RelName, r.ColCount, RTRIM(c.TBCreator) || '.' || c.TBName AS TBName, r.FKColNames, CASE WHEN "
      u"RTRIM(r.RefTBCreator) = RTRIM(c.TBCreator) THEN '' ELSE RTRIM(r.RefTBCreator) || '.' END || r.RefTBName AS "
      u"RefTBName, r.PKColNames, r.DeleteRule, r.UpdateRule, c.Remarks, c.Enforced, c.EnableQueryOpt FROM "
      u"SYSIBM.SYSRels r LEFT JOIN SYSIBM.SYSTabConst c ON c.TBCreator = r.Creator AND c.TBName = r.TBName AND "
      u"c.Name = r.RelName WHERE c.TBCreator %s ORDER BY c.TBCreator, c.TBName, r.RelName, r.ColCount");
  // Turns the catalog's space-separated column list into a comma list of model names, skipping
  // runs of spaces. Example: " CUSTID  REGION " gives Name("CUSTID") + ", " + Name("REGION").
  auto names = [&](StringView list) {
    String out;
    std::size_t at = 0;
    while (at < list.size()) {
      while (at < list.size() && list[at] == u' ') ++at;
      std::size_t end = at;
      while (end < list.size() && list[end] != u' ') ++end;
      if (end > at) {
        if (!out.empty()) out += u", ";
        out += Name(list.substr(at, end - at));
      }
      at = end;
    }
    return out;
  };
  auto fn = [&](const CRow& row) {
    // TBName is trimmed whole because the query does not RTRIM its table part.
    auto* table = FindEntity(String(Trim(row.Text(u"TBName"))), kind::kTable);
    if (!table) return;
    auto object = m_db.CreateObject(kind::kForeignKey, table);
    auto* key = static_cast<CDatabaseConstraint*>(object.get());
    key->m_strName = Name(row.Trimmed(u"RelName"));
    // RefTBName has no schema when the referenced table shares the child's schema, so the
    // reference is written unqualified; otherwise each part is named on its own.
    const String ref = row.Trimmed(u"RefTBName");
    const std::size_t dot = ref.find(u'.');
    const String refName = dot == String::npos ? Name(ref) : Name(ref.substr(0, dot)) + u"." + Name(ref.substr(dot + 1));
    String& d = key->m_strDefinition;
    d = u"(" + names(row.Text(u"FKColNames")) + u") REFERENCES " + refName + u"(" + names(row.Text(u"PKColNames")) + u")";
    const String del = row.Trimmed(u"DeleteRule");
    // DeleteRule C, N and R each write their clause, and any other value writes none; only
    // UpdateRule R writes an update clause.
    if (del == u"C") d += u" ON DELETE CASCADE";
    else if (del == u"N") d += u" ON DELETE SET NULL";
    else if (del == u"R") d += u" ON DELETE RESTRICT";
    if (row.Is(u"UpdateRule", u"R")) d += u" ON UPDATE RESTRICT";
    key->m_nFlags = (row.Is(u"Enforced", u"Y") ? CDatabaseConstraint::kEnforced : 0) |
                    (row.Is(u"EnableQueryOpt", u"Y") ? CDatabaseConstraint::kQueryOptimization : 0);
    if (Comments()) key->m_strRemarks = row.Text(u"Remarks");
    IDatabaseObject::Attach(std::move(object));
  };
  // Same fallback as the checks: both c.En columns become 'Y', and a second failure is ignored.
  if (!TryQuery(sql, fn)) return;
  ReplaceAll(sql, u"c.En", u"'Y' AS En");
  TryQuery(sql, fn);
}

// --- 7. Sequences and identity attributes --------------------------------------------------------
void CLoader::Sequences() {
  // For an identity, the dependency joins lead from the sequence to the table that holds the
  // identity column, and COALESCE gives that table's name; a plain sequence keeps its own name.
  const String sql = String(
      u"SELECT s.SeqType, COALESCE(RTRIM(c.TBCreator) || '.' || RTRIM(c.TBName),RTRIM(s.SeqSchema) || '.' || "
      u"RTRIM(s.SeqName)) AS SeqName, t.Name AS TypeName, s.Precision, s.Start, s.Increment, s.MinValue, "
      u"s.MaxValue, s.Cache, s.Cycle, s.Order FROM SYSIBM.SYSSequences s INNER JOIN SYSIBM.SYSDataTypes t ON "
      u"t.TypeID = s.DataTypeID LEFT JOIN SYSIBM.SYSDependencies d ON d.BSchema = s.SeqSchema AND d.BName = "
      u"s.SeqName LEFT JOIN SYSIBM.SYSColumns c ON c.TBCreator = d.DSchema AND c.TBName = d.DName AND c.Identity "
      u"= 'Y' WHERE s.SeqSchema %s");
  auto fn = [&](const CRow& row) {
    const String type = row.Trimmed(u"SeqType");
    CDB2DatabaseEntity* e = nullptr;
    // 'S' rows become sequences only when sequences are loaded, and 'I' rows update a table only
    // when tables are loaded; every other row is skipped.
    if (type == u"S" && Loads(kind::kSequence)) {
      e = AddEntity(kind::kSequence, row.Text(u"SeqName"));
      if (!e) return;
      e->m_strDefinition = u"CREATE SEQUENCE " + e->GetQualifiedName();
      CDatabaseColumn column;
      if (e->GetSchema()->ParseType(column, row.Trimmed(u"TypeName"))) {
        e->m_nSequenceType = column.m_nType;
        // The AS clause is written only when the type parses and differs from the 4 that Columns
        // gives tables by default; a Precision within range becomes the length before formatting.
        if (column.m_nType != 4) {
          if (auto p = row.Int(u"Precision"); p && *p >= 0 && *p <= UINT32_MAX)
            column.m_nLength = static_cast<std::uint32_t>(*p);
          e->m_strDefinition += u" AS " + e->GetSchema()->FormatType(column);
        }
      }
    } else if (type == u"I" && Loads(kind::kTable)) {
      // The identity's table must already be in the model, which Columns has filled before this
      // section runs.
      e = static_cast<CDB2DatabaseEntity*>(FindEntity(row.Text(u"SeqName"), kind::kTable));
      if (!e) return;
    } else {
      return;
    }
    if (auto n = row.Int(u"Start")) e->m_nStart = *n;
    // An increment or a cache of 0 is stored as 1.
    if (auto n = row.Int(u"Increment")) e->m_nIncrement = *n == 0 ? 1 : *n;
    if (auto n = row.Int(u"MinValue")) e->m_nMinValue = *n;
    if (auto n = row.Int(u"MaxValue")) e->m_nMaxValue = *n;
    if (auto n = row.Int(u"Cache")) e->m_nCache = *n == 0 ? 1 : *n;
    // Clears both defaults set by Columns, then sets each again only where the catalog says 'N'.
    e->m_nTableFlags &= static_cast<std::uint8_t>(~(CDB2DatabaseEntity::kNoCycle | CDB2DatabaseEntity::kNoOrder));
    if (row.Is(u"Cycle", u"N")) e->m_nTableFlags |= CDB2DatabaseEntity::kNoCycle;
    if (row.Is(u"Order", u"N")) e->m_nTableFlags |= CDB2DatabaseEntity::kNoOrder;
  };
  auto failure = TryQuery(sql, fn);
  if (!failure) return;
  // 42S02 ends the section quietly without the older query; any other failure tries the older
  // catalog form.
  if (failure->state == u"42S02") return;
  // The older form reads s.Type, takes Precision 0 and Start -1 as constants, turns a NULL
  // MinValue into 1, and follows the dependency rows in the other direction.
  const String older = String(
      u"SELECT s.Type AS SeqType, COALESCE(RTRIM(c.TBCreator) || '.' || RTRIM(c.TBName),RTRIM(s.SeqSchema) || '.' "
      u"|| RTRIM(s.SeqName)) AS SeqName, t.Name AS TypeName, INTEGER(0) AS Precision, -1 AS Start, s.Increment, "
      u"COALESCE(s.MinValue, 1) AS MinValue, s.MaxValue, s.Cache, s.Cycle, s.Order FROM SYSIBM.SYSSequences s "
      u"INNER JOIN SYSIBM.SYSDataTypes t ON t.TypeID = s.DataTypeID LEFT JOIN SYSIBM.SYSDependencies d ON "
      u"d.DSchema = s.SeqSchema AND d.DName = s.SeqName LEFT JOIN SYSIBM.SYSColumns c ON c.TBCreator = d.BSchema "
      u"AND c.TBName = d.BName AND c.Identity = 'Y' WHERE s.SeqSchema %s");
  try {
    Query(older, fn);
  } catch (const COdbcException& e) {
    // Only a missing-table error is ignored; anything else propagates out of Load.
    if (e.State() != u"42S02") throw;
  }
}

// --- 8. Views ----------------------------------------------------------------------------------
void CLoader::Views() {
  String sql = u"SELECT RTRIM(v.Creator) || '.' || RTRIM(v.Name) AS Name, v.SeqNo, CAST(v.Text AS Long VarChar) AS "
               u"Text, t.Remarks AS Remarks, v.Valid FROM SYSIBM.SYSViews v INNER JOIN SYSIBM.SYSTables t ON "
               u"t.Creator = v.Creator AND t.Name = v.Name WHERE v.Creator %s%s ORDER BY v.Creator, v.Name, v.SeqNo";
  // Example: with invalid-only set, the WHERE reads "v.Creator = 'APP' AND v.Valid = 'X'", so only
  // views marked 'X' are read.
  m_strSecond = InvalidOnly() ? u" AND v.Valid = 'X'" : u"";
  CDB2DatabaseEntity* view = nullptr;
  String current;
  auto fn = [&](const CRow& row) {
    const String name = row.Text(u"Name");
    // Rows of one view arrive in SeqNo order, so each later piece of its text is appended to the
    // first.
    if (view && name == current) {
      view->m_strDefinition += row.Text(u"Text");
      return;
    }
    current = name;
    // A view already made by Columns, or a table of that name, takes the definition; only a name
    // unknown to the model adds a view.
    view = static_cast<CDB2DatabaseEntity*>(FindEntity(name, kind::kView | kind::kTable));
    if (!view) view = AddEntity(kind::kView, name);
    if (!view) return;
    // The first piece replaces the definition instead of appending to it, so a retry does not
    // double text read by a failed attempt.
    view->m_strDefinition = row.Text(u"Text");
    if (Comments()) view->m_strRemarks = row.Text(u"Remarks");
    if (row.Is(u"Valid", u"X")) view->m_bInvalid = true;
  };
  // Clears the grouping state, so an attempt never appends to a view left over from the attempt
  // before.
  auto run = [&] {
    view = nullptr;
    current.clear();
    return TryQuery(sql, fn);
  };
  if (!run()) return;
  // Each "v.SeqNo" becomes 1: the select list gets an unread constant, and the last ORDER BY key
  // becomes position 1, the Name column.
  ReplaceAll(sql, u"v.SeqNo", u"1");
  if (!run()) return;
  ReplaceAll(sql, u"CAST(v.Text AS Long VarChar)", u"v.Text");
  run();
}

// --- 9. Indexes and table organisation ----------------------------------------------------------
void CLoader::Indexes() {
  // SYSChecks rows of type 'O' named RCT or RCT_OFLOW join only to an RCT index and supply its key
  // ranges. BLOK indexes are left out, and the descending IID order fixes the order of the
  // dimensions.
  const String sql = String(
      u"SELECT RTRIM(i.TBCreator) || '.' || RTRIM(i.TBName) AS TBName, i.Name, i.UniqueRule, i.Unique_ColCount, "
      u"i.ColNames, i.PctFree, i.MinPctUsed, i.IndexType, i.Reverse_Scans, i.User_Defined, CAST(c.Text AS Long "
      u"VarChar) AS KeyConstraint, c.Name AS KeyType, i.Remarks FROM SYSIBM.SYSIndexes i LEFT JOIN SYSIBM.SYSChecks c "
      u"ON c.TBCreator = i.TBCreator AND c.TBName = i.TBName AND c.Type = 'O' AND c.Name IN ('RCT', 'RCT_OFLOW') AND "
      u"i.IndexType = 'RCT' WHERE i.TBCreator %s AND i.IndexType <> 'BLOK' ORDER BY i.TBCreator, i.TBName, i.IID DESC");
  auto fn = [&](const CRow& row) {
    auto* table = static_cast<CDB2DatabaseEntity*>(FindEntity(row.Text(u"TBName"), kind::kTable | kind::kView));
    if (!table) return;
    // "+A-B+C": each name after its sign; a minus sign means descending.
    std::vector<std::pair<String, bool>> cols;
    const String list = row.Trimmed(u"ColNames");
    // Each entry starts with its sign. Example: "+A-B+C" gives A ascending, B descending and C
    // ascending.
    for (std::size_t at = 0; at < list.size();) {
      const bool desc = list[at] == u'-';
      std::size_t end = at + 1;
      while (end < list.size() && list[end] != u'+' && list[end] != u'-') ++end;
      cols.emplace_back(Name(list.substr(at + 1, end - at - 1)), desc);
      at = end;
    }
    // Example: columns A, B and C with Unique_ColCount 1 put A in the keys and B, C in INCLUDE. A
    // NULL count reads as -1, which keeps every column a key.
    const std::int64_t uniqueCount = row.Int(u"Unique_ColCount").value_or(-1);
    String keys, include;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      String& target = uniqueCount < 0 || static_cast<std::int64_t>(i) < uniqueCount ? keys : include;
      if (!target.empty()) target += u", ";
      target += cols[i].first;
      if (cols[i].second) target += u" DESC";
    }
    const String type = row.Trimmed(u"IndexType");
    // Each DIM row adds one dimension to the table's ORGANIZE BY. The first row gives "ORGANIZE BY
    // ((A))"; a second row with key B strips the final ')' and gives "ORGANIZE BY ((A), (B))".
    if (type == u"DIM") {
      String& d = table->m_strDefinition;
      // The prefix is 13 characters long; any definition that does not have this form is replaced.
      if (d.size() > 13 && d.compare(0, 13, u"ORGANIZE BY (") == 0 && d.back() == u')') {
        d.pop_back();
        d += u", (" + keys + u"))";
      } else {
        d = u"ORGANIZE BY ((" + keys + u"))";
      }
      return;
    }
    if (type == u"RCT") {
      // KeyConstraint: "C >= 1 AND C <= 100 AND ..." gives each column its STARTING/ENDING values.
      const String text = row.Text(u"KeyConstraint");
      String ranges;
      for (const auto& [name, desc] : cols) {
        (void)desc;
        String piece = name;
        // The name is searched in its unquoted form. An occurrence not followed by the operator is
        // passed over, and the search goes on after it.
        const String plain = UnquoteIdentifier(name);
        for (const auto& [op, word] : {std::pair<StringView, StringView>{u">=", u"STARTING"}, {u"<=", u"ENDING"}}) {
          std::size_t at = 0;
          while ((at = text.find(plain, at)) != String::npos) {
            std::size_t p = at + plain.size();
            while (p < text.size() && text[p] == u' ') ++p;
            // Example: the text "A >= 1 AND A <= 100" turns column A into "A STARTING 1 ENDING
            // 100"; each value runs up to the next space or ')'.
            if (text.compare(p, 2, op) == 0) {
              p += 2;
              while (p < text.size() && text[p] == u' ') ++p;
              std::size_t end = p;
              while (end < text.size() && text[end] != u' ' && text[end] != u')') ++end;
              piece += u" " + String(word) + u" " + text.substr(p, end - p);
              break;
            }
            at += plain.size();
          }
        }
        if (!ranges.empty()) ranges += u", ";
        ranges += piece;
      }
      table->m_strDefinition = u"ORGANIZE BY KEY SEQUENCE(" + ranges + u")";
      // An RCT_OFLOW row adds ALLOW OVERFLOW.
      if (row.Is(u"KeyType", u"RCT_OFLOW")) table->m_strDefinition += u" ALLOW OVERFLOW";
      return;
    }
    const String name = Name(row.Trimmed(u"Name"));
    const String rule = row.Trimmed(u"UniqueRule");
    // Keys first, then an optional INCLUDE, then PCTFREE, MINPCTUSED and CLUSTER, each followed by
    // a space that TrimEnd removes at the end.
    String definition = include.empty() ? u"(" + keys + u") " : u"(" + keys + u") INCLUDE (" + include + u") ";
    // PCTFREE is written for values from 0 up, MINPCTUSED only for values above 0.
    if (auto n = row.Int(u"PctFree"); n && *n >= 0) definition += u"PCTFREE " + FormatInt64(*n) + u" ";
    if (auto n = row.Int(u"MinPctUsed"); n && *n > 0) definition += u"MINPCTUSED " + FormatInt64(*n) + u" ";
    if (type == u"CLUS") definition += u"CLUSTER ";
    TrimEnd(definition);
    // Every object made from this row takes the row's remarks when comments are loaded.
    auto attach = [&](std::uint32_t k, const String& objectName, const String& text) {
      auto object = m_db.CreateObject(k, table);
      auto* c = static_cast<CDatabaseConstraint*>(object.get());
      c->m_strName = objectName;
      c->m_strDefinition = text;
      if (Comments()) c->m_strRemarks = row.Text(u"Remarks");
      IDatabaseObject::Attach(std::move(object));
    };
    if (rule == u"P") {
      // A primary-key index whose name starts with SQL gives an unnamed primary key over the
      // index's own key columns.
      if (row.Trimmed(u"Name").rfind(u"SQL", 0) == 0) {
        attach(kind::kPrimaryKey, String(), u"(" + keys + u")");
        return;
      }
      std::vector<const CDatabaseColumn*> keyColumns;
      // Otherwise the key is rebuilt from the columns' KeySeq values; stable_sort keeps the
      // catalog order among equal values, and the key takes the index's name.
      for (const CDatabaseColumn& c : table->m_columns)
        if (c.m_nKeySequence > 0) keyColumns.push_back(&c);
      std::stable_sort(keyColumns.begin(), keyColumns.end(),
                       [](const CDatabaseColumn* a, const CDatabaseColumn* b) { return a->m_nKeySequence < b->m_nKeySequence; });
      String pk;
      for (const CDatabaseColumn* c : keyColumns) {
        if (!pk.empty()) pk += u", ";
        pk += c->m_strName;
      }
      // Siblings are unique by name: the primary key comes first, a user-defined index of the
      // same name after it would be a duplicate.
      if (!table->FindChild(name)) attach(kind::kPrimaryKey, name, u"(" + pk + u")");
      // The index itself is attached only when User_Defined is nonzero and no child of that name
      // exists yet; a uniqueCount above 0 makes it unique.
      if (row.Int(u"User_Defined").value_or(0) != 0 && !table->FindChild(name))
        attach(uniqueCount > 0 ? kind::kUniqueIndex : kind::kIndex, name, definition);
      return;
    }
    // UniqueRule U gives a unique index; any other value except P gives a plain index.
    attach(rule == u"U" ? kind::kUniqueIndex : kind::kIndex, name, definition);
  };
  // The fallback reads no key ranges, keeps BLOK rows and sorts by IID ascending; its failure
  // propagates.
  if (!TryQuery(sql, fn)) return;
  Query(String(u"SELECT RTRIM(i.TBCreator) || '.' || RTRIM(i.TBName) AS TBName, i.Name, i.UniqueRule, "
               u"i.Unique_ColCount, i.ColNames, i.PctFree, 0 AS MinPctUsed, i.IndexType, 'N' AS Reverse_Scans, "
               u"i.User_Defined, CAST(NULL AS VARCHAR(255)) AS KeyConstraint, CAST(NULL AS VARCHAR(255)) AS KeyType, "
               u"i.Remarks FROM SYSIBM.SYSIndexes i WHERE i.TBCreator %s ORDER BY i.TBCreator, i.TBName, i.IID"),
        fn);
}

// --- 10. Aliases, 11. Triggers -------------------------------------------------------------------
void CLoader::Aliases() {
  // Aliases are the 'A' rows of SYSTables; the base schema is left out when it equals the alias's
  // own schema.
  Query(String(u"SELECT RTRIM(t.Creator) || '.' || RTRIM(t.Name) AS Name, CASE WHEN t.Base_Schema = t.Creator THEN "
               u"'' ELSE RTRIM(t.Base_Schema) || '.' END || t.Base_Name AS Base_Name, t.Remarks FROM SYSIBM.SYSTables "
               u"t WHERE t.Type = 'A' AND t.Creator %s ORDER BY t.Creator, t.Name;"),
        [&](const CRow& row) {
          CDB2DatabaseEntity* alias = AddEntity(kind::kAlias, row.Text(u"Name"));
          if (!alias) return;
          const String base = row.Trimmed(u"Base_Name");
          const std::size_t dot = base.find(u'.');
          // A qualified base is named part by part, and the definition is written as CREATE
          // SYNONYM.
          const String baseName =
              dot == String::npos ? Name(base) : Name(base.substr(0, dot)) + u"." + Name(base.substr(dot + 1));
          alias->m_strDefinition = u"CREATE SYNONYM " + alias->GetQualifiedName() + u" FOR " + baseName;
          if (Comments()) alias->m_strRemarks = row.Text(u"Remarks");
        });
}

void CLoader::Triggers() {
  // The trigger's name is built from its table's schema (TBCreator), so each trigger is filtered
  // by, and placed in, the schema of its table.
  String sql = u"SELECT RTRIM(t.TBCreator) || '.' || RTRIM(t.Name) AS Name, CAST(t.Text AS Long VarChar) AS Text, "
               u"t.Remarks FROM SYSIBM.SYSTriggers t WHERE t.TBCreator %s%s ORDER BY t.TBCreator, t.Name";
  m_strSecond = InvalidOnly() ? u" AND t.Valid = 'X'" : u"";
  auto fn = [&](const CRow& row) {
    CDB2DatabaseEntity* trigger = AddEntity(kind::kTrigger, row.Text(u"Name"));
    if (!trigger) return;
    trigger->m_strDefinition = row.Text(u"Text");
    if (Comments()) trigger->m_strRemarks = row.Text(u"Remarks");
  };
  // One fallback follows, without the CAST; its failure propagates.
  if (!TryQuery(sql, fn)) return;
  ReplaceAll(sql, u"CAST(t.Text AS Long VarChar)", u"t.Text");
  Query(sql, fn);
}

// --- 12. Procedures, 13. Functions ---------------------------------------------------------------
namespace suffix {
// One CASE piece: `column` compared with each value; any other value gives nothing.
String Case(StringView column, std::initializer_list<std::pair<StringView, StringView>> values) {
  // Example: Case("c.Fenced", {{"Y", " FENCED"}}) gives "CASE c.Fenced WHEN 'Y' THEN ' FENCED'
  // ELSE '' END". Values and texts are pasted as they are, so none may contain a quote.
  String out = u"CASE " + String(column);
  for (const auto& [value, text] : values) out += u" WHEN '" + String(value) + u"' THEN '" + String(text) + u"'";
  out += u" ELSE '' END";
  return out;
}
// A specific name that sorts between 'SQL00' and 'SQL99' adds nothing; any other name is written
// as " SPECIFIC name".
String Specific(StringView column) {
  return u"CASE WHEN " + String(column) + u" BETWEEN 'SQL00' AND 'SQL99' THEN '' ELSE ' SPECIFIC ' || " +
         String(column) + u" END";
}
// Writes EXTERNAL NAME 'class!implementation', with the class part only when present, and cuts the
// implementation at its first '('. A NULL implementation writes nothing.
const char16_t* const kExternalName =
    u"CASE WHEN c.Implementation IS NULL THEN '' ELSE ' EXTERNAL NAME ''' || CASE WHEN c.Class IS NULL OR c.Class = "
    u"'' THEN '' ELSE RTRIM(c.Class) || '!' END || CASE WHEN LOCATE('(', c.Implementation) > 0 THEN "
    u"SUBSTR(c.Implementation, 1, LOCATE('(', c.Implementation) - 1) ELSE RTRIM(c.Implementation) END || '''' END";
const char16_t* const kLanguage = u"CASE WHEN c.Language IS NULL THEN '' ELSE ' LANGUAGE ' || RTRIM(c.Language) END";
// GNRLNULL is spelled out as GENERAL WITH NULLS; any other style is written as stored.
const char16_t* const kParmStyle =
    u"CASE WHEN c.Parm_Style IS NULL THEN '' WHEN c.Parm_Style = 'GNRLNULL' THEN ' PARAMETER STYLE GENERAL WITH "
    u"NULLS' ELSE ' PARAMETER STYLE ' || RTRIM(c.Parm_Style) END";

// Starts with ')' to close the parameter list that the row loop writes, then adds each clause in
// turn; in the Case pieces an unlisted value adds nothing.
String Procedure() {
  String s = u"')' || " + Specific(u"c.SpecificName");
  // CHAR(c.Result_Sets) turns the count into text for the concatenation.
  s += u" || CASE WHEN c.Result_Sets <= 0 THEN '' ELSE ' DYNAMIC RESULT SETS ' || CHAR(c.Result_Sets) END";
  s += u" || " + String(kExternalName) + u" || " + kLanguage + u" || " + kParmStyle;
  s += u" || " + Case(u"c.Deterministic", {{u"N", u" NOT DETERMINISTIC"}, {u"Y", u" DETERMINISTIC"}});
  s += u" || " + Case(u"c.Fenced", {{u"Y", u" FENCED"}, {u"N", u" NOT FENCED"}});
  s += u" || " + Case(u"r.ThreadSafe", {{u"Y", u" THREADSAFE"}, {u"N", u" NOT THREADSAFE"}});
  s += u" || " + Case(u"c.NullCall", {{u"Y", u" CALLED ON NULL INPUT"}, {u"N", u" RETURNS NULL ON NULL INPUT"}});
  s += u" || " + Case(u"c.Contains_SQL", {{u"M", u" MODIFIES SQL DATA"}, {u"N", u" NO SQL"}, {u"C", u" CONTAINS SQL"},
                                          {u"R", u" READS SQL DATA"}});
  s += u" || " + Case(u"r.External_Action", {{u"E", u" EXTERNAL ACTION"}, {u"N", u" NO EXTERNAL ACTION"}});
  s += u" || " + Case(u"r.NewSavePointLevel", {{u"N", u" OLD SAVEPOINT LEVEL"}, {u"Y", u" NEW SAVEPOINT LEVEL"}});
  s += u" || " + Case(u"c.Program_Type", {{u"S", u" PROGRAM TYPE SUB"}, {u"M", u" PROGRAM TYPE MAIN"}});
  s += u" || " + Case(u"c.DBInfo", {{u"N", u" NO DBINFO"}, {u"Y", u" DBINFO"}});
  return s + u" AS Suffix";
}

// Origin Q makes the stored body the whole suffix. Otherwise the SPECIFIC piece is followed by one
// of three branches: a template (no implementation and no class), a sourced function (Origin U),
// or an external one. Only the external branch carries the clauses added below.
String Function() {
  const String variant = Case(u"c.Variant", {{u"Y", u" NOT DETERMINISTIC"}, {u"N", u" DETERMINISTIC"}});
  const String sideEffects = Case(u"c.Side_Effects", {{u"E", u" EXTERNAL ACTION"}, {u"N", u" NO EXTERNAL ACTION"}});
  String s = u"CASE WHEN c.Origin = 'Q' THEN c.Body ELSE " + Specific(u"c.Specific") +
             u" || CASE WHEN c.Implementation IS NULL AND c.Class IS NULL THEN ' AS TEMPLATE' || " + variant + u" || " +
             sideEffects + u" WHEN c.Origin = 'U' THEN ' SOURCE ' || c.Implementation ELSE " + kExternalName + u" || " +
             kLanguage + u" || " + kParmStyle + u" || " + variant;
  s += u" || " + Case(u"c.Fenced", {{u"Y", u" FENCED"}, {u"N", u" NOT FENCED"}});
  s += u" || " + Case(u"r.ThreadSafe", {{u"Y", u" THREADSAFE"}, {u"N", u" NOT THREADSAFE"}});
  s += u" || " + Case(u"c.NullCall", {{u"Y", u" CALLED ON NULL INPUT"}, {u"N", u" RETURNS NULL ON NULL INPUT"}});
  s += u" || " + Case(u"c.Contains_SQL", {{u"M", u" MODIFIES SQL DATA"}, {u"N", u" NO SQL"}, {u"C", u" CONTAINS SQL"},
                                          {u"R", u" READS SQL DATA"}});
  s += u" || " + sideEffects;
  s += u" || " + Case(u"c.ScratchPad", {{u"N", u" NO SCRATCHPAD"}, {u"Y", u" SCRATCHPAD"}});
  s += u" || " + Case(u"c.Final_Call", {{u"N", u" NO FINAL CALL"}, {u"Y", u" FINAL CALL"}});
  s += u" || " + Case(u"c.Parallelizable", {{u"Y", u" ALLOW PARALLEL"}, {u"N", u" DISALLOW PARALLEL"}});
  s += u" || " + Case(u"c.DBInfo", {{u"N", u" NO DBINFO"}, {u"Y", u" DBINFO"}});
  // The three ENDs close the cardinality CASE, the CASE that picks template, source or external,
  // and the outer CASE on Origin.
  s += u" || CASE WHEN c.Cardinality > 0 THEN ' CARDINALITY ' || CHAR(c.Cardinality) ELSE '' END END END";
  // The trailing comma is needed because the select list goes on with p.ParmName right after the
  // suffix.
  return s + u" AS Suffix,";
}
}  // namespace suffix

String CLoader::RoutineType(const CDatabaseSchema& schema, const CRow& row, CDatabaseColumn* record) {
  const String typeName = row.Trimmed(u"TypeName");
  // An empty type name, as on the NULL parameter columns of a LEFT JOIN row with no parameter,
  // gives "" and the callers skip that row.
  if (typeName.empty()) return {};
  CDatabaseColumn column;
  // A type the parser rejects is reset and kept as a distinct type under its quoted name.
  if (!schema.ParseType(column, typeName)) {
    column = CDatabaseColumn{};
    column.m_nType = CDatabaseColumn::kDistinct;
    column.m_strTypeName = Name(typeName);
  }
  if (auto n = row.Int(u"Length"); n && *n >= 0 && *n <= UINT32_MAX) column.m_nLength = static_cast<std::uint32_t>(*n);
  if (auto n = row.Int(u"Scale"); n && *n >= INT16_MIN && *n <= INT16_MAX) column.m_nScale = static_cast<std::int16_t>(*n);
  String text = schema.FormatType(column);
  // AS LOCATOR follows the formatted type; `record`, when given, receives the parsed type without
  // it.
  if (row.Is(u"As_Locator", u"Y")) text += u" AS LOCATOR";
  if (record) *record = column;
  return text;
}

void CLoader::FinishRoutine(std::unique_ptr<IDatabaseObject> object, const String& rawName, const String& specific,
                            bool composed) {
  auto* routine = static_cast<CDB2DatabaseEntity*>(object.get());
  TrimEnd(routine->m_strDefinition);
  if (composed) {
    // The text written from the catalog is read back for its clauses; the parameter records
    // made from the catalog rows stay as they are.
    std::vector<CDatabaseColumn> parameters = routine->m_columns;
    const String definition = routine->m_strDefinition;
    m_db.ParseDdl(definition, *routine);
    routine->m_columns = std::move(parameters);
    routine->m_strDefinition = definition;
  }
  const std::size_t dot = rawName.find(u'.');
  // The model name is the part after the first dot followed by the signature FormatSignature
  // builds from the parameter records.
  routine->m_strName = Name(dot == String::npos ? StringView(rawName) : StringView(rawName).substr(dot + 1)) +
                       routine->GetSchema()->FormatSignature(routine->m_columns);
  // Only a routine that Attach returns is remembered, and a repeated specific key keeps the later
  // routine.
  if (IDatabaseObject* attached = IDatabaseObject::Attach(std::move(object))) m_routines[specific] = attached;
}

// Reads an SQL routine's parameters from its stored CREATE statement.
void ReadHeader(CDB2DatabaseEntity& routine, StringView kindWord) {
  // Skips "CREATE", an optional "OR REPLACE" and the kind word, then lets the schema parse the
  // header; when that fails the parameter list is emptied, so no partial list remains.
  CTokenScanner reader(TScannerConfig::ParserNames());
  reader.SetText(routine.m_strDefinition);
  model::AcceptWord(reader, u"CREATE");
  if (model::AcceptWord(reader, u"OR")) model::AcceptWord(reader, u"REPLACE");
  model::AcceptWord(reader, kindWord);
  routine.m_columns.clear();
  if (!routine.GetSchema()->ParseRoutineHeader(reader, routine)) routine.m_columns.clear();
}

void CLoader::Procedures() {
  // The parameter join is limited to non-SQL procedures, so an SQL procedure's rows carry NULL
  // parameters and its text in pieces ordered by Text_Body_Offset.
  String sql = u"SELECT RTRIM(c.ProcSchema) || '.' || RTRIM(c.ProcName) AS ProcName, RTRIM(c.ProcSchema) || '.' || "
               u"RTRIM(c.SpecificName) AS SpecificName, c.Text_Body_Offset, c.Language, c.Text AS Text, c.Remarks, "
               u"p.Parm_Mode, p.ParmName, p.TypeName, p.Length, p.Scale, p.As_Locator, " +
               suffix::Procedure() +
               u" FROM SYSIBM.SYSProcedures c LEFT JOIN SYSIBM.SYSProcParms p ON p.ProcName = c.ProcName AND "
               u"p.SpecificName = c.SpecificName AND p.ProcSchema = c.ProcSchema AND c.Language <> 'SQL' INNER JOIN "
               u"SYSIBM.SYSRoutines r ON r.RoutineSchema = c.ProcSchema AND r.SpecificName = c.SpecificName WHERE "
               u"c.ProcSchema %s%s ORDER BY c.ProcSchema, c.ProcName, c.SpecificName, c.Text_Body_Offset, p.Ordinal";
  m_strSecond = InvalidOnly() ? u" AND c.Valid = 'X'" : u"";
  // The routine being built stays here until its specific name changes or the attempt ends, and
  // finish then completes it.
  std::unique_ptr<IDatabaseObject> current;
  String currentSpecific, currentName, currentSuffix;
  bool sqlBodied = false;
  int parameters = 0;
  auto finish = [&] {
    if (!current) return;
    auto* p = static_cast<CDB2DatabaseEntity*>(current.get());
    // An SQL procedure's stored text is its own CREATE statement, read back for its parameters; an
    // external one gets its built suffix appended.
    if (sqlBodied)
      ReadHeader(*p, u"PROCEDURE");
    else
      p->m_strDefinition += currentSuffix;
    // Only an external procedure's text was built here, so only that one is parsed again in
    // FinishRoutine.
    FinishRoutine(std::move(current), currentName, currentSpecific, !sqlBodied);
  };
  auto fn = [&](const CRow& row) {
    const String specific = row.Text(u"SpecificName");
    // A new specific name finishes the previous routine first. A name without a schema leaves
    // current null, and the later rows of that routine are dropped as well.
    if (!current || specific != currentSpecific) {
      finish();
      auto [schema, name] = Split(row.Text(u"ProcName"), true);
      if (!schema) return;
      current = m_db.CreateObject(kind::kProcedure, schema);
      current->m_nKind = kind::kProcedure;
      auto* p = static_cast<CDB2DatabaseEntity*>(current.get());
      currentSpecific = specific;
      currentName = row.Text(u"ProcName");
      currentSuffix = row.Text(u"Suffix");
      sqlBodied = row.Is(u"Language", u"SQL");
      parameters = 0;
      if (Comments()) p->m_strRemarks = row.Text(u"Remarks");
      // An external procedure's text opens with its qualified name and '('; the parameters follow,
      // and the suffix closes the list.
      if (!sqlBodied) p->m_strDefinition = u"CREATE PROCEDURE " + schema->m_strName + u"." + name + u"(";
    }
    if (!current) return;
    auto* p = static_cast<CDB2DatabaseEntity*>(current.get());
    if (sqlBodied) {
      p->m_strDefinition += row.Text(u"Text");
      return;
    }
    CDatabaseColumn record;
    const String type = RoutineType(*p->GetSchema(), row, &record);
    // Rows without a parameter type add nothing.
    if (type.empty()) return;
    if (parameters > 0) p->m_strDefinition += u", ";
    const String mode = row.Trimmed(u"Parm_Mode");
    // Example: an OUT parameter TOTAL of type INTEGER appends "OUT " + Name("TOTAL") + " INTEGER".
    // Its record is named "#1" if it is the first parameter, and any mode other than OUT and INOUT
    // counts as IN.
    p->m_strDefinition += mode + u" " + Name(row.Trimmed(u"ParmName")) + u" " + type;
    record.m_strName = u"#" + FormatInt64(++parameters);
    record.m_nParamFlags = mode == u"OUT"     ? CDatabaseColumn::kModeOut
                           : mode == u"INOUT" ? CDatabaseColumn::kModeInOut
                                              : CDatabaseColumn::kModeIn;
    p->m_columns.push_back(std::move(record));
  };
  // Each attempt starts with nothing pending. On success the last routine is finished; on failure
  // the half-built one is dropped.
  auto run = [&](const String& text) -> std::optional<TFailure> {
    current.reset();
    currentSpecific.clear();
    auto failure = TryQuery(text, fn);
    if (!failure) finish();
    current.reset();
    return failure;
  };
  auto failure = run(sql);
  if (!failure) return;
  String retry = sql;
  // 42S02 drops the SYSRoutines join and writes its three columns as empty text. If that fails
  // with 42S22, the body offset is also dropped and Text plus four more columns become empty
  // constants.
  if (failure->state == u"42S02") {
    for (StringView column : {u"r.ThreadSafe", u"r.External_Action", u"r.NewSavePointLevel"})
      ReplaceAll(retry, column, u"''");
    ReplaceAll(retry,
               u" INNER JOIN SYSIBM.SYSRoutines r ON r.RoutineSchema = c.ProcSchema AND r.SpecificName = "
               u"c.SpecificName",
               u"");
    failure = run(retry);
    if (!failure) return;
    if (failure->state == u"42S22") {
      ReplaceAll(retry, u"c.Text_Body_Offset, ", u"");
      ReplaceAll(retry, u"c.Text AS ", u"'' AS ");
      for (StringView column : {u"c.Class", u"c.Contains_SQL", u"c.Program_Type", u"c.DBInfo"})
        ReplaceAll(retry, column, u"''");
      failure = run(retry);
      if (!failure) return;
    }
  }
  // The last attempt, also reached after any other first failure, casts Text to Long VarChar and
  // may throw.
  ReplaceAll(retry, u"c.Text AS ", u"CAST(c.Text AS Long VarChar) AS ");
  current.reset();
  currentSpecific.clear();
  Query(retry, fn);
  finish();
}

void CLoader::Functions() {
  // Parameter rows join only to functions whose Origin is not Q, and functions with Origin S are
  // left out.
  String sql = u"SELECT RTRIM(c.Schema) || '.' || RTRIM(c.Name) AS Name, RTRIM(c.Schema) || '.' || RTRIM(c.Specific) "
               u"AS SpecificName, c.Origin, c.Type, c.Remarks, " +
               suffix::Function() +
               u" p.ParmName, p.TypeName, p.Length, p.Scale, p.As_Locator, p.RowType, p.Ordinal FROM "
               u"SYSIBM.SYSFunctions c LEFT JOIN SYSIBM.SYSFuncParms p ON p.FName = c.Name AND p.FSchema = c.Schema "
               u"AND p.FSpecific = c.Specific AND c.Origin <> 'Q' INNER JOIN SYSIBM.SYSRoutines r ON "
               u"r.RoutineSchema = c.Schema AND r.SpecificName = c.Specific WHERE c.Schema %s AND c.Origin <> 'S' "
               u"ORDER BY c.Schema, c.Name, c.Specific, p.RowType, p.Ordinal";
  std::unique_ptr<IDatabaseObject> current;
  // params, returns and columns collect the parameter list, the RETURNS type and the table or CAST
  // FROM columns of the function being built.
  String currentSpecific, currentName, currentSuffix, params, returns, columns;
  bool sqlBodied = false, table = false;
  int parameters = 0;
  auto finish = [&] {
    if (!current) return;
    auto* f = static_cast<CDB2DatabaseEntity*>(current.get());
    // An SQL function's suffix is its stored body, which becomes the whole definition before its
    // header is read back.
    if (sqlBodied) {
      f->m_strDefinition = currentSuffix;
      ReadHeader(*f, u"FUNCTION");
    } else if (table) {
      // A table function lists its R rows in RETURNS TABLE(...). A scalar function with both a C
      // row and an R row is written as "RETURNS c CAST FROM r" before its suffix.
      f->m_strDefinition += params + u") RETURNS TABLE(" + columns + u")" + currentSuffix;
    } else {
      f->m_strDefinition += params + u") RETURNS " + returns;
      if (!returns.empty() && !columns.empty()) f->m_strDefinition += u" CAST FROM ";
      f->m_strDefinition += columns + currentSuffix;
    }
    FinishRoutine(std::move(current), currentName, currentSpecific, !sqlBodied);
  };
  auto fn = [&](const CRow& row) {
    const String specific = row.Text(u"SpecificName");
    if (!current || specific != currentSpecific) {
      finish();
      auto [schema, name] = Split(row.Text(u"Name"), true);
      if (!schema) return;
      current = m_db.CreateObject(kind::kFunction, schema);
      current->m_nKind = kind::kFunction;
      auto* f = static_cast<CDB2DatabaseEntity*>(current.get());
      currentSpecific = specific;
      currentName = row.Text(u"Name");
      currentSuffix = row.Text(u"Suffix");
      sqlBodied = row.Is(u"Origin", u"Q");
      table = row.Is(u"Type", u"T");
      params.clear();
      returns.clear();
      columns.clear();
      parameters = 0;
      if (Comments()) f->m_strRemarks = row.Text(u"Remarks");
      if (!sqlBodied) f->m_strDefinition = u"CREATE FUNCTION " + schema->m_strName + u"." + name + u"(";
    }
    // An SQL-bodied function takes nothing from its rows after the first.
    if (!current || sqlBodied) return;
    auto* f = static_cast<CDB2DatabaseEntity*>(current.get());
    CDatabaseColumn record;
    const String type = RoutineType(*f->GetSchema(), row, &record);
    if (type.empty()) return;
    const String parmName = row.Trimmed(u"ParmName");
    const String named = parmName.empty() ? type : Name(parmName) + u" " + type;
    const String rowType = row.Trimmed(u"RowType");
    auto add = [](String& list, const String& item) {
      if (!list.empty()) list += u", ";
      list += item;
    };
    // P rows are parameters, C gives the result type, and R gives the table columns or cast-from
    // type; any other RowType is ignored. Only parameters get records, all of them IN.
    if (rowType == u"P") {
      add(params, named);
      record.m_strName = u"#" + FormatInt64(++parameters);
      record.m_nParamFlags = CDatabaseColumn::kModeIn;
      f->m_columns.push_back(std::move(record));
    } else if (rowType == u"C") {
      add(returns, type);
    } else if (rowType == u"R") {
      add(columns, named);
    }
  };
  auto run = [&](const String& text) -> std::optional<TFailure> {
    current.reset();
    currentSpecific.clear();
    auto failure = TryQuery(text, fn);
    if (!failure) finish();
    current.reset();
    return failure;
  };
  auto failure = run(sql);
  if (!failure) return;
  String retry = sql;
  // Same fallbacks as Procedures, with fewer columns to blank out; the last attempt casts the SQL
  // body and may throw.
  if (failure->state == u"42S02") {
    ReplaceAll(retry, u"r.ThreadSafe", u"''");
    ReplaceAll(retry,
               u" INNER JOIN SYSIBM.SYSRoutines r ON r.RoutineSchema = c.Schema AND r.SpecificName = c.Specific", u"");
    failure = run(retry);
    if (!failure) return;
    if (failure->state == u"42S22") {
      ReplaceAll(retry, u"c.Class", u"''");
      failure = run(retry);
      if (!failure) return;
    }
  }
  ReplaceAll(retry, u"THEN c.Body", u"THEN CAST(c.Body AS Long VarChar)");
  current.reset();
  currentSpecific.clear();
  Query(retry, fn);
  finish();
}

// --- 14. Privileges ------------------------------------------------------------------------------
namespace {
struct TAuth {
  const char16_t* column;
  std::uint32_t bit;
};
// "MAX(CASE p.X WHEN 'N' THEN 0 WHEN 'Y' THEN 1 ELSE 4294967296 END) * bit + ...": held bits in
// the low word, grantable bits in the high word.
String AccessSum(std::initializer_list<TAuth> auths) {
  String out;
  for (const TAuth& a : auths) {
    if (!out.empty()) out += u" + ";
    out += u"MAX(CASE " + String(a.column) + u" WHEN 'N' THEN 0 WHEN 'Y' THEN 1 ELSE 4294967296 END) * " +
           FormatInt64(a.bit);
  }
  return out;
}
}  // namespace

void CLoader::Privileges() {
  // Without privilege details, the current user's grants are left out together with those of every
  // DBADM holder.
  const bool indeterminate = !Details(kind::kPrivilege);
  // The list starts with the current user only when privileges are not detailed; otherwise another
  // literal takes the first place, so each DBADM grantee can follow a comma.
  String exclusion = u"p.Grantee NOT IN (" + QuoteStringLiteral(indeterminate ? StringView(m_db.m_strCurrentUser) : u"");
  Query(u"SELECT DISTINCT Grantee FROM SYSIBM.SYSDBAuth WHERE DbAdmAuth = 'Y'", [&](const CRow& row) {
    const String grantee = row.Trimmed(u"Grantee");
    exclusion += u", " + QuoteStringLiteral(grantee);
    // A DBADM grantee equal to the current user, ignoring case, marks the session as a DBA user;
    // this query has no "%s" and sees every schema.
    if (ToUpperAscii(grantee) == ToUpperAscii(m_db.m_strCurrentUser)) m_db.m_bDbaUser = true;
  });
  exclusion += u")";
  // The exclusion fills the second "%s" of the schema, table, index, sequence and routine queries.
  m_strSecond = exclusion;

  auto add = [&](IDatabaseObject* parent, const CRow& row) {
    if (!parent) return;
    // A NULL access sum skips the row.
    const auto access = row.Int(u"GrantedAccess");
    if (!access) return;
    const String grantee = row.Trimmed(u"Grantee");
    const String type = row.Trimmed(u"GranteeType");
    String name;
    // PUBLIC becomes the public grantee whatever its type; otherwise G means a group and any other
    // type a user.
    if (ToUpperAscii(grantee) == u"PUBLIC")
      name = CDatabasePrivilege::GranteeName(CDatabasePrivilege::EGrantee::Public, {});
    else
      name = CDatabasePrivilege::GranteeName(
          type == u"G" ? CDatabasePrivilege::EGrantee::Group : CDatabasePrivilege::EGrantee::User, Name(grantee));
    auto object = m_db.CreateObject(kind::kPrivilege, parent);
    auto* privilege = static_cast<CDatabasePrivilege*>(object.get());
    privilege->m_strName = name;
    // Example: ControlAuth 'Y' adds 2, and a SelectAuth other than N or Y adds 0x100000 times
    // 2^32. The sum splits into m_nHeld 2 and m_nGrantable 0x100000.
    const auto bits = static_cast<std::uint64_t>(*access);
    privilege->m_nHeld = static_cast<std::uint32_t>(bits & 0xFFFFFFFFu);
    privilege->m_nGrantable = static_cast<std::uint32_t>(bits >> 32);
    IDatabaseObject::Attach(std::move(object));
  };
  const String head = u"SELECT p.GranteeType, RTRIM(p.Grantee) AS Grantee, ";

  // Database grants are read only with database and schema details and outside invalid-only loads,
  // and grantees whose sum is 0 are skipped.
  if (Details(kind::kDatabase) && Details(kind::kSchema) && !InvalidOnly()) {
    String sql = head +
                 AccessSum({{u"p.BindAddAuth", 4}, {u"p.ConnectAuth", 8}, {u"p.CreateTabAuth", 0x10},
                            {u"p.NoFenceAuth", 0x40}, {u"p.ImplSchemaAuth", 0x80}, {u"p.DbAdmAuth", 0x100},
                            {u"p.LoadAuth", 0x200}}) +
                 u" AS GrantedAccess FROM SYSIBM.SYSDBAuth p GROUP BY p.GranteeType, p.Grantee ORDER BY "
                 u"p.GranteeType, p.Grantee";
    auto fn = [&](const CRow& row) {
      if (row.Int(u"GrantedAccess") == 0) return;
      add(&m_db, row);
    };
    // TryQuery's result is set only on failure, which retries with LoadAuth as 'N'.
    if (TryQuery(sql, fn)) {
      ReplaceAll(sql, u"p.LoadAuth", u"'N'");
      Query(sql, fn);
    }
  }
  if (Details(kind::kSchema) && !InvalidOnly()) {
    // Schema grants attach only to schemas already in the model.
    Query(head + u"RTRIM(p.SchemaName) AS Name, " +
              AccessSum({{u"p.AlterInAuth", 0x800}, {u"p.CreateInAuth", 0x1000}, {u"p.DropInAuth", 0x2000}}) +
              u" AS GrantedAccess FROM SYSIBM.SYSSchemaAuth p WHERE p.SchemaName %s AND %s GROUP BY p.GranteeType, "
              u"p.Grantee, p.SchemaName ORDER BY p.GranteeType, p.Grantee, p.SchemaName",
          [&](const CRow& row) { add(Schema(row.Text(u"Name"), false), row); });
  }
  // Table grants attach only to an entity of a detailed kind, and index grants only to an index
  // whose parent is such an entity.
  const std::uint32_t tableKinds = m_nDetail & (kind::kTable | kind::kView);
  if (tableKinds) {
    Query(head + u"RTRIM(p.TCreator) || '.' || RTRIM(p.TTName) AS Name, " +
              AccessSum({{u"p.AlterAuth", 0x8000}, {u"p.ControlAuth", 2}, {u"p.DeleteAuth", 0x10000},
                         {u"p.IndexAuth", 0x20000}, {u"p.InsertAuth", 0x40000}, {u"p.RefAuth", 0x80000},
                         {u"p.SelectAuth", 0x100000}, {u"p.UpdateAuth", 0x200000}}) +
              u" AS GrantedAccess FROM SYSIBM.SYSTabAuth p WHERE p.TCreator %s AND %s GROUP BY p.GranteeType, "
              u"p.Grantee, p.TCreator, p.TTName ORDER BY p.GranteeType, p.Grantee, p.TCreator, p.TTName",
          [&](const CRow& row) { add(FindEntity(row.Text(u"Name"), tableKinds), row); });
    Query(head + u"RTRIM(p.Creator) || '.' || RTRIM(p.Name) AS Name, " + AccessSum({{u"p.ControlAuth", 2}}) +
              u" AS GrantedAccess FROM SYSIBM.SYSIndexAuth p WHERE p.Creator %s AND %s GROUP BY p.GranteeType, "
              u"p.Grantee, p.Creator, p.Name ORDER BY p.GranteeType, p.Grantee, p.Creator, p.Name",
          [&](const CRow& row) {
            auto [schema, name] = Split(row.Text(u"Name"), false);
            if (!schema) return;
            IDatabaseObject* index = m_db.FindConstraint(schema, name, kind::kIndex | kind::kUniqueIndex);
            if (index && index->GetParent() && index->GetParent()->IsKind(tableKinds)) add(index, row);
          });
  }
  if (Details(kind::kSequence)) {
    const String sql = head + u"RTRIM(s.SeqSchema) || '.' || RTRIM(s.SeqName) AS Name, " +
                       AccessSum({{u"p.UsageAuth", 0x4000}, {u"p.AlterAuth", 0x8000}}) +
                       u" AS GrantedAccess FROM SYSIBM.SYSSequenceAuth p INNER JOIN SYSIBM.SYSSequences s ON s.SeqID "
                       u"= p.SeqID WHERE s.SeqSchema %s AND s.SeqType = 'S' AND %s GROUP BY p.GranteeType, p.Grantee, "
                       u"p.SeqID, s.SeqSchema, s.SeqName ORDER BY p.GranteeType, p.Grantee, p.SeqID, s.SeqSchema, "
                       u"s.SeqName";
    // A failure of the sequence query, like one of the routine query, is ignored.
    TryQuery(sql, [&](const CRow& row) { add(FindEntity(row.Text(u"Name"), kind::kSequence), row); });
  }
  const std::uint32_t routineKinds = m_nDetail & kind::kRoutines;
  if (routineKinds) {
    const String sql = head + u"RTRIM(p.Schema) || '.' || RTRIM(p.SpecificName) AS Name, " +
                       AccessSum({{u"p.ExecuteAuth", 0x400000}}) +
                       u" AS GrantedAccess FROM SYSIBM.SYSRoutineAuth p WHERE p.Schema %s AND %s AND p.SpecificName "
                       u"IS NOT NULL GROUP BY p.GranteeType, p.Grantee, p.Schema, p.SpecificName ORDER BY "
                       u"p.GranteeType, p.Grantee, p.Schema, p.SpecificName";
    TryQuery(sql, [&](const CRow& row) {
      // The routine is found by its specific name, because SYSRoutineAuth rows are grouped by
      // specific routine.
      auto found = m_routines.find(row.Text(u"Name"));
      if (found != m_routines.end() && found->second->IsKind(routineKinds)) add(found->second, row);
    });
  }
}

void CLoader::Run() {
  // The masks are stored and the query counter reset before any query; m_strSecond starts empty
  // until a section fills it.
  m_db.m_nLoadMask = m_nLoad;
  m_strSecond.clear();
  m_db.m_nDetailMask = m_nDetail;
  m_db.m_nCatalogQueries = 0;
  // SessionFacts comes first because every query uses its filter; Schemas then creates the schemas
  // that later sections look up.
  SessionFacts();
  Schemas();
  if (Loads(kind::kDistinctType)) DistinctTypes();
  if (Loads(kind::kTable)) {
    // Columns creates the tables that Checks, ForeignKeys, Sequences, Indexes and the table grants
    // look up, so it runs before all of them.
    Columns();
    Checks();
    ForeignKeys();
  }
  // Sequences also runs when only tables are loaded, to read identity attributes.
  if (Loads(kind::kSequence | kind::kTable)) Sequences();
  if (Loads(kind::kView)) Views();
  if (Loads(kind::kTable | kind::kView)) Indexes();
  if (Loads(kind::kAlias)) Aliases();
  if (Loads(kind::kTrigger)) Triggers();
  // Procedures and Functions fill m_routines before Privileges reads it.
  if (Loads(kind::kProcedure)) Procedures();
  if (Loads(kind::kFunction)) Functions();
  if (Loads(kind::kPrivilege)) Privileges();
  m_db.Refresh();
}

}  // namespace

// Each call builds a fresh loader, so no query state carries over between loads; an exception from
// a section leaves the model as far as it got.
void CDB2Database::Load(COdbcConnection& connection, std::uint32_t loadMask, std::uint32_t detailMask) {
  CLoader(*this, connection, loadMask, detailMask).Run();
}

}  // namespace morvane
