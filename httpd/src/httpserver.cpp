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
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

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

static server_struct** pool = nullptr;
static pthread_t* thread_pool = nullptr;
static pthread_mutex_t pool_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t new_request = PTHREAD_COND_INITIALIZER;
static pthread_cond_t thread_free = PTHREAD_COND_INITIALIZER;
static pthread_mutex_t thread_pool_mutex = PTHREAD_MUTEX_INITIALIZER;

static int s_poolSize = 0;                // slots and workers of the running listener
static int* s_activeSock = nullptr;       // socket each worker is serving, or -1
static std::atomic<int> s_workersRun{0};  // cleared when the listener stops
static std::atomic<int> s_stopping{0};    // the listener is ending its workers
static std::atomic<int> s_workersAlive{0};
static std::atomic<int> s_listenPort{0};

int httpdTestListeningPort() { return s_listenPort.load(); }
int httpdTestWorkersAlive() { return s_workersAlive.load(); }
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
  if (stored) pthread_cond_signal(&new_request);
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

static void signalThreadFree() {
  pthread_mutex_lock(&thread_pool_mutex);
  pthread_cond_signal(&thread_free);
  pthread_mutex_unlock(&thread_pool_mutex);
}

// The worker's socket leaves the table before it is closed, so a stopping listener
// never shuts down a descriptor number that was meanwhile reused.
static void forgetSocket(int sock) {
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; s_activeSock && i < s_poolSize; i++)
    if (s_activeSock[i] == sock) s_activeSock[i] = -1;
  pthread_mutex_unlock(&pool_mutex);
}

