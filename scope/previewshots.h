// The preview slots and the in-flight counters of the preview shots. Slot 0 holds the
// whole scope area, slots 1 to 6 the tiles: each the latest JPEG (null while empty)
// with its byte count, width, height and capture time in milliseconds. The scope view
// swaps a slot's buffer in and the HTTP command hook copies out of it; the hook raises
// a request's counter (through MainWindow::signalShot) and the scope view lowers it
// once the shot is served. g_ScreenShotMutex guards every slot field and counter.
#pragma once

#include <QMutex>

#include <cstdint>

class QImage;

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

const int kSlots = 8;

// At most this many shots per counter are in flight.
const int64_t kMaxInFlight = 3;

// Room for the JPEG headers beyond width x height x 3: a tiny picture's JPEG is larger
// than its pixels.
const uint32_t kJpegMargin = 4096;

// The counter that serves a request number. Call with g_ScreenShotMutex held.
int64_t& counterFor(int request);

// Raises the request's counter unless kMaxInFlight are already in flight; true when
// raised. Takes g_ScreenShotMutex.
bool tryRaise(int request);
// Lowers the request's counter (never below 0). Takes g_ScreenShotMutex.
void lower(int request);

// Encodes the picture as a JPEG of quality 50 (outside the lock) and puts it into slot
// 0 to 6 with its figures and the capture time. Answers the JPEG byte count; 0 when
// the slot number, the picture or the encoding fails, and the slot keeps its picture.
uint32_t store(int slot, const QImage& picture);

struct SlotFigures {
  uint32_t size = 0;  // JPEG byte count; 0 while the slot is empty
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t lastMs = 0;
};

// The one way to read a slot: copies its JPEG into out (room for capacity bytes) and
// its figures into *figures (when given), all under the lock. Answers the bytes copied;
// 0 for an empty slot; -1 for a slot outside 0 to 7, or when the JPEG does not fit
// (nothing copied, the figures still tell its size).
int64_t copy(int slot, void* out, uint32_t capacity, SlotFigures* figures);

// Frees every slot's picture (shutdown and tests).
void clear();

}  // namespace orlivex::shots
