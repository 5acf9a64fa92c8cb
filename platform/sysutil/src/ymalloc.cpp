#include "ymalloc.h"

#include <cstdlib>

// One allocator for the whole process: whatever deliverable allocates, any other frees.
void* YMAlloc(size_t size) { return std::malloc(size ? size : 1); }

void YMFree(void* p) { std::free(p); }
