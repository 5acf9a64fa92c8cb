// The card's top-of-frame thread and what the host asks of it: starting and stopping, the
// time queries, the audio settings and pull, the scope link writer and the synthetic LTC.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Generic_NotifyParams_TOFCallback.h"
#include "Plugin_ErrorHelper.h"
#include "QuorvelScopePlugin.h"
#include "scopelink.h"

namespace {

// Used when LaunchThread has to build the thread again after a failed start; the first name is the
// one the caller of Create passes in.
const char* const kRebuiltThreadName = "Quorvel SRT: TOF";
constexpr acfUInt32 kNoSinkSleepMs = 30;
constexpr acfUInt32 kNoRateSleepMs = 33;
constexpr acfUInt32 kStartStopSettleMs = 200;
constexpr unsigned kDefaultSamplesPerFrame = 1601;
constexpr acfUInt32 kCaptionHeaderByte = 0x80;
constexpr acfUInt8 kCaptionDID = 0x61;
constexpr acfUInt8 kCaptionSDID = 0x01;

// Copies the value in the machine's own byte order. memcpy keeps this valid for offsets that are
// not aligned to four bytes.
void Put32(acfUInt8* segment, acfUInt32 offset, acfUInt32 value) {
  std::memcpy(segment + offset, &value, sizeof value);
}

// The first caption distribution packet of an ancillary buffer (0xFF, two bytes, DID 0x61,
// SDID 0x01, data count, user data): its bytes from the DID on are copied to out, never
// past the end of the data. Returns the bytes copied; found tells whether there was one.
size_t CopyCaptionPacket(const acfUInt8* data, size_t size, acfUInt8* out, bool* found) {
  *found = false;
  // With 0xFF at i, the DID is at i + 3, the SDID at i + 4, the data count at i + 5 and the user
  // data starts at i + 6.
  size_t i = 0;
  while (i < size) {
    if (data[i] != 0xFF) {
      ++i;
      continue;
    }
    if (i + 4 < size && data[i + 3] == kCaptionDID && data[i + 4] == kCaptionSDID) {
      *found = true;
      // The three extra bytes are DID, SDID and data count. A count of 10 gives 13 bytes, and the
      // largest count, 255, gives 258, so out needs room for that many. If the buffer ends before
      // the count byte, the count is taken as 0 and the limit below reduces the copy to the two
      // bytes that exist.
      const size_t wanted = 3 + (i + 5 < size ? data[i + 5] : 0);
      const size_t available = size - (i + 3);
      const size_t copied = wanted < available ? wanted : available;
      std::memcpy(out, data + i + 3, copied);
      return copied;
    }
    i += 4;  // a packet of another kind: its header is skipped
  }
  return 0;
}

// Hands a finished buffer back to its owner. Completion is signalled before the reference is
// dropped, because the buffer may no longer exist after Release. Null is accepted, so callers can
// pass the result of an empty queue directly.
template <class T>
void CompleteAndRelease(T* buffer) {
  if (!buffer) return;
  buffer->NotifyDone();
  buffer->Release();
}

}  // namespace

// ---- Thread objects.

CSampleCard::CGenericThread::~CGenericThread() {
  // The qualified call goes straight to the base class and so skips the m_constructed and
  // IsRunning checks of this class's own StopThread.
  SubClassableWorkThread::StopThread(HWcommon::kWaitForever);
}

CSampleCard::CGenericTopOfFrameThread::~CGenericTopOfFrameThread() {
  // The loop calls ThreadFunction of this class: it must end before this part is gone.
  SubClassableWorkThread::StopThread(HWcommon::kWaitForever);
}

// A null card gives 3 and changes nothing. m_constructed is set only once ConstructThread has
// succeeded; LaunchThread and StopThread do nothing without it.
acfRESULT CSampleCard::CGenericThread::Create(CSampleCard* card, const char* name) {
  if (!card) return 3;
  m_card = card;
  const acfRESULT result = ConstructThread(name, 1);
  if (ACFSUCCEEDED(result)) m_constructed = true;
  return result;
}

