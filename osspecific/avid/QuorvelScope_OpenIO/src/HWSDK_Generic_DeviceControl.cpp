/*
 * Presents one capture and playback card to the host as a reference-counted object with many
 * interfaces. AcquireDeviceControl builds it and LoadHardware gives it the card, the versioned
 * resources, the buffer pools and the stream table. Host buffers travel to the card inside pooled
 * wrappers, while formats are stored first and reach the card when a stream is configured. Streams
 * are registered, then started or stopped together on a top-of-frame count. Audio runs the other
 * way: the card calls back on its own thread, and ExchangeAudio passes the samples through the
 * host's callbacks.
 */
#include "HWSDK_Generic_DeviceControl.h"

#include <cstring>
#include <new>

#include "GenericGuard.h"
#include "HWSDK_Generic.h"
#include "HWSDK_Generic_Enumerators.h"
#include "HWSDK_Generic_VersionedDevice.h"
#include "Plugin_ErrorHelper.h"
#include "QuorvelScopePlugin.h"

namespace {

const char* const kModule = "HWSDK_Generic_DeviceControl";
const char kLockedToName[] = "QuorvelScope Source";
// The stream types double as indexes into the stream table's records, so their values cannot be
// renumbered on their own.
constexpr acfUInt32 kStreamVideo = 0;
constexpr acfUInt32 kStreamAudio = 1;
// Used when no format has been set. Code 22 lies in the 8-bit range (1 to 41), which agrees with
// the 8-bit frame buffer beside it; the same picture in 10 bits would be code 63 (22 + 41) and
// would need the 10-bit frame buffer.
const GenericFormat kFallbackFormat{static_cast<GenericVideoFormat>(22), kGenericFrameBuffer8Bit422};

#define REPORT(code) PLUGIN_REPORT(kModule, code)

// Drops one reference and clears the pointer, so a second call on the same pointer does nothing.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

bool HWSDK_StreamIsValid(acfUInt32 type) {
  return StreamConfigurations::IsValidStreamType(type);
}

// ---- Stream table.

acfRESULT StreamConfigurations::RegisterToStart(acfUInt32 type, acfUInt32 mode) {
  // Both values are checked before the lock because the type indexes the records directly. The
  // call only notes the request and the mode; nothing starts until SyncStartRegisteredStreams
  // consumes the request.
  if (!IsValidStreamType(type) || !IsValidStreamMode(mode)) return REPORT(ACF_E_INVALIDARG);
  std::lock_guard<std::mutex> hold(m_mutex);
  m_records[type].mode = mode;
  m_records[type].startRequested = true;
  return ACF_OK;
}

bool StreamConfigurations::IsRegisteredToStart(acfUInt32 type) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return IsValidStreamType(type) && m_records[type].startRequested;
}

// An unknown type counts as stopped, since it has no record that could be running.
bool StreamConfigurations::IsStopped(acfUInt32 type) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return !IsValidStreamType(type) || !m_records[type].started;
}

// Turns a pending request into the started state. The request is consumed here, so one
// registration gives at most one start, and a call without a registration fails with
// ACF_E_UNEXPECTED.
acfRESULT StreamConfigurations::MarkAsStarting(acfUInt32 type) {
  if (!IsValidStreamType(type)) return ACF_E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_mutex);
  if (!m_records[type].startRequested) return ACF_E_UNEXPECTED;
  m_records[type].started = true;
  m_records[type].startRequested = false;
  return ACF_OK;
}

// Works on a stream that was never started too: the request is simply recorded, and
// StopRegisteredStreams then goes through the stop calls for it.
acfRESULT StreamConfigurations::RegisterToStop(acfUInt32 type) {
  if (!IsValidStreamType(type)) return ACF_E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_records[type].stopRequested = true;
  return ACF_OK;
}

bool StreamConfigurations::IsRegisteredToStop(acfUInt32 type) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return IsValidStreamType(type) && m_records[type].stopRequested;
}

// Clears the started state and the stop request together. A start request is left alone, so a
// stream registered again while it was running is still started by the next synchronous start
// after its stop.
acfRESULT StreamConfigurations::MarkAsStopped(acfUInt32 type) {
  if (!IsValidStreamType(type)) return ACF_E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_mutex);
  m_records[type].started = false;
  m_records[type].stopRequested = false;
  return ACF_OK;
}

acfUInt32 StreamConfigurations::GetMode(acfUInt32 type) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return IsValidStreamType(type) ? m_records[type].mode : 0;
}

// ---- Creation and destruction.

acfRESULT Generic_DeviceControl::AcquireDeviceControl(IHw_Instance* instance, IErrLog* log, IACFUnknown* host,
                                                      HWSDK::IHw_Control** out) {
  // Creates the control for an instance of this hardware family and hands the caller one
  // reference. The output is cleared once the arguments are known to be good and stays null on
  // every failure after that.
  if (!log) return ACF_E_POINTER;
  if (!instance || !host || !out) return REPORT(ACF_E_POINTER);
  *out = nullptr;
  try {
    const char* family = nullptr;
    acfUInt32 length = 0;
    // The name comes with a length and is compared without a terminator, hence the sizeof minus
    // one. The length is tested before memcmp so that the comparison cannot read past the shorter
    // name.
    if (ACFFAILED(instance->GetFamilyName(&family, &length)) || !family ||
        length != sizeof kHWSDKFamilyName - 1 || std::memcmp(family, kHWSDKFamilyName, length) != 0) {
      return REPORT(ACF_E_INVALIDARG);
    }
    Generic_DeviceControl* control = new (std::nothrow) Generic_DeviceControl(instance, log, host);
    if (!control) return REPORT(ACF_E_OUTOFMEMORY);
    // The temporary reference keeps the control alive until the query below has taken one.
    control->AddRef();
    acfRESULT l_acfResult = control->LoadHardware();
    if (ACFSUCCEEDED(l_acfResult)) {
      l_acfResult = control->QueryInterface(IID_IHw_Control, reinterpret_cast<void**>(out));
    }
    if (ACFFAILED(l_acfResult)) {
      REPORT(l_acfResult);
      *out = nullptr;
    }
    // On success this leaves the caller's reference as the only one taken here. After a failed
    // load or query it is the last reference, and the release destroys the control together with
    // whatever LoadHardware had already built.
    control->Release();
    return l_acfResult;
  } catch (...) {
    return REPORT(ACF_E_UNEXPECTED);
  }
}

// Takes its own references on the instance and the host, which the destructor gives back. The
// result of the factory query is ignored on purpose, because each user of the factory asks again.
Generic_DeviceControl::Generic_DeviceControl(IHw_Instance* instance, IErrLog* log, IACFUnknown* host)
    : m_instance(instance), m_errorLog(log), m_host(host) {
  m_instance->AddRef();
  m_host->AddRef();
  AskHostForFactory();  // a host without factory is asked again when one is needed
}

