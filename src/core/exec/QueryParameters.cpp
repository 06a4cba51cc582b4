/*
 * Keeps the ":name" parameters of script statements, one TEntry each, whose COdbcColumn holds the
 * SQL type, the value and the null and placeholder state. Occurrences finds every ":name" and any
 * hint comment after it, and numbers it among the "?" markers. Scan uses that to give entries
 * their marker numbers and applies hints through SetField. Substitute writes each entry's GetField
 * value text in place of its name. Describe runs Scan, marks every entry a placeholder so
 * Substitute yields "?" markers whose numbers match nPosition, prepares that text and reads back
 * the types still unknown.
 */
#include "core/exec/QueryParameters.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "core/base/DatePattern.h"
#include "core/base/Decimal.h"
#include "core/db/DB2Database.h"
#include "core/db/DatabaseObject.h"
#include "core/db/odbc/Identifier.h"
#include "core/db/odbc/OdbcConnection.h"
#include "core/db/odbc/OdbcError.h"

namespace morvane {

namespace {

// Passed to the word scanner in Occurrences; Substitute also uses it to decide that a character
// after a dropped hint needs no blank before it.
constexpr StringView kStopSet = u",;?!(){}+-*|/<=>";

// Any code unit at or above 0x80 counts as a name character, so names may hold non-ASCII letters;
// in ":p1," the name ends before the comma.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || c >= 0x80;
}

// These types take the decimal-text path in SetField, so their values never pass through a binary
// floating point number.
bool IsDecimalType(SQLSMALLINT t) { return t == SQL_DECIMAL || t == SQL_NUMERIC || t == -360 /* DECFLOAT */; }

enum class EDateKind { None, Date, Time, Timestamp };

// ODBC 3 and ODBC 2 codes of each kind map to the same kind.
EDateKind DateKind(SQLSMALLINT t) {
  switch (t) {
    case SQL_TYPE_DATE: case SQL_DATE: return EDateKind::Date;
    case SQL_TYPE_TIME: case SQL_TIME: return EDateKind::Time;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return EDateKind::Timestamp;
    default: return EDateKind::None;
  }
}

// A date, time or timestamp value typed by the user: in the display pattern of its kind (a
// timestamp also as a date alone, at midnight), or in DB2's own form, which is what people
// paste from other tools.
bool ParseDateValue(EDateKind kind, const TOptions& o, StringView text, TDateTime& out) {
  const StringView t = Trim(text);
  TDateTime v;
  // Each attempt starts from a fresh copy of year 1, month 1, day 1, and out is written only on
  // success, so a failed pattern leaves nothing behind.
  v.nYear = 1, v.nMonth = 1, v.nDay = 1;
  const auto tryPattern = [&](StringView pattern) {
    TDateTime candidate = v;
    // A display pattern may be empty in the options; that attempt then simply fails.
    if (pattern.empty() || !ParseDateTime(pattern, t, candidate)) return false;
    out = candidate;
    return true;
  };
  switch (kind) {
    case EDateKind::Date:
      // The user's pattern comes first; the DB2 form is the fallback.
      return tryPattern(o.strDatePattern) || tryPattern(u"yyyy-mm-dd");
    case EDateKind::Time:
      return tryPattern(o.strTimePattern) || tryPattern(u"hh.mm.ss") || tryPattern(u"hh:mm:ss");
    case EDateKind::Timestamp:
      // Date-only patterns come last, so "2024-01-31" reaches them only after every timestamp form
      // has failed.
      return tryPattern(o.strTimestampPattern) || tryPattern(u"yyyy-mm-dd-hh.mm.ss.nnnnnnnnn") ||
             tryPattern(u"yyyy-mm-dd-hh.mm.ss") || tryPattern(u"yyyy-mm-dd hh:mm:ss.nnnnnnnnn") ||
             tryPattern(u"yyyy-mm-dd hh:mm:ss") || tryPattern(o.strDatePattern) || tryPattern(u"yyyy-mm-dd");
    case EDateKind::None: break;
  }
  return false;
}

}  // namespace

// --- Entries -------------------------------------------------------------------------------------

