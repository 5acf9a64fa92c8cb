// What part of a 16-bit brightness image is lit, for the tests of the scope images.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace hwb {

// Columns and rows that hold any light.
struct Extent {
  uint32_t minX = UINT32_MAX, maxX = 0, minY = UINT32_MAX, maxY = 0;
  size_t lit = 0;
};
inline Extent extentOf(const std::vector<uint16_t>& img, uint32_t w, uint32_t h) {
  Extent e;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (img[static_cast<size_t>(y) * w + x]) {
        e.minX = std::min(e.minX, x);
        e.maxX = std::max(e.maxX, x);
        e.minY = std::min(e.minY, y);
        e.maxY = std::max(e.maxY, y);
        ++e.lit;
      }
  return e;
}

}  // namespace hwb
