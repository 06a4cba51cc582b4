// The SQL parser: one forward pass over a script that classifies tokens, finds statement
// boundaries, records the tables a statement declares and uses with the text ranges in which
// their names are visible, and collects field lists. It builds no syntax tree: what it learns
// goes to one plug-in object, called at fixed points of the pass, which reads the parser's
// current state directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Text.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

class CSQLParser {
 public:
  // Limits of one parse. Past them the pass degrades: further objects are not recorded,
  // deeper parentheses do not save a state, and a full field-list buffer stops the pass.
  static constexpr int kMaxObjects = 1023;
  static constexpr int kMaxLevels = 64;
  static constexpr int kMaxSavedStates = 63;
  static constexpr int kMaxFieldLists = 64;
  static constexpr int kMaxFields = 1024;

  // Context codes the plug-ins test.
  enum : std::int32_t {
    kStatementStart = 0,
    kProcedureName = 9,
    kUpdateTarget = 10,
    kSelectList = 12,
    kTableReferences = 13,
    kGroupOrderList = 14,
    kValuesList = 15,
    kMergeTarget = 16,
    kOther = -1,
    kWithList = -2,
    kDerivedTable = -3,
    kProcedureCall = -14,
    kAfterProcedureName = -20,
    // Intermediate positions (the clause codes above are what a plug-in sees in the clauses
    // they name; these mark the places in between).
    kInsertColumns = -4,      // INSERT INTO name ( column list ), also in a MERGE INSERT branch
    kCorrelation = -5,        // after a table name: an alias may follow
    kMergeWhen = -6,          // MERGE: after WHEN ([NOT] MATCHED follows)
    kMergeMatched = -7,       // MERGE: after MATCHED (AND condition or THEN follows)
    kMergeThen = -8,          // MERGE: after THEN (the branch's action follows)
    kMergeInsert = -9,        // MERGE: the INSERT branch (column list, VALUES)
    kMergeUpdate = -10,       // MERGE: the UPDATE branch (SET follows)
    kTableFunction = -11,     // after TABLE or LATERAL: "(" follows
    kTableFunctionBody = -12, // inside TABLE( ): the function and its arguments
    kColumnNames = -13,       // the column names of a correlation name or common table expression
    kAfterInsertDelete = -17, // after INSERT or DELETE: INTO or FROM follows
    kReferencing = -18,       // a trigger's REFERENCING list (OLD, NEW, OLD_TABLE, NEW_TABLE)
    kFetchCursor = -19,       // a FETCH statement: FROM and INTO name no table
    kTemporaryName = 11,      // DECLARE/CREATE ... TEMPORARY TABLE: the table's name follows
    kMergeInto = 17,          // after MERGE: INTO follows
  };

  // Object types and reference types of parsed objects.
  enum : int {
    kUnresolved = 0,
    kFunctionTable = 13,
    kCommonTableExpression = 14,
    kDerived = 143,
    kTemporaryTable = 144,
    kTableValuedFunction = 145,
    kResolvedToCte = 146,
  };
  enum : int { kDeclare = 1, kUse = 2, kInsert = 4, kUpdate = 8, kDelete = 16, kMerge = 32 };

  struct TRange {
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    bool Contains(std::int64_t pos) const { return nStart >= 0 && pos >= nStart && pos <= nEnd; }
  };
  struct TScopeDef {
    TRange full;
    TRange forward;
  };
  struct TParsedField {
    String strName;   // the column name (or the expression when it has no name)
    String strAlias;  // the alias, or the expression text
  };
  struct TParsedFieldList {
    bool bHasScope = false;
    TScopeDef m_pScopeDef;
    std::vector<TParsedField> fields;
  };
  struct TParsedObject {
    int m_nDeclaredScope = 0;
    std::int64_t m_nDeclaredPos = 0;
    std::int64_t m_nParenthesisPos = 0;
    TRange m_nScopePos[2];  // full, forward
    int m_nType = kUnresolved;
    int m_nReferenceType = kUse;
    String m_strName;     // the name it is referred to by
    String m_strOwnName;  // the object's own name
    std::vector<TParsedFieldList> m_ParsedFieldList;
    const TParsedObject* m_pResolved = nullptr;     // a common table expression it names
    const void* m_pResolvedObject = nullptr;        // set by a resolver
  };

