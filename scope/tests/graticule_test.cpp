// Graticule records painted on an image, and the records the tile computes itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graticule.h"
#include "graticulebuild.h"
#include "scopetestsupport.h"
#include "sysutil.h"
#include "testsupport.h"
#include "tilegeometry.h"

using namespace orlivex::tiles;

namespace {

// A record under construction.
struct Record {
  explicit Record(size_t size) : bytes(size, 0) {}
  template <typename T>
  void put(size_t offset, T v) {
    memcpy(bytes.data() + offset, &v, sizeof(v));
  }
  void lineReal(size_t offset, double x1, double y1, double x2, double y2) {
    for (double v : {x1, y1, x2, y2}) put(offset, v), offset += 8;
  }
  void line64(size_t offset, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    for (int64_t v : {x1, y1, x2, y2}) put(offset, v), offset += 8;
  }
  void box(size_t offset, int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t v : {l, t, r, b}) put(offset, v), offset += 4;
  }
  void text(size_t offset, const char* s) { memcpy(bytes.data() + offset, s, strlen(s)); }
  std::vector<uint8_t> bytes;
};

// Notes every step as it reaches the painter.
struct Step {
  std::string what;  // "line", "axis", "dash", "label", "text", "ellipse", "pen"
  QRectF at;         // a line as (x1, y1) - (x2, y2) in left/top/right/bottom
  QString text;
  QColor colour;
  unsigned grey = 0;
  double opacity = 0;
};

class Recorder : public GraticulePainter {
 public:
  using GraticulePainter::GraticulePainter;
  std::vector<Step> steps;

  void line(const QLineF& l) override {
    note("line", QRectF(QPointF(l.x1(), l.y1()), QPointF(l.x2(), l.y2())));
    GraticulePainter::line(l);
  }
  void ellipse(const QRect& r) override {
    note("ellipse", QRectF(r));
    GraticulePainter::ellipse(r);
  }
  void axisLine(int x1, int y1, int x2, int y2) override {
    note("axis", QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    GraticulePainter::axisLine(x1, y1, x2, y2);
  }
  void dashLine(int x1, int y1, int x2, int y2, unsigned grey) override {
    Step& s = note("dash", QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    s.grey = grey;
    GraticulePainter::dashLine(x1, y1, x2, y2, grey);
  }
  void targetPen(const QColor& c) override {
    note("pen", QRectF()).colour = c;
    GraticulePainter::targetPen(c);
  }
  void label(const RECT& b, const QString& t, Qt::GlobalColor c) override {
    Step& s = note("label", QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)));
    s.text = t;
    s.colour = QColor(c);
    GraticulePainter::label(b, t, c);
  }
  void label(const tagRECTF& b, const QString& t, Qt::GlobalColor c) override {
    Step& s = note("label", QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)));
    s.text = t;
    s.colour = QColor(c);
    GraticulePainter::label(b, t, c);
  }
  void text(const RECT& b, const QString& t, Qt::GlobalColor c) override {
    Step& s = note("text", QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)));
    s.text = t;
    s.colour = QColor(c);
    GraticulePainter::text(b, t, c);
  }

  std::vector<Step> of(const std::string& what) const {
    std::vector<Step> out;
    for (const Step& s : steps)
      if (s.what == what) out.push_back(s);
    return out;
  }
  QStringList texts(const std::string& what) const {
    QStringList out;
    for (const Step& s : of(what)) out << s.text;
    return out;
  }

 private:
  Step& note(const char* what, QRectF at) {
    Step s;
    s.what = what;
    s.at = at;
    s.opacity = painter().opacity();
    steps.push_back(s);
    return steps.back();
  }
};

// Paints a record on a transparent image of the tile's size.
struct Canvas {
  Canvas(int w, int h, int brightness) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
    image.fill(Qt::transparent);
    painter.begin(&image);
    beginGraticule(painter, brightness);
    recorder = std::make_unique<Recorder>(painter);
  }
  bool paint(const Record& r, int kind, uint32_t options, int drawType = 3, int brightness = 100) {
    GraticuleSource s;
    s.record = r.bytes.data();
    s.size = r.bytes.size();
    s.kind = kind;
    s.options = options;
    s.brightness = brightness;
    s.drawType = drawType;
    s.tile = image.size();
    const bool keep = paintGraticule(*recorder, s);
    painter.end();
    return keep;
  }
  bool blank() const {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
  }
  QImage image;
  QPainter painter;
  std::unique_ptr<Recorder> recorder;
};

class Graticule : public ::testing::Test {
 protected:
  void SetUp() override { scopetest::ensureApp(); }
};

