// The engine's frame memory, its load thread and its draw thread, on generated files.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "errlog.h"
#include "fourcc.h"
#include "framepool.h"
#include "hwboard_testing.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "pequorvel.h"
#include "qelutil.h"
#include "testsupport.h"
#include "ympreview.h"

namespace {

using orlivex::test::makeTempDir;

constexpr uint32_t kBgra = MF_FOURCC('B', 'G', 'R', 'A');

std::string writeClip(int frames, int pairs = 1, bool pairLevels = false) {
  testmedia::ClipSpec spec;
  spec.frames = frames;
  spec.pairs = pairs;
  spec.pairLevels = pairLevels;
  const std::string path = makeTempDir("pqw") + "/clip.mov";
  EXPECT_EQ(testmedia::writeClip(path, spec), "");
  return path;
}

// Polls cond every 2 ms for up to 20 s (a loaded machine is slow, never this slow).
template <class Cond>
bool waitFor(Cond cond) {
  for (int i = 0; i < 10000; ++i) {
    if (cond()) return true;
    ymOSSleep(2);
  }
  return cond();
}

std::string logText() {
  char log[YM_MAX_PATH];
  ErrLogGetPath(log, sizeof(log));
  return orlivex::test::readFile(log);
}

uint32_t numberOf(const DFRAME* f) {
  uint32_t n = 0;
  memcpy(&n, f->info, sizeof n);
  return n;
}

int64_t poolFree() {
  return DFrameMem(DFRAME_FREE_MEMORY);
}

int open(CPEQuorvel& e, const std::string& locator) {
  return e.Open(1, const_cast<char*>(locator.c_str()), 0xFFFFFFFFu, 0xFFFFFFFFu);
}

// An engine whose load thread stands still: the test queues the frames itself.
class DrawEngine : public CPEQuorvel {
 public:
  explicit DrawEngine(uint32_t mode = 1) : CPEQuorvel(mode) {}
  using CPEQuorvel::halfFramePeriodMs;
  using CPEQuorvel::m_stopThreads;
  DFRAME_RAM* cacheHead() { return ramOfCacheLink(d_ListHead(m_cacheQ)); }

 protected:
  uint32_t m_loadThread() override {
    while (m_loadRunning) ymOSSleep(5);
    return 0;
  }
};

// Neither thread moves: the test reads frames itself.
class IdleEngine : public DrawEngine {
 public:
  explicit IdleEngine(uint32_t mode = 1) : DrawEngine(mode) {}

 protected:
  uint32_t m_drawThread() override {
    while (m_drawRunning) ymOSSleep(5);
    return 0;
  }
};

// The real load thread; in place of the draw thread a consumer notes each frame the
// play queue gets and frees it.
struct Taken {
  uint32_t number, count;
  int32_t speed;
};

class WatchedEngine : public CPEQuorvel {
 public:
  explicit WatchedEngine(uint32_t mode = 1) : CPEQuorvel(mode) {}
  std::atomic<bool> consume{true};
  std::vector<Taken> taken() {
    std::lock_guard<std::mutex> g(mutex_);
    return taken_;
  }
  std::vector<uint32_t> numbers() {
    std::vector<uint32_t> out;
    for (const Taken& t : taken()) out.push_back(t.number);
    return out;
  }
  void clearTaken() {
    std::lock_guard<std::mutex> g(mutex_);
    taken_.clear();
  }
  // Open without a channel, and wait for the first frame's seek to settle.
  void openSettled(const std::string& path) {
    hwbTestFailOpens(1);
    ASSERT_EQ(open(*this, path), 0);
    ASSERT_EQ(m_hw, nullptr);
    ASSERT_TRUE(waitFor([&] { return m_seekFrame == -1 && d_ListCount(m_playQ) == 0; }));
    ymOSSleep(100);  // the paused loop goes back to its rest
    clearTaken();
  }
  // Plays from frame `from` at speed, as the channel's state would say.
  void play(double from, double speed) {
    m_speed = speed;
    m_loadPos = from;
    m_hwState = 2;
  }

