// The SQL formatter: lays SQL text out one clause a line with the clause keywords right-aligned
// against the column where the clause content starts, list items on lines of their own as the
// options ask, blocks indented, and words in the configured letter case; and the inverse,
// unformat, which packs each statement onto one line.
//
// The layout only changes white space between lexemes and the case of ordinary words, and only
// where the lexemes stay the same (SqlLexemes.h): the text keeps its meaning.
#pragma once

#include <memory>
#include <vector>

#include "core/base/Options.h"
#include "core/base/Text.h"
#include "core/sql/CaseDictionary.h"
#include "core/sql/KeywordDictionary.h"
#include "core/sql/SQLParser.h"
#include "core/sql/SqlLexemes.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

// The formatter's options (taken from the option snapshot).
struct TFormatOptions {
  bool bBreakUpdateList = true;
  bool bBreakSelectList = true;
  bool bBreakGroupOrderList = true;
  bool bBreakColumnList = true;
  bool bBreakValueList = true;
  bool bBreakInList = false;
  bool bBreakBeforeComma = false;
  int nKeywordCase = kCaseUpper;
  int nAliasCase = kCaseLower;
  int nVariableCase = kCaseNone;
  int nOtherCase = kCaseNone;
  TScriptDelimiters delimiters;
  std::shared_ptr<const CCaseDictionary> pStandard;
  std::shared_ptr<const CCaseDictionary> pUser;

  // From the options: line-break values with the top bit set are on; the case dictionaries
  // are loaded when title or camel case is chosen.
  static TFormatOptions FromOptions(const TOptions& options);
};

class CSQLFormatter : public CSQLParser::CPlugIns {
 public:
  static constexpr std::size_t kPendingLines = 128;
  static constexpr int kMaxSavedStates = 63;
  static constexpr int kIndentStep = 4;

  CSQLFormatter(const TFormatOptions& options, const CKeywordDictionary& dictionary);

  // The formatted text, lines joined by "\r\n".
  String FormatText(StringView text);

  // Plug-in slots.
  void OnToken(CSQLParser& parser) override;
  void OnComment(CSQLParser& parser) override;

 private:
  enum EEntry { kParen, kCase, kBlock };
  struct TLayout {
    int nBase = 0;       // the statement's base column
    int nBlock = 0;      // the block offset
    int nAlign = 0;      // the alignment column (0: none)
    int nCaseCol = -1;   // where WHEN and ELSE of the open CASE go
    int nListDepth = 0;  // the parenthesis depth of the list being laid out
    int nListCol = -1;   // where the list's first item starts (continuation lines go there)
  };
  struct TSaved {
    TLayout layout;
    EEntry eKind;
    int nParenDepth;
    int nBlockDepth;
    int nOpenColumn;  // the column of the word that opened it (END goes there)
  };
  enum ESeparator { kNone, kSpace, kBreak };

  void FormatStatement(StringView statement);
  void EmitUpTo(std::size_t pos);
  void EmitLexeme(const TSqlLexeme& lx, ESeparator wanted, int caseCode);
  ESeparator DefaultSeparator(const TSqlLexeme& lx) const;
  void NewLine(int column);
  void CloseLine();
  int Column() const { return static_cast<int>(m_line.size()); }
  int LineIndent() const;
  void Push(EEntry kind, int openColumn = 0);
  void CaptureListColumn(int column);
  bool Pop(EEntry kind);
  int FormattingContext(const CSQLParser& parser, StringView word) const;
  const TKeyword* Gate(const TKeyword* kw, int fctx, StringView previous, StringView next) const;
  bool IsTerminatorText(StringView t) const;

  TFormatOptions m_options;
  const CKeywordDictionary& m_dictionary;
  CSQLParser m_parser;
  // Output: finished text, the pending window and the current line.
  String m_result;
  std::vector<String> m_pending;
  String m_line;
  bool m_bLineHasText = false;
  bool m_bLineEndsInComment = false;
  bool m_bKeepBlanks = false;  // a line comment keeps its trailing blanks
  // The statement being laid out.
  StringView m_statement;
  std::vector<TSqlLexeme> m_lexemes;
  std::size_t m_nNext = 0;
  const TSqlLexeme* m_pPrevious = nullptr;
  TLayout m_layout;
  std::vector<TSaved> m_stack;
  int m_nParenDepth = 0;
  int m_nBlockDepth = 0;
  int m_nContext = 0;      // the formatting context of the last token
  int m_nPrevParserContext = 0;
  bool m_bInList = false;  // "IN (" seen: the list it opens
  int m_nInListDepth = -1;
  bool m_bBreakAfter = false;  // the last keyword asked for a break after it
  bool m_bInsert = false;
  bool m_bCapture = false;
  bool m_bNoCase = false;    // the statement's words keep their case (XQuery)   // the next item's column starts a list
  int m_nBreakColumn = -1;   // where the break asked by a comma goes
  int m_nEndColumn = -1;     // the opener's column of the block the last END closed
};

// Packs each statement onto one line; comments keep their line breaks and statement
// terminators stay effective.
String Unformat(StringView text, const TScriptDelimiters& delimiters = {});

// One entry for the editing commands and script generators: 1 unformat, 2 format, 4 comment
// the lines, 5 uncomment them, 6 toggle. False for any other type (the text is unchanged).
bool TransformSQL(String& text, int type, const TOptions& options);

// Whether the text is XML markup (it starts with "<" after blanks), and its indented layout
// (false when the markup is not well formed; the text is then left alone).
bool LooksLikeXml(StringView text);
bool FormatXml(StringView text, String& out);

}  // namespace morvane
