/*
 * Runs playback and recording for one channel off a clock of frame periods. The clock thread and
 * the calls that report progress go through catchUp, which works out how many periods have passed
 * and runs tick once for each; tick then advances the play queues or fills the record queues, as
 * the transport state says. Commands arrive through execute, which sets that state and reads or
 * stores values. Callers and the clock thread share the state, the period counters and the queue
 * maps under mutex_. Since catchUp locks that mutex itself, it has to be called before the caller
 * takes the lock.
 */
#include "playchannel.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "errlog.h"
#include "qelutil_signal.h"
#include "syncwait.h"

namespace hwb {

namespace {

constexpr uint32_t kRecordBuffers = 8;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kPairBytesPerSample = 2 * 4;  // two 32-bit samples
constexpr uint32_t kAudioPairs = 16;
// A clock that jumped (a long stall, a stepped clock moved far) plays at most this many
// periods at once; the rest are skipped.
constexpr uint64_t kMaxCatchUp = 600;
constexpr auto kClockWait = std::chrono::milliseconds(20);
constexpr uint32_t kValPlayOffset = 318;
constexpr uint32_t kValOutputTag = 306;

int lowestBit(uint32_t mask) {
  for (int b = 0; b < 32; ++b)
    if (mask & (1u << b)) return b;
  return 0;
}

// A row is made of whole 128-byte groups of 48 pixels: width 1920 gives 40 groups or 5120 bytes,
// and 1280 is rounded up to 27 groups or 3456 bytes.
uint64_t videoBytes(const VIDSIGNALFORMAT& f) { return uint64_t((f.width + 47) / 48 * 128) * f.height; }

// One frame's samples for a pair, rounded up so that the longest frame fits: at 30000/1001 a frame
// lasts 1601.6 samples, which gives 1602 and 12816 bytes.
uint64_t audioBytes(const VIDSIGNALFORMAT& f) {
  const uint64_t samples = f.rate ? (uint64_t(kSampleRate) * f.scale + f.rate - 1) / f.rate : kSampleRate;
  return samples * kPairBytesPerSample;
}

// The record input: black pictures stamped with their frame number (16 cells of six
// pixels across the top eight lines, luma 940 for a set bit and 64 for a clear one, the
// lowest bit leftmost) and a 1 kHz tone at -20 dBFS on every channel in 24-bit samples,
// each frame holding exactly its share of the 48 kHz samples.
constexpr int kStampCells = 16;
constexpr uint32_t kStampLines = 8;
constexpr uint32_t kToneSamples = kSampleRate / 1000;  // one period of the tone

RecordQueue::Fill stampedPictures(const VIDSIGNALFORMAT& f) {
  const uint64_t row = (f.width + 47) / 48 * 128;
  const uint32_t height = f.height;
  // A buffer is painted black the first time it comes round; later only the stamp changes.
  auto painted = std::make_shared<std::set<DFRAME*>>();
  // The set of painted buffers is held by a shared pointer, so copies of this function go on using
  // the same set.
  return [row, height, painted](DFRAME* frame, uint32_t number) {
    if (!frame->pData || frame->qwCapacity < row * height) return;
    frame->qwBytes = row * height;
    if (painted->insert(frame).second) {
      // Six pixels in four words of three 10-bit values each, with luma 64 and chroma 512 taking
      // turns.
      const uint32_t black[4] = {512 | 64u << 10 | 512u << 20, 64 | 512u << 10 | 64u << 20,
                                 512 | 64u << 10 | 512u << 20, 64 | 512u << 10 | 64u << 20};
      for (uint64_t at = 0; at + sizeof black <= frame->qwBytes; at += sizeof black)
        memcpy(frame->pData + at, black, sizeof black);
    }
    // The cells take 256 bytes of a row, so a picture 48 pixels wide or less goes without a stamp.
    if (row < kStampCells * 16) return;
    for (uint32_t y = 0; y < kStampLines && y < height; ++y)
      for (int c = 0; c < kStampCells; ++c) {
        // Cell c shows bit c: number 5 lights cells 0 and 2. With 16 cells the stamp repeats every
        // 65536 frames.
        const uint32_t l = (number >> c) & 1 ? 940 : 64;
        const uint32_t words[4] = {512 | l << 10 | 512u << 20, l | 512u << 10 | l << 20,
                                   512 | l << 10 | 512u << 20, l | 512u << 10 | l << 20};
        memcpy(frame->pData + row * y + c * 16, words, sizeof words);
      }
  };
}

RecordQueue::Fill toneSamples(const VIDSIGNALFORMAT& f) {
  const uint32_t rate = f.rate ? f.rate : 30, scale = f.rate ? f.scale : 1;
  auto tone = std::make_shared<std::vector<int32_t>>(kToneSamples);
  for (uint32_t i = 0; i < kToneSamples; ++i)
    (*tone)[i] = static_cast<int32_t>(lround(sin(2 * M_PI * i / kToneSamples) * 0.1 * 2147483648.0));
  return [rate, scale, tone](DFRAME* frame, uint32_t number) {
    // Samples in the form the channel's audio description gives: 24-bit, packed.
    constexpr uint32_t kBytes = 3;
    // Both ends come from the frame number and not from a running total, so neighbouring frames
    // meet without a gap or overlap. At 30000/1001, frame 0 holds samples 0 to 1600 and frame 1
    // holds 1601 to 3202, which is 1601 and then 1602 samples.
    const uint64_t first = uint64_t(number) * kSampleRate * scale / rate;
    const uint64_t end = (uint64_t(number) + 1) * kSampleRate * scale / rate;
    const uint64_t samples = std::min<uint64_t>(end - first, frame->qwCapacity / (2 * kBytes));
    if (!frame->pData) return;
    frame->qwBytes = samples * 2 * kBytes;
    uint8_t* out = frame->pData;
    for (uint64_t i = 0; i < samples; ++i) {
      // Indexing by the absolute sample number carries the tone's phase over from one frame to the
      // next. The lowest of the four bytes is dropped, and the upper 24 bits go out low byte
      // first.
      const uint32_t v = static_cast<uint32_t>((*tone)[(first + i) % kToneSamples]);
      for (int c = 0; c < 2; ++c) {
        *out++ = uint8_t(v >> 8);
        *out++ = uint8_t(v >> 16);
        *out++ = uint8_t(v >> 24);
      }
    }
  };
}

}  // namespace

PlayChannel::PlayChannel(uint32_t video, uint32_t audio, uint32_t format, uint32_t capacity,
                         const std::string& name, const char* driver)
    : videoChannel(video), audioChannel(audio), stateName(name), driver_(driver), format_(format),
      capacity_(capacity) {
  // The period and base must be set before the thread starts, because run reads them without
  // waiting for anything else.
  restartClock();
  clock_ = std::thread([this] { run(); });
}

PlayChannel::~PlayChannel() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Set under the mutex so that run cannot test the flag, miss the notify and then go to sleep.
    // The join below has to end before the queues are destroyed.
    stop_ = true;
  }
  wake_.notify_all();
  clock_.join();
}

