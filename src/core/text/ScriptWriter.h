// Writes a script's lines as bytes: the byte-order mark, the encoding and the line ends.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/Text.h"
#include "core/text/AnsiCodePage.h"
#include "core/text/TextFormat.h"

namespace morvane {

class CScriptWriter {
 public:
  // Receives the bytes as they are produced; returns false when they could not be written.
  using TSink = std::function<bool(std::string_view)>;

  CScriptWriter(EEncoding encoding, ELineEnd lineEnd,
                std::shared_ptr<const CAnsiCodePage> ansi = CAnsiCodePage::Current());
  ~CScriptWriter();
  CScriptWriter(const CScriptWriter&) = delete;
  CScriptWriter& operator=(const CScriptWriter&) = delete;

  // Sends the bytes to `sink` in pieces instead of keeping them all (Bytes() then holds
  // only what is not sent yet).
  void SetSink(TSink sink);
  // Writes the byte-order mark before the first line, then the line, then (when asked)
  // the line end. False once the sink has failed.
  bool WriteLine(StringView line, bool bAppendLineEnd);
  // Sends what is left to the sink. False when the sink failed at any point.
  bool Finish();

  const std::string& Bytes() const { return m_bytes; }
  // Characters the encoding could not hold (written as '?' in ANSI, U+FFFD in UTF-8).
  std::size_t LostCharacters() const { return m_nLost; }

  // How many characters of `text` the encoding cannot hold.
  static std::size_t CountLost(StringView text, EEncoding encoding,
                               std::shared_ptr<const CAnsiCodePage> ansi = CAnsiCodePage::Current());

 private:
  void Put(StringView text);
  bool Drain(bool bAll);

  EEncoding m_encoding;
  ELineEnd m_lineEnd;
  std::unique_ptr<CAnsiCodePage::CEncoder> m_ansi;
  TSink m_sink;
  std::string m_bytes;
  std::size_t m_nLost = 0;
  bool m_bStarted = false;
  bool m_bFailed = false;
};

}  // namespace morvane
