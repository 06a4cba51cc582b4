#include "core/sql/SQLParser.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/base/Format.h"

namespace morvane {

namespace {

// The words the pass reacts to, each looked up once per token.
enum EWord : int {
  // Zero means the word is not in the table, and WordId returns it for any miss. wCount sizes
  // TWordTable::clause, so it must stay the last enumerator.
  wNone = 0,
  wAfter, wAll, wAnd, wAny, wAs, wBefore, wBegin, wBy, wCall, wCase, wCreate, wCross, wDeclare, wDefault,
  wDelete, wDistinct, wEcho, wElse, wEnd, wExcept, wExec, wExecute, wExists, wFetch, wFinal, wFirst, wFor,
  wFrom, wFull, wGroup, wHaving, wIn, wInner, wInsert, wInstead, wIntersect, wInto, wJoin, wLast, wLateral,
  wLeft, wLimit, wMatched, wMerge, wNew, wNewTable, wNext, wNo, wNot, wOf, wOffset, wOld, wOldTable, wOn,
  wOnly, wOptimize, wOr, wOrder, wOuter, wPrint, wPrior, wProcedure, wRead, wRecursive, wReferencing,
  wReplace, wRevoke, wRight, wRow, wSelect, wSet, wSome, wTable, wTemporary, wThen, wTrigger, wUnion,
  wUpdate, wUsing, wValues, wWhen, wWhere, wWith,
  wImport, wLoad, wRegister, wXquery, wStarting, wBusinessTime, wSystemTime, wTablesample, wAdd,
  wClauseOther,  // a word that ends a table reference list and is never an alias, nothing more
  wCount
};

// One row of the word table; several rows may share an id when their spellings only need to end a
// clause.
struct TWordEntry {
  const char16_t* text;
  int id;
  bool clause;  // never an alias
};

// Every text is upper case and at most kLongestWord characters long, because WordId upper-cases
// the word into a buffer of that size before the lookup; an entry that breaks either rule can
// never be found.
constexpr TWordEntry kWords[] = {
    {u"AFTER", wAfter, false},       {u"ALL", wAll, false},           {u"AND", wAnd, true},
    {u"ANY", wAny, false},           {u"AS", wAs, true},              {u"BEFORE", wBefore, false},
    {u"BEGIN", wBegin, true},        {u"BY", wBy, false},             {u"CALL", wCall, true},
    {u"CASE", wCase, false},         {u"CREATE", wCreate, false},     {u"CROSS", wCross, true},
    {u"DECLARE", wDeclare, false},   {u"DEFAULT", wDefault, true},    {u"DELETE", wDelete, true},
    {u"DISTINCT", wDistinct, false}, {u"ECHO", wEcho, false},         {u"ELSE", wElse, true},
    {u"END", wEnd, true},            {u"EXCEPT", wExcept, true},      {u"EXEC", wExec, false},
    {u"EXECUTE", wExecute, false},   {u"EXISTS", wExists, true},      {u"FETCH", wFetch, true},
    {u"FINAL", wFinal, false},       {u"FIRST", wFirst, false},       {u"FOR", wFor, true},
    {u"FROM", wFrom, true},          {u"FULL", wFull, true},          {u"GROUP", wGroup, true},
    {u"HAVING", wHaving, true},      {u"IN", wIn, true},              {u"INNER", wInner, true},
    {u"INSERT", wInsert, true},      {u"INSTEAD", wInstead, false},   {u"INTERSECT", wIntersect, true},
    {u"INTO", wInto, true},          {u"JOIN", wJoin, true},          {u"LAST", wLast, false},
    {u"LATERAL", wLateral, true},    {u"LEFT", wLeft, true},          {u"LIMIT", wLimit, true},
    {u"MATCHED", wMatched, false},   {u"MERGE", wMerge, true},        {u"NEW", wNew, false},
    {u"NEW_TABLE", wNewTable, false}, {u"NEXT", wNext, false},        {u"NO", wNo, false},
    {u"NOT", wNot, true},            {u"OF", wOf, true},             {u"OFFSET", wOffset, true},
    {u"OLD", wOld, false},           {u"OLD_TABLE", wOldTable, false}, {u"ON", wOn, true},
    {u"IMPORT", wImport, false},     {u"LOAD", wLoad, false},         {u"REGISTER", wRegister, false},
    {u"XQUERY", wXquery, false},     {u"STARTING", wStarting, false}, {u"BUSINESS_TIME", wBusinessTime, false},
    {u"SYSTEM_TIME", wSystemTime, false}, {u"TABLESAMPLE", wTablesample, true}, {u"ADD", wAdd, false},
    {u"ONLY", wOnly, false},         {u"OPTIMIZE", wOptimize, true},  {u"OR", wOr, true},
    {u"ORDER", wOrder, true},        {u"OUTER", wOuter, true},        {u"PRINT", wPrint, false},
    {u"PRIOR", wPrior, false},       {u"PROCEDURE", wProcedure, false}, {u"READ", wRead, true},
    {u"RECURSIVE", wRecursive, false}, {u"REFERENCING", wReferencing, true}, {u"REPLACE", wReplace, false},
    {u"REVOKE", wRevoke, false},     {u"RIGHT", wRight, true},        {u"ROW", wRow, false},
    {u"SELECT", wSelect, true},      {u"SET", wSet, true},            {u"SOME", wSome, false},
    {u"TABLE", wTable, true},        {u"TEMPORARY", wTemporary, false}, {u"THEN", wThen, true},
    {u"TRIGGER", wTrigger, false},   {u"UNION", wUnion, true},        {u"UPDATE", wUpdate, true},
    {u"USING", wUsing, true},        {u"VALUES", wValues, true},      {u"WHEN", wWhen, true},
    {u"WHERE", wWhere, true},        {u"WITH", wWith, true},
    {u"OVERRIDING", wClauseOther, true}, {u"DO", wClauseOther, true}, {u"RETURN", wClauseOther, true},
    {u"IS", wClauseOther, true},     {u"LIKE", wClauseOther, true},   {u"BETWEEN", wClauseOther, true},
    {u"QUERYNO", wClauseOther, true}, {u"SKIP", wClauseOther, true},  {u"WAIT", wClauseOther, true},
    {u"NOWAIT", wClauseOther, true}, {u"ORGANIZE", wClauseOther, true}, {u"PARTITION", wClauseOther, true},
    {u"INCLUDE", wClauseOther, true},
};

// Fixed size of WordId's upper-case buffer: a longer word returns wNone without a lookup.
constexpr std::size_t kLongestWord = 16;

// Built from kWords: spelling to id for lookups, plus one clause flag per id, which all the
// wClauseOther spellings share.
struct TWordTable {
  std::unordered_map<StringView, int> ids;
  std::array<bool, wCount> clause{};
  // Lookup keys are views of the static literals in kWords, so they stay valid for the program's
  // life.
  TWordTable() {
    for (const TWordEntry& e : kWords) {
      ids.emplace(StringView(e.text), e.id);
      if (e.clause) clause[static_cast<std::size_t>(e.id)] = true;
    }
  }
};

// A function-local static, so the table is built on the first call only.
const TWordTable& Words() {
  static const TWordTable table;
  return table;
}

// Case-insensitive lookup, for example "select" becomes "SELECT" and yields wSelect. An empty
// word, a word longer than kLongestWord, or a word with any unit at or above 0x80 yields wNone.
int WordId(StringView word) {
  if (word.empty() || word.size() > kLongestWord) return wNone;
  std::array<char16_t, kLongestWord> upper;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char16_t c = word[i];
    // No table word has such characters, and ToUpperAscii only maps ASCII letters.
    if (c >= 0x80) return wNone;
    upper[i] = ToUpperAscii(c);
  }
  const auto& ids = Words().ids;
  // The view over the local buffer is used only for this find and is not kept.
  const auto it = ids.find(StringView(upper.data(), word.size()));
  return it == ids.end() ? wNone : it->second;
}

// wNone is never a clause word; otherwise the word's flag in the table decides.
bool IsClauseWord(int id) { return id != wNone && Words().clause[static_cast<std::size_t>(id)]; }

// '@', '#', '$' and every unit at or above 0x80 count as word characters, so "@t", "#tmp" and
// non-ASCII names each come out as one word.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c >= 0x80;
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Strings, numbers, host variables and XQuery variables name no table.
bool LooksLikeName(StringView word) {
  // For example "'abc'", "12", ":hv", "$x" and "?" are rejected, as is the empty word.
  return !word.empty() && word[0] != u'\'' && !IsDigit(word[0]) && word[0] != u':' && word[0] != u'$' &&
         word[0] != u'?';
}

// The word starting at `i` of `text` after blanks, as [begin, end).
std::pair<std::size_t, std::size_t> WordAt(StringView text, std::size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  // j stays at i when no word character follows the blanks (for example before "("), giving an
  // empty word.
  std::size_t j = i;
  while (j < text.size() && IsWordChar(text[j])) ++j;
  return {i, j};
}

// Level kinds: what a level's parentheses hold.
enum ELevelKind : int {
  // A level that saves and restores the state but needs no special handling when it closes.
  kPlain = 0,
  kQueryLevel,        // a subquery, derived table or parenthesised join
  kCteBody,           // the body of a common table expression
  kCteColumns,        // the column names of a common table expression
  kCorrelationColumns,  // the column names after a correlation name
  kInsertColumnList,  // the column list of an INSERT
  kTableFunctionLevel,  // TABLE( ... ) or LATERAL( ... )
  kArguments,         // the argument list of a CALL or of a function used as a table
};

// True when both names are equal ignoring case, or equal once a leading "SESSION." is stripped
// from either. For example "SESSION.T1" and "t1" match. The prefix is only stripped from names
// longer than eight characters.
bool NamesTemporaryTable(const String& declared, StringView name) {
  if (EqualsNoCase(declared, name)) return true;
  auto bare = [](StringView s) {
    return s.size() > 8 && EqualsNoCase(s.substr(0, 8), u"SESSION.") ? s.substr(8) : s;
  };
  return EqualsNoCase(bare(declared), bare(name)) && (bare(declared).size() != declared.size() ||
                                                      bare(name).size() != name.size());
}

// A 64-bit xor-and-multiply hash over the UTF-16 units. It only serves to tell whether the text
// prefix a snapshot depended on has changed; equal hashes are taken as equal text.
std::uint64_t HashText(StringView text) {
  std::uint64_t h = 1469598103934665603ull;
  for (char16_t c : text) {
    h ^= static_cast<std::uint64_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// --- Snapshots -------------------------------------------------------------------------------

struct CSQLParser::TSnapshot::TData {
  TScriptDelimiters delimiters;
  String strTerminator;  // the terminator in effect (a directive of the text may have changed it)
  // The parse mode of the pass; a snapshot only resumes a pass run in the same mode.
  int nMode = 0;
  bool bFragment = false;
  std::size_t nCursor = 0;
  // The length of the text prefix the pass had looked at when the snapshot was taken, and the hash
  // of that prefix.
  std::size_t nValidated = 0;
  std::uint64_t nHash = 0;
  CTokenScanner::TToken token;
  String strPrevious;
  int nPreviousId = 0;
  char16_t cPreviousDelimiter = 0;
  TState state;
  int nDepth = 0;
  std::vector<TState> saved;
  std::vector<TParsedObject> objects;  // m_pResolved stored as an index in m_pResolvedIndex
  std::vector<int> resolvedIndex;
  std::size_t nStatementFirstObject = 0;
  // Indexes into objects of trigger correlation names whose scope stays open until the
  // script-level statement ends.
  std::vector<int> openCorrelations;
  std::vector<std::vector<TParsedFieldList>> fieldLists;
  std::vector<TParsedFieldList> selectLists;
  std::vector<String> pendingColumnNames;
  std::vector<TCall> calls;
  String strProcedure;
  int nStatementWord = 0;
  bool bTriggerHeader = false;
  int nReferencingKind = 0;
  bool bStatementHasTokens = false;
  // The start position of every statement read so far.
  std::vector<std::size_t> statementStarts;
};

CSQLParser::TSnapshot::TSnapshot() = default;
CSQLParser::TSnapshot::~TSnapshot() = default;
CSQLParser::TSnapshot::TSnapshot(const TSnapshot&) = default;
CSQLParser::TSnapshot& CSQLParser::TSnapshot::operator=(const TSnapshot&) = default;

// These accessors all give zero for a snapshot that holds no data.
std::size_t CSQLParser::TSnapshot::Position() const { return m_pData ? m_pData->nCursor : 0; }
std::size_t CSQLParser::TSnapshot::ValidatedLength() const { return m_pData ? m_pData->nValidated : 0; }
int CSQLParser::TSnapshot::Mode() const { return m_pData ? m_pData->nMode : 0; }
int CSQLParser::TSnapshot::Statement() const { return m_pData ? m_pData->state.nStatement : 0; }

// Example: a snapshot validated over 120 characters stays valid after an edit at position 200. It
// becomes invalid after an edit at position 50, or when the text shrinks below 120 characters.
bool CSQLParser::TSnapshot::IsValidFor(StringView text, int mode) const {
  return m_pData && m_pData->nMode == mode && text.size() >= m_pData->nValidated &&
         HashText(text.substr(0, m_pData->nValidated)) == m_pData->nHash;
}

// Copies the whole pass state into a shared snapshot and hands it to the plug-in. The validated
// length is chosen so that any edit inside it could have changed what the pass read.
void CSQLParser::DeliverSnapshot() {
  // Cleared first, so one request yields exactly one snapshot.
  m_bSnapshotRequested = false;
  auto d = std::make_shared<TSnapshot::TData>();
  d->delimiters = m_delimiters;
  d->strTerminator = Terminator();
  d->nMode = m_nMode;
  d->bFragment = m_bFragment;
  d->nCursor = m_scanner.Cursor();
  // Everything read so far, to the end of that line (the scanner's terminator check reads on
  // to the line end).
  // The scanner reads a little past its cursor (a comment opener or the terminator there), and
  // a terminator's line to its end (whether only blanks and comments follow it).
  const std::size_t n = m_text.size();
  const std::size_t lookAhead = 1 + std::max({Terminator().size(), m_delimiters.strLineComment.size(),
                                              m_delimiters.strBlockComment.size()});
  // m_nReadEnd covers every look past the cursor that went through TouchRead.
  std::size_t validated = std::max(m_nReadEnd, d->nCursor + lookAhead);
  auto toLineEnd = [&](std::size_t from) {
    while (from < n && !IsLineBreak(m_text[from])) ++from;
    validated = std::max(validated, from + 1);
  };
  const StringView term = Terminator();
  // The scanner checked what follows a terminator up to the line end, so the whole line plus its
  // break character counts as read.
  if (m_token.bTerminator) toLineEnd(m_token.nDelimiter);
  // The cursor sits on what may be the start of the terminator, compared ignoring case, so that
  // line is read to its end too.
  if (!term.empty() && d->nCursor < n && ToUpperAscii(m_text[d->nCursor]) == ToUpperAscii(term[0])) toLineEnd(d->nCursor);
  // Clamped so the hash never reads past the text.
  validated = std::min(validated, n);
  d->nValidated = validated;
  d->nHash = HashText(StringView(m_text).substr(0, validated));
  d->token = m_token;
  d->strPrevious = m_strPrevious;
  d->nPreviousId = m_nPreviousId;
  d->cPreviousDelimiter = m_cPreviousDelimiter;
  d->state = m_state;
  d->nDepth = m_nDepth;
  d->saved = m_saved;
  d->objects.reserve(m_objects.size());
  d->resolvedIndex.reserve(m_objects.size());
  // Resolved pointers point into m_objects and would not survive the copy, so each is stored as
  // the index of its target, or -1.
  for (const auto& o : m_objects) {
    d->objects.push_back(*o);
    int index = -1;
    if (o->m_pResolved)
      for (std::size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i].get() == o->m_pResolved) index = static_cast<int>(i);
    d->resolvedIndex.push_back(index);
  }
  d->nStatementFirstObject = m_nStatementFirstObject;
  d->openCorrelations = m_openCorrelations;
  d->fieldLists = m_fieldLists;
  d->selectLists = m_selectLists;
  d->pendingColumnNames = m_pendingColumnNames;
  d->calls = m_calls;
  d->strProcedure = m_strProcedure;
  d->nStatementWord = m_nStatementWord;
  d->bTriggerHeader = m_bTriggerHeader;
  d->nReferencingKind = m_nReferencingKind;
  d->bStatementHasTokens = m_bStatementHasTokens;
  d->statementStarts = m_statementStarts;
  TSnapshot snapshot;
  snapshot.m_pData = std::move(d);
  // The snapshot is only delivered; the pass goes on unchanged.
  if (m_pPlugIn) m_pPlugIn->OnSnapshot(*this, snapshot);
}

// Continues a pass over `text` from a snapshot. It returns false, with no callbacks, when the text
// prefix, the mode or the delimiters differ from those the snapshot was taken with.
bool CSQLParser::Resume(StringView text, const TSnapshot& snapshot, CPlugIns& plugIn, int mode) {
  if (!snapshot.IsValidFor(text, mode)) return false;
  const TSnapshot::TData& d = *snapshot.m_pData;
  // The scanner configuration comes from this parser's delimiters, so a snapshot taken under other
  // delimiters could have split the text differently.
  if (d.delimiters.strTerminator != m_delimiters.strTerminator ||
      d.delimiters.strLineComment != m_delimiters.strLineComment ||
      d.delimiters.strBlockComment != m_delimiters.strBlockComment)
    return false;
  m_text.assign(text);
  m_pPlugIn = &plugIn;
  m_nMode = mode;
  m_bFragment = d.bFragment;
  // Reset first clears everything; the lines below then restore the snapshot over it.
  Reset();
  m_token = d.token;
  m_strPrevious = d.strPrevious;
  m_nPreviousId = d.nPreviousId;
  m_cPreviousDelimiter = d.cPreviousDelimiter;
  m_state = d.state;
  m_nDepth = d.nDepth;
  m_saved = d.saved;
  m_objects.reserve(d.objects.size());
  // Objects are copied first and their links filled in a second loop, so every index already has
  // an object behind it.
  for (const TParsedObject& o : d.objects) m_objects.push_back(std::make_unique<TParsedObject>(o));
  for (std::size_t i = 0; i < m_objects.size(); ++i) {
    const int r = d.resolvedIndex[i];
    m_objects[i]->m_pResolved = r >= 0 ? m_objects[static_cast<std::size_t>(r)].get() : nullptr;
  }
  m_nStatementFirstObject = d.nStatementFirstObject;
  m_openCorrelations = d.openCorrelations;
  m_fieldLists = d.fieldLists;
  m_selectLists = d.selectLists;
  // The restored lists may fill any level, so the next ClearLevelLists has to sweep all levels.
  m_nLevelsUsed = kMaxLevels;
  m_pendingColumnNames = d.pendingColumnNames;
  m_calls = d.calls;
  m_strProcedure = d.strProcedure;
  m_nStatementWord = d.nStatementWord;
  m_bTriggerHeader = d.bTriggerHeader;
  m_nReferencingKind = d.nReferencingKind;
  m_bStatementHasTokens = d.bStatementHasTokens;
  m_statementStarts = d.statementStarts;
  // The scanner is rebuilt from this parser's delimiters, then given the snapshot's terminator
  // when a directive had changed it. The flag makes the next Parse rebuild the scanner again.
  m_scanner.Init(TScannerConfig::ParserNames(m_delimiters));
  m_scanner.SetText(m_text);
  // A terminator directive read before the snapshot holds on.
  if (d.strTerminator != m_delimiters.strTerminator) {
    m_scanner.SetTerminator(d.strTerminator);
    m_bScannerRetargeted = true;
  }
  // Reading restarts at the snapshot cursor, and nothing past it counts as read yet.
  m_scanner.SetCursor(d.nCursor);
  m_nPassStart = d.nCursor;
  m_nReadEnd = d.nCursor;
  plugIn.OnBegin(*this);
  Run();
  return true;
}

// --- The pass --------------------------------------------------------------------------------

CSQLParser::CSQLParser(const TScriptDelimiters& delimiters) : m_delimiters(delimiters) {
  // The scanner is configured once here; Parse and Resume only rebuild it when a terminator
  // directive changed it.
  m_scanner.Init(TScannerConfig::ParserNames(delimiters));
}

// Clears all per-pass state; the text, plug-in, mode and scanner are set by the caller.
void CSQLParser::Reset() {
  m_objects.clear();
  // Cleared in place, and only the levels the last pass reached: a formatter parses
  // statement by statement.
  if (m_fieldLists.size() != static_cast<std::size_t>(kMaxLevels) ||
      m_selectLists.size() != static_cast<std::size_t>(kMaxLevels)) {
    m_fieldLists.resize(kMaxLevels);
    m_selectLists.resize(kMaxLevels);
    m_nLevelsUsed = kMaxLevels;
  }
  ClearLevelLists();
  m_saved.clear();
  m_state = TState{};
  m_nDepth = 0;
  m_bStop = false;
  m_bComment = false;
  m_bEcho = false;
  m_bSnapshotRequested = false;
  m_nPassStart = 0;
  m_nReadEnd = 0;
  m_token = {};
  m_strPrevious.clear();
  m_nPreviousId = wNone;
  m_cPreviousDelimiter = 0;
  m_nStatementFirstObject = 0;
  m_openCorrelations.clear();
  m_pendingColumnNames.clear();
  m_calls.clear();
  m_strProcedure.clear();
  m_nStatementWord = wNone;
  m_bTriggerHeader = false;
  m_nReferencingKind = wNone;
  m_bStatementHasTokens = false;
  m_statementStarts.clear();
  m_callArguments.clear();
  m_pCallObject = nullptr;
}

// True for an empty range; positions past the text are not checked.
bool CSQLParser::OnlyBlanksBetween(std::size_t from, std::size_t to) const {
  for (std::size_t k = from; k < to && k < m_text.size(); ++k)
    if (!IsSpace(m_text[k])) return false;
  return true;
}

// Clears the buffered and select lists of levels 1 to m_nLevelsUsed only, then marks no level
// used. LevelIndex raises the mark again as levels are touched.
void CSQLParser::ClearLevelLists() {
  // Only the levels the statement reached hold anything.
  for (std::size_t i = 0; i < m_nLevelsUsed && i < m_fieldLists.size(); ++i) {
    m_fieldLists[i].clear();
    auto& l = m_selectLists[i];
    l.fields.clear();
    l.bHasScope = false;
    l.m_pScopeDef = {};
  }
  m_nLevelsUsed = 0;
}

// Records the furthest text position the pass has looked at. Every read past the scanner cursor
// must go through it, or a snapshot could be resumed over text that changed inside what the pass
// depended on.
void CSQLParser::TouchRead(std::size_t end) const {
  if (end > m_nReadEnd) m_nReadEnd = end;
}

// The text after the current token's delimiter, or after the token itself when it has no
// delimiter. It is empty when that position lies past the text.
StringView CSQLParser::LookAhead() const {
  std::size_t pos = m_token.nDelimiter + m_token.nDelimiterLength;
  if (m_token.nDelimiterLength == 0) pos = m_token.nEnd;
  return pos <= m_text.size() ? StringView(m_text).substr(pos) : StringView();
}

// Example: after the token "MERGE" with a space delimiter and the text "JOIN t", this returns
// "JOIN". The character after the word counts as read.
StringView CSQLParser::NextWord() const {
  const StringView rest = LookAhead();
  const auto [i, j] = WordAt(rest, 0);
  TouchRead(static_cast<std::size_t>(rest.data() - m_text.data()) + j + 1);
  return rest.substr(i, j - i);
}

// Levels are 1-based; a level outside the buffers gets a shared empty list.
const std::vector<CSQLParser::TParsedFieldList>& CSQLParser::BufferedFieldLists(int level) const {
  static const std::vector<TParsedFieldList> none;
  if (level < 1 || level > static_cast<int>(m_fieldLists.size())) return none;
  return m_fieldLists[static_cast<std::size_t>(level - 1)];
}

std::vector<CSQLParser::TParsedFieldList>& CSQLParser::LevelLists() {
  return m_fieldLists[LevelIndex()];
}

// The current level clamped to 1 to kMaxLevels, as a 0-based index; level 0 maps to index 0. Each
// use widens the range that ClearLevelLists will clear.
std::size_t CSQLParser::LevelIndex() {
  const auto index = static_cast<std::size_t>(std::clamp(m_state.nLevel, 1, kMaxLevels) - 1);
  m_nLevelsUsed = std::max(m_nLevelsUsed, index + 1);
  return index;
}

// Only the first token of a statement sets its start and its first item start, and records it in
// m_statementStarts.
void CSQLParser::StartStatementIfNeeded(std::size_t pos) {
  if (m_bStatementHasTokens) return;
  m_bStatementHasTokens = true;
  m_state.nStatementStart = pos;
  m_state.nItemStart = pos;
  m_statementStarts.push_back(pos);
}

// -1, or an index past the objects, means no current table and yields null.
CSQLParser::TParsedObject* CSQLParser::LastTable() const {
  const int i = m_state.nLastTable;
  return i >= 0 && i < static_cast<int>(m_objects.size()) ? m_objects[static_cast<std::size_t>(i)].get() : nullptr;
}

// Creates an object at `pos` and, for an unresolved name, links it to a declaration. Scope 0
// starts at the statement start and scope 1 at the declaration; common table expressions and
// temporary tables start both at the declaration. Past kMaxObjects it returns null, and every
// caller checks for that.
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
  if (type == kCommonTableExpression || type == kTemporaryTable) obj->m_nScopePos[0].nStart = obj->m_nScopePos[1].nStart;
  if (type == kUnresolved) {
    // A common table expression of this statement declared before it, or a temporary table
    // declared earlier in the script.
    for (std::size_t i = m_nStatementFirstObject; i < m_objects.size(); ++i) {
      const TParsedObject& o = *m_objects[i];
      if (o.m_nType == kCommonTableExpression && o.m_nDeclaredPos < obj->m_nDeclaredPos &&
          EqualsNoCase(o.m_strOwnName, name)) {
        obj->m_nType = kResolvedToCte;
        obj->m_pResolved = &o;
      }
    }
    if (obj->m_nType == kUnresolved) {
      // Declared temporary tables of earlier statements, searched backward so the most recent
      // declaration wins.
      for (std::size_t i = m_nStatementFirstObject; i-- > 0;) {
        const TParsedObject& o = *m_objects[i];
        if (o.m_nType == kTemporaryTable && o.m_nReferenceType == kDeclare && NamesTemporaryTable(o.m_strOwnName, name)) {
          obj->m_nType = kTemporaryTable;
          obj->m_pResolved = &o;
          break;
        }
      }
    }
  }
  m_objects.push_back(std::move(obj));
  return m_objects.back().get();
}

// A table name (or a function used as a table) in a table-reference context.
void CSQLParser::HandleWord(StringView word, int id, std::size_t start) {
  // The first word fixes the statement kind; a word not in the table becomes wClauseOther, so
  // later words never overwrite it.
  if (m_nStatementWord == wNone) m_nStatementWord = id == wNone ? wClauseOther : id;
  // XQuery text is left alone after its first word: no context changes and no objects.
  if (m_nStatementWord == wXquery) return;  // another language: no clauses, no tables
  // Inside parentheses that opened no level (function arguments, expressions) nothing changes
  // the clause, except the end of a select item list that a stray ")" left behind.
  if (m_nDepth > m_state.nBaseDepth) return;
  // Name contexts come first: a word they take is a name, not a clause word.
  if (HandleNameContexts(word, id, start)) return;

  const std::int32_t ctx = m_state.nContext;
  const int prev = m_nPreviousId;
  const char16_t delimiter = m_token.cDelimiter;

  // CASE and its matching END only count depth, so an END closing a CASE does not reach the clause
  // handling below.
  if (id == wCase) {
    ++m_state.nCaseDepth;
    return;
  }
  if (id == wEnd && m_state.nCaseDepth > 0) {
    --m_state.nCaseDepth;
    return;
  }
  // The select list: CASE branches stay in it; clause words end it.
  if (ctx == kSelectList && m_state.bSelectOpen) {
    if (id != wFrom && id != wInto && id != wWhere && id != wGroup && id != wOrder && id != wHaving &&
        id != wUnion && id != wExcept && id != wIntersect && id != wFetch && id != wFor && id != wWith &&
        id != wOptimize && id != wLimit && id != wOffset)
      return;
    // The item ends at the clause word, and the list is buffered before the word is handled.
    CloseSelectList(start);
  }
  switch (id) {
    // SELECT starts a new list at this level: any fields left from an earlier SELECT at the level
    // are dropped, and no table is current.
    case wSelect:
      m_state.nContext = kSelectList;
      m_state.nSelectDepth = m_nDepth;
      m_state.bSelectOpen = true;
      m_state.bQuery = true;
      // The first item starts after the delimiter that follows SELECT.
      m_state.nItemStart = m_token.nDelimiter + m_token.nDelimiterLength;
      m_state.nSelectStart = m_state.nItemStart;
      {
        auto& list = m_selectLists[LevelIndex()];
        list.fields.clear();
        list.bHasScope = false;
        list.m_pScopeDef = {};
      }
      m_state.nLastTable = -1;
      return;
    case wFrom:
      // FROM names no table in FETCH and REVOKE, in the command-line commands that read files,
      // and in FOR PORTION OF BUSINESS_TIME FROM ..., STARTING FROM ....
      if (m_nStatementWord == wFetch || m_nStatementWord == wRevoke || m_nStatementWord == wImport ||
          m_nStatementWord == wLoad || m_nStatementWord == wRegister || m_nStatementWord == wAdd ||
          ctx == kFetchCursor || prev == wBusinessTime || prev == wSystemTime || prev == wStarting) {
        m_state.nContext = kOther;
        return;
      }
      // FETCH NEXT/PRIOR/FIRST/LAST FROM names a cursor, not a table.
      if (prev == wNext || prev == wPrior || prev == wFirst || prev == wLast) {
        m_state.nContext = kOther;
        return;
      }
      // DELETE FROM marks the tables read after it as deleted from.
      if (ctx == kAfterInsertDelete && prev == wDelete) m_state.nReferenceType = kDelete;
      m_state.nContext = kTableReferences;
      m_state.nLastTable = -1;
      return;
    case wInto:
      // MERGE INTO names the merge target; INSERT INTO names the table inserted into; any other
      // INTO is not a table reference.
      if (ctx == kMergeInto || prev == wMerge) {
        m_state.nContext = kMergeTarget;
      } else if (ctx == kAfterInsertDelete || prev == wInsert) {
        m_state.nContext = kTableReferences;
        m_state.nReferenceType = kInsert;
      } else {
        m_state.nContext = kOther;
      }
      m_state.nLastTable = -1;
      return;
    case wJoin:
      m_state.nContext = kTableReferences;
      m_state.nLastTable = -1;
      return;
    case wUsing:
      // USING brings in the source table only in a MERGE, right after its target; elsewhere it
      // starts a non-table clause.
      if (m_state.bMerge && (ctx == kCorrelation || ctx == kMergeTarget)) {
        m_state.nContext = kTableReferences;
      } else {
        m_state.nContext = kOther;
      }
      m_state.nLastTable = -1;
      return;
    case wFull: case wLeft: case wRight: case wInner: case wCross: case wOuter:
      // Join words start a new table reference only in a FROM list. A "(" right after the word
      // means a function such as LEFT(...), so nothing changes.
      if (delimiter != u'(' && (ctx == kTableReferences || ctx == kCorrelation || ctx == kOther)) {
        m_state.nContext = kTableReferences;
        m_state.nLastTable = -1;
      }
      return;
    case wBy:
      // BY is only a list clause after GROUP or ORDER.
      if (prev == wGroup || prev == wOrder) m_state.nContext = kGroupOrderList;
      return;
    case wValues:
      m_state.nContext = kValuesList;
      m_state.bQuery = true;
      return;
    case wExec: case wExecute: case wCall:
      // The next word names the procedure, but only at the start of a statement, after a non-table
      // clause, or in a MERGE THEN branch.
      if (ctx == kStatementStart || ctx == kOther || ctx == kMergeThen) m_state.nContext = kProcedureName;
      return;
    default:
      break;
  }
  // Inside a MERGE THEN branch UPDATE starts the update branch. Elsewhere it names a target table
  // only when it is neither a command nor a word inside another clause.
  if (id == wUpdate) {
    if (ctx == kMergeThen) {
      m_state.nContext = kMergeUpdate;
      return;
    }
    const StringView nextWord = NextWord();
    const int next = WordId(nextWord);
    // UPDATE DB CFG, UPDATE COMMAND OPTIONS... are commands, not statements on a table.
    static const char16_t* const kCommands[] = {u"COMMAND", u"DB", u"DATABASE", u"DBM", u"CONTACT",
                                                u"CONTACTGROUP", u"MONITOR", u"HISTORY", u"CLI", u"ALTERNATE",
                                                u"XMLSCHEMA", u"HEALTH", u"NOTIFICATION", u"LDAP", u"ADMIN"};
    bool command = false;
    // Only the statement's first word at level 1 can be such a command.
    if (m_nStatementWord == wUpdate && m_state.nLevel == 1)
      for (const char16_t* c : kCommands) command = command || EqualsNoCase(nextWord, c);
    // Preceded by FOR, ON, THEN, BEFORE, AFTER, OR, OF, INSTEAD or a comma, or followed by OF, ON
    // or a comma, UPDATE is a privilege, trigger event or option word, not a statement on a table.
    if (!command && prev != wFor && prev != wOn && prev != wThen && prev != wBefore && prev != wAfter && prev != wOr &&
        prev != wOf && prev != wInstead && m_cPreviousDelimiter != u',' && next != wOf && next != wOn &&
        delimiter != u',') {
      m_state.nContext = kUpdateTarget;
      m_state.nReferenceType = kUpdate;
      m_state.nLastTable = -1;
    } else {
      m_state.nContext = kOther;
    }
    return;
  }
  // MERGE JOIN is a join method, not a MERGE statement.
  if (id == wMerge) {
    if (WordId(NextWord()) != wJoin) {
      m_state.bMerge = true;
      m_state.nReferenceType = kMerge;
      m_state.nContext = kMergeInto;
    }
    return;
  }
  // In a MERGE THEN branch INSERT starts a branch whose "(" opens a column list; elsewhere INTO or
  // FROM is awaited next.
  if (id == wInsert) {
    if (ctx == kMergeThen) {
      m_state.nContext = kMergeInsert;
      return;
    }
    m_state.nReferenceType = kInsert;
    m_state.nContext = kAfterInsertDelete;
    return;
  }
  if (id == wDelete) {
    if (ctx == kMergeThen) {
      m_state.nContext = kOther;
      return;
    }
    m_state.nReferenceType = kDelete;
    m_state.nContext = kAfterInsertDelete;
    return;
  }
  // FETCH at the start of a FETCH statement: the cursor name follows.
  if (id == wFetch && m_nStatementWord == wFetch && ctx == kStatementStart) {
    m_state.nContext = kFetchCursor;
    return;
  }
  if (id == wWith) {
    // A common table expression list: WITH [RECURSIVE] name [(columns)] AS (...). Other uses of
    // WITH (isolation, CHECK OPTION, HOLD, RETURN, DATA, DEFAULT...) are clauses.
    const StringView rest = LookAhead();
    auto [i, j] = WordAt(rest, 0);
    int next = WordId(rest.substr(i, j - i));
    if (next == wRecursive) {
      std::tie(i, j) = WordAt(rest, j);
      next = WordId(rest.substr(i, j - i));
    }
    // A missing word (j == i) or a word that starts a WITH clause is not a CTE name.
    bool cte = j > i && next != wDefault && next != wReplace && next != wProcedure && next != wRead && next != wNo;
    if (cte) {
      std::size_t k = j;
      while (k < rest.size() && IsSpace(rest[k])) ++k;
      const auto [a, b] = WordAt(rest, k);
      // The text up to the word after the name counts as read.
      cte = (k < rest.size() && rest[k] == u'(') || WordId(rest.substr(a, b - a)) == wAs;
      TouchRead(static_cast<std::size_t>(rest.data() - m_text.data()) + std::max(b, k) + 1);
    }
    m_state.nContext = cte ? kWithList : kOther;
    if (cte) m_state.bQuery = true;
    m_state.nLastTable = -1;
    return;
  }
  // SET begins an assignment list after an UPDATE target, an UPDATE correlation name or a MERGE
  // UPDATE branch; once set, the flag stays true for the statement.
  if (id == wSet) {
    if (ctx == kMergeUpdate) m_state.bSet = true;
    m_state.bSet = ctx == kCorrelation || ctx == kUpdateTarget || m_state.bSet;
    m_state.nContext = kOther;
    return;
  }
  // WHEN, NOT, MATCHED and THEN drive the MERGE branches only outside a CASE; inside one they
  // belong to the expression.
  if (m_state.bMerge && m_state.nCaseDepth == 0) {
    if (id == wWhen) {
      m_state.nContext = kMergeWhen;
      m_state.nLastTable = -1;
      return;
    }
    if (id == wNot && ctx == kMergeWhen) return;
    if (id == wMatched && ctx == kMergeWhen) {
      m_state.nContext = kMergeMatched;
      return;
    }
    if (id == wThen) {
      m_state.nContext = kMergeThen;
      return;
    }
  }
  // CREATE TRIGGER: the header follows, where ON names the subject table and REFERENCING names
  // correlations.
  if (id == wTrigger && m_nStatementWord == wCreate) {
    m_bTriggerHeader = true;
    m_state.nContext = kOther;
    return;
  }
  // ON at level 1 of a trigger header names the table, which is recorded as used.
  if (id == wOn && m_bTriggerHeader && m_state.nLevel == 1) {
    m_state.nContext = kTableReferences;
    m_state.nReferenceType = kUse;
    m_state.nLastTable = -1;
    return;
  }
  if (id == wReferencing && m_bTriggerHeader) {
    m_state.nContext = kReferencing;
    m_nReferencingKind = wNone;
    return;
  }
  // DECLARE/CREATE ... TEMPORARY TABLE: the next word names the table.
  if (id == wTable && prev == wTemporary && (m_nStatementWord == wDeclare || m_nStatementWord == wCreate)) {
    m_state.nContext = kTemporaryName;
    return;
  }
  // DECLARE @name TABLE declares a table variable; it is scoped from its declaration, and
  // CloseScopes keeps it open to the end of the text.
  if (m_nStatementWord == wDeclare && !word.empty() && word[0] == u'@' && WordId(NextWord()) == wTable) {
    TParsedObject* t = AddObject(word, start, kTemporaryTable, kDeclare);
    if (t) {
      t->m_nScopePos[0].nStart = t->m_nScopePos[1].nStart;
      if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *t);
    }
    m_state.nContext = kOther;
    return;
  }
  // These clause words leave any table-reference list; no table is current after them.
  if (id == wWhere || id == wHaving || id == wOn || id == wWhen || id == wThen || id == wElse || id == wFetch ||
      id == wUnion || id == wExcept || id == wIntersect || id == wFor || id == wOrder || id == wGroup ||
      id == wLimit || id == wOffset || id == wOptimize || id == wTablesample) {
    m_state.nContext = kOther;
    m_state.nLastTable = -1;
    return;
  }
}

