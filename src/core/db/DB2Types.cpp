// DB2 data types: spellings read and written, distinct types resolved, compatibility and the
// result types of scalar expressions.
#include <limits>

#include "core/base/Format.h"
#include "core/db/DB2Database.h"
#include "core/db/ModelText.h"
#include "core/db/odbc/Identifier.h"

namespace morvane {

namespace {

using TToken = CTokenScanner::TToken;

// One spelling and the type code it reads as. kWords is scanned in full for each word, so
// spellings that share a code, such as DEC and DECIMAL, each need their own entry.
struct TTypeWord {
  const char16_t* pszWord;
  std::int16_t nType;
};

// Single-word spellings (CHAR, DOUBLE, LONG and BINARY take further words).
constexpr TTypeWord kWords[] = {
    {u"VARCHAR", 12},     {u"CLOB", -250},      {u"DECIMAL", 3},     {u"DEC", 3},          {u"NUMERIC", 3},
    {u"NUM", 3},          {u"BIGINT", -5},      {u"INTEGER", 4},     {u"INT", 4},          {u"SMALLINT", 5},
    {u"BOOLEAN", -7},     {u"REAL", 7},         {u"FLOAT", 8},       {u"DATE", 9},         {u"TIME", 10},
    {u"TIMESTAMP", 11},   {u"GRAPHIC", -8},     {u"VARGRAPHIC", -9}, {u"DBCLOB", -249},    {u"BLOB", -4},
    {u"VARBINARY", -3},   {u"DATALINK", -248},  {u"XML", -247},      {u"DECFLOAT", -360},
};

// Codes whose written form takes a parenthesised length or precision in FormatParameterType.
// TIMESTAMP (11) is handled there separately, and the LONG forms (-1, -10) never take one.
bool TakesLength(std::int16_t type) {
  switch (type) {
    case 1: case 12: case -250: case -8: case -9: case -249: case -4: case -2: case -3:
    case 3: case 2: case -360:
      return true;
    default:
      return false;
  }
}

// Code families used by TypesCompatible, named as TypeWord spells them. For example, IsCharacter
// covers CHAR, VARCHAR and LONG VARCHAR, and IsBinary covers the two FOR BIT DATA codes and BLOB.
bool IsCharacter(std::int16_t t) { return t == 1 || t == 12 || t == -1; }
bool IsGraphic(std::int16_t t) { return t == -8 || t == -9 || t == -10; }
bool IsBinary(std::int16_t t) { return t == -2 || t == -3 || t == -4; }
bool IsInexactOrDecimal(std::int16_t t) { return t == 2 || t == 3 || t == 6 || t == 7 || t == 8 || t == -360; }
bool IsIntegral(std::int16_t t) { return t == 4 || t == 5 || t == -7 || t == -5; }
// Codes 2 through 8 form one numeric range here. BOOLEAN (-7) is not in it, which is why
// TypesCompatible adds it separately for integral targets.
bool IsNumeric(std::int16_t t) { return (t >= 2 && t <= 8) || t == -5 || t == -360; }

// "100", "2M", "64K": a length with an optional binary suffix; nothing on overflow or junk.
std::optional<std::uint32_t> ParseLength(StringView text) {
  // An empty text is rejected before back() is read.
  if (text.empty()) return std::nullopt;
  std::uint64_t multiplier = 1;
  // Only the last character may be a suffix; "2M" gives 2 * 1048576 = 2097152.
  switch (ToUpperAscii(text.back())) {
    case u'K': multiplier = 1024; break;
    case u'M': multiplier = 1048576; break;
    case u'G': multiplier = 1073741824; break;
    default: break;
  }
  if (multiplier != 1) text.remove_suffix(1);
  // A bare suffix such as "K" leaves no digits and is rejected.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    // Checking after each digit keeps the 64-bit accumulator from overflowing on long digit
    // strings, and the bound is the 32-bit limit, so "4294967296" fails.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  // The digits are at most 2^32-1 and the multiplier at most 2^30, so the product fits in 64 bits
  // before the second check; "4G" (4294967296) is then rejected.
  value *= multiplier;
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Reads a type; `last` receives the delimiter after the type's last word, or 0 when the type
// ended with its ")" (nothing is pending then).
bool ParseTypeAt(const CDB2DatabaseSchema& schema, CDatabaseColumn& column, CTokenScanner& reader,
                 char16_t& last) {
  // Every output field is reset first, so a failed parse leaves the column unrecognised instead of
  // holding a previous type.
  column.m_nType = CDatabaseColumn::kUnrecognised;
  column.m_nLength = 0;
  column.m_nScale = 0;
  column.m_bPrecisionGiven = false;
  column.m_strTypeName.clear();
  last = 0;

  TToken token;
  // A leading punctuation token (an empty word) is no type.
  if (!model::NextWord(reader, token) || token.Empty()) return false;
  const StringView text = reader.Text();
  StringView word = token.Text(text);
  char16_t delim = token.cDelimiter;

  // SYSIBM.INTEGER is the built-in INTEGER.
  bool builtInOnly = false;
  String plainWord;
  // A qualified name is treated as built-in only when its qualifier is SYSIBM. Any other qualifier
  // leaves plainWord empty, so the full qualified text goes straight to the distinct-type lookup.
  if (const std::size_t dot = model::FindUnquoted(word, u'.'); dot != StringView::npos) {
    if (EqualsNoCase(UnquoteIdentifier(word.substr(0, dot)), u"SYSIBM")) {
      plainWord = UnquoteIdentifier(word.substr(dot + 1));
      builtInOnly = true;
    }
  } else {
    plainWord = String(word);
  }
  const String upper = ToUpperAscii(plainWord);

  // The next word when it is `w` and the type may go on (a blank after the previous word).
  auto accept = [&](StringView w) {
    // A type continues only across a blank; after "(" or "," the next word belongs elsewhere. A
    // failed probe restores the cursor, so it consumes nothing. A match moves delim to the matched
    // word's delimiter, so accepts can chain.
    if (delim != u' ') return false;
    const std::size_t saved = reader.Cursor();
    TToken next;
    if (model::NextWord(reader, next) && EqualsNoCase(next.Text(text), w)) {
      delim = next.cDelimiter;
      return true;
    }
    reader.SetCursor(saved);
    return false;
  };

  std::int16_t type = CDatabaseColumn::kUnrecognised;
  // A quoted word is never a built-in spelling unless it was qualified with SYSIBM, so a quoted
  // "INTEGER" is looked up as a distinct type.
  if (!upper.empty() && (upper[0] != u'"' || builtInOnly)) {
    if (upper == u"CHAR" || upper == u"CHARACTER") {
      type = 1;
      // CHAR LARGE without OBJECT becomes unrecognised, so the parse fails unless a distinct type
      // named by the first word exists.
      if (accept(u"VARYING")) type = 12;
      else if (accept(u"LARGE")) type = accept(u"OBJECT") ? -250 : CDatabaseColumn::kUnrecognised;
    } else if (upper == u"BINARY") {
      type = -2;
      if (accept(u"LARGE")) type = accept(u"OBJECT") ? -4 : CDatabaseColumn::kUnrecognised;
      else if (accept(u"VARYING")) type = -3;
    } else if (upper == u"DOUBLE") {
      type = 8;
      // PRECISION is optional; DOUBLE and DOUBLE PRECISION both give code 8.
      accept(u"PRECISION");
    } else if (upper == u"LONG") {
      // LONG not followed by VARCHAR or VARGRAPHIC fails outright, without trying a distinct type.
      if (accept(u"VARCHAR")) type = -1;
      else if (accept(u"VARGRAPHIC")) type = -10;
      else return false;
    } else {
      for (const TTypeWord& w : kWords)
        if (upper == w.pszWord) type = w.nType;
    }
  }
  if (type == CDatabaseColumn::kUnrecognised) {
    // A SYSIBM-qualified name only names built-ins, so no distinct type is tried.
    if (builtInOnly) return false;
    // A distinct type, named relative to this schema.
    const CDatabaseBase* db = schema.GetDatabase();
    const IDatabaseObject* found = db ? db->FindObject(&schema, word, kind::kDistinctType) : nullptr;
    if (!found) return false;
    type = CDatabaseColumn::kDistinct;
    // The name is stored bare when the distinct type lives in this schema and fully qualified
    // otherwise. This lets ResolveType find it again from this schema.
    column.m_strTypeName = found->GetSchema() == &schema ? found->m_strName
                                                         : found->GetQualifiedName(IDatabaseObject::kQualifyAlways);
  }
  column.m_nType = type;

  // CHAR and VARCHAR FOR BIT DATA are the binary types.
  auto bitData = [&]() {
    // Only CHAR (1) and VARCHAR (12) take FOR BIT DATA, becoming -2 and -3. FOR without BIT DATA
    // fails. last is updated because the consumed words moved the pending delimiter.
    if ((column.m_nType == 1 || column.m_nType == 12) && accept(u"FOR")) {
      if (!accept(u"BIT") || !accept(u"DATA")) return false;
      column.m_nType = column.m_nType == 1 ? -2 : -3;
      last = delim;
    }
    return true;
  };
  // With no "(", the delimiter after the type's last word is what the caller sees next.
  if (delim != u'(') {
    last = delim;
    return bitData();
  }
  // "(" length ["," scale] ")", a length optionally in OCTETS or CODEUNITS.
  if (!model::NextWord(reader, token)) return false;
  // The length accepts K, M and G suffixes, so CLOB(2M) stores 2097152.
  const auto length = ParseLength(token.Text(text));
  if (!length) return false;
  column.m_nLength = *length;
  delim = token.cDelimiter;
  // A blank after the length must be followed by a unit word. The unit is consumed but not
  // recorded.
  if (delim == u' ') {
    if (!(accept(u"OCTETS") || accept(u"CODEUNITS16") || accept(u"CODEUNITS32"))) return false;
  }
  if (delim == u',') {
    if (!model::NextWord(reader, token)) return false;
    const auto scale = ParseInt32(token.Text(text));
    // The scale must fit the 16-bit field; it is not checked against the length.
    if (!scale || *scale < 0 || *scale > 32767) return false;
    column.m_nScale = static_cast<std::int16_t>(*scale);
    delim = token.cDelimiter;
  }
  if (delim != u')') return false;
  column.m_bPrecisionGiven = true;
  // The ")" is consumed, so last stays 0 unless FOR BIT DATA follows. Setting delim to a blank
  // lets bitData probe the next word.
  delim = u' ';  // words may follow the ")"
  return bitData();
}

// The arguments of a call whose "(" was read, as texts; the reader ends after the ")".
std::vector<StringView> ReadArguments(CTokenScanner& reader, bool& closed) {
  std::vector<StringView> args;
  const StringView text = reader.Text();
  std::size_t start = reader.Cursor();
  // depth starts at 1 for the "(" already read, and commas split only at that depth, so "f(a, g(b,
  // c))" yields two texts.
  int depth = 1;
  TToken t;
  closed = false;
  while (reader.NextToken(t)) {
    if (t.cDelimiter == u'(') {
      ++depth;
    } else if (t.cDelimiter == u')' && --depth == 0) {
      // Each argument is the trimmed text from the previous split point up to the delimiter's
      // offset.
      args.push_back(Trim(text.substr(start, t.nDelimiter - start)));
      // If the text ends before the matching ")", closed stays false and only the arguments split
      // off by commas are returned.
      closed = true;
      break;
    } else if (t.cDelimiter == u',' && depth == 1) {
      args.push_back(Trim(text.substr(start, t.nDelimiter - start)));
      start = t.nDelimiter + 1;
    }
  }
  // An empty call "()" yields one empty text, which becomes no arguments; "(a,)" keeps its empty
  // second entry.
  if (args.size() == 1 && args[0].empty()) args.clear();
  return args;
}

// Skips words up to a "," or ")" at the current depth; returns that delimiter (0 at the end).
char16_t SkipToListDelimiter(CTokenScanner& reader, char16_t delim) {
  TToken t;
  int depth = 0;
  // The delimiter passed in is the one already seen. Each "(" or ")" before the stop moves depth,
  // so in "DEFAULT f(1, 2)," the stop is the comma after ")", not the one inside.
  while (!(depth == 0 && (delim == u',' || delim == u')'))) {
    if (delim == u'(') ++depth;
    else if (delim == u')') --depth;
    // Running out of tokens returns 0, which ParseArgumentList treats as a broken list.
    if (!reader.NextToken(t)) return 0;
    delim = t.cDelimiter;
  }
  return delim;
}

}  // namespace

// The binary codes -2 and -3 are spelled CHAR and VARCHAR, and FormatType adds FOR BIT DATA for
// them. Codes 2 and 3 both spell DECIMAL, and 6 and 8 both spell DOUBLE. Unknown codes give an
// empty view, which FormatParameterType writes as "? [code]".
StringView CDB2DatabaseSchema::TypeWord(std::int16_t type) {
  switch (NormalizeTypeCode(type)) {
    case 1: case -2: return u"CHAR";
    case 12: case -3: return u"VARCHAR";
    case -1: return u"LONG VARCHAR";
    case -250: return u"CLOB";
    case 2: case 3: return u"DECIMAL";
    case -5: return u"BIGINT";
    case 4: return u"INTEGER";
    case 5: return u"SMALLINT";
    case -7: return u"BOOLEAN";
    case 7: return u"REAL";
    case 6: case 8: return u"DOUBLE";
    case 9: return u"DATE";
    case 10: return u"TIME";
    case 11: return u"TIMESTAMP";
    case -8: return u"GRAPHIC";
    case -9: return u"VARGRAPHIC";
    case -10: return u"LONG VARGRAPHIC";
    case -249: return u"DBCLOB";
    case -4: return u"BLOB";
    case -248: return u"DATALINK";
    case -247: return u"XML";
    case -360: return u"DECFLOAT";
    default: return u"";
  }
}

// Maps alternative codes onto the ones this file tests, for example 91, 92 and 93 onto the DATE,
// TIME and TIMESTAMP codes 9, 10 and 11. Every other code, kDistinct included, passes through
// unchanged.
std::int16_t CDB2DatabaseSchema::NormalizeTypeCode(std::int16_t type) {
  switch (type) {
    case 91: return 9;
    case 92: return 10;
    case 93: return 11;
    case -98: return -4;
    case -99: return -250;
    case -350: return -249;
    case -95: return -8;
    case -96: return -9;
    case -97: return -10;
    case -400: return -248;
    case -370: return -247;
    default: return type;
  }
}

bool CDB2DatabaseSchema::ParseType(CDatabaseColumn& column, CTokenScanner& reader) const {
  // The trailing delimiter from ParseTypeAt is dropped here. InferExpressionType and
  // ParseArgumentList call ParseTypeAt directly because they need it.
  char16_t last = 0;
  return ParseTypeAt(*this, column, reader, last);
}

String CDB2DatabaseSchema::FormatParameterType(const CDatabaseColumn& parameter) const {
  const std::int16_t type = NormalizeTypeCode(parameter.m_nType);
  // A column with no type formats as empty text.
  if (type == CDatabaseColumn::kNoType) return String();
  // A distinct type prints its stored name, bare or qualified as ParseTypeAt recorded it.
  if (type == CDatabaseColumn::kDistinct) return parameter.m_strTypeName;
  const StringView word = TypeWord(type);
  if (word.empty()) return Format(u"? [%d]", type);
  String out;
  if (TakesLength(type)) {
    // A nonzero scale writes both numbers, so length 10 with scale 2 gives "DECIMAL(10, 2)".
    // Otherwise the length is written only when it is nonzero.
    if (parameter.m_nScale != 0) out = Format(u"%s(%d, %d)", word, parameter.m_nLength, parameter.m_nScale);
    else if (parameter.m_nLength != 0) out = Format(u"%s(%d)", word, parameter.m_nLength);
    else out = String(word);
  } else if (type == 11 && parameter.m_bPrecisionGiven && parameter.m_nLength <= 12 && parameter.m_nLength != 6) {
    out = Format(u"%s(%d)", word, parameter.m_nLength);  // TIMESTAMP(p)
  } else {
    out = String(word);
  }
  return out;
}

String CDB2DatabaseSchema::FormatType(const CDatabaseColumn& column) const {
  String out = FormatParameterType(column);
  // "FOR BIT DATA" belongs to the type: it comes before NOT NULL.
  StringView attributes = Trim(column.m_strAttributes);
  constexpr StringView kBitData = u"FOR BIT DATA";
  // Binary codes get FOR BIT DATA even when the attributes lack it. When the attributes start with
  // it, it is cut from them so it is not written twice.
  bool bitData = column.m_nType == -2 || column.m_nType == -3;
  if (StartsWithNoCase(attributes, kBitData)) {
    bitData = true;
    attributes = Trim(attributes.substr(kBitData.size()));
  }
  if (bitData) out += u" FOR BIT DATA";
  // NOT NULL follows the type and comes before the remaining attributes.
  if (!column.m_bNullable) out += u" NOT NULL";
  if (!attributes.empty()) {
    out += u' ';
    out += attributes;
  }
  return out;
}

void CDB2DatabaseSchema::ResolveType(CDatabaseColumn& out, const CDatabaseColumn& type) const {
  // Copying is skipped when out and type are the same object, so a column can be resolved in
  // place.
  if (&out != &type) out = type;
  const CDatabaseSchema* schema = this;
  const CDatabaseBase* db = GetDatabase();
  // A chain of distinct types ends at a built-in type; a loop in a damaged model is cut.
  for (int step = 0; db && out.m_nType == CDatabaseColumn::kDistinct && step < 64; ++step) {
    // Each step looks the name up from the schema the previous distinct type lived in, since
    // ParseTypeAt stored the name relative to that schema.
    const auto* distinct =
        static_cast<const CDatabaseEntity*>(db->FindObject(schema, out.m_strTypeName, kind::kDistinctType));
    if (!distinct) break;
    const auto* home = static_cast<const CDB2DatabaseSchema*>(distinct->GetSchema());
    CTokenScanner reader(TScannerConfig::ParserNames());
    reader.SetText(distinct->m_strDefinition);
    // The source type follows AS; a definition that is only the type is read whole.
    TToken token;
    bool afterAs = false;
    // The scan stops at the first AS anywhere in the definition, and the source type is then read
    // from just after it.
    while (model::NextWord(reader, token))
      if (EqualsNoCase(token.Text(distinct->m_strDefinition), u"AS")) {
        afterAs = true;
        break;
      }
    if (!afterAs) reader.SetCursor(0);
    CDatabaseColumn source;
    char16_t last = 0;
    // An unreadable source type stops the walk, leaving out at the last distinct name reached.
    if (!home || !ParseTypeAt(*home, source, reader, last)) break;
    // Only the type fields are replaced; the name, nullability and attributes of out are kept.
    out.m_nType = source.m_nType;
    out.m_nLength = source.m_nLength;
    out.m_nScale = source.m_nScale;
    out.m_bPrecisionGiven = source.m_bPrecisionGiven;
    out.m_strTypeName = source.m_strTypeName;
    schema = home;
  }
}

void CDB2DatabaseSchema::ResolveTypePrecision(CDatabaseColumn& out, const CDatabaseColumn& type) const {
  ResolveType(out, type);
  const std::int16_t code = NormalizeTypeCode(out.m_nType);
  // DECIMAL keeps its declared length and scale. Other built-ins get fixed digit counts, for
  // example INTEGER and DATE 10, BIGINT 19 and TIMESTAMP 26. Character and binary types keep their
  // length, with scale 0.
  if (code == 3 || code == 2) return;
  out.m_nScale = 0;
  switch (code) {
    case 4: case 9: out.m_nLength = 10; break;
    case 5: out.m_nLength = 5; break;
    case 10: out.m_nLength = 8; break;
    case 11: out.m_nLength = 26; break;
    case -7: out.m_nLength = 1; break;
    case -5: out.m_nLength = 19; break;
    case 7: out.m_nLength = 38; out.m_nScale = 37; break;
    case 6: case 8: out.m_nLength = 308; out.m_nScale = 307; break;
    default: break;
  }
}

bool CDB2DatabaseSchema::TypesCompatible(const CDatabaseColumn& target, const CDatabaseColumn& source) const {
  const std::int16_t a = NormalizeTypeCode(target.m_nType);
  const std::int16_t b = NormalizeTypeCode(source.m_nType);
  // The test is one-way, by the target's family. A GRAPHIC target accepts a CHARACTER source, but
  // a CHARACTER target does not accept GRAPHIC.
  if (IsCharacter(a)) return IsCharacter(b);
  // Numbers are assignable to and comparable with every other number.
  if (IsInexactOrDecimal(a)) return IsNumeric(b);
  // BOOLEAN (-7) is listed because IsNumeric does not include it, though IsIntegral does.
  if (IsIntegral(a)) return IsNumeric(b) || b == -7;
  if (IsGraphic(a)) return IsGraphic(b) || IsCharacter(b);
  if (IsBinary(a)) return IsBinary(b);
  // Two distinct types match only when CompareIdentifiers finds their stored names equal.
  if (a == CDatabaseColumn::kDistinct)
    return b == a && CompareIdentifiers(target.m_strTypeName, source.m_strTypeName, false) == 0;
  // Everything else, such as DATE or XML, needs the same normalized code.
  return a == b;
}

namespace {

// A function name and the code of its result, for the calls InferExpressionType does not handle
// specially.
struct TFunctionType {
  const char16_t* pszName;
  std::int16_t nType;
};

// Names are compared with the upper-cased word, so every entry is in capitals. TO_DATE yields the
// TIMESTAMP code 11, and the date-part functions yield INTEGER.
constexpr TFunctionType kFunctions[] = {
    {u"CHAR", 1},           {u"VARCHAR", 12},        {u"GRAPHIC", -8},        {u"VARGRAPHIC", -9},
    {u"LONG_VARCHAR", -1},  {u"LONG_VARGRAPHIC", -10}, {u"BLOB", -4},         {u"CLOB", -250},
    {u"DBCLOB", -249},      {u"BIGINT", -5},         {u"INTEGER", 4},         {u"INT", 4},
    {u"SMALLINT", 5},       {u"REAL", 7},            {u"DOUBLE", 8},          {u"DOUBLE_PRECISION", 8},
    {u"FLOAT", 8},          {u"DECIMAL", 3},         {u"DEC", 3},             {u"DATE", 9},
    {u"TIME", 10},          {u"TIMESTAMP", 11},      {u"TIMESTAMP_ISO", 11},  {u"TIMESTAMP_FORMAT", 11},
    {u"TO_DATE", 11},       {u"QUARTER", 4},         {u"WEEK", 4},            {u"WEEK_ISO", 4},
    {u"YEAR", 4},           {u"MONTH", 4},           {u"DAY", 4},             {u"HOUR", 4},
    {u"MINUTE", 4},         {u"SECOND", 4},          {u"MICROSECOND", 4},     {u"DAYS", 4},
    {u"DAYOFYEAR", 4},      {u"DAYOFWEEK", 4},       {u"DAYOFWEEK_ISO", 4},   {u"MIDNIGHT_SECONDS", 4},
};

// The type of a numeric constant: INTEGER, BIGINT, DECIMAL(p, s) or DOUBLE.
bool NumberType(StringView text, CDatabaseColumn& out) {
  std::size_t digits = 0, scale = 0;
  bool point = false, exponent = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      // Exponent digits count toward neither precision nor scale.
      if (exponent) continue;
      ++digits;
      if (point) ++scale;
    } else if (c == u'.' && !point && !exponent) {
      point = true;
    } else if ((c == u'E' || c == u'e') && digits && !exponent) {
      exponent = true;
    } else {
      return false;
    }
  }
  // A lone "." has no digits and is rejected.
  if (!digits) return false;
  if (exponent) {
    out.m_nType = 8;
  } else if (point) {
    out.m_nType = 3;
    out.m_nLength = static_cast<std::uint32_t>(digits);
    out.m_nScale = static_cast<std::int16_t>(scale);
  } else {
    const auto value = ParseInt64(text);
    // Integers up to INT32_MAX are INTEGER and larger ones are BIGINT, so 2147483648 is BIGINT.
    // Only when ParseInt64 returns nothing is the constant DECIMAL, with its digit count as the
    // precision.
    out.m_nType = !value ? 3 : (*value <= INT32_MAX ? 4 : -5);
    if (!value) out.m_nLength = static_cast<std::uint32_t>(digits);
  }
  return true;
}

}  // namespace

