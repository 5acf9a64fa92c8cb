// The program's one hardware-layer channel and the helpers that send command records
// to it.
#pragma once

#include "hwboard.h"
#include "mediacmd.h"

// Handle of the one open hardware-layer channel; null while none is open. Written only
// on the GUI thread, and only while a ChannelWriteLock is held.
extern HWBHANDLE g_dChanInt;

// The record every command record of the program starts from (always copied): magic,
// size 4188, channel -1, command 1, flags 0, speed 0x7FFFFFFF, the three masks -1,
// cmdalt 0, position, start and end -1, queue link and data area zero.
extern const MEDIACMD g_defaultMediaCmd;

// Held by the code that opens, re-opens or closes the channel (writes g_dChanInt):
// waits for every send in progress and keeps new ones out meanwhile. Not re-entrant:
// call no SetMode while holding it.
class ChannelWriteLock {
 public:
  ChannelWriteLock();
  ~ChannelWriteLock();
  ChannelWriteLock(const ChannelWriteLock&) = delete;
  ChannelWriteLock& operator=(const ChannelWriteLock&) = delete;
};

// A fresh record (g_defaultMediaCmd) with the command, flags and value id (cmdalt).
MEDIACMD valueRecord(uint32_t command, uint32_t flags, uint32_t valueId);

// GetValue on a fresh record; the position field of the reply (-1 without a channel).
int valuePosition(uint32_t valueId, uint32_t flags);

// Whether a channel is open. Callable from any thread.
bool ChannelIsOpen();

// Sends one record to the channel; the reply stands in the record. Without a channel:
// 0, and the record is untouched. Callable from any thread.
long SetMode(MEDIACMD* record);

extern "C" {
// SetMode with the signature of a command-record hook; the context is not used.
YM_EXPORT long mcmdSetMode(void* context, MEDIACMD* record);
// GetValue of a value id: 0 without a channel; -1 when the value is not supported (the
// out-arguments are then not written); otherwise the position field, with the start
// field stored through first and the end field through second (each when not null).
YM_EXPORT int qtValueGet(unsigned valueId, unsigned* first, unsigned* second);
// SetValue of a value id with the value in the position field: 0 without a channel,
// otherwise the layer's result.
YM_EXPORT long qtValueSet(unsigned valueId, unsigned value);
}
