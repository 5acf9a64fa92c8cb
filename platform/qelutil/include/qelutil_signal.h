// Signal formats: the numbers the hardware layer answers for value ids 417 (input
// format) and 900 (system format), their short names and their geometry.
#pragma once

#include "ymtypes.h"

// Geometry of one signal format.
typedef struct VIDSIGNALFORMAT {
  uint32_t format;   // the format number
  const char* name;  // short name, at most 20 characters
  uint32_t width;    // active pixels per line
  uint32_t height;   // active lines per frame
  uint32_t rate;     // frame rate = rate / scale
  uint32_t scale;
  uint32_t interlaced;  // 1 for two fields per frame
  uint32_t lineOffset;  // first active line of the first field
  uint32_t iOffset;     // first active line of the second field (lineOffset when progressive)
  uint32_t tcType;      // timecode type word that matches the rate
} VIDSIGNALFORMAT;

// The format of a frame that matches nothing in the table.
#define VIDSIGNAL_UNKNOWN 0u

// Writes the name of format into buffer (room bytes, always terminated; the name has
// at most 20 characters), "Unknown" for a number the table lacks. Answers the length
// written, or -1 when buffer is null or room is 0.
YM_API int vidSignalFormatToStr20(uint32_t format, char* buffer, uint32_t room);

// The table entry of format, or null.
YM_API const VIDSIGNALFORMAT* vidSignalFormatInfo(uint32_t format);

// The format whose size and rate match (rate / scale compared as a fraction) and
// interlace flag, or VIDSIGNAL_UNKNOWN.
YM_API uint32_t vidSignalFormatFind(uint32_t width, uint32_t height, uint32_t rate, uint32_t scale,
                                    uint32_t interlaced);

// Entry i of the table (0 upwards), null past the end.
YM_API const VIDSIGNALFORMAT* vidSignalFormatAt(uint32_t index);