// Contexts where the word is a name: table references, procedure names, column-name lists,
// common table expressions, correlation names. True when the word was taken.
bool CSQLParser::HandleNameContexts(StringView word, int id, std::size_t start) {
  // Handles a word when the clause context expects a name. False leaves the word to HandleWord's
  // clause handling.
  const std::int32_t ctx = m_state.nContext;
  switch (ctx) {
    case kProcedureName:
      m_strProcedure.assign(word);
      m_state.nContext = kAfterProcedureName;
      return true;
    case kColumnNames:
      // Column names past kMaxFields are dropped, but the word is still taken.
      if (static_cast<int>(m_pendingColumnNames.size()) < kMaxFields) m_pendingColumnNames.emplace_back(word);
      return true;
    // The columns of an INSERT target are taken without being recorded.
    case kInsertColumns:
      return true;
    case kTemporaryName: {
      TParsedObject* t = AddObject(word, start, kTemporaryTable, kDeclare);
      if (t && m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *t);
      m_state.nContext = kOther;
      return true;
    }
    // The REFERENCING clause of a trigger: OLD, NEW, OLD_TABLE or NEW_TABLE set the kind, and ROW,
    // TABLE and AS are skipped.
    case kReferencing:
      if (id == wOld || id == wNew || id == wOldTable || id == wNewTable) {
        m_nReferencingKind = id;
        return true;
      }
      if (id == wRow || id == wTable || id == wAs) return true;
      if (m_nReferencingKind != wNone && id == wNone) {
        // The correlation names the trigger's table (the object before it).
        const TParsedObject* subject = m_objects.empty() ? nullptr : m_objects.back().get();
        // Searches back through this statement's objects for the last one that is not itself a
        // correlation. When none is found, subject stays the last object overall, or null when
        // there is none.
        for (std::size_t i = m_objects.size(); i-- > m_nStatementFirstObject;) {
          if (m_objects[i]->m_nDeclaredScope != -1) {
            subject = m_objects[i].get();
            break;
          }
        }
        TParsedObject* c = AddObject(word, start, subject ? subject->m_nType : kUnresolved, kUse);
        if (c) {
          if (subject) c->m_strOwnName = subject->m_strOwnName;
          // -1 keeps the correlation out of CloseScopes' per-statement pass; its scope closes at
          // the script-level statement's end through m_openCorrelations.
          c->m_nDeclaredScope = -1;
          m_openCorrelations.push_back(static_cast<int>(m_objects.size()) - 1);
          if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *c);
        }
        m_nReferencingKind = wNone;
        return true;
      }
      // Any other word ends the trigger header and goes on to normal handling.
      m_state.nContext = kOther;
      m_bTriggerHeader = false;
      return false;
    case kWithList:
      if (id == wAs || id == wRecursive) return true;
      if (id == wSelect || id == wValues) return false;
      {
        // The word names a CTE; AS, RECURSIVE, SELECT and VALUES were ruled out above.
        TParsedObject* cte = AddObject(word, start, kCommonTableExpression, kDeclare);
        if (cte) {
          cte->m_nDeclaredPos = INT64_MAX;  // until its body is complete
          if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *cte);
        }
        // The next "(" either fills this CTE's column names or its body; -1 when the object limit
        // was reached.
        m_state.nCteIndex = cte ? static_cast<int>(m_objects.size()) - 1 : -1;
        m_pendingColumnNames.clear();
      }
      return true;
    case kTableFunction:
      return false;
    case kTableFunctionBody:
      // The function directly after the opening parenthesis, itself followed by "(".
      if (m_token.cDelimiter == u'(' && id != wSelect && id != wValues && id != wWith &&
          OnlyBlanksBetween(m_state.nItemStart, start)) {
        TParsedObject* f = AddObject(word, start, kFunctionTable, kUse);
        if (f) {
          if (!m_pPlugIn || m_pPlugIn->AcceptsObject(*f)) f->m_nType = kTableValuedFunction;
          if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *f);
          m_state.nLastTable = static_cast<int>(m_objects.size()) - 1;
        }
        return true;
      }
      // A query right after "(" makes the level a derived table; the word then goes on to clause
      // handling.
      if (id == wSelect || id == wValues || id == wWith) {
        m_state.nContext = kDerivedTable;
        return false;
      }
      return true;
    case kDerivedTable:
      // A parenthesised join in a FROM clause: "( a JOIN b ON ... )".
      if (m_state.nLevelKind == kQueryLevel && id == wNone && OnlyBlanksBetween(m_state.nItemStart, start)) {
        m_state.nContext = kTableReferences;
        break;
      }
      return false;
    default:
      break;
  }
  // A word in a table-reference list, an UPDATE target or a MERGE target.
  if (m_state.nContext == kTableReferences || m_state.nContext == kUpdateTarget || m_state.nContext == kMergeTarget) {
    if (id == wTable || id == wLateral) {
      m_state.nContext = kTableFunction;
      return true;
    }
    // ONLY, FINAL, NEW TABLE and OLD TABLE only qualify the table reference that follows.
    if (id == wOnly || id == wFinal || ((id == wNew || id == wOld) && WordId(NextWord()) == wTable)) return true;
    // A clause word ends the list and goes on to HandleWord.
    if (IsClauseWord(id)) return false;
    // A string, a number or a host variable is no table name: the clause is something else.
    if (!LooksLikeName(word)) {
      m_state.nContext = kOther;
      return true;
    }
    const std::int32_t c = m_state.nContext;
    const int ref = c == kUpdateTarget ? kUpdate : c == kMergeTarget ? kMerge : m_state.nReferenceType;
    // A name directly followed by "(" (XMLTABLE(...), UNNEST(...)) is a function used as a
    // table, except the column list of an INSERT target.
    const bool function = m_token.cDelimiter == u'(' && ref != kInsert && c == kTableReferences;
    TParsedObject* t = AddObject(word, start, function ? kFunctionTable : kUnresolved, ref);
    if (t) {
      if (function && (!m_pPlugIn || m_pPlugIn->AcceptsObject(*t))) t->m_nType = kTableValuedFunction;
      if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *t);
    }
    // After the name, the next plain word may be its alias; a later ")" may turn this into an
    // argument or column list.
    m_state.nLastTable = t ? static_cast<int>(m_objects.size()) - 1 : -1;
    m_state.bAliased = false;
    m_state.nContext = kCorrelation;
    // Only the first table of INSERT INTO, UPDATE or MERGE gets that reference type; the following
    // ones in the list are used.
    if (!function) m_state.nReferenceType = kUse;
    return true;
  }
  // An alias, AS or anything else after a table name. Only clause words leave the correlation
  // context, and every other word is taken.
  if (m_state.nContext == kCorrelation) {
    if (id == wAs) return true;
    if (IsClauseWord(id)) return false;
    TParsedObject* t = LastTable();
    // Only the first word after the name is its alias.
    if (t && !m_state.bAliased && t->m_nDeclaredPos != static_cast<std::int64_t>(start) && LooksLikeName(word)) {
      m_state.bAliased = true;
      t->m_strName.assign(word);
      if (t->m_nType == kDerived) t->m_strOwnName.assign(word);  // a derived table's alias is its name
      // The item start moves past the alias.
      m_state.nItemStart = m_token.nDelimiter + m_token.nDelimiterLength;
    }
    return true;
  }
  return false;
}

