// The edit-list and clip messages against a fake executor and the seeded engine: the
// EDLLine document, the clip walk, clip information and picons from the virtual folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "httprequest.h"
#include "qel.h"
#include "qel_testing.h"
#include "qelhttpd.h"
#include "qelmodule.h"
#include "qelutil.h"
#include "sysutil.h"
#include "testsupport.h"
#include "timecode.h"
#include "virtualdir.h"
#include "ymalloc.h"

// Feeds request text straight into g_client.HandleRequest, without a socket, and compares the XML
// or picture bytes that come back. Beneath the handler sits fakeExecutor, which notes each record
// in g_seen and then answers it from g_type and g_answer or hands it to the seeded engine. These
// globals outlive a test, so the base fixture resets them before and after, and the loops that
// look at g_seen clear it for each case. The derived fixtures run the base SetUp first and then
// add clips, or folders and a configuration store.
extern char gsztHTTPPath[4096];

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

// A record as it was when it arrived, copied out before the answer is written into that same
// record.
struct Seen {
  unsigned int channel;
  uint32_t cmdalt, flags, position;
  std::string text;  // from byte 76
};

std::vector<Seen> g_seen;
uint32_t g_type = 0;
// Answers records other than the type query; null passes them to the engine.
std::function<int(unsigned int, MEDIACMD*)> g_answer;

int fakeExecutor(unsigned int channel, MEDIACMD* r) {
  char text[4096];
  mediaCmdGetString(r, MEDIACMD_HEADER_SIZE, text, sizeof text);
  g_seen.push_back({channel, r->cmdalt, r->flags, r->position, text});
  // The type query is taken here, before g_answer sees it, so an answer function need only deal
  // with the record its test is about. Without g_answer the engine gives its own type and g_type
  // has no effect.
  if (r->command == ctGetValue && r->cmdalt == 8 && g_answer) {
    r->position = g_type;
    return 0;
  }
  return g_answer ? g_answer(channel, r) : qelMediaCmd(channel, r);
}

struct Reply {
  int result;
  std::string body;
};

// HandleRequest gets a writable copy of the text. The body it hands back is copied by length, so
// zero bytes survive, and then released with YMFree; a null body becomes an empty string.
Reply route(const std::string& text) {
  char* body = nullptr;
  unsigned int length = 0;
  CHttpRequest req;
  std::string t = text;
  int result = g_client.HandleRequest(&t[0], body, length, &req);
  Reply r{result, body ? std::string(body, length) : std::string()};
  if (body) YMFree(body);
  return r;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool askedFor(uint32_t cmdalt) {
  for (const Seen& s : g_seen)
    if (s.cmdalt == cmdalt) return true;
  return false;
}

void setString(const char* key, const char* name, const std::string& value) {
  uint32_t len = static_cast<uint32_t>(value.size());
  ASSERT_EQ(ymCFGValueString(-1, key, name, const_cast<char*>(value.c_str()), &len, 1), 0);
}

class ClipMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    qelTestReset();
    g_seen.clear();
    g_answer = nullptr;
    g_type = 0;
    m_dwCurChannel = 0;
    httpdSetMediaCmd(0, fakeExecutor);
  }
  void TearDown() override {
    httpdSetMediaCmd(0, nullptr);
    // g_answer may hold a lambda that refers to the fixture, as nonPicon does in the picon test,
    // so it is emptied before the fixture goes.
    g_answer = nullptr;
    gsztHTTPPath[0] = 0;
    qelTestReset();
  }
  // The fake executor answers the edit line with these values.
  void answerEditLine(uint32_t position, uint32_t start, uint32_t end, const char* file) {
    g_answer = [=](unsigned int, MEDIACMD* r) {
      // Anything but the edit query fails with -1. The lambda keeps file as a bare pointer, so the
      // text must outlive it; the callers pass literals.
      if (r->cmdalt != 93) return -1;
      r->position = position;
      r->start = start;
      r->end = end;
      mediaCmdPutString(r, MEDIACMD_NAMES_OFFSET, file);
      r->flags |= cmdflagStrings;
      return 0;
    };
  }
};

