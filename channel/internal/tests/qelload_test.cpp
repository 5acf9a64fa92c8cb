// Frame loading: a fixture clip read into the hardware layer's play queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "audioproc.h"
#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "qelint.h"

using namespace inttest;

namespace {

// A channel over a fixture clip and a hardware channel on the stepped clock; its waits
// are recorded instead of slept.
class LoadChannel : public CMediaChannel {
 public:
  // Builds a channel that can load frames without going through intOpen, so tests call the load
  // methods directly on their own thread. The hardware layer is reset and its clock set to 100000
  // ms before the hardware channel is opened; expected times in the tests count from that value.
  explicit LoadChannel(testmedia::ClipSpec spec = clipSpec()) {
    static int next = 4000;
    hwbTestReset();
    hwbTestUseSteppedClock(100000);
    // Each instance takes a new number, so the state left by one test's channel is not picked up
    // by the next.
    m_pSyncWait = syncwaitGet(next++);
    m_ownSyncWait = true;
    m_dir = orlivex::test::makeTempDir("load");
    m_path = m_dir + "/bars.mov";
    // The result is kept rather than asserted here, because gtest's fatal assertions cannot be
    // used in a constructor. The tests assert on it before they rely on the clip.
    m_written = testmedia::writeClip(m_path, spec);
    m_hCurrentFile = mfOpen(m_path.c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, 0);
    m_hHardware = avOpen(1, 3, 30, nullptr, nullptr, nullptr, nullptr);
    avGetInfo(&m_hHardware, 1, 1, &m_hwInfo);
    m_videoMask = 1;
    m_audioMask = 0;
    m_infoMask = 0;
    m_signalFormat = 30;
    m_overlapped = false;
    m_counter.SetRange(0, spec.frames);
    m_cmdReady = true;
  }
  // The stepped clock is global to the hardware layer, so the real one is put back last, after the
  // hardware channel and the file are closed.
  ~LoadChannel() override {
    m_cmdReady = false;
    if (m_hHardware) avClose(&m_hHardware);
    if (m_hCurrentFile) mfClose(&m_hCurrentFile);
    hwbTestUseRealClock();
  }
  static testmedia::ClipSpec clipSpec() {
    testmedia::ClipSpec s;
    // Positions in the tests build on this length: 23 is the last frame, 24 the exclusive end, and
    // 30 lies past the clip.
    s.frames = 24;
    return s;
  }
  void setState(uint32_t command, uint32_t flags, uint32_t position, int32_t speed = 0, uint32_t start = 0,
                uint32_t end = 0) {
    setChannelState(*this, command, flags, position, speed, start, end);
  }
  int videoQueued() { return avBufsInPlayQ(&m_hHardware, 1, 1); }
  int audioQueued() { return avBufsInPlayQ(&m_hHardware, 3, 0); }
  // Sets the hardware playing and lets its clock show everything queued.
  std::vector<HWB_PLAYED> playOut() {
    // Drains the queues, so queue lengths have to be checked before this call. The 200 steps of 40
    // ms cover 8 seconds of stepped time, and the result lists pictures and sounds together in the
    // order the hardware layer recorded them.
    MEDIACMD play;
    mediaCmdInit(&play, ctPlay, 0);
    m_toHw(&play);
    for (int i = 0; i < 200; ++i) hwbTestAdvanceMs(40);
    std::vector<HWB_PLAYED> out;
    for (uint32_t i = 0; i < hwbTestPlayedCount(); ++i) {
      HWB_PLAYED p{};
      if (hwbTestPlayedGet(i, &p) == 0) out.push_back(p);
    }
    return out;
  }

  using CMediaChannel::m_restartClock;
  std::string m_dir, m_path, m_written;
  std::vector<uint32_t> sleeps;
  std::vector<std::vector<uint8_t>> putAudio, putVideo;  // data of every buffer offered

 protected:
  // Copies the data before passing the frame on, because the base call takes a pointer to the
  // caller's frame pointer and the buffer may no longer be theirs afterwards. Offers that the
  // hardware refuses are recorded as well.
  int m_putPlay(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed) override {
    (video ? putVideo : putAudio).emplace_back((*frame)->pData, (*frame)->pData + (*frame)->qwBytes);
    return CMediaChannel::m_putPlay(channels, video, frame, speed);
  }
  // Returning at once keeps the retry paths fast, while the number of entries still tells how
  // often the channel wanted to wait.
  int m_sleepMs(uint32_t ms) override {
    sleeps.push_back(ms);
    return 0;
  }
};

}  // namespace

