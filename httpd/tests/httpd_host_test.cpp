// The library as the program uses it: loaded by file name into the test host, hooks
// installed, started on a port of the configuration store, stopped by a signal; all
// requests over loopback sockets.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "httpclient.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

using namespace httpdtest;
using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

// Runs the test host as a child process for each scenario, sends it requests over loopback and
// checks replies, printed output, log and exit status. The two processes share only the saved
// configuration store, so a test must finish its settings and call ymCFGSave before it creates a
// Host. It then waits for the announced port before it connects, and most tests end with stop(),
// which signals the child and collects its status. Host output is gathered in output_ only while a
// Host method reads the pipe. Time limits use the monotonic clock, which changes to the system
// time don't disturb.
int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void setConfigString(const char* key, const char* name, const std::string& value) {
  uint32_t len = static_cast<uint32_t>(value.size());
  ymCFGValueString(-1, key, name, const_cast<char*>(value.c_str()), &len, 1);
}

// The test host in a child process, its standard output read through a pipe.
class Host {
 public:
  explicit Host(std::vector<std::string> args = {}, const std::string& workDir = "") {
    logDir_ = makeTempDir("hostlog");
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      // A log folder for each host, so that log() shows what this one wrote and nothing from an
      // earlier run.
      setenv("ORLIVEX_LOG_DIR", logDir_.c_str(), 1);
      if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      std::string program = HTTPD_HOST_PATH;
      argv.push_back(&program[0]);
      for (auto& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv failed. _exit ends the child without running the exit handlers or
      // flushing the buffers it inherited from the test process.
      _exit(127);
    }
    // While the parent held its own copy of the write end, the pipe would never report its end
    // after the child is gone.
    close(fds[1]);
    out_ = fds[0];
  }

  ~Host() {
    if (pid_ > 0 && !exited_) {
      // Covers a test that left early on a failed ASSERT or never called stop(). Waiting after the
      // kill leaves no zombie and no host on the port.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool waitOutput(const std::string& text, int timeoutMs = 10000) {
    int64_t end = nowMs() + timeoutMs;
    // Searches all output gathered so far, so text read by an earlier call is found at once. The
    // time left is worked out anew for each read; a closed pipe ends the wait early.
    while (output_.find(text) == std::string::npos) {
      int64_t left = end - nowMs();
      if (left <= 0 || !readSome(static_cast<int>(left))) return false;
    }
    return true;
  }

  // The port the server announced, or 0.
  int listeningPort() {
    const std::string mark = "--- qelHttpd2 Listening on port ";
    if (!waitOutput(mark)) return 0;
    // One read may end in the middle of the number, so the text behind it is awaited too.
    // Otherwise "port 23456" could be taken as 23; atoi then stops at the space.
    waitOutput(" ---", 2000);
    return atoi(output_.c_str() + output_.find(mark) + mark.size());
  }

  // The exit status once the host ended within timeoutMs, or -1.
  int stop(int sig = SIGTERM, int timeoutMs = 10000) {
    kill(pid_, sig);
    int64_t end = nowMs() + timeoutMs;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // What the host printed last may still be in the pipe after its end; it is read here so
        // that output() holds the "stopped" line.
        while (readSome(0)) {
        }
        // Death by a signal becomes 128 plus its number, such as 137 for SIGKILL, so it can't pass
        // for a clean exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (nowMs() > end) return -1;
      // Paces the loop and keeps the pipe from filling up, which would block the host in a write
      // before it could end.
      readSome(20);
    }
  }

  // Threads of the host whose name begins with prefix.
  int threadsNamed(const std::string& prefix) const {
    std::string dir = "/proc/" + std::to_string(pid_) + "/task";
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // Linux keeps at most 15 characters of a thread name in comm, just the length of
        // "qelHttpd2::qelL". Comparing the prefix also passes over the newline at the end of the
        // file.
        if (readFile(dir + "/" + e->d_name + "/comm").compare(0, prefix.size(), prefix) == 0) n++;
      }
      closedir(d);
    }
    return n;
  }

  std::string log() const { return readFile(logDir_ + "/Orlivex.log"); }
  const std::string& output() const { return output_; }

 private:
  bool readSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    // A closed pipe also wakes poll; read then returns 0, and the caller gets false just as on a
    // timeout.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[1024];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string logDir_, output_;
};

