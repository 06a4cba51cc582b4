// db2sim: an ODBC driver for tests. It loads the SQLite ODBC driver and forwards every call
// to it. It exports the wide entry points itself (the SQLite driver has 8-bit ones only),
// converting text arguments between UTF-16 and the UTF-8 the SQLite driver expects, so
// the driver manager never narrows text through the process locale.
//
// Keywords of the connection string that db2sim reads (all others go to SQLite):
//   SimFail=<text>          a statement containing <text> (any case) fails ...
//   SimFailState=<state>    ... with this SQLSTATE (default 42000; a 01xxx state gives a
//                           warning on a failing call) ...
//   SimFailMessage=<text>   ... and this message
//   SimDropAfter=<n>        after n statements the connection is lost: every later call
//                           fails with 08S01 and the connection reports itself dead
//   SimFetch22003=1         the first fetch of the connection fails with 22003
//   SimNoTotal=1            long data read in parts answers SQL_NO_TOTAL instead of the
//                           remaining length
//   SimJournal=<file>       every statement is appended to the file, one line each:
//                           "ok<TAB>text" or "fail<TAB>state<TAB>text" (line breaks as \n)
//   SimSqlId=<name>         what VALUES(CURRENT SQLID) answers (default: UID in upper case)
//
// The DB2 dialect. The journal shows statements as the caller sent them; SQLite receives them
// after a short, fixed list of rewrites:
//   VALUES(USER), VALUES(CURRENT SQLID)   answered from the connection string (UID, SimSqlId)
//   <alias>.<SQLite reserved word>        the word is quoted ("c.Default", "s.Order")
// DB2's INTEGER() (with its range check), CHAR() of a number and LOCATE() come from libdb2simext.so,
// which SQLite loads beside this driver (LoadExt). LIKE compares case-sensitively. SQLite's
// messages become DB2's SQLSTATEs: no such table 42S02, no such column 42S22 (the column
// named in upper case, as DB2 names it), integer out of range 22003. Text columns computed
// by an expression are described as long text (as DB2 describes CAST(... AS LONG VARCHAR)).
// When the main database has a table DB2SIM_ATTACH(Name, File), each file (relative to the
// main database's folder) is attached under its name at connect: the SYSIBM catalog and one
// file per schema, so that SCHEMA.TABLE names work. SQLite allows at most 10 attached files.
// These keywords are read from the connection string only; a DSN= is handed to SQLite,
// which reads its own keywords (Database=...) from the data source.
//
// Declared types DECIMAL(p,s) / NUMERIC(p,s) are described as SQL_DECIMAL, TIMESTAMP(p) as
// SQL_TYPE_TIMESTAMP with p fraction digits and CHAR(n) as SQL_CHAR, as DB2 describes them.
#include <dlfcn.h>
#include <libgen.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Gives the entry points C names and default visibility. The driver manager can then find them by
// their plain ODBC names even if the rest of the library is built with hidden symbols.
#define DB2SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// --- UTF-8 <-> UTF-16 ----------------------------------------------------------------------
std::string ToUtf8(const SQLWCHAR* text, SQLINTEGER length) {
  // Converts `length` UTF-16 units, or everything up to the terminator when the length is SQL_NTS,
  // into UTF-8. A null pointer, or a negative length other than SQL_NTS, gives empty text.
  std::string out;
  if (!text) return out;
  if (length == SQL_NTS) {
    length = 0;
    while (text[length]) ++length;
  }
  for (SQLINTEGER i = 0; i < length; ++i) {
    std::uint32_t c = text[i];
    // A high surrogate followed by a low one becomes one code point: 0xD83D, 0xDE00 gives 0x1F600,
    // later written as 4 bytes. A surrogate without its partner becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The byte count follows the code point's range: below 0x80 one byte, below 0x800 two, below
    // 0x10000 three, otherwise four. U+00E9 becomes 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string ToUtf16(const std::string& text) {
  // Decodes without checking continuation bytes. A lead byte that is invalid, or that lacks enough
  // following bytes, yields U+FFFD and consumes one byte. 0xC3 0xA9 gives ((0x03) << 6) | 0x29 =
  // 0xE9.
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0xFFFD;
    std::size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
      c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
      n = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
      c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      n = 3;
    } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
      c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (c >= 0x10000) {
      // Code points above the basic plane become a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
      // high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Copies text into a wide buffer of `capacity` characters (terminator included); returns
// SQL_SUCCESS_WITH_INFO when it had to cut.
SQLRETURN PutWide(const std::string& utf8, SQLWCHAR* out, SQLLEN capacity, SQLLEN* length) {
  // `capacity` counts SQLWCHAR units including the terminator, and the copy assumes SQLWCHAR has
  // the size of char16_t. `*length` always gets the full length, so a caller can retry with more
  // room: 10 characters into capacity 4 copies 3 plus the terminator, sets 10 and returns
  // SQL_SUCCESS_WITH_INFO.
  const std::u16string wide = ToUtf16(utf8);
  if (length) *length = static_cast<SQLLEN>(wide.size());
  // With no buffer nothing is written, and the result says whether anything was left out.
  if (!out || capacity <= 0) return wide.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
  const std::size_t n = std::min<std::size_t>(wide.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(out, wide.data(), n * sizeof(SQLWCHAR));
  out[n] = 0;
  return n < wide.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

std::string Upper(std::string s) {
  // Works byte by byte through std::toupper. Used to match keywords, SQLSTATE-style names and user
  // names without regard to case.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// --- The SQLite driver -------------------------------------------------------------------------
struct TDriver {
  // Handle of the SQLite ODBC driver library. Get looks a symbol up on each call and casts it to
  // F, so F must be the symbol's exact signature.
  void* library = nullptr;
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
  }
};

TDriver& Driver() {
  // Opened once, on first use, and never closed. RTLD_LOCAL keeps the SQLite driver's own SQL*
  // symbols out of global lookup, where they would meet this library's exports of the same names.
  static TDriver driver{dlopen(DB2SIM_SQLITE_DRIVER, RTLD_NOW | RTLD_LOCAL)};
  return driver;
}

// REAL(SQLFetch, SQLHSTMT) looks up the SQLite driver's "SQLFetch" as SQLRETURN (*)(SQLHSTMT).
// Wide calls always map to the 8-bit name, and the listed types must match that function's
// parameters.
#define REAL(name, ...) (Driver().Get<SQLRETURN (*)(__VA_ARGS__)>(#name))

// --- Handles ----------------------------------------------------------------------------------
struct TDiag {
  std::string state;
  std::string message;
};

// The diagnostic records of a handle's last call. SQLite's driver hands each record out only
// once, so they are read from it on the first request and kept here.
struct THandle {
  // When `captured` is true, `diags` is the whole answer for the handle's last call: either read
  // from SQLite by Capture or set by Fail. Each exported call first resets its handle, so records
  // never outlive the call that made them.
  std::vector<TDiag> diags;
  bool captured = false;
  void Reset() {
    diags.clear();
    captured = false;
  }
};

struct TEnv : THandle {
  // SQLite's environment handle. Every env-level call passes it on unchanged.
  SQLHENV real = nullptr;
};

// Defaults apply when a keyword is missing, and SQLDriverConnectW restores them on every connect.
// A dropAfter of -1 means the connection is never dropped.
struct TOptions {
  std::string fail;
  std::string failState = "42000";
  std::string failMessage = "[db2sim] Statement failed on purpose";
  long dropAfter = -1;
  bool fetch22003 = false;
  bool noTotal = false;
  std::string journal;
  std::string user;   // UID as given
  std::string sqlId;  // SimSqlId
};

struct TDbc : THandle {
  // Back pointer to the wrapper that allocated this connection.
  TEnv* env = nullptr;
  SQLHDBC real = nullptr;
  TOptions options;
  // Counts statements that got past the drop check, including those then rejected by SimFail. It
  // is compared with dropAfter.
  long statements = 0;
  // Stays set until the next SQLDriverConnectW on this handle; SQLDisconnect does not clear it.
  bool dropped = false;
  // Per connection, not per statement, so only the very first fetch after connecting fails.
  bool fetch22003Done = false;
};

struct TStmt : THandle {
  TDbc* dbc = nullptr;
  SQLHSTMT real = nullptr;
  // The caller's text as prepared, before the rewrite. Each SQLExecute checks it for failures and
  // journals it.
  std::string prepared;
};

// One lock for every connection's journal, so lines written from several threads never interleave.
// The file is opened and closed for each line, so it can be read while tests run.
std::mutex g_journalLock;

void Journal(const TDbc& dbc, const std::string& outcome, const std::string& text) {
  if (dbc.options.journal.empty()) return;
  // Breaks become the two characters "\n" or "\r" so each statement stays on one line: "SELECT
  // 1\nFROM T" is journaled as "ok", a tab, then the text with a literal backslash-n. Tabs inside
  // the text are not escaped.
  std::string line = outcome + "\t";
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  line += "\n";
  std::lock_guard guard(g_journalLock);
  if (FILE* f = std::fopen(dbc.options.journal.c_str(), "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

SQLRETURN Fail(THandle& handle, const std::string& state, const std::string& message) {
  // Replaces the records with this single one and marks them captured. Capture then never reads
  // SQLite's records, which belong to an earlier call or to none. The result is always SQL_ERROR.
  handle.diags = {{state, message}};
  handle.captured = true;
  return SQL_ERROR;
}

SQLRETURN Lost(THandle& handle) { return Fail(handle, "08S01", "[db2sim] Communication link failure"); }

// Key=value pairs of a connection string ({} quoting as in ODBC).
std::vector<std::pair<std::string, std::string>> ParseConnect(const std::string& text) {
  // Blanks and ';' between pairs are skipped. The key is the raw text up to '=', and parsing stops
  // at text without '='. "UID=a;PWD={x;}}y};" gives UID "a" and PWD "x;}y": inside braces "}}"
  // stands for "}", and anything after the closing brace up to ';' is skipped.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ';' || text[i] == ' ')) ++i;
    const std::size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = text.substr(i, eq - i);
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '{') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      while (i < text.size() && text[i] != ';') ++i;
    } else {
      // An unbraced value runs to the next ';' or to the end.
      const std::size_t end = text.find(';', i);
      value = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? text.size() : end;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// A statement about to run: the faults that apply, then the journal.
SQLRETURN BeforeStatement(TStmt& stmt, const std::string& text) {
  // Order matters: the drop check runs before counting, and the count runs before the SimFail
  // match. With SimDropAfter=2, statements one and two run (statements goes 0, 1, 2), and the
  // third finds 2 >= 2 and drops the connection. SimDropAfter=0 drops it before the first
  // statement.
  TDbc& dbc = *stmt.dbc;
  if (dbc.dropped || (dbc.options.dropAfter >= 0 && dbc.statements >= dbc.options.dropAfter)) {
    dbc.dropped = true;
    Journal(dbc, "fail\t08S01", text);
    return Lost(stmt);
  }
  ++dbc.statements;
  // A case-insensitive substring match on the caller's text, before any rewrite. A statement
  // rejected here has still been counted toward SimDropAfter.
  if (!dbc.options.fail.empty() && Upper(text).find(Upper(dbc.options.fail)) != std::string::npos) {
    Journal(dbc, "fail\t" + dbc.options.failState, text);
    return Fail(stmt, dbc.options.failState, dbc.options.failMessage);
  }
  return SQL_SUCCESS;
}


// --- The DB2 dialect ---------------------------------------------------------------------------
std::string ExtensionPath() {
  // Finds this library's own file through a function inside it, and expects the extension in the
  // same folder. Without a path, the bare name is left to SQLite's library search.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExtensionPath), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    if (slash != std::string::npos) return self.substr(0, slash + 1) + "libdb2simext.so";
  }
  return "libdb2simext.so";
}

std::string SqlLiteral(const std::string& text) {
  // Doubles every single quote and wraps the text in quotes: it's becomes 'it''s'.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Runs one statement on the SQLite connection; false when it failed.
bool RunOnSqlite(TDbc& dbc, const std::string& sql, std::vector<std::vector<std::string>>* rows = nullptr) {
  // Uses its own statement handle, so internal queries never touch the caller's statements,
  // journal, counters or injected failures. The handle is freed on every path after allocation.
  SQLHSTMT h = nullptr;
  if (!SQL_SUCCEEDED(REAL(SQLAllocHandle, SQLSMALLINT, SQLHANDLE, SQLHANDLE*)(SQL_HANDLE_STMT, dbc.real, &h)))
    return false;
  bool ok = SQL_SUCCEEDED(REAL(SQLExecDirect, SQLHSTMT, SQLCHAR*, SQLINTEGER)(
      h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
  if (ok && rows) {
    SQLSMALLINT columns = 0;
    REAL(SQLNumResultCols, SQLHSTMT, SQLSMALLINT*)(h, &columns);
    // Reads rows until a fetch returns anything other than SQL_SUCCESS. A row fetched with a
    // warning also ends the loop.
    while (REAL(SQLFetch, SQLHSTMT)(h) == SQL_SUCCESS) {
      std::vector<std::string> row;
      for (SQLSMALLINT i = 1; i <= columns; ++i) {
        // Each column is read as 8-bit text into 4096 bytes, so longer values come back cut.
        std::vector<char> buffer(4096, 0);
        SQLLEN indicator = 0;
        REAL(SQLGetData, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)(
            h, static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()),
            &indicator);
        // NULL (indicator -1) and empty values both become empty text.
        row.emplace_back(indicator > 0 ? buffer.data() : "");
      }
      rows->push_back(std::move(row));
    }
  }
  REAL(SQLFreeHandle, SQLSMALLINT, SQLHANDLE)(SQL_HANDLE_STMT, h);
  return ok;
}

// After connecting: case-sensitive LIKE and the attached files the main database lists.
SQLRETURN SetUpDialect(TDbc& dbc, const std::string& database) {
  // LIKE must compare case-sensitively, as DB2 does. If that cannot be set, the connect fails.
  if (!RunOnSqlite(dbc, "PRAGMA case_sensitive_like=ON"))
    return Fail(dbc, "HY000", "[db2sim] PRAGMA case_sensitive_like failed");
  std::vector<std::vector<std::string>> rows;
  // A main database without a DB2SIM_ATTACH table makes the query fail, which means "nothing to
  // attach" and not an error.
  if (!RunOnSqlite(dbc, "SELECT Name, File FROM main.DB2SIM_ATTACH", &rows)) return SQL_SUCCESS;
  std::string folder = ".";
  if (!database.empty()) {
    std::string copy = database;
    // dirname may write into its argument, so it works on a copy: "data/main.sqlite" gives "data".
    // Without a Database= keyword, for example with a DSN, files are relative to the working
    // directory.
    folder = dirname(copy.data());
  }
  for (const auto& row : rows) {
    if (row.size() < 2) continue;
    // Absolute file names are kept as given; others are joined to the main database's folder.
    const std::string file = !row[1].empty() && row[1][0] == '/' ? row[1] : folder + "/" + row[1];
    // The schema name is given as a quoted literal, so names that are SQL words also attach. The
    // first file that fails stops the connect.
    if (!RunOnSqlite(dbc, "ATTACH DATABASE " + SqlLiteral(file) + " AS " + SqlLiteral(row[0])))
      return Fail(dbc, "HY000", "[db2sim] Cannot attach " + file + " as " + row[0]);
  }
  return SQL_SUCCESS;
}

// Besides letters, digits and '_', DB2 names may contain '$' and '#'.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

// The SQLite keywords that would break a statement when they follow a dot. The word must be passed
// in upper case.
bool IsSqliteReserved(const std::string& upper) {
  static const char* const kWords[] = {
      "ADD", "ALL", "ALTER", "AND", "AS", "AUTOINCREMENT", "BETWEEN", "CASE", "CHECK", "COLLATE", "COMMIT",
      "CONSTRAINT", "CREATE", "DEFAULT", "DEFERRABLE", "DELETE", "DISTINCT", "DROP", "ELSE", "ESCAPE", "EXCEPT",
      "EXISTS", "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INSERT", "INTERSECT", "INTO", "IS", "ISNULL",
      "JOIN", "LIMIT", "NOT", "NOTNULL", "NULL", "ON", "OR", "ORDER", "PRIMARY", "REFERENCES", "SELECT", "SET",
      "TABLE", "THEN", "TO", "TRANSACTION", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "WHEN", "WHERE"};
  for (const char* w : kWords)
    if (upper == w) return true;
  return false;
}

// The fixed rewrite list (see the top of this file).
std::string Rewrite(const TDbc& dbc, const std::string& sql) {
  // Strips all whitespace and upper-cases the text, only to recognise the two VALUES forms.
  // "values ( user )" matches; anything with more text does not.
  std::string compact;
  for (char c : sql)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (compact == "VALUES(USER)")
    return "SELECT " + SqlLiteral(dbc.options.user.empty() ? "DB2INST1" : Upper(dbc.options.user)) + " AS \"1\"";
  if (compact == "VALUES(CURRENTSQLID)") {
    // SimSqlId is answered exactly as given, not upper-cased. Without it, CURRENT SQLID answers
    // what USER would.
    const std::string id = !dbc.options.sqlId.empty() ? dbc.options.sqlId
                           : dbc.options.user.empty() ? "DB2INST1"
                                                      : Upper(dbc.options.user);
    return "SELECT " + SqlLiteral(id) + " AS \"1\"";
  }
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // Quoted strings and quoted names are copied unchanged up to the next matching quote, so words
    // inside them are never rewritten. A doubled quote closes and reopens the literal, which also
    // copies it unchanged. An unclosed quote copies the rest of the text.
    if (c == '\'' || c == '"') {
      const std::size_t close = sql.find(c, i + 1);
      const std::size_t end = close == std::string::npos ? sql.size() : close + 1;
      out.append(sql, i, end - i);
      i = end;
      continue;
    }
    // Only a word right after a dot between word characters is checked: "c.Default" becomes
    // c."Default", "HR.EMPLOYEE" stays as it is, and an unqualified ORDER is left alone. Numbers
    // such as 1.5 match too, but no digit string is reserved.
    if (c == '.' && i > 0 && IsWordChar(sql[i - 1]) && i + 1 < sql.size() && IsWordChar(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      const std::string word = sql.substr(i + 1, end - i - 1);
      out += '.';
      if (IsSqliteReserved(Upper(word)))
        out += "\"" + word + "\"";
      else
        out += word;
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// SQLite's message as DB2 would give it: its SQLSTATE and the name it complains about.
// SQLite's own text follows in parentheses.
void MapDiagnostic(TDiag& diag) {
  // Only three SQLite messages are translated. Any other message keeps SQLite's state and text
  // unchanged.
  const std::string original = diag.message;
  // Reads the name after the prefix, made of word characters and dots: "no such column: e.FIRST"
  // gives "e.FIRST", shown as "E.FIRST".
  auto after = [&](const char* prefix) -> std::string {
    const auto at = diag.message.find(prefix);
    if (at == std::string::npos) return {};
    std::size_t start = at + std::strlen(prefix);
    std::size_t end = start;
    while (end < diag.message.size() && (IsWordChar(diag.message[end]) || diag.message[end] == '.')) ++end;
    return diag.message.substr(start, end - start);
  };
  if (diag.message.find("no such table: ") != std::string::npos) {
    diag.state = "42S02";
    diag.message = "[db2sim] SQL0204N  \"" + Upper(after("no such table: ")) + "\" is an undefined name.  SQLSTATE=42704";
  } else if (diag.message.find("no such column: ") != std::string::npos) {
    diag.state = "42S22";
    diag.message = "[db2sim] SQL0206N  \"" + Upper(after("no such column: ")) +
                   "\" is not valid in the context where it is used.  SQLSTATE=42703";
  } else if (diag.message.find("integer out of range") != std::string::npos) {
    diag.state = "22003";
    diag.message = "[db2sim] SQL0802N  Arithmetic overflow or other arithmetic exception occurred.  SQLSTATE=22003";
  }
  // When the message was replaced, SQLite's text follows in parentheses, for example "... is an
  // undefined name.  SQLSTATE=42704 (no such table: HR.EMPLOYE)".
  if (diag.message != original) diag.message += " (" + original + ")";
}

// SQLite's driver drops "(p,s)" from a type name: the declaration of the base column says it.
std::string DeclaredType(TStmt& stmt, SQLUSMALLINT column, const std::string& fallback) {
  // Asks SQLite's driver which base table and column the result column comes from. Columns
  // computed by an expression have no base name and get `fallback` back unchanged.
  auto attribute = REAL(SQLColAttribute, SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                        SQLLEN*);
  char table[256] = {}, name[256] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  if (!SQL_SUCCEEDED(attribute(stmt.real, column, SQL_DESC_BASE_TABLE_NAME, table, sizeof table - 1, &length,
                               &number)) ||
      !SQL_SUCCEEDED(attribute(stmt.real, column, SQL_DESC_BASE_COLUMN_NAME, name, sizeof name - 1, &length,
                               &number)) ||
      !table[0] || !name[0])
    return fallback;
  // The same quoting as SqlLiteral, for the fixed C buffers.
  auto quoted = [](const char* text) {
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
      out += *p;
      if (*p == '\'') out += '\'';
    }
    return out + "'";
  };
  const std::string sql =
      "SELECT type FROM pragma_table_info(" + quoted(table) + ") WHERE name = " + quoted(name) + " COLLATE NOCASE";
  // A separate handle, so the caller's statement and its open cursor are not disturbed; it is
  // freed whatever the outcome.
  SQLHSTMT lookup = nullptr;
  if (!SQL_SUCCEEDED(REAL(SQLAllocHandle, SQLSMALLINT, SQLHANDLE, SQLHANDLE*)(SQL_HANDLE_STMT, stmt.dbc->real,
                                                                              &lookup)))
    return fallback;
  std::string result = fallback;
  char type[256] = {};
  SQLLEN indicator = 0;
  if (SQL_SUCCEEDED(REAL(SQLExecDirect, SQLHSTMT, SQLCHAR*, SQLINTEGER)(
          lookup, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
      REAL(SQLFetch, SQLHSTMT)(lookup) == SQL_SUCCESS &&
      SQL_SUCCEEDED(REAL(SQLGetData, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)(
          lookup, 1, SQL_C_CHAR, type, sizeof type, &indicator)) &&
      indicator > 0)
    result = Upper(type);
  REAL(SQLFreeHandle, SQLSMALLINT, SQLHANDLE)(SQL_HANDLE_STMT, lookup);
  return result;
}

// The declared type of a result column decides how DB2 would describe it.
void MapDescribedType(TStmt& stmt, SQLUSMALLINT column, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits) {
  // Adjusts what SQLite's driver already reported. Any of the three output pointers may be null.
  // If the type name cannot be read, everything stays as SQLite gave it.
  char name[256] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  if (!SQL_SUCCEEDED(REAL(SQLColAttribute, SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                          SQLSMALLINT*, SQLLEN*)(stmt.real, column, SQL_DESC_TYPE_NAME, name, sizeof name - 1,
                                                 &length, &number)))
    return;
  std::string declared = Upper(name);
  // A text computed by an expression has no declared length: DB2 describes it as long text.
  if (type && (*type == SQL_VARCHAR || *type == SQL_CHAR || *type == SQL_WVARCHAR || *type == SQL_WCHAR)) {
    char base[256] = {};
    if (SQL_SUCCEEDED(REAL(SQLColAttribute, SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                           SQLSMALLINT*, SQLLEN*)(stmt.real, column, SQL_DESC_BASE_COLUMN_NAME, base,
                                                  sizeof base - 1, &length, &number)) &&
        !base[0]) {
      *type = SQL_LONGVARCHAR;
      if (size) *size = 32700;
      return;
    }
  }
  // Only these three bare names need the declaration, because SQLite's driver leaves "(p,s)" out
  // of them.
  if (declared == "DECIMAL" || declared == "NUMERIC" || declared == "TIMESTAMP")
    declared = DeclaredType(stmt, column, declared);
  // Reads up to two numbers from the parentheses. Without parentheses both outputs keep their
  // defaults: "DECIMAL(11,2)" gives 11 and 2.
  auto numbers = [&](long& first, long& second) {
    const auto open = declared.find('(');
    if (open == std::string::npos) return;
    first = std::strtol(declared.c_str() + open + 1, nullptr, 10);
    const auto comma = declared.find(',', open);
    if (comma != std::string::npos) second = std::strtol(declared.c_str() + comma + 1, nullptr, 10);
  };
  // A DECIMAL whose declaration shows no precision is described with precision 5 and scale 0.
  if (declared.rfind("DECIMAL", 0) == 0 || declared.rfind("NUMERIC", 0) == 0 || declared.rfind("DEC(", 0) == 0) {
    long precision = 5, scale = 0;
    numbers(precision, scale);
    if (type) *type = SQL_DECIMAL;
    if (size) *size = static_cast<SQLULEN>(precision);
    if (digits) *digits = static_cast<SQLSMALLINT>(scale);
  } else if (declared.rfind("TIMESTAMP(", 0) == 0) {
    long precision = 6, unused = 0;
    numbers(precision, unused);
    if (type) *type = SQL_TYPE_TIMESTAMP;
    // The size counts 19 characters for date and time, plus a point and p digits when p > 0.
    // TIMESTAMP(6) gives 26, TIMESTAMP(0) gives 19. A plain "TIMESTAMP" does not start with
    // "TIMESTAMP(" and keeps SQLite's description.
    if (size) *size = static_cast<SQLULEN>(precision > 0 ? 20 + precision : 19);
    if (digits) *digits = static_cast<SQLSMALLINT>(precision);
  } else if (declared == "CHAR" || declared == "CHARACTER" || declared.rfind("CHAR(", 0) == 0 ||
             declared.rfind("CHARACTER(", 0) == 0) {
    // Only the type changes; SQLite's size stays as it was.
    if (type) *type = SQL_CHAR;
  }
}

bool IsStringInfo(SQLUSMALLINT type) {
  // Info types answered as character strings. Only these are fetched into a buffer and converted
  // to UTF-16; all others pass straight through to SQLite.
  static const SQLUSMALLINT kTypes[] = {
      SQL_DATA_SOURCE_NAME, SQL_DRIVER_NAME, SQL_DRIVER_VER, SQL_ODBC_VER, SQL_SERVER_NAME, SQL_SEARCH_PATTERN_ESCAPE,
      SQL_DBMS_NAME, SQL_DBMS_VER, SQL_ACCESSIBLE_TABLES, SQL_ACCESSIBLE_PROCEDURES, SQL_PROCEDURES,
      SQL_DATA_SOURCE_READ_ONLY, SQL_EXPRESSIONS_IN_ORDERBY, SQL_IDENTIFIER_QUOTE_CHAR, SQL_MULT_RESULT_SETS,
      SQL_MULTIPLE_ACTIVE_TXN, SQL_OUTER_JOINS, SQL_SCHEMA_TERM, SQL_PROCEDURE_TERM, SQL_CATALOG_NAME_SEPARATOR,
      SQL_CATALOG_TERM, SQL_TABLE_TERM, SQL_ROW_UPDATES, SQL_DRIVER_ODBC_VER, SQL_COLUMN_ALIAS, SQL_KEYWORDS,
      SQL_ORDER_BY_COLUMNS_IN_SELECT, SQL_SPECIAL_CHARACTERS, SQL_MAX_ROW_SIZE_INCLUDES_LONG, SQL_NEED_LONG_DATA_LEN,
      SQL_LIKE_ESCAPE_CLAUSE, SQL_CATALOG_NAME, SQL_COLLATION_SEQ, SQL_DESCRIBE_PARAMETER, SQL_INTEGRITY,
      SQL_USER_NAME, SQL_DATABASE_NAME, SQL_XOPEN_CLI_YEAR};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

bool IsStringColumnField(SQLUSMALLINT field) {
  // Column attributes answered as text. Only these are converted to UTF-16 in SQLColAttributeW.
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_COLUMN_NAME:
      return true;
    default:
      return false;
  }
}

// The handles given to the driver manager are this library's own structs, told apart only by
// `type`. An unknown type gives null, and the callers answer SQL_ERROR.
THandle* AsHandle(SQLSMALLINT type, SQLHANDLE handle) {
  switch (type) {
    case SQL_HANDLE_ENV:
      return static_cast<TEnv*>(handle);
    case SQL_HANDLE_DBC:
      return static_cast<TDbc*>(handle);
    case SQL_HANDLE_STMT:
      return static_cast<TStmt*>(handle);
    default:
      return nullptr;
  }
}

// The SQLite handle wrapped inside one of this library's handles, or null for an unknown type.
SQLHANDLE RealHandle(SQLSMALLINT type, SQLHANDLE handle) {
  switch (type) {
    case SQL_HANDLE_ENV:
      return static_cast<TEnv*>(handle)->real;
    case SQL_HANDLE_DBC:
      return static_cast<TDbc*>(handle)->real;
    case SQL_HANDLE_STMT:
      return static_cast<TStmt*>(handle)->real;
    default:
      return nullptr;
  }
}

// Unchecked casts. `h` must be a handle this library allocated as that kind.
TStmt* S(SQLHSTMT h) { return static_cast<TStmt*>(h); }
TDbc* D(SQLHDBC h) { return static_cast<TDbc*>(h); }

}  // namespace

// --- Handles ----------------------------------------------------------------------------------
DB2SIM_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  // The SQLite driver's SQLAllocHandle is looked up first; if the library or the symbol is
  // missing, nothing can be allocated.
  if (!output) return SQL_ERROR;
  auto alloc = REAL(SQLAllocHandle, SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
  if (!alloc) return SQL_ERROR;
  // Each wrapper is made first and SQLite's handle is allocated into it. When SQLite fails, the
  // unique_ptr frees the wrapper and `*output` is left untouched. SQLite's result, warnings
  // included, is passed back.
  switch (type) {
    // Each handle belongs to the driver manager from here until SQLFreeHandle.
    case SQL_HANDLE_ENV: {
      auto env = std::make_unique<TEnv>();
      const SQLRETURN rc = alloc(SQL_HANDLE_ENV, nullptr, &env->real);
      if (SQL_SUCCEEDED(rc)) *output = env.release();
      return rc;
    }
    case SQL_HANDLE_DBC: {
      // `input` is a TEnv from this library, and only its inner handle goes to SQLite.
      auto* env = static_cast<TEnv*>(input);
      auto dbc = std::make_unique<TDbc>();
      dbc->env = env;
      const SQLRETURN rc = alloc(SQL_HANDLE_DBC, env->real, &dbc->real);
      if (SQL_SUCCEEDED(rc)) *output = dbc.release();
      return rc;
    }
    case SQL_HANDLE_STMT: {
      auto* dbc = D(input);
      // Diagnostics for a failed statement allocation belong to the connection, so its old records
      // are cleared first. On a dropped connection no statement is made and the connection reports
      // 08S01.
      dbc->Reset();
      if (dbc->dropped) return Lost(*dbc);
      auto stmt = std::make_unique<TStmt>();
      stmt->dbc = dbc;
      const SQLRETURN rc = alloc(SQL_HANDLE_STMT, dbc->real, &stmt->real);
      if (SQL_SUCCEEDED(rc)) *output = stmt.release();
      return rc;
    }
    default:
      return SQL_ERROR;
  }
}

DB2SIM_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  // SQLite's handle is freed first. The wrapper is then deleted whatever SQLite answered, so the
  // handle is unusable afterwards even when the result is an error.
  if (!handle) return SQL_INVALID_HANDLE;
  const SQLRETURN rc = REAL(SQLFreeHandle, SQLSMALLINT, SQLHANDLE)(type, RealHandle(type, handle));
  switch (type) {
    case SQL_HANDLE_ENV:
      std::unique_ptr<TEnv>(static_cast<TEnv*>(handle)).reset();
      break;
    case SQL_HANDLE_DBC:
      std::unique_ptr<TDbc>(static_cast<TDbc*>(handle)).reset();
      break;
    case SQL_HANDLE_STMT:
      std::unique_ptr<TStmt>(static_cast<TStmt*>(handle)).reset();
      break;
    default:
      break;
  }
  return rc;
}

DB2SIM_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  // SQL_DROP is a full free. Any other option clears the statement's records and goes to SQLite.
  if (option == SQL_DROP) return SQLFreeHandle(SQL_HANDLE_STMT, h);
  S(h)->Reset();
  return REAL(SQLFreeStmt, SQLHSTMT, SQLUSMALLINT)(S(h)->real, option);
}

DB2SIM_EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  // Environment attributes, such as the ODBC version, go to SQLite as they are.
  return REAL(SQLSetEnvAttr, SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)(static_cast<TEnv*>(h)->real, attribute,
                                                                         value, length);
}

DB2SIM_EXPORT SQLRETURN SQLGetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                      SQLINTEGER* out) {
  return REAL(SQLGetEnvAttr, SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)(static_cast<TEnv*>(h)->real,
                                                                                      attribute, value, length, out);
}

// --- Connections -------------------------------------------------------------------------------
DB2SIM_EXPORT SQLRETURN SQLDriverConnectW(SQLHDBC h, SQLHWND window, SQLWCHAR* in, SQLSMALLINT inLength,
                                          SQLWCHAR* out, SQLSMALLINT outCapacity, SQLSMALLINT* outLength,
                                          SQLUSMALLINT completion) {
  // Connects through SQLite with the Sim* keywords removed and the extension added, then sets up
  // the dialect. Options, counters and the dropped flag all start fresh, so nothing from an
  // earlier connect on this handle carries over.
  TDbc& dbc = *D(h);
  dbc.Reset();
  dbc.options = TOptions{};
  const std::string given = ToUtf8(in, inLength);
  std::string forwarded;
  std::string database;
  for (auto& [key, value] : ParseConnect(given)) {
    const std::string k = Upper(key);
    // Keys match in any case, but are forwarded in their original spelling. Sim* keys stay here.
    // DRIVER is left out because the SQLite driver is already loaded. UID and DATABASE are noted
    // and still forwarded.
    if (k == "SIMFAIL")
      dbc.options.fail = value;
    else if (k == "SIMFAILSTATE")
      dbc.options.failState = value;
    else if (k == "SIMFAILMESSAGE")
      dbc.options.failMessage = value;
    else if (k == "SIMDROPAFTER")
      dbc.options.dropAfter = std::strtol(value.c_str(), nullptr, 10);
    else if (k == "SIMFETCH22003")
      dbc.options.fetch22003 = value == "1";
    else if (k == "SIMNOTOTAL")
      dbc.options.noTotal = value == "1";
    else if (k == "SIMJOURNAL")
      dbc.options.journal = value;
    else if (k == "SIMSQLID")
      dbc.options.sqlId = value;
    else if (k == "DRIVER")
      continue;
    else {
      if (k == "UID") dbc.options.user = value;
      if (k == "DATABASE") database = value;
      // A caller's LoadExt is dropped, because this driver adds its own after the loop.
      if (k == "LOADEXT") continue;
      forwarded += key + "=" + value + ";";
    }
  }
  // Without this extension, statements that use INTEGER(), CHAR() of a number or LOCATE() cannot
  // run on SQLite.
  forwarded += "LoadExt=" + ExtensionPath() + ";";
  dbc.statements = 0;
  dbc.dropped = false;
  dbc.fetch22003Done = false;
  // SQLite's completed string is discarded, because the caller gets back its own string instead.
  SQLCHAR completed[4096] = {};
  SQLSMALLINT completedLength = 0;
  // SQLite is always called without prompting; the caller's completion mode is ignored.
  const SQLRETURN rc =
      REAL(SQLDriverConnect, SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
           SQLUSMALLINT)(dbc.real, window, reinterpret_cast<SQLCHAR*>(forwarded.data()), SQL_NTS, completed,
                         sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
  (void)completion;
  // A failed connect leaves the connection's records uncaptured, so Capture later reads SQLite's
  // own records.
  if (!SQL_SUCCEEDED(rc)) return rc;
  // SetUpDialect stored its record on the connection. Disconnecting keeps the handle from staying
  // half set up.
  if (const SQLRETURN setup = SetUpDialect(dbc, database); setup != SQL_SUCCESS) {
    REAL(SQLDisconnect, SQLHDBC)(dbc.real);
    return setup;
  }
  // The string as given connects again, faults included.
  SQLLEN length = 0;
  // `outCapacity` and `*outLength` count characters. A cut string turns the result into
  // SQL_SUCCESS_WITH_INFO.
  const SQLRETURN put = PutWide(given, out, outCapacity, &length);
  if (outLength) *outLength = static_cast<SQLSMALLINT>(length);
  return put == SQL_SUCCESS ? rc : put;
}

DB2SIM_EXPORT SQLRETURN SQLDisconnect(SQLHDBC h) {
  // Leaves `dropped` set; only the next connect clears it.
  D(h)->Reset();
  return REAL(SQLDisconnect, SQLHDBC)(D(h)->real);
}

// The attribute and its value go to SQLite's 8-bit call without any conversion, and on a dropped
// connection they are refused with 08S01.
DB2SIM_EXPORT SQLRETURN SQLSetConnectAttrW(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  TDbc& dbc = *D(h);
  dbc.Reset();
  if (dbc.dropped) return Lost(dbc);
  return REAL(SQLSetConnectAttr, SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)(dbc.real, attribute, value, length);
}

DB2SIM_EXPORT SQLRETURN SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                           SQLINTEGER* length) {
  TDbc& dbc = *D(h);
  dbc.Reset();
  // Answered from the dropped flag alone, without asking SQLite, so a connection lost by
  // SimDropAfter reports itself dead.
  if (attribute == SQL_ATTR_CONNECTION_DEAD) {
    if (value) *static_cast<SQLUINTEGER*>(value) = dbc.dropped ? SQL_CD_TRUE : SQL_CD_FALSE;
    return SQL_SUCCESS;
  }
  return REAL(SQLGetConnectAttr, SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)(dbc.real, attribute, value,
                                                                                          capacity, length);
}

DB2SIM_EXPORT SQLRETURN SQLGetInfoW(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                                    SQLSMALLINT* length) {
  // String answers are read as 8-bit text and converted. Here `capacity` and `*length` count
  // bytes, hence the halving and doubling: capacity 64 holds 31 characters and the terminator.
  TDbc& dbc = *D(h);
  dbc.Reset();
  auto info = REAL(SQLGetInfo, SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
  if (!IsStringInfo(type)) return info(dbc.real, type, value, capacity, length);
  std::vector<char> buffer(4096, 0);
  SQLSMALLINT got = 0;
  const SQLRETURN rc = info(dbc.real, type, buffer.data(), static_cast<SQLSMALLINT>(buffer.size() - 1), &got);
  if (!SQL_SUCCEEDED(rc)) return rc;
  std::string text(buffer.data());
  // The caller sees a DB2 server name instead of SQLite's.
  if (type == SQL_DBMS_NAME) text = "DB2/LINUXX8664";
  SQLLEN chars = 0;
  const SQLRETURN put = PutWide(text, static_cast<SQLWCHAR*>(value), capacity / 2, &chars);
  if (length) *length = static_cast<SQLSMALLINT>(chars * 2);
  return put == SQL_SUCCESS ? rc : put;
}

DB2SIM_EXPORT SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  // Only the connection form checks for a dropped connection. An environment-level commit goes to
  // SQLite with the environment's inner handle.
  THandle* own = AsHandle(type, handle);
  if (own) own->Reset();
  if (type == SQL_HANDLE_DBC && D(handle)->dropped) return Lost(*D(handle));
  return REAL(SQLEndTran, SQLSMALLINT, SQLHANDLE, SQLSMALLINT)(type, RealHandle(type, handle), completion);
}

// --- Statements ----------------------------------------------------------------------------------
DB2SIM_EXPORT SQLRETURN SQLExecDirectW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER length) {
  // The steps run in order: clear records, convert the text, apply injected failures (which
  // journal themselves), rewrite, run, journal. The journal gets the caller's text, not the
  // rewritten one.
  TStmt& stmt = *S(h);
  stmt.Reset();
  const std::string sql = ToUtf8(text, length);
  if (const SQLRETURN rc = BeforeStatement(stmt, sql); rc != SQL_SUCCESS) return rc;
  const std::string dialect = Rewrite(*stmt.dbc, sql);
  const SQLRETURN rc = REAL(SQLExecDirect, SQLHSTMT, SQLCHAR*, SQLINTEGER)(
      stmt.real, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dialect.c_str())), SQL_NTS);
  // SQL_NO_DATA, as from an UPDATE that touches no rows, counts as success. A failure is journaled
  // only as "fail\tsqlite", because SQLite's state has not been read at this point.
  Journal(*stmt.dbc, SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "ok" : "fail\tsqlite", sql);
  return rc;
}

DB2SIM_EXPORT SQLRETURN SQLPrepareW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER length) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  // Preparing only checks for a dropped connection. Counting and SimFail happen at each
  // SQLExecute, so a statement that SimFail matches prepares without error and fails when
  // executed.
  if (stmt.dbc->dropped) return Lost(stmt);
  stmt.prepared = ToUtf8(text, length);
  // The rewrite happens once, at prepare time; SQLite keeps the rewritten statement for every
  // execution.
  const std::string dialect = Rewrite(*stmt.dbc, stmt.prepared);
  return REAL(SQLPrepare, SQLHSTMT, SQLCHAR*, SQLINTEGER)(
      stmt.real, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dialect.c_str())), SQL_NTS);
}

