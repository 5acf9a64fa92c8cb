// Playback-and-record channels: opened by any mode word other than the program's own,
// played and filled by their clock one frame period at a time.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "framepool.h"
#include "hwboard.h"
#include "hwboard_testing.h"
#include "qelutil_signal.h"

namespace {

constexpr uint32_t kChannelMode = 0x20003;  // a channel's stream-mode word | channel 3

class PlayChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    hwbTestUseSteppedClock(5000);
    poolBefore = DFrameMem(DFRAME_FREE_MEMORY);
  }
  void TearDown() override {
    avClose(&h);
    hwbTestReset();
    // Every buffer the channel held went back to the pool with it.
    EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), poolBefore);
  }
  void open(uint32_t video = 1, uint32_t audio = 3) {
    h = avOpen(video, audio, kChannelMode, nullptr, nullptr, const_cast<char*>("qelstate-test"), nullptr);
    ASSERT_NE(h, nullptr);
    MEDIACMD r;
    mediaCmdInit(&r, ctGetValue, 0x10040, 900);
    ASSERT_EQ(avSetMode(&h, &r), 1);
    periodMs = vidMsPerFrame(r.position);
    ASSERT_GT(periodMs, 0);
  }
  long transport(uint32_t command, uint32_t flags = 0, uint32_t position = MEDIACMD_NOT_GIVEN) {
    MEDIACMD r;
    mediaCmdInit(&r, command, flags);
    r.position = position;
    return avSetMode(&h, &r);
  }
  // Moves the stepped clock on by whole frame periods, however the period rounds.
  void periods(uint32_t n) {
    const uint32_t before = static_cast<uint32_t>(std::ceil(elapsed * periodMs));
    elapsed += n;
    hwbTestAdvanceMs(static_cast<uint32_t>(std::ceil(elapsed * periodMs)) - before);
  }
  DFRAME* stamped(uint32_t number, uint32_t count = 0) {
    DFRAME* f = nullptr;
    EXPECT_EQ(avGetPlayFrame(&h, 1, 1, &f, 4096), 0);
    if (!f) return nullptr;
    reinterpret_cast<FRAME_INFO*>(f->info)->frame = number;
    reinterpret_cast<FRAME_INFO*>(f->info)->ltc = number + 100;
    f->dwCount = count;
    f->llTime = 7000 + number;
    return f;
  }

  HWBHANDLE h = nullptr;
  double periodMs = 0;
  uint64_t elapsed = 0;
  int64_t poolBefore = 0;
};

TEST_F(PlayChannelTest, AnyOtherModeWordOpensAPlaybackChannelWithTheLayersDefaults) {
  open(1, 0xF);
  HWB_CALL call;
  ASSERT_EQ(hwbTestCallGet(hwbTestCallCount() - 1, &call), 0);
  EXPECT_EQ(call.kind, uint32_t(HWB_CALL_OPEN));
  EXPECT_STREQ(call.name, "qelstate-test");  // the shared state's name, sixth argument
  uint32_t video = 0, audio = 0;
  ASSERT_EQ(avChannels(&h, &video, &audio, nullptr), 0);
  EXPECT_EQ(video, 1u);
  EXPECT_EQ(audio, 0xFu);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_STOPPED);
  EXPECT_EQ(avGetMemAvail(&h, 1, 1), DFrameMem(DFRAME_FREE_MEMORY));

  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0x10040, 900);
  avSetMode(&h, &r);
  const uint32_t format = r.position;
  ASSERT_NE(vidSignalFormatInfo(format), nullptr);
  const struct {
    uint32_t id;
    long result;
    uint32_t position;
  } cases[] = {
      {417, 1, format}, {8, 1, vidSignalFormatInfo(format)->tcType}, {731, 1, 1}, {733, 1, 0},
      {318, 1, 0},      {306, 1, 0},                                 {727, 1, 0}, {4242, -1, MEDIACMD_NOT_GIVEN},
  };
  for (const auto& c : cases) {
    mediaCmdInit(&r, ctGetValue, 0x10040, c.id);
    EXPECT_EQ(avSetMode(&h, &r), c.result) << c.id;
    EXPECT_EQ(r.position, c.position) << c.id;
  }
  // A value set is kept; a format outside the table is refused.
  mediaCmdInit(&r, ctSetValue, 0x10040, 4242);
  r.position = 17;
  EXPECT_EQ(avSetMode(&h, &r), 1);
  mediaCmdInit(&r, ctGetValue, 0x10040, 4242);
  avSetMode(&h, &r);
  EXPECT_EQ(r.position, 17u);
  mediaCmdInit(&r, ctSetValue, 0x10040, 900);
  r.position = 0x7777;
  EXPECT_EQ(avSetMode(&h, &r), -1);

  // The program's own opens still reach the test board, which has no queues.
  HWBHANDLE board = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(board, nullptr);
  DFRAME* f = nullptr;
  EXPECT_EQ(avGetPlayFrame(&board, 1, 1, &f, 64), -1);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(avBufsInPlayQ(&board, 1, 1), -1);
  avClose(&board);
}

