// Starts the real program on the virtual X server, waits for its main window, asks the
// window to close as a window manager would, and checks a clean exit.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "sysutil.h"
#include "testsupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

unsigned long windowPid(Display* d, Window w) {
  static Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// The program's mapped top-level window, or 0.
Window findWindow(Display* d, pid_t pid) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (windowPid(d, children[i]) == static_cast<unsigned long>(pid)) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

void askToClose(Display* d, Window w) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

bool waitExit(pid_t pid, int* status, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

uint32_t storeValue(const char* key, const char* name) {
  uint32_t v = 0xDEADBEEF;
  ymCFGClose(-1, 0);  // read what the program saved
  ymCFGValueDword(-1, key, name, &v, 0);
  return v;
}

}  // namespace

TEST(Smoke, TheProgramStartsShowsItsWindowAndClosesCleanly) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
  std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
  ASSERT_NE(connection, nullptr);
  Display* d = connection.get();
  // Other tests create and destroy windows on the same server: a window that is gone
  // between listing it and asking about it is skipped, not fatal.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Leaks are checked by the unit tests; here the whole program with Mesa's threads and
  // the X libraries runs, whose life-long allocations need whole-stack unwinding on
  // every allocation to be told apart, which makes a start on a loaded machine take
  // minutes. The X keyboard library reads bounded, unterminated texts with strndup,
  // which strict string checks report.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string childAsan =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "strict_string_checks=0:detect_leaks=0";
  setenv("ASAN_OPTIONS", childAsan.c_str(), 1);
  char exe[] = ORLIVEX_EXE;
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, environ), 0);

  const auto started = Clock::now();
  Window w = 0;
  const auto end = started + std::chrono::seconds(150);
  while (!w && Clock::now() < end) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended before showing its window";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    w = findWindow(d, pid);
  }
  if (!w) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "no main window within 150 s";
  }
  const auto seconds = [](Clock::duration t) { return std::chrono::duration<double>(t).count(); };
  RecordProperty("window_after_s", std::to_string(seconds(Clock::now() - started)));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let it run: timers, layout
  askToClose(d, w);
  const auto closing = Clock::now();
  int status = 0;
  // The close is handled once the tiles' first paints are through, which a software
  // renderer on a loaded machine stretches to tens of seconds.
  const bool ended = waitExit(pid, &status, std::chrono::seconds(150));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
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
}