DB2SIM_EXPORT SQLRETURN SQLExecute(SQLHSTMT h) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  // Each execution counts as one statement toward SimDropAfter and gets its own journal line.
  if (const SQLRETURN rc = BeforeStatement(stmt, stmt.prepared); rc != SQL_SUCCESS) return rc;
  const SQLRETURN rc = REAL(SQLExecute, SQLHSTMT)(stmt.real);
  Journal(*stmt.dbc, SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "ok" : "fail\tsqlite", stmt.prepared);
  return rc;
}

DB2SIM_EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
  S(h)->Reset();
  return REAL(SQLNumResultCols, SQLHSTMT, SQLSMALLINT*)(S(h)->real, count);
}

DB2SIM_EXPORT SQLRETURN SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                                        SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size,
                                        SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  // The name is read as 8-bit text first. SQLite fills the type, size and digits straight into the
  // caller's variables, which MapDescribedType then adjusts.
  std::vector<char> buffer(4096, 0);
  SQLSMALLINT got = 0;
  const SQLRETURN rc =
      REAL(SQLDescribeCol, SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
           SQLSMALLINT*, SQLSMALLINT*)(stmt.real, column, reinterpret_cast<SQLCHAR*>(buffer.data()),
                                       static_cast<SQLSMALLINT>(buffer.size() - 1), &got, type, size, digits,
                                       nullable);
  if (!SQL_SUCCEEDED(rc)) return rc;
  MapDescribedType(stmt, column, type, size, digits);
  SQLLEN chars = 0;
  // `capacity` and `*nameLength` count characters here, unlike SQLGetInfoW.
  const SQLRETURN put = PutWide(buffer.data(), name, capacity, &chars);
  if (nameLength) *nameLength = static_cast<SQLSMALLINT>(chars);
  return put == SQL_SUCCESS ? rc : put;
}