// A waveform record for a 600 x 600 tile: area (36, 3) - (594, 150), section height 190,
// one luma and one chroma scale line, one dashed line, one label of each kind.
Record waveform() {
  Record r(waverec::kSize);
  r.box(0, 36, 3, 594, 150);
  r.lineReal(waverec::kFrame1, 36, 3, 36, 150);
  r.lineReal(waverec::kFrame2, 366, 3, 366, 150);  // H = (366 - 36 - 30) / 3 = 100
  r.lineReal(waverec::kA, 36, 10, 594, 10);
  r.lineReal(waverec::kB, 36, 20, 594, 20);
  r.put<uint32_t>(waverec::kCountA, 1);
  r.put<uint32_t>(waverec::kCountB, 1);
  r.lineReal(waverec::kD, 36, 30, 594, 30);
  r.put<uint32_t>(waverec::kCountD, 1);
  r.text(waverec::kSet1.lumaText, "100");
  r.text(waverec::kSet1.chromaText, "+50");
  r.box(waverec::kSet1.lumaBox, 2, 40, 30, 50);
  r.box(waverec::kSet1.chromaBox, 2, 60, 30, 70);
  r.put<int32_t>(waverec::kSet1.lumaCount, 1);
  r.put<int32_t>(waverec::kSet1.chromaCount, 1);
  r.bytes[waverec::kNames] = 1;
  r.put<int32_t>(waverec::kSection, 190);
  return r;
}

TEST_F(Graticule, HiddenBitGivesAnEmptyPictureAndKindsWithoutPainterGiveNone) {
  Canvas hidden(200, 100, 100);
  EXPECT_TRUE(hidden.paint(waveform(), 2, 0x80000000u));
  EXPECT_TRUE(hidden.recorder->steps.empty());
  EXPECT_TRUE(hidden.blank());
  for (int kind : {0, 6, 7}) {
    Canvas c(200, 100, 100);
    EXPECT_FALSE(c.paint(waveform(), kind, 0)) << kind;
    EXPECT_TRUE(c.blank()) << kind;
  }
  Canvas shown(600, 600, 100);
  EXPECT_TRUE(shown.paint(waveform(), 2, 0));
  EXPECT_FALSE(shown.blank());
}

TEST_F(Graticule, BrightnessSetsOpacityAndDashGrey) {
  const struct {
    int brightness;
    double opacity;
    unsigned grey;
  } cases[] = {{100, 0.99, 252}, {50, 0.5, 127}, {0, 0.0, 0}, {0x7FFFFFFF, 1.0, 255}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(graticuleOpacity(c.brightness), c.opacity) << c.brightness;
    Canvas canvas(600, 600, c.brightness);
    canvas.paint(waveform(), 2, 0x20000000u, 3, c.brightness);
    const std::vector<Step> dashes = canvas.recorder->of("dash");
    ASSERT_EQ(dashes.size(), 1u) << c.brightness;
    EXPECT_EQ(dashes[0].grey, c.grey) << c.brightness;
    EXPECT_DOUBLE_EQ(dashes[0].opacity, c.opacity) << c.brightness;
  }
}

// Y, Cb, Cr: the luma scale (A) and its labels in the first section, the chroma scale
// (B) in the others. R, G, B: every component reads 0 .. 100, so every section takes the
// luma scale and labels.
TEST_F(Graticule, StackedWaveformPaintsThreeSectionsEachWithItsScale) {
  const struct {
    int drawType;
    QStringList names;
    bool lumaEverywhere;
  } cases[] = {{3, {"y luma", "cb chroma", "cr chroma"}, false}, {4, {"red", "green", "blue"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawType);
    Canvas canvas(600, 600, 100);
    canvas.paint(waveform(), 2, 0, c.drawType);
    const Recorder& r = *canvas.recorder;
    // Each section is moved down by the section height.
    QList<qreal> scaleY;
    for (const Step& s : r.of("axis"))
      if (s.at.left() == 36 && s.at.right() == 594) scaleY << s.at.top();
    const qreal rest = c.lumaEverywhere ? 10 : 20;
    EXPECT_EQ(scaleY, (QList<qreal>{10, rest + 190, rest + 380}));
    EXPECT_EQ(r.of("dash").size(), 3u);
    EXPECT_EQ(r.of("dash")[2].at.top(), 30 + 380);

    const std::vector<Step> labels = r.of("label");
    ASSERT_EQ(labels.size(), 6u);  // a scale label and a name per section
    const QString other = c.lumaEverywhere ? "100" : "+50";
    EXPECT_EQ(r.texts("label"), (QStringList{"100", c.names[0], other, c.names[1], other, c.names[2]}));
    const int otherTop = c.lumaEverywhere ? 40 : 60;
    EXPECT_EQ(labels[0].at.top(), 40);
    EXPECT_EQ(labels[2].at.top(), otherTop + 190);
    EXPECT_EQ(labels[4].at.top(), otherTop + 380);
    // Names below each section's area, centred over two thirds of it: 315 -+ 186.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(labels[2 * k + 1].at, QRectF(QPointF(129, 150 + 190 * k), QPointF(501, 166 + 190 * k)));
      EXPECT_EQ(labels[2 * k + 1].colour, QColor(Qt::white));
    }
  }
}

