// A small host for the HTTP server library: loads it by file name as the program does,
// installs the two hooks, starts it on the port of the configuration store and stops it
// on SIGINT, SIGTERM or SIGHUP. What curl, a browser and load tools talk to.
//
//   qelhttpd_host [--port N | --free-port] [--library PATH] [--start-twice]
//                 [--config KEY NAME VALUE]... [--clip ID]...
//                 [--seed-clip CHANNEL ID START END FILE]...
//                 [--seed-edit CHANNEL TIMELINE IN OUT FILE]... [--seed-error VALUE TEXT]...
//                 [--seek CHANNEL FRAME]... [--preview JPEG]
//
// --port writes "HTTPPort" under "QEL\NetServer" before the start; --free-port picks a
// free loopback port above 1024 and prints "qelhttpd_host: port N". --config writes a
// text value of the configuration store (the HTML root, virtual folders, the record
// drive). The --seed options, --clip (300 frames of "clip.mov" on channel 0) and --seek
// set up the channel engine. The request hook answers "/quorvelcmd?" and
// "/quilp?request" URLs (and "/config?", "/options?", "/descriptors?") by the word
// after "reply=" in the request line:
//   json (default)  {"response":"ok"}
//   xml             <response>ok</response>
//   decline         -1, the request goes on to the router and the file server
//   zero            0, nothing sent, the file server answers
//   block           never returns while the process lives
// Command records are executed by the channel engine, except that value id 1000007 (the
// preview picture) answers the bytes of the --preview file when one is given.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../httpclient.h"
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

std::string g_preview;

// The preview picture is copied behind the record's header, as far as the record has
// room; its size then covers the picture.
int commandHook(unsigned int channel, MEDIACMD* record) {
  if (record && record->magic == MEDIACMD_MAGIC && record->command == ctGetValue && record->cmdalt == 1000007 &&
      !g_preview.empty()) {
    const uint32_t size = mediaCmdSize(record);
    if (size < MEDIACMD_HEADER_SIZE || g_preview.size() > size - MEDIACMD_HEADER_SIZE) return -1;
    memcpy(record->data, g_preview.data(), g_preview.size());
    record->size = static_cast<uint32_t>(MEDIACMD_HEADER_SIZE + g_preview.size());
    record->position = static_cast<uint32_t>(g_preview.size());
    return 0;
  }
  return qelMediaCmd(channel, record);
}

uint32_t number(const char* text) {
  return static_cast<uint32_t>(strtol(text, nullptr, 10));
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
  auto usage = [] {
    fprintf(stderr,
            "usage: qelhttpd_host [--port N | --free-port] [--library PATH] [--start-twice]\n"
            "  [--config KEY NAME VALUE] [--clip ID] [--seed-clip CHANNEL ID START END FILE]\n"
            "  [--seed-edit CHANNEL TIMELINE IN OUT FILE] [--seed-error VALUE TEXT]\n"
            "  [--seek CHANNEL FRAME] [--preview JPEG]\n");
    return 2;
  };
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto has = [&](int n) { return i + n < argc; };
    if (a == "--port" && has(1)) {
      uint32_t port = number(argv[++i]);
      ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &port, 1);
    } else if (a == "--free-port") {
      uint32_t port = static_cast<uint32_t>(httpdtest::freePort());
      if (port <= 1024) {
        fprintf(stderr, "qelhttpd_host: no free port\n");
        return 1;
      }
      ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &port, 1);
      printf("qelhttpd_host: port %u\n", port);
    } else if (a == "--library" && has(1)) {
      library = argv[++i];
    } else if (a == "--config" && has(3)) {
      std::string value = argv[i + 3];
      uint32_t len = static_cast<uint32_t>(value.size());
      if (ymCFGValueString(-1, argv[i + 1], argv[i + 2], &value[0], &len, 1) != 0) {
        fprintf(stderr, "qelhttpd_host: cannot set %s %s\n", argv[i + 1], argv[i + 2]);
        return 1;
      }
      i += 3;
    } else if (a == "--clip" && has(1)) {
      // A clip of 300 frames in channel 0's bin, for pages that list and load clips.
      qelTestAddClip(0, argv[++i], 0, 300, "clip.mov");
    } else if (a == "--seed-clip" && has(5)) {
      if (qelTestAddClip(number(argv[i + 1]), argv[i + 2], number(argv[i + 3]), number(argv[i + 4]), argv[i + 5]))
        return usage();
      i += 5;
    } else if (a == "--seed-edit" && has(5)) {
      if (qelTestAddEdit(number(argv[i + 1]), static_cast<int32_t>(number(argv[i + 2])),
                         static_cast<int32_t>(number(argv[i + 3])), static_cast<int32_t>(number(argv[i + 4])), 1, 3,
                         argv[i + 5]))
        return usage();
      i += 5;
    } else if (a == "--seed-error" && has(2)) {
      qelTestAddError(static_cast<int32_t>(number(argv[i + 1])), argv[i + 2]);
      i += 2;
    } else if (a == "--seek" && has(2)) {
      if (qelSeek(number(argv[i + 1]), number(argv[i + 2])) != 0) return usage();
      i += 2;
    } else if (a == "--preview" && has(1)) {
      std::ifstream in(argv[++i], std::ios::binary);
      g_preview.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (g_preview.empty()) {
        fprintf(stderr, "qelhttpd_host: cannot read %s\n", argv[i]);
        return 1;
      }
    } else if (a == "--start-twice") {
      startTwice = true;
    } else {
      return usage();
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
