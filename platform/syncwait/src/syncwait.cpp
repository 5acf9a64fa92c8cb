#include "syncwait.h"

#include "ymos.h"

// One clock everywhere: the OS layer's monotonic millisecond count.
uint32_t vsyncGetCurMs(void) { return static_cast<uint32_t>(ymOSGetMs()); }
