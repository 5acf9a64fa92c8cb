// The error log as command-record values, the same for every engine that answers them.
#pragma once

#include "mediacmd.h"
#include "ymtypes.h"

#define ERRLOG_VALUE_MODE 10000u        // set: mode from position, log file name from byte 76
#define ERRLOG_VALUE_START_MS 10002u    // get: when the log started
#define ERRLOG_VALUE_CURRENT_MS 10003u  // get: the log's clock now
#define ERRLOG_VALUE_LAST_CHANGE 10004u // get: the last entry's time
#define ERRLOG_VALUE_ENTRY 10005u       // set: adds the text at byte 76 at level position;
                                        // get: entry number position into the record

// True for the value ids ErrLogValue answers.
inline bool ErrLogIsValue(uint32_t id) { return id >= ERRLOG_VALUE_MODE && id <= ERRLOG_VALUE_ENTRY; }

// Sets (set != 0) or reads the error-log value rec->cmdalt. An entry read fills position
// (level), cmdalt (time), videoMask (sequence), audioMask (count), infoMask (length) and
// start (the log's start) and writes its text at byte 76, cut to the smaller of the
// record's room and a positive speed, and terminated. Answers the value, the result of
// the log call, or -1 for what the log does not answer.
YM_API long ErrLogValue(MEDIACMD* rec, int set);
