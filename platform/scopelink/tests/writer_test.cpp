/*
 * Checks what WriteFrame leaves in a segment: header fields, time stamps, and the video bytes with
 * the audio packed right behind them. The fixture creates a zero-filled segment for each test, so
 * untouched bytes can be recognised as zeros. Most checks read back through the header structs,
 * while one test reads raw offsets to pin the layout itself. The stamps matter most, since a
 * changed stamp is what tells a reader about a new frame; the last test ties them to the monotonic
 * clock.
 */
#include "scopelink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "shoom.h"
#include "shm_names.h"

using namespace scopelink;

namespace {

// The step of 7 is odd, so the bytes run through 256 different values before repeating and a
// misplaced copy shows. Seed 1 gives 1, 8, 15.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

class WriterTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, which would otherwise work on a null
  // Data().
  void SetUp() override { ASSERT_EQ(shm_.CreateOrOpen(true), shoom::kOK); }
  uint8_t* seg() { return shm_.Data(); }
  ScopeLinkVideoHeader* vh() { return VideoHeader(seg()); }
  ScopeLinkAudioHeader* ah() { return AudioHeader(seg()); }

  shoom::Shm shm_{scopelink_test::UniqueName("writer"), kSegmentSize};
};

TEST_F(WriterTest, TwoFramesChangeBothStampsAndAudioLiesRightAfterTheVideo) {
  VideoInfo vi;
  vi.width = 20;
  vi.height = 10;
  vi.bitCount = 12;
  vi.rate = 60;
  vi.scale = 1;
  vi.fourcc = kFourccV210;
  // Eight samples of two 32-bit channels make the 64 bytes of a1.
  AudioInfo ai{48000, 32, 2, 8, 1};

  auto v1 = Pattern(1000, 1), a1 = Pattern(64, 101);
  ASSERT_TRUE(WriteFrame(seg(), vi, v1.data(), v1.size(), ai, a1.data(), a1.size()));
  // Saved by value because the second frame overwrites the same headers in place.
  uint32_t vs1 = vh()->timeStamp, as1 = ah()->timeStamp;
  EXPECT_EQ(vh()->videoBytes, 1000u);
  EXPECT_EQ(vh()->width, 20u);
  EXPECT_EQ(vh()->height, 10u);
  EXPECT_EQ(vh()->bitCount, 12u);
  EXPECT_EQ(vh()->rate, 60u);
  EXPECT_EQ(vh()->scale, 1u);
  EXPECT_EQ(vh()->fourcc, kFourccV210);
  EXPECT_EQ(vh()->interlace, 0u);
  EXPECT_EQ(ah()->audioBytes, 64u);
  EXPECT_EQ(ah()->sampleRate, 48000u);
  EXPECT_EQ(ah()->bitsPerSample, 32u);
  EXPECT_EQ(ah()->channels, 2u);
  EXPECT_EQ(ah()->samples, 8u);
  EXPECT_EQ(ah()->flags, 1u);
  EXPECT_EQ(ah()->zero, 0u);
  EXPECT_TRUE(std::equal(v1.begin(), v1.end(), seg() + kVideoOffset));
  EXPECT_TRUE(std::equal(a1.begin(), a1.end(), seg() + kVideoOffset + 1000));

  auto v2 = Pattern(1500, 3), a2 = Pattern(32, 77);
  ASSERT_TRUE(WriteFrame(seg(), vi, v2.data(), v2.size(), ai, a2.data(), a2.size()));
  EXPECT_NE(vh()->timeStamp, vs1);
  EXPECT_NE(ah()->timeStamp, as1);
  EXPECT_EQ(vh()->videoBytes, 1500u);
  EXPECT_EQ(ah()->audioBytes, 32u);
  EXPECT_TRUE(std::equal(v2.begin(), v2.end(), seg() + kVideoOffset));
  // The audio start moves with the video length, from 1000 to 1500 bytes past kVideoOffset, so a
  // reader has to work it out from videoBytes for each frame.
  EXPECT_TRUE(std::equal(a2.begin(), a2.end(), seg() + kVideoOffset + 1500));
}

