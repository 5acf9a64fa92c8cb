/*
 * Runs one input channel: it polls the source for frames and audio, answers value commands, and
 * keeps scope images ready for the tiles. Callers enter through execute or the info methods, which
 * take the channel's mutex, while a worker thread loops over the same state and lets the mutex go
 * during its scope counting and drawing. Tiles register the image they want, and the worker fills
 * a table of finished images from which later requests are served. An image counts as current by
 * its key, its frame number and a generation count, which is raised when freeze, region or format
 * changes. Board settings are asked before the channel's own values, and those before the generic
 * store.
 */
#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "boardsettings.h"
#include "errlog.h"
#include "hwb_internal.h"
#include "qelutil_signal.h"
#include "syncwait.h"

namespace hwb {

namespace {

// All bits set in a record field means "not given" in a request and "no value" in an answer. It
// also serves as an open right or bottom edge of the region.
constexpr uint32_t kNone = 0xFFFFFFFFu;

bool has(const MEDIACMD* rec, uint32_t flag) {
  return (rec->flags & flag) != 0;
}

// Level word: linear amplitude, full scale 65535.
uint32_t levelWord(double v) {
  // Clamping before rounding keeps the result within 16 bits, which audioLevels relies on when it
  // packs two levels into one word. An amplitude of 0.5 gives 32768.
  double w = v * 65535.0;
  if (w < 0) w = 0;
  if (w > 65535.0) w = 65535.0;
  return static_cast<uint32_t>(w + 0.5);
}

}  // namespace

void putText(MEDIACMD* rec, const std::string& text) {
  const uint32_t size = mediaCmdSize(rec);
  if (size <= MEDIACMD_HEADER_SIZE) return;
  const size_t room = size - MEDIACMD_HEADER_SIZE;
  // Text too long for the record is cut, with one byte held back for the terminator. A record that
  // is nothing but its header has no room and is left alone.
  const size_t n = std::min(text.size(), room - 1);
  char* p = reinterpret_cast<char*>(rec) + MEDIACMD_HEADER_SIZE;
  memcpy(p, text.data(), n);
  p[n] = '\0';
}

std::string getText(const MEDIACMD* rec, uint32_t offset) {
  const uint32_t size = mediaCmdSize(rec);
  if (offset < MEDIACMD_HEADER_SIZE || offset >= size) return std::string();
  const char* p = reinterpret_cast<const char*>(rec) + offset;
  // The scan for the terminator stops at the record's end, so text without one yields the bytes up
  // to there. An offset inside the header or past the end gives an empty string.
  return std::string(p, strnlen(p, size - offset));
}

Channel::Channel(std::unique_ptr<Source> source, uint32_t video, uint32_t audio, uint32_t boardNumber,
                 const std::string& channelName)
    : videoChannel(video),
      audioChannel(audio),
      board(boardNumber),
      name(channelName),
      source_(std::move(source)) {
  // An empty channel name marks the channel as not named. Without a source the settings are told
  // of zero audio channels.
  settings_ = std::make_unique<BoardSettings>(boardNumber, channelName, !channelName.empty(),
                                              source_ ? source_->audioChannels() : 0);
  // Values the layer starts with; anything a caller sets is kept beside them.
  auto def = [this](uint32_t id, uint32_t position) { values_[id].position = position; };
  def(kValReopen, 0);
  def(kValVBlankEnable, 3);
  def(kValGenlockSource, 0);
  def(kValCcType, 0);
  def(kValAudioScale, 0);
  def(kValSurround, 0);
  def(kValVideoDelay, 4);
  def(kValProductTag, 0);
  values_[kValVideoDelay].start = 4;
  for (uint32_t id : {600u, 601u, 728u, 732u, 901u}) def(id, 0);
  def(738, 24);
  def(739, 48000);
  for (uint32_t i = 0; i < kSlots; ++i) slots[i].gratBrightness = 50;
  slots[0].drawType = 254;
  whole.drawType = 2;
  whole.intensity = 10;
  loudness_ = std::make_unique<Loudness>(48000);
  update();
  // The thread starts last: work() uses the members at once, so they have to be set up by then.
  // The update before it runs with no other thread around and so needs no lock.
  worker_ = std::thread([this] { work(); });
}

// stop_ is set under the mutex, so the worker cannot miss it between its test and its wait. The
// join has to finish before the members the worker uses are destroyed.
Channel::~Channel() {
  {
    std::lock_guard<std::mutex> g(mutex);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

// The loop holds the mutex except while it counts and draws, and while it waits. What the unlocked
// part needs, such as the region, the keys and the generation, is taken beforehand.
void Channel::work() {
  pthread_setname_np(pthread_self(), "hwb-scope");
  // The pool's threads take this thread's name: made here, they count as the engine's.
  ScopePool::shared();
  std::unique_lock<std::mutex> lk(mutex);
  while (!stop_) {
    update();
    FramePtr f = shown();
    // Work is due when somebody wants an image and the frame, the generation or the wanted set has
    // changed since the last pass. Otherwise the loop falls through to the short wait.
    forgetUnasked();
    if (f && !wanted_.empty() &&
        (f->number != workedFrame_ || generation_ != workedGeneration_ || wantedChanged_)) {
      workedFrame_ = workingFrame_ = f->number;
      workedGeneration_ = generation_;
      wantedChanged_ = false;
      const uint64_t gen = generation_;
      // keys holds what is drawn in this pass, all holds every registered wish. The phase history
      // needs the second, since it has to grow even on a frame where its tile asked for nothing
      // new.
      std::map<uint32_t, ImageKey> keys, all;
      for (auto& w : wanted_) {
        all[w.first] = w.second.key;
        // Only for textures that asked since their last image: a tile that is not drawn
        // (hidden, or drawing fewer frames than come) costs no images.
        if (!w.second.fresh) continue;
        w.second.fresh = false;
        // A texture that asked anew leaves the others' images of this frame as they are.
        auto have = ready_.find(w.first);
        if (have != ready_.end() && have->second->frame == f->number && have->second->generation == gen &&
            have->second->key == w.second.key)
          continue;
        keys[w.first] = w.second.key;
      }
      const Region r = region();
      uint32_t needs = 0;
      for (const auto& k : keys) needs |= neededFor(k.second);
      // Every accumulator an open tile needs, in one pass per frame: a tile that asks
      // for a new image of the same frame is served from it.
      if (needs) needs |= slotNeeds();
      // Counts left from an earlier pass serve again if they are of the same frame and generation
      // and cover every bit now needed. The scope data may hold more than is asked, but not less.
      const bool counted = workScopesFrame_ == f->number && workScopesGeneration_ == gen &&
                           (workScopesNeeds_ & needs) == needs;
      notePhase(*f, all);
      const ImageContext context{phase_, counters_};
      lk.unlock();
      if (needs && !counted) {
        computeScopes(*f, r, needs, workScopes_, &ScopePool::shared());
        countScopePass();
        workScopesFrame_ = f->number;
        workScopesGeneration_ = gen;
        workScopesNeeds_ = needs;
      }
      std::vector<std::pair<uint32_t, SlotImagePtr>> made;
      for (const auto& k : keys) {
        auto img = std::make_shared<SlotImage>();
        // An image that cannot be drawn is dropped from this pass, and the others still go out.
        if (!renderImage(*f, workScopes_, k.second, *img, context)) continue;
        img->frame = f->number;
        img->generation = gen;
        made.emplace_back(k.first, img);
      }
      lk.lock();
      for (auto& m : made) {
        SlotImagePtr& slot = ready_[m.first];
        // imageFor may have stored the same image while the mutex was open. An entry that agrees
        // in frame, generation and key stays, so its holders and later callers share one object.
        if (!slot || slot->frame != m.second->frame || slot->generation != m.second->generation ||
            !(slot->key == m.second->key))
          slot = m.second;
      }
      // The largest value stands for "no frame in work". It has to be set before the notify,
      // because imageFor waits for this field to leave its frame.
      workingFrame_ = UINT64_MAX;
      readyCv_.notify_all();
      continue;
    }
    // The wait releases the mutex so commands can run. It also ends by itself after 4 ms, because
    // the source has to be polled even when nobody wakes the worker.
    wake_.wait_for(lk, std::chrono::milliseconds(4));
  }
}

void Channel::forgetUnasked() {
  // The images of a tile that stopped asking (hidden, or showing something else) are let
  // go after a while.
  const auto now = std::chrono::steady_clock::now();
  for (auto it = wanted_.begin(); it != wanted_.end();) {
    if (now - it->second.asked > kForget) {
      // The image is erased first, as its id is read through the iterator that the next line gives
      // up. Dropping both entries keeps the two maps in step.
      ready_.erase(it->first);
      it = wanted_.erase(it);
    } else {
      ++it;
    }
  }
}

// The settings answer -1 when no pair was chosen, and the first pair is used then.
uint32_t Channel::audioPair() const {
  const long pair = settings_->stored(kValAudioPair);
  return pair < 0 ? 0 : static_cast<uint32_t>(pair);
}

// Adds one correlation value per frame to the history, newest first, for drawing type 131. If
// several tiles show that type, the one with the highest id decides which pair is measured.
void Channel::notePhase(const Frame& f, const std::map<uint32_t, ImageKey>& keys) {
  const ImageKey* shown = nullptr;
  for (const auto& k : keys)
    if (k.second.drawType == 131) shown = &k.second;
  if (!shown) {
    phase_.clear();  // nobody looks: no history is kept
    phaseFrame_ = UINT64_MAX;
    return;
  }
  // Both the worker and imageFor come through here for the same frame, and without this test its
  // value would be entered twice.
  if (phaseFrame_ == f.number) return;
  phaseFrame_ = f.number;
  std::vector<float> l, r;
  extractPair(f, shown->pair, l, r);
  constexpr size_t kHistory = 1080;  // rows of the tallest tile
  phase_.insert(phase_.begin(), correlation(l.data(), r.data(), l.size()));
  if (phase_.size() > kHistory) phase_.resize(kHistory);
}

// Registers a wish, or renews it so forgetUnasked leaves it alone. Returns true when the key is
// new. An unchanged key does not wake the worker, which finds the fresh mark when it takes the
// next frame.
bool Channel::want(uint32_t id, const ImageKey& key) {
  Wanted& w = wanted_[id];
  w.asked = std::chrono::steady_clock::now();
  w.fresh = true;
  // set tells a registered wish from an entry the map has just created, whose default key could
  // happen to equal the one asked for.
  if (w.set && w.key == key) return false;
  w.key = key;
  w.set = true;
  wantedChanged_ = true;
  wake_.notify_all();
  return true;
}

// Draws the types that need no picture, from an empty frame and empty scope data. The result is
// not entered in the ready table, and null means the type has to wait for a frame.
SlotImagePtr Channel::framelessImage(const ImageKey& key) {
  // The hwb:: prefix is needed: inside the class the plain name would find this method and not the
  // free function that tests the drawing type.
  if (!hwb::framelessImage(key.drawType)) return nullptr;
  static const Frame kNoFrame;
  static const ScopeData kNoScopes{};
  auto img = std::make_shared<SlotImage>();
  if (!renderImage(kNoFrame, kNoScopes, key, *img, ImageContext{{}, counters_})) return nullptr;
  img->frame = kNoFrameNumber;
  img->generation = generation_;
  return img;
}

// Answers at once and leaves drawing from a frame to the worker. The image may be of an earlier
// frame as long as key and generation still match, and null means there is none to show yet.
SlotImagePtr Channel::latestImage(uint32_t quad, const ImageKey& key) {
  // Ids give each tile four places: tile 2 with index 1 is id 9. The index has to stay below 4, or
  // it would run into the next tile's ids.
  const uint32_t id = quad * 4 + key.index;
  want(id, key);
  FramePtr f = shown();
  if (!f) return framelessImage(key);
  auto it = ready_.find(id);
  const bool current = it != ready_.end() && it->second->key == key && it->second->generation == generation_;
  if (!current || it->second->frame != f->number) {
    // The shown frame's image is still to be made: the worker takes it now, not with the
    // next frame.
    wantedChanged_ = true;
    wake_.notify_all();
  }
  return current ? it->second : nullptr;
}

// Unlike latestImage, this insists on the shown frame: it takes a finished image, waits briefly if
// the worker is busy with that frame, and otherwise draws in the calling thread. The caller passes
// the lock it holds because the wait has to release it.
SlotImagePtr Channel::imageFor(uint32_t quad, const ImageKey& key, std::unique_lock<std::mutex>& held) {
  const uint32_t id = quad * 4 + key.index;
  want(id, key);
  FramePtr f = shown();
  if (!f) return framelessImage(key);
  auto fresh = [&]() -> SlotImagePtr {
    auto it = ready_.find(id);
    if (it != ready_.end() && it->second->key == key && it->second->frame == f->number &&
        it->second->generation == generation_)
      return it->second;
    return nullptr;
  };
  // The lookup is done again after the wait. The mutex was open in between, so the table and the
  // generation may both have changed.
  if (SlotImagePtr img = fresh()) return img;
  // The worker is on this frame: its images are moments away.
  if (workingFrame_ == f->number)
    readyCv_.wait_for(held, std::chrono::milliseconds(60),
                      [&] { return workingFrame_ != f->number || stop_; });
  if (SlotImagePtr img = fresh()) return img;
  // Made here: the worker leaves this frame alone.
  workedFrame_ = f->number;
  workedGeneration_ = generation_;
  wantedChanged_ = false;
  auto img = std::make_shared<SlotImage>();
  const uint32_t needs = neededFor(key);
  static const ScopeData kNone{};
  std::map<uint32_t, ImageKey> keys;
  for (const auto& w : wanted_) keys[w.first] = w.second.key;
  notePhase(*f, keys);
  // This path counts into scopes_ while the worker counts into workScopes_. They are kept apart
  // because the worker fills its own with the mutex released.
  if (!renderImage(*f, needs ? scopesFor(needs) : kNone, key, *img, ImageContext{phase_, counters_}))
    return nullptr;
  img->frame = f->number;
  img->generation = generation_;
  ready_[id] = img;
  return img;
}

uint32_t Channel::systemFormat() const {
  return source_ ? source_->format() : VIDSIGNAL_UNKNOWN;
}

// Takes in what the source has by now, and expects the mutex to be held. Callers run it before
// they answer, so a reply does not depend on when the worker last came round.
void Channel::update() {
  if (!source_) return;
  audioScratch_.clear();
  FramePtr f = source_->poll(vsyncGetCurMs(), audioScratch_);
  // Audio goes to the loudness meter ahead of the state test below, so the measurement runs on
  // while recording holds the picture still.
  if (!audioScratch_.empty()) feedAudio(audioScratch_, source_->audioChannels());
  // Outside the monitoring state the input is not taken in: the picture stands still.
  if (state_ != AVSTATE_MONITOR && live_) return;
  // A source that had frames and now has none lost its input: no signal, no picture.
  if (!f) {
    if (live_) {
      // live_ is cleared just below, so a loss is counted once and not again on each poll that
      // brings nothing.
      ++counters_.lost;
      lastFrameMs_ = vsyncGetCurMs();  // the tiles repaint once to show the loss
    }
    live_.reset();
    return;
  }
  // The same pointer again means no new frame. If the numbers go from 10 to 13, two frames were
  // missed. A number that falls back or repeats adds nothing.
  if (f != live_) {
    if (live_ && f->number > live_->number + 1)
      counters_.skipped += static_cast<uint32_t>(std::min<uint64_t>(f->number - live_->number - 1, UINT32_MAX));
    live_ = f;
    lastFrameMs_ = f->timeMs;
    wake_.notify_all();  // the scope worker takes the new frame in
  }
}

// Active region fields of a record: left and right in the video and audio masks,
// top and bottom in start and end.
static void putRegion(MEDIACMD* rec, const Region& r) {
  rec->videoMask = r.left;
  rec->audioMask = r.right;
  rec->start = r.top;
  rec->end = r.bottom;
}

FramePtr Channel::shown() const {
  // A freeze that began before there was any picture has nothing held, and the live frame is shown
  // in that case.
  return (freezeType_ && held_) ? held_ : live_;
}

Region Channel::region() const {
  Region r;
  FramePtr f = shown();
  if (!f) return r;
  // Edges are clamped when read and stay stored as given, so an open right edge of kNone becomes
  // 1920 on a 1920 wide frame. Right and bottom are exclusive. A region left empty by the clamping
  // gives way to the full frame.
  r.left = std::min(regLeft_, f->width);
  r.right = std::min(regRight_, f->width);
  r.top = std::min(regTop_, f->height);
  r.bottom = std::min(regBottom_, f->height);
  if (r.right <= r.left || r.bottom <= r.top) r = fullRegion(*f);
  return r;
}

uint32_t Channel::slotNeeds() const {
  uint32_t needs = 0;
  for (const Slot& s : slots) {
    // Just the low byte of the drawing type selects the counts, and for histograms a flag bit
    // chooses between RGB and YCbCr. Types without a case here add no work.
    switch (s.drawType & 0xFF) {
      case 2:
        needs |= kNeedVector;
        break;
      case 3:
      case 5:
        needs |= kNeedWaveY | kNeedWaveCbCr;
        break;
      case 4:
        needs |= kNeedWaveRGB;
        break;
      case 6:
        needs |= (s.flags & 0x40000000u) ? kNeedHistRGB : kNeedHistYCbCr;
        break;
      case 7:
        needs |= kNeedChroma;
        break;
      default:
        break;
    }
  }
  return needs;
}

// Returns the counts for the shown frame, computing them if frame, width, generation or needs call
// for it. The reference is to a shared member that the next call may refill, so it is to be used
// under the mutex. Without a frame the last counts come back as they are.
const ScopeData& Channel::scopesFor(uint32_t needs) {
  FramePtr f = shown();
  if (!f) return scopes_;
  // Every accumulator any open tile needs is filled in one pass per frame.
  needs |= slotNeeds();
  if (scopes_.frameNumber != f->number || (scopeNeeds_ & needs) != needs || scopes_.width != f->width ||
      scopesGeneration_ != generation_) {
    scopeNeeds_ = needs;
    scopesGeneration_ = generation_;
    computeScopes(*f, region(), needs, scopes_, &ScopePool::shared());
    countScopePass();
  }
  return scopes_;
}

void Channel::feedAudio(const std::vector<float>& audio, uint32_t channels) {
  // The buffer is interleaved, so its size divided by the channel count gives the sample frames.
  // The test for zero channels also guards that division.
  if (loudness_ && channels) loudness_->feed(audio.data(), audio.size() / channels, channels);
}

long Channel::storedValue(uint32_t id) {
  std::lock_guard<std::mutex> g(mutex);
  auto it = values_.find(id);
  if (it == values_.end()) return settings_->stored(id);
  // Going through a signed 32-bit value turns a stored kNone into -1, the same answer the settings
  // give for an id without a position.
  return static_cast<long>(static_cast<int32_t>(it->second.position));
}

// Fills info if one is given and returns the frame number cut to 31 bits, which keeps it from
// turning negative where long has 32 bits. Without a frame the record is zeroed and the result is
// 0.
long Channel::frameInfo(FRAME_INFO* info) {
  std::lock_guard<std::mutex> g(mutex);
  update();
  FramePtr f = shown();
  if (info) memset(info, 0, sizeof(*info));
  if (!f) return 0;
  if (info) {
    info->frame = static_cast<uint32_t>(f->number);
    info->ltc = f->ltc;
    info->ltcUb = f->ltcUb;
    info->vitc = f->vitc;
    info->vitcUb = f->vitcUb;
    // The picture moves at normal speed while the input is taken in, else it stands.
    info->speed = (freezeType_ || state_ != AVSTATE_MONITOR) ? 0 : MEDIACMD_SPEED_NORMAL;
    info->tcType = f->tcType;
    info->timeMs = f->timeMs;
    info->width = f->width;
    info->height = f->height;
    info->rate = f->rate;
    info->scale = f->scale;
    info->signalFormat = f->format;
    info->frozen = freezeType_ ? 1 : 0;
  }
  return static_cast<long>(f->number & 0x7FFFFFFF);
}

long Channel::status() {
  std::lock_guard<std::mutex> g(mutex);
  return state_;
}

namespace {

constexpr uint32_t kFourccV210 = 0x76323130;  // 10-bit 4:2:2, 6 pixels in 16 bytes
constexpr uint32_t kAudioBits = 24;
constexpr uint32_t kSampleRate = 48000;

void putName(char (&to)[QEL_INFO_NAME_SIZE], const char* name) {
  memset(to, 0, sizeof(to));
  // The buffer is zeroed first and one byte is left out of the copy, so a name that is too long is
  // cut and still terminated.
  strncpy(to, name, sizeof(to) - 1);
}

void describeWave(WAVEFORMATEX& w, uint32_t channels) {
  w.wFormatTag = 1;
  w.nChannels = static_cast<uint16_t>(channels);
  w.nSamplesPerSec = kSampleRate;
  w.wBitsPerSample = kAudioBits;
  // Two channels of 24 bits make a block of 6 bytes, and 48000 of those a second make 288000
  // bytes. Format tag 1 is plain PCM.
  w.nBlockAlign = static_cast<uint16_t>(channels * kAudioBits / 8);
  w.nAvgBytesPerSec = kSampleRate * w.nBlockAlign;
}

}  // namespace

// What the caller set stays, the picture's own words are the channel's.
void describeVideo(QELVIDEO& v, const QELVIDEO& kept, uint32_t width, uint32_t height, uint32_t rate,
                   uint32_t scale, uint32_t interlaced, const char* driver) {
  v = kept;
  // Codec data the caller put behind the 40-byte bitmap header keeps its length, up to the room
  // the record has. The header size is then rebuilt from the two parts.
  const uint32_t codecBytes = v.bmi.biSize > 40 ? std::min(v.bmi.biSize - 40, QEL_CODEC_DATA_MAX) : 0;
  v.bmi.biSize = 40 + codecBytes;
  v.bmi.biWidth = static_cast<int32_t>(width);
  v.bmi.biHeight = static_cast<int32_t>(height);
  v.bmi.biPlanes = 1;
  v.bmi.biBitCount = 10;
  v.bmi.biCompression = v.fourcc = kFourccV210;
  v.rowBytes = (width + 47) / 48 * 128;
  v.bmi.biSizeImage = v.rowBytes * height;
  v.rate = rate;
  v.scale = scale;
  v.frameCount = 0;
  v.frameType = interlaced ? QEL_FRAME_INTERLACED : QEL_FRAME_PROGRESSIVE;
  // The product is formed in 64 bits and capped on the way back to 32. A 1920 by 1080 picture is
  // 5529600 bytes, and rate 25 over scale 1 gives 138240000 a second. A scale of 0 yields 0 and
  // avoids the division.
  const uint64_t perSecond = scale ? uint64_t(v.bmi.biSizeImage) * rate / scale : 0;
  v.dataRate = static_cast<uint32_t>(std::min<uint64_t>(perSecond, UINT32_MAX));
  v.sourceKind = QEL_KIND_VIDEO;
  putName(v.name, driver);
}

void describeAudio(QELAUDIO& a, const QELAUDIO& kept, uint32_t channels, const char* driver) {
  a = kept;
  const uint16_t extra = std::min<uint16_t>(a.wfx.cbSize, QEL_CODEC_DATA_MAX);
  describeWave(a.wfx, channels);
  a.wfx.cbSize = extra;
  describeWave(a.channelWfx, 1);
  a.channelWfx.cbSize = 0;
  a.fourcc = a.wfx.wFormatTag;
  // Rate over scale gives sample frames per second: for two channels 288000 / 6 is 48000.
  a.scale = a.wfx.nBlockAlign;
  a.rate = a.wfx.nAvgBytesPerSec;
  a.halfRate = a.rate / 2;
  a.sourceKind = QEL_KIND_AUDIO;
  a.frameCount = 0;
  putName(a.name, driver);
}

int Channel::videoInfo(QELVIDEO* info) {
  if (!info) return -1;
  std::lock_guard<std::mutex> g(mutex);
  update();
  uint32_t width, height, rate, scale, interlaced;
  const VIDSIGNALFORMAT* fmt = vidSignalFormatInfo(systemFormat());
  // The live frame is used even during a freeze, since this describes the input and not the shown
  // picture. With no frame the format table supplies the sizes, and without an entry there the
  // call fails.
  if (FramePtr f = live_) {
    width = f->width;
    height = f->height;
    rate = f->rate;
    scale = f->scale;
    interlaced = f->interlaced;
  } else if (fmt) {
    width = fmt->width;
    height = fmt->height;
    rate = fmt->rate;
    scale = fmt->scale;
    interlaced = fmt->interlaced;
  } else {
    return -1;
  }
  describeVideo(*info, keptVideo_, width, height, rate, scale, interlaced, source_->driverName());
  return 0;
}

int Channel::audioInfo(QELAUDIO* info) {
  if (!info) return -1;
  std::lock_guard<std::mutex> g(mutex);
  if (!source_) return -1;
  describeAudio(*info, keptAudio_, source_->audioChannels(), source_->driverName());
  return 0;
}

// What is kept here is the base that describeVideo starts from, so the caller's own fields come
// back in the next videoInfo, with the picture's words written over them.
void Channel::keepInfo(const QELVIDEO& info) {
  std::lock_guard<std::mutex> g(mutex);
  keptVideo_ = info;
}

void Channel::keepInfo(const QELAUDIO& info) {
  std::lock_guard<std::mutex> g(mutex);
  keptAudio_ = info;
}

void Channel::keepInfo(const QELTCINFO& info) {
  std::lock_guard<std::mutex> g(mutex);
  keptTc_.keep(info);
}

int Channel::tcInfo(QELTCINFO* info) {
  std::lock_guard<std::mutex> g(mutex);
  return keptTc_.get(info);
}

// Entry point for commands: 1 means done and -1 refused or unknown. Answers are written into the
// caller's record, so request fields may be overwritten by the time it returns.
long Channel::execute(MEDIACMD* rec) {
  std::unique_lock<std::mutex> g(mutex);
  update();
  const uint32_t id = rec->cmdalt;
  // fillTexture is handed the lock itself because imageFor, which may have to wait, needs one it
  // can release. The other commands run with the mutex held throughout.
  if (rec->command == ctSetValue && id == kValTexture) return fillTexture(*this, rec, g);
  switch (rec->command) {
    case ctGetValue:
      return getValue(rec, id);
    case ctSetValue:
      return setValue(rec, id);
    case ctRecord:
      state_ = AVSTATE_RECORD;
      return 1;
    case ctRecStop:
      state_ = AVSTATE_MONITOR;
      // The update at the top of this method still ran in the recording state, which holds the
      // picture. Running it again lets the reply already stand on the current input.
      update();
      return 1;
    case ctValueSupported:
      rec->position = supports(id) ? 1 : 0;
      return 1;
    case ctGetState:
      return transportState(rec);
    case ctStop:
    // Stop and pause are accepted but change nothing here; freezing goes through its own value id.
    case ctPause:
      return 1;
    default:
      return -1;
  }
}

bool Channel::supports(uint32_t id) const {
  switch (id) {
    case kValTcType:
    case kValInputFormat:
    case kValSystemFormat:
    case kValLineGeometry:
    case kValActiveLines:
    case kValActiveWidth:
    case kValActiveRegion:
    case kValFreeze:
    case kValLastFrameMs:
    case kValLtc:
    case kValVitc:
    case kValRp188:
    case kValRp215:
    case kValInk:
    case kValAfd:
    case kValCaptions:
    case kValVpid:
    case kValReference:
    case kValDraw:
    case kValTileState:
    case kValFrameData:
    case kValCapture:
    case kValAudioLevels:
    case kValTileSwitch:
    case kValQuality:
    case kValDisplayMode:
    case kValTexture:
    case kValCanvas:
    case kValIpFlow:
      return true;
    default:
      // An id set through the generic store is found in values_ from then on, so it counts as
      // supported after its first set.
      return settings_->handles(id) || values_.count(id) != 0;
  }
}

// Ids are tried in a fixed order: the flow value, the board settings, the cases below, and last
// the generic store. An id the settings answer never reaches a case here.
long Channel::getValue(MEDIACMD* rec, uint32_t id) {
  FramePtr f = shown();
  const VIDSIGNALFORMAT* sys = vidSignalFormatInfo(systemFormat());
  if (id == kValIpFlow) return ipFlows_.get(rec);
  long handled;
  if (settings_->get(rec, id, handled)) return handled;
  switch (id) {
    case kValTcType:
      rec->position = f ? f->tcType : (sys ? sys->tcType : 2);
      return 1;
    case kValInputFormat: {
      // This reports the format that is coming in, so it reads the live frame even while a frozen
      // one is shown.
      uint32_t fmt = live_ ? live_->format : VIDSIGNAL_UNKNOWN;
      if (fmt == VIDSIGNAL_UNKNOWN) {
        rec->position = kNone;
        return 1;
      }
      char name[32];
      vidSignalFormatToStr20(fmt, name, sizeof(name));
      rec->position = fmt;
      putText(rec, name);
      return 1;
    }
    case kValSystemFormat: {
      char name[32];
      vidSignalFormatToStr20(systemFormat(), name, sizeof(name));
      rec->position = systemFormat();
      rec->start = formatOffer(source_ && source_->switchesFormat(), systemFormat());
      putText(rec, name);
      return 1;
    }
    case kValLineGeometry: {
      const VIDSIGNALFORMAT* fmt = vidSignalFormatInfo(f ? f->format : systemFormat());
      uint32_t h = f ? f->height : (fmt ? fmt->height : 0);
      bool il = f ? f->interlaced != 0 : (fmt && fmt->interlaced);
      // Lines are counted from 0; an interlaced frame's second field starts half way.
      rec->start = 0;
      // With 1080 interlaced lines the second field is reported at 540. Progressive pictures
      // report 0.
      rec->end = il ? h / 2 : 0;
      rec->videoMask = il ? 0x100 : 0;
      rec->position = 0;
      return 1;
    }
    // The picture's own size, whatever region is in effect: the callers clamp their
    // region fields to it. 701 answers the largest X in position and the width in start.
    case kValActiveLines:
      rec->start = f ? f->height : kNone;
      rec->position = f ? f->height : kNone;
      return 1;
    case kValActiveWidth:
      rec->start = f ? f->width : kNone;
      rec->position = f && f->width ? f->width - 1 : kNone;
      return 1;
    case kValActiveRegion:
      putRegion(rec, region());
      return 1;
    case kValFreeze:
      rec->position = freezeType_;
      rec->start = freezeType_;
      return 1;
    case kValLastFrameMs:
      rec->position = lastFrameMs_;
      return 1;
    case kValLtc:
    case kValVitc:
      if (!f) {
        rec->position = kNone;
        return 1;
      }
      rec->position = id == kValLtc ? f->ltc : f->vitc;
      rec->start = id == kValLtc ? f->ltcUb : f->vitcUb;
      rec->end = f->tcType;
      return 1;
    case kValRp188:
    case kValRp215:
      // The test board carries no ancillary timecode.
      rec->position = kNone;
      rec->videoMask = kNone;
      rec->speed = 0;
      return 1;
    case kValInk:
      rec->speed = 0;
      return 1;
    case kValAfd:
      rec->position = 0;
      return 1;
    case kValCaptions:
      rec->position = 0;
      rec->start = 0;
      return 1;
    case kValVpid:
      rec->position = kNone;
      return 1;
    case kValReference:
      rec->start = 1;  // free running
      rec->position = kNone;
      return 1;
    case kValDraw:
      return draw(rec, false);
    case kValTileState:
      return tileState(rec);
    case kValFrameData:
      return frameData(rec);
    case kValCapture:
      return capture(rec);
    case kValAudioLevels:
      return audioLevels(rec);
    case kValTileSwitch: {
      // A slot is chosen only if the record carries the masks flag and a valid slot number. Any
      // other request is answered from the settings of the whole picture.
      const Slot& s = (has(rec, cmdflagMasks) && rec->infoMask < kSlots) ? slots[rec->infoMask] : whole;
      rec->position = s.hold;
      return 1;
    }
    case kValQuality: {
      const Slot& s = (has(rec, cmdflagMasks) && rec->infoMask < kSlots) ? slots[rec->infoMask] : whole;
      rec->position = s.quality;
      rec->start = s.gratBrightness;
      return 1;
    }
    case kValDisplayMode:
      rec->position = displayMode;
      return 1;
    default:
      break;
  }
  auto it = values_.find(id);
  if (it == values_.end()) {
    // An id nobody knows is told both ways: the position is kNone and the result is -1.
    rec->position = kNone;
    return -1;
  }
  const Stored& v = it->second;
  rec->position = v.position;
  rec->start = v.start;
  rec->end = v.end;
  if (v.hasText) putText(rec, v.text);
  return 1;
}

void Channel::storeGeneric(const MEDIACMD* rec, uint32_t id) {
  storeRecord(values_[id], rec);
}

// Tries the places in the same order as getValue, so a value is set where it will later be read.
long Channel::setValue(MEDIACMD* rec, uint32_t id) {
  if (id == kValIpFlow) return ipFlows_.set(rec);
  long handled;
  if (settings_->set(rec, id, handled)) return handled;
  switch (id) {
    case kValSystemFormat:
      // The source has to accept the format before anything is stored, so a refused switch leaves
      // region, freeze and kept format as they were.
      if (!source_ || !source_->setFormat(rec->position)) return -1;
      storeGeneric(rec, id);
      settings_->keepFormat(rec);
      // Region and held picture belong to the old picture size and are dropped. The higher
      // generation makes images drawn before the switch count as stale even where frame numbers
      // match.
      regLeft_ = regTop_ = 0;
      regRight_ = regBottom_ = kNone;
      held_.reset();
      freezeType_ = 0;
      ++generation_;
      update();
      return 1;
    case kValFreeze: {
      // The freeze type may come in either field, position first. Neither given means 0, which
      // lets the picture run again.
      uint32_t type = rec->position != kNone ? rec->position : rec->start;
      if (type == kNone) type = 0;
      ++generation_;
      if (type == 0) {
        freezeType_ = 0;
        held_.reset();
      } else {
        // The picture is taken when the freeze begins. Changing from one type to another keeps the
        // same held frame, which may also be a loaded still.
        if (!freezeType_ && !held_) held_ = live_;
        freezeType_ = type;
      }
      return 1;
    }
    case kValActiveRegion: {
      // A position without an end marks this form. Corners X1 1919 and X2 0 give left 0 and right
      // 1920, as the stored edge is exclusive. kNone is passed on as it is, because adding 1 would
      // wrap it to 0.
      if (rec->position != kNone && rec->end == kNone) {
        // The setup window's form: corners X1, Y1, X2, Y2 in the video mask, position,
        // audio mask and start, all inclusive and in either order.
        const uint32_t x1 = rec->videoMask, x2 = rec->audioMask, y1 = rec->position, y2 = rec->start;
        regLeft_ = std::min(x1, x2);
        regRight_ = std::max(x1, x2) == kNone ? kNone : std::max(x1, x2) + 1;
        regTop_ = std::min(y1, y2);
        regBottom_ = std::max(y1, y2) == kNone ? kNone : std::max(y1, y2) + 1;
      } else {
        regLeft_ = rec->videoMask == kNone ? 0 : rec->videoMask;
        regRight_ = rec->audioMask;
        regTop_ = rec->start == kNone ? 0 : rec->start;
        regBottom_ = rec->end;
      }
      ++generation_;
      // The region in effect goes back in the record.
      putRegion(rec, region());
      return 1;
    }
    case kValDraw:
      return draw(rec, true);
    case kValQuality: {
      auto apply = [rec](Slot& s) {
        // Fields that are not given leave the slot's value alone, so quality and brightness can be
        // set independently. Without a valid slot number the change goes to the slots and the
        // whole picture together.
        if (rec->position != kNone) s.quality = rec->position;
        if (rec->start != kNone) s.gratBrightness = std::min<uint32_t>(rec->start, 100);
      };
      if (has(rec, cmdflagMasks) && rec->infoMask < kSlots) {
        apply(slots[rec->infoMask]);
      } else {
        for (Slot& s : slots) apply(s);
        apply(whole);
      }
      return 1;
    }
    case kValTileSwitch: {
      uint32_t v = rec->position == kNone ? 0 : rec->position;
      if (has(rec, cmdflagMasks) && rec->infoMask < kSlots) {
        slots[rec->infoMask].hold = v;
      } else {
        for (Slot& s : slots) s.hold = v;
        whole.hold = v;
      }
      return 1;
    }
    case kValDisplayMode:
      displayMode = rec->position == kNone ? 0 : rec->position;
      return 1;
    case kValCanvas: {
      // The 64-bit handle comes in two halves, the upper one in the signed speed field. The cast
      // to unsigned keeps a negative half from spreading ones upward. Speed 0x7F and position
      // 0x12345678 give 0x7F12345678. A start other than 1 clears the canvas.
      uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(rec->speed)) << 32) | rec->position;
      canvas_ = rec->start == 1 ? reinterpret_cast<void*>(static_cast<uintptr_t>(h)) : nullptr;
      return 1;
    }
    case kValCapture:
      return stillLoad(rec);
    case kValAudioScale:
    case kValSurround: {
      storeGeneric(rec, id);
      // The meter is configured from both values together, so a change to either reads the other
      // back from the store. The record is stored first for that reason. A scale kind outside 1 to
      // 3 counts as 1.
      const Stored& scale = values_[kValAudioScale];
      uint32_t kind = (scale.start >= 1 && scale.start <= 3) ? scale.start : 1;
      uint32_t surround = values_[kValSurround].position;
      loudness_->configure(kind, surround == kNone ? 0 : surround);
      return 1;
    }
    case kValReopen:
      storeGeneric(rec, id);
      return 1;
    default:
      if (rec->command == ctSetValue &&
          (id == kValInputFormat || id == kValLastFrameMs || id == kValActiveLines ||
           id == kValActiveWidth || id == kValTileState || id == kValFrameData || id == kValLineGeometry))
        return -1;  // answers of the layer, not settings
      storeGeneric(rec, id);
      return 1;
  }
}

// Reads or changes how one slot, or the whole picture, is drawn. A change needs both the field's
// flag and a value other than kNone, so a record can alter one field and leave the rest.
long Channel::draw(MEDIACMD* rec, bool set) {
  const bool perSlot = has(rec, cmdflagMasks) && rec->infoMask < kSlots;
  Slot& s = perSlot ? slots[rec->infoMask] : whole;
  if (!set) {
    rec->position = s.drawType;
    rec->start = s.flags;
    rec->end = s.intensity;
    return 1;
  }
  if (has(rec, cmdflagPosAbs) && rec->position != kNone) s.drawType = rec->position;
  if (has(rec, cmdflagStartAbs) && rec->start != kNone) s.flags = rec->start & ~0x800000u;
  if (has(rec, cmdflagEndAbs) && rec->end != kNone) s.intensity = rec->end;
  // Position and size are packed as two 16-bit halves: a video mask of 0x00640032 means x 100 and
  // y 50. Two zero masks leave the place unchanged.
  if (perSlot && (rec->videoMask || rec->audioMask)) {
    s.x = rec->videoMask >> 16;
    s.y = rec->videoMask & 0xFFFF;
    s.w = rec->audioMask >> 16;
    s.h = rec->audioMask & 0xFFFF;
  }
  // No frame has this number, so the slot no longer counts as filled after a change.
  s.filledFrame = UINT64_MAX;
  return 1;
}

// The state record of the board: its transport state in the command, its speed and the
// shown frame's timecode as a frame count in the position, with speed given and the
// position absolute, and no clip. The board plays its input while it monitors it; a
// frozen picture is paused; without a frame it is stopped.
long Channel::transportState(MEDIACMD* rec) {
  FramePtr f = shown();
  uint32_t command = ctStop;
  // Recording outranks a freeze, so a frozen picture during recording still reports record.
  // Without a frame the answer is stop whatever the state.
  if (f && state_ == AVSTATE_RECORD)
    command = ctRecord;
  else if (f)
    command = freezeType_ ? ctPause : ctPlay;
  rec->command = command;
  rec->speed = command == ctPlay ? MEDIACMD_SPEED_NORMAL : 0;
  rec->position = f ? f->ltc : 0;
  rec->start = 0;
  rec->end = 0;
  rec->flags = cmdflagSpeed | cmdflagPosAbs;
  if (mediaCmdSize(rec) >= MEDIACMD_CLIPID_SIZE) mediaCmdSetClipId(rec, "");
  return 1;
}

long Channel::tileState(MEDIACMD* rec) {
  // The position brings the tile number and carries the drawing type back, so the number is read
  // before the field is written.
  const uint32_t quad = rec->position;
  if (quad >= kSlots) {
    rec->position = kNone;
    return -1;
  }
  Slot& s = slots[quad];
  const uint32_t w = rec->start, h = rec->end;
  // A size of zero or above 16384 is ignored and the tile keeps its last one. The graticule text
  // below needs a valid size as well, as its marks are laid out for it.
  if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    s.tileW = w;  // the images of this tile are drawn at its size
    s.tileH = h;
  }
  rec->position = s.drawType;
  rec->start = s.flags;
  rec->speed = static_cast<int32_t>(s.gratBrightness);
  rec->videoMask = texturePixelType(s.drawType);
  if (has(rec, cmdflagStrings) && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    const uint32_t size = mediaCmdSize(rec);
    if (size > MEDIACMD_HEADER_SIZE)
      buildGraticule(s.drawType, s.flags, w, h, rec->data, size - MEDIACMD_HEADER_SIZE);
  }
  return 1;
}