Generic_DeviceControl::~Generic_DeviceControl() {
  // The card goes first: its thread calls back into this object until it ends.
  delete m_card;
  m_card = nullptr;
  // The pools can go only after the card has been deleted, since the card is handed raw wrapper
  // pointers while it runs. The sink is released last of all, as the card's thread can still
  // notify it through ExchangeAudio until the card is gone.
  ReleasePool(m_videoPool);
  ReleasePool(m_ancillaryPool);
  for (auto it = m_versionedResources.rbegin(); it != m_versionedResources.rend(); ++it) (*it)->Release();
  m_versionedResources.clear();
  ReleaseObject(m_instance);
  m_streams.reset();
  ReleaseObject(m_factory);
  ReleaseObject(m_host);
  ReleaseObject(m_sink);
}

// Fetches the host's component factory once and keeps it; later calls return at the first test.
// The lock is dropped on return, so callers take m_factoryMutex again to use the pointer. That gap
// is harmless because a factory, once found, is not replaced or cleared before the destructor.
acfRESULT Generic_DeviceControl::AskHostForFactory() {
  std::lock_guard<std::mutex> hold(m_factoryMutex);
  if (m_factory) return ACF_OK;
  acfRESULT result = m_host->QueryInterface(IID_IACFComponentFactory, reinterpret_cast<void**>(&m_factory));
  if (ACFFAILED(result)) {
    m_factory = nullptr;
    return result;
  }
  // Covers a query that reports success but delivers no pointer, so that ACF_OK from here means
  // m_factory can be used.
  return m_factory ? ACF_OK : ACF_E_POINTER;
}

// Fills an empty pool and leaves a filled one as it is, so LoadHardware can run again. A failed
// allocation is stored as a null entry rather than reported, which is why the code that walks the
// pool tests each entry for null.
template <class Wrapper>
void Generic_DeviceControl::Preallocate(Pool<Wrapper>& pool) {
  std::lock_guard<std::mutex> hold(pool.mutex);
  if (!pool.wrappers.empty()) return;
  // Room for the largest pool, so that taking a wrapper never moves the array.
  pool.wrappers.reserve(kMaxWrappers);
  for (acfUInt32 i = 0; i < kPreallocatedWrappers; ++i) pool.wrappers.push_back(new (std::nothrow) Wrapper());
}

// Gives up the pool's own reference on each wrapper. A wrapper that someone else still references
// lives on after the pool is empty.
template <class Wrapper>
void Generic_DeviceControl::ReleasePool(Pool<Wrapper>& pool) {
  std::lock_guard<std::mutex> hold(pool.mutex);
  for (auto it = pool.wrappers.rbegin(); it != pool.wrappers.rend(); ++it) {
    if (*it) (*it)->Release();
  }
  pool.wrappers.clear();
}

// Builds the parts in order of need: the versioned resources are made from the card, so the card
// comes first. Each step skips what already exists, so a call after a partial failure continues
// where the earlier one ended.
acfRESULT Generic_DeviceControl::LoadHardware() {
  try {
    if (!m_card) {
      m_card = MakeCard(m_errorLog, m_host);
      if (!m_card) return REPORT(ACF_E_OUTOFMEMORY);
    }
    const acfRESULT result = LoadVersionedResources();
    if (ACFFAILED(result)) return result;
    Preallocate(m_videoPool);
    Preallocate(m_ancillaryPool);
    if (!m_streams) {
      m_streams.reset(new (std::nothrow) StreamConfigurations());
      if (!m_streams) return REPORT(ACF_E_OUTOFMEMORY);
    }
    return ACF_OK;
  } catch (...) {
    return REPORT(ACF_E_OUTOFMEMORY);
  }
}

// The caller owns the card and must delete it; the destructor does so. Null means there was no
// memory.
CSampleCard* Generic_DeviceControl::MakeCard(HWcommon::ErrLog_unowned& log, IACFUnknown* host) {
  return new (std::nothrow) CSampleCard(log, host);
}

// Asks for each resource by index and keeps the reference it receives in the list until the
// destructor. A list that already has entries is taken as complete, so repeated calls add no
// duplicates.
acfRESULT Generic_DeviceControl::LoadVersionedResources() {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_versionedResources.empty()) return ACF_OK;
  const acfUInt32 count = CGenericVersionedResource::GetNumOfVersionedResources();
  for (acfUInt32 index = 0; index < count; ++index) {
    HWSDK::IHw_VersionedResource* resource = nullptr;
    const acfRESULT l_acfErr = CGenericVersionedResource::GetVersionedResource(index, m_card, m_host, &resource);
    if (ACFFAILED(l_acfErr)) return REPORT(l_acfErr);
    try {
      m_versionedResources.push_back(resource);
    } catch (...) {
      // The list did not take the resource, so its reference is dropped here or it would leak. The
      // resources gathered so far are kept and the load still counts as a success, with a shorter
      // list.
      resource->Release();
      break;
    }
  }
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetVersionedResourceCount(acfUInt32* out) {
  if (!out) return REPORT(ACF_E_POINTER);
  *out = static_cast<acfUInt32>(m_versionedResources.size());
  return ACF_OK;
}

// The caller receives its own reference and must release it. Past the end the result is ACF_FALSE
// and the output is left untouched, so callers must look at the result before using the pointer.
acfRESULT Generic_DeviceControl::GetVersionedResourceByIndex(acfUInt32 index, HWSDK::IHw_VersionedResource** out) {
  if (!out) return REPORT(ACF_E_INVALIDARG);
  if (index >= m_versionedResources.size()) return REPORT(ACF_FALSE);
  m_versionedResources[index]->AddRef();
  *out = m_versionedResources[index];
  return ACF_OK;
}

// Creates an empty host format object, asks the card for the code pair at the index and writes
// that pair into the object. Without a card the pair keeps its initial values, no format and no
// frame buffer, and the conversion then fails.
acfRESULT Generic_DeviceControl::GetVideo_FormatByIndex(acfUInt32 index, IVideo_BasicFormat** out) {
  if (!out) return REPORT(ACF_E_INVALIDARG);
  *out = nullptr;
  if (ACFFAILED(AskHostForFactory())) return ACF_E_POINTER;
  IVideo_BasicFormat* format = nullptr;
  acfRESULT result;
  {
    // The factory is called under the same lock that guards its pointer, so component creation is
    // serialised between threads. The lock ends before the card is asked.
    std::lock_guard<std::mutex> hold(m_factoryMutex);
    result = m_factory->CreateComponent(ACFCompID_HWSDKVideoFormat, nullptr, IID_IVideo_BasicFormat,
                                        reinterpret_cast<void**>(&format));
  }
  if (ACFFAILED(result)) return result;
  if (!format) return ACF_E_POINTER;
  GenericFormat generic{kGenericVideoFormatNone, kGenericFrameBufferNotSet};
  if (m_card && !m_card->GetFormatByIndex(index, &generic)) {
    result = REPORT(ACF_E_UNEXPECTED);
  } else if (!GenericFormatToHWSDKVideoFormat(generic, format)) {
    result = REPORT(ACF_E_UNEXPECTED);
  } else {
    // The added reference is the caller's and the Release below drops the one from creation. On
    // success the counts leave exactly one; on failure the same Release frees the object.
    format->AddRef();
    *out = format;
  }
  format->Release();
  return result;
}

