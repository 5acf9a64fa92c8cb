// Entry points of the QuorvelVantry plug-in, as the Assimilate host looks them up; the
// test build (QUORVELVANTRY_TESTING) adds the test hook.
#include <memory>
#include <string>

#include "assim_video_io.h"
#include "videoscope.h"
#ifdef QUORVELVANTRY_TESTING
#include "quorvelvantry_testing.h"
#endif

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace quorvelvantry {
namespace {

// Owns the one device: a pointer from GetDevice is valid only until the iterator is deleted.
class DeviceIterator : public AssimVideoIoDeviceIterator {
 public:
  explicit DeviceIterator(VideoScope* device) : m_device(device) {}
  ~DeviceIterator() override { delete m_device; }

  bool DriverUpdateNeeded() override { return false; }
  int GetNumDevices() override { return m_device ? 1 : 0; }
  AssimVideoIoDevice* GetDevice(int index) override { return index == 0 ? m_device : nullptr; }

 private:
  VideoScope* m_device;
};

// Shared by the two entry points below; null before the first successful request and again after a
// release.
DeviceIterator* gpDeviceIterator = nullptr;

std::string& SegmentName() {
  static std::string name = scopelink::kAssimilateName;
  return name;
}

}  // namespace
}  // namespace quorvelvantry

using namespace quorvelvantry;

// Repeated calls return the same iterator, so the segment name is read only when a new device is
// built. After a failed build the pointer stays null and the next call tries again.
QV_EXPORT AssimVideoIoDeviceIterator* GetAssimVideoIoDeviceIterator(int version) {
  if (version != ASSIM_VIDEO_IO_VERSION) return nullptr;
  if (!gpDeviceIterator) {
    // Nothing may throw into the host.
    try {
      auto device = std::make_unique<VideoScope>(SegmentName());
      gpDeviceIterator = new DeviceIterator(device.get());
      // Ownership is given up only once the iterator exists; if its allocation throws, the
      // unique_ptr still frees the device.
      device.release();
    } catch (...) {
      gpDeviceIterator = nullptr;
    }
  }
  return gpDeviceIterator;
}

// The argument is ignored because there is just one iterator; releasing twice is harmless.
QV_EXPORT void ReleaseAssimVideoIoDeviceIterator(AssimVideoIoDeviceIterator*) {
  delete gpDeviceIterator;
  gpDeviceIterator = nullptr;
}

#ifdef QUORVELVANTRY_TESTING
QV_EXPORT void QuorvelVantrySetScopeLinkNameForTesting(const char* name) {
  try {
    SegmentName() = name ? name : scopelink::kAssimilateName;
  } catch (...) {
  }
}
#endif
