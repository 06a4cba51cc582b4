#include "core/sql/SQLFormatter.h"

#include <algorithm>

namespace morvane {

namespace {

bool Is(StringView word, StringView what) { return EqualsNoCase(word, what); }
bool IsAnyOf(StringView word, std::initializer_list<StringView> list) {
  for (StringView w : list)
    if (EqualsNoCase(word, w)) return true;
  return false;
}
bool IsOn(std::int32_t option) { return (static_cast<std::uint32_t>(option) & 0x80000000u) != 0; }

// Appends `text` with each of its line ends (CR LF, LF CR, CR, LF) as CR LF.
void AppendCrLf(String& out, StringView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c) ++i;
      out.append(u"\r\n");
    } else {
      out.push_back(c);
    }
  }
}

void TrimRight(String& s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

}  // namespace

TFormatOptions TFormatOptions::FromOptions(const TOptions& o) {
  TFormatOptions f;
  f.bBreakUpdateList = IsOn(o.nBreakUpdateList);
  f.bBreakSelectList = IsOn(o.nBreakSelectList);
  f.bBreakGroupOrderList = IsOn(o.nBreakGroupOrderList);
  f.bBreakColumnList = IsOn(o.nBreakColumnList);
  f.bBreakValueList = IsOn(o.nBreakValueList);
  f.bBreakInList = IsOn(o.nBreakInList);
  f.bBreakBeforeComma = o.bBreakBeforeComma;
  f.nKeywordCase = o.nKeywordCase;
  f.nAliasCase = o.nAliasCase;
  f.nVariableCase = o.nVariableCase;
  f.nOtherCase = o.nOtherCase;
  f.delimiters.strTerminator = o.strStatementDelimiter;
  f.delimiters.strLineComment = o.strLineComment;
  f.delimiters.strBlockComment = o.strBlockComment;
  const auto needs = [&](int code) { return code == kCaseTitle || code == kCaseCamel; };
  if (needs(f.nKeywordCase) || needs(f.nAliasCase) || needs(f.nVariableCase) || needs(f.nOtherCase)) {
    f.pStandard = GetCaseDictionary(o.strStandardDictionary, false);
    f.pUser = GetCaseDictionary(o.strUserDictionary, true);
  }
  return f;
}

CSQLFormatter::CSQLFormatter(const TFormatOptions& options, const CKeywordDictionary& dictionary)
    : m_options(options), m_dictionary(dictionary), m_parser(options.delimiters) {}

bool CSQLFormatter::IsTerminatorText(StringView t) const {
  return !m_options.delimiters.strTerminator.empty() && EqualsNoCase(t, m_options.delimiters.strTerminator);
}

// --- Output --------------------------------------------------------------------------------------

void CSQLFormatter::CloseLine() {
  if (!m_bLineEndsInComment && !m_bKeepBlanks) TrimRight(m_line);
  m_bLineEndsInComment = false;
  m_pending.push_back(std::move(m_line));
  m_line.clear();
  m_bLineHasText = false;
  if (m_pending.size() >= kPendingLines) {
    for (const String& l : m_pending) m_result.append(l).append(u"\r\n");
    m_pending.clear();
  }
}

void CSQLFormatter::NewLine(int column) {
  CloseLine();
  m_line.assign(static_cast<std::size_t>(std::max(column, 0)), u' ');
}

int CSQLFormatter::LineIndent() const {
  if (m_layout.nAlign > 0) return m_layout.nAlign;
  return m_layout.nBase + m_layout.nBlock;
}

void CSQLFormatter::Push(EEntry kind, int openColumn) {
  if (kind == kParen) ++m_nParenDepth;
  if (kind != kParen) ++m_nBlockDepth;
  if (static_cast<int>(m_stack.size()) >= kMaxSavedStates) return;  // deeper nesting keeps the layout
  m_stack.push_back({m_layout, kind, m_nParenDepth, m_nBlockDepth, openColumn});
}

void CSQLFormatter::CaptureListColumn(int column) {
  if (!m_bCapture) return;
  m_layout.nListCol = column;
  m_bCapture = false;
}

