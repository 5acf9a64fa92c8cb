/*
 * Checks the board layer from the caller's side: records, info blocks and frames go in through the
 * public calls, and the answers are compared with fixed expected values. The fixture gives its
 * tests a freshly reset layer, a clock that is stepped by hand and one open channel, so frame and
 * timecode sums come out exact. The tests outside the fixture reset and open for themselves, since
 * they examine opening, scripted answers, the logs and handles that go stale. Command records are
 * answered in place: the same record carries the question in and the reply out, and the return
 * value tells served (1) from refused (-1).
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hwboard.h"
#include "hwboard_testing.h"
#include "shm_names.h"
#include "syncwait.h"
#include "syncwait_testing.h"
#include "testsupport.h"
#include "ymos.h"

namespace {

class HwChannel : public ::testing::Test {
 protected:
  // The reset comes first so that nothing stored by an earlier test is seen, and the clock starts
  // at 1000 ms before the channel opens. Tests that compare absolute times count on that 1000.
  void SetUp() override {
    hwbTestReset();
    hwbTestUseSteppedClock(1000);
    h = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
  }
  // avClose sets the handle to null, so a test that has already closed h passes a null handle
  // here. The result is not checked for that reason.
  void TearDown() override {
    avClose(&h);
    hwbTestReset();
  }

  // Returns the record as avSetMode left it and keeps the return value in last. Fields the layer
  // did not answer still hold what mediaCmdInit put there, so a failed read shows 0xFFFFFFFF in
  // position.
  MEDIACMD get(uint32_t id, uint32_t flags = 0x10000) {
    MEDIACMD r;
    mediaCmdInit(&r, ctGetValue, flags, id);
    last = avSetMode(&h, &r);
    return r;
  }
  // Gives back the result directly and leaves last alone, so a check of last after a set would
  // still see the read before it.
  long set(uint32_t id, uint32_t position, uint32_t flags = 0x10040) {
    MEDIACMD r;
    mediaCmdInit(&r, ctSetValue, flags, id);
    r.position = position;
    return avSetMode(&h, &r);
  }

  HWBHANDLE h = nullptr;
  // Result of the latest get(), also written by the state lambda of the state record test.
  long last = 0;
};

TEST_F(HwChannel, LocalHardwareIsTheTestBoard) {
  uint32_t v = 0, a = 0, i = 9;
  EXPECT_EQ(avChannels(&h, &v, &a, &i), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(a, 0xFFFFu);
  QELVIDEO info{};
  ASSERT_EQ(avGetInfo(&h, v, 1, &info), 0);
  EXPECT_EQ(qelVideoWidth(info), 1920u);
  EXPECT_EQ(qelVideoHeight(info), 1080u);
  EXPECT_EQ(info.rate, 30000u);
  EXPECT_EQ(info.scale, 1001u);
  EXPECT_EQ(avStatus(h, v, 1), AVSTATE_MONITOR);
  MEDIACMD in = get(417, 0x12040);
  EXPECT_STREQ(reinterpret_cast<const char*>(in.data), "1080p 29.97");
  // The format code must agree with the system format read from 900 below, as the input follows
  // the system format on this board.
  EXPECT_EQ(in.position, 0x2380B21Du);
  MEDIACMD sys = get(900, 0x12040);
  EXPECT_EQ(in.position, sys.position);
  EXPECT_EQ(get(722).position, 10u);
  EXPECT_EQ(get(8).position, 4u);  // drop frame 29.97
}

TEST_F(HwChannel, TimecodeRunsWithTheFramesAndStopsWhenFrozen) {
  FRAME_INFO a, b;
  avFrame(h, 1, 0, &a, nullptr);
  // One hour at 30 counts a second is 108000. Drop frame skips two numbers in each minute except
  // every tenth, 54 * 2 = 108, which leaves 107892.
  EXPECT_EQ(a.ltc, 107892u);  // 01:00:00;00 drop frame
  EXPECT_EQ(a.ltc, a.vitc);
  const uint32_t t0 = get(65546).position;
  // At 30000/1001 frames a second, 1001 ms is exactly 30 frames, so no rounding enters the
  // comparison.
  hwbTestAdvanceMs(1001);  // 30 frames
  avFrame(h, 1, 0, &b, nullptr);
  EXPECT_EQ(b.ltc, a.ltc + 30);
  EXPECT_EQ(b.frame, a.frame + 30);
  // This value follows the clock in milliseconds, not in frames: it grows by 1001 while the
  // timecode grows by 30.
  EXPECT_EQ(get(65546).position, t0 + 1001);
  MEDIACMD ltc = get(1037);
  EXPECT_EQ(ltc.position, b.ltc);
  EXPECT_EQ(ltc.end, 4u);
  // Freeze holds the frame.
  EXPECT_EQ(set(300, 3, 0x10140), 1);
  EXPECT_EQ(get(300).position, 3u);
  hwbTestAdvanceMs(500);
  // Reads into a again, so from here a is the frozen frame and b the last running one.
  avFrame(h, 1, 0, &a, nullptr);
  EXPECT_EQ(a.ltc, b.ltc);
  EXPECT_EQ(a.frozen, 1u);
  EXPECT_EQ(a.speed, 0);
  EXPECT_EQ(b.speed, MEDIACMD_SPEED_NORMAL);
  set(300, 0, 0x10140);
  avFrame(h, 1, 0, &a, nullptr);
  // The clock ran on during the freeze, so releasing it jumps to the present frame and does not
  // resume at the held one. 1501 * 30 / 1001 is 44.98, cut to 44, and 30 of those were already
  // counted in b.
  EXPECT_EQ(a.ltc, b.ltc + 14);  // 1501 ms after the start: frame 44
}

TEST_F(HwChannel, TheStateRecordCarriesTheTransportAndTheRunningTimecode) {
  // A separate helper because get() sends ctGetValue. It shares last with get(), so the check of
  // last has to follow directly.
  auto state = [&] {
    MEDIACMD r;
    mediaCmdInit(&r, ctGetState);
    last = avSetMode(&h, &r);
    return r;
  };
  FRAME_INFO a;
  avFrame(h, 1, 0, &a, nullptr);
  MEDIACMD s = state();
  EXPECT_EQ(last, 1);
  EXPECT_EQ(s.command, static_cast<uint32_t>(ctPlay));
  EXPECT_EQ(s.speed, MEDIACMD_SPEED_NORMAL);
  EXPECT_EQ(s.position, a.ltc);
  EXPECT_EQ(s.flags, 0x50u);  // speed given, position absolute
  EXPECT_EQ(s.data[0], 0);    // no clip
  hwbTestAdvanceMs(1001);     // 30 frames on
  EXPECT_EQ(state().position, a.ltc + 30);

  const struct {
    const char* what;
    uint32_t command;
    uint32_t freezeFlags;  // SetValue 300 with freeze type 3 first, or 0
    uint32_t command2;
    int32_t speed;
  } cases[] = {
      {"frozen", 0, 0x10140, ctPause, 0},
      {"recording", ctRecord, 0, ctRecord, 0},
  };
  // Each case stops the picture in its own way, checks it and then undoes the stop, so the next
  // case and the final ctPlay check start from a running channel.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.freezeFlags) {
      EXPECT_EQ(set(300, 3, c.freezeFlags), 1);
    }
    if (c.command) {
      MEDIACMD r;
      mediaCmdInit(&r, c.command);
      EXPECT_EQ(avSetMode(&h, &r), 1);
    }
    // Taken after the stop has taken effect. The 500 ms that follow would move a running timecode
    // by at least 14 frames, so equality proves that it stands.
    const uint32_t held = state().position;
    hwbTestAdvanceMs(500);
    s = state();
    EXPECT_EQ(s.command, c.command2);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.position, held);  // the picture stands, and its timecode with it
    if (c.freezeFlags) set(300, 0, c.freezeFlags);
    if (c.command) {
      MEDIACMD r;
      mediaCmdInit(&r, ctRecStop);
      avSetMode(&h, &r);
    }
  }
  EXPECT_EQ(state().command, static_cast<uint32_t>(ctPlay));
}

TEST_F(HwChannel, RecordAndRecStopChangeTheMonitoringState) {
  MEDIACMD r;
  mediaCmdInit(&r, ctRecord);
  EXPECT_EQ(avSetMode(&h, &r), 1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_RECORD);
  FRAME_INFO a, b;
  avFrame(h, 1, 0, &a, nullptr);
  // 200 ms is worth about six frames, enough to show a picture that is still running.
  hwbTestAdvanceMs(200);
  avFrame(h, 1, 0, &b, nullptr);
  EXPECT_EQ(a.frame, b.frame);  // not monitoring: the picture stands
  mediaCmdInit(&r, ctRecStop);
  EXPECT_EQ(avSetMode(&h, &r), 1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_MONITOR);
  // Once monitoring is back, the frame number takes in the time that passed while recording,
  // without another clock step.
  avFrame(h, 1, 0, &b, nullptr);
  EXPECT_GT(b.frame, a.frame);
}

TEST_F(HwChannel, ValuesRoundTripAndUnknownsReadMinusOne) {
  // setTo differs from readBefore in every row, so the second read cannot pass on an unchanged
  // default. The first read relies on the fixture's reset.
  struct Case {
    uint32_t id, setTo, readBefore;
  } cases[] = {{727, 16, 128}, {731, 0x1000000, 8192}, {733, 1, 0}, {602, 64, 0},
               {64017, 0, 1},  {64018, 9, 0},     {228, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.id, 0x10040).position, c.readBefore) << c.id;
    EXPECT_EQ(set(c.id, c.setTo), 1) << c.id;
    EXPECT_EQ(get(c.id, 0x10040).position, c.setTo) << c.id;
  }
  MEDIACMD r = get(123456);
  // last still belongs to the get() on the line above. An unknown id is refused and leaves
  // position and start at all ones.
  EXPECT_EQ(last, -1);
  EXPECT_EQ(r.position, 0xFFFFFFFFu);
  EXPECT_EQ(r.start, 0xFFFFFFFFu);
  // A value the layer does not know is kept once set.
  EXPECT_EQ(set(55555, 77), 1);
  EXPECT_EQ(get(55555).position, 77u);
  // Looks at the stored value from the test side, without sending another record.
  EXPECT_EQ(hwbTestValue(h, 55555), 77);
  // Answers of the layer cannot be set.
  EXPECT_EQ(set(417, 5), -1);
}

TEST_F(HwChannel, SystemFormatSwitchesTheBoard) {
  EXPECT_EQ(set(900, 0x2380B219), 1);  // 1080p 25
  QELVIDEO info{};
  ASSERT_EQ(avGetInfo(&h, 1, 1, &info), 0);
  EXPECT_EQ(info.rate, 25u);
  EXPECT_EQ(info.scale, 1u);
  EXPECT_EQ(get(417).position, 0x2380B219u);
  // The same id read 4 at 29.97 drop frame. It follows the system format and is never set here.
  EXPECT_EQ(get(8).position, 8u);
  EXPECT_EQ(set(900, 999), -1);  // no such format
  // A refused format must leave the one before it in force.
  EXPECT_EQ(get(900).position, 0x2380B219u);
}

TEST_F(HwChannel, DescriptionsOfWhatTheChannelShows) {
  QELVIDEO v{};
  ASSERT_EQ(avGetInfo(&h, 1, 1, &v), 0);
  EXPECT_EQ(v.bmi.biSize, 40u);
  EXPECT_EQ(v.bmi.biCompression, 0x76323130u);  // 10-bit 4:2:2
  EXPECT_EQ(v.fourcc, v.bmi.biCompression);
  EXPECT_EQ(v.bmi.biBitCount, 10);
  EXPECT_EQ(v.rowBytes, 5120u);  // 40 groups of 48 pixels in 128 bytes
  EXPECT_EQ(v.bmi.biSizeImage, 5120u * 1080);
  // 5120 * 1080 * 30000 is 165888000000, too large for 32 bits, hence the ull. Divided by 1001 and
  // cut, it gives 165722277 bytes a second.
  EXPECT_EQ(v.dataRate, static_cast<uint32_t>(5120ull * 1080 * 30000 / 1001));
  EXPECT_EQ(v.frameType, QEL_FRAME_PROGRESSIVE);
  EXPECT_EQ(v.sourceKind, QEL_KIND_VIDEO);
  EXPECT_STREQ(v.name, "HwBoard:TestPattern");

  // What the caller tells the channel stays where the channel does not own the field.
  v.bmi.biSize = 44;
  memcpy(v.codecData, "abcd", 4);
  v.quality = 7000;
  // Width and rate belong to the channel. Setting them is not an error, but they read back as 1920
  // and 30000 below.
  v.bmi.biWidth = 640;
  v.rate = 25;
  EXPECT_EQ(avSetInfo(&h, 1, 1, &v), 0);
  QELVIDEO back{};
  ASSERT_EQ(avGetInfo(&h, 1, 1, &back), 0);
  EXPECT_EQ(back.bmi.biSize, 44u);
  EXPECT_EQ(memcmp(back.codecData, "abcd", 4), 0);
  EXPECT_EQ(back.quality, 7000u);
  EXPECT_EQ(qelVideoWidth(back), 1920u);
  EXPECT_EQ(back.rate, 30000u);

  QELAUDIO a{};
  ASSERT_EQ(avGetInfo(&h, 0xFFFF, 0, &a), 0);
  EXPECT_EQ(a.wfx.wFormatTag, 1);
  EXPECT_EQ(a.wfx.nChannels, 16);
  EXPECT_EQ(a.wfx.nSamplesPerSec, 48000u);
  EXPECT_EQ(a.wfx.wBitsPerSample, 24);
  // 16 channels of 3 bytes each make 48 bytes a sample step.
  EXPECT_EQ(a.wfx.nBlockAlign, 48);
  // The unary plus makes a temporary, because EXPECT_EQ binds its arguments by reference and a
  // reference needs an aligned field.
  EXPECT_EQ(+a.rate, 48000u * 48);  // words two bytes off: read by value
  EXPECT_EQ(a.channelWfx.nChannels, 1);
  EXPECT_EQ(+a.sourceKind, QEL_KIND_AUDIO);
  a.recStartFrame = 0xFFFFFFFFu;
  EXPECT_EQ(avSetInfo(&h, 0xFFFF, 0, &a), 0);
  QELAUDIO aback{};
  ASSERT_EQ(avGetInfo(&h, 0xFFFF, 2, &aback), 0) << "kind 2 reads the audio side too";
  EXPECT_EQ(aback.recStartFrame, 0xFFFFFFFFu);

  // A kind that does not fit the record, no record, or a closed channel.
  EXPECT_EQ(avGetInfo(&h, 1, 0, &v), -1);
  EXPECT_EQ(avGetInfo(&h, 1, 1, &a), -1);
  EXPECT_EQ(avSetInfo(&h, 1, 0, &v), -1);
  // The cast says which kind of record is meant, as a bare nullptr has no record type.
  EXPECT_EQ(avGetInfo(&h, 1, 1, static_cast<QELVIDEO*>(nullptr)), -1);
  // avClose nulls h itself, so a copy is needed to try the old handle value afterwards.
  HWBHANDLE closed = h;
  avClose(&h);
  EXPECT_EQ(avGetInfo(&closed, 1, 1, &v), -1);
  EXPECT_EQ(avSetInfo(&closed, 0xFFFF, 0, &a), -1);
}

// The board's frames run on the timing layer's clock: stepping it moves them, and the
// test interface's stepped clock is that clock.
TEST_F(HwChannel, OneClockForFramesAndWaits) {
  EXPECT_EQ(vsyncGetCurMs(), 1000u);
  FRAME_INFO a, b;
  avFrame(h, 1, 0, &a, nullptr);
  // Steps the clock through the timing layer here and through the board's test interface further
  // down. Both must move the same frames: 2002 ms in all is 60 frames.
  vsyncTestStepClock(1001);
  EXPECT_EQ(hwbTestNowMs(), 2001u);
  avFrame(h, 1, 0, &b, nullptr);
  EXPECT_EQ(b.frame, a.frame + 30);
  hwbTestAdvanceMs(1001);
  EXPECT_EQ(vsyncGetCurMs(), 3002u);
  avFrame(h, 1, 0, &b, nullptr);
  EXPECT_EQ(b.frame, a.frame + 60);
  EXPECT_EQ(b.timeMs, 3002u);
}

TEST_F(HwChannel, TextsNeverRunPastTheRecordSize) {
  std::vector<uint8_t> buf(4188, 0xA5);
  MEDIACMD* r = reinterpret_cast<MEDIACMD*>(buf.data());
  mediaCmdInit(r, ctGetValue, 0x10040, 417);
  r->size = 80;  // room for three characters and the zero
  // The init has written to the record, so the data area is filled again. Afterwards a byte other
  // than 0xA5 was written by the call under test.
  memset(buf.data() + 76, 0xA5, buf.size() - 76);
  EXPECT_EQ(avSetMode(&h, r), 1);
  // The header takes 76 bytes, so a size of 80 leaves four: "108" and its zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 76)), "108");
  for (size_t i = 80; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << i;
  // With the strings flag a size below 85 counts as 85.
  r->flags = 0x12040;
  avSetMode(&h, r);
  // 85 - 76 leaves nine bytes, eight characters and the zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 76)), "1080p 29");
  for (size_t i = 85; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << i;
  // A network address as long as the data area comes back cut, terminated.
  MEDIACMD s;
  mediaCmdInit(&s, ctSetValue, 0x12540, 800);
  // Fills the whole data area without a terminator, so the layer has to bound the text by itself.
  memset(s.data, 'a', sizeof(s.data));
  EXPECT_EQ(avSetMode(&h, &s), 1);
  mediaCmdInit(r, ctGetValue, 0x10540, 800);
  r->size = 100;
  memset(buf.data() + 76, 0xA5, buf.size() - 76);
  avSetMode(&h, r);
  // A size of 100 leaves 24 bytes after the header: 23 characters and the zero. Byte 100 is the
  // first one outside the record.
  EXPECT_EQ(strlen(reinterpret_cast<char*>(buf.data() + 76)), 23u);
  EXPECT_EQ(buf[100], 0xA5);
}

TEST_F(HwChannel, RefusesBadRecordsAndClosedHandles) {
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x10000, 722);
  r.magic = 0x12345678;
  // Kept for a byte by byte comparison: a record with a wrong magic must not be written to at all,
  // not even to mark the failure.
  MEDIACMD copy = r;
  EXPECT_EQ(avSetMode(&h, &r), -1);
  EXPECT_EQ(memcmp(&r, &copy, sizeof(r)), 0);
  mediaCmdInit(&r, ctGetValue, 0x10000, 722);
  // Smaller than the 76 byte header, so the record is refused before any answer can fit.
  r.size = 40;
  EXPECT_EQ(avSetMode(&h, &r), -1);
  EXPECT_EQ(r.position, 0xFFFFFFFFu);
  EXPECT_EQ(avSetMode(nullptr, &r), -1);
  EXPECT_EQ(avSetMode(&h, nullptr), -1);
  // Holds the handle value past the close. Each call below must recognise it as closed, and a
  // second close reports -1.
  HWBHANDLE copyHandle = h;
  EXPECT_EQ(avClose(&h), 0);
  EXPECT_EQ(h, nullptr);
  mediaCmdInit(&r, ctGetValue, 0x10000, 722);
  EXPECT_EQ(avSetMode(&copyHandle, &r), -1);
  EXPECT_EQ(r.position, 0xFFFFFFFFu);
  EXPECT_EQ(avClose(&copyHandle), -1);
  EXPECT_EQ(avStatus(copyHandle, 1, 1), -1);
  EXPECT_EQ(avFrame(copyHandle, 1, 0, nullptr, nullptr), -1);
}

TEST_F(HwChannel, FrameDataGivesTheSampleWords) {
  // 32 * 32 words of two bytes are 2048 bytes, plus the 76 byte header: 2124. The bytes after that
  // are filled with 0xA5 and checked at the end.
  const uint32_t size = 32 * 32 * 2 + 76;  // 32 lines of 32 words
  std::vector<uint8_t> buf(sizeof(MEDIACMD), 0);
  MEDIACMD* r = reinterpret_cast<MEDIACMD*>(buf.data());
  mediaCmdInit(r, ctGetValue, 0x10540, 64012);
  r->size = size;
  memset(buf.data() + size, 0xA5, buf.size() - size);
  r->infoMask = 32;
  r->position = 0;
  r->start = 0;
  r->end = 32;
  ASSERT_EQ(avSetMode(&h, r), 1);
  // The full picture line in bytes: each pixel takes two 16-bit words, one luma and one chroma, so
  // 1920 * 4 = 7680.
  EXPECT_EQ(r->speed, 1920 * 4);
  EXPECT_EQ(r->audioMask, 1u);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(buf.data() + 76);
  EXPECT_EQ(w[0], 512);  // Cb of the white bar
  // 75 percent white in 10 bits: 64 + 0.75 * 876 = 721. With no colour in it, both chroma words
  // sit at the middle value, 512.
  EXPECT_EQ(w[1], 721);  // Y
  EXPECT_EQ(w[2], 512);  // Cr
  EXPECT_EQ(w[3], 721);
  for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5);
}

TEST_F(HwChannel, AudioLevelsAndLoudnessOfTheTone) {
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x10020, 214);
  r.videoMask = 0;
  r.audioMask = 3 << 2;  // pair 1
  r.infoMask = 0;
  ASSERT_EQ(avSetMode(&h, &r), 1);
  // -20 dBFS peak sine: RMS 0.0707, peak 0.1 of full scale.
  EXPECT_NEAR(static_cast<double>(r.start & 0xFFFF), 4634, 60);
  EXPECT_NEAR(static_cast<double>(r.start >> 16), 4634, 60);
  EXPECT_NEAR(static_cast<double>(r.end & 0xFFFF), 6553, 80);
  // Integrated loudness over four seconds of tone.
  MEDIACMD scale;
  mediaCmdInit(&scale, ctSetValue, 0x10550, 232);
  scale.speed = 0;
  scale.position = 1;
  scale.start = 3;
  scale.end = 0;
  ASSERT_EQ(avSetMode(&h, &scale), 1);
  // 120 steps of 33 ms make 3960 ms, with a frame fetched after each step instead of one long
  // jump.
  for (int i = 0; i < 120; ++i) {
    hwbTestAdvanceMs(33);
    avFrame(h, 1, 0, nullptr, nullptr);
  }
  mediaCmdInit(&r, ctGetValue, 0x10530, 214);
  r.speed = 0;
  r.videoMask = 0;
  r.audioMask = 3;
  r.infoMask = 0;
  r.position = r.start = r.end = 0;
  ASSERT_EQ(avSetMode(&h, &r), 1);
  // The low word is the loudness in hundredths without its sign, so 2000 means -20 and the
  // tolerance of 40 is 0.4.
  EXPECT_NEAR(static_cast<double>(r.position & 0xFFFF), 2000, 40);  // about -20 LUFS

  // On a loudness scale the level word of pair 0 carries meter 0's loudness; the peaks
  // stay levels. Back on a level scale, levels again.
  auto pair0 = [this] {
    MEDIACMD lv;
    mediaCmdInit(&lv, ctGetValue, 0x10020, 214);
    lv.videoMask = 0;
    lv.audioMask = 3;
    lv.infoMask = 0;
    EXPECT_EQ(avSetMode(&h, &lv), 1);
    return lv;
  };
  MEDIACMD lv = pair0();
  EXPECT_EQ(lv.start & 0xFFFF, r.position & 0xFFFF);
  // The loudness belongs to the pair as a whole, so both halves carry the same number, where a
  // level scale has one for each channel.
  EXPECT_EQ(lv.start >> 16, r.position & 0xFFFF);
  EXPECT_NEAR(static_cast<double>(lv.end & 0xFFFF), 6553, 80);
  mediaCmdInit(&scale, ctSetValue, 0x10050, 232);
  scale.speed = 0;
  scale.position = 0;
  ASSERT_EQ(avSetMode(&h, &scale), 1);
  lv = pair0();
  EXPECT_NEAR(static_cast<double>(lv.start & 0xFFFF), 4634, 60);
}

// A file that is missing or shorter than two bytes leaves zeros in b and so counts as no JPEG.
// Only the start marker is looked at, not the picture.
bool isJpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  return b[0] == 0xFF && b[1] == 0xD8;
}

// The size code goes in position, the kind in the clip id and the path at the names offset. Code
// 80 goes with JPG and 101 with v210; the capture test relies on a mixed pair being refused.
MEDIACMD captureRecord(uint32_t size, const char* kind, const std::string& path) {
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x12040, 64013);
  r.position = size;
  r.start = 0xFFFFFFFF;
  mediaCmdSetClipId(&r, kind);
  mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, path.c_str());
  return r;
}

TEST_F(HwChannel, CapturesOnlyInsideTheCaptureFolder) {
  char pictures[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetPicturesDir(pictures, sizeof(pictures)), 0);
  const std::string folder = std::string(pictures) + "Orlivex/";
  ASSERT_EQ(ymOSMakeDir(folder.c_str(), 0777), 0);
  MEDIACMD r = captureRecord(80, "JPG", folder + "Input_a.jpg");
  EXPECT_EQ(avSetMode(&h, &r), 1);
  EXPECT_TRUE(isJpeg(folder + "Input_a.jpg"));
  r = captureRecord(101, "v210", folder + "Input_b.v210");
  EXPECT_EQ(avSetMode(&h, &r), 1);
  std::ifstream v(folder + "Input_b.v210", std::ios::binary | std::ios::ate);
  // Opened at its end, the stream's position is the file size. (1920 + 47) / 48 rounds up to 40
  // groups, so 40 * 128 * 1080 = 5529600 bytes, with no header.
  EXPECT_EQ(static_cast<size_t>(v.tellg()), (1920u + 47) / 48 * 128 * 1080);
  const std::string outside = orlivex::test::makeTempDir("cap");
  // An absolute path elsewhere, two ways of climbing out with "..", a relative path and an empty
  // one. The second and third begin with the right folder, so comparing the start of the text is
  // not enough; both lead to x.jpg in the pictures folder, which is checked below.
  const std::string refused[] = {outside + "/x.jpg", folder + "../x.jpg", folder + "sub/../../x.jpg", "x.jpg",
                                 ""};
  for (const std::string& p : refused) {
    r = captureRecord(80, "JPG", p);
    EXPECT_EQ(avSetMode(&h, &r), -1) << p;
  }
  EXPECT_FALSE(ymOSFileExists((outside + "/x.jpg").c_str()));
  EXPECT_FALSE(ymOSFileExists((std::string(pictures) + "x.jpg").c_str()));
  r = captureRecord(80, "v210", folder + "c.jpg");  // kind and size disagree
  EXPECT_EQ(avSetMode(&h, &r), -1);
}

TEST_F(HwChannel, StillLoadHoldsThePictureAndRefusesNetworkQueries) {
  char pictures[YM_MAX_PATH];
  ymOSGetPicturesDir(pictures, sizeof(pictures));
  const std::string folder = std::string(pictures) + "Orlivex/";
  ymOSMakeDir(folder.c_str(), 0777);
  MEDIACMD cap = captureRecord(101, "v210", folder + "still.v210");
  ASSERT_EQ(avSetMode(&h, &cap), 1);
  hwbTestAdvanceMs(3000);  // the box has moved since
  MEDIACMD r;
  mediaCmdInit(&r, ctSetValue, 0x12040, 64013);
  // A load takes its path at offset 76, the start of the data area, while a capture takes it at
  // the names offset.
  mediaCmdPutString(&r, 76, (folder + "still.v210").c_str());
  // The same record is sent twice and differs in this flag alone, so the first refusal comes from
  // the flag and not from the file.
  r.flags |= cmdflagFromQuery;
  EXPECT_EQ(avSetMode(&h, &r), -1);
  r.flags &= ~cmdflagFromQuery;
  EXPECT_EQ(avSetMode(&h, &r), 1);
  // Loading a still sets freeze type 3, the type the other tests set by hand through 300.
  EXPECT_EQ(get(300).position, 3u);
  // The query flag is already cleared here, so this refusal comes from the path.
  mediaCmdPutString(&r, 76, "/etc/passwd");
  EXPECT_EQ(avSetMode(&h, &r), -1);
}

TEST_F(HwChannel, TileStateAndGraticuleRecord) {
  MEDIACMD d;
  mediaCmdInit(&d, ctSetValue, 0x12570, 64007);
  d.infoMask = 2;
  d.position = 2;
  d.start = 0x80000000u | 0x800000u;
  d.end = 64;
  d.videoMask = 0;
  // Width in the upper half and height in the lower, the same 640 by 480 the graticule is asked
  // for below.
  d.audioMask = (640u << 16) | 480u;
  ASSERT_EQ(avSetMode(&h, &d), 1);
  MEDIACMD q = get(64007, 0x10120);
  EXPECT_EQ(q.position, 2u);  // whole view, not slot 2
  mediaCmdInit(&q, ctGetValue, 0x10120, 64007);
  q.infoMask = 2;
  avSetMode(&h, &q);
  // Of the two bits sent in start, 0x800000 does not come back as part of the state.
  EXPECT_EQ(q.start, 0x80000000u);
  std::vector<uint8_t> buf(32300, 0);
  MEDIACMD* g = reinterpret_cast<MEDIACMD*>(buf.data());
  mediaCmdInit(g, ctGetValue, 0x12550, 64019);
  // The record has to claim the larger buffer, because the layer goes by size and cannot see how
  // much memory stands behind it.
  g->size = 32300;
  g->position = 2;
  g->start = 640;
  g->end = 480;
  ASSERT_EQ(avSetMode(&h, g), 1);
  EXPECT_EQ(g->position, 2u);
  EXPECT_EQ(g->start, 0x80000000u);
  EXPECT_EQ(g->speed, 50);
  EXPECT_EQ(g->videoMask, 5123u);  // 16-bit samples
  int64_t cx;
  // Offset 148 is not a multiple of 8, so the value is copied out instead of read through an
  // int64_t pointer. 320 is the middle of the 640 wide tile.
  memcpy(&cx, buf.data() + 76 + 72, 8);
  EXPECT_EQ(cx, 320);
  // A record too small for the graticule gets the state only.
  MEDIACMD small;
  mediaCmdInit(&small, ctGetValue, 0x12550, 64019);
  small.position = 2;
  small.start = 640;
  small.end = 480;
  // The call still reports success, so a caller must not take a 1 as proof that a graticule was
  // written.
  ASSERT_EQ(avSetMode(&h, &small), 1);
  EXPECT_EQ(small.data[0], 0);
}

TEST_F(HwChannel, ActiveRegionAnswersWhatIsInEffect) {
  MEDIACMD r;
  mediaCmdInit(&r, ctSetValue, 0x10000, 64008);
  r.videoMask = 0;
  r.audioMask = 0xFFFFFFFF;
  r.start = 0;
  r.end = 0xFFFFFFFF;
  ASSERT_EQ(avSetMode(&h, &r), 1);
  // The set answers in the same record: ends of all ones come back as the picture's own width and
  // height.
  EXPECT_EQ(r.audioMask, 1920u);
  EXPECT_EQ(r.end, 1080u);
  mediaCmdInit(&r, ctSetValue, 0x10560, 64008);
  r.videoMask = 0;
  r.audioMask = 1920;
  r.start = 100;
  // Ends are exclusive in this form, so 100 to 101 is one line.
  r.end = 101;
  avSetMode(&h, &r);
  EXPECT_EQ(get(700, 0x10040).start, 1080u);  // the picture's lines, not the region's
  MEDIACMD q = get(64008, 0x10560);
  EXPECT_EQ(q.start, 100u);
  EXPECT_EQ(q.end, 101u);
}

// The setup window sends its four corners as typed (inclusive) with Y1 in position and
// Y2 in start, and reads the picture size from 700 and 701 whatever region is in effect.
TEST_F(HwChannel, TheSetupWindowsRegionIsTheRegionInEffect) {
  const struct {
    uint32_t x1, y1, x2, y2;
    uint32_t left, top, right, bottom;  // in effect, exclusive ends
  } cases[] = {
      {100, 200, 900, 600, 100, 200, 901, 601},
      {900, 600, 100, 200, 100, 200, 901, 601},   // corners in either order
      {0, 0, 1919, 1079, 0, 0, 1920, 1080},       // the whole picture as the fields show it
      {0, 0, 1919, 1080, 0, 0, 1920, 1080},       // one line beyond the last: clamped
      {10, 1079, 20, 1079, 10, 1079, 21, 1080},   // the last line alone
  };
  for (const auto& c : cases) {
    // Packs the first corner into one number for the failure text: 100, 200 prints as 1000200.
    SCOPED_TRACE(c.x1 * 10000 + c.y1);
    MEDIACMD r;
    mediaCmdInit(&r, ctSetValue, 0x10520, 64008);
    r.videoMask = c.x1;
    r.position = c.y1;
    r.audioMask = c.x2;
    r.start = c.y2;
    // The corners are put in order, then each far one gains 1 to become exclusive: 900, 600 gives
    // 901, 601. A typed 1080 would give 1081 and is held to 1080.
    ASSERT_EQ(avSetMode(&h, &r), 1);
    const MEDIACMD q = get(64008, 0x10560);
    EXPECT_EQ(q.videoMask, c.left);
    EXPECT_EQ(q.start, c.top);
    EXPECT_EQ(q.audioMask, c.right);
    EXPECT_EQ(q.end, c.bottom);
    EXPECT_EQ(get(700, 0x10040).start, 1080u);
    // 701 gives the last column in position and the width in start, so the two differ by one.
    EXPECT_EQ(get(701, 0x10040).position, 1919u);
    EXPECT_EQ(get(701, 0x10040).start, 1920u);
  }
}

TEST(HwBoard, OpensAndBoards) {
  if (scopelink_test::RanWithOwnShm()) return;  // no segment stands behind the fixed name
  hwbTestReset();
  AVBOARDLIST list;
  ASSERT_GT(avGetAllBoards(&list), 0);
  EXPECT_STREQ(list.name[list.count - 1], "NDI In");
  avSetActiveBoard(15);
  EXPECT_EQ(avGetActiveBoard(), 15u);
  // A scope link input opens before its host writes (no signal until then); nothing
  // stands behind a network source here.
  HWBHANDLE link =
      avOpen(1, 0xFFFF, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk", nullptr, nullptr, nullptr);
  EXPECT_NE(link, nullptr);
  EXPECT_EQ(avClose(&link), 0);
  EXPECT_EQ(avOpen(1, 0xFFFF, 0x1700, "ndi://NOWHERE (Source)", nullptr, nullptr, nullptr), nullptr);
  // With 0x1700 a source name is required; the opens with 0x700 below succeed without one.
  EXPECT_EQ(avOpen(1, 0xFFFF, 0x1700, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Makes one network name answer, so the same kind of open that failed for an unknown source now
  // gives a handle.
  hwbTestServeName("ndi://STUDIO (Cam 1)");
  HWBHANDLE named = avOpen(1, 0xFFFF, 0x1700, "ndi://STUDIO (Cam 1)", nullptr, nullptr, nullptr);
  EXPECT_NE(named, nullptr);
  EXPECT_EQ(avClose(&named), 0);
  // Counts down by opens: the next one fails and the one after it works again.
  hwbTestFailOpens(1);
  EXPECT_EQ(avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr), nullptr);
  HWBHANDLE ok = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(ok, nullptr);
  HWB_CALL call;
  const uint32_t n = hwbTestCallCount();
  ASSERT_EQ(hwbTestCallGet(n - 1, &call), 0);
  EXPECT_EQ(call.kind, static_cast<uint32_t>(HWB_CALL_OPEN));
  EXPECT_EQ(call.c, 0x700u);
  EXPECT_EQ(call.result, 1);
  // Entries count from 0 in call order. The board choice is entry 0 and the first open entry 1, so
  // listing the boards and asking for the active one take up no entry.
  ASSERT_EQ(hwbTestCallGet(1, &call), 0);  // after the board choice
  EXPECT_STREQ(call.name, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk");
  EXPECT_EQ(call.c, 0x1700u);
  EXPECT_EQ(avClose(&ok), 0);
  hwbTestReset();
}

TEST(HwBoard, ScriptsAndLogServeTheProgramsTests) {
  hwbTestReset();
  HWBHANDLE h = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
  HWB_SCRIPT s;
  memset(&s, 0, sizeof(s));
  // Names the parts of the script that go into the answer; the rest of the script is left out of
  // it.
  s.fields = HWB_F_POSITION | HWB_F_TEXT;
  s.result = 1;
  s.position = 0x1380B21D;
  strcpy(s.text, "1080i 59.94");
  hwbTestScript(417, &s);
  // The standing script is copied when it is registered, so changing s here touches the one-time
  // script alone. That one is used up first and the standing one answers from then on.
  s.position = 5;
  hwbTestScriptOnce(417, &s);
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x12040, 417);
  avSetMode(&h, &r);
  EXPECT_EQ(r.position, 5u);
  mediaCmdInit(&r, ctGetValue, 0x12040, 417);
  avSetMode(&h, &r);
  EXPECT_EQ(r.position, 0x1380B21Du);
  EXPECT_STREQ(reinterpret_cast<char*>(r.data), "1080i 59.94");
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctGetValue, 417, &e), 0);
  EXPECT_EQ(e.reply.position, 0x1380B21Du);
  // The log keeps the record as it was sent apart from the reply, although both passed through the
  // same memory.
  EXPECT_EQ(e.sent.position, 0xFFFFFFFFu);
  EXPECT_EQ(hwbTestLogCount(), 2u);
  hwbTestScriptClearAll();
  mediaCmdInit(&r, ctGetValue, 0x12040, 417);
  avSetMode(&h, &r);
  EXPECT_EQ(r.position, 0x2380B21Du);
  // A SetValue can be scripted too: here a system format the channel refuses.
  memset(&s, 0, sizeof(s));
  // Ties the script to sets, so the read of 900 below still reaches the channel and shows that its
  // format did not change.
  s.command = ctSetValue;
  s.result = -1;
  hwbTestScript(900, &s);
  mediaCmdInit(&r, ctSetValue, 0x10040, 900);
  r.position = 0x2380B219;
  EXPECT_EQ(avSetMode(&h, &r), -1);
  mediaCmdInit(&r, ctGetValue, 0x10040, 900);
  avSetMode(&h, &r);
  EXPECT_EQ(r.position, 0x2380B21Du);
  avClose(&h);
  hwbTestReset();
}

// A raw answer fills the data area as given, with no terminator added, and never
// writes past the record's size.
TEST(HwBoard, RawDataAnswerIsUnterminatedAndBounded) {
  hwbTestReset();
  HWBHANDLE h = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
  HWB_SCRIPT s;
  memset(&s, 0, sizeof(s));
  s.fields = HWB_F_DATA;
  s.result = 1;
  memset(s.data, 'A', sizeof(s.data));
  s.dataLength = 100000;  // more than the script holds: cut to it
  hwbTestScript(10100, &s);

  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x12040, 10100);
  EXPECT_EQ(avSetMode(&h, &r), 1);
  // Finding no zero byte shows that the answer filled the whole data area and that no terminator
  // was put in.
  EXPECT_EQ(memchr(r.data, 0, sizeof(r.data)), nullptr);
  EXPECT_EQ(r.data[sizeof(r.data) - 1], 'A');

  // A short record takes only what fits; the bytes past its size stay as they were.
  mediaCmdInit(&r, ctGetValue, 0x12040, 10100);
  r.size = MEDIACMD_HEADER_SIZE + 14;
  memset(r.data, 'z', sizeof(r.data));
  EXPECT_EQ(avSetMode(&h, &r), 1);
  // 14 bytes fit after the header, so the 15th and 16th must still be the z filled in before.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), 16), std::string(14, 'A') + "zz");

  // A shorter answer leaves the rest of the data area alone.
  s.dataLength = 3;
  memcpy(s.data, "abc", 3);
  // Registering the same id again replaces the earlier script.
  hwbTestScript(10100, &s);
  mediaCmdInit(&r, ctGetValue, 0x12040, 10100);
  memset(r.data, 'z', sizeof(r.data));
  avSetMode(&h, &r);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), 5), "abczz");
  avClose(&h);
  hwbTestReset();
}

// Callers that keep an old handle while another thread closes and re-opens the
// channel are refused, never served from freed memory.
TEST(HwBoard, StaleHandlesRaceCloseAndReopenSafely) {
  hwbTestReset();
  std::atomic<HWBHANDLE> current{avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr)};
  std::atomic<bool> run{true};
  std::atomic<long> served{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      while (run) {
        // A private copy, which may go stale at any moment before the call below. A refusal is
        // expected then and is simply not counted.
        HWBHANDLE mine = current.load();
        MEDIACMD r;
        mediaCmdInit(&r, ctGetValue, 0x10000, t % 2 ? 65546 : 722);
        if (avSetMode(&mine, &r) == 1) ++served;
      }
    });
  for (int i = 0; i < 20; ++i) {
    HWBHANDLE old = current.load();
    // The new channel is published before the old one is closed, so a sender that loads afresh
    // finds an open handle, and only those holding the old value meet the close.
    current = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
    avClose(&old);
  }
  run = false;
  // All senders must have ended before the last handle is closed and the layer is reset under
  // them.
  for (auto& s : senders) s.join();
  EXPECT_GT(served.load(), 0);
  HWBHANDLE last = current.load();
  avClose(&last);
  hwbTestReset();
}

}  // namespace