bool CDB2DatabaseSchema::InferExpressionType(CTokenScanner& reader, CDatabaseColumn& out) const {
  // Reset so that a failed inference reports unrecognised.
  out.m_nType = CDatabaseColumn::kUnrecognised;
  out.m_nLength = 0;
  out.m_nScale = 0;
  out.m_strTypeName.clear();
  const StringView text = reader.Text();
  TToken token;
  if (!model::NextWord(reader, token)) return false;
  const StringView word = token.Text(text);
  const char16_t delim = token.cDelimiter;

  // Each argument is re-read from its own text with a fresh scanner, so nested calls recurse
  // without moving the outer reader.
  auto inferText = [this](StringView argument, CDatabaseColumn& type) {
    CTokenScanner sub(TScannerConfig::ParserNames());
    sub.SetText(argument);
    return InferExpressionType(sub, type);
  };

  // An empty word means the token is punctuation.
  if (word.empty()) {
    if (delim == u'(') {  // a parenthesised expression
      bool closed = false;
      const auto args = ReadArguments(reader, closed);
      return args.size() == 1 && inferText(args[0], out);
    }
    // A leading sign is skipped, and the operand's type is returned unchanged.
    if (delim == u'-' || delim == u'+') return InferExpressionType(reader, out);  // a sign
    return false;
  }
  // String constants.
  const char16_t first = ToUpperAscii(word[0]);
  // A string constant starts with a quote, or with X', G' or N'.
  if (word[0] == u'\'' || ((first == u'X' || first == u'G' || first == u'N') && word.size() > 1 && word[1] == u'\'')) {
    std::size_t length = 0;
    const StringView body = word.substr(word[0] == u'\'' ? 1 : 2);
    // Counts the body's characters up to its closing quote, taking a doubled quote as one; 'it''s'
    // gives length 4.
    for (std::size_t i = 0; i + 1 < body.size(); ++i) {
      ++length;
      if (body[i] == u'\'' && body[i + 1] == u'\'') ++i;
    }
    // Plain strings are VARCHAR (12). X strings are VARBINARY (-3) at two hex digits per byte, so
    // X'0A1B' has length 2. G and N strings are VARGRAPHIC (-9).
    out.m_nType = word[0] == u'\'' ? 12 : (first == u'X' ? -3 : -9);
    out.m_nLength = static_cast<std::uint32_t>(first == u'X' ? length / 2 : length);
    return true;
  }
  if ((word[0] >= u'0' && word[0] <= u'9') || word[0] == u'.') {
    // A number ending in E with a sign as its delimiter, such as 1E-5, was split at the sign. The
    // exponent's digits are consumed and the type is DOUBLE.
    if ((word.back() == u'E' || word.back() == u'e') && (delim == u'-' || delim == u'+')) {
      model::NextWord(reader, token);  // the exponent's digits
      out.m_nType = 8;
      return true;
    }
    return NumberType(word, out);
  }
  const String upper = ToUpperAscii(word);
  if (upper == u"NULL") {
    // NULL has no type, and COALESCE passes over arguments that infer to kNoType.
    out.m_nType = CDatabaseColumn::kNoType;
    return true;
  }
  if (upper == u"CURRENT" || upper == u"CURRENT_DATE" || upper == u"CURRENT_TIME" || upper == u"CURRENT_TIMESTAMP") {
    String special = upper;
    // Two-word forms such as CURRENT DATE take their type from the second word. If no type
    // matches, false is returned.
    if (upper == u"CURRENT" && model::NextWord(reader, token)) special = ToUpperAscii(token.Text(text));
    if (special.ends_with(u"DATE")) out.m_nType = 9;
    else if (special.ends_with(u"TIMESTAMP")) out.m_nType = 11;
    else if (special.ends_with(u"TIME")) out.m_nType = 10;
    return out.m_nType != CDatabaseColumn::kUnrecognised;
  }
  // Any other word can only be inferred as a function call.
  if (delim != u'(') return false;

  bool closed = false;
  if (upper == u"CAST") {
    // CAST(expression AS type): the type after the AS at the call's own depth.
    int depth = 1;
    while (model::NextWord(reader, token)) {
      // Only an AS at depth 1 starts the target type, so an AS inside a nested expression is
      // passed over.
      if (depth == 1 && EqualsNoCase(token.Text(text), u"AS")) {
        char16_t last = 0;
        if (!ParseTypeAt(*this, out, reader, last)) return false;
        // last is ")" when the type word was followed directly by the call's ")". A type ended by
        // its own ")", as in DECIMAL(5, 2), reports 0, and the rest of the call is read off so the
        // reader ends after the CAST.
        if (last != u')') ReadArguments(reader, closed);
        return true;
      }
      if (token.cDelimiter == u'(') ++depth;
      else if (token.cDelimiter == u')' && --depth == 0) break;
    }
    return false;
  }
  const auto args = ReadArguments(reader, closed);
  // The first argument with a known type decides; NULLIF looks only at its first argument.
  if (upper == u"COALESCE" || upper == u"VALUE" || upper == u"NULLIF") {
    for (StringView argument : args) {
      if (inferText(argument, out) && out.m_nType != CDatabaseColumn::kNoType) return true;
      if (upper == u"NULLIF") break;
    }
    return false;
  }
  for (const TFunctionType& f : kFunctions) {
    if (upper != f.pszName) continue;
    out.m_nType = f.nType;
    if (f.nType == 3) {
      // DECIMAL(expression [, precision [, scale]]); from integers the precision that holds them.
      CDatabaseColumn argType;
      std::uint32_t precision = 15;
      // Without an explicit precision, the first argument's type picks it: INTEGER 11, SMALLINT 5,
      // BIGINT 19, anything else 15.
      if (!args.empty() && inferText(args[0], argType))
        precision = argType.m_nType == 4 ? 11 : argType.m_nType == 5 ? 5 : argType.m_nType == -5 ? 19 : 15;
      // An explicit second argument overrides it, so DECIMAL(x, 9, 2) gives DECIMAL(9, 2). Text
      // that does not parse keeps the inferred value.
      if (args.size() > 1)
        if (auto p = ParseInt32(args[1])) precision = static_cast<std::uint32_t>(*p);
      out.m_nLength = precision;
      if (args.size() > 2)
        if (auto s = ParseInt32(args[2])) out.m_nScale = static_cast<std::int16_t>(*s);
    } else if ((f.nType == 1 || f.nType == 12 || f.nType == -8 || f.nType == -9) && args.size() > 1) {
      // A character or graphic conversion with a positive second argument takes it as the length;
      // otherwise the length stays 0.
      if (auto length = ParseInt32(args[1]); length && *length > 0) out.m_nLength = static_cast<std::uint32_t>(*length);
    }
    return true;
  }
  // Functions not in kFunctions are not inferred.
  return false;
}

