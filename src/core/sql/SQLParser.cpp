#include "core/sql/SQLParser.h"

#include <algorithm>
#include <array>

#include "core/base/Format.h"

namespace morvane {

namespace {

bool Is(StringView word, StringView what) { return EqualsNoCase(word, what); }

bool IsAnyOf(StringView word, std::initializer_list<StringView> list) {
  for (StringView w : list)
    if (EqualsNoCase(word, w)) return true;
  return false;
}

bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c >= 0x80;
}

// Words that end a table reference list or can never be an alias.
bool IsClauseWord(StringView w) {
  return IsAnyOf(w, {u"WHERE", u"GROUP", u"ORDER", u"HAVING", u"UNION", u"EXCEPT", u"INTERSECT", u"ON", u"USING",
                     u"JOIN", u"INNER", u"LEFT", u"RIGHT", u"FULL", u"OUTER", u"CROSS", u"SET", u"VALUES",
                     u"SELECT", u"FETCH", u"FOR", u"WITH", u"WHEN", u"THEN", u"ELSE", u"END", u"LIMIT", u"OFFSET",
                     u"AS", u"FROM", u"INTO", u"OPTIMIZE", u"READ", u"LATERAL", u"TABLE", u"DEFAULT", u"OVERRIDING",
                     u"BEGIN", u"DO", u"RETURN", u"AND", u"OR", u"NOT", u"IS", u"IN", u"LIKE", u"BETWEEN",
                     u"EXISTS", u"CALL", u"INSERT", u"UPDATE", u"DELETE", u"MERGE", u"QUERYNO", u"SKIP",
                     u"WAIT", u"NOWAIT", u"ORGANIZE", u"PARTITION", u"INCLUDE"});
}

// Keywords that start a statement when they follow a comment.
bool IsStatementKeyword(StringView w, StringView next, StringView before) {
  if (IsAnyOf(w, {u"RAISEERROR", u"ASSOCIATE", u"ALLOCATE", u"DECLARE", u"SELECT", u"INSERT", u"DELETE", u"SIGNAL",
                  u"REPEAT", u"REVOKE", u"CREATE", u"FETCH", u"ALTER", u"OPEN", u"EXEC", u"CALL", u"LOOP", u"DROP",
                  u"IF"}))
    return true;
  if (Is(w, u"UPDATE")) return !Is(before, u"FOR");
  if (Is(w, u"MERGE")) return !Is(next, u"JOIN");
  if (Is(w, u"FOR")) return before == u":";
  if (IsAnyOf(w, {u"LOCK", u"REORG", u"RENAME", u"REFRESH", u"TRUNCATE"})) return Is(next, u"TABLE");
  return false;
}

}  // namespace

CSQLParser::CSQLParser(const TScriptDelimiters& delimiters) : m_delimiters(delimiters) {
  m_scanner.Init(TScannerConfig::ParserNames(delimiters));
}

void CSQLParser::Reset() {
  m_objects.clear();
  m_fieldLists.assign(kMaxLevels, {});
  m_saved.clear();
  m_state = TState{};
  if (m_bFragment) m_state.nContext = kOther;
  m_nDepth = 0;
  m_bStop = false;
  m_bComment = false;
  m_token = {};
  m_strPrevious.clear();
  m_cPreviousDelimiter = 0;
  m_nStatementFirstObject = 0;
  m_pLastTable = nullptr;
  m_selectList = {};
  m_strProcedure.clear();
  m_nProcedureDepth = -1;
  m_bStatementHasTokens = false;
  m_statementStarts.clear();
}

StringView CSQLParser::LookAhead() const {
  std::size_t pos = m_token.nDelimiter + m_token.nDelimiterLength;
  if (m_token.nDelimiterLength == 0) pos = m_token.nEnd;
  return pos <= m_text.size() ? StringView(m_text).substr(pos) : StringView();
}