// One load step is run per case and the length of the video queue is the measure. With a
// configured load of 5, normal speed fills all five, 0.6x loads three and 0.4x one. Application 64
// gets a single frame even at normal speed.
TEST(LoadStep, FramesPerStepBySpeedRateAndApplication) {
  struct Case {
    const char* name;
    int32_t speed;
    uint32_t appId;
    uint32_t signalFormat;
    int32_t position;
    int loaded;
  } cases[] = {
      {"0.4x", 26208, 0, 30, 0, 1},
      {"0.6x", 39312, 0, 30, 0, 3},
      {"1x", MEDIACMD_SPEED_NORMAL, 0, 30, 0, 5},
      {"1x application 64", MEDIACMD_SPEED_NORMAL, 64, 30, 0, 1},
      {"59.94 at 10 one frame", 26208, 0, 59, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ASSERT_NE(ch.m_hCurrentFile, nullptr);
    ASSERT_NE(ch.m_hHardware, nullptr);
    // The load size goes through the settings store and m_accessReg, so the case also covers the
    // reading of the setting.
    setDword(ch.m_configKey, "DefaultFrameLoad", 5);
    ch.m_accessReg(0, 0);
    EXPECT_EQ(ch.m_frameLoad, 5u);
    ch.m_applicationId = c.appId;
    ch.m_signalFormat = c.signalFormat;
    ch.setState(ctPlay, cmdflagSpeed, static_cast<uint32_t>(c.position), c.speed, 0, 24);
    ch.m_counter.SetSpeed(c.speed);
    ch.m_counter.SetTC(c.position);
    EXPECT_EQ(ch.m_qelThreadLoadFrames(&ch.m_counter), 0);
    EXPECT_EQ(ch.videoQueued(), c.loaded);
  }
}

// Against a normal speed of 65520, 98280 is 1.5x and 163800 is 2.5x. At 1.5x the counter passes
// over some frames, which are still queued as pictures to keep motion smooth; at 2.5x they are
// left out altogether.
TEST(LoadStep, SkippedFramesGetPictureButNoSoundAtOneAndAHalfAndNothingFaster) {
  struct Case {
    int32_t speed;
    bool filled;
  } cases[] = {{98280, true}, {163800, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_audioMask = 3;
    ch.m_frameLoad = 4;
    ch.setState(ctPlay, cmdflagSpeed, 0, c.speed, 0, 24);
    ch.m_counter.SetSpeed(c.speed);
    ch.m_counter.SetTC(0);
    ch.m_qelThreadLoadFrames(&ch.m_counter);
    const int32_t reached = ch.m_counter.GetTC();
    std::vector<HWB_PLAYED> played = ch.playOut();
    std::set<uint32_t> pictures, sounds;
    std::vector<int32_t> fillSpeeds;
    for (const HWB_PLAYED& p : played) {
      (p.video ? pictures : sounds).insert(p.number);
    }
    // Sound is queued just for frames the counter lands on, so a picture without a matching sound
    // number is a fill. Such fills must carry speed 0.
    for (const HWB_PLAYED& p : played)
      if (p.video && !sounds.count(p.number)) fillSpeeds.push_back(p.speed);
    ASSERT_FALSE(sounds.empty());
    // Every frame in between was passed over by the counter.
    std::set<uint32_t> skipped;
    for (int32_t f = 0; f < reached; ++f)
      if (!sounds.count(static_cast<uint32_t>(f))) skipped.insert(static_cast<uint32_t>(f));
    // Without this check the loop below could pass with nothing to compare.
    ASSERT_FALSE(skipped.empty());
    for (uint32_t f : skipped) EXPECT_EQ(pictures.count(f) == 1, c.filled) << f;
    for (int32_t s : fillSpeeds) EXPECT_EQ(s, 0);
  }
}

TEST(SingleFrameLoad, NoFrameIsNotAskedForAgainUntilAnotherFrame) {
  LoadChannel ch;
  ASSERT_EQ(ch.m_written, "");
  ch.setState(ctPause, 0, 30);
  // Counts the read calls in the media layer's call log, which tells a real file access from an
  // answer given out of the channel's memory.
  auto reads = [] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
      MF_CALL call{};
      if (mfTestCallGet(i, &call) == 0 && call.kind == MF_CALL_READ) ++n;
    }
    return n;
  };
  mfTestLogCalls(1);
  CQELTransTC2 beyond;
  beyond.SetTC(30);  // past the clip's 24 frames
  uint32_t before = reads();
  EXPECT_EQ(ch.m_qelThreadLoadNextFrameVideo(&beyond, 1, nullptr), 1);
  EXPECT_GT(reads(), before);
  before = reads();
  // The same position is asked for again: the answer is still 1, but the read count stays put. A
  // paused channel would otherwise go back to the file for a missing frame on every pass.
  EXPECT_EQ(ch.m_qelThreadLoadNextFrameVideo(&beyond, 1, nullptr), 1);
  EXPECT_EQ(reads(), before);
  EXPECT_EQ(ch.videoQueued(), 0);
  // Another frame is read and shown.
  CQELTransTC2 inside;
  inside.SetTC(3);
  EXPECT_EQ(ch.m_qelThreadLoadNextFrameVideo(&inside, 1, nullptr), 0);
  EXPECT_GT(reads(), before);
  EXPECT_EQ(ch.videoQueued(), 1);
  mfTestLogCalls(0);
}

