// Values written as DB2 literals, for every C type a result-set value can have.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/Options.h"
#include "core/db/DB2Database.h"
#include "core/db/LiteralTestSupport.h"

namespace morvane::test {
namespace {

// Converts the UTF-16 literal to UTF-8 so it compares with the narrow expected strings and prints
// readably when an expectation fails.
std::string S(StringView text) { return Utf16ToUtf8(text); }

class DB2Literal : public ::testing::Test {
 protected:
  // Options are reset before and after every test, so a setting left by one test cannot change the
  // literals another test expects.
  void SetUp() override { COptions::Reset(); }
  void TearDown() override { COptions::Reset(); }
  std::string Literal(const COdbcColumn& value) { return S(CDB2Database().WriteLiteral(value)); }
};

// Quotes are doubled and each control character leaves the quotes as CHR(n) joined by ||, so \r\n
// alone has no quoted part at all, while an empty text is still ''.
TEST_F(DB2Literal, Text) {
  struct Case {
    const char16_t* text;
    const char* literal;
  } cases[] = {
      {u"", "''"},
      {u"plain", "'plain'"},
      {u"it's", "'it''s'"},
      {u"''", "''''''"},
      {u"a\tb", "'a' || CHR(9) || 'b'"},
      {u"\r\n", "CHR(13) || CHR(10)"},
      {u"line\n", "'line' || CHR(10)"},
      {u"\x1f'x", "CHR(31) || '''x'"},
      {u"caf\u00e9 \u4e2d", "'caf\u00e9 \u4e2d'"},
      {u"; DROP TABLE T; --", "'; DROP TABLE T; --'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Literal(TextValue(c.text)), c.literal) << c.literal;
  // An embedded NUL is a character of the value.
  EXPECT_EQ(Literal(TextValue(StringView(u"a\0b", 3))), "'a' || CHR(0) || 'b'");
  // Dates, times and long timestamps carried as text are quoted the same way.
  EXPECT_EQ(Literal(TextValue(u"2024-01-02-03.04.05.123456789012", SQL_TYPE_TIMESTAMP, 12)),
            "'2024-01-02-03.04.05.123456789012'");
  EXPECT_EQ(Literal(NullValue(SQL_VARCHAR)), "NULL");
  EXPECT_EQ(Literal(NullValue(SQL_INTEGER)), "NULL");
}

TEST_F(DB2Literal, Numbers) {
  // The minimum is built as -2147483647 - 1 because 2147483648 does not fit an int.
  EXPECT_EQ(Literal(TypedValue(SQL_INTEGER, SQL_C_LONG, std::int32_t(-2147483647 - 1))), "-2147483648");
  EXPECT_EQ(Literal(TypedValue(SQL_SMALLINT, SQL_C_LONG, std::int32_t(12))), "12");
  EXPECT_EQ(Literal(TypedValue(SQL_BIGINT, SQL_C_SBIGINT, std::int64_t(2147483648LL))), "2147483648");
  EXPECT_EQ(Literal(TypedValue(SQL_BIGINT, SQL_C_SBIGINT, std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(Literal(TypedValue(SQL_BIT, SQL_C_BIT, std::uint8_t(1))), "1");
  EXPECT_EQ(Literal(TypedValue(SQL_BIT, SQL_C_BIT, std::uint8_t(0))), "0");
  // Text for a bit column is pasted only when it is a number: "1" stays bare, "t" is quoted.
  EXPECT_EQ(Literal(TextValue(u"1", SQL_BIT)), "1");
  EXPECT_EQ(Literal(TextValue(u"t", SQL_BIT)), "'t'");
  EXPECT_EQ(Literal(TextValue(u"-17", SQL_INTEGER)), "-17");

  // Decimals as text (the driver's form: "." is the point) keep their exact digits and scale.
  struct Case {
    const char16_t* text;
    const char* literal;
  } decimals[] = {
      {u"1234567890123456789012345.678901", "1234567890123456789012345.678901"},
      {u"-0.50", "-0.50"},
      {u"0.10", "0.10"},
      {u"1,234,567.125", "1234567.125"},  // group separators dropped
      {u" 42 ", "42"},
      {u"123456789012345678901234567890123456789012", "123456789012345678901234567890123456789012"},
      {u"12abc", "'12abc'"},  // not a number: never pasted as it stands
      {u"1) OR (1=1", "'1) OR (1=1'"},
  };
  // Every case carries scale 6, yet "-0.50" keeps two digits: text decimals keep their own digits
  // rather than being padded to the column scale.
  for (const Case& c : decimals) EXPECT_EQ(Literal(TextValue(c.text, SQL_DECIMAL, 6)), c.literal) << c.literal;

  // A decimal read as a double: its scale's digits.
  EXPECT_EQ(Literal(TypedValue(SQL_DECIMAL, SQL_C_DOUBLE, 12.5, 2)), "12.50");
  EXPECT_EQ(Literal(TypedValue(SQL_DECIMAL, SQL_C_DOUBLE, -3.0, 0)), "-3");
}

// Each double must carry an exponent, parse back equal and keep its sign, so -0.0 stays negative;
// NaN and infinity are cast from text with DOUBLE('...').
TEST_F(DB2Literal, FloatingPointReadsBackAsTheSameDouble) {
  for (double d : {0.1, 1.0, -2.5, 1e300, 5e-324, 123456789.125, 1.0 / 3.0, -0.0}) {
    const std::string text = Literal(TypedValue(SQL_DOUBLE, SQL_C_DOUBLE, d));
    ASSERT_NE(text.find('E'), std::string::npos) << text << ": a floating-point constant";
    const auto back = ParseDouble(AsciiToUtf16(text));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, d) << text;
    EXPECT_EQ(std::signbit(*back), std::signbit(d)) << text;
  }
  EXPECT_EQ(Literal(TypedValue(SQL_DOUBLE, SQL_C_DOUBLE, std::nan(""))), "DOUBLE('NaN')");
  EXPECT_EQ(Literal(TypedValue(SQL_DOUBLE, SQL_C_DOUBLE, -HUGE_VAL)), "DOUBLE('-Infinity')");
  // Unlike a double value, text of a double column is written as plain digits: 1.5E10 gives
  // 15000000000.
  EXPECT_EQ(Literal(TextValue(u"1.5E10", SQL_DOUBLE)), "15000000000");
}

TEST_F(DB2Literal, DatesTimesAndTimestamps) {
  EXPECT_EQ(Literal(DateValue(2024, 2, 29)), "'2024-02-29'");
  EXPECT_EQ(Literal(DateValue(1, 1, 1)), "'0001-01-01'");
  EXPECT_EQ(Literal(TimeValue(7, 5, 9)), "'07:05:09'");
  // Timestamps use the DB2 form with '-' before the hour and '.' between time parts; the fraction
  // has at least six digits, so 0 gives .000000.
  EXPECT_EQ(Literal(TimestampValue(2024, 12, 31, 23, 59, 58, 123456000)), "'2024-12-31-23.59.58.123456'");
  EXPECT_EQ(Literal(TimestampValue(2024, 12, 31, 23, 59, 58, 0)), "'2024-12-31-23.59.58.000000'");
  // Every fraction digit the value has is kept.
  EXPECT_EQ(Literal(TimestampValue(2024, 1, 2, 3, 4, 5, 123456789)), "'2024-01-02-03.04.05.123456789'");
  EXPECT_EQ(Literal(TimestampValue(2024, 1, 2, 3, 4, 5, 1000)), "'2024-01-02-03.04.05.000001'");
  // Beyond six digits only the needed digits are kept: 1000 ns is .000001 but 1200 ns is .0000012.
  EXPECT_EQ(Literal(TimestampValue(2024, 1, 2, 3, 4, 5, 1200)), "'2024-01-02-03.04.05.0000012'");
}

TEST_F(DB2Literal, Binary) {
  // Long binary and the kSqlDb2Blob type are wrapped in BLOB(...); the plain binary types below
  // are bare X'' strings, the empty one included.
  EXPECT_EQ(Literal(BinaryValue({0x00, 0xAB, 0x10, 0xFF}, SQL_LONGVARBINARY)), "BLOB(X'00AB10FF')");
  EXPECT_EQ(Literal(BinaryValue({0x00, 0xAB}, kSqlDb2Blob)), "BLOB(X'00AB')");
  EXPECT_EQ(Literal(BinaryValue({0x41}, SQL_VARBINARY)), "X'41'");
  EXPECT_EQ(Literal(BinaryValue({0x41, 0x42}, SQL_BINARY)), "X'4142'");
  EXPECT_EQ(Literal(BinaryValue({}, SQL_VARBINARY)), "X''");
  // Binary carried as text: hexadecimal digits, a leading 0x dropped; anything else is quoted.
  EXPECT_EQ(Literal(TextValue(u"0x0aFF", SQL_VARBINARY)), "X'0AFF'");
  // Three hex digits cannot form whole bytes, so the text is quoted rather than written as X''.
  EXPECT_EQ(Literal(TextValue(u"0AF", SQL_VARBINARY)), "'0AF'");
  EXPECT_EQ(Literal(TextValue(u"zz'", SQL_BINARY)), "'zz'''");
}

}  // namespace
}  // namespace morvane::test
