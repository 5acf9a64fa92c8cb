// The server over real sockets on 127.0.0.1, against a document root made per test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpclient.h"
#include "httpd_testing.h"
#include "httpserver.h"
#include "testsupport.h"

namespace {

using namespace httpdtest;
using orlivex::test::makeTempDir;
using orlivex::test::writeFile;
using Clock = std::chrono::steady_clock;

// The letters repeat every 26 bytes, so a body cut at a wrong offset differs from the expected one
// unless it is off by a multiple of 26. Byte 500 is 'g', as 500 % 26 is 6.
std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

const std::string kA = pattern(1000);
const std::string kBig = pattern(200000);

void parseOptions(std::vector<std::string> words) {
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  getconfig(static_cast<int>(args.size()), args.data());
}

// Polls every 5 ms and returns as soon as the condition holds, so the long default limit costs
// time only in a failing test. The condition is tried before the clock, at least once.
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Header lines that a HEAD and a GET reply share (all but the date).
std::vector<std::string> withoutDate(const Reply& r) {
  // The order of the lines is kept, so comparing two results compares the order too. The date is
  // left out because the second may change between two requests.
  std::vector<std::string> out;
  for (const auto& h : r.headers)
    if (h.compare(0, 5, "Date:") != 0) out.push_back(h);
  return out;
}

// SetUp fills the document root and resets the globals but starts nothing, so a test can add its
// own files, hooks or timeout before start(), which reads the options. TearDown stops a server
// that is still running; a test calls stop() itself to check the stop or to start again.
class ServerTest : public ::testing::Test {
 protected:
  std::string base, root;
  // Handed to the listener by address; clearing it asks the server to end. It is a plain integer
  // shared between threads, which is why stop() writes it with an atomic store.
  uint32_t run = 1;
  std::thread thread;
  // -99 means that listener() has not returned yet; a return gives 0 after a stop or -1 when it
  // cannot start.
  std::atomic<int> result{-99};
  int port = 0;

  void SetUp() override {
    defaultconfig();
    httpdTestSetReceiveTimeout(3000);
    g_pfnHttpdRequest = nullptr;
    g_pfnCheckVirtual = nullptr;
    base = makeTempDir("srv");
    root = base + "/root";
    mkdir(root.c_str(), 0755);
    for (const char* d : {"/sub", "/list", "/list/inner", "/sp ace\"", "/nodefault"}) mkdir((root + d).c_str(), 0755);
    // The words "secret outside" stand in both files beyond the root, and the traversal test
    // searches replies for them.
    writeFile(base + "/secret.txt", "secret outside the root");
    writeFile(root + "/index.html", "<html>home</html>");
    writeFile(root + "/a.txt", kA);
    writeFile(root + "/big.bin", kBig);
    writeFile(root + "/empty.txt", "");
    writeFile(root + "/NOTES.TXT", "notes");
    writeFile(root + "/a..b.txt", "two dots inside");
    writeFile(root + "/sub/index.html", "<html>sub</html>");
    writeFile(root + "/list/b.json", "{}");
    writeFile(root + "/list/c d.txt", "c");
    writeFile(root + "/list/<b>&\"x'.txt", "x");
    writeFile(root + "/list/.hidden", "h");
    writeFile(root + "/nodefault/.keep", "");
    // Links inside the root that lead out of it, to a file and to a folder. A request for them
    // holds no "..", so they must be caught by where they lead.
    symlink((base + "/secret.txt").c_str(), (root + "/out").c_str());
    symlink(base.c_str(), (root + "/outdir").c_str());
    // A sibling whose name begins with the root's: a bare prefix test would let it in.
    mkdir((base + "/rootx").c_str(), 0755);
    writeFile(base + "/rootx/secret.txt", "secret outside the root, in a sibling");
    symlink("../rootx", (root + "/sib").c_str());
    // A blocking open of a pipe for reading waits for a writer, and none ever comes here, so a
    // worker that opened it that way would hang.
    mkfifo((root + "/pipe").c_str(), 0644);
  }

  void start(std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"-r", root});
    parseOptions(options);
    run = 1;
    // Port 0 lets the system pick a free port, so tests do not collide; PORT keeps its configured
    // value. The real number is read back below.
    thread = std::thread([this] { result = listener(const_cast<char*>("127.0.0.1"), 0, &run); });
    // Also ends when the listener has already returned, so a failed start is reported at once and
    // not after the full minute.
    ASSERT_TRUE(waitFor([this] { return httpdTestListeningPort() != 0 || result != -99; }));
    port = httpdTestListeningPort();
    ASSERT_NE(port, 0);
  }

  int stop() {
    // The flag is cleared first and the thread joined next, since the result is final only once
    // the thread has ended. After the join the thread is no longer joinable, so TearDown does not
    // stop it twice.
    __atomic_store_n(&run, 0, __ATOMIC_RELEASE);
    thread.join();
    return result;
  }

  void TearDown() override {
    if (thread.joinable()) {
      EXPECT_EQ(stop(), 0);
    }
    EXPECT_EQ(httpdTestWorkersAlive(), 0);
    // Cleared after the server has ended, since a worker could still be calling a hook before
    // that.
    g_pfnHttpdRequest = nullptr;
    g_pfnCheckVirtual = nullptr;
  }
};

class Served : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    start();
  }
};

TEST_F(Served, RootServesIndexWithFullHeader) {
  // No index.htm exists in the root, yet asking for it gives the same page as the folder itself.
  // The page has 17 bytes, so the range reads 0-16/17; Content-Range is sent with a plain 200 as
  // well.
  for (const char* target : {"/", "/index.htm", "/index.html"}) {
    Reply r = get(port, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, "<html>home</html>") << target;
    EXPECT_EQ(r.header("Content-Type"), "text/html");
    EXPECT_EQ(r.header("Content-Length"), "17");
    EXPECT_EQ(r.header("Content-Range"), "bytes 0-16/17");
    EXPECT_EQ(r.header("Server"), "QuorvelWebServer");
    EXPECT_TRUE(r.hasHeader("Last-Modified"));
    EXPECT_NE(r.header("Date").find(" GMT"), std::string::npos);
  }
}

