// The module's entry points, its configuration and the request object, in process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "httprequest.h"
#include "qel.h"
#include "qel_testing.h"
#include "qelhttpd.h"
#include "qelmodule.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

using orlivex::test::makeTempDir;

// The last argument, 1, makes the call a write; the tests pass 0 to read. The length goes in by
// pointer and leaves out the terminating null. A failed ASSERT returns only from this helper, so
// the calling test carries on.
void setString(const char* key, const char* name, const std::string& value) {
  uint32_t len = static_cast<uint32_t>(value.size());
  ASSERT_EQ(ymCFGValueString(-1, key, name, const_cast<char*>(value.c_str()), &len, 1), 0);
}

// Each test starts from an empty configuration store.
class Module : public ::testing::Test {
 protected:
  // The store is closed before ORLIVEX_CONFIG changes, so that values held from an earlier test
  // are not carried into the new path. The path lies in a new temporary folder where store.txt has
  // not been written yet.
  void SetUp() override {
    ymCFGClose(-1, 0);
    std::string store = makeTempDir("cfg") + "/store.txt";
    setenv("ORLIVEX_CONFIG", store.c_str(), 1);
  }
};

// The order matters: httpdReadPort has to run first, because the direct read below finds the value
// only once that call has stored its default.
TEST_F(Module, MissingPortIsWrittenBackAs80) {
  EXPECT_EQ(httpdReadPort(), 80);
  uint32_t stored = 0;
  ASSERT_EQ(ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &stored, 0), 0);
  EXPECT_EQ(stored, 80u);

  // A port written after the first read must be returned by the next one, so the 80 handed out
  // before may not be kept as the answer.
  uint32_t port = 18080;
  ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &port, 1);
  EXPECT_EQ(httpdReadPort(), 18080);
}

// Values from 1 to 1024 are taken as they are; anything outside gives 256. Both ends are tried
// with their neighbours: 1 and 1024 pass, 0 and 1025 do not. 0xFFFFFFFF would be -1 as a signed
// int and must be refused as well.
TEST_F(Module, WaitPerAddressSetting) {
  EXPECT_EQ(httpdReadWaitPerAddress(), 256);
  uint32_t stored = 0;
  ASSERT_EQ(ymCFGValueDword(-1, "QEL\\NetServer", "HTTPWaitPerAddress", &stored, 0), 0);
  EXPECT_EQ(stored, 256u) << "a missing value is written back";
  struct Case {
    uint32_t value;
    int read;
  } cases[] = {{64, 64}, {1, 1}, {1024, 1024}, {0, 256}, {1025, 256}, {0xFFFFFFFFu, 256}};
  for (const Case& c : cases) {
    // The configuration call takes a pointer to a writable value, so the const case is copied
    // first.
    uint32_t v = c.value;
    ymCFGValueDword(-1, "QEL\\NetServer", "HTTPWaitPerAddress", &v, 1);
    EXPECT_EQ(httpdReadWaitPerAddress(), c.read) << c.value;
  }
}

