// DB2 type spellings read and written, distinct types, precision, compatibility, expression
// types, routine headers and signatures.
#include <gtest/gtest.h>

#include "core/db/ModelTestSupport.h"
#include "core/sql/TokenScanner.h"

namespace morvane::test {
namespace {

// Converts UTF-16 results to UTF-8 for comparison and readable failure messages.
std::string S(StringView text) { return Utf16ToUtf8(text); }

// APP and OTHER hold distinct types in chains: PRICE names OTHER.AMOUNT, which names MONEY2, found
// only in OTHER; LOOP_A and LOOP_B name each other; NOT_A_TYPE is a table, so a lookup by name
// alone must not take it for a type.
class DB2Types : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    app = Schema(u"APP");
    other = Schema(u"OTHER");
    Entity(kind::kDistinctType, app, u"MONEY", u"CREATE DISTINCT TYPE APP.MONEY AS DECIMAL(9, 2) WITH COMPARISONS");
    Entity(kind::kDistinctType, app, u"PRICE", u"CREATE DISTINCT TYPE APP.PRICE AS OTHER.AMOUNT");
    Entity(kind::kDistinctType, other, u"AMOUNT", u"CREATE DISTINCT TYPE OTHER.AMOUNT AS MONEY2");
    // MONEY2's text is a bare source type rather than a CREATE statement, so resolution must
    // accept both forms.
    Entity(kind::kDistinctType, other, u"MONEY2", u"DECIMAL(15, 3)");  // the source type alone
    Entity(kind::kDistinctType, app, u"LOOP_A", u"CREATE TYPE APP.LOOP_A AS LOOP_B");
    Entity(kind::kDistinctType, app, u"LOOP_B", u"CREATE TYPE APP.LOOP_B AS LOOP_A");
    Entity(kind::kTable, app, u"NOT_A_TYPE");
  }
  // Set in SetUp; the tests parse and format through APP, with OTHER serving as a lookup target.
  CDB2DatabaseSchema* app = nullptr;
  CDB2DatabaseSchema* other = nullptr;
};