 protected:
  uint32_t m_drawThread() override {
    while (m_drawRunning) {
      // Under the play queue's lock, as the engine's own draw thread takes a frame.
      d_ListLock(m_playQ);
      DFRAME_RAM* f = consume ? static_cast<DFRAME_RAM*>(d_ListRemoveHead(m_playQ)) : nullptr;
      if (f) {
        std::lock_guard<std::mutex> g(mutex_);
        taken_.push_back({numberOf(&f->frame), f->frame.dwCount, f->frame.lSpeed});
      }
      d_ListUnLock(m_playQ);
      if (!f) {
        ymOSSleep(1);
        continue;
      }
      if (!(m_playMode & kPlayModeRam)) FreeRAMDFrame(&f);  // RAM mode keeps it in the cache queue
    }
    return 0;
  }

 private:
  std::mutex mutex_;
  std::vector<Taken> taken_;
};

// The numbers from the frame 0 that precedes frame 1.
std::vector<uint32_t> fromLastStart(const std::vector<uint32_t>& numbers) {
  size_t start = 0;
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] == 0 && numbers[i + 1] == 1) {
      start = i;
      break;
    }
  return std::vector<uint32_t>(numbers.begin() + long(start), numbers.end());
}

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> out;
  for (uint32_t n = from; n < to; ++n) out.push_back(n);
  return out;
}

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    poolStart_ = poolFree();
  }
  void TearDown() override {
    hwbTestReset();
    EXPECT_EQ(poolFree(), poolStart_) << "frames left in the pool";
  }
  int64_t poolStart_ = 0;
};

// ---- Frame memory

TEST_F(Worker, RamFrameCarriesTheChannelOffsetAndAnAudioBufferPerPair) {
  CPEQuorvel e(1);
  e.m_hwVideoOffset = 64;
  e.m_srcFourCC = YM_FOURCC('2', 'v', 'u', 'y');
  e.m_audioMask = 0x3F;  // three pairs
  const uint32_t counted = dwDebugSize;
  DFRAME_RAM* f = nullptr;
  ASSERT_EQ(e.AllocRAMDFrame(&f, 1000, 300), 0u);
  EXPECT_EQ(dwDebugSize, counted + 1);
  EXPECT_EQ(f->frame.dwRecordSize, 9664u);
  EXPECT_EQ(f->frame.qwCapacity, 1000u);
  EXPECT_EQ(f->frame.dwFlags & 0x8000u, 0x8000u);
  EXPECT_EQ(f->frame.pExtra, f->extra);
  EXPECT_EQ(f->frame.dwExtraLen, 1024u);
  const uint8_t* front = f->frame.pData - 64;
  for (int i = 0; i < 64; i += 2) EXPECT_EQ(front[i], 0x80) << i;  // black in front of the picture
  for (int n = 0; n < 3; ++n) {
    ASSERT_NE(f->audio[n], nullptr) << n;
    EXPECT_EQ(f->audio[n]->qwCapacity, 300u);
    EXPECT_EQ(f->audio[n]->dwRecordSize, DFRAME_RECORD_SIZE);
  }
  EXPECT_EQ(f->audio[3], nullptr);
  EXPECT_EQ(e.FreeRAMDFrame(&f), 0);
  EXPECT_EQ(f, nullptr);  // freed without a channel too: nothing else would
}

TEST_F(Worker, RamFrameThatDoesNotFitLeavesNothingBehind) {
  CPEQuorvel e(1);
  e.m_audioMask = 3;
  const int64_t free = poolFree();
  DFrameMem(DFRAME_SET_POOL_SIZE, 4u << 30);
  const int64_t used = (4ll << 30) - free;
  // Room for the picture but not for its audio buffer, then not even for the picture.
  for (uint64_t room : {uint64_t(9664 + 100000 + 100), uint64_t(1000)}) {
    DFrameMem(DFRAME_SET_POOL_SIZE, uint64_t(used) + room);
    DFRAME_RAM* f = reinterpret_cast<DFRAME_RAM*>(1);
    EXPECT_EQ(e.AllocRAMDFrame(&f, 100000, 20000), CPEQuorvel::kLoadNoMemory);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(poolFree(), int64_t(room));
  }
  DFrameMem(DFRAME_SET_POOL_SIZE, uint64_t(used + free));
  const std::string log = logText();
  EXPECT_NE(log.find("WARNING(prevUtil): \nERROR Unable to get memory for frame "), std::string::npos);
  EXPECT_NE(log.find("WARNING(prevUtil): \nERROR Unable to get heap memory for frame "), std::string::npos);
}