// With room for one picture, frame 2 takes the only place and frame 3 is refused. The channel
// waits after each of three refusals, three recorded sleeps in all, then gives up with 3 and
// releases its buffer.
TEST(SingleFrameLoad, PausedPutRefusedThreeTimesFreesTheBufferAndGivesThree) {
  hwbTestReset();
  hwbTestSetPlayQueueCapacity(1);
  LoadChannel ch;
  // The constructor has just reset the hardware layer, so the capacity is set again and the
  // hardware channel reopened under it.
  hwbTestSetPlayQueueCapacity(1);
  avClose(&ch.m_hHardware);
  ch.m_hHardware = avOpen(1, 3, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(ch.m_written, "");
  ch.setState(ctPause, 0, 2);
  CQELTransTC2 c;
  c.SetTC(2);
  ASSERT_EQ(ch.m_qelThreadLoadNextFrameVideo(&c, 1, nullptr), 0);
  // Measured with frame 2 already queued, so any difference after the refused load would be the
  // buffer of frame 3.
  const int64_t freeBefore = avGetMemAvail(&ch.m_hHardware, 1, 1);
  ch.sleeps.clear();
  c.SetTC(3);
  EXPECT_EQ(ch.m_qelThreadLoadNextFrameVideo(&c, 1, nullptr), 3);
  EXPECT_EQ(ch.sleeps.size(), 3u);
  EXPECT_EQ(avGetMemAvail(&ch.m_hHardware, 1, 1), freeBefore);  // the refused buffer went back
  EXPECT_EQ(ch.videoQueued(), 1);
  hwbTestSetPlayQueueCapacity(0);
}

// In a stopped state the sound buffer is filled with silence instead of the clip's audio. Unsigned
// 8-bit samples rest at their midpoint, 0x80, while signed 16-bit samples rest at 0, so a fill
// with zeros would be wrong for the 8-bit case.
TEST(SingleFrameLoad, StopAudioIsSilenceOfTheSampleWidth) {
  for (uint16_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_audioMask = 3;
    ch.m_hwInfo2.wfx.wBitsPerSample = bits;
    ch.setState(ctStop, 0, 1);
    CQELTransTC2 c;
    c.SetTC(1);
    ASSERT_EQ(ch.m_qelThreadLoadNextFrameAudio(&c, 3, nullptr), 0);
    ASSERT_EQ(ch.putAudio.size(), 1u);
    const std::vector<uint8_t>& data = ch.putAudio[0];
    ASSERT_FALSE(data.empty());
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == silence; }));
    std::vector<HWB_PLAYED> played = ch.playOut();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played[0].video, 0u);
    EXPECT_EQ(played[0].number, 1u);
  }
}

