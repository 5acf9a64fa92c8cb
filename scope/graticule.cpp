/*
 * Turns the binary record of a graticule into lines, frames and labels on a QPainter.
 * paintGraticule picks one of five painters by the kind; that painter asks a RecordReader for
 * values at fixed offsets and hands the shapes to the GraticulePainter. Reads past the end of the
 * record give zero, counts are held to a capacity and coordinates to a fixed range, so a short or
 * damaged record still leads to a bounded amount of drawing. The painters build on the white pen,
 * empty brush and opacity that beginGraticule sets, so it has to run on the same QPainter first.
 */
#include "graticule.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tilegeometry.h"

namespace orlivex::tiles {

namespace {

// The bound, 16777216, leaves room to add offsets and take differences in an int: two such values
// make 33554432, far below the int's limit.
constexpr int64_t kCoordLimit = int64_t(1) << 24;

// Copies the value out by memcpy because an offset need not be aligned for T. A value that does
// not fit whole gives 0: four bytes at offset 8 of a 10 byte record find just 2.
template <typename T>
T readAt(const uint8_t* data, size_t size, size_t offset) {
  T v{};
  if (offset <= size && sizeof(T) <= size - offset) memcpy(&v, data + offset, sizeof(T));
  return v;
}

}  // namespace

// ---- Reading.

int32_t RecordReader::i32(size_t offset) const {
  return readAt<int32_t>(m_data, m_size, offset);
}

uint32_t RecordReader::u32(size_t offset) const {
  return readAt<uint32_t>(m_data, m_size, offset);
}

uint8_t RecordReader::byte(size_t offset) const {
  return readAt<uint8_t>(m_data, m_size, offset);
}

// An eight-byte field is read whole and cut to its low half, taken as signed: 0xFFFFFFFF there
// gives -1 whatever the high half holds.
int32_t RecordReader::low32(size_t offset) const {
  return static_cast<int32_t>(static_cast<uint32_t>(readAt<uint64_t>(m_data, m_size, offset)));
}

double RecordReader::real(size_t offset) const {
  const double v = readAt<double>(m_data, m_size, offset);
  return std::isfinite(v) ? v : 0.0;
}

int RecordReader::coord(int64_t v) {
  return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

double RecordReader::coord(double v) {
  // NaN would pass through clamp unchanged, and casting it to int later would be undefined.
  if (!std::isfinite(v)) return 0.0;
  return std::clamp(v, -double(kCoordLimit), double(kCoordLimit));
}

int RecordReader::countU32(size_t offset, int capacity) const {
  // Compared as unsigned, so 0xFFFFFFFF ends at the capacity; countI32 reads the same bits as -1
  // and gives 0.
  return static_cast<int>(std::min<uint32_t>(u32(offset), static_cast<uint32_t>(capacity)));
}

int RecordReader::countI32(size_t offset, int capacity) const {
  return std::clamp<int32_t>(i32(offset), 0, capacity);
}

QString RecordReader::text(size_t offset, size_t field) const {
  QByteArray bytes;
  // The field's last byte is left out, so a text without a terminator ends after field - 1
  // characters. Past the record's end byte() gives 0, which also ends the text.
  for (size_t i = 0; i + 1 < field; ++i) {
    const uint8_t c = byte(offset + i);
    if (c == 0) break;
    bytes.append(static_cast<char>(c));
  }
  return QString::fromLatin1(bytes);
}

QLine RecordReader::line64(size_t offset) const {
  // Four fields of eight bytes, hence the step of 32 between lines in the painters below.
  return QLine(coordLow32(offset), coordLow32(offset + 8), coordLow32(offset + 16), coordLow32(offset + 24));
}

QLineF RecordReader::lineReal(size_t offset) const {
  return QLineF(coordReal(offset), coordReal(offset + 8), coordReal(offset + 16), coordReal(offset + 24));
}

RECT RecordReader::box(size_t offset) const {
  return RECT{coordI32(offset), coordI32(offset + 4), coordI32(offset + 8), coordI32(offset + 12)};
}

tagRECTF RecordReader::boxReal(size_t offset) const {
  return tagRECTF{coordReal(offset), coordReal(offset + 8), coordReal(offset + 16), coordReal(offset + 24)};
}

// ---- Painting steps.

void GraticulePainter::line(const QLineF& l) {
  m_p.drawLine(l);
}

void GraticulePainter::ellipse(const QRect& r) {
  m_p.drawEllipse(r);
}

namespace {

// Through the pixels' centres: an antialiased line of width 1 on the pixels' edges would
// spread over two half-lit rows (or columns), half a pixel off its place.
QLineF onPixels(const QLine& l) {
  return QLineF(l.x1() + 0.5, l.y1() + 0.5, l.x2() + 0.5, l.y2() + 0.5);
}

}  // namespace

void GraticulePainter::axisLine(int x1, int y1, int x2, int y2) {
  QLine l;
  // The full name is needed, since the member axisLine hides the free function. A false result
  // means there is nothing to draw.
  if (!orlivex::tiles::axisLine(x1, y1, x2, y2, true, l)) return;
  const QPen old = m_p.pen();
  m_p.drawLine(onPixels(l));
  m_p.setPen(old);
}

void GraticulePainter::dashLine(int x1, int y1, int x2, int y2, unsigned grey) {
  QLine l;
  if (!orlivex::tiles::axisLine(x1, y1, x2, y2, false, l)) return;
  const QPen old = m_p.pen();
  const int g = static_cast<int>(std::min(grey, 255u));
  m_p.setPen(QPen(QBrush(QColor(g, g, g)), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
  m_p.drawLine(onPixels(l));
  m_p.setPen(old);
}

void GraticulePainter::targetPen(const QColor& colour) {
  m_p.setPen(QPen(QBrush(colour), 1.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

void GraticulePainter::whitePen() {
  m_p.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine));
}

void GraticulePainter::label(const RECT& box, const QString& text, Qt::GlobalColor colour) {
  framedText(box, text, colour);
}

void GraticulePainter::label(const tagRECTF& box, const QString& text, Qt::GlobalColor colour) {
  // On whole pixels, as the other boxes: a frame between pixels is two grey pixels wide
  // and runs into the text.
  const auto whole = [](double v) { return static_cast<int32_t>(std::lround(RecordReader::coord(v))); };
  framedText(RECT{whole(box.left), whole(box.top), whole(box.right), whole(box.bottom)}, text, colour);
}

void GraticulePainter::framedText(const RECT& box, const QString& text, Qt::GlobalColor colour) {
  const QPen old = m_p.pen();
  m_p.setBrush(QBrush(Qt::black, Qt::SolidPattern));
  m_p.setPen(QPen(QColor(colour)));
  m_p.drawRect(QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1)));
  boxedText(QRectF(box.left, box.top, double(box.right) - box.left, double(box.bottom) - box.top), text);
  m_p.setPen(old);
  // The brush ends empty rather than as it was before, so a later ellipse or rectangle is not
  // filled.
  m_p.setBrush(Qt::NoBrush);
}

// A text centred in its box by its glyphs' own outline, its font made smaller where the
// glyphs would reach the box's frame: a sign or a digit's top drawn on the frame reads as
// another character ("-50" as "E50").
void GraticulePainter::boxedText(const QRectF& box, const QString& text) {
  const QFont font = m_p.font();
  // The frame and a pixel clear of it on each side; across, a pixel more for the glyphs'
  // smoothed edges.
  const double roomW = box.width() - 6, roomH = box.height() - 4;
  QFont used = font;
  QRectF ink = QFontMetricsF(used).tightBoundingRect(text);
  // Shrinks in at most 24 steps until the glyphs fit; a 40 x 16 box leaves 34 x 12 for them. A box
  // without room skips the loop and keeps the font's full size, as no size would fit.
  for (int k = 0; k < 24 && roomW > 0 && roomH > 0 && (ink.width() > roomW || ink.height() > roomH); ++k) {
    // pixelSize() is -1 for a font set in points, so the unit in use decides the step: one pixel,
    // stopping at 6, or half a point, stopping at about 4.
    if (used.pixelSize() > 0) {
      if (used.pixelSize() <= 6) break;
      used.setPixelSize(used.pixelSize() - 1);
    } else {
      if (used.pointSizeF() <= 4.0) break;
      used.setPointSizeF(used.pointSizeF() - 0.5);
    }
    ink = QFontMetricsF(used).tightBoundingRect(text);
  }
  m_p.setFont(used);
  // Whole pixels: text between them blurs.
  const QPointF at(std::round(box.center().x() - ink.center().x()), std::round(box.center().y() - ink.center().y()));
  m_p.drawText(at, text);
  // The full-size font comes back, or one label made small would shrink those after it.
  m_p.setFont(font);
}

void GraticulePainter::text(const RECT& box, const QString& text, Qt::GlobalColor colour) {
  const QPen old = m_p.pen();
  m_p.setPen(QColor(colour));
  // Not clipped to the box: the histogram's section names come in boxes of no height.
  m_p.drawText(QRectF(box.left, box.top, double(box.right) - box.left, double(box.bottom) - box.top),
               Qt::TextDontClip, text);
  m_p.setPen(old);
}

void GraticulePainter::text(const tagRECTF& box, const QString& text, Qt::GlobalColor colour) {
  const QPen old = m_p.pen();
  m_p.setPen(QColor(colour));
  m_p.drawText(QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top), Qt::TextDontClip, text);
  m_p.setPen(old);
}

double graticuleOpacity(int brightness) {
  // 100 gives 0.99 by a case of its own, 50 gives 0.5, and values below 0 or above 100 end at 0
  // and 1.
  if (brightness == 100) return 0.99;
  return std::clamp(brightness / 100.0, 0.0, 1.0);
}

void beginGraticule(QPainter& painter, int brightness) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine));
  painter.setOpacity(graticuleOpacity(brightness));
}

