// Headless commands over the same core as the workbench.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ConnectionString.h"
#include "core/base/Files.h"
#include "core/base/Format.h"
#include "core/base/Options.h"
#include "core/base/Process.h"
#include "core/base/Text.h"
#include "core/db/DB2Database.h"
#include "core/db/odbc/Identifier.h"
#include "core/exec/StatementSplitter.h"
#include "core/db/odbc/OdbcConnection.h"
#include "core/db/odbc/OdbcError.h"
#include "core/db/odbc/OdbcRecordset.h"
#include "core/sql/SQLFormatter.h"
#include "core/text/ScriptReader.h"
// The demo databases are made with the test fixture builder (header-only, Qt- and test-free).
#include "support/catalog/DemoDatabases.h"

namespace {

using morvane::String;
using morvane::StringView;

// One subcommand of the dispatch table: the name matched against argv[1], the usage and summary
// shown by PrintHelp, and the function that receives the remaining arguments and returns the exit
// code.
struct TCommand {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

// Prints the version compiled into the program; "--version" as the command leads here too.
int RunVersion(const std::vector<std::string>&) {
  std::printf("morvane-cli %s\n", MORVANE_VERSION);
  return 0;
}

// --- Output ------------------------------------------------------------------------------------

// Buffered UTF-8 output to one stream.
class COutput {
 public:
  // The 64 KiB buffer is allocated once per stream; nothing reaches the stream until the buffer
  // fills or Flush runs.
  explicit COutput(std::FILE* stream) : m_stream(stream), m_buffer(std::make_unique<char[]>(kSize)) {}
  ~COutput() { Flush(); }
  COutput(const COutput&) = delete;
  COutput& operator=(const COutput&) = delete;

  // Writes the full buffer out before storing another byte, so the buffer never overflows.
  void Append(char c) {
    if (m_nUsed == kSize) Write();
    m_buffer[m_nUsed++] = c;
  }
  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  // UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
  void Append(StringView text) {
    // Encodes in passes: each pass first makes sure at least 8 bytes are free, then converts only
    // as many code units as surely fit in the free space.
    std::size_t i = 0;
    while (i < text.size()) {
      // At most three bytes per code unit (four per surrogate pair).
      if (kSize - m_nUsed < 8) Write();
      // Each single code unit takes at most three bytes and a surrogate pair four bytes for two
      // units, so a third of the free bytes bounds the units one pass may convert.
      const std::size_t room = (kSize - m_nUsed) / 3;
      // At least one unit is converted per pass, so the loop always progresses. For example, with
      // 65530 bytes used, Write runs first, room becomes 21845 and up to 21844 units are
      // converted.
      const std::size_t end = std::min(text.size(), i + std::max<std::size_t>(room, 2) - 1);
      char* out = m_buffer.get() + m_nUsed;
      for (; i < end; ++i) {
        std::uint32_t c = text[i];
        if (c < 0x80) {
          *out++ = static_cast<char>(c);
          continue;
        }
        // A high surrogate followed by a low one forms a single code point above U+FFFF, and the
        // loop index skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
          // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          // Any surrogate left unpaired, high or low, is written as U+FFFD so the output stays
          // valid UTF-8.
          c = 0xFFFD;
        }
        // Two, three or four bytes by the size of the code point; in each case the line after the
        // branches writes the final continuation byte carrying the low six bits.
        if (c < 0x800) {
          *out++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
          *out++ = static_cast<char>(0xE0 | (c >> 12));
          *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
          *out++ = static_cast<char>(0xF0 | (c >> 18));
          *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
          *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      }
      // Written back only after the pass, because the loop writes through a raw pointer.
      m_nUsed = static_cast<std::size_t>(out - m_buffer.get());
    }
  }
  // A single LF on every platform; the stream is written with fwrite, byte for byte.
  void EndLine() { Append('\n'); }
  void Flush() {
    Write();
    std::fflush(m_stream);
  }

 private:
  // Empties the buffer into the stream without flushing the C stream itself; Flush does both.
  void Write() {
    if (m_nUsed) std::fwrite(m_buffer.get(), 1, m_nUsed, m_stream);
    m_nUsed = 0;
  }
  static constexpr std::size_t kSize = 1 << 16;
  std::FILE* m_stream;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_nUsed = 0;
};

// One line on stderr, as UTF-8, with any password taken out.
void PrintError(StringView text) {
  // Passwords are removed before anything is printed, and line breaks become spaces, so each error
  // is exactly one stderr line prefixed with the query command.
  String line = morvane::RedactPasswords(text);
  for (auto& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::fprintf(stderr, "morvane-cli query: %s\n", morvane::Utf16ToUtf8(line).c_str());
}

// The records of a failure on one line each: "[state] text".
void PrintException(const morvane::COdbcException& e) {
  // Each diagnostic record of the exception gives one line.
  for (const auto& record : e.Errors()) {
    StringView text = record.m_strMessage;
    String line;
    // A record whose prefix length is zero, or larger than the message, is printed whole.
    if (record.m_nPrefixLength > 0 && static_cast<std::size_t>(record.m_nPrefixLength) <= text.size()) {
      // "What failed: [state] what the driver said"; the statement itself is the user's own.
      const StringView caller = text.substr(0, static_cast<std::size_t>(record.m_nPrefixLength) - 1);
      // The caller part is the prefix minus its last unit, cut at its first line break, so a
      // multi-line statement in it shows only its first line.
      line = String(caller.substr(0, caller.find(u'\n'))) + u": ";
      // The rest of the message, after the whole prefix, follows the "[state] " tag.
      text = text.substr(static_cast<std::size_t>(record.m_nPrefixLength));
    }
    if (!record.m_strState.empty()) line += u"[" + record.m_strState + u"] ";
    line += morvane::Trim(text);
    PrintError(line);
  }
}

// --- CSV -------------------------------------------------------------------------------------
void AppendCsvField(COutput& out, StringView value) {
  // An empty value is quoted, giving "", so it differs from NULL, which WriteCsvRow writes as
  // nothing. The c < 0x2D test skips most characters cheaply, because all four characters that
  // force quotes lie below it.
  bool quote = value.empty();
  for (char16_t c : value)
    if (c < 0x2D && (c == u',' || c == u'"' || c == u'\r' || c == u'\n')) {
      quote = true;
      break;
    }
  if (!quote) {
    out.Append(value);
    return;
  }
  out.Append('"');
  // Quotes are doubled by writing up to and including each quote and then one more, so a"b becomes
  // "a""b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u'"') {
      out.Append(value.substr(start, i + 1 - start));
      out.Append('"');
      start = i + 1;
    }
  }
  out.Append(value.substr(start));
  out.Append('"');
}

void WriteCsvHeader(COutput& out, const morvane::COdbcRecordset& rs) {
  for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) {
    if (i) out.Append(',');
    // Column names are written unquoted, as UnquoteIdentifier returns them.
    const String name = morvane::UnquoteIdentifier(rs.GetColumn(i).m_strName);
    // An empty name still needs a field that is not NULL-looking.
    AppendCsvField(out, name);
  }
  out.EndLine();
}

