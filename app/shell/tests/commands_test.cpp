/*
 * Runs the main window's commands and checks what they cause: records in the hardware test log,
 * requests to scripted dialogs, stored settings and visible windows. The fixtures build a
 * MainWindow with build(), then call a command directly or through its button or menu entry. Where
 * records are checked, the log is emptied just before the command, so that what it then holds
 * belongs to that command. Dialog answers are queued before the command that needs them, while
 * dialog requests pile up over a whole test, so a later check has to count from an earlier size.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cstring>
#include <functional>
#include <string>

#include "audiochannels.h"
#include "audiometerctrl.h"
#include "panelbuttons.h"
#include "channelopen.h"
#include "commands.h"
#include "controlbar.h"
#include "eventview.h"
#include "glvideo.h"
#include "glvideocontainer.h"
#include "hwcmd.h"
#include "logwatch.h"
#include "mainwindow.h"
#include "ndiinfo.h"
#include "scopeconfig.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "shaderconfig.h"
#include "splash.h"
#include "shelltest.h"
#include "testsupport.h"

using namespace orlivex;
using test::DialogScript;
using test::loggedRecords;

namespace {

// The length is bounded by what remains of the data field, so a text without a terminator is not
// read past its end. The offset must not exceed HWB_LOG_DATA, or the unsigned subtraction wraps.
std::string dataText(const HWB_LOGENTRY& e, size_t offset = 0) {
  const char* text = reinterpret_cast<const char*>(e.sent.data) + offset;
  return std::string(text, strnlen(text, HWB_LOG_DATA - offset));
}

// A GetValue answer with text from byte 76 and the position and start fields.
void scriptTextAnswer(uint32_t valueId, const std::string& text, uint32_t position, uint32_t start) {
  HWB_SCRIPT s;
  // Clearing the whole record also ends the text: strncpy below copies at most one byte less than
  // the field holds, so the last byte stays 0 and a longer text is cut.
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
    // Null means that no port is configured and gives the same result as 80. Without privilege a
    // port below 1024 is moved up by 1000 (80 to 1080, 999 to 1999) while 8080 stays; with
    // privilege 999 is used as it is.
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
  // The window's top left corner, not its middle, lands on the centre. QRect::right() is left +
  // width - 1, so a screen 800 wide at 0 gives (0 + 799) / 2 = 399; computing from the width would
  // give 400.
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
  // Moved away from where the command first put it; otherwise a second command that placed the
  // window again would go unnoticed.
  w.scopeConfig()->move(40, 30);
  const QPoint at = w.scopeConfig()->pos();
  w.onConfig();
  EXPECT_EQ(w.scopeConfig()->pos(), at);

  // Area selection: cleared again while no tile takes it (this view has no tile part).
  QImageToggle* area = qobject_cast<QControlBar*>(w.controlBar()->widget())->areaSelectToggle();
  w.showVector(0, 0);
  // onInnerScale goes by the state of the toggle, so the toggle has to be set before the command
  // is called.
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
  // The accepted name serves one dialog. The second onEvents below finds no answer left, which
  // counts as a cancel.
  m_dialogs.acceptFile(QString::fromStdString(csv));
  w.onEvents();
  ASSERT_NE(w.eventView(), nullptr);
  const auto files = m_dialogs.requests(DialogScript::Request::File);
  // Exactly one request: the first onEvents had its file from the layer and added none.
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].title, "Load Events...");
  EXPECT_EQ(QSettingsOrlivex().value("csvpath").toString(), QFileInfo(QString::fromStdString(dir)).absoluteFilePath());
  w.onEvents();
  // The cancel also takes away the view that the command before had opened, so eventView() may
  // turn null after any onEvents.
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
  // HOME is set before the window is built, so that the capture folder falls inside the temporary
  // directory and not in the user's own Pictures.
  test::ScopedEnv homeEnv("HOME", home);
  MainWindow& w = build();
  const std::string folder = home + "/Pictures/Orlivex/";

  // The size also picks the format: 100 still gives a JPEG, 101 and 1000 give v210.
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
    // The data holds two terminated texts, the kind at byte 0 and the path at byte 9. The path's
    // place is fixed: it does not move up when the kind is the shorter "JPG".
    const std::string path = dataText(sent[0], 9);
    // rfind with position 0 looks at the start only, so 0 means that the path begins with this
    // prefix; the part between the prefix and the extension is left open.
    EXPECT_EQ(path.rfind(folder + "Input_", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - std::strlen(c.ext)), c.ext);
  }
  // Nothing in the test creates this folder, so the capture command has to do it.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());

  // A Pictures folder that leaves no room for the capture's name: nothing goes out.
  {
    // HOME is 5 + YM_MAX_PATH - 30 characters long. "/Pictures/Orlivex/" adds 18 and "Input_" 6,
    // which makes YM_MAX_PATH - 1, so there is no room for the rest of the name, its extension and
    // the terminator.
    test::ScopedEnv longHome("HOME", "/tmp/" + std::string(YM_MAX_PATH - 30, 'h'));
    test::LogWatch log;
    hwbTestLogClear();
    w.snapShot(100);
    EXPECT_TRUE(loggedRecords(ctGetValue, 64013).empty());
    EXPECT_EQ(log.count("ERROR"), 1u);
  }

  // An uncompressed still: its UTF-8 path, then the frame freeze.
  const QString still = QString::fromUtf8("/tmp/stills/Bild-\xC3\xA4\xE2\x82\xAC.v210");
  m_dialogs.acceptFile(still);
  hwbTestLogClear();
  w.LoadFrame();
  const auto load = loggedRecords(ctSetValue, 64013);
  ASSERT_EQ(load.size(), 1u);
  const QByteArray utf8 = still.toUtf8();
  // One byte more than the text is compared, so the terminator has to be in the record too.
  EXPECT_EQ(std::memcmp(load[0].sent.data, utf8.constData(), static_cast<size_t>(utf8.size() + 1)), 0);
  const auto freeze = loggedRecords(ctSetValue, 300);
  ASSERT_FALSE(freeze.empty());
  EXPECT_EQ(freeze.back().sent.flags, 0x10140u);
  EXPECT_EQ(freeze.back().sent.position, 3u);
  EXPECT_EQ(freeze.back().sent.start, 3u);
  // The two lists are filtered by command, so only the sequence numbers tell which record went out
  // first: here the path before the freeze, for the JPEG below the other way round.
  EXPECT_GT(freeze.back().seq, load[0].seq);
  const auto requests = m_dialogs.requests(DialogScript::Request::File);
  EXPECT_EQ(requests.last().title, "Select Image File");
  // The dialog starts in the folder under the first HOME, so the over-long one no longer applies
  // after its block.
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
  // The freeze has to show in the meters' panel as well, in the button and in the type, so that
  // the panel agrees with what was sent to the hardware.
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
  // LoadFrame freezes only after its path went out, so a path that cannot be sent must not leave
  // the picture frozen either.
  EXPECT_TRUE(loggedRecords(ctSetValue, 300).empty());
  // One error for two commands: the over-long path is reported, the cancelled dialog is not.
  EXPECT_EQ(log.count("ERROR"), 1u);
}

TEST_F(CommandsTest, SetupWindowAndNetworkSource) {
  // This list is global and decides whether a source counts as typed or as found, so the test has
  // to start with it empty.
  g_ndiStrings.clear();
  MainWindow& w = build();
  // The user types a source in the chooser.
  auto typeSource = [this](const QString& text) {
    // The function runs later, inside the dialog's exec and after typeSource has returned, so it
    // holds its own copy of the text. Clicking OK lets the dialog's own code accept the source,
    // and result() passes that outcome on to the command.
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
    // The dialog returns 0, the value of QDialog::Rejected, and the stored settings are applied
    // all the same.
    m_dialogs.answerExec(0);
    w.showSetup();
    const auto caption = loggedRecords(ctSetValue, 31);
    ASSERT_EQ(caption.size(), 1u) << cc;
    // The flags are equal in both rounds; only position and end tell them apart: a stored 0 sends
    // 1 and 0, a stored 3 sends 3 and 1.
    EXPECT_EQ(caption[0].sent.flags, 0x440u);
    EXPECT_EQ(caption[0].sent.position, cc == 0 ? 1u : 3u);
    EXPECT_EQ(caption[0].sent.end, cc == 0 ? 0u : 1u);
  }
  EXPECT_EQ(qobject_cast<QAudioMeterCtrl*>(w.audioMeters()->widget())->channelCount(), 16);

  hwbTestLogClear();
  // Calls into the layer are logged apart from the records, so both logs are emptied before the
  // command.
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
  // The skipped call uses the flag up, so it holds back one setup window and no more.
  EXPECT_FALSE(w.skipNextSetup());

  // With "NDI In" already current nothing is skipped.
  typeSource("ndi://y");
  w.onIpSetup();
  EXPECT_FALSE(w.skipNextSetup());

  // A source the network found is taken but not added to the typed ones.
  const QStringList typed = QSettingsOrlivex().value("net_source").toStringList();
  ASSERT_EQ(typed.first(), "ndi://y");
  g_ndiStrings = QStringList{"ndi://found"};
  typeSource("ndi://found");
  w.onIpSetup();
  // Emptied again because the global outlives this test, and a name left in it would count as
  // found in later ones.
  g_ndiStrings.clear();
  EXPECT_EQ(QSettingsOrlivex().value("net_source").toStringList(), typed);
  EXPECT_EQ(QSettingsOrlivex().value("NetworkAddress").toString(), "ndi://found");
  EXPECT_EQ(gqstrNetworkAddress, "ndi://found");
}

// The picture tiles the program installs at start; the shell's other tests go without.
class AreaSelectionTest : public test::MainWindowTestBase {
 protected:
  // The parts are shared by the whole program, so they are copied before the tiles are installed.
  // The window is built only in the test body, when the tiles are already in place.
  void SetUp() override {
    MainWindowTestBase::SetUp();
    m_saved = scope::scopeViewParts();
    tiles::installPictureTiles();
  }
  // The base class takes its own state down first; only then do the parts go back to what the
  // other tests expect.
  void TearDown() override {
    MainWindowTestBase::TearDown();
    scope::scopeViewParts() = m_saved;
  }
  scope::ScopeViewParts m_saved;
};

TEST_F(AreaSelectionTest, APictureTileTakesItUntilTheToggleGoesOff) {
  MainWindow& w = build();
  QImageToggle* area = qobject_cast<QControlBar*>(w.controlBar()->widget())->areaSelectToggle();
  auto* view = qobject_cast<QScopeView*>(w.scopeView()->widget());
  ASSERT_NE(view, nullptr);
  auto* container = dynamic_cast<GLVideoContainer*>(view->tiles());
  ASSERT_NE(container, nullptr);
  GLVideo* first = container->tile(0);

  w.showPicture(0, 0);
  area->setToggled(true);
  w.onInnerScale();
  EXPECT_TRUE(area->toggled());
  EXPECT_TRUE(first->innerZoomMode());
  // The same command starts and ends the selection, so the toggle is switched off first and the
  // command called again to carry it out.
  area->setToggled(false);
  w.onInnerScale();
  EXPECT_FALSE(first->innerZoomMode());
}

// The splash of the information command holds for no time here.
class ToolWindowsTest : public test::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    setSplashHold(0);
  }
  // The hold is not part of the window and outlives the fixture, so it is set to 1200 again for
  // the tests that follow.
  void TearDown() override {
    MainWindowTestBase::TearDown();
    setSplashHold(1200);
  }
};

TEST_F(ToolWindowsTest, ToolWindowsOpenOnTheDesktopAndTheSplashIsReplaced) {
  MainWindow& w = build();
  const QRect screen = QGuiApplication::screens().last()->geometry();
  const QPoint centre((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2);
  const struct {
    const char* name;
    QWidget* tool;
    void (MainWindow::*command)();
  } cases[] = {
      {"scope layout", w.scopeConfig(), &MainWindow::onConfig},
      {"display mode", w.shaderConfig(), &MainWindow::onShowShaders},
      {"audio routing", w.audioRouting(), &MainWindow::onARoute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.tool, nullptr);
    // Each window is put off the desktop before its command, so the command must both show it and
    // bring it back.
    c.tool->move(screen.right() + 5000, screen.bottom() + 5000);
    (w.*c.command)();
    EXPECT_TRUE(c.tool->isVisible());
    EXPECT_EQ(c.tool->pos(), centre);
  }

  // The information splash: a new frame each time, the last one deleted.
  w.onAbout();
  // A QPointer turns null when its object is deleted. Comparing addresses would prove nothing,
  // since the new frame may get the memory of the old one.
  QPointer<QSplashFrame> first = dynamic_cast<QSplashFrame*>(w.aboutSplash());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  w.onAbout();
  // The old frame must be gone as soon as the command returns; the test does not run the event
  // loop to let a deferred delete happen.
  EXPECT_TRUE(first.isNull());
  auto* second = dynamic_cast<QSplashFrame*>(w.aboutSplash());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
}

namespace {

// Searches depth first: an entry is compared before its own submenu is entered, and the first
// match wins. The whole text must be equal, so "Save Frame" does not find "Save Frame (JPG)".
// Answers null when nothing matches.
QAction* findAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = findAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

}  // namespace

TEST_F(ToolWindowsTest, EveryButtonAndMenuEntryReachesItsCommand) {
  const std::string home = test::makeTempDir("home");
  test::ScopedEnv homeEnv("HOME", home);
  // An empty path for the current event file makes the Event Log button ask for one, which is what
  // its row in the table looks for.
  scriptTextAnswer(10100, "", 0, 1);
  MainWindow& w = build();
  auto* bar = qobject_cast<QControlBar*>(w.controlBar()->widget());
  ASSERT_NE(bar, nullptr);
  auto* view = qobject_cast<QScopeView*>(w.scopeView()->widget());
  ASSERT_NE(view, nullptr);
  // The menu comes without a parent, so the caller has to delete it.
  std::unique_ptr<QMenu> captureMenu(bar->buildCaptureMenu());
  // The Info row only checks that a splash exists, which proves something only if there is none
  // beforehand.
  ASSERT_EQ(w.aboutSplash(), nullptr);

  using Requests = QList<DialogScript::Request>;
  // Holds only if the trigger made exactly one request; a null title accepts any title.
  auto asks = [](DialogScript::Request::Kind kind, const char* title) {
    return [kind, title](const Requests& made) {
      return made.size() == 1 && made[0].kind == kind && (!title || made[0].title == title);
    };
  };
  auto shows = [](QWidget* tool) { return [tool](const Requests&) { return tool->isVisible(); }; };
  // A capture must open no dialog and send exactly one record, so a second connection to the same
  // command would show here.
  auto captures = [](uint32_t size) {
    return [size](const Requests& made) {
      const auto sent = loggedRecords(ctGetValue, 64013);
      return made.isEmpty() && sent.size() == 1 && sent[0].sent.position == size;
    };
  };
  // Does nothing when no button has this tip; the row then fails because its command is not
  // reached.
  auto button = [bar](const char* tip) {
    return [bar, tip] {
      for (QImageButton* b : bar->findChildren<QImageButton*>())
        if (b->toolTip() == tip) b->click();
    };
  };
  auto entry = [](QMenu* menu, const char* text) {
    return [menu, text] {
      QAction* a = findAction(menu, text);
      // ASSERT leaves only this lambda, not the test, so the row still runs its check and the rows
      // after it follow.
      ASSERT_NE(a, nullptr);
      EXPECT_TRUE(a->isEnabled());
      a->trigger();
    };
  };
  using Kind = DialogScript::Request::Kind;
  const struct {
    const char* name;
    std::function<void()> trigger;
    std::function<bool(const Requests&)> reached;
  } cases[] = {
      {"toolbar Scope Setup", button("Scope Setup"), shows(w.scopeConfig())},
      {"toolbar System Configuration", button("System Configuration"), asks(Kind::Exec, nullptr)},
      {"toolbar IP Setup", button("IP Setup"), asks(Kind::Exec, nullptr)},
      {"toolbar Display Mode", button("Display Mode"), shows(w.shaderConfig())},
      {"toolbar Web Page Access", button("Web Page Access"), asks(Kind::Url, nullptr)},
      {"toolbar Event Log", button("Event Log"), asks(Kind::File, "Load Events...")},
      {"toolbar Audio Routing", button("Audio Routing"), shows(w.audioRouting())},
      {"toolbar Info", button("Info"), [&w](const Requests&) { return w.aboutSplash() != nullptr; }},
      {"capture Capture Display", entry(captureMenu.get(), "Capture Display"), asks(Kind::File, "Screen Shot File")},
      {"capture Capture Frame (JPG)", entry(captureMenu.get(), "Capture Frame (JPG)"), captures(80)},
      {"capture Save Frame", entry(captureMenu.get(), "Save Frame"), captures(101)},
      {"capture Load Frame", entry(captureMenu.get(), "Load Frame"), asks(Kind::File, "Select Image File")},
      {"capture Save Preset", entry(captureMenu.get(), "Save Preset"), asks(Kind::File, "Save Preset")},
      {"capture Load Preset", entry(captureMenu.get(), "Load Preset"), asks(Kind::File, "Load Preset")},
      {"menu Display", entry(view->menu(), "Display"), asks(Kind::File, "Screen Shot File")},
      {"menu Save Frame (JPG)", entry(view->menu(), "Save Frame (JPG)"), captures(80)},
      {"menu Save Frame", entry(view->menu(), "Save Frame"), captures(101)},
      {"menu Load Frame", entry(view->menu(), "Load Frame"), asks(Kind::File, "Select Image File")},
      {"menu Scope Layout", entry(view->menu(), "Scope Layout"), shows(w.scopeConfig())},
      {"menu Settings", entry(view->menu(), "Settings"), asks(Kind::Exec, nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows show the same window, "Scope Setup" and "Scope Layout". Left visible by the first,
    // it would let the second pass without its command.
    for (QWidget* tool : std::initializer_list<QWidget*>{w.scopeConfig(), w.shaderConfig(), w.audioRouting()})
      tool->hide();
    hwbTestLogClear();
    // Requests are kept from row to row, so only those made after this point are handed to the
    // check.
    const int before = m_dialogs.requests().size();
    c.trigger();
    EXPECT_TRUE(c.reached(m_dialogs.requests().mid(before)));
  }

  // The area select toggle: turned on by the press, cleared by the command since no
  // tile takes the selection.
  QImageToggle* area = bar->areaSelectToggle();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so both the switching on and the clearing by the command
  // have happened by the next line.
  QCoreApplication::sendEvent(area, &press);
  EXPECT_FALSE(area->toggled());

  // Quit: the encode format read at the start goes back to the layer before the close.
  hwbTestLogClear();
  entry(view->menu(), "Quit")();
  const auto restore = loggedRecords(ctSetValue, 727);
  ASSERT_EQ(restore.size(), 1u);
  EXPECT_EQ(restore[0].sent.flags, 0x10040u);
  EXPECT_EQ(restore[0].sent.position, static_cast<uint32_t>(w.videoEncodeFormat()));
  EXPECT_TRUE(w.isClosing());
  const auto records = loggedRecords();
  ASSERT_FALSE(records.empty());
  // The restore has to be the very first record after the Quit entry, not merely one of those sent
  // while closing.
  EXPECT_EQ(records.front().sent.cmdalt, 727u);
}
