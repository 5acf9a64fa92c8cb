// The engine's transport, modes, value commands and state queries.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "hwboard_testing.h"
#include "mediafixture.h"
#include "pequorvel.h"
#include "qelutil.h"
#include "testsupport.h"

namespace {

using orlivex::test::makeTempDir;

// A pair is two sound channels, so pairs = 2 makes a clip with four. The frame rate is rate /
// scale, which lets a test ask for 12.5 fps with 25 and 2.
std::string writeFixture(uint32_t rate, uint32_t scale, int frames = 4, int pairs = 1) {
  testmedia::ClipSpec spec;
  spec.rate = rate;
  spec.scale = scale;
  spec.frames = frames;
  spec.pairs = pairs;
  const std::string path = makeTempDir("pqt") + "/clip.mov";
  EXPECT_EQ(testmedia::writeClip(path, spec), "");
  return path;
}

// A double-rate source whose time code counts single-rate frames.
class SingleRateTcEngine : public CPEQuorvel {
 public:
  SingleRateTcEngine() : CPEQuorvel(1) {}
  // Kind 4 is the type that goes with the frame number. Only that answer is changed, to a
  // frame-rate type; the other kinds still come from the engine.
  int GetCurTcType(unsigned kind) override { return kind == 4 ? 8 : CPEQuorvel::GetCurTcType(kind); }
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override { hwbTestReset(); }
  void TearDown() override { hwbTestReset(); }
  int open(CPEQuorvel& e, const std::string& path) {
    return e.Open(1, const_cast<char*>(path.c_str()), 0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  // The position of the last transport record of that command the channel received.
  static int64_t lastSent(uint32_t command, MEDIACMD* out = nullptr) {
    HWB_LOGENTRY entry;
    // The -2 keeps a missing record apart from a position and from -1. In that case out is not
    // written.
    if (hwbTestLogFindLast(command, 0, &entry) != 0) return -2;
    if (out) *out = entry.sent;
    return entry.sent.position;
  }
};

TEST_F(Transport, PlayModeSupportedAndReadMode) {
  CPEQuorvel e(1);
  // The low bits may be 0, 1, 2 or 4, with or without the RAM bit 0x100, and the top byte may be
  // 0, 1 or 0x10. The values 3 and 5 are refused, and so are top bytes of 2 and 0x11.
  const struct {
    uint32_t mode;
    int answer;
  } modes[] = {{1, 0}, {2, 0}, {4, 0}, {0, 0}, {3, -1}, {5, -1}, {0x10000102u, 0}, {0x1000001u, 0},
               {0x2000001u, -1}, {0x11000001u, -1}};
  for (const auto& m : modes) EXPECT_EQ(e.GetPlayModeSupported(m.mode), m.answer) << std::hex << m.mode;
  const struct {
    uint32_t mode, stored;
  } reads[] = {{0, 0}, {3, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  // A read mode that is not taken is not an error: the call answers 0 and stores all ones, as it
  // does for 3.
  for (const auto& r : reads) {
    EXPECT_EQ(e.SetReadMode(r.mode), 0);
    EXPECT_EQ(e.m_readMode, r.stored);
  }
}

TEST_F(Transport, SetPlayModeKeepsLowBitsRamBitAndTopByte) {
  CPEQuorvel e(0x10000001u);
  EXPECT_EQ(e.SetPlayMode(0x102), 0);  // play mode 2 with the RAM bit; top byte 0 replaces
  EXPECT_EQ(e.GetPlayMode(), 0x102);
  EXPECT_EQ(e.SetPlayMode(0x01000004u), 0);
  EXPECT_EQ(uint32_t(e.GetPlayMode()), 0x01000004u);  // RAM bit cleared
  // The call succeeds although part of the value is dropped: the low bits become 1 and the top
  // byte stays the 1 of the call before.
  EXPECT_EQ(e.SetPlayMode(0x02000001u), 0);           // a top byte of 2 is not taken
  EXPECT_EQ(uint32_t(e.GetPlayMode()), 0x01000001u);
}

TEST_F(Transport, DoubleRateSourceCountsFramePairs) {
  SingleRateTcEngine e;
  ASSERT_EQ(open(e, writeFixture(50, 1)), 0);
  // The count is set by hand, well above the four frames of the file, to give the arithmetic room.
  e.m_frameCount = 1000;
  // The caller counts at 25 a second and the source at 50, so 10 becomes source frame 20, which is
  // also what the channel is sent. Backwards the division drops the odd frame: 21 / 2 = 10, and
  // the last frame is 999 / 2 = 499.
  EXPECT_EQ(e.Seek(10), 1);
  EXPECT_EQ(e.m_seekFrame, 20);
  EXPECT_EQ(lastSent(ctPause), 20);
  e.m_seekFrame = 21;
  EXPECT_EQ(e.GetCurPosition(), 10);
  EXPECT_EQ(e.GetDuration(), 500u);
  EXPECT_EQ(e.GetLastFrame(), 499u);
  e.Seek(5000);  // beyond the end: the last frame
  // The limit is the last source frame itself, 999, and not the first frame of the last pair, 998.
  EXPECT_EQ(e.m_seekFrame, 999);
  e.Close();
}

TEST_F(Transport, FieldRateTimeCodeCountsEveryFrame) {
  CPEQuorvel e(1);  // 50 fps with its own field-rate time code type
  ASSERT_EQ(open(e, writeFixture(50, 1)), 0);
  e.m_frameCount = 1000;
  e.Seek(10);
  EXPECT_EQ(e.m_seekFrame, 10);
  EXPECT_EQ(e.GetDuration(), 1000u);
  e.Close();
}

TEST_F(Transport, OddRateCountsHundredthsOfASecond) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 2)), 0);  // 12.5 fps has no time-code type
  EXPECT_EQ(e.m_oddRate, 1u);
  e.m_frameCount = 100;
  // One frame at 12.5 fps lasts 8 hundredths of a second: 100 frames make 800, the last one starts
  // at 99 x 8 = 792, and a seek to 160 lands on frame 160 / 8 = 20.
  EXPECT_EQ(e.GetDuration(), 800u);
  EXPECT_EQ(e.GetLastFrame(), 792u);
  e.Seek(160);  // 1.6 s
  EXPECT_EQ(e.m_seekFrame, 20);
  e.Close();
}

TEST_F(Transport, FieldSteppingAlternatesFields) {
  hwbTestFailOpens(1);  // no channel: the engine's own frame counter is the clock
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 1, 20)), 0);
  ASSERT_EQ(e.m_hw, nullptr);
  // The frame type is set by hand so that the steps below are taken by field.
  e.m_video.frameType = QEL_FRAME_INTERLACED;
  // Nothing plays, so this counter stands at 5 for the whole test and each step is counted from
  // it, not from the last seek: 5 + 3 = 8, even after the backward steps ended on 4.
  e.m_frameInfo.frame = 5;
  const struct {
    long delta;
    uint32_t fieldStep;
    int64_t seek;
  } forward[] = {{1, 2, 5}, {1, 1, 6}}, backward[] = {{-1, 1, 5}, {-1, 2, 4}};
  for (const auto& s : forward) {
    EXPECT_EQ(e.SeekRelative(s.delta, true), 0);
    EXPECT_EQ(e.m_fieldStep, s.fieldStep);
    EXPECT_EQ(e.m_seekFrame, s.seek);
  }
  // The backward steps must start with no field chosen, not with the one the forward steps left.
  e.m_fieldStep = 0;
  for (const auto& s : backward) {
    e.SeekRelative(s.delta, true);
    EXPECT_EQ(e.m_fieldStep, s.fieldStep);
    EXPECT_EQ(e.m_seekFrame, s.seek);
  }
  e.SeekRelative(3, false);  // whole frames
  EXPECT_EQ(e.m_fieldStep, 0u);
  EXPECT_EQ(e.m_seekFrame, 8);
  e.SeekRelative(-50, false);
  EXPECT_EQ(e.m_seekFrame, 0);
  e.SeekRelative(50, false);  // past the end: stays
  EXPECT_EQ(e.m_seekFrame, 0);
  e.Close();
}

