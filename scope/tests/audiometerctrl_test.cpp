/*
 * Tests the meter panel as a whole: which records a poll sends, how the answers move bars, peak
 * lines and held values, and how channel count and scale decide what is shown. A typical test sets
 * the scale, builds the panel, feeds a poll through pollWith() and compares the meters with
 * levelPosition(), peakPosition() or loudnessPosition() for the same height. Level and peak words
 * carry two channels of 16 bits each, so 0x50F350F3 means 20723 for both. Building the panel sends
 * records of its own, so tests of later records clear the log first.
 */
#include "audiometerctrl.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <string>

#include "loudnessconfig.h"
#include "meterctrl.h"
#include "meterlaws.h"
#include "metertest.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "signalgeometry.h"

using namespace metertest;
using namespace orlivex::meters;

namespace {

class MeterPanelTest : public MeterTest {
 protected:
  long long barHeight() const { return panel->meter(0)->meterHeight(); }
  // Call this after buildPanel(), which fills the combo. The check stops a mode the combo does not
  // have from passing unnoticed.
  void setPeakMode(int index) {
    panel->peakModeCombo()->setCurrentIndex(index);
    ASSERT_EQ(panel->peakModeCombo()->currentIndex(), index);
  }
  // isVisibleTo(panel) tells whether a meter would show if the panel did, so the answer does not
  // depend on the panel being on screen.
  std::vector<int> shownMeters() const {
    std::vector<int> out;
    for (int i = 0; i < QAudioMeterCtrl::kMeters; ++i)
      if (panel->meter(i)->isVisibleTo(panel)) out.push_back(i);
    return out;
  }
  int shownPairButtons() const {
    int n = 0;
    for (int j = 0; j < QAudioMeterCtrl::kPairButtons; ++j)
      n += panel->pairButton(j)->isVisibleTo(panel) ? 1 : 0;
    return n;
  }
};

// The end is left out: range(0, 8) gives 0 to 7, and equal bounds give an empty list.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST_F(MeterPanelTest, EachPollAsksForEveryPairAndOnOtherScalesForTheEightLoudnessValues) {
  for (int scale : {0, 256}) {
    SCOPED_TRACE(scale);
    setScale(scale);
    buildPanel(8);
    hwbTestLogClear();
    panel->audioTimeoutEvent();
    const auto sent = records(ctGetValue, 214);
    // Eight channels make four pair records. On scale 256 eight loudness requests follow them,
    // which makes twelve.
    ASSERT_EQ(sent.size(), scale ? 12u : 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(sent[i].sent.flags, 0x10020u);
      EXPECT_EQ(sent[i].sent.videoMask, 0u);
      // Each pair has two neighbouring bits: pair 2 asks with 3 << 4 = 0x30.
      EXPECT_EQ(sent[i].sent.audioMask, 3u << (2 * i));
      EXPECT_EQ(sent[i].sent.infoMask, 0u);
    }
    for (int g = 0; g < (scale ? 8 : 0); ++g) {
      const MEDIACMD& r = sent[4 + g].sent;
      EXPECT_EQ(r.flags, 0x10530u);
      // The loudness requests all carry the audio mask 3, so speed alone tells the eight values
      // apart.
      EXPECT_EQ(r.speed, g);
      EXPECT_EQ(r.videoMask, 0u);
      EXPECT_EQ(r.audioMask, 3u);
      EXPECT_EQ(r.infoMask, 0u);
      EXPECT_EQ(r.position, 0u);
      EXPECT_EQ(r.start, 0u);
      EXPECT_EQ(r.end, 0u);
    }
  }
}

TEST_F(MeterPanelTest, TheTestBoardsToneLightsEveryBar) {
  buildPanel(16);
  panel->audioTimeoutEvent();
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(barShown(panel->meter(i)->position(), panel->meter(i)->meterHeight()));
    EXPECT_GE(panel->meter(i)->peak(), 2);
  }
}

