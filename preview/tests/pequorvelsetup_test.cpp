// The engine's channel set-up: configuration values, board formats, the board test and
// the reopen a channel can ask for.
#include <gtest/gtest.h>

#include <string>

#include "hwboard_testing.h"
#include "mediafixture.h"
#include "pequorvel.h"
#include "qelutil.h"
#include "testsupport.h"
#include "ymcfg.h"

namespace {

using orlivex::test::makeTempDir;

constexpr uint32_t kBoardArg = 0;  // window bit clear: an output board

// A failed write is reported but does not stop the helper: the path still comes back, and the
// caller's ASSERT on the open ends the test.
std::string writeFixture(const testmedia::ClipSpec& spec) {
  const std::string path = makeTempDir("pqs") + "/clip.mov";
  EXPECT_EQ(testmedia::writeClip(path, spec), "");
  return path;
}

// The defaults give a 25 fps clip in 2vuy. Two frames are enough, as these tests look at what the
// open sets up and do not play the clip.
testmedia::ClipSpec clip(int width, int height, uint32_t fourcc = testmedia::kFourcc2vuy, uint32_t rate = 25,
                         uint32_t scale = 1) {
  testmedia::ClipSpec spec;
  spec.width = width;
  spec.height = height;
  spec.fourcc = fourcc;
  spec.rate = rate;
  spec.scale = scale;
  spec.frames = 2;
  return spec;
}

uint32_t configValue(const char* root, const char* name) {
  // The odd start value shows up when a read leaves v alone: it cannot pass for an expected 0, 1
  // or picture size. The last argument of the call below is 0 to read; the window test passes 1 to
  // write.
  uint32_t v = 0xDEADu;
  ymCFGValueDword(-1, root, name, &v, 0);
  return v;
}

// The value the engine last sent for id; -1 when it sent none.
int64_t sentValue(uint32_t id) {
  HWB_LOGENTRY entry;
  if (hwbTestLogFindLast(ctSetValue, id, &entry) != 0) return -1;
  return entry.sent.position;
}

uint32_t countSent(uint32_t id) {
  uint32_t n = 0;
  HWB_LOGENTRY entry;
  // The walk ends at the first sequence number the log does not hold. Both the command and the id
  // must match, since a value id can be used by get records as well as set records.
  for (uint32_t seq = 0; hwbTestLogGet(seq, &entry) == 0; ++seq)
    if (entry.sent.command == ctSetValue && entry.sent.cmdalt == id) ++n;
  return n;
}

// Opens and closes are kept in a list apart from the command log. hwbTestLogClear leaves that list
// alone, which the reset test relies on when it compares open counts across a clear.
uint32_t countCalls(uint32_t kind) {
  uint32_t n = 0;
  HWB_CALL call;
  for (uint32_t seq = 0; hwbTestCallGet(seq, &call) == 0; ++seq)
    if (call.kind == kind) ++n;
  return n;
}

// The test board keeps its state outside the engine, so it is reset on both sides of each test.
// SetUp runs once a test, so the tests that loop over cases must call hwbTestReset themselves.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override { hwbTestReset(); }
  void TearDown() override { hwbTestReset(); }
  int open(CPEQuorvel& e, const std::string& path, uint32_t openArg) {
    // The 7 is passed on to the channel: a window channel gets it as the end of record 64001 and
    // as the speed of record 64000, which the owner test checks. openArg chooses between board and
    // window.
    return e.Open(7, const_cast<char*>(path.c_str()), openArg, 0xFFFFFFFFu);
  }
};

// Height alone does not decide: 1088 is taller than 512 and yet sets no blanking lines, while 512
// and 1092 do.
TEST_F(Setup, BlankingLinesByHeight) {
  const struct {
    int width, height;
    uint32_t vbi;
  } cases[] = {{720, 486, 0}, {720, 512, 1}, {1920, 1088, 0}, {1920, 1092, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    hwbTestReset();
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeFixture(clip(c.width, c.height)), kBoardArg), 0);
    EXPECT_EQ(e.m_vbi, c.vbi);
    EXPECT_EQ(configValue("QEL\\Internal0", "VerticalBlankSaveRawData"), c.vbi);
    EXPECT_EQ(configValue("QEL\\Advanced\\QELUNC", "VerticalBlankEnabled"), 1u);
    EXPECT_EQ(configValue("QEL\\Config", "DefaultHoriz"), uint32_t(c.width));
    EXPECT_EQ(configValue("QEL\\Config", "DefaultVert"), uint32_t(c.height));
    EXPECT_EQ(e.FindHardware(), 1u);
    // The low bit is set in both cases and the blanking flag sits one bit higher, so the channel
    // gets 1 without blanking lines and 3 with them.
    EXPECT_EQ(sentValue(735), c.vbi * 2 + 1);
    e.Close();
  }
}

