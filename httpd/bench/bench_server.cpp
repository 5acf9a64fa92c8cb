// Runs the server core on 127.0.0.1 for the benchmark script until SIGINT/SIGTERM.
// Usage: httpd_bench_server <port> <root> [threads]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "httpserver.h"

static uint32_t g_run = 1;

// Only stores a flag, since little else is allowed inside a signal handler. The listener was given
// the flag's address and ends once it reads 0.
static void onSignal(int) { __atomic_store_n(&g_run, 0, __ATOMIC_RELEASE); }

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <port> <root> [threads]\n", argv[0]);
    return 2;
  }
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  std::vector<std::string> words = {"-p", argv[1], "-r", argv[2], "--threads", argc > 3 ? argv[3] : "8"};
  std::vector<char*> args;
  // The pointers lead into the strings of words, so that vector must stay unchanged while args is
  // in use.
  for (auto& w : words) args.push_back(w.data());
  defaultconfig();
  getconfig(static_cast<int>(args.size()), args.data());
  char interface[] = "127.0.0.1";
  return listener(interface, static_cast<unsigned short>(PORT), &g_run) == 0 ? 0 : 1;
}