  // The parser state record, saved whole when a nesting level opens.
  struct TState {
    std::int32_t nContext = kStatementStart;
    int nStatement = 1;
    std::size_t nStatementStart = 0;
    std::size_t nItemStart = 0;
    int nCteIndex = -1;
    bool bMerge = false;
    bool bSet = false;
    bool bInsertColumns = false;
    int nLevel = 1;
    std::size_t nParenthesisPos = 0;
    int nReferenceType = kUse;
    int nDepth = 0;  // the parenthesis depth at which the record was saved
    int nSelectDepth = 0;  // the parenthesis depth of the select list's items
    // The parenthesis depth of the level's own text: words inside further parentheses that
    // opened no level (function arguments, expressions) change no clause.
    int nBaseDepth = 0;
    int nLevelKind = 0;      // what the level's parentheses hold (internal)
    int nCaseDepth = 0;      // open CASE expressions of the level
    bool bQuery = false;     // the level holds a query (SELECT, VALUES or WITH)
    bool bSelectOpen = false;  // a select list is being read at this level
    std::size_t nSelectStart = 0;  // where the select list's text begins
    int nLastTable = -1;     // the object an alias would name (index into Objects()), or -1
    bool bAliased = false;   // that object has its alias
  };

  // A complete copy of the parser's state at a point of a pass, from which a later pass over
  // the same text can resume (the editor's assistant keeps them so that re-parsing after an
  // edit starts near the caret). A snapshot is immutable and cheap to copy.
  //
  // It is valid for a text when the mode and the parser's delimiters are those it was taken
  // with and the text up to ValidatedLength() is unchanged: that covers every character the
  // pass had read or looked ahead at when the snapshot was taken, so a resumed pass sees exactly
  // what a full pass sees from there on.
  class TSnapshot {
   public:
    TSnapshot();
    ~TSnapshot();
    TSnapshot(const TSnapshot&);
    TSnapshot& operator=(const TSnapshot&);
    bool Empty() const { return !m_pData; }
    // Where the resumed pass reads its next token.
    std::size_t Position() const;
    // How much of the text must be unchanged for the snapshot to hold.
    std::size_t ValidatedLength() const;
    int Mode() const;
    int Statement() const;  // the statement number at the snapshot
    bool IsValidFor(StringView text, int mode) const;

   private:
    friend class CSQLParser;
    struct TData;
    std::shared_ptr<const TData> m_pData;
  };

  class CPlugIns {
   public:
    virtual ~CPlugIns() = default;
    virtual void OnBegin(CSQLParser&) {}
    virtual void OnComment(CSQLParser&) {}
    virtual void OnToken(CSQLParser&) {}
    virtual void OnEnd(CSQLParser&) {}
    virtual void OnField(CSQLParser&, const TParsedField&) {}
    virtual void OnStatementEnd(CSQLParser&, bool& /*stop*/) {}
    // flag: true for the field list of a parsed object (derived table, common table
    // expression), false for a query's select list (buffered at its level).
    virtual void OnFieldList(CSQLParser&, const TParsedFieldList&, bool /*flag*/) {}
    virtual void OnObjectReference(CSQLParser&, TParsedObject&) {}
    // When the argument list of a CALL (or of a function used as a table) closes:
    // argumentLevel is the nesting level inside the list, statementLevel the level of the call.
    // CallArguments() and CallObject() describe the call during it.
    virtual void OnProcedureCall(CSQLParser&, StringView /*name*/, int /*argumentLevel*/, int /*statementLevel*/) {}
    // flag: true when the statement's own level (1) is released at the statement's end.
    virtual void OnScopeClose(CSQLParser&, const std::vector<TParsedFieldList>&, bool /*flag*/) {}
    // Queries. AcceptsObject is asked whether a function used as a table is known (the object
    // is then typed 145 instead of 13); the resolvers' lookups ask both.
    virtual bool AcceptsObject(const TParsedObject&) { return true; }
    virtual bool AcceptsField(const TParsedField&) { return true; }
    // The snapshot asked for with RequestSnapshot().
    virtual void OnSnapshot(CSQLParser&, const TSnapshot&) {}
  };

