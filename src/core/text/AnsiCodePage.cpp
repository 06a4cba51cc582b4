/*
 * Builds per-code-page tables by running iconv on every byte alone, then converts between bytes
 * and UTF-16 text. Init decides whether the set is single-byte. If it is, decoding and encoding
 * are plain lookups in the 256-entry m_decode table and the 65536-entry m_encode table. Otherwise
 * CDecoder and CEncoder each open their own iconv descriptor and convert through a 4096-byte
 * buffer. Bytes the set does not define become characters from m_rawChar, and RawByte maps them
 * back, so they survive a decode and encode round trip. The process-wide current code page is a
 * shared_ptr guarded by one mutex and opened on first use.
 */
#include "core/text/AnsiCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace morvane {

namespace {

// Written for each character the code page cannot hold, and counted as lost; it is ASCII, so a
// static_cast to char gives one byte.
constexpr char16_t kDefaultChar = u'?';

// m_cd is stored as void* in the header; this turns it back into iconv's descriptor type.
iconv_t ToCd(void* p) { return static_cast<iconv_t>(p); }
// iconv_open reports failure by returning (iconv_t)-1, not null.
bool IsOpen(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Current and SetCurrent both take this lock around g_current; each reader gets its own shared_ptr
// copy, so a later SetCurrent does not free a code page still in use.
std::mutex g_currentMutex;
std::shared_ptr<const CAnsiCodePage> g_current;

// Runs iconv on one piece; returns the result and errno.
struct TStep {
  std::size_t nResult;
  int nErrno;
};
// Clears errno first and reads it right after the call, so the value belongs to this iconv call;
// the error field is 0 whenever iconv did not return (size_t)-1. `in` is advanced through a
// non-const copy because iconv takes char**.
TStep Run(iconv_t cd, const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
  char* inPtr = const_cast<char*>(in);
  errno = 0;
  const std::size_t r = iconv(cd, &inPtr, &inLeft, &out, &outLeft);
  const int err = errno;
  in = inPtr;
  return {r, r == static_cast<std::size_t>(-1) ? err : 0};
}

// Two bytes per unit, low byte first; an odd trailing byte is ignored. Example: bytes 41 00 AC 20
// give U+0041 and U+20AC.
void AppendUtf16Le(const char* p, std::size_t n, String& out) {
  for (std::size_t i = 0; i + 1 < n; i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[i]) | (static_cast<unsigned char>(p[i + 1]) << 8)));
}

}  // namespace

// A name iconv rejects yields null rather than a half-built object; the constructor is private, so
// make_shared cannot reach it.
std::shared_ptr<const CAnsiCodePage> CAnsiCodePage::Open(std::string_view name) {
  std::shared_ptr<CAnsiCodePage> cp(new CAnsiCodePage());
  if (!cp->Init(name)) return nullptr;
  return cp;
}

// If opening the default fails, g_current stays null, null is returned, and the next call tries
// again.
std::shared_ptr<const CAnsiCodePage> CAnsiCodePage::Current() {
  std::lock_guard lock(g_currentMutex);
  if (!g_current) g_current = Open(kDefaultName);
  return g_current;
}

// The new code page is opened before the lock is taken, so the iconv probing does not block
// Current; on failure the current code page is untouched.
bool CAnsiCodePage::SetCurrent(std::string_view name) {
  auto cp = Open(name);
  if (!cp) return false;
  std::lock_guard lock(g_currentMutex);
  g_current = std::move(cp);
  return true;
}

