// Audio processing on blocks of interleaved 16-bit stereo samples.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Resamples `samples` stereo sample pairs of source to play at speed (0xFFF0 = normal;
// the sign is ignored, 0 counts as normal) by linear interpolation into destination.
// Answers the byte size of the block at that speed; with a null destination or source
// only the size is answered and nothing is touched. The destination must hold that size.
YM_API int64_t audSlowmoS16(void* destination, const void* source, uint32_t samples, int32_t speed);

#ifdef __cplusplus
}
#endif
