/*
 * Joins an exception's diagnostic records into one log text and cuts long display messages by
 * length or by line count. Both functions only read their input and build a new string.
 */
#include "core/db/odbc/OdbcError.h"

namespace morvane {

String COdbcException::FullText() const {
  String out;
  for (const auto& e : m_errors) {
    if (!out.empty() && out.back() != u'\n') out += u'\n';
    if (!e.m_strState.empty()) out += u"[" + e.m_strState + u"] ";
    out += e.m_strMessage;
  }
  return out;
}

String TruncateMessageText(StringView text, int k) {
  // For example, k = 10 gives 3200 characters and k = 49 gives 80. From k = 50 the limit is 0, so
  // any non-empty text becomes just "...\r\n".
  const std::size_t limit = static_cast<std::size_t>(k >= 50 ? 0 : 4000 - 80 * k);
  int breaks = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i >= limit) return String(text.substr(0, i)) + u"...\r\n";
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      const char16_t other = c == u'\r' ? u'\n' : u'\r';
      i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
      if (++breaks == 32) {
        if (i >= text.size()) return String(text);
        return String(text.substr(0, i)) + u"...\r\n";
      }
      continue;
    }
    ++i;
  }
  return String(text);
}

}  // namespace morvane
