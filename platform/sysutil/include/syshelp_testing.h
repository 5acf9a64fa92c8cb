// Test interface of the utility helpers: scripted system figures. Product code never
// includes this header.
#pragma once

#include "ymtypes.h"

// While on is nonzero, GetMemoryUsage answers these three figures.
YM_API void SysTestScriptMemoryUsage(int on, uint64_t total, uint64_t used, uint64_t available);
// While on is nonzero, GetCpuUsage answers this load.
YM_API void SysTestScriptCpuUsage(int on, uint32_t percent);
// While on is nonzero, qelGetDiskFreeSpace and qelGetDiskTotalSpace answer these byte
// counts for every path, without asking the system. Switching counts the queries anew.
YM_API void SysTestScriptDiskSpace(int on, uint64_t freeBytes, uint64_t totalBytes);
// The disk-space queries answered since scripting was switched; the last path asked goes
// to path (room bytes, terminated) when given.
YM_API uint32_t SysTestDiskQueries(char* path, uint32_t room);
