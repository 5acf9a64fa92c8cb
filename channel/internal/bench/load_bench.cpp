// Frames per second that a playing channel loads from a 1920 x 1080 10-bit 4:2:2 file with
// one stereo pair into the hardware layer's play queues, against the real-time 59.94. The
// layer's clock is stepped on after every load step, so the queues never hold the loader
// back: what is measured is the read, stamp and put path alone.
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: qelint_load_bench [frames].
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "framepool.h"
#include "hwboard_testing.h"
#include "mediafixture.h"
#include "qelcmc.h"
#include "syncwait.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClipFrames = 30;

class BenchChannel : public CMediaChannel {
 public:
  BenchChannel(const std::string& path, bool overlapped) {
    m_pSyncWait = syncwaitGet(4090);
    m_ownSyncWait = true;
    m_hCurrentFile = mfOpen(path.c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, 0);
    m_hHardware = avOpen(1, 3, 30, nullptr, nullptr, nullptr, nullptr);
    if (m_hHardware) {
      avGetInfo(&m_hHardware, 1, 1, &m_hwInfo);
      avGetInfo(&m_hHardware, 3, 2, &m_hwInfo2);
    }
    m_videoMask = 1;
    m_audioMask = 3;
    m_infoMask = 0;
    m_signalFormat = 30;
    m_frameLoad = 5;
    m_overlapped = overlapped;
    m_counter.SetRange(0, kClipFrames);
    m_counter.SetSpeed(MEDIACMD_SPEED_NORMAL);
    m_cmdReady = true;
  }
  ~BenchChannel() override {
    m_cmdReady = false;
    if (m_hHardware) avClose(&m_hHardware);
    if (m_hCurrentFile) mfClose(&m_hCurrentFile);
  }
  bool ready() const { return m_hCurrentFile && m_hHardware; }
  void play() {
    MEDIACMD s;
    mediaCmdInit(&s, ctPlay, cmdflagLoop);
    s.position = 0;
    s.start = 0;
    s.end = kClipFrames;
    m_pSyncWait->SetCurrentState(s);
    MEDIACMD hw;
    mediaCmdInit(&hw, ctPlay, 0);
    m_toHw(&hw);
    m_nextFrameMs = vsyncGetCurMs() + 66;
  }
};

// Loads at least `frames` frames; answers the frames per second and the failed steps.
double run(const std::string& path, bool overlapped, int frames, int* failedSteps) {
  BenchChannel ch(path, overlapped);
  if (!ch.ready()) return -1;
  ch.play();
  int loaded = 0;
  *failedSteps = 0;
  const Clock::time_point t0 = Clock::now();
  while (loaded < frames) {
    const int32_t before = ch.m_counter.GetTC();
    const int r = ch.m_qelThreadLoadFrames(&ch.m_counter);
    if (r != 0) ++*failedSteps;
    // The looping state wraps the counter at the clip's end.
    loaded += (ch.m_counter.GetTC() - before + kClipFrames) % kClipFrames;
    // Show everything queued so far.
    hwbTestAdvanceMs(200);
    if (*failedSteps > 1000) return -1;
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return loaded / s;
}

// The media layer's reads alone (picture and sound of each frame into reused buffers):
// the ceiling the loader works under.
double readsAlone(const std::string& path, int frames) {
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, 0);
  if (!f) return -1;
  DFRAME* video = nullptr;
  DFRAME* audio = nullptr;
  const int64_t vBytes = mfReadFrameUnc(&f, 0, 1, 1, 1, nullptr, nullptr, 0);
  const int64_t aBytes = mfReadFrameUnc(&f, 0, 1, 3, 0, nullptr, nullptr, 0);
  double fps = -1;
  if (vBytes > 0 && aBytes > 0 &&
      DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(vBytes), DFRAME_RECORD_SIZE, &video) == 0 &&
      DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(aBytes) + 4096, DFRAME_RECORD_SIZE, &audio) == 0) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
      mfReadFrameUnc(&f, static_cast<uint32_t>(i % kClipFrames), 1, 1, 1, video, nullptr, 0);
      mfReadFrameUnc(&f, static_cast<uint32_t>(i % kClipFrames), 1, 3, 0, audio, nullptr, 0);
    }
    fps = frames / std::chrono::duration<double>(Clock::now() - t0).count();
  }
  if (video) DFrameMem(DFRAME_RELEASE, 0, 0, &video);
  if (audio) DFrameMem(DFRAME_RELEASE, 0, 0, &audio);
  mfClose(&f);
  return fps;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 600;
  char dir[] = "/tmp/qelloadbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/hd.mov";
  testmedia::ClipSpec spec;
  spec.fourcc = testmedia::kFourccV210;
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = kClipFrames;
  spec.rate = 60000;
  spec.scale = 1001;
  spec.pairs = 1;
  const std::string written = testmedia::writeClip(path, spec);
  if (!written.empty()) {
    fprintf(stderr, "could not write the clip: %s\n", written.c_str());
    return 1;
  }
  hwbTestReset();
  hwbTestUseSteppedClock(100000);
  printf("1920x1080 v210 + 1 stereo pair, %d frames per run, 5 frames per step\n", frames);
  for (bool overlapped : {false, true}) {
    int failed = 0;
    const double fps = run(path, overlapped, frames, &failed);
    if (fps < 0) {
      printf("%-17s failed (load steps kept failing)\n", overlapped ? "overlapped reads" : "plain reads");
      continue;
    }
    printf("%-17s %8.1f frames/s  %5.2f x real time (59.94)  failed steps %d\n",
           overlapped ? "overlapped reads" : "plain reads", fps, fps / (60000.0 / 1001.0), failed);
  }
  const double ceiling = readsAlone(path, frames);
  printf("%-17s %8.1f frames/s  %5.2f x real time (59.94)\n", "media reads alone", ceiling,
         ceiling / (60000.0 / 1001.0));
  hwbTestUseRealClock();
  unlink(path.c_str());
  rmdir(dir);
  return 0;
}
