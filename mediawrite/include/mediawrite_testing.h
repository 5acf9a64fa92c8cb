// Test interface of the media writer library. Product code never includes this header.
#pragma once

#include "ymtypes.h"

// The next rtIndexAddIndex that reaches the entry throws inside the library (as a
// failing lower layer would), once.
YM_EXPORT void rtIndexTestThrowInNextAdd();
