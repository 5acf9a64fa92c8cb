/*
 * Converts pictures between FFmpeg frames and the packed layouts, and holds each layout's code,
 * bit count and sizes. Converter::toLayout packs frames of matching size and format directly and
 * sends the rest through libswscale, either straight into the caller's buffer or, for V210 and
 * R10k, into a planar 10-bit frame that is then packed. Converter::fromLayout goes the other way
 * without scaling. The pack and unpack helpers check no sizes themselves: their callers first
 * compare the buffer with layoutRowBytes times the height. A Converter keeps its scaler and planar
 * frame between calls, so one object must not be used by two threads at once.
 */
#include "layouts.h"

#include <string.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mediaio {
namespace {

// Layouts libswscale can write as they are; AV_PIX_FMT_NONE sends the caller to planarFormat and a
// packing step.
AVPixelFormat directFormat(Layout l) {
  switch (l) {
    case Layout::Uyvy8:
      return AV_PIX_FMT_UYVY422;
    case Layout::Bgra32:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// Planar form of the packed 10-bit layouts.
AVPixelFormat planarFormat(Layout l) {
  return l == Layout::V210 ? AV_PIX_FMT_YUV422P10LE : l == Layout::R10k ? AV_PIX_FMT_GBRP10LE : AV_PIX_FMT_NONE;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// 4:2:2 10-bit: six pixels in four little-endian words, three samples each.
void packV210(const AVFrame* f, uint32_t width, uint32_t height, uint8_t* out, uint32_t rowBytes) {
  // Whole groups take the fast loop without bounds checks; a remainder goes through sample().
  // Width 1920 has 320 whole groups and no rest, 1280 has 213 and a 214th that is partial.
  const uint32_t whole = width / 6, groups = (width + 5) / 6;
  for (uint32_t y = 0; y < height; ++y) {
    const uint16_t* Y = reinterpret_cast<const uint16_t*>(f->data[0] + y * f->linesize[0]);
    const uint16_t* U = reinterpret_cast<const uint16_t*>(f->data[1] + y * f->linesize[1]);
    const uint16_t* V = reinterpret_cast<const uint16_t*>(f->data[2] + y * f->linesize[2]);
    uint8_t* row = out + uint64_t(y) * rowBytes;
    // Samples in stream order: Cb Y Cr Y, repeated.
    for (uint32_t g = 0; g < whole; ++g) {
      const uint16_t* y6 = Y + 6 * g;
      const uint16_t* u3 = U + 3 * g;
      const uint16_t* v3 = V + 3 * g;
      auto s = [](uint16_t v) { return uint32_t(v & 0x3FFu); };
      uint8_t* w = row + g * 16;
      putLe32(w, s(u3[0]) | s(y6[0]) << 10 | s(v3[0]) << 20);
      putLe32(w + 4, s(y6[1]) | s(u3[1]) << 10 | s(y6[2]) << 20);
      putLe32(w + 8, s(v3[1]) | s(y6[3]) << 10 | s(u3[2]) << 20);
      putLe32(w + 12, s(y6[4]) | s(v3[2]) << 10 | s(y6[5]) << 20);
    }
    // The last, partial group: past the width the last pixel repeats.
    auto sample = [&](uint32_t i) -> uint32_t {
      // i counts samples along the row, four to a pixel pair. At width 1280 the last group starts
      // at i = 2556, pair 639, pixels 1278 and 1279; pairs 640 and 641 are clamped to Y[1279] and
      // chroma 639, so nothing past the planes' picture width is read.
      const uint32_t pair = i / 4, k = i % 4;
      uint32_t x = pair * 2 + (k == 3 ? 1 : 0);
      uint32_t c = pair;
      if (x >= width) x = width - 1;
      if (c >= (width + 1) / 2) c = (width + 1) / 2 - 1;
      const uint16_t v = k == 0 ? U[c] : k == 2 ? V[c] : Y[x];
      return v & 0x3FFu;
    };
    for (uint32_t g = whole; g < groups; ++g) {
      for (uint32_t w = 0; w < 4; ++w) {
        const uint32_t base = g * 12 + w * 3;
        putLe32(row + g * 16 + w * 4, sample(base) | sample(base + 1) << 10 | sample(base + 2) << 20);
      }
    }
    // Rows are padded to 128-byte blocks: at width 1280 the groups fill 3424 of 3456 bytes and the
    // other 32 are zeroed.
    memset(row + groups * 16, 0, rowBytes - groups * 16);
  }
}

// 8-bit 4:2:2 planes of an even width into Cb Y Cr Y order.
void packUyvy(const AVFrame* f, uint32_t width, uint32_t height, uint8_t* out, uint32_t rowBytes) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* Y = f->data[0] + y * f->linesize[0];
    const uint8_t* U = f->data[1] + y * f->linesize[1];
    const uint8_t* V = f->data[2] + y * f->linesize[2];
    uint8_t* row = out + uint64_t(y) * rowBytes;
    // Works in pixel pairs and would leave out the last pixel of an odd width, so toLayout comes
    // here only for even ones.
    for (uint32_t i = 0; i < width / 2; ++i) {
      row[4 * i] = U[i];
      row[4 * i + 1] = Y[2 * i];
      row[4 * i + 2] = V[i];
      row[4 * i + 3] = Y[2 * i + 1];
    }
  }
}

// 8-bit 4:2:2 rows, whose samples are already in v210's stream order, as 10-bit codes
// (n becomes 4n: black, white and grey keep their levels).
void uyvyRowsAsV210(const uint8_t* in, int inStride, uint32_t width, uint32_t height, uint8_t* out,
                    uint32_t rowBytes) {
  // There is no partial group here, so the width must be a multiple of 6; both callers check that.
  // Each group turns 12 bytes into four words, 16 bytes.
  const uint32_t groups = width / 6;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = in + int64_t(y) * inStride;
    uint8_t* row = out + uint64_t(y) * rowBytes;
    for (uint32_t w = 0; w < groups * 4; ++w) {
      const uint8_t* s3 = src + 3 * w;
      // The fields start at bits 0, 10 and 20; the two extra bits of shift multiply by 4, so 16
      // becomes 64 and 235 becomes 940.
      putLe32(row + 4 * w, uint32_t(s3[0]) << 2 | uint32_t(s3[1]) << 12 | uint32_t(s3[2]) << 22);
    }
    memset(row + groups * 16, 0, rowBytes - groups * 16);
  }
}

void unpackV210(const uint8_t* in, uint32_t rowBytes, uint32_t width, uint32_t height, AVFrame* f) {
  for (uint32_t y = 0; y < height; ++y) {
    uint16_t* Y = reinterpret_cast<uint16_t*>(f->data[0] + y * f->linesize[0]);
    uint16_t* U = reinterpret_cast<uint16_t*>(f->data[1] + y * f->linesize[1]);
    uint16_t* V = reinterpret_cast<uint16_t*>(f->data[2] + y * f->linesize[2]);
    const uint8_t* row = in + uint64_t(y) * rowBytes;
    const uint32_t groups = (width + 5) / 6;
    for (uint32_t g = 0; g < groups; ++g) {
      for (uint32_t w = 0; w < 4; ++w) {
        const uint32_t word = le32(row + g * 16 + w * 4);
        for (uint32_t s = 0; s < 3; ++s) {
          const uint32_t i = g * 12 + w * 3 + s, pair = i / 4, k = i % 4;
          const uint16_t v = uint16_t((word >> (10 * s)) & 0x3FFu);
          const uint32_t x = pair * 2 + (k == 3 ? 1 : 0);
          // Samples past the width are padding and are dropped, as the planes have no room
          // promised for them. At width 1280 the last group supplies pixels 1278 and 1279 and its
          // other four are ignored. An odd width still has a chroma sample for its last pixel,
          // hence the rounding up.
          if (k == 0 && pair < (width + 1) / 2) U[pair] = v;
          else if (k == 2 && pair < (width + 1) / 2) V[pair] = v;
          else if ((k == 1 || k == 3) && x < width) Y[x] = v;
        }
      }
    }
  }
}

// 10-bit RGB: one big-endian word per pixel, red from bit 22, green from 12, blue from 2.
void packR10k(const AVFrame* f, uint32_t width, uint32_t height, uint8_t* out, uint32_t rowBytes) {
  for (uint32_t y = 0; y < height; ++y) {
    // FFmpeg's GBR formats store the planes in the order green, blue, red.
    const uint16_t* G = reinterpret_cast<const uint16_t*>(f->data[0] + y * f->linesize[0]);
    const uint16_t* B = reinterpret_cast<const uint16_t*>(f->data[1] + y * f->linesize[1]);
    const uint16_t* R = reinterpret_cast<const uint16_t*>(f->data[2] + y * f->linesize[2]);
    uint8_t* row = out + uint64_t(y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      // Red 940, green 64 and blue 64 make 0xEB040100, stored as the bytes EB 04 01 00; the two
      // lowest bits stay 0.
      const uint32_t w = (R[x] & 0x3FFu) << 22 | (G[x] & 0x3FFu) << 12 | (B[x] & 0x3FFu) << 2;
      row[4 * x] = uint8_t(w >> 24);
      row[4 * x + 1] = uint8_t(w >> 16);
      row[4 * x + 2] = uint8_t(w >> 8);
      row[4 * x + 3] = uint8_t(w);
    }
  }
}

void unpackR10k(const uint8_t* in, uint32_t rowBytes, uint32_t width, uint32_t height, AVFrame* f) {
  for (uint32_t y = 0; y < height; ++y) {
    uint16_t* G = reinterpret_cast<uint16_t*>(f->data[0] + y * f->linesize[0]);
    uint16_t* B = reinterpret_cast<uint16_t*>(f->data[1] + y * f->linesize[1]);
    uint16_t* R = reinterpret_cast<uint16_t*>(f->data[2] + y * f->linesize[2]);
    const uint8_t* row = in + uint64_t(y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t w = uint32_t(row[4 * x]) << 24 | uint32_t(row[4 * x + 1]) << 16 |
                         uint32_t(row[4 * x + 2]) << 8 | row[4 * x + 3];
      // The shift binds tighter than the mask, so each field is moved down first and then cut to
      // 10 bits.
      R[x] = uint16_t(w >> 22 & 0x3FFu);
      G[x] = uint16_t(w >> 12 & 0x3FFu);
      B[x] = uint16_t(w >> 2 & 0x3FFu);
    }
  }
}

AVFrame* newFrame(AVPixelFormat fmt, uint32_t width, uint32_t height) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->format = fmt;
  f->width = int(width);
  f->height = int(height);
  // av_frame_free also sets f to null, so a failed allocation returns null. FFmpeg picks the row
  // alignment, so users of the frame must step by linesize and not by the width.
  if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
  return f;
}

}  // namespace

