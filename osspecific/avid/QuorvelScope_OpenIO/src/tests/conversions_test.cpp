/*
 * Checks the translation between the host's video format object and the card's numeric format
 * codes, in both directions, and the lookup of a frame rate by code. The tests fill or create a
 * fake host format, run one conversion, then compare the returned code, the properties or the log
 * of writes. Codes 42 to 82 repeat codes 1 to 41 for 10-bit pixels, so many expected numbers are
 * an 8-bit code plus 41. Failing conversions are checked as closely as good ones, because they
 * still write part of their output. The frame rate tests also install an error log, since the
 * lookup reports its default there.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "HWSDK_GenericHelpers.h"
#include "Plugin_ErrorHelper.h"
#include "openio_fakehost.h"

using namespace openio_fake;
using F = FakeVideoFormat;

namespace {

// What a property of the fake reads as until something writes it, so it also shows that a
// conversion left a property alone.
constexpr acfSInt32 kUnset = kHWSDKPropertyUnset;

// Builds a format as the host would hand it over. The height is left unset on purpose, so a
// conversion that needed it would fail here. Set does not enter the log of writes, which lets a
// later check for an empty log prove that a conversion only reads.
Ref<F> HostFormat(acfSInt32 width, acfSInt32 scan, acfSInt32 rate, acfSInt32 pixel, acfSInt32 kind = kUnset) {
  auto f = Make<F>();
  f->Set(F::kWidth, width);
  f->Set(F::kScan, scan);
  f->Set(F::kRateCode, rate);
  f->Set(F::kPixelValue, pixel);
  f->Set(F::kFormatKind, kind);
  return f;
}

// Runs each row with each pixel value. For example 1920 with scan 512 at rate 25 is code 1, and
// pixel value 1024 turns it into 1 + 41 = 42. A row with code 0 stays 0 whatever the pixel value
// is.
TEST(Conversions, HostFormatsGiveTheCodesOfTheTable) {
  struct Case {
    acfSInt32 width, scan, rate;
    acfUInt32 code;  // with pixel value 1; 0 for none
  } cases[] = {
      {720, 0, 25, 23},    {720, 0, 29, 22},     {720, 4096, 23, 0},  {720, 4096, 24, 0},
      {1280, 0, 23, 20},   {1280, 0, 25, 21},    {1280, 0, 50, 16},   {1280, 0, 59, 7},
      {1280, 0, 60, 8},    {1280, 0, 24, 0},     {1920, 256, 23, 14}, {1920, 256, 24, 15},
      {1920, 256, 25, 13}, {1920, 256, 29, 11},  {1920, 256, 30, 12}, {1920, 256, 50, 17},
      {1920, 256, 59, 18}, {1920, 256, 60, 19},  {1920, 512, 25, 1},  {1920, 512, 29, 3},
      {1920, 512, 30, 5},  {1920, 512, 24, 0},   {1920, 4096, 29, 0}, {1920, kUnset, 29, 0},
      {3840, 0, 23, 33},   {3840, 0, 24, 32},    {3840, 0, 25, 31},   {3840, 0, 29, 30},
      {3840, 0, 30, 29},   {3840, 0, 50, 28},    {3840, 0, 59, 27},   {3840, 0, 60, 26},
      {4096, 0, 23, 41},   {4096, 0, 24, 40},    {4096, 0, 25, 39},   {4096, 0, 29, 38},
      {4096, 0, 30, 37},   {4096, 0, 50, 36},    {4096, 0, 59, 35},   {4096, 0, 60, 34},
      {1000, 256, 25, 0},  {kUnset, 256, 25, 0},
  };
  // The pixel value picks the 10-bit twin for 1024 and 2; anything else keeps the code.
  struct Pixel {
    acfSInt32 value;
    // Added only when the row has a code, so a format without one never turns into 41.
    acfUInt32 add;
  } pixels[] = {{1, 0}, {1024, 41}, {2, 41}, {7, 0}, {kUnset, 0}};
  for (const Case& c : cases) {
    for (const Pixel& p : pixels) {
      SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.scan) + " " + std::to_string(c.rate) +
                   " pixel " + std::to_string(p.value));
      auto f = HostFormat(c.width, c.scan, c.rate, p.value);
      // 99 is outside the codes in use, so the check below fails if an unsuccessful conversion
      // leaves the caller's value in place instead of writing 0.
      GenericVideoFormat code = static_cast<GenericVideoFormat>(99);
      EXPECT_EQ(HWSDKVideoFormatToGenericVideoFormat(f.get(), &code), c.code != 0);
      EXPECT_EQ(code, c.code ? c.code + p.add : 0u);
      EXPECT_TRUE(f->Writes().empty());
    }
  }
}

// The scan of 512 would matter for a width of 1920, but at 720 the width and the rate decide
// alone. A missing format or a missing output is answered with false.
TEST(Conversions, TheHeightIsNeverReadAndTheScanOnlyFor1920) {
  auto f = HostFormat(720, 512, 29, 2);  // 486-line rate with an interlaced scan and no height
  GenericVideoFormat code{};
  EXPECT_TRUE(HWSDKVideoFormatToGenericVideoFormat(f.get(), &code));
  // 720 at rate 29 is code 22, and pixel value 2 adds 41.
  EXPECT_EQ(code, 63u);
  EXPECT_FALSE(HWSDKVideoFormatToGenericVideoFormat(nullptr, &code));
  EXPECT_FALSE(HWSDKVideoFormatToGenericVideoFormat(f.get(), nullptr));
}

// Writes each code into an empty host format with both bit depths and reads it back. A code that
// fails to read, or reads as another one, is collected, and the collected set is compared as a
// whole, so both a newly lost and a newly gained code break the test.
TEST(Conversions, EveryProducedCodeRoundTripsWithBothPixelValues) {
  std::set<acfUInt32> notProduced;
  for (acfUInt32 code = 1; code <= 82; ++code) {
    for (GenericFrameBufferFormat fbf : {kGenericFrameBuffer10Bit422, kGenericFrameBuffer8Bit422}) {
      SCOPED_TRACE(std::to_string(code) + " fbf " + std::to_string(fbf));
      auto f = Make<F>();
      ASSERT_TRUE(GenericFormatToHWSDKVideoFormat(GenericFormat{static_cast<GenericVideoFormat>(code), fbf},
                                                  f.get()));
      GenericFormat back{};
      if (!HWSDKVideoFormatToGenericFormat(f.get(), &back)) {
        notProduced.insert(code);
        continue;
      }
      // Reading back gives the code of the frame-buffer format's bit depth, unless the
      // host format names another code of the same picture (the produced twin).
      const acfUInt32 base = code > 41 ? code - 41 : code;
      const acfUInt32 expected = fbf == kGenericFrameBuffer10Bit422 ? base + 41 : base;
      if (back.videoFormat != expected) notProduced.insert(code);
      EXPECT_EQ(back.frameBufferFormat, fbf);
    }
  }
  // Seven 8-bit codes and the same seven plus 41: 2 and 43, 4 and 45, up to 25 and 66.
  EXPECT_EQ(notProduced, (std::set<acfUInt32>{2, 4, 6, 9, 10, 24, 25, 43, 45, 47, 50, 51, 65, 66}));
}

// Here the code is written without a frame-buffer format, so its own pixel value decides the
// depth: 45 is 4 + 41 and reads as 52, which is 11 + 41. A written code that has no counterpart
// reads as 0 and the conversion returns false.
TEST(Conversions, CodesThatAreNeverProducedReadBackAsTheirProducedTwin) {
  struct Case {
    acfUInt32 written, read;
  } cases[] = {{2, 13}, {4, 11}, {6, 12}, {9, 14}, {10, 15}, {45, 52}, {24, 0}, {25, 0}, {66, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    auto f = Make<F>();
    ASSERT_TRUE(GenericVideoFormatToHWSDKVideoFormat(static_cast<GenericVideoFormat>(c.written), f.get()));
    GenericVideoFormat code{};
    EXPECT_EQ(HWSDKVideoFormatToGenericVideoFormat(f.get(), &code), c.read != 0);
    EXPECT_EQ(code, c.read);
  }
}

// Code 64 is 23 + 41, the 10-bit form of 720 wide at rate 25. The whole sequence of writes is
// fixed, so adding, dropping or moving a write in the conversion fails here even when the final
// properties are the same.
TEST(Conversions, Code64WritesA576LinePictureInItsOrder) {
  auto f = Make<F>();
  ASSERT_TRUE(GenericFormatToHWSDKVideoFormat(
      GenericFormat{static_cast<GenericVideoFormat>(64), kGenericFrameBuffer10Bit422}, f.get()));
  EXPECT_EQ(f->Get(F::kWidth), 720);
  EXPECT_EQ(f->Get(F::kHeight), 576);
  EXPECT_EQ(f->Get(F::kSecondWidth), 720);
  EXPECT_EQ(f->Get(F::kSecondHeight), 576);
  EXPECT_EQ(f->Get(F::kScan), 512);
  EXPECT_EQ(f->Get(F::kRateCode), 25);
  EXPECT_EQ(f->Get(F::kPixelValue), 1024);
  // The log below has 8 first, from the code's picture, and then 4, chosen by the 576 lines. The
  // last write wins, so the order of the two matters.
  EXPECT_EQ(f->Get(F::kDefinition), 4);
  EXPECT_EQ(f->Get(F::kFormatKind), 2);
  EXPECT_EQ(f->Get(F::kProperty13), kUnset);  // only the halving form writes it
  const std::vector<F::Write> expected = {
      // The properties the pair rewrites are marked unset first.
      {F::kFormatKind, kUnset},
      {F::kDefinition, kUnset},
      {F::kPixelValue, kUnset},
      {F::kProperty3, kUnset},
      {F::kProperty7, kUnset},
      // The code's picture.
      {F::kWidth, 720},
      {F::kSecondWidth, 720},
      {F::kHeight, 576},
      {F::kSecondHeight, 576},
      {F::kScan, 512},
      {F::kProperty7, 1},
      {F::kProperty6, 256},
      {F::kRateCode, 25},
      {F::kFormatKind, 2},
      {F::kDefinition, 8},
      {F::kProperty3, 1},
      {F::kPixelValue, 1024},
      // The frame-buffer format's pixel value, then the definition by the height.
      {F::kFormatKind, 2},
      {F::kProperty3, 1},
      {F::kPixelValue, 1024},
      {F::kDefinition, 4}};
  EXPECT_EQ(f->Writes(), expected);

  // The 8-bit frame-buffer format replaces the code's pixel value.
  auto g = Make<F>();
  ASSERT_TRUE(GenericFormatToHWSDKVideoFormat(
      GenericFormat{static_cast<GenericVideoFormat>(64), kGenericFrameBuffer8Bit422}, g.get()));
  // Code 64 alone would leave 1024 here.
  EXPECT_EQ(g->Get(F::kPixelValue), 1);
}

// A false result does not mean that the host format is untouched. The picture of code 11 is
// written before the frame-buffer format is refused, so a caller must not go on using the object's
// former content.
TEST(Conversions, AnRGBFrameBufferFormatFailsWithThePictureWritten) {
  auto f = Make<F>();
  EXPECT_FALSE(GenericFormatToHWSDKVideoFormat(
      GenericFormat{static_cast<GenericVideoFormat>(11), kGenericFrameBufferRGB}, f.get()));
  EXPECT_EQ(f->Get(F::kWidth), 1920);
  EXPECT_EQ(f->Get(F::kHeight), 1080);
  EXPECT_EQ(f->Get(F::kScan), 256);
  EXPECT_EQ(f->Get(F::kRateCode), 29);
  // These two are still the values of code 11 itself, as the step that would replace them is not
  // reached.
  EXPECT_EQ(f->Get(F::kPixelValue), 1);
  EXPECT_EQ(f->Get(F::kDefinition), 8);
  EXPECT_FALSE(GenericFormatToHWSDKVideoFormat(
      GenericFormat{static_cast<GenericVideoFormat>(11), kGenericFrameBuffer8Bit422}, nullptr));
}

// 0 and 83 lie just outside the valid range of 1 to 82. Sizes and rate become 0 rather than
// staying unset, so a reader can't tell failure from the unset value alone.
TEST(Conversions, AnUnknownCodeWritesAnEmptyPictureAndFails) {
  for (acfUInt32 code : {0u, 83u}) {
    SCOPED_TRACE(code);
    auto f = Make<F>();
    EXPECT_FALSE(GenericVideoFormatToHWSDKVideoFormat(static_cast<GenericVideoFormat>(code), f.get()));
    EXPECT_EQ(f->Get(F::kWidth), 0);
    EXPECT_EQ(f->Get(F::kHeight), 0);
    EXPECT_EQ(f->Get(F::kScan), kUnset);
    EXPECT_EQ(f->Get(F::kRateCode), 0);
    EXPECT_EQ(f->Get(F::kPixelValue), 1);
    // The pair form stops after the picture: the definition stays as the code wrote it.
    auto g = Make<F>();
    EXPECT_FALSE(GenericFormatToHWSDKVideoFormat(
        GenericFormat{static_cast<GenericVideoFormat>(code), kGenericFrameBuffer8Bit422}, g.get()));
    EXPECT_EQ(g->Get(F::kDefinition), 8);
  }
  // Code 1 is valid, so only the missing target can cause this failure.
  EXPECT_FALSE(GenericVideoFormatToHWSDKVideoFormat(static_cast<GenericVideoFormat>(1), nullptr));
}

// The code and the frame-buffer format are worked out separately. With pixel value 7 the code 11
// is found but the call fails for want of a frame-buffer format; with width 1000 it is the other
// way round. A kind other than 2 leaves the frame-buffer format not set and still succeeds.
TEST(Conversions, TheFrameBufferFormatComesFromThePixelValueOfAPictureKind) {
  struct Case {
    acfSInt32 width, kind, pixel;
    bool ok;
    GenericFormat expected;
  } cases[] = {
      {1920, 2, 1, true, {static_cast<GenericVideoFormat>(11), kGenericFrameBuffer8Bit422}},
      {1920, 2, 1024, true, {static_cast<GenericVideoFormat>(52), kGenericFrameBuffer10Bit422}},
      {1920, 2, 2, true, {static_cast<GenericVideoFormat>(52), kGenericFrameBuffer10Bit422}},
      {1920, 2, 7, false, {static_cast<GenericVideoFormat>(11), kGenericFrameBufferNotSet}},
      {1920, 5, 1024, true, {static_cast<GenericVideoFormat>(52), kGenericFrameBufferNotSet}},
      {1000, 2, 1, false, {kGenericVideoFormatNone, kGenericFrameBuffer8Bit422}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.pixel));
    auto f = HostFormat(c.width, 256, 29, c.pixel, c.kind);
    // Preset values that differ from most expected ones, so a field left unwritten shows.
    GenericFormat out{static_cast<GenericVideoFormat>(99), kGenericFrameBuffer10Bit422};
    EXPECT_EQ(HWSDKVideoFormatToGenericFormat(f.get(), &out), c.ok);
    EXPECT_EQ(out, c.expected);
  }
  GenericFormat out{};
  EXPECT_FALSE(HWSDKVideoFormatToGenericFormat(nullptr, &out));
}

// Only the second size is halved: 1920 x 1080 gives 960 x 540, and code 63 with 720 x 486 gives
// 360 x 243. For an RGB frame buffer the call fails before the halving, which leaves the second
// size at 1920 x 1080.
TEST(Conversions, TheHalvingFormHalvesTheSecondSizeAndWritesTheFurtherValue) {
  struct Case {
    acfUInt32 code;
    GenericFrameBufferFormat fbf;
    bool half, ok;
    acfSInt32 secondWidth, secondHeight, further;
  } cases[] = {
      {1, kGenericFrameBuffer8Bit422, true, true, 960, 540, 0},
      {1, kGenericFrameBuffer8Bit422, false, true, 1920, 1080, 0},
      {63, kGenericFrameBuffer10Bit422, true, true, 360, 243, 0},
      {83, kGenericFrameBuffer8Bit422, true, false, 0, 0, kUnset},
      {1, kGenericFrameBufferRGB, true, false, 1920, 1080, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto f = Make<F>();
    EXPECT_EQ(GenericFormatToHWSDKVideoFormat(GenericFormat{static_cast<GenericVideoFormat>(c.code), c.fbf},
                                              c.half, f.get()),
              c.ok);
    EXPECT_EQ(f->Get(F::kSecondWidth), c.secondWidth);
    EXPECT_EQ(f->Get(F::kSecondHeight), c.secondHeight);
    // Success writes 0 with or without halving, while both failing rows leave the property unset.
    EXPECT_EQ(f->Get(F::kProperty13), c.further);
  }
  // The definition comes from the full height, before the halving.
  auto f = Make<F>();
  ASSERT_TRUE(GenericFormatToHWSDKVideoFormat(
      GenericFormat{static_cast<GenericVideoFormat>(1), kGenericFrameBuffer8Bit422}, true, f.get()));
  EXPECT_EQ(f->Get(F::kDefinition), 8);
}

// The error helper is reached without an object, so its log is shared by the whole process. Each
// test installs its own log and removes it in TearDown, while log_ is still alive.
class FrameRate : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitializeErrorHelper(log_.get()), ACF_OK); }
  void TearDown() override { ReleaseErrorHelper(); }
  Ref<FakeErrLog> log_ = Make<FakeErrLog>();
};

// The rates are compared exactly, so they must come from the same division, such as 30000 / 1001,
// and not from a rounded 29.97. The 10-bit codes share the rate of their twin: 66 is 25 + 41 and
// gives 24.
TEST_F(FrameRate, EveryCodeHasItsRateAndOthersTheDefaultWithALogLine) {
  struct Case {
    acfUInt32 code;
    double rate;
  } cases[] = {
      {1, 25.0},
      {3, 29.97002997002997},
      {6, 30.0},
      {7, 59.94005994005994},
      {8, 60.0},
      {9, 23.976023976023978},
      {10, 24.0},
      {16, 50.0},
      {22, 29.97002997002997},
      {24, 23.976023976023978},
      {25, 24.0},
      {66, 24.0},
      {82, 23.976023976023978},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    double rate = 0;
    EXPECT_TRUE(FrameRateFromGenericVideoFormat(static_cast<GenericVideoFormat>(c.code), &rate));
    EXPECT_EQ(rate, c.rate);
  }
  EXPECT_TRUE(log_->Messages().empty());

  for (acfUInt32 code : {0u, 83u}) {
    SCOPED_TRACE(code);
    log_->Clear();
    double rate = 0;
    // An unknown code still returns true. The log line is the only sign that the rate is the
    // default and not the code's own.
    EXPECT_TRUE(FrameRateFromGenericVideoFormat(static_cast<GenericVideoFormat>(code), &rate));
    EXPECT_EQ(rate, 30000.0 / 1001.0);
    EXPECT_EQ(log_->Messages(), std::vector<std::string>{"Used default frame rate\n"});
  }
  log_->Clear();
  // The missing output is noticed before the default is chosen, so nothing is logged even though
  // code 83 is unknown.
  EXPECT_FALSE(FrameRateFromGenericVideoFormat(static_cast<GenericVideoFormat>(83), nullptr));
  EXPECT_TRUE(log_->Messages().empty());
}

}  // namespace