String TQueryParameters::TEntry::GetField(int kind) const {
  // Returns text only and changes nothing; kValue is what Substitute writes into the statement.
  switch (kind) {
    case kName:
      return column.m_strName;
    case kType: {
      // Type 0 marks a type not yet known from a hint, SetField or Describe.
      if (column.m_nSqlType == 0) return String(u"?");
      CDatabaseColumn c;
      c.m_nType = column.m_nSqlType;
      c.m_nLength = static_cast<std::uint32_t>(column.m_nSize);
      c.m_nScale = column.m_nDigits;
      // Size and scale are copied into a temporary column so that FormatType can write them, e.g.
      // DECIMAL with size 10 and digits 2.
      c.m_bPrecisionGiven = true;
      return pOwner->m_types.FormatType(c);
    }
    case kValue:
      // Placeholder comes before NULL, so a placeholder entry shows "?" whatever value lies under
      // it.
      if (column.m_bPlaceholder) return String(u"?");
      if (column.IsNull()) return String(u"NULL");
      // With no type there is no literal form, so the text goes back exactly as the user typed it.
      if (column.m_nSqlType == 0) return column.m_strValue;
      return pOwner->m_database.WriteLiteral(column);
    default:
      return {};
  }
}

// Each kind either changes the entry and returns true, or returns false and leaves it untouched. A
// name must be ':' plus at least one character; it is not checked against other entries.
bool TQueryParameters::TEntry::SetField(int kind, StringView text) {
  if (kind == kName) {
    if (text.size() < 2 || text[0] != u':') return false;
    column.m_strName.assign(text);
    return true;
  }
  if (kind == kType) {
    CDatabaseColumn c;
    // Only types the schema parser recognises are taken; unrecognised, typeless and DISTINCT
    // results are refused.
    if (!pOwner->m_types.ParseType(c, Trim(text))) return false;
    if (c.m_nType == CDatabaseColumn::kUnrecognised || c.m_nType == CDatabaseColumn::kNoType ||
        c.m_nType == CDatabaseColumn::kDistinct)
      return false;
    column.m_nSqlType = c.m_nType;
    column.m_nSize = c.m_nLength;
    column.m_nDigits = c.m_nScale;
    return true;
  }
  if (kind != kValue) return false;
  const StringView value = text;
  // Only an exact "?" turns on the placeholder; the stored value and indicator stay beneath it,
  // and any later value clears it.
  if (value == u"?") {
    column.m_bPlaceholder = true;
    return true;
  }
  // NULL is matched trimmed and in any case, and is refused for a column that is not nullable.
  if (EqualsNoCase(Trim(value), u"NULL")) {
    if (!column.m_bNullable) return false;
    column.m_bPlaceholder = false;
    column.m_nIndicator = SQL_NULL_DATA;
    return true;
  }
  // Changes go to a copy that replaces column only at the end, so every early return leaves the
  // entry as it was.
  COdbcColumn next = column;
  next.m_bPlaceholder = false;
  next.m_nIndicator = SQL_NTS;
  next.m_strValue.clear();
  const SQLSMALLINT t = column.m_nSqlType;
  // Clears the whole buffer, then copies the raw bytes of v into it, so the buffer must hold the
  // largest struct stored here.
  auto store = [&next](auto v, SQLSMALLINT cType) {
    std::memset(next.m_value, 0, sizeof next.m_value);
    std::memcpy(next.m_value, &v, sizeof v);
    next.m_nCType = cType;
  };
  if (t == 0) {
    // Unknown type: the text goes into the statement as it is typed.
    next.m_strValue.assign(value);
    next.m_nCType = SQL_C_WCHAR;
  } else if (IsDecimalType(t)) {
    // Exact: kept as decimal text, never through a binary floating point number.
    const auto d = CDecimal::Parse(value);
    if (!d) return false;
    next.m_strValue = d->ToText();
    next.m_nCType = SQL_C_WCHAR;
  } else if (t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT) {
    // SMALLINT and TINYINT are parsed as 32-bit values and bound as SQL_C_LONG.
    const auto v = ParseInt32(Trim(value));
    if (!v) return false;
    store(*v, SQL_C_LONG);
  } else if (t == SQL_BIGINT) {
    const auto v = ParseInt64(Trim(value));
    if (!v) return false;
    store(*v, SQL_C_SBIGINT);
  } else if (t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL) {
    const auto v = ParseDouble(Trim(value));
    if (!v) return false;
    store(*v, SQL_C_DOUBLE);
  } else if (t == SQL_BIT) {
    const StringView v = Trim(value);
    // Only y/Y/1 and n/N/0 are accepted; "true" or "false" fail.
    if (v == u"y" || v == u"Y" || v == u"1")
      store(std::uint8_t{1}, SQL_C_BIT);
    else if (v == u"n" || v == u"N" || v == u"0")
      store(std::uint8_t{0}, SQL_C_BIT);
    else
      return false;
  } else if (const EDateKind k = DateKind(t); k != EDateKind::None) {
    TDateTime v;
    // Takes the display patterns from the database's options, so the value is read the way dates
    // are shown.
    if (!ParseDateValue(k, pOwner->m_database.Options(), value, v)) return false;
    if (k == EDateKind::Date) {
      SQL_DATE_STRUCT d{};
      d.year = static_cast<SQLSMALLINT>(v.nYear);
      d.month = static_cast<SQLUSMALLINT>(v.nMonth);
      d.day = static_cast<SQLUSMALLINT>(v.nDay);
      store(d, SQL_C_DATE);
    } else if (k == EDateKind::Time) {
      SQL_TIME_STRUCT d{};
      d.hour = static_cast<SQLUSMALLINT>(v.nHour);
      d.minute = static_cast<SQLUSMALLINT>(v.nMinute);
      d.second = static_cast<SQLUSMALLINT>(v.nSecond);
      store(d, SQL_C_TIME);
    } else {
      SQL_TIMESTAMP_STRUCT d{};
      d.year = static_cast<SQLSMALLINT>(v.nYear);
      d.month = static_cast<SQLUSMALLINT>(v.nMonth);
      d.day = static_cast<SQLUSMALLINT>(v.nDay);
      d.hour = static_cast<SQLUSMALLINT>(v.nHour);
      d.minute = static_cast<SQLUSMALLINT>(v.nMinute);
      d.second = static_cast<SQLUSMALLINT>(v.nSecond);
      // Only the timestamp keeps a fraction; the time struct has no field for one.
      d.fraction = v.nFraction;
      store(d, SQL_C_TIMESTAMP);
    }
  } else {
    // Character values and binary data in hexadecimal: written as the type's literal from
    // the text.
    next.m_strValue.assign(value);
    next.m_nCType = SQL_C_WCHAR;
  }
  // Commits the copy built above.
  column = std::move(next);
  return true;
}

