// The module's exported entry points, its start and stop, the two host hooks and the
// module reply path that answers before the file server.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>

#include "httprequest.h"
#include "qel.h"
#include "qelhttpd.h"
#include "qelmodule.h"
#include "sysutil.h"
#include "virtualdir.h"

// The program looks these up by name and calls them through the types of
// qelhttpd_hooks.h: a change on either side that breaks the agreement stops the build.
static_assert(std::is_same<decltype(&qelInit), QELHTTPD_INIT>::value, "qelInit");
static_assert(std::is_same<decltype(&qelStart), QELHTTPD_START>::value, "qelStart");
static_assert(std::is_same<decltype(&qelQuit), QELHTTPD_QUIT>::value, "qelQuit");
static_assert(std::is_same<decltype(&qelOpen), QELHTTPD_OPEN>::value, "qelOpen");
static_assert(std::is_same<decltype(&qelConfigure), QELHTTPD_CONFIGURE>::value, "qelConfigure");
static_assert(std::is_same<decltype(&qelCmd), QELHTTPD_CMD>::value, "qelCmd");
static_assert(std::is_same<decltype(&qelClose), QELHTTPD_CLOSE>::value, "qelClose");
static_assert(std::is_same<decltype(&qelHttpdCallback), QELHTTPD_CALLBACK>::value, "qelHttpdCallback");
static_assert(std::is_same<decltype(&httpdSetMediaCmd), QELHTTPD_SETMEDIACMD>::value, "httpdSetMediaCmd");
static_assert(std::is_same<decltype(&httpdMediaCmd), QELHTTPD_MEDIACMD>::value, "httpdMediaCmd");
static_assert(std::is_same<decltype(&qelHttpdHandleRequest), QELHTTPD_HANDLEREQUEST>::value,
              "qelHttpdHandleRequest");
static_assert(std::is_same<decltype(&qelMediaCmd), int (*)(uint32_t, MEDIACMD*)>::value &&
                  std::is_convertible<decltype(&qelMediaCmd), QELHTTPD_MEDIACMD_HOOK>::value,
              "the engine's executor stands in for the command-record hook");

// ---- module state -------------------------------------------------------------------

namespace {

const char sztKey[] = "QEL\\NetServer";
const char kHttpDirsKey[] = "QEL\\NetServer\\HttpDirs";

const char kJson[] = "Content-Type: application/json\r\n";
const char kXml[] = "Content-Type: application/xml; charset=uft-8\r\n";
const char kPlain[] = "Content-Type: text/plain\r\n";

}  // namespace

// The module lock: created once, on first need, and never deleted, so a worker that
// is still answering when the host quits never takes a destroyed lock.
std::atomic<uint8_t> g_fIsInit{0};
YMCRITSEC g_ClienCritSec;
static std::once_flag s_lockOnce;

YMHANDLE m_hthread = nullptr;  // the listener; set once per process
uint32_t m_threadid = 0;
uint32_t m_dwrunning = 1;  // run flag of the listener, read atomically by it
std::atomic<QELHTTPD_REQUEST_HOOK> pCallbackFunc{nullptr};
std::atomic<QELHTTPD_MEDIACMD_HOOK> pfcnQelCmd{nullptr};
char gsztHTTPPath[4096];

// Once set, the reply path answers nothing.
static std::atomic<int> s_stopping{0};
// qelStart, qelQuit and the exit handler, one at a time.
static std::mutex s_lifeLock;
static bool s_listenerJoined = false;
static bool s_exitHandlerSet = false;

static void ensureModuleLock() {
  std::call_once(s_lockOnce, [] {
    ymOSInitializeCriticalSection(&g_ClienCritSec);
    g_fIsInit = 1;
  });
}

namespace {

// How often this thread holds the module lock (it is recursive).
thread_local int t_lockDepth = 0;

// The module lock guards the module's own state (the current channel, the folder lists)
// and is never held while a host hook runs: a hook may wait on the host for seconds.
class ModuleLock {
 public:
  ModuleLock() {
    ensureModuleLock();
    ymOSEnterCriticalSection(&g_ClienCritSec);
    t_lockDepth++;
  }
  ~ModuleLock() {
    t_lockDepth--;
    ymOSLeaveCriticalSection(&g_ClienCritSec);
  }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

// Leaves the module lock, as often as this thread holds it, for the time of a hook call.
class OutsideModuleLock {
 public:
  OutsideModuleLock() : depth_(t_lockDepth) {
    for (int i = 0; i < depth_; i++) ymOSLeaveCriticalSection(&g_ClienCritSec);
    t_lockDepth = 0;
  }
  ~OutsideModuleLock() {
    for (int i = 0; i < depth_; i++) ymOSEnterCriticalSection(&g_ClienCritSec);
    t_lockDepth = depth_;
  }
  OutsideModuleLock(const OutsideModuleLock&) = delete;
  OutsideModuleLock& operator=(const OutsideModuleLock&) = delete;