TEST_F(Setup, WindowWritesOnlyTheFormatValues) {
  // The value is planted before the open, so that finding 77 afterwards proves the open did not
  // write DefaultBits. A height of 512 would set m_vbi on a board, as the test above shows; for a
  // window it stays 0.
  uint32_t sentinel = 77;
  ymCFGValueDword(-1, "QEL\\Config", "DefaultBits", &sentinel, 1);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(clip(720, 512)), 0xFFFFFFFFu), 0);
  EXPECT_EQ(e.m_vbi, 0u);
  EXPECT_EQ(configValue("QEL\\Config", "DefaultVert"), 512u);
  EXPECT_EQ(configValue("QEL\\Config", "DefaultBits"), 77u);
  EXPECT_EQ(e.m_hardwareFound, 0u);
  EXPECT_EQ(e.UsingPreviewWnd(), 1);
  HWB_CALL call;
  ASSERT_EQ(hwbTestCallGet(0, &call), 0);
  EXPECT_EQ(call.kind, uint32_t(HWB_CALL_OPEN));
  EXPECT_EQ(call.c, 0xC0000700u);  // (-1 & 0x600) | 0xC0000100
  e.Close();
}

TEST_F(Setup, CompressionAndPixelFormatBySourceFourcc) {
  // The limit lies between the first two rows: 1114 + 34 = 1148 lines fit and 1115 + 34 = 1149 do
  // not. For the taller picture the configuration still says 8192 and 10 bits, and only the values
  // sent to the channel change, to 0x800000 and 32.
  const struct {
    uint32_t fourcc;
    int height;
    uint32_t compression, bits, v727, v722, v731;
  } cases[] = {
      {testmedia::kFourccV210, 1114, 8192, 10, 2, 10, 8192},         // 34 blanking lines still fit
      {testmedia::kFourccV210, 1115, 8192, 10, 1024, 32, 0x800000},  // too tall: the other rows
      {testmedia::kFourcc2vuy, 1080, 0x1000000, 8, 2, 8, 0x1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    hwbTestReset();
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeFixture(clip(1920, c.height, c.fourcc)), kBoardArg), 0);
    EXPECT_EQ(configValue("QEL\\Internal0", "Compression"), c.compression);
    EXPECT_EQ(configValue("QEL\\Config", "DefaultBits"), c.bits);
    EXPECT_EQ(sentValue(727), c.v727);
    EXPECT_EQ(sentValue(722), c.v722);
    EXPECT_EQ(sentValue(731), c.v731);
    // The rate and the scale travel as two values, 724 and 725, and id 8 carries a code for the
    // frame rate rather than the rate itself.
    EXPECT_EQ(sentValue(724), 25);
    EXPECT_EQ(sentValue(725), 1);
    EXPECT_EQ(sentValue(8), 8);  // 25 fps
    e.Close();
  }
}

TEST_F(Setup, HighRateWordForFastHdOnly) {
  // Both rows are 1920x1080, so only the rate differs: 60000/1001 is about 59.94 fps and gets the
  // high word, 30000/1001 is about 29.97 fps and gets 256.
  const struct {
    uint32_t rate, scale, word, frameRate;
  } cases[] = {{60000, 1001, 0x1000000u, 32}, {30000, 1001, 256, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    hwbTestReset();
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeFixture(clip(1920, 1080, testmedia::kFourcc2vuy, c.rate, c.scale)), kBoardArg), 0);
    // This check must stand beside the one on id 900: sentValue answers -1 when nothing was sent,
    // so a signal format of -1 would match a record that never went out.
    EXPECT_NE(e.m_signalFormat, -1);
    EXPECT_EQ(sentValue(400), c.word);
    EXPECT_EQ(sentValue(600), c.word);
    EXPECT_EQ(sentValue(900), e.m_signalFormat);
    EXPECT_EQ(sentValue(701), 1920);
    EXPECT_EQ(sentValue(700), 1080);
    EXPECT_EQ(sentValue(8), c.frameRate);
    e.Close();
  }
}

