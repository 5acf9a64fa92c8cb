// The engine's source, metadata, clip and picture queries.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "hwboard_testing.h"
#include "mediafixture.h"
#include "pequorvel.h"
#include "qelutil.h"
#include "testmedia.h"
#include "testsupport.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;

// The file name is fixed, so a second fixture in the same directory would replace the first.
std::string writeFixture(const std::string& dir, int width, int height, int frames = 2, uint32_t rate = 25) {
  testmedia::ClipSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  spec.rate = rate;
  const std::string path = dir + "/clip.mov";
  EXPECT_EQ(testmedia::writeClip(path, spec), "");
  return path;
}

uint32_t le32(const std::string& s, size_t at) {
  // Each byte goes through uint8_t because a plain char may be signed: 0x80 would widen to
  // 0xFFFFFF80 and spill into the higher bytes. The caller must make sure that four bytes exist at
  // the offset; the bitmap test asserts the file size before it reads.
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// An engine whose threads a test stops before it changes what they read.
struct StoppableEngine : CPEQuorvel {
  StoppableEngine() : CPEQuorvel(1) {}
  using CPEQuorvel::m_stopThreads;
};

// The engines here open with the window value as openArg, so no test of this group needs an output
// board. Each test gets a directory of its own for fixtures and saved files.
class Source : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    dir_ = makeTempDir("pqq");
  }
  void TearDown() override { hwbTestReset(); }
  int open(CPEQuorvel& e, const std::string& path) {
    return e.Open(1, const_cast<char*>(path.c_str()), 0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  // The code holds the ratio in its two halves: 0x100009 is 0x10 over 0x09, which is 16:9. The
  // ASSERT leaves only this helper when it fails; the calling test goes on.
  void setAspect(CPEQuorvel& e, uint32_t code) {
    MEDIACMD rec;
    initMediaCmd(&rec);
    rec.command = ctSetValue;
    rec.cmdalt = 150;
    rec.start = code;
    ASSERT_EQ(e.SetMode(&rec), 0);
  }
  std::string dir_;
};

TEST_F(Source, SavedFrameKeepsItsStoredWidth) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 720, 576)), 0);
  setAspect(e, 0x100009);  // 16:9
  // 576 lines at 16:9 are 576 x 16 / 9 = 1024 pixels wide for display. The saved file below must
  // still have the 720 stored pixels a row.
  EXPECT_EQ(e.SourceWidth(), 1024u);
  const std::string bmp = dir_ + "/frame.bmp";
  ASSERT_EQ(e.SaveCurFrame(const_cast<char*>(bmp.c_str()), 0), 0);
  const std::string file = readFile(bmp);
  // A bitmap has 14 bytes of file header and 40 of picture header, then four bytes a pixel here:
  // 54 + 1,658,880. The size is asserted because the reads below index straight into the string.
  ASSERT_EQ(file.size(), 54u + 720u * 576u * 4u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  // The offsets are those of the bitmap headers: file size at 2, start of the pixels at 10, width
  // at 18, height at 22 and picture bytes at 34.
  EXPECT_EQ(le32(file, 2), file.size());
  EXPECT_EQ(le32(file, 10), 54u);
  EXPECT_EQ(le32(file, 18), 720u);
  EXPECT_EQ(le32(file, 22), 576u);
  EXPECT_EQ(le32(file, 34), 720u * 576u * 4u);
  // Rows go bottom up: the black stamp of the picture's top lines ends the file.
  const auto pixel = [&](uint32_t row, uint32_t x) { return le32(file, 54 + (size_t(row) * 720 + x) * 4) & 0xFFFFFFu; };
  // Row 575 is the last in the file and so the top of the picture. Its two low colour bytes must
  // be nearly black, and row 0 must differ from it, which an upside-down or all-black file would
  // fail.
  EXPECT_LT(pixel(575, 3) & 0xFF, 40u);
  EXPECT_LT(pixel(575, 3) >> 8 & 0xFF, 40u);
  EXPECT_NE(pixel(0, 3), pixel(575, 3));

  const std::string unwritable = dir_ + "/missing/frame.bmp";
  // The two failures have answers of their own: 253 when the file cannot be created, as its
  // directory does not exist, and -1 when the frame does not exist.
  EXPECT_EQ(e.SaveCurFrame(const_cast<char*>(unwritable.c_str()), 0), 253);
  EXPECT_EQ(e.SaveCurFrame(const_cast<char*>(bmp.c_str()), 99), -1);  // no such frame
  e.Close();
}

