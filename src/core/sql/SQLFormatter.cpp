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
  f.delimiters = TScriptDelimiters::FromOptions(o);
  const auto needs = [&](int code) { return code == kCaseTitle || code == kCaseCamel; };
  if (needs(f.nKeywordCase) || needs(f.nAliasCase) || needs(f.nVariableCase) || needs(f.nOtherCase)) {
    f.pStandard = GetCaseDictionary(o.strStandardDictionary, false);
    f.pUser = GetCaseDictionary(o.strUserDictionary, true);
  }
  return f;
}

CSQLFormatter::CSQLFormatter(const TFormatOptions& options, const CKeywordDictionary& dictionary)
    : m_options(options), m_strTerminator(options.delimiters.strTerminator), m_dictionary(dictionary),
      m_parser(options.delimiters) {}

bool CSQLFormatter::IsTerminatorText(StringView t) const {
  return !m_strTerminator.empty() && EqualsNoCase(t, m_strTerminator);
}

// --- Output --------------------------------------------------------------------------------------

void CSQLFormatter::CloseLine() {
  if (!m_bLineEndsInComment && !m_bKeepBlanks) TrimRight(m_line);
  m_bLineEndsInComment = false;
  m_pending.push_back(std::move(m_line));
  m_line.clear();
  m_bLineHasText = false;
  m_bIndented = false;
  if (m_pending.size() >= kPendingLines) {
    for (const String& l : m_pending) m_result.append(l).append(u"\r\n");
    m_pending.clear();
  }
}

void CSQLFormatter::NewLine(int column) {
  CloseLine();
  m_line.assign(static_cast<std::size_t>(std::max(column, 0)), u' ');
  m_bIndented = true;
}

bool CSQLFormatter::Push(EEntry kind, int openColumn, bool isIf) {
  if (kind == kParen) ++m_nParenDepth;
  if (kind != kParen) ++m_nBlockDepth;
  // Deeper nesting keeps the layout it has: the indentation stops growing there.
  if (static_cast<int>(m_stack.size()) >= kMaxSavedStates) return false;
  m_stack.push_back({m_layout, kind, m_nParenDepth, m_nBlockDepth, openColumn, isIf});
  return true;
}

// The first item of a list starts at `column`: following items line up under it.
void CSQLFormatter::CaptureListColumn(int column) {
  if (!m_bCapture) return;
  m_layout.nContent = 0;
  m_layout.nContent = column - m_layout.Indent();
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
        (IsTerminatorText(pt) || (IsTerminatorText(text) && m_strTerminator.size() > 1) ||
         (IsTerminatorText(text) && m_strTerminator == u"/")))
      sep = kSpace;
    if (sep == kBreak && !m_bLineHasText) sep = kNone;  // already at the start of a line
    if (sep == kNone && !LexemesMayTouch(pt, text, m_options.delimiters.strLineComment,
                                         m_options.delimiters.strBlockComment))
      sep = kSpace;
  } else {
    sep = kNone;
  }
  if (sep == kBreak) NewLine(m_nBreakColumn >= 0 ? m_nBreakColumn : LineIndent());
  else if (sep == kSpace && m_bLineHasText) m_line.push_back(u' ');
  m_nBreakColumn = -1;
  if (!m_bLineHasText && !m_bIndented && m_line.empty() && m_pPrevious) {
    m_line.assign(static_cast<std::size_t>(LineIndent()), u' ');
  }
  m_bIndented = true;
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

// A comma of the list being laid out: a break after it where the list's option asks for one.
void CSQLFormatter::OnComma() {
  bool brk = false;
  if (m_nDefinitionDepth >= 0 && m_nParenDepth == m_nDefinitionDepth) {
    m_nItemWords = 0;
    m_bItemIsConstraint = false;
    if (!m_options.bBreakBeforeComma) m_bBreakAfter = true;
    return;
  }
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
  } else if (m_nParenDepth == m_layout.nListDepth + 1 && !m_stack.empty() && m_stack.back().eKind == kParen) {
    // The parenthesised column list of INSERT and the rows of VALUES.
    if (m_nContext == 5) brk = m_options.bBreakColumnList;
    if (m_nContext == 6 || m_nContext == 7) brk = m_options.bBreakValueList;
  }
  if (brk) m_bBreakAfter = true;
}