bool CSQLFormatter::Pop(EEntry kind) {
  const int depth = kind == kParen ? m_nParenDepth : m_nBlockDepth;
  if (depth == 0) return false;  // unbalanced: nothing was opened
  bool popped = false;
  if (!m_stack.empty()) {
    const TSaved& top = m_stack.back();
    const bool same = kind == kParen ? (top.eKind == kParen) : (top.eKind != kParen);
    if (same && (kind == kParen ? top.nParenDepth : top.nBlockDepth) == depth) {
      m_layout = top.layout;
      m_nEndColumn = top.nOpenColumn;
      m_stack.pop_back();
      popped = true;
    }
  }
  if (kind == kParen) --m_nParenDepth;
  else --m_nBlockDepth;
  return popped;
}

// --- Spacing -------------------------------------------------------------------------------------

CSQLFormatter::ESeparator CSQLFormatter::DefaultSeparator(const TSqlLexeme& lx) const {
  if (!m_pPrevious) return kNone;
  const TSqlLexeme& p = *m_pPrevious;
  if (p.EndsLine()) return kBreak;
  if (lx.eKind == TSqlLexeme::kHostVariable) return lx.bSpaceBefore ? kSpace : kNone;
  const StringView pt = p.Text(m_statement), ct = lx.Text(m_statement);
  // A comment keeps the line it was on: on a line of its own stays on a line of its own.
  if (lx.IsComment()) return lx.bLineBreakBefore ? kBreak : kSpace;
  if (p.eKind == TSqlLexeme::kBlockComment && lx.bLineBreakBefore) return kBreak;
  if (ct == u")" || ct == u"," || ct == u";" || ct == u"." || pt == u"(" || pt == u".") return kNone;
  if (ct == u"(") {
    // A function call keeps its name and parenthesis together; a keyword before it is apart.
    if (p.eKind == TSqlLexeme::kWord && !lx.bSpaceBefore) return kNone;
    return kSpace;
  }
  // Signs and arithmetic keep the spacing they had (unary minus, "a-1").
  if (ct == u"+" || ct == u"-" || pt == u"+" || pt == u"-" || ct == u"*" || pt == u"*" || ct == u"/" || pt == u"/")
    return lx.bSpaceBefore ? kSpace : kNone;
  if (ct == u":" || pt == u":") return lx.bSpaceBefore ? kSpace : kNone;
  return kSpace;
}

void CSQLFormatter::EmitLexeme(const TSqlLexeme& lx, ESeparator wanted, int caseCode) {
  const StringView text = lx.Text(m_statement);
  ESeparator sep = wanted;
  if (m_pPrevious) {
    const StringView pt = m_pPrevious->Text(m_statement);
    if (m_pPrevious->EndsLine()) sep = kBreak;
    // Never end a line on a terminator or start one with a terminator word: it would count.
    if (sep == kBreak && !m_pPrevious->EndsLine() &&
        (IsTerminatorText(pt) || (IsTerminatorText(text) && m_options.delimiters.strTerminator.size() > 1) ||
         (IsTerminatorText(text) && m_options.delimiters.strTerminator == u"/")))
      sep = kSpace;
    if (sep == kBreak && !m_bLineHasText) sep = kNone;  // already at the start of a line
    if (sep == kNone && !LexemesMayTouch(pt, text, m_options.delimiters.strLineComment,
                                         m_options.delimiters.strBlockComment))
      sep = kSpace;
    if (sep == kNone && m_pPrevious->nEnd != lx.nStart &&
        !LexemesMayTouch(pt, text, m_options.delimiters.strLineComment, m_options.delimiters.strBlockComment))
      sep = kSpace;
  } else {
    sep = kNone;
  }
  if (sep == kBreak) NewLine(m_nBreakColumn >= 0 ? m_nBreakColumn : LineIndent());
  else if (sep == kSpace && m_bLineHasText) m_line.push_back(u' ');
  m_nBreakColumn = -1;
  if (!m_bLineHasText && m_line.empty() && m_pPrevious) m_line.assign(static_cast<std::size_t>(LineIndent()), u' ');
  if (m_bNoCase) caseCode = kCaseNone;
  if (lx.eKind == TSqlLexeme::kWord && caseCode != kCaseNone) {
    m_line.append(ChangeWordCase(text, caseCode, m_options.pStandard.get(), m_options.pUser.get()));
  } else if (lx.eKind == TSqlLexeme::kHostVariable && caseCode != kCaseNone && text.size() > 1 && text[1] != u'"') {
    m_line.push_back(u':');
    m_line.append(ChangeWordCase(text.substr(1), caseCode, m_options.pStandard.get(), m_options.pUser.get()));
  } else {
    m_line.append(text);
  }
  m_bLineHasText = true;
  m_bLineEndsInComment = lx.EndsLine();
  m_pPrevious = &lx;
}