// Port and document root in the configuration store that the host reads.
class HostTest : public ::testing::Test {
 protected:
  std::string root;
  int port = 0;

  void SetUp() override {
    root = makeTempDir("root");
    writeFile(root + "/index.html", "<html>home</html>");
    // Named like the hook's URLs, so that the body of a reply tells whether the hook or the file
    // server gave it.
    writeFile(root + "/quorvelcmd", "a file named quorvelcmd");
    writeFile(root + "/config", "a file named config");
    writeFile(root + "/style.css", "body{}");
    port = freePort();
    ASSERT_GT(port, 1024);
    uint32_t p = static_cast<uint32_t>(port);
    ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &p, 1);
    setConfigString("QEL\\NetServer", "HTTPPath", root);
    ASSERT_EQ(ymCFGSave(-1, 0, 0), 0);
  }
};

TEST_F(HostTest, HostFamilyRequestsReachTheHookWithTheirContentType) {
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  struct Case {
    std::string target;
    std::string contentType;
    std::string body;
  } cases[] = {
      {"/quorvelcmd?setscope=&x=1&y=0&key=Vector", "application/json", "{\"response\":\"ok\"}"},
      {"/quorvelcmd?reply=xml", "application/xml; charset=uft-8", "<response>ok</response>"},
      {"/quilp?request=state", "application/json", "{\"response\":\"ok\"}"},
      {"/config?reply=xml", "application/xml; charset=uft-8", "<response>ok</response>"},
      {"/options?reply=json", "text/plain", "{\"response\":\"ok\"}"},  // not the host family
  };
  for (const Case& c : cases) {
    std::string raw = roundTrip(port, "GET " + c.target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    Reply r = parse(raw);
    EXPECT_EQ(r.status, 200) << c.target << "\n" << raw;
    EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    // Searched in the raw reply because the server writes no space after this colon, and header()
    // looks for a colon with a space. The JSON answer counts 17 bytes.
    EXPECT_NE(raw.find("Content-Length:" + std::to_string(c.body.size()) + "\r\n"), std::string::npos) << raw;
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.header("Server"), "QuorvelWebServer/7.0");
  }
  EXPECT_EQ(host.stop(), 0);
}

TEST_F(HostTest, DecliningHooksFallThroughToTheFileServer) {
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  // Declined (-1) or answered with nothing (0): the router has no answer for these, so
  // the file server serves the path.
  for (const char* target : {"/quorvelcmd?reply=decline", "/quorvelcmd?reply=zero"}) {
    Reply r = get(port, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, "a file named quorvelcmd") << target;
  }
  // A configuration request the hook declines ends with nothing sent.
  EXPECT_EQ(roundTrip(port, "GET /config?reply=decline HTTP/1.1\r\n\r\n"), "");
  // A host URL in a header line does not make a file request a host request.
  Reply css = get(port, "/style.css", "Referer: http://localhost/quorvelcmd?reply=json\r\n");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(css.header("Content-Type"), "text/css");
  Reply home = get(port, "/");
  EXPECT_EQ(home.body, "<html>home</html>");
  EXPECT_EQ(host.stop(), 0);
}

TEST_F(HostTest, WithoutAnHtmlFolderNoFilesAreServed) {
  setConfigString("QEL\\NetServer", "HTTPPath", "");
  ASSERT_EQ(ymCFGSave(-1, 0, 0), 0);
  // The working folder holds files the old defaults would have served.
  std::string work = makeTempDir("work");
  mkdir((work + "/share").c_str(), 0755);
  mkdir((work + "/share/inetpub").c_str(), 0755);
  writeFile(work + "/index.html", "working folder");
  writeFile(work + "/share/inetpub/index.html", "default root");
  Host host({}, work);
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  for (const char* target : {"/", "/index.html", "/share/inetpub/index.html", "/qelhttpd_host"}) {
    EXPECT_EQ(get(port, target).status, 404) << target;
  }
  EXPECT_EQ(get(port, "/quorvelcmd?reply=json").status, 200) << "the hook still answers";
  EXPECT_EQ(host.stop(), 0);
}

