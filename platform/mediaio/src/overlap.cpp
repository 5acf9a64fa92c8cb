/*
 * Runs posted jobs one after another on a worker thread that the first post() starts, and
 * publishes each outcome in the caller's record. The mutex guards the queue and flags, while a
 * record's status passes between threads by atomic store and load. A record must outlive its job.
 */
#include "overlap.h"

#include <system_error>

namespace mediaio {

Async::~Async() {
  {
    std::lock_guard<std::mutex> l(m_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Async::post(MFOVERLAPPED* record, std::function<int64_t(uint64_t*)> job) {
  std::lock_guard<std::mutex> l(m_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  record->bytes = 0;
  __atomic_store_n(&record->status, int32_t(MF_PENDING), __ATOMIC_RELEASE);
  jobs_.push_back([record, job] {
    uint64_t bytes = 0;
    const int64_t r = job(&bytes);
    // Written before the release store of the status, so a thread that sees the transfer complete
    // also sees its bytes.
    record->bytes = bytes;
    __atomic_store_n(&record->status, int32_t(r), __ATOMIC_RELEASE);
  });
  wake_.notify_one();
  return true;
}

void Async::run() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    wake_.wait(l, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing is left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    l.unlock();
    job();
    // Locked again before notifying, so a waiter between its check and its sleep cannot miss the
    // wake-up.
    l.lock();
    busy_ = false;
    done_.notify_all();
  }
}

int Async::result(MFOVERLAPPED* record, uint64_t* bytes, bool wait) {
  if (wait && overlapStatus(record) == MF_PENDING) {
    std::unique_lock<std::mutex> l(m_);
    done_.wait(l, [record] { return overlapStatus(record) != MF_PENDING; });
  }
  if (overlapStatus(record) == MF_PENDING) return 0;
  if (bytes) *bytes = record->bytes;
  return 1;
}

void Async::drain() {
  std::unique_lock<std::mutex> l(m_);
  done_.wait(l, [this] { return jobs_.empty() && !busy_; });
}

}  // namespace mediaio
