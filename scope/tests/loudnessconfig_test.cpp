/*
 * Tests a dialog that sets a format and a kind for eight loudness meters and keeps them as text in
 * a configuration store. Tests seed the store directly, let LoadCfg turn text into combo
 * selections, or drive the combos and buttons and read the store back. Meters count from 0 in the
 * dialog but from 1 in the stored names, so combo 2 belongs to the name ending in 3.
 */
#include "loudnessconfig.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <string>

#include "metertest.h"
#include "sysutil.h"

namespace {

class LoudnessConfigTest : public metertest::MeterTest {
 protected:
  static std::string name(const char* stem, int meter) { return stem + std::to_string(meter); }
  // The final argument 1 makes the call write, where stored() passes 0 to read. A failed assertion
  // here returns from this helper only, so the calling test carries on.
  static void store(const std::string& value, const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    ASSERT_EQ(ymCFGValueString(-1, QLoudnessMeterConfig::kKey, value.c_str(), const_cast<char*>(text.data()),
                               &length, 1),
              0);
  }
  // The stored text, or "(missing)".
  static std::string stored(const std::string& value) {
    char text[64];
    // Length goes in as the buffer's capacity, which the 64 bytes keep well above the longest text
    // expected back, such as "short-term".
    uint32_t length = sizeof text;
    if (ymCFGValueString(-1, QLoudnessMeterConfig::kKey, value.c_str(), text, &length, 0) != 0)
      return "(missing)";
    return text;
  }
};

TEST_F(LoudnessConfigTest, EightMetersWithFormatAndKind) {
  QLoudnessMeterConfig dialog;
  EXPECT_EQ(dialog.windowTitle(), "Loudness Meter Config");
  EXPECT_EQ(dialog.minimumSize(), QSize(275, 380));
  EXPECT_EQ(dialog.maximumSize(), QSize(275, 380));
  // findChildren searches the whole widget tree, so any further label in the dialog, even a nested
  // one, would break the count of 8.
  const auto labels = dialog.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 8);
  EXPECT_EQ(labels[7]->text(), "Channel-8");
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(dialog.formatCombo(n)->count(), 13);
    EXPECT_EQ(dialog.kindCombo(n)->count(), 3);
    EXPECT_FALSE(dialog.kindCombo(n)->isEnabled());
    EXPECT_GE(dialog.formatCombo(n)->view()->minimumWidth(), 265);
  }
  EXPECT_EQ(dialog.formatCombo(0)->itemData(12).toString(), "stereo2");
  EXPECT_EQ(dialog.kindCombo(0)->itemData(1).toString(), "short-term");
  // Choosing a format enables that meter's kind only.
  dialog.formatCombo(3)->setCurrentIndex(7);
  EXPECT_TRUE(dialog.kindCombo(3)->isEnabled());
  EXPECT_FALSE(dialog.kindCombo(2)->isEnabled());
  dialog.formatCombo(3)->setCurrentIndex(0);
  EXPECT_FALSE(dialog.kindCombo(3)->isEnabled());
}

TEST_F(LoudnessConfigTest, StoredValuesSelectTheItemWithExactlyThatData) {
  // 7 + 4993 gives 5000 bytes that begin with a valid key, so a lookup by prefix would wrongly
  // pick index 5 instead of 0.
  const std::string longText = "5.1-dts" + std::string(4993, 'x');
  const struct {
    const char* label;
    std::string format;
    int index;
  } cases[] = {
      {"exact", "5.1-dts", 5},
      {"last item", "stereo2", 12},
      {"letter case", "5.1-DTS", 0},
      {"other text", "5.1 dts", 0},
      {"empty", "", 0},
      {"5000 bytes", longText, 0},
      {"4096 bytes", std::string(4096, 'y'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    store(name("LoudnessMeterFormat", 3), c.format);
    store(name("LoudnessMeterMode", 3), "integrated");
    QLoudnessMeterConfig dialog;
    dialog.LoadCfg();
    EXPECT_EQ(dialog.formatCombo(2)->currentIndex(), c.index);
    // Index 0 is the "none" format, so text that matches no item leaves the kind disabled. Its
    // stored "integrated" is still selected as index 2.
    EXPECT_EQ(dialog.kindCombo(2)->isEnabled(), c.index != 0);
    EXPECT_EQ(dialog.kindCombo(2)->currentIndex(), 2);
    // Meters with nothing stored stay on the first items.
    EXPECT_EQ(dialog.formatCombo(0)->currentIndex(), 0);
    EXPECT_EQ(dialog.kindCombo(0)->currentIndex(), 0);
  }
  // The loop's last case left 4096 bytes under this name, so a valid format has to be stored
  // again.
  store(name("LoudnessMeterFormat", 3), "5.1-dts");
  QLoudnessMeterConfig dialog;
  dialog.LoadCfg();
  EXPECT_EQ(dialog.formatCombo(2)->currentText(), "5.1-DTS -  L R Ls Rs C Lfe");
}

TEST_F(LoudnessConfigTest, AcceptWritesAllSixteenValuesEvenForNone) {
  QLoudnessMeterConfig dialog;
  dialog.LoadCfg();
  // Being disabled blocks user input only, so setCurrentIndex still takes effect and meter 2 must
  // save "short-term" beside the format "none".
  dialog.kindCombo(1)->setCurrentIndex(1);  // shown though disabled
  dialog.formatCombo(7)->setCurrentIndex(11);
  dialog.kindCombo(7)->setCurrentIndex(2);
  QSignalSpy accepted(&dialog, SIGNAL(accepted()));
  dialog.acceptButton()->click();
  EXPECT_EQ(accepted.size(), 1);
  EXPECT_EQ(dialog.result(), 1);
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(stored(name("LoudnessMeterFormat", n)), n == 8 ? "7.1-dolby" : "none");
    EXPECT_EQ(stored(name("LoudnessMeterMode", n)), n == 2   ? "short-term"
                                                    : n == 8 ? "integrated"
                                                             : "momentary");
  }
  // Saved: a fresh load of the store file finds them.
  ymCFGClose(-1, 0);
  EXPECT_EQ(stored(name("LoudnessMeterFormat", 8)), "7.1-dolby");
}

TEST_F(LoudnessConfigTest, CancelWritesNothing) {
  QLoudnessMeterConfig dialog;
  dialog.LoadCfg();
  // Leaves a pending change, so the test would notice if cancelling saved it. Finding every value
  // missing also shows that LoadCfg writes no defaults.
  dialog.formatCombo(0)->setCurrentIndex(3);
  QSignalSpy accepted(&dialog, SIGNAL(accepted()));
  dialog.cancelButton()->click();
  EXPECT_EQ(accepted.size(), 0);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(stored(name("LoudnessMeterFormat", n)), "(missing)");
    EXPECT_EQ(stored(name("LoudnessMeterMode", n)), "(missing)");
  }
}

}  // namespace
