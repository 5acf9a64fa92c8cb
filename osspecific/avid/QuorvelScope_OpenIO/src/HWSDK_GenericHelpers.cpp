/*
 * Translates between the host's video format objects and the plug-in's numeric format codes, using
 * one table of 41 rows. From the host, width, rate code and sometimes scan pick a row, and a
 * 10-bit pixel value moves the code up by 41. Towards the host, the code picks the row and its
 * values are written as properties, after which the frame buffer format can settle the pixel
 * depth. A code is the position of its row, so rows must not be reordered or inserted in the
 * middle.
 */
#include "HWSDK_GenericHelpers.h"

#include <iterator>

#include "Plugin_ErrorHelper.h"

namespace {

constexpr acfSInt32 P = kHostScanProgressive;
constexpr acfSInt32 I = kHostScanInterlaced;
constexpr acfSInt32 N = kHostScan486;

// Codes 1 to 41; codes 42 to 82 use the row of code - 41.
constexpr GenericVideoFormatInfo kFormats[41] = {
    {1920, 1080, I, 25, 25, 1, true},         // 1
    {1920, 1080, P, 25, 25, 1, false},        // 2
    {1920, 1080, I, 29, 30000, 1001, true},   // 3
    {1920, 1080, P, 29, 30000, 1001, false},  // 4
    {1920, 1080, I, 30, 30, 1, true},         // 5
    {1920, 1080, P, 30, 30, 1, false},        // 6
    {1280, 720, P, 59, 60000, 1001, true},    // 7
    {1280, 720, P, 60, 60, 1, true},          // 8
    {1920, 1080, P, 23, 24000, 1001, false},  // 9
    {1920, 1080, P, 24, 24, 1, false},        // 10
    {1920, 1080, P, 29, 30000, 1001, true},   // 11
    {1920, 1080, P, 30, 30, 1, true},         // 12
    {1920, 1080, P, 25, 25, 1, true},         // 13
    {1920, 1080, P, 23, 24000, 1001, true},   // 14
    {1920, 1080, P, 24, 24, 1, true},         // 15
    {1280, 720, P, 50, 50, 1, true},          // 16
    {1920, 1080, P, 50, 50, 1, true},         // 17
    {1920, 1080, P, 59, 60000, 1001, true},   // 18
    {1920, 1080, P, 60, 60, 1, true},         // 19
    {1280, 720, P, 23, 24000, 1001, true},    // 20
    {1280, 720, P, 25, 25, 1, true},          // 21
    {720, 486, N, 29, 30000, 1001, true},     // 22
    {720, 576, I, 25, 25, 1, true},           // 23
    {720, 486, N, 23, 24000, 1001, false},    // 24
    {720, 486, N, 24, 24, 1, false},          // 25
    {3840, 2160, P, 60, 60, 1, true},         // 26
    {3840, 2160, P, 59, 60000, 1001, true},   // 27
    {3840, 2160, P, 50, 50, 1, true},         // 28
    {3840, 2160, P, 30, 30, 1, true},         // 29
    {3840, 2160, P, 29, 30000, 1001, true},   // 30
    {3840, 2160, P, 25, 25, 1, true},         // 31
    {3840, 2160, P, 24, 24, 1, true},         // 32
    {3840, 2160, P, 23, 24000, 1001, true},   // 33
    {4096, 2160, P, 60, 60, 1, true},         // 34
    {4096, 2160, P, 59, 60000, 1001, true},   // 35
    {4096, 2160, P, 50, 50, 1, true},         // 36
    {4096, 2160, P, 30, 30, 1, true},         // 37
    {4096, 2160, P, 29, 30000, 1001, true},   // 38
    {4096, 2160, P, 25, 25, 1, true},         // 39
    {4096, 2160, P, 24, 24, 1, true},         // 40
    {4096, 2160, P, 23, 24000, 1001, true},   // 41
};
// The lookup and the step from 8-bit to 10-bit codes both use this constant, so it must equal the
// number of rows.
static_assert(std::size(kFormats) == kGenericVideoFormatLast8Bit);

// A property the host cannot answer reads as unset.
acfSInt32 Read(IVideo_BasicFormat* host, acfRESULT (IVideo_BasicFormat::*getter)(acfSInt32*)) {
  // The result decides, not the value: whatever a failing getter wrote is ignored.
  acfSInt32 value = kHWSDKPropertyUnset;
  if (ACFFAILED((host->*getter)(&value))) return kHWSDKPropertyUnset;
  return value;
}

}  // namespace