// The sources are tried in a fixed order: an html folder belonging to the program, then
// "HTTPPath", then "Path" under HttpDirs. The steps build on each other, since settings and
// folders made early stay in place for the later checks.
TEST_F(Module, HtmlRootIsAnHtmlFolderOrAConfiguredFolder) {
  std::string app = makeTempDir("app") + "/";
  std::string bundle = makeTempDir("bundle") + "/";
  // mkdir makes one level at a time, so each parent has to come before its child.
  mkdir((bundle + "Contents").c_str(), 0755);
  mkdir((bundle + "Contents/MacOS").c_str(), 0755);
  mkdir((bundle + "Contents/Resources").c_str(), 0755);
  mkdir((bundle + "Contents/Resources/html").c_str(), 0755);
  std::string configured = makeTempDir("www");
  std::string fallback = makeTempDir("fallback");
  char root[4096];

  // No html folder and nothing configured: no root at all, never the executable's
  // folder or the working folder.
  EXPECT_FALSE(httpdFindRoot(app.c_str(), root, sizeof root));
  // The buffer was never initialised, so an empty string here shows that a failed search clears
  // it.
  EXPECT_STREQ(root, "");

  // "HTTPPath" values that name no usable folder leave "Path" under HttpDirs.
  setString("QEL\\NetServer\\HttpDirs", "Path", fallback);
  EXPECT_TRUE(httpdFindRoot(app.c_str(), root, sizeof root));
  EXPECT_EQ(root, fallback);
  for (const char* httpPath : {"", "relative/www", ".", "/no/such/folder"}) {
    setString("QEL\\NetServer", "HTTPPath", httpPath);
    EXPECT_TRUE(httpdFindRoot(app.c_str(), root, sizeof root)) << httpPath;
    EXPECT_EQ(root, fallback) << httpPath;
  }
  // "Path" still names the fallback folder, so this result shows that a usable "HTTPPath" wins
  // over it.
  setString("QEL\\NetServer", "HTTPPath", configured);
  EXPECT_TRUE(httpdFindRoot(app.c_str(), root, sizeof root));
  EXPECT_EQ(root, configured);
  // The executable's folder is configured twice, once with its trailing slash and once without.
  // Both spellings must be recognised as the same folder, which a plain string comparison with the
  // argument would miss.
  setString("QEL\\NetServer", "HTTPPath", app);
  setString("QEL\\NetServer\\HttpDirs", "Path", app.substr(0, app.size() - 1));
  EXPECT_FALSE(httpdFindRoot(app.c_str(), root, sizeof root)) << "the executable's own folder";

  // A folder html beside the executable, or in a bundle's resources, comes first.
  mkdir((app + "html").c_str(), 0755);
  // Both settings still name the refused folder, so success can come only from the new html
  // folder. This root ends in a slash, while a configured root comes back as it was written.
  EXPECT_TRUE(httpdFindRoot(app.c_str(), root, sizeof root));
  EXPECT_EQ(root, app + "html/");
  // In a bundle the search goes from Contents/MacOS/ up one level and down into Resources/html/.
  EXPECT_TRUE(httpdFindRoot((bundle + "Contents/MacOS/").c_str(), root, sizeof root));
  EXPECT_EQ(root, bundle + "Contents/Resources/html/");
  // The html folder exists by now, so the four-byte buffer is the only reason to fail; a shortened
  // path must not be returned as a root.
  EXPECT_FALSE(httpdFindRoot(app.c_str(), root, 4)) << "a root that does not fit is none";
}

// "HTTPDefName" comes before "DefaultFile", and index.html is used when neither is set. A refused
// "HTTPDefName" gives index.html and not the start.htm still stored in "DefaultFile", unlike the
// root search, which moves on to its next setting.
TEST_F(Module, DefaultDocumentName) {
  char name[64];
  httpdDefaultName(name, sizeof name);
  EXPECT_STREQ(name, "index.html");
  setString("QEL\\NetServer\\HttpDirs", "DefaultFile", "start.htm");
  httpdDefaultName(name, sizeof name);
  EXPECT_STREQ(name, "start.htm");
  // A default name must be a single file name: a slash, a backslash or ".." is enough to refuse
  // it.
  for (const char* bad : {"../../etc/passwd", "sub/page.html", "..", "a\\b"}) {
    setString("QEL\\NetServer", "HTTPDefName", bad);
    httpdDefaultName(name, sizeof name);
    EXPECT_STREQ(name, "index.html") << bad;
  }
  setString("QEL\\NetServer", "HTTPDefName", "home.html");
  httpdDefaultName(name, sizeof name);
  EXPECT_STREQ(name, "home.html");
}

TEST(ModuleRequest, FamiliesAreJudgedByTheRequestLine) {
  struct Case {
    const char* text;
    // With false here, "/quorvelcmd?setscope=1" belongs to the router; with true, the same request
    // belongs to the host.
    bool hook;
    HttpdFamily family;
  } cases[] = {
      {"GET /quorvelcmd?setscope=1 HTTP/1.1\r\n\r\n", true, kFamilyHost},
      {"GET /quilp?request=state HTTP/1.1\r\n", true, kFamilyHost},
      {"POST /x/quorvelcmd?a HTTP/1.1\r\n", true, kFamilyHost},
      {"GET /config?x=1 HTTP/1.1\r\n", true, kFamilyConfig},
      {"GET /options? HTTP/1.1\r\n", true, kFamilyConfig},
      {"GET /descriptors?all HTTP/1.1\r\n", true, kFamilyConfig},
      {"GET /config?/quorvelcmd? HTTP/1.1\r\n", true, kFamilyHost},  // the host family wins
      {"GET /quorvelcmd?setscope=1 HTTP/1.1\r\n", false, kFamilyRouter},
      {"GET /QUORVELCMD?x HTTP/1.1\r\n", true, kFamilyRouter},
      {"GET /style.css HTTP/1.1\r\nReferer: http://h/quorvelcmd?x=1\r\n\r\n", true, kFamilyRouter},
      {"GET /index.html HTTP/1.1\r\nX-A: /config?x\r\n\r\n", true, kFamilyRouter},
  };
  // Matching respects case and ends with the request line, so a Referer or X-A header holding a
  // command word leaves the request with the router.
  for (const Case& c : cases) EXPECT_EQ(httpdClassify(c.text, c.hook), c.family) << c.text;
}

