// Generated pages against the engine layer's channels, clips and edit list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "httprequest.h"
#include "qel.h"
#include "qel_testing.h"
#include "testsupport.h"
#include "ymalloc.h"

// Builds pages with CMyHttpClient's QELHandle methods and looks in them for pieces of HTML that
// reflect channels, clips, edits and settings put into the engine just before. page() is the
// common path: it runs the query's words, calls a builder through a member pointer, checks the
// length and frees the body. PassThrough adds temporary folders and points the global gsztHTTPPath
// at one of them, which has to be put back afterwards. The last test compares the class and
// picture names in the pages with the static files.
extern char gsztHTTPPath[4096];

namespace {

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    qelTestReset();
    m_dwCurChannel = 0;
  }
  void TearDown() override {
    m_dwCurChannel = 0;
    qelTestReset();
  }
  // Runs the query's words, then one page builder; the page as text.
  std::string page(const std::string& query, int (CMyHttpClient::*build)(char*&, unsigned int&)) {
    CHttpRequest request;
    request.m_query = query;
    // The words have to run before the builder, because they leave the page type and the channel
    // in the client, where the builder finds them.
    client.ProcessQELCmds(&request);
    char* body = nullptr;
    unsigned int length = 0;
    EXPECT_EQ((client.*build)(body, length), 1);
    // The body may be null, which becomes an empty text here. It is copied by its length, so the
    // next line can tell a wrong length or a zero inside the page from a good one; the buffer
    // itself goes back through YMFree.
    std::string text = body ? std::string(body, length) : std::string();
    EXPECT_EQ(text.size(), body ? strlen(body) : 0u) << "the length is the page's";
    if (body) YMFree(body);
    return text;
  }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  CMyHttpClient client;
};

TEST_F(Pages, StatusLayoutsAndPercentages) {
  // The percentage is the speed over 65520, so 32760 gives 50% and the sign is kept for reverse
  // play.
  const struct {
    int32_t speed;
    const char* percent;
  } cases[] = {{65520, "100%"}, {32760, "50%"}, {-32760, "-50%"}, {0, "0%"}};
  for (const auto& c : cases) {
    qelPlayAtSpeed(0, c.speed, -1);
    // The expected texts are read before the page is built, so the comparison holds only while the
    // time code stands still in between.
    char tc[QEL_TC_TEXT_SIZE] = {}, st[QEL_TC_TEXT_SIZE] = {};
    qelGetCurTC(0, tc, sizeof tc);
    qelGetCurState(0, st, sizeof st);
    const std::string one = page("type=1", &CMyHttpClient::QELHandleStatus);
    EXPECT_TRUE(has(one, "<TITLE>QEL Status Type 1(Generated)</TITLE><META HTTP-EQUIV=\"Refresh\" CONTENT=\"1\">"));
    EXPECT_TRUE(has(one, std::string("<BODY>") + st + " " + c.percent + " " + tc + " </BODY></HTML>\n\r"))
        << one;
    const std::string plain = page("", &CMyHttpClient::QELHandleStatus);
    EXPECT_TRUE(has(plain, std::string("<P>") + c.percent + "</P>")) << c.speed;
    const std::string all = page("", &CMyHttpClient::QELHandleChannels);
    EXPECT_TRUE(has(all, std::string(" &nbsp;") + c.percent + "<BR>")) << c.speed;
  }
  EXPECT_TRUE(has(page("type=2", &CMyHttpClient::QELHandleStatus), "% <BR>"));
}

TEST_F(Pages, AudioLevels) {
  // The shown level fits level * 100 / 65536 with the fraction dropped: 32768 gives 50 and 65535
  // gives 99, not 100. A level of -1 is shown as 0, whereas the video page leaves such a row out.
  const struct {
    int32_t level;
    const char* shown;
  } cases[] = {{32768, "50"}, {-1, "0"}, {65535, "99"}};
  for (const auto& c : cases) {
    qelTestSetSetting(0, "AudioInputLevel", c.level);
    qelTestSetSetting(0, "AudioInput", 512);
    const std::string p = page("", &CMyHttpClient::QELHandleAudio);
    EXPECT_TRUE(has(p, std::string("<TD width=100>In Level</TD><TD>") + c.shown + "</TD>")) << c.level;
    EXPECT_TRUE(has(p, "Input</TD><TD>AES/EBU</TD>"));
    EXPECT_TRUE(has(p, "</TABLE></BODY></HTML>\r\n"));
  }
}