TEST_F(WriterTest, AFrameWithoutAudioStillStampsTheAudioHeader) {
  auto v = Pattern(100, 0), a = Pattern(16, 0);
  ASSERT_TRUE(
      WriteFrame(seg(), VideoInfo{}, v.data(), v.size(), AudioInfo{48000, 16, 2, 4, 0}, a.data(), a.size()));
  uint32_t as1 = ah()->timeStamp;
  ASSERT_TRUE(WriteFrame(seg(), VideoInfo{}, v.data(), v.size(), AudioInfo{}, nullptr, 0));
  // Without a new stamp and zeroed counts, the 16 bytes and 4 samples of the previous frame would
  // still be described as current audio.
  EXPECT_NE(ah()->timeStamp, as1);
  EXPECT_EQ(ah()->audioBytes, 0u);
  EXPECT_EQ(ah()->samples, 0u);
}

TEST_F(WriterTest, FramesBackToBackNeverRepeatAStamp) {
  // The header starts at zero, so the first stamp must also differ from 0.
  uint32_t last = vh()->timeStamp, lastAudio = ah()->timeStamp;
  for (int i = 0; i < 200; ++i) {
    // Empty frames are quick enough that two may fall in the same microsecond. The clock alone
    // would then repeat a stamp, and a reader would miss the second frame.
    ASSERT_TRUE(WriteFrame(seg(), VideoInfo{}, nullptr, 0, AudioInfo{}, nullptr, 0));
    ASSERT_NE(vh()->timeStamp, last);
    ASSERT_NE(ah()->timeStamp, lastAudio);
    last = vh()->timeStamp;
    lastAudio = ah()->timeStamp;
  }
}

TEST_F(WriterTest, OnlyTheFieldsAreWritten) {
  auto v = Pattern(300, 9), a = Pattern(30, 9);
  VideoInfo vi;
  vi.width = 1;
  ASSERT_TRUE(WriteFrame(seg(), vi, v.data(), v.size(), AudioInfo{1, 2, 3, 4, 5}, a.data(), a.size()));
  EXPECT_TRUE(AllZero(seg(), kReservedBytes));
  // The video header is nine 4-byte fields, 36 bytes, and the audio header eight, 32 bytes; the
  // rest of each 1024-byte block must stay zero.
  EXPECT_TRUE(AllZero(seg() + kVideoHeaderOffset + 36, 1024 - 36));
  EXPECT_TRUE(AllZero(seg() + kAudioHeaderOffset + 32, 1024 - 32));
  // 300 video bytes and 30 audio bytes end at 330.
  EXPECT_TRUE(AllZero(seg() + kVideoOffset + 330, 4096));
}

