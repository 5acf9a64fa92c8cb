/*
 * Keeps a process-wide table of made-up live inputs, keyed by locator, and generates frames for a
 * source opened on one of them. Opening copies the entry's spec, so pictures, silence and
 * descriptions need neither the lock nor the table afterwards. Commands for value 20000 look the
 * locator up again under the lock, so they see figures scripted later and fail once the locator is
 * withdrawn. The targets they record are read back by the test through the same table.
 */
#include "livesource.h"

#include <string.h>

#include <map>

#include "mediainfo.h"

namespace mediaio {

namespace {

// describe() announces this rate and samplesOf() counts with it, so the two stay in agreement.
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMaxSide = 8192;

struct Served {
  MF_LIVESPEC spec;
  std::deque<MF_LIVEFIGURES> figures;  // the front answers; the last stays
  std::vector<uint32_t> drops;         // SetValue 20000 targets, in order
};

// Guards g_live and the queues inside its entries; a reference to an entry is used only while this
// is held.
std::mutex g_liveLock;
std::map<std::string, Served> g_live;

}  // namespace

std::unique_ptr<LiveSource> LiveSource::open(const std::string& locator) {
  std::lock_guard<std::mutex> l(g_liveLock);
  auto it = g_live.find(locator);
  if (it == g_live.end()) return nullptr;
  return std::unique_ptr<LiveSource>(new LiveSource(locator, it->second.spec));
}

LiveSource::LiveSource(const std::string& locator, const MF_LIVESPEC& spec) : locator_(locator), spec_(spec) {}

// A spec whose FourCC names no known layout falls back to Uyvy8, so the result is never None.
Layout LiveSource::natural() const {
  const Layout l = layoutOf(spec_.fourcc, 0);
  return l == Layout::None ? Layout::Uyvy8 : l;
}

// The size query comes before the room check, so a caller can pass null out with room 0 to learn
// the size.
int64_t LiveSource::readVideo(uint32_t n, Layout l, uint8_t* out, uint64_t room) {
  if (l == Layout::None) l = natural();
  const uint64_t bytes = layoutFrameBytes(l, spec_.width, spec_.height);
  if (!bytes) return MF_ERR_FAIL;
  if (!out) return static_cast<int64_t>(bytes);
  if (bytes > room) return MF_ERR_SMALL;
  // Flat grey whose level follows the frame number, so a test sees frames move.
  const uint8_t y = static_cast<uint8_t>(16 + n % 220);
  picture_.resize(layoutFrameBytes(Layout::Uyvy8, spec_.width, spec_.height));
  // Bytes run chroma, luma, and 0x80 is neutral chroma, hence grey. Luma stays in 16 to 235: frame
  // 0 gives 16, frame 219 gives 235 and frame 220 starts again at 16.
  for (size_t i = 0; i + 1 < picture_.size(); i += 2) {
    picture_[i] = 0x80;
    picture_[i + 1] = y;
  }
  if (l == Layout::Uyvy8) {
    memcpy(out, picture_.data(), picture_.size());
    return static_cast<int64_t>(bytes);
  }
  // Other layouts go through an FFmpeg frame that this call owns; it is freed whether or not the
  // conversion worked.
  AVFrame* in = converter_.fromLayout(Layout::Uyvy8, spec_.width, spec_.height, picture_.data(), picture_.size());
  const bool ok = in && converter_.toLayout(in, l, spec_.width, spec_.height, out, room);
  freeFrame(&in);
  return ok ? static_cast<int64_t>(bytes) : MF_ERR_IO;
}

// Takes the difference of two running totals, so rounding never accumulates. At rate 30000 and
// scale 1001 a frame lasts 1601.6 samples, and frames 0 to 4 get 1601, 1602, 1601, 1602 and 1602,
// together exactly 8008.
uint32_t LiveSource::samplesOf(uint32_t n) const {
  const uint64_t per = uint64_t(kSampleRate) * spec_.scale;
  return static_cast<uint32_t>((uint64_t(n) + 1) * per / spec_.rate - uint64_t(n) * per / spec_.rate);
}

// Mask bits beyond the spec's channel count are ignored. With no channel left, a size query
// answers 0 but a real read fails. A bytesPerSample of 0 counts as 4, the 32-bit size describe()
// announces.
int64_t LiveSource::readAudio(uint32_t n, uint32_t mask, uint32_t bytesPerSample, uint8_t* out, uint64_t room) {
  uint32_t channels = 0;
  for (uint32_t c = 0; c < spec_.channels && c < 32; ++c)
    if (mask & (1u << c)) ++channels;
  if (!channels) return out ? MF_ERR_FAIL : 0;
  const uint64_t bytes = uint64_t(samplesOf(n)) * channels * (bytesPerSample ? bytesPerSample : 4);
  if (!out) return static_cast<int64_t>(bytes);
  if (bytes > room) return MF_ERR_SMALL;
  memset(out, 0, bytes);
  return static_cast<int64_t>(bytes);
}

int LiveSource::setMode(MEDIACMD* cmd) {
  if (cmd->cmdalt != kValLiveBuffers) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> l(g_liveLock);
  auto it = g_live.find(locator_);
  if (it == g_live.end()) return MF_ERR_FAIL;  // no longer served
  Served& s = it->second;
  if (cmd->command == ctSetValue) {
    s.drops.push_back(cmd->position);
    return MF_OK;
  }
  if (cmd->command != ctGetValue || s.figures.empty()) return MF_ERR_FAIL;
  const MF_LIVEFIGURES f = s.figures.front();
  // The last entry is kept as the steady answer: with A and B scripted, successive calls return A,
  // B, B and so on.
  if (s.figures.size() > 1) s.figures.pop_front();
  cmd->position = f.frames;
  cmd->videoMask = f.videoBuffers;
  cmd->audioMask = f.audioBuffers;
  cmd->start = f.minimum;
  return MF_OK;
}

void LiveSource::describe(QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio, QELTCINFO* tc) const {
  if (general) {
    *general = QELGENERAL{};
    general->rate = spec_.rate;
    general->scale = spec_.scale;
  }
  if (video) {
    *video = QELVIDEO{};
    video->bmi.biSize = 40;
    video->bmi.biWidth = static_cast<int32_t>(spec_.width);
    video->bmi.biHeight = static_cast<int32_t>(spec_.height);
    video->bmi.biPlanes = 1;
    describeLayout(*video, natural());
    video->rate = spec_.rate;
    video->scale = spec_.scale;
    video->frameType = QEL_FRAME_PROGRESSIVE;
    video->sourceKind = QEL_KIND_VIDEO;
    // The structure was zeroed above and one byte is held back, so the name stays terminated.
    strncpy(video->name, "Live", sizeof video->name - 1);
  }
  if (audio) {
    *audio = QELAUDIO{};
    audio->wfx.wFormatTag = 1;
    audio->wfx.nChannels = static_cast<uint16_t>(spec_.channels);
    audio->wfx.nSamplesPerSec = kSampleRate;
    audio->wfx.wBitsPerSample = 32;
    audio->wfx.nBlockAlign = static_cast<uint16_t>(spec_.channels * 4);
    audio->wfx.nAvgBytesPerSec = kSampleRate * audio->wfx.nBlockAlign;
    audio->sourceKind = QEL_KIND_AUDIO;
  }
  if (tc) {
    *tc = QELTCINFO{};
    tc->startFrames = tc->ltcOffset = tc->vitcOffset = MF_NO_TC;
  }
}

}  // namespace mediaio

