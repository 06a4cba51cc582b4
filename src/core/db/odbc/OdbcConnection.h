// The connection to one database through the ODBC driver manager: opening and closing,
// transactions, statements executed with one safe retry after a reconnect, diagnostics,
// and cancellation from another thread.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/Text.h"
#include "core/db/odbc/OdbcError.h"

namespace morvane {

// Whether decimals are read as text (exact) or through doubles: on after every successful
// connect when the decimal separator is ".", off after a driver refused the text form.
// Shared by every connection of the process; safe to read and write from any thread.
bool NumericsAsText();
void SetNumericsAsText(bool on);

// Whether a statement can only read: a query (SELECT, VALUES or WITH) in which no INSERT,
// UPDATE, DELETE or MERGE appears outside strings and comments.
bool IsReadOnlyQuery(StringView sql);

class COdbcConnection {
 public:
  static constexpr std::uint16_t kDriverDefaultIsolation = 0xDEFA;

  // Before a reconnect: returns true when it did the reconnect itself (for instance on
  // another thread). After every reconnect.
  using TBeforeReconnect = std::function<bool(COdbcConnection&)>;
  using TAfterReconnect = std::function<void(COdbcConnection&)>;

  COdbcConnection() = default;
  ~COdbcConnection();
  COdbcConnection(const COdbcConnection&) = delete;
  COdbcConnection& operator=(const COdbcConnection&) = delete;

  // Copies the connection parameters (not the handles) of `other`, to open a second
  // connection to the same database.
  void CopyParameters(const COdbcConnection& other);
  // Exchanges the handles of two connections.
  void SwapHandles(COdbcConnection& other);

  // Connects. Without `connect`, the stored parameters are used again (reconnect).
  // `attribute` is set to `attributeValue` before connecting; with attribute 0, a positive
  // value is the login time-out in seconds.
  // `driverConnect` is what the driver manager gets when it differs from what the caller
  // keeps. Throws COdbcException; a failed Open leaves the connection closed.
  void Open(std::optional<StringView> connect, std::uint16_t isolation = SQL_TXN_READ_COMMITTED,
            std::int32_t attribute = 0, std::int16_t attributeValue = 0,
            std::optional<StringView> driverConnect = std::nullopt);
  void Close() noexcept;
  void Reconnect();
  bool IsOpen() const { return m_hDbc != nullptr; }

  void BeginTrans();
  void CommitTrans();
  void Rollback();
  bool InTransaction() const { return m_bInTransaction; }
  std::int32_t ExecutedInTransaction() const { return m_nExecuted; }
  // A failed statement may be repeated after a reconnect: not inside a transaction that
  // already executed a statement, and only with a stored connection string.
  bool CanRetry() const;
  // The driver knows the connection is lost (a killed server session, a dropped network).
  bool IsConnectionDead() const;

  // Allocates and prepares a statement (not executed); the caller frees it.
  SQLHSTMT Prepare(StringView sql);
  void FreeStatement(SQLHSTMT hStmt);
  // Runs a statement that returns no rows; false when the driver answered SQL_NO_DATA.
  // Informational records go to `messages` when given.
  bool ExecuteDirect(StringView sql, COdbcErrorList* messages = nullptr);
  // SQLRowCount of a statement, -1 when the driver cannot tell.
  std::int64_t GetRowCount(SQLHSTMT hStmt);
  // SQLGetInfoW into a zeroed buffer; true on success.
  bool GetInfo(SQLUSMALLINT infoType, void* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* length = nullptr);
  String GetInfoText(SQLUSMALLINT infoType);

  // Cancellation, the only call that may come from another thread: SQLCancel on the
  // statement, which its owner then frees. False when the handle is null or not a live
  // statement of this connection.
  bool CancelStatement(SQLHSTMT hStmt);
  // Cancels the statement most recently allocated (the one executing).
  bool Cancel();

  void SetBeforeReconnect(TBeforeReconnect hook) { m_pfnBeforeReconnect = std::move(hook); }
  void SetAfterReconnect(TAfterReconnect hook) { m_pfnAfterReconnect = std::move(hook); }

  // The connection string as the caller gave it (may hold a password: memory only).
  const String& GetConnectString() const { return m_strConnect; }
  // The completed string the driver returned (may hold a password: memory only).
  const String& GetDriverConnectString() const { return m_strDriverConnect; }
  SQLHDBC GetDbcHandle() const { return m_hDbc; }
  SQLSMALLINT GetRetCode() const { return m_nRetCode; }
  // How many reconnects this object made (for callers that re-apply session settings).
  std::int32_t GetReconnectCount() const { return m_nReconnects; }

  // Every failed call ends here. Collects the diagnostics of `handle` into `list`; returns
  // false when every record is a warning (class 01: the call counts as done), true when the caller may
  // reconnect and repeat (`retry` allowed and a transient state or a lost connection; those
  // after which the statement may have run on the server count only when `repeatable`),
  // else throws.
  bool ReportError(bool retry, bool repeatable, SQLSMALLINT handleType, SQLHANDLE handle, StringView message,
                   COdbcErrorList& list);
  // Appends the diagnostic records of a handle to `list`; true when any was read.
  static bool CollectDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, COdbcErrorList& list);

  // How a statement is run by the shared execute loop.
  enum class EExecute { Prepare, Direct };
  // Allocates a statement, lets `setup` set its attributes, executes or prepares it, with
  // one reconnect and repeat where that is safe. Returns the return code; `hStmt` is the
  // live statement (freed by the caller, also after a warning-class failure).
  SQLRETURN ExecuteStatement(StringView sql, EExecute kind, SQLHSTMT& hStmt, COdbcErrorList& messages,
                             const std::function<void(SQLHSTMT)>& setup = {});

 private:
  // Commits or rolls back the open transaction and returns to autocommit.
  void EndTransaction(SQLSMALLINT completion);
  SQLHSTMT AllocStatement(bool& retry);
  bool IsCancelled(SQLHSTMT hStmt) const { return hStmt != nullptr && m_hCancelStmt.load() == hStmt; }
  [[noreturn]] void Throw(StringView message, COdbcErrorList& list, std::size_t firstNew);

  SQLHENV m_hEnv = nullptr;
  SQLHDBC m_hDbc = nullptr;
  SQLHSTMT m_hStmt = nullptr;  // most recently allocated statement
  SQLSMALLINT m_nRetCode = 0;
  String m_strConnect;
  String m_strDriverConnect;
  std::uint16_t m_nIsolation = SQL_TXN_READ_COMMITTED;
  std::int32_t m_nConnectAttribute = 0;
  std::int16_t m_nConnectAttributeValue = 0;
  TBeforeReconnect m_pfnBeforeReconnect;
  TAfterReconnect m_pfnAfterReconnect;
  bool m_bInTransaction = false;
  std::int32_t m_nExecuted = 0;
  std::int32_t m_nReconnects = 0;

  // Shared with a cancelling thread.
  mutable std::mutex m_statementLock;
  std::vector<SQLHSTMT> m_liveStatements;
  std::atomic<SQLHSTMT> m_hCancelStmt{nullptr};

  friend class COdbcRecordset;
};

}  // namespace morvane