DB2SIM_EXPORT SQLRETURN SQLColAttributeW(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                         SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  auto attribute = REAL(SQLColAttribute, SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                        SQLLEN*);
  // Numeric fields go straight to SQLite. For the three type fields the number is then mapped, so
  // a DECIMAL(9,2) column answers SQL_DECIMAL here just as SQLDescribeColW does. No size or digits
  // are passed, so only the type changes.
  if (!IsStringColumnField(field)) {
    const SQLRETURN rc = attribute(stmt.real, column, field, text, capacity, length, number);
    if (SQL_SUCCEEDED(rc) && number &&
        (field == SQL_DESC_TYPE || field == SQL_DESC_CONCISE_TYPE || field == SQL_COLUMN_TYPE)) {
      SQLSMALLINT type = static_cast<SQLSMALLINT>(*number);
      MapDescribedType(stmt, column, &type, nullptr, nullptr);
      *number = type;
    }
    return rc;
  }
  // Text fields are read as 8-bit text and converted. `capacity` and `*length` count bytes.
  std::vector<char> buffer(4096, 0);
  SQLSMALLINT got = 0;
  const SQLRETURN rc =
      attribute(stmt.real, column, field, buffer.data(), static_cast<SQLSMALLINT>(buffer.size() - 1), &got, number);
  if (!SQL_SUCCEEDED(rc)) return rc;
  SQLLEN chars = 0;
  const SQLRETURN put = PutWide(buffer.data(), static_cast<SQLWCHAR*>(text), capacity / 2, &chars);
  if (length) *length = static_cast<SQLSMALLINT>(chars * 2);
  return put == SQL_SUCCESS ? rc : put;
}