TEST_F(Graticule, StackedNamesStayInTheTopThirdOfAShortTile) {
  Canvas canvas(600, 450, 100);  // a third is 150: bottom + 16 is beyond it
  canvas.paint(waveform(), 2, 0);
  const std::vector<Step> labels = canvas.recorder->of("label");
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[1].at.bottom(), 150);
  EXPECT_EQ(labels[3].at.bottom(), 150 + 190);
}

TEST_F(Graticule, ParadeAndCompositeNames) {
  const struct {
    uint32_t options;
    int drawType;
    QStringList names;
  } cases[] = {
      {0x20000000u, 3, {"y luma", "cb chroma", "cr chroma"}},
      {0x20000000u, 4, {"red", "green", "blue"}},
      {0x60000000u, 3, {"comp"}},
      {0x60000000u, 4, {"RGB"}},
      {0x40000000u, 3, {"comp"}},
      {2, 3, {}},  // luma only: no name
  };
  for (const auto& c : cases) {
    Canvas canvas(600, 600, 100);
    canvas.paint(waveform(), 2, c.options, c.drawType);
    QStringList names = canvas.recorder->texts("label");
    names.removeAll("100");
    names.removeAll("+50");
    EXPECT_EQ(names, c.names) << std::hex << c.options << " type " << c.drawType;
    // One section: the luma labels are allowed, so the luma label wins over the chroma one.
    EXPECT_TRUE(canvas.recorder->texts("label").contains("100"));
    EXPECT_FALSE(canvas.recorder->texts("label").contains("+50"));
  }
  // Parade names side by side: H = 100, each 66 wide, from 36 + 17 in steps of 115.
  Canvas canvas(600, 600, 100);
  canvas.paint(waveform(), 2, 0x20000000u, 3);
  std::vector<Step> names;
  for (const Step& s : canvas.recorder->of("label"))
    if (s.text != "100") names.push_back(s);
  ASSERT_EQ(names.size(), 3u);
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(names[j].at, QRectF(QPointF(53 + 115 * j, 150), QPointF(119 + 115 * j, 166))) << j;
}

// A vector record with two targets: names "R" and "G", distinct label boxes for each set.
Record vector() {
  Record r(vecrec::kSize);
  r.put<int64_t>(vecrec::kRadius, 100);
  r.put<int64_t>(vecrec::kCentreY, 150);
  r.put<int64_t>(vecrec::kCentreX, 200);
  for (int i = 0; i < 21; ++i) r.line64(vecrec::kLines + i * 32, 200, 150, 210 + i, 150);
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 14; ++k) {
      r.line64(vecrec::kBoxes100 + t * 448 + k * 32, 10 * t, 0, 10 * t + 5, 0);
      r.line64(vecrec::kBoxes75 + t * 448 + k * 32, 10 * t, 1, 10 * t + 5, 1);
    }
    r.box(vecrec::kLabels100 + t * 16, 100 + t, 10, 120 + t, 30);
    r.box(vecrec::kLabels75 + t * 16, 300 + t, 10, 320 + t, 30);
  }
  r.text(vecrec::kNames, "R");
  r.text(vecrec::kNames + 3, "G");
  r.put<int32_t>(vecrec::kColours, 0x000002);      // red; 2 counts as 1
  r.put<int32_t>(vecrec::kColours + 4, 0x000100);  // green
  return r;
}

TEST_F(Graticule, VectorNamesSitInTheBoxesOfTheShownTargets) {
  const struct {
    uint32_t options;
    int left;  // of the first name's box; 0 = no names
    size_t targetLines;
  } cases[] = {{0, 300, 6 * 28}, {0x1000000u, 100, 6 * 14}, {0x2000000u, 300, 6 * 14}, {0x3000000u, 0, 0}};
  for (const auto& c : cases) {
    Canvas canvas(400, 300, 100);
    canvas.paint(vector(), 1, c.options);
    const Recorder& r = *canvas.recorder;
    const std::vector<Step> names = r.of("text");
    if (c.left == 0) {
      EXPECT_TRUE(names.empty()) << std::hex << c.options;
    } else {
      ASSERT_EQ(names.size(), 2u) << std::hex << c.options;
      EXPECT_EQ(names[0].text, "R");
      EXPECT_EQ(names[0].at, QRectF(QPointF(c.left, 10), QPointF(c.left + 20, 30)));
      EXPECT_EQ(names[1].text, "G");
      EXPECT_EQ(names[1].at.left(), c.left + 1);
    }
    EXPECT_EQ(r.of("line").size(), 21 + c.targetLines) << std::hex << c.options;
    ASSERT_EQ(r.of("ellipse").size(), 1u);
    EXPECT_EQ(r.of("ellipse")[0].at, QRectF(QRect(QPoint(100, 50), QPoint(299, 249))));
  }
}

