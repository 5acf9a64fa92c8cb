/*
 * Builds the records that tell the hardware layer what to draw, and the tile geometry and packing
 * that go into them. A slot and its index become a draw, quality or rectangle record, while the
 * whole view, the product tag and the canvas have records of their own. Nothing is sent from here
 * and no state is kept; records are returned by value. Five builders start from a zeroed record
 * and two from the shared default record, so the fields they leave alone differ.
 */
#include "drawrecords.h"

#include <algorithm>
#include <cstring>

#include "hwcmd.h"

namespace orlivex::scope {

namespace {

const char kProductTag[] = "Orlivex";  // 7 characters and the zero

}  // namespace

void initDrawTable(DrawSlot (&table)[kSlots]) {
  for (DrawSlot& s : table) s = DrawSlot();
  table[0].drawType = kDrawPicture;
  table[0].picture = true;
}

// Integer division drops the remainder, so a few pixels at the right or bottom can stay uncovered.
// For a count of 3, row 0 stacks small tiles by column in the left third and any other row gives
// the large tile: at 1920 x 1080, column 1 of row 0 is 640 x 360 at (0, 360) and the large one is
// 1280 x 1080 at (640, 0).
QRect quadrantRect(int column, int row, long count, int width, int height) {
  const int w = width, h = height;
  switch (count) {
    case 2:
      return QRect(column * (w / 2), row * h, w / 2, h);
    case 3:
      if (row == 0) return QRect(0, column * (h / 3), w / 3, h / 3);
      return QRect(w / 3, 0, 2 * (w / 3), h);
    case 4:
      return QRect(column * (w / 2), row * (h / 2), w / 2, h / 2);
    case 6:
      return QRect(column * (w / 3), row * (h / 2), w / 3, h / 2);
    default:
      return QRect(0, 0, w, h);
  }
}

int slotsForCount(long count) {
  if (count <= 0) return 0;
  const long n = count == 3 ? 4 : count;
  return static_cast<int>(std::min<long>(n, kSlots));
}

// The masks keep a negative low value from spilling its sign bits into the high half. 1920 and
// 1080 give 0x07800438; -1 becomes 0xFFFF in its half.
uint32_t packPair(int high, int low) {
  return (static_cast<uint32_t>(high) & 0xFFFFu) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
}

MEDIACMD clearedRecord() {
  MEDIACMD r;
  memset(&r, 0, sizeof(r));
  r.magic = MEDIACMD_MAGIC;
  r.size = MEDIACMD_STD_SIZE;
  return r;
}

MEDIACMD slotDrawRecord(const DrawSlot& slot, int index, int32_t bitCount) {
  MEDIACMD r = clearedRecord();
  r.channel = bitCount;
  r.command = ctSetValue;
  r.flags = 0x12570;
  r.speed = 500;
  r.videoMask = packPair(slot.x, slot.y);
  r.audioMask = packPair(slot.width, slot.height);
  r.infoMask = static_cast<uint32_t>(index);
  r.cmdalt = kValDraw;
  r.position = slot.drawType;
  r.start = slot.flags | kTriggerBit;
  r.end = slot.intensity;
  return r;
}

MEDIACMD slotQualityRecord(const DrawSlot& slot, int index) {
  MEDIACMD r = clearedRecord();
  r.channel = -1;
  r.command = ctSetValue;
  r.flags = 0x10560;
  r.speed = MEDIACMD_SPEED_NOT_GIVEN;
  r.videoMask = r.audioMask = MEDIACMD_NOT_GIVEN;
  r.infoMask = static_cast<uint32_t>(index);
  r.cmdalt = kValQuality;
  r.position = slot.quality;
  r.start = slot.gratBrightness;
  r.end = 0x10001000;
  return r;
}

MEDIACMD wholeViewRecord(const WholeView& whole, int32_t bitCount) {
  MEDIACMD r = clearedRecord();
  r.channel = bitCount;
  r.command = ctSetValue;
  r.flags = 0x12540;
  r.speed = MEDIACMD_SPEED_NOT_GIVEN;
  r.videoMask = r.audioMask = r.infoMask = MEDIACMD_NOT_GIVEN;
  r.cmdalt = kValDraw;
  r.position = whole.drawType;
  r.start = whole.flags | kTriggerBit;
  // Scaled by ten, unlike in the slot's record: the default intensity of 10 goes out as 100.
  r.end = whole.intensity * 10;
  return r;
}

MEDIACMD rectangleRecord(const DrawSlot& slot, int index, int32_t bitCount) {
  // Speed, start and end stay as the default record has them, so the slot's option word and
  // intensity are not sent.
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.cmdalt = kValDraw;
  r.flags = 0x12070;
  r.channel = bitCount;
  r.videoMask = packPair(slot.x, slot.y);
  r.audioMask = packPair(slot.width, slot.height);
  r.infoMask = static_cast<uint32_t>(index);
  r.position = slot.drawType;
  return r;
}

MEDIACMD optionQueryRecord(int index) {
  MEDIACMD r = clearedRecord();
  r.channel = -1;
  r.command = ctGetValue;
  r.flags = 0x10120;
  r.speed = MEDIACMD_SPEED_NOT_GIVEN;
  r.videoMask = r.audioMask = MEDIACMD_NOT_GIVEN;
  r.infoMask = static_cast<uint32_t>(index);
  r.cmdalt = kValDraw;
  r.position = r.start = r.end = MEDIACMD_NOT_GIVEN;
  return r;
}

MEDIACMD productTagRecord(uint32_t position) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.flags = 0x10050;
  r.cmdalt = kValProductTag;
  r.position = position;
  memcpy(r.data, kProductTag, sizeof(kProductTag));
  return r;
}

MEDIACMD canvasRecord(const void* handle, bool attach) {
  // The handle is widened to 64 bits so that the shift by 32 is valid on 32-bit builds too.
  // 0x123456780 puts 1 into speed and 0x23456780 into position; a detach ignores the handle and
  // sends zero in both.
  const uint64_t h = attach ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)) : 0;
  MEDIACMD r = clearedRecord();
  r.channel = -1;
  r.command = ctSetValue;
  r.flags = 0x10550;
  r.speed = static_cast<int32_t>(static_cast<uint32_t>(h >> 32));
  r.videoMask = r.audioMask = r.infoMask = MEDIACMD_NOT_GIVEN;
  r.cmdalt = kValCanvas;
  r.position = static_cast<uint32_t>(h);
  r.start = attach ? 1 : 0;
  r.end = 0;
  return r;
}

// A default-constructed QSize has sides of -1 and is refused here.
bool usableCanvasSize(QSize size) {
  return size.width() >= 1 && size.height() >= 1 && size.width() <= 16384 && size.height() <= 16384;
}

}  // namespace orlivex::scope