  explicit CSQLParser(const TScriptDelimiters& delimiters = {});

  // One pass over `text` (copied). Always true: the parser never rejects text.
  bool Parse(StringView text, CPlugIns& plugIn, int mode = 0, bool fragment = false);

  // Continues a pass from a snapshot over `text`, which must begin with the text the snapshot
  // was taken over (see TSnapshot): OnBegin is called, the pass runs from the snapshot's
  // position with the state it had there, and OnEnd ends it. The plug-in sees from there on
  // exactly the calls of a full pass. False (and no call at all) when the snapshot is empty or
  // not valid for the text, the mode or this parser's delimiters.
  bool Resume(StringView text, const TSnapshot& snapshot, CPlugIns& plugIn, int mode);

  // During a pass: asks for a snapshot at the next point where the current token has been
  // handled completely; the parser then calls OnSnapshot with it (unless the pass ends first).
  void RequestSnapshot() { m_bSnapshotRequested = true; }
  // Where the current pass began reading: 0, or the snapshot's position when resumed.
  std::size_t PassStart() const { return m_nPassStart; }

  // The object's description for messages and quick info.
  String DescribeObject(const TParsedObject& object, bool withAlias) const;

  // --- State read by plug-ins during a call ---
  StringView Text() const { return m_text; }
  const CTokenScanner::TToken& Token() const { return m_token; }
  StringView TokenText() const { return m_token.Text(m_text); }
  char16_t Delimiter() const { return m_token.cDelimiter; }
  StringView PreviousToken() const { return m_strPrevious; }
  char16_t PreviousDelimiter() const { return m_cPreviousDelimiter; }
  // The text after the current token's delimiter (up to its end).
  StringView LookAhead() const;
  // The next word after the delimiter (blanks skipped), or empty.
  StringView NextWord() const;
  const TState& State() const { return m_state; }
  std::int32_t Context() const { return m_state.nContext; }
  int Level() const { return m_state.nLevel; }
  int Depth() const { return m_nDepth; }
  int Mode() const { return m_nMode; }
  bool IsComment() const { return m_bComment; }
  // True during OnToken for an ECHO or PRINT line: the token is the command word, EchoText()
  // the text it prints (the rest of the line, blanks and a trailing terminator left out). The
  // pass goes on after the line, which is a statement of its own.
  bool IsEchoLine() const { return m_bEcho; }
  StringView EchoText() const;
  const std::vector<std::unique_ptr<TParsedObject>>& Objects() const { return m_objects; }
  // Statement start offsets, one per statement begun.
  const std::vector<std::size_t>& StatementStarts() const { return m_statementStarts; }
  int StatementCount() const { return static_cast<int>(m_statementStarts.size()); }
  // The statement terminator in effect: the configured one, or what a "--#SET TERMINATOR"
  // directive of the text has made it since.
  StringView Terminator() const { return m_scanner.Config().strTerminator; }
  // True when the pass ended early (a plug-in asked, or the field-list buffer was full).
  bool Stopped() const { return m_bStop; }
  // During OnProcedureCall: the argument texts of the call (blanks trimmed) and, for a
  // function used as a table, its parsed object (else null).
  const std::vector<StringView>& CallArguments() const { return m_callArguments; }
  TParsedObject* CallObject() const { return m_pCallObject; }
  // The buffered field lists of a nesting level (1-based; empty beyond the limits).
  const std::vector<TParsedFieldList>& BufferedFieldLists(int level) const;

  // Development dumps.
  String DumpFieldLists() const;
  String DumpObjects() const;
  // A map of the objects' scopes over the text: one row per object, one character per code
  // unit of the text: '.' outside, '-' in the full range only, '=' in the forward range, '^'
  // at the declaration.
  String DumpScopeMap() const;

