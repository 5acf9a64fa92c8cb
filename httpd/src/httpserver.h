// HTTP/1.1 server core of the module: options, listener, worker pool, request
// reading and dispatch, file serving and reply headers.
//
// One request per connection, served by a worker only once its request head is in: a
// slow or silent client never holds a worker. The worker reads the request line (and,
// for files, the header lines) from what was received, answers and closes the socket.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>

#define HTTPD_SERVER_NAME "QuorvelWebServer"

enum {
  HTTPD_RECV_SIZE = 2048,     // receive buffer of a connection
  HTTPD_LABEL_SIZE = 2048,    // client and path for the log line
  HTTPD_CTYPE_SIZE = 26,      // content type, at most 25 characters
  HTTPD_HEADER_SIZE = 2048,   // extra header lines of a reply
  HTTPD_LINE_SIZE = 2048,     // one request or header line
  HTTPD_PATH_SIZE = 4096,     // paths, at most 4095 characters
  HTTPD_WORK_SIZE = 16384,    // header and body chunks of a reply
  HTTPD_MAX_THREADS = 32,
};

// Limits on the request head of one connection; past them the request answers 400.
enum {
  HTTPD_MAX_HEADER_LINES = 100,
  HTTPD_MAX_HEAD_BYTES = 16384,
};

// Per-connection record, allocated zero-filled by the listener, freed after the answer.
struct server_struct {
  char buffer[HTTPD_RECV_SIZE];  // received bytes, always zero-terminated
  uint32_t bufpos;               // next unread byte
  int64_t bufcount;              // bytes in buffer
  char label[HTTPD_LABEL_SIZE];  // "\"addr:port\"" and, once known, " path"
  int sock;
  uint16_t port;  // network byte order
  uint32_t addr;  // network byte order
  int respindex;  // row of the response table
  char content_type[HTTPD_CTYPE_SIZE];
  char header[HTTPD_HEADER_SIZE];  // extra header lines
  const char* operation;           // log operation; null = the content type

  // Bookkeeping of the core, not seen on the wire.
  char url[HTTPD_PATH_SIZE];  // decoded URL path, beginning with "/"
  int virtual_path;           // the served path was mapped by a virtual folder
  int64_t deadline_ms;        // monotonic time by which the request head must be in
  int timed_out;              // the deadline passed while reading
  int truncated;              // the last line read did not fit the line buffer
  int overflow;               // the request head went past HTTPD_MAX_HEAD_BYTES
  int head_bytes;             // bytes of the request head consumed so far

  // The head as received before a worker serves the connection.
  char* head_more;     // head bytes past a full receive buffer (malloc), or null
  int head_more_len;   // bytes in head_more
  int head_more_pos;   // next of them for the worker's reads
  int head_end;        // offset just past the head's empty line in buffer; 0 = not there
  int scan_total;      // head bytes the listener received
  int scan_lines;      // line ends among them
  int scan_linelen;    // bytes of the current line so far
  int scan_cr;         // the current line so far is a lone carriage return
  server_struct* wait_prev;  // lists of connections whose heads are awaited
  server_struct* wait_next;  // also: the queue of requests waiting for a hook worker
  server_struct* addr_prev;  // the listener's list of waiting connections of one address
  server_struct* addr_next;

  // A request for the host's hooks that waits for a worker allowed to call them.
  char* hook_line;     // its request line (malloc), or null
  int hook_line_len;
  int64_t parked_ms;   // when it began to wait
};

// Server options, set by defaultconfig and getconfig.
extern int PORT;
extern char* INTERFACE;  // null = all interfaces
extern char* LOGFILE;
extern char* ROOT;
extern int DOLOG;
extern int NODIRLIST;
extern char* DEFAULTFILE;
extern int LISTSERVER;
extern int THREAD_POOL_SIZE;

// 1 while the listener runs; clearing it stops the listener and the workers.
extern std::atomic<int32_t> loop;

// Time a connection may take to deliver its request head, and the bound on each
// blocked send, in milliseconds (default 10000). The send bound of a running listener
// is the value it started with.
extern std::atomic<int> g_httpdRecvTimeoutMs;

// Connections whose heads are incomplete that the listener polls at once (beside the
// few each idle worker polls itself). When the set is full, the one that has waited
// longest is closed without an answer to make room.
enum { HTTPD_MAX_WAITING = 1024 };
// How many of them one client address may hold; past it, that address's connection
// that has waited longest is closed. "HTTPWaitPerAddress" under "QEL\NetServer".
extern std::atomic<int> g_httpdWaitPerAddress;
enum { HTTPD_WAIT_PER_ADDRESS = 256 };

