// The base class's default bodies, through a small engine that only says what it is.
#include <gtest/gtest.h>

#include <string>

#include "previewengine.h"
#include "testsupport.h"

namespace {

// The overrides return plain public fields or record the call, so a test changes the source
// between two calls and reads back what the base class did. Methods not overridden here run the
// base class's own bodies.
class StubEngine : public CPreviewEngine {
 public:
  int GetPreviewType() override { return 7; }
  // Counts the call, then runs the base Close as well; the Open test relies on that to see the
  // file name and owner cleared.
  int Close() override {
    ++closes;
    return CPreviewEngine::Close();
  }
  void DrawBlackFrame() override { ++blackFrames; }
  // The fixed 5 lets a test tell that a caller passes Seek's answer through, rather than making up
  // its own.
  int Seek(unsigned frame) override {
    seekedTo = frame;
    return 5;
  }
  int GetCurPosition() override { return position; }
  int GetCurTcType(unsigned) override { return tcType; }
  unsigned SourceRate() override { return rate; }
  unsigned SourceScale() override { return scale; }

  int closes = 0, blackFrames = 0, position = 0, tcType = 8;
  // 30000 / 1001 gives about 29.97 frames a second, the default until a test sets another rate.
  unsigned seekedTo = 0, rate = 30000, scale = 1001;
};

TEST(PreviewEngineBase, FreshFieldsAndFixedAnswers) {
  StubEngine e;
  EXPECT_EQ(e.m_fileName, nullptr);
  EXPECT_EQ(e.m_playMode, 0xFFFFFFFFu);
  EXPECT_EQ(e.SourceHeight(), 120u);
  EXPECT_EQ(e.SourceWidth(), 180u);
  EXPECT_EQ(e.GetDuration(), 1u);
  EXPECT_EQ(e.GetPlayMode(), 1);
  EXPECT_EQ(e.SetPlayMode(1), 0);
  EXPECT_EQ(e.SetPlayMode(2), -1);
  EXPECT_EQ(e.SetReadMode(0xFFFFFFFFu), 0);
  EXPECT_EQ(e.SetReadMode(0), -1);
  EXPECT_EQ(e.UsingPreviewWnd(), 1);
  e.m_hardwareFound = 1;
  EXPECT_EQ(e.UsingPreviewWnd(), 0);
  long count = 0;
  EXPECT_EQ(e.SourceAudioChannels(&count), 3u);
  EXPECT_EQ(count, 3);
  // Starts at 9 so that the 0 below proves the failing call wrote it; the text buffer is prefilled
  // for the same reason.
  unsigned size = 9;
  EXPECT_EQ(e.GetCurExtendedDATA(nullptr, &size), -1);
  EXPECT_EQ(size, 0u);
  char text[8] = "xyz";
  EXPECT_EQ(e.GetCurIRIG(text), -1);
  EXPECT_STREQ(text, "");
  EXPECT_DOUBLE_EQ(e.GetCurSpeed(), 0.0);  // GetCurState answers -1
}

TEST(PreviewEngineBase, LastFrameOfTheFrameCount) {
  // A count of 0 must not wrap to 0xFFFFFFFF when one is taken off, and the count 0xFFFFFFFF also
  // gives 0 instead of 0xFFFFFFFE.
  const struct { uint32_t frames, last; } cases[] = {{0, 0}, {0xFFFFFFFFu, 0}, {100, 99}, {1, 0}};
  for (const auto& c : cases) {
    StubEngine e;
    e.m_frameCount = c.frames;
    EXPECT_EQ(e.GetLastFrame(), c.last) << c.frames;
  }
}

TEST(PreviewEngineBase, InAndOutPoints) {
  StubEngine e;
  // 0xFFFFFFFF asks for the point without changing it; other values here set it and come back as
  // the answer. Before a set, In answers 0 and Out answers 0xFFFFFFFF.
  EXPECT_EQ(e.In(0xFFFFFFFFu), 0u);
  EXPECT_EQ(e.Out(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(e.In(25), 25u);
  EXPECT_EQ(e.In(0xFFFFFFFFu), 25u);
  EXPECT_EQ(e.Out(90), 90u);
  EXPECT_EQ(e.Out(0xFFFFFFFFu), 90u);
}

TEST(PreviewEngineBase, PlayModesSupported) {
  // In these cases a higher bit passes only together with 0x100: 0x1000101 is supported, 0x1000001
  // is not. Low digit 2 fails with or without 0x100.
  const struct {
    unsigned mode;
    int supported;
  } cases[] = {{1, 1},          {0x101, 1}, {0x1000101, 1}, {0x1000001, 0},
               {0x10000001, 0}, {2, 0},     {0x102, 0},     {0x10000101, 1}};
  StubEngine e;
  for (const auto& c : cases) EXPECT_EQ(e.GetPlayModeSupported(c.mode), c.supported) << std::hex << c.mode;
}

TEST(PreviewEngineBase, MetadataNamesAndRanges) {
  StubEngine e;
  EXPECT_STREQ(e.MetaDataIDToString(0), "FileName");
  EXPECT_STREQ(e.MetaDataIDToString(99), "TimeCode");
  // The second id range lies 4011 above the first: 4110 - 4011 = 99 and 4158 - 4011 = 147, so each
  // pair shares a name.
  EXPECT_STREQ(e.MetaDataIDToString(4110), "TimeCode");
  EXPECT_STREQ(e.MetaDataIDToString(4096), "XML_MediaInfo");
  EXPECT_STREQ(e.MetaDataIDToString(86), "NotUsed_87");
  EXPECT_STREQ(e.MetaDataIDToString(147), "NumericNotUsed_49");
  EXPECT_STREQ(e.MetaDataIDToString(4158), "NumericNotUsed_49");
  // One past the end of both ranges, then one before the second: each gives null, so a caller must
  // check before using the name.
  EXPECT_EQ(e.MetaDataIDToString(148), nullptr);
  EXPECT_EQ(e.MetaDataIDToString(4159), nullptr);
  EXPECT_EQ(e.MetaDataIDToString(4095), nullptr);
  EXPECT_EQ(e.MetaDataIDIsString(83), 1);
  EXPECT_EQ(e.MetaDataIDIsString(84), 0);
  // 4096 has a name but is no DWORD; the checks sit on both edges, 4097 and 65570 inside, 65571
  // outside.
  EXPECT_EQ(e.MetaDataIDIsDWORD(4096), 0);
  EXPECT_EQ(e.MetaDataIDIsDWORD(4097), 1);
  EXPECT_EQ(e.MetaDataIDIsDWORD(65570), 1);
  EXPECT_EQ(e.MetaDataIDIsDWORD(65571), 0);
}

TEST(PreviewEngineBase, MetadataTextsOfTheEngineIds) {
  StubEngine e;
  // The engine's own ids are negative numbers passed as unsigned, hence the casts.
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-1)), "29.97");
  e.rate = 25;
  e.scale = 1;
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-1)), "25.0");
  e.scale = 0;  // no rate at all
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-1)), "0.0");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-25)), "Load=NotAvailable");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-16)), "-1");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-12)), "Base-Unknown");
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-8)), "-1");  // TargetHeight
  EXPECT_STREQ(e.SourceMetaDataString(static_cast<unsigned>(-2)), "0");   // GetCurTC(0)
  EXPECT_EQ(e.SourceMetaDataString(static_cast<unsigned>(-10)), nullptr);
  EXPECT_EQ(e.SourceMetaDataString(5), nullptr);
}