// ---- IACFUnknown.

acfRESULT Generic_DeviceControl::QueryInterface(const acfUID& iid, void** out) {
  // The casts matter: each interface is a separate base with its own address inside the object, so
  // a plain copy of this would hand out the wrong table of methods. IACFUnknown goes through
  // IHw_Control because the bases make a direct conversion ambiguous and because callers compare
  // that pointer for identity.
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  if (iid == IID_IHw_Control || iid == IID_IACFUnknown) {
    *out = static_cast<HWSDK::IHw_Control*>(this);
  } else if (iid == IID_IHw_Sharing) {
    *out = static_cast<HWSDK::IHw_Sharing*>(this);
  } else if (iid == IID_IVideo_Stream) {
    *out = static_cast<HWSDK::IVideo_Stream*>(this);
  } else if (iid == IID_IAudio_Stream) {
    *out = static_cast<HWSDK::IAudio_Stream*>(this);
  } else if (iid == IID_IHw_Capabilities) {
    *out = static_cast<HWSDK::IHw_Capabilities*>(this);
  } else if (iid == IID_IHw_Check) {
    *out = static_cast<HWSDK::IHw_Check*>(this);
  } else if (iid == IID_IAncillary_Format) {
    *out = static_cast<HWSDK::IAncillary_Format*>(this);
  } else if (iid == IID_IAncillary_Stream) {
    *out = static_cast<HWSDK::IAncillary_Stream*>(this);
  } else if (iid == IID_ILTC_Input) {
    *out = static_cast<HWSDK::ILTC_Input*>(this);
  } else if (iid == IID_ILTC_Output) {
    *out = static_cast<HWSDK::ILTC_Output*>(this);
  } else if (iid == IID_IACFComponentFactory) {
    // The factory belongs to the host, so it is the factory that gains a reference, not this
    // object. The early return skips the AddRef at the end for that reason.
    const acfRESULT result = AskHostForFactory();
    if (ACFFAILED(result)) return result;
    std::lock_guard<std::mutex> hold(m_factoryMutex);
    m_factory->AddRef();
    *out = m_factory;
    return ACF_OK;
  } else {
    return ACF_E_NOINTERFACE;
  }
  AddRef();
  return ACF_OK;
}

acfUInt32 Generic_DeviceControl::AddRef() {
  return ++m_refs;
}

acfUInt32 Generic_DeviceControl::Release() {
  // The new count is kept in a local because the object, and m_refs with it, is gone after the
  // delete.
  const acfUInt32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// ---- IHw_Control.

acfRESULT Generic_DeviceControl::SetNotificationCallback(HWSDK::IHWSDKNotification* sink) {
  // Stores the sink with a reference and passes it on to the card. The lock keeps ExchangeAudio
  // from using the old sink while it is being released. It is not recursive, so a sink must not
  // call this method from inside the Notify that ExchangeAudio makes.
  if (!sink) return ACF_E_POINTER;
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    // The new sink is referenced before the old one is released, so setting the same sink twice
    // cannot destroy it in between.
    sink->AddRef();
    ReleaseObject(m_sink);
    m_sink = sink;
  }
  if (m_card->SetNotificationCallback(sink) < 0) return REPORT(ACF_E_UNEXPECTED);
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetHwInstance(IHw_Instance** out) {
  if (!out) return ACF_E_POINTER;
  m_instance->AddRef();
  *out = m_instance;
  return ACF_OK;
}

// The capabilities are another interface of this same object, so the caller gets a further
// reference to the control rather than a separate object.
acfRESULT Generic_DeviceControl::GetHardwareCapabilities(HWSDK::IHw_Capabilities** out) {
  if (!out) return REPORT(ACF_E_POINTER);
  return QueryInterface(IID_IHw_Capabilities, reinterpret_cast<void**>(out));
}

acfRESULT Generic_DeviceControl::OpenYourControlPanel(void*, acfUInt32) {
  if (m_card) {
    m_card->ResetCard();
    m_card->Start(0);
  }
  return ACF_OK;
}

// Only the video stream with a non-zero mode needs work here. Other streams and mode 0 succeed
// without touching the card.
acfRESULT Generic_DeviceControl::ConfigureStream(acfUInt32 streamType, acfUInt32 mode) {
  if (streamType != kStreamVideo || mode == 0) return ACF_OK;
  const acfRESULT result = InitializeVideo(mode);
  return ACFFAILED(result) ? result : ACF_OK;
}

// Carries the stored format to the card. It refuses with ACF_E_BUSY while video is running, so
// StopVideo has to succeed before a new format can take effect.
acfRESULT Generic_DeviceControl::InitializeVideo(acfUInt32 mode) {
  if (!m_card) return ACF_E_UNEXPECTED;
  if (m_videoRunning) return ACF_E_BUSY;
  GenericFormat format;
  {
    std::lock_guard<std::mutex> hold(m_formatMutex);
    // The fallback is written into m_format, not just used once, so later calls see the same
    // choice. It also applies after a SetFormat that failed with code 0. The copy taken under the
    // lock lets the card be set up without holding it.
    if (m_format.videoFormat == kGenericVideoFormatNone) m_format = kFallbackFormat;
    format = m_format;
  }
  GenericVideoFormat cardFormat{};
  GenericFrameBufferFormat cardFrameBufferFormat{};
  bool cardFlag = false;
  m_card->GetCurrentFormat(&cardFormat, &cardFrameBufferFormat, &cardFlag);
  // A card that already holds this pair is left alone, which avoids a needless new setup. Its flag
  // must be clear as well, matching the false that Initialize is given below.
  if (cardFormat == format.videoFormat && cardFrameBufferFormat == format.frameBufferFormat && !cardFlag) {
    return ACF_OK;
  }
  // Modes 3 and 4 make the card capture; any other non-zero mode makes it play.
  const GenericMode cardMode = (mode == 3 || mode == 4) ? kGenericModeCapture : kGenericModePlayback;
  const acfSInt32 result = m_card->Initialize(cardMode, format.videoFormat, format.frameBufferFormat, false);
  if (result < 0) REPORT(result);
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::RegisterStreamForSyncStart(acfUInt32 streamType, acfUInt32 mode) {
  if (!m_streams) return REPORT(ACF_E_POINTER);
  return m_streams->RegisterToStart(streamType, mode);
}

// Starts the registered streams on one shared top of frame and reports which one was chosen. The
// output is zeroed early, so it holds a real count only after success. A stream that is already
// running is passed over and keeps its request.
acfRESULT Generic_DeviceControl::SyncStartRegisteredStreams(acfUInt64 requestedTopOfFrame,
                                                            acfUInt64* startTopOfFrame) {
  if (!m_streams) return REPORT(ACF_E_POINTER);
  if (startTopOfFrame) *startTopOfFrame = 0;
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);

  // The first top of frame both streams can still make.
  const double frameMs = m_card->Get1FrameInMs();
  double untilNext = 0;
  if (!m_card->GetEstimatedTimeToNextTOF(&untilNext)) return REPORT(ACF_E_FAIL);
  // At 25 frames per second a frame lasts 40 ms, so the limit below is 21 ms. With the count at
  // 100 and 30 ms to go, the earliest start is 102; with only 15 ms to go it moves to 103. A
  // request for 110 is kept, while a request for 0 or any other earlier count is raised to the
  // earliest start.
  acfUInt64 first = m_card->GetTopOfFrameCount() + 2;
  if (frameMs * 0.5 + 1.0 > untilNext) ++first;
  const acfUInt64 start = requestedTopOfFrame > first ? requestedTopOfFrame : first;

  // Audio first, so that the first video frame finds its audio running.
  if (m_streams->IsRegisteredToStart(kStreamAudio) && m_streams->IsStopped(kStreamAudio)) {
    m_streams->MarkAsStarting(kStreamAudio);
    const acfSInt32 err = m_card->StartAudio(static_cast<long long>(start));
    if (err < 0) return err;
  }
  if (m_streams->IsRegisteredToStart(kStreamVideo) && m_streams->IsStopped(kStreamVideo)) {
    m_streams->MarkAsStarting(kStreamVideo);
    const acfRESULT result = StartVideo(start);
    if (ACFFAILED(result)) return result;
  }
  if (startTopOfFrame) *startTopOfFrame = start;
  return ACF_OK;
}

// Calling it while video runs succeeds without starting again. The running flag is set only after
// the card has accepted the start, so a failed start can be tried again.
acfRESULT Generic_DeviceControl::StartVideo(acfUInt64 topOfFrame) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (m_videoRunning) return ACF_OK;
  if (m_card->Start(static_cast<unsigned long>(topOfFrame)) != 0) return REPORT(ACF_E_FAIL);
  m_videoRunning = true;
  return ACF_OK;
}