TEST_F(MeterPanelTest, HoldPeakFourSecondsKeepsTheMaximumUntilTheTimerFires) {
  buildPanel(8);
  setPeakMode(1);
  const long long h = barHeight();
  pollWith(0x0FA00FA0, 0x50F350F3);  // peaks 20723
  // The expected line is worked out for the height the meter really has, so the test does not
  // depend on the panel's size.
  EXPECT_EQ(panel->meter(0)->peak(), peakPosition(20723, h));
  EXPECT_EQ(panel->holdValue(0), 20723);
  EXPECT_EQ(panel->holdValue(7), 20723);
  EXPECT_TRUE(panel->holdTimerArmed());

  pollWith(0x0FA00FA0, 0x19981998);  // peaks 6552: the line stays up
  EXPECT_EQ(panel->meter(0)->peak(), peakPosition(20723, h));
  EXPECT_EQ(panel->meter(1)->peak(), peakPosition(20723, h));
  // The bar follows the signal.
  EXPECT_EQ(panel->meter(0)->position(), levelPosition(0x0FA0, h));

  // Runs the timer's slot directly instead of waiting four seconds. It must leave the timer
  // unarmed and the held values at 1, low enough for the next poll to set a new maximum.
  ASSERT_TRUE(QMetaObject::invokeMethod(panel, "resetPeakTimeout"));
  EXPECT_FALSE(panel->holdTimerArmed());
  for (int k = 0; k < 8; ++k) EXPECT_EQ(panel->holdValue(k), 1) << k;
  pollWith(0x0FA00FA0, 0x19981998);
  EXPECT_EQ(panel->meter(0)->peak(), peakPosition(6552, h));
  EXPECT_TRUE(panel->holdTimerArmed()) << "a new maximum arms the reset again";
}

TEST_F(MeterPanelTest, HoldRmsHoldsTheBarWhileThePeakLineFollows) {
  for (int mode : {2, 4}) {
    SCOPED_TRACE(mode);
    buildPanel(8);
    setPeakMode(mode);
    const long long h = barHeight();
    pollWith(0x50F350F3, 0x50F350F3);
    pollWith(0x19981998, 0x19981998);
    EXPECT_EQ(panel->meter(0)->position(), levelPosition(20723, h));
    EXPECT_EQ(panel->meter(1)->position(), levelPosition(20723, h));
    EXPECT_EQ(panel->meter(0)->peak(), peakPosition(6552, h));
    // Mode 2 lets go after its time, so it needs the timer. Mode 4 must leave it unarmed, or the
    // infinite hold would end by itself.
    EXPECT_EQ(panel->holdTimerArmed(), mode == 2);
    // The infinite hold lasts until the mode changes.
    setPeakMode(0);
    EXPECT_EQ(panel->holdValue(0), 1);
    pollWith(0x19981998, 0x19981998);
    EXPECT_EQ(panel->meter(0)->position(), levelPosition(6552, h));
  }
}

// An unanswered level reads as all ones. On most scales here a fixed word takes its place.
// Loudness words hold hundredths without the sign: 0x0578 is 1400 and reads "-14.0", 0x01F4 is 500
// and reads "-5.0". A zero word reads "-0.0".
TEST_F(MeterPanelTest, AMissingLevelAnswerStandsForEachScale) {
  const struct {
    int scale;
    uint64_t word;
    const char* readout;
  } cases[] = {
      {0, 0, "-0.0"},
      {0x10000, 0, "-0.0"},
      {0x100000, 0, "-0.0"},
      {256, 0x05780578, "-14.0"},
      {512, 0x05780578, "-14.0"},
      {257, 0x01F401F4, "-5.0"},
      {513, 0x01F401F4, "-5.0"},
      {0x200000, 0xFFFFFFFF, nullptr},  // no stand-in: the answer as it came
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    setScale(c.scale);
    buildPanel(8);
    pollWith(0xFFFFFFFF, 0xFFFFFFFF, {2300, 2300, 2300, 2300, 2300, 2300, 2300, 2300});
    EXPECT_EQ(panel->levelWord(0), c.word);
    EXPECT_EQ(panel->levelWord(3), c.word);
    if (c.readout) {
      EXPECT_EQ(panel->currentReadout().toStdString(), c.readout);
    }
    if (c.scale == 0) {
      EXPECT_EQ(panel->meter(0)->position(), 0) << "empty bars";
      EXPECT_FALSE(barShown(panel->meter(7)->position(), barHeight()));
    }
  }
}

