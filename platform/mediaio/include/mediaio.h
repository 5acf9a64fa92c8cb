// Media-file layer: opens, describes, writes and reads media files in the layer's own
// container, with a threaded writer. Results are 0 on success, negative on failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "framepool.h"
#include "mediacmd.h"
#include "mediainfo.h"
#include "ymtypes.h"

// General description: the frame rate.
typedef struct QELGENERAL {
  uint32_t scale;
  uint32_t rate;
} QELGENERAL;

// FourCC values, the characters from the most significant byte.
#define MF_FOURCC(a, b, c, d)                                                                        \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | \
   (uint32_t)(uint8_t)(d))

// Time-code description handed with the video description: the time-code types
// (timecode.h codes) of the LTC, the VITC and the file's own time code.
typedef struct QELTCINFO {
  uint32_t ltcType;
  uint32_t vitcType;
  uint32_t fileTcType;
} QELTCINFO;

// ---------------------------------------------------------------------------------------
// Files

typedef struct MFFILE* MFHANDLE;

// Access words of mfOpen.
#define MF_ACCESS_READ 0x80000000u
#define MF_ACCESS_WRITE 0x40000000u
// Creation modes of mfOpen.
#define MF_CREATE_NEW 1u     // fails when the file exists
#define MF_CREATE_ALWAYS 2u  // creates or empties
#define MF_OPEN_EXISTING 3u
#define MF_OPEN_ALWAYS 4u
// The low byte of the mode word is the file type (0: from the file or its extension).
#define MF_TYPE_MASK 0xFFu

// Results.
#define MF_OK 0
#define MF_ERR_FAIL (-1)      // no file, not supported, not found
#define MF_ERR_CODEC (-2)     // the compressor is not available: frames are kept as handed in
#define MF_ERR_SMALL (-3)     // the buffer cannot hold the frame
#define MF_ERR_IO (-5)        // the file could not be read or written
#define MF_ERR_ARGUMENT (-6)  // a bad argument or record
#define MF_PENDING 997        // an overlapped transfer is still running

// Value id of the metadata items (command record: position = item id, start = end =
// the value, a text from byte 85).
#define MF_VALUE_METADATA 150u
// Metadata item 1 read with GetValue: the file's native locator.
#define MF_META_LOCATOR 1u

// Opens path. access MF_ACCESS_READ opens an existing file of the layer's container;
// MF_ACCESS_WRITE creates one (creation MF_CREATE_NEW, MF_CREATE_ALWAYS, or
// MF_OPEN_ALWAYS for a file that does not exist yet). share, security and attributes
// are accepted and not used; the bits of mode above its low byte are not used either.
// Answers the handle, or null.
YM_API MFHANDLE mfOpen(const char* path, uint32_t access, uint32_t share, void* security, uint32_t creation,
                       uint32_t attributes, uint32_t mode);
// Closes the file (a threaded writer still open on it is closed first) and clears
// *file. 0; MF_ERR_IO when the file's index could not be written.
YM_API int mfClose(MFHANDLE* file);

// Fills the descriptions that are given (each may be null) with what the file holds:
// the form in which its frames and samples are stored, the frame count and, in
// video->threadedCloseComplete, whether a threaded writer finished the file. mask is
// not used (one video channel; one audio description).
YM_API int mfGetFileInfo(MFHANDLE* file, uint32_t mask, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio,
                         QELTCINFO* tc);
// Describes the file to write (each description may be null; for audio, mask is the
// channel mask the file carries). The descriptions are kept; a video FourCC that the
// layer cannot produce answers MF_ERR_CODEC, and frames are then kept as handed in.
YM_API int mfSetFileInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                         const QELAUDIO* audio, const QELTCINFO* tc);
// The form in which the caller hands frames and samples (each may be null). Without
// one, frames are taken to come in the file's own form.
YM_API int mfSetSysInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                        const QELAUDIO* audio, const QELTCINFO* tc);

