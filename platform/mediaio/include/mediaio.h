// Media-file layer: opens, describes, writes and reads media files, with a threaded
// writer, a frame reader and overlapped transfers. The layer's own container (".oxm")
// keeps frames as handed in with their frame information; the other kinds of the type
// table are read through FFmpeg's libraries, and QuickTime movies and wave files are
// also written. Results are 0 on success, negative on failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fourcc.h"
#include "framepool.h"
#include "mediacmd.h"
#include "mediainfo.h"
#include "ymtypes.h"

// General description: the frame rate, and for a file read the frames and the audio
// samples it holds.
typedef struct QELGENERAL {
  uint32_t scale;
  uint32_t rate;
  uint32_t frameCount;
  uint32_t reserved;
  uint64_t sampleCount;
} QELGENERAL;

// FourCC values, the characters from the most significant byte (the utility layer's order).
#define MF_FOURCC(a, b, c, d) YM_FOURCC(a, b, c, d)

// The time-code description (QELTCINFO) is one of the shared records (mediainfo.h).
#define MF_NO_TC QEL_NO_TC

// ---------------------------------------------------------------------------------------
// Files

typedef struct MFFILE* MFHANDLE;
typedef struct MFTREADER* MFTRHANDLE;

// Record of an overlapped transfer: status is MF_PENDING while it runs, then its result
// (0 done, else an MF_ERR code); bytes the count transferred. The caller keeps the
// record and the frame buffer until mfGetOverlappedResult answers 1.
typedef struct MFOVERLAPPED {
  int32_t status;
  uint32_t reserved0;
  uint64_t bytes;
  uint64_t reserved[6];
} MFOVERLAPPED;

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
// Metadata item of the file's current length, and the position its answer carries.
#define MF_META_LENGTH 0x1012u
#define MF_LENGTH_ANSWER 0x10000000u
// Value id of the clip information of the file.
#define MF_VALUE_CLIPINFO 95u

// Opens path. access MF_ACCESS_READ opens an existing file of any readable type (a
// numbered still sequence when its first file is named, or its name with "*" in place
// of the number); MF_ACCESS_WRITE creates one of a writable type (creation
// MF_CREATE_NEW, MF_CREATE_ALWAYS, or MF_OPEN_ALWAYS for a file that does not exist
// yet), the type from mode's low byte or else the extension. share, security and
// attributes are accepted and not used; the bits of mode above its low byte are not
// used either. Answers the handle, or null.
YM_API MFHANDLE mfOpen(const char* path, uint32_t access, uint32_t share, void* security, uint32_t creation,
                       uint32_t attributes, uint32_t mode);
// Closes the file (overlapped transfers are completed, a threaded writer still open on
// it is closed first, frame readers on it stop answering) and clears *file. 0;
// MF_ERR_IO when the file's index could not be written.
YM_API int mfClose(MFHANDLE* file);
// Closes every file the process has open.
YM_API void mfCloseAll(void);
// Keeps a role word with the handle (0 detaches it); answers the word.
YM_API uint32_t mfSetHandle(MFHANDLE file, uint32_t role);
// A file made inactive (0) lets go of its decoders until it is read again. speed is not
// used. 0, or MF_ERR_FAIL without a file.
YM_API int mfSetActive(MFHANDLE file, uint32_t active, uint32_t speed);
// The file's channel masks (each output may be null): video 1 with pictures, audio one
// bit per channel, info 0. 0, or MF_ERR_FAIL.
YM_API int mfChannels(MFHANDLE file, uint32_t* video, uint32_t* audio, uint32_t* info);
// Descriptions that new files start from (each may be null: that part is kept). The
// video one also names the layout of pictures handed to mfCreatePreviewJPEG, and its
// rate times audio-only files.
YM_API int mfSetDefaults(const QELGENERAL* general, const QELVIDEO* video, const QELAUDIO* audio);

// Fills the descriptions that are given (each may be null) with what the file holds:
// the form in which its frames and samples are stored (for a file read, the form they
// are delivered in once mfSetSysInfo asked one), the frame count and, in
// video->threadedCloseComplete, whether a threaded writer finished the file. mask is
// not used (one video channel; one audio description).
YM_API int mfGetFileInfo(MFHANDLE* file, uint32_t mask, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio,
                         QELTCINFO* tc);
