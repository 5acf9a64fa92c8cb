/*
 * Moves pool buffers through two queues under a clock that calls tick once per period. A play
 * buffer goes from caller to queue and back to the pool once shown; a record buffer circles
 * between the free list, the filled queue and a caller. Each queue object guards its state with
 * its own mutex, which is not recursive, so code running under it must not call back into the same
 * queue's locking methods.
 */
#include "framequeues.h"

#include <string.h>

#include <algorithm>

#include "hwboard.h"

namespace hwb {

namespace {

FRAME_INFO* infoOf(DFRAME* f) { return reinterpret_cast<FRAME_INFO*>(f->info); }

}  // namespace

PlayQueue::~PlayQueue() { flush(); }

int PlayQueue::get(uint64_t bytes, DFRAME** frame) {
  if (!frame) return -1;
  *frame = nullptr;
  if (DFrameMem(DFRAME_ALLOC | DFRAME_NO_WAIT, bytes, DFRAME_RECORD_SIZE, frame) != 0 || !*frame) {
    *frame = nullptr;
    return -1;
  }
  return 0;
}

int PlayQueue::put(DFRAME** frame, int32_t speed) {
  if (!frame || !*frame) return -1;
  std::lock_guard<std::mutex> g(lock_);
  // Checked before the speed is written, so a refused frame returns to its caller unchanged.
  if (frames_.size() >= capacity_) return -1;
  (*frame)->lSpeed = speed;
  frames_.push_back(*frame);
  *frame = nullptr;
  return 0;
}

int PlayQueue::release(DFRAME** frame) {
  if (!frame || !*frame) return -1;
  return DFrameMem(DFRAME_RELEASE, 0, 0, frame) == 0 ? 0 : -1;
}

uint32_t PlayQueue::queued() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<uint32_t>(frames_.size());
}

uint32_t PlayQueue::flush() {
  std::lock_guard<std::mutex> g(lock_);
  const uint32_t dropped = static_cast<uint32_t>(frames_.size());
  for (DFRAME* f : frames_) DFrameMem(DFRAME_RELEASE, 0, 0, &f);
  frames_.clear();
  // The partly shown head is gone, so the next frame must count its periods from zero.
  shownPeriods_ = 0;
  return dropped;
}

bool PlayQueue::tick(PlayedFrame* shown) {
  DFRAME* done = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (frames_.empty()) return false;
    DFRAME* head = frames_.front();
    current_ = infoOf(head)->frame;
    // Copied on the first period because currentInfo must still answer after the frame is
    // released.
    if (shownPeriods_ == 0) currentInfo_.assign(head->info, head->info + sizeof head->info);
    const uint32_t periods = head->dwCount ? head->dwCount : 1;
    // With dwCount 3, two ticks return false and the third removes the frame; a dwCount of 0 acts
    // as 1.
    if (++shownPeriods_ < periods) return false;
    frames_.pop_front();
    shownPeriods_ = 0;
    done = head;
  }
  // The frame has left the queue, so it is read and released without holding the lock.
  if (shown) {
    *shown = PlayedFrame{infoOf(done)->frame, done->dwCount ? done->dwCount : 1, done->lSpeed, done->llTime, {}};
    if (done->pData) memcpy(shown->head, done->pData, std::min<uint64_t>(done->qwBytes, sizeof shown->head));
  }
  DFrameMem(DFRAME_RELEASE, 0, 0, &done);
  return true;
}

int64_t PlayQueue::current() const {
  std::lock_guard<std::mutex> g(lock_);
  return current_;
}

bool PlayQueue::currentInfo(void* info, size_t bytes) const {
  std::lock_guard<std::mutex> g(lock_);
  if (currentInfo_.empty() || !info) return false;
  memcpy(info, currentInfo_.data(), bytes < currentInfo_.size() ? bytes : currentInfo_.size());
  return true;
}

RecordQueue::~RecordQueue() { stop(); }

int RecordQueue::start(uint32_t count, uint64_t bytes, uint32_t first, uint32_t ltcOffset, Fill fill) {
  // Leaves running_ false, so ticks during the allocation below neither fill nor number anything.
  stop();
  std::vector<DFRAME*> made;
  for (uint32_t i = 0; i < count; ++i) {
    DFRAME* f = nullptr;
    if (DFrameMem(DFRAME_ALLOC | DFRAME_NO_WAIT, bytes, DFRAME_RECORD_SIZE, &f) != 0 || !f) {
      for (DFRAME* m : made) DFrameMem(DFRAME_RELEASE, 0, 0, &m);
      return -1;
    }
    made.push_back(f);
  }
  std::lock_guard<std::mutex> g(lock_);
  free_ = std::move(made);
  bytes_ = bytes;
  next_ = first;
  last_ = -1;
  ltcOffset_ = ltcOffset;
  fill_ = std::move(fill);
  running_ = true;
  return 0;
}

// out_ is kept, so put still recognises buffers handed out before the stop.
void RecordQueue::stop() {
  std::lock_guard<std::mutex> g(lock_);
  for (DFRAME* f : free_) DFrameMem(DFRAME_RELEASE, 0, 0, &f);
  for (DFRAME* f : filled_) DFrameMem(DFRAME_RELEASE, 0, 0, &f);
  free_.clear();
  filled_.clear();
  running_ = false;
}

void RecordQueue::tick() {
  std::lock_guard<std::mutex> g(lock_);
  if (!running_) return;
  // Advances before the free list is checked: if frame 100 finds no buffer, the next one filled is
  // 101.
  const uint32_t number = next_++;
  last_ = number;
  if (free_.empty()) return;
  DFRAME* f = free_.back();
  free_.pop_back();
  FRAME_INFO* info = infoOf(f);
  memset(info, 0, sizeof *info);
  info->frame = number;
  info->ltc = number + ltcOffset_;
  // Frame 5 gives 0x80000005 and frame 6 gives 0x40000006; the number's upper 16 bits are dropped.
  info->ltcUb = (number & 1 ? kMarkerOdd : kMarkerEven) | (number & 0xFFFFu);
  info->speed = 0xFFF0;
  f->qwBytes = f->qwCapacity;
  // Runs under the lock. It may lower qwBytes, but the count and speed it sets are overwritten
  // below.
  if (fill_) fill_(f, number);
  f->dwCount = 1;
  f->lSpeed = 0xFFF0;
  filled_.push_back(f);
}

uint32_t RecordQueue::filled() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<uint32_t>(filled_.size());
}

int RecordQueue::get(DFRAME** frame) {
  if (!frame) return -1;
  std::lock_guard<std::mutex> g(lock_);
  if (filled_.empty()) return -1;
  *frame = filled_.front();
  filled_.pop_front();
  // Remembered so that put accepts this buffer once; a second put of it fails.
  out_.insert(*frame);
  return 0;
}

int RecordQueue::put(DFRAME** frame) {
  if (!frame || !*frame) return -1;
  std::lock_guard<std::mutex> g(lock_);
  // Only a buffer handed out here: a foreign one would be refilled while its owner uses it.
  if (out_.erase(*frame) == 0) return -1;
  // A buffer of an earlier run too small for this one goes back to the pool.
  if (running_ && (*frame)->qwCapacity >= bytes_)
    free_.push_back(*frame);
  else
    DFrameMem(DFRAME_RELEASE, 0, 0, frame);
  *frame = nullptr;
  return 0;
}

int64_t RecordQueue::last() const {
  std::lock_guard<std::mutex> g(lock_);
  return last_;
}

}  // namespace hwb