// For the host family the body decides: a leading "{" or "[" means JSON, anything else XML, even
// when the URL ends in .png. For the router the words of the URL count too, but a body of markup
// overrides a picture label.
TEST(ModuleRequest, ContentTypeRules) {
  const std::string json = "Content-Type: application/json\r\n";
  const std::string xml = "Content-Type: application/xml; charset=uft-8\r\n";
  const std::string jpeg = "Content-Type: image/jpeg\r\n";
  const std::string plain = "Content-Type: text/plain\r\n";
  struct Case {
    const char* text;
    HttpdFamily family;
    const char* body;
    // The whole header line is expected, including its closing CRLF.
    std::string line;
  } cases[] = {
      {"GET /quorvelcmd?a HTTP/1.1\r\n", kFamilyHost, "{\"response\":1}", json},
      {"GET /quorvelcmd?a HTTP/1.1\r\n", kFamilyHost, "[1,2]", json},
      {"GET /quorvelcmd?a HTTP/1.1\r\n", kFamilyHost, "<r/>", xml},
      {"GET /quorvelcmd?a.png HTTP/1.1\r\n", kFamilyHost, "ok", xml},
      {"GET /QELXMLStatus HTTP/1.1\r\n", kFamilyRouter, "x", xml},
      {"GET /QELGetState HTTP/1.1\r\n", kFamilyRouter, "<x>", xml},
      // Pages are HTML; messages stay XML whatever they carry.
      {"GET /QELStatus HTTP/1.1\r\n", kFamilyRouter, "<HTML><HEAD>", "Content-Type: text/html\r\n"},
      {"GET /QELPassThrough?f=a HTTP/1.1\r\n", kFamilyRouter, "<!DOCTYPE html>", "Content-Type: text/html\r\n"},
      {"GET /QELXMLStatus HTTP/1.1\r\n", kFamilyRouter, "<HTML>", xml},
      {"GET /a/b.xml HTTP/1.1\r\n", kFamilyRouter, "x", xml},
      {"GET /QELXMLMediaCmd?cmd=getvalue&mpreview HTTP/1.1\r\n", kFamilyRouter, "\xFF\xD8\xFF", jpeg},
      // Markup is never labelled a picture, whatever words the URL holds.
      {"GET /QELMediaCmd?GetValue&cmdalt=1000007&speed=0&mpreview HTTP/1.1\r\n", kFamilyRouter, "<HTML><HEAD>",
       "Content-Type: text/html\r\n"},
      {"GET /QELXMLMediaCmd?Stop&mpreview HTTP/1.1\r\n", kFamilyRouter, "<?xml ?>", xml},
      {"GET /QELXMLGetPicon?a HTTP/1.1\r\n", kFamilyRouter, "<e/>", xml},
      {"GET /QELPassThrough?f=a.gif HTTP/1.1\r\n", kFamilyRouter, "GIF8", "Content-Type: image/gif\r\n"},
      {"GET /p.bmp HTTP/1.1\r\n", kFamilyRouter, "BM", "Content-Type: image/bmp\r\n"},
      {"GET /p.png HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: image/png\r\n"},
      {"GET /p.jpeg HTTP/1.1\r\n", kFamilyRouter, "x", jpeg},
      {"GET /p.tif HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: image/tiff\r\n"},
      {"GET /p.pdf HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: application/pdf\r\n"},
      {"GET /p.css HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: text/css\r\n"},
      {"GET /p.ico HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: image/x-icon\r\n"},
      {"GET /QELPage.htm HTTP/1.1\r\n", kFamilyRouter, "x", "Content-Type: text/html\r\n"},
      {"GET /QELGetFrame HTTP/1.1\r\n", kFamilyRouter, "1234", plain},
      // Header lines do not count, only the request line.
      {"GET /QELGetFrame HTTP/1.1\r\nReferer: http://h/a.png\r\n\r\n", kFamilyRouter, "12", plain},
      {"GET /QELGetFrame HTTP/1.1\r\nAccept: a.xml\r\n\r\n", kFamilyRouter, "12", plain},
      {"GET /QELGetFrame HTTP/1.1\r\nX: /QELXML\r\n\r\n", kFamilyRouter, "12", plain},
      // Searches start at the sixth character of the request line.
      {".png", kFamilyRouter, "x", plain},
  };
  // In "GET /p.png" the sixth character is the "p" after the slash, so the extension is found. The
  // bare text ".png" has only four characters, so nothing is left to search and the result is
  // text/plain.
  for (const Case& c : cases) {
    // The length comes from strlen, so a case body cannot contain a null byte; the three JPEG
    // bytes are measured as 3.
    EXPECT_EQ(httpdContentType(c.text, c.family, c.body, static_cast<unsigned>(strlen(c.body))), c.line)
        << c.text;
  }
  // With no body there is no first character to judge, so a host reply falls back to XML and the
  // null pointer must not be read.
  EXPECT_EQ(httpdContentType("GET /x HTTP/1.1", kFamilyHost, nullptr, 0), xml);
}

