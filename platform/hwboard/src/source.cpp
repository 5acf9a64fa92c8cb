#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "errlog.h"
#include "ymcfg.h"
#include "hwb_internal.h"
#include "qelutil_signal.h"
#include "scopelink_source.h"

namespace hwb {
namespace {

constexpr uint32_t kAudioChannels = 16;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMaxCatchUpFrames = 60;  // audio made up after a long pause

// Bars and the black band are the same in every frame of a format: made once per
// format and shared by the boards that show it, freed when none does (a 2160-line
// background is some 35 MB).
FramePtr backgroundFor(const VIDSIGNALFORMAT& fmt) {
  static std::mutex m;
  static std::map<uint32_t, std::weak_ptr<const Frame>> cache;
  std::lock_guard<std::mutex> g(m);
  FramePtr slot = cache[fmt.format].lock();
  if (!slot) {
    Frame b;
    b.allocate(fmt.width, fmt.height);
    b.rate = fmt.rate;
    b.scale = fmt.scale;
    b.format = fmt.format;
    b.interlaced = fmt.interlaced;
    renderTestPattern(b, 0);
    const size_t bandStart = static_cast<size_t>(fmt.height * 3 / 4) * b.width;
    std::fill(b.y.begin() + bandStart, b.y.end(), static_cast<uint16_t>(64));  // without the box
    slot = std::make_shared<const Frame>(std::move(b));
    cache[fmt.format] = slot;
  }
  return slot;
}

// Frames the board handed out come back here when their last holder lets go; a kept
// buffer already holds the pattern, so the next frame moves its box instead of copying
// the whole background. Buffers of an earlier format are freed.
class FrameRecycler : public std::enable_shared_from_this<FrameRecycler> {
 public:
  static constexpr size_t kKept = 4;

  // A kept buffer of the current background, or null.
  std::unique_ptr<Frame> take() {
    std::lock_guard<std::mutex> g(m_);
    if (free_.empty()) return nullptr;
    std::unique_ptr<Frame> f = std::move(free_.back());
    free_.pop_back();
    return f;
  }

  // The frame as the board hands it out: it comes back here at its end.
  FramePtr share(std::unique_ptr<Frame> f) {
    uint64_t generation;
    {
      std::lock_guard<std::mutex> g(m_);
      generation = generation_;
    }
    std::weak_ptr<FrameRecycler> home = shared_from_this();
    return FramePtr(f.release(), [home, generation](const Frame* done) {
      std::unique_ptr<Frame> frame(const_cast<Frame*>(done));
      if (auto r = home.lock()) r->giveBack(std::move(frame), generation);
    });
  }

  // A new background: the kept buffers and those still out are of no further use.
  void newBackground() {
    std::vector<std::unique_ptr<Frame>> old;
    std::lock_guard<std::mutex> g(m_);
    ++generation_;
    old.swap(free_);
  }

 private:
  void giveBack(std::unique_ptr<Frame> f, uint64_t generation) {
    std::lock_guard<std::mutex> g(m_);
    if (generation == generation_ && free_.size() < kKept) free_.push_back(std::move(f));
  }

  std::mutex m_;
  uint64_t generation_ = 0;
  std::vector<std::unique_ptr<Frame>> free_;
};

// Colour bars with a moving box, a 1 kHz tone at -20 dBFS on every audio channel and
// timecode that starts at 01:00:00:00 and runs with the frames.
class TestBoard : public Source {
 public:
  explicit TestBoard(uint32_t format) { setFormat(format); }

  bool setFormat(uint32_t format) override {
    const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format);
    if (!f) return false;
    fmt_ = *f;
    background_.reset();
    recycler_->newBackground();
    started_ = false;  // the next poll restarts the frame clock; numbering goes on
    return true;
  }

  uint32_t format() const override { return fmt_.format; }
  bool switchesFormat() const override { return true; }
  const char* driverName() const override { return "HwBoard:TestPattern"; }

