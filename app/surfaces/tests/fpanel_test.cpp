// The front-panel thread over a panel on a pseudo-terminal, with a recording window on
// the GUI thread and the test board's scripted answers.
#include "fpanel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "fpanelwindow.h"
#include "fpscreens.h"
#include "sysutil.h"
#include "testpanel.h"
#include "testsupport.h"

using namespace orlivex;
using test::TestPanel;

namespace {

const char kKey[] = "QEL\\Panel";

bool readDword(const char* name, uint32_t* value) { return ymCFGValueDword(-1, kKey, name, value, 0) == 0; }
void writeDword(const char* name, uint32_t value) { ymCFGValueDword(-1, kKey, name, &value, 1); }
void writeString(const char* name, const std::string& text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  ymCFGValueString(-1, kKey, name, const_cast<char*>(text.c_str()), &length, 1);
}

const uint32_t kSixTiles[6] = {254, 2, 3, 4, 6, 7};

// A GetValue 214 answer with the pair's level words in the start field.
HWB_SCRIPT levels(uint32_t start, uint32_t position = 0) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_START | HWB_F_POSITION;
  s.result = 1;
  s.start = start;
  s.position = position;
  return s;
}

class FPanelTest : public test::SurfacesTest {
 protected:
  void SetUp() override {
    SurfacesTest::SetUp();
    // A configuration store of its own for each test, without any panel value.
    ymCFGClose(-1, 0);
    setenv("ORLIVEX_CONFIG", (test::makeTempDir("panel") + "/qelconfig.txt").c_str(), 1);
    // The test board stands still: no frames to compute while the panel runs.
    hwbTestUseSteppedClock(1000);
    ASSERT_FALSE(panel.device().empty());
    window = std::make_unique<test::PanelWindow>();
    std::memcpy(window->words, kSixTiles, sizeof kSixTiles);
    window->count = 6;
  }
  void TearDown() override {
    stop();
    window.reset();
    SurfacesTest::TearDown();
  }

