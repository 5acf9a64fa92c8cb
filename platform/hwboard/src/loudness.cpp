/*
 * Measures loudness with a set of libebur128 meters, one per channel pair, the first of which can
 * widen to a surround group. feed cuts each meter's channels out of the interleaved input, and
 * value reads the kind of loudness that configure chose. A reset or a new layout rebuilds the
 * meters, which drops their history.
 */
#include <ebur128.h>
#include <math.h>

#include "hwb_internal.h"

namespace hwb {

Loudness::Loudness(uint32_t sampleRate) : rate_(sampleRate) {
  build();
}

Loudness::~Loudness() {
  destroy();
}

namespace {
ebur128_state* meter(void* p) {
  return static_cast<ebur128_state*>(p);
}
}  // namespace

void Loudness::destroy() {
  for (auto& m : meters_)
    if (m) {
      ebur128_state* st = meter(m);
      ebur128_destroy(&st);
      m = nullptr;
    }
}

void Loudness::build() {
  destroy();
  for (uint32_t g = 0; g < kMeters; ++g) {
    uint32_t chans = 2;
    // Surround 1 to 19 gives meter 0 six channels, 20 to 39 eight and 40 upwards ten; 0 leaves it
    // a plain pair.
    if (g == 0 && surround_) chans = surround_ < 20 ? 6 : (surround_ < 40 ? 8 : 10);
    ebur128_state* st =
        ebur128_init(chans, rate_, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    meters_[g] = st;
    if (st && chans >= 6) {
      // L R C LFE Ls Rs (then the rear pairs); the LFE does not count.
      ebur128_set_channel(st, 3, EBUR128_UNUSED);
      ebur128_set_channel(st, 4, EBUR128_LEFT_SURROUND);
      ebur128_set_channel(st, 5, EBUR128_RIGHT_SURROUND);
      for (uint32_t c = 6; c < chans; ++c) ebur128_set_channel(st, c, EBUR128_DUAL_MONO);
    }
  }
}

void Loudness::configure(uint32_t kind, uint32_t surround) {
  kind_ = (kind >= 1 && kind <= 3) ? kind : 1;
  if (surround != surround_) {
    surround_ = surround;
    build();
  } else {
    reset();
  }
}

void Loudness::reset() {
  build();
}

void Loudness::feed(const float* interleaved, size_t frames, uint32_t channels) {
  if (!frames || !channels) return;
  for (uint32_t g = 0; g < kMeters; ++g) {
    ebur128_state* m = meter(meters_[g]);
    if (!m) continue;
    const uint32_t first = g * 2;
    const uint32_t chans = m->channels;
    // Meter g starts at channel 2g and is skipped if the input ends before its last channel: a
    // pair at g = 2 needs six input channels.
    if (first + chans > channels) continue;
    scratch_.resize(frames * chans);
    for (size_t i = 0; i < frames; ++i)
      for (uint32_t c = 0; c < chans; ++c) scratch_[i * chans + c] = interleaved[i * channels + first + c];
    ebur128_add_frames_float(m, scratch_.data(), frames);
  }
}

uint32_t Loudness::value(uint32_t g) {
  if (g >= kMeters || !meters_[g]) return 0xFFFF;
  double lufs = -HUGE_VAL;
  int r = EBUR128_ERROR_NOMEM;
  switch (kind_) {
    case 2:
      r = ebur128_loudness_shortterm(meter(meters_[g]), &lufs);
      break;
    case 3:
      r = ebur128_loudness_global(meter(meters_[g]), &lufs);
      break;
    default:
      r = ebur128_loudness_momentary(meter(meters_[g]), &lufs);
      break;
  }
  if (r != EBUR128_SUCCESS || !isfinite(lufs)) return 0xFFFF;
  // Hundredths of a LUFS below zero: -23.0 LUFS gives 2300, and anything above 0 LUFS reads 0. No
  // reading gives 0xFFFF.
  double v = -lufs * 100.0;
  if (v < 0) v = 0;
  if (v > 65535) v = 65535;
  return static_cast<uint32_t>(v + 0.5);
}

}  // namespace hwb
