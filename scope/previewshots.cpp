/*
 * Keeps the latest JPEG of each preview slot in global arrays and limits how many shots are in
 * flight. store encodes a picture and swaps it into its slot, and copy hands the bytes out.
 * tryRaise and lower bracket a request, so each successful raise needs one lower or the counter
 * stays taken. One mutex covers slots and counters alike, and encoding stays outside it so that
 * readers do not wait for it.
 */
#include "previewshots.h"

#include <QImage>

#include <cstring>
#include <memory>

#include "pixscale.h"
#include "syncwait.h"
#include "sysutil.h"

QMutex g_ScreenShotMutex;
unsigned char* g_pScreenShot[8] = {};
uint32_t g_pScreenShotSize[8] = {};
uint32_t g_pScreenShotWidth[8] = {};
uint32_t g_pScreenShotHeight[8] = {};
uint32_t g_pScreenShotLastMs[8] = {};
int64_t glarShotsOutstanding[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
int64_t glShotsOutstanding = 0;

namespace orlivex::shots {

namespace {

// The largest picture a slot takes: a 4K scope area with room to spare.
const int kMaxSide = 8192;

}  // namespace

int64_t& counterFor(int request) {
  // Only 0 to 8 index the per-request counters; -1 and every other number would read
  // outside them.
  if (request >= 0 && request <= 8) return glarShotsOutstanding[request];
  return glShotsOutstanding;
}

bool tryRaise(int request) {
  QMutexLocker hold(&g_ScreenShotMutex);
  int64_t& count = counterFor(request);
  // Test and increment happen under one lock, so two callers cannot both take the last place: a
  // count of 2 admits one more, the next is refused.
  if (count >= kMaxInFlight) {
    if (request >= 0 && request <= 8)
      ErrOut("ta=%d ", request);
    else
      ErrOut("TA ");
    return false;
  }
  ++count;
  return true;
}

void lower(int request) {
  QMutexLocker hold(&g_ScreenShotMutex);
  int64_t& count = counterFor(request);
  if (count > 0) --count;
}

uint32_t store(int slot, const QImage& picture) {
  // Slot 7 is never written.
  if (slot < 0 || slot > 6) return 0;
  const int width = picture.width();
  const int height = picture.height();
  // The side limit also keeps the capacity below in 32 bits: 8192 x 8192 x 3 + 4096 is 201330688.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  const uint32_t capacity = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u + kJpegMargin;
  // A failed allocation gives null here instead of an exception, and the early returns below free
  // the buffer.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[capacity]);
  if (!buffer) return 0;
  const uint32_t count = pixscale_jpeg(pixels.constBits(), buffer.get(), width, height, 1, 50, capacity);
  if (count == 0) return 0;

  unsigned char* previous = nullptr;
  {
    QMutexLocker hold(&g_ScreenShotMutex);
    previous = g_pScreenShot[slot];
    g_pScreenShot[slot] = buffer.release();
    g_pScreenShotSize[slot] = count;
    g_pScreenShotWidth[slot] = static_cast<uint32_t>(width);
    g_pScreenShotHeight[slot] = static_cast<uint32_t>(height);
    g_pScreenShotLastMs[slot] = vsyncGetCurMs();
  }
  // Freeing after the unlock is possible because copy reads a slot's buffer only under the lock,
  // and the slot no longer points to this one.
  delete[] previous;
  return count;
}

int64_t copy(int slot, void* out, uint32_t capacity, SlotFigures* figures) {
  if (slot < 0 || slot >= kSlots) return -1;
  QMutexLocker hold(&g_ScreenShotMutex);
  const uint32_t size = g_pScreenShot[slot] ? g_pScreenShotSize[slot] : 0;
  if (figures) {
    figures->size = size;
    figures->width = g_pScreenShotWidth[slot];
    figures->height = g_pScreenShotHeight[slot];
    figures->lastMs = g_pScreenShotLastMs[slot];
  }
  if (size == 0) return 0;
  // A null out on a filled slot works as a size query, but a larger picture may arrive before the
  // next call, which then answers -1 again.
  if (!out || size > capacity) return -1;
  std::memcpy(out, g_pScreenShot[slot], size);
  return size;
}

// The in-flight counters are left as they are.
void clear() {
  QMutexLocker hold(&g_ScreenShotMutex);
  for (int i = 0; i < kSlots; ++i) {
    delete[] g_pScreenShot[i];
    g_pScreenShot[i] = nullptr;
    g_pScreenShotSize[i] = 0;
    g_pScreenShotWidth[i] = 0;
    g_pScreenShotHeight[i] = 0;
    g_pScreenShotLastMs[i] = 0;
  }
}

}  // namespace orlivex::shots
