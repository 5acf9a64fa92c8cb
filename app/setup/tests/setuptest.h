// The setup window's tests: a look at its controls, the fixture and small helpers.
#pragma once

#include <QComboBox>
#include <QStringList>

#include <cstdint>

#include "boardtest.h"
#include "channelstate.h"
#include "hwboard_testing.h"
#include "qtestapp.h"
#include "settingsstore.h"
#include "setupwindow.h"

// Looks at the window's controls.
class SetupWindowProbe {
 public:
  // The window is held by reference, so it must outlive the probe. The pointers are read at each
  // call and are null for a list that the window did not build.
  explicit SetupWindowProbe(QSetupWindow& w) : m_w(w) {}
  QComboBox* videoInput() const { return m_w.m_cbVideoInput; }
  QComboBox* twelveG() const { return m_w.m_cb12GType; }
  QComboBox* sigForm() const { return m_w.m_cbSigForm; }
  QComboBox* colorFormat() const { return m_w.m_cbColorFormat; }
  QComboBox* audioInput() const { return m_w.m_cbAudioInput; }
  QComboBox* board() const { return m_w.m_cbBoard; }
  QComboBox* boardSelect() const { return m_w.m_cbBoardSelect; }
  QComboBox* down() const { return m_w.m_cbDown; }
  QComboBox* mode() const { return m_w.m_cbMode; }
  QComboBox* output() const { return m_w.m_cbOutput; }
  QComboBox* scan() const { return m_w.m_cbScan; }
  QComboBox* colorSpace() const { return m_w.m_cbColorSpace; }
  QComboBox* transfer() const { return m_w.m_cbColorTransfer; }
  QComboBox* closedCaption() const { return m_w.m_cbCC; }
  QComboBox* audioScale() const { return m_w.m_cbAudioScale; }
  // k runs from 0 to 7 and is not checked; pair(0) is the button for channels 1/2 and pair(4) the
  // one for 9/10.
  QRadioButton* pair(int k) const { return m_w.m_pair[k]; }
  QRadioButton* audio8() const { return m_w.m_audio8; }
  QRadioButton* audio16() const { return m_w.m_audio16; }
  // Null unless the board's answer to value 800 made the window add the button, so test it before
  // use.
  QFontButton* ipSetup() const { return m_w.m_ipSetup; }
  QFontButton* done() const { return m_w.m_done; }
  QPaintLabel* label12G() const { return m_w.m_l12GType; }
  QPaintLabel* labelVideoInput() const { return m_w.m_lVideoInput; }
  QPaintLabel* labelAudioChannels() const { return m_w.m_lAudioChannels; }
  QPaintLabel* labelAudioPairs() const { return m_w.m_lAudioPairs; }
  const QList<QComboBox*>& combos() const { return m_w.m_combos; }
  YMQLineEdit* region(int k) const { return m_w.m_region[k]; }
  QCheckBox* autoFollow() const { return m_w.m_autoFollow; }
  QCheckBox* scopeVBlank() const { return m_w.m_scopeVBlank; }
  uint32_t videoInputValue() const { return m_w.m_videoInput; }
  uint32_t colorFormatValue() const { return m_w.m_colorFormat; }
  uint32_t bitDepthValue() const { return m_w.m_bitDepth; }
  uint32_t modeValue() const { return m_w.m_mode; }

 private:
  QSetupWindow& m_w;
};

namespace setuptest {

using orlivex::test::loggedRecords;
using orlivex::test::scriptData;
using orlivex::test::scriptPosition;
using orlivex::test::scriptValue;
using orlivex::test::TestBoard;


class SetupWindowTest : public orlivex::test::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    hwbTestReset();
    // The built-in board renders no frames between the window's queries.
    hwbTestUseSteppedClock(0);
    // Building a window can change these globals, gdwBoard for one, so each test sets them again
    // instead of relying on the order of the tests.
    gdwBoard = 0;
    g_dwAudChan = 0xFFFF;
    gqstrNetworkAddress.clear();
  }
  void TearDown() override {
    // Scripts and the stepped clock go before the base class cleans up, in the reverse order of
    // SetUp.
    hwbTestReset();
    QtTest::TearDown();
  }
};

// Each case of a table starts without scripts or logged records.
inline void freshAnswers() {
  // SetUp runs once per test, not once per table row; without this, a row would still get the
  // answers scripted for the row before it.
  hwbTestScriptClearAll();
  hwbTestLogClear();
}

// Stores a key of the "Settings" group, whether or not it exists yet.
inline void storeSetting(const QString& key, int value) {
  intOrlivex(key, value);
  setIntOrlivex(key, value);
}

// Keeps the order of the list, so comparing the result checks the order of the entries as well.
inline QStringList texts(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

inline QString current(const QComboBox* combo) {
  // No current entry gives an empty string, which is why the tables write "" for it.
  return combo->currentIndex() < 0 ? QString() : combo->currentText();
}

inline uint32_t code(const QComboBox* combo, int index) {
  // The data is read as 64 bits and cut to 32, so codes with the top bit set survive. An entry
  // without data, or an index of -1, gives 0.
  return static_cast<uint32_t>(combo->itemData(index).toULongLong());
}

}  // namespace setuptest
