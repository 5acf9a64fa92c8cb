// The module's reply path behind the real server, over loopback sockets, with host
// hooks that wait or cannot answer: what else is still served, and how.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpclient.h"
#include "httpd_testing.h"
#include "httprequest.h"
#include "httpserver.h"
#include "qel_testing.h"
#include "qelhttpd.h"
#include "qelmodule.h"
#include "testsupport.h"
#include "timecode.h"
#include "ymalloc.h"

namespace {

using namespace httpdtest;
using orlivex::test::makeTempDir;
using orlivex::test::writeFile;
using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& done, int ms = 120000) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One GET with a generous receive bound: the machine may be slow, the answer must come.
Reply fetch(int port, const std::string& target) {
  int s = connectTo(port, 120000);
  if (s < 0) return Reply{};
  sendAll(s, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  Reply r = parse(readAll(s));
  close(s);
  return r;
}

// ---- hooks ----------------------------------------------------------------------

// The request hook: "/quorvelcmd?wait" waits until the test lets it go (as a scope
// command waits for the program's user interface); "/quorvelcmd?busy" and
// "/config?busy" cannot be answered in time.
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_released = false;
int g_inHook = 0, g_mostInHook = 0;

int answer(char** body) {
  *body = static_cast<char*>(YMAlloc(16));
  snprintf(*body, 16, "{\"ok\":1}");
  return static_cast<int>(strlen(*body));
}

int requestHook(char* text, char** body) {
  if (strstr(text, "?busy")) return QELHTTPD_BUSY;
  if (!strstr(text, "?wait")) return answer(body);
  std::unique_lock<std::mutex> lock(g_mutex);
  g_inHook++;
  if (g_inHook > g_mostInHook) g_mostInHook = g_inHook;
  g_changed.notify_all();
  g_changed.wait_for(lock, std::chrono::seconds(120), [] { return g_released; });
  g_inHook--;
  return answer(body);
}

// The command-record hook: answers every record at once; a preview gets a picture of
// g_pictureBytes bytes (none: an empty slot).
std::atomic<uint32_t> g_pictureBytes{0};

int recordHook(unsigned int, MEDIACMD* r) {
  if (r->command == ctGetValue && r->cmdalt == 8) {
    r->position = TC_CODE_PAL;
    return 0;
  }
  if (r->command == ctGetValue && r->cmdalt == 1000007) {
    if (r->speed == 5) {  // this slot's picture waits until the test lets it go
      std::unique_lock<std::mutex> lock(g_mutex);
      g_inHook++;
      g_changed.notify_all();
      g_changed.wait_for(lock, std::chrono::seconds(120), [] { return g_released; });
      g_inHook--;
    }
    const uint32_t n = g_pictureBytes;
    if (n == 0) {
      r->size = MEDIACMD_HEADER_SIZE;
      return 0;
    }
    if (r->size < MEDIACMD_HEADER_SIZE + n) return -1;
    memset(r->data, 0xD8, n);
    r->size = MEDIACMD_HEADER_SIZE + n;
    r->flags |= 0x2550;
    r->position = 1234;  // the capture time
    return static_cast<int>(r->position);
  }
  return 0;
}

class Load : public ::testing::Test {
 protected:
  std::string root;
  uint32_t run = 1;
  std::thread thread;
  std::atomic<int> result{-99};
  int port = 0;

  void SetUp() override {
    qelTestReset();
    defaultconfig();
    httpdTestSetReceiveTimeout(60000);
    g_released = false;
    g_inHook = g_mostInHook = 0;
    g_pictureBytes = 0;
    root = makeTempDir("load");
    writeFile(root + "/a.txt", std::string(20000, 'a'));
    // Were a known command to fall through to the file server, this file would answer.
    writeFile(root + "/quorvelcmd", "fell through");
    writeFile(root + "/config", "fell through");
    qelHttpdCallback(requestHook);
    httpdSetMediaCmd(0, recordHook);
    g_pfnHttpdRequest = qelHttpdRequest;
    g_pfnHttpdNeedsHook = httpdNeedsHook;
    std::string r = root;
    std::vector<char*> args;
    std::string opt = "-r";
    args = {&opt[0], &r[0]};
    getconfig(2, args.data());
    thread = std::thread([this] { result = listener(const_cast<char*>("127.0.0.1"), 0, &run); });
    ASSERT_TRUE(waitFor([this] { return httpdTestListeningPort() != 0 || result != -99; }));
    port = httpdTestListeningPort();
    ASSERT_NE(port, 0);
  }

  void TearDown() override {
    release();
    __atomic_store_n(&run, 0, __ATOMIC_RELEASE);
    if (thread.joinable()) thread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(httpdTestWorkersAlive(), 0);
    g_pfnHttpdRequest = nullptr;
    g_pfnHttpdNeedsHook = nullptr;
    qelHttpdCallback(nullptr);
    httpdSetMediaCmd(0, nullptr);
    httpdTestSetReceiveTimeout(0);
    qelTestReset();
  }

  void release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_released = true;
    g_changed.notify_all();
  }

  int inHook() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_inHook;
  }
};

