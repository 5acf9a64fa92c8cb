// Hardware layer: boards and channels, command records, frame information, status,
// scope drawing, picture textures and audio levels.
//
// Every function may be called from any thread. A channel handle is an opaque token
// returned by avOpen; functions that take the address of the handle variable read it
// once, so a caller that clears its variable (avClose) never leaves another caller with
// a dangling channel: a closed or unknown handle is refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "framepool.h"
#include "mediacmd.h"
#include "mediainfo.h"
#include "ymtypes.h"

typedef void* HWBHANDLE;

// Open flags.
#define AVOPEN_LOCAL 0x700u   // the local hardware: the built-in test board
#define AVOPEN_NAMED 0x1000u  // with AVOPEN_LOCAL: a named back-end (scope link or network source)
// Any other mode word opens a playback-and-record channel (see avOpen).

// Input boards the layer knows (board type numbers).
#define AVBOARD_AUTO 0u
#define AVBOARD_VIRTUAL 1u  // listed, never offered in the setup window
#define AVBOARD_HWLINK 13u
#define AVBOARD_ADOBE 14u
#define AVBOARD_OPENIO 15u
#define AVBOARD_OFX 16u
#define AVBOARD_ASSIMILATE 17u
#define AVBOARD_NETWORK 18u

// Channel states answered by avStatus.
#define AVSTATE_STOPPED 0
#define AVSTATE_PAUSE 1
#define AVSTATE_PLAY 2
#define AVSTATE_RECORD 3
#define AVSTATE_MONITOR 4

// Frame information record (8,376 bytes): frame number, LTC timecode (a frame count), LTC
// user bits, VITC timecode, VITC user bits, 16 zero bytes, the kind and byte count of
// the frame's extended data and at most FRAME_INFO_EXT_MAX bytes of it, the speed word,
// then words of the layer's own that callers outside the layer do not read (but for the
// effects mark).
#define FRAME_INFO_SIZE 8376u
#define FRAME_INFO_EXT_MAX 8192u

#pragma pack(push, 4)
typedef struct FRAME_INFO {
  uint32_t frame;
  uint32_t ltc;
  uint32_t ltcUb;
  uint32_t vitc;
  uint32_t vitcUb;
  uint8_t zero[16];
  uint32_t extKind;
  uint32_t extBytes;  // at most FRAME_INFO_EXT_MAX
  uint8_t extData[FRAME_INFO_EXT_MAX];
  int32_t speed;  // 0xFFF0 normal play, 0 still
  // The layer's own words.
  uint32_t tcType;  // timecode type word of the two timecodes
  uint32_t timeMs;  // layer clock (vsyncGetCurMs) when the frame arrived
  uint32_t width;
  uint32_t height;
  uint32_t rate;
  uint32_t scale;
  uint32_t signalFormat;  // value id 417's answer for this frame
  uint32_t frozen;        // 1 while the picture is held (value id 300)
  // Non-zero marks a frame that an export passes through the effects codec; a media file
  // keeps it with the frame.
  uint32_t effects;
  uint8_t reserved[FRAME_INFO_SIZE - 8240 - 9 * 4];
} FRAME_INFO;
#pragma pack(pop)

static_assert(sizeof(FRAME_INFO) == FRAME_INFO_SIZE, "FRAME_INFO is 8376 bytes");
static_assert(offsetof(FRAME_INFO, ltc) == 4 && offsetof(FRAME_INFO, ltcUb) == 8 &&
                  offsetof(FRAME_INFO, vitc) == 12 && offsetof(FRAME_INFO, vitcUb) == 16,
              "timecodes and user bits follow the frame number");
static_assert(offsetof(FRAME_INFO, zero) == 20, "16 zero bytes");
static_assert(offsetof(FRAME_INFO, extKind) == 36, "extended-data kind at byte 36");
static_assert(offsetof(FRAME_INFO, extBytes) == 40, "extended-data count at byte 40");
static_assert(offsetof(FRAME_INFO, extData) == 44, "extended data from byte 44");
static_assert(offsetof(FRAME_INFO, speed) == 8236, "speed word at byte 8236");
static_assert(offsetof(FRAME_INFO, tcType) == 8240, "the layer's words behind the speed word");

#define AVBOARD_MAX 32
#define AVBOARD_NAME 64

