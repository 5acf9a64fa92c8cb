/*
 * Generates test clips and reads their frame numbers back from the pixels. writeClip checks the
 * spec, opens a new file, has describe declare the formats, then writes picture and sound frame by
 * frame before closing. Pictures come from clipPicture, which draws bars and overwrites the top
 * lines with a 16-bit number; stampOf is the inverse, so both must agree on cell size, stamp
 * height and luma levels. A running sample count keeps the tone continuous across frames.
 */
#include "mediafixture.h"

#include <string.h>

#include "colourbars.h"
#include "hwboard.h"
#include "mediaio.h"

namespace testmedia {

namespace {

constexpr int kCells = 16;
// Six pixels fill exactly one 16-byte v210 group, so a cell can be written without touching its
// neighbours; 16 cells of 6 make the 96-pixel minimum width.
constexpr int kCellPixels = 6;

int stampLines(int height) { return height < 8 ? height : 8; }

// Bars in 8-bit 4:2:2: the 10-bit bars with the two low bits dropped.
std::vector<uint8_t> barsUyvy(int width, int height) {
  const std::vector<uint8_t> v210 = MakeBarsV210(width, height);
  const size_t row = V210RowBytes(width);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = v210.data() + row * y;
    uint8_t* dst = out.data() + static_cast<size_t>(width) * 2 * y;
    // Six pixels (12 samples Cb Y Cr Y ...) in four words of three samples each.
    for (int g = 0; g < width / 6; ++g) {
      for (int k = 0; k < 12; ++k) {
        uint32_t w;
        memcpy(&w, src + g * 16 + (k / 3) * 4, 4);
        // Sample k sits at bit 10 * (k % 3) of its word: k = 4 is word 1, shift 10. A white luma
        // of 721 becomes 721 >> 2 = 180.
        dst[g * 12 + k] = static_cast<uint8_t>(((w >> (10 * (k % 3))) & 0x3FF) >> 2);
      }
    }
  }
  return out;
}

void stampUyvy(std::vector<uint8_t>& p, int width, int height, uint32_t n) {
  for (int y = 0; y < stampLines(height); ++y)
    for (int c = 0; c < kCells; ++c) {
      uint8_t* cell = p.data() + static_cast<size_t>(width) * 2 * y + c * kCellPixels * 2;
      const uint8_t luma = (n >> c) & 1 ? 235 : 16;
      for (int i = 0; i < kCellPixels * 2; i += 2) {
        cell[i] = 128;
        cell[i + 1] = luma;
      }
    }
}

void stampV210(std::vector<uint8_t>& p, int width, int height, uint32_t n) {
  const size_t row = V210RowBytes(width);
  for (int y = 0; y < stampLines(height); ++y)
    for (int c = 0; c < kCells; ++c) {
      const uint32_t l = (n >> c) & 1 ? 940 : 64;
      // In v210 order the words hold Cb Y Cr, Y Cb Y, Cr Y Cb and Y Cr Y; with both chromas at the
      // neutral 512 only two patterns are needed.
      const uint32_t words[4] = {512 | l << 10 | 512u << 20, l | 512u << 10 | l << 20,
                                 512 | l << 10 | 512u << 20, l | 512u << 10 | l << 20};
      memcpy(p.data() + row * y + c * 16, words, sizeof words);
    }
}

// Luma of pixel x on line y; -1 out of the picture.
int lumaAt(const uint8_t* p, size_t bytes, uint32_t fourcc, int width, int x, int y) {
  if (fourcc == kFourcc2vuy) {
    const size_t at = static_cast<size_t>(width) * 2 * y + x * 2 + 1;
    // Scaled to 10 bits so one pair of thresholds serves both layouts: 235 becomes 940 and 16
    // becomes 64, the v210 stamp levels.
    return at < bytes ? p[at] << 2 : -1;
  }
  const size_t at = V210RowBytes(width) * y + (x / 6) * 16;
  if (at + 16 > bytes) return -1;
  static const int kWord[6] = {0, 1, 1, 2, 3, 3}, kShift[6] = {10, 0, 20, 10, 0, 20};
  uint32_t w;
  memcpy(&w, p + at + kWord[x % 6] * 4, 4);
  return static_cast<int>((w >> kShift[x % 6]) & 0x3FF);
}


std::string describe(MFHANDLE& f, const ClipSpec& spec) {
  QELGENERAL g{spec.scale, spec.rate, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biSize = 40;
  v.bmi.biWidth = spec.width;
  v.bmi.biHeight = spec.height;
  v.bmi.biCompression = v.fourcc = spec.fourcc;
  v.scale = spec.scale;
  v.rate = spec.rate;
  QELTCINFO tc{};
  tc.ltcType = tc.vitcType = tc.fileTcType = spec.tcType;
  if (!spec.video) {
    if (mfSetFileInfo(&f, 0, &g, nullptr, nullptr, nullptr) != MF_OK) return "the description was refused";
  } else if (mfSetFileInfo(&f, 1, &g, &v, nullptr, &tc) != MF_OK) {
    return "the video description was refused";
  }
  if (spec.pairs == 0) return "";
  QELAUDIO a{};
  a.wfx.wFormatTag = 1;
  a.wfx.nChannels = static_cast<uint16_t>(2 * spec.pairs);
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 32;
  a.wfx.nBlockAlign = static_cast<uint16_t>(8 * spec.pairs);
  // Two bits for each pair, so 2 pairs give 15. Sixteen pairs are handled apart because shifting a
  // 32-bit value by 32 is undefined.
  const uint32_t mask = spec.pairs >= 16 ? 0xFFFFFFFFu : (1u << (2 * spec.pairs)) - 1;
  if (mfSetFileInfo(&f, mask, nullptr, nullptr, &a, nullptr) != MF_OK) return "the audio description was refused";
  return "";
}

}  // namespace

uint32_t samplesOfFrame(uint32_t n, uint32_t rate, uint32_t scale) {
  if (rate == 0) return 0;
  // The difference of two rounded-down running totals, so the lost fractions never add up. At
  // 30000/1001 the totals run 1601, 3203, 4804, giving frames of 1601, 1602 and 1601 samples.
  return static_cast<uint32_t>(uint64_t(n + 1) * 48000 * scale / rate - uint64_t(n) * 48000 * scale / rate);
}

std::vector<uint8_t> clipPicture(const ClipSpec& spec, uint32_t n) {
  if (spec.fourcc == kFourccV210) {
    std::vector<uint8_t> p = MakeBarsV210(spec.width, spec.height);
    stampV210(p, spec.width, spec.height, n);
    return p;
  }
  std::vector<uint8_t> p = barsUyvy(spec.width, spec.height);
  stampUyvy(p, spec.width, spec.height, n);
  return p;
}

int stampOf(const uint8_t* picture, size_t bytes, uint32_t fourcc, int width, int height) {
  if (!picture || width < kStampMinWidth || height < 1) return -1;
  if (fourcc != kFourcc2vuy && fourcc != kFourccV210) return -1;
  int n = 0;
  for (int c = 0; c < kCells; ++c) {
    const int l = lumaAt(picture, bytes, fourcc, width, c * kCellPixels + 3, stampLines(height) / 2);
    if (l < 0) return -1;
    // Above 800 is a set bit and up to 160 a clear one; a luma between them, such as grey at 512,
    // rejects the whole picture.
    if (l > 800)
      n |= 1 << c;
    else if (l > 160)
      return -1;
  }
  return n;
}

std::string writeClip(const std::string& path, const ClipSpec& spec) {
  if ((spec.video ? spec.width < kStampMinWidth || spec.width % 6 || spec.height < 1 : spec.pairs < 1) ||
      spec.frames < 0 || spec.pairs < 0 || spec.pairs > 16 || spec.rate == 0 || spec.scale == 0)
    return "a clip the fixture cannot stamp";
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, 0);
  if (!f) return "cannot create " + path;
  std::string error = describe(f, spec);
  uint64_t sample = 0;
  for (int n = 0; error.empty() && n < spec.frames; ++n) {
    if (spec.video) {
      std::vector<uint8_t> pic = clipPicture(spec, static_cast<uint32_t>(n));
      // The record only points at pic's bytes, so pic must stay alive and unresized until the
      // write returns.
      StackFrame rec;
      DFRAME* d = rec.get(pic);
      FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(d->info);
      info->frame = static_cast<uint32_t>(n);
      info->ltc = spec.firstLtc + static_cast<uint32_t>(n);
      if (mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 1, 1, d, nullptr, 0) != MF_OK) {
        error = "picture " + std::to_string(n) + " was not written";
        break;
      }
    }
    const uint32_t samples = samplesOfFrame(static_cast<uint32_t>(n), spec.rate, spec.scale);
    for (int k = 0; k < spec.pairs; ++k) {
      std::vector<uint8_t> pcm = MakeTone(sample, static_cast<int>(samples));
      if (spec.pairLevels) {
        const int32_t level = pairLevel(k);
        for (size_t i = 0; i + 4 <= pcm.size(); i += 4) memcpy(pcm.data() + i, &level, 4);
      }
      StackFrame arec;
      if (mfWriteFrameUnc(&f, 0xFFFFFFFF, 1, 3u << (2 * k), 0, arec.get(pcm), nullptr, 0) != MF_OK) {
        // Leaves only the pair loop; the frame loop then stops on its error.empty() test.
        error = "the sound of frame " + std::to_string(n) + " was not written";
        break;
      }
    }
    sample += samples;
  }
  // Runs after a failed write too, so the file is still closed; the earlier error is the one
  // reported.
  if (mfClose(&f) != MF_OK && error.empty()) error = "closing " + path + " failed";
  return error;
}

}  // namespace testmedia