// Metadata record of a file. Text slots 0 to 98 are the texts of the metadata items
// of those ids (slot 1 is the native locator, 8 the title, 13 the comments, ...); time
// codes are frame counts with -1 for none; number items are -1 when not known. The
// caller presets the record: mfGetFileMetadata writes only what the file tells.
#define MF_META_TEXT_SLOTS 99u
#define MF_META_TEXT_SIZE 1024u
typedef struct MFMETADATA {
  char text[MF_META_TEXT_SLOTS][MF_META_TEXT_SIZE];
  int64_t timeCode;
  uint32_t userBits;
  int64_t vitcTimeCode;
  uint32_t vitcUserBits;
  uint32_t tcType;  // timecode.h codes; 0: not set
  uint32_t ltcTcType;
  uint32_t vitcTcType;
  int64_t posterFrame, aFrame, aspectRatio, originalRate, originalScale, totalConversions, versionNumber;
  int64_t fileSize, fileDate, fileTime, sequenceNumber, totalStreams, totalLength;
  int64_t filmManufacturerCode, filmTypeCode, whitePoint, blackPoint, blackGain, breakPoint, gamma1000;
  int64_t tagNumber, flags, prodDate, uniqueId, northSouthEastWest, latitude, longitude, exposure;
  int64_t redGain, blueGain, whiteBalance, matrix, iso;
  // The extended identifier of the video compression: for a FourCC, the FourCC-based
  // media subtype identifier as four little-endian words; else zero.
  uint32_t compressionId[4];
} MFMETADATA;
// Fills meta with what the file holds: the texts of its metadata items (the layer's
// container) or its tags (other files), its start time code and time-code types, its
// stream count and frame count. 0, or MF_ERR_FAIL without a file or record.
YM_API int mfGetFileMetadata(MFHANDLE* file, MFMETADATA* meta);

// Describes the file to write (each description may be null; for audio, mask is the
// channel mask the file carries). The descriptions are kept; a video FourCC that the
// layer cannot produce answers MF_ERR_CODEC, and frames are then kept as handed in.
YM_API int mfSetFileInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                         const QELAUDIO* audio, const QELTCINFO* tc);
// Writing: the form in which the caller hands frames and samples (each may be null).
// Without one, frames are taken to come in the file's own form. Reading: the form in
// which frames are delivered: the layout of the video description ('2vuy', 'v210',
// 'R10k', 'BGRA' or bit count 32 without a FourCC) and the sample size of the audio
// one (its block alignment over its channels, else its bits).
YM_API int mfSetSysInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                        const QELAUDIO* audio, const QELTCINFO* tc);

// Executes a command record on the file. Answered: GetValue, SetValue and
// ValueSupported of MF_VALUE_METADATA (items are kept in the file; GetValue of item
// MF_META_LENGTH answers position MF_LENGTH_ANSWER and the frame count in start and
// end, after looking for frames added since the file was opened), and GetValue of
// MF_VALUE_CLIPINFO (position 0, start 0, end the frame count, same look first).
// Anything else: -1.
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
// 1), else the audio of the frame for the channel mask `channels` (in the container:
// the block written for that mask; in other files: the samples of the frame's time,
// interleaved, at the file's rate). Pictures of other files are decoded exactly (not
// the nearest key frame) into the delivered layout. The data goes to buffer->pData (at
// most its capacity, and at most size bytes when size is not 0), the frame information
// to buffer->info (cleared, with the frame number, for other files); buffer->qwBytes
// receives the count. With a null buffer the answer is the byte count of the frame (0:
// no such frame). Otherwise 0, MF_ERR_FAIL (no such frame), MF_ERR_SMALL or MF_ERR_IO.
// With an overlap record (MFOVERLAPPED) the checks are made at once and the read
// answers MF_PENDING; it completes on the file's thread (mfGetOverlappedResult).
YM_API int64_t mfReadFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels,
                              uint32_t video, DFRAME* buffer, void* overlap, uint32_t size);
// The same for the stored (compressed) data of a picture: the packet as the file holds
// it. Audio reads as mfReadFrameUnc.
YM_API int64_t mfReadFrame(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                           DFRAME* buffer, void* overlap, uint32_t size);
// Appends a frame to a file being written (frame 0xFFFFFFFF, or the number of the next
// frame; count 1): the picture when video is non-zero, else samples of the channel
// mask. buffer->pData holds buffer->qwBytes bytes (size, when not 0 or 0xFFFFFFFF and
// smaller, limits them), in the form mfSetSysInfo gave. 0, or an MF_ERR code; with an
// overlap record MF_PENDING, completed in order on the file's thread.
YM_API int64_t mfWriteFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels,
                               uint32_t video, DFRAME* buffer, void* overlap, uint32_t size);
// The same with the data in the file's stored form (no conversion).
YM_API int64_t mfWriteFrame(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                            DFRAME* buffer, void* overlap, uint32_t size);
// Appends picture frame of source to target (as the next frame) as mfReadFrame of it
// followed by mfWriteFrameUnc would, but file to file: the stored bytes never pass
// through the caller's memory. buffer receives the frame information, numbered number
// as written, and qwBytes its byte count; its data is left alone. 0, an MF_ERR code of
// the write (MF_ERR_IO), or MF_ERR_FAIL with nothing written when the picture has to go
// through the caller: no such frame, a frame marked for effects, files of other kinds
// (spaces, edit lists, compressed streams without a sample table) or a target that
// would convert it.
YM_API int64_t mfCopyFrame(MFHANDLE* target, MFHANDLE* source, uint32_t frame, uint32_t number,
                           DFRAME* buffer);
