/*
 * Runs the program as a child process, finds its window on the X server by process id, and ends it
 * again by request or by force. startWithWindow changes this process's environment, spawns the
 * child, then checks by turns whether it has ended and whether a viewable window carries its pid.
 * The caller passes that window to askToClose and the pid to waitExit, and to killProgram if the
 * wait runs out, so that the child is reaped once. startWithHttp stores a port for the child first
 * and then goes the same way.
 */
#include "programrun.h"

#include <X11/Xatom.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "httpclient.h"
#include "sysutil.h"

extern char** environ;

namespace orlivex::test {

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
  // Xlib hands over 32-bit property items as an array of long, so they are read as unsigned long
  // even where that has eight bytes. A window without the property gives count 0, and pid stays 0.
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// The start-up splash is a window of the program too, but not the one to close.
bool isSplash(Display* d, Window w) {
  const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", True);
  const Atom splashAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", True);
  if (typeAtom == None || splashAtom == None) return false;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool splash = false;
  if (XGetWindowProperty(d, w, typeAtom, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    // A window may name several types in order of preference, so the splash type counts wherever
    // it stands among the 16 items asked for.
    for (unsigned long i = 0; i < count; ++i)
      if (atoms[i] == splashAtom) splash = true;
  }
  if (data) XFree(data);
  return splash;
}

Window findWindow(Display* d, pid_t pid) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    // A window may be gone since the listing, which makes the call fail; it is passed over like
    // one that is not mapped yet.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (windowPid(d, children[i]) == static_cast<unsigned long>(pid) && !isSplash(d, children[i]))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

Display* openDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  Display* d = XOpenDisplay(nullptr);
  // Xlib's default handler ends the process on a protocol error. The replacement holds for the
  // whole process, not only for this connection.
  if (d) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return d;
}

StartedProgram startWithWindow(Display* display, const char* exe, std::chrono::seconds limit,
                               const std::vector<std::string>& arguments) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Leaks are checked by the unit tests; here the whole program with Mesa's threads and
  // the X libraries runs, whose life-long allocations need whole-stack unwinding on
  // every allocation to be told apart, which makes a start on a loaded machine take
  // minutes. The X keyboard library reads bounded, unterminated texts with strndup,
  // which strict string checks report.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appended last, since the sanitizer lets a later option override an earlier one: "a=1" becomes
  // "a=1:strict_string_checks=0:detect_leaks=0", and an unset variable gives no leading colon.
  const std::string childAsan =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "strict_string_checks=0:detect_leaks=0";
  setenv("ASAN_OPTIONS", childAsan.c_str(), 1);
  std::string path = exe;
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not grow or change from here until the
  // spawn.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  StartedProgram started;
  if (posix_spawn(&started.pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    started.pid = 0;
    started.error = "the program could not be started";
    return started;
  }
  const auto end = Clock::now() + limit;
  while (!started.window && Clock::now() < end) {
    int status;
    if (waitpid(started.pid, &status, WNOHANG) == started.pid) {
      // waitpid has reaped the child here, so the pid in the result must not be killed or waited
      // for again.
      started.error = "the program ended before showing its window";
      return started;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    started.window = findWindow(display, started.pid);
  }
  if (!started.window) {
    killProgram(started.pid);
    started.error = "no main window in time";
  }
  return started;
}

void askToClose(Display* d, Window w) {
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

bool waitExit(pid_t pid, int* status, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    // On a timeout the child is still running or unreaped, and the pid stays valid for
    // killProgram.
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void killProgram(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

StartedProgram startWithHttp(Display* display, const char* exe, const char* httpdDir, std::chrono::seconds limit,
                             int* port) {
  *port = httpdtest::freePort();
  uint32_t value = static_cast<uint32_t>(*port);
  if (*port <= 1024 || ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &value, 1) != 0) {
    StartedProgram none;
    none.error = "no free HTTP port could be stored";
    return none;
  }
  // The port must be saved before the start, because the child is another process and reads the
  // store for itself.
  ymCFGSave(-1, 0, 0);
  ymCFGClose(-1, 0);
  setenv("ORLIVEX_LIB_DIR", httpdDir, 1);
  return startWithWindow(display, exe, limit);
}

}  // namespace orlivex::test
