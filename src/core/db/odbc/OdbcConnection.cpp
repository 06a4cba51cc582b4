/*
 * Implements the ODBC connection. Open allocates the environment and connection handles, connects
 * with SQLDriverConnectW and stores the completed connection string for later reconnects. Every
 * statement goes through ExecuteStatement and AllocStatement, and every failure goes through
 * ReportError, which returns false when there were only warnings, returns true to ask for a single
 * reconnect and repeat, or throws through Throw. Live statement handles are kept in
 * m_liveStatements under m_statementLock, so Close can free them and a cancelling thread only ever
 * touches live ones. m_hCancelStmt marks the handle that was cancelled. m_bInTransaction and
 * m_nExecuted decide through CanRetry whether a repeat is still allowed.
 */
#include "core/db/odbc/OdbcConnection.h"

#include <algorithm>
#include <cstring>

#include "core/base/ConnectionString.h"
#include "core/base/Format.h"
#include "core/base/Options.h"

namespace morvane {

namespace {

// This is a single flag that publishes no other data, so relaxed loads and stores are enough.
std::atomic<bool> g_bNumericsAsText{true};

// Hands the String's own buffer to the W functions. This needs a mutable copy, which is why
// callers copy the SQL or connection text into a local String first.
SQLWCHAR* Wide(String& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// SQL_NO_DATA and SQL_NEED_DATA count as failures here; callers that accept SQL_NO_DATA test for
// it separately.
bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// States after which the statement cannot have reached the server.
bool IsUnreachedState(StringView state) { return state == u"08001" || state == u"08003"; }

// States after which a reconnect may help, but the statement may have run.
bool IsTransientState(StringView state) {
  // The match is exact on the five-character state, so a state with different case or extra text
  // is not treated as transient.
  static constexpr StringView kStates[] = {u"40001", u"40003", u"08S01", u"HYT00", u"HYT01", u"HY109"};
  return std::find(std::begin(kStates), std::end(kStates), state) != std::end(kStates);
}

// The characters $, # and @ and every code unit above 0x7F belong to words, so a name such as
// ORDER$2 is read as one word and is not taken as a keyword.
bool IsWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || c >= 0x80;
}

}  // namespace

bool NumericsAsText() { return g_bNumericsAsText.load(std::memory_order_relaxed); }
void SetNumericsAsText(bool on) { g_bNumericsAsText.store(on, std::memory_order_relaxed); }

// Skips blanks, parentheses and comments before each token. For example, "  (SELECT 1)" gives
// true, "-- note\nUPDATE t" gives false because UPDATE is the first word, and an empty or
// comment-only text gives false because first stays true.
bool IsReadOnlyQuery(StringView sql) {
  bool first = true;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char16_t c = sql[i];
    if (IsSpace(c) || c == u'(') {
      ++i;
    } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
      while (i < sql.size() && sql[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
      // An unclosed block comment swallows the rest of the text.
      const auto end = sql.find(u"*/", i + 2);
      i = end == StringView::npos ? sql.size() : end + 2;
    } else if (c == u'\'' || c == u'"') {
      // A string literal or quoted name before the first keyword means the text does not start
      // with a query word.
      if (first) return false;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == c) {
          // A doubled quote is an escaped quote and the scan stays inside the literal. When a
          // literal is never closed, the final ++i moves past the end and the outer loop stops.
          if (i + 1 < sql.size() && sql[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (IsWordChar(c)) {
      const std::size_t start = i;
      while (i < sql.size() && IsWordChar(sql[i])) ++i;
      const StringView word = sql.substr(start, i - start);
      if (first) {
        if (!EqualsNoCase(word, u"SELECT") && !EqualsNoCase(word, u"VALUES") && !EqualsNoCase(word, u"WITH"))
          return false;
        first = false;
      } else if (EqualsNoCase(word, u"INSERT") || EqualsNoCase(word, u"UPDATE") || EqualsNoCase(word, u"DELETE") ||
                 EqualsNoCase(word, u"MERGE")) {
        return false;
      }
    } else {
      // Any other punctuation before the first word, such as ";" or "{", means the text is not
      // read-only.
      if (first) return false;
      ++i;
    }
  }
  return !first;
}

COdbcConnection::~COdbcConnection() { Close(); }

// Copies only what Open(std::nullopt) reuses; the handles, the hooks and the transaction state are
// not copied.
void COdbcConnection::CopyParameters(const COdbcConnection& other) {
  m_strConnect = other.m_strConnect;
  m_strDriverConnect = other.m_strDriverConnect;
  m_nIsolation = other.m_nIsolation;
  m_nConnectAttribute = other.m_nConnectAttribute;
  m_nConnectAttributeValue = other.m_nConnectAttributeValue;
}

void COdbcConnection::SwapHandles(COdbcConnection& other) {
  // std::scoped_lock takes both mutexes without deadlocking, whichever order two threads call this
  // in. Only the handles move; strings, hooks and transaction flags stay with each object.
  std::scoped_lock lock(m_statementLock, other.m_statementLock);
  std::swap(m_hEnv, other.m_hEnv);
  std::swap(m_hDbc, other.m_hDbc);
  std::swap(m_hStmt, other.m_hStmt);
  std::swap(m_liveStatements, other.m_liveStatements);
}

void COdbcConnection::Open(std::optional<StringView> connect, std::uint16_t isolation, std::int32_t attribute,
                           std::int16_t attributeValue, std::optional<StringView> driverConnect) {
  // Close first, so opening again frees the old handles. Close keeps the stored connection
  // parameters, which is what lets Open(std::nullopt) reconnect.
  Close();
  try {
    COdbcErrorList list;
    // With retry false, ReportError either throws or, when the answer held only warnings, returns
    // and lets Open go on to the next step.
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_hEnv))) {
      m_hEnv = nullptr;
      ReportError(false, false, SQL_HANDLE_ENV, nullptr, u"sqlAllocHandle failed", list);
    }
    if (!Succeeded(SQLSetEnvAttr(m_hEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
      ReportError(false, false, SQL_HANDLE_ENV, m_hEnv, u"SQLSetEnvAttr failed", list);
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_hEnv, &m_hDbc))) {
      m_hDbc = nullptr;
      ReportError(false, false, SQL_HANDLE_ENV, m_hEnv, u"sqlAllocHandle failed", list);
    }
    // Only a given connection string replaces the stored parameters; a reconnect reuses the
    // previous ones.
    if (connect) {
      m_strConnect = String(*connect);
      m_strDriverConnect = String(driverConnect ? *driverConnect : *connect);
      m_nIsolation = isolation;
      m_nConnectAttribute = attribute;
      m_nConnectAttributeValue = attributeValue;
    }
    // This happens, for example, when the connection is reopened on an object that was never
    // opened with a string.
    if (m_strDriverConnect.empty()) throw COdbcException(u"", u"SQLDriverConnect failed\nNo connection string");
    if (m_nConnectAttribute != 0) {
      const SQLRETURN rc =
          SQLSetConnectAttrW(m_hDbc, m_nConnectAttribute,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(m_nConnectAttributeValue)), SQL_IS_INTEGER);
      if (!Succeeded(rc)) ReportError(false, false, SQL_HANDLE_DBC, m_hDbc, u"SQLSetConnectAttr failed", list);
    }
    // With no attribute id, the value is the connection's time-out in seconds: it bounds the
    // login, so an unreachable server does not hang the caller.
    if (m_nConnectAttribute == 0 && m_nConnectAttributeValue > 0)
      SQLSetConnectAttrW(m_hDbc, SQL_ATTR_LOGIN_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nConnectAttributeValue)), SQL_IS_UINTEGER);
    // Copied because Wide needs a mutable buffer.
    String in = m_strDriverConnect;
    // 4097 units leave one spare terminator after the 4096 characters offered to the driver.
    std::vector<SQLWCHAR> out(4097, 0);
    SQLSMALLINT outLength = 0;
    m_nRetCode = SQLDriverConnectW(m_hDbc, nullptr, Wide(in), static_cast<SQLSMALLINT>(in.size()), out.data(), 4096,
                                   &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(m_nRetCode) && !ReportError(false, false, SQL_HANDLE_DBC, m_hDbc, u"SQLDriverConnect failed", list)) {
      // Only notes (the driver manager reports a driver it cannot load as 01000), but no
      // connection: that is a failure all the same.
      CollectDiagnostics(SQL_HANDLE_DBC, m_hDbc, list);
      Throw(u"SQLDriverConnect failed", list, 0);
    }
    // When outLength is 0 or reaches 4096 (the completed string may be cut off), the string the
    // caller gave is kept.
    if (outLength > 0 && outLength < 4096) {
      String completed(reinterpret_cast<const char16_t*>(out.data()), static_cast<std::size_t>(outLength));
      // Some drivers (SQLite's) leave DRIVER= out of the completed string, which then cannot
      // be used to connect again: keep the caller's driver or data source.
      auto parsedCompleted = CConnectionString::Parse(completed);
      auto parsedGiven = CConnectionString::Parse(m_strDriverConnect);
      auto named = [](const CConnectionString& s, StringView key) {
        auto v = s.Get(key);
        return v && !v->empty();
      };
      // The string is rebuilt only when both strings parse and the completed one names none of
      // DRIVER, DSN or FILEDSN. Example: given "DRIVER={D};Database=a.db" and completed
      // "Database=a.db;Timeout=5", the result holds DRIVER={D} set first, then Database and
      // Timeout.
      if (parsedCompleted && parsedGiven && !named(*parsedCompleted, u"DRIVER") && !named(*parsedCompleted, u"DSN") &&
          !named(*parsedCompleted, u"FILEDSN")) {
        CConnectionString fixed;
        for (StringView key : {u"DRIVER", u"DSN", u"FILEDSN"})
          if (named(*parsedGiven, key)) fixed.Set(key, *parsedGiven->Get(key));
        // Empty DRIVER, DSN and FILEDSN entries of the completed string are skipped so they cannot
        // overwrite the caller's; empty values of other keys are kept.
        for (const auto& e : parsedCompleted->Entries())
          if (!e.strValue.empty() || !(EqualsNoCase(e.strKey, u"DRIVER") || EqualsNoCase(e.strKey, u"DSN") ||
                                       EqualsNoCase(e.strKey, u"FILEDSN")))
            fixed.Set(e.strKey, e.strValue);
        completed = fixed.ToString();
      }
      // A completed string that does not parse is not stored, and the string the caller gave
      // stays.
      if (parsedCompleted) m_strDriverConnect = std::move(completed);
    }
    // Each connection starts in autocommit; BeginTrans turns it off and EndTransaction turns it
    // back on.
    SQLSetConnectAttrW(m_hDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    if (m_nIsolation != kDriverDefaultIsolation)
      SQLSetConnectAttrW(m_hDbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nIsolation)),
                         SQL_IS_UINTEGER);
    SetNumericsAsText(COptions::Current()->cDecimalSeparator == u'.');
  } catch (...) {
    Close();
    throw;
  }
}

