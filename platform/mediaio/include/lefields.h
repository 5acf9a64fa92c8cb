// Little-endian 32- and 64-bit fields at byte offsets of a buffer, for the file formats
// the media layer and the index writer lay out by hand.
#pragma once

#include <stdint.h>
#include <string.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file formats are little-endian");

namespace lefields {

inline uint32_t get32(const uint8_t* p, uint32_t off) {
  uint32_t v;
  memcpy(&v, p + off, 4);
  return v;
}
inline void put32(uint8_t* p, uint32_t off, uint32_t v) { memcpy(p + off, &v, 4); }
inline uint64_t get64(const uint8_t* p, uint32_t off) {
  uint64_t v;
  memcpy(&v, p + off, 8);
  return v;
}
inline void put64(uint8_t* p, uint32_t off, uint64_t v) { memcpy(p + off, &v, 8); }

}  // namespace lefields
