/*
 * Checks the arithmetic of CFrameClock, which hands out frame lengths in whole samples though the
 * true length is often a fraction. SetModeAudio, or the default, gives a numerator and a
 * denominator; Step and PlaceAt turn these into m_position plus a carried m_remainder. The tests
 * fix the stored fractions first, then the sequence of steps, the clearing of old state, long
 * sums, and that jumping to a frame equals stepping there.
 */
#include "frameclock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RateCase {
  unsigned sampleRate, rate, scale;
  uint64_t numerator, denominator;
};

TEST(FrameClock, AudioFractionsByRate) {
  const RateCase cases[] = {
      {48000, 30000, 1001, 48048, 30},                                     // 29.97 family
      {48000, 2997, 100, 48048, 30},     {48000, 24000, 1001, 48048, 24},  // 23.976 family
      {48000, 30, 1, 1600, 1},                                             // 30 is not the 29.97 family
      {48000, 25, 1, 1920, 1},           {48000, 60000, 1001, 48048, 60},  // 59.94 counted in thousandths
      {48000, 25000, 1000, 48000, 25},   {48000, 50000, 1000, 4800, 5},
      {44100, 24, 1, 3675, 2},  // 1837.5: the whole-number form would drift
      {48000, 59940, 1000, 800000, 999}, {48000, 0, 1001, 48048, 30},  // a zero rate counts as 30000/1001
      {48000, 30000, 0, 48048, 30},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz at " << c.rate << "/" << c.scale);
    CFrameClock clock;
    clock.SetModeAudio(c.sampleRate, c.rate, c.scale);
    // The pair is compared as stored, not as a ratio: 25/1 gives 1920/1 but 25000/1000 gives
    // 48000/25, the same 1920 samples.
    EXPECT_EQ(clock.m_numerator, c.numerator);
    EXPECT_EQ(clock.m_denominator, c.denominator);
  }
}

TEST(FrameClock, FreshClockIsThe2997Default) {
  CFrameClock clock;
  EXPECT_EQ(clock.m_numerator, 1001u);
  EXPECT_EQ(clock.m_denominator, 30u);
  EXPECT_EQ(clock.m_position, 0u);
}

TEST(FrameClock, Steps1601And1602At2997) {
  CFrameClock clock;
  clock.SetModeAudio(48000, 30000, 1001);
  std::vector<uint64_t> steps;
  // A frame is 48048/30 = 1601.6 samples. The remainders run 18, 6, 24, 12, 0, so the fifth step
  // ends on a whole 8008 with nothing carried.
  for (int i = 0; i < 5; ++i) steps.push_back(clock.Step());
  EXPECT_EQ(steps, (std::vector<uint64_t>{1601, 1602, 1601, 1602, 1602}));
  EXPECT_EQ(clock.m_position, 8008u);
  EXPECT_EQ(clock.m_remainder, 0u);
  EXPECT_EQ(clock.m_step, 1602u);
}

TEST(FrameClock, SetModeAudioClearsAUsedClock) {
  CFrameClock clock;
  clock.SetModeAudio(48000, 30000, 1001);
  clock.Step();
  clock.Step();
  // Two steps leave 6 of 30; without a nonzero remainder here the later check for 0 would prove
  // nothing.
  ASSERT_NE(clock.m_remainder, 0u);
  clock.SetModeAudio(48000, 25, 1);
  EXPECT_EQ(clock.m_position, 0u);
  EXPECT_EQ(clock.m_remainder, 0u);
  EXPECT_EQ(clock.m_step, 0u);
}

// Over many frames the running total equals the exact product, never drifting by a sample.
TEST(FrameClock, SumsExactlyOverTenThousandFrames) {
  struct SumCase {
    unsigned sampleRate, rate, scale;
    uint64_t total;
  };
  const SumCase cases[] = {
      {44100, 24, 1, 18375000},       // 10,000 * 1837.5
      {48000, 59940, 1000, 8008008},  // 10,000 * 48,000 / 59.94, truncated
      {48000, 30000, 1001, 16016000},
      {96000, 24000, 1001, 40040000},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz at " << c.rate << "/" << c.scale);
    CFrameClock clock;
    clock.SetModeAudio(c.sampleRate, c.rate, c.scale);
    for (int i = 0; i < 10000; ++i) clock.Step();
    EXPECT_EQ(clock.m_position, c.total);
  }
}

TEST(FrameClock, PlacingMatchesStepping) {
  CFrameClock stepped, placed;
  stepped.SetModeAudio(44100, 30000, 1001);
  placed.SetModeAudio(44100, 30000, 1001);
  for (int i = 0; i < 7; ++i) stepped.Step();
  // Seven frames of 1471.47 samples are 10300.29, so a fraction is carried, and one more step
  // shows that both clocks go on alike.
  placed.PlaceAt(7);
  EXPECT_EQ(placed.m_position, stepped.m_position);
  EXPECT_EQ(placed.m_remainder, stepped.m_remainder);
  EXPECT_EQ(placed.Step(), stepped.Step());
}

}  // namespace