// Size suffixes multiply by 1024 (2M gives 2097152), synonyms collapse to one spelling (NUMERIC to
// DECIMAL, FLOAT to DOUBLE, BINARY(16) to CHAR(16) FOR BIT DATA) and a SYSIBM qualifier is
// dropped, while a distinct type keeps its name, upper-cased.
TEST_F(DB2Types, ParseAndFormatRoundTrips) {
  struct Case {
    const char16_t* text;
    std::int16_t type;
    std::uint32_t length;
    std::int16_t scale;
    const char* formatted;
  } cases[] = {
      {u"VARCHAR(100)", 12, 100, 0, "VARCHAR(100)"},
      {u"varchar ( 100 )", 12, 100, 0, "VARCHAR(100)"},
      {u"CHAR VARYING(10)", 12, 10, 0, "VARCHAR(10)"},
      {u"CHARACTER VARYING (10)", 12, 10, 0, "VARCHAR(10)"},
      {u"CHARACTER(3)", 1, 3, 0, "CHAR(3)"},
      {u"CHAR", 1, 0, 0, "CHAR"},
      {u"CLOB(2M)", -250, 2097152, 0, "CLOB(2097152)"},
      {u"CHAR LARGE OBJECT(64K)", -250, 65536, 0, "CLOB(65536)"},
      {u"BLOB(1G)", -4, 1073741824, 0, "BLOB(1073741824)"},
      {u"BINARY LARGE OBJECT(1K)", -4, 1024, 0, "BLOB(1024)"},
      {u"DBCLOB(1000)", -249, 1000, 0, "DBCLOB(1000)"},
      {u"DECIMAL(10, 2)", 3, 10, 2, "DECIMAL(10, 2)"},
      {u"DEC(31,10)", 3, 31, 10, "DECIMAL(31, 10)"},
      {u"NUMERIC(5)", 3, 5, 0, "DECIMAL(5)"},
      {u"NUM", 3, 0, 0, "DECIMAL"},
      {u"DOUBLE PRECISION", 8, 0, 0, "DOUBLE"},
      {u"FLOAT", 8, 0, 0, "DOUBLE"},
      {u"DOUBLE", 8, 0, 0, "DOUBLE"},
      {u"REAL", 7, 0, 0, "REAL"},
      {u"INT", 4, 0, 0, "INTEGER"},
      {u"SYSIBM.INTEGER", 4, 0, 0, "INTEGER"},
      {u"\"SYSIBM\".VARCHAR(8)", 12, 8, 0, "VARCHAR(8)"},
      {u"BIGINT", -5, 0, 0, "BIGINT"},
      {u"SMALLINT", 5, 0, 0, "SMALLINT"},
      {u"BOOLEAN", -7, 0, 0, "BOOLEAN"},
      {u"LONG VARCHAR", -1, 0, 0, "LONG VARCHAR"},
      {u"long vargraphic", -10, 0, 0, "LONG VARGRAPHIC"},
      {u"GRAPHIC(2)", -8, 2, 0, "GRAPHIC(2)"},
      {u"VARGRAPHIC(20)", -9, 20, 0, "VARGRAPHIC(20)"},
      {u"DATE", 9, 0, 0, "DATE"},
      {u"TIME", 10, 0, 0, "TIME"},
      {u"TIMESTAMP", 11, 0, 0, "TIMESTAMP"},
      {u"TIMESTAMP(12)", 11, 12, 0, "TIMESTAMP(12)"},
      {u"VARCHAR(100 OCTETS)", 12, 100, 0, "VARCHAR(100)"},
      {u"XML", -247, 0, 0, "XML"},
      {u"DECFLOAT(34)", -360, 34, 0, "DECFLOAT(34)"},
      {u"DATALINK", -248, 0, 0, "DATALINK"},
      {u"VARBINARY(16)", -3, 16, 0, "VARCHAR(16) FOR BIT DATA"},
      {u"BINARY(16)", -2, 16, 0, "CHAR(16) FOR BIT DATA"},
      {u"VARCHAR(16) FOR BIT DATA", -3, 16, 0, "VARCHAR(16) FOR BIT DATA"},
      {u"char for bit data", -2, 0, 0, "CHAR FOR BIT DATA"},
      {u"MONEY", CDatabaseColumn::kDistinct, 0, 0, "MONEY"},
      {u"money", CDatabaseColumn::kDistinct, 0, 0, "MONEY"},
      {u"OTHER.AMOUNT", CDatabaseColumn::kDistinct, 0, 0, "OTHER.AMOUNT"},
  };
  // Each case is checked twice: parsed from its spelling, then its formatted form parsed again
  // must give the same type and the same text, so FormatType writes only what ParseType reads.
  for (const Case& c : cases) {
    CDatabaseColumn column;
    ASSERT_TRUE(app->ParseType(column, StringView(c.text))) << S(c.text);
    EXPECT_EQ(column.m_nType, c.type) << S(c.text);
    EXPECT_EQ(column.m_nLength, c.length) << S(c.text);
    EXPECT_EQ(column.m_nScale, c.scale) << S(c.text);
    const String formatted = app->FormatType(column);
    EXPECT_EQ(S(formatted), c.formatted) << S(c.text);
    // The written form reads back as the same type.
    CDatabaseColumn again;
    ASSERT_TRUE(app->ParseType(again, StringView(formatted))) << c.formatted;
    EXPECT_EQ(app->FormatType(again), formatted);
    EXPECT_EQ(again.m_nType, c.type) << c.formatted;
  }
}

// Refused are unclosed or non-numeric brackets, lengths past 32 bits (4294967296, or 5000000G once
// multiplied), unknown names, a table's name, a user type under SYSIBM, units other than OCTETS
// and trailing words: parsing a whole string must use all of it.
TEST_F(DB2Types, SpellingsThatAreNotTypes) {
  for (StringView text : {u"", u"LONG", u"LONG INTEGER", u"VARCHAR(", u"VARCHAR(x)", u"VARCHAR(10", u"VARCHAR(10,",
                          u"DECIMAL(10, x)", u"CLOB(5000000G)", u"VARCHAR(4294967296)", u"UNKNOWN", u"NOT_A_TYPE",
                          u"SYSIBM.MONEY", u"CHAR LARGE", u"VARCHAR(10 BYTES)", u"INTEGER INTEGER"}) {
    CDatabaseColumn column;
    EXPECT_FALSE(app->ParseType(column, text)) << S(text);
  }
  // After a failed parse the column's type reads kUnrecognised.
  CDatabaseColumn column;
  EXPECT_FALSE(app->ParseType(column, u"UNKNOWN"));
  EXPECT_EQ(column.m_nType, CDatabaseColumn::kUnrecognised);
}

