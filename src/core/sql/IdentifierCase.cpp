/*
 * Records the first mixed-case spelling of each identifier that is not a keyword, taken from a
 * statement's word lexemes, and writes statements back with those spellings and with keywords in a
 * chosen case. Learn and Apply each accept lexemes already read or read them with ReadSqlLexemes
 * first. m_words, keyed by the ASCII upper-cased word, is the only state shared between them, so
 * Apply respells an identifier only after some Learn call has seen it.
 */
#include "core/sql/IdentifierCase.h"

#include "core/sql/CaseDictionary.h"
#include "core/sql/KeywordDictionary.h"
#include "core/sql/SqlLexemes.h"

namespace morvane {

namespace {

// Only ASCII a to z count, so a word whose only lower-case letters lie outside ASCII is treated as
// having none and is never learnt.
bool HasLowerCase(StringView word) {
  for (char16_t c : word)
    if (c >= u'a' && c <= u'z') return true;
  return false;
}

bool StartsLikeIdentifier(StringView word) {
  if (word.empty()) return false;
  const char16_t c = word[0];
  // Any code unit from 0x80 up counts as a start, so non-ASCII identifiers qualify, while a word
  // starting with a digit or a colon is rejected.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}

}  // namespace

bool CIdentifierCase::IsKeyword(StringView word) {
  const TKeyword* entry = GetDb2Keywords().FindKeyword(word);
  if (!entry) return false;
  const int k = entry->Kind();
  return k == TKeyword::kKeyword || k == TKeyword::kFunctionKeyword || k == TKeyword::kDataType ||
         k == TKeyword::kContextWord;
}

void CIdentifierCase::Learn(StringView statement, StringView lineComment, StringView blockComment) {
  Learn(statement, ReadSqlLexemes(statement, lineComment, blockComment));
}

void CIdentifierCase::Learn(StringView statement, const std::vector<TSqlLexeme>& lexemes) {
  for (const TSqlLexeme& lx : lexemes) {
    if (lx.eKind != TSqlLexeme::kWord) continue;
    const StringView word = lx.Text(statement);
    // break, not continue: every word after ECHO or PRINT in the same statement goes unrecorded,
    // SQL included.
    if (EqualsNoCase(word, u"ECHO") || EqualsNoCase(word, u"PRINT")) break;
    if (!StartsLikeIdentifier(word) || !HasLowerCase(word) || IsKeyword(word)) continue;
    // try_emplace leaves an existing key untouched, so learning CustomerId and then customerID
    // keeps CustomerId under the key CUSTOMERID.
    m_words.try_emplace(ToUpperAscii(word), word);
  }
}

const String* CIdentifierCase::Find(StringView word) const {
  const auto it = m_words.find(ToUpperAscii(word));
  return it == m_words.end() ? nullptr : &it->second;
}

String CIdentifierCase::Apply(StringView statement, int keywordCase, const CCaseDictionary* standard,
                              const CCaseDictionary* user, StringView lineComment, StringView blockComment) const {
  return Apply(statement, ReadSqlLexemes(statement, lineComment, blockComment), keywordCase, standard, user);
}

String CIdentifierCase::Apply(StringView statement, const std::vector<TSqlLexeme>& lexemes, int keywordCase,
                              const CCaseDictionary* standard, const CCaseDictionary* user) const {
  String out;
  out.reserve(statement.size());
  std::size_t pos = 0;
  for (const TSqlLexeme& lx : lexemes) {
    // Copies the text between lexemes verbatim; this needs the lexemes in text order and not
    // overlapping.
    out.append(statement.substr(pos, lx.nStart - pos));
    const StringView text = lx.Text(statement);
    const String* spelling = nullptr;
    if (lx.eKind != TSqlLexeme::kWord || !StartsLikeIdentifier(text)) {
      out.append(text);
    } else if (!m_words.empty() && (spelling = Find(text)) != nullptr) {
      // Keywords are never recorded: a known spelling is an identifier's.
      out.append(*spelling);
    } else if ((keywordCase == kCaseUpper && !HasLowerCase(text)) || keywordCase == kCaseNone) {
      out.append(text);  // already in the keyword case, whatever it is
    } else if (IsKeyword(text)) {
      // Title and camel case take the dictionary's own spelling of a keyword, as the formatter does.
      const TKeyword* entry = GetDb2Keywords().FindKeyword(text);
      // Camel case example: CURRENT_SCHEMA finds the entry Current_Schema and becomes
      // current_Schema.
      if ((keywordCase == kCaseTitle || keywordCase == kCaseCamel) && entry && entry->strWord.size() == text.size()) {
        String spelled = entry->strWord;
        if (keywordCase == kCaseCamel && !spelled.empty()) spelled[0] = ToLowerAscii(spelled[0]);
        out.append(spelled);
      } else {
        out.append(ChangeWordCase(text, keywordCase, standard, user));
      }
    } else {
      out.append(text);
    }
    pos = lx.nEnd;
  }
  // Appends whatever follows the last lexeme, or the whole statement when there are no lexemes.
  out.append(statement.substr(pos));
  return out;
}

}  // namespace morvane
