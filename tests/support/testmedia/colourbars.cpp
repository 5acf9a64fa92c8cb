/*
 * Computes colour bars in two packed 10-bit layouts and a stereo sine tone, all returned as byte
 * vectors. Both picture makers find the bar of a column with BarAt, convert its colour, pack a
 * single row and copy it to each line. PutLE32 fixes the byte order of v210 words and tone samples
 * whatever the host's own order. Zero or negative sizes give an empty vector.
 */
#include "colourbars.h"

#include <algorithm>
#include <cmath>

namespace testmedia {
namespace {

struct Ycc {
  uint32_t y, cb, cr;
};
struct Rgb10 {
  uint32_t r, g, b;
};

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr int kBars = 8;
constexpr double kBarRgb[kBars][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                      {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
constexpr double kLevel = 0.75;
constexpr double kPi = 3.14159265358979323846;

uint32_t Round10(double v) {
  return static_cast<uint32_t>(std::lround(v));
}

// The divisors bring both colour differences to -0.5..0.5 at full level. Red: y = 0.15945, so the
// codes are Y 204, Cb 435, Cr 848.
Ycc BarYcc(int bar) {
  double r = kBarRgb[bar][0] * kLevel, g = kBarRgb[bar][1] * kLevel, b = kBarRgb[bar][2] * kLevel;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {Round10(64 + 876 * y), Round10(512 + 896 * (b - y) / 1.8556),
          Round10(512 + 896 * (r - y) / 1.5748)};
}

// A channel that is on becomes 64 + 657 = 721, one that is off 64.
Rgb10 BarRgb(int bar) {
  return {Round10(64 + 876 * kBarRgb[bar][0] * kLevel), Round10(64 + 876 * kBarRgb[bar][1] * kLevel),
          Round10(64 + 876 * kBarRgb[bar][2] * kLevel)};
}

// Integer division spreads uneven widths: at width 10, column 5 is in bar 40 / 10 = 4.
int BarAt(int x, int width) {
  return x < width ? x * kBars / width : kBars - 1;
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// 1280 pixels round up to 27 blocks of 48, which is 3456 bytes.
size_t V210RowBytes(int width) {
  return static_cast<size_t>((width + 47) / 48) * 128;
}

std::vector<uint8_t> MakeBarsV210(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t stride = V210RowBytes(width);
  std::vector<uint8_t> row(stride, 0);
  // Pixels past the width in the last group of six repeat the black bar.
  for (int x0 = 0; x0 < width; x0 += 6) {
    uint32_t y[6], cb[3], cr[3];
    for (int i = 0; i < 6; ++i) y[i] = BarYcc(BarAt(x0 + i, width)).y;
    // Chroma comes from the even pixel of each pair, not from an average, so a bar edge inside a
    // pair takes the left bar's chroma.
    for (int i = 0; i < 3; ++i) {
      Ycc c = BarYcc(BarAt(x0 + 2 * i, width));
      cb[i] = c.cb;
      cr[i] = c.cr;
    }
    uint8_t* p = row.data() + static_cast<size_t>(x0 / 6) * 16;
    PutLE32(p + 0, cb[0] | y[0] << 10 | cr[0] << 20);
    PutLE32(p + 4, y[1] | cb[1] << 10 | y[2] << 20);
    PutLE32(p + 8, cr[1] | y[3] << 10 | cb[2] << 20);
    PutLE32(p + 12, y[4] | cr[2] << 10 | y[5] << 20);
  }
  std::vector<uint8_t> frame(stride * static_cast<size_t>(height));
  for (int line = 0; line < height; ++line) std::copy(row.begin(), row.end(), frame.begin() + line * stride);
  return frame;
}

std::vector<uint8_t> MakeBarsR10k(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> row(stride);
  for (int x = 0; x < width; ++x) {
    Rgb10 c = BarRgb(BarAt(x, width));
    // The two lowest bits stay zero.
    uint32_t w = c.r << 22 | c.g << 12 | c.b << 2;
    uint8_t* p = row.data() + static_cast<size_t>(x) * 4;
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
  }
  std::vector<uint8_t> frame(stride * static_cast<size_t>(height));
  for (int line = 0; line < height; ++line) std::copy(row.begin(), row.end(), frame.begin() + line * stride);
  return frame;
}

std::vector<uint8_t> MakeTone(uint64_t firstSample, int samples) {
  if (samples <= 0) return {};
  std::vector<uint8_t> out(static_cast<size_t>(samples) * 2 * 4);
  const double amplitude = 0.1 * 2147483647.0;
  for (int i = 0; i < samples; ++i) {
    // Time counts from the absolute sample number, so a block starting at 480 continues the phase
    // of samples 0 to 479.
    double t = static_cast<double>(firstSample + static_cast<uint64_t>(i)) / 48000.0;
    auto s =
        static_cast<uint32_t>(static_cast<int32_t>(std::lround(amplitude * std::sin(2 * kPi * 1000 * t))));
    // Both channels get the same sample, eight bytes per pair.
    PutLE32(out.data() + i * 8, s);
    PutLE32(out.data() + i * 8 + 4, s);
  }
  return out;
}

}  // namespace testmedia
