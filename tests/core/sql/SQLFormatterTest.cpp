// The formatter and unformat: the layout, the rules that keep the meaning, case, limits.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sql/SQLFormatter.h"

namespace morvane {
namespace {

// Each call builds a fresh formatter over the shared DB2 keywords, so no state carries over from
// one case to the next.
String Format(StringView text, const TFormatOptions& options = {}) {
  CSQLFormatter formatter(options, GetDb2Keywords());
  return formatter.FormatText(text);
}

// Comparing as UTF-8 lets gtest print readable differences.
std::string U8(StringView s) { return Utf16ToUtf8(s); }

// Joins lines with CRLF, the formatter's line break, with no break after the last line; ending the
// list with an empty string asks for a final break, so {u"a", u""} gives "a\r\n".
String Lines(std::initializer_list<const char16_t*> lines) {
  String out;
  for (const char16_t* l : lines) {
    if (!out.empty()) out.append(u"\r\n");
    out.append(l);
  }
  return out;
}

// With "@" ending statements, a ";" inside a procedure body is no statement end and may be
// followed by a line break.
TFormatOptions AtTerminator() {
  TFormatOptions o;
  o.delimiters.strTerminator.assign(1, u'@');
  return o;
}

TEST(SQLFormatterTest, QueryClausesRightAlignedAgainstTheSelectList) {
  // Clause words are right-aligned to the end of SELECT: " WHERE", "  FROM" and "   AND" are each
  // six characters, and list items start at column 7, after "SELECT ".
  EXPECT_EQ(U8(Format(u"select a, b from t where x = 1 and y = 2")),
            U8(Lines({u"SELECT a,", u"       b", u"  FROM t", u" WHERE x = 1", u"   AND y = 2"})));
}

TEST(SQLFormatterTest, SelectListOptionOffKeepsTheListOnOneLine) {
  TFormatOptions o;
  o.bBreakSelectList = false;
  EXPECT_EQ(U8(Format(u"select a, b, c from t", o)), U8(Lines({u"SELECT a, b, c", u"  FROM t"})));
}

TEST(SQLFormatterTest, SubqueryJoinAndOrderByLayout) {
  // The subquery's clauses align with its own SELECT: that SELECT spans columns 15 to 20, so FROM
  // is set at 17 and WHERE at 16, and both end at column 20. ON is indented four under its join.
  EXPECT_EQ(U8(Format(u"SELECT a FROM t1 x LEFT OUTER JOIN t2 y ON x.id = y.id "
                      u"WHERE x.a IN (SELECT b FROM t3 WHERE c > 1) ORDER BY a, b")),
            U8(Lines({u"SELECT a", u"  FROM t1 x", u"  LEFT OUTER JOIN t2 y", u"    ON x.id = y.id",
                      u" WHERE x.a IN (SELECT b", u"                 FROM t3", u"                WHERE c > 1)",
                      u" ORDER BY a,", u"          b"})));
}

TEST(SQLFormatterTest, NestedCaseAlignsEachWhenUnderItsOwnCase) {
  // WHEN and ELSE sit five columns right of their own CASE, and END sits under that CASE. The
  // inner CASE starts at column 28, so its WHEN is at 33 and its END at 28; the outer END is at 7.
  EXPECT_EQ(U8(Format(u"SELECT CASE WHEN a = 1 THEN CASE WHEN b = 2 THEN 'x' ELSE 'y' END ELSE 'z' END FROM t")),
            U8(Lines({u"SELECT CASE", u"            WHEN a = 1 THEN CASE",
                      u"                                 WHEN b = 2 THEN 'x'",
                      u"                                 ELSE 'y'", u"                            END",
                      u"            ELSE 'z'", u"       END", u"  FROM t"})));
}

TEST(SQLFormatterTest, DeleteAfterOnInForeignKeyStaysOnItsLine) {
  // DELETE after ON in a foreign key clause is no DELETE statement, so it gets no line break.
  const String out = Format(u"ALTER TABLE t ADD CONSTRAINT f FOREIGN KEY (a) REFERENCES p (a) ON DELETE CASCADE");
  EXPECT_NE(out.find(u"ON DELETE CASCADE"), String::npos) << U8(out);
}

TEST(SQLFormatterTest, ProceduralBlocksAreIndented) {
  const String out = Format(u"CREATE PROCEDURE p () LANGUAGE SQL BEGIN DECLARE c INT; IF c = 1 THEN SET c = 2; "
                            u"END IF; END@",
                            AtTerminator());
  // Each block level indents its body by four columns.
  EXPECT_EQ(U8(out), U8(Lines({u"CREATE PROCEDURE p ()", u"LANGUAGE SQL", u"BEGIN", u"    DECLARE c INT;",
                               u"    IF c = 1 THEN", u"        SET c = 2;", u"    END IF;", u"END@"})));
}

// A script that switches to "@" with the command line processor's directive gets the same
// layout as one formatted with "@": the ";" inside the body may end a line there.
TEST(SQLFormatterTest, TerminatorDirectiveLetsBodiesBeLaidOut) {
  const String out = Format(u"--#SET TERMINATOR @\nCREATE PROCEDURE p () LANGUAGE SQL BEGIN DECLARE c INT; -- c\n"
                            u"IF c = 1 THEN SET c = 2; END IF; END@\n--#SET TERMINATOR ;\nSELECT a, b FROM t;");
  EXPECT_EQ(U8(out), U8(Lines({u"--#SET TERMINATOR @", u"CREATE PROCEDURE p ()", u"LANGUAGE SQL", u"BEGIN",
                               u"    DECLARE c INT; -- c", u"    IF c = 1 THEN", u"        SET c = 2;", u"    END IF;",
                               u"END@", u"--#SET TERMINATOR ;", u"SELECT a,", u"       b", u"  FROM t;"})));
  // The laid-out text, directives included, formats to itself.
  EXPECT_EQ(U8(Format(out)), U8(out));
}

TEST(SQLFormatterTest, IfElseIfElseContinueOneBlockAndLabelsStartTheirLine) {
  EXPECT_EQ(U8(Format(u"BEGIN IF a = 1 THEN SET b = 1; ELSEIF a = 2 THEN SET b = 2; ELSE SET b = 3; END IF; "
                      u"L1: LOOP SET a = a + 1; END LOOP L1; END@",
                      AtTerminator())),
            U8(Lines({u"BEGIN", u"    IF a = 1 THEN", u"        SET b = 1;", u"    ELSEIF a = 2 THEN",
                      u"        SET b = 2;", u"    ELSE", u"        SET b = 3;", u"    END IF;", u"    L1: LOOP",
                      u"        SET a = a + 1;", u"    END LOOP L1;", u"END@"})));
  // ELSE before BEGIN: the BEGIN block is the branch's indentation, END IF still closes the IF.
  EXPECT_EQ(U8(Format(u"BEGIN IF a = 1 THEN BEGIN SET b = 1; END; ELSE BEGIN SET b = 2; END; END IF; END@",
                      AtTerminator())),
            U8(Lines({u"BEGIN", u"    IF a = 1 THEN", u"        BEGIN", u"            SET b = 1;", u"        END;",
                      u"    ELSE", u"    BEGIN", u"        SET b = 2;", u"    END;", u"    END IF;", u"END@"})));
  // With ";" ending statements, a ";" followed by more text on its line never gets a line
  // break after it: the text stays one statement.
  const String out = Format(u"IF a = 1 THEN SET b = 1; ELSE SET b = 3; END IF");
  EXPECT_EQ(U8(out), U8(Lines({u"IF a = 1 THEN", u"    SET b = 1; ELSE", u"    SET b = 3; END IF"})));
}

// The rules of single words, each on a small statement.
TEST(SQLFormatterTest, WordRules) {
  // The name labels a failing case; the lines are the expected output joined with CRLF.
  struct TCase {
    const char* name;
    const char16_t* text;
    std::initializer_list<const char16_t*> lines;
  };
  const TCase cases[] = {
      {"INSERT without INTO keeps its line", u"insert t values (1)", {u"INSERT t", u"VALUES (1)"}},
      {"INSERT INTO breaks after INSERT", u"insert into t values (1)", {u"INSERT", u"  INTO t", u"VALUES (1)"}},
      {"DELETE without FROM", u"delete t where a = 1", {u"DELETE t", u" WHERE a = 1"}},
      {"DELETE FROM", u"delete from t where a = 1", {u"DELETE", u"  FROM t", u" WHERE a = 1"}},
      {"FOR UPDATE and WITH isolation align like clauses", u"select a from t for update of a with rs",
       {u"SELECT a", u"  FROM t", u"   FOR UPDATE OF a", u"  WITH rs"}},
      {"FOR READ ONLY", u"select a from t for read only", {u"SELECT a", u"  FROM t", u"   FOR READ ONLY"}},
      {"SET after FOR NOT FOUND stays", u"declare continue handler for not found set done = 1",
       {u"DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1"}},
      {"SET after ON DELETE stays", u"alter table t add foreign key (a) references p on delete set null",
       {u"ALTER TABLE t ADD FOREIGN KEY (a) REFERENCES p ON DELETE SET NULL"}},
      {"SET of UPDATE is right-aligned", u"update t set a = 1, b = 2 where c = 3",
       {u"UPDATE t", u"   SET a = 1,", u"       b = 2", u" WHERE c = 3"}},
      {"a WITH list breaks after each comma", u"with c as (select 1 from t), d as (select 2 from u) select * from c, d",
       {u"WITH", u"c AS (SELECT 1", u"        FROM t),", u"d AS (SELECT 2", u"        FROM u)", u"SELECT *",
        u"  FROM c,", u"       d"}},
      {"a condition word in a CASE lines up with its WHEN's condition",
       u"select case when a = 1 and b = 2 then 1 else 0 end from t where a = 1 and b = 2",
       {u"SELECT CASE", u"            WHEN a = 1", u"             AND b = 2 THEN 1", u"            ELSE 0",
        u"       END", u"  FROM t", u" WHERE a = 1", u"   AND b = 2"}},
      {"join words continue the clause", u"select a, b from t inner join u on t.a = u.a order by a, b",
       {u"SELECT a,", u"       b", u"  FROM t", u" INNER JOIN u", u"    ON t.a = u.a", u" ORDER BY a,", u"          b"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(U8(Format(c.text)), U8(Lines(c.lines))) << c.name;
}

TEST(SQLFormatterTest, TableAndLockStatementsBreakBeforeInBlocks) {
  // Inside a block, DELETE, TRUNCATE and LOCK each start a line at the block's indentation.
  EXPECT_EQ(U8(Format(u"BEGIN DELETE FROM a; TRUNCATE TABLE t IMMEDIATE; LOCK TABLE t IN EXCLUSIVE MODE; END@",
                      AtTerminator())),
            U8(Lines({u"BEGIN", u"    DELETE", u"      FROM a;", u"    TRUNCATE TABLE t IMMEDIATE;",
                      u"    LOCK TABLE t IN EXCLUSIVE MODE;", u"END@"})));
  // TRUNCATE the function stays in its expression.
  EXPECT_EQ(U8(Format(u"select truncate(a, 2) from t")), U8(Lines({u"SELECT TRUNCATE(a, 2)", u"  FROM t"})));
}

// The INSERT branch's column list breaks as an INSERT's does.
TEST(SQLFormatterTest, MergeBranchesStartAtTheMergesLevel) {
  // Branch actions are indented four under their WHEN, and SET is right-aligned to the end of
  // UPDATE (columns 7 to 9 against UPDATE's 4 to 9).
  EXPECT_EQ(U8(Format(u"merge into t using s on t.id = s.id when matched and s.x = 1 then update set a = s.a, b = s.b "
                      u"when matched then delete when not matched then insert (id, a) values (s.id, s.a) "
                      u"else ignore")),
            U8(Lines({u"MERGE", u" INTO t", u"USING s", u"   ON t.id = s.id", u"WHEN MATCHED", u" AND s.x = 1 THEN",
                      u"    UPDATE", u"       SET a = s.a,", u"           b = s.b", u"WHEN MATCHED THEN", u"    DELETE",
                      u"WHEN NOT MATCHED THEN", u"    INSERT (id,", u"            a)", u"    VALUES (s.id,", u"            s.a)",
                      u"ELSE ignore"})));
  // MERGE JOIN in a query is no MERGE statement.
  EXPECT_EQ(U8(Format(u"select a from t merge join u on t.a = u.a where case when a = 1 then 1 end = 1")),
            U8(Format(u"SELECT a FROM t MERGE JOIN u ON t.a = u.a WHERE CASE WHEN a = 1 THEN 1 END = 1")));
}

TEST(SQLFormatterTest, DefinitionListsPutOneItemALineWithTypesAtColumn20) {
  const StringView table = u"create table t (id integer not null, \"Name\" varchar(20), a_very_long_column_name "
                           u"decimal(10,2), primary key (id)) in ts";
  // Types start at column 20: four columns of indentation plus the name padded to 16. A name too
  // long for that, such as a_very_long_column_name, is followed by one blank.
  EXPECT_EQ(U8(Format(table)),
            U8(Lines({u"CREATE TABLE t (", u"    id              INTEGER NOT NULL,",
                      u"    \"Name\"          VARCHAR(20),", u"    a_very_long_column_name DECIMAL(10, 2),",
                      u"    PRIMARY KEY (id)", u") IN ts"})));
  TFormatOptions before;
  before.bBreakBeforeComma = true;
  // With break-before-comma, the comma and a blank go at column 2, so each item still starts at
  // column 4.
  EXPECT_EQ(U8(Format(table, before)),
            U8(Lines({u"CREATE TABLE t (", u"    id              INTEGER NOT NULL", u"  , \"Name\"          VARCHAR(20)",
                      u"  , a_very_long_column_name DECIMAL(10, 2)", u"  , PRIMARY KEY (id)", u") IN ts"})));
  // Parameters: the mode comes first; RETURNS TABLE is a column-definition list too; an empty
  // list stays as it is; the option touches no other list.
  EXPECT_EQ(U8(Format(u"create function f (in a int, out b char(1)) returns table (x int, y int) "
                      u"return select a, b from t",
                      before)),
            U8(Lines({u"CREATE FUNCTION f (", u"    IN a            INT", u"  , OUT b           CHAR(1)", u")",
                      u"RETURNS TABLE (", u"    x               INT", u"  , y               INT", u")", u"RETURN",
                      u"SELECT a,", u"       b", u"  FROM t"})));
  // An empty parameter list stays on the CREATE line, and BEGIN and END each take their own line.
  EXPECT_EQ(U8(Format(u"CREATE PROCEDURE p () BEGIN END")), U8(Lines({u"CREATE PROCEDURE p ()", u"BEGIN", u"END"})));
  // Both texts must keep their lexemes and format to themselves with either comma option; the
  // second text carries line and block comments inside its list.
  for (StringView text : {table, StringView(u"CREATE PROCEDURE p (IN a INT, -- first\n b INT /* second */) BEGIN END")}) {
    for (bool b : {false, true}) {
      TFormatOptions o;
      o.bBreakBeforeComma = b;
      const String once = Format(text, o);
      EXPECT_TRUE(SameSqlLexemes(text, once)) << U8(once);
      EXPECT_EQ(U8(Format(once, o)), U8(once));
    }
  }
}

TEST(SQLFormatterTest, EchoAndPrintLinesStayAsWritten) {
  const StringView text = u"echo Select  from, (here;\nselect 1 from t;\n  Print   'x'  \nselect 2 from u";
  const String out = Format(text);
  // The ECHO and Print lines are copied as written, leading blanks and inner runs included; only
  // Print's trailing blanks are dropped, and the ";" on the ECHO line is left as it is.
  EXPECT_EQ(U8(out), U8(Lines({u"echo Select  from, (here;", u"SELECT 1", u"  FROM t;", u"  Print   'x'",
                               u"SELECT 2", u"  FROM u"})));
  EXPECT_TRUE(SameSqlLexemes(text, out));
  EXPECT_EQ(U8(Format(out)), U8(out));
  // A comment before an ECHO line keeps its trailing blanks (they are part of it).
  const StringView commented = u"SELECT 1 FROM t -- note  \nECHO x";
  EXPECT_TRUE(SameSqlLexemes(commented, Format(commented))) << U8(Format(commented));
  // A quote opened on an ECHO line runs on: what it takes in is not laid out either.
  EXPECT_EQ(U8(Format(u"ECHO it's\nselect 1 from t")), "ECHO it's\nselect 1 from t");
}

// Each case: text whose lexemes the layout must keep (the test compares lexemes of input and
// output, words without case).
TEST(SQLFormatterTest, LayoutKeepsEveryLexeme) {
  const StringView cases[] = {
      u"SELECT a - -1 FROM t",           // never a line comment
      u"SELECT a- -1, b--c\nFROM t",     // a real comment stays one, with its line break
      u"SELECT a / *b FROM t",           // never a block comment
      u"SELECT 1.5E-3, .5, 1e+10 FROM t",
      u"SELECT * FROM t WHERE a = :name AND b = :\"Quoted\" AND c = ?",
      u"SELECT a||b, a <= b, a<>b, a>=b, a != b, a^=b FROM t",
      u"SELECT X'41', N'text', 'it''s' FROM \"My Table\" \"t\"",
      u"SELECT f(a,b)/*c*/FROM t",
      u"SELECT 'line one\nline two' FROM t",
      u"VALUES (1,+2),(-3,4)",
      u"SELECT a FROM t WHERE b IN (1,2,3) /* trailing */",
      u"L1: LOOP SET a=a+1; END LOOP L1",
  };
  // at receives the index of the first lexeme that differs, for the message.
  for (StringView text : cases) {
    const String out = Format(text);
    std::size_t at = 0;
    EXPECT_TRUE(SameSqlLexemes(text, out, &at)) << U8(text) << "\n=> " << U8(out) << "\nfirst difference at lexeme " << at;
  }
}

TEST(SQLFormatterTest, CaseNeverTouchesStringsDelimitedIdentifiersOrComments) {
  TFormatOptions o;
  o.nKeywordCase = kCaseLower;
  o.nOtherCase = kCaseUpper;
  // Keywords go lower and other words upper, so col becomes COL and tab becomes TAB, while
  // "Mixed", 'Select Me' and both comments keep their case.
  const String out = Format(u"SELECT col, 'Select Me' FROM \"Mixed\".tab -- Keep Me\nWHERE x /* And Me */ = 1", o);
  EXPECT_NE(out.find(u"'Select Me'"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"\"Mixed\".TAB"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"-- Keep Me"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"/* And Me */"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"select COL"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"where X"), String::npos) << U8(out);
}

TEST(SQLFormatterTest, AliasesTakeTheAliasCase) {
  // With default options, the aliases T and O come out lower-case while the table names keep upper
  // case, so aliases follow a case rule of their own.
  const String out = Format(u"SELECT T.A FROM MYTAB T, OTHER AS O");
  EXPECT_NE(out.find(u"FROM MYTAB t,"), String::npos) << U8(out);
  EXPECT_NE(out.find(u"OTHER AS o"), String::npos) << U8(out);
}

TEST(SQLFormatterTest, FormattingTwiceChangesNothing) {
  // The cases cover several statements with a trailing comment, a comment before a comma, unary
  // minus and nested conditions, each of which must survive a second pass unchanged.
  const StringView cases[] = {
      u"select a, b from t where x = 1 and y = 2;\nselect 2 from u -- note\n;",
      u"SELECT CASE WHEN a = 1 THEN 'x' ELSE 'y' END AS c, f(a, b) FROM t1 JOIN t2 ON t1.a = t2.a GROUP BY a, b",
      u"INSERT INTO t (a, b) VALUES (1, 2), (3, 4)",
      u"UPDATE t SET a = 1, b = (SELECT MAX(c) FROM u) WHERE d IN (1, 2)",
      u"/* head */ SELECT a\n-- line\n, b FROM t",
      u"SELECT a - -1, x||y FROM t WHERE (a <= 1 OR b <> 2) AND c IS NOT NULL",
  };
  for (StringView text : cases) {
    const String once = Format(text);
    EXPECT_EQ(U8(Format(once)), U8(once)) << U8(text);
  }
}

TEST(SQLFormatterTest, FormattingNeverMakesATerminatorCount) {
  // ";" followed by text on its line is part of the statement; a line break after it would
  // end the statement there.
  const StringView text = u"BEGIN DECLARE c INT; SET c = 1; IF c = 1 THEN SET c = 2; END IF; END";
  const String out = Format(text);
  // Both scanners use the default statement configuration, so ";" ends statements. Equal counts
  // mean no ";" with text after it on its line was given a line break after it.
  CTokenScanner in(TScannerConfig::Statements()), outScan(TScannerConfig::Statements());
  in.SetText(text);
  outScan.SetText(out);
  CTokenScanner::TToken tok;
  int a = 0, b = 0;
  while (in.NextToken(tok)) ++a;
  while (outScan.NextToken(tok)) ++b;
  EXPECT_EQ(a, b) << U8(out);
}

TEST(SQLFormatterTest, TerminatorsAndTheTextBetweenStatementsAreKept) {
  TFormatOptions go;
  go.delimiters.strTerminator = u"GO";
  // The lower-case "go" comes out as the terminator "GO", the empty line between the statements is
  // kept, and the final line break stays, which the last "" in Lines stands for.
  EXPECT_EQ(U8(Format(u"select 1 from t\ngo\n\nselect 2 from u\ngo\n", go)),
            U8(Lines({u"SELECT 1", u"  FROM t", u"GO", u"", u"SELECT 2", u"  FROM u", u"GO", u""})));
}

TEST(SQLFormatterTest, DeepNestingDegradesWithoutOverflow) {
  // Three hundred nested "(CASE WHEN" levels are closed, then followed by closers and ENDs that
  // match nothing. The output must keep every lexeme and stay stable.
  String deep(u"SELECT ");
  for (int i = 0; i < 300; ++i) deep.append(u"(CASE WHEN a = 1 THEN ");
  deep.append(u"1");
  for (int i = 0; i < 300; ++i) deep.append(u" END)");
  deep.append(u" FROM t))) END END");
  const String out = Format(deep);
  EXPECT_TRUE(SameSqlLexemes(deep, out));
  EXPECT_EQ(U8(Format(out)), U8(out));
  // Past the saved states the indentation stops growing: the output stays linear in the input.
  String blocks;
  for (int i = 0; i < 1000; ++i) blocks.append(u"BEGIN IF a THEN ");
  const String laid = Format(blocks);
  std::size_t longest = 0, from = 0;
  // Measures the longest line. from = nl + 2 skips the CRLF; when no break is left, nl becomes the
  // size and from goes past it, which ends the loop.
  while (from <= laid.size()) {
    std::size_t nl = laid.find(u"\r\n", from);
    if (nl == String::npos) nl = laid.size();
    longest = std::max(longest, nl - from);
    from = nl + 2;
  }
  // The bound is the deepest indentation the saved states allow, plus 16 columns of slack for the
  // line's own words.
  EXPECT_LE(longest, static_cast<std::size_t>(CSQLFormatter::kMaxSavedStates * CSQLFormatter::kIndentStep + 16));
  EXPECT_TRUE(SameSqlLexemes(blocks, laid));
  // Unmatched closers first: nothing was saved, nothing is restored.
  const String odd = Format(u") ) END SELECT a FROM t END ) WHERE b = 1");
  EXPECT_TRUE(SameSqlLexemes(u") ) END SELECT a FROM t END ) WHERE b = 1", odd)) << U8(odd);
}

TEST(SQLFormatterTest, LongInputFlushesThePendingWindow) {
  String text;
  // Five hundred statements, so that the output has to pass through the formatter's pending window
  // many times.
  for (int i = 0; i < 500; ++i) text.append(u"SELECT a, b FROM t WHERE c = ").append(FormatInt64(i)).append(u";\n");
  const String out = Format(text);
  EXPECT_TRUE(SameSqlLexemes(text, out));
  // Both the first and the last statement must appear, so nothing at the end was left unflushed.
  EXPECT_NE(out.find(u"WHERE c = 499;"), String::npos);
  EXPECT_NE(out.find(u"WHERE c = 0;"), String::npos);
}

TEST(SQLFormatterTest, XmlIsLaidOutAsMarkup) {
  String out = Format(u"<a><b x=\"1\">text</b><c/><!-- note --></a>");
  // Child elements are indented two per level, and an element holding only text stays on one line.
  EXPECT_EQ(U8(out), U8(Lines({u"<a>", u"  <b x=\"1\">text</b>", u"  <c/>", u"  <!-- note -->", u"</a>"})));
  // Broken markup is not XML: it goes through the SQL layout and keeps its lexemes.
  out = Format(u"<a><b></a>");
  EXPECT_TRUE(SameSqlLexemes(u"<a><b></a>", out)) << U8(out);
}

TEST(UnformatTest, PacksEachStatementOntoOneLine) {
  // Runs of blanks shrink to one, blanks just inside parentheses and before a comma go, the line
  // break inside the string is kept, and each statement ends with a line break.
  EXPECT_EQ(U8(Unformat(u"SELECT a ,\n   b\tFROM ( SELECT 1 )  t\n WHERE x = 'a\n  b';\nSELECT 2;")),
            U8(Lines({u"SELECT a, b FROM (SELECT 1) t WHERE x = 'a\n  b';", u"SELECT 2;", u""})));
}

TEST(UnformatTest, SingleLineCommentKeepsItsLineBreak) {
  // A line comment ends at its line break, so the break is kept and the comma starts a new line.
  const String out = Unformat(u"SELECT a -- the a\n, b FROM t");
  EXPECT_EQ(U8(out), U8(Lines({u"SELECT a -- the a", u", b FROM t", u""})));
  EXPECT_TRUE(SameSqlLexemes(u"SELECT a -- the a\n, b FROM t", out));
}

TEST(UnformatTest, TerminatorsStayEffective) {
  TScriptDelimiters go;
  go.strTerminator = u"GO";
  EXPECT_EQ(U8(Unformat(u"SELECT 1\nGO\nSELECT 2\nGO", go)), U8(Lines({u"SELECT 1", u"GO", u"SELECT 2", u"GO", u""})));
  // After a directive the terminator in effect decides where it goes.
  EXPECT_EQ(U8(Unformat(u"--#SET TERMINATOR @\nSELECT 1\nFROM t@\n--#SET TERMINATOR GO\nSELECT 2\nGO", go)),
            U8(Lines({u"--#SET TERMINATOR @", u"SELECT 1 FROM t@", u"--#SET TERMINATOR GO", u"SELECT 2", u"GO", u""})));
  // ";" terminators: each statement stays on its own line so the terminator still counts.
  const String out = Unformat(u"SELECT 1;\nSELECT 2;\n");
  // With ";" terminators, two statements must still be counted after packing.
  CTokenScanner scan(TScannerConfig::Statements());
  scan.SetText(out);
  CTokenScanner::TToken tok;
  int n = 0;
  while (scan.NextToken(tok)) ++n;
  EXPECT_EQ(n, 2) << U8(out);
}

TEST(TransformSQLTest, TypesAndCommentOperations) {
  TOptions o;
  String text(u"select 1 from t");
  // Type 2 formats and type 1 unformats, adding a final CRLF. Type 4 puts "--" before each line
  // and type 6 takes it off again. Type 3 returns false and leaves the text unchanged.
  ASSERT_TRUE(TransformSQL(text, 2, o));
  EXPECT_EQ(U8(text), "SELECT 1\r\n  FROM t");
  ASSERT_TRUE(TransformSQL(text, 1, o));
  EXPECT_EQ(U8(text), "SELECT 1 FROM t\r\n");
  text.assign(u"a\nb");
  ASSERT_TRUE(TransformSQL(text, 4, o));
  EXPECT_EQ(U8(text), "--a\n--b");
  ASSERT_TRUE(TransformSQL(text, 6, o));
  EXPECT_EQ(U8(text), "a\nb");
  EXPECT_FALSE(TransformSQL(text, 3, o));
  EXPECT_EQ(U8(text), "a\nb");
}

}  // namespace
}  // namespace morvane