void PlayChannel::run() {
  std::unique_lock<std::mutex> g(mutex_);
  while (!stop_) {
    const double period = periodMs_ > 1 ? periodMs_ : 1;
    // Waits 20 ms or one period, whichever is shorter; a period of 16.68 ms is cut to 16. The
    // wake-up need not be exact, since catchUp counts periods from the clock.
    wake_.wait_for(g, std::min(kClockWait, std::chrono::milliseconds(static_cast<int64_t>(period))));
    if (stop_) break;
    // catchUp locks mutex_ itself, and a std::mutex must not be locked twice by one thread.
    g.unlock();
    catchUp();
    g.lock();
  }
}

void PlayChannel::restartClock() {
  periodMs_ = vidMsPerFrame(format_);
  // catchUp divides by the period, so a format without a positive one takes the default format's.
  if (periodMs_ <= 0) periodMs_ = vidMsPerFrame(kDefaultFormat);
  clockBase_ = vsyncGetCurMs();
  periodsDone_ = 0;
}

void PlayChannel::catchUp() {
  std::lock_guard<std::mutex> g(mutex_);
  const uint32_t now = vsyncGetCurMs();
  // Counted from the base each time, so rounding does not add up: with 40 ms periods, 130 ms after
  // the base gives 3. The unsigned difference stays right when the millisecond counter wraps once.
  const uint64_t due = static_cast<uint64_t>(static_cast<double>(now - clockBase_) / periodMs_);
  if (due < periodsDone_) {  // the clock went back (a test clock was set anew)
    restartClock();
    return;
  }
  // With 1000 periods outstanding, the oldest 400 are skipped and 600 are played.
  if (due - periodsDone_ > kMaxCatchUp) periodsDone_ = due - kMaxCatchUp;
  while (periodsDone_ < due) {
    ++periodsDone_;
    // The time passed on is when the period fell due, not when this call happened to run.
    tick(clockBase_ + static_cast<uint32_t>(static_cast<double>(periodsDone_) * periodMs_));
  }
}