StringView CSQLParser::NextWord() const {
  StringView rest = LookAhead();
  std::size_t i = 0;
  while (i < rest.size() && IsSpace(rest[i])) ++i;
  std::size_t j = i;
  while (j < rest.size() && IsWordChar(rest[j])) ++j;
  return rest.substr(i, j - i);
}

void CSQLParser::StartStatementIfNeeded(std::size_t pos) {
  if (m_bStatementHasTokens) return;
  m_bStatementHasTokens = true;
  m_state.nStatementStart = pos;
  m_state.nItemStart = pos;
  m_statementStarts.push_back(pos);
}

CSQLParser::TParsedObject* CSQLParser::AddObject(StringView name, std::size_t pos, int type, int referenceType) {
  if (static_cast<int>(m_objects.size()) >= kMaxObjects) return nullptr;
  auto obj = std::make_unique<TParsedObject>();
  obj->m_nDeclaredScope = m_state.nStatement;
  obj->m_nDeclaredPos = static_cast<std::int64_t>(pos);
  obj->m_nParenthesisPos = static_cast<std::int64_t>(m_state.nParenthesisPos);
  obj->m_nType = type;
  obj->m_nReferenceType = referenceType;
  obj->m_strName.assign(name);
  obj->m_strOwnName.assign(name);
  obj->m_nScopePos[0].nStart = static_cast<std::int64_t>(m_state.nStatementStart);
  obj->m_nScopePos[1].nStart = static_cast<std::int64_t>(pos);
  if (type == kCommonTableExpression) obj->m_nScopePos[0].nStart = static_cast<std::int64_t>(pos);
  // A reference naming a common table expression of this statement, declared before it.
  if (type == kUnresolved) {
    for (std::size_t i = m_nStatementFirstObject; i < m_objects.size(); ++i) {
      const TParsedObject& o = *m_objects[i];
      if (o.m_nType == kCommonTableExpression && o.m_nDeclaredPos < obj->m_nDeclaredPos &&
          EqualsNoCase(o.m_strOwnName, name)) {
        obj->m_nType = kResolvedToCte;
        obj->m_pResolved = &o;
      }
    }
  }
  m_objects.push_back(std::move(obj));
  TParsedObject* p = m_objects.back().get();
  if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *p);
  return p;
}

