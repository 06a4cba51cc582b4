// The parser's pass: statement boundaries, objects and their scopes, field lists, plug-in
// slots, limits.
#include <gtest/gtest.h>

#include "core/sql/SQLParser.h"

namespace morvane {
namespace {

// Records what the slots were told.
struct TRecorder : CSQLParser::CPlugIns {
  // Each vector collects in call order. The events vector holds "begin", "end" and "comment:" plus
  // the token text, so the order of those three slots can be checked against one another.
  std::vector<std::string> events;
  std::vector<std::string> fields;
  // Only the name is kept. The second member is always 0 because the level arguments of
  // OnProcedureCall are dropped.
  std::vector<std::pair<std::string, int>> procedures;
  // Counts OnStatementEnd calls; CountStatements returns this number.
  int statements = 0;
  // 0 never sets stop. N sets stop once N statements have ended, so stopAfter = 1 ends the pass
  // after the first statement.
  int stopAfter = 0;
  void OnBegin(CSQLParser&) override { events.push_back("begin"); }
  void OnEnd(CSQLParser&) override { events.push_back("end"); }
  void OnComment(CSQLParser& p) override { events.push_back("comment:" + Utf16ToUtf8(p.TokenText())); }
  void OnField(CSQLParser&, const CSQLParser::TParsedField& f) override {
    fields.push_back(Utf16ToUtf8(f.strName) + "/" + Utf16ToUtf8(f.strAlias));
  }
  // Setting stop asks the parser to end the pass early. ProcedureCallAndEarlyStop expects OnEnd to
  // still be the last event and Stopped() to report the early end.
  void OnStatementEnd(CSQLParser&, bool& stop) override {
    ++statements;
    if (stopAfter && statements >= stopAfter) stop = true;
  }
  void OnProcedureCall(CSQLParser&, StringView name, int, int) override {
    procedures.emplace_back(Utf16ToUtf8(name), 0);
  }
};

// Runs a fresh parser and recorder over the text and returns how many statement ends were
// reported. Empty text, or text holding only a comment, gives 0.
int CountStatements(StringView text) {
  CSQLParser parser;
  TRecorder r;
  parser.Parse(text, r);
  return r.statements;
}

// A comment line followed by a statement keyword starts a new statement. UNION with comment lines
// around it keeps one statement, MERGE JOIN is a join, and a second UPDATE after a block comment
// starts a new statement. UPDATE after FOR continues the cursor declaration even with a comment
// line between them.
TEST(SQLParserTest, StatementBoundaries) {
  struct TCase {
    const char16_t* text;
    int statements;
  } cases[] = {
      {u"SELECT 1 FROM t\n-- next\nSELECT 2 FROM t", 2},  // a comment line then a statement keyword
      {u"SELECT 1 FROM t UNION ALL SELECT 2 FROM t", 1},
      {u"SELECT 1 FROM t\n-- c\nUNION\n-- c\nSELECT 2 FROM u", 1},
      {u"SELECT * FROM a MERGE JOIN b ON a.x = b.x", 1},
      {u"SELECT 1 FROM t; SELECT 2 FROM t;", 2},
      {u"UPDATE t SET a = 1 /* x */ UPDATE u SET b = 2", 2},
      {u"DECLARE c CURSOR FOR SELECT a FROM t FOR\n-- c\nUPDATE", 1},  // UPDATE after FOR continues
      {u"", 0},
      {u"-- only a comment", 0},
  };
  // The text is streamed into the failure message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(CountStatements(c.text), c.statements) << Utf16ToUtf8(c.text);
}

TEST(SQLParserTest, SlotsAreCalledInOrder) {
  CSQLParser parser;
  TRecorder r;
  // Comments arrive in text order between begin and end: the block comment before SELECT, then the
  // line comment at the end. Fields are kept in their own vector, so events hold only these four
  // entries.
  EXPECT_TRUE(parser.Parse(u"/*a*/ SELECT x AS y, t.z, f(1, 2) w FROM t -- b", r));
  ASSERT_GE(r.events.size(), 4u);
  EXPECT_EQ(r.events.front(), "begin");
  EXPECT_EQ(r.events[1], "comment:/*a*/");
  EXPECT_EQ(r.events[2], "comment:-- b");
  EXPECT_EQ(r.events.back(), "end");
  // "x AS y" gives name x and alias y. The qualified "t.z" has no alias and gets its own text as
  // alias with z as name. For "f(1, 2) w" the whole call text is the name and w the alias.
  EXPECT_EQ(r.fields, (std::vector<std::string>{"x/y", "z/t.z", "f(1, 2)/w"}));
}

TEST(SQLParserTest, ObjectsWithAliasesAndReferenceTypes) {
  CSQLParser parser;
  TRecorder r;
  parser.Parse(u"INSERT INTO s.t1 (a) SELECT a FROM t2 x JOIN t3 AS y ON x.a = y.a;"
               u"UPDATE t4 z SET a = 1; DELETE FROM t5; MERGE INTO t6 USING t7 ON 1 = 1",
               r);
  std::vector<std::string> got;
  for (const auto& o : parser.Objects())
    got.push_back(Utf16ToUtf8(parser.DescribeObject(*o, true)) + ":" + std::to_string(o->m_nReferenceType) + ":" +
                  std::to_string(o->m_nDeclaredScope));
  // Each entry is "description:reference type:declared scope". The scope is the statement's
  // number, 1 to 4. The reference type follows the role: 4 for the INSERT target, 8 for the UPDATE
  // target, 16 for the DELETE target, 32 for the MERGE target, and 2 for tables that are read,
  // including the MERGE source t7.
  EXPECT_EQ(got, (std::vector<std::string>{"unknown s.t1:4:1", "unknown x as t2:2:1", "unknown y as t3:2:1",
                                           "unknown z as t4:8:2", "unknown t5:16:3", "unknown t6:32:4",
                                           "unknown t7:2:4"}));
}

// The common table expression is visible only in the rest of its own statement. A reference in the
// next statement stays unresolved.
TEST(SQLParserTest, CommonTableExpressionScope) {
  const StringView text = u"WITH c AS (SELECT a FROM t) SELECT a FROM c; SELECT a FROM c";
  CSQLParser parser;
  TRecorder r;
  parser.Parse(text, r);
  const auto& objects = parser.Objects();
  const CSQLParser::TParsedObject* cte = nullptr;
  std::vector<const CSQLParser::TParsedObject*> refs;
  for (const auto& o : objects) {
    if (o->m_nType == CSQLParser::kCommonTableExpression) cte = o.get();
    if (o->m_strName == u"c" && o->m_nType != CSQLParser::kCommonTableExpression) refs.push_back(o.get());
  }
  ASSERT_NE(cte, nullptr);
  EXPECT_EQ(cte->m_nReferenceType, CSQLParser::kDeclare);
  ASSERT_EQ(cte->m_ParsedFieldList.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(cte->m_ParsedFieldList[0].fields.at(0).strName), "a");
  // first is where the main query of the first statement begins. second is the last SELECT, which
  // starts the second statement.
  const std::int64_t first = static_cast<std::int64_t>(text.find(u"SELECT a FROM c;"));
  const std::int64_t second = static_cast<std::int64_t>(text.rfind(u"SELECT"));
  // Offset 0 is the WITH keyword, which comes before c's name, so it lies outside the scope.
  EXPECT_FALSE(cte->m_nScopePos[0].Contains(0));  // not before its declaration
  EXPECT_TRUE(cte->m_nScopePos[0].Contains(first));
  EXPECT_FALSE(cte->m_nScopePos[0].Contains(second));  // not in the next statement
  ASSERT_EQ(refs.size(), 2u);
  // The references are in text order. The first, in the same statement, resolves to the very
  // object that declares c.
  EXPECT_EQ(refs[0]->m_nType, CSQLParser::kResolvedToCte);
  EXPECT_EQ(refs[0]->m_pResolved, cte);
  EXPECT_EQ(refs[1]->m_nType, CSQLParser::kUnresolved);  // the next statement does not see it
  // With false, a resolved reference is described by what it resolved to, not in the "unknown x as
  // T" form.
  EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(*refs[0], false)), "common table expression c");
}

