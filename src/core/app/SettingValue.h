// One stored setting: an integer, a string or a binary block, as the settings store keeps it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/Text.h"

namespace morvane {

// A tagged value: type tells which of nValue, strValue or binary carries the data; the factories
// leave the other fields at their defaults.
struct TSettingValue {
  enum class EType { Integer, String, Binary };

  EType type = EType::Integer;
  std::int32_t nValue = 0;
  String strValue;
  std::vector<std::uint8_t> binary;

  // Integer is the default type, so only nValue needs setting.
  static TSettingValue Integer(std::int32_t value) {
    TSettingValue v;
    v.nValue = value;
    return v;
  }
  static TSettingValue Text(String value) {
    TSettingValue v;
    v.type = EType::String;
    v.strValue = std::move(value);
    return v;
  }
  static TSettingValue Bytes(std::vector<std::uint8_t> value) {
    TSettingValue v;
    v.type = EType::Binary;
    v.binary = std::move(value);
    return v;
  }

  // Only the field selected by type is compared, so values of different types are never equal,
  // even Integer(0) and an empty Text.
  friend bool operator==(const TSettingValue& a, const TSettingValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
      case EType::Integer: return a.nValue == b.nValue;
      case EType::String: return a.strValue == b.strValue;
      case EType::Binary: return a.binary == b.binary;
    }
    return false;
  }
};

using TSettingEntry = std::pair<String, TSettingValue>;

}  // namespace morvane