TEST(PreviewOpen, OpensTheFileAndTakesItsFrameCountAsTheRange) {
  hwbTestReset();
  const std::string dir = orlivex::test::makeTempDir("preview");
  testmedia::ClipSpec spec;
  spec.frames = 17;
  const std::string path = dir + "/bars.mov";
  ASSERT_EQ(testmedia::writeClip(path, spec), "");
  // The entry point takes a non-const char pointer, so it is given a writable copy of the path.
  std::string copy = path;
  ASSERT_EQ(intPreviewOpen(0, 0, copy.data()), 0);
  EXPECT_TRUE(_pPreview->m_cmdReady.load());
  ASSERT_NE(_pPreview, nullptr);
  EXPECT_NE(_pPreview->m_hCurrentFile, nullptr);
  EXPECT_EQ(_pPreview->m_counter.RangeStart(), 0);
  EXPECT_EQ(_pPreview->m_counter.RangeEnd(), 17);
  EXPECT_EQ(intPreviewClose(), 0);

  std::string missing = dir + "/none.mov";
  // The error constant is unsigned and the entry point returns a signed int, hence the cast.
  // Closing after the failed open still answers 0.
  EXPECT_EQ(static_cast<uint32_t>(intPreviewOpen(0, 0, missing.data())), CMediaChannel::kErrMediaOpen);
  EXPECT_EQ(intPreviewClose(), 0);
}

// Both areas are far larger than the pictures, so the copy must be cut to what source and
// destination really hold. Unclipped, it would run past both buffers.
TEST(Inlay, AreasBeyondBothPicturesAreClippedToThem) {
  LoadChannel ch;
  ASSERT_EQ(ch.m_written, "");
  const testmedia::ClipSpec spec = LoadChannel::clipSpec();
  const std::string inlayPath = ch.m_dir + "/inlay.mov";
  ASSERT_EQ(testmedia::writeClip(inlayPath, spec), "");
  ch.m_hwInfo.bmi.biWidth = spec.width;
  ch.m_hwInfo.bmi.biHeight = spec.height;
  std::string name = inlayPath;
  ch.setInlayFile(name.data());
  ch.setInlayEnable(1);
  // The offset is added to the channel's own position: at frame 2 the inlay shows its frame 7,
  // which is the picture compared below.
  ch.setInlayOffset(5);
  ch.setInlaySourceArea(0, 0, 4000, 4000);
  ch.setInlayDestinationArea(60, 20, 4000, 4000);
  ch.setState(ctPause, 0, 2);
  CQELTransTC2 c;
  c.SetTC(2);
  ASSERT_EQ(ch.m_qelThreadLoadNextFrameVideo(&c, 1, nullptr), 0);
  ASSERT_EQ(ch.putVideo.size(), 1u);
  const std::vector<uint8_t>& out = ch.putVideo[0];
  const std::vector<uint8_t> own = testmedia::clipPicture(spec, 2), inlay = testmedia::clipPicture(spec, 7);
  ASSERT_EQ(out.size(), own.size());
  const size_t row = static_cast<size_t>(spec.width) * 2;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const size_t at = y * row + x * 2;
      const bool inside = x >= 60 && y >= 20;
      // Pixels take two bytes, and the first of each is compared. The inlay's top left corner
      // lands at 60,20, so output pixel 61,22 has to equal inlay pixel 1,2; everything left of or
      // above the corner stays the channel's own.
      const uint8_t want = inside ? inlay[(y - 20) * row + (x - 60) * 2] : own[at];
      ASSERT_EQ(out[at], want) << x << "," << y;
    }
  }
}

// Runs with plain and with overlapped reads, which must give the same order. Four steps of five
// frames bring the counter from 0 to 20, and both the picture and the sound numbers have to be
// exactly 0 to 19.
TEST(LoadStep, NormalPlayShowsEveryFrameInOrderWithItsSoundAndRisingTimes) {
  for (bool overlapped : {false, true}) {
    SCOPED_TRACE(overlapped ? "overlapped reads" : "plain reads");
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_overlapped = overlapped;
    ch.m_audioMask = 3;
    ch.m_frameLoad = 5;
    ch.setState(ctPlay, 0, 0, 0, 0, 24);
    ch.m_counter.SetSpeed(MEDIACMD_SPEED_NORMAL);
    ch.m_counter.SetTC(0);
    // Starts the presentation clock 66 ms ahead of the hardware clock, the same lead that
    // m_restartClock gives, so that the first frame is not already late.
    ch.m_nextFrameMs = vsyncGetCurMs() + 66;
    for (int step = 0; step < 5 && ch.m_counter.GetTC() < 20; ++step)
      EXPECT_EQ(ch.m_qelThreadLoadFrames(&ch.m_counter), 0);
    EXPECT_EQ(ch.m_counter.GetTC(), 20);
    std::vector<HWB_PLAYED> played = ch.playOut();
    std::vector<uint32_t> pictures, sounds;
    std::vector<int64_t> times;
    for (const HWB_PLAYED& p : played) {
      if (p.video) {
        pictures.push_back(p.number);
        times.push_back(p.time);
      } else {
        sounds.push_back(p.number);
      }
    }
    std::vector<uint32_t> want(20);
    for (uint32_t i = 0; i < 20; ++i) want[i] = i;
    EXPECT_EQ(pictures, want);
    EXPECT_EQ(sounds, want);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
  }
}

