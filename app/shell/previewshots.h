// The preview slots and the in-flight counters of the preview shots. Slot 0 holds the
// whole scope area, slots 1 to 6 the tiles: each the latest JPEG (null while empty)
// with its byte count, width, height and capture time in milliseconds. The scope view
// swaps a slot's buffer in and the HTTP command hook copies out of it; the hook raises
// a request's counter (through MainWindow::signalShot) and the scope view lowers it
// once the shot is served. g_ScreenShotMutex guards every slot field and counter.
#pragma once

#include <QMutex>

#include <cstdint>

extern QMutex g_ScreenShotMutex;
extern unsigned char* g_pScreenShot[8];
extern uint32_t g_pScreenShotSize[8];
extern uint32_t g_pScreenShotWidth[8];
extern uint32_t g_pScreenShotHeight[8];
extern uint32_t g_pScreenShotLastMs[8];
// Requests 0 to 8 have a counter of their own; every other request number, negative
// ones included, shares glShotsOutstanding.
extern int64_t glarShotsOutstanding[9];
extern int64_t glShotsOutstanding;

namespace orlivex::shots {

// At most this many shots per counter are in flight.
const int64_t kMaxInFlight = 3;

// The counter that serves a request number. Call with g_ScreenShotMutex held.
int64_t& counterFor(int request);

// Raises the request's counter unless kMaxInFlight are already in flight; true when
// raised. Takes g_ScreenShotMutex.
bool tryRaise(int request);
// Lowers the request's counter (never below 0). Takes g_ScreenShotMutex.
void lower(int request);

}  // namespace orlivex::shots
