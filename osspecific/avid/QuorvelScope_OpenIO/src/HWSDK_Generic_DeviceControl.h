// The object through which an Open I/O host drives the plug-in's one virtual card: the
// control interface, the video and audio streams, sharing, capabilities and checks,
// ancillary data and LTC. It owns the card, wraps the host's buffers before the card queues
// them, keeps the start and stop registration of the streams, the versioned resources, and
// serves the card's per-frame audio callback.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "CACFUnknown.h"
#include "GenericBuffers.h"
#include "GenericErrorLog.h"
#include "HWSDK_GenericHelpers.h"
#include "hwcommon.h"
#include "hwsdk.h"

class CSampleCard;

// True for the stream types 0 (video) to 3.
bool HWSDK_StreamIsValid(acfUInt32 type);

// The start and stop registration of the four stream types (0 video, 1 audio; 2 and 3 are
// accepted and never acted on).
class StreamConfigurations {
 public:
  static constexpr acfUInt32 kStreamTypes = 4;

  // Type above 3 or mode above 2: ACF_E_INVALIDARG (reported); else start-requested.
  acfRESULT RegisterToStart(acfUInt32 type, acfUInt32 mode);
  bool IsRegisteredToStart(acfUInt32 type) const;
  bool IsStopped(acfUInt32 type) const;
  // Type above 3: ACF_E_INVALIDARG; not start-requested: ACF_E_UNEXPECTED; else started.
  acfRESULT MarkAsStarting(acfUInt32 type);
  // Type above 3: ACF_E_INVALIDARG; else stop-requested.
  acfRESULT RegisterToStop(acfUInt32 type);
  bool IsRegisteredToStop(acfUInt32 type) const;
  // Type above 3: ACF_E_INVALIDARG; else neither started nor stop-requested.
  acfRESULT MarkAsStopped(acfUInt32 type);
  static bool IsValidStreamMode(acfUInt32 mode) { return mode < 3; }
  static bool IsValidStreamType(acfUInt32 type) { return type < kStreamTypes; }
  acfUInt32 GetMode(acfUInt32 type) const;

 private:
  struct Record {
    bool started = false;
    acfUInt32 mode = 0;
    bool stopRequested = false;
    bool startRequested = false;
  };
  mutable std::mutex m_mutex;
  Record m_records[kStreamTypes];
};

// The display name of an LTC output rate type; "Unknown" for any other value.
const char* LTCOutputRatesToString(HWSDK::LTCOutputRatesType rate);

