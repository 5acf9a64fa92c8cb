/*
 * Checks the pixel conversions on tiny pictures whose lines carry recognisable values. One helper
 * builds such a picture and another reduces a result to one value per line, so the expected
 * outcome of a move or flip is a short list of numbers. The black fills are compared byte by byte
 * instead, and refused calls are checked for their -1 answer, in part also for leaving the buffer
 * alone.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "fourcc.h"
#include "pixconv.h"

namespace {

// A picture whose every line is filled with its own line number, so moves are readable.
std::vector<uint8_t> numberedLines(int lines, int lineBytes) {
  std::vector<uint8_t> p(static_cast<size_t>(lines) * lineBytes);
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < lineBytes; ++x) p[static_cast<size_t>(y) * lineBytes + x] = static_cast<uint8_t>(10 * y + 1);
  return p;
}

// Also checks that each line is uniform, which exposes a shift that is not a whole number of
// lines.
std::vector<int> lineValues(const std::vector<uint8_t>& p, int lineBytes) {
  std::vector<int> v;
  for (size_t y = 0; y < p.size() / lineBytes; ++y) {
    for (int x = 1; x < lineBytes; ++x) EXPECT_EQ(p[y * lineBytes + x], p[y * lineBytes]) << "line " << y << " not uniform";
    v.push_back(p[y * lineBytes]);
  }
  return v;
}

TEST(PixConv, FieldMoveOfFourTwoTwoShiftsWholeLinesAndRepeatsTheEdge) {
  const int w = 4, h = 4, line = 2 * w;
  struct Case {
    int direction, stride;
    std::vector<int> lines;
  } cases[] = {
      {1, line, {1, 1, 11, 21}},
      {2, line, {11, 21, 31, 31}},
      {1, 2 * line, {1, 11, 1, 11}},
      {0, line, {1, 11, 21, 31}},
  };
  for (const Case& c : cases) {
    auto p = numberedLines(h, line);
    ASSERT_EQ(ccnvt_change_field_yuv(p.data(), c.direction, w, h, c.stride, 0), 0);
    EXPECT_EQ(lineValues(p, line), c.lines) << "direction " << c.direction << " stride " << c.stride;
  }
}

TEST(PixConv, FieldMoveRefusesWhatCannotBeMoved) {
  auto p = numberedLines(2, 8);
  const auto before = p;
  EXPECT_EQ(ccnvt_change_field_yuv(nullptr, 1, 4, 2, 8, 0), -1);
  // The picture is 4 x 2 bytes by 2 lines, 16 bytes in all.
  EXPECT_EQ(ccnvt_change_field_yuv(p.data(), 1, 4, 2, 16, 0), -1);  // a step as large as the picture
  EXPECT_EQ(ccnvt_change_field_yuv(p.data(), 3, 4, 2, 8, 0), -1);
  EXPECT_EQ(ccnvt_change_field_yuv(p.data(), 1, 0, 2, 8, 0), -1);
  EXPECT_EQ(p, before);
}

TEST(PixConv, FieldRewriteKeepsOneFieldAndRebuildsTheOther) {
  // Two pixels take 8 bytes, leaving 4 bytes of padding per line.
  const int w = 2, h = 5, stride = 12;  // stride wider than the pixels: padding is copied as is
  struct Case {
    int code;
    std::vector<int> lines;
  } cases[] = {
      {9, {1, 11, 21, 31, 41}},   // top kept, odd lines the mean of their neighbours
      {1, {1, 1, 21, 21, 41}},    // top kept, odd lines repeat the line above
      {10, {11, 11, 21, 31, 31}}, // bottom kept; the edges have one neighbour and repeat it
      {2, {11, 11, 11, 31, 31}},
  };
  for (const Case& c : cases) {
    auto in = numberedLines(h, stride);
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(ccnvt_change_field_rgb(in.data(), c.code, w, h, stride, out.data(), 0), 0);
    std::vector<int> got;
    // One byte per line is enough here, as the input lines are uniform.
    for (int y = 0; y < h; ++y) got.push_back(out[static_cast<size_t>(y) * stride]);
    EXPECT_EQ(got, c.lines) << "code " << c.code;
    // In place gives the same picture.
    ASSERT_EQ(ccnvt_change_field_rgb(in.data(), c.code, w, h, stride, in.data(), 0), 0);
    for (int y = 0; y < h; ++y)
      EXPECT_EQ(std::vector<uint8_t>(in.begin() + y * stride, in.begin() + y * stride + w * 4),
                std::vector<uint8_t>(out.begin() + y * stride, out.begin() + y * stride + w * 4));
  }
  auto p = numberedLines(2, 8);
  EXPECT_EQ(ccnvt_change_field_rgb(p.data(), 0, 2, 2, 8, p.data(), 0), -1);  // no field named
  EXPECT_EQ(ccnvt_change_field_rgb(p.data(), 1, 3, 2, 8, p.data(), 0), -1);  // stride shorter than a line
  EXPECT_EQ(ccnvt_change_field_rgb(p.data(), 1, 2, 1, 8, p.data(), 0), 0);   // one line: nothing to rebuild
}

TEST(PixConv, FlipTurnsEvenAndOddPicturesInPlaceAndIntoAnotherBuffer) {
  // One line, an even count, and an odd count whose middle line must stay.
  for (int h : {1, 4, 5}) {
    auto p = numberedLines(h, 8);
    std::vector<uint8_t> out(p.size());
    ASSERT_EQ(ccnvt_flip_vert(out.data(), p.data(), 2, h, 8), 0);
    ASSERT_EQ(ccnvt_flip_vert(p.data(), p.data(), 2, h, 8), 0);
    std::vector<int> want;
    for (int y = h - 1; y >= 0; --y) want.push_back(10 * y + 1);
    EXPECT_EQ(lineValues(p, 8), want) << h;
    // The in-place result, already checked against the expected order, serves as the reference for
    // the copy.
    EXPECT_EQ(out, p) << h;
  }
  uint8_t b[8] = {};
  EXPECT_EQ(ccnvt_flip_vert(b, nullptr, 2, 1, 8), -1);
  EXPECT_EQ(ccnvt_flip_vert(b, b, 2, 0, 8), -1);
}

TEST(PixConv, BlackOfEachFormatAndNothingForAnUnknownOne) {
  // The length of first is also the byte count to fill. Six bytes end inside a second 4-byte
  // group, so the cut pattern is tested too. 'r210' and 0 have no case in the switch and reach the
  // answer through fccIsRGB.
  struct Case {
    uint32_t fourcc;
    std::vector<uint8_t> first;
  } cases[] = {
      {YM_FOURCC('2', 'v', 'u', 'y'), {0x80, 0x10, 0x80, 0x10, 0x80, 0x10}},
      {YM_FOURCC('U', 'Y', 'V', 'Y'), {0x80, 0x10, 0x80, 0x10, 0x80, 0x10}},
      {YM_FOURCC('Y', 'U', 'Y', '2'), {0x10, 0x80, 0x10, 0x80, 0x10, 0x80}},
      // Cb 512, Y 64, Cr 512 / Y 64, Cb 512, Y 64, little-endian words
      {YM_FOURCC('v', '2', '1', '0'), {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04}},
      {YM_FOURCC('B', 'G', 'R', 'A'), {0, 0, 0, 0xFF, 0, 0}},
      {YM_FOURCC('A', 'R', 'G', 'B'), {0xFF, 0, 0, 0, 0xFF, 0}},
      {YM_FOURCC('r', '2', '1', '0'), {0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The two extra bytes are guards; the one just past the count is checked after the fill.
    std::vector<uint8_t> buf(c.first.size() + 2, 0xEE);
    ASSERT_EQ(vidBlack(buf.data(), c.fourcc, static_cast<uint32_t>(c.first.size())), 0) << std::hex << c.fourcc;
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + c.first.size()), c.first) << std::hex << c.fourcc;
    EXPECT_EQ(buf[c.first.size()], 0xEE) << "wrote past the byte count";
  }
  // Starting from non-zero values makes an unwanted fill with zeros visible.
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(vidBlack(b, YM_FOURCC('I', '4', '2', '0'), 4), -1);
  EXPECT_EQ(vidBlack(b, YM_FOURCC('a', 'v', 'c', '1'), 4), -1);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(vidBlack(nullptr, YM_FOURCC('2', 'v', 'u', 'y'), 4), -1);
}

}  // namespace
