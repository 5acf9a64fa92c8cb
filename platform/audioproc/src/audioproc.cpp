#include "audioproc.h"

#include <stdlib.h>

namespace {
constexpr int64_t kNormal = 0xFFF0;
}

int64_t audSlowmoS16(void* destination, const void* source, uint32_t samples, int32_t speed) {
  const int64_t magnitude = speed == 0 ? kNormal : llabs(static_cast<int64_t>(speed));
  const uint64_t out = static_cast<uint64_t>(samples) * kNormal / magnitude;
  const int64_t bytes = static_cast<int64_t>(out) * 4;
  if (!destination || !source || samples == 0 || out == 0) return bytes;
  const int16_t* in = static_cast<const int16_t*>(source);
  int16_t* dst = static_cast<int16_t*>(destination);
  // Work through the output from its end when growing so an in-place call reads each
  // source pair before it is overwritten; from the start when shrinking.
  auto one = [&](uint64_t i) {
    const uint64_t num = i * magnitude;  // source position i * speed / normal
    const uint64_t at = num / kNormal;
    const int64_t frac = static_cast<int64_t>(num % kNormal);
    const uint64_t next = at + 1 < samples ? at + 1 : at;
    for (int c = 0; c < 2; ++c) {
      const int64_t a = in[2 * at + c], b = in[2 * next + c];
      dst[2 * i + c] = static_cast<int16_t>(a + (b - a) * frac / kNormal);
    }
  };
  if (out > samples) {
    for (uint64_t i = out; i-- > 0;) one(i);
  } else {
    for (uint64_t i = 0; i < out; ++i) one(i);
  }
  return bytes;
}