// Mirrors StartVideo: the flag stays set when the card fails to stop, so InitializeVideo keeps
// refusing and a later call tries the stop again.
acfRESULT Generic_DeviceControl::StopVideo() {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_videoRunning) return ACF_OK;
  if (m_card->Stop() != 0) return REPORT(ACF_E_FAIL);
  m_videoRunning = false;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::RegisterStreamForStop(acfUInt32 streamType) {
  if (!m_streams) return REPORT(ACF_E_POINTER);
  if (!HWSDK_StreamIsValid(streamType)) return REPORT(ACF_E_INVALIDARG);
  return m_streams->RegisterToStop(streamType);
}

// Stops video, then audio, and a video failure does not keep audio from being stopped. A stream
// whose stop fails keeps its request, so calling this again retries it. When both fail, the video
// code is the one returned.
acfRESULT Generic_DeviceControl::StopRegisteredStreams() {
  if (!m_streams) return REPORT(ACF_E_POINTER);
  acfRESULT videoFailure = ACF_OK;
  if (m_streams->IsRegisteredToStop(kStreamVideo)) {
    videoFailure = StopVideo();
    if (ACFSUCCEEDED(videoFailure)) m_streams->MarkAsStopped(kStreamVideo);
  }
  if (m_streams->IsRegisteredToStop(kStreamAudio)) {
    acfRESULT audioFailure = ACF_OK;
    if (!m_card) {
      audioFailure = REPORT(ACF_E_UNEXPECTED);
    } else {
      const acfSInt32 err = m_card->StopAudio();
      if (err < 0) audioFailure = REPORT(err);
    }
    if (ACFFAILED(audioFailure)) return ACFFAILED(videoFailure) ? videoFailure : audioFailure;
    m_streams->MarkAsStopped(kStreamAudio);
  }
  return videoFailure;
}

// Returns a new string object that the caller must release. Its reference from creation is handed
// over as it is, and is dropped here if the text cannot be set.
acfRESULT Generic_DeviceControl::LockedToName(IACFString** out) {
  if (!out) return ACF_E_INVALIDARG;
  if (ACFFAILED(AskHostForFactory())) return ACF_E_UNEXPECTED;
  IACFString* text = nullptr;
  acfRESULT result;
  {
    std::lock_guard<std::mutex> hold(m_factoryMutex);
    result = m_factory->CreateComponent(ACFCompID_ACFString, nullptr, IID_IACFString,
                                        reinterpret_cast<void**>(&text));
  }
  if (ACFFAILED(result)) return result;
  if (!text) return ACF_E_POINTER;
  // The length leaves out the terminator: the array has 20 bytes and 19 are passed. The sizeof
  // works only because kLockedToName is an array; as a pointer it would give the pointer's size.
  result = text->SetText(kACFStringKind_UTF8, kLockedToName, sizeof kLockedToName - 1);
  if (ACFFAILED(result)) {
    text->Release();
    return result;
  }
  *out = text;
  return ACF_OK;
}

// Without a card the answer is one frame, so the caller gets a usable value either way.
acfRESULT Generic_DeviceControl::GetStartDelayInFrames(acfUInt32* frames) {
  if (!frames) return REPORT(ACF_E_POINTER);
  if (m_card) {
    m_card->GetStartDelayInFrames(frames);
  } else {
    *frames = 1;
  }
  return ACF_OK;
}

// Type 1 only empties the queues, while types 2 and 3 reset the whole card. Other types, or a
// missing card, change nothing and still give status 0.
acfRESULT Generic_DeviceControl::Reset(acfUInt32 resetType, acfSInt32* status) {
  if (!status) return ACF_E_POINTER;
  if (m_card) {
    if (resetType == 1) {
      m_card->CleanQueues();
    } else if (resetType == 2 || resetType == 3) {
      m_card->ResetCard();
    }
  }
  *status = 0;
  return ACF_OK;
}

// The card counts in unsigned long, so the value goes through a local before it is widened to the
// host's 64 bits. The time pointer may be null when the caller only wants to wait.
acfRESULT Generic_DeviceControl::WaitForNextTopOfFrame(acfUInt64* time) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  unsigned long tick = 0;
  if (!m_card->WaitForNextTopOfFrame(&tick)) return REPORT(ACF_E_FAIL);
  if (time) *time = tick;
  return ACF_OK;
}

// ---- Buffer wrappers.

