/*
 * Builds case dictionaries from word lists and uses them to change the letter case of SQL text.
 * Load passes each accepted line to AddWord, which keys each spelling by its ASCII upper case, and
 * Find looks words up in any case. ChangeCase converts only words and host-variable names, and
 * title and camel case cut each run of letters into dictionary words through SplitLetters.
 * GetCaseDictionary loads a dictionary once per name and kind and shares it from a process-wide
 * cache.
 */
#include "core/sql/CaseDictionary.h"

#include <mutex>
#include <map>
#include <unistd.h>

#include "core/base/Files.h"
#include "core/sql/SqlLexemes.h"

namespace morvane {

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

void CCaseDictionary::AddWord(StringView word) {
  if (word.empty()) return;
  String key = ToUpperAscii(word);
  // m_nLongest grows even for a word already present; it caps the lengths SplitLetters tries.
  m_nLongest = std::max(m_nLongest, word.size());
  auto it = m_words.find(key);
  if (it == m_words.end()) {
    m_words.emplace(std::move(key), String(word));
  } else if (it->second != word && ToLowerAscii(word) == word) {
    it->second.assign(word);  // "mart" and "Mart": the common word wins
  }
}

// Lines end at "\r" or "\n", so a CRLF pair leaves an empty line, which is skipped. Only lines
// wholly of ASCII letters are added: "order." adds "order", "e-mail" is dropped. True once the
// file is read, even if no line was accepted.
bool CCaseDictionary::Load(const std::filesystem::path& file) {
  auto bytes = ReadWholeFile(file);
  if (!bytes) return false;
  const String text = Utf8ToUtf16(*bytes);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != u'\n' && text[j] != u'\r') ++j;
    StringView line = Trim(StringView(text).substr(i, j - i));
    if (!line.empty() && line.back() == u'.') line.remove_suffix(1);
    bool ok = !line.empty();
    for (char16_t c : line) ok = ok && IsLetter(c);
    if (ok) AddWord(line);
    i = j + 1;
  }
  return true;
}

const String* CCaseDictionary::Find(StringView word) const {
  auto it = m_words.find(ToUpperAscii(word));
  return it == m_words.end() ? nullptr : &it->second;
}

namespace {

// Splits a run of letters into dictionary words: the split whose words are fewest, and among
// those the one with the longest first words; letters no word covers form one part each run.
void SplitLetters(StringView run, const CCaseDictionary* standard, const CCaseDictionary* user, String& out) {
  const std::size_t n = run.size();
  std::size_t longest = 0;
  if (standard) longest = std::max(longest, standard->LongestWord());
  if (user) longest = std::max(longest, user->LongestWord());
  // The user dictionary is asked first, so its spelling overrides the standard one.
  auto find = [&](StringView w) -> const String* {
    if (user)
      if (const String* s = user->Find(w)) return s;
    if (standard)
      if (const String* s = standard->Find(w)) return s;
    return nullptr;
  };
  // cost[i]: (unknown letters, parts) of the best split of run[i..]; next[i]: end of its first part.
  struct TCost {
    std::size_t unknown, parts;
  };
  // For "ORDERID" with the words ORDER and ID, cost[5] becomes (0,1) for "ID" and cost[0] becomes
  // (0,2) with next[0]=5, printed as "OrderId".
  std::vector<TCost> cost(n + 1, {0, 0});
  std::vector<std::size_t> next(n + 1, n);
  std::vector<bool> known(n + 1, false);
  // Filled from the right, cost[n] being the empty split. Letter i alone as unknown is the
  // fallback; each length from the longest word down to two is then tried, and a word wins only
  // with fewer unknown letters, or as many in fewer parts, so ties keep the longest word.
  for (std::size_t i = n; i-- > 0;) {
    TCost best{cost[i + 1].unknown + 1, cost[i + 1].parts + 1};
    std::size_t bestEnd = i + 1;
    bool bestKnown = false;
    const std::size_t maxLen = std::min(longest, n - i);
    for (std::size_t len = maxLen; len >= 2; --len) {  // one-letter words ("a", "I") only as a last resort
      if (!find(run.substr(i, len))) continue;
      TCost c{cost[i + len].unknown, cost[i + len].parts + 1};
      if (c.unknown < best.unknown || (c.unknown == best.unknown && c.parts < best.parts)) {
        best = c;
        bestEnd = i + len;
        bestKnown = true;
      }
    }
    cost[i] = best;
    next[i] = bestEnd;
    known[i] = bestKnown;
  }
  std::size_t i = 0;
  while (i < n) {
    // A stored spelling with a capital after its first letter is kept, with only its first letter
    // raised; otherwise the part becomes one capital and lower case letters.
    if (known[i]) {
      const StringView part = run.substr(i, next[i] - i);
      const String* spelling = find(part);
      bool inner = false;
      for (std::size_t k = 1; spelling && k < spelling->size(); ++k) inner = inner || ((*spelling)[k] >= u'A' && (*spelling)[k] <= u'Z');
      if (inner) {
        out.append(*spelling);
        out[out.size() - part.size()] = ToUpperAscii(out[out.size() - part.size()]);
      } else {
        out.push_back(ToUpperAscii(part[0]));
        out.append(ToLowerAscii(part.substr(1)));
      }
      i = next[i];
    } else {
      // A run of letters no word covers: one part.
      std::size_t j = i;
      while (j < n && !known[j]) ++j;
      // Adjacent letters where no word starts form one capitalised part: "XQZORDER" with only
      // ORDER known gives "XqzOrder".
      const StringView part = run.substr(i, j - i);
      out.push_back(ToUpperAscii(part[0]));
      out.append(ToLowerAscii(part.substr(1)));
      i = j;
    }
  }
}

}  // namespace

