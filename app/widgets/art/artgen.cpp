// Paints the panel artwork that the widgets load from the compiled-in resources and
// writes it as PNG files into the folder given on the command line. Run at build
// time, so the pictures are made from this source and nothing else.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <QFile>

#include <cmath>
#include <cstdio>

namespace {

const QColor kAccent(35, 225, 215);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before shapes are painted that
  // leave parts of it uncovered.
  img.fill(Qt::transparent);
  return img;
}

// A small deterministic grain, so tiled textures do not look flat.
int grain(unsigned& seed) {
  // The seed is the caller's variable and moves on with each call, so the same start value gives
  // the same texture in each build. Unsigned overflow wraps by definition. The upper bits modulo 9
  // give 0 to 8, shifted to -4 to 4.
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 16) % 9) - 4;
}

// A grey tile with horizontal streaks: each row gets one offset from -4 to 4, and each pixel adds
// a smaller one from -2 to 2. Base 22 therefore yields greys from 16 to 28.
QImage brushedTexture(int base, unsigned seed) {
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y) {
    int row = base + grain(seed);
    for (int x = 0; x < img.width(); ++x) {
      int v = qBound(0, row + grain(seed) / 2, 255);
      img.setPixel(x, y, qRgb(v, v, v));
    }
  }
  return img;
}

QImage radio(bool checked) {
  QImage img = blank(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient's centre lies up and left of the middle at (8, 8), which makes the button look
  // lit from that side.
  QRadialGradient face(QPointF(6, 5), 9);
  face.setColorAt(0, QColor(96, 96, 96));
  face.setColorAt(1, QColor(24, 24, 24));
  p.setBrush(face);
  p.setPen(QPen(QColor(170, 170, 170), 1.2));
  // The inset of 1.5 leaves room for half the 1.2 pen, so the rim runs from 0.9 to 15.1 and isn't
  // cut off at the picture's edge.
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(5, 5, 6, 6));
  }
  return img;
}

QImage check(bool checked) {
  QImage img = blank(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, 16);
  face.setColorAt(0, QColor(88, 88, 88));
  face.setColorAt(1, QColor(20, 20, 20));
  p.setBrush(face);
  p.setPen(QPen(QColor(170, 170, 170), 1.2));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
  if (checked) {
    QPainterPath tick;
    tick.moveTo(4.2, 8.2);
    tick.lineTo(7.0, 11.0);
    tick.lineTo(12.0, 4.8);
    // drawPath fills open paths too, so with the face brush still set the area between the tick's
    // strokes would be painted over.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  }
  return img;
}

// The slider groove: a thin bar in the middle of a 20-pixel row.
// The scene list's marker, 15 x 24 like its icon size: a lit or a dark lamp.
QImage sceneLamp(bool on) {
  QImage img = blank(15, 24);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(238, 238, 238), 1.5));
  p.setBrush(on ? kAccent : QColor(25, 25, 25));
  p.drawEllipse(QRectF(2.5, 7.5, 10, 10));
  return img;
}

// The slider groove. Only rows 8 to 11 are painted and the gradient spans the same four rows, so
// both colours show; the rest stays transparent.
QImage groove(const QColor& top, const QColor& bottom) {
  QImage img = blank(256, 20);
  QPainter p(&img);
  QLinearGradient g(0, 8, 0, 12);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(QRect(0, 8, img.width(), 4), g);
  return img;
}

// The slider's handle, 20 pixels high like the groove, so that both share one middle line.
QImage knob() {
  QImage img = blank(6, 20);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 6, 0);
  g.setColorAt(0, QColor(250, 250, 250));
  g.setColorAt(1, QColor(170, 170, 170));
  p.setBrush(g);
  p.setPen(QPen(QColor(40, 40, 40), 0.8));
  p.drawRoundedRect(QRectF(0.5, 2.5, 5, 15), 1.5, 1.5);
  return img;
}

// A layout button face: the scope area split into the layout's tiles.
QImage layout(int columns, int rows) {
  QImage img = blank(100, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Lines wide enough to stay visible where the buttons shrink the art to 40 pixels.
  const QRectF area(26.5, 6.5, 47, 35);
  p.setPen(QPen(QColor(170, 170, 170), 2.5));
  p.setBrush(QColor(30, 30, 30));
  // Tiles divide the area evenly and share their edges: two columns are 23.5 wide each, three
  // about 15.7. Both counts must be at least 1.
  const qreal w = area.width() / columns;
  const qreal h = area.height() / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) p.drawRect(QRectF(area.left() + c * w, area.top() + r * h, w, h));
  return img;
}

