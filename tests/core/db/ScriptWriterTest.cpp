// The script writer of the database object: delimiters, comment markers, warnings, the
// command-line processor's stop-on-error option, schema sections and the identifier case.
#include <gtest/gtest.h>

#include "core/db/ModelTestSupport.h"

namespace morvane::test {
namespace {

// Each test case sets its options through these helpers. Every call builds a fresh TOptions, so
// any field a helper does not set goes back to its default, and nothing from an earlier case
// carries over.
class ScriptWriter : public ModelFixture {
 protected:
  // Wraps a copy of `options` in a shared_ptr and hands it to m_db, replacing whatever options
  // were there before.
  void Use(const TOptions& options) { m_db->SetOptions(std::make_shared<TOptions>(options)); }
  void UseDelimiter(StringView delimiter, StringView line = u"--", StringView block = u"/*") {
    TOptions o;
    o.strStatementDelimiter.assign(delimiter);
    o.strLineComment.assign(line);
    o.strBlockComment.assign(block);
    Use(o);
  }
};

// One row per case: a name for SCOPED_TRACE, the delimiter, the statement as given, and the exact
// script expected after AppendStatement.
struct TStatementCase {
  const char* name;
  const char16_t* delimiter;
  const char16_t* statement;
  const char16_t* expected;
};

// The rows show the rules. A one-character delimiter goes right after the trimmed text, while "GO"
// and "/" go on a line of their own. After a trailing line comment the delimiter also moves to its
// own line, since otherwise it would be commented out. A routine body that holds ";" is wrapped in
// "SET TERMINATOR @" and then restored. If the body also holds "@", the writer switches to "!!",
// placed on its own line. Empty or blank input writes nothing.
TEST_F(ScriptWriter, StatementsEndWithTheDelimiterOnTheirLineOrOnItsOwn) {
  const TStatementCase cases[] = {
      {"semicolon", u";", u"DROP TABLE T", u"DROP TABLE T;\r\n"},
      {"at sign", u"@", u"DROP TABLE T", u"DROP TABLE T@\r\n"},
      {"two characters", u"GO", u"DROP TABLE T", u"DROP TABLE T\r\nGO\r\n"},
      {"slash", u"/", u"DROP TABLE T", u"DROP TABLE T\r\n/\r\n"},
      {"trailing blanks and line ends", u";", u"DROP TABLE T \r\n\t", u"DROP TABLE T;\r\n"},
      {"bare line feeds become CR LF", u";", u"CREATE VIEW V AS\nSELECT 1 FROM T", u"CREATE VIEW V AS\r\nSELECT 1 FROM T;\r\n"},
      {"after a line comment", u";", u"SELECT 1 FROM T -- last", u"SELECT 1 FROM T -- last\r\n;\r\n"},
      {"echo text is no SQL", u";", u"ECHO Customer's -- orders", u"ECHO Customer's -- orders;\r\n"},
      // A routine body that the delimiter would cut goes under another terminator.
      {"body with the delimiter", u";", u"CREATE PROCEDURE P BEGIN\n  DELETE FROM T;\nEND",
       u"--#SET TERMINATOR @\r\nCREATE PROCEDURE P BEGIN\r\n  DELETE FROM T;\r\nEND@\r\n--#SET TERMINATOR ;\r\n"},
      {"body with the delimiter and at signs", u";", u"CREATE PROCEDURE P BEGIN\n  SET A = 1;\n  SET B = 2@\nEND",
       u"--#SET TERMINATOR !!\r\nCREATE PROCEDURE P BEGIN\r\n  SET A = 1;\r\n  SET B = 2@\r\nEND\r\n!!\r\n"
       u"--#SET TERMINATOR ;\r\n"},
      {"body under another delimiter", u"@", u"CREATE PROCEDURE P BEGIN\n  DELETE FROM T;\nEND",
       u"CREATE PROCEDURE P BEGIN\r\n  DELETE FROM T;\r\nEND@\r\n"},
      {"delimiter inside a line", u";", u"CREATE TRIGGER R AFTER INSERT ON T BEGIN ATOMIC DELETE FROM U; END",
       u"CREATE TRIGGER R AFTER INSERT ON T BEGIN ATOMIC DELETE FROM U; END;\r\n"},
      {"empty", u";", u"", u""},
      {"blank", u";", u"  \r\n ", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The options are replaced each iteration, so the previous row's delimiter does not leak into
    // this one.
    UseDelimiter(c.delimiter);
    String script;
    m_db->AppendStatement(script, StringView(c.statement));
    EXPECT_EQ(script, c.expected);
  }
}

// Only the first call formats its arguments. The "%s" inside the substituted argument stays
// literal, and the second call, which passes only a StringView, is not treated as a format string,
// so '%d' survives.
TEST_F(ScriptWriter, FormattedStatementsKeepPercentSignsOfTheirArguments) {
  String script;
  m_db->AppendStatement(script, u"COMMENT ON TABLE %s IS %s", u"T", u"'100%s'");
  m_db->AppendStatement(script, StringView(u"SELECT '%d' FROM T"));
  EXPECT_EQ(script, u"COMMENT ON TABLE T IS '100%s';\r\nSELECT '%d' FROM T;\r\n");
}

// Like TStatementCase, but with the line and block comment markers, so each row can change them.
struct TCommentCase {
  const char* name;
  const char16_t* delimiter;
  const char16_t* line;
  const char16_t* block;
  const char16_t* text;
  const char16_t* expected;
};

TEST_F(ScriptWriter, CommentsAreSingleLinesOrBlocks) {
  const TCommentCase cases[] = {
      {"single line takes the delimiter", u";", u"--", u"/*", u"Tables", u"-- Tables;\r\n"},
      {"not when it stands alone", u"GO", u"--", u"/*", u"Tables", u"-- Tables\r\n"},
      {"other marker", u"@", u"//", u"/*", u"Tables", u"// Tables@\r\n"},
      {"two lines make a block", u";", u"--", u"/*", u"first\r\nsecond  \r\n", u"/*\r\nfirst\r\nsecond\r\n */\r\n"},
      {"line feeds inside the block", u";", u"--", u"/*", u"a\nb", u"/*\r\na\r\nb\r\n */\r\n"},
      {"the end marker cannot close the block early", u";", u"--", u"/*", u"a */ DROP TABLE T\nb",
       u"/*\r\na * / DROP TABLE T\r\nb\r\n */\r\n"},
      {"without a block marker every line is a comment", u";", u"--", u"", u"a\nb", u"-- a;\r\n-- b;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseDelimiter(c.delimiter, c.line, c.block);
    String script;
    m_db->AppendComment(script, StringView(c.text));
    EXPECT_EQ(script, c.expected);
  }
}

// Each warning is prefixed with "Warning: " and adds one to m_nWarnings. A one-line warning
// becomes a line comment and a two-line warning becomes a block. Echo text becomes an ECHO
// statement with the delimiter, and Clear sets the count back to 0.
TEST_F(ScriptWriter, WarningsAreCountedCommentsAndEchoIsAStatement) {
  String script;
  m_db->AppendWarning(script, u"Table %s loses column %s", u"T", u"C");
  m_db->AppendWarning(script, StringView(u"two\nlines"));
  m_db->AppendEcho(script, u"Creating %d tables", 3);
  EXPECT_EQ(m_db->m_nWarnings, 2);
  EXPECT_EQ(script, u"-- Warning: Table T loses column C;\r\n/*\r\nWarning: two\r\nlines\r\n */\r\nECHO Creating 3 tables;\r\n");
  m_db->Clear();
  EXPECT_EQ(m_db->m_nWarnings, 0);
}

TEST_F(ScriptWriter, StopOnErrorIsWrittenOnlyWhenItChanges) {
  struct TStep {
    int state;
    const char16_t* written;
  };
  // Tracing from the initial on state: the first -2 writes OFF. The following -2, 0, 2 and -1
  // write nothing, then 1 writes ON once and the repeated 1 writes nothing.
  const TStep steps[] = {
      {1, u""},  // initially on
      {-2, u"UPDATE COMMAND OPTIONS USING s OFF;\r\n"},
      {-2, u""},
      {0, u""},
      {2, u""},
      {-1, u""},
      {1, u"UPDATE COMMAND OPTIONS USING s ON;\r\n"},
      {1, u""},
  };
  for (const auto& step : steps) {
    String script;
    m_db->SetStopOnError(script, step.state);
    EXPECT_EQ(script, step.written) << "state " << step.state;
  }
  // The option letter of the command is not an identifier spelling.
  EXPECT_EQ(m_db->GetIdentifierCase().Find(u"S"), nullptr);
  // Turns the option off and then checks that Clear sets bit 0 of m_nCommandOptions again, which
  // is the initial on state of the table above.
  String script;
  m_db->SetStopOnError(script, -2);
  m_db->Clear();
  EXPECT_EQ(m_db->m_nCommandOptions & 1, 1u);
}

// SET SCHEMA names the schema as stored, keeping delimited quotes and doubled quotes. SET PATH
// lists SYSIBM and SYSFUN and then the schema, except that SYSFUN is not listed twice.
TEST_F(ScriptWriter, SchemaAndPathNameTheSchemaExactly) {
  struct TCase {
    const char16_t* schema;
    const char16_t* expected;
  };
  const TCase cases[] = {
      {u"APP", u"SET SCHEMA = APP;\r\nSET PATH = SYSIBM, SYSFUN, APP;\r\n"},
      {u"SYSFUN", u"SET SCHEMA = SYSFUN;\r\nSET PATH = SYSIBM, SYSFUN;\r\n"},
      {u"\"lower\"", u"SET SCHEMA = \"lower\";\r\nSET PATH = SYSIBM, SYSFUN, \"lower\";\r\n"},
      {u"\"A\"\"B\"", u"SET SCHEMA = \"A\"\"B\";\r\nSET PATH = SYSIBM, SYSFUN, \"A\"\"B\";\r\n"},
  };
  for (const auto& c : cases) {
    auto* t = Entity(kind::kTable, Schema(c.schema), u"T");
    ASSERT_NE(t, nullptr);
    String script;
    m_db->AppendSchemaAndPath(script, *t);
    EXPECT_EQ(script, c.expected);
  }
  // The database object itself belongs to no schema, so nothing is written for it.
  String script;
  m_db->AppendSchemaAndPath(script, *m_db);
  EXPECT_EQ(script, u"");
}

// BeginObjectSection returns the number of characters it appended and records the object in
// `previous`. The next call compares against that object to decide between nothing, a blank line,
// or a new schema header.
TEST_F(ScriptWriter, ObjectSectionsSeparateObjectsAndFollowTheSchema) {
  // With schemas marked as loaded, a section that changes schema writes SET SCHEMA and SET PATH.
  m_db->m_nLoadMask |= kind::kSchema;
  auto* app = Schema(u"APP");
  auto* t = Entity(kind::kTable, app, u"T");
  auto* pk = Constraint(kind::kPrimaryKey, t, u"PK", u"(ID)");
  auto* ix = Constraint(kind::kIndex, t, u"IX", u"(NAME)");
  auto* u = Entity(kind::kTable, app, u"U");
  auto* v = Entity(kind::kView, Schema(u"HR"), u"V");

  String script;
  const IDatabaseObject* previous = nullptr;
  // With no previous object there is always a header, so the returned count equals the whole
  // script: the header plus a blank line.
  std::size_t added = m_db->BeginObjectSection(script, previous, *t);
  EXPECT_EQ(script, u"SET SCHEMA = APP;\r\nSET PATH = SYSIBM, SYSFUN, APP;\r\n\r\n");
  EXPECT_EQ(added, script.size());
  EXPECT_EQ(previous, t);

  script.assign(u"CREATE TABLE T(ID INTEGER);\r\n");
  EXPECT_EQ(m_db->BeginObjectSection(script, previous, *pk), 0u);  // the key stays with its table
  EXPECT_EQ(m_db->BeginObjectSection(script, previous, *ix), 0u);  // and so does its sibling
  EXPECT_EQ(m_db->BeginObjectSection(script, previous, *u), 2u);   // a blank line, same schema
  EXPECT_EQ(script, u"CREATE TABLE T(ID INTEGER);\r\n\r\n");
  EXPECT_EQ(m_db->BeginObjectSection(script, previous, *u), 0u);   // two line ends are there already
  script.append(u"X");
  // The script ends in "X" with no line end, so "\r\n\r\n" completes a blank line. V's schema HR
  // differs from APP, so a new header follows.
  m_db->BeginObjectSection(script, previous, *v);
  EXPECT_EQ(script, u"CREATE TABLE T(ID INTEGER);\r\n\r\nX\r\n\r\nSET SCHEMA = HR;\r\nSET PATH = SYSIBM, SYSFUN, HR;\r\n\r\n");

  // Without schemas loaded there is no SET SCHEMA.
  m_db->m_nLoadMask &= ~kind::kSchema;
  // Resetting `previous` makes V count as the first object again. Only the cleared load mask keeps
  // the header out.
  script.clear();
  previous = nullptr;
  m_db->BeginObjectSection(script, previous, *v);
  EXPECT_EQ(script, u"");
}

// The CREATE VIEW teaches the spellings OrderId and Orders. The later CREATE TABLE takes them:
// ORDERS becomes Orders and ORDERID becomes OrderId. CUSTOMER is never learnt and keeps its case.
// The 'ORDERID' literal, the delimited "ORDERID" and the trailing "-- ORDERS" comment stay
// unchanged. The index statement's keywords become upper case, and its own "ix" is learnt as
// written.
TEST_F(ScriptWriter, IdentifierCaseLearntFromAViewRecasesALaterCreateTable) {
  String script;
  m_db->AppendStatement(script, StringView(u"CREATE VIEW V AS SELECT OrderId, 'CustName' AS \"custName\" FROM Orders"));
  m_db->AppendEcho(script, StringView(u"Customer orders"));  // free text: not learnt
  m_db->AppendStatement(script, StringView(u"CREATE TABLE ORDERS(ORDERID INTEGER NOT NULL, CUSTOMER CHAR(8) "
                                           u"DEFAULT 'ORDERID', \"ORDERID\" INTEGER) -- ORDERS"));
  m_db->AppendStatement(script, StringView(u"create unique index ix on orders(orderid)"));
  m_db->AppendStatement(script, StringView(u"SELECT ORDERID FROM ORDERS"));  // not a re-cased statement
  EXPECT_EQ(script,
            u"CREATE VIEW V AS SELECT OrderId, 'CustName' AS \"custName\" FROM Orders;\r\n"
            u"ECHO Customer orders;\r\n"
            u"CREATE TABLE Orders(OrderId INTEGER NOT NULL, CUSTOMER CHAR(8) DEFAULT 'ORDERID', \"ORDERID\" INTEGER) -- ORDERS\r\n;\r\n"
            u"CREATE UNIQUE INDEX ix ON Orders(OrderId);\r\n"
            u"SELECT ORDERID FROM ORDERS;\r\n");
  // Lookups ignore letter case, so Find(u"orders") reaches the entry that was first learnt as
  // Orders.
  const CIdentifierCase& dictionary = m_db->GetIdentifierCase();
  EXPECT_EQ(dictionary.Find(u"CUSTNAME"), nullptr);  // strings and delimited names are not identifiers
  EXPECT_EQ(dictionary.Find(u"CUSTOMER"), nullptr);  // echo text is not SQL
  ASSERT_NE(dictionary.Find(u"orders"), nullptr);
  EXPECT_EQ(*dictionary.Find(u"orders"), u"Orders");  // the first spelling wins over "orders"
  EXPECT_EQ(*dictionary.Find(u"IX"), u"ix");
  m_db->Clear();
  EXPECT_EQ(m_db->GetIdentifierCase().Size(), 0u);
}

// By the rows: 0 leaves the statement untouched, 1 recases only identifiers, 2 and 3 also write
// keywords in upper case or capitalized, and 4 writes keywords in lower case with recased
// identifiers.
TEST_F(ScriptWriter, KeywordCaseDecidesWhetherAndHowStatementsAreRecased) {
  struct TCase {
    int keywordCase;
    const char16_t* expected;
  };
  const TCase cases[] = {
      {0, u"create table ORDERS(ORDERID integer);\r\n"},
      {1, u"create table Orders(OrderId integer);\r\n"},
      {2, u"CREATE TABLE Orders(OrderId INTEGER);\r\n"},
      {3, u"Create Table Orders(OrderId Integer);\r\n"},
      {4, u"create table Orders(OrderId integer);\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywordCase);
    TOptions o;
    o.nKeywordCase = c.keywordCase;
    Use(o);
    // Emptied so that each row learns only from the SELECT below. Otherwise the spellings of an
    // earlier row would stay.
    m_db->GetIdentifierCase().Clear();
    String script;
    m_db->AppendStatement(script, StringView(u"SELECT OrderId FROM Orders"));
    // The SELECT's output is thrown away; it only teaches the spellings Orders and OrderId.
    script.clear();
    m_db->AppendStatement(script, StringView(u"create table ORDERS(ORDERID integer)"));
    EXPECT_EQ(script, c.expected);
  }
}

}  // namespace
}  // namespace morvane::test
