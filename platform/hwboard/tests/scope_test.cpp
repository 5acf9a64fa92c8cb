#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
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
