#include "hwb_scope.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace hwb {

void Frame::allocate(uint32_t w, uint32_t h) {
  width = w & ~1u;
  height = h;
  y.assign(static_cast<size_t>(width) * height, 64);
  cb.assign(static_cast<size_t>(width / 2) * height, 512);
  cr.assign(static_cast<size_t>(width / 2) * height, 512);
}

namespace {

// Clamp to 0..1023 by table: index code + kClampOffset, for sums of a code and a matrix
// offset (|offset| < 1024).
constexpr int kClampOffset = 1024;
constexpr int kClampSpan = 3072;

// Per-code offsets of the R'G'B' matrix, in code values (BT.709, narrow range).
struct RgbTables {
  int16_t rCr[kLevels], gCb[kLevels], gCr[kLevels], bCb[kLevels];
  uint16_t clamp[kClampSpan];
  uint8_t to8[kLevels];   // narrow-range code -> 8-bit full range
  uint8_t clampTo8[kClampSpan];  // to8 of the clamped sum
  float linear[kLevels];  // narrow-range code -> linear light (BT.1886, gamma 2.4)
  // The offsets as clamp indices less the code, unsigned, so that the counting loop's
  // sums need no sign extension: clamp[code + rIndex[cr]]; gIndex of Cb and Cr summed.
  uint32_t rIndex[kLevels], gIndexCb[kLevels], gIndexCr[kLevels], bIndex[kLevels];
  RgbTables() {
    for (uint32_t i = 0; i < kLevels; ++i) {
      double d = static_cast<double>(i) - 512.0;
      rCr[i] = static_cast<int16_t>(std::lround(1.53964 * d));
      gCb[i] = static_cast<int16_t>(std::lround(-0.18315 * d));
      gCr[i] = static_cast<int16_t>(std::lround(-0.45767 * d));
      bCb[i] = static_cast<int16_t>(std::lround(1.81418 * d));
      double v = (static_cast<double>(i) - 64.0) * 255.0 / 876.0;
      to8[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      const double e = std::clamp((static_cast<double>(i) - 64.0) / 876.0, 0.0, 1.0);
      linear[i] = static_cast<float>(std::pow(e, 2.4));
      rIndex[i] = static_cast<uint32_t>(kClampOffset + rCr[i]);
      gIndexCb[i] = static_cast<uint32_t>(kClampOffset + gCb[i]);
      gIndexCr[i] = static_cast<uint32_t>(static_cast<int32_t>(gCr[i]));  // wraps: the sum with gIndexCb does not
      bIndex[i] = static_cast<uint32_t>(kClampOffset + bCb[i]);
    }
    for (int i = 0; i < kClampSpan; ++i) {
      clamp[i] = static_cast<uint16_t>(std::clamp(i - kClampOffset, 0, 1023));
      clampTo8[i] = to8[clamp[i]];
    }
  }
};

const RgbTables& tables() {
  static const RgbTables t;
  return t;
}

inline uint16_t clamp10(int v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v));
}

// xy bin of one pixel (BT.709 primaries), or false for black.
inline bool cieBin(const RgbTables& t, uint16_t r, uint16_t g, uint16_t b, uint32_t& bin) {
  const float lr = t.linear[r], lg = t.linear[g], lb = t.linear[b];
  const float X = 0.4124f * lr + 0.3576f * lg + 0.1805f * lb;
  const float Y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
  const float Z = 0.0193f * lr + 0.1192f * lg + 0.9505f * lb;
  const float sum = X + Y + Z;
  if (sum <= 1e-5f) return false;
  const uint32_t bx = std::min<uint32_t>(static_cast<uint32_t>(X / sum * kCieBins), kCieBins - 1);
  const uint32_t by = std::min<uint32_t>(static_cast<uint32_t>(Y / sum * kCieBins), kCieBins - 1);
  bin = by * kCieBins + bx;
  return true;
}

// Column pairs of a waveform strip: as many as keep the strip's counters within about
// 64 KB, near the first-level cache, from 4 to 64. The frame's lines of a narrow strip
// stay in the second-level cache for the strips beside it, which read the same lines.
constexpr uint32_t kNarrowStrip = 4;
uint32_t stripPairs(uint32_t waves) {
  uint32_t columns = 0;  // counter columns of one pair
  if (waves & kNeedWaveY) columns += 2;
  if (waves & kNeedWaveCbCr) columns += 2;
  if (waves & kNeedWaveRGB) columns += 6;
  const uint32_t pairBytes = std::max(1u, columns) * kWaveStride * 2;
  return std::clamp((64u << 10) / pairBytes, kNarrowStrip, 64u);
}

constexpr uint32_t kAhead = 4;  // rows read ahead

// Pair i of a row of the strip (pixels 2i and 2i + 1) into the counters of its columns,
// given by each component's counters of the strip's first column.
template <bool WY, bool WC, bool WRGB>
inline void countPair(const RgbTables& t, const uint16_t* py, const uint16_t* pcb, const uint16_t* pcr, ptrdiff_t i,
                      uint16_t* wy, uint16_t* wcb, uint16_t* wcr, uint16_t* wr, uint16_t* wg, uint16_t* wb) {
  const uint32_t y0 = py[2 * i] & 1023u, y1 = py[2 * i + 1] & 1023u;
  const uint32_t cb = pcb[i] & 1023u, cr = pcr[i] & 1023u;
  if (WY) {
    ++wy[y0];
    ++wy[kWaveStride + y1];
  }
  if (WC) {
    ++wcb[cb];
    ++wcr[cr];
  }
  if (WRGB) {
    const uint32_t dr = t.rIndex[cr], dg = t.gIndexCb[cb] + t.gIndexCr[cr], db = t.bIndex[cb];
    ++wr[t.clamp[y0 + dr]];
    ++wg[t.clamp[y0 + dg]];
    ++wb[t.clamp[y0 + db]];
    ++wr[kWaveStride + t.clamp[y1 + dr]];
    ++wg[kWaveStride + t.clamp[y1 + dg]];
    ++wb[kWaveStride + t.clamp[y1 + db]];
  }
}