// --- The parameters of a run -------------------------------------------------------------------

TQueryParameters::TQueryParameters(const CDB2Database& database, const TScriptDelimiters& delimiters)
    : m_database(database), m_delimiters(delimiters) {}

// Linear search with identifier comparison; the first entry that matches is returned.
TQueryParameters::TEntry& TQueryParameters::Find(StringView name) {
  for (auto& e : m_entries)
    if (CompareIdentifiers(e->column.m_strName, name) == 0) return *e;
  // Entries live behind unique_ptr, so references handed out stay valid when the vector grows; the
  // vector grows 32 slots at a time.
  if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + 32);
  auto entry = std::make_unique<TEntry>();
  // Back pointer through which GetField and SetField reach m_types and m_database.
  entry->pOwner = this;
  entry->column.m_strName.assign(name);
  m_entries.push_back(std::move(entry));
  return *m_entries.back();
}

std::vector<TQueryParameters::TOccurrence> TQueryParameters::Occurrences(StringView statement,
                                                                         std::vector<int>* positions) const {
  std::vector<TOccurrence> out;
  CTokenScanner words(TScannerConfig::SplitterWords(m_delimiters));
  words.SetText(statement);
  const String& line = m_delimiters.strLineComment;
  const String& block = m_delimiters.strBlockComment;
  auto startsAt = [&](std::size_t pos, StringView what) {
    return !what.empty() && statement.substr(pos, what.size()) == what;
  };
  int nCount = 0;
  bool bInSetList = false;
  CTokenScanner::TToken token;
  while (words.NextToken(token, kStopSet)) {
    const StringView t = token.Text(statement);
    // A "?" that comes back as a token counts as a positional marker.
    if (t == u"?") ++nCount;
    // ':' must be followed by a name character. The name then extends over the statement's
    // characters directly, not over the token.
    if (!t.empty() && t[0] == u':' && t.size() > 1 && IsNameChar(t[1])) {
      TOccurrence o;
      o.nStart = token.nStart;
      o.nEnd = token.nStart + 1;
      while (o.nEnd < statement.size() && IsNameChar(statement[o.nEnd])) ++o.nEnd;
      o.bInSetList = bInSetList;
      // A hint comment right after the name (at most one character between).
      std::size_t nAfter = o.nEnd;
      std::size_t nComment = std::string::npos;
      if (startsAt(nAfter, block) || startsAt(nAfter, line))
        nComment = nAfter;
      else if (nAfter < statement.size() && (startsAt(nAfter + 1, block) || startsAt(nAfter + 1, line)))
        nComment = nAfter + 1;
      std::size_t nResume = o.nEnd;
      if (nComment != std::string::npos) {
        std::size_t nEnd;
        if (startsAt(nComment, block)) {
          const String closer(block.rbegin(), block.rend());
          const std::size_t nClose = statement.find(closer, nComment + block.size());
          nEnd = nClose == StringView::npos ? statement.size() : nClose + closer.size();
        } else {
          // A line comment ends before the CR or LF, which is not part of the hint.
          nEnd = statement.find_first_of(u"\r\n", nComment);
          if (nEnd == StringView::npos) nEnd = statement.size();
        }
        o.nHintStart = nComment;
        o.nHintEnd = nEnd;
        nResume = nEnd;
      }
      // The name counts as a marker too, so its number is its 1-based index among all markers: in
      // "a = ? AND b = :x", :x gets 2.
      ++nCount;
      if (positions) positions->push_back(nCount);
      out.push_back(o);
      // Scanning resumes after the name or its hint, so text inside the hint (even a "?") is never
      // counted.
      words.SetCursor(nResume);
      continue;
    }
    // SET starts an assignment list that lasts until one of these words; Substitute then leaves "=
    // NULL" alone.
    if (EqualsNoCase(t, u"SET"))
      bInSetList = true;
    else if (EqualsNoCase(t, u"WHERE") || EqualsNoCase(t, u"WHEN") || EqualsNoCase(t, u"HAVING") ||
             EqualsNoCase(t, u"ON") || EqualsNoCase(t, u"SELECT"))
      bInSetList = false;
    // A '?' met as a one-character delimiter is also a marker.
    if (token.cDelimiter == u'?' && token.nDelimiterLength == 1) ++nCount;
  }
  return out;
}