// Lexemes before `pos` that no token laid out: delimiters, operators, comments.
void CSQLFormatter::EmitUpTo(std::size_t pos) {
  while (m_nNext < m_lexemes.size() && m_lexemes[m_nNext].nStart < pos) {
    const TSqlLexeme& lx = m_lexemes[m_nNext++];
    const StringView t = lx.Text(m_statement);
    ESeparator sep = DefaultSeparator(lx);
    if (m_bBreakAfter && !lx.IsComment() && t != u"," && t != u";" && t != u")") {
      sep = kBreak;
      m_bBreakAfter = false;
    }
    if (!lx.IsComment() && t != u")" && t != u",") CaptureListColumn(Column() + (sep == kSpace && m_bLineHasText ? 1 : 0));
    int code = kCaseNone;
    if (lx.eKind == TSqlLexeme::kHostVariable) code = m_options.nVariableCase;
    else if (lx.eKind == TSqlLexeme::kWord)
      code = m_dictionary.FindKeyword(t) ? m_options.nKeywordCase : m_options.nOtherCase;
    if (t == u")") {
      EmitLexeme(lx, sep, code);
      // Blocks left open inside the parentheses close with them.
      while (!m_stack.empty() && m_stack.back().eKind != kParen && m_stack.back().nParenDepth == m_nParenDepth &&
             m_nBlockDepth > 0)
        Pop(kCase);
      Pop(kParen);
      if (m_nInListDepth > m_nParenDepth) m_nInListDepth = -1;
      continue;
    }
    EmitLexeme(lx, sep, code);
    if (t == u"(") {
      Push(kParen);
      m_layout.nBase = Column();
      m_layout.nAlign = 0;
      m_layout.nBlock = 0;
      if (m_bInList) {
        m_nInListDepth = m_nParenDepth;
        m_bInList = false;
      }
    } else if (t == u",") {
      bool brk = false;
      if (m_nInListDepth == m_nParenDepth && m_nInListDepth >= 0) brk = m_options.bBreakInList;
      else if (m_nParenDepth == m_layout.nListDepth) {
        switch (m_nContext) {
          case 2: brk = true; break;
          case 3: brk = m_options.bBreakUpdateList; break;
          case 5: brk = m_options.bBreakColumnList; break;
          case 6: case 7: brk = m_options.bBreakValueList; break;
          case 8: brk = m_options.bBreakSelectList; break;
          case 9: brk = true; break;
          case 11: brk = m_options.bBreakGroupOrderList; break;
          default: break;
        }
      } else if (m_nParenDepth == m_layout.nListDepth + 1 && m_stack.size() > 0 && m_stack.back().eKind == kParen) {
        // The parenthesised column list of INSERT and the rows of VALUES.
        if (m_nContext == 5) brk = m_options.bBreakColumnList;
        if (m_nContext == 6 || m_nContext == 7) brk = m_options.bBreakValueList;
      }
      if (brk) {
        m_bBreakAfter = true;
        m_nBreakColumn = m_nParenDepth == m_layout.nListDepth && m_layout.nListCol >= 0 ? m_layout.nListCol : -1;
      }
    }
  }
}

// --- Keywords ------------------------------------------------------------------------------------

int CSQLFormatter::FormattingContext(const CSQLParser& parser, StringView word) const {
  const int prev = m_nPrevParserContext;
  if (IsAnyOf(word, {u"LEFT", u"RIGHT", u"FULL", u"ON", u"INNER", u"CROSS"}) &&
      (prev == CSQLParser::kTableReferences || prev == CSQLParser::kCorrelation))
    return 10;
  if (IsAnyOf(word, {u"ORDER", u"GROUP"}) && Is(parser.NextWord(), u"BY")) return 11;
  if (Is(word, u"SET") && (prev == CSQLParser::kCorrelation || prev == CSQLParser::kUpdateTarget)) return 3;
  switch (parser.Context()) {
    case CSQLParser::kStatementStart: return 1;
    case CSQLParser::kWithList: return 2;
    case CSQLParser::kInsertColumns: return 5;
    case CSQLParser::kValuesList: return m_bInsert ? 6 : 7;
    case CSQLParser::kSelectList: return 8;
    case CSQLParser::kTableReferences: case CSQLParser::kCorrelation: return 9;
    case CSQLParser::kGroupOrderList: return 11;
    default: break;
  }
  if (parser.State().bSet) return 3;
  return 0;
}