long Channel::frameData(MEDIACMD* rec) {
  FramePtr f = shown();
  if (!f || f->width == 0) return -1;
  const uint32_t size = mediaCmdSize(rec);
  // Room is counted in 16-bit words behind the header. Copying stops before a line that would not
  // fit, so the answer holds complete runs of count words.
  const size_t roomWords = size > MEDIACMD_HEADER_SIZE ? (size - MEDIACMD_HEADER_SIZE) / 2 : 0;
  const uint32_t lineWords = f->width * 2;
  uint32_t count = rec->infoMask == kNone ? 32 : rec->infoMask;
  // A request as wide as the frame asks for whole lines.
  if (count >= f->width) count = lineWords;
  const uint32_t startPixel = rec->position == kNone ? 0 : rec->position;
  const uint32_t first = rec->start == kNone ? 0 : rec->start;
  const uint32_t last = rec->end == kNone ? first + 32 : rec->end;
  const bool anc = has(rec, 0x200000);
  uint16_t* out = reinterpret_cast<uint16_t*>(rec->data);
  size_t at = 0;
  for (uint32_t line = first; line < last && count && at + count <= roomWords; ++line) {
    for (uint32_t k = 0; k < count; ++k) {
      // Words run Cb0, Y0, Cr0, Y1 along the line, so start pixel 1 begins at word 2, which is
      // Cr0. Places beyond the line's end or below the last line read as 0, as does a request with
      // the ancillary flag.
      uint64_t word = static_cast<uint64_t>(startPixel) * 2 + k;
      uint16_t v = 0;
      if (!anc && line < f->height && word < lineWords) {
        const size_t row = static_cast<size_t>(line);
        switch (word & 3) {
          case 0:
            v = f->cb[row * (f->width / 2) + word / 4];
            break;
          case 2:
            v = f->cr[row * (f->width / 2) + word / 4];
            break;
          default:
            v = f->y[row * f->width + word / 2];
            break;
        }
      }
      memcpy(out + at + k, &v, 2);
    }
    at += count;
  }
  rec->speed = static_cast<int32_t>(f->width * 4);  // bytes of one line of samples
  rec->audioMask = 1;                               // Cb Y Cr Y
  rec->videoMask = startPixel;
  return 1;
}

