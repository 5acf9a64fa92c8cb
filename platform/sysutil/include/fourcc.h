// FourCC tests of pixel formats.
#pragma once

#include <stdint.h>

#define YM_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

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
