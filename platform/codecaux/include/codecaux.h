// Codec helpers over the media layer's descriptions: a small output codec that turns
// uncompressed pictures into the layout of a FourCC it can produce, and tests on
// picture descriptions.
#pragma once

#include <stdint.h>

#include "mediainfo.h"
#include "ymtypes.h"

typedef struct YMCODEC_* YMCODEC;

// Directions of ymcodecOpen.
#define YMCODEC_DECOMPRESS 0u
#define YMCODEC_COMPRESS 1u

// Items of codecSetPrivateData.
#define YMCODEC_ITEM_SCALE 0u
#define YMCODEC_ITEM_RATE 1u
#define YMCODEC_ITEM_HEIGHT 2u
#define YMCODEC_ITEM_WIDTH 3u
#define YMCODEC_ITEM_BITCOUNT 4u
#define YMCODEC_ITEM_COLOURSPACE 5u  // FourCC of the pictures handed to codecConvert
#define YMCODEC_ITEM_FLAGS 6u
#define YMCODEC_ITEM_TIMEOUT 7u      // process-wide (null codec): milliseconds a conversion may take

// Results.
#define YMCODEC_OK 0
#define YMCODEC_ERR_ARGUMENT (-1)  // no codec, an unknown item, a bad size
#define YMCODEC_ERR_FORMAT (-2)    // the picture description is missing or not one the codec takes
#define YMCODEC_ERR_SMALL (-3)     // the output buffer cannot hold the picture

// Opens a codec for the FourCC in the direction given. flags and quality are kept.
// Null when the codec cannot produce (or read) that FourCC.
YM_API YMCODEC ymcodecOpen(uint32_t direction, uint32_t fourcc, uint32_t flags, int32_t quality);
// Sets one item of the codec (a null codec: the process-wide items). 0, or an error.
YM_API int codecSetPrivateData(YMCODEC codec, uint32_t item, uint32_t value);
// Reads one item back into *value. 0, or YMCODEC_ERR_ARGUMENT.
YM_API int codecGetPrivateData(YMCODEC codec, uint32_t item, uint32_t* value);
// Bytes one picture of the described size takes in the codec's FourCC; 0 while the
// description is incomplete.
YM_API uint64_t codecOutputBytes(YMCODEC codec);
// Converts one picture of inBytes bytes (in the colour space item's layout, at the
// described width and height) into out (outRoom bytes); *outBytes gets the count. 0, or
// an error.
YM_API int codecConvert(YMCODEC codec, const void* in, uint64_t inBytes, void* out, uint64_t outRoom,
                        uint64_t* outBytes);
// Closes the codec and clears *codec. 0, or YMCODEC_ERR_ARGUMENT.
YM_API int ymcodecClose(YMCODEC* codec);

// True when the description is the 32-bit RGB the program draws directly.
static inline int vidIsOurRGB(const QELVIDEO* video) {
  if (!video) return 0;
  const uint32_t fcc = video->bmi.biCompression;
  return (fcc == 0 || fcc == 3) && video->bmi.biBitCount == 32;
}
