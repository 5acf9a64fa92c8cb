// Server core: options, listener, worker pool, request line and dispatch, log.
#include "httpserver.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include "sysutil.h"

// ---- options ---------------------------------------------------------------

namespace {

const char kDefaultLog[] = "localwebsvr.log";
const char kDefaultRoot[] = "./share/inetpub";
const char kDefaultFile[] = "index.html";

// Owned copies of option texts: the caller's argument texts may be freed once the
// parser returns, while the workers read these for the life of the server.
std::string s_interface, s_logfile, s_defaultfile;

char* keep(std::string& store, const char* value) {
  store = value ? value : "";
  return store.data();
}

}  // namespace

int PORT = 80;
char* INTERFACE = nullptr;
char* LOGFILE = const_cast<char*>(kDefaultLog);
char* ROOT = const_cast<char*>(kDefaultRoot);
int DOLOG = 0;
int NODIRLIST = 0;
char* DEFAULTFILE = const_cast<char*>(kDefaultFile);
int LISTSERVER = 1;
int THREAD_POOL_SIZE = 8;

std::atomic<int32_t> loop{0};
std::atomic<int> g_httpdRecvTimeoutMs{10000};
std::atomic<int> g_httpdWorkerStopMs{1000};
std::atomic<HttpdRequestFn> g_pfnHttpdRequest{nullptr};
std::atomic<HttpdCheckVirtualFn> g_pfnCheckVirtual{nullptr};
std::atomic<HttpdNeedsHookFn> g_pfnHttpdNeedsHook{nullptr};
std::atomic<int> g_httpdWaitPerAddress{HTTPD_WAIT_PER_ADDRESS};

void setRoot(char* root) {
  if (ROOT && ROOT != kDefaultRoot && ROOT != root) free(ROOT);
  ROOT = root;
}

void defaultconfig() {
  PORT = 80;
  INTERFACE = nullptr;
  LOGFILE = const_cast<char*>(kDefaultLog);
  setRoot(const_cast<char*>(kDefaultRoot));
  DOLOG = 0;
  NODIRLIST = 0;
  DEFAULTFILE = const_cast<char*>(kDefaultFile);
  LISTSERVER = 1;
  THREAD_POOL_SIZE = 8;
}

bool sar(const char* argument, char letter) {
  return argument && (argument[0] == '-' || argument[0] == '/') && argument[1] == letter && argument[2] == 0;
}

// strtol without overflow surprises; text that is no number reads as 0.
static long optionNumber(const char* text) {
  errno = 0;
  long v = strtol(text, nullptr, 10);
  if (errno == ERANGE) return v < 0 ? -1 : 0x7fffffffL;
  return v;
}

static void usage(const char* program) {
  printf(
      "Usage: %s [options] (%s)\nOptions:\n -h, /?, --help           Display this information\n -p, --port "
      "<port>        Listen on port <port> (default %d)\n -i, --interface <ip>     Specify the interface the "
      "server listens on (default: ALL)\n -l, --log <file>         Save the log file as <file> (default: %s)\n "
      "--nolog                  Disables logging, overrides any '--log' setting\n -r, --root <path>        "
      "Specify the document root directory (default: %s)\n -d, --default <filename> Specify the default "
      "document filename in a directory (default: %s)\n --nodirlist              Do not do any directory "
      "listings, just return a '404 File not found'\n --noname                 Do not specify server name in "
      "directory listings or HTTP headers\n --threads <thread_nos>   Specify number of threads in thread pool "
      "(default %d)\n",
      program, HTTPD_SERVER_NAME, 80, kDefaultLog, kDefaultRoot, kDefaultFile, 8);
}

