#include "shelltest.h"

#include <QApplication>

#include <cstring>

#include "guicall.h"
#include "hwcmd.h"
#include "previewshots.h"
#include "startup.h"

namespace orlivex::test {

void ensureShellApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

std::vector<HWB_LOGENTRY> loggedRecords() {
  std::vector<HWB_LOGENTRY> out;
  const uint32_t n = hwbTestLogCount();
  for (uint32_t i = 0; i < n; ++i) {
    HWB_LOGENTRY e;
    if (hwbTestLogGet(i, &e) == 0) out.push_back(e);
  }
  return out;
}

std::vector<HWB_LOGENTRY> loggedRecords(uint32_t command, uint32_t valueId) {
  std::vector<HWB_LOGENTRY> out;
  for (const HWB_LOGENTRY& e : loggedRecords())
    if (e.sent.command == command && e.sent.cmdalt == valueId) out.push_back(e);
  return out;
}

std::vector<HWB_CALL> loggedCalls(uint32_t kind) {
  std::vector<HWB_CALL> out;
  const uint32_t n = hwbTestCallCount();
  for (uint32_t i = 0; i < n; ++i) {
    HWB_CALL c;
    if (hwbTestCallGet(i, &c) == 0 && c.kind == kind) out.push_back(c);
  }
  return out;
}

void scriptPosition(uint32_t valueId, uint32_t position) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION;
  s.result = 1;
  s.position = position;
  hwbTestScript(valueId, &s);
}

namespace {

void resetShellState() {
  {
    ChannelWriteLock hold;
    if (g_dChanInt) avClose(&g_dChanInt);
    g_dChanInt = nullptr;
  }
  hwbTestReset();
  guicall::reset();
  g_openFullscreen = false;
  g_openMaximized = false;
  for (int64_t& c : glarShotsOutstanding) c = 0;
  glShotsOutstanding = 0;
}

}  // namespace

void ShellTest::SetUp() {
  ensureShellApp();
  resetShellState();
}

void ShellTest::TearDown() { resetShellState(); }

}  // namespace orlivex::test
