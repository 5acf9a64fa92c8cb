// Test media made with FFmpeg's encoders: pictures that carry their frame number as
// eight black or white columns in the top half and a grey level by frame in the bottom
// half (or a flat grey by frame), and a 1 kHz tone.
#pragma once

#include <stdint.h>

#include <string>

namespace testmedia {

struct MovieSpec {
  const char* encoder;  // FFmpeg encoder name; null: sound only (with tone)
  int width = 128, height = 64;
  int frames = 24;
  int rate = 25, scale = 1;
  int gop = 1;            // pictures per group (encoders that use it)
  int bframes = 0;        // B-pictures between references
  bool tone = false;      // a 48 kHz stereo 16-bit tone track
  int64_t bitRate = 0;    // 0: the encoder's choice
  const char* title = nullptr;  // the file's title tag
  const char* timecode = nullptr;  // the file's start time code tag, "hh:mm:ss:ff"
  const char* profile = nullptr;   // the encoder's profile option ("hq" for ProRes 422 HQ)
  bool flatGrey = false;           // picture k all one luma, flatLumaOf(k), chroma neutral
                                   // (planar YUV encoders)
};

// Writes the movie at path (the container from its extension). false when this FFmpeg
// build lacks the encoder or the writing fails.
bool encodeMovie(const std::string& path, const MovieSpec& spec);
// One still picture of frame `number` (the format from the extension, encoder as named).
bool encodeStill(const std::string& path, const char* encoder, int width, int height, int number);
// True when this FFmpeg build has the encoder.
bool haveEncoder(const char* encoder);
// The number carried by a '2vuy' picture; -1 when the columns are not clearly black or
// white.
int readNumber(const uint8_t* uyvy, int width, int height);
// Mean luma of the bottom half of a '2vuy' picture.
int bottomLuma(const uint8_t* uyvy, int width, int height);
// Grey level written for frame k.
int greyOf(int k);
// Luma of every pixel of a flat grey picture k, on the 8-bit scale (at the encoder's
// depth shifted up): 16 + 3k.
int flatLumaOf(int k);

}  // namespace testmedia