TEST_F(Pages, VideoLevelsAreRoundedAndMissingOnesLeftOut) {
  // No input setup: the time-base corrector's levels.
  qelTestSetSetting(0, "VideoInputSetup", -1);
  qelTestSetSetting(0, "VideoTBCVideo", 32768);
  // Rounding shows at these two levels: 98 * 100 / 65536 is about 0.15 and gives 0, while 328
  // gives about 0.5005 and so 1.
  qelTestSetSetting(0, "VideoTBCSetup", 98);
  qelTestSetSetting(0, "VideoTBCHue", 328);
  qelTestSetSetting(0, "VideoTBCChroma", -1);
  qelTestSetSetting(0, "VideoInput", 0x4000);
  const std::string p = page("", &CMyHttpClient::QELHandleVideo);
  EXPECT_TRUE(has(p, "<TD width=100>Video</TD><TD>50</TD>"));
  EXPECT_TRUE(has(p, "<TD width=75>Setup</TD><TD>0</TD>"));
  EXPECT_TRUE(has(p, "<TD>Hue</TD><TD>1</TD>"));
  EXPECT_FALSE(has(p, "Chroma"));
  EXPECT_TRUE(has(p, "Input</TD><TD>Serial Digital 2</TD>"));
  EXPECT_TRUE(has(p, "<TD>Reference</TD><TD>Internal</TD>"));
}

TEST_F(Pages, EditListShowsTracksAndSeekLinks) {
  // In this mode the media page shows the channel's edit list.
  qelSetClipMode(1, QEL_CLIPMODE_VTR);
  // The last two numbers choose the track text: 1 with 5 (bits 0 and 2) gives VA0A2, 0 with 3
  // gives AA, and 2 with 0 gives V+.
  qelTestAddEdit(1, 0, 0, 30, 1, 5, "/media/a/one.mov");
  qelTestAddEdit(1, 30, 0, 60, 0, 3, "/media/b/two.mov");
  qelTestAddEdit(1, 90, 0, 30, 2, 0, "/media/c/<x>.mov");
  const std::string p = page("channel=1&type=1", &CMyHttpClient::QELHandleMedia);
  for (const char* tracks : {">VA0A2</TD>", ">AA</TD>", ">V+</TD>"}) EXPECT_TRUE(has(p, tracks)) << tracks;
  EXPECT_TRUE(has(p, "<A HREF=\"QELMedia?type=1&channel=1&seek="));
  EXPECT_TRUE(has(p, ">one.mov</A>"));
  EXPECT_TRUE(has(p, ">/media/b/</TD>"));
  EXPECT_TRUE(has(p, "&lt;x&gt;.mov"));
  EXPECT_FALSE(has(p, "<x>"));
  EXPECT_FALSE(has(p, "QELSelects")) << "type 1: transport only";
  EXPECT_TRUE(has(p, "qel_play.gif"));
}

// The page keeps both selects, so the user can still move to another channel, but has no transport
// buttons and no table.
TEST_F(Pages, MediaForAMissingChannel) {
  const std::string p = page("channel=7", &CMyHttpClient::QELHandleMedia);
  EXPECT_TRUE(has(p, "Requested channel [7] does not exist</H1><BR>"));
  EXPECT_TRUE(has(p, "QELSelects"));
  EXPECT_TRUE(has(p, "QELMode"));
  EXPECT_FALSE(has(p, "qel_play.gif"));
  EXPECT_FALSE(has(p, "TABLE"));
}