TEST_F(Source, DisplayWidthByAspectCode) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 720, 486)), 0);
  // The computed widths match 480 lines rather than the stored 486: 480 x 5 / 4 = 600, 480 x 16 /
  // 9 = 853.3 becomes 854, and 480 x 239 / 100 = 1147.2 becomes 1148. A 4:3 code and no code both
  // keep the stored 720.
  const struct {
    uint32_t code, width;
  } cases[] = {{0x100009, 854}, {0x50004, 600}, {0x40003, 720}, {0, 720}, {0xEF0064, 1148}};
  for (const auto& c : cases) {
    setAspect(e, c.code);
    EXPECT_EQ(e.SourceWidth(), c.width) << std::hex << c.code;
  }
  EXPECT_EQ(e.SourceHeight(), 486u);
  e.Close();
}

TEST_F(Source, ClipBeyondEveryClipIsNoClip) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32, 5)), 0);
  MEDIACMD rec;
  initMediaCmd(&rec);
  // Position 500 is far past the five frames. The call fails but still fills the record: a
  // placeholder name, a position of all ones, and the masks of the open file.
  EXPECT_EQ(e.ClipInfoByPos(&rec, 500), -1);
  char clip[32];
  mediaCmdGetString(&rec, MEDIACMD_HEADER_SIZE, clip, sizeof(clip));
  EXPECT_STREQ(clip, "<No Clip>");
  EXPECT_EQ(rec.position, 0xFFFFFFFFu);
  EXPECT_EQ(rec.videoMask, 1u);
  EXPECT_EQ(rec.audioMask, 3u);
  e.Close();
}

TEST_F(Source, ExtendedDataIsBoundedByItsLength) {
  // The failed channel open does not fail Open() itself. With no channel to report on frames, the
  // values a test puts into m_frameInfo are the ones the queries read.
  hwbTestFailOpens(1);  // the engine's own frame information stands
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  unsigned char data[1024];
  unsigned length = 0;
  // Lengths from 1 to 1024 are taken and 1024 is also the size of the buffer above, so 1025 is the
  // first that would run past it.
  const struct {
    uint32_t bytes;
    int answer;
  } cases[] = {{0, -1}, {1, 0}, {1024, 0}, {1025, -1}, {8192, -1}};
  for (const auto& c : cases) {
    e.m_frameInfo.extBytes = c.bytes;
    // A refused call must leave the caller's length alone; the 77 shows whether it did.
    length = 77;
    EXPECT_EQ(e.GetCurExtendedDATA(data, &length), c.answer) << c.bytes;
    EXPECT_EQ(length, c.answer == 0 ? c.bytes : 77u);
  }
  e.Close();
}

TEST_F(Source, EngineMetadataAnswers) {
  StoppableEngine e;
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  e.m_stopThreads();  // the load thread reads the conversion fields set below
  // The engine's own answers have negative ids, passed as unsigned. The same id can have text and
  // no number: -1 gives the frame rate as a string and all ones as a DWORD.
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-1)), "25.0");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-12)), "HwBoard");
  EXPECT_EQ(e.SourceMetaDataDWORD(static_cast<unsigned>(-1)), 0xFFFFFFFFu);
  // A conversion value of 0 gives the RGBA name. With all ones the name comes from m_hwFourCC, and
  // a code that is not known still gets a text.
  e.m_convertVideo = 0;
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "RGBA Standard");
  e.m_convertVideo = 0xFFFFFFFFu;
  e.m_hwFourCC = MF_FOURCC('v', '2', '1', '0');
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "Realtime [v210(012v)]");
  e.m_hwFourCC = 0x12345678;
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "Realtime-Unknown");
  EXPECT_EQ(e.SourceFrameType(), 512u);
  EXPECT_EQ(e.SourceVideoChannels(), 1u);
  // The media layer keeps no byte counts of its files.
  EXPECT_EQ(e.SourceVideoBitRate(), -1);
  EXPECT_EQ(e.SourceAudioBitRate(), -1);
  e.Close();
  EXPECT_EQ(e.SourceVideoBitRate(), -1);
}

