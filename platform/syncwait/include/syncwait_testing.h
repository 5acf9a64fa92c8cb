// Test interface of the timing layer: a stepped clock. Product code never includes this
// header.
#pragma once

#include "ymtypes.h"

// While on is nonzero, vsyncGetCurMs answers the stepped clock, starting at ms.
YM_API void vsyncTestSetClock(int on, uint32_t ms);
// Moves the stepped clock on by ms.
YM_API void vsyncTestStepClock(uint32_t ms);
