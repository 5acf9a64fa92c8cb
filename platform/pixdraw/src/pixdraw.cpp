/*
 * Keeps a registry of canvases and hands out tokens for them, so each call first turns its token
 * into a shared pointer. A canvas has two locks: the timed one that drawers hold across calls, and
 * a short internal one over the description and the change counter. Signalling raises the counter
 * and wakes the waiters; releasing takes the canvas lock, removes the token, marks the canvas
 * released and then wakes them too. The bitmap calls at the end use the same canvases but draw
 * under the internal lock.
 */
#include "pixdraw.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Canvas {
  // Guards the description and the change counter; never held while waiting for the
  // canvas lock.
  std::mutex state;
  std::condition_variable changed;
  // A counter rather than a flag, so that each waiter can compare it with its own starting value
  // and one signal serves them all.
  uint64_t changes = 0;
  // Tells callers that found the canvas before its token was removed that it is gone.
  bool released = false;
  void* buffer = nullptr;
  uint32_t width = 0, height = 0, stride = 0;
  bool bottomUp = false;  // rows stored from the bottom (GetDraw over a positive height)
  // The canvas lock itself: a timed mutex so a drawer can give up.
  std::timed_mutex lock;
};

std::mutex g_registryMutex;
std::map<uintptr_t, std::shared_ptr<Canvas>> g_registry;
uintptr_t g_nextId = 1;

// Tokens are spaced and offset so that no small integer or pointer-like value from a
// command record matches by chance.
uintptr_t toKey(YMDRAWHANDLE h) {
  return reinterpret_cast<uintptr_t>(h);
}

// The returned copy keeps the canvas alive for the caller even if its token is removed right
// afterwards.
std::shared_ptr<Canvas> find(YMDRAWHANDLE h) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  auto it = g_registry.find(toKey(h));
  return it == g_registry.end() ? nullptr : it->second;
}

bool validSize(uint32_t width, uint32_t height, uint32_t stride) {
  // The size limits are tested first, so width * 4 is at most 65536 here and cannot overflow.
  return width > 0 && height > 0 && width <= 16384 && height <= 16384 && stride >= width * 4u;
}

YMDRAWHANDLE newCanvas(uint32_t width, uint32_t height, uint32_t stride, void* buffer, bool bottomUp) {
  auto c = std::make_shared<Canvas>();
  c->buffer = buffer;
  c->width = width;
  c->height = height;
  c->stride = stride;
  c->bottomUp = bottomUp;
  std::lock_guard<std::mutex> g(g_registryMutex);
  // The first token is 0x5A000040, the next 0x5A000080. The counter just rises, so releasing a
  // canvas does not free its token for the next one.
  uintptr_t key = 0x5A000000u + (g_nextId++) * 0x40u;
  g_registry[key] = c;
  return reinterpret_cast<YMDRAWHANDLE>(key);
}

}  // namespace

YMDRAWHANDLE qtGetDraw(uint32_t bitsPerPixel, uint32_t width, uint32_t height, uint32_t stride,
                       void* buffer) {
  if ((bitsPerPixel != 1 && bitsPerPixel != 32) || !buffer || !validSize(width, height, stride))
    return nullptr;
  return newCanvas(width, height, stride, buffer, false);
}

// The calling thread must not hold the canvas lock itself, because the lock is not recursive and
// this call waits for it.
int qtReleaseDraw(YMDRAWHANDLE handle) {
  auto c = find(handle);
  if (!c) return -1;
  // A drawer that holds the lock finishes its picture (and unlocks through the
  // registry) before the canvas goes.
  c->lock.lock();
  {
    // Taken only after the canvas lock is won: holding the registry while waiting would stop the
    // drawer's unlock, which needs a lookup, and both would hang.
    std::lock_guard<std::mutex> g(g_registryMutex);
    auto it = g_registry.find(toKey(handle));
    // Of two callers releasing the same token, the second gets here after the first has erased it.
    if (it == g_registry.end() || it->second != c) {
      c->lock.unlock();
      return -1;  // released by another caller meanwhile
    }
    g_registry.erase(it);
  }
  {
    // Marked before the canvas lock is let go, so a thread waiting in qtYMPixelLock sees it as
    // soon as it gets in.
    std::lock_guard<std::mutex> g(c->state);
    c->released = true;
    c->buffer = nullptr;
  }
  c->changed.notify_all();
  c->lock.unlock();
  return 0;
}

// Height comes before width here, unlike in qtYMPixelGetCanvas. The row order of the canvas stays
// as it was created.
int qtYMPixelSetCanvas(YMDRAWHANDLE handle, void* buffer, uint32_t height, uint32_t width, uint32_t stride) {
  auto c = find(handle);
  if (!c || !buffer || !validSize(width, height, stride)) return -1;
  std::lock_guard<std::mutex> g(c->state);
  c->buffer = buffer;
  c->width = width;
  c->height = height;
  c->stride = stride;
  return 0;
}

