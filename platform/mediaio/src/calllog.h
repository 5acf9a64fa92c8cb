// The test interface's call log (mediaio_testing.h), fed by the public calls.
#pragma once

#include <stdint.h>

#include "mediacmd.h"

namespace mediaio {

bool callLogOn();
// Copies the header and the first MF_CALL_DATA data bytes of a record (within its size)
// into to, the rest zero; all zero for a null record.
void keepRecord(MEDIACMD& to, const MEDIACMD* from);
void logOpen(const char* path, uint32_t access, uint32_t creation, uint32_t mode, const void* file);
void logClose(const void* file, int64_t result);
void logSetMode(const void* file, const MEDIACMD* sent, const MEDIACMD* answered, int64_t result);
void logFrames(uint32_t kind, const void* file, uint32_t frame, uint32_t channels, uint32_t video, bool stored,
               bool sized, int64_t result);
// A picon or still-extension call (MF_CALL_PICON, MF_CALL_STILLEXT) as answered.
void logNamed(uint32_t kind, const char* path, uint32_t a, uint32_t b, uint32_t c, int64_t result);
// True when a failure of kind is armed; uses it up.
bool takeForcedFailure(uint32_t kind);

}  // namespace mediaio
