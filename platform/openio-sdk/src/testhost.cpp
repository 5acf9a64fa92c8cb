/*
 * Plays the host's part for a plug-in module: loads it, registers it, brings its component up, and
 * sends it video, captions and audio. Open runs the steps from Register to StartPlayback in order,
 * since each needs the interfaces that the one before obtained. PlayFrame then queues a caption
 * and a picture and waits for the next top of frame, while audio is pulled through RampCallbacks.
 * Close undoes the steps in reverse from whatever point was reached, and Unload comes last because
 * the objects' code lives in the module. A failed step leaves its reason in m_error.
 */
#include "openio_testhost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "colourbars.h"

namespace openiohost {

namespace {

// A test build of the plug-in exports this hook to take a segment name of the test's own;
// the host finds it by name, as it finds the entry points.
constexpr const char kSegmentNameHook[] = "QuorvelScopeOpenIOSetScopeLinkNameForTesting";
typedef void (*PFN_SetSegmentName)(const char* name);

// The host's description of 1080i 29.97 in 10 bits.
constexpr acfSInt32 kFormatKindPicture = 2;
constexpr acfSInt32 kDefinitionHigh = 8;
constexpr acfSInt32 kScanInterlaced = 512;
constexpr acfSInt32 kRateCode2997 = 29;
constexpr acfSInt32 kPixel10Bit = 1024;

constexpr acfUInt32 kStreamVideo = 0;
constexpr acfUInt32 kStreamAudio = 1;
constexpr acfUInt32 kModePlay = 1;
constexpr acfUInt8 kCaptionDID = 0x61;
constexpr acfUInt8 kCaptionSDID = 0x01;

// Takes the pointer by reference and clears it, so a repeated call does nothing and teardown can
// run from a half-finished state.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

std::string Hex(acfRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

// Fills the play buffer with the next stretch of the ramp. Recorded samples are not looked at but
// are reported as taken.
acfRESULT RampCallbacks::TransferSamples(acfSInt32* play, acfUInt32 playCount, acfUInt32* playDone, acfSInt32*,
                                         acfUInt32 recordCount, acfUInt32* recordDone) {
  const unsigned channels = m_channels;
  if (play) {
    // Claims the range of sample frames in one atomic step, so the ramp runs on without gaps or
    // repeats from call to call. If m_next is 1000 and 512 frames are asked for, this call fills
    // 1000 to 1511 and the next starts at 1512.
    const uint64_t first = m_next.fetch_add(playCount);
    for (acfUInt32 i = 0; i < playCount; ++i) {
      // Channels are interleaved: with 8 channels, frame 2 of channel 1 lands at index 17.
      for (unsigned c = 0; c < channels; ++c) play[static_cast<size_t>(i) * channels + c] = RampValue(first + i, c);
    }
  }
  // Without a play buffer nothing was produced, and m_next has not moved either.
  if (playDone) *playDone = play ? playCount : 0;
  if (recordDone) *recordDone = recordCount;
  return ACF_OK;
}

// Builds a 14-byte packet: a 6-byte header, whose last byte gives the data length of 8, and then
// the data. The frame index goes in low byte first, so 300 becomes 0x2C, 0x01, and the pair
// repeats after 65536 frames.
std::vector<uint8_t> CaptionPacket(uint64_t index) {
  const uint8_t data[] = {
      0x96, 0x69, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 0x72, 0xF4, 0x80, 0x80};
  const uint8_t header[] = {0xFF, 0x00, 0x00, kCaptionDID, kCaptionSDID, static_cast<uint8_t>(sizeof data)};
  // Copied into place: GCC 12 misreads the bounds when one vector is appended to another.
  std::vector<uint8_t> packet(sizeof header + sizeof data);
  std::memcpy(packet.data(), header, sizeof header);
  std::memcpy(packet.data() + sizeof header, data, sizeof data);
  return packet;
}

// The bars are drawn once here and shown again for each frame.
TestHost::TestHost()
    : m_host(openio_fake::Make<openio_fake::FakeHost>()),
      m_log(openio_fake::Make<openio_fake::FakeErrLog>()),
      m_manager(openio_fake::Make<openio_fake::FakeSingletonManager>()),
      m_sink(openio_fake::Make<openio_fake::FakeNotificationSink>()),
      m_audio(openio_fake::Make<RampCallbacks>()),
      m_bars(testmedia::MakeBarsV210(kWidth, kHeight)) {}

// Close has to come first: releasing the plug-in's objects runs code inside the module.
TestHost::~TestHost() {
  Close();
  Unload();
}

// Returns false so that a step can record its error and leave in one statement. A step "Init" with
// code 1 gives "Init failed with 0x00000001".
bool TestHost::Fail(const std::string& step, acfRESULT code) {
  m_error = step + " failed with " + Hex(code);
  return false;
}

bool TestHost::Load(const std::string& modulePath, const std::string& segmentName) {
  Unload();
  // RTLD_NOW makes a missing symbol fail here rather than at a first call during playback;
  // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later.
  m_module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_module) {
    // dlerror may return null, which must not be assigned to a std::string.
    const char* e = dlerror();
    m_error = e ? e : "dlopen failed";
    return false;
  }
  m_entry.registerPlugin = reinterpret_cast<PFN_ACFRegisterPlugin>(dlsym(m_module, ACF_REGISTER_PLUGIN_NAME));
  m_entry.registerComponent =
      reinterpret_cast<PFN_ACFRegisterComponent>(dlsym(m_module, ACF_REGISTER_COMPONENT_NAME));
  m_entry.getClassFactory = reinterpret_cast<PFN_ACFGetClassFactory>(dlsym(m_module, ACF_GET_CLASS_FACTORY_NAME));
  m_entry.canUnloadNow = reinterpret_cast<PFN_ACFCanUnloadNow>(dlsym(m_module, ACF_CAN_UNLOAD_NOW_NAME));
  m_entry.startup = reinterpret_cast<PFN_ACFStartup>(dlsym(m_module, ACF_STARTUP_NAME));
  m_entry.shutdown = reinterpret_cast<PFN_ACFShutdown>(dlsym(m_module, ACF_SHUTDOWN_NAME));
  if (!m_entry.registerPlugin || !m_entry.registerComponent || !m_entry.getClassFactory || !m_entry.canUnloadNow ||
      !m_entry.startup || !m_entry.shutdown) {
    m_error = "module lacks an entry point";
    Unload();
    return false;
  }
  if (!segmentName.empty()) {
    // Looked up just when a name was given, so a module without the hook still loads under its
    // fixed name.
    auto hook = reinterpret_cast<PFN_SetSegmentName>(dlsym(m_module, kSegmentNameHook));
    if (!hook) {
      m_error = "module has no segment name hook";
      Unload();
      return false;
    }
    hook(segmentName.c_str());
  }
  return true;
}

// Fetches the plug-in and component definitions, which are held until Shutdown. Those of an
// earlier call are released first, so that overwriting the pointers does not leak them.
bool TestHost::Register() {
  if (!m_module) return Fail("Register (no module)", ACF_E_UNEXPECTED);
  ReleaseObject(m_pluginDefinition);
  ReleaseObject(m_componentDefinition);
  acfRESULT r = m_entry.registerPlugin(m_host.get(), &m_pluginDefinition);
  if (ACFFAILED(r)) return Fail("ACFRegisterPlugin", r);
  r = m_entry.registerComponent(m_host.get(), 0, &m_componentDefinition);
  if (ACFFAILED(r)) return Fail("ACFRegisterComponent", r);
  return true;
}

bool TestHost::Startup() {
  if (!m_module) return Fail("Startup (no module)", ACF_E_UNEXPECTED);
  // Has to be in place before startup runs, because the registrations read below are those the
  // manager received during that call.
  m_host->Answer(IID_IACFSingletonManager, m_manager.get());
  acfRESULT r = m_entry.startup(m_host.get());
  if (ACFFAILED(r)) return Fail("ACFStartup", r);
  const auto registrations = m_manager->Registrations();
  if (registrations.empty()) return Fail("ACFStartup (no component registered)", ACF_E_UNEXPECTED);
  // The first registered component is the one under test; later ones are ignored.
  const acfUID component = registrations.front().componentID;
  m_setup = static_cast<HWSDK::IPlugin_Setup*>(m_manager->Find(component, IID_IPlugin_Setup));
  m_instances =
      static_cast<HWcommon::IHw_InstanceEnumeration*>(m_manager->Find(component, IID_IHw_InstanceEnumeration));
  m_singleton = static_cast<IACFSingleton*>(m_manager->Find(component, IID_IACFSingleton));
  // Interfaces that were found stay in the members on failure, and Shutdown releases them.
  if (!m_setup || !m_instances || !m_singleton) return Fail("the component's interfaces", ACF_E_NOINTERFACE);
  r = m_singleton->Init();
  if (ACFFAILED(r)) return Fail("Init", r);
  return true;
}

// Hands the component its log, then selects the hardware instance that Connect asks for control
// of.
bool TestHost::Construct() {
  if (!m_setup) return Fail("Construct (no component)", ACF_E_UNEXPECTED);
  acfRESULT r = m_setup->Construct(m_log.get());
  if (ACFFAILED(r)) return Fail("Construct", r);
  r = m_instances->SelectHwInstance(kInstanceName, 0);
  if (ACFFAILED(r)) return Fail("SelectHwInstance", r);
  return true;
}

// Gets the control object and its three streams. If one is refused, those already obtained stay
// held until DropControl.
bool TestHost::Connect() {
  if (!m_setup) return Fail("Connect (no component)", ACF_E_UNEXPECTED);
  DropControl();
  acfRESULT r = m_setup->GetHwControl(&m_control);
  if (ACFFAILED(r) || !m_control) return Fail("GetHwControl", r);
  r = m_control->QueryInterface(IID_IVideo_Stream, reinterpret_cast<void**>(&m_video));
  if (ACFFAILED(r)) return Fail("the video stream", r);
  r = m_control->QueryInterface(IID_IAudio_Stream, reinterpret_cast<void**>(&m_audioStream));
  if (ACFFAILED(r)) return Fail("the audio stream", r);
  r = m_control->QueryInterface(IID_IAncillary_Stream, reinterpret_cast<void**>(&m_ancillary));
  if (ACFFAILED(r)) return Fail("the ancillary stream", r);
  r = m_control->SetNotificationCallback(m_sink.get());
  if (ACFFAILED(r)) return Fail("SetNotificationCallback", r);
  return true;
}

// Sets up video, then audio, then starts both streams together and finally the audio callbacks.
bool TestHost::StartPlayback() {
  if (!m_control) return Fail("StartPlayback (no control)", ACF_E_UNEXPECTED);
  auto format = openio_fake::Make<openio_fake::FakeVideoFormat>();
  using F = openio_fake::FakeVideoFormat;
  format->Set(F::kFormatKind, kFormatKindPicture);
  format->Set(F::kDefinition, kDefinitionHigh);
  format->Set(F::kPixelValue, kPixel10Bit);
  format->Set(F::kScan, kScanInterlaced);
  format->Set(F::kWidth, kWidth);
  format->Set(F::kHeight, kHeight);
  format->Set(F::kRateCode, kRateCode2997);
  acfRESULT r = m_video->SetOutputFormat(format.get());
  if (ACFFAILED(r)) return Fail("SetOutputFormat", r);
  r = m_control->ConfigureStream(kStreamVideo, kModePlay);
  if (ACFFAILED(r)) return Fail("ConfigureStream", r);

  r = m_audioStream->InitializeCallbacks(m_audio.get());
  if (ACFFAILED(r)) return Fail("InitializeCallbacks", r);
  acfSInt32 playSize = 0, recordSize = 0;
  acfUInt32 playChannels = 0, recordChannels = 0;
  r = m_audioStream->ConfigureAudioPlayRecordBuffers(4096, &playSize, 0, &playChannels, 0, &recordSize, 0,
                                                     &recordChannels, HWSDK::kAudioSampleRate48000, 0);
  if (ACFFAILED(r)) return Fail("ConfigureAudioPlayRecordBuffers", r);
  // Has to precede the callbacks, since TransferSamples lays out its samples by this count. An
  // answer of 0 keeps the count it had.
  if (playChannels > 0) m_audio->SetChannels(playChannels);

  r = m_control->RegisterStreamForSyncStart(kStreamVideo, kModePlay);
  // Both streams are registered before the one start call, so they start together. The chained
  // result keeps the first failure for the report.
  if (ACFSUCCEEDED(r)) r = m_control->RegisterStreamForSyncStart(kStreamAudio, kModePlay);
  if (ACFFAILED(r)) return Fail("RegisterStreamForSyncStart", r);
  acfUInt64 start = 0;
  r = m_control->SyncStartRegisteredStreams(0, &start);
  if (ACFFAILED(r)) return Fail("SyncStartRegisteredStreams", r);
  // Set before the callbacks start: if that fails, the streams are already running and Close still
  // has to stop them.
  m_playing = true;
  r = m_audioStream->StartPlayRecCallbacks();
  if (ACFFAILED(r)) return Fail("StartPlayRecCallbacks", r);
  return true;
}

// Sends one frame's caption and picture, then waits for the card, which paces the caller's loop.
// The index shows up in the caption data; the picture is the same each time.
bool TestHost::PlayFrame(uint64_t index) {
  if (!m_playing) return Fail("PlayFrame (not playing)", ACF_E_UNEXPECTED);
  auto caption = openio_fake::Make<openio_fake::FakeAncillaryBuffer>();
  caption->SetBytes(CaptionPacket(index));
  acfRESULT r = m_ancillary->SendDataToPlayback(caption.get());
  if (ACFFAILED(r)) return Fail("SendDataToPlayback", r);
  // The buffer shows the host's bars; the card keeps its own reference until it is done.
  auto frame = openio_fake::Make<openio_fake::FakeVideoBuffer>();
  frame->SetExternalData(m_bars.data());
  frame->SetReportedSize(static_cast<acfUInt32>(m_bars.size()));
  r = m_video->SendVideoToPlayback(frame.get());
  if (ACFFAILED(r)) return Fail("SendVideoToPlayback", r);
  acfUInt64 time = 0;
  r = m_video->WaitForNextTopOfFrame(&time);
  if (r == ACF_E_FAIL) {
    // On a loaded machine the card's thread can be later than the wait allows; playback
    // goes on with the next frame, as a host's does.
    ++m_lateWaits;
    return true;
  }
  if (ACFFAILED(r)) return Fail("WaitForNextTopOfFrame", r);
  return true;
}

// Stops the streams and the audio callbacks. Does nothing when not playing.
bool TestHost::StopPlayback() {
  if (!m_playing) return true;
  // Cleared before trying, so a failed stop is not tried again by Close.
  m_playing = false;
  acfRESULT r = m_control->RegisterStreamForStop(kStreamVideo);
  if (ACFSUCCEEDED(r)) r = m_control->RegisterStreamForStop(kStreamAudio);
  if (ACFSUCCEEDED(r)) r = m_control->StopRegisteredStreams();
  // Called even if stopping the streams failed, so the callbacks do not run on; the streams' error
  // is the one reported first.
  const acfRESULT callbacks = m_audioStream->StopPlayRecCallbacks();
  if (ACFFAILED(r)) return Fail("StopRegisteredStreams", r);
  if (ACFFAILED(callbacks)) return Fail("StopPlayRecCallbacks", callbacks);
  return true;
}

// Lets go of the streams before the control object they were queried from.
void TestHost::DropControl() {
  ReleaseObject(m_ancillary);
  ReleaseObject(m_audioStream);
  ReleaseObject(m_video);
  ReleaseObject(m_control);
}

// Works from any stage of bring-up, since each pointer is tested before use. The control goes
// first, then the component is disconnected and terminated, and only then are its interfaces
// released.
void TestHost::Shutdown() {
  DropControl();
  if (m_setup) m_setup->Disconnect();
  if (m_singleton) m_singleton->Term();
  ReleaseObject(m_singleton);
  ReleaseObject(m_instances);
  ReleaseObject(m_setup);
  // The manager's own references have to go too, or the module would still count live objects.
  m_manager->ReleaseAll();
  m_host->Answer(IID_IACFSingletonManager, nullptr);
  ReleaseObject(m_pluginDefinition);
  ReleaseObject(m_componentDefinition);
  // Last, once the host has released what it held from the plug-in.
  if (m_module) m_entry.shutdown();
}

// Stops at the first step that fails and leaves the earlier ones in place; Close cleans up after
// either outcome.
bool TestHost::Open() {
  return Register() && Startup() && Construct() && Connect() && StartPlayback();
}

void TestHost::Close() {
  if (m_playing) StopPlayback();
  Shutdown();
}

// With no module loaded there is nothing in the way, so the answer is ACF_OK.
acfRESULT TestHost::CanUnloadNow() const {
  return m_module ? m_entry.canUnloadNow(m_host.get()) : ACF_OK;
}

void TestHost::Unload() {
  // As a host does: a module with objects still alive stays loaded.
  if (m_module && m_entry.canUnloadNow(m_host.get()) == ACF_OK) dlclose(m_module);
  // Forgotten even when the module stays loaded, so later calls report that there is no module.
  m_module = nullptr;
  m_entry = EntryPoints{};
}

}  // namespace openiohost
