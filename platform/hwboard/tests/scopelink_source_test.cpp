// Frames from a host plug-in through the scope link, as the layer reads them on boards 15 and 17.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "assim_testhost.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "scopelink.h"
#include "scopelink_source.h"
#include "shm_names.h"

namespace {

struct Ycc {
  uint16_t y, cb, cr;
};
// 75% bars, BT.709 narrow range, left to right.
const Ycc kBars[8] = {{721, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                      {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, {64, 512, 512}};

// Middle pixel of each bar, on an even column so its chroma belongs to it alone.
uint32_t barCentre(uint32_t bar, uint32_t width) { return ((2 * bar + 1) * width / 16) & ~1u; }

TEST(ScopeLinkDecode, BarsComeOutAsTheirCodeValues) {
  struct Case {
    const char* name;
    uint32_t fourcc;
    int width, height;
    int tolerance;  // R10k goes through RGB, so chroma may move by a code
  } cases[] = {
      {"v210 padded lines", scopelink::kFourccV210, 1280, 4, 0},
      {"v210 width not a multiple of six", scopelink::kFourccV210, 1366, 2, 0},
      {"R10k", scopelink::kFourccR10k, 640, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.fourcc == scopelink::kFourccV210 ? assimhost::MakeBarsV210(c.width, c.height)
                                                                    : assimhost::MakeBarsR10k(c.width, c.height);
    hwb::Frame f;
    ASSERT_TRUE(hwb::decodeLinkPicture(c.fourcc, c.width, c.height, bytes.data(), bytes.size(), f));
    ASSERT_EQ(f.width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(f.height, static_cast<uint32_t>(c.height));
    for (uint32_t bar = 0; bar < 8; ++bar) {
      const uint32_t x = barCentre(bar, f.width), row = f.height - 1;
      EXPECT_NEAR(f.y[row * f.width + x], kBars[bar].y, c.tolerance) << "bar " << bar;
      EXPECT_NEAR(f.cb[row * (f.width / 2) + x / 2], kBars[bar].cb, c.tolerance) << "bar " << bar;
      EXPECT_NEAR(f.cr[row * (f.width / 2) + x / 2], kBars[bar].cr, c.tolerance) << "bar " << bar;
    }
  }
}

TEST(ScopeLinkDecode, EightBitPairsAreScaledToTenBits) {
  const uint8_t line[8] = {0x80, 0x10, 0x90, 0xEB, 0x40, 0x20, 0xC0, 0x30};  // Cb Y Cr Y, twice
  hwb::Frame f;
  ASSERT_TRUE(hwb::decodeLinkPicture(scopelink::kFourccYuv2, 4, 1, line, sizeof line, f));
  EXPECT_EQ(f.y, (std::vector<uint16_t>{0x40, 0x3AC, 0x80, 0xC0}));
  EXPECT_EQ(f.cb, (std::vector<uint16_t>{0x200, 0x100}));
  EXPECT_EQ(f.cr, (std::vector<uint16_t>{0x240, 0x300}));
}

TEST(ScopeLinkDecode, RefusesUnknownLayoutsAndShortBuffers) {
  std::vector<uint8_t> bytes(1920 * 4 * 2);
  hwb::Frame f;
  EXPECT_FALSE(hwb::decodeLinkPicture(scopelink::kFourccOther, 1920, 2, bytes.data(), bytes.size(), f));
  EXPECT_FALSE(hwb::decodeLinkPicture(scopelink::kFourccR10k, 1920, 3, bytes.data(), bytes.size(), f));
  EXPECT_FALSE(hwb::decodeLinkPicture(scopelink::kFourccV210, 0, 2, bytes.data(), bytes.size(), f));
  EXPECT_FALSE(hwb::decodeLinkPicture(scopelink::kFourccV210, 1920, 0, bytes.data(), bytes.size(), f));
}

TEST(ScopeLinkDecode, AudioSampleSizes) {
  struct Case {
    uint32_t bits;
    std::vector<uint8_t> bytes;
    std::vector<float> expected;
  } cases[] = {
      {16, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
      {24, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}, {0.5f, -1.0f}},
      {32, {0x00, 0x00, 0x00, 0x40}, {0.5f}},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    ASSERT_TRUE(hwb::appendLinkAudio(c.bytes.data(), c.bytes.size(), c.bits, out)) << c.bits;
    EXPECT_EQ(out, c.expected) << c.bits;
  }
  std::vector<float> out;
  EXPECT_FALSE(hwb::appendLinkAudio(cases[0].bytes.data(), 4, 8, out));
}

// Host -> plug-in -> segment -> layer on a board-17 style name.
class ScopeLinkBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string(scopelink::kNamePrefix) + scopelink_test::UniqueName("Assimilate");
    ASSERT_TRUE(host_.Load(QUORVELVANTRY_PATH, name_)) << host_.Error();
    ASSERT_TRUE(host_.Configure(1, kAssimPixelFormatYuv10_422)) << host_.Error();  // 1920x1080
  }
  void TearDown() override {
    if (channel_) avClose(&channel_);
    host_.Unload();
    scopelink_test::RemoveName(name_);
  }

  void play(uint64_t n) {
    assimhost::TestFrame frame;
    ASSERT_TRUE(assimhost::MakeBarsFrame(frame, 1920, 1080, kAssimPixelFormatYuv10_422, n, 60));
    ASSERT_TRUE(host_.Play(frame));
  }

  // Plays frames until the layer shows one of the expected size, for at most a minute.
  bool waitForPicture(FRAME_INFO& info) {
    for (int i = 0; i < 3000; ++i) {
      play(static_cast<uint64_t>(i));
      memset(&info, 0, sizeof info);
      if (avFrame(channel_, 0, 1, &info, nullptr) >= 0 && info.width == 1920) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string name_;
  assimhost::TestHost host_;
  HWBHANDLE channel_ = nullptr;
};

// The input chosen before the host writes: no signal at first, the picture once a
// writer comes.
TEST_F(ScopeLinkBoard, AnInputChosenBeforeItsWriterShowsThePictureOnceFramesCome) {
  host_.Unload();  // no host yet: no segment
  ASSERT_FALSE(scopelink_test::NameExists(name_));
  channel_ = avOpen(0, 0, 0x1700, name_.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(channel_, nullptr);
  FRAME_INFO info;
  memset(&info, 0, sizeof info);
  EXPECT_TRUE(avFrame(channel_, 0, 1, &info, nullptr) < 0 || info.width == 0);
  ASSERT_TRUE(host_.Load(QUORVELVANTRY_PATH, name_)) << host_.Error();
  ASSERT_TRUE(host_.Configure(1, kAssimPixelFormatYuv10_422)) << host_.Error();
  ASSERT_TRUE(waitForPicture(info));
  EXPECT_EQ(info.height, 1080u);
}

TEST_F(ScopeLinkBoard, TheLayerShowsTheHostsFrameSizeAndPixelValues) {
  play(0);  // the segment exists once the device has written
  channel_ = avOpen(0, 0, 0x1700, name_.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(channel_, nullptr);

  FRAME_INFO info;
  ASSERT_TRUE(waitForPicture(info));
  EXPECT_EQ(info.height, 1080u);

  // One whole line of sample words (Cb Y Cr Y) from the middle of the picture.
  const uint32_t lineWords = 1920 * 2;
  std::vector<uint8_t> block(MEDIACMD_HEADER_SIZE + lineWords * 2);
  auto* rec = reinterpret_cast<MEDIACMD*>(block.data());
  mediaCmdInit(rec, ctGetValue, cmdflagCmdAlt | cmdflagMasks, 64012);
  // mediaCmdInit writes a standard record: the block is large enough for it.
  ASSERT_GE(block.size(), sizeof(MEDIACMD));
  rec->size = static_cast<uint32_t>(block.size());
  rec->infoMask = 1920;
  rec->position = 0;
  rec->start = 540;
  rec->end = 541;
  ASSERT_EQ(avSetMode(&channel_, rec), 1);

  std::vector<uint16_t> words(lineWords);
  memcpy(words.data(), rec->data, lineWords * 2);
  for (uint32_t bar = 0; bar < 8; ++bar) {
    const uint32_t x = barCentre(bar, 1920);
    EXPECT_EQ(words[2 * x], kBars[bar].cb) << "bar " << bar;
    EXPECT_EQ(words[2 * x + 1], kBars[bar].y) << "bar " << bar;
    EXPECT_EQ(words[2 * x + 2], kBars[bar].cr) << "bar " << bar;
  }
}

TEST_F(ScopeLinkBoard, AWriterThatStopsIsNoSignal) {
  play(0);
  channel_ = avOpen(0, 0, 0x1700, name_.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(channel_, nullptr);
  FRAME_INFO info;
  ASSERT_TRUE(waitForPicture(info));

  host_.Unload();  // the device goes away and removes its segment
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    memset(&info, 0, sizeof info);
    gone = avFrame(channel_, 0, 1, &info, nullptr) < 0 || info.width == 0;
  }
  EXPECT_TRUE(gone) << "the layer still shows a picture after the writer went away";
}

}  // namespace