  FramePtr poll(uint32_t now, std::vector<float>& audio) override {
    if (!started_) {
      started_ = true;
      t0_ = now;
      base_ = next_;
      last_ = UINT64_MAX;
    }
    const uint64_t elapsed = static_cast<uint32_t>(now - t0_);
    const uint64_t n = elapsed * fmt_.rate / (static_cast<uint64_t>(fmt_.scale) * 1000);
    if (n == last_ && frame_) return frame_;
    // Audio of every frame since the last poll (a bounded catch-up).
    uint64_t first = (last_ == UINT64_MAX) ? n : last_ + 1;
    if (n - first > kMaxCatchUpFrames) first = n - kMaxCatchUpFrames;
    for (uint64_t k = first; k <= n; ++k) appendAudio(base_ + k, audio);
    last_ = n;
    next_ = base_ + n + 1;

    if (!background_) background_ = backgroundFor(fmt_);
    std::unique_ptr<Frame> f = recycler_->take();
    if (f) {
      eraseTestBox(*f, *background_);
      f->audio.clear();
    } else {
      f = std::make_unique<Frame>(*background_);
    }
    drawTestBox(*f, base_ + n);
    f->timeMs = t0_ + static_cast<uint32_t>(n * fmt_.scale * 1000 / fmt_.rate);
    const uint32_t hour = static_cast<uint32_t>(3600.0 * fmt_.rate / fmt_.scale + 0.5);
    f->ltc = f->vitc = hour + static_cast<uint32_t>(base_ + n);
    f->ltcUb = f->vitcUb = 0;
    f->tcType = fmt_.tcType;
    f->sampleRate = kSampleRate;
    f->channels = kAudioChannels;
    appendAudio(base_ + n, f->audio);
    frame_ = recycler_->share(std::move(f));
    return frame_;
  }

 private:
  uint64_t samplesBefore(uint64_t frame) const { return frame * kSampleRate * fmt_.scale / fmt_.rate; }

  void appendAudio(uint64_t frame, std::vector<float>& out) const {
    const uint64_t s0 = samplesBefore(frame), s1 = samplesBefore(frame + 1);
    const float amp = 0.1f;  // -20 dBFS peak
    size_t at = out.size();
    out.resize(at + (s1 - s0) * kAudioChannels);
    for (uint64_t s = s0; s < s1; ++s) {
      const float v = amp * static_cast<float>(sin(2.0 * M_PI * static_cast<double>(s % 48) / 48.0));
      for (uint32_t c = 0; c < kAudioChannels; ++c) out[at++] = v;
    }
  }

  VIDSIGNALFORMAT fmt_{};
  bool started_ = false;
  uint32_t t0_ = 0;
  uint64_t base_ = 0, next_ = 0, last_ = UINT64_MAX;
  FramePtr frame_;
  FramePtr background_;
  std::shared_ptr<FrameRecycler> recycler_ = std::make_shared<FrameRecycler>();
};

}  // namespace

uint32_t configuredFormat(uint32_t channel) {
  char key[32];
  snprintf(key, sizeof(key), "QEL\\Internal%u", channel);
  uint32_t format = VIDSIGNAL_UNKNOWN;
  if (ymCFGValueDword(-1, key, "SignalFormat", &format, 0) != 0 || !vidSignalFormatInfo(format))
    return VIDSIGNAL_UNKNOWN;
  return format;
}

std::unique_ptr<Source> makeTestBoard(uint32_t format) {
  if (!vidSignalFormatInfo(format)) format = kDefaultFormat;
  return std::make_unique<TestBoard>(format);
}

// Scope link segments of the host plug-ins are read here; a name with nothing behind it
// (no segment, or a network source, which has no reader here) fails the open.
std::unique_ptr<Source> openNamedSource(const std::string& name) {
  if (testServesName(name)) return makeTestBoard(0);
  if (isScopeLinkName(name)) {
    if (auto link = openScopeLink(name)) return link;
  }
  ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(hwboard): %s\n\r", ("no source behind \"" + name + "\"").c_str());
  return nullptr;
}

}  // namespace hwb