void CSampleCard::CGenericThread::Destroy() {
  DestructThread();
  m_constructed = false;
}

// Starts the thread and returns once it is running. If the first start fails, the thread object is
// torn down, built again under the rebuilt name and started one more time; a second failure goes
// back to the caller. A thread that is already running, or was never constructed, gives ACF_OK
// without any action.
acfRESULT CSampleCard::CGenericThread::LaunchThread() {
  if (!m_constructed || IsRunning()) return ACF_OK;
  acfRESULT result = StartThread();
  if (ACFSUCCEEDED(result)) {
    WaitUntilRunning(HWcommon::kWaitForever);
    return result;
  }
  CSampleCard* card = m_card;
  Destroy();
  if (card) {
    result = Create(card, kRebuiltThreadName);
    if (ACFFAILED(result)) return result;
  }
  result = StartThread();
  if (ACFSUCCEEDED(result)) WaitUntilRunning(HWcommon::kWaitForever);
  return result;
}

void CSampleCard::CGenericThread::StopThread() {
  if (m_constructed && IsRunning()) SubClassableWorkThread::StopThread(HWcommon::kWaitForever);
}

void CSampleCard::CGenericTopOfFrameThread::ThreadFunction() {
  if (m_card) m_card->GenericTopOfFrameThread();
}

// ---- Start and stop.

acfSInt32 CSampleCard::Start(unsigned long) {
  Plugin_LogFormat("CSampleCard::Start");
  // Both flags must be set before the launch: the loop returns on its first pass if m_run is still
  // false, and MoveOneBuffer moves no buffers until m_started is true.
  m_run = true;
  m_started = true;
  m_topOfFrameThread.LaunchThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(kStartStopSettleMs));
  return 0;
}

acfSInt32 CSampleCard::Stop() {
  Plugin_LogFormat("CSampleCard::Stop");
  // Cleared before the thread is asked to stop, so that the pacing wait ends after its current
  // short sleep instead of lasting until the next frame time.
  m_run = false;
  m_topOfFrameThread.StopThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(kStartStopSettleMs));
  m_started = false;
  m_underruns = 0;
  m_overruns = 0;
  // The capture queues are emptied after the loop has been stopped, since MoveOneBuffer takes
  // buffers from the same queues.
  CleanCaptureVideoQueue();
  CleanCaptureAncillaryDataQueue();
  return 0;
}

// ---- The loop.

void CSampleCard::GenericTopOfFrameThread() {
  if (!m_open || !m_timer || !m_topOfFrameEvent) return;
  double lastRate = 0;
  acfSInt64 pacingBase = 0;  // milliseconds of the timer at top-of-frame count 0
  for (;;) {
    if (!m_run || m_topOfFrameThread.IsStopRequested()) return;
    const double rate = m_frameRate;
    // Without a rate there is no frame period to pace by. The loop idles, moves no buffers and
    // leaves the event unset until a rate appears.
    if (rate == 0) {
      m_timer->SleepMilliseconds(kNoRateSleepMs, HWcommon::kSleepPlain);
    } else {
      // Video goes first because it sets m_audioPosition, which PullAudio needs to place the
      // samples behind the frame. MoveOneBuffer also raises the count, so the pacing below already
      // works with the count of the coming frame.
      MoveOneBuffer();
      PullAudio();

      // Pacing: one millisecond before the frame time of the next count, in 10 ms sleeps
      // while far from it and 1.5 ms sleeps for the last stretch.
      const double period = m_framePeriod;
      const acfUInt64 count = m_topOfFrameCount;
      const acfSInt64 sinceBase = static_cast<acfSInt64>(static_cast<double>(count) * period);
      // A new rate changes the period, and the old base would make count * period jump. The base
      // is therefore chosen so that the current count falls on the present moment. The deadline is
      // then already past, and the first pass at a new rate does not wait.
      if (rate != lastRate) {
        pacingBase = static_cast<acfSInt64>(m_timer->GetMilliseconds()) - sinceBase;
        lastRate = rate;
      }
      if (pacingBase == 0) pacingBase = static_cast<acfSInt64>(m_timer->GetMilliseconds());
      // Converted to microseconds, less one millisecond. With a base of 5000 ms, a period of 40 ms
      // and count 10, sinceBase is 400 and the deadline is 5,399,000. Working from the base
      // instead of the previous wake-up keeps sleep errors from adding up.
      const acfSInt64 deadline = (pacingBase + sinceBase) * 1000 - 1000;
      for (;;) {
        const acfSInt64 now = static_cast<acfSInt64>(m_timer->GetMicroseconds());
        if (now >= deadline || !m_run) break;
        if (deadline - now < 10001) {
          m_timer->SleepMicroseconds(1500, HWcommon::kSleepPlain);
        } else {
          m_timer->SleepMilliseconds(10, HWcommon::kSleepPlain);
        }
      }
      // Stored before the event is set, so that a waiter woken by it reads the tick of this top of
      // frame in WaitForNextTopOfFrame.
      m_lastTopOfFrameTick = m_timer->GetTicks();
      m_topOfFrameEvent->Set();
    }
    if (!m_open) return;
  }
}

