// Generated live sources served under a locator, with scripted buffer figures.
#include <gtest/gtest.h>

#include <vector>

#include "mediaio.h"
#include "mediaio_testing.h"

namespace {

constexpr char kLocator[] = "srt://127.0.0.1:9000";

class LiveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests' expected figures follow from this: 96 by 32 pixels, 25 frames a second, two bytes
    // a pixel and four audio channels.
    MF_LIVESPEC spec{96, 32, 25, 1, MF_FOURCC('2', 'v', 'u', 'y'), 4};
    ASSERT_EQ(mfTestServeLive(kLocator, &spec), 0);
    file = mfOpen(kLocator, MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    mfClose(&file);
    mfTestServeLive(nullptr, nullptr);
  }
  // Asks for the buffer figures. They come back in the command itself, while the result code goes
  // to last, so a caller must check last before using the figures.
  MEDIACMD buffers() {
    MEDIACMD r;
    mediaCmdInit(&r, ctGetValue, 0x10040, 20000);
    r.speed = MEDIACMD_SPEED_NORMAL;
    r.position = 0;
    last = mfSetMode(&file, &r);
    return r;
  }
  // Reads in two steps: a null frame gives the size, then a pool frame of that size takes the
  // data. Failure of either step, or of the allocation, gives an empty vector.
  std::vector<uint8_t> read(uint32_t n, uint32_t channels, uint32_t video) {
    const int64_t bytes = mfReadFrameUnc(&file, n, 1, channels, video, nullptr, nullptr, 0);
    if (bytes <= 0) return {};
    DFRAME* f = nullptr;
    if (DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &f) != 0) return {};
    std::vector<uint8_t> out;
    if (mfReadFrameUnc(&file, n, 1, channels, video, f, nullptr, 0) == 0) out.assign(f->pData, f->pData + f->qwBytes);
    DFrameMem(DFRAME_RELEASE, 0, 0, &f);
    return out;
  }

  // Starts null so that TearDown has a defined value even when SetUp stops early.
  MFHANDLE file = nullptr;
  int last = 0;
};

TEST_F(LiveSourceTest, ServesPicturesAndSilenceForAnyFrame) {
  uint32_t video = 0, audio = 0;
  ASSERT_EQ(mfChannels(file, &video, &audio, nullptr), 0);
  EXPECT_EQ(video, 1u);
  // One bit per channel: four channels give 0xF.
  EXPECT_EQ(audio, 0xFu);
  QELGENERAL g{};
  QELVIDEO v{};
  ASSERT_EQ(mfGetFileInfo(&file, 1, &g, &v, nullptr, nullptr), 0);
  EXPECT_EQ(v.bmi.biWidth, 96);
  EXPECT_EQ(v.frameCount, 0u);  // a stream holds no count
  EXPECT_EQ(g.rate, 25u);

  const std::vector<uint8_t> first = read(5000, 1, 1), next = read(5001, 1, 1);
  ASSERT_EQ(first.size(), 96u * 32 * 2);
  // In 2vuy the second byte is the first luma sample.
  EXPECT_NE(first[1], next[1]);  // the level follows the frame
  const std::vector<uint8_t> sound = read(7, 3, 0);
  // Mask 3 picks two channels. At 25 frames a second, 1920 samples a frame means 48000 a second,
  // and each sample takes 4 bytes: 15360 in all.
  ASSERT_EQ(sound.size(), 1920u * 2 * 4);
  EXPECT_EQ(std::vector<uint8_t>(sound.size(), 0), sound);

  // Pictures in the layout the reader asks.
  QELVIDEO want = v;
  want.bmi.biCompression = want.fourcc = MF_FOURCC('v', '2', '1', '0');
  ASSERT_EQ(mfSetSysInfo(&file, 1, nullptr, &want, nullptr, nullptr), 0);
  // v210 packs 6 pixels in 16 bytes, so 96 pixels take 256.
  EXPECT_EQ(read(3, 1, 1).size(), 256u * 32);  // v210 rows of 96 pixels
  MFTRHANDLE reader = mftrOpen(file);
  ASSERT_NE(reader, nullptr);
  // The format given to this call wins over the v210 just set on the file: 6144 bytes, not 8192.
  EXPECT_EQ(mftrReadFrameUnc(reader, 3, 1, 1, 1, nullptr, nullptr, 0, MF_FOURCC('2', 'v', 'u', 'y')), 96 * 32 * 2);
  mftrClose(reader);
}

TEST_F(LiveSourceTest, BufferFiguresAreAnsweredAsScriptedAndDropsAreNoted) {
  buffers();
  EXPECT_EQ(last, -1);  // nothing scripted
  const MF_LIVEFIGURES a{40, 38, 39, 12}, b{9, 8, 7, 3};
  ASSERT_EQ(mfTestScriptLive(kLocator, &a), 0);
  // Scripted figures queue up: the first ask gets a, the second gets b, and b then repeats because
  // nothing follows it.
  ASSERT_EQ(mfTestScriptLive(kLocator, &b), 0);
  MEDIACMD r = buffers();
  EXPECT_EQ(last, 0);
  EXPECT_EQ(r.position, 40u);
  EXPECT_EQ(r.videoMask, 38u);
  EXPECT_EQ(r.audioMask, 39u);
  EXPECT_EQ(r.start, 12u);
  for (int i = 0; i < 2; ++i) {  // the last figures stay
    r = buffers();
    EXPECT_EQ(r.position, 9u);
    EXPECT_EQ(r.start, 3u);
  }

  MEDIACMD drop;
  // The same value number, sent as a set instead of a get, notes a drop, with position as its
  // target.
  mediaCmdInit(&drop, ctSetValue, 0x10040, 20000);
  drop.position = 6;
  EXPECT_EQ(mfSetMode(&file, &drop), 0);
  uint32_t target = 0;
  EXPECT_EQ(mfTestLiveDrops(kLocator, &target), 1u);
  EXPECT_EQ(target, 6u);

  // Other values are not a stream's; an unserved locator opens nothing.
  MEDIACMD other;
  mediaCmdInit(&other, ctGetValue, 0x10040, 95);
  EXPECT_EQ(mfSetMode(&file, &other), -1);
  EXPECT_EQ(mfTestScriptLive("srt://nowhere:1", &a), -1);
  EXPECT_EQ(mfOpen("srt://nowhere:1", MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0), nullptr);
  // The source is withdrawn while the file is still open. The figures that would have repeated are
  // gone too, so the ask fails.
  mfTestServeLive(kLocator, nullptr);
  buffers();
  EXPECT_EQ(last, -1);
}

}  // namespace