void getconfig(int count, char** args) {
  if (count <= 0 || !args || !args[0] || !args[0][0]) return;
  const char* program = args[0];
  for (int i = 0; i < count; i++) {
    const char* a = args[i];
    if (!a) continue;
    const char* value = (i + 1 < count) ? args[i + 1] : nullptr;
    if (!strcmp(a, "--help") || sar(a, 'h') || sar(a, '?')) {
      usage(program);
      exit(0);
    } else if (!strcmp(a, "--nolog")) {
      DOLOG = 0;
    } else if (!strcmp(a, "--nodirlist")) {
      NODIRLIST = 1;
    } else if (!strcmp(a, "--noname")) {
      LISTSERVER = 0;
    } else if (!strcmp(a, "--port") || sar(a, 'p')) {
      if (!value) continue;
      long v = optionNumber(value);
      if (v < 1 || v > 65535) {
        ErrOut("Bad port \"%s\". Must be integer from 1 to 65535.\n", value);
        return;
      }
      PORT = static_cast<int>(v);
      i++;
    } else if (!strcmp(a, "--log") || sar(a, 'l')) {
      if (!value) continue;
      LOGFILE = keep(s_logfile, value);
      i++;
    } else if (!strcmp(a, "--root") || sar(a, 'r')) {
      if (!value) continue;
      char* copy = static_cast<char*>(calloc(1, HTTPD_PATH_SIZE));
      if (!copy) return;
      snprintf(copy, HTTPD_PATH_SIZE, "%s", value);
      struct stat st;
      if (stat(copy, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ErrOut("Invalid root \"%s\". Must be a valid directory.\n", value);
        free(copy);  // the previous root stays in force
        return;
      }
      setRoot(copy);
      i++;
    } else if (!strcmp(a, "--interface") || sar(a, 'i')) {
      if (!value) continue;
      INTERFACE = keep(s_interface, value);
      i++;
    } else if (!strcmp(a, "--default") || sar(a, 'd')) {
      if (!value) continue;
      DEFAULTFILE = keep(s_defaultfile, value);
      i++;
    } else if (!strcmp(a, "--threads")) {
      if (!value) continue;
      long v = optionNumber(value);
      if (v < 1 || v > HTTPD_MAX_THREADS) {
        Critical("Bad thread pool size \"%s\". Must be positive integer from 1 to 32.\n", value);
        return;
      }
      THREAD_POOL_SIZE = static_cast<int>(v);
      i++;
    } else {
      ErrOut("Unknown parameter \"%s\". Type \"%s --help\" for more info.\n", a, program);
      return;
    }
  }
}

// ---- log ---------------------------------------------------------------------

static FILE* LogStream = nullptr;
static char outbuf[1024];

static void logText(const char* text) {
  if (DOLOG && LogStream) {
    fprintf(LogStream, "%s\n", text);
    fflush(LogStream);
  }
}

#define HTTPD_FORMAT(prefix)                                    \
  char text[1024];                                              \
  int pre = snprintf(text, sizeof text, "%s", prefix);          \
  va_list args;                                                 \
  va_start(args, format);                                       \
  vsnprintf(text + pre, sizeof text - static_cast<size_t>(pre), format, args); \
  va_end(args)

void Message(const char* format, ...) {
  if (!DOLOG) return;
  HTTPD_FORMAT("");
  logText(text);
}

void BIGMessage(const char* format, ...) {
  HTTPD_FORMAT("");
  logText(text);
  printf("%s\n", text);
  fflush(stdout);
}

void Error(const char* format, ...) {
  if (!DOLOG) return;
  HTTPD_FORMAT("Error: ");
  logText(text);
}

void Critical(const char* format, ...) {
  HTTPD_FORMAT("Critical: ");
  logText(text);
  fprintf(stderr, "%s\n", text);
}

void Log(const char* text) { logText(text ? text : ""); }

void StartLogging(const char* name) {
  if (!DOLOG) return;
  LogStream = fopen(name, "at");
  if (!LogStream) {
    printf("Warning: Failed to open logfile \"%s\", printing logs to stdout.\n", name);
    LogStream = stdout;
  }
  setvbuf(LogStream, outbuf, _IOFBF, sizeof outbuf);
}

void StopLogging() {
  if (!LogStream) return;
  fflush(LogStream);
  if (LogStream != stdout) fclose(LogStream);
  LogStream = nullptr;
}

// ---- connection table ----------------------------------------------------

// Who does what: idle workers accept new connections themselves and serve at once every
// one whose head came with it, so the common request costs one wake-up. A connection
// whose head is incomplete is polled, against its deadline, by the idle worker that
// accepted it, beside its other sources (see HeldHeads), or else by the listener,
// which stores it in a slot of the table for the next free worker once the head is in.
// No client can make a worker wait for its head, and the listener never waits for the
// table.
static server_struct** pool = nullptr;
static pthread_t* thread_pool = nullptr;
static pthread_mutex_t pool_mutex = PTHREAD_MUTEX_INITIALIZER;
// eventfd: a record waits in a slot. Each idle worker polls it beside the listening
// socket, exclusively, so one write wakes one worker.
static int new_request = -1;
// eventfd polled by the listener: a worker passed it a connection, or emptied a slot
// while the listener held finished heads for the table (s_listenerWantsSlot).
static int thread_free = -1;
static bool s_listenerWantsSlot = false;  // guarded by pool_mutex
static int s_stopWorkers = -1;            // eventfd: wakes every waiting worker to stop
static int s_listenSock = -1;             // the workers accept from it
static int* s_workerPoll = nullptr;       // each worker's poll set

static int s_poolSize = 0;                // slots and workers of the running listener
static int* s_activeSock = nullptr;       // socket each worker is serving, or -1
static std::atomic<int> s_workersRun{0};  // cleared when the listener stops
static std::atomic<int> s_stopping{0};    // the listener is ending its workers
static std::atomic<int> s_workersAlive{0};
static std::atomic<int> s_listenPort{0};
static std::atomic<int> s_acceptError{0};  // an error that broke the listening socket

// Connections workers passed to the listener, not yet in its poll set.
static pthread_mutex_t s_passedMutex = PTHREAD_MUTEX_INITIALIZER;
static server_struct* s_passed = nullptr;  // linked through wait_next
static int s_passedCount = 0;               // guarded by s_passedMutex
static std::atomic<int> s_listenerHolds{0};  // polled or waiting for a slot

static void wakeFd(int fd) {
  uint64_t one = 1;
  if (write(fd, &one, sizeof one) < 0) {
    // the counter is already set: the reader wakes anyway
  }
}

static void clearFd(int fd) {
  uint64_t count;
  if (read(fd, &count, sizeof count) < 0) {
    // already clear
  }
}

int httpdTestListeningPort() { return s_listenPort.load(); }
int httpdTestWorkersAlive() { return s_workersAlive.load(); }
int httpdTestListenerHolds() { return s_listenerHolds.load(); }
void httpdTestSetReceiveTimeout(int ms) { g_httpdRecvTimeoutMs = ms > 0 ? ms : 10000; }

int64_t httpd_now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int push_request(server_struct* connection) {
  int stored = 0;
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; pool && i < s_poolSize; i++) {
    if (!pool[i]) {
      pool[i] = connection;
      stored = 1;
      break;
    }
  }
  pthread_mutex_unlock(&pool_mutex);
  if (stored) wakeFd(new_request);
  return stored;
}

server_struct* pop_request() {
  for (int i = 0; pool && i < s_poolSize; i++) {
    if (pool[i]) {
      server_struct* s = pool[i];
      pool[i] = nullptr;
      return s;
    }
  }
  return nullptr;
}

// The worker's socket leaves the table before it is closed, so a stopping listener
// never shuts down a descriptor number that was meanwhile reused.
static void forgetSocket(int sock) {
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; s_activeSock && i < s_poolSize; i++)
    if (s_activeSock[i] == sock) s_activeSock[i] = -1;
  pthread_mutex_unlock(&pool_mutex);
}

static void freeConnection(server_struct* connection) {
  free(connection->head_more);
  free(connection->hook_line);
  free(connection);
}

void server_close(server_struct* connection) {
  if (!connection) return;
  if (connection->sock >= 0) {
    forgetSocket(connection->sock);
    close(connection->sock);
  }
  freeConnection(connection);
}

int server_charpos(server_struct* connection, char c) {
  for (int64_t i = connection->bufpos; i < connection->bufcount; i++)
    if (connection->buffer[i] == c) return static_cast<int>(i);
  return -1;
}

void setKeepAlive(int socket, int on) { setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on); }

int keepAliveActive(int socket) {
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
  ErrOut("SO_KEEPALIVE is %s\n", on ? "ON" : "OFF");
  return on;
}

int isConnected(int socket) {
  int off = 0;
  return ioctl(socket, FIONBIO, &off) == 0;
}

// ---- reading -------------------------------------------------------------

