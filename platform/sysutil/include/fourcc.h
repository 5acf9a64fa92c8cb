// FourCC tests of pixel formats.
#pragma once

#include <stdint.h>

// A FourCC as every description of the platform carries it: the first character in the
// most significant byte ('v210' is 0x76323130). Container tags, stored first character
// lowest, are turned round when read.
#define YM_FOURCC(a, b, c, d) \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

// True for the RGB pixel formats: the uncompressed codes 0 (BI_RGB) and 3 (BI_BITFIELDS)
// and the packed RGB FourCCs.
static inline int fccIsRGB(uint32_t fcc) {
  switch (fcc) {
    case 0:
    case 3:
    case YM_FOURCC('R', 'G', 'B', ' '):
    case YM_FOURCC('R', 'G', 'B', 'A'):
    case YM_FOURCC('B', 'G', 'R', 'A'):
    case YM_FOURCC('A', 'R', 'G', 'B'):
    case YM_FOURCC('r', '2', '1', '0'):
    case YM_FOURCC('R', '1', '0', 'k'):
    case YM_FOURCC('R', '1', '0', 'b'):
    case YM_FOURCC('b', '4', '8', 'r'):
      return 1;
    default:
      return 0;
  }
}

// True for the 8-bit YCbCr 4:2:2 pixel formats.
static inline int fccIsYCbCr8(uint32_t fcc) {
  switch (fcc) {
    case YM_FOURCC('2', 'v', 'u', 'y'):
    case YM_FOURCC('U', 'Y', 'V', 'Y'):
    case YM_FOURCC('Y', 'U', 'Y', '2'):
    case YM_FOURCC('y', 'u', 'v', '2'):
    case YM_FOURCC('Y', 'U', 'Y', 'V'):
      return 1;
    default:
      return 0;
  }
}

// True for the 10-bit YCbCr 4:2:2 pixel formats (six pixels in 16 bytes).
static inline int fccIsYCbCr10(uint32_t fcc) {
  switch (fcc) {
    case YM_FOURCC('v', '2', '1', '0'):
    case YM_FOURCC('V', '2', '1', '0'):
      return 1;
    default:
      return 0;
  }
}

// The largest frame in bytes of an uncompressed pixel format at that size; 0 for a
// format whose frame size it does not know (compressed ones among them). depth counts
// for the RGB codes 0 and 3; rate and scale are kept for formats whose frames grow with
// the rate.
static inline uint32_t fccGetMaxFrameSize(uint32_t fcc, uint32_t width, uint32_t height, uint32_t depth, uint32_t rate,
                                          uint32_t scale) {
  (void)rate;
  (void)scale;
  uint64_t w = width, h = height, bytes = 0;
  switch (fcc) {
    case 0:
    case 3: bytes = w * h * (((depth ? depth : 24) + 7) / 8); break;
    case YM_FOURCC('2', 'v', 'u', 'y'):
    case YM_FOURCC('U', 'Y', 'V', 'Y'):
    case YM_FOURCC('Y', 'U', 'Y', '2'):
    case YM_FOURCC('y', 'u', 'v', '2'): bytes = w * h * 2; break;
    case YM_FOURCC('v', '2', '1', '0'): bytes = (w + 47) / 48 * 128 * h; break;
    case YM_FOURCC('R', 'G', 'B', ' '): bytes = w * h * 3; break;
    case YM_FOURCC('R', 'G', 'B', 'A'):
    case YM_FOURCC('B', 'G', 'R', 'A'):
    case YM_FOURCC('A', 'R', 'G', 'B'):
    case YM_FOURCC('r', '2', '1', '0'):
    case YM_FOURCC('R', '1', '0', 'k'):
    case YM_FOURCC('R', '1', '0', 'b'): bytes = w * h * 4; break;
    case YM_FOURCC('b', '4', '8', 'r'): bytes = w * h * 6; break;
    case YM_FOURCC('I', '4', '2', '0'):
    case YM_FOURCC('Y', 'V', '1', '2'): bytes = w * h * 3 / 2; break;
    default: return 0;
  }
  return bytes > 0xFFFFFFFEu ? 0 : (uint32_t)bytes;
}

// Earlier name of the same code, kept for callers not yet moved to YM_FOURCC.
#define YM_FOURCC_BE(a, b, c, d) YM_FOURCC(a, b, c, d)

// True for the 10-bit 4:2:2 formats a channel best takes as v210.
static inline int fccPrefersv210(uint32_t fcc) {
  switch (fcc) {
    case YM_FOURCC('v', '2', '1', '0'):
    case YM_FOURCC('V', '2', '1', '0'):
    case YM_FOURCC('v', '2', '1', '6'):
      return 1;
    default:
      return 0;
  }
}

// True for the 8-bit 4:2:2 formats a channel best takes as YCrCb.
static inline int fccPrefersYCrCb(uint32_t fcc) {
  switch (fcc) {
    case YM_FOURCC('2', 'v', 'u', 'y'):
    case YM_FOURCC('U', 'Y', 'V', 'Y'):
    case YM_FOURCC('Y', 'U', 'Y', '2'):
    case YM_FOURCC('y', 'u', 'v', '2'):
    case YM_FOURCC('H', 'D', 'Y', 'C'):
      return 1;
    default:
      return 0;
  }
}

// True for the 10-bit RGB film-scan formats.
static inline int fccIsDPX(uint32_t fcc) {
  switch (fcc) {
    case YM_FOURCC('D', 'P', 'X', ' '):
    case YM_FOURCC('d', 'p', 'x', ' '):
    case YM_FOURCC('r', '2', '1', '0'):
    case YM_FOURCC('R', '1', '0', 'k'):
    case YM_FOURCC('R', '1', '0', 'b'):
      return 1;
    default:
      return 0;
  }
}