const GenericVideoFormatInfo* GenericVideoFormatInfoOf(acfUInt32 code) {
  // Code 0 and codes above 82 have no row. Code 42 gives (42 - 1) % 41 = 0, the first row again,
  // and code 82 gives 40, the last.
  if (code < 1 || code > kGenericVideoFormatLast) return nullptr;
  return &kFormats[(code - 1) % kGenericVideoFormatLast8Bit];
}

bool HWSDKVideoFormatToGenericVideoFormat(IVideo_BasicFormat* host, GenericVideoFormat* out) {
  // With a null argument nothing is written; any later failure leaves the code at none.
  if (!host || !out) return false;
  *out = kGenericVideoFormatNone;
  const acfSInt32 width = Read(host, &IVideo_BasicFormat::GetWidth);
  // Widths outside the table are turned away before the other properties are read.
  if (width != 720 && width != 1280 && width != 1920 && width != 3840 && width != 4096) return false;
  const acfSInt32 rateCode = Read(host, &IVideo_BasicFormat::GetRateCode);
  // Only 1920-wide pictures come in both scans; the others are told apart by the rate.
  const bool byScan = width == 1920;
  const acfSInt32 scan = byScan ? Read(host, &IVideo_BasicFormat::GetScan) : 0;
  acfUInt32 code = 0;
  // Rows not marked as produced are passed over: progressive 1920 at rate code 25 gives code 13,
  // although row 2 has the same size, scan and rate. Height is not compared; the two 720-wide
  // heights differ in rate code, 29 for 486 lines and 25 for 576.
  for (acfUInt32 n = 1; n <= kGenericVideoFormatLast8Bit && code == 0; ++n) {
    const GenericVideoFormatInfo& row = kFormats[n - 1];
    if (row.produced && row.width == static_cast<acfUInt32>(width) && row.rateCode == rateCode &&
        (!byScan || row.scan == scan)) {
      code = n;
    }
  }
  if (code == 0) return false;
  const acfSInt32 pixel = Read(host, &IVideo_BasicFormat::GetPixelValue);
  // Format 13 becomes 13 + 41 = 54 in 10 bits. Other pixel values, even an unreadable one, leave
  // the 8-bit code.
  if (pixel == kHostPixel10Bit || pixel == kHostPixel10BitOther) code += kGenericVideoFormatLast8Bit;
  *out = static_cast<GenericVideoFormat>(code);
  return true;
}

bool HWSDKVideoFormatToGenericFormat(IVideo_BasicFormat* host, GenericFormat* out) {
  if (!host || !out) return false;
  GenericFormat format = {kGenericVideoFormatNone, kGenericFrameBufferNotSet};
  // A failure here does not end the function: the frame buffer format is still worked out and both
  // are stored, so a caller can get a partial answer together with false.
  bool ok = HWSDKVideoFormatToGenericVideoFormat(host, &format.videoFormat);
  // For other kinds the frame buffer format stays not set, which alone does not count as a
  // failure.
  if (Read(host, &IVideo_BasicFormat::GetFormatKind) == kHostFormatKindPicture) {
    const acfSInt32 pixel = Read(host, &IVideo_BasicFormat::GetPixelValue);
    if (pixel == kHostPixel8Bit) {
      format.frameBufferFormat = kGenericFrameBuffer8Bit422;
    } else if (pixel == kHostPixel10Bit || pixel == kHostPixel10BitOther) {
      format.frameBufferFormat = kGenericFrameBuffer10Bit422;
    } else {
      ok = false;
    }
  }
  *out = format;
  return ok;
}