// Ends one select-list item at `end`, derives its field name and alias, and reports it. It does
// nothing outside the open list or at another parenthesis depth.
void CSQLParser::EndItem(std::size_t end) {
  if (m_state.nContext != kSelectList || !m_state.bSelectOpen || m_nDepth != m_state.nSelectDepth) return;
  const std::size_t start = std::min(m_state.nItemStart, end);
  StringView item = Trim(StringView(m_text).substr(start, end - start));
  if (item.empty()) return;
  TParsedField field;
  // "expr AS alias" or "expr alias": the last word names the field.
  std::size_t i = item.size();
  while (i > 0 && (IsWordChar(item[i - 1]) || item[i - 1] == u'"')) --i;
  StringView last = item.substr(i);
  StringView before = Trim(item.substr(0, i));
  // Examples: "t.col AS c" gives name "t.col", alias "c". "a.b c" gives name "a.b", alias "c". "x
  // + 1" ends after an operator, so it falls to the last case, giving name and alias "x + 1".
  // "t.col" gives name "col", alias "t.col".
  if (!last.empty() && !before.empty() && before.size() >= 2 && EqualsNoCase(before.substr(before.size() - 2), u"AS") &&
      (before.size() == 2 || !IsWordChar(before[before.size() - 3]))) {
    field.strName.assign(Trim(before.substr(0, before.size() - 2)));
    field.strAlias.assign(last);
  } else if (!last.empty() && !before.empty() && i > 0 && IsSpace(item[i - 1]) &&
             StringView(u"+-*/|=<>,(.:").find(before.back()) == StringView::npos && WordId(last) != wEnd &&
             !EqualsNoCase(last, u"NULL") && WordId(before) != wDistinct && WordId(before) != wAll &&
             !IsClauseWord(WordId(last))) {
    field.strName.assign(before);
    field.strAlias.assign(last);
  } else {
    // Without an alias the name is the part after the last dot, and the alias keeps the whole
    // item.
    const std::size_t dot = item.rfind(u'.');
    field.strName.assign(dot == StringView::npos ? item : item.substr(dot + 1));
    field.strAlias.assign(item);
  }
  auto& list = m_selectLists[LevelIndex()];
  // One more than the limit is kept, so that a full buffer can tell a list that overflowed.
  if (static_cast<int>(list.fields.size()) > kMaxFields) return;
  list.fields.push_back(std::move(field));
  if (m_pPlugIn) m_pPlugIn->OnField(*this, list.fields.back());
}