// Statement handles are freed before their connection is disconnected and freed. The list is
// emptied under the lock because a cancelling thread may be reading it. The connection strings are
// kept, so Reconnect can use them.
void COdbcConnection::Close() noexcept {
  {
    std::lock_guard lock(m_statementLock);
    // After this, an owner's later FreeStatement finds its handle missing from the list and does
    // nothing.
    for (SQLHSTMT h : m_liveStatements) SQLFreeHandle(SQL_HANDLE_STMT, h);
    m_liveStatements.clear();
    m_hStmt = nullptr;
  }
  if (m_hDbc) {
    SQLDisconnect(m_hDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_hDbc);
    m_hDbc = nullptr;
  }
  if (m_hEnv) {
    SQLFreeHandle(SQL_HANDLE_ENV, m_hEnv);
    m_hEnv = nullptr;
  }
  m_bInTransaction = false;
  m_nExecuted = 0;
}

void COdbcConnection::Reconnect() {
  // Close forgets the transaction: read it first, so the new connection opens one again.
  const bool wasInTransaction = m_bInTransaction;
  // When the hook reports that it reconnected itself, Open is skipped. If Open throws, the counter
  // is not raised and the hooks after it do not run.
  if (!m_pfnBeforeReconnect || !m_pfnBeforeReconnect(*this)) Open(std::nullopt);
  ++m_nReconnects;
  if (m_pfnAfterReconnect) m_pfnAfterReconnect(*this);
  // Close reset m_nExecuted, so the new transaction starts with a count of 0 and may be retried
  // again.
  if (wasInTransaction) BeginTrans();
}

