// Frames a second the engine's load and draw threads hand to the hardware layer from
// 1920 x 1080 59.94 files (v210 and 2vuy) with audio, against the file's own rate, the
// layer's clock running free. Two figures: the fill rate (the channel's play queue filling
// from empty, the engine's own speed) and the steady rate once that queue paces the
// play-out.
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: preview_bench [frames].
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "hwboard_testing.h"
#include "loadaverage.h"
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

// Plays the clip once; false when the engine did not get through it.
bool measure(const std::string& path, const testmedia::ClipSpec& spec, const char* layout) {
  const int frames = spec.frames;
  const std::wstring wide(path.begin(), path.end());
  HPREVIEW engine = nullptr;
  if (YMPreview_Open(wide.c_str(), 1, 1, 0xFFFFFFFFu, &engine) != 0) {
    fprintf(stderr, "the engine did not open\n");
    return false;
  }
  usleep(300000);  // the first frame's still
  const CPEQuorvel* q = dynamic_cast<CPEQuorvel*>(engine);
  HWBHANDLE channel = q ? q->m_hw : nullptr;
  int held = 0;  // the most pictures the channel held
  hwbTestCallClear();
  g_refused = g_lost = 0;
  uint32_t seen = 0, puts = 0;
  const auto t0 = Clock::now();
  YMPreview_Play(engine);
  bool ok = true;
  // The channel holds at most 58 to 61 frames ahead: until then nothing but the engine paces.
  const uint32_t fill = 50;
  while (ok && (puts = videoPuts(&seen, puts)) < fill) {
    held = std::max(held, avBufsInPlayQ(&channel, 1, 1));
    usleep(200);
    if (seconds(t0, Clock::now()) > 20) {
      fprintf(stderr, "stuck at %u puts, %u calls\n", puts, hwbTestCallCount());
      ok = false;
    }
  }
  const auto tFill = Clock::now();
  const uint32_t steadyFrom = puts;
  // The last frames may go with the stop at the end of the file.
  const uint32_t last = static_cast<uint32_t>(frames) - 10;
  const double rate = double(spec.rate) / spec.scale;
  while (ok && (puts = videoPuts(&seen, puts)) < last) {
    held = std::max(held, avBufsInPlayQ(&channel, 1, 1));
    usleep(500);
    if (seconds(t0, Clock::now()) > 4.0 * frames / rate + 30) {
      fprintf(stderr, "stuck at %u puts, %u refused, %u calls not seen\n", puts, g_refused, g_lost);
      ok = false;
    }
  }
  const auto tEnd = Clock::now();
  const double loadAvg = q ? q->m_loadAvgMs.load() : 0, loadMax = q ? q->m_loadMaxMs.load() : 0;
  YMPreview_Close(engine);
  if (!ok) return false;
  const double fillFps = fill / seconds(t0, tFill);
  const double steadyFps = (last - steadyFrom) / seconds(tFill, tEnd);
  printf("preview engine, 1920x1080 %s with a stereo pair at %.2f fps, %d frames:\n", layout, rate, frames);
  printf("  fill:   %.1f frames/s handed to the channel; file's rate %.2f; ratio %.2fx; load average %.2f\n",
         fillFps, rate, fillFps / rate, benchsupport::loadAverage());
  printf("  steady: %.1f frames/s handed to the channel; file's rate %.2f; ratio %.2fx; load average %.2f\n",
         steadyFps, rate, steadyFps / rate, benchsupport::loadAverage());
  printf("  frame reads: %.1f ms on average (running), %.0f ms at most; the channel held %d pictures at most and "
         "refused %u\n",
         loadAvg, loadMax, held, g_refused);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(100, atoi(argv[1])) : 300;
  char dir[] = "/tmp/preview-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ORLIVEX_CONFIG", (std::string(dir) + "/config.txt").c_str(), 1);
  setenv("ORLIVEX_LOG_DIR", dir, 1);
  int result = 0;
  for (const uint32_t fourcc : {testmedia::kFourccV210, testmedia::kFourcc2vuy}) {
    testmedia::ClipSpec spec;
    spec.fourcc = fourcc;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = frames;
    spec.rate = 60000;
    spec.scale = 1001;
    spec.pairs = 1;
    const std::string path = std::string(dir) + "/clip.mov";
    const std::string error = testmedia::writeClip(path, spec);
    if (!error.empty()) {
      fprintf(stderr, "%s\n", error.c_str());
      result = 1;
      break;
    }
    if (!measure(path, spec, fourcc == testmedia::kFourccV210 ? "v210" : "2vuy")) result = 1;
    remove(path.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}
