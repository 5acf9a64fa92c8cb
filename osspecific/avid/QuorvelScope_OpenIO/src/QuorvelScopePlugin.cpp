/*
 * Sets up and tears down the card, passes host buffers through four locked lists, and keeps the
 * current format with its scope link segment. The constructor makes the locks, event, timer,
 * parameter object and thread object, then opens the card; the destructor stops the thread,
 * empties the lists and only then drops the locks. A queued buffer carries one reference, which
 * passes to whoever takes it out. Initialize sets a format, rebuilds the segment and tells the
 * sink before and after. Separate mutexes guard the segment with its records, the sink and the
 * format list.
 */
#include "QuorvelScopePlugin.h"

#include <cstdio>
#include <new>
#include <string>

#include "Generic_NotifyParams_TOFCallback.h"
#include "Plugin_ErrorHelper.h"
#include "ScopeLinkName.h"
#include "scopelink.h"
#include "shoom.h"

namespace {

const char* const kTopOfFrameThreadName = "QuorvelScope: TOF";
const char* const kTopOfFrameEventName = "Generic Top of frame occurred";

template <class Q, class Buffer>
bool Push(Q& queue, Buffer* buffer) {
  if (!buffer || !queue.lock) return false;
  HWcommon::HWC_LockGuard hold(*queue.lock);
  try {
    queue.items.push_back(buffer);
  } catch (...) {
    return false;
  }
  // Counted after the push, so a failed push leaves the buffer's count alone, but still under the
  // lock, so no other thread can take the buffer out before the list's reference exists.
  buffer->AddRef();
  return true;
}

// The list's reference moves to the caller, so nothing is released here. The number left is read
// under the same lock: with two buffers queued, the older is returned and *remaining is 1.
template <class Q>
auto Take(Q& queue, acfUInt32* remaining) -> typename decltype(queue.items)::value_type {
  typename decltype(queue.items)::value_type buffer = nullptr;
  if (!queue.lock) {
    if (remaining) *remaining = 0;
    return nullptr;
  }
  HWcommon::HWC_LockGuard hold(*queue.lock);
  if (!queue.items.empty()) {
    buffer = queue.items.front();
    queue.items.pop_front();
  }
  if (remaining) *remaining = static_cast<acfUInt32>(queue.items.size());
  return buffer;
}

// Take reports what is left, which drives the loop: three buffers give 2, 1, 0 and three rounds;
// an empty list gives one round that does nothing. Completion and release happen outside the lock,
// so a host that queues again from its completion does not block on it.
template <class Q>
void Clean(Q& queue) {
  acfUInt32 left = 0;
  do {
    if (auto* buffer = Take(queue, &left)) {
      buffer->NotifyDone();
      buffer->Release();
    }
  } while (left > 0);
}

template <class Q>
acfRESULT CreateLock(HWcommon::ErrLog_unowned& log, Q& queue, const char* name) {
  // An existing lock is kept, which lets CreateHWResources run again without losing it.
  if (queue.lock) return ACF_OK;
  return HWcommon::HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log, name, HWcommon::kLockTypeProcess, 0,
                                                              &queue.lock);
}

// Once the lock is gone Push refuses and Take returns null for this list, so empty the list first.
template <class Q>
void ReleaseLock(Q& queue) {
  if (queue.lock) queue.lock->Release();
  queue.lock = nullptr;
}

template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

acfUInt32 InterlaceWord(acfSInt32 scan) {
  switch (scan) {
    case kHostScanInterlaced:
      return scopelink::kInterlace1080And576;
    case kHostScan486:
      return scopelink::kInterlace486;
    default:
      return scopelink::kInterlaceNone;
  }
}

