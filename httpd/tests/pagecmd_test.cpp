// Page command words and the page widgets, against the engine layer's channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "httprequest.h"
#include "qel.h"
#include "qel_testing.h"

namespace {

// Sends page command words through one CMyHttpClient and checks their effect in the engine layer's
// channels, in the client's own fields and in the HTML of its widgets. run() wraps a query in a
// request for ProcessQELCmds; the tests then read the result back with the qelGet calls.
// m_dwCurChannel lives outside the client and outlasts a request, so SetUp and TearDown both clear
// it, together with the engine.
class PageCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    qelTestReset();
    m_dwCurChannel = 0;
    client.m_dwChannel = 0;
  }
  void TearDown() override {
    m_dwCurChannel = 0;
    qelTestReset();
  }
  // The result 1 is expected even for an empty query or unknown words, so it does not show that a
  // word took effect; callers have to look at the channel afterwards.
  void run(const std::string& query) {
    CHttpRequest request;
    request.m_query = query;
    EXPECT_EQ(client.ProcessQELCmds(&request), 1) << query;
  }
  static std::string state(uint32_t channel) {
    char t[QEL_TC_TEXT_SIZE] = {};
    qelGetCurState(channel, t, sizeof t);
    return t;
  }
  CMyHttpClient client;
};

// Non-drop 30: one second is 30 frames.
TEST_F(PageCmds, WordsRunInOrderOnTheChannelInForce) {
  // Order decides the outcome: play before speed=-65520 runs at normal speed, while speed first
  // makes play use -65520. 10:00 is frame 300, so +1:00 gives 330, a space in place of the plus
  // gives the same, and -5:00 gives 300 - 150 = 150.
  const struct {
    const char* query;
    uint32_t channel;
    const char* state;
    int32_t speed;
    int32_t position;
  } cases[] = {
      {"play&speed=-65520", 0, "Play", QEL_SPEED_NORMAL, 0},
      {"speed=-65520&play", 0, "Play", -65520, 0},
      {"speed=65520&PLAY", 0, "Play", QEL_SPEED_NORMAL, 0},
      {"seek=10:00&SEEK=+1:00", 0, "Stop", 0, 330},
      {"seek=10:00&seek= 1:00", 0, "Stop", 0, 330},
      {"seek=10:00&seek=-5:00", 0, "Stop", 0, 150},
      {"seek=0", 0, "Stop", 0, 0},
      {"channel=2&&record", 2, "Record", QEL_SPEED_NORMAL, 0},
      {"record&channel=3&pause", 3, "Pause", 0, 0},
      {"nonsense&play&bogus=1", 0, "Play", QEL_SPEED_NORMAL, 0},
  };
  for (const auto& c : cases) {
    // The rows share one fixture, so without this reset a running state or a position would leak
    // into the next row.
    qelTestReset();
    run(c.query);
    EXPECT_EQ(state(c.channel), c.state) << c.query;
    EXPECT_EQ(qelGetSpeed(c.channel), c.speed) << c.query;
    EXPECT_EQ(qelGetPosition(c.channel), c.position) << c.query;
  }
}

TEST_F(PageCmds, StateIsResetOnEveryRequest) {
  // delete=Q comes after the longer clip id and must replace it whole, with no characters of the
  // old id left behind.
  run("type=2&page=x.html&speed=5&clipid=ABCDEFGHIJ&channel=3&delete=Q");
  EXPECT_EQ(client.m_dwPageType, 2u);
  EXPECT_STREQ(client.m_szPage, "x.html");
  EXPECT_EQ(client.m_lSpeed, 5);
  EXPECT_STREQ(client.m_szClipId, "Q");
  EXPECT_EQ(client.m_dwChannel, 3u);
  EXPECT_EQ(client.m_dwFlags, 0x2u) << "the delete bit, and nothing done for it";

  run("");
  EXPECT_EQ(client.m_dwPageType, 0u);
  EXPECT_STREQ(client.m_szPage, "");
  EXPECT_EQ(client.m_lSpeed, QEL_SPEED_NORMAL);
  EXPECT_STREQ(client.m_szClipId, "");
  EXPECT_EQ(client.m_dwChannel, 0u);
  EXPECT_EQ(client.m_dwFlags, 0u);
  EXPECT_EQ(client.m_dwPosition, 0u);
  // The record stop rests at all ones, unlike the position, whose resting value is 0.
  EXPECT_EQ(client.m_dwRecordStop, 0xFFFFFFFFu);
  EXPECT_EQ(state(0), "Stop");
}

// setchannel= changes m_dwCurChannel, from which later requests take their channel. channel=
// changes the client's m_dwChannel, which the next request sets afresh.
TEST_F(PageCmds, SetChannelPersistsAndChannelDoesNot) {
  run("channel=2");
  EXPECT_EQ(client.m_dwChannel, 2u);
  run("play");
  EXPECT_EQ(state(0), "Play");
  EXPECT_EQ(state(2), "Stop");

  run("setchannel=2");
  EXPECT_EQ(m_dwCurChannel, 2u);
  run("pause");
  EXPECT_EQ(client.m_dwChannel, 2u);
  EXPECT_EQ(state(2), "Pause");
  run("channel=1&stop");
  EXPECT_EQ(m_dwCurChannel, 2u) << "channel= is for one request only";
}