// Lexemes before `pos` that no token laid out: delimiters, operators, comments.
void CSQLFormatter::EmitUpTo(std::size_t pos) {
  while (m_nNext < m_lexemes.size() && m_lexemes[m_nNext].nStart < pos) {
    const TSqlLexeme& lx = m_lexemes[m_nNext++];
    const StringView t = lx.Text(m_statement);
    ESeparator sep = DefaultSeparator(lx);
    const bool definitionLevel = m_nDefinitionDepth >= 0 && m_nParenDepth == m_nDefinitionDepth;
    if (m_bBreakAfter && !lx.IsComment() && t != u"," && t != u";" && (t != u")" || definitionLevel)) {
      sep = kBreak;
      m_bBreakAfter = false;
    }
    if (t == u"," && definitionLevel && m_options.bBreakBeforeComma) {
      // The comma starts the next item's line, two columns before the names.
      sep = kBreak;
      m_nBreakColumn = std::max(m_nDefinitionIndent + kIndentStep - 2, 0);
    }
    if (t == u")" && definitionLevel) {
      sep = kBreak;
      m_nBreakColumn = m_nDefinitionIndent;
    }
    if (!lx.IsComment() && t != u")" && t != u",") CaptureListColumn(Column() + (sep == kSpace && m_bLineHasText ? 1 : 0));
    int code = kCaseNone;
    if (lx.eKind == TSqlLexeme::kHostVariable) code = m_options.nVariableCase;
    else if (lx.eKind == TSqlLexeme::kWord)
      code = m_dictionary.FindKeyword(t) ? m_options.nKeywordCase : m_options.nOtherCase;
    if (t == u")") {
      EmitLexeme(lx, sep, code);
      if (definitionLevel) m_nDefinitionDepth = -1;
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
      const int openerIndent = m_layout.Indent();
      if (!Push(kParen)) {
        m_bInList = false;
        continue;
      }
      m_layout.nBase = Column();
      m_layout.nContent = m_layout.nContinuation = m_layout.nAlign = m_layout.nBlock = 0;
      if (m_bInList) {
        m_nInListDepth = m_nParenDepth;
        m_bInList = false;
      }
      if (m_bDefinitionListNext && m_nDefinitionDepth < 0) {
        m_bDefinitionListNext = false;
        const bool empty = m_nNext < m_lexemes.size() && m_lexemes[m_nNext].Text(m_statement) == u")";
        if (!empty) {
          // A parameter or column-definition list: one item a line, one step in.
          m_nDefinitionDepth = m_nParenDepth;
          m_nDefinitionIndent = openerIndent;
          m_layout.nBase = openerIndent + kIndentStep;
          m_layout.nListDepth = -1;
          m_nItemWords = 0;
          m_bItemIsConstraint = false;
          m_bBreakAfter = true;
        }
      }
    } else if (t == u",") {
      OnComma();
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
  // The SET of a MERGE branch's UPDATE.
  if (Is(word, u"SET") && m_bMerge && Is(parser.PreviousToken(), u"UPDATE")) return 3;
  if (m_bWithList && m_nParenDepth == 0) return 2;
  if (Is(parser.PreviousToken(), u":")) return 1;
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
  if (parser.State().bSet || m_bMergeSet) return 3;
  return 0;
}

// The dictionary's gates: the contexts in which alone (or never) the word's attributes apply,
// then its relations in list order. `positiveMissing` tells that only the lack of a required
// neighbour (codes 1 and 3) rejected them.
const TKeyword* CSQLFormatter::Gate(const TKeyword* kw, int fctx, StringView previous, StringView next,
                                    bool& positiveMissing) const {
  positiveMissing = false;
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
  positiveMissing = needsPositive;
  return needsPositive ? nullptr : kw;
}

void CSQLFormatter::OnComment(CSQLParser&) {}

// A statement inside the text (after ";" in a block) starts at the block's base again.
void CSQLFormatter::OnStatementEnd(CSQLParser&, bool&) {
  m_layout.nContent = m_layout.nContinuation = m_layout.nAlign = 0;
  m_layout.nListDepth = m_nParenDepth;
  for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
    if (it->eKind == kBlock) {
      m_layout.nBase = it->layout.nBase;
      break;
    }
    if (it->eKind == kParen) break;
  }
  m_bCapture = false;
  m_bInsert = false;
  m_bMerge = m_bMergeSet = false;
  m_bWithList = false;
  m_bDefinitionName = m_bDefinitionListNext = false;
  m_strFirstWord.clear();
}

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
  const StringView prev = parser.PreviousToken();
  const StringView next = parser.NextWord();
  const TKeyword* raw = isWord ? m_dictionary.FindKeyword(word) : nullptr;
  bool positiveMissing = false;
  const TKeyword* kw = Gate(raw, fctx, prev, next, positiveMissing);
  int breaks = kw ? kw->LineBreaks() : 0;
  int layout = kw ? kw->LayoutClass() : 0;
  const bool statementWord = m_strFirstWord.empty() && m_nParenDepth == 0;
  if (statementWord && (isWord || lx.eKind == TSqlLexeme::kQuoted)) m_strFirstWord.assign(word);
  const bool inCaseNow = !m_stack.empty() && m_stack.back().eKind == kCase && m_layout.nCaseCol >= 0 &&
                         m_stack.back().nParenDepth == m_nParenDepth;
  const bool inIfBlock = !m_stack.empty() && m_stack.back().eKind == kBlock && m_stack.back().bIf &&
                         m_stack.back().nParenDepth == m_nParenDepth;
  bool mergeBranch = false;   // WHEN [NOT] MATCHED or ELSE of a MERGE: at the MERGE's level
  bool mergeAction = false;   // THEN INSERT, UPDATE or DELETE: one step in
  bool endsBlock = false;     // ELSE of an IF: closes the block before it
  bool opensIfBlock = false;  // IF, ELSEIF, ELSE: a block that ELSE and ELSEIF continue
  bool elseBeforeBegin = false;  // ELSE BEGIN: the BEGIN indents its block
  if (isWord && raw) {  // the special cases are all dictionary words
    // INSERT without INTO and DELETE without FROM keep their layout but lose the break after.
    if (raw && !kw && positiveMissing && IsAnyOf(word, {u"INSERT", u"DELETE"})) {
      kw = raw;
      breaks = raw->LineBreaks();
      layout = raw->LayoutClass();
    }
    if ((Is(word, u"INSERT") && !Is(next, u"INTO")) || (Is(word, u"DELETE") && !Is(next, u"FROM"))) breaks &= ~2;
    if (Is(word, u"DELETE") && Is(prev, u"ON")) breaks = layout = 0;
    if (Is(word, u"INSERT") && kw) m_bInsert = true;
    if (IsAnyOf(word, {u"TRUNCATE", u"RENAME", u"LOCK", u"RUNSTATS"}) && IsAnyOf(next, {u"TABLE", u"ON"})) breaks |= 1;
    if ((Is(word, u"FOR") && IsAnyOf(next, {u"UPDATE", u"FETCH", u"READ", u"EACH"})) ||
        (Is(word, u"WITH") && IsAnyOf(next, {u"CS", u"NC", u"RR", u"RS", u"UR", u"NO", u"READ"}))) {
      breaks = 1;
      layout = 8;
    }
    // SET starts its line (an assignment, SET SCHEMA...), except where it continues a clause.
    if (Is(word, u"SET") && raw) {
      if (IsAnyOf(prev, {u"RESULT", u"SQLEXCEPTION", u"SQLWARNING", u"SESSION", u"FOUND", u"DELETE"})) {
        breaks &= ~1;
        if (layout == 8) layout = 0;
      } else if (!kw) {
        breaks = 1;
        layout = 5;
      }
    }
    if (Is(word, u"IN") && parser.Delimiter() == u'(') m_bInList = true;
    if (Is(word, u"END") && m_nBlockDepth == 0) layout = 0;  // unbalanced END pops nothing
    if (layout == 1 && Is(word, u"IF")) opensIfBlock = true;
    if (Is(word, u"ELSEIF") && layout == 4) opensIfBlock = true;
    if (Is(word, u"ELSE") && inIfBlock && !inCaseNow) {
      // ELSE of an IF continues its block like ELSEIF; before BEGIN the BEGIN opens the block.
      endsBlock = true;
      layout = 4;
      opensIfBlock = true;
      elseBeforeBegin = Is(next, u"BEGIN");
      breaks = 1;
    }
    // MERGE: WHEN [NOT] MATCHED (and ELSE IGNORE) start a branch at the MERGE's level, THEN
    // INSERT, UPDATE or DELETE continues it one step in.
    if (Is(word, u"MERGE") && parser.State().bMerge && statementWord) {
      m_bMerge = true;
    }
    if (m_bMerge && m_nParenDepth == 0 && !inCaseNow &&
        ((Is(word, u"WHEN") && IsAnyOf(next, {u"MATCHED", u"NOT"})) || Is(word, u"ELSE"))) {
      mergeBranch = true;
      m_bMergeSet = false;
      breaks = 1;
      layout = 6;
    }
    if (m_bMerge && m_nParenDepth == 0 && Is(word, u"THEN") && IsAnyOf(next, {u"INSERT", u"UPDATE", u"DELETE"}))
      mergeAction = true;
    if (m_bMergeSet && IsAnyOf(word, {u"WHERE", u"WHEN", u"ELSE"})) m_bMergeSet = false;
    if (m_bMerge && Is(word, u"SET") && fctx == 3) m_bMergeSet = true;
  }
  // The WITH list of common table expressions runs from WITH to the statement's own verb.
  if (isWord && m_nParenDepth == 0) {
    if (statementWord && Is(word, u"WITH") &&
        !IsAnyOf(next, {u"DEFAULT", u"REPLACE", u"PROCEDURE", u"READ", u"NO", u"COMPARISONS"})) {
      m_bWithList = true;
      if (raw && raw->OnlyInContext() == 2) {
        breaks = raw->LineBreaks();
        layout = raw->LayoutClass();
      }
    } else if (m_bWithList && IsAnyOf(word, {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"VALUES", u"MERGE"})) {
      m_bWithList = false;
    }
  }
  // A label ("L1: LOOP") starts its statement's line.
  if (isWord && !kw && m_nNext + 1 < m_lexemes.size() && m_lexemes[m_nNext + 1].Text(m_statement) == u":" &&
      m_lexemes[m_nNext + 1].eKind == TSqlLexeme::kPunctuation &&
      (m_lexemes[m_nNext + 1].nEnd == m_statement.size() || IsSpace(m_statement[m_lexemes[m_nNext + 1].nEnd]))) {
    breaks |= 1;
    layout = 5;
  }
  // Parameter and column-definition lists: the name after PROCEDURE, FUNCTION or TABLE of a
  // definition, and the column list of RETURNS TABLE, open one when "(" follows.
  if (m_nParenDepth == 0 && isWord && IsAnyOf(m_strFirstWord, {u"CREATE", u"DECLARE"})) {
    if (m_bDefinitionName) {
      m_bDefinitionName = false;
      StringView rest = parser.LookAhead();
      std::size_t i = 0;
      while (i < rest.size() && IsSpace(rest[i])) ++i;
      if (parser.Delimiter() == u'(' || (i < rest.size() && rest[i] == u'(')) m_bDefinitionListNext = true;
    } else if (IsAnyOf(word, {u"PROCEDURE", u"FUNCTION"}) ||
               (Is(word, u"TABLE") && !Is(prev, u"RETURNS") && !IsAnyOf(next, {u"FUNCTION"}))) {
      m_bDefinitionName = true;
    } else if (Is(word, u"TABLE") && Is(prev, u"RETURNS")) {
      m_bDefinitionListNext = true;
    }
  }
  // Inside a CASE, WHEN and ELSE align under the column after CASE.
  const bool inCase = inCaseNow;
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
  } else if (mergeBranch) {
    m_layout = m_mergeLayout;
    sep = kBreak;
    column = m_layout.nBase + m_layout.nBlock;
  } else if (layout == 3 || layout == 4 || endsBlock) {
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
      int align = m_layout.AlignColumn();
      // Inside a CASE a condition word lines up with the conditions of its WHEN.
      if (layout == 9 && inCase && !Is(word, u"ELSE")) align = m_layout.nCaseCol + 5;
      column = std::max(align - 1 - static_cast<int>(word.size()), m_layout.nBase + m_layout.nBlock);
    }
  }
  // A label ("L1: LOOP") keeps its statement on its line; the block it opens ends under the label.
  int openColumn = -1;
  if (m_pPrevious && m_pPrevious->Text(m_statement) == u":" && m_nNext >= 2 &&
      m_lexemes[m_nNext - 2].eKind == TSqlLexeme::kWord && column < 0 && !m_pPrevious->EndsLine()) {
    if (sep == kBreak) sep = kSpace;
    const std::size_t first = m_line.find_first_not_of(u' ');
    openColumn = first == String::npos ? 0 : static_cast<int>(first);
  }
  if (sep == kBreak && column < 0)
    column = (layout == 1 || layout == 5 || layout == 6) ? m_layout.nBase + m_layout.nBlock : LineIndent();
  // Write the word.
  int code = m_options.nOtherCase;
  // The case follows the lexeme (a token can run on into a quote: NAME"x").
  const TKeyword* spelledAs = raw;
  if (!raw && lx.eKind == TSqlLexeme::kWord) spelledAs = m_dictionary.FindKeyword(lx.Text(m_statement));
  if (spelledAs) code = m_options.nKeywordCase;
  else if (parser.Context() == CSQLParser::kCorrelation && !parser.Objects().empty() &&
           parser.Objects().back()->m_strName == word &&
           parser.Objects().back()->m_nDeclaredPos != static_cast<std::int64_t>(tok.nStart))
    code = m_options.nAliasCase;
  else if (lx.eKind == TSqlLexeme::kHostVariable || (!word.empty() && word[0] == u'@'))
    code = m_options.nVariableCase;
  m_nBreakColumn = -1;
  if (sep == kBreak && m_bLineHasText && m_pPrevious && !IsTerminatorText(m_pPrevious->Text(m_statement))) {
    NewLine(column);
    sep = kNone;
  } else if (sep == kBreak && !m_bLineHasText && m_pPrevious) {
    m_line.assign(static_cast<std::size_t>(std::max(column, 0)), u' ');
    m_bIndented = true;
    sep = kNone;
  }
  // The data type after a name in a definition list starts at column 20.
  bool padType = false;
  if (m_nDefinitionDepth >= 0 && m_nParenDepth == m_nDefinitionDepth &&
      (isWord || lx.eKind == TSqlLexeme::kQuoted)) {
    if (m_nItemWords == 0 && IsAnyOf(word, {u"IN", u"OUT", u"INOUT"}) && isWord) {
      // the parameter's mode comes before its name
    } else {
      ++m_nItemWords;
      if (m_nItemWords == 1)
        m_bItemIsConstraint = IsAnyOf(word, {u"CONSTRAINT", u"PRIMARY", u"FOREIGN", u"UNIQUE", u"CHECK", u"LIKE",
                                             u"PERIOD", u"REFERENCES"});
      else if (m_nItemWords == 2 && !m_bItemIsConstraint && sep == kSpace && m_bLineHasText && Column() < 20)
        padType = true;
    }
  }
  if (padType) {
    if (Column() < 19) m_line.append(static_cast<std::size_t>(19 - Column()), u' ');
  }
  const int wordColumn = Column() + ((sep == kSpace && m_bLineHasText) ? 1 : 0);
  ++m_nNext;
  if (layout != 7 && layout != 6 && layout != 8 && layout != 9) CaptureListColumn(wordColumn);
  EmitLexeme(lx, sep, code);
  // The spelling of title and camel case keywords comes from the dictionary.
  if (spelledAs && (m_options.nKeywordCase == kCaseTitle || m_options.nKeywordCase == kCaseCamel) &&
      EqualsNoCase(spelledAs->strWord, lx.Text(m_statement)) && !m_bNoCase) {
    const StringView written = lx.Text(m_statement);
    String spelled = spelledAs->strWord;
    if (m_options.nKeywordCase == kCaseCamel && !spelled.empty()) spelled[0] = ToLowerAscii(spelled[0]);
    m_line.replace(m_line.size() - written.size(), written.size(), spelled);
  }
  // Layout effects.
  switch (layout) {
    case 1: case 4:
      if (!Push(kBlock, openColumn >= 0 ? openColumn : wordColumn, opensIfBlock)) break;
      if (!elseBeforeBegin) m_layout.nBlock += kIndentStep;
      m_layout.nAlign = m_layout.nContent = m_layout.nContinuation = 0;
      break;
    case 2:
      if (!Push(kCase, wordColumn)) break;
      m_layout.nCaseCol = wordColumn + static_cast<int>(word.size()) + 1;
      break;
    case 5:
      if (m_stack.empty() || m_stack.back().eKind != kParen) m_layout.nBase = wordColumn - m_layout.nBlock;
      m_layout.nAlign = m_layout.nContent = m_layout.nContinuation = 0;
      break;
    case 6:
      m_layout.nAlign = wordColumn + static_cast<int>(word.size()) + 1 - m_layout.nBase - m_layout.nBlock;
      m_layout.nContent = m_layout.nContinuation = 0;
      m_layout.nListDepth = m_nParenDepth;
      m_bCapture = true;
      break;
    case 7:
      m_layout.nContinuation += static_cast<int>(word.size()) + 1;
      break;
    case 8: case 9:
      m_layout.nContent = m_layout.nContinuation = 0;
      m_layout.nListDepth = m_nParenDepth;
      m_bCapture = true;
      break;
    default: break;
  }
  if (m_bMerge && Is(word, u"MERGE") && statementWord) m_mergeLayout = m_layout;
  if (mergeAction) {
    // The branch's action goes on the next line, one step in from the MERGE.
    m_layout = m_mergeLayout;
    m_layout.nAlign = 0;
    m_layout.nBlock += kIndentStep;
    m_bCapture = false;
    breaks |= 2;
  }
  if (breaks & 2) m_bBreakAfter = true;
  m_nContext = FormattingContext(parser, u"");
  if (m_nContext == 1) m_nContext = 0;
  m_nPrevParserContext = parser.Context();
}

