// Diagnostic records and the one exception type through which every database failure
// travels.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

// One diagnostic record of the driver (or of this layer, with an empty state).
class COdbcError {
 public:
  COdbcError() = default;
  COdbcError(StringView state, StringView message) : m_strState(state), m_strMessage(message) {}

  String m_strState;            // five-character SQLSTATE; empty for the layer's own errors
  std::int32_t m_nPrefixLength = 0;  // in the first record of a thrown exception: where the driver's text begins
  String m_strMessage;
  // Fields that the SQL Server driver adds to its records; empty or -1 elsewhere.
  String m_strServer;
  std::int32_t m_nSeverity = -1;
  std::int32_t m_nMsgState = -1;
  String m_strProcedure;
  std::int32_t m_nLine = -1;

  bool IsWarning() const { return m_strState.size() >= 2 && m_strState[0] == u'0' && m_strState[1] == u'1'; }
};

using COdbcErrorList = std::vector<COdbcError>;

// A database failure: one or more records, the first of which carries the caller's text
// followed by a line feed and the driver's text. Thrown by value, caught by reference.
class COdbcException {
 public:
  explicit COdbcException(COdbcErrorList errors) : m_errors(std::move(errors)) {}
  // Exactly one record with this state and message (for callers' own errors).
  COdbcException(StringView state, StringView message) { m_errors.emplace_back(state, message); }

  const COdbcErrorList& Errors() const { return m_errors; }
  COdbcErrorList& Errors() { return m_errors; }
  // The first record's state, or empty.
  StringView State() const { return m_errors.empty() ? StringView() : StringView(m_errors.front().m_strState); }
  // The first record's message, or empty.
  StringView Message() const { return m_errors.empty() ? StringView() : StringView(m_errors.front().m_strMessage); }
  // Every record as "[state] message" lines, for logs and command-line output.
  String FullText() const;

 private:
  COdbcErrorList m_errors;
};

// Cuts a message for display: after the 32nd line break (a CR LF or LF CR pair counts as
// one) or at 4000 - 80 * k characters the text is cut and "...\r\n" appended.
String TruncateMessageText(StringView text, int k);

}  // namespace morvane