DB2SIM_EXPORT SQLRETURN SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                   SQLLEN capacity, SQLLEN* indicator) {
  S(h)->Reset();
  // The caller's buffers go straight to SQLite, which writes into them on fetch.
  return REAL(SQLBindCol, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)(
      S(h)->real, column, type, value, capacity, indicator);
}

namespace {
// Shared by the three fetch calls. The drop check comes first, then the one-time 22003. The
// failing fetch never reaches SQLite, so the next fetch on that statement still gets the first
// row.
SQLRETURN FetchChecks(TStmt& stmt) {
  TDbc& dbc = *stmt.dbc;
  if (dbc.dropped) return Lost(stmt);
  if (dbc.options.fetch22003 && !dbc.fetch22003Done) {
    dbc.fetch22003Done = true;
    return Fail(stmt, "22003", "[db2sim] Numeric value out of range");
  }
  return SQL_SUCCESS;
}
}  // namespace

DB2SIM_EXPORT SQLRETURN SQLFetch(SQLHSTMT h) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  if (const SQLRETURN rc = FetchChecks(stmt); rc != SQL_SUCCESS) return rc;
  return REAL(SQLFetch, SQLHSTMT)(stmt.real);
}

DB2SIM_EXPORT SQLRETURN SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  if (const SQLRETURN rc = FetchChecks(stmt); rc != SQL_SUCCESS) return rc;
  return REAL(SQLFetchScroll, SQLHSTMT, SQLSMALLINT, SQLLEN)(stmt.real, orientation, offset);
}

