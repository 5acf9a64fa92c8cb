/*
 * Works on whole lines of packed pictures with plain byte copies; no state is kept between calls.
 * Each function checks its arguments before it writes, then computes offsets in size_t so that
 * large pictures do not overflow int. The field rewrite, the field move and the flip can all work
 * in place, each by its own means: untouched source lines, memmove or a swap line.
 */
#include "pixconv.h"

#include <string.h>

#include <vector>

#include "fourcc.h"

int ccnvt_change_field_yuv(uint8_t* data, int direction, int width, int height, int stride, int flags) {
  (void)flags;
  if (!data || width <= 0 || height <= 0 || stride <= 0) return -1;
  if (direction == 0) return 0;
  if (direction != 1 && direction != 2) return -1;
  const size_t total = static_cast<size_t>(width) * 2 * static_cast<size_t>(height);
  const size_t step = static_cast<size_t>(stride);
  // A step equal to the picture would leave nothing to move, and a larger one would make total -
  // step wrap around.
  if (step >= total) return -1;
  if (direction == 1) {
    memmove(data + step, data, total - step);  // the first step stays: a repeated line
  } else {
    memmove(data, data + step, total - step);  // the last step stays
  }
  return 0;
}

int ccnvt_change_field_rgb(uint8_t* data, int code, int width, int height, int stride, uint8_t* out, int flags) {
  (void)flags;
  const int keep = code & 3;
  if (!data || !out || width <= 0 || height <= 0 || stride < width * 4) return -1;
  if (keep != 1 && keep != 2) return -1;
  const size_t line = static_cast<size_t>(stride);
  const size_t row = static_cast<size_t>(width) * 4;
  if (out != data) memcpy(out, data, line * static_cast<size_t>(height));
  if (height < 2) return 0;
  const int first = keep == 1 ? 1 : 0;  // first line to rebuild
  for (int y = first; y < height; y += 2) {
    const int above = y - 1;
    const int below = y + 1;
    uint8_t* dst = out + line * y;
    // Both neighbours belong to the kept field, which this loop does not write, so reading them
    // from out is right even in place. The mean rounds up: 1 and 2 give 2.
    if ((code & 8) && above >= 0 && below < height) {
      const uint8_t* a = out + line * above;
      const uint8_t* b = out + line * below;
      for (size_t i = 0; i < row; ++i) dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) / 2);
    } else {
      const int from = above >= 0 ? above : below;
      if (from >= height) continue;  // a one-line field has nothing to copy from
      // Copies the pixels alone; the padding of a rebuilt line stays as it came from data.
      memcpy(dst, out + line * from, row);
    }
  }
  return 0;
}

int ccnvt_flip_vert(uint8_t* dst, const uint8_t* src, int width, int height, int stride) {
  if (!dst || !src || width <= 0 || height <= 0 || stride <= 0) return -1;
  const size_t line = static_cast<size_t>(stride);
  // The buffers must be the same or not overlap at all, since memcpy allows no overlap.
  if (dst != src) {
    for (int y = 0; y < height; ++y) memcpy(dst + line * y, src + line * (height - 1 - y), line);
    return 0;
  }
  std::vector<uint8_t> swap(line);
  // With an odd height the middle line is its own mirror and stays: for 5 lines, 0 and 4 swap,
  // then 1 and 3.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    memcpy(swap.data(), dst + line * top, line);
    memcpy(dst + line * top, dst + line * bottom, line);
    memcpy(dst + line * bottom, swap.data(), line);
  }
  return 0;
}

namespace {

void fillPattern(uint8_t* data, uint32_t bytes, const uint8_t* pattern, size_t size) {
  // The pattern is cut where bytes ends, so 6 bytes of a 4-byte pattern end with its first two.
  for (uint32_t i = 0; i < bytes; ++i) data[i] = pattern[i % size];
}

}  // namespace

int vidBlack(void* data, uint32_t fourcc, uint32_t bytes) {
  if (!data && bytes) return -1;
  uint8_t* out = static_cast<uint8_t*>(data);
  static const uint8_t kCbYCrY[4] = {0x80, 0x10, 0x80, 0x10};
  static const uint8_t kYCbYCr[4] = {0x10, 0x80, 0x10, 0x80};
  // v210: little-endian words of three 10-bit codes, Cb Y Cr / Y Cb Y / Cr Y Cb / Y Cr Y.
  static const uint32_t kChroma = 512u | (64u << 10) | (512u << 20);
  // The words come to 0x20010200 and 0x04080040. Shifting them out byte by byte below gives
  // little-endian order on any machine.
  static const uint32_t kLuma = 64u | (512u << 10) | (64u << 20);
  static const uint8_t kV210[8] = {
      static_cast<uint8_t>(kChroma),       static_cast<uint8_t>(kChroma >> 8), static_cast<uint8_t>(kChroma >> 16),
      static_cast<uint8_t>(kChroma >> 24), static_cast<uint8_t>(kLuma),        static_cast<uint8_t>(kLuma >> 8),
      static_cast<uint8_t>(kLuma >> 16),   static_cast<uint8_t>(kLuma >> 24)};
  static const uint8_t kAlphaLast[4] = {0, 0, 0, 0xFF};
  static const uint8_t kAlphaFirst[4] = {0xFF, 0, 0, 0};
  switch (fourcc) {
    case YM_FOURCC('2', 'v', 'u', 'y'):
    case YM_FOURCC('U', 'Y', 'V', 'Y'): fillPattern(out, bytes, kCbYCrY, 4); return 0;
    case YM_FOURCC('Y', 'U', 'Y', '2'):
    case YM_FOURCC('y', 'u', 'v', '2'): fillPattern(out, bytes, kYCbYCr, 4); return 0;
    case YM_FOURCC('v', '2', '1', '0'): fillPattern(out, bytes, kV210, 8); return 0;
    case YM_FOURCC('R', 'G', 'B', 'A'):
    case YM_FOURCC('B', 'G', 'R', 'A'): fillPattern(out, bytes, kAlphaLast, 4); return 0;
    case YM_FOURCC('A', 'R', 'G', 'B'): fillPattern(out, bytes, kAlphaFirst, 4); return 0;
    default: break;
  }
  // Must come after the switch, or formats with an alpha byte would be filled as transparent.
  if (fccIsRGB(fourcc)) {  // packed RGB without an alpha byte of its own: all zero is black
    if (bytes) memset(out, 0, bytes);
    return 0;
  }
  return -1;
}
