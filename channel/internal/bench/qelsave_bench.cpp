// Frames a second the channel records into a QuickTime movie on this machine's disk:
// 1920 x 1080 10-bit 4:2:2 pictures with eight audio channels, through the record path
// of a clip space (the space makes the movie at the Record and lists it at the Stop),
// the layer's clock stepped one frame as soon as the saver has room (running free, not
// paced by real time). Then dd writes the same bytes in frame-sized blocks, in the same
// run, for the ratio, each after the disk has settled (sync); the machine's load average
// is printed beside the figures.
// Not a test: build with -DORLIVEX_BENCH=ON (Release) and run by hand:
//   qelsave_bench [frames [dir]]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "hwboard_testing.h"
#include "qelcmc.h"
#include "qelint.h"
#include "syncwait.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kFormat1080p5994 = 0x2380B23B;
constexpr uint32_t kPeriodMs = 17;  // one period of 59.94 at the layer's clock

class BenchChannel : public CMediaChannel {
 public:
  using CMediaChannel::m_toHw;
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  const uint32_t frames = argc > 1 ? static_cast<uint32_t>(atoi(argv[1])) : 600;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string path = dir + "/qelsave_bench.mov";
  const std::string ddPath = dir + "/qelsave_bench.dd";
  const std::string spacePath = dir + "/qelsave_bench.log";
  remove(path.c_str());
  remove(spacePath.c_str());
  if (FILE* f = fopen(spacePath.c_str(), "wb")) {
    fputs("#orlivex-edl 1\n", f);
    fclose(f);
  }

  uint32_t format = kFormat1080p5994;
  ymCFGValueDword(-1, "QEL\\Internal42", "SignalFormat", &format, 1);
  hwbTestUseSteppedClock(100000);

  BenchChannel ch;
  ch.m_pSyncWait = syncwaitGet(42);
  ch.m_hHardware = avOpen(1, 0xFF, 42, nullptr, nullptr, nullptr, nullptr);
  ch.m_hCurrentFile = mfOpen(spacePath.c_str(), MF_ACCESS_READ | MF_ACCESS_WRITE, 0, nullptr, 4, 0, 0x860009);
  if (!ch.m_hHardware || !ch.m_hCurrentFile) {
    fprintf(stderr, "cannot open the channel or %s\n", spacePath.c_str());
    return 1;
  }
  QELVIDEO v{};
  v.bmi.biWidth = 1920;
  v.bmi.biHeight = 1080;
  v.bmi.biCompression = MF_FOURCC('v', '2', '1', '0');
  v.rate = 60000;
  v.scale = 1001;
  mfSetFileInfo(&ch.m_hCurrentFile, 1, nullptr, &v, nullptr, nullptr);
  QELAUDIO a{};
  a.wfx.nChannels = 8;
  a.wfx.nSamplesPerSec = 48000;
  a.wfx.wBitsPerSample = 32;
  mfSetFileInfo(&ch.m_hCurrentFile, 0xFF, nullptr, nullptr, &a, nullptr);
  QELAUDIO handed{};
  avGetInfo(&ch.m_hHardware, 0xFF, 0, &handed);
  mfSetSysInfo(&ch.m_hCurrentFile, 0xFF, nullptr, nullptr, &handed, nullptr);
  // The Record makes the movie.
  MEDIACMD take;
  mediaCmdInit(&take, ctRecord, cmdflagStrings | cmdflagMasks);
  mediaCmdSetClipId(&take, "BENCH");
  mediaCmdPutString(&take, MEDIACMD_NAMES_OFFSET, path.c_str());
  take.videoMask = 1;
  take.audioMask = 0xFF;
  take.infoMask = 0;
  if (mfSetMode(&ch.m_hCurrentFile, &take) != 0) {
    fprintf(stderr, "the space cannot make %s\n", path.c_str());
    return 1;
  }
  ch.m_videoMask = ch.m_recVideoMask = 1;
  ch.m_audioMask = ch.m_recAudioMask = 0xFF;
  ch.m_maxWriteFrames = 5;
  ch.m_disableDiskSpaceCheck = 1;
  MEDIACMD state;
  mediaCmdInit(&state, ctRecord, cmdflagSpeed);
  state.speed = MEDIACMD_SPEED_NORMAL;
  ch.m_pSyncWait->SetCurrentState(state);
  MEDIACMD rec;
  mediaCmdInit(&rec, ctRecord, cmdflagPosAbs);
  rec.position = 0;
  ch.m_toHw(&rec);

  uint64_t bytes = 0;
  sync();  // no earlier writing left to hold this one back
  const auto t0 = Clock::now();
  while (ch.m_lastFrameSaved[0] + 1 < frames) {
    // Fill what the saver freed, then save it.
    while (avBufsInRecQ(&ch.m_hHardware, 1, 0x80000001u) < 5) hwbTestAdvanceMs(kPeriodMs);
    if (ch.m_qelThreadSaveFrame(1, 0xFF) != 0) break;
  }
  MEDIACMD stop;
  mediaCmdInit(&stop, ctStop);
  mfSetMode(&ch.m_hCurrentFile, &stop);  // closes the movie, lists its clip
  mfClose(&ch.m_hCurrentFile);
  const auto t1 = Clock::now();
  FILE* f = fopen(path.c_str(), "rb");
  if (f) {
    fseek(f, 0, SEEK_END);
    bytes = static_cast<uint64_t>(ftell(f));
    fclose(f);
  }
  const uint32_t saved = static_cast<uint32_t>(ch.m_lastFrameSaved[0] + 1);
  const double fps = saved / seconds(t0, t1);
  printf("recorded %u frames (%llu bytes) in %.2f s: %.1f frames/s, %.2f x real time (59.94)\n", saved,
         static_cast<unsigned long long>(bytes), seconds(t0, t1), fps, fps / (60000.0 / 1001));

  // dd writes the same bytes in frame-sized blocks through the page cache, as the movie.
  const uint64_t block = bytes / saved;
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "dd if=/dev/zero of=%s bs=%llu count=%u 2>/dev/null", ddPath.c_str(),
           static_cast<unsigned long long>(block), saved);
  sync();  // nor the movie's pages to hold dd back
  const auto d0 = Clock::now();
  const int rc = system(cmd);
  const auto d1 = Clock::now();
  const double ddFps = saved / seconds(d0, d1);
  printf("dd: %u blocks of %llu bytes in %.2f s: %.1f frames/s (exit %d)\n", saved,
         static_cast<unsigned long long>(block), seconds(d0, d1), ddFps, rc);
  printf("ratio record / dd: %.2f (goal at least 0.90); record / 59.94: %.2f (goal at least 2)\n", fps / ddFps,
         fps / (60000.0 / 1001));
  char load[128] = "?";
  if (FILE* l = fopen("/proc/loadavg", "r")) {
    if (!fgets(load, sizeof load, l)) snprintf(load, sizeof load, "?\n");
    fclose(l);
  }
  printf("load average: %s", load);
  remove(ddPath.c_str());
  remove(path.c_str());
  remove(spacePath.c_str());
  avClose(&ch.m_hHardware);
  syncwaitRelease(ch.m_pSyncWait);
  ch.m_pSyncWait = nullptr;
  hwbTestUseRealClock();
  return 0;
}
