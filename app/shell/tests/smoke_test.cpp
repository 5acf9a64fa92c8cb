// Starts the real program with a scope preset on the virtual X server, waits for its
// main window, asks the window to close as a window manager would, and checks a clean
// exit and the preset's keys in the settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "programrun.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t storeValue(const char* key, const char* name) {
  uint32_t v = 0xDEADBEEF;
  ymCFGClose(-1, 0);  // read what the program saved
  ymCFGValueDword(-1, key, name, &v, 0);
  return v;
}

}  // namespace

TEST(Smoke, TheProgramStartsShowsItsWindowAndClosesCleanly) {
  std::unique_ptr<Display, int (*)(Display*)> connection(orlivex::test::openDisplay(), &XCloseDisplay);
  if (!connection) GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
  Display* d = connection.get();

  // Started with a scope preset, whose keys the program takes into its settings.
  const std::string preset = orlivex::test::makeTempDir("preset") + "/start.ini";
  ASSERT_TRUE(orlivex::test::writeFile(preset, "[General]\nProfileIncludesSystem=0\n[smoke]\nfrom=preset\n"));

  const auto started = Clock::now();
  const orlivex::test::StartedProgram run =
      orlivex::test::startWithWindow(d, ORLIVEX_EXE, std::chrono::seconds(150), {"-p", preset});
  ASSERT_NE(run.window, 0u) << run.error;
  const pid_t pid = run.pid;
  const Window w = run.window;
  const auto seconds = [](Clock::duration t) { return std::chrono::duration<double>(t).count(); };
  RecordProperty("window_after_s", std::to_string(seconds(Clock::now() - started)));
  int status = 0;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let it run: timers, layout
  orlivex::test::askToClose(d, w);
  const auto closing = Clock::now();
  // The close is handled once the tiles' first paints are through, which a software
  // renderer on a loaded machine stretches to tens of seconds.
  const bool ended = orlivex::test::waitExit(pid, &status, std::chrono::seconds(150));
  if (!ended) orlivex::test::killProgram(pid);
  RecordProperty("ended_after_close_s", std::to_string(seconds(Clock::now() - closing)));
  ASSERT_TRUE(ended) << "the program did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The run's overrides were taken back; the one without a snapshot stays.
  EXPECT_EQ(storeValue("QEL\\Advanced\\QELUNC", "LimitSDI"), 1u);
  EXPECT_EQ(storeValue("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 0u);
  EXPECT_EQ(storeValue("QEL\\Advanced\\VGA", "DisableFullScreenXO"), 1u);
  const std::string log = orlivex::test::readFile(std::string(std::getenv("ORLIVEX_LOG_DIR")) + "/QuorvelScope.log");
  EXPECT_EQ(log.find("Fatal:"), std::string::npos) << log;
  const std::string settings =
      orlivex::test::readFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quorvel/Orlivex.conf");
  EXPECT_NE(settings.find("[smoke]\nfrom=preset\n"), std::string::npos) << settings;
}

// Ended by SIGTERM, as a session manager or `kill` ends it, the program closes as its
// window would: a clean exit, and the user's values under the run's overrides are back.
TEST(Smoke, SigtermEndsTheProgramCleanly) {
  std::unique_ptr<Display, int (*)(Display*)> connection(orlivex::test::openDisplay(), &XCloseDisplay);
  if (!connection) GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
  Display* d = connection.get();
  {
    uint32_t on = 1;
    ymCFGValueDword(-1, "QEL\\Advanced\\QELUNC", "Dither8Bit", &on, 1);
    ymCFGSave(-1, 0, 0);
    ymCFGClose(-1, 0);
  }
  const orlivex::test::StartedProgram run = orlivex::test::startWithWindow(d, ORLIVEX_EXE, std::chrono::seconds(150));
  ASSERT_NE(run.window, 0u) << run.error;
  // The overrides stand while it runs.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (storeValue("QEL\\Advanced\\QELUNC", "Dither8Bit") != 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(storeValue("QEL\\Advanced\\QELUNC", "Dither8Bit"), 0u);
  ASSERT_EQ(kill(run.pid, SIGTERM), 0);
  int status = 0;
  const bool ended = orlivex::test::waitExit(run.pid, &status, std::chrono::seconds(150));
  if (!ended) orlivex::test::killProgram(run.pid);
  ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(storeValue("QEL\\Advanced\\QELUNC", "Dither8Bit"), 1u);
  EXPECT_EQ(storeValue("QEL\\Advanced\\QELUNC", "LimitSDI"), 1u);
  EXPECT_EQ(storeValue("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 0u);
}