// The method and first slash are dropped, and the text is cut at " HTTP/" or the line end,
// whichever comes first. The query follows the first "?", so "a?b?c" gives "b?c". Without a "?" it
// repeats the whole request, except for QELXMLNextDirEntry, where it is empty.
TEST(ModuleRequest, SetRequestSplitsTheRequestLine) {
  struct Case {
    const char* text;
    const char* request;
    const char* query;
  } cases[] = {
      {"GET /QELGetState?channel=2 HTTP/1.1\r\nHost: x\r\n\r\n", "QELGetState?channel=2", "channel=2"},
      {"POST /QELGetState?channel=2 HTTP/1.1\r\n", "QELGetState?channel=2", "channel=2"},
      {"GET /QELStatus HTTP/1.1", "QELStatus", "QELStatus"},
      {"GET /QELXMLNextDirEntry HTTP/1.1", "QELXMLNextDirEntry", ""},
      {"GET /QELXMLNextDirEntry?dir=a HTTP/1.1", "QELXMLNextDirEntry?dir=a", "dir=a"},
      {"GET /a?b?c HTTP/1.1", "a?b?c", "b?c"},
      {"GET /QELStatus\r\nReferer: http://h/ HTTP/1.1\r\n", "QELStatus", "QELStatus"},
      {"GET /HTTP/page HTTP/1.1", "HTTP/page", "HTTP/page"},
      {"GET / HTTP/1.1", "", ""},
      {"GET ", "", ""},
      {"QELXMLStatus?channel=1", "QELXMLStatus?channel=1", "channel=1"},
      {"qelxmlStatus x", "qelxmlStatus x", "qelxmlStatus x"},
      {"QELStatus", "QELStatus", "QELStatus"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    CHttpRequest r;
    g_client.SetRequest(c.text, &r);
    EXPECT_EQ(r.m_request, c.request) << c.text;
    EXPECT_EQ(r.m_query, c.query) << c.text;
    EXPECT_EQ(r.m_query1, r.m_query);
    EXPECT_EQ(r.m_query2, r.m_query);
    // The object counts as set even when the text was empty.
    EXPECT_EQ(r.m_fSet, 1);
  }
}

// "QEL" and "index" are matched with their case, and "index" may follow a folder. The Referer case
// is not routed because SetRequest has already cut the header lines away.
TEST(ModuleRequest, OnlyQelAndIndexRequestsAreRouted) {
  struct Case {
    const char* text;
    bool routed;
  } cases[] = {
      {"GET /QELStatus HTTP/1.1", true},
      {"GET /sub/index.html HTTP/1.1", true},
      {"GET /qelstatus HTTP/1.1", false},
      {"GET /Index.html HTTP/1.1", false},
      {"GET /style.css HTTP/1.1\r\nReferer: http://h/QELStatus\r\n", false},
  };
  for (const Case& c : cases) {
    CHttpRequest r;
    EXPECT_FALSE(g_client.IsQelRequest(&r)) << "an empty object is never routed";
    g_client.SetRequest(c.text, &r);
    EXPECT_EQ(g_client.IsQelRequest(&r), c.routed) << c.text;
  }
}

// The count is the position of the highest set bit, not the number of bits: audio 0x30 has bits 4
// and 5 set and gives 6. Bit 0 alone counts as one for video but as none for audio and info.
TEST(ModuleRequest, ChannelCountsFollowTheHighestPresetBit) {
  qelTestReset();
  struct Case {
    uint32_t video, audio, info;
    unsigned v, a, i;
  } cases[] = {
      {0x1, 0x3, 0x0, 1, 2, 0},
      {0x1, 0x1, 0x1, 1, 0, 0},
      {0x0, 0x30, 0x2, 0, 6, 2},
      {0x80000000u, 0xFFFF, 0x5, 32, 16, 3},
  };
  g_client.m_dwChannel = 1;
  for (const Case& c : cases) {
    qelTestSetPresets(1, c.video, c.audio, c.info);
    // The value 99 matches no expected count, so an output left unwritten fails the comparison,
    // also where 0 is expected.
    unsigned v = 99, a = 99, i = 99;
    EXPECT_EQ(g_client.GetAvailChannels(&v, &a, &i), 0);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(i, c.i);
    // Outputs the caller does not want may be null.
    EXPECT_EQ(g_client.GetAvailChannels(nullptr, &a, nullptr), 0);
  }
  // A channel the engine does not know keeps the presets 1, 3 and 0.
  g_client.m_dwChannel = QEL_MAX_CHANNELS;
  // The starting values differ from the expected 1, 2 and 0, so each must really be written. Audio
  // preset 3 has bit 1 as its highest, hence 2.
  unsigned v = 0, a = 0, i = 9;
  g_client.GetAvailChannels(&v, &a, &i);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(i, 0u);
  // g_client is shared by the tests in this program, so the channel is put back for those that
  // follow.
  g_client.m_dwChannel = 0;
  qelTestReset();
}

// Opening is refused with -1, while the other entries report 0. qelInit is called twice because a
// repeated call must succeed too.
TEST(ModuleEntry, ModuleEntriesAnswerWithoutAChannel) {
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctPlay);
  EXPECT_EQ(qelOpen(0), -1);
  EXPECT_EQ(qelCmd(0, &cmd), 0);
  EXPECT_EQ(qelConfigure(0, nullptr), 0);
  EXPECT_EQ(qelClose(0), 0);
  EXPECT_EQ(qelInit(), 0);
  EXPECT_EQ(qelInit(), 0);
}