void WriteCsvRow(COutput& out, const morvane::COdbcRecordset& rs) {
  for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) {
    if (i) out.Append(',');
    const auto& column = rs.GetColumn(i);
    // Skipping the value but not the comma keeps the field count of every row equal to the
    // header's.
    if (column.IsNull()) continue;  // NULL: an empty field without quotes
    AppendCsvField(out, column.GetText());
  }
  out.EndLine();
}

// --- Aligned text ------------------------------------------------------------------------------
bool IsWideChar(std::uint32_t c) {
  // Code points in these ranges count as two terminal cells; 0x303F is excluded from its range and
  // counts as one.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Display width of the first `count` code units (surrogate pairs are one character).
struct TCharCells {
  std::size_t units;
  int cells;
};
// Splits the text into characters, each with its count of UTF-16 units (two for a surrogate pair)
// and its width in cells; an unpaired surrogate is one unit of width one.
std::vector<TCharCells> Characters(StringView text) {
  std::vector<TCharCells> out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t c = text[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    out.push_back({units, IsWideChar(c) ? 2 : 1});
    i += units;
  }
  return out;
}

// Numeric columns are recognised by their C buffer type or by their SQL type; they are
// right-aligned and sized by ColumnWidth's digit formula.
bool IsNumericColumn(const morvane::COdbcColumn& c) {
  return c.m_nCType == SQL_C_LONG || c.m_nCType == SQL_C_SBIGINT || c.m_nCType == SQL_C_DOUBLE ||
         c.m_nSqlType == SQL_DECIMAL || c.m_nSqlType == SQL_NUMERIC;
}

// The cell width of a text column: long enough for its values as sized below and for its unquoted
// name, and never more than 4096.
int ColumnWidth(const morvane::COdbcColumn& c, const morvane::TOptions& o) {
  std::int64_t w = 0;
  // Date, time and timestamp columns are as wide as the option pattern they are shown with.
  if (c.m_nCType == SQL_C_DATE) {
    w = static_cast<std::int64_t>(o.strDatePattern.size());
  } else if (c.m_nCType == SQL_C_TIME) {
    w = static_cast<std::int64_t>(o.strTimePattern.size());
  } else if (c.m_nCType == SQL_C_TIMESTAMP) {
    w = static_cast<std::int64_t>(o.strTimestampPattern.size());
  } else if (IsNumericColumn(c)) {
    // A negative scale counts as zero.
    const std::int64_t digits = std::max<std::int64_t>(c.m_nDigits, 0);
    const std::int64_t d = std::max<std::int64_t>(static_cast<std::int64_t>(c.m_nSize) - digits, 1);
    // With d integer digits, every full group of three adds four cells and the rest one cell each,
    // then one more cell without decimals or digits + 2 with them. Example: size 10, scale 2: d =
    // 8, 2 + 4*2 + 4 = 14.
    w = (d % 3) + 4 * (d / 3) + (digits == 0 ? 1 : digits + 2);
  } else {
    // Other columns use their reported size, limited to 4096 before the name and the final limit
    // are applied.
    w = static_cast<std::int64_t>(std::min<std::uint64_t>(c.m_nSize, 4096));
  }
  int name = 0;
  for (const auto& ch : Characters(morvane::UnquoteIdentifier(c.m_strName))) name += ch.cells;
  return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(w, name), 4096));
}

