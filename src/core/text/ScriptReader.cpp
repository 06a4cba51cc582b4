/*
 * Decodes a file or a memory buffer into UTF-16 lines in stages: ReadBlock pulls raw bytes into
 * m_raw, Start picks the encoding from a byte-order mark, Fill and DecodeRaw turn m_raw into
 * m_chunk, and ReadLine splits m_chunk at CR and LF. Without a mark UTF-8 is assumed; invalid
 * UTF-8 switches to the ANSI code page, either in place or by rewinding and reporting Restart.
 * Undecoded bytes and a line end split across chunks are carried in members between calls.
 */
#include "core/text/ScriptReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/Files.h"
#include "core/base/Format.h"

namespace morvane {

CScriptReader::CScriptReader(std::shared_ptr<const CAnsiCodePage> ansi, std::size_t nBlockSize)
    : m_ansi(ansi ? std::move(ansi) : CAnsiCodePage::Current()), m_nBlockSize(nBlockSize ? nBlockSize : 1) {
  m_block.resize(m_nBlockSize);
}

CScriptReader::~CScriptReader() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CScriptReader::Open(const std::filesystem::path& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    m_strError = ErrnoText(errno);
    return false;
  }
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

void CScriptReader::OpenMemory(std::string_view bytes) {
  m_memory = bytes;
  m_nMemoryPos = 0;
  m_bMemory = true;
}

std::size_t CScriptReader::ReadBlock(char* buffer, std::size_t size) {
  if (m_bMemory) {
    // Copies what is left, up to size; at the end of the buffer this returns 0, which callers
    // treat as the end of the data.
    const std::size_t n = std::min(size, m_memory.size() - m_nMemoryPos);
    std::memcpy(buffer, m_memory.data() + m_nMemoryPos, n);
    m_nMemoryPos += n;
    return n;
  }
  if (m_fd < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    m_strError = ErrnoText(errno);
    return static_cast<std::size_t>(-1);
  }
}

bool CScriptReader::Rewind() {
  if (m_bMemory) {
    m_nMemoryPos = 0;
    return true;
  }
  if (m_fd >= 0 && ::lseek(m_fd, 0, SEEK_SET) == 0) return true;
  m_strError = ErrnoText(errno);
  return false;
}

CScriptReader::EFill CScriptReader::Start() {
  m_bStarted = true;
  // After a restart no byte-order mark is looked for; the ANSI decoder reads from the first byte.
  if (m_bForcedAnsi) {
    m_encoding = EEncoding::Ansi;
    m_ansiDecoder = std::make_unique<CAnsiCodePage::CDecoder>(m_ansi);
    return EFill::Data;
  }
  // Enough bytes to see a byte-order mark.
  while (m_raw.size() < 3 && !m_bSourceEof) {
    const std::size_t n = ReadBlock(m_block.data(), m_block.size());
    if (n == static_cast<std::size_t>(-1)) return EFill::Error;
    if (n == 0) m_bSourceEof = true;
    m_raw.append(m_block.data(), n);
  }
  // Positions past what was read give -1, which matches no mark, so files shorter than a mark fall
  // through to plain UTF-8.
  const auto byte = [&](std::size_t i) { return i < m_raw.size() ? static_cast<unsigned char>(m_raw[i]) : -1; };
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    m_encoding = EEncoding::Utf16Le;
    m_raw.erase(0, 2);
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    m_encoding = EEncoding::Utf16Be;
    m_raw.erase(0, 2);
  } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    m_encoding = EEncoding::Utf8Bom;
    m_raw.erase(0, 3);
  } else {
    m_encoding = EEncoding::Utf8;
  }
  return EFill::Data;
}

