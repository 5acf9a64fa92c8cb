#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "hwb_internal.h"
#include "hwb_scope.h"
#include "image_extent.h"

namespace hwb {
namespace {

constexpr size_t kSamples = 1600;  // one frame at 30 frames per second, 48 kHz

// A 997 Hz sine at the level given, so a frame holds no whole number of periods.
std::vector<float> sine(double level, double phase = 0.0) {
  std::vector<float> s(kSamples);
  for (size_t i = 0; i < kSamples; ++i) s[i] = static_cast<float>(level * sin(2 * M_PI * 997.0 * i / 48000.0 + phase));
  return s;
}

std::vector<float> noise(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> s(kSamples);
  for (float& v : s) v = d(gen);
  return s;
}

std::vector<float> negated(std::vector<float> s) {
  for (float& v : s) v = -v;
  return s;
}

enum Shape { kVertical, kHorizontal, kRisingDiagonal, kCloud };

struct PairCase {
  const char* name;
  std::vector<float> left, right;
  double correlationLow, correlationHigh;
  Shape midSide;  // the default goniometer
  Shape xy;       // X/Y and Lissajous
};

std::vector<PairCase> pairCases() {
  return {
      {"mono", sine(0.8), sine(0.8), 0.999, 1.0, kVertical, kRisingDiagonal},
      {"opposite", sine(0.8), negated(sine(0.8)), -1.0, -0.999, kHorizontal, kCloud},
      {"uncorrelated noise", noise(1), noise(2), -0.1, 0.1, kCloud, kCloud},
  };
}

TEST(AudioScope, CorrelationOfPairs) {
  for (const PairCase& c : pairCases()) {
    const double k = correlation(c.left.data(), c.right.data(), kSamples);
    EXPECT_GE(k, c.correlationLow) << c.name;
    EXPECT_LE(k, c.correlationHigh) << c.name;
  }
}

TEST(AudioScope, CorrelationOfSilenceOrOneSideIsZero) {
  const std::vector<float> quiet(kSamples, 0.0f), tone = sine(0.5);
  EXPECT_EQ(correlation(quiet.data(), quiet.data(), kSamples), 0.0);
  EXPECT_EQ(correlation(tone.data(), quiet.data(), kSamples), 0.0);
  EXPECT_EQ(correlation(tone.data(), tone.data(), 0), 0.0);
}

// Checks the lit pixels of a goniometer image against the expected shape.
void expectShape(const std::vector<uint16_t>& img, uint32_t w, uint32_t h, Shape shape, const std::string& what) {
  const Extent e = extentOf(img, w, h);
  ASSERT_GT(e.lit, 0u) << what;
  const uint32_t spanX = e.maxX - e.minX, spanY = e.maxY - e.minY;
  switch (shape) {
    case kVertical:
      EXPECT_LE(spanX, 1u) << what;
      EXPECT_GT(spanY, h / 4) << what;
      EXPECT_NEAR(e.minX, w / 2, 1) << what;
      break;
    case kHorizontal:
      EXPECT_LE(spanY, 1u) << what;
      EXPECT_GT(spanX, w / 4) << what;
      EXPECT_NEAR(e.minY, h / 2, 1) << what;
      break;
    case kRisingDiagonal:
      // Every lit pixel on the line from bottom left to top right.
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          if (img[static_cast<size_t>(y) * w + x]) {
            ASSERT_NEAR(static_cast<double>(x) - w / 2.0, h / 2.0 - y, 2.0) << what;
          }
      break;
    case kCloud:
      EXPECT_GT(spanX, w / 8) << what;
      EXPECT_GT(spanY, h / 8) << what;
      break;
  }
}

TEST(AudioScope, GoniometerShapes) {
  const uint32_t w = 201, h = 201;
  for (const PairCase& c : pairCases()) {
    std::vector<uint16_t> img;
    renderGoniometer(c.left.data(), c.right.data(), kSamples, kGonioMidSide, w, h, 50, img);
    expectShape(img, w, h, c.midSide, std::string(c.name) + " mid/side");
    if (c.xy == kCloud) continue;  // opposite: the falling diagonal, noise: a cloud
    for (GonioMode m : {kGonioXY, kGonioLissajous}) {
      renderGoniometer(c.left.data(), c.right.data(), kSamples, m, w, h, 50, img);
      expectShape(img, w, h, c.xy, std::string(c.name) + " x/y " + std::to_string(m));
    }
  }
}

TEST(AudioScope, OptionBitsChooseTheForm) {
  const struct {
    uint32_t flags;
    GonioMode mode;
  } cases[] = {{0, kGonioMidSide},
               {0x80000000u, kGonioMidSide},
               {0x1000000u, kGonioXY},
               {0x2000000u, kGonioLissajous},
               {0x4000000u, kGonioPolar}};
  for (const auto& c : cases) EXPECT_EQ(gonioMode(c.flags), c.mode) << std::hex << c.flags;
}

TEST(AudioScope, PointsOfSingleSides) {
  // (left, right) -> where the default, X/Y and polar forms put it.
  const struct {
    float l, r;
    GonioMode mode;
    double x, y;
  } cases[] = {
      {1, 1, kGonioMidSide, 0, 1},      {1, -1, kGonioMidSide, -1, 0},  {1, 0, kGonioMidSide, -0.5, 0.5},
      {0, 1, kGonioMidSide, 0.5, 0.5},  {0.5, -0.25, kGonioXY, 0.5, -0.25},
      {1, 1, kGonioPolar, 0, 1},        {-1, -1, kGonioPolar, 0, 1},     {1, -1, kGonioPolar, -1, -1},
      {0, 0, kGonioPolar, 0, -1},       {2, 2, kGonioMidSide, 0, 1},  // beyond full scale: clipped
  };
  for (const auto& c : cases) {
    double x = 9, y = 9;
    gonioPoint(c.mode, c.l, c.r, x, y);
    EXPECT_NEAR(x, c.x, 1e-9) << c.l << "," << c.r << " form " << c.mode;
    EXPECT_NEAR(y, c.y, 1e-9) << c.l << "," << c.r << " form " << c.mode;
  }
}

TEST(AudioScope, LissajousJoinsSamplesWherePointsLeaveGaps) {
  // A few widely spaced samples: the X/Y form lights them only, the Lissajous curve the path.
  const std::vector<float> l = {-0.9f, 0.9f, -0.9f}, r = {-0.9f, 0.9f, -0.9f};
  std::vector<uint16_t> points, curve;
  renderGoniometer(l.data(), r.data(), l.size(), kGonioXY, 101, 101, 50, points);
  renderGoniometer(l.data(), r.data(), l.size(), kGonioLissajous, 101, 101, 50, curve);
  EXPECT_EQ(extentOf(points, 101, 101).lit, 2u);
  EXPECT_GT(extentOf(curve, 101, 101).lit, 60u);
}

TEST(AudioScope, FullScaleSineHistogramPeaksAtItsExtremes) {
  const uint32_t bins = 240;
  const std::vector<float> s = sine(1.0);
  std::vector<uint32_t> hist;
  audioHistogram(s.data(), s.data(), kSamples, bins, hist);
  ASSERT_EQ(hist.size(), bins);
  // The two outermost bins hold the most samples; nothing lies in the middle, a sine
  // spends little time near zero.
  std::vector<uint32_t> sorted = hist;
  std::sort(sorted.rbegin(), sorted.rend());
  EXPECT_TRUE((hist[0] == sorted[0] && hist[bins - 1] == sorted[1]) ||
              (hist[0] == sorted[1] && hist[bins - 1] == sorted[0]));
  EXPECT_GT(hist[0], hist[bins / 4]);
  uint64_t total = 0;
  for (uint32_t v : hist) total += v;
  EXPECT_EQ(total, 2 * kSamples);
  // The image shows the same: the edge columns are full height, the middle is dark.
  const uint32_t w = bins, h = 50;
  std::vector<uint16_t> img;
  renderAudioHistogram(hist, w, h, img);
  const uint32_t tallest = hist[0] >= hist[bins - 1] ? 0 : w - 1;
  EXPECT_NE(img[tallest], 0);
  EXPECT_NE(img[static_cast<size_t>(h - 1) * w + (w - 1 - tallest)], 0);
  EXPECT_EQ(img[static_cast<size_t>(h - 1) * w + w / 2], 0);
}

TEST(AudioScope, HistogramBinsOnTheSignedDecibelAxis) {
  const uint32_t bins = 120;  // half a decibel per bin
  const struct {
    float sample;
    uint32_t bin;
  } cases[] = {
      {1.0f, 119},  {-1.0f, 0},   {0.0f, 60},   {-0.0f, 60},  {1e-6f, 60},   {-1e-6f, 59},
      {0.1f, 100},  {-0.1f, 19},  {4.0f, 119},  {-4.0f, 0},   {NAN, 60},
  };
  for (const auto& c : cases) EXPECT_EQ(audioHistBin(c.sample, bins), c.bin) << c.sample;
  EXPECT_EQ(audioHistBin(1.0f, 0), 0u);
}

TEST(AudioScope, HistogramBinsOnTheLinearAxis) {
  const uint32_t bins = 100;
  const struct {
    float sample;
    uint32_t bin;
  } cases[] = {{1.0f, 99}, {-1.0f, 0}, {0.0f, 50}, {-0.01f, 49}, {0.5f, 75}, {-0.5f, 25}, {4.0f, 99}, {NAN, 50}};
  for (const auto& c : cases) EXPECT_EQ(audioHistBin(c.sample, bins, kAudioHistLinear), c.bin) << c.sample;
  // A full-scale sine still peaks at its two extremes.
  const std::vector<float> s = sine(1.0);
  std::vector<uint32_t> hist;
  audioHistogram(s.data(), s.data(), kSamples, bins, hist, kAudioHistLinear);
  const uint32_t peak = *std::max_element(hist.begin(), hist.end());
  EXPECT_TRUE(hist[0] == peak || hist[bins - 1] == peak);
  EXPECT_GT(hist[0], 4 * hist[bins / 2]);
}

TEST(AudioScope, HistogramBarScales) {
  const struct {
    uint32_t flags, count, peak;
    double height;
  } cases[] = {
      {0, 25, 100, 0.25},          {0x1000000u, 25, 100, 0.5}, {0x2000000u, 1, 8, 0.5},
      {0x4000000u, 9, 99, 0.5},    {0x8000000u, 90, 99, 0.5},  {0x4000000u, 0, 99, 0.0},
      {0x8000000u, 99, 99, 1.0},   {0x8000000u, 0, 99, 0.0},   {0, 5, 0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(audioHistHeight(c.count, c.peak, c.flags), c.height, 1e-9) << std::hex << c.flags << std::dec
                                                                            << " " << c.count << "/" << c.peak;
}

TEST(AudioScope, WaveDrawsEachSideInItsHalf) {
  const uint32_t w = 160, h = 100;
  const std::vector<float> l = sine(1.0), quiet(kSamples, 0.0f);
  std::vector<uint16_t> img;
  renderAudioWave(l.data(), quiet.data(), kSamples, w, h, img);
  const Extent e = extentOf(img, w, h);
  EXPECT_EQ(e.minX, 0u);
  EXPECT_EQ(e.maxX, w - 1);
  EXPECT_EQ(e.minY, 0u);  // full scale reaches the top of the upper half
  // The silent right side is a flat line at the middle of the lower half.
  const uint32_t mid = static_cast<uint32_t>(std::lround(audioWaveRow(h, true, 0.0)));
  for (uint32_t x = 0; x < w; ++x) {
    EXPECT_TRUE(img[static_cast<size_t>(mid) * w + x]);
    for (uint32_t y = h / 2; y < h; ++y) {
      if (y != mid) {
        ASSERT_EQ(img[static_cast<size_t>(y) * w + x], 0) << x << "," << y;
      }
    }
  }
}

TEST(AudioScope, PhaseShowsTheNewestValueAndItsHistory) {
  const uint32_t w = 101, h = 80;
  std::vector<uint16_t> img;
  renderPhase({1.0, -1.0, 0.0}, w, h, img);
  const uint32_t plus = phaseColumn(1.0, w), minus = phaseColumn(-1.0, w);
  // +1 and -1 stand in from the edges, where the history of a mono pair would hide.
  EXPECT_GE(minus, 5u);
  EXPECT_LE(plus, w - 6);
  EXPECT_EQ(phaseColumn(0.0, w), 50u);
  EXPECT_EQ(img[0 * w + plus], 65535);  // bar from the centre to +1
  EXPECT_EQ(img[0 * w + 50], 65535);
  EXPECT_EQ(img[0 * w + 49], 0);
  EXPECT_EQ(img[0 * w + plus + 1], 0);
  const uint32_t band = h / 8;
  EXPECT_NE(img[static_cast<size_t>(band) * w + plus], 0);
  EXPECT_NE(img[static_cast<size_t>(band + 1) * w + minus], 0);
  EXPECT_NE(img[static_cast<size_t>(band + 2) * w + 50], 0);
  // Three pixels wide.
  EXPECT_NE(img[static_cast<size_t>(band + 2) * w + 49], 0);
  EXPECT_EQ(img[static_cast<size_t>(band + 2) * w + 48], 0);
  EXPECT_NE(img[static_cast<size_t>(band) * w + plus + 1], 0);
  EXPECT_EQ(extentOf(img, w, h).maxY, band + 2);
}

TEST(AudioScope, ImagesOfNothingAreDarkAndSized) {
  std::vector<uint16_t> img;
  renderGoniometer(nullptr, nullptr, 0, kGonioMidSide, 30, 20, 50, img);
  EXPECT_EQ(img.size(), 600u);
  EXPECT_EQ(extentOf(img, 30, 20).lit, 0u);
  renderPhase({}, 30, 20, img);
  EXPECT_EQ(extentOf(img, 30, 20).lit, 0u);
  renderAudioHistogram(std::vector<uint32_t>(64, 0), 30, 20, img);
  EXPECT_EQ(extentOf(img, 30, 20).lit, 0u);
  renderAudioWave(nullptr, nullptr, 0, 30, 20, img);
  EXPECT_EQ(extentOf(img, 30, 20).lit, 0u);
}

TEST(AudioScope, PairsComeFromTheInterleavedAudio) {
  Frame f;
  f.channels = 4;
  f.audio = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  std::vector<float> l, r;
  extractPair(f, 1, l, r);
  EXPECT_EQ(l, (std::vector<float>{0.3f, 0.7f}));
  EXPECT_EQ(r, (std::vector<float>{0.4f, 0.8f}));
  extractPair(f, 2, l, r);  // no such pair
  EXPECT_TRUE(l.empty() && r.empty());
  f.channels = 0;
  extractPair(f, 0, l, r);
  EXPECT_TRUE(l.empty() && r.empty());
}

// Fields of the audio record the tiles read.
int32_t i32At(const std::vector<uint8_t>& rec, size_t off) {
  int32_t v;
  memcpy(&v, rec.data() + off, 4);
  return v;
}
int64_t i64At(const std::vector<uint8_t>& rec, size_t off) {
  int64_t v;
  memcpy(&v, rec.data() + off, 8);
  return v;
}

// Record size of each chart type.
size_t recordSize(uint32_t type) {
  return type == 16 ? 6544 : 1896;
}

TEST(AudioAndIpTimingGraticule, RecordsHoldLinesAndLabelsInsideTheTile) {
  const uint32_t w = 640, h = 360;
  for (uint32_t type : {130u, 131u, 132u, 0x40000u, 16u}) {
    for (uint32_t flags : {0u, 0x1000000u, 0x2000000u, 0x4000000u, kAudioHistLinear}) {
      std::vector<uint8_t> rec(8192, 0xAB);
      ASSERT_EQ(buildGraticule(type, flags, w, h, rec.data(), rec.size()), recordSize(type)) << type;
      const int32_t lines = i32At(rec, 56), labels = i32At(rec, 1664);
      EXPECT_GT(lines, 2) << type;
      EXPECT_LE(lines, 50) << type;
      EXPECT_GT(labels, 0) << type;
      EXPECT_LE(labels, 9) << type;
      for (int k = 0; k < lines; ++k)
        for (int c = 0; c < 4; ++c) {
          const int64_t v = i64At(rec, 64 + k * 32 + c * 8);
          EXPECT_GE(v, 0) << type << " line " << k;
          EXPECT_LE(v, c % 2 == 0 ? w : h) << type << " line " << k;
        }
      for (int k = 0; k < labels; ++k) {
        const char* text = reinterpret_cast<const char*>(rec.data() + 1812 + k * 9);
        EXPECT_GT(strnlen(text, 9), 0u) << type << " label " << k;
        EXPECT_LT(strnlen(text, 9), 9u) << type << " label " << k;
        EXPECT_LT(i32At(rec, 1668 + k * 16), i32At(rec, 1668 + k * 16 + 8));
      }
      EXPECT_EQ(rec[recordSize(type)], 0xAB) << "nothing beyond the record";
      // The tile stretches the texture over the plot area: the whole tile, as drawn.
      EXPECT_EQ(i32At(rec, 0), 0);
      EXPECT_EQ(i32At(rec, 4), 0);
      EXPECT_EQ(i32At(rec, 8), static_cast<int32_t>(w));
      EXPECT_EQ(i32At(rec, 12), static_cast<int32_t>(h));
    }
  }
}

TEST(AudioAndIpTimingGraticule, GoniometerFormsHaveTheirOwnLines) {
  std::vector<uint8_t> a(1896), b(1896), c(1896);
  buildGraticule(130, 0, 400, 400, a.data(), a.size());
  buildGraticule(130, 0x1000000u, 400, 400, b.data(), b.size());
  buildGraticule(130, 0x4000000u, 400, 400, c.data(), c.size());
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
}

TEST(AudioAndIpTimingGraticule, HiddenGraticuleAndShortRoom) {
  for (uint32_t type : {130u, 131u, 132u, 0x40000u, 16u}) {
    const size_t size = recordSize(type);
    std::vector<uint8_t> rec(size, 0xAB);
    ASSERT_EQ(buildGraticule(type, 0x80000000u | 0x4000000u, 640, 360, rec.data(), rec.size()), size);
    EXPECT_EQ(i32At(rec, 56), 0) << type;
    EXPECT_EQ(i32At(rec, 1664), 0) << type;
    // The image keeps its place: the tile still stretches it over the whole tile.
    EXPECT_EQ(i32At(rec, 8), 640) << type;
    EXPECT_EQ(i32At(rec, 12), 360) << type;
    EXPECT_EQ(buildGraticule(type, 0, 640, 360, rec.data(), size - 1), 0u) << type;
  }
}

// The tile stretches the texture (often the frame's size) over itself and paints the
// record's square over it: full-scale points of the four directions must land on the
// record's square on the screen, whatever the shapes of texture and tile.
TEST(AudioAndIpTimingGraticule, GoniometerImageMeetsTheRecordsSquareOnTheTile) {
  Frame f;
  f.channels = 2;
  // Mono up and down, left alone and right alone at full scale, opposite in sign.
  for (int i = 0; i < 50; ++i) f.audio.insert(f.audio.end(), {1, 1, -1, -1, 1, -1, -1, 1});
  const struct {
    uint32_t w, h, tileW, tileH;
  } cases[] = {{1920, 1080, 400, 400}, {640, 480, 640, 360}, {640, 360, 1280, 720}, {300, 200, 300, 200}};
  for (const auto& c : cases) {
    ImageKey key;
    key.drawType = 130;
    key.w = c.w;
    key.h = c.h;
    key.intensity = 50;
    key.tileW = c.tileW;
    key.tileH = c.tileH;
    SlotImage img;
    ASSERT_TRUE(renderImage(f, ScopeData{}, key, img));
    ASSERT_EQ(img.w, c.w);
    ASSERT_EQ(img.px16.size(), static_cast<size_t>(c.w) * c.h);
    const Extent e = extentOf(img.px16, c.w, c.h);
    std::vector<uint8_t> rec(1896);
    ASSERT_EQ(buildGraticule(130, 0, c.tileW, c.tileH, rec.data(), rec.size()), rec.size());
    // The first two lines: the square's top edge and its right edge.
    const double left = i64At(rec, 64), top = i64At(rec, 72), right = i64At(rec, 80), bottom = i64At(rec, 120);
    const double sx = static_cast<double>(c.tileW) / c.w, sy = static_cast<double>(c.tileH) / c.h;
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " in " +
                             std::to_string(c.tileW) + "x" + std::to_string(c.tileH);
    EXPECT_NEAR(e.minX * sx, left, sx + 1) << what;
    EXPECT_NEAR((e.maxX + 1) * sx, right, sx + 1) << what;
    EXPECT_NEAR(e.minY * sy, top, sy + 1) << what;
    EXPECT_NEAR((e.maxY + 1) * sy, bottom, sy + 1) << what;
  }
}

// A tile smaller than its texture gets the image drawn at its own size, each pixel spread
// over a block of the texture, so that one-pixel lines and text survive the shrinking.
TEST(AudioAndIpTimingGraticule, TileImagesAreDrawnAtTheTileSizeAndSpread) {
  Frame f;
  f.channels = 2;
  for (float v : sine(0.5)) f.audio.insert(f.audio.end(), {v, v});
  for (uint32_t type : {130u, 131u, 132u, 0x40000u, 12u, 16u}) {
    ImageKey key;
    key.drawType = type;
    key.w = 1280;
    key.h = 720;
    key.tileW = 320;
    key.tileH = 180;
    SlotImage img;
    ImageContext context;
    context.phase = {0.5, -0.5};
    ASSERT_TRUE(renderImage(f, ScopeData{}, key, img, context)) << type;
    ASSERT_EQ(img.w, 1280u);
    ASSERT_EQ(img.h, 720u);
    const bool sixteen = img.sixteen;
    auto at = [&](uint32_t x, uint32_t y) -> uint32_t {
      const size_t i = static_cast<size_t>(y) * 1280 + x;
      return sixteen ? img.px16[i] : (img.px32[i] & 0xFFFFFFu);
    };
    size_t lit = 0;
    for (uint32_t y = 0; y < 720; ++y)
      for (uint32_t x = 0; x < 1280; ++x) {
        const uint32_t v = at(x, y);
        lit += v != 0;
        ASSERT_EQ(v, at(x - x % 4, y - y % 4)) << type << " at " << x << "," << y;
      }
    EXPECT_GT(lit, 16u * 10) << type;
  }
}

}  // namespace
}  // namespace hwb
