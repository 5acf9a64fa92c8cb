/*
 * Checks the freeze button and the line selection of the audio meter panel by the records that
 * reach the test board. Both fixtures build a panel, act on it and read the board's log back:
 * freezes go out as value 300, picture regions as value 64008. The log grows until
 * hwbTestLogClear(), so a test that counts only later records clears it after buildPanel(). The
 * fixture's answers for picture size and interlacing are set before the panel is built, because
 * building it already asks for the size and sends a region.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>

#include "audiometerctrl.h"
#include "hwcmd.h"
#include "metertest.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "settingsstore.h"
#include "signalgeometry.h"

using namespace metertest;

namespace {

class FreezeTest : public MeterTest {
 protected:
  static int storedType() { return QSettingsOrlivex().value(QStringLiteral("Settings/freeze_type")).toInt(); }
  // Gives the freeze types in the order they were sent since the log was last cleared. Each record
  // must repeat its type in start. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::vector<uint32_t> freezesSent() const {
    std::vector<uint32_t> out;
    for (const HWB_LOGENTRY& e : records(ctSetValue, 300)) {
      EXPECT_EQ(e.sent.flags, 0x10140u);
      EXPECT_EQ(e.sent.start, e.sent.position);
      out.push_back(e.sent.position);
    }
    return out;
  }
  QString typeText() const { return panel->freezeTypeButton()->text(); }
  // Together with isChecked() on one action, a count of 1 proves that no other action is ticked.
  int checkedActions() const {
    int n = 0;
    for (int i = 0; i < QAudioMeterCtrl::kFreezeTypes; ++i) n += panel->freezeAction(i)->isChecked() ? 1 : 0;
    return n;
  }
};

TEST_F(FreezeTest, TheFirstPressFreezesTheFrameAndTheNextReleases) {
  buildPanel();
  EXPECT_EQ(typeText(), "None");
  EXPECT_EQ(checkedActions(), 0);
  hwbTestLogClear();
  panel->cmdPressFreeze();
  EXPECT_TRUE(panel->freezeButton()->selected());
  // With the type still at "None" the press falls back to 3, and stores and ticks it as if it had
  // been chosen.
  EXPECT_EQ(freezesSent(), std::vector<uint32_t>({3}));
  EXPECT_EQ(storedType(), 3);
  EXPECT_EQ(typeText(), "Frame");
  EXPECT_TRUE(panel->freezeAction(2)->isChecked());
  EXPECT_EQ(checkedActions(), 1);
  EXPECT_EQ(qtValueGet(300, nullptr, nullptr), 3) << "the layer holds the frame";
  panel->cmdPressFreeze();
  EXPECT_FALSE(panel->freezeButton()->selected());
  // The log was not cleared between the presses, so the 3 of the first still stands before the 0
  // that releases.
  EXPECT_EQ(freezesSent(), std::vector<uint32_t>({3, 0}));
}

TEST_F(FreezeTest, ATypeChosenWhileOffIsOnlyStoredAndWhileOnIsSent) {
  buildPanel();
  hwbTestLogClear();
  // Action index and freeze type are different numbers: action 3 stands for type 7, action 4 for
  // type 8. The press below sends the 7 stored here, not the fallback 3.
  panel->freezeAction(3)->trigger();  // "&Dissolve"
  EXPECT_TRUE(freezesSent().empty());
  EXPECT_EQ(storedType(), 7);
  EXPECT_EQ(typeText(), "Dissolve");
  panel->cmdPressFreeze();
  EXPECT_EQ(freezesSent(), std::vector<uint32_t>({7}));
  panel->freezeAction(4)->trigger();  // "&Live"
  EXPECT_EQ(freezesSent(), std::vector<uint32_t>({7, 8}));
  EXPECT_TRUE(panel->freezeAction(4)->isChecked());
  EXPECT_FALSE(panel->freezeAction(3)->isChecked());
}

TEST_F(FreezeTest, TheStoredTypeShowsAtStart) {
  // The stored numbers 0 and 5 belong to no action. The panel still keeps them in freezeType(),
  // but shows "None" and ticks nothing.
  const struct {
    int stored;
    const char* text;
    int action;  // -1: none checked
  } cases[] = {{7, "Dissolve", 3}, {3, "Frame", 2}, {1, "Field 0", 0}, {0, "None", -1}, {5, "None", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    setSetting(QStringLiteral("freeze_type"), c.stored);
    buildPanel();
    EXPECT_EQ(panel->freezeType(), c.stored);
    EXPECT_EQ(typeText(), c.text);
    EXPECT_EQ(checkedActions(), c.action < 0 ? 0 : 1);
    if (c.action >= 0) {
      EXPECT_TRUE(panel->freezeAction(c.action)->isChecked());
    }
  }
}

TEST_F(FreezeTest, AStillFreezesTheMetersOnTheFrame) {
  buildPanel();
  hwbTestLogClear();
  // What the still loading does: choose the frame, select Freeze, choose it again.
  panel->onFreezeFrame();
  panel->setFreezeSelected(true);
  panel->onFreezeFrame();
  // The three calls together may give one record only, or the layer would be frozen twice for one
  // still.
  EXPECT_EQ(freezesSent(), std::vector<uint32_t>({3}));
  panel->resetFreezeAndLineSel();
  EXPECT_FALSE(panel->freezeButton()->selected());
  EXPECT_EQ(freezesSent().size(), 1u) << "a reset sends nothing";
}

class LineSelectTest : public MeterTest {
 protected:
  void SetUp() override {
    MeterTest::SetUp();
    Answer lines;
    lines.fields = HWB_F_START;
    lines.start = 1000;
    answerAlways(700, lines);
    Answer width;
    width.fields = HWB_F_START;
    width.start = 1900;
    answerAlways(701, width);
    interlaced(false);
    g_vidSignalLineOffset = g_vidSignalIOffset = 41;
  }
  static void interlaced(bool on) {
    Answer geometry;
    geometry.fields = HWB_F_VIDEO;
    geometry.videoMask = on ? 0x100 : 0;
    answerAlways(317, geometry);
  }
  static std::vector<HWB_LOGENTRY> regions() { return records(ctSetValue, 64008); }
  // The one region record sent: flags, left, right, top, bottom.
  static void expectOneRegion(uint32_t flags, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    const auto sent = regions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sent.flags, flags);
    EXPECT_EQ(sent[0].sent.videoMask, left);
    EXPECT_EQ(sent[0].sent.audioMask, right);
    EXPECT_EQ(sent[0].sent.start, top);
    EXPECT_EQ(sent[0].sent.end, bottom);
  }
  // The log is cleared after setValue(), so only records of the press count. The press toggles, so
  // line selection must be off before this is called.
  void pressLineSelect(int line) {
    panel->lineEdit()->setValue(line);
    hwbTestLogClear();
    panel->cmdPressLineSelect();
  }
};

TEST_F(LineSelectTest, TheWholeActivePictureAtStart) {
  buildPanel();
  // The bottom is 41 + 1000 = 1041. Right and bottom are exclusive in the record, while QRect
  // keeps inclusive corners, hence 1899 and 1040 below.
  expectOneRegion(0x10520, 0, 1900, 41, 1041);
  EXPECT_EQ(records(ctGetValue, 700)[0].sent.flags, 0x10040u);
  EXPECT_EQ(getActiveRegion(), QRect(QPoint(0, 41), QPoint(1899, 1040)));  // inclusive corners
  EXPECT_FALSE(panel->lineSelectButton()->selected());
  EXPECT_FALSE(panel->lineEdit()->isEnabled());
  EXPECT_EQ(panel->lineEdit()->value(), 0);
}

TEST_F(LineSelectTest, WithoutAChannelTheRegionIsBuiltFromMinusOne) {
  {
    // The lock ends with this block, so the panel is not built while the test still holds the
    // channel for writing.
    ChannelWriteLock hold;
    avClose(&g_dChanInt);
  }
  buildPanel();
  // These corners make an empty rectangle: width -1 - 0 + 1 = 0 and height 40 - 41 + 1 = 0.
  EXPECT_EQ(getActiveRegion(), QRect(QPoint(0, 41), QPoint(-1, 40)));
}

TEST_F(LineSelectTest, ALineOutsideTheActiveLinesIsClampedBeforeItIsSent) {
  buildPanel();
  QSignalSpy lineChanged(panel, SIGNAL(audioLineChanged(int)));
  QSignalSpy selected(panel, SIGNAL(lineselect(int, int)));
  // The shown line is held between 41 and 1041 and goes out less the offset: 10 becomes 41 and is
  // sent as 0, 541 is sent as 541 - 41 = 500.
  const struct { int typed, shown, line; } cases[] = {{10, 41, 0}, {2000, 1041, 1000}, {541, 541, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Releasing emits signals too, which is why the checks below take the last emission and not
    // the first.
    if (panel->lineSelectButton()->selected()) panel->cmdPressLineSelect();
    pressLineSelect(c.typed);
    EXPECT_EQ(panel->lineEdit()->value(), c.shown);
    expectOneRegion(0x10560, 0, 1900, c.line, c.line + 1);
    EXPECT_EQ(lineChanged.takeLast()[0].toInt(), c.line);
    EXPECT_EQ(selected.takeLast()[0].toInt(), 1);
    EXPECT_TRUE(panel->lineSelectButton()->selected());
    EXPECT_TRUE(panel->lineEdit()->isEnabled());
    EXPECT_EQ(getActiveRegion(), QRect(QPoint(0, c.line), QPoint(1899, c.line)));
  }
}

TEST_F(LineSelectTest, AnInterlacedLineIsSentAsItsInterleavedLine) {
  interlaced(true);
  Answer lines;
  lines.fields = HWB_F_START;
  lines.start = 540;
  answerAlways(700, lines);
  buildPanel();
  pressLineSelect(41 + 300);  // field 2, line 30
  ASSERT_EQ(regions().size(), 1u);
  EXPECT_EQ(regions()[0].sent.start, 59u);
  panel->cmdPressLineSelect();
  pressLineSelect(41 + 100);  // field 1
  EXPECT_EQ(regions()[0].sent.start, 200u);
}

TEST_F(LineSelectTest, SwitchingOffSendsTheWholePictureAndKeepsTheRegionAnswered) {
  buildPanel();
  pressLineSelect(100);
  QSignalSpy selected(panel, SIGNAL(lineselect(int, int)));
  Answer inEffect;
  inEffect.command = ctSetValue;
  inEffect.fields = HWB_F_VIDEO | HWB_F_AUDIO | HWB_F_START | HWB_F_END;
  inEffect.videoMask = 4;
  inEffect.audioMask = 1904;
  inEffect.start = 2;
  inEffect.end = 1078;
  // The answer differs from the region sent, so the check on getActiveRegion() can tell the
  // layer's answer from the panel's request.
  answerOnce(64008, inEffect);
  hwbTestLogClear();
  panel->cmdPressLineSelect();
  expectOneRegion(0x10000, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF);
  EXPECT_EQ(getActiveRegion(), QRect(QPoint(4, 2), QPoint(1903, 1077)));
  EXPECT_FALSE(panel->lineSelectButton()->selected());
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0][0].toInt(), 0);
  EXPECT_EQ(selected[0][1].toInt(), -1);
}

TEST_F(LineSelectTest, TheGapBetweenInterlacedFieldsIsJumpedUpwardsAndDownwards) {
  buildPanel();
  panel->setSignalSize(1920, 1125);
  g_vidSignalInterlaced = true;
  g_vidSignalLineOffset = 20;
  g_vidSignalIOffset = 583;  // the gap: lines 562 to 582
  // Steps inside the first field leave the last line where it was...
  for (int line : {100, 300, 561}) {
    panel->SetLineSelect(line);
    EXPECT_EQ(panel->lineEdit()->value(), 0);
    EXPECT_EQ(panel->lastLine(), 0);
  }
  // ...so a step into the gap still counts as upward.
  panel->SetLineSelect(570);
  // The last line is still 0, so 570 counts as a step up and lands on 583, the first line of the
  // second field. From 583 the step to 575 counts as down and lands on 561.
  EXPECT_EQ(panel->lineEdit()->value(), 583);
  EXPECT_EQ(panel->lastLine(), 583);
  panel->SetLineSelect(575);
  EXPECT_EQ(panel->lineEdit()->value(), 561);
  EXPECT_EQ(panel->lastLine(), 561);
  // Progressive: every line is the last line.
  g_vidSignalInterlaced = false;
  panel->SetLineSelect(570);
  EXPECT_EQ(panel->lastLine(), 570);
}

TEST_F(LineSelectTest, TheFrameDataViewersLineIsFollowed) {
  buildPanel();
  pressLineSelect(100);
  hwbTestLogClear();
  panel->onDataLineChanged(200);
  EXPECT_EQ(panel->lineEdit()->value(), 200);
  ASSERT_EQ(regions().size(), 1u);
  EXPECT_EQ(regions()[0].sent.start, 159u);
  panel->onDataLineChanged(200);  // the same line: nothing
  EXPECT_EQ(regions().size(), 1u);
  // The y of the point is the line: 300 goes out as 300 - 41 = 259.
  panel->onDataPixelChanged(QPoint(7, 300));
  ASSERT_EQ(regions().size(), 2u);
  EXPECT_EQ(regions()[1].sent.start, 259u);
}

TEST_F(LineSelectTest, EditingTheLineAppliesItOnce) {
  buildPanel();
  panel->setSignalSize(1920, 1125);
  pressLineSelect(100);
  hwbTestLogClear();
  panel->lineEdit()->edit()->setText(QStringLiteral("150"));
  // setText() does not emit editingFinished, so the test emits it by hand.
  emit panel->lineEdit()->edit()->editingFinished();
  ASSERT_EQ(regions().size(), 1u);
  EXPECT_EQ(regions()[0].sent.start, 109u);
  panel->cmdPressLineSelect();  // off
  // Finishing the edit must not have left it connected twice: one step into the gap
  // between the fields jumps it once.
  g_vidSignalInterlaced = true;
  g_vidSignalLineOffset = 20;
  g_vidSignalIOffset = 583;
  panel->lineEdit()->setValue(569);
  // The step goes from 569 to 570, inside the gap. A second run for the same 570 would find 583 as
  // the last line, count as downward and end at 561.
  panel->lineEdit()->increment();
  EXPECT_EQ(panel->lineEdit()->value(), 583);
  EXPECT_EQ(panel->lastLine(), 583);
}

}  // namespace