// The derived table is named by its alias d and keeps the field list of its inner select, with
// "bb" as the second field's alias.
TEST(SQLParserTest, DerivedTableAliasIsScopedToItsStatement) {
  const StringView text = u"SELECT d.a FROM (SELECT a, b AS bb FROM t) d; SELECT 1 FROM u";
  CSQLParser parser;
  TRecorder r;
  parser.Parse(text, r);
  const CSQLParser::TParsedObject* derived = nullptr;
  for (const auto& o : parser.Objects())
    if (o->m_nType == CSQLParser::kDerived) derived = o.get();
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(Utf16ToUtf8(derived->m_strName), "d");
  ASSERT_EQ(derived->m_ParsedFieldList.size(), 1u);
  ASSERT_EQ(derived->m_ParsedFieldList[0].fields.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(derived->m_ParsedFieldList[0].fields[1].strAlias), "bb");
  // "d.a" comes before the derived table in the text, yet it lies inside the scope, so the alias
  // covers its whole statement and not only the text after it.
  EXPECT_TRUE(derived->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.find(u"d.a"))));
  EXPECT_FALSE(derived->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.rfind(u"SELECT"))));
}

// The call's arguments include a parenthesised value and a quoted string. The pass is told to stop
// after the first statement ends.
TEST(SQLParserTest, ProcedureCallAndEarlyStop) {
  CSQLParser parser;
  TRecorder r;
  r.stopAfter = 1;
  // stopAfter = 1, so the two SELECTs after the CALL are never counted.
  parser.Parse(u"CALL s.p(1, (2), 'x'); SELECT 1 FROM t; SELECT 2 FROM t", r);
  ASSERT_EQ(r.procedures.size(), 1u);
  EXPECT_EQ(r.procedures[0].first, "s.p");
  EXPECT_EQ(r.statements, 1);
  // The early stop still sends OnEnd, which is checked as the last event below.
  EXPECT_TRUE(parser.Stopped());
  EXPECT_EQ(r.events.back(), "end");
}

// Parse still returns true, and the statement after all the overflows is still counted.
TEST(SQLParserTest, LimitsDegradeGracefully) {
  // More objects than recorded, parentheses deeper than the saved states, unmatched ")".
  String text(u"SELECT 1 FROM ");
  // Builds the 1500 tables t0 to t1499, more than kMaxObjects can hold.
  for (int i = 0; i < 1500; ++i) text.append(i ? u", t" : u"t").append(FormatInt64(i));
  text.append(u" WHERE ");
  // Opens 200 nested subqueries, one "(" each.
  for (int i = 0; i < 200; ++i) text.append(u"a IN (SELECT b FROM u WHERE ");
  text.append(u"1 = 1");
  // Closes 250 times, which is 50 more ")" than were opened.
  for (int i = 0; i < 250; ++i) text.append(u")");
  // Two more stray ")" follow the terminator, right before the second statement.
  text.append(u"; ) ) SELECT 2 FROM v");
  CSQLParser parser;
  TRecorder r;
  EXPECT_TRUE(parser.Parse(text, r));
  // Objects past the limit are dropped without an error, so the count is exactly kMaxObjects.
  EXPECT_EQ(parser.Objects().size(), static_cast<std::size_t>(CSQLParser::kMaxObjects));
  // Two statements: the unmatched parentheses neither merge the SELECT after them into the first
  // statement nor hide it.
  EXPECT_EQ(r.statements, 2);
  EXPECT_EQ(r.events.back(), "end");
}

TEST(SQLParserTest, DescribeObjectFormats) {
  CSQLParser parser;
  CSQLParser::TParsedObject o;
  o.m_strName = u"x";
  o.m_strOwnName = u"T";
  // Type numbers paired with the text DescribeObject gives for them. 0, 145 and 99 all fall back
  // to "unknown".
  const struct {
    int type;
    const char* text;
  } cases[] = {{0, "unknown x as T"},  {6, "table x as T"},       {8, "view x as T"},
               {11, "stored procedure x as T"}, {143, "derived table x as T"}, {145, "unknown x as T"},
               {99, "unknown x as T"}};
  // One object is reused; only m_nType changes between cases, so name and own name stay "x" and
  // "T".
  for (const auto& c : cases) {
    o.m_nType = c.type;
    EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(o, true)), c.text);
  }
  // A temporary table whose name and own name both start with "@" is described as a table
  // variable.
  o.m_nType = CSQLParser::kTemporaryTable;
  o.m_strName = o.m_strOwnName = u"@v";
  EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(o, true)), "variable @v table");
}

// --- What every slot was told, as text, for comparing passes ---------------------------------

std::string Utf8(StringView s) { return Utf16ToUtf8(s); }

