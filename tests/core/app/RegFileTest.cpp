/*
 * Pins down ParseRegFile and WriteRegFile. ParseRegFile reads registry-export text into name/value
 * entries when the key path names one of the accepted program names passed in, and WriteRegFile
 * produces such text. Good cases compare every parsed entry. Bad cases check that parsing stops
 * with a message and a positive error line, while keeping the entries read before the fault. A
 * round trip checks that written output parses back to the same entries.
 */
#include <gtest/gtest.h>

#include "core/app/RegFile.h"

namespace morvane {
namespace {

// Header, blank line, parent key, blank line and the Settings key, all with CRLF endings; cases
// append entry lines to it.
const std::string kHead =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ostrelle]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Ostrelle\\Settings]\r\n";

struct TGoodCase {
  const char* name;
  std::string file;
  std::vector<TSettingEntry> expected;
  // Lets gtest print the case name instead of the raw file bytes.
  friend void PrintTo(const TGoodCase& c, std::ostream* os) { *os << c.name; }
};

class RegFileGoodTest : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(RegFileGoodTest, Reads) {
  const auto content = ParseRegFile(GetParam().file, {u"Ostrelle", u"Morvane"});
  EXPECT_TRUE(content.bOk) << "line " << content.nErrorLine << ": " << Utf16ToUtf8(content.strError);
  EXPECT_EQ(content.entries, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileGoodTest,
    ::testing::Values(
        TGoodCase{"all_three_types",
                  kHead + "\"Name\"=\"a \\\"quoted\\\" \\\\ text\"\r\n\"Count\"=dword:0000000a\r\n\"Blob\"=hex:01,ff,00\r\n",
                  {{u"Name", TSettingValue::Text(u"a \"quoted\" \\ text")},
                   {u"Count", TSettingValue::Integer(10)},
                   {u"Blob", TSettingValue::Bytes({1, 0xff, 0})}}},
        TGoodCase{"negative_dword", kHead + "\"ColorText\"=dword:fffffff8\n", {{u"ColorText", TSettingValue::Integer(-8)}}},
        TGoodCase{"hex_continued_over_lines", kHead + "\"B\"=hex:01,02,\\\r\n  03,04\r\n",
                  {{u"B", TSettingValue::Bytes({1, 2, 3, 4})}}},
        TGoodCase{"without_parent_key",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrelle\\Settings]\n\"X\"=\"1\"\n",
                  {{u"X", TSettingValue::Text(u"1")}}},
        TGoodCase{"own_store_key",
                  "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvane\\Settings]\n"
                  "\t\"X\"=dword:1   \n\n\n",
                  {{u"X", TSettingValue::Integer(1)}}},
        TGoodCase{"utf16_with_bom",
                  [] {
                    // Encodes the text as UTF-16 little endian behind the FF FE byte-order mark:
                    // low byte, then high byte of each code unit.
                    std::string s = "\xFF\xFE";
                    for (char16_t c : Utf8ToUtf16(kHead + "\"T\"=\"\xC3\xA9\"\r\n")) {
                      s.push_back(static_cast<char>(c & 0xFF));
                      s.push_back(static_cast<char>(c >> 8));
                    }
                    return s;
                  }(),
                  {{u"T", TSettingValue::Text(u"\u00E9")}}},
        TGoodCase{"eight_bit_text", kHead + "\"T\"=\"caf\xE9\"\n", {{u"T", TSettingValue::Text(u"caf\u00E9")}}},
        TGoodCase{"no_entries", kHead, {}}),
    [](const auto& info) { return info.param.name; });

struct TBadCase {
  const char* name;
  std::string file;
  // How many entries the parser must still return when it stops.
  std::size_t entriesBeforeError;
  friend void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.name; }
};

class RegFileBadTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(RegFileBadTest, StopsAtTheErrorKeepingWhatCameBefore) {
  const auto content = ParseRegFile(GetParam().file, {u"Ostrelle", u"Morvane"});
  EXPECT_FALSE(content.bOk);
  EXPECT_FALSE(content.strError.empty());
  EXPECT_GT(content.nErrorLine, 0);
  EXPECT_EQ(content.entries.size(), GetParam().entriesBeforeError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileBadTest,
    ::testing::Values(
        TBadCase{"wrong_header", "Windows Registry Editor Version 4.00\n\n", 0},
        TBadCase{"second_line_not_empty",
                 "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ostrelle\\Settings]\n", 0},
        TBadCase{"other_programs_key",
                 "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other\\Settings]\n\"A\"=\"1\"\n", 0},
        TBadCase{"unquoted_name", kHead + "\"A\"=\"1\"\nB=\"2\"\n", 1},
        TBadCase{"unknown_type", kHead + "\"A\"=dword:1\n\"B\"=qword:1\n", 1},
        TBadCase{"dword_too_long", kHead + "\"A\"=dword:123456789\n", 0},
        TBadCase{"dword_without_digits", kHead + "\"A\"=dword:\n", 0},
        TBadCase{"odd_hex_digit", kHead + "\"A\"=\"x\"\n\"B\"=\"y\"\n\"C\"=hex:01,2\n", 2},
        TBadCase{"junk_after_value", kHead + "\"A\"=\"1\" junk\n", 0},
        TBadCase{"string_not_closed", kHead + "\"A\"=\"1\n", 0},
        TBadCase{"hex_over_4096_bytes",
                 [] {
                   // One byte plus 4096 more makes 4097 bytes, one past 4096.
                   std::string s = kHead + "\"A\"=hex:00";
                   for (int i = 0; i < 4096; ++i) s += ",00";
                   return s + "\n";
                 }(),
                 0}),
    [](const auto& info) { return info.param.name; });

TEST(RegFileWriterTest, WhatIsWrittenReadsBackTheSame) {
  std::vector<std::uint8_t> big(100);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<TSettingEntry> entries = {
      {u"Text", TSettingValue::Text(u"quote \" backslash \\ line\nbreak \u4E2D")},
      {u"Empty", TSettingValue::Text(u"")},
      {u"Min", TSettingValue::Integer(INT32_MIN)},
      {u"Neg", TSettingValue::Integer(-1)},
      {u"Big", TSettingValue::Bytes(big)},
      {u"NoBytes", TSettingValue::Bytes({})},
  };
  const std::string text = WriteRegFile(entries, u"Morvane");
  const auto content = ParseRegFile(text, {u"Morvane"});
  ASSERT_TRUE(content.bOk) << "line " << content.nErrorLine << ": " << Utf16ToUtf8(content.strError);
  EXPECT_EQ(content.entries, entries);
  // INT32_MIN is written as its 32-bit pattern, and the writer uses LF line endings.
  EXPECT_NE(text.find("\"Min\"=dword:80000000\n"), std::string::npos);
}

}  // namespace
}  // namespace morvane
