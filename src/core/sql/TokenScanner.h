// The token scanner: one configurable reader of SQL text that returns a token at a time
// together with the delimiter that follows it.
//
// It reads a length-bounded UTF-16 view and never writes into it, so the caller's text (a
// snapshot, a shared document text) stays intact and several scanners may read one text.
// An embedded U+0000 is an ordinary character; only the view's length ends the text.
//
// A scanner is configured with
//   - a delimiter set: characters that end a token and are reported as its delimiter;
//   - a statement terminator (";", "@", "GO", "/"...), compared case-insensitively;
//   - a single-line comment opener ("--") and a block-comment opener ("/*"), whose closer is
//     the opener reversed character by character ("*/");
//   - whether comments come back as tokens of their own.
// The quote characters are always the double quote, the single quote, "[" and the back quote;
// a quoted part belongs to the token it is in.
//
// The configurations used across the program are the named factories below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/Text.h"

namespace morvane {

struct TOptions;

// The script's statement terminator and comment openers (Script options).
struct TScriptDelimiters {
  String strTerminator = u";";
  String strLineComment = u"--";
  String strBlockComment = u"/*";

  // The Script options' values; an empty option keeps its default, so that every reader of a
  // script (splitter, formatter, DDL reader) cuts it the same way.
  static TScriptDelimiters FromOptions(const TOptions& options);
};

// Everything a token scanner is configured with.
struct TScannerConfig {
  String strDelimiters;
  String strTerminator;
  String strLineComment;
  String strBlockComment;
  bool bCommentsAsTokens = false;

  // Parser, formatter and code assistant, word scanner: every operator ends a word.
  static TScannerConfig ParserWords(const TScriptDelimiters& script = {});
  // Parser, qualified names: as the word scanner but "." does not end a token, so
  // SCHEMA.TABLE arrives as one token.
  static TScannerConfig ParserNames(const TScriptDelimiters& script = {});
  // The dictionary builder reading the function signatures: "\r\n\t (),;", no terminator,
  // "//" and "/*", comments as tokens.
  static TScannerConfig Dictionary();
  // Statement splitting, statement scanner: no delimiters, so one token is a whole statement
  // up to the next counted terminator, comments included.
  static TScannerConfig Statements(const TScriptDelimiters& script = {});
  // Statement splitting, word scanner: "\r\n\t (),;" with the script's strings, comments
  // glued to the words they touch.
  static TScannerConfig SplitterWords(const TScriptDelimiters& script = {});
  // Line readers of catalog and definition text: "\r\n\t " (words) or "\r\n" (lines), no
  // terminator, "//" and "/*", comments as tokens.
  static TScannerConfig LineReader(bool bBlanksDelimit);
};

class CTokenScanner {
 public:
  // One token: offsets are UTF-16 code units from the start of the text.
  struct TToken {
    std::size_t nStart = 0;  // first code unit of the token
    std::size_t nEnd = 0;    // one past its last code unit (nStart == nEnd: an empty token)
    // The delimiter reported after the token: the delimiter character, the first character
    // of a counted terminator, u' ' when a comment follows, or 0 at the end of the text.
    char16_t cDelimiter = 0;
    // Where the reported delimiter stands and how many code units of it were consumed: 1 for
    // a delimiter character, the terminator's length for a terminator, 0 when nothing was
    // consumed (a comment or the next token follows; the end of the text).
    std::size_t nDelimiter = 0;
    std::size_t nDelimiterLength = 0;
    // True when the token ended at a counted statement terminator (consumed whole). A
    // terminator that is also in the delimiter set (";" for the word scanner) arrives as an
    // ordinary delimiter instead.
    bool bTerminator = false;

    std::size_t Length() const { return nEnd - nStart; }
    bool Empty() const { return nEnd == nStart; }
    StringView Text(StringView text) const { return text.substr(nStart, nEnd - nStart); }
  };

  // Character class bits (the table covers code units 0-127; a code unit of 128 or above is
  // ordinary unless it opens a comment or the terminator).
  enum : std::uint8_t {
    kDelimiter = 0x01,
    kTerminator = 0x02,
    kLineComment = 0x04,
    kBlockComment = 0x08,
    kQuote = 0x10,
  };