TEST_F(MeterPanelTest, LayoutFollowsChannelsAndScale) {
  // Two channels share a pair button, so 16 channels show 8 of them. A loudness scale shows the
  // config button instead, and at least eight bars even with 4 channels. The lower scale comes
  // only with 16 channels.
  const struct {
    int channels;
    int scale;
    std::vector<int> meters;
    bool lowerScale;
    int pairButtons;
    bool config;
  } cases[] = {
      {8, 0, range(0, 8), false, 4, false},  {16, 0, range(0, 16), true, 8, false},
      {8, 256, range(0, 8), false, 0, true}, {16, 513, range(0, 16), true, 0, true},
      {4, 0, range(0, 4), false, 2, false},  {4, 512, range(0, 8), false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.scale));
    setScale(c.scale);
    buildPanel(c.channels);
    EXPECT_EQ(panel->isLoudnessMode(), isLoudnessScale(c.scale));
    EXPECT_EQ(shownMeters(), c.meters);
    EXPECT_TRUE(panel->upperScale()->isVisibleTo(panel));
    EXPECT_EQ(panel->lowerScale()->isVisibleTo(panel), c.lowerScale);
    EXPECT_EQ(shownPairButtons(), c.pairButtons);
    // The count alone would accept any buttons. This makes sure that the visible ones are the
    // first ones, without gaps.
    for (int j = 0; j < c.pairButtons; ++j) EXPECT_TRUE(panel->pairButton(j)->isVisibleTo(panel)) << j;
    EXPECT_EQ(panel->configButton()->isVisibleTo(panel), c.config);
    EXPECT_EQ(panel->peakModeCombo()->isVisibleTo(panel), !c.config);
    EXPECT_FALSE(panel->loudnessKindCombo()->isVisibleTo(panel));
    EXPECT_FALSE(panel->surroundCombo()->isVisibleTo(panel));
  }
}

TEST_F(MeterPanelTest, AChangeOfScaleTakesEffectWithReposition) {
  buildPanel(16);
  EXPECT_EQ(shownPairButtons(), 8);
  // The scale changes under a panel that is already built, so reposition() has to switch the mode
  // and swap the controls both ways.
  setScale(256);
  panel->reposition();
  EXPECT_TRUE(panel->isLoudnessMode());
  EXPECT_EQ(shownPairButtons(), 0);
  setScale(0x40000);
  panel->reposition();
  EXPECT_FALSE(panel->isLoudnessMode());
  EXPECT_EQ(shownPairButtons(), 8);
}

TEST_F(MeterPanelTest, TheCombosAreFilledOnceAndRunTheirSlotsOnce) {
  buildPanel(8);
  EXPECT_EQ(panel->loudnessKindCombo()->count(), 3);
  EXPECT_EQ(panel->surroundCombo()->count(), 8);
  EXPECT_EQ(panel->peakModeCombo()->count(), 5);
  EXPECT_EQ(panel->peakModeCombo()->itemText(2), "Hold RMS 4 sec");
  EXPECT_EQ(panel->surroundCombo()->itemData(7).toUInt(), 41u);
  // One record each for 232 and 234 comes from building the panel. Filling a combo again on a
  // resize would change its index and could send them once more, so the log is deliberately not
  // cleared here.
  EXPECT_EQ(records(ctSetValue, 232).size(), 1u);
  EXPECT_EQ(records(ctSetValue, 234).size(), 1u);
  panel->resize(192, 400);
  panel->resize(192, 486);
  EXPECT_EQ(panel->loudnessKindCombo()->count(), 3);
  EXPECT_EQ(panel->surroundCombo()->count(), 8);
  EXPECT_EQ(panel->peakModeCombo()->count(), 5);
  EXPECT_EQ(records(ctSetValue, 232).size(), 1u);
}

TEST_F(MeterPanelTest, AChannelCountThatIsNoEvenCountUpToSixteenBecomesEight) {
  for (int count : {3, 17, 0, -2}) {
    SCOPED_TRACE(count);
    // Starting from 16 channels makes the fallback to 8 a visible change.
    buildPanel(16);
    const size_t before = newLogText().size();
    panel->setAudioChannels(count);
    EXPECT_EQ(panel->channelCount(), 8);
    EXPECT_EQ(shownMeters(), range(0, 8));
    const std::string line = newLogText().substr(before);
    // rfind() with position 0 matches only at the start, so the new log text must begin with the
    // caution. It must also name the refused count.
    EXPECT_EQ(line.rfind("CAUTION(gen): ", 0), 0u) << line;
    EXPECT_NE(line.find(std::to_string(count)), std::string::npos) << line;
  }
  buildPanel(8);
  const size_t before = newLogText().size();
  panel->setAudioChannels(2);
  EXPECT_EQ(panel->channelCount(), 2);
  EXPECT_EQ(newLogText().size(), before);
  hwbTestLogClear();
  panel->audioTimeoutEvent();
  // Two channels are one pair, so the poll sends a single request.
  EXPECT_EQ(records(ctGetValue, 214).size(), 1u);
}