// Records every call with the parser state the slot could read; passes are compared by it.
struct TTrace : CSQLParser::CPlugIns {
  // Each slot call as one string. The snapshot tests compare two passes by these strings, so every
  // field read here must agree between a full pass and a resumed one.
  std::vector<std::string> calls;
  // Returned from AcceptsObject. When false, FieldListsProcedureCallsAndScopeCloses expects a
  // function inside TABLE(...) to stay kFunctionTable, named by its alias with the function as own
  // name.
  bool bAcceptFunctions = true;
  void OnBegin(CSQLParser&) override { calls.push_back("begin"); }
  void OnEnd(CSQLParser&) override { calls.push_back("end"); }
  void OnComment(CSQLParser& p) override {
    calls.push_back("comment " + std::to_string(p.Token().nStart) + " " + Utf8(p.TokenText()));
  }
  // Besides offset and text, each token records context, level, depth and delimiter, plus the echo
  // text on echo lines. Passes therefore match only if the parser state at every token matches.
  void OnToken(CSQLParser& p) override {
    std::string s = "token " + std::to_string(p.Token().nStart) + " " + Utf8(p.TokenText()) + " ctx " +
                    std::to_string(p.Context()) + " level " + std::to_string(p.Level()) + " depth " +
                    std::to_string(p.Depth()) + " delim " + std::to_string(p.Delimiter());
    if (p.IsEchoLine()) s += " echo[" + Utf8(p.EchoText()) + "]";
    calls.push_back(s);
  }
  void OnField(CSQLParser&, const CSQLParser::TParsedField& f) override {
    calls.push_back("field " + Utf8(f.strName) + "/" + Utf8(f.strAlias));
  }
  // Reads the last statement start, so this relies on StatementStarts() being non-empty whenever a
  // statement ends.
  void OnStatementEnd(CSQLParser& p, bool&) override {
    calls.push_back("statement end " + std::to_string(p.StatementCount()) + " at " +
                    std::to_string(p.StatementStarts().back()));
  }
  // Aliases each end in a comma. If the list has a scope, " scope start-end" follows; an end of -1
  // prints as "10--1".
  static std::string List(const CSQLParser::TParsedFieldList& l) {
    std::string s;
    for (const auto& f : l.fields) s += Utf8(f.strAlias) + ",";
    // Only lists with bHasScope print a range, so scoped and unscoped lists give different
    // strings.
    if (l.bHasScope)
      s += " scope " + std::to_string(l.m_pScopeDef.full.nStart) + "-" + std::to_string(l.m_pScopeDef.full.nEnd);
    return s;
  }
  void OnFieldList(CSQLParser&, const CSQLParser::TParsedFieldList& l, bool flag) override {
    calls.push_back("field list " + std::to_string(flag) + " " + List(l));
  }
  // DescribeObject is called with true, so unresolved objects read "unknown name as own name".
  // m_nDeclaredPos is the offset where the object's name stands in the text.
  void OnObjectReference(CSQLParser& p, CSQLParser::TParsedObject& o) override {
    calls.push_back("object " + Utf8(p.DescribeObject(o, true)) + " type " + std::to_string(o.m_nType) + " ref " +
                    std::to_string(o.m_nReferenceType) + " at " + std::to_string(o.m_nDeclaredPos));
  }
  // argumentLevel and statementLevel are written as "a/s". CallObject() is non-null only where the
  // call is also an object, as for a function inside TABLE(...).
  void OnProcedureCall(CSQLParser& p, StringView name, int argumentLevel, int statementLevel) override {
    std::string s = "call " + Utf8(name) + " levels " + std::to_string(argumentLevel) + "/" +
                    std::to_string(statementLevel) + " args";
    for (StringView a : p.CallArguments()) s += " [" + Utf8(a) + "]";
    if (p.CallObject()) s += " object " + Utf8(p.CallObject()->m_strName);
    calls.push_back(s);
  }
  // flag and every buffered list of the closing level are written out.
  // FieldListsProcedureCallsAndScopeCloses shows the lists there carry their final scope end.
  void OnScopeClose(CSQLParser&, const std::vector<CSQLParser::TParsedFieldList>& lists, bool flag) override {
    std::string s = "scope close " + std::to_string(flag);
    for (const auto& l : lists) s += " {" + List(l) + "}";
    calls.push_back(s);
  }
  // Every object the parser offers gets the same answer, whatever its kind.
  bool AcceptsObject(const CSQLParser::TParsedObject&) override { return bAcceptFunctions; }
};

// The context the parser was in at each of `words`, taken in order of their occurrence.
std::vector<std::int32_t> ContextsAt(StringView text, std::vector<std::u16string> words,
                                     const TScriptDelimiters& d = {}) {
  // The words are matched in order, ignoring case, and each is used up once. Tokens that don't
  // equal the next word are skipped, so a repeated word such as WHEN maps to its successive
  // occurrences.
  struct TContexts : CSQLParser::CPlugIns {
    std::vector<std::u16string> words;
    std::size_t next = 0;
    std::vector<std::int32_t> got;
    void OnToken(CSQLParser& p) override {
      // If fewer words are found than expected, got comes back short and the comparison fails.
      if (next < words.size() && EqualsNoCase(p.TokenText(), words[next])) {
        got.push_back(p.Context());
        ++next;
      }
    }
  } c;
  c.words = std::move(words);
  // The delimiters go to the constructor, so they hold for the whole pass.
  CSQLParser parser(d);
  parser.Parse(text, c);
  return c.got;
}

