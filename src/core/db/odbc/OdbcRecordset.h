// A result cursor: executes a statement, describes and binds its columns, and reads rows
// (and further result sets) into the columns' buffers.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Options.h"
#include "core/base/Text.h"
#include "core/db/odbc/OdbcColumn.h"
#include "core/db/odbc/OdbcConnection.h"
#include "core/db/odbc/OdbcError.h"

namespace morvane {

class COdbcRecordset {
 public:
  // How values arrive in the columns:
  //   Typed        integers, doubles, dates... in the inline value; text and exact
  //                decimals in m_strValue (the execution engine's form)
  //   DisplayText  as Typed, and every value's display text in m_strValue (grouping,
  //                display formats and date patterns of the options)
  //   DriverText   every value as the text the driver gives (exports, command line)
  enum class EValueForm { Typed, DisplayText, DriverText };

  explicit COdbcRecordset(bool convertToText = false)
      : m_form(convertToText ? EValueForm::DisplayText : EValueForm::Typed) {}
  explicit COdbcRecordset(EValueForm form) : m_form(form) {}
  ~COdbcRecordset() { Close(true); }
  COdbcRecordset(const COdbcRecordset&) = delete;
  COdbcRecordset& operator=(const COdbcRecordset&) = delete;

  // Executes `sql` on `connection` (which must outlive the recordset), describes and binds
  // the first result set and reads its first row. A scrollable recordset
  // (`forwardOnly` false) can move FIRST and PRIOR.
  void Open(COdbcConnection& connection, StringView sql, bool forwardOnly = true,
            SQLUINTEGER concurrency = SQL_CONCUR_READ_ONLY, SQLULEN keysetSize = 0);
  // Positions only; true when a row is current.
  bool Fetch(SQLSMALLINT direction);
  // Positions and reads every column of the row; true when a row is current.
  bool Move(SQLSMALLINT direction);
  // SQLRowCount of the statement (-1 when unknown).
  std::int64_t GetRowCount();
  // Scrollable recordsets: the number of rows, counted once by walking them when the
  // driver does not tell (the first row is current again afterwards).
  std::int64_t CountRows();
  // Advances to the next result set (described, bound, first row read); false at the end.
  bool MoreResults();
  // With `freeStatement`, frees everything; without, only the columns of the current
  // result set (the statement stays for MoreResults).
  void Close(bool freeStatement = true) noexcept;
  // Cancels the running statement; may be called from another thread. The owner's pending
  // call then fails with "Operation cancelled"; the owner closes the recordset.
  bool Cancel();

  bool IsOpen() const { return m_hStmt.load() != nullptr; }
  bool IsEOF() const { return m_nFetchRetCode == SQL_NO_DATA; }
  bool IsScrollable() const { return m_bScrollable; }
  std::int32_t GetResultSet() const { return m_nResultSet; }
  // SQLRowCount as read when the result set was described.
  std::int64_t GetDescribedRowCount() const { return m_nRowCount; }
  std::int64_t GetCurrentRow() const { return m_nCurrentRow; }
  SQLHSTMT GetStatement() const { return m_hStmt.load(); }

  std::size_t GetColumnCount() const { return m_columns.size(); }
  COdbcColumn& GetColumn(std::size_t index) { return *m_columns[index]; }
  const COdbcColumn& GetColumn(std::size_t index) const { return *m_columns[index]; }
  // The column of that name (compared as identifiers), or -1 / null.
  int FindColumnIndex(StringView name) const;
  const COdbcColumn* FindColumn(StringView name) const;
  // The column of that name; throws COdbcException when the result has none.
  const COdbcColumn& Column(StringView name) const;

  // Informational records of execution, fetch and MoreResults (warnings, notices).
  const COdbcErrorList& GetMessages() const { return m_messages; }
  COdbcErrorList TakeMessages();
  void FreeMessages() { m_messages.clear(); }

 private:
  void DescribeAndBind();
  void FirstMove(bool anyDecimalText);
  void ReadRow();
  void ReadPieces(COdbcColumn& column, SQLUSMALLINT number);
  void FinishValue(COdbcColumn& column);
  void ConvertToText(COdbcColumn& column);
  void DeleteColumns() noexcept;
  bool Report(SQLHSTMT handle, StringView message);
  [[noreturn]] void ThrowOwn(StringView message);

  std::atomic<COdbcConnection*> m_pConnection{nullptr};
  std::atomic<SQLHSTMT> m_hStmt{nullptr};
  SQLRETURN m_nRetCode = 0;
  std::int32_t m_nResultSet = 0;
  std::int64_t m_nRowCount = -1;
  std::int64_t m_nCurrentRow = 0;
  EValueForm m_form;
  bool m_bScrollable = false;
  bool m_bGetDataOnBound = false;  // the driver can re-read a bound column with SQLGetData
  bool m_bGetDataAnyColumn = false;  // ... and read unbound columns in any order
  SQLRETURN m_nFetchRetCode = SQL_NO_DATA;
  std::vector<std::unique_ptr<COdbcColumn>> m_columns;
  COdbcErrorList m_messages;
  std::shared_ptr<const TOptions> m_options;
};

}  // namespace morvane
