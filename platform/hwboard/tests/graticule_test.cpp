#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <utility>
#include <vector>

#include "hwb_internal.h"

namespace hwb {
namespace {

template <typename T>
T read(const std::vector<uint8_t>& r, size_t off) {
  T v;
  memcpy(&v, &r[off], sizeof(T));
  return v;
}

TEST(Graticule, RecordSizesFollowTheDrawType) {
  std::vector<uint8_t> buf(32300);
  EXPECT_EQ(buildGraticule(2, 0, 640, 480, buf.data(), buf.size()), 16112u);
  EXPECT_EQ(buildGraticule(3, 0, 640, 480, buf.data(), buf.size()), 15944u);
  EXPECT_EQ(buildGraticule(4, 0x20000000, 640, 480, buf.data(), buf.size()), 15944u);
  EXPECT_EQ(buildGraticule(6, 0, 640, 480, buf.data(), buf.size()), 5384u);
  EXPECT_EQ(buildGraticule(7, 0, 640, 480, buf.data(), buf.size()), 8096u);
  EXPECT_EQ(buildGraticule(130, 0, 640, 480, buf.data(), buf.size()), 1896u);
  EXPECT_EQ(buildGraticule(254, 0, 640, 480, buf.data(), buf.size()), 0u);
  // Too little room: nothing is written.
  std::vector<uint8_t> small(16111, 0xA5);
  EXPECT_EQ(buildGraticule(2, 0, 640, 480, small.data(), small.size()), 0u);
  for (uint8_t b : small) ASSERT_EQ(b, 0xA5);
}

TEST(Graticule, VectorTargetsSitOnTheBarsChroma) {
  std::vector<uint8_t> r(16112);
  const uint32_t w = 800, h = 600;
  buildGraticule(2, 0, w, h, r.data(), r.size());
  const int64_t radius = read<int64_t>(r, 56), cy = read<int64_t>(r, 64), cx = read<int64_t>(r, 72);
  EXPECT_EQ(cx, 400);
  EXPECT_EQ(cy, 300);
  // Red's 100% box: line 1 is the radial cross line through the target's centre.
  const size_t red = 752 + 4 * 448 + 32;
  const double mx = (read<int64_t>(r, red) + read<int64_t>(r, red + 16)) / 2.0;
  const double my = (read<int64_t>(r, red + 8) + read<int64_t>(r, red + 24)) / 2.0;
  uint16_t y, cb, cr;
  rgbToYCbCr10(1, 0, 0, y, cb, cr);
  const double perCode = 0.45 * 600 / kVecHalfRange;
  EXPECT_NEAR(mx, cx + (cb - 512.0) * perCode, 2.0);
  EXPECT_NEAR(my, cy - (cr - 512.0) * perCode, 2.0);
  EXPECT_GT(radius, 200);
  char name[3];
  memcpy(name, &r[6320 + 4 * 3], 3);
  EXPECT_STREQ(name, "R");
}

TEST(Graticule, WaveformSectionsMatchTheLayout) {
  std::vector<uint8_t> r(15944);
  buildGraticule(3, 0, 600, 450, r.data(), r.size());
  const WaveLayout l = waveLayout(0, 3, 600, 450);
  EXPECT_EQ(read<int32_t>(r, 0), l.left);
  EXPECT_EQ(read<int32_t>(r, 4), l.top);
  EXPECT_EQ(read<int32_t>(r, 15936), 150);  // three stacked sections
  EXPECT_EQ(read<double>(r, 32), 600.0);
  EXPECT_EQ(read<double>(r, 40), 450.0);
  EXPECT_EQ(read<uint32_t>(r, 4912), 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[10908]), "100");
  // Parade: one section over the whole height.
  buildGraticule(3, 0x20000000, 600, 450, r.data(), r.size());
  EXPECT_EQ(read<int32_t>(r, 15936), waveLayout(0x20000000, 3, 600, 450).section);
  EXPECT_GT(read<int32_t>(r, 15936), 300);
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

// Distance of a point from the centre in radii, and whether a box holds it.
struct Box {
  int l, t, r, b;
  bool holds(double x, double y) const { return x >= l && x <= r && y >= t && y <= b; }
};

// The names of the 75% targets, which the tile shows while those targets are in view,
// lie on the centre's side of their targets: clear of every target's lines, not on the
// 100% boxes further out.
TEST(Graticule, VectorNamesOfThe75SetLieClearOfEveryTarget) {
  for (const auto& size :
       {std::make_pair(571u, 521u), std::make_pair(1712u, 1040u), std::make_pair(402u, 302u)}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    std::vector<uint8_t> r(16112);
    buildGraticule(2, 0, size.first, size.second, r.data(), r.size());
    for (int t = 0; t < 6; ++t) {
      const Box label{read<int32_t>(r, 6224 + t * 16), read<int32_t>(r, 6228 + t * 16),
                      read<int32_t>(r, 6232 + t * 16), read<int32_t>(r, 6236 + t * 16)};
      EXPECT_GE(label.l, 0);
      EXPECT_GE(label.t, 0);
      EXPECT_LE(label.r, static_cast<int>(size.first));
      EXPECT_LE(label.b, static_cast<int>(size.second));
      for (int u = 0; u < 6; ++u)
        for (size_t set : {size_t(752), size_t(3536)})
          for (int k = 0; k < 14; ++k) {
            const size_t at = set + u * 448 + k * 32;
            const double x1 = read<int64_t>(r, at), y1 = read<int64_t>(r, at + 8),
                         x2 = read<int64_t>(r, at + 16), y2 = read<int64_t>(r, at + 24);
            for (double f = 0; f <= 1.0; f += 0.05)
              ASSERT_FALSE(label.holds(x1 + f * (x2 - x1), y1 + f * (y2 - y1)))
                  << "name " << t << " over a line of target " << u << (set == 752 ? " (100%)" : " (75%)");
          }
    }
  }
}

// Stacked waveform sections leave room under their codes for the section's name; the
// texture fill leaves that part of the image dark.
TEST(Graticule, StackedSectionsKeepRoomForTheirNamesUnderTheCodes) {
  for (uint32_t h : {1040u, 521u, 300u}) {
    const WaveLayout l = waveLayout(0, 3, 600, h);
    EXPECT_EQ(l.top, 0);
    EXPECT_EQ(l.part, static_cast<int>(h / 3));
    EXPECT_LE(l.bottom + 16, static_cast<int>(h / 3)) << h;  // the name box fits under the codes
    EXPECT_GT(l.bottom - l.top, l.part / 2);
    const uint32_t rows = waveScaleRows(l, 1080);
    EXPECT_NEAR(rows, 1080.0 * (l.bottom - l.top) / l.part, 1.0);
  }
  // Parade and single sections keep the whole band.
  const WaveLayout p = waveLayout(0x20000000, 3, 600, 450);
  EXPECT_EQ(waveScaleRows(p, 1080), 1080u);
}

// The chromaticity chart is square, so that x and y read on one scale, and its axes
// carry ticks, with which the tile paints the labels.
TEST(Graticule, ChromaticityChartIsSquareWithTicksAndLabels) {
  std::vector<uint8_t> r(8096);
  for (const auto& size : {std::make_pair(571u, 521u), std::make_pair(1712u, 1040u)}) {
    buildGraticule(7, 0, size.first, size.second, r.data(), r.size());
    const double l = read<double>(r, 0), t = read<double>(r, 8), rt = read<double>(r, 16),
                 b = read<double>(r, 24);
    EXPECT_NEAR(rt - l, b - t, 1e-9);
    EXPECT_GE(l, 30.0);
    EXPECT_LE(b + 22, size.second);
    EXPECT_EQ(read<int32_t>(r, 3264), 11);
    EXPECT_EQ(read<int32_t>(r, 4880), 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(&r[3980]), "0.0");
    // The label boxes, framed half a pixel beyond their edges: inside the tile with a
    // pixel to spare, and no two touching (the two at the origin among them).
    struct Box {
      double l, t, rt, b;
    };
    std::vector<Box> boxes;
    for (int i = 0; i <= 10; ++i)
      for (size_t set : {size_t(4888), size_t(6488)}) {
        const size_t off = set + i * 32;
        const Box box{read<double>(r, off), read<double>(r, off + 8), read<double>(r, off + 16),
                      read<double>(r, off + 24)};
        if (box.rt > box.l) boxes.push_back(box);
      }
    ASSERT_GE(boxes.size(), 12u);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& a = boxes[i];
      EXPECT_GE(a.l - 0.5, 1.0) << i;
      EXPECT_GE(a.t - 0.5, 1.0) << i;
      EXPECT_LE(a.rt + 0.5, size.first - 1.0) << i;
      EXPECT_LE(a.b + 0.5, size.second - 1.0) << i;
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& c = boxes[j];
        const bool apart = a.rt + 0.5 < c.l - 0.5 || c.rt + 0.5 < a.l - 0.5 || a.b + 0.5 < c.t - 0.5 ||
                           c.b + 0.5 < a.t - 0.5;
        EXPECT_TRUE(apart) << "boxes " << i << " and " << j;
      }
    }
  }
}