void TQueryParameters::Scan(StringView statement) {
  // Entries absent from this statement keep their values but show -1, and Describe passes over
  // them.
  for (auto& e : m_entries) e->nPosition = -1;
  std::vector<int> positions;
  const auto occurrences = Occurrences(statement, &positions);
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    const auto& o = occurrences[i];
    TEntry& entry = Find(statement.substr(o.nStart, o.nEnd - o.nStart));
    // A name used twice keeps the number of its last occurrence.
    entry.nPosition = positions[i];
    if (o.nHintEnd <= o.nHintStart) continue;
    // The hint: the comment's content without its markers, "type, value".
    StringView hint = statement.substr(o.nHintStart, o.nHintEnd - o.nHintStart);
    // Tells a block hint from a line hint by its opener; only a block hint has a closer to cut,
    // and the closer has the opener's length.
    const bool bBlock = hint.substr(0, m_delimiters.strBlockComment.size()) == m_delimiters.strBlockComment &&
                        !m_delimiters.strBlockComment.empty();
    hint.remove_prefix(bBlock ? m_delimiters.strBlockComment.size() : m_delimiters.strLineComment.size());
    if (bBlock && hint.size() >= m_delimiters.strBlockComment.size()) hint.remove_suffix(m_delimiters.strBlockComment.size());
    // The first comma outside parentheses and quotes: DECIMAL(10,2) is one type.
    std::size_t nComma = StringView::npos;
    int nDepth = 0;
    char16_t cQuote = 0;
    // In "DECIMAL(10,2), 3.5" the comma inside the parentheses is skipped, giving type
    // "DECIMAL(10,2)" and value "3.5"; with no comma the whole hint is the type.
    for (std::size_t k = 0; k < hint.size() && nComma == StringView::npos; ++k) {
      const char16_t c = hint[k];
      if (cQuote) {
        if (c == cQuote) cQuote = 0;
      } else if (c == u'\'' || c == u'"') {
        cQuote = c;
      } else if (c == u'(') {
        ++nDepth;
      } else if (c == u')') {
        --nDepth;
      } else if (c == u',' && nDepth <= 0) {
        nComma = k;
      }
    }
    const StringView type = Trim(hint.substr(0, nComma));
    // A hint applies whole or not at all: a bad type skips the value, and a bad value also undoes
    // the type just set.
    TEntry saved = entry;
    if (!type.empty() && !entry.SetField(kType, type)) {
      entry = saved;
      continue;
    }
    if (nComma != StringView::npos) {
      const StringView value = Trim(hint.substr(nComma + 1));
      if (!value.empty() && !entry.SetField(kValue, value)) entry = saved;
    }
  }
}