// Adds a closed list to the current level's buffer, truncated to kMaxFields fields; a level that
// is full drops further lists.
void CSQLParser::BufferFieldList(TParsedFieldList list) {
  auto& lists = LevelLists();
  // A level holds 64 lists; a 64th list of more than 1024 fields fills the buffer and ends the
  // pass. Further lists of a full level are not buffered.
  if (static_cast<int>(lists.size()) >= kMaxFieldLists - 1 && static_cast<int>(list.fields.size()) > kMaxFields) {
    m_bStop = true;
    return;
  }
  if (static_cast<int>(list.fields.size()) > kMaxFields) list.fields.resize(kMaxFields);
  if (static_cast<int>(lists.size()) < kMaxFieldLists) lists.push_back(std::move(list));
}

// Ends the last item and closes the select list of the current level. The list is reported only
// when it has fields, then buffered.
void CSQLParser::CloseSelectList(std::size_t end) {
  if (!m_state.bSelectOpen) return;
  EndItem(end);
  m_state.bSelectOpen = false;
  auto& list = m_selectLists[LevelIndex()];
  list.bHasScope = true;
  list.m_pScopeDef.full.nStart =
      static_cast<std::int64_t>(m_state.nLevel > 1 ? m_state.nParenthesisPos : m_state.nStatementStart);
  list.m_pScopeDef.forward.nStart = static_cast<std::int64_t>(m_state.nSelectStart);
  if (m_pPlugIn && !list.fields.empty()) m_pPlugIn->OnFieldList(*this, list, false);
  BufferFieldList(std::move(list));
  // The level's list is emptied for the next SELECT there.
  list = {};
}