const TKeyword* CSQLFormatter::Gate(const TKeyword* kw, int fctx, StringView previous, StringView next) const {
  if (!kw) return nullptr;
  if (kw->OnlyInContext() != 0 && kw->OnlyInContext() != fctx) return nullptr;
  if (kw->NotInContext() != 0 && kw->NotInContext() == fctx) return nullptr;
  bool needsPositive = false;
  for (const TKeywordRelation& r : kw->relations) {
    if (!r.pEntry) continue;
    const StringView w = r.pEntry->strWord;
    const bool holds = (r.nCode == 1 || r.nCode == 2) ? EqualsNoCase(previous, w) : EqualsNoCase(next, w);
    if (r.nCode == 1 || r.nCode == 3) {
      if (holds) return kw;
      needsPositive = true;
    } else if (holds) {
      return nullptr;
    }
  }
  return needsPositive ? nullptr : kw;
}

void CSQLFormatter::OnComment(CSQLParser&) {}

void CSQLFormatter::OnToken(CSQLParser& parser) {
  const CTokenScanner::TToken& tok = parser.Token();
  const StringView word = parser.TokenText();
  if (word.empty()) {
    m_nPrevParserContext = parser.Context();
    return;
  }
  EmitUpTo(tok.nStart);
  if (m_nNext >= m_lexemes.size() || m_lexemes[m_nNext].nStart != tok.nStart) {
    m_nPrevParserContext = parser.Context();
    return;  // inside a lexeme already written (the rest of a number or a string)
  }
  const TSqlLexeme& lx = m_lexemes[m_nNext];
  const int fctx = FormattingContext(parser, word);
  const bool isWord = lx.eKind == TSqlLexeme::kWord && lx.nEnd == tok.nEnd;
  const TKeyword* raw = isWord ? m_dictionary.FindKeyword(word) : nullptr;
  const TKeyword* kw = Gate(raw, fctx, parser.PreviousToken(), parser.NextWord());
  int breaks = kw ? kw->LineBreaks() : 0;
  int layout = kw ? kw->LayoutClass() : 0;
  const StringView prev = parser.PreviousToken();
  const StringView next = parser.NextWord();
  if (isWord) {
    if ((Is(word, u"INSERT") && !Is(next, u"INTO")) || (Is(word, u"DELETE") && !Is(next, u"FROM"))) breaks &= ~2;
    if (Is(word, u"DELETE") && Is(prev, u"ON")) breaks = layout = 0;
    if (Is(word, u"INSERT")) m_bInsert = true;
    if (IsAnyOf(word, {u"TRUNCATE", u"RENAME", u"LOCK", u"RUNSTATS"}) && IsAnyOf(next, {u"TABLE", u"ON"})) breaks |= 1;
    if ((Is(word, u"FOR") && IsAnyOf(next, {u"UPDATE", u"FETCH", u"READ", u"EACH"})) ||
        (Is(word, u"WITH") && IsAnyOf(next, {u"CS", u"NC", u"RR", u"RS", u"UR", u"NO", u"READ"}))) {
      breaks = 1;
      layout = 8;
    }
    if (Is(word, u"SET") && kw &&
        IsAnyOf(prev, {u"RESULT", u"SQLEXCEPTION", u"SQLWARNING", u"SESSION", u"FOUND", u"DELETE"}))
      breaks &= ~1;
    if (Is(word, u"IN") && Is(next, u"") && parser.Delimiter() == u'(') m_bInList = true;
    if (Is(word, u"IN") && parser.Delimiter() == u'(') m_bInList = true;
    if (Is(word, u"END") && m_nBlockDepth == 0) layout = 0;  // unbalanced END pops nothing
  }
  // Inside a CASE, WHEN and ELSE align under the column after CASE.
  const bool inCase = !m_stack.empty() && m_stack.back().eKind == kCase && m_layout.nCaseCol >= 0 &&
                      m_stack.back().nParenDepth == m_nParenDepth;
  ESeparator sep = DefaultSeparator(lx);
  if (m_bBreakAfter) {
    sep = kBreak;
    m_bBreakAfter = false;
  }
  const bool afterParen = m_pPrevious && m_pPrevious->Text(m_statement) == u"(";
  int column = -1;  // where a break puts the word
  if (inCase && IsAnyOf(word, {u"WHEN", u"ELSE"})) {
    sep = kBreak;
    column = m_layout.nCaseCol;
    layout = 0;
  } else if (layout == 3 || layout == 4) {
    m_nEndColumn = -1;
    Pop(kBlock);
    sep = kBreak;
    column = m_nEndColumn >= 0 ? m_nEndColumn : LineIndent();
  } else if ((breaks & 1) && !afterParen) {
    sep = kBreak;
  }
  if (layout == 8 || layout == 9) {
    if (sep == kBreak || (breaks & 1)) {
      sep = afterParen ? sep : kBreak;
      const int align = m_layout.nAlign > 0 ? m_layout.nAlign : m_layout.nBase + m_layout.nBlock;
      column = std::max(align - 1 - static_cast<int>(word.size()), m_layout.nBase + m_layout.nBlock);
    }
  }
  if (sep == kBreak && column < 0) column = (layout == 5 || layout == 6) ? m_layout.nBase + m_layout.nBlock : LineIndent();
  // Write the word.
  int code = m_options.nOtherCase;
  if (raw) code = m_options.nKeywordCase;
  else if (parser.Context() == CSQLParser::kCorrelation && !parser.Objects().empty() &&
           parser.Objects().back()->m_strName == word && parser.Objects().back()->m_nDeclaredPos != static_cast<std::int64_t>(tok.nStart))
    code = m_options.nAliasCase;
  else if (lx.eKind == TSqlLexeme::kHostVariable || (!word.empty() && word[0] == u'@'))
    code = m_options.nVariableCase;
  if (m_bBreakAfter == false && m_nBreakColumn >= 0 && sep == kBreak && column == LineIndent()) column = m_nBreakColumn;
  m_nBreakColumn = -1;
  if (sep == kBreak && m_bLineHasText && m_pPrevious && !IsTerminatorText(m_pPrevious->Text(m_statement))) {
    NewLine(column);
    sep = kNone;
  } else if (sep == kBreak && !m_bLineHasText && m_pPrevious) {
    m_line.assign(static_cast<std::size_t>(std::max(column, 0)), u' ');
    sep = kNone;
  }
  const int wordColumn = Column() + ((sep == kSpace && m_bLineHasText) ? 1 : 0);
  ++m_nNext;
  if (layout != 7 && layout != 6 && layout != 8 && layout != 9) CaptureListColumn(wordColumn);
  EmitLexeme(lx, sep, code);
  // The spelling of title and camel case keywords comes from the dictionary.
  if (raw && (m_options.nKeywordCase == kCaseTitle || m_options.nKeywordCase == kCaseCamel) &&
      EqualsNoCase(raw->strWord, word)) {
    String spelled = raw->strWord;
    if (m_options.nKeywordCase == kCaseCamel && !spelled.empty()) spelled[0] = ToLowerAscii(spelled[0]);
    m_line.replace(m_line.size() - word.size(), word.size(), spelled);
  }
  // Layout effects.
  switch (layout) {
    case 1: case 4:
      Push(kBlock, wordColumn);
      m_layout.nBlock += kIndentStep;
      m_layout.nAlign = 0;
      break;
    case 2:
      Push(kCase, wordColumn);
      m_layout.nCaseCol = wordColumn + static_cast<int>(word.size()) + 1;
      break;
    case 5:
      if (m_stack.empty() || m_stack.back().eKind != kParen) m_layout.nBase = wordColumn - m_layout.nBlock;
      m_layout.nAlign = 0;
      break;
    case 6:
      m_layout.nAlign = wordColumn + static_cast<int>(word.size()) + 1;
      m_layout.nListDepth = m_nParenDepth;
      m_layout.nListCol = -1;
      m_bCapture = true;
      break;
    case 8: case 9:
      m_layout.nListDepth = m_nParenDepth;
      m_layout.nListCol = -1;
      m_bCapture = true;
      break;
    default: break;
  }
  if (breaks & 2) m_bBreakAfter = true;
  m_nContext = FormattingContext(parser, u"");
  if (m_nContext == 1) m_nContext = 0;
  m_nPrevParserContext = parser.Context();
}

