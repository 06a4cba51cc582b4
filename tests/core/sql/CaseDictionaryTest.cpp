// Case conversion and the case dictionaries, with the generated standard dictionary.
#include <gtest/gtest.h>

#include <fstream>

#include "core/sql/CaseDictionary.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

// Converting to UTF-8 lets EXPECT_EQ compare with plain char literals and print readable failures.
std::string U8(StringView s) { return Utf16ToUtf8(s); }

TEST(CaseDictionaryTest, ChangeCaseSkipsQuotedTextAndComments) {
  // Identifiers in double quotes, strings in single quotes and both comment kinds must keep their
  // case, while keywords, names and the host variable after ":" change.
  const StringView text = u"select \"Col\", 'Mixed Text', :hostVar from tab -- Comment\n/* Block */ where x";
  EXPECT_EQ(U8(ChangeCase(text, kCaseUpper)),
            "SELECT \"Col\", 'Mixed Text', :HOSTVAR FROM TAB -- Comment\n/* Block */ WHERE X");
  EXPECT_EQ(U8(ChangeCase(text, kCaseNone)), U8(text));
}

TEST(CaseDictionaryTest, TitleAndCamelCaseSplitIntoDictionaryWords) {
  CCaseDictionary standard, user;
  // "or" and "der" are also present, yet "ORDER" is expected as "Order", so the longer dictionary
  // word must win the split.
  for (StringView w : {u"customer", u"order", u"custom", u"id", u"date", u"or", u"der"}) standard.AddWord(w);
  // A user word with an inner capital; its stored spelling is kept in the output.
  user.AddWord(u"McKay");
  const struct {
    const char16_t* word;
    int code;
    const char* expected;
  } cases[] = {
      {u"CUSTOMERORDERID", kCaseTitle, "CustomerOrderId"},
      {u"customer_order_date2", kCaseTitle, "Customer_Order_Date2"},
      {u"CUSTOMERORDERID", kCaseCamel, "customerOrderId"},
      {u"XYZCUSTOMER", kCaseTitle, "XyzCustomer"},  // letters no word covers form one part
      {u"MCKAYORDER", kCaseTitle, "McKayOrder"},     // the dictionary's inner capitals
      {u"Mixed", kCaseLower, "mixed"},
  };
  // The expected text doubles as the failure message, naming the case that broke.
  for (const auto& c : cases) EXPECT_EQ(U8(ChangeWordCase(c.word, c.code, &standard, &user)), c.expected) << c.expected;
}

TEST(CaseDictionaryTest, LoadsWordListsAndIgnoresOtherLines) {
  test::CTempDir dir;
  const auto file = dir.Path() / "User.dic";
  // Of these six lines only three are taken as words. The test checks "Alpha", stored without its
  // period, and "gamma", whose line ends in CR LF.
  std::ofstream(file) << "Alpha.\nbeta\nit's\nna\xC3\xAFve\n\ngamma\r\n";
  CCaseDictionary d;
  ASSERT_TRUE(d.Load(file));
  EXPECT_EQ(d.Size(), 3u);
  // Lookups ignore case and return the spelling as stored.
  ASSERT_NE(d.Find(u"ALPHA"), nullptr);
  EXPECT_EQ(U8(*d.Find(u"alpha")), "Alpha");
  EXPECT_NE(d.Find(u"gamma"), nullptr);
  // A file that does not exist makes Load return false.
  EXPECT_FALSE(d.Load(dir.Path() / "missing.dic"));
}

TEST(CaseDictionaryTest, GeneratedStandardDictionary) {
  const auto file = test::BinaryDir() / "share" / "morvane" / "Standard.dic";
  // Skips rather than fails when the build did not generate the dictionary.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "Standard.dic was not generated in " << file;
  CCaseDictionary d;
  ASSERT_TRUE(d.Load(file));
  EXPECT_GT(d.Size(), 50000u);
  // A word with an apostrophe is expected to be absent from the list.
  EXPECT_EQ(d.Find(u"apple's"), nullptr);
  EXPECT_EQ(U8(ChangeWordCase(u"EMPLOYEENUMBER", kCaseTitle, &d, nullptr)), "EmployeeNumber");
  // In camel case the first underscore-separated part is lowered whole, and later parts are
  // capitalised.
  EXPECT_EQ(U8(ChangeWordCase(u"SYSIBM_TABLESPACE", kCaseCamel, &d, nullptr)), "sysibm_Tablespace");
}

}  // namespace
}  // namespace morvane