// Runs with mutex_ held. During a hardware pause the periods still count as done in catchUp, so
// they are not made up for afterwards. The play queues advance in AVSTATE_PAUSE as well as in
// AVSTATE_PLAY.
void PlayChannel::tick(uint32_t nowMs) {
  if (hwPaused_) return;
  if (state_ == AVSTATE_PLAY || state_ == AVSTATE_PAUSE) {
    for (auto& [key, q] : play_) {
      if ((key >> 8) && q->queued()) position_ = -1;  // a picture goes on show
      PlayedFrame shown;
      if (q->tick(&shown)) notePlayed((key >> 8) != 0, key & 0xFFu, shown, nowMs);
    }
  } else if (state_ == AVSTATE_RECORD) {
    for (auto& [key, q] : record_) q->tick();
    position_ = -1;
  }
}

// The lowest set bit picks the queue, and bit 8 keeps video keys apart from audio ones. Video mask
// 0x4 gives 0x102; audio mask 0x30 gives pair 2. An empty mask counts as bit 0.
PlayChannel::QueueKey PlayChannel::keyOf(uint32_t mask, bool video) {
  const int bit = lowestBit(mask);
  return video ? (1u << 8) | static_cast<uint32_t>(bit) : static_cast<uint32_t>(bit / 2);
}

// Makes the queue on first use, with mutex_ held by the caller. The counting and flushing calls do
// not create queues.
PlayQueue& PlayChannel::playQueue(QueueKey key) {
  auto& q = play_[key];
  if (!q) q = std::make_unique<PlayQueue>(capacity_);
  return *q;
}

int PlayChannel::getPlayFrame(uint64_t bytes, DFRAME** frame) {
  return PlayQueue::get(bytes, frame);
}

int PlayChannel::putPlayFrame(uint32_t mask, uint32_t kind, DFRAME** frame, int32_t speed) {
  if (!frame || !*frame) return -1;
  std::lock_guard<std::mutex> g(mutex_);
  // A speed of 1 to 255 becomes the frame's count and 0 makes it 1. A negative or larger speed
  // keeps the count the caller filled in, unless that is 0.
  if (speed > 0 && speed < 256) {
    (*frame)->dwCount = static_cast<uint32_t>(speed);
  } else if (speed == 0 || (*frame)->dwCount == 0) {
    (*frame)->dwCount = 1;
  }
  return playQueue(keyOf(mask, kind & 1)).put(frame, speed);
}

// The record queues are offered the buffer first, so one that belongs to a recording goes back
// there; it is released if none of them takes it.
int PlayChannel::freeFrame(DFRAME** frame) {
  if (!frame || !*frame) return -1;
  std::lock_guard<std::mutex> g(mutex_);
  for (auto& [key, q] : record_)
    if (q->put(frame) == 0) return 0;
  return PlayQueue::release(frame);
}

int PlayChannel::bufsInPlayQ(uint32_t mask, uint32_t kind) {
  // Settles the periods due, so the count is current even if the clock thread has not woken yet.
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  auto it = play_.find(keyOf(mask, kind & 1));
  return it == play_.end() ? 0 : static_cast<int>(it->second->queued());
}