// Each case lists words in occurrence order and the context the parser reports at each of them.
TEST(SQLParserTest, ClauseContextsAtTokens) {
  using P = CSQLParser;
  struct TCase {
    const char* name;
    const char16_t* text;
    std::vector<std::u16string> words;
    std::vector<std::int32_t> contexts;
  } cases[] = {
      {"query clauses", u"SELECT a FROM t WHERE b = 1 GROUP BY c ORDER BY d",
       {u"SELECT", u"a", u"t", u"b", u"c", u"d"},
       {P::kSelectList, P::kSelectList, P::kCorrelation, P::kOther, P::kGroupOrderList, P::kGroupOrderList}},
      {"insert column list", u"INSERT INTO t (a, b) VALUES (1, 2)", {u"INSERT", u"t", u"a", u"b", u"VALUES"},
       {P::kAfterInsertDelete, P::kCorrelation, P::kInsertColumns, P::kInsertColumns, P::kValuesList}},
      {"merge branches",
       u"MERGE INTO tgt t USING src s ON t.id = s.id WHEN MATCHED AND s.x > 0 THEN UPDATE SET a = s.a "
       u"WHEN NOT MATCHED THEN INSERT (id, a) VALUES (s.id, s.a) ELSE IGNORE",
       {u"MERGE", u"tgt", u"USING", u"src", u"ON", u"WHEN", u"MATCHED", u"AND", u"THEN", u"UPDATE", u"SET",
        u"WHEN", u"NOT", u"MATCHED", u"THEN", u"INSERT", u"id", u"VALUES", u"ELSE"},
       {P::kMergeInto, P::kCorrelation, P::kTableReferences, P::kCorrelation, P::kOther, P::kMergeWhen,
        P::kMergeMatched, P::kMergeMatched, P::kMergeThen, P::kMergeUpdate, P::kOther, P::kMergeWhen,
        P::kMergeWhen, P::kMergeMatched, P::kMergeThen, P::kMergeInsert, P::kInsertColumns, P::kValuesList,
        P::kOther}},
      {"CASE inside a MERGE branch stays an expression",
       u"MERGE INTO t USING s ON 1 = 1 WHEN MATCHED THEN UPDATE SET a = CASE WHEN b THEN 1 END",
       {u"SET", u"WHEN", u"THEN", u"END"}, {P::kOther, P::kOther, P::kOther, P::kOther}},
      {"rows of a VALUES list", u"INSERT INTO t VALUES (1, 2), (3, 4)", {u"1", u"3", u"4"},
       {P::kValuesList, P::kValuesList, P::kValuesList}},
      {"procedure call", u"CALL s.p(1, 2)", {u"CALL", u"s.p", u"1", u"2"},
       {P::kProcedureName, P::kAfterProcedureName, P::kProcedureCall, P::kProcedureCall}},
      {"common table expression with columns", u"WITH c (x) AS (SELECT a FROM t) SELECT x FROM c",
       {u"WITH", u"c", u"x", u"a", u"SELECT"},
       {P::kWithList, P::kWithList, P::kColumnNames, P::kSelectList, P::kSelectList}},
      {"WITH UR is no common table expression", u"SELECT * FROM t WITH UR", {u"WITH", u"UR"}, {P::kOther, P::kOther}},
      {"WITH DEFAULT is no common table expression", u"ALTER TABLE t ADD a INT WITH DEFAULT 1", {u"WITH", u"DEFAULT"},
       {P::kOther, P::kOther}},
      {"FETCH ... FROM names a cursor", u"FETCH NEXT FROM c INTO :x", {u"FETCH", u"NEXT", u"c", u"x"},
       {P::kFetchCursor, P::kFetchCursor, P::kOther, P::kOther}},
      {"table function", u"SELECT * FROM TABLE(f(1, 2)) AS x", {u"TABLE", u"f", u"1", u"x"},
       {P::kTableFunction, P::kTableFunctionBody, P::kOther, P::kCorrelation}},
      {"UPDATE target", u"UPDATE t x SET a = 1 WHERE b = 2", {u"UPDATE", u"t", u"x", u"SET", u"b"},
       {P::kUpdateTarget, P::kCorrelation, P::kCorrelation, P::kOther, P::kOther}},
      {"FOR UPDATE is no target", u"DECLARE c CURSOR FOR SELECT a FROM t FOR UPDATE OF a", {u"UPDATE", u"OF"},
       {P::kOther, P::kOther}},
      {"EXTRACT(... FROM ...) keeps the select list", u"SELECT EXTRACT(YEAR FROM d), e FROM t",
       {u"YEAR", u"d", u"e", u"t"}, {P::kSelectList, P::kSelectList, P::kSelectList, P::kCorrelation}},
      {"a fragment starts like a statement and goes on in -1", u"SELECT a FROM t; b", {u"SELECT", u"b"},
       {P::kSelectList, P::kOther}},
      {"temporary table name", u"DECLARE GLOBAL TEMPORARY TABLE SESSION.t (a INT)", {u"TABLE", u"SESSION.t"},
       {P::kTemporaryName, P::kOther}},
      {"trigger correlations", u"CREATE TRIGGER g AFTER INSERT ON t REFERENCING NEW AS n FOR EACH ROW VALUES 1",
       {u"ON", u"t", u"REFERENCING", u"NEW", u"n", u"FOR"},
       {P::kTableReferences, P::kCorrelation, P::kReferencing, P::kReferencing, P::kReferencing, P::kOther}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked apart from the others because ContextsAt cannot pass the last argument of Parse,
    // which this case needs.
    if (std::string(c.name).starts_with("a fragment")) {
      struct TFirst : CSQLParser::CPlugIns {
        std::vector<std::int32_t> got;
        void OnToken(CSQLParser& p) override { got.push_back(p.Context()); }
      } f;
      CSQLParser parser;
      // The fourth argument, true, turns on the fragment handling the case name describes. This
      // plug-in records the context at every token, not only at chosen words.
      parser.Parse(c.text, f, 0, true);
      // Five tokens are reported for "SELECT a FROM t; b". The first must be in the select list,
      // and the trailing "b" is compared with the second expected context.
      ASSERT_EQ(f.got.size(), 5u);
      EXPECT_EQ(f.got.front(), c.contexts[0]);
      EXPECT_EQ(f.got.back(), c.contexts[1]);
      continue;
    }
    EXPECT_EQ(ContextsAt(c.text, c.words), c.contexts);
  }
}

// Each object as "description:reference type:declared scope".
std::vector<std::string> ObjectsOf(StringView text, const TScriptDelimiters& d = {}) {
  // Uses TTrace, whose AcceptsObject returns true, so a function inside TABLE(...) is offered and
  // accepted as an object.
  CSQLParser parser(d);
  TTrace t;
  parser.Parse(text, t);
  std::vector<std::string> out;
  for (const auto& o : parser.Objects())
    out.push_back(Utf8(parser.DescribeObject(*o, true)) + ":" + std::to_string(o->m_nReferenceType) + ":" +
                  std::to_string(o->m_nDeclaredScope));
  return out;
}

TEST(SQLParserTest, ObjectsOfEveryKind) {
  TScriptDelimiters at;
  // The trigger case needs "@" to end statements, because its body holds statements ended by ";".
  at.strTerminator.assign(1, u'@');
  struct TCase {
    const char* name;
    const char16_t* text;
    std::vector<std::string> objects;
    // Defaults to false, so only cases that set it parse with the "@" terminator.
    bool atTerminator = false;
  } cases[] = {
      {"table function with alias", u"SELECT * FROM TABLE(s.f(1, 'a,b')) AS x, LATERAL(g(2)) y",
       {"unknown x as s.f:2:1", "unknown y as g:2:1"}},
      {"function used as a table without TABLE", u"SELECT * FROM XMLTABLE('$d/a' PASSING d) AS x",
       {"unknown x as XMLTABLE:2:1"}},
      {"derived table with its column names", u"SELECT d.x FROM (SELECT a, b FROM t) AS d (x, y)",
       {"unknown t:2:1", "derived table d:2:1"}},
      {"parenthesised join", u"SELECT * FROM (a JOIN b ON a.x = b.x) LEFT JOIN c ON 1 = 1",
       {"unknown a:2:1", "unknown b:2:1", "unknown c:2:1"}},
      {"JOIN ... USING names columns", u"SELECT * FROM t1 JOIN t2 USING (id)", {"unknown t1:2:1", "unknown t2:2:1"}},
      {"LEFT and RIGHT functions are no joins", u"SELECT LEFT(a, 2) FROM t WHERE RIGHT(b, 1) = 'x' AND c = d",
       {"unknown t:2:1"}},
      {"subquery after =", u"SELECT a FROM t WHERE b = (SELECT MAX(b) FROM u) AND c = 1",
       {"unknown t:2:1", "unknown u:2:1"}},
      {"temporary tables",
       u"DECLARE GLOBAL TEMPORARY TABLE SESSION.tmp (a INT); SELECT * FROM SESSION.tmp; SELECT * FROM tmp; "
       u"DECLARE @v TABLE (a INT)",
       {"temporary table SESSION.tmp:1:1", "temporary table SESSION.tmp:2:2", "temporary table tmp:2:3",
        "variable @v table:1:4"}},
      {"trigger correlations name the trigger's table",
       u"CREATE TRIGGER trg AFTER UPDATE ON emp REFERENCING OLD AS o NEW AS n OLD_TABLE AS ot\n"
       u"FOR EACH ROW BEGIN ATOMIC\n  INSERT INTO log VALUES (n.id);\n  UPDATE x SET a = o.a;\nEND@\n"
       u"SELECT * FROM o@",
       {"unknown emp:2:1", "unknown o as emp:2:-1", "unknown n as emp:2:-1", "unknown ot as emp:2:-1",
        "unknown log:4:1", "unknown x:8:2", "unknown o:2:4"},
       true},
      {"merge target and source", u"MERGE INTO t USING (SELECT a FROM s) AS src ON 1 = 1 WHEN MATCHED THEN DELETE",
       {"unknown t:32:1", "unknown s:2:1", "derived table src:2:1"}},
      {"MERGE JOIN is a join", u"SELECT * FROM a MERGE JOIN b ON a.x = b.x", {"unknown a:2:1", "unknown b:2:1"}},
      {"REVOKE ... FROM names users", u"REVOKE SELECT ON t FROM u1", {}},
      {"common table expression inside INSERT", u"INSERT INTO t WITH c AS (SELECT 1 FROM u) SELECT * FROM c",
       {"unknown t:4:1", "common table expression c:1:1", "unknown u:2:1", "common table expression c:2:1"}},
      {"command-line commands name files", u"LOAD FROM data.del OF DEL INSERT INTO t; UPDATE COMMAND OPTIONS USING c OFF",
       {"unknown t:4:1"}},
  };
  // SCOPED_TRACE puts the case name into any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ObjectsOf(c.text, c.atTerminator ? at : TScriptDelimiters{}), c.objects);
  }
}

