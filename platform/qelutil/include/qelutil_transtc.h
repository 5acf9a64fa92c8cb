// Transport counter: a channel's play position inside a range of frames, stepped at a
// signed speed (0xFFF0 = normal forward speed).
//
// One step (`++`) is one frame handed to the player. At normal speed or faster a step
// moves by the whole frames the speed covers, keeping the fraction for the next step
// (1.5x steps 1, 2, 1, 2). Slower than normal a step moves one frame and `PlayCount()`
// tells how many frame periods that frame is shown (0.5x: 2 each; 0.4x: 3, 2, 3, 2), so
// that a slow play needs no copies of a frame. At speed 0 a step stays put.
//
// With a range set (end above start; end is the first frame after it) a step that leaves
// the range wraps into it; without one the frame moves freely. SetTC takes the frame as
// given: the caller holds it inside the range where it must.
#pragma once

#include <stdint.h>

#ifdef __cplusplus

#include "ymtypes.h"

class YM_EXPORT CQELTransTC2 {
 public:
  static constexpr int32_t kNormalSpeed = 0xFFF0;
  static constexpr int32_t kSpeedNotGiven = 0x7FFFFFFF;

  CQELTransTC2() = default;
  virtual ~CQELTransTC2();

  // Sets the current frame; the fraction of a frame carried between steps is dropped.
  void SetTC(int32_t frame);
  // Sets the range [start, end); an end at or below start (or -1) clears it.
  void SetRange(int32_t start, int32_t end);
  // Sets the speed; kSpeedNotGiven leaves it as it is. A change of speed drops the
  // carried fraction.
  void SetSpeed(int32_t speed);
  void SetSpeedZero();

  // One step in the direction of the speed; `--` one step against it.
  CQELTransTC2& operator++();
  CQELTransTC2& operator--();
  CQELTransTC2& operator++(int) { return ++*this; }
  CQELTransTC2& operator--(int) { return --*this; }

  // Frame periods the current frame is shown: 1 at speed 0 and at normal speed or faster,
  // else the periods that the speed takes to cover the rest of this frame.
  int32_t PlayCount() const;

  int32_t GetTC() const { return m_frame; }
  int32_t RangeStart() const { return m_start; }
  int32_t RangeEnd() const { return m_end; }
  int32_t Speed() const { return m_speed; }
  bool HasRange() const { return m_end > m_start; }

 private:
  void moveBy(int64_t frames);

  int32_t m_frame = 0;
  int32_t m_start = 0;
  int32_t m_end = -1;
  int32_t m_speed = kNormalSpeed;
  // The part of a frame already covered, in speed units (0 to kNormalSpeed - 1).
  int64_t m_fraction = 0;
};

// The counter object a channel owns; its loaders and queue walk take it as CQELTransTC2.
class YM_EXPORT CQELTransTC : public CQELTransTC2 {
 public:
  CQELTransTC() = default;
  ~CQELTransTC() override;
};

#endif
