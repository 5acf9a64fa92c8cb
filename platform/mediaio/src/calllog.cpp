/*
 * Keeps a bounded, numbered record of calls in memory while logging is switched on, and hands out
 * armed failures by kind. Each log function returns at once when logging is off; otherwise it
 * fills a zeroed MF_CALL and passes it to add, which numbers and stores it under the log's mutex.
 * The test functions at the end clear, count and read that same log under the same mutex. The
 * switch and the failure counters are atomics outside the lock, so forced failures work whether or
 * not logging is on.
 */
#include "calllog.h"

#include <string.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "mediaio_testing.h"

namespace mediaio {

namespace {

constexpr size_t kKept = 4096;

std::atomic<bool> g_on{false};
std::atomic<int> g_failPicon{0}, g_failStillExt{0};

std::atomic<int>* forcedFailures(uint32_t kind) {
  if (kind == MF_CALL_PICON) return &g_failPicon;
  if (kind == MF_CALL_STILLEXT) return &g_failStillExt;
  return nullptr;
}

struct Log {
  std::mutex lock;
  std::deque<MF_CALL> calls;
  uint32_t count = 0;
};

// Allocated once and never destroyed, so a call made during process exit still finds a live mutex
// and deque.
Log& log() {
  static auto* l = new Log;
  return *l;
}

// Numbering and storing under one lock keeps the stored seq values consecutive, which
// mfTestCallGet relies on to index the deque.
void add(MF_CALL& call) {
  Log& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  call.seq = l.count++;
  l.calls.push_back(call);
  if (l.calls.size() > kKept) l.calls.pop_front();
}

}  // namespace

void keepRecord(MEDIACMD& to, const MEDIACMD* from) {
  memset(&to, 0, sizeof to);
  if (!from) return;
  // A size below the header, 0 for instance, still copies a whole header, so the caller's record
  // must be readable that far.
  uint32_t bytes = from->size < MEDIACMD_HEADER_SIZE ? MEDIACMD_HEADER_SIZE : from->size;
  if (bytes > MEDIACMD_HEADER_SIZE + MF_CALL_DATA) bytes = MEDIACMD_HEADER_SIZE + MF_CALL_DATA;
  if (bytes > sizeof to) bytes = sizeof to;
  memcpy(&to, from, bytes);
}

bool callLogOn() { return g_on.load(); }

void logOpen(const char* path, uint32_t access, uint32_t creation, uint32_t mode, const void* file) {
  if (!callLogOn()) return;
  MF_CALL c{};
  c.kind = MF_CALL_OPEN;
  c.file = file;
  c.result = file ? 1 : 0;
  c.a = access;
  c.b = creation;
  c.c = mode;
  // The last byte is left out of the copy and c starts zeroed, so a path that is too long is cut
  // but still terminated.
  if (path) strncpy(c.path, path, sizeof c.path - 1);
  add(c);
}

void logClose(const void* file, int64_t result) {
  if (!callLogOn()) return;
  MF_CALL c{};
  c.kind = MF_CALL_CLOSE;
  c.file = file;
  c.result = result;
  add(c);
}

void logSetMode(const void* file, const MEDIACMD* sent, const MEDIACMD* answered, int64_t result) {
  if (!callLogOn()) return;
  MF_CALL c{};
  c.kind = MF_CALL_SETMODE;
  c.file = file;
  c.result = result;
  keepRecord(c.sent, sent);
  keepRecord(c.answered, answered);
  add(c);
}

void logFrames(uint32_t kind, const void* file, uint32_t frame, uint32_t channels, uint32_t video, bool stored,
               bool sized, int64_t result) {
  if (!callLogOn()) return;
  MF_CALL c{};
  c.kind = kind;
  c.file = file;
  c.result = result;
  c.a = frame;
  c.b = channels;
  c.c = video;
  c.stored = stored ? 1 : 0;
  c.sized = sized ? 1 : 0;
  add(c);
}

void logNamed(uint32_t kind, const char* path, uint32_t a, uint32_t b, uint32_t c, int64_t result) {
  if (!callLogOn()) return;
  MF_CALL call{};
  call.kind = kind;
  call.result = result;
  call.a = a;
  call.b = b;
  call.c = c;
  if (path) strncpy(call.path, path, sizeof call.path - 1);
  add(call);
}

bool takeForcedFailure(uint32_t kind) {
  std::atomic<int>* left = forcedFailures(kind);
  if (!left) return false;
  int n = left->load();
  // A failed exchange reloads n, so two threads cannot both take the last failure: with 1 armed,
  // one caller swaps it to 0 and returns true, the other then sees 0 and returns false.
  while (n > 0 && !left->compare_exchange_weak(n, n - 1)) {
  }
  return n > 0;
}

}  // namespace mediaio

void mfTestFailCalls(uint32_t kind, int times) {
  if (std::atomic<int>* left = mediaio::forcedFailures(kind)) left->store(times > 0 ? times : 0);
}

// Switching on starts an empty log numbered from 0, cleared before the flag is set. Switching off
// keeps the records, so they can be read afterwards.
void mfTestLogCalls(int on) {
  mediaio::Log& l = mediaio::log();
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (on) {
      l.calls.clear();
      l.count = 0;
    }
  }
  mediaio::g_on.store(on != 0);
}

uint32_t mfTestCallCount(void) {
  mediaio::Log& l = mediaio::log();
  std::lock_guard<std::mutex> g(l.lock);
  return l.count;
}

int mfTestCallGet(uint32_t seq, MF_CALL* call) {
  if (!call) return -1;
  mediaio::Log& l = mediaio::log();
  std::lock_guard<std::mutex> g(l.lock);
  // Rejects numbers already dropped and not yet given. After 5000 calls the oldest record kept is
  // 904, so seq 904 is index 0 and 903 fails.
  if (l.calls.empty() || seq < l.calls.front().seq || seq >= l.count) return -1;
  *call = l.calls[seq - l.calls.front().seq];
  return 0;
}
