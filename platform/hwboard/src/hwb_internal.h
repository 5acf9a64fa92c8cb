// Inner parts of the hardware layer shared by its source files.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "hwb_scope.h"
#include "hwboard.h"
#include "ipflows.h"

namespace hwb {

// Value ids the layer answers itself.
enum ValueId : uint32_t {
  kValTcType = 8,
  kValCcType = 31,
  kValAudioPair = 228,
  kValAudioLevels = 214,
  kValAudioScale = 232,
  kValSurround = 234,
  kValFreeze = 300,
  kValLineGeometry = 317,
  kValInputFormat = 417,
  kValGenlockSource = 602,
  kValReference = 611,
  kValActiveLines = 700,
  kValActiveWidth = 701,
  kValBitCount = 722,
  kValVideoEncode = 727,
  kValCompression = 731,
  kValReopen = 733,
  kValVBlankEnable = 735,
  kValNetworkSource = 800,
  kValSystemFormat = 900,
  kValLtc = 1037,
  kValVitc = 1038,
  kValRp188 = 1039,
  kValRp215 = 1040,
  kValInk = 1041,
  kValAfd = 1045,
  kValCaptions = 1046,
  kValVpid = 1049,
  kValEventLog = 10100,
  kValDevice = 20004,
  kValProductTag = 64000,
  kValVideoDelay = 64002,
  kValCanvas = 64006,
  kValDraw = 64007,
  kValActiveRegion = 64008,
  kValTexture = 64010,
  kValQuality = 64011,
  kValFrameData = 64012,
  kValCapture = 64013,
  kValTileSwitch = 64014,
  kValColourSpace = 64016,
  kValScopeVBlank = 64017,
  kValDisplayMode = 64018,
  kValTileState = 64019,
  kValLastFrameMs = 65546,
};

constexpr uint32_t kSlots = 6;
constexpr uint32_t kMeters = 8;

// Counts passes over a frame (the test interface reports them).
void countScopePass();
// Whether a test asked the named back-end to serve this name with a test board.
bool testServesName(const std::string& name);

// A frame producer behind a channel.
class Source {
 public:
  virtual ~Source() = default;
  // Brings the source up to now: answers the newest frame (null while none has come)
  // and appends every audio sample that arrived since the previous call (interleaved,
  // the frame's channel count).
  virtual FramePtr poll(uint32_t now, std::vector<float>& audio) = 0;
  // Switches the produced format; false when the source follows its input instead.
  virtual bool setFormat(uint32_t format) {
    (void)format;
    return false;
  }
  virtual uint32_t format() const = 0;
  // Whether setFormat can switch it (the test board), rather than it following its input.
  virtual bool switchesFormat() const { return false; }
  virtual uint32_t audioChannels() const { return 16; }
  // The driver name the descriptions of avGetInfo carry.
  virtual const char* driverName() const = 0;
};

// The format a board or playback channel falls back to: 1080p 29.97.
constexpr uint32_t kDefaultFormat = 0x2380B21D;

// Channel descriptions (avGetInfo): the caller's kept record with the picture's or the
// sound's own words filled in.
void describeVideo(QELVIDEO& v, const QELVIDEO& kept, uint32_t width, uint32_t height, uint32_t rate,
                   uint32_t scale, uint32_t interlaced, const char* driver);
void describeAudio(QELAUDIO& a, const QELAUDIO& kept, uint32_t channels, const char* driver);

// The built-in test board in a signal format; an unknown code gives 1080p 29.97.
std::unique_ptr<Source> makeTestBoard(uint32_t format);
// The format a board opened on channel n starts in: "SignalFormat" under
// "QEL\Internal<n>" when the table holds it, else VIDSIGNAL_UNKNOWN.
uint32_t configuredFormat(uint32_t channel);

// The one place where a named back-end (scope link name or network address) becomes a
// source. Null when nothing stands behind the name.
std::unique_ptr<Source> openNamedSource(const std::string& name);

struct Slot {
  uint32_t drawType = 0;
  uint32_t flags = 0;
  uint32_t intensity = 50;
  uint32_t quality = 100;
  uint32_t gratBrightness = 50;
  uint32_t x = 0, y = 0, w = 0, h = 0;
  uint32_t hold = 0;  // value id 64014: the tile keeps its last scope
  // The tile's size in pixels as it last asked for its graticule (value id 64019); 0
  // until it asks.
  uint32_t tileW = 0, tileH = 0;
  uint64_t filledFrame = UINT64_MAX;
};

struct Stored {
  uint32_t position = 0xFFFFFFFFu, start = 0xFFFFFFFFu, end = 0xFFFFFFFFu;
  int32_t speed = 0x7FFFFFFF;
  uint32_t video = 0xFFFFFFFFu, audio = 0xFFFFFFFFu, info = 0xFFFFFFFFu;
  bool hasText = false;
  std::string text;
};

class Loudness;
class BoardSettings;

// What one texture of a tile shows. Images are made per key and frame.
struct ImageKey {
  uint32_t drawType = 0, flags = 0, index = 0, w = 0, h = 0, intensity = 0, mode = 0;
  uint32_t pair = 0;  // the monitored audio pair, for the audio scopes
  // The tile the texture (w x h) is stretched over, for the images drawn in the tile's
  // own proportions and pixels (tileImage); 0 when not known.
  uint32_t tileW = 0, tileH = 0;
  bool operator==(const ImageKey& o) const {
    return drawType == o.drawType && flags == o.flags && index == o.index && w == o.w && h == o.h &&
           intensity == o.intensity && mode == o.mode && pair == o.pair && tileW == o.tileW && tileH == o.tileH;
  }
};

// Draw types of the audio scopes.
bool isAudioScope(uint32_t drawType);
// Images drawn at the tile's size and spread over the texture (audio scopes, status, IP
// timing), so that thin lines and text survive the tile's scaling.
bool tileImage(uint32_t drawType);
// Images that need no frame: the status display tells that there is none.
bool framelessImage(uint32_t drawType);
// Frame number of an image made without a frame.
constexpr uint64_t kNoFrameNumber = UINT64_MAX - 1;

struct SlotImage {
  ImageKey key;
  uint64_t frame = UINT64_MAX, generation = 0;
  uint32_t w = 0, h = 0;  // pixels of the image
  bool sixteen = false;   // brightness samples (px16) rather than BGRA pixels (px32)
  std::vector<uint16_t> px16;
  std::vector<uint32_t> px32;
};
using SlotImagePtr = std::shared_ptr<const SlotImage>;

// Accumulators the image of a key needs (0 for the picture).
uint32_t neededFor(const ImageKey& key);
// Faults a channel counts for the status display: frames the source skipped, and times
// the input was lost.
struct StatusCounters {
  uint32_t skipped = 0, lost = 0;
};
// Text lines of the status display for a frame: format, size and rate, LTC, VITC, audio
// presence per pair, error counters. A frame of no size stands for no input.
std::vector<std::string> statusLines(const Frame& frame, const StatusCounters& counters);
// The lines as white text on black, w x h BGRA.
void renderStatus(const std::vector<std::string>& lines, uint32_t w, uint32_t h, std::vector<uint32_t>& out);

// What the images keep beyond one frame: the pair's correlation per frame, newest first,
// for the phase display, and the channel's fault counters for the status display.
struct ImageContext {
  std::vector<double> phase;
  StatusCounters counters;
};
// IP timing chart image, w x h BGRA: its axes and labels (none with the graticule hidden);
// the built-in board has no IP stream to plot.
void renderIpTiming(uint32_t flags, uint32_t w, uint32_t h, std::vector<uint32_t>& out);

// Makes the image of a key from a frame and the scopes of that frame (no OpenGL).
// false when the key's draw type has no image.
bool renderImage(const Frame& frame, const ScopeData& scopes, const ImageKey& key, SlotImage& out,
                 const ImageContext& context = {});

// The source's time-code description a channel was told (avSetInfo kind 2), answered
// back as told; none before.
struct KeptTimeCode {
  QELTCINFO tc{};
  bool told = false;
  void keep(const QELTCINFO& info) {
    tc = info;
    told = true;
  }
  int get(QELTCINFO* info) const {
    if (!info || !told) return -1;
    *info = tc;
    return 0;
  }
};

class Channel {
 public:
  Channel(std::unique_ptr<Source> source, uint32_t video, uint32_t audio, uint32_t board,
          const std::string& name);
  ~Channel();

