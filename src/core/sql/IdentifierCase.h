// The identifier-case dictionary of generated scripts: the spelling in which ordinary
// identifiers were written (CustomerId, Orders), learnt from the statements a script writer
// appends, so that statements written later in upper case (CREATE TABLE ORDERS ...) can take the
// same spelling back.
//
// Only ordinary (undelimited) words that are not keywords of the DB2 dictionary count, and only
// spellings with a lower-case letter are worth recording; the first spelling seen wins. Strings,
// delimited identifiers, host variables and comments are never learnt and never changed.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

class CCaseDictionary;
struct TSqlLexeme;

class CIdentifierCase {
 public:
  // Records the identifiers of `statement` up to the first ECHO or PRINT word (whose free text
  // is no SQL). `lineComment` and `blockComment` are the script's comment openers.
  void Learn(StringView statement, StringView lineComment = u"--", StringView blockComment = u"/*");
  // The same over the statement's lexemes, read already.
  void Learn(StringView statement, const std::vector<TSqlLexeme>& lexemes);

  // `statement` with keywords in `keywordCase` (0 none, 1 lower, 2 upper, 3 title, 4 camel; the
  // case dictionaries serve title and camel case and may be null) and known identifiers in their
  // recorded spelling; everything else as it stands.
  String Apply(StringView statement, int keywordCase, const CCaseDictionary* standard = nullptr,
               const CCaseDictionary* user = nullptr, StringView lineComment = u"--",
               StringView blockComment = u"/*") const;
  // The same over the statement's lexemes, read already.
  String Apply(StringView statement, const std::vector<TSqlLexeme>& lexemes, int keywordCase,
               const CCaseDictionary* standard, const CCaseDictionary* user) const;

  // The recorded spelling of `word` (any case), or null.
  const String* Find(StringView word) const;
  std::size_t Size() const { return m_words.size(); }
  void Clear() { m_words.clear(); }

  // Whether `word` is a keyword (or data type, or a word that takes a keyword's role) of the DB2
  // dictionary; built-in function names are not: they are common column names.
  static bool IsKeyword(StringView word);

 private:
  std::unordered_map<String, String> m_words;  // upper-cased -> spelling
};

}  // namespace morvane
