/*
 * Answers time from the OS layer or a stepped test value, and keeps one process-wide video
 * standard. Plain atomics hold it all, without a lock.
 */
#include "syncwait.h"

#include <atomic>

#include "syncwait_testing.h"
#include "ymos.h"

namespace {

std::atomic<int> g_stepped{0};
std::atomic<uint32_t> g_steppedMs{0};
std::atomic<uint32_t> g_standard{0};

}  // namespace

// One clock everywhere: the OS layer's monotonic millisecond count.
uint32_t vsyncGetCurMs(void) {
  if (g_stepped.load()) return g_steppedMs.load();
  return static_cast<uint32_t>(ymOSGetMs());
}

void vsyncTestSetClock(int on, uint32_t ms) {
  // Stored before the switch, so a thread that sees stepping on cannot read an older start value.
  g_steppedMs.store(ms);
  g_stepped.store(on != 0);
}

void vsyncTestStepClock(uint32_t ms) {
  g_steppedMs.fetch_add(ms);
}

void vsyncVBlankStandard(uint32_t standard) {
  g_standard.store(standard);
}

uint32_t vsyncGetVBlankStandard(void) {
  return g_standard.load();
}