void COdbcConnection::BeginTrans() {
  COdbcErrorList list;
  SQLUSMALLINT capable = 0;
  // At most one reconnect: after it, retry is false, so a second failure throws. SQLGetInfo
  // changes nothing, so it is passed as repeatable.
  for (bool retry = CanRetry();;) {
    capable = 0;
    m_nRetCode = m_hDbc ? SQLGetInfoW(m_hDbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr) : SQL_INVALID_HANDLE;
    if (Succeeded(m_nRetCode)) break;
    if (ReportError(retry, true, SQL_HANDLE_DBC, m_hDbc, u"SQLGetInfo failed", list)) {
      Reconnect();
      retry = false;
      continue;
    }
    break;
  }
  // capable is reset to 0 (SQL_TC_NONE) before each call, so an answer that never filled it is
  // treated as a driver without transactions.
  if (capable == SQL_TC_NONE) {
    COdbcErrorList own{COdbcError(u"", u"Driver not capable error")};
    throw COdbcException(std::move(own));
  }
  m_nRetCode = SQLSetConnectAttrW(m_hDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                  SQL_IS_UINTEGER);
  if (!Succeeded(m_nRetCode)) ReportError(false, false, SQL_HANDLE_DBC, m_hDbc, u"SQLSetConnectAttr failed", list);
  // Calling BeginTrans again inside a transaction keeps m_nExecuted, so CanRetry stays false once
  // a statement has run.
  if (!m_bInTransaction) {
    m_bInTransaction = true;
    m_nExecuted = 0;
  }
}