TEST_F(Pages, EngineTextsAreEscapedInTextAndLinks) {
  // This id is exactly eight characters long, so it fits the length that load= keeps.
  ASSERT_EQ(qelTestAddClip(0, "<b>x</b>", 0, 30, "/m/<i>.mov"), 0);
  ASSERT_EQ(qelTestAddClip(0, "a\"><b", 0, 30, "f.mov"), 0);
  ASSERT_EQ(qelTestSetChannelName(0, "Deck \"A\""), 0);
  // Loading the second clip marks its row as selected. Its id holds a quote and brackets, which
  // would end the href early if they were written as they are.
  const std::string p = page("load=a\"><b", &CMyHttpClient::QELHandleMedia);
  EXPECT_TRUE(has(p, "&load=&lt;b&gt;x&lt;/b&gt;\">&lt;b&gt;x&lt;/b&gt;</A>"));
  EXPECT_TRUE(has(p, "&lt;i&gt;.mov"));
  EXPECT_TRUE(has(p, "<TR class=\"mediaSelected\">\n  <TD noWrap class=media width=80><a "
                     "href=\"QELMedia?type=0&channel=0&load=a&quot;&gt;&lt;b\">"));
  EXPECT_FALSE(has(p, "<b>"));
  EXPECT_TRUE(has(p, ">Deck &quot;A&quot;</OPTION>"));
  const std::string sys = page("", &CMyHttpClient::QELHandleSystem);
  EXPECT_TRUE(has(sys, "<TD colSpan=\"2\">Deck &quot;A&quot;</TD>"));
  EXPECT_TRUE(has(sys, "TC Type</TD><TD>Non Drop Frame (29.97/30 FPS)</TD>"));
}

TEST_F(Pages, HourIndexForOtherModes) {
  qelSetClipMode(0, QEL_CLIPMODE_FILM);
  const std::string p = page("type=2", &CMyHttpClient::QELHandleMedia);
  EXPECT_TRUE(has(p, "&seek=23:30:00:00\">23:30:00:00</A>"));
  EXPECT_TRUE(has(p, "&seek=00:00:00:00\">00:00:00:00</A>"));
  EXPECT_FALSE(has(p, "qel_play.gif"));
}

TEST_F(Pages, MiscAndIndexCarryOurTexts) {
  const std::string misc = page("", &CMyHttpClient::QELHandleMisc);
  EXPECT_TRUE(has(misc, "href=\"Apps/AmbrelXO.jar\">Other (JAR File)</A>"));
  EXPECT_TRUE(has(misc, "example.com"));
  EXPECT_TRUE(has(page("", &CMyHttpClient::QELHandleIndex), "The server is improperly configured."));
}

class PassThrough : public Pages {
 protected:
  void SetUp() override {
    Pages::SetUp();
    // The old path has to be copied before it is overwritten below, or TearDown would have nothing
    // to put back.
    saved = gsztHTTPPath;
    root = orlivex::test::makeTempDir("pass");
    outside = orlivex::test::makeTempDir("outside");
    std::ofstream(root + "/page.txt") << "hello";
    std::ofstream(root + "/empty.txt");
    mkdir((root + "/sub").c_str(), 0755);
    std::ofstream(root + "/sub/in.txt") << "sub";
    std::ofstream(outside + "/secret.txt") << "secret";
    // The link's name lies under the root but its target does not, so looking at the name alone
    // would let the secret out.
    symlink((outside + "/secret.txt").c_str(), (root + "/link.txt").c_str());
    snprintf(gsztHTTPPath, sizeof gsztHTTPPath, "%s", root.c_str());
  }
  void TearDown() override {
    snprintf(gsztHTTPPath, sizeof gsztHTTPPath, "%s", saved.c_str());
    Pages::TearDown();
  }
  std::string saved, root, outside;
};

