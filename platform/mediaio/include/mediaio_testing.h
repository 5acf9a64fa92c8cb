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
  MF_CALL_PICON = 6,  // mfCreatePicon: path the target, a the frame, b the width, c the quality
  MF_CALL_STILLEXT = 7,  // mfIsStillExtension: path the extension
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
// The next `times` calls of kind (MF_CALL_PICON or MF_CALL_STILLEXT) fail: mfCreatePicon
// answers -1 and writes nothing, mfIsStillExtension answers 0. 0 disarms. Logged as made.
YM_API void mfTestFailCalls(uint32_t kind, int times);

// ---- Generated live sources: mfOpen of a served locator (for reading) answers a live
// file whose every frame is a flat picture (its grey level follows the frame number) with
// silent audio; it holds no frame count. GetValue 20000 on it answers the scripted
// buffer figures: position the frames the stream holds, video and audio mask fields its
// video and audio buffers, start its own minimum; SetValue 20000 (a drop to position
// frames) is noted.
typedef struct MF_LIVESPEC {
  uint32_t width, height;  // 1..8192
  uint32_t rate, scale;    // frame rate = rate / scale
  uint32_t fourcc;         // '2vuy' or 'v210' as delivered unless the reader asks another
  uint32_t channels;       // audio channels at 48 kHz, 0..32
} MF_LIVESPEC;

typedef struct MF_LIVEFIGURES {
  uint32_t frames, videoBuffers, audioBuffers, minimum;
} MF_LIVEFIGURES;

// Serves locator with a live source (figures and drops start empty); a null spec stops
// serving it, a null locator stops serving all. 0, or -1 for a spec out of range. Files
// open on a locator no longer served keep their pictures and answer value 20000 with -1.
YM_API int mfTestServeLive(const char* locator, const MF_LIVESPEC* spec);
// Queues the figures of the next GetValue 20000 on the locator's files; the last queued
// answers every later ask. 0, or -1 when the locator is not served.
YM_API int mfTestScriptLive(const char* locator, const MF_LIVEFIGURES* figures);
// Drops asked on the locator's files (SetValue 20000); *lastTarget (may be null) gets the
// last one's position.
YM_API uint32_t mfTestLiveDrops(const char* locator, uint32_t* lastTarget);

// ---- FFmpeg's own view of a media file, read packet by packet with libavformat alone
// (none of the layer's indexing), for tests that check what other programs see.
typedef struct MF_AVVIEW {
  uint32_t videoPackets;   // whole packets of the first video stream
  uint32_t videoBytes;     // bytes of its first packet
  uint32_t width, height;  // of that stream
  uint32_t videoTag;       // its FourCC as stored, first character highest
  uint32_t audioChannels;  // of the first audio stream (0: none)
  uint32_t audioBits;      // bits per stored sample
  uint64_t audioSamples;   // samples per channel in whole packets
} MF_AVVIEW;

// 0 and *view filled, or -1 when libavformat cannot open the file.
YM_API int mfTestAvView(const char* path, MF_AVVIEW* view);
// Pictures first .. first + count - 1 of the first video stream as stored (packet data),
// one after the other into out (room bytes, each picture as large as the first): the
// number copied, or -1 when the file cannot be read.
YM_API int64_t mfTestAvPictures(const char* path, uint32_t first, uint32_t count, uint8_t* out, uint64_t room);
// Samples of one channel of the first audio stream (16-, 24- or 32-bit PCM) from sample
// first, each as a 32-bit value with the stored bits at the top: the number copied, or -1.
YM_API int64_t mfTestAvAudio(const char* path, uint32_t channel, uint64_t first, int32_t* out, uint64_t count);