void CSQLParser::HandleWord(StringView word, std::size_t start) {
  const std::int32_t ctx = m_state.nContext;
  const StringView prev = m_strPrevious;
  // Select list items start at the first token after SELECT or a comma.
  if (Is(word, u"SELECT")) {
    {
      m_state.nContext = kSelectList;
      m_state.nSelectDepth = m_nDepth;
      m_state.nItemStart = m_token.nDelimiter + m_token.nDelimiterLength;
      m_selectList = {};
    }
    m_pLastTable = nullptr;
    return;
  }
  if (ctx == kSelectList && Is(word, u"FROM")) {
    EndItem(start);
    if (m_pPlugIn && !m_selectList.fields.empty()) m_pPlugIn->OnFieldList(*this, m_selectList, false);
    const int level = std::min(m_state.nLevel, kMaxLevels) - 1;
    auto& lists = m_fieldLists[level];
    if (static_cast<int>(lists.size()) >= kMaxFieldLists - 1 &&
        static_cast<int>(m_selectList.fields.size()) > kMaxFields) {
      m_bStop = true;
      return;
    }
    if (static_cast<int>(lists.size()) < kMaxFieldLists) lists.push_back(m_selectList);
    m_state.nContext = kTableReferences;
    m_pLastTable = nullptr;
    return;
  }
  if (IsAnyOf(word, {u"FROM", u"JOIN", u"USING"}) ||
      (Is(word, u"INTO") && (Is(prev, u"INSERT") || Is(prev, u"MERGE")))) {
    if (Is(word, u"FROM") && Is(prev, u"DELETE")) m_state.nReferenceType = kDelete;
    if (Is(word, u"FROM") && IsAnyOf(prev, {u"NEXT", u"PRIOR", u"FIRST", u"LAST"})) {
      m_state.nContext = kOther;
      return;
    }
    m_state.nContext = Is(word, u"INTO") && Is(prev, u"MERGE") ? kMergeTarget : kTableReferences;
    if (Is(word, u"INTO") && Is(prev, u"INSERT")) m_state.nReferenceType = kInsert;
    m_pLastTable = nullptr;
    return;
  }
  if (IsAnyOf(word, {u"FULL", u"LEFT", u"RIGHT", u"INNER", u"CROSS", u"OUTER"}) &&
      (ctx == kTableReferences || ctx == kCorrelation || ctx == kOther)) {
    m_state.nContext = kTableReferences;
    m_pLastTable = nullptr;
    return;
  }
  if (Is(word, u"BY") && IsAnyOf(prev, {u"GROUP", u"ORDER"})) {
    m_state.nContext = kGroupOrderList;
    return;
  }
  if (Is(word, u"VALUES")) {
    m_state.nContext = kValuesList;
    return;
  }
  if (IsAnyOf(word, {u"EXEC", u"EXECUTE", u"CALL"}) && (ctx == kStatementStart || ctx == kOther)) {
    m_state.nContext = kProcedureName;
    return;
  }
  if (ctx == kProcedureName) {
    m_strProcedure.assign(word);
    m_state.nContext = kAfterProcedureName;
    return;
  }
  if (Is(word, u"UPDATE") && !Is(prev, u"FOR") && !Is(prev, u"ON") && !Is(prev, u"THEN")) {
    m_state.nContext = kUpdateTarget;
    m_state.nReferenceType = kUpdate;
    m_pLastTable = nullptr;
    return;
  }
  if (Is(word, u"MERGE") && !Is(NextWord(), u"JOIN")) {
    m_state.bMerge = true;
    m_state.nReferenceType = kMerge;
    m_state.nContext = kOther;
    return;
  }
  if (Is(word, u"INSERT")) {
    m_state.nContext = kOther;
    return;
  }
  if (Is(word, u"DELETE")) {
    m_state.nReferenceType = kDelete;
    m_state.nContext = kOther;
    return;
  }
  if (Is(word, u"WITH") && ctx == kStatementStart &&
      !IsAnyOf(NextWord(), {u"DEFAULT", u"REPLACE", u"PROCEDURE", u"READ", u"NO"})) {
    m_state.nContext = kWithList;
    return;
  }
  if (Is(word, u"SET")) {
    m_state.bSet = m_state.nContext == kCorrelation || m_state.nContext == kUpdateTarget || m_state.bSet;
    m_state.nContext = kOther;
    return;
  }
  if (IsAnyOf(word, {u"WHERE", u"HAVING", u"ON", u"WHEN", u"THEN", u"ELSE", u"FETCH", u"UNION", u"EXCEPT",
                     u"INTERSECT", u"FOR", u"WITH", u"ORDER", u"GROUP", u"LIMIT", u"OFFSET", u"OPTIMIZE"})) {
    if (ctx != kSelectList || !IsAnyOf(word, {u"WHEN", u"THEN", u"ELSE"})) m_state.nContext = kOther;
    m_pLastTable = nullptr;
    return;
  }
  // Tables, correlation names and common table expressions.
  if (ctx == kWithList) {
    if (!Is(word, u"AS") && !Is(word, u"RECURSIVE")) {
      TParsedObject* cte = AddObject(word, start, kCommonTableExpression, kDeclare);
      if (cte) cte->m_nDeclaredPos = INT64_MAX;  // until its body is complete
      m_state.nCteIndex = cte ? static_cast<int>(m_objects.size()) - 1 : -1;
    }
    return;
  }
  if (ctx == kTableReferences || ctx == kUpdateTarget || ctx == kMergeTarget) {
    if (Is(word, u"TABLE") || Is(word, u"LATERAL") || Is(word, u"ONLY") || Is(word, u"FINAL") ||
        Is(word, u"NEW") || Is(word, u"OLD")) {
      return;
    }
    const int ref = ctx == kUpdateTarget ? kUpdate : ctx == kMergeTarget ? kMerge : m_state.nReferenceType;
    m_pLastTable = AddObject(word, start, kUnresolved, ref);
    m_state.nContext = kCorrelation;
    m_state.nReferenceType = kUse;
    return;
  }
  if (ctx == kCorrelation) {
    if (Is(word, u"AS")) return;
    if (m_pLastTable && !IsClauseWord(word)) m_pLastTable->m_strName.assign(word);
    m_pLastTable = nullptr;
    return;
  }
}