// Writes one cell of an aligned row: right-aligned pieces are padded in front, others behind, and
// the last column gets no trailing padding so lines do not end in blanks.
void AppendTextPiece(COutput& out, StringView piece, int width, bool rightAlign, bool last) {
  const auto chars = Characters(piece);
  int cells = 0;
  for (const auto& ch : chars) cells += ch.cells;
  // A piece wider than its column is cut and marked with "*", so the column never grows.
  if (cells > width) {
    // The longest beginning that fits, its last character replaced by "*".
    int used = 0;
    std::size_t units = 0, count = 0;
    // Takes characters while they fit, then gives back the last one to make room for the "*".
    while (count < chars.size() && used + chars[count].cells <= width) {
      used += chars[count].cells;
      units += chars[count].units;
      ++count;
    }
    // Example: width 5 and "abcdefg" keep five characters, give back "e" and print "abcd*". With
    // width 4 and three two-cell characters, two fit, one is given back, and one character, "*"
    // and one blank fill the four cells.
    if (count > 0) {
      units -= chars[count - 1].units;
      used -= chars[count - 1].cells;
    }
    out.Append(piece.substr(0, units));
    out.Append('*');
    // Pads after the "*" up to the width; used + 1 counts the "*" itself.
    if (!last)
      for (int i = used + 1; i < width; ++i) out.Append(' ');
    return;
  }
  if (rightAlign)
    for (int i = cells; i < width; ++i) out.Append(' ');
  out.Append(piece);
  if (!rightAlign && !last)
    for (int i = cells; i < width; ++i) out.Append(' ');
}

void WriteTextHeader(COutput& out, const morvane::COdbcRecordset& rs, const std::vector<int>& widths) {
  for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) {
    if (i) out.Append(' ');
    AppendTextPiece(out, morvane::UnquoteIdentifier(rs.GetColumn(i).m_strName), widths[i],
                    IsNumericColumn(rs.GetColumn(i)), i + 1 == rs.GetColumnCount());
  }
  out.EndLine();
  // The dash line uses the same widths and single-blank gaps, so it lines up with the header and
  // the rows.
  for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) {
    if (i) out.Append(' ');
    for (int k = 0; k < widths[i]; ++k) out.Append('-');
  }
  out.EndLine();
}

void WriteTextRow(COutput& out, const morvane::COdbcRecordset& rs, const std::vector<int>& widths,
                  const morvane::TOptions& o) {
  for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) {
    if (i) out.Append(' ');
    const auto& column = rs.GetColumn(i);
    // NULL is printed as the options' NULL text, aligned like any other value of the column.
    AppendTextPiece(out, column.IsNull() ? StringView(o.strNullText) : column.GetText(), widths[i],
                    IsNumericColumn(column), i + 1 == rs.GetColumnCount());
  }
  out.EndLine();
}

// --- query -------------------------------------------------------------------------------------
constexpr const char* kQueryUsage = "query --connect <connection string> --sql <statement> [--format csv|text]";

// Parses the options, checks the connection string and the statement, connects, then writes every
// result set to stdout and messages and counts to stderr; every failure exits with 1.
int RunQuery(const std::vector<std::string>& args) {
  std::string connect, sql, format = "csv";
  bool haveConnect = false, haveSql = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value, moving the loop index past it; a repeated
    // option keeps its last value.
    auto value = [&](std::string& target, bool* seen) {
      if (i + 1 >= args.size()) {
        PrintError(morvane::Utf8ToUtf16("option " + a + " needs a value"));
        return false;
      }
      target = args[++i];
      if (seen) *seen = true;
      return true;
    };
    if (a == "--connect") {
      if (!value(connect, &haveConnect)) return 1;
    } else if (a == "--sql") {
      if (!value(sql, &haveSql)) return 1;
    } else if (a == "--format") {
      if (!value(format, nullptr)) return 1;
    } else {
      PrintError(morvane::Utf8ToUtf16("unknown option '" + a + "' (usage: morvane-cli " + kQueryUsage + ")"));
      return 1;
    }
  }
  // When both are missing, the message names --connect.
  if (!haveConnect || !haveSql) {
    PrintError(morvane::Utf8ToUtf16(std::string("missing ") + (haveConnect ? "--sql" : "--connect") +
                                     " (usage: morvane-cli " + kQueryUsage + ")"));
    return 1;
  }
  if (format != "csv" && format != "text") {
    PrintError(morvane::Utf8ToUtf16("unknown format '" + format + "': use csv or text"));
    return 1;
  }
  const String connectText = morvane::Utf8ToUtf16(connect);
  String reason;
  // The string is parsed only to check it and find a driver or data source; the original text is
  // what Open receives.
  const auto parsed = morvane::CConnectionString::Parse(connectText, &reason);
  if (!parsed) {
    PrintError(u"the connection string is malformed: " + reason);
    return 1;
  }
  // A key counts only when present with a value that is not blank.
  auto named = [&](StringView key) {
    auto v = parsed->Get(key);
    return v && !morvane::Trim(*v).empty();
  };
  if (!named(u"DRIVER") && !named(u"DSN") && !named(u"FILEDSN")) {
    PrintError(u"the connection string names no DRIVER, DSN or FILEDSN");
    return 1;
  }
  const String statement = morvane::Utf8ToUtf16(sql);
  if (morvane::Trim(statement).empty()) {
    PrintError(u"the statement is empty");
    return 1;
  }

  // CSV asks the recordset for the driver's own text form of values, the aligned text for display
  // text.
  const bool csv = format == "csv";
  const auto options = morvane::COptions::Current();
  morvane::COdbcConnection connection;
  try {
    connection.Open(StringView(connectText));
  } catch (const morvane::COdbcException& e) {
    PrintException(e);
    return 1;
  }
  // Results and messages are buffered separately, so the two streams interleave only at the
  // flushes below.
  COutput out(stdout);
  COutput err(stderr);
  auto flushMessages = [&](morvane::COdbcRecordset& rs) {
    for (const auto& m : rs.TakeMessages()) {
      err.Append(m.m_strState.empty() ? m.m_strMessage : u"[" + m.m_strState + u"] " + m.m_strMessage);
      err.EndLine();
    }
  };
  try {
    // One recordset walks all result sets of the statement, moving on through MoreResults.
    morvane::COdbcRecordset rs(csv ? morvane::COdbcRecordset::EValueForm::DriverText
                                   : morvane::COdbcRecordset::EValueForm::DisplayText);
    rs.Open(connection, statement);
    bool firstSet = true;
    do {
      flushMessages(rs);
      // A result without columns reports the affected row count, or success when the driver gives
      // no count (a negative value).
      if (rs.GetColumnCount() == 0) {
        const std::int64_t count = rs.GetDescribedRowCount();
        err.Append(count >= 0 ? morvane::Format(u"[%d row(s) affected]", count)
                              : String(u"[Command executed successfully]"));
        err.EndLine();
        // In a do-while, continue jumps to the MoreResults test, so the next result set is still
        // read.
        continue;
      }
      // A blank line separates result sets on stdout, but not before the first one.
      if (!firstSet) out.EndLine();
      firstSet = false;
      std::vector<int> widths;
      if (csv) {
        WriteCsvHeader(out, rs);
      } else {
        // Text widths are fixed from the column descriptions before any row is read, so each row
        // can be written as soon as it is fetched.
        for (std::size_t i = 0; i < rs.GetColumnCount(); ++i) widths.push_back(ColumnWidth(rs.GetColumn(i), *options));
        WriteTextHeader(out, rs, widths);
      }
      std::int64_t rows = 0;
      while (!rs.IsEOF()) {
        if (csv)
          WriteCsvRow(out, rs);
        else
          WriteTextRow(out, rs, widths, *options);
        ++rows;
        rs.Move(SQL_FETCH_NEXT);
      }
      // stdout is flushed before the row count goes to stderr, so the count follows the rows when
      // both streams show in one terminal.
      out.Flush();
      flushMessages(rs);
      err.Append(morvane::Format(u"[%d row(s) returned]", rows));
      err.EndLine();
    } while (rs.MoreResults());
    // Messages that arrived with the last MoreResults are written too.
    flushMessages(rs);
  } catch (const morvane::COdbcException& e) {
    // Whatever was already buffered is written out before the error, so partial results and
    // earlier messages come before it.
    out.Flush();
    err.Flush();
    PrintException(e);
    return 1;
  } catch (const std::exception& e) {
    out.Flush();
    err.Flush();
    PrintError(morvane::Utf8ToUtf16(e.what()));
    return 1;
  }
  return 0;
}

