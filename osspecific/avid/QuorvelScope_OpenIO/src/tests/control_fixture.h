// The device control on a fake host: its card is a recording one (a test subclass) except
// where the real top-of-frame thread has to run, and every timer follows the manual clock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HWSDK_Generic_DeviceControl.h"
#include "card_fixture.h"

namespace openio_test {

using HWcommon_testing::ManualTimer;

inline constexpr char kFamily[] = "QuorvelOpenIOFamily";

// A card that records the operations the control drives. Start and Stop run the real
// thread only when asked to; otherwise they return the set result.
class RecordingCard final : public CSampleCard {
 public:
  RecordingCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host) : CSampleCard(log, host) {}

  acfSInt32 Initialize(GenericMode mode, GenericVideoFormat format, GenericFrameBufferFormat fb,
                       bool flag) override {
    Note("Initialize " + std::to_string(mode) + " " + std::to_string(format) + " " + std::to_string(fb));
    return CSampleCard::Initialize(mode, format, fb, flag);
  }
  acfSInt32 Start(unsigned long topOfFrame) override {
    Note("Start " + std::to_string(topOfFrame));
    return realThread ? CSampleCard::Start(topOfFrame) : startResult;
  }
  acfSInt32 Stop() override {
    Note("Stop");
    return realThread ? CSampleCard::Stop() : 0;
  }
  acfSInt32 StartAudio(long long topOfFrame) override {
    Note("StartAudio " + std::to_string(topOfFrame));
    return 0;
  }
  acfSInt32 StopAudio() override {
    Note("StopAudio");
    return CSampleCard::StopAudio();
  }
  acfSInt32 EnableAudioInputMonitoring(bool on) override {
    Note(on ? "Monitoring on" : "Monitoring off");
    return 0;
  }
  bool ResetCard() override {
    Note("ResetCard");
    return CSampleCard::ResetCard();
  }
  bool CleanQueues() override {
    Note("CleanQueues");
    return CSampleCard::CleanQueues();
  }
  acfSInt32 SetAncillaryDataSlotParameters(acfUInt32 slot, AncillaryDataSlotInfo info) override {
    Note("Slot " + std::to_string(slot) + " " + std::to_string(info.enable) + " " + std::to_string(info.first) +
         " " + std::to_string(info.second));
    return CSampleCard::SetAncillaryDataSlotParameters(slot, info);
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.clear();
  }

  bool realThread = false;
  acfSInt32 startResult = 0;

 private:
  void Note(std::string call) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back(std::move(call));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

class TestControl final : public Generic_DeviceControl {
 public:
  TestControl(IHw_Instance* instance, IErrLog* log, IACFUnknown* host) : Generic_DeviceControl(instance, log, host) {}
  RecordingCard& Card() { return *static_cast<RecordingCard*>(GetCard()); }

 private:
  ~TestControl() override = default;
  CSampleCard* MakeCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host) override {
    return new RecordingCard(log, host);
  }
};

class ControlTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    control_ = new TestControl(instance_.get(), hostLog_.get(), host_.get());
    control_->AddRef();
    ASSERT_EQ(control_->LoadHardware(), ACF_OK);
  }
  void TearDown() override {
    // Without the manual clock a running thread's sleeps return at once, so the control's
    // end never waits on a clock nobody moves.
    timer_.reset();
    if (control_) {
      EXPECT_EQ(control_->Release(), 0u);
    }
    control_ = nullptr;
    CardTest::TearDown();
  }

  RecordingCard& Card() { return control_->Card(); }

  std::vector<std::string> Reports() const {
    std::vector<std::string> texts;
    for (const auto& e : hostLog_->Errors()) texts.push_back(e.text);
    return texts;
  }

  std::unique_ptr<ManualTimer> timer_ = std::make_unique<ManualTimer>();
  Ref<FakeHwInstance> instance_ = Make<FakeHwInstance>(kFamily, "OpenIO_Vantry");
  TestControl* control_ = nullptr;
};

}  // namespace openio_test
