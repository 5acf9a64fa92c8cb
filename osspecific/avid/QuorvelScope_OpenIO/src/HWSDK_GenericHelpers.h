// The card's compact format codes, their table, and the conversions between them and the
// host's format objects.
#pragma once

#include "hwsdk.h"

enum GenericMode : acfUInt32 {
  kGenericModePlayback = 0,  // the host plays frames to the card
  kGenericModeCapture = 1,
};

// 0 no format; 1 to 41 8-bit formats; 42 to 82 the same formats in 10 bits (code - 41).
enum GenericVideoFormat : acfUInt32 {
  kGenericVideoFormatNone = 0,
  kGenericVideoFormatLast8Bit = 41,
  kGenericVideoFormatLast = 82,
};

enum GenericFrameBufferFormat : acfUInt32 {
  kGenericFrameBuffer10Bit422 = 0,  // packed, six pixels in 16 bytes
  kGenericFrameBuffer8Bit422 = 1,
  kGenericFrameBufferRGB = 2,
  kGenericFrameBufferRGBAlpha = 3,
  kGenericFrameBufferNotSet = 4,
};

// The card's audio rate codes: it runs at one rate.
enum GenericAudioRate : acfUInt32 {
  kGenericAudioRate48000 = 0,
};

struct GenericFormat {
  GenericVideoFormat videoFormat;
  GenericFrameBufferFormat frameBufferFormat;
};
inline bool operator==(const GenericFormat& a, const GenericFormat& b) {
  return a.videoFormat == b.videoFormat && a.frameBufferFormat == b.frameBufferFormat;
}

// Host format values.
constexpr acfSInt32 kHostScanProgressive = 256;
constexpr acfSInt32 kHostScanInterlaced = 512;  // 1080 and 576 lines
constexpr acfSInt32 kHostScan486 = 4096;
constexpr acfSInt32 kHostPixel8Bit = 1;
constexpr acfSInt32 kHostPixel10Bit = 1024;
constexpr acfSInt32 kHostPixel10BitOther = 2;  // read as 10 bits
constexpr acfSInt32 kHostFormatKindPicture = 2;
constexpr acfSInt32 kHostDefinitionHigh = 8;
constexpr acfSInt32 kHostDefinitionStandard = 4;  // below 626 lines

// One row of the format table.
struct GenericVideoFormatInfo {
  acfUInt32 width;
  acfUInt32 height;
  acfSInt32 scan;      // kHostScan...
  acfSInt32 rateCode;  // the host's integer rate code: 23, 24, 25, 29, 30, 50, 59, 60
  acfUInt32 rate;      // frame rate = rate / scale
  acfUInt32 scale;
  bool produced;  // the host-to-code conversion yields this code
};

// The row of a code, null for codes outside 1 to 82.
const GenericVideoFormatInfo* GenericVideoFormatInfoOf(acfUInt32 code);
inline bool GenericVideoFormatIs10Bit(acfUInt32 code) {
  return code > kGenericVideoFormatLast8Bit && code <= kGenericVideoFormatLast;
}

// Host format to code: by width, rate code, (for 1920 wide only) scan, then the pixel
// value. False, with code 0, for a format the table does not produce.
bool HWSDKVideoFormatToGenericVideoFormat(IVideo_BasicFormat* host, GenericVideoFormat* out);
// The same with the frame-buffer format from the pixel value (4 unless the format kind is
// 2). The pair is written even when the result is false.
bool HWSDKVideoFormatToGenericFormat(IVideo_BasicFormat* host, GenericFormat* out);
// Writes the code's picture into the host format; false (with the writes done on zero
// values) for a code outside 1 to 82.
bool GenericVideoFormatToHWSDKVideoFormat(GenericVideoFormat code, IVideo_BasicFormat* host);
// Writes the pair into the host format; false for frame-buffer formats other than 0 and 1.
bool GenericFormatToHWSDKVideoFormat(GenericFormat format, IVideo_BasicFormat* host);
// As above, then halves the second width and height when halfSize is set and writes 0
// through the further setter.
bool GenericFormatToHWSDKVideoFormat(GenericFormat format, bool halfSize, IVideo_BasicFormat* host);
// The code's frames per second; 30000/1001 (and the log line "Used default frame rate")
// for a code outside 1 to 82. False only for a null out.
bool FrameRateFromGenericVideoFormat(GenericVideoFormat code, double* framesPerSecond);