TEST_F(Served, FilesAndTheirTypes) {
  struct Case {
    const char* target;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"/a.txt", "text/plain", kA},
      {"/a.txt?x=1&y=%20", "text/plain", kA},
      {"/NOTES.TXT", "text/plain", "notes"},
      {"/list/b.json", "application/json", "{}"},
      {"/list/c%20d.txt", "text/plain", "c"},
      {"/a..b.txt", "text/plain", "two dots inside"},
      {"/big.bin", "application/octet-stream", kBig},
  };
  for (const auto& c : cases) {
    Reply r = get(port, c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
    EXPECT_TRUE(r.body == c.body) << c.target << " got " << r.body.size() << " bytes";
  }
  Reply plain = get(port, "/a.txt");
  EXPECT_EQ(plain.header("Content-Range"), "bytes 0-999/1000");
}

TEST_F(Served, EmptyFileHasNoLengthOrRange) {
  Reply r = get(port, "/empty.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  // Without a length the client learns from the closing connection that the body is over.
  EXPECT_FALSE(r.hasHeader("Content-Length"));
  EXPECT_FALSE(r.hasHeader("Content-Range"));
}

TEST_F(Served, FoldersRedirectServeDefaultOrList) {
  Reply moved = get(port, "/sub");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.header("Location"), "/sub/");
  EXPECT_NE(moved.body.find("HTTP 301 - Moved Permanently"), std::string::npos);

  // The Location value is re-encoded from the decoded path.
  Reply quoted = get(port, "/sp%20ace%22");
  EXPECT_EQ(quoted.status, 301);
  EXPECT_EQ(quoted.header("Location"), "/sp%20ace%22/");

  Reply sub = get(port, "/sub/");
  EXPECT_EQ(sub.status, 200);
  EXPECT_EQ(sub.body, "<html>sub</html>");

  Reply list = get(port, "/list/");
  // A generated listing has status 201, which sets it apart from a default document, sent with
  // 200.
  EXPECT_EQ(list.status, 201);
  EXPECT_EQ(list.header("Content-Type"), "text/html");
  const std::string& b = list.body;
  EXPECT_EQ(b.find("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<HTML><HEAD><TITLE>Index of /list/</TITLE>"
                   "</HEAD><BODY><H1>Index of /list/</H1><PRE><HR>\n"),
            0u);
  EXPECT_NE(b.find("<A href=\"/list/b.json\">b.json</A>\n"), std::string::npos);
  EXPECT_NE(b.find("<A href=\"/list/c%20d.txt\">c d.txt</A>\n"), std::string::npos);
  EXPECT_NE(b.find("<A href=\"/list/inner/\">inner/</A>\n"), std::string::npos);
  EXPECT_NE(b.find("<A href=\"/\">../</A>\n"), std::string::npos);
  EXPECT_NE(b.find("<A href=\"/list/.hidden\">.hidden</A>\n"), std::string::npos);
  // The same name is encoded twice in different ways: percent codes in the link, HTML entities in
  // the shown text. The apostrophe may stay in the link because the attribute stands in double
  // quotes.
  EXPECT_NE(b.find("<A href=\"/list/%3Cb%3E%26%22x'.txt\">&lt;b&gt;&amp;&quot;x&#39;.txt</A>\n"), std::string::npos);
  EXPECT_EQ(b.find("<b>"), std::string::npos);
  // Port 80 is the configured PORT, not the port in use, since start() passes 0 to the listener.
  EXPECT_NE(b.find("</PRE><HR><ADDRESS>QuorvelWebServer Server Port 80</ADDRESS></BODY></HTML>"), std::string::npos);

  Reply inner = get(port, "/list/inner/");
  EXPECT_NE(inner.body.find("<A href=\"/list/\">../</A>"), std::string::npos);
}

TEST_F(ServerTest, ListingTitleIsEscaped) {
  std::string odd = root + "/<i>&";
  mkdir(odd.c_str(), 0755);
  start();
  Reply r = get(port, "/%3Ci%3E&/");
  EXPECT_EQ(r.status, 201);
  EXPECT_NE(r.body.find("<TITLE>Index of /&lt;i&gt;&amp;/</TITLE>"), std::string::npos);
  EXPECT_EQ(r.body.find("<i>"), std::string::npos);
}

TEST_F(ServerTest, NoDirListAnswers404) {
  start({"--nodirlist"});
  Reply r = get(port, "/list/");
  EXPECT_EQ(r.status, 404);
  EXPECT_NE(r.body.find("<H1>HTTP 404 - Not Found</H1><H3>"), std::string::npos) << r.body;
  EXPECT_EQ(get(port, "/sub/").status, 200);  // default documents still served
}

TEST_F(ServerTest, NoNameLeavesTheServerNameOut) {
  start({"--noname"});
  Reply r = get(port, "/missing");
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.hasHeader("Server"));
  // Error pages and listings carry the name as well, so --noname has to empty it there and not
  // just drop the header.
  EXPECT_NE(r.body.find("<H3></H3>"), std::string::npos);
  Reply list = get(port, "/list/");
  EXPECT_NE(list.body.find("</PRE><HR></BODY></HTML>"), std::string::npos);
}