template <class Wrapper>
acfRESULT Generic_DeviceControl::TakeWrapper(Pool<Wrapper>& pool, Wrapper** out) {
  // Hands out a wrapper that is not in use, or adds a new one while the pool is below
  // kMaxWrappers. The caller gets a reference of its own on top of the pool's and must release it.
  // Running out of wrappers is reported as ACF_E_OUTOFMEMORY.
  if (!out) return REPORT(ACF_E_INVALIDARG);
  *out = nullptr;
  Wrapper* taken = nullptr;
  {
    std::lock_guard<std::mutex> hold(pool.mutex);
    for (Wrapper* w : pool.wrappers) {
      if (w && !w->IsInUse()) {
        taken = w;
        break;
      }
    }
    if (!taken) {
      if (pool.wrappers.size() >= kMaxWrappers) return REPORT(ACF_E_OUTOFMEMORY);
      taken = new (std::nothrow) Wrapper();
      if (!taken) return REPORT(ACF_E_OUTOFMEMORY);
      try {
        pool.wrappers.push_back(taken);
      } catch (...) {
        // The pool did not take the new wrapper, so nobody else would ever release it.
        taken->Release();
        return REPORT(ACF_E_OUTOFMEMORY);
      }
    }
    // The wrapper is claimed while the pool is still locked. Setting the flag after the lock would
    // let two threads choose the same one.
    taken->SetInUse(true);
  }
  // A free wrapper can still hold the host buffer of its last use. The host is told that buffer is
  // done before Reset, and outside the pool lock, so that the notification does not run with the
  // pool blocked.
  if (taken->GetHostBuffer()) taken->NotifyDone();
  taken->Reset();
  // Marked again after Reset, so the wrapper leaves here as taken whatever Reset does to the flag.
  taken->SetInUse(true);
  taken->AddRef();
  *out = taken;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetVideoBufferWrapper(CGenericVideoBuffer** out) {
  return TakeWrapper(m_videoPool, out);
}

acfRESULT Generic_DeviceControl::GetAncillaryBufferWrapper(CGenericAncillaryDataBuffer** out) {
  return TakeWrapper(m_ancillaryPool, out);
}

// The common path for all four kinds of buffer: take a wrapper, attach the host's buffer, mark the
// buffer queued and hand the wrapper to the card. The pool and the card method to call come from
// the caller, so video and ancillary data, capture and playback, differ only in those arguments.
template <class Wrapper, class HostBuffer>
acfRESULT Generic_DeviceControl::SendToCard(HostBuffer* buffer, bool capture, Pool<Wrapper>& pool,
                                            bool (CSampleCard::*queue)(Wrapper*)) {
  if (!buffer || !m_card) return REPORT(ACF_E_UNEXPECTED);
  Wrapper* wrapper = nullptr;
  acfRESULT l_acfErr = TakeWrapper(pool, &wrapper);
  if (ACFFAILED(l_acfErr)) return capture ? l_acfErr : REPORT(l_acfErr);
  wrapper->Attach(buffer);
  // The state is set before the card sees the wrapper, because its thread may finish with the
  // buffer at once and a later write would then overwrite the newer state.
  buffer->SetState(HWSDK::kBufferStateQueued, 0, 0);
  wrapper->SetInUse(true);
  acfRESULT result = ACF_OK;
  if (!(m_card->*queue)(wrapper)) {
    // The host keeps its buffer; the wrapper goes back to the pool instead of staying taken.
    wrapper->Reset();
    wrapper->SetInUse(false);
    result = REPORT(ACF_E_UNEXPECTED);
  }
  // Drops only the reference that TakeWrapper added; the pool keeps its own. After a successful
  // queueing it is the in-use flag, not this reference, that keeps the wrapper from being handed
  // out again.
  wrapper->Release();
  return result;
}

// ---- IVideo_Stream.

acfRESULT Generic_DeviceControl::SendVideoToCapture(HWSDK::IVideo_Buffer* buffer) {
  return SendToCard(buffer, true, m_videoPool, &CSampleCard::QueueBufferForVideoCapture);
}

acfRESULT Generic_DeviceControl::SendVideoToPlayback(HWSDK::IVideo_Buffer* buffer) {
  return SendToCard(buffer, false, m_videoPool, &CSampleCard::QueueBufferForVideoPlayback);
}

// The card is tested before the pointer, so without a card the result is ACF_E_UNEXPECTED even for
// a null count.
acfRESULT Generic_DeviceControl::GetVideoOverrunCount(acfUInt32* count) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!count) return REPORT(ACF_E_POINTER);
  *count = m_card->GetOverrunFrameCount();
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetVideoUnderrunCount(acfUInt32* count) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!count) return REPORT(ACF_E_POINTER);
  *count = m_card->GetUnderrunFrameCount();
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetCurrentVideoInputName(IACFString**) {
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::EnumVideoFormat(HWSDK::IVideo_FormatEnumerator** out) {
  if (!out) return REPORT(ACF_E_POINTER);
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  *out = nullptr;
  auto* enumerator = new (std::nothrow) Generic_FBFEnum();
  if (!enumerator) return REPORT(ACF_E_OUTOFMEMORY);
  enumerator->SetSamplePlugin(m_card);
  enumerator->SetDeviceControl(this);
  if (ACFFAILED(enumerator->QueryInterface(IID_IVideo_FormatEnumerator, reinterpret_cast<void**>(out)))) {
    *out = nullptr;
    enumerator->Destroy();
    return ACF_OK;
  }
  (*out)->NextFormat(nullptr);  // from the first format
  return ACF_OK;
}

// Only stores the format; the card learns of it at the next ConfigureStream for video. The old
// pair is cleared first, so a format that cannot be converted does not leave the previous one in
// force. Input and output share this one pair, so the later of the two setters wins.
acfRESULT Generic_DeviceControl::SetFormat(IVideo_BasicFormat* format) {
  std::lock_guard<std::mutex> hold(m_formatMutex);
  m_format = {kGenericVideoFormatNone, kGenericFrameBufferNotSet};
  if (!HWSDKVideoFormatToGenericFormat(format, &m_format)) return REPORT(ACF_E_UNEXPECTED);
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SetInputFormat(IVideo_BasicFormat* format) {
  return SetFormat(format);
}

acfRESULT Generic_DeviceControl::SetOutputFormat(IVideo_BasicFormat* format) {
  return SetFormat(format);
}

// ---- IAudio_Stream.

acfRESULT Generic_DeviceControl::GetCurrentAudioInputName(IACFString**) {
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetInputSignalPresence(acfUInt32, acfSInt32* present) {
  if (present) *present = 1;
  return ACF_OK;
}

// Without a card the count falls back to kMeters, the size of the meter arrays. A null pointer is
// accepted and ignored.
acfRESULT Generic_DeviceControl::GetCurrentNumInputChannels(acfUInt32* channels) {
  if (channels) *channels = m_card ? m_card->GetCurrentNumInputChannels() : kMeters;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetMeasuredInputSampleRate(acfDouble* rate) {
  if (rate) *rate = 48000.0;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetCurrentNumOutputChannels(acfUInt32* channels) {
  if (channels) *channels = m_card ? m_card->GetCurrentNumOutputChannels() : kMeters;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetCurrentOutputSampleRate(HWSDK::AudioSampleRate* rate) {
  if (!rate) return REPORT(ACF_E_POINTER);
  // The one rate is offered through the sample-rate enumerator only.
  return REPORT(ACF_E_UNEXPECTED);
}

// Creates an enumerator tied to the card and returns it with the caller's reference. Both failure
// paths call Destroy, since the caller never received a pointer through which to release it.
acfRESULT Generic_DeviceControl::EnumSampleRates(HWSDK::IAudio_SampleRateEnumerator** out) {
  if (!out) return REPORT(ACF_E_INVALIDARG);
  *out = nullptr;
  auto* enumerator = new (std::nothrow) Generic_AudioSampleRateEnum();
  if (!enumerator) return REPORT(ACF_E_OUTOFMEMORY);
  const acfRESULT result = enumerator->SetSamplePlugin(m_card);
  if (ACFFAILED(result)) {
    enumerator->Destroy();
    return REPORT(result);
  }
  if (ACFFAILED(enumerator->QueryInterface(IID_IAudio_SampleRateEnumerator, reinterpret_cast<void**>(out)))) {
    *out = nullptr;
    enumerator->Destroy();
    return REPORT(ACF_E_NOINTERFACE);
  }
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SetSampleRate(HWSDK::AudioSampleRate) {
  return ACF_OK;
}

// Stores the callbacks, then connects the card to this object and sets up its audio at 48000. The
// pointer is stored first so that the card's first call already finds it. No reference is added
// here, so the host must keep the callbacks alive until it has replaced them or passed null, which
// disconnects the card.
acfRESULT Generic_DeviceControl::InitializeCallbacks(HWSDK::IAudio_Callbacks* callbacks) {
  m_callbacks = callbacks;
  if (!m_card) return ACF_OK;
  m_card->SetAudioCallback(callbacks ? &Generic_DeviceControl::AudioPlayRecCallback : nullptr, this);
  return m_card->InitializeAudio(kGenericAudioRate48000, m_card->GetCurrentNumOutputChannels());
}

// Lets the card adjust the wanted buffer sizes and reports what it settled on. The sizes go
// through locals because the card changes them in place and the host may leave any output null.
// Without a card the sizes come back unchanged and the channel counts are 0. Play and record both
// report the output channel count, the same count ExchangeAudio uses for its strides.
acfRESULT Generic_DeviceControl::ConfigureAudioPlayRecordBuffers(acfSInt32 playSize, acfSInt32* playSizeOut,
                                                                 acfSInt32, acfUInt32* playChannels,
                                                                 acfSInt32 recordSize, acfSInt32* recordSizeOut,
                                                                 acfSInt32, acfUInt32* recordChannels,
                                                                 HWSDK::AudioSampleRate, acfSInt32) {
  int play = playSize;
  int record = recordSize;
  if (m_card) m_card->EnableAudioSampleMovement(&play, &record);
  const acfUInt32 channels = m_card ? m_card->GetCurrentNumOutputChannels() : 0;
  if (playSizeOut) *playSizeOut = play;
  if (playChannels) *playChannels = channels;
  if (recordSizeOut) *recordSizeOut = record;
  if (recordChannels) *recordChannels = channels;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::StartPlayRecCallbacks() {
  // Set before the transfers start, so that the first exchange already moves samples;
  // ExchangeAudio skips its transfer loop while this is false.
  m_callbacksRunning = true;
  return m_card ? m_card->StartAudioDMAs() : ACF_OK;
}

// The card's transfers are stopped before the flag falls and the meters are cleared, so the host
// does not read old levels afterwards. The cleanup happens even when the card reports a failure,
// and that failure is still returned.
acfRESULT Generic_DeviceControl::StopPlayRecCallbacks() {
  const acfRESULT result = m_card ? m_card->StopAudioDMAs() : ACF_OK;
  m_callbacksRunning = false;
  for (acfUInt32 i = 0; i < kMeters; ++i) {
    m_inputMeters[i] = 0;
    m_outputMeters[i] = 0;
  }
  return result;
}

acfRESULT Generic_DeviceControl::GetEventCounters(acfUInt32* a, acfUInt64* b, acfUInt32* c, acfUInt64* d,
                                                  acfUInt32* clockChanges) {
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
  if (d) *d = 0;
  if (clockChanges) *clockChanges = m_card ? m_card->GetAudioClockChangedCount() : 0;
  return ACF_OK;
}

// The card writes a long, so a local receives it before it is widened. Without a card the position
// is 0.
acfRESULT Generic_DeviceControl::GetPosition(acfSInt64* samples) {
  if (!samples) return ACF_OK;
  long position = 0;
  if (m_card) m_card->GetAudioPosition(&position);
  *samples = position;
  return ACF_OK;
}

// Copies the levels left by the latest exchange. Each array that is passed must have room for
// kMeters values; either may be null.
acfRESULT Generic_DeviceControl::GetMeterValues(acfSInt32* input, acfSInt32* output) {
  for (acfUInt32 i = 0; i < kMeters; ++i) {
    if (input) input[i] = m_inputMeters[i];
    if (output) output[i] = m_outputMeters[i];
  }
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetPassthroughCapabilities(acfSInt32* a, acfSInt32* b, acfSInt32* c,
                                                            acfSInt32* d, acfSInt32* e, acfDouble* f) {
  if (a) *a = 1;
  if (b) *b = 0;
  if (c) *c = 0;
  if (d) *d = 0;
  if (e) *e = 0;
  if (f) *f = 1.0;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SetPassthroughLatency(acfSInt32, acfSInt32) {
  return ACF_OK;
}

// Reads the gains row by row and turns them into a single on or off. For two by two, 1 0 0 1 turns
// monitoring on, all zeros turns it off, and 0 1 0 0 is refused because its 1 is off the diagonal.
// A refusal returns before anything is changed. A null or empty matrix counts as off.
acfRESULT Generic_DeviceControl::SetPassthroughMixerGains(const acfDouble* gains, acfSInt32 rows,
                                                          acfSInt32 columns) {
  // The card can only pass each input straight to its own output: gains are 0 or 1, and a
  // 1 only on the diagonal.
  bool wanted = false;
  if (gains && rows > 0 && columns > 0) {
    for (acfSInt32 r = 0; r < rows; ++r) {
      for (acfSInt32 c = 0; c < columns; ++c) {
        const acfDouble gain = gains[static_cast<size_t>(r) * static_cast<size_t>(columns) + c];
        if (gain == 0.0) continue;
        // Exact comparison is intended: the card has no gain stage here, so 0.5 or 0.999 cannot be
        // approximated and is refused.
        if (gain != 1.0) return REPORT(ACF_E_INVALIDARG);
        if (r != c) return REPORT(ACF_E_INVALIDARG);
        wanted = true;
      }
    }
  }
  // The card is called only when the state changes, so repeating the same matrix costs nothing.
  if (wanted != m_inputMonitoring.load()) {
    m_inputMonitoring = wanted;
    if (m_card) m_card->EnableAudioInputMonitoring(wanted);
  }
  return ACF_OK;
}

// Rebuilds the matrix from the single on or off state. With monitoring on and 2 output channels, a
// three by three request gets 1 at the first two diagonal places and 0 elsewhere, since the third
// row has no channel. A single 1 passed to the setter therefore reads back as a full diagonal.
acfRESULT Generic_DeviceControl::GetPassthroughMixer(acfDouble* gains, acfSInt32 rows, acfSInt32 columns,
                                                     acfSInt32*, acfSInt32*, acfSInt64* latency) {
  if (gains && rows > 0 && columns > 0) {
    const acfUInt32 channels = m_card ? m_card->GetCurrentNumOutputChannels() : 0;
    const bool on = m_inputMonitoring;
    for (acfSInt32 r = 0; r < rows; ++r) {
      for (acfSInt32 c = 0; c < columns; ++c) {
        gains[static_cast<size_t>(r) * static_cast<size_t>(columns) + c] =
            (on && r == c && static_cast<acfUInt32>(r) < channels) ? 1.0 : 0.0;
      }
    }
  }
  if (latency) *latency = 0;
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SetMasterMute(acfSInt32) {
  return kNotSupported;
}

acfRESULT Generic_DeviceControl::GetMasterMute(acfSInt32*) {
  return kNotSupported;
}

acfRESULT Generic_DeviceControl::SetOutputMute(acfUInt32, acfSInt32) {
  return kNotSupported;
}

acfRESULT Generic_DeviceControl::GetOutputMute(acfUInt32, acfSInt32*) {
  return kNotSupported;
}

// ---- IHw_Sharing.

acfRESULT Generic_DeviceControl::CanHardwareBeShared() {
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::AcquireHardware() {
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::ReleaseHardware() {
  if (m_card) m_card->ReleaseHardware();
  return ACF_OK;
}

// ---- IHw_Capabilities.

acfRESULT Generic_DeviceControl::DetermineCapabilities(HWSDK::CapabilitiesBooleanType type, acfSInt32* answer) {
  // The answer goes through the pointer, while the return value says whether the question is
  // known: 1 for a type listed here, 0 for any other. An answer of 0 with a return of 1 is a
  // definite no. Type 2 depends on whether a card is present.
  if (!answer) return REPORT(ACF_E_POINTER);
  switch (static_cast<acfSInt32>(type)) {
    case 1:
    case 6:
    case 9:
    case 11:
    case 14:
    case 16:
    case 19:
      *answer = 1;
      return 1;
    case 2:
      *answer = m_card ? 1 : 0;
      return 1;
    case 3:
    case 4:
    case 5:
    case 10:
    case 12:
    case 15:
      *answer = 0;
      return 1;
    default:
      *answer = 0;
      return 0;
  }
}

acfRESULT Generic_DeviceControl::DetermineCapabilities(HWSDK::CapabilitiesSInt32Type type, acfSInt32* answer) {
  if (!answer) return REPORT(ACF_E_POINTER);
  // Type 1 is the only number known here, the output channel count, and it is 0 without a card.
  // The return value has the same meaning as in the boolean form above.
  if (static_cast<acfSInt32>(type) == 1) {
    *answer = m_card ? static_cast<acfSInt32>(m_card->GetCurrentNumOutputChannels()) : 0;
    return 1;
  }
  *answer = 0;
  return 0;
}

acfRESULT Generic_DeviceControl::DetermineCapabilities(HWSDK::CapabilitiesUInt32Type, acfUInt32*) {
  return 0;
}

acfRESULT Generic_DeviceControl::DetermineCapabilities(HWSDK::CapabilitiesStringType, IACFString**) {
  return 0;
}

// ---- IHw_Check.

acfRESULT Generic_DeviceControl::EnumVersionedResources(HWSDK::IHw_VersionedResourceEnumerator** out) {
  // The enumerator reads its entries through this object, so it is given the control before the
  // query. Either step can fail, and both end in the same cleanup with a null output.
  if (!out) return REPORT(ACF_E_INVALIDARG);
  *out = nullptr;
  auto* enumerator = new (std::nothrow) Generic_VersionedResourceEnum();
  if (!enumerator) return REPORT(ACF_E_OUTOFMEMORY);
  acfRESULT l_acfErr = enumerator->SetDeviceControl(this);
  if (ACFSUCCEEDED(l_acfErr)) {
    l_acfErr = enumerator->QueryInterface(IID_IHw_VersionedResourceEnumerator, reinterpret_cast<void**>(out));
  }
  if (ACFFAILED(l_acfErr)) {
    *out = nullptr;
    enumerator->Destroy();
    return REPORT(l_acfErr);
  }
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SystemCheck(HWSDK::SystemStatus* status, IACFString**) {
  if (!status) return ACF_E_POINTER;
  *status = static_cast<HWSDK::SystemStatus>(0x7FFFFFFF);
  return ACF_OK;
}

// ---- IAncillary_Format and IAncillary_Stream.

acfRESULT Generic_DeviceControl::GetSupportedSlotCount(acfUInt32* count) const {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!count) return REPORT(ACF_E_INVALIDARG);
  *count = m_card->GetAncillaryDataSupportedSlotCount();
  return ACF_OK;
}

// The three pointers are only read, although they are not const, and all of them must be given.
// Any non-zero enable counts as on. A non-zero answer from the card is reported as
// ACF_E_OUT_OF_RANGE.
acfRESULT Generic_DeviceControl::SetSlotParameters(acfUInt32 slot, acfSInt32* enable, acfUInt32* first,
                                                   acfUInt32* second) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!enable || !first || !second) return REPORT(ACF_E_INVALIDARG);
  const CSampleCard::AncillaryDataSlotInfo info{*enable != 0, *first, *second};
  if (m_card->SetAncillaryDataSlotParameters(slot, info) != 0) return REPORT(ACF_E_OUT_OF_RANGE);
  return ACF_OK;
}

// Ancillary buffers take the same route as video through SendToCard, but from their own pool, so a
// shortage of video wrappers does not block them.
acfRESULT Generic_DeviceControl::SendDataToCapture(HWSDK::IAncillary_Buffer* buffer) {
  return ACFGuard([&] {
    return SendToCard(buffer, true, m_ancillaryPool, &CSampleCard::QueueBufferForAncillaryDataCapture);
  });
}

acfRESULT Generic_DeviceControl::SendDataToPlayback(HWSDK::IAncillary_Buffer* buffer) {
  return ACFGuard([&] {
    return SendToCard(buffer, false, m_ancillaryPool, &CSampleCard::QueueBufferForAncillaryDataPlayback);
  });
}

// ---- ILTC_Input and ILTC_Output.

const char* LTCOutputRatesToString(HWSDK::LTCOutputRatesType rate) {
  // Returns string literals, which live as long as the program and must not be freed. A value
  // outside the listed rates leaves the switch and gives Unknown.
  switch (rate) {
    case HWSDK::kLTCRateVideo:
      return "Video";
    case HWSDK::kLTCRate23_976:
      return "23.976";
    case HWSDK::kLTCRate24:
      return "24";
    case HWSDK::kLTCRate25:
      return "25";
    case HWSDK::kLTCRate29_97:
      return "29.97";
    case HWSDK::kLTCRate30:
      return "30";
  }
  return "Unknown";
}

acfRESULT Generic_DeviceControl::GetLTC(acfUInt64* clockMs, acfUInt64* second, acfUInt32* third, acfUInt16* hours,
                                        acfUInt16* minutes, acfUInt16* seconds, acfUInt16* frames, acfUInt8* flags,
                                        acfSInt32* a, acfSInt32* b, acfSInt32* c, acfSInt32* d) {
  // Passes the pointers straight to the card, which fills them in; a false answer becomes
  // ACF_E_FAIL.
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  // The two 64-bit types may be distinct to the compiler even at the same size, so the pointers
  // need a cast. The assertion stops the build where the sizes differ and the card would write
  // past the host's variable.
  static_assert(sizeof(acfUInt64) == sizeof(unsigned long long) && sizeof(acfSInt32) == sizeof(int));
  if (!m_card->GetLTC(reinterpret_cast<unsigned long long*>(clockMs), reinterpret_cast<unsigned long long*>(second),
                      third, hours, minutes, seconds, frames, flags, a, b, c, d)) {
    return REPORT(ACF_E_FAIL);
  }
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::GetLTCOutputCapability(acfSInt32* supported, acfUInt32 count, acfSInt32* x,
                                                        acfSInt32* y) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_card->GetLTCOutputCapability(supported, count, x, y)) return REPORT(ACF_E_FAIL);
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::SetLTCPlaybackMode(HWSDK::LTCOutputRatesType rate, acfSInt32 a, acfSInt32 b) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_card->SetLTCPlaybackMode(rate, a, b)) return REPORT(ACF_E_FAIL);
  return ACF_OK;
}

// The same setting with the rate as a fraction instead of a listed code. The argument type selects
// the matching card method, and the out pointer is handed on for the card to fill.
acfRESULT Generic_DeviceControl::SetLTCPlaybackMode(acfRational32 rate, acfSInt32 a, acfSInt32 b,
                                                    acfRational32* out) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_card->SetLTCPlaybackMode(rate, a, b, out)) return REPORT(ACF_E_FAIL);
  return ACF_OK;
}

acfRESULT Generic_DeviceControl::QueueNextLTC(acfUInt32 index, acfUInt16 hours, acfUInt16 minutes,
                                              acfUInt16 seconds, acfUInt16 frames, acfUInt8 flags, acfSInt32 a,
                                              acfSInt32 b, acfSInt32 c, acfSInt32* accepted) {
  if (!m_card) return REPORT(ACF_E_UNEXPECTED);
  if (!m_card->QueueNextLTC(index, hours, minutes, seconds, frames, flags, a, b, c, accepted)) {
    return REPORT(ACF_E_FAIL);
  }
  return ACF_OK;
}

// ---- The per-frame audio exchange, on the card's top-of-frame thread.

int Generic_DeviceControl::AudioPlayRecCallback(void* context, int* playSamples, int playCount,
                                                int* recordSamples, int recordCount, int flags) {
  // The card knows only a plain function and a context pointer; InitializeCallbacks registers this
  // object as the context. Exceptions are turned into an error code here, because one that escaped
  // would unwind into the card's thread.
  if (!context) return 0;
  try {
    return static_cast<Generic_DeviceControl*>(context)->ExchangeAudio(playSamples, playCount, recordSamples,
                                                                        recordCount, flags);
  } catch (...) {
    return ACF_E_UNEXPECTED;
  }
}

int Generic_DeviceControl::ExchangeAudio(int* playSamples, int playCount, int* recordSamples, int recordCount,
                                         int flags) {
  // Runs one frame of audio: recorded samples are processed and metered, then samples are
  // exchanged with the host, then the play samples are metered and processed. The callbacks
  // pointer is read once, so a change made by InitializeCallbacks during the call cannot swap it
  // halfway through.
  HWSDK::IAudio_Callbacks* callbacks = m_callbacks;
  if (flags != 0) {
    // The lock is held during Notify so that SetNotificationCallback cannot release the sink while
    // it is in use. Events are delivered even when no audio callbacks are set.
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    if (m_sink) m_sink->Notify(HWSDK::kNotifyAudioEvent, static_cast<acfUInt32>(flags), nullptr);
  }
  if (!callbacks) return 0;
  // The exchange reads and clears the flag in one step, so NotifyStart is sent once and before any
  // samples.
  if (m_firstCallback.exchange(false)) callbacks->NotifyStart();

  const acfUInt32 channels = m_card ? m_card->GetCurrentNumOutputChannels() : kMeters;
  // A null buffer or a count that is not positive becomes 0 frames, which switches off that
  // direction below. The signed count is tested before the cast, as a negative one would turn into
  // a huge unsigned number.
  const acfUInt32 playFrames = playSamples && playCount > 0 ? static_cast<acfUInt32>(playCount) : 0;
  const acfUInt32 recordFrames = recordSamples && recordCount > 0 ? static_cast<acfUInt32>(recordCount) : 0;
  acfSInt32 meters[kMeters];

  if (recordFrames > 0) {
    // Source and destination are the same buffer, so the host works in place. The count here is in
    // samples, not frames: 1920 frames of 16 channels are passed as 30720. The metering call below
    // takes frames instead.
    acfRESULT err = callbacks->ProcessRecordSamples(recordSamples, recordSamples, recordFrames * channels);
    if (ACFFAILED(err)) return REPORT(err);
    // The host gets a plain copy holding the previous levels and the new ones are stored only
    // after it succeeds. A failed metering call leaves the old levels in place.
    for (acfUInt32 i = 0; i < kMeters; ++i) meters[i] = m_inputMeters[i];
    err = callbacks->MeterSamples(recordSamples, recordFrames, meters);
    if (ACFFAILED(err)) return REPORT(err);
    for (acfUInt32 i = 0; i < kMeters; ++i) m_inputMeters[i] = meters[i];
  }

  acfSInt32* play = playSamples;
  acfSInt32* record = recordSamples;
  acfUInt32 playLeft = playFrames;
  acfUInt32 recordLeft = recordFrames;
  // The host may take the frame in pieces, and each round offers what is left. With 800 play
  // frames and 16 channels, a round that takes 512 leaves 288 and moves the pointer by 8192
  // samples. The flag is tested each round, so a stop ends the loop even with samples left over.
  while (m_callbacksRunning && (playLeft > 0 || recordLeft > 0)) {
    acfUInt32 playDone = 0, recordDone = 0;
    const acfRESULT err = callbacks->TransferSamples(play, playLeft, &playDone, record, recordLeft, &recordDone);
    if (ACFFAILED(err)) return REPORT(err);
    // A host that claims more than it was given never moves a pointer past the buffer.
    if (playDone > playLeft) playDone = playLeft;
    if (recordDone > recordLeft) recordDone = recordLeft;
    playLeft -= playDone;
    recordLeft -= recordDone;
    if (play) play += static_cast<size_t>(playDone) * channels;
    if (record) record += static_cast<size_t>(recordDone) * channels;
    // A round without progress in either direction ends the exchange, as repeating it could hold
    // the card's thread forever.
    if (playDone == 0 && recordDone == 0) break;
  }

  if (playFrames > 0) {
    // Play samples are metered after the host has filled them but before ProcessPlaySamples, so
    // the output levels do not include what that last step changes. On the record side the order
    // is reversed and the levels show the processed samples.
    for (acfUInt32 i = 0; i < kMeters; ++i) meters[i] = m_outputMeters[i];
    acfRESULT err = callbacks->MeterSamples(playSamples, playFrames, meters);
    if (ACFFAILED(err)) return REPORT(err);
    for (acfUInt32 i = 0; i < kMeters; ++i) m_outputMeters[i] = meters[i];
    err = callbacks->ProcessPlaySamples(playSamples, playSamples, playFrames * channels);
    if (ACFFAILED(err)) return REPORT(err);
  }
  return 0;
}