// Publishes the values in m_params, tells the sink and then advances the count, so the sink is
// given the number of the frame just handled. This also runs when no buffer was moved, with
// transferred at 0.
void CSampleCard::NotifyTopOfFrame(acfUInt64 tick, acfUInt64 count, acfUInt32 transferred,
                                   acfSInt32 started) {
  if (m_params) m_params->SetParams(tick, count, transferred, started);
  HWSDK::IHWSDKNotification* sink = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    sink = m_sink;
    // The extra reference keeps the sink alive if it is replaced during the call. Notify runs
    // after the mutex is released, so the sink can call back into code that takes m_sinkMutex.
    if (sink) sink->AddRef();
  }
  if (sink) {
    sink->Notify(HWSDK::kNotifyTopOfFrame, 0, m_params);
    sink->Release();
  }
  ++m_topOfFrameCount;
}

void CSampleCard::MoveOneBuffer() {
  const GenericMode mode = m_mode;
  if (mode != kGenericModePlayback && mode != kGenericModeCapture) {
    // The count stays as it is here, so the pacing deadline does not move on and soon lies in the
    // past. This sleep is what keeps the loop from spinning.
    m_timer->SleepMilliseconds(kNoSinkSleepMs, HWcommon::kSleepPlain);
    return;  // a mode the card does not run is not counted
  }
  bool haveSink;
  {
    std::lock_guard<std::mutex> hold(m_sinkMutex);
    haveSink = m_sink != nullptr;
  }
  if (!haveSink) {
    m_timer->SleepMilliseconds(kNoSinkSleepMs, HWcommon::kSleepPlain);
    ++m_topOfFrameCount;
    return;
  }
  const acfUInt64 tick = m_timer->GetTicks();
  const acfUInt64 count = m_topOfFrameCount;
  if (!m_started) {
    NotifyTopOfFrame(tick, count, 0, 0);
    return;
  }
  const bool playback = mode == kGenericModePlayback;
  CGenericVideoBuffer* buffer =
      playback ? GetBufferFromVideoPlaybackQueue(nullptr) : GetBufferFromVideoCaptureQueue(nullptr);
  if (!buffer) {
    // An empty queue counts as an underrun in playback and an overrun in capture. The sink is
    // still notified, so the top-of-frame sequence has no gap.
    ++(playback ? m_underruns : m_overruns);
    NotifyTopOfFrame(tick, count, 0, 1);
    return;
  }
  if (playback) {
    WritePlayedFrame(buffer);
  } else {
    // The card captures nothing: the buffers go back with their data untouched.
    CompleteAndRelease(GetBufferFromAncillaryDataCaptureQueue(nullptr));
    CompleteAndRelease(buffer);
  }
  NotifyTopOfFrame(tick, count, 1, 1);
}

