// Signal formats: the system's signal-format codes (value ids 417 and 900, the
// "SignalFormat" setting), their short names and their geometry, and the timecode type
// of a frame rate.
//
// A code packs, from the low bits: the frame-rate code (bits 0 to 7; a rate of
// n x 1000/1001 is coded n - 1: 23, 29, 47, 59; otherwise the rate: 24, 25, 30, 48, 50,
// 60), the horizontal size class (bits 8 to 19), the vertical size class (bits 20 to 27)
// and the scan kind (bits 28 to 31: 1 interlaced, 2 progressive, 4 segmented frame).
// Readers of the rate take the low 9 bits. The classes are codes, not sizes: the table
// gives each format's size.
#pragma once

#include <stdint.h>

#include "mediainfo.h"
#include "ymtypes.h"

// One signal format.
typedef struct VIDSIGNALFORMAT {
  uint32_t format;      // the signal-format code
  const char* name;     // short name, at most 20 characters
  uint32_t width;       // active pixels per line
  uint32_t height;      // active lines per frame
  uint32_t rate;        // frame rate = rate / scale
  uint32_t scale;
  uint32_t interlaced;  // 1 for two fields (or segments) per frame
  uint32_t tcType;      // timecode type word of the frame-rate code
} VIDSIGNALFORMAT;

// No format: a picture that matches nothing in the table.
#define VIDSIGNAL_UNKNOWN 0xFFFFFFFFu

#define VIDSIGNAL_RATE_CODE(code) ((code) & 0x1FFu)
#define VIDSIGNAL_SCAN(code) ((code) >> 28)
#define VIDSIGNAL_SCAN_INTERLACED 1u
#define VIDSIGNAL_SCAN_PROGRESSIVE 2u
#define VIDSIGNAL_SCAN_PSF 4u

// Writes the name of format into buffer (room bytes, always terminated; the name has
// at most 20 characters), "Unknown" for a code the table lacks. Answers the length
// written, or -1 when buffer is null or room is 0.
YM_API int vidSignalFormatToStr20(uint32_t format, char* buffer, uint32_t room);

// The table entry of format, or null.
YM_API const VIDSIGNALFORMAT* vidSignalFormatInfo(uint32_t format);

// Entry i of the table (0 upwards), null past the end.
YM_API const VIDSIGNALFORMAT* vidSignalFormatAt(uint32_t index);

// The format of a picture: interlaced (progressive 0) or progressive, its width exactly,
// its frame rate rate / scale (within 0.005 frames per second) and its height within 50
// lines of the format's (pictures stored with extra blanking lines), the nearest height
// winning. Segmented-frame formats are named only by their codes. VIDSIGNAL_UNKNOWN
// when nothing matches.
YM_API uint32_t vidGetSignalFormat(uint32_t rate, uint32_t scale, uint32_t width, uint32_t height,
                                   uint32_t progressive);

// Sets video's picture size (keeping the sign of its height), frame rate and scan flags
// to those of format; the other fields stay. Answers 0, or -1 (and leaves video as it
// was) for a null description or a code the table lacks.
YM_API int vidSignalFormatToQELVid(uint32_t format, QELVIDEO* video);

// The frame period of format in milliseconds (40 for a 25 fps code, 33.37 for 29.97),
// read from its frame-rate code so that a code the table lacks still gives its period;
// 0 when the rate code is not one of the system's.
YM_API double vidMsPerFrame(uint32_t format);

#ifdef __cplusplus
// Timecode type word of a frame rate: 23.98 132, 24 1, 25 8, 29.97 4, 30 2, 47.95 132,
// 48 1, 50 16, 59.94 32, 60 64, 71.93, 72, 100 and 119.88 68; 2 for any other rate. With
// a scale of 1001 a whole-number fps (rate / scale in integers: 29 for 30000/1001) is
// read as the rate above it times 1000/1001.
YM_API uint32_t vidGetTCType(double fps, unsigned scale = 1);
#endif
