/*
 * Pins down the pure calculations behind the window layout: type ids turned into draw type words,
 * tile options folded into an option word, tile counts, window rectangles and the delay after a
 * resize. A type id first becomes a flag, and that flag then decides which option names
 * applyTileOption accepts. Options either change bits in the caller's word or come back as a view
 * switch in the return value. No window is created, so each expected number follows from the
 * arguments alone.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "layout.h"

using namespace orlivex::layout;

// Ids 0 to 15 each have their own entry, and several share flag 2. An id past the end falls back
// to 2 as well, including -1, which arrives as 0xFFFFFFFF because the parameter is unsigned.
TEST(Layout, TypeFlagTable) {
  const uint32_t expected[] = {254, 2, 3, 4, 6, 7, 1, 2, 2, 2, 12, 130, 131, 132, 0x40000, 16};
  for (uint32_t id = 0; id < 16; ++id) EXPECT_EQ(typeFlag(id), expected[id]) << id;
  EXPECT_EQ(typeFlag(16), 2u);
  EXPECT_EQ(typeFlag(20), 2u);
  EXPECT_EQ(typeFlag(0xFFFFFFFFu), 2u);  // -1
}

// The new flag replaces the low 24 bits and the top byte survives: 0x05000003 with type 1 (flag 2)
// gives 0x05000002. Type 14 has the flag 0x40000, which still lies below the top byte, so
// 0x01000000 becomes 0x01040000.
TEST(Layout, TypeChangeKeepsTheTopByte) {
  EXPECT_EQ(drawTypeAfterType(0x05000003u, QVariant(1)), 0x05000002u);
  EXPECT_EQ(drawTypeAfterType(0, QVariant(20)), 2u);
  EXPECT_EQ(drawTypeAfterType(0x01000000u, QVariant(14)), 0x01040000u);
}

namespace {

// Applies name/value pairs in order to a word that starts at `start`.
uint32_t apply(uint32_t drawType, std::vector<std::pair<const char*, QVariant>> options, uint32_t start = 0) {
  uint32_t flags = start;
  // All options share one word, so a later option works on the bits an earlier one left behind.
  for (auto& o : options) applyTileOption(drawType, QString::fromLatin1(o.first), o.second, &flags);
  return flags;
}

}  // namespace

// Some options are inverted: for a vector tile "graticule" false sets 0x80000000 and true clears
// it, so a word of 0 means the graticule is shown. Number options merge their value into the word:
// "nitsscale" 1792 is 0x700, and on a start of 0x1 it gives 0x701.
TEST(Layout, OptionWordTable) {
  struct Case {
    // Matched as a whole word, so a caller must strip the top byte first: 0x01000002 accepts no
    // vector option although its low bits are 2.
    uint32_t drawType;
    const char* name;
    QVariant value;
    // The word before the option is applied. A start other than 0 shows which bits get cleared and
    // which are kept: "overlay" false on type 4 takes 0x60000000 to 0x20000000, dropping just
    // 0x40000000.
    uint32_t start;
    uint32_t expected;
  } cases[] = {
      // vector: inverted and set rules
      {2, "graticule", true, 0x80000000u, 0},
      {2, "graticule", false, 0, 0x80000000u},
      {2, "connect", true, 0, 0x400000u},
      {2, "lines", true, 0, 0x400000u},
      {2, "marks100", false, 0, 0x2000000u},
      {2, "marks75", false, 0, 0x1000000u},
      {2, "anglemarker", false, 0, 0x8000000u},
      {2, "skintone", false, 0, 0x4000000u},
      {2, "lumastick", false, 0, 0x10000000u},
      {2, "8bitprocessing", true, 0, 0x80000u},
      {2, "color", true, 0, 0x4u},
      {2, "lowpass", true, 0, 0x200000u},
      {2, "showparade", true, 0, 0},  // not a vector option
      // waveform, then through the RGB waveform rows
      {3, "onlyluma", true, 0, 0x2u},
      {3, "st2084", true, 0, 0x100000u},
      {3, "fullscale", true, 0, 0x1000000u},
      {3, "nitsscale", 1792, 0x1u, 0x701u},
      {3, "mvscale", 0x10000000u, 0, 0x10000000u},
      {3, "mvscale", 0, 0x18000000u, 0x10000000u},  // zero clears 0x8000000 first
      {3, "mvscale", 0, 0x10000000u, 0},            // then 0x10000000
      {3, "showparade", true, 0, 0x20000000u},
      {3, "graticule", false, 0, 0x80000000u},
      {3, "8bitprocessing", true, 0, 0x80000u},
      {3, "overlay", true, 0, 0x60000000u},
      // RGB waveform
      {4, "scopewhite", true, 0, 0x1u},
      {4, "overlay", false, 0x60000000u, 0x20000000u},
      {4, "onlyluma", true, 0, 0},
      {4, "mvscale", 5, 0, 0},
      // histogram
      {6, "rgbhistogram", true, 0, 0x40000000u},
      {6, "hsv", true, 0, 0x10000000u},
      {6, "spectra", true, 0, 0x8000000u},
      {6, "overlap", true, 0, 0x80000000u},
      {6, "onlyluma", true, 0, 0x2u},
      // chromaticity
      {7, "triangle601", true, 0, 0x1000000u},
      {7, "triangle709", true, 0, 0x2000000u},
      {7, "triangle2020", true, 0, 0x4000000u},
      {7, "trianglep3", true, 0, 0x10000000u},
      {7, "blackchromacity", false, 0, 0x200000u},
      {7, "blackchromacity", QVariant(), 0, 0x200000u},  // a null value counts as false
      {7, "invertchromacity", true, 0, 0x100000u},
      // audio scopes
      {130, "lissajousxy", true, 0, 0x1000000u},
      {130, "lissajous", true, 0, 0x2000000u},
      {130, "polar", true, 0, 0x4000000u},
      {130, "polar", false, 0x4000000u, 0x4000000u},  // false changes nothing
      {130, "graticule", false, 0, 0x80000000u},
      {131, "graticule", false, 0, 0x80000000u},
      {132, "graticule", true, 0x80000000u, 0},
      {132, "polar", true, 0, 0},
      // no option names at all
      {12, "graticule", false, 0, 0},
      {16, "graticule", false, 0, 0},
      {0x40000u, "graticule", false, 0, 0},
      {0x01000002u, "graticule", false, 0, 0},  // bits in the top byte
      {254, "graticule", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t flags = c.start;
    const ViewSwitchChange change = applyTileOption(c.drawType, QString::fromLatin1(c.name), c.value, &flags);
    EXPECT_EQ(flags, c.expected) << "type " << c.drawType << " " << c.name;
    // None of the names in this table may report a view switch; those come from the safe area
    // names tested next.
    EXPECT_EQ(change.which, ViewSwitch::None) << c.name;
  }
}

TEST(Layout, SafeAreaNamesDriveTheScopeViewSwitches) {
  const std::pair<const char*, ViewSwitch> names[] = {{"actionsafe", ViewSwitch::ActionSafe},
                                                      {"titlesafe", ViewSwitch::TitleSafe},
                                                      {"graphicsafe", ViewSwitch::GraphicSafe},
                                                      {"pictureframe", ViewSwitch::PictureFrame},
                                                      {"activeregion", ViewSwitch::ActiveRegion}};
  // These are the flags of type ids 6 and 0 in the type table.
  for (uint32_t type : {1u, 254u}) {
    for (const auto& n : names) {
      uint32_t flags = 0;
      const ViewSwitchChange on = applyTileOption(type, QString::fromLatin1(n.first), true, &flags);
      EXPECT_EQ(on.which, n.second);
      EXPECT_TRUE(on.on);
      EXPECT_FALSE(applyTileOption(type, QString::fromLatin1(n.first), false, &flags).on);
      // Neither call may touch the option word, since these names report through the return value
      // alone.
      EXPECT_EQ(flags, 0u);
    }
  }
  // On a vector tile the same name is unknown, so no switch is reported.
  uint32_t flags = 0;
  EXPECT_EQ(applyTileOption(2, "actionsafe", true, &flags).which, ViewSwitch::None);
}

// Both settings lead to a clear bit for different reasons: "graticule" is inverted, so true clears
// its bit, while "lines" sets its bit on true and false leaves it clear. The result equals a tile
// with no options.
TEST(Layout, VectorTileWithGraticuleOnAndLinesOff) {
  EXPECT_EQ(apply(2, {{"graticule", true}, {"lines", false}}), 0u);
  EXPECT_EQ(apply(2, {}), 0u);
  // The default tile of the layout store: graticule, marks and markers on, so no bit.
  EXPECT_EQ(apply(2, {{"graticule", true}, {"marks100", true}, {"marks75", true}, {"anglemarker", true},
                      {"skintone", true}, {"connect", false}, {"8bitprocessing", true}}),
            0x80000u);
}

// Three scopes have no arrangement of their own and take the four tile one.
TEST(Layout, TilesForCount) {
  EXPECT_EQ(tilesForCount(1), 1);
  EXPECT_EQ(tilesForCount(2), 2);
  EXPECT_EQ(tilesForCount(3), 4);
  EXPECT_EQ(tilesForCount(4), 4);
  EXPECT_EQ(tilesForCount(6), 6);
}

// The side column takes 208 of the 1000 pixels, leaving 792 for the scope. Its parts stack with
// gaps of 7: the meters end at 8 + 486 = 494, the status starts at 501 and ends at 611, and the
// toolbar starts at 618. Toolbar and controls share their top left corner and height and differ in
// width.
TEST(Layout, PartsOfANormalWindow) {
  const Parts p = partsFor(1000, 800, false);
  EXPECT_EQ(p.meterHeight, 486);
  EXPECT_EQ(p.scope, QRect(0, 0, 792, 800));
  EXPECT_EQ(p.meters, QRect(800, 8, 192, 486));
  EXPECT_EQ(p.status, QRect(800, 501, 192, 110));
  EXPECT_EQ(p.toolbar, QRect(800, 618, 196, 216));
  EXPECT_EQ(p.controls, QRect(800, 618, 160, 216));
  EXPECT_TRUE(p.sideColumnShown);
}

// The scope gets the whole screen, and the rectangles of the side column are not checked because
// it is hidden.
TEST(Layout, PartsInFullScreen) {
  const Parts p = partsFor(1920, 1080, true);
  EXPECT_EQ(p.meterHeight, 400);
  EXPECT_EQ(p.scope, QRect(0, 0, 1920, 1080));
  EXPECT_FALSE(p.sideColumnShown);
}

// A countdown of 0 fires on the next tick and then stays quiet until a resize sets it again.
// Restarting it on each resize makes a burst end in a single layout run.
TEST(Layout, ResizeBurstGivesOneRepositionOneToTwoTicksAfterTheLast) {
  int countdown = 0;
  EXPECT_TRUE(repositionTick(&countdown));  // the first tick lays the window out
  EXPECT_FALSE(repositionTick(&countdown));

  // Resize, tick (100 ms), resize 50 ms later, then ticks.
  countdown = kResizeCountdown;
  EXPECT_FALSE(repositionTick(&countdown));
  countdown = kResizeCountdown;
  int runs = 0, firstRun = -1;
  // With the last resize 50 ms after a tick, these ticks fall 50, 150, 250, 350 and 450 ms after
  // it. The run comes on the second, so after 150 ms, and the other three show that it does not
  // repeat.
  for (int tick = 1; tick <= 5; ++tick) {
    if (repositionTick(&countdown)) {
      ++runs;
      if (firstRun < 0) firstRun = tick;
    }
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(firstRun, 2);
}
