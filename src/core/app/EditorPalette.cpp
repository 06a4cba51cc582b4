#include "core/app/EditorPalette.h"

#include <cstring>

namespace morvane {

namespace {

// A palette index is set by the colour item named here (its nth "*" alias when nAlias > 0),
// or, without a name, keeps its fixed default.
struct TRow {
  const char16_t* pszItem;
  int nAlias;
  TColor defaultColor;
};

// Identifier classes (back-quoted, bracketed, double-quoted names) and the spare class 32 show
// in the text colour: they are the four "*" items under "Text". The three line-kind
// backgrounds of the comparison view are "*" items of "Alternate Background"; the second
// block-comment and data-type classes are the "*" items of "Comment" and "Data Type / Function".
constexpr TRow kRows[kPaletteSize] = {
    {u"Text", 0, SystemColor(kSysWindowText)},                          // 0
    {u"Text Background", 0, SystemColor(kSysWindow)},                   // 1
    {u"Selected Text", 0, SystemColor(kSysHighlightText)},              // 2
    {u"Selected Text Background", 0, SystemColor(kSysHighlight)},       // 3
    {u"Inactive Selected Text Background", 0, SystemColor(kSysInactiveCaption)},  // 4
    {nullptr, 0, SystemColor(kSysButtonFace)},                          // 5 margin background
    {u"Indicator Margin", 0, SystemColor(kSysButtonShadow)},            // 6 outline
    {u"Track Changes After Save", 0, Rgb(0, 255, 0)},                   // 7
    {u"Track Changes Before Save", 0, Rgb(255, 255, 0)},                // 8
    {u"Line Number", 0, Rgb(95, 158, 160)},                             // 9
    {nullptr, 0, Rgb(128, 0, 0)},                                       // 10 error indicator
    {nullptr, 0, Rgb(160, 160, 140)},                                   // 11 bookmark frame
    {u"Bookmark Background", 0, Rgb(245, 245, 220)},                    // 12
    {nullptr, 0, Rgb(0, 128, 0)},                                       // 13 kind 1 text
    {u"Alternate Background", 1, Rgb(245, 245, 245)},                   // 14 kind 1 background
    {nullptr, 0, Rgb(255, 0, 0)},                                       // 15 kind 3 text
    {u"Alternate Background", 2, Rgb(245, 245, 245)},                   // 16 kind 3 background
    {nullptr, 0, Rgb(0, 0, 255)},                                       // 17 kind 2 text
    {u"Alternate Background", 3, Rgb(245, 245, 245)},                   // 18 kind 2 background
    {nullptr, 0, Rgb(128, 128, 128)},                                   // 19 region stub
    {u"Error", 0, Rgb(255, 0, 0)},                                      // 20 squiggle
    {u"Comment", 0, Rgb(0, 128, 0)},                                    // 21 line comment
    {u"Comment", 1, Rgb(0, 128, 0)},                                    // 22 block comment
    {u"Echo", 0, Rgb(128, 128, 128)},                                   // 23
    {u"Text", 1, SystemColor(kSysWindowText)},                          // 24 back-quoted
    {u"Text", 2, SystemColor(kSysWindowText)},                          // 25 bracketed
    {u"String", 0, Rgb(128, 0, 128)},                                   // 26
    {u"Text", 3, SystemColor(kSysWindowText)},                          // 27 double-quoted
    {u"Number", 0, Rgb(128, 128, 128)},                                 // 28
    {u"Keyword", 0, Rgb(0, 0, 255)},                                    // 29
    {u"Data Type / Function", 0, Rgb(128, 128, 0)},                     // 30 function
    {u"Data Type / Function", 1, Rgb(128, 128, 0)},                     // 31 data type
    {u"Text", 4, SystemColor(kSysWindowText)},                          // 32 spare class
    {u"XML Tag Delimiter", 0, Rgb(0, 0, 255)},                          // 33
    {u"XML Element Name", 0, Rgb(128, 0, 0)},                           // 34
    {u"XML Attribute Name", 0, Rgb(255, 0, 0)},                         // 35
    {u"XML Operator", 0, Rgb(0, 0, 255)},                               // 36
    {u"XML Attribute Value", 0, Rgb(0, 0, 255)},                        // 37
    {u"XML String", 0, Rgb(0, 0, 255)},                                 // 38 single-quoted
    {u"XML String", 1, Rgb(0, 0, 255)},                                 // 39 double-quoted
    {u"XML Comment", 0, Rgb(0, 128, 0)},                                // 40
    {u"XML CData", 0, Rgb(105, 105, 105)},                              // 41
    {u"XML Tag Delimiter", 1, Rgb(0, 0, 255)},                          // 42 tag end
    {nullptr, 0, Rgb(250, 250, 0)},                                     // 43 search result
    {u"Highlight Declaration", 0, Rgb(250, 250, 210)},                  // 44
    {u"Highlight References", 0, SystemColor(kSysButtonFace)},          // 45
    {u"Highlight Error", 0, Rgb(255, 192, 203)},                        // 46
};

bool SameName(const char16_t* a, const char16_t* b) { return StringView(a) == StringView(b); }

std::array<TPaletteEntry, kPaletteSize> Resolve() {
  std::array<TPaletteEntry, kPaletteSize> out{};
  for (int i = 0; i < kPaletteSize; ++i) {
    const TRow& row = kRows[i];
    out[static_cast<std::size_t>(i)] = TPaletteEntry{-1, row.defaultColor};
    if (!row.pszItem) continue;
    for (int item = 0; item < kColorItemCount; ++item) {
      const TColorItem& c = ColorItem(item);
      if (!c.pszName || !SameName(c.pszName, row.pszItem)) continue;
      const int target = item + row.nAlias;
      // An alias must really be one of this item's "*" entries.
      if (target < kColorItemCount && (row.nAlias == 0 || ColorItem(target).nAliasOf == item)) {
        out[static_cast<std::size_t>(i)].nColorItem = target;
        out[static_cast<std::size_t>(i)].defaultColor = ColorItem(target).defaultColor;
      }
      break;
    }
  }
  return out;
}

}  // namespace

const TPaletteEntry& PaletteEntry(int nIndex) {
  static const std::array<TPaletteEntry, kPaletteSize> table = Resolve();
  return table[static_cast<std::size_t>(nIndex < 0 || nIndex >= kPaletteSize ? 0 : nIndex)];
}

std::array<TColor, kPaletteSize> BuildPalette(const CSettings* settings) {
  std::array<TColor, kPaletteSize> out{};
  for (int i = 0; i < kPaletteSize; ++i) {
    const TPaletteEntry& e = PaletteEntry(i);
    out[static_cast<std::size_t>(i)] = (settings && e.nColorItem >= 0) ? settings->Color(e.nColorItem) : e.defaultColor;
  }
  return out;
}

}  // namespace morvane
