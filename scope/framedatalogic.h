// The frame data viewer's arithmetic, free of any widget: word names, row numbering,
// the jump over the gap between the fields, the search and the sizes of the buffers.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlivex::framedata {

constexpr int kGridRows = 32;
constexpr int kGridColumns = 32;
constexpr int kGridCells = kGridRows * kGridColumns;
// Layout code of ancillary data.
constexpr unsigned kAncLayout = 0x10000000u;
constexpr int kMaxSearchWords = 16;

// Names of the words of a pixel, repeated along a row: the column header's table and
// the grid view's (which differs for layout code 4).
QStringList headerWordNames(unsigned wordsPerPixel, unsigned layout);
QStringList viewWordNames(unsigned wordsPerPixel, unsigned layout);
// Cells in one background band of the grid.
int bandLength(int wordsPerPixel, int nameCount);

// Where the lines of the current signal start.
struct LineGeometry {
  int lineOffset = 0;  // first line of the first field
  int iOffset = 0;     // first line of the second field
  bool interlaced = false;
};

// Line number shown on grid row `row` when the rows start at line `start`.
long long rowLineNumber(long long start, int row, long long frameHeight, const LineGeometry& g);
// Index of the frame line (in frame order) that the signal line `startLine` names.
long long frameLineIndex(long long startLine, const LineGeometry& g);
// The start line the entry takes for `line`: on an interlaced signal a line in the gap
// between the fields becomes the gap's upper end when moving down (previous < line) and
// its lower end otherwise; every other line stays.
long long gapTarget(long long line, long long previous, long long frameHeight, const LineGeometry& g);

// Step of the pixel and line stepping for the held modifiers.
int stepSize(Qt::KeyboardModifiers modifiers);

// The words a search text asks for: blank-separated fields, hexadecimal or decimal, a
// field that does not parse counts as 0, each cut to 16 bits; at most `columnCount` and
// 16 of them. Empty when no field parses.
std::vector<uint16_t> parseSearchWords(const QString& text, bool hex, int columnCount);
// Index of the last word of the first run of `words` in data[0..count); -1 when none.
long long findWords(const uint16_t* data, size_t count, const std::vector<uint16_t>& words);

// What a search found makes of the display.
struct FoundPlace {
  long long displayStart = 0;  // first word handed to the grid
  long long pixelMin = 0, pixelMax = 0;
  long long lineMin = 0, lineMax = 0;
  // The found words in the grid; row -1 when they lie outside it.
  int row = -1, column = 0, count = 0;
};
FoundPlace placeFound(long long last, int wordCount, long long frameWidth, long long frameHeight,
                      int columnCount, int minOffset);

// Bytes of the command record that carries a whole frame (width x height x 4 + 76);
// 0 when the size is not positive or does not fit the record's 32-bit size field.
long long recordSizeFor(long long width, long long height);
// Words per pixel from a reply's line byte count; 0 when it gives none.
int wordsPerPixelFrom(long long lineBytes, long long frameWidth);

}  // namespace orlivex::framedata
