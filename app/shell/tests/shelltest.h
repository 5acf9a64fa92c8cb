// Fixtures of the shell tests: one offscreen application per process and a clean
// hardware layer, channel and GUI-call state around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hwboard_testing.h"
#include "mediacmd.h"

namespace orlivex::test {

void ensureShellApp();

// Every record the layer received since the last clear.
std::vector<HWB_LOGENTRY> loggedRecords();
// The records with the given command and value id, in order.
std::vector<HWB_LOGENTRY> loggedRecords(uint32_t command, uint32_t valueId);
std::vector<HWB_CALL> loggedCalls(uint32_t kind);

// A scripted GetValue answer in the position field.
void scriptPosition(uint32_t valueId, uint32_t position);

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orlivex::test