// Reads a script in any supported encoding ("-": standard input) into one text. Lines are
// joined with their own line ends when `keepLineEnds`, else with LF. On failure the reason
// goes to stderr and false is returned.
bool ReadScriptText(const char* command, const std::string& file, bool keepLineEnds, String& text) {
  morvane::CScriptReader reader;
  std::string input;
  // Standard input is read whole into memory and handed to the reader.
  if (file == "-") {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, n);
    if (std::ferror(stdin)) {
      std::fprintf(stderr, "morvane-cli %s: cannot read standard input\n", command);
      return false;
    }
    reader.OpenMemory(input);
  } else if (!reader.Open(file)) {
    std::fprintf(stderr, "morvane-cli %s: %s: %s\n", command, file.c_str(),
                 morvane::Utf16ToUtf8(reader.ErrorText()).c_str());
    return false;
  }
  // The text is built from the reader's lines; a separator goes before every line but the first,
  // made from the previous line's end.
  text.clear();
  String line;
  bool first = true;
  // Irrelevant for the first line, which gets no separator.
  morvane::ELineEnd previousEnd = morvane::ELineEnd::Lf;
  for (;;) {
    const auto r = reader.ReadLine(line);
    if (r == morvane::CScriptReader::EResult::End) break;
    if (r == morvane::CScriptReader::EResult::Error) {
      std::fprintf(stderr, "morvane-cli %s: %s: %s\n", command, file.c_str(),
                   morvane::Utf16ToUtf8(reader.ErrorText()).c_str());
      return false;
    }
    // A Restart result throws away what was read so far and builds the text again from the lines
    // that follow.
    if (r == morvane::CScriptReader::EResult::Restart) {
      text.clear();
      first = true;
      continue;
    }
    if (!first) {
      // With keepLineEnds the file's own end is rebuilt: a CR for any end other than LF, then an
      // LF unless that end was a lone CR, so CR LF, CR and LF stay as they were.
      if (keepLineEnds && previousEnd != morvane::ELineEnd::Lf) text.push_back(u'\r');
      // Without keepLineEnds every end becomes one LF.
      if (!keepLineEnds || previousEnd != morvane::ELineEnd::Cr) text.push_back(u'\n');
    }
    text.append(line);
    // Remembered for the separator placed before the next line.
    previousEnd = reader.LineEnd();
    first = false;
  }
  return true;
}

// --- format ------------------------------------------------------------------------------------

constexpr const char* kFormatUsage = "format [--unformat] [FILE|-]";