class Generic_DeviceControl : public HWSDK::IHw_Control,
                              public HWSDK::IHw_Sharing,
                              public HWSDK::IVideo_Stream,
                              public HWSDK::IAudio_Stream,
                              public HWSDK::IHw_Capabilities,
                              public HWSDK::IHw_Check,
                              public HWSDK::IAncillary_Format,
                              public HWSDK::IAncillary_Stream,
                              public HWSDK::ILTC_Input,
                              public HWSDK::ILTC_Output {
 public:
  static constexpr acfUInt32 kPreallocatedWrappers = 30;
  static constexpr acfUInt32 kMaxWrappers = 120;
  static constexpr acfUInt32 kMeters = 8;
  static constexpr acfRESULT kNotSupported = ACF_E_NOTIMPL;

  // A control for the instance of the plug-in's family, its hardware loaded, with one
  // reference in *out.
  static acfRESULT AcquireDeviceControl(IHw_Instance* instance, IErrLog* log, IACFUnknown* host,
                                        HWSDK::IHw_Control** out);

  // IACFUnknown, shared by every face.
  acfRESULT QueryInterface(const acfUID& iid, void** out) override;
  acfUInt32 AddRef() override;
  acfUInt32 Release() override;

  // IHw_Control.
  acfRESULT SetNotificationCallback(HWSDK::IHWSDKNotification* sink) override;
  acfRESULT GetHwInstance(IHw_Instance** out) override;
  acfRESULT GetHardwareCapabilities(HWSDK::IHw_Capabilities** out) override;
  acfRESULT OpenYourControlPanel(void* parent, acfUInt32 flags) override;
  acfRESULT ConfigureStream(acfUInt32 streamType, acfUInt32 mode) override;
  acfRESULT RegisterStreamForSyncStart(acfUInt32 streamType, acfUInt32 mode) override;
  acfRESULT SyncStartRegisteredStreams(acfUInt64 requestedTopOfFrame, acfUInt64* startTopOfFrame) override;
  acfRESULT RegisterStreamForStop(acfUInt32 streamType) override;
  acfRESULT StopRegisteredStreams() override;
  acfRESULT LockedToName(IACFString** out) override;
  acfRESULT GetStartDelayInFrames(acfUInt32* frames) override;
  acfRESULT Reset(acfUInt32 resetType, acfSInt32* status) override;

  // IHw_Sharing. Releasing the hardware closes the card.
  acfRESULT CanHardwareBeShared() override;
  acfRESULT AcquireHardware() override;
  acfRESULT ReleaseHardware() override;

  // IVideo_Stream.
  acfRESULT SendVideoToCapture(HWSDK::IVideo_Buffer* buffer) override;
  acfRESULT GetVideoOverrunCount(acfUInt32* count) override;
  acfRESULT GetCurrentVideoInputName(IACFString** out) override;
  acfRESULT SendVideoToPlayback(HWSDK::IVideo_Buffer* buffer) override;
  acfRESULT GetVideoUnderrunCount(acfUInt32* count) override;
  acfRESULT EnumVideoFormat(HWSDK::IVideo_FormatEnumerator** out) override;
  acfRESULT SetInputFormat(IVideo_BasicFormat* format) override;
  acfRESULT SetOutputFormat(IVideo_BasicFormat* format) override;

  // The card's wait for its next top of frame; *time (when not null) receives its tick in
  // microseconds.
  acfRESULT WaitForNextTopOfFrame(acfUInt64* time) override;

  // IAudio_Stream.
  acfRESULT GetCurrentAudioInputName(IACFString** out) override;
  acfRESULT GetInputSignalPresence(acfUInt32 channel, acfSInt32* present) override;
  acfRESULT GetCurrentNumInputChannels(acfUInt32* channels) override;
  acfRESULT GetMeasuredInputSampleRate(acfDouble* rate) override;
  acfRESULT GetCurrentNumOutputChannels(acfUInt32* channels) override;
  acfRESULT GetCurrentOutputSampleRate(HWSDK::AudioSampleRate* rate) override;
  acfRESULT EnumSampleRates(HWSDK::IAudio_SampleRateEnumerator** out) override;
  acfRESULT SetSampleRate(HWSDK::AudioSampleRate rate) override;
  acfRESULT InitializeCallbacks(HWSDK::IAudio_Callbacks* callbacks) override;
  acfRESULT ConfigureAudioPlayRecordBuffers(acfSInt32 playSize, acfSInt32* playSizeOut, acfSInt32 x,
                                            acfUInt32* playChannels, acfSInt32 recordSize,
                                            acfSInt32* recordSizeOut, acfSInt32 y, acfUInt32* recordChannels,
                                            HWSDK::AudioSampleRate rate, acfSInt32 z) override;
  acfRESULT StartPlayRecCallbacks() override;
  acfRESULT StopPlayRecCallbacks() override;
  acfRESULT GetEventCounters(acfUInt32* a, acfUInt64* b, acfUInt32* c, acfUInt64* d,
                             acfUInt32* clockChanges) override;
  acfRESULT GetPosition(acfSInt64* samples) override;
  acfRESULT GetMeterValues(acfSInt32* input, acfSInt32* output) override;
  acfRESULT GetPassthroughCapabilities(acfSInt32* a, acfSInt32* b, acfSInt32* c, acfSInt32* d, acfSInt32* e,
                                       acfDouble* f) override;
  acfRESULT SetPassthroughLatency(acfSInt32 x, acfSInt32 y) override;
  acfRESULT SetPassthroughMixerGains(const acfDouble* gains, acfSInt32 rows, acfSInt32 columns) override;
  acfRESULT GetPassthroughMixer(acfDouble* gains, acfSInt32 rows, acfSInt32 columns, acfSInt32* p,
                                acfSInt32* q, acfSInt64* latency) override;
  acfRESULT SetMasterMute(acfSInt32 mute) override;
  acfRESULT GetMasterMute(acfSInt32* mute) override;
  acfRESULT SetOutputMute(acfUInt32 channel, acfSInt32 mute) override;
  acfRESULT GetOutputMute(acfUInt32 channel, acfSInt32* mute) override;

  // IHw_Capabilities: fixed answers; an answered type writes its answer and returns 1, any
  // other writes 0 (or nothing) and returns 0.
  acfRESULT DetermineCapabilities(HWSDK::CapabilitiesBooleanType type, acfSInt32* answer) override;
  acfRESULT DetermineCapabilities(HWSDK::CapabilitiesSInt32Type type, acfSInt32* answer) override;
  acfRESULT DetermineCapabilities(HWSDK::CapabilitiesUInt32Type type, acfUInt32* answer) override;
  acfRESULT DetermineCapabilities(HWSDK::CapabilitiesStringType type, IACFString** answer) override;

  // IHw_Check.
  acfRESULT EnumVersionedResources(HWSDK::IHw_VersionedResourceEnumerator** out) override;
  acfRESULT SystemCheck(HWSDK::SystemStatus* status, IACFString** message) override;

  // IAncillary_Format.
  acfRESULT GetSupportedSlotCount(acfUInt32* count) const override;
  acfRESULT SetSlotParameters(acfUInt32 slot, acfSInt32* enable, acfUInt32* first, acfUInt32* second) override;

  // IAncillary_Stream.
  acfRESULT SendDataToCapture(HWSDK::IAncillary_Buffer* buffer) override;
  acfRESULT SendDataToPlayback(HWSDK::IAncillary_Buffer* buffer) override;

  // ILTC_Input and ILTC_Output: the card's operations of the same names.
  acfRESULT GetLTC(acfUInt64* clockMs, acfUInt64* second, acfUInt32* third, acfUInt16* hours, acfUInt16* minutes,
                   acfUInt16* seconds, acfUInt16* frames, acfUInt8* flags, acfSInt32* a, acfSInt32* b,
                   acfSInt32* c, acfSInt32* d) override;
  acfRESULT GetLTCOutputCapability(acfSInt32* supported, acfUInt32 count, acfSInt32* x, acfSInt32* y) override;
  acfRESULT SetLTCPlaybackMode(HWSDK::LTCOutputRatesType rate, acfSInt32 a, acfSInt32 b) override;
  acfRESULT SetLTCPlaybackMode(acfRational32 rate, acfSInt32 a, acfSInt32 b, acfRational32* out) override;
  acfRESULT QueueNextLTC(acfUInt32 index, acfUInt16 hours, acfUInt16 minutes, acfUInt16 seconds, acfUInt16 frames,
                         acfUInt8 flags, acfSInt32 a, acfSInt32 b, acfSInt32 c, acfSInt32* accepted) override;

  // A new host format object describing the card's format number index, for the format
  // enumerator; ACF_E_UNEXPECTED (reported) one past the last format.
  acfRESULT GetVideo_FormatByIndex(acfUInt32 index, IVideo_BasicFormat** out);
  // The versioned resources: the driver and the firmware.
  acfRESULT GetVersionedResourceCount(acfUInt32* out);
  // ACF_FALSE (reported) for an index past the list.
  acfRESULT GetVersionedResourceByIndex(acfUInt32 index, HWSDK::IHw_VersionedResource** out);

  // The card's audio callback: exchanges one frame of samples with the host's callbacks.
  static int AudioPlayRecCallback(void* context, int* playSamples, int playCount, int* recordSamples,
                                  int recordCount, int flags);

  // Makes the card, the versioned resources, the wrapper pools and the stream table.
  acfRESULT LoadHardware();
  acfRESULT LoadVersionedResources();

  // A free pooled wrapper (or a new one while the pool holds fewer than kMaxWrappers),
  // emptied, marked in use, with one reference for the caller.
  acfRESULT GetVideoBufferWrapper(CGenericVideoBuffer** out);
  acfRESULT GetAncillaryBufferWrapper(CGenericAncillaryDataBuffer** out);

  CSampleCard* GetCard() const { return m_card; }

 protected:
  Generic_DeviceControl(IHw_Instance* instance, IErrLog* log, IACFUnknown* host);
  virtual ~Generic_DeviceControl();

  // The card LoadHardware makes (null when out of memory); tests give a card of their own.
  virtual CSampleCard* MakeCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host);

 private:
  template <class Wrapper>
  struct Pool {
    std::mutex mutex;
    std::vector<Wrapper*> wrappers;
  };
  template <class Wrapper>
  acfRESULT TakeWrapper(Pool<Wrapper>& pool, Wrapper** out);
  template <class Wrapper>
  static void Preallocate(Pool<Wrapper>& pool);
  template <class Wrapper>
  static void ReleasePool(Pool<Wrapper>& pool);

  acfRESULT InitializeVideo(acfUInt32 mode);
  acfRESULT StartVideo(acfUInt64 topOfFrame);
  acfRESULT StopVideo();
  // Wraps a host buffer from pool and queues it on the card; for playback a wrapper
  // failure is reported a second time.
  template <class Wrapper, class HostBuffer>
  acfRESULT SendToCard(HostBuffer* buffer, bool capture, Pool<Wrapper>& pool,
                       bool (CSampleCard::*queue)(Wrapper*));
  acfRESULT SetFormat(IVideo_BasicFormat* format);
  acfRESULT AskHostForFactory();
  int ExchangeAudio(int* playSamples, int playCount, int* recordSamples, int recordCount, int flags);

  std::atomic<acfUInt32> m_refs{0};
  CACFLiveObject m_live;
  IHw_Instance* m_instance = nullptr;
  std::unique_ptr<StreamConfigurations> m_streams;
  CSampleCard* m_card = nullptr;
  std::atomic<bool> m_videoRunning{false};
  GenericErrorLog m_errorLog;
  std::mutex m_sinkMutex;
  HWSDK::IHWSDKNotification* m_sink = nullptr;
  std::mutex m_formatMutex;
  // No format until the host sets one: video initialisation then uses its fallback.
  GenericFormat m_format{kGenericVideoFormatNone, kGenericFrameBuffer8Bit422};
  IACFUnknown* m_host = nullptr;
  std::mutex m_factoryMutex;
  IACFComponentFactory* m_factory = nullptr;
  Pool<CGenericVideoBuffer> m_videoPool;
  Pool<CGenericAncillaryDataBuffer> m_ancillaryPool;
  std::vector<HWSDK::IHw_VersionedResource*> m_versionedResources;
  std::atomic<HWSDK::IAudio_Callbacks*> m_callbacks{nullptr};
  std::atomic<acfSInt32> m_inputMeters[kMeters] = {};
  std::atomic<acfSInt32> m_outputMeters[kMeters] = {};
  std::atomic<bool> m_firstCallback{true};
  std::atomic<bool> m_inputMonitoring{false};
  std::atomic<bool> m_callbacksRunning{false};
};