// Receives more bytes of the request head. Bytes are appended while the buffer has
// room, so the buffer keeps the request from its first byte for the module's reply
// path; a full buffer restarts at 0. Head bytes the listener kept beyond the buffer
// come first, as a receive would have brought them. Answers the bytes received, 0
// when the peer closed, -1 on an error or when the deadline passed (timed_out set).
static int serverFill(server_struct* s) {
  int64_t start = (s->bufcount < HTTPD_RECV_SIZE - 1) ? s->bufcount : 0;
  if (s->head_more_pos < s->head_more_len) {
    int n = s->head_more_len - s->head_more_pos;
    if (n > HTTPD_RECV_SIZE - 1 - start) n = static_cast<int>(HTTPD_RECV_SIZE - 1 - start);
    memcpy(s->buffer + start, s->head_more + s->head_more_pos, static_cast<size_t>(n));
    s->head_more_pos += n;
    s->bufpos = static_cast<uint32_t>(start);
    s->bufcount = start + n;
    s->buffer[s->bufcount] = 0;
    return n;
  }
  for (;;) {
    int64_t left = s->deadline_ms - httpd_now_ms();
    if (left <= 0) {
      s->timed_out = 1;
      return -1;
    }
    pollfd p{s->sock, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      s->timed_out = 1;
      return -1;
    }
    ssize_t n = recv(s->sock, s->buffer + start, static_cast<size_t>(HTTPD_RECV_SIZE - 1 - start), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      s->timed_out = 1;
      return -1;
    }
    if (n < 0) {
      fprintf(stderr, "recv() failed: error %d\n", errno);
      return -1;
    }
    if (n == 0) return 0;
    s->bufpos = static_cast<uint32_t>(start);
    s->bufcount = start + n;
    s->buffer[s->bufcount] = 0;
    return static_cast<int>(n);
  }
}

