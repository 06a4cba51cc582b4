/*
 * Runs a statement through a COdbcConnection and reads its results row by row. Open executes the
 * statement. DescribeAndBind then picks a C type for each column and decides whether it is bound
 * to a buffer or read later with SQLGetData. FirstMove reads the first row. Move calls Fetch to
 * position the cursor and ReadRow to fill every column, using ReadPieces for long or cut values,
 * then FinishValue and, for display text, ConvertToText. MoreResults unbinds and repeats the
 * describe step on the same statement. The statement handle and the connection pointer are atomics
 * so that Cancel can read them from another thread. Driver notes collect in m_messages until taken
 * or thrown.
 */
#include "core/db/odbc/OdbcRecordset.h"

#include <algorithm>

#include "core/base/Format.h"
#include "core/db/odbc/Identifier.h"

namespace morvane {

namespace {

// A column is read in parts when its type is long, its declared size is 0, or its size is at least
// this. ClampChars keeps bound buffers below it.
constexpr std::uint64_t kLongSize = 16384;  // characters (or bytes) from which a value is read in parts
// Upper bound for one SQLGetData piece, and for the size of a buffer that is bound again after a
// value arrived cut.
constexpr std::size_t kMaxPieceBytes = std::size_t(64) << 20;

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A declared size of 10 gives 255, and 100000 gives 16383. Small columns get a buffer with some
// spare room, and no bound buffer reaches the long-read size.
std::size_t ClampChars(std::uint64_t size) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 255, kLongSize - 1));
}

// Writes two upper-case digits per byte, high half first, so byte 0xA5 becomes "A5".
String HexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Wide character data of `bytes` bytes. A driver that writes 8-bit text into a wide buffer
// gives itself away by an odd byte count (valid UTF-16 never has one): such text of plain
// ASCII is widened byte by byte. Any even count is taken as UTF-16 as it stands.
void AssignWide(String& out, const unsigned char* data, std::size_t bytes) {
  // A count of 3 holding "abc" becomes three characters. A count of 1 is not widened: the division
  // below gives an empty string.
  if (bytes > 2 && bytes % 2 == 1 &&
      std::all_of(data, data + bytes, [](unsigned char b) { return b != 0 && b < 0x80; })) {
    out.assign(data, data + bytes);
    return;
  }
  // With an even count, every pair of bytes becomes one char16_t. An odd byte at the end is
  // dropped by the integer division.
  out.assign(reinterpret_cast<const char16_t*>(data), bytes / sizeof(char16_t));
}

}  // namespace