TEST_F(WriterTest, NothingIsWrittenPastTheEndOfTheSegment) {
  const uint8_t* end = seg() + kSegmentSize;
  struct Case {
    const char* what;
    uint64_t video, audio;
    bool result, videoWritten;
    uint64_t audioWritten;
  } cases[] = {
      {"video and audio fill the room exactly", kFrameRoom - 10, 10, true, true, 10},
      {"audio one byte too long is dropped", kFrameRoom - 10, 11, false, true, 0},
      {"video filling the room leaves no audio", kFrameRoom, 1, false, true, 0},
      {"video larger than the room is refused", kFrameRoom + 1, 0, false, false, 0},
  };
  // One byte longer than the room, so even the refused length describes memory that really exists.
  std::vector<uint8_t> video(kFrameRoom + 1, 0xA5), audio(16, 0x3C);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty frame resets both byte counts to 0, which is what the refused case expects to find,
    // and gives the stamps to compare with.
    ASSERT_TRUE(WriteFrame(seg(), VideoInfo{}, nullptr, 0, AudioInfo{}, nullptr, 0));
    uint32_t vs = vh()->timeStamp, as = ah()->timeStamp;
    // An earlier case may have left a byte here; clearing it makes the 0x3C check below prove that
    // this case wrote it.
    const_cast<uint8_t*>(end)[-1] = 0;

    EXPECT_EQ(WriteFrame(seg(), VideoInfo{}, video.data(), c.video, AudioInfo{48000, 16, 2, 5, 0},
                         audio.data(), c.audio),
              c.result);
    // A false result does not mean that nothing was written: when just the audio fails to fit, the
    // video is stored and both stamps change.
    EXPECT_EQ(vh()->timeStamp != vs, c.videoWritten);
    EXPECT_EQ(vh()->videoBytes, c.videoWritten ? c.video : 0u);
    EXPECT_EQ(ah()->timeStamp != as, c.videoWritten);
    EXPECT_EQ(ah()->audioBytes, c.audioWritten);
    if (c.audioWritten) {
      // The last audio byte lands on the very last byte of the segment.
      EXPECT_EQ(end[-1], 0x3C);
    }
    if (c.videoWritten && !c.audioWritten) {
      // The sample count is zeroed with the dropped audio, although the caller passed 5.
      EXPECT_EQ(ah()->samples, 0u);
    }
  }
}

// A reader built elsewhere knows only the byte offsets, so they are read here as raw
// little-endian words, never through the header structs the writer fills.
TEST_F(WriterTest, FieldsLieAtTheirSegmentOffsets) {
  auto word = [this](uint32_t offset) {
    const uint8_t* b = seg() + offset;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  };
  const VideoInfo vi{20, 10, 12, 60000, 1001, kFourccV210, kInterlace1080And576};
  auto v = Pattern(800, 5), a = Pattern(96, 50);
  // Eleven samples of three packed 24-bit channels would be 99 bytes, not 96; both numbers are
  // expected back as given, without being checked against each other.
  ASSERT_TRUE(WriteFrame(seg(), vi, v.data(), v.size(), AudioInfo{44100, 24, 3, 11, 1}, a.data(), a.size()));

  // The values all differ, so two fields that traded places would show.
  const struct {
    const char* field;
    uint32_t offset, value;
  } fields[] = {
      {"video bytes", 8196, 800},   {"width", 8200, 20},           {"height", 8204, 10},
      {"bit count", 8208, 12},      {"rate", 8212, 60000},         {"scale", 8216, 1001},
      {"FOURCC", 8220, 0x76323130}, {"interlace", 8224, 0x104},    {"audio bytes", 9220, 96},
      {"sample rate", 9224, 44100}, {"bits per sample", 9228, 24}, {"channels", 9232, 3},
      {"samples", 9236, 11},        {"audio flags", 9240, 1},      {"zero word", 9244, 0},
  };
  for (const auto& f : fields) EXPECT_EQ(word(f.offset), f.value) << f.field << " at " << f.offset;
  // Stored low byte first, 0x76323130 becomes 30 31 32 76, the characters 012v.
  EXPECT_EQ(0, memcmp(seg() + 8220, "012v", 4));
  EXPECT_NE(word(8192), 0u) << "video time stamp";
  EXPECT_NE(word(9216), 0u) << "audio time stamp";
  EXPECT_TRUE(std::equal(v.begin(), v.end(), seg() + 10240));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), seg() + 10240 + 800));
}

TEST(TimeStamp, IsTheMonotonicClockInMicrosecondsLow32Bits) {
  auto micros = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  };
  // Taken between two readings of the same clock, so the stamp must lie within that span.
  uint64_t before = micros();
  uint32_t stamp = TimeStampNow();
  uint64_t after = micros();
  // Unsigned subtraction keeps this right when the low 32 bits wrap, about every 71.6 minutes:
  // from 0xFFFFFFFE to 3 is 5 microseconds.
  EXPECT_LE(static_cast<uint32_t>(stamp - static_cast<uint32_t>(before)),
            static_cast<uint32_t>(after - before));
}

}  // namespace
