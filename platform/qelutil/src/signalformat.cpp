#include "qelutil_signal.h"

#include <string.h>

namespace {

// Line offsets follow the first active line of each standard (SMPTE 259, 296, 274, 2036).
// Timecode types: 1 film 24, 2 non-drop 30, 4 drop 29.97, 8 PAL 25, 16 50p, 32 59.94p,
// 64 60p, 132 23.98.
const VIDSIGNALFORMAT kFormats[] = {
    {1, "525i 29.97", 720, 486, 30000, 1001, 1, 21, 283, 4},
    {2, "625i 25", 720, 576, 25, 1, 1, 23, 336, 8},
    {10, "720p 50", 1280, 720, 50, 1, 0, 26, 26, 16},
    {11, "720p 59.94", 1280, 720, 60000, 1001, 0, 26, 26, 32},
    {12, "720p 60", 1280, 720, 60, 1, 0, 26, 26, 64},
    {20, "1080i 50", 1920, 1080, 25, 1, 1, 21, 584, 8},
    {21, "1080i 59.94", 1920, 1080, 30000, 1001, 1, 21, 584, 4},
    {22, "1080i 60", 1920, 1080, 30, 1, 1, 21, 584, 2},
    {30, "1080p 23.98", 1920, 1080, 24000, 1001, 0, 42, 42, 132},
    {31, "1080p 24", 1920, 1080, 24, 1, 0, 42, 42, 1},
    {32, "1080p 25", 1920, 1080, 25, 1, 0, 42, 42, 8},
    {33, "1080p 29.97", 1920, 1080, 30000, 1001, 0, 42, 42, 4},
    {34, "1080p 30", 1920, 1080, 30, 1, 0, 42, 42, 2},
    {35, "1080p 50", 1920, 1080, 50, 1, 0, 42, 42, 16},
    {36, "1080p 59.94", 1920, 1080, 60000, 1001, 0, 42, 42, 32},
    {37, "1080p 60", 1920, 1080, 60, 1, 0, 42, 42, 64},
    {40, "2160p 23.98", 3840, 2160, 24000, 1001, 0, 42, 42, 132},
    {41, "2160p 24", 3840, 2160, 24, 1, 0, 42, 42, 1},
    {42, "2160p 25", 3840, 2160, 25, 1, 0, 42, 42, 8},
    {43, "2160p 29.97", 3840, 2160, 30000, 1001, 0, 42, 42, 4},
    {44, "2160p 30", 3840, 2160, 30, 1, 0, 42, 42, 2},
    {45, "2160p 50", 3840, 2160, 50, 1, 0, 42, 42, 16},
    {46, "2160p 59.94", 3840, 2160, 60000, 1001, 0, 42, 42, 32},
    {47, "2160p 60", 3840, 2160, 60, 1, 0, 42, 42, 64},
};

const uint32_t kCount = sizeof(kFormats) / sizeof(kFormats[0]);

}  // namespace

const VIDSIGNALFORMAT* vidSignalFormatInfo(uint32_t format) {
  for (uint32_t i = 0; i < kCount; ++i)
    if (kFormats[i].format == format) return &kFormats[i];
  return nullptr;
}

const VIDSIGNALFORMAT* vidSignalFormatAt(uint32_t index) {
  return index < kCount ? &kFormats[index] : nullptr;
}

int vidSignalFormatToStr20(uint32_t format, char* buffer, uint32_t room) {
  if (!buffer || room == 0) return -1;
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format);
  const char* name = f ? f->name : "Unknown";
  size_t n = strnlen(name, 20);
  if (n > room - 1) n = room - 1;
  memcpy(buffer, name, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

uint32_t vidSignalFormatFind(uint32_t width, uint32_t height, uint32_t rate, uint32_t scale,
                             uint32_t interlaced) {
  if (scale == 0) return VIDSIGNAL_UNKNOWN;
  for (uint32_t i = 0; i < kCount; ++i) {
    const VIDSIGNALFORMAT& f = kFormats[i];
    // Interlaced formats keep their frame rate in rate/scale, as progressive ones do.
    if (f.width == width && f.height == height && (f.interlaced != 0) == (interlaced != 0) &&
        static_cast<uint64_t>(f.rate) * scale == static_cast<uint64_t>(rate) * f.scale)
      return f.format;
  }
  return VIDSIGNAL_UNKNOWN;
}