// Lays out a script (any supported encoding; standard input for "-" or no file) with the
// default formatter options and writes it to standard output as UTF-8 with LF line ends.
int RunFormat(const std::vector<std::string>& args) {
  bool unformat = false;
  std::string file = "-";
  bool haveFile = false;
  // Any number of --unformat flags is accepted; one argument that is "-", empty or not starting
  // with "-" names the file, and anything else exits with 2.
  for (const auto& a : args) {
    if (a == "--unformat") {
      unformat = true;
    } else if (!haveFile && (a == "-" || a.empty() || a[0] != '-')) {
      file = a;
      haveFile = true;
    } else {
      std::fprintf(stderr, "morvane-cli: format: unexpected argument '%s'\nUsage: morvane-cli %s\n", a.c_str(),
                   kFormatUsage);
      return 2;
    }
  }
  String text;
  // Line ends are read as LF, and a read failure exits with 1 after its message.
  if (!ReadScriptText("format", file, false, text)) return 1;
  // Mode 1 with --unformat, 2 otherwise; the options are the current process options.
  morvane::TransformSQL(text, unformat ? 1 : 2, *morvane::COptions::Current());
  // LF line ends, and a final one.
  String out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair and a lone CR each become one LF.
    if (text[i] == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  // An empty result stays empty; otherwise exactly one final LF is ensured.
  if (!out.empty() && out.back() != u'\n') out.push_back(u'\n');
  COutput stdoutWriter(stdout);
  stdoutWriter.Append(StringView(out));
  stdoutWriter.Flush();
  return 0;
}

// --- catalog -----------------------------------------------------------------------------------
constexpr const char* kCatalogUsage = "catalog --connect <connection string>";

// The kinds a catalog load reads, with privileges and comments.
constexpr std::uint32_t kCatalogLoadMask = morvane::kind::kSchema | morvane::kind::kDistinctType |
                                           morvane::kind::kSequence | morvane::kind::kTable | morvane::kind::kView |
                                           morvane::kind::kAlias | morvane::kind::kTrigger |
                                           morvane::kind::kProcedure | morvane::kind::kFunction |
                                           morvane::kind::kPrivilege | morvane::kind::kComment |
                                           morvane::kind::kTablespace | morvane::kind::kDatabase;

// One line on stderr for a command's error, passwords removed and line breaks flattened.
void PrintCommandError(const char* command, StringView text) {
  // The same redaction and flattening as PrintError, with the command's name in the prefix.
  String line = morvane::RedactPasswords(text);
  for (auto& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::fprintf(stderr, "morvane-cli %s: %s\n", command, morvane::Utf16ToUtf8(line).c_str());
}

void PrintCatalogError(StringView text) { PrintCommandError("catalog", text); }

// Connects with `connectText` and loads its catalog into `db`. False, with the errors printed
// for `command`, when the string is malformed or the database fails.
bool ConnectAndLoad(const char* command, const String& connectText, morvane::CDB2Database& db) {
  // The string is checked before connecting so a malformed one fails with its reason and no driver
  // is loaded.
  String reason;
  if (!morvane::CConnectionString::Parse(connectText, &reason)) {
    PrintCommandError(command, u"the connection string is malformed: " + reason);
    return false;
  }
  morvane::COdbcConnection connection;
  try {
    connection.Open(StringView(connectText));
    // The same mask serves as both kind masks of Load.
    db.Load(connection, kCatalogLoadMask, kCatalogLoadMask);
  } catch (const morvane::COdbcException& e) {
    // Each diagnostic record gives one line, "[state] message", prefixed with the command.
    for (const auto& record : e.Errors()) {
      String line;
      if (!record.m_strState.empty()) line += u"[" + record.m_strState + u"] ";
      line += morvane::Trim(record.m_strMessage);
      PrintCommandError(command, line);
    }
    return false;
  }
  return true;
}

// Lowers ASCII letters only; other characters are copied unchanged.
String Lower(StringView text) {
  String out(text);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// "3 columns, 2 indexes": the counts of an object's parts.
String Counts(const morvane::IDatabaseObject& object) {
  // Kept as a vector of word and count in order of first appearance, so the output lists parts in
  // the order met.
  std::vector<std::pair<String, int>> counts;
  auto bump = [&](const String& word) {
    for (auto& [w, n] : counts)
      if (w == word) {
        ++n;
        return;
      }
    counts.emplace_back(word, 1);
  };
  // An entity's columns count as parameters for routines and as columns otherwise.
  if (const auto* entity = dynamic_cast<const morvane::CDatabaseEntity*>(&object))
    for (std::size_t i = 0; i < entity->m_columns.size(); ++i) bump(object.IsKind(morvane::kind::kRoutines) ? u"parameter" : u"column");
  // Every child is counted by its lowered kind name, privileges included, although PrintTree does
  // not list them.
  for (const auto& child : object.GetChildren()) bump(Lower(child->GetKindName()));
  String out;
  for (const auto& [word, n] : counts) {
    if (!out.empty()) out += u", ";
    out += morvane::FormatInt64(n) + u" " + word;
    // A count other than one takes "es" after a word ending in "x", else "s": one index, two
    // indexes, three columns.
    if (n != 1) out += word.back() == u'x' ? u"es" : u"s";
  }
  return out;
}

// Prints the object and its subtree, two blanks of indent per level, and adds one to total for
// each printed object.
void PrintTree(COutput& out, const morvane::IDatabaseObject& object, int depth, std::int64_t& total) {
  ++total;
  String line(static_cast<std::size_t>(depth) * 2, u' ');
  line += Lower(object.GetKindName());
  if (!object.m_strName.empty()) line += u" " + object.m_strName;
  const String counts = Counts(object);
  if (!counts.empty()) line += u" (" + counts + u")";
  // Tables show their row count only when it is known, that is not negative.
  if (const auto* entity = dynamic_cast<const morvane::CDB2DatabaseEntity*>(&object);
      entity && entity->IsKind(morvane::kind::kTable) && entity->m_nRowCount >= 0)
    line += u" [" + morvane::FormatInt64(entity->m_nRowCount) + u" rows]";
  out.Append(line);
  out.EndLine();
  // Privileges are counted, not listed.
  for (const auto& child : object.GetChildren())
    if (!child->IsKind(morvane::kind::kPrivilege)) PrintTree(out, *child, depth + 1, total);
}

int RunCatalog(const std::vector<std::string>& args) {
  std::string connect;
  bool haveConnect = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // --connect is the only option; given without a value, it is reported as unknown.
    if (args[i] == "--connect" && i + 1 < args.size()) {
      connect = args[++i];
      haveConnect = true;
    } else {
      PrintCatalogError(morvane::Utf8ToUtf16("unknown option '" + args[i] + "' (usage: morvane-cli " +
                                             kCatalogUsage + ")"));
      return 1;
    }
  }
  if (!haveConnect) {
    PrintCatalogError(morvane::Utf8ToUtf16(std::string("missing --connect (usage: morvane-cli ") + kCatalogUsage + ")"));
    return 1;
  }
  morvane::CDB2Database db;
  // The reported time covers connecting and loading, not printing the tree.
  const auto started = std::chrono::steady_clock::now();
  if (!ConnectAndLoad("catalog", morvane::Utf8ToUtf16(connect), db)) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  COutput out(stdout);
  std::int64_t total = 0;
  PrintTree(out, db, 0, total);
  out.Flush();
  char timing[160];
  // The count is of printed objects, so privileges, which the tree does not list, are not in it.
  std::snprintf(timing, sizeof timing, "Loaded %lld objects in %.3f s (%d catalog queries)\n",
                static_cast<long long>(total), seconds, db.m_nCatalogQueries);
  std::fputs(timing, stderr);
  return 0;
}

// --- ddl ---------------------------------------------------------------------------------------
constexpr const char* kDdlUsage = "ddl --connect <connection string> [--object <qualified name>] [--drop]";

void PrintDdlError(StringView text) { PrintCommandError("ddl", text); }

// The object a name given on the command line means: a table-like or routine-like object, a
// tablespace, a key, index or constraint ("[schema.][table.]name"), or a schema.
const morvane::IDatabaseObject* FindDdlObject(const morvane::CDB2Database& db, StringView name) {
  using namespace morvane;
  // Names are looked up in this order: table-like and routine-like objects and tablespaces, then
  // constraints, keys and indexes, then schemas; the first match wins, and unqualified names start
  // from the current schema.
  if (const IDatabaseObject* o = db.FindObject(db.m_pCurrentSchema, name, kind::kEntities | kind::kTablespace)) return o;
  if (const IDatabaseObject* o = db.FindConstraint(db.m_pCurrentSchema, name, kind::kConstraints)) return o;
  return db.FindSchema(name);
}

int RunDdl(const std::vector<std::string>& args) {
  std::string connect, object;
  bool haveConnect = false, haveObject = false, drop = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--connect" && i + 1 < args.size()) {
      connect = args[++i];
      haveConnect = true;
    } else if (args[i] == "--object" && i + 1 < args.size()) {
      object = args[++i];
      haveObject = true;
    } else if (args[i] == "--drop") {
      // --drop takes no value and may appear anywhere among the options.
      drop = true;
    } else {
      PrintDdlError(morvane::Utf8ToUtf16("unknown option '" + args[i] + "' (usage: morvane-cli " + kDdlUsage + ")"));
      return 1;
    }
  }
  if (!haveConnect) {
    PrintDdlError(morvane::Utf8ToUtf16(std::string("missing --connect (usage: morvane-cli ") + kDdlUsage + ")"));
    return 1;
  }
  morvane::CDB2Database db;
  if (!ConnectAndLoad("ddl", morvane::Utf8ToUtf16(connect), db)) return 1;

  // Create statements only, or (--drop) every drop in reverse order first.
  const std::uint32_t options = drop ? 0x2FF7Eu : 0x2FF7Eu | morvane::CDatabaseBase::kDdlCreateOnly;
  String script;
  // With --object, only that object's DDL is written; without, the whole database's.
  if (haveObject) {
    const String name = morvane::Utf8ToUtf16(object);
    // A name that matches nothing exits with 1 and prints no DDL.
    const morvane::IDatabaseObject* found = FindDdlObject(db, name);
    if (!found) {
      PrintDdlError(u"no object named " + name);
      return 1;
    }
    db.WriteObjectDdl(script, *found, drop, true, options);
  } else {
    db.WriteDdl(script, drop, true, options);
  }

  // The script's CR LF (and any lone CR of a stored definition) as LF.
  COutput out(stdout);
  // Copies the script in pieces, replacing each CR LF pair or lone CR with one LF.
  std::size_t from = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != u'\r') continue;
    out.Append(StringView(script).substr(from, i - from));
    out.EndLine();
    if (i + 1 < script.size() && script[i + 1] == u'\n') ++i;
    from = i + 1;
  }
  // The text after the last CR is copied as it is.
  out.Append(StringView(script).substr(from));
  out.Flush();

  // Each line of the cycle report goes to stderr as its own error, after the DDL has been written
  // and flushed.
  const String& cycles = db.GetDdlCycles();
  for (std::size_t at = 0; at < cycles.size();) {
    std::size_t end = cycles.find(u'\n', at);
    if (end == String::npos) end = cycles.size();
    PrintDdlError(u"these objects reference each other in a cycle and keep their catalog order: " +
                  cycles.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}

// --- demo --------------------------------------------------------------------------------------
constexpr const char* kDemoUsage = "demo";

// The same redaction and flattening as PrintCommandError, with "demo" in the prefix.
void PrintDemoError(StringView text) {
  String line = morvane::RedactPasswords(text);
  for (auto& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::fprintf(stderr, "morvane-cli demo: %s\n", morvane::Utf16ToUtf8(line).c_str());
}

// $XDG_DATA_HOME/morvane/demo, or ~/.local/share/morvane/demo.
std::filesystem::path DemoFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // XDG_DATA_HOME is used only when it is an absolute path; otherwise HOME, or /tmp when HOME is
  // unset or empty, is the base.
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / "morvane" / "demo";
}

// The test driver beside this program (<build>/lib/libdb2sim.so), and the SQLite ODBC driver.
std::optional<std::filesystem::path> Db2simPath() {
  std::error_code ec;
  // Uses the Linux /proc link to this program's binary; when it cannot be read, the driver is
  // reported as missing.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // The driver is looked for in lib beside the program's folder: for /x/bin/morvane-cli that is
  // /x/lib/libdb2sim.so.
  const auto driver = self.parent_path().parent_path() / "lib" / "libdb2sim.so";
  if (!std::filesystem::exists(driver, ec)) return std::nullopt;
  return driver;
}

std::optional<std::filesystem::path> SqliteOdbcPath() {
  // The first of these folders that holds the driver file wins.
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                             "/usr/local/lib/odbc", "/usr/lib64"}) {
    const auto path = std::filesystem::path(folder) / "libsqlite3odbc.so";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
  }
  return std::nullopt;
}

