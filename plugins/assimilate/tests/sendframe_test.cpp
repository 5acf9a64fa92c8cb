/*
 * Plays small hand-built frames through the host and checks the raw headers and bytes the plug-in
 * leaves in the segment. SendFrameTest adds a read-only mapping to the loaded plug-in, and vh(),
 * ah() and at() look straight into it. They show live memory, so a test copies the time stamps
 * before the next Play in order to compare them. The cases cover the pixel format table, the
 * placing of audio behind video, refused calls and frames too large for the segment.
 */
#include <algorithm>
#include <vector>

#include "plugin_fixture.h"
#include "scopelink_reader.h"

using namespace vantry_test;
using assimhost::TestFrame;

namespace {

// The byte count is independent of the 6 x 4 size and the format, so tests can place the audio
// where they like. The bytes count up from seed and wrap at 256: with seed 3, byte 252 is 255 and
// byte 253 is 0. Different seeds keep one frame's data from passing for another's.
TestFrame SmallFrame(int pixelFormat, size_t videoBytes, int samples, uint8_t seed) {
  TestFrame f;
  f.width = 6;
  f.height = 4;
  f.pixelFormat = static_cast<AssimVideoIoPixelFormat>(pixelFormat);
  f.video.resize(videoBytes);
  for (size_t i = 0; i < videoBytes; ++i) f.video[i] = static_cast<uint8_t>(seed + i);
  f.audioSamples = samples;
  f.audio = assimhost::MakeTone(seed, samples);
  return f;
}

class SendFrameTest : public PluginTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first: View opens an existing segment and does not create one.
    PluginTest::SetUp();
    view_ = std::make_unique<View>(name_);
    // View reports a failed open or mapping just by null data, and vh() and ah() would dereference
    // it.
    ASSERT_NE(view_->data(), nullptr);
  }
  void TearDown() override {
    view_.reset();
    PluginTest::TearDown();
  }
  const ScopeLinkVideoHeader& vh() { return view_->video(); }
  const ScopeLinkAudioHeader& ah() { return view_->audio(); }
  const uint8_t* at(size_t offset) { return view_->data() + offset; }

  std::unique_ptr<View> view_;
};

