/*
 * Runs single passes of a channel's worker loop and single command executions on the test's own
 * thread and checks what they leave behind. A test puts PassChannel into a state, calls
 * m_qelThreadPass, m_NextCommand or execute, then reads currentState, the recorded sleeps and
 * loads, and the logs of the hardware and file layers. Those logs, the scripted answers and the
 * stepped clock are reached through free functions rather than the channel, so they are reset or
 * cleared before the step under test. The record rate tests check the arithmetic from picture
 * format to frame bytes, data rate and buffer size.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fourcc.h"
#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediaio_testing.h"
#include "qelint.h"
#include "syshelp_testing.h"
#include "qelutil_signal.h"
#include "timecode.h"

using namespace inttest;

namespace {

// A channel with hardware, a clip space and a shared state, whose worker pass the test
// runs by hand: sleeps, loads and saves are recorded instead of done.
class PassChannel : public CMediaChannel {
 public:
  PassChannel() {
    // Counts up across all channels made in the process, so that no two of them ask for the same
    // sync wait number.
    static int next = 3000;
    hwbTestUseSteppedClock(100000);
    m_pSyncWait = syncwaitGet(next++);
    m_ownSyncWait = true;
    m_dir = orlivex::test::makeTempDir("pass");
    orlivex::test::writeFile(m_dir + "/Clips.log", "#orlivex-edl 1\n");
    m_hClipSpaceFile = mfOpen((m_dir + "/Clips.log").c_str(), 0xC0000000u, 0, nullptr, 4, 0, 0x860009);
    // Both members hold the same handle. The destructor therefore closes it once, through
    // m_hClipSpaceFile, and only clears this one.
    m_hCurrentFile = m_hClipSpaceFile;
    m_spaceMode = 0;
    m_hHardware = avOpen(1, 3, 30, nullptr, nullptr, nullptr, nullptr);
    m_videoMask = 1;
    m_audioMask = 3;
    m_infoMask = 0;
    m_signalFormat = 30;
    // Marks the worker as ready and started although the passes are called by the test itself; the
    // destructor takes both marks back.
    m_cmdReady = true;
    m_workerStarted = 1;
    // Read after the stepped clock was switched on above, so the last transport time and the times
    // a pass sees come from the same clock.
    m_lastTransportMs = vsyncGetCurMs();
    setState(ctPause, cmdflagSpeed, 0);
  }
  // Runs before the base class destructor, which no longer reaches the overrides of this class.
  // The queue is emptied, the worker marks are dropped and the handles are closed here, while the
  // object is still complete.
  ~PassChannel() override {
    while (MEDIACMD* r = static_cast<MEDIACMD*>(d_ListRemoveHead(&m_cmdQueue))) DeleteCmd(r);
    m_cmdReady = false;
    m_workerStarted = 0;
    if (m_hHardware) avClose(&m_hHardware);
    if (m_hClipSpaceFile) mfClose(&m_hClipSpaceFile);
    m_hCurrentFile = nullptr;
    hwbTestUseRealClock();
  }
  void setState(uint32_t command, uint32_t flags, uint32_t position, int32_t speed = 0, uint32_t start = 0,
                uint32_t end = 0) {
    setChannelState(*this, command, flags, position, speed, start, end);
  }
  void queue(const MEDIACMD& r) { queueCopy(*this, r); }
  // Takes the record by value, so whatever the execution writes into it stays in the copy and a
  // test can send the same record twice.
  int execute(MEDIACMD r) { return m_executeCmd(&r, &m_counter); }
  bool slept(uint32_t ms) const { return std::find(sleeps.begin(), sleeps.end(), ms) != sleeps.end(); }

  std::vector<uint32_t> sleeps;
  std::vector<int32_t> loadsAt;  // the counter's frame at each load
  int loadResult = 0;
  int saveResult = 0;
  // Answers of the current file to value 150 (live follow): start field; unset: the file's own.
  bool answerFollow = false;
  uint32_t followStart = 0;
  std::string m_dir;

 protected:
  int m_sleepMs(uint32_t ms) override {
    sleeps.push_back(ms);
    return 0;
  }
  // Stands in for a load of one frame: it notes the counter's frame first and then moves the
  // counter on by one, so loadsAt holds the frame loaded and not the one after it.
  int m_qelThreadLoadFrames(CQELTransTC2* counter) override {
    loadsAt.push_back(counter->GetTC());
    m_lastFrameLoaded = static_cast<uint32_t>(counter->GetTC());
    ++*counter;
    return loadResult;
  }
  int m_qelThreadSaveFrame(uint32_t, uint32_t) override { return saveResult; }
  // Answers only a read of value 150, and only when the test asked for it. Everything else goes on
  // to the real file code, so the file's call log still sees it.
  int m_toFile(MEDIACMD* cmd) override {
    if (answerFollow && cmd->command == ctGetValue && cmd->cmdalt == 150) {
      cmd->start = followStart;
      return 0;
    }
    return CMediaChannel::m_toFile(cmd);
  }
};

size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Searching on from p + 1 also counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// The last record of that command the hardware was sent since the log was cleared.
bool lastSent(uint32_t command, MEDIACMD* out) {
  HWB_LOGENTRY e{};
  // Walks from the newest entry to the oldest. The test happens before the decrement takes effect
  // in the body, so the unsigned index runs from count - 1 to 0 and an empty log skips the loop.
  for (uint32_t i = hwbTestLogCount(); i-- > 0;) {
    if (hwbTestLogGet(i, &e) != 0) break;
    if (e.sent.command == command) {
      *out = e.sent;
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(Worker, IdlePauseSleepsAndWaitingCommandsShortenSleeps) {
  hwbTestReset();
  {
    PassChannel ch;
    ch.m_qelThreadPass();
    EXPECT_TRUE(ch.slept(4));
  }
  {
    PassChannel ch;
    MEDIACMD r = record(ctRecord, cmdflagDeferred | cmdflagTimeMs | cmdflagTargetMs);
    // One hour ahead of the current clock, so the deferred command is still waiting when the pass
    // ends.
    r.cmdalt = vsyncGetCurMs() + 3600000;
    ch.queue(r);
    ch.m_qelThreadPass();
    EXPECT_FALSE(ch.slept(4));
    EXPECT_EQ(ch.m_deferredWaiting.load(), 1u);
    // Drops the sleeps of the pass itself, because the comparison below is for the exact list.
    ch.sleeps.clear();
    // With a command waiting, a sleep is cut to 5 ms at most: 12 and 6 both become 5, while 4, 2
    // and 1 go through unchanged.
    for (uint32_t ms : {12u, 16u, 20u, 7u, 6u, 4u, 2u, 1u}) ch.m_activeSleep(ms);
    EXPECT_EQ(ch.sleeps, (std::vector<uint32_t>{5, 5, 5, 5, 5, 4, 2, 1}));
  }
}

TEST(Worker, PlayAtTheRangeEnd) {
  hwbTestReset();
  // One and a half times normal speed, which makes the third case a shuttle and not plain play.
  const int32_t shuttle = MEDIACMD_SPEED_NORMAL * 3 / 2;
  struct Case {
    const char* name;
    uint32_t extraFlags;
    int32_t speed;
    uint32_t position;
    uint32_t stateAfter;
    // The loop case leaves this open because each load moves the counter on, so its value depends
    // on how many frames the pass loads.
    int32_t counterAfter;  // -2: not checked
    bool loads;
  } cases[] = {
      {"no loop: pause at end - 1", 0, MEDIACMD_SPEED_NORMAL, 99, ctPause, 99, false},
      {"loop: back to the start", cmdflagLoop | cmdflagStartAbs, MEDIACMD_SPEED_NORMAL, 99, ctPlay, -2, true},
      {"shuttle past the end", 0, shuttle, 100, ctPlay, 100, false},
  };
  for (const auto& c : cases) {
    PassChannel ch;
    // The range is 10 to 100 with the end exclusive: 99 is the last frame to play, and the case
    // that pauses must stop there and not at 100.
    ch.setState(ctPlay, cmdflagSpeed | cmdflagPosAbs | cmdflagEndAbs | c.extraFlags, c.position, c.speed, 10, 100);
    // The last frame of the range counts as loaded already, so without a loop there is nothing
    // left to load.
    ch.m_lastFrameLoaded = 99;
    ch.m_qelThreadPass();
    MEDIACMD s = ch.currentState();
    EXPECT_EQ(s.command, c.stateAfter) << c.name;
    if (c.counterAfter != -2) {
      EXPECT_EQ(ch.m_counter.GetTC(), c.counterAfter) << c.name;
    }
    EXPECT_EQ(!ch.loadsAt.empty(), c.loads) << c.name;
    if (c.stateAfter == ctPause) {
      EXPECT_EQ(s.position, 99u) << c.name;
      // The pause must also drop the end flag, so that the finished range does not stay in the
      // state.
      EXPECT_EQ(s.flags & cmdflagEndAbs, 0u) << c.name;
    }
    if (c.extraFlags & cmdflagLoop) {
      ASSERT_FALSE(ch.loadsAt.empty());
      // Only the first load is compared; the loop has to begin again at the range's start, 10.
      EXPECT_EQ(ch.loadsAt[0], 10) << c.name;
    }
  }
}

TEST(Worker, HardwareFrameErrorPausesOncePerPoll) {
  hwbTestReset();
  PassChannel ch;
  ch.setState(ctPlay, cmdflagSpeed, 20, MEDIACMD_SPEED_NORMAL, 0, 0);
  ASSERT_EQ(hwbTestInjectStatus(ch.m_hHardware, 19), 0);
  hwbTestAdvanceMs(200);
  mfTestLogCalls(1);
  // Cleared after the setup, so a Pause found in the log below was sent by the pass.
  hwbTestLogClear();
  LogWatch log;
  ch.m_qelThreadPass();
  // Counted instead of merely looked for, because a second message from the same pass would also
  // be wrong.
  EXPECT_EQ(countOf(log.text(), "Unable process frame(s) with hardware, aborting"), 1u);
  EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctPause));
  MEDIACMD sent;
  EXPECT_TRUE(lastSent(ctPause, &sent));
  // The pause has to arrive in three places: the channel state, the hardware and the current file.
  // This flag covers the file.
  bool filePaused = false;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL call{};
    if (mfTestCallGet(i, &call) == 0 && call.kind == MF_CALL_SETMODE && call.sent.command == ctPause) filePaused = true;
  }
  mfTestLogCalls(0);
  EXPECT_TRUE(filePaused);
  hwbTestInjectStatus(ch.m_hHardware, -1);
}

TEST(Worker, LiveFollowCorrectsByToleranceOrError) {
  hwbTestReset();
  // The correction has the opposite sign of the error. An error of 20 is sent whole as -20, the
  // larger error of 30 is sent as -16, and 10 is small enough to send nothing.
  struct Case {
    int32_t error;
    int32_t sent;  // 0: nothing sent
  } cases[] = {{30, -16}, {20, -20}, {-30, 16}, {-20, 20}, {10, 0}};
  for (const auto& c : cases) {
    PassChannel ch;
    ch.setState(ctPause, cmdflagSpeed | cmdflagPosAbs, 500);
    ch.m_liveFollow = 40;
    ch.answerFollow = true;
    // The expected start is position plus follow distance, 500 + 40 = 540. An error of 30 makes
    // the file answer 570, and -30 makes it answer 510.
    ch.followStart = static_cast<uint32_t>(500 + 40 + c.error);
    hwbTestLogClear();
    for (int i = 0; i < 3; ++i) ch.m_qelThreadPass();
    MEDIACMD sent;
    bool found = lastSent(ctPlay, &sent);
    if (c.sent == 0) {
      EXPECT_FALSE(found) << c.error;
      continue;
    }
    ASSERT_TRUE(found) << c.error;
    // The position field is unsigned, so -16 travels as 4294967280 and has to be cast back before
    // it is compared.
    EXPECT_EQ(static_cast<int32_t>(sent.position), c.sent) << c.error;
    EXPECT_EQ(sent.flags & 0xC0u, 0xC0u);
  }
}

TEST(Execution, StopWithoutInputPauses) {
  hwbTestReset();
  PassChannel ch;
  // The hardware's scripted answer to a read of value 417: result 1 with position 0. With this
  // answer Stop has to end in Pause.
  HWB_SCRIPT none{};
  none.command = ctGetValue;
  none.fields = HWB_F_POSITION;
  none.result = 1;
  none.position = 0;
  hwbTestScript(417, &none);
  LogWatch log;
  ch.queue(record(ctStop));
  // Takes the command from the queue, unlike execute, so the way through the queue is covered as
  // well.
  EXPECT_EQ(ch.m_NextCommand(&ch.m_counter), 0);
  EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctPause));
  EXPECT_TRUE(log.has("CAUTION(vICmdQ): Stop with no input connected, going to pause"));
  // The script belongs to the hardware layer and not to the channel, so it would outlast this test
  // if it were left in place.
  hwbTestScriptClearAll();
}

TEST(Execution, PlayForms) {
  hwbTestReset();
  {
    // A second Play at the speed it plays at changes nothing.
    PassChannel ch;
    MEDIACMD play = record(ctPlay, cmdflagSpeed);
    play.speed = MEDIACMD_SPEED_NORMAL;
    ch.execute(play);
    // Cleared between the two calls, so a count of 0 afterwards proves that the second Play sent
    // nothing.
    hwbTestLogClear();
    ch.execute(play);
    EXPECT_EQ(hwbTestLogCount(), 0u);
    EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctPlay));
  }
  {
    // A start above the end is swapped.
    PassChannel ch;
    MEDIACMD r = record(ctPlay, cmdflagSpeed | cmdflagStartAbs | cmdflagEndAbs);
    r.speed = MEDIACMD_SPEED_NORMAL;
    r.start = 200;
    r.end = 100;
    ch.execute(r);
    MEDIACMD s = ch.currentState();
    EXPECT_EQ(s.command, static_cast<uint32_t>(ctPlay));
    EXPECT_EQ(s.start, 100u);
    EXPECT_EQ(s.end, 200u);
    ASSERT_FALSE(ch.loadsAt.empty());
    EXPECT_EQ(ch.loadsAt[0], 100);  // playing starts at the lower end
  }
}

TEST(Execution, RelativePlayBumps) {
  hwbTestReset();
  // All cases start at position 50. An offset of 10 moves the state back to 40, an offset of 100
  // is more than the position and leaves it at 50, and both send -100. An offset of 0 still sends
  // a Play, with position 0.
  struct Case {
    int32_t offset;
    int32_t sent;
    uint32_t positionAfter;
  } cases[] = {{100, -100, 50}, {10, -100, 40}, {0, 0, 50}};
  for (const auto& c : cases) {
    PassChannel ch;
    ch.setState(ctPause, cmdflagSpeed | cmdflagPosAbs | cmdflagEndAbs, 50, 0, 0, 1000);
    hwbTestLogClear();
    MEDIACMD r = record(ctPlay, cmdflagSpeed | cmdflagPosRel);
    r.speed = MEDIACMD_SPEED_NORMAL;
    r.position = static_cast<uint32_t>(c.offset);
    ch.execute(r);
    MEDIACMD sent;
    ASSERT_TRUE(lastSent(ctPlay, &sent)) << c.offset;
    EXPECT_EQ(static_cast<int32_t>(sent.position), c.sent) << c.offset;
    EXPECT_EQ(ch.currentState().position, c.positionAfter) << c.offset;
  }
}

// A hardware that never reaches the frame: the wait gives up after 19 frames.
TEST(Execution, SeekWaitGivesUp) {
  hwbTestReset();
  PassChannel ch;
  ch.setState(ctPause, cmdflagSpeed | cmdflagPosAbs, 5);
  // Kept so that it can be put back before the channel is destroyed; the destructor closes
  // whatever m_hHardware holds.
  HWBHANDLE real = ch.m_hHardware;
  ch.m_hHardware = reinterpret_cast<HWBHANDLE>(0x1);  // a channel that has gone away
  LogWatch log;
  ch.execute(record(ctSwitch, cmdflagPosAbs, 300));
  EXPECT_TRUE(log.has("CAUTION(vICmdQ): Seek failed to complete in a reasonable amount of time"));
  const uint32_t frameMs = static_cast<uint32_t>(vidMsPerFrame(ch.m_signalFormat));
  // Counts only sleeps of exactly one frame, so other sleeps during the command do not disturb the
  // result. They are recorded and not done, so the wait takes no real time.
  EXPECT_EQ(std::count(ch.sleeps.begin(), ch.sleeps.end(), frameMs), 19);
  EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctPause));  // Switch while not playing
  ch.m_hHardware = real;
}

TEST(Execution, StopEndsARecordingAtTheLastFrameSaved) {
  hwbTestReset();
  PassChannel ch;
  ch.setState(ctRecord, cmdflagSpeed | cmdflagPosAbs, 60, MEDIACMD_SPEED_NORMAL, 0, 0);
  snprintf(ch.m_recordClip, sizeof ch.m_recordClip, "TAKE1");
  // Three frames behind the state's position of 60. The recording has to be closed at 57, the last
  // frame that was really saved.
  ch.m_lastFrameSaved[0] = 57;
  mfTestLogCalls(1);
  LogWatch log;
  ch.execute(record(ctStop));
  bool closed = false;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL call{};
    if (mfTestCallGet(i, &call) == 0 && call.kind == MF_CALL_SETMODE && call.sent.command == ctStop &&
        (call.sent.flags & cmdflagEndAbs) && call.sent.end == 57)
      closed = true;
  }
  mfTestLogCalls(0);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(log.has("==>Record Ending:  New command state.[0]"));
  EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctStop));
}

TEST(RecordRate, CodeTable) {
  // Codes spelled as the table lists them, first character highest.
  auto fcc = [](const char* c) { return YM_FOURCC(c[0], c[1], c[2], c[3]); };
  // The rate in KB is bytes * rate / scale / 1024, rounded down: for "dvsd 25" 144000 * 25 / 1024
  // = 3515. The buffers listed are the frame bytes rounded up to a multiple of 4096 plus 512:
  // 144000 is 0x23280, which gives 0x24000 + 0x200 = 0x24200.
  struct Case {
    const char* name;
    uint32_t code;
    int32_t width, height;
    uint32_t rate, scale;
    uint32_t bytes;  // 0: not checked
    uint32_t kb;
    uint32_t buffer;  // 0: not checked
  } cases[] = {
      {"dvsd 25", fcc("dvsd"), 720, 576, 25, 1, 144000, 3515, 0x24200},
      {"dv25 29.97", fcc("dv25"), 720, 480, 30000, 1001, 120000, 3512, 0x1E200},
      {"dv50 25", fcc("dv50"), 720, 576, 25, 1, 288000, 7031, 0x47200},
      {"dvhd 1080 25", fcc("dvhd"), 1920, 1080, 25, 1, 576000, 14062, 0x8D200},
      {"v210 SD", fcc("v210"), 720, 486, 30000, 1001, 933120, 27310, 0},
      {"v210 UHD 59.94", fcc("v210"), 3840, 2160, 60000, 1001, 22118400, 1294705, 0},
      {"scale 0 leaves the rate", fcc("v210"), 720, 486, 30000, 0, 933120, 777, 0},
      {"DHFC below one frame per scale", fcc("DHFC"), 1920, 1080, 24, 1001, 0, 777, 0},
      {"BGRA by the FourCC sizes", fcc("BGRA"), 100, 50, 25, 1, 20000, 488, 0},
  };
  for (const auto& c : cases) {
    CMediaChannel ch;
    // A mark that shows whether the rate was written. Rows that expect 777 must leave it alone:
    // one has a scale of 0, and in the other 24 / 1001 is 0 in whole numbers.
    ch.m_recKBPerSec = 777;
    ch.m_hwInfo.bmi.biCompression = c.code;
    ch.m_hwInfo.bmi.biWidth = c.width;
    ch.m_hwInfo.bmi.biHeight = c.height;
    // The same for every row, yet BGRA expects 100 * 50 * 4 = 20000 bytes, so its size has to
    // follow from the code and not from this bit count.
    ch.m_hwInfo.bmi.biBitCount = 24;
    ch.m_hwInfo.rate = c.rate;
    ch.m_hwInfo.scale = c.scale;
    // Has to come before the two checks below, because this call also fills in the image size and
    // the buffer size.
    EXPECT_EQ(ch.m_checkRecKPerSec(), c.kb) << c.name;
    if (c.bytes) {
      EXPECT_EQ(ch.m_hwInfo.bmi.biSizeImage, c.bytes) << c.name;
    }
    if (c.buffer) {
      EXPECT_EQ(ch.m_recordBufferSize, c.buffer) << c.name;
    }
  }
}

TEST(RecordRate, DriveSpaceWarning) {
  hwbTestReset();
  PassChannel ch;
  snprintf(ch.m_recordDirectory, sizeof ch.m_recordDirectory, "%s/", ch.m_dir.c_str());
  ch.m_hwInfo.bmi.biCompression = YM_FOURCC('d', 'v', 's', 'd');
  ch.m_hwInfo.bmi.biWidth = 720;
  ch.m_hwInfo.bmi.biHeight = 576;
  ch.m_hwInfo.rate = 25;
  ch.m_hwInfo.scale = 1;
  // Reports 125 MB free on a drive of 1 TB. The channel is expected to count 100 MB of it, so 25
  // MB are held back.
  SysTestScriptDiskSpace(1, (100ull + 25) << 20, 1ull << 40);
  LogWatch log;
  MEDIACMD r = record(ctRecord, cmdflagStartAbs | cmdflagEndAbs);
  r.start = 0;
  // More than the 697 frames expected to fit, which is what brings up the warning. The recording
  // must start all the same.
  r.end = 5000;
  ch.execute(r);
  SysTestScriptDiskSpace(0, 0, 0);
  char tc[32] = {};
  // Formats the expected length with the channel's own timecode type, so the check does not depend
  // on how that type is written.
  tc2String(697, ch.m_tcType | 0x32100, tc);
  EXPECT_TRUE(log.has(std::string("Max record is ") + tc + " frames due to drive size")) << log.text();
  EXPECT_EQ(ch.m_driveSpaceMB, 100);
  EXPECT_EQ(ch.currentState().command, static_cast<uint32_t>(ctRecord));
}