int server_readln(server_struct* s, char* line, int size) {
  if (!s || !line || size <= 0) return -1;
  int n = 0;
  s->truncated = 0;
  for (;;) {
    if (s->bufpos >= s->bufcount) {
      int r = serverFill(s);
      if (r < 0) {
        line[n] = 0;
        return -1;
      }
      if (r == 0) break;  // closed: the line ends with what was read
    }
    char c = s->buffer[s->bufpos++];
    if (++s->head_bytes > HTTPD_MAX_HEAD_BYTES) {
      s->overflow = 1;
      break;
    }
    if (c == '\n') break;
    if (n < size - 1)
      line[n++] = c;
    else
      s->truncated = 1;
  }
  if (n > 0 && line[n - 1] == '\r') n--;
  line[n] = 0;
  return n;
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int urldecode(const char* text, char* out, int size) {
  if (!out || size <= 0) return 0;
  int limit = size - 1 < 4093 ? size - 1 : 4093;
  int n = 0;
  const char* p = text ? text : "";
  while (*p && *p != ' ' && *p != '?' && n < limit) {
    int hi, lo;
    if (p[0] == '%' && (hi = hexValue(p[1])) >= 0 && (lo = hexValue(p[2])) >= 0) {
      out[n++] = static_cast<char>(hi * 16 + lo);
      p += 3;
    } else {
      out[n++] = *p++;
    }
  }
  out[n] = 0;
  return n;
}

bool server_send(server_struct* s, const void* data, size_t size, int flags) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(s->sock, p, size, MSG_NOSIGNAL | flags);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// sendfile has no MSG_NOSIGNAL: a peer that went away raises SIGPIPE in the sending
// thread, which must never end the host's process. The signal is blocked around the
// call and taken back when it was raised.
bool server_sendfile(server_struct* s, int fd, int64_t offset, int64_t length) {
  sigset_t set, saved;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  const bool blocked = pthread_sigmask(SIG_BLOCK, &set, &saved) == 0;
  off_t at = static_cast<off_t>(offset);
  bool ok = true;
  while (length > 0) {
    size_t chunk = length > (1 << 30) ? (1u << 30) : static_cast<size_t>(length);
    ssize_t n = sendfile(s->sock, fd, &at, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // peer gone, send timed out, or the file ended early
      ok = false;
      if (n < 0 && errno == EPIPE) {
        timespec none{0, 0};
        sigtimedwait(&set, nullptr, &none);  // take back the signal it raised
      }
      break;
    }
    length -= n;
  }
  if (blocked) pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return ok;
}

// ---- request dispatch ----------------------------------------------------

static bool hasControlByte(const char* text, int n) {
  for (int i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// ".." as a whole component, between "/" or "\" separators or at either end.
static bool hasDotDot(const char* path) {
  const char* p = path;
  for (;;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    if (!*end) return false;
    p = end + 1;
  }
}

static void setPeerLabel(server_struct* s) {
  char addr[INET_ADDRSTRLEN] = "";
  in_addr a;
  a.s_addr = s->addr;
  inet_ntop(AF_INET, &a, addr, sizeof addr);
  snprintf(s->label, sizeof s->label, "\"%s:%u\"", addr, static_cast<unsigned>(ntohs(s->port)));
}

// a followed by b, cut to size - 1 bytes and terminated.
static void joinText(char* out, size_t size, const char* a, const char* b) {
  size_t la = strnlen(a, size - 1);
  size_t lb = strnlen(b, size - 1 - la);
  memmove(out, a, la);
  memmove(out + la, b, lb);
  out[la + lb] = 0;
}

enum Method { kGet, kHead, kPost };

static bool workersShouldRun() { return loop.load() && s_workersRun.load(); }

// ---- hook workers --------------------------------------------------------

// Requests for the host's hooks: how many workers answer them now, and those that wait
// for one of these workers, oldest first. A worker that finishes such a request takes
// the next waiting one itself, so none is left behind.
static std::mutex s_hookMutex;
static int s_hookWorkers = 0;
static server_struct* s_hookFirst = nullptr;  // linked through wait_next
static server_struct* s_hookLast = nullptr;
static int s_hookWaiting = 0;

int httpdTestHookWaiting() {
  std::lock_guard<std::mutex> lock(s_hookMutex);
  return s_hookWaiting;
}

static int hookWorkerLimit() {
  return s_poolSize > 1 ? s_poolSize / 2 : 1;
}

enum class Taken { kSlot, kParked, kFull };

// A worker may answer a hook request when fewer than the limit do; otherwise the request
// waits in the queue (its line kept, as the worker's copy is gone by then).
static Taken takeHookSlot(server_struct* s, const char* line, int n) {
  std::lock_guard<std::mutex> lock(s_hookMutex);
  if (s_hookWorkers < hookWorkerLimit()) {
    s_hookWorkers++;
    return Taken::kSlot;
  }
  if (s_hookWaiting >= HTTPD_MAX_WAITING) return Taken::kFull;
  s->hook_line = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (!s->hook_line) return Taken::kFull;
  memcpy(s->hook_line, line, static_cast<size_t>(n) + 1);
  s->hook_line_len = n;
  s->parked_ms = httpd_now_ms();
  s->wait_next = nullptr;
  (s_hookLast ? s_hookLast->wait_next : s_hookFirst) = s;
  s_hookLast = s;
  s_hookWaiting++;
  return Taken::kParked;
}

// The next waiting hook request for a worker that holds a slot; with none waiting (or
// the server stopping) the slot is given back and the answer is null.
static server_struct* nextHookRequest(bool keepGoing) {
  std::lock_guard<std::mutex> lock(s_hookMutex);
  server_struct* s = keepGoing ? s_hookFirst : nullptr;
  if (!s) {
    s_hookWorkers--;
    return nullptr;
  }
  s_hookFirst = s->wait_next;
  if (!s_hookFirst) s_hookLast = nullptr;
  s->wait_next = nullptr;
  s_hookWaiting--;
  return s;
}

// At a stop: the waiting hook requests are closed without an answer.
static void closeHookRequests() {
  server_struct* s;
  {
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s = s_hookFirst;
    s_hookFirst = s_hookLast = nullptr;
    s_hookWaiting = 0;
  }
  while (s) {
    server_struct* next = s->wait_next;
    server_close(s);
    s = next;
  }
}

enum class Dispatched { kDone, kHookSlot, kParked };

static Dispatched dispatch(server_struct* s, const char* line, int n, bool haveSlot) {
  Method method;
  const char* target;
  if (n >= 4 && !strncmp(line, "GET ", 4)) {
    method = kGet;
    target = line + 4;
  } else if (n >= 5 && !strncmp(line, "HEAD ", 5)) {
    method = kHead;
    target = line + 5;
  } else if (n >= 8 && !strncmp(line, "OPTIONS ", 8)) {
    OPTIONS(s);
    return Dispatched::kDone;
  } else if (n >= 5 && !strncmp(line, "POST ", 5)) {
    method = kPost;
    target = line + 5;
  } else {
    return Dispatched::kDone;  // unknown method: closed without an answer
  }
  const int headonly = method == kHead;
  // A line without a version (HTTP/0.9 form) has no header lines to wait for.
  if (s->truncated || s->overflow || !strstr(target, " HTTP/")) {
    server_error(s, 400, headonly);
    return Dispatched::kDone;
  }
  Dispatched done = haveSlot ? Dispatched::kHookSlot : Dispatched::kDone;
  if (method != kHead) {
    HttpdRequestFn module = g_pfnHttpdRequest.load();
    HttpdNeedsHookFn needsHook = g_pfnHttpdNeedsHook.load();
    if (module && !haveSlot && needsHook && needsHook(s)) {
      switch (takeHookSlot(s, line, n)) {
        case Taken::kSlot:
          done = Dispatched::kHookSlot;
          break;
        case Taken::kParked:
          return Dispatched::kParked;
        case Taken::kFull:
          server_busy(s);
          return Dispatched::kDone;
      }
    }
    if (module && module(s)) return done;
  }

  char decoded[HTTPD_PATH_SIZE];
  int len = urldecode(target, decoded, sizeof decoded);
  // A control byte (a decoded zero, CR or LF among them) could cut the path short or
  // end up in a header line.
  if (len == 0 || hasControlByte(decoded, len)) {
    server_error(s, 400, headonly);
    return done;
  }
  if (hasDotDot(decoded)) {
    server_error(s, 403, headonly);
    return done;
  }
  joinText(s->url, sizeof s->url, decoded[0] == '/' ? "" : "/", decoded);
  size_t labelLen = strlen(s->label);
  snprintf(s->label + labelLen, sizeof s->label - labelLen, " %s", s->url);

  char path[HTTPD_PATH_SIZE];
  s->virtual_path = 0;
  HttpdCheckVirtualFn checkVirtual = g_pfnCheckVirtual.load();
  if (method != kHead && checkVirtual) {
    snprintf(path, sizeof path, "%s", decoded);
    if (checkVirtual(path)) {
      size_t l = strlen(path);
      if (l > 0 && path[l - 1] == '\\') path[l - 1] = 0;
      s->virtual_path = 1;
    }
  }
  if (!s->virtual_path) joinText(path, sizeof path, ".", s->url);
  GETHEAD(s, headonly, path);
  return done;
}

// Unread bytes (a request body, header lines nobody read) would turn close() into a
// reset that can destroy the reply before the client has read it: read them first,
// for a short bounded time, after telling the client that the reply is complete.
// A head that lies whole in the buffer has left nothing behind in the socket, however
// much of it the answer needed; only bytes beyond it hint at more to come.
static void drainBeforeClose(server_struct* s) {
  if (s->timed_out || s_stopping.load()) return;
  bool pending = s->head_end > 0 ? s->bufcount > s->head_end : s->bufpos < s->bufcount;
  char tmp[2048];
  ssize_t r = recv(s->sock, tmp, sizeof tmp, MSG_DONTWAIT);
  if (r > 0) pending = true;
  if (!pending) return;
  shutdown(s->sock, SHUT_WR);
  int64_t end = httpd_now_ms() + 500;
  size_t drained = 0;
  while (drained < 65536) {
    int64_t left = end - httpd_now_ms();
    if (left <= 0) break;
    pollfd p{s->sock, POLLIN, 0};
    int pr = poll(&p, 1, static_cast<int>(left));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) break;
    r = recv(s->sock, tmp, sizeof tmp, MSG_DONTWAIT);
    if (r <= 0) break;
    drained += static_cast<size_t>(r);
  }
}

// The worker index of this thread, -1 outside the workers.
static thread_local int t_workerIndex = -1;
static void setActive(int index, int sock);

// A worker that holds a hook slot answers the waiting hook requests, oldest first, and
// gives the slot back when none is left. One that waited past the receive bound is
// answered 503: its client has probably given up, and the queue must drain.
static void serveHookRequests() {
  while (server_struct* s = nextHookRequest(workersShouldRun())) {
    if (t_workerIndex >= 0) setActive(t_workerIndex, s->sock);
    if (httpd_now_ms() - s->parked_ms > g_httpdRecvTimeoutMs.load())
      server_busy(s);
    else
      dispatch(s, s->hook_line, s->hook_line_len, true);
    drainBeforeClose(s);
    server_close(s);
  }
}

// The receive buffer keeps what was received of the head before the worker took the
// connection (a fresh record holds none and reads it all here).
int server(server_struct* s) {
  s->respindex = 0;
  s->content_type[0] = 0;
  s->header[0] = 0;
  s->operation = nullptr;
  s->url[0] = 0;
  s->virtual_path = s->timed_out = s->truncated = s->overflow = s->head_bytes = 0;
  // A head received before the worker took the connection leaves nothing to wait for;
  // a fresh record reads its head here within this bound.
  s->deadline_ms = httpd_now_ms() + g_httpdRecvTimeoutMs.load();
  setPeerLabel(s);

  char line[HTTPD_LINE_SIZE];
  int n = server_readln(s, line, sizeof line);
  Dispatched d = Dispatched::kDone;
  if (n >= 0 && !s->timed_out) d = dispatch(s, line, n, false);
  if (d == Dispatched::kParked) return 0;  // a hook worker answers it

  drainBeforeClose(s);
  server_close(s);
  if (d == Dispatched::kHookSlot) serveHookRequests();
  return 0;
}

// ---- request heads ---------------------------------------------------------

namespace {

// Connections linked through a pair of link fields of their records, in the order they
// joined. A record can be on one list of each pair at once.
template <server_struct* server_struct::*Prev, server_struct* server_struct::*Next>
struct LinkedRecords {
  server_struct* first = nullptr;
  server_struct* last = nullptr;
  int count = 0;

  void push(server_struct* s) {
    s->*Prev = last;
    s->*Next = nullptr;
    (last ? last->*Next : first) = s;
    last = s;
    count++;
  }
  void pushFront(server_struct* s) {
    s->*Prev = nullptr;
    s->*Next = first;
    (first ? first->*Prev : last) = s;
    first = s;
    count++;
  }
  // Keeps the list in deadline order; new entries come nearly in order.
  void insertByDeadline(server_struct* s) {
    server_struct* after = last;
    while (after && after->deadline_ms > s->deadline_ms) after = after->*Prev;
    if (!after) {
      pushFront(s);
      return;
    }
    s->*Prev = after;
    s->*Next = after->*Next;
    (after->*Next ? (after->*Next)->*Prev : last) = s;
    after->*Next = s;
    count++;
  }
  void remove(server_struct* s) {
    (s->*Prev ? (s->*Prev)->*Next : first) = s->*Next;
    (s->*Next ? (s->*Next)->*Prev : last) = s->*Prev;
    s->*Prev = s->*Next = nullptr;
    count--;
  }
};

// Waiting connections, in the order they joined.
using WaitList = LinkedRecords<&server_struct::wait_prev, &server_struct::wait_next>;
// The waiting connections of one client address.
using AddrList = LinkedRecords<&server_struct::addr_prev, &server_struct::addr_next>;

// Room for the head bytes that do not fit the receive buffer, up to one past the limit
// so that the worker sees the limit broken.
constexpr int kHeadMoreSize = HTTPD_MAX_HEAD_BYTES + 1 - (HTTPD_RECV_SIZE - 1);

// Follows the head through newly received bytes. Answers true once the worker can read
// it without waiting: the empty line that ends it has come, or it broke a limit that
// the worker answers with 400.
bool scanHead(server_struct* s, const char* bytes, int n) {
  for (int i = 0; i < n; i++) {
    s->scan_total++;
    if (bytes[i] == '\n') {
      bool empty = s->scan_linelen == 0 || (s->scan_linelen == 1 && s->scan_cr);
      // A request line without a version ends the head: no header lines follow it.
      if (s->scan_lines == 0 && !empty && s->scan_total <= HTTPD_RECV_SIZE - 1 &&
          !memmem(s->buffer, static_cast<size_t>(s->scan_total), " HTTP/", 6)) {
        s->head_end = s->scan_total;
        return true;
      }
      s->scan_lines++;
      s->scan_linelen = 0;
      if (empty) {
        if (s->scan_total <= HTTPD_RECV_SIZE - 1) s->head_end = s->scan_total;
        return true;
      }
      if (s->scan_lines > HTTPD_MAX_HEADER_LINES + 1) return true;
    } else {
      s->scan_linelen++;
      s->scan_cr = bytes[i] == '\r';
    }
    if (s->scan_total > HTTPD_MAX_HEAD_BYTES) return true;
  }
  return false;
}

enum class Head { kPending, kReady, kClosed, kFailed };

// Receives what has arrived of a connection's head without waiting: into the receive
// buffer first, where the worker and the module's reply path read it, then into
// head_more.
Head readHead(server_struct* s) {
  for (;;) {
    const bool inBuffer = s->bufcount < HTTPD_RECV_SIZE - 1;
    char* into;
    int room;
    if (inBuffer) {
      into = s->buffer + s->bufcount;
      room = static_cast<int>(HTTPD_RECV_SIZE - 1 - s->bufcount);
    } else {
      if (!s->head_more && !(s->head_more = static_cast<char*>(malloc(kHeadMoreSize)))) return Head::kFailed;
      into = s->head_more + s->head_more_len;
      room = kHeadMoreSize - s->head_more_len;
      if (room <= 0) return Head::kReady;  // not reached: the byte limit comes first
    }
    ssize_t n = recv(s->sock, into, static_cast<size_t>(room), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Head::kPending;
      fprintf(stderr, "recv() failed: error %d\n", errno);
      return Head::kFailed;
    }
    // Closed: with nothing sent there is nothing to answer; otherwise the worker ends
    // the request with what came.
    if (n == 0) return s->scan_total ? Head::kReady : Head::kClosed;
    if (inBuffer) {
      s->bufcount += n;
      s->buffer[s->bufcount] = 0;
    } else {
      s->head_more_len += static_cast<int>(n);
    }
    if (scanHead(s, into, static_cast<int>(n))) return Head::kReady;
    if (n < room) return Head::kPending;  // all there was; the poll tells when more comes
  }
}

void dropConnection(server_struct* s) {
  close(s->sock);
  freeConnection(s);
}

}  // namespace

// ---- workers -----------------------------------------------------------------

// Accept errors that concern one connection or a passing shortage, not the socket.
static bool acceptErrorIsTransient(int e) {
  switch (e) {
    case EINTR: case EAGAIN: case ECONNABORTED: case EPROTO: case EPERM: case EMFILE: case ENFILE:
    case ENOBUFS: case ENOMEM: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN: case ENONET:
    case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// Takes the first record waiting in a slot, if any. When more wait, another idle worker
// is woken for them; when the listener holds finished heads for a full table, it is
// told that a slot is free.
static server_struct* takeRequest() {
  pthread_mutex_lock(&pool_mutex);
  server_struct* s = pop_request();
  bool more = false, wakeListener = false;
  if (s) {
    for (int i = 0; i < s_poolSize && !more; i++) more = pool[i] != nullptr;
    wakeListener = s_listenerWantsSlot;
    s_listenerWantsSlot = false;
  }
  pthread_mutex_unlock(&pool_mutex);
  if (more) wakeFd(new_request);
  if (wakeListener) wakeFd(thread_free);
  return s;
}

// Gives a connection whose head is incomplete to the listener, which makes room for it
// in its set. Only when the listener falls that far behind taking them is the
// connection closed without an answer.
static void passToListener(server_struct* s) {
  pthread_mutex_lock(&s_passedMutex);
  const bool full = s_passedCount >= HTTPD_MAX_WAITING;
  const bool first = !s_passed;
  if (!full) {
    s->wait_next = s_passed;
    s_passed = s;
    s_passedCount++;
  }
  pthread_mutex_unlock(&s_passedMutex);
  if (full)
    dropConnection(s);
  else if (first)
    wakeFd(thread_free);
}

// Poll tags of a worker's poll set beside the connections it holds.
static char kNewRequestTag, kListenTag, kStopTag;

namespace {

// Connections whose heads were incomplete when this worker accepted them: most heads
// follow their connection within moments, and the worker that waits for them anyway
// costs no hand-off. The worker looks at them before it takes new work, so none waits
// behind a stream of new clients; while it serves a request they stay, and should that
// request take long the listener takes them over. They never keep the worker from
// other work.
class HeldHeads {
 public:
  explicit HeldHeads(int index) : poll_(s_workerPoll[index]) {}
  ~HeldHeads() {  // the server stops: closed without an answer
    while (server_struct* s = list_.first) {
      list_.remove(s);
      dropConnection(s);
    }
  }
  HeldHeads(const HeldHeads&) = delete;
  HeldHeads& operator=(const HeldHeads&) = delete;

  bool any() const { return list_.first != nullptr; }

  void hold(server_struct* s) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = s;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (list_.count < kMax && epoll_ctl(poll_, EPOLL_CTL_ADD, s->sock, &ev) == 0) {
        list_.push(s);  // accept order is deadline order
        return;
      }
    }
    passToListener(s);
  }

  // Reads a held connection that became readable; answers it once its head is in.
  server_struct* onReadable(server_struct* s) {
    std::lock_guard<std::mutex> lock(mutex_);
    Head h = readHead(s);
    if (h == Head::kPending) return nullptr;
    list_.remove(s);
    if (h != Head::kReady) {
      dropConnection(s);  // closing also leaves the poll set
      return nullptr;
    }
    epoll_ctl(poll_, EPOLL_CTL_DEL, s->sock, nullptr);
    return s;
  }

  // Closes the ones whose deadline passed; answers the time to the next deadline, -1
  // for none.
  int expire(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (list_.first && list_.first->deadline_ms <= now) {
      server_struct* s = list_.first;
      list_.remove(s);
      dropConnection(s);
    }
    return list_.first ? static_cast<int>(list_.first->deadline_ms - now) : -1;
  }

  void beginWork() {
    std::lock_guard<std::mutex> lock(mutex_);
    busySince_ = httpd_now_ms();
  }
  void endWork() {
    std::lock_guard<std::mutex> lock(mutex_);
    busySince_ = 0;
  }

  // The listener's side: a worker busy with one request for a while (at a stop: at
  // all) gives its held connections up, in deadline order.
  void giveUpIfBusy(int64_t now, WaitList* to, bool stopping) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!busySince_ || (now - busySince_ < kBusyMs && !stopping)) return;
    while (server_struct* s = list_.first) {
      list_.remove(s);
      epoll_ctl(poll_, EPOLL_CTL_DEL, s->sock, nullptr);
      to->push(s);
    }
  }

 private:
  static constexpr int kMax = 16;
  static constexpr int kBusyMs = 5;
  const int poll_;
  std::mutex mutex_;  // the list between its worker and the listener
  WaitList list_;
  int64_t busySince_ = 0;  // 0 = not serving
};

}  // namespace

