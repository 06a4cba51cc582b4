/*
 * Splits SQL text into lexemes (line and block comments, strings, quoted names, numbers, words,
 * host variables, parameters, operators and punctuation), recording each one's range, whether
 * blanks or a line break came before it, and whether its quote or comment is left open. The
 * comment markers are passed in by the caller, and every other test is fixed in code.
 * LexemesMayTouch and SameSqlLexemes both re-read their texts with ReadSqlLexemes: the first
 * checks whether two texts joined with nothing between still read as the same two lexemes, the
 * second compares two texts lexeme by lexeme, ignoring the blanks between them.
 */
#include "core/sql/SqlLexemes.h"

namespace morvane {

namespace {

// Any code unit from 0x80 up counts as a word character, so non-ASCII letters stay inside words.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c >= 0x80;
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsOperatorChar(char16_t c) {
  return c == u'|' || c == u'<' || c == u'>' || c == u'=' || c == u'!' || c == u'^' || c == 0xAC;
}

// An empty marker never matches, so an empty comment marker turns that comment kind off.
bool StartsAt(StringView text, std::size_t pos, StringView what) {
  return !what.empty() && text.size() - pos >= what.size() && text.substr(pos, what.size()) == what;
}

// One past the closing quote of the quoted part at `pos` (a doubled quote is part of it); the
// end of the text when it is not closed.
std::size_t SkipQuoted(StringView text, std::size_t pos) {
  // A doubled quote stays inside the string, and line breaks do not end it: in 'it''s' the scan
  // steps over the pair and returns one past the last quote.
  const char16_t q = text[pos];
  std::size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == q) {
      if (i + 1 < text.size() && text[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

// A quoted part that ends at its line: '"', '[' (nested) or '`'. Returns its end; `open` tells
// whether a line break (or the end of the text) came before the closing quote.
std::size_t SkipQuotedLine(StringView text, std::size_t pos, bool& open) {
  // With '[' an inner '[' nests: in [a[b]c] the first ']' only lowers the depth. A doubled closing
  // character stays inside the name, and a line break stops the scan with `open` set.
  const char16_t q = text[pos];
  const char16_t close = q == u'[' ? u']' : q;
  int depth = 0;
  std::size_t i = pos + 1;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') break;
    if (q == u'[' && c == u'[') {
      ++depth;
    } else if (c == close) {
      if (depth > 0) {
        --depth;
      } else if (i + 1 < text.size() && text[i + 1] == close) {
        ++i;
      } else {
        open = false;
        return i + 1;
      }
    }
    ++i;
  }
  open = true;
  return i;
}

// Whether the string from `start` (its prefix included) to `end` lacks its closing quote.
bool ReadSqlLexemes_StringUnclosed(StringView text, std::size_t start, std::size_t end) {
  // The first quote at or after `start` is the opener, which skips a prefix such as X.
  std::size_t q = text.find(u'\'', start);
  if (q == StringView::npos || q >= end) return false;
  // A run that reaches the text's end is still closed when it ends on a quote and the quotes after
  // the opener are odd in number. For 'ab' there is one, so it is closed. For 'a'' there are two
  // (a doubled quote), so it is unclosed.
  return SkipQuoted(text, q) == text.size() && !(end > q + 1 && text[end - 1] == u'\'' && [&] {
    // Closed exactly at the end of the text: count the quotes after the opener.
    std::size_t n = 0;
    for (std::size_t i = q + 1; i < end; ++i) n += text[i] == u'\'';
    return n % 2 == 1;
  }());
}

}  // namespace

std::vector<TSqlLexeme> ReadSqlLexemes(StringView text, StringView lineComment, StringView blockComment) {
  std::vector<TSqlLexeme> out;
  String blockCloser(blockComment.rbegin(), blockComment.rend());
  std::size_t i = 0;
  // Both flags gather over a whole run of blanks and are cleared once the next lexeme takes them.
  bool bSpace = false, bBreak = false;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsSpace(c)) {
      bSpace = true;
      if (c == u'\r' || c == u'\n') bBreak = true;
      ++i;
      continue;
    }
    TSqlLexeme lx;
    lx.nStart = i;
    lx.bSpaceBefore = bSpace;
    lx.bLineBreakBefore = bBreak;
    bSpace = bBreak = false;
    // Comment markers are tested before operators, so a marker made of operator characters reads
    // as a comment.
    if (StartsAt(text, i, lineComment)) {
      std::size_t j = i + lineComment.size();
      while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
      lx.eKind = TSqlLexeme::kLineComment;
      i = j;
    } else if (StartsAt(text, i, blockComment)) {
      const std::size_t close = text.find(blockCloser, i + blockComment.size());
      lx.eKind = TSqlLexeme::kBlockComment;
      lx.bUnclosed = close == StringView::npos;
      // An unclosed block comment runs to the end of the text.
      i = close == StringView::npos ? text.size() : close + blockCloser.size();
    } else if (c == u'\'') {
      lx.eKind = TSqlLexeme::kString;
      i = SkipQuoted(text, i);
    } else if (c == u'"' || c == u'[' || c == u'`') {
      lx.eKind = TSqlLexeme::kQuoted;
      i = SkipQuotedLine(text, i, lx.bOpenAtLineEnd);
    } else if (IsDigit(c) || (c == u'.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      std::size_t j = i;
      while (j < text.size() && IsDigit(text[j])) ++j;
      if (j < text.size() && text[j] == u'.') {
        ++j;
        while (j < text.size() && IsDigit(text[j])) ++j;
      }
      // The exponent is taken only when a digit follows: "1e+3" is one number, but "1e+" reads as
      // the number "1e" (E glued below) and then the operator "+".
      if (j < text.size() && (text[j] == u'E' || text[j] == u'e')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) ++k;
        if (k < text.size() && IsDigit(text[k])) {
          while (k < text.size() && IsDigit(text[k])) ++k;
          j = k;
        }
      }
      // Letters glued to a number (10K, 1E) stay with it.
      while (j < text.size() && IsWordChar(text[j])) ++j;
      lx.eKind = TSqlLexeme::kNumber;
      i = j;
    } else if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < text.size() && IsWordChar(text[j])) ++j;
      lx.eKind = TSqlLexeme::kWord;
      // A word that runs straight into a quote becomes one string lexeme with that word as its
      // prefix.
      if (j < text.size() && text[j] == u'\'') {  // X'41', N'text', G'...', U&'...' is not DB2
        lx.eKind = TSqlLexeme::kString;
        j = SkipQuoted(text, j);
      }
      i = j;
    } else if (c == u':' && i + 1 < text.size() && (IsWordChar(text[i + 1]) || text[i + 1] == u'"')) {
      std::size_t j = i + 1;
      if (text[j] == u'"') {
        j = SkipQuotedLine(text, j, lx.bOpenAtLineEnd);
      } else {
        while (j < text.size() && IsWordChar(text[j])) ++j;
      }
      lx.eKind = TSqlLexeme::kHostVariable;
      i = j;
    } else if (c == u'?') {
      lx.eKind = TSqlLexeme::kParameter;
      ++i;
    } else if (IsOperatorChar(c)) {
      std::size_t j = i + 1;
      // Two-character operators read as one; a third character starts the next lexeme.
      if (j < text.size()) {
        const char16_t d = text[j];
        // Only the listed pairs join: "<>=" reads as "<>" and then "=".
        if ((c == u'|' && d == u'|') || (c == u'<' && (d == u'=' || d == u'>')) || (c == u'>' && d == u'=') ||
            ((c == u'!' || c == u'^' || c == 0xAC) && (d == u'=' || d == u'<' || d == u'>')) ||
            (c == u'=' && d == u'>'))
          ++j;
      }
      lx.eKind = TSqlLexeme::kOperator;
      i = j;
    } else if (c == u'*' && i + 1 < text.size() && text[i + 1] == u'*') {
      lx.eKind = TSqlLexeme::kOperator;
      i += 2;
    } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'%') {
      lx.eKind = TSqlLexeme::kOperator;
      ++i;
    } else {
      lx.eKind = TSqlLexeme::kPunctuation;
      // A surrogate pair is one character.
      i += (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
    }
    lx.nEnd = i;
    // A string that ends on its quote before the end of the text is closed. Only a short string,
    // one not ending on a quote, or one reaching the end of the text needs the quote count.
    if (lx.eKind == TSqlLexeme::kString && (i - lx.nStart < 2 || text[i - 1] != u'\'' || i == text.size()))
      lx.bUnclosed = ReadSqlLexemes_StringUnclosed(text, lx.nStart, i);
    out.push_back(lx);
  }
  return out;
}

