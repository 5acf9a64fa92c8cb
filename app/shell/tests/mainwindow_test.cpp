/*
 * Builds the main window against a test board library that logs calls and records, then checks
 * what the window opened, sent, stored and laid out. Each test puts its settings, scripted answers
 * or forced failures in place first, because build() is where the window reads and meets them. The
 * channel g_dChanInt is process-wide and the window does not open a second one over it, so a test
 * that builds in a loop drops the window, the channel and the logs between rounds. The later tests
 * cover shutdown, the bounded close and preview requests from other threads.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "audiochannels.h"
#include "channelopen.h"
#include "controlgroup.h"
#include "guicall.h"
#include "hwcmd.h"
#include "controlbar.h"
#include "mainwindow.h"
#include "previewshots.h"
#include "scopeconfig.h"
#include "settingsstore.h"
#include "shaderconfig.h"
#include "shelltest.h"

using namespace orlivex;
using test::loggedCalls;
using test::loggedRecords;

namespace {

// Both setters write through a short-lived settings object, so the value is handed over before
// build() creates a window that reads it. Calling them after build() would leave the running
// window on its old value.
class MainWindowTest : public test::MainWindowTestBase {
 protected:
  void setBoard(unsigned board) { QSettingsOrlivex().setValue(QStringLiteral("board"), board); }
  void setTileCount(int count) {
    QSettingsOrlivex store;
    store.beginGroup(QStringLiteral("quadrants"));
    store.setValue(QStringLiteral("count_quad"), count);
  }

};

}  // namespace

// Walks the board numbers on both sides of the range 13 to 17: those five open with flags 0x1700
// and a name of their own, while 0, 12 and 18 open with 0x700.
TEST_F(MainWindowTest, ChannelOpenRulePerBoard) {
  struct Case {
    unsigned board;
    uint32_t flags;
    const char* name;
  } cases[] = {
      {0, 0x700, ""},
      {12, 0x700, ""},
      {13, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}HwBoard"},
      {14, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AdobeTransmitter"},
      {15, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk"},
      {16, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}OpenFX"},
      {17, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}Assimilate"},
      {18, 0x700, ""},
  };
  // The order inside a round matters. The window goes first, then the channel is closed under the
  // write lock, and only then are the logs reset, so that close is not counted. With a channel
  // left open the next build would make no open call and the ASSERT on opens would stop the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    window.reset();
    {
      ChannelWriteLock hold;
      if (g_dChanInt) avClose(&g_dChanInt);
    }
    hwbTestReset();
    setBoard(c.board);
    build();
    // Only the first board call is compared, so later ones in the same build are allowed.
    const auto boards = loggedCalls(HWB_CALL_SETBOARD);
    ASSERT_FALSE(boards.empty());
    EXPECT_EQ(boards.front().a, c.board);
    const auto opens = loggedCalls(HWB_CALL_OPEN);
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].a, 1u);
    EXPECT_EQ(opens[0].b, 0xFFFFu);
    EXPECT_EQ(opens[0].c, c.flags);
    EXPECT_STREQ(opens[0].name, c.name);
    // A failed open is tried once more by the scope view, by the same table.
    ASSERT_EQ(opens.size(), opens[0].result == 1 ? 1u : 2u);
    if (opens.size() == 2) {
      EXPECT_EQ(opens[1].c, c.flags);
      EXPECT_STREQ(opens[1].name, c.name);
    }
    // The last attempt decides: the channel is set exactly when that open returned 1, whichever of
    // the two attempts it was.
    EXPECT_EQ(g_dChanInt != nullptr, opens.back().result == 1);
  }
}

// In the per-board table a second open repeats the first one's flags. Here a network address is
// stored, so after the 0x700 open fails the second attempt uses 0x1700 with that address as the
// name.
TEST_F(MainWindowTest, TheScopeViewOpensTheNetworkSourceWhenTheWindowsOpenFails) {
  setBoard(18);
  QSettingsOrlivex().setValue(QStringLiteral("NetworkAddress"), QStringLiteral("ndi://studio (cam 1)"));
  hwbTestServeName("ndi://studio (cam 1)");
  // A guard object rather than a call at the end: a failing ASSERT returns from the test early,
  // and the served name must still be withdrawn before the next test.
  struct Unserve {
    ~Unserve() { hwbTestServeName(nullptr); }
  } unserve;
  // One forced failure hits only the window's open, so the scope view's attempt goes through.
  hwbTestFailOpens(1);
  build();
  const auto opens = loggedCalls(HWB_CALL_OPEN);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].c, 0x700u);
  EXPECT_EQ(opens[0].result, 0);
  EXPECT_EQ(opens[1].c, 0x1700u);
  EXPECT_STREQ(opens[1].name, "ndi://studio (cam 1)");
  ASSERT_NE(g_dChanInt, nullptr);
  // The fresh channel got the view's records, the window's open records went nowhere.
  const auto delay = loggedRecords(ctSetValue, 64002);
  ASSERT_EQ(delay.size(), 1u);
  EXPECT_EQ(delay[0].sent.start, 4u);
  // Ids 64002 and 735 arrive once the view has its channel. Id 602 belongs to the window's opening
  // set, which had no channel to go to, so it must be absent.
  EXPECT_EQ(loggedRecords(ctSetValue, 735).size(), 1u);
  EXPECT_TRUE(loggedRecords(ctSetValue, 602).empty());
}

TEST_F(MainWindowTest, TheLocalBoardOpensTheBuiltInTestBoard) {
  build();
  EXPECT_NE(g_dChanInt, nullptr);
}

// Traces stored settings and scripted board answers into the records of one build. The values are
// chosen to be recognisable in the records, for example mag 1.5 comes out as speed 1500.
TEST_F(MainWindowTest, InitialValueRecords) {
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("Settings"));
  store.setValue(QStringLiteral("mag"), 1.5);
  store.setValue(QStringLiteral("color_space"), 9);
  store.setValue(QStringLiteral("color_transfer"), 3);
  store.setValue(QStringLiteral("ScopeVBlank"), 0);
  store.endGroup();
  // Writes the values out while this object is still alive, so the settings object used during the
  // build finds them.
  store.sync();
  // Both answers are ones the window replaces: 16 for id 727 leads to a set of 128, and 4096 for
  // id 731 leads to a set of 8192.
  test::scriptPosition(727, 16);
  test::scriptPosition(731, 4096);
  build();

  // The window's own record of a value id; the scope view sends per-tile records of
  // some of the same ids (quality 64011, bit count 722), told apart by `mine`.
  auto oneOf = [](uint32_t command, uint32_t id, const std::function<bool(const MEDIACMD&)>& mine) {
    std::vector<HWB_LOGENTRY> recs;
    for (const HWB_LOGENTRY& e : loggedRecords(command, id))
      if (mine(e.sent)) recs.push_back(e);
    EXPECT_EQ(recs.size(), 1u) << "value id " << id;
    // An ASSERT cannot be used in a lambda that returns a value, so a missing record is reported
    // by the EXPECT above and an empty entry is returned. The comparisons that follow then fail
    // instead of reading the front of an empty vector.
    return recs.empty() ? HWB_LOGENTRY{} : recs.front();
  };
  // Accepts every record of the id, so it also demands that nobody else sent one during the build.
  auto one = [&](uint32_t command, uint32_t id) {
    return oneOf(command, id, [](const MEDIACMD&) { return true; });
  };
  const HWB_LOGENTRY delay = one(ctSetValue, 64002);
  EXPECT_EQ(delay.sent.flags, 0x10100u);
  EXPECT_EQ(delay.sent.start, 4u);
  const HWB_LOGENTRY genlock = one(ctSetValue, 602);
  EXPECT_EQ(genlock.sent.flags, 0x10040u);
  EXPECT_EQ(genlock.sent.position, 64u);

  // The window's quality record names no slot in infoMask, which is what separates it from the
  // per-tile ones.
  const HWB_LOGENTRY quality =
      oneOf(ctSetValue, 64011, [](const MEDIACMD& r) { return r.infoMask == MEDIACMD_NOT_GIVEN; });
  // Masked comparison: these bits must be set, and further bits are allowed.
  EXPECT_EQ(quality.sent.flags & 0x10560u, 0x10560u);
  EXPECT_EQ(quality.sent.position, 60u);
  EXPECT_EQ(quality.sent.start, 50u);

  // Id 64007 is also used for clearing and drawing tiles, so only the first record, the window's
  // own, is compared.
  const auto draw = loggedRecords(ctSetValue, 64007);
  ASSERT_FALSE(draw.empty());
  EXPECT_EQ(draw.front().sent.flags, 0x10u);
  EXPECT_EQ(draw.front().sent.speed, 1500);
  EXPECT_EQ(draw.front().sent.position, 0xFFFFFFFFu);

  // The stored color_space 9 goes into both position and end, and color_transfer 3 into start.
  const HWB_LOGENTRY colour = one(ctSetValue, 64016);
  EXPECT_EQ(colour.sent.flags, 0x540u);
  EXPECT_EQ(colour.sent.position, 9u);
  EXPECT_EQ(colour.sent.end, 9u);
  EXPECT_EQ(colour.sent.start, 3u);

  const HWB_LOGENTRY vblank = one(ctSetValue, 64017);
  EXPECT_EQ(vblank.sent.flags, 0x10040u);
  EXPECT_EQ(vblank.sent.position, 0u);

  const HWB_LOGENTRY encodeQuery = one(ctGetValue, 727);
  EXPECT_EQ(encodeQuery.sent.position, 128u) << "sent with the current value pre-set";
  // The getter reports what the board answered, 16, even though the window then sends 128.
  EXPECT_EQ(window->videoEncodeFormat(), 16);
  EXPECT_EQ(one(ctSetValue, 727).sent.position, 128u);
  EXPECT_EQ(one(ctSetValue, 733).sent.position, 1u);
  EXPECT_EQ(one(ctSetValue, 731).sent.position, 8192u);

  EXPECT_EQ(one(ctGetValue, 800).sent.flags, 0x10540u);
  // The input-format watch asks for 900 and 722 again each second once its timer runs,
  // which a slow build may already let happen: the window's own query comes first.
  for (uint32_t id : {900u, 722u}) {
    bool found = false;
    for (const HWB_LOGENTRY& e : loggedRecords(ctGetValue, id)) found = found || e.sent.flags == 0x10540u;
    EXPECT_TRUE(found) << id;
  }
  EXPECT_EQ(loggedRecords(ctGetValue, 900).front().sent.flags, 0x10540u);
  EXPECT_EQ(one(ctGetValue, 8).sent.flags, 0u);
}

// The set of 733 goes along with that of 727: both are sent when 727 answers 16 and neither when
// it answers 128. For 731 the answers 8192, 32 and 16384 stay, while 1 is replaced. Answers are
// scripted after the reset and before the build that asks for them.
TEST_F(MainWindowTest, EncodeFormatAndCompressionAnswersThatNeedNoChange) {
  struct Case {
    uint32_t answer727, answer731;
    bool sets727, sets731;
  } cases[] = {{128, 8192, false, false}, {128, 32, false, false}, {16, 16384, true, false}, {128, 1, false, true}};
  for (const Case& c : cases) {
    // The 731 answer labels the round because it differs in each case, while 128 appears three
    // times for 727.
    SCOPED_TRACE(c.answer731);
    window.reset();
    {
      ChannelWriteLock hold;
      if (g_dChanInt) avClose(&g_dChanInt);
    }
    hwbTestReset();
    test::scriptPosition(727, c.answer727);
    test::scriptPosition(731, c.answer731);
    build();
    EXPECT_EQ(loggedRecords(ctSetValue, 727).size(), c.sets727 ? 1u : 0u);
    EXPECT_EQ(loggedRecords(ctSetValue, 733).size(), c.sets727 ? 1u : 0u);
    EXPECT_EQ(loggedRecords(ctSetValue, 731).size(), c.sets731 ? 1u : 0u);
  }
}

TEST_F(MainWindowTest, SlotsBeyondTheTileCountAreCleared) {
  struct Case {
    int count;
    // A count of three clears from slot 4, just as a count of four does, so slot 3 is left alone.
    // With six tiles nothing is cleared.
    int firstCleared;  // slots from here to 5 get a clearing record
  } cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    window.reset();
    hwbTestReset();
    {
      ChannelWriteLock hold;
      g_dChanInt = nullptr;
    }
    setTileCount(c.count);
    build();
    std::vector<uint32_t> cleared;
    for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64007)) {
      // Drawing and clearing share id 64007, and the flags tell them apart. A clearing record
      // carries the slot number in infoMask and zeros in the other fields checked.
      if (e.sent.flags != 0x10570u) continue;
      EXPECT_EQ(e.sent.videoMask, 0u);
      EXPECT_EQ(e.sent.audioMask, 0u);
      EXPECT_EQ(e.sent.position, 0u);
      EXPECT_EQ(e.sent.start, 0u);
      EXPECT_EQ(e.sent.end, 0u);
      cleared.push_back(e.sent.infoMask);
    }
    std::vector<uint32_t> expected;
    // Compared as a list, so the slots must be cleared in rising order and once each. For a count
    // of 2 that is 2, 3, 4, 5; for 6 the loop adds nothing.
    for (int s = c.firstCleared; s <= 5; ++s) expected.push_back(static_cast<uint32_t>(s));
    EXPECT_EQ(cleared, expected);
    EXPECT_EQ(window->displayCount(), c.count);
    QSettingsOrlivex store;
    EXPECT_EQ(store.value(QStringLiteral("quadrants/count_quad")).toInt(), c.count);
  }
}

TEST_F(MainWindowTest, TilesTakeTheirStoredParameters) {
  build();  // a fresh store: six tiles, types 0 to 5
  ASSERT_EQ(window->displayCount(), 6);
  // Tile types 0 to 5 do not equal their draw types: type 0 becomes 254, and type 4 becomes 6.
  const uint32_t types[] = {254, 2, 3, 4, 6, 7};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(window->drawType(s), types[s]) << s;
    EXPECT_EQ(window->tileIntensity(s), 50);
    EXPECT_EQ(window->tileQuality(s), 100);
    EXPECT_EQ(window->tileGratBrightness(s), 50);
    EXPECT_FLOAT_EQ(window->tileZoom(s), 1.0f);
  }
  // Vector defaults: 8-bit processing on, luma stick off (its bit marks it off).
  EXPECT_EQ(window->drawFlags(1), 0x10080000u);
  // Chromaticity: no stored "blackchromacity" counts as false, which sets its bit.
  EXPECT_EQ(window->drawFlags(5) & 0x200000u, 0x200000u);

  // A later count change re-applies every tile; an unchanged count does nothing.
  hwbTestLogClear();
  window->checkDisplayCount();
  EXPECT_TRUE(loggedRecords().empty());
  window->scopeConfig()->onDisplay2();
  emit window->updateDisplayCount();
  EXPECT_EQ(window->displayCount(), 2);
  // The window clears slots 2 to 5; the scope view draws the two tiles laid out.
  std::set<uint32_t> cleared, drawn;
  for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64007)) {
    if (e.sent.flags == 0x10570u) cleared.insert(e.sent.infoMask);
    if (e.sent.flags == 0x12570u) drawn.insert(e.sent.infoMask);
  }
  EXPECT_EQ(cleared, (std::set<uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(drawn, (std::set<uint32_t>{0, 1}));
}

TEST_F(MainWindowTest, LayoutOfTheWindowsParts) {
  build();
  window->resize(1000, 800);
  // Called directly so the test need not wait for the reposition timer. At 1000 wide the right
  // column starts at 800, and the view ends at 792, leaving a gap of 8. Down the column the gaps
  // are 7: the meters end at 8 + 486 = 494 and the status view starts at 501, then 501 + 110 = 611
  // is followed by 618.
  window->reposition();
  EXPECT_EQ(window->scopeView()->widget()->geometry(), QRect(0, 0, 792, 800));
  EXPECT_EQ(window->audioMeters()->widget()->geometry(), QRect(800, 8, 192, 486));
  EXPECT_EQ(window->statusView()->widget()->geometry(), QRect(800, 501, 192, 110));
  EXPECT_EQ(window->controlBar()->widget()->geometry(), QRect(800, 618, 196, 216));
  EXPECT_NE(dynamic_cast<QControlBar*>(window->controlBar()), nullptr);
  EXPECT_EQ(window->controlGroup()->geometry(), QRect(800, 618, 160, 216));
  EXPECT_EQ(window->clientWidth(), 1000);
  EXPECT_EQ(window->meterHeight(), 486);
  // isVisibleTo() asks whether the group would show along with the window. isVisible() would be
  // false for any child of a window not yet shown and so prove nothing.
  EXPECT_FALSE(window->controlGroup()->isVisibleTo(window.get()));
}

TEST_F(MainWindowTest, ToolWindowsAreBuiltOnceAndHidden) {
  build();
  ASSERT_NE(window->scopeConfig(), nullptr);
  EXPECT_EQ(window->scopeConfig()->windowTitle(), QStringLiteral("Scope Config"));
  EXPECT_FALSE(window->scopeConfig()->isVisible());
  ASSERT_NE(window->shaderConfig(), nullptr);
  EXPECT_FALSE(window->shaderConfig()->isVisible());
  ASSERT_NE(window->audioRouting(), nullptr);
  EXPECT_FALSE(window->audioRouting()->isVisible());
  EXPECT_EQ(window->controlGroup()->channel(), g_dChanInt);
  EXPECT_EQ(window->minimumSize(), QSize(1000, 780));
  EXPECT_TRUE(window->repositionTimer()->isActive());
  EXPECT_EQ(window->repositionTimer()->interval(), 100);

  // A rebuild opens no second channel and builds no second tool window.
  const auto config = window->scopeConfig();
  hwbTestCallClear();
  window->init(1);
  EXPECT_TRUE(loggedCalls(HWB_CALL_OPEN).empty());
  EXPECT_EQ(window->scopeConfig(), config);
}

TEST_F(MainWindowTest, ShutdownWithoutAChannelSendsNothing) {
  hwbTestFailOpens(2);  // the window's open and the scope view's
  build();
  ASSERT_EQ(g_dChanInt, nullptr);
  // Cleared after the build, so whatever is logged from here on comes from the close alone.
  hwbTestLogClear();
  hwbTestCallClear();
  window->close();
  EXPECT_TRUE(loggedRecords().empty());
  EXPECT_TRUE(loggedCalls(HWB_CALL_CLOSE).empty());
}

TEST_F(MainWindowTest, ShutdownSendsCommandThreeClosesTheChannelAndSavesThePlace) {
  setBoard(0);
  build();
  window->setGeometry(40, 50, 1100, 820);
  ASSERT_NE(g_dChanInt, nullptr);
  hwbTestLogClear();
  hwbTestCallClear();
  // The whole shutdown runs inside close(): the checks below follow without turning the event
  // loop.
  window->close();
  EXPECT_TRUE(window->isClosing());
  EXPECT_TRUE(guicall::isClosing());
  // Command 3, then the scope view releases its canvas: the detach record reaches the
  // channel before it is closed.
  const auto records = loggedRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sent.command, 3u);
  EXPECT_EQ(records[1].sent.command, static_cast<uint32_t>(ctSetValue));
  EXPECT_EQ(records[1].sent.cmdalt, 64006u);
  EXPECT_EQ(records[1].sent.position, 0u);
  EXPECT_EQ(records[1].sent.start, 0u);
  EXPECT_EQ(loggedCalls(HWB_CALL_CLOSE).size(), 1u);
  EXPECT_EQ(g_dChanInt, nullptr);

  QSettingsOrlivex store;
  // Compared with the window's actual geometry, since the platform may adjust the rectangle that
  // was asked for.
  EXPECT_EQ(store.value(QStringLiteral("position")).toRect(), window->geometry());
  EXPECT_FALSE(store.value(QStringLiteral("fullscreen")).toBool());
  EXPECT_EQ(store.value(QStringLiteral("board")).toUInt(), 0u);
}

TEST_F(MainWindowTest, AFullScreenWindowSavesOnlyItsState) {
  build();
  window->delayedFullScreen();
  window->close();
  QSettingsOrlivex store;
  // Asks for the key itself, because a missing position and a stored empty rectangle would both
  // read back as an empty one.
  EXPECT_FALSE(store.contains(QStringLiteral("position")));
  EXPECT_TRUE(store.value(QStringLiteral("fullscreen")).toBool());
}

TEST_F(MainWindowTest, StoredPositionIsRestored) {
  QSettingsOrlivex().setValue(QStringLiteral("position"), QRect(30, 40, 1200, 900));
  build();
  EXPECT_EQ(window->geometry(), QRect(30, 40, 1200, 900));
}

namespace {

int g_closeCalls = 0;
// A closer that fails on each call and leaves the handle untouched, so nulling the handle has to
// be the caller's work. The count is global and must be zeroed before each use.
int refuseToClose(HWBHANDLE*) {
  ++g_closeCalls;
  return -1;
}

}  // namespace

// closeBounded() returns the number of attempts. After five refusals it gives up and nulls the
// handle anyway; a handle that is null at the start costs no call and returns 0. Only the address
// of the token matters, its value is not read by the closer.
TEST(ChannelClose, AChannelThatRefusesIsTriedExactlyFiveTimesThenAbandoned) {
  int token = 0;
  HWBHANDLE handle = &token;
  g_closeCalls = 0;
  EXPECT_EQ(channel::closeBounded(&handle, &refuseToClose, 5, 0), 5);
  EXPECT_EQ(g_closeCalls, 5);
  EXPECT_EQ(handle, nullptr);

  HWBHANDLE none = nullptr;
  g_closeCalls = 0;
  EXPECT_EQ(channel::closeBounded(&none, &refuseToClose, 5, 0), 0);
  EXPECT_EQ(g_closeCalls, 0);
}

TEST(ChannelClose, OpenTargetTable) {
  EXPECT_EQ(channel::openTargetFor(13).flags, 0x1700u);
  EXPECT_EQ(channel::openTargetFor(17).name, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}Assimilate");
  EXPECT_EQ(channel::openTargetFor(12).flags, 0x700u);
  EXPECT_TRUE(channel::openTargetFor(18).name.empty());
  // These are the powers of two from 1 to 131072 without 32, 8192 and 16384, which are listed
  // below as kept, together with 0 and all bits set.
  for (uint32_t v : {1u, 2u, 4u, 8u, 16u, 64u, 128u, 256u, 512u, 1024u, 2048u, 4096u, 32768u, 65536u, 131072u})
    EXPECT_TRUE(channel::replaces731(v)) << v;
  for (uint32_t v : {0u, 32u, 8192u, 16384u, 0xFFFFFFFFu}) EXPECT_FALSE(channel::replaces731(v)) << v;
}

TEST_F(MainWindowTest, APreviewRequestRacingShutdownReturnsAndReleasesItsCount) {
  build();
  std::atomic<bool> started{false};
  std::thread hook([&] {
    started = true;
    window->signalShot(2);
  });
  while (!started) std::this_thread::yield();
  // The flag only shows that the thread runs, so the pause gives signalShot() time to be under way
  // before the close.
  QThread::msleep(20);
  window->close();  // the GUI thread never served the request
  // Returns only if signalShot() came back, so a request stuck on the closed window would hang
  // here.
  hook.join();
  EXPECT_EQ(glarShotsOutstanding[2], 0);
  char* body = nullptr;
  char request[] = "GET /quorvelcmd?getscopenumber HTTP/1.1\r\n\r\n";
  EXPECT_EQ(httpCallback(request, &body), -1);  // closing: not done
  EXPECT_EQ(body, nullptr);
}

TEST_F(MainWindowTest, APreviewRequestIsServedOnTheGuiThread) {
  build();
  std::atomic<bool> done{false};
  std::thread hook([&] {
    // A request for -1 is counted in glShotsOutstanding, not in the per-slot array that slot
    // requests use.
    for (int i = 0; i < 4; ++i) window->signalShot(-1);
    done = true;
  });
  hook.join();  // asking never waits for the GUI thread, which turns no events meanwhile
  EXPECT_TRUE(done);
  EXPECT_EQ(glShotsOutstanding, 1);  // one shot on its way serves them all
  // Each request reaches the scope area on the GUI thread, which releases it (it holds
  // no pictures).
  QElapsedTimer t;
  // The 30 second limit in the loop turns a request that is never served into a failed check
  // instead of an endless wait.
  t.start();
  while (glShotsOutstanding != 0 && t.elapsed() < 30000) QCoreApplication::processEvents();
  EXPECT_EQ(glShotsOutstanding, 0);
}

TEST_F(MainWindowTest, FourthShotOfASlotWhileThreeAreInFlightIsRefused) {
  build();
  // Sets the counter to the limit by hand; an accepted request would raise it to 4.
  glarShotsOutstanding[2] = 3;
  window->signalShot(2);
  EXPECT_EQ(glarShotsOutstanding[2], 3);
}

// The hooks can be called before a window exists and must then return -1. The same record goes
// through once the window is built.
TEST_F(MainWindowTest, HooksWithoutAWindowAnswerMinusOne) {
  MEDIACMD r = g_defaultMediaCmd;
  char* body = nullptr;
  char request[] = "GET /quorvelcmd?getscopenumber HTTP/1.1\r\n\r\n";
  EXPECT_EQ(mcmdhttpSetMode(0, &r), -1);
  EXPECT_EQ(httpCallback(request, &body), -1);
  build();
  r.command = ctGetValue;
  r.cmdalt = 900;
  EXPECT_EQ(mcmdhttpSetMode(0, &r), 1);
}

TEST_F(MainWindowTest, TheFrontPanelThreadEndsAtOnceWhenDisabled) {
  build();
  // Run on the test's own thread, so a loop that did not end would block the test.
  EXPECT_EQ(window->fpanelThread(), -1);
}
