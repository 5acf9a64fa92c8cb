/*
 * Drives a video-I/O plug-in from loading to playback and builds the frames it is fed. Load
 * resolves the entry points, Device fetches the iterator on first need, Configure negotiates
 * formats with the first device, and Play hands it one frame at a time. These steps share the
 * module handle, the entry points and the cached iterator, which Unload gives up in reverse order.
 * Failures in Load and Configure leave their reason in m_error, while Play reports only true or
 * false.
 */
#include <dlfcn.h>

#include "assim_testhost.h"

namespace assimhost {

namespace {
// A plug-in built for tests exports this hook to take a segment name of the test's
// own; the host finds it by name, as it finds the entry points.
constexpr const char kSegmentNameHook[] = "QuorvelVantrySetScopeLinkNameForTesting";
typedef void (*PFN_SetSegmentName)(const char* name);
}  // namespace

// Drops any earlier plug-in first, so one host can load several in turn. On failure the message
// outlives the cleanup, because Unload leaves m_error alone.
bool TestHost::Load(const std::string& pluginPath, const std::string& segmentName) {
  Unload();
  m_module = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_module) {
    const char* e = dlerror();
    m_error = e ? e : "dlopen failed";
    return false;
  }
  m_get = reinterpret_cast<PFN_GetAssimVideoIoDeviceIterator>(dlsym(m_module, ASSIM_GET_ITERATOR_NAME));
  m_release =
      reinterpret_cast<PFN_ReleaseAssimVideoIoDeviceIterator>(dlsym(m_module, ASSIM_RELEASE_ITERATOR_NAME));
  if (!m_get || !m_release) {
    m_error = "plug-in lacks the device iterator entry points";
    Unload();
    return false;
  }
  // The hook is looked up only when a name is given, so a plug-in without it still loads for an
  // empty name. It runs before any iterator is requested.
  if (!segmentName.empty()) {
    auto hook = reinterpret_cast<PFN_SetSegmentName>(dlsym(m_module, kSegmentNameHook));
    if (!hook) {
      m_error = "plug-in has no segment name hook";
      Unload();
      return false;
    }
    hook(segmentName.c_str());
  }
  return true;
}

AssimVideoIoDeviceIterator* TestHost::GetIterator(int version) {
  if (!m_get) return nullptr;
  AssimVideoIoDeviceIterator* it = m_get(version);
  // A refused version returns null but leaves an iterator obtained earlier in place for Device.
  if (it) m_iterator = it;
  return it;
}

void TestHost::ReleaseIterator() {
  if (m_release) m_release(m_iterator);
  m_iterator = nullptr;
}

AssimVideoIoDevice* TestHost::Device() {
  AssimVideoIoDeviceIterator* it = m_iterator ? m_iterator : GetIterator();
  if (!it || it->GetNumDevices() < 1) return nullptr;
  return it->GetDevice(0);
}

bool TestHost::Configure(int signalFormat, AssimVideoIoPixelFormat format) {
  AssimVideoIoDevice* dev = Device();
  if (!dev) {
    m_error = "no device";
    return false;
  }
  m_config = assim_video_io_config_s{};
  m_config.configured = 1;
  // The counts are asked with both formats marked as not chosen; the real choice goes into the
  // record only after the device has offered it.
  m_config.signalFormat = -1;
  m_config.pixelFormat = kAssimPixelFormatNone;
  int signals = dev->GetNumSignalFormats(&m_config);
  int formats = dev->GetNumDataFormats(&m_config);
  bool signalOffered = false, formatOffered = false;
  // The |= does not short-circuit, so the device is asked for each index even after a match.
  for (int i = 0; i < signals; ++i) signalOffered |= dev->GetSignalFormat(i) == signalFormat;
  for (int i = 0; i < formats; ++i) formatOffered |= dev->GetDataFormat(i) == format;
  if (!signalOffered || !formatOffered) {
    m_error = "format not offered by the device";
    return false;
  }
  m_config.signalFormat = signalFormat;
  m_config.pixelFormat = format;
  m_config.outputWord = 3;
  // The geometry applies only with a positive channel count and a non-zero enabled field.
  m_config.channelCount = 1;
  m_config.enabled = 1;
  if (!dev->ConfigureDevice(&m_config) || !dev->SetAudioOutputFormat(0, 48000, 32, 0)) {
    m_error = "device refused the configuration";
    return false;
  }
  return true;
}

bool TestHost::Play(TestFrame& frame) {
  AssimVideoIoDevice* dev = Device();
  if (!dev) return false;
  bool ok = dev->SendFrame(0, &frame);
  // The frame is released whether or not it was accepted; it stays the caller's and can be played
  // again.
  dev->ReleaseVideoFrame(&frame);
  return ok;
}

void TestFrame::GetAudioFormat(int* rate, int* bits, int* chans, unsigned* flags) {
  if (rate) *rate = sampleRate;
  if (bits) *bits = bitsPerSample;
  if (chans) *chans = channels;
  if (flags) *flags = audioFlags;
}

bool MakeBarsFrame(TestFrame& frame, int width, int height, AssimVideoIoPixelFormat format,
                   uint64_t frameIndex, int fps) {
  switch (format) {
    case kAssimPixelFormatYuv10_422:
      frame.video = MakeBarsV210(width, height);
      break;
    case kAssimPixelFormatRgb10_444:
      frame.video = MakeBarsR10k(width, height);
      break;
    default:
      // Returns before the other fields are set, so a refused format leaves the frame as it was.
      return false;
  }
  frame.width = width;
  frame.height = height;
  frame.pixelFormat = format;
  frame.sampleRate = 48000;
  frame.bitsPerSample = 32;
  frame.channels = 2;
  frame.audioFlags = 1;
  // At 60 fps this is 800 samples, so frame 1 starts its tone at sample 800. The division
  // truncates, and a rate of zero or less gives no samples.
  frame.audioSamples = fps > 0 ? 48000 / fps : 0;
  frame.audio = MakeTone(frameIndex * static_cast<uint64_t>(frame.audioSamples), frame.audioSamples);
  return true;
}

// The iterator must go before dlclose, since its code and the release function live in the module.
// Clearing the pointers makes a repeated call harmless, as when the destructor follows an explicit
// Unload.
void TestHost::Unload() {
  if (m_iterator) ReleaseIterator();
  if (m_module) dlclose(m_module);
  m_module = nullptr;
  m_get = nullptr;
  m_release = nullptr;
}

}  // namespace assimhost