// Rows [top, bottom) of a strip of `pairs` column pairs from x0; Pairs, when not 0, is
// that count known here, so the pairs of a row are written out with their counters at
// fixed distances and nothing moves on between them.
template <bool WY, bool WC, bool WRGB, uint32_t Pairs>
void stripRows(const Frame& f, uint32_t top, uint32_t bottom, uint32_t x0, uint32_t pairs, ScopeData& s) {
  const RgbTables& t = tables();
  if (Pairs) pairs = Pairs;
  const uint32_t cx0 = x0 / 2;
  uint16_t* waveY = WY ? &s.waveY[waveCell(x0, 0)] : nullptr;
  uint16_t* waveCb = WC ? &s.waveCb[waveCell(cx0, 0)] : nullptr;
  uint16_t* waveCr = WC ? &s.waveCr[waveCell(cx0, 0)] : nullptr;
  uint16_t* waveR = WRGB ? &s.waveR[waveCell(x0, 0)] : nullptr;
  uint16_t* waveG = WRGB ? &s.waveG[waveCell(x0, 0)] : nullptr;
  uint16_t* waveB = WRGB ? &s.waveB[waveCell(x0, 0)] : nullptr;
  const size_t lumaRow = f.width, chromaRow = f.width / 2;
  const uint16_t* py = &f.y[static_cast<size_t>(top) * lumaRow + x0];
  const uint16_t* pcb = &f.cb[static_cast<size_t>(top) * chromaRow + cx0];
  const uint16_t* pcr = &f.cr[static_cast<size_t>(top) * chromaRow + cx0];
  for (uint32_t row = top; row < bottom; ++row, py += lumaRow, pcb += chromaRow, pcr += chromaRow) {
    if (row + kAhead < bottom) {  // rows lie a page apart: the prefetchers stop at each
      const size_t ahead = static_cast<size_t>(kAhead) * lumaRow;
      for (uint32_t x = 0; x < 2 * pairs; x += 32) __builtin_prefetch(py + ahead + x);
      for (uint32_t x = 0; x < pairs; x += 32) {
        __builtin_prefetch(pcb + ahead / 2 + x);
        __builtin_prefetch(pcr + ahead / 2 + x);
      }
    }
    if (Pairs) {
#pragma GCC unroll 8
      for (uint32_t i = 0; i < Pairs; ++i)
        countPair<WY, WC, WRGB>(t, py, pcb, pcr, i, waveY + 2 * i * kWaveStride, waveCb + i * kWaveStride,
                                waveCr + i * kWaveStride, waveR + 2 * i * kWaveStride, waveG + 2 * i * kWaveStride,
                                waveB + 2 * i * kWaveStride);
      continue;
    }
    // Each component's counters of the pair's first column, moved on a pair at a time.
    // The pixels are read from the row's end by a negative index, which the loop's end
    // test is: one register fewer in a loop that has too few.
    uint16_t *wy = waveY, *wcb = waveCb, *wcr = waveCr, *wr = waveR, *wg = waveG, *wb = waveB;
    const uint16_t *yEnd = py + 2 * pairs, *cbEnd = pcb + pairs, *crEnd = pcr + pairs;
    for (ptrdiff_t i = -static_cast<ptrdiff_t>(pairs); i != 0; ++i) {
      countPair<WY, WC, WRGB>(t, yEnd, cbEnd, crEnd, i, wy, wcb, wcr, wr, wg, wb);
      if (WY) wy += 2 * kWaveStride;
      if (WC) {
        wcb += kWaveStride;
        wcr += kWaveStride;
      }
      if (WRGB) {
        wr += 2 * kWaveStride;
        wg += 2 * kWaveStride;
        wb += 2 * kWaveStride;
      }
    }
  }
}

// Columns [x0, x1) (even) of rows [top, bottom) into the waveforms. A strip owns its
// columns of the accumulators, so strips run side by side without sharing a cell; a
// column's levels lie together, so a strip's counters are one block of memory.
template <bool WY, bool WC, bool WRGB>
void stripPass(const Frame& f, uint32_t top, uint32_t bottom, uint32_t x0, uint32_t x1, ScopeData& s) {
  const uint32_t pairs = (x1 - x0) / 2;
  if (pairs == kNarrowStrip)  // the strips of every waveform at once
    stripRows<WY, WC, WRGB, kNarrowStrip>(f, top, bottom, x0, pairs, s);
  else
    stripRows<WY, WC, WRGB, 0>(f, top, bottom, x0, pairs, s);
}

// The histograms of the waveforms' columns [x0, x1) (even), added to hist (Y, Cb, Cr, R,
// G, B) under the lock.
void sumStripHistograms(const ScopeData& s, uint32_t x0, uint32_t x1, bool ycbcr, bool rgb, uint32_t* const* hist,
                        std::mutex& m) {
  struct Wave {
    const std::vector<uint16_t>* acc;
    uint32_t a, b;
  };
  Wave waves[6];
  uint32_t n = 0;
  if (ycbcr) {
    waves[n++] = {&s.waveY, x0, x1};
    waves[n++] = {&s.waveCb, x0 / 2, x1 / 2};
    waves[n++] = {&s.waveCr, x0 / 2, x1 / 2};
  }
  if (rgb) {
    waves[n++] = {&s.waveR, x0, x1};
    waves[n++] = {&s.waveG, x0, x1};
    waves[n++] = {&s.waveB, x0, x1};
  }
  uint32_t sums[6][kLevels] = {};
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t* sum = sums[k];
    for (uint32_t x = waves[k].a; x < waves[k].b; ++x) {
      const uint16_t* column = &(*waves[k].acc)[waveCell(x, 0)];
      for (uint32_t l = 0; l < kLevels; ++l) sum[l] += column[l];
    }
  }
  std::lock_guard<std::mutex> g(m);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t* dst = hist[(ycbcr ? 0 : 3) + k];
    for (uint32_t l = 0; l < kLevels; ++l) dst[l] += sums[k][l];
  }
}

// Counters of one band of rows: the histograms, the vectorscope and the chromaticity.
struct BandCounts {
  uint32_t* hist[6];  // Y, Cb, Cr, R, G, B
  uint32_t* vec;
  uint32_t* cie;
};

template <bool VEC, bool HY, bool HRGB, bool CIE>
void bandPass(const Frame& f, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right,
              const BandCounts& a) {
  const RgbTables& t = tables();
  const uint16_t* clamp = t.clamp + kClampOffset;
  uint32_t *hY = a.hist[0], *hCb = a.hist[1], *hCr = a.hist[2];
  uint32_t *hR = a.hist[3], *hG = a.hist[4], *hB = a.hist[5];
  for (uint32_t row = top; row < bottom; ++row) {
    const uint16_t* py = &f.y[static_cast<size_t>(row) * f.width];
    const uint16_t* pcb = &f.cb[static_cast<size_t>(row) * (f.width / 2)];
    const uint16_t* pcr = &f.cr[static_cast<size_t>(row) * (f.width / 2)];
    for (uint32_t x = left; x < right; x += 2) {
      const uint32_t cx = x >> 1;
      const uint32_t y0 = py[x] & 1023, y1 = py[x + 1] & 1023;
      const uint32_t cb = pcb[cx] & 1023, cr = pcr[cx] & 1023;
      if (VEC) ++a.vec[(cr >> 1) * kVecBins + (cb >> 1)];
      if (HY) {
        ++hY[y0];
        ++hY[y1];
        ++hCb[cb];
        ++hCr[cr];
      }
      if (HRGB || CIE) {
        const int dr = t.rCr[cr], dg = t.gCb[cb] + t.gCr[cr], db = t.bCb[cb];
        const int p = static_cast<int>(y0), q = static_cast<int>(y1);
        const uint16_t r0 = clamp[p + dr], g0 = clamp[p + dg], b0 = clamp[p + db];
        if (CIE) {
          uint32_t bin;  // one pixel of each pair: the pair shares its chroma
          if (cieBin(t, r0, g0, b0, bin)) ++a.cie[bin];
        }
        if (HRGB) {
          ++hR[r0];
          ++hG[g0];
          ++hB[b0];
          ++hR[clamp[q + dr]];
          ++hG[clamp[q + dg]];
          ++hB[clamp[q + db]];
        }
      }
    }
  }
}

using StripFn = void (*)(const Frame&, uint32_t, uint32_t, uint32_t, uint32_t, ScopeData&);
using BandFn = void (*)(const Frame&, uint32_t, uint32_t, uint32_t, uint32_t, const BandCounts&);

