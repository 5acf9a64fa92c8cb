// Bulk copy of frame-sized buffers.
#pragma once

#include <stddef.h>

#include "ymtypes.h"

// Copies bytes from src to dst; the two areas must not overlap. Nothing is done for a
// count of 0 or a null pointer.
YM_API void CopyMemoryFast(void* dst, const void* src, size_t bytes);
