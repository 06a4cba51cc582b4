/*
 * Colours SQL text line by line and keeps the per-line state an editor needs to redraw and fold
 * it. ScanLine gives each code unit of a line a colour class, following comments, strings, quoted
 * names, echo lines and embedded XML markup. It carries an unfinished comment, string or tag into
 * the next line through the packed line state, updates the outline state with bracket counts and
 * statement boundaries, and reports class runs for a column window and the column of a requested
 * bracket. CSqlColouringScanner replaces word classification with a keyword dictionary lookup and
 * a number test, and CLineColouring stores each line's end state and rescans after an edit until
 * the states settle.
 */
#include "core/sql/ColouringScanner.h"

#include <algorithm>

#include "core/sql/KeywordDictionary.h"

namespace morvane {

namespace {

constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Letters, digits, "." and "_" form an SQL word; so does every code unit above ASCII, so a
// keyword glued to a non-ASCII letter is not taken for a keyword.
constexpr bool IsWordChar(char16_t c) {
  // The "." keeps qualified names such as "s.t" and decimals such as "1.5" as one word.
  return IsAsciiLetter(c) || IsDigit(c) || c == u'.' || c == u'_' || c >= 0x80;
}

// XML names also take "-" and ":" (xmlns:xsi, data-value).
constexpr bool IsXmlNameChar(char16_t c) { return IsWordChar(c) || c == u'-' || c == u':'; }

bool IsXmlOpenFollower(char16_t c) {
  // "<" starts markup only when followed by a character that is not one of these.
  constexpr StringView kNot = u"\r\n\t ,;:(){}+-*<=>.";
  // So "a < b" and "a<=b" stay SQL, while "<row" can open a tag.
  return kNot.find(c) == StringView::npos;
}

std::uint8_t XmlClassFromState(std::uint32_t state) {
  switch (state & TLineState::kXmlStateMask) {
    case 0x0800: return kColourXmlTagDelimiter;
    case 0x1800: return kColourXmlElement;
    case 0x2800: return kColourXmlAttribute;
    case 0x3800: return kColourXmlOperator;
    case 0x4800: return kColourXmlValue;
    case 0x5800: return kColourXmlComment;
    case 0x6800: return kColourXmlSingleString;
    case 0x7800: return kColourXmlDoubleString;
    case 0x8800: return kColourXmlCData;
    default: return 0;
  }
}

// Every class not listed, the SQL modes among them, gives 0, so the next line starts in SQL text.
std::uint32_t XmlStateFromClass(std::uint8_t cls) {
  switch (cls) {
    case kColourXmlTagDelimiter: return 0x0800;
    case kColourXmlElement: return 0x1800;
    case kColourXmlAttribute: return 0x2800;
    case kColourXmlOperator: return 0x3800;
    case kColourXmlValue: return 0x2800;  // the next line starts among attribute names
    case kColourXmlComment: return 0x5800;
    case kColourXmlSingleString: return 0x6800;
    case kColourXmlDoubleString: return 0x7800;
    case kColourXmlCData: return 0x8800;
    default: return 0;
  }
}


bool IsCommentClass(std::uint8_t c) { return c == kColourLineComment || c == kColourBlockComment; }

// Classes of characters that are SQL code (the terminator counts only there).
bool IsCodeClass(std::uint8_t c) {
  // Relies on the numeric order of the colour codes: every class from kColourNumber through
  // kColourDataType counts.
  return c == kColourText || c == kColourEcho || (c >= kColourNumber && c <= kColourDataType);
}

}  // namespace

bool IsDoubleWidth(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2329 && c <= 0x232A) || (c >= 0x2E80 && c <= 0x3029) ||
         (c >= 0x3030 && c <= 0x303E) || (c >= 0x3040 && c <= 0x3098) || (c >= 0x309B && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
         (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

// --- Outline state -------------------------------------------------------------------

std::uint32_t TOutlineState::Pack() const {
  // Bits 0 to 2 hold the flags, bits 8 to 19 nOpenLeft and bits 20 to 31 nClosedEarlier; counts
  // above 4095 are stored as 4095, so a depth of 5000 comes back from Unpack as 4095.
  return (bAfterStatement ? 1u : 0u) | (bUnitStarts ? 2u : 0u) | (bUnitEnds ? 4u : 0u) |
         (std::uint32_t(std::min<std::uint16_t>(nOpenLeft, 4095)) << 8) |
         (std::uint32_t(std::min<std::uint16_t>(nClosedEarlier, 4095)) << 20);
}

TOutlineState TOutlineState::Unpack(std::uint32_t value) {
  TOutlineState s;
  s.bAfterStatement = (value & 1u) != 0;
  s.bUnitStarts = (value & 2u) != 0;
  s.bUnitEnds = (value & 4u) != 0;
  s.nOpenLeft = static_cast<std::uint16_t>((value >> 8) & 0xFFF);
  s.nClosedEarlier = static_cast<std::uint16_t>((value >> 20) & 0xFFF);
  return s;
}

// --- The scanner ---------------------------------------------------------------------

CColouringScanner::CColouringScanner() = default;
CColouringScanner::CColouringScanner(TSettings settings) : m_settings(std::move(settings)) {}
CColouringScanner::~CColouringScanner() = default;

int CColouringScanner::ClassifyWord(StringView, std::size_t, std::size_t) const { return kColourText; }

int CColouringScanner::ScanLine(std::uint32_t& lineState, TOutlineState& outline, const TLineScan& scan,
                                TLineResult& result) {
  result.runs.clear();
  result.nBracketCount = 0;
  result.nMatchedColumn = -1;
  result.nMatchedIndex = -1;

  const std::size_t start = std::min(scan.nStart, scan.line.size());
  const StringView s = scan.line.substr(start, scan.nCount);
  const std::size_t n = s.size();
  // Both member buffers are refilled on each call: cls holds one colour class per code unit, and
  // code marks the plain code characters, the only ones the bracket search counts.
  m_classes.assign(n, 0);
  m_code.assign(n, 0);
  std::uint8_t* cls = m_classes.data();
  std::uint8_t* code = m_code.data();

  // Comment openers as the colouring sees them: their first two characters.
  const StringView blockOpen = StringView(m_settings.strBlockComment).substr(0, 2);
  const StringView lineOpen = StringView(m_settings.strLineComment).substr(0, 2);

  // Starting state.
  int mode = kColourText;
  // Only a block comment, a single-quoted string and the XML states carry over from the line
  // before; double-quoted, back-quoted and bracketed names end with their line.
  if (lineState & TLineState::kBlockComment) mode = kColourBlockComment;
  else if (lineState & TLineState::kString) mode = kColourString;
  else if (const std::uint8_t x = XmlClassFromState(lineState)) mode = x;
  // Markup seen on the line before lets any "<" open a tag.
  const bool bXmlAllowed = (lineState & TLineState::kXmlSeen) != 0;
  bool bMarkupHere = mode >= kColourXmlTagDelimiter;
  int xmlPrev = mode == kColourXmlOperator ? 2 : 0;  // 1 right after "<", 2 right after "="
  std::size_t bodyStart = 0;                        // where a comment's or string's body begins

  std::size_t firstNonBlank = 0;
  while (firstNonBlank < n && IsBlank(s[firstNonBlank])) ++firstNonBlank;

  std::size_t firstCommentOpen = StringView::npos;
  bool bBlockClosed = false;
  // depth counts "(" still open on this line and closedEarlier the ")" that found none open; with
  // firstCommentOpen and bBlockClosed they feed the outline state after the loop.
  int depth = 0, closedEarlier = 0;
  std::ptrdiff_t prevPlain = -1;  // a plain code character that may open a comment
  int plainDepth = 0, plainClosed = 0;  // the bracket counts before that character
  char16_t prevNonBlank = 0;
  std::size_t wordStart = StringView::npos;

  auto fill = [&](std::size_t from, std::size_t to, std::uint8_t c) {
    std::fill(cls + from, cls + to, c);
  };

  // Ends the pending SQL word at `end`; returns true when the rest of the line is an echo.
  auto endWord = [&](std::size_t end) {
    const std::size_t ws = wordStart;
    wordStart = StringView::npos;
    // Only the line's first word, "ECHO" in any case with a blank after it, turns the rest of the
    // line into kColourEcho; other words get the class ClassifyWord returns.
    if (ws == firstNonBlank && end - ws == 4 && EqualsNoCase(s.substr(ws, 4), u"ECHO") && end < n &&
        IsBlank(s[end])) {
      fill(ws, n, kColourEcho);
      mode = kColourEcho;
      return true;
    }
    fill(ws, end, static_cast<std::uint8_t>(ClassifyWord(s, ws, end - ws)));
    prevNonBlank = s[end - 1];
    return false;
  };

  std::size_t i = 0;
  while (i < n) {
    const char16_t c = s[i];
    switch (mode) {
      case kColourText: {
        if (wordStart != StringView::npos) {
          // A "-" joins the word only before a digit and not after another "-", so "1e-5" stays
          // one word, while in "1--2" the word ends at "1" and "--" can open a comment.
          const bool bJoin = IsWordChar(c) || (c == u'-' && i + 1 < n && IsDigit(s[i + 1]) && s[i - 1] != u'-');
          if (bJoin) {
            ++i;
            continue;
          }
          // The character that ends a word is not consumed; it falls through to the checks below
          // in this same pass.
          if (endWord(i)) {
            i = n;
            continue;
          }
        }
        // A "-" before a digit starts a word, so "-5" can be a number, except right after a "-",
        // which keeps the second "-" of "--1" free to finish the opener.
        if (IsWordChar(c) || (c == u'-' && i + 1 < n && IsDigit(s[i + 1]) && (i == 0 || s[i - 1] != u'-'))) {
          wordStart = i;
          ++i;
          continue;
        }
        // Comment openers: one character, or the previous plain character and this one.
        auto opens = [&](StringView opener) {
          if (opener.empty()) return false;
          if (opener.size() == 1) return c == opener[0];
          return i > 0 && prevPlain == static_cast<std::ptrdiff_t>(i - 1) && s[i - 1] == opener[0] && c == opener[1];
        };
        // A two-character opener takes back its first character from the code.
        auto takeBack = [&](std::size_t from) {
          // With an opener such as "(*", the "(" was already counted as a bracket; restoring the
          // counts saved before it undoes that, as clearing code[from] does for the bracket
          // search.
          if (from < i) {
            depth = plainDepth;
            closedEarlier = plainClosed;
          }
        };
        if (opens(blockOpen)) {
          const std::size_t from = blockOpen.size() == 1 ? i : i - 1;
          takeBack(from);
          fill(from, i + 1, kColourBlockComment);
          code[from] = 0;
          if (firstCommentOpen == StringView::npos) firstCommentOpen = from;
          mode = kColourBlockComment;
          bodyStart = i + 1;
          prevPlain = -1;
          ++i;
          continue;
        }
        if (opens(lineOpen)) {
          const std::size_t from = lineOpen.size() == 1 ? i : i - 1;
          takeBack(from);
          code[from] = 0;
          if (firstCommentOpen == StringView::npos) firstCommentOpen = from;
          fill(from, n, kColourLineComment);
          mode = kColourLineComment;
          i = n;
          continue;
        }
        prevPlain = -1;
        if (c == u'"' || c == u'\'' || c == u'`' || c == u'[') {
          mode = c == u'"' ? kColourDoubleQuoted : c == u'\'' ? kColourString : c == u'`' ? kColourBackQuoted : kColourBracketed;
          cls[i] = static_cast<std::uint8_t>(mode);
          // Square brackets stay marked as code so the bracket search can match "[" with "]",
          // while the name between them is not.
          if (c == u'[') code[i] = 1;
          bodyStart = i + 1;
          prevNonBlank = c;
          ++i;
          continue;
        }
        if (c == u'#' && i == firstNonBlank) {
          fill(i, n, kColourEcho);
          mode = kColourEcho;
          i = n;
          continue;
        }
        // A "<" opens markup at the line's first non-blank character, when the last non-blank
        // before it is ":", or anywhere once markup was seen on this line or the one before, and
        // only when the next character is not in kNot.
        if (c == u'<' && i + 1 < n && IsXmlOpenFollower(s[i + 1]) &&
            (i == firstNonBlank || prevNonBlank == u':' || bXmlAllowed || bMarkupHere)) {
          cls[i] = kColourXmlTagDelimiter;
          mode = kColourXmlTagDelimiter;
          xmlPrev = 1;
          bMarkupHere = true;
          ++i;
          continue;
        }
        // A plain code character.
        code[i] = 1;
        // Blanks count as code too; the counts from before this character are saved so a
        // two-character opener can take it back.
        plainDepth = depth;
        plainClosed = closedEarlier;
        if (c == u'(') ++depth;
        else if (c == u')') {
          if (depth > 0) --depth;
          else ++closedEarlier;
        }
        if (!IsBlank(c)) prevNonBlank = c;
        prevPlain = static_cast<std::ptrdiff_t>(i);
        ++i;
        continue;
      }

      case kColourBlockComment: {
        cls[i] = kColourBlockComment;
        const StringView open = blockOpen;
        bool bClose = false;
        if (open.size() == 1) bClose = c == open[0] && i >= bodyStart;
        else if (open.size() == 2) bClose = c == open[0] && i >= bodyStart + 1 && s[i - 1] == open[1];
        if (bClose) {
          mode = kColourText;
          bBlockClosed = true;
        }
        ++i;
        continue;
      }

      case kColourString:
      case kColourDoubleQuoted:
      case kColourXmlSingleString:
      case kColourXmlDoubleString: {
        cls[i] = static_cast<std::uint8_t>(mode);
        const char16_t quote = (mode == kColourString || mode == kColourXmlSingleString) ? u'\'' : u'"';
        if (c == quote) {
          // A doubled quote is an escaped quote and stays inside, as in 'it''s'; a quote that is
          // the line's last character always closes.
          if (i + 1 < n && s[i + 1] == quote) {
            cls[i + 1] = static_cast<std::uint8_t>(mode);
            i += 2;
            continue;
          }
          // XML attribute strings return to the tag with xmlPrev cleared, so the next name is read
          // as an attribute.
          if (mode == kColourString || mode == kColourDoubleQuoted) {
            mode = kColourText;
            prevNonBlank = c;
          } else {
            mode = kColourXmlValue;
            xmlPrev = 0;
          }
        }
        ++i;
        continue;
      }

      case kColourBackQuoted:
      case kColourBracketed: {
        cls[i] = static_cast<std::uint8_t>(mode);
        if (c == (mode == kColourBackQuoted ? u'`' : u']')) {
          if (c == u']') code[i] = 1;
          mode = kColourText;
          prevNonBlank = c;
        }
        ++i;
        continue;
      }

      case kColourXmlComment:
      case kColourXmlCData: {
        cls[i] = static_cast<std::uint8_t>(mode);
        const char16_t inner = mode == kColourXmlComment ? u'-' : u']';
        // Both closing characters must lie in the body, so "<!-->" does not end itself while
        // "<!---->" does.
        if (c == u'>' && i >= bodyStart + 2 && s[i - 1] == inner && s[i - 2] == inner) {
          mode = kColourXmlValue;
          xmlPrev = 0;
        }
        ++i;
        continue;
      }

      default: {  // inside a tag: 33-37
        // A name's class comes from what came before it: element after "<", value after "=",
        // attribute otherwise; the whole run of name characters is coloured at once.
        if (IsXmlNameChar(c)) {
          const std::uint8_t wc = xmlPrev == 1 ? kColourXmlElement : xmlPrev == 2 ? kColourXmlValue : kColourXmlAttribute;
          std::size_t e = i;
          while (e < n && IsXmlNameChar(s[e])) ++e;
          fill(i, e, wc);
          mode = wc;
          xmlPrev = 0;
          i = e;
          continue;
        }
        if (c == u'!' && i + 2 < n && s[i + 1] == u'-' && s[i + 2] == u'-') {
          fill(i, i + 3, kColourXmlComment);
          mode = kColourXmlComment;
          bodyStart = i + 3;
          i += 3;
          continue;
        }
        if (c == u'!' && i + 8 < n && s[i + 1] == u'[' && EqualsNoCase(s.substr(i + 2, 5), u"CDATA") &&
            s[i + 7] == u'[') {
          fill(i, i + 8, kColourXmlCData);
          mode = kColourXmlCData;
          bodyStart = i + 8;
          i += 8;
          continue;
        }
        if (c == u'"' || c == u'\'') {
          mode = c == u'"' ? kColourXmlDoubleString : kColourXmlSingleString;
          cls[i] = static_cast<std::uint8_t>(mode);
          ++i;
          continue;
        }
        if ((c == u'/' || c == u'?') && i + 1 < n && s[i + 1] == u'>') {
          cls[i] = cls[i + 1] = kColourXmlTagDelimiter;
          mode = kColourText;
          prevNonBlank = u'>';
          i += 2;
          continue;
        }
        if (c == u'>') {
          cls[i] = kColourXmlTagEnd;
          mode = kColourText;
          prevNonBlank = c;
          ++i;
          continue;
        }
        if (c == u'=') {
          cls[i] = kColourXmlOperator;
          mode = kColourXmlOperator;
          xmlPrev = 2;
          ++i;
          continue;
        }
        if (c == u'<') {
          cls[i] = kColourXmlTagDelimiter;
          mode = kColourXmlTagDelimiter;
          xmlPrev = 1;
          ++i;
          continue;
        }
        // xmlPrev is left unchanged, so a name after "</" or "<?" is still coloured as an element.
        if (c == u'/' || c == u'?' || c == u'!') {
          cls[i] = kColourXmlTagDelimiter;  // "</", "<?", "<!": the name still follows
          ++i;
          continue;
        }
        cls[i] = static_cast<std::uint8_t>(mode);
        if (!IsBlank(c)) xmlPrev = 0;
        ++i;
        continue;
      }
    }
  }
  if (wordStart != StringView::npos && mode == kColourText) endWord(n);

  // End state of the line.
  std::uint32_t out = 0;
  // Only line comments, block comments and single-quoted strings have flags of their own; every
  // other mode goes through XmlStateFromClass, which gives 0 for SQL modes.
  switch (mode) {
    case kColourLineComment: out = TLineState::kLineComment; break;
    case kColourBlockComment: out = TLineState::kBlockComment; break;
    case kColourString: out = TLineState::kString; break;
    default: out = XmlStateFromClass(static_cast<std::uint8_t>(mode)); break;
  }
  if (bMarkupHere || out & TLineState::kXmlStateMask) out |= TLineState::kXmlSeen;
  lineState = (lineState & ~TLineState::kMask) | out;

  // Outline bookkeeping.
  outline.bUnitStarts = false;
  outline.bUnitEnds = bBlockClosed;
  outline.nOpenLeft = static_cast<std::uint16_t>(std::min(depth, 4095));
  outline.nClosedEarlier = static_cast<std::uint16_t>(std::min(closedEarlier, 4095));
  // A unit starts where the line's first non-blank character opens a comment, or on the first line
  // after a terminated statement that has any character outside comments; that line also clears
  // bAfterStatement.
  if (firstNonBlank < n && firstCommentOpen == firstNonBlank) outline.bUnitStarts = true;
  if (outline.bAfterStatement) {
    for (std::size_t k = firstNonBlank; k < n; ++k)
      if (!IsBlank(s[k]) && !IsCommentClass(cls[k])) {
        outline.bUnitStarts = true;
        outline.bAfterStatement = false;
        break;
      }
  }
  {
    // The statement terminator at the end of the line's code; only blanks and comments after it.
    const StringView term = m_settings.strTerminator;
    // Trailing blanks and comments are skipped, then the terminator must match in any case and lie
    // wholly in code classes, so one inside a string does not count. One of two or more
    // characters, or "/", must also be the line's first non-blank text: "  /" ends a statement, "a
    // /" does not.
    std::size_t end = n;
    while (end > 0 && (IsBlank(s[end - 1]) || IsCommentClass(cls[end - 1]))) --end;
    if (!term.empty() && end >= term.size()) {
      const std::size_t at = end - term.size();
      bool bMatch = EqualsNoCase(s.substr(at, term.size()), term);
      for (std::size_t k = at; bMatch && k < end; ++k) bMatch = IsCodeClass(cls[k]);
      if (bMatch && (term.size() >= 2 || term == u"/")) bMatch = at == firstNonBlank;
      if (bMatch) {
        outline.bUnitEnds = true;
        outline.bAfterStatement = true;
      }
    }
  }

  // Columns: the bracket query and the runs of the requested window.
  const bool bRuns = scan.nColumnLast >= scan.nColumnFirst;
  // A tab moves to the next multiple of the tab size, from column 5 to 8 with a size of 4; a size
  // of 0 or less is treated as 1.
  const int tab = m_settings.nTabSize > 0 ? m_settings.nTabSize : 1;
  int col = scan.nStartColumn;
  for (std::size_t k = 0; k < n; ++k) {
    const char16_t c = s[k];
    const int colStart = col;
    if (c == u'\t') col = (col / tab + 1) * tab;
    else col += IsDoubleWidth(c) ? 2 : 1;
    // Occurrences are counted among code characters only; the matched index is into the whole
    // line, not the scanned slice.
    if (scan.cBracket != 0 && c == scan.cBracket && code[k]) {
      if (++result.nBracketCount == scan.nBracketOccurrence) {
        result.nMatchedColumn = colStart;
        result.nMatchedIndex = static_cast<std::ptrdiff_t>(start + k);
      }
    }
    // A character is in the window when it ends after nColumnFirst and starts no later than
    // nColumnLast, so a tab crossing the left edge counts; past the right edge the loop stops
    // unless a bracket is still searched for.
    if (!bRuns || col <= scan.nColumnFirst) continue;
    if (colStart > scan.nColumnLast) {
      if (scan.cBracket == 0) break;
      continue;
    }
    // A run starts wherever the class changes and lasts until the next run starts.
    if (result.runs.empty() || result.runs.back().nClass != cls[k])
      result.runs.push_back({colStart, start + k, cls[k]});
  }
  return static_cast<int>(result.runs.size());
}

// --- SQL word classification ---------------------------------------------------------

CSqlColouringScanner::CSqlColouringScanner(const CKeywordDictionary& dictionary) : m_dictionary(dictionary) {}

CSqlColouringScanner::CSqlColouringScanner(const CKeywordDictionary& dictionary, TSettings settings)
    : CColouringScanner(std::move(settings)), m_dictionary(dictionary) {}

int CSqlColouringScanner::ClassifyWord(StringView line, std::size_t nIndex, std::size_t nLength) const {
  const StringView word = line.substr(nIndex, nLength);
  const bool bHostVariable = nIndex > 0 && line[nIndex - 1] == u':';
  // Words after ":" are host variables and never keywords, and words of 32 or more units are not
  // looked up; both go to the number test.
  if (nLength < 32 && !bHostVariable) {
    if (const TKeyword* entry = m_dictionary.FindKeyword(word)) {
      int kind = entry->Kind();
      // A context word takes the kind of the next word on the line: a data type after it makes it
      // a data type, a function keyword a plain keyword, and another context word or an unknown
      // word sends it to the number test.
      if (kind == TKeyword::kContextWord) {
        // The next word on the line decides: blanks and "@" runs are skipped.
        std::size_t j = nIndex + nLength;
        while (j < line.size() && (IsBlank(line[j]) || line[j] == u'@')) ++j;
        const std::size_t from = j;
        while (j < line.size() && (IsAsciiLetter(line[j]) || IsDigit(line[j]) || line[j] == u'_')) ++j;
        const TKeyword* next = (j > from && j - from < 32) ? m_dictionary.FindKeyword(line.substr(from, j - from)) : nullptr;
        kind = next ? next->Kind() : TKeyword::kNoKind;
        if (kind == TKeyword::kContextWord) kind = TKeyword::kNoKind;
        if (kind == TKeyword::kFunctionKeyword) kind = TKeyword::kKeyword;
      }
      switch (kind) {
        case TKeyword::kFunctionKeyword: {
          const std::size_t after = nIndex + nLength;
          // Directly followed by "(", a function keyword is coloured as a data type; with a blank
          // before the "(", as a keyword.
          return after < line.size() && line[after] == u'(' ? kColourDataType : kColourKeyword;
        }
        case TKeyword::kKeyword: return kColourKeyword;
        case TKeyword::kFunction: return kColourFunction;
        case TKeyword::kDataType: return kColourDataType;
        default: break;
      }
    }
  }
  // A number: a digit, or "+" or "-" and a digit, then digits, signs, "." and exponents.
  std::size_t k = 0;
  // "1.5e-3" and "-7" are numbers; "12ab" and a lone "-" are text.
  if (k < word.size() && (word[k] == u'+' || word[k] == u'-')) ++k;
  if (k >= word.size() || !IsDigit(word[k])) return kColourText;
  for (++k; k < word.size(); ++k) {
    const char16_t c = word[k];
    if (!(IsDigit(c) || c == u'+' || c == u'-' || c == u'.' || c == u'E' || c == u'e')) return kColourText;
  }
  return kColourNumber;
}

// --- Line colouring of a whole text --------------------------------------------------

CLineColouring::TLineEnd CLineColouring::Start(std::size_t nLine) const {
  if (nLine == 0 || nLine > m_ends.size()) return {0, TOutlineState{}.Pack()};
  return m_ends[nLine - 1];
}

std::size_t CLineColouring::ColourAll(const ILines& lines) {
  m_ends.assign(lines.LineCount(), TLineEnd{});
  if (m_ends.empty()) return 0;
  return LinesChanged(lines, 0, m_ends.size() - 1, 0);
}

// nDelta is the change in line count at nFirst: positive inserts fresh slots there, negative
// removes that many from there, and the resize then matches the current count in any case.
std::size_t CLineColouring::LinesChanged(const ILines& lines, std::size_t nFirst, std::size_t nLast,
                                         std::ptrdiff_t nDelta) {
  // Keep one end state per line: inserted lines get fresh slots, removed lines lose theirs.
  if (nDelta > 0) {
    const std::size_t at = std::min(nFirst, m_ends.size());
    m_ends.insert(m_ends.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(nDelta), TLineEnd{});
  } else if (nDelta < 0) {
    const std::size_t from = std::min(nFirst, m_ends.size());
    const std::size_t count = std::min(static_cast<std::size_t>(-nDelta), m_ends.size() - from);
    m_ends.erase(m_ends.begin() + static_cast<std::ptrdiff_t>(from),
                 m_ends.begin() + static_cast<std::ptrdiff_t>(from + count));
  }
  m_ends.resize(lines.LineCount());

  CColouringScanner::TLineScan scan;
  scan.nColumnFirst = 0;
  scan.nColumnLast = -1;  // states only
  std::size_t scanned = 0;
  for (std::size_t line = nFirst; line < m_ends.size(); ++line) {
    const TLineEnd start = Start(line);
    std::uint32_t state = start.nState;
    TOutlineState outline = TOutlineState::Unpack(start.nOutline);
    scan.line = lines.Line(line);
    m_scanner.ScanLine(state, outline, scan, m_result);
    ++scanned;
    const TLineEnd end{state & TLineState::kMask, outline.Pack()};
    const bool bSettled = line > nLast && end == m_ends[line];
    m_ends[line] = end;
    if (bSettled) break;
  }
  return scanned;
}

}  // namespace morvane
