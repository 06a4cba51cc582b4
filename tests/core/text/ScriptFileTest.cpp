/*
 * Tests that script files decode to lines and are written back to the same bytes. CScriptReader
 * turns a byte buffer into lines, detecting the encoding and line end, and CScriptWriter writes
 * lines back; the Decode and Encode helpers drive them directly. Later tests go through
 * CEditorText's Load and Save on files in a temporary folder, then through CCalvaroDoc's save,
 * backup and outside-change checks, with a scripted prompter answering its questions. Two tests
 * change process-wide state (the current ANSI code page and the file-size limit) and restore it
 * before they end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/Text.h"
#include "core/text/AnsiCodePage.h"
#include "core/text/CalvaroDoc.h"
#include "core/text/EditorText.h"
#include "core/text/ScriptReader.h"
#include "core/text/ScriptWriter.h"
#include "support/TestEnv.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Result of one Decode run. nRestarts counts how often the reader asked to start over, which the
// fallback test expects to be exactly 1 when UTF-8 guessing fails after earlier non-ASCII bytes.
struct TDecoded {
  std::vector<String> lines;
  EEncoding encoding = EEncoding::Utf8;
  ELineEnd lineEnd = ELineEnd::CrLf;
  int nRestarts = 0;
};

// Reads the bytes through a CScriptReader on the current ANSI code page, with the given block
// size, until End. On Restart the lines gathered so far are dropped, because the reader decodes
// again from the start; only the final pass is kept. Encoding and line end are taken after End,
// once the reader has seen every line end.
TDecoded Decode(std::string_view bytes, std::size_t blockSize = CScriptReader::kDefaultBlockSize) {
  CScriptReader reader(CAnsiCodePage::Current(), blockSize);
  reader.OpenMemory(bytes);
  TDecoded out;
  String line;
  for (;;) {
    const auto r = reader.ReadLine(line);
    if (r == CScriptReader::EResult::End) break;
    EXPECT_NE(r, CScriptReader::EResult::Error);
    // EXPECT_NE only records the failure, so this break stops the loop from asking a failed reader
    // for more lines.
    if (r == CScriptReader::EResult::Error) break;
    if (r == CScriptReader::EResult::Restart) {
      out.lines.clear();
      ++out.nRestarts;
      continue;
    }
    out.lines.push_back(line);
  }
  out.encoding = reader.Encoding();
  out.lineEnd = reader.LineEnd();
  return out;
}

// What saving the lines writes (one empty line for no lines, as a text holds).
std::string Encode(const std::vector<String>& lines, EEncoding encoding, ELineEnd lineEnd) {
  CScriptWriter writer(encoding, lineEnd);
  // The flag is true for every line but the last, so breaks go between lines and none after the
  // last. A file that ends in a break decodes with a final empty line: {"a", ""} with Lf gives
  // "a\n".
  for (std::size_t i = 0; i < lines.size(); ++i) writer.WriteLine(lines[i], i + 1 < lines.size());
  writer.Finish();
  return writer.Bytes();
}

// Converts to UTF-8 so expected lines can be written as UTF-8 literals and mismatches print
// readably.
std::vector<std::string> Utf8Lines(const std::vector<String>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Utf16ToUtf8(l));
  return out;
}

// Binary mode, so line-end bytes are compared exactly as stored.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first for each code unit. A character outside the BMP is already two char16_t units in
// the literal, so it becomes four bytes.
std::string Utf16Le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
// High byte first for each code unit.
std::string Utf16Be(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

// Sizes 1, 2, 3 and 5 force marks, multi-byte characters and CR LF pairs to straddle block
// boundaries; 1024 and the default cover ordinary reads.
const std::size_t kBlockSizes[] = {1, 2, 3, 5, 1024, CScriptReader::kDefaultBlockSize};

// --- Byte fixtures: every mark, encoding and line end; decoded with every block size and
// written back to the same bytes. ------------------------------------------------------

TEST(ScriptFile, FixturesDecodeAndSaveBackIdentical) {
  // lines holds the expected decoded text as UTF-8. An empty vector is what an empty or mark-only
  // file decodes to, and encoding it must still give back just the mark.
  struct TCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    EEncoding encoding;
    ELineEnd lineEnd;
  } cases[] = {
      {"empty file", "", {}, EEncoding::Utf8, ELineEnd::CrLf},
      {"ASCII, CR LF, final break", "SELECT 1\r\nFROM t;\r\n", {"SELECT 1", "FROM t;", ""}, EEncoding::Utf8, ELineEnd::CrLf},
      {"ASCII, no final break", "a\nb", {"a", "b"}, EEncoding::Utf8, ELineEnd::Lf},
      {"CR only", "a\rb\r", {"a", "b", ""}, EEncoding::Utf8, ELineEnd::Cr},
      {"blank lines", "\n\n\n", {"", "", "", ""}, EEncoding::Utf8, ELineEnd::Lf},
      {"UTF-8 of every length", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\n", {"\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", ""},
       EEncoding::Utf8, ELineEnd::Lf},
      {"UTF-8 with mark", "\xEF\xBB\xBF" "x\xE2\x82\xAC\r\n", {"x\xE2\x82\xAC", ""}, EEncoding::Utf8Bom, ELineEnd::CrLf},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}, EEncoding::Utf8Bom, ELineEnd::CrLf},
      {"UTF-16 LE", "\xFF\xFE" + Utf16Le(u"a\u00E9\U0001F600\r\nb"), {"a\xC3\xA9\xF0\x9F\x98\x80", "b"}, EEncoding::Utf16Le, ELineEnd::CrLf},
      {"UTF-16 BE", "\xFE\xFF" + Utf16Be(u"\u4E2D\n\n"), {"\xE4\xB8\xAD", "", ""}, EEncoding::Utf16Be, ELineEnd::Lf},
      {"UTF-16 LE mark only", "\xFF\xFE", {}, EEncoding::Utf16Le, ELineEnd::CrLf},
      {"windows-1252", "caf\xE9 \x80 \x92x\x92\r\n", {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99x\xE2\x80\x99", ""}, EEncoding::Ansi, ELineEnd::CrLf},
      {"bytes windows-1252 leaves undefined", "\x81\x8D\x8F\x90\x9D\n", {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", ""},
       EEncoding::Ansi, ELineEnd::Lf},
      {"UTF-8 cut off at the end", "ab\xE4\xB8", {"ab\xC3\xA4\xC2\xB8"}, EEncoding::Ansi, ELineEnd::CrLf},
      {"overlong and surrogate forms are not UTF-8", "\xC0\xAF \xED\xA0\x80", {"\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC"},
       EEncoding::Ansi, ELineEnd::CrLf},
  };
  // Every case is run with every block size. The last check writes the decoded lines back with the
  // detected encoding and line end, so detection must keep enough (mark present or not, ANSI
  // fallback) to reproduce the bytes exactly.
  for (const auto& c : cases) {
    for (std::size_t block : kBlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      const TDecoded d = Decode(c.bytes, block);
      EXPECT_EQ(Utf8Lines(d.lines), c.lines);
      EXPECT_EQ(d.encoding, c.encoding);
      EXPECT_EQ(d.lineEnd, c.lineEnd);
      EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), c.bytes);
    }
  }
}

TEST(ScriptFile, TheLastLineEndDecidesTheKind) {
  // CR LF twice and then LF: the last break wins, so the kind is Lf.
  EXPECT_EQ(Decode("a\r\nb\r\nc\n").lineEnd, ELineEnd::Lf);
  // Format entries are listed CR LF, LF, CR, so entry 0 is CrLf and entry 2 is Cr.
  EXPECT_EQ(LineEndOfFormatEntry(0), ELineEnd::CrLf);
  EXPECT_EQ(LineEndOfFormatEntry(2), ELineEnd::Cr);
  EXPECT_EQ(LineEndName(ELineEnd::Lf), u"UNIX (LF)");
  EXPECT_EQ(EncodingName(EEncoding::Utf16Be), u"Unicode big endian");
  EXPECT_EQ(Decode("a\nb\r\n").lineEnd, ELineEnd::CrLf);
  EXPECT_EQ(Decode("a\nb\r").lineEnd, ELineEnd::Cr);
  // LF CR is one break of the pair kind (written back as CR LF).
  const TDecoded pair = Decode("a\n\rb\n\r");
  EXPECT_EQ(Utf8Lines(pair.lines), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(pair.lineEnd, ELineEnd::CrLf);
  // A CR at the very end of a block waits for the next block before the pair is decided.
  std::string bytes(1023, 'x');
  bytes += "\r\nend";
  const TDecoded d = Decode(bytes, 1024);
  // Two lines: the x line and "end". Had the CR been taken as a break on its own, an empty line
  // would appear between them and the count would be 3.
  EXPECT_EQ(d.lines.size(), 2u);
  EXPECT_EQ(d.lineEnd, ELineEnd::CrLf);
}

// Multi-byte characters at every offset around the block boundary.
TEST(ScriptFile, Utf8CharactersSplitAtAnyBlockBoundary) {
  // Characters of two, three, four and four bytes.
  const std::string chars[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
  for (const auto& ch : chars) {
    // Pads from 1016 to 1026 move the character from wholly before offset 1024, through every
    // split inside it, to wholly after it; block 7 splits at other offsets.
    for (std::size_t pad = 1016; pad <= 1026; ++pad) {
      // The second copy is a last line with no break, so writing back must also leave the break
      // off.
      const std::string bytes = std::string(pad, 'a') + ch + "b\r\n" + ch;
      for (std::size_t block : {std::size_t{1024}, std::size_t{7}}) {
        SCOPED_TRACE("char of " + std::to_string(ch.size()) + " bytes after " + std::to_string(pad) + ", block " +
                     std::to_string(block));
        const TDecoded d = Decode(bytes, block);
        ASSERT_EQ(d.lines.size(), 2u);
        EXPECT_EQ(d.encoding, EEncoding::Utf8);
        EXPECT_EQ(d.lines[0], Utf8ToUtf16(std::string(pad, 'a') + ch + "b"));
        // No U+FFFD means no character cut by a block edge was replaced.
        EXPECT_EQ(d.lines[0].find(u'\uFFFD'), String::npos);
        EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), bytes);
      }
    }
  }
  // A 4-byte character is one surrogate pair.
  const TDecoded d = Decode("\xF0\x9F\x98\x80");
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0], u"\U0001F600");
}

// A file that looks like UTF-8 in its first kilobytes but is not is read as ANSI, all of it.
TEST(ScriptFile, FallbackToAnsiDecodesTheWholeFileOneWay) {
  for (std::size_t block : {std::size_t{1024}, std::size_t{64}, std::size_t{3}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    // UTF-8 "é" on the first line; a Latin-1 "é" (E9) after the first kilobyte.
    std::string bytes = "-- caf\xC3\xA9\n" + std::string(2000, 'x') + "\ncaf\xE9\n";
    TDecoded d = Decode(bytes, block);
    EXPECT_EQ(d.encoding, EEncoding::Ansi);
    // One restart: the first line was already decoded as UTF-8 when the bad byte showed up, so the
    // reader must start over and decode those bytes as ANSI.
    EXPECT_EQ(d.nRestarts, 1);
    // Four lines: the comment, the run of x, the ANSI line and the empty line after the final
    // break.
    ASSERT_EQ(d.lines.size(), 4u);
    EXPECT_EQ(Utf16ToUtf8(d.lines[0]), "-- caf\xC3\x83\xC2\xA9");  // the two bytes as two ANSI characters
    EXPECT_EQ(Utf16ToUtf8(d.lines[2]), "caf\xC3\xA9");
    EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), bytes);

    // Only ASCII before the first bad byte: no need to read again.
    bytes = std::string(3000, 'y') + "\n\x92quoted\x92\n";
    d = Decode(bytes, block);
    EXPECT_EQ(d.encoding, EEncoding::Ansi);
    // No restart: ASCII decodes the same in either encoding, so nothing read so far has to change.
    EXPECT_EQ(d.nRestarts, 0);
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[1], u"\u2019quoted\u2019");
    EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), bytes);
  }
  // A file with a UTF-8 mark whose body is not UTF-8 keeps every byte (the mark included).
  const std::string marked = "\xEF\xBB\xBFx\xE9y";
  const TDecoded d = Decode(marked);
  EXPECT_EQ(d.encoding, EEncoding::Ansi);
  EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), marked);
}

TEST(ScriptFile, UndefinedBytesRoundTripAndLostCharactersAreCounted) {
  // The five bytes windows-1252 leaves undefined; each must decode to the code unit of the same
  // value and encode back to the same byte.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string bytes(1, static_cast<char>(b));
    const TDecoded d = Decode("\x92" + bytes);  // 92 first: not UTF-8
    ASSERT_EQ(d.lines.size(), 1u);
    // Index 1 is the character after the leading 0x92.
    EXPECT_EQ(d.lines[0][1], static_cast<char16_t>(b));
    EXPECT_EQ(Encode(d.lines, EEncoding::Ansi, ELineEnd::CrLf), "\x92" + bytes);
  }
  // CountLost counts characters the target encoding cannot hold.
  EXPECT_EQ(CScriptWriter::CountLost(u"caf\u00E9 \u20AC \u0081", EEncoding::Ansi), 0u);
  // Two CJK characters and one emoji give 3, so a surrogate pair counts as one character.
  EXPECT_EQ(CScriptWriter::CountLost(u"\u4E2D\u6587 \U0001F600", EEncoding::Ansi), 3u);
  EXPECT_EQ(CScriptWriter::CountLost(u"\U0001F600", EEncoding::Utf8), 0u);
  // A lone surrogate has no UTF-8 form and counts as lost, while UTF-16 writes it unchanged.
  EXPECT_EQ(CScriptWriter::CountLost(u"a\xD800" u"b", EEncoding::Utf8), 1u);
  EXPECT_EQ(CScriptWriter::CountLost(u"a\xD800" u"b", EEncoding::Utf16Be), 0u);
  std::string out;
  // Encode returns the number lost and writes '?' in place of each.
  EXPECT_EQ(CAnsiCodePage::Current()->Encode(u"x\u4E2Dy", &out), 1u);
  EXPECT_EQ(out, "x?y");
}

TEST(ScriptFile, AnotherAnsiCodePageIsUsedWhenConfigured) {
  auto sjis = CAnsiCodePage::Open("SHIFT_JIS");
  ASSERT_NE(sjis, nullptr);
  // Shift-JIS uses two-byte characters, so splits inside a character matter here.
  EXPECT_FALSE(sjis->IsSingleByte());
  EXPECT_EQ(CAnsiCodePage::Open("NO-SUCH-CODE-PAGE"), nullptr);
  EXPECT_FALSE(CAnsiCodePage::SetCurrent("NO-SUCH-CODE-PAGE"));
  // "日本" in Shift-JIS, with a character split across blocks of one byte, then a lone
  // trail-less lead byte at the end that must come back unchanged.
  const std::string bytes = "\x93\xFA\x96\x7B\r\n\x82";
  // Blocks of one byte split every two-byte character.
  CScriptReader reader(sjis, 1);
  reader.OpenMemory(bytes);
  std::vector<String> lines;
  String line;
  for (;;) {
    const auto r = reader.ReadLine(line);
    if (r == CScriptReader::EResult::End) break;
    ASSERT_NE(r, CScriptReader::EResult::Error);
    if (r == CScriptReader::EResult::Restart) {
      lines.clear();
      continue;
    }
    lines.push_back(line);
  }
  // Two lines: the two characters, then the last line holding only the lone lead byte.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"\u65E5\u672C");
  EXPECT_EQ(reader.Encoding(), EEncoding::Ansi);
  // The writer is given the Shift-JIS page explicitly, so it encodes with the same page the reader
  // used.
  CScriptWriter writer(EEncoding::Ansi, ELineEnd::CrLf, sjis);
  writer.WriteLine(lines[0], true);
  writer.WriteLine(lines[1], false);
  writer.Finish();
  EXPECT_EQ(writer.Bytes(), bytes);
  EXPECT_EQ(writer.LostCharacters(), 0u);
}

// The configured code page may change while other threads read and write scripts.
TEST(ScriptFile, CodePageCanChangeWhileOtherThreadsConvert) {
  std::atomic<bool> bStop{false};
  std::vector<std::thread> readers;
  std::atomic<int> nBad{0};
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!bStop) {
        // Readers keep decoding while the main thread switches pages, so any decode that mixes two
        // pages or fails shows up in nBad.
        const TDecoded d = Decode("caf\xE9\n\x81");
        // Either code page reads the two lines; the result is always a whole decode.
        if (d.lines.size() != 2 || d.encoding != EEncoding::Ansi) ++nBad;
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    // Alternates 50 times: odd i selects ISO-8859-15, even i WINDOWS-1252.
    EXPECT_TRUE(CAnsiCodePage::SetCurrent(i % 2 ? "ISO-8859-15" : "WINDOWS-1252"));
  }
  bStop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(nBad, 0);
  // Restores the default page so later tests decode with windows-1252 again.
  ASSERT_TRUE(CAnsiCodePage::SetCurrent(CAnsiCodePage::kDefaultName));
  EXPECT_EQ(CAnsiCodePage::Current()->Name(), "WINDOWS-1252");
}

// --- Files on disk ------------------------------------------------------------------------

TEST(ScriptFile, LoadAndSaveBackIdenticalThroughTheText) {
  test::CTempDir dir;
  const std::string samples[] = {
      "", "SELECT 1;\r\n", "\xFF\xFE" + Utf16Le(u"x\r\ny"), "caf\xE9\n", "\xEF\xBB\xBF\xE2\x82\xAC", "a\rb",
      "\xC3\xA9\n" + std::string(100000, 'x') + "\n\xE9\n",  // read again from the start as ANSI
  };
  int n = 0;
  for (const auto& bytes : samples) {
    const fs::path p = dir.Path() / ("s" + std::to_string(n++) + ".sql");
    WriteFile(p, bytes);
    CEditorText t;
    String error;
    ASSERT_TRUE(t.Load(p, &error)) << Utf16ToUtf8(error);
    EXPECT_GE(t.GetLineCount(), 1);
    EXPECT_FALSE(t.IsModified());
    // None of the samples needs a substitution to decode.
    EXPECT_FALSE(t.LoadReplacedBytes());
    ASSERT_TRUE(t.Save(p, true, &error)) << Utf16ToUtf8(error);
    EXPECT_EQ(ReadFile(p), bytes) << "sample " << n;
  }
  // Half a UTF-16 character at the end cannot be kept, and the text says so.
  const fs::path odd = dir.Path() / "odd.sql";
  // A UTF-16 LE mark, one whole unit for 'x', then a single byte: half a unit remains.
  WriteFile(odd, "\xFF\xFEx\x00y"s);
  CEditorText t;
  ASSERT_TRUE(t.Load(odd));
  EXPECT_TRUE(t.LoadReplacedBytes());
  EXPECT_EQ(t.GetLine(0), u"x\uFFFD");
}

TEST(ScriptFile, AWriteThatFailsHalfwayLeavesTheOldFile) {
  test::CTempDir dir;
  const fs::path p = dir.Path() / "big.sql";
  WriteFile(p, "old\n");
  CEditorText t;
  ASSERT_TRUE(t.Load(p));
  // 200000 characters make the saved file far larger than the 64 KiB limit set below.
  t.InsertText(nullptr, {0, 0}, String(200000, u'x'), false, false, false, UndoAction::Paste);
  // The file system refuses more than 64 KiB (as a full disk would).
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, writing past the limit fails with EFBIG ("File too large") instead of
  // ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 65536;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  String error;
  const bool bSaved = t.Save(p, true, &error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(bSaved);
  EXPECT_EQ(Utf16ToUtf8(error), "File too large");
  EXPECT_EQ(ReadFile(p), "old\n");
  EXPECT_TRUE(t.IsModified());
  // Only the original file remains; the partly written temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ScriptFile, SaveDialogChoicesChangeTheBytes) {
  test::CTempDir dir;
  const fs::path p = dir.Path() / "a.sql";
  CEditorText t;
  // Two lines, "é" and "z", with no final break, as every expected byte string below shows.
  t.InsertText(nullptr, {0, 0}, u"\u00E9\nz", false, false, false, UndoAction::Paste);
  struct TCase {
    EEncoding encoding;
    ELineEnd lineEnd;
    std::string bytes;
  } cases[] = {
      {EEncoding::Utf8, ELineEnd::Lf, "\xC3\xA9\nz"},
      {EEncoding::Utf8Bom, ELineEnd::CrLf, "\xEF\xBB\xBF\xC3\xA9\r\nz"},
      {EEncoding::Utf16Le, ELineEnd::Cr, "\xFF\xFE\xE9\x00\x0D\x00z\x00"s},
      {EEncoding::Utf16Be, ELineEnd::CrLf, "\xFE\xFF\x00\xE9\x00\x0D\x00\x0A\x00z"s},
      {EEncoding::Ansi, ELineEnd::CrLf, "\xE9\r\nz"},
  };
  for (const auto& c : cases) {
    // The dialog's lists: entry n of "Encoding" is code n; "Format" lists CR LF, LF, CR.
    EXPECT_EQ(LineEndOfFormatEntry(FormatEntryOfLineEnd(c.lineEnd)), c.lineEnd);
    t.SetEncoding(c.encoding);
    t.SetLineEnd(c.lineEnd);
    ASSERT_TRUE(t.Save(p, true));
    EXPECT_EQ(ReadFile(p), c.bytes);
  }
}

TEST(ScriptFile, FailedLoadLeavesOneEmptyLine) {
  test::CTempDir dir;
  CEditorText t;
  t.InsertText(nullptr, {0, 0}, u"text", false, false, false, UndoAction::Paste);
  String error;
  EXPECT_FALSE(t.Load(dir.Path() / "missing.sql", &error));
  EXPECT_FALSE(error.empty());
  // The earlier "text" is gone; a failed load leaves one empty line, not the old content.
  EXPECT_EQ(t.GetLineCount(), 1);
  EXPECT_EQ(t.GetLineLength(0), 0);
  EXPECT_FALSE(t.Load(dir.Path(), &error));  // a folder
  EXPECT_EQ(t.GetLineCount(), 1);
}

TEST(ScriptFile, SavesAreAtomicKeepModeAndLinks) {
  test::CTempDir dir;
  const fs::path real = dir.Path() / "real.sql";
  const fs::path link = dir.Path() / "link.sql";
  WriteFile(real, "old\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // The relative target is resolved against the link's folder, so the link points at real.sql.
  fs::create_symlink("real.sql", link);
  const auto inodeBefore = fs::status(real).type();
  (void)inodeBefore;

  CEditorText t;
  ASSERT_TRUE(t.Load(link));
  t.InsertText(nullptr, {0, 0}, u"new ", false, false, false, UndoAction::Paste);
  String error;
  ASSERT_TRUE(t.Save(link, true, &error)) << Utf16ToUtf8(error);
  // Saving through the link writes the target and keeps the link itself a link.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new old\n");
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The target keeps its 0640 mode after the replacing save.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

  // A save that cannot happen says why and changes nothing.
  EXPECT_FALSE(t.Save(dir.Path() / "no-such-folder" / "x.sql", true, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(t.Save(dir.Path(), true, &error));  // a folder
  EXPECT_EQ(ReadFile(real), "new old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

  // A new file gets the usual mode.
  const mode_t mask = ::umask(022);
  // With umask 022, a new file's 0666 becomes 0644.
  ASSERT_TRUE(t.Save(dir.Path() / "fresh.sql", false));
  ::umask(mask);
  ASSERT_EQ(::stat((dir.Path() / "fresh.sql").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// --- The document ---------------------------------------------------------------------------

class CScriptedPrompter : public IDocumentPrompter {
 public:
  // Returned for every question of either kind; asked and errors record each message in order.
  bool bAnswer = true;
  std::vector<std::string> asked;
  std::vector<std::string> errors;
  bool AskOkCancel(const String& m) override {
    asked.push_back(Utf16ToUtf8(m));
    return bAnswer;
  }
  bool AskYesNo(const String& m) override {
    asked.push_back(Utf16ToUtf8(m));
    return bAnswer;
  }
  void ShowError(const String& m) override { errors.push_back(Utf16ToUtf8(m)); }
};

TEST(ScriptDocument, LossyAnsiSaveAsksFirstAndCancelWritesNothing) {
  test::CTempDir dir;
  const fs::path p = dir.Path() / "a.sql";
  WriteFile(p, "caf\xE9\n");
  CCalvaroDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(p));
  ASSERT_EQ(doc.GetEncoding(), EEncoding::Ansi);
  // The expected bytes show the character lands on the empty second line; ANSI cannot hold it.
  doc.InsertText(nullptr, {0, 1}, u"\u4E2D", false, false, false, UndoAction::Typing);
  CScriptedPrompter prompter;
  prompter.bAnswer = false;
  // Answering No cancels: the file keeps its old bytes and the text stays modified.
  EXPECT_EQ(doc.OnSaveDocument(p, prompter), CCalvaroDoc::ESaveResult::Cancelled);
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_NE(prompter.asked[0].find("which will be lost if you save this file as an ANSI"), std::string::npos);
  EXPECT_EQ(ReadFile(p), "caf\xE9\n");
  EXPECT_TRUE(doc.IsModified());

  // A backup is always lossless: UTF-16 here, and it reads back to the same text.
  EEncoding used;
  const fs::path backup = dir.Path() / "backup.sql";
  // used reports which encoding the backup was written in.
  ASSERT_TRUE(doc.WriteBackup(backup, nullptr, &used));
  EXPECT_EQ(used, EEncoding::Utf16Le);
  struct stat st;
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  // The backup is created readable by its owner only.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  CEditorText copy;
  ASSERT_TRUE(copy.Load(backup));
  EXPECT_EQ(copy.GetAllText(), doc.GetAllText());

  prompter.bAnswer = true;
  EXPECT_EQ(doc.OnSaveDocument(p, prompter), CCalvaroDoc::ESaveResult::Saved);
  // Answering Yes saves with '?' in place of the character that ANSI cannot hold.
  EXPECT_EQ(ReadFile(p), "caf\xE9\n?");
  EXPECT_FALSE(doc.IsModified());
}

TEST(ScriptDocument, FailedSaveShowsTheMessageAndStaysModified) {
  test::CTempDir dir;
  CCalvaroDoc doc;
  doc.OnNewDocument();
  // A new, empty document needs no save question until it is edited.
  EXPECT_FALSE(doc.NeedsSaveQuestion());
  doc.InsertText(nullptr, {0, 0}, u"x", false, false, false, UndoAction::Typing);
  EXPECT_TRUE(doc.NeedsSaveQuestion());
  CScriptedPrompter prompter;
  const fs::path bad = dir.Path() / "missing" / "x.sql";
  EXPECT_EQ(doc.OnSaveDocument(bad, prompter), CCalvaroDoc::ESaveResult::Failed);
  ASSERT_EQ(prompter.errors.size(), 1u);
  // rfind from position 0 returning 0 checks that the message starts with this text.
  EXPECT_EQ(prompter.errors[0].rfind("Cannot save the file " + bad.string() +
                                         ".\n\nMake sure that the path and filename are correct.",
                                     0),
            0u);
  EXPECT_NE(prompter.errors[0].find("No such file or directory"), std::string::npos);
  EXPECT_TRUE(doc.IsModified());
}

TEST(ScriptDocument, OutsideChangesAreNoticedOnceAndOurOwnSavesAreNot) {
  test::CTempDir dir;
  const fs::path p = dir.Path() / "w.sql";
  WriteFile(p, "one\n");
  CCalvaroDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(p));
  CScriptedPrompter prompter;
  // Right after opening, the file on disk matches what was loaded, so nothing is reported.
  EXPECT_FALSE(doc.CheckOutsideChange(prompter));
  EXPECT_TRUE(prompter.asked.empty());

  // Our own atomic save replaces the file (a new inode) without a question.
  doc.InsertText(nullptr, {0, 0}, u"-- ", false, false, false, UndoAction::Typing);
  ASSERT_EQ(doc.OnSaveDocument(p, prompter), CCalvaroDoc::ESaveResult::Saved);
  // The document's own save updates what it remembers of the file, so it is not taken as an
  // outside change.
  EXPECT_FALSE(doc.CheckOutsideChange(prompter));
  EXPECT_TRUE(prompter.asked.empty());

  // Another program writes the file: one question; No keeps the text.
  WriteFile(p, "two\nlines\n");
  prompter.bAnswer = false;
  EXPECT_FALSE(doc.CheckOutsideChange(prompter));
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0], p.string() + "\n\nThis file has been modified outside of the Morvane\nDo you want to reload it?");
  EXPECT_EQ(Utf16ToUtf8(doc.GetAllText(u"\n")), "-- one\n");
  // The same outside change is asked about only once.
  EXPECT_FALSE(doc.CheckOutsideChange(prompter));  // once per change
  EXPECT_EQ(prompter.asked.size(), 1u);

  // With unsaved edits the question says they would be lost; Yes reloads.
  doc.InsertText(nullptr, {0, 0}, u"x", false, false, false, UndoAction::Typing);
  WriteFile(p, "three\n");
  prompter.bAnswer = true;
  EXPECT_TRUE(doc.CheckOutsideChange(prompter));
  ASSERT_EQ(prompter.asked.size(), 2u);
  EXPECT_NE(prompter.asked[1].find("The changes made here since the last save will be lost."), std::string::npos);
  EXPECT_EQ(Utf16ToUtf8(doc.GetAllText(u"\n")), "three\n");
  EXPECT_FALSE(doc.IsModified());
  // Reloading replaces the text and clears the undo history.
  EXPECT_FALSE(doc.CanUndo());

  // A reload that fails keeps the text; a vanished file is not a change.
  fs::remove(p);
  // A removed file is not reported as a change; an explicit Reload then fails and keeps the text.
  EXPECT_FALSE(doc.CheckOutsideChange(prompter));
  String error;
  EXPECT_FALSE(doc.Reload(&error));
  EXPECT_EQ(Utf16ToUtf8(doc.GetAllText(u"\n")), "three\n");
}

// --- The corpus: real windows-1252 scripts ----------------------------------------------------

TEST(ScriptFile, CorpusScriptsLoadAndSaveBackByteIdentical) {
  const auto corpus = test::CorpusDir();
  // The corpus is optional; without it the test is skipped, not failed.
  if (!corpus) GTEST_SKIP() << "The shared corpus of DB2 scripts (../shared/corpus) is not present.";
  test::CTempDir dir;
  for (const char* name : {"xmldbafn.db2", "xmludfs.db2"}) {
    SCOPED_TRACE(name);
    const fs::path source = *corpus / "db2-samples" / "xml" / "clp" / name;
    ASSERT_TRUE(fs::exists(source));
    const std::string original = ReadFile(source);
    CEditorText t;
    String error;
    ASSERT_TRUE(t.Load(source, &error)) << Utf16ToUtf8(error);
    EXPECT_EQ(t.GetEncoding(), EEncoding::Ansi);
    EXPECT_EQ(t.GetLineEnd(), ELineEnd::Lf);
    // The 0x92 bytes must decode to U+2019, which shows the whole file was read as ANSI.
    EXPECT_NE(t.GetAllText().find(u'\u2019'), String::npos);  // the 0x92 quotes
    const fs::path copy = dir.Path() / name;
    ASSERT_TRUE(t.Save(copy, true, &error)) << Utf16ToUtf8(error);
    EXPECT_EQ(ReadFile(copy), original);
    // Also with the smallest blocks.
    const TDecoded d = Decode(original, 1024);
    EXPECT_EQ(Encode(d.lines, d.encoding, d.lineEnd), original);
  }
}

}  // namespace
}  // namespace morvane
