#include <gtest/gtest.h>

#include <string.h>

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
