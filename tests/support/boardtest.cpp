/*
 * Test helpers that copy the hardware layer's logs into vectors, give it scripted answers by value
 * id, and manage the channel in the global g_dChanInt. TestBoard holds no handle of its own, so
 * only one should live at a time: a second closes the first one's channel.
 */
#include "boardtest.h"

#include <algorithm>
#include <cstring>

#include "guicall.h"
#include "hwcmd.h"

namespace orlivex::test {

std::vector<HWB_LOGENTRY> loggedRecords() {
  std::vector<HWB_LOGENTRY> out;
  const uint32_t n = hwbTestLogCount();
  for (uint32_t i = 0; i < n; ++i) {
    HWB_LOGENTRY e;
    // An entry that cannot be read is skipped, so the result may be shorter than the count.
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
  // Cleared first so that members left unset below are zero; fields names the ones that carry an
  // answer.
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION;
  s.result = 1;
  s.position = position;
  hwbTestScript(valueId, &s);
}

void scriptValue(uint32_t valueId, uint32_t position, uint32_t start) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION | HWB_F_START;
  s.result = 1;
  s.position = position;
  s.start = start;
  hwbTestScript(valueId, &s);
}

void scriptData(uint32_t valueId, const std::string& bytes, uint32_t position) {
  HWB_SCRIPT s;
  std::memset(&s, 0, sizeof s);
  s.fields = HWB_F_POSITION | HWB_F_DATA;
  s.result = 1;
  s.position = position;
  // Longer input is cut to the data area before the copy.
  s.dataLength = static_cast<uint32_t>(std::min<size_t>(bytes.size(), sizeof s.data));
  std::memcpy(s.data, bytes.data(), s.dataLength);
  hwbTestScript(valueId, &s);
}

namespace {

void closeChannel() {
  // The lock covers both steps, so no other holder sees a closed handle still in the global.
  ChannelWriteLock hold;
  if (g_dChanInt) avClose(&g_dChanInt);
  g_dChanInt = nullptr;
}

}  // namespace

void resetChannelState() {
  // The channel is closed before the layer beneath it is reset.
  closeChannel();
  hwbTestReset();
  guicall::reset();
}

TestBoard::TestBoard() {
  // Done before the lock below, because closeChannel takes it too.
  closeChannel();
  ChannelWriteLock hold;
  g_dChanInt = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
}

TestBoard::~TestBoard() {
  closeChannel();
}

HWBHANDLE TestBoard::handle() const {
  return g_dChanInt;
}

}  // namespace orlivex::test