void CSampleCard::WritePlayedFrame(CGenericVideoBuffer* buffer) {
  // Taken before the segment is looked at, so that each played frame uses up its ancillary buffer
  // even when there is no segment or the frame is refused. Both buffers are completed at the end
  // on every path.
  CGenericAncillaryDataBuffer* ancillary = GetBufferFromAncillaryDataPlaybackQueue(nullptr);
  {
    // Held for the whole frame, so that code taking the same mutex cannot swap the segment halfway
    // through the write.
    std::lock_guard<std::mutex> hold(m_segmentMutex);
    acfUInt8* segment = m_segmentBase;
    if (segment) {
      scopelink::VideoInfo info;
      info.width = m_video.width;
      info.height = m_video.height;
      info.bitCount = m_video.bitCount;
      info.rate = m_video.rate;
      info.scale = m_video.scale;
      info.fourcc = m_video.fourcc;
      info.interlace = m_video.interlace;
      const acfUInt32 count = buffer->GetDataSize();
      // A frame the segment cannot hold is refused whole: nothing written, nothing stamped.
      if (scopelink::WriteVideo(segment, info, buffer->GetData(), count)) {
        // Read once so that the three copies agree. The count has not been advanced yet, so this
        // is the same number that NotifyTopOfFrame gives the sink for this frame.
        const acfUInt32 frame = static_cast<acfUInt32>(m_topOfFrameCount.load());
        std::memcpy(segment + scopelink::kCardExtOffset, m_video.reserved, scopelink::kCardExtReservedBytes);
        Put32(segment, scopelink::kCardFrameNumber1Offset, frame);
        Put32(segment, scopelink::kCardFrameNumber2Offset, frame);
        Put32(segment, scopelink::kCardFrameNumber3Offset, frame);
        Put32(segment, scopelink::kCardMarker1Offset, scopelink::kCardMarker);
        Put32(segment, scopelink::kCardMarker2Offset, scopelink::kCardMarker);
        acfUInt8* run = segment + scopelink::kCardCaptionRunOffset;
        // Four header bytes come before the caption packet, which is why the copy starts at run +
        // 4 and the length adds 4. A packet of 13 bytes is recorded as 17. Without a caption
        // packet the recorded length is 0, although the header bytes are still written.
        std::memset(run, kCaptionHeaderByte, 4);
        acfUInt32 ancillaryFlag = 0;
        acfUInt32 captionBytes = 0;
        const acfUInt8* data = ancillary ? ancillary->GetData() : nullptr;
        const acfUInt32 size = data ? ancillary->GetDataSize() : 0;
        if (size > 0) {
          bool found = false;
          const size_t copied = CopyCaptionPacket(data, size, run + 4, &found);
          // Counts only what this frame copied: a cut packet never claims older bytes.
          if (found) captionBytes = static_cast<acfUInt32>(4 + copied);
          // Set for ancillary data of any kind, whether or not a caption packet was found in it.
          ancillaryFlag = scopelink::kCardAncillaryPresent;
        }
        Put32(segment, scopelink::kCardAncillaryFlagOffset, ancillaryFlag);
        Put32(segment, scopelink::kCardCaptionBytesOffset, captionBytes);
        // The stamp comes last, after the picture, frame numbers, markers and caption fields are
        // in place.
        scopelink::StampVideo(segment);
        // The first byte after the picture. PullAudio subtracts the start of the video area from
        // it to get the video size back.
        m_audioPosition = segment + scopelink::kVideoOffset + count;
      } else {
        // Its audio must not land behind the previous frame's video either.
        m_audioPosition = nullptr;
      }
    }
  }
  CompleteAndRelease(ancillary);
  CompleteAndRelease(buffer);
}