bool CAnsiCodePage::Init(std::string_view name) {
  m_name.assign(name);
  // This descriptor is used only to probe the bytes here; the decoder opens its own.
  iconv_t cd = iconv_open("UTF-16LE", m_name.c_str());
  if (!IsOpen(cd)) return false;
  // Try every byte alone: a byte that is only the start of a character makes the code
  // page multi-byte.
  m_bSingleByte = true;
  // Bytes that are only the start of a character; the ASCII check below reads them.
  std::array<bool, 256> incomplete{};
  for (int b = 0; b < 256; ++b) {
    // Resets the shift state, so each byte is tried from the initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char in[1] = {static_cast<char>(b)};
    const char* inPtr = in;
    std::size_t inLeft = 1;
    char buf[16];
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    const TStep step = Run(cd, inPtr, inLeft, outPtr, outLeft);
    const std::size_t produced = sizeof buf - outLeft;
    // Exactly two output bytes means the byte alone is one BMP character. No output, or more than
    // two bytes, is treated like EINVAL: the byte is not a whole character by itself, so the set
    // counts as multi-byte.
    if (step.nResult != static_cast<std::size_t>(-1) && produced == 2) {
      m_decode[b] = static_cast<char16_t>(static_cast<unsigned char>(buf[0]) | (static_cast<unsigned char>(buf[1]) << 8));
    } else if (step.nErrno == EINVAL || (step.nResult != static_cast<std::size_t>(-1) && produced != 2)) {
      incomplete[b] = true;
      m_bSingleByte = false;
    } else {
      // Any other error, such as EILSEQ, marks the byte undefined.
      m_undefined[b] = true;
    }
  }
  iconv_close(cd);

  // Example: a set where every byte 0x00-0x7F decodes to the same code point is compatible; one
  // such byte that is undefined, a prefix, or mapped elsewhere clears the flag.
  m_bAsciiCompatible = true;
  for (int b = 0; b < 0x80; ++b)
    if (incomplete[b] || m_undefined[b] || m_decode[b] != b) m_bAsciiCompatible = false;

  if (m_bSingleByte) {
    // One entry per UTF-16 unit, so encoding a character is a single index.
    m_encode.assign(0x10000, -1);
    // Walking downwards makes the lowest byte win when two bytes decode to the same character,
    // because it is written last.
    for (int b = 255; b >= 0; --b)
      if (!m_undefined[b]) m_encode[m_decode[b]] = static_cast<std::int16_t>(b);
    // Undefined bytes are filled only after m_encode is complete, so raw characters never enter
    // m_encode and the encoder reaches them through RawByte.
    for (int b = 0; b < 256; ++b) {
      if (!m_undefined[b]) continue;
      // U+00b when no defined byte gives it, U+DC00+b otherwise.
      m_rawChar[b] = m_encode[b] < 0 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xDC00 + b);
      // Decoding reads the same table, so an undefined byte b turns into m_rawChar[b] with no
      // special case in the decode loops.
      m_decode[b] = m_rawChar[b];
    }
  } else {
    // A multi-byte set gives every byte the U+DC00+b form, whether or not the byte is defined
    // alone.
    for (int b = 0; b < 256; ++b) m_rawChar[b] = static_cast<char16_t>(0xDC00 + b);
  }
  return true;
}

// Only U+0000-U+00FF and U+DC00-U+DCFF can name a byte. Example: in a single-byte set with 0x8D
// undefined and m_rawChar[0x8D] == U+008D, U+008D gives 0x8D and U+DC8D gives -1; in a multi-byte
// set U+DC8D gives 0x8D and U+008D gives -1.
int CAnsiCodePage::RawByte(char16_t c) const {
  unsigned b;
  if (c < 0x100) {
    b = c;
  } else if (c >= 0xDC00 && c < 0xDD00) {
    b = c - 0xDC00u;
  } else {
    return -1;
  }
  return (m_undefined[b] && m_rawChar[b] == c) || (!m_bSingleByte && m_rawChar[b] == c) ? static_cast<int>(b) : -1;
}

