/*
 * Holds the preview slots and limits how many shots a request number may have in flight. tryRaise
 * and lower take the mutex themselves before they ask counterFor for the counter, so calling
 * either with the mutex already held would deadlock.
 */
#include "previewshots.h"

#include "sysutil.h"

QMutex g_ScreenShotMutex;
unsigned char* g_pScreenShot[8] = {};
uint32_t g_pScreenShotSize[8] = {};
uint32_t g_pScreenShotWidth[8] = {};
uint32_t g_pScreenShotHeight[8] = {};
uint32_t g_pScreenShotLastMs[8] = {};
int64_t glarShotsOutstanding[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
int64_t glShotsOutstanding = 0;

namespace orlivex::shots {

int64_t& counterFor(int request) {
  // Only 0 to 8 index the per-request counters; -1 and every other number would read
  // outside them.
  if (request >= 0 && request <= 8) return glarShotsOutstanding[request];
  return glShotsOutstanding;
}

bool tryRaise(int request) {
  QMutexLocker hold(&g_ScreenShotMutex);
  int64_t& count = counterFor(request);
  // With a limit of 3, a fourth raise before any lower is refused and logged.
  if (count >= kMaxInFlight) {
    if (request >= 0 && request <= 8)
      ErrOut("ta=%d ", request);
    else
      ErrOut("TA ");
    return false;
  }
  ++count;
  return true;
}

void lower(int request) {
  QMutexLocker hold(&g_ScreenShotMutex);
  int64_t& count = counterFor(request);
  if (count > 0) --count;
}

}  // namespace orlivex::shots
