// Audio scopes of one channel pair: goniometer, phase, histogram and waveform images.
#include <math.h>

#include <algorithm>

#include "hwb_scope.h"

namespace hwb {
namespace {

// Sample with what cannot be shown (NaN, beyond full scale) brought into range.
float clean(float v) {
  if (!(v == v)) return 0.0f;
  return std::max(-1.0f, std::min(1.0f, v));
}

// Counts the hits of a pixel in the image itself (saturating) and notes each pixel once,
// so that only the lit pixels, never the whole image, are turned into brightness.
void plotPixel(std::vector<uint16_t>& counts, std::vector<size_t>& lit, uint32_t w, uint32_t h, long x, long y) {
  if (x < 0 || y < 0 || x >= static_cast<long>(w) || y >= static_cast<long>(h)) return;
  const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
  if (counts[i] == 0) lit.push_back(i);
  if (counts[i] < UINT16_MAX) ++counts[i];
}

}  // namespace

void extractPair(const Frame& frame, uint32_t pair, std::vector<float>& left, std::vector<float>& right) {
  left.clear();
  right.clear();
  const uint32_t chans = frame.channels;
  if (chans == 0 || 2ull * pair + 1 >= chans) return;
  const size_t n = frame.audio.size() / chans;
  left.resize(n);
  right.resize(n);
  for (size_t i = 0; i < n; ++i) {
    left[i] = frame.audio[i * chans + 2 * pair];
    right[i] = frame.audio[i * chans + 2 * pair + 1];
  }
}

double correlation(const float* left, const float* right, size_t n) {
  double lr = 0, ll = 0, rr = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = clean(left[i]), b = clean(right[i]);
    lr += a * b;
    ll += a * a;
    rr += b * b;
  }
  if (ll <= 1e-12 || rr <= 1e-12) return 0.0;
  return std::max(-1.0, std::min(1.0, lr / std::sqrt(ll * rr)));
}

GonioSquare gonioSquare(uint32_t w, uint32_t h) {
  const double half = 0.45 * std::min(w, h);
  return {w / 2.0, h / 2.0, half, half};
}

GonioSquare gonioSquareIn(uint32_t w, uint32_t h, uint32_t tileW, uint32_t tileH) {
  if (tileW == 0 || tileH == 0) return gonioSquare(w, h);
  const GonioSquare t = gonioSquare(tileW, tileH);
  const double sx = static_cast<double>(w) / tileW, sy = static_cast<double>(h) / tileH;
  return {t.cx * sx, t.cy * sy, t.hx * sx, t.hy * sy};
}

GonioMode gonioMode(uint32_t flags) {
  if (flags & 0x4000000u) return kGonioPolar;
  if (flags & 0x2000000u) return kGonioLissajous;
  if (flags & 0x1000000u) return kGonioXY;
  return kGonioMidSide;
}

void gonioPoint(GonioMode mode, float left, float right, double& x, double& y) {
  const double l = clean(left), r = clean(right);
  switch (mode) {
    case kGonioXY:
    case kGonioLissajous:
      x = l;
      y = r;
      return;
    case kGonioPolar: {
      // Side to the right, mid up, folded into the upper half; the base line is the bottom.
      double s = (r - l) / 2.0, m = (l + r) / 2.0;
      if (m < 0) {
        s = -s;
        m = -m;
      }
      const double len = std::sqrt(s * s + m * m);
      const double radius = std::min(1.0, len * std::sqrt(2.0));
      const double angle = len > 0 ? atan2(m, s) : M_PI / 2;
      x = radius * cos(angle);
      y = 2.0 * radius * sin(angle) - 1.0;
      return;
    }
    default:
      x = (r - l) / 2.0;
      y = (l + r) / 2.0;
      return;
  }
}

void renderGoniometer(const float* left, const float* right, size_t n, GonioMode mode, uint32_t w, uint32_t h,
                      uint32_t intensity, std::vector<uint16_t>& out, uint32_t tileW, uint32_t tileH) {
  out.assign(static_cast<size_t>(w) * h, 0);
  if (w == 0 || h == 0 || n == 0) return;
  std::vector<size_t> lit;
  const GonioSquare sq = gonioSquareIn(w, h, tileW, tileH);
  auto px = [&](double x) { return std::lround(sq.cx + x * sq.hx); };
  auto py = [&](double y) { return std::lround(sq.cy - y * sq.hy); };
  long lastX = 0, lastY = 0;
  for (size_t i = 0; i < n; ++i) {
    double x, y;
    gonioPoint(mode, left[i], right[i], x, y);
    const long ix = px(x), iy = py(y);
    if (mode == kGonioLissajous && i > 0) {
      // Join the samples: one pixel per step of the longer axis.
      const long steps = std::max(std::labs(ix - lastX), std::labs(iy - lastY));
      for (long k = 1; k <= steps; ++k)
        plotPixel(out, lit, w, h, lastX + (ix - lastX) * k / steps, lastY + (iy - lastY) * k / steps);
      if (steps == 0) plotPixel(out, lit, w, h, ix, iy);
    } else {
      plotPixel(out, lit, w, h, ix, iy);
    }
    lastX = ix;
    lastY = iy;
  }
  // A point lit by a fiftieth of the frame's samples is full at the middle setting.
  const Brightness bright(std::max<double>(1.0, n / 50.0), intensity);
  for (size_t i : lit) out[i] = bright(out[i]);
}

