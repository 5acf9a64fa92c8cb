// In-flight counters of the preview shots: the HTTP command hook raises a request's
// counter (through MainWindow::signalShot) and the scope view lowers it once the shot is
// served. Both sides hold g_ScreenShotMutex, which also guards the preview slots.
#pragma once

#include <QMutex>

#include <cstdint>

extern QMutex g_ScreenShotMutex;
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