TEST_F(Graticule, VectorOptionsHideMarkerSkinToneAndStickAndColourTheTargets) {
  Record rec = vector();
  rec.put<int32_t>(vecrec::kStickSwitch, 1);
  Canvas all(400, 300, 100);
  all.paint(rec, 1, 0x3000000u);
  EXPECT_EQ(all.recorder->of("line").size(), 21u + 4 + 5);  // fixed lines, stick box and ticks
  Canvas fewer(400, 300, 100);
  fewer.paint(rec, 1, 0x1F000000u);
  EXPECT_EQ(fewer.recorder->of("line").size(), 21u - 5);

  Canvas coloured(400, 300, 100);
  coloured.paint(vector(), 1, 4 | 0x1000000u);
  const std::vector<Step> pens = coloured.recorder->of("pen");
  ASSERT_EQ(pens.size(), 6u);
  EXPECT_EQ(pens[0].colour, QColor(255, 0, 0));
  EXPECT_EQ(pens[1].colour, QColor(0, 255, 0));
  EXPECT_EQ(pens[2].colour, QColor(0, 0, 0));
}

// A histogram record: area top 4, section height 100, two scale pairs, one D line.
Record histogram() {
  Record r(histrec::kSize);
  r.box(0, 30, 4, 290, 80);
  for (int k = 0; k < 2; ++k) {
    r.lineReal(histrec::kA + k * 32, 50 + 100 * k, 4, 50 + 100 * k, 80);
    r.lineReal(histrec::kB + k * 32, 60 + 100 * k, 80, 60 + 100 * k, 83);
  }
  r.put<uint32_t>(histrec::kCountAB, 2);
  r.lineReal(histrec::kD, 30, 80, 290, 80);
  r.put<uint32_t>(histrec::kCountD, 1);
  r.text(histrec::kTexts, "0");
  r.text(histrec::kTexts + 9, "100");
  r.put<int32_t>(histrec::kColours, 7);       // red
  r.put<int32_t>(histrec::kColours + 4, 99);  // no such colour
  r.box(histrec::kBoxes, 40, 82, 60, 95);
  r.box(histrec::kBoxes + 16, 140, 82, 160, 95);
  r.put<uint32_t>(histrec::kLabelCount, 2);
  r.put<int32_t>(histrec::kSection, 100);
  return r;
}

