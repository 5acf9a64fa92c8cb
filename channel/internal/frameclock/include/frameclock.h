// CFrameClock: turns a per-frame count that is not a whole number (audio samples per
// video frame at 29.97 fps, say) into whole counts whose running sum never drifts. The
// quantity is kept as an exact fraction and the remainder is carried from frame to frame.
//
// Users read and write the fields directly; Step and PlaceAt are the two moves every user
// makes. Shared by the internal media channel and the preview engine.
#pragma once

#include <stdint.h>

class CFrameClock {
 public:
  // Field order is part of the interface: callers hand the record around as five words.
  uint64_t m_position = 0;   // running total up to the current frame
  uint64_t m_remainder = 0;  // carried remainder, 0 to m_denominator - 1
  uint64_t m_denominator = 30;
  uint64_t m_numerator = 1001;
  uint64_t m_step = 0;  // count of the current frame

  // Audio samples per frame for a video rate of rate/scale frames per second. Clears the
  // position, remainder and step. A zero rate or scale counts as 30000/1001.
  void SetModeAudio(unsigned sampleRate, unsigned rate, unsigned scale);

  // Advances one frame: sets m_step to this frame's count and adds it to m_position.
  uint64_t Step();

  // Places the clock at frame n: m_position = n * numerator / denominator, the rest of that
  // division in m_remainder.
  void PlaceAt(uint64_t n);
};