TEST_F(PlayChannelTest, WindowBitNamesTheWindowDriver) {
  const struct {
    uint32_t flags;
    const char* driver;
  } cases[] = {{0xC0000100u, "HwBoard:VGADriver2"}, {0x80004000u, "Playback"}};
  for (const auto& c : cases) {
    HWBHANDLE ch = avOpen(1, 3, c.flags, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ch, nullptr);
    QELVIDEO v = {};
    ASSERT_EQ(avGetInfo(&ch, 1, 1, &v), 0);
    EXPECT_STREQ(v.name, c.driver);
    avClose(&ch);
  }
}

TEST_F(PlayChannelTest, APutBeyondCapacityIsRefusedAndTheBufferStaysWithTheCaller) {
  hwbTestSetPlayQueueCapacity(2);
  open();
  for (uint32_t n = 0; n < 2; ++n) {
    DFRAME* f = stamped(n);
    ASSERT_EQ(avPutPlayFrame(&h, 1, 1, &f, MEDIACMD_SPEED_NORMAL), 0);
    EXPECT_EQ(f, nullptr);
  }
  DFRAME* extra = stamped(2);
  EXPECT_NE(avPutPlayFrame(&h, 1, 1, &extra, MEDIACMD_SPEED_NORMAL), 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 2);
  // Other channel bits have queues of their own.
  EXPECT_EQ(avPutPlayFrame(&h, 2, 1, &extra, MEDIACMD_SPEED_NORMAL), 0);
  EXPECT_EQ(avBufsInPlayQ(&h, 2, 1), 1);

  DFRAME* unqueued = stamped(3);
  EXPECT_EQ(avFreeFrame(&h, 1, 1, &unqueued), 0);
  EXPECT_EQ(unqueued, nullptr);
  // Queued frames are the channel's: avClose (in TearDown) gives them back.
}

TEST_F(PlayChannelTest, PlayAndClockStepsAdvanceTheFrameAndDrainTheQueue) {
  open();
  const uint32_t counts[] = {1, 2, 1};
  for (uint32_t n = 0; n < 3; ++n) {
    DFRAME* f = stamped(10 + n, counts[n]);
    ASSERT_EQ(avPutPlayFrame(&h, 1, 1, &f, MEDIACMD_SPEED_NORMAL), 0);
  }
  periods(3);  // stopped: nothing plays
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 3);
  EXPECT_EQ(avFrame(h, 1, 0x11, nullptr, nullptr), -1);

  ASSERT_EQ(transport(ctPlay), 1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_PLAY);
  std::vector<long> frames;
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    periods(1);
    frames.push_back(avFrame(h, 1, 1, nullptr, nullptr));
    queued.push_back(avBufsInPlayQ(&h, 1, 1));
  }
  EXPECT_EQ(frames, (std::vector<long>{10, 11, 11, 12}));
  EXPECT_EQ(queued, (std::vector<int>{2, 2, 1, 0}));
  FRAME_INFO info;
  EXPECT_EQ(avFrame(h, 1, 0x201, &info, nullptr), 12);
  EXPECT_EQ(info.frame, 12u);
  EXPECT_EQ(info.ltc, 112u);
  EXPECT_EQ(info.speed, MEDIACMD_SPEED_NORMAL);
  EXPECT_EQ(avFrame(h, 1, 0x21, nullptr, nullptr), 0);

  ASSERT_EQ(hwbTestPlayedCount(), 3u);
  HWB_PLAYED p;
  ASSERT_EQ(hwbTestPlayedGet(1, &p), 0);
  EXPECT_EQ(p.video, 1u);
  EXPECT_EQ(p.number, 11u);
  EXPECT_EQ(p.count, 2u);
  EXPECT_EQ(p.speed, MEDIACMD_SPEED_NORMAL);
  EXPECT_EQ(p.time, 7011);

  // A play count as the speed word; the hardware pausing holds it on show.
  DFRAME* slow = stamped(13);
  ASSERT_EQ(avPutPlayFrame(&h, 1, 1, &slow, 3), 0);
  ASSERT_EQ(hwbTestHardwarePause(h, 1), 0);
  periods(5);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_PAUSE);
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 1);
  ASSERT_EQ(hwbTestHardwarePause(h, 0), 0);
  periods(3);
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 0);
  ASSERT_EQ(hwbTestPlayedGet(3, &p), 0);
  EXPECT_EQ(p.number, 13u);
  EXPECT_EQ(p.count, 3u);

  for (long injected : {17L, 19L}) {
    ASSERT_EQ(hwbTestInjectStatus(h, injected), 0);
    EXPECT_EQ(avStatus(h, 1, 1), injected);
  }
  hwbTestInjectStatus(h, -1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_PLAY);

  // avSetSpeed with a position names the frame until the next one plays.
  EXPECT_EQ(avSetSpeed(h, 0, 500), 0);
  EXPECT_EQ(avFrame(h, 1, 1, nullptr, nullptr), 500);
}