// --- Statements ----------------------------------------------------------------------------------

void CSQLFormatter::FormatStatement(StringView statement) {
  m_statement = statement;
  m_lexemes = ReadSqlLexemes(statement, m_options.delimiters.strLineComment, m_options.delimiters.strBlockComment);
  m_nNext = 0;
  m_pPrevious = nullptr;
  m_layout = {};
  m_layout.nBase = Column();
  m_stack.clear();
  m_nParenDepth = m_nBlockDepth = 0;
  m_nContext = 0;
  m_nPrevParserContext = 0;
  m_bInList = false;
  m_nInListDepth = -1;
  m_bBreakAfter = false;
  m_bInsert = false;
  m_bCapture = false;
  m_nBreakColumn = -1;
  // XQuery is case-sensitive: its words keep their case.
  m_bNoCase = !m_lexemes.empty() && m_lexemes[0].eKind == TSqlLexeme::kWord &&
              EqualsNoCase(m_lexemes[0].Text(statement), u"XQUERY");
  for (std::size_t i = 0; i < m_lexemes.size() && !m_bNoCase; ++i) {
    if (m_lexemes[i].IsComment()) continue;
    m_bNoCase = m_lexemes[i].eKind == TSqlLexeme::kWord && EqualsNoCase(m_lexemes[i].Text(statement), u"XQUERY");
    break;
  }
  if (m_bNoCase) {
    // XQuery is another language: its text is kept exactly as it stands.
    statement = statement.substr(0, m_lexemes.back().nEnd);
    m_line.append(statement);
    m_bLineHasText = true;
    m_bLineEndsInComment = m_lexemes.back().EndsLine();
    m_nNext = m_lexemes.size();
    m_pPrevious = nullptr;
    return;
  }
  m_parser.Parse(statement, *this, 0, true);
  // Whatever the parser did not reach (it stopped early) is written with plain spacing.
  EmitUpTo(statement.size());
  m_pPrevious = nullptr;
}

