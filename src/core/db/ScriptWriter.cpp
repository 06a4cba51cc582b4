// Script writing on the database object: statements, comments, warnings and the command-line
// processor's stop-on-error option, with the statement delimiter and comment markers of the
// Script options. Every line written ends with "\r\n".
#include <algorithm>

#include "core/db/DatabaseBase.h"
#include "core/db/odbc/Identifier.h"
#include "core/sql/CaseDictionary.h"
#include "core/sql/SqlLexemes.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

namespace {

constexpr StringView kLineEnd = u"\r\n";

StringView TrimTrailing(StringView text) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Appends `text` with every line break (CR LF, LF CR, CR or LF) written as CR LF.
void AppendCrLf(String& out, StringView text) {
  if (text.find_first_of(u"\r\n") == StringView::npos) {
    out.append(text);
    return;
  }
  out.reserve(out.size() + text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c) ++i;
      out.append(kLineEnd);
    } else {
      out.push_back(c);
    }
  }
}

String WithCrLf(StringView text) {
  String out;
  AppendCrLf(out, text);
  return out;
}

bool HasLowerCase(StringView text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
}

// The first word of a statement, comments skipped.
bool FirstWordsAre(const std::vector<TSqlLexeme>& lexemes, StringView text, StringView first, StringView second) {
  std::size_t i = 0;
  while (i < lexemes.size() && lexemes[i].IsComment()) ++i;
  if (i >= lexemes.size() || lexemes[i].eKind != TSqlLexeme::kWord || !EqualsNoCase(lexemes[i].Text(text), first))
    return false;
  ++i;
  while (i < lexemes.size() && lexemes[i].IsComment()) ++i;
  return i < lexemes.size() && lexemes[i].eKind == TSqlLexeme::kWord && EqualsNoCase(lexemes[i].Text(text), second);
}

bool IsRecasedStatement(const std::vector<TSqlLexeme>& lexemes, StringView text) {
  return FirstWordsAre(lexemes, text, u"CREATE", u"TABLE") || FirstWordsAre(lexemes, text, u"ALTER", u"TABLE") ||
         FirstWordsAre(lexemes, text, u"CREATE", u"INDEX") || FirstWordsAre(lexemes, text, u"CREATE", u"UNIQUE");
}

// Whether `terminator` would end a statement inside `text` (outside strings and comments, at a
// line end), so that a script reader would cut the text in two.
bool TerminatorCutsText(StringView text, StringView terminator, StringView lineComment, StringView blockComment) {
  // Most statements do not hold the terminator's first character at all.
  if (terminator.empty()) return false;
  const char16_t first[] = {ToUpperAscii(terminator[0]), ToLowerAscii(terminator[0]), 0};
  if (text.find_first_of(first) == StringView::npos) return false;
  TScriptDelimiters d;
  d.strTerminator.assign(terminator);
  d.strLineComment.assign(lineComment);
  d.strBlockComment.assign(blockComment);
  CTokenScanner scanner(TScannerConfig::Statements(d));
  scanner.SetText(text);
  CTokenScanner::TToken token;
  while (scanner.NextToken(token))
    if (token.bTerminator) return true;
  return false;
}

}  // namespace

CDatabaseBase::TScriptConventions CDatabaseBase::GetScriptConventions() const {
  const TOptions& o = Options();
  TScriptConventions c;
  // The delimiter the script's readers will cut at; the comment markers as set (an empty
  // block marker means single-line comments only).
  c.strDelimiter = TScriptDelimiters::FromOptions(o).strTerminator;
  c.strLineComment.assign(o.strLineComment);
  c.strBlockStart.assign(o.strBlockComment);
  c.strBlockEnd.assign(c.strBlockStart.rbegin(), c.strBlockStart.rend());
  c.bDelimiterOnOwnLine = c.strDelimiter.size() > 1 || c.strDelimiter[0] == u'/';
  return c;
}

void CDatabaseBase::AppendStatement(String& script, StringView statement) { WriteStatement(script, statement, true); }

void CDatabaseBase::WriteStatement(String& script, StringView statement, bool bLearn) {
  statement = TrimTrailing(statement);
  if (Trim(statement).empty()) return;
  TScriptConventions c = GetScriptConventions();

  // A statement that holds the delimiter where a reader would end a statement (an SQL
  // routine's body with the delimiter ";") is written under another terminator, switched
  // with the command line processor's directive and switched back after it.
  String restore;
  if (!c.strLineComment.empty() && TerminatorCutsText(statement, c.strDelimiter, c.strLineComment, c.strBlockStart)) {
    for (StringView other : {u"@", u"!!", u"%%", u"@@@"}) {
      if (TerminatorCutsText(statement, other, c.strLineComment, c.strBlockStart)) continue;
      script.append(c.strLineComment).append(u"#SET TERMINATOR ").append(other).append(kLineEnd);
      restore.assign(c.strLineComment).append(u"#SET TERMINATOR ").append(c.strDelimiter).append(kLineEnd);
      c.strDelimiter.assign(other);
      c.bDelimiterOnOwnLine = other.size() > 1;
      break;
    }
  }

  const std::vector<TSqlLexeme> lexemes = ReadSqlLexemes(statement, c.strLineComment, c.strBlockStart);

  // Only spellings with lower-case letters are recorded.
  const bool lower = HasLowerCase(statement);
  if (lower && bLearn) m_identifierCase.Learn(statement, lexemes);
  const int keywordCase = Options().nKeywordCase;
  const bool recase = keywordCase != kCaseNone && IsRecasedStatement(lexemes, statement) &&
                      (lower || keywordCase != kCaseUpper || m_identifierCase.Size() > 0);
  if (recase) {
    std::shared_ptr<const CCaseDictionary> standard, user;
    if (keywordCase == kCaseTitle || keywordCase == kCaseCamel) {
      standard = GetCaseDictionary(Options().strStandardDictionary, false);
      user = GetCaseDictionary(Options().strUserDictionary, true);
    }
    const String text = m_identifierCase.Apply(statement, lexemes, keywordCase, standard.get(), user.get());
    AppendCrLf(script, text.size() == statement.size() ? StringView(text) : statement);
  } else {
    AppendCrLf(script, statement);
  }

  // A delimiter after a line comment (or an unclosed quote) would become part of it and the
  // next statement would run together with this one: it then goes on a line of its own.
  // ECHO and PRINT take the rest of their line as text, which is no SQL.
  const bool text = !lexemes.empty() && lexemes.front().eKind == TSqlLexeme::kWord &&
                    (EqualsNoCase(lexemes.front().Text(statement), u"ECHO") ||
                     EqualsNoCase(lexemes.front().Text(statement), u"PRINT"));
  const bool afterLineComment = !text && !lexemes.empty() && lexemes.back().EndsLine();
  if (c.bDelimiterOnOwnLine || afterLineComment) script.append(kLineEnd);
  script += c.strDelimiter;
  script.append(kLineEnd);
  script += restore;
}

