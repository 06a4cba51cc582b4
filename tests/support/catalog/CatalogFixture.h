// Builds DB2-style databases for db2sim from a declarative description: the SYSIBM catalog
// tables with DB2's column names and types in one SQLite file, attached as SYSIBM, and one
// file per schema holding the real tables, so that the catalog and the data can be queried
// with the names DB2 uses. An older catalog is described by leaving views or columns out.
//
// Layout of a fixture folder: main.db (lists the files to attach in DB2SIM_ATTACH),
// SYSIBM.db, and S<n>.db for the n-th schema. Connect with db2sim and Database=<folder>/main.db.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Text.h"
#include "core/db/odbc/OdbcConnection.h"

namespace morvane::fixture {

// One value of a catalog row: text (written as a literal), a number, or NULL.
struct TCatalogValue {
  // Null is the default, so a default-constructed value and Null() both write SQL NULL; Row picks
  // the SQL form from this kind alone.
  enum class EKind { Null, Text, Number } kind = EKind::Null;
  // For Text this is the raw string, quoted later by Literal; for Number it is the decimal digits,
  // inserted verbatim; it is unused for Null.
  std::string text;
  TCatalogValue() = default;
  // Needed for string literals in row initializers such as {"NULLS", "Y"}: going through
  // std::string would take two user-defined conversions, which implicit conversion does not allow.
  TCatalogValue(const char* value) : kind(EKind::Text), text(value) {}             // NOLINT
  TCatalogValue(std::string value) : kind(EKind::Text), text(std::move(value)) {}  // NOLINT
  // Numbers are stored already formatted, e.g. 42 becomes the text 42 and -1 becomes -1, so Row
  // only concatenates them.
  TCatalogValue(int value) : kind(EKind::Number), text(std::to_string(value)) {}  // NOLINT
  // Keeps 64-bit values such as cardinalities and long lengths exact instead of narrowing them to
  // int.
  TCatalogValue(std::int64_t value) : kind(EKind::Number), text(std::to_string(value)) {}  // NOLINT
  static TCatalogValue Null() { return {}; }
};
using TCatalogRow = std::vector<std::pair<std::string, TCatalogValue>>;

// A column of a table created with CreateTable.
struct TFixtureColumn {
  // Written to SYSCOLUMNS.NAME and, double-quoted, used as the real column name.
  std::string name;
  // Also used unchanged as the real table's column type and as COLTYPE.
  std::string type = "INTEGER";  // DB2 type name as SYSCOLUMNS.TYPENAME holds it
  // Lengths above 32767 go into LONGLENGTH only; LENGTH then gets 0 (see CreateTable).
  std::int64_t length = 4;
  int scale = 0;
  // Written as Y or N in SYSCOLUMNS.NULLS; the real table column is created without NOT NULL
  // either way.
  bool nullable = true;
  // Zero or less means the column is not part of the key, and KEYSEQ is written as NULL.
  int keySeq = 0;              // position in the primary key
  int codePage = 1208;
  // Catalog text only: an empty optional writes NULL, and the real table gets no DEFAULT clause.
  std::optional<std::string> defaultText;
  // An empty value is written as a single space, the SYSCOLUMNS default.
  std::string generated;       // "", "A" (always) or "D" (by default)
  // Becomes IDENTITY Y or N in the catalog only.
  bool identity = false;
  std::string remarks;
};

// Description of one table for CreateTable: schema and name fill CREATOR and NAME in SYSTABLES and
// qualify the real table.
struct TFixtureTable {
  std::string schema;
  std::string name;
  std::vector<TFixtureColumn> columns;
  // Only T produces a real table in the schema file; V also leaves TBSPACE NULL.
  std::string type = "T";  // T table, V view, S summary table
  // The value -1 matches the SYSTABLES column default and is written as given.
  std::int64_t card = -1;
  std::string remarks;
  // Ignored for views, whose TBSPACE is written as NULL.
  std::string tablespace = "USERSPACE1";
};

// Builder of one fixture folder: the constructor lays out the files and catalog tables and opens a
// transaction; Row, Schema, CreateTable and Execute add content through the one connection; Finish
// or the destructor commits and closes.
class CCatalogFixture {
 public:
  // Catalog shape: views (e.g. "SYSSEQUENCES") and columns ("SYSTABLES.LOG_ATTRIBUTE") left
  // out, as in older catalogs. Names in upper case.
  struct TShape {
    // Exact, case-sensitive matches against view names such as SYSSEQUENCES.
    std::set<std::string> omitViews;
    // Keys are VIEW.COLUMN, matched exactly against the view name and column name joined by a dot.
    std::set<std::string> omitColumns;
  };