void CSQLParser::EndItem(std::size_t end) {
  if (m_state.nContext != kSelectList || m_nDepth != m_state.nSelectDepth) return;
  const std::size_t start = std::min(m_state.nItemStart, end);
  StringView item = Trim(StringView(m_text).substr(start, end - start));
  if (item.empty()) return;
  TParsedField field;
  // "expr AS alias" or "expr alias": the last word names the field.
  std::size_t i = item.size();
  while (i > 0 && (IsWordChar(item[i - 1]) || item[i - 1] == u'"')) --i;
  StringView last = item.substr(i);
  StringView before = Trim(item.substr(0, i));
  if (!last.empty() && !before.empty() && before.size() >= 2 && EqualsNoCase(before.substr(before.size() - 2), u"AS")) {
    field.strName.assign(Trim(before.substr(0, before.size() - 2)));
    field.strAlias.assign(last);
  } else if (!last.empty() && !before.empty() && i > 0 && IsSpace(item[i - 1]) &&
             StringView(u"+-*/|=<>,(.:").find(before.back()) == StringView::npos && !Is(last, u"END") &&
             !Is(last, u"NULL") && !Is(before, u"DISTINCT") && !Is(before, u"ALL")) {
    field.strName.assign(before);
    field.strAlias.assign(last);
  } else {
    const std::size_t dot = item.rfind(u'.');
    field.strName.assign(dot == StringView::npos ? item : item.substr(dot + 1));
    field.strAlias.assign(item);
  }
  if (static_cast<int>(m_selectList.fields.size()) < kMaxFields + 1) m_selectList.fields.push_back(field);
  if (m_pPlugIn) m_pPlugIn->OnField(*this, m_selectList.fields.back());
}

void CSQLParser::OpenLevel(std::size_t pos, bool subContext) {
  ++m_nDepth;
  if (!subContext || static_cast<int>(m_saved.size()) >= kMaxSavedStates) return;
  TState saved = m_state;
  saved.nDepth = m_nDepth;
  m_saved.push_back(saved);
  m_state.nLevel = std::min(m_state.nLevel + 1, kMaxLevels);
  m_state.nParenthesisPos = pos;
  m_state.nItemStart = pos + 1;
}