TEST_F(Worker, QueuedFramesAreFoundAndFreed) {
  for (uint32_t mode : {1u, 0x101u}) {
    CPEQuorvel e(mode);
    e.m_audioMask = 3;
    DFRAME_RAM* frames[5];
    for (uint32_t n = 0; n < 5; ++n) {
      ASSERT_EQ(e.AllocRAMDFrame(&frames[n], 64, 64), 0u);
      memcpy(frames[n]->frame.info, &n, 4);
      ASSERT_EQ(d_ListAddTail(e.m_cacheQ, CPEQuorvel::cacheLinkOf(frames[n])), 1);
    }
    ASSERT_EQ(d_ListAddTail(e.m_playQ, frames[0]), 1);  // in both queues at once
    DFRAME_RAM* found = e.findQueuedFrame(2);
    ASSERT_EQ(found, frames[2]);
    if (mode & CPEQuorvel::kPlayModeRam) {
      EXPECT_EQ(d_ListCount(e.m_cacheQ), 5u);  // RAM mode keeps every frame
      EXPECT_EQ(d_ListCount(e.m_playQ), 1u);
    } else {
      EXPECT_EQ(d_ListCount(e.m_cacheQ), 2u);  // 0 and 1 freed, 2 handed out
      EXPECT_EQ(d_ListCount(e.m_playQ), 0u);
      EXPECT_EQ(e.findQueuedFrame(9), nullptr);
      EXPECT_EQ(d_ListCount(e.m_cacheQ), 0u);
      ASSERT_EQ(d_ListAddTail(e.m_playQ, found), 1);
    }
    // A frame the channel still shares stays in the play queue until it lets go.
    DFRAME_RAM* lone = nullptr;
    ASSERT_EQ(e.AllocRAMDFrame(&lone, 64, 64), 0u);
    ASSERT_EQ(d_ListAddTail(e.m_playQ, lone), 1);
    DFRAME* record = &lone->frame;
    DFRAME* shared = nullptr;
    ASSERT_EQ(DFrameMem(DFRAME_DUPLICATE, 0, &record, &shared), 0);
    e.freePlayQ();
    EXPECT_EQ(d_ListHead(e.m_playQ) != nullptr, true);
    EXPECT_EQ(d_ListTail(e.m_playQ), lone);
    DFrameMem(DFRAME_RELEASE, 0, 0, &shared);
    e.FreeQueues();
    EXPECT_EQ(d_ListCount(e.m_playQ), 0u);
    EXPECT_EQ(d_ListCount(e.m_cacheQ), 0u);
  }
}

// ---- Reading one frame

TEST_F(Worker, ReadFailureStopsAndPausesOnlyInTheMiddle) {
  const std::string path = writeClip(100, 0);
  const struct {
    uint32_t mode, frame;
    uint32_t result, state;
    bool pause;
  } cases[] = {
      {1, 99, CPEQuorvel::kLoadNoFrame, 0, false},  // at the natural end
      {1, 50, 1, 0, true},                          // the Pause's own answer
      {2, 50, CPEQuorvel::kLoadNoFrame, 2, false},  // loop mode goes on
  };
  for (const auto& c : cases) {
    hwbTestReset();
    IdleEngine e(c.mode);
    ASSERT_EQ(open(e, path), 0);
    ASSERT_NE(e.m_hw, nullptr);
    hwbTestLogClear();
    e.m_hwState = 2;
    e.m_loadPos = c.frame;
    e.m_lastLoaded = int32_t(c.frame) - 1;
    // The size is asked in the file's layout, the picture read in a larger one: it fails.
    e.m_convertVideo = kBgra;
    EXPECT_EQ(e.LoadVideoFrame(c.frame, testmedia::kFourcc2vuy), c.result) << c.frame;
    EXPECT_EQ(e.m_hwState, c.state) << c.frame;
    EXPECT_EQ(d_ListCount(e.m_cacheQ), 0u);
    HWB_LOGENTRY entry;
    EXPECT_EQ(hwbTestLogFindLast(ctPause, 0, &entry) == 0, c.pause) << c.frame;
    if (c.pause) {
      EXPECT_EQ(entry.sent.flags, 0u);
    }
    e.Close();
  }
}