TEST_F(Setup, BoardOwnerAndWindowOwner) {
  {
    // The inner block destroys this engine before the board is reset and the second engine opens.
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeFixture(clip(96, 32)), kBoardArg), 0);
    HWB_LOGENTRY entry;
    ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64000, &entry), 0);
    EXPECT_EQ(entry.sent.flags, 0x10050u);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry.sent.data), "Vorlinq");
    EXPECT_EQ(hwbTestLogFindLast(ctSetValue, 64001, &entry), -1);
    e.Close();
  }
  hwbTestReset();
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(clip(96, 32)), 0xFFFFFFFFu), 0);
  HWB_LOGENTRY entry;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64001, &entry), 0);
  EXPECT_EQ(entry.sent.end, 7u);
  EXPECT_STREQ(reinterpret_cast<const char*>(entry.sent.data), "QuorvelPreview");
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64000, &entry), 0);
  EXPECT_EQ(entry.sent.speed, 7);
  // The window's record carries the bits 0x2400 on top of the board's 0x10050.
  EXPECT_EQ(entry.sent.flags, 0x12450u);
  e.Close();
}

TEST_F(Setup, WindowDriverAndForcedWindowAreNoBoard) {
  {
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeFixture(clip(96, 32)), 0xFFFFFFFFu), 0);
    EXPECT_EQ(e.FindHardware(), 0u);  // the channel names the window driver
    EXPECT_EQ(e.UsingPreviewWnd(), 1);
    e.Close();
  }
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(clip(96, 32)), 0x20000000u), 0);
  // Without a channel FindHardware answers 0 as well, so the channel must exist for the next line
  // to show that the forced window is the reason.
  ASSERT_NE(e.m_hw, nullptr);
  EXPECT_EQ(e.FindHardware(), 0u);
  EXPECT_EQ(e.UsingPreviewWnd(), 1);
  e.Close();
  EXPECT_EQ(e.FindHardware(), 0u);  // no channel
}

TEST_F(Setup, ChannelAskingToReopenGetsItsPixelFormatAgain) {
  // The answer of 1 to id 733 is the channel's request to be reopened. It is scripted for one use,
  // so that the reopened channel does not get the same answer again.
  HWB_SCRIPT answer = {};
  answer.fields = HWB_F_POSITION;
  answer.result = 1;
  answer.position = 1;
  hwbTestScriptOnce(733, &answer);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(clip(1920, 1080)), kBoardArg), 0);
  EXPECT_EQ(countCalls(HWB_CALL_OPEN), 2u);
  EXPECT_EQ(countCalls(HWB_CALL_CLOSE), 1u);
  HWB_CALL call;
  uint32_t lastOpenFlags = 0;
  // The loop runs through the whole call list and keeps the flags of the last open, which is the
  // reopen.
  for (uint32_t seq = 0; hwbTestCallGet(seq, &call) == 0; ++seq)
    if (call.kind == HWB_CALL_OPEN) lastOpenFlags = call.c;
  EXPECT_EQ(lastOpenFlags, 0x80000000u);
  // The pixel format goes out once for each of the two opens, because the second channel does not
  // have what was told to the first.
  EXPECT_EQ(countSent(731), 2u);
  EXPECT_EQ(countSent(733), 1u);  // told the reopen is done
  EXPECT_EQ(sentValue(733), 0);
  EXPECT_EQ(e.m_hardwareFound, 1u);
  e.Close();
}

TEST_F(Setup, ModeRecordsPassThroughToTheChannel) {
  CPEQuorvel e(1);
  MEDIACMD rec;
  initMediaCmd(&rec);
  EXPECT_EQ(e.SetModeHwBoard(&rec), -1);  // no channel
  ASSERT_EQ(open(e, writeFixture(clip(96, 32)), 0xFFFFFFFFu), 0);
  // The null record is tried with a channel open, so the -1 can only come from the record. The
  // call before it had a good record and no channel.
  EXPECT_EQ(e.SetModeHwBoard(nullptr), -1);
  rec.command = ctSetValue;
  rec.cmdalt = 4242;
  rec.position = 9;
  rec.flags = 0x10040;
  EXPECT_EQ(e.SetModeHwBoard(&rec), 1);
  EXPECT_EQ(sentValue(4242), 9);
  e.Close();
}

