#include <gtest/gtest.h>

#include <vector>

#include "framedatalogic.h"

using namespace orlivex::framedata;

namespace {

TEST(FrameDataLogic, WordNamesByLayoutCode) {
  const struct {
    unsigned wpp, layout;
    QStringList header, view;
  } cases[] = {
      {2, 1, {"Cb-U", "Y0", "Cr-V", "Y1"}, {"Cb-U", "Y0", "Cr-V", "Y1"}},
      {2, 4096, {"Cb-U", "Y0", "Cr-V", "Y1"}, {"Cb-U", "Y0", "Cr-V", "Y1"}},
      {2, 8192, {"Cb-U", "Y0", "Cr-V", "Y1"}, {"Cb-U", "Y0", "Cr-V", "Y1"}},
      {2, 2, {"Cr-V", "Y1", "Cb-U", "Y0"}, {"Cr-V", "Y1", "Cb-U", "Y0"}},
      {4, 4, {"R", "G", "B", "A"}, {"R", "G", "B", "A"}},
      {3, 4, {"B", "G", "R"}, {"R", "G", "B"}},
      {2, 4, {"B", "G", "R"}, {}},
      {3, 16, {"G", "B", "R", "G"}, {"G", "B", "R", "G"}},
      {2, kAncLayout, {"0", "1", "2", "3"}, {"0", "1", "2", "3"}},
      {2, 7, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wpp << " words, layout " << c.layout);
    EXPECT_EQ(headerWordNames(c.wpp, c.layout), c.header);
    EXPECT_EQ(viewWordNames(c.wpp, c.layout), c.view);
  }
}

TEST(FrameDataLogic, BandLengthFollowsWordsAndNames) {
  EXPECT_EQ(bandLength(2, 4), 4);  // Cb Y Cr Y: two pixels a band
  EXPECT_EQ(bandLength(3, 3), 3);  // R G B: one pixel
  EXPECT_EQ(bandLength(3, 0), 3);  // no names: one pixel
  EXPECT_EQ(bandLength(0, 0), 2);  // no word count yet: two words
  EXPECT_EQ(bandLength(4, 4), 4);
}

TEST(FrameDataLogic, RowNumbering) {
  const struct {
    const char* what;
    LineGeometry g;
    long long height, start;
    std::vector<long long> rows;  // the first rows shown
  } cases[] = {
      // First field starts before the second (L < I).
      {"L<I interlaced, first field", {1, 564, true}, 1080, 1, {1, 564, 2, 565}},
      {"L<I interlaced, second field", {1, 564, true}, 1080, 564, {564, 2, 565, 3}},
      {"L<I progressive", {1, 564, false}, 1080, 10, {10, 11, 12}},
      // The other way round (I <= L).
      {"I<L interlaced, first field", {283, 20, true}, 486, 20, {20, 283, 21, 284}},
      {"I<L interlaced, second field", {283, 20, true}, 486, 283, {283, 21, 284, 22}},
      {"I=L progressive", {0, 0, false}, 1080, 5, {5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t k = 0; k < c.rows.size(); ++k)
      EXPECT_EQ(rowLineNumber(c.start, static_cast<int>(k), c.height, c.g), c.rows[k]) << "row " << k;
  }
}

TEST(FrameDataLogic, FrameLineIndex) {
  const LineGeometry il{21, 584, true};
  EXPECT_EQ(frameLineIndex(21, il), 0);
  EXPECT_EQ(frameLineIndex(30, il), 18);
  EXPECT_EQ(frameLineIndex(584, il), 2 * 563);  // up to the larger offset: still the first field's rule
  EXPECT_EQ(frameLineIndex(600, il), 2 * 16 + 1);
  const LineGeometry prog{0, 0, false};
  EXPECT_EQ(frameLineIndex(700, prog), 700);
}

TEST(FrameDataLogic, GapBetweenTheFieldsIsJumpedBothWays) {
  const struct {
    const char* what;
    LineGeometry g;
    long long height, line, previous, expected;
  } cases[] = {
      // Second field after the first: gap 540..583.
      {"down into the gap", {21, 584, true}, 1080, 545, 539, 584},
      {"up into the gap", {21, 584, true}, 1080, 583, 584, 539},
      {"gap start moving down", {21, 584, true}, 1080, 540, 539, 584},
      {"below the gap", {21, 584, true}, 1080, 539, 540, 539},
      {"second field", {21, 584, true}, 1080, 584, 583, 584},
      // Second field numbered before the first: gap 263..281.
      {"I<L down", {283, 20, true}, 486, 270, 262, 282},
      {"I<L up", {283, 20, true}, 486, 270, 282, 262},
      {"I<L outside", {283, 20, true}, 486, 282, 270, 282},
      {"progressive", {21, 584, false}, 1080, 545, 539, 545},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gapTarget(c.line, c.previous, c.height, c.g), c.expected);
  }
}

TEST(FrameDataLogic, StepSizes) {
  EXPECT_EQ(stepSize(Qt::NoModifier), 1);
  EXPECT_EQ(stepSize(Qt::ShiftModifier), 5);
  EXPECT_EQ(stepSize(Qt::AltModifier), 10);
  EXPECT_EQ(stepSize(Qt::AltModifier | Qt::ShiftModifier), 50);
  EXPECT_EQ(stepSize(Qt::ControlModifier), 1);
}

TEST(FrameDataLogic, SearchTextParsing) {
  QString seventeen;
  for (int i = 1; i <= 17; ++i) seventeen += QString::number(i) + " ";
  const struct {
    const char* what;
    QString text;
    bool hex;
    int columns;
    std::vector<uint16_t> words;
  } cases[] = {
      {"hex", "3FF 40 3FF", true, 32, {0x3FF, 0x40, 0x3FF}},
      {"same text in decimal", "3FF 40 3FF", false, 32, {0, 40, 0}},
      {"trailing and double blanks", " 1  2 ", false, 32, {1, 2}},
      {"cut to 16 bits", "1FFFF 65537", true, 32, {0xFFFF, 0x5537}},
      {"more than 16 fields", seventeen, false, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"column count limits", "1 2 3", false, 2, {1, 2}},
      {"nothing parses", "zz yy", false, 32, {}},
      {"empty", "", true, 32, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseSearchWords(c.text, c.hex, c.columns), c.words);
  }
}

TEST(FrameDataLogic, FindsTheFirstRun) {
  const std::vector<uint16_t> data = {5, 1, 1, 2, 7, 1, 2};
  EXPECT_EQ(findWords(data.data(), data.size(), {1, 2}), 3);  // after a partial match at 1
  EXPECT_EQ(findWords(data.data(), data.size(), {7}), 4);
  EXPECT_EQ(findWords(data.data(), data.size(), {2, 5}), -1);
  EXPECT_EQ(findWords(data.data(), 2, {1, 1, 2}), -1);  // longer than the data
  EXPECT_EQ(findWords(data.data(), data.size(), {}), -1);
}

TEST(FrameDataLogic, FoundPlaceStartsAtTheMatchOrNearTheEnd) {
  // Match of 3 words ending at 102 in a 1920 x 1080 frame, 32 columns, min offset 21.
  FoundPlace p = placeFound(102, 3, 1920, 1080, 32, 21);
  EXPECT_EQ(p.displayStart, 100);
  EXPECT_EQ(p.pixelMin, 102 % 32);
  EXPECT_EQ(p.pixelMax, 102 % 32 + 32);
  EXPECT_EQ(p.lineMin, 21 + 102 / 32);
  EXPECT_EQ(p.lineMax, 102 / 32 + 21 + 32);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(p.column, 0);
  EXPECT_EQ(p.count, 3);

  // At the very start the display starts at 0 and the mark sits on the words found.
  p = placeFound(2, 2, 1920, 1080, 32, 0);
  EXPECT_EQ(p.displayStart, 0);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(p.column, 1);

  // Beyond (height - 16) x width x 2 the display starts there.
  const long long limit = (20 - 16) * 64 * 2;
  p = placeFound(1000, 3, 64, 20, 64, 0);
  EXPECT_EQ(p.displayStart, limit);
  EXPECT_EQ(p.pixelMin, limit % 64);
  EXPECT_EQ(p.row, (998 - limit) / 32);
  EXPECT_EQ(p.column, (998 - limit) % 32);

  // Found words outside the grid are not marked.
  p = placeFound(limit + 2000, 3, 64, 20, 64, 0);
  EXPECT_EQ(p.row, -1);
}

TEST(FrameDataLogic, RecordSizes) {
  EXPECT_EQ(recordSizeFor(1920, 1080), 8294476);
  EXPECT_EQ(recordSizeFor(3840, 2160), 3840LL * 2160 * 4 + 76);
  EXPECT_EQ(recordSizeFor(0, 1080), 0);
  EXPECT_EQ(recordSizeFor(-5, 10), 0);
  // Would not fit the record's 32-bit size field.
  EXPECT_EQ(recordSizeFor(70000, 70000), 0);
  EXPECT_EQ(recordSizeFor(1LL << 40, 2), 0);

  EXPECT_EQ(wordsPerPixelFrom(1920 * 4, 1920), 2);
  EXPECT_EQ(wordsPerPixelFrom(1920 * 6, 1920), 3);
  EXPECT_EQ(wordsPerPixelFrom(0, 1920), 0);
  EXPECT_EQ(wordsPerPixelFrom(-8, 1920), 0);
  EXPECT_EQ(wordsPerPixelFrom(100, 0), 0);
}

}  // namespace