String CSQLFormatter::FormatText(StringView text) {
  m_result.clear();
  m_pending.clear();
  m_line.clear();
  m_bLineHasText = false;
  String xml;
  if (LooksLikeXml(text) && FormatXml(text, xml)) return xml;
  CTokenScanner statements(TScannerConfig::Statements(m_options.delimiters));
  statements.SetText(text);
  CTokenScanner::TToken tok;
  std::size_t pos = 0;
  while (statements.NextToken(tok)) {
    std::size_t end = tok.nEnd;
    while (end > tok.nStart && IsSpace(text[end - 1])) --end;
    // The text between statements (blank lines) is kept.
    StringView gap = text.substr(pos, tok.nStart - pos);
    for (char16_t c : gap) {
      if (c == u'\n' || c == u'\r') {
        // One line break per line end of the gap.
      }
    }
    {
      String g;
      AppendCrLf(g, gap);
      m_bKeepBlanks = true;  // the gap may lie inside a comment the statements do not see
      std::size_t i = 0;
      while (i < g.size()) {
        const std::size_t nl = g.find(u"\r\n", i);
        if (nl == String::npos) {
          m_line.append(g.substr(i));
          break;
        }
        m_line.append(g.substr(i, nl - i));
        CloseLine();
        i = nl + 2;
      }
      m_bKeepBlanks = false;
    }
    if (end > tok.nStart) FormatStatement(text.substr(tok.nStart, tok.nEnd - tok.nStart));
    pos = tok.nEnd;
    if (tok.bTerminator) {
      StringView between = text.substr(end, tok.nDelimiter - end);
      if (between.find_first_of(u"\r\n") != StringView::npos || m_bLineEndsInComment) CloseLine();
      else if (!between.empty() && m_bLineHasText) m_line.push_back(u' ');
      StringView term = text.substr(tok.nDelimiter, tok.nDelimiterLength);
      const TKeyword* kw = m_dictionary.FindKeyword(term);
      if (kw && !term.empty() && ((term[0] >= u'A' && term[0] <= u'Z') || (term[0] >= u'a' && term[0] <= u'z')))
        m_line.append(ChangeWordCase(term, m_options.nKeywordCase, m_options.pStandard.get(), m_options.pUser.get()));
      else
        m_line.append(term);
      m_bLineHasText = true;
      pos = tok.nDelimiter + tok.nDelimiterLength;
    }
  }
  String tail;
  AppendCrLf(tail, text.substr(pos));
  std::size_t i = 0;
  while (i < tail.size()) {
    const std::size_t nl = tail.find(u"\r\n", i);
    if (nl == String::npos) {
      m_line.append(tail.substr(i));
      break;
    }
    m_line.append(tail.substr(i, nl - i));
    CloseLine();
    i = nl + 2;
  }
  if (!m_bLineEndsInComment) TrimRight(m_line);
  // Close the last line and append the window.
  for (const String& l : m_pending) m_result.append(l).append(u"\r\n");
  m_pending.clear();
  m_result.append(m_line);
  m_line.clear();
  return std::move(m_result);
}