int PlayChannel::flushPlayQ(uint32_t mask, uint32_t kind) {
  std::lock_guard<std::mutex> g(mutex_);
  const bool video = kind & 1;
  int dropped = 0;
  for (auto& [key, q] : play_) {
    if (((key >> 8) != 0) != video) continue;
    // A video queue answers to one mask bit and an audio queue to the two of its pair: pair 2 to
    // 0x30. Unlike keyOf, which looks at the lowest bit, this flushes every queue the mask
    // touches.
    const uint32_t bits = video ? 1u << (key & 0xFFu) : 3u << (2 * key);
    if (mask & bits) dropped += static_cast<int>(q->flush());
  }
  return dropped;
}

int PlayChannel::bufsInRecQ(uint32_t mask, uint32_t flags) {
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  auto it = record_.find(keyOf(mask, flags & 1));
  return it == record_.end() ? 0 : static_cast<int>(it->second->filled());
}

int PlayChannel::getRecFrame(uint32_t mask, uint32_t kind, DFRAME** frame) {
  if (!frame) return -1;
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  auto it = record_.find(keyOf(mask, kind & 1));
  return it == record_.end() ? -1 : it->second->get(frame);
}

int PlayChannel::putRecFrame(uint32_t mask, uint32_t kind, DFRAME** frame) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = record_.find(keyOf(mask, kind & 1));
  return it == record_.end() ? -1 : it->second->put(frame);
}

// A given position overrides the number that frame reports until tick clears it; without one, an
// earlier position stays in force.
int PlayChannel::setSpeed(int32_t speed, uint32_t position) {
  std::lock_guard<std::mutex> g(mutex_);
  speed_ = speed;
  if (position != MEDIACMD_NOT_GIVEN) position_ = position;
  return 0;
}

long PlayChannel::status() {
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  // An injected status of 0 or more hides the real state, and a negative one brings it back.
  if (injected_ >= 0) return injected_;
  if (hwPaused_ && state_ == AVSTATE_PLAY) return AVSTATE_PAUSE;
  return state_;
}

long PlayChannel::frame(uint32_t kind, FRAME_INFO* info) {
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  // Cleared before the early returns, so the caller does not read old contents after them.
  if (info) memset(info, 0, sizeof(*info));
  if (kind == 0x21) return 0;  // whole frames: never inside a second field
  const bool video = kind & 1;
  int64_t number = -1;
  if (state_ == AVSTATE_RECORD && !record_.empty()) {
    // Video keys start at 0x100, so lower_bound lands on the first queue of the wanted kind. If
    // there is none, a recording answers from its first queue of either kind, while playback below
    // has no number.
    auto it = record_.lower_bound(video ? 1u << 8 : 0u);
    if (it == record_.end() || ((it->first >> 8) != 0) != video) it = record_.begin();
    number = it->second->last();
    if (info && number >= 0) {
      info->frame = static_cast<uint32_t>(number);
      info->ltc = static_cast<uint32_t>(number);
      info->ltcUb = (number & 1) ? RecordQueue::kMarkerOdd : RecordQueue::kMarkerEven;
    }
  } else {
    auto it = play_.lower_bound(video ? 1u << 8 : 0u);
    if (it == play_.end() || ((it->first >> 8) != 0) != video) it = play_.end();
    if (it != play_.end()) {
      number = it->second->current();
      if (info && number >= 0) it->second->currentInfo(info, sizeof(*info));
    }
  }
  // A position from setSpeed takes precedence over the queue's number. With neither, kind 0x11
  // gets -1 and other kinds get frame 0.
  if (position_ >= 0) number = position_;
  if (number < 0) {
    if (kind == 0x11) return -1;
    number = 0;
  }
  if (info) {
    const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format_);
    info->frame = static_cast<uint32_t>(number);
    info->speed = state_ == AVSTATE_PLAY && !hwPaused_ ? speed_ : 0;
    info->timeMs = vsyncGetCurMs();
    info->signalFormat = format_;
    if (f) {
      info->tcType = f->tcType;
      info->width = f->width;
      info->height = f->height;
      info->rate = f->rate;
      info->scale = f->scale;
    }
  }
  // The mask keeps the result from going negative, so a real number cannot be mistaken for the -1
  // above.
  return static_cast<long>(number & 0x7FFFFFFF);
}