template <uint32_t... I>
constexpr std::array<StripFn, sizeof...(I)> stripTable(std::integer_sequence<uint32_t, I...>) {
  return {&stripPass<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0>...};
}
template <uint32_t... I>
constexpr std::array<BandFn, sizeof...(I)> bandTable(std::integer_sequence<uint32_t, I...>) {
  return {&bandPass<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0>...};
}

// One instance per combination of accumulators, so the inner loops carry no tests.
// Strips: bits of kNeedWaveY, kNeedWaveCbCr, kNeedWaveRGB. Bands: the other needs >> 3.
constexpr uint32_t kWaveNeeds = kNeedWaveY | kNeedWaveCbCr | kNeedWaveRGB;
constexpr auto kStrips = stripTable(std::make_integer_sequence<uint32_t, 8>{});
constexpr auto kBands = bandTable(std::make_integer_sequence<uint32_t, 16>{});


// Part i of n of [a, b): equal shares, the remainder spread over the first parts.
inline void share(uint32_t i, uint32_t n, uint32_t a, uint32_t b, uint32_t& lo, uint32_t& hi) {
  const uint64_t len = b - a;
  lo = a + static_cast<uint32_t>(len * i / n);
  hi = a + static_cast<uint32_t>(len * (i + 1) / n);
}

uint32_t tasksOf(const ScopePool* pool) {
  return pool ? std::max<uint32_t>(1, pool->threads()) : 1;
}

void runTasks(ScopePool* pool, uint32_t tasks, const std::function<void(uint32_t)>& fn) {
  if (pool && tasks > 1) {
    pool->run(tasks, fn);
  } else {
    for (uint32_t i = 0; i < tasks; ++i) fn(i);
  }
}

}  // namespace

// ---- Pool

struct ScopePool::Impl {
  struct Batch {
    const std::function<void(uint32_t)>* fn = nullptr;
    uint32_t tasks = 0;
    std::atomic<uint32_t> next{0};
    uint32_t done = 0;  // under the mutex
    std::condition_variable finished;
  };
  std::mutex m;
  std::condition_variable wake;
  std::deque<Batch*> queue;
  bool stop = false;
  std::vector<std::thread> workers;

  // Runs task i of b and counts it done.
  void finish(Batch* b, uint32_t i) {
    (*b->fn)(i);
    std::lock_guard<std::mutex> g(m);
    if (++b->done == b->tasks) b->finished.notify_all();
  }

  void work() {
    std::unique_lock<std::mutex> lk(m);
    while (!stop) {
      if (queue.empty()) {
        wake.wait_for(lk, std::chrono::milliseconds(100));
        continue;
      }
      Batch* b = queue.front();
      const uint32_t i = b->next.fetch_add(1);
      if (i >= b->tasks) {  // all handed out: the batch leaves the queue
        queue.pop_front();
        continue;
      }
      lk.unlock();
      finish(b, i);
      lk.lock();
    }
  }
};

ScopePool::ScopePool(uint32_t threads) : impl_(std::make_unique<Impl>()) {
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  // From the machine: its cores, at most eight (the bands' counters are summed once per
  // frame, so more threads cost more than they give). A count asked for is kept.
  threads_ = threads == 0 ? std::min(cores, 8u) : threads;
  for (uint32_t i = 1; i < threads_; ++i) impl_->workers.emplace_back([this] { impl_->work(); });
}

ScopePool::~ScopePool() {
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  for (auto& t : impl_->workers) t.join();
}

void ScopePool::run(uint32_t tasks, const std::function<void(uint32_t)>& fn) {
  if (tasks == 0) return;
  if (impl_->workers.empty() || tasks == 1) {
    for (uint32_t i = 0; i < tasks; ++i) fn(i);
    return;
  }
  Impl::Batch b;
  b.fn = &fn;
  b.tasks = tasks;
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->queue.push_back(&b);
  }
  impl_->wake.notify_all();
  for (uint32_t i = b.next.fetch_add(1); i < tasks; i = b.next.fetch_add(1)) impl_->finish(&b, i);
  std::unique_lock<std::mutex> lk(impl_->m);
  b.finished.wait(lk, [&] { return b.done == b.tasks; });
  auto it = std::find(impl_->queue.begin(), impl_->queue.end(), &b);
  if (it != impl_->queue.end()) impl_->queue.erase(it);
}

ScopePool& ScopePool::shared() {
  static ScopePool pool(0);
  return pool;
}

Region fullRegion(const Frame& frame) {
  Region r;
  r.right = frame.width & ~1u;
  r.bottom = frame.height;
  return r;
}

void ycbcrToRgb10(uint16_t y, uint16_t cb, uint16_t cr, uint16_t& r, uint16_t& g, uint16_t& b) {
  const RgbTables& t = tables();
  cb &= 1023;
  cr &= 1023;
  r = clamp10(y + t.rCr[cr]);
  g = clamp10(y + t.gCb[cb] + t.gCr[cr]);
  b = clamp10(y + t.bCb[cb]);
}

void rgbToYCbCr10(double r, double g, double b, uint16_t& y, uint16_t& cb, uint16_t& cr) {
  const double ey = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double pb = (b - ey) / 1.8556, pr = (r - ey) / 1.5748;
  y = clamp10(static_cast<int>(std::lround(64.0 + 876.0 * ey)));
  cb = clamp10(static_cast<int>(std::lround(512.0 + 896.0 * pb)));
  cr = clamp10(static_cast<int>(std::lround(512.0 + 896.0 * pr)));
}