void CSQLParser::CloseLevel() {
  if (m_nDepth == 0) return;  // an unmatched ")" restores nothing
  if (!m_saved.empty() && m_saved.back().nDepth == m_nDepth) {
    const int level = std::min(m_state.nLevel, kMaxLevels) - 1;
    if (m_pPlugIn && !m_fieldLists[level].empty()) m_pPlugIn->OnScopeClose(*this, m_fieldLists[level], false);
    // A parenthesised query used as a table: its alias follows.
    const bool wasQuery = !m_fieldLists[level].empty();
    TParsedFieldList inner = wasQuery ? m_fieldLists[level].back() : TParsedFieldList{};
    m_fieldLists[level].clear();
    const std::size_t parenPos = m_state.nParenthesisPos;
    const int statement = m_state.nStatement;
    TState restored = m_saved.back();
    m_saved.pop_back();
    restored.nStatement = statement;
    m_state = restored;
    if (wasQuery && (m_state.nContext == kTableReferences || m_state.nContext == kCorrelation)) {
      TParsedObject* derived = AddObject(u"", parenPos, kDerived, kUse);
      if (derived) derived->m_ParsedFieldList.push_back(std::move(inner));
      m_pLastTable = derived;
      m_state.nContext = kCorrelation;
    } else if (m_state.nContext == kWithList && m_state.nCteIndex >= 0 &&
               m_state.nCteIndex < static_cast<int>(m_objects.size())) {
      TParsedObject& cte = *m_objects[m_state.nCteIndex];
      if (cte.m_nDeclaredPos == INT64_MAX) {
        cte.m_nDeclaredPos = cte.m_nScopePos[1].nStart;
        if (wasQuery) cte.m_ParsedFieldList.push_back(std::move(inner));
        if (m_pPlugIn && wasQuery) m_pPlugIn->OnFieldList(*this, cte.m_ParsedFieldList.back(), true);
      }
    }
  }
  if (m_nProcedureDepth == m_nDepth) {
    if (m_pPlugIn) m_pPlugIn->OnProcedureCall(*this, m_strProcedure, m_nDepth, m_state.nLevel);
    m_nProcedureDepth = -1;
    m_state.nContext = kOther;
  }
  --m_nDepth;
}

void CSQLParser::HandleDelimiter(std::size_t pos) {
  const char16_t d = m_token.cDelimiter;
  const StringView tok = TokenText();
  if (d == u'(') {
    const bool sub = tok.empty() ? (m_strPrevious.empty() || m_cPreviousDelimiter == u'(' ||
                                    m_cPreviousDelimiter == u',' || IsAnyOf(m_strPrevious, {u"AS", u"IN", u"EXISTS",
                                    u"FROM", u"JOIN", u"TABLE", u"LATERAL", u"UNION", u"ALL"}))
                                 : IsAnyOf(tok, {u"AS", u"IN", u"EXISTS", u"FROM", u"JOIN", u"TABLE", u"LATERAL",
                                                 u"ANY", u"SOME", u"UNION", u"ALL", u"EXCEPT", u"INTERSECT"}) ||
                                       m_state.nContext == kCorrelation || m_state.nContext == kTableReferences ||
                                       m_state.nContext == kAfterProcedureName;
    if (m_state.nContext == kAfterProcedureName) {
      m_state.nContext = kProcedureCall;
      m_nProcedureDepth = m_nDepth + 1;
    }
    if (m_state.nContext == kCorrelation && m_pLastTable && !tok.empty()) {
      // INSERT INTO name (columns...) or a table function name(...).
      if (m_pLastTable->m_nReferenceType == kInsert) {
        m_state.bInsertColumns = true;
      } else if (m_cPreviousDelimiter == u'(' ) {
        m_pLastTable->m_nType = kFunctionTable;
      }
    }
    OpenLevel(pos, sub);
    if (sub && m_state.bInsertColumns) m_state.nContext = kInsertColumns;
    else if (sub) m_state.nContext = kDerivedTable;
  } else if (d == u')') {
    EndItem(pos);
    CloseLevel();
  } else if (d == u',') {
    if (m_state.nContext == kSelectList && m_nDepth == m_state.nSelectDepth) {
      EndItem(pos);
      m_state.nItemStart = pos + 1;
    } else if (m_state.nContext == kCorrelation) {
      m_state.nContext = kTableReferences;
      m_pLastTable = nullptr;
    }
  }
}