// Only the output room is checked: in must hold height rows of layoutRowBytes(Uyvy8, width) bytes.
// False means nothing was written.
bool uyvyAsV210(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out, uint64_t room) {
  const uint32_t rowBytes = layoutRowBytes(Layout::V210, width);
  if (width % 6 || room < uint64_t(rowBytes) * height) return false;
  uyvyRowsAsV210(in, int(layoutRowBytes(Layout::Uyvy8, width)), width, height, out, rowBytes);
  return true;
}

Layout layoutOf(uint32_t fourcc, uint32_t bitCount) {
  switch (fourcc) {
    case kFourcc2vuy:
      return Layout::Uyvy8;
    case kFourccV210:
      return Layout::V210;
    case kFourccR10k:
      return Layout::R10k;
    case kFourccBgra:
      return Layout::Bgra32;
    // A zero code names a layout only together with 32 bits, which is taken as Bgra32; for the
    // other codes bitCount is ignored.
    case 0:
      return bitCount == 32 ? Layout::Bgra32 : Layout::None;
    default:
      return Layout::None;
  }
}

uint32_t layoutFourcc(Layout l) {
  switch (l) {
    case Layout::Uyvy8:
      return kFourcc2vuy;
    case Layout::V210:
      return kFourccV210;
    case Layout::R10k:
      return kFourccR10k;
    case Layout::Bgra32:
      return kFourccBgra;
    default:
      return 0;
  }
}

