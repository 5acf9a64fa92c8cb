/*
 * Checks the command record byte by byte: tests fill a record through the mediaCmd functions, then
 * compare raw offsets, so a moved field or changed default fails here. The record's size field
 * bounds the string and clip id calls, which is why several tests shrink it before reading or
 * writing. Each test builds its own record and shares no state.
 */
#include "mediacmd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copying the bytes out reads a field by position, independent of its declared name and type.
uint32_t wordAt(const MEDIACMD& c, size_t offset) {
  uint32_t w;
  memcpy(&w, reinterpret_cast<const uint8_t*>(&c) + offset, 4);
  return w;
}

TEST(MediaCmd, FreshRecordHasTheDefaultsAtTheirOffsets) {
  MEDIACMD c;
  // Non-zero filler proves that init writes every checked byte itself and does not rely on cleared
  // memory.
  memset(&c, 0xAB, sizeof c);
  mediaCmdInit(&c, ctPlay, cmdflagSpeed, 7);

  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(c.link[i], 0) << i;
  struct {
    size_t offset;
    uint32_t value;
  } expected[] = {
      {24, 0xFA250200u}, {28, 4188}, {32, 0xFFFFFFFFu}, {36, 2},           {40, 0x10},
      {44, 0x7FFFFFFF},  {48, ~0u},  {52, ~0u},         {56, ~0u},         {60, 7},
      {64, ~0u},         {68, ~0u},  {72, ~0u},
  };
  for (auto& e : expected) EXPECT_EQ(wordAt(c, e.offset), e.value) << "offset " << e.offset;
  for (size_t i = 0; i < sizeof c.data; ++i) ASSERT_EQ(c.data[i], 0) << i;
}

// Size 0 counts as 85, and cmdflagStrings raises anything smaller to 85, so 40 becomes 85 with the
// flag but stays 40 without it. Larger sizes pass unchanged, even 9000, which exceeds the default
// 4188.
TEST(MediaCmd, SizeRules) {
  struct {
    uint32_t size;
    uint32_t flags;
    uint32_t counts;
  } cases[] = {
      {0, 0, 85},           {0, cmdflagStrings, 85}, {40, cmdflagStrings, 85}, {84, cmdflagStrings, 85},
      {40, 0, 40},          {84, 0, 84},             {85, 0, 85},              {4188, 0, 4188},
      {9000, 0, 9000},      {86, cmdflagStrings, 86},
  };
  for (auto& k : cases) {
    MEDIACMD c;
    mediaCmdInit(&c);
    c.size = k.size;
    c.flags = k.flags;
    EXPECT_EQ(mediaCmdSize(&c), k.counts) << "size " << k.size << " flags " << k.flags;
    mediaCmdNormalizeSize(&c);
    EXPECT_EQ(c.size, k.counts);
  }
}

TEST(MediaCmd, ClipIdOfEightCharactersIsTerminatedByByte84AndNamesFollow) {
  MEDIACMD c;
  mediaCmdInit(&c, ctInsert, cmdflagStrings);
  mediaCmdSetClipId(&c, "ABCDEFGHIJ");  // cut to eight
  uint32_t next = mediaCmdPutString(&c, MEDIACMD_NAMES_OFFSET, "/media/a.mov");
  // The answer is the offset just past the terminator, 85 + 12 characters + 1 = 98, where the next
  // string starts.
  ASSERT_EQ(next, 85u + 13u);
  ASSERT_NE(mediaCmdPutString(&c, next, "target"), 0u);

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(0, memcmp(bytes + 76, "ABCDEFGH", 8));
  EXPECT_EQ(bytes[84], 0);

  char id[9];
  mediaCmdGetClipId(&c, id);
  EXPECT_STREQ(id, "ABCDEFGH");
  char name[64];
  EXPECT_EQ(mediaCmdGetString(&c, 85, name, sizeof name), 12);
  EXPECT_STREQ(name, "/media/a.mov");
  EXPECT_EQ(mediaCmdGetString(&c, next, name, sizeof name), 6);
  EXPECT_STREQ(name, "target");
}

TEST(MediaCmd, ShortClipIdIsZeroPadded) {
  MEDIACMD c;
  mediaCmdInit(&c);
  // Stale text must not survive a shorter id: bytes 79 to 83 are padding and 84 is the terminator.
  memset(c.data, 'x', 16);
  mediaCmdSetClipId(&c, "abc");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
  for (int i = 79; i <= 84; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// The record is allocated at its own size: reads must stop there, whatever the text.
TEST(MediaCmd, StringReadsStopAtTheRecordSize) {
  std::vector<uint8_t> block(MEDIACMD_STD_SIZE, 'Z');
  auto* c = reinterpret_cast<MEDIACMD*>(block.data());
  c->magic = MEDIACMD_MAGIC;
  c->flags = 0;
  c->size = 90;  // unterminated text from 76 to the end of the record

  char out[64];
  // 90 - 76 leaves 14 bytes, and no terminator is needed to end the read.
  EXPECT_EQ(mediaCmdGetString(c, 76, out, sizeof out), 14);
  EXPECT_EQ(std::string(out), std::string(14, 'Z'));

  // An offset at the record's end or inside its header answers -1, and the output still becomes an
  // empty string.
  EXPECT_EQ(mediaCmdGetString(c, 90, out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(mediaCmdGetString(c, 10, out, sizeof out), -1);

  char tiny[4];
  // The output's room counts the terminator, so four bytes hold three characters.
  EXPECT_EQ(mediaCmdGetString(c, 76, tiny, sizeof tiny), 3);
  EXPECT_STREQ(tiny, "ZZZ");
}

TEST(MediaCmd, WritesThatDoNotFitWriteNothing) {
  MEDIACMD c;
  mediaCmdInit(&c);
  c.size = 80;
  EXPECT_EQ(mediaCmdPutString(&c, 76, "abcd"), 0u);  // needs 5 bytes, 4 left
  EXPECT_EQ(c.data[0], 0);
  // Three characters and the terminator end exactly at 80, so an exact fit is accepted.
  EXPECT_EQ(mediaCmdPutString(&c, 76, "abc"), 80u);
}

TEST(MediaCmd, ClipIdReadIsBoundedBySize) {
  MEDIACMD c;
  mediaCmdInit(&c);
  mediaCmdSetClipId(&c, "ABCDEFGH");
  c.size = 80;  // only four bytes of the id are inside the record
  char id[9];
  mediaCmdGetClipId(&c, id);
  EXPECT_STREQ(id, "ABCD");
}

TEST(MediaCmd, MagicCheck) {
  MEDIACMD c;
  mediaCmdInit(&c);
  EXPECT_TRUE(mediaCmdValid(&c));
  c.magic = 0;
  EXPECT_FALSE(mediaCmdValid(&c));
  EXPECT_FALSE(mediaCmdValid(nullptr));
}

}  // namespace
