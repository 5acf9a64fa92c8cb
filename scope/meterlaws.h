// The arithmetic of the audio meters, free of any screen: how a level word or a
// loudness becomes a bar, where the scale labels stand, which answer stands in for a
// missing level, where the meters lie in the panel, and how a selected line skips the
// gap between the two fields of an interlaced picture.
#pragma once

#include <QRect>

#include <cstdint>
#include <vector>

namespace orlivex::meters {

// Meter scales ("audioScaleType").
enum Scale : int {
  kDbfsRms = 0,
  kDbuSmpte = 0x10000,
  kDbuEbu18 = 0x20000,
  kDbuEbu0 = 0x40000,
  kDbuEbuPpm = 0x80000,
  kDbuBbcPpm = 0x100000,
  kLufs = 256,
  kLufsWide = 257,
  kLkfs = 512,
  kLkfsWide = 513,
};

bool isLoudnessScale(int scale);
// The scales that a level word reads on (the dBFS and dBU scales).
bool isLevelScale(int scale);

// Level law, for 16-bit level words (0 to 65535). The whole dB count of a word above 0.
int levelDb(long long v);
// (dB - 56) / 41: 0 at the bottom of the bar, 1 at its top; below 0 under the range.
double levelFraction(long long v);
// The distance from the meter top down to the top of the lit bar, for a meter H pixels
// high: 0 for level 0, never 0 otherwise.
long long levelPosition(long long v, long long h);
// The y of the peak line: 0 (none) for level 0 and under the range.
long long peakPosition(long long v, long long h);
// The pixel of a level from the top (fromTop) or the bottom of the bar. With
// belowAsEnd, a level under the range counts as the bottom end.
long long toPixel(long long v, bool fromTop, long long h, bool belowAsEnd);

// Loudness law: v in hundredths below zero (2300 is -23.00). A loudness outside the
// scale's range counts as its end: louder than the top gives the full bar, quieter
// than the bottom none.
long long loudnessPosition(long long v, int scale, long long h);

// Whether a meter paints a lit bar for this position.
bool barShown(long long position, long long h);

// The y a scale label is centred on: the value itself on a loudness scale, else the
// level law's pixel from the top (0 for level 0).
long long markerY(long long v, int scale, long long h);
// rect vertically centred on markerY for a text height th.
QRect markerOffset(QRect rect, long long v, int th, int scale, long long h);

struct MarkerLabel {
  const char* text;  // untranslated
  int top;
  int bottom;
};

// The labels of a scale, top to bottom, for a scale widget of that height and a text
// height th. False (and no labels) for a scale that has no table.
bool markerLabels(int scale, int height, int th, std::vector<MarkerLabel>* labels);

// The start word that stands for a level request the layer did not answer (-1).
uint32_t missingLevelWord(int scale);

// Where the meter panel's parts lie for a panel of w x h with that channel count.
struct MeterLayout {
  bool twoRows = false;
  QRect upperScale;
  QRect lowerScale;  // only with two rows
  QRect meters[16];
  QRect pairButtons[8];
};
MeterLayout meterLayout(int w, int h, int channels);

// The fixed controls of the panel.
struct ControlLayout {
  QRect reset, loudnessKind, config, peakMode, surround, freeze, freezeType, lineSelect, lineEdit;
};
ControlLayout controlLayout(int w);

// One line chosen in the line edit. On an interlaced signal a line between the fields
// jumps over the gap in the direction it was approached from.
struct LineStep {
  int line;         // the line the edit holds afterwards
  bool updateLast;  // whether the last line takes it
};
LineStep lineSelectStep(int line, long long lastLine, bool interlaced, int lineOffset, int iOffset,
                        long long signalLines);

// A line counted within the active picture, as the interleaved line of an interlaced
// frame of activeLines lines.
long long interleavedLine(long long line, long long activeLines);

}  // namespace orlivex::meters
