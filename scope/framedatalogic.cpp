/*
 * Does the viewer's calculations without keeping any state. One group translates between grid
 * rows, signal line numbers and frame line indices, taking the two fields of an interlaced signal
 * into account. Another turns search text into words, finds them in a buffer and works out which
 * part of the buffer to show; its results are passed from one function to the next, so the index
 * convention of the search must match the placing.
 */
#include "framedatalogic.h"

#include <algorithm>
#include <limits>

namespace orlivex::framedata {

namespace {

QStringList sharedNames(unsigned layout) {
  switch (layout) {
    case 1:
    case 4096:
    case 8192:
      return {"Cb-U", "Y0", "Cr-V", "Y1"};
    case 2:
      return {"Cr-V", "Y1", "Cb-U", "Y0"};
    case 16:
      return {"G", "B", "R", "G"};
    case kAncLayout:
      return {"0", "1", "2", "3"};
    default:
      return {};
  }
}

}  // namespace

// For layout code 4 anything but four words per pixel gets the three names in B, G, R order, while
// the view's table uses R, G, B and has no names for other counts.
QStringList headerWordNames(unsigned wordsPerPixel, unsigned layout) {
  if (layout == 4) return wordsPerPixel == 4 ? QStringList{"R", "G", "B", "A"} : QStringList{"B", "G", "R"};
  return sharedNames(layout);
}

QStringList viewWordNames(unsigned wordsPerPixel, unsigned layout) {
  if (layout == 4) {
    if (wordsPerPixel == 4) return {"R", "G", "B", "A"};
    if (wordsPerPixel == 3) return {"R", "G", "B"};
    return {};
  }
  return sharedNames(layout);
}

// A band covers whole pixels and, where it can, a full set of names: 2 words with 4 names give 4
// cells, 3 with 3 give 3. Without names it is one pixel wide, and an unknown word count is taken
// as 2.
int bandLength(int wordsPerPixel, int nameCount) {
  const int w = wordsPerPixel > 0 ? wordsPerPixel : 2;
  return w * std::max(1, nameCount / w);
}

// Works in frame order, where even positions belong to the earlier field and odd ones to the
// later. With offsets 21 and 584 and a height of 1080, a start at 21 labels the rows 21, 584, 22,
// 585; a start at 584 begins at position 1 and gives 584, 22, 585.
long long rowLineNumber(long long start, int row, long long frameHeight, const LineGeometry& g) {
  const long long L = g.lineOffset;
  const long long I = g.iOffset;
  const long long half = frameHeight / 2;
  // The field whose lines come first in the signal's numbering, and the other one.
  const bool firstIsL = L < I;
  const long long first = firstIsL ? L : I;
  const long long second = firstIsL ? I : L;
  long long f = start - first;
  if (!g.interlaced) return first + f + row;
  long long e;
  if (f > half) {
    if (start >= second) f = start - second;
    e = 2 * f + 1;
  } else {
    e = 2 * f;
  }
  const long long ek = e + row;
  return ((ek & 1) ? second : first) + ek / 2;
}

long long frameLineIndex(long long startLine, const LineGeometry& g) {
  const long long fromL = startLine - g.lineOffset;
  if (!g.interlaced) return fromL;
  if (fromL >= 0 && startLine <= std::max(g.lineOffset, g.iOffset)) return 2 * fromL;
  return 2 * std::max(0LL, startLine - g.iOffset) + 1;
}

long long gapTarget(long long line, long long previous, long long frameHeight, const LineGeometry& g) {
  if (!g.interlaced) return line;
  const long long L = g.lineOffset;
  const long long I = g.iOffset;
  const long long half = frameHeight / 2;
  long long from, to, upper, lower;
  if (I < L) {
    from = I + half;
    to = L - 1;
    upper = L - 1;
    lower = I + half - 1;
  } else {
    from = half;
    to = I;
    upper = I;
    lower = half - 1;
  }
  // The range is half open, so its upper end counts as a valid line. With offsets 21 and 584 and a
  // height of 1080, going from 539 to 540 lands on 584, and going from 584 to 583 lands on 539.
  if (line < from || line >= to) return line;
  return previous < line ? upper : lower;
}

int stepSize(Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (modifiers & Qt::AltModifier) return shift ? 50 : 10;
  return shift ? 5 : 1;
}

std::vector<uint16_t> parseSearchWords(const QString& text, bool hex, int columnCount) {
  std::vector<uint16_t> words;
  const int limit = std::min(columnCount, kMaxSearchWords);
  bool anyParsed = false;
  const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& field : fields) {
    if (static_cast<int>(words.size()) >= limit) break;
    bool ok = false;
    const long long v = field.toLongLong(&ok, hex ? 16 : 10);
    anyParsed = anyParsed || ok;
    // The mask keeps the low 16 bits, so hexadecimal 1FFFF searches for FFFF. An unreadable field
    // still takes its place as 0, which keeps the later words at their distance.
    words.push_back(static_cast<uint16_t>(ok ? (v & 0xFFFF) : 0));
  }
  // Without this, text with nothing readable in it would search for zeros and match blank data.
  if (!anyParsed) words.clear();
  return words;
}