// 1 when the overlapped transfer of the record is complete (*bytes, may be null, gets
// its count; the record's status its result); 0 while it runs. wait non-zero waits for
// it. MF_ERR_ARGUMENT without a file or record.
YM_API int mfGetOverlappedResult(MFHANDLE* file, void* overlap, uint64_t* bytes, uint32_t wait);
// The key frame at or after (direction 1) or before (direction 2) the frame; -1 when
// none. video and channel are not used.
YM_API int64_t mfFindKeyFrame(MFHANDLE file, uint32_t video, uint32_t channel, uint32_t frame,
                              uint32_t direction);

// ---------------------------------------------------------------------------------------
// Frame reader: reads a file's frames in sequence with its own decoder state. It does
// not read ahead: frames are decoded during the call, and the speed is kept for the
// caller's asking.

// Null on failure (no file, or a file being written).
YM_API MFTRHANDLE mftrOpen(MFHANDLE file);
// As mfReadFrameUnc; convert is the FourCC of the layout wanted for pictures (0 or
// 0xFFFFFFFF: the file's delivered layout; bit count 32 is taken for 'BGRA').
YM_API int64_t mftrReadFrameUnc(MFTRHANDLE reader, uint32_t frame, uint32_t count, uint32_t channels,
                                uint32_t video, DFRAME* buffer, void* overlap, uint32_t size, uint32_t convert);
// Keeps the transport state and speed (65520 normal forward) the reader is read at.
YM_API int mftrSetReadSpeed(MFTRHANDLE reader, uint32_t state, int32_t speed);
// The state and speed last set (each may be null).
YM_API int mftrGetReadSpeed(MFTRHANDLE reader, uint32_t* state, int32_t* speed);
YM_API int mftrClose(MFTRHANDLE reader);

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

// Type numbers. The layer's own container keeps uncompressed frames and samples with
// their frame information, an index and metadata (".oxm").
#define MF_TYPE_QUICKTIME 1u
#define MF_TYPE_MP4 2u
#define MF_TYPE_MXF 3u
#define MF_TYPE_AVI 4u
#define MF_TYPE_DV 5u
#define MF_TYPE_WAV 6u
#define MF_TYPE_AIFF 7u
#define MF_TYPE_MPEG 8u
#define MF_TYPE_GXF 9u
#define MF_TYPE_DPX 20u
#define MF_TYPE_CINEON 21u
#define MF_TYPE_TIFF 22u
#define MF_TYPE_PNG 23u
#define MF_TYPE_JPEG 24u
#define MF_TYPE_BMP 25u
#define MF_TYPE_TGA 26u
#define MF_TYPE_EXR 27u
#define MF_TYPE_SGI 28u
#define MF_TYPE_CONTAINER 240u

// Flag bits of mfGetFileTypeInfo.
#define MF_TYPEFLAG_READ 0x1u
#define MF_TYPEFLAG_WRITE 0x2u
#define MF_TYPEFLAG_STILL 0x10u  // still pictures; numbered files form sequences
#define MF_TYPEFLAG_VIDEO 0x20u
#define MF_TYPEFLAG_AUDIO 0x40u
#define MF_TYPEFLAG_INFO 0x80u
#define MF_TYPEFLAG_CONTAINER 0x1000u

// The type of a file: from its content when it exists, else from its extension; -1
// when unknown. flags is not used.
YM_API int mfGuessFileType(const char* path, uint32_t flags);
// Non-zero for the extension (with or without its dot) of a still-picture type.
YM_API int mfIsStillExtension(const char* extension);
// The extension (with its dot), short and long description (each buffer of its room,
// terminated; any may be null) and flag word of a type. 0, or -1 for an unknown type.
YM_API int mfGetFileTypeInfo(uint32_t type, char* extension, uint32_t extensionRoom, char* shortDescription,
                             uint32_t shortRoom, char* longDescription, uint32_t longRoom, uint32_t* flags);

// ---------------------------------------------------------------------------------------
// Pictures

// Writes a JPEG picon of the source's frame `frame` (defaultFrame when frame is past
// the end, the first frame when that is too) at target: width pixels wide (the height
// keeps the picture's shape), quality 1 to 100. 0, or -1.
YM_API int mfCreatePicon(const char* source, const char* target, uint32_t frame, uint32_t defaultFrame,
                         uint32_t width, uint32_t quality);
// Name of the preview picture in the current folder, as the channel reads it back.
#define MF_PREVIEW_FILE ".\\Default.preview.jpg"
// Makes the channel's preview picture (MF_PREVIEW_FILE) from a picture of height x
// width pixels in the default video layout (mfSetDefaults; '2vuy' without one). 0, or
// -1.
YM_API int mfCreatePreviewJPEG(const void* picture, uint32_t height, uint32_t width);
