// The name of the current event log file, as one process-wide text that callers read
// and set through value id 10100.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Copies the name into out (room bytes, cut and always terminated). Answers the length
// of the whole name, or -1 when out is null or room is 0.
YM_API int ymEventLog_GetName(char* out, uint32_t room);
// Sets the name (a null name clears it); cut to YM_EVENTLOG_NAME_MAX - 1 bytes. Answers 0.
YM_API int ymEventLog_SetName(const char* name);

#define YM_EVENTLOG_NAME_MAX 4096u