TEST_F(Graticule, HistogramSectionsNamesAndLabels) {
  const struct {
    uint32_t options;
    QStringList names;
  } cases[] = {{0, {"Y", "cb", "cr"}},
               {0x40000000u, {"red", "green", "blue"}},
               {2, {"Y"}},
               {0x40000002u, {"red"}}};
  for (const auto& c : cases) {
    Canvas canvas(300, 300, 100);
    canvas.paint(histogram(), 3, c.options);
    const Recorder& r = *canvas.recorder;
    EXPECT_EQ(r.texts("text"), c.names) << std::hex << c.options;
    // The name beside A[1] (the count of D is 1): from its x2 + 20 to B[1]'s x1 + 40.
    const std::vector<Step> names = r.of("text");
    for (size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(names[k].at, QRectF(QPointF(170, 24 + 100 * k), QPointF(200, 24 + 100 * k)));
    // Labels only in the last section, in their own colours (an unknown number is white).
    const std::vector<Step> labels = r.of("label");
    ASSERT_EQ(labels.size(), 2u);
    const int last = (c.options & 2) ? 0 : 200;
    EXPECT_EQ(labels[0].at.top(), 82 + last);
    EXPECT_EQ(labels[0].colour, QColor(Qt::red));
    EXPECT_EQ(labels[1].colour, QColor(Qt::white));
    EXPECT_EQ(r.of("axis").size(), ((c.options & 2) ? 1u : 3u) * (4 + 2 + 1));
  }
}

TEST_F(Graticule, AudioRecordLinesAndLabelsEvenEmptyOnes) {
  Record r(audiorec::kSize);
  r.put<int32_t>(audiorec::kLineCount, 2);
  r.line64(audiorec::kLines, 10, 20, 110, 20);
  r.line64(audiorec::kLines + 32, 60, 0, 60, 40);
  r.put<int32_t>(audiorec::kLabelCount, 2);
  r.box(audiorec::kBoxes, 0, 0, 30, 14);
  r.box(audiorec::kBoxes + 16, 0, 20, 30, 34);
  r.text(audiorec::kTexts, "-20");
  Canvas canvas(200, 100, 100);
  EXPECT_TRUE(canvas.paint(r, 5, 0));
  EXPECT_EQ(canvas.recorder->of("line").size(), 2u);
  EXPECT_EQ(canvas.recorder->texts("label"), (QStringList{"-20", ""}));
  EXPECT_FALSE(canvas.blank());
}

TEST_F(Graticule, OversizedCountsAndUnterminatedTextsStayInsideTheRecord) {
  // Every count at its largest and every text field full to the brim.
  Record wave = waveform();
  for (size_t off : {waverec::kCountA, waverec::kCountB, waverec::kCountC, waverec::kCountD, waverec::kCountE,
                     waverec::kCountH, waverec::kSet1.lumaCount, waverec::kSet1.chromaCount,
                     waverec::kSet2.lumaCount, waverec::kSet2.chromaCount})
    wave.put<uint32_t>(off, 0x7FFFFFFFu);
  memset(wave.bytes.data() + waverec::kSet1.lumaText, 'A', 900);
  memset(wave.bytes.data() + waverec::kSet2.lumaText, 'B', 900);
  Canvas w(600, 600, 100);
  w.paint(wave, 2, 0x20000000u);
  int scaleLabels = 0;
  for (const QString& t : w.recorder->texts("label")) {
    if (!t.startsWith('A') && !t.startsWith('B')) continue;  // the channel names
    EXPECT_EQ(t.size(), 8) << t.toStdString();
    ++scaleLabels;
  }
  EXPECT_EQ(scaleLabels, 100);  // 50 luma labels of each set
  // Per group at most its capacity: A 50, C 50, frame 2, H1 15.
  EXPECT_EQ(w.recorder->of("axis").size(), 50u + 50 + 2 + 15);
  EXPECT_EQ(w.recorder->of("dash").size(), 100u);

  Record vec = vector();
  memset(vec.bytes.data() + vecrec::kNames, 'N', 18);
  Canvas v(400, 300, 100);
  v.paint(vec, 1, 0);
  EXPECT_EQ(v.recorder->texts("text").first(), "NN");

  Record cie(cierec::kSize);
  cie.put<int32_t>(cierec::kCountXY, -5);
  cie.put<int32_t>(cierec::kCountPQ, 1000);
  cie.put<int32_t>(cierec::kLabelCount, 1000);
  memset(cie.bytes.data() + cierec::kTextsY, '7', 450);
  Canvas c(300, 300, 100);
  c.paint(cie, 4, 0);
  EXPECT_EQ(c.recorder->of("line").size(), 100u);
  EXPECT_EQ(c.recorder->texts("label").size(), 50u);

  Record audio(audiorec::kSize);
  audio.put<int32_t>(audiorec::kLineCount, 51);
  audio.put<int32_t>(audiorec::kLabelCount, 10);
  memset(audio.bytes.data() + audiorec::kTexts, 'x', audiorec::kSize - audiorec::kTexts);
  Canvas a(200, 100, 100);
  a.paint(audio, 5, 0);
  EXPECT_EQ(a.recorder->of("line").size(), 50u);
  EXPECT_EQ(a.recorder->texts("label").size(), 9u);
  EXPECT_EQ(a.recorder->texts("label").last(), "xxxxxxxx");

  // A record shorter than its layout reads zero beyond its end; coordinates far outside
  // the tile are held within range.
  Record shortWave(20);
  shortWave.box(0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  for (int kind = 1; kind <= 5; ++kind) {
    Canvas s(100, 100, 100);
    EXPECT_TRUE(s.paint(shortWave, kind, 0)) << kind;
  }
}

TEST_F(Graticule, AxisLinesEndOnePixelShort) {
  const struct {
    int x1, y1, x2, y2;
    bool byY, drawn;
    QLine line;
  } cases[] = {
      {10, 5, 10, 50, true, true, QLine(10, 5, 10, 49)},     // vertical, downwards
      {10, 50, 12, 5, true, true, QLine(12, 5, 12, 49)},     // started at the smaller y
      {10, 50, 12, 5, false, true, QLine(10, 50, 10, 6)},    // dashes keep their order
      {5, 7, 50, 9, true, true, QLine(5, 7, 49, 7)},         // horizontal
      {50, 7, 5, 7, true, true, QLine(50, 7, 6, 7)},         // a tie keeps the first
      {0, 0, 10, 10, true, true, QLine(0, 0, 9, 0)},         // 45 degrees: horizontal
      {3, 3, 3, 3, true, false, QLine()},                    // zero length draws nothing
  };
  for (const auto& c : cases) {
    QLine out;
    EXPECT_EQ(axisLine(c.x1, c.y1, c.x2, c.y2, c.byY, out), c.drawn) << c.x1 << "," << c.y1;
    if (c.drawn) {
      EXPECT_EQ(out, c.line) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
  }
}

TEST_F(Graticule, LabelBoxesAndRectangles) {
  QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    GraticulePainter(p).label(RECT{10, 10, 50, 30}, "", Qt::green);
  }
  EXPECT_EQ(img.pixelColor(30, 20), QColor(0, 0, 0));        // filled black
  EXPECT_EQ(img.pixelColor(10, 20).green(), 255);            // outlined in the colour
  EXPECT_EQ(qAlpha(img.pixel(52, 20)), 0);
  EXPECT_EQ(fromRECT(RECT{10, 20, 30, 50}, 1, 2), QRect(11, 22, 21, 32));
  EXPECT_EQ(fromRECTF(tagRECTF{1.5, 2, 3.5, 6}, 1, 0), QRectF(2.5, 2, 3, 4));
  EXPECT_EQ(recordColour(7), Qt::red);
  EXPECT_EQ(recordColour(-1), Qt::white);
  EXPECT_EQ(recordColour(20), Qt::white);
}

// ---- Records computed by the tile.

std::string logText() {
  char path[4096];
  ErrLogGetPath(path, sizeof(path));
  return orlivex::test::readFile(path);
}

TEST_F(Graticule, ATargetIndexAbove17LogsAndWritesNothing) {
  YMVS_COLOR box;
  RECT label;
  memset(&box, 0x5A, sizeof(box));
  memset(&label, 0x5A, sizeof(label));
  const YMVS_COLOR boxBefore = box;
  const size_t before = logText().size();
  EXPECT_EQ(calcColours(400, 400, 200, 18, &box, 10, 0.9, &label), -1);
  EXPECT_EQ(memcmp(&box, &boxBefore, sizeof(box)), 0);
  EXPECT_EQ(label.left, 0x5A5A5A5A);
  const std::string added = logText().substr(before);
  EXPECT_NE(added.find("ERROR(gen): Illegal colour selected in wave vector calc colours"), std::string::npos);
  EXPECT_EQ(calcColours(400, 400, 200, 17, &box, 10, 0.9, &label), 0);
}

TEST_F(Graticule, LabelBoxesFollowTheAreaHeight) {
  // A target straight below the centre: its anchor's x is the centre's.
  const struct {
    int h, index, height, width, before;
  } cases[] = {{600, 1, 20, 20, 10}, {600, 2, 20, 10, 5}, {450, 0, 15, 7, 3},
               {450, 2, 15, 7, 3},   {450, 3, 15, 15, 7}, {450, 4, 15, 7, 3}};
  for (const auto& c : cases) {
    YMVS_COLOR box;
    RECT label;
    ASSERT_EQ(calcColours(400, c.h, 100, c.index, &box, 90, 0.75, &label), 0);
    EXPECT_EQ(label.bottom - label.top, c.height) << c.h << " " << c.index;
    EXPECT_EQ(label.right - label.left, c.width) << c.h << " " << c.index;
    EXPECT_EQ(200 - label.left, c.before) << c.h << " " << c.index;
  }
}

// A label's anchor lies on its target's ray at magnitude x radius x f, f = 0.78 from a
// magnitude of 0.7 up and 0.7 below it, 0.04 more for target 2; the factors are
// single-precision (0.5 x 0.7 x 1000 comes to 349.99999, not 350). On the right-hand axis
// (angle 0) the anchor is that many pixels right of the centre (1000, 300), truncated.
TEST_F(Graticule, LabelAnchorsSitAlongTheRayByTheirMagnitude) {
  const struct {
    int index;
    double magnitude;
    int anchorX;  // the anchor's distance from the centre
  } cases[] = {
      {1, 0.50, 349},    // 0.5 x 0.7
      {1, 0.69, 482},    // 0.69 x 0.7
      {1, 0.6999, 489},  // just below the boundary: still 0.7
      {1, 0.70, 545},    // at the boundary: 0.78
      {1, 0.71, 553},    // 0.71 x 0.78
      {0, 0.70, 545},    // the narrow box sits on the same anchor
      {2, 0.69, 510},    // 0.69 x 0.74
      {2, 0.70, 573},    // 0.70 x 0.82
  };
  for (const auto& c : cases) {
    YMVS_COLOR box;
    RECT label;
    ASSERT_EQ(calcColours(2000, 600, 1000, c.index, &box, 0, c.magnitude, &label), 0);
    const bool narrow = c.index % 2 == 0;  // 10 wide from 5 left of the anchor, else 20 from 10
    EXPECT_EQ(label.left, 1000 + c.anchorX - (narrow ? 5 : 10)) << c.index << " " << c.magnitude;
    EXPECT_EQ(label.top, 300 - 10) << c.index << " " << c.magnitude;
  }
}

// Every BT.601 label box of an area 960 x 540 at (100, 50): radius 270, centre (370, 320),
// boxes 18 high and 18 wide (9 wide for targets 0, 2 and 4). Targets 2 and 5 at 75 % have
// magnitude 0.70, on the boundary: their labels lie 0.78 (2: 0.82) of the way out.
TEST_F(Graticule, Bt601LabelBoxesSitOnTheirTargetsRays) {
  std::vector<uint8_t> rec(vecrec::kSize, 0);
  ASSERT_TRUE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt601,
                                VectorPlacement{100, 50, 960, 540, 100, 50, 960, 540}, 0));
  const RecordReader r(rec.data(), rec.size());
  const struct {
    size_t labels;
    int index;
    RECT box;
  } cases[] = {
      {vecrec::kLabels100, 0, {548, 343, 557, 361}}, {vecrec::kLabels100, 1, {420, 493, 438, 511}},
      {vecrec::kLabels100, 2, {236, 471, 245, 489}}, {vecrec::kLabels100, 3, {176, 282, 194, 300}},
      {vecrec::kLabels100, 4, {303, 126, 312, 144}}, {vecrec::kLabels100, 5, {480, 158, 498, 176}},
      {vecrec::kLabels75, 0, {492, 333, 501, 351}},  {vecrec::kLabels75, 1, {400, 433, 418, 451}},
      {vecrec::kLabels75, 2, {269, 431, 278, 449}},  {vecrec::kLabels75, 3, {236, 292, 254, 310}},
      {vecrec::kLabels75, 4, {324, 187, 333, 205}},  {vecrec::kLabels75, 5, {451, 195, 469, 213}},
  };
  for (const auto& c : cases) {
    const size_t at = c.labels + c.index * sizeof(RECT);
    const RECT got{r.i32(at), r.i32(at + 4), r.i32(at + 8), r.i32(at + 12)};
    const char* set = c.labels == vecrec::kLabels100 ? "100 %" : "75 %";
    EXPECT_EQ(got.left, c.box.left) << set << " target " << c.index;
    EXPECT_EQ(got.top, c.box.top) << set << " target " << c.index;
    EXPECT_EQ(got.right, c.box.right) << set << " target " << c.index;
    EXPECT_EQ(got.bottom, c.box.bottom) << set << " target " << c.index;
  }
}