using mediaio::g_live;
using mediaio::g_liveLock;

// Null locator withdraws all sources, null spec just the one. Serving a locator again replaces its
// spec and forgets its figures and drops; a refused spec leaves an existing entry as it was.
int mfTestServeLive(const char* locator, const MF_LIVESPEC* spec) {
  std::lock_guard<std::mutex> l(g_liveLock);
  if (!locator) {
    g_live.clear();
    return 0;
  }
  if (!spec) {
    g_live.erase(locator);
    return 0;
  }
  // samplesOf() divides by rate, and readAudio() tests channels against a 32-bit mask.
  if (!spec->width || !spec->height || spec->width > mediaio::kMaxSide || spec->height > mediaio::kMaxSide ||
      !spec->rate || !spec->scale || spec->channels > 32)
    return -1;
  mediaio::Served& s = g_live[locator];
  s.spec = *spec;
  s.figures.clear();
  s.drops.clear();
  return 0;
}

int mfTestScriptLive(const char* locator, const MF_LIVEFIGURES* figures) {
  if (!locator || !figures) return -1;
  std::lock_guard<std::mutex> l(g_liveLock);
  auto it = g_live.find(locator);
  if (it == g_live.end()) return -1;
  it->second.figures.push_back(*figures);
  return 0;
}

// lastTarget is written only when at least one drop was recorded; otherwise the caller's value
// stays.
uint32_t mfTestLiveDrops(const char* locator, uint32_t* lastTarget) {
  std::lock_guard<std::mutex> l(g_liveLock);
  auto it = locator ? g_live.find(locator) : g_live.end();
  if (it == g_live.end() || it->second.drops.empty()) return 0;
  if (lastTarget) *lastTarget = it->second.drops.back();
  return static_cast<uint32_t>(it->second.drops.size());
}