TEST_F(Transport, PlayRecordFromAPositionPlaysToTheEnd) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 1)), 0);
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctPlay;
  rec.flags = 0x500;
  rec.position = 100;
  e.SetMode(&rec);
  EXPECT_EQ(e.m_seekFrame, 100);
  EXPECT_EQ(e.m_playTo, -1);
  MEDIACMD sent;
  lastSent(ctPlay, &sent);
  // The position of the record becomes the start, and an end of all ones means there is no stop
  // frame. The engine adds 0x10 to the flags it was given, so 0x500 goes out as 0x510.
  EXPECT_EQ(sent.start, 100u);
  EXPECT_EQ(sent.end, 0xFFFFFFFFu);
  EXPECT_EQ(sent.flags, 0x510u);
  // 0xFFF0 is 65520, the unit for normal speed; 2.5 times that is 163800.
  EXPECT_EQ(sent.speed, 0xFFF0);

  e.PlayAtSpeed(2.5);
  lastSent(ctPlay, &sent);
  EXPECT_EQ(sent.speed, int32_t(2.5 * 65520));
  e.FastRewind();
  EXPECT_EQ(e.GetCurSpeed(), -10.0);
  lastSent(ctPlay, &sent);
  // This is -90 x 65520, so the speed sent is not the -10.0 that GetCurSpeed() answers.
  EXPECT_EQ(sent.speed, -5896800);
  EXPECT_EQ(e.Stop(), 1);
  // Stop goes out as a pause at position 0, and the engine's own seek frame follows.
  EXPECT_EQ(lastSent(ctPause), 0);
  EXPECT_EQ(e.m_seekFrame, 0);
  e.Close();
}

