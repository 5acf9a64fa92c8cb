// Lifecycle of a channel: Open, Close, the worker "QELMain" and the destructor.
#include <gtest/gtest.h>

#include "testchannel.h"

using qeltest::LogWatch;
using qeltest::TestChannel;

namespace {

// Drives a test channel through Open, queued commands, Close and destruction, and checks what each
// step leaves behind. The channel counts worker starts, live workers, loads and saves, and the
// tests read those counts while the worker runs beside them, so they wait with waitFor where the
// result depends on how far that thread has got. A LogWatch is created before the step whose log
// matters. The line below tells a forced termination from a worker that stopped when asked.
const char kTerminateLine[] = "CAUTION(vbcBaseClass): Unable to close thread, terminating (QELMain)";

TEST(ChannelLifecycle, OpenTwiceStartsOneWorkerAndLoadsTheConfigurationOnce) {
  TestChannel::enableConfig(7);
  TestChannel ch;
  ASSERT_EQ(ch.Open(7), 0);
  ASSERT_TRUE(TestChannel::waitFor([&] { return ch.workersAlive.load() == 1; }));
  YMHANDLE first = ch.m_hThread.load();
  ASSERT_NE(first, nullptr);

  EXPECT_EQ(ch.Open(7), 0);
  // Gives a wrongly started second worker time to count itself; without the pause workerRuns could
  // still read 1.
  ymOSSleep(20);
  EXPECT_EQ(ch.workerRuns.load(), 1);
  EXPECT_EQ(ch.m_hThread.load(), first);
  EXPECT_EQ(ch.loads.load(), 1);
  EXPECT_EQ(ch.m_configLoaded, 1u);
  EXPECT_EQ(ch.m_channel, 7);
  EXPECT_EQ(ch.m_open, 1u);
  EXPECT_NE(ch.m_pMasterClip, nullptr);
  EXPECT_NE(ch.m_pCurrentClip, nullptr);
}

TEST(ChannelLifecycle, OpenWithoutConfigurationTriesAgainNextTime) {
  TestChannel ch;
  ch.m_monitorFiles = 1;
  LogWatch log;
  ch.Open(8);
  EXPECT_TRUE(log.has("STATUS(vbcBaseClass): Monitoring media files"));
  ch.Close();
  ch.Open(8);
  // No configuration was enabled for channel 8, so the first load leaves m_configLoaded at 0 and
  // the second Open loads again: two attempts in all.
  EXPECT_EQ(ch.loads.load(), 2);
  EXPECT_EQ(ch.m_configLoaded, 0u);
}

TEST(ChannelLifecycle, CloseWithoutOpenTouchesNoThreadAndSavesNothing) {
  TestChannel ch;
  // The channel owns both clips from here on. Close has to free and clear them although no Open
  // came before.
  ch.m_pMasterClip = new CMasterClip;
  ch.m_pCurrentClip = new CClip;
  LogWatch log;
  EXPECT_EQ(ch.Close(), 0);
  EXPECT_EQ(ch.m_hThread.load(), nullptr);
  EXPECT_EQ(ch.workerRuns.load(), 0);
  EXPECT_EQ(ch.saves.load() + ch.stateSaves.load(), 0);
  EXPECT_EQ(ch.m_pMasterClip, nullptr);
  EXPECT_EQ(ch.m_pCurrentClip, nullptr);
  EXPECT_EQ(ch.m_open, 0u);
  EXPECT_FALSE(log.has("CAUTION(vbcBaseClass)"));
}

// Whatever point the new thread has reached, a Close at once stops it in time.
TEST(ChannelLifecycle, CloseRightAfterOpenNeverLeavesAWorkerRunning) {
  LogWatch log;
  for (auto mode : {TestChannel::Worker::Idle, TestChannel::Worker::Consume}) {
    for (int i = 0; i < 25; ++i) {
      TestChannel ch;
      ch.worker = mode;
      ch.Open(0);
      ch.Close();
      EXPECT_EQ(ch.m_hThread.load(), nullptr);
      EXPECT_EQ(ch.workersAlive.load(), 0) << "round " << i;
    }
  }
  EXPECT_FALSE(log.has(kTerminateLine));
}

TEST(ChannelLifecycle, CloseStopsAndReleasesARunningWorker) {
  TestChannel ch;
  ch.worker = TestChannel::Worker::Consume;
  ch.Open(0);
  ASSERT_TRUE(TestChannel::waitFor([&] { return ch.workersAlive.load() == 1; }));
  LogWatch log;
  ch.Close();
  EXPECT_EQ(ch.workersAlive.load(), 0);
  EXPECT_EQ(ch.m_workerStarted.load(), 0u);
  EXPECT_EQ(ch.m_hThread.load(), nullptr);
  EXPECT_FALSE(log.has(kTerminateLine));
}

TEST(ChannelLifecycle, AWorkerThatIgnoresTheRunFlagIsTerminatedAfterTheBoundedWait) {
  LogWatch log;
  qeltest::g_stubbornRelease = 0;  // a repeated run's worker must be stubborn again
  {
    // The inner scope destroys the channel before the log is counted, so a second termination from
    // the destructor would show as a count of 2.
    TestChannel ch;
    ch.worker = TestChannel::Worker::Stubborn;
    ch.Open(0);
    ASSERT_TRUE(TestChannel::waitFor([] { return qeltest::g_stubbornAlive.load() == 1; }));
    ch.Close();
    EXPECT_EQ(ch.m_hThread.load(), nullptr);
  }
  EXPECT_EQ(log.count(kTerminateLine), 1u);
  // The terminated thread ends at its next wait.
  EXPECT_TRUE(TestChannel::waitFor([] { return qeltest::g_stubbornAlive.load() == 0; }));
  // Lets a stubborn worker go if the termination did not end it, so that it cannot run on into
  // later tests.
  qeltest::g_stubbornRelease = 1;
}

TEST(ChannelLifecycle, OpenAfterCloseStartsANewWorker) {
  TestChannel ch;
  ch.Open(0);
  ch.Close();
  ch.Open(0);
  ASSERT_TRUE(TestChannel::waitFor([&] { return ch.workerRuns.load() == 2 && ch.workersAlive.load() == 1; }));
  EXPECT_EQ(ch.m_open, 1u);
}

TEST(ChannelLifecycle, OpenReplacesAWorkerThatHasEndedOnItsOwn) {
  TestChannel ch;
  ch.worker = TestChannel::Worker::Return;
  ch.Open(0);
  // A worker that returns by itself leaves its handle in m_hThread, so the handle alone does not
  // show that it ended; the exit code does.
  ASSERT_TRUE(TestChannel::waitFor([&] {
    uint32_t code = 0;
    return ymOSGetExitCodeThread(ch.m_hThread.load(), &code) && code != YM_THREAD_STILL_RUNNING;
  }));
  ch.worker = TestChannel::Worker::Idle;
  ch.Open(0);
  EXPECT_TRUE(TestChannel::waitFor([&] { return ch.workerRuns.load() == 2 && ch.workersAlive.load() == 1; }));
}

TEST(ChannelLifecycle, CloseSavesTheWholeConfigurationOnlyWhenItChanged) {
  // The two saves exclude each other: unchanged gives one state save and no full save, changed
  // gives the reverse.
  struct Case {
    uint8_t changed;
    int saves, stateSaves;
  } cases[] = {{0, 0, 1}, {1, 1, 0}};
  for (const Case& c : cases) {
    TestChannel ch;
    ch.Open(0);
    ch.m_configChanged = c.changed;
    ch.Close();
    EXPECT_EQ(ch.saves.load(), c.saves) << int(c.changed);
    EXPECT_EQ(ch.stateSaves.load(), c.stateSaves) << int(c.changed);
  }
}

TEST(ChannelLifecycle, TheWorkerStartsAtTheSavedPriorityAndCommandsRaiseIt) {
  TestChannel ch;
  ch.m_savedPriority = 2;
  ch.Open(0);
  YMHANDLE worker = ch.m_hThread.load();
  EXPECT_EQ(ymOSGetThreadPriority(worker), 2);

  MEDIACMD a = qeltest::makeCmd(ctEject, cmdflagNoReturn);
  MEDIACMD b = qeltest::makeCmd(ctEject, cmdflagNoReturn);
  ASSERT_EQ(ch.AddCmd(&a), 0);
  EXPECT_EQ(ymOSGetThreadPriority(worker), CQELBase::kRaisedPriority);
  ASSERT_EQ(ch.AddCmd(&b), 0);
  // A second command before the worker took the first keeps the worker's own priority.
  EXPECT_EQ(ch.m_savedPriority.load(), 2);

  MEDIACMD rec;
  mediaCmdInit(&rec);
  MEDIACMD* out = &rec;
  // Taking one command is enough to bring the priority back to 2, although b is still queued.
  ASSERT_EQ(ch.GetCmd(out), 0);
  EXPECT_EQ(ymOSGetThreadPriority(worker), 2);
}

TEST(ChannelLifecycle, ConstructionSetsTheDefaults) {
  TestChannel ch(false);
  EXPECT_EQ(ch.m_channel, -1);
  // The flag is already 1 before any Open, so it does not prove that Open ran.
  EXPECT_EQ(ch.m_open, 1u);
  EXPECT_EQ(ch.m_maxSpeed, 5896800u);
  EXPECT_EQ(ch.m_playDelay, 6u);
  EXPECT_STREQ(ch.m_driverName, "QEL Base Channel");
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);
  // The start values differ from the expected 5, 41 and 0, so a call that wrote nothing would
  // fail.
  uint32_t b = 0, c = 0;
  int d = -1;
  EXPECT_EQ(ch.getExportThreshold(&b, &c, &d), 20);
  EXPECT_EQ(b, 5u);
  EXPECT_EQ(c, 41u);
  EXPECT_EQ(d, 0);
  for (const MEDIACMD& w : ch.m_defaultCmd) {
    EXPECT_EQ(w.magic, MEDIACMD_MAGIC);
    EXPECT_EQ(w.command, 0u);
    EXPECT_EQ(w.cmdalt, 0u);
    EXPECT_EQ(w.position, MEDIACMD_NOT_GIVEN);
  }
}

TEST(ChannelLifecycle, RestartHWListClearsOnlyTheLastTwoAreas) {
  TestChannel ch(false);
  // A non-zero fill tells kept bytes from cleared ones: areas 0 and 1 must still hold 0xAB, areas
  // 2 and 3 must be 0.
  memset(ch.m_hwList, 0xAB, sizeof ch.m_hwList);
  EXPECT_EQ(ch.RestartHWList(), 0);
  for (int a = 0; a < 4; ++a) {
    for (uint8_t byte : ch.m_hwList[a]) EXPECT_EQ(byte, a < 2 ? 0xAB : 0) << "area " << a;
  }
}

TEST(ChannelLifecycle, DestructionClosesAnOpenChannelAndFreesTheQueue) {
  auto* ch = new TestChannel;
  ch->Open(0);
  // The command and the file name are left for the destructor, which also has to stop the worker
  // because Close is not called.
  MEDIACMD c = qeltest::makeCmd(ctEject, cmdflagNoReturn);
  ch->AddCmd(&c);
  char name[] = "/rec/take.mov";
  ch->m_setRecFileName(name, 3);
  delete ch;  // the sanitizers report what stays behind
}

}  // namespace
