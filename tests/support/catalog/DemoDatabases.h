// The demo databases SAMPLE and SAMPLE2, made with the catalog fixture builder: a business
// schema in three schemas (HR, SALES, STOCK) with keys, checks, identity and generated
// columns, indexes with INCLUDE columns, sequences, multi-row views, triggers, SQL and
// external procedures, scalar and table functions, an alias, distinct types, comments,
// grants to users and groups, and a few hundred rows of data. SAMPLE2 is the same database
// with the differences a schema comparison should find: a column added, one dropped, one
// altered, a view changed, a new index and changed grants.
#pragma once

#include <filesystem>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CatalogFixture.h"

namespace morvane::fixture {

namespace demo {

// Columns: "NAME TYPE[(len[,scale])] [NN] [PK<n>] [ID] [GEN=<expr>] [FK=<SCHEMA.TABLE.COLUMN>] [DEF=<text>]
// [@1|@2]" separated by ";". A piece marked @1 exists only in SAMPLE, @2 only in SAMPLE2.
struct TTable {
  // Schema that owns the table; it must be one of the three schemas handed to the fixture at
  // construction, and it forms the first part of the "SCHEMA.TABLE" keys that foreign keys name.
  const char* schema;
  const char* name;
  // Column descriptions in the little language above, separated by ";"; ParseColumn reads each
  // piece on its own, and one piece can exist in only one variant.
  const char* columns;
  // Number of rows generated for the table. It is also the cycle length for every foreign key that
  // points at this table, so child rows only ever name parent keys 1..rows.
  int rows;
  // May be nullptr; BuildDemoDatabase turns that into empty text before handing the table to the
  // fixture.
  const char* remarks;
};

// Built once on the first call and shared by reference afterwards. The order of entries matters:
// it is the order of creation, inserts and generated constraint names. All entries are read into a
// row-count map before any table is built, so a foreign key may name a table listed later
// (SALES.ORDER_LINE points at STOCK.PRODUCT).
inline const std::vector<TTable>& Tables() {
  static const std::vector<TTable> tables = {
      {"HR", "LOCATION", "LOC_ID INTEGER NN PK1; CITY VARCHAR(40) NN; COUNTRY CHAR(2) NN", 8, "Office locations"},
      {"HR", "DEPARTMENT",
       "DEPT_ID INTEGER NN PK1; NAME VARCHAR(40) NN; LOC_ID INTEGER FK=HR.LOCATION.LOC_ID; BUDGET HR.MONEY", 10,
       "Departments of the company"},
      {"HR", "JOB", "JOB_ID CHAR(6) NN PK1; TITLE VARCHAR(50) NN; MIN_SALARY DECIMAL(9,2); MAX_SALARY DECIMAL(9,2)",
       12, "Job titles and salary ranges"},
      {"HR", "EMPLOYEE",
       "EMP_ID INTEGER NN PK1 ID; FIRST_NAME VARCHAR(30) NN; LAST_NAME VARCHAR(30) NN; "
       "EMAIL VARCHAR(80); DEPT_ID INTEGER FK=HR.DEPARTMENT.DEPT_ID; JOB_ID CHAR(6) FK=HR.JOB.JOB_ID; "
       "HIRE_DATE DATE NN DEF=CURRENT DATE; SALARY DECIMAL(9,2) NN; BONUS DECIMAL(9,2) DEF=0; "
       "TOTAL_PAY DECIMAL(10,2) GEN=(SALARY + BONUS); BADGE CHAR(8)",
       60, "Everyone on the payroll"},
      {"HR", "JOB_HISTORY",
       "EMP_ID INTEGER NN PK1 FK=HR.EMPLOYEE.EMP_ID; START_DATE DATE NN PK2; END_DATE DATE; "
       "JOB_ID CHAR(6) FK=HR.JOB.JOB_ID; DEPT_ID INTEGER FK=HR.DEPARTMENT.DEPT_ID",
       40, nullptr},
      {"HR", "PROJECT",
       "PROJ_ID INTEGER NN PK1; NAME VARCHAR(60) NN; DEPT_ID INTEGER FK=HR.DEPARTMENT.DEPT_ID; START_DATE DATE; "
       "END_DATE DATE",
       15, "Projects"},
      {"HR", "EMP_PROJECT",
       "EMP_ID INTEGER NN PK1 FK=HR.EMPLOYEE.EMP_ID; PROJ_ID INTEGER NN PK2 FK=HR.PROJECT.PROJ_ID; HOURS SMALLINT",
       50, nullptr},
      {"HR", "SKILL", "SKILL_ID INTEGER NN PK1; NAME VARCHAR(40) NN", 10, nullptr},
      {"HR", "EMP_SKILL",
       "EMP_ID INTEGER NN PK1 FK=HR.EMPLOYEE.EMP_ID; SKILL_ID INTEGER NN PK2 FK=HR.SKILL.SKILL_ID; LEVEL SMALLINT",
       40, nullptr},
      {"HR", "PAYROLL",
       "PAY_ID BIGINT NN PK1 ID; EMP_ID INTEGER NN FK=HR.EMPLOYEE.EMP_ID; PAY_DATE DATE NN; AMOUNT HR.MONEY NN; "
       "CREATED TIMESTAMP DEF=CURRENT TIMESTAMP",
       100, "Salary payments"},
      {"SALES", "REGION", "REGION_ID SMALLINT NN PK1; NAME VARCHAR(30) NN", 5, "Sales regions"},
      {"SALES", "SALES_REP",
       "REP_ID INTEGER NN PK1; EMP_ID INTEGER NN FK=HR.EMPLOYEE.EMP_ID; REGION_ID SMALLINT FK=SALES.REGION.REGION_ID; "
       "QUOTA DECIMAL(11,2)",
       12, nullptr},
      {"SALES", "CUSTOMER",
       "CUST_ID INTEGER NN PK1 ID; NAME VARCHAR(60) NN @1; NAME VARCHAR(100) NN @2; EMAIL VARCHAR(80); "
       "PHONE VARCHAR(20); REGION_ID SMALLINT FK=SALES.REGION.REGION_ID; CREDIT_LIMIT DECIMAL(11,2) DEF=1000; "
       "LOYALTY_LEVEL CHAR(1) DEF='B' @2",
       50, "Customers"},
      {"SALES", "ADDRESS",
       "ADDR_ID INTEGER NN PK1; CUST_ID INTEGER NN FK=SALES.CUSTOMER.CUST_ID; STREET VARCHAR(60); CITY VARCHAR(40); "
       "POSTCODE VARCHAR(10)",
       60, nullptr},
      {"SALES", "PROMOTION",
       "PROMO_ID INTEGER NN PK1; NAME VARCHAR(40) NN; DISCOUNT DECIMAL(5,2) NN; VALID_FROM DATE; VALID_TO DATE", 8,
       nullptr},
      {"SALES", "ORDERS",
       "ORDER_ID INTEGER NN PK1; CUST_ID INTEGER NN FK=SALES.CUSTOMER.CUST_ID; REP_ID INTEGER "
       "FK=SALES.SALES_REP.REP_ID; ORDER_DATE DATE NN; STATUS CHAR(1) NN DEF='N'; PROMO_ID INTEGER "
       "FK=SALES.PROMOTION.PROMO_ID; TOTAL SALES.AMOUNT",
       80, "Customer orders"},
      {"SALES", "ORDER_LINE",
       "ORDER_ID INTEGER NN PK1 FK=SALES.ORDERS.ORDER_ID; LINE_NO SMALLINT NN PK2; PROD_ID INTEGER NN "
       "FK=STOCK.PRODUCT.PROD_ID; QUANTITY INTEGER NN; UNIT_PRICE DECIMAL(9,2) NN; "
       "LINE_TOTAL DECIMAL(11,2) GEN=(QUANTITY * UNIT_PRICE)",
       200, "Order lines"},
      {"SALES", "INVOICE",
       "INVOICE_ID INTEGER NN PK1; ORDER_ID INTEGER NN FK=SALES.ORDERS.ORDER_ID; INVOICE_DATE DATE NN; "
       "AMOUNT DECIMAL(11,2) NN",
       70, nullptr},
      {"SALES", "PAYMENT",
       "PAYMENT_ID INTEGER NN PK1; INVOICE_ID INTEGER NN FK=SALES.INVOICE.INVOICE_ID; PAID_ON DATE; "
       "AMOUNT DECIMAL(11,2) NN; METHOD VARCHAR(10)",
       60, nullptr},
      {"SALES", "RETURN_ITEM",
       "RETURN_ID INTEGER NN PK1; ORDER_ID INTEGER NN FK=SALES.ORDERS.ORDER_ID; LINE_NO SMALLINT; REASON VARCHAR(200)",
       10, nullptr},
      {"STOCK", "CATEGORY", "CAT_ID SMALLINT NN PK1; NAME VARCHAR(40) NN; PARENT_ID SMALLINT", 10, "Product categories"},
      {"STOCK", "UNIT", "UNIT_CODE CHAR(3) NN PK1; DESCRIPTION VARCHAR(30)", 5, nullptr},
      {"STOCK", "SUPPLIER",
       "SUPP_ID INTEGER NN PK1; NAME VARCHAR(60) NN; COUNTRY CHAR(2); RATING SMALLINT", 12, "Suppliers"},
      {"STOCK", "PRODUCT",
       "PROD_ID INTEGER NN PK1; SKU CHAR(12) NN; NAME VARCHAR(80) NN; CAT_ID SMALLINT FK=STOCK.CATEGORY.CAT_ID; "
       "UNIT_CODE CHAR(3) FK=STOCK.UNIT.UNIT_CODE; LIST_PRICE DECIMAL(9,2) NN; WEIGHT DECIMAL(7,3) @1; "
       "PHOTO BLOB(1048576)",
       40, "Products for sale"},
      {"STOCK", "WAREHOUSE", "WH_ID SMALLINT NN PK1; NAME VARCHAR(40) NN; LOC_ID INTEGER FK=HR.LOCATION.LOC_ID", 4,
       nullptr},
      {"STOCK", "INVENTORY",
       "WH_ID SMALLINT NN PK1 FK=STOCK.WAREHOUSE.WH_ID; PROD_ID INTEGER NN PK2 FK=STOCK.PRODUCT.PROD_ID; "
       "ON_HAND INTEGER NN DEF=0; REORDER_LEVEL INTEGER",
       100, "Stock on hand"},
      {"STOCK", "PURCHASE_ORDER",
       "PO_ID INTEGER NN PK1; SUPP_ID INTEGER NN FK=STOCK.SUPPLIER.SUPP_ID; ORDERED_ON DATE NN; STATUS CHAR(1)", 20,
       nullptr},
      {"STOCK", "PO_LINE",
       "PO_ID INTEGER NN PK1 FK=STOCK.PURCHASE_ORDER.PO_ID; LINE_NO SMALLINT NN PK2; PROD_ID INTEGER NN "
       "FK=STOCK.PRODUCT.PROD_ID; QUANTITY INTEGER NN",
       50, nullptr},
      {"STOCK", "SHIPMENT",
       "SHIP_ID INTEGER NN PK1; ORDER_ID INTEGER FK=SALES.ORDERS.ORDER_ID; WH_ID SMALLINT FK=STOCK.WAREHOUSE.WH_ID; "
       "SHIPPED_ON TIMESTAMP",
       60, nullptr},
      {"STOCK", "PRICE_HISTORY",
       "PROD_ID INTEGER NN PK1 FK=STOCK.PRODUCT.PROD_ID; CHANGED_ON DATE NN PK2; OLD_PRICE DECIMAL(9,2); "
       "NEW_PRICE DECIMAL(9,2)",
       40, nullptr},
  };
  return tables;
}

// Splits on `sep` and trims only blanks from both ends of each piece. Pieces that are empty or all
// blanks are dropped, so with ' ' as separator runs of blanks never produce empty words: " A ; ;B"
// split on ';' gives {"A", "B"}.
inline std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, sep)) {
    const auto a = piece.find_first_not_of(' ');
    const auto b = piece.find_last_not_of(' ');
    // b is found whenever a is, and b - a + 1 is the trimmed length: "  X " gives a = 2, b = 2, so
    // the piece is "X".
    if (a != std::string::npos) out.push_back(piece.substr(a, b - a + 1));
  }
  return out;
}

