/*
 * Checks that generated frames carry consecutive stretches of one tone and that a format without
 * bars is refused.
 */
#include <gtest/gtest.h>

#include "assim_testhost.h"

using namespace assimhost;

namespace {

TEST(TestFrame, CarriesAToneThatContinuesFromFrameToFrame) {
  TestFrame a, b;
  ASSERT_TRUE(MakeBarsFrame(a, 12, 2, kAssimPixelFormatYuv10_422, 0, 60));
  ASSERT_TRUE(MakeBarsFrame(b, 12, 2, kAssimPixelFormatYuv10_422, 1, 60));
  EXPECT_EQ(a.audioSamples, 800);
  // Two channels of 32-bit samples take 8 bytes per sample.
  EXPECT_EQ(a.audio.size(), 800u * 8);
  EXPECT_EQ(b.audio, MakeTone(800, 800));
  EXPECT_NE(a.audio, b.audio);
  EXPECT_FALSE(MakeBarsFrame(a, 12, 2, kAssimPixelFormatRgb8_444, 0, 60));
}

}  // namespace
