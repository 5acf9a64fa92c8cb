#include <gtest/gtest.h>

#include <stdint.h>

#include "fourcc.h"

namespace {

// Codes as the media layer's descriptions carry them: the first character in the most
// significant byte (a v210 picture is 0x76323130).
TEST(FourCC, HelpersAnswerTheCodesTheMediaLayerProduces) {
  struct Case {
    const char* name;
    uint32_t code;
    int rgb, v210, ycrcb, dpx;
    uint32_t bytes;  // fccGetMaxFrameSize at 48 x 10, 24 bits
  } cases[] = {
      {"v210", 0x76323130u, 0, 1, 0, 0, 1280},
      {"2vuy", 0x32767579u, 0, 0, 1, 0, 960},
      {"yuv2", 0x79757632u, 0, 0, 1, 0, 960},
      {"UYVY", 0x55595659u, 0, 0, 1, 0, 960},
      {"R10k", 0x5231306Bu, 1, 0, 0, 1, 1920},
      {"r210", 0x72323130u, 1, 0, 0, 1, 1920},
      {"BGRA", 0x42475241u, 1, 0, 0, 0, 1920},
      {"RGB ", 0x52474220u, 1, 0, 0, 0, 1440},
      {"b48r", 0x62343872u, 1, 0, 0, 0, 2880},
      {"I420", 0x49343230u, 0, 0, 0, 0, 720},
      {"dpx ", 0x64707820u, 0, 0, 0, 1, 0},
      {"avc1", 0x61766331u, 0, 0, 0, 0, 0},
      {"uncompressed", 0u, 1, 0, 0, 0, 1440},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fccIsRGB(c.code), c.rgb) << c.name;
    EXPECT_EQ(fccPrefersv210(c.code), c.v210) << c.name;
    EXPECT_EQ(fccPrefersYCrCb(c.code), c.ycrcb) << c.name;
    EXPECT_EQ(fccIsDPX(c.code), c.dpx) << c.name;
    EXPECT_EQ(fccGetMaxFrameSize(c.code, 48, 10, 24, 25, 1), c.bytes) << c.name;
  }
}

TEST(FourCC, ReversedCodesAreNotTakenForThem) {
  // The same characters stored first-lowest (as a container tag is) name no format here.
  const uint32_t reversed[] = {0x30313276u /* v210 */, 0x6B303152u /* R10k */, 0x72383462u /* b48r */};
  for (uint32_t c : reversed) {
    EXPECT_EQ(fccIsRGB(c), 0) << std::hex << c;
    EXPECT_EQ(fccPrefersv210(c), 0) << std::hex << c;
    EXPECT_EQ(fccGetMaxFrameSize(c, 48, 10, 24, 25, 1), 0u) << std::hex << c;
  }
}

TEST(FourCC, MacroPutsTheFirstCharacterHighest) {
  EXPECT_EQ(YM_FOURCC('v', '2', '1', '0'), 0x76323130u);
  EXPECT_EQ(YM_FOURCC('2', 'v', 'u', 'y'), 0x32767579u);
}

}  // namespace