TEST_F(MeterPanelTest, SixteenChannelsInLoudnessModeLeaveTheSecondRowEmpty) {
  setScale(256);
  buildPanel(16);
  pollWith(0x19981998, 0x19981998, {1400, 2750, 4100, 2750, 2750, 2750, 2750, 2750});
  const long long h = barHeight();
  EXPECT_EQ(panel->loudnessValue(1), 2750);
  EXPECT_EQ(panel->meter(0)->position(), loudnessPosition(1400, 256, h));
  EXPECT_EQ(panel->meter(1)->position(), loudnessPosition(2750, 256, h));
  // 4100, that is -41.0, comes out at the full meter height.
  EXPECT_EQ(panel->meter(2)->position(), h);
  // There are only eight loudness values, so meters 8 to 15 have nothing to show and must stay at
  // 0.
  for (int i = 8; i < 16; ++i) {
    EXPECT_EQ(panel->meter(i)->position(), 0) << i;
    EXPECT_EQ(panel->meter(i)->peak(), 0) << i;
  }
}

TEST_F(MeterPanelTest, APairButtonChoosesThePairAlone) {
  buildPanel(16);
  QSignalSpy chosen(panel, SIGNAL(audioPairSelected(int)));
  EXPECT_TRUE(panel->pairButton(0)->isChecked());
  panel->pairButton(5)->click();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 5);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(panel->pairButton(j)->isChecked(), j == 5) << j;
}

TEST_F(MeterPanelTest, LoudnessModeRecordPerScale) {
  // On the four loudness scales start is the combo index plus one, so index 2 gives 3, and end is
  // 1 for scales 257 and 513 but 0 for 256 and 512. On the other scales the flags lack 0x500, and
  // start and end stay all ones.
  const struct {
    int scale;
    uint32_t flags, position, start, end;
  } cases[] = {
      {0, 0x10050, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x100000, 0x10050, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {256, 0x10550, 1, 3, 0},
      {512, 0x10550, 1, 3, 0},
      {257, 0x10550, 1, 3, 1},
      {513, 0x10550, 1, 3, 1},
      {0x200000, 0x10050, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    setScale(c.scale);
    buildPanel(8);
    hwbTestLogClear();
    panel->loudnessKindCombo()->setCurrentIndex(2);  // "Integrated"
    const auto sent = records(ctSetValue, 232);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sent.flags, c.flags);
    EXPECT_EQ(sent[0].sent.speed, 0);
    EXPECT_EQ(sent[0].sent.position, c.position);
    EXPECT_EQ(sent[0].sent.start, c.start);
    EXPECT_EQ(sent[0].sent.end, c.end);
  }
}

TEST_F(MeterPanelTest, SurroundRecord) {
  buildPanel(8);
  hwbTestLogClear();
  // A combo signals only a change of index, so another entry is chosen before index 0 to make sure
  // that 0 is sent. Flag 0x2000000 goes only with the entry whose position is not zero.
  panel->surroundCombo()->setCurrentIndex(4);  // 7.1 normal
  panel->surroundCombo()->setCurrentIndex(0);
  const auto sent = records(ctSetValue, 234);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sent.position, 20u);
  EXPECT_EQ(sent[0].sent.flags, 0x2010040u);
  EXPECT_EQ(sent[1].sent.position, 0u);
  EXPECT_EQ(sent[1].sent.flags, 0x10040u);
}

TEST_F(MeterPanelTest, AcceptingTheDialogSendsTheModeAndReadsTheLoudness) {
  setScale(257);
  buildPanel(8);
  // A kind other than the first is chosen beforehand, so the start of 1 checked below shows that
  // accepting goes back to the first kind.
  panel->loudnessKindCombo()->setCurrentIndex(2);
  panel->onLoudnessCfg();
  ASSERT_TRUE(panel->loudnessDialog()->isVisible());
  EXPECT_FALSE(panel->loudnessDialog()->isModal());
  hwbTestLogClear();
  // The answers are used up in order, one for each read, so value 7 gets 1000 + 7 = 1007. Exactly
  // eight reads also show that accepting asks for no pair levels.
  for (uint32_t g = 0; g < 8; ++g) answerOnce(214, {HWB_F_POSITION, 1000 + g});
  panel->loudnessDialog()->acceptButton()->click();
  const auto mode = records(ctSetValue, 232);
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(mode[0].sent.start, 1u) << "the first kind";
  EXPECT_EQ(mode[0].sent.end, 1u);
  EXPECT_EQ(records(ctGetValue, 214).size(), 8u);
  EXPECT_EQ(panel->loudnessValue(7), 1007);
}