TEST_F(ClipMessages, EditLineWritesTheReplyInTheChannelsType) {
  answerEditLine(120, 100, 150, "/m/one.mov");
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><EDLLine><!-- Quorvel EDLLine xml structure version 1,0 -->"
      "<Channel Value=\"2\">2</Channel><FileName>/m/one.mov</FileName>";
  // rest is only the start of what follows head: the comparison is cut to their joint length, so
  // the type 3 row can stop at an opening tag. In the PAL row 120 frames at 25 a second are 4
  // seconds and 20 frames, hence 00:00:04.20, and 150 are exactly 6 seconds.
  struct Case {
    uint32_t type;
    std::string rest;
  } cases[] = {
      {0,
       "<Position Value=\"120\" TcType=\"\">120</Position><Start Value=\"100\" TcType=\"\">100</Start>"
       "<End Value=\"150\" TcType=\"\">150</End></EDLLine>"},
      {3,
       "<Position Value=\"120\" TcType=\"frames\">"},
      {TC_CODE_PAL,
       "<Position Value=\"120\" TcType=\"pal\">00:00:04.20</Position><Start Value=\"100\" TcType=\"pal\">"
       "00:00:04.00</Start><End Value=\"150\" TcType=\"pal\">00:00:06.00</End></EDLLine>"},
  };
  for (const Case& c : cases) {
    g_type = c.type;
    g_seen.clear();
    Reply r = route("GET /QELXMLEDLState?channel=2 HTTP/1.1\r\n\r\n");
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.body.substr(0, head.size() + c.rest.size()), head + c.rest) << c.type;
    ASSERT_FALSE(g_seen.empty());
    const Seen& line = g_seen.back();
    EXPECT_EQ(line.channel, 2u);
    EXPECT_EQ(line.cmdalt, 93u);
    EXPECT_EQ(line.flags & 0x10060u, 0x10060u);
  }

  // No edit: -1 in Value, and the type's timecode text of -1.
  g_type = TC_CODE_PAL;
  answerEditLine(MEDIACMD_NOT_GIVEN, MEDIACMD_NOT_GIVEN, MEDIACMD_NOT_GIVEN, "");
  Reply none = route("QELXMLEDLState?channel=1");
  EXPECT_TRUE(has(none.body, "<FileName></FileName><Position Value=\"-1\" TcType=\"pal\">")) << none.body;
}

TEST_F(ClipMessages, EmptyQueryStillAsksChannelMinusOne) {
  answerEditLine(1, 2, 3, "");
  for (const char* text : {"GET /QELXMLEDLState? HTTP/1.1\r\n\r\n", "GET /QELXMLEDLInfo? HTTP/1.1\r\n\r\n"}) {
    g_seen.clear();
    Reply r = route(text);
    ASSERT_EQ(r.result, 1) << text;
    // Keeps size() - 2 below from wrapping round when fewer than two records were sent.
    ASSERT_GE(g_seen.size(), 2u);
    // Channel -1 arrives as 0xFFFFFFFF in the unsigned parameter, and the last two records must
    // both carry it, not just the edit query.
    for (size_t i = g_seen.size() - 2; i < g_seen.size(); ++i) EXPECT_EQ(g_seen[i].channel, 0xFFFFFFFFu) << text;
    EXPECT_EQ(g_seen.back().cmdalt, 93u);
  }
  Reply state = route("GET /QELXMLEDLState? HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(has(state.body, "<Channel Value=\"-1\">-1</Channel>")) << state.body;
}