  long execute(MEDIACMD* rec);
  long frameInfo(FRAME_INFO* info);
  long status();
  int videoInfo(QELVIDEO* info);
  int audioInfo(QELAUDIO* info);
  void keepInfo(const QELVIDEO& info);
  void keepInfo(const QELAUDIO& info);
  void keepInfo(const QELTCINFO& info);
  int tcInfo(QELTCINFO* info);
  long storedValue(uint32_t id);

  uint32_t videoChannel, audioChannel, board;
  std::string name;

  // The rest is used by the texture fill and drawing code with `mutex` held.
  std::mutex mutex;
  void update();
  FramePtr shown() const;  // the held frame while frozen, else the live one
  const ScopeData& scopesFor(uint32_t needs);
  Slot slots[kSlots];
  Slot whole;
  uint32_t displayMode = 0;
  Region region() const;
  uint32_t audioPair() const;  // the monitored pair (value id 228)
  StatusCounters statusCounters() const { return counters_; }
  // The latest image the scope worker made for texture `index` of tile `quad` (it makes
  // one for each new frame, for the textures asked for since their last); never waits
  // for the worker. Null until the first comes, for a key without an image, and without
  // a frame unless the key's image needs none.
  SlotImagePtr latestImage(uint32_t quad, const ImageKey& key);
  // The image of the frame shown now: the worker's, waited for while it is on this frame,
  // or made here.
  SlotImagePtr imageFor(uint32_t quad, const ImageKey& key, std::unique_lock<std::mutex>& held);