// Each running worker's held connections, for the listener; guarded by pool_mutex.
static HeldHeads** s_workerHeld = nullptr;

// Marks the socket a worker serves, so that a stop can shut it down.
static void setActive(int index, int sock) {
  pthread_mutex_lock(&pool_mutex);
  if (s_activeSock) s_activeSock[index] = sock;
  pthread_mutex_unlock(&pool_mutex);
}

// Accepts one new connection and answers it when its head came with it; a connection
// still sending its head is held. Null when none was waiting.
static server_struct* acceptRequest(HeldHeads& held) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int c = accept4(s_listenSock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (c < 0) {
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || !workersShouldRun()) return nullptr;
    if (!acceptErrorIsTransient(e)) {
      // The listening socket itself failed: the listener ends the server.
      int none = 0;
      if (s_acceptError.compare_exchange_strong(none, e)) wakeFd(thread_free);
    } else if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
      usleep(100 * 1000);  // out of descriptors or memory: give the others time to release some
    }
    return nullptr;
  }
  auto* s = static_cast<server_struct*>(calloc(1, sizeof(server_struct)));
  if (!s) {
    close(c);
    return nullptr;
  }
  s->sock = c;
  s->addr = peer.sin_addr.s_addr;
  s->port = peer.sin_port;
  s->deadline_ms = httpd_now_ms() + g_httpdRecvTimeoutMs.load();
  switch (readHead(s)) {
    case Head::kReady:
      return s;
    case Head::kPending:
      held.hold(s);
      return nullptr;
    default:
      dropConnection(s);
      return nullptr;
  }
}