uint32_t phaseColumn(double c, uint32_t w) {
  if (w == 0) return 0;
  // -1 and +1 stand in from the edges: a mono or an inverted pair's history (a line at
  // +1 or -1) shows beside the scale line and the tile's edge rather than under them.
  const uint32_t margin = std::min<uint32_t>(w / 4, std::max<uint32_t>(12, w / 20));
  const double v = (std::max(-1.0, std::min(1.0, c)) + 1.0) / 2.0;
  const uint32_t span = w - 1 - 2 * margin;
  return std::min<uint32_t>(w - 1, margin + static_cast<uint32_t>(std::lround(v * span)));
}

void renderPhase(const std::vector<double>& history, uint32_t w, uint32_t h, std::vector<uint16_t>& out) {
  out.assign(static_cast<size_t>(w) * h, 0);
  if (w == 0 || h == 0 || history.empty()) return;
  auto column = [&](double c) { return phaseColumn(c, w); };
  const uint32_t band = std::max<uint32_t>(1, h / 8), centre = column(0.0), now = column(history.front());
  for (uint32_t y = 0; y < band; ++y)
    for (uint32_t x = std::min(centre, now); x <= std::max(centre, now); ++x) out[static_cast<size_t>(y) * w + x] = 65535;
  // The history: one row per kept value, three pixels wide so that it shows at the
  // edges too; the rows beyond it dark.
  for (uint32_t y = band; y < h; ++y) {
    const size_t k = y - band;
    if (k >= history.size()) break;
    const uint32_t c = column(history[k]);
    for (uint32_t x = c > 0 ? c - 1 : 0; x <= std::min(w - 1, c + 1); ++x) out[static_cast<size_t>(y) * w + x] = 49152;
  }
}

uint32_t audioHistBin(float sample, uint32_t bins, uint32_t flags) {
  const uint32_t half = bins / 2;
  if (half == 0) return 0;
  const float v = clean(sample);
  if (flags & kAudioHistLinear)
    return std::min(bins - 1, static_cast<uint32_t>((v + 1.0) / 2.0 * bins));
  const double a = std::fabs(v);
  double pos = 0.0;  // 0 at -range dBFS and below, 1 at full scale
  if (a > 0) pos = std::max(0.0, std::min(1.0, (20.0 * log10(a) + kAudioHistRange) / kAudioHistRange));
  const uint32_t k = std::min(half - 1, static_cast<uint32_t>(pos * half));
  return v < 0 ? half - 1 - k : half + k;
}

void audioHistogram(const float* left, const float* right, size_t n, uint32_t bins, std::vector<uint32_t>& out,
                    uint32_t flags) {
  out.assign(bins, 0);
  if (bins < 2) return;
  for (size_t i = 0; i < n; ++i) {
    ++out[audioHistBin(left[i], bins, flags)];
    ++out[audioHistBin(right[i], bins, flags)];
  }
}

double audioHistHeight(uint32_t count, uint32_t peak, uint32_t flags) {
  if (peak == 0) return 0.0;
  const double c = std::min(count, peak), p = peak;
  if (flags & 0x1000000u) return std::sqrt(c / p);
  if (flags & 0x2000000u) return std::cbrt(c / p);
  if (flags & 0x4000000u) return std::log1p(c) / std::log1p(p);
  if (flags & 0x8000000u) return 1.0 - std::log1p(p - c) / std::log1p(p);
  return c / p;
}

void renderAudioHistogram(const std::vector<uint32_t>& bins, uint32_t w, uint32_t h, std::vector<uint16_t>& out,
                          uint32_t flags) {
  out.assign(static_cast<size_t>(w) * h, 0);
  if (w == 0 || h == 0 || bins.empty()) return;
  const uint32_t peak = *std::max_element(bins.begin(), bins.end());
  if (peak == 0) return;
  for (uint32_t x = 0; x < w; ++x) {
    const uint32_t count = bins[static_cast<size_t>(x) * bins.size() / w];
    const uint32_t bar = std::min(h, static_cast<uint32_t>(std::lround(audioHistHeight(count, peak, flags) * h)));
    for (uint32_t y = h - bar; y < h; ++y) out[static_cast<size_t>(y) * w + x] = 65535;
  }
}

double audioWaveRow(uint32_t h, bool right, double v) {
  const uint32_t halfH = h / 2;
  const double amp = halfH > 0 ? (halfH - 1) / 2.0 : 0.0;
  return (right ? halfH : 0) + amp - std::max(-1.0, std::min(1.0, v)) * amp;
}

void renderAudioWave(const float* left, const float* right, size_t n, uint32_t w, uint32_t h,
                     std::vector<uint16_t>& out) {
  out.assign(static_cast<size_t>(w) * h, 0);
  if (w == 0 || h < 2 || n == 0) return;
  auto trace = [&](const float* s, bool second) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t a = static_cast<size_t>(x) * n / w, b = std::max(a + 1, static_cast<size_t>(x + 1) * n / w);
      float lo = 1.0f, hi = -1.0f;
      for (size_t i = a; i < b && i < n; ++i) {
        lo = std::min(lo, clean(s[i]));
        hi = std::max(hi, clean(s[i]));
      }
      const uint32_t y0 = static_cast<uint32_t>(std::lround(audioWaveRow(h, second, hi)));
      const uint32_t y1 = static_cast<uint32_t>(std::lround(audioWaveRow(h, second, lo)));
      for (uint32_t y = y0; y <= y1; ++y) out[static_cast<size_t>(y) * w + x] = 65535;
    }
  };
  trace(left, false);
  trace(right, true);
}

}  // namespace hwb