  // The catalog views and their DB2 columns: name, SQL type, default for rows that leave it out.
  struct TColumnSpec {
    const char* name;
    const char* type;
    // Pasted verbatim after DEFAULT, so text defaults carry their own quotes, e.g. 'DB2INST1'.
    const char* defaultValue;  // SQL text, or nullptr for NULL
  };
  struct TViewSpec {
    // Catalog table name, created as SYSIBM.<name>.
    const char* name;
    // The order here is the column order of the created table.
    std::vector<TColumnSpec> columns;
  };
  // Built once on the first call and shared by every fixture; the shape filters it per fixture
  // rather than changing it.
  static const std::vector<TViewSpec>& CatalogViews();

  // Creates the folder (emptied first) with the catalog; `schemas` are the schemas that get a
  // data file (at most 9: SQLite attaches at most 10 files). The files are written through the
  // SQLite ODBC driver at `sqliteDriver`.
  CCatalogFixture(std::filesystem::path folder, const std::vector<std::string>& schemas,
                  const std::filesystem::path& sqliteDriver, TShape shape = {});
  // Calls Finish, so a fixture left in scope commits its rows without an explicit call.
  ~CCatalogFixture();
  // Copying is deleted because each fixture owns one open connection.
  CCatalogFixture(const CCatalogFixture&) = delete;
  CCatalogFixture& operator=(const CCatalogFixture&) = delete;

  // Adds one catalog row; columns not named take their defaults, columns of the shape's
  // omitted list are dropped (a test of an older catalog may name them freely).
  void Row(const std::string& view, const TCatalogRow& row);
  // A schema row in SYSSCHEMATA.
  void Schema(const std::string& name, const std::string& remarks = "");
  // A table (or view row of SYSTABLES) with its columns in SYSCOLUMNS, and the real table in
  // its schema's file (tables only).
  void CreateTable(const TFixtureTable& table);
  // Runs SQL on the fixture's files (the schema files attached under their schema names).
  void Execute(const std::string& sql);

  // Where db2sim connects: <folder>/main.db.
  std::filesystem::path MainFile() const { return m_folder / "main.db"; }
  const std::filesystem::path& Folder() const { return m_folder; }

  // Closes the builder's connection (the files are complete).
  void Finish();

  // Returns text as an SQL string literal by doubling each single quote, e.g. O'Neil becomes
  // 'O''Neil'; used for both values and file paths.
  static std::string Literal(const std::string& text);