// Board list filled by avGetAllBoards.
typedef struct AVBOARDLIST {
  uint32_t count;
  uint32_t type[AVBOARD_MAX];
  char name[AVBOARD_MAX][AVBOARD_NAME];
} AVBOARDLIST;

// Selects the input board for the next open. Answers 0.
YM_API int avSetActiveBoard(uint32_t board);
YM_API uint32_t avGetActiveBoard(void);
// Fills list with the boards of this machine. Answers the count, or -1 without a list.
YM_API int avGetAllBoards(AVBOARDLIST* list);

// Opens a channel. flags AVOPEN_LOCAL opens the built-in test board, in the format that
// "SignalFormat" under "QEL\Internal<n>" names (n the low byte of flags) when the table
// of qelutil_signal.h holds it, else 1080p 29.97; AVOPEN_LOCAL | AVOPEN_NAMED opens the
// back-end that name stands for (a scope link name or a network address) and fails when
// nothing stands behind it.
// Any other mode word (its low byte the channel number) opens a playback-and-record
// channel in the format of that "SignalFormat" (else 1080p 29.97): frames the caller
// queues are played by the channel's clock, one frame period at a time, and Record fills
// record buffers; r2 then carries the name of the channel's shared state (kept, not
// required). Answers the handle, or null.
YM_API HWBHANDLE avOpen(uint32_t videoChannel, uint32_t audioChannel, uint32_t flags, const char* name,
                        void* r1, void* r2, void* r3);

// Closes *handle and sets it to null. Answers 0, or -1 when the handle is not open (the
// variable is cleared all the same when it was not null).
YM_API int avClose(HWBHANDLE* handle);

// The channel numbers of an open channel. Answers 0, or -1.
YM_API int avChannels(HWBHANDLE* handle, uint32_t* video, uint32_t* audio, uint32_t* info);

// Describes what the channel shows: the video side (kind 1) in a video description, the
// audio side (kind 0, or 2) in an audio description. Fields the caller set with
// avSetInfo and the channel does not own (codec data, quality, time-code word) come back
// as they were set. The source's time-code description (kind 2 in a time-code record)
// comes back as it was set. Answers 0, or -1 (closed handle, no description, a kind that
// does not fit the description). One name for all records: these six have C++ linkage.
YM_EXPORT int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELVIDEO* info);
YM_EXPORT int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELAUDIO* info);
YM_EXPORT int avGetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, QELTCINFO* info);
// Tells the channel the source's description. The channel keeps it; what it shows stays
// its own (value id 900 switches the format). Answers 0, or -1 as avGetInfo.
YM_EXPORT int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELVIDEO* info);
YM_EXPORT int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELAUDIO* info);
YM_EXPORT int avSetInfo(HWBHANDLE* handle, uint32_t channel, uint32_t kind, const QELTCINFO* info);