bool GenericVideoFormatToHWSDKVideoFormat(GenericVideoFormat code, IVideo_BasicFormat* host) {
  if (!host) return false;
  // An unknown code is still written out, with sizes and rate code 0 and the scan unset; only the
  // return value tells the caller.
  const GenericVideoFormatInfo* row = GenericVideoFormatInfoOf(code);
  const acfSInt32 width = row ? static_cast<acfSInt32>(row->width) : 0;
  const acfSInt32 height = row ? static_cast<acfSInt32>(row->height) : 0;
  host->SetWidth(width);
  host->SetSecondWidth(width);
  host->SetHeight(height);
  host->SetSecondHeight(height);
  host->SetScan(row ? row->scan : kHWSDKPropertyUnset);
  host->SetProperty7(1);
  host->SetProperty6(256);
  host->SetRateCode(row ? row->rateCode : 0);
  host->SetFormatKind(kHostFormatKindPicture);
  // Set to high for each code, standard definition sizes included; GenericFormatToHWSDKVideoFormat
  // corrects it from the height afterwards.
  host->SetDefinition(kHostDefinitionHigh);
  host->SetProperty3(1);
  host->SetPixelValue(GenericVideoFormatIs10Bit(code) ? kHostPixel10Bit : kHostPixel8Bit);
  return row != nullptr;
}

bool GenericFormatToHWSDKVideoFormat(GenericFormat format, IVideo_BasicFormat* host) {
  if (!host) return false;
  host->SetFormatKind(kHWSDKPropertyUnset);
  host->SetDefinition(kHWSDKPropertyUnset);
  host->SetPixelValue(kHWSDKPropertyUnset);
  host->SetProperty3(kHWSDKPropertyUnset);
  host->SetProperty7(kHWSDKPropertyUnset);
  // With an unknown code the frame buffer format is not looked at.
  if (!GenericVideoFormatToHWSDKVideoFormat(format.videoFormat, host)) return false;
  bool ok = true;
  // The frame buffer format overrides the depth implied by the code: code 54 with an 8-bit buffer
  // ends up as 8-bit pixels.
  if (format.frameBufferFormat == kGenericFrameBuffer10Bit422 ||
      format.frameBufferFormat == kGenericFrameBuffer8Bit422) {
    host->SetFormatKind(kHostFormatKindPicture);
    host->SetProperty3(1);
    host->SetPixelValue(format.frameBufferFormat == kGenericFrameBuffer10Bit422 ? kHostPixel10Bit
                                                                                : kHostPixel8Bit);
  } else {
    // The definition below is still set, so the host object is filled in as far as possible
    // although the result is false.
    ok = false;
  }
  if (Read(host, &IVideo_BasicFormat::GetFormatKind) == kHostFormatKindPicture) {
    const acfSInt32 secondHeight = Read(host, &IVideo_BasicFormat::GetSecondHeight);
    // The limit parts 486 and 576 lines, which are standard, from 720 lines and more, which are
    // high.
    host->SetDefinition(secondHeight < 626 ? kHostDefinitionStandard : kHostDefinitionHigh);
  } else {
    ok = false;
  }
  return ok;
}

bool GenericFormatToHWSDKVideoFormat(GenericFormat format, bool halfSize, IVideo_BasicFormat* host) {
  // Must run before the halving, because the definition is taken from the second height: 1080
  // lines count as high, but their half, 540, would fall below the limit of 626.
  if (!GenericFormatToHWSDKVideoFormat(format, host)) return false;
  if (halfSize) {
    // Only the second size is halved. A 1920 by 1080 format keeps that as its first size and gets
    // 960 by 540 as its second.
    host->SetSecondWidth(Read(host, &IVideo_BasicFormat::GetSecondWidth) / 2);
    host->SetSecondHeight(Read(host, &IVideo_BasicFormat::GetSecondHeight) / 2);
  }
  host->SetProperty13(0);
  return true;
}

bool FrameRateFromGenericVideoFormat(GenericVideoFormat code, double* framesPerSecond) {
  if (!framesPerSecond) return false;
  // Dividing the row's rate by its scale gives the exact speed, 30000 / 1001 or about 29.97, where
  // the rate code holds just 29.
  if (const GenericVideoFormatInfo* row = GenericVideoFormatInfoOf(code)) {
    *framesPerSecond = static_cast<double>(row->rate) / static_cast<double>(row->scale);
  } else {
    *framesPerSecond = 30000.0 / 1001.0;
    // An unknown code still counts as success with the default rate; false is returned only for a
    // null pointer.
    Plugin_Log("Used default frame rate\n");
  }
  return true;
}