TEST_F(Source, FrameDataHoldsThePictureOrNothing) {
  CPEQuorvel e(1);
  // The pointer starts as a non-null address that is no frame, so the check for nullptr proves
  // that the failing call cleared it. It is not read through before a call has replaced it.
  DFRAME* out = reinterpret_cast<DFRAME*>(&e);
  EXPECT_EQ(e.GetFrameData(0, out), -1);  // nothing open
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32, 3)), 0);
  // The answer is the number of the frame, so 2 is success here. The stamp in the picture then
  // proves that it really is frame 2.
  ASSERT_EQ(e.GetFrameData(2, out), 2);
  ASSERT_NE(out, nullptr);
  // Read in the channel's pixel format.
  ASSERT_EQ(e.m_hwFourCC, testmedia::kFourccV210);
  EXPECT_EQ(testmedia::stampOf(out->pData, out->qwBytes, testmedia::kFourccV210, 96, 32), 2);
  // The frame belongs to the caller after a successful call and has to be released.
  DFrameMem(DFRAME_RELEASE, 0, 0, &out);
  EXPECT_EQ(e.GetFrameData(50, out), -1);  // beyond the clip: no frame is left to the caller
  EXPECT_EQ(out, nullptr);
  e.Close();
}

TEST_F(Source, TargetRectangleSizeCodes) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 720, 576)), 0);
  // The rectangle is checked through the record the channel receives, so there has to be a
  // channel.
  ASSERT_NE(e.m_hw, nullptr);
  // The source is 720x576. Half and quarter size have codes 2 and 3, and 1440 wide gives a scale
  // of 200 with a height of 1152, whatever height was asked for. 500x400 fits no size and falls
  // back to the full picture. The order of the rows matters: the second one passes -1 and expects
  // the corner 10, 20 that the first one set.
  const struct {
    uint32_t x, y, width, height;
    uint32_t code, scale, targetWidth, targetHeight, left, top;
  } cases[] = {
      {10, 20, 360, 288, 2, 50, 360, 288, 10, 20},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 180, 144, 3, 25, 180, 144, 10, 20},  // -1 keeps the corner
      {0, 0, 1440, 100, 1, 200, 1440, 1152, 0, 0},
      {0, 0, 500, 400, 1, 100, 720, 576, 0, 0},
      {0, 0, 500, 0, 5, 100, 500, 0, 0, 0},
      {5, 6, 1920, 1080, 4, 100, 360, 288, 5, 6},
  };
  for (const auto& c : cases) {
    hwbTestLogClear();
    EXPECT_EQ(e.TargetRect(c.x, c.y, c.width, c.height), 0);
    HWB_LOGENTRY sent{};
    ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64000, &sent), 0) << c.width;
    EXPECT_EQ(sent.sent.position, c.code) << c.width;
    EXPECT_EQ(sent.sent.flags, 0x540u);
    // The record has no fields of its own for a rectangle: start holds the top, end the left, and
    // the two masks hold the width and height as they were asked for.
    EXPECT_EQ(sent.sent.start, c.top);
    EXPECT_EQ(sent.sent.end, c.left);
    EXPECT_EQ(sent.sent.videoMask, c.width);
    EXPECT_EQ(sent.sent.audioMask, c.height);
    char title[64];
    mediaCmdGetString(&sent.sent, MEDIACMD_HEADER_SIZE, title, sizeof(title));
    EXPECT_STREQ(title, e.m_ownerTitle);
    EXPECT_EQ(e.m_targetScale, c.scale) << c.width;
    EXPECT_EQ(e.TargetWidth(), int(c.targetWidth)) << c.width;
    EXPECT_EQ(e.TargetHeight(), int(c.targetHeight)) << c.width;
    // The corner goes to the channel only; the left edge the engine reports stays 0, even for the
    // rows that send 10 or 5.
    EXPECT_EQ(e.TargetLeft(), 0);
  }
  e.Close();
}

TEST_F(Source, ClosedCaptionSetupAnswersWhenTheEndIsSet) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  // The position is the answer and the end says whether it counts: with an end of 1 or 4 CCSetup
  // returns the 6, and with an end of 0 it returns 0 although the position is still 6.
  HWB_SCRIPT answer{};
  answer.command = ctSetValue;
  answer.fields = HWB_F_POSITION | HWB_F_END;
  answer.position = 6;
  answer.end = 1;
  hwbTestScript(31, &answer);
  EXPECT_EQ(e.CCSetup(2, 9), 6);
  HWB_LOGENTRY sent{};
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 31, &sent), 0);
  EXPECT_EQ(sent.sent.flags, 0x440u);
  EXPECT_EQ(sent.sent.position, 2u);
  EXPECT_EQ(sent.sent.end, 9u);
  answer.end = 0;
  hwbTestScript(31, &answer);
  EXPECT_EQ(e.CCSetup(2, 9), 0);
  answer.command = ctGetValue;
  answer.end = 4;
  hwbTestScript(31, &answer);
  // A first argument of all ones turns the call into a ctGetValue record, so the script has to
  // answer that command instead.
  EXPECT_EQ(e.CCSetup(0xFFFFFFFFu, 0), 6);  // a query
  EXPECT_EQ(hwbTestLogFindLast(ctGetValue, 31, &sent), 0);
  e.Close();
}

