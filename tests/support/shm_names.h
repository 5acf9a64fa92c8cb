// Shared-memory segment names of this test process; each test removes what it made.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace scopelink_test {

inline std::string UniqueName(const char* tag) {
  static std::atomic<int> counter{0};
  return "orlivex-test-" + std::to_string(getpid()) + "-" + tag + "-" + std::to_string(counter++);
}

inline bool NameExists(const std::string& name) {
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

inline void RemoveName(const std::string& name) {
  shm_unlink(("/" + name).c_str());
}

}  // namespace scopelink_test
