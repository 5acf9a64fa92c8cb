// Scope engine of the hardware layer: frames of 10-bit 4:2:2 code values in, scope
// accumulators and scope images out. Pure functions, no OpenGL, no channel state, so
// that tests and benchmarks call them directly.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

namespace hwb {

// Threads that share the scope work of a frame. The calling thread takes part, so a
// pool of one runs everything on the caller. Several callers may run at once.
class ScopePool {
 public:
  // threads counts the caller; 0 sizes the pool from the machine (at most its cores).
  // A count asked for is kept, also above the cores (tests fix their bands that way).
  explicit ScopePool(uint32_t threads = 0);
  ~ScopePool();
  ScopePool(const ScopePool&) = delete;
  ScopePool& operator=(const ScopePool&) = delete;
  uint32_t threads() const { return threads_; }
  // Calls fn(0) .. fn(tasks - 1), spread over the pool; returns when all have returned.
  void run(uint32_t tasks, const std::function<void(uint32_t)>& fn);
  // The pool the channels' scope workers share.
  static ScopePool& shared();

 private:
  struct Impl;
  uint32_t threads_;
  std::unique_ptr<Impl> impl_;
};

constexpr uint32_t kLevels = 1024;  // 10-bit code values
constexpr uint32_t kVecBins = 512;  // vectorscope bins per axis (two code values each)

// One frame: planar Y (width x height) and Cb, Cr (width/2 x height), 10-bit codes.
struct Frame {
  uint32_t width = 0, height = 0;
  uint32_t rate = 30000, scale = 1001;
  uint32_t format = 0xFFFFFFFFu;  // signal-format code (qelutil_signal.h); all ones: none
  uint32_t interlaced = 0;
  std::vector<uint16_t> y, cb, cr;
  uint64_t number = 0;  // frame counter of the source
  uint32_t timeMs = 0;  // layer clock when the frame arrived
  uint32_t ltc = 0, ltcUb = 0, vitc = 0, vitcUb = 0, tcType = 2;
  // Audio that arrived with this frame: interleaved floats, channels per sample.
  uint32_t sampleRate = 48000, channels = 16;
  std::vector<float> audio;

