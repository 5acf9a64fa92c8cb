// Fixture of the shell tests: the shared Qt fixture, and a clean hardware layer,
// channel and GUI-call state around each test. The record-log helpers come with it.
#pragma once

#include <memory>

#include "boardtest.h"
#include "mainwindow.h"
#include "qtestapp.h"

namespace orlivex::test {

class ShellTest : public QtTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// For tests of the whole main window: the window goes before the shell state is reset.
class MainWindowTestBase : public ShellTest {
 protected:
  void TearDown() override;
  MainWindow& build();

  std::unique_ptr<MainWindow> window;
};

}  // namespace orlivex::test