void computeScopes(const Frame& f, const Region& region, uint32_t needs, ScopeData& s, ScopePool* pool) {
  needs &= 127;
  Region r = region;
  r.left &= ~1u;
  r.right = std::min(r.right, f.width & ~1u) & ~1u;
  r.bottom = std::min(r.bottom, f.height);
  if (r.left > r.right) r.left = r.right;
  if (r.top > r.bottom) r.top = r.bottom;
  const uint32_t w = f.width & ~1u;
  s.needs = needs;
  s.width = w;
  s.height = r.bottom - r.top;
  s.frameNumber = f.number;
  const size_t cells = waveCell(w, 0);
  const bool valid = f.y.size() >= static_cast<size_t>(f.width) * f.height &&
                     f.cb.size() >= static_cast<size_t>(f.width / 2) * f.height &&
                     f.cr.size() >= static_cast<size_t>(f.width / 2) * f.height;
  // Waveform cells are cleared by the strip that owns them; without a frame to read, here.
  auto size16 = [&](std::vector<uint16_t>& v, size_t n) {
    if (valid)
      v.resize(n);
    else
      v.assign(n, 0);
  };
  if (needs & kNeedWaveY) size16(s.waveY, cells);
  if (needs & kNeedWaveCbCr) {
    size16(s.waveCb, cells / 2);
    size16(s.waveCr, cells / 2);
  }
  if (needs & kNeedWaveRGB) {
    size16(s.waveR, cells);
    size16(s.waveG, cells);
    size16(s.waveB, cells);
  }
  if (needs & kNeedVector) s.vector.assign(static_cast<size_t>(kVecBins) * kVecBins, 0);
  if (needs & kNeedChroma) s.cie.assign(static_cast<size_t>(kCieBins) * kCieBins, 0);
  uint32_t* own[6] = {s.histY, s.histCb, s.histCr, s.histR, s.histG, s.histB};
  for (uint32_t* h : own) memset(h, 0, sizeof(uint32_t) * kLevels);
  if (!valid || !needs) return;

  const uint32_t waves = needs & kWaveNeeds;
  // A histogram is its waveform's columns summed: where the waveform is counted anyway the
  // strips sum it while it is in the cache, and the bands skip that histogram's increments.
  const bool histFromWaves =
      (needs & kNeedHistYCbCr) && (needs & kNeedWaveY) && (needs & kNeedWaveCbCr);
  const bool rgbFromWaves = (needs & kNeedHistRGB) && (needs & kNeedWaveRGB);
  const uint32_t counts =
      (needs & ~((histFromWaves ? kNeedHistYCbCr : 0u) | (rgbFromWaves ? kNeedHistRGB : 0u))) >> 3;
  std::mutex histMutex;  // the strips' sums into the result
  const uint32_t tasks = tasksOf(pool);
  // Strips narrow enough that their columns of the waveforms stay in the cache, also
  // on one thread; bands one per thread.
  const uint32_t pairs = stripPairs(waves);
  const uint32_t strips = waves ? std::max(tasks, (w / 2 + pairs - 1) / pairs) : 0;
  const uint32_t bands = counts ? tasks : 0;
  // Bands after the first count privately; the first counts into the result. Kept
  // with the calling thread, so a channel's worker reuses its counters every frame.
  struct Private {
    uint32_t hist[6][kLevels];
    std::vector<uint32_t> vec, cie;
  };
  thread_local std::vector<Private> kept;
  if (kept.size() < (bands ? bands - 1 : 0)) kept.resize(bands - 1);
  Private* extra = kept.data();
  const uint32_t extras = bands ? bands - 1 : 0;
  runTasks(pool, strips + bands, [&](uint32_t task) {
    if (task < strips) {
      const uint32_t i = task;
      uint32_t p0, p1;  // column pairs of the strip
      share(i, strips, 0, w / 2, p0, p1);
      const size_t x0 = 2 * static_cast<size_t>(p0), n = 2 * static_cast<size_t>(p1 - p0);
      const size_t cells = waveCell(static_cast<uint32_t>(n), 0), first = waveCell(static_cast<uint32_t>(x0), 0);
      if (waves & kNeedWaveY) memset(&s.waveY[first], 0, cells * 2);
      if (waves & kNeedWaveCbCr) {
        memset(&s.waveCb[first / 2], 0, cells);
        memset(&s.waveCr[first / 2], 0, cells);
      }
      if (waves & kNeedWaveRGB) {
        memset(&s.waveR[first], 0, cells * 2);
        memset(&s.waveG[first], 0, cells * 2);
        memset(&s.waveB[first], 0, cells * 2);
      }
      const uint32_t a = std::max(r.left, 2 * p0), b = std::min(r.right, 2 * p1);
      if (a < b) {
        kStrips[waves](f, r.top, r.bottom, a, b, s);
        if (histFromWaves || rgbFromWaves) sumStripHistograms(s, a, b, histFromWaves, rgbFromWaves, own, histMutex);
      }
    } else {
      const uint32_t i = task - strips;
      BandCounts c;
      if (i == 0) {
        for (int k = 0; k < 6; ++k) c.hist[k] = own[k];
        c.vec = s.vector.data();
        c.cie = s.cie.data();
      } else {
        Private& p = extra[i - 1];
        memset(p.hist, 0, sizeof(p.hist));
        if (needs & kNeedVector) p.vec.assign(static_cast<size_t>(kVecBins) * kVecBins, 0);
        if (needs & kNeedChroma) p.cie.assign(static_cast<size_t>(kCieBins) * kCieBins, 0);
        for (int k = 0; k < 6; ++k) c.hist[k] = p.hist[k];
        c.vec = p.vec.data();
        c.cie = p.cie.data();
      }
      uint32_t top, bottom;
      share(i, bands, r.top, r.bottom, top, bottom);
      if (top < bottom && r.left < r.right) kBands[counts](f, top, bottom, r.left, r.right, c);
    }
  });
  if (!extras) return;
  // The bands' counts, summed once: each task takes a share of the bins.
  for (uint32_t e = 0; e < extras; ++e)
    for (int k = 0; k < 6; ++k)
      for (uint32_t l = 0; l < kLevels; ++l) own[k][l] += extra[e].hist[k][l];
  if (!(needs & (kNeedVector | kNeedChroma))) return;
  const uint32_t bins = kVecBins * kVecBins;
  static_assert(kVecBins == kCieBins, "one share of bins serves both");
  runTasks(pool, tasks, [&](uint32_t i) {
    uint32_t a, b;
    share(i, tasks, 0, bins, a, b);
    for (uint32_t e = 0; e < extras; ++e) {
      const Private& p = extra[e];
      if (needs & kNeedVector)
        for (uint32_t k = a; k < b; ++k) s.vector[k] += p.vec[k];
      if (needs & kNeedChroma)
        for (uint32_t k = a; k < b; ++k) s.cie[k] += p.cie[k];
    }
  });
}

Brightness::Brightness(double full, uint32_t intensity) {
  if (intensity == 0 || intensity > 100) intensity = 50;
  // sqrt curve: a single sample stays visible, `full` samples light a point fully.
  k = (intensity / 50.0) / std::sqrt(std::max(1.0, full));
}

uint16_t Brightness::operator()(uint32_t count) const {
  if (count == 0) return 0;
  double v = std::sqrt(static_cast<double>(count)) * k;
  return v >= 1.0 ? 65535 : static_cast<uint16_t>(v * 65535.0);
}

namespace {

// Maps output index i of n onto [a, b) of m source cells, at least one cell wide.
inline void span(uint32_t i, uint32_t n, uint32_t m, uint32_t& a, uint32_t& b) {
  a = static_cast<uint32_t>(static_cast<uint64_t>(i) * m / n);
  b = static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * m / n);
  if (b <= a) b = a + 1;
  if (b > m) b = m;
  if (a >= b) a = b - 1;
}

// Count -> brightness table for counts up to its size; larger counts saturate.
// Kept for the next frame: the curve changes only with the tile's size and settings.
using Table16 = std::shared_ptr<const std::vector<uint16_t>>;
Table16 brightnessTable(double full, uint32_t intensity, uint32_t size) {
  struct Entry {
    double full;
    uint32_t intensity, size;
    Table16 table;
  };
  static std::mutex m;
  static std::deque<Entry> kept;
  {
    std::lock_guard<std::mutex> g(m);
    for (const Entry& e : kept)
      if (e.full == full && e.intensity == intensity && e.size == size) return e.table;
  }
  Brightness br(full, intensity);
  auto t = std::make_shared<std::vector<uint16_t>>(size);
  for (uint32_t i = 0; i < size; ++i) (*t)[i] = br(i);
  std::lock_guard<std::mutex> g(m);
  kept.push_front(Entry{full, intensity, size, t});
  if (kept.size() > 16) kept.pop_back();
  return t;
}

#ifdef __SSE2__
constexpr uint32_t kGroup = 8;  // levels turned at once

