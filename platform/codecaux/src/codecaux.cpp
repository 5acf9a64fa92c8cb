/*
 * Repacks 8-bit 4:2:2 pictures from one byte order into another, one pair of pixels at a time. The
 * output FourCC is fixed when the codec is opened; the source FourCC, width and height come in
 * through codecSetPrivateData and must be set before codecConvert. That call looks up both FourCCs
 * in one layout table and either copies the picture whole or moves its bytes place by place.
 */
#include "codecaux.h"

#include <string.h>

#include <atomic>
#include <new>

#include "fourcc.h"

namespace {

// Byte places of Y0, Cb, Y1 and Cr in one pair of pixels, and whether the chroma is
// stored signed (offset by 128).
struct Layout {
  uint32_t fourcc;
  uint8_t y0, cb, y1, cr;
  bool signedChroma;
};

constexpr Layout kLayouts[] = {
    {YM_FOURCC('2', 'v', 'u', 'y'), 1, 0, 3, 2, false}, {YM_FOURCC('U', 'Y', 'V', 'Y'), 1, 0, 3, 2, false},
    {YM_FOURCC('y', 'u', 'v', 's'), 0, 1, 2, 3, false}, {YM_FOURCC('Y', 'U', 'Y', '2'), 0, 1, 2, 3, false},
    {YM_FOURCC('Y', 'U', 'Y', 'V'), 0, 1, 2, 3, false}, {YM_FOURCC('y', 'u', 'v', '2'), 0, 1, 2, 3, true},
};

const Layout* layoutOf(uint32_t fourcc) {
  for (const Layout& l : kLayouts)
    if (l.fourcc == fourcc) return &l;
  return nullptr;
}

constexpr uint32_t kItems = 8;
// Atomic because calls with a null codec share these across threads without a lock; a codec's own
// items are plain, so its caller must serialise access to them.
std::atomic<uint32_t> g_items[kItems];

}  // namespace

struct YMCODEC_ {
  uint32_t direction = 0;
  uint32_t fourcc = 0;
  uint32_t flags = 0;
  int32_t quality = 0;
  uint32_t items[kItems] = {};
};

YMCODEC ymcodecOpen(uint32_t direction, uint32_t fourcc, uint32_t flags, int32_t quality) {
  if (direction != YMCODEC_COMPRESS && direction != YMCODEC_DECOMPRESS) return nullptr;
  if (!layoutOf(fourcc)) return nullptr;
  auto* c = new (std::nothrow) YMCODEC_;
  if (!c) return nullptr;
  c->direction = direction;
  c->fourcc = fourcc;
  c->flags = flags;
  c->quality = quality;
  return c;
}

int codecSetPrivateData(YMCODEC codec, uint32_t item, uint32_t value) {
  if (item >= kItems) return YMCODEC_ERR_ARGUMENT;
  if (!codec)
    g_items[item] = value;
  else
    codec->items[item] = value;
  return YMCODEC_OK;
}

int codecGetPrivateData(YMCODEC codec, uint32_t item, uint32_t* value) {
  if (item >= kItems || !value) return YMCODEC_ERR_ARGUMENT;
  *value = codec ? codec->items[item] : g_items[item].load();
  return YMCODEC_OK;
}

uint64_t codecOutputBytes(YMCODEC codec) {
  if (!codec) return 0;
  const uint64_t width = codec->items[YMCODEC_ITEM_WIDTH], height = codec->items[YMCODEC_ITEM_HEIGHT];
  // Two pixels share one Cb and one Cr, so an odd width would split a pair. An even width also
  // keeps the size a multiple of 4, which the loop in codecConvert steps by.
  if (width == 0 || height == 0 || (width & 1) != 0) return 0;
  return width * height * 2;
}

int codecConvert(YMCODEC codec, const void* in, uint64_t inBytes, void* out, uint64_t outRoom,
                 uint64_t* outBytes) {
  if (outBytes) *outBytes = 0;
  if (!codec || !in || !out) return YMCODEC_ERR_ARGUMENT;
  const Layout* from = layoutOf(codec->items[YMCODEC_ITEM_COLOURSPACE]);
  const Layout* to = layoutOf(codec->fourcc);
  const uint64_t bytes = codecOutputBytes(codec);
  if (!from || !to || bytes == 0) return YMCODEC_ERR_FORMAT;
  if (inBytes < bytes) return YMCODEC_ERR_ARGUMENT;
  if (outRoom < bytes) return YMCODEC_ERR_SMALL;
  const auto* s = static_cast<const uint8_t*>(in);
  auto* d = static_cast<uint8_t*>(out);
  // Compares places rather than FourCCs, so 2vuy to UYVY also takes the plain copy.
  const bool sameBytes = from->y0 == to->y0 && from->cb == to->cb && from->y1 == to->y1 && from->cr == to->cr &&
                         from->signedChroma == to->signedChroma;
  if (sameBytes) {
    memcpy(d, s, bytes);
  } else {
    // Flipping the top bit adds 128 modulo 256, so one operation serves both directions: 0x90
    // becomes 0x10, and 0x10 becomes 0x90. Luma is left as it is.
    const uint8_t flip = from->signedChroma != to->signedChroma ? 0x80 : 0;
    for (uint64_t i = 0; i < bytes; i += 4, s += 4, d += 4) {
      d[to->y0] = s[from->y0];
      d[to->y1] = s[from->y1];
      d[to->cb] = static_cast<uint8_t>(s[from->cb] ^ flip);
      d[to->cr] = static_cast<uint8_t>(s[from->cr] ^ flip);
    }
  }
  if (outBytes) *outBytes = bytes;
  return YMCODEC_OK;
}

int ymcodecClose(YMCODEC* codec) {
  if (!codec || !*codec) return YMCODEC_ERR_ARGUMENT;
  delete *codec;
  *codec = nullptr;
  return YMCODEC_OK;
}
