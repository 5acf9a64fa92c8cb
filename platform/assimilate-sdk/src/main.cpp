// assim_testhost: plays colour bars with a tone into an Assimilate video-I/O plug-in.
//   assim_testhost PLUGIN [--segment NAME] [--signal 0-4] [--format 2|6] [--frames N] [--fps F] [--hold-ms
//   MS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "assim_testhost.h"
#include "hostargs.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: assim_testhost PLUGIN [--segment NAME] [--signal 0-4] [--format 2|6] [--frames N]"
               " [--fps F] [--hold-ms MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string plugin = argv[1], segment;
  long signal = 1, format = kAssimPixelFormatYuv10_422, frames = 60, fps = 60, holdMs = 0;
  for (int i = 2; i < argc; ++i) {
    std::string opt = argv[i];
    // Each option takes a value, so a flag left as the last argument ends in the usage text.
    if (i + 1 >= argc) return Usage();
    const char* val = argv[++i];
    bool ok = true;
    if (opt == "--segment")
      segment = val;
    else if (opt == "--signal")
      ok = testmedia::ParseInt(val, 0, 4, &signal);
    else if (opt == "--format")
      ok = testmedia::ParseInt(val, 1, 9, &format);
    else if (opt == "--frames")
      ok = testmedia::ParseInt(val, 0, 1000000, &frames);
    else if (opt == "--fps")
      ok = testmedia::ParseInt(val, 1, 240, &fps);
    else if (opt == "--hold-ms")
      ok = testmedia::ParseInt(val, 0, 600000, &holdMs);
    else
      ok = false;
    if (!ok) return Usage();
  }

  assimhost::TestHost host;
  if (!host.Load(plugin, segment)) {
    std::fprintf(stderr, "assim_testhost: %s\n", host.Error().c_str());
    return 1;
  }
  // The parser admits 1 to 9, wider than the formats that have bars; Configure refuses what the
  // device does not offer, and MakeBarsFrame what it cannot draw.
  auto pixelFormat = static_cast<AssimVideoIoPixelFormat>(format);
  if (!host.Configure(static_cast<int>(signal), pixelFormat)) {
    std::fprintf(stderr, "assim_testhost: %s\n", host.Error().c_str());
    return 1;
  }
  int width = 0, height = 0;
  char name[32] = "";
  host.Device()->GetSignalFormatInfo(static_cast<int>(signal), &width, &height, nullptr, name, sizeof name);

  assimhost::TestFrame frame;
  if (!assimhost::MakeBarsFrame(frame, width, height, pixelFormat, 0, static_cast<int>(fps))) {
    std::fprintf(stderr, "assim_testhost: no colour bars for pixel format %ld\n", format);
    return 1;
  }
  // Whole microseconds, so 60 fps gives 16666; the option's lower bound of 1 keeps the division
  // from hitting zero.
  const auto period = std::chrono::microseconds(1000000 / fps);
  auto next = std::chrono::steady_clock::now();
  long sent = 0;
  for (long i = 0; i < frames; ++i) {
    // Frame 0 already has its tone from MakeBarsFrame. Later frames keep the same picture and
    // replace only the audio, starting where the last block ended: at 60 fps a block is 800
    // samples, so frame 3 starts at sample 2400.
    if (i > 0)
      frame.audio = assimhost::MakeTone(static_cast<uint64_t>(i * frame.audioSamples), frame.audioSamples);
    if (host.Play(frame)) ++sent;
    // The deadline advances from the previous deadline, not from the current time, so a slow Play
    // does not shift the later frames; a deadline already past returns at once.
    next += period;
    std::this_thread::sleep_until(next);
  }
  std::printf("assim_testhost: played %ld of %ld frames, %s %dx%d, pixel format %ld\n", sent, frames, name,
              width, height, format);
  std::fflush(stdout);
  // The wait comes before Unload, so the plug-in stays loaded and configured while it lasts.
  if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  host.Unload();
  // Success means each requested frame was accepted, which zero frames also satisfies; bad
  // arguments exit with 2 instead.
  return sent == frames ? 0 : 1;
}