TEST_F(Worker, SelectedPairPlaysFirstAndFailedPairsGetSilence) {
  const std::string path = writeClip(4, 4, true);
  IdleEngine e(1);
  hwbTestFailOpens(1);
  ASSERT_EQ(open(e, path), 0);
  e.m_clock.m_step = 100;  // a step's silence: 100 samples x 32 bits x 2 = 800 bytes
  const uint64_t data = 1920 * 8;  // one frame of a 32-bit stereo pair at 25 fps
  const int32_t none = 0;
  const struct {
    int32_t pair;
    uint32_t mask;
    std::vector<int32_t> levels;  // per buffer; 0 silence
    std::vector<uint64_t> bytes;
  } cases[] = {
      {3, 0xFFFF,
       {testmedia::pairLevel(3), testmedia::pairLevel(1), testmedia::pairLevel(2), testmedia::pairLevel(0), none, none,
        none, none},
       {data, data, data, data, data, data, data, data}},
      {6, 0xFF, {none, none, none, none}, {800, 800, 800, 800}},  // the first read fails
  };
  for (const auto& c : cases) {
    e.m_audioPair = c.pair;
    e.m_audioMask = c.mask;
    ASSERT_EQ(e.LoadVideoFrame(2, e.m_convertVideo), 0u);
    DFRAME_RAM* f = e.cacheHead();
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < c.levels.size(); ++i) {
      DFRAME* a = f->audio[i];
      ASSERT_NE(a, nullptr) << i;
      EXPECT_EQ(a->qwBytes, c.bytes[i]) << c.pair << " buffer " << i;
      EXPECT_EQ(numberOf(a), 2u);
      int32_t first = -1, last = -1;
      memcpy(&first, a->pData, 4);
      memcpy(&last, a->pData + a->qwBytes - 4, 4);
      EXPECT_EQ(first, c.levels[i]) << c.pair << " buffer " << i;
      EXPECT_EQ(last, c.levels[i]) << c.pair << " buffer " << i;
    }
    EXPECT_EQ(f->audio[c.levels.size()], nullptr);
    e.freeCacheQ();
  }
  e.Close();
}

TEST_F(Worker, LiveSourceThatHoldsTooMuchDropsToHalfItsTarget) {
  const std::string locator = "rtp://127.0.0.1:5004&buffering=1000";
  MF_LIVESPEC spec{96, 32, 25, 1, testmedia::kFourcc2vuy, 2};
  ASSERT_EQ(mfTestServeLive(locator.c_str(), &spec), 0);
  {
    IdleEngine e(1);
    ASSERT_EQ(open(e, locator), 0);
    ASSERT_EQ(e.m_buffering, 1000u);
    ASSERT_EQ(e.m_msPerFrame, 40u);  // a target of 25 frames
    const struct {
      uint32_t held, result, drops;
    } cases[] = {{38, 2, 1}, {27, 2, 1}, {26, 0, 1}};
    for (const auto& c : cases) {  // each ask takes the next figures
      MF_LIVEFIGURES figures{c.held, 3, 4, 0};
      ASSERT_EQ(mfTestScriptLive(locator.c_str(), &figures), 0);
    }
    for (const auto& c : cases) {
      EXPECT_EQ(e.LoadVideoFrame(0, e.m_convertVideo), c.result) << c.held;
      uint32_t target = 0;
      EXPECT_EQ(mfTestLiveDrops(locator.c_str(), &target), c.drops) << c.held;
      EXPECT_EQ(target, 12u);
    }
    EXPECT_NE(logText().find("DropFrame (buffers 38 v3 a4) buffering 12 ../pequorvelworker.cpp 328"),
              std::string::npos);
    EXPECT_EQ(logText().find("DropFrame (buffers 27"), std::string::npos);
    e.Close();
  }
  mfTestServeLive(locator.c_str(), nullptr);
}

