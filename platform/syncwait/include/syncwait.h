// Timing layer: the millisecond clock shared by every library and the program.
#pragma once

#include "ymtypes.h"

// Monotonic milliseconds, low 32 bits (wraps after about 49.7 days).
YM_API uint32_t vsyncGetCurMs(void);
