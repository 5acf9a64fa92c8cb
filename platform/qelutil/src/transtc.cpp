/*
 * Moves a frame position at a fractional speed in integer arithmetic. A step turns the speed's
 * magnitude and a carried remainder into whole frames, applies the direction, and lets moveBy wrap
 * or clamp the result. Read PlayCount before stepping, since the step changes that remainder.
 */
#include "qelutil_transtc.h"

namespace {

constexpr int64_t kUnit = CQELTransTC2::kNormalSpeed;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Integer division truncates towards zero, but wrapping backwards needs the floor: -2 over 10
  // must give -1, not 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t magnitude(int32_t speed) { return speed < 0 ? -static_cast<int64_t>(speed) : speed; }

}

CQELTransTC2::~CQELTransTC2() = default;
CQELTransTC::~CQELTransTC() = default;

void CQELTransTC2::SetTC(int32_t frame) {
  m_frame = frame;
  m_fraction = 0;
}

void CQELTransTC2::SetRange(int32_t start, int32_t end) {
  m_start = start;
  m_end = end;
}

void CQELTransTC2::SetSpeed(int32_t speed) {
  if (speed == kSpeedNotGiven || speed == m_speed) return;
  m_speed = speed;
  m_fraction = 0;
}

void CQELTransTC2::SetSpeedZero() {
  m_speed = 0;
  m_fraction = 0;
}

int32_t CQELTransTC2::PlayCount() const {
  const int64_t s = magnitude(m_speed);
  if (s == 0 || s >= kUnit) return 1;
  // Rounds up: at 0.4x (26208 of 65520) the first frame takes 3 periods and carries 13104 over, so
  // the next takes 2 and carries 0.
  return static_cast<int32_t>((kUnit - m_fraction + s - 1) / s);
}

void CQELTransTC2::moveBy(int64_t frames) {
  int64_t f = static_cast<int64_t>(m_frame) + frames;
  if (HasRange()) {
    const int64_t length = static_cast<int64_t>(m_end) - m_start;
    // In the range [100, 110), 108 plus 5 wraps to 103, and 101 minus 3 wraps to 108.
    f = m_start + (f - m_start) - floorDiv(f - m_start, length) * length;
  } else if (f > INT32_MAX) {
    f = INT32_MAX;
  } else if (f < INT32_MIN) {
    f = INT32_MIN;
  }
  m_frame = static_cast<int32_t>(f);
}

CQELTransTC2& CQELTransTC2::operator++() {
  const int64_t s = magnitude(m_speed);
  if (s == 0) return *this;
  const int64_t direction = m_speed < 0 ? -1 : 1;
  if (s < kUnit) {
    // The frame was shown PlayCount() periods; what they covered beyond it carries on.
    m_fraction += PlayCount() * s - kUnit;
    moveBy(direction);
    return *this;
  }
  const int64_t covered = m_fraction + s;
  m_fraction = covered % kUnit;
  moveBy(direction * (covered / kUnit));
  return *this;
}

CQELTransTC2& CQELTransTC2::operator--() {
  const int64_t s = magnitude(m_speed);
  if (s == 0) return *this;
  const int64_t direction = m_speed < 0 ? -1 : 1;
  if (s < kUnit) {
    m_fraction = 0;
    moveBy(-direction);
    return *this;
  }
  // The exact reverse of a step: take the speed back out of the covered distance.
  const int64_t covered = m_fraction - s;
  // At 1.5x from fraction 0, -98280 floors to -2 frames and leaves 32760, from which the next ++
  // moves 2 frames and returns to 0.
  const int64_t frames = floorDiv(covered, kUnit);
  m_fraction = covered - frames * kUnit;
  moveBy(direction * frames);
  return *this;
}
