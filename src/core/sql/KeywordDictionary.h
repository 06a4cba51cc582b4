// The keyword and function dictionary: for any word of DB2 SQL, whether it is a keyword, a
// keyword that can be called like a function, a built-in function or a data type, how the
// formatter lays it out, and next to which words it takes a different role.
//
// Entries are kept sorted by one comparator, the word compared after ASCII upper-casing (so
// "_" sorts after the letters); building and searching both use it. Entries are never removed,
// and a reference to an entry stays valid as long as its dictionary lives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

struct TKeyword;

// A neighbour with which a word takes (codes 1, 3) or does not take (codes 2, 4) its
// formatting role: codes 1 and 2 name the keyword before it, 3 and 4 the word after it.
struct TKeywordRelation {
  int nCode = 0;
  const TKeyword* pEntry = nullptr;
};

struct TKeyword {
  // Kinds (bits 0-3 of the flags).
  enum : int {
    kNoKind = 0,
    kContextWord = 1,      // takes the kind of the word after it (CURRENT, UNSIGNED)
    kFunctionKeyword = 2,  // keyword that can also be called like a function (LEFT, INSERT)
    kKeyword = 3,
    kFunction = 4,  // built-in function
    kDataType = 5,
  };
  static constexpr std::uint32_t kBuiltIn = 0x100000;  // from the built-in table

  String strWord;  // the display spelling ("AbsVal", "DayOfWeek_ISO")
  std::uint32_t nFlags = 0;
  std::vector<TKeywordRelation> relations;

  int Kind() const { return static_cast<int>(nFlags & 0xF); }
  // Formatter layout class: 1 block start, 2 CASE, 3 block end, 4 ELSEIF, 5 statement keyword,
  // 6 clause keyword setting the alignment column, 7 join word, 8 right-aligned clause keyword,
  // 9 right-aligned condition word.
  int LayoutClass() const { return static_cast<int>((nFlags >> 4) & 0xF); }
  // Line breaks: 1 before, 2 after, 3 both.
  int LineBreaks() const { return static_cast<int>((nFlags >> 8) & 0xF); }
  // The formatting context in which alone the attributes apply (0: any).
  int OnlyInContext() const { return static_cast<int>((nFlags >> 12) & 0xF); }
  // A formatting context in which they do not apply (0: none).
  int NotInContext() const { return static_cast<int>((nFlags >> 16) & 0xF); }
  bool IsBuiltIn() const { return (nFlags & kBuiltIn) != 0; }
};

// Spells a word from the signature list when the dictionary is built (the keyword-case option).
using TKeywordCaseConverter = std::function<String(StringView)>;

// The converters for case codes 0 (as listed), 1 (lower) and 2 (upper). Title and camel case
// (3, 4) need the formatter's case dictionaries: their converter comes from the formatter, and
// until it is given the words keep their listed spelling.
TKeywordCaseConverter KeywordCaseConverter(int nCaseCode);

class CKeywordDictionary {
 public:
  CKeywordDictionary() = default;
  CKeywordDictionary(const CKeywordDictionary&) = delete;
  CKeywordDictionary& operator=(const CKeywordDictionary&) = delete;

  // The DB2 dictionary: the built-in table, then the function signature list, whose words are
  // spelled with `convertCase` (as listed when empty).
  static std::unique_ptr<CKeywordDictionary> BuildDb2(const TKeywordCaseConverter& convertCase);

  // The one comparator for building and searching: negative, zero or positive.
  static int CompareWords(StringView a, StringView b) { return CompareNoCase(a, b); }

  // The entry for `word` (any case), or null.
  const TKeyword* FindKeyword(StringView word) const;

  // Sorted insert. When the word is already present (in any case) nothing is inserted and the
  // existing entry is returned with false, so the caller can use it.
  std::pair<TKeyword*, bool> InsertKeyword(TKeyword entry);

  // Every entry in sorted order.
  const std::vector<const TKeyword*>& Entries() const { return m_sorted; }
  std::size_t Size() const { return m_sorted.size(); }

  // Function signatures for parameter information, in list order ("SUBSTR(expression,
  // start[, length])"), and the one for a function name (any case; empty when none).
  const std::vector<String>& Signatures() const { return m_signatures; }
  StringView FindSignature(StringView function) const;

 private:
  std::size_t LowerBound(StringView folded) const;

  std::vector<std::unique_ptr<TKeyword>> m_storage;
  std::vector<const TKeyword*> m_sorted;
  std::vector<String> m_folded;  // upper-cased words, parallel to m_sorted
  std::vector<String> m_signatures;
};

// The process-wide DB2 dictionary, built on the first call (with that call's converter) and
// shared by every later caller; safe to call from any thread.
const CKeywordDictionary& GetDb2Keywords(const TKeywordCaseConverter& convertCase = {});

}  // namespace morvane