TEST(PreviewEngineBase, AverageBitRate) {
  // The first row: 250 frames at 25 a second last 10 s, and 10,240,000 x 8 / 10 / 1024 = 8000.
  // With no bytes or no frames the answer is -1.
  const struct {
    uint64_t bytes;
    uint32_t frames, rate, scale;
    int tcType, kbits;
  } cases[] = {
      {10240000, 250, 25, 1, 8, 8000},
      {1000000, 10, 25, 1, 8, 15625},  // shorter than a second: counted twice over one second
      {6000000, 500, 60000, 1001, 32, 5619},
      {6000000, 500, 60000, 1001, 4, 2809},  // a frame-rate time code halves the rate
      {0, 500, 25, 1, 8, -1},
      {1000, 0, 25, 1, 8, -1},
  };
  for (const auto& c : cases) {
    StubEngine e;
    e.m_fileSize = c.bytes;
    e.m_frameCount = c.frames;
    e.rate = c.rate;
    e.scale = c.scale;
    e.tcType = c.tcType;
    EXPECT_EQ(e.SourceBitRate(), c.kbits) << c.bytes << " bytes, " << c.frames << " frames";
    // Asking twice shows that the doubling for a short clip and the halving of the rate stay local
    // to the call and do not pile up in the fields.
    EXPECT_EQ(e.SourceBitRate(), c.kbits) << "asked again";
    EXPECT_EQ(e.m_fileSize, c.bytes);
  }
}

