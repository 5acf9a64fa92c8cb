// Channel engine: a small set of channels, each with a transport state (stop, play at
// a speed, pause, record, eject), a position, a clip bin, an edit list, settings and
// numbered values, and one engine-wide error log.
//
// Channels count from 0 to qelGetMaxChannels() - 1. Calls on any other channel fail:
// numbers answer -1, texts come back empty, transport calls answer -1. A value or
// setting that was never set answers -1. Texts that the engine allocates are freed with
// qelFreeString. Every call is thread-safe.
#pragma once

#include <stdint.h>

#include "mediacmd.h"
#include "ymtypes.h"

#define QEL_MAX_CHANNELS 4
#define QEL_SPEED_NORMAL 65520  // normal forward speed (0xFFF0)
#define QEL_TC_TEXT_SIZE 15     // room for qelGetCurState and qelGetCurTC
#define QEL_CLIP_TEXT_SIZE 10   // room for qelGetClipName
#define QEL_CLIPID_SIZE 9       // a clip id and its zero

// Clip modes.
#define QEL_CLIPMODE_SERVER 0
#define QEL_CLIPMODE_VTR 1
#define QEL_CLIPMODE_SINGLE 2
#define QEL_CLIPMODE_FILM 3

// Value ids with a meaning of their own; every other id is a plain stored number.
#define QEL_VALUE_TCTYPE 8        // the channel's timecode type word
#define QEL_VALUE_ERRORLOG 10000  // SetValue: qelSetErrorLog(position)
#define QEL_VALUE_VIDEOMASK 1     // GetValue: the channel's video mask (qelGetAvailablePresets)
#define QEL_VALUE_AUDIOMASK 3     // GetValue: its audio mask
#define QEL_VALUE_INFOMASK 5      // GetValue: its info mask
#define QEL_VALUE_EVENTLOG 10100  // GetValue: writes the channel's event log, answers its path
// GetValue: the edit under the channel's position: the position, the edit's timeline
// start and end and its file name at byte 85; -1 in all three when there is none.
#define QEL_VALUE_EDITLINE 93
// GetValue: the clip whose id is at byte 76: its start in position and start, its end,
// its id at byte 76 and file name at byte 85; -1 in all three for an unknown clip.
#define QEL_VALUE_CLIPINFO 95
// GetValue: the picon (a ".picon.jpg" beside the media file) of the frame given by an
// absolute position, else of the clip or absolute file path named from byte 76: its
// size in position and its path from byte 76; -1 and an empty text when there is none.
#define QEL_VALUE_PICON 1000000

// Error-log operations of qelSetErrorLog.
#define QEL_ERRORLOG_CLEAR (-1)
#define QEL_ERRORLOG_START 0
#define QEL_ERRORLOG_STOP 1
#define QEL_ERRORLOG_SAVE 4

// ---- engine life ------------------------------------------------------------------

// Prepares the engine; a second call changes nothing. 0.
YM_API int qelInit(void);
// Starts the engine; 0, or -1 before qelInit.
YM_API int qelStart(void);
// Closes every open channel and stops the engine. 0.
YM_API int qelQuit(void);
// The handle of a channel (its number), or -1 for no such channel.
YM_API int qelChannelToHandle(uint32_t channel);
// Opens a channel of the started engine: 0, or -1 (engine not started, no such channel).
YM_API int qelOpen(uint32_t channel);

// ---- command records --------------------------------------------------------------

// Executes a record on a channel and writes the answer into it: transport commands
// change the state; GetState fills in command (the transport state), speed, position,
// start, end and clip id; GetValue answers in position (-1 = not supported); SetValue
// stores position; ValueSupported answers 1 or 0 in position. 0, or -1 for a bad record
// (null, wrong magic, size below 76), no such channel or a command the engine does not
// execute.
YM_API int qelMediaCmd(uint32_t channel, MEDIACMD* cmd);

// ---- transport: 0, or -1 for no such channel (or no such clip) ---------------------

YM_API int qelPlay(uint32_t channel);
// speed: QEL_SPEED_NORMAL is normal forward speed, negative runs backward, 0 pauses.
YM_API int qelPlayAtSpeed(uint32_t channel, int32_t speed, int32_t reserved);
YM_API int qelStop(uint32_t channel);
YM_API int qelPause(uint32_t channel);
YM_API int qelRecord(uint32_t channel);
// text names the recording (may be null); value is kept as the last record-stop value.
YM_API int qelRecordStop(uint32_t channel, const char* text, int32_t value);
YM_API int qelEject(uint32_t channel);
YM_API int qelSeek(uint32_t channel, uint32_t frame);
// Moves by frames, stopping at frame 0.
YM_API int qelSeekRelative(uint32_t channel, int32_t frames);
// Loads a clip of the bin: it becomes the current clip and the position its first frame.
YM_API int qelLoadClip(uint32_t channel, const char* clipId, int32_t value);
// mode: QEL_CLIPMODE_*; any other mode answers -1.
YM_API int qelSetClipMode(uint32_t channel, int32_t mode);

// ---- texts into the caller's buffer (room bytes, always terminated) ---------------

// "Stop", "Play", "Pause", "Record" or "Eject". Answers the length, or -1.
YM_API int qelGetCurState(uint32_t channel, char* buffer, uint32_t room);
// Timecode of the position in the channel's timecode type, "HH:MM:SS:FF" (";" before
// the frames for drop-frame types). Answers the length, or -1.
YM_API int qelGetCurTC(uint32_t channel, char* buffer, uint32_t room);
// The current clip's id, empty when none is loaded.
YM_API int qelGetClipName(uint32_t channel, char* buffer, uint32_t room);
YM_API int qelGetChannelName(uint32_t channel, char* buffer, uint32_t room);
// Brings the texts above up to date. 0, or -1.
YM_API int qelUpdateStatus(uint32_t channel);

