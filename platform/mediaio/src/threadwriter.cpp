// Threaded writer: frames are queued (a pool reference, or a copy of any other record)
// and written in order by one thread per writer, so the caller never waits for the
// disk unless the queue is full.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "mediafile.h"
#include "mediaio.h"
#include "mediaio_testing.h"

namespace {

// Frames waiting at most; a full queue makes the caller wait.
constexpr size_t kQueueDepth = 8;

std::atomic<int> g_forceMultiThreaded{0};

struct Job {
  uint32_t kind = 0;
  uint32_t mask = 0;
  DFRAME* ref = nullptr;    // a reference of the caller's pool frame
  uint8_t* copy = nullptr;  // or our own copy: information, then data
  const uint8_t* info = nullptr;
  const uint8_t* data = nullptr;
  uint64_t bytes = 0;
};

void releaseJob(Job& j) {
  if (j.ref) DFrameMem(DFRAME_RELEASE, 0, 0, &j.ref);
  free(j.copy);
  j.copy = nullptr;
}

}  // namespace

struct MFTWRITER {
  MFFILE* file = nullptr;
  bool multi = false;
  std::mutex m;
  std::condition_variable wake, space, idle;
  std::deque<Job> queue;
  bool busy = false;
  bool stop = false;
  bool running = false;
  int error = 0;
  std::thread thread;
};

namespace {

int writeNow(MFTWRITER* w, const Job& j) {
  std::lock_guard<std::mutex> lock(w->file->lock);
  return mediaio::writeFrame(w->file, j.kind == mediaio::kKindVideo, j.mask, j.info, j.data, j.bytes, false);
}

void run(MFTWRITER* w) {
  std::unique_lock<std::mutex> l(w->m);
  for (;;) {
    w->wake.wait(l, [w] { return w->stop || !w->queue.empty(); });
    if (w->queue.empty()) break;
    Job j = w->queue.front();
    w->queue.pop_front();
    w->busy = true;
    w->space.notify_all();
    // After a failure the rest is dropped: the file ends at the last good frame.
    bool failed = w->error != 0;
    l.unlock();
    int r = failed ? 0 : writeNow(w, j);
    releaseJob(j);
    l.lock();
    w->busy = false;
    if (r && !w->error) w->error = r;
    w->idle.notify_all();
  }
}

// Stops the thread once the queue is written.
void stopThread(MFTWRITER* w) {
  {
    std::lock_guard<std::mutex> l(w->m);
    w->stop = true;
  }
  w->wake.notify_all();
  if (w->thread.joinable()) w->thread.join();
  w->running = false;
}

}  // namespace

namespace mediaio {

void closeWriterOf(MFFILE* f) {
  MFTWRITER* w = f->writer;
  if (!w) return;
  stopThread(w);
  std::lock_guard<std::mutex> lock(f->lock);
  w->file = nullptr;
  f->writer = nullptr;
}

}  // namespace mediaio

MFTWHANDLE mftwOpen(MFHANDLE file, uint32_t flags) {
  if (!file) return nullptr;
  std::lock_guard<std::mutex> lock(file->lock);
  if (!file->writable || file->writer) return nullptr;
  auto* w = new (std::nothrow) MFTWRITER;
  if (!w) return nullptr;
  w->file = file;
  w->multi = (flags & MFTW_MULTITHREADED) || g_forceMultiThreaded.load();
  if (!w->multi) {
    try {
      w->thread = std::thread(run, w);
      w->running = true;
    } catch (const std::system_error&) {
      delete w;
      return nullptr;
    }
  }
  file->writer = w;
  return w;
}

int mftwIsMultiThreaded(MFTWHANDLE w) {
  return w && w->multi ? 1 : 0;
}

int mftwWriteFrameUnc(MFTWHANDLE w, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                      DFRAME* record, void*, uint32_t size) {
  if (!w || !record || count != 1 || frame != 0xFFFFFFFFu || (!video && channels == 0))
    return MF_ERR_ARGUMENT;
  Job j;
  j.kind = video ? mediaio::kKindVideo : mediaio::kKindAudio;
  j.mask = video ? 1 : channels;
  j.bytes = record->qwBytes;
  if (size != 0xFFFFFFFFu && size < j.bytes) j.bytes = size;
  if (j.bytes && !record->pData) return MF_ERR_ARGUMENT;
  {
    std::lock_guard<std::mutex> l(w->m);
    if (w->error) return w->error;
    if (!w->file) return MF_ERR_FAIL;
  }

  if (!w->multi) {
    if (DFrameMem(DFRAME_DUPLICATE, 0, &record, &j.ref) == 0) {
      j.info = j.ref->info;
      j.data = j.ref->pData;
    } else if ((j.copy = static_cast<uint8_t*>(malloc(DFRAME_INFO_SIZE + j.bytes))) != nullptr) {
      memcpy(j.copy, record->info, DFRAME_INFO_SIZE);
      if (j.bytes) memcpy(j.copy + DFRAME_INFO_SIZE, record->pData, j.bytes);
      j.info = j.copy;
      j.data = j.copy + DFRAME_INFO_SIZE;
    }
  }
  if (!j.ref && !j.copy) {
    // Written during the call, after everything queued before it.
    j.info = record->info;
    j.data = record->pData;
    std::unique_lock<std::mutex> l(w->m);
    w->idle.wait(l, [w] { return w->queue.empty() && !w->busy; });
    if (w->error) return w->error;
    int r = writeNow(w, j);
    if (r) w->error = r;
    return r;
  }
  std::unique_lock<std::mutex> l(w->m);
  w->space.wait(l, [w] { return w->queue.size() < kQueueDepth || w->error; });
  if (w->error) {
    int r = w->error;
    l.unlock();
    releaseJob(j);
    return r;
  }
  w->queue.push_back(j);
  l.unlock();
  w->wake.notify_one();
  return MF_OK;
}

int mftwClose(MFTWHANDLE w, long* error) {
  if (!w) {
    if (error) *error = MF_ERR_FAIL;
    return MF_ERR_FAIL;
  }
  stopThread(w);
  int r = w->error;
  if (MFFILE* f = w->file) {
    std::lock_guard<std::mutex> lock(f->lock);
    f->writer = nullptr;
    if (!r) r = f->error;
    if (!r) {
      f->threadedCloseComplete = true;
      // A movie is complete from here on; the container gets its index.
      r = f->sink ? f->sink->finish() : mediaio::finish(f);
    }
  }
  delete w;
  if (error) *error = r;
  return r;
}

void mfTestForceMultiThreaded(int on) {
  g_forceMultiThreaded = on;
}