// Both scopes are checked by offsets: the NEW correlation n of the trigger, and the declared
// temporary table.
TEST(SQLParserTest, ScopesOfCorrelationsAndTemporaryTables) {
  TScriptDelimiters at;
  at.strTerminator.assign(1, u'@');
  const StringView text =
      u"CREATE TRIGGER trg AFTER UPDATE ON emp REFERENCING NEW AS n FOR EACH ROW BEGIN ATOMIC\n"
      u"  INSERT INTO log VALUES (1);\n  UPDATE x SET a = n.a;\nEND@\n"
      u"DECLARE GLOBAL TEMPORARY TABLE SESSION.tmp (a INT)@\nSELECT n.a FROM y@\nSELECT * FROM SESSION.tmp@";
  CSQLParser parser(at);
  TTrace t;
  parser.Parse(text, t);
  const CSQLParser::TParsedObject* n = nullptr;
  const CSQLParser::TParsedObject* tmp = nullptr;
  for (const auto& o : parser.Objects()) {
    if (o->m_strName == u"n") n = o.get();
    if (o->m_nType == CSQLParser::kTemporaryTable && o->m_nReferenceType == CSQLParser::kDeclare) tmp = o.get();
  }
  ASSERT_NE(n, nullptr);
  ASSERT_NE(tmp, nullptr);
  // The correlation is visible in every statement of the trigger's body, not after it.
  EXPECT_TRUE(n->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.find(u"n.a;"))));
  // "n.a FROM" is in a later statement after END@, outside every range of n.
  EXPECT_FALSE(n->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.find(u"n.a FROM"))));
  // The second scope range of n does not reach back to REFERENCING, where n is declared.
  EXPECT_FALSE(n->m_nScopePos[1].Contains(static_cast<std::int64_t>(text.find(u"REFERENCING"))));
  // A declared temporary table is visible to the end of the script.
  EXPECT_TRUE(tmp->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.rfind(u"SESSION.tmp"))));
  // The table is not visible at its own DECLARE, only after it.
  EXPECT_FALSE(tmp->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.find(u"DECLARE"))));
  const auto& last = *parser.Objects().back();
  // The last object is the SESSION.tmp reference in the final SELECT, and it resolves to the
  // declaration.
  EXPECT_EQ(last.m_pResolved, tmp);
}

// An echo line is a statement of its own, but "echo" inside a select list is a column. A commented
// keyword after INSERT INTO, AS, "(" or IN ( continues the statement. A labelled FOR, LOCK TABLE
// and TRUNCATE TABLE start new ones, while a bare "LOCK t" after a comment does not.
TEST(SQLParserTest, StatementBoundariesOfEchoLinesAndCommentedKeywords) {
  struct TCase {
    const char16_t* text;
    int statements;
  } cases[] = {
      {u"SELECT 1 FROM t\necho hello world\nSELECT 2 FROM t", 3},
      {u"echo first ;\necho second;\nSELECT 1 FROM t;", 3},
      {u"  PRINT 'x'\nSELECT 1 FROM t", 2},
      {u"SELECT echo\nFROM t", 1},  // a column named echo, followed by a line break
      {u"SELECT a, echo FROM t", 1},
      {u"INSERT INTO t\n-- the rows\nSELECT * FROM u", 1},
      {u"CREATE VIEW v AS\n-- c\nSELECT * FROM u", 1},
      {u"WITH c AS (\n-- c\nSELECT 1 FROM t) SELECT * FROM c", 1},
      {u"SELECT * FROM t WHERE a IN (\n-- c\nSELECT a FROM u)", 1},
      {u"SET x = 1 -- c\nFOR v AS SELECT a FROM t DO END FOR", 1},
      {u"L1: -- c\nFOR v AS SELECT a FROM t DO END FOR", 2},
      {u"SELECT * FROM a MERGE\t-- c\nJOIN b ON 1 = 1", 1},
      {u"SELECT 1 FROM t -- c\nLOCK TABLE t IN SHARE MODE", 2},
      {u"SELECT 1 FROM t -- c\nLOCK t", 1},
      {u"SELECT 1 FROM t -- c\nTRUNCATE TABLE t IMMEDIATE", 2},
      {u"SELECT 1 FROM t /* c */ ALTER TABLE t ADD c INT", 2},
  };
  // Same check as StatementBoundaries, with the text streamed into the message.
  for (const auto& c : cases) EXPECT_EQ(CountStatements(c.text), c.statements) << Utf16ToUtf8(c.text);
}

// An echo line is one token whose echo text keeps its "--". Text between "#" signs, dates and
// times alike, arrives as one token.
TEST(SQLParserTest, EchoLinesAndDateTokensArriveWhole) {
  const StringView text =
      u"echo  Listing rows, -- not a comment;\nSELECT * FROM t WHERE d = #2024-01-31# AND e = #12:30:00#,#x#";
  CSQLParser parser;
  TTrace t;
  parser.Parse(text, t);
  std::vector<std::string> tokens;
  for (const auto& c : t.calls)
    if (c.starts_with("token ")) tokens.push_back(c.substr(6, c.find(" ctx") - 6));
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "0 echo");
  // The token must start at the "#" and include the closing "#", so the date is not split at its
  // "-".
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), std::to_string(text.find(u"#2024")) + " #2024-01-31#"),
            tokens.end());
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), std::to_string(text.find(u"#12")) + " #12:30:00#"),
            tokens.end());
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), std::to_string(text.find(u"#x#")) + " #x#"), tokens.end());
  bool echoSeen = false;
  for (const auto& c : t.calls) {
    if (c.find("echo[") == std::string::npos) continue;
    echoSeen = true;
    // The echo text starts after "echo" and its spaces. It runs to the end of the line without its
    // ";", and the "--" stays in it.
    EXPECT_NE(c.find("echo[Listing rows, -- not a comment]"), std::string::npos) << c;
  }
  EXPECT_TRUE(echoSeen);
  // On the echo line the "--" stands at offset 20, so any comment call starting with "comment 2"
  // would mean it was read as a comment.
  for (const auto& c : t.calls) EXPECT_FALSE(c.starts_with("comment 2")) << c;  // "--" on an echo line is text
  // Two statements: the echo line and the SELECT.
  EXPECT_EQ(parser.StatementCount(), 2);
}