// Eight columns' counters of levels l0 .. l0 + 7, c the first column's, turned so that
// t[k] holds level l0 + k of the eight columns; false, t untouched, when none counted.
inline bool turnEight(const uint16_t* c, __m128i* t) {
  __m128i a[8];
  for (int k = 0; k < 8; ++k) a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k * kWaveStride));
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(a[0], a[1]), _mm_or_si128(a[2], a[3])),
                                   _mm_or_si128(_mm_or_si128(a[4], a[5]), _mm_or_si128(a[6], a[7])));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF) return false;
  const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
  const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
  const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
  const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
  const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
  t[0] = _mm_unpacklo_epi64(c0, c4);
  t[1] = _mm_unpackhi_epi64(c0, c4);
  t[2] = _mm_unpacklo_epi64(c1, c5);
  t[3] = _mm_unpackhi_epi64(c1, c5);
  t[4] = _mm_unpacklo_epi64(c2, c6);
  t[5] = _mm_unpackhi_epi64(c2, c6);
  t[6] = _mm_unpacklo_epi64(c3, c7);
  t[7] = _mm_unpackhi_epi64(c3, c7);
  return true;
}

// The columns' next cache line of levels below l0, which no prefetcher foresees, once.
inline void fetchBelow(const uint16_t* cells, uint32_t i0, uint32_t i1, uint32_t l0, uint32_t& fetched) {
  const uint32_t ahead = (l0 & ~31u) - 64;
  if (l0 < 64 || ahead == fetched) return;
  fetched = ahead;
  for (uint32_t i = i0; i < i1; ++i) __builtin_prefetch(&cells[waveCell(i, ahead)]);
}

// A picture of one counter column per pixel column and a level or less a row (rows >=
// kLevels, row 0 the top): columns [i0, i1) of it, at most 64. A group's levels are
// made eight pixels at a time, a level none of the eight columns counted without a
// look-up, as most of a picture is; then copied to their rows, whole cache lines of each.
void drawLevelPerRow(const uint16_t* cells, const uint16_t* table, const uint32_t* rowA, uint32_t rows,
                     uint32_t outW, uint32_t i0, uint32_t i1, uint16_t* out) {
  alignas(16) uint16_t px[kGroup][64];
  alignas(16) uint16_t counts[8];
  const uint32_t n = i1 - i0, eights = n & ~7u;
  const __m128i zero = _mm_setzero_si128(), dark = _mm_set1_epi16(static_cast<int16_t>(table[0]));
  uint32_t fetched = kLevels;
  for (uint32_t row = 0; row < rows;) {
    const uint32_t group = rowA[row] / kGroup, l0 = group * kGroup;
    fetchBelow(cells, i0, i1, l0, fetched);
    for (uint32_t j = 0; j < eights; j += 8) {
      __m128i level[kGroup];
      if (!turnEight(cells + waveCell(i0 + j, l0), level)) {
        for (uint32_t k = 0; k < kGroup; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(&px[k][j]), dark);
        continue;
      }
      for (uint32_t k = 0; k < kGroup; ++k) {
        __m128i* dst = reinterpret_cast<__m128i*>(&px[k][j]);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(level[k], zero)) == 0xFFFF) {
          _mm_store_si128(dst, dark);
          continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), level[k]);
        for (uint32_t m = 0; m < 8; ++m) px[k][j + m] = table[counts[m]];
      }
    }
    for (uint32_t j = eights; j < n; ++j)
      for (uint32_t k = 0; k < kGroup; ++k) px[k][j] = table[cells[waveCell(i0 + j, l0 + k)]];
    for (; row < rows && rowA[row] / kGroup == group; ++row) {
      uint16_t* dst = out + static_cast<size_t>(row) * outW + i0;
      const uint16_t* src = px[rowA[row] % kGroup];
      if (n == 64) {  // whole blocks inline: a call per row costs as much as the copy
        for (uint32_t j = 0; j < 64; j += 8)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_load_si128(reinterpret_cast<const __m128i*>(src + j)));
      } else {
        memcpy(dst, src, n * sizeof(uint16_t));
      }
    }
  }
}

// The same for fewer rows, up to eight levels a row (rows >= kLevels / 8): a row's levels
// are summed eight pixels at a time (saturating: the sum as the brightness table is
// indexed), and eight pixels none of whose levels counted are dark without a look-up. A
// row's levels lie in at most two groups of eight, kept by the group's parity.
void drawLevelsPerRow(const uint16_t* cells, const uint16_t* table, const uint32_t* rowA, const uint32_t* rowB,
                      uint32_t rows, uint32_t outW, uint32_t i0, uint32_t i1, uint16_t* out) {
  alignas(16) uint16_t level[2][kGroup][64];  // a group's levels of the block's columns
  alignas(16) uint16_t counts[8];
  uint32_t kept[2] = {kLevels, kLevels};  // the group in each slot
  uint32_t empty[2] = {0, 0};             // per slot, a bit per eight columns none of whose levels counted
  const uint32_t n = i1 - i0, eights = n & ~7u;
  const __m128i zero = _mm_setzero_si128(), dark = _mm_set1_epi16(static_cast<int16_t>(table[0]));
  // A row whose every eight columns are empty is dark at once; a block with columns over
  // the eights never takes that way.
  const uint32_t allEmpty = eights == n ? (1u << (n / 8)) - 1 : ~0u;
  uint32_t fetched = kLevels;
  auto load = [&](uint32_t group) {
    uint16_t(*lv)[64] = level[group & 1];
    kept[group & 1] = group;
    uint32_t& none = empty[group & 1];
    none = 0;
    const uint32_t l0 = group * kGroup;
    fetchBelow(cells, i0, i1, l0, fetched);
    for (uint32_t j = 0; j < eights; j += 8) {
      __m128i t[kGroup];
      if (!turnEight(cells + waveCell(i0 + j, l0), t)) {
        for (uint32_t k = 0; k < kGroup; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(&lv[k][j]), zero);
        none |= 1u << (j / 8);
        continue;
      }
      for (uint32_t k = 0; k < kGroup; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(&lv[k][j]), t[k]);
    }
    for (uint32_t j = eights; j < n; ++j)
      for (uint32_t k = 0; k < kGroup; ++k) lv[k][j] = cells[waveCell(i0 + j, l0 + k)];
  };
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t la = rowA[row], lb = rowB[row];
    for (uint32_t group = (lb - 1) / kGroup + 1; group-- > la / kGroup;)
      if (kept[group & 1] != group) load(group);
    uint16_t* dst = out + static_cast<size_t>(row) * outW + i0;
    const uint32_t none = empty[(la / kGroup) & 1] & empty[((lb - 1) / kGroup) & 1];
    if (none == allEmpty) {  // the row of the block is dark, as most are
      for (uint32_t j = 0; j < n; j += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), dark);
      continue;
    }
    for (uint32_t j = 0; j < eights; j += 8) {
      if (none & (1u << (j / 8))) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), dark);
        continue;
      }
      __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(&level[(la / kGroup) & 1][la % kGroup][j]));
      for (uint32_t l = la + 1; l < lb; ++l)
        sum = _mm_adds_epu16(sum, _mm_load_si128(reinterpret_cast<const __m128i*>(&level[(l / kGroup) & 1][l % kGroup][j])));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(sum, zero)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), dark);
        continue;
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(counts), sum);
      for (uint32_t m = 0; m < 8; ++m) dst[j + m] = table[counts[m]];
    }
    for (uint32_t j = eights; j < n; ++j) {
      uint32_t sum = 0;
      for (uint32_t l = la; l < lb; ++l) sum += level[(l / kGroup) & 1][l % kGroup][j];
      dst[j] = table[std::min<uint32_t>(sum, 65535)];
    }
  }
}
#endif

}  // namespace

