// Cutting scripts into statements: offsets, terminators, comments and classification, over
// tricky scripts and over the real DB2 scripts of the shared corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/exec/StatementSplitter.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

struct TPiece {
  std::string text;
  std::string kind;
};

std::vector<TPiece> Split(const std::string& script, const TScriptDelimiters& delimiters = {}) {
  const String text = Utf8ToUtf16(script);
  CStatementSplitter splitter(delimiters);
  splitter.SetText(text);
  std::vector<TPiece> out;
  TStatement st;
  while (splitter.Next(st)) out.push_back({Utf16ToUtf8(st.Text(text)), StatementKindName(st.kind)});
  return out;
}

std::string Show(const std::vector<TPiece>& pieces) {
  std::string s;
  for (const auto& p : pieces) s += "[" + p.kind + "|" + p.text + "]";
  return s;
}

TEST(StatementSplitterTest, CutsTrickyScripts) {
  struct TCase {
    const char* script;
    const char* expected;
  } cases[] = {
      {"SELECT 1 FROM T;\nINSERT INTO T VALUES (1);", "[query|SELECT 1 FROM T][update|INSERT INTO T VALUES (1)]"},
      // A terminator inside a string or a comment is text.
      {"SELECT ';' FROM T;\nSELECT 2 FROM T;", "[query|SELECT ';' FROM T][query|SELECT 2 FROM T]"},
      {"SELECT /* ; */ 1 FROM T;", "[query|SELECT /* ; */ 1 FROM T]"},
      {"SELECT 1 -- end;\nFROM T;", "[query|SELECT 1 -- end;\nFROM T]"},
      // A terminator followed on its line by a comment ends the statement.
      {"DROP TABLE A; -- gone\nDROP TABLE B;", "[schema-change|DROP TABLE A][schema-change|-- gone\nDROP TABLE B]"},
      {"DROP TABLE A; /* x */\nDROP TABLE B;", "[schema-change|DROP TABLE A][schema-change|/* x */\nDROP TABLE B]"},
      // The statement right after a comment keeps its first letter.
      {"/*c*/SELECT 1 FROM T;", "[query|/*c*/SELECT 1 FROM T]"},
      // Comments only: an empty statement.
      {"-- nothing here\n;\nSELECT 1 FROM T", "[empty|-- nothing here][query|SELECT 1 FROM T]"},
      // Output, shell and client commands.
      {"ECHO hello;\nPRINT 'x';\n!ls -l;\nUPDATE COMMAND OPTIONS USING s ON;",
       "[output|ECHO hello][output|PRINT 'x'][shell|!ls -l][client-command|UPDATE COMMAND OPTIONS USING s ON]"},
      // A shell command ends at its line end, terminated or not.
      {"-- first\n!rm -f x.del\nDROP TABLE A;\n!ls;\nVALUES 1",
       "[shell|-- first\n!rm -f x.del][schema-change|DROP TABLE A][shell|!ls][query|VALUES 1]"},
      {"UPDATE T SET C = 1;", "[update|UPDATE T SET C = 1]"},
      // Command line processor commands.
      {"RUNSTATS ON TABLE S.T;\nexport to x.ixf of ixf select * from t;\nREORGCHK CURRENT STATISTICS ON TABLE ALL;",
       "[command-line|RUNSTATS ON TABLE S.T][command-line|export to x.ixf of ixf select * from t]"
       "[command-line|REORGCHK CURRENT STATISTICS ON TABLE ALL]"},
      // SET: the schema is a schema change, other registers are not.
      {"SET SCHEMA = X;\nset current   sqlid = 'Y';\nSET CURRENT DEGREE = 'ANY';\nSET SCHEMA=Z;",
       "[schema-change|SET SCHEMA = X][schema-change|set current   sqlid = 'Y'][set|SET CURRENT DEGREE = 'ANY']"
       "[schema-change|SET SCHEMA=Z]"},
      {"WITH X AS (SELECT 1 FROM T) SELECT * FROM X;\nVALUES 1;\n(SELECT 1 FROM T);",
       "[query|WITH X AS (SELECT 1 FROM T) SELECT * FROM X][query|VALUES 1][query|(SELECT 1 FROM T)]"},
      {"MERGE INTO A USING B ON 1=1 WHEN MATCHED THEN DELETE;\nGRANT SELECT ON T TO PUBLIC;\nDELETE FROM T",
       "[update|MERGE INTO A USING B ON 1=1 WHEN MATCHED THEN DELETE][schema-change|GRANT SELECT ON T TO PUBLIC]"
       "[update|DELETE FROM T]"},
      // The terminator directive keeps an SQL routine body whole and switches back after it.
      {"--#SET TERMINATOR @\nCREATE PROCEDURE P BEGIN\n  DELETE FROM T;\nEND\n@\n--#SET TERMINATOR ;\nCALL P;",
       "[schema-change|--#SET TERMINATOR @\nCREATE PROCEDURE P BEGIN\n  DELETE FROM T;\nEND]"
       "[schema-change|--#SET TERMINATOR ;\nCALL P]"},
      // An unterminated string runs to the end of the script.
      {"SELECT 'abc;\nSELECT 2;", "[query|SELECT 'abc;\nSELECT 2;]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Split(c.script)), c.expected) << c.script;
}

TEST(StatementSplitterTest, SqlPlBodiesWithAtTerminator) {
  TScriptDelimiters at;
  at.strTerminator.assign(u"@");
  const std::string script =
      "CREATE PROCEDURE P()\nBEGIN\n  DECLARE X INT;\n  SET X = 1;\n  INSERT INTO T VALUES (X);\nEND@\n"
      "--#SET TERMINATOR @\nCALL P()@\nSELECT 'a@b' FROM T @  -- done\n";
  EXPECT_EQ(Show(Split(script, at)),
            "[schema-change|CREATE PROCEDURE P()\nBEGIN\n  DECLARE X INT;\n  SET X = 1;\n  INSERT INTO T VALUES "
            "(X);\nEND][schema-change|--#SET TERMINATOR @\nCALL P()][query|SELECT 'a@b' FROM T][empty|-- done]");
}

TEST(StatementSplitterTest, OffsetsAreCodeUnitsAndExcludeTheTerminator) {
  const String text = u"  /* \u00e9\U0001F600 */ SELECT 1 ;\r\nVALUES 2";
  CStatementSplitter splitter;
  splitter.SetText(text);
  TStatement st;
  ASSERT_TRUE(splitter.Next(st));
  EXPECT_EQ(st.nStart, 2u);
  EXPECT_EQ(text.substr(st.nEffectiveStart, 6), u"SELECT");
  EXPECT_EQ(text[st.nEnd - 1], u'1');
  EXPECT_EQ(st.strFirstWord, u"SELECT");
  ASSERT_TRUE(splitter.Next(st));
  EXPECT_EQ(st.Text(text), u"VALUES 2");
  EXPECT_EQ(st.nEnd, text.size());
  EXPECT_FALSE(splitter.Next(st));
}

// --- The real DB2 scripts -----------------------------------------------------------------------

namespace fs = std::filesystem;

TEST(StatementSplitterCorpusTest, StatementsCoverTheTextInOrder) {
  const auto dir = test::CorpusDir();
  if (!dir || !fs::exists(*dir / "db2-samples")) GTEST_SKIP() << "No DB2 script corpus (set MORVANE_CORPUS_DIR)";
  std::size_t nScripts = 0, nStatements = 0, nCommandLine = 0, nSchema = 0;
  for (const auto& e : fs::recursive_directory_iterator(*dir / "db2-samples")) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".db2" && ext != ".sql")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const String text = Utf8ToUtf16(bytes.str());
    // Scripts that declare "@" as their terminator are read with it.
    TScriptDelimiters delimiters;
    if (text.find(u"TERMINATOR @") != String::npos || text.find(u"-td@") != String::npos)
      delimiters.strTerminator.assign(u"@");
    CStatementSplitter splitter(delimiters);
    splitter.SetText(text);
    TStatement st;
    std::size_t nPrevEnd = 0;
    while (splitter.Next(st)) {
      ++nStatements;
      ASSERT_LE(nPrevEnd, st.nStart) << e.path();
      ASSERT_LE(st.nStart, st.nEffectiveStart) << e.path();
      ASSERT_LE(st.nEffectiveStart, st.nEnd) << e.path();
      ASSERT_LE(st.nEnd, text.size()) << e.path();
      // Between two statements: only blanks and the terminator.
      const StringView gap = StringView(text).substr(nPrevEnd, st.nStart - nPrevEnd);
      const std::size_t nNonBlank = std::count_if(gap.begin(), gap.end(), [](char16_t c) { return !IsSpace(c); });
      ASSERT_LE(nNonBlank, delimiters.strTerminator.size()) << e.path() << " at " << nPrevEnd;
      if (st.kind == EStatementKind::CommandLine) ++nCommandLine;
      if (st.kind == EStatementKind::SchemaChange) ++nSchema;
      if (st.kind != EStatementKind::Empty) {
        EXPECT_FALSE(st.strFirstWord.empty() && text[st.nEffectiveStart] != u'!') << e.path() << " at " << st.nStart;
      }
      nPrevEnd = st.nEnd;
    }
    ++nScripts;
  }
  EXPECT_GT(nScripts, 50u);
  EXPECT_GT(nStatements, 500u);
  EXPECT_GT(nCommandLine, 0u);
  EXPECT_GT(nSchema, 100u);
}

}  // namespace
}  // namespace morvane
