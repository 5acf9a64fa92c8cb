// Generated test media: colour bars and a tone, made at test time by every host stand-in,
// fixture and benchmark that needs a known picture or sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testmedia {

// Bytes per line of 10-bit 4:2:2 packed six pixels in 16 bytes, lines padded to 48 pixels.
size_t V210RowBytes(int width);

// 75% colour bars, eight bars across, BT.709 limited range.
//  v210: 4:2:2, four little-endian words per six pixels.
//  R10k: one big-endian word per pixel, R in bits 31-22, G 21-12, B 11-2.
std::vector<uint8_t> MakeBarsV210(int width, int height);
std::vector<uint8_t> MakeBarsR10k(int width, int height);

// Stereo 32-bit tone, 1 kHz at -20 dBFS, continuing from sample firstSample.
std::vector<uint8_t> MakeTone(uint64_t firstSample, int samples);

}  // namespace testmedia