  CTokenScanner();
  explicit CTokenScanner(const TScannerConfig& config);

  void Init(StringView delimiters, StringView terminator, StringView lineComment, StringView blockComment,
            bool bCommentsAsTokens);
  void Init(const TScannerConfig& config);

  // Replaces one string and its class bit; an empty string sets nothing.
  void SetTerminator(StringView terminator);
  void SetLineComment(StringView opener);
  void SetBlockComment(StringView opener);

  // Starts reading `text` from its first code unit, with the configured terminator. The text
  // must outlive the reading; it is never modified.
  //
  // A scanner with a terminator follows the command line processor's terminator directive: a
  // line comment "--#SET TERMINATOR x" that begins its line makes "x" the terminator from
  // there on (the comment itself stays a comment). Scripts use it around statements whose
  // bodies contain the usual terminator, such as SQL routines and triggers.
  void SetText(StringView text);
  StringView Text() const { return m_text; }

  // Where the next token will be looked for; moving the cursor restarts reading there.
  std::size_t Cursor() const { return m_nCursor; }
  void SetCursor(std::size_t nCursor) { m_nCursor = nCursor < m_text.size() ? nCursor : m_text.size(); }

  // Reads the next token. Returns false at the end of the text (only blanks left). `stopSet`
  // holds extra characters that end a token like non-blank delimiters do.
  //
  // Blanks (CR, LF, TAB, space) before a token are skipped. A token ends at a delimiter; when
  // that is a blank, the next non-blank character is looked at: a comment opener is reported
  // as u' ' and left for the next call, a delimiter, stop character or one-character counted
  // terminator is reported and consumed, anything else leaves the blank as the delimiter.
  // A delimiter met at the token's start gives an empty token ("<=" arrives as two).
  // Comments: with comments as tokens a comment ends the token before it and comes back as a
  // token of its own; otherwise a comment that begins a token is the token, and one inside a
  // token belongs to it. After a comment token the next character is reported as its
  // delimiter and consumed only when it is a blank, a delimiter, a stop character or a counted
  // terminator (so "/*c*/SELECT" keeps its S).
  // A terminator counts only when nothing but blanks and comments follow it on its line; a
  // terminator of two or more characters, and "/", must also stand alone at the start of its
  // line after other text of the statement. A terminator that does not count is text.
  bool NextToken(TToken& token, StringView stopSet = {});

  // Reads tokens until one whose delimiter is in `stopSet` while the depth of "(" and ")"
  // (counted from the delimiters) is back at its level of the call; that token is returned.
  // False at the end of the text.
  bool SkipToStop(StringView stopSet, TToken& token);

  // True when a terminator at `nPos` would end a statement for a token that started at
  // `nTokenStart` (see NextToken).
  bool TerminatorCounts(std::size_t nPos, std::size_t nTokenStart) const;

  const TScannerConfig& Config() const { return m_config; }

 private:
  std::uint8_t ClassOf(char16_t c) const;
  bool IsDelimiter(char16_t c) const;
  bool MatchesAt(std::size_t nPos, StringView what) const;
  bool MatchesTerminatorAt(std::size_t nPos) const;
  bool IsCommentAt(std::size_t nPos) const;
  // Ends a token at `nPos` where a delimiter or stop character stands; fills the delimiter
  // part of `token` and moves the cursor.
  void TakeDelimiter(std::size_t nPos, StringView stopSet, std::size_t nTokenStart, TToken& token);
  void ReportAt(std::size_t nPos, char16_t c, std::size_t nLength, TToken& token);
  void SkipBlanks();
  std::size_t SkipQuoted(std::size_t nPos) const;
  void RebuildClasses();
  // Switches the terminator when the line comment from `nOpener` to `nEnd` is a directive.
  void ReadTerminatorDirective(std::size_t nOpener, std::size_t nEnd);

  TScannerConfig m_config;
  String m_strConfiguredTerminator;  // the terminator before any directive of the text
  String m_strBlockCloser;
  std::array<std::uint8_t, 128> m_classes{};
  String m_strHighDelimiters;  // delimiters of 128 and above (rare)
  StringView m_text;
  std::size_t m_nCursor = 0;
};

}  // namespace morvane