// Twice as many requests wait on the host as there are workers: files, pages, command
// records and previews are all still answered, and every waiting request is answered
// once the host is back.
TEST_F(Load, RequestsWaitingOnTheHostLeaveEverythingElseServed) {
  g_pictureBytes = 3000;
  std::vector<std::thread> waiting;
  std::vector<Reply> waited(2 * THREAD_POOL_SIZE);
  for (size_t i = 0; i < waited.size(); i++)
    waiting.emplace_back([this, i, &waited] { waited[i] = fetch(port, "/quorvelcmd?wait"); });
  ASSERT_TRUE(waitFor([this] { return inHook() == THREAD_POOL_SIZE / 2; })) << inHook();

  struct Case {
    const char* target;
    const char* type;
  } cases[] = {
      {"/a.txt", "text/plain"},
      {"/QELXMLMediaCmd?GetState&channel=1", "application/xml; charset=uft-8"},
      {"/QELXMLStatus", "application/xml; charset=uft-8"},
      {"/QELStatus", "text/html"},
      {"/QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=2&mpreview", "image/jpeg"},
  };
  for (int round = 0; round < 5; round++) {
    for (const Case& c : cases) {
      Reply r = fetch(port, c.target);
      EXPECT_EQ(r.status, 200) << c.target;
      EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
      EXPECT_FALSE(r.body.empty()) << c.target;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_mostInHook, THREAD_POOL_SIZE / 2) << "at most half of the workers wait on the host";
  }
  release();
  for (auto& t : waiting) t.join();
  for (const Reply& r : waited) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":1}");
  }
}

// Requests that waited for a hook worker longer than the receive bound are answered
// 503 (their clients have likely given up), and the queue moves on.
TEST_F(Load, HookRequestsQueuedPastTheReceiveBoundAreAnsweredBusy) {
  httpdTestSetReceiveTimeout(500);
  std::vector<std::thread> clients;
  std::vector<Reply> replies(THREAD_POOL_SIZE / 2 + 2);
  auto ask = [this, &replies](size_t i) { replies[i] = fetch(port, "/quorvelcmd?wait"); };
  for (size_t i = 0; i < replies.size() - 2; i++) clients.emplace_back(ask, i);
  ASSERT_TRUE(waitFor([this] { return inHook() == THREAD_POOL_SIZE / 2; })) << inHook();
  for (size_t i = replies.size() - 2; i < replies.size(); i++) clients.emplace_back(ask, i);
  ASSERT_TRUE(waitFor([] { return httpdTestHookWaiting() == 2; })) << httpdTestHookWaiting();
  const auto queued = Clock::now();
  ASSERT_TRUE(waitFor([&] { return Clock::now() - queued > std::chrono::milliseconds(1000); }));
  release();
  for (auto& t : clients) t.join();
  int answered = 0, busy = 0;
  for (const Reply& r : replies) {
    answered += r.status == 200;
    busy += r.status == 503 && r.header("Retry-After") == "1";
  }
  EXPECT_EQ(answered, THREAD_POOL_SIZE / 2);
  EXPECT_EQ(busy, 2);
  EXPECT_EQ(httpdTestHookWaiting(), 0);
}

// A command record that waits in the program holds up nobody else's request: the
// module's lock is not held while a hook runs.
TEST_F(Load, RecordWaitingInTheHookHoldsUpNoOtherRequest) {
  g_pictureBytes = 3000;
  std::vector<std::thread> waiting;
  std::vector<Reply> waited(2);
  for (size_t i = 0; i < waited.size(); i++)
    waiting.emplace_back([this, i, &waited] {
      waited[i] = fetch(port, "/QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=5&mpreview");
    });
  ASSERT_TRUE(waitFor([this] { return inHook() == 2; })) << inHook();
  for (const char* target : {"/QELXMLMediaCmd?GetState&channel=1", "/QELStatus", "/QELXMLStatus", "/a.txt",
                             "/QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=2&mpreview", "/quorvelcmd?x"}) {
    Reply r = fetch(port, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_FALSE(r.body.empty()) << target;
  }
  EXPECT_EQ(inHook(), 2);
  release();
  for (auto& t : waiting) t.join();
  for (const Reply& r : waited) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 3000u);
  }
}

// A request the program knows but could not answer in time is 503 with a Retry-After,
// never a fall-through to a file; a preview with no picture likewise; a picture only
// where there is one, labelled by what the body is.
TEST_F(Load, WhatCannotBeAnsweredNowIsBusyNeverAFileOrAnEmptyPicture) {
  struct Case {
    const char* target;
    uint32_t picture;
    int status;
    const char* type;  // null: the error page's
    size_t length;     // 0: any, below 64 KiB
  } cases[] = {
      {"/quorvelcmd?busy", 0, 503, nullptr, 0},
      {"/config?busy", 0, 503, nullptr, 0},
      {"/QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=1&mpreview", 0, 503, nullptr, 0},
      {"/QELXMLMediaCmd?GetValue&cmdalt=1000007&speed=1&mpreview", 5000, 200, "image/jpeg", 5000},
      {"/QELXMLMediaCmd?Stop&mpreview", 5000, 200, "application/xml; charset=uft-8", 0},
      {"/QELMediaCmd?GetValue&cmdalt=1000007&speed=0&mpreview", 5000, 200, "text/html", 0},
  };
  for (const Case& c : cases) {
    g_pictureBytes = c.picture;
    Reply r = fetch(port, c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    if (c.status == 503) {
      EXPECT_EQ(r.header("Retry-After"), "1") << c.target;
      EXPECT_EQ(r.header("Content-Type"), "") << c.target;
      EXPECT_NE(r.body.find("503 - Service Unavailable</H1>"), std::string::npos) << c.target;
      continue;
    }
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
    if (c.length)
      EXPECT_EQ(r.body.size(), c.length) << c.target;
    else
      EXPECT_LT(r.body.size(), 65536u) << c.target;
  }
}

}  // namespace
