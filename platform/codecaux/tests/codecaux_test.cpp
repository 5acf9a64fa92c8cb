/*
 * Checks the codec through its public calls: byte-exact conversion of a single pixel pair, the
 * error for each kind of refusal, and the separation of process-wide items from a codec's own.
 * Most conversions start from describedCodec, which opens a codec and fills in the picture
 * description that codecConvert depends on.
 */
#include "codecaux.h"

#include <gtest/gtest.h>

#include <vector>

#include "fourcc.h"

namespace {

constexpr uint32_t k2vuy = YM_FOURCC('2', 'v', 'u', 'y');
constexpr uint32_t kYuv2 = YM_FOURCC('y', 'u', 'v', '2');
constexpr uint32_t kYuvs = YM_FOURCC('y', 'u', 'v', 's');

// The first FourCC is the output and the second the source, the reverse of the order in the Case
// table. The caller closes the codec.
YMCODEC describedCodec(uint32_t fourcc, uint32_t from, uint32_t width, uint32_t height) {
  YMCODEC c = ymcodecOpen(YMCODEC_COMPRESS, fourcc, 0, -1);
  if (!c) return nullptr;
  codecSetPrivateData(c, YMCODEC_ITEM_WIDTH, width);
  codecSetPrivateData(c, YMCODEC_ITEM_HEIGHT, height);
  codecSetPrivateData(c, YMCODEC_ITEM_BITCOUNT, 16);
  codecSetPrivateData(c, YMCODEC_ITEM_COLOURSPACE, from);
  return c;
}

TEST(CodecAux, ConvertsOnePixelPairBetweenLayouts) {
  // One pixel pair: Y0 = 0x10, Cb = 0x90, Y1 = 0xEB, Cr = 0x20 (unsigned chroma).
  struct Case {
    uint32_t from, to;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {k2vuy, k2vuy, {0x90, 0x10, 0x20, 0xEB}, {0x90, 0x10, 0x20, 0xEB}},
      {k2vuy, kYuvs, {0x90, 0x10, 0x20, 0xEB}, {0x10, 0x90, 0xEB, 0x20}},
      {k2vuy, kYuv2, {0x90, 0x10, 0x20, 0xEB}, {0x10, 0x10, 0xEB, 0xA0}},
      {kYuv2, k2vuy, {0x10, 0x10, 0xEB, 0xA0}, {0x90, 0x10, 0x20, 0xEB}},
      {kYuvs, kYuv2, {0x10, 0x90, 0xEB, 0x20}, {0x10, 0x10, 0xEB, 0xA0}},
  };
  for (const Case& c : cases) {
    YMCODEC codec = describedCodec(c.to, c.from, 2, 1);
    ASSERT_NE(codec, nullptr);
    // Twice the four bytes that a 2 by 1 picture takes, filled with a marker, so that a write
    // beyond the picture shows in the fifth byte.
    std::vector<uint8_t> out(8, 0xCC);
    uint64_t bytes = 0;
    EXPECT_EQ(codecConvert(codec, c.in.data(), c.in.size(), out.data(), out.size(), &bytes), YMCODEC_OK);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), c.out) << std::hex << c.from << " -> " << c.to;
    EXPECT_EQ(out[4], 0xCC) << "nothing written past the picture";
    EXPECT_EQ(ymcodecClose(&codec), YMCODEC_OK);
    EXPECT_EQ(codec, nullptr);
  }
}

TEST(CodecAux, RefusesWhatItCannotProduceOrHold) {
  EXPECT_EQ(ymcodecOpen(YMCODEC_COMPRESS, YM_FOURCC('a', 'v', 'c', '1'), 0, -1), nullptr);
  EXPECT_EQ(ymcodecOpen(7, k2vuy, 0, -1), nullptr);

  std::vector<uint8_t> in(16), out(16);
  // Starts non-zero to show that a failing conversion still resets the count.
  uint64_t bytes = 99;
  YMCODEC codec = ymcodecOpen(YMCODEC_COMPRESS, k2vuy, 0, -1);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codecConvert(codec, in.data(), in.size(), out.data(), out.size(), &bytes), YMCODEC_ERR_FORMAT)
      << "no picture description yet";
  EXPECT_EQ(bytes, 0u);
  ymcodecClose(&codec);

  // The size is valid here, 4 by 2, so the refusal can only come from the source FourCC, which has
  // no entry in the layout table.
  codec = describedCodec(k2vuy, YM_FOURCC('v', '2', '1', '0'), 4, 2);
  EXPECT_EQ(codecConvert(codec, in.data(), in.size(), out.data(), out.size(), &bytes), YMCODEC_ERR_FORMAT);
  ymcodecClose(&codec);

  codec = describedCodec(k2vuy, kYuvs, 4, 2);  // 16 bytes a picture
  EXPECT_EQ(codecOutputBytes(codec), 16u);
  // One byte short on either side tells the two errors apart: short input is an argument error,
  // short output room has its own code.
  EXPECT_EQ(codecConvert(codec, in.data(), 15, out.data(), out.size(), &bytes), YMCODEC_ERR_ARGUMENT);
  EXPECT_EQ(codecConvert(codec, in.data(), in.size(), out.data(), 15, &bytes), YMCODEC_ERR_SMALL);
  EXPECT_EQ(codecConvert(codec, in.data(), in.size(), out.data(), out.size(), &bytes), YMCODEC_OK);
  // Items run from 0 to 7, so 8 is the first index refused.
  EXPECT_EQ(codecSetPrivateData(codec, 8, 1), YMCODEC_ERR_ARGUMENT);
  ymcodecClose(&codec);
  EXPECT_EQ(ymcodecClose(&codec), YMCODEC_ERR_ARGUMENT);
}

TEST(CodecAux, ProcessItemsAreKeptApartFromACodecsOwn) {
  YMCODEC codec = ymcodecOpen(YMCODEC_COMPRESS, k2vuy, 0, -1);
  ASSERT_EQ(codecSetPrivateData(nullptr, YMCODEC_ITEM_TIMEOUT, 6000), YMCODEC_OK);
  uint32_t value = 1;
  EXPECT_EQ(codecGetPrivateData(nullptr, YMCODEC_ITEM_TIMEOUT, &value), YMCODEC_OK);
  EXPECT_EQ(value, 6000u);
  // value still holds 6000 from the process-wide read, so getting 0 proves that the codec's own
  // untouched item was read.
  EXPECT_EQ(codecGetPrivateData(codec, YMCODEC_ITEM_TIMEOUT, &value), YMCODEC_OK);
  EXPECT_EQ(value, 0u);
  ymcodecClose(&codec);
}

TEST(CodecAux, OurRgbIsUncompressedThirtyTwoBit) {
  QELVIDEO v{};
  v.bmi.biBitCount = 32;
  EXPECT_TRUE(vidIsOurRGB(&v));
  // The bit count stays at 32, so only the compression word can turn the answer to false.
  v.bmi.biCompression = k2vuy;
  EXPECT_FALSE(vidIsOurRGB(&v));
  EXPECT_FALSE(vidIsOurRGB(nullptr));
}

}  // namespace
