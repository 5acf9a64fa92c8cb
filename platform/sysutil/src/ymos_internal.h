// Shared pieces of the OS layer's sources.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "ymos.h"

namespace ymos {

// Records the calling thread's last error.
void setLastError(uint32_t code);
// Records an errno value as a last error code.
void setLastErrno(int err);

// Live handles of one kind: a handle is used only while it is registered, so a stale or
// foreign handle fails cleanly instead of touching freed memory.
template <class T>
class Registry {
 public:
  void add(T* p) {
    std::lock_guard<std::mutex> lock(m_);
    live_.insert(p);
  }
  T* find(const void* h) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = live_.find(static_cast<T*>(const_cast<void*>(h)));
    return it == live_.end() ? nullptr : *it;
  }
  // Unregisters and answers the record, or null when it was not registered.
  T* take(const void* h) {
    std::lock_guard<std::mutex> lock(m_);
    auto it = live_.find(static_cast<T*>(const_cast<void*>(h)));
    if (it == live_.end()) return nullptr;
    T* p = *it;
    live_.erase(it);
    return p;
  }
  template <class F>
  void forEach(F f) {
    std::lock_guard<std::mutex> lock(m_);
    for (T* p : live_) f(p);
  }

 private:
  std::mutex m_;
  std::unordered_set<T*> live_;
};

// Copies text into buffer of room bytes. When it does not fit, buffer becomes empty and
// the answer is -1.
int copyOut(char* buffer, uint32_t room, const std::string& text);

// mkdir -p with the given mode; true when the folder exists afterwards.
bool makeDirs(const std::string& path, unsigned mode);

}  // namespace ymos
