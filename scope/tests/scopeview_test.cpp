/*
 * Drives a real QScopeView against the built-in test board and checks what it sends, shows and
 * signals. Most tests open a channel or let the constructor do so, mark the log, call the view,
 * and compare the records logged since with exact ids, flags and fields. With fake parts
 * installed, the tile and viewer calls are checked the same way; without them the view must still
 * work. Tests share the global channel handle and settings through the fixture, so loops over
 * several cases reset or close the channel themselves. Each view is closed by hand before it goes
 * out of scope.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "hwcmd.h"
#include "renderthread.h"
#include "scopeview.h"
#include "scopetestsupport.h"
#include "settingsstore.h"
#include "shm_names.h"
#include "sysutil.h"

using namespace scopetest;
using orlivex::scope::DrawSlot;

namespace {

class ScopeViewTest : public ScopeTest {};

// The last argument 0 reads and 1 writes. The odd starting value comes back if the read leaves the
// variable alone, so a missing entry doesn't pass for 0.
uint32_t cfgValue(const char* name) {
  uint32_t v = 0xDEADBEEF;
  ymCFGValueDword(-1, "QEL\\Advanced\\HwBoard", name, &v, 0);
  return v;
}

void cfgWrite(const char* key, const char* name, uint32_t v) {
  ymCFGValueDword(-1, key, name, &v, 1);
}

// The commands and value ids of the records from seq on, as "15/64000" or "4".
std::vector<std::string> trace(const std::vector<HWB_LOGENTRY>& all) {
  std::vector<std::string> out;
  for (const auto& e : all) {
    const uint32_t c = e.sent.command;
    out.push_back(c == ctGetValue || c == ctSetValue ? std::to_string(c) + "/" + std::to_string(e.sent.cmdalt)
                                                      : std::to_string(c));
  }
  return out;
}

// Gives the first match at or after from, or -1. The start index lets a test find the second use
// of an id that is sent more than once.
int indexOf(const std::vector<std::string>& v, const std::string& s, int from = 0) {
  for (int i = from; i < static_cast<int>(v.size()); ++i)
    if (v[i] == s) return i;
  return -1;
}

// A main window stand-in with the slots the view reaches in its parent.
class Owner : public QWidget {
  Q_OBJECT
 public:
  int setupShown = 0;
 public slots:
  void showSetup() { ++setupShown; }
};

// ---- Channel open by board in the constructor.

TEST_F(ScopeViewTest, OpensTheChannelByBoardWhenNoneIsOpen) {
  if (scopelink_test::RanWithOwnShm()) return;  // no segment stands behind the fixed name
  const struct {
    uint32_t board;
    const char* name;  // null: no name
    uint32_t flags;
    bool opens;
  } cases[] = {
      // A host plug-in's input opens before its host writes: no signal until it does.
      {15, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk", 0x1700, true},
      {13, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}HwBoard", 0x1700, true},
      {18, "ndi://studio/cam 1", 0x1700, false},
      {4, nullptr, 0x700, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    hwbTestReset();
    // Both words start at the opposite of what is expected below (0 against 1, 1 against 0), so
    // the checks prove that the constructor wrote them.
    cfgWrite("QEL\\Advanced\\HwBoard", "ShowVITCLines", 0);
    cfgWrite("QEL\\Advanced\\QELUNC", "LimitSDI", 1);
    gdwBoard = c.board;
    gqstrNetworkAddress = "ndi://studio/cam 1";
    g_dwVidChan = 1;
    g_dwAudChan = 0xFFFF;
    gdwFramesToDelayVideo = 6;

    QScopeView view(nullptr);
    // The log was reset at the top of the loop and the view is the first to open a channel, so
    // reading from 0 gives this case's calls alone.
    const auto opens = callsOf(callsSince(0), HWB_CALL_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_STREQ(opens[0].name, c.name ? c.name : "");
    EXPECT_EQ(opens[0].a, 1u);
    EXPECT_EQ(opens[0].b, 0xFFFFu);
    EXPECT_EQ(opens[0].c, c.flags);
    EXPECT_EQ(cfgValue("ShowVITCLines"), 1u);
    uint32_t limit = 9;
    ymCFGValueDword(-1, "QEL\\Advanced\\QELUNC", "LimitSDI", &limit, 0);
    EXPECT_EQ(limit, 0u);

    const auto all = recordsSince(0);
    // Three outcomes: a named input that opens is checked by its handle alone, the unnamed board
    // also by its start-up records, and the refused source by the absence of records.
    if (c.opens && c.name) {
      EXPECT_NE(g_dChanInt, nullptr);
    } else if (c.opens) {
      ASSERT_NE(g_dChanInt, nullptr);
      const auto delay = recordsOf(all, ctSetValue, 64002);
      ASSERT_EQ(delay.size(), 1u);
      EXPECT_EQ(delay[0].sent.flags, 0x10100u);
      // The 6 is gdwFramesToDelayVideo as set above, not the fixture's 4.
      EXPECT_EQ(delay[0].sent.start, 6u);
      const auto monitor = recordsOf(all, ctSetValue, 735);
      ASSERT_EQ(monitor.size(), 1u);
      EXPECT_EQ(monitor[0].sent.position, 3u);
      EXPECT_EQ(view.renderThread()->canvasSize(), QSize(1920, 1080));
    } else {
      EXPECT_EQ(g_dChanInt, nullptr);
      EXPECT_TRUE(all.empty());  // nothing is sent without a channel
      // A view without a channel still gets a canvas, at 1280 by 720 instead of the board's 1920
      // by 1080.
      EXPECT_EQ(view.renderThread()->canvasSize(), QSize(1280, 720));
      EXPECT_NE(view.renderThread()->canvasHandle(), nullptr);
    }
    view.close();
    // The next case must find no open channel, or its view would adopt this one and not open by
    // board. The lock ends with the iteration, before the next view is made.
    ChannelWriteLock hold;
    if (g_dChanInt) avClose(&g_dChanInt);
  }
}

TEST_F(ScopeViewTest, AdoptsAnOpenChannelAndSizesTheTiles) {
  Parts parts;
  parts.install();
  openTestChannel();
  // Taken after the test's own open, so that any open counted later would be the view's.
  const uint32_t mark = hwbTestCallCount();
  QScopeView view(nullptr);
  EXPECT_TRUE(callsOf(callsSince(mark), HWB_CALL_OPEN).empty());
  EXPECT_EQ(view.renderThread()->canvasSize(), QSize(1920, 1080));
  EXPECT_TRUE(parts.tiles->calls.contains("setVideoSize 1920x1080"));
  EXPECT_TRUE(parts.tiles->calls.contains("setVideoRateScale 30000/1001"));
  EXPECT_TRUE(parts.frameData->calls.contains("setRange 1920x1080"));
  // The fake viewer starts out valid and with the other flag off, so both values here can only
  // come from the view.
  EXPECT_FALSE(parts.frameData->m_valid);
  EXPECT_TRUE(parts.frameData->m_orlivex);
  EXPECT_TRUE(parts.frameData->isHidden());
  view.close();
}

// ---- Initial scope settings.

TEST_F(ScopeViewTest, InitialSettingsFollowCaptionAndMeterScale) {
  openTestChannel();
  // Each row gives two settings and the fields they should turn into. Row two, for instance:
  // caption type 2 gives position 2 with end 1, and scale 257 gives position 1 with end 1 under
  // flags 0x10540. The last row shows that scale 0x100000 is sent just like scale 0.
  const struct {
    int ccType, scale;
    uint32_t ccPosition, ccEnd;
    uint32_t scaleFlags, scalePosition, scaleEnd;
  } cases[] = {
      {0, 0, 1, 0, 0x10040, 0, 0},
      {2, 257, 2, 1, 0x10540, 1, 1},
      {1, 512, 1, 1, 0x10540, 1, 0},
      {0, 0x100000, 1, 0, 0x10040, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    {
      // The inner block ends the settings object before sigInit reads the values through its own.
      QSettingsOrlivex s;
      s.setValue("Settings/ccType", c.ccType);
      s.setValue("Settings/audioScaleType", c.scale);
    }
    const uint32_t mark = hwbTestLogCount();
    // A static call: it needs the open channel but no view.
    QScopeView::sigInit();
    const auto all = recordsSince(mark);
    // The first three records are fixed in order, and more may follow. Asserted, not just
    // expected, because the lines below index into the list.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].sent.cmdalt, 64000u);
    EXPECT_EQ(all[0].sent.flags, 0x10050u);
    EXPECT_EQ(all[0].sent.position, 1u);
    // Eight bytes are the seven letters and the closing zero, so a longer name would fail too.
    EXPECT_EQ(memcmp(all[0].sent.data, "Orlivex\0", 8), 0);
    EXPECT_EQ(all[1].sent.cmdalt, 31u);
    EXPECT_EQ(all[1].sent.flags, 0x10450u);
    EXPECT_EQ(all[1].sent.position, c.ccPosition);
    EXPECT_EQ(all[1].sent.end, c.ccEnd);
    EXPECT_EQ(all[2].sent.cmdalt, 232u);
    EXPECT_EQ(all[2].sent.flags, c.scaleFlags);
    EXPECT_EQ(all[2].sent.position, c.scalePosition);
    EXPECT_EQ(all[2].sent.start, 3u);
    // The end column counts for rows with flags 0x10540. In the 0x10040 rows its 0 is not
    // compared.
    if (c.scaleFlags == 0x10540u) {
      EXPECT_EQ(all[2].sent.end, c.scaleEnd);
    }
  }
}

// ---- Re-opening.

TEST_F(ScopeViewTest, ReinitializeClosesAndReopensInOrder) {
  Parts parts;
  parts.install();
  openTestChannel();
  QScopeView view(nullptr);
  // The view is deliberately smaller than the board's picture, so the geometry record below shows
  // which of the two sizes is sent.
  view.resize(1280, 720);
  HWBHANDLE before = g_dChanInt;
  parts.tiles->calls.clear();
  const uint32_t mark = hwbTestLogCount();
  const uint32_t callMark = hwbTestCallCount();

  view.reinitializeChannel();

  ASSERT_NE(g_dChanInt, nullptr);
  EXPECT_NE(g_dChanInt, before);
  EXPECT_EQ(callsOf(callsSince(callMark), HWB_CALL_CLOSE).size(), 1u);
  const auto opens = callsOf(callsSince(callMark), HWB_CALL_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].c, 0x700u);

  const auto all = recordsSince(mark);
  const auto t = trace(all);
  const int tagOff = indexOf(t, "15/64000");
  const int record = indexOf(t, "3");
  const int detach = indexOf(t, "15/64006");
  const int delay = indexOf(t, "15/64002");
  // The same id is sent twice, with start 0 to detach and start 1 to attach. Searching from the
  // delay record on finds the second one.
  const int attach = indexOf(t, "15/64006", delay);
  const int geometry = indexOf(t, "15/64008");
  // The tag also goes out twice, 0 before the work and 1 after it, so this search begins at the
  // geometry record.
  const int tagOn = indexOf(t, "15/64000", geometry);
  const int recStop = indexOf(t, "4");
  // A missing record has index -1. With the first index known to be 0 or more, the rising chain
  // below also proves that every later record was found.
  ASSERT_GE(tagOff, 0);
  EXPECT_EQ(all[tagOff].sent.position, 0u);
  EXPECT_LT(tagOff, record);
  EXPECT_LT(record, detach);
  EXPECT_LT(detach, delay);
  EXPECT_LT(delay, attach);
  EXPECT_LT(attach, geometry);
  EXPECT_LT(geometry, tagOn);
  EXPECT_LT(tagOn, recStop);
  EXPECT_EQ(all[detach].sent.start, 0u);
  EXPECT_EQ(all[attach].sent.start, 1u);
  EXPECT_EQ(all[geometry].sent.flags, 0x10560u);
  EXPECT_EQ(all[geometry].sent.videoMask, 0u);
  // 1920 by 1080 is the board's picture; the view itself is 1280 by 720.
  EXPECT_EQ(all[geometry].sent.audioMask, 1920u);
  EXPECT_EQ(all[geometry].sent.end, 1080u);
  EXPECT_EQ(all[tagOn].sent.position, 1u);
  // The whole-view record goes to the new channel with the canvas.
  const auto whole = recordsOf(all, ctSetValue, 64007);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole[0].sent.flags, 0x12540u);

  // Tiles: detached first, then cleared and attached to the new channel.
  ASSERT_GE(parts.tiles->calls.size(), 18);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(parts.tiles->calls[i], QString("setChannel %1 null").arg(i));
  EXPECT_EQ(parts.tiles->calls.mid(parts.tiles->calls.size() - 12),
            (QStringList{"clearTexture 0", "setChannel 0 open", "clearTexture 1", "setChannel 1 open",
                         "clearTexture 2", "setChannel 2 open", "clearTexture 3", "setChannel 3 open",
                         "clearTexture 4", "setChannel 4 open", "clearTexture 5", "setChannel 5 open"}));
  EXPECT_TRUE(view.frameTimer()->isActive());
  EXPECT_TRUE(view.stateTimer()->isActive());
  // Qt stacks override cursors, so null means that any cursor set during the reopening has been
  // restored.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  view.close();
}

TEST_F(ScopeViewTest, ReopenAsksTheLayerToReinitialiseWhenItSaysSo) {
  openTestChannel();
  QScopeView view(nullptr);
  // Set after the view is made, so it is the reopening that meets this answer. The view asks for
  // value 733 and, on 1, sends the same id back with position 1.
  answer(733, 1);
  const uint32_t mark = hwbTestLogCount();
  view.reinitializeChannel();
  const auto set = recordsOf(recordsSince(mark), ctSetValue, 733);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].sent.position, 1u);
  EXPECT_EQ(set[0].sent.flags, 0x10040u);
  view.close();
}

TEST_F(ScopeViewTest, BoardSwitchWritesItsWordsAndOpensTheNewBoard) {
  const struct {
    uint32_t board;
    uint32_t shMem;        // "DisableAVShMem" afterwards (0xDEADBEEF: untouched)
    uint32_t mediaFile;    // "DisableAVMediafile" afterwards
    uint32_t flags;
    const char* name;
  } cases[] = {
      {15, 0, 0, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk"},
      {17, 0, 0, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}Assimilate"},
      // The network source opens with the media-file back-end enabled: the last word.
      {18, 7, 0, 0x1700, "ndi://studio/cam 1"},
      {4, 7, 0, 0x700, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    hwbTestReset();
    openTestChannel();
    // 7 and 9 are values the view doesn't write. A 7 left over shows that the shared-memory word
    // was not touched for that board, while the 9 must become 0 for all four.
    cfgWrite("QEL\\Advanced\\HwBoard", "DisableAVShMem", 7);
    cfgWrite("QEL\\Advanced\\HwBoard", "DisableAVMediafile", 9);
    gqstrNetworkAddress = "ndi://studio/cam 1";
    Owner owner;
    // Made on the heap because it has a parent. It is deleted by hand below, which also takes it
    // off the owner's child list, so the owner won't delete it again.
    QScopeView* view = new QScopeView(&owner);
    // Changed after the view has adopted the open channel, so the new board takes effect through
    // the switch and not through the constructor.
    gdwBoard = c.board;
    const uint32_t callMark = hwbTestCallCount();
    // The setup window passes 1 as the fourteenth and 0 as the sixteenth word.
    view->reinitializeChannelAndReopenSetup(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0);

    const auto calls = callsSince(callMark);
    const auto boards = callsOf(calls, HWB_CALL_SETBOARD);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].a, c.board);
    const auto opens = callsOf(calls, HWB_CALL_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].c, c.flags);
    EXPECT_STREQ(opens[0].name, c.name);
    EXPECT_EQ(cfgValue("DisableAVShMem"), c.shMem);
    EXPECT_EQ(cfgValue("DisableAVMediafile"), c.mediaFile);

    // The setup window comes back by a delayed call: not before the switch returns and not within
    // the first 60 ms.
    EXPECT_EQ(owner.setupShown, 0);
    QTest::qWait(60);
    EXPECT_EQ(owner.setupShown, 0);
    // Polls for up to about a second, so a slow machine doesn't fail the test and a fast one
    // doesn't wait. If the call never comes, the loop ends and the next check fails.
    for (int waited = 0; owner.setupShown == 0 && waited < 1000; waited += 10) QTest::qWait(10);
    EXPECT_EQ(owner.setupShown, 1);
    view->close();
    delete view;
    ChannelWriteLock hold;
    if (g_dChanInt) avClose(&g_dChanInt);
  }
}

TEST_F(ScopeViewTest, PlainReinitializeDoesNotReopenTheSetup) {
  Owner owner;
  QScopeView* view = new QScopeView(&owner);
  view->reinitializeChannel();
  // Nothing should arrive, so there is nothing to poll for and the event loop simply runs for a
  // fixed time.
  QTest::qWait(200);
  EXPECT_EQ(owner.setupShown, 0);
  view->close();
  delete view;
}

TEST_F(ScopeViewTest, FailedReopenLeavesNoChannelAndRetriesNextTime) {
  openTestChannel();
  QScopeView view(nullptr);
  // Makes the next open fail. The view already has its channel, so the failure hits the reopening,
  // and the second attempt below finds the failure used up.
  hwbTestFailOpens(1);
  view.reinitializeChannel();
  EXPECT_EQ(g_dChanInt, nullptr);
  // A failed reopening leaves no canvas, unlike a constructor that opened nothing, which still
  // makes one.
  EXPECT_EQ(view.renderThread()->canvasHandle(), nullptr);
  EXPECT_TRUE(view.frameTimer()->isActive());
  view.onFrameTimeout();  // nothing to poll, nothing breaks
  view.onStateTimeout();
  view.reinitializeChannel();
  EXPECT_NE(g_dChanInt, nullptr);
  EXPECT_NE(view.renderThread()->canvasHandle(), nullptr);
  view.close();
}

// ---- Draw records.

TEST_F(ScopeViewTest, SlotRecordsCarryTheQuadrantOfTheDisplayCount) {
  openTestChannel();
  QScopeView view(nullptr);
  view.resize(1920, 1080);
  view.setDisplayCount(6);
  const uint32_t mark = hwbTestLogCount();
  // Slot 5 goes to column 2, row 1, with draw type 3. Six displays on 1920 by 1080 make three
  // columns of 640 and two rows of 540.
  view.setDrawInfo(5, 2, 1, 3, 0x80000000u, 40, 70, 30, false);

  const auto all = recordsSince(mark);
  std::vector<HWB_LOGENTRY> draws;
  // The slot number travels in infoMask. Records for other slots or for the whole view are not
  // counted here.
  for (const auto& e : recordsOf(all, ctSetValue, 64007))
    if (e.sent.infoMask == 5) draws.push_back(e);
  ASSERT_EQ(draws.size(), 1u);
  const MEDIACMD& r = draws[0].sent;
  // The corner is packed with x in the high half and y in the low: 2 times 640 is 1280, and 1
  // times 540 is 540. The next field packs the width and height in the same way.
  EXPECT_EQ(r.videoMask, (1280u << 16) | 540u);
  EXPECT_EQ(r.audioMask, (640u << 16) | 540u);
  EXPECT_EQ(r.position, 3u);
  // The record carries the given flags with 0x00800000 added. The slot itself keeps the plain
  // 0x80000000, as the last check shows.
  EXPECT_EQ(r.start, 0x80800000u);
  EXPECT_EQ(r.end, 40u);
  EXPECT_EQ(r.channel, 10);  // the layer's bit count
  const auto quality = recordsOf(all, ctSetValue, 64011);
  ASSERT_EQ(quality.size(), 1u);
  EXPECT_EQ(quality[0].sent.position, 70u);
  EXPECT_EQ(quality[0].sent.start, 30u);
  const auto tags = recordsOf(all, ctSetValue, 64000);
  // Just two tag records frame the whole update: 0 first and 1 last.
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags.front().sent.position, 0u);
  EXPECT_EQ(tags.back().sent.position, 1u);
  EXPECT_EQ(view.renderThread()->slot(5).flags, 0x80000000u);
  view.close();
}

TEST_F(ScopeViewTest, LayoutPassHandlesTheSlotsOfEachCount) {
  openTestChannel();
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  view.resize(1200, 900);
  RenderThread* rt = view.renderThread();
  const int columns[] = {0, 1, 2, 0, 1, 2};
  const int rows[] = {0, 0, 0, 1, 1, 1};
  // Writing the slots directly arranges them without sending anything, so the records counted
  // below come from the layout pass alone.
  for (int i = 0; i < 6; ++i) {
    rt->slot(i).column = columns[i];
    rt->slot(i).row = rows[i];
    rt->slot(i).drawType = 2;
  }
  rt->slot(3).column = 0;  // with three the large tile is the one on row 1
  // On 1200 by 900, a count of 6 gives cells of 400 by 450, so slot 3 at column 0, row 1 lands at
  // 0, 450. A count of 3 handles four slots and gives the large tile two thirds of the width at
  // full height. A count of 9 still handles six, since there are no more slots, and like 5 leaves
  // slot 3 the whole view.
  const struct {
    long count;
    int handled;
    QRect slot3;
  } cases[] = {
      {3, 4, QRect(400, 0, 800, 900)},
      {5, 5, QRect(0, 0, 1200, 900)},
      {6, 6, QRect(0, 450, 400, 450)},
      {9, 6, QRect(0, 0, 1200, 900)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    view.setDisplayCount(c.count);
    EXPECT_EQ(parts.tiles->m_visible, static_cast<int>(c.count));
    const uint32_t mark = hwbTestLogCount();
    view.reactToResize(false);
    const auto rects = recordsOf(recordsSince(mark), ctSetValue, 64007);
    ASSERT_EQ(static_cast<int>(rects.size()), c.handled);
    // The pass goes through the slots in rising order and sends one rectangle record for each.
    for (int i = 0; i < c.handled; ++i) {
      EXPECT_EQ(rects[i].sent.infoMask, static_cast<uint32_t>(i));
      EXPECT_EQ(rects[i].sent.flags, 0x12070u);
    }
    const DrawSlot& s3 = rt->slot(3);
    if (c.handled > 3) {
      EXPECT_EQ(QRect(s3.x, s3.y, s3.width, s3.height), c.slot3);
    }
    // The same pass with sending: draw and quality records per slot.
    const uint32_t mark2 = hwbTestLogCount();
    view.reactToResize(true);
    EXPECT_EQ(static_cast<int>(recordsOf(recordsSince(mark2), ctSetValue, 64011).size()), c.handled);
  }
  view.close();
}

TEST_F(ScopeViewTest, WithoutTilesTheRecordsStillGoOut) {
  openTestChannel();
  QScopeView view(nullptr);  // no container, no frame data viewer
  view.resize(800, 600);
  view.setDisplayCount(4);
  view.setActionSafe(true);
  view.setZoomLevel(2, 3.0f);
  // The factor 3 has nowhere to go without a container, so the getter falls back to 1.
  EXPECT_FLOAT_EQ(view.getZoomLevel(2), 1.0f);
  EXPECT_FALSE(view.setModeSelection(true));
  uint32_t mark = hwbTestLogCount();
  view.setDrawType(3, 1, 1, 4, false);
  // Counts the quality record, which goes out once for each slot drawn.
  auto draws = recordsOf(recordsSince(mark), ctSetValue, 64011);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].sent.infoMask, 3u);

  // The data view without a viewer: laid out and sent all the same, slot 0 last.
  mark = hwbTestLogCount();
  view.setDrawType(0, 0, 0, 8, false);
  draws = recordsOf(recordsSince(mark), ctSetValue, 64007);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().sent.infoMask, 0u);
  EXPECT_EQ(draws.back().sent.position, 8u);
  view.close();
}

TEST_F(ScopeViewTest, OutOfRangeSlotsAreRefused) {
  openTestChannel();
  QScopeView view(nullptr);
  const uint32_t mark = hwbTestLogCount();
  // Slots run from 0 to 5. The three calls try one past the end, below zero and far beyond, and
  // each must return without sending.
  view.setDrawInfo(6, 0, 0, 2, 0, 1, 1, 1, false);
  view.setDrawFlags(-1, 5, true);
  EXPECT_EQ(view.setQuality(9, 10), 0u);
  EXPECT_TRUE(recordsSince(mark).empty());
  view.close();
}

TEST_F(ScopeViewTest, IgnoredOptionWordChangesNothing) {
  openTestChannel();
  QScopeView view(nullptr);
  view.setDrawFlags(1, 0x40, false);
  const uint32_t mark = hwbTestLogCount();
  // All ones is what getDrawFlags gives when there is no channel. Passing such an answer back must
  // not overwrite the stored 0x40.
  view.setDrawFlags(1, 0xFFFFFFFFu, true);
  EXPECT_EQ(view.renderThread()->slot(1).flags, 0x40u);
  EXPECT_TRUE(recordsSince(mark).empty());
  view.setDrawFlags(1, 0x44, true);
  EXPECT_EQ(recordsOf(recordsSince(mark), ctSetValue, 64007).size(), 1u);
  view.close();
}

TEST_F(ScopeViewTest, SliderValuesAreStoredAndSent) {
  openTestChannel();
  QScopeView view(nullptr);
  const uint32_t mark = hwbTestLogCount();
  EXPECT_EQ(view.setQuality(2, 80), 80u);
  EXPECT_EQ(view.setIntensity(2, 55), 55u);
  EXPECT_EQ(view.setGratBrightness(2, 20), 20u);
  const auto all = recordsSince(mark);
  const auto quality = recordsOf(all, ctSetValue, 64011);
  // Each of the three setters sends a quality record, the intensity one included. The last still
  // carries 80 next to the new 20, which shows that earlier values are kept in the slot.
  ASSERT_EQ(quality.size(), 3u);
  EXPECT_EQ(quality.back().sent.position, 80u);
  EXPECT_EQ(quality.back().sent.start, 20u);
  EXPECT_EQ(recordsOf(all, ctSetValue, 64007).back().sent.end, 55u);
  view.close();
}

TEST_F(ScopeViewTest, OptionWordIsAskedOfTheLayer) {
  // Leaves the view without a channel at first, so that the same view can be asked before and
  // after one is opened.
  hwbTestFailOpens(1);
  QScopeView view(nullptr);
  EXPECT_EQ(view.getDrawFlags(1), 0xFFFFFFFFu);  // no channel
  openTestChannel();
  HWB_SCRIPT s;
  memset(&s, 0, sizeof(s));
  // The fields mask names start alone, so that is the one member the script answers with.
  s.fields = HWB_F_START;
  s.result = 1;
  s.start = 0x1234;
  hwbTestScript(64007, &s);
  EXPECT_EQ(view.getDrawFlags(1), 0x1234u);
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctGetValue, 64007, &e), 0);
  // The query names its slot in infoMask, as the draw records do.
  EXPECT_EQ(e.sent.infoMask, 1u);
  EXPECT_EQ(e.sent.flags, 0x10120u);
  view.close();
}

TEST_F(ScopeViewTest, DataViewShowsTheViewerAndRemembersTheTileCount) {
  openTestChannel();
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  view.resize(1600, 1000);
  view.setDisplayCount(4);
  // Type 8 in slot 0 is the data view. The container shrinks to a single inset tile, and the count
  // of 4 is handed to it for safekeeping.
  view.setDrawType(0, 0, 0, 8, false);
  EXPECT_FALSE(parts.frameData->isHidden());
  EXPECT_TRUE(parts.tiles->m_inset);
  EXPECT_EQ(parts.tiles->m_visible, 1);
  EXPECT_EQ(parts.tiles->m_remembered, 4);

  // Again while shown: nothing at all, not even the product tag.
  uint32_t mark = hwbTestLogCount();
  view.setDrawType(1, 1, 0, 8, true);
  view.setDrawType(8);
  EXPECT_TRUE(recordsSince(mark).empty());

  // Another type in slot 0 leaves the data view.
  view.setDrawType(0, 0, 0, 2, false);
  EXPECT_TRUE(parts.frameData->isHidden());
  EXPECT_FALSE(parts.tiles->m_inset);
  // The remembered count comes back, not the 1 that was visible in between.
  EXPECT_EQ(parts.tiles->m_visible, 4);
  view.close();
}

TEST_F(ScopeViewTest, LivePictureCentersTheViewOnceAndSendsNoDrawRecord) {
  openTestChannel();
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  // Hidden first, so that finding it shown afterwards is the view's doing.
  parts.tiles->hide();
  uint32_t mark = hwbTestLogCount();
  // Type 1 is the live picture. The first call centers the view and sends two tag records, ending
  // with 1.
  view.setDrawType(0, 0, 0, 1, false);
  EXPECT_TRUE(view.isCentered());
  EXPECT_FALSE(parts.tiles->isHidden());
  auto all = recordsSince(mark);
  const auto tags = recordsOf(all, ctSetValue, 64000);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags.back().sent.position, 1u);

  mark = hwbTestLogCount();
  view.setDrawType(1);  // already centered
  all = recordsSince(mark);
  // Once centered, the call sends a single tag record and nothing else.
  EXPECT_EQ(trace(all), (std::vector<std::string>{"15/64000"}));
  view.close();
}

TEST_F(ScopeViewTest, WholeViewWaveformTagsAroundTheRecord) {
  openTestChannel();
  QScopeView view(nullptr);
  const uint32_t mark = hwbTestLogCount();
  view.setDrawType(2);
  const auto all = recordsSince(mark);
  const auto t = trace(all);
  // The complete traffic in order: tag off, a read of value 722, the draw record, tag on. A record
  // more or less fails the comparison.
  EXPECT_EQ(t, (std::vector<std::string>{"15/64000", "14/722", "15/64007", "15/64000"}));
  EXPECT_EQ(all[0].sent.position, 0u);
  EXPECT_EQ(all[2].sent.end, 100u);
  EXPECT_EQ(all[2].sent.position, 2u);
  EXPECT_EQ(all[3].sent.position, 1u);
  view.close();
}

// ---- Switches and signals passed on.

TEST_F(ScopeViewTest, SwitchesReachAllSixTiles) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  using Setter = void (QScopeView::*)(bool);
  // The numbers are the Guide values as the fake container writes them, so a setter wired to the
  // wrong guide shows up as a wrong digit.
  const struct {
    Setter set;
    int guide;
  } cases[] = {
      {&QScopeView::setActionSafe, 0}, {&QScopeView::setTitleSafe, 1}, {&QScopeView::setPictureFrame, 2},
      {&QScopeView::setGraphicSafe, 3}, {&QScopeView::setActiveRegion, 4},
  };
  for (const auto& c : cases) {
    parts.tiles->calls.clear();
    (view.*c.set)(true);
    QStringList expected;
    // One call per tile in rising order, and the list comparison also rules out extra calls.
    for (int i = 0; i < 6; ++i) expected << QString("setGuide %1 %2 1").arg(i).arg(c.guide);
    EXPECT_EQ(parts.tiles->calls, expected);
  }
  view.setZoomLevel(4, 2.5f);
  EXPECT_FLOAT_EQ(view.getZoomLevel(4), 2.5f);
  // Tile 7 doesn't exist. The view has to answer 1 itself, as the fake's zoom array ends at index
  // 5.
  EXPECT_FLOAT_EQ(view.getZoomLevel(7), 1.0f);
  EXPECT_TRUE(view.setModeSelection(true));
  parts.tiles->calls.clear();
  view.forceUpdateGraticule(3);
  view.forceUpdateGraticules();
  view.onUpdateGraticules();
  // Compares the first three entries alone, because onUpdateGraticules may go on to further tiles
  // after tile 0.
  EXPECT_EQ(parts.tiles->calls.mid(0, 3),
            (QStringList{"forceUpdateGraticule 3", "forceUpdateGraticules", "refreshGraticule 0"}));
  view.close();
}

TEST_F(ScopeViewTest, RelaysTheContainerAndViewerSignals) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  QSignalSpy dbl(&view, SIGNAL(doubleClick()));
  QSignalSpy clicked(&view, SIGNAL(clicked(QPoint)));
  QSignalSpy pixel(&view, SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)));
  QSignalSpy zoomOff(&view, SIGNAL(innerZoomOff()));
  // From the container outwards: signals of the child must come out of the view with their
  // arguments unchanged.
  emit parts.tiles->doubleClick();
  emit parts.tiles->clicked(QPoint(3, 4));
  emit parts.tiles->pixelChange(true, Qt::ShiftModifier);
  emit parts.tiles->innerZoomOff();
  EXPECT_EQ(dbl.count(), 1);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toPoint(), QPoint(3, 4));
  EXPECT_EQ(pixel.count(), 1);
  EXPECT_EQ(zoomOff.count(), 1);

  // The view raises the same signal for a double click on itself, but for the left button only, so
  // the right one leaves the count at 2.
  QTest::mouseDClick(&view, Qt::LeftButton);
  EXPECT_EQ(dbl.count(), 2);
  QTest::mouseDClick(&view, Qt::RightButton);
  EXPECT_EQ(dbl.count(), 2);

  // The other direction: these signals of the view must arrive at the viewer's slots.
  emit view.returnPressed();
  emit view.audioLineChanged(12);
  emit view.audioPixelChanged(QPoint(5, 6));
  EXPECT_TRUE(parts.frameData->calls.contains("validateInput"));
  EXPECT_TRUE(parts.frameData->calls.contains("onAudioLineChanged 12"));
  EXPECT_TRUE(parts.frameData->calls.contains("onAudioPixelChanged 5,6"));

  // The fake returns the direction it was given, so true shows that its result is passed back.
  EXPECT_TRUE(view.processLineChange(true, Qt::AltModifier));
  EXPECT_TRUE(parts.frameData->calls.contains(QString("processLineChange 1 %1").arg(int(Qt::AltModifier))));
  view.close();
}

TEST_F(ScopeViewTest, FrameDataFocusCountsOnlyWhileShown) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  parts.frameData->m_focus = true;
  // The viewer claims the focus but starts out hidden, and a hidden viewer doesn't count.
  EXPECT_FALSE(view.frameDataHasFocus());
  // The view is not on screen, so this clears just the viewer's own hidden state. The check that
  // follows can therefore hold without the viewer being visible.
  parts.frameData->show();
  EXPECT_TRUE(view.frameDataHasFocus());
  view.close();
}

TEST_F(ScopeViewTest, AudioPairAndFullScreen) {
  openTestChannel();
  QScopeView view(nullptr);
  view.setAudioMon(3);
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 228, &e), 0);
  EXPECT_EQ(e.sent.flags, 0x10000u);
  EXPECT_EQ(e.sent.position, 3u);
  // The menu button is there in full-screen mode only, and it starts hidden.
  EXPECT_TRUE(view.menuButton()->isHidden());
  view.setFullScreen(true);
  EXPECT_FALSE(view.menuButton()->isHidden());
  view.setFullScreen(false);
  EXPECT_TRUE(view.menuButton()->isHidden());
  view.close();
}

// ---- Layout.

TEST_F(ScopeViewTest, MenuButtonSitsInTheBottomRightCorner) {
  QScopeView view(nullptr);
  view.resize(1920, 1080);
  view.reposition();
  // QRect built from two points includes both corners, so 1872 to 1919 is 48 pixels wide, and 1032
  // to 1079 is 48 high.
  EXPECT_EQ(view.menuButton()->geometry(), QRect(QPoint(1872, 1032), QPoint(1919, 1079)));
  EXPECT_EQ(view.renderThread()->canvasSize(), QSize(1920, 1080));
  view.close();
}

TEST_F(ScopeViewTest, ViewerAndContainerShareTheView) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  // The container's width is worked out from this picture size, which the fixture had set to zero.
  m_vvVid.bmi.biWidth = 1920;
  m_vvVid.bmi.biHeight = 1080;
  parts.frameData->m_fixed = QSize(2000, 300);
  view.resize(1920, 1080);
  view.reposition();
  // The viewer asks for 2000 and is cut to the view's 1920. It is still hidden, so the container
  // keeps the whole view.
  EXPECT_EQ(parts.frameData->geometry(), QRect(0, 0, 1920, 300));
  EXPECT_EQ(parts.tiles->geometry(), QRect(0, 0, 1920, 1080));

  parts.frameData->m_fixed = QSize(1000, 300);
  parts.frameData->show();
  view.reposition();
  // Centered: 1920 minus 1000 leaves 920, half of it on each side.
  EXPECT_EQ(parts.frameData->geometry(), QRect(460, 0, 1000, 300));
  // Below the viewer: rows 299 to 1066, as wide as the picture's aspect gives.
  const int height = 1066 - 299 + 1;
  // The height of 768 gives 768 times 1920 by 1080, which is 1365 after integer division. Half of
  // that is 682, so the container starts at 278.
  const int width = height * 1920 / 1080;
  EXPECT_EQ(parts.tiles->geometry(), QRect(960 - width / 2, 299, width, height));
  view.close();
}

// ---- Messages.

TEST_F(ScopeViewTest, MessageNamesInputAndOutput) {
  hwbTestFailOpens(1);
  QScopeView view(nullptr);
  EXPECT_EQ(view.message(), QString("No Signal"));
  openTestChannel();
  answer(417, 0x1380B21D, "1080i 59.94");
  answer(900, 0x1380B21D, "1080i 59.94");
  // Value 417 answers for the input and 900 for the output. With both alike there is nothing to
  // tell apart, and the text is just three dots.
  EXPECT_EQ(view.message(), QString("..."));
  answer(900, 0x2380B21D, "1080p 29.97");
  EXPECT_EQ(view.message(), QString("Input 1080i 59.94 \nOutput 1080p 29.97"));
  // Both 0 and all ones in the input's position mean no signal, even though the output still has
  // an answer.
  answer(417, 0, "");
  EXPECT_EQ(view.message(), QString("No Signal"));
  answer(417, 0xFFFFFFFFu);
  EXPECT_EQ(view.message(), QString("No Signal"));
  view.close();
}

TEST_F(ScopeViewTest, FormatSwitchHidesTheContainerUntilSwitched) {
  openTestChannel();
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  parts.tiles->show();
  int hides = 0;
  // Counts hide events and returns false, so that the container still handles them as usual.
  struct Watch : QObject {
    int* hides;
    explicit Watch(int* h) : hides(h) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++*hides;
      return false;
    }
  } watch(&hides);
  parts.tiles->installEventFilter(&watch);
  view.show();
  // Starts over here, so that hides from setting up the window are not counted.
  hides = 0;
  view.onSignalFormatSwitching();
  // The second notice arrives while the switch is under way and must not hide the container again.
  view.onSignalFormatSwitching();
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(view.isSignalFormatSwitching());
  EXPECT_EQ(view.message(), QString("Detected New Input Signal"));

  {
    QSettingsOrlivex s;
    // Stored before the switch ends, because that is when the view picks them up. The 9 appears in
    // both position and end of the record, the 2 in start.
    s.setValue("Settings/color_space", 9);
    s.setValue("Settings/color_transfer", 2);
  }
  parts.tiles->calls.clear();
  const uint32_t mark = hwbTestLogCount();
  view.onSignalFormatSwitched();
  EXPECT_FALSE(view.isSignalFormatSwitching());
  EXPECT_FALSE(parts.tiles->isHidden());
  EXPECT_TRUE(parts.tiles->calls.contains("updateVideo 5"));
  const auto colour = recordsOf(recordsSince(mark), ctSetValue, 64016);
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0].sent.flags, 0x540u);
  EXPECT_EQ(colour[0].sent.position, 9u);
  EXPECT_EQ(colour[0].sent.end, 9u);
  EXPECT_EQ(colour[0].sent.start, 2u);
  view.close();
}

TEST_F(ScopeViewTest, PaintingWithAndWithoutTheViewer) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  view.resize(640, 480);
  QImage image(640, 480, QImage::Format_ARGB32);
  // Paints into the image directly, so no window is needed.
  view.render(&image);
  EXPECT_FALSE(parts.frameData->m_valid);  // message painted: input marked invalid
  // With the viewer shown and the container hidden there is no message to paint, and the input is
  // marked valid again.
  parts.frameData->show();
  parts.tiles->hide();
  view.render(&image);
  EXPECT_TRUE(parts.frameData->m_valid);
  view.close();
}

// ---- Polls.

TEST_F(ScopeViewTest, FrameInfoIsSignalledOnlyWhenItChanges) {
  // The board's time now moves only when the test advances it, so two polls in a row see the same
  // frame.
  hwbTestUseSteppedClock(5000);
  hwbTestFailOpens(1);
  QScopeView view(nullptr);
  // With the timers stopped, the polls are exactly those the test makes.
  view.frameTimer()->stop();
  view.stateTimer()->stop();
  QSignalSpy spy(&view, SIGNAL(changeFrameInfo(FRAME_INFO)));
  view.onFrameTimeout();
  EXPECT_EQ(spy.count(), 0);  // no channel

  openTestChannel();
  view.onFrameTimeout();
  view.onFrameTimeout();
  // Two polls, one signal: the second finds the same frame info and stays quiet.
  EXPECT_EQ(spy.count(), 1);
  const FRAME_INFO first = view.lastFrameInfo();
  EXPECT_EQ(first.width, 1920u);

  // At 30000/1001 frames a second, 100 ms is just under three frames, enough for a new frame
  // number.
  hwbTestAdvanceMs(100);
  view.onFrameTimeout();
  ASSERT_EQ(spy.count(), 2);
  const FRAME_INFO second = spy[1][0].value<FRAME_INFO>();
  EXPECT_NE(second.frame, first.frame);
  // Compares the whole structure byte by byte: the signal must carry the same info that the view
  // keeps.
  EXPECT_EQ(memcmp(&second, &view.lastFrameInfo(), sizeof(FRAME_INFO)), 0);
  view.close();
}

TEST_F(ScopeViewTest, StatePollKeepsTheChannelMonitoring) {
  openTestChannel();
  QScopeView view(nullptr);
  view.frameTimer()->stop();
  view.stateTimer()->stop();
  const struct {
    bool recording;  // the channel left the monitoring state
    uint32_t freeze;
    size_t recStops;
  } cases[] = {{false, 0, 0}, {true, 0, 1}, {true, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freeze);
    if (c.recording) {
      MEDIACMD r = g_defaultMediaCmd;
      r.command = ctRecord;
      SetMode(&r);
    } else {
      MEDIACMD r = g_defaultMediaCmd;
      r.command = ctRecStop;
      SetMode(&r);
    }
    answer(300, c.freeze);
    // Taken after the test has set the mode, so its own stop command isn't counted.
    const uint32_t mark = hwbTestLogCount();
    view.onStateTimeout();
    const auto all = recordsSince(mark);
    size_t stops = 0;
    for (const auto& e : all) stops += e.sent.command == ctRecStop;
    EXPECT_EQ(stops, c.recStops);
    ASSERT_FALSE(all.empty());
    // The freeze state is asked first in every case, before the view decides on the stop.
    EXPECT_EQ(all[0].sent.cmdalt, 300u);
    EXPECT_EQ(all[0].sent.flags, 0x10040u);
  }
  view.close();
}

TEST_F(ScopeViewTest, TimersRunAtTheirIntervals) {
  QScopeView view(nullptr);
  // Both intervals are in milliseconds: frames are polled a hundred times a second, the state
  // once.
  EXPECT_EQ(view.frameTimer()->interval(), 10);
  EXPECT_EQ(view.stateTimer()->interval(), 1000);
  EXPECT_TRUE(view.frameTimer()->isActive());
  EXPECT_TRUE(view.stateTimer()->isActive());
  view.close();
  EXPECT_FALSE(view.frameTimer()->isActive());
  EXPECT_FALSE(view.stateTimer()->isActive());
}

TEST_F(ScopeViewTest, TimecodeTextsComposeTheOverlay) {
  QScopeView view(nullptr);
  view.onLtcFrame("01:00:00:00");
  view.onVitcFrame("01:00:00:01");
  // N/A is ordinary text here and goes into the overlay like a timecode.
  view.setRP188LtcFrame("N/A");
  view.setRP188VitcFrame("02:00:00:00");
  EXPECT_EQ(view.timecodeOverlay(),
            QString("LTC: 01:00:00:00, VITC: 01:00:00:01, RP188 LTC: N/A, RP188 VITC: 02:00:00:00"));
  view.close();
}

// ---- Menu, freeze, closing.

TEST_F(ScopeViewTest, MenuOffersTheViewAndTheWindowCommands) {
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  QStringList top;
  // Separators are actions too, but have no place in the list of commands.
  for (QAction* a : view.menu()->actions())
    if (!a->isSeparator()) top << a->text();
  EXPECT_EQ(top, (QStringList{"View", "Capture", "Scope Layout", "Settings", "Quit"}));
  QSignalSpy data(&view, SIGNAL(showData()));
  QSignalSpy scope(&view, SIGNAL(showScope()));
  // The view doesn't switch by itself: it asks for the data view while the viewer is hidden and
  // for the scopes while it is shown. The test shows the viewer by hand to get the second answer.
  view.toggleData();
  parts.frameData->show();
  view.toggleData();
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(scope.count(), 1);
  view.close();
}

TEST_F(ScopeViewTest, FreezeActionFreezesAndThaws) {
  openTestChannel();
  QScopeView view(nullptr);
  view.toggleFreeze();
  // Value 64014 carries the state in position: 1 freezes and 0 thaws.
  EXPECT_TRUE(view.isFrozen());
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64014, &e), 0);
  EXPECT_EQ(e.sent.position, 1u);
  view.reposition();  // a layout pass thaws first
  EXPECT_FALSE(view.isFrozen());
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64014, &e), 0);
  EXPECT_EQ(e.sent.position, 0u);
  view.close();
}

TEST_F(ScopeViewTest, CloseReleasesEverythingAndStopsReacting) {
  openTestChannel();
  Parts parts;
  parts.install();
  QScopeView view(nullptr);
  // Hidden so that the later ensureVideo call would be noticed if it still brought the container
  // back.
  parts.tiles->hide();
  parts.tiles->calls.clear();
  const uint32_t mark = hwbTestLogCount();
  view.close();
  EXPECT_TRUE(view.isClosing());
  EXPECT_EQ(view.renderThread(), nullptr);
  // The canvas is detached from the channel once, although the channel itself is still open.
  EXPECT_EQ(recordsOf(recordsSince(mark), ctSetValue, 64006).size(), 1u);  // detach
  EXPECT_EQ(parts.tiles->calls, (QStringList{"closing 0", "closing 1", "closing 2", "closing 3", "closing 4",
                                             "closing 5"}));
  EXPECT_TRUE(parts.frameData->calls.contains("closing"));

  parts.tiles->calls.clear();
  view.ensureVideo(true);
  EXPECT_TRUE(parts.tiles->calls.isEmpty());
  EXPECT_TRUE(parts.tiles->isHidden());
  // The render thread is gone by now, so these calls have to return early. Getting to the end of
  // the test is the check.
  view.setDrawType(2);  // nothing left to draw with
  view.reinitializeChannel();
  view.reposition();
}

TEST_F(ScopeViewTest, CloseEventMarksTheViewClosing) {
  QScopeView view(nullptr);
  // The qualified name picks Qt's own close, which sends a close event, instead of the view's
  // close method. The view must mark itself closing on that path as well.
  view.QWidget::close();
  EXPECT_TRUE(view.isClosing());
  // The full close still follows, so it has to accept a view that is already marked as closing.
  view.close();
}

}  // namespace

#include "scopeview_test.moc"
