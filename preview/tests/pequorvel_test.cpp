// The engine: construction, open and close over generated files and served live sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errlog.h"
#include "hwboard_testing.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "pequorvel.h"
#include "testsupport.h"
#include "ymcfg.h"
#include "ympreview.h"

namespace {

using orlivex::test::makeTempDir;

std::string writeFixture(const std::string& name, const testmedia::ClipSpec& spec) {
  const std::string path = makeTempDir("pq") + "/" + name;
  const std::string error = testmedia::writeClip(path, spec);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. writeClip reports a
  // problem as text, so an empty string means success.
  EXPECT_EQ(error, "");
  return path;
}

// A stream the media layer serves as a live source for as long as the test runs.
class ServedStream {
 public:
  explicit ServedStream(const std::string& locator, uint32_t channels = 2) : locator_(locator) {
    MF_LIVESPEC spec{96, 32, 25, 1, testmedia::kFourcc2vuy, channels};
    EXPECT_EQ(mfTestServeLive(locator.c_str(), &spec), 0);
  }
  // A null spec ends the serving. In the table tests below this happens at the end of each row,
  // while the engine still has that stream open, so the next open also has to cope with a source
  // that has gone.
  ~ServedStream() { mfTestServeLive(locator_.c_str(), nullptr); }
  const std::string& locator() const { return locator_; }

 private:
  std::string locator_;
};

class Engine : public ::testing::Test {
 protected:
  // The simulated board keeps its state outside the fixture. Resetting it on both sides keeps call
  // counts and forced failures from leaking into another test.
  void SetUp() override { hwbTestReset(); }
  void TearDown() override { hwbTestReset(); }

