// A frame source for channel tests: frames numbered by a script that the test steps
// through (0 stands for no input), each made once and filled by the test's function.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "hwb_internal.h"
#include "qelutil_signal.h"

namespace hwb {

class ScriptedSource : public Source {
 public:
  using Fill = std::function<void(Frame&)>;
  ScriptedSource(std::vector<uint64_t> script, std::shared_ptr<std::atomic<size_t>> step, Fill fill = nullptr)
      : script_(std::move(script)), step_(std::move(step)), fill_(std::move(fill)) {}
  FramePtr poll(uint32_t, std::vector<float>&) override {
    std::lock_guard<std::mutex> g(mutex_);
    const uint64_t n = script_[std::min(step_->load(), script_.size() - 1)];
    if (n == 0) return nullptr;
    if (!last_ || last_->number != n) {
      auto f = std::make_shared<Frame>();
      f->allocate(64, 32);
      f->number = n;
      if (fill_) fill_(*f);
      last_ = f;
    }
    return last_;
  }
  uint32_t format() const override { return VIDSIGNAL_UNKNOWN; }
  const char* driverName() const override { return "scripted"; }

 private:
  std::mutex mutex_;
  std::vector<uint64_t> script_;
  std::shared_ptr<std::atomic<size_t>> step_;
  Fill fill_;
  FramePtr last_;
};

}  // namespace hwb