DB2SIM_EXPORT SQLRETURN SQLGetData(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                   SQLLEN capacity, SQLLEN* indicator) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  // Reading data needs a live connection, but the one-time 22003 applies only to fetches.
  if (stmt.dbc->dropped) return Lost(stmt);
  const SQLRETURN rc = REAL(SQLGetData, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)(
      stmt.real, column, type, value, capacity, indicator);
  // Applies only when SQLite cut the value and still reported its remaining length. `room` is the
  // bytes the buffer holds without its terminator: a SQL_C_CHAR buffer of 100 holds 99, so 250
  // remaining becomes SQL_NO_TOTAL. A length that fits stays exact.
  if (rc == SQL_SUCCESS_WITH_INFO && stmt.dbc->options.noTotal && indicator && *indicator >= 0) {
    const SQLLEN room = type == SQL_C_WCHAR ? capacity - 2 : type == SQL_C_CHAR ? capacity - 1 : capacity;
    if (*indicator > room) *indicator = SQL_NO_TOTAL;
  }
  return rc;
}

DB2SIM_EXPORT SQLRETURN SQLRowCount(SQLHSTMT h, SQLLEN* count) {
  S(h)->Reset();
  return REAL(SQLRowCount, SQLHSTMT, SQLLEN*)(S(h)->real, count);
}