// A 3 + 1 layout face: three tiles and a fourth told apart.
QImage layout31() {
  QImage img = layout(2, 2);
  QPainter p(&img);
  p.setPen(QPen(QColor(170, 170, 170), 2.5));
  p.setBrush(kAccent.darker(250));
  // The lower right tile of layout(2, 2): 26.5 + 23.5 = 50 and 6.5 + 17.5 = 24. These numbers have
  // to follow if the area in layout() changes.
  p.drawRect(QRectF(50, 24, 23.5, 17.5));
  return img;
}

// Selects the symbol glyph() paints. Gear and Config share one shape in two colours, and DataOff
// is Data with a stroke through it, so a change to either shape affects both.
enum class Glyph {
  Scope,
  Gear,
  IpCamera,
  Data,
  DataOff,
  Shot,
  Question,
  Monitor,
  Events,
  Inner,
  Web,
  Info,
  ARoute,
  Config
};

// A toolbar face: a dark rounded plate with a light symbol.
QImage glyph(Glyph g) {
  QImage img = blank(40, 40);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient plate(0, 0, 0, 40);
  plate.setColorAt(0, QColor(70, 70, 70));
  plate.setColorAt(1, QColor(28, 28, 28));
  p.setBrush(plate);
  p.setPen(QPen(QColor(120, 120, 120), 1.0));
  p.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 6, 6);
  const QColor ink(225, 225, 225);
  // Kept in a variable so that a case which switches pens inside a loop can return to it.
  QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (g) {
    case Glyph::Scope: {
      p.drawRect(QRectF(8, 9, 24, 20));
      QPainterPath trace;
      trace.moveTo(10, 24);
      // The sine swings 6 pixels around y = 19, between 13 and 25, and so stays inside the frame
      // from 9 to 29. Over x = 10 to 30 it runs through 9 radians, nearly one and a half waves.
      for (int x = 10; x <= 30; ++x) trace.lineTo(x, 19 - 6 * std::sin((x - 10) * 0.45));
      p.setPen(QPen(kAccent, 2.0));
      p.drawPath(trace);
      break;
    }
    case Glyph::Gear:
    case Glyph::Config: {
      const int teeth = 8;
      QPainterPath gear;
      // Sixteen corners, 22.5 degrees apart, alternate between radius 14 and 10, which gives eight
      // pointed teeth. The corner for i = 1 lies at about (29.2, 23.8).
      for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = (i % 2) ? 10.0 : 14.0;
        const QPointF pt(20 + r * std::cos(a), 20 + r * std::sin(a));
        if (i == 0)
          gear.moveTo(pt);
        else
          gear.lineTo(pt);
      }
      gear.closeSubpath();
      p.setBrush(g == Glyph::Config ? kAccent : ink);
      p.setPen(Qt::NoPen);
      p.drawPath(gear);
      // The hub is a disc in a dark grey near the plate's colour, painted over the gear and not
      // cut out of it.
      p.setBrush(QColor(40, 40, 40));
      p.drawEllipse(QPointF(20, 20), 5, 5);
      break;
    }
    case Glyph::IpCamera:
      p.drawRoundedRect(QRectF(7, 13, 19, 14), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(26, 17), QPointF(33, 13), QPointF(33, 27), QPointF(26, 23)}));
      p.setPen(QPen(kAccent, 1.8));
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. This arc runs
      // from 30 to 150 degrees and forms a cap above the camera.
      p.drawArc(QRectF(12, 5, 8, 8), 30 * 16, 120 * 16);
      break;
    case Glyph::Data:
    case Glyph::DataOff:
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
          p.drawLine(QPointF(9 + c * 8, 11 + r * 6), QPointF(13 + c * 8, 11 + r * 6));
      // Drawn after the dashes so that the red stroke lies on top of them.
      if (g == Glyph::DataOff) {
        p.setPen(QPen(QColor(230, 70, 60), 3.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 32), QPointF(32, 8));
      }
      break;
    case Glyph::Shot:
      p.drawRoundedRect(QRectF(7, 13, 26, 18), 3, 3);
      p.drawRect(QRectF(15, 9, 10, 4));
      p.setPen(QPen(kAccent, 2.2));
      p.drawEllipse(QPointF(20, 22), 5, 5);
      break;
    case Glyph::Question: {
      QPainterPath q;
      q.moveTo(14, 15);
      q.cubicTo(14, 7, 27, 7, 27, 15);
      // The second curve starts where the first one ended and brings the hook down to (20, 26);
      // the dot follows as a filled disc of its own.
      q.cubicTo(27, 20, 20, 20, 20, 26);
      p.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap));
      p.drawPath(q);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QPointF(20, 31.5), 2, 2);
      break;
    }
    case Glyph::Monitor:
      p.drawRect(QRectF(7, 9, 26, 17));
      p.drawLine(QPointF(20, 26), QPointF(20, 31));
      p.drawLine(QPointF(13, 31), QPointF(27, 31));
      // fillRect takes its own colour and leaves the painter's pen and brush alone. It covers just
      // the left part of the screen.
      p.fillRect(QRectF(10, 12, 10, 11), kAccent.darker(130));
      break;
    case Glyph::Events:
      for (int r = 0; r < 4; ++r) {
        p.drawLine(QPointF(15, 11 + r * 6), QPointF(32, 11 + r * 6));
        // A point drawn with a round cap comes out as a dot as wide as the pen. The second row's
        // dot is red, the others have the accent colour.
        p.setPen(QPen(r == 1 ? QColor(230, 70, 60) : kAccent, 3.0, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(10, 11 + r * 6));
        // Without this the next row's line would be drawn in the colour and width of the dot.
        p.setPen(pen);
      }
      break;
    case Glyph::Inner:
      p.drawRect(QRectF(7, 9, 26, 22));
      p.setPen(QPen(kAccent, 2.0, Qt::DashLine));
      p.drawRect(QRectF(14, 15, 12, 10));
      break;
    case Glyph::Web:
      p.drawEllipse(QPointF(20, 20), 12, 12);
      // As high as the circle, from y = 8 to 32, but only 10 wide, so it reads as a meridian of
      // the globe.
      p.drawEllipse(QRectF(15, 8, 10, 24));
      p.drawLine(QPointF(8, 20), QPointF(32, 20));
      break;
    case Glyph::Info:
      p.drawEllipse(QPointF(20, 20), 13, 13);
      p.setPen(QPen(kAccent, 3.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(20, 18), QPointF(20, 27));
      p.drawPoint(QPointF(20, 13));
      break;
    case Glyph::ARoute:
      for (int i = 0; i < 3; ++i) {
        p.drawPoint(QPointF(9, 12 + i * 8));
        p.drawPoint(QPointF(31, 12 + i * 8));
      }
      p.setPen(QPen(kAccent, 1.8));
      // The rows lie at y = 12, 20 and 28. Left row 1 goes to right row 3, 2 to 1 and 3 to 2, so
      // no line runs straight across.
      p.drawLine(QPointF(10, 12), QPointF(30, 28));
      p.drawLine(QPointF(10, 20), QPointF(30, 12));
      p.drawLine(QPointF(10, 28), QPointF(30, 20));
      break;
  }
  return img;
}

