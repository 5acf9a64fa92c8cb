/*
 * Keeps samples per video frame as an integer fraction and walks a position along it. SetModeAudio
 * picks the fraction and clears the running state, so it comes before any placing. Step and
 * PlaceAt share position and remainder, so either can carry on from the other.
 */
#include "frameclock.h"

#include <numeric>

namespace {

using u128 = unsigned __int128;

// The branch fraction for the 29.97 (base 30) and 23.976 (base 24) families: the sample
// rate times 1001/1000, over base, 10 * base or 100 * base, whichever keeps it whole.
void ntscFraction(uint64_t sampleRate, uint64_t base, uint64_t& num, uint64_t& den) {
  // At 48,000 Hz and base 30, l is 4,804,800, so the result is 48048/30, or 1601.6 samples; 44,100
  // Hz gives 441441/300.
  const uint64_t a = sampleRate * 1001;
  const uint64_t l = a / 10;
  if (l % 100 == 0) {
    num = a / 1000;
    den = base;
  } else if (l % 10 == 0) {
    num = a / 100;
    den = base * 10;
  } else {
    num = l;
    den = base * 100;
  }
}

}  // namespace

void CFrameClock::SetModeAudio(unsigned sampleRate, unsigned rate, unsigned scale) {
  m_position = 0;
  m_remainder = 0;
  m_step = 0;
  if (rate == 0 || scale == 0) {
    rate = 30000;
    scale = 1001;
  }
  const uint64_t sr = sampleRate;
  const unsigned f = rate / scale;
  uint64_t num = 0;
  uint64_t den = 1;
  // Integer division turns 30000/1001 into 29; any rate whose whole part is 28 or 29 is timed as
  // 29.97.
  if (f == 28 || f == 29) {
    ntscFraction(sr, 30, num, den);
    m_numerator = num;
    m_denominator = den;
    return;
  }
  if (f == 23) {
    ntscFraction(sr, 24, num, den);
    m_numerator = num;
    m_denominator = den;
    return;
  }
  if (rate <= 100) {
    const uint64_t a = sr / rate;
    if (a % 100 == 0 && scale % 100 == 0) {
      num = a / 100;
      den = scale / 100;
    } else if (a % 10 == 0 && scale % 10 == 0) {
      num = a / 10;
      den = scale / 10;
    } else {
      num = a;
      den = scale;
    }
  } else {
    const uint64_t a = uint64_t(scale) * (sr / 100);
    const uint64_t c = rate / 100;
    if (a % 100 == 0 && c % 100 == 0) {
      num = a / 100;
      den = rate / 10000;
    } else if (a % 10 == 0 && c % 10 == 0) {
      num = a / 10;
      den = rate / 1000;
    } else {
      num = a;
      den = c;
    }
  }
  // The short forms above truncate for rates such as 44,100 Hz at 24/1; where they are not
  // exact, the exact fraction keeps audio from drifting against video.
  if (den == 0 || u128(num) * rate != u128(sr) * scale * den) {
    // For 44,100 Hz at 24/1 the short form gives 1837, but 1837 * 24 is 44,088, so this yields
    // 3675/2.
    const uint64_t exactNum = sr * scale;
    const uint64_t g = std::gcd(exactNum, uint64_t(rate));
    num = exactNum / g;
    den = rate / g;
  }
  m_numerator = num;
  m_denominator = den;
}

uint64_t CFrameClock::Step() {
  if (m_denominator == 0) return m_step = 0;
  // With 48048/30 from a cleared clock, t runs 18, 36, 24, 42, 30 and the counts are 1601, 1602,
  // 1601, 1602, 1602.
  const uint64_t t = m_numerator % m_denominator + m_remainder;
  m_step = m_numerator / m_denominator + t / m_denominator;
  m_remainder = t % m_denominator;
  m_position += m_step;
  return m_step;
}

void CFrameClock::PlaceAt(uint64_t n) {
  if (m_denominator == 0) {
    m_position = m_remainder = 0;
    return;
  }
  // The product can exceed 64 bits. The result equals n Steps from a cleared clock, but m_step
  // stays as it was.
  const u128 total = u128(n) * m_numerator;
  m_position = uint64_t(total / m_denominator);
  m_remainder = uint64_t(total % m_denominator);
}
