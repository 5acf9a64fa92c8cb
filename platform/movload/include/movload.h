// Movie-loading layer: callers enter it before they open movie files and leave it when
// done. Entries are counted; the layer stays up while the count is above zero.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Raises the entry count. Answers 0.
YM_API int qtEnter(uint32_t flags);
// Lowers the entry count (never below zero). Answers 0, or -1 when nothing was entered.
YM_API int qtLeave(uint32_t flags);
// The current entry count.
YM_API uint32_t qtEnterCount(void);
