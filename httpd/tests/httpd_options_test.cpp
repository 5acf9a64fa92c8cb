// Options, path decoding, line reading and the header tables, without a listener.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "httpserver.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;

// The logger is asked for its own path, so the tests follow it wherever the log is kept.
std::string logText() {
  char path[4096];
  ErrLogGetPath(path, sizeof path);
  return readFile(path);
}

// The first word is already an option: no program name stands in front of it. The words live until
// this call returns, so a value that getconfig keeps has to be copied.
void parse(std::vector<std::string> words) {
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  getconfig(static_cast<int>(args.size()), args.data());
}

class Options : public ::testing::Test {
 protected:
  // The options are globals that outlive a test, so the defaults are put back before each one.
  void SetUp() override { defaultconfig(); }
};

TEST_F(Options, DefaultsAndValues) {
  EXPECT_EQ(PORT, 80);
  EXPECT_EQ(INTERFACE, nullptr);
  EXPECT_STREQ(ROOT, "./share/inetpub");
  EXPECT_STREQ(DEFAULTFILE, "index.html");
  EXPECT_EQ(THREAD_POOL_SIZE, 8);
  EXPECT_EQ(LISTSERVER, 1);
  EXPECT_EQ(NODIRLIST, 0);

  std::string root = makeTempDir("root");
  parse({"-p", "8081", "/i", "127.0.0.1", "-r", root, "--default", "home.htm", "--nodirlist", "--noname",
         "--threads", "32"});
  EXPECT_EQ(PORT, 8081);
  EXPECT_STREQ(INTERFACE, "127.0.0.1");
  EXPECT_EQ(std::string(ROOT), root);
  EXPECT_STREQ(DEFAULTFILE, "home.htm");
  EXPECT_EQ(NODIRLIST, 1);
  EXPECT_EQ(LISTSERVER, 0);
  EXPECT_EQ(THREAD_POOL_SIZE, 32);
}

TEST_F(Options, ValuesAreCopiesThatOutliveTheArguments) {
  {
    std::vector<std::string> words = {"-d", "default.html", "-i", "127.0.0.1"};
    parse(words);
    for (auto& w : words) w.assign(w.size(), 'x');
  }
  EXPECT_STREQ(DEFAULTFILE, "default.html");
  EXPECT_STREQ(INTERFACE, "127.0.0.1");
}

TEST_F(Options, BadValuesStopParsingAndKeepWhatWasRead) {
  struct Case {
    std::vector<std::string> args;
    const char* logged;   // expected in the log, or null
    const char* stderrText;  // expected on standard error, or null
  };
  // In each row port 8082 comes before the bad option and late.html after it. A kept port shows
  // that earlier values stand; an unchanged index.html shows that parsing ended at the bad one.
  const Case cases[] = {
      {{"-p", "8082", "--port", "0", "-d", "late.html"}, "Bad port \"0\". Must be integer from 1 to 65535.\n", nullptr},
      {{"-p", "8082", "-p", "65536", "-d", "late.html"}, "Bad port \"65536\"", nullptr},
      {{"-p", "8082", "--threads", "0", "-d", "late.html"}, nullptr,
       "Critical: Bad thread pool size \"0\". Must be positive integer from 1 to 32.\n"},
      {{"-p", "8082", "--threads", "33", "-d", "late.html"}, nullptr, "Bad thread pool size \"33\""},
      {{"-p", "8082", "--bogus", "-d", "late.html"}, "Unknown parameter \"--bogus\". Type \"-p --help\" for more info.\n",
       nullptr},
  };
  for (const auto& c : cases) {
    // Without this reset the 8082 read for one row would make the port check of the next row pass
    // by itself.
    defaultconfig();
    testing::internal::CaptureStderr();
    parse(c.args);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(PORT, 8082) << c.args[2];
    EXPECT_STREQ(DEFAULTFILE, "index.html") << c.args[2];
    EXPECT_EQ(THREAD_POOL_SIZE, 8) << c.args[2];
    if (c.logged) {
      EXPECT_NE(logText().find(c.logged), std::string::npos) << c.args[2];
    }
    if (c.stderrText) {
      EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
    }
  }
}

TEST_F(Options, RefusedRootKeepsThePreviousOne) {
  std::string good = makeTempDir("root");
  parse({"-r", good});
  ASSERT_EQ(std::string(ROOT), good);
  std::string file = good + "/plain.txt";
  orlivex::test::writeFile(file, "x");
  for (const std::string& bad : {good + "/missing", file}) {
    parse({"--root", bad});
    EXPECT_EQ(std::string(ROOT), good);
    EXPECT_NE(logText().find("Invalid root \"" + bad + "\". Must be a valid directory.\n"), std::string::npos);
  }
}

