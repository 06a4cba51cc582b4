// ODBC connection strings: "KEY=value;KEY={value with ; and }} inside};..."
//
// Keys compare case-insensitively; every key is kept in the order given (DSN, DRIVER,
// DATABASE, UID, PWD, SID and any other). As in the driver manager, the first occurrence
// of a repeated key wins; later ones are dropped.
#pragma once

#include <optional>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

class CConnectionString {
 public:
  struct TEntry {
    String strKey;    // as written
    String strValue;  // unescaped
    bool bBraced = false;
  };

  CConnectionString() = default;

  // Parses `text`; on a malformed string (a "{" value that never closes, a pair without
  // "=", an empty key) returns nothing and, when given, sets `error` to a short reason.
  static std::optional<CConnectionString> Parse(StringView text, String* error = nullptr);

  bool Has(StringView key) const;
  std::optional<String> Get(StringView key) const;
  // Replaces the value of an existing key (keeping its place) or appends the key.
  void Set(StringView key, StringView value);
  // Removes every entry with this key; returns whether any was removed.
  bool Remove(StringView key);

  const std::vector<TEntry>& Entries() const { return m_entries; }
  bool IsEmpty() const { return m_entries.empty(); }

  // The text, each value written as it was read (braced when it was or when it must be).
  String ToString() const;
  // The text without PWD and PASSWORD: the only form that may be stored or shown.
  String ToRedactedString() const;

 private:
  std::vector<TEntry> m_entries;
};

// Whether `key` names a secret (PWD, PASSWORD, any case).
bool IsPasswordKey(StringView key);

// Removes every PWD=... and PASSWORD=... pair (plain or braced) from any text that may hold
// a connection string or a piece of one: a stored recent-list entry, an error message, a
// log line. Everything else is kept as it stands.
String RedactPasswords(StringView text);

}  // namespace morvane
