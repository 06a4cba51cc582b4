// The editor window's palette: 47 colour indices, each filled from a colour item of the
// settings or, for the indices the user cannot set, from a fixed default.
//
// This is the one table from colour items to palette indices; every window that paints
// editor text (script windows, message log, definition text, text comparison) uses it.
#pragma once

#include <array>

#include "core/app/Settings.h"

namespace morvane {

inline constexpr int kPaletteSize = 47;

// Palette indices.
namespace Palette {
constexpr int Text = 0;
constexpr int Background = 1;
constexpr int SelectedText = 2;
constexpr int Selection = 3;
constexpr int InactiveSelection = 4;
constexpr int MarginBackground = 5;
constexpr int Outline = 6;
constexpr int ChangedAfterSave = 7;
constexpr int ChangedBeforeSave = 8;
constexpr int LineNumber = 9;
constexpr int ErrorIndicator = 10;
constexpr int BookmarkFrame = 11;
constexpr int BookmarkBackground = 12;
constexpr int Kind1Text = 13;
constexpr int Kind1Background = 14;
constexpr int Kind3Text = 15;
constexpr int Kind3Background = 16;
constexpr int Kind2Text = 17;
constexpr int Kind2Background = 18;
constexpr int RegionStub = 19;
constexpr int ErrorSquiggle = 20;
constexpr int FirstClass = 21;  // 21..42: the colouring classes
constexpr int LastClass = 42;
constexpr int SearchResult = 43;
constexpr int MarkDeclaration = 44;  // mark kind bit 0x01
constexpr int MarkReference = 45;    // mark kind bit 0x02
constexpr int MarkError = 46;        // mark kind bit 0x04
}  // namespace Palette

struct TPaletteEntry {
  int nColorItem;        // the colour item (index of ColorItem) that sets it, or -1
  TColor defaultColor;   // used when no item sets it
};

// Where palette index `nIndex` takes its colour from.
const TPaletteEntry& PaletteEntry(int nIndex);

// The palette as stored colours: from the items of `settings`, or the items' defaults when
// `settings` is null.
std::array<TColor, kPaletteSize> BuildPalette(const CSettings* settings);

}  // namespace morvane