 private:
  // Root of the fixture; emptied and recreated by the constructor.
  std::filesystem::path m_folder;
  // Consulted by the constructor and by Row to leave out views and columns.
  TShape m_shape;
  // The order gives the file numbers: the first schema uses S1.db.
  std::vector<std::string> m_schemas;
  // Connection to main.db with SYSIBM and the schema files attached; open from construction until
  // Finish.
  COdbcConnection m_connection;
  std::map<std::string, int> m_colNo;
};


// --- Implementation (header-only: shared by the tests and the demo builder) -------------------
inline std::string CCatalogFixture::Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // A quote is copied and then repeated, so the literal cannot end early.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Makes a double-quoted SQL identifier with embedded double quotes doubled, e.g. a"b becomes
// "a""b"; used for the real table and column names.
inline std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

inline const std::vector<CCatalogFixture::TViewSpec>& CCatalogFixture::CatalogViews() {
  // A function-local static, which C++ initializes once even under concurrent first calls.
  static const std::vector<TViewSpec> views = {
      {"SYSSCHEMATA",
       {{"NAME", "VARCHAR(128)", nullptr}, {"OWNER", "VARCHAR(128)", "'DB2INST1'"},
        {"DEFINER", "VARCHAR(128)", "'DB2INST1'"}, {"CREATE_TIME", "TIMESTAMP", "'2024-01-01 00:00:00.000000'"},
        {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSDATATYPES",
       {{"NAME", "VARCHAR(128)", nullptr}, {"SCHEMA", "VARCHAR(128)", nullptr},
        {"DEFINER", "VARCHAR(128)", "'DB2INST1'"}, {"SOURCESCHEMA", "VARCHAR(128)", "'SYSIBM'"},
        {"SOURCETYPE", "VARCHAR(128)", nullptr}, {"METATYPE", "CHAR(1)", "'T'"}, {"TYPEID", "SMALLINT", "0"},
        {"SOURCETYPEID", "SMALLINT", "0"}, {"LENGTH", "INTEGER", "0"}, {"SCALE", "SMALLINT", "0"},
        {"CODEPAGE", "SMALLINT", "0"}, {"CREATE_TIME", "TIMESTAMP", nullptr}, {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSTABLES",
       {{"NAME", "VARCHAR(128)", nullptr}, {"CREATOR", "VARCHAR(128)", nullptr}, {"TYPE", "CHAR(1)", "'T'"},
        {"CTIME", "TIMESTAMP", "'2024-01-01 00:00:00.000000'"}, {"REMARKS", "VARCHAR(254)", nullptr},
        {"COLCOUNT", "SMALLINT", "0"}, {"CARD", "BIGINT", "-1"}, {"NPAGES", "INTEGER", "-1"},
        {"FPAGES", "INTEGER", "-1"}, {"TBSPACE", "VARCHAR(18)", nullptr}, {"INDEX_TBSPACE", "VARCHAR(18)", nullptr},
        {"LONG_TBSPACE", "VARCHAR(18)", nullptr}, {"STATS_TIME", "TIMESTAMP", nullptr},
        {"DATA_CAPTURE", "CHAR(1)", "'N'"}, {"LOG_ATTRIBUTE", "CHAR(1)", "'0'"}, {"COMPRESSION", "CHAR(1)", "'N'"},
        {"DROPRULE", "CHAR(1)", "'N'"}, {"BASE_SCHEMA", "VARCHAR(128)", nullptr},
        {"BASE_NAME", "VARCHAR(128)", nullptr}}},
      {"SYSCOLUMNS",
       {{"NAME", "VARCHAR(128)", nullptr}, {"TBNAME", "VARCHAR(128)", nullptr}, {"TBCREATOR", "VARCHAR(128)", nullptr},
        {"REMARKS", "VARCHAR(254)", nullptr}, {"COLTYPE", "CHAR(8)", nullptr}, {"NULLS", "CHAR(1)", "'Y'"},
        {"CODEPAGE", "SMALLINT", "0"}, {"LENGTH", "INTEGER", "0"}, {"SCALE", "SMALLINT", "0"},
        {"COLNO", "SMALLINT", "0"}, {"TYPESCHEMA", "VARCHAR(128)", "'SYSIBM'"}, {"TYPENAME", "VARCHAR(18)", nullptr},
        {"LONGLENGTH", "INTEGER", "0"}, {"KEYSEQ", "SMALLINT", nullptr}, {"DEFAULT", "VARCHAR(254)", nullptr},
        {"LOGGED", "CHAR(1)", "' '"}, {"COMPACT", "CHAR(1)", "' '"}, {"COMPRESS", "CHAR(1)", "'O'"},
        {"GENERATED", "CHAR(1)", "' '"}, {"IDENTITY", "CHAR(1)", "'N'"}}},
      {"SYSCHECKS",
       {{"NAME", "VARCHAR(128)", nullptr}, {"DEFINER", "VARCHAR(128)", "'DB2INST1'"},
        {"TBNAME", "VARCHAR(128)", nullptr}, {"TBCREATOR", "VARCHAR(128)", nullptr},
        {"CREATE_TIME", "TIMESTAMP", nullptr}, {"TEXT", "CLOB(2097152)", nullptr}, {"TYPE", "CHAR(1)", "'C'"}}},
      {"SYSTABCONST",
       {{"NAME", "VARCHAR(128)", nullptr}, {"DEFINER", "VARCHAR(128)", "'DB2INST1'"},
        {"TBNAME", "VARCHAR(128)", nullptr}, {"TBCREATOR", "VARCHAR(128)", nullptr},
        {"CONSTRAINTYP", "CHAR(1)", "'K'"}, {"REMARKS", "VARCHAR(254)", nullptr}, {"ENFORCED", "CHAR(1)", "'Y'"},
        {"CHECKEXISTINGDATA", "CHAR(1)", "'I'"}, {"ENABLEQUERYOPT", "CHAR(1)", "'Y'"}}},
      {"SYSRELS",
       {{"CREATOR", "VARCHAR(128)", nullptr}, {"TBNAME", "VARCHAR(128)", nullptr},
        {"RELNAME", "VARCHAR(128)", nullptr}, {"REFTBNAME", "VARCHAR(128)", nullptr},
        {"REFTBCREATOR", "VARCHAR(128)", nullptr}, {"REFKEYNAME", "VARCHAR(128)", nullptr},
        {"COLCOUNT", "SMALLINT", "1"}, {"DELETERULE", "CHAR(1)", "'A'"}, {"UPDATERULE", "CHAR(1)", "'A'"},
        {"FKCOLNAMES", "VARCHAR(640)", nullptr}, {"PKCOLNAMES", "VARCHAR(640)", nullptr}}},
      {"SYSSEQUENCES",
       {{"SEQSCHEMA", "VARCHAR(128)", nullptr}, {"SEQNAME", "VARCHAR(128)", nullptr},
        {"DEFINER", "VARCHAR(128)", "'DB2INST1'"}, {"SEQID", "INTEGER", nullptr}, {"SEQTYPE", "CHAR(1)", "'S'"},
        {"TYPE", "CHAR(1)", "'S'"}, {"INCREMENT", "DECIMAL(31,0)", "1"}, {"START", "DECIMAL(31,0)", "1"},
        {"MAXVALUE", "DECIMAL(31,0)", "2147483647"}, {"MINVALUE", "DECIMAL(31,0)", "1"},
        {"CYCLE", "CHAR(1)", "'N'"}, {"CACHE", "INTEGER", "20"}, {"ORDER", "CHAR(1)", "'N'"},
        {"DATATYPEID", "INTEGER", "4"}, {"SOURCETYPEID", "INTEGER", "0"}, {"CREATE_TIME", "TIMESTAMP", nullptr},
        {"PRECISION", "SMALLINT", "10"}, {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSDEPENDENCIES",
       {{"BNAME", "VARCHAR(128)", nullptr}, {"BSCHEMA", "VARCHAR(128)", nullptr}, {"BTYPE", "CHAR(1)", "'Q'"},
        {"DNAME", "VARCHAR(128)", nullptr}, {"DSCHEMA", "VARCHAR(128)", nullptr}, {"DTYPE", "CHAR(1)", "'T'"}}},
      {"SYSVIEWS",
       {{"CREATOR", "VARCHAR(128)", nullptr}, {"NAME", "VARCHAR(128)", nullptr}, {"SEQNO", "SMALLINT", "1"},
        {"CHECK", "CHAR(1)", "'N'"}, {"READONLY", "CHAR(1)", "'N'"}, {"VALID", "CHAR(1)", "'Y'"},
        {"TEXT", "CLOB(2097152)", nullptr}}},
      {"SYSINDEXES",
       {{"NAME", "VARCHAR(128)", nullptr}, {"CREATOR", "VARCHAR(128)", nullptr}, {"TBNAME", "VARCHAR(128)", nullptr},
        {"TBCREATOR", "VARCHAR(128)", nullptr}, {"COLNAMES", "VARCHAR(640)", nullptr},
        {"UNIQUERULE", "CHAR(1)", "'D'"}, {"COLCOUNT", "SMALLINT", "1"}, {"IID", "SMALLINT", "1"},
        {"PCTFREE", "SMALLINT", "-1"}, {"UNIQUE_COLCOUNT", "SMALLINT", "-1"}, {"MINPCTUSED", "SMALLINT", "0"},
        {"REVERSE_SCANS", "CHAR(1)", "'Y'"}, {"INDEXTYPE", "CHAR(4)", "'REG'"}, {"USER_DEFINED", "SMALLINT", "1"},
        {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSTRIGGERS",
       {{"NAME", "VARCHAR(128)", nullptr}, {"DEFINER", "VARCHAR(128)", "'DB2INST1'"},
        {"TBNAME", "VARCHAR(128)", nullptr}, {"TBCREATOR", "VARCHAR(128)", nullptr}, {"TRIGTIME", "CHAR(1)", "'A'"},
        {"TRIGEVENT", "CHAR(1)", "'I'"}, {"GRANULARITY", "CHAR(1)", "'R'"}, {"VALID", "CHAR(1)", "'Y'"},
        {"CREATE_TIME", "TIMESTAMP", nullptr}, {"TEXT", "CLOB(2097152)", nullptr},
        {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSPROCEDURES",
       {{"PROCSCHEMA", "VARCHAR(128)", nullptr}, {"PROCNAME", "VARCHAR(128)", nullptr},
        {"SPECIFICNAME", "VARCHAR(128)", nullptr}, {"DEFINER", "VARCHAR(128)", "'DB2INST1'"},
        {"PARM_COUNT", "SMALLINT", "0"}, {"ORIGIN", "CHAR(1)", "'E'"}, {"CREATE_TIME", "TIMESTAMP", nullptr},
        {"DETERMINISTIC", "CHAR(1)", "'N'"}, {"FENCED", "CHAR(1)", "'Y'"}, {"NULLCALL", "CHAR(1)", "'Y'"},
        {"LANGUAGE", "CHAR(8)", "'SQL'"}, {"IMPLEMENTATION", "VARCHAR(254)", nullptr},
        {"PARM_STYLE", "CHAR(8)", "'SQL'"}, {"CONTAINS_SQL", "CHAR(1)", "'M'"}, {"DBINFO", "CHAR(1)", "'N'"},
        {"PROGRAM_TYPE", "CHAR(1)", "'S'"}, {"RESULT_SETS", "SMALLINT", "0"}, {"VALID", "CHAR(1)", "'Y'"},
        {"TEXT_BODY_OFFSET", "INTEGER", "0"}, {"TEXT", "CLOB(2097152)", nullptr}, {"REMARKS", "VARCHAR(254)", nullptr},
        {"CLASS", "VARCHAR(128)", nullptr}}},
      {"SYSPROCPARMS",
       {{"PROCSCHEMA", "VARCHAR(128)", nullptr}, {"PROCNAME", "VARCHAR(128)", nullptr},
        {"SPECIFICNAME", "VARCHAR(128)", nullptr}, {"ORDINAL", "SMALLINT", "1"}, {"PARMNAME", "VARCHAR(128)", nullptr},
        {"TYPESCHEMA", "VARCHAR(128)", "'SYSIBM'"}, {"TYPENAME", "VARCHAR(18)", nullptr},
        {"LENGTH", "INTEGER", "0"}, {"SCALE", "SMALLINT", "0"}, {"CODEPAGE", "SMALLINT", "0"},
        {"PARM_MODE", "VARCHAR(5)", "'IN'"}, {"AS_LOCATOR", "CHAR(1)", "'N'"}}},
      {"SYSROUTINES",
       {{"ROUTINESCHEMA", "VARCHAR(128)", nullptr}, {"ROUTINENAME", "VARCHAR(128)", nullptr},
        {"SPECIFICNAME", "VARCHAR(128)", nullptr}, {"ROUTINETYPE", "CHAR(1)", "'P'"},
        {"THREADSAFE", "CHAR(1)", "' '"}, {"EXTERNAL_ACTION", "CHAR(1)", "'E'"},
        {"NEWSAVEPOINTLEVEL", "CHAR(1)", "'N'"}, {"VALID", "CHAR(1)", "'Y'"}}},
      {"SYSFUNCTIONS",
       {{"NAME", "VARCHAR(128)", nullptr}, {"SCHEMA", "VARCHAR(128)", nullptr}, {"DEFINER", "VARCHAR(128)", "'DB2INST1'"},
        {"SPECIFIC", "VARCHAR(128)", nullptr}, {"ORIGIN", "CHAR(1)", "'E'"}, {"TYPE", "CHAR(1)", "'S'"},
        {"PARM_COUNT", "SMALLINT", "0"}, {"CREATE_TIME", "TIMESTAMP", nullptr}, {"VARIANT", "CHAR(1)", "'N'"},
        {"SIDE_EFFECTS", "CHAR(1)", "'N'"}, {"FENCED", "CHAR(1)", "'Y'"}, {"NULLCALL", "CHAR(1)", "'N'"},
        {"SCRATCHPAD", "CHAR(1)", "'N'"}, {"FINAL_CALL", "CHAR(1)", "'N'"}, {"PARALLELIZABLE", "CHAR(1)", "'Y'"},
        {"CONTAINS_SQL", "CHAR(1)", "'N'"}, {"DBINFO", "CHAR(1)", "'N'"}, {"LANGUAGE", "CHAR(8)", "'C'"},
        {"IMPLEMENTATION", "VARCHAR(254)", nullptr}, {"CLASS", "VARCHAR(128)", nullptr},
        {"PARM_STYLE", "CHAR(8)", "'SQL'"}, {"CARDINALITY", "BIGINT", "-1"}, {"BODY", "CLOB(2097152)", nullptr},
        {"REMARKS", "VARCHAR(254)", nullptr}}},
      {"SYSFUNCPARMS",
       {{"FNAME", "VARCHAR(128)", nullptr}, {"FSCHEMA", "VARCHAR(128)", nullptr}, {"FSPECIFIC", "VARCHAR(128)", nullptr},
        {"ROWTYPE", "CHAR(1)", "'P'"}, {"ORDINAL", "SMALLINT", "1"}, {"PARMNAME", "VARCHAR(128)", nullptr},
        {"TYPESCHEMA", "VARCHAR(128)", "'SYSIBM'"}, {"TYPENAME", "VARCHAR(18)", nullptr}, {"LENGTH", "INTEGER", "0"},
        {"SCALE", "SMALLINT", "0"}, {"CODEPAGE", "SMALLINT", "0"}, {"AS_LOCATOR", "CHAR(1)", "'N'"}}},
      {"SYSDBAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"DBADMAUTH", "CHAR(1)", "'N'"}, {"CREATETABAUTH", "CHAR(1)", "'N'"},
        {"BINDADDAUTH", "CHAR(1)", "'N'"}, {"CONNECTAUTH", "CHAR(1)", "'N'"}, {"NOFENCEAUTH", "CHAR(1)", "'N'"},
        {"IMPLSCHEMAAUTH", "CHAR(1)", "'N'"}, {"LOADAUTH", "CHAR(1)", "'N'"}}},
      {"SYSSCHEMAAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"SCHEMANAME", "VARCHAR(128)", nullptr},
        {"ALTERINAUTH", "CHAR(1)", "'N'"}, {"CREATEINAUTH", "CHAR(1)", "'N'"}, {"DROPINAUTH", "CHAR(1)", "'N'"}}},
      {"SYSTABAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"TCREATOR", "VARCHAR(128)", nullptr}, {"TTNAME", "VARCHAR(128)", nullptr},
        {"CONTROLAUTH", "CHAR(1)", "'N'"}, {"ALTERAUTH", "CHAR(1)", "'N'"}, {"DELETEAUTH", "CHAR(1)", "'N'"},
        {"INDEXAUTH", "CHAR(1)", "'N'"}, {"INSERTAUTH", "CHAR(1)", "'N'"}, {"SELECTAUTH", "CHAR(1)", "'N'"},
        {"REFAUTH", "CHAR(1)", "'N'"}, {"UPDATEAUTH", "CHAR(1)", "'N'"}}},
      {"SYSINDEXAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"CREATOR", "VARCHAR(128)", nullptr}, {"NAME", "VARCHAR(128)", nullptr},
        {"CONTROLAUTH", "CHAR(1)", "'N'"}}},
      {"SYSSEQUENCEAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"SEQSCHEMA", "VARCHAR(128)", nullptr}, {"SEQNAME", "VARCHAR(128)", nullptr},
        {"SEQID", "INTEGER", nullptr}, {"USAGEAUTH", "CHAR(1)", "'N'"}, {"ALTERAUTH", "CHAR(1)", "'N'"}}},
      {"SYSROUTINEAUTH",
       {{"GRANTOR", "VARCHAR(128)", "'SYSIBM'"}, {"GRANTEE", "VARCHAR(128)", nullptr},
        {"GRANTEETYPE", "CHAR(1)", "'U'"}, {"SCHEMA", "VARCHAR(128)", nullptr},
        {"SPECIFICNAME", "VARCHAR(128)", nullptr}, {"ROUTINETYPE", "CHAR(1)", "'F'"},
        {"EXECUTEAUTH", "CHAR(1)", "'N'"}}},
  };
  return views;
}

inline CCatalogFixture::CCatalogFixture(std::filesystem::path folder, const std::vector<std::string>& schemas,
                                        const std::filesystem::path& sqliteDriver, TShape shape)
    : m_folder(std::move(folder)), m_shape(std::move(shape)), m_schemas(schemas) {
  // Any files from an earlier run are deleted so the catalog starts empty; this overload throws on
  // failure instead of continuing.
  std::filesystem::remove_all(m_folder);
  std::filesystem::create_directories(m_folder);
  // The driver path and main.db path are joined into a connection string; every later statement
  // goes through this single connection.
  m_connection.Open(Utf8ToUtf16("DRIVER=" + sqliteDriver.string() + ";Database=" + MainFile().string()));
  // Unqualified, so it lands in main.db; it records each attached alias with its bare file name,
  // not a full path.
  Execute("CREATE TABLE DB2SIM_ATTACH (Name VARCHAR(128), File VARCHAR(1024))");
  // SYSIBM uses one of SQLite's attach slots, leaving the rest for schemas.
  Execute("ATTACH DATABASE " + Literal((m_folder / "SYSIBM.db").string()) + " AS SYSIBM");
  Execute("INSERT INTO DB2SIM_ATTACH VALUES ('SYSIBM', 'SYSIBM.db')");
  int n = 0;
  for (const std::string& schema : m_schemas) {
    // Files are numbered by position, e.g. schemas {ADMIN, SALES} get S1.db and S2.db.
    const std::string file = "S" + std::to_string(++n) + ".db";
    // The schema name is written as a string literal both as the alias and in DB2SIM_ATTACH.
    Execute("ATTACH DATABASE " + Literal((m_folder / file).string()) + " AS " + Literal(schema));
    Execute("INSERT INTO DB2SIM_ATTACH VALUES (" + Literal(schema) + ", " + Literal(file) + ")");
  }
  // Each view becomes a real table in SYSIBM.db unless the shape omits it.
  for (const TViewSpec& view : CatalogViews()) {
    if (m_shape.omitViews.count(view.name)) continue;
    std::string sql = std::string("CREATE TABLE SYSIBM.") + view.name + " (";
    bool first = true;
    for (const TColumnSpec& c : view.columns) {
      // For example, SYSTABLES.LOG_ATTRIBUTE in omitColumns drops that column from this table and
      // from later rows.
      if (m_shape.omitColumns.count(std::string(view.name) + "." + c.name)) continue;
      if (!first) sql += ", ";
      first = false;
      // Column names are double-quoted because several, such as DEFAULT, ORDER, CHECK and START,
      // are SQL keywords.
      sql += std::string("\"") + c.name + "\" " + c.type;
      // Without a default, a column that a row leaves out reads as NULL.
      if (c.defaultValue) sql += std::string(" DEFAULT ") + c.defaultValue;
    }
    Execute(sql + ")");
  }
  // Opened after the tables are created, so every row added later goes into one transaction
  // committed by Finish.
  Execute("BEGIN");
}

inline CCatalogFixture::~CCatalogFixture() { Finish(); }

inline void CCatalogFixture::Finish() {
  // The guard makes Finish safe to call more than once, including the call from the destructor.
  if (!m_connection.IsOpen()) return;
  try {
    // A failing COMMIT is ignored so the connection is still closed.
    Execute("COMMIT");
  } catch (const COdbcException&) {
  }
  m_connection.Close();
}

// Each call sends one statement, converted from UTF-8 to UTF-16, straight to the driver without
// preparing it.
inline void CCatalogFixture::Execute(const std::string& sql) { m_connection.ExecuteDirect(Utf8ToUtf16(sql)); }

inline void CCatalogFixture::Row(const std::string& view, const TCatalogRow& row) {
  // Rows for an omitted view are dropped entirely, so a test can add them regardless of shape.
  if (m_shape.omitViews.count(view)) return;
  std::string names, values;
  for (const auto& [column, value] : row) {
    // Omitted columns are skipped before the separator check, so no stray comma appears when the
    // first column is dropped.
    if (m_shape.omitColumns.count(view + "." + column)) continue;
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    // Each name is double-quoted like the CREATE TABLE columns, so keyword columns work.
    names += "\"" + column + "\"";
    // Null writes NULL, Text goes through Literal, and Number is pasted as is; e.g. NAME T1 and
    // CARD 10 give ("NAME", "CARD") VALUES ('T1', 10).
    values += value.kind == TCatalogValue::EKind::Null   ? std::string("NULL")
              : value.kind == TCatalogValue::EKind::Text ? Literal(value.text)
                                                         : value.text;
  }
  Execute("INSERT INTO SYSIBM." + view + " (" + names + ") VALUES (" + values + ")");
}

inline void CCatalogFixture::Schema(const std::string& name, const std::string& remarks) {
  // An empty remarks string is stored as NULL, not as an empty string.
  Row("SYSSCHEMATA", {{"NAME", name}, {"REMARKS", remarks.empty() ? TCatalogValue() : TCatalogValue(remarks)}});
}

inline void CCatalogFixture::CreateTable(const TFixtureTable& table) {
  // COLCOUNT comes from the column list, e.g. three columns give 3; empty remarks become NULL and
  // views get a NULL TBSPACE.
  Row("SYSTABLES", {{"NAME", table.name},
                    {"CREATOR", table.schema},
                    {"TYPE", table.type},
                    {"COLCOUNT", static_cast<int>(table.columns.size())},
                    {"CARD", table.card},
                    {"REMARKS", table.remarks.empty() ? TCatalogValue() : TCatalogValue(table.remarks)},
                    {"TBSPACE", table.type == "V" ? TCatalogValue() : TCatalogValue(table.tablespace)}});
  // COLNO starts at 0 and follows declaration order.
  int colNo = 0;
  std::string real;
  for (const TFixtureColumn& c : table.columns) {
    // LENGTH is 0 once the length exceeds 32767, while LONGLENGTH keeps the full value: a length
    // of 1048576 writes LENGTH 0 and LONGLENGTH 1048576. The one type string fills COLTYPE and
    // TYPENAME, KEYSEQ is NULL unless keySeq is positive, and an empty generated writes a single
    // space.
    Row("SYSCOLUMNS", {{"NAME", c.name},
                       {"TBNAME", table.name},
                       {"TBCREATOR", table.schema},
                       {"REMARKS", c.remarks.empty() ? TCatalogValue() : TCatalogValue(c.remarks)},
                       {"COLTYPE", c.type},
                       {"NULLS", c.nullable ? "Y" : "N"},
                       {"CODEPAGE", c.codePage},
                       {"LENGTH", static_cast<int>(c.length > 32767 ? 0 : c.length)},
                       {"SCALE", c.scale},
                       {"COLNO", colNo++},
                       {"TYPENAME", c.type},
                       {"LONGLENGTH", c.length},
                       {"KEYSEQ", c.keySeq > 0 ? TCatalogValue(c.keySeq) : TCatalogValue()},
                       {"DEFAULT", c.defaultText ? TCatalogValue(*c.defaultText) : TCatalogValue()},
                       {"GENERATED", c.generated.empty() ? " " : c.generated},
                       {"IDENTITY", c.identity ? "Y" : "N"}});
    if (!real.empty()) real += ", ";
    // The real column takes the DB2 type name as declared; SQLite accepts any type name and
    // derives an affinity from it.
    real += QuoteName(c.name) + " " + c.type;
  }
  // Only base tables with columns get a real table, qualified by the schema's attach alias, so the
  // schema must be one given to the constructor.
  if (table.type == "T" && !table.columns.empty())
    Execute("CREATE TABLE " + QuoteName(table.schema) + "." + QuoteName(table.name) + " (" + real + ")");
}

}  // namespace morvane::fixture