// The video record of a code; a code with a row also fixes the frame-buffer format.
CSampleCard::VideoRecord RecordOf(GenericVideoFormat code, GenericFrameBufferFormat& frameBufferFormat) {
  CSampleCard::VideoRecord record{};
  if (const GenericVideoFormatInfo* row = GenericVideoFormatInfoOf(code)) {
    const bool tenBit = GenericVideoFormatIs10Bit(code);
    record.width = row->width;
    record.height = row->height;
    // Both depths record 16 bits here; the fourcc is what tells 10-bit from 8-bit.
    record.bitCount = 16;
    record.fourcc = tenBit ? scopelink::kFourccV210 : scopelink::kFourccYuv2;
    record.rate = row->rate;
    record.scale = row->scale;
    record.interlace = InterlaceWord(row->scan);
    // Overrides what the caller passed in: a 10-bit code that came with the 8-bit format leaves
    // with kGenericFrameBuffer10Bit422.
    frameBufferFormat = tenBit ? kGenericFrameBuffer10Bit422 : kGenericFrameBuffer8Bit422;
    return record;
  }
  // Without a row the size, rate and interlace stay 0, and just the pixel layout is derived from
  // the frame-buffer format.
  switch (frameBufferFormat) {
    case kGenericFrameBuffer10Bit422:
      record.fourcc = scopelink::kFourccV210;
      break;
    case kGenericFrameBufferRGB:
    case kGenericFrameBufferRGBAlpha:
      record.fourcc = scopelink::kFourccOther;
      record.bitCount = 32;
      break;
    default:
      record.fourcc = scopelink::kFourccYuv2;
      break;
  }
  return record;
}

}  // namespace

CSampleCard::CSampleCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host)
    : m_log(log), m_creationTime(std::chrono::steady_clock::now()) {
  if (host) {
    // Counted and stored before CreateHWResources, which then sees the same host and adds no
    // second reference.
    host->AddRef();
    m_host = host;
  }
  CreateHWResources(host);  // a card without resources still answers; its queues refuse
  OpenCard();
  m_audioBuffer.reset(new (std::nothrow) acfUInt8[kAudioBufferBytes]());
}

CSampleCard::~CSampleCard() {
  // Stops the top-of-frame thread first, so it no longer takes buffers or writes frames while the
  // rest is torn down.
  CloseCard();
  m_audioBuffer.reset();
  // Buffers still queued go back to the host instead of being lost with the queues.
  CleanQueues();
  // Drops the locks, so it has to follow CleanQueues: without a lock Take returns null and the
  // queued buffers would never be completed.
  Cleanup();
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    ReleaseObject(m_sink);
  }
  ReleaseObject(m_params);
  ReleaseObject(m_host);
}

// Can be called again: locks, event, timer and thread are made only where missing, while the
// parameter object is replaced. After a failure in the first group the later steps are skipped.
acfRESULT CSampleCard::CreateHWResources(IACFUnknown* host) {
  if (!host) return HWSDK_E_NULLPOINTER;
  if (host != m_host) {
    host->AddRef();
    ReleaseObject(m_host);
    m_host = host;
  }

  acfRESULT result = CreateLock(m_log, m_playbackVideo, "GenericVideoPlaybackQueue");
  if (ACFSUCCEEDED(result)) result = CreateLock(m_log, m_captureVideo, "GenericVideoCaptureQueue");
  if (ACFSUCCEEDED(result))
    result = CreateLock(m_log, m_playbackAncillary, "GenericAncillaryDataPlaybackQueue");
  if (ACFSUCCEEDED(result))
    result = CreateLock(m_log, m_captureAncillary, "GenericAncillaryDataCaptureQueue");
  if (ACFSUCCEEDED(result) && !m_topOfFrameEvent) {
    result = HWcommon::HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(
        m_log, kTopOfFrameEventName, HWcommon::kEventTypeAutoReset, false, &m_topOfFrameEvent);
  }
  if (ACFSUCCEEDED(result) && !m_timer) {
    result =
        HWcommon::HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(m_log, HWcommon::kTimerTypeSystem, &m_timer);
  }
  // Leaves before the timer is used below and before a thread exists that would need these
  // objects.
  if (ACFFAILED(result)) return result;

  // The parameter object is the host's when its factory makes one, else the plug-in's own:
  // the thread needs one to notify with. The host's failure is still returned.
  IACFComponentFactory* factory = nullptr;
  acfRESULT hostResult = host->QueryInterface(IID_IACFComponentFactory, reinterpret_cast<void**>(&factory));
  if (ACFSUCCEEDED(hostResult) && !factory) hostResult = ACF_E_POINTER;
  ReleaseObject(m_params);
  if (ACFSUCCEEDED(hostResult)) {
    hostResult = factory->CreateComponent(ACFCompID_NotifyParams_TOFCallback, nullptr,
                                          IID_INotifyParams_TOFCallback, reinterpret_cast<void**>(&m_params));
    if (ACFFAILED(hostResult)) m_params = nullptr;
  }
  if (factory) factory->Release();
  if (!m_params) m_params = new (std::nothrow) Generic_NotifyParams_TOFCallback();
  if (!m_params) return ACF_E_OUTOFMEMORY;

  m_tickFrequency = m_timer->GetTickFrequency();
  m_referenceTick = m_timer->GetTicks();
  // Until the first frame, the time since the last top of frame is counted from this reference
  // tick.
  m_lastTopOfFrameTick = m_referenceTick;

  if (!m_topOfFrameThread.IsCreated()) {
    // Prepares the thread without starting it; LaunchThread does that.
    result = m_topOfFrameThread.Create(this, kTopOfFrameThreadName);
    if (ACFFAILED(result)) return result;
  }
  return hostResult;
}