// Decides whether the "(" after `tok` opens a level, and sets the context inside it (`inner`) and
// the level kind (`kind`). `tok` is the word directly before "(", or empty. A false return makes
// the parenthesis count only depth.
bool CSQLParser::OpensLevel(StringView tok, int tokId, int& inner, int& kind) {
  const std::int32_t ctx = m_state.nContext;
  inner = kDerivedTable;
  kind = kPlain;
  // Inside plain parentheses only a subquery opens a level.
  if (m_nDepth > m_state.nBaseDepth) {
    // Inside plain parentheses only a subquery opens a level.
    const int next = WordId(NextWord());
    if (next == wSelect || next == wWith || next == wValues) {
      kind = kQueryLevel;
      return true;
    }
    return false;
  }
  switch (ctx) {
    case kAfterProcedureName:
      inner = kProcedureCall;
      kind = kArguments;
      return true;
    // "WITH c (" opens the CTE's column names; "WITH c AS (" and "(" alone open its body.
    case kWithList:
      if (!tok.empty() && tokId != wAs) {
        inner = kColumnNames;
        kind = kCteColumns;
      } else {
        kind = kCteBody;
      }
      return true;
    case kTableFunction:
      inner = kTableFunctionBody;
      kind = kTableFunctionLevel;
      return true;
    case kTableFunctionBody:
      // The table function's own argument list: "(" right after the function name just recorded.
      if (!tok.empty() && LastTable() && LastTable()->m_nDeclaredPos == static_cast<std::int64_t>(m_token.nStart)) {
        inner = kOther;
        kind = kArguments;
        return true;
      }
      break;
    case kMergeInsert:
      inner = kInsertColumns;
      kind = kInsertColumnList;
      m_state.bInsertColumns = true;
      return true;
    // "(" right after the table name just recorded: INSERT column list, or a function's arguments.
    case kCorrelation: {
      const TParsedObject* last = LastTable();
      if (!tok.empty() && last && last->m_nDeclaredPos == static_cast<std::int64_t>(m_token.nStart)) {
        if (last->m_nReferenceType == kInsert) {
          inner = kInsertColumns;
          kind = kInsertColumnList;
          m_state.bInsertColumns = true;
          return true;
        }
        if (last->m_nType == kFunctionTable || last->m_nType == kTableValuedFunction) {
          inner = kOther;
          kind = kArguments;
          return true;
        }
      }
      // "alias (c1, c2)": column names for the table, right after its alias.
      if (!tok.empty() && tokId == wNone && last && m_state.bAliased && last->m_strName == tok) {
        inner = kColumnNames;
        kind = kCorrelationColumns;
        return true;
      }
      // A bare "(" or JOIN ( after a table starts a nested table reference.
      if (tok.empty() || tokId == wJoin) {
        kind = kQueryLevel;
        return true;
      }
      break;
    }
    case kValuesList:
      // The rows of a VALUES list are part of it: only a subquery opens a level there.
      {
        const int next = WordId(NextWord());
        if (next == wSelect || next == wWith || next == wValues) {
          kind = kQueryLevel;
          return true;
        }
      }
      return false;
    // "FROM (", "JOIN (", "USING (" or "INTO (" opens a query or a parenthesised join.
    case kTableReferences: case kUpdateTarget: case kMergeTarget:
      if (tok.empty() || tokId == wFrom || tokId == wJoin || tokId == wUsing || tokId == wInto) {
        kind = kQueryLevel;
        return true;
      }
      break;
    default:
      break;
  }
  // In any other context a subquery still opens a level.
  const int next = WordId(NextWord());
  if (next == wSelect || next == wWith || next == wValues) {
    kind = kQueryLevel;
    return true;
  }
  // A bare "(" opens a plain level at the statement start, after "(" or ",", or after these words.
  if (tok.empty()) {
    return m_strPrevious.empty() || m_cPreviousDelimiter == u'(' || m_cPreviousDelimiter == u',' ||
           m_nPreviousId == wAs || m_nPreviousId == wIn || m_nPreviousId == wExists || m_nPreviousId == wFrom ||
           m_nPreviousId == wJoin || m_nPreviousId == wTable || m_nPreviousId == wLateral ||
           m_nPreviousId == wUnion || m_nPreviousId == wAll;
  }
  // "IN (1, 2)", "AS (", "EXISTS (" and similar open a plain level whose context is a derived
  // table.
  return tokId == wAs || tokId == wIn || tokId == wExists || tokId == wFrom || tokId == wJoin || tokId == wTable ||
         tokId == wLateral || tokId == wAny || tokId == wSome || tokId == wUnion || tokId == wAll ||
         tokId == wExcept || tokId == wIntersect;
}

// Enters a parenthesis. Without a sub-context only the depth grows; otherwise the current state is
// saved and a fresh one is set for the inner level.
void CSQLParser::OpenLevel(std::size_t pos, bool subContext, int inner, int kind) {
  ++m_nDepth;
  // Past kMaxSavedStates saved states a parenthesis only counts depth, and CloseLevel then finds
  // no saved state at that depth.
  if (!subContext || static_cast<int>(m_saved.size()) >= kMaxSavedStates) return;
  TState saved = m_state;
  saved.nDepth = m_nDepth;
  m_saved.push_back(saved);
  // Levels deeper than kMaxLevels share the last level's buffers.
  m_state.nLevel = std::min(m_state.nLevel + 1, kMaxLevels);
  m_state.nParenthesisPos = pos;
  m_state.nItemStart = pos + 1;
  // Words at deeper plain parentheses are then ignored by HandleWord.
  m_state.nBaseDepth = m_nDepth;
  m_state.nLevelKind = kind;
  m_state.nCaseDepth = 0;
  m_state.bQuery = false;
  m_state.bSelectOpen = false;
  m_state.nContext = inner;
  // The column names start empty for the list this level holds.
  if (kind == kCteColumns || kind == kCorrelationColumns) m_pendingColumnNames.clear();
  // A table-reference level holds either a query or a parenthesised join.
  if (kind == kQueryLevel && (saved.nContext == kTableReferences || saved.nContext == kCorrelation ||
                              saved.nContext == kUpdateTarget || saved.nContext == kMergeTarget)) {
    // No query follows, so the level holds a parenthesised join.
    const int next = WordId(NextWord());
    if (next != wSelect && next != wWith && next != wValues) m_state.nContext = kDerivedTable;
  }
  // Argument ranges are collected per call; a procedure call takes the name read before it, a
  // table function its object's own name and index.
  if (kind == kArguments) {
    TCall call;
    call.nDepth = m_nDepth;
    call.nArgumentStart = pos + 1;
    if (inner == kProcedureCall) {
      call.strName = m_strProcedure;
    } else if (const TParsedObject* f = LastTable()) {
      call.strName = f->m_strOwnName;
      call.nObject = saved.nLastTable;
    }
    m_calls.push_back(std::move(call));
  }
}

