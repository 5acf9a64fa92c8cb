// Graticule records of the scope tiles and their painting. A record is the hardware
// layer's answer to value id 64019 (or one the tile builds itself): the scale lines,
// labels, circle and targets that lie over a scope trace. Records come from outside, so
// every read is bounded by the record and every count by its group. The painting works
// on any QPainter; tests paint on a QImage.
#pragma once

#include <QLine>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// Integer label box: left, top, right, bottom.
struct RECT {
  int32_t left, top, right, bottom;
};
// Real label box in the same order.
struct tagRECTF {
  double left, top, right, bottom;
};
// One vectorscope colour target: 14 lines of int64 coordinates x1, y1, x2, y2.
struct YMVS_COLOR {
  int64_t line[14][4];
};
static_assert(sizeof(RECT) == 16, "integer label box");
static_assert(sizeof(tagRECTF) == 32, "real label box");
static_assert(sizeof(YMVS_COLOR) == 448, "colour target");

namespace orlivex::tiles {

// ---- Record layouts (byte offsets).

namespace vecrec {
constexpr size_t kSize = 16112;
constexpr size_t kAreaSize = 8, kAreaHeight = 12, kAreaRadius = 16;
constexpr size_t kSize64 = 40, kHeight64 = 48, kRadius = 56, kCentreY = 64, kCentreX = 72;
constexpr size_t kLines = 80;  // 21 lines of 32 bytes
constexpr int kLineCount = 21;
constexpr size_t kBoxes100 = 752, kLabels100 = 3440, kBoxes75 = 3536, kLabels75 = 6224;
constexpr size_t kNames = 6320, kColours = 6340;
constexpr int kTargets = 6;
constexpr size_t kStick = 15872, kStickTicks = 15936, kStickSwitch = 16096;
}  // namespace vecrec

namespace waverec {
constexpr size_t kSize = 15944;
constexpr size_t kFrame1 = 48, kFrame2 = 80;
constexpr size_t kA = 112, kB = 1712, kC = 3312, kCountA = 4912, kCountB = 4916, kCountC = 4920;
constexpr size_t kD = 4928, kE = 6528, kCountD = 8128, kCountE = 8132;
constexpr size_t kF = 8136, kSwitchF = 9736;
constexpr size_t kH1 = 9744, kH2 = 10224, kCountH = 10704;
constexpr size_t kExtra = 10712, kSwitchExtra = 10904;
struct LabelSet {
  size_t lumaText, chromaText, lumaBox, chromaBox, lumaCount, chromaCount;
};
constexpr LabelSet kSet1{10908, 11358, 11808, 12608, 13408, 13412};
constexpr LabelSet kSet2{13416, 13866, 14316, 15116, 15916, 15920};
constexpr size_t kNames = 15924, kSection = 15936;
}  // namespace waverec

namespace histrec {
constexpr size_t kSize = 5384;
constexpr size_t kFrame1 = 48, kFrame2 = 80;
constexpr size_t kA = 112, kB = 1712, kCountAB = 3312;
constexpr size_t kD = 3320, kCountD = 3640, kC = 3648, kCountC = 3840;
constexpr size_t kTexts = 3844, kColours = 4296, kLabelCount = 4496, kBoxes = 4504;
constexpr size_t kSection = 5312;
}  // namespace histrec

namespace cierec {
constexpr size_t kSize = 8096;
constexpr size_t kWidth = 48, kHeight = 56;
constexpr size_t kP = 64, kQ = 1664, kCountPQ = 3264;
constexpr size_t kX = 3272, kY = 3624, kCountXY = 3976;
constexpr size_t kTextsY = 3980, kTextsX = 4430, kLabelCount = 4880;
constexpr size_t kBoxesY = 4888, kBoxesX = 6488;
}  // namespace cierec

namespace audiorec {
constexpr size_t kSize = 1896;
constexpr size_t kLineCount = 56, kLines = 64, kLabelCount = 1664, kBoxes = 1668, kTexts = 1812;
}  // namespace audiorec

constexpr size_t kLabelField = 9, kNameField = 3;

// ---- Reading.

// Little-endian reads at byte offsets; whatever lies outside the record reads as zero.
// Coordinates are kept within +-2^24 so that sums and offsets of them cannot overflow.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
  template <size_t N>
  explicit RecordReader(const std::array<uint8_t, N>& a) : RecordReader(a.data(), N) {}