 private:
  const int depth_;
};

std::string requestLine(const char* text) {
  std::string t = text ? text : "";
  return t.substr(0, t.find_first_of("\r\n"));
}

bool holds(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

bool isHtmlBody(const char* body, unsigned int length) {
  for (const char* start : {"<html", "<!doctype html"}) {
    size_t n = strlen(start);
    if (body && length >= n && strncasecmp(body, start, n) == 0) return true;
  }
  return false;
}

void freeBody(char*& body) {
  if (body) YMFree(body);
  body = nullptr;
}

// Runs the router on a text with a fresh request and router object, under the module
// lock (which the command-record hook calls inside leave).
int route(char* text, char*& body, unsigned int& length) {
  CHttpRequest request;
  CMyHttpClient client{CMyHttpClient::ForRequest{}};
  ModuleLock lock;
  return client.HandleRequest(text, body, length, &request);
}

// Answers a request the hooks or the router could not answer in time.
int answerBusy(server_struct* connection, char*& body) {
  freeBody(body);
  server_busy(connection);
  return 1;
}

}  // namespace

// ---- configuration --------------------------------------------------------------------

HttpdFamily httpdClassify(const char* text, bool hookInstalled) {
  if (!hookInstalled) return kFamilyRouter;
  std::string line = requestLine(text);
  if (holds(line, "/quilp?request") || holds(line, "/quorvelcmd?")) return kFamilyHost;
  if (holds(line, "/config?") || holds(line, "/options?") || holds(line, "/descriptors?"))
    return kFamilyConfig;
  return kFamilyRouter;
}

const char* httpdContentType(const char* text, HttpdFamily family, const char* body, unsigned int length) {
  bool json = length > 0 && body && (body[0] | 0x20) == '{';
  if (family == kFamilyHost) return json ? kJson : kXml;
  std::string line = requestLine(text);
  std::string tail = line.size() > 5 ? line.substr(5) : std::string();
  // A body of markup is never labelled a picture, whatever words the URL holds. A
  // generated page is HTML: labelled XML, a browser shows a parse error in its place.
  if (length > 0 && body && body[0] == '<')
    return !holds(line, "/QELXML") && isHtmlBody(body, length) ? "Content-Type: text/html\r\n" : kXml;
  // A preview picture is a JPEG even though its URL names an XML message; so is a picon.
  if (holds(tail, "&mpreview") || holds(tail, "GetPicon")) return "Content-Type: image/jpeg\r\n";
  if (holds(line, "/QELXML") || holds(tail, ".xml")) return kXml;
  static const struct {
    const char* words[2];
    const char* line;
  } kRules[] = {
      {{".gif"}, "Content-Type: image/gif\r\n"},  {{".bmp"}, "Content-Type: image/bmp\r\n"},
      {{".png"}, "Content-Type: image/png\r\n"},  {{".jpg", ".jpeg"}, "Content-Type: image/jpeg\r\n"},
      {{".tif"}, "Content-Type: image/tiff\r\n"}, {{".pdf"}, "Content-Type: application/pdf\r\n"},
      {{".css"}, "Content-Type: text/css\r\n"},   {{".ico"}, "Content-Type: image/x-icon\r\n"},
      {{".htm"}, "Content-Type: text/html\r\n"},
  };
  for (const auto& rule : kRules)
    for (const char* word : rule.words)
      if (word && holds(tail, word)) return rule.line;
  return kPlain;
}

// A 32-bit value under "QEL\NetServer"; a missing one is written back as the default.
static uint32_t readSetting(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  if (ymCFGValueDword(-1, sztKey, name, &value, 0) != 0) {
    value = fallback;
    ymCFGValueDword(-1, sztKey, name, &value, 1);
  }
  return value;
}

int httpdReadPort() {
  return static_cast<int>(readSetting("HTTPPort", 80));
}

int httpdReadWaitPerAddress() {
  uint32_t share = readSetting("HTTPWaitPerAddress", HTTPD_WAIT_PER_ADDRESS);
  return share >= 1 && share <= HTTPD_MAX_WAITING ? static_cast<int>(share) : HTTPD_WAIT_PER_ADDRESS;
}

static std::string realFolder(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// An absolute path to an existing folder that is not the executable's own.
static bool usableRoot(const std::string& path, const std::string& appReal) {
  if (path.empty() || path[0] != '/' || !ymOSFileIsDir(path.c_str())) return false;
  std::string real = realFolder(path);
  return !real.empty() && real != appReal;
}

bool httpdFindRoot(const char* appDir, char* out, size_t room) {
  if (!out || room == 0) return false;
  out[0] = 0;
  std::string app = appDir ? appDir : "";
  std::string appReal = app.empty() ? std::string() : realFolder(app);
  std::string candidates[3];
  if (!app.empty()) {
    size_t mac = app.find("MacOS");
    if (mac != std::string::npos)
      candidates[0] = app.substr(0, mac) + "Resources/html/";
    else
      candidates[0] = app + (app.back() == '/' ? "" : "/") + "html/";
  }
  const char* const keys[2][2] = {{sztKey, "HTTPPath"}, {kHttpDirsKey, "Path"}};
  for (int i = 0; i < 2; i++) {
    char value[4096] = "";
    uint32_t len = sizeof value;
    if (ymCFGValueString(-1, keys[i][0], keys[i][1], value, &len, 0) == 0) candidates[i + 1] = value;
  }
  for (const std::string& c : candidates) {
    if (usableRoot(c, appReal) && c.size() < room) {
      memcpy(out, c.c_str(), c.size() + 1);
      return true;
    }
  }
  return false;
}

void httpdDefaultName(char* out, size_t room) {
  if (!out || room == 0) return;
  std::string name;
  const char* const keys[2][2] = {{sztKey, "HTTPDefName"}, {kHttpDirsKey, "DefaultFile"}};
  for (const auto& k : keys) {
    char value[4096] = "";
    uint32_t len = sizeof value;
    if (ymCFGValueString(-1, k[0], k[1], value, &len, 0) == 0) {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    name = "index.html";
  snprintf(out, room, "%s", name.c_str());
}

// ---- start and stop -------------------------------------------------------------------

static uint32_t qelListenThread(void* runFlag) {
  listener(INTERFACE, static_cast<unsigned short>(PORT), runFlag);
  return 0;
}

// One option and its value through the server's option parser, so that a refused value
// never keeps the others from being set.
static void setOption(const char* option, const char* value) {
  std::string o = option, v = value;
  char* args[2] = {&o[0], &v[0]};
  getconfig(2, args);
}

// Stops the listener and waits for it within a bound; the listener in turn ends its
// workers within theirs. The caller holds s_lifeLock.
static void stopServer() {
  s_stopping = 1;
  loop = 0;
  __atomic_store_n(&m_dwrunning, 0u, __ATOMIC_RELEASE);
  if (!m_hthread || s_listenerJoined) return;
  const uint64_t until = ymOSGetMs() + static_cast<uint64_t>(g_httpdWorkerStopMs.load()) + 1000;
  uint32_t code = YM_THREAD_STILL_RUNNING;
  while (ymOSGetExitCodeThread(m_hthread, &code, "httpd-quit") == 1 && code == YM_THREAD_STILL_RUNNING &&
         ymOSGetMs() < until)
    ymOSSleep(10);
  if (code == YM_THREAD_STILL_RUNNING) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vHTTPD2): %s\n\r", "HTTP server did not stop in time");
    return;
  }
  ymOSCloseThread(m_hthread, "qelHTTPD2::listener");
  s_listenerJoined = true;
}

// A host that ends without qelQuit would leave the workers running while the process
// tears down what they use.
static void cleanup() {
  std::lock_guard<std::mutex> g(s_lifeLock);
  stopServer();
}

int qelInit(void) {
  ensureModuleLock();
  std::lock_guard<std::mutex> g(s_lifeLock);
  if (!s_exitHandlerSet) {
    if (atexit(cleanup) != 0) {
      fprintf(stderr, "Critical: Exit function not set\n");
      return 1;
    }
    s_exitHandlerSet = true;
  }
  return 0;
}

int qelStart(void) {
  std::lock_guard<std::mutex> g(s_lifeLock);
  if (m_hthread) {
    uint32_t code = 1;
    if (!s_listenerJoined && ymOSGetExitCodeThread(m_hthread, &code, "httpd-check") == 1 &&
        code == YM_THREAD_STILL_RUNNING)
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vHTTPD2): %s\n\r", "HTTP server is already running");
    return 0;
  }
  ensureModuleLock();
  defaultconfig();

  char port[16];
  snprintf(port, sizeof port, "%i", httpdReadPort());
  setOption("-p", port);

  char app[YM_MAX_PATH] = "";
  if (ymOSGetAppDir(app, sizeof app) != 0) app[0] = 0;
  if (httpdFindRoot(app, gsztHTTPPath, sizeof gsztHTTPPath)) {
    setOption("-r", gsztHTTPPath);
  } else {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vHTTPD2): %s\n\r", "No HTML folder found: no files are served");
  }
  // Whatever the parser did, the root is the folder found or none at all.
  setRoot(gsztHTTPPath[0] && ROOT && !strcmp(ROOT, gsztHTTPPath) ? ROOT : nullptr);