// Executes a command record on the file. Answered: GetValue, SetValue and
// ValueSupported of MF_VALUE_METADATA (items are kept in the file). Anything else: -1.
YM_API int mfSetMode(MFHANDLE* file, MEDIACMD* cmd);

// Answer of mfSetCodecOption: the value, then its text.
#define MF_CODEC_TEXT_SIZE 252u
typedef struct MFCODECANSWER {
  uint32_t value;
  char text[MF_CODEC_TEXT_SIZE];
} MFCODECANSWER;
// value 0xFFFFFFFF reads the option (MF_ERR_FAIL when it was never set); any other
// value sets it. Options are kept per FourCC for the handle. answer may be null.
YM_API int mfSetCodecOption(MFHANDLE* file, uint32_t fileType, uint32_t fourcc, uint32_t option,
                            uint32_t value, MFCODECANSWER* answer);

// Reads frame `frame` (count must be 1): the picture when video is non-zero (channels
// 1), else the audio block `frame` written for the channel mask `channels`. The data
// goes to buffer->pData (at most its capacity, and at most size bytes when size is not
// 0), the frame information to buffer->info; buffer->qwBytes receives the count. With a
// null buffer the answer is the byte count of the frame (0: no such frame). Otherwise
// 0, MF_ERR_FAIL (no such frame), MF_ERR_SMALL or MF_ERR_IO. Reads complete at once:
// overlap is not used and MF_PENDING is never answered.
YM_API int64_t mfReadFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels,
                              uint32_t video, DFRAME* buffer, void* overlap, uint32_t size);

// ---------------------------------------------------------------------------------------
// Threaded writer

typedef struct MFTWRITER* MFTWHANDLE;

// Opens the threaded writer of a file opened for writing (one at a time). flags 0:
// frames are queued and written in order by the writer's own thread.
// MFTW_MULTITHREADED: every frame is written during the call. Null on failure.
#define MFTW_MULTITHREADED 0x1u
YM_API MFTWHANDLE mftwOpen(MFHANDLE file, uint32_t flags);
// Non-zero when the caller's buffer is used only during mftwWriteFrameUnc (nothing is
// kept after the call returns).
YM_API int mftwIsMultiThreaded(MFTWHANDLE writer);
// Appends one frame (frame 0xFFFFFFFF; count 1): the picture when video is non-zero,
// else a block of audio for the channel mask `channels`. The bytes are record->pData
// (record->qwBytes of them, or size when size is not 0xFFFFFFFF and smaller); the frame
// information record->info goes with them. A queued writer keeps a reference of a pool
// frame, and a copy of any other record, until the frame is written. Answers 0, or the
// first write failure of the writer (it stays), or MF_ERR_ARGUMENT.
YM_API int mftwWriteFrameUnc(MFTWHANDLE writer, uint32_t frame, uint32_t count, uint32_t channels,
                             uint32_t video, DFRAME* record, void* overlap, uint32_t size);
// Writes what is queued, stops the writer's thread, writes the file's index and marks
// the file's threaded close complete. *error (may be null) receives the first failure
// (0 when none), which is also the answer.
YM_API int mftwClose(MFTWHANDLE writer, long* error);

// ---------------------------------------------------------------------------------------
// File types

// Type of the layer's own container: uncompressed frames and samples with their frame
// information, an index and metadata. Extension ".oxm".
#define MF_TYPE_CONTAINER 240u

// Flag bits of mfGetFileTypeInfo.
#define MF_TYPEFLAG_READ 0x1u
#define MF_TYPEFLAG_WRITE 0x2u
#define MF_TYPEFLAG_STILL 0x10u

// The type of a file: from its content when it exists, else from its extension; -1
// when unknown. flags is not used.
YM_API int mfGuessFileType(const char* path, uint32_t flags);
// The extension (with its dot), short and long description (each buffer of its room,
// terminated; any may be null) and flag word of a type. 0, or -1 for an unknown type.
YM_API int mfGetFileTypeInfo(uint32_t type, char* extension, uint32_t extensionRoom, char* shortDescription,
                             uint32_t shortRoom, char* longDescription, uint32_t longRoom, uint32_t* flags);