// One parsed column: the fixture's catalog column plus the two facts that only the builder needs,
// the generated expression and the foreign-key target.
struct TColumn {
  TFixtureColumn column;
  // Expression text of a GEN= column including its parentheses, for example "(SALARY + BONUS)". It
  // stays empty for identity columns, which mark only column.generated.
  std::string generated;
  std::string foreignKey;  // SCHEMA.TABLE.COLUMN
};

// Reads one column description of the little language above; false when it is not for `variant`.
inline bool ParseColumn(const std::string& text, int variant, TColumn& out) {
  std::vector<std::string> words = SplitList(text, ' ');
  // A piece needs at least a name and a type.
  if (words.size() < 2) return false;
  // DEF= takes the rest of the words up to the next marker.
  TFixtureColumn& c = out.column;
  c.name = words[0];
  std::string type = words[1];
  c.length = 0;
  c.scale = 0;
  const auto open = type.find('(');
  if (open != std::string::npos) {
    // Takes the text between '(' and the last character, which is assumed to be ')':
    // "DECIMAL(9,2)" gives "9,2", so length 9 and scale 2. stoll is used because BLOB(1048576)
    // needs a wide length.
    const std::string inside = type.substr(open + 1, type.size() - open - 2);
    const auto comma = inside.find(',');
    c.length = std::stoll(inside.substr(0, comma));
    if (comma != std::string::npos) c.scale = std::stoi(inside.substr(comma + 1));
    type = type.substr(0, open);
  }
  // Types written without parentheses get fixed byte lengths here. These overwrite any length
  // parsed above.
  if (type == "INTEGER") c.length = 4;
  if (type == "SMALLINT") c.length = 2;
  if (type == "BIGINT") c.length = 8;
  if (type == "DATE") c.length = 4;
  if (type == "TIMESTAMP") c.length = 10;
  // The two distinct types take their source type's precision and scale, HR.MONEY 9,2 and
  // SALES.AMOUNT 11,2. These are the same values that the SYSDATATYPES rows of BuildDemoDatabase
  // record for MONEY and AMOUNT.
  if (type == "HR.MONEY" || type == "SALES.AMOUNT") {
    c.length = type == "HR.MONEY" ? 9 : 11;
    c.scale = 2;
  }
  // Drops the schema qualifier, so "HR.MONEY" is stored as "MONEY"; ValueExpression tests for
  // these bare names.
  c.type = type.find('.') != std::string::npos ? type.substr(type.find('.') + 1) : type;
  c.codePage = type == "BLOB" ? 0 : 1208;
  // Flags follow the type in any order. Each word is tested against every flag form, so a word can
  // only set what its prefix names.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A marker rejects the whole piece for the other variant. That is why CUSTOMER can list NAME
    // twice: SAMPLE keeps the VARCHAR(60) piece and SAMPLE2 keeps the VARCHAR(100) piece.
    if (w == "@1" && variant != 1) return false;
    if (w == "@2" && variant != 2) return false;
    if (w == "NN") c.nullable = false;
    // "PK1" gives keySeq 1 and "PK2" gives 2, the column's position in the primary key. Columns
    // without the flag keep the keySeq they had before.
    if (w.rfind("PK", 0) == 0) c.keySeq = std::stoi(w.substr(2));
    if (w == "ID") {
      c.identity = true;
      c.generated = "A";
    }
    if (w.rfind("FK=", 0) == 0) out.foreignKey = w.substr(3);
    if (w.rfind("GEN=", 0) == 0) {
      std::string expr = w.substr(4);
      while (i + 1 < words.size() && words[i + 1][0] != '@' && expr.back() != ')') expr += " " + words[++i];
      out.generated = expr;
      c.generated = "A";
    }
    if (w.rfind("DEF=", 0) == 0) {
      std::string def = w.substr(4);
      while (i + 1 < words.size() && words[i + 1][0] != '@') def += " " + words[++i];
      c.defaultText = def;
    }
  }
  return true;
}

