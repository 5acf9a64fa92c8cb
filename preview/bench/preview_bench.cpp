// Frames a second the engine's load and draw threads hand to the hardware layer from a
// 1920 x 1080 file with audio, against the file's own rate, the layer's clock running
// free. Two figures: the fill rate (the channel's play queue filling from empty, the
// engine's own speed) and the steady rate once that queue paces the play-out.
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: preview_bench [frames].
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "hwboard_testing.h"
#include "mediafixture.h"
#include "pequorvel.h"
#include "ympreview.h"

using Clock = std::chrono::steady_clock;

namespace {

uint32_t g_refused = 0, g_lost = 0;

// Video frames the engine has handed to the channel so far; scans the call log from *seen.
uint32_t videoPuts(uint32_t* seen, uint32_t puts) {
  const uint32_t count = hwbTestCallCount();
  for (; *seen < count; ++*seen) {
    HWB_CALL call;
    if (hwbTestCallGet(*seen, &call) != 0) {
      ++g_lost;
      continue;
    }
    if (call.kind == HWB_CALL_PUTPLAYFRAME && call.b == 1) {
      if (call.result == 0)
        ++puts;
      else
        ++g_refused;
    }
  }
  return puts;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(100, atoi(argv[1])) : 150;
  char dir[] = "/tmp/preview-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ORLIVEX_CONFIG", (std::string(dir) + "/config.txt").c_str(), 1);
  setenv("ORLIVEX_LOG_DIR", dir, 1);

  testmedia::ClipSpec spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = frames;
  spec.rate = 25;
  spec.pairs = 1;
  const std::string path = std::string(dir) + "/clip.mov";
  const std::string error = testmedia::writeClip(path, spec);
  if (!error.empty()) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::wstring wide(path.begin(), path.end());
  HPREVIEW engine = nullptr;
  if (YMPreview_Open(wide.c_str(), 1, 1, 0xFFFFFFFFu, &engine) != 0) {
    fprintf(stderr, "the engine did not open\n");
    return 1;
  }
  usleep(300000);  // the first frame's still
  CPEQuorvel* q = dynamic_cast<CPEQuorvel*>(engine);
  int held = 0;  // the most pictures the channel held
  const auto note = [&] {
    if (q && q->m_hw) held = std::max(held, avBufsInPlayQ(&q->m_hw, 1, 1));
  };
  hwbTestCallClear();
  uint32_t seen = 0, puts = 0;
  const auto t0 = Clock::now();
  YMPreview_Play(engine);
  // The channel holds at most 58 to 61 frames ahead: until then nothing but the engine paces.
  const uint32_t fill = 50;
  while ((puts = videoPuts(&seen, puts)) < fill) {
    note();
    usleep(200);
    if (seconds(t0, Clock::now()) > 20) {
      fprintf(stderr, "stuck at %u puts, %u calls\n", puts, hwbTestCallCount());
      YMPreview_Close(engine);
      return 1;
    }
  }
  const auto tFill = Clock::now();
  const uint32_t steadyFrom = puts;
  // Play goes on from the frame after the still: every other frame is handed on.
  const uint32_t last = static_cast<uint32_t>(frames) - 1;
  while ((puts = videoPuts(&seen, puts)) < last) {
    note();
    usleep(500);
    if (seconds(t0, Clock::now()) > 4.0 * frames / spec.rate + 30) {
      fprintf(stderr, "stuck at %u puts, %u refused, %u calls not seen\n", puts, g_refused, g_lost);
      YMPreview_Close(engine);
      return 1;
    }
  }
  const auto tEnd = Clock::now();
  const double loadAvg = q ? q->m_loadAvgMs.load() : 0, loadMax = q ? q->m_loadMaxMs.load() : 0;
  YMPreview_Close(engine);

  const double rate = double(spec.rate) / spec.scale;
  const double fillFps = fill / seconds(t0, tFill);
  const double steadyFps = (last - steadyFrom) / seconds(tFill, tEnd);
  printf("preview engine, 1920x1080 2vuy with a stereo pair at %.0f fps, %d frames:\n", rate, frames);
  printf("  fill:   %.1f frames/s handed to the channel, %.2f x the file's rate\n", fillFps, fillFps / rate);
  printf("  steady: %.1f frames/s handed to the channel, %.2f x the file's rate\n", steadyFps, steadyFps / rate);
  printf("  frame reads: %.1f ms on average (running), %.0f ms at most; the channel held %d pictures at most and "
         "refused %u\n",
         loadAvg, loadMax, held, g_refused);
  double load[3] = {-1, -1, -1};
  getloadavg(load, 3);
  printf("  load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
