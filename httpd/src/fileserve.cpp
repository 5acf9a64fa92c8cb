// File serving, folder listings, OPTIONS and the reply headers.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "httpserver.h"

namespace {

// Answers GET, HEAD and OPTIONS on connections that end with their reply. GETHEAD finds and opens
// the target through Opener, reads the remaining request lines into Conditions, picks a status row
// and hands a file to sendBody or a folder to server_dirlist. The reply is collected in
// server_struct, so respindex, content_type and header must be set before printHeader turns them
// into text. For a row without errorPage, printHeader returns the header's length and the caller
// sends it; for the others it sends the reply itself and returns 0, which is what server_error
// builds on.
struct Response {
  int errorPage;  // 1: the header builder sends the reply with its HTML error page
  int code;
  const char* reason;
};

// Row 0 answers for a code that setHeader_respval does not know. The other rows must keep the
// order of its code list, shifted by one, and GETHEAD sets some of them by number: 1 is 200, 3 is
// 206, 5 is 304 and 10 is 416.
const Response headerResp[12] = {
    {1, 501, "Not Implemented"}, {0, 200, "OK"},        {0, 201, "Created"},
    {0, 206, "Partial Content"}, {1, 301, "Moved Permanently"}, {0, 304, "Not Modified"},
    {0, 307, "Tempory Redirect"}, {1, 400, "Bad Request"}, {1, 403, "Forbidden"},
    {1, 404, "Not Found"},       {1, 416, "Requested Range Not Satisfiable"},
    {1, 503, "Service Unavailable"},
};

// The sizes include the terminator, so an extension has at most 7 characters, the limit
// setHeader_filename tests, and a type at most 25.
struct Extension {
  char ext[8];
  char type[26];
};

// The search starts at row 1 and ends at a fixed 30, so a new row means changing the count here
// and there. Keys are lower case, because the name is lowered before the comparison.
const Extension headerExt[30] = {
    {"", ""},
    {"xhtml", "text/xhtml+xml"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"xml", "text/xml"},
    {"txt", "text/plain"},
    {"c", "text/plain"},
    {"h", "text/plain"},
    {"ini", "text/plain"},
    {"cpp", "text/plain"},
    {"log", "text/plain"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"ico", "image/x-icon"},
    {"avi", "video/avi"},
    {"bin", "application/octet-stream"},
    {"csv", "text/csv"},
    {"jar", "application/java-archive"},
    {"jsonld", "application/ld+json"},
    {"json", "application/json"},
    {"mp3", "audio/mpeg"},
    {"mpeg", "video/mpeg"},
    {"rtf", "application/rtf"},
    {"wav", "audio/wav"},
};

// Bounded appends into a caller's buffer; the text stays terminated.
struct Writer {
  char* buf;
  int size;
  int n = 0;
  Writer(char* b, int s) : buf(b), size(s) {
    if (size > 0) buf[0] = 0;
  }
  int room() const { return size - n; }
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // One byte left is the terminator's, so the buffer is full.
    if (room() <= 1) return;
    va_list args;
    va_start(args, format);
    int w = vsnprintf(buf + n, static_cast<size_t>(room()), format, args);
    va_end(args);
    if (w < 0) return;
    // vsnprintf returns the length it wanted, not what it wrote. With size 10, n 6 and a text of
    // 8, only 3 characters fit, and n becomes 9 and stays on the terminator.
    n = (w >= room()) ? size - 1 : n + w;
  }
};