TEST_F(Graticule, VectorRecordPlacesTheCircleAndKeepsAnUnchangedBt709) {
  std::vector<uint8_t> rec(vecrec::kSize, 0);
  const VectorPlacement at{10, 20, 600, 480, 10, 20, 600, 480};
  ASSERT_TRUE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt709, at, 0));
  const RecordReader r(rec.data(), rec.size());
  EXPECT_EQ(r.low32(vecrec::kRadius), 216);
  EXPECT_EQ(r.low32(vecrec::kSize64), 480);
  EXPECT_EQ(r.low32(vecrec::kHeight64), 480);
  EXPECT_EQ(r.low32(vecrec::kCentreX), 10 + 240);
  EXPECT_EQ(r.low32(vecrec::kCentreY), 20 + 240);
  // The right-hand axis from 0.4 r to 1.07 r: 86 to 231 right of the centre.
  EXPECT_EQ(r.line64(vecrec::kLines + 11 * 32), QLine(250 + 86, 260, 250 + 231, 260));
  // Targets about the area's centre, moved to its origin.
  EXPECT_GT(r.low32(vecrec::kBoxes100), 250);

  // Same size and height: the record is left as it is, even when changed meanwhile.
  rec[vecrec::kLines] ^= 0x55;
  const std::vector<uint8_t> changed = rec;
  EXPECT_FALSE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt709, at, 0));
  EXPECT_EQ(rec, changed);
  const VectorPlacement taller{10, 20, 600, 500, 10, 20, 600, 500};
  EXPECT_TRUE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt709, taller, 0));

  // Hidden: nothing is written.
  std::vector<uint8_t> untouched(vecrec::kSize, 0);
  EXPECT_FALSE(buildVectorRecord(untouched.data(), untouched.size(), VectorTargets::Bt601, at, 0x80000000u));
  EXPECT_EQ(untouched, std::vector<uint8_t>(vecrec::kSize, 0));
}