  // Starts the thread's body on the panel's thread, configured for the test panel.
  void start() {
    writeDword("Enabled", 1);
    writeString("ComPortString", panel.device());
    running = true;
    result = 99;
    done = thread.post([this] { result = surfaces::fpanelRun(*window, running, &port); });
  }
  // Clears the run flag and waits for the body to end: milliseconds taken.
  qint64 stop() {
    if (!done) return 0;
    QElapsedTimer t;
    t.start();
    running = false;
    while (!*done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = t.elapsed();
    done.reset();
    return ms;
  }
  // Turns the GUI thread's loop until pred holds (at most 20 s).
  bool until(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
      if (t.elapsed() > 20000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // Waits for the given number of further key polls (each ends a round of four passes).
  bool polls(int n) {
    const int target = panel.keyRequests() + n;
    return until([&] { return panel.keyRequests() >= target; });
  }
  // The selector's place on the main page: the column of "<" on line 0 or 1.
  std::string selector() {
    const std::string s = panel.screen();
    const size_t at = s.find('<');
    return at == std::string::npos ? "" : std::to_string(at / 20) + "," + std::to_string(at % 20);
  }

  TestPanel panel;
  std::unique_ptr<test::PanelWindow> window;
  test::PanelThread thread;
  std::atomic<bool> running{false};
  std::atomic<YMHANDLE> port{YM_INVALID_HANDLE};
  std::atomic<int> result{99};
  std::shared_ptr<std::atomic<bool>> done;
};

}  // namespace

TEST_F(FPanelTest, AMissingEnabledIsWrittenAsZeroAndNothingOpens) {
  std::atomic<bool> run{true};
  EXPECT_EQ(surfaces::fpanelRun(*window, run, &port), -1);
  uint32_t v = 7;
  EXPECT_TRUE(readDword("Enabled", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(readDword("ComPort", &v));  // read only once the panel is enabled
  EXPECT_EQ(port.load(), YM_INVALID_HANDLE);
  EXPECT_TRUE(window->calls().empty());
}

TEST_F(FPanelTest, ThePortIsOpenedByNameTheStartScreenShownAndDefaultsWrittenBack) {
  writeDword("ComPort", 1);
  start();
  ASSERT_TRUE(until([&] { return panel.ledCommands().size() >= 4; }));
  EXPECT_NE(port.load(), YM_INVALID_HANDLE);
  const std::vector<std::string> leds = panel.ledCommands();
  EXPECT_EQ(std::vector<std::string>(leds.begin(), leds.begin() + 4),
            (std::vector<std::string>{"0:100,0", "1:66,33", "2:33,66", "3:0,100"}));
  const struct {
    const char* name;
    uint32_t value;
  } written[] = {{"ComPort", 1}, {"BaudRate", 19200}, {"LCDType", 0}, {"OEM", 0}, {"SetPowerUp", 0}};
  for (const auto& w : written) {
    uint32_t v = 12345;
    EXPECT_TRUE(readDword(w.name, &v)) << w.name;
    EXPECT_EQ(v, w.value) << w.name;
  }
  EXPECT_EQ(panel.bootStores(), 0);
  // The main page follows.
  ASSERT_TRUE(until([&] { return panel.line(1) == " wrgb  hist  gamu   "; }));
  EXPECT_EQ(panel.line(0), "<pict> vect  wave 6 ");
  EXPECT_TRUE(panel.badLines().empty());
}

TEST_F(FPanelTest, APortThatCannotBeOpenedIsLoggedAndEndsTheThread) {
  const struct {
    const char* device;  // null: "ComPortString" not set
    uint32_t number;
    const char* logged;
  } cases[] = {
      {nullptr, 200, "Unable to open front panel port 200 "},
      {"/nonexistent/panel", 1, "Unable to open front panel port </nonexistent/panel> "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    writeDword("Enabled", 1);
    writeDword("ComPort", c.number);
    if (c.device) writeString("ComPortString", c.device);
    const size_t from = test::logLength();
    std::atomic<bool> run{true};
    EXPECT_EQ(surfaces::fpanelRun(*window, run, &port), 0);
    EXPECT_NE(test::logSince(from).find(c.logged), std::string::npos) << test::logSince(from);
    EXPECT_EQ(port.load(), YM_INVALID_HANDLE);
    // The device name is never written back.
    uint32_t length = 0;
    EXPECT_EQ(ymCFGValueString(-1, kKey, "ComPortString", nullptr, &length, 0) == 0, c.device != nullptr);
  }
}

TEST_F(FPanelTest, APowerUpScreenIsStoredOnceAndTheRequestCleared) {
  const struct {
    uint32_t setPowerUp;
    std::string screen;
  } cases[] = {
      {1, surfaces::panel::screen({{5, surfaces::panel::kProductDomain},
                                   {0, ""},
                                   {0, surfaces::panel::kMakerCompany},
                                   {3, surfaces::panel::kMakerAddress}})},
      {2, surfaces::panel::screen({{0, "     Tessarune      "},
                                   {0, surfaces::panel::kMakerAndPartner},
                                   {2, surfaces::panel::kPartnerDomain},
                                   {3, surfaces::panel::kMakerAddress}})},
  };
  int stores = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setPowerUp);
    writeDword("SetPowerUp", c.setPowerUp);
    start();
    ASSERT_TRUE(polls(2));
    stop();
    EXPECT_EQ(panel.bootStores(), ++stores);
    EXPECT_EQ(panel.bootScreen(), c.screen);
    uint32_t v = 7;
    EXPECT_TRUE(readDword("SetPowerUp", &v));
    EXPECT_EQ(v, 0u);
  }
  start();  // cleared: nothing is stored again
  ASSERT_TRUE(polls(2));
  EXPECT_EQ(panel.bootStores(), stores);
}

TEST_F(FPanelTest, KeyPacketsActOnceWhateverComesAroundThem) {
  const std::string inc = TestPanel::keyPacket(16), dec = TestPanel::keyPacket(8);
  start();
  ASSERT_TRUE(until([&] { return selector() == "0,0"; }));

  // Two stray bytes before a packet.
  panel.answerKeyRequest(std::string("\x11\x58", 2) + inc);
  ASSERT_TRUE(until([&] { return selector() == "0,6"; }));
  ASSERT_TRUE(polls(2));
  EXPECT_EQ(selector(), "0,6");

  // A packet whose last two bytes come with the next poll.
  panel.answerKeyRequest(inc.substr(0, 5));
  panel.answerKeyRequest(inc.substr(5));
  ASSERT_TRUE(until([&] { return selector() == "0,12"; }));
  ASSERT_TRUE(polls(3));
  EXPECT_EQ(selector(), "0,12");

  // A packet that arrives in two parts is acted on when whole; then one after the late
  // bytes above.
  panel.answerKeyRequest(dec.substr(0, 4));
  panel.answerKeyRequest(dec.substr(4));
  ASSERT_TRUE(until([&] { return selector() == "0,6"; }));
  panel.answerKeyRequest(TestPanel::keyPacket(32) + TestPanel::keyPacket(99));
  ASSERT_TRUE(until([&] { return selector() == "1,6"; }));
  ASSERT_TRUE(polls(2));
  EXPECT_EQ(selector(), "1,6");
}

TEST_F(FPanelTest, TheLedsShowTheLevelBucketsAndRepeatNothing) {
  // Three meter passes of scripted pairs, then pairs the layer does not support.
  const uint32_t pass[4] = {1000 | (500u << 16), 1001, 61000u << 16, 61001};
  for (int p = 0; p < 3; ++p)
    for (uint32_t start : pass) {
      const HWB_SCRIPT s = levels(start);
      hwbTestScriptOnce(214, &s);
    }
  const HWB_SCRIPT unsupported = levels(61001, 0xFFFFFFFFu);
  hwbTestScript(214, &unsupported);

  start();
  ASSERT_TRUE(until([&] { return panel.ledCommands().size() >= 11; }));
  ASSERT_TRUE(polls(2));
  std::vector<std::string> leds = panel.ledCommands();
  EXPECT_EQ(std::vector<std::string>(leds.begin() + 4, leds.end()),
            (std::vector<std::string>{"0:0,0", "1:0,31", "2:75,75", "3:100,0", "1:0,0", "2:0,0", "3:0,0"}));

  // The request went out per pair with its channel mask.
  std::vector<uint32_t> masks;
  for (const HWB_LOGENTRY& e : test::loggedRecords(ctGetValue, 214)) {
    EXPECT_EQ(e.sent.flags, 0x10160u);
    if (masks.size() < 4) masks.push_back(e.sent.audioMask);
  }
  EXPECT_EQ(masks, (std::vector<uint32_t>{3, 12, 48, 192}));
}

TEST_F(FPanelTest, TheBucketsAndTheirPairs) {
  const struct {
    uint32_t level;
    int bucket;
    int first, second;
  } cases[] = {{0, 0, 0, 0},           {1000, 0, 0, 0},         {1001, 16000, 0, 31},   {17000, 16000, 0, 31},
               {17001, 24000, 0, 47},  {25001, 36000, 0, 70},   {37001, 45000, 0, 88},  {51000, 45000, 0, 88},
               {51001, 56000, 75, 75}, {61000, 56000, 75, 75},  {61001, 65000, 100, 0}, {65535, 65000, 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(surfaces::ledBucket(c.level), c.bucket);
    const surfaces::LedPair pair = surfaces::ledPair(c.bucket);
    EXPECT_EQ(pair.first, c.first);
    EXPECT_EQ(pair.second, c.second);
  }
}

TEST_F(FPanelTest, TheMainPageCarriesTheTimecodeOfTheStateAnswer) {
  HWB_SCRIPT state;
  std::memset(&state, 0, sizeof state);
  state.command = ctGetState;
  state.fields = HWB_F_POSITION;
  state.result = 1;
  state.position = 107892 + 1800 + 2;  // one hour, one minute and two frames, drop-frame
  hwbTestScript(0, &state);

  start();
  const std::string expected = "01:01:00;04 DF      ";
  ASSERT_TRUE(until([&] { return panel.line(3) == expected; })) << panel.line(3);
  EXPECT_EQ(panel.line(0), "<pict> vect  wave 6 ");
}

TEST_F(FPanelTest, AStopShowsTheClosedScreenAndClosesThePortInTime) {
  start();
  ASSERT_TRUE(polls(2));
  const size_t ledsBefore = panel.ledCommands().size();
  const qint64 ms = stop();
  EXPECT_EQ(result, 0);
  // The window waits one second before it terminates the thread.
  EXPECT_LT(ms, 1000);
  ASSERT_TRUE(panel.waitFor([&] { return panel.closed(); }));
  EXPECT_EQ(panel.screen(), surfaces::panel::closedScreen(5));
  EXPECT_EQ(panel.line(1), "      (closed)      ");
  const std::vector<std::string> leds = panel.ledCommands();
  ASSERT_EQ(leds.size(), ledsBefore + 4);
  EXPECT_EQ(std::vector<std::string>(leds.end() - 4, leds.end()),
            (std::vector<std::string>{"0:100,0", "1:100,0", "2:0,100", "3:0,100"}));
  EXPECT_EQ(port.load(), YM_INVALID_HANDLE);
}