void COdbcRecordset::Open(COdbcConnection& connection, StringView sql, bool forwardOnly, SQLUINTEGER concurrency,
                          SQLULEN keysetSize) {
  // Frees any earlier statement and resets row, result-set and message state, so one recordset can
  // be opened again.
  Close(true);
  m_pConnection.store(&connection);
  // The options are taken once per open, so name comparison and display formats stay fixed for
  // this result even if the current options change later.
  m_options = COptions::Current();
  m_bScrollable = !forwardOnly;
  SQLUINTEGER extensions = 0;
  connection.GetInfo(SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions);
  // m_bGetDataAnyColumn needs both ANY_COLUMN and ANY_ORDER. Only then may unbound columns come
  // before bound ones.
  m_bGetDataOnBound = (extensions & SQL_GD_BOUND) != 0;
  m_bGetDataAnyColumn = (extensions & SQL_GD_ANY_COLUMN) != 0 && (extensions & SQL_GD_ANY_ORDER) != 0;

  SQLHSTMT h = nullptr;
  // A failed execution has freed its statement: a cancel must not find it any more.
  struct TForgetOnFailure {
    std::atomic<SQLHSTMT>& handle;
    bool done = false;
    ~TForgetOnFailure() {
      if (!done) handle.store(nullptr);
    }
  } forget{m_hStmt};
  // The callback runs on the new handle before execution. It is the only place where cursor
  // attributes can still be set for this statement.
  m_nRetCode = connection.ExecuteStatement(sql, COdbcConnection::EExecute::Direct, h, m_messages, [&](SQLHSTMT hStmt) {
    // Visible to a cancelling thread before the statement starts.
    m_hStmt.store(hStmt);
    if (!forwardOnly) {
      SQLSetStmtAttrW(hStmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(concurrency)),
                      SQL_IS_UINTEGER);
      // A positive keyset size chooses a keyset-driven cursor. Otherwise a scrollable recordset
      // gets a static cursor.
      const SQLULEN type = keysetSize > 0 ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC;
      const SQLRETURN rc =
          SQLSetStmtAttrW(hStmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), SQL_IS_UINTEGER);
      if (!Succeeded(rc)) Report(hStmt, u"ODBC-call failed");
      if (keysetSize > 0)
        SQLSetStmtAttrW(hStmt, SQL_ATTR_KEYSET_SIZE, reinterpret_cast<SQLPOINTER>(keysetSize), SQL_IS_UINTEGER);
    }
  });
  // Reached only when ExecuteStatement returned. The guard then leaves the handle in place, and
  // the handle that ExecuteStatement wrote into h becomes the recordset's statement.
  forget.done = true;
  m_hStmt.store(h);
  ++connection.m_nExecuted;
  // SQL_NO_DATA, or a failure that carried warnings only: no result to describe.
  if (m_nRetCode != SQL_SUCCESS && m_nRetCode != SQL_SUCCESS_WITH_INFO) {
    // The row count is still read, for example for an UPDATE that answered SQL_NO_DATA. With no
    // columns and a NO_DATA fetch code, IsEOF is true.
    m_nRowCount = connection.GetRowCount(h);
    m_nFetchRetCode = SQL_NO_DATA;
    return;
  }
  DescribeAndBind();
}

// Passes the statement handle to the connection's ReportError, which adds its diagnostics to
// m_messages. Callers use its result to decide whether to stop a loop or return.
bool COdbcRecordset::Report(SQLHSTMT handle, StringView message) {
  return m_pConnection.load()->ReportError(false, false, SQL_HANDLE_STMT, handle, message, m_messages);
}

// The first record has an empty state, which marks it as this layer's own error. The collected
// driver notes follow it, and m_messages ends up empty.
void COdbcRecordset::ThrowOwn(StringView message) {
  COdbcErrorList errors{COdbcError(u"", message)};
  errors.insert(errors.end(), std::make_move_iterator(m_messages.begin()), std::make_move_iterator(m_messages.end()));
  m_messages.clear();
  throw COdbcException(std::move(errors));
}

