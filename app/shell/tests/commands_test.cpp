#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <cstring>
#include <string>

#include "audiochannels.h"
#include "audiometerctrl.h"
#include "panelbuttons.h"
#include "channelopen.h"
#include "commands.h"
#include "controlbar.h"
#include "eventview.h"
#include "hwcmd.h"
#include "logwatch.h"
#include "mainwindow.h"
#include "ndiinfo.h"
#include "scopeconfig.h"
#include "settingsstore.h"
#include "shelltest.h"
#include "testsupport.h"

using namespace orlivex;
using test::DialogScript;
using test::loggedRecords;

namespace {

std::string dataText(const HWB_LOGENTRY& e, size_t offset = 0) {
  const char* text = reinterpret_cast<const char*>(e.sent.data) + offset;
  return std::string(text, strnlen(text, HWB_LOG_DATA - offset));
}

// A GetValue answer with text from byte 76 and the position and start fields.
void scriptTextAnswer(uint32_t valueId, const std::string& text, uint32_t position, uint32_t start) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION | HWB_F_START | HWB_F_TEXT;
  s.result = 1;
  s.position = position;
  s.start = start;
  std::strncpy(s.text, text.c_str(), sizeof s.text - 1);
  hwbTestScript(valueId, &s);
}

}  // namespace

TEST(LocalAddressTest, FirstIpv4BesidesTheLoopBack) {
  const QHostAddress v6("fe80::1"), loop("127.0.0.1"), ten("10.0.0.5"), other("192.168.1.2");
  struct Case {
    const char* name;
    QList<QHostAddress> all;
    QHostAddress expected;
  } cases[] = {
      {"IPv6 first is skipped", {v6, loop, ten, other}, ten},
      {"loop-back only", {loop, QHostAddress("::1")}, QHostAddress(QHostAddress::LocalHost)},
      {"nothing at all", {}, QHostAddress(QHostAddress::LocalHost)},
  };
  for (const Case& c : cases) EXPECT_EQ(localAddress(c.all), c.expected) << c.name;
  EXPECT_TRUE(isLocalAddress(loop));
  EXPECT_FALSE(isLocalAddress(ten));
}

TEST(WebPortTest, FollowsTheServersPort) {
  const uint32_t p80 = 80, p8080 = 8080, p999 = 999;
  struct Case {
    const uint32_t* configured;
    bool privileged;
    int port;
  } cases[] = {
      {nullptr, false, 1080}, {&p80, false, 1080}, {&p8080, false, 8080},
      {&p999, false, 1999},   {nullptr, true, 80}, {&p999, true, 999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(commands::webPort(c.configured, c.privileged), c.port)
        << (c.configured ? *c.configured : 0) << " privileged " << c.privileged;
}

class ToolPlacementTest : public test::QtTest {};

TEST_F(ToolPlacementTest, AWindowOffEveryScreenMovesToTheLastScreensCentre) {
  const QRect screen = QGuiApplication::screens().last()->geometry();
  QWidget tool;
  tool.resize(50, 40);
  tool.move(screen.left() + 10, screen.top() + 20);
  EXPECT_EQ(CheckIsWithinDesktop(&tool), 0);
  EXPECT_EQ(tool.pos(), QPoint(screen.left() + 10, screen.top() + 20));
  tool.move(screen.right() + 5000, screen.bottom() + 5000);
  CheckIsWithinDesktop(&tool);
  EXPECT_EQ(tool.pos(), QPoint((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2));
}

class CommandsTest : public test::MainWindowTestBase {};

TEST_F(CommandsTest, ToolWindowsEventLogAndWebPage) {
  MainWindow& w = build();

  // Audio routing: shown, then hidden.
  w.onARoute();
  EXPECT_TRUE(w.audioRouting()->isVisible());
  w.onARoute();
  EXPECT_FALSE(w.audioRouting()->isVisible());

  // The layout window: a second command leaves an open one where it is.
  w.onConfig();
  ASSERT_TRUE(w.scopeConfig()->isVisible());
  w.scopeConfig()->move(40, 30);
  const QPoint at = w.scopeConfig()->pos();
  w.onConfig();
  EXPECT_EQ(w.scopeConfig()->pos(), at);

  // Area selection: cleared again while no picture tile takes it.
  QImageToggle* area = qobject_cast<QControlBar*>(w.controlBar()->widget())->areaSelectToggle();
  w.showVector(0, 0);
  area->setToggled(true);
  w.onInnerScale();
  EXPECT_FALSE(area->toggled());

  // Event log: the layer's current file opens at once.
  const std::string dir = test::makeTempDir("events");
  const std::string csv = dir + "/events.csv";
  ASSERT_TRUE(test::writeFile(csv, "a,b\n"));
  scriptTextAnswer(10100, csv, 0, 1);
  w.onEvents();
  EXPECT_NE(w.eventView(), nullptr);
  EXPECT_TRUE(m_dialogs.requests(DialogScript::Request::File).isEmpty());

  // Without one the dialog asks; its folder is kept; a cancel leaves no view.
  scriptTextAnswer(10100, "", 0, 1);
  m_dialogs.acceptFile(QString::fromStdString(csv));
  w.onEvents();
  ASSERT_NE(w.eventView(), nullptr);
  const auto files = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].title, "Load Events...");
  EXPECT_EQ(QSettingsOrlivex().value("csvpath").toString(), QFileInfo(QString::fromStdString(dir)).absoluteFilePath());
  w.onEvents();
  EXPECT_EQ(w.eventView(), nullptr);

  // The web page: this machine's address and the server's port.
  w.onWebOrlivex();
  const auto urls = m_dialogs.requests(DialogScript::Request::Url);
  ASSERT_EQ(urls.size(), 1);
  const QUrl url(urls[0].text);
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.host(), localAddress().toString());
  EXPECT_EQ(url.port(), commands::webPort());
}

