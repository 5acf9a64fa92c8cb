// Test interface of the media-file layer. Product code never includes this header.
#pragma once

#include "ymtypes.h"

// While on is non-zero, threaded writers opened afterwards are multi-threaded (they
// write each frame during the call), whatever their flags.
YM_API void mfTestForceMultiThreaded(int on);
// The write after the next `writes` writes of frame data fails with an I/O error (one
// failure); -1 disarms.
YM_API void mfTestFailWriteAfter(int writes);

#include <stdint.h>

#include "mediacmd.h"

// ---- Call log: opens, closes, mfSetMode records with their answers, reads and writes,
// in order, while logging is on. The last 4096 calls are kept.
enum {
  MF_CALL_OPEN = 1,
  MF_CALL_CLOSE = 2,
  MF_CALL_SETMODE = 3,
  MF_CALL_READ = 4,   // mfReadFrameUnc and mfReadFrame (stored is 1 for the latter)
  MF_CALL_WRITE = 5,  // mfWriteFrameUnc and mfWriteFrame
};

#define MF_CALL_DATA 512  // bytes of a record's data area kept with an mfSetMode entry

typedef struct MF_CALL {
  uint32_t seq;       // 0, 1, 2 ... since the log was started
  uint32_t kind;      // MF_CALL_*
  const void* file;   // the handle (an open's answer; null when it failed)
  int64_t result;     // what the call answered (an open: 1 with a handle, else 0)
  // Open: access, creation and mode word. Read and write: frame, channels, video.
  uint32_t a, b, c;
  uint32_t stored;    // read and write: 1 for stored (compressed) data
  uint32_t sized;     // read: 1 when the buffer was null (a size query)
  char path[256];     // open: the path, cut to fit
  MEDIACMD sent;      // mfSetMode: header and the first MF_CALL_DATA data bytes as sent
  MEDIACMD answered;  // the same after the call
} MF_CALL;

// Starts (and clears) the log when on is non-zero, stops it otherwise.
YM_API void mfTestLogCalls(int on);
// Calls logged since the log was started, also those no longer kept.
YM_API uint32_t mfTestCallCount(void);
// Copies call seq into *call. 0, or -1 when it is not kept (or call is null).
YM_API int mfTestCallGet(uint32_t seq, MF_CALL* call);
