// Frames per second that a playing channel loads from a file into the hardware layer's
// play queues, against the file's real-time rate, for the files a channel must play in
// real time: 1920 x 1080 at 59.94 in v210 and in 2vuy with 8 channels of sound, 3840 x
// 2160 at 29.97 in v210, and ProRes 422 HQ 1920 x 1080 at 59.94 with 8 channels (made by
// the ffmpeg program). The layer's clock is stepped on after every load step, so the
// queues never hold the loader back: what is measured is the read, stamp and put path.
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: qelint_load_bench [frames].
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "framepool.h"
#include "hwboard_testing.h"
#include "loadaverage.h"
#include "mediafixture.h"
#include "qelcmc.h"
#include "syncwait.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kAudioMask = 0xFF;  // 8 channels

class BenchChannel : public CMediaChannel {
 public:
  BenchChannel(const std::string& path, bool overlapped, int clipFrames) : m_clipFrames(clipFrames) {
    m_pSyncWait = syncwaitGet(4090);
    m_ownSyncWait = true;
    m_hCurrentFile = mfOpen(path.c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, 0);
    m_hHardware = avOpen(1, kAudioMask, 30, nullptr, nullptr, nullptr, nullptr);
    if (m_hHardware) {
      avGetInfo(&m_hHardware, 1, 1, &m_hwInfo);
      avGetInfo(&m_hHardware, 3, 2, &m_hwInfo2);
    }
    m_videoMask = 1;
    m_audioMask = kAudioMask;
    m_infoMask = 0;
    m_signalFormat = 30;
    m_frameLoad = 5;
    m_overlapped = overlapped;
    m_counter.SetRange(0, clipFrames);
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
    s.end = static_cast<uint32_t>(m_clipFrames);
    m_pSyncWait->SetCurrentState(s);
    MEDIACMD hw;
    mediaCmdInit(&hw, ctPlay, 0);
    m_toHw(&hw);
    m_nextFrameMs = vsyncGetCurMs() + 66;
  }
  const int m_clipFrames;
};

// Loads at least `frames` frames; answers the frames per second and the failed steps.
double run(const std::string& path, bool overlapped, int clipFrames, int frames, int* failedSteps) {
  BenchChannel ch(path, overlapped, clipFrames);
  if (!ch.ready()) return -1;
  ch.play();
  int loaded = 0;
  *failedSteps = 0;
  const Clock::time_point t0 = Clock::now();
  while (loaded < frames) {
    const int32_t before = ch.m_counter.GetTC();
    const int r = ch.m_qelThreadLoadFrames(&ch.m_counter);
    if (r != 0) ++*failedSteps;
    if (r != 0 && getenv("BENCH_DEBUG")) fprintf(stderr, "step %d at %d\n", r, int(before));
    // The looping state wraps the counter at the clip's end.
    loaded += (ch.m_counter.GetTC() - before + clipFrames) % clipFrames;
    // Show everything queued so far.
    hwbTestAdvanceMs(200);
    if (*failedSteps > 1000) return -1;
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return loaded / s;
}

// The media layer's reads alone (picture and sound of each frame into reused buffers):
// the ceiling the loader works under.
double readsAlone(const std::string& path, int clipFrames, int frames) {
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, 0);
  if (!f) return -1;
  DFRAME* video = nullptr;
  DFRAME* audio = nullptr;
  const int64_t vBytes = mfReadFrameUnc(&f, 0, 1, 1, 1, nullptr, nullptr, 0);
  const int64_t aBytes = mfReadFrameUnc(&f, 0, 1, 3, 0, nullptr, nullptr, 0);
  const auto frame = [clipFrames](int i) { return static_cast<uint32_t>(i % clipFrames); };
  double fps = -1;
  if (vBytes > 0 && aBytes > 0 &&
      DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(vBytes), DFRAME_RECORD_SIZE, &video) == 0 &&
      DFrameMem(DFRAME_ALLOC, static_cast<uint64_t>(aBytes) + 4096, DFRAME_RECORD_SIZE, &audio) == 0) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
      mfReadFrameUnc(&f, frame(i), 1, 1, 1, video, nullptr, 0);
      for (uint32_t pair = 3; pair & kAudioMask; pair <<= 2)
        mfReadFrameUnc(&f, frame(i), 1, pair, 0, audio, nullptr, 0);
    }
    fps = frames / std::chrono::duration<double>(Clock::now() - t0).count();
  }
  if (video) DFrameMem(DFRAME_RELEASE, 0, 0, &video);
  if (audio) DFrameMem(DFRAME_RELEASE, 0, 0, &audio);
  mfClose(&f);
  return fps;
}