 private:
  struct TCall {
    String strName;
    int nObject = -1;    // the function object of TABLE(f(...)), or -1 for a CALL
    int nDepth = 0;      // the parenthesis depth inside the argument list
    std::size_t nArgumentStart = 0;
    std::vector<std::pair<std::size_t, std::size_t>> arguments;
  };

  void Reset();
  void Run();
  void ProcessToken(const CTokenScanner::TToken& tok);
  bool ReadDateToken(CTokenScanner::TToken& tok);
  bool IsEchoLineAt(const CTokenScanner::TToken& tok, int wordId) const;
  void HandleEchoLine(const CTokenScanner::TToken& tok);
  void HandleWord(StringView word, int id, std::size_t start);
  bool HandleNameContexts(StringView word, int id, std::size_t start);
  void HandleDelimiter(std::size_t pos);
  bool OpensLevel(StringView tok, int tokId, int& innerContext, int& kind);
  void OpenLevel(std::size_t pos, bool subContext, int innerContext = kDerivedTable, int kind = 0);
  void CloseLevel(std::size_t pos);
  void EndItem(std::size_t end);
  void CloseSelectList(std::size_t end);
  void BufferFieldList(TParsedFieldList list);
  void EndStatement(std::size_t end, std::size_t nextStart, bool scriptEnd);
  void CloseScopes(std::size_t end, bool scriptEnd);
  bool CommentStartsStatement(std::size_t after, std::size_t& where) const;
  TParsedObject* AddObject(StringView name, std::size_t pos, int type, int referenceType);
  TParsedObject* LastTable() const;
  void StartStatementIfNeeded(std::size_t pos);
  void TouchRead(std::size_t end) const;
  bool OnlyBlanksBetween(std::size_t from, std::size_t to) const;
  void DeliverSnapshot();
  std::vector<TParsedFieldList>& LevelLists();
  void ClearLevelLists();
  std::size_t LevelIndex();  // the current level's index into the per-level lists

  TScriptDelimiters m_delimiters;
  CTokenScanner m_scanner;
  String m_text;
  CPlugIns* m_pPlugIn = nullptr;
  int m_nMode = 0;
  bool m_bFragment = false;
  bool m_bStop = false;
  bool m_bComment = false;
  bool m_bEcho = false;
  std::size_t m_nEchoEnd = 0;
  bool m_bSnapshotRequested = false;
  bool m_bScannerRetargeted = false;  // the scanner's configured terminator is a snapshot's
  std::size_t m_nPassStart = 0;
  mutable std::size_t m_nReadEnd = 0;  // the furthest offset the pass has looked at
  CTokenScanner::TToken m_token;
  String m_strPrevious;
  int m_nPreviousId = 0;
  char16_t m_cPreviousDelimiter = 0;
  TState m_state;
  int m_nDepth = 0;  // open parentheses of the statement
  std::vector<TState> m_saved;
  std::vector<std::unique_ptr<TParsedObject>> m_objects;
  std::size_t m_nStatementFirstObject = 0;
  std::vector<int> m_openCorrelations;  // objects whose scope ends with the script-level statement
  std::vector<std::vector<TParsedFieldList>> m_fieldLists;  // buffered, per level
  std::vector<TParsedFieldList> m_selectLists;              // the select list being read, per level
  std::size_t m_nLevelsUsed = 0;                             // per-level lists touched since the last clear
  std::vector<String> m_pendingColumnNames;                  // a column-name list being read
  std::vector<TCall> m_calls;
  String m_strProcedure;
  int m_nStatementWord = 0;     // the statement's first word
  bool m_bTriggerHeader = false;  // CREATE TRIGGER before its body
  int m_nReferencingKind = 0;     // OLD, NEW, OLD_TABLE or NEW_TABLE just read
  bool m_bStatementHasTokens = false;
  std::vector<std::size_t> m_statementStarts;
  std::vector<StringView> m_callArguments;
  TParsedObject* m_pCallObject = nullptr;
};

}  // namespace morvane