  // Owner and flags are fixed; openArg is what the channel test varies. The cast is needed because
  // Open takes a char pointer that is not const.
  int open(CPEQuorvel& e, const std::string& locator, uint32_t openArg = 0xFFFFFFFFu) {
    return e.Open(1, const_cast<char*>(locator.c_str()), openArg, 0xFFFFFFFFu);
  }
};

TEST_F(Engine, ConstructionDefaults) {
  CPEQuorvel e(0x101);
  EXPECT_EQ(e.m_playMode, 0x101u);
  EXPECT_EQ(e.GetPreviewType(), 256);
  EXPECT_EQ(e.PreviewOpenFlags(), 0x40000100u);
  EXPECT_EQ(e.m_buffering, 1000u);
  EXPECT_STREQ(e.m_ownerTitle, "QuorvelPreview");
  EXPECT_EQ(e.m_videoMask, 1u);
  EXPECT_EQ(e.m_audioMask, 255u);
  EXPECT_EQ(e.m_hwState, 19u);
  EXPECT_EQ(e.m_seekFrame, -1);
  // One frame at 30000/1001 lasts about 33.4 ms, and the expected figure is 34, not the nearest
  // 33.
  EXPECT_EQ(e.m_msPerFrame, 34u);
  EXPECT_EQ(qelVideoWidth(e.m_video), 720u);
  EXPECT_EQ(e.m_video.bmi.biSizeImage, 1399680u);
  EXPECT_EQ(e.m_audio.wfx.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(e.m_srcAudioFourCC, MF_FOURCC('t', 'w', 'o', 's'));
  EXPECT_EQ(e.m_hwFourCC, MF_FOURCC('y', 'u', 'v', '2'));
  EXPECT_EQ(e.m_metaCmd.magic, MEDIACMD_MAGIC);
  EXPECT_EQ(e.m_metaCmd.speed, MEDIACMD_SPEED_NOT_GIVEN);
  // Starts at a value other than the expected one, so the 0 below shows that the call filled it
  // in.
  uint32_t topField = 99;
  EXPECT_EQ(ymCFGValueDword(-1, "QEL\\Advanced\\VGA", "TopField", &topField, 0), 0);  // written back
  EXPECT_EQ(topField, 0u);
}

TEST_F(Engine, OpenFlagsAndOwnerTitle) {
  CPEQuorvel e(1);
  const struct {
    uint32_t given, stored;
  } cases[] = {{0, 0x40000100u}, {0xFFFFFFFFu, 0x40000100u}, {0x600, 0x600}, {0x20000000u, 0x20000000u}};
  for (const auto& c : cases) {
    e.PreviewOpenFlags(c.given);
    EXPECT_EQ(e.PreviewOpenFlags(), c.stored) << std::hex << c.given;
  }
  e.SetOwnerTitle(const_cast<char*>("An owner title well past the room"));
  // 23 characters survive, which makes 24 bytes with the closing zero.
  EXPECT_STREQ(e.m_ownerTitle, "An owner title well pas");
  e.SetOwnerTitle(nullptr);
  EXPECT_STREQ(e.m_ownerTitle, "");
}

TEST_F(Engine, PerFrameMillisecondsGuardZero) {
  // The rate comes first and the scale second: 1000 / 25 is 40 ms. Half a frame a second would
  // last 2000 ms, but the floor of one frame a second holds the result at 1000.
  EXPECT_EQ(pePerFrameMs(25, 1), 40u);
  EXPECT_EQ(pePerFrameMs(25, 0), 34u);   // a zero scale takes 30000/1001
  EXPECT_EQ(pePerFrameMs(1, 2), 1000u);  // below one frame a second counts as one
  EXPECT_EQ(pePerFrameMs(0, 1), 1000u);
}

TEST_F(Engine, CloseOfAnEngineNeverOpened) {
  CPEQuorvel e(1);
  EXPECT_EQ(e.Close(), 0);
  EXPECT_EQ(e.m_hLoadThread, nullptr);
  EXPECT_EQ(e.m_media, nullptr);
  EXPECT_EQ(e.m_hw, nullptr);
  // The fixture has just reset the counter, so 0 shows that closing an unopened engine does not
  // touch the board.
  EXPECT_EQ(hwbTestCallCount(), 0u);
}

TEST_F(Engine, OpensAFileAndClosesIt) {
  testmedia::ClipSpec spec;
  spec.frames = 12;
  const std::string path = writeFixture("clip.mov", spec);
  CPEQuorvel e(1);
  // ASSERT stops the test here, since the checks below mean nothing without an open engine.
  ASSERT_EQ(open(e, path), 0);
  EXPECT_EQ(e.m_isOpen, 1);
  EXPECT_NE(e.m_media, nullptr);
  EXPECT_NE(e.m_reader, nullptr);
  EXPECT_NE(e.m_hw, nullptr);
  EXPECT_NE(e.m_hLoadThread, nullptr);
  EXPECT_NE(e.m_hDrawThread, nullptr);
  EXPECT_EQ(e.GetDuration(), 12u);
  EXPECT_EQ(e.SourceWidth(), 96u);
  EXPECT_EQ(e.SourceHeight(), 32u);
  EXPECT_EQ(e.m_isNetworkStream, 0u);
  EXPECT_EQ(e.m_isPlaylist, 0u);
  EXPECT_EQ(e.m_msPerFrame, 40u);
  EXPECT_EQ(e.m_clock.m_numerator, 1920u);  // 48 kHz at 25 fps
  EXPECT_EQ(e.m_clock.m_position, 1920u);   // the first frame counted
  EXPECT_GT(e.m_fileSize, 0u);

  char log[YM_MAX_PATH];
  ErrLogGetPath(log, sizeof(log));
  // The log is read while the engine is still open. The loop checks that each step left its line,
  // but not the order of the lines.
  const std::string text = orlivex::test::readFile(log);
  for (const char* line : {"dpO-Close old file = ", "dpO-MFOpen = ", "dpO-MFGetInfo = ",
                           "dpO-HwBoard Open = ", "dpO-HwBoardSet = ", "dpO-Open Finished = "})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  EXPECT_EQ(e.Close(), 0);
  EXPECT_EQ(e.m_isOpen, 0);
  EXPECT_EQ(e.m_hLoadThread, nullptr);
  EXPECT_EQ(e.m_hDrawThread, nullptr);
  EXPECT_EQ(e.m_media, nullptr);
  EXPECT_EQ(e.m_reader, nullptr);
  EXPECT_EQ(e.m_hw, nullptr);
  EXPECT_STREQ(e.SourceFileName(), path.c_str());  // kept until the next open
}

TEST_F(Engine, MissingFileFailsWithTheMediaError) {
  CPEQuorvel e(1);
  // Open returns an int while the error is an unsigned constant, so the result is cast before
  // comparing. The failed open must leave no media handle and no load thread behind, and Close
  // must still succeed.
  EXPECT_EQ(static_cast<uint32_t>(open(e, makeTempDir("pq") + "/none.mov")), CPEQuorvel::kErrMediaOpen);
  EXPECT_EQ(e.m_media, nullptr);
  EXPECT_EQ(e.m_hLoadThread, nullptr);
  EXPECT_EQ(e.Close(), 0);
}

TEST_F(Engine, BufferingByLocator) {
  const std::string file = writeFixture("plain.mov", testmedia::ClipSpec{});
  const struct {
    const char* locator;
    uint32_t buffering;
  } cases[] = {
      {"ndi://studio/cam1", 100},
      {"SRT://127.0.0.1:9000?mode=caller&buffering=500", 500},
      {"rtmp://127.0.0.1/live", 2000},
      {nullptr, 2000},  // a plain file keeps the figure of the previous open
      {"udp://127.0.0.1:5000&buffering=", 0},
      {"s2110://flow&buffering=70&other=1&BUFFERING=90", 90},
  };
  // One engine runs through the whole table, so the order of the rows matters: the plain file
  // expects 2000 because the rtmp row before it set that. The rows also show that the key is
  // matched without regard to case, that the last of several wins (70, then 90) and that an empty
  // value counts as 0.
  CPEQuorvel e(1);
  for (const auto& c : cases) {
    if (!c.locator) {
      ASSERT_EQ(open(e, file), 0);
      EXPECT_EQ(e.m_isNetworkStream, 0u);
    } else {
      ServedStream stream(c.locator);
      ASSERT_EQ(open(e, stream.locator()), 0) << c.locator;
      EXPECT_EQ(e.m_isNetworkStream, 1u);
    }
    EXPECT_EQ(e.m_buffering, c.buffering) << (c.locator ? c.locator : "plain file");
  }
  e.Close();
}

TEST_F(Engine, PlaylistByEditListName) {
  const struct {
    const char* locator;
    // The ending is matched in lower case alone, and an ampersand ahead of it keeps the locator
    // from counting as a playlist.
    uint32_t playlist;
  } cases[] = {{"ndi://cuts/clip.edl", 1}, {"ndi://cuts/clip.EDL", 0}, {"ndi://cuts/a&clip.edl", 0}};
  CPEQuorvel e(1);
  for (const auto& c : cases) {
    ServedStream stream(c.locator);
    ASSERT_EQ(open(e, stream.locator()), 0);
    EXPECT_EQ(e.m_isPlaylist, c.playlist) << c.locator;
  }
  e.Close();
}

TEST_F(Engine, MonoSourceCountsAsTwoChannels) {
  ServedStream stream("ndi://mono", 1);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, stream.locator()), 0);
  EXPECT_EQ(e.m_audio.wfx.nChannels, 2u);
  // One bit stands for each channel, so two channels give 3.
  EXPECT_EQ(e.m_audioMask, 3u);
  EXPECT_EQ(e.m_openAudioMask, 3u);
  e.Close();
}