struct Case {
  const char* name;
  int width, height;
  uint32_t fourcc;  // 0: ProRes 422 HQ by the ffmpeg program
  uint32_t rate, scale;
  int clipFrames;
  double goal;  // times real time
};

// The clip of a case; "" when made, else what went wrong.
std::string makeClip(const Case& c, const std::string& path) {
  if (c.fourcc) {
    testmedia::ClipSpec spec;
    spec.fourcc = c.fourcc;
    spec.width = c.width;
    spec.height = c.height;
    spec.frames = c.clipFrames;
    spec.rate = c.rate;
    spec.scale = c.scale;
    spec.pairs = 4;
    return testmedia::writeClip(path, spec);
  }
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                          std::to_string(c.height) + ":rate=" + std::to_string(c.rate) + "/" +
                          std::to_string(c.scale) +
                          " -f lavfi -i anoisesrc=sample_rate=48000:amplitude=0.1 -filter_complex "
                          "\"[1:a]pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0[a]\" -map 0:v -map "
                          "\"[a]\" -t " +
                          std::to_string(double(c.clipFrames) * c.scale / c.rate) +
                          " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s24le " + path;
  printf("  made with: %s\n", cmd.c_str());
  fflush(stdout);
  return system(cmd.c_str()) == 0 ? "" : "the ffmpeg program failed (is it installed?)";
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 600;
  char dir[] = "/tmp/qelloadbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  const Case cases[] = {
      {"1920x1080 v210 59.94", 1920, 1080, testmedia::kFourccV210, 60000, 1001, 30, 1.5},
      {"1920x1080 2vuy 59.94", 1920, 1080, testmedia::kFourcc2vuy, 60000, 1001, 30, 1.5},
      {"3840x2160 v210 29.97", 3840, 2160, testmedia::kFourccV210, 30000, 1001, 20, 1.2},
      {"1920x1080 ProRes 422 HQ 59.94", 1920, 1080, 0, 60000, 1001, 60, 1.2},
  };
  hwbTestReset();
  hwbTestUseSteppedClock(100000);
  printf("8 channels of sound, %d frames per run, 5 frames per step; anchor: the file's real-time rate\n",
         frames);
  for (const Case& c : cases) {
    const std::string path = std::string(dir) + "/clip.mov";
    printf("%s (goal %.1fx real time):\n", c.name, c.goal);
    const std::string error = makeClip(c, path);
    if (!error.empty()) {
      printf("  could not make the clip: %s\n", error.c_str());
      unlink(path.c_str());
      continue;
    }
    const double realTime = double(c.rate) / c.scale;
    for (bool overlapped : {false, true}) {
      int failed = 0;
      const double fps = run(path, overlapped, c.clipFrames, frames, &failed);
      const char* name = overlapped ? "overlapped reads" : "plain reads";
      if (fps < 0) {
        printf("  %-17s failed (load steps kept failing)\n", name);
        continue;
      }
      printf("  %-17s %7.1f frames/s  real time %.2f  ratio %5.2fx  failed steps %d  load average %.2f\n",
             name, fps, realTime, fps / realTime, failed, benchsupport::loadAverage());
    }
    const double ceiling = readsAlone(path, c.clipFrames, frames);
    printf("  %-17s %7.1f frames/s  real time %.2f  ratio %5.2fx  load average %.2f\n", "media reads alone",
           ceiling, realTime, ceiling / realTime, benchsupport::loadAverage());
    unlink(path.c_str());
  }
  hwbTestUseRealClock();
  rmdir(dir);
  return 0;
}