// May run more than once on one statement: from Open, again from FirstMove, and from MoreResults.
// Each run starts with an empty m_columns.
void COdbcRecordset::DescribeAndBind() {
  COdbcConnection& connection = *m_pConnection.load();
  SQLHSTMT h = m_hStmt.load();
  if (m_nRetCode == SQL_SUCCESS_WITH_INFO) COdbcConnection::CollectDiagnostics(SQL_HANDLE_STMT, h, m_messages);
  // Clearing the code here keeps warnings from being collected twice when FirstMove or MoreResults
  // calls this again.
  m_nRetCode = SQL_SUCCESS;
  m_nRowCount = -1;
  m_nCurrentRow = 0;
  m_nFetchRetCode = SQL_NO_DATA;
  m_nRowCount = connection.GetRowCount(h);
  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumResultCols(h, &count))) Report(h, u"ODBC-call failed");
  // A statement without a result set, such as DDL, has no columns and no fetch, so the fetch code
  // stays SQL_NO_DATA.
  if (count <= 0) return;

  const bool numericsAsText = NumericsAsText();
  // Once a column cannot be bound and the driver needs ascending order, this stays false, so every
  // later column is read with SQLGetData too.
  bool bindAllowed = true;
  bool anyDecimalText = false;
  m_columns.reserve(static_cast<std::size_t>(count));
  for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(count); ++number) {
    auto column = std::make_unique<COdbcColumn>();
    COdbcColumn& c = *column;
    // Holds 1024 characters plus a terminator. The name length is capped at 1024 below.
    std::vector<SQLWCHAR> name(1025, 0);
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    if (!Succeeded(SQLDescribeColW(h, number, name.data(), 1025, &nameLength, &type, &size, &digits, &nullable)))
      Report(h, u"ODBC-call failed");
    c.m_nSqlType = type;
    c.m_nSize = size;
    c.m_nDigits = digits;
    // SQL_NULLABLE_UNKNOWN counts as nullable.
    c.m_bNullable = nullable != SQL_NO_NULLS;
    // Besides counting as long, the column's first SQLGetData piece in ReadPieces becomes 65536
    // characters instead of 256.
    if (type == kSqlDb2Xml && size == 0) c.m_nSize = 0x100000;

    bool decimal = false;
    if (m_form == EValueForm::DriverText) {
      c.m_nCType = SQL_C_WCHAR;
    } else {
      c.m_nCType = CTypeForSqlType(type);
      if (c.m_nCType == SQL_C_NUMERIC) {
        decimal = true;
        c.m_nCType = numericsAsText ? SQL_C_WCHAR : SQL_C_DOUBLE;
        // Records whether any decimal is read as text, so that FirstMove knows whether a 22003
        // failure can be retried through doubles.
        anyDecimalText = anyDecimalText || numericsAsText;
      } else if (c.m_nCType == SQL_C_TIMESTAMP && digits > 9) {
        // More fraction digits than the C structure holds: exact text.
        c.m_nCType = SQL_C_WCHAR;
      }
    }
    const bool textual = c.m_nCType == SQL_C_WCHAR || c.m_nCType == SQL_C_BINARY;
    if (textual) {
      // A non-text SQL type converted to text has a bounded text width. This covers decimals,
      // other types under DriverText, and timestamps with more than 9 fraction digits. Such a
      // column is never made long by its size alone.
      const bool fixedWidth = decimal || (c.m_nCType == SQL_C_WCHAR && CTypeForSqlType(type) != SQL_C_WCHAR &&
                                          CTypeForSqlType(type) != SQL_C_BINARY);
      if (!fixedWidth && (IsLongType(type) || c.m_nSize == 0 || c.m_nSize >= kLongSize)) c.m_bLong = true;
      // A bound value that arrives cut can only be read again when the driver allows
      // SQLGetData on bound columns; otherwise every text is read in parts. Columns read
      // in parts must follow the bound ones, unless the driver reads any column in any
      // order: then the short columns after a long one are still bound.
      if (c.m_bLong || (!fixedWidth && !m_bGetDataOnBound)) {
        if (!m_bGetDataAnyColumn) bindAllowed = false;
        c.m_bLong = true;
      }
    }
    if (bindAllowed && !c.m_bLong) {
      SQLRETURN rc;
      // If the driver leaves the indicator at SQL_NTS, ReadRow reads the value up to its
      // terminator.
      c.m_nIndicator = SQL_NTS;
      if (c.m_nCType == SQL_C_WCHAR) {
        // For example, a DECIMAL with size 10 and 2 digits gives 255 + 2, plus 2 + 50, which is
        // 309. The buffer then holds 310 SQLWCHARs, one of them for the terminator.
        std::size_t chars = ClampChars(c.m_nSize) + 2;
        if (decimal) chars += static_cast<std::size_t>(std::max<SQLSMALLINT>(digits, 0)) + 50;
        c.m_buffer.assign((chars + 1) * sizeof(SQLWCHAR), 0);
        rc = SQLBindCol(h, number, SQL_C_WCHAR, c.m_buffer.data(), static_cast<SQLLEN>(c.m_buffer.size()),
                        &c.m_nIndicator);
      } else if (c.m_nCType == SQL_C_BINARY) {
        // Binary values longer than this buffer are detected in ReadRow and read again whole.
        c.m_buffer.assign(ClampChars(c.m_nSize), 0);
        rc = SQLBindCol(h, number, SQL_C_BINARY, c.m_buffer.data(), static_cast<SQLLEN>(c.m_buffer.size()),
                        &c.m_nIndicator);
      } else {
        // Fixed-size C types go into the column's inline m_value, with its full size as the buffer
        // length.
        rc = SQLBindCol(h, number, c.m_nCType, c.m_value, sizeof c.m_value, &c.m_nIndicator);
      }
      if (!Succeeded(rc)) Report(h, u"ODBC-call failed");
      c.m_bBound = true;
    }

    // The name as shown: quoted when needed, made unique with trailing blanks.
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 1024);
    String shown = QuoteIdentifier(StringView(reinterpret_cast<const char16_t*>(name.data()), length));
    // When another column already has the name, blanks are appended. A second "ID" becomes "ID "
    // and a third "ID  ". With case-insensitive options, "id" and "ID" count as the same name.
    auto taken = [&](const String& candidate) {
      return std::any_of(m_columns.begin(), m_columns.end(),
                         [&](const auto& other) {
                           return CompareIdentifiers(other->m_strName, candidate, m_options->bCaseSensitiveNames) == 0;
                         });
    };
    while (taken(shown)) shown += u' ';
    c.m_strName = std::move(shown);
    m_columns.push_back(std::move(column));
  }
  FirstMove(anyDecimalText);
}

