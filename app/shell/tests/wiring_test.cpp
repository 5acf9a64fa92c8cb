// The main window with its configuration windows: what reaches the tiles and the
// channel when the user works in the layout editor, the setup window, the routing
// window and the shader window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "audiochannels.h"
#include "channelopen.h"
#include "controlgroup.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "ndiinfo.h"
#include "orlivexwidgets.h"
#include "scopeconfig.h"
#include "scopewidget.h"
#include "settingsstore.h"
#include "setupwindow.h"
#include "shaderconfig.h"
#include "shelltest.h"
#include "testsupport.h"
#include "ymcfg.h"

using namespace orlivex;
using test::DialogScript;
using test::loggedCalls;
using test::loggedRecords;

namespace {

std::vector<std::string>* g_messages = nullptr;
QtMessageHandler g_previous = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_messages) g_messages->push_back(text.toStdString());
  if (g_previous) g_previous(type, context, text);
}

// Runs events until `done` holds or about twenty seconds have passed.
bool runEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

uint32_t configWord(const char* name) {
  uint32_t v = 0xBAD;
  ymCFGValueDword(-1, "QEL\\Advanced\\HwBoard", name, &v, 0);
  return v;
}

class WiringTest : public test::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    m_board = gdwBoard;
    gdwBoard = AVBOARD_AUTO;
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    gdwBoard = m_board;
  }
  int execs() { return m_dialogs.requests(DialogScript::Request::Exec).size(); }

  uint32_t m_board = 0;
};

// One window for all of these: each main window takes long to build under the sanitizers.
TEST_F(WiringTest, ConfigurationWindowsReachTheTilesAndTheChannel) {
  // Start-up: the real windows, and no connection warning on the way.
  std::vector<std::string> messages;
  g_messages = &messages;
  g_previous = qInstallMessageHandler(keepMessage);
  MainWindow& w = build();
  qInstallMessageHandler(g_previous);
  g_messages = nullptr;
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find("QObject::connect"), std::string::npos) << m;
    EXPECT_EQ(m.find("QObject::disconnect"), std::string::npos) << m;
  }
  ASSERT_NE(g_dChanInt, nullptr);
  QAudioChannelsWidget* routing = w.audioRouting();
  ASSERT_NE(routing, nullptr);
  EXPECT_EQ(routing->windowTitle(), "Audio Routing");
  EXPECT_EQ(routing->sceneList()->topLevelItemCount(), 10);
  EXPECT_TRUE(routing->isWindow());
  QShaderConfig* shaders = w.shaderConfig();
  ASSERT_NE(shaders, nullptr);

  // The layout editor: a type button switches the tile on screen.
  QScopeConfig* editor = w.scopeConfig();
  QControlGroup* controls = editor->controlGroup();
  editor->onDisplay4();
  ASSERT_EQ(w.displayCount(), 4);
  int slot = -1;
  editor->scopeParams(1, 0, &slot);
  ASSERT_GE(slot, 0);
  editor->onScopeClicked(1, 0);
  controls->typeButton(QControlGroup::Vector)->click();
  EXPECT_EQ(editor->scopeValue("type", 1, 0).toInt(), int(QControlGroup::Vector));
  EXPECT_EQ(w.drawType(slot), 2u);

  // Unchecking "Graticule" stores it for the tile and changes that display's word.
  QCheckBox* graticule = controls->box(QControlGroup::BoxGraticule);
  graticule->setChecked(true);
  hwbTestLogClear();
  graticule->setChecked(false);
  EXPECT_FALSE(editor->scopeValue("graticule", 1, 0).toBool());
  EXPECT_FALSE(QSettingsOrlivex().value("quadrants/quad10/graticule").toBool());
  EXPECT_EQ(w.drawFlags(slot) & 0x80000000u, 0x80000000u);
  std::vector<uint32_t> words;
  for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 64007))
    if (e.sent.flags == 0x12570u && e.sent.infoMask == static_cast<uint32_t>(slot)) words.push_back(e.sent.start);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back() & 0x80000000u, 0x80000000u);

  // The routing button: "Default" becomes current and the identity reaches the channel.
  hwbTestLogClear();
  w.onARoute();
  EXPECT_TRUE(routing->isVisible());
  EXPECT_EQ(routing->sceneList()->indexOfTopLevelItem(routing->sceneList()->currentItem()), 0);
  const auto routed = loggedRecords(ctSetValue, 226);
  ASSERT_GE(routed.size(), 32u);
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(routed[routed.size() - 32 + i].sent.audioMask, i);
    EXPECT_EQ(routed[routed.size() - 32 + i].sent.position, 1u << i);
  }
  w.onARoute();
  EXPECT_FALSE(routing->isVisible());

  // The shader window's records reach the channel.
  w.onShowShaders();
  EXPECT_TRUE(shaders->isVisible());
  hwbTestLogClear();
  shaders->modeCombo()->setCurrentIndex(shaders->modeCombo()->findText("Zebra Luma"));
  const auto shaded = loggedRecords();
  ASSERT_FALSE(shaded.empty());
  EXPECT_EQ(shaded.back().sent.command, static_cast<uint32_t>(ctSetValue));
  EXPECT_EQ(shaded.back().sent.position, 5u);
  EXPECT_EQ(shaded.back().sent.start, 1070u);

  // A preset's layout reaches the editor and the tiles.
  const std::string dir = test::makeTempDir("wiring");
  const std::string preset = dir + "/two.ini";
  ASSERT_TRUE(test::writeFile(preset, "[quadrants]\ncount_quad=2\nquad00\\type=2\n"));
  ASSERT_EQ(w.LoadScopePreset(preset.c_str()), 0);
  EXPECT_EQ(editor->tileCount(), 2);
  EXPECT_EQ(w.displayCount(), 2);
  EXPECT_EQ(editor->scopeValue("type", 0, 0).toInt(), int(QControlGroup::Waveform));
  editor->scopeParams(0, 0, &slot);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(w.drawType(slot), 3u);

  // Closing the main window stores where the editor stood.
  w.onConfig();
  editor->move(70, 50);
  const QRect where = editor->geometry();
  w.close();
  EXPECT_EQ(QSettingsOrlivex().value("Scope Config/geometry").toRect(), where);
  EXPECT_TRUE(QSettingsOrlivex().value("Scope Config/visible").toBool());
}

