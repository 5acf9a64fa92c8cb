// assim_bench [seconds-per-case]: frames per second that QuorvelVantry writes into its scope
// link for 10-bit 4:2:2 frames with 48 kHz stereo audio, against plain memcpy of the same
// bytes into a buffer of the segment's size.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assim_testhost.h"
#include "scopelink.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate is whole frames over measured time, so running past the deadline does not skew it. With
// seconds = 2.0 and a batch that ends at 2.05 s after 410 frames, the result is 410 / 2.05 = 200.
template <typename F>
double FramesPerSecond(double seconds, F&& writeOne) {
  for (int i = 0; i < 5; ++i) writeOne();  // warm the pages
  long frames = 0;
  auto start = Clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  auto now = start;
  while (now < end) {
    // The clock is read once per ten calls to keep its own cost out of the figure; the loop can
    // overrun by up to one batch.
    for (int i = 0; i < 10; ++i) writeOne();
    frames += 10;
    now = Clock::now();
  }
  return frames / std::chrono::duration<double>(now - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  // atof gives 0 for text that is not a number, so such an argument falls back to 2.0 as well.
  if (seconds <= 0) seconds = 2.0;

  // The process id gives benchmarks that run side by side separate segments.
  std::string segment = "orlivex-bench-" + std::to_string(getpid());
  assimhost::TestHost host;
  if (!host.Load(QUORVELVANTRY_PATH, segment)) {
    std::fprintf(stderr, "assim_bench: %s\n", host.Error().c_str());
    return 1;
  }
  std::vector<uint8_t> plain(scopelink::kSegmentSize, 0);

  // signal is an index into the plug-in's table of signal formats (1 is 1920x1080, 4 is 4096x2160)
  // and must follow any reordering there.
  struct Case {
    int signal, width, height;
  } cases[] = {{1, 1920, 1080}, {4, 4096, 2160}};
  std::printf("%-10s %12s %14s %14s %8s\n", "frame", "bytes", "plug-in fps", "memcpy fps", "ratio");
  for (const Case& c : cases) {
    if (!host.Configure(c.signal, kAssimPixelFormatYuv10_422)) {
      std::fprintf(stderr, "assim_bench: %s\n", host.Error().c_str());
      return 1;
    }
    assimhost::TestFrame frame;
    assimhost::MakeBarsFrame(frame, c.width, c.height, kAssimPixelFormatYuv10_422, 0, 60);
    const size_t total = frame.video.size() + frame.audio.size();

    double pluginFps = FramesPerSecond(seconds, [&] { host.Play(frame); });
    double memcpyFps = FramesPerSecond(seconds, [&] {
      std::memcpy(plain.data() + scopelink::kVideoOffset, frame.video.data(), frame.video.size());
      std::memcpy(plain.data() + scopelink::kVideoOffset + frame.video.size(), frame.audio.data(),
                  frame.audio.size());
      // Tells the compiler that the buffer may be read here, so it cannot drop the copies as dead
      // stores.
      asm volatile("" : : "r"(plain.data()) : "memory");
    });
    char label[32];
    std::snprintf(label, sizeof label, "%dx%d", c.width, c.height);
    std::printf("%-10s %12zu %14.1f %14.1f %8.3f\n", label, total, pluginFps, memcpyFps,
                pluginFps / memcpyFps);
  }
  std::printf("ratio = plug-in fps / memcpy fps (1.0: the plug-in costs no more than the copy)\n");
  host.Unload();
  return 0;
}
