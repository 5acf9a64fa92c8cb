/*
 * Checks a channel's configuration handling and its life from Open to Close, along with SetState,
 * which starts a recording at once but passes other transport commands to the queue. Configuration
 * is tested by storing keys, calling m_accessReg and comparing fields or stored values. The life
 * cycle is tested through the call logs of the hardware and media layers, which show what was
 * opened or closed and in which order. Open starts a worker thread that also calls the hardware,
 * so timing-dependent results are polled and logs are cleared just before the step under test.
 */
#include <gtest/gtest.h>

#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediaio_testing.h"
#include "qelint.h"
#include "ymos.h"

using namespace inttest;

// The highest set bit decides: its pair and every pair below it are switched on. 0x0100 has bit 8,
// which belongs to pair 8/9, so bits 0 to 9 give 0x3FF; 0x4 has bit 2, so bits 0 to 3 give 0xF.
// Zero stays zero. All 32 bits set is a case of its own and yields just the first pair, 3.
TEST(MediaChannel, AudioMaskIsWidenedToWholePairs) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{0x0100, 0x3FF}, {0x8001, 0xFFFF}, {0xFFFFFFFFu, 3}, {0x1, 3}, {0x4, 0xF},
               {0x20, 0x3F},    {0x40, 0xFF},     {0x1000, 0x3FFF}, {0x800, 0xFFF}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(CMediaChannel::widenAudioMask(c.in), c.out) << std::hex << c.in;
}

// The tuning keys under the channel's key: defaults when missing, clamps when stored.
TEST(MediaChannel, TuningKeysDefaultsAndClamps) {
  // The member pointer lets one loop check different fields. The rows show three kinds of rule:
  // DefaultFrameLoad is capped at 8 and treats 0 as missing, LiveFollowFrameTolerance has a floor
  // of 16, so 9 becomes 16 while 40 stands, and a stored 0 for RecKBPerSec or AudioWriteType gives
  // way to 10000 or 32.
  struct Case {
    const char* name;
    int32_t stored;  // -1: missing
    uint32_t CMediaChannel::*member;
    uint32_t expected;
  } cases[] = {
      {"DefaultFrameLoad", -1, &CMediaChannel::m_defaultFrameLoad, 5},
      {"DefaultFrameLoad", 12, &CMediaChannel::m_defaultFrameLoad, 8},
      {"DefaultFrameLoad", 0, &CMediaChannel::m_defaultFrameLoad, 5},
      {"DefaultFrameLoad", 3, &CMediaChannel::m_defaultFrameLoad, 3},
      {"MaxConcurrentOverlapped", -1, &CMediaChannel::m_maxConcurrentOverlapped, 5},
      {"LiveFollowFrameTolerance", -1, &CMediaChannel::m_liveFollowTolerance, 16},
      {"LiveFollowFrameTolerance", 9, &CMediaChannel::m_liveFollowTolerance, 16},
      {"LiveFollowFrameTolerance", 40, &CMediaChannel::m_liveFollowTolerance, 40},
      {"RecKBPerSec", -1, &CMediaChannel::m_recKBPerSec, 10000},
      {"RecKBPerSec", 0, &CMediaChannel::m_recKBPerSec, 10000},
      {"AudioWriteType", 0, &CMediaChannel::m_audioWriteType, 32},
      {"AudioWriteType", 34, &CMediaChannel::m_audioWriteType, 34},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A key for each row, Internal40 to Internal51, keeps a value stored by one row from turning
    // up in a row that expects it missing.
    std::string key = "QEL\\Internal" + std::to_string(40 + n++);
    if (c.stored >= 0) setDword(key.c_str(), c.name, static_cast<uint32_t>(c.stored));
    CMediaChannel ch;
    snprintf(ch.m_configKey, sizeof ch.m_configKey, "%s", key.c_str());
    // A first argument of 0 reads the keys into the fields; the next test passes 1 to write them.
    ch.m_accessReg(0, 0);
    EXPECT_EQ(ch.*(c.member), c.expected) << c.name << " stored " << c.stored;
    // Reading the default also sets the load in use, so the two fields must agree afterwards.
    if (c.member == &CMediaChannel::m_defaultFrameLoad) {
      EXPECT_EQ(ch.m_frameLoad, c.expected);
    }
  }
}