Qt::GlobalColor recordColour(int32_t number) {
  // Qt's named colours run from 0 to 19; a number such as -1 or 20 in the record names none of
  // them and turns white.
  if (number < Qt::color0 || number > Qt::transparent) return Qt::white;
  return static_cast<Qt::GlobalColor>(number);
}

QRect fromRECT(const RECT& r, int dx, int dy) {
  return QRect(r.left + dx, r.top + dy, r.right - r.left + dx, r.bottom - r.top + dy);
}

QRectF fromRECTF(const tagRECTF& r, int dx, int dy) {
  return QRectF(r.left + dx, r.top + dy, r.right - r.left + dx, r.bottom - r.top + dy);
}

// ---- Records.

namespace {

RECT shifted(RECT r, int dy) {
  r.top += dy;
  r.bottom += dy;
  return r;
}

void axis(GraticulePainter& g, const RecordReader& r, size_t offset, int dy) {
  const QLineF l = r.lineReal(offset);
  // The fraction is cut before dy is added, so a line keeps the same place within each section:
  // 10.9 with dy 200 gives 210.
  g.axisLine(static_cast<int>(l.x1()), static_cast<int>(l.y1()) + dy, static_cast<int>(l.x2()),
             static_cast<int>(l.y2()) + dy);
}

void paintVector(GraticulePainter& g, const RecordReader& r, uint32_t options) {
  using namespace vecrec;
  const int cx = r.coordLow32(kCentreX), cy = r.coordLow32(kCentreY), radius = r.coordLow32(kRadius);
  // The 1 taken off makes the circle's box 2 * radius wide: centre 100 and radius 50 span 50 to
  // 149.
  g.ellipse(QRect(QPoint(cx - radius, cy - radius), QPoint(cx + radius - 1, cy + radius - 1)));
  for (int i = 0; i < kLineCount; ++i) {
    if (i >= 14 && i <= 17 && (options & 0x8000000u)) continue;
    if (i == 20 && (options & 0x4000000u)) continue;
    g.line(r.line64(kLines + i * 32));
  }
  const bool show100 = !(options & 0x2000000u), show75 = !(options & 0x1000000u);
  const bool coloured = (options & 4) != 0;
  for (int t = 0; t < kTargets; ++t) {
    const uint32_t c = r.u32(kColours + t * 4);
    // A colour byte works as a switch, with red in the lowest: 0x00FF00 and 0x000100 both give
    // full green.
    const QColor colour((c & 0xFF) ? 255 : 0, (c & 0xFF00) ? 255 : 0, (c & 0xFF0000) ? 255 : 0);
    auto box = [&](size_t base) {
      if (coloured) g.targetPen(colour);
      for (int k = 0; k < 14; ++k) g.line(r.line64(base + t * sizeof(YMVS_COLOR) + k * 32));
      // Without this the stick lines further down would be drawn with the last target's pen.
      if (coloured) g.whitePen();
    };
    if (show100) box(kBoxes100);
    if (show75) box(kBoxes75);
    const QString name = r.text(kNames + t * kNameField, kNameField);
    if (name.isEmpty() || (!show75 && !show100)) continue;
    // The name sits at the 75 boxes when they are shown, and moves to the 100 boxes when those
    // stand alone.
    g.text(r.box((show75 ? kLabels75 : kLabels100) + t * sizeof(RECT)), name, Qt::white);
  }
  if (r.i32(kStickSwitch) == 1 && !(options & 0x10000000u)) {
    QPoint p[4];
    for (int k = 0; k < 4; ++k) p[k] = QPoint(r.coordLow32(kStick + k * 16), r.coordLow32(kStick + k * 16 + 8));
    // p[0] and p[3] are opposite corners; the four lines close the outline 0, 1, 3, 2.
    g.line(QLineF(p[0], p[1]));
    g.line(QLineF(p[0], p[2]));
    g.line(QLineF(p[2], p[3]));
    g.line(QLineF(p[1], p[3]));
    for (int k = 0; k < 5; ++k) g.line(r.line64(kStickTicks + k * 32));
  }
}

void paintWaveform(GraticulePainter& g, const RecordReader& r, const GraticuleSource& s, double opacity) {
  using namespace waverec;
  const uint32_t options = s.options;
  const bool draw4 = (s.drawType & 0xFF) == 4;
  const bool onlyLuma = (options & 2) && !draw4;
  // Stacked means three sections below each other, one component in each. Either of two option
  // bits puts everything into one section, and so does the luma-only option, which draw type 4
  // ignores.
  const bool stacked = !(options & 0x60000000u) && !onlyLuma;
  const int sections = stacked ? 3 : 1;
  const int left = r.coordI32(0), bottom = r.coordI32(12), right = r.coordI32(8);
  // The width of one of three columns side by side, with two gaps of 15 between them: frame lines
  // at x 40 and 670 give (630 - 30) / 3 = 200.
  const int H = static_cast<int>((r.coordReal(kFrame2 + 0) - r.coordReal(kFrame1 + 0) - 30) / 3);
  const unsigned grey = static_cast<unsigned>(opacity * 255);
  const int sectionHeight = r.coordI32(kSection);
  const int countA = r.countU32(kCountA, 50), countB = r.countU32(kCountB, 50), countC = r.countU32(kCountC, 50);
  const int countD = r.countU32(kCountD, 50), countE = r.countU32(kCountE, 50);
  const int countH = r.countI32(kCountH, 15);
  static const uint32_t rgbBits[3] = {0x1000, 0x2000, 0x4000}, ycbcrBits[3] = {0x10000, 0x20000, 0x40000};
  // Without stacking this value stays as it is, and the forced bit 0x10000 makes the single
  // section count as luma whatever else the options hold.
  uint32_t channel = (options & 0xFEFFFEu) | 0x10001u;
  int dy = 0;
  for (int section = 0; section < sections; ++section, dy += sectionHeight) {
    // One component bit replaces the whole group: the second section gets 0x2000, a luma scale,
    // for draw type 4 and 0x20000, a chroma scale, otherwise.
    if (stacked) channel = (channel & ~0x7F000u) | (draw4 ? rgbBits : ycbcrBits)[section];
    // Every R'G'B' component reads 0 .. 100 like luma; only Cb and Cr take the chroma
    // scale (green and blue are no chroma sections).
    const bool lumaSection = (channel & 0x17000u) != 0;
    const bool chromaSection = (channel & 0x60000u) != 0;

    // A luma section whose group A is empty falls back to the lines of group B.
    if (lumaSection && countA != 0) {
      for (int k = 0; k < countA; ++k) axis(g, r, kA + k * 32, dy);
    } else {
      for (int k = 0; k < countB; ++k) axis(g, r, kB + k * 32, dy);
    }
    for (int k = 0; k < countC; ++k) axis(g, r, kC + k * 32, dy);

    auto dashed = [&](size_t offset) {
      const QLineF l = r.lineReal(offset);
      g.dashLine(static_cast<int>(l.x1()), static_cast<int>(l.y1()) + dy, static_cast<int>(l.x2()),
                 static_cast<int>(l.y2()) + dy, grey);
    };
    for (int k = 0; k < countD; ++k) dashed(kD + k * 32);
    for (int k = 0; k < countE; ++k) dashed(kE + k * 32);

    const bool lumaLabels = lumaSection || !stacked;
    for (const LabelSet& set : {kSet1, kSet2}) {
      const int lumaCount = r.countI32(set.lumaCount, 50), chromaCount = r.countI32(set.chromaCount, 50);
      // One loop serves both lists, which may differ in length. At an index the luma text wins if
      // it is there and the section takes luma labels; otherwise the chroma text at the same index
      // is drawn.
      for (int k = 0; k < std::max(lumaCount, chromaCount); ++k) {
        const QString luma = k < lumaCount ? r.text(set.lumaText + k * kLabelField, kLabelField) : QString();
        if (k < lumaCount && !luma.isEmpty() && lumaLabels) {
          g.label(shifted(r.box(set.lumaBox + k * sizeof(RECT)), dy), luma, Qt::white);
          continue;
        }
        if (k >= chromaCount) continue;
        const QString chroma = r.text(set.chromaText + k * kLabelField, kLabelField);
        if (!chroma.isEmpty()) g.label(shifted(r.box(set.chromaBox + k * sizeof(RECT)), dy), chroma, Qt::white);
      }
    }

    if (r.byte(kNames) != 0) {
      const int w = right - left, cx = left + w / 2;
      auto name = [&](int x1, int x2, int top, const char* text) {
        g.label(RECT{x1, top, x2, top + 16}, QString::fromLatin1(text), Qt::white);
      };
      if (stacked) {
        static const struct {
          uint32_t bit;
          const char* text;
        } names[] = {{0x1000, "red"},      {0x2000, "green"},      {0x4000, "blue"},
                     {0x10000, "y luma"}, {0x20000, "cb chroma"}, {0x40000, "cr chroma"}};
        const char* text = "";
        for (const auto& n : names)
          if (channel & n.bit) {
            text = n.text;
            break;
          }
        const int third = s.tile.height() / 3;
        // A name is 16 high and is kept within its third of the tile. With a third of 200, bottom
        // 190 would reach 206, so the name moves up to 184; with bottom 180 it starts right there.
        const int top = bottom + 16 > third ? third + dy - 16 : bottom + dy;
        name(cx - w / 3, cx + w / 3, top, text);
      } else if (options & 0x40000000u) {
        name(cx - w / 3, cx + w / 3, bottom + dy, draw4 ? "RGB" : "comp");
      } else if (options & 0x20000000u) {
        static const char* rgb[3] = {"red", "green", "blue"};
        static const char* ycbcr[3] = {"y luma", "cb chroma", "cr chroma"};
        for (int j = 0; j < 3; ++j) {
          // Centres the name under its column. With left 40 and H 200 the names start at 74, 289
          // and 504 and are 132 wide, so the first is centred on 140, the middle of 40 to 240.
          const int x1 = left + (H / 2 - H / 3) + j * (H + 15);
          name(x1, x1 + 2 * (H / 3), bottom + dy, (draw4 ? rgb : ycbcr)[j]);
        }
      }
    }

    if (r.i32(kSwitchF) != 0)
      for (int k = 0; k < 20; ++k) axis(g, r, kF + k * 32, dy);
    if (r.i32(kSwitchExtra) != 0)
      for (int k = 0; k < 6; ++k) axis(g, r, kExtra + k * 32, dy);
    axis(g, r, kFrame1, dy);
    axis(g, r, kFrame2, dy);
    for (int k = 0; k < countH; ++k) axis(g, r, (chromaSection ? kH2 : kH1) + k * 32, dy);
  }
}

void paintHistogram(GraticulePainter& g, const RecordReader& r, uint32_t options) {
  using namespace histrec;
  const int sections = (options & 2) ? 1 : 3;
  const int countAB = r.countU32(kCountAB, 50), countD = r.countU32(kCountD, 10), countC = r.countU32(kCountC, 6);
  const int labels = r.countU32(kLabelCount, 50);
  const int sectionHeight = r.coordI32(kSection), top = r.coordI32(4);
  const bool rgb = (options & 0x40000000u) != 0;
  static const char* rgbNames[3] = {"red", "green", "blue"};
  static const char* yNames[3] = {"Y", "cb", "cr"};
  int dy = 0;
  for (int section = 0; section < sections; ++section, dy += sectionHeight) {
    for (int k = 0; k < countAB; ++k) {
      axis(g, r, kA + k * 32, dy);
      axis(g, r, kB + k * 32, dy);
      // Labels are painted in the lowest section alone, while the lines of A and B repeat in each.
      if (section != sections - 1 || k >= labels) continue;
      const QString text = r.text(kTexts + k * kLabelField, kLabelField);
      if (!text.isEmpty())
        g.label(shifted(r.box(kBoxes + k * sizeof(RECT)), dy), text, recordColour(r.i32(kColours + k * 4)));
    }
    axis(g, r, kFrame1, dy);
    axis(g, r, kFrame2, dy);
    for (int k = 0; k < countC; ++k) axis(g, r, kC + k * 32, dy);
    for (int k = 0; k < countD; ++k) axis(g, r, kD + k * 32, dy);
    // The name sits beside the scale line that the count of group D picks out; the
    // count is within the scale groups, so the anchor always lies inside the record.
    const int n = countD;
    const int nameLeft = static_cast<int>(r.lineReal(kA + n * 32).x2()) + 20;
    const int nameRight = static_cast<int>(r.lineReal(kB + n * 32).x1()) + 40;
    const int y = top + dy + 20;
    // Top and bottom are equal: the text is not clipped, so the box just gives the corner where
    // the name starts.
    g.text(RECT{nameLeft, y, nameRight, y}, QString::fromLatin1((rgb ? rgbNames : yNames)[section]), Qt::white);
  }
}

void paintChromaticity(GraticulePainter& g, const RecordReader& r) {
  using namespace cierec;
  const int grid = r.countI32(kCountXY, 11), ticks = r.countI32(kCountPQ, 50), labels = r.countI32(kLabelCount, 50);
  for (int k = 0; k < grid; ++k) {
    g.line(r.lineReal(kX + k * 32));
    g.line(r.lineReal(kY + k * 32));
  }
  for (int k = 0; k < ticks; ++k) {
    g.line(r.lineReal(kP + k * 32));
    g.line(r.lineReal(kQ + k * 32));
    // Ticks and labels have counts of their own; ticks beyond the labels stay bare, and labels
    // beyond the ticks are not drawn.
    if (k >= labels) continue;
    const QString y = r.text(kTextsY + k * kLabelField, kLabelField);
    if (!y.isEmpty()) g.label(r.boxReal(kBoxesY + k * sizeof(tagRECTF)), y, Qt::white);
    const QString x = r.text(kTextsX + k * kLabelField, kLabelField);
    if (!x.isEmpty()) g.label(r.boxReal(kBoxesX + k * sizeof(tagRECTF)), x, Qt::white);
  }
}

void paintAudio(GraticulePainter& g, const RecordReader& r) {
  using namespace audiorec;
  const int lines = r.countI32(kLineCount, 50), labels = r.countI32(kLabelCount, 9);
  for (int k = 0; k < lines; ++k) g.line(r.line64(kLines + k * 32));
  // There is no test for an empty text here, so such a label still paints its black framed box.
  for (int k = 0; k < labels; ++k)
    g.label(r.box(kBoxes + k * sizeof(RECT)), r.text(kTexts + k * kLabelField, kLabelField), Qt::white);
}

}  // namespace

bool paintGraticule(GraticulePainter& g, const GraticuleSource& s) {
  // False means that the kind has no painter here and nothing was drawn.
  if (s.kind < 1 || s.kind > 5) return false;
  // Hidden by its top option bit, the graticule still counts as handled, hence true without a
  // stroke.
  if (s.options & 0x80000000u) return true;
  const RecordReader r(s.record, s.size);
  switch (s.kind) {
    case 1:
      paintVector(g, r, s.options);
      break;
    case 2:
      paintWaveform(g, r, s, graticuleOpacity(s.brightness));
      break;
    case 3:
      paintHistogram(g, r, s.options);
      break;
    case 4:
      paintChromaticity(g, r);
      break;
    default:
      paintAudio(g, r);
      break;
  }
  return true;
}

}  // namespace orlivex::tiles
