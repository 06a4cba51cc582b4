/*
 * Checks the shared DB2 keyword dictionary that GetDb2Keywords returns. It covers the entry and
 * signature counts, the tally of entries per kind, the sort order, lookup in any letter case, each
 * entry's flags and relation links, and the signature strings. It also checks how a case converter
 * spells the entries added from the signature list, that inserting a duplicate is refused, and
 * that threads calling at the same time all get one instance. Most tests read the one built
 * dictionary; two build their own, with BuildDb2 or a fresh CKeywordDictionary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/sql/KeywordDictionary.h"

namespace morvane {
namespace {

const CKeywordDictionary& Dict() { return GetDb2Keywords(); }

TEST(KeywordDictionaryTest, HoldsTheTableAndTheFunctionsOnlyTheSignaturesName) {
  const auto& d = Dict();
  // 553 table entries (the misspelled duplicate of ASSOCIATE is not one) and five functions
  // that only the signature list names.
  EXPECT_EQ(d.Size(), 558u);
  EXPECT_EQ(d.Signatures().size(), 112u);
  // The array is indexed by Kind itself, so slot 0 stays unused. The ASSERTs on the range 1 to 5
  // keep the increment in bounds.
  int perKind[6] = {};
  int builtIn = 0;
  for (const TKeyword* k : d.Entries()) {
    ASSERT_GE(k->Kind(), 1);
    ASSERT_LE(k->Kind(), 5);
    ++perKind[k->Kind()];
    builtIn += k->IsBuiltIn();
  }
  // 558 entries minus the five words that only the signature list adds leaves the 553 built-in
  // ones.
  EXPECT_EQ(builtIn, 553);
  // The five per-kind counts add up to 558, the Size checked above, so every entry has a kind
  // between 1 and 5.
  EXPECT_EQ(perKind[1], 2);
  EXPECT_EQ(perKind[2], 10);
  EXPECT_EQ(perKind[3], 371);
  EXPECT_EQ(perKind[4], 143 + 5);
  EXPECT_EQ(perKind[5], 27);
  for (const char16_t* w : {u"DIFFERENCE", u"GETHINT", u"HASHEDVALUE", u"MULTIPLY_ALT", u"TIMESTAMPDIFF"}) {
    const TKeyword* k = d.FindKeyword(w);
    ASSERT_NE(k, nullptr) << Utf16ToUtf8(w);
    EXPECT_EQ(k->Kind(), TKeyword::kFunction);
    EXPECT_FALSE(k->IsBuiltIn());
    EXPECT_TRUE(k->relations.empty());
  }
  // Functions of the signature list that the table already has keep the table's entry.
  EXPECT_EQ(d.FindKeyword(u"REPEAT")->nFlags, 0x100312u);
  // Lookup ignores case, but the entry keeps the table's own spelling, "Abs".
  EXPECT_EQ(d.FindKeyword(u"abs")->strWord, u"Abs");
}

TEST(KeywordDictionaryTest, IsSortedByTheOneComparatorAndFindsAnyCase) {
  const auto& e = Dict().Entries();
  // A strict less-than between each pair of neighbours proves the entries are sorted by
  // CompareWords and that no two of them compare equal.
  for (std::size_t i = 1; i < e.size(); ++i)
    ASSERT_LT(CKeywordDictionary::CompareWords(e[i - 1]->strWord, e[i]->strWord), 0)
        << Utf16ToUtf8(e[i - 1]->strWord) << " / " << Utf16ToUtf8(e[i]->strWord);
  // "_" sorts after the letters.
  EXPECT_LT(CKeywordDictionary::CompareWords(u"RowSet", u"Row_Number"), 0);
  EXPECT_LT(CKeywordDictionary::CompareWords(u"DayOfWeek", u"DayOfWeek_ISO"), 0);
  for (const TKeyword* k : e) {
    // Each entry must be found from its all-lower and its all-upper form, and the very same
    // pointer must come back.
    ASSERT_EQ(Dict().FindKeyword(ToLowerAscii(k->strWord)), k);
    ASSERT_EQ(Dict().FindKeyword(ToUpperAscii(k->strWord)), k);
  }
  EXPECT_EQ(Dict().FindKeyword(u"select"), Dict().FindKeyword(u"Select"));
  // A longer word, an empty word and a 100-letter word must all miss.
  EXPECT_EQ(Dict().FindKeyword(u"SELECTS"), nullptr);
  EXPECT_EQ(Dict().FindKeyword(u""), nullptr);
  EXPECT_EQ(Dict().FindKeyword(String(100, u'A')), nullptr);
}

// The expected spelling, the flags word, and the relations as (code, related word) pairs in their
// stored order.
struct TEntryCase {
  const char16_t* word;
  std::uint32_t flags;
  std::vector<std::pair<int, const char16_t*>> relations;
};

TEST(KeywordDictionaryTest, CarriesFlagsAndRelations) {
  const std::vector<TEntryCase> cases = {
      {u"SQL", 0x100203, {{2, u"No"}, {4, u"Data"}}},
      {u"By", 0x100073, {{1, u"Order"}, {1, u"Group"}}},
      {u"Order", 0x10B183, {{2, u"No"}, {2, u"Cycle"}, {4, u"Of"}, {3, u"By"}}},
      {u"Drop", 0x100153, {{2, u"Grant"}, {2, u"Revoke"}, {2, u"On"}, {4, u"Primary"}, {4, u"Foreign"},
                           {4, u"Unique"}, {4, u"Check"}, {4, u"Constraint"}, {4, u"Column"},
                           {4, u"Restrict"}, {4, u"Materialized"}, {4, u"Query"}}},
      {u"Distinct", 0x100202, {{4, u"Row"}, {1, u"Select"}}},
      {u"Current", 0x100001, {}},
      {u"Left", 0x10A182, {}},
      {u"Varying", 0x100005, {}},
      {u"Zone", 0x100004, {}},
      {u"End-Exec", 0x100003, {}},
      // The statement keyword class belongs to the correctly spelled word.
      {u"Associate", 0x100153, {}},
  };
  for (const auto& c : cases) {
    const TKeyword* k = Dict().FindKeyword(c.word);
    ASSERT_NE(k, nullptr) << Utf16ToUtf8(c.word);
    EXPECT_EQ(k->strWord, c.word);
    EXPECT_EQ(k->nFlags, c.flags) << Utf16ToUtf8(c.word);
    ASSERT_EQ(k->relations.size(), c.relations.size()) << Utf16ToUtf8(c.word);
    for (std::size_t i = 0; i < c.relations.size(); ++i) {
      EXPECT_EQ(k->relations[i].nCode, c.relations[i].first);
      // The related entry is compared by pointer with the dictionary's own entry for that word, so
      // a relation must point into the dictionary itself.
      EXPECT_EQ(k->relations[i].pEntry, Dict().FindKeyword(c.relations[i].second));
    }
  }
  // The misspelled word has no entry of its own.
  EXPECT_EQ(Dict().FindKeyword(u"Assoicate"), nullptr);
  const TKeyword* order = Dict().FindKeyword(u"order");
  EXPECT_EQ(order->LayoutClass(), 8);
  EXPECT_EQ(order->LineBreaks(), 1);
  EXPECT_EQ(order->OnlyInContext(), 0xB);
  EXPECT_EQ(order->NotInContext(), 0);
}

TEST(KeywordDictionaryTest, SignaturesKeepTheirArgumentDescriptions) {
  const auto& s = Dict().Signatures();
  EXPECT_EQ(s.front(), u"ABS(numeric_expression)");
  EXPECT_EQ(s.back(), u"YEAR(date_expression)");
  EXPECT_EQ(Dict().FindSignature(u"substr"), u"SUBSTR(expression, start[, length])");
  EXPECT_EQ(Dict().FindSignature(u"Translate"),
            u"TRANSLATE(character_expression, [to_string_expression, from_string_expression[, pad_character]])");
  EXPECT_EQ(Dict().FindSignature(u"Application_ID"), u"APPLICATION_ID()");
  EXPECT_TRUE(Dict().FindSignature(u"SELECT").empty());
}

TEST(KeywordDictionaryTest, SignatureWordsFollowTheKeywordCase) {
  const auto lower = CKeywordDictionary::BuildDb2(KeywordCaseConverter(1));
  // KeywordCaseConverter(1) spells the words added from the signature list in lower case.
  EXPECT_EQ(lower->FindKeyword(u"DIFFERENCE")->strWord, u"difference");
  EXPECT_EQ(lower->FindKeyword(u"ABS")->strWord, u"Abs");  // table spellings are kept
  // An injected converter (the formatter's title case) spells the new entries.
  const auto title = CKeywordDictionary::BuildDb2([](StringView w) {
    String s = ToLowerAscii(w);
    if (!s.empty()) s[0] = ToUpperAscii(s[0]);
    return s;
  });
  ASSERT_NE(title->FindKeyword(u"gethint"), nullptr);
  EXPECT_EQ(title->FindKeyword(u"gethint")->strWord, u"Gethint");
  // The converter changes spelling only, never the set of entries.
  EXPECT_EQ(title->Size(), 558u);
  // With an empty converter, the added words keep the signature list's upper-case spelling.
  EXPECT_EQ(CKeywordDictionary::BuildDb2({})->FindKeyword(u"gethint")->strWord, u"GETHINT");
}

TEST(KeywordDictionaryTest, InsertRefusesDuplicatesInAnyCase) {
  CKeywordDictionary d;
  // InsertKeyword returns the entry and whether it was inserted. "MID" matches "Mid" in any case,
  // so the second call returns the existing entry with its flags left at 4. "Alpha" sorts before
  // "Mid" and lands at index 0.
  auto [a, insertedA] = d.InsertKeyword({u"Mid", 4, {}});
  auto [b, insertedB] = d.InsertKeyword({u"MID", 3, {}});
  auto [c, insertedC] = d.InsertKeyword({u"Alpha", 3, {}});
  EXPECT_TRUE(insertedA);
  EXPECT_FALSE(insertedB);
  EXPECT_TRUE(insertedC);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->nFlags, 4u);
  ASSERT_EQ(d.Size(), 2u);
  EXPECT_EQ(d.Entries()[0], c);
}

TEST(KeywordDictionaryTest, IsBuiltOnceForAllThreads) {
  // Eight threads ask for the dictionary at once. Each records the address only after a lookup
  // succeeds, so a null slot means that thread got an unusable dictionary. Every address must
  // equal the one the main thread gets.
  std::vector<const CKeywordDictionary*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      const auto& d = GetDb2Keywords();
      if (d.FindKeyword(u"select") != nullptr) seen[i] = &d;
    });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, &GetDb2Keywords());
  // A later caller's converter does not rebuild it.
  EXPECT_EQ(&GetDb2Keywords(KeywordCaseConverter(1)), &GetDb2Keywords());
}

}  // namespace
}  // namespace morvane