void PlayChannel::startRecord(const MEDIACMD* rec) {
  // The first frame number is the command's absolute position if flagged, else the position from
  // setSpeed, else one past the picture on show, else 0.
  int64_t first = 0;
  if (rec->flags & cmdflagPosAbs) {
    first = rec->position;
  } else {
    for (auto& [key, q] : play_)
      if ((key >> 8) && q->current() >= 0) first = q->current() + 1;
    if (position_ >= 0) first = position_;
  }
  stopRecord();
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format_);
  if (!f) f = vidSignalFormatInfo(kDefaultFormat);
  bool ok = true;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (!(videoChannel & (1u << bit))) continue;
    auto q = std::make_unique<RecordQueue>();
    // start stands to the left of && so that it runs for each queue even after an earlier one
    // failed. A queue that failed is still kept in the map.
    ok = q->start(kRecordBuffers, videoBytes(*f), static_cast<uint32_t>(first), 0, stampedPictures(*f)) == 0 && ok;
    record_[(1u << 8) | bit] = std::move(q);
  }
  for (uint32_t pair = 0; pair < kAudioPairs; ++pair) {
    // One queue serves a pair if either of its bits is set: mask 0x7 gives pairs 0 and 1.
    if (!(audioChannel & (3u << (2 * pair)))) continue;
    auto q = std::make_unique<RecordQueue>();
    ok = q->start(kRecordBuffers, audioBytes(*f), static_cast<uint32_t>(first), 0, toneSamples(*f)) == 0 && ok;
    record_[pair] = std::move(q);
  }
  if (!ok) ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r", "record buffers: frame memory exhausted");
}

void PlayChannel::stopRecord() {
  // The queues stay: buffers still with a caller come back to them and are released.
  for (auto& [key, q] : record_) q->stop();
}

long PlayChannel::execute(MEDIACMD* rec) {
  // Periods that have already passed are played under the old state before the command changes it.
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  switch (rec->command) {
    case ctStop:
    case ctRecStop:
    case ctTerminate:
    case ctAbort:
      stopRecord();
      state_ = AVSTATE_STOPPED;
      return 1;
    case ctPause:
      stopRecord();
      state_ = AVSTATE_PAUSE;
      return 1;
    case ctPlay:
      stopRecord();
      // Without the flag, play resumes at the speed last set.
      if (rec->flags & cmdflagSpeed) speed_ = rec->speed;
      state_ = AVSTATE_PLAY;
      return 1;
    case ctRecord:
      startRecord(rec);
      state_ = AVSTATE_RECORD;
      return 1;
    case ctGetValue:
      return getValue(rec);
    case ctSetValue:
      return setValue(rec);
    case ctValueSupported: {
      // getValue overwrites several fields, so it works on a copy and the caller's record changes
      // in position alone. The copy's size is cut to the header because no data was copied.
      MEDIACMD probe;
      memcpy(&probe, rec, MEDIACMD_HEADER_SIZE);
      probe.size = MEDIACMD_HEADER_SIZE;
      rec->position = getValue(&probe) == 1 ? 1 : 0;
      return 1;
    }
    default:
      return -1;
  }
}

long PlayChannel::getValue(MEDIACMD* rec) {
  const uint32_t id = rec->cmdalt;
  // Stored values are looked up first, so a SetValue overrides the built-in answers below. The
  // system format is the exception: setValue puts it in format_ and not in this map.
  auto it = values_.find(id);
  if (it != values_.end()) {
    rec->position = it->second.position;
    rec->start = it->second.start;
    rec->end = it->second.end;
    if (it->second.hasText) putText(rec, it->second.text);
    return 1;
  }
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format_);
  switch (id) {
    case kValSystemFormat:
    case kValInputFormat:
      rec->position = format_;
      return 1;
    case kValTcType:
      rec->position = f ? f->tcType : 0;
      return 1;
    case kValCompression:
      rec->position = 1;
      return 1;
    case kValReopen:
    case kValPlayOffset:
    case kValOutputTag:
    case kValVideoEncode:
      rec->position = 0;
      return 1;
    default:
      rec->position = MEDIACMD_NOT_GIVEN;
      return -1;
  }
}