 private:
  bool supports(uint32_t id) const;
  long getValue(MEDIACMD* rec, uint32_t id);
  long setValue(MEDIACMD* rec, uint32_t id);
  long frameData(MEDIACMD* rec);
  long audioLevels(MEDIACMD* rec);
  long capture(MEDIACMD* rec);
  long stillLoad(MEDIACMD* rec);
  long tileState(MEDIACMD* rec);
  long transportState(MEDIACMD* rec);
  long draw(MEDIACMD* rec, bool set);
  void storeGeneric(const MEDIACMD* rec, uint32_t id);
  std::unique_ptr<BoardSettings> settings_;  // the setup window's settings, kept per board
  void feedAudio(const std::vector<float>& audio, uint32_t channels);
  uint32_t systemFormat() const;

  std::unique_ptr<Source> source_;
  FramePtr live_, held_;
  QELVIDEO keptVideo_{};  // what avSetInfo told the channel
  QELAUDIO keptAudio_{};
  KeptTimeCode keptTc_;
  uint32_t lastFrameMs_ = 0;
  int state_ = AVSTATE_MONITOR;
  uint32_t freezeType_ = 0;
  std::map<uint32_t, Stored> values_;
  IpFlows ipFlows_;
  // Active region, exclusive ends; 0xFFFFFFFF right or bottom means the frame's edge.
  uint32_t regLeft_ = 0, regTop_ = 0, regRight_ = 0xFFFFFFFFu, regBottom_ = 0xFFFFFFFFu;
  ScopeData scopes_;
  uint32_t scopeNeeds_ = 0;
  void* canvas_ = nullptr;
  std::unique_ptr<Loudness> loudness_;
  std::vector<float> audioScratch_;
  uint64_t generation_ = 0;  // raised when the region, freeze or format changes the scopes
  uint64_t scopesGeneration_ = UINT64_MAX;

