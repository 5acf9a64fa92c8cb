// The real program with the real HTTP server library under load: 32 clients for 20 s mix
// scope commands, setscope/getscope pairs, the previews of every slot and the status
// pages. Every request is answered; a known command never answers 404 or any error
// but "503 Service Unavailable", which the client takes as "busy", waits the
// Retry-After it was given and asks again (those retries are counted and printed);
// every setscope reads back; and the window keeps repainting meanwhile.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpclient.h"
#include "httpmix.h"
#include "programrun.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

namespace mix = orlivex::test::httpmix;
using Clock = std::chrono::steady_clock;

const int kClients = 32;
const auto kLoad = std::chrono::seconds(20);
// How long one request may take: a command waits for the GUI thread at most its
// deadline (10 s); the sanitizers on a loaded machine slow everything down.
const int kReceiveMs = 60000;

// A cheap fingerprint of what the window shows; 0 when it cannot be read.
uint64_t windowPicture(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return 0;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return 0;
  uint64_t hash = 1469598103934665603ull;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ull;
  XDestroyImage(image);
  return hash;
}

}  // namespace

TEST(HttpLoad, ThirtyTwoClientsAreAllAnsweredEverySetscopeHoldsAndTheWindowKeepsRepainting) {
  std::unique_ptr<Display, int (*)(Display*)> connection(orlivex::test::openDisplay(), &XCloseDisplay);
  if (!connection) GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
  Display* d = connection.get();

  int port = 0;
  const orlivex::test::StartedProgram run =
      orlivex::test::startWithHttp(d, ORLIVEX_EXE, ORLIVEX_HTTPD_DIR, std::chrono::seconds(150), &port);
  ASSERT_NE(run.window, 0u) << run.error;
  // Ready: the command interface has answered and every slot holds a picture (a slot
  // never empties again). Each preview asks for the slot's next picture, which a GUI
  // thread slowed by the sanitizers and software OpenGL takes seconds to grab.
  bool answered = false;
  bool pictured[7] = {};
  bool ready = false;
  for (const auto end = Clock::now() + std::chrono::seconds(300); !ready && Clock::now() < end;) {
    if (!answered) answered = mix::fetch(port, "/quorvelcmd?getscopenumber", kReceiveMs).status == 200;
    ready = answered;
    for (int slot = 0; slot <= 6; ++slot) {
      if (!pictured[slot])
        pictured[slot] = mix::isJpeg(mix::fetch(port, mix::previewTarget() + std::to_string(slot), kReceiveMs));
      ready = ready && pictured[slot];
    }
    if (!ready) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (!ready) orlivex::test::killProgram(run.pid);
  ASSERT_TRUE(ready) << "the program never answered its commands and previews";

  // Meanwhile the window's picture is read every second until the last client is done:
  // it changes as the window repaints (the status view's timecode runs). Under the
  // sanitizers on a loaded machine a repaint can take seconds, so any change counts.
  mix::Mix load(port, kReceiveMs);
  int changes = 0;
  uint64_t last = windowPicture(d, run.window);
  auto lastRead = Clock::now();
  const auto begin = Clock::now();
  mix::run(load, kClients, kLoad, [&] {
    if (Clock::now() - lastRead < std::chrono::seconds(1)) return;
    lastRead = Clock::now();
    const uint64_t now = windowPicture(d, run.window);
    if (now != 0 && now != last) ++changes;
    last = now;
  });
  const long long took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begin).count();

  long total = 0;
  for (int k = 0; k < mix::kKinds; ++k) {
    std::printf("%-24s %6ld answered, %4ld busy (503, retried)\n", mix::kindName(k), load.answered(k), load.busy(k));
    total += load.answered(k);
    EXPECT_GT(load.answered(k), 0) << mix::kindName(k);
  }
  std::printf("window picture changed %d times in %lld s\n", changes, took);
  EXPECT_EQ(load.failures(), 0) << load.messages();
  EXPECT_GE(total, kClients);
  EXPECT_GE(changes, 1) << "the window stopped repainting under load";

  orlivex::test::askToClose(d, run.window);
  int status = 0;
  const bool ended = orlivex::test::waitExit(run.pid, &status, std::chrono::seconds(180));
  if (!ended) orlivex::test::killProgram(run.pid);
  ASSERT_TRUE(ended) << "the program did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