// The YCbCr histogram's chroma bands put neutral (512) on the middle line, where luma's
// 50 % is; its labels under the Cr band read -50 .. +50.
TEST(Graticule, ChromaHistogramReadsOnTheSharedLines) {
  Frame f;
  f.allocate(64, 8);  // black luma, neutral chroma
  ScopeData s;
  computeScopes(f, fullRegion(f), kNeedHistYCbCr, s);
  std::vector<uint32_t> img;
  const uint32_t w = 1024, band = 16;
  renderHistogram(s, false, false, w, band, img);
  auto litColumn = [&](uint32_t b) {
    for (uint32_t x = 0; x < w; ++x)
      if (img[static_cast<size_t>(b * band + band - 1) * w + x] != 0xFF000000u) return static_cast<int>(x);
    return -1;
  };
  EXPECT_EQ(litColumn(0), 64);   // luma black on the 0 line
  EXPECT_EQ(litColumn(1), 502);  // neutral Cb on the 50 % line
  EXPECT_EQ(litColumn(2), 502);
  std::vector<uint8_t> r(5384);
  buildGraticule(6, 0, 600, 450, r.data(), r.size());
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[3844]), "-50");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[3844 + 2 * 9]), "0");
  buildGraticule(6, 0x40000000, 600, 450, r.data(), r.size());
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[3844]), "0");
}