// Checks the TTrace strings for field lists, scope closes, procedure calls and a function object,
// across four statements.
TEST(SQLParserTest, FieldListsProcedureCallsAndScopeCloses) {
  CSQLParser parser;
  TTrace t;
  parser.Parse(u"SELECT a, (SELECT b FROM u) AS c, d FROM t; "
               u"SELECT * FROM TABLE(f(1, 'a,b', (2))) AS x; CALL p(1, (2)); CALL q()",
               t);
  auto has = [&](const std::string& call) {
    return std::find(t.calls.begin(), t.calls.end(), call) != t.calls.end();
  };
  // The inner select list does not take the outer one's place.
  // (A select list's scope ends when its level closes.)
  EXPECT_TRUE(has("field list 0 b, scope 10--1")) << ::testing::PrintToString(t.calls);
  EXPECT_TRUE(has("field list 0 a,c,d, scope 0--1"));
  // "(SELECT b FROM u)" spans offsets 10 to 26, so the inner level closes at its ")" with flag 0.
  EXPECT_TRUE(has("scope close 0 {b, scope 10-26}"));
  // The outer list closes at the ";" at offset 42 with flag 1, which ends the first statement.
  EXPECT_TRUE(has("scope close 1 {a,c,d, scope 0-42}"));
  // f sits inside TABLE(...), one level deeper than a top-level call such as p. Quoted commas stay
  // in one argument, "(2)" keeps its parentheses, and f is also reported as an object.
  EXPECT_TRUE(has("call f levels 3/2 args [1] ['a,b'] [(2)] object f"));
  EXPECT_TRUE(has("call p levels 2/1 args [1] [(2)]"));
  EXPECT_TRUE(has("call q levels 2/1 args"));
  // The second statement starts at 44, and TABLE( runs from 58 to 63, so f stands at 64. It is
  // read with reference type 2 and type 145.
  EXPECT_TRUE(has("object unknown f type 145 ref 2 at 64"));

  // A plug-in that does not know the function leaves it a function used as a table.
  TTrace refusing;
  // Reusing the parser for a new Parse replaces the objects of the previous pass, since one object
  // is expected.
  refusing.bAcceptFunctions = false;
  parser.Parse(u"SELECT * FROM TABLE(f(1)) AS x", refusing);
  ASSERT_EQ(parser.Objects().size(), 1u);
  EXPECT_EQ(parser.Objects()[0]->m_nType, CSQLParser::kFunctionTable);
  EXPECT_EQ(Utf8(parser.Objects()[0]->m_strName), "x");
  EXPECT_EQ(Utf8(parser.Objects()[0]->m_strOwnName), "f");
}

// Declared column names give a common table expression's fields their names. A later common table
// expression and the main query both resolve to earlier ones.
TEST(SQLParserTest, CommonTableExpressionColumnNamesNameItsFields) {
  CSQLParser parser;
  TTrace t;
  parser.Parse(u"WITH c (x, y) AS (SELECT a, b FROM t), d AS (SELECT 1 AS one FROM c) SELECT * FROM c, d", t);
  std::vector<std::string> ctes;
  for (const auto& o : parser.Objects())
    if (o->m_nType == CSQLParser::kCommonTableExpression) ctes.push_back(Utf8(o->m_strName) + ":" + TTrace::List(o->m_ParsedFieldList.at(0)));
  // c's list carries the aliases x,y from "(x, y)" instead of a,b. Its scope is the body's
  // parentheses at offsets 17 to 36, and d's body spans 44 to 67.
  EXPECT_EQ(ctes, (std::vector<std::string>{"c:x,y, scope 17-36", "d:one, scope 44-67"}));
  int bound = 0;
  for (const auto& o : parser.Objects()) bound += o->m_nType == CSQLParser::kResolvedToCte;
  // Three references resolve: c inside d's body, and c and d in the main query.
  EXPECT_EQ(bound, 3);  // c in d's body, c and d in the query
}

TEST(SQLParserTest, FieldListLimits) {
  // A level keeps 64 lists; more are not buffered and the pass goes on.
  String many(u"SELECT 1 FROM t");
  // With 99 UNION ALL branches the first statement has 100 select lists on one level.
  for (int i = 0; i < 99; ++i) many.append(u" UNION ALL SELECT 1 FROM t");
  many.append(u"; SELECT 2 FROM u");
  struct TLists : CSQLParser::CPlugIns {
    std::vector<std::size_t> closed;
    void OnScopeClose(CSQLParser&, const std::vector<CSQLParser::TParsedFieldList>& l, bool) override {
      closed.push_back(l.size());
    }
  } lists;
  CSQLParser parser;
  parser.Parse(many, lists);
  EXPECT_FALSE(parser.Stopped());
  // The first statement closes with only 64 buffered lists, and the next statement closes with its
  // 1, so the pass went on.
  EXPECT_EQ(lists.closed, (std::vector<std::size_t>{64, 1}));

  // A list of more than 1024 fields keeps 1024.
  String wide(u"SELECT ");
  // Builds 1500 selected columns c0 to c1499, past kMaxFields.
  for (int i = 0; i < 1500; ++i) wide.append(i ? u", c" : u"c").append(FormatInt64(i));
  wide.append(u" FROM t");
  lists.closed.clear();
  // This pass only checks that too many fields do not stop the pass. The field count is read in
  // the next pass.
  parser.Parse(wide, lists);
  EXPECT_FALSE(parser.Stopped());
  struct TFields : CSQLParser::CPlugIns {
    std::size_t fields = 0;
    void OnScopeClose(CSQLParser&, const std::vector<CSQLParser::TParsedFieldList>& l, bool) override {
      fields = l.at(0).fields.size();
    }
  } fields;
  parser.Parse(wide, fields);
  // The single list keeps exactly kMaxFields fields, with the rest dropped.
  EXPECT_EQ(fields.fields, static_cast<std::size_t>(CSQLParser::kMaxFields));

  // A 64th list of more than 1024 fields fills the buffer: the pass stops, OnEnd still comes.
  String full;
  // 63 lists before the wide one make the wide list the 64th on that level.
  for (int i = 0; i < 63; ++i) full.append(u"SELECT 1 FROM t UNION ");
  full.append(wide).append(u"; SELECT 3 FROM v");
  TRecorder r;
  parser.Parse(full, r);
  // Here the overflow does end the pass, unlike the two cases above, and OnEnd is still the last
  // event.
  EXPECT_TRUE(parser.Stopped());
  EXPECT_EQ(r.events.back(), "end");
  // The statement after the stop is never read, so its table v is not among the objects.
  for (const auto& o : parser.Objects()) EXPECT_NE(Utf8(o->m_strName), "v");
}