// Transport records never drop what is queued (the internal channel pauses on a range's
// edge and lets the last frames play out); a caller that must stop the picture at once
// flushes the queues, and the frame on show stays.
TEST_F(PlayChannelTest, PauseLetsQueuedFramesPlayOutAndAFlushDropsThem) {
  open(1, 0xF);
  for (uint32_t n = 0; n < 6; ++n) {
    DFRAME* f = stamped(10 + n);
    memset(f->pData, int(0x40 + n), 16);
    f->qwBytes = 16;
    ASSERT_EQ(avPutPlayFrame(&h, 1, 1, &f, MEDIACMD_SPEED_NORMAL), 0);
  }
  for (uint32_t pairMask : {3u, 0xCu}) {
    DFRAME* a = nullptr;
    ASSERT_EQ(avGetPlayFrame(&h, pairMask, 0, &a, 64), 0);
    ASSERT_EQ(avPutPlayFrame(&h, pairMask, 0, &a, MEDIACMD_SPEED_NORMAL), 0);
  }
  ASSERT_EQ(transport(ctPlay), 1);
  periods(1);
  ASSERT_EQ(transport(ctPause), 1);
  periods(2);
  EXPECT_EQ(avFrame(h, 1, 1, nullptr, nullptr), 12) << "paused, the queue plays on";
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 3);

  EXPECT_EQ(avFlushPlayQ(&h, 0xFFFFFFFFu, 1), 3);
  EXPECT_EQ(avFlushPlayQ(&h, 0xCu, 0), 0) << "the pairs' frames played in the first period";
  periods(3);
  EXPECT_EQ(avFrame(h, 1, 1, nullptr, nullptr), 12) << "the frame on show stays";
  EXPECT_EQ(avBufsInPlayQ(&h, 1, 1), 0);
  std::vector<uint32_t> shown;
  for (uint32_t i = 0; i < hwbTestPlayedCount(); ++i) {
    HWB_PLAYED p;
    ASSERT_EQ(hwbTestPlayedGet(i, &p), 0);
    if (!p.video) continue;
    shown.push_back(p.number);
    EXPECT_EQ(p.head[0], 0x40 + p.number - 10) << "the picture's first bytes are logged";
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{10, 11, 12}));

  // Only the queues the mask names.
  DFRAME* second = stamped(20);
  ASSERT_EQ(avPutPlayFrame(&h, 2, 1, &second, MEDIACMD_SPEED_NORMAL), 0);
  EXPECT_EQ(avFlushPlayQ(&h, 1, 1), 0);
  EXPECT_EQ(avFlushPlayQ(&h, 2, 1), 1);

  HWBHANDLE board = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(avFlushPlayQ(&board, 1, 1), -1) << "the test board has no queues";
  avClose(&board);
  HWBHANDLE closed = h;
  avClose(&h);
  EXPECT_EQ(avFlushPlayQ(&closed, 1, 1), -1);
}

// The source's time-code description (kind 2) is kept as told and answered back, by both
// kinds of channel; kind 2 with an audio description still reads the audio side.
TEST_F(PlayChannelTest, TimeCodeDescriptionIsKeptAndAnsweredBack) {
  open();
  HWBHANDLE board = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(board, nullptr);
  for (HWBHANDLE* ch : {&h, &board}) {
    QELTCINFO back{};
    EXPECT_EQ(avGetInfo(ch, 1, 2, &back), -1) << "nothing told yet";
    const QELTCINFO told{8, 8, 8, 90000, 90000, 90010};
    EXPECT_EQ(avSetInfo(ch, 1, 2, &told), 0);
    ASSERT_EQ(avGetInfo(ch, 1, 2, &back), 0);
    EXPECT_EQ(memcmp(&back, &told, sizeof told), 0);
    EXPECT_EQ(avSetInfo(ch, 1, 1, &told), -1) << "kind 1 is the video side";
    EXPECT_EQ(avGetInfo(ch, 1, 0, &back), -1);
    QELAUDIO a{};
    EXPECT_EQ(avGetInfo(ch, 3, 2, &a), 0);
  }
  HWBHANDLE closed = board;
  avClose(&board);
  const QELTCINFO any{};
  EXPECT_EQ(avSetInfo(&closed, 1, 2, &any), -1);
}

