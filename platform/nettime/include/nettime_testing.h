// Test interface of the network clock layer: a log of starts and ends. Product code
// never includes this header.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Stops the client, sets the target domain to 0 and empties the log.
YM_API void ymPTPTestReset(void);
// Entries in the log: one per ymPTPStart that started a client ("start <interface>") and
// one per ymPTPEnd ("end <interface>" when a client was running, "end" otherwise).
YM_API uint32_t ymPTPTestLogCount(void);
// Copies entry index (0 first) into text (room bytes, terminated); answers its length,
// or -1 when there is no such entry or no room.
YM_API int ymPTPTestLogEntry(uint32_t index, char* text, uint32_t room);
// The interface of the running client, "" while stopped (room bytes, terminated).
YM_API int ymPTPTestInterface(char* text, uint32_t room);