TEST_F(ServerTest, DefaultDocumentOption) {
  writeFile(root + "/nodefault/start.htm", "start");
  start({"-d", "start.htm"});
  Reply r = get(port, "/nodefault/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "start");
}

TEST_F(Served, ConditionalGet) {
  Reply first = get(port, "/a.txt");
  std::string lastModified = first.header("Last-Modified");
  ASSERT_FALSE(lastModified.empty());
  // The date is sent back exactly as the server gave it, which counts as unchanged. The 1970 date
  // below is older than the file, so the whole file is sent.
  Reply same = get(port, "/a.txt", "If-Modified-Since: " + lastModified + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
  Reply other = get(port, "/a.txt", "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n");
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, kA);
}

TEST_F(Served, Ranges) {
  struct Case {
    const char* headers;
    int status;
    const char* contentRange;  // "" = none
    std::string body;          // for 416: a text the error page holds
  };
  const std::string ims = "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n";
  // Both offsets count from 0 and are included, so 0-99 is 100 bytes. An end of 1000 is past the
  // last byte, 999, and is refused, not shortened; a reversed pair and a suffix such as -100 are
  // refused too. Two Range lines, an unknown unit, or a bad range beside If-Range give the whole
  // file.
  const Case cases[] = {
      {"Range: bytes=0-99\r\n", 206, "bytes 0-99/1000", kA.substr(0, 100)},
      {"Range: bytes=500-\r\n", 206, "bytes 500-999/1000", kA.substr(500)},
      {"Range: bytes=999-999\r\n", 206, "bytes 999-999/1000", kA.substr(999)},
      {"Range: bytes=0-99\r\nIf-Range: x\r\n", 206, "bytes 0-99/1000", kA.substr(0, 100)},
      {"Range: bytes=2000-\r\n", 416, "", "HTTP 416"},
      {"Range: bytes=0-1000\r\n", 416, "", "HTTP 416"},
      {"Range: bytes=500-100\r\n", 416, "", "HTTP 416"},
      {"Range: bytes=-100\r\n", 416, "", "HTTP 416"},
      {"Range: bytes=0-99\r\nRange: bytes=0-9\r\n", 200, "bytes 0-999/1000", kA},
      {"If-Range: x\r\n", 200, "bytes 0-999/1000", kA},
      {"Range: bytes=2000-\r\nIf-Range: x\r\n", 200, "bytes 0-999/1000", kA},
      {"Range: items=1-2\r\n", 200, "bytes 0-999/1000", kA},
  };
  for (const auto& c : cases) {
    Reply r = get(port, "/a.txt", c.headers);
    EXPECT_EQ(r.status, c.status) << c.headers;
    EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.headers;
    if (c.status == 416) {
      EXPECT_NE(r.body.find(c.body), std::string::npos) << c.headers;
      EXPECT_EQ(r.header("Content-Type"), "text/plain");
    } else {
      EXPECT_EQ(r.body, c.body) << c.headers;
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size())) << c.headers;
    }
  }
  // With a date condition a single range is refused; beside an If-Range the whole
  // file goes out as a 200, never a part of it.
  EXPECT_EQ(get(port, "/a.txt", ims + "Range: bytes=0-99\r\n").status, 416);
  Reply whole = get(port, "/a.txt", ims + "Range: bytes=0-99\r\nIf-Range: x\r\n");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, kA);
}

TEST_F(Served, RangesOnAnEmptyFile) {
  // An empty file has no byte 0, yet the range is passed over and the reply is a 200. With a date
  // condition beside it the answer is 416, as for a.txt above.
  Reply r = get(port, "/empty.txt", "Range: bytes=0-99\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(r.hasHeader("Content-Length"));
  EXPECT_EQ(get(port, "/empty.txt", "If-Modified-Since: x\r\nRange: bytes=0-\r\n").status, 416);
}

TEST_F(Served, HeadEqualsGetWithoutBody) {
  // The list reaches a file, a default page, a listing, a redirect and several errors, so both
  // methods must take the same decisions up to the body.
  for (const char* target : {"/a.txt", "/", "/list/", "/sub", "/missing", "/empty.txt", "/../x", "/a%00"}) {
    Reply g = get(port, target);
    Reply h = get(port, target, "", "HEAD");
    EXPECT_EQ(h.status, g.status) << target;
    EXPECT_EQ(withoutDate(h), withoutDate(g)) << target;
    EXPECT_TRUE(h.body.empty()) << target;
  }
  for (const char* range : {"Range: bytes=0-99\r\n", "Range: bytes=0-99\r\nIf-Range: x\r\n"}) {
    Reply h = get(port, "/a.txt", range, "HEAD");
    EXPECT_EQ(h.status, 206);
    EXPECT_EQ(h.header("Content-Length"), "100");
    EXPECT_TRUE(h.body.empty());
  }
}

TEST_F(Served, OptionsAnswersWithoutBody) {
  std::string raw = roundTrip(port, "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n");
  Reply r = parse(raw);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Allow"), "GET,HEAD");
  EXPECT_EQ(r.header("Public"), "OPTIONS,GET,HEAD");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "POST, GET, OPTIONS");
  EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "X-PINGOTHER, Content-Type");
  EXPECT_EQ(r.header("Connection"), "close");
  EXPECT_FALSE(r.hasHeader("Content-Type"));
  EXPECT_TRUE(r.body.empty());
}