String CAnsiCodePage::Decode(std::string_view bytes) const {
  // A shared_ptr to ourselves is not at hand: decode single-byte here, multi-byte through
  // a temporary decoder that does not own the code page.
  String out;
  if (m_bSingleByte) {
    out.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = m_decode[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  // The aliasing constructor with an empty owner makes a shared_ptr that points at this without
  // owning it, so nothing is freed when the local decoder ends. bFinal is true, so an incomplete
  // tail becomes raw characters.
  CDecoder decoder(std::shared_ptr<const CAnsiCodePage>(std::shared_ptr<const CAnsiCodePage>(), this));
  decoder.Decode(bytes, true, out);
  return out;
}

std::size_t CAnsiCodePage::Encode(StringView text, std::string* out) const {
  // Same non-owning shared_ptr as in Decode; the encoder is fresh on each call, so a multi-byte
  // set opens and closes an iconv descriptor every time.
  CEncoder encoder(std::shared_ptr<const CAnsiCodePage>(std::shared_ptr<const CAnsiCodePage>(), this));
  return encoder.Encode(text, out);
}

// --- Decoder -----------------------------------------------------------------------------

CAnsiCodePage::CDecoder::CDecoder(std::shared_ptr<const CAnsiCodePage> codePage) : m_codePage(std::move(codePage)) {
  // Single-byte sets need no descriptor; if iconv_open fails here, m_cd stays null and Decode
  // turns every byte into its raw character.
  if (!m_codePage->m_bSingleByte) {
    iconv_t cd = iconv_open("UTF-16LE", m_codePage->m_name.c_str());
    if (IsOpen(cd)) m_cd = cd;
  }
}

CAnsiCodePage::CDecoder::~CDecoder() {
  if (m_cd) iconv_close(ToCd(m_cd));
}

// Single-byte input appends one table character per byte. Multi-byte input is prefixed with the
// bytes held back by the previous call, so a character split between pieces is converted whole.
void CAnsiCodePage::CDecoder::Decode(std::string_view bytes, bool bFinal, String& out) {
  const CAnsiCodePage& cp = *m_codePage;
  if (cp.m_bSingleByte) {
    const std::size_t base = out.size();
    out.resize(base + bytes.size());
    char16_t* dst = out.data() + base;
    for (std::size_t i = 0; i < bytes.size(); ++i) dst[i] = cp.m_decode[static_cast<unsigned char>(bytes[i])];
    return;
  }
  // Moving m_carry out and then clearing it leaves it empty, whatever state the move left behind.
  std::string data = std::move(m_carry);
  m_carry.clear();
  data.append(bytes);
  const char* in = data.data();
  std::size_t inLeft = data.size();
  char buf[4096];
  while (inLeft > 0) {
    // Without a descriptor, each byte becomes its raw character.
    if (!m_cd) {
      out.push_back(cp.m_rawChar[static_cast<unsigned char>(*in)]);
      ++in;
      --inLeft;
      continue;
    }
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    const TStep step = Run(ToCd(m_cd), in, inLeft, outPtr, outLeft);
    AppendUtf16Le(buf, sizeof buf - outLeft, out);
    // E2BIG only means buf filled; the loop converts the rest into a fresh buffer.
    if (step.nResult != static_cast<std::size_t>(-1) || step.nErrno == E2BIG) continue;
    // EINVAL marks an incomplete sequence at the end of the input; unless this is the last piece,
    // the tail waits in m_carry. Example: a two-byte character whose first byte ends this piece is
    // completed by the first byte of the next one.
    if (step.nErrno == EINVAL && !bFinal) {
      m_carry.assign(in, inLeft);
      return;
    }
    // An undefined byte (or an incomplete character at the very end): keep it raw.
    out.push_back(cp.m_rawChar[static_cast<unsigned char>(*in)]);
    ++in;
    --inLeft;
    // Resets the conversion state after the skipped byte, so the next attempt starts clean.
    iconv(ToCd(m_cd), nullptr, nullptr, nullptr, nullptr);
  }
  // Calling with null input makes iconv write any output a stateful set still owes to return to
  // its initial shift state.
  if (bFinal && m_cd) {
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    iconv(ToCd(m_cd), nullptr, nullptr, &outPtr, &outLeft);
    AppendUtf16Le(buf, sizeof buf - outLeft, out);
  }
}

// --- Encoder -----------------------------------------------------------------------------

CAnsiCodePage::CEncoder::CEncoder(std::shared_ptr<const CAnsiCodePage> codePage) : m_codePage(std::move(codePage)) {
  // Opens a descriptor in the opposite direction, from UTF-16LE to the code page.
  if (!m_codePage->m_bSingleByte) {
    iconv_t cd = iconv_open(m_codePage->m_name.c_str(), "UTF-16LE");
    if (IsOpen(cd)) m_cd = cd;
  }
}

CAnsiCodePage::CEncoder::~CEncoder() {
  if (m_cd) iconv_close(ToCd(m_cd));
}

// Lost characters are counted whether or not out is given, so a null out asks how much would be
// lost without building any bytes.
std::size_t CAnsiCodePage::CEncoder::Encode(StringView text, std::string* out) {
  const CAnsiCodePage& cp = *m_codePage;
  std::size_t lost = 0;
  if (cp.m_bSingleByte) {
    if (out) out->reserve(out->size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      // m_encode has 65536 entries, so every char16_t indexes it.
      std::int16_t b = cp.m_encode[c];
      if (b < 0) {
        const int raw = cp.RawByte(c);
        if (raw >= 0) {
          b = static_cast<std::int16_t>(raw);
        } else {
          // One character lost, and one '?' for it, also for a surrogate pair.
          ++lost;
          b = static_cast<std::int16_t>(kDefaultChar);
          // A high surrogate followed by a low one is skipped as one character, so the pair gives
          // one '?'.
          if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        }
      }
      if (out) out->push_back(static_cast<char>(b));
    }
    return lost;
  }
  // Multi-byte: iconv over runs of convertible characters; raw and unconvertible ones by hand.
  std::string in;
  // The text is laid out as UTF-16LE bytes for iconv; an offset into `in` divided by two is an
  // index into text.
  in.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    in[2 * i] = static_cast<char>(text[i] & 0xFF);
    in[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  const char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char buf[4096];
  while (inLeft > 0) {
    const std::size_t index = (in.size() - inLeft) / 2;
    const char16_t c = text[index];
    const int raw = cp.RawByte(c);
    // Raw characters in the U+DC00 range are written as their byte before iconv sees them.
    if (raw >= 0 && c >= 0xDC00) {
      if (out) out->push_back(static_cast<char>(raw));
      inPtr += 2;
      inLeft -= 2;
      continue;
    }
    // Without a descriptor, only raw characters can be written; every other unit counts as lost,
    // so a surrogate pair counts as two here.
    if (!m_cd) {
      ++lost;
      if (out) out->push_back(static_cast<char>(kDefaultChar));
      inPtr += 2;
      inLeft -= 2;
      continue;
    }
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    // iconv converts as far as it can from the current point; when it stops with an error other
    // than E2BIG, inLeft shows where it stopped.
    const TStep step = Run(ToCd(m_cd), inPtr, inLeft, outPtr, outLeft);
    if (out) out->append(buf, sizeof buf - outLeft);
    if (step.nResult != static_cast<std::size_t>(-1) || step.nErrno == E2BIG) continue;
    // Unconvertible (or a lone surrogate): one character, or a whole pair, is lost.
    const std::size_t at = (in.size() - inLeft) / 2;
    std::size_t units = 1;
    // Example: at a high surrogate followed by a low one, the pair is skipped together and counted
    // once.
    if (at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
        text[at + 1] <= 0xDFFF)
      units = 2;
    // A raw character at the failure point goes out as its byte; anything else becomes '?' and is
    // counted.
    const int rawAt = cp.RawByte(text[at]);
    if (rawAt >= 0) {
      if (out) out->push_back(static_cast<char>(rawAt));
    } else {
      ++lost;
      if (out) out->push_back(static_cast<char>(kDefaultChar));
    }
    inPtr += 2 * units;
    inLeft -= 2 * units;
    iconv(ToCd(m_cd), nullptr, nullptr, nullptr, nullptr);
  }
  // Flushes any bytes a stateful set still owes to return to its initial shift state.
  if (m_cd) {
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    iconv(ToCd(m_cd), nullptr, nullptr, &outPtr, &outLeft);
    if (out) out->append(buf, sizeof buf - outLeft);
  }
  return lost;
}

}  // namespace morvane
