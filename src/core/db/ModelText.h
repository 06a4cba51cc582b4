// Small readers of DDL and type text shared by the model's sources.
#pragma once

#include "core/base/Text.h"
#include "core/sql/TokenScanner.h"

namespace morvane::model {

// The next token that is not a comment; false at the end of the text.
bool NextWord(CTokenScanner& reader, CTokenScanner::TToken& token);
// Consumes the next word when it is `word` (ASCII case ignored); otherwise leaves the reader.
bool AcceptWord(CTokenScanner& reader, StringView word);
// Where the first "." outside quotes stands in `name` (npos when none).
std::size_t FindUnquoted(StringView name, char16_t what);
// Whether `name` begins with a quote character (", [, ` or the configured one).
bool StartsQuoted(StringView name);
// A text as an SQL string literal: in single quotes, inner quotes doubled.
String QuoteStringLiteral(StringView text);
// The text of a string literal token: without its quotes, doubled quotes made single.
String UnquoteStringLiteral(StringView token);

// How names compare: the case rule and the configured quote character of an options snapshot.
struct TNameRules {
  bool bCaseSensitive = false;
  char16_t cQuote = u'"';
};
// CompareIdentifiers with these rules, without building strings for names that have no quotes.
int CompareNames(StringView a, StringView b, const TNameRules& rules);

}  // namespace morvane::model
