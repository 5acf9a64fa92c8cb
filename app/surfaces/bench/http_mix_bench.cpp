// The remote-control mix against the running program: scope commands, setscope/getscope
// pairs, previews of every slot and status pages from many clients at once; then the
// previews alone against a static file of the same size from the same clients.
//   http_mix_bench <port> <static file target, e.g. /bench_static.jpg> [clients] [seconds]
// Prints requests a second, 503s (retried after their Retry-After), median and 99th
// percentile latency per kind, and the previews' rate against the static file's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "httpmix.h"

namespace mix = orlivex::test::httpmix;
using Clock = std::chrono::steady_clock;

namespace {

const int kReceiveMs = 60000;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// Requests of one target per client for the given time: the answered ones a second, with
// failures (anything but a 200 carrying a body) counted apart.
double rate(int port, int clients, int seconds, const std::function<std::string(int, unsigned)>& target,
            long* failures) {
  std::atomic<long> ok{0}, bad{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto begin = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (unsigned s = 0; !stop; ++s) {
        const auto r = mix::fetch(port, target(c, s), kReceiveMs);
        if (r.status == 200 && !r.body.empty())
          ++ok;
        else
          ++bad;
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - begin).count();
  *failures = bad;
  return static_cast<double>(ok) / took;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <static target> [clients] [seconds]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string staticTarget = argv[2];
  const int clients = argc > 3 ? std::atoi(argv[3]) : 64;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;

  mix::Mix load(port, kReceiveMs, true);
  const auto begin = Clock::now();
  mix::run(load, clients, std::chrono::seconds(seconds), [] {});
  const double took = std::chrono::duration<double>(Clock::now() - begin).count();
  std::printf("mix: %d clients for %.1f s\n", clients, took);
  std::printf("%-24s %10s %8s %10s %10s\n", "kind", "req/s", "503s", "median ms", "p99 ms");
  for (int k = 0; k < mix::kKinds; ++k) {
    const std::vector<double> ms = load.latencies(k);
    std::printf("%-24s %10.1f %8ld %10.1f %10.1f\n", mix::kindName(k), static_cast<double>(load.answered(k)) / took,
                load.busy(k), percentile(ms, 0.5), percentile(ms, 0.99));
  }
  std::printf("failures: %ld\n%s", load.failures(), load.messages().c_str());

  const int alone = std::max(5, seconds / 3);
  long previewFailures = 0, staticFailures = 0;
  const double previews = rate(port, clients, alone, [](int c, unsigned s) {
    return mix::previewTarget() + std::to_string(1 + (c + static_cast<int>(s)) % 6);
  }, &previewFailures);
  const double files = rate(port, clients, alone, [&](int, unsigned) { return staticTarget; }, &staticFailures);
  std::printf("previews alone: %.1f /s (%ld not 200)\nstatic file of the same size: %.1f /s (%ld not 200)\n", previews,
              previewFailures, files, staticFailures);
  std::printf("previews against the static file: %.2fx\n", files > 0 ? previews / files : 0.0);
  return load.failures() == 0 ? 0 : 1;
}
