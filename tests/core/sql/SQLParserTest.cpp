// The parser's pass: statement boundaries, objects and their scopes, field lists, plug-in
// slots, limits.
#include <gtest/gtest.h>

#include "core/sql/SQLParser.h"

namespace morvane {
namespace {

// Records what the slots were told.
struct TRecorder : CSQLParser::CPlugIns {
  std::vector<std::string> events;
  std::vector<std::string> fields;
  std::vector<std::pair<std::string, int>> procedures;
  int statements = 0;
  int stopAfter = 0;
  void OnBegin(CSQLParser&) override { events.push_back("begin"); }
  void OnEnd(CSQLParser&) override { events.push_back("end"); }
  void OnComment(CSQLParser& p) override { events.push_back("comment:" + Utf16ToUtf8(p.TokenText())); }
  void OnField(CSQLParser&, const CSQLParser::TParsedField& f) override {
    fields.push_back(Utf16ToUtf8(f.strName) + "/" + Utf16ToUtf8(f.strAlias));
  }
  void OnStatementEnd(CSQLParser&, bool& stop) override {
    ++statements;
    if (stopAfter && statements >= stopAfter) stop = true;
  }
  void OnProcedureCall(CSQLParser&, StringView name, int, int) override {
    procedures.emplace_back(Utf16ToUtf8(name), 0);
  }
};

int CountStatements(StringView text) {
  CSQLParser parser;
  TRecorder r;
  parser.Parse(text, r);
  return r.statements;
}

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
  for (const auto& c : cases) EXPECT_EQ(CountStatements(c.text), c.statements) << Utf16ToUtf8(c.text);
}

TEST(SQLParserTest, SlotsAreCalledInOrder) {
  CSQLParser parser;
  TRecorder r;
  EXPECT_TRUE(parser.Parse(u"/*a*/ SELECT x AS y, t.z, f(1, 2) w FROM t -- b", r));
  ASSERT_GE(r.events.size(), 4u);
  EXPECT_EQ(r.events.front(), "begin");
  EXPECT_EQ(r.events[1], "comment:/*a*/");
  EXPECT_EQ(r.events[2], "comment:-- b");
  EXPECT_EQ(r.events.back(), "end");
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
  EXPECT_EQ(got, (std::vector<std::string>{"unknown s.t1:4:1", "unknown x as t2:2:1", "unknown y as t3:2:1",
                                           "unknown z as t4:8:2", "unknown t5:16:3", "unknown t6:32:4",
                                           "unknown t7:2:4"}));
}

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
  const std::int64_t first = static_cast<std::int64_t>(text.find(u"SELECT a FROM c;"));
  const std::int64_t second = static_cast<std::int64_t>(text.rfind(u"SELECT"));
  EXPECT_FALSE(cte->m_nScopePos[0].Contains(0));  // not before its declaration
  EXPECT_TRUE(cte->m_nScopePos[0].Contains(first));
  EXPECT_FALSE(cte->m_nScopePos[0].Contains(second));  // not in the next statement
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0]->m_nType, CSQLParser::kResolvedToCte);
  EXPECT_EQ(refs[0]->m_pResolved, cte);
  EXPECT_EQ(refs[1]->m_nType, CSQLParser::kUnresolved);  // the next statement does not see it
  EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(*refs[0], false)), "common table expression c");
}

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
  EXPECT_TRUE(derived->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.find(u"d.a"))));
  EXPECT_FALSE(derived->m_nScopePos[0].Contains(static_cast<std::int64_t>(text.rfind(u"SELECT"))));
}

TEST(SQLParserTest, ProcedureCallAndEarlyStop) {
  CSQLParser parser;
  TRecorder r;
  r.stopAfter = 1;
  parser.Parse(u"CALL s.p(1, (2), 'x'); SELECT 1 FROM t; SELECT 2 FROM t", r);
  ASSERT_EQ(r.procedures.size(), 1u);
  EXPECT_EQ(r.procedures[0].first, "s.p");
  EXPECT_EQ(r.statements, 1);
  EXPECT_TRUE(parser.Stopped());
  EXPECT_EQ(r.events.back(), "end");
}

TEST(SQLParserTest, LimitsDegradeGracefully) {
  // More objects than recorded, parentheses deeper than the saved states, unmatched ")".
  String text(u"SELECT 1 FROM ");
  for (int i = 0; i < 1500; ++i) text.append(i ? u", t" : u"t").append(FormatInt64(i));
  text.append(u" WHERE ");
  for (int i = 0; i < 200; ++i) text.append(u"a IN (SELECT b FROM u WHERE ");
  text.append(u"1 = 1");
  for (int i = 0; i < 250; ++i) text.append(u")");
  text.append(u"; ) ) SELECT 2 FROM v");
  CSQLParser parser;
  TRecorder r;
  EXPECT_TRUE(parser.Parse(text, r));
  EXPECT_EQ(parser.Objects().size(), static_cast<std::size_t>(CSQLParser::kMaxObjects));
  EXPECT_EQ(r.statements, 2);
  EXPECT_EQ(r.events.back(), "end");
}

TEST(SQLParserTest, DescribeObjectFormats) {
  CSQLParser parser;
  CSQLParser::TParsedObject o;
  o.m_strName = u"x";
  o.m_strOwnName = u"T";
  const struct {
    int type;
    const char* text;
  } cases[] = {{0, "unknown x as T"},  {6, "table x as T"},       {8, "view x as T"},
               {11, "stored procedure x as T"}, {143, "derived table x as T"}, {145, "unknown x as T"},
               {99, "unknown x as T"}};
  for (const auto& c : cases) {
    o.m_nType = c.type;
    EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(o, true)), c.text);
  }
  o.m_nType = CSQLParser::kTemporaryTable;
  o.m_strName = o.m_strOwnName = u"@v";
  EXPECT_EQ(Utf16ToUtf8(parser.DescribeObject(o, true)), "variable @v table");
}

}  // namespace
}  // namespace morvane