long long findWords(const uint16_t* data, size_t count, const std::vector<uint16_t>& words) {
  if (!data || words.empty() || words.size() > count) return -1;
  const uint16_t* end = data + count;
  const uint16_t* at = std::search(data, end, words.begin(), words.end());
  if (at == end) return -1;
  // Points at the last matched word: three words found at index 10 return 12. placeFound takes the
  // word count off again to get the start.
  return static_cast<long long>(at - data) + static_cast<long long>(words.size()) - 1;
}

FoundPlace placeFound(long long last, int wordCount, long long frameWidth, long long frameHeight,
                      int columnCount, int minOffset) {
  FoundPlace p;
  const long long matchStart = last - wordCount + 1;
  // Near the end of the frame the display start is held at this index, so the match appears
  // further down the grid instead of at its top. For 1920 x 1080 it is 1064 * 1920 * 2 = 4085760.
  const long long limit = (frameHeight - 16) * frameWidth * 2;
  long long i = last;
  if (limit >= 0 && i > limit) {
    i = limit;
    p.displayStart = limit;
  } else {
    // A match at index 1 is shown from 0, so that it stands in the second cell.
    p.displayStart = matchStart <= 1 ? 0 : matchStart;
  }
  const long long c = columnCount > 0 ? columnCount : 1;
  p.pixelMin = i % c;
  p.pixelMax = p.pixelMin + 32;
  p.lineMin = minOffset + i / c;
  p.lineMax = i / c + minOffset + 32;
  // The grid shows the words from the display start, 32 to a row.
  const long long g = matchStart - p.displayStart;
  if (g >= 0 && g < kGridCells) {
    p.row = static_cast<int>(g / kGridColumns);
    p.column = static_cast<int>(g % kGridColumns);
    // Marks just the part on the first grid row: four words from column 30 give a count of 2.
    p.count = std::min(wordCount, kGridColumns - p.column);
  }
  return p;
}

long long recordSizeFor(long long width, long long height) {
  const long long kMaxSide = std::numeric_limits<int32_t>::max();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  // 1920 x 1080 gives 8294476 bytes.
  const long long size = width * height * 4 + 76;
  if (size > static_cast<long long>(std::numeric_limits<uint32_t>::max())) return 0;
  return size;
}

// A word is two bytes: 7680 bytes for 1920 pixels give 2. Fractions are dropped, so less than two
// bytes per pixel also yields 0.
int wordsPerPixelFrom(long long lineBytes, long long frameWidth) {
  if (lineBytes <= 0 || frameWidth <= 0) return 0;
  const long long w = lineBytes / frameWidth / 2;
  return static_cast<int>(std::min<long long>(w, std::numeric_limits<int>::max()));
}

}  // namespace orlivex::framedata
