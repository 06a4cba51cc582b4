// Measuring text in pixels. The core only declares the interface; the window layer
// implements it over the font a grid draws with.
#pragma once

#include "core/base/Text.h"

namespace morvane {

class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // Width in pixels of `text` drawn in the current font (0 for an empty text).
  virtual int TextWidth(StringView text) = 0;
};

}  // namespace morvane