  int32_t i32(size_t offset) const;
  uint32_t u32(size_t offset) const;
  uint8_t byte(size_t offset) const;
  // The low 32 bits of an int64.
  int32_t low32(size_t offset) const;
  // A finite double (0 otherwise).
  double real(size_t offset) const;

  static int coord(int64_t v);
  static double coord(double v);
  int coordI32(size_t offset) const { return coord(int64_t(i32(offset))); }
  int coordLow32(size_t offset) const { return coord(int64_t(low32(offset))); }
  double coordReal(size_t offset) const { return coord(real(offset)); }

  // A count of a group that holds `capacity` entries, unsigned or signed.
  int countU32(size_t offset, int capacity) const;
  int countI32(size_t offset, int capacity) const;
  // A text field of `field` bytes: up to the first zero, at most field - 1 characters.
  QString text(size_t offset, size_t field) const;

  // Lines of four coordinates: int64 (low 32 bits used) or doubles.
  QLine line64(size_t offset) const;
  QLineF lineReal(size_t offset) const;
  RECT box(size_t offset) const;
  tagRECTF boxReal(size_t offset) const;

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// ---- Painting.

// The drawing steps of a graticule on a QPainter. Each is virtual so that a test can note
// what is drawn while it still reaches the painter.
class GraticulePainter {
 public:
  explicit GraticulePainter(QPainter& painter) : m_p(painter) {}
  virtual ~GraticulePainter() = default;
  QPainter& painter() { return m_p; }

  // A line as it stands, with the current pen.
  virtual void line(const QLineF& l);
  virtual void ellipse(const QRect& r);
  // An axis-aligned line with the current pen; a line of zero length draws nothing.
  virtual void axisLine(int x1, int y1, int x2, int y2);
  // A dashed axis-aligned line (width 1) in grey (g, g, g), endpoints in the given order.
  virtual void dashLine(int x1, int y1, int x2, int y2, unsigned grey);
  // The pen of a vectorscope target drawn in its colour, and back to white.
  virtual void targetPen(const QColor& colour);
  virtual void whitePen();
  // A black box outlined in the colour with the text centred in it.
  virtual void label(const RECT& box, const QString& text, Qt::GlobalColor colour);
  virtual void label(const tagRECTF& box, const QString& text, Qt::GlobalColor colour);
  // Plain text in the colour from the box's top left, no outline, not clipped to the box.
  virtual void text(const RECT& box, const QString& text, Qt::GlobalColor colour);
  virtual void text(const tagRECTF& box, const QString& text, Qt::GlobalColor colour);

 private:
  void framedText(const RECT& box, const QString& text, Qt::GlobalColor colour);
  void boxedText(const QRectF& box, const QString& text);

  QPainter& m_p;
};

// Opacity of a graticule of the given brightness (percent): 100 gives 0.99; kept within 0..1.
double graticuleOpacity(int brightness);
// Sets up a painter for a graticule: antialiasing, no brush, solid white pen of width 1,
// the opacity of the brightness.
void beginGraticule(QPainter& painter, int brightness);

struct GraticuleSource {
  const uint8_t* record = nullptr;
  size_t size = 0;
  int kind = 0;  // 1 vector, 2 waveform, 3 histogram, 4 chromaticity, 5 audio
  uint32_t options = 0;
  int brightness = 100;
  int drawType = 0;
  QSize tile;
};
// Paints the record. True when the tile keeps the picture (with the hidden bit it stays
// empty), false when its kind clears the graticule (kinds other than 1 to 5).
bool paintGraticule(GraticulePainter& painter, const GraticuleSource& source);

// Names a Qt global colour number of a record; numbers outside them are white.
Qt::GlobalColor recordColour(int32_t number);

// Rectangles of label boxes grown by (dx, dy): at (left + dx, top + dy) of size
// (right - left + dx, bottom - top + dy).
QRect fromRECT(const RECT& r, int dx, int dy);
QRectF fromRECTF(const tagRECTF& r, int dx, int dy);

}  // namespace orlivex::tiles