void CSampleCard::PullAudio() {
  AudioCallback callback;
  void* context;
  {
    // Callback and context are copied as a pair under the lock and used after it is released, so
    // the host may call SetAudioCallback from inside its callback.
    std::lock_guard<std::mutex> hold(m_audioMutex);
    callback = m_audioCallback;
    context = m_audioContext;
  }
  acfUInt8* buffer = m_audioBuffer.get();
  if (!callback || !buffer) return;
  // Read once into locals, so that the size check and the callback work with the same values even
  // if the settings change in between. If both directions are enabled, output is the one served.
  const unsigned channels = m_audioChannels;
  const bool output = m_audioOutput;
  if (!output && !m_audioInput) return;

  unsigned samples = kDefaultSamplesPerFrame;
  // The input direction asks for channels x 1601 sample frames of channels values each.
  if (!output) samples = channels * kDefaultSamplesPerFrame;
  unsigned bytes = samples * channels * 4;
  if (output) {
    // The fractional rate is cut to a whole number, 29.97 to 29, which is the form the table
    // expects. For a rate outside the table the call leaves samples and bytes alone, and the 1601
    // default stays in force: 12,808 bytes for two channels.
    audSamplesPerFrame(static_cast<unsigned>(m_topOfFrameCount.load()), static_cast<unsigned>(m_frameRate.load()),
                       channels * 4, &samples, &bytes);
  }
  // The product is formed in 64 bits, so a large channel count cannot wrap around and slip under
  // the limit. The message is logged once and armed again by InitializeAudio.
  if (static_cast<acfUInt64>(samples) * channels * 4 > kAudioBufferBytes) {
    // The host is never asked to fill more than the buffer holds.
    if (!m_audioTooLargeLogged.exchange(true)) {
      Plugin_LogFormat("Audio of %u channels does not fit the audio buffer; no audio is pulled", channels);
    }
    return;
  }

  if (!output) {
    callback(context, nullptr, 0, reinterpret_cast<int*>(buffer), static_cast<int>(samples), 0);
    return;
  }
  // The first output pull starts the clock that GetAudioPosition measures from. StopAudio sets it
  // back to 0, so the next pull starts it afresh.
  if (m_audioStartMs == 0) m_audioStartMs = m_timer->GetMilliseconds();
  callback(context, reinterpret_cast<int*>(buffer), static_cast<int>(samples), nullptr, 0, 0);

  // Taken only after the callback has returned, so a slow host does not hold up other users of the
  // segment.
  std::lock_guard<std::mutex> hold(m_segmentMutex);
  // Audio goes only behind a video frame written into the current segment.
  if (!m_segmentBase || !m_audioPosition) return;
  const AudioRecord record = m_audio;
  scopelink::AudioInfo info;
  info.sampleRate = record.sampleRate;
  info.bitsPerSample = record.bitsPerSample;
  info.channels = channels;
  info.samples = samples;
  info.flags = 0;
  const acfUInt64 videoCount = static_cast<acfUInt64>(m_audioPosition - (m_segmentBase + scopelink::kVideoOffset));
  scopelink::WriteAudio(m_segmentBase, videoCount, info, buffer, bytes);
}

int CSampleCard::audSamplesPerFrame(unsigned frameIndex, unsigned rate, unsigned bytesPerSampleFrame,
                                    unsigned* samples, unsigned* bytes) {
  // Position in a five-frame cycle, needed for the rates whose frames do not hold a whole number
  // of samples at 48 kHz.
  const unsigned k = frameIndex % 5;
  unsigned n;
  switch (rate) {
    case 23:
      n = 2002;
      break;
    case 24:
      n = 2000;
      break;
    case 25:
      n = 1920;
      break;
    case 29:
      // Five frames of 1001-divided 30 hold 8008 samples.
      n = (k % 2 == 0) ? 1602 : 1601;
      break;
    case 30:
      n = 1600;
      break;
    case 50:
      n = 960;
      break;
    case 59:
      // Four frames of 801 and one of 800 make 4004 samples, exactly five frames at 60000/1001.
      n = k < 4 ? 801 : 800;
      break;
    case 60:
      n = 800;
      break;
    default:
      return -1;
  }
  if (samples) *samples = n;
  if (bytes) *bytes = n * bytesPerSampleFrame;
  return 0;
}

// ---- Time queries.

acfUInt64 CSampleCard::TicksToMicroseconds(acfUInt64 ticks) const {
  if (m_tickFrequency == 0) return 0;
  return static_cast<acfUInt64>(static_cast<unsigned __int128>(ticks) * 1000000u / m_tickFrequency);
}