TEST_F(Source, TimeCodeWordsByTypeAndRate) {
  hwbTestFailOpens(1);  // the engine's own frame information stands
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32, 2, 50)), 0);
  // A channel would supply frame information of its own, so the test needs it to be missing.
  ASSERT_EQ(e.m_hw, nullptr);
  // Type 1 asks for the LTC, 2 for the VITC and 4 for the frame number. Type 0 takes the first
  // that is not zero in that order: 100 gives 50, then 60 gives 30, then 40 gives 20. Frame 40 is
  // thus halved when type 0 falls back to it, but not when type 4 asks for it.
  const struct {
    uint32_t ltc, vitc, frame, tcType;
    uint64_t ext;
    unsigned type;
    int value;
  } cases[] = {
      {100, 60, 40, 8, 0, 1, 50},  // 50 fps with a frame-rate time code: halved
      {100, 60, 40, 8, 0, 2, 30},
      {100, 60, 40, 8, 0, 4, 40},  // the frame number's type follows the rate: a field type
      {100, 60, 40, 8, 0, 0, 50},
      {0, 60, 40, 8, 0, 0, 30},
      {0, 0, 40, 8, 0, 0, 20},
      {100, 60, 40, 8, 0xA0000045ull, 2, 60},  // this VITC is never halved
      {100, 60, 40, 0, 0, 1, 100},             // a field-rate type from the rate: not halved
  };
  for (const auto& c : cases) {
    e.m_frameInfo.ltc = c.ltc;
    e.m_frameInfo.vitc = c.vitc;
    e.m_frameInfo.frame = c.frame;
    memcpy(e.m_frameInfo.extData, &c.ext, sizeof(c.ext));
    // All three types are set alike, so that the result does not depend on which one a query looks
    // at.
    e.m_tcType = e.m_tcTypeLTC = e.m_tcTypeVITC = c.tcType;
    EXPECT_EQ(e.GetCurTC(c.type), c.value) << "type " << c.type << " ltc " << c.ltc << " vitc " << c.vitc;
  }
  e.Close();
}

// Sound frames carry no time code: a sound-only file's start time code (the offsets of
// its time-code record) makes the LTC and VITC from the frame number; the record itself
// is told to the channel.
TEST_F(Source, SoundOnlyTimeCodeAddsTheFilesOffsets) {
  const struct {
    const char* timecode;
    bool offsets;
  } cases[] = {{"01:00:00:00", true}, {nullptr, false}};
  int n = 0;
  for (const auto& c : cases) {
    hwbTestReset();
    // On the stepped clock time moves only when the test advances it, which lets the playback be
    // stopped at a known frame.
    hwbTestUseSteppedClock(1000);
    testmedia::MovieSpec spec;
    spec.encoder = nullptr;
    spec.tone = true;
    spec.frames = 40;
    spec.timecode = c.timecode;
    const std::string path = dir_ + "/tone" + std::to_string(n++) + ".wav";
    ASSERT_TRUE(testmedia::encodeMovie(path, spec));
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, path), 0);
    ASSERT_NE(e.m_hw, nullptr);
    ASSERT_EQ(e.m_videoMask, 0u);
    // MF_NO_TC marks a file without a start time code, so the offset must differ from it in the
    // first case only.
    EXPECT_EQ(e.m_extra.ltcOffset != MF_NO_TC, c.offsets);
    QELTCINFO told{};
    ASSERT_EQ(avGetInfo(&e.m_hw, 1, 2, &told), 0);
    // The whole record is compared byte for byte with what the channel holds, not just the two
    // offsets used below.
    EXPECT_EQ(memcmp(&told, &e.m_extra, sizeof told), 0);

    e.Play();
    const auto soundPlayed = [] {
      uint32_t frames = 0;
      for (uint32_t i = 0; i < hwbTestPlayedCount(); ++i) {
        HWB_PLAYED p;
        if (hwbTestPlayedGet(i, &p) == 0 && !p.video) ++frames;
      }
      return frames;
    };
    // Each round moves the board's clock by 10 ms and sleeps 1 ms of real time, so that the
    // engine's threads can run. The limit of 20000 rounds ends the wait if the sound never plays.
    for (int i = 0; i < 20000 && soundPlayed() < 3; ++i) {
      hwbTestAdvanceMs(10);
      ymOSSleep(1);
    }
    e.Pause();  // the clock stands: the frame stays
    const int frame = e.GetCurTC(4);
    // A frame above 0 is needed, or a time code that ignored the frame number and gave the bare
    // offset would pass.
    ASSERT_GE(frame, 2);
    const int ltc = c.offsets ? frame + int(e.m_extra.ltcOffset) : 0;
    const int vitc = c.offsets ? frame + int(e.m_extra.vitcOffset) : 0;
    EXPECT_EQ(e.GetCurTC(1), ltc) << path;
    EXPECT_EQ(e.GetCurTC(2), vitc) << path;
    EXPECT_EQ(e.GetCurTC(0), c.offsets ? ltc : frame) << "no time code: the frame number";
    e.Close();
  }
  hwbTestUseRealClock();
}