TEST_F(PageCmds, LoadKeepsEightCharactersAndMarksTheRequest) {
  ASSERT_EQ(qelTestAddClip(1, "CLIP0001", 300, 600, "a.mov"), 0);
  // The id sent has eleven characters; the clip is found because the id is cut to CLIP0001 before
  // the lookup.
  run("channel=1&load=CLIP0001XYZ");
  EXPECT_STREQ(client.m_szClipId, "CLIP0001");
  EXPECT_EQ(client.m_dwFlags, 0x1u);
  char name[32] = {};
  qelGetClipName(1, name, sizeof name);
  EXPECT_STREQ(name, "CLIP0001");
  EXPECT_EQ(qelGetPosition(1), 300);

  // Without a channel word these act on channel 0, although the request before worked on channel
  // 1.
  run("mode=2&eject");
  EXPECT_EQ(qelGetClipMode(0), 2);
  EXPECT_EQ(state(0), "Eject");
}

TEST_F(PageCmds, RecordStopPassesTheTextAfterTheWord) {
  for (const auto& c : std::vector<std::pair<std::string, std::string>>{{"recstop", ""}, {"recstop=abc", "=abc"}}) {
    run("record&" + c.first);
    // The filler text shows that the call really wrote an empty text in the first case.
    char text[32] = "unchanged";
    int32_t value = 0;
    ASSERT_EQ(qelTestGetRecordStop(0, text, sizeof text, &value), 0);
    EXPECT_EQ(std::string(text), c.second) << c.first;
    EXPECT_EQ(value, -1);
    EXPECT_EQ(state(0), "Stop");
  }
}

TEST_F(PageCmds, MarksAreReadAndNothingMore) {
  run("setin=1:00");
  EXPECT_EQ(client.m_dwPosition, 30u);
  EXPECT_EQ(qelGetPosition(0), 0);
  EXPECT_EQ(state(0), "Stop");
}

TEST_F(PageCmds, ChannelSelectMarksOnlyTheCurrentChannel) {
  ASSERT_EQ(qelGetMaxChannels(), 4);
  ASSERT_EQ(qelTestSetChannelName(1, "Say \"hi\" <b>"), 0);
  run("setchannel=2");
  const std::string html = client.AddChannelSelect("QELMedia?type=1");
  EXPECT_EQ(html.find("\n<FORM NAME=\"QELSelects\">"), 0u);
  size_t options = 0;
  for (size_t at = html.find("<OPTION"); at != std::string::npos; at = html.find("<OPTION", at + 1)) options++;
  EXPECT_EQ(options, 4u);
  EXPECT_EQ(html.find("<OPTION selected"), html.find("<OPTION selected value=\"QELMedia?type=1&setchannel=2\">"));
  // The first and the last match at the same place rule out a second selected option.
  EXPECT_EQ(html.find("<OPTION selected"), html.rfind("<OPTION selected"));
  EXPECT_NE(html.find(">Say &quot;hi&quot; &lt;b&gt;</OPTION>"), std::string::npos);
  EXPECT_NE(html.find("\n</SELECT></FORM>"), std::string::npos);
}

TEST_F(PageCmds, ModeSelectMarksTheModeInForce) {
  const struct {
    int32_t mode;
    const char* selected;
  } cases[] = {{1, "&mode=1\">VTR TC Mode"}, {0, "&mode=0\">Server Mode"}, {2, "&mode=2\">Single Mode"}};
  for (const auto& c : cases) {
    qelSetClipMode(0, c.mode);
    // The empty request puts the client on channel 0, whose mode the widget then reads.
    run("");
    const std::string html = client.AddModeSelect("QELMedia?type=0");
    EXPECT_EQ(html.find("<OPTION selected"), html.rfind("<OPTION selected"));
    EXPECT_NE(html.find(std::string("<OPTION selected value=\"QELMedia?type=0") + c.selected), std::string::npos)
        << c.mode;
  }
}

TEST_F(PageCmds, ModeSelectOfAMissingChannelMarksNone) {
  // The engine answers -1 for the mode of a channel it does not have.
  run("channel=9");
  const std::string html = client.AddModeSelect("QELMedia?type=0");
  EXPECT_EQ(html.find("<OPTION selected"), std::string::npos);
  EXPECT_NE(html.find("\n</SELECT>\n</FORM>"), std::string::npos);
}

TEST_F(PageCmds, SmallTransportLinksDriveTheChannel) {
  const std::string html = client.AddSmallTransport("QELStatus?");
  size_t links = 0;
  for (size_t at = html.find("<A HREF=\"QELStatus?&"); at != std::string::npos;
       at = html.find("<A HREF=\"QELStatus?&", at + 1))
    links++;
  EXPECT_EQ(links, 6u);
  for (const char* gif : {"qel_prev", "qel_rplay", "qel_stop", "qel_pause", "qel_play", "qel_next"})
    EXPECT_NE(html.find(std::string("src=\"Graphics/") + gif + ".gif\""), std::string::npos) << gif;
  // Following the reverse-play link runs the words it carries.
  size_t at = html.find("&speed=");
  // Takes the text after the ampersand up to the closing quote: with the ampersand at 50 and the
  // quote at 70, these are the 19 characters from 51 to 69.
  run(html.substr(at + 1, html.find('"', at) - at - 1));
  EXPECT_EQ(qelGetSpeed(0), -65520);
}

}  // namespace