// Any character other than an ASCII letter is copied unchanged and ends the run, so "ORDER_ID2" is
// cased as the runs "ORDER" and "ID", giving e.g. "Order_Id2".
String TitleCaseWord(StringView word, const CCaseDictionary* standard, const CCaseDictionary* user) {
  String out;
  out.reserve(word.size());
  std::size_t i = 0;
  while (i < word.size()) {
    if (!IsLetter(word[i])) {
      out.push_back(word[i++]);
      continue;
    }
    std::size_t j = i;
    while (j < word.size() && IsLetter(word[j])) ++j;
    SplitLetters(word.substr(i, j - i), standard, user, out);
    i = j;
  }
  return out;
}

// Camel case lowers the first ASCII letter of the title case, so "_ORDERID" can give "_orderId";
// kCaseNone and unknown codes return the word as it is.
String ChangeWordCase(StringView word, int code, const CCaseDictionary* standard, const CCaseDictionary* user) {
  switch (code) {
    case kCaseLower: return ToLowerAscii(word);
    case kCaseUpper: return ToUpperAscii(word);
    case kCaseTitle: return TitleCaseWord(word, standard, user);
    case kCaseCamel: {
      String s = TitleCaseWord(word, standard, user);
      for (char16_t& c : s) {
        if (IsLetter(c)) {
          c = ToLowerAscii(c);
          break;
        }
      }
      return s;
    }
    default: return String(word);
  }
}

// Gaps between lexemes and every other kind of lexeme are copied unchanged. For ":ORDERID" the
// colon stays and the name is converted; a lone ":" or a double-quoted name after it is copied as
// is.
String ChangeCase(StringView text, int code, const CCaseDictionary* standard, const CCaseDictionary* user,
                  StringView lineComment, StringView blockComment) {
  if (code == kCaseNone) return String(text);
  String out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (const TSqlLexeme& lx : ReadSqlLexemes(text, lineComment, blockComment)) {
    out.append(text.substr(pos, lx.nStart - pos));
    if (lx.eKind == TSqlLexeme::kWord) {
      out.append(ChangeWordCase(lx.Text(text), code, standard, user));
    } else if (lx.eKind == TSqlLexeme::kHostVariable && lx.nEnd > lx.nStart + 1 && text[lx.nStart + 1] != u'"') {
      out.push_back(u':');
      out.append(ChangeWordCase(text.substr(lx.nStart + 1, lx.nEnd - lx.nStart - 1), code, standard, user));
    } else {
      out.append(lx.Text(text));
    }
    pos = lx.nEnd;
  }
  out.append(text.substr(pos));
  return out;
}

// When /proc/self/exe cannot be read the result is an empty path; for /opt/x/bin/prog it is
// /opt/x/share/morvane.
std::filesystem::path ProgramDataDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "share" / "morvane";
}

// Entries are keyed by name and kind and never removed, so a missing or unreadable list stays an
// empty dictionary for the whole process. The lock is held during the load, so a second caller for
// the same name waits and shares the result. An absolute name is used as it stands; an empty name
// yields an empty dictionary.
std::shared_ptr<const CCaseDictionary> GetCaseDictionary(StringView name, bool bUser) {
  static std::mutex mutex;
  static std::map<std::pair<String, bool>, std::shared_ptr<const CCaseDictionary>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(String(name), bUser);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto dict = std::make_shared<CCaseDictionary>();
  std::filesystem::path path(Utf16ToUtf8(name));
  if (!name.empty() && path.is_relative()) path = (bUser ? UserConfigHome() / "morvane" : ProgramDataDir()) / path;
  if (!name.empty()) dict->Load(path);  // a missing list leaves the dictionary empty
  cache.emplace(key, dict);
  return dict;
}

}  // namespace morvane
