/*
 * Drives a channel's clip intake in two ways: by calling m_prepareClip on a WalkChannel set up by
 * hand, and by calling Open on a CMediaChannel that finds its clip space in stored configuration.
 * The tests write a small media file or edit list, then judge the outcome from the board log, the
 * media call log, recorded commands and currentState. The logs, the _pCMC table,
 * gdwMatchOutputToClip and the configuration keys outlive a single channel, so the tests reset or
 * restore what they touch, and those that call Open use different channel numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "qelint.h"

using namespace inttest;

namespace {

size_t countOf(const std::vector<uint32_t>& v, uint32_t x) { return static_cast<size_t>(std::count(v.begin(), v.end(), x)); }

}  // namespace

TEST(ClipIntake, FormatMatchingSwitchesTheHardwareOncePerClip) {
  hwbTestReset();
  std::string dir = orlivex::test::makeTempDir("match");
  std::string media = dir + "/bars.mov";
  testmedia::ClipSpec spec;
  spec.width = 96;
  spec.height = 32;
  spec.rate = 25;
  ASSERT_EQ(testmedia::writeClip(media, spec), "");
  std::string space = clipSpace(dir, {{"BARS", media}});

  WalkChannel ch;
  ch.m_open = 1;
  ch.m_channel = 9;
  // The table keeps a raw pointer to this local object, so the slot goes back to null before ch
  // leaves scope.
  _pCMC[9] = &ch;
  ch.m_hCurrentFile = mfOpen(space.c_str(), 0xC0000000u, 0, nullptr, 4, 0, 0x860009);
  ASSERT_NE(ch.m_hCurrentFile, nullptr);
  ch.m_hHardware = avOpen(1, 3, 9, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ch.m_hHardware, nullptr);
  avGetInfo(&ch.m_hHardware, 1, 1, &ch.m_hwInfo);
  gdwMatchOutputToClip = 1;

  // The second pass names the same clip again. Value 733 must still have been seen only once
  // afterwards, so a repeated clip must not switch the hardware a second time.
  for (int i = 0; i < 2; ++i) {
    MEDIACMD r = record(ctPlay, cmdflagStrings);
    r.channel = 9;
    mediaCmdSetClipId(&r, "BARS");
    ch.m_prepareClip(&r);
  }
  HWB_LOGENTRY e{};
  // The log search returns 0 when it finds an entry, here a ctSetValue with id 900.
  EXPECT_EQ(hwbTestLogFindLast(ctSetValue, 900, &e), 0);
  EXPECT_EQ(countOf(ch.values, 733), 1u);

  // Deferred records are not matched.
  hwbTestLogClear();
  MEDIACMD d = record(ctPlay, cmdflagStrings | cmdflagDeferred);
  mediaCmdSetClipId(&d, "OTHER");
  ch.m_prepareClip(&d);
  // Nonzero means no such entry since the log was cleared, so the switch made in the loop cannot
  // be mistaken for a new one.
  EXPECT_NE(hwbTestLogFindLast(ctSetValue, 900, &e), 0);

  gdwMatchOutputToClip = 0;
  _pCMC[9] = nullptr;
  avClose(&ch.m_hHardware);
  mfClose(&ch.m_hCurrentFile);
}

TEST(ClipIntake, SwitchWithoutPositionTakesOffsetAndCounter) {
  struct Case {
    uint32_t standard, expected;
  } cases[] = {{59, 70}, {30, 140}};
  // The position is the counter minus the offset: for 30 that is 40 - (-100) = 140. Format 59
  // yields half of that, 70. The command arrives without a position, so cmdflagPosAbs must be set
  // along with the value.
  for (const auto& c : cases) {
    WalkChannel ch;
    ch.m_tcSource = 1;
    ch.m_signalFormat = c.standard;
    ch.m_tcOffset = -100;
    ch.m_counterFrame = 40;  // as the worker last left its counter
    MEDIACMD r = record(ctSwitch, cmdflagStrings);
    mediaCmdSetClipId(&r, "CLIP");
    ch.m_prepareClip(&r);
    EXPECT_EQ(r.position, c.expected) << c.standard;
    EXPECT_NE(r.flags & cmdflagPosAbs, 0u);
  }
}

TEST(ClipIntake, OpenPlaysAnAutoloopClipInALoop) {
  hwbTestReset();
  std::string dir = orlivex::test::makeTempDir("auto");
  std::string media = dir + "/loop.mov";
  ASSERT_EQ(testmedia::writeClip(media, testmedia::ClipSpec{}), "");
  std::string space = clipSpace(dir, {{"AUTOLOOP", media}});
  setDword("QEL\\Internal20", "Enabled", 1);
  setString("QEL\\Internal20", "ClipFile", space);

  // Records what passes through, then hands it on to the real channel. The worker thread can call
  // these overrides while the test reads the vectors, hence the lock. It is released before the
  // base call because std::mutex is not recursive and a nested override would block on it.
  struct Recording : CMediaChannel {
    std::mutex lock;
    std::vector<MEDIACMD> taken;
    std::vector<uint32_t> values;
    int ValueCmd(MEDIACMD* cmd) override {
      {
        std::lock_guard<std::mutex> g(lock);
        values.push_back(cmd->cmdalt);
      }
      return CMediaChannel::ValueCmd(cmd);
    }
    int m_executeCmd(MEDIACMD* cmd, CQELTransTC2* counter) override {
      {
        std::lock_guard<std::mutex> g(lock);
        taken.push_back(*cmd);
      }
      return CMediaChannel::m_executeCmd(cmd, counter);
    }
  } ch;
  ASSERT_EQ(ch.Open(20), 0);
  bool looped = false;
  for (int i = 0; i < 500 && !looped; ++i) {
    {
      std::lock_guard<std::mutex> g(ch.lock);
      for (const auto& t : ch.taken) {
        // Eight characters and the terminator; "AUTOLOOP" fills the id completely.
        char id[9];
        mediaCmdGetClipId(&t, id);
        if (t.command == ctPlay && (t.flags & cmdflagLoop) && std::string(id) == "AUTOLOOP") looped = true;
      }
    }
    if (!looped) ymOSSleep(10);
  }
  EXPECT_TRUE(looped);
  // The worker plays it, looping.
  MEDIACMD s = ch.currentState();
  // The override notes a command before the base class executes it, so the state can lag behind
  // the recorded play and is polled separately, for up to five seconds.
  for (int i = 0; i < 500 && !(s.command == ctPlay && (s.flags & cmdflagLoop)); ++i) {
    ymOSSleep(10);
    s = ch.currentState();
  }
  EXPECT_EQ(s.command, static_cast<uint32_t>(ctPlay));
  EXPECT_NE(s.flags & cmdflagLoop, 0u);
  {
    // The start-up values went through the channel's value handler.
    std::lock_guard<std::mutex> g(ch.lock);
    for (uint32_t id : {7u, 20u, 727u, 65537u}) EXPECT_EQ(countOf(ch.values, id), 1u) << id;
  }
  ch.Close();
}

// A clip space that cannot be opened (not an edit list) gives way to the one in the
// configuration folder.
TEST(ClipIntake, UnreadableClipSpaceFallsBackToTheConfigurationFolder) {
  hwbTestReset();
  std::string dir = orlivex::test::makeTempDir("fallback");
  orlivex::test::writeFile(dir + "/Clips.edl", "not an edit list");
  setDword("QEL\\Internal21", "Enabled", 1);
  setString("QEL\\Internal21", "ClipFile", dir + "/Clips.edl");
  mfTestLogCalls(1);
  // Calls logged earlier are skipped by starting at this index, so opened holds only what this
  // Open tried, in order.
  uint32_t before = mfTestCallCount();
  CMediaChannel ch;
  ASSERT_EQ(ch.Open(21), 0);
  std::vector<std::string> opened;
  for (uint32_t i = before; i < mfTestCallCount(); ++i) {
    MF_CALL call{};
    if (mfTestCallGet(i, &call) == 0 && call.kind == MF_CALL_OPEN) opened.push_back(call.path);
  }
  mfTestLogCalls(0);
  ASSERT_GE(opened.size(), 2u);
  EXPECT_EQ(opened[0], dir + "/Clips.edl");
  EXPECT_NE(opened[1].find("Clips.log"), std::string::npos);
  EXPECT_NE(ch.m_hClipSpaceFile, nullptr);
  ch.Close();
}

// Without "AUTOLOOP" the channel pauses on the configured last clip and takes its range.
TEST(ClipIntake, OpenPausesOnTheLastClip) {
  hwbTestReset();
  std::string dir = orlivex::test::makeTempDir("last");
  std::string media = dir + "/last.mov";
  ASSERT_EQ(testmedia::writeClip(media, testmedia::ClipSpec{}), "");
  // The wanted clip is second in the list, so a channel that simply took the first entry would
  // fail here.
  std::string space = clipSpace(dir, {{"FIRST", media}, {"LASTONE", media}});
  setDword("QEL\\Internal22", "Enabled", 1);
  setString("QEL\\Internal22", "ClipFile", space);
  setString("QEL\\Internal22", "LastClip", "LASTONE");

  CMediaChannel ch;
  ASSERT_EQ(ch.Open(22), 0);
  MEDIACMD s = ch.currentState();
  char id[9];
  mediaCmdGetClipId(&s, id);
  EXPECT_EQ(std::string(id), "LASTONE");
  EXPECT_NE(s.flags & cmdflagStrings, 0u);
  char file[512];
  mediaCmdGetString(&s, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  EXPECT_EQ(std::string(file), media);
  EXPECT_LT(s.start, s.end);
  ch.Close();
}