TEST(MediaChannel, WritingKeepsSmallFrameLoadAndOverlapMethodBounded) {
  CMediaChannel ch;
  snprintf(ch.m_configKey, sizeof ch.m_configKey, "QEL\\Internal60");
  // A load of 1 is written as 0, which the table above shows being read back as the default 5. An
  // overlap method of 7 is also written as 0, while the frame drop mode is stored unchanged.
  ch.m_defaultFrameLoad = 1;
  ch.m_useOldOverlap = 7;
  ch.m_frameDropMode = 0x123;
  ch.m_accessReg(1, 0);
  // Starts at a value that none of the checks expects, so a read that leaves it untouched is
  // noticed.
  uint32_t v = 99;
  ASSERT_TRUE(getDword("QEL\\Internal60", "DefaultFrameLoad", &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(getDword("QEL\\Internal60", "UseOldOverlapMethod", &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(getDword("QEL\\Internal60", "FrameDropMode", &v));
  EXPECT_EQ(v, 0x123u);
}

TEST(MediaChannel, FailedHardwareOpenOpensNoFile) {
  hwbTestReset();
  setDword("QEL\\Internal9", "Enabled", 1);
  mfTestLogCalls(1);
  uint32_t before = mfTestCallCount();
  // Makes the next hardware open fail. No media open may be logged after that, which fixes the
  // order in Open: hardware first, files afterwards.
  hwbTestFailOpens(1);
  LogWatch log;
  CMediaChannel ch;
  EXPECT_EQ(static_cast<uint32_t>(ch.Open(9)), CMediaChannel::kErrHardwareOpen);
  EXPECT_TRUE(log.has("qelInt->Open(0xE8010004)"));
  for (uint32_t i = before; i < mfTestCallCount(); ++i) {
    MF_CALL call{};
    if (mfTestCallGet(i, &call) == 0) {
      EXPECT_NE(call.kind, static_cast<uint32_t>(MF_CALL_OPEN));
    }
  }
  mfTestLogCalls(0);
  EXPECT_EQ(ch.Close(), 0);  // never command-ready: only the stop word
  EXPECT_EQ(ch.m_exportStop, 1u);
}

TEST(MediaChannel, MissingConfigurationFailsOtherThanChannelZero) {
  hwbTestReset();
  CMediaChannel ch;
  // No key was stored for channel 11. Channel 0 is exempt: CloseTearsDownInOrder opens it without
  // storing one.
  EXPECT_EQ(ch.Open(11), -1);
}

TEST(MediaChannel, OpenThenCloseTwice) {
  hwbTestReset();
  setDword("QEL\\Internal12", "Enabled", 1);
  LogWatch log;
  CMediaChannel ch;
  ASSERT_EQ(ch.Open(12), 0);
  EXPECT_TRUE(ch.m_cmdReady.load());
  EXPECT_EQ(ch.m_open, 1u);
  EXPECT_EQ(ch.m_maxWriteFrames, 1u);
  EXPECT_TRUE(log.has("CHANNEL HAS FINISHED OPENING"));
  EXPECT_NE(ch.m_hHardware, nullptr);
  // The worker runs at priority 2 and comes back to it after the commands Open queued.
  EXPECT_EQ(ch.m_savedPriority.load(), 2);
  int priority = -1;
  // The worker can still be busy with the queued commands at another priority, so this waits up to
  // five seconds for it to settle.
  for (int i = 0; i < 1000 && (priority = ymOSGetThreadPriority(ch.m_hThread.load())) != 2; ++i) ymOSSleep(5);
  EXPECT_EQ(priority, 2);
  // The timecode space is listed in the clip space.
  MEDIACMD q;
  // Asks the clip space for an entry by its id; the answer comes back in the same record, with the
  // file name in its string area.
  mediaCmdInit(&q, ctGetValue, cmdflagStrings, 95);
  mediaCmdSetClipId(&q, "::VTR_TC");
  ASSERT_NE(ch.m_hClipSpaceFile, nullptr);
  EXPECT_EQ(mfSetMode(&ch.m_hClipSpaceFile, &q), 0);
  char file[512];
  mediaCmdGetString(&q, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  EXPECT_EQ(std::string(file), ch.m_tcSpacePath);
  EXPECT_FALSE(ch.m_tcSpacePath.empty());
  EXPECT_EQ(ch.Close(), 0);
  EXPECT_FALSE(ch.m_cmdReady.load());
  EXPECT_EQ(ch.m_open, 0u);
  EXPECT_EQ(ch.m_hHardware, nullptr);
  EXPECT_EQ(ch.m_hThread.load(), nullptr);
  // A second Close finds everything released already and must still report success.
  EXPECT_EQ(ch.Close(), 0);
}

TEST(MediaChannel, ExportDirectoryIsCreated) {
  // Only the parent exists at this point, so finding the full path later proves that the setter
  // made it.
  std::string dir = orlivex::test::makeTempDir("exp") + "/new";
  CMediaChannel ch;
  EXPECT_EQ(ch.setExportDirectory(dir.data()), 0);
  EXPECT_TRUE(ymOSFileExists(dir.c_str()));
  char back[CQELSettings::kTextRoom];
  ch.getExportDirectory(back);
  EXPECT_EQ(std::string(back), dir);
}

TEST(MediaChannel, SetStateStartsARecordAtOnce) {
  WalkChannel ch;
  // Open is not called, so the open mark and the table entry that intSetState looks up are set by
  // hand.
  ch.m_open = 1;
  _pCMC[10] = &ch;
  ch.setState(ctPause, cmdflagSpeed, 5);
  MEDIACMD r = record(ctRecord, cmdflagStartAbs | cmdflagEndAbs | cmdflagMasks);
  r.start = 100;
  r.end = 500;
  r.videoMask = 1;
  r.audioMask = 3;
  r.infoMask = 0;
  EXPECT_EQ(intSetState(10, &r), 0);
  MEDIACMD s = ch.currentState();
  EXPECT_EQ(s.command, static_cast<uint32_t>(ctRecord));
  // The recording's end is kept relative to its start: 500 - 100 = 400, even though the command
  // gave both as absolute positions.
  EXPECT_EQ(s.end, 400u);
  EXPECT_NE(s.flags & cmdflagEndAbs, 0u);
  EXPECT_EQ(s.audioMask, 3u);
  EXPECT_EQ(ch.m_recAudioMask, 3u);
  // The record took effect without passing through the queue, unlike the play below.
  EXPECT_EQ(ch.queued(), 0u);
  // A caller's masks of -1 never become the record's: the channel's own stand.
  ch.m_videoMask = 1;
  ch.m_audioMask = 0xF;
  ch.m_infoMask = 0;
  MEDIACMD all = record(ctRecord, cmdflagMasks);
  EXPECT_EQ(intSetState(10, &all), 0);
  EXPECT_EQ(ch.m_recVideoMask, 1u);
  EXPECT_EQ(ch.m_recAudioMask, 0xFu);
  EXPECT_EQ(ch.m_recInfoMask, 0u);
  s = ch.currentState();
  EXPECT_EQ(s.videoMask, 1u);
  EXPECT_EQ(s.audioMask, 0xFu);
  MEDIACMD none = record(ctRecord);
  EXPECT_EQ(intSetState(10, &none), 0);
  EXPECT_EQ(ch.m_recAudioMask, 0xFu);
  // Transport commands and SetValue go through the intake.
  MEDIACMD p = record(ctPlay);
  EXPECT_EQ(intSetState(10, &p), 0);
  EXPECT_EQ(ch.queued(), 1u);
  MEDIACMD other = record(ctEject);
  EXPECT_EQ(intSetState(10, &other), 0);
  // The eject is accepted with 0 but not queued, so the count still stands at the one play.
  EXPECT_EQ(ch.queued(), 1u);
  _pCMC[10] = nullptr;
}

// Close lets go of every space file once, then the hardware channel and the shared state.
TEST(MediaChannel, CloseReleasesFilesHardwareAndState) {
  hwbTestReset();
  setDword("QEL\\Internal13", "Enabled", 1);
  CMediaChannel ch;
  ASSERT_EQ(ch.Open(13), 0);
  CSyncWaitChannel* state = ch.m_pSyncWait;
  ASSERT_NE(state, nullptr);
  // Asking for the same channel number returns the same object and takes a further hold on it.
  // Without that hold, reading the ctTerminate command after Close could touch released memory; it
  // is given back at the end.
  CSyncWaitChannel* extra = syncwaitGet(13);  // keeps the state alive to look at it
  ASSERT_EQ(extra, state);
  mfTestLogCalls(1);
  uint32_t mfBefore = mfTestCallCount();
  hwbTestCallClear();
  ASSERT_EQ(ch.Close(), 0);
  EXPECT_EQ(state->m_pState->command, static_cast<uint32_t>(ctTerminate));
  uint32_t closes = 0;
  for (uint32_t i = mfBefore; i < mfTestCallCount(); ++i) {
    MF_CALL call{};
    if (mfTestCallGet(i, &call) == 0 && call.kind == MF_CALL_CLOSE) ++closes;
  }
  mfTestLogCalls(0);
  EXPECT_EQ(closes, 2u);  // the clip space and the timecode space, each once
  bool hwClosed = false;
  for (uint32_t i = 0; i < hwbTestCallCount(); ++i) {
    HWB_CALL call{};
    if (hwbTestCallGet(i, &call) == 0 && call.kind == HWB_CALL_CLOSE) hwClosed = true;
  }
  EXPECT_TRUE(hwClosed);
  EXPECT_EQ(ch.m_pSyncWait, nullptr);
  EXPECT_EQ(ch.m_hClipSpaceFile, nullptr);
  EXPECT_EQ(ch.m_hTcSpaceFile, nullptr);
  syncwaitRelease(extra);
}

// A recording started at once keeps its file name and hands the hardware's codec
// description to the file.
TEST(MediaChannel, SetStateKeepsTheRecordFileAndAsksTheCodec) {
  hwbTestReset();
  std::string dir = orlivex::test::makeTempDir("setstate");
  // The header line alone makes a valid edit list with no entries, so the open below succeeds.
  orlivex::test::writeFile(dir + "/Clips.log", "#orlivex-edl 1\n");
  WalkChannel ch;
  ch.m_hCurrentFile = mfOpen((dir + "/Clips.log").c_str(), 0xC0000000u, 0, nullptr, 4, 0, 0x860009);
  ASSERT_NE(ch.m_hCurrentFile, nullptr);
  ch.m_hHardware = avOpen(1, 3, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ch.m_hHardware, nullptr);
  ch.m_videoMask = 1;
  hwbTestCallClear();
  MEDIACMD r = record(ctRecord, cmdflagStrings | cmdflagMasks);
  r.videoMask = 1;
  r.audioMask = 3;
  mediaCmdSetClipId(&r, "REC");
  mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, (dir + "/take1.mov").c_str());
  EXPECT_EQ(ch.SetState(&r), 0);
  EXPECT_EQ(std::string(ch.m_recordFileName), dir + "/take1.mov");
  bool asked = false;
  for (uint32_t i = 0; i < hwbTestCallCount(); ++i) {
    HWB_CALL call{};
    if (hwbTestCallGet(i, &call) == 0 && call.kind == HWB_CALL_GETCODECINFO) asked = true;
  }
  EXPECT_TRUE(asked);
  avClose(&ch.m_hHardware);
  mfClose(&ch.m_hCurrentFile);
}

// Teardown order: the configuration is saved while files and hardware are still open,
// the worker is stopped before the hardware channel closes (no hardware call after it).
TEST(MediaChannel, CloseTearsDownInOrder) {
  hwbTestReset();
  struct Ordered : CMediaChannel {
    bool savedWhileOpen = false;
    bool m_saveReg() override {
      // Takes its sample at the moment of saving: commands are already refused, yet the hardware,
      // the clip space and the worker must all still be there.
      if (m_cmdReady.load() == false && m_hHardware && m_hClipSpaceFile && m_hThread.load()) savedWhileOpen = true;
      return CMediaChannel::m_saveReg();
    }
  } ch;
  ASSERT_EQ(ch.Open(0), 0);
  ymOSSleep(50);  // the worker polls the hardware meanwhile
  hwbTestCallClear();
  ASSERT_EQ(ch.Close(), 0);
  EXPECT_TRUE(ch.savedWhileOpen);
  EXPECT_EQ(ch.m_hThread.load(), nullptr);
  int closedAt = -1;
  uint32_t after = 0;
  for (uint32_t i = 0; i < hwbTestCallCount(); ++i) {
    HWB_CALL call{};
    if (hwbTestCallGet(i, &call) != 0) continue;
    // Counts the calls logged behind the close, leaving out the close itself. A worker still
    // polling at that point would make the count nonzero.
    if (call.kind == HWB_CALL_CLOSE) closedAt = static_cast<int>(i);
    else if (closedAt >= 0) ++after;
  }
  EXPECT_GE(closedAt, 0);
  EXPECT_EQ(after, 0u);
  EXPECT_EQ(ch.m_pSyncWait, nullptr);
}
