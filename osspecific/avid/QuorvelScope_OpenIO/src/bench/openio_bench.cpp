// openio_bench [seconds]: two figures of the Open I/O card, on a fake host.
// 1. The time the top-of-frame thread takes to write one 4096 x 2160 10-bit 4:2:2 frame
//    with its audio (801 samples of eight channels) into the scope link, against memcpy of
//    the same bytes; the thread runs on a clock whose sleeps return at once, so it does
//    nothing but move frames.
// 2. On the real clock at 59.94, the lateness of the top-of-frame event against the frame
//    grid over the given seconds (default 10): median and 99th percentile, and the same
//    for the spacing of successive events against the frame period.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GenericErrorLog.h"
#include "QuorvelScopePlugin.h"
#include "ScopeLinkName.h"
#include "hwcommon_testing.h"
#include "openio_fakehost.h"
#include "scopelink.h"

namespace {

using namespace openio_fake;
using Clock = std::chrono::steady_clock;

constexpr GenericVideoFormat k4096p5994TenBit = static_cast<GenericVideoFormat>(35 + 41);
constexpr unsigned kChannels = 8;

int FillAudio(void*, int* output, int samples, int*, int, int) {
  if (output) std::memset(output, 0x11, static_cast<size_t>(samples) * kChannels * 4);
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Microseconds per frame the card's thread needs to play frames queued ahead of it.
double CardWriteMicroseconds(Ref<FakeHost>& host, Ref<FakeNotificationSink>& sink, size_t* frameBytes) {
  HWcommon_testing::ManualTimer timer;
  timer.SetSleepsAdvance(true);
  Ref<FakeErrLog> hostLog = Make<FakeErrLog>();
  GenericErrorLog log(hostLog.get());
  CSampleCard card(log, host.get());
  card.SetNotificationCallback(sink.get());
  card.Initialize(kGenericModePlayback, k4096p5994TenBit, kGenericFrameBuffer10Bit422, false);
  card.SetAudioCallback(&FillAudio, nullptr);
  card.InitializeAudio(kGenericAudioRate48000, kChannels);
  int output = 4096;
  card.EnableAudioSampleMovement(&output, nullptr);

  const size_t bytes = static_cast<size_t>((4096 + 5) / 6) * 16 * 2160;
  *frameBytes = bytes;
  std::vector<uint8_t> picture(bytes, 0x40);
  auto buffer = Make<FakeVideoBuffer>();
  buffer->SetExternalData(picture.data());
  buffer->SetReportedSize(static_cast<acfUInt32>(bytes));

  card.Start(0);  // the thread now spins through underruns
  constexpr unsigned kFrames = 200;
  const auto begin = Clock::now();
  for (unsigned i = 0; i < kFrames; ++i) {
    auto* wrapper = new CGenericVideoBuffer();
    wrapper->Attach(buffer.get());
    card.QueueBufferForVideoPlayback(wrapper);
    wrapper->Release();
  }
  while (buffer->Completions() < kFrames) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / kFrames;
  card.Stop();
  return us;
}

double MemcpyMicroseconds(size_t videoBytes, size_t audioBytes) {
  std::vector<uint8_t> segment(scopelink::kSegmentSize, 0);
  std::vector<uint8_t> video(videoBytes, 0x40), audio(audioBytes, 0x11);
  constexpr unsigned kFrames = 200;
  const auto begin = Clock::now();
  for (unsigned i = 0; i < kFrames; ++i) {
    std::memcpy(segment.data() + scopelink::kVideoOffset, video.data(), videoBytes);
    std::memcpy(segment.data() + scopelink::kVideoOffset + videoBytes, audio.data(), audioBytes);
    asm volatile("" : : "r"(segment.data()) : "memory");
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (seconds <= 0) seconds = 10.0;
  const std::string name = "orlivex-openio-bench-" + std::to_string(getpid());
  SetOpenIOScopeLinkName(name.c_str());
  auto host = Make<FakeHost>();
  auto sink = Make<FakeNotificationSink>();

  size_t frameBytes = 0;
  const size_t audioBytes = 801 * kChannels * 4;
  const double card = CardWriteMicroseconds(host, sink, &frameBytes);
  const double copy = MemcpyMicroseconds(frameBytes, audioBytes);
  std::printf("4096x2160 10-bit 4:2:2 frame (%zu bytes) + audio (%zu bytes)\n", frameBytes, audioBytes);
  std::printf("  card thread: %9.1f us/frame\n  memcpy:      %9.1f us/frame\n  ratio:       %9.3f\n", card, copy,
              card / copy);

  // The real clock: a host thread waits for every top-of-frame event and notes when it woke.
  Ref<FakeErrLog> hostLog = Make<FakeErrLog>();
  GenericErrorLog log(hostLog.get());
  auto quiet = Make<FakeNotificationSink>();
  std::vector<double> wakes;
  {
    CSampleCard paced(log, host.get());
    paced.SetNotificationCallback(quiet.get());
    paced.Initialize(kGenericModePlayback, k4096p5994TenBit, kGenericFrameBuffer10Bit422, false);
    paced.Start(0);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (paced.SyncWithNextTopOfFrame()) {
        wakes.push_back(std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count());
      }
      quiet->Clear();
    }
    paced.Stop();
  }
  const double period = 1001.0 / 60.0;
  std::vector<double> late, spacing;
  // The grid is anchored at the earliest event so that every lateness is 0 or more.
  double anchor = 0;
  for (size_t i = 0; i < wakes.size(); ++i) anchor = std::min(anchor, wakes[i] - wakes[0] - i * period);
  for (size_t i = 0; i < wakes.size(); ++i) late.push_back(wakes[i] - wakes[0] - i * period - anchor);
  for (size_t i = 1; i < wakes.size(); ++i) spacing.push_back(wakes[i] - wakes[i - 1] - period);
  std::printf("59.94 on the real clock, %.0f s, %zu events (period %.4f ms)\n", seconds, wakes.size(), period);
  std::printf("  lateness against the frame grid: median %.3f ms, 99th percentile %.3f ms\n",
              Percentile(late, 0.5), Percentile(late, 0.99));
  std::printf("  spacing less the period:         median %.3f ms, 99th percentile %.3f ms\n",
              Percentile(spacing, 0.5), Percentile(spacing, 0.99));
  SetOpenIOScopeLinkName(nullptr);
  return 0;
}
