// Times an immediate Pause with a position from intCmd to its execution by the channel's
// worker, on a playing channel: median and 99th percentile over the runs (default 1000).
// Not a test: build with -DORLIVEX_BENCH=ON and run by hand: qelint_bench [runs].
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "qelcmc.h"
#include "qelint.h"

using Clock = std::chrono::steady_clock;

namespace {

// Notes when the worker has executed a positioned Pause.
class BenchChannel : public CMediaChannel {
 public:
  std::atomic<uint32_t> executed{0xFFFFFFFFu};
  std::atomic<int64_t> doneNs{0};

 protected:
  int m_executeCmd(MEDIACMD* cmd, CQELTransTC2* counter) override {
    const bool pause = cmd->command == ctPause && (cmd->flags & cmdflagPosAbs);
    const uint32_t position = cmd->position;
    int r = CMediaChannel::m_executeCmd(cmd, counter);
    if (pause) {
      doneNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      executed = position;
    }
    return r;
  }
};

MEDIACMD command(uint32_t type, uint32_t flags) {
  MEDIACMD c;
  mediaCmdInit(&c, type, flags | cmdflagNoReturn);
  c.channel = 0;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
  char dir[] = "/tmp/qelint-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("ORLIVEX_CONFIG", (std::string(dir) + "/qelconfig.txt").c_str(), 1);
  setenv("ORLIVEX_LOG_DIR", dir, 1);

  auto* ch = new BenchChannel;
  if (ch->Open(0) != 0) {
    fprintf(stderr, "channel did not open\n");
    return 1;
  }
  _pCMC[0] = ch;
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    MEDIACMD play = command(ctPlay, cmdflagSpeed);
    play.speed = MEDIACMD_SPEED_NORMAL;
    intCmd(0, &play);
    usleep(2000);
    const uint32_t target = static_cast<uint32_t>(100 + i);
    MEDIACMD pause = command(ctPause, cmdflagPosAbs);
    pause.position = target;
    const auto t0 = Clock::now();
    intCmd(0, &pause);
    while (ch->executed.load() != target) usleep(50);
    const int64_t t0ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    ms.push_back(static_cast<double>(ch->doneNs.load() - t0ns) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  printf("intCmd Pause to execution over %d commands: median %.2f ms, 99th percentile %.2f ms (target 5 ms)\n", runs,
         median, p99);
  _pCMC[0] = nullptr;
  ch->Close();
  delete ch;
  return 0;
}