// The start-up picture: a dark plate with a waveform trace and a vectorscope ring; the
// version text is painted over its bottom at run time.
QImage splashImage() {
  QImage img = blank(520, 300);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, 300);
  face.setColorAt(0, QColor(235, 235, 232));
  face.setColorAt(1, QColor(190, 192, 190));
  p.setBrush(face);
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.drawRoundedRect(QRectF(1, 1, 518, 298), 14, 14);
  p.setBrush(QColor(24, 24, 24));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(30, 30, 300, 200), 8, 8);
  QPainterPath trace;
  for (int x = 0; x <= 280; ++x) {
    // A sine of 70 pixels that fades to about a third at x = 280. The curve stays within 70 pixels
    // of y = 130 and so inside the dark panel, which spans y = 30 to 230.
    const double y = 130 - 70 * std::sin(x * 0.045) * std::exp(-x * 0.004);
    if (x == 0)
      trace.moveTo(40 + x, y);
    else
      trace.lineTo(40 + x, y);
  }
  p.setPen(QPen(kAccent, 2.5));
  // Needed for the ring further down as well, which would otherwise be filled.
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  p.setPen(QPen(QColor(80, 80, 80), 1));
  // Five grid lines, at y = 50, 90, 130, 170 and 210, drawn after the trace and so on top of it.
  for (int y = 50; y <= 210; y += 40) p.drawLine(QPointF(40, y), QPointF(320, y));
  p.setPen(QPen(QColor(45, 41, 38), 3));
  p.drawEllipse(QPointF(425, 130), 65, 65);
  p.setPen(QPen(kAccent.darker(120), 6, Qt::SolidLine, Qt::RoundCap));
  // Starts at 40 degrees and sweeps 200 degrees anticlockwise, on a circle of radius 50 inside the
  // ring of radius 65.
  p.drawArc(QRectF(375, 80, 100, 100), 40 * 16, 200 * 16);
  return img;
}