String TQueryParameters::Substitute(StringView statement) const {
  const auto occurrences = Occurrences(statement, nullptr);
  if (occurrences.empty()) return String(statement);
  String out;
  // Leaves room for about 16 code units of value text per parameter.
  out.reserve(statement.size() + 16 * occurrences.size());
  std::size_t nCopied = 0;
  for (const auto& o : occurrences) {
    const TEntry* entry = nullptr;
    const StringView name = statement.substr(o.nStart, o.nEnd - o.nStart);
    for (const auto& e : m_entries)
      if (CompareIdentifiers(e->column.m_strName, name) == 0) entry = e.get();
    // A name with no entry stays in the text as written.
    String value = entry ? entry->GetField(kValue) : String(name);
    std::size_t nCut = o.nStart;
    // Looks back over blanks, but never past text already copied. "WHERE a = :p" becomes "WHERE a
    // IS NULL"; "!=", "<=" and ">=" keep "NULL".
    if (value == u"NULL" && !o.bInSetList) {
      // "= :p" -> "IS NULL", "<> :p" -> "IS NOT NULL" in a condition.
      std::size_t p = o.nStart;
      while (p > nCopied && IsSpace(statement[p - 1])) --p;
      if (p >= nCopied + 2 && statement[p - 1] == u'>' && statement[p - 2] == u'<') {
        nCut = p - 2;
        value.assign(u" IS NOT NULL");
      } else if (p > nCopied && statement[p - 1] == u'=' &&
                 !(p >= nCopied + 2 && (statement[p - 2] == u'<' || statement[p - 2] == u'>' || statement[p - 2] == u'!'))) {
        nCut = p - 1;
        value.assign(u" IS NULL");
      }
      // Blanks before the removed operator go too, so the leading blank of " IS NULL" is not
      // doubled.
      if (nCut != o.nStart) {
        while (nCut > nCopied && IsSpace(statement[nCut - 1])) --nCut;
      }
    }
    out.append(statement.substr(nCopied, nCut - nCopied));
    out.append(value);
    // Copying restarts after the hint when there was one, which drops the hint from the output.
    nCopied = o.nHintEnd > o.nHintStart ? o.nHintEnd : o.nEnd;
    // The gap after a dropped hint stays at least one blank.
    if (o.nHintEnd > o.nHintStart && nCopied < statement.size() && !IsSpace(statement[nCopied]) &&
        kStopSet.find(statement[nCopied]) == StringView::npos)
      out.push_back(u' ');
  }
  out.append(statement.substr(nCopied));
  return out;
}

void TQueryParameters::Describe(COdbcConnection& connection, StringView statement) {
  Scan(statement);
  bool bUnknown = false;
  for (auto& e : m_entries) {
    // Runs before the early return, so every entry leaves Describe as a placeholder, showing "?",
    // until a value is set again.
    e->column.m_bPlaceholder = true;
    if (e->nPosition > 0 && e->column.m_nSqlType == 0) bUnknown = true;
  }
  // Nothing to ask when every parameter of this statement already has a type.
  if (!bUnknown) return;
  const String markers = Substitute(statement);
  SQLHSTMT hStmt = nullptr;
  try {
    // Failing to prepare leaves the types unknown and is not reported.
    hStmt = connection.Prepare(markers);
  } catch (const COdbcException&) {
    return;
  }
  for (auto& e : m_entries) {
    if (e->nPosition <= 0 || e->column.m_nSqlType != 0) continue;
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The marker number from Scan is the ODBC parameter number in the "?" text that Substitute
    // built.
    const SQLRETURN rc = SQLDescribeParam(hStmt, static_cast<SQLUSMALLINT>(e->nPosition), &type, &size, &digits, &nullable);
    // A failed call or a zero type leaves that entry unknown; the other entries are still asked.
    if (!SQL_SUCCEEDED(rc) || type == 0) continue;
    e->column.m_nSqlType = type;
    e->column.m_nSize = size;
    e->column.m_nDigits = digits;
    e->bDescribed = true;
  }
  connection.FreeStatement(hStmt);
}

}  // namespace morvane
