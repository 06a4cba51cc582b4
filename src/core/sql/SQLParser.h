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
    kInsertColumns = -4,  // intermediate: INSERT INTO name ( column list )
    kCorrelation = -5,    // intermediate: after a table name, an alias may follow
    kProcedureCall = -14,
    kAfterProcedureName = -20,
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
    virtual void OnFieldList(CSQLParser&, const TParsedFieldList&, bool /*flag*/) {}
    virtual void OnObjectReference(CSQLParser&, TParsedObject&) {}
    virtual void OnProcedureCall(CSQLParser&, StringView /*name*/, int /*argumentLevel*/, int /*statementLevel*/) {}
    virtual void OnScopeClose(CSQLParser&, const std::vector<TParsedFieldList>&, bool /*flag*/) {}
    virtual bool AcceptsObject(const TParsedObject&) { return true; }
    virtual bool AcceptsField(const TParsedField&) { return true; }
  };

  explicit CSQLParser(const TScriptDelimiters& delimiters = {});

  // One pass over `text` (copied). Always true: the parser never rejects text.
  bool Parse(StringView text, CPlugIns& plugIn, int mode = 0, bool fragment = false);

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
  const std::vector<std::unique_ptr<TParsedObject>>& Objects() const { return m_objects; }
  // Statement start offsets, one per statement begun.
  const std::vector<std::size_t>& StatementStarts() const { return m_statementStarts; }
  int StatementCount() const { return static_cast<int>(m_statementStarts.size()); }
  // True when the pass ended early (a plug-in asked, or the field-list buffer was full).
  bool Stopped() const { return m_bStop; }

  // Development dumps.
  String DumpFieldLists() const;
  String DumpObjects() const;

 private:
  void Reset();
  void HandleWord(StringView word, std::size_t start);
  void HandleDelimiter(std::size_t pos);
  void OpenLevel(std::size_t pos, bool subContext);
  void CloseLevel();
  void EndItem(std::size_t end);
  void EndStatement(std::size_t end, std::size_t nextStart);
  bool CommentStartsStatement(std::size_t after, std::size_t& where) const;
  TParsedObject* AddObject(StringView name, std::size_t pos, int type, int referenceType);
  void StartStatementIfNeeded(std::size_t pos);

  TScriptDelimiters m_delimiters;
  CTokenScanner m_scanner;
  String m_text;
  CPlugIns* m_pPlugIn = nullptr;
  int m_nMode = 0;
  bool m_bFragment = false;
  bool m_bStop = false;
  bool m_bComment = false;
  CTokenScanner::TToken m_token;
  String m_strPrevious;
  char16_t m_cPreviousDelimiter = 0;
  TState m_state;
  int m_nDepth = 0;  // open parentheses of the statement
  std::vector<TState> m_saved;
  std::vector<std::unique_ptr<TParsedObject>> m_objects;
  std::size_t m_nStatementFirstObject = 0;
  TParsedObject* m_pLastTable = nullptr;  // the table whose alias may follow
  std::vector<std::vector<TParsedFieldList>> m_fieldLists;  // per level
  TParsedFieldList m_selectList;                            // the select list being read
  String m_strProcedure;
  int m_nProcedureDepth = -1;
  bool m_bStatementHasTokens = false;
  std::vector<std::size_t> m_statementStarts;
};

}  // namespace morvane