int RunDemo(const std::vector<std::string>& args) {
  // The command takes no arguments; the first one given is reported.
  if (!args.empty()) {
    PrintDemoError(morvane::Utf8ToUtf16("unknown option '" + args[0] + "' (usage: morvane-cli " + kDemoUsage + ")"));
    return 1;
  }
  const auto db2sim = Db2simPath();
  if (!db2sim) {
    PrintDemoError(u"the demo driver libdb2sim.so is not beside this program (build the db2sim target)");
    return 1;
  }
  const auto sqlite = SqliteOdbcPath();
  if (!sqlite) {
    PrintDemoError(u"the SQLite ODBC driver (package libsqliteodbc) is not installed");
    return 1;
  }
  const std::filesystem::path folder = DemoFolder();
  String error;
  if (!morvane::CreatePrivateFolder(folder, &error)) {
    PrintDemoError(u"cannot create " + morvane::Utf8ToUtf16(folder.string()) + u": " + error);
    return 1;
  }
  // Builds each database only if its main.db is missing, then prints its connection string either
  // way.
  for (const auto& [name, variant] : {std::pair<const char*, int>{"SAMPLE", 1}, {"SAMPLE2", 2}}) {
    const std::filesystem::path target = folder / name;
    std::error_code ec;
    // An existing main.db means the database is complete, because a finished build is only moved
    // into place by the rename below.
    if (!std::filesystem::exists(target / "main.db", ec)) {
      // Built beside the target and renamed when complete: a failed build leaves nothing half made.
      const std::filesystem::path building = folder / (std::string(name) + ".building");
      try {
        morvane::fixture::BuildDemoDatabase(building, *sqlite, variant);
        // Removes any folder left under the target name without a main.db, so the rename can take
        // its place.
        std::filesystem::remove_all(target, ec);
        std::filesystem::rename(building, target);
      } catch (const morvane::COdbcException& e) {
        // The partly built folder is removed and the command stops with 1; databases printed
        // before stay as they are.
        std::filesystem::remove_all(building, ec);
        PrintDemoError(morvane::Utf8ToUtf16(std::string("cannot build ") + name + ": ") + e.FullText());
        return 1;
      } catch (const std::exception& e) {
        std::filesystem::remove_all(building, ec);
        PrintDemoError(morvane::Utf8ToUtf16(std::string("cannot build ") + name + ": " + e.what()));
        return 1;
      }
    }
    // Prints one line per database: its name, then a connection string with the driver's and the
    // database file's paths.
    std::printf("%s DRIVER=%s;Database=%s;UID=DB2INST1;SimSqlId=SALES\n", name, db2sim->c_str(),
                (target / "main.db").c_str());
  }
  return 0;
}