DB2SIM_EXPORT SQLRETURN SQLMoreResults(SQLHSTMT h) {
  S(h)->Reset();
  return REAL(SQLMoreResults, SQLHSTMT)(S(h)->real);
}

DB2SIM_EXPORT SQLRETURN SQLCancel(SQLHSTMT h) {
  // Called from another thread while the owner's call runs: touches nothing of db2sim's.
  return REAL(SQLCancel, SQLHSTMT)(S(h)->real);
}

DB2SIM_EXPORT SQLRETURN SQLCloseCursor(SQLHSTMT h) {
  // Closing a cursor clears the statement's records like any other call.
  S(h)->Reset();
  return REAL(SQLCloseCursor, SQLHSTMT)(S(h)->real);
}

// The attribute value goes to SQLite's 8-bit call as it is.
DB2SIM_EXPORT SQLRETURN SQLSetStmtAttrW(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  S(h)->Reset();
  return REAL(SQLSetStmtAttr, SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)(S(h)->real, attribute, value, length);
}

DB2SIM_EXPORT SQLRETURN SQLGetStmtAttrW(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                        SQLINTEGER* length) {
  S(h)->Reset();
  return REAL(SQLGetStmtAttr, SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)(S(h)->real, attribute, value,
                                                                                        capacity, length);
}