int g_hookCalls = 0;
// The position carries the channel back to the test, and the return value 7 tells the hook's
// answer apart from the engine's 0.
int recordHook(unsigned int channel, MEDIACMD* record) {
  g_hookCalls++;
  record->position = 1000 + channel;
  return 7;
}

TEST(ModuleEntry, CommandRecordsGoToTheHookOrTheEngine) {
  qelTestReset();
  g_hookCalls = 0;  // a repeated run counts afresh
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, 0, QEL_VALUE_TCTYPE);
  EXPECT_EQ(httpdMediaCmd(0, &cmd), 0) << "no hook yet: the engine executes";
  EXPECT_EQ(cmd.position, 2u);

  // The hook is set with 5 but called for channel 3, and position 1003 shows that it receives the
  // channel of the call, not the number given when it was set.
  EXPECT_EQ(httpdSetMediaCmd(5, recordHook), 0);
  EXPECT_EQ(httpdMediaCmd(3, &cmd), 7);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(cmd.position, 1003u);

  // A null hook hands the records back to the engine; the call count staying at 1 below confirms
  // it.
  EXPECT_EQ(httpdSetMediaCmd(0, nullptr), 0);
  mediaCmdInit(&cmd, ctPlay);
  EXPECT_EQ(httpdMediaCmd(2, &cmd), 0);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(qelGetSpeed(2), QEL_SPEED_NORMAL) << "the engine's qelMediaCmd ran";
  qelTestReset();
}

TEST(ModuleEntry, HandleRequestAnswersNothingTheRouterDoesNotServe) {
  // The pointer starts as a non-null dummy, so the check for null passes only if the call clears
  // it.
  char* body = reinterpret_cast<char*>(1);
  char text[] = "GET /style.css HTTP/1.1\r\n\r\n";
  EXPECT_EQ(qelHttpdHandleRequest(text, &body), 0u);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(qelHttpdHandleRequest(nullptr, nullptr), 0u);
}

// The path is handed over in a writable buffer and must come back unchanged when nothing maps it;
// a null path also returns 0.
TEST(ModuleEntry, VirtualCheckWithoutFoldersMapsNothing) {
  char path[4096] = "/media/clip.mov";
  EXPECT_EQ(qelCheckVirtual(path), 0);
  EXPECT_STREQ(path, "/media/clip.mov");
  EXPECT_EQ(qelCheckVirtual(nullptr), 0);
}

}  // namespace
