// The identifier rules used wherever names are shown, compared or written into SQL text.
//
// Names are kept as they are written in SQL: a plain upper-case ordinary identifier
// (A-Z, then A-Z, 0-9 or "_") stands as it is; every other name is delimited, with each
// embedded closing quote doubled. The three functions agree with each other: for every
// name n, UnquoteIdentifier(QuoteIdentifier(n)) == n, and two different names never
// compare equal once quoted.
#pragma once

#include "core/base/Text.h"

namespace morvane {

// The SQL form of `name`. A name that is already one complete delimited identifier
// ("..." with every inner quote doubled, or [...] / `...`) is kept (a "[" or "`" form is
// re-delimited with the configured quote); any other name is delimited as a whole, even
// when it merely starts with a quote. With `stopAtParenthesis`, only the part before the
// first "(" is the name and the rest ("(INTEGER, CHAR)") is appended as it stands.
// A configured quote character other than the double quote delimits every name with it.
String QuoteIdentifier(StringView name, bool stopAtParenthesis = false);

// The plain name of an SQL form: every delimited segment is replaced by its content (a
// doubled closing quote inside becomes one), characters outside quotes are kept as they
// are ("SCH"."T" gives SCH.T), an unclosed quote keeps the rest of the text. A name that
// does not start with a quote character is returned unchanged.
String UnquoteIdentifier(StringView name);

// Compares two names in SQL form by the identifiers they denote: leading blanks and tabs
// are skipped, quote characters that open or close a segment are ignored (a doubled quote
// inside a segment counts as one character), and a-z fold to upper case unless case-
// sensitive names are configured. Negative, zero or positive.
int CompareIdentifiers(StringView first, StringView second);
// The same with the case rule given (for callers that hold an options snapshot).
int CompareIdentifiers(StringView first, StringView second, bool caseSensitive);
// The same, but trailing blanks of either name are not a difference ("ID " equals "ID").
int CompareIdentifiersTrimmed(StringView first, StringView second);

// True when `name` is a plain upper-case ordinary identifier that needs no delimiters.
bool IsOrdinaryIdentifier(StringView name);

}  // namespace morvane