void CSampleCard::DeleteHWResources() {
  // The thread goes first: it uses the timer and the event until it ends.
  m_run = false;
  m_topOfFrameThread.StopThread();
  m_topOfFrameThread.Destroy();
  ReleaseLock(m_playbackVideo);
  ReleaseLock(m_captureVideo);
  ReleaseLock(m_playbackAncillary);
  ReleaseLock(m_captureAncillary);
  ReleaseObject(m_topOfFrameEvent);
  ReleaseObject(m_timer);
}

void CSampleCard::Cleanup() {
  DeleteHWResources();
}

// Resets the card to the open format and zeroed records, so a caller that wants to keep the
// current format must save it first. The supported list is rebuilt too.
bool CSampleCard::OpenCard() {
  m_open = true;
  BuildSupportedLists();
  m_videoFormat = kOpenVideoFormat;
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  m_video = VideoRecord{};
  m_audio = AudioRecord{};
  return m_open;
}

bool CSampleCard::CloseCard() {
  m_open = false;
  m_run = false;
  // Stopped before the mutex is taken: the thread locks the same mutex to write a frame, and
  // waiting for it with the lock held could hang both.
  m_topOfFrameThread.StopThread();
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  ReleaseSegment();
  return true;
}

// The raw pointers are cleared with the segment so that neither outlives the mapping; HasScopeLink
// relies on the null base.
void CSampleCard::ReleaseSegment() {
  m_segment.reset();
  m_segmentBase = nullptr;
  m_audioPosition = nullptr;
}

bool CSampleCard::AquireHardware() {
  // Taken before the open, which sets the open format: a reset keeps the host's format.
  const GenericMode mode = m_mode;
  const GenericVideoFormat format = m_videoFormat;
  const GenericFrameBufferFormat frameBufferFormat = m_frameBufferFormat;
  const bool flag = m_formatFlag;
  const bool opened = OpenCard();
  // Initialize opens the card once more, which resets the format again; the saved copies are what
  // bring it back.
  Initialize(mode, format, frameBufferFormat, flag);
  return opened;
}

bool CSampleCard::ReleaseHardware() {
  return CloseCard();
}

// Ends with a new segment for the same format, if one was set. Streaming is left stopped, and
// queued buffers stay queued because neither half cleans the lists.
bool CSampleCard::ResetCard() {
  ReleaseHardware();
  return AquireHardware();
}

bool CSampleCard::CleanQueues() {
  CleanPlaybackVideoQueue();
  CleanPlaybackAncillaryDataQueue();
  CleanCaptureVideoQueue();
  CleanCaptureAncillaryDataQueue();
  return true;
}

// Sends the format-changing notice and then the mode; a mode other than capture or playback sends
// nothing.
void CSampleCard::NotifyMode(GenericMode mode) {
  acfUInt32 second;
  if (mode == kGenericModeCapture) {
    second = HWSDK::kNotifyCaptureMode;
  } else if (mode == kGenericModePlayback) {
    second = HWSDK::kNotifyPlaybackMode;
  } else {
    return;
  }
  HWSDK::IHWSDKNotification* sink = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    sink = m_sink;
    // With its own reference the sink can be called outside the mutex: another thread may replace
    // it meanwhile, and the sink itself may call SetNotificationCallback, without a deadlock or a
    // destroyed object.
    if (sink) sink->AddRef();
  }
  if (!sink) return;
  sink->Notify(HWSDK::kNotifyFormatChanging, 0, nullptr);
  sink->Notify(second, 0, nullptr);
  sink->Release();
}