long Channel::audioLevels(MEDIACMD* rec) {
  // The meters follow the input, so they read the live frame and keep moving while the picture is
  // frozen.
  FramePtr f = live_;
  if (has(rec, cmdflagSpeed)) {
    // Loudness meter number in the speed field.
    uint32_t g = static_cast<uint32_t>(rec->speed);
    if (g >= kMeters) {
      rec->position = kNone;
      return -1;
    }
    rec->position = loudness_->value(g);
    return 1;
  }
  if (!f || f->channels == 0 || f->audio.empty()) {
    rec->start = rec->end = kNone;
    return 1;
  }
  // The lowest channel pair named in the audio mask.
  uint32_t mask = rec->audioMask, pair = 0;
  while (pair < 16 && !(mask & (3u << (2 * pair)))) ++pair;
  // A mask of 0x30 selects pair 2, channels 4 and 5, and one bit of a pair is enough to select it.
  // An empty mask runs to 16 and, like a pair the source does not have, is answered with kNone.
  const uint32_t left = pair * 2, right = left + 1, chans = f->channels;
  if (pair >= 16 || right >= chans) {
    rec->start = rec->end = kNone;
    return 1;
  }
  const size_t frames = f->audio.size() / chans;
  double sl = 0, sr = 0, pl = 0, pr = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double a = f->audio[i * chans + left], b = f->audio[i * chans + right];
    sl += a * a;
    sr += b * b;
    pl = std::max(pl, std::abs(a));
    pr = std::max(pr, std::abs(b));
  }
  const double rl = frames ? std::sqrt(sl / frames) : 0, rr = frames ? std::sqrt(sr / frames) : 0;
  // Start carries the RMS levels over this frame's samples and end the peaks, left in the low half
  // and right in the high half. A constant full-scale signal gives 65535 in both.
  rec->start = levelWord(rl) | (levelWord(rr) << 16);
  rec->end = levelWord(pl) | (levelWord(pr) << 16);
  // While the meters show loudness (value 232 position 1), a pair's level word carries
  // the loudness of the meter of that number in both halves; the peaks stay levels.
  auto scale = values_.find(kValAudioScale);
  if (scale != values_.end() && scale->second.position == 1 && pair < kMeters) {
    const uint32_t loudness = loudness_->value(pair) & 0xFFFF;
    rec->start = loudness | (loudness << 16);
  }
  return 1;
}