TEST_F(Served, TraversalNeverLeavesTheRoot) {
  struct Case {
    const char* target;
    int status;
  };
  // ".." is refused as a path step after one round of decoding, with either slash, even in
  // /sub/.., which would stay inside the root. %252e decodes once to the text %2e, an ordinary
  // name that does not exist, hence 404. The links and the pipe hold no ".." and are refused for
  // what they lead to or are.
  const Case cases[] = {
      {"/../secret.txt", 403},
      {"/sub/../../secret.txt", 403},
      {"/..\\secret.txt", 403},
      {"/..", 403},
      {"..", 403},
      {"/sub/..", 403},
      {"/%2e%2e/secret.txt", 403},
      {"/%2E%2E%2Fsecret.txt", 403},
      {"/sub%2F..%2F..%2Fsecret.txt", 403},
      {"/%2e%2e%5csecret.txt", 403},
      {"/%252e%252e/secret.txt", 404},
      {"/%252e%252e%252fsecret.txt", 404},
      {"/out", 403},
      {"/outdir/secret.txt", 403},
      {"/outdir/", 403},
      {"/sib/secret.txt", 403},
      {"/pipe", 403},
  };
  for (const auto& c : cases) {
    std::string raw = roundTrip(port, std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n");
    Reply r = parse(raw);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(raw.find("secret outside"), std::string::npos) << c.target;
    EXPECT_EQ(parse(roundTrip(port, std::string("HEAD ") + c.target + " HTTP/1.1\r\n\r\n")).status, c.status)
        << c.target;
  }
}

TEST_F(Served, ControlBytesAnswer400) {
  // The check has to follow decoding: %0d%0a turns into a line break, which would start a header
  // of its own if it were copied into Location. The literal is split after \x01 because the b
  // would otherwise be read as a hex digit of the same escape.
  for (const char* target : {"/a%00.txt", "/a.txt%00", "/a.txt%0d%0aX-Injected:%20yes", "/sub%0a", "/x%7f", "/a%09b",
                             "/a\x01" "b", "/sub%0d%0aX-Injected:%20yes"}) {
    Reply r = get(port, target);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_FALSE(r.hasHeader("X-Injected")) << target;
    EXPECT_FALSE(r.hasHeader("Location")) << target;
  }
}

TEST_F(Served, MalformedRequestLines) {
  // These three have a known method but no path: nothing, nothing before the version, or just a
  // query.
  EXPECT_EQ(parse(roundTrip(port, "GET \r\n\r\n")).status, 400);
  EXPECT_EQ(parse(roundTrip(port, "GET  HTTP/1.1\r\n\r\n")).status, 400);
  EXPECT_EQ(parse(roundTrip(port, "GET ?a=b HTTP/1.1\r\n\r\n")).status, 400);
  // Unlike the requests above, these get no reply at all: other methods, a lower-case get, and
  // lines too short to name one.
  for (const char* line : {"PUT /a.txt HTTP/1.1\r\n\r\n", "get /a.txt HTTP/1.1\r\n\r\n", "GE\r\n", "\r\n",
                           "DELETE /a.txt HTTP/1.1\r\n\r\n", ""}) {
    int s = connectTo(port);
    ASSERT_GE(s, 0);
    sendAll(s, line);
    shutdown(s, SHUT_WR);
    bool closed = false;
    EXPECT_EQ(readAll(s, &closed), "") << line;
    EXPECT_TRUE(closed) << line;
    close(s);
  }
}

// A request line without a version (HTTP/0.9 form) is answered 400 at once, not left
// waiting for header lines that never come.
TEST_F(ServerTest, VersionlessRequestLineIsAnswered400AtOnce) {
  // The server would wait 60 s and the client gives up after 30 s, so an answer can arrive only if
  // the server does not wait for header lines.
  httpdTestSetReceiveTimeout(60000);
  start();
  struct Case {
    const char* line;
    bool page;
  } cases[] = {
      {"GET /a.txt\r\n", true},
      {"GET /status\n", true},
      {"POST /a.txt\r\n", true},
      {"HEAD /a.txt\r\n", false},
  };
  for (const Case& c : cases) {
    int s = connectTo(port, 30000);  // well before the server's own deadline
    ASSERT_GE(s, 0);
    sendAll(s, c.line);  // and the connection stays open
    bool closed = false;
    Reply r = parse(readAll(s, &closed));
    close(s);
    EXPECT_TRUE(closed) << c.line;
    EXPECT_EQ(r.status, 400) << c.line;
    EXPECT_EQ(r.body.empty(), !c.page) << c.line;
  }
}

TEST_F(Served, PostServesTheFileAndIgnoresTheBody) {
  Reply r = parse(roundTrip(port, "POST /a.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, kA);
}

TEST_F(Served, RequestHeadLimits) {
  std::string lines;
  for (int i = 1; i < HTTPD_MAX_HEADER_LINES; i++) lines += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(get(port, "/a.txt", lines).status, 200);  // with the Host line: the most allowed
  EXPECT_EQ(get(port, "/a.txt", lines + "X-last: v\r\n").status, 400);
  EXPECT_EQ(get(port, "/a.txt", "X-big: " + std::string(HTTPD_MAX_HEAD_BYTES, 'b') + "\r\n").status, 400);
  EXPECT_EQ(get(port, "/" + std::string(3000, 'p')).status, 400);
  // A long header line below the cap is read past, not refused.
  EXPECT_EQ(get(port, "/a.txt", "Cookie: " + std::string(5000, 'c') + "\r\n").status, 200);
}

// ---- module hooks ----------------------------------------------------------------

std::mutex g_hookMutex;
// Filled by worker threads, so it is read and written under g_hookMutex once the hook is
// installed.
std::vector<std::string> g_hookSeen;
std::atomic<int> g_hookAnswer{0};

// Returning 0 declines, and the file server answers; 1 says that the hook has already sent the
// whole reply itself.
int recordingHook(server_struct* s) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hookSeen.emplace_back(s->buffer);
  if (g_hookAnswer) {
    static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length:11\r\n\r\nfrom module";
    server_send(s, reply, sizeof reply - 1);
  }
  return g_hookAnswer;
}

std::string g_virtualBase;

int virtualHook(char* path) {
  if (strncmp(path, "/virt/", 6) != 0) return 0;
  // Built in a string of its own first, because path is both the source and the target and
  // snprintf must not read from the buffer it writes. "/virt/v.txt" becomes the base, a slash and
  // "v.txt".
  std::string mapped = g_virtualBase + "/" + (path + 6);
  snprintf(path, HTTPD_PATH_SIZE, "%s", mapped.c_str());
  return 1;
}

TEST_F(Served, ModuleReplyPathSeesGetAndPostOnly) {
  // No lock is taken: the hook is not installed yet, so no worker writes to the list.
  g_hookSeen.clear();
  g_hookAnswer = 0;
  g_pfnHttpdRequest = recordingHook;
  EXPECT_EQ(get(port, "/a.txt", "X-Tag: 1\r\n").body, kA);  // declined: the file server answers
  EXPECT_EQ(get(port, "/a.txt", "", "HEAD").status, 200);
  EXPECT_EQ(parse(roundTrip(port, "POST /a.txt HTTP/1.1\r\n\r\n")).status, 200);
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Three requests were sent but two seen: HEAD goes past the hook.
    ASSERT_EQ(g_hookSeen.size(), 2u);
    // rfind with position 0 tests for a prefix. The hook is given the raw request with its header
    // lines, not just the first line.
    EXPECT_EQ(g_hookSeen[0].rfind("GET /a.txt HTTP/1.1\r\nHost: localhost\r\nX-Tag: 1\r\n", 0), 0u);
    EXPECT_EQ(g_hookSeen[1].rfind("POST /a.txt", 0), 0u);
  }
  g_hookAnswer = 1;
  Reply r = get(port, "/a.txt");
  EXPECT_EQ(r.body, "from module");
  g_hookAnswer = 0;
}

TEST_F(Served, VirtualFoldersForGetOnly) {
  g_virtualBase = base + "/vdir";
  mkdir(g_virtualBase.c_str(), 0755);
  writeFile(g_virtualBase + "/v.txt", "virtual");
  g_pfnCheckVirtual = virtualHook;
  Reply r = get(port, "/virt/v.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "virtual");
  // HEAD does not ask the hook, so the path is looked up in the root, where no /virt exists.
  EXPECT_EQ(get(port, "/virt/v.txt", "", "HEAD").status, 404);
  Reply list = get(port, "/virt/");
  EXPECT_EQ(list.status, 201);
  // Links keep the path of the request; the folder on disk behind it does not show.
  EXPECT_NE(list.body.find("<A href=\"/virt/v.txt\">v.txt</A>"), std::string::npos);
  EXPECT_EQ(get(port, "/virt/../secret.txt").status, 403);  // the ".." gate comes first
}

// ---- listener, pool and stop ----------------------------------------------------

TEST_F(ServerTest, PortBelow1000FallsBackToPortPlus1000) {
  int held = -1, chosen = 0;
  // Looks for a port from 999 down to 901 that can be held here while the one 1000 above it is
  // free. The first stays open to make the listener's bind fail; the second is only tried and
  // closed again.
  for (int p = 999; p > 900 && chosen == 0; p--) {
    held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(p));
    if (bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(held, 1) != 0) {
      close(held);
      continue;
    }
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    a.sin_port = htons(static_cast<uint16_t>(p + 1000));
    bool freeAbove = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(probe);
    if (freeAbove)
      chosen = p;
    else
      close(held);
  }
  // Ports below 1024 often need special rights, so without them the test is skipped, not failed.
  if (chosen == 0) GTEST_SKIP() << "no port below 1000 could be held here";

  parseOptions({"-r", root});
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  thread = std::thread([&] {
    result = listener(const_cast<char*>("127.0.0.1"), static_cast<unsigned short>(chosen), &run);
  });
  bool up = waitFor([] { return httpdTestListeningPort() != 0; });
  // Both captures are ended before the assertion, so the output is not left redirected when it
  // fails.
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(up);
  EXPECT_EQ(httpdTestListeningPort(), chosen + 1000);
  // 98 is EADDRINUSE on Linux.
  EXPECT_NE(err.find("bind() failed: port error 98\n"), std::string::npos) << err;
  EXPECT_NE(out.find("--- qelHttpd2 Listening on port " + std::to_string(chosen + 1000) + " ---"), std::string::npos);
  EXPECT_EQ(get(chosen + 1000, "/a.txt").body, kA);
  close(held);
}

TEST_F(ServerTest, PortFrom1000UpThatIsTakenFails) {
  int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(held, 1), 0);
  socklen_t len = sizeof a;
  getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
  unsigned short taken = ntohs(a.sin_port);

  testing::internal::CaptureStderr();
  // Called on the test's own thread: a start that fails returns at once, so no stop is needed.
  int rc = listener(const_cast<char*>("127.0.0.1"), taken, &run);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, -1);
  EXPECT_NE(err.find("Critical: HTTPD: bind() failed with error 98 and 127.0.0.1"), std::string::npos) << err;
  EXPECT_EQ(err.find("port error"), std::string::npos);
  EXPECT_EQ(listener(const_cast<char*>("not-an-address"), 0, &run), -1);
  close(held);
}