// A file of the layer's own container keeps the time-code types it was given.
std::string writeTimecodedClip(uint32_t rate, uint32_t tcType) {
  const std::string path = makeTempDir("pq") + "/tc.oxm";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  EXPECT_NE(f, nullptr);
  // Leaves before the null handle is used. The failed check is already recorded, and the caller
  // still gets a path.
  if (!f) return path;
  QELGENERAL g{1, rate, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = 96;
  v.bmi.biHeight = 32;
  v.bmi.biCompression = v.fourcc = testmedia::kFourcc2vuy;
  v.scale = 1;
  v.rate = rate;
  QELTCINFO tc{tcType, tcType, tcType, MF_NO_TC, MF_NO_TC, MF_NO_TC};
  EXPECT_EQ(mfSetFileInfo(&f, 1, &g, &v, nullptr, &tc), MF_OK);
  // 2vuy packs two bytes to a pixel, so one picture is 96 * 32 * 2 = 6144 bytes.
  std::vector<uint8_t> picture(96 * 32 * 2, 0x80);
  for (int n = 0; n < 2; ++n) {
    testmedia::StackFrame rec;
    EXPECT_EQ(mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, rec.get(picture), nullptr, 0), MF_OK);
  }
  // Closed before the path is returned, so the engine opens a finished file.
  mfClose(&f);
  return path;
}

TEST_F(Engine, DoubleRateSourceCountsFramePairs) {
  const struct {
    uint32_t rate, tcType, reported;
  } cases[] = {{50, 8, 16}, {60, 2, 64}, {60, 4, 32}, {25, 8, 8}};
  for (const auto& c : cases) {
    // A new engine for each row, so no type can carry over from the row before.
    CPEQuorvel e(1);
    ASSERT_EQ(open(e, writeTimecodedClip(c.rate, c.tcType)), 0);
    EXPECT_EQ(e.m_tcType, c.reported) << c.rate << " fps, type " << c.tcType;
    EXPECT_EQ(e.m_tcTypeLTC, c.reported);
    EXPECT_EQ(e.m_tcTypeVITC, c.reported);
    e.Close();
  }
}

