// The hardware layer as the program's tests see it: the records and calls it logged,
// scripted answers, and the built-in test board opened as the program's channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hwboard_testing.h"
#include "mediacmd.h"

namespace orlivex::test {

// Every record the layer received since the last clear.
std::vector<HWB_LOGENTRY> loggedRecords();
// The records with the given command and value id, in order.
std::vector<HWB_LOGENTRY> loggedRecords(uint32_t command, uint32_t valueId);
std::vector<HWB_CALL> loggedCalls(uint32_t kind);

// A scripted GetValue answer in the position field.
void scriptPosition(uint32_t valueId, uint32_t position);
// A scripted GetValue answer in the position and start (capability mask) fields.
void scriptValue(uint32_t valueId, uint32_t position, uint32_t start);
// A scripted GetValue answer that fills the data area with exactly these bytes (at most
// HWB_SCRIPT_DATA; no terminator added), with the position field as given.
void scriptData(uint32_t valueId, const std::string& bytes, uint32_t position = 0);

// The program's channel closed (g_dChanInt null), the hardware layer back to its start
// and the GUI-thread helper without a target and not closing: what the tests of the
// program's rooms reset around each case.
void resetChannelState();

// The built-in test board opened as the program's channel (g_dChanInt) for the life of
// the object; closed again, and g_dChanInt null, when it ends.
class TestBoard {
 public:
  TestBoard();
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;
  // Null when the layer refused the open.
  HWBHANDLE handle() const;
};

}  // namespace orlivex::test