TEST_F(Setup, ResetKeepsTheChannelAndRestoresItsState) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(clip(96, 32)), 0xFFFFFFFFu), 0);
  // The count is taken before the reset and compared after it, and no close may have been
  // recorded: the engine keeps the channel it has.
  const uint32_t opens = countCalls(HWB_CALL_OPEN);
  // With the log emptied here, the record of id 306 found below must come from Reset() and not
  // from the open.
  hwbTestLogClear();
  EXPECT_EQ(e.Reset(), 0);
  EXPECT_EQ(countCalls(HWB_CALL_OPEN), opens);
  EXPECT_EQ(countCalls(HWB_CALL_CLOSE), 0u);
  HWB_LOGENTRY entry;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 306, &entry), 0);
  EXPECT_EQ(entry.sent.position, 0u);
  EXPECT_EQ(entry.sent.flags, 0x10050u);
  EXPECT_EQ(e.m_isOpen, 1);
  EXPECT_NE(e.m_hLoadThread, nullptr);
  EXPECT_EQ(e.GetDuration(), 2u);
  e.Close();
  EXPECT_EQ(e.Reset(), 0);  // nothing open: nothing to set up
}

TEST(SoundOnlyFrames, CountedFromTheSamples) {
  // The rows agree with samples / (sampleRate / rate + 1) + 1 in whole numbers. For the first,
  // 48000 / 25 + 1 = 1921, 7680 / 1921 = 3, and 3 + 1 gives 4. For the third, 48000 / 29 + 1 =
  // 1656, 48000 / 1656 = 28, and the count is 29. No samples at all still make one frame.
  const struct {
    uint64_t samples;
    uint32_t sampleRate, rate, scale, frames;
  } cases[] = {
      {7680, 48000, 25, 1, 4},  // 1,921 a frame
      {0, 48000, 25, 1, 1},
      {48000, 48000, 30000, 1001, 29},  // a whole-number rate of 29
      {100, 48000, 25, 0, 101},  // no frame rate: a sample a frame, no division by zero
      {100, 48000, 0, 1, 101},
  };
  for (const auto& c : cases)
    EXPECT_EQ(peFramesOfSound(c.samples, c.sampleRate, c.rate, c.scale), c.frames) << c.samples << " at " << c.rate;
}

TEST_F(Setup, SourceWithoutVideo) {
  testmedia::ClipSpec spec;
  spec.video = false;
  spec.frames = 4;
  for (const char* name : {"tone.wav", "tone.mov"}) {
    SCOPED_TRACE(name);
    const std::string path = makeTempDir("pqs") + "/" + name;
    ASSERT_EQ(testmedia::writeClip(path, spec), "");
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, path, kBoardArg), 0);
    // Without a picture the sizes are fixed defaults, and the two widths differ: the display width
    // is 360 while SourceWidth() answers 352. The height is 240 for both.
    EXPECT_EQ(e.m_displayHeight, 240u);
    EXPECT_EQ(e.m_displayWidth, 360u);
    EXPECT_EQ(e.m_hwVideoOffset, 0u);
    EXPECT_EQ(e.SourceVideoChannels(), 0u);
    EXPECT_EQ(e.SourceHeight(), 240u);
    EXPECT_EQ(e.SourceWidth(), 352u);
    EXPECT_EQ(e.SourceFourCC(), 0u);
    EXPECT_EQ(e.m_audioMask, 3u);
    // A zero count is ruled out first, or two zeros would satisfy the comparison below.
    ASSERT_NE(e.m_general.frameCount, 0u);
    EXPECT_EQ(e.m_frameCount, e.m_general.frameCount);  // the description's own count first
    char text[32];
    // With no time code to show, the text query fails with -1 while the user bits simply read 0.
    EXPECT_EQ(e.GetCurIRIG(text), -1);
    EXPECT_EQ(e.GetCurUB(0), 0);
    e.Close();
  }
}

}  // namespace