bool CSQLParser::CommentStartsStatement(std::size_t after, std::size_t& where) const {
  std::size_t i = after;
  while (i < m_text.size() && IsSpace(m_text[i])) ++i;
  const StringView term = m_delimiters.strTerminator;
  if (!term.empty() && m_text.size() - i >= term.size() && EqualsNoCase(StringView(m_text).substr(i, term.size()), term)) {
    i += term.size();
    while (i < m_text.size() && IsSpace(m_text[i])) ++i;
  }
  std::size_t j = i;
  while (j < m_text.size() && IsWordChar(m_text[j])) ++j;
  if (j == i || (j < m_text.size() && !IsSpace(m_text[j]))) return false;
  std::size_t k = j;
  while (k < m_text.size() && IsSpace(m_text[k])) ++k;
  std::size_t l = k;
  while (l < m_text.size() && IsWordChar(m_text[l])) ++l;
  const StringView word = StringView(m_text).substr(i, j - i);
  if (Is(word, u"SELECT") && IsAnyOf(m_strPrevious, {u"UNION", u"EXCEPT", u"INTERSECT", u"ALL"})) return false;
  if (!IsStatementKeyword(word, StringView(m_text).substr(k, l - k), m_strPrevious)) return false;
  where = i;
  return true;
}

void CSQLParser::EndStatement(std::size_t end, std::size_t nextStart) {
  if (!m_bStatementHasTokens) return;
  // Close the open levels of the statement and the scopes of its objects.
  while (!m_saved.empty()) {
    m_nDepth = m_saved.back().nDepth;
    CloseLevel();
  }
  m_nDepth = 0;
  for (std::size_t i = m_nStatementFirstObject; i < m_objects.size(); ++i) {
    TParsedObject& o = *m_objects[i];
    o.m_nScopePos[0].nEnd = static_cast<std::int64_t>(end);
    o.m_nScopePos[1].nEnd = static_cast<std::int64_t>(end);
    if (o.m_nDeclaredPos == INT64_MAX) o.m_nDeclaredPos = o.m_nScopePos[1].nStart;
  }
  if (m_pPlugIn && !m_fieldLists[0].empty()) m_pPlugIn->OnScopeClose(*this, m_fieldLists[0], true);
  for (auto& l : m_fieldLists) l.clear();
  bool stop = false;
  if (m_pPlugIn) m_pPlugIn->OnStatementEnd(*this, stop);
  if (stop) m_bStop = true;
  m_nStatementFirstObject = m_objects.size();
  const int next = m_state.nStatement + 1;
  m_state = TState{};
  m_state.nStatement = next;
  m_state.nContext = m_bFragment ? kOther : kStatementStart;
  m_state.nStatementStart = nextStart;
  m_pLastTable = nullptr;
  m_nProcedureDepth = -1;
  m_bStatementHasTokens = false;
}

bool CSQLParser::Parse(StringView text, CPlugIns& plugIn, int mode, bool fragment) {
  m_text.assign(text);
  m_pPlugIn = &plugIn;
  m_nMode = mode;
  m_bFragment = fragment;
  Reset();
  m_scanner.SetText(m_text);
  plugIn.OnBegin(*this);
  CTokenScanner::TToken tok;
  const StringView lineOpen = m_delimiters.strLineComment, blockOpen = m_delimiters.strBlockComment;
  while (!m_bStop && m_scanner.NextToken(tok)) {
    m_token = tok;
    const StringView t = tok.Text(m_text);
    m_bComment = (!lineOpen.empty() && t.substr(0, lineOpen.size()) == lineOpen) ||
                 (!blockOpen.empty() && t.substr(0, blockOpen.size()) == blockOpen);
    if (m_bComment) {
      plugIn.OnComment(*this);
      std::size_t where = 0;
      if (m_bStatementHasTokens && CommentStartsStatement(tok.nEnd, where)) EndStatement(tok.nStart, where);
      m_bComment = false;
      continue;
    }
    if (!t.empty()) {
      StartStatementIfNeeded(tok.nStart);
      HandleWord(t, tok.nStart);
    } else if (tok.cDelimiter != 0 && tok.cDelimiter != u' ' && tok.cDelimiter != u';') {
      StartStatementIfNeeded(tok.nDelimiter);
    }
    plugIn.OnToken(*this);
    if (m_bStop) break;
    HandleDelimiter(tok.nDelimiter);
    if (!t.empty()) m_strPrevious.assign(t);
    else if (tok.cDelimiter != u' ' && tok.cDelimiter != 0) m_strPrevious.assign(1, tok.cDelimiter);
    m_cPreviousDelimiter = tok.cDelimiter;
    if (tok.cDelimiter == u';' || tok.bTerminator) {
      EndStatement(tok.nDelimiter, tok.nDelimiter + tok.nDelimiterLength);
    }
  }
  EndStatement(m_text.size(), m_text.size());
  m_token = {};
  m_token.nStart = m_token.nEnd = m_token.nDelimiter = m_text.size();
  plugIn.OnComment(*this);
  plugIn.OnEnd(*this);
  m_pPlugIn = nullptr;
  return true;
}