// ---- numbers ----------------------------------------------------------------------

YM_API int qelGetMaxChannels(void);
YM_API int qelGetMaxInternalChannels(void);
YM_API int32_t qelGetPosition(uint32_t channel);
YM_API int32_t qelGetSpeed(uint32_t channel);
YM_API int32_t qelGetTCType(uint32_t channel);
YM_API int32_t qelGetClipMode(uint32_t channel);
YM_API int32_t qelGetChannelType(uint32_t channel);
// Millisecond clock (vsyncGetCurMs) of the channel's last state change.
YM_API uint32_t qelGetLastChangeMs(uint32_t channel, int32_t mask, int32_t reserved);
// Millisecond clock of the channel's last transfer change; 0 while there was none.
YM_API uint32_t qelGetLastChangeXferMs(uint32_t channel);
// Millisecond clock of the last change of the error log; 0 while there was none.
YM_API uint32_t qelGetErrorLogMs(void);
// QEL_ERRORLOG_CLEAR empties the log, START and STOP switch the logging of new entries,
// SAVE writes the entries to "qelerrors.txt" in the log folder. 0, or -1 (unknown mode,
// file not written).
YM_API int qelSetErrorLog(int32_t mode);
// Megabytes free in the channel's record folder ("Dir" under "QEL\Internal<n>", else
// the home folder), or -1.
YM_API int32_t qelGetFreeStorage(uint32_t channel);
YM_API int32_t qelValueGet(uint32_t channel, uint32_t id, int32_t reserved1, int32_t reserved2);
// Channel masks of the channel's video, audio and info presets; each pointer may be
// null. 0, or -1 (the masks are then left as they were).
YM_API int qelGetAvailablePresets(uint32_t channel, uint32_t* video, uint32_t* audio, uint32_t* info);

// ---- clip bin ---------------------------------------------------------------------

// Replaces id (QEL_CLIPID_SIZE bytes) by the id of the clip after it in the bin: the
// first clip for an empty id, empty after the last clip or for an unknown id. 0, or -1.
YM_API int qelGetNextClip(uint32_t channel, char* id);
// A clip's first and end frames, masks and file name (room bytes). Any output may be
// null. 0, or -1 for an unknown clip.
YM_API int qelGetClipInfo(uint32_t channel, const char* id, uint32_t* start, uint32_t* end,
                          uint32_t* videoMask, uint32_t* audioMask, uint32_t* infoMask, char* file,
                          uint32_t room);

// ---- edit list --------------------------------------------------------------------

// Moves the edit-list reader to the first edit. 0, or -1.
YM_API int qelEDLResetToStart(uint32_t channel);
// The next edit: timeline frame, source in and out frames, video and audio tracks, info
// mask, source clip id (QEL_CLIPID_SIZE bytes) and file name (room bytes). Any output
// may be null. 0, or -1 after the last edit.
YM_API int qelEDLGetEdit(uint32_t channel, int32_t* timeline, int32_t* sourceIn, int32_t* sourceOut,
                         uint32_t* video, uint32_t* audio, uint32_t* info, char* clipId, char* file,
                         uint32_t room, int32_t reserved);

// ---- settings: connector codes and levels (1/65536 of full scale), -1 = none ---------

YM_API int32_t qelGetAudioInput(uint32_t channel);
YM_API int32_t qelGetAudioOutput(uint32_t channel);
YM_API int32_t qelGetVideoInput(uint32_t channel);
YM_API int32_t qelGetVideoOutput(uint32_t channel);
YM_API int32_t qelGetAudioInputLevel(uint32_t channel);
YM_API int32_t qelGetAudioOutputLevel(uint32_t channel);
YM_API int32_t qelGetVideoInputVideo(uint32_t channel);
YM_API int32_t qelGetVideoInputSetup(uint32_t channel);
YM_API int32_t qelGetVideoInputHue(uint32_t channel);
YM_API int32_t qelGetVideoInputChroma(uint32_t channel);
YM_API int32_t qelGetVideoTBCVideo(uint32_t channel);
YM_API int32_t qelGetVideoTBCSetup(uint32_t channel);
YM_API int32_t qelGetVideoTBCHue(uint32_t channel);
YM_API int32_t qelGetVideoTBCChroma(uint32_t channel);
// Non-zero when the channel locks to an external reference; 0 (internal) unless set.
YM_API int32_t qelGetVideoGenlock(uint32_t channel);

// ---- texts the engine allocates (freed with qelFreeString) ------------------------

// The channel's engine type, or null for no such channel.
YM_API char* qelGetQELType(uint32_t channel);
YM_API char* qelGetQELVersion(void);
// The media plug-in framework's version: null, as no framework is present.
YM_API char* qelGetCNVersion(void);
YM_API void qelFreeString(char* text);

// ---- error log --------------------------------------------------------------------

// Entries are numbered from 0, oldest first.
YM_API int qelGetNumberOfErrors(int32_t* count);
// The message length of entry *index (0 when there is none). 0, or -1.
YM_API int qelGetErrorLength(int32_t* index, int32_t* length);
// Entry *index: its value, message (room bytes, terminated) and time (year, month, day,
// hour, minute, second, hundredths; may be null); *index moves to the next entry. 0, or
// -1 when there is no such entry.
YM_API int qelGetError(int32_t* index, int32_t* value, char* message, uint32_t room, uint16_t* time);