TEST_F(ClipMessages, EditInfoWritesTheWholeReplyRecord) {
  g_type = TC_CODE_PAL;
  answerEditLine(120, 100, 150, "/m/one.mov");
  Reply r = route("QELXMLEDLInfo?channel=1");
  ASSERT_EQ(r.result, 1);
  EXPECT_TRUE(has(r.body, "<MediaCmd>")) << r.body;
  EXPECT_TRUE(has(r.body, ">GetValue</Command>")) << r.body;
  EXPECT_TRUE(has(r.body, "/m/one.mov")) << r.body;
}

TEST_F(ClipMessages, EditLineOfTheSeededEngine) {
  // The edit puts source frames 10 to 60 at timeline frame 100, so the seek to 130 lands inside
  // it. At 30 frames a second, 130 is 4 seconds and 10 frames, hence 00:00:04:10.
  qelTestAddEdit(0, 100, 10, 60, 1, 3, "/m/one.mov");
  qelSeek(0, 130);
  Reply r = route("QELXMLEDLState?channel=0");
  EXPECT_TRUE(has(r.body, "<FileName>/m/one.mov</FileName><Position Value=\"130\" TcType=\"non-drop-frame\">"
                          "00:00:04:10</Position><Start Value=\"100\"")) << r.body;
}

class SeededClips : public ClipMessages {
 protected:
  void SetUp() override {
    ClipMessages::SetUp();
    qelTestAddClip(0, "ALPHA", 0, 100, "/m/alpha.mov");
    qelTestAddClip(0, "CLIPTWO_", 10, 20, "/m/two.mov");
    qelTestAddClip(0, "GAMMA", 5, 6, "");
  }
};

TEST_F(SeededClips, NextClipWalksTheBinThenAnswersTheErrorRecord) {
  std::vector<std::string> ids;
  std::string last;
  // Three clips and one request past the last. Each ClipID found is sent back as the query of the
  // next request; the first goes out without a query.
  for (int i = 0; i < 4; ++i) {
    Reply r = route(last.empty() ? "QELXMLNextClip" : "GET /QELXMLNextClip?" + last + "&channel=0 HTTP/1.1\r\n\r\n");
    ASSERT_EQ(r.result, 1);
    size_t at = r.body.find("<ClipID>");
    if (at == std::string::npos) {
      EXPECT_TRUE(has(r.body, "<Command Value=\"17\">")) << r.body;
      break;
    }
    last = r.body.substr(at + 8, r.body.find('<', at + 8) - at - 8);
    ids.push_back(last);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"ALPHA", "CLIPTWO_", "GAMMA"}));
}

TEST_F(SeededClips, ClipInfoLooksUpEightCharacters) {
  g_type = 0;
  // Ten characters are sent, and the first eight find CLIPTWO_. The reply gives the clip's first
  // frame, 10, as both position and start.
  Reply r = route("GET /QELXMLClipInfo?CLIPTWO_XY HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.body,
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><ClipInfo><!-- Quorvel ClipInfo xml structure version "
            "1,0 --><Channel Value=\"0\">0</Channel><ClipID>CLIPTWO_</ClipID><FileName>/m/two.mov</FileName>"
            "<Position Value=\"10\" TcType=\"non-drop-frame\">00:00:00:10</Position><Start Value=\"10\" "
            "TcType=\"non-drop-frame\">00:00:00:10</Start><End Value=\"20\" TcType=\"non-drop-frame\">00:00:00:20"
            "</End></ClipInfo>");

  // A clip without a file name gets no FileName element at all, whereas the edit-list document
  // writes an empty one.
  Reply noFile = route("QELXMLClipInfo?GAMMA");
  EXPECT_TRUE(has(noFile.body, "<ClipID>GAMMA</ClipID><Position")) << noFile.body;
}

