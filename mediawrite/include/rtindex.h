// Real-time index file (".rtin"): one 64-byte entry per frame and channel, written
// while a recording grows and readable at any time.
//
// Layout (little-endian): a 512-byte header, one 4096-byte descriptor per channel (at
// most 32), then blocks of the header's block size (4096 bytes = 64 entries, or 512
// bytes = 8 entries). The entry of frame f on channel c is number f x channels + c.
//
// These functions keep C++ linkage (type-decorated names). A handle belongs to one
// thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mediaio.h"
#include "ymtypes.h"

struct RTINDEX;
typedef RTINDEX* HRTINDEX;

// Flags of rtIndexCreateFile.
#define RTINDEX_WRITE 0x40000000u          // open for writing; a new file is created
#define RTINDEX_OPEN_EXISTING 0x80000000u  // open a file that exists
#define RTINDEX_SMALL_BLOCKS 0x4u          // new file: 512-byte blocks (8 entries)
#define RTINDEX_NO_HEADER_REWRITE 0x8u     // no periodic header rewrite

// Results.
#define RTINDEX_OK 0
#define RTINDEX_ERR_HANDLE (-1)                  // no handle, no format, no room for another channel
#define RTINDEX_ERR_CHANNEL (-2)                 // channel number not below the channel count
#define RTINDEX_ERR_SEEK (-3)                    // the file position cannot be set
#define RTINDEX_ERR_BLOCK (-4)                   // a block write failed
#define RTINDEX_ERR_IO (-5)                      // a read or write failed or was short
#define RTINDEX_ERR_VIDEO_LATE (-6)              // a video channel added after other channels
#define RTINDEX_ERR_NO_OUTPUT (-8)               // no output requested
#define RTINDEX_ERR_NO_CHANNEL (-9)              // no channel of that kind and number
#define RTINDEX_ERR_TOO_LONG (-10)               // reserved data longer than 256 bytes
#define RTINDEX_NOT_FOUND ((int32_t)0x80000000)  // rtIndexFindTimecodeOffset

#define RTINDEX_MAX_CHANNELS 32u
#define RTINDEX_HEADER_SIZE 512u
#define RTINDEX_DESCRIPTOR_SIZE 4096u
#define RTINDEX_ENTRY_SIZE 64u
#define RTINDEX_NAME_UNITS 1876u  // UTF-16 units of a channel name
#define RTINDEX_RESERVED_MAX 256u
#define RTINDEX_AUDIO_FORMAT_SIZE 20u
// Largest block size a reader accepts; a header that claims more is refused.
#define RTINDEX_MAX_BLOCK_SIZE 16447u

#define RTINDEX_VERSION 0x03000500u
#define RTINDEX_VERSION_30 0x03000000u

#define RTINDEX_KIND_VIDEO 1u
#define RTINDEX_KIND_AUDIO 2u
#define RTINDEX_KIND_DATA 4u

// Entry flag: the LTC argument is a starting time code (video and data channels).
#define RTINDEX_FLAG_START_TC 0x1000u

// Creates (write bit) or opens (0x80000000) an index file. uuid (16 bytes) may be null.
// Answers the handle, or null.
YM_EXPORT HRTINDEX rtIndexCreateFile(const char* path, uint32_t flags, const uint8_t* uuid);
// Writes what is pending, clears the writing flag and releases the handle. 0, -1 without
// handle; -4 or -5 when the last blocks or the header could not be written (the handle
// is released all the same).
YM_EXPORT int32_t rtIndexCloseFile(HRTINDEX handle);

// Reads the header again from the file. frames: the number of frames of the first
// channel. uuid receives 16 bytes. When the header cannot be read the handle is closed
// and released and the answer is -5: do not use the handle after that.
YM_EXPORT int32_t rtIndexGetHeaderInfo(HRTINDEX handle, uint32_t* version, uint32_t* blockSize,
                                       uint32_t* channels, uint32_t* writing, uint32_t* frames,
                                       uint8_t* uuid);
YM_EXPORT int32_t rtIndexSetHeaderUUID(HRTINDEX handle, const uint8_t* uuid);

