// Play and record queues of a playback-and-record channel, driven one frame period at a
// time by the channel's clock.
//
// Play: the caller takes a buffer of the frame pool (get), fills it and queues it (put);
// the clock shows the queue's head for its play count of periods, then releases it. A
// put beyond the queue's capacity is refused and the buffer stays with the caller.
// Record: buffers circulate between a free list and the filled queue; each period fills
// one free buffer with the next frame number, its LTC and a user word whose marker bits
// alternate; get hands out the oldest filled buffer and put gives it back for refilling.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "framepool.h"

namespace hwb {

// One frame the clock showed.
struct PlayedFrame {
  uint32_t number;   // the frame word of its information
  uint32_t count;    // periods it was shown
  int32_t speed;     // speed it was put with
  int64_t time;      // its presentation time
  uint8_t head[16];  // the first bytes of its data (zero beyond its byte count)
};

class PlayQueue {
 public:
  explicit PlayQueue(uint32_t capacity) : capacity_(capacity) {}
  ~PlayQueue();
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;

  // A pool buffer of at least bytes: 0 and *frame set, -1 when the pool has none (or
  // frame is null).
  static int get(uint64_t bytes, DFRAME** frame);
  // Queues *frame at speed: 0 and *frame cleared (the queue owns it now); -1 when the
  // queue is full or the frame is null, and the caller keeps it.
  int put(DFRAME** frame, int32_t speed);
  // Gives back a buffer that was never queued. 0, or -1.
  static int release(DFRAME** frame);
  uint32_t queued() const;
  // Drops every queued frame (also one partly shown); the frame on show stays current.
  // Answers the frames dropped.
  uint32_t flush();

  // One period: the head is shown; once shown for its play count (at least 1) it leaves
  // and is released. Answers true and fills *shown when a frame finished this period.
  bool tick(PlayedFrame* shown);
  // The frame word of the frame on show (or last shown); -1 before any.
  int64_t current() const;
  // Copies the frame information of the frame on show (or last shown) into *info (the
  // frame pool's information block); false before any.
  bool currentInfo(void* info, size_t bytes) const;

 private:
  mutable std::mutex lock_;
  const uint32_t capacity_;
  std::deque<DFRAME*> frames_;
  uint32_t shownPeriods_ = 0;
  int64_t current_ = -1;
  std::vector<uint8_t> currentInfo_;
};

class RecordQueue {
 public:
  // Marker bits of the user word: exactly one is set, the other on the next frame.
  static constexpr uint32_t kMarkerEven = 0x40000000u;
  static constexpr uint32_t kMarkerOdd = 0x80000000u;

  RecordQueue() = default;
  ~RecordQueue();
  RecordQueue(const RecordQueue&) = delete;
  RecordQueue& operator=(const RecordQueue&) = delete;

  // What the input puts into a buffer for frame number: its data and byte count (the
  // buffer's capacity unless it sets less).
  using Fill = std::function<void(DFRAME* frame, uint32_t number)>;

  // Makes count buffers of bytes each from the pool and starts numbering at first (LTC
  // first + ltcOffset); fill (may be empty) makes each frame's content. Answers 0, or -1
  // when the pool could not give them all (none are kept then).
  int start(uint32_t count, uint64_t bytes, uint32_t first, uint32_t ltcOffset, Fill fill = nullptr);
  // Releases every buffer, filled or free; buffers out with a caller are released when
  // handed back.
  void stop();

  // One period: fills one free buffer, when there is one, with the next frame. A period
  // without a free buffer still moves the frame number on (the frame is lost).
  void tick();
  uint32_t filled() const;
  // The oldest filled buffer: 0 and *frame set, -1 when none.
  int get(DFRAME** frame);
  // Hands a buffer back for refilling (released when the queue is stopped). 0, or -1
  // when it is not a buffer this queue handed out (the caller keeps it then).
  int put(DFRAME** frame);
  // The number of the frame last filled (or lost for want of a buffer); -1 before any.
  int64_t last() const;

 private:
  mutable std::mutex lock_;
  bool running_ = false;
  std::vector<DFRAME*> free_;
  std::deque<DFRAME*> filled_;
  uint32_t next_ = 0;
  uint32_t ltcOffset_ = 0;
  int64_t last_ = -1;
  uint64_t bytes_ = 0;
  Fill fill_;
  std::set<DFRAME*> out_;  // buffers with callers
};

}  // namespace hwb