// Fetches the first row. With decimals read as text, a 22003 failure rebuilds the columns through
// doubles and fetches again.
void COdbcRecordset::FirstMove(bool anyDecimalText) {
  if (!anyDecimalText) {
    Move(SQL_FETCH_NEXT);
    return;
  }
  try {
    Move(SQL_FETCH_NEXT);
  } catch (const COdbcException& e) {
    // The driver cannot give this decimal as text: read decimals through doubles from now
    // on, until the next connect.
    if (e.State() != u"22003") throw;
    // The thrown records after the first are kept. The first is the caller's text, and it is
    // dropped so it is not repeated.
    COdbcErrorList earlier;
    for (std::size_t i = 1; i < e.Errors().size(); ++i) earlier.push_back(e.Errors()[i]);
    // Unbinds first, because the bound buffers are freed with the columns. Switching
    // NumericsAsText off makes the second DescribeAndBind pick SQL_C_DOUBLE, and that call also
    // reads the first row.
    SQLFreeStmt(m_hStmt.load(), SQL_UNBIND);
    DeleteColumns();
    SetNumericsAsText(false);
    m_messages = std::move(earlier);
    DescribeAndBind();
  }
}

bool COdbcRecordset::Fetch(SQLSMALLINT direction) {
  SQLHSTMT h = m_hStmt.load();
  // A recordset without a statement or without columns cannot fetch. This covers a closed one and
  // one whose statement gave no result set.
  if (!h || m_columns.empty()) ThrowOwn(u"ODBC-call failed");
  SQLRETURN rc;
  if (m_bScrollable) {
    rc = SQLFetchScroll(h, direction, 0);
  } else {
    // A forward-only cursor only supports SQLFetch, so any other direction is refused before
    // calling the driver.
    if (direction != SQL_FETCH_NEXT) ThrowOwn(u"Unsupported fetch type with passthrough query");
    rc = SQLFetch(h);
  }
  m_nFetchRetCode = rc;
  COdbcConnection& connection = *m_pConnection.load();
  // A statement cancelled through Cancel counts as failed even when the driver answered with
  // success.
  if ((Succeeded(rc) || rc == SQL_NO_DATA) && !connection.IsCancelled(h)) {
    if (rc == SQL_NO_DATA) return false;
    // FIRST sets the row to 1 and PRIOR lowers it. Every other direction raises it by one.
    if (direction == SQL_FETCH_FIRST)
      m_nCurrentRow = 1;
    else if (direction == SQL_FETCH_PRIOR)
      --m_nCurrentRow;
    else
      ++m_nCurrentRow;
    // Code 01004 is left out because ReadRow detects cut bound values by their indicator and reads
    // them again whole.
    if (rc == SQL_SUCCESS_WITH_INFO) {
      // Cut bound values are read again whole below; other notes are kept.
      COdbcErrorList notes;
      COdbcConnection::CollectDiagnostics(SQL_HANDLE_STMT, h, notes);
      for (auto& n : notes)
        if (n.m_strState != u"01004") m_messages.push_back(std::move(n));
    }
    return true;
  }
  // When Report returns false, the call counts as positioned unless the fetch code was
  // SQL_NO_DATA.
  if (!Report(h, u"ODBC-call failed")) return m_nFetchRetCode != SQL_NO_DATA;
  return false;
}