// ---- The load thread

TEST_F(Worker, PlaysEveryFrameOnceInOrderAndStopsAtTheEnd) {
  WatchedEngine e(1);
  e.openSettled(writeClip(100));
  e.play(0, 1);
  ASSERT_TRUE(waitFor([&] { return e.taken().size() >= 100 && e.m_loadPos >= 100; }));
  ymOSSleep(50);
  EXPECT_EQ(e.numbers(), range(0, 100));
  for (const Taken& t : e.taken()) {
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.speed, 0xFFF0);
  }
  e.Close();
}

TEST_F(Worker, LoopAndBounceTurnAtTheEnd) {
  const std::string path = writeClip(100);
  const struct {
    uint32_t mode;
    std::vector<uint32_t> after99;
    double speed;
  } cases[] = {{2, {0, 1, 2}, 1}, {4, {98, 97, 96}, -1}};
  for (const auto& c : cases) {
    WatchedEngine e(c.mode);
    e.openSettled(path);
    e.play(97, 1);
    ASSERT_TRUE(waitFor([&] { return e.taken().size() >= 6; }));
    const std::vector<uint32_t> got = e.numbers();
    std::vector<uint32_t> want = {97, 98, 99};
    want.insert(want.end(), c.after99.begin(), c.after99.end());
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 6), want) << c.mode;
    EXPECT_EQ(e.m_speed, c.speed);
    e.Close();
  }
}