TEST_F(Options, EmptyFirstArgumentAndValuelessLastOption) {
  // An empty first word ends parsing, so the -p behind it is not read. Below, an option in last
  // place without its value changes nothing, while the -d before it still counts.
  parse({"", "-p", "8083"});
  EXPECT_EQ(PORT, 80);
  parse({"-d", "x.html", "-p"});
  EXPECT_EQ(PORT, 80);
  EXPECT_STREQ(DEFAULTFILE, "x.html");
}

TEST_F(Options, HelpPrintsUsageAndExits) {
  // The usage goes to standard output; the child sends that to standard error so
  // the death test can match it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        parse({"--help"});
      },
      ::testing::ExitedWithCode(0),
      "Usage: --help \\[options\\] \\(QuorvelWebServer\\)\nOptions:\n -h, /\\?, --help .*default 80.*"
      "localwebsvr.log.*./share/inetpub.*index.html.*default 8\\)");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        parse({"/?"});
      },
      ::testing::ExitedWithCode(0), "Usage: /\\? ");
}

TEST(Options_, SarMatchesDashOrSlashAndLetter) {
  EXPECT_TRUE(sar("-p", 'p'));
  EXPECT_TRUE(sar("/p", 'p'));
  EXPECT_FALSE(sar("-p1", 'p'));
  EXPECT_FALSE(sar("--p", 'p'));
  EXPECT_FALSE(sar("-q", 'p'));
}

TEST(UrlDecode, Cases) {
  struct Case {
    const char* in;
    std::string out;
  };
  // A percent sign decodes only with two hex digits after it: %41 gives A, while %zz and a lone %2
  // stay as written. A plus sign stays a plus, and a question mark or a space ends the path.
  const Case cases[] = {
      {"/a%20b", "/a b"},
      {"/%41%6a%4A", "/AjJ"},
      {"/100%", "/100%"},
      {"/%zz%2", "/%zz%2"},
      {"/a+b", "/a+b"},
      {"/a?x=%20", "/a"},
      {"/a HTTP/1.1", "/a"},
      {"/a%00b", std::string("/a\0b", 4)},
  };
  for (const auto& c : cases) {
    char out[64];
    int n = urldecode(c.in, out, sizeof out);
    // Compared by the returned length, since a decoded %00 puts a zero byte inside the text and
    // "/a\0b" is four bytes long.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out) << c.in;
    EXPECT_EQ(out[n], 0);
  }
}

TEST(UrlDecode, NeverWritesPastItsOutput) {
  char out[8];
  memset(out, 'Z', sizeof out);
  // The size counts the terminator: of 5 bytes, 4 hold "/abc" and the last holds the zero, so
  // out[5] must keep its Z.
  EXPECT_EQ(urldecode("/abcdefghijkl", out, 5), 4);
  EXPECT_STREQ(out, "/abc");
  EXPECT_EQ(out[5], 'Z');

  std::string longPath(6000, 'a');
  std::vector<char> big(8000, 'Z');
  // A second limit applies whatever the room: with 8000 bytes free, 6000 letters are cut to 4093
  // and the terminator follows directly.
  EXPECT_EQ(urldecode(longPath.c_str(), big.data(), static_cast<int>(big.size())), 4093);
  EXPECT_EQ(big[4093], 0);
  EXPECT_EQ(big[4094], 'Z');
}

TEST(ContentType, FromExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Letter case is ignored, and a dot in a folder name is not taken for an extension, as in
  // ./dir.d/file. An unlisted, missing or empty extension gives an empty type.
  const Case cases[] = {
      {"./notes.TXT", "text/plain"},     {"./data.json", "application/json"}, {"./x.jsonld", "application/ld+json"},
      {"./main.c", "text/plain"},        {"./a.b/page.Html", "text/html"},    {"./pic.jpeg", "image/jpeg"},
      {"./f.longerxt", ""},              {"./README", ""},                    {"./trailing.", ""},
      {"./clip.mov", ""},                {"./dir.d/file", ""},
  };
  server_struct s{};
  for (const auto& c : cases) {
    // Old text is planted so that a name without a known type must clear the field, not leave it
    // alone.
    strcpy(s.content_type, "stale");
    setHeader_filename(&s, c.name);
    EXPECT_STREQ(s.content_type, c.type) << c.name;
  }
}

TEST(ResponseIndex, FromStatusCode) {
  server_struct s{};
  const std::pair<int, int> cases[] = {{200, 1}, {201, 2}, {206, 3}, {301, 4}, {304, 5}, {307, 6},
                                       {400, 7}, {403, 8}, {404, 9}, {416, 10}, {500, 0}};
  for (auto [code, index] : cases) {
    setHeader_respval(&s, code);
    EXPECT_EQ(s.respindex, index) << code;
  }
}

