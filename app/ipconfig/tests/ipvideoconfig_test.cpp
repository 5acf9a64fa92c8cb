/*
 * Drives the dialog through its named child widgets, without a board, and checks what it shows,
 * what it writes to the store and when it starts or stops the software network clock client. A
 * test makes a dialog, changes a control, lets queued events run and then looks at widgets, stored
 * values or the client's log. The client's state and the store are shared by all dialogs, so the
 * fixture resets the client around each test and destroys an old dialog before it makes the next.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <memory>

#include "ipconfigstore.h"
#include "ipconfigtest.h"
#include "ipvideoconfig.h"
#include "lineaddress.h"
#include "nettime.h"
#include "nettime_testing.h"
#include "ymcfg.h"

namespace {

using ipconfigtest::child;
using ipconfigtest::ptpLog;
using ipconfigtest::settle;
using ipconfigtest::waitFor;

// In window order, the order the field index of lockBox and the bit table for use flags count on.
// Index 4 is the interface.
const char* const kFields[] = {"SourceAddress", "SourcePort", "DestinationAddress", "DestinationPort", "Interface"};

class IPVideoConfigTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built, so this comes before any
  // make().
  void SetUp() override {
    ipconfigtest::ensureQtApp();
    ymPTPTestReset();
  }
  void TearDown() override {
    // The dialog stops the client as it is destroyed, so it has to go before the reset, or the
    // reset would not be the last word on the client's state.
    m_dialog.reset();
    ymPTPTestReset();
  }

  QIPVideoConfig* make(bool standAlone = false) {
    // Without this the new dialog would be built while the old one still lives, and the old one's
    // end would then stop the client the two share. Pointers from an earlier make() or get() are
    // invalid after it.
    m_dialog.reset();
    m_dialog = standAlone ? std::make_unique<QIPVideoConfig>(true, nullptr)
                          : std::make_unique<QIPVideoConfig>(static_cast<QWidget*>(nullptr));
    return m_dialog.get();
  }
  template <class T>
  T* get(const char* name) {
    return child<T>(m_dialog.get(), name);
  }
  // isVisibleTo tells whether the widget would show if the dialog did, so it works on a dialog
  // that was never shown. isVisible would be false for all of them.
  bool shown(const char* name) { return get<QWidget>(name)->isVisibleTo(m_dialog.get()); }
  QCheckBox* lockBox(const char* side, int field) {
    return get<QCheckBox>((std::string(side) + "Lock" + kFields[field]).c_str());
  }
  void selectType(int index) {
    // The box signals only a change, so choosing the index it already has does nothing.
    get<QComboBox>("typeBox")->setCurrentIndex(index);
    settle();
  }
  void selectClock(const char* text) {
    QComboBox* box = get<QComboBox>("clockSourceBox");
    // Without a channel the dialog may already stand on the clock asked for; passing
    // through "Internal" makes the selection a change.
    box->setCurrentIndex(0);
    settle();
    // A text the box does not hold gives index -1, which leaves it with no selection.
    box->setCurrentIndex(box->findText(QString::fromLatin1(text)));
    settle();
  }
  QString clockInfo() { return get<QLineEdit>("clockInfo")->text(); }

  std::unique_ptr<QIPVideoConfig> m_dialog;
};

TEST_F(IPVideoConfigTest, SMPTE2022_6HasOnlyTheVideoFlow) {
  make();
  EXPECT_TRUE(shown("audioButton")) << "SMPTE-2110 first";
  // Audio is chosen first, so that the switch to a type without flow buttons has to bring the
  // dialog back to the video flow by itself.
  get<QRadioButton>("audioButton")->setChecked(true);
  EXPECT_TRUE(m_dialog->isAudio());
  selectType(1);
  EXPECT_EQ(get<QComboBox>("typeBox")->currentText(), QStringLiteral("SMPTE-2022-6"));
  for (const char* name : {"videoButton", "audioButton", "ancButton"}) EXPECT_FALSE(shown(name)) << name;
  EXPECT_TRUE(m_dialog->isVideo());
  EXPECT_FALSE(m_dialog->isAudio());
  EXPECT_FALSE(m_dialog->isAnc());
  EXPECT_EQ(m_dialog->size(), QSize(660, 640));
}

TEST_F(IPVideoConfigTest, TR01HidesTheClockTimeRowAndSMPTE2110ShowsItAgain) {
  make();
  selectType(2);
  EXPECT_FALSE(shown("clockTime"));
  EXPECT_FALSE(shown("clockTimeLabel"));
  EXPECT_TRUE(shown("ancButton"));
  EXPECT_EQ(m_dialog->size(), QSize(640, 640));
  selectType(0);
  EXPECT_TRUE(shown("clockTime"));
  EXPECT_TRUE(shown("clockTimeLabel"));
}

TEST_F(IPVideoConfigTest, ATypeChangeWritesVideoTypeAndSavesTheStore) {
  make();
  // Index 2 carries the data 8, which is the number stored, not the index.
  selectType(2);
  // Dropped from memory without saving: what is read next comes from the file.
  ymCFGClose(-1, 0);
  EXPECT_EQ(cfgValue("VideoType", false, 0), QStringLiteral("8"));
}

TEST_F(IPVideoConfigTest, AudioChannelButtonsFollowTheChannelCountAndSingleFlow) {
  make();
  // The dialog opens on the video flow, where no audio channel can be chosen.
  for (int k = 1; k <= 8; ++k)
    EXPECT_FALSE(get<QRadioButton>(QStringLiteral("channelButton%1").arg(k).toLatin1())->isEnabled());
  get<QComboBox>("audioChannelsBox")->setCurrentText(QStringLiteral("4"));
  get<QRadioButton>("audioButton")->setChecked(true);
  EXPECT_EQ(get<QPushButton>("sdpButton")->text(), QStringLiteral("Save Audio SDP"));
  auto button = [&](int k) { return get<QRadioButton>(QStringLiteral("channelButton%1").arg(k).toLatin1()); };
  // With 4 channels, buttons 1 to 4 are enabled and 5 to 8 are not.
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(button(k)->isEnabled(), k <= 4) << k;
  // Channel 3 is picked so that the return to channel 1 below can be told from a kept choice.
  button(3)->setChecked(true);

  get<QCheckBox>("singleFlow")->setChecked(true);
  for (int k = 1; k <= 8; ++k) {
    EXPECT_FALSE(button(k)->isEnabled()) << k;
    // A single flow has no channel of its own, so the buttons are unchecked as well as disabled.
    EXPECT_FALSE(button(k)->isChecked()) << k;
  }
  get<QCheckBox>("singleFlow")->setChecked(false);
  // Leaving single flow selects channel 1, not channel 3 that was chosen before it.
  EXPECT_TRUE(button(1)->isChecked());
  EXPECT_TRUE(button(4)->isEnabled());

  get<QRadioButton>("ancButton")->setChecked(true);
  EXPECT_EQ(get<QPushButton>("sdpButton")->text(), QStringLiteral("Save Anc SDP"));
  for (int k = 1; k <= 8; ++k) EXPECT_FALSE(button(k)->isEnabled()) << k;
}

TEST_F(IPVideoConfigTest, ANewDialogLocksBothInterfaces) {
  make();
  for (const char* side : {"receive", "transmit"})
    for (int f = 0; f < 5; ++f) EXPECT_EQ(lockBox(side, f)->isChecked(), f == 4) << side << " " << kFields[f];
  // The lock boxes show one flow kind at a time, while locks() holds the names of all three. The
  // two audio and two anc interfaces are therefore checked in the map.
  for (const char* name : {"ReceiveInterface", "TransmitInterface", "ReceiveAudInterface", "TransmitAudInterface",
                           "ReceiveAncInterface", "TransmitAncInterface"})
    EXPECT_TRUE(m_dialog->locks().value(QString::fromLatin1(name))) << name;
}

TEST_F(IPVideoConfigTest, LockAllLocksTheFlowOnShowAndAnotherFlowKindUndoesIt) {
  make();
  get<QCheckBox>("lockAll")->setChecked(true);
  // These are store names, and they differ from the widget names: the transmit source address is
  // TransmitIp and the transmit destination port TransmitRemotePort.
  const char* video[] = {"ReceiveSourceIp", "ReceiveSourcePort", "ReceiveDestinationIp", "ReceiveDestinationPort",
                         "ReceiveInterface", "TransmitIp", "TransmitSourcePort", "TransmitDestinationIp",
                         "TransmitRemotePort", "TransmitInterface"};
  for (const char* side : {"receive", "transmit"})
    for (int f = 0; f < 5; ++f) EXPECT_TRUE(lockBox(side, f)->isChecked());
  for (const char* name : video) EXPECT_TRUE(m_dialog->locks().value(QString::fromLatin1(name))) << name;
  // "Lock all" reaches just the flow on show, so the audio names stay as they were.
  EXPECT_FALSE(m_dialog->locks().value(QStringLiteral("ReceiveAudSourceIp")));

  get<QRadioButton>("audioButton")->setChecked(true);
  EXPECT_FALSE(get<QCheckBox>("lockAll")->isChecked());
  for (const char* side : {"receive", "transmit"})
    for (int f = 0; f < 5; ++f) EXPECT_FALSE(lockBox(side, f)->isChecked());
  // A new dialog locks this interface, so the change of flow kind has cleared that lock too, not
  // only the boxes on show.
  EXPECT_FALSE(m_dialog->locks().value(QStringLiteral("ReceiveAudInterface")));

  // The video flow's locks were kept and come back with it.
  get<QRadioButton>("videoButton")->setChecked(true);
  for (const char* side : {"receive", "transmit"})
    for (int f = 0; f < 5; ++f) EXPECT_TRUE(lockBox(side, f)->isChecked());
}

TEST_F(IPVideoConfigTest, TheFormatListCarriesTheSignalFormatCodes) {
  make();
  struct Item {
    const char* text;
    uint32_t code;
  };
  const Item items[] = {
      {"1080i 59.94fps (1920)", 0x1380B21D},      {"1080i 50fps (1920)", 0x1380B219},
      {"1080P 60fps (1920)", 0x2380B23C},         {"1080P 59.94fps (1920)", 0x2380B23B},
      {"1080P 50fps (1920)", 0x2380B232},         {"1080P 30fps (1920)", 0x2380B21E},
      {"1080P 29.97fps (1920)", 0x2380B21D},      {"1080P 25fps (1920)", 0x2380B219},
      {"1080P 24fps (1920)", 0x2380B218},         {"1080P 23.98fps (1920)", 0x2380B217},
      {"Quad HD 3840x2160 23.98fps", 0x2640F017}, {"Quad HD 3840x2160 24fps", 0x2640F018},
      {"Quad HD 3840x2160 25fps", 0x2640F019},    {"Quad HD 3840x2160 29.97fps", 0x2640F01D},
      {"Quad HD 3840x2160 30fps", 0x2640F01E},    {"Quad HD 3840x2160 50fps", 0x2640F032},
      {"Quad HD 3840x2160 59.94fps", 0x2640F03B}, {"Quad HD 3840x2160 60fps", 0x2640F03C},
      {"4K 4096x2160 23.98fps", 0x26410017},      {"4K 4096x2160 24fps", 0x26410018},
      {"4K 4096x2160 25fps", 0x26410019},         {"4K 4096x2160 29.97fps", 0x2641001D},
      {"4K 4096x2160 30fps", 0x2641001E},         {"4K 4096x2160 48fps", 0x26410030},
      {"4K 4096x2160 50fps", 0x26410032},         {"4K 4096x2160 59.94fps", 0x2641003B},
      {"4K 4096x2160 60fps", 0x2641003C},
  };
  QComboBox* box = get<QComboBox>("formatBox");
  // The loop below runs to the box's count and indexes the table with it, so the counts must agree
  // before it starts.
  ASSERT_EQ(box->count(), static_cast<int>(std::size(items)));
  for (int i = 0; i < box->count(); ++i) {
    EXPECT_EQ(box->itemText(i), QString::fromLatin1(items[i].text));
    EXPECT_EQ(box->itemData(i).toUInt(), items[i].code) << items[i].text;
  }
  // A choice is written for the channel.
  box->setCurrentIndex(23);
  EXPECT_EQ(cfgValue("SignalFormat", false, 0), QString::number(0x26410030u));
}

TEST_F(IPVideoConfigTest, StoredValuesSelectByTheirData) {
  make();
  QComboBox* box = get<QComboBox>("clockSourceBox");
  QIPVideoConfig::selectFromData(box, 0x800000);
  EXPECT_EQ(box->currentText(), QStringLiteral("Free Run"));
  // A value that no item has leaves the selection alone, so "Free Run" from the step before must
  // still stand.
  QIPVideoConfig::selectFromData(box, 0x30000);
  EXPECT_EQ(box->currentText(), QStringLiteral("Free Run")) << "no item carries it";

  // Use-flag word 21: source port, source address and interface.
  // Boxes in window order: source address, source port, destination address and port,
  // interface.
  const unsigned bits[] = {4, 1, 8, 2, 16};
  const bool checked[] = {true, true, false, false, true};
  for (int i = 0; i < 5; ++i) {
    QCheckBox* use = get<QCheckBox>((std::string("receiveUse") + kFields[i]).c_str());
    // 21 is 16 + 4 + 1, so bits 4, 1 and 16 check their boxes and bits 8 and 2 clear them.
    QIPVideoConfig::useSetting(use, 21, bits[i]);
    EXPECT_EQ(use->isChecked(), checked[i]) << bits[i];
  }
}

TEST_F(IPVideoConfigTest, TheOverrideGroupWritesUseCurrentIpSettings) {
  make();
  QGroupBox* group = get<QGroupBox>("overrideGroup");
  group->setChecked(false);
  // The stored value is the reverse of the check mark: a cleared group means the current settings
  // are used.
  EXPECT_EQ(cfgValue("UseCurrentIpSettings", false, 0), QStringLiteral("1"));
  group->setChecked(true);
  EXPECT_EQ(cfgValue("UseCurrentIpSettings", false, 0), QStringLiteral("0"));
}

TEST_F(IPVideoConfigTest, TheGrandmasterIdFieldFollowsItsCheckBox) {
  make();
  EXPECT_FALSE(get<QLineEdit>("gmId")->isEnabled());
  get<QCheckBox>("useGmId")->setChecked(true);
  EXPECT_TRUE(get<QLineEdit>("gmId")->isEnabled());
}

TEST_F(IPVideoConfigTest, InternalAndFreeRunShowGMTTimeWithTheClientStopped) {
  make();
  // Each plain source follows the software clock, so the client is running beforehand and has to
  // be stopped, not merely left alone.
  for (const char* source : {"S/W SMPTE 2059/PTP", "Free Run", "S/W SMPTE 2059/PTP", "Internal"}) {
    selectClock(source);
    // Of the names in this list, just the software clock's begins with "S".
    const bool ptp = source[0] == 'S';
    EXPECT_EQ(ymPTPGetStatus(0) != YMPTP_STATUS_STOPPED, ptp) << source;
    if (!ptp) {
      // The caption need not be there at once, so the test runs events until it appears or the
      // wait ends.
      EXPECT_TRUE(waitFor([&] { return clockInfo() == QStringLiteral("GMT Time"); })) << source;
    }
  }
  // The local date and time, not the placeholder.
  EXPECT_TRUE(waitFor([&] { return get<QLineEdit>("clockTime")->text().size() > 10; }));
}

TEST_F(IPVideoConfigTest, HardwarePTPShowsItsOwnCaption) {
  make();
  selectClock("H/W SMPTE 2059/PTP");
  EXPECT_TRUE(waitFor([&] { return clockInfo() == QStringLiteral("Hardware/GMT Time"); }));
  // Although this source is a network clock too, the software client is not started for it.
  EXPECT_EQ(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);
}

TEST_F(IPVideoConfigTest, SoftwarePTPStartsOnTheInterfaceInUse) {
  struct Case {
    bool transmitUse, receiveUse;
    const char* transmit;
    const char* receive;
    const char* started;
  };
  // With no interface in use, or with an address that does not hold, the client starts on 0.0.0.0.
  // If both sides are in use the transmit interface wins; the receive one is taken when it is the
  // only one in use.
  const Case cases[] = {
      {false, false, "10.0.0.1", "10.0.0.2", "start 0.0.0.0"},
      {true, true, "10.0.0.1", "10.0.0.2", "start 10.0.0.1"},
      {false, true, "10.0.0.1", "10.0.0.2", "start 10.0.0.2"},
      // Twenty characters: no address, and more than the client's buffer holds.
      {true, false, "1234567.1.1.12345678", "10.0.0.2", "start 0.0.0.0"},
      {true, false, "10.0..1", "10.0.0.2", "start 0.0.0.0"},
  };
  // Stored before any dialog is made; each one then has to hand domain 44 to the client and show
  // it in its caption.
  setCfgValue("IpGrandMasterDomain", QStringLiteral("44"), false, 0);
  for (const Case& c : cases) {
    make();
    get<QCheckBox>("transmitUseInterface")->setChecked(c.transmitUse);
    get<QCheckBox>("receiveUseInterface")->setChecked(c.receiveUse);
    // setAddress writes the text without validating it, which is how malformed addresses get as
    // far as the clock start.
    get<QLineAddress>("transmitInterface")->setAddress(QString::fromLatin1(c.transmit));
    get<QLineAddress>("receiveInterface")->setAddress(QString::fromLatin1(c.receive));
    selectClock("S/W SMPTE 2059/PTP");
    ASSERT_FALSE(ptpLog().empty());
    EXPECT_EQ(ptpLog().back(), c.started) << c.transmit;
    char domain[8] = {};
    ymPTPGetDomain(domain, sizeof domain);
    EXPECT_STREQ(domain, "44");
    EXPECT_TRUE(waitFor([&] { return clockInfo() == QStringLiteral("2 D:44 "); })) << clockInfo().toStdString();
    m_dialog.reset();
    EXPECT_EQ(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED) << "the dialog stops the client when it goes";
  }
}

TEST_F(IPVideoConfigTest, APortEditKeepsTheRunningClientUnlessItsInterfaceChanged) {
  make();
  get<QCheckBox>("transmitUseInterface")->setChecked(false);
  get<QCheckBox>("receiveUseInterface")->setChecked(false);
  get<QLineAddress>("transmitInterface")->setAddress(QStringLiteral("192.168.7.9"));
  selectClock("S/W SMPTE 2059/PTP");
  // Starts and ends both add entries, so an unchanged count proves that the client was neither
  // stopped nor restarted.
  const size_t entries = ptpLog().size();
  ASSERT_EQ(ptpLog().back(), "start 0.0.0.0");

  QLineEdit* port = get<QLineEdit>("transmitSourcePort");
  port->setText(QStringLiteral("5004"));
  // Return completes the edit, which setText alone does not do.
  QTest::keyClick(port, Qt::Key_Return);
  settle();
  EXPECT_EQ(ptpLog().size(), entries);
  EXPECT_NE(ymPTPGetStatus(0), YMPTP_STATUS_STOPPED);

  // A use box alone restarts nothing; the next port edit picks up the new interface.
  get<QCheckBox>("transmitUseInterface")->setChecked(true);
  EXPECT_EQ(ptpLog().size(), entries);
  QTest::keyClick(port, Qt::Key_Return);
  settle();
  EXPECT_EQ(ptpLog().back(), "start 192.168.7.9");
}

TEST_F(IPVideoConfigTest, TheStandAloneDialogCarriesItsOwnStyleSheet) {
  make();
  // g_standAlone is one flag for the whole program, so it is read straight after each dialog is
  // built.
  EXPECT_FALSE(g_standAlone);
  EXPECT_TRUE(m_dialog->styleSheet().isEmpty());
  make(true);
  EXPECT_TRUE(g_standAlone);
  EXPECT_TRUE(m_dialog->styleSheet().contains(QStringLiteral("QDialog")));
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("IP Video Setup"));
}

TEST_F(IPVideoConfigTest, TheDialogIsCentredOnTheScreen) {
  make();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Halving an odd difference in whole pixels can put the centre one pixel off, hence the
  // tolerance of 1.
  EXPECT_LE(std::abs(m_dialog->geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(m_dialog->geometry().center().y() - screen.center().y()), 1);
  EXPECT_EQ(m_dialog->size(), QSize(660, 640));
}

TEST_F(IPVideoConfigTest, AcceptAndCancelCloseWithTheirResults) {
  struct Case {
    const char* button;
    int result;
  };
  for (const Case& c : {Case{"acceptButton", QDialog::Accepted}, Case{"cancelButton", QDialog::Rejected}}) {
    make();
    m_dialog->show();
    // Rejected is 0, which is also a new dialog's result. With -1 in place, the 0 after Cancel
    // must come from the click.
    m_dialog->setResult(-1);
    QTest::mouseClick(get<QPushButton>(c.button), Qt::LeftButton);
    settle();
    EXPECT_FALSE(m_dialog->isVisible()) << c.button;
    EXPECT_EQ(m_dialog->result(), c.result) << c.button;
  }
}

// "Use single flow" stays clear of the Audio Channel group and its caption, whole; the
// button row keeps clear of the window's bottom edge.
TEST_F(IPVideoConfigTest, NothingOverprintsTheChannelGroupOrTheEdges) {
  make();
  m_dialog->show();
  settle();
  QCheckBox* single = get<QCheckBox>("singleFlow");
  // A widget's own position is relative to its parent. Mapping both to the dialog puts them in one
  // coordinate system before they are compared.
  const QRect flow(single->mapTo(m_dialog.get(), QPoint(0, 0)), single->size());
  for (const char* name : {"channelGroup", "audioChannelLabel"}) {
    // get() throws for a missing child, so findChild is used here and an absent name is skipped.
    QWidget* other = m_dialog->findChild<QWidget*>(QLatin1String(name));
    if (!other) continue;
    const QRect r(other->mapTo(m_dialog.get(), QPoint(0, 0)), other->size());
    EXPECT_FALSE(flow.intersects(r)) << name;
  }
  EXPECT_GE(single->width(), single->sizeHint().width());
  EXPECT_GE(single->height(), single->fontMetrics().height());
  for (const char* name : {"loadButton", "saveButton", "acceptButton", "cancelButton"}) {
    auto* button = get<QPushButton>(name);
    const QRect r(button->mapTo(m_dialog.get(), QPoint(0, 0)), button->size());
    // bottom() is the last row the button covers. In a window 640 high it may be 633 at most,
    // which leaves rows 634 to 639 free.
    EXPECT_LE(r.bottom(), m_dialog->height() - 1 - 6) << name;
    EXPECT_GE(button->width(), button->sizeHint().width()) << name;
  }
}

}  // namespace
