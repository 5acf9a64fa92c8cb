// The real program with the real HTTP server library on a free port: the scope command
// interface answers over the network, and closing the program while requests keep
// arriving (their hooks waiting for the GUI thread) ends within its bound.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "httpclient.h"
#include "programrun.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kCount[] = "/quorvelcmd?getscopenumber";

}  // namespace

TEST(SmokeHttp, TheProgramAnswersScopeCommandsAndClosesWhileRequestsWait) {
  std::unique_ptr<Display, int (*)(Display*)> connection(orlivex::test::openDisplay(), &XCloseDisplay);
  if (!connection) GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
  Display* d = connection.get();

  int port = 0;
  const orlivex::test::StartedProgram run =
      orlivex::test::startWithHttp(d, ORLIVEX_EXE, ORLIVEX_HTTPD_DIR, std::chrono::seconds(150), &port);
  ASSERT_NE(run.window, 0u) << run.error;
  const pid_t pid = run.pid;
  const Window w = run.window;
  int status = 0;

  // The server started before the window showed, but on a loaded machine a hook may give
  // up waiting for a GUI thread busy painting (the request then gets no command reply):
  // ask again.
  httpdtest::Reply reply;
  for (const auto end = Clock::now() + std::chrono::seconds(120); reply.status != 200 && Clock::now() < end;) {
    reply = httpdtest::get(port, kCount);
    if (reply.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, "{\n \"response\": 0,\n \"value\": 6\n}");

  // Requests keep arriving while the window closes: hooks wait for a GUI thread that
  // is busy closing, and must let the server stop.
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&] {
      while (!stop) {
        if (httpdtest::get(port, kCount).status != 0) ++replies;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  orlivex::test::askToClose(d, w);
  // Closing under the sanitizers on a loaded machine is slow too.
  const bool ended = orlivex::test::waitExit(pid, &status, std::chrono::seconds(180));
  stop = true;
  for (std::thread& t : clients) t.join();
  if (!ended) orlivex::test::killProgram(pid);
  ASSERT_TRUE(ended) << "the program did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(replies.load(), 0);

  const std::string log = orlivex::test::readFile(std::string(std::getenv("ORLIVEX_LOG_DIR")) + "/QuorvelScope.log");
  EXPECT_NE(log.find("Initialing [WebServer]"), std::string::npos) << log;
  EXPECT_NE(log.find("Free <WebServer>"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
  EXPECT_EQ(log.find("Fatal:"), std::string::npos) << log;
}