TEST_F(CommandsTest, CapturesAndStills) {
  const std::string home = test::makeTempDir("home");
  test::ScopedEnv homeEnv("HOME", home);
  MainWindow& w = build();
  const std::string folder = home + "/Pictures/Orlivex/";

  struct Case {
    int size;
    const char* kind;
    const char* ext;
  } cases[] = {{100, "JPG", ".jpg"}, {101, "v210", ".v210"}, {1000, "v210", ".v210"}};
  for (const Case& c : cases) {
    hwbTestLogClear();
    w.snapShot(c.size);
    const auto sent = loggedRecords(ctGetValue, 64013);
    ASSERT_EQ(sent.size(), 1u) << c.size;
    EXPECT_EQ(sent[0].sent.flags, 0x12040u);
    EXPECT_EQ(sent[0].sent.position, static_cast<uint32_t>(c.size));
    EXPECT_EQ(sent[0].sent.start, 0xFFFFFFFFu);
    EXPECT_EQ(dataText(sent[0]), c.kind);
    const std::string path = dataText(sent[0], 9);
    EXPECT_EQ(path.rfind(folder + "Input_", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - std::strlen(c.ext)), c.ext);
  }
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());

  // An uncompressed still: its UTF-8 path, then the frame freeze.
  const QString still = QString::fromUtf8("/tmp/stills/Bild-\xC3\xA4\xE2\x82\xAC.v210");
  m_dialogs.acceptFile(still);
  hwbTestLogClear();
  w.LoadFrame();
  const auto load = loggedRecords(ctSetValue, 64013);
  ASSERT_EQ(load.size(), 1u);
  const QByteArray utf8 = still.toUtf8();
  EXPECT_EQ(std::memcmp(load[0].sent.data, utf8.constData(), static_cast<size_t>(utf8.size() + 1)), 0);
  const auto freeze = loggedRecords(ctSetValue, 300);
  ASSERT_FALSE(freeze.empty());
  EXPECT_EQ(freeze.back().sent.flags, 0x10140u);
  EXPECT_EQ(freeze.back().sent.position, 3u);
  EXPECT_EQ(freeze.back().sent.start, 3u);
  EXPECT_GT(freeze.back().seq, load[0].seq);
  const auto requests = m_dialogs.requests(DialogScript::Request::File);
  EXPECT_EQ(requests.last().title, "Select Image File");
  EXPECT_EQ(requests.last().directory, QString::fromStdString(folder));

  // A JPEG still: the freeze first, then the path.
  m_dialogs.acceptFile("/tmp/a.jpg");
  hwbTestLogClear();
  w.LoadFrameJpg();
  const auto jpgFreeze = loggedRecords(ctSetValue, 300);
  const auto jpgLoad = loggedRecords(ctSetValue, 64013);
  ASSERT_EQ(jpgFreeze.size(), 1u);
  ASSERT_EQ(jpgLoad.size(), 1u);
  EXPECT_EQ(jpgFreeze[0].sent.flags, 0x12040u);
  EXPECT_EQ(jpgFreeze[0].sent.position, 0xFFFFFFFFu);
  EXPECT_LT(jpgFreeze[0].seq, jpgLoad[0].seq);
  auto* meters = qobject_cast<QAudioMeterCtrl*>(w.audioMeters()->widget());
  ASSERT_NE(meters, nullptr);
  EXPECT_TRUE(meters->freezeButton()->selected());
  EXPECT_EQ(meters->freezeType(), 3);
  EXPECT_EQ(dataText(jpgLoad[0]), "/tmp/a.jpg");

  // A cancelled dialog and a path beyond the record send nothing.
  test::LogWatch log;
  m_dialogs.acceptFile(QString("/tmp/") + QString(5000, 'x') + ".v210");
  hwbTestLogClear();
  w.LoadFrame();  // the over-long path
  w.LoadFrameJpg();  // cancelled
  EXPECT_TRUE(loggedRecords(ctSetValue, 64013).empty());
  EXPECT_TRUE(loggedRecords(ctSetValue, 300).empty());
  EXPECT_EQ(log.count("ERROR"), 1u);
}

