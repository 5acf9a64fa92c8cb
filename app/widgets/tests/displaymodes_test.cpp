/*
 * Checks the table of display modes and the two lookups into it, by menu index and by the name
 * used over HTTP. One test walks the table for duplicates and for entries that contradict
 * themselves; the others compare the lookups with fixed lists.
 */
#include "displaymodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace display = orlivex::display;

TEST(DisplayModesTest, MenuIndexesGiveTheModesOfTheShaderList) {
  // The position is the menu index. From index 8 on the two numbers part, because mode 8 is not in
  // the menu: index 8 gives mode 9.
  const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 16, 17, 18, 19, 20, 22, 23, 24};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(display::modeForMenuIndex(i), expected[i]) << "index " << i;
  EXPECT_EQ(display::modeForMenuIndex(-1), -1);
  EXPECT_EQ(display::modeForMenuIndex(19), -1);
}

TEST(DisplayModesTest, NamesKeysAndLabelsAreUniqueAndModeTwentyOneIsUnused) {
  std::set<int> modes;
  std::set<std::string> names, labels;
  std::set<char> keys;
  for (size_t i = 0; i < display::kDisplayModeCount; ++i) {
    const display::DisplayMode& m = display::kDisplayModes[i];
    // insert reports false in second when the value was already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(modes.insert(m.mode).second) << m.mode;
    EXPECT_TRUE(names.insert(m.httpName).second) << m.httpName;
    // A zero key or a null label means the mode has none, so these may repeat.
    if (m.optionKey) {
      EXPECT_TRUE(keys.insert(m.optionKey).second) << m.optionKey;
    }
    if (m.shaderLabel) {
      EXPECT_TRUE(labels.insert(m.shaderLabel).second) << m.shaderLabel;
    }
    EXPECT_EQ(m.shaderLabel != nullptr, m.menuIndex >= 0) << m.mode;
  }
  EXPECT_EQ(modes.size(), 25u);
  EXPECT_EQ(modes.count(21), 0u);
  EXPECT_EQ(labels.size(), 19u);
}

TEST(DisplayModesTest, HttpNames) {
  // "display_weightedrgb" also begins with "display_weighted"; the lookup must still give 25 and
  // not 15, so the longer name has to win.
  const struct {
    const char* text;
    int mode;  // -1: no match
  } cases[] = {
      {"display_luma", 1},
      {"DISPLAY_Luma", 1},
      {"display_lumax", 1},  // the text only has to begin with the name
      {"display_lum", -1},
      {"display_weighted", 15},
      {"display_weightedrgb", 25},
      {"display_keyd", 23},  // twelve letters are enough for the despill key
      {"display_key", -1},
      {"display_zerbachroma", 6},
      {"display_zebrachroma", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    const display::DisplayMode* m = display::modeForHttpName(c.text, std::strlen(c.text));
    EXPECT_EQ(m ? m->mode : -1, c.mode) << c.text;
  }
  // The length bounds the text: no letter behind it is read.
  EXPECT_EQ(display::modeForHttpName("display_lumaXX", 11), nullptr);
  EXPECT_EQ(display::modeForHttpName(nullptr, 5), nullptr);
}
