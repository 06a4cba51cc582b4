#include "core/exec/StatementSplitter.h"

#include <array>

namespace morvane {

namespace {

// Commands of the command line processor: the text starts with one of these words and a blank.
constexpr std::array<const char16_t*, 17> kCommandLineWords = {
    u"RUNCMD", u"PREP", u"BIND", u"REBIND", u"REORGCHK", u"REORG", u"RUNSTATS", u"EXPORT", u"IMPORT",
    u"LOAD", u"ARCHIVE", u"BACKUP", u"RESTORE", u"ROLLFORWARD", u"MIGRATE", u"RESTART", u"UNQUIESCE"};

bool StartsWithWord(StringView text, StringView word) {
  return text.size() > word.size() && StartsWithNoCase(text, word) && IsSpace(text[word.size()]);
}

}  // namespace

const char* StatementKindName(EStatementKind kind) {
  switch (kind) {
    case EStatementKind::Empty: return "empty";
    case EStatementKind::ClientCommand: return "client-command";
    case EStatementKind::Output: return "output";
    case EStatementKind::Shell: return "shell";
    case EStatementKind::CommandLine: return "command-line";
    case EStatementKind::Query: return "query";
    case EStatementKind::Set: return "set";
    case EStatementKind::Update: return "update";
    case EStatementKind::SchemaChange: return "schema-change";
  }
  return "empty";
}

CStatementSplitter::CStatementSplitter(const TScriptDelimiters& delimiters)
    : m_delimiters(delimiters),
      m_statements(TScannerConfig::Statements(delimiters)),
      m_words(TScannerConfig::SplitterWords(delimiters)) {}

void CStatementSplitter::SetText(StringView script) {
  m_script = script;
  m_statements.SetText(script);
}

bool CStatementSplitter::Next(TStatement& statement) {
  CTokenScanner::TToken token;
  bool bAny = false;
  std::size_t nStart = 0, nEnd = 0;
  // A comment that opens a statement comes back as a token of its own: the statement goes on
  // until a token ends at a counted terminator or the text ends.
  while (m_statements.NextToken(token)) {
    if (!bAny) {
      nStart = token.nStart;
      bAny = true;
    }
    nEnd = token.nEnd;
    if (token.bTerminator) break;
  }
  if (!bAny) return false;
  while (nEnd > nStart && IsSpace(m_script[nEnd - 1])) --nEnd;
  statement = TStatement{};
  statement.nStart = nStart;
  statement.nEnd = nEnd;
  Classify(m_script, statement);
  // A shell command is one line: the lines after it are statements of their own, never
  // handed to the shell with it.
  if (statement.kind == EStatementKind::Shell) {
    std::size_t nLineEnd = statement.nEffectiveStart;
    while (nLineEnd < statement.nEnd && m_script[nLineEnd] != u'\r' && m_script[nLineEnd] != u'\n') ++nLineEnd;
    if (nLineEnd < statement.nEnd) {
      m_statements.SetCursor(nLineEnd);
      while (nLineEnd > statement.nEffectiveStart && IsSpace(m_script[nLineEnd - 1])) --nLineEnd;
      statement.nEnd = nLineEnd;
    }
  }
  return true;
}

void CStatementSplitter::Classify(StringView script, TStatement& statement) {
  const std::size_t nEnd = statement.nEnd;
  m_words.SetText(script.substr(0, nEnd));
  m_words.SetCursor(statement.nStart);
  const StringView line = m_delimiters.strLineComment;
  const StringView block = m_delimiters.strBlockComment;
  auto isComment = [&](const CTokenScanner::TToken& t) {
    const StringView s = t.Text(script);
    return (!line.empty() && s.substr(0, line.size()) == line) || (!block.empty() && s.substr(0, block.size()) == block);
  };

  // Leading comments: skip them; the scanner leaves the character after a comment in place,
  // so "/*c*/SELECT" keeps its S.
  CTokenScanner::TToken token;
  bool bFound = false;
  while (m_words.NextToken(token)) {
    if (!isComment(token)) {
      bFound = true;
      break;
    }
  }
  statement.kind = EStatementKind::Empty;
  statement.strFirstWord.clear();
  if (!bFound) {
    statement.nEffectiveStart = nEnd;
    return;
  }
  statement.nEffectiveStart = token.nStart;
  const StringView text = script.substr(token.nStart, nEnd - token.nStart);

  if (text[0] == u'!') {
    statement.kind = EStatementKind::Shell;
    return;
  }
  // A parenthesised query: the first word stands after the opening parentheses.
  while (token.Empty() && token.cDelimiter == u'(') {
    if (!m_words.NextToken(token)) break;
  }
  statement.strFirstWord.assign(token.Text(script));

  // The words after the first, as far as classification needs them.
  auto nextWord = [&](String& word) {
    CTokenScanner::TToken t;
    while (m_words.NextToken(t)) {
      if (isComment(t) || t.Empty()) continue;
      word.assign(t.Text(script));
      return true;
    }
    word.clear();
    return false;
  };

  const StringView first = statement.strFirstWord;
  if (EqualsNoCase(first, u"ECHO") || EqualsNoCase(first, u"PRINT")) {
    statement.kind = EStatementKind::Output;
    return;
  }
  if (EqualsNoCase(first, u"UPDATE")) {
    // UPDATE COMMAND OPTIONS USING <letter> ON|OFF
    String w1, w2, w3, w4, w5, rest;
    const std::size_t nCursor = m_words.Cursor();
    if (nextWord(w1) && EqualsNoCase(w1, u"COMMAND") && nextWord(w2) && EqualsNoCase(w2, u"OPTIONS") &&
        nextWord(w3) && EqualsNoCase(w3, u"USING") && nextWord(w4) && w4.size() == 1 && nextWord(w5) &&
        (EqualsNoCase(w5, u"ON") || EqualsNoCase(w5, u"OFF")) && !nextWord(rest)) {
      statement.kind = EStatementKind::ClientCommand;
      statement.cOption = ToUpperAscii(w4[0]);
      statement.bOptionOn = EqualsNoCase(w5, u"ON");
      return;
    }
    m_words.SetCursor(nCursor);
  }
  for (const char16_t* word : kCommandLineWords) {
    if (StartsWithWord(text, word)) {
      statement.kind = EStatementKind::CommandLine;
      return;
    }
  }
  if (EqualsNoCase(first, u"SELECT") || EqualsNoCase(first, u"VALUES") || EqualsNoCase(first, u"WITH")) {
    statement.kind = EStatementKind::Query;
    return;
  }
  if (EqualsNoCase(first, u"SET")) {
    // SET [CURRENT] SCHEMA | SQLID, blanks and comments between the words ignored.
    String w;
    if (nextWord(w) && EqualsNoCase(w, u"CURRENT")) nextWord(w);
    const bool bSchema = EqualsNoCase(w, u"SCHEMA") || EqualsNoCase(w, u"SQLID") ||
                         (w.size() > 6 && StartsWithNoCase(w, u"SCHEMA") && w[6] == u'=') ||
                         (w.size() > 5 && StartsWithNoCase(w, u"SQLID") && w[5] == u'=');
    statement.kind = bSchema ? EStatementKind::SchemaChange : EStatementKind::Set;
    return;
  }
  if (EqualsNoCase(first, u"INSERT") || EqualsNoCase(first, u"UPDATE") || EqualsNoCase(first, u"DELETE") ||
      EqualsNoCase(first, u"MERGE")) {
    statement.kind = EStatementKind::Update;
    return;
  }
  statement.kind = EStatementKind::SchemaChange;
}

}  // namespace morvane