TEST_F(Graticule, Bt601AxesEndAtTheClipRectangle) {
  std::vector<uint8_t> rec(vecrec::kSize, 0);
  // Area 400 x 400 at (0, 0): r = 200, centre (200, 200); 1.07 r reaches 214 out.
  ASSERT_TRUE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt601,
                                VectorPlacement{0, 0, 400, 400, 0, 0, 400, 400}, 0));
  const RecordReader r(rec.data(), rec.size());
  EXPECT_EQ(r.i32(vecrec::kAreaRadius), 200);
  EXPECT_EQ(r.line64(vecrec::kLines + 10 * 32), QLine(120, 200, 0, 200));
  EXPECT_EQ(r.line64(vecrec::kLines + 11 * 32), QLine(280, 200, 399, 200));
  EXPECT_EQ(r.line64(vecrec::kLines + 12 * 32), QLine(200, 120, 200, 0));
  EXPECT_EQ(r.line64(vecrec::kLines + 13 * 32), QLine(200, 280, 200, 399));
  // Centre cross of 0.05 r and the first phase tick above the axis, on the circle.
  EXPECT_EQ(r.line64(vecrec::kLines + 18 * 32), QLine(190, 200, 210, 200));
  const QLine tick = r.line64(vecrec::kLines);
  EXPECT_LT(tick.y1(), 200);
  EXPECT_EQ(tick.x1(), 200 + static_cast<int>(std::cos((180 + 2.6) * M_PI / 180) * 200));
}