TEST_F(SeededClips, QueriesThatNameNoClipAnswerTheErrorRecord) {
  struct Case {
    const char* text;
    // Text of the lookup record, value id 95. "channel=2" is looked up as its first eight
    // characters, "channel=", while "&channel=0" is taken off before UNKNOWN is looked up. An
    // encoded zero or line feed ends in the error record without a lookup.
    const char* lookedUp;  // null: no clip is asked for
  } cases[] = {
      {"QELXMLClipInfo?channel=2", "channel="},  // a channel word without "&" stays
      {"QELXMLClipInfo?UNKNOWN&channel=0", "UNKNOWN"},
      {"QELXMLClipInfo?AL%00PHA", nullptr},
      {"QELXMLClipInfo?AL%0APHA", nullptr},
      {"QELXMLNextClip?AL%00PHA", nullptr},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    Reply r = route(c.text);
    ASSERT_EQ(r.result, 1) << c.text;
    EXPECT_TRUE(has(r.body, "<Command Value=\"17\">")) << c.text << r.body;
    EXPECT_FALSE(has(r.body, "<ClipInfo>")) << c.text;
    std::string asked;
    for (const Seen& s : g_seen)
      if (s.cmdalt == 95) asked = s.text;
    EXPECT_EQ(asked, c.lookedUp ? c.lookedUp : "") << c.text;
    // Tells a lookup with empty text from no lookup; both leave asked empty.
    EXPECT_EQ(askedFor(95), c.lookedUp != nullptr) << c.text;
  }
}

class Picons : public ClipMessages {
 protected:
  void SetUp() override {
    ClipMessages::SetUp();
    // The store is closed before ORLIVEX_CONFIG names a fresh file, so that the folder set below
    // goes into a store of this test's own.
    ymCFGClose(-1, 0);
    setenv("ORLIVEX_CONFIG", (makeTempDir("cfg") + "/store.txt").c_str(), 1);
    media = makeTempDir("media");
    outside = makeTempDir("outside");
    html = makeTempDir("html");
    mkdir((html + "/img").c_str(), 0755);
    writeFile(html + "/img/vtr_tc.picon.jpg", "\xFF\xD8vtr");
    writeFile(media + "/clip one.mov", "m");
    // The explicit length 8 keeps the zero byte, at which a plain literal would end, so a picture
    // cut at a zero would be noticed.
    writeFile(media + "/clip one.picon.jpg", std::string("\xFF\xD8\x00picon", 8));
    writeFile(media + "/notes.txt", "<x/>");
    // A picon by its name and its first bytes, so that only its place outside the roots is left as
    // the reason to refuse it.
    writeFile(outside + "/secret.picon.jpg", "\xFF\xD8secret");
    snprintf(gsztHTTPPath, sizeof gsztHTTPPath, "%s/", html.c_str());
    setString("QEL\\NetServer\\FileDirs", "Media", media);
    FreeFileDir();
    InitFileDir();
  }
  void TearDown() override {
    ymCFGClose(-1, 0);
    FreeFileDir();
    InitFileDir();
    ClipMessages::TearDown();
  }
  std::string media, outside, html;
};