void COdbcConnection::EndTransaction(SQLSMALLINT completion) {
  // If SQLEndTran fails with an error, ReportError throws before the flag is cleared, so the
  // connection still counts as in a transaction with autocommit off. Outside a transaction, only
  // the counter is reset.
  if (m_bInTransaction) {
    COdbcErrorList list;
    m_nRetCode = SQLEndTran(SQL_HANDLE_DBC, m_hDbc, completion);
    if (!Succeeded(m_nRetCode)) ReportError(false, false, SQL_HANDLE_DBC, m_hDbc, u"SQLEndTran failed", list);
    m_bInTransaction = false;
    m_nRetCode = SQLSetConnectAttrW(m_hDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                    SQL_IS_UINTEGER);
    if (!Succeeded(m_nRetCode)) ReportError(false, false, SQL_HANDLE_DBC, m_hDbc, u"SQLSetConnectAttr failed", list);
  }
  m_nExecuted = 0;
}

void COdbcConnection::CommitTrans() { EndTransaction(SQL_COMMIT); }

void COdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }

// A failing attribute call, for example from a driver that does not support the attribute, counts
// as alive; only a null handle or an explicit SQL_CD_TRUE counts as dead.
bool COdbcConnection::IsConnectionDead() const {
  if (!m_hDbc) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return Succeeded(SQLGetConnectAttrW(m_hDbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// Example: after BeginTrans with m_nExecuted at 0, nothing has been sent yet and a repeat is
// allowed; after one ExecuteDirect inside the transaction, it is not.
bool COdbcConnection::CanRetry() const { return !(m_bInTransaction && m_nExecuted > 0) && !m_strConnect.empty(); }

SQLHSTMT COdbcConnection::AllocStatement(bool& retry) {
  for (;;) {
    // Clears any earlier cancel mark, so a cancel aimed at a previous statement cannot be taken as
    // cancelling this one. retry is passed by reference so the caller sees that its one retry was
    // spent.
    m_hCancelStmt.store(nullptr);
    SQLHSTMT h = nullptr;
    m_nRetCode = m_hDbc ? SQLAllocHandle(SQL_HANDLE_STMT, m_hDbc, &h) : SQL_INVALID_HANDLE;
    if (Succeeded(m_nRetCode) && h) {
      std::lock_guard lock(m_statementLock);
      // The handle is registered before it is returned, so Close frees it and a cancelling thread
      // can reach it.
      m_liveStatements.push_back(h);
      m_hStmt = h;
      return h;
    }
    COdbcErrorList list;
    // No statement was sent yet: repeating is always safe.
    if (ReportError(retry, true, SQL_HANDLE_DBC, m_hDbc, u"sqlAllocHandle failed", list)) {
      Reconnect();
      retry = false;
      continue;
    }
    // Reached only when ReportError returned false (warnings only): without a handle, the caller
    // still gets an error.
    COdbcErrorList own{COdbcError(u"", u"sqlAllocHandle failed")};
    throw COdbcException(std::move(own));
  }
}

void COdbcConnection::FreeStatement(SQLHSTMT hStmt) {
  if (!hStmt) return;
  std::lock_guard lock(m_statementLock);
  auto it = std::find(m_liveStatements.begin(), m_liveStatements.end(), hStmt);
  // Freeing the same handle twice is therefore a no-op.
  if (it == m_liveStatements.end()) return;  // freed with its connection already
  m_liveStatements.erase(it);
  SQLFreeHandle(SQL_HANDLE_STMT, hStmt);
  if (m_hStmt == hStmt) m_hStmt = nullptr;
  // Clears the mark so that a later statement that happens to get the same handle value is not
  // taken as cancelled.
  if (m_hCancelStmt.load() == hStmt) m_hCancelStmt.store(nullptr);
}

SQLRETURN COdbcConnection::ExecuteStatement(StringView sql, EExecute kind, SQLHSTMT& hStmt, COdbcErrorList& messages,
                                            const std::function<void(SQLHSTMT)>& setup) {
  // Retry is decided once per statement; the reconnect at 530 or the reconnect in the loop spends
  // it.
  bool retry = CanRetry();
  // Only read-only queries count as repeatable, so a write is repeated only after a state that
  // proves it never reached the server.
  const bool readOnly = IsReadOnlyQuery(sql);
  String text(sql);
  // A connection known to be lost is opened again before anything is sent: no statement
  // can have reached the server yet.
  if (retry && m_hDbc && IsConnectionDead()) {
    Reconnect();
    retry = false;
  }
  for (;;) {
    hStmt = AllocStatement(retry);
    if (setup) setup(hStmt);
    m_nRetCode = kind == EExecute::Prepare
                     ? SQLPrepareW(hStmt, Wide(text), static_cast<SQLINTEGER>(text.size()))
                     : SQLExecDirectW(hStmt, Wide(text), static_cast<SQLINTEGER>(text.size()));
    const SQLRETURN rc = m_nRetCode;
    // SQL_NO_DATA, such as a searched UPDATE that matched no rows, is returned as a result. A call
    // that succeeded on a handle cancelled meanwhile goes to ReportError, which throws "Operation
    // cancelled".
    if ((Succeeded(rc) || rc == SQL_NO_DATA) && !IsCancelled(hStmt)) return rc;
    bool again = false;
    try {
      again = ReportError(retry, readOnly, SQL_HANDLE_STMT, hStmt,
                          Format(u"ODBC-call failed\n\n%s\n", TruncateMessageText(sql, 5)), messages);
    } catch (...) {
      // The statement is freed before the exception leaves, and hStmt is nulled so the caller does
      // not free it again.
      FreeStatement(hStmt);
      hStmt = nullptr;
      throw;
    }
    if (!again) {
      // A warning on a failing call: the statement counts as done; keep what it said.
      CollectDiagnostics(SQL_HANDLE_STMT, hStmt, messages);
      return rc;
    }
    // The old statement is freed before the reconnect; the next pass runs with retry false, so a
    // second failure throws.
    FreeStatement(hStmt);
    hStmt = nullptr;
    Reconnect();
    retry = false;
  }
}

// The returned handle is live and belongs to the caller, who releases it with FreeStatement.
SQLHSTMT COdbcConnection::Prepare(StringView sql) {
  SQLHSTMT h = nullptr;
  COdbcErrorList messages;
  ExecuteStatement(sql, EExecute::Prepare, h, messages, [](SQLHSTMT hStmt) {
    // Prepare on the server now, so that the description of the result is available.
    SQLSetStmtAttrW(hStmt, 1277, reinterpret_cast<SQLPOINTER>(0), SQL_IS_UINTEGER);
    SQLSetStmtAttrW(hStmt, 1232, reinterpret_cast<SQLPOINTER>(0), SQL_IS_UINTEGER);
  });
  return h;
}

bool COdbcConnection::ExecuteDirect(StringView sql, COdbcErrorList* messages) {
  SQLHSTMT h = nullptr;
  COdbcErrorList local;
  const SQLRETURN rc = ExecuteStatement(sql, EExecute::Direct, h, local);
  // Warnings of a successful call are held only on the handle, so they are read before it is
  // freed.
  if (rc == SQL_SUCCESS_WITH_INFO) CollectDiagnostics(SQL_HANDLE_STMT, h, local);
  // Counted whether or not a transaction is open; only a non-zero count inside a transaction
  // blocks CanRetry.
  ++m_nExecuted;
  FreeStatement(h);
  if (messages) messages->insert(messages->end(), local.begin(), local.end());
  // Any other return code gives true, including a failure that carried only warnings, because real
  // errors were thrown earlier.
  return rc != SQL_NO_DATA;
}

std::int64_t COdbcConnection::GetRowCount(SQLHSTMT hStmt) {
  if (!hStmt || !m_hDbc) return -1;
  SQLUSMALLINT supported = SQL_FALSE;
  // The function is checked first; a null handle, an unsupported function, a failed call or the
  // driver's own -1 all give -1.
  if (!Succeeded(SQLGetFunctions(m_hDbc, SQL_API_SQLROWCOUNT, &supported)) || !supported) return -1;
  SQLLEN count = -1;
  if (!Succeeded(SQLRowCount(hStmt, &count))) return -1;
  return count;
}

bool COdbcConnection::GetInfo(SQLUSMALLINT infoType, void* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* length) {
  // The buffer is zeroed before the handle check, so the caller reads an empty value even when
  // false is returned.
  if (buffer && bufferLength > 0) std::memset(buffer, 0, static_cast<std::size_t>(bufferLength));
  if (!m_hDbc) return false;
  m_nRetCode = SQLGetInfoW(m_hDbc, infoType, buffer, bufferLength, length);
  return Succeeded(m_nRetCode);
}

String COdbcConnection::GetInfoText(SQLUSMALLINT infoType) {
  // 1024 characters are offered, measured in bytes; the extra unit stays 0.
  std::vector<SQLWCHAR> buffer(1025, 0);
  SQLSMALLINT length = 0;
  if (!GetInfo(infoType, buffer.data(), static_cast<SQLSMALLINT>((buffer.size() - 1) * sizeof(SQLWCHAR)), &length))
    return String();
  // The length comes back in bytes and is turned into characters; it is capped at 1024 when the
  // text was cut off.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), buffer.size() - 1);
  return String(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

bool COdbcConnection::CancelStatement(SQLHSTMT hStmt) {
  if (!hStmt) return false;
  // The lock is held across SQLCancel so that FreeStatement cannot free the handle in between.
  std::lock_guard lock(m_statementLock);
  if (std::find(m_liveStatements.begin(), m_liveStatements.end(), hStmt) == m_liveStatements.end()) return false;
  // The mark is set before SQLCancel, so the owner's interrupted call already sees itself as
  // cancelled.
  m_hCancelStmt.store(hStmt);
  SQLCancel(hStmt);
  return true;
}

bool COdbcConnection::Cancel() {
  SQLHSTMT h = nullptr;
  {
    std::lock_guard lock(m_statementLock);
    // The lock is released before CancelStatement takes it again, because std::mutex is not
    // recursive; CancelStatement then checks that the handle is still live.
    h = m_hStmt;
  }
  return CancelStatement(h);
}

bool COdbcConnection::CollectDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, COdbcErrorList& list) {
  if (!handle) return false;
  bool any = false;
  // Records are numbered from 1; the loop stops at the first answer that is not SQL_SUCCESS,
  // normally SQL_NO_DATA after the last record.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(513, 0);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    // length counts characters without the terminator; when it does not fit in 512, the record is
    // read again into a buffer of exactly length + 1.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.assign(static_cast<std::size_t>(length) + 1, 0);
      rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (rc != SQL_SUCCESS) break;
    COdbcError error;
    error.m_strState.assign(reinterpret_cast<const char16_t*>(state), 5);
    // Cuts the state at its first null, so a state shorter than five characters does not keep
    // trailing zeros.
    error.m_strState.resize(std::char_traits<char16_t>::length(error.m_strState.c_str()));
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                                text.size() - 1);
    error.m_strMessage.assign(reinterpret_cast<const char16_t*>(text.data()), n);
    error.m_strMessage.resize(std::char_traits<char16_t>::length(error.m_strMessage.c_str()));
    // Removes everything up to and including "[SQL Server]", which is 12 characters long:
    // "[a][b][SQL Server]Text" becomes "Text".
    if (error.m_strState == u"01000") {
      const auto pos = error.m_strMessage.find(u"[SQL Server]");
      if (pos != String::npos) error.m_strMessage.erase(0, pos + 12);
    }
    // The fields the SQL Server driver adds to its records.
    SQLINTEGER number = -1;
    // These fields are set only when the driver answers SQL_SUCCESS; otherwise they keep the
    // defaults of COdbcError.
    if (SQLGetDiagFieldW(handleType, handle, record, -1150, &number, SQL_IS_INTEGER, nullptr) == SQL_SUCCESS)
      error.m_nMsgState = number;
    number = -1;
    if (SQLGetDiagFieldW(handleType, handle, record, -1151, &number, SQL_IS_INTEGER, nullptr) == SQL_SUCCESS)
      error.m_nSeverity = number;
    for (auto [field, target] : {std::pair<SQLSMALLINT, String*>{-1152, &error.m_strServer},
                                 std::pair<SQLSMALLINT, String*>{-1153, &error.m_strProcedure}}) {
      SQLWCHAR buffer[257] = {};
      SQLSMALLINT got = 0;
      if (SQLGetDiagFieldW(handleType, handle, record, field, buffer, sizeof buffer - sizeof(SQLWCHAR), &got) ==
          SQL_SUCCESS) {
        // 256 characters are offered and the last unit is forced to 0, so text that was cut off
        // still ends.
        buffer[256] = 0;
        *target = reinterpret_cast<const char16_t*>(buffer);
      }
    }
    SQLSMALLINT line = -1;
    if (SQLGetDiagFieldW(handleType, handle, record, -1154, &line, SQL_IS_SMALLINT, nullptr) == SQL_SUCCESS)
      error.m_nLine = line;
    list.push_back(std::move(error));
    any = true;
  }
  return any;
}

bool COdbcConnection::ReportError(bool retry, bool repeatable, SQLSMALLINT handleType, SQLHANDLE handle,
                                  StringView message, COdbcErrorList& list) {
  // Records from index `first` onward belong to this failure; the earlier ones are the caller's
  // collected notes.
  const std::size_t first = list.size();
  if (handleType == SQL_HANDLE_STMT && IsCancelled(handle)) {
    // The driver's own text about the cancellation is not shown: one record says it all.
    m_nRetCode = -1;
    COdbcErrorList errors{COdbcError(u"", u"Operation cancelled")};
    // The cancel record comes first and the caller's earlier records follow it; the driver's own
    // records are not collected.
    errors.insert(errors.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list.clear();
    throw COdbcException(std::move(errors));
  }
  if (!CollectDiagnostics(handleType, handle, list)) list.emplace_back(u"", u"An unknown error has occurred");
  // The call failed with warnings only: it counts as done. Otherwise the first record that
  // is not a warning says what failed (the driver manager may put notes before it).
  const auto error = std::find_if(list.begin() + static_cast<std::ptrdiff_t>(first), list.end(),
                                  [](const COdbcError& e) { return !e.IsWarning(); });
  // Moves the first real error to the front and keeps the order of the rest: [01000 note, 42S02]
  // becomes [42S02, 01000 note].
  if (error != list.end()) std::rotate(list.begin() + static_cast<std::ptrdiff_t>(first), error, error + 1);
  const COdbcError& head = list[first];
  if (head.IsWarning()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.end());
    return false;
  }
  if (retry) {
    // With no handles and no state, the call ran against a closed connection, so reconnecting and
    // repeating cannot have run it twice.
    const bool closed = !m_hEnv && !m_hDbc && head.m_strState.empty();
    if (closed || IsUnreachedState(head.m_strState) ||
        (repeatable && (IsTransientState(head.m_strState) || IsConnectionDead()))) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.end());
      return true;
    }
  }
  Throw(message, list, first);
}

// The new records come first, followed by the older ones. The caller's message is put in front of
// the first record, and its length plus the newline is stored. Example: "SQLEndTran failed" (17)
// with "x" gives "SQLEndTran failed\nx" and a prefix length of 18.
void COdbcConnection::Throw(StringView message, COdbcErrorList& list, std::size_t firstNew) {
  const String caller(message);
  // The records of this failure come first (the first one names what failed), then the
  // informational records collected before it.
  COdbcErrorList errors(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(firstNew)),
                        std::make_move_iterator(list.end()));
  errors.insert(errors.end(), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(firstNew)));
  list.clear();
  // An empty list still gets one blank record, so the caller's message has a record to sit on.
  if (errors.empty()) errors.emplace_back(u"", u"");
  COdbcError& head = errors.front();
  head.m_strMessage = caller + u"\n" + head.m_strMessage;
  head.m_nPrefixLength = static_cast<std::int32_t>(caller.size() + 1);
  // Connection failures may echo the connection string: never show a password.
  if (caller == u"SQLDriverConnect failed")
    for (auto& e : errors) e.m_strMessage = RedactPasswords(e.m_strMessage);
  throw COdbcException(std::move(errors));
}

}  // namespace morvane