acfSInt32 CSampleCard::Initialize(GenericMode mode, GenericVideoFormat format,
                                  GenericFrameBufferFormat frameBufferFormat, bool) {
  OpenCard();
  // Format 0 stops here: the card is open on kOpenVideoFormat, and the sink hears nothing.
  if (format == kGenericVideoFormatNone) return 0;

  m_mode = mode;
  m_videoFormat = format;
  m_frameBufferFormat = frameBufferFormat;
  m_formatFlag = false;
  NotifyMode(mode);

  double rate = 0;
  FrameRateFromGenericVideoFormat(format, &rate);
  m_frameRate = rate;
  // In milliseconds: a rate of 25 gives 40, and 30000/1001 gives about 33.37.
  m_framePeriod = 1000.0 / rate;

  // A copy, because RecordOf may replace it with the format that belongs to the video code; the
  // result is stored back below.
  GenericFrameBufferFormat recordFormat = frameBufferFormat;
  const VideoRecord video = RecordOf(format, recordFormat);
  m_frameBufferFormat = recordFormat;

  {
    std::lock_guard<std::mutex> hold(m_segmentMutex);
    // Records and segment change under one lock, so the thread cannot write a frame described by
    // the new record into the old segment.
    m_video = video;
    m_audio = AudioRecord{48000, 32};
    // The old segment goes first: its destruction removes the name the new one takes.
    ReleaseSegment();
    try {
      auto segment = std::make_unique<shoom::Shm>(OpenIOScopeLinkName(), scopelink::kSegmentSize);
      if (segment->CreateOrOpen(true) == shoom::kOK) {
        // The address stays valid after the move, which hands over the pointer and not the object.
        // If the segment cannot be made, the base stays null from ReleaseSegment and HasScopeLink
        // is false.
        m_segmentBase = segment->Data();
        m_segment = std::move(segment);
      }
    } catch (...) {
      // No segment: the card goes on without a scope link.
    }
  }

  // Sent after the mutex is released, so a sink may ask for the records or HasScopeLink from
  // within the call.
  NotifyMode(mode);
  return 0;
}

CSampleCard::VideoRecord CSampleCard::GetVideoRecord() const {
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  return m_video;
}

CSampleCard::AudioRecord CSampleCard::GetAudioRecord() const {
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  return m_audio;
}

bool CSampleCard::HasScopeLink() const {
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  return m_segmentBase != nullptr;
}

acfSInt32 CSampleCard::SetNotificationCallback(HWSDK::IHWSDKNotification* sink) {
  if (!sink) return HWSDK_E_NULLPOINTER;
  HWSDK::IHWSDKNotification* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    // Setting the same sink again adds no reference.
    if (sink == m_sink) return 0;
    sink->AddRef();
    old = m_sink;
    m_sink = sink;
  }
  // Released outside the mutex, because the last release may run the sink's own code.
  if (old) old->Release();
  return 0;
}

acfSInt32 CSampleCard::GetStartDelayInFrames(acfUInt32* frames) {
  if (frames) *frames = 1;
  return 0;
}

// Each 8-bit code is followed by its 10-bit partner, whose code is higher by
// kGenericVideoFormatLast8Bit: n = 1 fills index 0 with code 1 and index 1 with 1 +
// kGenericVideoFormatLast8Bit. Clearing first keeps repeated opens from doubling the list.
void CSampleCard::BuildSupportedLists() {
  std::lock_guard<std::mutex> hold(m_listMutex);
  m_supported.clear();
  for (acfUInt32 n = 1; n <= kGenericVideoFormatLast8Bit; ++n) {
    m_supported.push_back({static_cast<GenericVideoFormat>(n), kGenericFrameBuffer8Bit422});
    m_supported.push_back(
        {static_cast<GenericVideoFormat>(n + kGenericVideoFormatLast8Bit), kGenericFrameBuffer10Bit422});
  }
}

acfUInt32 CSampleCard::GetNumOfFormatSupported() {
  std::lock_guard<std::mutex> hold(m_listMutex);
  return static_cast<acfUInt32>(m_supported.size());
}

bool CSampleCard::GetFormatByIndex(acfUInt32 index, GenericFormat* out) {
  std::lock_guard<std::mutex> hold(m_listMutex);
  // Checked under the lock because an open on another thread clears and refills the list.
  if (!out || index >= m_supported.size()) return false;
  *out = m_supported[index];
  return true;
}