TEST(SQLParserTest, NestingLimitsAndUnmatchedParentheses) {
  struct TLevels : CSQLParser::CPlugIns {
    int maxLevel = 0;
    std::vector<std::pair<std::string, std::int32_t>> tail;
    void OnToken(CSQLParser& p) override {
      maxLevel = std::max(maxLevel, p.Level());
      tail.emplace_back(Utf16ToUtf8(p.TokenText()), p.Context());
    }
  };
  // 100 nested subqueries: levels stop at 64 (what lies deeper is not read for objects), the
  // parentheses still balance out.
  String deep(u"SELECT a FROM t WHERE a IN ");
  // Each round opens one "(" for a subquery over its own table t0, t1, and so on.
  for (int i = 0; i < 100; ++i) deep.append(u"(SELECT a FROM t").append(FormatInt64(i)).append(u" WHERE a IN ");
  deep.append(u"(1)");
  for (int i = 0; i < 100; ++i) deep.append(u")");
  deep.append(u" AND b = 1 GROUP BY z");
  TLevels levels;
  CSQLParser parser;
  parser.Parse(deep, levels);
  // The level reported to OnToken never goes above kMaxLevels, however deep the text nests.
  EXPECT_EQ(levels.maxLevel, CSQLParser::kMaxLevels);
  // After the 100 ")" the clause context is back to the outer statement's, so z is in the GROUP BY
  // list.
  EXPECT_EQ(levels.tail.back(), (std::pair<std::string, std::int32_t>("z", CSQLParser::kGroupOrderList)));
  // Only the outer t and the tables of the first kMaxSavedStates subqueries are recorded; deeper
  // ones are not read for objects.
  EXPECT_EQ(parser.Objects().size(), static_cast<std::size_t>(CSQLParser::kMaxSavedStates + 1));

  // Unmatched ")" restore nothing: the clause goes on as it was.
  TLevels unmatched;
  // Two unmatched ")" after "(1)" leave the outer WHERE going on, and ORDER BY still gives q its
  // list context.
  parser.Parse(u"SELECT a FROM t WHERE x IN (1)) ) AND y = 1 ORDER BY q", unmatched);
  EXPECT_EQ(unmatched.tail.back(), (std::pair<std::string, std::int32_t>("q", CSQLParser::kGroupOrderList)));
  TLevels leading;
  // Leading unmatched ")" don't stop the statement after them from being parsed.
  parser.Parse(u") ) SELECT a FROM t x", leading);
  EXPECT_EQ(leading.tail.back(), (std::pair<std::string, std::int32_t>("x", CSQLParser::kCorrelation)));
  // x is the first object and is named by its alias, so the stray ")" added no object of their
  // own.
  EXPECT_EQ(Utf8(parser.Objects().at(0)->m_strName), "x");
}

// --- Snapshots ---------------------------------------------------------------------------------

// Takes a snapshot after every token and keeps them with the number of calls made so far.
struct TSnapshotTaker : TTrace {
  // Each snapshot is paired with calls.size() at the time it arrives. The resumed pass must then
  // repeat exactly the calls from that index on.
  std::vector<std::pair<std::size_t, CSQLParser::TSnapshot>> snapshots;
  void OnToken(CSQLParser& p) override {
    TTrace::OnToken(p);
    // Asks for a snapshot after every token; it comes back through OnSnapshot.
    p.RequestSnapshot();
  }
  void OnStatementEnd(CSQLParser& p, bool& stop) override {
    TTrace::OnStatementEnd(p, stop);
    p.RequestSnapshot();
  }
  // Stores a copy of the snapshot, since it is kept past the callback.
  void OnSnapshot(CSQLParser&, const CSQLParser::TSnapshot& s) override { snapshots.emplace_back(calls.size(), s); }
};

// Joins the dumps of objects and field lists so two parsers can be compared as one string.
std::string ObjectsText(const CSQLParser& p) { return Utf8(p.DumpObjects()) + Utf8(p.DumpFieldLists()); }

// The text covers a common table expression, a subquery, a table function, a comment line, MERGE,
// an echo line, a temporary table, a CALL with a subquery, a date token and an unclosed block
// comment. Every snapshot taken along the way is resumed.
TEST(SQLParserTest, ResumingFromASnapshotRepeatsTheFullPass) {
  const StringView text =
      u"WITH c (x) AS (SELECT a FROM t) SELECT x, (SELECT 1 FROM u) y FROM c JOIN TABLE(f(1, 2)) AS z ON 1 = 1;\n"
      u"-- next\nMERGE INTO tgt USING (SELECT * FROM src) s ON 1 = 1 WHEN NOT MATCHED THEN INSERT (a) VALUES (1)\n"
      u"echo done\nDECLARE GLOBAL TEMPORARY TABLE SESSION.tmp (a INT); CALL p(1, (SELECT 2 FROM v));\n"
      u"SELECT * FROM SESSION.tmp WHERE d = #2024-01-01# /* end";
  CSQLParser parser;
  TSnapshotTaker full;
  // 7 is the text mode. Each snapshot must be valid for that same mode and be resumed with it.
  parser.Parse(text, full, 7);
  const std::string fullObjects = ObjectsText(parser);
  // Guards that the text gave enough snapshots for the loop to mean something.
  ASSERT_GT(full.snapshots.size(), 40u);
  // A new parser resumes each snapshot, so no state is carried over from the full pass.
  for (const auto& [callsBefore, snapshot] : full.snapshots) {
    SCOPED_TRACE("snapshot at " + std::to_string(snapshot.Position()));
    ASSERT_TRUE(snapshot.IsValidFor(text, 7));
    TTrace resumed;
    CSQLParser again;
    ASSERT_TRUE(again.Resume(text, snapshot, resumed, 7));
    // The resumed pass is reported to start where the snapshot was taken.
    EXPECT_EQ(again.PassStart(), snapshot.Position());
    // The expected calls are the full pass's calls from the snapshot's index on, led by the
    // "begin" every pass sends.
    std::vector<std::string> expected(full.calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), full.calls.end());
    expected.insert(expected.begin(), "begin");
    ASSERT_EQ(resumed.calls, expected);
    // The objects and field lists after resuming match the full pass, so the snapshot holds
    // everything needed to rebuild them.
    EXPECT_EQ(ObjectsText(again), fullObjects);
  }
}