// The module's own reply path and virtual-folder mapping, installed by the module
// layer. g_pfnHttpdRequest gets every GET and POST before the file server and
// answers nonzero when it has answered the request. g_pfnCheckVirtual rewrites a
// path (buffer of HTTPD_PATH_SIZE bytes) in place and answers nonzero when it mapped
// a virtual folder. Null = not installed.
typedef int (*HttpdRequestFn)(server_struct* connection);
typedef int (*HttpdCheckVirtualFn)(char* path);
extern std::atomic<HttpdRequestFn> g_pfnHttpdRequest;
extern std::atomic<HttpdCheckVirtualFn> g_pfnCheckVirtual;

// Whether a request goes to a host hook that may wait on the host (its user interface,
// say), installed by the module layer; null = none does. At most half of the workers
// answer such requests at a time, so that files, pages and records are never left
// without a worker; the others wait in a queue, not in a worker, and one that waited
// longer than the receive bound is answered "503 Service Unavailable".
typedef int (*HttpdNeedsHookFn)(const server_struct* connection);
extern std::atomic<HttpdNeedsHookFn> g_pfnHttpdNeedsHook;

// How long a stopping listener waits for its workers (ms, default 1000); a worker
// still busy then (in a host hook that does not return) is left behind.
extern std::atomic<int> g_httpdWorkerStopMs;

// Options.
void defaultconfig();
// Sets the document root (a text of HTTPD_PATH_SIZE bytes from malloc, which the options
// then own, or the built-in default). Null: no document root, no file is served outside
// the virtual folders.
void setRoot(char* root);
void getconfig(int count, char** args);
bool sar(const char* argument, char letter);

// Runs the server until loop or *(uint32_t*)runFlag drops to 0. 0 after an orderly
// stop, -1 on a start or socket failure.
int listener(char* interface, unsigned short port, void* runFlag);
void worker(int index);
int server(server_struct* connection);
int server_readln(server_struct* connection, char* line, int size);
// Decodes percent escapes of a URL path up to a zero, blank or "?"; writes at most
// size - 1 bytes (and never more than 4093) and a zero. Answers the bytes written,
// which may include decoded zero bytes.
int urldecode(const char* text, char* out, int size);
// Sends all bytes; answers false when the peer is gone or a send timed out. flags: more
// send() flags, such as MSG_MORE.
bool server_send(server_struct* connection, const void* data, size_t size, int flags = 0);
// Sends length bytes of an open file from offset; answers false when the peer is gone,
// a send timed out or the file ended early.
bool server_sendfile(server_struct* connection, int fd, int64_t offset, int64_t length);

// Helpers kept for the module; the core does not call them.
int push_request(server_struct* connection);
server_struct* pop_request();  // caller holds the pool mutex
void server_close(server_struct* connection);
int server_charpos(server_struct* connection, char c);
void setKeepAlive(int socket, int on);
int keepAliveActive(int socket);
int isConnected(int socket);

// Log.
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BIGMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Critical(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* text);
void StartLogging(const char* name);
void StopLogging();

// File serving and reply headers.
// path: "." followed by the URL path, or the real path a virtual folder mapped.
void GETHEAD(server_struct* connection, int headonly, char* path);
// path: the real folder to list; titles and links come from the URL path.
void server_dirlist(server_struct* connection, int headonly, char* path);
void OPTIONS(server_struct* connection);
void setHeader_filename(server_struct* connection, const char* name);
int printHeader(server_struct* connection, int headonly, char* buffer, int size);
void setHeader_generic(server_struct* connection, const char* line);
void setHeader_respval(server_struct* connection, int code);
void clearHeader(server_struct* connection);
// Sends the error reply of a status code (400, 403, 404 ...); the page only when
// headonly is 0.
void server_error(server_struct* connection, int code, int headonly);
// "503 Service Unavailable" with "Retry-After: 1": the request is known but could not
// be answered in time.
void server_busy(server_struct* connection);

// Date in the fixed form of HTTP ("Sun, 06 Nov 1994 08:49:37 GMT"), independent of
// the process locale. out holds at least 30 bytes.
void httpdate(int64_t seconds, char* out, size_t size);
// URL path with every byte that could end or change a header or link escaped.
void urlencode_path(const char* text, char* out, size_t size);
// Where a path really leads, links followed: 0 under root (real set), 1 outside it,
// 2 when the path or the root does not exist.
int realPathUnder(const char* root, const std::string& path, std::string* real);
// Text with & < > " ' as HTML entities.
void html_escape(const char* text, char* out, size_t size);

// Milliseconds of the monotonic clock.
int64_t httpd_now_ms();
