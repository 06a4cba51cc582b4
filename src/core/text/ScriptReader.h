// Reads a script file line by line: byte-order marks, UTF-8 detection with a fallback to
// the ANSI code page, UTF-16 in both byte orders, and CR / LF / CR LF / LF CR line ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Text.h"
#include "core/text/AnsiCodePage.h"
#include "core/text/TextFormat.h"

namespace morvane {

class CScriptReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  enum class EResult {
    Line,     // `line` holds the next line
    End,      // no more lines
    Restart,  // the file is not UTF-8 after all: drop every line read so far; the next
              // ReadLine starts again from the first line, decoded with the ANSI code page
    Error,    // the file could not be read (ErrorText says why)
  };

  explicit CScriptReader(std::shared_ptr<const CAnsiCodePage> ansi = CAnsiCodePage::Current(),
                         std::size_t nBlockSize = kDefaultBlockSize);
  ~CScriptReader();
  CScriptReader(const CScriptReader&) = delete;
  CScriptReader& operator=(const CScriptReader&) = delete;

  // Opens a file for reading; false with ErrorText on failure.
  bool Open(const std::filesystem::path& path);
  // Reads from bytes in memory (they must outlive the reader).
  void OpenMemory(std::string_view bytes);

  // The next line, without its line end.
  EResult ReadLine(String& line);

  // The encoding found (final once End is returned).
  EEncoding Encoding() const { return m_encoding; }
  // The kind of the last line end read (CR LF until one is read).
  ELineEnd LineEnd() const { return m_lineEnd; }
  // True when a UTF-16 file ended in half a code unit (read as U+FFFD).
  bool HadOddByte() const { return m_bOddByte; }
  const String& ErrorText() const { return m_strError; }

 private:
  enum class EFill { Data, Eof, Restart, Error };

  std::size_t ReadBlock(char* buffer, std::size_t size);
  bool Rewind();
  EFill Start();
  EFill Fill();
  // Decodes m_raw (plus the end-of-file flag) into m_chunk; Restart when the UTF-8 guess fails.
  EFill DecodeRaw(bool bEof);
  bool DecodeUtf8(bool bEof, std::size_t& badAt);

  std::shared_ptr<const CAnsiCodePage> m_ansi;
  std::unique_ptr<CAnsiCodePage::CDecoder> m_ansiDecoder;
  std::size_t m_nBlockSize;
  int m_fd = -1;
  std::string_view m_memory;
  std::size_t m_nMemoryPos = 0;
  bool m_bMemory = false;

  EEncoding m_encoding = EEncoding::Utf8;
  ELineEnd m_lineEnd = ELineEnd::CrLf;
  bool m_bStarted = false;
  bool m_bForcedAnsi = false;
  bool m_bSourceEof = false;
  bool m_bDone = false;
  bool m_bAnyText = false;
  bool m_bNonAscii = false;  // a non-ASCII character was decoded as UTF-8
  bool m_bOddByte = false;
  std::string m_block;
  std::string m_raw;  // bytes read but not yet decoded (an incomplete character)
  String m_chunk;     // decoded text not yet returned
  std::size_t m_nChunkPos = 0;
  char16_t m_cPendingBreak = 0;  // a CR or LF at the end of m_chunk whose partner is not known yet
  String m_strError;
};

}  // namespace morvane