bool COdbcRecordset::Move(SQLSMALLINT direction) {
  if (!Fetch(direction)) return false;
  // Columns are read only after a successful positioning. Fetch alone leaves the values of the
  // previous row.
  ReadRow();
  return true;
}

void COdbcRecordset::ReadRow() {
  SQLHSTMT h = m_hStmt.load();
  // Columns go in ascending order, which SQLGetData needs for unbound columns unless the driver
  // reads any order.
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    COdbcColumn& c = *m_columns[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (c.m_bBound) {
      if (c.m_nCType == SQL_C_WCHAR || c.m_nCType == SQL_C_BINARY) {
        const bool wide = c.m_nCType == SQL_C_WCHAR;
        // A wide buffer keeps one SQLWCHAR free for the terminator. A binary buffer can be filled
        // completely.
        const std::size_t room = wide ? c.m_buffer.size() - sizeof(SQLWCHAR) : c.m_buffer.size();
        // SQL_NO_TOTAL, or a length beyond the room, means the value arrived cut.
        if (c.m_nIndicator == SQL_NO_TOTAL || (c.m_nIndicator > 0 && static_cast<std::size_t>(c.m_nIndicator) > room)) {
          // The driver under-reported the size: read the value whole, and give later rows a
          // buffer that fits.
          const SQLLEN total = c.m_nIndicator;
          ReadPieces(c, number);
          if (total > 0 && static_cast<std::size_t>(total) < kMaxPieceBytes) {
            // For example, a value of 1000 bytes leads to a 1004-byte buffer, so later rows of
            // that size fit with room for a terminator. Without a known total, or from 64 MiB up,
            // the old buffer stays.
            c.m_buffer.assign(static_cast<std::size_t>(total) + sizeof(SQLWCHAR) * 2, 0);
            if (!Succeeded(SQLBindCol(h, number, c.m_nCType, c.m_buffer.data(), static_cast<SQLLEN>(c.m_buffer.size()),
                                      &c.m_nIndicator)))
              Report(h, u"ODBC-call failed");
          }
          FinishValue(c);
          continue;
        }
        // A length of 0 or more is a byte count, capped at the room for text. A negative indicator
        // such as SQL_NULL_DATA leaves the value for FinishValue, which clears it.
        if (c.m_nIndicator >= 0) {
          const std::size_t bytes = static_cast<std::size_t>(c.m_nIndicator);
          if (wide) {
            AssignWide(c.m_strValue, c.m_buffer.data(), std::min(bytes, room));
          } else {
            c.m_bytes.assign(c.m_buffer.begin(), c.m_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
          }
        } else if (c.m_nIndicator == SQL_NTS && wide) {
          c.m_strValue = reinterpret_cast<const char16_t*>(c.m_buffer.data());
        }
      }
    } else if (c.m_nCType == SQL_C_WCHAR || c.m_nCType == SQL_C_BINARY) {
      ReadPieces(c, number);
    } else {
      // Fixed-size values are read with one SQLGetData call into the inline value. SQL_NO_DATA is
      // not treated as an error.
      const SQLRETURN rc = SQLGetData(h, number, c.m_nCType, c.m_value, sizeof c.m_value, &c.m_nIndicator);
      if (!Succeeded(rc) && rc != SQL_NO_DATA) Report(h, u"ODBC-call failed");
    }
    FinishValue(c);
  }
}

void COdbcRecordset::ReadPieces(COdbcColumn& c, SQLUSMALLINT number) {
  SQLHSTMT h = m_hStmt.load();
  const bool wide = c.m_nCType == SQL_C_WCHAR;
  const std::size_t unit = wide ? sizeof(SQLWCHAR) : 1;
  // The first piece is the declared size plus 1, kept between 256 and 65536 units. A column with
  // unknown size 0 starts with 256 characters, which is 512 bytes when SQLWCHAR has 2 bytes.
  std::size_t piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(c.m_nSize + 1, 256, 65536)) * unit;
  // A bound column read again keeps its bound buffer; others reuse their own.
  std::vector<unsigned char> ownBuffer;
  // A bound column gets a separate buffer, because resizing m_buffer could move the memory whose
  // address was given to SQLBindCol.
  std::vector<unsigned char>& buffer = c.m_bBound ? ownBuffer : c.m_buffer;
  std::vector<unsigned char> value;
  bool any = false;
  for (;;) {
    if (buffer.size() < piece) buffer.resize(piece);
    // A buffer already grown by earlier rows is used in full. Wide reads use an even byte count so
    // no character is split.
    piece = buffer.size();
    if (wide) piece &= ~std::size_t(1);
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(h, number, c.m_nCType, buffer.data(), static_cast<SQLLEN>(piece), &indicator);
    // SQL_NO_DATA ends the loop once all parts have been read, or at once for a value that has
    // already been read.
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) {
      if (!Report(h, u"ODBC-call failed")) break;
    }
    if (indicator == SQL_NULL_DATA) {
      c.m_nIndicator = SQL_NULL_DATA;
      c.m_strValue.clear();
      c.m_bytes.clear();
      return;
    }
    any = true;
    // The driver terminates each wide piece, so one SQLWCHAR of the piece holds no data.
    const std::size_t room = wide ? (piece - sizeof(SQLWCHAR)) & ~std::size_t(1) : piece;
    const bool more =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room);
    std::size_t got = more ? room : static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0));
    // An SQL_NTS indicator means the length must be found by the terminator.
    if (!more && wide && indicator == SQL_NTS)
      got = std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buffer.data())) * unit;
    got = std::min(got, room);
    if (!more && value.empty()) {
      // The whole value in one piece (the usual case): no copy in between.
      c.m_nIndicator = static_cast<SQLLEN>(got);
      if (wide)
        AssignWide(c.m_strValue, buffer.data(), got);
      else
        c.m_bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
      return;
    }
    value.insert(value.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    if (!more) break;
    // Grow geometrically; when the driver tells the rest, read it in one piece.
    std::size_t next = piece + piece / 2 + 1024;
    if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) > got)
      next = static_cast<std::size_t>(indicator) - got + 2 * unit;
    piece = std::min(std::max(next, std::size_t(256)), kMaxPieceBytes);
    if (wide) piece &= ~std::size_t(1);
  }
  c.m_nIndicator = static_cast<SQLLEN>(value.size());
  // When no piece arrived, the value is empty with length 0.
  if (!any) c.m_nIndicator = 0;
  if (wide) {
    AssignWide(c.m_strValue, value.data(), value.size());
  } else {
    c.m_bytes.assign(value.begin(), value.end());
  }
}