bool CScriptReader::DecodeUtf8(bool bEof, std::size_t& badAt) {
  const auto* p = reinterpret_cast<const unsigned char*>(m_raw.data());
  const std::size_t n = m_raw.size();
  const std::size_t base = m_chunk.size();
  m_chunk.resize(base + n);  // never more units than bytes
  char16_t* out = m_chunk.data() + base;
  std::size_t o = 0, i = 0;
  bool bBad = false;
  while (i < n) {
    // ASCII runs eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // Any byte with its high bit set ends the fast run, so the byte-by-byte path below handles
      // it.
      if (word & 0x8080808080808080ULL) break;
      for (int k = 0; k < 8; ++k) out[o++] = p[i + k];
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      out[o++] = b0;
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = 1;
    const EUtf8Step step =
        DecodeUtf8Sequence(std::string_view(reinterpret_cast<const char*>(p + i), n - i), cp, len);
    if (step == EUtf8Step::Bad) {
      bBad = true;
      break;
    }
    if (step == EUtf8Step::Truncated) {
      if (bEof) bBad = true;  // a character cut off by the end of the file
      break;                  // otherwise completed by the next block
    }
    if (cp < 0x10000) {
      out[o++] = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      // A character above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
      // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    m_bNonAscii = true;
    i += len;
  }
  m_chunk.resize(base + o);
  if (bBad) {
    // m_raw is not erased on failure, so badAt is the offset of the first undecoded byte there,
    // while m_chunk keeps everything decoded before it.
    badAt = i;
    return false;
  }
  m_raw.erase(0, i);
  return true;
}

CScriptReader::EFill CScriptReader::DecodeRaw(bool bEof) {
  switch (m_encoding) {
    case EEncoding::Utf16Le:
    case EEncoding::Utf16Be: {
      const bool bBig = m_encoding == EEncoding::Utf16Be;
      // An odd trailing byte stays in m_raw to pair with the next block; only at the end of the
      // file does it become U+FFFD.
      const std::size_t pairs = m_raw.size() / 2;
      const std::size_t base = m_chunk.size();
      m_chunk.resize(base + pairs);
      const auto* p = reinterpret_cast<const unsigned char*>(m_raw.data());
      for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        m_chunk[base + i] = static_cast<char16_t>(bBig ? (a << 8) | b : (b << 8) | a);
      }
      m_raw.erase(0, pairs * 2);
      if (bEof && !m_raw.empty()) {
        m_chunk.push_back(0xFFFD);
        m_raw.clear();
        m_bOddByte = true;
      }
      return EFill::Data;
    }
    case EEncoding::Utf8:
    case EEncoding::Utf8Bom: {
      std::size_t badAt = 0;
      if (DecodeUtf8(bEof, badAt)) return EFill::Data;
      // Not UTF-8. The whole file is then read with the ANSI code page: start again,
      // unless everything so far was ASCII that the code page reads the same way.
      if (m_encoding == EEncoding::Utf8Bom || m_bNonAscii || !m_ansi->IsAsciiCompatible()) {
        if (!Rewind()) return EFill::Error;
        m_bForcedAnsi = true;
        m_bStarted = false;
        m_bSourceEof = false;
        m_bDone = false;
        m_bAnyText = false;
        m_bNonAscii = false;
        m_raw.clear();
        m_chunk.clear();
        m_nChunkPos = 0;
        m_cPendingBreak = 0;
        // Every piece of decoding and line state returns to its initial value, so the second pass
        // behaves like a fresh reader that is forced to ANSI.
        m_lineEnd = ELineEnd::CrLf;
        return EFill::Restart;
      }
      m_encoding = EEncoding::Ansi;
      m_ansiDecoder = std::make_unique<CAnsiCodePage::CDecoder>(m_ansi);
      // The bytes before badAt are already in m_chunk as ASCII, so only the rest goes to the ANSI
      // decoder.
      m_ansiDecoder->Decode(std::string_view(m_raw).substr(badAt), bEof, m_chunk);
      m_raw.clear();
      return EFill::Data;
    }
    case EEncoding::Ansi:
      m_ansiDecoder->Decode(m_raw, bEof, m_chunk);
      m_raw.clear();
      return EFill::Data;
  }
  return EFill::Data;
}