TEST_F(Source, UserBitsAndIrigText) {
  hwbTestFailOpens(1);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  // Type 0 takes the LTC bits unless they are 0 or all ones, then the VITC bits under the same
  // rule, and otherwise 0. A query for one kind gives the stored value as it is, even all ones.
  const struct {
    uint32_t ltc, vitc;
    unsigned type;
    uint32_t bits;
  } ub[] = {{5, 7, 1, 5}, {5, 7, 2, 7}, {5, 7, 0, 5}, {0, 7, 0, 7}, {0xFFFFFFFFu, 7, 0, 7},
            {0, 0xFFFFFFFFu, 0, 0}, {0xFFFFFFFFu, 7, 1, 0xFFFFFFFFu}};
  for (const auto& c : ub) {
    e.m_frameInfo.ltcUb = c.ltc;
    e.m_frameInfo.vitcUb = c.vitc;
    EXPECT_EQ(uint32_t(e.GetCurUB(c.type)), c.bits) << c.ltc << " " << c.vitc << " type " << c.type;
  }

  // 25 fps: frame 12 of a second is 480 ms unless the frame carries its own time.
  e.m_tcType = 8;
  // 25 x 61 + 12 is frame 12 of second 61, or 00:01:01. At 40 ms a frame, 12 frames make the 480
  // ms.
  e.m_frameInfo.ltc = 25 * 61 + 12;
  e.m_frameInfo.timeMs = 0;
  char text[32] = {};
  ASSERT_EQ(e.GetCurIRIG(text), 0);
  EXPECT_STREQ(text, "00:01:01.480");
  // Only the part below a second is used: 5123 ms replaces the 480 with 123, and the hours,
  // minutes and seconds still come from the time code.
  e.m_frameInfo.timeMs = 5123;
  ASSERT_EQ(e.GetCurIRIG(text), 0);
  EXPECT_STREQ(text, "00:01:01.123");
  EXPECT_EQ(e.GetCurIRIG(nullptr), -1);
  e.Close();
}

TEST_F(Source, FormatCheckFollowsAChangedSource) {
  StoppableEngine e;
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  ASSERT_NE(e.m_hw, nullptr);
  // Id 918 asks whether the format check is to act. The position is both the question and the
  // answer, so the caller chooses the result that SetMode sees.
  const auto check = [&](uint32_t answer) {
    MEDIACMD rec;
    initMediaCmd(&rec);
    rec.command = ctGetValue;
    rec.cmdalt = 918;
    rec.position = answer;  // the media layer leaves it: what it answers
    return e.SetMode(&rec);
  };
  HWB_LOGENTRY entry{};
  // Nothing changed: no reset, no play.
  hwbTestLogClear();
  EXPECT_EQ(check(1), 1);
  EXPECT_NE(hwbTestLogFindLast(ctPlay, 0, &entry), 0);
  // The engine's picture header is out of date (its threads stop first: they read it; the
  // format check's reset starts them again).
  e.m_stopThreads();
  e.m_video.bmi.biWidth = 48;
  // The picture width and the audio mask are both made wrong. An answer of 0 leaves them so, and
  // an answer of 1 reads them again from the file (96 and 3) and starts play.
  e.m_audioMask = 1;
  EXPECT_EQ(check(0), 0);
  EXPECT_EQ(e.m_video.bmi.biWidth, 48);
  EXPECT_EQ(check(1), 1);
  EXPECT_EQ(e.m_video.bmi.biWidth, 96);
  EXPECT_EQ(e.m_audioMask, 3u);
  EXPECT_EQ(hwbTestLogFindLast(ctPlay, 0, &entry), 0);
  e.Close();
  EXPECT_EQ(check(1), -1);  // nothing open
}

}  // namespace