// Runs after every value is read, bound or in parts. Under DisplayText it also fills the display
// text.
void COdbcRecordset::FinishValue(COdbcColumn& c) {
  if (c.m_nIndicator == SQL_NULL_DATA) {
    c.m_strValue.clear();
    c.m_bytes.clear();
    return;
  }
  if (c.m_nCType == SQL_C_WCHAR) {
    // An XML document may start with a byte-order mark.
    if (c.m_nSqlType == kSqlDb2Xml && !c.m_strValue.empty() && c.m_strValue.front() == u'\xFEFF')
      c.m_strValue.erase(0, 1);
    // Fixed-length character data is padded with blanks (and some drivers pad decimals
    // given as text); varying-length data keeps them.
    if (IsFixedLengthCharType(c.m_nSqlType) || c.m_nSqlType == SQL_DECIMAL || c.m_nSqlType == SQL_NUMERIC) {
      // For example, CHAR(5) "ab   " becomes "ab". A VARCHAR keeps its trailing blanks.
      std::size_t n = c.m_strValue.size();
      while (n > 0 && c.m_strValue[n - 1] == u' ') --n;
      c.m_strValue.resize(n);
    }
  }
  if (m_form == EValueForm::DisplayText) ConvertToText(c);
}

// Only the C types listed below are converted. Text columns, which are SQL_C_WCHAR, keep the value
// as read.
void COdbcRecordset::ConvertToText(COdbcColumn& c) {
  const TOptions& o = *m_options;
  switch (c.m_nCType) {
    case SQL_C_LONG:
      c.m_strValue = o.bGroupIntegers ? FormatInt64Grouped(c.GetLong(), o.cGroupSeparator) : FormatInt64(c.GetLong());
      break;
    case SQL_C_SBIGINT:
      c.m_strValue =
          o.bGroupIntegers ? FormatInt64Grouped(c.GetBigInt(), o.cGroupSeparator) : FormatInt64(c.GetBigInt());
      break;
    case SQL_C_DOUBLE:
      if (c.m_nSqlType == SQL_DECIMAL || c.m_nSqlType == SQL_NUMERIC) {
        // The column's scale, kept between 0 and 38, sets the fraction digits. A scale of 2 builds
        // the format "%.2f".
        const int digits = std::clamp<int>(c.m_nDigits, 0, 38);
        String text = FormatDouble(c.GetDouble(), Format(u"%%.%df", digits));
        const auto point = text.find(u'.');
        String whole = text.substr(0, point);
        String fraction = point == String::npos ? String() : text.substr(point + 1);
        // The sign is removed before grouping so that no separator is placed next to it. For
        // example, -1234567.50 is split into "1234567" and "50", the whole part is grouped, and
        // the sign and the option's decimal separator are put back.
        const bool negative = !whole.empty() && whole[0] == u'-';
        if (negative) whole.erase(0, 1);
        if (o.bGroupDecimals) whole = GroupDigits(whole, o.cGroupSeparator);
        c.m_strValue = (negative ? u"-" : u"") + whole;
        if (!fraction.empty()) c.m_strValue += o.cDecimalSeparator + fraction;
      } else {
        c.m_strValue = FormatDouble(c.GetDouble(), o.strDoubleFormat);
      }
      break;
    case SQL_C_BIT:
      c.m_strValue = c.GetBit() ? u"1" : u"0";
      break;
    case SQL_C_DATE:
      c.m_strValue = FormatDateTime(o.strDatePattern, c.GetDateTime());
      break;
    case SQL_C_TIME:
      c.m_strValue = FormatDateTime(o.strTimePattern, c.GetDateTime());
      break;
    case SQL_C_TIMESTAMP:
      c.m_strValue = FormatDateTime(o.strTimestampPattern, c.GetDateTime());
      break;
    case SQL_C_BINARY:
      c.m_strValue = HexText(c.m_bytes);
      break;
    default:
      break;
  }
}

