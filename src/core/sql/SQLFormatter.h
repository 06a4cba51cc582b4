// The SQL formatter: lays SQL text out one clause a line with the clause keywords right-aligned
// against the column where the clause content starts, list items on lines of their own as the
// options ask, blocks indented, and words in the configured letter case; and the inverse,
// unformat, which packs each statement onto one line.
//
// The layout only changes white space between lexemes and the case of ordinary words, and only
// where the lexemes stay the same (SqlLexemes.h): the text keeps its meaning.
#pragma once

#include <algorithm>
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
  // The indentation of a new line is the sum of five counters (columns).
  struct TLayout {
    int nBase = 0;          // the statement's base column
    int nContent = 0;       // the clause content offset (where a list's first item started)
    int nContinuation = 0;  // the continuation offset (join words of the clause)
    int nAlign = 0;         // the alignment offset (a clause keyword's content column)
    int nBlock = 0;         // the block offset
    int nCaseCol = -1;      // where WHEN and ELSE of the open CASE go
    int nListDepth = 0;     // the parenthesis depth of the list being laid out
    int Indent() const { return std::max(nBase + nContent + nContinuation + nAlign + nBlock, 0); }
    int AlignColumn() const { return nBase + nBlock + nAlign; }
  };
  struct TSaved {
    TLayout layout;
    EEntry eKind;
    int nParenDepth;
    int nBlockDepth;
    int nOpenColumn;  // the column of the word that opened it (END goes there)
    bool bIf;         // a block of IF, ELSEIF or ELSE: ELSE and ELSEIF continue it
  };
  enum ESeparator { kNone, kSpace, kBreak };

  void FormatStatement(StringView statement);
  // Lays out SQL text without ECHO lines; `lexemes` are its lexemes when already read.
  void FormatPiece(StringView piece, std::vector<TSqlLexeme>* lexemes = nullptr);
  void CopyEchoLine(StringView statement, std::size_t lineStart, std::size_t start, std::size_t end, bool endsLine);
  void EmitUpTo(std::size_t pos);
  void EmitLexeme(const TSqlLexeme& lx, ESeparator wanted, int caseCode);
  ESeparator DefaultSeparator(const TSqlLexeme& lx) const;
  void NewLine(int column);
  void CloseLine();
  int Column() const { return static_cast<int>(m_line.size()); }
  int LineIndent() const { return m_layout.Indent(); }
  // False when the stack is full: the caller then leaves the layout as it is.
  bool Push(EEntry kind, int openColumn = 0, bool isIf = false);
  void CaptureListColumn(int column);
  bool Pop(EEntry kind);
  void OnComma();
  int FormattingContext(const CSQLParser& parser, StringView word) const;
  const TKeyword* Gate(const TKeyword* kw, int fctx, StringView previous, StringView next, bool& positiveMissing) const;
  // Whether `t` is the statement terminator in effect (the script's, or the one a terminator
  // directive set): a line must not end on it.
  bool IsTerminatorText(StringView t) const;

 public:
  void OnStatementEnd(CSQLParser& parser, bool& stop) override;

 private:
  TFormatOptions m_options;
  String m_strTerminator;
  const CKeywordDictionary& m_dictionary;
  CSQLParser m_parser;
  // Output: finished text, the pending window and the current line.
  String m_result;
  std::vector<String> m_pending;
  String m_line;
  bool m_bLineHasText = false;
  bool m_bIndented = false;  // the current line has its indentation already
  bool m_bLineEndsInComment = false;
  bool m_bKeepBlanks = false;  // a line comment keeps its trailing blanks
  // The piece of statement being laid out.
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
  bool m_bCapture = false;  // the next item's column starts a list
  bool m_bNoCase = false;   // the statement's words keep their case (XQuery)
  int m_nBreakColumn = -1;  // where the break asked by a comma goes
  int m_nEndColumn = -1;    // the opener's column of the block the last END closed
  // The statement's first word (what kind of statement the definition lists belong to).
  String m_strFirstWord;
  // Parameter and column-definition lists: the name that the list follows was seen, the
  // depth of the open list (-1: none), the column its opening line is indented to, and the
  // words of the current item.
  bool m_bDefinitionName = false;
  bool m_bDefinitionListNext = false;
  int m_nDefinitionDepth = -1;
  int m_nDefinitionIndent = 0;
  int m_nItemWords = 0;
  bool m_bItemIsConstraint = false;
  // MERGE: the layout of the statement's level, and the SET list of an UPDATE branch.
  bool m_bMerge = false;
  TLayout m_mergeLayout;
  bool m_bMergeSet = false;
  // The WITH list of common table expressions before the statement's own verb.
  bool m_bWithList = false;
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