bool CDB2DatabaseSchema::ParseArgumentList(CTokenScanner& reader, std::vector<CDatabaseColumn>& parameters) const {
  TToken token;
  // The list must open with "(" as its first token.
  if (!model::NextWord(reader, token) || !token.Empty() || token.cDelimiter != u'(') return false;
  parameters.clear();
  const StringView text = reader.Text();
  // "()": no parameters.
  std::size_t saved = reader.Cursor();
  // An empty list returns true with parameters cleared.
  if (model::NextWord(reader, token) && token.Empty() && token.cDelimiter == u')') return true;
  reader.SetCursor(saved);

  while (true) {
    CDatabaseColumn parameter;
    parameter.m_nType = CDatabaseColumn::kUnrecognised;
    saved = reader.Cursor();
    // A mode word counts only when a blank follows it. Otherwise the cursor is restored, so the
    // word is read again as a name or a type.
    if (model::NextWord(reader, token) && token.cDelimiter == u' ') {
      const StringView word = token.Text(text);
      if (EqualsNoCase(word, u"IN")) parameter.m_nParamFlags = CDatabaseColumn::kModeIn;
      else if (EqualsNoCase(word, u"OUT")) parameter.m_nParamFlags = CDatabaseColumn::kModeOut;
      else if (EqualsNoCase(word, u"INOUT")) parameter.m_nParamFlags = CDatabaseColumn::kModeInOut;
    }
    if (!parameter.m_nParamFlags) reader.SetCursor(saved);

    // A type alone (a signature), or a name and its type (a header).
    saved = reader.Cursor();
    char16_t last = 0;
    // The entry is first tried as a bare type. It counts as one only if the type is followed
    // directly by "," or ")". In "(x INTEGER)" that check fails, so the entry is re-read as a name
    // and then a type.
    bool typeOnly = ParseTypeAt(*this, parameter, reader, last);
    // A type ended by its own ")", as in DECIMAL(5, 2), reports last as 0, so the next punctuation
    // token supplies the list delimiter.
    if (typeOnly && last == 0) {
      const std::size_t after = reader.Cursor();
      if (model::NextWord(reader, token) && token.Empty()) last = token.cDelimiter;
      else reader.SetCursor(after);
    }
    typeOnly = typeOnly && (last == u',' || last == u')');
    if (!typeOnly) {
      reader.SetCursor(saved);
      if (!model::NextWord(reader, token) || token.Empty()) return false;
      const StringView name = token.Text(text);
      // Unquoted names are upper-cased before quoting, so x and X store the same name.
      const String plain = model::StartsQuoted(name) ? UnquoteIdentifier(name) : ToUpperAscii(name);
      const std::uint16_t mode = parameter.m_nParamFlags;
      if (!ParseTypeAt(*this, parameter, reader, last)) return false;
      parameter.m_nParamFlags = mode;
      parameter.m_strName = QuoteIdentifier(plain);
      if (last == 0 || last == u' ') {
        // A pending blank, or a type closed by its own ")", means the list delimiter has not been
        // seen yet, so the next token's delimiter is fetched first.
        if (!reader.NextToken(token)) return false;
        last = token.cDelimiter;
      }
      last = SkipToListDelimiter(reader, last);  // DEFAULT ..., AS LOCATOR, FOR BIT DATA
    }
    // Positions are 1-based, in list order.
    parameter.m_nPosition = static_cast<std::int32_t>(parameters.size() + 1);
    parameters.push_back(std::move(parameter));
    if (last == u')') return true;
    // Any other delimiter, including 0 at the end of the text, fails the parse; parameters already
    // pushed stay in the vector.
    if (last != u',') return false;
  }
}

bool CDB2DatabaseSchema::ParseRoutineHeader(CTokenScanner& reader, CDatabaseEntity& routine, String* pSchema) const {
  TToken token;
  if (!model::NextWord(reader, token) || token.Empty()) return false;
  StringView name = token.Text(reader.Text());
  // The schema qualifier is passed back as written, quotes included; only the routine's own name
  // is normalised.
  if (const std::size_t dot = model::FindUnquoted(name, u'.'); dot != StringView::npos) {
    if (pSchema) *pSchema = String(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  } else if (pSchema) {
    pSchema->clear();
  }
  if (name.empty()) return false;
  const String plain = model::StartsQuoted(name) ? UnquoteIdentifier(name) : ToUpperAscii(name);
  routine.m_columns.clear();
  if (token.cDelimiter == u'(') {
    // The "(" was taken with the name: read the list from a reader that sees it again.
    reader.SetCursor(token.nDelimiter);
    if (!ParseArgumentList(reader, routine.m_columns)) return false;
  }
  // The stored name is the quoted routine name followed by FormatSignature of its parameters.
  // Without a "(", the parameter list is empty.
  routine.m_strName = QuoteIdentifier(plain) + FormatSignature(routine.m_columns);
  return true;
}

}  // namespace morvane