// Asks the driver on every call, while m_nRowCount keeps the count read when the result was
// described or counted.
std::int64_t COdbcRecordset::GetRowCount() {
  COdbcConnection* connection = m_pConnection.load();
  return connection ? connection->GetRowCount(m_hStmt.load()) : -1;
}

std::int64_t COdbcRecordset::CountRows() {
  // Drivers differ in what SQLRowCount tells of a query (SQLite's says 0): count unless a
  // positive number was given.
  if (!m_bScrollable || m_nRowCount > 0) return m_nRowCount;
  std::int64_t count = 0;
  // For example, with 3 rows the first Move gives 1, and two Fetch calls give 3. The rows are only
  // positioned, not read. The final Move reads the first row again. The result is stored, so later
  // calls return it without walking again.
  if (Move(SQL_FETCH_FIRST)) {
    count = 1;
    while (Fetch(SQL_FETCH_NEXT)) ++count;
    Move(SQL_FETCH_FIRST);
  }
  m_nRowCount = count;
  return count;
}

bool COdbcRecordset::MoreResults() {
  SQLHSTMT h = m_hStmt.load();
  COdbcConnection* connection = m_pConnection.load();
  if (!h || !connection || !connection->GetDbcHandle()) return false;
  SQLUSMALLINT supported = SQL_FALSE;
  // When the driver does not offer SQLMoreResults, the recordset behaves as if no further result
  // existed.
  if (!Succeeded(SQLGetFunctions(connection->GetDbcHandle(), SQL_API_SQLMORERESULTS, &supported)) || !supported)
    return false;
  const SQLRETURN rc = SQLMoreResults(h);
  if (rc == SQL_NO_DATA) return false;
  // A failing later statement of a batch is an error like any other, never a silent end.
  if (!Succeeded(rc) || connection->IsCancelled(h)) {
    if (!Report(h, u"ODBC-call failed")) return false;
  }
  // Warnings are collected here. With m_nRetCode set to SQL_SUCCESS below, DescribeAndBind does
  // not collect them again.
  if (rc == SQL_SUCCESS_WITH_INFO) COdbcConnection::CollectDiagnostics(SQL_HANDLE_STMT, h, m_messages);
  ++m_nResultSet;
  // Unbinds and drops the columns but keeps the statement, which the next result set is read from.
  Close(false);
  m_nRetCode = SQL_SUCCESS;
  DescribeAndBind();
  return true;
}

