// The lexemes of SQL text as DB2 reads them: words, numbers, strings, delimited identifiers,
// host variables, comments and operators. The formatter lays text out lexeme by lexeme and
// only ever changes the white space between lexemes (and the case of words), so a layout
// keeps the meaning when the lexemes of its output equal those of its input.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

struct TSqlLexeme {
  enum EKind : unsigned char {
    kWord,          // ordinary identifier or keyword (case does not matter)
    kNumber,        // 12, 1.5, .5, 1.5E-3
    kString,        // 'text' with its prefix when one touches it (X'41', N'a', G'...')
    kQuoted,        // "delimited identifier", [bracketed] or `back-quoted` (each ends at a line break)
    kHostVariable,  // :name, :"name"
    kParameter,     // ?
    kLineComment,   // -- to the end of the line (the line break is not part of it)
    kBlockComment,  // /* ... */
    kOperator,      // one or more operator characters read as one (||, <=, <>, >=, !=, ^=, =>)
    kPunctuation,   // ( ) , ; . and anything else of one character
  };
  std::size_t nStart = 0;
  std::size_t nEnd = 0;
  EKind eKind = kPunctuation;
  // White space (blanks or line breaks) stood before the lexeme.
  bool bSpaceBefore = false;
  bool bLineBreakBefore = false;
  // A quoted part that a line break ended before its closing quote: the text after it must
  // stay on the next line.
  bool bOpenAtLineEnd = false;
  // A string or block comment that the end of the text closed: nothing may follow it.
  bool bUnclosed = false;

  StringView Text(StringView text) const { return text.substr(nStart, nEnd - nStart); }
  bool IsComment() const { return eKind == kLineComment || eKind == kBlockComment; }
  // Whatever follows must start a new line.
  bool EndsLine() const { return eKind == kLineComment || bOpenAtLineEnd || bUnclosed; }
};

// Reads every lexeme of `text`. `lineComment` and `blockComment` are the comment openers
// (empty: that kind of comment does not exist); a block comment ends at the opener reversed.
std::vector<TSqlLexeme> ReadSqlLexemes(StringView text, StringView lineComment = u"--",
                                       StringView blockComment = u"/*");

// True when `a` written directly before `b` still reads as those two lexemes.
bool LexemesMayTouch(StringView a, StringView b, StringView lineComment = u"--", StringView blockComment = u"/*");

// True when the lexemes of `a` and `b` are equal: words compare without case, everything else
// (strings, delimited identifiers, comments, operators) exactly, except that the line ends
// inside comments may differ in style; white space is ignored.
// On a difference `firstDifference` (when given) receives the index of the first lexeme that
// differs.
bool SameSqlLexemes(StringView a, StringView b, std::size_t* firstDifference = nullptr,
                    StringView lineComment = u"--", StringView blockComment = u"/*");

}  // namespace morvane
