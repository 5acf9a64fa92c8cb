/*
 * Hands out frame records and their data buffers against one byte budget, with a table from frame
 * pointer to entry that decides which pointers are accepted. Each reference has a record of its
 * own, while duplicates share one reference-counted buffer that is charged once. Both DFrameMem
 * overloads take g_mutex before touching the table or the counters, and the helpers rely on that
 * lock being held.
 */
#include "framepool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr uint64_t kDefaultPoolBytes = 4ull << 30;
constexpr size_t kAlign = 64;

// A data buffer shared by every reference of a frame.
struct Buffer {
  uint8_t* base = nullptr;
  uint64_t bytes = 0;
  ~Buffer() { std::free(base); }
};

struct Entry {
  std::shared_ptr<Buffer> data;
  uint64_t recordBytes = 0;
};

std::mutex g_mutex;
std::unordered_map<DFRAME*, Entry> g_frames;
uint64_t g_poolBytes = kDefaultPoolBytes;
uint64_t g_usedBytes = 0;

// The budget may be set below what is already in use; the answer is then 0 instead of a wrapped
// unsigned difference.
uint64_t freeBytes() { return g_poolBytes > g_usedBytes ? g_poolBytes - g_usedBytes : 0; }

std::shared_ptr<Buffer> newBuffer(uint64_t bytes) {
  auto b = std::make_shared<Buffer>();
  if (bytes) {
    // aligned_alloc wants a multiple of the alignment, so 1000 becomes 1024. The budget is still
    // charged the 1000 asked for. A request for 0 bytes gives a Buffer with a null base, so an
    // entry always has one.
    uint64_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
    b->base = static_cast<uint8_t*>(std::aligned_alloc(kAlign, rounded));
    if (!b->base) return nullptr;
    b->bytes = bytes;
  }
  return b;
}

// Caller holds g_mutex.
Entry* find(DFRAME* f) {
  auto it = g_frames.find(f);
  return it == g_frames.end() ? nullptr : &it->second;
}

// Drops one reference; the data goes back to the pool with its last reference.
void release(DFRAME* f) {
  auto it = g_frames.find(f);
  Entry& e = it->second;
  g_usedBytes -= e.recordBytes;
  // The count is exact here because the references live in g_frames and the lock is held. This
  // must run before the erase, which may destroy the buffer.
  if (e.data.use_count() == 1) g_usedBytes -= e.data->bytes;
  g_frames.erase(it);
  std::free(f);
}

int64_t alloc(uint64_t dataBytes, int recordSize, DFRAME** frame) {
  // A zero, negative or too small record size is raised to the size of DFRAME.
  uint64_t record = std::max<uint64_t>(recordSize > 0 ? static_cast<uint64_t>(recordSize) : 0, sizeof(DFRAME));
  if (dataBytes > g_poolBytes || record + dataBytes > freeBytes()) return -2;
  auto data = newBuffer(dataBytes);
  if (!data) return -2;
  auto* f = static_cast<DFRAME*>(std::calloc(1, record));
  if (!f) return -2;
  f->dwRecordSize = static_cast<uint32_t>(std::min<uint64_t>(record, 0xFFFFFFFFu));
  f->pData = data->base;
  f->qwCapacity = dataBytes;
  g_frames.emplace(f, Entry{std::move(data), record});
  g_usedBytes += record + dataBytes;
  *frame = f;
  return 0;
}

int64_t grow(DFRAME* f, Entry& e, uint64_t bytes) {
  if (f->qwCapacity >= bytes) return 0;
  bool shared = e.data.use_count() > 1;
  // A sole owner pays only the difference: growing 16 bytes to 1048576 needs 1048560 free. A
  // shared buffer stays alive for the other references, so the full new size is needed, and this
  // frame stops sharing with them.
  uint64_t extra = shared ? bytes : bytes - e.data->bytes;
  if (bytes > e.data->bytes && extra > freeBytes()) return -2;
  auto data = newBuffer(bytes);
  if (!data) return -2;
  uint64_t keep = std::min(f->qwBytes, f->qwCapacity);
  if (keep && f->pData) std::memcpy(data->base, f->pData, keep);
  g_usedBytes += bytes;
  if (!shared) g_usedBytes -= e.data->bytes;
  e.data = std::move(data);
  f->pData = e.data->base;
  f->qwCapacity = bytes;
  return 0;
}

}  // namespace

int64_t DFrameMem(uint32_t command, uint64_t value, int recordSize, DFRAME** frame) {
  std::lock_guard<std::mutex> lock(g_mutex);
  switch (command & ~DFRAME_NO_WAIT) {
    case DFRAME_FREE_MEMORY:
      return static_cast<int64_t>(std::min<uint64_t>(freeBytes(), INT64_MAX));
    case DFRAME_SET_POOL_SIZE:
      g_poolBytes = value;
      return 0;
    case DFRAME_ALLOC:
      if (!frame) return -1;
      *frame = nullptr;
      return alloc(value, recordSize, frame);
    case DFRAME_RELEASE:
      if (!frame || !*frame || !find(*frame)) return -1;
      release(*frame);
      *frame = nullptr;
      return 0;
    case DFRAME_GROW: {
      Entry* e = frame && *frame ? find(*frame) : nullptr;
      if (!e) return -1;
      return grow(*frame, *e, value);
    }
    case DFRAME_RELEASABLE: {
      Entry* e = frame && *frame ? find(*frame) : nullptr;
      if (!e) return 0;
      return e->data.use_count() == 1 ? 1 : 0;
    }
    default:
      return -1;
  }
}

int64_t DFrameMem(uint32_t command, uint64_t, DFRAME** source, DFRAME** copy) {
  if (command != DFRAME_DUPLICATE || !source || !copy) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  *copy = nullptr;
  Entry* e = *source ? find(*source) : nullptr;
  if (!e) return -1;
  if (e->recordBytes > freeBytes()) return -2;
  auto* f = static_cast<DFRAME*>(std::malloc(e->recordBytes));
  if (!f) return -2;
  std::memcpy(f, *source, e->recordBytes);
  // The copied link would point into the source's list; cleared, the duplicate can join a list of
  // its own.
  std::memset(f->link, 0, sizeof f->link);
  Entry dup{e->data, e->recordBytes};
  g_usedBytes += dup.recordBytes;
  g_frames.emplace(f, std::move(dup));
  *copy = f;
  return 0;
}
