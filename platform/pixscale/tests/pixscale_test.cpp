/*
 * These tests encode generated pictures with pixscale_jpeg and judge the result by decoding it
 * again with libjpeg. JPEG loses detail, so colours are compared against wide limits in the middle
 * of flat areas and not byte for byte. The capacity test first measures how many bytes a picture
 * needs and then encodes it again with less room and with exactly that much.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <jpeglib.h>

#include <vector>

#include "pixscale.h"

namespace {

// Eight vertical bars in BGRX order.
std::vector<uint8_t> bars(int w, int h) {
  static const uint8_t rgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With w = 160 each bar is 20 pixels wide: x = 30 gives 30 * 8 / 160 = 1, yellow, and x =
      // 130 gives 6, blue.
      const uint8_t* c = rgb[x * 8 / w];
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // The table is in R, G, B order, the picture in B, G, R, so the first and third bytes change
      // places.
      p[0] = c[2];
      p[1] = c[1];
      p[2] = c[0];
      p[3] = 255;
    }
  return px;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Decoded decode(const uint8_t* data, size_t size) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // This is libjpeg's standard error handler, which ends the process on a fatal error. A broken
  // JPEG therefore stops the whole test program instead of failing one test.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // libjpeg moves output_scanline on with each row read, so the row's address is worked out anew
    // on every turn.
    JSAMPROW row = &d.rgb[static_cast<size_t>(cinfo.output_scanline) * d.width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

TEST(PixscaleJpeg, EncodesAPictureThatDecodesToTheSameBars) {
  const int w = 160, h = 90;
  auto px = bars(w, h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  uint32_t n = pixscale_jpeg(px.data(), out.data(), w, h, 1, 50, static_cast<uint32_t>(out.size()));
  ASSERT_GT(n, 100u);
  ASSERT_LE(n, out.size());
  // A JPEG begins with the bytes FF D8 and ends with FF D9. Finding the end marker at n - 2 shows
  // that the count answered is exact.
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(out[n - 2], 0xFF);
  EXPECT_EQ(out[n - 1], 0xD9);
  Decoded d = decode(out.data(), n);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  // Middle of the yellow bar and of the blue bar.
  const uint8_t* yellow = &d.rgb[(45 * w + 30) * 3];
  EXPECT_GT(yellow[0], 200);
  EXPECT_GT(yellow[1], 200);
  EXPECT_LT(yellow[2], 60);
  const uint8_t* blue = &d.rgb[(45 * w + 130) * 3];
  EXPECT_LT(blue[0], 60);
  EXPECT_LT(blue[1], 60);
  EXPECT_GT(blue[2], 200);
}

TEST(PixscaleJpeg, BottomUpInputIsFlipped) {
  const int w = 64, h = 64;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h / 2; ++y) {  // first half of the rows white
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = 255;
    }
  std::vector<uint8_t> out(64 * 1024);
  // With topDown 0 the first stored row is the bottom of the picture, so the white half, rows 0 to
  // 31 in memory, must come out below.
  uint32_t n = pixscale_jpeg(px.data(), out.data(), w, h, 0, 90, static_cast<uint32_t>(out.size()));
  ASSERT_GT(n, 0u);
  Decoded d = decode(out.data(), n);
  EXPECT_LT(d.rgb[(4 * w + 4) * 3], 30);         // top is black
  EXPECT_GT(d.rgb[((h - 4) * w + 4) * 3], 220);  // bottom is white
}

TEST(PixscaleJpeg, RefusesACapacityTooSmallWithoutWritingPastIt) {
  const int w = 320, h = 180;
  auto px = bars(w, h);
  std::vector<uint8_t> full(static_cast<size_t>(w) * h * 3);
  uint32_t need = pixscale_jpeg(px.data(), full.data(), w, h, 1, 95, static_cast<uint32_t>(full.size()));
  ASSERT_GT(need, 0u);
  // The last size is one byte short, the closest miss: the encoder gets through to its end, and
  // only the byte in the spill area tells that the picture did not fit.
  for (uint32_t cap : {1u, 100u, need / 2, need - 1}) {
    // The 64 extra bytes are a guard zone. A write past cap would change their 0xA5 pattern.
    std::vector<uint8_t> out(cap + 64, 0xA5);
    EXPECT_EQ(pixscale_jpeg(px.data(), out.data(), w, h, 1, 95, cap), 0u) << cap;
    for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "overrun at " << i;
  }
  std::vector<uint8_t> exact(need);
  // Here the buffer becomes full with the very last byte, which must count as a fit and not as an
  // overflow.
  EXPECT_EQ(pixscale_jpeg(px.data(), exact.data(), w, h, 1, 95, need), need);
}

TEST(PixscaleJpeg, RefusesBadArguments) {
  std::vector<uint8_t> px(16 * 16 * 4), out(4096);
  EXPECT_EQ(pixscale_jpeg(nullptr, out.data(), 16, 16, 1, 50, 4096), 0u);
  EXPECT_EQ(pixscale_jpeg(px.data(), nullptr, 16, 16, 1, 50, 4096), 0u);
  EXPECT_EQ(pixscale_jpeg(px.data(), out.data(), 0, 16, 1, 50, 4096), 0u);
  EXPECT_EQ(pixscale_jpeg(px.data(), out.data(), 16, -1, 1, 50, 4096), 0u);
  EXPECT_EQ(pixscale_jpeg(px.data(), out.data(), 16, 16, 1, 50, 0), 0u);
}

}  // namespace
