// The legacy "ANSI" code page of script files: a configurable iconv character set,
// windows-1252 unless configured otherwise.
//
// Bytes the code page does not define (windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D undefined) still load and save back unchanged: a single-byte code page maps such a
// byte b to U+00b (or, where U+00b is taken by a defined byte, to U+DC00+b); a multi-byte
// code page always uses U+DC00+b. The encoder writes those characters back as the byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

class CAnsiCodePage {
 public:
  static constexpr std::string_view kDefaultName = "WINDOWS-1252";

  // The code page by its iconv name; null when iconv does not know it.
  static std::shared_ptr<const CAnsiCodePage> Open(std::string_view name);
  // The configured code page (the default until SetCurrent succeeds). Any thread.
  static std::shared_ptr<const CAnsiCodePage> Current();
  // Configures the code page; false (and nothing changes) when iconv does not know it.
  static bool SetCurrent(std::string_view name);

  const std::string& Name() const { return m_name; }
  bool IsSingleByte() const { return m_bSingleByte; }
  // True when bytes 00-7F decode to U+0000-U+007F.
  bool IsAsciiCompatible() const { return m_bAsciiCompatible; }

  // Turns bytes into text piece by piece; a character split between two pieces is
  // completed by the next one. Not shared between threads.
  class CDecoder {
   public:
    explicit CDecoder(std::shared_ptr<const CAnsiCodePage> codePage);
    ~CDecoder();
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;
    // Appends the text of `bytes` to `out`; with `bFinal` an incomplete character at the
    // end is kept as raw bytes.
    void Decode(std::string_view bytes, bool bFinal, String& out);

   private:
    std::shared_ptr<const CAnsiCodePage> m_codePage;
    void* m_cd = nullptr;  // iconv_t, multi-byte code pages only
    std::string m_carry;
  };

  // Turns text into bytes. Not shared between threads.
  class CEncoder {
   public:
    explicit CEncoder(std::shared_ptr<const CAnsiCodePage> codePage);
    ~CEncoder();
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;
    // Appends the bytes of `text` to `out` (when given) and returns how many characters
    // the code page cannot hold; each of them is written as '?'.
    std::size_t Encode(StringView text, std::string* out);

   private:
    std::shared_ptr<const CAnsiCodePage> m_codePage;
    void* m_cd = nullptr;  // iconv_t, multi-byte code pages only
  };

  // Whole-buffer conveniences.
  String Decode(std::string_view bytes) const;
  std::size_t Encode(StringView text, std::string* out) const;

  // The character an undefined byte decodes to.
  char16_t RawChar(unsigned char b) const { return m_rawChar[b]; }

  CAnsiCodePage(const CAnsiCodePage&) = delete;
  CAnsiCodePage& operator=(const CAnsiCodePage&) = delete;

 private:
  CAnsiCodePage() = default;
  bool Init(std::string_view name);
  // The byte of an undefined-byte character, or -1.
  int RawByte(char16_t c) const;

  std::string m_name;
  bool m_bSingleByte = false;
  bool m_bAsciiCompatible = false;
  std::array<char16_t, 256> m_decode{};    // single-byte: the character of every byte
  std::array<bool, 256> m_undefined{};     // bytes the code page does not define
  std::array<char16_t, 256> m_rawChar{};   // the character an undefined byte becomes
  std::vector<std::int16_t> m_encode;      // single-byte: byte of every UTF-16 unit, -1 none
};

}  // namespace morvane
