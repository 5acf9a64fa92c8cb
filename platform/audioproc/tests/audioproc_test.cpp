/*
 * Checks the sizes answered for different speeds and the samples written, both into a separate
 * buffer and in place.
 */
#include "audioproc.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AudSlowmo, SizeByspeedWithNullBuffers) {
  // A negative speed counts by its magnitude and 0 as normal. In the last case 2048 pairs at 1.5
  // times speed give 1365.33, cut to 1365 pairs of 4 bytes, or 5460.
  struct Case {
    uint32_t samples;
    int32_t speed;
    int64_t bytes;
  } cases[] = {{1600, 0xFFF0, 6400},      {1600, 0, 6400},           {1600, 2 * 0xFFF0, 3200},
               {1600, -2 * 0xFFF0, 3200}, {1600, 0xFFF0 / 2, 12800}, {0, 0xFFF0, 0},
               {2048, 98280, 5460}};
  for (const Case& c : cases)
    EXPECT_EQ(audSlowmoS16(nullptr, nullptr, c.samples, c.speed), c.bytes) << c.speed;
}

TEST(AudSlowmo, DoubleSpeedKeepsEveryOtherPairAndHalfSpeedInterpolates) {
  std::vector<int16_t> src = {0, 100, 10, 110, 20, 120, 30, 130};
  std::vector<int16_t> dst(16, -1);
  EXPECT_EQ(audSlowmoS16(dst.data(), src.data(), 4, 2 * 0xFFF0), 8);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 100);
  EXPECT_EQ(dst[2], 20);
  EXPECT_EQ(dst[3], 120);
  EXPECT_EQ(dst[4], -1);  // nothing past the answered size
  // In place at half speed: the block doubles and the odd pairs lie between their neighbours.
  std::vector<int16_t> buf(16, 0);
  std::copy(src.begin(), src.end(), buf.begin());
  // Output pair 1 lies at source position 0.5, giving 5 and 105; the last, at 3.5, has no right
  // neighbour and repeats 30 and 130.
  EXPECT_EQ(audSlowmoS16(buf.data(), buf.data(), 4, 0xFFF0 / 2), 32);
  const std::vector<int16_t> want = {0, 100, 5, 105, 10, 110, 15, 115, 20, 120, 25, 125, 30, 130, 30, 130};
  EXPECT_EQ(buf, want);
}
