// Times the scope engine on one 10-bit 4:2:2 frame at 1920x1080 and 3840x2160, on one
// thread and on a pool, and, when ffmpeg is installed, ffmpeg's waveform, vectorscope
// and histogram filters with all threads on frames of the same size; prints the ratios
// and the share of the frame time. Then the images of the audio scopes, the status and
// the IP timing display for a frame's audio (16 channels) as a tile asks for them. Not a test: build with -DORLIVEX_BENCH=ON and run by
// hand: hwboard_bench [runs] [threads, 0 from the machine] [video: only the video scopes,
// without ffmpeg].
#include <math.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "hwb_internal.h"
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

double threadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Median time of one run: other work on the machine stretches a few runs, not the median.
// cpuMs, when given, receives the calling thread's median processor time: what a run
// costs on one thread whatever else the machine runs.
template <typename F>
double msPerRun(int runs, F&& fn, double* cpuMs = nullptr) {
  fn();  // warm up
  std::vector<double> ms, cpu;
  for (int i = 0; i < runs; ++i) {
    const double c0 = threadCpuMs();
    auto t0 = Clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu.push_back(threadCpuMs() - c0);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  if (cpuMs) *cpuMs = median(cpu);
  return median(ms);
}

// The machine's load average (1, 5, 15 minutes): the figures mean little on a busy machine.
std::string loadAverage() {
  char buf[128] = {0};
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (!fgets(buf, sizeof(buf), f)) buf[0] = 0;
    fclose(f);
  }
  std::string s(buf);
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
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

// A frame's audio: 16 channels of tones and noise at 48 kHz.
void addAudio(Frame& f, size_t samples) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  f.channels = 16;
  f.audio.resize(samples * 16);
  for (size_t i = 0; i < samples; ++i)
    for (uint32_t c = 0; c < 16; ++c)
      f.audio[i * 16 + c] = static_cast<float>(0.5 * sin(2 * M_PI * (440.0 + 110 * c) * i / 48000.0)) + noise(rng);
}

// The image of one tile: the audio scopes and text displays, drawn at the tile's size
// and spread over a texture of the frame's size.
double tileImageMs(int runs, const Frame& f, uint32_t type, uint32_t flags, uint32_t tileW, uint32_t tileH) {
  ImageKey key;
  key.drawType = type;
  key.flags = flags;
  key.w = f.width;
  key.h = f.height;
  key.intensity = 50;
  key.tileW = tileW;
  key.tileH = tileH;
  ImageContext context;
  context.phase.assign(1080, 0.5);
  SlotImage img;
  return msPerRun(runs, [&] { renderImage(f, ScopeData{}, key, img, context); });
}

