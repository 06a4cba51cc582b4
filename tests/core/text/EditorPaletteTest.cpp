/*
 * Checks how fixed palette indices map to user-settable colour items. Each named index must
 * resolve, directly or through one level of alias, to the item of the expected name and carry that
 * item's default colour. A few indices have no item and a fixed colour instead. The second test
 * builds the palette twice: once from settings, where a colour set on an item reaches every index
 * using that item or an alias of it, and once from a null settings pointer, which gives the
 * defaults.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/app/EditorPalette.h"

namespace morvane {
namespace {

TEST(EditorPaletteTest, EveryNamedIndexFindsItsItemAndDefaultsAgree) {
  // The indices the user sets, by the item that sets them (an alias resolves to its item).
  const struct {
    int nIndex;
    const char16_t* pszItem;
  } named[] = {{0, u"Text"}, {1, u"Text Background"}, {2, u"Selected Text"}, {3, u"Selected Text Background"},
               {4, u"Inactive Selected Text Background"}, {6, u"Indicator Margin"},
               {7, u"Track Changes After Save"}, {8, u"Track Changes Before Save"}, {9, u"Line Number"},
               {12, u"Bookmark Background"}, {14, u"Alternate Background"}, {16, u"Alternate Background"},
               {18, u"Alternate Background"}, {20, u"Error"}, {21, u"Comment"}, {22, u"Comment"},
               {23, u"Echo"}, {24, u"Text"}, {26, u"String"}, {28, u"Number"}, {29, u"Keyword"},
               {30, u"Data Type / Function"}, {31, u"Data Type / Function"}, {34, u"XML Element Name"},
               {40, u"XML Comment"}, {42, u"XML Tag Delimiter"}, {44, u"Highlight Declaration"},
               {45, u"Highlight References"}, {46, u"Highlight Error"}};
  for (const auto& n : named) {
    const TPaletteEntry& e = PaletteEntry(n.nIndex);
    ASSERT_GE(e.nColorItem, 0) << n.nIndex;
    const TColorItem& item = ColorItem(e.nColorItem);
    // Alias resolution goes one level only: the owner is the item the alias names, and both the
    // name check and the default check compare against that owner.
    const TColorItem& owner = item.nAliasOf >= 0 ? ColorItem(item.nAliasOf) : item;
    EXPECT_EQ(StringView(owner.pszName), StringView(n.pszItem)) << n.nIndex;
    EXPECT_EQ(e.defaultColor, owner.defaultColor) << n.nIndex;
  }
  // The fixed ones, index 11 among them, have a colour of their own.
  EXPECT_EQ(PaletteEntry(5).nColorItem, -1);
  EXPECT_EQ(PaletteEntry(5).defaultColor, SystemColor(kSysButtonFace));
  EXPECT_EQ(PaletteEntry(10).defaultColor, Rgb(128, 0, 0));
  EXPECT_EQ(PaletteEntry(11).nColorItem, -1);
  EXPECT_NE(PaletteEntry(11).defaultColor, TColor{});
  EXPECT_EQ(PaletteEntry(19).defaultColor, Rgb(128, 128, 128));
  EXPECT_EQ(PaletteEntry(43).defaultColor, Rgb(250, 250, 0));
  // Two indices never share one "*" item (each alias slot is used once).
  std::set<int> aliases;
  // Every index up to kPaletteSize is scanned, not just the named ones, so a fixed index that
  // wrongly points at an alias item is caught too.
  for (int i = 0; i < kPaletteSize; ++i) {
    const int item = PaletteEntry(i).nColorItem;
    if (item >= 0 && ColorItem(item).nAliasOf >= 0) {
      // std::set::insert returns false in .second when the item is already present, so a second
      // index landing on the same alias item fails here and reports that index.
      EXPECT_TRUE(aliases.insert(item).second) << i;
    }
  }
}

TEST(EditorPaletteTest, SettingsColoursReachTheirIndicesAndAliases) {
  CSettings settings;
  const int keyword = PaletteEntry(29).nColorItem;
  const int comment = PaletteEntry(21).nColorItem;
  settings.SetColor(keyword, Rgb(1, 2, 3));
  settings.SetColor(comment, Rgb(4, 5, 6));
  // The settings are keyed by colour item, not by palette index, so the expected values show which
  // indices share an item.
  const auto palette = BuildPalette(&settings);
  EXPECT_EQ(palette[29], Rgb(1, 2, 3));
  EXPECT_EQ(palette[21], Rgb(4, 5, 6));
  EXPECT_EQ(palette[22], Rgb(4, 5, 6));  // the block comment follows "Comment"
  // With no settings, BuildPalette falls back to each entry's default: index 29 is pure blue and
  // index 0 follows the system window-text colour.
  const auto defaults = BuildPalette(nullptr);
  EXPECT_EQ(defaults[29], Rgb(0, 0, 255));
  EXPECT_EQ(defaults[0], SystemColor(kSysWindowText));
}

}  // namespace
}  // namespace morvane