// Value ids (cmdalt of GetValue 14 / SetValue 15; fields as the program's callers read
// them). Any other id keeps what SetValue gives it (position, start, end, text) and a
// GetValue of an id never set answers position -1 and result -1.
//   8 timecode type word (position)       417 input format (position, name from byte 76)
//   900 system format (position, name; start the format groups offered; SetValue
//       switches the test board's format, a code outside the table is refused)
//       (417 and 900 answer the system's signal-format codes, qelutil_signal.h)
//   65546 time of the last frame, ms (position)
//   300 freeze type (position; SetValue 0 releases, 3 holds the frame)
//   317 line offsets (start, end; video mask bit 0x100 = interlaced)
//   700 picture lines (position, start)  701 largest X (position), width (start)
//   64008 active region: video mask left, audio mask right, start top, end bottom
//         (exclusive ends; SetValue answers the region in effect). A SetValue with a
//         position and no end is the setup window's form: X1 video mask, Y1 position,
//         X2 audio mask, Y2 start, inclusive corners.
//   1037/1038 LTC/VITC: position timecode, start user bits, end type word
//   1039/1040 RP188/RP215 and 1049 VPID: -1 (no ancillary data on the test board)
//   214 audio: audio mask selects a pair; start = levels, end = peaks (16 bits each,
//       left low, right high, linear, 65535 = full scale). With flag 0x10 the speed
//       field names loudness meter 0..7: position = loudness in 1/100 LU below 0.
//       While 232 holds position 1 (loudness scales), the start word of pair n holds
//       the loudness of meter n in both halves (65535 before the first measurement).
//   232 meter scale (start: 1 momentary, 2 short term, 3 integrated)  234 surround
//   64007 draw state: masks given (0x20) address slot = info mask, else the whole view;
//         position draw type (0x40), start option word (0x100), end intensity (0x400)
//   64011 quality (position) and graticule brightness (start) of a slot or all slots
//   64019 tile state of quad = position: position draw type, start option word, speed
//         graticule brightness, video mask texture pixel type; with flag 0x2000 and room,
//         the graticule record from byte 76 for start x end pixels
//   64010 texture fill in the current OpenGL context (position texture, video mask
//         texture index, end quad): position 1 when filled, start/end the picture size
//   64012 frame data: info mask words per line (as wide as the frame: whole lines),
//         position start pixel, start..end lines; words Cb Y Cr Y from byte 76; speed
//         bytes per line, audio mask layout 1, video mask the start pixel
//   64013 GetValue: capture ("JPG" or "v210" at byte 76, path at byte 85, position the
//         JPEG quality or above 100 for v210), only into the capture folder; SetValue:
//         still from the path at byte 76 (.v210, .yuv, .jpg), held as a freeze
//   64014 per-tile hold, 64018 display mode, 64006 canvas attach (start 1) or detach
//   Commands 3 (Record) and 4 (RecStop) leave and enter the monitoring state.
// Settings of the setup window and the controls. Each is kept per board type: what a
// SetValue gives comes back after a close and a re-open of that board (900 too).
//   List settings answer the current value in position and the offered choices in
//   start, one bit per choice; a SetValue of a choice not offered is refused:
//   200 audio input, 307 output, 309 converter, 310 up-conversion and 311
//   down-conversion picture mode, 400 input select, 730 alpha and chroma source, 731
//   colour format (speed: the same code), 744 12G link type, 1048 preferred scan.
//   A SetValue 311 sets the mode of the converter 309 makes active (read back through
//   310 for an up-converter); without one only 0 and 1 are taken, changing nothing.
//   100 audio channel mask, 228 audio pair, 727 video encode format, 64016 colour space
//       (position) and transfer (start), 64017 scope vertical blank: kept as sent
//   722 bits per sample (position, 1..64; 10 at first)
//   225 audio channels of the source: position the count, start one bit per channel
//   226 routing of the audio output the audio mask names (0..31): position its source
//       bitmask, output i takes source i at first
//   800 network source: text the address, position the transport type a SetValue
//       gave; each is kept apart from the other. Before any, the position is 1 while
//       the channel stands on the network source (board 18) and 0 elsewhere
//   10100 the current event log: the newest file of the event log folder
//         (ymeventlog.h) from byte 76, position 0, start 1 (0 and no text when none)
//   20004 devices of the board: start 0, end 1, the name from byte 76, position the
//         chosen index (only 0)
//   60002 the open board's name from byte 76
//   64020 H/S scope tables, position the operation word: table in the high bits (0
//         calibration, 0x10000000 emulation, 0x40000000 curve), operation in the low
//         16: GetValue answers the table's current file from byte 76 and the curve
//         flag in start; SetValue 1 set, 0xFFFF clear, 2 load (an existing file), 3
//         save curve / 4 save calibration (a name ending ".hssc"; never for a record
//         built from an HTTP query), 16 curve shown (start 0 or 1).
// Executes one command record; answers stand in the record. Results: 1 done; -1 refused
// (closed or unknown handle, bad magic, bad size) or, for GetValue, a value that is not
// supported (its position field then reads -1).
YM_API long avSetMode(HWBHANDLE* handle, MEDIACMD* record);

// Fills info (may be null) with the current frame's information and answers the frame
// number, or -1 for a closed handle.
YM_API long avFrame(HWBHANDLE handle, uint32_t channel, uint32_t kind, FRAME_INFO* info, void* reserved);

// The channel state (AVSTATE_*), or -1 for a closed handle.
YM_API long avStatus(HWBHANDLE handle, uint32_t channel, uint32_t kind);