void audioBench(int runs) {
  const struct {
    uint32_t w, h;
    size_t samples;
    double frameMs;
    const char* rate;
  } sizes[] = {{1920, 1080, 800, 1000.0 / 60, "60 Hz"}, {3840, 2160, 1600, 1000.0 / 30, "30 Hz"}};
  const struct {
    uint32_t type, flags;
    const char* name;
  } kinds[] = {{130, 0, "audio vector mid/side"},  {130, 0x2000000u, "audio vector lissajous"},
               {130, 0x4000000u, "audio vector polar"}, {131, 0, "audio phase"},
               {132, 0, "audio histogram"},          {0x40000, 0, "audio wave"},
               {12, 0, "status"},                    {16, 0, "IP timing"}};
  printf("Audio scopes, status and IP timing: one tile's image, %d runs\n\n", runs);
  for (const auto& size : sizes) {
    Frame f;
    f.width = size.w;
    f.height = size.h;
    addAudio(f, size.samples);
    printf("%ux%u texture, %zu samples a frame (frame time %.1f ms at %s)\n", size.w, size.h, size.samples,
           size.frameMs, size.rate);
    printf("  %-24s %14s %14s %14s\n", "image", "tile 960x540", "tile 1920x1080", "share (large)");
    double sixSmall = 0;
    for (const auto& k : kinds) {
      const double small = tileImageMs(runs, f, k.type, k.flags, 960, 540);
      const double large = tileImageMs(runs, f, k.type, k.flags, 1920, 1080);
      if (k.flags == 0) sixSmall += small;
      printf("  %-24s %14.2f %14.2f %14.2f\n", k.name, small, large, large / size.frameMs);
    }
    printf("  six tiles of 960x540, one of each display: %.2f ms, %.2f of the frame time\n\n", sixSmall,
           sixSmall / size.frameMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  ScopePool pool(argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 0);
  ScopePool one(1);
  const bool videoOnly = argc > 3 && std::string(argv[3]) == "video";
  const bool haveFfmpeg = !videoOnly && system("ffmpeg -version >/dev/null 2>&1") == 0;
  const struct {
    uint32_t w, h;
    double frameMs;  // frame time of the rate this size must keep
    const char* rate;
  } sizes[] = {{1920, 1080, 1000.0 / 60, "60 Hz"}, {3840, 2160, 1000.0 / 30, "30 Hz"}};
  printf("Scope engine, one 10-bit 4:2:2 frame, median of %d runs; pool of %u threads against one thread\n\n",
         runs, pool.threads());
  for (const auto& size : sizes) {
    const Frame f = makeFrame(size.w, size.h);
    const Region r = fullRegion(f);
    const std::string dim = std::to_string(size.w) + "x" + std::to_string(size.h);
    ScopeData s;
    std::vector<uint16_t> img16;
    std::vector<uint32_t> img32;
    auto timeScope = [&](uint32_t needs, ScopePool* p, double* cpuMs = nullptr) {
      return msPerRun(
          runs,
          [&] {
            computeScopes(f, r, needs, s, p);
            images(s, needs, p, img16, img32);
          },
          cpuMs);
    };
    printf("%s (frame time %.1f ms at %s)\n", dim.c_str(), size.frameMs, size.rate);
    // The one-thread processor time split: the counters alone, then the images of counters made once.
    auto splitCpu = [&](uint32_t needs, double& countMs, double& imageMs) {
      msPerRun(runs, [&] { computeScopes(f, r, needs, s, &one); }, &countMs);
      msPerRun(runs, [&] { images(s, needs, &one, img16, img32); }, &imageMs);
    };
    printf("  %-24s %9s %9s %9s %9s %9s %11s %11s %11s\n", "scope with images", "1t cpu", "count", "images",
           "1t ms", "Nt ms", "ffmpeg ms", "Nt/ffmpeg", "Nt/frame");
    double ffAll = 0;
    bool ffOk = haveFfmpeg;
    for (const Scope& sc : kScopes) {
      double c1 = 0, count = 0, image = 0;
      const double t1 = timeScope(sc.needs, &one, &c1), tn = timeScope(sc.needs, &pool);
      splitCpu(sc.needs, count, image);
      const double ff = haveFfmpeg ? ffmpegFilterMs(dim, sc.base, sc.filter, 30) : -1;
      if (ff > 0)
        ffAll += ff;
      else
        ffOk = false;
      printf("  %-24s %9.2f %9.2f %9.2f %9.2f %9.2f %11.2f %11.2f %11.2f\n", sc.name, c1, count, image, t1, tn, ff,
             ff > 0 ? tn / ff : 0, tn / size.frameMs);
    }
    const uint32_t all = kNeedWaveY | kNeedWaveCbCr | kNeedWaveRGB | kNeedVector | kNeedHistYCbCr;
    double c1 = 0, count = 0, image = 0;
    const double t1 = timeScope(all, &one, &c1), tn = timeScope(all, &pool);
    splitCpu(all, count, image);
    printf("  %-24s %9.2f %9.2f %9.2f %9.2f %9.2f %11.2f %11.2f %11.2f\n", "all four, one pass", c1, count, image, t1,
           tn, ffOk ? ffAll : -1, ffOk ? tn / ffAll : 0, tn / size.frameMs);
    printf("  load average: %s\n", loadAverage().c_str());
    printf("  frame time share at 60 Hz: %.2f, at 30 Hz: %.2f\n\n", tn / (1000.0 / 60), tn / (1000.0 / 30));
  }
  if (videoOnly) return 0;
  audioBench(runs);
  if (!haveFfmpeg) printf("(ffmpeg not installed: no comparison)\n");
  printf(
      "1t cpu: processor time of the one-thread pass (its wall time is 1t ms); count and images split it. "
      "ffmpeg ms: its filter's time per frame with all threads (its source and conversion "
      "subtracted); the last row sums the four filters. Ratios below 1 are faster.\n");
  return 0;
}