// The video channel is always channel 0 (answered); -6 when channels exist.
YM_EXPORT int32_t rtIndexAddVideoChannel(HRTINDEX handle, const BITMAPINFOHEADER* format, uint32_t scale,
                                         uint32_t rate, const char* name, uint32_t channelWord);
// Answers the new channel number. The two bytes after the WAVEFORMATEX are kept when
// its cbSize says they exist.
YM_EXPORT int32_t rtIndexAddAudioChannel(HRTINDEX handle, const WAVEFORMATEX* format, uint32_t blockAlign,
                                         uint32_t avgBytesPerSec, const char* name, uint32_t channelWord);
YM_EXPORT int32_t rtIndexAddDataChannel(HRTINDEX handle, const void* format, uint32_t scale, uint32_t rate,
                                        const char* name, uint32_t channelWord);

// The channel number of the n-th channel of a kind (n from 0), -9 when there is none.
// name receives up to RTINDEX_NAME_UNITS UTF-16 units (terminated when shorter). The
// audio format out receives 18 bytes, and the two bytes after them when its stored
// cbSize is 2 or more.
YM_EXPORT int32_t rtIndexFindVideoChannel(HRTINDEX handle, uint32_t n, BITMAPINFOHEADER* format,
                                          uint32_t* scale, uint32_t* rate, uint16_t* name,
                                          uint32_t* channelWord);
YM_EXPORT int32_t rtIndexFindAudioChannel(HRTINDEX handle, uint32_t n, WAVEFORMATEX* format,
                                          uint32_t* blockAlign, uint32_t* avgBytesPerSec, uint16_t* name,
                                          uint32_t* channelWord);
YM_EXPORT int32_t rtIndexFindDataChannel(HRTINDEX handle, uint32_t n, void* format, uint32_t* scale,
                                         uint32_t* rate, uint16_t* name, uint32_t* channelWord);

// Up to 256 bytes kept in the channel's descriptor (-10 above that, nothing changed).
YM_EXPORT int32_t rtIndexSetReservedData(HRTINDEX handle, uint32_t channel, const void* data,
                                         uint32_t length);
// *length gives the room of buffer (when buffer is given) and receives the stored
// length; at most the room is copied.
YM_EXPORT int32_t rtIndexGetReservedData(HRTINDEX handle, uint32_t channel, void* buffer, uint32_t* length);

// Adds the entry of frame (0xFFFFFFFF: the channel's next frame) on channel.
YM_EXPORT int32_t rtIndexAddIndex(HRTINDEX handle, uint32_t channel, uint32_t frame, uint64_t position,
                                  uint64_t bytes, uint32_t ltc, uint32_t ltcUserBits, uint32_t flags,
                                  uint32_t wordA, uint32_t wordB, uint32_t vitc, uint32_t vitcUserBits,
                                  int16_t value16, uint64_t value64);
// Reads the entry of frame on channel from the file; each output may be null.
YM_EXPORT int32_t rtIndexFindIndex(HRTINDEX handle, uint32_t channel, uint32_t frame, uint64_t* position,
                                   uint64_t* bytes, uint32_t* ltc, uint32_t* ltcUserBits, uint32_t* flags,
                                   uint32_t* wordA, uint32_t* wordB, uint32_t* vitc, uint32_t* vitcUserBits,
                                   int16_t* value16, uint64_t* value64);

// The index file of the segment that holds frame (room bytes of out, always
// terminated); an empty text when that file does not exist. 0; -1 without handle or out.
YM_EXPORT int32_t rtFindNextSegment(HRTINDEX handle, char* out, uint32_t frame, uint32_t room);

// Moves the write position to frame (0xFFFFFFFF: the end) of channel.
YM_EXPORT int32_t rtIndexSetNextWriteFrame(HRTINDEX handle, uint32_t channel, uint32_t frame);

// The offset from entry base of the entry whose LTC time code (as a frame count) is
// tcTo, knowing that entry base has tcFrom; RTINDEX_NOT_FOUND when not found.
YM_EXPORT int32_t rtIndexFindTimecodeOffset(HRTINDEX handle, uint32_t channel, uint32_t base,
                                            int64_t expected, uint32_t tcFrom, uint32_t tcTo, uint32_t* outA,
                                            uint32_t* outB, double rate);
