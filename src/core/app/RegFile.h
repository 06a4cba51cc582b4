// The registry-export text format, used for the settings import file beside the program and
// for the settings store's own file:
//
//   Windows Registry Editor Version 5.00        (or REGEDIT4)
//   <empty line>
//   [HKEY_CURRENT_USER\Software\<Key>]           (optional, then an optional empty line)
//   [HKEY_CURRENT_USER\Software\<Key>\Settings]
//   "Name"="text"
//   "Name"=dword:0000000a
//   "Name"=hex:01,02,<backslash at the line end>
//     03
//
// Names and strings are in double quotes; a backslash takes the next character literally.
// A dword is hexadecimal up to the line end; a hex block is pairs of hexadecimal digits
// separated by ",", continued over lines that end in a backslash, at most 4096 bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/SettingValue.h"

namespace morvane {

struct TRegFileContent {
  std::vector<TSettingEntry> entries;  // in file order; on an error, those read before it
  bool bOk = false;
  int nErrorLine = 0;  // 1-based line of the first error
  String strError;     // what was wrong there
};

// The import file's limit for one hex value; the settings store's own file has none (a
// window layout may be longer).
inline constexpr std::size_t kMaxRegBinaryBytes = 4096;
inline constexpr std::size_t kNoBinaryLimit = static_cast<std::size_t>(-1);

// Decodes the file's bytes (UTF-16 with byte-order mark, UTF-8 with or without one, or 8-bit
// text) and reads it. `acceptedKeys` are the key names allowed after "Software\".
TRegFileContent ParseRegFile(std::string_view bytes, std::initializer_list<StringView> acceptedKeys,
                             std::size_t maxBinaryBytes = kMaxRegBinaryBytes);

// Writes entries in the same format (UTF-8, LF line ends) under the key `key`.
std::string WriteRegFile(const std::vector<TSettingEntry>& entries, StringView key);

}  // namespace morvane
