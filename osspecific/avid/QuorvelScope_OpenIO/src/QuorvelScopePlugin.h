// The virtual card behind the plug-in's device control. It drives no hardware: it keeps
// the formats it offers, the current mode and format, four queues of host buffers shared
// between host threads and its own top-of-frame thread, and for each initialisation the
// scope link segment the thread writes the frames into.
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
  // Null: HWSDK_E_NULLPOINTER; else the sink is kept (counted); 0.
  virtual acfSInt32 SetNotificationCallback(HWSDK::IHWSDKNotification* sink);
  virtual acfSInt32 GetStartDelayInFrames(acfUInt32* frames);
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

  virtual acfUInt32 GetAncillaryDataSupportedSlotCount() { return kAncillarySlots; }
  // Slot above 3: 1; else 0.
  virtual acfSInt32 SetAncillaryDataSlotParameters(acfUInt32 slot, AncillaryDataSlotInfo info);

  virtual bool OpenCard();
  // Stops the top-of-frame thread and removes the segment; true.
  virtual bool CloseCard();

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

  // The top-of-frame thread: its object and its running live in QuorvelScopePlugin_TopOfFrame.cpp.
  acfRESULT ConstructTopOfFrameThread(const char* name);
  void StopTopOfFrameThread();
  void DestructTopOfFrameThread();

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

  HWcommon::IHWC_Event* m_topOfFrameEvent = nullptr;
  HWcommon::IHWC_Timer* m_timer = nullptr;
  acfUInt64 m_referenceTick = 0;
  acfUInt64 m_tickFrequency = 0;
  bool m_topOfFrameThreadConstructed = false;

  Queue<CGenericVideoBuffer> m_playbackVideo;
  Queue<CGenericVideoBuffer> m_captureVideo;
  Queue<CGenericAncillaryDataBuffer> m_playbackAncillary;
  Queue<CGenericAncillaryDataBuffer> m_captureAncillary;

  std::mutex m_listMutex;
  std::vector<GenericFormat> m_supported;

  std::unique_ptr<acfUInt8[]> m_audioBuffer;
  AncillaryDataSlotInfo m_slots[kAncillarySlots] = {};
};