// Counts over the whole log, which may hold lines from earlier opens. Callers therefore compare
// two counts and do not rely on the number itself.
size_t logCount(const char* line) {
  char log[YM_MAX_PATH];
  ErrLogGetPath(log, sizeof(log));
  const std::string text = orlivex::test::readFile(log);
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST_F(Engine, ChannelIsKeptWhileMasksAndFlagsStay) {
  testmedia::ClipSpec stereo, fourChannels;
  fourChannels.pairs = 2;
  const std::string a = writeFixture("a.mov", stereo);
  const std::string b = writeFixture("b.mov", stereo);
  const std::string c = writeFixture("c.mov", fourChannels);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, a), 0);
  ASSERT_NE(e.m_hw, nullptr);
  // Taken after the first open, so the checks below count just the closes made by the later ones.
  // The second stereo file adds none, the four-channel file adds one because the audio mask grows
  // to 15, and the changed open argument adds another.
  const size_t closes = logCount("dpO-HwBoardClose = ");
  ASSERT_EQ(open(e, b), 0);
  EXPECT_EQ(logCount("dpO-HwBoardClose = "), closes);
  ASSERT_EQ(open(e, c), 0);
  EXPECT_EQ(logCount("dpO-HwBoardClose = "), closes + 1);
  EXPECT_EQ(e.m_openAudioMask, 15u);
  ASSERT_EQ(open(e, c, 0x40000000u), 0);  // other open flags
  EXPECT_EQ(logCount("dpO-HwBoardClose = "), closes + 2);
  EXPECT_NE(e.m_hw, nullptr);
  e.Close();
}

TEST_F(Engine, OpenWithoutAChannelStillSucceeds) {
  const std::string path = writeFixture("clip.mov", testmedia::ClipSpec{});
  // Makes the next board open fail. The engine must still open the media and start its load
  // thread, with m_hw left null.
  hwbTestFailOpens(1);
  CPEQuorvel e(1);
  ASSERT_EQ(open(e, path), 0);
  EXPECT_EQ(e.m_hw, nullptr);
  EXPECT_EQ(e.m_isOpen, 1);
  EXPECT_NE(e.m_hLoadThread, nullptr);
  // Close has to end a load thread that runs without a channel, so the time it takes is checked as
  // well as its result.
  const uint64_t before = ymOSGetMs();
  EXPECT_EQ(e.Close(), 0);
  EXPECT_LT(ymOSGetMs() - before, 12000u);  // well inside the load thread's polls
  EXPECT_EQ(e.m_hLoadThread, nullptr);
}

TEST_F(Engine, ReopenThroughThePreviewFunctionsKeepsTheHandle) {
  const std::string a = writeFixture("a.mov", testmedia::ClipSpec{});
  testmedia::ClipSpec longer;
  longer.frames = 20;
  const std::string b = writeFixture("b.mov", longer);
  // Widens byte by byte, which is correct as long as the temporary path is plain ASCII.
  const std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
  HPREVIEW engine = nullptr;
  ASSERT_EQ(YMPreview_Open(wa.c_str(), 5, 1, 0xFFFFFFFFu, &engine), 0);
  ASSERT_NE(engine, nullptr);
  // Kept to show that the second open returns the same engine. That is the reopen path of
  // dprevOpen, which needs gdwCloseBeforeOpen to be 0.
  HPREVIEW first = engine;
  EXPECT_EQ(YMPreview_Duration(engine), 10);
  ASSERT_EQ(YMPreview_Open(wb.c_str(), 5, 1, 0xFFFFFFFFu, &engine), 0);
  EXPECT_EQ(engine, first);
  EXPECT_EQ(YMPreview_Duration(engine), 20);
  char name[YM_MAX_PATH];
  EXPECT_EQ(YMPreview_SourceFileName(engine, name), 0);
  EXPECT_EQ(std::string(name), b);
  // The engine is closed before dprevQuit, which keeps no list of engines and would not close this
  // one. dprevQuit then undoes the dprevInit made by YMPreview_Open.
  EXPECT_EQ(YMPreview_Close(engine), 0);
  dprevQuit();
}

TEST_F(Engine, LongWideLocatorConvertsInsideItsRoom) {
  std::wstring locator = L"/tmp/";
  // Each of these characters takes four bytes in UTF-8, so the whole text would need 5 + 16384
  // bytes against the 8192 provided. It also exceeds the limit of 4096 characters by five. The
  // conversion has to stop within its buffer, and the open then fails and leaves a null handle.
  locator.append(4096, wchar_t(0x1F3AC));
  HPREVIEW engine = nullptr;
  EXPECT_EQ(YMPreview_Open(locator.c_str(), 0, 1, 0, &engine), -1);
  EXPECT_EQ(engine, nullptr);
  dprevQuit();
}

}  // namespace