TEST_F(HostTest, StartingTwiceRunsOneListener) {
  // The workers take the listener's thread name: one start gives the listener and its
  // pool, and a second start adds nothing.
  int threadsOfOneStart = 0;
  {
    Host once;
    ASSERT_EQ(once.listeningPort(), port) << once.output();
    // Counted while the host still runs; its /proc entries are gone after stop().
    threadsOfOneStart = once.threadsNamed("qelHttpd2::qelL");
    EXPECT_EQ(once.stop(), 0);
  }
  EXPECT_GE(threadsOfOneStart, 2);
  Host host({"--start-twice"});
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  EXPECT_EQ(host.threadsNamed("qelHttpd2::qelL"), threadsOfOneStart);
  EXPECT_EQ(get(port, "/").status, 200);
  EXPECT_EQ(host.stop(), 0);
  EXPECT_NE(host.log().find("WARNING(vHTTPD2): HTTP server is already running"), std::string::npos)
      << host.log();
  const std::string mark = "Listening on port";
  // The first and the last find agree only if the announcement was printed once.
  EXPECT_EQ(host.output().find(mark), host.output().rfind(mark)) << host.output();
}

TEST_F(HostTest, StopEndsTheServer) {
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  EXPECT_EQ(get(port, "/").status, 200);
  EXPECT_EQ(host.stop(SIGINT), 0);
  EXPECT_NE(host.output().find("qelhttpd_host: stopped"), std::string::npos);
  int s = connectTo(port);
  EXPECT_LT(s, 0) << "nothing listens any more";
  if (s >= 0) close(s);
}

TEST_F(HostTest, StopWhileAHookBlocksEndsWithinItsBound) {
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  // This timeout is longer than the 8 seconds given to stop() below, so the read at the end isn't
  // cut short by a limit that began earlier.
  int s = connectTo(port, 10000);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(sendAll(s, "GET /quorvelcmd?reply=block HTTP/1.1\r\n\r\n"));
  // The printed line proves that a worker is inside the hook. A signal sent sooner could stop the
  // server before the request got there.
  ASSERT_TRUE(host.waitOutput("qelhttpd_host: hook blocks")) << host.output();
  // The hook never returns; the stop gives up on its worker after the worker bound.
  EXPECT_EQ(host.stop(SIGTERM, 8000), 0) << host.output();
  EXPECT_NE(host.output().find("qelhttpd_host: stopped"), std::string::npos);
  EXPECT_EQ(readAll(s), "") << "nothing is sent once the server stops";
  close(s);
}

// The Locator of a FileDir reply, or "" when it holds no entry.
std::string locatorOf(const std::string& body) {
  size_t open = body.find("<Locator");
  if (open == std::string::npos) return "";
  // The opening tag is sought without its closing bracket above, so it may carry attributes; the
  // text starts behind that bracket.
  size_t start = body.find('>', open) + 1;
  return body.substr(start, body.find("</Locator>", start) - start);
}

