/*
 * Keeps one reference-counted state object per channel number in a process-wide registry, and
 * guards each object's contents with a lock of its own. Get and find add a reference under the
 * registry lock, and release takes one back and frees the object at zero. The state record and the
 * frame information share the object's lock, so readers get whole copies.
 */
#include "syncwaitchannel.h"

#include <map>
#include <mutex>
#include <new>

#include <stdio.h>
#include <string.h>

namespace {

struct Shared {
  CSyncWaitChannel* state;
  int refs;
};

std::mutex& registryLock() {
  // Allocated once and not destroyed, so a release from a static destructor at exit still finds a
  // live lock; the map below is kept the same way.
  static auto* m = new std::mutex;
  return *m;
}

std::map<int, Shared>& registry() {
  static auto* r = new std::map<int, Shared>;
  return *r;
}

}  // namespace

// m_pState points into the object itself, so a memberwise copy would still refer to the original.
CSyncWaitChannel::CSyncWaitChannel(int channel) : m_pState(&m_state), m_channel(channel) {
  pthread_mutex_init(&m_lock, nullptr);
  mediaCmdInit(&m_state, ctPause);
  snprintf(m_name, sizeof m_name, "syncwait-%d", channel);
}

CSyncWaitChannel::~CSyncWaitChannel() {
  pthread_mutex_destroy(&m_lock);
}

MEDIACMD CSyncWaitChannel::GetCurrentState() {
  pthread_mutex_lock(&m_lock);
  MEDIACMD copy = *m_pState;
  pthread_mutex_unlock(&m_lock);
  return copy;
}

void CSyncWaitChannel::SetCurrentState(const MEDIACMD& state) {
  pthread_mutex_lock(&m_lock);
  *m_pState = state;
  pthread_mutex_unlock(&m_lock);
}

int CSyncWaitChannel::PutFrameInfo(const void* info, uint32_t bytes) {
  if (!info || bytes < sizeof(uint32_t)) return -1;
  uint32_t words[kFrameWords] = {};
  // A short record leaves the remaining words zero instead of mixing in older ones: 8 bytes give
  // two words and three zeros.
  memcpy(words, info, bytes < sizeof words ? bytes : sizeof words);
  pthread_mutex_lock(&m_lock);
  memcpy(m_frameInfo, words, sizeof words);
  m_haveFrameInfo = true;
  pthread_mutex_unlock(&m_lock);
  return 0;
}

int CSyncWaitChannel::GetFrameInfoWord(uint32_t* word) {
  if (!word) return -1;
  pthread_mutex_lock(&m_lock);
  const bool have = m_haveFrameInfo;
  if (have) *word = m_frameInfo[0];
  pthread_mutex_unlock(&m_lock);
  return have ? 0 : -1;
}

CSyncWaitChannel* syncwaitGet(int channel) {
  std::lock_guard<std::mutex> lock(registryLock());
  auto it = registry().find(channel);
  if (it != registry().end()) {
    ++it->second.refs;
    return it->second.state;
  }
  auto* state = new (std::nothrow) CSyncWaitChannel(channel);
  // A failed allocation leaves no entry, so a later call can try again.
  if (state) registry()[channel] = Shared{state, 1};
  return state;
}

int syncwaitRelease(CSyncWaitChannel* state) {
  if (!state) return -1;
  CSyncWaitChannel* last = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryLock());
    // Searched by address without reading through the pointer, so an unknown one is answered with
    // -1.
    auto it = registry().begin();
    while (it != registry().end() && it->second.state != state) ++it;
    if (it == registry().end()) return -1;
    if (--it->second.refs == 0) {
      last = it->second.state;
      registry().erase(it);
    }
  }
  // The entry is already gone, so no other thread can pick the state up, and the registry lock is
  // not held during the delete.
  delete last;
  return 0;
}

CSyncWaitChannel* syncwaitFind(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(registryLock());
  for (auto& entry : registry()) {
    if (strcmp(entry.second.state->GetName(), name) == 0) {
      // Counted before the lock is let go, so a release on another thread cannot free the state
      // first.
      ++entry.second.refs;
      return entry.second.state;
    }
  }
  return nullptr;
}