bool LexemesMayTouch(StringView a, StringView b, StringView lineComment, StringView blockComment) {
  String joined(a);
  joined.append(b);
  const auto lx = ReadSqlLexemes(joined, lineComment, blockComment);
  // The joined text must read as exactly two lexemes split where `a` ends. "a"+"b" reads as the
  // one word "ab" (false), while "a"+"+" stays two lexemes (true).
  return lx.size() == 2 && lx[0].nEnd == a.size() && lx[1].nEnd == joined.size();
}

namespace {

// A comment's text with its line ends as LF (their style carries nothing).
String CommentText(StringView t) {
  String out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // CRLF and a lone CR both become one LF.
    if (t[i] == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

}  // namespace

bool SameSqlLexemes(StringView a, StringView b, std::size_t* firstDifference, StringView lineComment,
                    StringView blockComment) {
  const auto la = ReadSqlLexemes(a, lineComment, blockComment);
  const auto lb = ReadSqlLexemes(b, lineComment, blockComment);
  const std::size_t n = la.size() < lb.size() ? la.size() : lb.size();
  for (std::size_t i = 0; i < n; ++i) {
    const StringView ta = la[i].Text(a), tb = lb[i].Text(b);
    // Words compare without case, comments with their line ends made alike, and every other kind
    // exactly. The blanks between lexemes and their flags are not compared.
    const bool same = la[i].eKind == lb[i].eKind &&
                      (la[i].eKind == TSqlLexeme::kWord  ? EqualsNoCase(ta, tb)
                       : la[i].IsComment()               ? CommentText(ta) == CommentText(tb)
                                                         : ta == tb);
    if (!same) {
      if (firstDifference) *firstDifference = i;
      return false;
    }
  }
  if (la.size() != lb.size()) {
    // When one text is a lexeme prefix of the other, the reported index is the shorter one's
    // lexeme count.
    if (firstDifference) *firstDifference = n;
    return false;
  }
  return true;
}

}  // namespace morvane
