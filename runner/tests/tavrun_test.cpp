// Tavrun under a pseudo-terminal: keys, signals, the terminal it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "testsupport.h"

namespace {

int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One Tavrun process on its own pseudo-terminal, with its own home and log folder.
class TavrunProcess {
 public:
  TavrunProcess() {
    home_ = orlivex::test::makeTempDir("home");
    logDir_ = orlivex::test::makeTempDir("log");
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      if (slave_ > 2) close(slave_);
      setenv("HOME", home_.c_str(), 1);
      setenv("ORLIVEX_LOG_DIR", logDir_.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(TAVRUN_PATH, "Tavrun", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~TavrunProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& home() const { return home_; }
  const std::string& output() const { return output_; }
  std::string withoutCR() const {
    std::string s;
    for (char c : output_)
      if (c != '\r') s += c;
    return s;
  }

  // Reads the terminal until text has appeared (true) or timeoutMs passed. Carriage
  // returns are left out of the comparison: whether the terminal adds them to line
  // feeds depends on who set its modes.
  bool waitFor(const std::string& text, int timeoutMs = 5000) {
    int64_t end = nowMs() + timeoutMs;
    while (withoutCR().find(text) == std::string::npos) {
      int64_t left = end - nowMs();
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[512];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return withoutCR().find(text) != std::string::npos;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The exit status once the process ended within timeoutMs, or -1.
  int waitExit(int timeoutMs = 5000) {
    int64_t end = nowMs() + timeoutMs;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (nowMs() > end) return -1;
      // Keep the terminal drained so the process never blocks on output.
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[512];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<size_t>(n));
      }
    }
  }

  // The modes the process left on its terminal.
  tcflag_t localModes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

  std::string log() const { return orlivex::test::readFile(logDir_ + "/Orlivex.log"); }

  std::string workingFolder() const {
    char buf[4096];
    std::string link = "/proc/" + std::to_string(pid_) + "/cwd";
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

 private:
  std::string home_, logDir_, output_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Started, engine running and the key loop reached (a key comes back echoed).
void startAndReachLoop(TavrunProcess& t) {
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("Tavrun Version: 7.0.0.674")) << t.output();
  t.type("x");
  ASSERT_TRUE(t.waitFor("x\n")) << t.output();
}

void expectCleanEnd(const TavrunProcess& t) {
  EXPECT_EQ(t.localModes() & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << "terminal restored";
  std::string log = t.log();
  EXPECT_NE(log.find("Tavrun Version: 7.0.0.674"), std::string::npos) << log;
  EXPECT_NE(log.find("Channel 0 opened"), std::string::npos) << log;
  EXPECT_NE(log.find("Engine stopped"), std::string::npos) << log;
}

TEST(Tavrun, LowerCaseKeysEchoAndCapitalQEnds) {
  TavrunProcess t;
  ASSERT_NO_FATAL_FAILURE(startAndReachLoop(t));
  EXPECT_EQ(t.workingFolder(), t.home());
  EXPECT_EQ(t.localModes() & (ICANON | ECHO), 0u) << "raw, silent input while running";
  t.type("q");
  ASSERT_TRUE(t.waitFor("q\n")) << t.output();
  t.type("Q");
  ASSERT_TRUE(t.waitFor("'Q' pressed, exiting.")) << t.output();
  EXPECT_EQ(t.waitExit(), 0);
  expectCleanEnd(t);
}

TEST(Tavrun, SignalsEndItCleanly) {
  for (int sig : {SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TavrunProcess t;
    ASSERT_NO_FATAL_FAILURE(startAndReachLoop(t));
    ASSERT_EQ(kill(t.pid(), sig), 0);
    EXPECT_EQ(t.waitExit(), 0) << t.output();
    EXPECT_EQ(t.output().find("'Q' pressed"), std::string::npos);
    expectCleanEnd(t);
  }
}

// Without a terminal the keys are read from standard input as they come.
TEST(Tavrun, ReadsKeysFromAPipeWithoutATerminal) {
  FILE* in = popen(TAVRUN_PATH " > /dev/null", "w");
  ASSERT_NE(in, nullptr);
  fputs("aQ", in);
  fflush(in);
  int status = pclose(in);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
