// The identifier-case dictionary: what is learnt and what a re-cased statement keeps.
#include <gtest/gtest.h>

#include "core/sql/IdentifierCase.h"

namespace morvane {
namespace {

// CustId comes before custid in the first text, so "CustId" is kept, and the later CUSTID does not
// replace it. ORDERID, which has no lower-case letter, is not recorded, and neither are keywords,
// host variables, quoted names, literals, comment words or the word after PRINT.
TEST(IdentifierCase, LearnsOrdinaryIdentifiersWithLowerCaseOnlyAndTheFirstSpellingWins) {
  CIdentifierCase dictionary;
  dictionary.Learn(u"select CustId, custid, :hostVar, \"quotedName\", 'Literal', Region /* blockWord */ -- lineWord\n"
                   u"from Sales.Orders where ORDERID = 1 PRINT PrintedWord");
  dictionary.Learn(u"SELECT CUSTID, RegionName FROM T");
  struct TCase {
    const char16_t* word;
    const char16_t* spelling;  // null: not recorded
  } cases[] = {
      {u"CUSTID", u"CustId"},  {u"region", u"Region"}, {u"SALES", u"Sales"},     {u"orders", u"Orders"},
      {u"REGIONNAME", u"RegionName"}, {u"ORDERID", nullptr}, {u"select", nullptr}, {u"hostvar", nullptr},
      {u"quotedname", nullptr}, {u"literal", nullptr},  {u"blockword", nullptr},   {u"lineword", nullptr},
      {u"printedword", nullptr},
  };
  for (const auto& c : cases) {
    // Find takes the word in any case and returns null for a word that was never recorded.
    const String* found = dictionary.Find(c.word);
    if (c.spelling) {
      ASSERT_NE(found, nullptr) << Utf16ToUtf8(c.word);
      EXPECT_EQ(*found, c.spelling);
    } else {
      EXPECT_EQ(found, nullptr) << Utf16ToUtf8(c.word);
    }
  }
  dictionary.Clear();
  EXPECT_EQ(dictionary.Size(), 0u);
}

TEST(IdentifierCase, ApplyChangesWordsOnlyAndKeepsTheLength) {
  CIdentifierCase dictionary;
  dictionary.Learn(u"SELECT OrderId FROM Orders");
  const StringView statement =
      u"create table ORDERS (ORDERID int, NOTE varchar(10) default 'ORDERS' /* ORDERS */, \"ORDERS\" int) -- ORDERS";
  // With 2, keywords and types come out upper-case (CREATE, INT, DEFAULT), and learnt words take
  // their learnt spelling (Orders, OrderId). NOTE was never learnt and stays as written, as do the
  // literal, the quoted name and both comments.
  const String upper = dictionary.Apply(statement, 2);
  EXPECT_EQ(upper,
            u"CREATE TABLE Orders (OrderId INT, NOTE VARCHAR(10) DEFAULT 'ORDERS' /* ORDERS */, \"ORDERS\" INT) -- ORDERS");
  // Only letter case changes, so the length is kept.
  EXPECT_EQ(upper.size(), statement.size());
  // With 0, keywords keep the input's case, while learnt identifiers are still re-spelled.
  EXPECT_EQ(dictionary.Apply(statement, 0),
            u"create table Orders (OrderId int, NOTE varchar(10) default 'ORDERS' /* ORDERS */, \"ORDERS\" int) -- ORDERS");
}

}  // namespace
}  // namespace morvane