TEST_F(MeterPanelTest, TheReadoutKeepsTheLoudestUntilReset) {
  setScale(256);
  buildPanel(8);
  // grab() renders the panel, so its painting code has run before the figures are checked. Both
  // channels of the pair get the same level.
  auto paintWith = [this](uint32_t level) {
    pollWith(level | (level << 16), 0);
    panel->grab();
  };
  paintWith(2300);
  EXPECT_FLOAT_EQ(panel->highestLoudness(), -23.0f);
  paintWith(1800);
  EXPECT_FLOAT_EQ(panel->highestLoudness(), -18.0f);
  paintWith(3000);
  EXPECT_FLOAT_EQ(panel->highestLoudness(), -18.0f);
  EXPECT_EQ(panel->currentReadout(), "-30.0");
  panel->cmdResetLoudness();
  // After a reset 0.0 means that nothing has been measured yet. Compared as a level it would be
  // louder than -30.0, and the last check could not hold.
  EXPECT_FLOAT_EQ(panel->highestLoudness(), 0.0f);
  EXPECT_FLOAT_EQ(panel->averageLoudness(), 30.0f);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(panel->holdValue(k), 0);
  paintWith(3000);
  EXPECT_FLOAT_EQ(panel->highestLoudness(), -30.0f);
}

// While the layer gives no level (no channel, or a format change) the readout shows the
// top of the scale, which is no measured loudness: Max starts with the tone.
TEST_F(MeterPanelTest, MaxIgnoresTheStandInForAnUnansweredLevel) {
  setScale(256);
  buildPanel(8);
  pollWith(0xFFFFFFFFu, 0);
  panel->grab();
  EXPECT_EQ(panel->currentReadout(), "-14.0");
  EXPECT_FLOAT_EQ(panel->highestLoudness(), 0.0f);
  pollWith(2000 | (2000u << 16), 0);
  panel->grab();
  EXPECT_FLOAT_EQ(panel->highestLoudness(), -20.0f);
}

// The readout, Max and Avg stand apart inside the panel: nothing is drawn over the
// panel's left edge, and a dark gap runs between Max and Avg.
TEST_F(MeterPanelTest, LoudnessTextsStandApart) {
  setScale(256);
  buildPanel(8, 192, 486);
  pollWith(2000 | (2000u << 16), 0);
  const QImage img = panel->grab().toImage();
  // A pixel counts as lit above grey 100, so dim background shades do not pass for text. The rows
  // and columns below fit the panel of 192 by 486 built here.
  auto litAt = [&](int x, int y) { return qGray(img.pixel(x, y)) > 100; };
  for (int y = 286; y < 336; ++y) EXPECT_FALSE(litAt(0, y) || litAt(1, y)) << "row " << y;
  bool gap = false;
  // Looks for one column between 80 and 111 that is dark in all rows from 318 to 335. The gap may
  // lie anywhere in that range.
  for (int x = 80; x < 112 && !gap; ++x) {
    bool dark = true;
    for (int y = 318; y < 336; ++y) dark = dark && !litAt(x, y);
    gap = dark;
  }
  EXPECT_TRUE(gap);
}

TEST_F(MeterPanelTest, StylesFollowTheDimness) {
  buildPanel(8);
  // A dimness of 51 brings the line edit's text from 255 down to 204. Black text in the combo
  // style stays at 0.
  g_dim = 51;
  panel->updateDimness();
  EXPECT_TRUE(panel->lineEdit()->styleSheet().contains("color:rgb(204, 204, 204)"));
  const QString combo = QAudioMeterCtrl::comboStyle(10);
  EXPECT_TRUE(combo.contains("background-color: rgb(136, 136, 136);")) << combo.toStdString();
  EXPECT_TRUE(combo.contains("color: rgb(0, 0, 0);"));
  EXPECT_TRUE(combo.contains("\"Times New Roman\""));
}

}  // namespace