void CSampleCard::GetCurrentFormat(GenericVideoFormat* format, GenericFrameBufferFormat* frameBufferFormat,
                                   bool* flag) {
  if (format) *format = m_videoFormat;
  if (frameBufferFormat) *frameBufferFormat = m_frameBufferFormat;
  if (flag) *flag = m_formatFlag;
}

bool CSampleCard::QueueBufferForVideoPlayback(CGenericVideoBuffer* buffer) {
  return Push(m_playbackVideo, buffer);
}

bool CSampleCard::QueueBufferForVideoCapture(CGenericVideoBuffer* buffer) {
  // A buffer of 1428479 bytes is refused and one of 1428480 is accepted. A null passes this test
  // and is refused by Push.
  if (buffer && buffer->GetDataSize() < kMinimumCaptureSize) return false;
  return Push(m_captureVideo, buffer);
}

bool CSampleCard::QueueBufferForAncillaryDataPlayback(CGenericAncillaryDataBuffer* buffer) {
  return Push(m_playbackAncillary, buffer);
}

bool CSampleCard::QueueBufferForAncillaryDataCapture(CGenericAncillaryDataBuffer* buffer) {
  return Push(m_captureAncillary, buffer);
}

// The caller takes over the list's reference and has to complete the buffer and release it, as
// Clean does.
CGenericVideoBuffer* CSampleCard::GetBufferFromVideoPlaybackQueue(acfUInt32* remaining) {
  return Take(m_playbackVideo, remaining);
}

CGenericVideoBuffer* CSampleCard::GetBufferFromVideoCaptureQueue(acfUInt32* remaining) {
  return Take(m_captureVideo, remaining);
}

CGenericAncillaryDataBuffer* CSampleCard::GetBufferFromAncillaryDataPlaybackQueue(acfUInt32* remaining) {
  return Take(m_playbackAncillary, remaining);
}

CGenericAncillaryDataBuffer* CSampleCard::GetBufferFromAncillaryDataCaptureQueue(acfUInt32* remaining) {
  return Take(m_captureAncillary, remaining);
}

void CSampleCard::CleanPlaybackVideoQueue() {
  Clean(m_playbackVideo);
}

void CSampleCard::CleanCaptureVideoQueue() {
  // The playback list is completed before the capture list; in CleanQueues this is a second pass
  // over a list that was just emptied.
  CleanPlaybackVideoQueue();
  Clean(m_captureVideo);
}

void CSampleCard::CleanPlaybackAncillaryDataQueue() {
  Clean(m_playbackAncillary);
}

void CSampleCard::CleanCaptureAncillaryDataQueue() {
  CleanPlaybackAncillaryDataQueue();
  Clean(m_captureAncillary);
}

acfSInt32 CSampleCard::SetAncillaryDataSlotParameters(acfUInt32 slot, AncillaryDataSlotInfo info) {
  if (slot >= kAncillarySlots) return 1;
  m_slots[slot] = info;
  return 0;
}

void CSampleCard::ParseAncillaryDataBuffer(CGenericAncillaryDataBuffer* buffer) {
  if (!buffer) return;
  try {
    std::string text;
    const acfUInt8* data = buffer->GetData();
    // Null data counts as size 0, so no byte is read and the logged text is empty.
    const size_t size = data ? buffer->GetDataSize() : 0;
    // Packet: 0xFF, two bytes, DID, SDID, data count, the user data, one trailing byte.
    size_t pos = 0;
    // The six bytes up to the data count must lie inside the buffer before they are read. The
    // first byte that is not 0xFF where a packet should start ends the parse.
    while (pos + 6 <= size && data[pos] == 0xFF) {
      char line[96];
      std::snprintf(line, sizeof line, "Sample Plugin received XADP packet. DID = 0x%x, SDID = 0x%x\n",
                    static_cast<unsigned>(data[pos + 3]), static_cast<unsigned>(data[pos + 4]));
      text += line;
      // Six leading bytes plus the trailing one make 7: a data count of 3 moves on by 10. A count
      // that points past the end simply ends the loop, since the user data is never read.
      pos += static_cast<size_t>(data[pos + 5]) + 7;
    }
    Plugin_Log(text.c_str());
  } catch (...) {
    // A diagnostic only: without memory for the text nothing is logged.
  }
}
