// The virtual card behind the plug-in's device control. It drives no hardware: it keeps
// the formats it offers, the current mode and format, four queues of host buffers shared
// between host threads and its own top-of-frame thread, and for each initialisation the
// scope link segment the thread writes the frames into. The thread stands in for the
// video interrupt: once per frame period it moves one host buffer, writes a played frame
// with its caption packet and audio into the scope link and tells the host.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "GenericBuffers.h"
#include "HWSDK_GenericHelpers.h"
#include "hwcommon.h"

namespace shoom {
class Shm;
}

class CSampleCard {
 public:
  struct AncillaryDataSlotInfo {
    bool enable;
    acfUInt32 first;
    acfUInt32 second;
  };

  // The description of the current format that goes into the scope link with every frame.
  struct VideoRecord {
    acfUInt32 width;
    acfUInt32 height;
    acfUInt16 bitCount;
    acfUInt32 fourcc;
    acfUInt32 scale;  // frame rate = rate / scale
    acfUInt32 rate;
    acfUInt32 interlace;
    acfUInt8 reserved[16];  // always zero
  };
  struct AudioRecord {
    acfUInt32 sampleRate;
    acfUInt16 bitsPerSample;
  };

  static constexpr acfUInt32 kMinimumCaptureSize = 1428480;
  static constexpr size_t kAudioBufferBytes = 1026048;
  static constexpr acfUInt32 kAncillarySlots = 4;
  static constexpr GenericVideoFormat kOpenVideoFormat = static_cast<GenericVideoFormat>(11);
  static constexpr acfUInt32 kLTCRatesSupported = 6;

  // The host's audio exchange, called on the top-of-frame thread once per frame: output
  // samples to fill (count in sample frames), input samples to take, flags.
  typedef int (*AudioCallback)(void* context, int* output, int outputSamples, int* input, int inputSamples,
                               int flags);

  // The framework thread that runs one of the card's loops.
  class CGenericThread : public HWcommon::SubClassableWorkThread {
   public:
    explicit CGenericThread(HWcommon::ErrLog_unowned& log) : SubClassableWorkThread(log), m_log(log) {}
    ~CGenericThread() override;

    // Null card: 3; else the framework's result of preparing the thread under name.
    acfRESULT Create(CSampleCard* card, const char* name);
    void Destroy();
    bool IsCreated() const { return m_constructed; }
    // Starts the prepared thread and waits until it runs; a failed start rebuilds the
    // thread once under the second name and starts that. 0 or the last start's result.
    acfRESULT LaunchThread();
    // Asks the loop to end and waits for it.
    void StopThread();

   protected:
    void DoWork() override { ThreadFunction(); }
    virtual void ThreadFunction() = 0;
    CSampleCard* m_card = nullptr;

   private:
    bool m_constructed = false;
    HWcommon::ErrLog_unowned& m_log;
  };

  class CGenericTopOfFrameThread final : public CGenericThread {
   public:
    using CGenericThread::CGenericThread;
    ~CGenericTopOfFrameThread() override;

   protected:
    void ThreadFunction() override;
  };

