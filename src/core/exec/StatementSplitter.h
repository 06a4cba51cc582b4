// Cuts a script into statements and tells what kind each one is, so the execution engine
// knows what to send to the database, what to run itself and what to ask about first.
//
// Statements are read with the statement scanner (no delimiters, the script's terminator and
// comment openers): one statement reaches up to the next counted terminator or the end of the
// text. A terminator counts when nothing but blanks and/or a comment follows it on its line.
// Offsets are UTF-16 code units of the script; the terminator is never part of a statement.
#pragma once

#include <cstddef>

#include "core/base/Text.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

enum class EStatementKind {
  Empty,          // nothing but blanks and comments: skipped
  ClientCommand,  // UPDATE COMMAND OPTIONS USING <letter> ON|OFF: handled by the client
  Output,         // ECHO / PRINT: neither executed nor counted
  Shell,          // "!" at the start: a shell command of one line; execution asks before running it
  CommandLine,    // a command for the DB2 command line processor (RUNSTATS, EXPORT, ...)
  Query,          // SELECT, VALUES, WITH
  Set,            // SET of a special register other than the schema
  Update,         // INSERT, UPDATE, DELETE, MERGE
  SchemaChange,   // CREATE, ALTER, DROP, GRANT, ... every other statement; SET SCHEMA / SQLID
};

// The stable name of a kind ("empty", "client-command", "output", "shell", "command-line",
// "query", "set", "update", "schema-change").
const char* StatementKindName(EStatementKind kind);

// True for the kinds that change data or the schema (the engine warns before running them).
inline bool IsUpdateKind(EStatementKind kind) {
  return kind == EStatementKind::Update || kind == EStatementKind::SchemaChange;
}

struct TStatement {
  std::size_t nStart = 0;           // first code unit (after the blanks before it)
  std::size_t nEnd = 0;             // one past the last non-blank code unit before the terminator
  std::size_t nEffectiveStart = 0;  // after any leading comments (== nEnd for an empty statement)
  EStatementKind kind = EStatementKind::Empty;
  String strFirstWord;              // the first word at the effective start
  // For a client command: the option letter and whether it is switched on.
  char16_t cOption = 0;
  bool bOptionOn = false;

  StringView Text(StringView script) const { return script.substr(nStart, nEnd - nStart); }
};

class CStatementSplitter {
 public:
  explicit CStatementSplitter(const TScriptDelimiters& delimiters = {});

  // Starts reading `script`, which must outlive the reading.
  void SetText(StringView script);
  // The next statement, classified; false at the end of the script. Empty statements
  // (comments only) are returned too, with the kind Empty, so offsets cover the script.
  bool Next(TStatement& statement);

  // Classifies the statement at [nStart, nEnd) of `script` (fills the effective start,
  // first word, kind and option fields).
  void Classify(StringView script, TStatement& statement);

 private:
  TScriptDelimiters m_delimiters;
  CTokenScanner m_statements;
  CTokenScanner m_words;
  StringView m_script;
};

}  // namespace morvane