// At 0.2x a frame lasts five counts and is split into two pictures of 3, the half rounded up. At
// 0.1x the ten counts first grow to 13, which gives 7 and 7. Without the split one picture carries
// the whole count, as at 0.4x, where 2.5 becomes 3.
TEST(LoadStep, SlowPlayOfOneChannelShowsEachFrameAsTwoFieldPictures) {
  struct Case {
    const char* name;
    int32_t speed;
    uint32_t fieldDup, signalFormat;
    std::vector<uint32_t> counts;  // of the pictures of frame 4, in the order shown
  } cases[] = {
      {"0.2x", 13104, 1, 30, {3, 3}},
      {"0.1x: long counts grow by 3 first", 6552, 1, 30, {7, 7}},
      {"without UseFieldDup", 13104, 0, 30, {5}},
      {"standard marked whole-frame", 13104, 1, 30 | 0x10000000u, {5}},
      {"0.4x shows frames whole", 26208, 1, 30, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_useFieldDup = c.fieldDup;
    ch.m_signalFormat = c.signalFormat;
    ch.setState(ctPlay, cmdflagSpeed, 4, c.speed, 0, 24);
    ch.m_counter.SetSpeed(c.speed);
    ch.m_counter.SetTC(4);
    EXPECT_EQ(ch.m_qelThreadLoadFrames(&ch.m_counter), 0);
    std::vector<uint32_t> counts;
    for (const HWB_PLAYED& p : ch.playOut()) {
      ASSERT_EQ(p.number, 4u);
      counts.push_back(p.count);
    }
    EXPECT_EQ(counts, c.counts);
    // Both halves show the same picture.
    ASSERT_EQ(ch.putVideo.size(), c.counts.size());
    EXPECT_EQ(ch.putVideo.front(), ch.putVideo.back());
  }
}

// Starting at 22 of 24 frames, the step loads 22 and 23 and then has nowhere further to go. A
// plain clip leaves the counter on 23, while a loop, asked for by flag or by file extension in
// either case, wraps it to 0. Auto mode overrides both kinds of loop.
TEST(LoadStep, TheCounterStopsOnTheLastFrameUnlessTheClipLoops) {
  struct Case {
    const char* name;
    const char* file;
    uint32_t flags, autoMode;
    int32_t after;
  } cases[] = {
      {"plain clip holds", "/clips/bars.mov", 0, 0, 23},
      {"loop flag wraps", "/clips/bars.mov", cmdflagLoop, 0, 0},
      {".loop file wraps", "/clips/bars.LOOP", 0, 0, 0},
      {"auto mode holds a loop", "/clips/bars.loop", cmdflagLoop, 1, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_autoMode = c.autoMode;
    MEDIACMD s;
    mediaCmdInit(&s, ctPlay, c.flags | cmdflagStrings);
    s.position = 22;
    s.start = 0;
    // With no end given in the state, the limit comes from the counter's own range, set to the
    // clip's 24 frames.
    s.end = MEDIACMD_NOT_GIVEN;
    mediaCmdSetClipId(&s, "BARS");
    ASSERT_NE(mediaCmdPutString(&s, MEDIACMD_NAMES_OFFSET, c.file), 0u);
    ch.m_pSyncWait->SetCurrentState(s);
    ch.m_counter.SetSpeed(MEDIACMD_SPEED_NORMAL);
    ch.m_counter.SetTC(22);
    EXPECT_EQ(ch.m_qelThreadLoadFrames(&ch.m_counter), 0);
    EXPECT_EQ(ch.videoQueued(), 2);
    EXPECT_EQ(ch.m_counter.GetTC(), c.after);
  }
}

// The size limit equals 720 x 576 at two bytes per pixel. A 722 x 576 picture takes 831,744 bytes
// and so stays unmoved in slow forward play, yet reverse play with room in the buffer still moves
// it by a line.
TEST(PutAtSpeed, EightBitPicturesMoveByALineOrAFieldInSlowAndReversePlay) {
  constexpr uint32_t k2vuy = MF_FOURCC('2', 'v', 'u', 'y');
  struct Case {
    const char* name;
    uint32_t fourcc;
    int width, height;
    int32_t speed;
    uint32_t slowMotionType;
    bool room;       // capacity for twice the picture and a line
    int movedLines;  // lines the content moved down, the top ones repeated
  } cases[] = {
      {"slow forward: one line", k2vuy, 96, 32, 13104, 0, false, 1},
      {"reverse with room: one line", k2vuy, 96, 32, -MEDIACMD_SPEED_NORMAL, 0, true, 1},
      {"reverse without room: one field", k2vuy, 96, 32, -MEDIACMD_SPEED_NORMAL, 0, false, 2},
      {"SlowMotionType set", k2vuy, 96, 32, 13104, 1, false, 0},
      {"beyond 829,440 bytes", k2vuy, 722, 576, 13104, 0, false, 0},
      {"beyond 829,440 bytes, reverse with room", k2vuy, 722, 576, -MEDIACMD_SPEED_NORMAL, 0, true, 1},
      {"10-bit pictures stay", testmedia::kFourccV210, 96, 32, 13104, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_hwInfo.bmi.biCompression = c.fourcc;
    ch.m_hwInfo.bmi.biWidth = c.width;
    ch.m_hwInfo.bmi.biHeight = c.height;
    ch.m_slowMotionType = c.slowMotionType;
    ch.setState(ctPlay, cmdflagSpeed, 0, c.speed);
    const uint64_t line = 2u * static_cast<uint64_t>(c.width), bytes = line * c.height;
    DFRAME* f = nullptr;
    // For the 96 x 32 picture a line is 192 bytes and the picture 6,144, so a buffer with room is
    // asked for as 12,480 bytes.
    ASSERT_EQ(avGetPlayFrame(&ch.m_hHardware, 1, 1, &f, c.room ? 2 * bytes + line : bytes), 0);
    ASSERT_NE(f, nullptr);
    // The layer may hand out more than was asked for, so the capacity is cut to the picture size
    // to force the case without room.
    if (!c.room) f->qwCapacity = bytes;
    f->qwBytes = bytes;
    // Fills each line with its own number, so that after the call a line's value tells which
    // source line it came from. Numbers wrap at 256 in the taller pictures, and the comparison
    // below wraps them the same way.
    for (int y = 0; y < c.height; ++y) memset(f->pData + y * line, y & 0xFF, line);
    f->lSpeed = c.speed;
    EXPECT_EQ(ch.m_PutPlayFrameAtSpeed(0, 1, 1, &f, 2), 0);
    ASSERT_EQ(ch.putVideo.size(), 1u);
    const std::vector<uint8_t>& out = ch.putVideo[0];
    ASSERT_EQ(out.size(), bytes);
    for (int y = 0; y < c.height; ++y) {
      // With two moved lines the output reads 0, 1, 0, 1, 2, 3 and so on: the top two keep their
      // content and the rest comes from two lines above.
      const int from = y < c.movedLines ? y : y - c.movedLines;
      ASSERT_EQ(out[y * line], from & 0xFF) << y;
      ASSERT_EQ(out[y * line + line - 1], from & 0xFF) << y;
    }
  }
}

// The whole path: the driver's entry points, the clip space, the worker's load steps and
// the hardware layer's clock showing what was queued.
TEST(EndToEnd, APlayOfAClipShowsTheFileFramesInOrderWithTheirSoundAndTimes) {
  hwbTestReset();
  hwbTestUseSteppedClock(100000);
  const std::string dir = orlivex::test::makeTempDir("e2e");
  testmedia::ClipSpec spec;
  spec.frames = 12;
  const std::string media = dir + "/bars.mov";
  ASSERT_EQ(testmedia::writeClip(media, spec), "");
  const std::string space = clipSpace(dir, {{"BARS", media}}, 12, 3);
  setDword("QEL\\Internal5", "Enabled", 1);
  setString("QEL\\Internal5", "ClipFile", space);
  // The limit is set directly so that channel 5 is allowed; with the default of 1 only channel 0
  // could be opened.
  gdwMaxIntChannels = 8;
  ASSERT_EQ(intOpen(5), 5);

  MEDIACMD play = record(ctPlay, cmdflagStrings);
  mediaCmdSetClipId(&play, "BARS");
  ASSERT_EQ(intCmd(5, &play), 0);
  std::vector<uint32_t> pictures, sounds;
  std::vector<int64_t> times;
  // Picture and sound of a frame leave their queues apart: wait for both.
  for (int i = 0; i < 3000 && (pictures.size() < 12 || sounds.size() < 12); ++i) {
    // Two clocks are at work: stepped time moves by 10 ms to show queued frames, and the real
    // sleep gives the worker thread a chance to queue more.
    hwbTestAdvanceMs(10);
    ymOSSleep(2);
    // The hardware layer keeps the whole record of what was shown, so the lists are rebuilt from
    // the start on each pass instead of appended to.
    pictures.clear();
    sounds.clear();
    times.clear();
    for (uint32_t k = 0; k < hwbTestPlayedCount(); ++k) {
      HWB_PLAYED p{};
      if (hwbTestPlayedGet(k, &p) != 0) continue;
      if (p.video) {
        pictures.push_back(p.number);
        times.push_back(p.time);
      } else {
        sounds.push_back(p.number);
      }
    }
  }
  EXPECT_EQ(intClose(5), 0);
  hwbTestUseRealClock();
  // Asserted before the ranges below, which would run past the end of a shorter list. More than
  // twelve entries are accepted, since just the first twelve are compared.
  ASSERT_GE(pictures.size(), 12u);
  std::vector<uint32_t> want(12);
  for (uint32_t i = 0; i < 12; ++i) want[i] = i;
  EXPECT_EQ(std::vector<uint32_t>(pictures.begin(), pictures.begin() + 12), want);
  ASSERT_GE(sounds.size(), 12u);
  EXPECT_EQ(std::vector<uint32_t>(sounds.begin(), sounds.begin() + 12), want);
  for (size_t i = 1; i < 12; ++i) EXPECT_GT(times[i], times[i - 1]) << i;
}

// At 2x and at 1.5x backward the sound is resampled to fit the frame's shorter showing time, so
// the buffer is smaller than the file's frame. At 16000, about a quarter of normal speed, the
// buffer keeps the file's size.
TEST(SingleFrameLoad, ShuttleSoundIsResampledToTheSpeedAndSlowSoundIsNot) {
  struct Case {
    int32_t speed;
    bool resampled;
  } cases[] = {{131040, true}, {-98280, true}, {16000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_audioMask = 3;
    ch.setState(ctPlay, cmdflagSpeed, 2, c.speed, 0, 24);
    CQELTransTC2 at;
    at.SetSpeed(c.speed);
    at.SetTC(2);
    // Called with null buffers, so it only gives the byte size of the frame's sound. Dividing by 4
    // below turns that into sample frames, for two channels of 16 bits.
    const int64_t frameBytes = mfReadFrameUnc(&ch.m_hCurrentFile, 2, 1, 3, 0, nullptr, nullptr, 0);
    ASSERT_GT(frameBytes, 0);
    ASSERT_EQ(ch.m_qelThreadLoadNextFrameAudio(&at, 3, nullptr), 0);
    ASSERT_EQ(ch.putAudio.size(), 1u);
    const int64_t want =
        c.resampled ? audSlowmoS16(nullptr, nullptr, static_cast<uint32_t>(frameBytes / 4), c.speed) : frameBytes;
    EXPECT_EQ(static_cast<int64_t>(ch.putAudio[0].size()), want);
    if (c.resampled) {
      EXPECT_LT(want, frameBytes);
      for (const HWB_PLAYED& p : ch.playOut()) EXPECT_EQ(p.count, 1u);
    }
  }
}

TEST(SingleFrameLoad, ALoadSlowerThanThirtyMillisecondsIsLogged) {
  struct SlowPut : LoadChannel {
    int m_putPlay(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed) override {
      // A real sleep is needed, since the channel's own waits are only recorded in these tests. At
      // 40 ms it is clearly over the 30 ms threshold.
      ymOSSleep(40);
      return LoadChannel::m_putPlay(channels, video, frame, speed);
    }
  };
  SlowPut ch;
  ASSERT_EQ(ch.m_written, "");
  ch.setState(ctPause, 0, 2);
  ch.m_counter.SetTC(2);
  LogWatch log;
  EXPECT_EQ(ch.m_LoadFrame(&ch.m_counter, 0, 1), 0);
  EXPECT_TRUE(log.has("Load>30ms"));
  // The slow load is still a successful one: the counter has moved on from 2 to 3.
  EXPECT_EQ(ch.m_counter.GetTC(), 3);
}

TEST(PreviewOpen, ASecondFileWhilePlayingPausesTheWorkerFirst) {
  hwbTestReset();
  const std::string dir = orlivex::test::makeTempDir("preview2");
  testmedia::ClipSpec first, second;
  first.frames = 30;
  second.frames = 9;
  std::string a = dir + "/a.mov", b = dir + "/b.mov";
  ASSERT_EQ(testmedia::writeClip(a, first), "");
  ASSERT_EQ(testmedia::writeClip(b, second), "");
  ASSERT_EQ(intPreviewOpen(0, 0, a.data()), 0);
  MEDIACMD play = record(ctPlay);
  ASSERT_EQ(intPreviewCmd(&play), 0);
  // The worker takes the play command on its own thread, so the state is polled. The bound of 60
  // seconds keeps a stuck worker from hanging the run, and the assertion after the loop reports
  // it.
  const uint64_t until = ymOSGetMs() + 60000;
  while (_pPreview->currentState().command != ctPlay && ymOSGetMs() < until) ymOSSleep(10);
  ASSERT_EQ(_pPreview->currentState().command, static_cast<uint32_t>(ctPlay));
  ASSERT_EQ(intPreviewOpen(0, 0, b.data()), 0);
  const MEDIACMD s = _pPreview->currentState();
  EXPECT_EQ(s.command, static_cast<uint32_t>(ctPause));
  EXPECT_NE(s.position, MEDIACMD_NOT_GIVEN);  // the worker took the pause
  EXPECT_EQ(s.end, 9u);  // the range is the new file's (the counter is the worker's)
  EXPECT_EQ(intPreviewClose(), 0);
}

TEST(PresentationClock, RestartsSixtySixMillisecondsAheadOfTheHardwareClock) {
  LoadChannel ch;
  ASSERT_EQ(ch.m_written, "");
  hwbTestAdvanceMs(5000);
  // Cleared so that the expected value can only come from the restart: 100000 at construction,
  // plus the 5000 just stepped, plus 66 of lead.
  ch.m_nextFrameMs = 0;
  ch.m_restartClock();
  EXPECT_EQ(ch.m_nextFrameMs, 105066u);
  // A preload stamps its frame with the restarted clock.
  ch.m_nextFrameMs = 0;
  ch.setState(ctPause, 0, 2);
  ch.m_counter.SetTC(2);
  EXPECT_EQ(ch.m_PreloadFrames(&ch.m_counter, ctPause, 1), 0);
  std::vector<HWB_PLAYED> played = ch.playOut();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played[0].number, 2u);
  EXPECT_EQ(played[0].time, 105066);
}

// At 2x from 6 with an absolute, exclusive end of 10, the step after 8 would reach 10, so it is
// cut to 9 and loading stops there. Backward, the start is inclusive and frame 3 itself is shown.
// Without the absolute flag the same end is ignored and play goes on through 10 and 12.
TEST(LoadStep, AFastShuttleLandsOnItsAbsoluteEndOrStartAndStopsThere) {
  struct Case {
    const char* name;
    int32_t speed;
    uint32_t flags, position, start, end;
    std::vector<uint32_t> pictures;
  } cases[] = {
      {"forward to the end", 131040, cmdflagEndAbs, 6, 0, 10, {6, 8, 9}},
      {"backward to the start", -131040, cmdflagStartAbs, 8, 3, 20, {8, 6, 3}},
      {"an end not absolute is passed", 131040, 0, 6, 0, 10, {6, 8, 10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadChannel ch;
    ASSERT_EQ(ch.m_written, "");
    ch.m_frameLoad = 5;
    ch.setState(ctPlay, cmdflagSpeed | c.flags, c.position, c.speed, c.start, c.end);
    ch.m_counter.SetSpeed(c.speed);
    ch.m_counter.SetTC(static_cast<int32_t>(c.position));
    EXPECT_EQ(ch.m_qelThreadLoadFrames(&ch.m_counter), 0);
    std::vector<uint32_t> pictures;
    for (const HWB_PLAYED& p : ch.playOut()) pictures.push_back(p.number);
    EXPECT_EQ(pictures, c.pictures);
  }
}
