#include "shelltest.h"

#include <QTimer>

#include "previewshots.h"
#include "startup.h"

namespace orlivex::test {

namespace {

void resetShellState() {
  resetChannelState();
  g_openFullscreen = false;
  g_openMaximized = false;
  for (int64_t& c : glarShotsOutstanding) c = 0;
  glShotsOutstanding = 0;
}

}  // namespace

void ShellTest::SetUp() {
  QtTest::SetUp();
  resetShellState();
}

void ShellTest::TearDown() {
  resetShellState();
  QtTest::TearDown();
}

void MainWindowTestBase::TearDown() {
  window.reset();
  ShellTest::TearDown();
}

MainWindow& MainWindowTestBase::build() {
  window.reset(new MainWindow(nullptr, nullptr));
  // The status poll and the input watch query the board from the GUI thread many times a
  // second; on a loaded machine that holds up every window test and moves the follow
  // timeline under them. Tests that need them call the slots themselves.
  if (window->signalTimer()) window->signalTimer()->stop();
  if (window->frameTimer()) window->frameTimer()->stop();
  return *window;
}

}  // namespace orlivex::test