// A value of row i for a column, as an SQLite expression over the row number i.
inline std::string ValueExpression(const TColumn& c, const std::string& table, int parentRows) {
  const std::string& t = c.column.type;
  // The number behind the value: the row itself for a key, a parent's key for a foreign key.
  std::string n = "i";
  // A foreign key cycles through the parent's keys 1..parentRows. With a parent of 8 rows, row 10
  // gives ((9 % 8) + 1) = 2. This matches because a parent's first key column is generated from i
  // itself.
  if (!c.foreignKey.empty())
    n = "(((i - 1) % " + std::to_string(parentRows) + ") + 1)";
  else if (c.column.keySeq == 2)
    n = "(((i - 1) % 3) + 1)";
  else if (c.column.keySeq == 0)
    n = "((i * 7) % 100)";
  if (t == "INTEGER" || t == "SMALLINT" || t == "BIGINT") return n;
  // Every decimal and money column gets the same value from i alone, ignoring `n`. Row 2 gives
  // 1027.5 in each of them, so MIN_SALARY equals MAX_SALARY on every JOB row.
  if (t == "DECIMAL" || t == "MONEY" || t == "AMOUNT") return "round(1000 + i * 13.75, 2)";
  // Key dates advance one day per row from a fixed start, so they stay distinct within a table.
  // Other dates wrap every 400 rows.
  if (t == "DATE") return c.column.keySeq > 0 ? "date('2024-01-01', '+' || i || ' days')"
                                              : "date('2023-06-01', '+' || (i % 400) || ' days')";
  // Timestamps are 90 minutes apart, row by row.
  if (t == "TIMESTAMP") return "datetime('2024-01-01 08:00:00', '+' || (i * 90) || ' minutes')";
  if (t == "BLOB") return "NULL";
  if (t == "CHAR") {
    // Short codes that are neither key nor foreign key get the constant 'N'. This applies to
    // STATUS, LOYALTY_LEVEL and the CHAR(2) COUNTRY columns.
    if (c.column.length <= 2 && c.column.keySeq == 0 && c.foreignKey.empty()) return "'N'";
    // Lengths of 6 or more keep 3 digits and fill the rest with a prefix. Shorter codes are all
    // digits. BADGE CHAR(8) on EMPLOYEE gives prefix "EMPLO", so row 3 has n = 21 and the value
    // 'EMPLO021'.
    const int digits = c.column.length >= 6 ? 3 : static_cast<int>(c.column.length);
    // A foreign key takes its prefix from the parent table's name, so it produces the parent's own
    // keys. For FK=HR.JOB.JOB_ID the text after the first dot is "JOB.JOB_ID", cut to 6 - 3 = 3
    // characters: "JOB". JOB.JOB_ID also yields 'JOB' plus three digits.
    const std::string prefix = (c.foreignKey.empty() ? table : c.foreignKey.substr(c.foreignKey.find('.') + 1))
                                   .substr(0, static_cast<std::size_t>(c.column.length - digits));
    return "'" + prefix + "' || printf('%0" + std::to_string(digits) + "d', " + n + ")";
  }
  // Remaining types, which are the VARCHAR columns, get the column name, a blank and the row
  // number: CITY on row 4 becomes "CITY 4".
  return "'" + c.column.name + " ' || i";
}

}  // namespace demo

