// Test interface of the media-file layer. Product code never includes this header.
#pragma once

#include "ymtypes.h"

// While on is non-zero, threaded writers opened afterwards are multi-threaded (they
// write each frame during the call), whatever their flags.
YM_API void mfTestForceMultiThreaded(int on);
// The write after the next `writes` writes of frame data fails with an I/O error (one
// failure); -1 disarms.
YM_API void mfTestFailWriteAfter(int writes);