long PlayChannel::setValue(MEDIACMD* rec) {
  const uint32_t id = rec->cmdalt;
  if (id == kValSystemFormat) {
    if (!vidSignalFormatInfo(rec->position)) return -1;
    // A real change restarts the clock for the new period and marks the codec description as
    // needed, so codecInfo uses keptVideo_ until setCodecInfo is called. Setting the same format
    // again disturbs neither.
    if (rec->position != format_) {
      format_ = rec->position;
      needCodec_ = true;
      restartClock();
    }
    return 1;
  }
  // Any other id is accepted, known to getValue or not, and replaces the whole earlier entry;
  // without cmdflagStrings the old text goes too.
  Stored& s = values_[id];
  s.position = rec->position;
  s.start = rec->start;
  s.end = rec->end;
  s.hasText = (rec->flags & cmdflagStrings) != 0;
  s.text = s.hasText ? getText(rec) : std::string();
  return 1;
}

int PlayChannel::videoInfo(QELVIDEO* info) {
  if (!info) return -1;
  std::lock_guard<std::mutex> g(mutex_);
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format_);
  if (!f) return -1;
  describeVideo(*info, keptVideo_, f->width, f->height, f->rate, f->scale, f->interlaced, driver_);
  return 0;
}

int PlayChannel::audioInfo(QELAUDIO* info) {
  if (!info) return -1;
  std::lock_guard<std::mutex> g(mutex_);
  describeAudio(*info, keptAudio_, 2 * kAudioPairs, driver_);
  return 0;
}

void PlayChannel::keepInfo(const QELVIDEO& info) {
  std::lock_guard<std::mutex> g(mutex_);
  keptVideo_ = info;
}

void PlayChannel::keepInfo(const QELAUDIO& info) {
  std::lock_guard<std::mutex> g(mutex_);
  keptAudio_ = info;
}

void PlayChannel::keepInfo(const QELTCINFO& info) {
  std::lock_guard<std::mutex> g(mutex_);
  keptTc_.keep(info);
}

int PlayChannel::tcInfo(QELTCINFO* info) {
  std::lock_guard<std::mutex> g(mutex_);
  return keptTc_.get(info);
}

// Returns 1 for success and 0 for failure, unlike videoInfo, which returns 0 and -1.
int PlayChannel::codecInfo(QELVIDEO* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> g(mutex_);
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format_);
  if (!f) return 0;
  describeVideo(*info, needCodec_ ? keptVideo_ : codec_, f->width, f->height, f->rate, f->scale, f->interlaced,
                driver_);
  return 1;
}

int PlayChannel::setCodecInfo(const QELVIDEO& info) {
  std::lock_guard<std::mutex> g(mutex_);
  codec_ = info;
  needCodec_ = false;
  return 1;
}

int PlayChannel::needCodecInfo() {
  std::lock_guard<std::mutex> g(mutex_);
  return needCodec_ ? 1 : 0;
}

int PlayChannel::setXmlFile(const std::string& file, const std::string& clipSpace, const std::string& tcSpace,
                            const std::string& folder, uint32_t mode, uint32_t* selector) {
  // An empty name is refused before anything is changed. Otherwise the strings are kept, the
  // selector is set to 0 and the mode is handed back as the result.
  if (file.empty()) return -1;
  std::lock_guard<std::mutex> g(mutex_);
  xmlFile_ = file;
  clipSpace_ = clipSpace;
  tcSpace_ = tcSpace;
  recordFolder_ = folder;
  if (selector) *selector = 0;
  return static_cast<int>(mode);
}

void PlayChannel::injectStatus(long status) {
  std::lock_guard<std::mutex> g(mutex_);
  injected_ = status;
}

void PlayChannel::hardwarePause(bool paused) {
  // Settles the elapsed periods under the old setting first. Otherwise those before a pause would
  // be lost, and those during it would be played on release.
  catchUp();
  std::lock_guard<std::mutex> g(mutex_);
  hwPaused_ = paused;
}

}  // namespace hwb
