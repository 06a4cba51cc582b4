// Named parameters: positions and hints, substitution as literals, NULL in conditions and in
// SET lists, exact decimals, and values that do not convert.
#include <gtest/gtest.h>

#include <string>

#include "core/db/DB2Database.h"
#include "core/exec/QueryParameters.h"

namespace morvane {
namespace {

// Converts to UTF-8 so that gtest prints failing values readably.
std::string U8(StringView s) { return Utf16ToUtf8(s); }

// m_params is built from m_db, and m_db is declared first so it exists before m_params uses it.
// The date tests change m_db's options and m_params follows them.
class QueryParametersTest : public ::testing::Test {
 protected:
  CDB2Database m_db;
  TQueryParameters m_params{m_db};
};

// "?" gets no named entry but still counts a position, so :qty is 2 and :Name is 3. The ':no'
// literal and the "-- :nor" comment hold no markers. The block comment after :qty supplies type
// INTEGER and value 10. An entry without a hint has type "?".
TEST_F(QueryParametersTest, ScanCountsMarkersAndReadsHints) {
  const String sql = u"SELECT * FROM T WHERE A = ? AND B = :qty/*INTEGER, 10*/ AND C=:Name AND D = ':no' -- :nor\n";
  m_params.Scan(sql);
  ASSERT_EQ(m_params.Count(), 2u);
  auto& qty = m_params.At(0);
  EXPECT_EQ(U8(qty.GetField(TQueryParameters::kName)), ":qty");
  EXPECT_EQ(qty.nPosition, 2);
  EXPECT_EQ(U8(qty.GetField(TQueryParameters::kType)), "INTEGER");
  EXPECT_EQ(U8(qty.GetField(TQueryParameters::kValue)), "10");
  auto& name = m_params.At(1);
  EXPECT_EQ(name.nPosition, 3);
  EXPECT_EQ(U8(name.GetField(TQueryParameters::kType)), "?");
  // Names compare as identifiers; a second scan resets the positions.
  EXPECT_EQ(&m_params.Find(u":QTY"), &qty);
  // :qty is absent from this text, so its position becomes -1. :name matches the entry first seen
  // as :Name and is now at 1.
  m_params.Scan(u"VALUES :name");
  EXPECT_EQ(qty.nPosition, -1);
  EXPECT_EQ(name.nPosition, 1);
  // A type with a length list, and a line-comment hint.
  m_params.Scan(u"VALUES :price /*DECIMAL(10,2), 5.5*/, :label -- VARCHAR(10), a,b\n");
  // The type is written back with a blank after the comma. In the line-comment hint everything
  // after the first comma, "a,b", is the value, and it is quoted as a VARCHAR literal.
  EXPECT_EQ(U8(m_params.Find(u":price").GetField(TQueryParameters::kType)), "DECIMAL(10, 2)");
  EXPECT_EQ(U8(m_params.Find(u":price").GetField(TQueryParameters::kValue)), "5.5");
  EXPECT_EQ(U8(m_params.Find(u":label").GetField(TQueryParameters::kType)), "VARCHAR(10)");
  EXPECT_EQ(U8(m_params.Find(u":label").GetField(TQueryParameters::kValue)), "'a,b'");
  // A hint that does not convert leaves the entry as it was.

  m_params.Scan(u"VALUES :qty /* NOSUCHTYPE, x */");
  // Still INTEGER and 10 from the first scan, because the NOSUCHTYPE hint was refused.
  EXPECT_EQ(U8(qty.GetField(TQueryParameters::kType)), "INTEGER");
  EXPECT_EQ(U8(qty.GetField(TQueryParameters::kValue)), "10");
}

// Substitute puts each named value in place of its marker and drops the hint comment. O'Brien is
// quoted with the apostrophe doubled because of its VARCHAR type. :raw has no type set and goes in
// as written, and the quoted ':qty' is not a marker.
TEST_F(QueryParametersTest, SubstitutesLiteralsAndDropsHints) {
  const String sql = u"SELECT * FROM T WHERE B = :qty/*INTEGER, 10*/AND N = :who AND R = :raw, ':qty'";
  m_params.Scan(sql);
  auto& who = m_params.Find(u":who");
  ASSERT_TRUE(who.SetField(TQueryParameters::kType, u"VARCHAR(20)"));
  ASSERT_TRUE(who.SetField(TQueryParameters::kValue, u"O'Brien"));
  ASSERT_TRUE(m_params.Find(u":raw").SetField(TQueryParameters::kValue, u"CURRENT DATE"));
  EXPECT_EQ(U8(m_params.Substitute(sql)),
            "SELECT * FROM T WHERE B = 10 AND N = 'O''Brien' AND R = CURRENT DATE, ':qty'");
  // Without named parameters the text is unchanged.
  EXPECT_EQ(U8(m_params.Substitute(u"SELECT ':x' FROM T -- :y")), "SELECT ':x' FROM T -- :y");
  // The placeholder.
  ASSERT_TRUE(who.SetField(TQueryParameters::kValue, u"?"));
  // A value of "?" is written back as the plain parameter marker.
  EXPECT_EQ(U8(m_params.Substitute(u"VALUES :who")), "VALUES ?");
}

// Find hands back an entry even for a name that no Scan has seen. With the value NULL, in either
// case, "= :a" in a condition becomes IS NULL and "<>" becomes IS NOT NULL. Other comparisons, SET
// lists and SET CURRENT SCHEMA keep a plain NULL.
TEST_F(QueryParametersTest, NullIsANullTestOnlyInConditions) {
  ASSERT_TRUE(m_params.Find(u":a").SetField(TQueryParameters::kValue, u"null"));
  ASSERT_TRUE(m_params.Find(u":b").SetField(TQueryParameters::kValue, u"NULL"));
  const struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"SELECT * FROM T WHERE A = :a", "SELECT * FROM T WHERE A IS NULL"},
      {u"SELECT * FROM T WHERE A<>:a AND B >= :b", "SELECT * FROM T WHERE A IS NOT NULL AND B >= NULL"},
      {u"UPDATE T SET A = :a, B=:b WHERE C = :a", "UPDATE T SET A = NULL, B=NULL WHERE C IS NULL"},
      {u"MERGE INTO T USING S ON T.K = :a WHEN MATCHED THEN UPDATE SET V = :b",
       "MERGE INTO T USING S ON T.K IS NULL WHEN MATCHED THEN UPDATE SET V = NULL"},
      {u"SET CURRENT SCHEMA = :a", "SET CURRENT SCHEMA = NULL"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(m_params.Substitute(c.in)), c.out) << U8(c.in);
}

// A refused value makes SetField return false and leaves the earlier value as it was. DECIMAL
// keeps all 31 digits as text. INTEGER trims blanks and refuses 99999999999, which is out of
// range, as well as any trailing text.
TEST_F(QueryParametersTest, ConvertsValuesByType) {
  auto& d = m_params.Find(u":d");
  ASSERT_TRUE(d.SetField(TQueryParameters::kType, u"DECIMAL(31,10)"));
  // Exact: 31 digits do not survive a double.
  ASSERT_TRUE(d.SetField(TQueryParameters::kValue, u"123456789012345678901.0123456789"));
  EXPECT_EQ(U8(d.GetField(TQueryParameters::kValue)), "123456789012345678901.0123456789");
  EXPECT_FALSE(d.SetField(TQueryParameters::kValue, u"12a"));
  EXPECT_EQ(U8(d.GetField(TQueryParameters::kValue)), "123456789012345678901.0123456789");

  auto& i = m_params.Find(u":i");
  ASSERT_TRUE(i.SetField(TQueryParameters::kType, u"INTEGER"));
  EXPECT_TRUE(i.SetField(TQueryParameters::kValue, u" -42 "));
  EXPECT_EQ(U8(i.GetField(TQueryParameters::kValue)), "-42");
  EXPECT_FALSE(i.SetField(TQueryParameters::kValue, u"99999999999"));
  EXPECT_FALSE(i.SetField(TQueryParameters::kValue, u"1; DROP TABLE T"));
  EXPECT_EQ(U8(i.GetField(TQueryParameters::kValue)), "-42");

  auto& b = m_params.Find(u":b");
  ASSERT_TRUE(b.SetField(TQueryParameters::kType, u"BIGINT"));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the exact digits show that BIGINT
  // is not stored through a double.
  EXPECT_TRUE(b.SetField(TQueryParameters::kValue, u"9007199254740993"));
  EXPECT_EQ(U8(b.GetField(TQueryParameters::kValue)), "9007199254740993");

  // Dates and times in the display patterns (and DB2's own form); a bad day keeps the value.
  struct {
    const char16_t* type;
    const char16_t* text;
    const char* literal;  // nullptr: refused
  } const dates[] = {
      {u"DATE", u"2026-12-13", "'2026-12-13'"},
      {u"DATE", u" 2024-2-29 ", "'2024-02-29'"},
      {u"DATE", u"2023-02-29", nullptr},
      {u"DATE", u"13.12.2026x", nullptr},
      {u"TIME", u"23:59:58", "'23:59:58'"},
      {u"TIME", u"24:00:01", nullptr},
      {u"TIMESTAMP", u"2026-12-13-08.30.15", "'2026-12-13-08.30.15.000000'"},
      {u"TIMESTAMP", u"2026-12-13-08.30.15.123456", "'2026-12-13-08.30.15.123456'"},
      {u"TIMESTAMP", u"2026-12-13", "'2026-12-13-00.00.00.000000'"},
      {u"TIMESTAMP", u"2026-12-13-08.30.15.123456789", "'2026-12-13-08.30.15.123456789'"},
      {u"TIMESTAMP", u"yesterday", nullptr},
  };
  // Each row first sets "?", so a refused row must leave "?". 2024-2-29 is a leap day and is
  // zero-padded; 2023-02-29 and 24:00:01 are refused. Timestamps are padded to six fraction
  // digits, nine digits are kept, and a date alone reads as midnight.
  for (const auto& row : dates) {
    auto& e = m_params.Find(u":dt");
    ASSERT_TRUE(e.SetField(TQueryParameters::kType, row.type));
    ASSERT_TRUE(e.SetField(TQueryParameters::kValue, u"?"));
    EXPECT_EQ(e.SetField(TQueryParameters::kValue, row.text), row.literal != nullptr) << U8(row.text);
    EXPECT_EQ(U8(e.GetField(TQueryParameters::kValue)), row.literal ? row.literal : "?") << U8(row.text);
  }

  // Once the column is not nullable, NULL is refused. An unknown type is refused too, as is a name
  // without the leading colon.
  auto& n = m_params.Find(u":n");
  ASSERT_TRUE(n.SetField(TQueryParameters::kType, u"INTEGER"));
  n.column.m_bNullable = false;
  EXPECT_FALSE(n.SetField(TQueryParameters::kValue, u"NULL"));
  EXPECT_FALSE(n.SetField(TQueryParameters::kType, u"NOT A TYPE"));
  EXPECT_FALSE(n.SetField(TQueryParameters::kName, u"noColon"));
}

TEST_F(QueryParametersTest, DatesFollowTheDisplayPatterns) {
  // Copies the current options so that only the two patterns change.
  auto options = std::make_shared<TOptions>(m_db.Options());
  options->strDatePattern.assign(u"dd.mm.yyyy");
  options->strTimestampPattern.assign(u"dd.mm.yyyy hh:mm:ss");
  m_db.SetOptions(options);
  auto& d = m_params.Find(u":d");
  ASSERT_TRUE(d.SetField(TQueryParameters::kType, u"DATE"));
  ASSERT_TRUE(d.SetField(TQueryParameters::kValue, u"13.12.2026"));
  EXPECT_EQ(U8(d.GetField(TQueryParameters::kValue)), "'2026-12-13'");
  // November has 30 days, so 31.11.2026 is refused and the earlier '2026-12-13' stays. Accepted
  // input is always written in DB2's own form, whatever the pattern.
  EXPECT_FALSE(d.SetField(TQueryParameters::kValue, u"31.11.2026"));
  auto& t = m_params.Find(u":t");
  ASSERT_TRUE(t.SetField(TQueryParameters::kType, u"TIMESTAMP"));
  ASSERT_TRUE(t.SetField(TQueryParameters::kValue, u"13.12.2026 07:05:09"));
  EXPECT_EQ(U8(t.GetField(TQueryParameters::kValue)), "'2026-12-13-07.05.09.000000'");
}

}  // namespace
}  // namespace morvane
