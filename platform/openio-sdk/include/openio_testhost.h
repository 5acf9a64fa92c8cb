// A small stand-in for an Open I/O host: loads the plug-in module with dlopen, registers
// and starts it, selects its instance, takes its device control and plays into it what a
// host plays: per frame a caption packet and a frame of colour bars (1080i 29.97, 10-bit),
// with a ramp as audio, paced by the device's top of frame. Used by the openio_testhost
// program and the plug-in's end-to-end tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "acf.h"
#include "hwsdk.h"
#include "openio_fakehost.h"

namespace openiohost {

// The frames the host plays.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The instance the host selects.
constexpr const char kInstanceName[] = "OpenIO_Vantry";

// Audio callbacks that play a ramp: sample frame n of the play, channel c, carries
// RampValue(n, c). Every other operation answers 0.
class RampCallbacks final : public openio_fake::Counted<HWSDK::IAudio_Callbacks> {
 public:
  RampCallbacks() : Counted(IID_IAudio_Callbacks) {}

  static int32_t RampValue(uint64_t frame, unsigned channel) {
    return static_cast<int32_t>(static_cast<uint32_t>(frame << 8) | (channel & 0xFF));
  }

  // The channel count of the device's play buffers.
  void SetChannels(unsigned channels) { m_channels = channels; }
  uint64_t FramesPlayed() const { return m_next.load(); }

  acfRESULT TransferSamples(acfSInt32* play, acfUInt32 playCount, acfUInt32* playDone, acfSInt32* record,
                            acfUInt32 recordCount, acfUInt32* recordDone) override;
  acfRESULT NotifyStart() override { return ACF_OK; }
  acfRESULT ProcessPlaySamples(const acfSInt32*, acfSInt32*, acfUInt32) override { return ACF_OK; }
  acfRESULT ProcessRecordSamples(const acfSInt32*, acfSInt32*, acfUInt32) override { return ACF_OK; }
  acfRESULT MeterSamples(const acfSInt32*, acfUInt32, acfSInt32*) override { return ACF_OK; }

 private:
  std::atomic<unsigned> m_channels{8};
  std::atomic<uint64_t> m_next{0};
};

// The caption packet of frame index: 0xFF, two bytes, DID 0x61, SDID 0x01, the data count
// and user data that carries the frame's index.
std::vector<uint8_t> CaptionPacket(uint64_t index);

struct EntryPoints {
  PFN_ACFRegisterPlugin registerPlugin = nullptr;
  PFN_ACFRegisterComponent registerComponent = nullptr;
  PFN_ACFGetClassFactory getClassFactory = nullptr;
  PFN_ACFCanUnloadNow canUnloadNow = nullptr;
  PFN_ACFStartup startup = nullptr;
  PFN_ACFShutdown shutdown = nullptr;
};

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // dlopen the module and look up its entry points. A non-empty segmentName is handed to
  // the module's test hook before any card exists.
  bool Load(const std::string& modulePath, const std::string& segmentName = "");
  const EntryPoints& Entry() const { return m_entry; }

  // The host's steps, in a host's order; each false with Error() set on failure.
  bool Register();   // ACFRegisterPlugin, ACFRegisterComponent(0)
  bool Startup();    // offers a singleton manager, ACFStartup, finds the component, Init
  bool Construct();  // Construct with the host's log, selects the instance
  bool Connect();    // GetHwControl, its faces, the notification sink
  // The output format, the stream configuration, the audio ramp and buffers, the sync
  // start of both streams and the audio callbacks.
  bool StartPlayback();
  // One frame: the caption packet, then the bars; then waits for the next top of frame. A
  // wait that ends without one is counted in LateWaits, not a failure.
  bool PlayFrame(uint64_t index);
  unsigned LateWaits() const { return m_lateWaits; }
  bool StopPlayback();
  // Drops the control's faces, Disconnect, Term, releases the component, ACFShutdown.
  void Shutdown();
  // All steps up to StartPlayback.
  bool Open();
  // StopPlayback and Shutdown, as far as they apply.
  void Close();
  void Unload();

  acfRESULT CanUnloadNow() const;

  openio_fake::FakeHost& Host() { return *m_host; }
  openio_fake::FakeErrLog& Log() { return *m_log; }
  openio_fake::FakeSingletonManager& Manager() { return *m_manager; }
  openio_fake::FakeNotificationSink& Sink() { return *m_sink; }
  RampCallbacks& Audio() { return *m_audio; }
  HWSDK::IPlugin_Setup* Setup() const { return m_setup; }
  HWcommon::IHw_InstanceEnumeration* Instances() const { return m_instances; }
  IACFSingleton* Singleton() const { return m_singleton; }
  HWSDK::IHw_Control* Control() const { return m_control; }
  HWSDK::IVideo_Stream* Video() const { return m_video; }
  HWSDK::IAudio_Stream* AudioStream() const { return m_audioStream; }
  HWSDK::IAncillary_Stream* Ancillary() const { return m_ancillary; }
  const std::vector<uint8_t>& Bars() const { return m_bars; }
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& step, acfRESULT code);
  void DropControl();

  void* m_module = nullptr;
  EntryPoints m_entry;
  openio_fake::Ref<openio_fake::FakeHost> m_host;
  openio_fake::Ref<openio_fake::FakeErrLog> m_log;
  openio_fake::Ref<openio_fake::FakeSingletonManager> m_manager;
  openio_fake::Ref<openio_fake::FakeNotificationSink> m_sink;
  openio_fake::Ref<RampCallbacks> m_audio;
  IACFPluginDefinition* m_pluginDefinition = nullptr;
  IACFComponentDefinition* m_componentDefinition = nullptr;
  HWSDK::IPlugin_Setup* m_setup = nullptr;
  HWcommon::IHw_InstanceEnumeration* m_instances = nullptr;
  IACFSingleton* m_singleton = nullptr;
  HWSDK::IHw_Control* m_control = nullptr;
  HWSDK::IVideo_Stream* m_video = nullptr;
  HWSDK::IAudio_Stream* m_audioStream = nullptr;
  HWSDK::IAncillary_Stream* m_ancillary = nullptr;
  bool m_playing = false;
  unsigned m_lateWaits = 0;
  std::vector<uint8_t> m_bars;
  std::string m_error;
};

}  // namespace openiohost
