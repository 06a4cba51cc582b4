/*
 * Turns lines into encoded bytes in m_bytes: WriteLine adds the byte-order mark once, Put encodes
 * the line and its line end, and Drain hands the buffer to the sink in pieces of at least 256 KiB,
 * with Finish sending the rest. Without a sink, everything stays in m_bytes for Bytes().
 * Characters the encoding cannot hold are counted in m_nLost, and CountLost runs the same encoders
 * with no output so that it only counts.
 */
#include "core/text/ScriptWriter.h"

namespace morvane {

namespace {

constexpr std::size_t kSinkPiece = 256 * 1024;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 of the text; lone surrogates become U+FFFD and are counted.
std::size_t AppendUtf8(StringView text, std::string* out) {
  // A null out turns this into a count only, which CountLost uses.
  std::size_t lost = 0;
  if (out) out->reserve(out->size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      if (out) out->push_back(static_cast<char>(cp));
      continue;
    }
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // A valid pair is combined back: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = U+1F600, and the low unit is skipped.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
      ++lost;
    }
    if (!out) continue;
    // Two, three or four bytes are chosen by range; for example, U+00E9 gives 0xC0 | 3 = 0xC3 and
    // 0x80 | 0x29 = 0xA9.
    if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return lost;
}

}  // namespace

CScriptWriter::CScriptWriter(EEncoding encoding, ELineEnd lineEnd, std::shared_ptr<const CAnsiCodePage> ansi)
    : m_encoding(encoding), m_lineEnd(lineEnd) {
  // Only ANSI needs an encoder object; the UTF forms are encoded inline in Put.
  if (encoding == EEncoding::Ansi)
    m_ansi = std::make_unique<CAnsiCodePage::CEncoder>(ansi ? std::move(ansi) : CAnsiCodePage::Current());
}

CScriptWriter::~CScriptWriter() = default;

void CScriptWriter::SetSink(TSink sink) { m_sink = std::move(sink); }

void CScriptWriter::Put(StringView text) {
  switch (m_encoding) {
    case EEncoding::Ansi: m_nLost += m_ansi->Encode(text, &m_bytes); break;
    case EEncoding::Utf8:
    case EEncoding::Utf8Bom: m_nLost += AppendUtf8(text, &m_bytes); break;
    case EEncoding::Utf16Le:
    case EEncoding::Utf16Be: {
      const bool bBig = m_encoding == EEncoding::Utf16Be;
      const std::size_t base = m_bytes.size();
      // UTF-16 maps each code unit to two bytes, so nothing is lost and the count does not change.
      m_bytes.resize(base + 2 * text.size());
      char* p = m_bytes.data() + base;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char lo = static_cast<char>(text[i] & 0xFF), hi = static_cast<char>(text[i] >> 8);
        p[2 * i] = bBig ? hi : lo;
        p[2 * i + 1] = bBig ? lo : hi;
      }
      break;
    }
  }
}

bool CScriptWriter::WriteLine(StringView line, bool bAppendLineEnd) {
  if (m_bFailed) return false;
  // The mark is written once, ahead of the first line's bytes.
  if (!m_bStarted) {
    m_bStarted = true;
    switch (m_encoding) {
      case EEncoding::Utf16Le: m_bytes.append("\xFF\xFE"); break;
      case EEncoding::Utf16Be: m_bytes.append("\xFE\xFF"); break;
      case EEncoding::Utf8Bom: m_bytes.append("\xEF\xBB\xBF"); break;
      default: break;
    }
  }
  Put(line);
  if (bAppendLineEnd) Put(LineEndText(m_lineEnd));
  return Drain(false);
}

bool CScriptWriter::Drain(bool bAll) {
  if (!m_sink || m_bFailed) return !m_bFailed;
  // Bytes collect until there are 256 KiB unless everything is asked for, so the sink receives
  // large pieces.
  if (m_bytes.size() < kSinkPiece && !bAll) return true;
  // A sink failure is sticky: later WriteLine and Drain calls return false without writing.
  if (!m_bytes.empty() && !m_sink(m_bytes)) m_bFailed = true;
  m_bytes.clear();
  return !m_bFailed;
}

bool CScriptWriter::Finish() {
  // An empty text still gets its byte-order mark, because the mark is only ever written from
  // WriteLine.
  if (!m_bStarted) WriteLine({}, false);  // the byte-order mark of an empty text
  return Drain(true);
}

std::size_t CScriptWriter::CountLost(StringView text, EEncoding encoding, std::shared_ptr<const CAnsiCodePage> ansi) {
  switch (encoding) {
    case EEncoding::Ansi: {
      CAnsiCodePage::CEncoder encoder(ansi ? std::move(ansi) : CAnsiCodePage::Current());
      return encoder.Encode(text, nullptr);
    }
    case EEncoding::Utf8:
    case EEncoding::Utf8Bom: return AppendUtf8(text, nullptr);
    case EEncoding::Utf16Le:
    case EEncoding::Utf16Be: return 0;
  }
  return 0;
}

}  // namespace morvane
