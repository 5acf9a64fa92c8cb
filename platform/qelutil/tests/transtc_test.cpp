#include "qelutil.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr int32_t kNormal = CQELTransTC2::kNormalSpeed;

// Frames a counter hands out, each with the periods it is shown, for a run of steps.
std::vector<std::pair<int32_t, int32_t>> play(CQELTransTC2& counter, int steps) {
  std::vector<std::pair<int32_t, int32_t>> shown;
  for (int i = 0; i < steps; ++i) {
    shown.emplace_back(counter.GetTC(), counter.PlayCount());
    ++counter;
  }
  return shown;
}

TEST(TransTC, StepsAndPlayCountsFollowTheSpeed) {
  using Shown = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* what;
    int32_t speed, from, start, end;
    Shown shown;
  } cases[] = {
      {"normal", kNormal, 10, 0, -1, {{10, 1}, {11, 1}, {12, 1}, {13, 1}}},
      {"half shows each frame twice", kNormal / 2, 10, 0, -1, {{10, 2}, {11, 2}, {12, 2}}},
      {"0.4x alternates 3 and 2 periods", kNormal * 2 / 5, 0, 0, -1,
       {{0, 3}, {1, 2}, {2, 3}, {3, 2}}},
      {"1.5x steps 1 and 2", kNormal * 3 / 2, 0, 0, -1, {{0, 1}, {1, 1}, {3, 1}, {4, 1}, {6, 1}}},
      {"double", 2 * kNormal, 0, 0, -1, {{0, 1}, {2, 1}, {4, 1}}},
      {"reverse", -kNormal, 5, 0, -1, {{5, 1}, {4, 1}, {3, 1}}},
      {"reverse 1.5x", -kNormal * 3 / 2, 10, 0, -1, {{10, 1}, {9, 1}, {7, 1}, {6, 1}}},
      {"reverse half", -kNormal / 2, 10, 0, -1, {{10, 2}, {9, 2}}},
      {"still", 0, 7, 0, -1, {{7, 1}, {7, 1}}},
      {"wraps at the range end", kNormal, 102, 100, 104, {{102, 1}, {103, 1}, {100, 1}, {101, 1}}},
      {"fast wrap keeps the overshoot", 3 * kNormal, 101, 100, 104,
       {{101, 1}, {100, 1}, {103, 1}, {102, 1}}},
      {"reverse wraps at the range start", -kNormal, 101, 100, 104,
       {{101, 1}, {100, 1}, {103, 1}, {102, 1}}},
      {"one-frame range", 2 * kNormal, 50, 50, 51, {{50, 1}, {50, 1}}},
  };
  for (const Case& c : cases) {
    CQELTransTC counter;
    counter.SetRange(c.start, c.end);
    counter.SetSpeed(c.speed);
    counter.SetTC(c.from);
    EXPECT_EQ(play(counter, static_cast<int>(c.shown.size())), c.shown) << c.what;
  }
}

TEST(TransTC, StepBackUndoesAStepAtFastSpeeds) {
  CQELTransTC counter;
  counter.SetSpeed(kNormal * 3 / 2);
  counter.SetTC(0);
  for (int i = 0; i < 5; ++i) ++counter;  // 0 1 3 4 6 7: now at 7 with half a frame carried
  ASSERT_EQ(counter.GetTC(), 7);
  --counter;
  EXPECT_EQ(counter.GetTC(), 6);
  --counter;
  EXPECT_EQ(counter.GetTC(), 4);
  ++counter;
  EXPECT_EQ(counter.GetTC(), 6);
}

TEST(TransTC, StepBackAtSlowSpeedMovesOneFrameAndStartsTheFrameAfresh) {
  CQELTransTC counter;
  counter.SetSpeed(kNormal * 2 / 5);
  counter.SetTC(20);
  ++counter;  // 20 shown 3 periods; the next is due after 2
  ASSERT_EQ(counter.PlayCount(), 2);
  --counter;
  EXPECT_EQ(counter.GetTC(), 20);
  EXPECT_EQ(counter.PlayCount(), 3);
}

TEST(TransTC, SettingTheFrameOrSpeedDropsTheCarriedFraction) {
  CQELTransTC counter;
  counter.SetSpeed(kNormal * 3 / 2);
  counter.SetTC(0);
  ++counter;  // at 1, half a frame carried
  counter.SetTC(10);
  ++counter;
  EXPECT_EQ(counter.GetTC(), 11);  // not 12: the carried half went with the jump

  // At 11 with half a frame carried: at half speed that half shows in the play count
  // unless the change of speed dropped it.
  counter.SetSpeed(kNormal / 2);
  EXPECT_EQ(counter.PlayCount(), 2);
}

TEST(TransTC, SpeedNotGivenKeepsTheSpeedAndZeroStopsTheCounter) {
  CQELTransTC counter;
  EXPECT_EQ(counter.Speed(), kNormal);
  counter.SetSpeed(-2 * kNormal);
  counter.SetSpeed(CQELTransTC2::kSpeedNotGiven);
  EXPECT_EQ(counter.Speed(), -2 * kNormal);
  counter.SetSpeedZero();
  counter.SetTC(9);
  ++counter;
  --counter;
  EXPECT_EQ(counter.GetTC(), 9);
  EXPECT_EQ(counter.PlayCount(), 1);
}

TEST(TransTC, ARangeThatIsEmptyLeavesTheFrameFree) {
  CQELTransTC counter;
  counter.SetRange(10, 10);
  EXPECT_FALSE(counter.HasRange());
  counter.SetTC(10);
  ++counter;
  EXPECT_EQ(counter.GetTC(), 11);
  counter.SetRange(0, -1);
  counter.SetSpeed(-kNormal);
  counter.SetTC(0);
  ++counter;
  EXPECT_EQ(counter.GetTC(), -1);

  // The highest speed a record carries cannot run the frame past the integer's end.
  counter.SetSpeed(0x7FFFFFFE);
  counter.SetTC(INT32_MAX - 2);
  ++counter;
  EXPECT_EQ(counter.GetTC(), INT32_MAX);
}

TEST(TransTC, TheChannelsCounterIsHandedOnAsTheBase) {
  CQELTransTC owned;
  CQELTransTC2* handed = &owned;
  handed->SetRange(0, 100);
  handed->SetTC(42);
  EXPECT_EQ(owned.GetTC(), 42);
  EXPECT_EQ(owned.RangeEnd(), 100);
}

TEST(SignalFormat, MsPerFrameFollowsTheRateCode) {
  struct Case {
    uint32_t code;
    double ms;
  } cases[] = {
      {0x10000019u, 40.0},           // 25 interlaced
      {0x2000001Du, 1001.0 / 30.0},  // 29.97 progressive
      {0x20000017u, 1001.0 / 24.0},  // 23.98
      {0x2000003Cu, 1000.0 / 60.0},
      {0x20FFFE32u, 20.0},  // size classes the table lacks: the rate still counts
      {0x10000000u, 0.0},   // no rate
      {0x10000021u, 0.0},   // 33 is no rate code
      {VIDSIGNAL_UNKNOWN, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(vidMsPerFrame(c.code), c.ms, 1e-9) << std::hex << c.code;
}

}
