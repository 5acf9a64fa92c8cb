// Times the scope engine on one 1920x1080 10-bit frame and, when ffmpeg is installed,
// ffmpeg's waveform, vectorscope and histogram filters on frames of the same size, and
// prints the ratios. Not a test: build with -DORLIVEX_BENCH=ON and run by hand.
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
Frame makeFrame() {
  Frame f;
  f.allocate(1920, 1080);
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
double ffmpegRun(const std::string& filter, int frames, int threads) {
  std::string cmd =
      "ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i testsrc2=s=1920x1080:r=30 -frames:v " +
      std::to_string(frames) + " -filter_threads " + std::to_string(threads) + " -vf \"" + filter +
      "\" -f null - 2>/dev/null";
  auto t0 = Clock::now();
  int rc = system(cmd.c_str());
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return rc == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 30;
  const Frame f = makeFrame();
  const Region r = fullRegion(f);
  ScopeData s;
  std::vector<uint16_t> img16;
  std::vector<uint32_t> img32;

  struct Row {
    const char* name;
    double ours;
    const char* base;
    const char* filter;
  } rows[] = {
      {"waveform (Y, Cb, Cr)",
       msPerRun(runs,
                [&] {
                  computeScopes(f, r, kNeedWaveY | kNeedWaveCbCr, s);
                  renderWaveform(s, kWaveY, 1920, 1080, 50, img16);
                  renderWaveform(s, kWaveCb, 960, 1080, 50, img16);
                  renderWaveform(s, kWaveCr, 960, 1080, 50, img16);
                }),
       "format=yuv422p10le", "format=yuv422p10le,waveform=components=7:display=stack"},
      {"RGB parade",
       msPerRun(runs,
                [&] {
                  computeScopes(f, r, kNeedWaveRGB, s);
                  renderWaveform(s, kWaveR, 1920, 1080, 50, img16);
                  renderWaveform(s, kWaveG, 1920, 1080, 50, img16);
                  renderWaveform(s, kWaveB, 1920, 1080, 50, img16);
                }),
       "format=gbrp10le", "format=gbrp10le,waveform=components=7:display=parade"},
      {"vectorscope",
       msPerRun(runs,
                [&] {
                  computeScopes(f, r, kNeedVector, s);
                  renderVector(s, 960, 2160, 50, img16);
                }),
       "format=yuv422p10le", "format=yuv422p10le,vectorscope"},
      {"histogram (Y, Cb, Cr)",
       msPerRun(runs,
                [&] {
                  computeScopes(f, r, kNeedHistYCbCr, s);
                  renderHistogram(s, false, false, 1024, 128, img32);
                }),
       "format=yuv422p10le", "format=yuv422p10le,histogram"},
  };
  const double all = msPerRun(runs, [&] {
    computeScopes(f, r, kNeedWaveY | kNeedWaveCbCr | kNeedWaveRGB | kNeedVector | kNeedHistYCbCr, s);
  });

  printf("Scope engine, one 1920x1080 10-bit 4:2:2 frame, single thread, %d runs\n", runs);
  printf("all four accumulators in one pass (no images): %.2f ms\n\n", all);
  const int frames = 60;
  const bool haveFfmpeg = system("ffmpeg -version >/dev/null 2>&1") == 0;
  printf("%-24s %10s %14s %14s %10s %10s\n", "scope", "ours ms", "ffmpeg 1t ms", "ffmpeg Nt ms", "ratio 1t",
         "ratio Nt");
  for (const Row& row : rows) {
    double ff1 = -1, ffn = -1;
    if (haveFfmpeg) {
      const double b1 = ffmpegRun(row.base, frames, 1), s1 = ffmpegRun(row.filter, frames, 1);
      const double bn = ffmpegRun(row.base, frames, 0), sn = ffmpegRun(row.filter, frames, 0);
      if (b1 >= 0 && s1 >= 0) ff1 = (s1 - b1) / frames;
      if (bn >= 0 && sn >= 0) ffn = (sn - bn) / frames;
    }
    printf("%-24s %10.2f %14.2f %14.2f %10.2f %10.2f\n", row.name, row.ours, ff1, ffn,
           ff1 > 0 ? row.ours / ff1 : 0, ffn > 0 ? row.ours / ffn : 0);
  }
  if (!haveFfmpeg) printf("\n(ffmpeg not installed: no comparison)\n");
  printf(
      "\nratio = our time / ffmpeg's filter time (its decode and conversion subtracted); below 1 is "
      "faster.\n");
  return 0;
}
