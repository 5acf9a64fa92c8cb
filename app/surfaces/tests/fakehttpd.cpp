// A stand-in for the HTTP server library, built in several variants (one entry point
// missing, a failing start, a throwing init). It notes every call, keeps the hooks it is
// given and lets the test call them, on the test's thread or on a worker of its own that
// qelQuit waits for, as the real server's stop waits for its workers.
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "qelhttpd_hooks.h"

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_calls;
QELHTTPD_REQUEST_HOOK g_requestHook = nullptr;
QELHTTPD_MEDIACMD_HOOK g_recordHook = nullptr;
std::thread g_worker;
int g_workerResult = 0;
char* g_workerBody = nullptr;
std::string g_workerRequest;

void note(const char* call) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls += call;
  g_calls += ',';
}

}  // namespace

FAKE_API int qelInit(void) {
  note("qelInit");
#ifdef FAKE_INIT_THROWS
  throw std::runtime_error("init");
#endif
  return 0;
}

FAKE_API int qelStart(void) {
  note("qelStart");
#ifdef FAKE_START_FAILS
  return -1;
#else
  return 0;
#endif
}

FAKE_API int qelQuit(void) {
  note("qelQuit");
  if (g_worker.joinable()) g_worker.join();
  return 0;
}

FAKE_API int qelOpen(unsigned int) {
  note("qelOpen");
  return -1;
}

FAKE_API int qelConfigure(unsigned int, void*) {
  note("qelConfigure");
  return 0;
}

FAKE_API int qelCmd(unsigned int, MEDIACMD*) {
  note("qelCmd");
  return 0;
}

#ifndef FAKE_NO_CLOSE
FAKE_API int qelClose(unsigned int) {
  note("qelClose");
  return 0;
}
#endif

#ifndef FAKE_NO_CALLBACK
FAKE_API int qelHttpdCallback(QELHTTPD_REQUEST_HOOK hook) {
  note("qelHttpdCallback");
  g_requestHook = hook;
  return 0;
}
static_assert(std::is_same<decltype(&qelHttpdCallback), QELHTTPD_CALLBACK>::value, "qelHttpdCallback");
#endif

FAKE_API int httpdSetMediaCmd(unsigned int, QELHTTPD_MEDIACMD_HOOK hook) {
  note("httpdSetMediaCmd");
  g_recordHook = hook;
  return 0;
}

static_assert(std::is_same<decltype(&qelInit), QELHTTPD_INIT>::value, "qelInit");
static_assert(std::is_same<decltype(&qelStart), QELHTTPD_START>::value, "qelStart");
static_assert(std::is_same<decltype(&qelQuit), QELHTTPD_QUIT>::value, "qelQuit");
static_assert(std::is_same<decltype(&httpdSetMediaCmd), QELHTTPD_SETMEDIACMD>::value, "httpdSetMediaCmd");

// ---- The test's side.

// The calls so far, each followed by a comma.
FAKE_API void fakeHttpdCalls(char* out, unsigned int room) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::snprintf(out, room, "%s", g_calls.c_str());
}

FAKE_API void fakeHttpdClear(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.clear();
  g_requestHook = nullptr;
  g_recordHook = nullptr;
}

// Calls the installed request hook; -2 when none is installed.
FAKE_API int fakeHttpdRequest(char* request, char** body) {
  return g_requestHook ? g_requestHook(request, body) : -2;
}

// Calls the installed command-record hook; -2 when none is installed.
FAKE_API int fakeHttpdRecord(unsigned int channel, MEDIACMD* record) {
  return g_recordHook ? g_recordHook(channel, record) : -2;
}

// Calls the request hook on a worker thread of the fake; qelQuit waits for it.
FAKE_API void fakeHttpdRequestOnWorker(const char* request) {
  g_workerRequest = request;
  g_workerBody = nullptr;
  g_worker = std::thread([] { g_workerResult = fakeHttpdRequest(&g_workerRequest[0], &g_workerBody); });
}

// What the worker's hook call answered, once the worker has ended; *body gets the body
// it answered (the caller frees it with YMFree).
FAKE_API int fakeHttpdWorkerResult(char** body) {
  if (g_worker.joinable()) g_worker.join();
  *body = g_workerBody;
  g_workerBody = nullptr;
  return g_workerResult;
}