TEST(ExtraHeaderLines, AppendStaysBounded) {
  server_struct s{};
  std::string line(1000, 'h');
  setHeader_generic(&s, line.c_str());
  setHeader_generic(&s, line.c_str());
  setHeader_generic(&s, line.c_str());  // would pass 2048 bytes: left out
  EXPECT_EQ(strlen(s.header), 2000u);
  clearHeader(&s);
  EXPECT_EQ(s.header[0], 0);
}

TEST(HttpDate, UtcOnTheTwentyFourHourClock) {
  char out[40];
  httpdate(1700000000, out, sizeof out);  // 2023-11-14 22:13:20 UTC
  EXPECT_STREQ(out, "Tue, 14 Nov 2023 22:13:20 GMT");
  httpdate(0, out, sizeof out);
  EXPECT_STREQ(out, "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(Encoding, LinksAndHtml) {
  char out[256];
  // The slash stays as the path separator, and a two-byte UTF-8 letter is encoded byte by byte, as
  // %C3%A9.
  urlencode_path("/a b/\"q\"<x>%\r\n#?&\xc3\xa9.txt", out, sizeof out);
  EXPECT_STREQ(out, "/a%20b/%22q%22%3Cx%3E%25%0D%0A%23%3F%26%C3%A9.txt");
  html_escape("<a href=\"x\">&'</a>", out, sizeof out);
  EXPECT_STREQ(out, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}

// Line reading over a local socket pair, the client side written in full first.
class ReadLine : public ::testing::Test {
 protected:
  server_struct s{};
  int peer = -1;
  // All bytes are sent before the reader runs on the same thread, so they must fit the socket's
  // buffer. With closeAfter the sending side is shut and the reader meets the end of the stream
  // after the last byte.
  void feed(const std::string& bytes, bool closeAfter = true) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(send(sv[0], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    if (closeAfter) shutdown(sv[0], SHUT_WR);
    peer = sv[0];
    s.sock = sv[1];
    // The deadline is a point in time on the server's own clock, not a length, so it covers all
    // reads of a test together.
    s.deadline_ms = httpd_now_ms() + 2000;
  }
  void TearDown() override {
    close(peer);
    close(s.sock);
  }
};

TEST_F(ReadLine, SplitsLinesAndDropsCarriageReturn) {
  feed("GET / HTTP/1.1\r\nHost: x\n\r\ntail");
  char line[64];
  EXPECT_EQ(server_readln(&s, line, sizeof line), 14);
  EXPECT_STREQ(line, "GET / HTTP/1.1");
  EXPECT_EQ(server_readln(&s, line, sizeof line), 7);
  EXPECT_STREQ(line, "Host: x");
  // A blank line returns 0, and so does the end of the stream further down; the return value alone
  // does not tell them apart.
  EXPECT_EQ(server_readln(&s, line, sizeof line), 0);
  EXPECT_EQ(server_readln(&s, line, sizeof line), 4);  // closed: what was read
  EXPECT_STREQ(line, "tail");
  EXPECT_EQ(server_readln(&s, line, sizeof line), 0);
  // The buffer keeps the request from its first byte, terminated.
  EXPECT_STREQ(s.buffer, "GET / HTTP/1.1\r\nHost: x\n\r\ntail");
}

TEST_F(ReadLine, LongLineIsCutAndMarked) {
  feed(std::string(100, 'x') + "\nnext\n");
  char line[16];
  memset(line, 'Z', sizeof line);
  // With size 10 there is room for 9 letters and the terminator. The other 91 are skipped, so the
  // next call starts at "next" and clears the mark.
  EXPECT_EQ(server_readln(&s, line, 10), 9);
  EXPECT_EQ(std::string(line), std::string(9, 'x'));
  EXPECT_EQ(line[10], 'Z');
  EXPECT_EQ(s.truncated, 1);
  EXPECT_EQ(server_readln(&s, line, sizeof line), 4);
  EXPECT_EQ(s.truncated, 0);
}

TEST_F(ReadLine, HeadLargerThanTheCapIsMarked) {
  feed(std::string(HTTPD_MAX_HEAD_BYTES + 10, 'y') + "\n");
  char line[HTTPD_LINE_SIZE];
  server_readln(&s, line, sizeof line);
  EXPECT_EQ(s.overflow, 1);
}

TEST_F(ReadLine, SilentPeerTimesOut) {
  // The sending side stays open here, so the deadline alone can end the read. The 8 bytes that
  // came are not returned as a line.
  feed("GET / HT", false);
  s.deadline_ms = httpd_now_ms() + 100;
  char line[64];
  EXPECT_EQ(server_readln(&s, line, sizeof line), -1);
  EXPECT_EQ(s.timed_out, 1);
}

}  // namespace