void renderWaveform(const ScopeData& s, WaveComponent c, uint32_t outW, uint32_t outH, uint32_t intensity,
                    std::vector<uint16_t>& out, ScopePool* pool, uint32_t scaleRows) {
  // Every pixel is written below; only a picture that cannot be made is cleared.
  out.resize(static_cast<size_t>(outW) * outH);
  const std::vector<uint16_t>* acc = nullptr;
  uint32_t cols = s.width;
  switch (c) {
    case kWaveY:
      acc = &s.waveY;
      break;
    case kWaveCb:
      acc = &s.waveCb;
      cols = s.width / 2;
      break;
    case kWaveCr:
      acc = &s.waveCr;
      cols = s.width / 2;
      break;
    case kWaveR:
      acc = &s.waveR;
      break;
    case kWaveG:
      acc = &s.waveG;
      break;
    case kWaveB:
      acc = &s.waveB;
      break;
  }
  if (!acc || outW == 0 || outH == 0 || cols == 0 || acc->size() < waveCell(cols, 0)) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  // A flat area covering a fiftieth of the rows of a column lights its trace fully.
  const double full = std::max(1.0, s.height / 50.0);
  std::vector<uint32_t> colA(outW), colB(outW);
  for (uint32_t i = 0; i < outW; ++i) span(i, outW, cols, colA[i], colB[i]);
  uint32_t maxCells = 1;
  for (uint32_t i = 0; i < outW; ++i) maxCells = std::max(maxCells, colB[i] - colA[i]);
  // The code scale fills the top rows; the rows below it stay dark.
  const uint32_t rows = scaleRows ? std::min(scaleRows, outH) : outH;
  std::fill(out.begin() + static_cast<size_t>(rows) * outW, out.end(), 0);
  const uint32_t levelsPerRow = (kLevels + rows - 1) / rows;
  const Table16 curve = brightnessTable(full * maxCells * levelsPerRow, intensity, 65536);
  const uint16_t* table = curve->data();
  std::vector<uint32_t> rowA(rows), rowB(rows);
  for (uint32_t row = 0; row < rows; ++row)
    span(rows - 1 - row, rows, kLevels, rowA[row], rowB[row]);  // row 0: top codes
  // Blocks of columns: a block reads its columns' levels in order and writes two whole
  // cache lines of each row (the second follows the first: the store misses are fetched
  // ahead). More blocks than threads keep a loaded machine's cores even.
  constexpr uint32_t kBlock = 64;
  const uint32_t blocks = (outW + kBlock - 1) / kBlock;
  const uint32_t tasks = std::min(blocks, pool ? 4 * tasksOf(pool) : 1);
  const uint16_t* cells = acc->data();
  runTasks(pool, tasks, [&](uint32_t task) {
    uint32_t firstBlock, lastBlock;
    share(task, tasks, 0, blocks, firstBlock, lastBlock);
    std::vector<uint32_t> levelSums;  // per source column of the block: the row's levels summed
    for (uint32_t block = firstBlock; block < lastBlock; ++block) {
      const uint32_t i0 = block * kBlock, i1 = std::min(outW, i0 + kBlock);
#ifdef __SSE2__
      if (outW == cols && rows >= kLevels) {  // one cell per pixel
        drawLevelPerRow(cells, table, rowA.data(), rows, outW, i0, i1, out.data());
        continue;
      }
      if (outW == cols && rows >= kLevels / kGroup) {
        drawLevelsPerRow(cells, table, rowA.data(), rowB.data(), rows, outW, i0, i1, out.data());
        continue;
      }
#endif
      const uint32_t xa = colA[i0], xb = colB[i1 - 1];  // source columns of the block
      levelSums.resize(xb - xa);
      uint32_t fetched = kLevels;
      for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t la = rowA[row], lb = rowB[row];
        uint16_t* dst = &out[static_cast<size_t>(row) * outW];
        // The columns' next cache lines of levels, which no prefetcher foresees.
        const uint32_t ahead = (la & ~31u) - 64;
        if (la >= 64 && ahead != fetched) {
          fetched = ahead;
          for (uint32_t x = xa; x < xb; ++x) __builtin_prefetch(&cells[waveCell(x, ahead)]);
        }
        if (outW == cols && lb == la + 1) {  // one cell per pixel, four at a time
          const uint16_t* cell = cells + waveCell(i0, la);
          uint16_t *d = dst + i0, *const end = dst + i1;
          for (; end - d >= 4; d += 4, cell += 4 * kWaveStride) {
            d[0] = table[cell[0]];
            d[1] = table[cell[kWaveStride]];
            d[2] = table[cell[2 * kWaveStride]];
            d[3] = table[cell[3 * kWaveStride]];
          }
          for (; d != end; ++d, cell += kWaveStride) *d = table[*cell];
          continue;
        }
        for (uint32_t x = xa; x < xb; ++x) {
          const uint16_t* column = cells + waveCell(x, 0);
          uint32_t sum = 0;
          for (uint32_t l = la; l < lb; ++l) sum += column[l];
          levelSums[x - xa] = sum;
        }
        for (uint32_t i = i0; i < i1; ++i) {
          uint32_t sum = 0;
          for (uint32_t x = colA[i]; x < colB[i]; ++x) sum += levelSums[x - xa];
          dst[i] = table[std::min<uint32_t>(sum, 65535)];
        }
      }
    }
  });
}