void server_close(server_struct* connection) {
  if (!connection) return;
  if (connection->sock >= 0) {
    forgetSocket(connection->sock);
    close(connection->sock);
  }
  free(connection);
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
// path; a full buffer restarts at 0. Answers the bytes received, 0 when the peer
// closed, -1 on an error or when the deadline passed (timed_out set).
static int serverFill(server_struct* s) {
  int64_t start = (s->bufcount < HTTPD_RECV_SIZE - 1) ? s->bufcount : 0;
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

bool server_send(server_struct* s, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(s->sock, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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

static void dispatch(server_struct* s, const char* line, int n) {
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
    return;
  } else if (n >= 5 && !strncmp(line, "POST ", 5)) {
    method = kPost;
    target = line + 5;
  } else {
    return;  // unknown method: closed without an answer
  }
  const int headonly = method == kHead;
  if (s->truncated || s->overflow) {
    server_error(s, 400, headonly);
    return;
  }
  if (method != kHead) {
    HttpdRequestFn module = g_pfnHttpdRequest.load();
    if (module && module(s)) return;
  }

  char decoded[HTTPD_PATH_SIZE];
  int len = urldecode(target, decoded, sizeof decoded);
  // A control byte (a decoded zero, CR or LF among them) could cut the path short or
  // end up in a header line.
  if (len == 0 || hasControlByte(decoded, len)) {
    server_error(s, 400, headonly);
    return;
  }
  if (hasDotDot(decoded)) {
    server_error(s, 403, headonly);
    return;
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
}

// Unread bytes (a request body, header lines nobody read) would turn close() into a
// reset that can destroy the reply before the client has read it: read them first,
// for a short bounded time, after telling the client that the reply is complete.
static void drainBeforeClose(server_struct* s) {
  if (s->timed_out || s_stopping.load()) return;
  bool pending = s->bufpos < s->bufcount;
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

int server(server_struct* s) {
  s->bufpos = 0;
  s->bufcount = 0;
  s->buffer[0] = 0;
  s->respindex = 0;
  s->content_type[0] = 0;
  s->header[0] = 0;
  s->operation = nullptr;
  s->url[0] = 0;
  s->virtual_path = s->timed_out = s->truncated = s->overflow = s->head_bytes = 0;
  s->deadline_ms = httpd_now_ms() + g_httpdRecvTimeoutMs.load();
  setPeerLabel(s);

  char line[HTTPD_LINE_SIZE];
  int n = server_readln(s, line, sizeof line);
  if (n >= 0 && !s->timed_out) dispatch(s, line, n);

  drainBeforeClose(s);
  server_close(s);
  return 0;
}

// ---- workers and listener --------------------------------------------------

// Takes the first waiting record; the caller holds pool_mutex.
static server_struct* takeRequest(int index) {
  server_struct* s = pop_request();
  if (s && s_activeSock) s_activeSock[index] = s->sock;
  return s;
}

static bool workersShouldRun() { return loop.load() && s_workersRun.load(); }

void worker(int index) {
  s_workersAlive++;
  pthread_mutex_lock(&pool_mutex);
  while (workersShouldRun()) {
    server_struct* s = takeRequest(index);
    if (!s) {
      pthread_cond_wait(&new_request, &pool_mutex);
      if (!workersShouldRun()) break;
      s = takeRequest(index);
    }
    pthread_mutex_unlock(&pool_mutex);
    if (s) {
      signalThreadFree();  // a slot has just become free
      server(s);
    }
    signalThreadFree();
    pthread_mutex_lock(&pool_mutex);
  }
  pthread_mutex_unlock(&pool_mutex);
  s_workersAlive--;
}

static void* workerThread(void* arg) {
  worker(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
  return nullptr;
}

static bool listenerShouldRun(void* runFlag) {
  return loop.load() && (!runFlag || __atomic_load_n(static_cast<uint32_t*>(runFlag), __ATOMIC_ACQUIRE));
}

// Ends the workers without cancelling any: clear their run flag, wake the waiting
// ones, shut down the sockets being served so that blocked reads and sends return,
// then join within a bound.
static void stopWorkers(int started) {
  s_stopping = 1;
  s_workersRun = 0;
  server_struct* waiting[HTTPD_MAX_THREADS] = {};
  pthread_mutex_lock(&pool_mutex);
  for (int i = 0; i < s_poolSize; i++) {
    if (s_activeSock[i] >= 0) shutdown(s_activeSock[i], SHUT_RDWR);
    waiting[i] = pool[i];
    pool[i] = nullptr;
  }
  pthread_cond_broadcast(&new_request);
  pthread_mutex_unlock(&pool_mutex);
  for (server_struct* s : waiting)
    if (s) server_close(s);  // accepted but never served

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
  if (!allJoined) return;  // a late worker may still touch the tables: keep them
  pthread_mutex_lock(&pool_mutex);
  free(pool);
  free(thread_pool);
  free(s_activeSock);
  pool = nullptr;
  thread_pool = nullptr;
  s_activeSock = nullptr;
  s_poolSize = 0;
  pthread_mutex_unlock(&pool_mutex);
}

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

static void setSocketTimeouts(int sock) {
  int ms = g_httpdRecvTimeoutMs.load();
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Stores an accepted connection in a free slot, waiting for one while the table is
// full. Answers false when the server stops meanwhile (the record is then freed).
static bool queueConnection(server_struct* s, void* runFlag) {
  for (;;) {
    pthread_mutex_lock(&thread_pool_mutex);
    pthread_mutex_lock(&pool_mutex);
    int slot = -1;
    for (int i = 0; i < s_poolSize; i++) {
      if (!pool[i]) {
        slot = i;
        break;
      }
    }
    if (slot >= 0) pool[slot] = s;
    pthread_mutex_unlock(&pool_mutex);
    if (slot >= 0) {
      pthread_mutex_unlock(&thread_pool_mutex);
      pthread_cond_signal(&new_request);
      return true;
    }
    if (!listenerShouldRun(runFlag)) {
      pthread_mutex_unlock(&thread_pool_mutex);
      server_close(s);
      return false;
    }
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    pthread_cond_timedwait(&thread_free, &thread_pool_mutex, &until);
    pthread_mutex_unlock(&thread_pool_mutex);
  }
}

static int openListenSocket(char* interface, unsigned short& port) {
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
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
      int e = errno;
      Critical("HTTPD: socket() failed with error %d", e);
      ErrOut("HTTPD: socket() failed with error %d\n", e);
      return -1;
    }
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

int listener(char* interface, unsigned short port, void* runFlag) {
  int sock = openListenSocket(interface, port);
  if (sock < 0) return -1;

  int size = THREAD_POOL_SIZE;
  if (size < 1 || size > HTTPD_MAX_THREADS) size = 8;
  loop = 1;
  pthread_mutex_lock(&pool_mutex);
  pool = static_cast<server_struct**>(calloc(static_cast<size_t>(size), sizeof *pool));
  thread_pool = static_cast<pthread_t*>(calloc(static_cast<size_t>(size), sizeof *thread_pool));
  s_activeSock = static_cast<int*>(malloc(static_cast<size_t>(size) * sizeof(int)));
  bool allocated = pool && thread_pool && s_activeSock;
  if (allocated) {
    for (int i = 0; i < size; i++) s_activeSock[i] = -1;
    s_poolSize = size;
  }
  pthread_mutex_unlock(&pool_mutex);
  if (!allocated) {
    free(pool);
    free(thread_pool);
    free(s_activeSock);
    pool = nullptr;
    thread_pool = nullptr;
    s_activeSock = nullptr;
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
  while (result == 0 && listenerShouldRun(runFlag)) {
    pollfd p{sock, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      Critical("HTTPD: select() error %d", e);
      ErrOut("HTTPD: select() error %d\n", e);
      result = -1;
      break;
    }
    if (r == 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int c = accept4(sock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (c < 0) {
      int e = errno;
      if (acceptErrorIsTransient(e)) {
        // Out of descriptors or memory: give the workers time to release some.
        if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) usleep(100 * 1000);
        continue;
      }
      Critical("HTTPD: accept() error %d", e);
      ErrOut("HTTPD: accept() error %d\n", e);
      result = -1;
      break;
    }
    auto* s = static_cast<server_struct*>(calloc(1, sizeof(server_struct)));
    if (!s) {
      close(c);
      continue;
    }
    setSocketTimeouts(c);
    s->sock = c;
    s->addr = peer.sin_addr.s_addr;
    s->port = peer.sin_port;
    if (!queueConnection(s, runFlag)) break;
  }

  close(sock);
  s_listenPort = 0;
  stopWorkers(started);
  return result;
}