// --- split -------------------------------------------------------------------------------------

constexpr const char* kSplitUsage = "split [--terminator T] [FILE|-]";

// Cuts a script (any supported encoding; standard input for "-" or no file) into statements
// and prints one JSON line per statement: {"start":..,"end":..,"kind":"..","text":".."}.
// Offsets are UTF-16 code units of the text as read (line ends as in the file); "end" excludes
// the terminator. The terminator and comment openers come from the Script options unless
// --terminator is given.
int RunSplit(const std::vector<std::string>& args) {
  // Starts from the Script options; --terminator below replaces only the terminator.
  morvane::TScriptDelimiters delimiters = morvane::TScriptDelimiters::FromOptions(*morvane::COptions::Current());
  std::string file = "-";
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    // Help is printed to stdout and ends the command at once with 0, whatever else was given.
    if (a == "--help" || a == "-h") {
      std::printf(
          "Usage: morvane-cli %s\n"
          "Prints each statement of the script as one JSON line {\"start\",\"end\",\"kind\",\"text\"}.\n"
          "Offsets are UTF-16 code units of the text as read; \"end\" excludes the terminator.\n"
          "Kinds:\n"
          "  empty           only blanks and comments: skipped when the script runs\n"
          "  client-command  UPDATE COMMAND OPTIONS USING <letter> ON|OFF: handled by the workbench\n"
          "  output          ECHO or PRINT: neither executed nor counted\n"
          "  shell           a line starting with \"!\": a shell command, run only after asking\n"
          "  command-line    a command for the DB2 command line processor (RUNSTATS, EXPORT, LOAD...)\n"
          "  query           SELECT, VALUES, WITH\n"
          "  set             SET of a special register other than the schema\n"
          "  update          INSERT, UPDATE, DELETE, MERGE\n"
          "  schema-change   every other statement (CREATE, ALTER, DROP, GRANT, CALL...), SET SCHEMA, SET SQLID\n",
          kSplitUsage);
      return 0;
    } else if (a == "--terminator" && i + 1 < args.size() && !args[i + 1].empty()) {
      // An empty value after --terminator is not taken, and "--terminator" is then reported as an
      // unexpected argument.
      delimiters.strTerminator = morvane::Utf8ToUtf16(args[++i]);
    } else if (!haveFile && (a == "-" || a.empty() || a[0] != '-')) {
      file = a;
      haveFile = true;
    } else {
      std::fprintf(stderr, "morvane-cli: split: unexpected argument '%s'\nUsage: morvane-cli %s\n", a.c_str(),
                   kSplitUsage);
      return 2;
    }
  }
  // The text as read: every line followed by its own line end.
  String text;
  // With keepLineEnds the statement offsets count the file's own line ends, CR LF as two units.
  if (!ReadScriptText("split", file, true, text)) return 1;
  COutput out(stdout);
  morvane::CStatementSplitter splitter(delimiters);
  splitter.SetText(text);
  morvane::TStatement st;
  char number[32];
  // Each statement becomes one JSON object on its own line; start and end are printed as decimal
  // numbers.
  while (splitter.Next(st)) {
    std::snprintf(number, sizeof number, "%zu", st.nStart);
    out.Append(std::string_view("{\"start\":"));
    out.Append(std::string_view(number));
    std::snprintf(number, sizeof number, "%zu", st.nEnd);
    out.Append(std::string_view(",\"end\":"));
    out.Append(std::string_view(number));
    out.Append(std::string_view(",\"kind\":\""));
    out.Append(std::string_view(morvane::StatementKindName(st.kind)));
    out.Append(std::string_view("\",\"text\":\""));
    const StringView stText = st.Text(text);
    std::size_t from = 0;
    // Escapes the text for a JSON string: runs of ordinary characters are copied in one piece, and
    // the loop stops only at quotes, backslashes and control characters.
    for (std::size_t i = 0; i < stText.size(); ++i) {
      const char16_t c = stText[i];
      // Characters from U+0020 up, except quote and backslash, are copied as they are; COutput
      // turns them into UTF-8.
      if (c >= 0x20 && c != u'"' && c != u'\\') continue;
      out.Append(stText.substr(from, i - from));
      switch (c) {
        case u'"': out.Append(std::string_view("\\\"")); break;
        case u'\\': out.Append(std::string_view("\\\\")); break;
        case u'\n': out.Append(std::string_view("\\n")); break;
        case u'\r': out.Append(std::string_view("\\r")); break;
        case u'\t': out.Append(std::string_view("\\t")); break;
        default:
          std::snprintf(number, sizeof number, "\\u%04x", static_cast<unsigned>(c));
          out.Append(std::string_view(number));
      }
      from = i + 1;
    }
    out.Append(stText.substr(from));
    out.Append(std::string_view("\"}\n"));
  }
  out.Flush();
  return 0;
}

