// The shared allocator: a buffer allocated by one deliverable and freed by another
// goes through these two calls.
#pragma once

#include <stddef.h>
#include "ymtypes.h"

YM_API void* YMAlloc(size_t size);
YM_API void YMFree(void* p);