// ---- Playback-and-record channels (other channels refuse these with -1).
// Transport records of avSetMode move the channel: Stop 0, Pause 1 and Play 2 (the clock
// plays the queues while paused or playing), Record 3 (the clock fills the record
// queues, numbering from the record's position when flag 0x40 is set, else on from the
// current frame), RecStop 4, Terminate 18 and Abort 19 stop. avStatus answers the state
// (AVSTATE_STOPPED, _PAUSE, _PLAY, _RECORD). avFrame kinds: 1 (video), 0 (audio), 0x201
// (video) the frame last played or recorded and its information; 0x11 the same, -1
// before any; 0x21 the field on show (0: whole frames).
// GetValue defaults: 900 and 417 the format (codes of qelutil_signal.h), 8 its timecode
// type word, 731 1, 733 0 (no reopen asked), 318, 306 and 727 0. SetValue 900 switches
// the format (the clock's period with it); any other id keeps what it is given.

// A free buffer of at least bytes from the frame pool for mask's queue (kind 1 video, 0
// audio; other bits of kind are ignored). 0 and *frame set, or -1 (pool exhausted).
YM_API int avGetPlayFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame, uint64_t bytes);
// Queues *frame for play on the queue of mask's lowest channel bit (audio: pair). speed
// 0 is a still, 1..255 a play count, else a speed (the frame's own play count, at least
// 1, stands). 0: taken, *frame cleared, the channel releases it; -1: refused (queue full,
// closed handle), the buffer stays with the caller.
YM_API int avPutPlayFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame, int32_t speed);
// Gives back a buffer the caller holds: a record buffer goes back to its queue, any
// other to the pool. 0, or -1.
YM_API int avFreeFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame);
// Frames queued for play on mask's queue; -1 for a closed handle.
YM_API int avBufsInPlayQ(HWBHANDLE* handle, uint32_t mask, uint32_t kind);
// Drops every frame queued for play on the queues of mask (kind 1: each video channel bit,
// kind 0: each audio pair), also one partly shown; the picture on show stays (avFrame
// answers its number) until the next frame comes. Transport records never drop queued
// frames: a caller that stops the picture at once (a pause, a seek) flushes. Answers the
// frames dropped, or -1 for a closed handle.
YM_API int avFlushPlayQ(HWBHANDLE* handle, uint32_t mask, uint32_t kind);
// Filled record buffers of mask's queue: flags bit 0 the video queue, else the audio
// pair's; -1 for a closed handle.
YM_API int avBufsInRecQ(HWBHANDLE* handle, uint32_t mask, uint32_t flags);
// The oldest filled record buffer: 0 and *frame set, -1 when none.
YM_API int avGetRecFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame);
// Hands a record buffer back for refilling: 0, or -1 when it did not come from this
// channel's queue (the caller keeps it).
YM_API int avPutRecFrame(HWBHANDLE* handle, uint32_t mask, uint32_t kind, DFRAME** frame);
// Free bytes of the frame pool; -1 for a closed handle.
YM_API int64_t avGetMemAvail(HWBHANDLE* handle, uint32_t channel, uint32_t video);
// Tells the channel its speed; position other than -1 becomes the current frame. 0, or -1.
YM_API int avSetSpeed(HWBHANDLE handle, int32_t speed, uint32_t position);
// The video description of the codec the channel plays: 1 when filled, else 0.
YM_API int avGetAVCodecInfo(HWBHANDLE* handle, uint32_t mask, uint32_t kind, QELVIDEO* info);
// Keeps a codec description for the clip to come: 1, or 0 (closed handle, no record).
YM_API int avSetAVCodecInfo(HWBHANDLE* handle, uint32_t mask, uint32_t kind, const QELVIDEO* info);
// 1 while the channel wants a codec description (after the open and a format change),
// 0 once one was set, -1 for a closed handle.
YM_API int avNeedCodecInfoSet(HWBHANDLE* handle, uint32_t mask, uint32_t kind);
// Keeps a channel configuration file and the space paths and folder it goes with;
// *selector (when given) gets the space selector kept (0). Answers the mode, or -1
// (closed handle, no file name).
YM_API int avSetXMLFile(HWBHANDLE handle, const char* file, const char* clipSpace, const char* tcSpace,
                        const char* recordFolder, uint32_t mode, uint32_t reserved, uint32_t* selector);

// Prepares the scope shaders in the current OpenGL context. Answers 0, or -1 without a
// usable context.
YM_API int ymHwBoardCompileShaders(void);