TEST_F(PassThrough, ServesOnlyFilesUnderTheRoot) {
  // An empty file answers 0 and has no body, while a missing or refused one answers 1 with no
  // body. %5C counts as a separator, so sub%5Cin.txt is found. sub%2F..%5Cpage.txt is refused
  // although it would end at a file inside the root.
  const struct {
    std::string query;
    int result;
    const char* body;  // null: no body
  } cases[] = {
      {"page.txt", 1, "hello"},
      {"/sub/in.txt", 1, "sub"},
      {"sub%5Cin.txt", 1, "sub"},
      {"empty.txt", 0, nullptr},
      {"missing.txt", 1, nullptr},
      {outside + "/secret.txt", 1, nullptr},
      {"../" + outside.substr(outside.rfind('/') + 1) + "/secret.txt", 1, nullptr},
      {"sub/..%2F..%2Fetc/passwd", 1, nullptr},
      {"sub%2F..%5Cpage.txt", 1, nullptr},
      {"link.txt", 1, nullptr},
  };
  for (const auto& c : cases) {
    CHttpRequest request;
    request.m_query = request.m_query2 = c.query;
    client.ProcessQELCmds(&request);
    char* body = nullptr;
    unsigned int length = 0;
    EXPECT_EQ(client.QELHandlePassThrough(body, length, &request), c.result) << c.query;
    if (c.body) {
      // Stops the test here, since building a string from a null body would crash it.
      ASSERT_NE(body, nullptr) << c.query;
      EXPECT_EQ(std::string(body, length), c.body);
    } else {
      EXPECT_EQ(body, nullptr) << c.query;
      EXPECT_EQ(length, 0u);
    }
    if (body) YMFree(body);
  }
}

TEST_F(PassThrough, NoRootServesNothing) {
  gsztHTTPPath[0] = 0;
  CHttpRequest request;
  request.m_query = request.m_query2 = "page.txt";
  char* body = nullptr;
  unsigned int length = 0;
  EXPECT_EQ(client.QELHandlePassThrough(body, length, &request), 1);
  EXPECT_EQ(body, nullptr);
}

}  // namespace

namespace {

// Every class and picture the pages name is one of the static files we ship.
TEST_F(Pages, StaticFilesHoldWhatThePagesName) {
  const std::string html = ORLIVEX_HTTPD_HTML;
  std::ifstream cssFile(html + "/qel.css");
  ASSERT_TRUE(cssFile.good());
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string css((std::istreambuf_iterator<char>(cssFile)), std::istreambuf_iterator<char>());
  qelTestAddClip(0, "C1", 0, 30, "c.mov");
  std::string all;
  for (int mode : {QEL_CLIPMODE_SERVER, QEL_CLIPMODE_VTR, QEL_CLIPMODE_FILM}) {
    qelSetClipMode(0, mode);
    all += page("load=C1", &CMyHttpClient::QELHandleMedia);
  }
  for (auto build : {&CMyHttpClient::QELHandleSystem, &CMyHttpClient::QELHandleStatus,
                     &CMyHttpClient::QELHandleAudio, &CMyHttpClient::QELHandleVideo,
                     &CMyHttpClient::QELHandleMisc, &CMyHttpClient::QELHandleChannels})
    all += page("", build);
  size_t classes = 0, pictures = 0;
  for (size_t at = all.find("class="); at != std::string::npos; at = all.find("class=", at + 1)) {
    // Skips the six characters of class= and one more for a quote, so class=media and
    // class="media" give the same name.
    size_t from = at + 6 + (all[at + 6] == '"');
    std::string name = all.substr(from, all.find_first_of("\" >", from) - from);
    // The space after the name matters: without it, .mediaSelected would also satisfy a search for
    // .media.
    EXPECT_NE(css.find("." + name + " "), std::string::npos) << name;
    classes++;
  }
  for (size_t at = all.find("src=\""); at != std::string::npos; at = all.find("src=\"", at + 1)) {
    std::string name = all.substr(at + 5, all.find('"', at + 5) - at - 5);
    struct stat st {};
    EXPECT_EQ(stat((html + "/" + name).c_str(), &st), 0) << name;
    pictures++;
  }
  // Guards against a search that finds no names and so checks nothing.
  EXPECT_GT(classes, 4u);
  // Six buttons in a row, times three rows, make 18.
  EXPECT_EQ(pictures, 18u) << "three transport rows";
  struct stat st {};
  EXPECT_EQ(stat((html + "/Graphics/f0.gif").c_str(), &st), 0) << "the folder messages' picture";
}

}  // namespace