// Builds SAMPLE (variant 1) or SAMPLE2 (variant 2) in `folder` (emptied first).
inline void BuildDemoDatabase(const std::filesystem::path& folder, const std::filesystem::path& sqliteDriver,
                              int variant) {
  using namespace demo;
  // Everything below goes into this fixture through Row, CreateTable and Execute. Finish is called
  // once, at the very end.
  CCatalogFixture f(folder, {"HR", "SALES", "STOCK"}, sqliteDriver);
  f.Schema("HR", "Human resources");
  f.Schema("SALES", "Customers, orders and invoices");
  f.Schema("STOCK", "Products and warehouses");
  // Built-in types the sequence query joins to, and the distinct types.
  f.Row("SYSDATATYPES", {{"NAME", "INTEGER"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 4}, {"METATYPE", "S"}});
  f.Row("SYSDATATYPES", {{"NAME", "BIGINT"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 20}, {"METATYPE", "S"}});
  f.Row("SYSDATATYPES", {{"NAME", "DECIMAL"}, {"SCHEMA", "SYSIBM"}, {"TYPEID", 3}, {"METATYPE", "S"}});
  // The lengths and scales of the two distinct types match what ParseColumn gives columns declared
  // as HR.MONEY and SALES.AMOUNT.
  f.Row("SYSDATATYPES", {{"NAME", "MONEY"}, {"SCHEMA", "HR"}, {"SOURCETYPE", "DECIMAL"}, {"LENGTH", 9},
                         {"SCALE", 2}, {"TYPEID", 1001}, {"REMARKS", "An amount of money in euros"}});
  f.Row("SYSDATATYPES", {{"NAME", "AMOUNT"}, {"SCHEMA", "SALES"}, {"SOURCETYPE", "DECIMAL"}, {"LENGTH", 11},
                         {"SCALE", 2}, {"TYPEID", 1002}});

  std::map<std::string, int> rows;
  for (const TTable& t : Tables()) rows[std::string(t.schema) + "." + t.name] = t.rows;
  // Both counters run across all tables. The tables and identity columns are the same in both
  // variants, so the generated constraint and sequence names are identical in SAMPLE and SAMPLE2
  // and never show up as differences.
  int relation = 0, sequence = 0;
  for (const TTable& t : Tables()) {
    std::vector<TColumn> columns;
    // Pieces for the other variant are dropped here. SAMPLE gets CUSTOMER.NAME VARCHAR(60) and
    // PRODUCT.WEIGHT. SAMPLE2 gets NAME VARCHAR(100) and LOYALTY_LEVEL, but no WEIGHT.
    for (const std::string& text : SplitList(t.columns, ';')) {
      TColumn c;
      if (ParseColumn(text, variant, c)) columns.push_back(c);
    }
    TFixtureTable table{t.schema, t.name, {}, "T", t.rows, t.remarks ? t.remarks : "", "USERSPACE1"};
    for (const TColumn& c : columns) table.columns.push_back(c.column);
    // Distinct-type columns carry their type's name in the catalog, its source in the data.
    f.CreateTable(table);
    // Key columns in key order.
    std::vector<std::pair<int, std::string>> key;
    // Collects the (keySeq, name) pairs and sorts them, so the names come out in key order
    // whatever order the columns have. EMP_PROJECT gives "+EMP_ID+PROJ_ID".
    for (const TColumn& c : columns)
      if (c.column.keySeq > 0) key.emplace_back(c.column.keySeq, c.column.name);
    std::sort(key.begin(), key.end());
    std::string keyNames;
    for (const auto& k : key) keyNames += "+" + k.second;
    // Only CUSTOMER and PRODUCT get a named key, PK_CUSTOMER and PK_PRODUCT. The ternary evaluates
    // ++relation only for the other tables, so named keys use up no number.
    const bool namedKey = std::string(t.name) == "CUSTOMER" || std::string(t.name) == "PRODUCT";
    const std::string pkName = namedKey ? std::string("PK_") + t.name : "SQL2401011200" + std::to_string(++relation);
    f.Row("SYSINDEXES", {{"NAME", pkName}, {"CREATOR", t.schema}, {"TBNAME", t.name}, {"TBCREATOR", t.schema},
                         {"COLNAMES", keyNames}, {"UNIQUERULE", "P"}, {"COLCOUNT", static_cast<int>(key.size())},
                         {"UNIQUE_COLCOUNT", static_cast<int>(key.size())}, {"USER_DEFINED", 0},
                         {"PCTFREE", 10}});
    // The key's constraint row carries the same name as its index row.
    f.Row("SYSTABCONST", {{"NAME", pkName}, {"TBNAME", t.name}, {"TBCREATOR", t.schema}, {"CONSTRAINTYP", "P"}});
    std::string values;
    int fkNo = 0;
    for (const TColumn& c : columns) {
      if (!values.empty()) values += ", ";
      // Stays 1 for columns without a foreign key, where ValueExpression ignores it.
      int parentRows = 1;
      if (!c.foreignKey.empty()) {
        // The last dot splits "SALES.ORDERS.ORDER_ID" into the parent "SALES.ORDERS" and the key
        // column "ORDER_ID". The dot found next splits the parent into schema and table.
        const auto dot = c.foreignKey.rfind('.');
        const std::string parent = c.foreignKey.substr(0, dot);
        parentRows = rows.count(parent) ? rows[parent] : 1;
        const auto pdot = parent.find('.');
        // Numbered per table in column order. ORDERS gets FK_ORDERS_1 for CUST_ID, _2 for REP_ID
        // and _3 for PROMO_ID.
        const std::string fk = std::string("FK_") + t.name + "_" + std::to_string(++fkNo);
        f.Row("SYSRELS", {{"CREATOR", t.schema}, {"TBNAME", t.name}, {"RELNAME", fk},
                          {"REFTBNAME", parent.substr(pdot + 1)}, {"REFTBCREATOR", parent.substr(0, pdot)},
                          {"FKCOLNAMES", c.column.name}, {"PKCOLNAMES", c.foreignKey.substr(dot + 1)},
                          {"DELETERULE", c.column.keySeq > 0 ? "C" : "R"}});
        f.Row("SYSTABCONST", {{"NAME", fk}, {"TBNAME", t.name}, {"TBCREATOR", t.schema}, {"CONSTRAINTYP", "F"}});
      }
      // Only GEN= columns reach this point, because identity columns leave `generated` empty. The
      // row text reads like "TOTAL_PAY = (SALARY + BONUS)".
      if (!c.generated.empty())
        f.Row("SYSCHECKS", {{"NAME", c.column.name}, {"TBNAME", t.name}, {"TBCREATOR", t.schema}, {"TYPE", "S"},
                            {"TEXT", c.column.name + " = " + c.generated}});
      // Each identity column gets its own sequence and a dependency row that ties it to the table.
      // In list order these are EMPLOYEE (SEQID 101), PAYROLL (102, BIGINT, type id 20) and
      // CUSTOMER (103).
      if (c.column.identity) {
        ++sequence;
        const std::string seq = "SQL240101120000" + std::to_string(sequence);
        f.Row("SYSSEQUENCES", {{"SEQSCHEMA", t.schema}, {"SEQNAME", seq}, {"SEQID", 100 + sequence},
                               {"SEQTYPE", "I"}, {"DATATYPEID", c.column.type == "BIGINT" ? 20 : 4},
                               {"START", 1000}, {"MAXVALUE", c.column.type == "BIGINT" ? "9223372036854775807"
                                                                                       : "2147483647"}});
        f.Row("SYSDEPENDENCIES", {{"BNAME", seq}, {"BSCHEMA", t.schema}, {"DNAME", t.name}, {"DSCHEMA", t.schema}});
      }
      values += ValueExpression(c, t.name, parentRows);
    }
    // The recursive CTE yields i = 1..rows, so EMPLOYEE receives 60 rows. A table with fewer than
    // 1 row would still get the row i = 1.
    f.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(t.rows) +
              ") INSERT INTO " + QuoteName(t.schema) + "." + QuoteName(t.name) + " SELECT " + values + " FROM n");
  }
  // A check constraint needs two rows: its text in SYSCHECKS without a TYPE, which is unlike the
  // generated-column rows, and a constraint row of type "K".
  auto check = [&](const char* schema, const char* table, const char* name, const char* text) {
    f.Row("SYSCHECKS", {{"NAME", name}, {"TBNAME", table}, {"TBCREATOR", schema}, {"TEXT", text}});
    f.Row("SYSTABCONST", {{"NAME", name}, {"TBNAME", table}, {"TBCREATOR", schema}, {"CONSTRAINTYP", "K"}});
  };
  check("HR", "EMPLOYEE", "CK_SALARY", "SALARY > 0");
  check("HR", "JOB", "CK_JOB_RANGE", "MIN_SALARY <= MAX_SALARY");
  check("SALES", "ORDERS", "CK_STATUS", "STATUS IN ('N', 'P', 'S', 'C')");
  check("STOCK", "INVENTORY", "CK_ON_HAND", "ON_HAND >= 0");
  // Further indexes, one with INCLUDE columns.
  auto index = [&](const char* schema, const char* table, const char* name, const char* cols, const char* rule,
                   int unique, const char* remarks) {
    // All of these indexes share IID 2 and leave COLCOUNT unset. UNIQUE_COLCOUNT is -1 for the "D"
    // indexes and 1 for the "U" ones.
    f.Row("SYSINDEXES", {{"NAME", name}, {"CREATOR", schema}, {"TBNAME", table}, {"TBCREATOR", schema},
                         {"COLNAMES", cols}, {"UNIQUERULE", rule}, {"UNIQUE_COLCOUNT", unique}, {"IID", 2},
                         {"REMARKS", remarks ? TCatalogValue(remarks) : TCatalogValue()}});
  };
  index("HR", "EMPLOYEE", "IX_EMP_NAME", "+LAST_NAME+FIRST_NAME", "D", -1, "Lookup by name");
  index("SALES", "CUSTOMER", "UX_CUSTOMER_EMAIL", "+EMAIL+NAME", "U", 1, nullptr);
  index("SALES", "ORDERS", "IX_ORDERS_DATE", "-ORDER_DATE", "D", -1, nullptr);
  index("STOCK", "PRODUCT", "UX_PRODUCT_SKU", "+SKU", "U", 1, nullptr);
  // The new index that only SAMPLE2 has.
  if (variant == 2) index("SALES", "ORDER_LINE", "IX_ORDER_LINE_PROD", "+PROD_ID", "D", -1, nullptr);
  // Sequences.
  f.Row("SYSSEQUENCES", {{"SEQSCHEMA", "SALES"}, {"SEQNAME", "ORDER_SEQ"}, {"SEQID", 1}, {"START", 10000},
                         {"INCREMENT", 1}, {"CACHE", 50}, {"MAXVALUE", "2147483647"}});
  // The second sequence is a cycling BIGINT, with type id 20 and precision 19, beside the
  // INTEGER-range ORDER_SEQ above it.
  f.Row("SYSSEQUENCES", {{"SEQSCHEMA", "STOCK"}, {"SEQNAME", "PO_SEQ"}, {"SEQID", 2}, {"DATATYPEID", 20},
                         {"PRECISION", 19}, {"START", 1}, {"MAXVALUE", "9223372036854775807"}, {"CYCLE", "Y"}});
  // Views, stored in several catalog rows.
  auto view = [&](const char* schema, const char* name, std::vector<std::string> pieces, const char* remarks) {
    // A view is one SYSTABLES row of type "V" plus one SYSVIEWS row per piece, numbered from 1.
    // Each continuation piece starts with a blank, so joining the pieces in SEQNO order gives the
    // whole statement.
    f.Row("SYSTABLES", {{"NAME", name}, {"CREATOR", schema}, {"TYPE", "V"},
                        {"REMARKS", remarks ? TCatalogValue(remarks) : TCatalogValue()}});
    for (std::size_t i = 0; i < pieces.size(); ++i)
      f.Row("SYSVIEWS", {{"CREATOR", schema}, {"NAME", name}, {"SEQNO", static_cast<int>(i + 1)}, {"TEXT", pieces[i]}});
  };
  view("HR", "EMPLOYEE_DIRECTORY",
       {"CREATE VIEW HR.EMPLOYEE_DIRECTORY AS SELECT e.EMP_ID, e.FIRST_NAME, e.LAST_NAME, e.EMAIL,",
        " d.NAME AS DEPARTMENT, l.CITY FROM HR.EMPLOYEE e LEFT JOIN HR.DEPARTMENT d ON d.DEPT_ID = e.DEPT_ID",
        " LEFT JOIN HR.LOCATION l ON l.LOC_ID = d.LOC_ID"},
       "Who works where");
  // Only the middle piece differs. SAMPLE2 adds "COUNT(*) AS LINES", which is the changed view a
  // comparison should report.
  view("SALES", "ORDER_SUMMARY",
       {"CREATE VIEW SALES.ORDER_SUMMARY AS SELECT o.ORDER_ID, o.ORDER_DATE, c.NAME AS CUSTOMER,",
        variant == 1 ? " SUM(l.LINE_TOTAL) AS TOTAL FROM SALES.ORDERS o JOIN SALES.CUSTOMER c ON c.CUST_ID = o.CUST_ID"
                     : " SUM(l.LINE_TOTAL) AS TOTAL, COUNT(*) AS LINES FROM SALES.ORDERS o JOIN SALES.CUSTOMER c ON "
                       "c.CUST_ID = o.CUST_ID",
        " JOIN SALES.ORDER_LINE l ON l.ORDER_ID = o.ORDER_ID GROUP BY o.ORDER_ID, o.ORDER_DATE, c.NAME"},
       nullptr);
  view("STOCK", "LOW_STOCK",
       {"CREATE VIEW STOCK.LOW_STOCK AS SELECT p.PROD_ID, p.NAME, i.WH_ID, i.ON_HAND FROM STOCK.INVENTORY i",
        " JOIN STOCK.PRODUCT p ON p.PROD_ID = i.PROD_ID WHERE i.ON_HAND < i.REORDER_LEVEL"},
       "Products to reorder");
  // Alias.
  f.Row("SYSTABLES", {{"NAME", "CLIENT"}, {"CREATOR", "SALES"}, {"TYPE", "A"}, {"BASE_SCHEMA", "SALES"},
                      {"BASE_NAME", "CUSTOMER"}});
  // Triggers.
  f.Row("SYSTRIGGERS", {{"NAME", "TR_PRICE_HISTORY"}, {"TBNAME", "PRODUCT"}, {"TBCREATOR", "STOCK"},
                        {"TRIGTIME", "A"}, {"TRIGEVENT", "U"},
                        {"TEXT", "CREATE TRIGGER STOCK.TR_PRICE_HISTORY AFTER UPDATE OF LIST_PRICE ON STOCK.PRODUCT "
                                 "REFERENCING OLD AS o NEW AS n FOR EACH ROW INSERT INTO STOCK.PRICE_HISTORY "
                                 "VALUES (n.PROD_ID, CURRENT DATE, o.LIST_PRICE, n.LIST_PRICE)"},
                        {"REMARKS", "Keeps the price history"}});
  // A BEFORE INSERT trigger beside the AFTER UPDATE one above, so both timing and event codes
  // occur in the catalog.
  f.Row("SYSTRIGGERS", {{"NAME", "TR_ORDER_STATUS"}, {"TBNAME", "ORDERS"}, {"TBCREATOR", "SALES"},
                        {"TRIGTIME", "B"}, {"TRIGEVENT", "I"},
                        {"TEXT", "CREATE TRIGGER SALES.TR_ORDER_STATUS NO CASCADE BEFORE INSERT ON SALES.ORDERS "
                                 "REFERENCING NEW AS n FOR EACH ROW SET n.STATUS = COALESCE(n.STATUS, 'N')"}});
  // Procedures: one SQL, one external.
  f.Row("SYSPROCEDURES", {{"PROCSCHEMA", "HR"}, {"PROCNAME", "RAISE_SALARY"}, {"SPECIFICNAME", "SQL240101120100"},
                          {"LANGUAGE", "SQL"}, {"REMARKS", "Gives a department a raise"},
                          {"TEXT", "CREATE PROCEDURE HR.RAISE_SALARY (IN P_DEPT INTEGER, IN P_PERCENT DECIMAL(5,2))\n"
                                   "LANGUAGE SQL\nBEGIN\n  UPDATE HR.EMPLOYEE SET SALARY = SALARY * (1 + P_PERCENT / "
                                   "100) WHERE DEPT_ID = P_DEPT;\nEND"}});
  // The routine row shares SPECIFICNAME with the procedure row; that shared name is what links the
  // two.
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "HR"}, {"ROUTINENAME", "RAISE_SALARY"}, {"SPECIFICNAME", "SQL240101120100"}});
  // The external procedure carries its library entry, parameter style and result-set count instead
  // of a body.
  f.Row("SYSPROCEDURES", {{"PROCSCHEMA", "SALES"}, {"PROCNAME", "SEND_INVOICE"}, {"SPECIFICNAME", "SEND_INVOICE_1"},
                          {"LANGUAGE", "C"}, {"IMPLEMENTATION", "salesext!send_invoice"}, {"PARM_STYLE", "DB2SQL"},
                          {"CONTAINS_SQL", "R"}, {"RESULT_SETS", 1}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "SALES"}, {"ROUTINENAME", "SEND_INVOICE"}, {"SPECIFICNAME", "SEND_INVOICE_1"},
                        {"THREADSAFE", "Y"}});
  // Parameters are numbered from 1. The second one is an OUT parameter, while the first gives no
  // PARM_MODE.
  f.Row("SYSPROCPARMS", {{"PROCSCHEMA", "SALES"}, {"PROCNAME", "SEND_INVOICE"}, {"SPECIFICNAME", "SEND_INVOICE_1"},
                         {"ORDINAL", 1}, {"PARMNAME", "INVOICE_ID"}, {"TYPENAME", "INTEGER"}, {"LENGTH", 4}});
  f.Row("SYSPROCPARMS", {{"PROCSCHEMA", "SALES"}, {"PROCNAME", "SEND_INVOICE"}, {"SPECIFICNAME", "SEND_INVOICE_1"},
                         {"ORDINAL", 2}, {"PARMNAME", "STATUS"}, {"TYPENAME", "VARCHAR"}, {"LENGTH", 20},
                         {"PARM_MODE", "OUT"}});
  // Functions: SQL scalar, external scalar, external table.
  f.Row("SYSFUNCTIONS", {{"NAME", "FULL_NAME"}, {"SCHEMA", "HR"}, {"SPECIFIC", "SQL240101120200"}, {"ORIGIN", "Q"},
                         {"BODY", "CREATE FUNCTION HR.FULL_NAME (FIRST VARCHAR(30), LAST VARCHAR(30)) RETURNS "
                                  "VARCHAR(61) LANGUAGE SQL DETERMINISTIC RETURN FIRST || ' ' || LAST"}});
  // Each function, like each procedure, has a SYSROUTINES row under the same specific name, here
  // with ROUTINETYPE "F".
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "HR"}, {"ROUTINENAME", "FULL_NAME"}, {"SPECIFICNAME", "SQL240101120200"},
                        {"ROUTINETYPE", "F"}});
  f.Row("SYSFUNCTIONS", {{"NAME", "TAX"}, {"SCHEMA", "SALES"}, {"SPECIFIC", "SQL240101120300"}, {"ORIGIN", "E"},
                         {"IMPLEMENTATION", "salesext!tax"}, {"LANGUAGE", "C"}, {"NULLCALL", "N"}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "SALES"}, {"ROUTINENAME", "TAX"}, {"SPECIFICNAME", "SQL240101120300"},
                        {"ROUTINETYPE", "F"}});
  // TAX gets three parameter rows with ROWTYPE "P", "C" and "R". The last two use ordinal 0.
  f.Row("SYSFUNCPARMS", {{"FNAME", "TAX"}, {"FSCHEMA", "SALES"}, {"FSPECIFIC", "SQL240101120300"}, {"ROWTYPE", "P"},
                         {"TYPENAME", "DECIMAL"}, {"LENGTH", 11}, {"SCALE", 2}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "TAX"}, {"FSCHEMA", "SALES"}, {"FSPECIFIC", "SQL240101120300"}, {"ROWTYPE", "C"},
                         {"ORDINAL", 0}, {"TYPENAME", "DECIMAL"}, {"LENGTH", 11}, {"SCALE", 2}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "TAX"}, {"FSCHEMA", "SALES"}, {"FSPECIFIC", "SQL240101120300"}, {"ROWTYPE", "R"},
                         {"ORDINAL", 0}, {"TYPENAME", "DOUBLE"}, {"LENGTH", 8}});
  // An external table function. Its result columns follow as "R" rows numbered from 1.
  f.Row("SYSFUNCTIONS", {{"NAME", "STOCK_LEVELS"}, {"SCHEMA", "STOCK"}, {"SPECIFIC", "STOCK_LEVELS_1"},
                         {"ORIGIN", "E"}, {"TYPE", "T"}, {"IMPLEMENTATION", "stockext!levels"}, {"CARDINALITY", 40}});
  f.Row("SYSROUTINES", {{"ROUTINESCHEMA", "STOCK"}, {"ROUTINENAME", "STOCK_LEVELS"}, {"SPECIFICNAME", "STOCK_LEVELS_1"},
                        {"ROUTINETYPE", "F"}});
  f.Row("SYSFUNCPARMS", {{"FNAME", "STOCK_LEVELS"}, {"FSCHEMA", "STOCK"}, {"FSPECIFIC", "STOCK_LEVELS_1"},
                         {"ROWTYPE", "P"}, {"PARMNAME", "WH"}, {"TYPENAME", "SMALLINT"}, {"LENGTH", 2}});
  int ordinal = 0;
  // PROD_ID gets ordinal 1 and ON_HAND ordinal 2.
  for (const char* col : {"PROD_ID", "ON_HAND"})
    f.Row("SYSFUNCPARMS", {{"FNAME", "STOCK_LEVELS"}, {"FSCHEMA", "STOCK"}, {"FSPECIFIC", "STOCK_LEVELS_1"},
                           {"ROWTYPE", "R"}, {"ORDINAL", ++ordinal}, {"PARMNAME", col}, {"TYPENAME", "INTEGER"},
                           {"LENGTH", 4}});
  // Grants to users and groups.
  f.Row("SYSDBAUTH", {{"GRANTEE", "DB2INST1"}, {"DBADMAUTH", "Y"}, {"CONNECTAUTH", "Y"}, {"CREATETABAUTH", "Y"}});
  f.Row("SYSDBAUTH", {{"GRANTEE", "PUBLIC"}, {"GRANTEETYPE", "G"}, {"CONNECTAUTH", "Y"}, {"BINDADDAUTH", "Y"}});
  // A schema-level grant to a group, beside the database-level grants above.
  f.Row("SYSSCHEMAAUTH", {{"GRANTEE", "SALESDEV"}, {"GRANTEETYPE", "G"}, {"SCHEMANAME", "SALES"},
                          {"CREATEINAUTH", "Y"}, {"ALTERINAUTH", "Y"}});
  // Each grant is one SYSTABAUTH row: grantee, grantee type and table, followed by the given
  // authority columns in order.
  auto grant = [&](const char* grantee, const char* type, const char* schema, const char* table,
                   std::vector<std::pair<std::string, std::string>> auths) {
    TCatalogRow row{{"GRANTEE", grantee}, {"GRANTEETYPE", type}, {"TCREATOR", schema}, {"TTNAME", table}};
    for (auto& [column, value] : auths) row.emplace_back(column, value);
    f.Row("SYSTABAUTH", row);
  };
  grant("REPORTING", "G", "SALES", "ORDERS", {{"SELECTAUTH", "Y"}});
  grant("REPORTING", "G", "SALES", "CUSTOMER", {{"SELECTAUTH", "Y"}});
  // SELECTAUTH "G" here, where the other grants use "Y".
  grant("CAROL", "U", "HR", "EMPLOYEE", {{"SELECTAUTH", "G"}, {"UPDATEAUTH", "Y"}});
  grant("DAVE", "U", "STOCK", "INVENTORY", {{"SELECTAUTH", "Y"}, {"INSERTAUTH", "Y"}, {"UPDATEAUTH", "Y"}});
  // The grantee on SALES.PAYMENT keeps SELECT in both variants, and SAMPLE2 adds INSERT; this is
  // the changed grant.
  if (variant == 1) grant("ERIN", "U", "SALES", "PAYMENT", {{"SELECTAUTH", "Y"}});
  else grant("ERIN", "U", "SALES", "PAYMENT", {{"SELECTAUTH", "Y"}, {"INSERTAUTH", "Y"}});
  // A grant that only SAMPLE2 has.
  if (variant == 2) grant("AUDIT", "G", "HR", "PAYROLL", {{"SELECTAUTH", "Y"}});
  f.Row("SYSSEQUENCEAUTH", {{"GRANTEE", "SALESDEV"}, {"GRANTEETYPE", "G"}, {"SEQSCHEMA", "SALES"},
                            {"SEQNAME", "ORDER_SEQ"}, {"SEQID", 1}, {"USAGEAUTH", "Y"}});
  // Refers to HR.FULL_NAME by its specific name, the one given in the SYSFUNCTIONS row.
  f.Row("SYSROUTINEAUTH", {{"GRANTEE", "PUBLIC"}, {"GRANTEETYPE", "G"}, {"SCHEMA", "HR"},
                           {"SPECIFICNAME", "SQL240101120200"}, {"EXECUTEAUTH", "Y"}});
  f.Finish();
}

}  // namespace morvane::fixture