// A 32 x 32 icon file holding one 32-bit picture with alpha and an empty mask.
bool saveIcon(const QImage& picture, const QString& path) {
  // Scaled to exactly 32 x 32, as the sizes below are fixed; a picture that isn't square would be
  // distorted. The target format holds colours that aren't multiplied by alpha, as the icon's
  // pixels need.
  const QImage img = picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
  QByteArray out;
  // Writes the low byte first whatever the machine's byte order. u32 builds on it with the low
  // half first, so 0x12345678 comes out as 78 56 34 12.
  auto u16 = [&out](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  };
  const uint32_t pixels = 32 * 32 * 4;
  const uint32_t mask = 32 * 4;  // one bit per pixel, rows of 4 bytes
  // 40 header bytes + 4096 pixel bytes + 128 mask bytes = 4264. The icon entry stores this total,
  // so it must match what is appended below.
  const uint32_t bytes = 40 + pixels + mask;
  // The icon file's header: a reserved zero, type 1 for an icon and a count of one picture. The
  // order of the writes from here on is the file layout.
  u16(0);
  u16(1);
  u16(1);
  // The picture's entry begins: width, height, no palette and a reserved byte, then planes, bits
  // per pixel, data size and data offset.
  out.append(static_cast<char>(32));
  out.append(static_cast<char>(32));
  out.append('\0');
  out.append('\0');
  u16(1);
  u16(32);
  u32(bytes);
  // The picture data starts behind the 6-byte file header and this 16-byte entry.
  u32(22);
  // The bitmap header starts here with its own size. Its height counts picture and mask together,
  // hence 64 for 32 rows.
  u32(40);
  u32(32);
  u32(64);  // picture and mask
  u16(1);
  u16(32);
  // Zero means uncompressed pixels.
  u32(0);
  u32(pixels + mask);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  // Bitmap rows are stored from the bottom up, and each pixel as blue, green, red, alpha.
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; ++x) {
      const QRgb c = img.pixel(x, y);
      out.append(static_cast<char>(qBlue(c)));
      out.append(static_cast<char>(qGreen(c)));
      out.append(static_cast<char>(qRed(c)));
      out.append(static_cast<char>(qAlpha(c)));
    }
  // With the mask bits all zero, the alpha channel alone decides what is transparent.
  out.append(QByteArray(static_cast<int>(mask), '\0'));
  QFile file(path);
  // A write that takes fewer bytes than asked counts as a failure, just like a file that can't be
  // opened.
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

// No Qt application object is created, so the painting has to stay with QImage, shapes and
// gradients; QPixmap and text drawing need a QGuiApplication. The exit code is 2 for wrong usage
// and 1 when the folder or a file can't be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // The argument arrives in the system's local encoding, so it is converted with that and not read
  // as Latin-1 or UTF-8.
  QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath also creates missing parent folders, and a folder that exists is used as it is.
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // The whole table is painted before the first file is written. The names are the output file
  // names, so whatever loads a picture has to use the same one.
  const struct {
    const char* name;
    QImage image;
  } pictures[] = {
      {"background.png", brushedTexture(22, 7u)},
      {"button.png", brushedTexture(64, 11u)},
      {"radio_checked.png", radio(true)},
      {"radio_unchecked.png", radio(false)},
      {"checked.png", check(true)},
      {"unchecked.png", check(false)},
      {"grad_flat.png", groove(QColor(40, 40, 40), QColor(90, 90, 90))},
      {"grad_sub_flat.png", groove(kAccent.lighter(130), kAccent.darker(140))},
      {"slider_knob_flat.png", knob()},
      {"quad1.png", layout(1, 1)},
      {"quad2.png", layout(2, 1)},
      {"quad4.png", layout(2, 2)},
      {"quad6.png", layout(3, 2)},
      {"quad31.png", layout31()},
      {"scope.png", glyph(Glyph::Scope)},
      {"gear.png", glyph(Glyph::Gear)},
      {"ipcamera.png", glyph(Glyph::IpCamera)},
      {"data.png", glyph(Glyph::Data)},
      {"data_off.png", glyph(Glyph::DataOff)},
      {"shot.png", glyph(Glyph::Shot)},
      {"question.png", glyph(Glyph::Question)},
      {"monitor.png", glyph(Glyph::Monitor)},
      {"events.png", glyph(Glyph::Events)},
      {"inner.png", glyph(Glyph::Inner)},
      {"web.png", glyph(Glyph::Web)},
      {"info24.png", glyph(Glyph::Info)},
      {"aroute.png", glyph(Glyph::ARoute)},
      {"config.png", glyph(Glyph::Config)},
      {"scene_on.png", sceneLamp(true)},
      {"scene_off.png", sceneLamp(false)},
      {"orlivex.png", splashImage()},
  };
  for (const auto& pic : pictures) {
    QString path = out.filePath(QString::fromLatin1(pic.name));
    // The first failure ends the run with an error code; files written before it stay in the
    // folder.
    if (!pic.image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  const QString icon = out.filePath(QStringLiteral("Orlivex.ico"));
  // The program icon reuses the 40 x 40 scope symbol, which saveIcon shrinks to 32 x 32.
  if (!saveIcon(glyph(Glyph::Scope), icon)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(icon));
    return 1;
  }
  return 0;
}
