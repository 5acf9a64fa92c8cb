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

// The first line of every log: the column names.
#define YM_EVENTLOG_HEADER "Time,Code,SubCode,Name,Title,Text,Detail"

// Appends one event to the log of the day ("events_YYYY-MM-DD.csv", local date) in the
// event log folder, made with the folder when missing and starting with the header
// line. The sub-code is the event's category. A field holding a comma or a quote is
// quoted (quotes doubled); line breaks in a field become spaces, so that every event
// stays one line. Null texts are written empty. 0, or -1 when the log cannot be
// written.
YM_API int ymEventLog_Event(uint32_t code, uint32_t subCode, const char* name, const char* title, const char* text,
                            const char* detail);

// The code of the last event of the log of the day (written by this process or found
// in the file); 0 when there is none.
YM_API int ymEventLog_GetLastEventCode(void);

// Splits one line of a log into its fields, undoing the quoting of ymEventLog_Event.
YM_EXPORT std::vector<std::string> ymEventLog_SplitLine(const std::string& line);
