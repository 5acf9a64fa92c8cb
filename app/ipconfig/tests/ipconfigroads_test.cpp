/*
 * Checks the IP video dialog from both ends: what it sends to a channel or saves in the store, and
 * what a new dialog then shows. The channel tests open a board, script the answer to value 800,
 * clear the command log, act on the dialog and read the logged records back by command and value
 * number. The store tests write keys before the dialog is made, because it takes them in as it is
 * built, or read them after a save. The script and the log are shared beyond one dialog, so
 * clearing the log marks where the records of interest begin.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>
#include <string>

#include "boardtest.h"
#include "hwcmd.h"
#include "ipconfigfixture.h"
#include "ipconfigstore.h"
#include "lineaddress.h"

namespace {

using ipconfigtest::settle;
using orlivex::test::loggedRecords;
using orlivex::test::scriptPosition;
using orlivex::test::TestBoard;

// The two commands by which loggedRecords filters the log; its second argument is the number of
// the value that was read or written.
constexpr uint32_t kGet = 14, kSet = 15;
// The order is shared with the bit table in setUse and the expected arrays below. Each name
// follows a prefix to give an object name, as "receive" + "Use" + "SourcePort".
const char* const kFields[] = {"SourceAddress", "SourcePort", "DestinationAddress", "DestinationPort",
                               "Interface"};

class IpSettingsTest : public ipconfigtest::DialogTest {
 protected:
  // The script is not part of the dialog, so it is cleared here, or its answers would reach the
  // next test.
  void TearDown() override {
    hwbTestScriptClearAll();
    DialogTest::TearDown();
  }
  QCheckBox* use(const char* side, int field) {
    return get<QCheckBox>((std::string(side) + "Use" + kFields[field]).c_str());
  }
  // The bits stand in kFields order, which is not their numeric order. Flags 21 = 16 + 4 + 1 check
  // source address, source port and interface; flags 10 = 8 + 2 check destination address and
  // port.
  void setUse(const char* side, unsigned flags) {
    const unsigned bits[] = {4, 1, 8, 2, 16};
    for (int f = 0; f < 5; ++f) use(side, f)->setChecked((flags & bits[f]) != 0);
  }
  // One side's fields: source address, source port, destination address and port,
  // interface.
  void fill(const char* side, const char* source, const char* sourcePort, const char* destination,
            const char* destinationPort, const char* interface) {
    const std::string s(side);
    get<QLineAddress>((s + "SourceAddress").c_str())->setAddress(QString::fromLatin1(source));
    get<QLineEdit>((s + "SourcePort").c_str())->setText(QString::fromLatin1(sourcePort));
    get<QLineAddress>((s + "DestinationAddress").c_str())->setAddress(QString::fromLatin1(destination));
    get<QLineEdit>((s + "DestinationPort").c_str())->setText(QString::fromLatin1(destinationPort));
    get<QLineAddress>((s + "Interface").c_str())->setAddress(QString::fromLatin1(interface));
  }
  QString address(const char* name) { return get<QLineAddress>(name)->address(); }
  QString text(const char* name) { return get<QLineEdit>(name)->text(); }
};

std::string dataTexts(const MEDIACMD& rec) {
  const char* p = reinterpret_cast<const char*>(rec.data);
  std::string out;
  for (int t = 0; t < 3; ++t) {
    out += std::string(p) + "|";
    p += strlen(p) + 1;
  }
  return out;
}

TEST_F(IpSettingsTest, AChannelWithoutIpVideoShowsOnlyNA) {
  TestBoard board;
  ASSERT_NE(board.handle(), nullptr);
  // An answer of 0 is the channel without IP video; the type box then has the single item with
  // data -1.
  scriptPosition(800, 0);
  hwbTestLogClear();
  make(false);
  QComboBox* type = get<QComboBox>("typeBox");
  ASSERT_EQ(type->count(), 1);
  EXPECT_EQ(type->currentText(), QStringLiteral("N/A"));
  EXPECT_EQ(type->currentData().toInt(), -1);
  EXPECT_TRUE(loggedRecords(kGet, 801).empty()) << "nothing else is read";
  EXPECT_TRUE(loggedRecords(kSet, 733).empty());
}

TEST_F(IpSettingsTest, AStoredTypeUnlikeTheChannelsReloadsBeforeItIsShown) {
  TestBoard board;
  // The channel answers 2 while the store says 1, and this difference is what calls for the
  // reload.
  scriptPosition(800, 2);
  setCfgValue("VideoType", QStringLiteral("1"), false, 0);
  hwbTestLogClear();
  make(false);
  const auto reads = loggedRecords(kGet, 800);
  const auto reloads = loggedRecords(kSet, 733);
  ASSERT_FALSE(reads.empty());
  ASSERT_EQ(reloads.size(), 1u);
  // The reload has to come after the first read, since the channel's type must be known before it
  // can be compared.
  EXPECT_GT(reloads[0].seq, reads[0].seq);
  EXPECT_EQ(reloads[0].sent.flags, 0x10040u);
  EXPECT_EQ(reloads[0].sent.position, 0u);
  EXPECT_EQ(get<QComboBox>("typeBox")->currentData().toUInt(), 1u);

  // The same type as the channel's: no reload.
  setCfgValue("VideoType", QStringLiteral("2"), false, 0);
  // The scripted answer 2 still stands, so now the store and the channel agree.
  hwbTestLogClear();
  make(false);
  EXPECT_TRUE(loggedRecords(kSet, 733).empty());
  EXPECT_EQ(get<QComboBox>("typeBox")->currentData().toUInt(), 2u);
}

TEST_F(IpSettingsTest, WithoutAChannelNothingIsSentAndTheRecordShows) {
  setCfgValue("VideoType", QStringLiteral("8"), false, 0);
  hwbTestLogClear();
  // No TestBoard is made in this test, so every call below has to cope without a channel and leave
  // the log empty.
  QIPVideoConfig* dialog = make(false);
  dialog->updateSettings();
  dialog->reloadMedia();
  MEDIACMD rec = g_defaultMediaCmd;
  EXPECT_EQ(dialog->ipSetMode(&rec, 0), 0);
  EXPECT_EQ(hwbTestLogCount(), 0u);
  EXPECT_EQ(get<QComboBox>("typeBox")->currentData().toUInt(), 8u);
  // This is a 32-bit word with all bits set, printed unsigned.
  EXPECT_EQ(text("receiveDestinationPort"), QStringLiteral("4294967295"));
  EXPECT_EQ(text("transmitSourcePort"), QStringLiteral("4294967295"));
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(use("receive", f)->isChecked()) << kFields[f];
  EXPECT_EQ(dialog->windowsSetUdpPortFilter(5004, true), 0);
}

TEST_F(IpSettingsTest, BothFlowsReadBackFromTheChannel) {
  TestBoard board;
  scriptPosition(800, 1);
  setCfgValue("VideoType", QStringLiteral("1"), false, 0);
  QIPVideoConfig* dialog = make(false);
  fill("receive", "10.1.1.1", "5000", "239.1.1.1", "5004", "192.168.1.5");
  // The destination port "abc" is no number. It is sent as 0 and so reads back as "0" in the new
  // dialog further down.
  fill("transmit", "10.2.2.2", "6000", "239.2.2.2", "abc", "192.168.1.6");
  setUse("receive", 21);
  setUse("transmit", 10);
  select("clockSourceBox", QIPVideoConfig::kClockHardPTP);
  // Making and filling the dialog may log records too; from here the log holds what updateSettings
  // sends.
  hwbTestLogClear();
  dialog->updateSettings();

  const auto flows = loggedRecords(kSet, 801);
  // One record for each direction, receive first. In a record, start is the destination port, end
  // the source port and audioMask the use flags, while the texts run destination, source,
  // interface.
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].sent.position, 0x1000u);
  EXPECT_EQ(flows[0].sent.start, 5004u);
  EXPECT_EQ(flows[0].sent.end, 5000u);
  EXPECT_EQ(flows[0].sent.audioMask, 21u);
  EXPECT_EQ(flows[0].sent.flags, 0x12570u);
  EXPECT_EQ(dataTexts(flows[0].sent), "239.1.1.1|10.1.1.1|192.168.1.5|");
  EXPECT_EQ(flows[1].sent.position, 0x10000u);
  EXPECT_EQ(flows[1].sent.start, 0u) << "a port that is not a number goes as 0";
  EXPECT_EQ(flows[1].sent.audioMask, 10u);
  EXPECT_EQ(dataTexts(flows[1].sent), "239.2.2.2|10.2.2.2|192.168.1.6|");
  const auto clock = loggedRecords(kSet, 802);
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0].sent.position, QIPVideoConfig::kClockHardPTP);

  // A fresh dialog reads both flows back from the channel.
  make(false);
  EXPECT_EQ(address("receiveSourceAddress"), QStringLiteral("10.1.1.1"));
  EXPECT_EQ(address("receiveDestinationAddress"), QStringLiteral("239.1.1.1"));
  EXPECT_EQ(address("receiveInterface"), QStringLiteral("192.168.1.5"));
  EXPECT_EQ(text("receiveSourcePort"), QStringLiteral("5000"));
  EXPECT_EQ(text("receiveDestinationPort"), QStringLiteral("5004"));
  EXPECT_EQ(address("transmitDestinationAddress"), QStringLiteral("239.2.2.2"));
  EXPECT_EQ(text("transmitDestinationPort"), QStringLiteral("0"));
  const bool receiveUse[] = {true, true, false, false, true};    // 21
  const bool transmitUse[] = {false, false, true, true, false};  // 10
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(use("receive", f)->isChecked(), receiveUse[f]) << kFields[f];
    EXPECT_EQ(use("transmit", f)->isChecked(), transmitUse[f]) << kFields[f];
  }
  EXPECT_EQ(get<QComboBox>("clockSourceBox")->currentData().toUInt(), QIPVideoConfig::kClockHardPTP);

  // A flow never set answers no flow, and the controls keep what they show.
  hwbTestLogClear();
  // This moves from the video flow to the audio flow, for which nothing was sent in this test.
  get<QRadioButton>("audioButton")->setChecked(true);
  settle();
  const auto reads = loggedRecords(kGet, 801);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].sent.position, 0x2000u);
  // The request named selector 0x2000 and the reply came back with 0, which means no flow. The
  // address on show is therefore still the video flow's 10.1.1.1.
  EXPECT_EQ(reads[0].reply.position, 0u);
  EXPECT_EQ(address("receiveSourceAddress"), QStringLiteral("10.1.1.1"));
}

TEST_F(IpSettingsTest, FlowSelectorsFollowTheTypeAndFlowKind) {
  QIPVideoConfig* dialog = make(true);
  struct Case {
    unsigned type;
    const char* button;
    unsigned receive, transmit;
  };
  // Type 2 gives the video selectors even with the audio button checked, while types 1 and 8
  // follow the button. Each transmit selector is sixteen times its receive selector, as 0x2000 and
  // 0x20000.
  const Case cases[] = {
      {2, "audioButton", 0x1000, 0x10000}, {1, "videoButton", 0x1000, 0x10000},
      {1, "audioButton", 0x2000, 0x20000}, {8, "ancButton", 0x4000, 0x40000},
      {8, "audioButton", 0x2000, 0x20000},
  };
  for (const Case& c : cases) {
    select("typeBox", c.type);
    get<QRadioButton>(c.button)->setChecked(true);
    unsigned receive = 0, transmit = 0;
    dialog->getRecSndTypes(&receive, &transmit);
    EXPECT_EQ(receive, c.receive) << c.type << c.button;
    EXPECT_EQ(transmit, c.transmit) << c.type << c.button;
  }
}

TEST_F(IpSettingsTest, TheStandAloneSaveNamesAudioValuesByChannel) {
  setCfgValue("VideoType", QStringLiteral("1"), false, 0);
  QIPVideoConfig* dialog = make(true);
  get<QRadioButton>("audioButton")->setChecked(true);
  select("audioChannelsBox", 8);
  // Setting and then clearing the box ends in a real change to clear, whatever it showed before; a
  // lone setChecked(false) on a clear box would signal nothing.
  get<QCheckBox>("singleFlow")->setChecked(true);
  get<QCheckBox>("singleFlow")->setChecked(false);
  get<QRadioButton>("channelButton3")->setChecked(true);
  settle();
  fill("receive", "10.3.3.1", "abc", "239.3.3.1", "5030", "192.168.3.1");
  fill("transmit", "10.3.3.2", "5031", "239.3.3.2", "5032", "192.168.3.2");
  select("transmitPacketTimeBox", 1000);
  setUse("transmit", 16);
  dialog->saveDataStandAlone();
  // Addresses, ports and the packet length carry the chosen channel, here 3, at the end of their
  // names. The interface, flags and channel count below have no number, so they are one value for
  // the whole audio flow.
  EXPECT_EQ(cfgValue("ReceiveAudSourceIp3", true, 0), QStringLiteral("10.3.3.1"));
  EXPECT_EQ(cfgValue("ReceiveAudSourcePort3", false, 0), QStringLiteral("0"))
      << "a port that is not a number";
  EXPECT_EQ(cfgValue("ReceiveAudDestinationPort3", false, 0), QStringLiteral("5030"));
  EXPECT_EQ(cfgValue("TransmitAudPacketLength3", false, 0), QStringLiteral("1000"));
  EXPECT_EQ(cfgValue("ReceiveAudInterface", true, 0), QStringLiteral("192.168.3.1"));
  EXPECT_EQ(cfgValue("TransmitAudFlags", false, 0), QStringLiteral("16"));
  EXPECT_EQ(cfgValue("TransmitAudChannels", false, 0), QStringLiteral("8"));

  get<QCheckBox>("singleFlow")->setChecked(true);
  settle();
  fill("transmit", "10.3.3.9", "5031", "239.3.3.9", "5032", "192.168.3.2");
  dialog->saveDataStandAlone();
  EXPECT_EQ(cfgValue("TransmitAudIp", true, 0), QStringLiteral("10.3.3.9"));
  EXPECT_EQ(cfgValue("TransmitAudIp3", true, 0), QStringLiteral("10.3.3.2"));
}

TEST_F(IpSettingsTest, StoredValuesFillTheStandAloneDialog) {
  setCfgValue("VideoType", QStringLiteral("1"), false, 0);
  setCfgValue("ReceiveFlags", QStringLiteral("21"), false, 0);
  setCfgValue("TransmitFlags", QStringLiteral("0"), false, 0);
  setCfgValue("ReceiveSourceIp", QStringLiteral("10.9.9.9"), true, 0);
  setCfgValue("ReceiveDestinationPort", QStringLiteral("5004"), false, 0);
  setCfgValue("ClockType", QString::number(QIPVideoConfig::kClockFreeRun), false, 0);
  // The stored value is the opposite of the group's check mark: 1 keeps the current settings, so
  // the override group is unchecked.
  setCfgValue("UseCurrentIpSettings", QStringLiteral("1"), false, 0);
  setCfgValue("IpGrandMasterID", QStringLiteral("08-00-11-FF-FE-21-E1-B0"), true, 0);
  make(true);
  const bool checked[] = {true, true, false, false, true};
  for (int f = 0; f < 5; ++f) EXPECT_EQ(use("receive", f)->isChecked(), checked[f]) << kFields[f];
  EXPECT_EQ(address("receiveSourceAddress"), QStringLiteral("10.9.9.9"));
  EXPECT_EQ(text("receiveDestinationPort"), QStringLiteral("5004"));
  EXPECT_EQ(get<QComboBox>("clockSourceBox")->currentData().toUInt(), QIPVideoConfig::kClockFreeRun);
  EXPECT_FALSE(get<QGroupBox>("overrideGroup")->isChecked());
  EXPECT_EQ(text("gmId"), QStringLiteral("08-00-11-FF-FE-21-E1-B0"));
}

}  // namespace