TEST_F(HostTest, VirtualFoldersAreListedAndServedOverLoopback) {
  std::string rec = makeTempDir("rec"), media = makeTempDir("media"), outside = makeTempDir("outside");
  writeFile(rec + "/take.mov", "record drive clip");
  writeFile(outside + "/secret", "secret");
  for (const char* name : {"b.mov", "A.mov", ".hidden"}) writeFile(media + "/" + name, name);
  setConfigString("QEL\\Internal0", "Dir", rec);
  setConfigString("QEL\\NetServer\\FileDirs", "Media", media);
  ASSERT_EQ(ymCFGSave(-1, 0, 0), 0);
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();

  Reply clip = get(port, "/RecordDrive/take.mov");
  EXPECT_EQ(clip.status, 200);
  EXPECT_EQ(clip.body, "record drive clip");
  // In the first target %255C decodes to %5C and, decoded once more, to a backslash. In the second
  // the climb sits between encoded square brackets. The status is left open; only the secret text
  // must not come back.
  for (const char* target : {"/RecordDrive/..%255C..%255Coutside%255Csecret", "/RecordDrive/%5B..-x%5D/secret"})
    EXPECT_NE(get(port, target).body, "secret") << target;

  std::vector<std::string> walked;
  Reply r = get(port, "/QELXMLNextDirEntry?/Media/");
  // The limit of 10 ends the loop should the listing repeat itself; the three expected entries
  // stay well below it.
  while (r.status == 200 && !locatorOf(r.body).empty() && walked.size() < 10) {
    EXPECT_EQ(r.header("Content-Type").find("xml") != std::string::npos, true) << r.header("Content-Type");
    walked.push_back(locatorOf(r.body));
    // The entry just received, sent behind "&", asks for the one after it.
    r = get(port, "/QELXMLNextDirEntry?/Media/&" + walked.back());
  }
  EXPECT_EQ(r.status, 200);
  // The parent entry comes first and A.mov before b.mov, while .hidden is left out. The walk ends
  // with a 200 reply that has no Locator.
  EXPECT_EQ(walked, (std::vector<std::string>{"/Media/..", "/Media/A.mov", "/Media/b.mov"}));
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace

TEST_F(HostTest, RecordsOverLoopbackReachTheEngine) {
  Host host;
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  // Normal speed is 65520, so 32760 must read back as 0.50. The second request uses a new
  // connection, which shows that the speed is kept in the engine.
  Reply play = get(port, "/QELXMLMediaCmd?Play&channel=0&speed=32760");
  EXPECT_EQ(play.status, 200);
  EXPECT_NE(play.body.find("<Command Value=\"2\">Play</Command>"), std::string::npos) << play.body;
  Reply speed = get(port, "/QELGetSpeed?channel=0");
  EXPECT_EQ(speed.status, 200);
  EXPECT_EQ(speed.body, "0.50");
}

namespace {

// The href of the first link whose target holds part, as a request path.
std::string linkWith(const std::string& page, const std::string& part) {
  for (const char* attribute : {"HREF=\"", "href=\""}) {
    for (size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      // 6 is the length of the attribute name with its equals sign and opening quote.
      size_t from = at + 6;
      std::string target = page.substr(from, page.find('"', from) - from);
      if (target.find(part) != std::string::npos) return "/" + target;
    }
  }
  return "";
}

}  // namespace

TEST_F(HostTest, MediaPageLinksDriveTheChannelShownOnTheStatusPage) {
  Host host({"--clip", "CLIPA"});
  ASSERT_EQ(host.listeningPort(), port) << host.output();
  Reply media = get(port, "/QELMedia?type=0");
  ASSERT_EQ(media.status, 200);
  const std::string load = linkWith(media.body, "&load=CLIPA");
  const std::string reverse = linkWith(media.body, "&speed=-65520&play");
  const std::string pause = linkWith(media.body, "&pause");
  ASSERT_FALSE(load.empty()) << media.body;
  ASSERT_FALSE(reverse.empty()) << media.body;
  ASSERT_FALSE(pause.empty()) << media.body;

  // The order matters, as each step starts from the state the last one left: loading pauses the
  // clip, reverse plays it at -100% and pause brings it back to 0%.
  const struct {
    std::string link;
    const char* status;  // what the next Status page of type 1 begins its body with
  } steps[] = {
      {load, "<BODY>Pause 0% "},
      {reverse, "<BODY>Play -100% "},
      {pause, "<BODY>Pause 0% "},
  };
  for (const auto& s : steps) {
    Reply r = get(port, s.link);
    EXPECT_EQ(r.status, 200) << s.link;
    Reply status = get(port, "/QELStatus?type=1");
    EXPECT_NE(status.body.find(s.status), std::string::npos) << s.link << "\n" << status.body;
    EXPECT_NE(status.body.find(" CLIPA</BODY>"), std::string::npos) << status.body;
  }
  // Fetched again because the first page was made before the clip was loaded.
  Reply after = get(port, "/QELMedia?type=0");
  EXPECT_NE(after.body.find("<TR class=\"mediaSelected\">"), std::string::npos) << "the loaded clip is marked";
  EXPECT_EQ(host.stop(), 0);
}