TEST_F(CommandsTest, SetupWindowAndNetworkSource) {
  g_ndiStrings.clear();
  MainWindow& w = build();
  // The user types a source in the chooser.
  auto typeSource = [this](const QString& text) {
    m_dialogs.answerExec([text](QDialog* d) {
      d->findChild<QComboBox*>()->setEditText(text);
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "OK") b->click();
      return d->result();
    });
  };

  // After the setup window: the meters take the stored channel count, and the caption
  // type goes out (0 as 1 without the end flag).
  QSettingsOrlivex().setValue("Settings/AudioChannels", 16);
  for (int cc : {0, 3}) {
    QSettingsOrlivex().setValue("Settings/ccType", cc);
    hwbTestLogClear();
    m_dialogs.answerExec(0);
    w.showSetup();
    const auto caption = loggedRecords(ctSetValue, 31);
    ASSERT_EQ(caption.size(), 1u) << cc;
    EXPECT_EQ(caption[0].sent.flags, 0x440u);
    EXPECT_EQ(caption[0].sent.position, cc == 0 ? 1u : 3u);
    EXPECT_EQ(caption[0].sent.end, cc == 0 ? 0u : 1u);
  }
  EXPECT_EQ(qobject_cast<QAudioMeterCtrl*>(w.audioMeters()->widget())->channelCount(), 16);

  hwbTestLogClear();
  hwbTestCallClear();
  typeSource("srt://one");
  w.onIpSetup();
  EXPECT_FALSE(test::loggedCalls(HWB_CALL_OPEN).empty());  // the channel re-opened
  EXPECT_EQ(QSettingsOrlivex().value("net_source").toStringList(), QStringList{"srt://one"});
  EXPECT_EQ(QSettingsOrlivex().value("NetworkAddress").toString(), "srt://one");
  EXPECT_EQ(gqstrNetworkAddress, "srt://one");
  ASSERT_EQ(loggedRecords(ctSetValue, 800).size(), 1u);
  EXPECT_FALSE(w.skipNextSetup());

  // An NDI source from another board switches to "NDI In"; the setup window the switch
  // asks for is skipped once.
  ASSERT_NE(gdwBoard, AVBOARD_NETWORK);
  typeSource("ndi://x");
  w.onIpSetup();
  EXPECT_EQ(gdwBoard, AVBOARD_NETWORK);
  EXPECT_TRUE(w.skipNextSetup());
  const int execs = m_dialogs.requests(DialogScript::Request::Exec).size();
  w.showSetup();
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Exec).size(), execs);
  EXPECT_FALSE(w.skipNextSetup());

  // With "NDI In" already current nothing is skipped.
  typeSource("ndi://y");
  w.onIpSetup();
  EXPECT_FALSE(w.skipNextSetup());
}