DB2SIM_EXPORT SQLRETURN SQLNumParams(SQLHSTMT h, SQLSMALLINT* count) {
  S(h)->Reset();
  return REAL(SQLNumParams, SQLHSTMT, SQLSMALLINT*)(S(h)->real, count);
}

DB2SIM_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                         SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                         SQLLEN capacity, SQLLEN* indicator) {
  S(h)->Reset();
  // Parameter buffers go straight to SQLite, which reads them at execution.
  return REAL(SQLBindParameter, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
              SQLPOINTER, SQLLEN, SQLLEN*)(S(h)->real, number, io, cType, sqlType, size, digits, value, capacity,
                                           indicator);
}

// --- Further statement calls ----------------------------------------------------------------------
namespace {
// A wide name argument as the 8-bit text SQLite's driver takes (null stays null).
struct TNarrow {
  // Keeps a missing argument apart from an empty one: null goes to SQLite as null with length 0,
  // so it is not mistaken for an empty name. Other text is converted once and passed with SQL_NTS.
  TNarrow(SQLWCHAR* text, SQLSMALLINT length) : null(text == nullptr), value(ToUtf8(text, length)) {}
  // Points into `value`, so the TNarrow must outlive the call it is passed to; the local objects
  // at each call site do.
  SQLCHAR* Get() { return null ? nullptr : reinterpret_cast<SQLCHAR*>(value.data()); }
  SQLSMALLINT Length() const { return null ? 0 : SQL_NTS; }
  bool null;
  std::string value;
};
}  // namespace

