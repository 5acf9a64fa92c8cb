// The draw table of the scope area and the command records built from it: what the
// hardware layer is told to draw where. Free of any widget, so tests call it directly.
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>

#include "mediacmd.h"

namespace orlivex::scope {

const int kSlots = 6;

// Value ids of the scope drawing.
enum : uint32_t {
  kValProductTag = 64000,
  kValVideoDelay = 64002,
  kValCanvas = 64006,
  kValDraw = 64007,
  kValFrameGeometry = 64008,
  kValQuality = 64011,
  kValFreeze = 64014,
  kValColorFormat = 64016,
  kValBitCount = 722,
  kValReinit = 733,
  kValInputMonitor = 735,
  kValAudioPair = 228,
  kValFreezeState = 300,
  kValInputFormat = 417,
  kValOutputFormat = 900,
  kValCaptions = 31,
  kValAudioScale = 232,
};

const uint32_t kDrawLive = 1;       // the live picture over the whole area
const uint32_t kDrawWaveform = 2;
const uint32_t kDrawData = 8;       // the frame data view
const uint32_t kDrawPicture = 254;  // a picture tile
const uint32_t kTriggerBit = 0x800000;
const uint32_t kIgnoreFlags = 0xFFFFFFFFu;

struct DrawSlot {
  uint32_t drawType = 0;
  uint32_t flags = 0;  // option word
  uint32_t intensity = 0;
  uint32_t quality = 0;
  uint32_t gratBrightness = 50;
  int32_t x = 0, y = 0;
  int32_t width = 100, height = 100;
  int32_t column = 0, row = 0;
  bool picture = false;
};

// Settings used when one draw type covers the whole scope area.
struct WholeView {
  uint32_t drawType = 2;
  uint32_t flags = 0;
  uint32_t intensity = 10;
  uint32_t quality = 100;
  uint32_t gratBrightness = 50;
};

// Slot 0 starts as the picture, the others as draw type 0.
void initDrawTable(DrawSlot (&table)[kSlots]);

// Rectangle of the tile at (column, row) for a display count in a view of width x height.
QRect quadrantRect(int column, int row, long count, int width, int height);

// Slots a layout pass handles: the count, one more for 3 (three small tiles and a large
// one), never more than the table holds.
int slotsForCount(long count);

// x (or width) in the high and y (or height) in the low 16 bits.
uint32_t packPair(int high, int low);

// All zero but magic and size.
MEDIACMD clearedRecord();

MEDIACMD slotDrawRecord(const DrawSlot& slot, int index, int32_t bitCount);
MEDIACMD slotQualityRecord(const DrawSlot& slot, int index);
MEDIACMD wholeViewRecord(const WholeView& whole, int32_t bitCount);
MEDIACMD rectangleRecord(const DrawSlot& slot, int index, int32_t bitCount);
MEDIACMD optionQueryRecord(int index);
// Product tag "Orlivex" with its zero in the data area; position 0 or 1.
MEDIACMD productTagRecord(uint32_t position);
// Attach (the handle split over speed and position, start 1) or detach record.
MEDIACMD canvasRecord(const void* handle, bool attach);

// A canvas size that the canvas layer takes: 1 to 16384 pixels each way.
bool usableCanvasSize(QSize size);

}  // namespace orlivex::scope
