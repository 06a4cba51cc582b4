/*
 * Implements CTokenScanner. The factories and Init fill a TScannerConfig, and RebuildClasses turns
 * it into a 128-entry class table plus side strings; every configuration change must be followed
 * by that rebuild. NextToken walks the text one code unit at a time and looks up each class with
 * ClassOf. It skips quoted parts with SkipQuoted and steps over comments by their openers, and it
 * ends the token at a delimiter (TakeDelimiter), a counted terminator (TerminatorCounts) or a stop
 * character. Between calls the scanner carries the cursor and the terminator, which a directive
 * comment may switch mid-text and SetText restores. SkipToStop is a loop over NextToken.
 */
#include "core/sql/TokenScanner.h"

#include <bitset>

#include "core/base/Options.h"

namespace morvane {

namespace {

constexpr bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
// These are the blanks skipped between tokens; any other character stays in a token unless the
// configuration makes it a delimiter.
constexpr bool IsScanBlank(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t' || c == u' '; }

// The extra stop characters of one call, as a bit set for ASCII plus the text for the rest.
class CStopSet {
 public:
  // ASCII stop characters go into the bit set; a code unit of 128 or above only sets m_bHigh, so
  // Contains searches the view just when such a character was given.
  explicit CStopSet(StringView stop) : m_stop(stop) {
    for (char16_t c : stop)
      if (c < 128) m_ascii.set(c);
      else m_bHigh = true;
  }
  bool Empty() const { return m_stop.empty(); }
  bool Contains(char16_t c) const {
    if (c < 128) return m_ascii.test(c);
    return m_bHigh && m_stop.find(c) != StringView::npos;
  }

 private:
  StringView m_stop;
  std::bitset<128> m_ascii;
  bool m_bHigh = false;
};

}  // namespace

// --- Configurations ------------------------------------------------------------------

TScannerConfig TScannerConfig::ParserWords(const TScriptDelimiters& script) {
  // ";" is a delimiter here, so a ";" terminator comes back as an ordinary delimiter without
  // bTerminator.
  return {u"\r\n\t ,;:?!(){}+-*|/<=>.", script.strTerminator, script.strLineComment, script.strBlockComment, true};
}

TScannerConfig TScannerConfig::ParserNames(const TScriptDelimiters& script) {
  return {u"\r\n\t ,;:?!(){}+-*|/<=>", script.strTerminator, script.strLineComment, script.strBlockComment, true};
}

// An empty terminator turns statement ending off: MatchesTerminatorAt and TerminatorCounts return
// false at once.
TScannerConfig TScannerConfig::Dictionary() { return {u"\r\n\t (),;", u"", u"//", u"/*", true}; }

TScannerConfig TScannerConfig::Statements(const TScriptDelimiters& script) {
  // With no delimiters and comments kept inside tokens, a token (without a stop set) ends only at
  // a counted terminator or the end of the text.
  return {u"", script.strTerminator, script.strLineComment, script.strBlockComment, false};
}

TScannerConfig TScannerConfig::SplitterWords(const TScriptDelimiters& script) {
  return {u"\r\n\t (),;", script.strTerminator, script.strLineComment, script.strBlockComment, false};
}

TScannerConfig TScannerConfig::LineReader(bool bBlanksDelimit) {
  return {bBlanksDelimit ? u"\r\n\t " : u"\r\n", u"", u"//", u"/*", true};
}

TScriptDelimiters TScriptDelimiters::FromOptions(const TOptions& options) {
  TScriptDelimiters d;
  if (!options.strStatementDelimiter.empty()) d.strTerminator = options.strStatementDelimiter;
  if (!options.strLineComment.empty()) d.strLineComment = options.strLineComment;
  if (!options.strBlockComment.empty()) d.strBlockComment = options.strBlockComment;
  return d;
}

// --- Set-up --------------------------------------------------------------------------

CTokenScanner::CTokenScanner() { RebuildClasses(); }

CTokenScanner::CTokenScanner(const TScannerConfig& config) { Init(config); }

void CTokenScanner::Init(StringView delimiters, StringView terminator, StringView lineComment,
                         StringView blockComment, bool bCommentsAsTokens) {
  m_config.strDelimiters.assign(delimiters);
  m_config.strTerminator.assign(terminator);
  m_config.strLineComment.assign(lineComment);
  m_config.strBlockComment.assign(blockComment);
  m_config.bCommentsAsTokens = bCommentsAsTokens;
  // The terminator is kept twice: m_config's copy may be switched by a directive while reading,
  // and m_strConfiguredTerminator keeps the value SetText goes back to.
  m_strConfiguredTerminator.assign(terminator);
  RebuildClasses();
}

void CTokenScanner::Init(const TScannerConfig& config) {
  Init(config.strDelimiters, config.strTerminator, config.strLineComment, config.strBlockComment,
       config.bCommentsAsTokens);
}

void CTokenScanner::SetTerminator(StringView terminator) {
  m_config.strTerminator.assign(terminator);
  // Both copies change, so the new terminator also survives the next SetText.
  m_strConfiguredTerminator.assign(terminator);
  RebuildClasses();
}

void CTokenScanner::SetLineComment(StringView opener) {
  m_config.strLineComment.assign(opener);
  RebuildClasses();
}

void CTokenScanner::SetBlockComment(StringView opener) {
  m_config.strBlockComment.assign(opener);
  RebuildClasses();
}

void CTokenScanner::RebuildClasses() {
  // Starting from an empty table means a character dropped from the configuration loses its bit;
  // delimiters of 128 and above go to m_strHighDelimiters for ClassOf to search.
  m_classes.fill(0);
  m_strHighDelimiters.clear();
  for (char16_t c : m_config.strDelimiters) {
    if (c < 128) m_classes[c] |= kDelimiter;
    else m_strHighDelimiters.push_back(c);
  }
  auto mark = [this](char16_t c, std::uint8_t bit) {
    if (c < 128) m_classes[c] |= bit;
  };
  if (!m_config.strTerminator.empty()) {
    // Both ASCII cases of the terminator's first character are marked to match the
    // case-insensitive compare: for "GO", 'G' and 'g' get kTerminator; MatchesTerminatorAt checks
    // the rest.
    mark(ToUpperAscii(m_config.strTerminator[0]), kTerminator);
    mark(ToLowerAscii(m_config.strTerminator[0]), kTerminator);
  }
  if (!m_config.strLineComment.empty()) mark(m_config.strLineComment[0], kLineComment);
  if (!m_config.strBlockComment.empty()) mark(m_config.strBlockComment[0], kBlockComment);
  // The quote characters are marked whatever the configuration says.
  for (char16_t q : {u'"', u'\'', u'[', u'`'}) m_classes[q] |= kQuote;
  m_strBlockCloser.assign(m_config.strBlockComment.rbegin(), m_config.strBlockComment.rend());
}

std::uint8_t CTokenScanner::ClassOf(char16_t c) const {
  if (c < 128) return m_classes[c];
  // Code units of 128 and above: only what the configuration names explicitly.
  std::uint8_t cls = 0;
  // Above ASCII the bits are computed on each call, and the terminator compares exactly, without
  // the ASCII case folding.
  if (!m_strHighDelimiters.empty() && m_strHighDelimiters.find(c) != String::npos) cls |= kDelimiter;
  if (!m_config.strTerminator.empty() && c == m_config.strTerminator[0]) cls |= kTerminator;
  if (!m_config.strLineComment.empty() && c == m_config.strLineComment[0]) cls |= kLineComment;
  if (!m_config.strBlockComment.empty() && c == m_config.strBlockComment[0]) cls |= kBlockComment;
  return cls;
}

bool CTokenScanner::IsDelimiter(char16_t c) const { return (ClassOf(c) & kDelimiter) != 0; }

void CTokenScanner::SetText(StringView text) {
  m_text = text;
  m_nCursor = 0;
  // The table is rebuilt only when a directive in the previous text changed the terminator.
  if (m_config.strTerminator != m_strConfiguredTerminator) {
    m_config.strTerminator.assign(m_strConfiguredTerminator);
    RebuildClasses();
  }
}

void CTokenScanner::ReadTerminatorDirective(std::size_t nOpener, std::size_t nEnd) {
  if (m_config.strTerminator.empty()) return;
  // The comment must begin its line.
  for (std::size_t b = nOpener; b > 0 && !IsLineBreak(m_text[b - 1]); --b)
    if (!IsBlank(m_text[b - 1])) return;
  // rest is the comment's text after its opener, up to the line end at nEnd.
  StringView rest = m_text.substr(nOpener + m_config.strLineComment.size(), nEnd - nOpener - m_config.strLineComment.size());
  // word skips blanks and then consumes `expected` when the next characters equal it without
  // regard to case; on a mismatch rest is left unchanged.
  auto word = [&rest](StringView expected) {
    std::size_t k = 0;
    while (k < rest.size() && IsBlank(rest[k])) ++k;
    if (rest.size() - k < expected.size() || !EqualsNoCase(rest.substr(k, expected.size()), expected)) return false;
    rest.remove_prefix(k + expected.size());
    return true;
  };
  // The '#' must follow the opener directly, and blanks must follow "#SET" and "TERMINATOR":
  // "--#SET TERMINATOR @" passes, "-- #SET TERMINATOR @" and "--#SET TERMINATOR" do not.
  if (rest.empty() || rest[0] != u'#' || !word(u"#SET") || rest.empty() || !IsBlank(rest[0]) ||
      !word(u"TERMINATOR") || rest.empty() || !IsBlank(rest[0]))
    return;
  const StringView terminator = Trim(rest);
  // The new terminator is the trimmed rest: one to eight characters, none of them blank.
  if (terminator.empty() || terminator.size() > 8) return;
  for (char16_t c : terminator)
    if (IsBlank(c)) return;
  // This terminator holds for the rest of the text, until SetText restores the configured one.
  m_config.strTerminator.assign(terminator);
  RebuildClasses();
}

// --- Helpers -------------------------------------------------------------------------

bool CTokenScanner::MatchesAt(std::size_t nPos, StringView what) const {
  // An empty string never matches, so an unset comment opener or closer cannot match everywhere.
  return !what.empty() && m_text.size() - nPos >= what.size() && m_text.compare(nPos, what.size(), what) == 0;
}

bool CTokenScanner::MatchesTerminatorAt(std::size_t nPos) const {
  const StringView term = m_config.strTerminator;
  if (term.empty() || m_text.size() - nPos < term.size()) return false;
  for (std::size_t k = 0; k < term.size(); ++k)
    if (ToUpperAscii(m_text[nPos + k]) != ToUpperAscii(term[k])) return false;
  return true;
}

bool CTokenScanner::IsCommentAt(std::size_t nPos) const {
  return MatchesAt(nPos, m_config.strBlockComment) || MatchesAt(nPos, m_config.strLineComment);
}

bool CTokenScanner::TerminatorCounts(std::size_t nPos, std::size_t nTokenStart) const {
  const std::size_t n = m_text.size();
  const std::size_t nLen = m_config.strTerminator.size();
  if (nLen == 0 || nPos >= n || !MatchesTerminatorAt(nPos)) return false;

  // After it, up to the line end: only blanks and comments. A comment that runs on past the
  // line end (or to the end of the text) still leaves nothing else on the terminator's line.
  std::size_t k = nPos + nLen;
  // Each pass skips blanks and then needs the line end, a line comment or a block comment: "END;
  // -- done" counts, "END; SELECT" does not.
  for (;;) {
    while (k < n && IsBlank(m_text[k])) ++k;
    if (k >= n || IsLineBreak(m_text[k])) break;
    if (MatchesAt(k, m_config.strLineComment)) break;
    if (MatchesAt(k, m_config.strBlockComment)) {
      // Only this line is read: a comment still open at its end leaves nothing else on it.
      std::size_t j = k + m_config.strBlockComment.size();
      while (j < n && !IsLineBreak(m_text[j]) && !MatchesAt(j, m_strBlockCloser)) ++j;
      // A block comment with no closer on this line ends the check as if the line ended there.
      if (j >= n || IsLineBreak(m_text[j])) break;
      k = j + m_strBlockCloser.size();
      continue;
    }
    return false;
  }

  // A word-like or multi-character terminator, and "/", must stand alone at the start of its
  // line, after other text of the statement.
  if (nLen >= 2 || m_config.strTerminator == u"/") {
    // Example: in "SELECT 1\nGO" with the token at 0, b = 9, the break stands at 8 and 0 < 8, so
    // GO counts. A token that starts on the terminator's own line (nTokenStart >= b - 1) has no
    // statement text before it, so GO stays text.
    std::size_t b = nPos;
    while (b > 0 && IsBlank(m_text[b - 1])) --b;
    if (b == 0 || !IsLineBreak(m_text[b - 1])) return false;
    if (nTokenStart >= b - 1) return false;
  }
  return true;
}

void CTokenScanner::SkipBlanks() {
  while (m_nCursor < m_text.size() && IsScanBlank(m_text[m_nCursor])) ++m_nCursor;
}

// Only the delimiter fields are filled; the caller sets nEnd and moves the cursor.
void CTokenScanner::ReportAt(std::size_t nPos, char16_t c, std::size_t nLength, TToken& token) {
  token.cDelimiter = c;
  token.nDelimiter = nPos;
  token.nDelimiterLength = nLength;
}

// The result is the index just past the closer, the index of a line break that ends a part not
// opened by a single quote, or the text's length when nothing closes it.
std::size_t CTokenScanner::SkipQuoted(std::size_t nPos) const {
  const std::size_t n = m_text.size();
  const char16_t open = m_text[nPos];
  const char16_t close = open == u'[' ? u']' : open;
  const bool bMultiLine = open == u'\'';
  int depth = 0;
  std::size_t j = nPos + 1;
  while (j < n) {
    const char16_t d = m_text[j];
    if (!bMultiLine && IsLineBreak(d)) return j;  // the line break is scanned as an ordinary character
    // Brackets nest: in "[a[b]c]" the inner "]" only lowers depth, and the part ends after the
    // last "]".
    if (open == u'[' && d == u'[') {
      ++depth;
    } else if (d == close) {
      if (depth > 0) {
        --depth;
      } else if (j + 1 < n && m_text[j + 1] == close) {
        ++j;  // a doubled closer stays inside
      } else {
        return j + 1;
      }
    }
    ++j;
  }
  return n;
}

void CTokenScanner::TakeDelimiter(std::size_t nPos, StringView stopSet, std::size_t nTokenStart, TToken& token) {
  const std::size_t n = m_text.size();
  const char16_t c = m_text[nPos];
  if (IsScanBlank(c)) {
    std::size_t k = nPos + 1;
    while (k < n && IsScanBlank(m_text[k])) ++k;
    if (k < n) {
      const char16_t next = m_text[k];
      // A comment after the blanks is reported as u' ' with length 0 and the cursor on its opener,
      // so the next call reads the comment.
      if (IsCommentAt(k)) {
        ReportAt(nPos, u' ', 0, token);
        m_nCursor = k;
        return;
      }
      // A delimiter or stop character after blanks replaces the blank: in "a , b" the token "a"
      // reports ',' and the cursor lands on "b".
      if (IsDelimiter(next) || (!stopSet.empty() && stopSet.find(next) != StringView::npos)) {
        ReportAt(k, next, 1, token);
        m_nCursor = k + 1;
        SkipBlanks();
        return;
      }
      // A one-character terminator after blanks is reported as the delimiter itself.
      if (m_config.strTerminator.size() == 1 && TerminatorCounts(k, nTokenStart)) {
        // Only a one-character terminator is tried here; it is consumed, and so are the blanks
        // after it.
        ReportAt(k, next, 1, token);
        token.bTerminator = true;
        m_nCursor = k + 1;
        SkipBlanks();
        return;
      }
    }
    // Anything else after the blanks makes the first blank the delimiter, and the cursor rests on
    // the next token's first character.
    ReportAt(nPos, c, 1, token);
    m_nCursor = k;
    return;
  }
  ReportAt(nPos, c, 1, token);
  m_nCursor = nPos + 1;
  SkipBlanks();
}

// --- Reading -------------------------------------------------------------------------

bool CTokenScanner::NextToken(TToken& token, StringView stopSet) {
  token = TToken{};
  SkipBlanks();
  const std::size_t n = m_text.size();
  // With only blanks left, an empty token stands at the end of the text, without a delimiter, and
  // false is returned.
  if (m_nCursor >= n) {
    token.nStart = token.nEnd = token.nDelimiter = n;
    return false;
  }
  const CStopSet stop(stopSet);
  const bool bAsTokens = m_config.bCommentsAsTokens;
  const std::size_t start = m_nCursor;
  token.nStart = start;
  std::size_t i = start;

  // The token (a comment that began it or is returned as a token) ends at `end`; the
  // character there is reported as its delimiter and consumed when it is one.
  auto finishAfterComment = [&](std::size_t end) {
    token.nEnd = end;
    if (end >= n) {
      ReportAt(n, 0, 0, token);
      m_nCursor = n;
      return;
    }
    const char16_t c = m_text[end];
    if (IsDelimiter(c)) {
      TakeDelimiter(end, stopSet, start, token);
    } else if (IsScanBlank(c) || stop.Contains(c)) {
      ReportAt(end, c, 1, token);
      m_nCursor = end + 1;
      SkipBlanks();
    } else if ((ClassOf(c) & kTerminator) && TerminatorCounts(end, start)) {
      ReportAt(end, c, m_config.strTerminator.size(), token);
      token.bTerminator = true;
      m_nCursor = end + m_config.strTerminator.size();
      SkipBlanks();
    } else {
      // Anything else is left for the next token: delimiter length 0, cursor on that character.
      ReportAt(end, c, 0, token);
      m_nCursor = end;
    }
  };

  while (i < n) {
    const char16_t c = m_text[i];
    const std::uint8_t cls = ClassOf(c);
    if (cls == 0) {
      if (!stop.Empty() && stop.Contains(c)) {
        token.nEnd = i;
        ReportAt(i, c, 1, token);
        m_nCursor = i + 1;
        SkipBlanks();
        return true;
      }
      ++i;
      continue;
    }
    if ((cls & kBlockComment) && MatchesAt(i, m_config.strBlockComment)) {
      // With comments as tokens, text before the comment is returned first with a zero-length u' '
      // delimiter; the next call starts on the opener.
      if (i > start && bAsTokens) {
        token.nEnd = i;
        ReportAt(i, u' ', 0, token);
        m_nCursor = i;
        return true;
      }
      const std::size_t from = i + m_config.strBlockComment.size();
      const std::size_t close = m_text.find(m_strBlockCloser, from);
      // A block comment without a closer runs to the end of the text.
      const std::size_t end = close == StringView::npos ? n : close + m_strBlockCloser.size();
      if (bAsTokens || i == start) {
        finishAfterComment(end);
        return true;
      }
      // Otherwise the comment belongs to the token: i jumps past it, so delimiters and quotes
      // inside it end nothing.
      i = end;
      continue;
    }
    if ((cls & kLineComment) && MatchesAt(i, m_config.strLineComment)) {
      if (i > start && bAsTokens) {
        token.nEnd = i;
        ReportAt(i, u' ', 0, token);
        m_nCursor = i;
        return true;
      }
      std::size_t end = i + m_config.strLineComment.size();
      while (end < n && !IsLineBreak(m_text[end])) ++end;
      // Directives are read whether or not comments are tokens, so the terminator switches before
      // the text after the comment is scanned.
      if (end > i + m_config.strLineComment.size() && m_text[i + m_config.strLineComment.size()] == u'#')
        ReadTerminatorDirective(i, end);
      if (bAsTokens || i == start) {
        token.nEnd = end;
        // The line break after the comment is consumed as its delimiter, together with any blanks
        // after it.
        if (end < n) {
          ReportAt(end, m_text[end], 1, token);
          m_nCursor = end + 1;
          SkipBlanks();
        } else {
          ReportAt(n, 0, 0, token);
          m_nCursor = n;
        }
        return true;
      }
      // Scanning resumes at the line break, which ends the token when it is a delimiter.
      i = end;
      continue;
    }
    // A quoted part is skipped whole, so delimiters, terminators and comment openers inside it are
    // text; a "[" followed by "," does not open one.
    if ((cls & kQuote) && !(c == u'[' && i + 1 < n && m_text[i + 1] == u',')) {
      i = SkipQuoted(i);
      continue;
    }
    // A delimiter at the token's first character gives an empty token.
    if (cls & kDelimiter) {
      token.nEnd = i;
      TakeDelimiter(i, stopSet, start, token);
      return true;
    }
    // Terminators are tried after delimiters, so a terminator character that is also a delimiter
    // never sets bTerminator on this path.
    if ((cls & kTerminator) && TerminatorCounts(i, start)) {
      token.nEnd = i;
      ReportAt(i, c, m_config.strTerminator.size(), token);
      token.bTerminator = true;
      m_nCursor = i + m_config.strTerminator.size();
      SkipBlanks();
      return true;
    }
    // This catches a stop character that has class bits but matched no branch above, such as a
    // lone first character of a comment opener.
    if (!stop.Empty() && stop.Contains(c)) {
      token.nEnd = i;
      ReportAt(i, c, 1, token);
      m_nCursor = i + 1;
      SkipBlanks();
      return true;
    }
    ++i;
  }
  // The text ended inside the token: it runs to the end with delimiter 0 and length 0, and true is
  // still returned.
  token.nEnd = n;
  ReportAt(n, 0, 0, token);
  m_nCursor = n;
  return true;
}

bool CTokenScanner::SkipToStop(StringView stopSet, TToken& token) {
  int depth = 0;
  while (NextToken(token, stopSet)) {
    // Only a consumed delimiter counts; a zero-length report (u' ' before a comment, a character
    // left for the next token, the end of the text) gives 0.
    const char16_t d = token.nDelimiterLength > 0 ? token.cDelimiter : 0;
    // The stop test comes before the depth update. Example with ',' as stop and parentheses as
    // delimiters: in "f(a, b), c" the ',' inside the parentheses is passed over, and the empty
    // token before the ',' after ")" is returned.
    if (depth == 0 && d != 0 && stopSet.find(d) != StringView::npos) return true;
    if (d == u'(') ++depth;
    else if (d == u')' && depth > 0) --depth;
  }
  return false;
}

}  // namespace morvane