// Read from a scanner, the type stops where it ends and the cursor stays there, so callers can go
// on with NOT NULL.
TEST_F(DB2Types, ParseTypeLeavesTheReaderAfterTheType) {
  CTokenScanner reader(TScannerConfig::ParserNames());
  const StringView text = u"CHAR(10) FOR BIT DATA NOT NULL";
  reader.SetText(text);
  CDatabaseColumn column;
  ASSERT_TRUE(app->ParseType(column, reader));
  // FOR BIT DATA belongs to the type and turns CHAR into the binary code -2.
  EXPECT_EQ(column.m_nType, -2);
  EXPECT_EQ(S(Trim(text.substr(reader.Cursor()))), "NOT NULL");
  EXPECT_TRUE(column.m_bPrecisionGiven);
  reader.SetText(u"VARCHAR(10) FOR DATA");
  // FOR not followed by BIT DATA fails the parse instead of ending the type before FOR.
  EXPECT_FALSE(app->ParseType(column, reader));
  reader.SetText(u"INTEGER NOT NULL");
  ASSERT_TRUE(app->ParseType(column, reader));
  // The flag is cleared on a reused column when no bracketed length is given.
  EXPECT_FALSE(column.m_bPrecisionGiven);
  CTokenScanner::TToken next;
  ASSERT_TRUE(reader.NextToken(next));
  EXPECT_EQ(S(next.Text(reader.Text())), "NOT");
}