  // Makes the card's resources (their failure is not fatal) and opens it.
  CSampleCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host);
  virtual ~CSampleCard();

  CSampleCard(const CSampleCard&) = delete;
  CSampleCard& operator=(const CSampleCard&) = delete;

  // Opens the card, sets the format and makes a fresh scope link segment; format 0 only
  // opens. Notifies the sink of the mode before and after. Returns 0.
  virtual acfSInt32 Initialize(GenericMode mode, GenericVideoFormat format,
                               GenericFrameBufferFormat frameBufferFormat, bool flag);
  // Opens and initialises with the current mode and format; true.
  virtual bool AquireHardware();
  // Closes; true.
  virtual bool ReleaseHardware();
  virtual bool ResetCard();
  // Completes every queued buffer: playback video, playback ancillary, capture video,
  // capture ancillary. True.
  virtual bool CleanQueues();
  virtual acfUInt32 GetCurrentNumInputChannels() { return 2; }
  virtual acfUInt32 GetCurrentNumOutputChannels() { return 8; }
  // Runs streaming: the thread starts (or goes on) and moves buffers. 0.
  virtual acfSInt32 Start(unsigned long topOfFrame);
  // Ends the thread, clears the underrun and overrun counts and completes every queued
  // buffer. 0.
  virtual acfSInt32 Stop();
  // Null: HWSDK_E_NULLPOINTER; else the sink is kept (counted); 0.
  virtual acfSInt32 SetNotificationCallback(HWSDK::IHWSDKNotification* sink);
  virtual acfSInt32 GetStartDelayInFrames(acfUInt32* frames);
  // Waits for the next top of frame (SyncWithNextTopOfFrame); on success *time (when not
  // null) receives the tick of that top of frame in microseconds.
  virtual bool WaitForNextTopOfFrame(unsigned long* time);
  virtual acfUInt64 GetTopOfFrameCount() { return m_topOfFrameCount.load(); }
  // The frame period less the time since the last top of frame, never negative. False for
  // a null out.
  virtual bool GetEstimatedTimeToNextTOF(double* milliseconds);
  virtual double Get1FrameInMs() { return m_framePeriod.load(); }
  virtual acfUInt32 GetNumOfFormatSupported();
  virtual bool GetFormatByIndex(acfUInt32 index, GenericFormat* out);
  virtual void GetCurrentFormat(GenericVideoFormat* format, GenericFrameBufferFormat* frameBufferFormat,
                                bool* flag);
  virtual bool CodecIs10Bit() { return true; }
  virtual bool CodecIs10RGB() { return false; }

  // Appends the buffer (one more reference) under its list's lock; false for a null
  // buffer or a list without lock. A capture buffer below kMinimumCaptureSize is refused.
  virtual bool QueueBufferForVideoPlayback(CGenericVideoBuffer* buffer);
  virtual bool QueueBufferForVideoCapture(CGenericVideoBuffer* buffer);
  virtual bool QueueBufferForAncillaryDataPlayback(CGenericAncillaryDataBuffer* buffer);
  virtual bool QueueBufferForAncillaryDataCapture(CGenericAncillaryDataBuffer* buffer);

  virtual acfSInt32 InitializeAudio(GenericAudioRate rate, unsigned channels);
  virtual acfSInt32 StartAudio(long long) { return 0; }
  virtual acfSInt32 StartAudioDMAs() { return 0; }
  // Forgets the audio start time. 0.
  virtual acfSInt32 StopAudio();
  virtual acfSInt32 StopAudioDMAs() { return 0; }
  virtual acfSInt32 EnableAudioInputMonitoring(bool) { return 0; }
  // Output request r (when given and not 0) becomes the block size
  // max(4, min(16, ceil(r / 1024))) x 1024; an input request becomes 1024. True.
  virtual bool EnableAudioSampleMovement(int* output, int* input);
  virtual acfUInt32 GetAudioClockChangedCount() { return 0; }
  virtual acfSInt32 SetAudioCallback(AudioCallback callback, void* context);
  // Samples at 48 kHz since the first audio pull; 0 before it. 0.
  virtual acfSInt32 GetAudioPosition(long* samples);
  virtual acfUInt32 GetUnderrunFrameCount() { return m_underruns.load(); }
  virtual acfUInt32 GetOverrunFrameCount() { return m_overruns.load(); }
  GenericAudioRate GetAudioRate() const { return m_audioRate.load(); }

  virtual acfUInt32 GetAncillaryDataSupportedSlotCount() { return kAncillarySlots; }
  // Slot above 3: 1; else 0.
  virtual acfSInt32 SetAncillaryDataSlotParameters(acfUInt32 slot, AncillaryDataSlotInfo info);

  // The synthetic LTC: the time since the card was built. False when any pointer is null.
  virtual bool GetLTC(unsigned long long* clockMs, unsigned long long* second, unsigned* third,
                      unsigned short* hours, unsigned short* minutes, unsigned short* seconds,
                      unsigned short* frames, unsigned char* flags, int* a, int* b, int* c, int* d);
  // The six rate types are supported: 1 for the first six of count entries, 0 for the rest.
  virtual bool GetLTCOutputCapability(int* capabilities, unsigned count, int* x, int* y);
  virtual bool SetLTCPlaybackMode(HWSDK::LTCOutputRatesType, int, int) { return true; }
  virtual bool SetLTCPlaybackMode(_acfRational32 rate, int, int, _acfRational32* out);
  // Accepts and ignores the time code: the card plays no LTC.
  virtual bool QueueNextLTC(unsigned, unsigned short, unsigned short, unsigned short, unsigned short,
                            unsigned char, int, int, int, int* accepted);

  virtual bool OpenCard();
  // Stops the top-of-frame thread and removes the segment; true.
  virtual bool CloseCard();
  // Waits up to three frame periods for the thread's next top of frame; false when the
  // thread is not running or the wait ends without one.
  virtual bool SyncWithNextTopOfFrame();

  // The oldest buffer of the list (it carries the list's reference), null when the list
  // is empty or has no lock; *remaining (when not null) receives the number left.
  virtual CGenericVideoBuffer* GetBufferFromVideoPlaybackQueue(acfUInt32* remaining);
  virtual CGenericVideoBuffer* GetBufferFromVideoCaptureQueue(acfUInt32* remaining);
  virtual CGenericAncillaryDataBuffer* GetBufferFromAncillaryDataPlaybackQueue(acfUInt32* remaining);
  virtual CGenericAncillaryDataBuffer* GetBufferFromAncillaryDataCaptureQueue(acfUInt32* remaining);

  // Each taken buffer is completed and released. The capture forms clean the playback
  // list of their kind first.
  virtual void CleanPlaybackVideoQueue();
  virtual void CleanCaptureVideoQueue();
  virtual void CleanPlaybackAncillaryDataQueue();
  virtual void CleanCaptureAncillaryDataQueue();

  // Logs one line per packet of the buffer (DID and SDID).
  virtual void ParseAncillaryDataBuffer(CGenericAncillaryDataBuffer* buffer);
  virtual void BuildSupportedLists();
  virtual void Cleanup();

  // The locks, event, timer, parameter object and thread object; 0 or the first failing
  // call's code.
  acfRESULT CreateHWResources(IACFUnknown* host);
  void DeleteHWResources();

  // The loop of the top-of-frame thread; returns when the card closes or streaming stops.
  void GenericTopOfFrameThread();

  // Samples of 48 kHz audio in frame frameIndex at the integer frame rate rate (29 for
  // 29.97): 0, with *bytes = samples x bytesPerSampleFrame when bytes is not null; -1
  // (nothing written) for a rate without a row.
  static int audSamplesPerFrame(unsigned frameIndex, unsigned rate, unsigned bytesPerSampleFrame,
                                unsigned* samples, unsigned* bytes);
  // The time of day the LTC shows elapsedMs after the card was built, at frameRate.
  struct LTCTime {
    unsigned short hours, minutes, seconds, frames;
  };
  static LTCTime LTCTimeAfter(acfUInt64 elapsedMs, double frameRate);

  VideoRecord GetVideoRecord() const;
  AudioRecord GetAudioRecord() const;
  double GetFrameRate() const { return m_frameRate.load(); }
  bool HasScopeLink() const;

 private:
  template <class Buffer>
  struct Queue {
    HWcommon::IHWC_Lock* lock = nullptr;
    std::deque<Buffer*> items;
  };

  // One tick of the loop: moves the oldest buffer of the mode's list (playback or capture),
  // sets the parameters and notifies the host.
  void MoveOneBuffer();
  void NotifyTopOfFrame(acfUInt64 tick, acfUInt64 count, acfUInt32 transferred, acfSInt32 started);
  // Writes a taken playback buffer (and the oldest caption buffer) into the segment, then
  // completes both.
  void WritePlayedFrame(CGenericVideoBuffer* buffer);
  void PullAudio();
  acfUInt64 TicksToMicroseconds(acfUInt64 ticks) const;

  void NotifyMode(GenericMode mode);
  // Destroys the segment; the caller holds m_segmentMutex.
  void ReleaseSegment();

  HWcommon::ErrLog_unowned& m_log;
  IACFUnknown* m_host = nullptr;
  INotifyParams_TOFCallback* m_params = nullptr;
  std::mutex m_sinkMutex;
  HWSDK::IHWSDKNotification* m_sink = nullptr;
  std::chrono::steady_clock::time_point m_creationTime;

  // Scope link. Initialize swaps the segment, and the top-of-frame thread writes a frame,
  // under m_segmentMutex: no write reaches a destroyed segment.
  mutable std::mutex m_segmentMutex;
  std::unique_ptr<shoom::Shm> m_segment;
  acfUInt8* m_segmentBase = nullptr;
  acfUInt8* m_audioPosition = nullptr;
  VideoRecord m_video{};
  AudioRecord m_audio{};

  // Written by host threads, read by the top-of-frame thread.
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_run{false};
  std::atomic<GenericMode> m_mode{kGenericModePlayback};
  std::atomic<GenericVideoFormat> m_videoFormat{kGenericVideoFormatNone};
  std::atomic<GenericFrameBufferFormat> m_frameBufferFormat{kGenericFrameBuffer10Bit422};
  std::atomic<bool> m_formatFlag{false};
  std::atomic<double> m_frameRate{30000.0 / 1001.0};
  std::atomic<double> m_framePeriod{1000.0 / (30000.0 / 1001.0)};

  std::atomic<bool> m_started{false};
  std::atomic<acfUInt64> m_topOfFrameCount{0};
  std::atomic<acfUInt32> m_underruns{0};
  std::atomic<acfUInt32> m_overruns{0};

  HWcommon::IHWC_Event* m_topOfFrameEvent = nullptr;
  HWcommon::IHWC_Timer* m_timer = nullptr;
  acfUInt64 m_referenceTick = 0;
  acfUInt64 m_tickFrequency = 0;
  // Tick clock value when the last top-of-frame event was set (the reference tick before).
  std::atomic<acfUInt64> m_lastTopOfFrameTick{0};
  CGenericTopOfFrameThread m_topOfFrameThread{m_log};

  // Audio. The callback and its context change together, under m_audioMutex.
  std::mutex m_audioMutex;
  AudioCallback m_audioCallback = nullptr;
  void* m_audioContext = nullptr;
  std::atomic<GenericAudioRate> m_audioRate{kGenericAudioRate48000};
  std::atomic<unsigned> m_audioChannels{0};
  std::atomic<bool> m_audioOutput{false};
  std::atomic<bool> m_audioInput{false};
  std::atomic<acfUInt64> m_audioStartMs{0};
  std::atomic<bool> m_audioTooLargeLogged{false};

  Queue<CGenericVideoBuffer> m_playbackVideo;
  Queue<CGenericVideoBuffer> m_captureVideo;
  Queue<CGenericAncillaryDataBuffer> m_playbackAncillary;
  Queue<CGenericAncillaryDataBuffer> m_captureAncillary;

  std::mutex m_listMutex;
  std::vector<GenericFormat> m_supported;

  std::unique_ptr<acfUInt8[]> m_audioBuffer;
  AncillaryDataSlotInfo m_slots[kAncillarySlots] = {};
};