// --- Statements ----------------------------------------------------------------------------------

// An ECHO or PRINT line: the word first on its line, then a blank or the line's end.
static bool IsEchoStart(StringView statement, const std::vector<TSqlLexeme>& lexemes, std::size_t i) {
  const TSqlLexeme& lx = lexemes[i];
  if (lx.eKind != TSqlLexeme::kWord || (i > 0 && !lx.bLineBreakBefore)) return false;
  const StringView w = lx.Text(statement);
  if (!EqualsNoCase(w, u"ECHO") && !EqualsNoCase(w, u"PRINT")) return false;
  return lx.nEnd == statement.size() || IsSpace(statement[lx.nEnd]);
}

// Copies an ECHO or PRINT line exactly as it stands, on a line of its own.
void CSQLFormatter::CopyEchoLine(StringView statement, std::size_t lineStart, std::size_t start, std::size_t end,
                                 bool endsLine) {
  if (m_bLineHasText) {
    CloseLine();
    m_line.append(statement.substr(lineStart, start - lineStart));
  } else if (m_line.empty()) {
    m_line.append(statement.substr(lineStart, start - lineStart));
  }
  m_line.append(statement.substr(start, end - start));
  m_bLineHasText = true;
  m_bIndented = true;
  m_bLineEndsInComment = endsLine;
}