// NOT NULL is written after the type and any FOR BIT DATA but before the other attributes, whose
// trailing space is trimmed; a zero length drops the brackets, kNoType gives an empty string and a
// code with no spelling gives ? and the code.
TEST_F(DB2Types, FormatTypeWithNullabilityAndAttributes) {
  struct Case {
    CDatabaseColumn column;
    const char* formatted;
  };
  auto col = [](std::int16_t type, std::uint32_t length, std::int16_t scale, bool nullable, StringView attributes) {
    CDatabaseColumn c = Column(u"C", type, length, scale);
    c.m_bNullable = nullable;
    c.m_strAttributes.assign(attributes);
    return c;
  };
  const Case cases[] = {
      {col(4, 0, 0, true, u""), "INTEGER"},
      {col(4, 0, 0, false, u""), "INTEGER NOT NULL"},
      {col(3, 10, 2, true, u""), "DECIMAL(10, 2)"},
      {col(12, 0, 0, true, u""), "VARCHAR"},  // never "VARCHAR()"
      {col(3, 0, 0, true, u""), "DECIMAL"},
      {col(12, 20, 0, false, u"DEFAULT 'x' "), "VARCHAR(20) NOT NULL DEFAULT 'x'"},
      {col(1, 10, 0, false, u"FOR BIT DATA DEFAULT X'00' "), "CHAR(10) FOR BIT DATA NOT NULL DEFAULT X'00'"},
      {col(4, 0, 0, false, u"GENERATED ALWAYS AS IDENTITY "), "INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY"},
      {col(91, 0, 0, true, u""), "DATE"},
      {col(-98, 100, 0, true, u""), "BLOB(100)"},
      {col(-350, 50, 0, true, u""), "DBCLOB(50)"},
      {col(-99, 0, 0, true, u""), "CLOB"},
      {col(CDatabaseColumn::kNoType, 0, 0, true, u""), ""},
      {col(CDatabaseColumn::kUnrecognised, 0, 0, true, u""), "? [-253]"},
      {col(1234, 0, 0, true, u""), "? [1234]"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(app->FormatType(c.column)), c.formatted) << c.formatted;
}

// Resolution follows a distinct type to its source, reading each name in the schema of the type
// that names it; the loop stops, leaving LOOP_A as it stands.
TEST_F(DB2Types, ResolveDistinctTypes) {
  struct Case {
    const char16_t* type;
    const char* resolved;
  } cases[] = {
      {u"MONEY", "DECIMAL(9, 2)"},
      // PRICE -> OTHER.AMOUNT -> MONEY2 (read in OTHER) -> DECIMAL(15, 3)
      {u"PRICE", "DECIMAL(15, 3)"},
      {u"APP.MONEY", "DECIMAL(9, 2)"},
      {u"INTEGER", "INTEGER"},
      {u"LOOP_A", "LOOP_A"},  // a loop ends
  };
  for (const Case& c : cases) {
    CDatabaseColumn type, out, precise;
    ASSERT_TRUE(app->ParseType(type, StringView(c.type))) << S(c.type);
    app->ResolveType(out, type);
    EXPECT_EQ(S(app->FormatType(out)), c.resolved) << S(c.type);
    // ResolveTypePrecision also resolves distinct types, so for decimals its digits equal the
    // resolved ones.
    app->ResolveTypePrecision(precise, type);
    if (out.m_nType == 3) {
      EXPECT_EQ(precise.m_nLength, out.m_nLength) << "decimals keep their precision";
      EXPECT_EQ(precise.m_nScale, out.m_nScale);
    }
  }
  // A distinct type whose name has gone stays as it is.
  CDatabaseColumn gone = Column(u"X", CDatabaseColumn::kDistinct);
  gone.m_strTypeName = u"APP.GONE";
  CDatabaseColumn out;
  app->ResolveType(out, gone);
  EXPECT_EQ(out.m_nType, CDatabaseColumn::kDistinct);
  EXPECT_EQ(S(out.m_strTypeName), "APP.GONE");
  // The column's own fields survive resolution.
  CDatabaseColumn money = Column(u"PAID", CDatabaseColumn::kDistinct);
  money.m_strTypeName = u"MONEY";
  money.m_bNullable = false;
  // Resolving in place, with one object as both input and output, keeps the name and nullability.
  app->ResolveType(money, money);
  EXPECT_EQ(S(app->FormatType(money)), "DECIMAL(9, 2) NOT NULL");
  EXPECT_EQ(S(money.m_strName), "PAID");
}

// Where the column gives no digits a default is filled: INTEGER 10, DATE 10, SMALLINT 5, BIGINT
// 19, bit 1, TIME 8, TIMESTAMP 26 with its scale dropped, REAL 38/37, DOUBLE and FLOAT 308/307;
// decimals and varchar keep theirs, and CHAR loses a scale (8, 2 gives 8, 0).
TEST_F(DB2Types, ResolveTypePrecision) {
  struct Case {
    std::int16_t type;
    std::uint32_t length;
    std::int16_t scale;
    std::uint32_t wantLength;
    std::int16_t wantScale;
  } cases[] = {
      {4, 0, 0, 10, 0},    {9, 0, 0, 10, 0},     {5, 0, 0, 5, 0},       {10, 0, 0, 8, 0},
      {11, 0, 6, 26, 0},   {-7, 0, 0, 1, 0},     {-5, 0, 0, 19, 0},     {7, 0, 0, 38, 37},
      {8, 0, 0, 308, 307}, {6, 0, 0, 308, 307},  {3, 12, 4, 12, 4},     {2, 7, 3, 7, 3},
      {12, 40, 0, 40, 0},  {1, 8, 2, 8, 0},      {93, 0, 0, 26, 0},
  };
  for (const Case& c : cases) {
    CDatabaseColumn out;
    app->ResolveTypePrecision(out, Column(u"C", c.type, c.length, c.scale));
    EXPECT_EQ(out.m_nLength, c.wantLength) << c.type;
    EXPECT_EQ(out.m_nScale, c.wantScale) << c.type;
  }
}

// The matrix is not symmetric: GRAPHIC targets take character sources but character targets refuse
// graphic ones, and integer and BOOLEAN targets take a BOOLEAN source that DECIMAL, NUMERIC,
// DOUBLE and REAL refuse.
TEST_F(DB2Types, TypesCompatibleMatrix) {
  // Rows: target types; columns: source types. 1 = compatible.
  const std::int16_t types[] = {1, 12, -1, 3, 2, 8, 7, 4, 5, -5, -7, -8, -9, -2, -3, -4, 9, 93, 11, -250};
  const char* rows[] = {
      // 1 12 -1  3  2  8  7  4  5 -5 -7 -8 -9 -2 -3 -4  9 93 11 -250
      "1  1  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",  // CHAR
      "1  1  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",  // VARCHAR
      "1  1  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",  // LONG VARCHAR
      "0  0  0  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0  0",  // DECIMAL
      "0  0  0  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0  0",  // NUMERIC
      "0  0  0  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0  0",  // DOUBLE
      "0  0  0  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0  0",  // REAL
      "0  0  0  1  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0",  // INTEGER
      "0  0  0  1  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0",  // SMALLINT
      "0  0  0  1  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0",  // BIGINT
      "0  0  0  1  1  1  1  1  1  1  1  0  0  0  0  0  0  0  0  0",  // BOOLEAN
      "1  1  1  0  0  0  0  0  0  0  0  1  1  0  0  0  0  0  0  0",  // GRAPHIC
      "1  1  1  0  0  0  0  0  0  0  0  1  1  0  0  0  0  0  0  0",  // VARGRAPHIC
      "0  0  0  0  0  0  0  0  0  0  0  0  0  1  1  1  0  0  0  0",  // BINARY
      "0  0  0  0  0  0  0  0  0  0  0  0  0  1  1  1  0  0  0  0",  // VARBINARY
      "0  0  0  0  0  0  0  0  0  0  0  0  0  1  1  1  0  0  0  0",  // BLOB
      "0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1  0  0  0",  // DATE
      "0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1  1  0",  // TIMESTAMP (93)
      "0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1  1  0",  // TIMESTAMP (11)
      "0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1",  // CLOB
  };
  for (std::size_t r = 0; r < std::size(types); ++r) {
    std::string row;
    // Spaces are skipped, so the columns need only line up for the eye; the ASSERT then demands
    // one digit per type.
    for (char ch : std::string(rows[r]))
      if (ch == '0' || ch == '1') row += ch;
    ASSERT_EQ(row.size(), std::size(types));
    for (std::size_t c = 0; c < std::size(types); ++c)
      EXPECT_EQ(app->TypesCompatible(Column(u"A", types[r]), Column(u"B", types[c])), row[c] == '1')
          << "target " << types[r] << " source " << types[c];
  }
  // Distinct types are compatible only with themselves.
  CDatabaseColumn money = Column(u"A", CDatabaseColumn::kDistinct), price = money, money2 = money;
  money.m_strTypeName = u"MONEY";
  money2.m_strTypeName = u"\"MONEY\"";
  price.m_strTypeName = u"PRICE";
  EXPECT_TRUE(app->TypesCompatible(money, money2));
  EXPECT_FALSE(app->TypesCompatible(money, price));
  EXPECT_FALSE(app->TypesCompatible(money, Column(u"B", 3, 9, 2)));
  // DECFLOAT is a number among numbers.
  EXPECT_TRUE(app->TypesCompatible(Column(u"A", -360), Column(u"B", 4)));
  EXPECT_TRUE(app->TypesCompatible(Column(u"A", 3), Column(u"B", -360)));
  EXPECT_FALSE(app->TypesCompatible(Column(u"A", -360), Column(u"B", 12)));
}

// The result is true whenever the type is known, so NULL, typed kNoType, counts as known. CAST
// gives its type even before + 1; COALESCE and VALUE take the first typed argument and stay
// unknown when none is; DECIMAL of an integer gives 11 digits, of an unknown value 15; integer
// literals past 32 bits become BIGINT, 12.50 gives DECIMAL(4, 2), an exponent gives DOUBLE, and a
// string's length counts a doubled quote once.
TEST_F(DB2Types, InferExpressionType) {
  struct Case {
    const char16_t* expression;
    std::int16_t type;  // kUnrecognised: not known
    std::uint32_t length;
    std::int16_t scale;
  } cases[] = {
      {u"CAST(x AS VARCHAR(20))", 12, 20, 0},
      {u"CAST(f(a, b) AS DECIMAL(9, 2)) + 1", 3, 9, 2},
      {u"cast(x as money)", CDatabaseColumn::kDistinct, 0, 0},
      {u"COALESCE(NULL, 5)", 4, 0, 0},
      {u"VALUE(x, 'abc')", 12, 3, 0},
      {u"NULLIF(1.50, 0)", 3, 3, 2},
      {u"DECIMAL(c, 9, 2)", 3, 9, 2},
      {u"DECIMAL(12)", 3, 11, 0},
      {u"DECIMAL(c)", 3, 15, 0},
      {u"CHAR(x, 8)", 1, 8, 0},
      {u"VARCHAR(x)", 12, 0, 0},
      {u"LONG_VARCHAR(x)", -1, 0, 0},
      {u"TIMESTAMP_FORMAT('2024', 'YYYY')", 11, 0, 0},
      {u"YEAR(d)", 4, 0, 0},
      {u"MIDNIGHT_SECONDS(t)", 4, 0, 0},
      {u"DAYOFWEEK_ISO (d)", 4, 0, 0},
      {u"BIGINT(x)", -5, 0, 0},
      {u"'it''s'", 12, 4, 0},
      {u"X'00FF'", -3, 2, 0},
      {u"42", 4, 0, 0},
      {u"9999999999", -5, 0, 0},
      {u"12.50", 3, 4, 2},
      {u"1.5E3", 8, 0, 0},
      {u"1E-3", 8, 0, 0},
      {u"-7", 4, 0, 0},
      {u"(3)", 4, 0, 0},
      {u"CURRENT DATE", 9, 0, 0},
      {u"CURRENT TIMESTAMP", 11, 0, 0},
      {u"CURRENT_TIME", 10, 0, 0},
      {u"NULL", CDatabaseColumn::kNoType, 0, 0},
      {u"UNKNOWN_FN(x)", CDatabaseColumn::kUnrecognised, 0, 0},
      {u"some_column", CDatabaseColumn::kUnrecognised, 0, 0},
      {u"COALESCE(a, b)", CDatabaseColumn::kUnrecognised, 0, 0},
  };
  for (const Case& c : cases) {
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(c.expression);
    CDatabaseColumn out;
    const bool known = app->InferExpressionType(reader, out);
    EXPECT_EQ(known, c.type != CDatabaseColumn::kUnrecognised) << S(c.expression);
    EXPECT_EQ(out.m_nType, c.type) << S(c.expression);
    EXPECT_EQ(out.m_nLength, c.length) << S(c.expression);
    EXPECT_EQ(out.m_nScale, c.scale) << S(c.expression);
  }
}

// The parsed name is the routine name with its parameter types, the schema is returned apart, and
// each parameter's mode digit is IN 1, OUT 2, INOUT 3, none 0: "102" reads IN AMOUNT, RATE, OUT R.
// Defaults, AS LOCATOR and FOR BIT DATA stay out of the signature; an unknown type or an unclosed
// list rejects the header.
TEST_F(DB2Types, RoutineHeadersArgumentListsAndSignatures) {
  struct Case {
    const char16_t* header;  // after CREATE FUNCTION / PROCEDURE
    const char* name;        // "" when the header is rejected
    const char* schema;
    const char* modes;       // parameter modes, one digit each
  } cases[] = {
      {u"APP.TAX (IN AMOUNT DECIMAL(9,2), RATE DOUBLE PRECISION DEFAULT 0.2, OUT R INTEGER) LANGUAGE SQL",
       "TAX(DECIMAL(9, 2), DOUBLE, INTEGER)", "APP", "102"},
      {u"f(a int, b varchar(10) for bit data, c \"APP\".MONEY)", "F(INTEGER, VARCHAR(10), MONEY)", "", "000"},
      {u"\"Mixed\"(INOUT \"p 1\" CHARACTER VARYING (5), IN DATE DATE)", "\"Mixed\"(VARCHAR(5), DATE)", "", "31"},
      {u"NOARGS() RETURNS INTEGER", "NOARGS()", "", ""},
      {u"P LANGUAGE SQL BEGIN END", "P()", "", ""},
      {u"LOC (C BLOB(1M) AS LOCATOR)", "LOC(BLOB(1048576))", "", "0"},
      {u"BAD (A NOSUCHTYPE)", "", "", ""},
      {u"BAD2 (A INTEGER", "", "", ""},
  };
  for (const Case& c : cases) {
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(c.header);
    CDB2DatabaseEntity routine(kind::kFunction, app);
    String schema;
    const bool ok = app->ParseRoutineHeader(reader, routine, &schema);
    // An empty expected name marks a header that must be rejected.
    EXPECT_EQ(ok, *c.name != 0) << S(c.header);
    if (!ok) continue;
    EXPECT_EQ(S(routine.m_strName), c.name);
    EXPECT_EQ(S(schema), c.schema);
    std::string modes;
    // The mode is the part of m_nParamFlags under kModeMask, turned into one digit.
    for (const CDatabaseColumn& p : routine.m_columns) modes += char('0' + (p.m_nParamFlags & CDatabaseColumn::kModeMask));
    EXPECT_EQ(modes, c.modes) << S(c.header);
  }
  // A signature alone: types only, names left empty; it matches the stored routine name.
  CTokenScanner reader(TScannerConfig::ParserNames());
  reader.SetText(u"(DECIMAL(9,2), DOUBLE PRECISION, INT)");
  std::vector<CDatabaseColumn> types;
  ASSERT_TRUE(app->ParseArgumentList(reader, types));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_TRUE(types[0].m_strName.empty());
  EXPECT_EQ(S(app->FormatSignature(types)), "(DECIMAL(9, 2), DOUBLE, INTEGER)");
  EXPECT_EQ(S(app->FormatSignature({})), "()");
  // The parameter's type only: no nullability, no attributes.
  CDatabaseColumn p = Column(u"P", 12, 10);
  p.m_bNullable = false;
  p.m_strAttributes = u"DEFAULT 'x'";
  EXPECT_EQ(S(app->FormatParameterType(p)), "VARCHAR(10)");
  // A binary parameter also writes VARCHAR(10), without FOR BIT DATA.
  p.m_nType = -3;
  EXPECT_EQ(S(app->FormatParameterType(p)), "VARCHAR(10)");
}

// DescribeNameKind is static and turns a name kind into lower-case words.
TEST_F(DB2Types, NameKindWords) {
  using K = CDatabaseSchema::ENameKind;
  EXPECT_EQ(S(CDatabaseSchema::DescribeNameKind(K::ReturnValue)), "return value");
  EXPECT_EQ(S(CDatabaseSchema::DescribeNameKind(K::ResultSetLocator)), "result set locator");
  EXPECT_EQ(S(CDatabaseSchema::DescribeNameKind(K::LoopVariable)), "loop variable");
}

}  // namespace
}  // namespace morvane::test