void CDatabaseBase::AppendComment(String& script, StringView text) {
  const TScriptConventions c = GetScriptConventions();
  const bool multiLine = text.find_first_of(u"\r\n") != StringView::npos;
  if (multiLine && !c.strBlockStart.empty()) {
    // The end marker inside the text would end the comment early and turn the rest into SQL:
    // it is broken with a blank.
    String body = WithCrLf(TrimTrailing(text));
    if (c.strBlockEnd.size() > 1)
      for (std::size_t at = 0; (at = body.find(c.strBlockEnd, at)) != String::npos; at += 2)
        body.insert(at + 1, 1, u' ');
    script += c.strBlockStart;
    script.append(kLineEnd);
    script += body;
    script.append(kLineEnd);
    script += u' ';
    script += c.strBlockEnd;
    script.append(kLineEnd);
    return;
  }
  const String marker = c.strLineComment.empty() ? String(u"--") : c.strLineComment;
  // Without a block marker each line becomes a single-line comment of its own.
  const String body = WithCrLf(TrimTrailing(text));
  std::size_t at = 0;
  do {
    std::size_t end = body.find(kLineEnd, at);
    if (end == String::npos) end = body.size();
    script += marker;
    script += u' ';
    script.append(body, at, end - at);
    if (!c.bDelimiterOnOwnLine) script += c.strDelimiter;
    script.append(kLineEnd);
    at = end + kLineEnd.size();
  } while (at < body.size());
}

void CDatabaseBase::AppendWarning(String& script, StringView text) {
  ++m_nWarnings;
  String comment(u"Warning: ");
  comment.append(text);
  AppendComment(script, comment);
}

void CDatabaseBase::AppendEcho(String& script, StringView text) {
  String statement(u"ECHO ");
  statement.append(text);
  AppendStatement(script, statement);
}

void CDatabaseBase::SetStopOnError(String& script, int state) {
  if (state == 1 && !(m_nCommandOptions & 1)) {
    // A command of the command-line processor: its option letter is no identifier.
    WriteStatement(script, u"UPDATE COMMAND OPTIONS USING s ON", false);
    m_nCommandOptions |= 1;
  } else if (state == -2 && (m_nCommandOptions & 1)) {
    WriteStatement(script, u"UPDATE COMMAND OPTIONS USING s OFF", false);
    m_nCommandOptions &= ~std::uint32_t(1);
  }
}

void CDatabaseBase::AppendSchemaAndPath(String& script, const IDatabaseObject& object) {
  const CDatabaseSchema* schema = object.GetSchema();
  if (!schema || schema->m_strName.empty()) return;
  const String name = QuoteIdentifier(schema->m_strName);
  String statement(u"SET SCHEMA = ");
  statement += name;
  AppendStatement(script, statement);
  statement.assign(u"SET PATH = SYSIBM, SYSFUN");
  if (CompareIdentifiers(name, u"SYSIBM", false) != 0 && CompareIdentifiers(name, u"SYSFUN", false) != 0) {
    statement += u", ";
    statement += name;
  }
  AppendStatement(script, statement);
}

std::size_t CDatabaseBase::BeginObjectSection(String& script, const IDatabaseObject*& previous,
                                              const IDatabaseObject& object) {
  const std::size_t before = script.size();
  // A key, constraint or privilege that follows its table (or another one of the same table)
  // stays with it.
  bool belongs = false;
  if (previous && object.IsKind(kind::kConstraints | kind::kPrivilege)) {
    const IDatabaseObject* owner = object.GetParent();
    belongs = owner == previous ||
              (previous->IsKind(kind::kConstraints | kind::kPrivilege) && previous->GetParent() == owner);
  }
  if (!belongs && !script.empty()) {
    int ends = 0;
    for (std::size_t at = script.size(); ends < 2 && at >= 2 && script.compare(at - 2, 2, kLineEnd) == 0; at -= 2)
      ++ends;
    for (; ends < 2; ++ends) script.append(kLineEnd);
  }
  if (m_nLoadMask & kind::kSchema) {
    const CDatabaseSchema* schema = object.GetSchema();
    const CDatabaseSchema* previousSchema = previous ? previous->GetSchema() : nullptr;
    if (schema && schema != previousSchema && !schema->m_strName.empty()) {
      AppendSchemaAndPath(script, object);
      script.append(kLineEnd);
    }
  }
  previous = &object;
  return script.size() - before;
}

}  // namespace morvane