// A timeout of 0 tries without waiting.
int qtYMPixelLock(YMDRAWHANDLE handle, int32_t timeoutMs) {
  auto c = find(handle);
  if (!c) return -1;
  if (timeoutMs < 0)
    c->lock.lock();
  else if (!c->lock.try_lock_for(std::chrono::milliseconds(timeoutMs)))
    return -1;
  // Released while we waited: the handle is gone, so nobody could unlock it later.
  bool released;
  {
    std::lock_guard<std::mutex> g(c->state);
    released = c->released;
  }
  if (released) {
    c->lock.unlock();
    return -1;
  }
  return 0;
}

// Must be called on the thread that took the lock, as std::timed_mutex demands.
int qtYMPixelUnlock(YMDRAWHANDLE handle) {
  // The lock is left through the registry's copy; an unknown handle cannot be unlocked.
  auto c = find(handle);
  if (!c) return -1;
  c->lock.unlock();
  return 0;
}

int qtYMPixelWaitForChangeEvent(YMDRAWHANDLE handle, int32_t timeoutMs) {
  auto c = find(handle);
  if (!c) return -1;
  std::unique_lock<std::mutex> g(c->state);
  // Changes announced before this point do not count: if the counter stands at 5, the wait ends
  // when it differs from 5.
  uint64_t seen = c->changes;
  auto ready = [&] { return c->released || c->changes != seen; };
  if (timeoutMs < 0)
    c->changed.wait(g, ready);
  else if (!c->changed.wait_for(g, std::chrono::milliseconds(timeoutMs), ready))
    return 1;
  // A release wins over a change that came at the same time.
  return c->released ? -1 : 0;
}

int qtYMPixelGetCanvas(YMDRAWHANDLE handle, void** buffer, uint32_t* width, uint32_t* height,
                       uint32_t* stride) {
  auto c = find(handle);
  if (!c) return -1;
  std::lock_guard<std::mutex> g(c->state);
  if (buffer) *buffer = c->buffer;
  if (width) *width = c->width;
  if (height) *height = c->height;
  if (stride) *stride = c->stride;
  return 0;
}

int qtYMPixelSignalChange(YMDRAWHANDLE handle) {
  auto c = find(handle);
  if (!c) return -1;
  {
    // Raising the counter under the lock keeps a waiter from missing it between its check and its
    // sleep.
    std::lock_guard<std::mutex> g(c->state);
    ++c->changes;
  }
  c->changed.notify_all();
  return 0;
}

int GetDraw(const BITMAPINFOHEADER* header, void* pixels, YMDRAWHANDLE* draw) {
  if (!draw) return -1;
  *draw = nullptr;
  // INT32_MIN is refused because its negation below would overflow.
  if (!header || !pixels || header->biBitCount != 32 || header->biCompression != 0 || header->biWidth <= 0 ||
      header->biHeight == 0 || header->biHeight == INT32_MIN)
    return -1;
  const uint32_t width = static_cast<uint32_t>(header->biWidth);
  const uint32_t height = static_cast<uint32_t>(header->biHeight < 0 ? -header->biHeight : header->biHeight);
  // For a huge width the product may wrap, but validSize then refuses the width itself.
  if (!validSize(width, height, width * 4u)) return -1;
  *draw = newCanvas(width, height, width * 4u, pixels, header->biHeight > 0);
  return 0;
}

// The caller's handle is cleared even when the release answers -1.
int ReleaseDraw(YMDRAWHANDLE* draw) {
  if (!draw) return -1;
  const int r = qtReleaseDraw(*draw);
  *draw = nullptr;
  return r;
}

// Row order does not matter when every row gets the same value; bytes between the pixels and the
// stride are left alone.
int DrawClear(YMDRAWHANDLE draw, uint32_t pixel) {
  auto c = find(draw);
  if (!c) return -1;
  std::lock_guard<std::mutex> g(c->state);
  // A release between the lookup and the lock leaves the buffer null.
  if (!c->buffer) return -1;
  for (uint32_t y = 0; y < c->height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->buffer) + size_t(y) * c->stride);
    for (uint32_t x = 0; x < c->width; ++x) row[x] = pixel;
  }
  return 0;
}

int DrawPoint(YMDRAWHANDLE draw, int x, int y, uint32_t pixel) {
  auto c = find(draw);
  if (!c) return -1;
  std::lock_guard<std::mutex> g(c->state);
  if (!c->buffer) return -1;
  // Negative values are ruled out first, since the casts would turn them into large numbers.
  if (x < 0 || y < 0 || uint32_t(x) >= c->width || uint32_t(y) >= c->height) return 1;
  // In a bottom-up picture of height 4, row 0 is stored as row 3.
  const uint32_t row = c->bottomUp ? c->height - 1 - uint32_t(y) : uint32_t(y);
  reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->buffer) + size_t(row) * c->stride)[x] = pixel;
  return 0;
}