TEST_F(Graticule, LumaStickNeedsRoomBesideTheCircle) {
  std::vector<uint8_t> rec(vecrec::kSize, 0);
  // 2020 in an area of 400 x 400 at (0, 40) with a clip 520 wide: room for the stick.
  ASSERT_TRUE(buildVectorRecord(rec.data(), rec.size(), VectorTargets::Bt2020,
                                VectorPlacement{0, 40, 400, 400, 0, 0, 520, 480}, 0));
  RecordReader r(rec.data(), rec.size());
  // top = 240 - 200 = 40; s = 480 (the smaller of clip width and height)
  EXPECT_EQ(r.low32(vecrec::kStick), 480 - 27);
  EXPECT_EQ(r.low32(vecrec::kStick + 8), 40 - 10);
  EXPECT_EQ(r.low32(vecrec::kStick + 3 * 16), 480 - 12);
  EXPECT_EQ(r.low32(vecrec::kStick + 3 * 16 + 8), 240 + 200 + 10);
  EXPECT_EQ(r.line64(vecrec::kStickTicks), QLine(480 - 36, 40 + 376, 480 - 27, 40 + 376));

  memcpy(rec.data() + vecrec::kStickSwitch, "\1\0\0\0", 4);
  buildLumaStick(rec.data(), rec.size(), 0, 520, 480, 0, 0);
  EXPECT_EQ(r.i32(vecrec::kStickSwitch), 1);  // room: the switch stays
  buildLumaStick(rec.data(), rec.size(), 0, 509, 480, 0, 0);
  EXPECT_EQ(r.i32(vecrec::kStickSwitch), 0);  // 509 < 480 + 30
}

TEST_F(Graticule, ChromaticityLabelsInTenthsOrFifths) {
  const struct {
    int w, h;
    QStringList labels;
  } cases[] = {{300, 300, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "", "", "", "", ""}},
               {400, 400, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> rec(cierec::kSize, 0);
    ASSERT_TRUE(buildCieRecord(rec.data(), rec.size(), c.w, c.h));
    const RecordReader r(rec.data(), rec.size());
    QStringList y, x;
    for (int k = 0; k < 11; ++k) {
      y << r.text(cierec::kTextsY + k * 9, 9);
      x << r.text(cierec::kTextsX + k * 9, 9);
    }
    EXPECT_EQ(y, c.labels) << c.w;
    EXPECT_EQ(x, c.labels) << c.w;
    EXPECT_EQ(r.i32(cierec::kLabelCount), 11);
    EXPECT_EQ(r.i32(cierec::kCountXY), 11);
    EXPECT_EQ(r.i32(cierec::kCountPQ), 21);
    EXPECT_EQ(r.real(16), c.w / 20 * 20);
    EXPECT_FALSE(buildCieRecord(rec.data(), rec.size(), c.w, c.h));  // unchanged size

    // Painted: the grid, the ticks and one label per stored text.
    Record painted(0);
    painted.bytes = rec;
    Canvas canvas(c.w, c.h, 100);
    canvas.paint(painted, 4, 0);
    EXPECT_EQ(canvas.recorder->of("line").size(), 22u + 42);
    QStringList shown = c.labels;
    shown.removeAll("");
    EXPECT_EQ(canvas.recorder->texts("label").size(), 2 * shown.size());
  }
  // 300 x 300: grid every 30 pixels, the y labels' boxes left of the chart.
  std::vector<uint8_t> rec(cierec::kSize, 0);
  buildCieRecord(rec.data(), rec.size(), 300, 300);
  const RecordReader r(rec.data(), rec.size());
  EXPECT_EQ(r.lineReal(cierec::kX + 32), QLineF(0, 270, 300, 270));
  EXPECT_EQ(r.lineReal(cierec::kY + 32), QLineF(30, 0, 30, 300));
  const tagRECTF first = r.boxReal(cierec::kBoxesY), second = r.boxReal(cierec::kBoxesY + 32);
  EXPECT_EQ(QRectF(QPointF(first.left, first.top), QPointF(first.right, first.bottom)),
            QRectF(QPointF(0, 296), QPointF(-5, 300)));
  EXPECT_EQ(second.top, 300 - 60 - 4);
  EXPECT_EQ(second.bottom, 300 - 60 + 4);
}

}  // namespace