TEST_F(ServerTest, ThirtyTwoWorkers) {
  start({"--threads", "32"});
  EXPECT_TRUE(waitFor([] { return httpdTestWorkersAlive() == 32; }));
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int i = 0; i < 40; i++)
    clients.emplace_back([&] { ok += get(port, "/a.txt").body == kA; });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 40);
}

TEST_F(ServerTest, IdleClientDoesNotBlockOthers) {
  start({"--threads", "2"});
  int idle = connectTo(port);
  ASSERT_GE(idle, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(get(port, "/a.txt").body, kA);
  // The idle client is still waiting for its answer.
  char c;
  // -1 with EAGAIN means that the connection is open and nothing has come; a closed one would
  // return 0.
  EXPECT_EQ(recv(idle, &c, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(idle);
}

TEST_F(ServerTest, SilentAndSlowClientsAreClosedWithoutAnswer) {
  // One deadline covers the whole head. The slow client sends a line every 50 ms, so it is never
  // silent for 300 ms, but it would go on for 2 s in all and is cut off.
  httpdTestSetReceiveTimeout(300);
  start({"--threads", "1"});
  int idle = connectTo(port);
  int slow = connectTo(port);
  ASSERT_GE(idle, 0);
  ASSERT_GE(slow, 0);
  // The slow one trickles header lines, each well inside the timeout.
  std::thread trickle([&] {
    sendAll(slow, "GET /a.txt HTTP/1.1\r\n");
    for (int i = 0; i < 40; i++) {
      // Sending fails once the server has closed the connection, which ends the loop early.
      if (!sendAll(slow, "X-Slow: " + std::to_string(i) + "\r\n")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // With one worker the plain request waits behind both, then gets its answer.
  EXPECT_EQ(get(port, "/a.txt").body, kA);
  bool closed = false;
  EXPECT_EQ(readAll(idle, &closed), "");
  EXPECT_TRUE(closed);
  closed = false;
  EXPECT_EQ(readAll(slow, &closed), "");
  EXPECT_TRUE(closed);
  trickle.join();
  close(idle);
  close(slow);
}

TEST_F(ServerTest, StopsCleanlyWithClientsConnected) {
  httpdTestSetReceiveTimeout(120000);
  start({"--threads", "2"});
  std::vector<int> clients;
  for (int i = 0; i < 6; i++) {  // two served, two in slots, the rest queued
    int s = connectTo(port);
    ASSERT_GE(s, 0);
    clients.push_back(s);
  }
  // A head that has begun but not ended must not hold up the stop either.
  int partial = connectTo(port);
  sendAll(partial, "GET /a.txt HTTP/1.1\r\n");
  clients.push_back(partial);
  EXPECT_TRUE(waitFor([] { return httpdTestWorkersAlive() == 2; }));

  // Far below the clients' timeout, so a stop that waited for it shows even on a loaded
  // machine.
  auto t0 = Clock::now();
  EXPECT_EQ(stop(), 0);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_LT(took, 30000) << "the stop waited for the clients' timeout";
  EXPECT_EQ(httpdTestWorkersAlive(), 0);
  EXPECT_EQ(httpdTestListeningPort(), 0);
  for (int s : clients) {
    bool closed = false;
    EXPECT_EQ(readAll(s, &closed), "");
    EXPECT_TRUE(closed);
    close(s);
  }
  EXPECT_LT(connectTo(port), 0);
}

TEST_F(ServerTest, LoopFlagAlsoStops) {
  start();
  // A second way to stop: run stays 1 and the global flag alone ends the listener. The thread is
  // joined here, so TearDown skips stop().
  loop = 0;
  thread.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(httpdTestWorkersAlive(), 0);
}

// ---- every reply closes, and says so -----------------------------------------------

TEST_F(Served, EveryReplySaysItClosesTheConnection) {
  struct Case {
    const char* request;
    int status;
  };
  const Case cases[] = {
      {"GET /a.txt HTTP/1.1\r\n\r\n", 200},
      {"HEAD /a.txt HTTP/1.1\r\n\r\n", 200},
      {"GET /big.bin HTTP/1.1\r\n\r\n", 200},
      {"GET /a.txt HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n", 206},
      {"GET /a.txt HTTP/1.1\r\nIf-Modified-Since: <date>\r\n\r\n", 304},
      {"GET /list/ HTTP/1.1\r\n\r\n", 201},
      {"GET /sub HTTP/1.1\r\n\r\n", 301},
      {"GET /missing HTTP/1.1\r\n\r\n", 404},
      {"GET /../secret.txt HTTP/1.1\r\n\r\n", 403},
      {"GET /a.txt HTTP/1.1\r\nRange: bytes=5000-\r\n\r\n", 416},
      {"GET /a%00 HTTP/1.1\r\n\r\n", 400},
      {"OPTIONS * HTTP/1.1\r\n\r\n", 200},
  };
  const std::string lastModified = get(port, "/a.txt").header("Last-Modified");
  for (const auto& c : cases) {
    std::string request = c.request;
    size_t date = request.find("<date>");
    // The file's time is known only at run time, so the row holds a mark that is replaced with the
    // date the server gave.
    if (date != std::string::npos) request.replace(date, 6, lastModified);
    Reply r = parse(roundTrip(port, request));
    EXPECT_EQ(r.status, c.status) << request;
    // Lines are counted because looking up one value would not reveal a second Connection line.
    int lines = 0;
    for (const auto& h : r.headers) lines += h.compare(0, 11, "Connection:") == 0;
    EXPECT_EQ(lines, 1) << request;
    EXPECT_EQ(r.header("Connection"), "close") << request;
  }
}

// ---- request heads never hold a worker ----------------------------------------------

// Sends a head in pieces with pauses between them, as a slow client does.
void sendInPieces(int s, const std::string& bytes, size_t piece, int pauseMs) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // A server that has already answered and closed can make the send fail; the rest of the head
    // is then pointless, and the caller goes on to read the reply.
    if (!sendAll(s, bytes.substr(at, piece))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

TEST_F(Served, HeadsArrivingInPiecesAreReadWhole) {
  struct Case {
    std::string head;  // sent in pieces, the last one without its end unless complete
    int status;
    std::string body;
  };
  std::string manyLines, bigLine;
  // One line over the limit, and no blank line at the end, so the server must answer as soon as
  // the limit is passed.
  for (int i = 0; i < HTTPD_MAX_HEADER_LINES + 1; i++) manyLines += "X-" + std::to_string(i) + ": v\r\n";
  const Case cases[] = {
      // Longer than the receive buffer, complete: the whole file.
      {"GET /a.txt HTTP/1.1\r\nCookie: " + std::string(5000, 'c') + "\r\nX-End: 1\r\n\r\n", 200, kA},
      // Past the line or byte limits the answer comes without the end of the head.
      {"GET /a.txt HTTP/1.1\r\n" + manyLines, 400, ""},
      {"GET /a.txt HTTP/1.1\r\nX-big: " + std::string(HTTPD_MAX_HEAD_BYTES + 10, 'b'), 400, ""},
  };
  for (const auto& c : cases) {
    int s = connectTo(port);
    ASSERT_GE(s, 0);
    sendInPieces(s, c.head, 1500, 30);
    Reply r = parse(readAll(s));
    close(s);
    EXPECT_EQ(r.status, c.status) << c.head.substr(0, 40);
    if (c.status == 200) {
      EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes";
    }
  }
}

TEST_F(ServerTest, IdleConnectionsBeyondThePoolNeverDelayOthers) {
  httpdTestSetReceiveTimeout(3000);
  start({"--threads", "2"});
  auto t0 = Clock::now();
  std::vector<int> silent;
  for (int i = 0; i < 6; i++) {  // three times the pool, sending nothing
    // The client waits 10 s, longer than the server's 3 s, so the final reads end by the server's
    // close and not by their own timeout.
    int s = connectTo(port, 10000);
    ASSERT_GE(s, 0);
    silent.push_back(s);
  }
  int slow = connectTo(port, 10000);
  ASSERT_GE(slow, 0);
  sendAll(slow, "GET /a.txt HTTP/1.1\r\nHost: x\r\n");  // and never the end of its head
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Answered while every one of them is still waiting for its deadline.
  EXPECT_EQ(get(port, "/a.txt").body, kA);
  EXPECT_EQ(get(port, "/list/b.json").body, "{}");
  silent.push_back(slow);
  char c;
  for (int s : silent) {
    EXPECT_EQ(recv(s, &c, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
  // Each one is closed without an answer, and not before its deadline.
  for (int s : silent) {
    bool closed = false;
    EXPECT_EQ(readAll(s, &closed), "");
    EXPECT_TRUE(closed);
    close(s);
  }
  // t0 was taken before the first connect, so at least the full 3 s must have gone by when the
  // last one is closed.
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(3000));
}

// A connection to the server from another loopback address (127.0.0.x), or -1.
int connectFrom(const char* from, int port, int timeoutMs = 30000) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Closed with a reset: hundreds of ports left waiting out their close would be
  // taken from the ports later tests pick for their servers.
  linger off{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding before connecting fixes the sender's address, which the server counts waiting
  // connections by.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Connections the server closed among these (nothing was ever sent on them).
int closedByServer(const std::vector<int>& sockets) {
  std::vector<pollfd> set;
  for (int s : sockets) set.push_back({s, POLLIN, 0});
  // A timeout of 0 makes this a look at the present state. Nothing was requested on these sockets,
  // so an event can only mean a close or a reset.
  if (poll(set.data(), set.size(), 0) <= 0) return 0;
  int n = 0;
  for (const pollfd& p : set)
    if (p.revents) n++;
  return n;
}

// A request whose head comes in two pieces, so that the server must wait for it.
std::string pieceByPiece(int port, const char* from, const std::string& path) {
  int s = connectFrom(from, port);
  if (s < 0) return "<no connection>";
  sendAll(s, "GET " + path + " HTTP/1.1\r\n");
  // The pause lets the first line arrive by itself, so the server finds an unfinished head and has
  // to put the connection aside.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sendAll(s, "Host: x\r\n\r\n");
  std::string r = readAll(s);
  close(s);
  return r;
}

// One client holding idle connections locks nobody out: a full waiting set makes room
// by closing the connection that has waited longest, and one address holds at most its
// share of the set.
TEST_F(ServerTest, IdleConnectionFloodLocksNobodyOut) {
  httpdTestSetReceiveTimeout(300000);  // longer than the test: only making room closes them
  // Beside the listener's set, each of the 8 workers holds up to 16 heads itself.
  const int held = 8 * 16;
  // closedAtLeast is what cannot be kept: the flood less the share and less the 128 heads that the
  // workers may hold. With a share of 1 and 300 connections that is 300 - 1 - 128 = 171.
  struct Case {
    int share;
    int flood;
    int closedAtLeast;  // by the server, while the flood keeps waiting
  } cases[] = {
      // Past the set: the oldest make room for newer connections.
      {HTTPD_MAX_WAITING, HTTPD_MAX_WAITING + 400, 400 - held},
      // Within the set, past one address's share.
      {HTTPD_WAIT_PER_ADDRESS, 600, 600 - HTTPD_WAIT_PER_ADDRESS - held},
      {1, 300, 300 - 1 - held},
  };
  for (const Case& c : cases) {
    g_httpdWaitPerAddress = c.share;
    // start() takes any other value as a listener that has returned, so the 0 left by the last
    // round's stop would end its wait before the port is known.
    result = -99;
    start();
    std::vector<int> flood;
    for (int i = 0; i < c.flood; i++) {
      int s = connectFrom("127.0.0.2", port);
      ASSERT_GE(s, 0) << i;
      flood.push_back(s);
    }
    EXPECT_TRUE(waitFor([&] { return closedByServer(flood) >= c.closedAtLeast; }))
        << closedByServer(flood) << " of " << c.flood;
    // Others, and the flooding address's own new requests, are answered, also when
    // their heads come in pieces.
    for (int i = 0; i < 10; i++) {
      EXPECT_TRUE(parse(pieceByPiece(port, "127.0.0.1", "/a.txt")).body == kA) << c.share << " " << i;
      EXPECT_EQ(parse(pieceByPiece(port, "127.0.0.3", "/list/b.json")).body, "{}") << c.share << " " << i;
      EXPECT_TRUE(get(port, "/a.txt").body == kA) << c.share << " " << i;
    }
    EXPECT_TRUE(parse(pieceByPiece(port, "127.0.0.2", "/a.txt")).body == kA) << c.share;
    for (int s : flood) close(s);
    EXPECT_EQ(stop(), 0);
  }
  // The share is a global and would otherwise stay at 1 for later tests.
  g_httpdWaitPerAddress = HTTPD_WAIT_PER_ADDRESS;
}

std::mutex g_blockMutex;
std::condition_variable g_blockChanged;
// Both flags are guarded by g_blockMutex and announced through g_blockChanged: entered goes from
// the worker to the test, released from the test to the worker.
bool g_blockEntered = false, g_blockReleased = false;

// Answers "/block" only once the test releases it (or after 10 s).
int blockingHook(server_struct* s) {
  if (strncmp(s->buffer, "GET /block ", 11) != 0) return 0;
  std::unique_lock<std::mutex> lock(g_blockMutex);
  g_blockEntered = true;
  g_blockChanged.notify_all();
  // Waiting gives up the mutex, so the test can set the flag. The limit of 10 s lets the worker go
  // on even if a failed test never releases it.
  g_blockChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_blockReleased; });
  static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length:7\r\n\r\nblocked";
  server_send(s, reply, sizeof reply - 1);
  return 1;
}

TEST_F(ServerTest, LateHeadIsAnsweredWhileAnotherRequestBlocks) {
  g_blockEntered = g_blockReleased = false;
  g_pfnHttpdRequest = blockingHook;
  start({"--threads", "2"});
  int late = connectTo(port);  // its head comes only later
  ASSERT_GE(late, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int blocked = connectTo(port, 15000);
  ASSERT_GE(blocked, 0);
  sendAll(blocked, "GET /block HTTP/1.1\r\n\r\n");
  {
    std::unique_lock<std::mutex> lock(g_blockMutex);
    // From here on one of the two workers is known to sit in the hook.
    ASSERT_TRUE(g_blockChanged.wait_for(lock, std::chrono::seconds(5), [] { return g_blockEntered; }));
  }
  // Whichever worker took the late connection, its head is answered by the one that
  // is free.
  sendAll(late, "GET /a.txt HTTP/1.1\r\n\r\n");
  EXPECT_EQ(parse(readAll(late)).body, kA);
  close(late);
  {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_blockReleased = true;
  }
  g_blockChanged.notify_all();
  EXPECT_EQ(parse(readAll(blocked)).body, "blocked");
  close(blocked);
}

TEST_F(ServerTest, StopWithManyIdleConnectionsEndsWithinItsBound) {
  httpdTestSetReceiveTimeout(120000);
  start({"--threads", "2"});
  std::vector<int> clients;
  // Two workers hold up to 32 heads themselves, so of 48 connections some must wait with the
  // listener.
  for (int i = 0; i < 48; i++) {  // more than the workers look after themselves
    int s = connectTo(port);
    ASSERT_GE(s, 0);
    // 6 of the 48 have started a head, so the stop meets both silent and half-read connections.
    if (i % 8 == 0) sendAll(s, "GET /a.txt HTTP/1.1\r\n");
    clients.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto t0 = Clock::now();
  EXPECT_EQ(stop(), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(30000));  // the clients' timeout is 120 s
  EXPECT_EQ(httpdTestWorkersAlive(), 0);
  for (int s : clients) {
    bool closed = false;
    EXPECT_EQ(readAll(s, &closed), "");
    EXPECT_TRUE(closed);
    close(s);
  }
}

// ---- large bodies ------------------------------------------------------------------

TEST_F(Served, LargeBodiesAndRangesArriveWhole) {
  struct Case {
    const char* range;  // "" = none
    int status;
    size_t first, count;
  };
  // Both ends of a range count: 150000 - 70001 + 1 = 80000 bytes.
  const Case cases[] = {
      {"", 200, 0, kBig.size()},
      {"Range: bytes=70001-150000\r\n", 206, 70001, 80000},
      {"Range: bytes=16000-\r\n", 206, 16000, kBig.size() - 16000},
      {"Range: bytes=199990-199999\r\n", 206, 199990, 10},
  };
  for (const auto& c : cases) {
    Reply r = get(port, "/big.bin", c.range);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.count)) << c.range;
    EXPECT_TRUE(r.body == kBig.substr(c.first, c.count)) << c.range << " got " << r.body.size() << " bytes";
  }
  Reply head = get(port, "/big.bin", "", "HEAD");
  EXPECT_EQ(head.header("Content-Length"), std::to_string(kBig.size()));
  EXPECT_TRUE(head.body.empty());
}

TEST_F(ServerTest, ClientsLeavingDuringLargeBodiesHarmNothing) {
  // 16 MiB is far more than the small receive buffer asked for below can take, so the server is
  // still sending when the client leaves.
  const std::string huge(16 << 20, 'h');
  writeFile(root + "/huge.bin", huge);
  // With one worker, a send stuck on a client that has left would keep the next request from being
  // answered.
  start({"--threads", "1"});
  for (int i = 0; i < 4; i++) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sendAll(s, "GET /huge.bin HTTP/1.1\r\n\r\n");
    char some[1024];
    EXPECT_GT(recv(s, some, sizeof some, 0), 0);
    if (i % 2) {  // leave with a reset, or with unread bytes behind
      linger hard{1, 0};
      setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(s);
  }
  // The process is still here (no SIGPIPE), and so is the server.
  EXPECT_EQ(get(port, "/a.txt").body, kA);
}

}  // namespace