// --- Unformat ------------------------------------------------------------------------------------

String Unformat(StringView text, const TScriptDelimiters& delimiters) {
  String out;
  CTokenScanner statements(TScannerConfig::Statements(delimiters));
  statements.SetText(text);
  CTokenScanner::TToken tok;
  const StringView term = delimiters.strTerminator;
  const bool termAlone = term.size() >= 2 || term == u"/";
  while (statements.NextToken(tok)) {
    StringView stmt = tok.Text(text);
    const auto lexemes = ReadSqlLexemes(stmt, delimiters.strLineComment, delimiters.strBlockComment);
    if (!out.empty() && out.back() != u'\n') out.append(u"\r\n");
    const TSqlLexeme* prev = nullptr;
    for (const TSqlLexeme& lx : lexemes) {
      const StringView t = lx.Text(stmt);
      if (prev) {
        const StringView pt = prev->Text(stmt);
        if (prev->EndsLine()) {
          out.append(u"\r\n");
        } else if (lx.bSpaceBefore) {
          const bool drop = pt == u"(" || t == u")" || t == u"," || t == u";";
          if (!drop || !LexemesMayTouch(pt, t, delimiters.strLineComment, delimiters.strBlockComment)) out.push_back(u' ');
        }
      }
      out.append(t);
      prev = &lx;
    }
    if (tok.bTerminator) {
      StringView terminator = text.substr(tok.nDelimiter, tok.nDelimiterLength);
      if (termAlone || (prev && prev->EndsLine())) out.append(u"\r\n");
      else if (prev && tok.nDelimiter > 0 && IsSpace(text[tok.nDelimiter - 1])) out.push_back(u' ');
      out.append(terminator);
    } else if (prev && prev->EndsLine() && !prev->bUnclosed) {
      out.append(u"\r\n");
    }
  }
  // A final line end, unless the text ends inside a string or comment that would take it in.
  const auto last = ReadSqlLexemes(out, delimiters.strLineComment, delimiters.strBlockComment);
  if (!out.empty() && out.back() != u'\n' && (last.empty() || (!last.back().bUnclosed && !last.back().bOpenAtLineEnd)))
    out.append(u"\r\n");
  return out;
}

// --- The database object's entry -----------------------------------------------------------------

bool TransformSQL(String& text, int type, const TOptions& options) {
  TFormatOptions fo = TFormatOptions::FromOptions(options);
  switch (type) {
    case 1:
      text = Unformat(text, fo.delimiters);
      return true;
    case 2: {
      const TKeywordCaseConverter convert = KeywordCaseConverter(fo.nKeywordCase <= 2 ? fo.nKeywordCase : 0);
      CSQLFormatter formatter(fo, GetDb2Keywords(convert));
      text = formatter.FormatText(text);
      return true;
    }
    case 4: case 5: case 6: {
      // Comment operations over whole lines: 4 comments, 5 uncomments, 6 toggles by the first line.
      const StringView opener = options.strLineComment.empty() ? StringView(u"--") : StringView(options.strLineComment);
      std::vector<StringView> lines;
      std::size_t i = 0;
      while (true) {
        const std::size_t nl = text.find(u'\n', i);
        lines.push_back(StringView(text).substr(i, nl == String::npos ? String::npos : nl - i));
        if (nl == String::npos) break;
        i = nl + 1;
      }
      auto commented = [&](StringView line) {
        StringView t = line;
        while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
        return t.substr(0, opener.size()) == opener;
      };
      const bool comment = type == 4 || (type == 6 && !commented(lines.front()));
      String out;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        StringView line = lines[k];
        if (comment) {
          out.append(opener).append(line);
        } else if (commented(line)) {
          const std::size_t at = line.find(opener);
          out.append(line.substr(0, at)).append(line.substr(at + opener.size()));
        } else {
          out.append(line);
        }
        if (k + 1 < lines.size()) out.push_back(u'\n');
      }
      text = std::move(out);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace morvane
