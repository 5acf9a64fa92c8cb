/*
 * Translates between signal-format codes, picture descriptions and timecode types. Two constant
 * lists feed everything: one maps rate codes to exact fractions, the other gives each format's
 * code, name and size. On first use they are joined into one read-only table, which the lookups by
 * code, index and picture read. Frame period and timecode type need only the rate list, so they
 * also work for formats the table lacks.
 */
#include <math.h>
#include <string.h>

#include "qelutil_signal.h"

namespace {

struct RateCode {
  uint32_t code;
  uint32_t rate, scale;
  uint32_t tcType;  // 1 film 24, 2 non-drop 30, 4 drop 29.97, 8 PAL 25, 16 50p, 32 59.94p,
                    // 64 60p, 68 hundredths, 132 23.98
};

// The lookups stop at the first match, and the rates lie further apart than the matching
// tolerance: 23.976 and 24 differ by 0.024 against 0.005. Keep that gap when adding a rate, or the
// earlier row can hide the later one.
const RateCode kRates[] = {
    {23, 24000, 1001, 132}, {24, 24, 1, 1},          {25, 25, 1, 8},    {29, 30000, 1001, 4},
    {30, 30, 1, 2},         {47, 48000, 1001, 132},  {48, 48, 1, 1},    {50, 50, 1, 16},
    {59, 60000, 1001, 32},  {60, 60, 1, 64},         {71, 72000, 1001, 68}, {72, 72, 1, 68},
    {100, 100, 1, 68},      {119, 120000, 1001, 68},
};

constexpr uint32_t kDefaultTcType = 2;

const RateCode* rateOfCode(uint32_t code) {
  for (const RateCode& r : kRates)
    if (r.code == code) return &r;
  return nullptr;
}

// Code of a frame rate, or null for a rate the system has no code for.
const RateCode* rateOfFps(double fps) {
  for (const RateCode& r : kRates)
    if (fabs(fps - static_cast<double>(r.rate) / r.scale) < 0.005) return &r;
  return nullptr;
}

// A table row: the frame rate, its timecode type and the field structure follow the code.
struct Row {
  uint32_t code;
  const char* name;
  uint32_t width, height;
};

// Rate bits count frames, while the names of interlaced rows count fields: 0x1380B21E, "1080i 60",
// has 0x1E = 30 in its low nine bits. The "3G-B DL" rows carry the interlaced scan kind and twice
// the rate in their name. vidSignalFormatAt exposes the row order, so an inserted row shifts the
// indexes after it.
const Row kRows[] = {
    {0x1120421D, "525i 59.94", 720, 486},
    {0x11A04219, "625i 50", 720, 576},
    {0x1380B21E, "1080i 60", 1920, 1080},
    {0x1380B21D, "1080i 59.94", 1920, 1080},
    {0x1380B219, "1080i 50", 1920, 1080},
    {0x1380B218, "1080i 48", 1920, 1080},
    {0x1380B217, "1080i 47.95", 1920, 1080},
    {0x4380B21E, "1080PsF 30", 1920, 1080},
    {0x4380B21D, "1080PsF 29.97", 1920, 1080},
    {0x4380B219, "1080PsF 25", 1920, 1080},
    {0x4380B218, "1080PsF 24", 1920, 1080},
    {0x4380B217, "1080PsF 23.98", 1920, 1080},
    {0x2380B23C, "1080p 60", 1920, 1080},
    {0x2380B23B, "1080p 59.94", 1920, 1080},
    {0x2380B232, "1080p 50", 1920, 1080},
    {0x2380B230, "1080p 48", 1920, 1080},
    {0x2380B22F, "1080p 47.95", 1920, 1080},
    {0x2380B21E, "1080p 30", 1920, 1080},
    {0x2380B21D, "1080p 29.97", 1920, 1080},
    {0x2380B219, "1080p 25", 1920, 1080},
    {0x2380B218, "1080p 24", 1920, 1080},
    {0x2380B217, "1080p 23.98", 1920, 1080},
    {0x1380B23C, "1080p30 3G-B DL", 1920, 1080},
    {0x1380B23B, "1080p29.97 3G-B DL", 1920, 1080},
    {0x1380B232, "1080p25 3G-B DL", 1920, 1080},
    {0x22109032, "720p 50", 1280, 720},
    {0x2210903C, "720p 60", 1280, 720},
    {0x2210903B, "720p 59.94", 1280, 720},
    {0x22109019, "720p 25", 1280, 720},
    {0x2210901E, "720p 30", 1280, 720},
    {0x2210901D, "720p 29.97", 1280, 720},
    {0x2510C017, "2048x1556p 23.98", 2048, 1556},
    {0x2510C018, "2048x1556p 24", 2048, 1556},
    {0x2380C017, "2048x1080p 23.98", 2048, 1080},
    {0x2380C018, "2048x1080p 24", 2048, 1080},
    {0x2380C019, "2048x1080p 25", 2048, 1080},
    {0x2380C01D, "2048x1080p 29.97", 2048, 1080},
    {0x2380C01E, "2048x1080p 30", 2048, 1080},
    {0x2380C032, "2048x1080p 50", 2048, 1080},
    {0x2380C03B, "2048x1080p 59.94", 2048, 1080},
    {0x2380C03C, "2048x1080p 60", 2048, 1080},
    {0x4640F017, "2160PsF 23.98", 3840, 2160},
    {0x4640F018, "2160PsF 24", 3840, 2160},
    {0x4640F019, "2160PsF 25", 3840, 2160},
    {0x2640F017, "2160p 23.98", 3840, 2160},
    {0x2640F018, "2160p 24", 3840, 2160},
    {0x2640F019, "2160p 25", 3840, 2160},
    {0x2640F01D, "2160p 29.97", 3840, 2160},
    {0x2640F01E, "2160p 30", 3840, 2160},
    {0x2640F030, "2160p 48", 3840, 2160},
    {0x2640F032, "2160p 50", 3840, 2160},
    {0x2640F03B, "2160p 59.94", 3840, 2160},
    {0x2640F03C, "2160p 60", 3840, 2160},
    {0x46410017, "4096x2160PsF 23.98", 4096, 2160},
    {0x46410018, "4096x2160PsF 24", 4096, 2160},
    {0x46410019, "4096x2160PsF 25", 4096, 2160},
    {0x26410017, "4096x2160p 23.98", 4096, 2160},
    {0x26410018, "4096x2160p 24", 4096, 2160},
    {0x26410019, "4096x2160p 25", 4096, 2160},
    {0x2641001D, "4096x2160p 29.97", 4096, 2160},
    {0x2641001E, "4096x2160p 30", 4096, 2160},
    {0x26410030, "4096x2160p 48", 4096, 2160},
    {0x26410032, "4096x2160p 50", 4096, 2160},
    {0x2641003B, "4096x2160p 59.94", 4096, 2160},
    {0x2641003C, "4096x2160p 60", 4096, 2160},
};

constexpr uint32_t kCount = sizeof(kRows) / sizeof(kRows[0]);

// The table in full, made once from the rows.
struct Table {
  VIDSIGNALFORMAT formats[kCount];
  Table() {
    for (uint32_t i = 0; i < kCount; ++i) {
      const Row& row = kRows[i];
      // A rate code missing from kRates would give rate 0 over scale 1, which keeps the division
      // in vidGetSignalFormat defined and matches no real rate.
      const RateCode* r = rateOfCode(VIDSIGNAL_RATE_CODE(row.code));
      const uint32_t scan = VIDSIGNAL_SCAN(row.code);
      formats[i] = VIDSIGNALFORMAT{row.code,
                                   row.name,
                                   row.width,
                                   row.height,
                                   r ? r->rate : 0,
                                   r ? r->scale : 1,
                                   scan == VIDSIGNAL_SCAN_PROGRESSIVE ? 0u : 1u,
                                   r ? r->tcType : kDefaultTcType};
    }
  }
};

// Built at the first call, once even when threads race for it, and kept until the program ends, so
// the entry pointers handed out stay valid.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

const VIDSIGNALFORMAT* vidSignalFormatInfo(uint32_t format) {
  for (const VIDSIGNALFORMAT& f : table().formats)
    if (f.format == format) return &f;
  return nullptr;
}

const VIDSIGNALFORMAT* vidSignalFormatAt(uint32_t index) {
  return index < kCount ? &table().formats[index] : nullptr;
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

uint32_t vidGetSignalFormat(uint32_t rate, uint32_t scale, uint32_t width, uint32_t height,
                            uint32_t progressive) {
  if (scale == 0) return VIDSIGNAL_UNKNOWN;
  const double fps = static_cast<double>(rate) / scale;
  // An interlaced picture is looked up by its frame rate: 1920x1080 at 30/1 gives "1080i 60",
  // while 60/1 gives the "1080p30 3G-B DL" row.
  const uint32_t scan = progressive ? VIDSIGNAL_SCAN_PROGRESSIVE : VIDSIGNAL_SCAN_INTERLACED;
  const VIDSIGNALFORMAT* best = nullptr;
  // One more than the largest accepted difference, as the test below is strict: a 720-wide
  // interlaced picture at 25 fps with 626 lines is 50 off 576 and matches, one with 627 does not.
  uint32_t bestDistance = 51;
  for (const VIDSIGNALFORMAT& f : table().formats) {
    if (f.width != width || VIDSIGNAL_SCAN(f.format) != scan ||
        fabs(fps - static_cast<double>(f.rate) / f.scale) >= 0.005)
      continue;
    const uint32_t distance = height > f.height ? height - f.height : f.height - height;
    if (distance < bestDistance) {
      best = &f;
      bestDistance = distance;
    }
  }
  return best ? best->format : VIDSIGNAL_UNKNOWN;
}

int vidSignalFormatToQELVid(uint32_t format, QELVIDEO* video) {
  const VIDSIGNALFORMAT* f = vidSignalFormatInfo(format);
  if (!f || !video) return -1;
  video->bmi.biWidth = static_cast<int32_t>(f->width);
  // In bitmap headers a negative height marks top-down rows, so the sign is carried over: -576
  // becomes -1080 for a 1080-line format.
  video->bmi.biHeight = video->bmi.biHeight < 0 ? -static_cast<int32_t>(f->height) : static_cast<int32_t>(f->height);
  video->rate = f->rate;
  video->scale = f->scale;
  video->frameType = (video->frameType & ~QEL_FRAME_SCAN_MASK) |
                     (f->interlaced ? QEL_FRAME_INTERLACED : QEL_FRAME_PROGRESSIVE);
  return 0;
}

uint32_t vidGetTCType(double fps, unsigned scale) {
  // Makes up for an integer division of the rate: 30000/1001 arrives as 29, becomes 30 x 1000/1001
  // = 29.97 and gets type 4. A value with a fraction, such as 29.97, passes through unchanged.
  if (scale == 1001 && fps > 0 && fps == floor(fps)) fps = (fps + 1) * 1000.0 / 1001.0;
  const RateCode* r = rateOfFps(fps);
  return r ? r->tcType : kDefaultTcType;
}

double vidMsPerFrame(uint32_t format) {
  const RateCode* r = rateOfCode(VIDSIGNAL_RATE_CODE(format));
  // An interlaced code gives the period of a frame, not of a field: "1080i 50" has rate code 25
  // and answers 40. Callers must check for 0 before dividing by the result.
  return r ? 1000.0 * r->scale / r->rate : 0.0;
}