uint32_t layoutBitCount(Layout l) {
  switch (l) {
    case Layout::Uyvy8:
      return 16;
    case Layout::V210:
      // The nominal 4:2:2 figure, two 10-bit samples a pixel. Stored rows are larger, 16 bytes for
      // six pixels plus padding, so sizes must come from layoutRowBytes.
      return 20;
    case Layout::R10k:
      return 30;
    case Layout::Bgra32:
      return 32;
    default:
      return 0;
  }
}

uint32_t layoutRowBytes(Layout l, uint32_t width) {
  switch (l) {
    case Layout::Uyvy8:
      // An odd width is rounded up to a whole pixel pair: 5 pixels take 3 pairs, 12 bytes.
      return (width + 1) / 2 * 4;
    case Layout::V210:
      // Each started block of 48 pixels takes 128 bytes: 1920 pixels give 40 blocks, 5120 bytes,
      // and 1280 give 27 blocks, 3456 bytes.
      return (width + 47) / 48 * 128;
    case Layout::R10k:
    case Layout::Bgra32:
      return width * 4;
    default:
      return 0;
  }
}

uint64_t layoutFrameBytes(Layout l, uint32_t width, uint32_t height) {
  // Widened before the multiplication, so a large picture does not wrap at 32 bits.
  return uint64_t(layoutRowBytes(l, width)) * height;
}

// The width and height must already be set in v, as the row and image sizes are worked out from
// them. Layout::None sets the code, bit count and sizes to 0.
void describeLayout(QELVIDEO& v, Layout l) {
  const uint32_t w = qelVideoWidth(v), h = qelVideoHeight(v);
  v.bmi.biCompression = v.fourcc = layoutFourcc(l);
  v.bmi.biBitCount = static_cast<uint16_t>(layoutBitCount(l));
  v.rowBytes = layoutRowBytes(l, w);
  v.bmi.biSizeImage = static_cast<uint32_t>(layoutFrameBytes(l, w, h));
}

