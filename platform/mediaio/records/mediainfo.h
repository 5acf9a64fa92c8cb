// Description records of the media-file layer: the video and the audio description that
// media files, the hardware layer and the channels hand each other. Their sizes and the
// offsets of the named fields are fixed; callers read them through the names.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The published 40-byte bitmap header layout.
typedef struct BITMAPINFOHEADER {
  uint32_t biSize;  // 40, plus the codec data that follows the header
  int32_t biWidth;
  int32_t biHeight;  // negative: rows from the top
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // FourCC
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} BITMAPINFOHEADER;

#pragma pack(push, 2)
// The published 18-byte wave format layout; cbSize extra bytes follow it.
typedef struct WAVEFORMATEX {
  uint16_t wFormatTag;  // 1 = PCM
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)

#define QEL_CODEC_DATA_MAX 256u
#define QEL_INFO_NAME_SIZE 28u

// Frame-type flags of QELVIDEO.frameType.
#define QEL_FRAME_FIELD_ORDER 0x4u
#define QEL_FRAME_INTERLACED 0x100u
#define QEL_FRAME_PROGRESSIVE 0x200u
#define QEL_FRAME_SCAN_MASK 0x300u

// Source kinds, the characters from the most significant byte.
#define QEL_KIND_VIDEO 0x76696473u  // 'vids'
#define QEL_KIND_AUDIO 0x61756473u  // 'auds'

// Video description (1,428 bytes): the bitmap header, 1,024 bytes whose first 256 hold
// the codec data (biSize counts it) and whose whole reads as a 256-entry palette, then
// the stream's own words.
typedef struct QELVIDEO {
  BITMAPINFOHEADER bmi;
  union {
    uint8_t codecData[QEL_CODEC_DATA_MAX];
    uint32_t palette[256];
  };
  uint32_t frameCount;  // frames the file holds (0 for a live channel)
  uint32_t frameType;   // QEL_FRAME_* flags
  uint32_t dataRate;    // bytes per second
  uint32_t sourceKind;  // QEL_KIND_VIDEO
  char name[QEL_INFO_NAME_SIZE];  // stream or driver name, zero-terminated when shorter
  uint32_t quality;     // per 10,000
  uint32_t fourcc;      // the FourCC again
  uint32_t scale;       // frame rate = rate / scale
  uint32_t rate;
  uint32_t bitRate;
  uint32_t rowBytes;
  uint32_t tcWord;                 // time-code word
  uint32_t threadedCloseComplete;  // non-zero once a threaded writer closed the file
  uint8_t reserved[288];
} QELVIDEO;

// Audio description (1,392 bytes): the wave format, its extra bytes (codec data), the
// stream's own words and, from byte 0x31C, the record words: a channel starting a
// record sets the marks to -1 ("not known yet") and the written count to 0. The layer
// keeps them as they are given. The record is 4-byte aligned, but the words from
// fourcc to frameCount sit two bytes off: read them by value, never through a
// reference or pointer.
#pragma pack(push, 2)
typedef struct __attribute__((aligned(4))) QELAUDIO {
  WAVEFORMATEX wfx;
  uint8_t extra[QEL_CODEC_DATA_MAX];
  uint32_t fourcc;
  uint32_t scale;     // block align
  uint32_t rate;      // average bytes per second
  uint32_t halfRate;  // half the average bytes per second
  uint32_t sourceKind;  // QEL_KIND_AUDIO
  uint32_t frameCount;
  char name[QEL_INFO_NAME_SIZE];
  WAVEFORMATEX channelWfx;  // the same figures for one channel
  uint8_t reserved1[452];
  uint32_t recStartFrame;    // 0x31C
  uint32_t recEndFrame;      // 0x320
  uint32_t recStartSample;   // 0x324
  uint32_t recEndSample;     // 0x328
  uint32_t recSyncFrame;     // 0x32C
  uint32_t recChannelMask;   // 0x330, kept across records
  uint32_t recSyncSample;    // 0x334
  uint32_t recBlockBytes;    // 0x338, kept across records
  uint32_t recFirstTc;       // 0x33C
  uint32_t recLastTc;        // 0x340
  uint32_t recSamplesWritten;  // 0x344
  uint8_t reserved2[552];
} QELAUDIO;
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap header is 40 bytes");
static_assert(sizeof(WAVEFORMATEX) == 18, "wave format is 18 bytes");

