// Media files written at test time through the media-file layer: colour bars stamped
// with their frame number and a 1 kHz tone on each audio pair, at the size and rate the
// test chooses. ".mov" unless the test needs the layer's own container (".oxm").
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "mediaio.h"

namespace testmedia {

constexpr uint32_t kFourcc2vuy = MF_FOURCC('2', 'v', 'u', 'y');  // 8-bit 4:2:2
constexpr uint32_t kFourccV210 = MF_FOURCC('v', '2', '1', '0');  // 10-bit 4:2:2

// The stamp: 16 cells of six pixels across the top lines, white for a set bit, the
// lowest bit leftmost. Pictures must be at least this wide.
constexpr int kStampMinWidth = 96;

struct ClipSpec {
  uint32_t fourcc = kFourcc2vuy;
  int width = 96, height = 32;  // width a multiple of 6
  int frames = 10;
  uint32_t rate = 25, scale = 1;
  int pairs = 1;                // stereo 48 kHz pairs of tone; 0 for pictures only
  uint32_t firstLtc = 0;        // LTC of frame 0, as a frame count
  uint32_t tcType = 0;          // timecode type: a movie then starts its timecode track at firstLtc
  bool video = true;            // false: sound only (at least one pair; ".wav" or ".mov")
  bool pairLevels = false;      // each pair a steady level in place of the tone (pairLevel)
};

// Writes a new clip at path (which must not exist). Answers "" when written, else what
// went wrong.
std::string writeClip(const std::string& path, const ClipSpec& spec);

// The picture of frame n as written (before any stamp is read back).
std::vector<uint8_t> clipPicture(const ClipSpec& spec, uint32_t n);

// The frame number stamped in a picture of that layout; -1 when the cells are not clearly
// black or white (or the picture is too small).
int stampOf(const uint8_t* picture, size_t bytes, uint32_t fourcc, int width, int height);

// 48 kHz samples of frame n at rate / scale (frames share out the samples with no drift).
uint32_t samplesOfFrame(uint32_t n, uint32_t rate, uint32_t scale);

// The steady sample of pair k in a clip written with pairLevels: tells the pairs apart.
constexpr int32_t pairLevel(int k) { return (k + 1) << 24; }

// A frame record on the stack over a caller's buffer, for reads and writes that take a
// DFRAME without the frame pool.
struct StackFrame {
  alignas(DFRAME) uint8_t storage[DFRAME_RECORD_SIZE] = {};
  DFRAME* get(std::vector<uint8_t>& data) {
    DFRAME* f = reinterpret_cast<DFRAME*>(storage);
    f->pData = data.data();
    f->qwBytes = f->qwCapacity = data.size();
    return f;
  }
};

}  // namespace testmedia