long Channel::capture(MEDIACMD* rec) {
  FramePtr f = shown();
  if (!f) return -1;
  char kind[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(rec, kind);
  const std::string path = getText(rec, MEDIACMD_NAMES_OFFSET);
  // A position up to 100 is the JPEG quality, and anything above asks for the raw form. The kind
  // in the clip id has to agree, so a request that mixes the two is refused before a file is
  // touched.
  const bool jpeg = rec->position <= 100;
  if ((jpeg && strcmp(kind, "JPG") != 0) || (!jpeg && strcmp(kind, "v210") != 0)) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r", "capture refused: kind and size disagree");
    return -1;
  }
  return writeCapture(*f, jpeg, rec->position, path) == 0 ? 1 : -1;
}

long Channel::stillLoad(MEDIACMD* rec) {
  if (has(rec, cmdflagFromQuery)) {
    // A query from the network never makes the layer read a file.
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(hwboard): %s\n\r", "still load from a network query refused");
    return -1;
  }
  // The live frame sets the size and timing of the still, so a still cannot be loaded before there
  // is input.
  FramePtr like = live_;
  if (!like) return -1;
  FramePtr still = loadStill(getText(rec), *like);
  if (!still) return -1;
  held_ = still;
  // The still carries the number of the live frame it was modelled on, so the generation alone
  // tells the tiles that their images are out of date.
  ++generation_;
  // shown() returns the held frame only while a freeze type is set. A freeze already in effect
  // keeps its type and just changes its picture.
  if (!freezeType_) freezeType_ = 3;
  return 1;
}

}  // namespace hwb
