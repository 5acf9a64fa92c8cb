// A small host for the HTTP server library: loads it by file name as the program does,
// installs the two hooks, starts it on the port of the configuration store and stops it
// on SIGINT, SIGTERM or SIGHUP. What curl, a browser and load tools talk to.
//
//   qelhttpd_host [--port N] [--library PATH] [--clip ID] [--start-twice]
//
// --port writes "HTTPPort" under "QEL\NetServer" before the start. The request hook
// answers "/quorvelcmd?" and "/quilp?request" URLs (and "/config?", "/options?",
// "/descriptors?") by the word after "reply=" in the request line:
//   json (default)  {"response":"ok"}
//   xml             <response>ok</response>
//   decline         -1, the request goes on to the router and the file server
//   zero            0, nothing sent, the file server answers
//   block           never returns while the process lives
// Command records built from queries are executed by the channel engine.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "qel.h"
#include "qel_testing.h"
#include "qelhttpd_hooks.h"
#include "sysutil.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) {
  g_stop = 1;
}

std::string requestLine(const char* text) {
  std::string t = text ? text : "";
  return t.substr(0, t.find_first_of("\r\n"));
}

int reply(const char* text, char** body) {
  std::string line = requestLine(text);
  std::string word = "json";
  size_t at = line.find("reply=");
  if (at != std::string::npos) {
    size_t end = line.find_first_of("& ", at + 6);
    word = line.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  }
  if (word == "decline") return -1;
  if (word == "zero") return 0;
  if (word == "block") {
    printf("qelhttpd_host: hook blocks\n");
    fflush(stdout);
    for (;;) pause();
  }
  std::string answer = word == "xml" ? "<response>ok</response>" : "{\"response\":\"ok\"}";
  char* b = static_cast<char*>(YMAlloc(answer.size() + 1));
  if (!b) return -1;
  memcpy(b, answer.c_str(), answer.size() + 1);
  *body = b;
  return static_cast<int>(answer.size());
}

int requestHook(char* request, char** body) {
  return reply(request, body);
}

int commandHook(unsigned int channel, MEDIACMD* record) {
  return qelMediaCmd(channel, record);
}

template <typename T>
bool lookUp(YMHANDLE library, const char* name, T& fn) {
  fn = reinterpret_cast<T>(ymOSGetProcAddress(library, name));
  if (!fn) fprintf(stderr, "qelhttpd_host: %s missing\n", name);
  return fn != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library;
  bool startTwice = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      uint32_t port = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
      ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &port, 1);
    } else if (a == "--library" && i + 1 < argc) {
      library = argv[++i];
    } else if (a == "--clip" && i + 1 < argc) {
      // A clip of 300 frames in channel 0's bin, for pages that list and load clips.
      qelTestAddClip(0, argv[++i], 0, 300, "clip.mov");
    } else if (a == "--start-twice") {
      startTwice = true;
    } else {
      fprintf(stderr, "usage: qelhttpd_host [--port N] [--library PATH] [--clip ID] [--start-twice]\n");
      return 2;
    }
  }
  if (library.empty()) {
    char dir[YM_MAX_PATH] = "";
    ymOSGetAppDir(dir, sizeof dir);
    library = std::string(dir) + QELHTTPD_LIBRARY_NAME;
  }

  YMHANDLE lib = ymOSLoadLibrary(library.c_str());
  if (!lib) {
    fprintf(stderr, "qelhttpd_host: cannot load %s\n", library.c_str());
    return 1;
  }
  QELHTTPD_INIT init;
  QELHTTPD_START start;
  QELHTTPD_QUIT quit;
  QELHTTPD_CALLBACK callback;
  QELHTTPD_SETMEDIACMD setMediaCmd;
  if (!lookUp(lib, "qelInit", init) || !lookUp(lib, "qelStart", start) || !lookUp(lib, "qelQuit", quit) ||
      !lookUp(lib, "qelHttpdCallback", callback) || !lookUp(lib, "httpdSetMediaCmd", setMediaCmd))
    return 1;

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  init();
  setMediaCmd(0, commandHook);
  callback(requestHook);
  start();
  if (startTwice) start();
  fflush(stdout);

  while (!g_stop) usleep(20000);
  quit();
  printf("qelhttpd_host: stopped\n");
  fflush(stdout);
  // The library stays loaded until the process ends, as in the program.
  return 0;
}
