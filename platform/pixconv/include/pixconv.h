// Pixel conversion on pictures in memory: field moves and rewrites, vertical flips and
// black fills. Every call answers 0 when done and -1 for bad arguments (nothing touched).
#pragma once

#include <stdint.h>

#include "ymtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Moves an 8-bit 4:2:2 picture (height lines of 2 x width bytes) by one field in place:
// direction 1 moves the content down by `stride` bytes and repeats the first `stride`
// bytes; 2 moves it up and repeats the last `stride` bytes; 0 leaves it. `stride` is one
// line (2 x width) or one field step (4 x width). flags: reserved, 0.
YM_API int ccnvt_change_field_yuv(uint8_t* data, int direction, int width, int height, int stride, int flags);

// Rewrites a picture of 4-byte pixels (height lines of `stride` bytes) so that one field
// shows: code & 3 is 1 to keep the top field (even lines) and rebuild the odd ones, 2 to
// keep the bottom field; with code & 8 a rebuilt line is the mean of its neighbours in the
// kept field, otherwise a copy of the kept line above (below for the first line). out
// receives the picture and may be data itself. flags: reserved, 0.
YM_API int ccnvt_change_field_rgb(uint8_t* data, int code, int width, int height, int stride, uint8_t* out,
                                  int flags);

// Turns a picture of height lines of `stride` bytes upside down into dst (dst may be src).
YM_API int ccnvt_flip_vert(uint8_t* dst, const uint8_t* src, int width, int height, int stride);

// Fills `bytes` bytes with black of the pixel format: 8-bit 4:2:2 ('2vuy', 'UYVY', 'YUY2',
// 'yuv2'), 10-bit 4:2:2 ('v210'), and the RGB formats (alpha opaque). An unknown or planar
// format answers -1.
YM_API int vidBlack(void* data, uint32_t fourcc, uint32_t bytes);

#ifdef __cplusplus
}
#endif