TEST_F(Worker, ReversePlayStopsPausedAtTheStart) {
  WatchedEngine e(0x101);  // RAM mode: every frame read stays in the cache queue, in reading order
  e.openSettled(writeClip(20));
  e.FreeQueues();
  e.play(5, -1);
  ASSERT_TRUE(waitFor([&] { return e.m_hwState == 1; }));
  ymOSSleep(50);
  EXPECT_EQ(e.m_lastLoaded, 0);
  EXPECT_EQ(e.m_loadPos, 0);
  EXPECT_EQ(e.m_hwState, 1u);
  std::vector<uint32_t> read;
  d_ListLock(e.m_cacheQ);
  for (void* at = d_ListHead(e.m_cacheQ); at; at = d_ListNext(e.m_cacheQ, at))
    read.push_back(numberOf(&CPEQuorvel::ramOfCacheLink(at)->frame));
  d_ListUnLock(e.m_cacheQ);
  EXPECT_EQ(read, (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
  e.Close();
}

TEST_F(Worker, HalfSpeedReadsEachFrameOnceShownTwice) {
  WatchedEngine e(1);
  e.openSettled(writeClip(12));
  e.play(2, 0.5);
  ASSERT_TRUE(waitFor([&] { return e.taken().size() >= 10 && e.m_loadPos >= 12; }));
  EXPECT_EQ(e.numbers(), range(2, 12));
  for (const Taken& t : e.taken()) EXPECT_EQ(t.count, 2u) << t.number;
  e.Close();
}

TEST_F(Worker, PausedSeekShowsACachedFrameWithoutARead) {
  WatchedEngine e(1);
  e.openSettled(writeClip(100));
  e.consume = false;
  e.play(0, 1);
  // Frames 0 to 7 wait to be played, 8 to 15 are read ahead; reads are then busy.
  ASSERT_TRUE(waitFor([&] { return d_ListCount(e.m_playQ) == 8 && d_ListCount(e.m_cacheQ) == 8; }));
  ASSERT_EQ(e.m_lastLoaded, 15);

  e.m_hwState = 1;
  e.m_seekFrame = 10;
  ASSERT_TRUE(waitFor([&] { return e.m_seekFrame == -1; }));
  EXPECT_EQ(e.m_lastLoaded, 15);  // shown from the cache
  EXPECT_EQ(e.m_shownFrame, 10);
  ASSERT_EQ(d_ListCount(e.m_playQ), 1u);
  EXPECT_EQ(numberOf(static_cast<DFRAME*>(d_ListHead(e.m_playQ))), 10u);
  EXPECT_EQ(d_ListCount(e.m_cacheQ), 5u);

  e.m_seekFrame = 50;
  ASSERT_TRUE(waitFor([&] { return e.m_seekFrame == -1; }));
  EXPECT_EQ(e.m_lastLoaded, 50);  // read
  EXPECT_EQ(e.m_shownFrame, 50);
  EXPECT_EQ(e.m_loadPos, 51);  // and goes on from the next frame
  ASSERT_EQ(d_ListCount(e.m_playQ), 1u);
  EXPECT_EQ(numberOf(static_cast<DFRAME*>(d_ListHead(e.m_playQ))), 50u);
  EXPECT_EQ(static_cast<DFRAME*>(d_ListHead(e.m_playQ))->lSpeed, 0);  // read while paused
  EXPECT_EQ(d_ListCount(e.m_cacheQ), 0u);
  e.Close();
}

TEST_F(Worker, EngineWithoutAChannelGivesEveryFrameBack) {
  const std::string path = writeClip(30, 2);
  CPEQuorvel e(1);
  hwbTestFailOpens(1);
  ASSERT_EQ(open(e, path), 0);
  ASSERT_EQ(e.m_hw, nullptr);
  e.m_speed = 1;
  e.m_loadPos = 0;
  e.m_hwState = 2;
  ASSERT_TRUE(waitFor([&] { return e.m_loadPos >= 30 && d_ListCount(e.m_playQ) == 0; }));
  EXPECT_EQ(e.m_lastLoaded, 29);
  EXPECT_EQ(e.Close(), 0);  // the pool's free bytes are checked at the end of the test
}

// ---- The draw thread

TEST_F(Worker, PausedDrawShowsOnlyTheNewestFrameReadWhilePaused) {
  const std::string path = writeClip(4, 0);
  for (int32_t newestSpeed : {0, 0xFFF0}) {
    hwbTestReset();
    hwbTestUseSteppedClock(0);  // the channel keeps what it is given
    DrawEngine e(1);
    ASSERT_EQ(open(e, path), 0);
    ASSERT_NE(e.m_hw, nullptr);
    e.m_audioMask = 0;
    e.m_drawMode = 0;
    hwbTestCallClear();
    const int64_t before = poolFree();
    DFRAME_RAM* frames[3];
    for (int n = 0; n < 3; ++n) {
      ASSERT_EQ(e.AllocRAMDFrame(&frames[n], 6144, 0), 0u);
      frames[n]->frame.lSpeed = n == 2 ? newestSpeed : 0;
    }
    const int64_t perFrame = (before - poolFree()) / 3;
    for (DFRAME_RAM* f : frames) ASSERT_EQ(d_ListAddTail(e.m_playQ, f), 1);
    e.m_drawMode = 1;
    ASSERT_TRUE(waitFor([&] { return d_ListCount(e.m_playQ) == 0; }));
    e.m_drawMode = 0;
    ymOSSleep(3 * e.halfFramePeriodMs());
    uint32_t puts = 0;
    for (uint32_t i = 0; i < hwbTestCallCount(); ++i) {
      HWB_CALL call;
      if (hwbTestCallGet(i, &call) != 0 || call.kind != HWB_CALL_PUTPLAYFRAME) continue;
      ++puts;
      EXPECT_EQ(call.b, 1u);  // a picture
      EXPECT_EQ(call.c, 0u);  // as a still
      EXPECT_EQ(call.result, 0);
    }
    EXPECT_EQ(puts, newestSpeed == 0 ? 1u : 0u);
    // The two older frames are freed; the newest is the channel's, or freed when not handed.
    EXPECT_EQ(poolFree(), before - (newestSpeed == 0 ? perFrame : 0));
    e.Close();
  }
}

TEST_F(Worker, FieldCodesAndStrides) {
  const struct {
    uint32_t frameType, topField, fieldStep, code;
  } codes[] = {
      {0x100, 2, 2, 10}, {0x100, 2, 1, 9},  // top field 2: no shift
      {0x100, 0, 2, 9},  {0x100, 0, 1, 10}, {0x104, 0, 2, 10}, {0x104, 0, 1, 9},
  };
  for (const auto& c : codes)
    EXPECT_EQ(peFieldCode(c.frameType, c.topField, c.fieldStep), c.code) << c.frameType << " " << c.topField;
  const struct {
    uint32_t fourcc, width, stride;
  } strides[] = {
      {YM_FOURCC('v', '2', '1', '0'), 1920, 5120}, {YM_FOURCC('v', '2', '1', '0'), 1280, 3456},
      {YM_FOURCC('2', 'v', 'u', 'y'), 1920, 3840}, {YM_FOURCC('B', 'G', 'R', 'A'), 720, 2880},
      {YM_FOURCC('I', '4', '2', '0'), 720, 0},
  };
  for (const auto& s : strides) EXPECT_EQ(peFieldStride(s.fourcc, s.width), s.stride) << s.width;
}

TEST_F(Worker, PausedFieldStepShowsOneFieldOfTheFrame) {
  const std::string path = writeClip(4, 0);
  DrawEngine e(0x101);  // RAM mode: the frame stays with us and shares its picture
  hwbTestFailOpens(1);
  ASSERT_EQ(open(e, path), 0);
  e.m_audioMask = 0;
  e.m_video.frameType = QEL_FRAME_INTERLACED;
  e.m_video.bmi.biWidth = 4;
  e.m_video.bmi.biHeight = 4;
  e.m_hwFourCC = YM_FOURCC('B', 'G', 'R', 'A');
  e.m_topField = 2;
  e.m_fieldStep = 2;  // the bottom field
  DFRAME_RAM* f = nullptr;
  ASSERT_EQ(e.AllocRAMDFrame(&f, 64, 0), 0u);
  const uint8_t lines[4] = {1, 11, 50, 31};
  for (int y = 0; y < 4; ++y) memset(f->frame.pData + 16 * y, lines[y], 16);
  f->frame.lSpeed = 0;
  ASSERT_EQ(d_ListAddTail(e.m_cacheQ, CPEQuorvel::cacheLinkOf(f)), 1);
  ASSERT_EQ(d_ListAddTail(e.m_playQ, f), 1);
  e.m_drawMode = 1;
  ASSERT_TRUE(waitFor([&] { return d_ListCount(e.m_playQ) == 0; }));  // the draw thread took it
  e.m_stopThreads();  // and is through with it: its pass ends before it looks at its flag
  // Bottom lines 1 and 3 kept; 0 and 2 interpolated from their neighbours (or copied at the top).
  const uint8_t want[4] = {11, 11, 21, 31};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(f->frame.pData[16 * y], want[y]) << y;
  e.Close();
}

TEST_F(Worker, HalfFramePeriodSleeps) {
  IdleEngine e(1);
  const struct {
    double frameMs;
    uint32_t sleep;
  } cases[] = {{40, 20}, {999, 499}, {1000, 125}, {4000, 125}};
  for (const auto& c : cases) {
    e.m_frameMs = c.frameMs;
    EXPECT_EQ(e.halfFramePeriodMs(), c.sleep) << c.frameMs;
  }
}

TEST_F(Worker, AudioWaveDrawing) {
  CPEQuorvel e(1);
  DFRAME* picture = nullptr;
  DFRAME* audio = nullptr;
  ASSERT_EQ(DFrameMem(DFRAME_ALLOC, 256 * 256 * 4, 0, &picture), 0);
  ASSERT_EQ(DFrameMem(DFRAME_ALLOC, 1600 * 4, 0, &audio), 0);
  // Row y of the wave is stored bottom-up.
  auto pixel = [&](int x, int y) {
    uint32_t p = 0;
    memcpy(&p, picture->pData + (size_t(255 - y) * 256 + size_t(x)) * 4, 4);
    return p;
  };
  auto inked = [&] {
    int n = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) n += pixel(x, y) != 0;
    return n;
  };

  memset(picture->pData, 0x55, 256 * 256 * 4);
  e.m_audio.wfx.wBitsPerSample = 8;
  audio->qwBytes = 1600 * 4;
  EXPECT_EQ(e.DrawAudioWave(picture, audio), 0u);
  EXPECT_EQ(inked(), 0);  // cleared, and nothing drawn

  e.m_audio.wfx.wBitsPerSample = 16;
  int16_t* s = reinterpret_cast<int16_t*>(audio->pData);
  for (int k = 0; k < 1600; ++k) s[2 * k] = s[2 * k + 1] = 0;
  s[2 * 102] = 32767;  // pair 102 lands in column 16 at 0.16 columns a pair
  EXPECT_EQ(e.DrawAudioWave(picture, audio), 0u);
  EXPECT_NE(pixel(16, 128), 0u);
  for (int x = 0; x < 256; ++x) {  // both channels reach every column
    EXPECT_NE(pixel(x, 64), 0u) << x;
    EXPECT_NE(pixel(x, 192), 0u) << x;
  }
  EXPECT_EQ(inked(), 256 + 256 + 1);

  audio->qwBytes = 0;  // an empty buffer draws nothing
  EXPECT_EQ(e.DrawAudioWave(picture, audio), 0u);
  EXPECT_EQ(inked(), 0);
  e.m_audio.wfx.wBitsPerSample = 24;
  EXPECT_EQ(e.DrawAudioWave(picture, audio), 0u);
  EXPECT_EQ(inked(), 0);

  DFrameMem(DFRAME_RELEASE, 0, 0, &picture);
  DFrameMem(DFRAME_RELEASE, 0, 0, &audio);
}

TEST_F(Worker, WatermarkRecordsAndBlend) {
  EXPECT_EQ(DrawStruct(2, 3), dym_wm_large.coverage + 120);
  EXPECT_EQ(DrawStruct(0, 0), dym_wm_small.coverage);
  EXPECT_EQ(DrawStruct(7, 1), dym_wm_medium.coverage + 40);
  EXPECT_EQ(DrawStruct(0, -1), nullptr);
  EXPECT_EQ(DrawStruct(0, 64 * 16 / 40), nullptr);  // past the table
  EXPECT_DOUBLE_EQ(BlendColor(0, 255, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(BlendColor(255, 0, 0), 1.0);
}

// ---- End to end

TEST_F(Worker, PreviewedFileReachesTheChannelInOrderWithItsAudio) {
  const std::string path = writeClip(20, 1);
  hwbTestUseSteppedClock(1000);
  std::wstring wide(path.begin(), path.end());
  HPREVIEW engine = nullptr;
  ASSERT_EQ(YMPreview_Open(wide.c_str(), 1, 1, 0xFFFFFFFFu, &engine), 0);
  ASSERT_NE(engine, nullptr);
  hwbTestPlayedClear();
  ASSERT_EQ(YMPreview_Play(engine), 1);
  auto played = [](bool video) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < hwbTestPlayedCount(); ++i) {
      HWB_PLAYED p;
      if (hwbTestPlayedGet(i, &p) == 0 && (p.video != 0) == video) out.push_back(p.number);
    }
    return out;
  };
  // Frame 0 may also have been shown as the still of the open before play started, so
  // count from the start of play, for pictures and sound alike.
  ASSERT_TRUE(waitFor([&] {
    hwbTestAdvanceMs(40);
    return fromLastStart(played(true)).size() >= 20 && fromLastStart(played(false)).size() >= 20;
  }));
  EXPECT_EQ(fromLastStart(played(true)), range(0, 20));
  EXPECT_EQ(fromLastStart(played(false)), range(0, 20));
  EXPECT_EQ(YMPreview_Close(engine), 0);
  hwbTestUseRealClock();
}

}  // namespace
