// Event logger: the quality-control event logs, comma-separated text files in the
// "events/" folder of the HTTP server's folder (ymOSGetHTTPDDir).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "ymtypes.h"

// The event log folder, ending with "/", into buffer (room bytes, terminated).
// 0, or -1 when it does not fit or has no place (the buffer then holds "").
YM_API int ymEventLog_GetDir(char* buffer, uint32_t room);

// Fills names with the names of the regular files of the event log folder, relative
// to it and sorted by their bytes. Answers the count, or -1 when the folder cannot be
// read (names is then empty).
YM_EXPORT int ymEventLog_FindFiles(std::vector<std::string>& names);