// The frame data view (draw type 8) shows the picture under its table.
TEST(Graticule, FrameDataViewHasThePictureImage) {
  Frame f;
  f.allocate(64, 8);
  renderTestPattern(f, 0);
  ScopeData s;
  ImageKey key;
  key.drawType = 8;
  SlotImage img;
  ASSERT_TRUE(renderImage(f, s, key, img));
  EXPECT_EQ(img.w, 64u);
  EXPECT_EQ(img.h, 8u);
  ASSERT_EQ(img.px32.size(), 64u * 8u);
  EXPECT_NE(img.px32[0] & 0xFFFFFFu, 0u);  // the white bar
}

}  // namespace
}  // namespace hwb

namespace hwb {
namespace {

// A small vectorscope tile samples its 960 x 2160 texture at one column in three or more
// (its mesh has one vertex per texel column and the line set-up gives one fragment per
// tile pixel) and at every other row. Each bar's point must be hit by those samples.
TEST(Graticule, VectorImageKeepsEveryBarsPointAtTheTilesSamples) {
  Frame f;
  f.allocate(1920, 1080);
  renderTestPattern(f, 0);
  ScopeData s;
  computeScopes(f, fullRegion(f), kNeedVector, s);
  for (const auto& [tileW, tileH] : {std::pair<uint32_t, uint32_t>{366, 330}, {571, 521}, {1712, 1040}}) {
    SCOPED_TRACE(std::to_string(tileW) + " x " + std::to_string(tileH));
    ImageKey key;
    key.drawType = 2;
    key.w = 960;
    key.h = 2160;
    key.intensity = 50;
    key.tileW = tileW;
    key.tileH = tileH;
    SlotImage img;
    ASSERT_TRUE(renderImage(f, s, key, img));
    ASSERT_EQ(img.px16.size(), size_t(960) * 2160);
    // The points: groups of lit texels, told apart by their place.
    auto lit = [&](uint32_t x, uint32_t y) { return img.px16[size_t(y) * 960 + x] > 0x2000; };
    std::vector<std::pair<uint32_t, uint32_t>> points;
    for (uint32_t y = 0; y < 2160; ++y)
      for (uint32_t x = 0; x < 960; ++x) {
        if (!lit(x, y)) continue;
        bool known = false;
        for (const auto& p : points) known = known || (x + 12 > p.first && x < p.first + 12 && y < p.second + 24);
        if (!known) points.emplace_back(x, y);
      }
    ASSERT_GE(points.size(), 7u);  // the bars and the neutral grey below them
    const uint32_t side = static_cast<uint32_t>(std::ceil(0.9 * std::min(tileW, tileH)));
    for (const auto& p : points) {
      bool seen = false;
      for (uint32_t px = 0; px < side && !seen; ++px) {
        const uint32_t x = static_cast<uint32_t>((px + 0.5) * 960 / side);
        for (uint32_t line = 0; line < 1080 && !seen; ++line) {
          const uint32_t y = static_cast<uint32_t>((1.0 / 960 + line / 1080.0) * 2160);
          seen = x + 12 > p.first && x < p.first + 12 && y + 24 > p.second && y < p.second + 24 && lit(x, y);
        }
      }
      EXPECT_TRUE(seen) << "the point at " << p.first << ", " << p.second << " falls between the tile's samples";
    }
  }
}

}  // namespace
}  // namespace hwb
