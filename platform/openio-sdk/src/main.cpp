// openio_testhost: plays colour bars with a caption packet and an audio ramp into the Open
// I/O plug-in, as a host does.
//   openio_testhost MODULE [--segment NAME] [--frames N] [--hold-ms MS]
// Without --segment the plug-in writes the scope link under its fixed name.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "hostargs.h"
#include "openio_testhost.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: openio_testhost MODULE [--segment NAME] [--frames N] [--hold-ms MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string module = argv[1], segment;
  long frames = 60, holdMs = 0;
  for (int i = 2; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* val = argv[++i];
    bool ok = true;
    if (opt == "--segment")
      segment = val;
    else if (opt == "--frames")
      ok = testmedia::ParseInt(val, 0, 1000000, &frames);
    else if (opt == "--hold-ms")
      ok = testmedia::ParseInt(val, 0, 600000, &holdMs);
    else
      ok = false;
    if (!ok) return Usage();
  }

  openiohost::TestHost host;
  if (!host.Load(module, segment) || !host.Open()) {
    std::fprintf(stderr, "openio_testhost: %s\n", host.Error().c_str());
    return 1;
  }
  long played = 0;
  for (long i = 0; i < frames; ++i) {
    if (!host.PlayFrame(static_cast<uint64_t>(i))) {
      std::fprintf(stderr, "openio_testhost: %s\n", host.Error().c_str());
      break;
    }
    ++played;
  }
  std::printf("openio_testhost: played %ld of %ld frames, 1080i 29.97 10-bit, %u late top-of-frame waits\n",
              played, frames, host.LateWaits());
  std::fflush(stdout);
  // The last frame stays in the scope link while the card runs.
  if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  host.Close();
  const bool unloadable = host.CanUnloadNow() == ACF_OK;
  if (!unloadable) std::fprintf(stderr, "openio_testhost: the module still has live objects\n");
  host.Unload();
  return played == frames && unloadable ? 0 : 1;
}