// Leaves 7,594,000 bytes, which over 10 s make 5932 after the cast drops the fraction, against
// 8000 for the whole file.
TEST(PreviewEngineBase, AudioBitRateTakesTheSoundOut) {
  StubEngine e;
  e.m_fileSize = 10240000;
  e.m_frameCount = 250;
  e.rate = 25;
  e.scale = 1;
  // 44,100 Hz x 3 channels x 2 bytes over 10 s = 2,646,000 bytes of sound.
  EXPECT_EQ(e.SourceAudioBitRate(), static_cast<int>((10240000.0 - 2646000.0) * 8 / 10 / 1024));
}

TEST(PreviewEngineBase, SeekRelativeAndRefreshGoThroughSeek) {
  StubEngine e;
  e.position = 10;
  // 10 - 3 = 7 is the frame sought, and the 5 is the stub's Seek answering.
  EXPECT_EQ(e.SeekRelative(-3), 5);
  EXPECT_EQ(e.seekedTo, 7u);
  e.position = 0;
  e.SeekRelative(-1);
  EXPECT_EQ(e.seekedTo, 0xFFFFFFFFu);  // a 32-bit sum
  e.position = 42;
  e.Refresh();
  EXPECT_EQ(e.seekedTo, 42u);
}

TEST(PreviewEngineBase, OpenKeepsTheLocatorAndSize) {
  const std::string dir = orlivex::test::makeTempDir("pe");
  const std::string path = dir + "/clip.mov";
  // The contents are no real movie: the base Open needs only the path and the file's size.
  ASSERT_TRUE(orlivex::test::writeFile(path, std::string(1234, 'x')));
  StubEngine e;
  ASSERT_EQ(e.Open(77, const_cast<char*>(path.c_str()), 5, 0), 0);
  EXPECT_STREQ(e.SourceFileName(), path.c_str());
  EXPECT_EQ(e.m_owner, 77u);
  EXPECT_EQ(e.m_openArg, 5u);
  EXPECT_EQ(e.m_fileSize, 1234u);
  EXPECT_EQ(e.blackFrames, 1);
  // The first open draws black once and clears this flag, which is why the count stays at 1 after
  // the second open.
  EXPECT_EQ(e.m_drawBlackFrame, 0);
  EXPECT_EQ(e.closes, 0);

  // A second open closes the first; a stream keeps the size it had; a missing file fails
  // and still holds its name.
  ASSERT_EQ(e.Open(78, const_cast<char*>("srt://127.0.0.1:9000"), 0, 0), 0);
  EXPECT_EQ(e.closes, 1);
  EXPECT_EQ(e.blackFrames, 1);
  EXPECT_EQ(e.m_fileSize, 1234u);
  const std::string missing = dir + "/missing.mov";
  EXPECT_EQ(e.Open(79, const_cast<char*>(missing.c_str()), 0, 0), -1);
  // The failing open has already closed the stream before it, so the earlier source is gone even
  // though nothing new opened.
  EXPECT_EQ(e.closes, 2);
  EXPECT_STREQ(e.SourceFileName(), missing.c_str());
  EXPECT_EQ(e.Close(), 0);
  EXPECT_EQ(e.SourceFileName(), nullptr);
  EXPECT_EQ(e.m_owner, 0u);
}

}  // namespace