TEST_F(Picons, PiconsComeFromTheChannelTheBuiltInsOrTheRootsOnly) {
  const std::string real = readFile(media + "/clip one.picon.jpg");
  const std::string outsideName = outside.substr(outside.rfind('/') + 1);
  // Answers success but names a file that lies inside the root and isn't a picon, so a name that
  // comes from the channel is put to the test too.
  std::function<int(unsigned int, MEDIACMD*)> nonPicon = [&](unsigned int, MEDIACMD* r) {
    if (r->cmdalt == 8) return 0;
    r->position = 1;
    mediaCmdPutString(r, MEDIACMD_HEADER_SIZE, (media + "/notes.txt").c_str());
    return 0;
  };
  struct Case {
    const char* what;
    std::string query;
    int clipMode;
    std::function<int(unsigned int, MEDIACMD*)> channel;  // null: the engine
    std::string bytes;                                     // empty: nothing sent
    // False where the path is refused before the picon query, value id 1000000, goes out. The
    // built-in row does ask the channel, yet its bytes are those of img/vtr_tc.picon.jpg under the
    // HTML folder.
    bool reachesTheChannel;
  } cases[] = {
      {"built-in", "::VTR_TC", 0, nullptr, "\xFF\xD8vtr", true},
      {"virtual file", "/Media/clip%20one.mov.jpg", 0, nullptr, real, true},
      {"frame of the timeline", "150", 1, nullptr, real, true},
      {"real absolute path", outside + "/secret.picon.jpg", 0, nullptr, "", false},
      {"no root", "/Nowhere/clip%20one.picon.jpg", 0, nullptr, "", false},
      {"climb", "/Media/../" + outsideName + "/secret.picon.jpg.jpg", 0, nullptr, "", false},
      {"climb by backslash", "/Media\\..\\" + outsideName + "\\secret.picon.jpg.jpg", 0, nullptr, "", false},
      {"channel names a non-picon", "/Media/clip%20one.mov.jpg", 0, nonPicon, "", true},
      {"a picon placed in a root", "/Media/clip%20one.picon.jpg.jpg", 0,
       [](unsigned int, MEDIACMD*) { return 0; }, real, true},
  };
  qelTestAddEdit(0, 100, 0, 100, 1, 3, (media + "/clip one.mov").c_str());
  for (const Case& c : cases) {
    g_seen.clear();
    g_answer = c.channel;
    qelSetClipMode(0, c.clipMode);
    CHttpRequest req;
    const std::string text = "GET /QELXMLGetPicon?" + c.query + " HTTP/1.1\r\n\r\n";
    char* body = nullptr;
    unsigned int length = 0;
    std::string t = text;
    // Called directly and not through route(), because httpdContentType below needs the body
    // before it is freed.
    int result = g_client.HandleRequest(&t[0], body, length, &req);
    std::string got = body ? std::string(body, length) : std::string();
    EXPECT_EQ(result, c.bytes.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(got, c.bytes) << c.what;
    if (body) {
      EXPECT_STREQ(httpdContentType(text.c_str(), kFamilyRouter, body, length), "Content-Type: image/jpeg\r\n");
      YMFree(body);
    }
    EXPECT_EQ(askedFor(1000000), c.reachesTheChannel) << c.what;
    if (c.clipMode == 1) {
      ASSERT_FALSE(g_seen.empty());
      EXPECT_EQ(g_seen.back().position, 150u);
      EXPECT_EQ(g_seen.back().flags, 0x10040u);
    }
  }
  qelSetClipMode(0, 0);
  const char* line = "GET /QELXMLGetPicon?x HTTP/1.1\r\n\r\n";
  EXPECT_STREQ(httpdContentType(line, kFamilyRouter, "<a/>", 4), "Content-Type: application/xml; charset=uft-8\r\n");
}

TEST_F(Picons, ClipInfoNamesThePiconAsAClientAsksForIt) {
  qelTestAddClip(0, "ONE", 0, 50, (media + "/clip one.mov").c_str());
  Reply r = route("QELXMLClipInfo?ONE");
  EXPECT_TRUE(has(r.body, "<Picon>/Media/clip one.picon.jpg</Picon></ClipInfo>")) << r.body;
  Reply picon = route("GET /QELXMLGetPicon?/Media/clip%20one.picon.jpg HTTP/1.1\r\n\r\n");
  EXPECT_EQ(picon.body, readFile(media + "/clip one.picon.jpg"));
}

TEST(ClipNames, RemoveIllegalEDLDropsEscapes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"clip%20one.mov", "clip one.mov"}, {"a%2e%2e%2fb", "a   b"}, {"end%2", "end "}, {"%", " "}, {"", ""}};
  // The name is edited in place, hence the copy. Escapes aren't decoded: each becomes one space,
  // so %2e%2e%2f gives three spaces and not a climb, and one cut short at the end gives a space as
  // well.
  for (const auto& c : cases) {
    char name[64];
    snprintf(name, sizeof name, "%s", c.in);
    EXPECT_EQ(CMyHttpClient::RemoveIllegalEDL(name), 0);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

}  // namespace
