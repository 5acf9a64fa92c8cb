// Overlapped transfers of one file: run in the order they were asked on the file's own
// thread; the caller polls or waits on the transfer's record.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "mediaio.h"

namespace mediaio {

class Async {
 public:
  Async() = default;
  Async(const Async&) = delete;
  Async& operator=(const Async&) = delete;
  ~Async();
  // Marks the record pending and queues job, whose result and bytes complete it.
  // false when the thread cannot be started (the record is then left alone).
  bool post(MFOVERLAPPED* record, std::function<int64_t(uint64_t* bytes)> job);
  // 1 and the bytes when the record's transfer is complete; 0 while it runs (after
  // waiting for it when wait is set).
  int result(MFOVERLAPPED* record, uint64_t* bytes, bool wait);
  // Waits for every queued transfer.
  void drain();

 private:
  void run();
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false, stop_ = false;
  std::thread thread_;
};

// Pending marker and result of a record, shared with the caller's thread.
inline int32_t overlapStatus(const MFOVERLAPPED* r) {
  return __atomic_load_n(&r->status, __ATOMIC_ACQUIRE);
}

}  // namespace mediaio