  void allocate(uint32_t w, uint32_t h);
  uint32_t chromaWidth() const { return width / 2; }
};
using FramePtr = std::shared_ptr<const Frame>;

// Rectangle of the frame that the scopes look at: columns [left, right), rows [top, bottom).
struct Region {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Which accumulators one pass fills.
enum ScopeNeed : uint32_t {
  kNeedWaveY = 0x1,
  kNeedWaveCbCr = 0x2,
  kNeedWaveRGB = 0x4,
  kNeedVector = 0x8,
  kNeedHistYCbCr = 0x10,
  kNeedHistRGB = 0x20,
  kNeedChroma = 0x40,
};

constexpr uint32_t kCieBins = 512;  // chromaticity bins per axis (x and y from 0 to 1)

// Waveform counters lie column by column: a column's counts of every level together, so
// a strip of columns is one block of memory. A cache line of padding follows each
// column: without it the columns' counters of one level fall into a few cache sets.
constexpr uint32_t kWaveStride = kLevels + 32;
inline size_t waveCell(uint32_t column, uint32_t level) {
  return static_cast<size_t>(column) * kWaveStride + level;
}

// Accumulators. Waveforms are counts per [column][level] (waveCell); Cb and Cr
// waveforms have width/2 columns. The vectorscope counts per [Cr bin][Cb bin].
struct ScopeData {
  uint32_t needs = 0;
  uint32_t width = 0;   // columns of the luma and RGB waveforms
  uint32_t height = 0;  // rows looked at
  uint64_t frameNumber = UINT64_MAX;
  std::vector<uint16_t> waveY, waveCb, waveCr, waveR, waveG, waveB;
  std::vector<uint32_t> vector;
  std::vector<uint32_t> cie;  // counts per [y bin][x bin], y bin 0 at y = 0
  uint32_t histY[kLevels], histCb[kLevels], histCr[kLevels];
  uint32_t histR[kLevels], histG[kLevels], histB[kLevels];
};

// One pass over the region of the frame filling every accumulator named in needs.
// R'G'B' are derived per pixel from the code values (BT.709, narrow range kept: 64 is
// black and 940 white in every component), never from an 8-bit copy. With a pool of
// more than one thread the waveforms are filled in column strips (each thread owns its
// columns) and the other accumulators in bands of rows summed once; the result is the
// same as without.
void computeScopes(const Frame& frame, const Region& region, uint32_t needs, ScopeData& out,
                   ScopePool* pool = nullptr);

// The whole frame as a region.
Region fullRegion(const Frame& frame);

// Narrow-range BT.709 R'G'B' code values of one pixel.
void ycbcrToRgb10(uint16_t y, uint16_t cb, uint16_t cr, uint16_t& r, uint16_t& g, uint16_t& b);

// Intensity curve: count -> 16-bit brightness. `full` is the count that lights a point
// fully at intensity 50; intensity is the tile's 0..100 setting (0 counts as 50).
struct Brightness {
  Brightness(double full, uint32_t intensity);
  uint16_t operator()(uint32_t count) const;
  double k;
};

// Waveform image of one component: outW x outH 16-bit brightness values, row 0 the top
// (code value 1023), the columns spread over the accumulator's columns.
enum WaveComponent { kWaveY, kWaveCb, kWaveCr, kWaveR, kWaveG, kWaveB };
// A pool makes the rows in bands, with the same result. With scaleRows the codes fill
// only the top scaleRows rows and the rows below stay dark (room for a name under the
// trace).
void renderWaveform(const ScopeData& s, WaveComponent c, uint32_t outW, uint32_t outH, uint32_t intensity,
                    std::vector<uint16_t>& out, ScopePool* pool = nullptr, uint32_t scaleRows = 0);

// Half range of the vectorscope picture in code values around 512: the picture spans
// Cb (left to right) and Cr (bottom to top) from 512 - kVecHalfRange to 512 + kVecHalfRange.
constexpr double kVecHalfRange = 562.0;
// Vectorscope image outW x outH, row 0 the top (highest Cr).
void renderVector(const ScopeData& s, uint32_t outW, uint32_t outH, uint32_t intensity,
                  std::vector<uint16_t>& out, ScopePool* pool = nullptr);

// Histogram image: bands stacked top to bottom, each bandH rows, outW columns, 32-bit
// BGRA pixels; a band's bars rise from its bottom, scaled to the band's largest bin.
// rgb selects R, G, B instead of Y, Cb, Cr; lumaOnly draws one band of Y (or R).
void renderHistogram(const ScopeData& s, bool rgb, bool lumaOnly, uint32_t outW, uint32_t bandH,
                     std::vector<uint32_t>& out);

// Chromaticity diagram, size x size BGRA: the CIE 1931 xy positions of the pixels over
// the spectral locus, with the gamut triangles the option word selects (0x1000000
// BT.601, 0x2000000 BT.709, 0x4000000 BT.2020, 0x10000000 P3), 0x100000 inverted.
void renderChromaticity(const ScopeData& s, uint32_t flags, uint32_t intensity, uint32_t size,
                        std::vector<uint32_t>& out);

// Picture of the frame as 8-bit BGRA (B, G, R, A bytes per pixel), rows top to bottom.
// mode is the display mode (0 none, 1 luma, 2 red, 3 green, 4 blue, 5 zebra luma); other
// modes show the picture unchanged.
void renderPicture(const Frame& frame, uint32_t mode, std::vector<uint32_t>& out);

// Test pattern: 75% colour bars over the top three quarters, a black band below with a
// white box that moves one step per frame.
void renderTestPattern(Frame& frame, uint64_t frameNumber);
// Only the moving box of frame `frameNumber`, over a frame that holds the pattern
// without it.
void drawTestBox(Frame& frame, uint64_t frameNumber);
// Takes the box of the frame's number out again, from the pattern without it: a kept
// buffer becomes the next frame by moving its box alone.
void eraseTestBox(Frame& frame, const Frame& background);

// 10-bit narrow-range Y, Cb, Cr of an R'G'B' colour given in 0..1.
void rgbToYCbCr10(double r, double g, double b, uint16_t& y, uint16_t& cb, uint16_t& cr);

// Audio scopes of one channel pair. Samples are floats, full scale at +-1.

// Left and right samples of pair `pair` (channels 2 * pair and 2 * pair + 1) of the
// interleaved audio of a frame; empty when the frame has no such pair.
void extractPair(const Frame& frame, uint32_t pair, std::vector<float>& left, std::vector<float>& right);

// Correlation of the pair from -1 (opposite) to +1 (mono); 0 when either side is silent.
double correlation(const float* left, const float* right, size_t n);

// Goniometer forms, chosen by the tile's option word: mid/side rotated by 45 degrees
// (mono vertical), X/Y points (0x1000000), Lissajous curve joining successive samples
// (0x2000000), polar half circle (0x4000000).
enum GonioMode { kGonioMidSide, kGonioXY, kGonioLissajous, kGonioPolar };
GonioMode gonioMode(uint32_t flags);
// The goniometer's square: centre and half sides in pixels; a point (x, y) of
// gonioPoint lies at (cx + x * hx, cy - y * hy).
struct GonioSquare {
  double cx, cy, hx, hy;
};
// The square in a tile w x h (hx equal to hy).
GonioSquare gonioSquare(uint32_t w, uint32_t h);
// The same square in an image w x h that the tile tileW x tileH stretches over its whole
// area: it stays square on the screen whatever the image's shape. A tile size of 0 means
// the image is the tile.
GonioSquare gonioSquareIn(uint32_t w, uint32_t h, uint32_t tileW, uint32_t tileH);
// Position of one sample pair in the goniometer square of side 2 around the centre:
// x to the right, y up, both within [-1, 1].
void gonioPoint(GonioMode mode, float left, float right, double& x, double& y);
// Goniometer image w x h of 16-bit brightness, row 0 the top, for a tile tileW x tileH
// (gonioSquareIn).
void renderGoniometer(const float* left, const float* right, size_t n, GonioMode mode, uint32_t w, uint32_t h,
                      uint32_t intensity, std::vector<uint16_t>& out, uint32_t tileW = 0, uint32_t tileH = 0);

// Column of the correlation c (-1..1) in the phase display w wide.
uint32_t phaseColumn(double c, uint32_t w);
// Phase display: the newest correlation as a bar from the centre of the top band, the
// history below it (newest at the top row), -1 at the left edge and +1 at the right.
void renderPhase(const std::vector<double>& history, uint32_t w, uint32_t h, std::vector<uint16_t>& out);

// Histogram of sample values on a signed dBFS axis: bin 0 is -0 dBFS (negative full
// scale), the middle bins are below -kAudioHistRange dBFS, the last bin is +0 dBFS.
// With the option bit kAudioHistLinear the axis is the sample value from -1 to +1.
constexpr double kAudioHistRange = 60.0;
constexpr uint32_t kAudioHistLinear = 0x10000000u;
uint32_t audioHistBin(float sample, uint32_t bins, uint32_t flags = 0);
void audioHistogram(const float* left, const float* right, size_t n, uint32_t bins, std::vector<uint32_t>& out,
                    uint32_t flags = 0);
// Height of a bar from 0 to 1 for `count` against the largest bin, on the scale the option
// bits choose: linear by default, square root (0x1000000), cube root (0x2000000),
// logarithmic (0x4000000) or reverse logarithmic (0x8000000, which spreads the counts
// near the largest).
double audioHistHeight(uint32_t count, uint32_t peak, uint32_t flags);
// Histogram image w x h of 16-bit brightness: one column per bin spread over the width,
// bars rising from the bottom scaled to the largest bin.
void renderAudioHistogram(const std::vector<uint32_t>& bins, uint32_t w, uint32_t h, std::vector<uint16_t>& out,
                          uint32_t flags = 0);

// Waveform of the pair over the frame: left in the upper half, right in the lower half,
// each column spanning the minimum to the maximum of its samples.
// Row of the value v (-1..1) of the left (upper) or right (lower) trace in an image h high.
double audioWaveRow(uint32_t h, bool right, double v);
void renderAudioWave(const float* left, const float* right, size_t n, uint32_t w, uint32_t h,
                     std::vector<uint16_t>& out);

}  // namespace hwb