// Looks at the worker's sources: a held head that is complete, a waiting record, a new
// client. Sleeps until one of them (or a stop) comes when wait is set. Answers the held
// connection whose head is in, if any.
static server_struct* pollWork(int index, HeldHeads& held, bool wait) {
  epoll_event events[16];
  int timeout = wait ? held.expire(httpd_now_ms()) : 0;
  int n = epoll_wait(s_workerPoll[index], events, 16, timeout);
  server_struct* done = nullptr;
  for (int i = 0; i < n; i++) {
    void* tag = events[i].data.ptr;
    if (tag == &kNewRequestTag)
      clearFd(new_request);
    else if (tag != &kListenTag && tag != &kStopTag && !done)
      done = held.onReadable(static_cast<server_struct*>(tag));  // others are seen next time
  }
  held.expire(httpd_now_ms());
  return done;
}

void worker(int index) {
  s_workersAlive++;
  t_workerIndex = index;
  {
    HeldHeads held(index);
    pthread_mutex_lock(&pool_mutex);
    s_workerHeld[index] = &held;
    pthread_mutex_unlock(&pool_mutex);
    while (workersShouldRun()) {
      server_struct* s = takeRequest();
      if (!s && held.any()) s = pollWork(index, held, false);
      if (!s) s = acceptRequest(held);
      if (!s) s = pollWork(index, held, true);
      if (!s) continue;
      held.beginWork();
      setActive(index, s->sock);
      server(s);
      held.endWork();
    }
    pthread_mutex_lock(&pool_mutex);
    s_workerHeld[index] = nullptr;
    pthread_mutex_unlock(&pool_mutex);
  }
  s_workersAlive--;
}