// Formats 1 to 9 are described from the table; any other format keeps the FOURCC the
// previous frame wrote (0 before any frame) with bit count 8.
TEST_F(SendFrameTest, DescribesEachPixelFormatFromTheTableAndKeepsTheFourccForOthers) {
  // The rows are one sequence and cannot be reordered: format 10 expects kFourccR10k after format
  // 6, but 0 after format 9, whose own entry wrote 0.
  struct Case {
    int format;
    uint32_t fourcc, bitCount;
  } cases[] = {
      {0, 0, 8},
      {2, scopelink::kFourccV210, 12},
      {0, scopelink::kFourccV210, 8},
      {6, scopelink::kFourccR10k, 30},
      {10, scopelink::kFourccR10k, 8},
      {-1, scopelink::kFourccR10k, 8},
      {1, scopelink::kFourccV210, 12},
      {3, 0, 8},
      {4, 0, 8},
      {5, 0, 10},
      {7, 0, 16},
      {8, 0, 12},
      {9, 0, 12},
      {10, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TestFrame f = SmallFrame(c.format, 64, 8, 1);
    ASSERT_TRUE(host_.Play(f));
    EXPECT_EQ(vh().fourcc, c.fourcc);
    EXPECT_EQ(vh().bitCount, c.bitCount);
    EXPECT_EQ(vh().rate, 60u);
    EXPECT_EQ(vh().scale, 1u);
    EXPECT_EQ(vh().interlace, 0u);
    EXPECT_EQ(vh().width, 6u);
    EXPECT_EQ(vh().height, 4u);
  }
}

TEST_F(SendFrameTest, EachFrameStampsVideoAndAudioWithTheAudioRightAfterTheVideo) {
  TestFrame f1 = SmallFrame(2, 1000, 10, 3);
  f1.audioFlags = 3;
  ASSERT_TRUE(host_.Play(f1));
  // Copies, not references, since the next Play overwrites the headers.
  uint32_t vs = vh().timeStamp, as = ah().timeStamp;
  EXPECT_EQ(vh().videoBytes, 1000u);
  EXPECT_TRUE(std::equal(f1.video.begin(), f1.video.end(), at(scopelink::kVideoOffset)));
  // 10 samples x 2 channels x 4 bytes.
  EXPECT_EQ(ah().audioBytes, 80u);
  EXPECT_EQ(ah().sampleRate, 48000u);
  EXPECT_EQ(ah().bitsPerSample, 32u);
  EXPECT_EQ(ah().channels, 2u);
  EXPECT_EQ(ah().samples, 10u);
  EXPECT_EQ(ah().flags, 1u);  // bit 0 of the host's flag word only
  EXPECT_EQ(ah().zero, 0u);
  // The audio offset follows the size of the video, 1000 bytes here and 1600 for the next frame,
  // so a reader needs videoBytes to find it.
  EXPECT_TRUE(std::equal(f1.audio.begin(), f1.audio.end(), at(scopelink::kVideoOffset + 1000)));

  TestFrame f2 = SmallFrame(6, 1600, 4, 9);
  f2.audioFlags = 2;
  ASSERT_TRUE(host_.Play(f2));
  EXPECT_NE(vh().timeStamp, vs);
  EXPECT_NE(ah().timeStamp, as);
  EXPECT_EQ(ah().flags, 0u);
  EXPECT_TRUE(std::equal(f2.video.begin(), f2.video.end(), at(scopelink::kVideoOffset)));
  EXPECT_TRUE(std::equal(f2.audio.begin(), f2.audio.end(), at(scopelink::kVideoOffset + 1600)));

  vs = vh().timeStamp;
  as = ah().timeStamp;
  TestFrame silent = SmallFrame(2, 1000, 0, 5);
  ASSERT_TRUE(host_.Play(silent));
  // A frame without sound still stamps the audio header, with zero bytes and samples, so the
  // previous frame's audio does not stay described.
  EXPECT_NE(vh().timeStamp, vs);
  EXPECT_NE(ah().timeStamp, as);
  EXPECT_EQ(ah().audioBytes, 0u);
  EXPECT_EQ(ah().samples, 0u);
}

TEST_F(SendFrameTest, RefusesOtherChannelsAndMissingFrames) {
  TestFrame f = SmallFrame(2, 64, 8, 1);
  // Calls the device directly to choose the channel and pass a null frame. The zeros below show
  // that a refused call leaves these header fields untouched.
  EXPECT_FALSE(dev_->SendFrame(1, &f));
  EXPECT_FALSE(dev_->SendFrame(-1, &f));
  EXPECT_FALSE(dev_->SendFrame(0, nullptr));
  EXPECT_EQ(vh().timeStamp, 0u);
  EXPECT_EQ(ah().timeStamp, 0u);
  EXPECT_EQ(vh().videoBytes, 0u);
}

TEST_F(SendFrameTest, NeverWritesPastTheEndOfTheSegment) {
  TestFrame first = SmallFrame(2, 64, 8, 1);
  // Gives the headers known values that the oversized frame must leave in place.
  ASSERT_TRUE(host_.Play(first));
  uint32_t vs = vh().timeStamp, as = ah().timeStamp;

  TestFrame big;
  big.width = 4096;
  big.height = 4320;
  big.pixelFormat = kAssimPixelFormatRgb10_444;
  // One byte more than the room for a frame.
  big.video.assign(scopelink::kFrameRoom + 1, 0x77);
  big.audioSamples = 800;
  big.audio = assimhost::MakeTone(0, 800);
  EXPECT_TRUE(host_.Play(big)) << "the host keeps playing; the frame is left out";
  EXPECT_EQ(vh().timeStamp, vs);
  EXPECT_EQ(ah().timeStamp, as);
  EXPECT_EQ(vh().videoBytes, 64u);
  EXPECT_EQ(vh().width, 6u);

  // The video fits, its audio does not: the video is shown, the audio left out.
  big.video.resize(scopelink::kFrameRoom - 100);
  // 100 bytes are left, while 800 samples x 2 channels x 4 bytes need 6400.
  EXPECT_TRUE(host_.Play(big));
  EXPECT_NE(vh().timeStamp, vs);
  EXPECT_EQ(vh().videoBytes, scopelink::kFrameRoom - 100);
  EXPECT_NE(ah().timeStamp, as);
  EXPECT_EQ(ah().audioBytes, 0u);
  EXPECT_EQ(ah().samples, 0u);
  // The picture is all 0x77, so a zero here shows that it ended before this byte.
  EXPECT_EQ(at(scopelink::kSegmentSize - 100)[0], 0);

  // A host claiming more video bytes than fit is left out before anything is read.
  TestFrame liar = SmallFrame(2, 64, 8, 1);
  // Raises just the claimed size; the buffer still has 64 bytes, so copying the claimed amount
  // would read far beyond it.
  liar.videoSizeOverride = scopelink::kFrameRoom + 4096;
  vs = vh().timeStamp;
  EXPECT_TRUE(host_.Play(liar));
  EXPECT_EQ(vh().timeStamp, vs);
}

}  // namespace
