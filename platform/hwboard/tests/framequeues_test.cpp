/*
 * Checks the buffer ownership and clock behaviour of the play and record queues, which draw their
 * buffers from one shared frame pool. A successful put takes the buffer and nulls the caller's
 * pointer, while a refused one leaves both untouched. Time passes only through tick calls, so each
 * sequence of frames is exact. Two tests compare the pool's free memory before and after to prove
 * that no buffer is lost.
 */
#include "framequeues.h"

#include <gtest/gtest.h>

#include <vector>

#include "hwboard.h"

namespace {

using hwb::PlayedFrame;
using hwb::PlayQueue;
using hwb::RecordQueue;

// A pool buffer stamped as frame number with a play count.
DFRAME* stamped(PlayQueue& q, uint32_t number, uint32_t count) {
  DFRAME* f = nullptr;
  if (q.get(1024, &f) != 0) return nullptr;
  reinterpret_cast<FRAME_INFO*>(f->info)->frame = number;
  f->dwCount = count;
  // Gives each frame a time derived from its number, so a played record can be matched to its
  // frame: number 13 carries 1013.
  f->llTime = 1000 + number;
  return f;
}

TEST(PlayQueue, APutBeyondCapacityIsRefusedAndTheBufferStaysWithTheCaller) {
  const int64_t before = DFrameMem(DFRAME_FREE_MEMORY);
  {
    PlayQueue q(2);
    for (uint32_t n = 0; n < 2; ++n) {
      DFRAME* f = stamped(q, n, 1);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(q.put(&f, 0xFFF0), 0);
      EXPECT_EQ(f, nullptr);
    }
    DFRAME* extra = stamped(q, 2, 1);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(q.put(&extra, 0xFFF0), -1);
    EXPECT_NE(extra, nullptr);
    EXPECT_EQ(q.queued(), 2u);
    // The refused buffer must be released by hand, or the free memory compared at the end would
    // fall short.
    EXPECT_EQ(PlayQueue::release(&extra), 0);
    EXPECT_EQ(extra, nullptr);

    DFRAME* none = nullptr;
    EXPECT_EQ(q.put(&none, 0xFFF0), -1);
    EXPECT_EQ(q.put(nullptr, 0xFFF0), -1);
  }
  // Queued frames go back to the pool with the queue.
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), before);
}

TEST(PlayQueue, TheClockShowsEachFrameForItsPlayCountAndDrainsTheQueue) {
  PlayQueue q(8);
  const uint32_t counts[] = {1, 2, 0, 3};  // 0 is shown once
  for (uint32_t n = 0; n < 4; ++n) {
    DFRAME* f = stamped(q, 10 + n, counts[n]);
    // Only the last frame gets another speed, which shows that the speed travels with its own
    // frame through the queue.
    ASSERT_EQ(q.put(&f, n == 3 ? 0x7FF8 : 0xFFF0), 0);
  }
  EXPECT_EQ(q.current(), -1);
  std::vector<int64_t> onShow;
  std::vector<PlayedFrame> played;
  for (int period = 0; period < 9; ++period) {
    PlayedFrame p{};
    if (q.tick(&p)) played.push_back(p);
    onShow.push_back(q.current());
  }
  // The counts fill 1 + 2 + 1 + 3 = 7 periods; in the last two the queue is empty and frame 13
  // stays on show.
  EXPECT_EQ(onShow, (std::vector<int64_t>{10, 11, 11, 12, 13, 13, 13, 13, 13}));
  ASSERT_EQ(played.size(), 4u);
  EXPECT_EQ(played[1].number, 11u);
  EXPECT_EQ(played[1].count, 2u);
  EXPECT_EQ(played[2].count, 1u);
  EXPECT_EQ(played[3].speed, 0x7FF8);
  EXPECT_EQ(played[3].time, 1013);
  EXPECT_EQ(q.queued(), 0u);
}

TEST(RecordQueue, YieldsRisingFrameNumbersAndRecyclesWhatIsHandedBack) {
  RecordQueue r;
  ASSERT_EQ(r.start(3, 4096, 100, 1000), 0);
  for (int i = 0; i < 5; ++i) r.tick();  // three buffers: frames 103 and 104 are lost
  EXPECT_EQ(r.filled(), 3u);

  std::vector<uint32_t> numbers;
  uint32_t lastMarker = 0;
  for (int round = 0; round < 3; ++round) {
    DFRAME* f = nullptr;
    while (r.get(&f) == 0) {
      const FRAME_INFO* info = reinterpret_cast<const FRAME_INFO*>(f->info);
      numbers.push_back(info->frame);
      EXPECT_EQ(info->ltc, info->frame + 1000);
      const uint32_t marker = info->ltcUb & (RecordQueue::kMarkerEven | RecordQueue::kMarkerOdd);
      EXPECT_TRUE(marker == RecordQueue::kMarkerEven || marker == RecordQueue::kMarkerOdd);
      EXPECT_NE(marker, lastMarker) << info->frame;
      lastMarker = marker;
      EXPECT_EQ(r.put(&f), 0);
      EXPECT_EQ(f, nullptr);
      // Refills the buffer just handed back. The clock already stands at 105, so returning 100,
      // 101 and 102 brings 105, 106 and 107.
      r.tick();
      if (numbers.size() >= 6) break;
    }
    if (numbers.size() >= 6) break;
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{100, 101, 102, 105, 106, 107}));

  DFRAME* stray = nullptr;
  EXPECT_EQ(r.put(&stray), -1);
  // A pool buffer the queue never handed out is not taken in to be refilled.
  DFRAME* foreign = nullptr;
  ASSERT_EQ(PlayQueue::get(64, &foreign), 0);
  EXPECT_EQ(r.put(&foreign), -1);
  EXPECT_NE(foreign, nullptr);
  EXPECT_EQ(PlayQueue::release(&foreign), 0);
}

TEST(RecordQueue, StartFailsWholeWhenThePoolRunsShortAndStopReleasesAll) {
  ASSERT_EQ(DFrameMem(DFRAME_SET_POOL_SIZE, 8u << 20), 0);
  const int64_t before = DFrameMem(DFRAME_FREE_MEMORY);
  RecordQueue r;
  EXPECT_EQ(r.start(4, 3u << 20, 0, 0), -1);  // room for two
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), before);
  // A failed start leaves nothing to fill, so the clock has no effect, and the same queue can be
  // started again below.
  r.tick();
  EXPECT_EQ(r.filled(), 0u);

  ASSERT_EQ(r.start(2, 1024, 0, 0), 0);
  r.tick();
  DFRAME* out = nullptr;
  ASSERT_EQ(r.get(&out), 0);
  // One buffer is still with the caller here, so the free memory is whole again only after the put
  // that follows.
  r.stop();
  EXPECT_EQ(r.put(&out), 0);  // handed back after the stop: released
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), before);
}

}