// Releases a frame such as fromLayout returns and sets the caller's pointer to null; a pointer
// that is already null is accepted.
void freeFrame(AVFrame** frame) {
  av_frame_free(frame);
}

Converter::~Converter() {
  sws_freeContext(sws_);
  av_frame_free(&temp_);
}

// Scales when width and height differ from the source's. A false return can come after part of out
// has been written, if the scaler stops early.
bool Converter::toLayout(const AVFrame* src, Layout l, uint32_t width, uint32_t height, uint8_t* out,
                         uint64_t room) {
  const uint32_t rowBytes = layoutRowBytes(l, width);
  // A layout without a row size, Layout::None, or a width of 0 gives rowBytes 0 and ends here.
  if (!src || !rowBytes || height == 0 || room < uint64_t(rowBytes) * height) return false;
  // Decoders' own 4:2:2 planes of the same size are packed without libswscale: its
  // copy would give the same samples.
  const AVPixelFormat from = AVPixelFormat(src->format);
  if (src->width == int(width) && src->height == int(height)) {
    if (l == Layout::V210 && from == AV_PIX_FMT_YUV422P10LE) {
      packV210(src, width, height, out, rowBytes);
      return true;
    }
    if (l == Layout::Uyvy8 && from == AV_PIX_FMT_YUV422P && width % 2 == 0) {
      packUyvy(src, width, height, out, rowBytes);
      return true;
    }
    // The row converter handles whole groups of six only; other widths of the same picture go
    // through libswscale and packV210.
    if (l == Layout::V210 && from == AV_PIX_FMT_UYVY422 && width % 6 == 0) {
      uyvyRowsAsV210(src->data[0], src->linesize[0], width, height, out, rowBytes);
      return true;
    }
  }
  AVPixelFormat target = directFormat(l);
  const bool packed = target == AV_PIX_FMT_NONE;
  if (packed) target = planarFormat(l);
  if (target == AV_PIX_FMT_NONE) return false;
  // Returns the same context while sizes and formats stay the same, otherwise frees it and makes a
  // new one. The result must replace sws_ even when null, since the old pointer may be gone.
  sws_ = sws_getCachedContext(sws_, src->width, src->height, AVPixelFormat(src->format), int(width), int(height),
                              target, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  if (!packed) {
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int strides[4] = {int(rowBytes), 0, 0, 0};
    // sws_scale returns the number of rows it wrote; fewer than height counts as a failure.
    return sws_scale(sws_, src->data, src->linesize, 0, src->height, planes, strides) == int(height);
  }
  // The planar frame is reused until the size or format changes. If a new one cannot be made,
  // temp_ is left null and the next call tries again.
  if (!temp_ || temp_->width != int(width) || temp_->height != int(height) || temp_->format != target) {
    av_frame_free(&temp_);
    if (!(temp_ = newFrame(target, width, height))) return false;
  }
  if (sws_scale(sws_, src->data, src->linesize, 0, src->height, temp_->data, temp_->linesize) != int(height))
    return false;
  if (l == Layout::V210)
    packV210(temp_, width, height, out, rowBytes);
  else
    packR10k(temp_, width, height, out, rowBytes);
  return true;
}

// The caller owns the returned frame and releases it with freeFrame. The frame has its own copy of
// the pixels, so in is not needed afterwards.
AVFrame* Converter::fromLayout(Layout l, uint32_t width, uint32_t height, const uint8_t* in, uint64_t bytes) {
  const uint32_t rowBytes = layoutRowBytes(l, width);
  if (!in || !rowBytes || height == 0 || bytes < uint64_t(rowBytes) * height) return nullptr;
  AVPixelFormat direct = directFormat(l);
  AVFrame* f = newFrame(direct != AV_PIX_FMT_NONE ? direct : planarFormat(l), width, height);
  if (!f) return nullptr;
  if (direct != AV_PIX_FMT_NONE) {
    // Copied row by row because the frame's linesize can be larger than rowBytes.
    av_image_copy_plane(f->data[0], f->linesize[0], in, int(rowBytes), int(rowBytes), int(height));
  } else if (l == Layout::V210) {
    unpackV210(in, rowBytes, width, height, f);
  } else {
    // Only R10k is left: a layout with neither a direct nor a planar format has no row size and
    // was turned away at the top.
    unpackR10k(in, rowBytes, width, height, f);
  }
  return f;
}

}  // namespace mediaio