CScriptReader::EFill CScriptReader::Fill() {
  m_chunk.clear();
  m_nChunkPos = 0;
  if (!m_bStarted) {
    const EFill r = Start();
    if (r != EFill::Data) return r;
  }
  // A block can decode to nothing while a partial character waits in m_raw, so reading repeats
  // until there is text or the source ends.
  while (m_chunk.empty()) {
    if (!m_bSourceEof) {
      const std::size_t n = ReadBlock(m_block.data(), m_block.size());
      if (n == static_cast<std::size_t>(-1)) return EFill::Error;
      if (n == 0) {
        m_bSourceEof = true;
      } else {
        m_raw.append(m_block.data(), n);
      }
    }
    if (m_raw.empty() && m_bSourceEof) {
      // Gives the ANSI decoder its end-of-file call with no bytes, so anything it held back can
      // still come out.
      if (m_encoding == EEncoding::Ansi && m_ansiDecoder) m_ansiDecoder->Decode({}, true, m_chunk);
      if (m_chunk.empty()) return EFill::Eof;
      break;
    }
    const EFill r = DecodeRaw(m_bSourceEof);
    if (r != EFill::Data) return r;
  }
  // Remembers that the source produced text, so ReadLine can tell an empty file (End) from a last
  // line without a line end (Line).
  m_bAnyText = true;
  return EFill::Data;
}

CScriptReader::EResult CScriptReader::ReadLine(String& line) {
  line.clear();
  if (m_bDone) return EResult::End;
  // Settle a line end left at the end of the previous piece.
  if (m_cPendingBreak) {
    if (m_nChunkPos >= m_chunk.size()) {
      switch (Fill()) {
        case EFill::Restart: return EResult::Restart;
        case EFill::Error: return EResult::Error;
        case EFill::Eof:
          m_lineEnd = m_cPendingBreak == u'\r' ? ELineEnd::Cr : ELineEnd::Lf;
          m_cPendingBreak = 0;
          m_bDone = true;
          return EResult::Line;  // the empty last line after a final line end
        case EFill::Data: break;
      }
    }
    const char16_t partner = m_cPendingBreak == u'\r' ? u'\n' : u'\r';
    if (m_chunk[m_nChunkPos] == partner) {
      ++m_nChunkPos;
      m_lineEnd = ELineEnd::CrLf;
    } else {
      m_lineEnd = m_cPendingBreak == u'\r' ? ELineEnd::Cr : ELineEnd::Lf;
    }
    m_cPendingBreak = 0;
  }
  for (;;) {
    if (m_nChunkPos >= m_chunk.size()) {
      switch (Fill()) {
        case EFill::Restart: return EResult::Restart;
        case EFill::Error: return EResult::Error;
        case EFill::Eof:
          m_bDone = true;
          // Example: when "abc\r\n" ends inside one chunk, the call after returning "abc" reaches
          // Eof here with m_bAnyText set and returns one more, empty, line; a completely empty
          // file returns End instead.
          return m_bAnyText ? EResult::Line : EResult::End;
        case EFill::Data: break;
      }
    }
    const char16_t* p = m_chunk.data();
    const std::size_t n = m_chunk.size();
    std::size_t i = m_nChunkPos;
    while (i < n && p[i] != u'\r' && p[i] != u'\n') ++i;
    line.append(p + m_nChunkPos, i - m_nChunkPos);
    if (i == n) {
      m_nChunkPos = n;
      continue;
    }
    const char16_t c = p[i];
    m_nChunkPos = i + 1;
    if (m_nChunkPos < n) {
      const char16_t partner = c == u'\r' ? u'\n' : u'\r';
      // LF CR is taken as a single line end, like CR LF, and is recorded as CrLf.
      if (p[m_nChunkPos] == partner) {
        ++m_nChunkPos;
        m_lineEnd = ELineEnd::CrLf;
      } else {
        m_lineEnd = c == u'\r' ? ELineEnd::Cr : ELineEnd::Lf;
      }
    } else {
      // The break is the chunk's last unit, so its partner is checked at the start of the next
      // call.
      m_cPendingBreak = c;
    }
    return EResult::Line;
  }
}

}  // namespace morvane
