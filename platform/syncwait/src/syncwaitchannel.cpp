#include "syncwaitchannel.h"

#include <map>
#include <mutex>
#include <new>

namespace {

struct Shared {
  CSyncWaitChannel* state;
  int refs;
};

std::mutex& registryLock() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<int, Shared>& registry() {
  static auto* r = new std::map<int, Shared>;
  return *r;
}

}  // namespace

CSyncWaitChannel::CSyncWaitChannel(int channel) : m_pState(&m_state), m_channel(channel) {
  pthread_mutex_init(&m_lock, nullptr);
  mediaCmdInit(&m_state, ctPause);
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

CSyncWaitChannel* syncwaitGet(int channel) {
  std::lock_guard<std::mutex> lock(registryLock());
  auto it = registry().find(channel);
  if (it != registry().end()) {
    ++it->second.refs;
    return it->second.state;
  }
  auto* state = new (std::nothrow) CSyncWaitChannel(channel);
  if (state) registry()[channel] = Shared{state, 1};
  return state;
}

int syncwaitRelease(CSyncWaitChannel* state) {
  if (!state) return -1;
  CSyncWaitChannel* last = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryLock());
    auto it = registry().begin();
    while (it != registry().end() && it->second.state != state) ++it;
    if (it == registry().end()) return -1;
    if (--it->second.refs == 0) {
      last = it->second.state;
      registry().erase(it);
    }
  }
  delete last;
  return 0;
}