TEST_F(Transport, PauseOnceAndWithoutAChannel) {
  hwbTestFailOpens(1);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 1)), 0);
  // A playing state with a stop frame is put in by hand, so that Pause() has something to change.
  // It works on the engine's own state and succeeds without a channel, while both play calls fail.
  e.m_hwState = 0;
  e.m_playTo = 7;
  EXPECT_EQ(e.Pause(), 0);
  EXPECT_EQ(e.m_hwState, 1u);
  EXPECT_EQ(e.m_playTo, -1);
  EXPECT_EQ(e.Play(), -1);
  EXPECT_EQ(e.PlayAtSpeed(1.0), -1);
  EXPECT_EQ(e.Seek(2), 0);
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctGetValue;
  rec.cmdalt = 228;
  EXPECT_EQ(e.SetMode(&rec), -1);  // every id but the log's needs the channel
  EXPECT_EQ(e.SetMode(nullptr), -1);
  e.Close();
}

TEST_F(Transport, AudioPairSelection) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 1, 4, 2)), 0);  // four channels
  MEDIACMD rec;
  // The answer repeats the position that was asked for, even when the pair is refused, so
  // m_audioPair has to be checked as well. A pair is taken when pair x 2 is below the channel
  // count: 1 x 2 < 4 is, 9 and 2 are not, and these clear the selection to -1.
  const auto value = [&](uint32_t command, uint32_t position) {
    initMediaCmd(&rec);
    rec.command = command;
    rec.cmdalt = 228;
    rec.position = position;
    return e.SetMode(&rec);
  };
  EXPECT_EQ(value(ctGetValue, 0), 0);  // none selected
  EXPECT_EQ(value(ctSetValue, 1), 1);
  EXPECT_EQ(e.m_audioPair, 1);
  EXPECT_EQ(value(ctGetValue, 0), 1);
  EXPECT_EQ(value(ctSetValue, 9), 9);
  EXPECT_EQ(e.m_audioPair, -1);
  EXPECT_EQ(value(ctSetValue, 2), 2);  // 2 x 2 is not below four channels
  EXPECT_EQ(e.m_audioPair, -1);
  e.Close();
}