namespace morvane::test {
namespace {

// Cut-off and damaged texts (a script being typed) are refused or read, never overrun.
TEST_F(DB2Types, EveryPrefixOfDamagedTextIsHandled) {
  // The texts mix nested calls, doubled quotes inside quoted names, [q] brackets and a block
  // comment.
  const StringView texts[] = {
      u"APP.TAX (IN AMOUNT DECIMAL(9,2), RATE DOUBLE PRECISION DEFAULT f(1, (2)), OUT R CHAR(10) FOR BIT DATA)",
      u"CAST(COALESCE(a, 'x''y', (1 + 2)) AS CHARACTER LARGE OBJECT(2M)) || DECIMAL(x, 9, 2)",
      u"\"Mixed\"(INOUT \"p \"\" 1\" CHAR VARYING (5 OCTETS), [q] SYSIBM.\"DATE\", /* c */ X DECFLOAT(34))",
  };
  // Counts every successful parse, so the last check fails if every prefix is refused.
  int read = 0;
  for (StringView full : texts) {
    for (std::size_t n = 0; n <= full.size(); ++n) {
      const String text(full.substr(0, n));  // its own storage: a read past the end is caught
      CTokenScanner reader(TScannerConfig::ParserNames());
      reader.SetText(text);
      CDB2DatabaseEntity routine(kind::kFunction, app);
      read += app->ParseRoutineHeader(reader, routine);
      // Whatever the outcome, the cursor may not move past the text.
      EXPECT_LE(reader.Cursor(), text.size());
      // The text is set again so InferExpressionType starts at the beginning, not where the header
      // parse stopped.
      reader.SetText(text);
      CDatabaseColumn column;
      read += app->InferExpressionType(reader, column);
      // ParseType gets the same prefix as a string rather than through the scanner.
      read += app->ParseType(column, StringView(text));
    }
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace morvane::test
