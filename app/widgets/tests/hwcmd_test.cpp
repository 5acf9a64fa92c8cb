/*
 * Checks how command records travel over the shared channel g_dChanInt and how replies come back,
 * against a test board that logs what was sent and can be scripted. The fixture closes the channel
 * and resets the board around each test, so a test that wants traffic opens the channel itself.
 * SetMode is expected to return 1 for an answered record and 0 without a channel, while qtValueGet
 * hands back the value itself, or -1 for an unsupported one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hwboard_testing.h"
#include "hwcmd.h"

namespace {

void openChannel() {
  ChannelWriteLock hold;
  g_dChanInt = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
}

void closeChannel() {
  ChannelWriteLock hold;
  // The loop stops once the handle reads null, so closing an already closed channel makes no
  // avClose call. After at most five tries the handle is nulled regardless, and later sends find
  // no channel.
  for (int i = 0; i < 5 && g_dChanInt; ++i) avClose(&g_dChanInt);
  g_dChanInt = nullptr;
}

class HwCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    closeChannel();
  }
  void TearDown() override {
    closeChannel();
    hwbTestReset();
  }
};

TEST_F(HwCmd, DefaultRecordHasTheSpecifiedImage) {
  const MEDIACMD& d = g_defaultMediaCmd;
  for (uint8_t b : d.link) EXPECT_EQ(b, 0);
  EXPECT_EQ(d.magic, 0xFA250200u);
  EXPECT_EQ(d.size, 4188u);
  EXPECT_EQ(d.channel, -1);
  EXPECT_EQ(d.command, 1u);
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.speed, 0x7FFFFFFF);
  EXPECT_EQ(d.videoMask, 0xFFFFFFFFu);
  EXPECT_EQ(d.audioMask, 0xFFFFFFFFu);
  EXPECT_EQ(d.infoMask, 0xFFFFFFFFu);
  EXPECT_EQ(d.cmdalt, 0u);
  EXPECT_EQ(d.position, 0xFFFFFFFFu);
  EXPECT_EQ(d.start, 0xFFFFFFFFu);
  EXPECT_EQ(d.end, 0xFFFFFFFFu);
  for (uint8_t b : d.data) ASSERT_EQ(b, 0);
}

TEST_F(HwCmd, WithoutAChannelNothingIsSentAndRecordsStayUntouched) {
  for (int phase = 0; phase < 2; ++phase) {  // before the first open, then after a close
    MEDIACMD r = g_defaultMediaCmd;
    r.command = ctGetValue;
    r.cmdalt = 727;
    r.position = 128;  // a current value the caller wants to keep
    // Compared bytewise after both sends, so a caller that ignores the 0 result still reads its
    // own 128 in position.
    MEDIACMD copy = r;
    EXPECT_EQ(SetMode(&r), 0);
    EXPECT_EQ(mcmdSetMode(reinterpret_cast<void*>(1), &r), 0);
    EXPECT_EQ(memcmp(&r, &copy, sizeof(r)), 0);
    unsigned a = 7, b = 9;
    EXPECT_EQ(qtValueGet(722, &a, &b), 0);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 9u);
    EXPECT_EQ(qtValueSet(727, 16), 0);
    EXPECT_EQ(hwbTestLogCount(), 0u);
    openChannel();
    ASSERT_NE(g_dChanInt, nullptr);
    closeChannel();
  }
}

TEST_F(HwCmd, ValueHelpersBuildTheSpecifiedRecords) {
  openChannel();
  EXPECT_EQ(qtValueSet(727, 16), 1);
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 727, &e), 0);
  // A set carries 0x40 on top of the 0x10000 that a get has; start keeps the all-ones default.
  EXPECT_EQ(e.sent.flags, 0x10040u);
  EXPECT_EQ(e.sent.position, 16u);
  EXPECT_EQ(e.sent.start, 0xFFFFFFFFu);
  unsigned a = 0, b = 0;
  EXPECT_EQ(qtValueGet(727, &a, &b), 16);
  ASSERT_EQ(hwbTestLogFindLast(ctGetValue, 727, &e), 0);
  EXPECT_EQ(e.sent.flags, 0x10000u);
  // Start and end of the answer go out through the two pointers.
  HWB_SCRIPT s;
  memset(&s, 0, sizeof(s));
  // The mask names the reply members that the script supplies: 5 becomes the return value, 21 and
  // 584 the two outputs.
  s.fields = HWB_F_POSITION | HWB_F_START | HWB_F_END;
  s.result = 1;
  s.position = 5;
  s.start = 21;
  s.end = 584;
  hwbTestScript(317, &s);
  EXPECT_EQ(qtValueGet(317, &a, &b), 5);
  EXPECT_EQ(a, 21u);
  EXPECT_EQ(b, 584u);
  EXPECT_EQ(qtValueGet(317, nullptr, nullptr), 5);
}

TEST_F(HwCmd, UnsupportedValueLeavesTheOutArgumentsUnwritten) {
  openChannel();
  unsigned a = 7, b = 9;
  EXPECT_EQ(qtValueGet(123456, &a, &b), -1);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 9u);
  EXPECT_EQ(qtValueGet(123456, nullptr, nullptr), -1);
}

TEST_F(HwCmd, ARecordSentTwiceCarriesTheFirstReply) {
  openChannel();
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctGetValue;
  r.flags = 0x10560;
  r.cmdalt = 64008;
  ASSERT_EQ(SetMode(&r), 1);
  const uint32_t right = r.audioMask, bottom = r.end;
  EXPECT_EQ(right, 1920u);
  EXPECT_EQ(bottom, 1080u);
  r.command = ctSetValue;
  ASSERT_EQ(SetMode(&r), 1);
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64008, &e), 0);
  EXPECT_EQ(e.sent.audioMask, right);
  EXPECT_EQ(e.sent.end, bottom);
  // The default record has all ones here, so this 0 also came from the first reply.
  EXPECT_EQ(e.sent.videoMask, 0u);
}

// Sends from worker threads racing the GUI thread's close and re-open: each send either
// finds no channel (0) or an open one (1), never a closed one.
TEST_F(HwCmd, SendsRacingCloseAndReopenStaySafe) {
  openChannel();
  std::atomic<bool> run{true};
  std::atomic<long> refused{0}, sent{0};
  std::vector<std::thread> workers;
  // The index is captured by value because the loop variable changes while the threads run.
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      while (run) {
        MEDIACMD r = g_defaultMediaCmd;
        r.command = ctGetValue;
        r.cmdalt = t % 2 ? 722u : 65546u;
        long res = SetMode(&r);
        if (res == 1) ++sent;
        if (res == -1) ++refused;
      }
    });
  for (int i = 0; i < 30; ++i) {
    closeChannel();
    openChannel();
  }
  // Must precede the joins, since the workers loop until they see it.
  run = false;
  for (auto& w : workers) w.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_GT(sent.load(), 0);
}

}  // namespace
