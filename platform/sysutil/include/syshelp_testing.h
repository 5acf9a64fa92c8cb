// Test interface of the utility helpers: scripted system figures. Product code never
// includes this header.
#pragma once

#include "ymtypes.h"

// While on is nonzero, GetMemoryUsage answers these three figures.
YM_API void SysTestScriptMemoryUsage(int on, uint64_t total, uint64_t used, uint64_t available);
// While on is nonzero, GetCpuUsage answers this load.
YM_API void SysTestScriptCpuUsage(int on, uint32_t percent);
