// morvane-cli split end to end: offsets of the text as read (CR LF kept, UTF-16 files),
// JSON escaping, the terminator option and errors. (It runs with the targets that build
// morvane-cli first; it needs no database.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/db/CliRun.h"
#include "support/TestEnv.h"

namespace morvane::test {
namespace {

std::string WriteScript(const CTempDir& dir, const std::string& name, const std::string& bytes) {
  const auto path = dir.Path() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(CliSplitTest, PrintsOneJsonLinePerStatement) {
  CTempDir dir;
  const auto file = WriteScript(dir, "a.sql",
                                "/*c*/SELECT 'a\"b\\c' FROM T;\r\n"
                                "!ls\r\n"
                                "-- x\r\nRUNSTATS ON TABLE A.B;\r\n"
                                "INSERT INTO T VALUES ('\xc3\xa9\t');\r\n");
  const auto r = RunCli({"split", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"start\":0,\"end\":26,\"kind\":\"query\",\"text\":\"/*c*/SELECT 'a\\\"b\\\\c' FROM T\"}\n"
            "{\"start\":29,\"end\":32,\"kind\":\"shell\",\"text\":\"!ls\"}\n"
            "{\"start\":34,\"end\":61,\"kind\":\"command-line\",\"text\":\"-- x\\r\\nRUNSTATS ON TABLE A.B\"}\n"
            "{\"start\":64,\"end\":91,\"kind\":\"update\",\"text\":\"INSERT INTO T VALUES ('\xc3\xa9\\t')\"}\n");
}

TEST(CliSplitTest, ReadsUtf16AndTakesTheTerminator) {
  CTempDir dir;
  // UTF-16 LE with a byte-order mark: "VALUES '\U0001F600'@\nDROP TABLE X@"
  const std::u16string text = u"VALUES '\U0001F600'@\nDROP TABLE X@";
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xff));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  const auto file = WriteScript(dir, "u.sql", bytes);
  const auto r = RunCli({"split", "--terminator", "@", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"start\":0,\"end\":11,\"kind\":\"query\",\"text\":\"VALUES '\xf0\x9f\x98\x80'\"}\n"
            "{\"start\":13,\"end\":25,\"kind\":\"schema-change\",\"text\":\"DROP TABLE X\"}\n");
}

TEST(CliSplitTest, ReportsErrors) {
  auto r = RunCli({"split", "/nonexistent/dir/x.sql"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("x.sql"), std::string::npos);
  r = RunCli({"split", "--bogus"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Usage"), std::string::npos);
  r = RunCli({"split", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("schema-change"), std::string::npos);
}

}  // namespace
}  // namespace morvane::test
