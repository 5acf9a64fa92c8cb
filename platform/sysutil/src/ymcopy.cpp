#include "ymcopy.h"

#include <cstring>

// The C library's copy already picks the widest moves the processor has.
void CopyMemoryFast(void* dst, const void* src, size_t bytes) {
  if (!dst || !src || bytes == 0) return;
  std::memcpy(dst, src, bytes);
}