// Leaves a parenthesis. When it opened a level, the state is restored, the level's results are
// handed to the outer level by kind, and the depth drops.
void CSQLParser::CloseLevel(std::size_t pos) {
  // An unmatched ")" restores nothing.
  if (m_nDepth == 0) return;  // an unmatched ")" restores nothing
  // A parenthesis that opened no level has no saved state at its depth.
  if (m_saved.empty() || m_saved.back().nDepth != m_nDepth) {
    --m_nDepth;
    return;
  }
  // An open select list ends at the ")".
  if (m_state.bSelectOpen) CloseSelectList(pos);
  const int kind = m_state.nLevelKind;
  const int innerLevel = m_state.nLevel;
  auto& lists = LevelLists();
  for (auto& l : lists) {
    l.m_pScopeDef.full.nEnd = static_cast<std::int64_t>(pos);
    l.m_pScopeDef.forward.nEnd = static_cast<std::int64_t>(pos);
  }
  if (m_pPlugIn && !lists.empty()) m_pPlugIn->OnScopeClose(*this, lists, false);
  const bool hadQuery = m_state.bQuery;
  const int innerLast = m_state.nLastTable;
  // The first list buffered at the inner level is carried out as the level's columns; the others
  // are dropped when the level is cleared.
  TParsedFieldList inner = lists.empty() ? TParsedFieldList{} : std::move(lists.front());
  lists.clear();
  const std::size_t parenPos = m_state.nParenthesisPos;
  const int statement = m_state.nStatement;
  TState restored = m_saved.back();
  m_saved.pop_back();
  // The statement number stays that of the inner state.
  restored.nStatement = statement;
  m_state = restored;

  switch (kind) {
    case kQueryLevel:
      // A query in a table-reference position becomes a derived table object whose columns are the
      // inner list. Its alias comes next, so the context returns to correlation.
      if (hadQuery && (m_state.nContext == kTableReferences || m_state.nContext == kCorrelation ||
                       m_state.nContext == kMergeTarget || m_state.nContext == kUpdateTarget)) {
        TParsedObject* derived = AddObject(u"", parenPos, kDerived, kUse);
        if (derived) {
          derived->m_ParsedFieldList.push_back(std::move(inner));
          if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *derived);
          if (m_pPlugIn) m_pPlugIn->OnFieldList(*this, derived->m_ParsedFieldList.back(), true);
        }
        m_state.nLastTable = derived ? static_cast<int>(m_objects.size()) - 1 : -1;
        m_state.bAliased = false;
        m_state.nContext = kCorrelation;
      }
      break;
    case kCteColumns:
      // WITH c (a, b) AS (...): the names wait on the expression for its body.
      if (m_state.nCteIndex >= 0 && m_state.nCteIndex < static_cast<int>(m_objects.size())) {
        TParsedObject& cte = *m_objects[static_cast<std::size_t>(m_state.nCteIndex)];
        TParsedFieldList names;
        for (const String& n : m_pendingColumnNames) names.fields.push_back({n, n});
        cte.m_ParsedFieldList.assign(1, std::move(names));
      }
      m_pendingColumnNames.clear();
      break;
    // The body is complete: the CTE's declared position becomes its name position, so later
    // references in the statement now resolve to it.
    case kCteBody:
      if (m_state.nCteIndex >= 0 && m_state.nCteIndex < static_cast<int>(m_objects.size())) {
        TParsedObject& cte = *m_objects[static_cast<std::size_t>(m_state.nCteIndex)];
        if (cte.m_nDeclaredPos == INT64_MAX) {
          cte.m_nDeclaredPos = cte.m_nScopePos[1].nStart;
          // Declared column names name the body's columns.
          if (!cte.m_ParsedFieldList.empty()) {
            // Example: in WITH c (x, y) AS (SELECT a, b FROM t) the body fields a and b get
            // aliases x and y. A third declared name would be appended as its own field.
            const auto declared = std::move(cte.m_ParsedFieldList.front().fields);
            cte.m_ParsedFieldList.clear();
            for (std::size_t i = 0; i < declared.size(); ++i) {
              if (i < inner.fields.size()) inner.fields[i].strAlias = declared[i].strName;
              else inner.fields.push_back(declared[i]);
            }
          }
          // A body that was no query and gave no fields leaves the CTE without a field list.
          if (hadQuery || !inner.fields.empty()) {
            cte.m_ParsedFieldList.push_back(std::move(inner));
            if (m_pPlugIn) m_pPlugIn->OnFieldList(*this, cte.m_ParsedFieldList.back(), true);
          }
        }
      }
      break;
    // "alias (c1, c2)": each name becomes the alias of the matching field, and extra names are
    // added as fields.
    case kCorrelationColumns:
      if (TParsedObject* t = LastTable()) {
        if (t->m_ParsedFieldList.empty()) t->m_ParsedFieldList.emplace_back();
        auto& fields = t->m_ParsedFieldList.front().fields;
        for (std::size_t i = 0; i < m_pendingColumnNames.size(); ++i) {
          if (i < fields.size()) fields[i].strAlias = m_pendingColumnNames[i];
          else fields.push_back({m_pendingColumnNames[i], m_pendingColumnNames[i]});
        }
      }
      m_pendingColumnNames.clear();
      break;
    case kTableFunctionLevel:
      // TABLE(f(...)) AS x: the alias names the function's object.
      if (innerLast >= 0 && innerLast < static_cast<int>(m_objects.size()) &&
          m_objects[static_cast<std::size_t>(innerLast)]->m_nDeclaredPos > static_cast<std::int64_t>(parenPos)) {
        m_state.nLastTable = innerLast;
        m_state.bAliased = false;
        m_state.nContext = kCorrelation;
      } else if (hadQuery) {
        TParsedObject* derived = AddObject(u"", parenPos, kDerived, kUse);
        if (derived) {
          derived->m_ParsedFieldList.push_back(std::move(inner));
          if (m_pPlugIn) m_pPlugIn->OnObjectReference(*this, *derived);
          if (m_pPlugIn) m_pPlugIn->OnFieldList(*this, derived->m_ParsedFieldList.back(), true);
        }
        m_state.nLastTable = derived ? static_cast<int>(m_objects.size()) - 1 : -1;
        m_state.bAliased = false;
        m_state.nContext = kCorrelation;
      } else {
        m_state.nContext = kCorrelation;
      }
      break;
    case kArguments:
      if (!m_calls.empty() && m_calls.back().nDepth == m_nDepth) {
        TCall call = std::move(m_calls.back());
        m_calls.pop_back();
        // The last argument runs to ")". Example: "f()" gives one empty argument, which is
        // dropped, so zero arguments; "f(,)" keeps both empty ones.
        call.arguments.emplace_back(call.nArgumentStart, pos);
        m_callArguments.clear();
        for (const auto& [from, to] : call.arguments) {
          const StringView a = Trim(StringView(m_text).substr(from, to - from));
          if (!a.empty() || call.arguments.size() > 1) m_callArguments.push_back(a);
        }
        m_pCallObject = call.nObject >= 0 && call.nObject < static_cast<int>(m_objects.size())
                            ? m_objects[static_cast<std::size_t>(call.nObject)].get()
                            : nullptr;
        // m_callArguments and m_pCallObject describe the call only during this callback; both are
        // cleared right after it.
        if (m_pPlugIn) m_pPlugIn->OnProcedureCall(*this, call.strName, innerLevel, m_state.nLevel);
        m_callArguments.clear();
        m_pCallObject = nullptr;
        // A procedure call's arguments end its clause; a table function's alias may still follow.
        if (call.nObject < 0) m_state.nContext = kOther;
      }
      break;
    default:
      break;
  }
  // The depth drops last, after the outer state is back.
  --m_nDepth;
}

// Acts on the delimiter that follows the current token: "(" may open a level, ")" closes one, and
// "," separates arguments, select items and table references.
void CSQLParser::HandleDelimiter(std::size_t pos) {
  const char16_t d = m_token.cDelimiter;
  if (d == u'(') {
    const StringView tok = TokenText();
    int inner = kDerivedTable, kind = kPlain;
    const bool sub = OpensLevel(tok, tok.empty() ? wNone : WordId(tok), inner, kind);
    OpenLevel(pos, sub, inner, kind);
  } else if (d == u')') {
    CloseLevel(pos);
  } else if (d == u',') {
    // Every comma at the depth of an open call ends one argument, whatever the level context is.
    if (!m_calls.empty() && m_calls.back().nDepth == m_nDepth) {
      m_calls.back().arguments.emplace_back(m_calls.back().nArgumentStart, pos);
      m_calls.back().nArgumentStart = pos + 1;
    }
    // Commas inside plain parentheses are not item separators.
    if (m_nDepth > m_state.nBaseDepth) return;
    if (m_state.nContext == kSelectList && m_state.bSelectOpen && m_nDepth == m_state.nSelectDepth) {
      EndItem(pos);
      m_state.nItemStart = pos + 1;
    } else if (m_state.nContext == kCorrelation) {
      m_state.nContext = kTableReferences;
      m_state.nLastTable = -1;
    } else if (m_state.nContext == kTableFunction) {
      m_state.nContext = kTableReferences;
    }
  }
}

