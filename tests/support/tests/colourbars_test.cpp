/*
 * Checks the bar and tone generators against known sample values by unpacking their bytes with its
 * own helpers. The v210 and R10k tests cover the packing order and row size, and the tone test
 * covers joining pieces made separately.
 */
#include <gtest/gtest.h>

#include <array>

#include "colourbars.h"

using namespace testmedia;

namespace {

// 10-bit 75% bars, BT.709: white, yellow, cyan, green, magenta, red, blue, black.
struct Ycc {
  uint32_t y, cb, cr;
};
const Ycc kBars[8] = {{721, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                      {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, {64, 512, 512}};
// 75% on the 64 to 940 scale: 64 + 0.75 * 876 = 721.
const uint32_t kRgb75 = 721, kRgb0 = 64;

uint32_t LE32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Pixel x of a v210 line: its luma and the chroma pair of its even neighbour.
Ycc V210Pixel(const uint8_t* line, int x) {
  const uint8_t* g = line + (x / 6) * 16;
  uint32_t c[12];
  for (int w = 0; w < 4; ++w)
    for (int k = 0; k < 3; ++k) c[w * 3 + k] = LE32(g + w * 4) >> (10 * k) & 0x3FF;
  // Component order within a group: Cb0 Y0 Cr0 Y1 Cb2 Y2 Cr2 Y3 Cb4 Y4 Cr4 Y5.
  static const int yAt[6] = {1, 3, 5, 7, 9, 11};
  // Two pixels share a chroma pair: x = 121 is pixel 1 of group 20, so its luma is c[3] and its
  // chroma c[0] and c[2].
  int pair = (x % 6) / 2;
  return {c[yAt[x % 6]], c[pair * 4], c[pair * 4 + 2]};
}

TEST(ColourBars, V210LinesCarryTheBarValuesInPackedOrder) {
  const int width = 1920, height = 4;
  auto frame = MakeBarsV210(width, height);
  ASSERT_EQ(V210RowBytes(width), 5120u);
  ASSERT_EQ(frame.size(), 5120u * height);
  const uint8_t* lastLine = frame.data() + 5120 * (height - 1);
  for (int bar = 0; bar < 8; ++bar) {
    for (int x : {bar * 240, bar * 240 + 121, bar * 240 + 238}) {
      Ycc p = V210Pixel(lastLine, x);
      EXPECT_EQ(p.y, kBars[bar].y) << "x " << x;
      EXPECT_EQ(p.cb, kBars[bar].cb) << "x " << x;
      EXPECT_EQ(p.cr, kBars[bar].cr) << "x " << x;
    }
  }
}

TEST(ColourBars, V210LinesArePaddedTo48Pixels) {
  // 4096 / 48 rounds up to 86 blocks of 128 bytes each, and 86 * 128 = 11008.
  EXPECT_EQ(V210RowBytes(4096), 11008u);
  EXPECT_EQ(MakeBarsV210(4096, 2160).size(), 11008u * 2160);
  EXPECT_EQ(V210RowBytes(1280), 3456u);
}

TEST(ColourBars, R10kPixelsAreBigEndianWords) {
  auto frame = MakeBarsR10k(16, 2);
  ASSERT_EQ(frame.size(), 16u * 4 * 2);
  auto px = [&](int x) {
    // Offset 64 is the second line, after 16 pixels of 4 bytes. Each of the eight bars is two
    // pixels wide, so pixel 13 is in bar 6, blue.
    const uint8_t* p = frame.data() + 64 + x * 4;
    uint32_t w = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    return std::array<uint32_t, 3>{w >> 22 & 0x3FF, w >> 12 & 0x3FF, w >> 2 & 0x3FF};
  };
  EXPECT_EQ(px(0), (std::array<uint32_t, 3>{kRgb75, kRgb75, kRgb75}));  // white
  EXPECT_EQ(px(2), (std::array<uint32_t, 3>{kRgb75, kRgb75, kRgb0}));   // yellow
  EXPECT_EQ(px(13), (std::array<uint32_t, 3>{kRgb0, kRgb0, kRgb75}));   // blue
  EXPECT_EQ(px(15), (std::array<uint32_t, 3>{kRgb0, kRgb0, kRgb0}));    // black
}

TEST(Tone, ContinuesFromWhereTheLastPieceEnded) {
  const auto whole = MakeTone(0, 1600);
  auto first = MakeTone(0, 800);
  // The split falls inside a tone cycle: 1 kHz at 48 kHz has 48 samples a cycle and 800 leaves 32
  // over, so a restarted phase would show.
  const auto second = MakeTone(800, 800);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, whole);
  EXPECT_TRUE(MakeTone(0, 0).empty());
}

}  // namespace