TEST_F(Transport, EngineAnswersOfTheRouter) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(25, 1, 6)), 0);
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctGetValue;
  rec.cmdalt = 20001;
  EXPECT_EQ(e.SetMode(&rec), 0x20000000);
  rec.cmdalt = 4242;  // unknown ids reach the channel
  rec.command = ctSetValue;
  rec.position = 3;
  e.SetMode(&rec);
  HWB_LOGENTRY entry;
  EXPECT_EQ(hwbTestLogFindLast(ctSetValue, 4242, &entry), 0);
  initMediaCmd(&rec);
  rec.command = ctSetValue;
  rec.cmdalt = 150;
  rec.start = 0x100009u;
  EXPECT_EQ(e.SetMode(&rec), 0);
  EXPECT_EQ(e.m_aspectCode, 0x100009u);
  initMediaCmd(&rec);
  rec.command = 12;  // GetState
  e.SetMode(&rec);
  // The end of the state record is the six frames of the fixture.
  EXPECT_EQ(rec.end, 6u);
  char clip[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&rec, clip);
  EXPECT_STREQ(clip, "ym-prev");
  char name[512];
  mediaCmdGetString(&rec, 85, name, sizeof(name));
  EXPECT_STREQ(name, e.SourceFileName());
  initMediaCmd(&rec);
  // The filler makes a write past the record visible. With a size of 96 and the name at byte 85
  // there are 11 bytes: ten characters and the closing zero. The first byte after the record must
  // still be a '#'.
  memset(rec.data, '#', sizeof(rec.data));
  rec.command = 12;
  rec.size = 96;  // room for ten characters of the name
  e.SetMode(&rec);
  mediaCmdGetString(&rec, 85, name, sizeof(name));
  EXPECT_EQ(std::string(name), std::string(e.SourceFileName()).substr(0, 10));
  EXPECT_EQ(rec.data[96 - MEDIACMD_HEADER_SIZE], '#');
  e.Close();
}

TEST_F(Transport, LogEntryIsCutToTheRecord) {
  CPEQuorvel e(1);
  const std::string longText(300, 'x');
  MEDIACMD rec;
  initMediaCmd(&rec);
  rec.command = ctSetValue;
  rec.cmdalt = 10005;
  rec.position = 2;
  mediaCmdPutString(&rec, MEDIACMD_HEADER_SIZE, longText.c_str());
  EXPECT_EQ(e.SetMode(&rec), 0);  // the log needs no channel
  initMediaCmd(&rec);
  rec.command = ctGetValue;
  rec.cmdalt = 10005;
  rec.position = 0;
  ASSERT_EQ(e.SetMode(&rec), 0);
  // A read at position 0 also reports the number of entries, so the newest one, written just
  // above, is at that number less one.
  const uint32_t last = rec.audioMask - 1;  // entries kept

  initMediaCmd(&rec);
  memset(rec.data, '#', sizeof(rec.data));
  rec.command = ctGetValue;
  rec.cmdalt = 10005;
  rec.position = last;
  // The record offers 100 bytes of text for a 300-character entry: 99 characters and the closing
  // zero fit. The full length comes back in infoMask, so a caller can tell that the text was cut.
  rec.size = MEDIACMD_HEADER_SIZE + 100;
  ASSERT_EQ(e.SetMode(&rec), 0);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(rec.data), 100), 99u);
  EXPECT_EQ(rec.data[100], '#');  // nothing written past the record
  EXPECT_EQ(rec.infoMask, 300u);   // the entry's full length
}

}  // namespace