static_assert(sizeof(QELVIDEO) == 1428 && alignof(QELVIDEO) == 4, "video description is 1,428 bytes");
static_assert(offsetof(QELVIDEO, bmi) == 0, "bitmap header first");
static_assert(offsetof(QELVIDEO, bmi.biWidth) == 4 && offsetof(QELVIDEO, bmi.biHeight) == 8,
              "picture size in the second and third words");
static_assert(offsetof(QELVIDEO, codecData) == 40 && offsetof(QELVIDEO, palette) == 40,
              "codec data follows the bitmap header");
static_assert(offsetof(QELVIDEO, frameCount) == 0x428, "frame count after the 1,024 bytes");
static_assert(offsetof(QELVIDEO, frameType) == 0x42C, "frame-type flags");
static_assert(offsetof(QELVIDEO, dataRate) == 0x430, "data rate");
static_assert(offsetof(QELVIDEO, sourceKind) == 0x434, "source kind");
static_assert(offsetof(QELVIDEO, name) == 0x438, "name");
static_assert(offsetof(QELVIDEO, quality) == 0x454, "quality word");
static_assert(offsetof(QELVIDEO, fourcc) == 0x458, "FourCC");
static_assert(offsetof(QELVIDEO, scale) == 0x45C && offsetof(QELVIDEO, rate) == 0x460, "rate and scale");
static_assert(offsetof(QELVIDEO, bitRate) == 0x464, "bit rate");
static_assert(offsetof(QELVIDEO, rowBytes) == 0x468, "row bytes");
static_assert(offsetof(QELVIDEO, tcWord) == 0x46C, "time-code word");
static_assert(offsetof(QELVIDEO, threadedCloseComplete) == 0x470, "threaded close word");

static_assert(sizeof(QELAUDIO) == 1392 && alignof(QELAUDIO) == 4, "audio description is 1,392 bytes");
static_assert(offsetof(QELAUDIO, wfx.nSamplesPerSec) == 4, "sample rate in the second word");
static_assert(offsetof(QELAUDIO, wfx.wBitsPerSample) == 14, "bits per sample at byte 14");
static_assert(offsetof(QELAUDIO, extra) == 18, "extra bytes follow the wave format");
static_assert(offsetof(QELAUDIO, fourcc) == 0x112, "FourCC after the extra bytes");
static_assert(offsetof(QELAUDIO, halfRate) == 0x11E, "half rate");
static_assert(offsetof(QELAUDIO, name) == 0x12A, "name");
static_assert(offsetof(QELAUDIO, channelWfx) == 0x146, "per-channel figures");
static_assert(offsetof(QELAUDIO, recStartFrame) == 0x31C && offsetof(QELAUDIO, recEndFrame) == 0x320 &&
                  offsetof(QELAUDIO, recStartSample) == 0x324 && offsetof(QELAUDIO, recEndSample) == 0x328 &&
                  offsetof(QELAUDIO, recSyncFrame) == 0x32C && offsetof(QELAUDIO, recChannelMask) == 0x330 &&
                  offsetof(QELAUDIO, recSyncSample) == 0x334 && offsetof(QELAUDIO, recBlockBytes) == 0x338 &&
                  offsetof(QELAUDIO, recFirstTc) == 0x33C && offsetof(QELAUDIO, recLastTc) == 0x340 &&
                  offsetof(QELAUDIO, recSamplesWritten) == 0x344,
              "record words from 0x31C to 0x344");

// Time-code description (the extra description) handed with the video description: the
// time-code types (timecode.h codes) of the LTC, the VITC and the file's own time code,
// and what a frame's number adds up to in each time code.
#define QEL_NO_TC 0xFFFFFFFFu  // no time code
typedef struct QELTCINFO {
  uint32_t ltcType;
  uint32_t vitcType;
  uint32_t fileTcType;
  uint32_t startFrames;  // a file read: its start time code as a frame count, or QEL_NO_TC
  // A file read: LTC (VITC) of a frame = its number + the offset; QEL_NO_TC when the file
  // carries no time code (its frames bring their own, or none).
  uint32_t ltcOffset;
  uint32_t vitcOffset;
} QELTCINFO;

#ifdef __cplusplus
// Picture size of a video description (the height without its row-order sign).
inline uint32_t qelVideoWidth(const QELVIDEO& v) {
  return v.bmi.biWidth < 0 ? 0u : static_cast<uint32_t>(v.bmi.biWidth);
}
inline uint32_t qelVideoHeight(const QELVIDEO& v) {
  return static_cast<uint32_t>(v.bmi.biHeight < 0 ? -static_cast<int64_t>(v.bmi.biHeight) : v.bmi.biHeight);
}
#endif
