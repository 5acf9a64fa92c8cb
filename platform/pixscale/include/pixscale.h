// Image scaler layer: JPEG pictures of 32-bit pixel images.
#pragma once

#include "ymtypes.h"

// Encodes a width x height picture of 32-bit pixels (bytes B, G, R, X in memory, as a
// QImage of format RGB32 holds them; rows width x 4 bytes apart) as a baseline JPEG of
// the given quality (1 to 100, clamped) into out, which has room for capacity bytes.
// topDown non-zero: the first row is the top of the picture; zero: the bottom.
// Answers the JPEG byte count, or 0 when the arguments are bad or the JPEG does not fit
// in capacity bytes (out then holds no usable picture; nothing is written past capacity).
YM_API uint32_t pixscale_jpeg(const void* pixels, void* out, int width, int height, int topDown, int quality,
                              uint32_t capacity);
