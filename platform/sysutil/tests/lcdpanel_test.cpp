// The panel driver against a panel on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lcdpanel.h"
#include "testpanel.h"
#include "ymos.h"

using orlivex::test::TestPanel;

namespace {

// Opens the driver on a simulated panel for each test and closes it afterwards. The driver keeps
// the open panel to itself, so the lcd calls take no handle; port is needed only for looking at
// the serial line directly.
class LcdPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(panel.device().empty());
    port = lcdOpenComString(panel.device().c_str(), 19200);
    ASSERT_NE(port, YM_INVALID_HANDLE);
  }
  void TearDown() override { lcdCloseCom(); }

  TestPanel panel;
  YMHANDLE port = YM_INVALID_HANDLE;
};

TEST_F(LcdPanelTest, TextLandsWhereItIsSentAndIsCutAtTheLineEnd) {
  EXPECT_EQ(lcdClear(), 0);
  EXPECT_EQ(lcdSendText(1, 0, "   Starting . . .   ", 20), 0);
  EXPECT_EQ(lcdSendText(0, 4, "orlivex.example.net:long tail", 29), 0);  // 16 fit from column 4
  // The line break and the 0x01 byte each arrive as a blank. The literal is split because "\x01c"
  // would be read as a single escape.
  EXPECT_EQ(lcdSendText(3, 2, "a\nb\x01" "c", 5), 0);                     // no byte ends a line early
  ASSERT_TRUE(panel.waitFor([&] { return panel.line(3) != std::string(20, ' '); }));
  EXPECT_EQ(panel.line(0), "    orlivex.example.");
  EXPECT_EQ(panel.line(1), "   Starting . . .   ");
  EXPECT_EQ(panel.line(2), std::string(20, ' '));
  EXPECT_EQ(panel.line(3), "  a b c             ");
  EXPECT_TRUE(panel.badLines().empty());
  EXPECT_EQ(panel.clears(), 1);
}

TEST_F(LcdPanelTest, LedPairsAreClampedAndTheBootScreenIsTheCurrentOne) {
  EXPECT_EQ(lcdSetLED(0, 100, 0), 0);
  EXPECT_EQ(lcdSetLED(3, -5, 250), 0);
  EXPECT_EQ(lcdSendText(2, 0, "boot me", 7), 0);
  EXPECT_EQ(lcdStoreAsBoot(), 0);
  ASSERT_TRUE(panel.waitFor([&] { return panel.bootStores() == 1; }));
  // Values are held to 0 through 100, so the pair -5, 250 goes out as 0,100.
  EXPECT_EQ(panel.ledCommands(), (std::vector<std::string>{"0:100,0", "3:0,100"}));
  EXPECT_EQ(panel.bootScreen().substr(40, 7), "boot me");
}

TEST_F(LcdPanelTest, AKeyRequestBringsThePanelsPacketsToThePort) {
  const std::string packet = TestPanel::keyPacket(16);
  panel.answerKeyRequest(packet);
  // The call only sends the request. The panel's answer, 7 bytes here, stays on the port for the
  // caller to read.
  EXPECT_EQ(lcdReadKeyPress(0), 0);
  ASSERT_TRUE(panel.waitFor([&] { return ymOSSerialGetStat(port, 1) == 7; }));
  char got[16] = {};
  uint32_t n = 0;
  EXPECT_EQ(ymOSSerialRead(port, got, sizeof got, &n), 7);
  EXPECT_EQ(std::string(got, n), packet);
}

TEST_F(LcdPanelTest, ClosingReleasesThePortAndLaterCallsFail) {
  ASSERT_EQ(lcdClear(), 0);
  ASSERT_TRUE(panel.waitFor([&] { return panel.clears() == 1; }));
  EXPECT_EQ(lcdCloseCom(), 0);
  EXPECT_TRUE(panel.waitFor([&] { return panel.closed(); }));
  EXPECT_EQ(ymOSSerialGetStat(port, 1), -1);
  // A second close fails without harm, which also lets TearDown close again after this test.
  EXPECT_EQ(lcdCloseCom(), -1);
  EXPECT_EQ(lcdClear(), -1);
  EXPECT_EQ(lcdSendText(0, 0, "x", 1), -1);
  EXPECT_EQ(lcdSetLED(0, 1, 1), -1);
  EXPECT_EQ(lcdStoreAsBoot(), -1);
  EXPECT_EQ(lcdReadKeyPress(0), -1);
}

TEST_F(LcdPanelTest, ArgumentsOutsideThePanelAreRefused) {
  // Lines run from 0 to 3 and columns from 0 to 19.
  EXPECT_EQ(lcdSendText(4, 0, "x", 1), -1);
  EXPECT_EQ(lcdSendText(0, 20, "x", 1), -1);
  EXPECT_EQ(lcdSendText(0, 0, nullptr, 3), -1);
  EXPECT_EQ(lcdSendText(-1, 0, "x", 1), -1);
  // An LED number outside 0 to 3 is refused, unlike the values of the pair, which are clamped.
  EXPECT_EQ(lcdSetLED(4, 0, 0), -1);
  EXPECT_EQ(lcdSetLED(-1, 0, 0), -1);
}

TEST(LcdPanelOpen, FailedOpensAnswerAnInvalidHandle) {
  EXPECT_EQ(lcdOpenCom(0, 19200), YM_INVALID_HANDLE);
  EXPECT_EQ(lcdOpenComString("/nonexistent/tty", 19200), YM_INVALID_HANDLE);
  EXPECT_EQ(lcdOpenComString("", 19200), YM_INVALID_HANDLE);
  EXPECT_EQ(lcdClear(), -1);  // nothing is open after a failed open
}

TEST(LcdPanelOpen, OpeningAgainClosesThePanelOpenedBefore) {
  TestPanel first, second;
  ASSERT_NE(lcdOpenComString(first.device().c_str(), 19200), YM_INVALID_HANDLE);
  ASSERT_EQ(lcdClear(), 0);
  ASSERT_NE(lcdOpenComString(second.device().c_str(), 19200), YM_INVALID_HANDLE);
  // Seen from the first panel's side, which proves its port was really released and not just
  // forgotten.
  EXPECT_TRUE(first.waitFor([&] { return first.closed(); }));
  EXPECT_EQ(lcdClear(), 0);
  EXPECT_TRUE(second.waitFor([&] { return second.clears() == 1; }));
  EXPECT_EQ(lcdCloseCom(), 0);
}

}  // namespace