bool CSampleCard::SyncWithNextTopOfFrame() {
  if (!m_topOfFrameThread.IsRunning() || !m_topOfFrameEvent) return false;
  const double rate = m_frameRate;
  if (!(rate > 0)) return false;  // no rate, no top of frame
  // Waits for at most three frame times, 120 ms at 25 frames per second, so a stalled loop cannot
  // block the caller for good.
  return m_topOfFrameEvent->Wait(static_cast<acfUInt32>(3000.0 / rate));
}

// On success the time is that of the latest top of frame, in microseconds. On a timeout the
// caller's value is left alone.
bool CSampleCard::WaitForNextTopOfFrame(unsigned long* time) {
  const bool arrived = SyncWithNextTopOfFrame();
  if (arrived && time) *time = TicksToMicroseconds(m_lastTopOfFrameTick);
  return arrived;
}

bool CSampleCard::GetEstimatedTimeToNextTOF(double* milliseconds) {
  if (!milliseconds) return false;
  const double period = m_framePeriod;
  if (!m_timer || m_tickFrequency == 0) {
    *milliseconds = period;
    return true;
  }
  const acfUInt64 now = m_timer->GetTicks();
  const acfUInt64 last = m_lastTopOfFrameTick;
  // The loop may store a newer tick after now was read. The comparison keeps the unsigned
  // subtraction from wrapping in that case.
  const double since = now > last ? static_cast<double>(now - last) * 1000.0 / m_tickFrequency : 0.0;
  *milliseconds = since < period ? period - since : 0.0;
  return true;
}

// ---- Audio settings.

acfSInt32 CSampleCard::InitializeAudio(GenericAudioRate rate, unsigned channels) {
  m_audioRate = rate;
  m_audioChannels = channels;
  m_audioTooLargeLogged = false;
  return 0;
}

acfSInt32 CSampleCard::SetAudioCallback(AudioCallback callback, void* context) {
  std::lock_guard<std::mutex> hold(m_audioMutex);
  m_audioCallback = callback;
  m_audioContext = context;
  return 0;
}

// Rounds the output request up to blocks of 1024 and keeps it between 4 and 16 blocks: 5000
// becomes 5120, 1000 becomes 4096 and 20000 becomes 16384. A null pointer or a zero turns that
// direction off, so each call replaces the earlier setting of both.
bool CSampleCard::EnableAudioSampleMovement(int* output, int* input) {
  m_audioOutput = false;
  m_audioInput = false;
  if (output && *output != 0) {
    m_audioOutput = true;
    // Widened first, because adding 1023 to a request near the top of the int range would
    // overflow.
    const long long request = *output;
    long long blocks = request > 0 ? (request + 1023) / 1024 : 0;
    if (blocks < 4) blocks = 4;
    if (blocks > 16) blocks = 16;
    *output = static_cast<int>(blocks * 1024);
  }
  if (input && *input != 0) {
    m_audioInput = true;
    *input = 1024;
  }
  return true;
}

acfSInt32 CSampleCard::StopAudio() {
  m_audioStartMs = 0;
  return 0;
}

// The position comes from elapsed time, not from samples delivered: 48 per millisecond since the
// first output pull, so 1000 ms gives 48,000. It is 0 before that pull and after StopAudio.
acfSInt32 CSampleCard::GetAudioPosition(long* samples) {
  if (!samples) return 0;
  const acfUInt64 start = m_audioStartMs;
  if (start == 0 || !m_timer) {
    *samples = 0;
    return 0;
  }
  const acfUInt64 now = m_timer->GetMilliseconds();
  *samples = now > start ? static_cast<long>((now - start) * 48) : 0;
  return 0;
}

// ---- LTC.

CSampleCard::LTCTime CSampleCard::LTCTimeAfter(acfUInt64 elapsedMs, double frameRate) {
  LTCTime t{};
  t.hours = static_cast<unsigned short>((elapsedMs / 3600000) % 24);
  t.minutes = static_cast<unsigned short>((elapsedMs / 60000) % 60);
  t.seconds = static_cast<unsigned short>((elapsedMs / 1000) % 60);
  if (frameRate > 0) {
    const double within = static_cast<double>(elapsedMs % 1000);
    long frames = std::lround(within / 1000.0 * frameRate);
    // Rounding can reach the full rate near the end of a second: 990 ms at 25 gives 24.75, rounded
    // to 25. The limit holds it at 24, and at 29 for a rate of 29.97.
    const long last = static_cast<long>(std::ceil(frameRate)) - 1;
    if (frames > last) frames = last;
    t.frames = static_cast<unsigned short>(frames);
  }
  return t;
}