void renderVector(const ScopeData& s, uint32_t outW, uint32_t outH, uint32_t intensity,
                  std::vector<uint16_t>& out, ScopePool* pool) {
  out.resize(static_cast<size_t>(outW) * outH);  // every pixel is written below
  if (outW == 0 || outH == 0 || s.vector.size() < static_cast<size_t>(kVecBins) * kVecBins) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const double full = std::max(1.0, static_cast<double>(s.width / 2) * s.height / 20000.0);
  // Bin range of each output column (Cb) and row (Cr).
  auto binRange = [](uint32_t i, uint32_t n, bool flip, int& a, int& b) {
    double lo = 512.0 - kVecHalfRange + 2.0 * kVecHalfRange * i / n;
    double hi = 512.0 - kVecHalfRange + 2.0 * kVecHalfRange * (i + 1) / n;
    if (flip) {
      double l2 = 1024.0 - hi, h2 = 1024.0 - lo;
      lo = l2;
      hi = h2;
    }
    a = static_cast<int>(std::floor(lo / 2.0));
    b = static_cast<int>(std::floor(hi / 2.0)) + 1;  // both ends belong to the pixel
    if (b <= a) b = a + 1;
  };
  // Bin columns of each output column, within the bins (empty past the edges).
  const int bins = static_cast<int>(kVecBins);
  std::vector<uint32_t> ca(outW), cb(outW);
  for (uint32_t i = 0; i < outW; ++i) {
    int a, b;
    binRange(i, outW, false, a, b);
    ca[i] = static_cast<uint32_t>(std::clamp(a, 0, bins));
    cb[i] = static_cast<uint32_t>(std::clamp(b, 0, bins));
  }
  const Table16 curve = brightnessTable(full, intensity, 1u << 20);
  const std::vector<uint16_t>& table = *curve;
  const uint32_t tasks = std::min(tasksOf(pool), outH);
  runTasks(pool, tasks, [&](uint32_t band) {
    uint32_t first, last;
    share(band, tasks, 0, outH, first, last);
    int prevA = -1, prevB = -1;
    // The output row's bin rows summed per bin column, as running totals: a pixel's
    // columns of bins are one difference.
    std::vector<uint64_t> rowSum(kVecBins + 1);
    for (uint32_t row = first; row < last; ++row) {
      int ra, rb;
      binRange(row, outH, true, ra, rb);  // row 0 is the top: highest Cr
      uint16_t* dst = &out[static_cast<size_t>(row) * outW];
      if (row > first && ra == prevA && rb == prevB) {  // a taller picture repeats rows
        memcpy(dst, dst - outW, outW * sizeof(uint16_t));
        continue;
      }
      prevA = ra;
      prevB = rb;
      std::fill(rowSum.begin(), rowSum.end(), 0);
      for (int r = std::max(ra, 0); r < std::min(rb, bins); ++r) {
        const uint32_t* src = &s.vector[static_cast<size_t>(r) * kVecBins];
        for (uint32_t c = 0; c < kVecBins; ++c) rowSum[c + 1] += src[c];
      }
      for (uint32_t c = 0; c < kVecBins; ++c) rowSum[c + 1] += rowSum[c];
      if (rowSum[kVecBins] == 0) {  // most rows of a picture's chroma are empty
        std::fill(dst, dst + outW, table[0]);
        continue;
      }
      for (uint32_t i = 0; i < outW; ++i) {
        const uint64_t sum = rowSum[cb[i]] - rowSum[ca[i]];
        dst[i] = table[std::min<uint64_t>(sum, table.size() - 1)];
      }
    }
  });
}

void renderHistogram(const ScopeData& s, bool rgb, bool lumaOnly, uint32_t outW, uint32_t bandH,
                     std::vector<uint32_t>& out) {
  const uint32_t bands = lumaOnly ? 1 : 3;
  out.assign(static_cast<size_t>(outW) * bandH * bands, 0xFF000000u);
  if (outW == 0 || bandH == 0) return;
  const uint32_t* hist[3] = {rgb ? s.histR : s.histY, rgb ? s.histG : s.histCb, rgb ? s.histB : s.histCr};
  const uint32_t colours[3] = {rgb ? 0xFFE04040u : 0xFFD8D8D8u, rgb ? 0xFF40E040u : 0xFF4080FFu,
                               rgb ? 0xFF4060FFu : 0xFFFF5050u};
  std::vector<uint64_t> col(outW);
  for (uint32_t band = 0; band < bands; ++band) {
    // Chroma bands spread their codes so that 64 .. 960 (-50 .. +50) lie where luma's
    // 64 .. 940 (0 .. 100) do: the one set of scale lines serves every band, and
    // neutral (512) falls on the middle line.
    const bool chroma = !rgb && band > 0;
    uint64_t peak = 1;
    for (uint32_t i = 0; i < outW; ++i) {
      uint32_t a, b;
      if (chroma) {
        constexpr double k = 896.0 / 876.0;
        const double lo = 64.0 + (static_cast<double>(i) * kLevels / outW - 64.0) * k;
        const double hi = 64.0 + (static_cast<double>(i + 1) * kLevels / outW - 64.0) * k;
        a = static_cast<uint32_t>(std::clamp<long>(std::lround(lo), 0, kLevels - 1));
        b = static_cast<uint32_t>(std::clamp<long>(std::lround(hi), a + 1, kLevels));
      } else {
        span(i, outW, kLevels, a, b);
      }
      uint64_t v = 0;
      for (uint32_t l = a; l < b; ++l) v += hist[band][l];
      col[i] = v;
      peak = std::max(peak, v);
    }
    for (uint32_t i = 0; i < outW; ++i) {
      uint32_t h = static_cast<uint32_t>(col[i] * bandH / peak);
      if (col[i] && h == 0) h = 1;
      for (uint32_t r = 0; r < h; ++r) {
        uint32_t row = band * bandH + (bandH - 1 - r);
        out[static_cast<size_t>(row) * outW + i] = colours[band];
      }
    }
  }
}

namespace {

// CIE 1931 2-degree spectral locus, 380 to 700 nm.
const float kLocus[][2] = {
    {0.1741f, 0.0050f}, {0.1733f, 0.0048f}, {0.1714f, 0.0051f}, {0.1644f, 0.0109f}, {0.1566f, 0.0177f},
    {0.1440f, 0.0297f}, {0.1241f, 0.0578f}, {0.1096f, 0.0868f}, {0.0913f, 0.1327f}, {0.0687f, 0.2007f},
    {0.0454f, 0.2950f}, {0.0235f, 0.4127f}, {0.0082f, 0.5384f}, {0.0039f, 0.6548f}, {0.0139f, 0.7502f},
    {0.0389f, 0.8120f}, {0.0743f, 0.8338f}, {0.1142f, 0.8262f}, {0.1547f, 0.8059f}, {0.2296f, 0.7543f},
    {0.3016f, 0.6923f}, {0.3731f, 0.6245f}, {0.4441f, 0.5547f}, {0.5125f, 0.4866f}, {0.5752f, 0.4242f},
    {0.6270f, 0.3725f}, {0.6658f, 0.3340f}, {0.6915f, 0.3083f}, {0.7079f, 0.2920f}, {0.7190f, 0.2809f},
    {0.7260f, 0.2740f}, {0.7300f, 0.2700f}, {0.7334f, 0.2666f}, {0.7347f, 0.2653f}};

void plotLine(std::vector<uint32_t>& out, uint32_t size, float x0, float y0, float x1, float y1,
              uint32_t colour) {
  const float steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) * size + 1;
  for (int i = 0; i <= static_cast<int>(steps); ++i) {
    const float t = i / steps;
    const int px = static_cast<int>((x0 + (x1 - x0) * t) * (size - 1));
    const int py = static_cast<int>((1.0f - (y0 + (y1 - y0) * t)) * (size - 1));
    if (px >= 0 && py >= 0 && px < static_cast<int>(size) && py < static_cast<int>(size))
      out[static_cast<size_t>(py) * size + px] = colour;
  }
}

}  // namespace

