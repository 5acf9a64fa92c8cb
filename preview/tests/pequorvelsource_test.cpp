// The engine's source, metadata, clip and picture queries.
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
using orlivex::test::readFile;

std::string writeFixture(const std::string& dir, int width, int height, int frames = 2) {
  testmedia::ClipSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  const std::string path = dir + "/clip.mov";
  EXPECT_EQ(testmedia::writeClip(path, spec), "");
  return path;
}

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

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
  EXPECT_EQ(e.SourceWidth(), 1024u);
  const std::string bmp = dir_ + "/frame.bmp";
  ASSERT_EQ(e.SaveCurFrame(const_cast<char*>(bmp.c_str()), 0), 0);
  const std::string file = readFile(bmp);
  ASSERT_EQ(file.size(), 54u + 720u * 576u * 4u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(le32(file, 2), file.size());
  EXPECT_EQ(le32(file, 10), 54u);
  EXPECT_EQ(le32(file, 18), 720u);
  EXPECT_EQ(le32(file, 22), 576u);
  EXPECT_EQ(le32(file, 34), 720u * 576u * 4u);
  // Rows go bottom up: the black stamp of the picture's top lines ends the file.
  const auto pixel = [&](uint32_t row, uint32_t x) { return le32(file, 54 + (size_t(row) * 720 + x) * 4) & 0xFFFFFFu; };
  EXPECT_LT(pixel(575, 3) & 0xFF, 40u);
  EXPECT_LT(pixel(575, 3) >> 8 & 0xFF, 40u);
  EXPECT_NE(pixel(0, 3), pixel(575, 3));

  const std::string unwritable = dir_ + "/missing/frame.bmp";
  EXPECT_EQ(e.SaveCurFrame(const_cast<char*>(unwritable.c_str()), 0), 253);
  EXPECT_EQ(e.SaveCurFrame(const_cast<char*>(bmp.c_str()), 99), -1);  // no such frame
  e.Close();
}

TEST_F(Source, DisplayWidthByAspectCode) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 720, 486)), 0);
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
  hwbTestFailOpens(1);  // the engine's own frame information stands
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  unsigned char data[1024];
  unsigned length = 0;
  const struct {
    uint32_t bytes;
    int answer;
  } cases[] = {{0, -1}, {1, 0}, {1024, 0}, {1025, -1}, {8192, -1}};
  for (const auto& c : cases) {
    e.m_frameInfo.extBytes = c.bytes;
    length = 77;
    EXPECT_EQ(e.GetCurExtendedDATA(data, &length), c.answer) << c.bytes;
    EXPECT_EQ(length, c.answer == 0 ? c.bytes : 77u);
  }
  e.Close();
}

TEST_F(Source, EngineMetadataAnswers) {
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, writeFixture(dir_, 96, 32)), 0);
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-1)), "25.0");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-12)), "HwBoard");
  EXPECT_EQ(e.SourceMetaDataDWORD(static_cast<unsigned>(-1)), 0xFFFFFFFFu);
  e.m_convertVideo = 0;
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "RGBA Standard");
  e.m_convertVideo = 0xFFFFFFFFu;
  e.m_hwFourCC = MF_FOURCC('v', '2', '1', '0');
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "Realtime [v210(012v)]");
  e.m_hwFourCC = 0x12345678;
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-13)), "Realtime-Unknown");
  EXPECT_EQ(e.SourceFrameType(), 512u);
  EXPECT_EQ(e.SourceVideoChannels(), 1u);
  e.Close();
}

}  // namespace
