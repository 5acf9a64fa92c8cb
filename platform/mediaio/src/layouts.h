// Uncompressed picture layouts the layer delivers and accepts, and the conversions
// between them and FFmpeg's pictures.
#pragma once

#include <stdint.h>

#include <vector>

#include "mediaio.h"

struct AVFrame;
struct SwsContext;

namespace mediaio {

enum class Layout { None, Uyvy8, V210, R10k, Bgra32 };

constexpr uint32_t kFourcc2vuy = MF_FOURCC('2', 'v', 'u', 'y');
constexpr uint32_t kFourccV210 = MF_FOURCC('v', '2', '1', '0');
constexpr uint32_t kFourccR10k = MF_FOURCC('R', '1', '0', 'k');
constexpr uint32_t kFourccBgra = MF_FOURCC('B', 'G', 'R', 'A');

// The layout a description names: its FourCC, or bit count 32 without one.
Layout layoutOf(uint32_t fourcc, uint32_t bitCount);
uint32_t layoutFourcc(Layout l);
uint32_t layoutBitCount(Layout l);
// Bytes of one row and of a whole picture; 0 for Layout::None or a zero size.
uint32_t layoutRowBytes(Layout l, uint32_t width);
uint64_t layoutFrameBytes(Layout l, uint32_t width, uint32_t height);
// Fills the picture words of a description for the layout (FourCC, bit count, row and
// image bytes).
void describeLayout(QELVIDEO& v, Layout l);

// An 8-bit 4:2:2 picture (top row first) as v210, each code n as 4n; false when the width
// is not a multiple of 6 or the room too small.
bool uyvyAsV210(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out, uint64_t room);

// Frees a frame that Converter::fromLayout made (null is fine).
void freeFrame(AVFrame** frame);

// Converts pictures through libswscale, keeping its context between calls.
class Converter {
 public:
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter();
  // Writes the frame at the given size in the layout into out (room bytes, top row
  // first). false when the layout is unknown, the room too small or libswscale fails.
  bool toLayout(const AVFrame* src, Layout l, uint32_t width, uint32_t height, uint8_t* out, uint64_t room);
  // Reads a picture of the layout (top row first) into a new frame of FFmpeg's matching
  // pixel format; null when the layout is unknown or the bytes too few.
  AVFrame* fromLayout(Layout l, uint32_t width, uint32_t height, const uint8_t* in, uint64_t bytes);

 private:
  SwsContext* sws_ = nullptr;
  AVFrame* temp_ = nullptr;  // planar step of the packed 10-bit layouts
};

}  // namespace mediaio