// A snapshot is refused under another text mode, other delimiters, a changed or shorter prefix, or
// when empty. An edit after its validated part is accepted.
TEST(SQLParserTest, SnapshotsHoldOnlyForTheirTextModeAndDelimiters) {
  const String text = u"SELECT a FROM t;\nSELECT b FROM u;\nSELECT c FROM v WHERE x = 1";
  CSQLParser parser;
  TSnapshotTaker full;
  parser.Parse(text, full, 1);
  // The snapshot taken after the second statement's end.
  CSQLParser::TSnapshot second;
  // The first snapshot whose statement number is 3 is the one taken when the second statement
  // ends.
  for (const auto& [n, s] : full.snapshots)
    if (s.Statement() == 3 && second.Empty()) second = s;
  ASSERT_FALSE(second.Empty());
  // The validated part ends before the third statement's "c FROM", so that text can change without
  // breaking the snapshot.
  ASSERT_LT(second.ValidatedLength(), text.find(u"c FROM"));

  TTrace t;
  // The snapshot was taken in mode 1, so resuming in mode 2 fails and makes no slot calls.
  EXPECT_FALSE(parser.Resume(text, second, t, 2)) << "another mode";
  EXPECT_TRUE(t.calls.empty());
  String changedBefore = text;
  // One character inside the second statement is replaced, which lies within the validated part.
  changedBefore[text.find(u"b FROM")] = u'q';
  EXPECT_FALSE(second.IsValidFor(changedBefore, 1));
  EXPECT_FALSE(parser.Resume(changedBefore, second, t, 1)) << "the text before it changed";
  // A text cut to 10 characters is shorter than the validated part.
  EXPECT_FALSE(parser.Resume(text.substr(0, 10), second, t, 1)) << "a shorter text";
  TScriptDelimiters at;
  at.strTerminator.assign(1, u'@');
  CSQLParser other(at);
  EXPECT_FALSE(other.Resume(text, second, t, 1)) << "other delimiters";
  // A default-made snapshot is empty and cannot be resumed.
  EXPECT_FALSE(parser.Resume(text, CSQLParser::TSnapshot{}, t, 1)) << "an empty snapshot";
  // None of the refused resumes called any slot, not even OnBegin.
  EXPECT_TRUE(t.calls.empty());

  // An edit after the snapshot: the resumed pass equals a full pass over the edited text.
  const String edited = text.substr(0, text.find(u"c FROM")) + u"c, d FROM w JOIN v2 ON 1 = 1 WHERE y = 2";
  // The edit replaces only text after the validated length, so the snapshot still holds.
  ASSERT_TRUE(second.IsValidFor(edited, 1));
  TTrace resumed, fresh;
  ASSERT_TRUE(parser.Resume(edited, second, resumed, 1));
  const std::string resumedObjects = ObjectsText(parser);
  CSQLParser fullParser;
  fullParser.Parse(edited, fresh, 1);
  // The full pass over the edited text is cut at the token "SELECT c", the first token after the
  // snapshot.
  const auto from = std::find_if(fresh.calls.begin(), fresh.calls.end(), [&](const std::string& c) {
    return c.starts_with("token " + std::to_string(edited.find(u"SELECT c")) + " ");
  });
  ASSERT_NE(from, fresh.calls.end());
  std::vector<std::string> expected(from, fresh.calls.end());
  expected.insert(expected.begin(), "begin");
  EXPECT_EQ(resumed.calls, expected);
  // The resumed pass ends with the same objects and field lists as a full pass over the edited
  // text.
  EXPECT_EQ(resumedObjects, ObjectsText(fullParser));
}

// A "--#SET TERMINATOR" comment line changes the terminator in the middle of the text. Snapshots
// must carry the terminator that is active, and a later fresh pass must not inherit it.
TEST(SQLParserTest, SnapshotsKeepTheTerminatorADirectiveSet) {
  const StringView text =
      u"SELECT 1 FROM t;\n--#SET TERMINATOR @\nCREATE PROCEDURE p() BEGIN SELECT 1 FROM u; END@\n"
      u"SELECT 2 FROM v@\n--#SET TERMINATOR ;\nSELECT 3 FROM w;";
  struct TTerminators : TSnapshotTaker {
    std::vector<std::string> terminators;
    void OnToken(CSQLParser& p) override {
      TSnapshotTaker::OnToken(p);
      terminators.push_back(Utf8(p.TokenText()) + Utf8(p.Terminator()));
    }
  } full;
  CSQLParser parser;
  parser.Parse(text, full);
  // Five statement ends are expected over the whole text.
  EXPECT_EQ(parser.StatementCount(), 5);
  // "v@" shows "@" is the terminator at the token v, after the first directive.
  EXPECT_NE(std::find(full.terminators.begin(), full.terminators.end(), "v@"), full.terminators.end());
  // "w;" shows ";" is the terminator again after the second directive.
  EXPECT_NE(std::find(full.terminators.begin(), full.terminators.end(), "w;"), full.terminators.end());
  for (const auto& [callsBefore, snapshot] : full.snapshots) {
    SCOPED_TRACE("snapshot at " + std::to_string(snapshot.Position()));
    TTrace resumed;
    // The default-made parser resumes with the terminator stored in each snapshot, so snapshots
    // taken under "@" still give the same calls.
    ASSERT_TRUE(parser.Resume(text, snapshot, resumed, 0));
    std::vector<std::string> expected(full.calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), full.calls.end());
    expected.insert(expected.begin(), "begin");
    ASSERT_EQ(resumed.calls, expected);
  }
  // A fresh pass after one resumed under the directive's terminator starts with the configured
  // terminator again.
  const auto underDirective = std::find_if(full.snapshots.begin(), full.snapshots.end(), [&](const auto& s) {
    return s.second.Position() == text.find(u"SELECT 2");
  });
  ASSERT_NE(underDirective, full.snapshots.end());
  TTrace resumed;
  ASSERT_TRUE(parser.Resume(text, underDirective->second, resumed, 0));
  TTrace again;
  // A new Parse after that resume uses ";" again, so "@" does not end the first statement and only
  // one statement is counted.
  parser.Parse(u"SELECT 1 FROM t@ SELECT 2 FROM u;", again);
  EXPECT_EQ(parser.StatementCount(), 1);
}

// Checks the text of DumpFieldLists, DumpObjects and DumpScopeMap; each line ends in "\r\n".
TEST(SQLParserTest, DevelopmentDumps) {
  CSQLParser parser;
  struct TDumps : CSQLParser::CPlugIns {
    std::string fieldLists;
    void OnScopeClose(CSQLParser& p, const std::vector<CSQLParser::TParsedFieldList>&, bool) override {
      // Only the first scope close is kept, while the common table expression's list is still
      // buffered.
      if (fieldLists.empty()) fieldLists = Utf16ToUtf8(p.DumpFieldLists());
    }
  } dumps;
  parser.Parse(u"WITH c AS (SELECT a FROM t) SELECT a AS b FROM c x", dumps);
  EXPECT_TRUE(dumps.fieldLists.starts_with("buffered field list set:\r\nm_pParsedFieldListSetList[1]: "
                                           "m_nParsedFieldListCount=1\r\n"))
      << dumps.fieldLists;
  const std::string objects = Utf8(parser.DumpObjects());
  // The first object is the declaration of c: type WITH, reference DECLARE, statement 1, at offset
  // 5.
  EXPECT_TRUE(objects.starts_with("parsed object set:\r\n[0] m_strName=c m_nType=WITH m_nReferenceType=DECLARE "
                                  "m_nDeclaredScope=1 m_nDeclaredPos=5"))
      << objects;
  // The alias x is listed with the name it resolved to in parentheses, c, and is typed as a
  // reference to the common table expression.
  EXPECT_NE(objects.find("m_strName=x (c) m_nType=WITH_REFERENCE m_nReferenceType=USE"), std::string::npos) << objects;
  const std::string map = Utf8(parser.DumpScopeMap());
  // The common table expression: visible from its name to the end; the table t: its statement.
  EXPECT_NE(map.find("\r\n.....^" + std::string(44, '=') + " c\r\n"), std::string::npos) << map;
  // t's line has "-" up to its "^" at offset 25, then "=" over the 24 characters from 26 to 49.
  EXPECT_NE(map.find("\r\n" + std::string(25, '-') + "^" + std::string(24, '=') + " t\r\n"), std::string::npos) << map;
}

}  // namespace
}  // namespace morvane
