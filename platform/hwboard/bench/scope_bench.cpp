// Times the scope engine on one 10-bit 4:2:2 frame at 1920x1080 and 3840x2160, on one
// thread and on a pool, and, when ffmpeg is installed, ffmpeg's waveform, vectorscope
// and histogram filters with all threads on frames of the same size; prints the ratios
// and the share of the frame time. Not a test: build with -DORLIVEX_BENCH=ON and run by
// hand: hwboard_bench [runs] [threads, 0 from the machine].
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "hwb_scope.h"

using namespace hwb;
using Clock = std::chrono::steady_clock;

namespace {

// Bars plus noise, so that the traces spread as in a camera picture.
Frame makeFrame(uint32_t w, uint32_t h) {
  Frame f;
  f.allocate(w, h);
  renderTestPattern(f, 37);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-24, 24);
  for (auto& v : f.y) v = static_cast<uint16_t>(std::clamp(v + noise(rng), 4, 1019));
  for (auto& v : f.cb) v = static_cast<uint16_t>(std::clamp(v + noise(rng), 4, 1019));
  for (auto& v : f.cr) v = static_cast<uint16_t>(std::clamp(v + noise(rng), 4, 1019));
  return f;
}

template <typename F>
double msPerRun(int runs, F&& fn) {
  fn();  // warm up
  auto t0 = Clock::now();
  for (int i = 0; i < runs; ++i) fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / runs;
}

// Wall time of one ffmpeg run in ms, or -1.
double ffmpegRun(const std::string& size, const std::string& filter, int frames, int threads) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc2=s=" + size +
                    ":r=30 -frames:v " + std::to_string(frames) + " -filter_threads " +
                    std::to_string(threads) + " -vf \"" + filter + "\" -f null - 2>/dev/null";
  auto t0 = Clock::now();
  int rc = system(cmd.c_str());
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return rc == 0 ? ms : -1;
}

// ffmpeg's filter time per frame with all threads: its source and conversion subtracted.
double ffmpegFilterMs(const std::string& size, const char* base, const char* filter, int frames) {
  const double b = ffmpegRun(size, base, frames, 0), s = ffmpegRun(size, filter, frames, 0);
  return (b >= 0 && s >= 0) ? (s - b) / frames : -1;
}

struct Scope {
  const char* name;
  uint32_t needs;
  const char* base;
  const char* filter;
};

const Scope kScopes[] = {
    {"waveform (Y, Cb, Cr)", kNeedWaveY | kNeedWaveCbCr, "format=yuv422p10le",
     "format=yuv422p10le,waveform=components=7:display=stack"},
    {"RGB parade", kNeedWaveRGB, "format=gbrp10le", "format=gbrp10le,waveform=components=7:display=parade"},
    {"vectorscope", kNeedVector, "format=yuv422p10le", "format=yuv422p10le,vectorscope"},
    {"histogram (Y, Cb, Cr)", kNeedHistYCbCr, "format=yuv422p10le", "format=yuv422p10le,histogram"},
};

// The images of one scope as the tiles ask for them (full-width waveforms).
void images(const ScopeData& s, uint32_t needs, ScopePool* pool, std::vector<uint16_t>& img16,
            std::vector<uint32_t>& img32) {
  const uint32_t w = s.width;
  if (needs & kNeedWaveY) renderWaveform(s, kWaveY, w, 1080, 50, img16, pool);
  if (needs & kNeedWaveCbCr) {
    renderWaveform(s, kWaveCb, w / 2, 1080, 50, img16, pool);
    renderWaveform(s, kWaveCr, w / 2, 1080, 50, img16, pool);
  }
  if (needs & kNeedWaveRGB)
    for (WaveComponent c : {kWaveR, kWaveG, kWaveB}) renderWaveform(s, c, w, 1080, 50, img16, pool);
  if (needs & kNeedVector) renderVector(s, 960, 2160, 50, img16, pool);
  if (needs & kNeedHistYCbCr) renderHistogram(s, false, false, 1024, 128, img32);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  ScopePool pool(argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 0);
  ScopePool one(1);
  const bool haveFfmpeg = system("ffmpeg -version >/dev/null 2>&1") == 0;
  const struct {
    uint32_t w, h;
    double frameMs;  // frame time of the rate this size must keep
    const char* rate;
  } sizes[] = {{1920, 1080, 1000.0 / 60, "60 Hz"}, {3840, 2160, 1000.0 / 30, "30 Hz"}};
  printf("Scope engine, one 10-bit 4:2:2 frame, %d runs; pool of %u threads against one thread\n\n", runs,
         pool.threads());
  for (const auto& size : sizes) {
    const Frame f = makeFrame(size.w, size.h);
    const Region r = fullRegion(f);
    const std::string dim = std::to_string(size.w) + "x" + std::to_string(size.h);
    ScopeData s;
    std::vector<uint16_t> img16;
    std::vector<uint32_t> img32;
    auto timeScope = [&](uint32_t needs, ScopePool* p) {
      return msPerRun(runs, [&] {
        computeScopes(f, r, needs, s, p);
        images(s, needs, p, img16, img32);
      });
    };
    printf("%s (frame time %.1f ms at %s)\n", dim.c_str(), size.frameMs, size.rate);
    printf("  %-24s %9s %9s %11s %11s %11s\n", "scope with images", "1t ms", "Nt ms", "ffmpeg ms", "Nt/ffmpeg",
           "Nt/frame");
    double ffAll = 0;
    bool ffOk = haveFfmpeg;
    for (const Scope& sc : kScopes) {
      const double t1 = timeScope(sc.needs, &one), tn = timeScope(sc.needs, &pool);
      const double ff = haveFfmpeg ? ffmpegFilterMs(dim, sc.base, sc.filter, 30) : -1;
      if (ff > 0)
        ffAll += ff;
      else
        ffOk = false;
      printf("  %-24s %9.2f %9.2f %11.2f %11.2f %11.2f\n", sc.name, t1, tn, ff, ff > 0 ? tn / ff : 0,
             tn / size.frameMs);
    }
    const uint32_t all = kNeedWaveY | kNeedWaveCbCr | kNeedWaveRGB | kNeedVector | kNeedHistYCbCr;
    const double t1 = timeScope(all, &one), tn = timeScope(all, &pool);
    printf("  %-24s %9.2f %9.2f %11.2f %11.2f %11.2f\n", "all four, one pass", t1, tn, ffOk ? ffAll : -1,
           ffOk ? tn / ffAll : 0, tn / size.frameMs);
    printf("  frame time share at 60 Hz: %.2f, at 30 Hz: %.2f\n\n", tn / (1000.0 / 60), tn / (1000.0 / 30));
  }
  if (!haveFfmpeg) printf("(ffmpeg not installed: no comparison)\n");
  printf(
      "ffmpeg ms: its filter's time per frame with all threads (its source and conversion "
      "subtracted); the last row sums the four filters. Ratios below 1 are faster.\n");
  return 0;
}