// Needs every pointer; if one is null, nothing is written. The clock value is wall time since the
// epoch, while the timecode is made up from the card's age.
bool CSampleCard::GetLTC(unsigned long long* clockMs, unsigned long long* second, unsigned* third,
                         unsigned short* hours, unsigned short* minutes, unsigned short* seconds,
                         unsigned short* frames, unsigned char* flags, int* a, int* b, int* c, int* d) {
  if (!clockMs || !second || !third || !hours || !minutes || !seconds || !frames || !flags || !a || !b || !c ||
      !d) {
    return false;
  }
  using namespace std::chrono;
  *clockMs = static_cast<unsigned long long>(
      duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000);
  *second = 0;
  *third = 0;
  // The steady clock keeps the timecode running evenly when the system time is changed.
  const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - m_creationTime).count();
  const LTCTime t = LTCTimeAfter(static_cast<acfUInt64>(elapsed > 0 ? elapsed : 0), m_frameRate);
  *hours = t.hours;
  *minutes = t.minutes;
  *seconds = t.seconds;
  *frames = t.frames;
  *flags = 0;
  *a = *b = *c = *d = 0;
  return true;
}

bool CSampleCard::GetLTCOutputCapability(int* capabilities, unsigned count, int* x, int* y) {
  if (!x || !y) return false;
  // Only the entries the caller has room for are written.
  for (unsigned i = 0; capabilities && i < count; ++i) capabilities[i] = i < kLTCRatesSupported ? 1 : 0;
  *x = 0;
  *y = 1;
  return true;
}

// Echoes the requested rate as the accepted one and stores nothing, so it has no effect on what
// GetLTC reports.
bool CSampleCard::SetLTCPlaybackMode(_acfRational32 rate, int, int, _acfRational32* out) {
  if (!out) return false;
  *out = rate;
  return true;
}

// Reports acceptance, but the timecode values are neither kept nor output.
bool CSampleCard::QueueNextLTC(unsigned, unsigned short, unsigned short, unsigned short, unsigned short,
                               unsigned char, int, int, int, int* accepted) {
  if (!accepted) return false;
  *accepted = 1;
  return true;
}

// ---- The plug-in's own parameter object.

acfRESULT Generic_NotifyParams_TOFCallback::QueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  if (iid != IID_INotifyParams_TOFCallback && iid != IID_IACFUnknown) return ACF_E_NOINTERFACE;
  *out = static_cast<INotifyParams_TOFCallback*>(this);
  // The caller receives its own reference and has to give it back with Release.
  AddRef();
  return ACF_OK;
}

acfUInt32 Generic_NotifyParams_TOFCallback::Release() {
  // The result is kept in a local because m_refs must not be read once the object has deleted
  // itself.
  const acfUInt32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

acfRESULT Generic_NotifyParams_TOFCallback::SetParams(acfUInt64 tick, acfUInt64 topOfFrameCount,
                                                      acfUInt32 transferred, acfSInt32 started) {
  // One lock covers all four values, so GetParams cannot return a tick from one frame with the
  // count of another.
  std::lock_guard<std::mutex> hold(m_mutex);
  m_tick = tick;
  m_count = topOfFrameCount;
  m_transferred = transferred;
  m_started = started;
  return ACF_OK;
}

// Each pointer may be null, so a caller can ask for just the values it needs.
acfRESULT Generic_NotifyParams_TOFCallback::GetParams(acfUInt64* tick, acfUInt64* topOfFrameCount,
                                                      acfUInt32* transferred, acfSInt32* started) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (tick) *tick = m_tick;
  if (topOfFrameCount) *topOfFrameCount = m_count;
  if (transferred) *transferred = m_transferred;
  if (started) *started = m_started;
  return ACF_OK;
}
