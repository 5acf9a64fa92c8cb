// Time-code type of a frame rate (the timecode.h codes).
#pragma once

#include <stdint.h>

#include "timecode.h"

namespace ymmw {

// 23.98 drop frame, 24, 25, 29.97 drop frame, 30, 50, 59.94 and 60 frames per second;
// any other rate counts as 30.
inline uint32_t tcTypeForRate(double fps) {
  struct Rate {
    double fps;
    uint32_t code;
  };
  static const Rate kRates[] = {
      {24000.0 / 1001, TC_CODE_2398_DF},   {24, TC_CODE_FILM},     {25, TC_CODE_PAL},
      {30000.0 / 1001, TC_CODE_NTSC_DF},   {30, TC_CODE_NTSC_NDF}, {50, TC_CODE_PAL_720P},
      {60000.0 / 1001, TC_CODE_5994_720P}, {60, TC_CODE_60_720P}};
  for (const Rate& r : kRates)
    if (fps > r.fps - 0.005 && fps < r.fps + 0.005) return r.code;
  return TC_CODE_NTSC_NDF;
}

}  // namespace ymmw
