// The plug-in loaded as a host loads it, on a segment name of this test process.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "assim_testhost.h"
#include "scopelink.h"
#include "shm_names.h"

namespace vantry_test {

using scopelink_test::NameExists;
using scopelink_test::UniqueName;

// Removes the name however the test ends.
struct NameGuard {
  std::string name;
  ~NameGuard() { shm_unlink(("/" + name).c_str()); }
};

// Plain read-only view of a segment (a shoom::Shm would remove the name when dropped).
class View {
 public:
  explicit View(const std::string& name) {
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return;
    void* p = mmap(nullptr, scopelink::kSegmentSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED) m_data = static_cast<const uint8_t*>(p);
  }
  ~View() {
    if (m_data) munmap(const_cast<uint8_t*>(m_data), scopelink::kSegmentSize);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const uint8_t* data() const { return m_data; }
  const ScopeLinkVideoHeader& video() const { return *scopelink::VideoHeader(m_data); }
  const ScopeLinkAudioHeader& audio() const { return *scopelink::AudioHeader(m_data); }

 private:
  const uint8_t* m_data = nullptr;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Load(QUORVELVANTRY_TESTBUILD_PATH, name_)) << host_.Error();
    dev_ = host_.Device();
    ASSERT_NE(dev_, nullptr);
  }
  void TearDown() override {
    host_.Unload();
    EXPECT_FALSE(NameExists(name_)) << "the device left its segment behind";
    shm_unlink(("/" + name_).c_str());
  }

  std::string name_ = UniqueName("vantry");
  assimhost::TestHost host_;
  AssimVideoIoDevice* dev_ = nullptr;
};

}  // namespace vantry_test
