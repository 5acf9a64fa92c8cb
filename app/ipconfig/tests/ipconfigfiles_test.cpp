/*
 * These tests check the SDP text and the configuration file that the dialog writes, and what it
 * puts in the store when it reads them back. A test fills the store with setCfgValue, builds a
 * dialog, sets its controls and then saves or loads, while a DialogScript answers the file dialog
 * with a path in a temporary directory. The result is compared as a whole text or key by key
 * through cfgValue. The store is shared by the dialog and the test, so the order of filling it,
 * making the dialog and touching its controls decides which values count.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <string>

#include "dialogscript.h"
#include "errlog.h"
#include "ipconfigfixture.h"
#include "ipconfigstore.h"
#include "testsupport.h"

namespace {

using ipconfigtest::settle;
using orlivex::test::DialogScript;
using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

// Ends of the use boxes' object names. The index goes with the bit of the stored flags:
// ReceiveFlags 14 is 2+4+8, and the SDP reader test finds boxes 2 and 3 ticked and box 4 clear
// with it.
const char* const kFields[] = {"SourceAddress", "SourcePort", "DestinationAddress", "DestinationPort",
                               "Interface"};

// Store values of channel 0 for every flow of the SDP tests.
void storeFlows() {
  // Each flow has a port and addresses of its own, so a value taken from the wrong flow or
  // direction shows up in the compared text. The text flag is handed on to setCfgValue and has to
  // be the same when the key is read with cfgValue.
  const struct {
    const char* name;
    const char* value;
    bool text;
  } values[] = {
      {"ReceiveDestinationPort", "5004", false},
      {"ReceiveDestinationIp", "239.0.0.1", true},
      {"ReceiveSourceIp", "10.0.0.1", true},
      {"TransmitRemotePort", "5006", false},
      {"TransmitDestinationIp", "239.0.0.2", true},
      {"TransmitIp", "10.0.0.2", true},
      {"TransmitInterface", "192.168.0.2", true},
      {"ReceiveAudDestinationPort", "5008", false},
      {"ReceiveAudDestinationIp", "239.0.1.1", true},
      {"ReceiveAudSourceIp", "10.0.1.1", true},
      {"TransmitAudRemotePort", "5010", false},
      {"TransmitAudDestinationIp", "239.0.1.2", true},
      {"TransmitAudIp", "10.0.1.2", true},
      {"ReceiveAncDestinationPort", "5012", false},
      {"ReceiveAncDestinationIp", "239.0.2.1", true},
      {"ReceiveAncSourceIp", "10.0.2.1", true},
      {"TransmitAncRemotePort", "5014", false},
      {"TransmitAncDestinationIp", "239.0.2.2", true},
      {"TransmitAncIp", "10.0.2.2", true},
      {"VideoType", "1", false},
  };
  for (const auto& v : values) setCfgValue(v.name, QString::fromLatin1(v.value), v.text, 0);
}

// Starts with a space and ends with a newline, because it is appended straight to "a=fmtp:" and a
// payload number. The frame rate 60000/1001 is the exact form of 59.94.
const char kFmtp[] =
    " width=1920; height=1080; TP=2110TPNL; exactframerate=60000/1001; PM=2110GPM; SSN=ST2110-20:2017; "
    "sampling=YCbCr-4:2:2; depth=10; colorimetry=BT709;\n";

// The T stands where the origin line has its number; stampless() puts the same letter into the
// real output.
const std::string kSession = "v=0\no=- T 0 IN IP4 192.168.0.2\ns=Quorvel IP Config\nt=0 0\n";

// The video receive flow as the whole configuration writes it. The element SDP has no frame rate
// line here, and its test cuts this string at "a=framerate" and adds the rest again.
const std::string kVideoReceive = std::string(
                                      "m=video 5004 RTP/AVP 100\n"
                                      "c=IN IP4 239.0.0.1\n"
                                      "a=source-filter: incl IN IP4 239.0.0.1 10.0.0.1\n"
                                      "a=rtpmap:100 raw/90000\n") +
                                  "a=framerate:60000/1001\n" + "a=fmtp:100" + kFmtp + "a=recvonly\n";
// Stops after the source filter, since the two kinds of SDP order the remaining lines differently:
// the configuration puts rtpmap before fmtp, the element SDP puts it after, with a frame rate line
// ahead of both.
const std::string kVideoSendHead =
    "m=video 5006 RTP/AVP 101\n"
    "c=IN IP4 239.0.0.2\n"
    "a=source-filter: incl IN IP4 239.0.0.2 10.0.0.2\n";
// Matches the settings of makeFlows(): two channels give the "/2" of the rtpmap lines, and the
// packet times 125 and 1000 become 0.125 and 1.
const std::string kAudio =
    "m=audio 5008 RTP/AVP 96\n"
    "c=IN IP4 239.0.1.1\n"
    "a=source-filter: incl IN IP4 239.0.1.1 10.0.1.1\n"
    "a=rtpmap:96 L24/48000/2\n"
    "a=ptime:0.125\n"
    "a=recvonly\n"
    "m=audio 5010 RTP/AVP 97\n"
    "c=IN IP4 239.0.1.2\n"
    "a=source-filter: incl IN IP4 239.0.1.2 10.0.1.2\n"
    "a=rtpmap:97 L24/48000/2\n"
    "a=ptime:1\n"
    "a=sendonly\n";
// Has no newline at its end, as the ancillary element SDP has none. The whole configuration does
// end in one, so its test adds it.
const std::string kAnc =
    "m=video 5012 RTP/AVP 98\n"
    "c=IN IP4 239.0.2.1\n"
    "a=source-filter: incl IN IP4 239.0.2.1 10.0.2.1\n"
    "a=rtpmap:98 smpte291/90000\n"
    "a=recvonly\n"
    "m=video 5014 RTP/AVP 99\n"
    "c=IN IP4 239.0.2.2\n"
    "a=source-filter: incl IN IP4 239.0.2.2 10.0.2.2\n"
    "a=rtpmap:99 smpte291/90000\n"
    "a=sendonly";

// The origin line's time stamp changes with every run.
std::string stampless(const std::string& sdp) {
  // Without the multiline option ^ would match only at the start of the text, and the origin is
  // the second line. "o=- 1700 0 IN" becomes "o=- T 0 IN"; an origin without digits there stays as
  // it is and fails the comparison.
  return QString::fromStdString(sdp)
      .replace(QRegularExpression(QStringLiteral("^o=- \\d+ "), QRegularExpression::MultilineOption),
               QStringLiteral("o=- T "))
      .toStdString();
}

// Adds a temporary directory and the save and load steps to DialogTest. The helpers work on
// m_dialog, so a test has to call make() or makeFlows() before it uses them.
class IpFilesTest : public ipconfigtest::DialogTest {
 protected:
  void SetUp() override {
    // The base step comes first: it starts Qt and empties the store that the tests then fill.
    DialogTest::SetUp();
    m_dir = makeTempDir("ipfiles");
  }
  std::string path(const std::string& name) { return m_dir + "/" + name; }
  // Saves through "Save File" (or the SDP button) under a name and reads the file.
  std::string saved(const std::string& name, bool element = false) {
    // The answer is queued before save() or saveElement() opens the file dialog, and the script
    // lives until the call is over. A script without an answer is how these tests cancel a dialog.
    DialogScript script;
    script.acceptFile(QString::fromStdString(path(name)));
    if (element)
      m_dialog->saveElement();
    else
      m_dialog->save();
    return readFile(path(name));
  }
  void loaded(const std::string& name, const std::string& bytes) {
    // ASSERT_TRUE leaves only this helper when the write fails. The test is marked as failed, but
    // its caller goes on with the next line.
    ASSERT_TRUE(writeFile(path(name), bytes));
    DialogScript script;
    script.acceptFile(QString::fromStdString(path(name)));
    m_dialog->load();
    settle();
  }
  // A stand-alone dialog on channel 0's flows: 1080p 59.94, one audio flow of two
  // channels, packet times 125 and 1000.
  void makeFlows() {
    // The flows go into the store before the dialog is made, so that it starts from them. The
    // later selections go the other way, because a stand-alone dialog writes its controls to the
    // store on each change.
    storeFlows();
    make(true);
    select("formatBox", 0x2380B23B);
    get<QCheckBox>("singleFlow")->setChecked(true);
    select("audioChannelsBox", 2);
    select("receivePacketTimeBox", 125);
    select("transmitPacketTimeBox", 1000);
    settle();
  }
  // Builds the object name from its parts: side "receive" and field 2 give
  // "receiveUseDestinationAddress". The field has to be 0 to 4, as it indexes kFields unchecked.
  QCheckBox* use(const char* side, int field) {
    return get<QCheckBox>((std::string(side) + "Use" + kFields[field]).c_str());
  }

  std::string m_dir;
};

TEST_F(IpFilesTest, TheConfigurationSdpDescribesEveryFlow) {
  makeFlows();
  // The send flow is completed here in the configuration's order, rtpmap then fmtp, and the last
  // newline is the one kAnc lacks.
  const std::string expected = kSession + kVideoReceive + kVideoSendHead + "a=rtpmap:101 raw/90000\n" +
                               "a=fmtp:101" + kFmtp + "a=sendonly\n" + kAudio + kAnc + "\n";
  EXPECT_EQ(stampless(saved("all.sdp")), expected);
  // configurationSdp() has to give the same text as the saved file, so saving adds and changes
  // nothing.
  EXPECT_EQ(stampless(m_dialog->configurationSdp().toStdString()), expected);
}

// SDP readers take a=ptime in milliseconds; the whole configuration takes the single
// flow's stored packet times, also when the audio flow was never on show.
TEST_F(IpFilesTest, PacketTimesAreStoredValuesInMilliseconds) {
  storeFlows();
  // clearStore() resets the transmit packet length but not the receive one, so the test keeps both
  // values and puts them back at its end. The checks between are EXPECT, which lets the restoring
  // lines run even after a failure.
  const QString receiveBefore = cfgValue("ReceiveAudPacketLength", false, 0);
  const QString transmitBefore = cfgValue("TransmitAudPacketLength", false, 0);
  // The reverse of what makeFlows() selects: receive 1000 and transmit 125, stored before the
  // dialog exists and with no packet time box touched.
  setCfgValue("ReceiveAudPacketLength", QStringLiteral("1000"), false, 0);
  setCfgValue("TransmitAudPacketLength", QStringLiteral("125"), false, 0);
  make(true);
  get<QCheckBox>("singleFlow")->setChecked(true);
  settle();
  const QString sdp = m_dialog->configurationSdp();
  // The newline belongs to the search text; without it "a=ptime:1" would also be found at the
  // start of an unconverted "a=ptime:1000". A text that is not found gives -1, which can never be
  // greater than the other index, so the check fails.
  const int receive = sdp.indexOf(QStringLiteral("a=ptime:1\n"));
  const int transmit = sdp.indexOf(QStringLiteral("a=ptime:0.125\n"));
  EXPECT_GT(receive, sdp.indexOf(QStringLiteral("RTP/AVP 96"))) << sdp.toStdString();
  EXPECT_GT(transmit, sdp.indexOf(QStringLiteral("RTP/AVP 97"))) << sdp.toStdString();
  EXPECT_FALSE(sdp.contains(QStringLiteral("a=ptime:125"))) << sdp.toStdString();
  EXPECT_FALSE(sdp.contains(QStringLiteral("a=ptime:1000"))) << sdp.toStdString();
  setCfgValue("ReceiveAudPacketLength", receiveBefore, false, 0);
  setCfgValue("TransmitAudPacketLength", transmitBefore, false, 0);
}

TEST_F(IpFilesTest, ElementSdpsEndAsTheirKindAsks) {
  makeFlows();
  // The element form of the two video flows. Receive loses its frame rate line; send has frame
  // rate, fmtp and rtpmap in this order and ends without a newline.
  const std::string video = kSession + kVideoReceive.substr(0, kVideoReceive.find("a=framerate")) +
                            "a=fmtp:100" + kFmtp + "a=recvonly\n" + kVideoSendHead +
                            "a=framerate:60000/1001\n" + "a=fmtp:101" + kFmtp + "a=rtpmap:101 raw/90000\n" +
                            "a=sendonly";
  EXPECT_EQ(stampless(saved("video.sdp", true)), video);
  get<QRadioButton>("audioButton")->setChecked(true);
  settle();
  // Audio ends with a newline, unlike video and ancillary data. The .txt name makes no difference
  // here, whereas save() picks its format by the suffix.
  EXPECT_EQ(stampless(saved("audio.txt", true)), kSession + kAudio) << "SDP whatever the name";
  get<QRadioButton>("ancButton")->setChecked(true);
  settle();
  EXPECT_EQ(stampless(saved("anc.sdp", true)), kSession + kAnc);

  // SMPTE-2022-6 has only the video flows.
  select("typeBox", QIPVideoConfig::kType2022_6);
  // The ancillary button is still the one chosen above, yet with this type the element SDP holds
  // the video flows.
  const QString sdp = m_dialog->elementSdp();
  EXPECT_TRUE(sdp.contains(QStringLiteral("m=video 5004 RTP/AVP 100\n")));
  EXPECT_TRUE(sdp.contains(QStringLiteral("m=video 5006 RTP/AVP 101\n")));
  EXPECT_FALSE(sdp.contains(QStringLiteral("smpte291")));

  // A cancelled dialog writes nothing.
  DialogScript script;
  // The script has no answer queued, so the file dialog is cancelled. The count is asserted before
  // at(0), which needs at least one request.
  m_dialog->saveElement();
  ASSERT_EQ(script.requests().size(), 1);
  EXPECT_EQ(script.requests().at(0).title, QStringLiteral("Save Current Element"));
}

TEST_F(IpFilesTest, OneFlowPerAudioChannel) {
  makeFlows();
  // Each channel n reads keys that end in its number, so the ports become 6001 to 6008 and replace
  // the single flow's 5008. The temporary byte array behind constData() lives until the end of the
  // whole call, which keeps the pointer valid for setCfgValue.
  for (int n = 1; n <= 8; ++n) {
    setCfgValue(QStringLiteral("ReceiveAudDestinationPort%1").arg(n).toLatin1().constData(),
                QString::number(6000 + n), false, 0);
    setCfgValue(QStringLiteral("TransmitAudPacketLength%1").arg(n).toLatin1().constData(),
                QStringLiteral("125"), false, 0);
  }
  // Unticking the box turns one flow of several channels into several flows of one channel. Eight
  // channels therefore give eight rtpmap lines per direction, each ending in "/1".
  get<QCheckBox>("singleFlow")->setChecked(false);
  select("audioChannelsBox", 8);
  const QString sdp = m_dialog->configurationSdp();
  EXPECT_EQ(sdp.count(QStringLiteral("a=rtpmap:96 L24/48000/1\n")), 8);
  EXPECT_EQ(sdp.count(QStringLiteral("a=rtpmap:97 L24/48000/1\n")), 8);
  const int first = sdp.indexOf(QStringLiteral("m=audio"));
  // Takes the first audio line from "m=audio" up to its newline: port 6001 shows that the flows
  // start at channel 1 and not at the key without a number.
  EXPECT_EQ(sdp.mid(first, sdp.indexOf(QLatin1Char('\n'), first) - first),
            QStringLiteral("m=audio 6001 RTP/AVP 96"));
  EXPECT_LT(sdp.indexOf(QStringLiteral("m=audio 6001")), sdp.indexOf(QStringLiteral("m=audio 6002")));
  // The 0.125 comes from the stored values of the numbered keys; the transmit box was set to 1000
  // by makeFlows(). Looking for the ptime and direction lines together counts only the send flows.
  EXPECT_EQ(sdp.count(QStringLiteral("a=ptime:0.125\na=sendonly\n")), 8);
}

TEST_F(IpFilesTest, ClockLinesFollowTheGrandmasterId) {
  struct Case {
    bool useId;
    unsigned clock;
    const char* id;
    const char* lines;
  };
  // The PTP clock writes the id and the domain, as in "...-E1-B0:127", while the internal clock
  // writes a localmac line without the domain. An empty id or an unticked box leaves out both
  // lines, the media clock too.
  const Case cases[] = {
      {true, QIPVideoConfig::kClockHardPTP, "08-00-11-FF-FE-21-E1-B0",
       "a=ts-refclk:ptp=IEEE1588-2008:08-00-11-FF-FE-21-E1-B0:127\na=mediaclk:direct=0\n"},
      {true, QIPVideoConfig::kClockInternal, "00:0C:29:AB:CD:EF",
       "a=ts-refclk:localmac=00:0C:29:AB:CD:EF\na=mediaclk:direct=0\n"},
      {true, QIPVideoConfig::kClockHardPTP, "", ""},
      {false, QIPVideoConfig::kClockHardPTP, "08-00-11-FF-FE-21-E1-B0", ""},
  };
  makeFlows();
  get<QRadioButton>("ancButton")->setChecked(true);
  for (const Case& c : cases) {
    get<QCheckBox>("useGmId")->setChecked(c.useId);
    select("clockSourceBox", c.clock);
    get<QLineEdit>("gmId")->setText(QString::fromLatin1(c.id));
    get<QLineEdit>("gmDomain")->setText(QStringLiteral("127"));
    const std::string sdp = m_dialog->elementSdp().toStdString();
    // The clock lines are searched together with their neighbours. For a case with no lines,
    // rtpmap and direction have to follow each other directly, so an unwanted clock line in
    // between fails the test.
    const std::string rx = std::string("a=rtpmap:98 smpte291/90000\n") + c.lines + "a=recvonly\n";
    const std::string tx = std::string("a=rtpmap:99 smpte291/90000\n") + c.lines + "a=sendonly";
    EXPECT_NE(sdp.find(rx), std::string::npos) << c.id << c.useId;
    EXPECT_NE(sdp.find(tx), std::string::npos) << c.id << c.useId;
  }
}

TEST_F(IpFilesTest, InterlacedFormatsLeaveTheFmtpValuesEmpty) {
  makeFlows();
  get<QComboBox>("formatBox")->setCurrentIndex(0);  // 1080i 59.94fps
  const QString sdp = m_dialog->configurationSdp();
  EXPECT_TRUE(sdp.contains(QStringLiteral("a=framerate:\n")));
  EXPECT_TRUE(sdp.contains(QStringLiteral("a=fmtp:100 width=; height=; TP=2110TPNL; exactframerate=; PM=")));
  // The three strings start with marks of their own, which tells values left untouched from values
  // set to empty. For the interlaced format all three stay, giving "whr"; for the 48fps format all
  // three are replaced.
  QString w = QStringLiteral("w"), h = QStringLiteral("h"), r = QStringLiteral("r");
  m_dialog->getSignalFormatValues(&w, &h, &r);
  EXPECT_EQ(w + h + r, QStringLiteral("whr"));
  select("formatBox", 0x26410030);  // 4K 48fps
  m_dialog->getSignalFormatValues(&w, &h, &r);
  EXPECT_EQ(w + QLatin1Char(' ') + h + QLatin1Char(' ') + r, QStringLiteral("4096 2160 48"));
}

TEST_F(IpFilesTest, TheSdpReaderStoresAddressesAndPorts) {
  make(true);
  // A value that the file must not touch: its first section is receive only, so the transmit
  // destination has to survive the load.
  setCfgValue("TransmitDestinationIp", QStringLiteral("239.9.9.9"), true, 0);
  loaded("in.sdp",
         "v=0\n"
         "o=- 1 0 IN IP4 192.168.5.5\n"
         "s=x\n"
         "t=0 0\n"
         "m=video 5004 RTP/AVP 100\n"
         "c=IN IP4 239.1.1.1/64\n"
         "a=source-filter: incl IN IP4 239.1.1.9 10.1.1.1\n"
         "a=recvonly\n"
         "m=audio 5 RTP/AVP 96\n"
         "c=IN IP4 239.2.2.2\n"
         "a=sendonly\n"
         "M=video 7000 RTP/AVP 98\n"
         "c=IN IP4 239.4.4.4\n"
         "m=video 5020 RTP/AVP 98\n"
         "c=IN IP4 239.3.3.3/32\n"
         "a=rtpmap:98 smpte291/90000\n");
  // The source filter after the connection line wins for the destination.
  EXPECT_EQ(cfgValue("ReceiveDestinationIp", true, 0), QStringLiteral("239.1.1.9"));
  EXPECT_EQ(cfgValue("ReceiveSourceIp", true, 0), QStringLiteral("10.1.1.1"));
  EXPECT_EQ(cfgValue("ReceiveDestinationPort", false, 0), QStringLiteral("5004"));
  EXPECT_EQ(cfgValue("TransmitDestinationIp", true, 0), QStringLiteral("239.9.9.9")) << "receive only";
  // The upper-case M line opens no section: its connection line belongs to the audio one.
  EXPECT_EQ(cfgValue("TransmitAudDestinationIp", true, 0), QStringLiteral("239.4.4.4"));
  EXPECT_EQ(cfgValue("TransmitAudRemotePort", false, 0), QStringLiteral("0")) << "one-character port";
  // The audio section is send only, which leaves the receive side as empty as clearStore() made
  // it.
  EXPECT_EQ(cfgValue("ReceiveAudDestinationIp", true, 0), QString());
  // No direction: both sides.
  EXPECT_EQ(cfgValue("ReceiveAncDestinationIp", true, 0), QStringLiteral("239.3.3.3"));
  EXPECT_EQ(cfgValue("TransmitAncDestinationIp", true, 0), QStringLiteral("239.3.3.3"));
  EXPECT_EQ(cfgValue("TransmitAncRemotePort", false, 0), QStringLiteral("5020"));
  // Interfaces start locked: the origin stores nothing.
  EXPECT_EQ(cfgValue("ReceiveInterface", true, 0), QString());
  EXPECT_EQ(cfgValue("TransmitAncInterface", true, 0), QString());
  // The ticks of the receive use boxes are kept, and shown after the refresh.
  EXPECT_EQ(cfgValue("ReceiveFlags", false, 0), QStringLiteral("14"));
  // 14 is 2+4+8, so bits 2 and 3 are set and bit 4, the interface, is not.
  EXPECT_TRUE(use("receive", 2)->isChecked());
  EXPECT_TRUE(use("receive", 3)->isChecked());
  EXPECT_FALSE(use("receive", 4)->isChecked());
}

TEST_F(IpFilesTest, TheOriginFillsUnlockedInterfaces) {
  make(true);
  // Both locks have to be off before the load, since a locked interface ignores what a file says.
  get<QCheckBox>("receiveLockInterface")->setChecked(false);
  get<QCheckBox>("transmitLockInterface")->setChecked(false);
  settle();
  // The second origin line has 999 as its first octet, which is no IPv4 address, so the first
  // line's value stays. The audio interface remains empty although both boxes are unlocked.
  loaded("origin.sdp", "v=0\no=- 1 0 IN IP4 192.168.9.9\no=- 1 0 IN IP4 999.1.1.1\n");
  EXPECT_EQ(cfgValue("ReceiveInterface", true, 0), QStringLiteral("192.168.9.9"));
  EXPECT_EQ(cfgValue("TransmitInterface", true, 0), QStringLiteral("192.168.9.9"));
  EXPECT_EQ(cfgValue("ReceiveAudInterface", true, 0), QString());
}

TEST_F(IpFilesTest, AConfigurationSdpReadsBackWithTheUseBoxesUnticked) {
  makeFlows();
  saved("all.sdp");
  // All five receive boxes are unticked, yet the addresses and ports below are expected back from
  // the file.
  for (int f = 0; f < 5; ++f) use("receive", f)->setChecked(false);
  for (const char* name : {"ReceiveDestinationIp", "TransmitIp", "ReceiveAncSourceIp"})
    setCfgValue(name, QStringLiteral("1.1.1.1"), true, 0);
  // Brings the overwritten values into the controls, so that neither the store nor the dialog
  // still holds the addresses that the file has to bring back.
  m_dialog->loadData();
  DialogScript script;
  script.acceptFile(QString::fromStdString(path("all.sdp")));
  m_dialog->load();
  EXPECT_EQ(cfgValue("ReceiveDestinationIp", true, 0), QStringLiteral("239.0.0.1"));
  EXPECT_EQ(cfgValue("ReceiveDestinationPort", false, 0), QStringLiteral("5004"));
  EXPECT_EQ(cfgValue("TransmitIp", true, 0), QStringLiteral("10.0.0.2"));
  EXPECT_EQ(cfgValue("ReceiveAncSourceIp", true, 0), QStringLiteral("10.0.2.1"));
  EXPECT_EQ(cfgValue("TransmitAudRemotePort", false, 0), QStringLiteral("5010"));
}

// ---------------------------------------------------------------------------------------
// IP configuration file

const char kGolden[] =
    "[QuorvelIpConfig]\n;Network Config file\nName=Pellorin\nVersion=1.0\n\n[channel0]\n"
    "UseCurrentIpSettings=1\nIpGrandMasterID=\xc3\xa9t\xc3\xa9\nSfpTopIPAddress=10.0.9.1\nSfpBottomIPAddress="
    "\n"
    "SfpSubnetMask=255.255.255.0\nSfpGateway=\nTransmitIp=10.0.0.2\nTransmitDestinationIp=239.0.0.2\n"
    "TransmitSourcePort=0\nTransmitRemotePort=5006\nTransmitInterface=192.168.0.2\nTransmitFlags=31\n"
    "TransmitAudIp=10.0.1.2\nTransmitAudDestinationIp=239.0.1.2\nTransmitAudSourcePort=0\n"
    "TransmitAudRemotePort=5010\nTransmitAudInterface=\nTransmitAudFlags=0\nTransmitAudPacketLength=1000\n"
    "TransmitAudChannels=8\nTransmitAncIp=10.0.2.2\nTransmitAncDestinationIp=239.0.2.2\n"
    "TransmitAncSourcePort=0\nTransmitAncRemotePort=5014\nTransmitAncInterface=\nTransmitAncFlags=0\n"
    "VideoType=1\nClockType=65536\nClockSettings=4294967295\nClockDomain=0\nReceiveSourceIp=10.0.0.1\n"
    "ReceiveDestinationIp=239.0.0.1\nReceiveSourcePort=0\nReceiveDestinationPort=5004\nReceiveInterface=\n"
    "ReceiveFlags=21\nReceiveAudSourceIp=10.0.1.1\nReceiveAudDestinationIp=239.0.1.1\nReceiveAudSourcePort="
    "0\n"
    "ReceiveAudDestinationPort=5008\nReceiveAudInterface=\nReceiveAudFlags=0\nReceiveAncSourceIp=10.0.2.1\n"
    "ReceiveAncDestinationIp=239.0.2.1\nReceiveAncSourcePort=0\nReceiveAncDestinationPort=5012\n"
    "ReceiveAncInterface=\nReceiveAncFlags=0\n\n";

// Stores just the values of kGolden that are neither zero nor empty; the other keys get theirs
// from clearStore() in SetUp(). The grandmaster id holds non-ASCII letters, which the file has to
// carry as UTF-8, and 4294967295 is the largest unsigned 32-bit number, too large for a signed
// int. ReceiveFlags 21 is 1+4+16.
void storeGolden() {
  storeFlows();
  setCfgValue("UseCurrentIpSettings", QStringLiteral("1"), false, 0);
  setCfgValue("IpGrandMasterID", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), true, 0);
  setCfgValue("SfpTopIPAddress", QStringLiteral("10.0.9.1"), true, 0);
  setCfgValue("SfpSubnetMask", QStringLiteral("255.255.255.0"), true, 0);
  setCfgValue("TransmitFlags", QStringLiteral("31"), false, 0);
  setCfgValue("TransmitAudPacketLength", QStringLiteral("1000"), false, 0);
  setCfgValue("TransmitAudChannels", QStringLiteral("8"), false, 0);
  setCfgValue("ClockType", QStringLiteral("65536"), false, 0);
  setCfgValue("ClockSettings", QStringLiteral("4294967295"), false, 0);
  setCfgValue("ReceiveFlags", QStringLiteral("21"), false, 0);
}

TEST_F(IpFilesTest, TheConfigurationFileRoundTrips) {
  // A stand-alone dialog would write its controls to the store on every change; the
  // channel-mode one leaves the store to the file.
  make(false);
  storeGolden();
  EXPECT_EQ(saved("net.ini"), std::string(kGolden));
  EXPECT_EQ(saved("net.SDP"), std::string(kGolden)) << "only a lower-case sdp suffix writes SDP";

  // Emptied between saving and loading, so every value in the second file must have come from the
  // first one.
  clearStore();
  loaded("net.ini", kGolden);
  std::string back = saved("back.ini");
  // Interfaces start locked, so the file's interface stays out of the store.
  std::string expected = kGolden;
  // find() has to succeed here, as replace() throws on npos. The key stays in the file with an
  // empty value, because saving writes keys whose value is empty.
  const std::string iface = "TransmitInterface=192.168.0.2\n";
  expected.replace(expected.find(iface), iface.size(), "TransmitInterface=\n");
  EXPECT_EQ(back, expected);
}

TEST_F(IpFilesTest, LoadingReadsSectionsAndKeysAsWritten) {
  struct Case {
    const char* what;
    const char* file;
    const char* name;
    bool text;
    int channel;
    const char* expected;
  };
  // Keys are matched without regard to case, and the first channel section goes to channel 0
  // whatever its number. With [channel1] followed by [channel0], the 11 lands in channel 0, then
  // reading stops and VideoType keeps its 77. J2kReceiveAudioNumber is read although kGolden, the
  // saved form, has no such key.
  const Case cases[] = {
      {"lower-case header", "[quorvelipconfig]\n[channel0]\nReceiveSourceIp=1.2.3.4\n", "ReceiveSourceIp",
       true, 0, "1.2.3.4"},
      {"header with text after it", "[QuorvelIpConfig] v2\r\n[channel0]\r\nreceivesourceip=1.2.3.5\r\n",
       "ReceiveSourceIp", true, 0, "1.2.3.5"},
      {"key before any section", "[QuorvelIpConfig]\nName=x\nReceiveSourceIp=9.9.9.9\n[channel3]\n",
       "ReceiveSourceIp", true, 0, "preset"},
      {"first section is channel 0", "[QuorvelIpConfig]\n[channel3]\nReceiveDestinationPort=5004\n",
       "ReceiveDestinationPort", false, 0, "5004"},
      {"a lower section stops",
       "[QuorvelIpConfig]\n[channel1]\nReceiveSourcePort=11\n[channel0]\nVideoType=8\n", "VideoType", false,
       0, "77"},
      {"...after the first one's values", "[QuorvelIpConfig]\n[channel1]\nReceiveSourcePort=11\n[channel0]\n",
       "ReceiveSourcePort", false, 0, "11"},
      {"channel12 is section 1", "[QuorvelIpConfig]\n[channel0]\n[channel12]\nVideoType=8\n", "VideoType",
       false, 1, "8"},
      {"not a number", "[QuorvelIpConfig]\n[channel0]\nReceiveDestinationPort=abc\n",
       "ReceiveDestinationPort", false, 0, "0"},
      {"empty number", "[QuorvelIpConfig]\n[channel0]\nReceiveDestinationPort=\n", "ReceiveDestinationPort",
       false, 0, "0"},
      {"spaces round a number", "[QuorvelIpConfig]\n[channel0]\nVideoType= 8 \n", "VideoType", false, 0, "8"},
      {"empty text", "[QuorvelIpConfig]\n[channel0]\nReceiveSourceIp=\n", "ReceiveSourceIp", true, 0, ""},
      {"second equals sign", "[QuorvelIpConfig]\n[channel0]\nTransmitIp=1.1.1.1=2.2.2.2\n", "TransmitIp",
       true, 0, "1.1.1.1"},
      {"locked interface", "[QuorvelIpConfig]\n[channel0]\nReceiveInterface=3.3.3.3\n", "ReceiveInterface",
       true, 0, "preset"},
      {"read-only key", "[QuorvelIpConfig]\n[channel0]\nj2kreceiveaudionumber=7\n", "J2kReceiveAudioNumber",
       false, 0, "7"},
  };
  make(false);
  for (const Case& c : cases) {
    clearStore();
    // Both channels get a value that differs from empty and from 0, so a key that was skipped can
    // be told from one that was stored as empty or as "0". Clearing first removes what the case
    // before left in other keys.
    for (int ch = 0; ch < 2; ++ch) {
      setCfgValue(c.name, c.text ? QStringLiteral("preset") : QStringLiteral("77"), c.text, ch);
    }
    loaded("case.ini", c.file);
    const QString want = QString::fromLatin1(c.expected) == QLatin1String("preset") && !c.text
                             ? QStringLiteral("77")
                             : QString::fromLatin1(c.expected);
    EXPECT_EQ(cfgValue(c.name, c.text, c.channel), want) << c.what;
  }
}

TEST_F(IpFilesTest, AFileOfNeitherFormatIsLogged) {
  make(false);
  setCfgValue("ReceiveDestinationIp", QStringLiteral("239.7.7.7"), true, 0);
  // The content is SDP, but the upper-case suffix keeps it from being read as such, and as a
  // configuration file it lacks the [QuorvelIpConfig] header. The stored address therefore stays.
  loaded("x.SDP", "v=0\nm=video 5004 RTP/AVP 100\nc=IN IP4 239.1.1.1\n");
  EXPECT_EQ(cfgValue("ReceiveDestinationIp", true, 0), QStringLiteral("239.7.7.7"));
  char log[1024] = {};
  ErrLogGetPath(log, sizeof log);
  EXPECT_NE(readFile(log).find("Not a valid config file"), std::string::npos);

  // A cancelled dialog and a missing file change nothing.
  DialogScript script;
  // The first load finds no answer and is cancelled; only then is the missing file queued for the
  // second one. Swapping the two lines would use up the answer at once and cancel the second load
  // instead.
  m_dialog->load();
  script.acceptFile(QString::fromStdString(path("missing.ini")));
  m_dialog->load();
  EXPECT_EQ(cfgValue("ReceiveDestinationIp", true, 0), QStringLiteral("239.7.7.7"));
}

}  // namespace