TEST_F(PlayChannelTest, RecordYieldsRisingFrameNumbersThatPutRecFrameRecycles) {
  open(1, 3);
  ASSERT_EQ(transport(ctRecord, 0x40, 100), 1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_RECORD);
  periods(3);
  EXPECT_EQ(avBufsInRecQ(&h, 1, 0x80000001), 3);
  EXPECT_EQ(avBufsInRecQ(&h, 3, 0x80000000), 3);
  EXPECT_EQ(avFrame(h, 1, 1, nullptr, nullptr), 102);

  std::vector<uint32_t> numbers;
  uint32_t lastMarker = 0;
  for (int i = 0; i < 6; ++i) {
    DFRAME* f = nullptr;
    ASSERT_EQ(avGetRecFrame(&h, 1, 1, &f), 0) << i;
    const FRAME_INFO* info = reinterpret_cast<const FRAME_INFO*>(f->info);
    numbers.push_back(info->frame);
    const uint32_t marker = info->ltcUb & 0xC0000000u;
    EXPECT_NE(marker, 0u);
    EXPECT_NE(marker, lastMarker);
    lastMarker = marker;
    EXPECT_GT(f->qwBytes, 0u);
    ASSERT_EQ(avPutRecFrame(&h, 1, 1, &f), 0);
    EXPECT_EQ(f, nullptr);
    periods(1);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{100, 101, 102, 103, 104, 105}));

  // A buffer that did not come from the record queue is refused and stays the caller's.
  DFRAME* foreign = nullptr;
  ASSERT_EQ(avGetPlayFrame(&h, 1, 1, &foreign, 64), 0);
  EXPECT_EQ(avPutRecFrame(&h, 1, 1, &foreign), -1);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(avFreeFrame(&h, 1, 1, &foreign), 0);

  // Audio buffers dropped through avFreeFrame go back to their queue, not astray.
  DFRAME* audio = nullptr;
  ASSERT_EQ(avGetRecFrame(&h, 3, 0, &audio), 0);
  EXPECT_EQ(avFreeFrame(&h, 3, 0, &audio), 0);
  EXPECT_EQ(audio, nullptr);

  DFRAME* held = nullptr;
  ASSERT_EQ(avGetRecFrame(&h, 1, 1, &held), 0);
  ASSERT_EQ(transport(ctStop), 1);
  EXPECT_EQ(avStatus(h, 1, 1), AVSTATE_STOPPED);
  EXPECT_EQ(avBufsInRecQ(&h, 1, 1), 0);
  EXPECT_EQ(avPutRecFrame(&h, 1, 1, &held), 0);  // handed back after the stop: released
}

TEST_F(PlayChannelTest, CodecInfoAndConfigurationFile) {
  open();
  EXPECT_EQ(avNeedCodecInfoSet(&h, 1, 1), 1);
  QELVIDEO v{};
  ASSERT_EQ(avGetAVCodecInfo(&h, 1, 1, &v), 1);
  EXPECT_GT(v.bmi.biWidth, 0);
  v.quality = 77;
  EXPECT_EQ(avSetAVCodecInfo(&h, 1, 1, &v), 1);
  EXPECT_EQ(avNeedCodecInfoSet(&h, 1, 1), 0);
  QELVIDEO back{};
  ASSERT_EQ(avGetAVCodecInfo(&h, 1, 1, &back), 1);
  EXPECT_EQ(back.quality, 77u);
  // A new format wants a new description.
  MEDIACMD r;
  mediaCmdInit(&r, ctSetValue, 0x10040, 900);
  r.position = vidSignalFormatAt(0)->format;
  ASSERT_EQ(avSetMode(&h, &r), 1);
  EXPECT_EQ(avNeedCodecInfoSet(&h, 1, 1), 1);

  uint32_t selector = 99;
  EXPECT_EQ(avSetXMLFile(h, "/tmp/chan.xml", "/tmp/chan.log", "/tmp/chan.edl", "/tmp", 7, 0, &selector), 7);
  EXPECT_EQ(selector, 0u);
  EXPECT_EQ(avSetXMLFile(h, nullptr, nullptr, nullptr, nullptr, 6, 0, &selector), -1);

  HWBHANDLE closed = h;
  avClose(&h);
  EXPECT_EQ(avNeedCodecInfoSet(&closed, 1, 1), -1);
  EXPECT_EQ(avStatus(closed, 1, 1), -1);
  EXPECT_EQ(avGetMemAvail(&closed, 1, 1), -1);
}

}  // namespace