DB2SIM_EXPORT SQLRETURN SQLGetTypeInfoW(SQLHSTMT h, SQLSMALLINT type) {
  // The result set comes from SQLite unchanged.
  S(h)->Reset();
  return REAL(SQLGetTypeInfo, SQLHSTMT, SQLSMALLINT)(S(h)->real, type);
}

DB2SIM_EXPORT SQLRETURN SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size,
                                         SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  S(h)->Reset();
  return REAL(SQLDescribeParam, SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)(
      S(h)->real, number, type, size, digits, nullable);
}

DB2SIM_EXPORT SQLRETURN SQLParamData(SQLHSTMT h, SQLPOINTER* value) {
  S(h)->Reset();
  return REAL(SQLParamData, SQLHSTMT, SQLPOINTER*)(S(h)->real, value);
}

DB2SIM_EXPORT SQLRETURN SQLPutData(SQLHSTMT h, SQLPOINTER value, SQLLEN length) {
  S(h)->Reset();
  return REAL(SQLPutData, SQLHSTMT, SQLPOINTER, SQLLEN)(S(h)->real, value, length);
}

DB2SIM_EXPORT SQLRETURN SQLSetPos(SQLHSTMT h, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  S(h)->Reset();
  return REAL(SQLSetPos, SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)(S(h)->real, row, operation, lock);
}

DB2SIM_EXPORT SQLRETURN SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* count,
                                         SQLUSMALLINT* status) {
  TStmt& stmt = *S(h);
  stmt.Reset();
  // The same drop check and one-time 22003 as SQLFetch and SQLFetchScroll.
  if (const SQLRETURN rc = FetchChecks(stmt); rc != SQL_SUCCESS) return rc;
  return REAL(SQLExtendedFetch, SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*)(stmt.real, orientation, offset,
                                                                                        count, status);
}

DB2SIM_EXPORT SQLRETURN SQLTablesW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                   SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength, SQLWCHAR* types,
                                   SQLSMALLINT typesLength) {
  S(h)->Reset();
  // Only the arguments are converted. The catalog result set comes from SQLite unchanged.
  TNarrow c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength), y(types, typesLength);
  return REAL(SQLTables, SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
              SQLSMALLINT)(S(h)->real, c.Get(), c.Length(), s.Get(), s.Length(), t.Get(), t.Length(), y.Get(),
                           y.Length());
}

DB2SIM_EXPORT SQLRETURN SQLColumnsW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                    SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                    SQLWCHAR* column, SQLSMALLINT columnLength) {
  S(h)->Reset();
  TNarrow c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength), n(column, columnLength);
  return REAL(SQLColumns, SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
              SQLSMALLINT)(S(h)->real, c.Get(), c.Length(), s.Get(), s.Length(), t.Get(), t.Length(), n.Get(),
                           n.Length());
}

DB2SIM_EXPORT SQLRETURN SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                        SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength) {
  S(h)->Reset();
  TNarrow c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength);
  return REAL(SQLPrimaryKeys, SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)(
      S(h)->real, c.Get(), c.Length(), s.Get(), s.Length(), t.Get(), t.Length());
}

DB2SIM_EXPORT SQLRETURN SQLNativeSqlW(SQLHDBC h, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                      SQLINTEGER outCapacity, SQLINTEGER* outLength) {
  D(h)->Reset();
  // SQLite takes the statement as it is.
  SQLLEN chars = 0;
  const SQLRETURN rc = PutWide(ToUtf8(in, inLength), out, outCapacity, &chars);
  if (outLength) *outLength = static_cast<SQLINTEGER>(chars);
  return rc;
}

// --- Diagnostics ---------------------------------------------------------------------------------
namespace {
// Reads SQLite's records once per call: record 1, 2, ... until SQLite stops answering with
// success. Each one is mapped to DB2's form. A handle already captured, including one set by Fail,
// keeps its records.
void Capture(SQLSMALLINT type, SQLHANDLE handle, THandle& own) {
  if (own.captured) return;
  own.captured = true;
  auto rec = REAL(SQLGetDiagRec, SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                  SQLSMALLINT*);
  for (SQLSMALLINT i = 1;; ++i) {
    // Five SQLSTATE characters plus the terminator. A message is cut at 4095 bytes.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<char> text(4096, 0);
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(rec(type, RealHandle(type, handle), i, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                           static_cast<SQLSMALLINT>(text.size() - 1), &length)))
      break;
    own.diags.push_back({reinterpret_cast<char*>(state), text.data()});
    MapDiagnostic(own.diags.back());
  }
}
}  // namespace

DB2SIM_EXPORT SQLRETURN SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                       SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity,
                                       SQLSMALLINT* length) {
  THandle* own = AsHandle(type, handle);
  // Record numbers start at 1. A number past the last record gives SQL_NO_DATA, just as it would
  // with no records at all.
  if (!own || record < 1) return SQL_ERROR;
  Capture(type, handle, *own);
  if (static_cast<std::size_t>(record) > own->diags.size()) return SQL_NO_DATA;
  const TDiag& d = own->diags[static_cast<std::size_t>(record) - 1];
  // The state buffer is taken to hold 6 characters, five plus the terminator.
  if (state) PutWide(d.state.substr(0, 5), state, 6, nullptr);
  // No native error codes are kept, so every record answers -1.
  if (native) *native = -1;
  SQLLEN chars = 0;
  // `capacity` counts characters. The result is that of the copy: SQL_SUCCESS_WITH_INFO when the
  // message was cut.
  const SQLRETURN put = PutWide(d.message, message, capacity, &chars);
  if (length) *length = static_cast<SQLSMALLINT>(chars);
  return put;
}

DB2SIM_EXPORT SQLRETURN SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                         SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
  THandle* own = AsHandle(type, handle);
  if (!own) return SQL_ERROR;
  Capture(type, handle, *own);
  // Of the header fields only the record count is answered: 1 after an injected failure, otherwise
  // whatever SQLite reported.
  if (record == 0) {
    if (field != SQL_DIAG_NUMBER) return SQL_ERROR;
    if (value) *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(own->diags.size());
    return SQL_SUCCESS;
  }
  // Text fields are converted with `capacity` and `*length` in bytes. Numeric fields answer fixed
  // values, since no native codes, row numbers or column numbers are kept.
  if (record < 1 || static_cast<std::size_t>(record) > own->diags.size()) return SQL_NO_DATA;
  const TDiag& d = own->diags[static_cast<std::size_t>(record) - 1];
  std::string text;
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      text = d.state;
      break;
    case SQL_DIAG_MESSAGE_TEXT:
      text = d.message;
      break;
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
      // Class and subclass origin always give the same fixed text.
      text = "ODBC 3.0";
      break;
    case SQL_DIAG_NATIVE:
      if (value) *static_cast<SQLINTEGER*>(value) = -1;
      return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
      if (value) *static_cast<SQLLEN*>(value) = SQL_ROW_NUMBER_UNKNOWN;
      return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
      if (value) *static_cast<SQLINTEGER*>(value) = SQL_COLUMN_NUMBER_UNKNOWN;
      return SQL_SUCCESS;
    default:
      return SQL_ERROR;
  }
  SQLLEN chars = 0;
  const SQLRETURN put = PutWide(text, static_cast<SQLWCHAR*>(value), capacity / 2, &chars);
  if (length) *length = static_cast<SQLSMALLINT>(chars * 2);
  return put;
}
