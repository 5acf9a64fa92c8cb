// Fixture of the shell tests: the shared Qt fixture, and a clean hardware layer,
// channel and GUI-call state around each test. The record-log helpers come with it.
#pragma once

#include "boardtest.h"
#include "qtestapp.h"

namespace orlivex::test {

class ShellTest : public QtTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orlivex::test
