// Frames a second a channel exports from an uncompressed 1920 x 1080 8-bit 4:2:2 file with
// one pair of sound into a new file of the same kind (the layer's container and a
// QuickTime movie), against cp copying the same file on the same disk. The export pause
// is 0 ms, then the default 5 ms.
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: export_bench [frames [dir]].
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "loadaverage.h"
#include "mediafixture.h"
#include "qelcmc.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long long sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Runs cp without a shell; the seconds it took, or -1.
double copyWithCp(const std::string& from, const std::string& to) {
  remove(to.c_str());
  sync();  // no earlier writing left to hold this one back
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(t0, Clock::now());
}

// Exports every frame of source into target; the seconds it took, or -1.
double exportWhole(const std::string& source, const std::string& target, uint32_t frames, uint32_t pauseMs) {
  remove(target.c_str());
  sync();
  CMediaChannel ch;
  ch.setExportThreshold(20, pauseMs, 41, 0);
  std::string name = target;
  ch.setExportFileName(name.data());
  std::string text = source;
  text.resize(CMediaChannel::kExportNamesRoom + 1, '\0');
  const auto t0 = Clock::now();
  if (ch.setExportClip(0, frames - 1, 0, 0, text.data(), false, 0, 0, false, true, false, 0) != 0) return -1;
  while (ch.m_exportRunning.load()) usleep(1000);
  const double s = seconds(t0, Clock::now());
  return ch.getExportProgress(nullptr, nullptr, nullptr) == 1000 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t frames = argc > 1 ? static_cast<uint32_t>(atoi(argv[1])) : 150;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  if (frames < 2) return 2;

  for (const char* extension : {".oxm", ".mov"}) {
    const std::string source = dir + "/export_bench_src" + extension;
    remove(source.c_str());
    testmedia::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = static_cast<int>(frames);
    spec.rate = 25;
    spec.pairs = 1;
    const std::string error = testmedia::writeClip(source, spec);
    if (!error.empty()) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const double mb = sizeOf(source) / 1e6;
    const double cp = copyWithCp(source, dir + "/export_bench_cp" + extension);
    printf("%s source: %u frames, %.0f MB; cp %.2f s = %.1f frames/s (%.0f MB/s)\n", extension, frames, mb, cp,
           frames / cp, mb / cp);
    for (uint32_t pause : {0u, 5u}) {
      const std::string target = dir + "/export_bench_out" + extension;
      const double s = exportWhole(source, target, frames, pause);
      if (s < 0) {
        printf("  export (pause %u ms) failed\n", pause);
        continue;
      }
      printf(
          "  export, pause %u ms: %.2f s = %.1f frames/s (%.0f MB/s); cp %.2f s; ratio %.2f of cp's rate; "
          "load average %.2f\n",
          pause, s, frames / s, sizeOf(target) / 1e6 / s, cp, cp / s, benchsupport::loadAverage());
      remove(target.c_str());
    }
    remove(source.c_str());
    remove((dir + "/export_bench_cp" + extension).c_str());
  }
  return 0;
}