String CSQLParser::DescribeObject(const TParsedObject& o, bool withAlias) const {
  const String& own = o.m_strOwnName.empty() ? o.m_strName : o.m_strOwnName;
  StringView format = u"unknown %s";
  switch (o.m_nType) {
    case 1: format = u"schema %s"; break;
    case 2: format = u"index %s"; break;
    case 3: case 5: format = u"type %s"; break;
    case 4: format = u"sequence %s"; break;
    case 6: format = u"table %s"; break;
    case 7: format = u"synonym %s"; break;
    case 8: format = u"view %s"; break;
    case 9: format = u"trigger %s"; break;
    case 10: format = u"function %s"; break;
    case 11: format = u"stored procedure %s"; break;
    case kCommonTableExpression: case kResolvedToCte: format = u"common table expression %s"; break;
    case kDerived: format = u"derived table %s"; break;
    case kTemporaryTable:
      format = (!own.empty() && own[0] == u'@') ? StringView(u"variable %s table") : StringView(u"temporary table %s");
      break;
    case kTableValuedFunction: format = o.m_pResolvedObject ? StringView(u"table-valued function %s") : StringView(u"unknown %s"); break;
    default: break;
  }
  String out;
  const std::size_t at = format.find(u"%s");
  out.append(format.substr(0, at));
  out.append(o.m_strName.empty() ? own : o.m_strName);
  out.append(format.substr(at + 2));
  if (withAlias && !own.empty() && own != o.m_strName && !o.m_strName.empty()) {
    out.append(u" as ");
    out.append(own);
  }
  return out;
}

String CSQLParser::DumpFieldLists() const {
  String out(u"buffered field list set:\r\n");
  for (std::size_t level = 0; level < m_fieldLists.size(); ++level) {
    for (const auto& list : m_fieldLists[level]) {
      out.append(u"  m_pParsedFieldListSetList[").append(FormatInt64(static_cast<std::int64_t>(level))).append(u"]:");
      for (const auto& f : list.fields) out.append(u" ").append(f.strName).append(u"/").append(f.strAlias);
      out.append(u"\r\n");
    }
  }
  return out;
}

String CSQLParser::DumpObjects() const {
  String out(u"parsed object set:\r\n");
  for (const auto& o : m_objects) {
    out.append(u"  m_strName=").append(o->m_strName);
    out.append(u" m_nType=").append(FormatInt64(o->m_nType));
    out.append(u" m_nReferenceType=").append(FormatInt64(o->m_nReferenceType));
    out.append(u" m_nDeclaredScope=").append(FormatInt64(o->m_nDeclaredScope));
    out.append(u" m_nDeclaredPos=").append(FormatInt64(o->m_nDeclaredPos));
    out.append(u" m_nScopePos=").append(FormatInt64(o->m_nScopePos[0].nStart)).append(u"-")
        .append(FormatInt64(o->m_nScopePos[0].nEnd)).append(u"\r\n");
  }
  return out;
}

}  // namespace morvane
