// Timing layer: the millisecond clock shared by every library and the program.
#pragma once

#include "ymtypes.h"

// Monotonic milliseconds, low 32 bits (wraps after about 49.7 days).
YM_API uint32_t vsyncGetCurMs(void);

// The video standard (signal-format code) the channels run at, as the channel last told
// it; 0 until told.
YM_API void vsyncVBlankStandard(uint32_t standard);
YM_API uint32_t vsyncGetVBlankStandard(void);