// The order here is the order of PrintHelp's list; main picks the entry whose name equals the
// command.
const TCommand kCommands[] = {
    {"version", "version", "print the program's version", RunVersion},
    {"query", kQueryUsage,
     "run one statement and print every result set (CSV by default; messages and row counts on stderr)",
     RunQuery},
    {"format", kFormatUsage, "lay out a script (or pack each statement onto one line) and print it as UTF-8", RunFormat},
    {"catalog", kCatalogUsage,
     "load the DB2 catalog into the object model and print it as a tree (load time on stderr)", RunCatalog},
    {"demo", kDemoUsage, "create the demo databases SAMPLE and SAMPLE2 if missing and print their connection strings",
     RunDemo},
    {"ddl", kDdlUsage,
     "print the DDL of the whole database (or of one object with its keys, indexes and privileges) in dependency "
     "order",
     RunDdl},
    {"split", kSplitUsage, "print each statement as a JSON line {start,end,kind,text} (split --help: the kinds)", RunSplit},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: morvane-cli <command> [arguments]\n"
               "\n"
               "Morvane's headless commands: the core of the DB2 workbench without windows.\n"
               "\n"
               "Commands:\n");
  for (const auto& c : kCommands) {
    // A usage of up to 40 characters is padded to 40 and followed by the summary; a longer one
    // takes its own line, with the summary indented below.
    if (std::strlen(c.usage) <= 40)
      std::fprintf(out, "  %-40s %s\n", c.usage, c.summary);
    else
      std::fprintf(out, "  %s\n  %-40s %s\n", c.usage, "", c.summary);
  }
  std::fprintf(out, "  %-40s %s\n", "help", "show this text");
}

}  // namespace

// Exit code 2 means no command or an unknown one; otherwise the command's own code is returned.
int main(int argc, char** argv) {
  morvane::InitProcessLocale();
  // Without a command the help goes to stderr, as for an unknown one.
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "help" || command == "--help" || command == "-h") {
    PrintHelp(stdout);
    return 0;
  }
  // "--version" is accepted in addition to the "version" command.
  if (command == "--version") return RunVersion({});
  // Everything after the command name goes to the command, in order.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& c : kCommands)
    if (command == c.name) return c.run(args);
  std::fprintf(stderr, "morvane-cli: unknown command '%s'\n\n", argv[1]);
  PrintHelp(stderr);
  return 2;
}