void CSQLFormatter::FormatStatement(StringView statement) {
  // ECHO and PRINT lines are statements of their own and stay as they are written; the SQL
  // between them is laid out piece by piece.
  auto lexemes = ReadSqlLexemes(statement, m_options.delimiters.strLineComment, m_options.delimiters.strBlockComment);
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i < lexemes.size(); ++i) {
    if (!IsEchoStart(statement, lexemes, i)) continue;
    const std::size_t start = lexemes[i].nStart;
    // The line ends at the first line break outside a lexeme (a quote may run on).
    std::size_t end = lexemes[i].nEnd, last = i;
    while (true) {
      std::size_t lineEnd = statement.find_first_of(u"\r\n", end);
      if (lineEnd == StringView::npos) lineEnd = statement.size();
      while (last + 1 < lexemes.size() && lexemes[last + 1].nStart < lineEnd) ++last;
      if (lexemes[last].nEnd <= lineEnd) break;
      end = lexemes[last].nEnd;
    }
    end = std::max(end, lexemes[last].nEnd);
    if (i > 0 && lexemes[i - 1].nStart >= pieceStart) {
      // The SQL before the line, up to its last lexeme (a comment keeps its trailing blanks).
      FormatPiece(statement.substr(pieceStart, lexemes[i - 1].nEnd - pieceStart));
    }
    std::size_t lineStart = start;
    while (lineStart > pieceStart && IsBlank(statement[lineStart - 1])) --lineStart;
    CopyEchoLine(statement, lineStart, start, end, lexemes[last].EndsLine());
    pieceStart = end;
    std::size_t j = end;
    while (j < statement.size() && IsSpace(statement[j])) ++j;
    if (j < statement.size()) {
      CloseLine();
      pieceStart = j;
      while (pieceStart > end && IsBlank(statement[pieceStart - 1])) --pieceStart;
      // the next piece starts at the start of its line, with its own indentation
      m_line.append(statement.substr(pieceStart, j - pieceStart));
      m_bIndented = true;
      pieceStart = j;
    }
    i = last;
  }
  if (pieceStart == 0) FormatPiece(statement, &lexemes);
  else if (pieceStart < statement.size()) FormatPiece(statement.substr(pieceStart));
}

void CSQLFormatter::FormatPiece(StringView statement, std::vector<TSqlLexeme>* lexemes) {
  m_statement = statement;
  if (lexemes) m_lexemes = std::move(*lexemes);
  else
    m_lexemes =
        ReadSqlLexemes(statement, m_options.delimiters.strLineComment, m_options.delimiters.strBlockComment);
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
  m_strFirstWord.clear();
  m_bDefinitionName = m_bDefinitionListNext = false;
  m_nDefinitionDepth = -1;
  m_nItemWords = 0;
  m_bItemIsConstraint = false;
  m_bMerge = m_bMergeSet = false;
  m_bWithList = false;
  m_mergeLayout = {};
  // XQuery is case-sensitive: its words keep their case.
  m_bNoCase = false;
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
    m_bIndented = true;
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
  m_bIndented = false;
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
    // The terminator that ended the statement: a directive in the script may have changed it.
    m_strTerminator.assign(statements.Config().strTerminator);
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
  while (statements.NextToken(tok)) {
    // The terminator in effect: a directive in the script may have changed it.
    const StringView term = statements.Config().strTerminator;
    const bool termAlone = term.size() >= 2 || term == u"/";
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
