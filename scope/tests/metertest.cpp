/*
 * Prepares each meter test and feeds its panel: settings go into the store, scripted answers go to
 * the board, and one call runs one poll on them. Set up opens the board and then marks where both
 * logs stand, so a test sees only what it caused. The panel has to be built before a poll is run.
 */
#include "metertest.h"

#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "audiometerctrl.h"
#include "settingsstore.h"
#include "sysutil.h"
#include "testsupport.h"

namespace metertest {

namespace {

// ORLIVEX_LOG_DIR has to be set, since a std::string cannot be built from a null pointer.
std::string logPath() {
  return std::string(std::getenv("ORLIVEX_LOG_DIR")) + "/Orlivex.log";
}

HWB_SCRIPT script(const Answer& a) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.command = a.command;
  s.fields = a.fields;
  s.result = 1;
  s.position = a.position;
  s.start = a.start;
  s.end = a.end;
  s.videoMask = a.videoMask;
  s.audioMask = a.audioMask;
  return s;
}

size_t g_logStart = 0;

}  // namespace

void setSetting(const QString& key, int value) {
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("Settings"));
  store.setValue(key, value);
  store.endGroup();
}

void setScale(int scale) {
  setSetting(QStringLiteral("audioScaleType"), scale);
}

std::vector<HWB_LOGENTRY> records(uint32_t command, uint32_t valueId) {
  return orlivex::test::loggedRecords(command, valueId);
}

void answerOnce(uint32_t valueId, const Answer& a) {
  const HWB_SCRIPT s = script(a);
  hwbTestScriptOnce(valueId, &s);
}

void answerAlways(uint32_t valueId, const Answer& a) {
  const HWB_SCRIPT s = script(a);
  hwbTestScript(valueId, &s);
}

std::string newLogText() {
  const std::string all = orlivex::test::readFile(logPath());
  // The size is compared first because substr throws when its start lies beyond the end, as it
  // would if the file had become shorter.
  return all.size() > g_logStart ? all.substr(g_logStart) : std::string();
}

void MeterTest::SetUp() {
  QtTest::SetUp();
  // A configuration store of this test's own.
  ymCFGClose(-1, 0);
  setenv("ORLIVEX_CONFIG", (orlivex::test::makeTempDir("cfg") + "/qelconfig.txt").c_str(), 1);
  hwbTestReset();
  // The board makes a frame only when the clock is stepped.
  hwbTestUseSteppedClock(1000);
  board = std::make_unique<orlivex::test::TestBoard>();
  ASSERT_NE(board->handle(), nullptr);
  // The loudness kind and surround are taken as sent: the layer's own answer rebuilds
  // its loudness meters, which the tests do not read.
  Answer taken;
  taken.command = ctSetValue;
  answerAlways(232, taken);
  answerAlways(234, taken);
  // Cleared last, so that the records of opening the board do not count as the test's own.
  hwbTestLogClear();
  g_logStart = orlivex::test::readFile(logPath()).size();
}

void MeterTest::TearDown() {
  // The host owns the panel and deletes it, so the plain pointer is cleared next. Both go while
  // the board is still open.
  host.reset();
  panel = nullptr;
  board.reset();
  hwbTestReset();
  QtTest::TearDown();
}

QAudioMeterCtrl& MeterTest::buildPanel(int channels, int width, int height) {
  // A second call deletes the earlier host with its panel, so references from the first call are
  // then dead.
  host.reset(new QWidget);
  host->resize(width + 20, height + 20);
  panel = new QAudioMeterCtrl(host.get());
  panel->pollTimer()->stop();
  panel->setAudioChannels(channels);
  panel->setGeometry(8, 8, width, height);
  host->show();
  return *panel;
}

void MeterTest::pollWith(uint32_t levels, uint32_t peaks, const std::vector<uint32_t>& loudness) {
  hwbTestScriptClearAll();
  Answer level;
  level.fields = HWB_F_START | HWB_F_END;
  level.start = levels;
  level.end = peaks;
  // One answer serves a pair of channels: 8 channels take 4. The loudness answers use the same
  // value id, so they have to be queued after these.
  for (int i = 0; i < panel->channelCount() / 2; ++i) answerOnce(214, level);
  for (uint32_t v : loudness) {
    Answer a;
    a.fields = HWB_F_POSITION;
    a.position = v;
    answerOnce(214, a);
  }
  panel->audioTimeoutEvent();
}

}  // namespace metertest
