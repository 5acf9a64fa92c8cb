#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "hwb_internal.h"
#include "hwb_scope.h"
#include "hwboard_testing.h"

namespace hwb {
namespace {

Frame bars(uint32_t w = 840, uint32_t h = 480) {
  Frame f;
  f.allocate(w, h);
  renderTestPattern(f, 0);
  return f;
}

// Bars only: the top three quarters.
Region barRegion(const Frame& f) {
  Region r = fullRegion(f);
  r.bottom = f.height * 3 / 4;
  return r;
}

struct Bar {
  const char* name;
  double r, g, b;
};
const Bar kBars[7] = {{"white", .75, .75, .75}, {"yellow", .75, .75, 0},  {"cyan", 0, .75, .75},
                      {"green", 0, .75, 0},     {"magenta", .75, 0, .75}, {"red", .75, 0, 0},
                      {"blue", 0, 0, .75}};

uint32_t barCentre(const Frame& f, int i) {
  return (f.width * (2 * i + 1) / 14) & ~1u;
}

TEST(ScopeEngine, LumaWaveformPutsEachBarAtItsCodeValue) {
  Frame f = bars();
  ScopeData s;
  computeScopes(f, barRegion(f), kNeedWaveY, s);
  const uint32_t rows = f.height * 3 / 4;
  for (int i = 0; i < 7; ++i) {
    uint16_t y, cb, cr;
    rgbToYCbCr10(kBars[i].r, kBars[i].g, kBars[i].b, y, cb, cr);
    const uint32_t x = barCentre(f, i);
    EXPECT_EQ(s.waveY[waveCell(x, y)], rows) << kBars[i].name;
  }
  // The picture: 75% white sits at code 721, a quarter below the top of the scale.
  std::vector<uint16_t> img;
  renderWaveform(s, kWaveY, 420, 512, 50, img);
  const uint32_t col = 30;  // inside the white bar
  auto rowOf = [](uint32_t code) { return (1023 - code) / 2; };
  EXPECT_EQ(img[rowOf(721) * 420 + col], 65535);
  EXPECT_EQ(img[rowOf(940) * 420 + col], 0);
  EXPECT_EQ(img[rowOf(64) * 420 + col], 0);
  // Blue (Y 0.054 of the range) lies near the bottom in the last bar.
  uint16_t yb, cbb, crb;
  rgbToYCbCr10(0, 0, .75, yb, cbb, crb);
  EXPECT_EQ(img[rowOf(yb) * 420 + 400], 65535);
}

TEST(ScopeEngine, RgbParadeSeparatesTheComponents) {
  Frame f = bars();
  ScopeData s;
  computeScopes(f, barRegion(f), kNeedWaveRGB | kNeedHistRGB, s);
  const uint32_t rows = f.height * 3 / 4;
  auto near = [&](const std::vector<uint16_t>& acc, uint32_t x, uint32_t code) {
    uint32_t n = 0;
    for (uint32_t c = code - 2; c <= code + 2; ++c) n += acc[waveCell(x, c)];
    return n;
  };
  for (int i = 0; i < 7; ++i) {
    const uint32_t x = barCentre(f, i);
    const uint32_t r = kBars[i].r > 0 ? 721 : 64, g = kBars[i].g > 0 ? 721 : 64,
                   b = kBars[i].b > 0 ? 721 : 64;
    EXPECT_EQ(near(s.waveR, x, r), rows) << kBars[i].name;
    EXPECT_EQ(near(s.waveG, x, g), rows) << kBars[i].name;
    EXPECT_EQ(near(s.waveB, x, b), rows) << kBars[i].name;
  }
  // Every pixel of the region is in each histogram.
  uint64_t total = 0;
  for (uint32_t v : s.histR) total += v;
  EXPECT_EQ(total, static_cast<uint64_t>(f.width) * rows);
}

TEST(ScopeEngine, VectorscopeShowsTheBarsAtTheirHues) {
  Frame f = bars();
  ScopeData s;
  computeScopes(f, barRegion(f), kNeedVector, s);
  const uint32_t n = 400;
  std::vector<uint16_t> img;
  renderVector(s, n, n, 50, img);
  auto at = [&](uint16_t cb, uint16_t cr) {
    const uint32_t x = static_cast<uint32_t>((cb - (512.0 - kVecHalfRange)) * n / (2 * kVecHalfRange));
    const uint32_t y = static_cast<uint32_t>(((512.0 + kVecHalfRange) - cr) * n / (2 * kVecHalfRange));
    return img[y * n + x];
  };
  for (int i = 1; i < 7; ++i) {
    uint16_t y, cb, cr;
    rgbToYCbCr10(kBars[i].r, kBars[i].g, kBars[i].b, y, cb, cr);
    EXPECT_GT(at(cb, cr), 30000) << kBars[i].name;
  }
  // Where no bar has its hue the scope is dark.
  EXPECT_EQ(at(100, 100), 0);
  EXPECT_EQ(at(900, 900), 0);
  EXPECT_EQ(at(512, 900), 0);
  // Red lies up and to the left of the centre, blue to the right.
  uint16_t y, cb, cr;
  rgbToYCbCr10(.75, 0, 0, y, cb, cr);
  EXPECT_LT(cb, 512);
  EXPECT_GT(cr, 512);
  EXPECT_GT(at(512, 512), 30000);  // the white bar
}

TEST(ScopeEngine, KeepsTenBitResolution) {
  Frame f;
  f.allocate(64, 8);
  for (uint32_t i = 0; i < f.y.size(); ++i) f.y[i] = (i % 2) ? 501 : 500;
  ScopeData s;
  computeScopes(f, fullRegion(f), kNeedWaveY | kNeedHistYCbCr, s);
  EXPECT_EQ(s.histY[500], 256u);
  EXPECT_EQ(s.histY[501], 256u);
  EXPECT_EQ(s.waveY[waveCell(0, 500)], 8u);
  EXPECT_EQ(s.waveY[waveCell(1, 501)], 8u);
  EXPECT_EQ(s.histCb[512], 256u);
}

TEST(ScopeEngine, RegionLimitsTheRowsAndColumns) {
  Frame f = bars();
  ScopeData s;
  Region r;
  r.left = 0;
  r.right = f.width / 7 & ~1u;  // the white bar only
  r.top = 10;
  r.bottom = 20;
  computeScopes(f, r, kNeedHistYCbCr, s);
  EXPECT_EQ(s.histY[721], r.right * 10u);
  uint64_t total = 0;
  for (uint32_t v : s.histY) total += v;
  EXPECT_EQ(total, r.right * 10u);
}

TEST(ScopeEngine, HistogramBandsRiseFromTheirBottom) {
  Frame f = bars();
  ScopeData s;
  computeScopes(f, barRegion(f), kNeedHistYCbCr, s);
  std::vector<uint32_t> img;
  renderHistogram(s, false, false, 1024, 64, img);
  ASSERT_EQ(img.size(), 1024u * 64 * 3);
  // Y band: code 721 has the highest count (white bar plus nothing else at that level).
  EXPECT_NE(img[63 * 1024 + 721], 0xFF000000u);
  EXPECT_EQ(img[63 * 1024 + 1000], 0xFF000000u);
}

TEST(ScopeEngine, PictureConvertsBarsToEightBit) {
  Frame f = bars(140, 40);
  std::vector<uint32_t> img;
  renderPicture(f, 0, img);
  auto px = [&](uint32_t x) { return img[5 * 140 + x]; };
  // 75% white is 191 in every component; 75% red is (191, 0, 0).
  EXPECT_NEAR(static_cast<int>((px(10) >> 16) & 255), 191, 2);
  EXPECT_NEAR(static_cast<int>(px(10) & 255), 191, 2);
  EXPECT_NEAR(static_cast<int>((px(110) >> 16) & 255), 191, 2);
  EXPECT_LE(static_cast<int>((px(110) >> 8) & 255), 2);
  renderPicture(f, 1, img);  // luma mode is grey
  EXPECT_EQ((px(110) >> 16) & 255, px(110) & 255);
}

// Grey needs no matrix, so the 8-bit value is exact: code 502 lies half way up the
// narrow range and rounds to 128, not 127.
TEST(ScopeEngine, FlatGreyGivesExactEightBitValues) {
  const struct {
    uint16_t y;
    uint32_t expected;
  } cases[] = {{502, 128}, {64, 0}, {940, 255}};
  for (const auto& c : cases) {
    Frame f;
    f.allocate(16, 4);
    std::fill(f.y.begin(), f.y.end(), c.y);
    std::fill(f.cb.begin(), f.cb.end(), 512);
    std::fill(f.cr.begin(), f.cr.end(), 512);
    for (uint32_t mode : {0u, 1u}) {
      std::vector<uint32_t> img;
      renderPicture(f, mode, img);
      ASSERT_EQ(img.size(), 16u * 4);
      const uint32_t grey = 0xFF000000u | c.expected << 16 | c.expected << 8 | c.expected;
      EXPECT_TRUE(std::all_of(img.begin(), img.end(), [&](uint32_t px) { return px == grey; }))
          << "Y " << c.y << " mode " << mode << ": first pixel 0x" << std::hex << img[0];
    }
  }
}

TEST(ScopeEngine, TestPatternMovesItsBox) {
  Frame a = bars(480, 320), b;
  b.allocate(480, 320);
  renderTestPattern(b, 10);
  EXPECT_NE(a.y, b.y);
  // The bars are the same in both.
  EXPECT_TRUE(std::equal(a.y.begin(), a.y.begin() + 480 * 200, b.y.begin()));
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

TEST(ScopeEngine, ChromaticityPlacesRedAtTheBt709Primary) {
  Frame f;
  f.allocate(64, 16);
  uint16_t y, cb, cr;
  rgbToYCbCr10(1, 0, 0, y, cb, cr);
  std::fill(f.y.begin(), f.y.end(), y);
  std::fill(f.cb.begin(), f.cb.end(), cb);
  std::fill(f.cr.begin(), f.cr.end(), cr);
  ScopeData s;
  computeScopes(f, fullRegion(f), kNeedChroma, s);
  const uint32_t n = 256;
  std::vector<uint32_t> img;
  renderChromaticity(s, 0, 50, n, img);
  auto lit = [&](double x, double yy) {
    const uint32_t px = static_cast<uint32_t>(x * n), py = static_cast<uint32_t>((1 - yy) * n);
    uint32_t best = 0;
    for (uint32_t r = py - 1; r <= py + 1; ++r)
      for (uint32_t c = px - 1; c <= px + 1; ++c) best = std::max(best, img[r * n + c] & 0xFF);
    return best;
  };
  EXPECT_GT(lit(0.64, 0.33), 200u);
  EXPECT_EQ(lit(0.30, 0.60), 0u);  // nothing at green
  // With BT.709 chosen the triangle's green corner is drawn.
  renderChromaticity(s, 0x2000000, 50, n, img);
  EXPECT_GT(lit(0.30, 0.60), 0u);
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

enum Pattern { kPatternBars, kRamp, kNoise };

// Bars; a ramp over the whole code range in every component; noise in all sixteen bits
// of each sample (the engine reads the low ten).
Frame patterned(Pattern p, uint32_t w, uint32_t h) {
  Frame f;
  f.allocate(w, h);
  if (p == kPatternBars) {
    renderTestPattern(f, 3);
  } else if (p == kRamp) {
    for (uint32_t row = 0; row < h; ++row)
      for (uint32_t x = 0; x < f.width; ++x) {
        f.y[static_cast<size_t>(row) * f.width + x] = static_cast<uint16_t>((x * 1024 / f.width + row) % 1024);
        if (x % 2 == 0) {
          const size_t c = static_cast<size_t>(row) * (f.width / 2) + x / 2;
          f.cb[c] = static_cast<uint16_t>((x * 3 + row) % 1024);
          f.cr[c] = static_cast<uint16_t>((1023 - x + 5 * row) % 1024);
        }
      }
  } else {
    uint32_t seed = 12345;
    auto next = [&] { return static_cast<uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16); };
    for (auto* v : {&f.y, &f.cb, &f.cr})
      for (auto& s : *v) s = next();
  }
  return f;
}

void expectSameScopes(const ScopeData& a, const ScopeData& b, const std::string& what) {
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  EXPECT_TRUE(a.waveY == b.waveY) << what << ": Y waveform";
  EXPECT_TRUE(a.waveCb == b.waveCb && a.waveCr == b.waveCr) << what << ": Cb, Cr waveforms";
  EXPECT_TRUE(a.waveR == b.waveR && a.waveG == b.waveG && a.waveB == b.waveB) << what << ": RGB parade";
  EXPECT_TRUE(a.vector == b.vector) << what << ": vectorscope";
  EXPECT_TRUE(a.cie == b.cie) << what << ": chromaticity";
  const uint32_t* ha[6] = {a.histY, a.histCb, a.histCr, a.histR, a.histG, a.histB};
  const uint32_t* hb[6] = {b.histY, b.histCb, b.histCr, b.histR, b.histG, b.histB};
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::equal(ha[k], ha[k] + kLevels, hb[k])) << what << ": histogram " << k;
}

// The pool splits the frame into five bands and strips: both 2160-line widths, sizes
// that leave the last band short, and fewer rows or column pairs than bands. The small
// frames also look through a region that starts and ends inside bands and strips.
TEST(ScopeEngine, BandsOnAPoolGiveTheOnePassResult) {
  ScopePool pool(5);
  const struct {
    Pattern p;
    uint32_t w, h;
  } cases[] = {{kPatternBars, 1920, 1080}, {kRamp, 1920, 1080}, {kNoise, 1920, 1080},
               {kPatternBars, 3840, 2160}, {kRamp, 3840, 2160}, {kNoise, 4096, 2160},
               {kNoise, 720, 487},         {kRamp, 722, 9},     {kNoise, 8, 3},
               {kPatternBars, 64, 1}};
  const char* names[] = {"bars", "ramp", "noise"};
  for (const auto& c : cases) {
    const std::string what = std::string(names[c.p]) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
    const Frame f = patterned(c.p, c.w, c.h);
    std::vector<Region> regions{fullRegion(f)};
    if (c.h < 1000) {
      Region part = fullRegion(f);
      part.left = c.w / 5 + 1;
      part.right = c.w - c.w / 7;
      part.top = c.h / 3;
      regions.push_back(part);
    }
    for (const Region& r : regions) {
      ScopeData one, many;
      computeScopes(f, r, 127, one);
      many.waveY.assign(7, 99);  // left from an earlier, smaller frame
      computeScopes(f, r, 127, many, &pool);
      expectSameScopes(one, many, what);
      // Images: one the accumulator's width, one narrower, both a height the levels spread over.
      for (WaveComponent wc : {kWaveY, kWaveCb, kWaveR}) {
        const uint32_t outW = wc == kWaveY ? f.width : 700;
        std::vector<uint16_t> a, b;
        renderWaveform(one, wc, outW, 517, 60, a);
        renderWaveform(many, wc, outW, 517, 60, b, &pool);
        EXPECT_TRUE(a == b) << what << ": waveform image " << wc;
      }
      std::vector<uint16_t> a, b;
      renderVector(one, 480, 1080, 50, a);
      renderVector(many, 480, 1080, 50, b, &pool);
      EXPECT_TRUE(a == b) << what << ": vectorscope image";
    }
  }
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

// Frames that arrive while the scope worker is busy replace the one waiting for it: of
// three frames in one busy spell the worker makes images of the newest alone.
TEST(ScopeWorker, NewestFrameReplacesTheWaitingOne) {
  hwbTestReset();
  hwbTestUseSteppedClock(1000);
  {
    Channel ch(makeTestBoard(0x2380B21D), 1, 0xFFFF, 0, "drop test");  // 1080p 29.97
    ImageKey key;
    key.drawType = 3;
    key.w = 480;
    key.h = 270;
    key.intensity = 50;
    std::unique_lock<std::mutex> lk(ch.mutex);
    SlotImagePtr first = ch.imageFor(0, key, lk);  // made here; from now on the worker wants it
    ASSERT_TRUE(first);
    const uint32_t passes = hwbTestScopePasses();
    // The worker cannot take frames in while the lock is held: it stands for a busy worker.
    for (int i = 0; i < 3; ++i) {
      hwbTestAdvanceMs(34);
      ch.update();
    }
    lk.unlock();
    for (int i = 0; i < 2000 && hwbTestScopePasses() == passes; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a pass too many
    EXPECT_EQ(hwbTestScopePasses(), passes + 1);
    lk.lock();
    SlotImagePtr next = ch.imageFor(0, key, lk);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frame, first->frame + 3);
    EXPECT_EQ(hwbTestScopePasses(), passes + 1);  // the worker's image, not one made here
  }
  hwbTestReset();
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

// Bars over the top third, a ramp over every code in the middle one, noise in all
// sixteen bits of each sample below: every level, clamp and bin of the engine is met.
Frame varied(uint32_t w, uint32_t h) {
  Frame f;
  f.allocate(w, h);
  renderTestPattern(f, 5);
  const uint32_t cw = f.width / 2;
  uint32_t seed = 99;
  auto next = [&] { return static_cast<uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16); };
  for (uint32_t row = h / 3; row < h; ++row) {
    const bool ramp = row < 2 * h / 3;
    for (uint32_t x = 0; x < f.width; ++x)
      f.y[static_cast<size_t>(row) * f.width + x] = ramp ? static_cast<uint16_t>((x * 7 + row) % 1024) : next();
    for (uint32_t x = 0; x < cw; ++x) {
      const size_t c = static_cast<size_t>(row) * cw + x;
      f.cb[c] = ramp ? static_cast<uint16_t>((x * 5 + 3 * row) % 1024) : next();
      f.cr[c] = ramp ? static_cast<uint16_t>((1023 - x * 3 + row) % 1024) : next();
    }
  }
  return f;
}

// The counters as the plain loop over the region's pixels makes them.
struct PlainCounts {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> wave[6];  // Y, Cb, Cr, R, G, B per [column][level]
  std::vector<uint32_t> vector;
  std::vector<uint32_t> hist[6];
};

PlainCounts plainCount(const Frame& f, const Region& r) {
  PlainCounts p;
  p.width = f.width;
  p.height = r.bottom - r.top;
  for (int k = 0; k < 6; ++k) {
    p.wave[k].assign(static_cast<size_t>(k == 1 || k == 2 ? f.width / 2 : f.width) * kLevels, 0);
    p.hist[k].assign(kLevels, 0);
  }
  p.vector.assign(static_cast<size_t>(kVecBins) * kVecBins, 0);
  for (uint32_t row = r.top; row < r.bottom; ++row)
    for (uint32_t x = r.left; x < r.right; ++x) {
      const size_t c = static_cast<size_t>(row) * (f.width / 2) + x / 2;
      const uint16_t y = f.y[static_cast<size_t>(row) * f.width + x] & 1023, cb = f.cb[c] & 1023,
                     cr = f.cr[c] & 1023;
      uint16_t rgb[3];
      ycbcrToRgb10(y, cb, cr, rgb[0], rgb[1], rgb[2]);
      ++p.wave[0][x * kLevels + y];
      ++p.hist[0][y];
      for (int k = 0; k < 3; ++k) {
        ++p.wave[3 + k][x * kLevels + rgb[k]];
        ++p.hist[3 + k][rgb[k]];
      }
      if (x % 2 == 0) {  // chroma once per pair
        ++p.wave[1][x / 2 * kLevels + cb];
        ++p.wave[2][x / 2 * kLevels + cr];
        ++p.hist[1][cb];
        ++p.hist[2][cr];
        ++p.vector[(cr / 2) * kVecBins + cb / 2];
      }
    }
  return p;
}

// Output cell i of n over m source cells, as the pictures spread them.
void plainSpan(uint32_t i, uint32_t n, uint32_t m, uint32_t& a, uint32_t& b) {
  a = static_cast<uint32_t>(static_cast<uint64_t>(i) * m / n);
  b = std::min(m, std::max(a + 1, static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * m / n)));
  a = std::min(a, b - 1);
}

std::vector<uint16_t> plainWaveform(const PlainCounts& p, int k, uint32_t outW, uint32_t outH, uint32_t intensity,
                                    uint32_t scaleRows) {
  const uint32_t cols = (k == 1 || k == 2) ? p.width / 2 : p.width;
  const uint32_t rows = scaleRows ? std::min(scaleRows, outH) : outH;
  uint32_t widest = 1;
  for (uint32_t i = 0; i < outW; ++i) {
    uint32_t a, b;
    plainSpan(i, outW, cols, a, b);
    widest = std::max(widest, b - a);
  }
  const Brightness br(std::max(1.0, p.height / 50.0) * widest * ((kLevels + rows - 1) / rows), intensity);
  std::vector<uint16_t> img(static_cast<size_t>(outW) * outH, 0);
  for (uint32_t row = 0; row < rows; ++row) {
    uint32_t la, lb;
    plainSpan(rows - 1 - row, rows, kLevels, la, lb);
    for (uint32_t i = 0; i < outW; ++i) {
      uint32_t xa, xb, sum = 0;
      plainSpan(i, outW, cols, xa, xb);
      for (uint32_t x = xa; x < xb; ++x)
        for (uint32_t l = la; l < lb; ++l) sum += p.wave[k][x * kLevels + l];
      img[static_cast<size_t>(row) * outW + i] = br(std::min<uint32_t>(sum, 65535));
    }
  }
  return img;
}

std::vector<uint16_t> plainVector(const PlainCounts& p, uint32_t outW, uint32_t outH, uint32_t intensity) {
  const Brightness br(std::max(1.0, static_cast<double>(p.width / 2) * p.height / 20000.0), intensity);
  // Bins [a, b) of picture cell i of n: both ends of the cell's code range count.
  auto bins = [](uint32_t i, uint32_t n, bool flip, int& a, int& b) {
    double lo = 512.0 - kVecHalfRange + 2.0 * kVecHalfRange * i / n;
    double hi = 512.0 - kVecHalfRange + 2.0 * kVecHalfRange * (i + 1) / n;
    if (flip) {  // row 0 is the top: highest Cr
      const double top = 1024.0 - lo;
      lo = 1024.0 - hi;
      hi = top;
    }
    a = static_cast<int>(std::floor(lo / 2.0));
    b = std::max(a + 1, static_cast<int>(std::floor(hi / 2.0)) + 1);
    a = std::clamp(a, 0, static_cast<int>(kVecBins));
    b = std::clamp(b, 0, static_cast<int>(kVecBins));
  };
  std::vector<uint16_t> img(static_cast<size_t>(outW) * outH);
  for (uint32_t row = 0; row < outH; ++row)
    for (uint32_t i = 0; i < outW; ++i) {
      int ra, rb, ca, cb;
      bins(row, outH, true, ra, rb);
      bins(i, outW, false, ca, cb);
      uint64_t sum = 0;
      for (int r = ra; r < rb; ++r)
        for (int c = ca; c < cb; ++c) sum += p.vector[static_cast<size_t>(r) * kVecBins + c];
      img[static_cast<size_t>(row) * outW + i] = br(static_cast<uint32_t>(std::min<uint64_t>(sum, (1u << 20) - 1)));
    }
  return img;
}

std::vector<uint32_t> plainHistogram(const PlainCounts& p, bool rgb, bool lumaOnly, uint32_t outW, uint32_t bandH) {
  const uint32_t bands = lumaOnly ? 1 : 3;
  const uint32_t colours[2][3] = {{0xFFD8D8D8u, 0xFF4080FFu, 0xFFFF5050u}, {0xFFE04040u, 0xFF40E040u, 0xFF4060FFu}};
  std::vector<uint32_t> img(static_cast<size_t>(outW) * bandH * bands, 0xFF000000u);
  for (uint32_t band = 0; band < bands; ++band) {
    const std::vector<uint32_t>& h = p.hist[(rgb ? 3 : 0) + band];
    std::vector<uint64_t> col(outW);
    uint64_t peak = 1;
    for (uint32_t i = 0; i < outW; ++i) {
      uint32_t a, b;
      if (!rgb && band > 0) {  // chroma: 64 .. 960 where luma's 64 .. 940 lie
        const double k = 896.0 / 876.0;
        const long lo = std::lround(64.0 + (static_cast<double>(i) * kLevels / outW - 64.0) * k);
        const long hi = std::lround(64.0 + (static_cast<double>(i + 1) * kLevels / outW - 64.0) * k);
        a = static_cast<uint32_t>(std::clamp<long>(lo, 0, kLevels - 1));
        b = static_cast<uint32_t>(std::clamp<long>(hi, a + 1, kLevels));
      } else {
        plainSpan(i, outW, kLevels, a, b);
      }
      for (uint32_t l = a; l < b; ++l) col[i] += h[l];
      peak = std::max(peak, col[i]);
    }
    for (uint32_t i = 0; i < outW; ++i) {
      uint64_t bar = col[i] * bandH / peak;
      if (col[i] && !bar) bar = 1;
      for (uint32_t r = 0; r < bar; ++r) img[static_cast<size_t>(band * bandH + bandH - 1 - r) * outW + i] = colours[rgb][band];
    }
  }
  return img;
}

// Every scope's counters and pictures against the plain count and picture, on one
// thread and on a pool, over the whole frame and a region inside it, with the scopes
// asked for together and one at a time.
TEST(ScopeEngine, MatchesAPlainCountAndPicture) {
  const Frame f = varied(1288, 360);
  Region inner = fullRegion(f);
  inner.left = 131;
  inner.right = 1101;
  inner.top = 7;
  inner.bottom = 301;
  ScopePool pool(3);
  const uint32_t all = kNeedWaveY | kNeedWaveCbCr | kNeedWaveRGB | kNeedVector | kNeedHistYCbCr | kNeedHistRGB;
  const WaveComponent kComponents[6] = {kWaveY, kWaveCb, kWaveCr, kWaveR, kWaveG, kWaveB};
  const uint32_t kWaveOf[6] = {kNeedWaveY, kNeedWaveCbCr, kNeedWaveCbCr, kNeedWaveRGB, kNeedWaveRGB, kNeedWaveRGB};
  const struct {
    uint32_t outW, outH, intensity, scaleRows;  // outW 0: one column per counter column
  } waveImages[] = {{0, 1080, 50, 0}, {0, 517, 80, 0}, {700, 360, 50, 0}, {333, 2160, 20, 0}, {0, 600, 50, 540}};
  const struct {
    uint32_t w, h, intensity;
  } vectorImages[] = {{480, 1080, 50}, {300, 300, 90}, {960, 2160, 50}};
  for (const Region& r : {fullRegion(f), inner}) {
    const PlainCounts p = plainCount(f, Region{r.left & ~1u, r.top, r.right & ~1u, r.bottom});
    for (ScopePool* on : {static_cast<ScopePool*>(nullptr), &pool}) {
      const uint32_t histograms = kNeedHistYCbCr | kNeedHistRGB;  // counted without their waveforms
      for (uint32_t needs : {all, uint32_t{kNeedWaveY}, uint32_t{kNeedWaveRGB}, uint32_t{kNeedVector}, histograms}) {
        const std::string what = std::string(on ? "pool" : "one thread") + ", region from column " +
                                 std::to_string(r.left) + ", needs " + std::to_string(needs);
        ScopeData s;
        computeScopes(f, r, needs, s, on);
        for (int k = 0; k < 6; ++k) {
          if (!(needs & kWaveOf[k])) continue;
          const std::vector<uint16_t>* acc[6] = {&s.waveY, &s.waveCb, &s.waveCr, &s.waveR, &s.waveG, &s.waveB};
          const uint32_t cols = (k == 1 || k == 2) ? f.width / 2 : f.width;
          bool same = true;
          for (uint32_t x = 0; x < cols && same; ++x)
            for (uint32_t l = 0; l < kLevels && same; ++l) same = (*acc[k])[waveCell(x, l)] == p.wave[k][x * kLevels + l];
          EXPECT_TRUE(same) << what << ": waveform counters " << k;
          for (const auto& im : waveImages) {
            const uint32_t outW = im.outW ? im.outW : cols;
            std::vector<uint16_t> img;
            renderWaveform(s, kComponents[k], outW, im.outH, im.intensity, img, on, im.scaleRows);
            EXPECT_TRUE(img == plainWaveform(p, k, outW, im.outH, im.intensity, im.scaleRows))
                << what << ": waveform picture " << k << " " << outW << "x" << im.outH;
          }
        }
        if (needs & kNeedVector) {
          EXPECT_TRUE(s.vector == p.vector) << what << ": vectorscope counters";
          for (const auto& im : vectorImages) {
            std::vector<uint16_t> img;
            renderVector(s, im.w, im.h, im.intensity, img, on);
            EXPECT_TRUE(img == plainVector(p, im.w, im.h, im.intensity)) << what << ": vectorscope picture " << im.w;
          }
        }
        if (needs & kNeedHistYCbCr) {
          const uint32_t* h[6] = {s.histY, s.histCb, s.histCr, s.histR, s.histG, s.histB};
          for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(std::equal(h[k], h[k] + kLevels, p.hist[k].begin())) << what << ": histogram " << k;
          for (bool rgb : {false, true})
            for (bool lumaOnly : {false, true}) {
              std::vector<uint32_t> img;
              renderHistogram(s, rgb, lumaOnly, 1024, 128, img);
              EXPECT_TRUE(img == plainHistogram(p, rgb, lumaOnly, 1024, 128)) << what << ": histogram picture";
              renderHistogram(s, rgb, lumaOnly, 300, 40, img);
              EXPECT_TRUE(img == plainHistogram(p, rgb, lumaOnly, 300, 40)) << what << ": narrow histogram picture";
            }
        }
      }
    }
  }
}

// A picture of one counter column per pixel column and up to eight levels a row is drawn
// eight columns at a time: widths that leave columns over eights and blocks, more rows
// than levels, rows of several levels across groups of eight, the fewest rows drawn so
// and scales that end inside the picture, against the plain picture.
TEST(ScopeEngine, CellPerPixelPicturesMatchThePlainPicture) {
  const Frame f = varied(1300, 200);  // blocks of 64 columns with 20 (Y) and 10 (Cb) left
  const PlainCounts p = plainCount(f, fullRegion(f));
  ScopeData s;
  computeScopes(f, fullRegion(f), kNeedWaveY | kNeedWaveCbCr, s);
  ScopePool pool(3);
  const struct {
    uint32_t outH, scaleRows;
  } cases[] = {{1024, 0}, {2160, 0}, {1500, 1100}, {1030, 1024}, {700, 0}, {333, 0}, {130, 0}, {300, 128}, {200, 127}};
  for (const auto& c : cases)
    for (int k : {0, 1})
      for (ScopePool* on : {static_cast<ScopePool*>(nullptr), &pool}) {
        const uint32_t cols = k ? f.width / 2 : f.width;
        std::vector<uint16_t> img;
        renderWaveform(s, k ? kWaveCb : kWaveY, cols, c.outH, 60, img, on, c.scaleRows);
        EXPECT_TRUE(img == plainWaveform(p, k, cols, c.outH, 60, c.scaleRows))
            << (k ? "Cb " : "Y ") << c.outH << " rows, scale " << c.scaleRows << (on ? ", pool" : "");
      }
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

// The board moves the box of a buffer it had handed out before instead of copying its
// whole background: every frame, kept buffer or new, is the pattern of its own number,
// with its own timecode and audio, and a frame still held is never drawn over.
TEST(TestBoard, FramesFromKeptBuffersArePatternsOfTheirNumber) {
  std::unique_ptr<Source> board = makeTestBoard(0x2380B21D);  // 1080p 29.97
  std::vector<float> audio;
  FramePtr held;
  std::set<const Frame*> buffers;
  int64_t timecodeLead = -1;  // timecode less frame number: the same in every frame
  auto isPatternOf = [](const Frame& f, uint64_t number) {
    Frame expected;
    expected.allocate(f.width, f.height);
    renderTestPattern(expected, number);
    return f.y == expected.y && f.cb == expected.cb && f.cr == expected.cr;
  };
  for (uint32_t i = 0, now = 1000; i < 12; ++i, now += 34) {  // a frame is 33.4 ms: a new one every poll
    FramePtr f = board->poll(now, audio);
    ASSERT_TRUE(f);
    buffers.insert(f.get());
    EXPECT_TRUE(isPatternOf(*f, f->number)) << "frame " << f->number;
    if (timecodeLead < 0) timecodeLead = static_cast<int64_t>(f->ltc) - static_cast<int64_t>(f->number);
    EXPECT_EQ(static_cast<int64_t>(f->ltc) - static_cast<int64_t>(f->number), timecodeLead) << "frame " << f->number;
    EXPECT_EQ(f->vitc, f->ltc);
    EXPECT_NEAR(static_cast<double>(f->audio.size()), 48000.0 * 1001 / 30000 * 16, 16.0) << "frame " << f->number;
    if (i == 3) held = f;
  }
  EXPECT_LE(buffers.size(), 4u) << "buffers were reused";
  ASSERT_TRUE(held);
  EXPECT_TRUE(isPatternOf(*held, held->number)) << "a held frame was drawn over";
}

}  // namespace
}  // namespace hwb