void COdbcRecordset::DeleteColumns() noexcept { m_columns.clear(); }

// Runs in the destructor and at the start of Open, so it must not throw.
void COdbcRecordset::Close(bool freeStatement) noexcept {
  SQLHSTMT h = m_hStmt.load();
  if (freeStatement) {
    if (h) {
      if (COdbcConnection* connection = m_pConnection.load()) connection->FreeStatement(h);
    }
    // The handle is cleared even when there is no connection, so IsOpen turns false.
    m_hStmt.store(nullptr);
    m_nResultSet = 0;
    m_messages.clear();
    m_nRowCount = -1;
    m_nCurrentRow = 0;
    m_nFetchRetCode = SQL_NO_DATA;
    m_bScrollable = false;
  } else if (h) {
    // Without freeing, only the bindings are released, because the column buffers are about to be
    // deleted.
    SQLFreeStmt(h, SQL_UNBIND);
  }
  DeleteColumns();
}

bool COdbcRecordset::Cancel() {
  COdbcConnection* connection = m_pConnection.load();
  // Reads both atomics, so it sees the handle that Open's callback stored before execution began.
  return connection && connection->CancelStatement(m_hStmt.load());
}

int COdbcRecordset::FindColumnIndex(StringView name) const {
  // Compares against the shown names, which include any appended blanks. The first match wins.
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (CompareIdentifiers(m_columns[i]->m_strName, name, m_options->bCaseSensitiveNames) == 0)
      return static_cast<int>(i);
  return -1;
}

const COdbcColumn* COdbcRecordset::FindColumn(StringView name) const {
  const int i = FindColumnIndex(name);
  return i < 0 ? nullptr : m_columns[static_cast<std::size_t>(i)].get();
}

const COdbcColumn& COdbcRecordset::Column(StringView name) const {
  if (const COdbcColumn* c = FindColumn(name)) return *c;
  throw COdbcException(u"", Format(u"The result has no column %s", name));
}

COdbcErrorList COdbcRecordset::TakeMessages() {
  // The vector is cleared after the move because a moved-from vector is only left in a valid but
  // unspecified state.
  COdbcErrorList out = std::move(m_messages);
  m_messages.clear();
  return out;
}

}  // namespace morvane
