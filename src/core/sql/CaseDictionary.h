// Letter case conversion of SQL words: lower, upper, title and camel case. Title and camel
// case split a word into the words of the standard and user dictionaries (plain word lists,
// one word a line), preferring the split with the longest dictionary words.
#pragma once

#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

enum ECaseCode : int { kCaseNone = 0, kCaseLower = 1, kCaseUpper = 2, kCaseTitle = 3, kCaseCamel = 4 };

class CCaseDictionary {
 public:
  // Adds the words of a word list (UTF-8, one word a line, a trailing full stop ignored, lines
  // with characters other than letters skipped). False when the file cannot be read.
  bool Load(const std::filesystem::path& file);
  void AddWord(StringView word);
  // The dictionary's spelling of `word` (any case), or null.
  const String* Find(StringView word) const;
  std::size_t Size() const { return m_words.size(); }
  std::size_t LongestWord() const { return m_nLongest; }

 private:
  std::unordered_map<String, String> m_words;  // upper-cased -> spelling
  std::size_t m_nLongest = 0;
};

// Title case of one word by the dictionaries (either may be null): "CUSTOMERORDERID" ->
// "CustomerOrderId"; digits and underscores separate parts.
String TitleCaseWord(StringView word, const CCaseDictionary* standard, const CCaseDictionary* user);

// Converts the case of the words of `text` by `code`, outside string literals, delimited
// identifiers and comments (`lineComment`/`blockComment` are the openers).
String ChangeCase(StringView text, int code, const CCaseDictionary* standard = nullptr,
                  const CCaseDictionary* user = nullptr, StringView lineComment = u"--",
                  StringView blockComment = u"/*");
// One word (no quoting involved).
String ChangeWordCase(StringView word, int code, const CCaseDictionary* standard, const CCaseDictionary* user);

// The folder of the program's data: "share/morvane" beside the executable's folder (the build
// tree's bin/../share/morvane and the installed prefix/bin/../share/morvane alike).
std::filesystem::path ProgramDataDir();

// The case dictionaries named by the options, loaded once per name and shared: a bare name is
// looked up in the program's data folder (standard) or the user's configuration folder (user).
std::shared_ptr<const CCaseDictionary> GetCaseDictionary(StringView name, bool bUser);

}  // namespace morvane
