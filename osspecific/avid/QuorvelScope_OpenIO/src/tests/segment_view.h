// A scope link segment mapped read-only by name, as a reader sees it, for the checks of
// what the card wrote (the card extension block included).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scopelink.h"

namespace openio_test {

class SegmentView {
 public:
  explicit SegmentView(const std::string& name) {
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return;
    void* p = mmap(nullptr, scopelink::kSegmentSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED) m_data = static_cast<const uint8_t*>(p);
  }
  ~SegmentView() {
    if (m_data) munmap(const_cast<uint8_t*>(m_data), scopelink::kSegmentSize);
  }
  SegmentView(const SegmentView&) = delete;
  SegmentView& operator=(const SegmentView&) = delete;

  bool ok() const { return m_data != nullptr; }
  const uint8_t* data() const { return m_data; }
  uint32_t Word(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, m_data + offset, 4);
    return v;
  }
  std::vector<uint8_t> Bytes(uint32_t offset, size_t n) const { return {m_data + offset, m_data + offset + n}; }
  const ScopeLinkVideoHeader& Video() const { return *scopelink::VideoHeader(m_data); }
  const ScopeLinkAudioHeader& Audio() const { return *scopelink::AudioHeader(m_data); }

 private:
  const uint8_t* m_data = nullptr;
};

}  // namespace openio_test