// After a comment inside a statement, decides whether the next word begins a new statement; if so,
// `where` is set to that word. A terminator right after the comment is skipped.
bool CSQLParser::CommentStartsStatement(std::size_t after, std::size_t& where) const {
  // Only between the clauses of a statement, never inside its parentheses.
  if (m_nDepth > 0 || m_cPreviousDelimiter == u'(' || m_cPreviousDelimiter == u',') return false;
  std::size_t i = after;
  while (i < m_text.size() && IsSpace(m_text[i])) ++i;
  // The terminator is matched ignoring case.
  const StringView term = Terminator();
  if (!term.empty() && m_text.size() - i >= term.size() && EqualsNoCase(StringView(m_text).substr(i, term.size()), term)) {
    i += term.size();
    while (i < m_text.size() && IsSpace(m_text[i])) ++i;
  }
  std::size_t j = i;
  while (j < m_text.size() && IsWordChar(m_text[j])) ++j;
  TouchRead(j + 1);
  // The word must be followed by a blank or by the end of the text.
  if (j == i || (j < m_text.size() && !IsSpace(m_text[j]))) return false;
  const auto [k, l] = WordAt(m_text, j);
  TouchRead(l + 1);
  const StringView word = StringView(m_text).substr(i, j - i);
  const int id = WordId(word);
  const int next = WordId(StringView(m_text).substr(k, l - k));
  const int prev = m_nPreviousId;
  bool starts = false;
  switch (id) {
    case wSelect:
      // Not when it continues a set operation or the statement before it (INSERT ... SELECT,
      // CREATE VIEW ... AS SELECT, DECLARE ... CURSOR FOR SELECT).
      starts = prev != wUnion && prev != wExcept && prev != wIntersect && prev != wAll && prev != wDistinct &&
               prev != wAs && prev != wFor && !(m_nStatementWord == wInsert && !m_state.bQuery);
      break;
    case wUpdate: starts = prev != wFor; break;
    case wMerge: starts = next != wJoin; break;
    // FOR starts a statement only after a label ending in ':'.
    case wFor: starts = m_cPreviousDelimiter == u':'; break;
    case wInsert: case wDelete: case wDeclare: case wFetch: case wCall: case wCreate: case wExec:
      starts = true;
      break;
    // Words not in the table: these start a statement on their own, or when followed by TABLE.
    case wNone: case wClauseOther: {
      static const char16_t* const kAlways[] = {u"RAISEERROR", u"ASSOCIATE", u"ALLOCATE", u"SIGNAL", u"REPEAT",
                                                u"REVOKE", u"ALTER", u"OPEN", u"LOOP", u"DROP", u"IF"};
      for (const char16_t* w : kAlways)
        if (EqualsNoCase(word, w)) starts = true;
      static const char16_t* const kWithTable[] = {u"LOCK", u"REORG", u"RENAME", u"REFRESH", u"TRUNCATE"};
      for (const char16_t* w : kWithTable)
        if (EqualsNoCase(word, w) && next == wTable) starts = true;
      break;
    }
    case wRevoke: starts = true; break;
    default: break;
  }
  // The comment stays with the statement before; the new one starts at the word.
  if (!starts) return false;
  where = i;
  return true;
}

// Sets the scope ends of this statement's objects to `end`. Declared temporary tables reach to the
// end of the text. At a script-level end the trigger correlations are closed too.
void CSQLParser::CloseScopes(std::size_t end, bool scriptEnd) {
  for (std::size_t i = m_nStatementFirstObject; i < m_objects.size(); ++i) {
    TParsedObject& o = *m_objects[i];
    // A CTE whose body never closed gets its name position as its declaration.
    if (o.m_nDeclaredPos == INT64_MAX) o.m_nDeclaredPos = o.m_nScopePos[1].nStart;
    if (o.m_nDeclaredScope == -1) continue;  // a trigger's correlation: to the end of the script-level statement
    // A declared temporary table lives to the end of the script.
    const bool declaredTemporary = o.m_nType == kTemporaryTable && o.m_nReferenceType == kDeclare;
    const std::int64_t e = declaredTemporary ? static_cast<std::int64_t>(m_text.size()) : static_cast<std::int64_t>(end);
    o.m_nScopePos[0].nEnd = e;
    o.m_nScopePos[1].nEnd = e;
  }
  // Correlations stay open across the statements of a trigger body and close only here.
  if (scriptEnd) {
    for (int index : m_openCorrelations) {
      if (index < 0 || index >= static_cast<int>(m_objects.size())) continue;
      TParsedObject& o = *m_objects[static_cast<std::size_t>(index)];
      o.m_nScopePos[0].nEnd = o.m_nScopePos[1].nEnd = static_cast<std::int64_t>(end);
    }
    m_openCorrelations.clear();
  }
}

// Ends the statement at `end`; the next one will start at `nextStart`. A statement with no tokens
// only closes correlations at a script-level end.
void CSQLParser::EndStatement(std::size_t end, std::size_t nextStart, bool scriptEnd) {
  if (!m_bStatementHasTokens) {
    if (scriptEnd) CloseScopes(end, true);
    return;
  }
  // Close the open levels of the statement and the scopes of its objects.
  while (!m_saved.empty()) {
    // CloseLevel only pops when the top saved state's depth equals m_nDepth, so the depth is set
    // to it first; this closes levels whose ")" never came.
    m_nDepth = m_saved.back().nDepth;
    CloseLevel(end);
  }
  m_nDepth = 0;
  if (m_state.bSelectOpen) CloseSelectList(end);
  CloseScopes(end, scriptEnd);
  // Level-1 lists get the statement's end as their scope end.
  auto& lists = m_fieldLists[0];
  for (auto& l : lists) {
    l.m_pScopeDef.full.nEnd = static_cast<std::int64_t>(end);
    l.m_pScopeDef.forward.nEnd = static_cast<std::int64_t>(end);
  }
  if (m_pPlugIn && !lists.empty()) m_pPlugIn->OnScopeClose(*this, lists, true);
  ClearLevelLists();
  bool stop = false;
  // The plug-in may ask to stop; the pass then stops after this statement.
  if (m_pPlugIn) m_pPlugIn->OnStatementEnd(*this, stop);
  if (stop) m_bStop = true;
  // The next statement's name resolution for CTEs starts after this statement's objects.
  m_nStatementFirstObject = m_objects.size();
  const int next = m_state.nStatement + 1;
  m_state = TState{};
  m_state.nStatement = next;
  // A fragment has no statement starts, so its first words are not read as a statement verb.
  m_state.nContext = m_bFragment ? kOther : kStatementStart;
  m_state.nStatementStart = nextStart;
  m_calls.clear();
  m_pendingColumnNames.clear();
  m_nStatementWord = wNone;
  m_bTriggerHeader = false;
  m_nReferencingKind = wNone;
  m_bStatementHasTokens = false;
}

// "#...#": a date or time between number signs, read as one token.
bool CSQLParser::ReadDateToken(CTokenScanner::TToken& tok) {
  // Reads "#", a digit, then digits, spaces, '-', '/' or ':' up to a closing "#" as one token. It
  // fails without moving the scanner when there is no closing sign, or when a comment opener or
  // the terminator lies inside.
  const std::size_t n = m_text.size();
  std::size_t i = tok.nStart + 1;
  if (i >= n || !IsDigit(m_text[i])) return false;
  while (i < n && (IsDigit(m_text[i]) || m_text[i] == u' ' || m_text[i] == u'-' || m_text[i] == u'/' ||
                   m_text[i] == u':'))
    ++i;
  TouchRead(i + 1);
  if (i >= n || m_text[i] != u'#') return false;
  const StringView inside = StringView(m_text).substr(tok.nStart, i - tok.nStart);
  // Such text must stay a comment or a terminator, not part of a literal.
  for (StringView opener : {StringView(m_delimiters.strLineComment), StringView(m_delimiters.strBlockComment), Terminator()})
    if (!opener.empty() && inside.find(opener) != StringView::npos) return false;
  const std::size_t close = i;
  CTokenScanner::TToken last = tok;
  // The scanner is advanced until its token passes the closing sign; the merged token takes the
  // delimiter of the last one.
  while (last.nEnd <= close) {
    const std::size_t cursor = m_scanner.Cursor();
    if (!m_scanner.NextToken(last)) {
      m_scanner.SetCursor(cursor);
      return false;  // (cannot happen: the closing sign is text)
    }
  }
  tok.nEnd = last.nEnd;
  tok.cDelimiter = last.cDelimiter;
  tok.nDelimiter = last.nDelimiter;
  tok.nDelimiterLength = last.nDelimiterLength;
  tok.bTerminator = last.bTerminator;
  return true;
}

// ECHO or PRINT counts as an ECHO line only as the first word of its line, with a blank right
// after it.
bool CSQLParser::IsEchoLineAt(const CTokenScanner::TToken& tok, int wordId) const {
  if (wordId != wEcho && wordId != wPrint) return false;
  // The first word of its line, followed by a TAB or a space.
  if (tok.nEnd >= m_text.size() || !IsBlank(m_text[tok.nEnd])) return false;
  for (std::size_t k = tok.nStart; k-- > 0;) {
    if (IsLineBreak(m_text[k])) break;
    if (!IsBlank(m_text[k])) return false;
  }
  return true;
}

// Treats the rest of the line as one ECHO statement, ending any statement before it at the line
// start.
void CSQLParser::HandleEchoLine(const CTokenScanner::TToken& tok) {
  // The statement before ends where the line begins.
  std::size_t lineStart = tok.nStart;
  while (lineStart > 0 && !IsLineBreak(m_text[lineStart - 1])) --lineStart;
  // The statement before ends at the line start, and the ECHO line starts at the word.
  if (m_bStatementHasTokens) EndStatement(lineStart, tok.nStart, false);
  if (m_bStop) return;
  std::size_t lineEnd = tok.nStart;
  while (lineEnd < m_text.size() && !IsLineBreak(m_text[lineEnd])) ++lineEnd;
  TouchRead(lineEnd + 1);
  std::size_t end = lineEnd;
  while (end > tok.nEnd && IsBlank(m_text[end - 1])) --end;
  // A one-character terminator at the line's end still ends the line's statement: the pass
  // goes on there. Otherwise the line ends it.
  const StringView term = Terminator();
  bool terminated = false;
  // Example: "ECHO hi;" with terminator ";" ends on the terminator, so the cursor is set on it;
  // the scanner then reads it and ends the statement the usual way. EchoText gives "hi". A "/"
  // terminator is left out of this check.
  if (term.size() == 1 && term != u"/" && end > tok.nEnd && ToUpperAscii(m_text[end - 1]) == ToUpperAscii(term[0])) {
    terminated = true;
    --end;
  }
  m_scanner.SetCursor(terminated ? end : lineEnd);
  while (end > tok.nEnd && IsBlank(m_text[end - 1])) --end;
  m_nEchoEnd = end;
  m_token = tok;
  // During this callback m_bEcho is set, so EchoText returns the line text.
  StartStatementIfNeeded(tok.nStart);
  m_nStatementWord = wEcho;
  m_bEcho = true;
  if (m_pPlugIn) m_pPlugIn->OnToken(*this);
  m_bEcho = false;
  m_strPrevious.assign(TokenText());
  m_nPreviousId = wEcho;
  m_cPreviousDelimiter = tok.cDelimiter;
  // Without a terminator, the line end ends the ECHO statement.
  if (m_bStop || terminated) return;
  EndStatement(end, lineEnd, false);
}

// Empty outside the OnToken callback of an ECHO line; otherwise the line after the word, trimmed.
StringView CSQLParser::EchoText() const {
  if (!m_bEcho) return {};
  const std::size_t from = std::min(m_token.nEnd, m_nEchoEnd);
  return Trim(StringView(m_text).substr(from, m_nEchoEnd - from));
}

