// Test interface of the hardware layer: what tests of the program look at and steer.
// Product code never includes this header.
#pragma once

#include "hwboard.h"

#ifdef __cplusplus
extern "C" {
#endif

// Closes every channel, forgets every script, log entry and stored value, selects board
// 0 and returns to the real clock.
YM_API void hwbTestReset(void);

// ---- Record log: every record that reaches avSetMode, in order.
#define HWB_LOG_DATA 512  // bytes of the data area kept with each entry

typedef struct HWB_LOGENTRY {
  uint32_t seq;       // 0, 1, 2 ... since the last reset
  long result;        // what avSetMode answered
  uint32_t sentSize;  // the record's size field as it came
  MEDIACMD sent;      // header and the first HWB_LOG_DATA data bytes as they came (the rest zero)
  MEDIACMD reply;     // the same after the call
} HWB_LOGENTRY;

// Entries kept: the last 4096.
YM_API uint32_t hwbTestLogCount(void);  // records logged since the last clear (also those dropped)
// Copies entry seq (as numbered in HWB_LOGENTRY) into *entry. 0, or -1 when it is not kept.
YM_API int hwbTestLogGet(uint32_t seq, HWB_LOGENTRY* entry);
// The most recent entry with the given command and value id (cmdalt); -1 when none.
YM_API int hwbTestLogFindLast(uint32_t command, uint32_t valueId, HWB_LOGENTRY* entry);
YM_API void hwbTestLogClear(void);

// ---- Calls other than avSetMode.
enum {
  HWB_CALL_SETBOARD = 1,
  HWB_CALL_OPEN = 2,
  HWB_CALL_CLOSE = 3,
  HWB_CALL_CHANNELS = 4,
  HWB_CALL_GETINFO = 5,
  HWB_CALL_FRAME = 6,
  HWB_CALL_STATUS = 7,
  HWB_CALL_SHADERS = 8,
  HWB_CALL_SETINFO = 9,
  // Playback-and-record channels: a, b, c = mask, kind (or flags), the speed or bytes
  // asked for; result as answered.
  HWB_CALL_GETPLAYFRAME = 10,
  HWB_CALL_PUTPLAYFRAME = 11,
  HWB_CALL_FREEFRAME = 12,
  HWB_CALL_BUFSINPLAYQ = 13,
  HWB_CALL_BUFSINRECQ = 14,
  HWB_CALL_GETRECFRAME = 15,
  HWB_CALL_PUTRECFRAME = 16,
  HWB_CALL_GETMEMAVAIL = 17,
  HWB_CALL_SETSPEED = 18,      // a speed, b position
  HWB_CALL_GETCODECINFO = 19,
  HWB_CALL_SETCODECINFO = 20,
  HWB_CALL_NEEDCODECINFO = 21,
  HWB_CALL_SETXMLFILE = 22,    // a mode, name the file
  HWB_CALL_FLUSHPLAYQ = 23,
};

typedef struct HWB_CALL {
  uint32_t seq;
  uint32_t kind;     // HWB_CALL_*
  uint32_t a, b, c;  // open: video, audio, flags; setboard: board; get/setinfo: channel, kind
  char name[256];    // open: the name (empty for null)
  long result;       // open: 1 when a handle was answered
} HWB_CALL;

YM_API uint32_t hwbTestCallCount(void);
YM_API int hwbTestCallGet(uint32_t seq, HWB_CALL* call);
YM_API void hwbTestCallClear(void);

// ---- Scripted answers per value id. A script stands in for the layer's own answer to
// a value command of that id (GetValue unless `command` names another): each field
// named in `fields` is written into the record, the others stay as sent, the layer does
// nothing else, and avSetMode answers `result`.
enum {
  HWB_F_POSITION = 0x1,
  HWB_F_START = 0x2,
  HWB_F_END = 0x4,
  HWB_F_SPEED = 0x8,
  HWB_F_VIDEO = 0x10,
  HWB_F_AUDIO = 0x20,
  HWB_F_INFO = 0x40,
  HWB_F_TEXT = 0x80,  // text (and its zero) from byte 76, cut to the record's size
  // dataLength raw bytes from byte 76, cut to the record's size, no zero added (written
  // after HWB_F_TEXT when both are named): the answer of a layer that forgets the end.
  HWB_F_DATA = 0x100,
};

#define HWB_SCRIPT_DATA 4112  // the data area of a record of the standard size

typedef struct HWB_SCRIPT {
  uint32_t command;  // 0 or 14: GetValue; 15: SetValue; 16: ValueSupported; 12: GetState (by its cmdalt)
  uint32_t fields;
  long result;
  uint32_t position, start, end;
  int32_t speed;
  uint32_t videoMask, audioMask, infoMask;
  char text[1024];
  uint32_t dataLength;  // bytes of data used, at most HWB_SCRIPT_DATA
  uint8_t data[HWB_SCRIPT_DATA];
} HWB_SCRIPT;

// The answer for every following command of valueId (replaces an earlier one for the
// same command).
YM_API void hwbTestScript(uint32_t valueId, const HWB_SCRIPT* answer);
// A one-time answer, used before the standing one; several queue up in order.
YM_API void hwbTestScriptOnce(uint32_t valueId, const HWB_SCRIPT* answer);
YM_API void hwbTestScriptClear(uint32_t valueId);
YM_API void hwbTestScriptClearAll(void);

// ---- Named back-ends that stand in tests: an open of this name (flags 0x1700) is served
// by a test board as if the scope link or network source were there. Null clears all.
YM_API void hwbTestServeName(const char* name);

// ---- Opens that fail: the next `count` calls of avOpen answer null.
YM_API void hwbTestFailOpens(uint32_t count);

// ---- Stepped clock: the timing layer's (syncwait_testing.h), the one clock the layer
// reads. While stepped, vsyncGetCurMs (and with it frame times, value id 65546 and
// FRAME_INFO) stands at the given millisecond count and moves only by hwbTestAdvanceMs.
YM_API void hwbTestUseSteppedClock(uint32_t startMs);
YM_API void hwbTestAdvanceMs(uint32_t ms);
YM_API void hwbTestUseRealClock(void);
YM_API uint32_t hwbTestNowMs(void);

// ---- Passes of the scope engine over a frame since the last reset (all channels).
YM_API uint32_t hwbTestScopePasses(void);
// Frames of the channel's input that the layer never took in (the status display's
// "SKIPPED"); 0 without a channel.
YM_API uint32_t hwbTestSkippedFrames(HWBHANDLE handle);

// ---- Playback-and-record channels.
// Frames their clocks finished showing, in order (the last 4096 kept).
typedef struct HWB_PLAYED {
  uint32_t seq;
  uint32_t video;   // 1 a picture, 0 audio
  uint32_t bit;     // channel bit (video) or pair (audio) of its queue
  uint32_t number;  // the frame word of its information
  uint32_t count;   // periods it was shown
  int32_t speed;    // the speed it was put with
  int64_t time;     // its presentation time (DFRAME llTime)
  uint32_t doneMs;  // layer clock when it left the queue
  uint8_t head[16];  // the first bytes of its data (zero beyond its byte count)
} HWB_PLAYED;

YM_API uint32_t hwbTestPlayedCount(void);  // frames logged since the last clear
YM_API int hwbTestPlayedGet(uint32_t seq, HWB_PLAYED* played);
YM_API void hwbTestPlayedClear(void);
// avStatus of the channel answers status (17 and 19 among them) until cleared with -1.
// 0, or -1 when the handle is not a playback channel.
YM_API int hwbTestInjectStatus(HWBHANDLE handle, long status);
// A pause of the hardware itself: while on the clock plays nothing and avStatus answers
// AVSTATE_PAUSE, whatever the transport asked. 0, or -1.
YM_API int hwbTestHardwarePause(HWBHANDLE handle, int paused);
// What a playback-and-record channel records (its input): 10-bit 4:2:2 black pictures
// stamped with their frame number (16 cells of six pixels across the top eight lines, a
// set bit white, the lowest bit leftmost), and on every audio channel a 1 kHz tone at
// -20 dBFS in 24-bit samples (as the channel's audio description says), sample s being the
// top three bytes of HWB_RECORD_TONE(s); frame n holds the 48 kHz
// samples from n x 48000 x scale / rate up to (n + 1) x 48000 x scale / rate (rounded down).
#define HWB_RECORD_TONE(s) ((int32_t)lround(sin(2 * M_PI * (double)((s) % 48) / 48) * 0.1 * 2147483648.0))
// Play-queue capacity of channels opened from now on (0: the layer's own, 80 frames).
YM_API void hwbTestSetPlayQueueCapacity(uint32_t frames);

// ---- Stored values of the open channel (0 when none): -1 when the id holds no value.
YM_API long hwbTestValue(HWBHANDLE handle, uint32_t valueId);

#ifdef __cplusplus
}
#endif
