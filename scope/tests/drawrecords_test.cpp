/*
 * Checks the arithmetic that turns display slots into tile rectangles and MEDIACMD records. The
 * tests build a DrawSlot or WholeView in memory, pass it to a builder function and compare fields
 * of the returned record with literal numbers, so no channel is opened. A change to a flag, a
 * command number or the field a value travels in shows up here as a failed comparison.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "drawrecords.h"

using namespace orlivex::scope;

namespace {

struct QuadCase {
  long count;
  int column, row;
  QRect expected;
};

TEST(QuadrantRect, FollowsTheDisplayCount) {
  const int W = 1920, H = 1080;
  // Six displays give three columns and two rows: 1920/3 = 640 and 1080/2 = 540, so column 2, row
  // 1 starts at (1280, 540). Counts 5 and 7 have no split and yield the whole area, whatever the
  // cell.
  const QuadCase cases[] = {
      {1, 1, 1, QRect(0, 0, 1920, 1080)},
      {2, 1, 0, QRect(960, 0, 960, 1080)},
      {3, 2, 0, QRect(0, 720, 640, 360)},  // the small tiles stack in the left third
      {3, 0, 1, QRect(640, 0, 1280, 1080)},
      {4, 1, 1, QRect(960, 540, 960, 540)},
      {5, 1, 1, QRect(0, 0, 1920, 1080)},
      {6, 2, 1, QRect(1280, 540, 640, 540)},
      {7, 2, 1, QRect(0, 0, 1920, 1080)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quadrantRect(c.column, c.row, c.count, W, H), c.expected) << "count " << c.count;
}

TEST(QuadrantRect, UsesIntegerDivisions) {
  // 1001/3 is cut to 333 and 601/2 to 300, and the origins are multiples of the cut size. The
  // large tile of three is twice the cut third, 666, not the remaining 668.
  EXPECT_EQ(quadrantRect(1, 1, 6, 1001, 601), QRect(333, 300, 333, 300));
  EXPECT_EQ(quadrantRect(0, 1, 3, 1001, 601), QRect(333, 0, 666, 601));
}

TEST(SlotsForCount, AddsTheLargeTileOfThreeAndStaysInTheTable) {
  // Three displays need a fourth slot for the large tile; 9 is held to 6 and a negative count
  // gives 0.
  const std::pair<long, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 5}, {6, 6}, {9, 6}, {-2, 0}};
  for (const auto& c : cases) EXPECT_EQ(slotsForCount(c.first), c.second) << c.first;
}

TEST(DrawTable, StartsWithThePictureInSlotZero) {
  DrawSlot t[kSlots];
  initDrawTable(t);
  EXPECT_EQ(t[0].drawType, 254u);
  EXPECT_TRUE(t[0].picture);
  for (int i = 1; i < kSlots; ++i) {
    EXPECT_EQ(t[i].drawType, 0u);
    EXPECT_FALSE(t[i].picture);
    EXPECT_EQ(t[i].gratBrightness, 50u);
    EXPECT_EQ(t[i].width, 100);
  }
}

TEST(SlotDrawRecord, CarriesRectangleSlotAndTriggeredOptionWord) {
  DrawSlot s;
  s.drawType = 3;
  s.flags = 0x80000000u;
  s.intensity = 42;
  s.x = 1280;
  s.y = 540;
  s.width = 640;
  s.height = 540;
  const MEDIACMD r = slotDrawRecord(s, 3, 10);
  EXPECT_EQ(r.magic, MEDIACMD_MAGIC);
  EXPECT_EQ(r.size, 4188u);
  EXPECT_EQ(r.channel, 10);
  EXPECT_EQ(r.command, 15u);
  EXPECT_EQ(r.flags, 0x12570u);
  EXPECT_EQ(r.speed, 500);
  // Two 16-bit halves share one word: x or width above, y or height below.
  EXPECT_EQ(r.videoMask, (1280u << 16) | 540u);
  EXPECT_EQ(r.audioMask, (640u << 16) | 540u);
  EXPECT_EQ(r.infoMask, 3u);
  EXPECT_EQ(r.cmdalt, 64007u);
  EXPECT_EQ(r.position, 3u);
  // The builder adds 0x00800000 to a copy of the slot's flags, giving 0x80800000.
  EXPECT_EQ(r.start, 0x80800000u);
  EXPECT_EQ(r.end, 42u);
  EXPECT_EQ(s.flags, 0x80000000u);  // the stored word keeps its own bits
  EXPECT_EQ(r.data[0], 0);
}

TEST(SlotQualityRecord, CarriesQualityAndGraticule) {
  DrawSlot s;
  s.quality = 70;
  s.gratBrightness = 30;
  const MEDIACMD r = slotQualityRecord(s, 5);
  EXPECT_EQ(r.channel, -1);
  EXPECT_EQ(r.flags, 0x10560u);
  EXPECT_EQ(r.speed, 0x7FFFFFFF);
  EXPECT_EQ(r.videoMask, 0xFFFFFFFFu);
  EXPECT_EQ(r.audioMask, 0xFFFFFFFFu);
  EXPECT_EQ(r.infoMask, 5u);
  EXPECT_EQ(r.cmdalt, 64011u);
  EXPECT_EQ(r.position, 70u);
  EXPECT_EQ(r.start, 30u);
  EXPECT_EQ(r.end, 0x10001000u);
}

TEST(WholeViewRecord, CarriesTenTimesTheIntensity) {
  WholeView w;
  const MEDIACMD r = wholeViewRecord(w, -1);
  EXPECT_EQ(r.channel, -1);
  EXPECT_EQ(r.flags, 0x12540u);
  EXPECT_EQ(r.infoMask, 0xFFFFFFFFu);
  EXPECT_EQ(r.position, 2u);
  EXPECT_EQ(r.start, 0x800000u);
  // Ten times the intensity makes 100, so an untouched WholeView has intensity 10.
  EXPECT_EQ(r.end, 100u);
}

TEST(RectangleRecord, KeepsTheDefaultSpeedStartAndEnd) {
  DrawSlot s;
  s.drawType = 6;
  s.x = 10;
  s.y = 20;
  s.width = 30;
  s.height = 40;
  const MEDIACMD r = rectangleRecord(s, 2, 8);
  EXPECT_EQ(r.command, 15u);
  EXPECT_EQ(r.flags, 0x12070u);
  EXPECT_EQ(r.channel, 8);
  EXPECT_EQ(r.speed, 0x7FFFFFFF);
  EXPECT_EQ(r.start, 0xFFFFFFFFu);
  EXPECT_EQ(r.end, 0xFFFFFFFFu);
  EXPECT_EQ(r.videoMask, (10u << 16) | 20u);
  EXPECT_EQ(r.audioMask, (30u << 16) | 40u);
  EXPECT_EQ(r.infoMask, 2u);
  EXPECT_EQ(r.position, 6u);
}

TEST(ProductTagRecord, HoldsTheTagWithItsZero) {
  const MEDIACMD r = productTagRecord(1);
  EXPECT_EQ(r.flags, 0x10050u);
  EXPECT_EQ(r.cmdalt, 64000u);
  EXPECT_EQ(r.position, 1u);
  // Comparing 8 bytes covers the seven letters and the terminating zero.
  EXPECT_EQ(memcmp(r.data, "Orlivex\0", 8), 0);
}

TEST(CanvasRecord, SplitsTheHandleOverSpeedAndPosition) {
  // The address is made up, so canvasRecord may use only its bits: the upper 32 (0x1234) go to
  // speed, the lower 32 to position.
  const void* h = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x123456789ABCull));
  const MEDIACMD a = canvasRecord(h, true);
  EXPECT_EQ(a.flags, 0x10550u);
  EXPECT_EQ(a.cmdalt, 64006u);
  EXPECT_EQ(static_cast<uint32_t>(a.speed), 0x1234u);
  EXPECT_EQ(a.position, 0x56789ABCu);
  EXPECT_EQ(a.start, 1u);
  EXPECT_EQ(a.end, 0u);
  EXPECT_EQ(a.videoMask, 0xFFFFFFFFu);
  const MEDIACMD d = canvasRecord(h, false);
  EXPECT_EQ(d.speed, 0);
  EXPECT_EQ(d.position, 0u);
  EXPECT_EQ(d.start, 0u);
}

TEST(OptionQueryRecord, AsksForOneSlot) {
  const MEDIACMD r = optionQueryRecord(4);
  EXPECT_EQ(r.command, 14u);
  EXPECT_EQ(r.flags, 0x10120u);
  EXPECT_EQ(r.infoMask, 4u);
  EXPECT_EQ(r.start, 0xFFFFFFFFu);
}

}  // namespace
