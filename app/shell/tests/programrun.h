// The real program on the virtual X server, for the tests that start it whole: start it
// under the sanitizers, find its main window, ask the window to close as a window
// manager would, and wait for the program to end.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orlivex::test {

// An X connection that ignores errors about windows that went away between listing and
// asking (other tests create and destroy windows on the same server). Null without a
// display.
Display* openDisplay();

// The program started and showing its main window; on failure no window, the program
// gone and what went wrong in error.
struct StartedProgram {
  pid_t pid = 0;
  Window window = 0;
  const char* error = "";
};

// Starts the program with this process's environment plus what it needs on the virtual
// server under the sanitizers, and the given arguments, and waits up to limit for its
// main window.
StartedProgram startWithWindow(Display* display, const char* exe, std::chrono::seconds limit,
                               const std::vector<std::string>& arguments = {});

// Stores a free port as the HTTP server's in the configuration store, then starts the
// program with its real HTTP server library as startWithWindow does; the port in *port.
StartedProgram startWithHttp(Display* display, const char* exe, const char* httpdDir, std::chrono::seconds limit,
                             int* port);

void askToClose(Display* display, Window window);

// Waits up to limit for the program to end: true with its status.
bool waitExit(pid_t pid, int* status, std::chrono::seconds limit);

// Kills the program and reaps it.
void killProgram(pid_t pid);

}  // namespace orlivex::test