  // Scope worker: takes new frames in and prepares the images the tiles last asked for,
  // so the texture fill on the GUI thread only uploads.
  void work();
  struct Wanted {
    ImageKey key;
    std::chrono::steady_clock::time_point asked;
    bool set = false;
    bool fresh = false;  // asked for since the worker last made its image
  };
  static constexpr std::chrono::milliseconds kForget{10000};
  bool want(uint32_t id, const ImageKey& key);  // true when the key is new for the texture
  void forgetUnasked();
  SlotImagePtr framelessImage(const ImageKey& key);
  std::map<uint32_t, Wanted> wanted_;
  std::map<uint32_t, SlotImagePtr> ready_;
  bool wantedChanged_ = false;
  uint32_t slotNeeds() const;  // the accumulators the slots' draw types need
  // What the worker's scopes were last counted for (the worker's own).
  uint64_t workScopesFrame_ = UINT64_MAX, workScopesGeneration_ = UINT64_MAX;
  uint32_t workScopesNeeds_ = 0;
  uint64_t workedFrame_ = UINT64_MAX, workedGeneration_ = UINT64_MAX, workingFrame_ = UINT64_MAX;
  ScopeData workScopes_;
  // Correlation of the monitored pair per frame, newest first, kept while a tile shows
  // the phase display.
  std::vector<double> phase_;
  uint64_t phaseFrame_ = UINT64_MAX;
  StatusCounters counters_;
  void notePhase(const Frame& f, const std::map<uint32_t, ImageKey>& keys);
  std::condition_variable wake_, readyCv_;
  bool stop_ = false;
  std::thread worker_;
};

// Loudness meters over the channel's audio (libebur128).
class Loudness {
 public:
  Loudness(uint32_t sampleRate);
  ~Loudness();
  // kind 1 momentary, 2 short term, 3 integrated; surround 0 stereo pairs, else the
  // first meter takes a 5.1 (1..19), 7.1 (20..39) or 9.1 (40..) group.
  void configure(uint32_t kind, uint32_t surround);
  void feed(const float* interleaved, size_t frames, uint32_t channels);
  // Loudness of meter g in hundredths of a unit below zero (2300 = -23.00), 65535 for silence.
  uint32_t value(uint32_t g);
  void reset();

 private:
  uint32_t rate_, kind_ = 1, surround_ = 0;
  void* meters_[kMeters] = {};  // ebur128_state*
  std::vector<float> scratch_;
  void build();
  void destroy();
};

// Graticule record of a draw type for a tile of w x h pixels into out (room bytes).
// Answers the record's size, or 0 when the type has none or room is too small.
size_t buildGraticule(uint32_t drawType, uint32_t flags, uint32_t w, uint32_t h, uint8_t* out, size_t room);
// Geometry shared by the graticule records and the texture fill.
struct WaveLayout {
  int left, top, right, bottom;  // area of the first section: codes 1023 at top to 0 at bottom
  int section;                   // section height
  // Height of the band the tile stretches one part's texture over; the codes fill its
  // top (bottom - top rows), the rest is room for the section's name.
  int part;
};
// Rows of a part's texture of `rows` rows that hold the code scale (the rest stays dark).
uint32_t waveScaleRows(const WaveLayout& l, uint32_t rows);
WaveLayout waveLayout(uint32_t flags, uint32_t drawType, uint32_t w, uint32_t h);
// The histogram's plot: from kHistogramLeft, histogramPlotWidth(w) wide in a tile w wide.
constexpr int kHistogramLeft = 30;
uint32_t histogramPlotWidth(uint32_t w);
// Side of the square the vectorscope fills in a tile w x h (the tile scales its mesh to
// 90 % of the shorter side).
uint32_t vectorPlotSide(uint32_t w, uint32_t h);
// Chart area of the IP timing display (axes on its left and bottom edges).
struct IpTimingChart {
  int left, top, right, bottom;
};
IpTimingChart ipTimingChart(uint32_t w, uint32_t h);

// Texture fill (value id 64010) in the caller's current OpenGL context, with the
// channel's mutex held by `lock`; the fill releases it before it uploads. Answers 1
// when filled, 0 when not; sets start and end.
long fillTexture(Channel& ch, MEDIACMD* rec, std::unique_lock<std::mutex>& lock);
// Pixel type a tile of this draw type creates its textures with.
uint32_t texturePixelType(uint32_t drawType);

// Captures and stills.
bool captureFolder(std::string& folder);
// Writes the frame as a JPEG (quality 1..100) or v210 file; 0, or -1 when refused.
int writeCapture(const Frame& frame, bool jpeg, uint32_t quality, const std::string& path);
// Reads a still (.v210, .yuv, .jpg) sized like `like`; null when it cannot.
FramePtr loadStill(const std::string& path, const Frame& like);

// Puts text (cut to fit, always terminated) at byte 76 of the record.
void putText(MEDIACMD* rec, const std::string& text);
// The text at byte 76 (read within the record's size).
std::string getText(const MEDIACMD* rec, uint32_t offset = MEDIACMD_HEADER_SIZE);

}  // namespace hwb