void renderChromaticity(const ScopeData& s, uint32_t flags, uint32_t intensity, uint32_t size,
                        std::vector<uint32_t>& out) {
  const bool invert = (flags & 0x100000u) != 0;
  const uint32_t bg = invert ? 0xFFFFFFFFu : 0xFF000000u;
  out.assign(static_cast<size_t>(size) * size, bg);
  if (size == 0) return;
  if (s.cie.size() == static_cast<size_t>(kCieBins) * kCieBins) {
    const double full = std::max(1.0, static_cast<double>(s.width / 2) * s.height / 20000.0);
    Brightness br(full, intensity);
    std::vector<uint32_t> colA(size), colB(size);  // bin columns of each column, worked out once
    for (uint32_t col = 0; col < size; ++col) span(col, size, kCieBins, colA[col], colB[col]);
    for (uint32_t row = 0; row < size; ++row) {
      uint32_t ya, yb;
      span(size - 1 - row, size, kCieBins, ya, yb);
      for (uint32_t col = 0; col < size; ++col) {
        const uint32_t xa = colA[col], xb = colB[col];
        uint32_t n = 0;
        for (uint32_t by = ya; by < yb; ++by)
          for (uint32_t bx = xa; bx < xb; ++bx) n += s.cie[static_cast<size_t>(by) * kCieBins + bx];
        if (!n) continue;
        const uint32_t v = br(n) >> 8;
        const uint32_t c = invert ? 255 - v : v;
        out[static_cast<size_t>(row) * size + col] = 0xFF000000u | (c << 16) | (c << 8) | c;
      }
    }
  }
  const size_t points = sizeof(kLocus) / sizeof(kLocus[0]);
  const uint32_t locus = invert ? 0xFF404040u : 0xFFB0B0B0u;
  for (size_t i = 0; i < points; ++i) {
    const float* a = kLocus[i];
    const float* b = kLocus[(i + 1) % points];  // closed by the line of purples
    plotLine(out, size, a[0], a[1], b[0], b[1], locus);
  }
  static const struct {
    uint32_t bit;
    float p[3][2];
    uint32_t colour;
  } gamuts[] = {{0x1000000u, {{0.630f, 0.340f}, {0.310f, 0.595f}, {0.155f, 0.070f}}, 0xFFFFFF00u},
                {0x2000000u, {{0.640f, 0.330f}, {0.300f, 0.600f}, {0.150f, 0.060f}}, 0xFF00FFFFu},
                {0x4000000u, {{0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f}}, 0xFFFF40FFu},
                {0x10000000u, {{0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}}, 0xFF40FF40u}};
  for (const auto& g : gamuts)
    if (flags & g.bit)
      for (int k = 0; k < 3; ++k)
        plotLine(out, size, g.p[k][0], g.p[k][1], g.p[(k + 1) % 3][0], g.p[(k + 1) % 3][1], g.colour);
}

namespace {

// One instance per display mode, so the pixel loop carries no test of it.
template <uint32_t Mode>
void pictureRows(const Frame& f, uint32_t* out) {
  const RgbTables& t = tables();
  const uint8_t* to8 = t.clampTo8 + kClampOffset;
  for (uint32_t row = 0; row < f.height; ++row) {
    const uint16_t* py = &f.y[static_cast<size_t>(row) * f.width];
    const uint16_t* pcb = &f.cb[static_cast<size_t>(row) * (f.width / 2)];
    const uint16_t* pcr = &f.cr[static_cast<size_t>(row) * (f.width / 2)];
    uint32_t* dst = out + static_cast<size_t>(row) * f.width;
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint32_t y = py[x] & 1023, cb = pcb[x >> 1] & 1023, cr = pcr[x >> 1] & 1023;
      uint32_t r, g, b;
      if (Mode == 1) {
        r = g = b = t.to8[y];
      } else {
        const int yi = static_cast<int>(y);
        r = to8[yi + t.rCr[cr]];
        g = to8[yi + t.gCb[cb] + t.gCr[cr]];
        b = to8[yi + t.bCb[cb]];
        if (Mode == 2) g = b = r;
        if (Mode == 3) r = b = g;
        if (Mode == 4) r = g = b;
        if (Mode == 5 && y > 940 && ((x + row) / 8) % 2 == 0) r = g = b = 0;  // zebra over luma above 100%
      }
      dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace

void renderPicture(const Frame& f, uint32_t mode, std::vector<uint32_t>& out) {
  out.resize(static_cast<size_t>(f.width) * f.height);
  static constexpr void (*kModes[6])(const Frame&, uint32_t*) = {&pictureRows<0>, &pictureRows<1>, &pictureRows<2>,
                                                                  &pictureRows<3>, &pictureRows<4>, &pictureRows<5>};
  kModes[mode < 6 ? mode : 0](f, out.data());
}

namespace {

// Where the box of frame n lies: side x side from (x0, y0); false when the frame has no room.
bool testBox(const Frame& f, uint64_t n, uint32_t& x0, uint32_t& y0, uint32_t& side) {
  const uint32_t w = f.width, h = f.height, barRows = h * 3 / 4;
  side = std::max<uint32_t>(2, h / 8) & ~1u;
  if (w <= side || h - barRows <= side) return false;
  const uint32_t step = std::max<uint32_t>(2, (w / 240) & ~1u);
  x0 = static_cast<uint32_t>((n * step) % (w - side)) & ~1u;
  y0 = barRows + (h - barRows - side) / 2;
  return true;
}

}  // namespace

void drawTestBox(Frame& f, uint64_t n) {
  uint32_t x0, y0, side;
  if (testBox(f, n, x0, y0, side))
    for (uint32_t row = y0; row < y0 + side; ++row)
      std::fill_n(&f.y[static_cast<size_t>(row) * f.width + x0], side, static_cast<uint16_t>(940));
  f.number = n;
}

void eraseTestBox(Frame& f, const Frame& background) {
  uint32_t x0, y0, side;
  if (!testBox(f, f.number, x0, y0, side)) return;
  for (uint32_t row = y0; row < y0 + side; ++row) {
    const size_t at = static_cast<size_t>(row) * f.width + x0;
    std::copy_n(&background.y[at], side, &f.y[at]);
  }
}

void renderTestPattern(Frame& f, uint64_t n) {
  const uint32_t w = f.width, h = f.height, cw = w / 2;
  if (w < 2 || h < 2) return;
  static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                    {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
  uint16_t by[7], bcb[7], bcr[7];
  for (int i = 0; i < 7; ++i) rgbToYCbCr10(bars[i][0], bars[i][1], bars[i][2], by[i], bcb[i], bcr[i]);
  const uint32_t barRows = h * 3 / 4;
  // One bar row, copied down.
  std::vector<uint16_t> ry(w), rcb(cw), rcr(cw);
  for (uint32_t x = 0; x < w; ++x) ry[x] = by[std::min<uint32_t>(x * 7 / w, 6)];
  for (uint32_t cx = 0; cx < cw; ++cx) {
    uint32_t i = std::min<uint32_t>(cx * 2 * 7 / w, 6);
    rcb[cx] = bcb[i];
    rcr[cx] = bcr[i];
  }
  for (uint32_t row = 0; row < barRows; ++row) {
    memcpy(&f.y[static_cast<size_t>(row) * w], ry.data(), w * 2);
    memcpy(&f.cb[static_cast<size_t>(row) * cw], rcb.data(), cw * 2);
    memcpy(&f.cr[static_cast<size_t>(row) * cw], rcr.data(), cw * 2);
  }
  std::fill(f.y.begin() + static_cast<size_t>(barRows) * w, f.y.end(), 64);
  std::fill(f.cb.begin() + static_cast<size_t>(barRows) * cw, f.cb.end(), 512);
  std::fill(f.cr.begin() + static_cast<size_t>(barRows) * cw, f.cr.end(), 512);
  drawTestBox(f, n);
  f.number = n;
}

}  // namespace hwb