TEST_F(WiringTest, BoardSwitchReopensOnTheNewBoardAndOpensTheSetupAgain) {
  hwbTestServeName("{F931CF52-0076-43c1-9359-DAB751AE0DD1}HwBoard");
  MainWindow& w = build();
  m_dialogs.answerExec([](QDialog* d) {
    char board[] = "HwBoard Link";
    qobject_cast<QSetupWindow*>(d)->setBoard(board);
    return d->result();
  });
  hwbTestCallClear();
  w.showSetup();
  EXPECT_EQ(gdwBoard, AVBOARD_HWLINK);
  const auto boards = loggedCalls(HWB_CALL_SETBOARD);
  ASSERT_FALSE(boards.empty());
  EXPECT_EQ(boards.back().a, AVBOARD_HWLINK);
  const auto opens = loggedCalls(HWB_CALL_OPEN);
  ASSERT_FALSE(opens.empty());
  EXPECT_GT(opens.back().seq, boards.back().seq);
  EXPECT_EQ(opens.back().result, 1);
  EXPECT_NE(g_dChanInt, nullptr);
  EXPECT_EQ(configWord("DisableAVMediafile"), QSetupWindow::boardFlags(AVBOARD_HWLINK)[15]);
  EXPECT_EQ(configWord("DisableAVShMem"), 0u);

  // The setup window opens again shortly after, on the new board.
  const int before = execs();
  EXPECT_EQ(before, 1);
  EXPECT_TRUE(runEventsUntil([&] { return execs() > before; }));
  EXPECT_EQ(execs(), before + 1);
}

TEST_F(WiringTest, NdiInSwitchReopensWithoutASetupWindow) {
  g_ndiStrings.clear();
  MainWindow& w = build();
  m_dialogs.answerExec([](QDialog* d) {
    d->findChild<QComboBox*>()->setEditText("ndi://studio");
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
    return d->result();
  });
  hwbTestCallClear();
  w.onIpSetup();
  EXPECT_EQ(gdwBoard, AVBOARD_NETWORK);
  const auto boards = loggedCalls(HWB_CALL_SETBOARD);
  ASSERT_FALSE(boards.empty());
  EXPECT_EQ(boards.back().a, AVBOARD_NETWORK);
  EXPECT_FALSE(loggedCalls(HWB_CALL_OPEN).empty());
  // The re-open's request for a setup window is passed over once.
  const int before = execs();
  EXPECT_TRUE(runEventsUntil([&] { return !w.skipNextSetup(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(execs(), before);
}

}  // namespace
