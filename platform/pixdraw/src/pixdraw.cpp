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
  uint64_t changes = 0;
  bool released = false;
  void* buffer = nullptr;
  uint32_t width = 0, height = 0, stride = 0;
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

std::shared_ptr<Canvas> find(YMDRAWHANDLE h) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  auto it = g_registry.find(toKey(h));
  return it == g_registry.end() ? nullptr : it->second;
}

bool validSize(uint32_t width, uint32_t height, uint32_t stride) {
  return width > 0 && height > 0 && width <= 16384 && height <= 16384 && stride >= width * 4u;
}

}  // namespace

YMDRAWHANDLE qtGetDraw(uint32_t bitsPerPixel, uint32_t width, uint32_t height, uint32_t stride,
                       void* buffer) {
  if ((bitsPerPixel != 1 && bitsPerPixel != 32) || !buffer || !validSize(width, height, stride))
    return nullptr;
  auto c = std::make_shared<Canvas>();
  c->buffer = buffer;
  c->width = width;
  c->height = height;
  c->stride = stride;
  std::lock_guard<std::mutex> g(g_registryMutex);
  uintptr_t key = 0x5A000000u + (g_nextId++) * 0x40u;
  g_registry[key] = c;
  return reinterpret_cast<YMDRAWHANDLE>(key);
}

int qtReleaseDraw(YMDRAWHANDLE handle) {
  auto c = find(handle);
  if (!c) return -1;
  // A drawer that holds the lock finishes its picture (and unlocks through the
  // registry) before the canvas goes.
  c->lock.lock();
  {
    std::lock_guard<std::mutex> g(g_registryMutex);
    auto it = g_registry.find(toKey(handle));
    if (it == g_registry.end() || it->second != c) {
      c->lock.unlock();
      return -1;  // released by another caller meanwhile
    }
    g_registry.erase(it);
  }
  {
    std::lock_guard<std::mutex> g(c->state);
    c->released = true;
    c->buffer = nullptr;
  }
  c->changed.notify_all();
  c->lock.unlock();
  return 0;
}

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
  uint64_t seen = c->changes;
  auto ready = [&] { return c->released || c->changes != seen; };
  if (timeoutMs < 0)
    c->changed.wait(g, ready);
  else if (!c->changed.wait_for(g, std::chrono::milliseconds(timeoutMs), ready))
    return 1;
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
    std::lock_guard<std::mutex> g(c->state);
    ++c->changes;
  }
  c->changed.notify_all();
  return 0;
}
