// Named parameters of a script run (":name"): found in each statement, given values by the
// user, and written into the statement's text as SQL literals before it is sent.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/base/Text.h"
#include "core/db/DB2Database.h"
#include "core/db/odbc/OdbcColumn.h"
#include "core/sql/TokenScanner.h"

namespace morvane {

class COdbcConnection;

class TQueryParameters {
 public:
  // Field kinds of GetField / SetField.
  enum : int { kName = 0, kType = 1, kValue = 2 };

  struct TEntry {
    TQueryParameters* pOwner = nullptr;
    COdbcColumn column;     // name, SQL type (0 while unknown), value, indicator, placeholder
    int nPosition = -1;     // marker number in the statement last scanned (1-based), -1 when absent
    bool bDescribed = false;

    // kName: the name; kType: the type text ("?" while unknown); kValue: the value as SQL
    // text ("?", "NULL", a literal of the type, or the raw text while the type is unknown).
    String GetField(int kind) const;
    // kName: renames; kType: parses a type; kValue: converts the text by the type. False when
    // the text does not convert; the entry is then unchanged.
    bool SetField(int kind, StringView text);
  };

  explicit TQueryParameters(const CDB2Database& database, const TScriptDelimiters& delimiters = {});

  // The entry of a name (":" included), created at the end when absent; names compare as
  // identifiers.
  TEntry& Find(StringView name);
  std::size_t Count() const { return m_entries.size(); }
  TEntry& At(std::size_t i) { return *m_entries[i]; }
  const TEntry& At(std::size_t i) const { return *m_entries[i]; }

  // Assigns each parameter its marker number in `statement` ("?" markers count too) and reads
  // the hints of a comment right after a name (type, then default value).
  void Scan(StringView statement);
  // The statement with every named parameter replaced by its value text; a hint comment after
  // a name is dropped. A NULL value after "=" or "<>" in a condition becomes IS [NOT] NULL; in
  // a SET list it stays "= NULL". Text without named parameters comes back unchanged.
  String Substitute(StringView statement) const;
  // Asks the driver for the types of the parameters still of unknown type. Database errors
  // leave the types unknown and are not reported.
  void Describe(COdbcConnection& connection, StringView statement);

 private:
  struct TOccurrence {
    std::size_t nStart = 0, nEnd = 0;          // ":name"
    std::size_t nHintStart = 0, nHintEnd = 0;  // the hint comment (empty when none)
    bool bInSetList = false;                   // in the assignments after SET
  };
  // Every named parameter of `statement`, and the count of "?" markers before each.
  std::vector<TOccurrence> Occurrences(StringView statement, std::vector<int>* positions) const;

  const CDB2Database& m_database;
  CDB2DatabaseSchema m_types{nullptr};  // type spellings
  TScriptDelimiters m_delimiters;
  std::vector<std::unique_ptr<TEntry>> m_entries;
};

}  // namespace morvane