static void* workerThread(void* arg) {
  worker(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
  return nullptr;
}

// Ends the workers without cancelling any: clear their run flag, wake the waiting
// ones, shut down the sockets being served so that blocked reads and sends return,
// then join within a bound. Answers false when a worker was left behind.
static bool stopWorkers(int started) {
  s_stopping = 1;
  s_workersRun = 0;
  wakeFd(s_stopWorkers);
  server_struct* waiting[HTTPD_MAX_THREADS] = {};
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; i < s_poolSize; i++) {
    if (s_activeSock[i] >= 0) shutdown(s_activeSock[i], SHUT_RDWR);
    waiting[i] = pool[i];
    pool[i] = nullptr;
  }
  pthread_mutex_unlock(&pool_mutex);
  for (server_struct* s : waiting)
    if (s) server_close(s);  // accepted but never served
  closeHookRequests();

  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  int64_t ns = until.tv_nsec + static_cast<int64_t>(g_httpdWorkerStopMs.load()) * 1000000;
  until.tv_sec += static_cast<time_t>(ns / 1000000000);
  until.tv_nsec = static_cast<long>(ns % 1000000000);
  bool allJoined = true;
  for (int i = 0; i < started; i++) {
    if (pthread_timedjoin_np(thread_pool[i], nullptr, &until) != 0) {
      Critical("HTTPD: worker %d did not stop", i);
      ErrOut("HTTPD: worker %d did not stop\n", i);
      pthread_detach(thread_pool[i]);
      allJoined = false;
    }
  }
  return allJoined;
}

// ---- listener ----------------------------------------------------------------

static bool listenerShouldRun(void* runFlag) {
  return loop.load() && (!runFlag || __atomic_load_n(static_cast<uint32_t*>(runFlag), __ATOMIC_ACQUIRE));
}

namespace {

// The listener's side of the server: the connections whose heads are still arriving,
// each against its own deadline (in deadline order), and those whose heads are in but
// found every slot taken. One poll set holds them all.
class Reception {
 public:
  ~Reception() {
    if (epoll_ >= 0) close(epoll_);
  }

  bool open() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;  // thread_free
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, thread_free, &ev) == 0;
  }

  // One round of waiting and handling; -1 when the listening socket failed.
  int step() {
    int64_t now = httpd_now_ms();
    int64_t timeout = 100;  // bounds the time to notice a stop
    if (pending_.first) timeout = std::min(timeout, std::max<int64_t>(0, pending_.first->deadline_ms - now));
    epoll_event events[64];
    int n = epoll_wait(epoll_, events, 64, static_cast<int>(timeout));
    if (n < 0 && errno != EINTR) {
      int e = errno;
      Critical("HTTPD: select() error %d", e);
      ErrOut("HTTPD: select() error %d\n", e);
      return -1;
    }
    for (int i = 0; i < n; i++) {
      if (events[i].data.ptr)
        onReadable(static_cast<server_struct*>(events[i].data.ptr));
      else
        clearFd(thread_free);
    }
    if (int e = s_acceptError.load()) {
      Critical("HTTPD: accept() error %d", e);
      ErrOut("HTTPD: accept() error %d\n", e);
      return -1;
    }
    takePassed();
    takeFromBusyWorkers();
    expire(httpd_now_ms());
    flushReady();
    s_listenerHolds = pending_.count + ready_.count;
    return 0;
  }

  // Closes every connection not yet handed to a worker, without an answer: also those
  // held by a worker that did not stop.
  void closeAll() {
    takePassed();
    takeFromBusyWorkers(true);
    while (server_struct* s = pending_.first) {
      unwatch(s);
      dropConnection(s);
    }
    while (server_struct* s = ready_.first) {
      ready_.remove(s);
      dropConnection(s);
    }
    s_listenerHolds = 0;
  }

 private:
  // Connections the workers passed since the last round join the poll set; data that
  // came meanwhile shows at once.
  void takePassed() {
    pthread_mutex_lock(&s_passedMutex);
    server_struct* s = s_passed;
    s_passed = nullptr;
    s_listenerHolds += s_passedCount;
    s_passedCount = 0;
    pthread_mutex_unlock(&s_passedMutex);
    while (s) {
      server_struct* next = s->wait_next;
      watch(s);
      s = next;
    }
  }

  // Held connections of workers that are busy for a while join the poll set.
  void takeFromBusyWorkers(bool stopping = false) {
    WaitList taken;
    int64_t now = httpd_now_ms();
    pthread_mutex_lock(&pool_mutex);
    for (int i = 0; s_workerHeld && i < s_poolSize; i++)
      if (s_workerHeld[i]) s_workerHeld[i]->giveUpIfBusy(now, &taken, stopping);
    pthread_mutex_unlock(&pool_mutex);
    while (server_struct* s = taken.first) {
      taken.remove(s);
      watch(s);
    }
  }

  // A full set, or an address at its share of it, makes room by closing the connection
  // that has waited longest without its head (of that address): one client holding idle
  // connections then locks out neither others nor its own new requests.
  void watch(server_struct* s) {
    const int share = std::max(1, g_httpdWaitPerAddress.load());
    for (auto mine = byAddr_.find(s->addr); mine != byAddr_.end() && mine->second.count >= share;
         mine = byAddr_.find(s->addr))
      evict(mine->second.first);
    while (pending_.count >= HTTPD_MAX_WAITING) evict(pending_.first);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = s;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, s->sock, &ev) != 0) {
      dropConnection(s);
      return;
    }
    pending_.insertByDeadline(s);
    byAddr_[s->addr].push(s);
  }

  void unwatch(server_struct* s) {
    pending_.remove(s);
    auto it = byAddr_.find(s->addr);
    if (it == byAddr_.end()) return;
    it->second.remove(s);
    if (!it->second.count) byAddr_.erase(it);
  }

  void evict(server_struct* s) {
    unwatch(s);
    dropConnection(s);  // closing also leaves the poll set
  }

  void onReadable(server_struct* s) {
    Head h = readHead(s);
    if (h == Head::kPending) return;
    unwatch(s);
    if (h != Head::kReady) {
      dropConnection(s);  // closing also leaves the poll set
      return;
    }
    epoll_ctl(epoll_, EPOLL_CTL_DEL, s->sock, nullptr);
    ready_.push(s);
  }

  // The deadline passed before the head was in: closed without an answer.
  void expire(int64_t now) {
    while (pending_.first && pending_.first->deadline_ms <= now) evict(pending_.first);
  }

  // Moves finished heads into free slots, oldest first, waking a worker for each. With
  // every slot taken the rest stay here, and the next worker to take a record from the
  // table wakes the listener.
  void flushReady() {
    while (server_struct* s = ready_.first) {
      ready_.remove(s);
      pthread_mutex_lock(&pool_mutex);
      int slot = -1;
      for (int i = 0; i < s_poolSize; i++) {
        if (!pool[i]) {
          slot = i;
          break;
        }
      }
      if (slot >= 0)
        pool[slot] = s;
      else
        s_listenerWantsSlot = true;
      pthread_mutex_unlock(&pool_mutex);
      if (slot < 0) {
        ready_.pushFront(s);
        return;
      }
      wakeFd(new_request);
    }
  }

  int epoll_ = -1;
  WaitList pending_;  // heads still arriving
  WaitList ready_;    // heads in, waiting for a slot
  std::unordered_map<uint32_t, AddrList> byAddr_;  // pending_ by client address
};

}  // namespace