  char name[4096];
  httpdDefaultName(name, sizeof name);
  setOption("-d", name);
  g_httpdWaitPerAddress = httpdReadWaitPerAddress();

  g_pfnHttpdRequest = qelHttpdRequest;
  g_pfnHttpdNeedsHook = httpdNeedsHook;
  g_pfnCheckVirtual = qelCheckVirtual;
  m_hthread = ymOSCreateThread(nullptr, 0, qelListenThread, &m_dwrunning, 0, &m_threadid,
                               "qelHttpd2::qelListenThread");
  if (!m_hthread) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vHTTPD2): %s\n\r", "Unable to start the HTTP server");
    return 0;
  }
  ymOSSleep(100);
  return 0;
}

int qelQuit(void) {
  std::lock_guard<std::mutex> g(s_lifeLock);
  stopServer();
  return 0;
}

int qelOpen(unsigned int) {
  return -1;
}
int qelConfigure(unsigned int, void*) {
  return 0;
}
int qelCmd(unsigned int, MEDIACMD*) {
  return 0;
}
int qelClose(unsigned int) {
  return 0;
}

// ---- hooks ----------------------------------------------------------------------------

int qelHttpdCallback(QELHTTPD_REQUEST_HOOK hook) {
  pCallbackFunc = hook;
  return 0;
}