// Handles one scanner token: comments, date literals and ECHO lines are caught first, then the
// word's clause effect, the plug-in call, the delimiter and the statement end, in that order.
void CSQLParser::ProcessToken(const CTokenScanner::TToken& scanned) {
  CTokenScanner::TToken tok = scanned;
  m_token = tok;
  TouchRead(m_scanner.Cursor());
  StringView t = tok.Text(m_text);
  const StringView lineOpen = m_delimiters.strLineComment, blockOpen = m_delimiters.strBlockComment;
  // A token is a comment when its text begins with a configured comment opener.
  m_bComment = (!lineOpen.empty() && t.substr(0, lineOpen.size()) == lineOpen) ||
               (!blockOpen.empty() && t.substr(0, blockOpen.size()) == blockOpen);
  if (m_bComment) {
    if (m_pPlugIn) m_pPlugIn->OnComment(*this);
    std::size_t where = 0;
    // The plug-in sees the comment first; then, when a statement starts after it, the statement
    // before ends at the comment's start.
    if (m_bStatementHasTokens && CommentStartsStatement(tok.nEnd, where)) EndStatement(tok.nStart, where, false);
    m_bComment = false;
    return;
  }
  bool literal = false;
  if (t.size() >= 2 && t[0] == u'#' && IsDigit(t[1]) && ReadDateToken(tok)) {
    m_token = tok;
    t = tok.Text(m_text);
    literal = true;
    TouchRead(m_scanner.Cursor());
  }
  // A date literal is never looked up as a word.
  int id = literal ? wNone : WordId(t);
  if (!literal && IsEchoLineAt(tok, id)) {
    HandleEchoLine(tok);
    return;
  }
  // The word's context change happens before OnToken, so the plug-in sees the context the word
  // set.
  if (!t.empty()) {
    StartStatementIfNeeded(tok.nStart);
    if (!literal) {
      HandleWord(t, id, tok.nStart);
    } else if (m_nStatementWord == wNone) {
      m_nStatementWord = wClauseOther;
    }
  } else if (tok.cDelimiter != 0 && tok.cDelimiter != u' ' && tok.cDelimiter != u';') {
    StartStatementIfNeeded(tok.nDelimiter);
    if (m_nStatementWord == wNone) m_nStatementWord = wClauseOther;
  }
  if (m_pPlugIn) m_pPlugIn->OnToken(*this);
  if (m_bStop) return;
  // The delimiter is handled after the plug-in call, so a "(" opens its level only after the word
  // before it is reported.
  HandleDelimiter(tok.nDelimiter);
  // A blank delimiter after an empty token leaves the previous word as it was.
  if (!t.empty()) {
    m_strPrevious.assign(t);
    m_nPreviousId = id;
  } else if (tok.cDelimiter != u' ' && tok.cDelimiter != 0) {
    m_strPrevious.assign(1, tok.cDelimiter);
    m_nPreviousId = wNone;
  }
  m_cPreviousDelimiter = tok.cDelimiter;
  if (m_bStop) return;
  // A semicolon or the terminator ends the statement. It counts as a script-level end when it is
  // the terminator or when the terminator is ";", so trigger correlations stay open across
  // semicolons when the terminator is something else.
  if (tok.cDelimiter == u';' || tok.bTerminator) {
    EndStatement(tok.nDelimiter, tok.nDelimiter + tok.nDelimiterLength,
                 tok.bTerminator || Terminator() == u";");
  }
}

// Scans tokens until the text ends or a stop is asked. A snapshot requested during a token is
// delivered after it, with the token's effects complete.
void CSQLParser::Run() {
  CTokenScanner::TToken tok;
  while (!m_bStop && m_scanner.NextToken(tok)) {
    ProcessToken(tok);
    if (m_bSnapshotRequested && !m_bStop) DeliverSnapshot();
  }
  // On an early stop, open levels and scopes end at the last token's end. No OnStatementEnd call
  // is made for the stopped statement.
  if (m_bStop) {
    // Ended early: the open scopes end where the pass stopped.
    const std::size_t at = std::min(m_token.nEnd, m_text.size());
    if (m_bStatementHasTokens) {
      while (!m_saved.empty()) {
        m_nDepth = m_saved.back().nDepth;
        CloseLevel(at);
      }
      CloseScopes(at, true);
    } else {
      CloseScopes(at, true);
    }
  } else {
    EndStatement(m_text.size(), m_text.size(), true);
  }
  // The closing OnComment and OnEnd calls see an empty token placed at the text's end.
  m_token = {};
  m_token.nStart = m_token.nEnd = m_token.nDelimiter = m_text.size();
  if (m_pPlugIn) {
    m_pPlugIn->OnComment(*this);
    m_pPlugIn->OnEnd(*this);
  }
  // The plug-in is only held for the length of one pass.
  m_pPlugIn = nullptr;
}

// Parses `text` from its start with a fresh state; it always returns true.
bool CSQLParser::Parse(StringView text, CPlugIns& plugIn, int mode, bool fragment) {
  m_text.assign(text);
  m_pPlugIn = &plugIn;
  m_nMode = mode;
  m_bFragment = fragment;
  Reset();
  // A terminator set by a resumed snapshot is dropped, so the scanner uses the configured one
  // again.
  if (m_bScannerRetargeted) {
    m_scanner.Init(TScannerConfig::ParserNames(m_delimiters));
    m_bScannerRetargeted = false;
  }
  m_scanner.SetText(m_text);
  plugIn.OnBegin(*this);
  Run();
  return true;
}

// --- Descriptions and dumps ------------------------------------------------------------------

String CSQLParser::DescribeObject(const TParsedObject& o, bool withAlias) const {
  // The object's own name when it has one, otherwise the name as written; the description shows
  // the written name.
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
      // An own name starting with "@" is a table variable.
      format = (!own.empty() && own[0] == u'@') ? StringView(u"variable %s table") : StringView(u"temporary table %s");
      break;
    // A table-valued function whose resolved object is unset is shown as unknown.
    case kTableValuedFunction: format = o.m_pResolvedObject ? StringView(u"table-valued function %s") : StringView(u"unknown %s"); break;
    default: break;
  }
  String out;
  const std::size_t at = format.find(u"%s");
  out.append(format.substr(0, at));
  out.append(o.m_strName.empty() ? own : o.m_strName);
  out.append(format.substr(at + 2));
  // The own name is added after " as " only when it differs from a non-empty written name.
  if (withAlias && !own.empty() && own != o.m_strName && !o.m_strName.empty()) {
    out.append(u" as ");
    out.append(own);
  }
  return out;
}

namespace {

// Names of the type codes for the object dump; unknown codes give "UNKNOWN".
StringView TypeName(int type) {
  switch (type) {
    case CSQLParser::kUnresolved: return u"UNRESOLVED";
    case 1: return u"SCHEMA";
    case 2: return u"INDEX";
    case 3: case 5: return u"TYPE";
    case 4: return u"SEQUENCE";
    case 6: return u"TABLE";
    case 7: return u"SYNONYM";
    case 8: return u"VIEW";
    case 9: return u"TRIGGER";
    case 10: return u"FUNCTION";
    case 11: return u"PROCEDURE";
    case CSQLParser::kFunctionTable: return u"FUNCTION_TABLE";
    case CSQLParser::kCommonTableExpression: return u"WITH";
    case CSQLParser::kDerived: return u"DERIVED_TABLE";
    case CSQLParser::kTemporaryTable: return u"TEMPORARY_TABLE";
    case CSQLParser::kTableValuedFunction: return u"TABLE_VALUED_FUNCTION";
    case CSQLParser::kResolvedToCte: return u"WITH_REFERENCE";
    default: return u"UNKNOWN";
  }
}

StringView ReferenceName(int type) {
  switch (type) {
    case CSQLParser::kDeclare: return u"DECLARE";
    case CSQLParser::kUse: return u"USE";
    case CSQLParser::kInsert: return u"INSERT";
    case CSQLParser::kUpdate: return u"UPDATE";
    case CSQLParser::kDelete: return u"DELETE";
    case CSQLParser::kMerge: return u"MERGE";
    default: return u"UNKNOWN";
  }
}

// Appends a range as "{start, end}".
void AppendRange(String& out, const CSQLParser::TRange& r) {
  out.append(u"{").append(FormatInt64(r.nStart)).append(u", ").append(FormatInt64(r.nEnd)).append(u"}");
}

// Appends a list header, its scope ranges when it has one, then one "name / alias" line per field,
// all prefixed by `indent`.
void AppendFieldList(String& out, const CSQLParser::TParsedFieldList& list, StringView indent) {
  out.append(indent).append(u"m_ParsedFieldList:");
  if (list.bHasScope) {
    out.append(u" m_pScopeDef=");
    AppendRange(out, list.m_pScopeDef.full);
    AppendRange(out, list.m_pScopeDef.forward);
  }
  out.append(u"\r\n");
  for (const auto& f : list.fields) out.append(indent).append(u"  ").append(f.strName).append(u" / ").append(f.strAlias).append(u"\r\n");
}

}  // namespace

// Only levels that hold lists are listed, by 0-based level index.
String CSQLParser::DumpFieldLists() const {
  String out(u"buffered field list set:\r\n");
  for (std::size_t level = 0; level < m_fieldLists.size(); ++level) {
    if (m_fieldLists[level].empty()) continue;
    out.append(u"m_pParsedFieldListSetList[").append(FormatInt64(static_cast<std::int64_t>(level)))
        .append(u"]: m_nParsedFieldListCount=").append(FormatInt64(static_cast<std::int64_t>(m_fieldLists[level].size())))
        .append(u"\r\n");
    for (const auto& list : m_fieldLists[level]) AppendFieldList(out, list, u"  ");
  }
  return out;
}

// One line per object, its position in m_objects first; the own name is shown in parentheses only
// when it differs.
String CSQLParser::DumpObjects() const {
  String out(u"parsed object set:\r\n");
  for (std::size_t i = 0; i < m_objects.size(); ++i) {
    const TParsedObject& o = *m_objects[i];
    out.append(u"[").append(FormatInt64(static_cast<std::int64_t>(i))).append(u"]");
    out.append(u" m_strName=").append(o.m_strName);
    if (o.m_strOwnName != o.m_strName) out.append(u" (").append(o.m_strOwnName).append(u")");
    out.append(u" m_nType=").append(TypeName(o.m_nType));
    out.append(u" m_nReferenceType=").append(ReferenceName(o.m_nReferenceType));
    out.append(u" m_nDeclaredScope=").append(FormatInt64(o.m_nDeclaredScope));
    out.append(u" m_nDeclaredPos=").append(FormatInt64(o.m_nDeclaredPos));
    out.append(u" m_nParenthesisPos=").append(FormatInt64(o.m_nParenthesisPos));
    out.append(u" m_nScopePos=");
    AppendRange(out, o.m_nScopePos[0]);
    AppendRange(out, o.m_nScopePos[1]);
    out.append(u"\r\n");
    for (const auto& list : o.m_ParsedFieldList) AppendFieldList(out, list, u"  ");
  }
  return out;
}

// One row per object under the text: '=' where its declaration scope covers a position, '-' where
// only its statement scope does, '^' at its declared position, and '.' elsewhere.
String CSQLParser::DumpScopeMap() const {
  String out;
  // The text on one row, line breaks and TABs shown as spaces.
  for (char16_t c : m_text) out.push_back(IsSpace(c) ? u' ' : c);
  out.append(u"\r\n");
  for (const auto& o : m_objects) {
    // Each row is as long as the text, so its columns line up with the text row above.
    String row(m_text.size(), u'.');
    for (std::size_t k = 0; k < m_text.size(); ++k) {
      const auto pos = static_cast<std::int64_t>(k);
      if (o->m_nScopePos[1].Contains(pos)) row[k] = u'=';
      else if (o->m_nScopePos[0].Contains(pos)) row[k] = u'-';
    }
    // A declared position still at INT64_MAX, or any other position outside the text, is not
    // marked.
    if (o->m_nDeclaredPos >= 0 && o->m_nDeclaredPos < static_cast<std::int64_t>(m_text.size()))
      row[static_cast<std::size_t>(o->m_nDeclaredPos)] = u'^';
    out.append(row).append(u" ").append(o->m_strName.empty() ? o->m_strOwnName : o->m_strName).append(u"\r\n");
  }
  return out;
}

}  // namespace morvane