// Keeps the slash, so a whole path can be passed. Question mark, hash and percent are encoded, or
// a file name holding them would be read as a query, a fragment or an escape: "a b?" becomes
// "a%20b%3F".
std::string encodePath(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The test of c before strchr matters: strchr also finds the terminator, so a zero byte would
    // pass as an allowed character.
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c && strchr("-._~/!$'()*+,;=:@", c));
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Both kinds of quotes are replaced too, so the result also fits inside an attribute value.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Cuts to size - 1 characters and terminates; without a buffer it does nothing.
void copyOut(const std::string& text, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// The order is that of realPathUnder's results 0, 1 and 2, which resolveInsideRoot casts straight
// to this type.
enum class Containment { kInside, kOutside, kMissing };

// Only targets under the real document root may be served.
Containment resolveInsideRoot(const std::string& path, std::string* real) {
  return static_cast<Containment>(realPathUnder(ROOT, path, real));
}

// The requested URL wins; without one it is derived from the path, and "/" stands for no path at
// all.
std::string urlOf(server_struct* s, const char* path) {
  if (s->url[0]) return s->url;
  if (path && path[0] == '.') return path + 1;  // "./x" -> "/x"
  return path ? path : "/";
}

// A descriptor closed with its owner.
struct Fd {
  int fd = -1;
  Fd() = default;
  // A copy would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(-1); }
  // Closes what it held before, so one Fd can be used for several opens in turn.
  void reset(int f) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

// Opens what a request names: a path below the document root, links followed but never
// out of it, or a virtual folder's real path as it stands.
class Opener {
 public:
  explicit Opener(bool isVirtual) : virtual_(isVirtual) {
    // If the root cannot be opened, the descriptor stays at -1 and open answers kMissing for each
    // name.
    if (!virtual_ && ROOT) root_.reset(::open(ROOT, O_PATH | O_DIRECTORY | O_CLOEXEC));
  }

  Containment open(const std::string& name, int flags, Fd* out) {
    flags |= (flags & O_PATH) ? O_CLOEXEC : O_CLOEXEC | O_NOCTTY;  // openat2 refuses more with O_PATH
    if (virtual_) {
      out->reset(::open(name.c_str(), flags));
      return out->fd >= 0 ? Containment::kInside : Containment::kMissing;
    }
    if (root_.fd < 0) return Containment::kMissing;
    // The kernel walks the path and refuses to leave the root: one call in place of a
    // look at every component.
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // With RESOLVE_BENEATH the kernel fails the call when "..", an absolute path or a link would
    // leave the root. RESOLVE_NO_MAGICLINKS refuses the links of /proc that jump straight to an
    // open object.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // openat2 takes no empty path, so the root itself is asked for as ".".
    long f = syscall(SYS_openat2, root_.fd, name.empty() ? "." : name.c_str(), &how, sizeof how);
    if (f >= 0) {
      out->reset(static_cast<int>(f));
      return Containment::kInside;
    }
    // For these errors a second look would find nothing either. The rest, such as EXDEV for
    // leaving the root or ENOSYS for a missing call, go on to the slower check.
    switch (errno) {
      case ENOENT: case ENOTDIR: case EACCES: case ELOOP: case ENAMETOOLONG:
        return Containment::kMissing;
      default:
        break;
    }
    // A link that passes outside the root on its way (or an absolute one), or a kernel
    // without openat2: where the path really leads decides.
    std::string real;
    Containment c = resolveInsideRoot(std::string(ROOT) + "/" + name, &real);
    if (c != Containment::kInside) return c;
    out->reset(::open(real.c_str(), flags));
    return out->fd >= 0 ? Containment::kInside : Containment::kMissing;
  }

  // Opens a regular file for reading, never anything else (opening a FIFO or a device
  // could block or act on it); st gets its status. known: the name was just found to
  // be a regular file.
  bool openRegular(const std::string& name, Fd* out, struct stat* st, bool known = false) {
    if (!known) {
      Fd node;
      // O_PATH only finds the node and does not open it for reading, so a FIFO or a device is
      // recognised without being touched.
      if (open(name, O_PATH, &node) != Containment::kInside || fstat(node.fd, st) != 0 || !S_ISREG(st->st_mode))
        return false;
    }
    // O_NONBLOCK: should the name have become a FIFO meanwhile, the open does not wait.
    return open(name, O_RDONLY | O_NONBLOCK, out) == Containment::kInside && fstat(out->fd, st) == 0 &&
           S_ISREG(st->st_mode);
  }

 private:
  const bool virtual_;
  Fd root_;
};

// A body that fits the buffer behind the header goes out with it in one send. A larger
// one goes from the file to the socket without passing through the buffer, the header
// held back (MSG_MORE) so that it leaves together with the first body bytes. A length
// of 0 reads to the end of the file.
void sendBody(server_struct* s, int fd, char* work, size_t used, long long offset, long long length) {
  if (length > static_cast<long long>(HTTPD_WORK_SIZE - used)) {
    // The body follows only if the header went out.
    if (server_send(s, work, used, MSG_MORE)) server_sendfile(s, fd, offset, length);
    return;
  }
  // A body of known length fits behind the header here, so one round is enough; the loop repeats
  // only for length 0.
  const bool bounded = length > 0;
  for (;;) {
    size_t want = HTTPD_WORK_SIZE - used;
    if (bounded && static_cast<long long>(want) > length) want = static_cast<size_t>(length);
    ssize_t got = want ? pread(fd, work + used, want, static_cast<off_t>(offset)) : 0;
    if (got < 0 && errno == EINTR) continue;
    // A read error is treated like the end of the file, so the header still goes out.
    if (got < 0) got = 0;
    // In the first round this counts the header in front of the data.
    size_t total = used + static_cast<size_t>(got);
    if (total > 0 && !server_send(s, work, total)) return;
    offset += got;
    // Fewer bytes than asked for means the end of the file.
    if (static_cast<size_t>(got) < want || bounded) return;
    // The header has gone out, and later rounds fill the whole buffer.
    used = 0;
  }
}

}  // namespace

// The names are fixed English words, as HTTP wants them whatever the locale. Second 0 gives "Thu,
// 01 Jan 1970 00:00:00 GMT". GETHEAD also compares this exact text with the client's date, so a
// change of form would end the 304 replies.
void httpdate(int64_t seconds, char* out, size_t size) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = static_cast<time_t>(seconds);
  tm g{};
  gmtime_r(&t, &g);
  snprintf(out, size, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[g.tm_wday % 7], g.tm_mday, months[g.tm_mon % 12],
           g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
}

void urlencode_path(const char* text, char* out, size_t size) { copyOut(encodePath(text ? text : ""), out, size); }

// Answers 0 for inside, 1 for outside and 2 when either path does not resolve. real is written
// only with 0.
int realPathUnder(const char* root, const std::string& path, std::string* real) {
  char target[PATH_MAX];
  char base[PATH_MAX];
  if (!realpath(path.c_str(), target)) return 2;
  if (!root || !root[0] || !realpath(root, base)) return 2;
  size_t rl = strlen(base);
  // An equal beginning is not enough: for the root /srv/www, the target /srv/www2/x agrees in all
  // 8 characters but goes on with "2", not with a slash or the end. The root "/" already ends in
  // its slash and is let through by the last test.
  bool inside = !strncmp(target, base, rl) && (target[rl] == 0 || target[rl] == '/' || (rl == 1 && base[0] == '/'));
  if (!inside) return 1;
  *real = target;
  return 0;
}

void html_escape(const char* text, char* out, size_t size) { copyOut(escapeHtml(text ? text : ""), out, size); }

// A line that does not fit is dropped whole, so the header never holds half a line. The caller
// supplies the line break.
void setHeader_generic(server_struct* s, const char* line) {
  size_t have = strlen(s->header);
  size_t add = strlen(line);
  if (have + add < sizeof s->header) memcpy(s->header + have, line, add + 1);
}

// Position i in the list belongs to row i + 1 of headerResp: 404 stands at 8 and selects row 9. An
// unlisted code leaves row 0, which is 501.
void setHeader_respval(server_struct* s, int code) {
  static const int codes[] = {200, 201, 206, 301, 304, 307, 400, 403, 404, 416, 503};
  s->respindex = 0;
  for (int i = 0; i < 11; i++)
    if (codes[i] == code) s->respindex = i + 1;
}

void clearHeader(server_struct* s) {
  s->respindex = 0;
  s->content_type[0] = 0;
  s->header[0] = 0;
  s->operation = nullptr;
}

// "Photo.JPG" is looked up as jpg and gives image/jpeg. Without a known extension content_type
// stays empty, and printHeader then leaves the Content-Type line out.
void setHeader_filename(server_struct* s, const char* name) {
  s->content_type[0] = 0;
  const char* dot = name ? strrchr(name, '.') : nullptr;
  if (!dot || strlen(dot + 1) > 7) return;
  char ext[8];
  size_t i = 0;
  for (; dot[1 + i]; i++) {
    char c = dot[1 + i];
    ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  ext[i] = 0;
  if (!ext[0]) return;
  for (int row = 1; row < 30; row++) {
    if (!strcmp(headerExt[row].ext, ext)) {
      snprintf(s->content_type, sizeof s->content_type, "%s", headerExt[row].type);
      return;
    }
  }
}

int printHeader(server_struct* s, int headonly, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // A row number out of range falls back to 501 instead of reading past the table.
  int index = (s->respindex >= 0 && s->respindex < 12) ? s->respindex : 0;
  const Response& r = headerResp[index];
  time_t now = time(nullptr);

  if (DOLOG) {
    char local[64];
    tm lt{};
    localtime_r(&now, &lt);
    strftime(local, sizeof local, "%a %b %d %I:%M:%S %Y", &lt);
    // The log names the operation if one is set, else the content type.
    const char* op = (s->operation && s->operation[0]) ? s->operation : s->content_type;
    Message("%s : %s %d %s : %s", local, s->label, r.code, r.reason, op);
  }

  Writer w(buffer, size);
  w.add("HTTP/1.1 %d %s\r\n", r.code, r.reason);
  if (s->content_type[0]) w.add("Content-Type: %s\r\n", s->content_type);
  // The collected lines go in whole or not at all, because a cut would leave a broken line in
  // front of the next one.
  if (static_cast<int>(strlen(s->header)) < w.room()) w.add("%s", s->header);
  // Every reply ends its connection; an HTTP/1.1 client must be told, or it writes its
  // next request into the closed connection.
  if (!strstr(s->header, "Connection:")) w.add("Connection: close\r\n");
  if (LISTSERVER) w.add("Server: %s\r\n", HTTPD_SERVER_NAME);
  char date[40];
  httpdate(now, date, sizeof date);
  // The second line break is the blank line that ends the header.
  w.add("Date: %s\r\n\r\n", date);
  if (!r.errorPage) return w.n;

  if (!headonly) {
    w.add("<HTML><HEAD><TITLE>HTTP %d - %s</TITLE></HEAD><BODY><H1>HTTP %d - %s</H1><H3>%s</H3></BODY></HTML>", r.code,
          r.reason, r.code, r.reason, LISTSERVER ? HTTPD_SERVER_NAME : "");
  }
  server_send(s, buffer, static_cast<size_t>(w.n));
  return 0;
}

// Sends something only for codes whose row has errorPage set; for the others printHeader merely
// returns a length, which is dropped here.
void server_error(server_struct* s, int code, int headonly) {
  setHeader_respval(s, code);
  char buffer[HTTPD_HEADER_SIZE + 1024];
  printHeader(s, headonly, buffer, sizeof buffer);
}

void server_busy(server_struct* s) {
  // Clears what an earlier reply left behind, so it must come before the Retry-After line is
  // added.
  clearHeader(s);
  setHeader_generic(s, "Retry-After: 1\r\n");
  server_error(s, 503, 0);
}

void OPTIONS(server_struct* s) {
  s->operation = "OPTIONS";
  s->respindex = 1;
  // The Connection line is part of this block, and printHeader therefore adds none of its own.
  setHeader_generic(s,
                    "Allow: GET,HEAD\r\nPublic: OPTIONS,GET,HEAD\r\nAccess-Control-Allow-Origin: *\r\n"
                    "Access-Control-Allow-Methods: POST, GET, OPTIONS\r\n"
                    "Access-Control-Allow-Headers: X-PINGOTHER, Content-Type\r\nConnection: close\r\n");
  char buffer[HTTPD_HEADER_SIZE + 1024];
  int n = printHeader(s, 1, buffer, sizeof buffer);
  server_send(s, buffer, static_cast<size_t>(n));
}

// Sends the listing piece by piece without a Content-Length; the closing connection marks its end.
// Links are the URL plus the entry's name, so the URL has to end in a slash, which GETHEAD ensures
// by a redirect.
void server_dirlist(server_struct* s, int headonly, char* path) {
  DIR* dir = (NODIRLIST || !path) ? nullptr : opendir(path);
  if (!dir) {
    server_error(s, 404, headonly);
    return;
  }
  std::string url = urlOf(s, nullptr);
  // Used only to pick text/html as the content type.
  setHeader_filename(s, ".html");
  s->respindex = 2;

  std::unique_ptr<char[]> work(new char[HTTPD_WORK_SIZE]);
  int n = printHeader(s, headonly, work.get(), HTTPD_WORK_SIZE);
  std::string page(work.get(), static_cast<size_t>(n));
  if (!headonly) {
    std::string title = escapeHtml(url);
    page += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<HTML><HEAD><TITLE>Index of " + title +
            "</TITLE></HEAD><BODY><H1>Index of " + title + "</H1><PRE><HR>\n";
  }
  bool ok = server_send(s, page.data(), page.size());
  if (headonly || !ok) {
    closedir(dir);
    return;
  }

  const bool atRoot = url == "/";
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (!strcmp(name, ".")) continue;
    if (atRoot && name[0] == '.') continue;  // also hides ".." at the root
    std::string link, suffix;
    if (!strcmp(name, "..")) {
      // A URL of fewer than three characters gets no parent row; "/a/" is the shortest that does.
      if (url.size() + 1 < 4) continue;
      std::string parent = url;
      // The last slash is removed so that the search finds the one before it: "/a/b/" becomes
      // "/a/b", and the link is "/a/".
      if (!parent.empty() && parent.back() == '/') parent.pop_back();
      size_t slash = parent.rfind('/');
      link = (slash == std::string::npos) ? "/" : parent.substr(0, slash + 1);
      suffix = "/";
    } else {
      link = url + name;
      struct stat st;
      std::string entry = std::string(path) + "/" + name;
      // stat follows links, so a link to a folder counts as a folder. An entry whose status cannot
      // be read is listed like a file.
      if (stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && link.back() != '/') {
        link += '/';
        suffix = "/";
      }
    }
    std::string row = "<A href=\"" + encodePath(link) + "\">" + escapeHtml(name) + suffix + "</A>\n";
    // A failed send means nobody is reading, so the rest of the folder is skipped.
    if (!server_send(s, row.data(), row.size())) {
      closedir(dir);
      return;
    }
  }
  closedir(dir);

  char end[256];
  if (LISTSERVER)
    snprintf(end, sizeof end, "</PRE><HR><ADDRESS>%s Server Port %d</ADDRESS></BODY></HTML>", HTTPD_SERVER_NAME, PORT);
  else
    snprintf(end, sizeof end, "</PRE><HR></BODY></HTML>");
  server_send(s, end, strlen(end));
}

namespace {

// Client's conditions from the remaining request header lines.
struct Conditions {
  bool modifiedSince = false;
  char since[2029] = "";
  int rangeCount = 0;
  long long first = 0;
  long long last = 0;  // 0 = to the end
};

enum class HeadResult { kOk, kTimedOut, kBad };

// Reads up to the blank line. The flags are tested before n, because a timeout or an overlong line
// must not pass for a normal end.
HeadResult readConditions(server_struct* s, Conditions* c) {
  char line[HTTPD_LINE_SIZE];
  for (int lines = 0;; lines++) {
    int n = server_readln(s, line, sizeof line);
    if (s->timed_out) return HeadResult::kTimedOut;
    if (s->overflow) return HeadResult::kBad;
    if (n <= 0) return HeadResult::kOk;  // end of the head, closed, or a receive error
    if (lines >= HTTPD_MAX_HEADER_LINES) return HeadResult::kBad;
    if (!strncmp(line, "If-Modified-Since: ", 19)) {
      c->modifiedSince = true;
      snprintf(c->since, sizeof c->since, "%s", line + 19);
    } else if (!strncmp(line, "Range: ", 7)) {
      const char* bytes = strstr(line, "bytes=");
      if (!bytes) continue;
      char* end = nullptr;
      // "bytes=100-199" gives first 100 and last 199. "bytes=500-" has no digits after the dash,
      // so last stays 0 and means the end of the file.
      long long v = strtoll(bytes + 6, &end, 10);
      if (end != bytes + 6) c->first = v;
      c->last = 0;
      if (const char* dash = strchr(bytes, '-')) {
        v = strtoll(dash + 1, &end, 10);
        if (end != dash + 1) c->last = v;
      }
      c->rangeCount++;
    } else if (!strncmp(line, "If-Range: ", 10)) {
      // Range adds 1 and If-Range adds 2, so one number tells the cases apart: 1 is a range alone,
      // 2 an If-Range alone, 3 both.
      c->rangeCount += 2;
    }
  }
}

}  // namespace

// A path outside the virtual folders must start with "./", since its first two characters are cut
// off. isHead keeps what the client asked for, while headonly may be switched on later for a 304.
void GETHEAD(server_struct* s, int headonly, char* pathArg) {
  const int isHead = headonly;
  std::string path = pathArg ? pathArg : "./";
  std::string url = urlOf(s, pathArg);
  std::string name;  // below the document root, or a virtual folder's real path
  if (s->virtual_path) {
    name = path;
  } else {
    if (path == "./")
      path = "./index.html";
    else if (path == "./index.htm")
      path = "./index.html";
    if (!ROOT) {  // no document root: only virtual folders are served
      server_error(s, 404, isHead);
      return;
    }
    name = path.substr(2);
  }

  Opener opener(s->virtual_path != 0);
  struct stat st;
  Containment found;
  {
    // Only a look at the target, closed again at the end of this block; the file is opened for
    // reading further down.
    Fd node;
    found = opener.open(name, O_PATH, &node);
    if (found == Containment::kInside && fstat(node.fd, &st) != 0) found = Containment::kMissing;
  }
  if (found != Containment::kInside) {
    server_error(s, found == Containment::kOutside ? 403 : 404, isHead);
    return;
  }
  // Only files and folders: a FIFO or a device would block the worker or leak data.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    server_error(s, 403, isHead);
    return;
  }

  Fd file;
  std::string served = name;
  if (S_ISDIR(st.st_mode)) {
    // Without the closing slash a browser would resolve relative links against the parent folder,
    // so it is sent to the proper address first.
    if (url.empty() || url.back() != '/') {
      std::string location = "Location: " + encodePath(url + "/") + "\r\n";
      setHeader_generic(s, location.c_str());
      server_error(s, 301, isHead);
      return;
    }
    std::string doc = name + "/" + (DEFAULTFILE ? DEFAULTFILE : "index.html");
    // On success st is replaced by the document's status, so size and date below are the
    // document's and not the folder's.
    if (!opener.openRegular(doc, &file, &st)) {
      std::string real = name;
      // The listing opens the folder by name, so the name is first resolved to a real path under
      // the root. A virtual folder already has one.
      if (!s->virtual_path && resolveInsideRoot(std::string(ROOT) + "/" + name, &real) != Containment::kInside) {
        server_error(s, 404, isHead);
        return;
      }
      server_dirlist(s, isHead, &real[0]);
      return;
    }
    // The content type must come from the document, because the folder's name has no fitting
    // extension.
    served = doc;
  } else if (!opener.openRegular(name, &file, &st, true)) {
    server_error(s, 404, isHead);  // cannot be read
    return;
  }

  Conditions c;
  HeadResult head = readConditions(s, &c);
  if (head == HeadResult::kTimedOut) return;  // closed without an answer
  if (head == HeadResult::kBad) {
    server_error(s, 400, isHead);
    return;
  }
  // If-Range has no meaning without a Range line and is ignored.
  if (c.rangeCount == 2) c.rangeCount = 0;

  setHeader_filename(s, served.c_str());
  s->respindex = 1;

  char lastModified[64] = "";
  char date[40];
  httpdate(st.st_mtime, date, sizeof date);
  snprintf(lastModified, sizeof lastModified, "Last-Modified: %s\r\n", date);
  // Compared as text, not as a time: any other date, even a later one, gets the file. Only the
  // date's length is compared, so additions behind it do no harm.
  if (c.modifiedSince && !strncmp(c.since, date, strlen(date))) {
    s->respindex = 5;  // 304
    headonly = 1;
  }

  long long size = st.st_size > 0 ? st.st_size : 0;

  bool useRange = false;
  long long first = 0, last = 0;
  if (c.rangeCount) {
    s->respindex = 1;
    headonly = isHead;  // a range overrides a 304, but HEAD never gets a body
    // A last of 0 means an open end and is exempt from the order test.
    if (c.first < 0 || (c.last != 0 && c.last < c.first)) {
      s->respindex = 10;
    } else if (size == 0 || c.modifiedSince) {
      if (c.rangeCount == 1 && (c.modifiedSince || size != 0)) s->respindex = 10;
      // otherwise the whole file with 200: a part of it must never travel as a 200
    } else if (c.first < size && c.last < size) {
      // With 1000 bytes, 100-199 sends 100 bytes from offset 100, and 500- sends the last 500.
      s->respindex = 3;
      useRange = true;
      first = c.first;
      last = c.last;
    } else if (c.rangeCount == 1) {
      // With an If-Range (count 3) the row stays at 200 and the whole file is sent.
      s->respindex = 10;
    }
  }

  char contentRange[96] = "";
  if (size > 0)
    snprintf(contentRange, sizeof contentRange, "Content-Range: bytes %lld-%lld/%lld\r\n", first,
             last ? last : size - 1, size);
  long long length = size;
  // Both ends belong to the range, hence the added 1.
  if (useRange)
    length = last ? last - first + 1 : size - first;
  char contentLength[64] = "";
  if (length > 0) snprintf(contentLength, sizeof contentLength, "Content-Length: %lld\r\n", length);

  // Answered before the file's header lines are added, or the error page would carry the file's
  // length.
  if (s->respindex == 10) {
    server_error(s, 416, isHead);
    return;
  }
  setHeader_generic(s, lastModified);
  setHeader_generic(s, contentRange);
  setHeader_generic(s, contentLength);

  char work[HTTPD_WORK_SIZE];
  // The rows left here have no error page, so n is the header's length and the body is placed
  // behind it.
  int n = printHeader(s, headonly, work, HTTPD_WORK_SIZE);
  if (headonly) {
    server_send(s, work, static_cast<size_t>(n));
    return;
  }
  // first is 0 without a range. An empty file passes length 0, which makes sendBody read until the
  // end.
  sendBody(s, file.fd, work, static_cast<size_t>(n), first, length);
}