int httpdSetMediaCmd(unsigned int, QELHTTPD_MEDIACMD_HOOK hook) {
  pfcnQelCmd = hook ? hook : qelMediaCmd;
  return 0;
}

// Before the host installs its hook, records go to the engine as with a null hook.
int httpdMediaCmd(unsigned int channel, MEDIACMD* record) {
  QELHTTPD_MEDIACMD_HOOK hook = pfcnQelCmd.load();
  OutsideModuleLock unlocked;
  return (hook ? hook : qelMediaCmd)(channel, record);
}

// ---- requests -------------------------------------------------------------------------

unsigned int qelHttpdHandleRequest(char* text, char** body) {
  char* reply = nullptr;
  unsigned int length = 0;
  try {
    char empty[1] = "";
    route(text ? text : empty, reply, length);
  } catch (...) {
  }
  if (!reply) length = 0;
  if (body)
    *body = reply;
  else
    freeBody(reply);
  return length;
}

int qelHttpdRequest(server_struct* connection) {
  if (!connection) return 0;
  char* text = connection->buffer;  // zero-terminated by the server
  if (!text[0]) return 0;
  if (s_stopping) return 1;

  QELHTTPD_REQUEST_HOOK hook = pCallbackFunc.load();
  const HttpdFamily family = httpdClassify(text, hook != nullptr);
  char* body = nullptr;
  unsigned int length = 0;
  int result = 0;
  try {
    if (family == kFamilyHost) {
      int answer = hook(text, &body);
      if (answer != -1) {
        result = answer;
        length = answer > 0 ? static_cast<unsigned int>(answer) : 0;
      } else {
        freeBody(body);  // a declining hook's buffer is not sent
        result = route(text, body, length);
      }
    } else if (family == kFamilyConfig) {
      int answer = hook(text, &body);
      result = answer;
      length = answer > 0 ? static_cast<unsigned int>(answer) : 0;
    } else {
      result = route(text, body, length);
    }
  } catch (...) {
  }

  if (s_stopping) {
    freeBody(body);
    return 1;
  }
  // Known but not answered in time: never a fall-through to the file server.
  if (result == QELHTTPD_BUSY) return answerBusy(connection, body);
  if (length == 0 || !body) {
    freeBody(body);
    return result;
  }
  connection->respindex = 1;
  char header[4096];
  int n = snprintf(header, sizeof header,
                   "HTTP/1.1 200 OK\r\nConnection: close\r\nCache-Control: no-cache\r\nContent-Length:%u\r\n"
                   "Server: QuorvelWebServer/7.0\r\n%s\r\n",
                   length, httpdContentType(text, family, body, length));
  if (server_send(connection, header, static_cast<size_t>(n))) server_send(connection, body, length);
  freeBody(body);
  // Something was sent: the file server must not answer as well.
  return result ? result : 1;
}

int httpdNeedsHook(const server_struct* connection) {
  return connection && httpdClassify(connection->buffer, pCallbackFunc.load() != nullptr) != kFamilyRouter;
}

int qelCheckVirtual(char* path) {
  if (!path) return 0;
  ModuleLock lock;
  try {
    // A clean buffer: nothing behind the path's zero may pass for a second string.
    char mapped[HTTPD_PATH_SIZE] = {};
    snprintf(mapped, sizeof mapped, "%s", path);
    QELXMLTranslateURL(mapped);
    if (!QELXMLGetRealDirectory(mapped) || !ymOSFileExists(mapped)) return 0;
    memcpy(path, mapped, strlen(mapped) + 1);
    return 1;
  } catch (...) {
    return 0;
  }
}