// Timeouts set on the listening socket hold for every socket accepted from it.
static void setSocketTimeouts(int sock, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

static int openListenSocket(char* interface, unsigned short& port, int timeoutMs) {
  for (;;) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (interface) {
      in_addr_t a = inet_addr(interface);
      if (a == INADDR_NONE) return -1;
      addr.sin_addr.s_addr = a;
    } else {
      addr.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) {
      int e = errno;
      Critical("HTTPD: socket() failed with error %d", e);
      ErrOut("HTTPD: socket() failed with error %d\n", e);
      return -1;
    }
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setSocketTimeouts(sock, timeoutMs);
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      int e = errno;
      close(sock);
      if (port < 1000) {
        fprintf(stderr, "bind() failed: port error %d\n", e);
        port = static_cast<unsigned short>(port + 1000);
        continue;
      }
      if (interface) {
        Critical("HTTPD: bind() failed with error %d and %s", e, interface);
        ErrOut("HTTPD: bind() failed with error %d and %s\n", e, interface);
      } else {
        Critical("HTTPD: bind() failed with error %d", e);
        ErrOut("HTTPD: bind() failed with error %d\n", e);
      }
      return -1;
    }
    if (listen(sock, 128) != 0) {
      int e = errno;
      close(sock);
      Critical("HTTPD: listen() failed with error %d", e);
      ErrOut("HTTPD: listen() failed with error %d\n", e);
      return -1;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &len) == 0) port = ntohs(bound.sin_port);
    return sock;
  }
}

// Releases what a listener set up; the caller holds no lock. Workers that were left
// behind may still use the tables, descriptors and poll sets: then they are kept.
static void releaseServer(bool workersGone) {
  if (!workersGone) return;
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; s_workerPoll && i < s_poolSize; i++)
    if (s_workerPoll[i] >= 0) close(s_workerPoll[i]);
  free(pool);
  free(thread_pool);
  free(s_activeSock);
  free(s_workerPoll);
  free(s_workerHeld);
  s_workerHeld = nullptr;
  pool = nullptr;
  thread_pool = nullptr;
  s_activeSock = nullptr;
  s_workerPoll = nullptr;
  s_poolSize = 0;
  s_listenerWantsSlot = false;
  pthread_mutex_unlock(&pool_mutex);
  for (int* fd : {&new_request, &thread_free, &s_stopWorkers}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  s_listenSock = -1;
}

// A worker's poll set: the table's eventfd and the listening socket, each waking one
// worker at a time, and the stop eventfd, which wakes them all.
static int workerPollSet(int listenSock) {
  int ep = epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return -1;
  struct {
    int fd;
    uint32_t events;
    void* tag;
  } const members[] = {{new_request, EPOLLIN | EPOLLEXCLUSIVE, &kNewRequestTag},
                       {listenSock, EPOLLIN | EPOLLEXCLUSIVE, &kListenTag},
                       {s_stopWorkers, EPOLLIN, &kStopTag}};
  for (const auto& m : members) {
    epoll_event ev{};
    ev.events = m.events;
    ev.data.ptr = m.tag;
    if (epoll_ctl(ep, EPOLL_CTL_ADD, m.fd, &ev) != 0) {
      close(ep);
      return -1;
    }
  }
  return ep;
}

int listener(char* interface, unsigned short port, void* runFlag) {
  int sock = openListenSocket(interface, port, g_httpdRecvTimeoutMs.load());
  if (sock < 0) return -1;

  int size = THREAD_POOL_SIZE;
  if (size < 1 || size > HTTPD_MAX_THREADS) size = 8;
  loop = 1;
  s_acceptError = 0;
  s_listenerHolds = 0;
  new_request = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_free = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  s_stopWorkers = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  s_listenSock = sock;
  pthread_mutex_lock(&pool_mutex);
  pool = static_cast<server_struct**>(calloc(static_cast<size_t>(size), sizeof *pool));
  thread_pool = static_cast<pthread_t*>(calloc(static_cast<size_t>(size), sizeof *thread_pool));
  s_activeSock = static_cast<int*>(malloc(static_cast<size_t>(size) * sizeof(int)));
  s_workerPoll = static_cast<int*>(malloc(static_cast<size_t>(size) * sizeof(int)));
  s_workerHeld = static_cast<HeldHeads**>(calloc(static_cast<size_t>(size), sizeof *s_workerHeld));
  bool ready = pool && thread_pool && s_activeSock && s_workerPoll && s_workerHeld && new_request >= 0 &&
               thread_free >= 0 && s_stopWorkers >= 0;
  if (ready) {
    s_poolSize = size;
    for (int i = 0; i < size; i++) s_activeSock[i] = s_workerPoll[i] = -1;
    for (int i = 0; i < size && ready; i++) ready = (s_workerPoll[i] = workerPollSet(sock)) >= 0;
  }
  s_listenerWantsSlot = false;
  pthread_mutex_unlock(&pool_mutex);
  Reception reception;
  if (!ready || !reception.open()) {
    int e = errno;
    Critical("HTTPD: select() error %d", e);
    ErrOut("HTTPD: select() error %d\n", e);
    releaseServer(true);
    close(sock);
    return -1;
  }

  s_stopping = 0;
  s_workersRun = 1;
  int started = 0;
  int result = 0;
  for (; started < size; started++) {
    int e = pthread_create(&thread_pool[started], nullptr, workerThread,
                           reinterpret_cast<void*>(static_cast<intptr_t>(started)));
    if (e != 0) {
      Critical("HTTPD: pthread_create() failed with error %d", e);
      ErrOut("HTTPD: pthread_create() failed with error %d\n", e);
      result = -1;
      break;
    }
  }

  if (result == 0) {
    BIGMessage("--- qelHttpd2 Listening on port %d ---", port);
    s_listenPort = port;
  }
  while (result == 0 && listenerShouldRun(runFlag)) result = reception.step();

  // No new connections from here on (connections still in the backlog are reset); the
  // socket itself is closed only once no worker can use its number any more.
  s_stopping = 1;
  s_workersRun = 0;
  shutdown(sock, SHUT_RDWR);
  s_listenPort = 0;
  bool workersGone = stopWorkers(started);
  reception.closeAll();  // heads still arriving, or waiting for a slot
  releaseServer(workersGone);
  if (workersGone) close(sock);
  return result;
}
