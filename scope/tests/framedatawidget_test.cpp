/*
 * Runs the whole frame data panel against a scripted hardware layer and a clock moved by hand. A
 * test scripts the answer to command 14 with 64012, calls updateData in place of the timer, then
 * checks both sides: the request records that were logged and the words, ranges and marks the
 * panel shows. A request needs an open channel, a visible panel, a valid input and enough clock
 * time since the last one, so most tests open the channel, script the answer and prepare the panel
 * before the first update. The script, the clock and the signal geometry are shared state that the
 * fixture sets up again for each test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>
#include <vector>

#include "framedatalogic.h"
#include "framedataview.h"
#include "framedatawidget.h"
#include "hwcmd.h"
#include "numberedits.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "scopetestsupport.h"
#include "scopeview.h"
#include "signalgeometry.h"
#include "syncwait_testing.h"

using namespace scopetest;
using namespace orlivex::framedata;

namespace {

// The clock starts at a fixed 100000 and moves only when a test steps it, so the fetch spacing can
// be tested without waiting. Both the clock and the geometry globals are put back before the base
// class tears down.
class FrameDataPanel : public ScopeTest {
 protected:
  void SetUp() override {
    ScopeTest::SetUp();
    resetGeometry();
    vsyncTestSetClock(1, 100000);
  }
  void TearDown() override {
    vsyncTestSetClock(0, 0);
    resetGeometry();
    ScopeTest::TearDown();
  }
  static void resetGeometry() {
    g_vidSignalLineOffset = 0;
    g_vidSignalIOffset = 0;
    g_vidSignalInterlaced = false;
  }
  // The layer answers frame data with these words, the line byte count and layout 1.
  static void answerWords(const std::vector<uint16_t>& words, int32_t lineBytes = 1920 * 4,
                          uint32_t pixel = 0) {
    // The struct is cleared first, so fields that are not filled in hold zero; the bits in fields
    // name the ones the script supplies.
    HWB_SCRIPT s;
    memset(&s, 0, sizeof(s));
    s.fields = HWB_F_SPEED | HWB_F_AUDIO | HWB_F_VIDEO | HWB_F_DATA;
    s.result = 1;
    // The panel works out its words per pixel from this line byte count: 1920 * 4 bytes over 1920
    // pixels are 4 bytes, which is two words.
    s.speed = lineBytes;
    s.audioMask = 1;
    s.videoMask = pixel;
    // Counted in bytes, two per word, and held to the script's buffer. The copy below relies on
    // this limit; words past it are dropped.
    s.dataLength = static_cast<uint32_t>(std::min<size_t>(words.size() * 2, HWB_SCRIPT_DATA));
    memcpy(s.data, words.data(), s.dataLength);
    hwbTestScript(64012, &s);
  }
  // One tick of the panel's timer, the clock moved on past the fetch spacing.
  static void tick(QFrameDataWidget& panel) {
    vsyncTestStepClock(101);
    // Called directly, so a test decides exactly how many updates happen.
    panel.updateData();
  }
  static std::vector<HWB_LOGENTRY> fetches(uint32_t since = 0) {
    // Keeps only the frame data requests; other records the panel or the scope view may send don't
    // disturb the counts.
    return recordsOf(recordsSince(since), 14, 64012);
  }
  static ushort gridWord(QFrameDataWidget& panel, int i) { return panel.gridView()->cells()[i]->m_value; }
};

// A panel as the scope view sets it up, shown and with a valid input.
void prepare(QFrameDataWidget& panel, long width = 1920, long height = 1080) {
  panel.setIsOrlivex(true);
  panel.setRange(width, height);
  panel.setIsInputValid(true);
  panel.show();
}

TEST_F(FrameDataPanel, DefaultSizesAndTheLiveRequest) {
  openTestChannel();
  answerWords({0x40, 0x200});
  QFrameDataWidget panel(nullptr);
  EXPECT_EQ(panel.fixedSize().width(),
            panel.gridView()->width() - 1 + panel.gridView()->textRect().width() - 1 + 22);
  EXPECT_EQ(panel.updateTimer()->interval(), 100);
  prepare(panel);
  EXPECT_EQ(panel.pixelMin(), 0);
  // Two words per pixel fill the 32 columns with 16 pixels, so the last start is 1920 - 16 = 1904.
  // For lines it is 1080 - 32 rows = 1048.
  EXPECT_EQ(panel.pixelMax(), 1904);
  EXPECT_EQ(panel.lineMax(), 1048);
  EXPECT_TRUE(panel.updateTimer()->isActive());
  EXPECT_FALSE(panel.freezeButton()->isHidden());

  panel.pixelEntry()->setValue(8);
  panel.updateData();
  // The record is the picture at 4 bytes per pixel plus 76 bytes: 1920 * 1080 * 4 + 76 = 8294476.
  // The data buffer holds 8 bytes per pixel, twice the picture.
  EXPECT_EQ(panel.recordSize(), 8294476);
  EXPECT_EQ(panel.dataBytes(), 16588800);
  const auto sent = fetches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sentSize, 8294476u);
  EXPECT_EQ(sent[0].sent.flags, 0x10540u);
  // A live request covers just the grid: 32 columns in infoMask and 32 rows in end, starting at
  // the pixel in position and the line in start.
  EXPECT_EQ(sent[0].sent.infoMask, 32u);
  EXPECT_EQ(sent[0].sent.position, 8u);
  EXPECT_EQ(sent[0].sent.start, 0u);
  EXPECT_EQ(sent[0].sent.end, 32u);
  EXPECT_EQ(gridWord(panel, 0), 0x40);
  EXPECT_EQ(gridWord(panel, 1), 0x200);
  EXPECT_EQ(panel.columnHeader()->m_names, QStringList({"Cb-U", "Y0", "Cr-V", "Y1"}));

  // Within the fetch spacing nothing more is asked.
  vsyncTestStepClock(50);
  panel.updateData();
  EXPECT_EQ(fetches().size(), 1u);

  // The ancillary switch adds its flag and names the words 0 to 3.
  panel.ancillarySwitch()->click();
  tick(panel);
  EXPECT_EQ(fetches().back().sent.flags, 0x10540u | 0x200000u);
  EXPECT_EQ(panel.columnHeader()->m_ancillary, true);
  EXPECT_EQ(panel.gridView()->rowHeader()->labels()[1], "32");
}

TEST_F(FrameDataPanel, NothingIsAskedWithoutChannelWhileHiddenOrWithInvalidInput) {
  answerWords({1});
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  // The three obstacles are tried one at a time: no channel here, then a hidden panel, then an
  // invalid input. The ticks move the clock on, so the spacing can't be what holds the later
  // requests back.
  panel.updateData();  // no channel
  openTestChannel();
  panel.hide();
  tick(panel);
  panel.show();
  panel.setIsInputValid(false);
  tick(panel);
  EXPECT_TRUE(fetches().empty());
  panel.setIsInputValid(true);
  tick(panel);
  // With the obstacles gone the same panel does ask, which shows that the empty log above was
  // their doing.
  EXPECT_EQ(fetches().size(), 1u);
}

TEST_F(FrameDataPanel, FetchSpacingSurvivesTheClockWrap) {
  openTestChannel();
  answerWords({1});
  // Sixteen steps below the 32-bit wrap. Moving on by 0x20 gives 0x10, and the time passed has to
  // come out as 32, still inside the spacing; 100 more make 132 and allow the next request.
  vsyncTestSetClock(1, 0xFFFFFFF0u);
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.updateData();
  vsyncTestStepClock(0x20);  // the clock wraps to 0x10
  panel.updateData();
  EXPECT_EQ(fetches().size(), 1u);
  vsyncTestStepClock(100);
  panel.updateData();
  EXPECT_EQ(fetches().size(), 2u);
}

TEST_F(FrameDataPanel, SixBytesPerPixelGiveThreeWords) {
  openTestChannel();
  // 7680 bytes over 1280 pixels are 6 bytes per pixel, or three words.
  answerWords({1}, 6 * 1280);
  QFrameDataWidget panel(nullptr);
  prepare(panel, 1280, 720);
  QSignalSpy sizes(&panel, SIGNAL(frameSize(long, long)));
  panel.updateData();
  EXPECT_EQ(panel.wordsPerPixel(), 3);
  // 32 columns hold 10 whole pixels of three words, since 32 / 3 is cut, and the last start moves
  // to 1270.
  EXPECT_EQ(panel.pixelMax(), 1280 - 10);
  // frameSize is sent because the word count went from two to three, not for every fetch.
  ASSERT_EQ(sizes.count(), 1);
  EXPECT_EQ(sizes[0][0].value<long>(), 1280);
  // Layout 1 with three words: the header names by word count, the view by layout.
  EXPECT_EQ(panel.gridView()->wordsPerPixel(), 3);
  // The same count again emits nothing more.
  tick(panel);
  EXPECT_EQ(sizes.count(), 1);
}

TEST_F(FrameDataPanel, SearchFindsTheWordsAndMarksThem) {
  openTestChannel();
  // Each planted run serves one case below. The filler 0x10 equals 16, so it can't start any of
  // the searched texts by accident.
  std::vector<uint16_t> data(1024, 0x10);
  // In hex the text matches here. In decimal "3FF" doesn't parse and reads as 0, so the same text
  // matches 0, 40, 0 at 300.
  data[100] = 0x3FF, data[101] = 0x40, data[102] = 0x3FF;
  data[300] = 0, data[301] = 40, data[302] = 0;
  // The search for 1 2 fails at 500 after its first word and has to try again from 501.
  data[500] = 1, data[501] = 1, data[502] = 2;
  for (int i = 0; i < 16; ++i) data[600 + i] = static_cast<uint16_t>(i + 1);
  // The 17th word is 99 and not 17, so a search that used all 17 fields would find nothing.
  data[616] = 99;
  QString seventeen;
  for (int i = 1; i <= 17; ++i) seventeen += QString::number(i) + " ";
  answerWords(data);

  const struct {
    const char* what;
    QString text;
    bool hex;
    int displayStart;  // the first word the grid shows
    int found;         // words marked from cell 0
  } cases[] = {
      {"hex", "3FF 40 3FF", true, 100, 3},
      {"decimal reads 3FF as 0", "3FF 40 3FF", false, 300, 3},
      {"after a partial match", "1 2", false, 501, 2},
      {"first 16 of 17 fields", seventeen, false, 600, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFrameDataWidget panel(nullptr);
    prepare(panel);
    // The search looks through fetched words, so one update has to come first.
    panel.updateData();
    if (c.hex)
      panel.hexChoice()->click();
    else
      panel.decChoice()->click();
    EXPECT_EQ(panel.isHex(), c.hex);
    panel.searchEntry()->setText(c.text);
    panel.findButton()->click();
    EXPECT_EQ(gridWord(panel, 0), data[c.displayStart]);
    EXPECT_EQ(gridWord(panel, 1), data[c.displayStart + 1]);
    const QColor found(100, 160, 245);
    // The last word of the run is marked and the cell after it is not, which pins down the length
    // of the mark.
    EXPECT_EQ(panel.gridView()->cells()[c.found - 1]->m_textColour, found);
    EXPECT_NE(panel.gridView()->cells()[c.found]->m_textColour, found);
    const int last = c.displayStart + c.found - 1;
    EXPECT_EQ(panel.pixelMin(), last % 32);
    EXPECT_EQ(panel.lineMin(), last / 32);
    EXPECT_EQ(panel.lineMax(), last / 32 + 32);
  }
}

TEST_F(FrameDataPanel, SearchDoesNothingBeforeTheFirstFetchOrWithoutAMatch) {
  openTestChannel();
  // Every answered word is 5, so the first search would match if it ran on fetched data. The
  // unchanged pixel maximum shows that it didn't.
  answerWords(std::vector<uint16_t>(1024, 5));
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.searchEntry()->setText("5");
  panel.onSearch();  // nothing fetched yet
  EXPECT_EQ(panel.pixelMax(), 1904);
  panel.updateData();
  panel.searchEntry()->setText("6 7");
  panel.onSearch();
  // Text without a single number gives no words to look for, and the ranges have to stay as they
  // were.
  panel.searchEntry()->setText("zz");
  panel.onSearch();
  EXPECT_EQ(panel.pixelMax(), 1904);
  EXPECT_EQ(panel.lineMax(), 1048);
}

TEST_F(FrameDataPanel, FreezeThenThawAsksForOneWholeFrame) {
  openTestChannel();
  answerWords({7, 8, 9});
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.updateData();
  panel.freezeButton()->click();
  EXPECT_EQ(panel.freezeButton()->text(), "Thaw");
  // Four ticks while frozen, yet only the first one asks, for the whole frame. Later ones leave
  // the frozen picture alone.
  for (int i = 0; i < 4; ++i) tick(panel);
  EXPECT_EQ(panel.columnCount(), 1920);
  panel.freezeButton()->click();
  EXPECT_EQ(panel.freezeButton()->text(), "Freeze");
  tick(panel);
  tick(panel);

  const auto sent = fetches();
  // One live request, one for the whole frame, then two live ones after the thaw.
  ASSERT_EQ(sent.size(), 4u);
  int whole = 0;
  for (const auto& e : sent)
    if (e.sent.infoMask == 1920) {
      ++whole;
      EXPECT_EQ(e.sent.flags, 0x10000u);
      EXPECT_EQ(e.sent.position, 0u);
      EXPECT_EQ(e.sent.start, 0u);
      EXPECT_EQ(e.sent.end, 1080u);
    }
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(sent[1].sent.infoMask, 1920u);
  EXPECT_EQ(sent[2].sent.infoMask, 32u);
  EXPECT_EQ(sent[3].sent.infoMask, 32u);
  EXPECT_EQ(panel.columnCount(), 32);
}

TEST_F(FrameDataPanel, ThawGivesBackTheRangesBeforeTheSearch) {
  openTestChannel();
  std::vector<uint16_t> data(1024, 0);
  data[700] = 0xABC;
  answerWords(data);
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.freezeButton()->click();
  tick(panel);
  panel.searchEntry()->setText("ABC");
  panel.onSearch();
  EXPECT_EQ(panel.pixelMin(), 700 % 1920);
  EXPECT_EQ(panel.lineMin(), 0);
  // The ranges put aside must not be overwritten here with those the first search set, or the thaw
  // would bring back the wrong ones.
  panel.onSearch();  // a second search keeps the ranges from before the first
  panel.freezeButton()->click();
  EXPECT_EQ(panel.pixelMin(), 0);
  EXPECT_EQ(panel.pixelMax(), 1904);
  EXPECT_EQ(panel.lineMin(), 0);
  EXPECT_EQ(panel.lineMax(), 1048);
}

TEST_F(FrameDataPanel, BuffersFollowTheFrameSizeAndStayInBounds) {
  openTestChannel();
  std::vector<uint16_t> data(HWB_SCRIPT_DATA / 2, 0);
  data[1000] = 0x111, data[1001] = 0x222, data[1002] = 0x333;
  answerWords(data);
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.updateData();
  EXPECT_EQ(panel.recordSize(), 8294476);

  // Larger: the buffers are made anew, then a search and a freeze.
  panel.setRange(3840, 2160);
  tick(panel);
  // The size follows the new range: 3840 * 2160 * 4 + 76 = 33177676.
  EXPECT_EQ(panel.recordSize(), 3840LL * 2160 * 4 + 76);
  EXPECT_EQ(fetches().back().sentSize, static_cast<uint32_t>(3840LL * 2160 * 4 + 76));
  panel.searchEntry()->setText("111 222 333");
  panel.onSearch();
  EXPECT_EQ(gridWord(panel, 0), 0x111);
  panel.freezeButton()->click();
  tick(panel);
  EXPECT_EQ(fetches().back().sent.infoMask, 3840u);

  // Small: the search lands near the end and the grid is filled past the data with zeros.
  panel.freezeButton()->click();
  // The search text is still 111 222 333 and the same words are answered, so the match stays at
  // word 1000 while the frame around it shrinks.
  panel.setRange(64, 20);
  tick(panel);
  panel.freezeButton()->click();
  tick(panel);
  panel.onSearch();
  // The match lies beyond (height - 16) * width * 2 = 512, so the grid starts there and not at the
  // match. Word 1000 lands in cell 488, and the mark has to follow it to row 15, column 8.
  const long long start = (20 - 16) * 64 * 2;
  EXPECT_EQ(gridWord(panel, static_cast<int>(1000 - start)), 0x111);
  EXPECT_EQ(panel.gridView()->cells()[1000 - start]->m_textColour, QColor(100, 160, 245));
  panel.freezeButton()->click();

  // Tiny: fewer words than the grid holds.
  panel.setRange(8, 4);
  tick(panel);
  // 8 * 4 pixels of two words are 64 words for 1024 cells. The record takes 204 bytes.
  EXPECT_EQ(panel.recordSize(), 8 * 4 * 4 + 76);
  panel.searchEntry()->setText("0");
  panel.onSearch();
  // The last cell lies far past the data and has to show zero, not whatever follows the buffer.
  EXPECT_EQ(gridWord(panel, 1023), 0);

  // A frame whose record would not fit the size field asks for nothing.
  const size_t before = fetches().size();
  // 70000 * 70000 * 4 is about 19.6 billion bytes, more than 32 bits can count. The record size
  // becomes 0, which also holds back the request.
  panel.setRange(70000, 70000);
  tick(panel);
  EXPECT_EQ(fetches().size(), before);
  EXPECT_EQ(panel.recordSize(), 0);
}

TEST_F(FrameDataPanel, StartLineJumpsTheFieldGapBothWays) {
  openTestChannel();
  answerWords({1});
  g_vidSignalLineOffset = 21;
  g_vidSignalIOffset = 584;
  g_vidSignalInterlaced = true;
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  EXPECT_EQ(panel.lineMin(), 21);
  QSignalSpy lines(&panel, SIGNAL(dataLineChanged(int)));
  panel.onStartLineChanged(539);
  panel.onStartLineChanged(545);  // moving down into the gap
  EXPECT_EQ(panel.lineEntry()->value(), 584);
  panel.onStartLineChanged(560);  // moving up into it
  EXPECT_EQ(panel.lineEntry()->value(), 539);
  // One signal per call, carrying the line after the jump and not the one asked for.
  ASSERT_EQ(lines.count(), 3);
  EXPECT_EQ(lines[1][0].toInt(), 584);
  EXPECT_EQ(lines[2][0].toInt(), 539);
  // The request asks for the second field's first line in frame order.
  panel.lineEntry()->setValue(584);
  tick(panel);
  EXPECT_EQ(fetches().back().sent.start, 2u * (584 - 21));
  panel.lineEntry()->setValue(600);
  tick(panel);
  EXPECT_EQ(fetches().back().sent.start, 2u * (600 - 584) + 1);
}

TEST_F(FrameDataPanel, SteppingWithModifiers) {
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.lineEntry()->setValue(100);
  const struct {
    bool up;
    Qt::KeyboardModifiers mods;
    bool changed;
    int line;
  } cases[] = {
      {true, Qt::NoModifier, true, 101},
      {true, Qt::ShiftModifier, true, 106},
      {true, Qt::AltModifier, true, 116},
      {true, Qt::AltModifier | Qt::ShiftModifier, true, 166},
      {false, Qt::AltModifier | Qt::ShiftModifier, true, 116},
      {false, Qt::AltModifier | Qt::ShiftModifier, true, 66},
      {false, Qt::AltModifier | Qt::ShiftModifier, true, 16},
      {false, Qt::AltModifier, true, 6},
      {false, Qt::AltModifier, false, 6},  // would fall below the minimum
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel.processLineChange(c.up, c.mods), c.changed);
    EXPECT_EQ(panel.lineEntry()->value(), c.line);
  }
  panel.lineEntry()->setValue(1040);
  EXPECT_FALSE(panel.processLineChange(true, Qt::AltModifier));  // would reach the maximum 1048

  QSignalSpy pixels(panel.pixelEntry(), SIGNAL(valueChanged(int)));
  // Pixels behave differently from lines at the edge: a step past the range is cut to it and still
  // reported as a change. Here 5 - 10 ends at 0. Each step also sends valueChanged once.
  EXPECT_TRUE(panel.processPixelChange(true, Qt::ShiftModifier));
  EXPECT_EQ(panel.pixelEntry()->value(), 5);
  EXPECT_EQ(vidSignalPixelOffset(), 5);
  EXPECT_TRUE(panel.processPixelChange(false, Qt::AltModifier));
  EXPECT_EQ(panel.pixelEntry()->value(), 0);  // clamped to the range
  EXPECT_EQ(pixels.count(), 2);
}

TEST_F(FrameDataPanel, AudioLineAndPixelSelectTheStart) {
  openTestChannel();
  answerWords({1});
  g_vidSignalLineOffset = 21;
  g_vidSignalIOffset = 584;
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  QSignalSpy lines(&panel, SIGNAL(dataLineChanged(int)));
  // The x of the point is the pixel, and its y counts from the signal's first line: 10 + 21 = 31.
  panel.onAudioPixelChanged(QPoint(40, 10));
  EXPECT_EQ(panel.pixelEntry()->value(), 40);
  EXPECT_EQ(panel.lineEntry()->value(), 31);
  EXPECT_EQ(lines.count(), 0);  // set quietly
  // No tick was needed: the selection itself asked for the new data.
  EXPECT_EQ(fetches().size(), 1u);
  panel.updateVidSignalLineStart();
  EXPECT_EQ(panel.lineEntry()->value(), 21);
  // The maximum moves with the line offset: 21 + 1080 - 32 = 1069.
  EXPECT_EQ(panel.lineMax(), 21 + 1080 - 32);
}

TEST_F(FrameDataPanel, ClosingStopsFetchingForGood) {
  openTestChannel();
  answerWords({1});
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.updateData();
  panel.closing();
  EXPECT_FALSE(panel.isInputValid());
  EXPECT_TRUE(panel.gridView()->cells().isEmpty());
  EXPECT_EQ(panel.recordSize(), 0);
  // A valid input must not bring a closed panel back to life, as its cells and buffers are gone.
  // The count stays at the one request made before closing.
  panel.setIsInputValid(true);
  tick(panel);
  EXPECT_EQ(fetches().size(), 1u);
}

TEST_F(FrameDataPanel, LayoutPlacesTheControls) {
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  panel.reposition(QRect(0, 0, 900, 700));
  // The captions are as wide as their texts need (64 at least); what follows moves on by
  // as much, and the switch keeps its place at the right.
  const int more = panel.pixelCaption()->width() - 64;
  ASSERT_GE(more, 0);
  // One caption stands before the pixel entry and two before the line entry, so they move by one
  // and two times the extra width. This counts on both captions growing equally.
  EXPECT_EQ(panel.pixelEntry()->geometry(), QRect(70 + more, 4, 60, 24));
  EXPECT_EQ(panel.lineEntry()->geometry(), QRect(203 + 2 * more, 4, 60, 24));
  EXPECT_EQ(panel.freezeButton()->geometry(), QRect(407 + 2 * more, 0, 80, 30));
  EXPECT_EQ(panel.searchEntry()->geometry(), QRect(493 + 2 * more, 0, 160, 30));
  // Placed from the right edge: 900 - 120 - 5 = 775, whatever the captions need.
  EXPECT_EQ(panel.ancillarySwitch()->geometry(), QRect(775, 0, 120, 30));
  EXPECT_EQ(panel.columnHeader()->geometry().top(), 34);
  // Turning the flag off stops the updates and hides the search controls.
  panel.setIsOrlivex(false);
  EXPECT_FALSE(panel.updateTimer()->isActive());
  EXPECT_TRUE(panel.findButton()->isHidden());
  EXPECT_TRUE(panel.searchEntry()->isHidden());
}

TEST_F(FrameDataPanel, ScopeViewBuiltWithTheRegisteredPartShowsTheViewerForDrawTypeEight) {
  openTestChannel();
  // Registered before the view is built, because the view takes up its frame data part while it is
  // constructed.
  orlivex::scope::installFrameData();
  QScopeView view(nullptr);
  view.resize(1600, 1000);
  auto* panel = dynamic_cast<QFrameDataWidget*>(view.frameData());
  // frameData() hands out a more general type. If the cast fails the test has to stop here, since
  // the pointer is used from the next line on.
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(panel->isOrlivex());
  long long w = 0, h = 0;
  panel->signalSize(&w, &h);
  // The test sets no range itself, so the panel has to have a usable size already.
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // Draw type 8 shows the panel as a child of the view, and another type hides it again.
  view.setDrawType(0, 0, 0, 8, false);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->parentWidget(), &view);
  view.setDrawType(0, 0, 0, 2, false);
  EXPECT_TRUE(panel->isHidden());
  view.close();
}

}  // namespace

// Both captions of the entry row are whole in the font they are painted in.
TEST_F(FrameDataPanel, TheEntryCaptionsAreWhole) {
  QFrameDataWidget panel(nullptr);
  prepare(panel);
  for (QPaintLabel* caption : {panel.pixelCaption(), panel.lineCaption()}) {
    SCOPED_TRACE(caption->m_text.toStdString());
    // Measured in the font the label paints with; a width taken from another font could still cut
    // the text.
    EXPECT_GE(caption->width(), QFontMetrics(caption->paintFont()).horizontalAdvance(caption->m_text));
  }
  // right() is the last pixel inside a rectangle, so a strict comparison keeps each caption from
  // overlapping its entry.
  EXPECT_LT(panel.pixelCaption()->geometry().right(), panel.pixelEntry()->geometry().left());
  EXPECT_LT(panel.lineCaption()->geometry().right(), panel.lineEntry()->geometry().left());
}
