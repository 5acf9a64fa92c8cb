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

#include <cstdio>

namespace {

const QColor kAccent(35, 225, 215);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A small deterministic grain, so tiled textures do not look flat.
int grain(unsigned& seed) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 16) % 9) - 4;
}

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
  QRadialGradient face(QPointF(6, 5), 9);
  face.setColorAt(0, QColor(96, 96, 96));
  face.setColorAt(1, QColor(24, 24, 24));
  p.setBrush(face);
  p.setPen(QPen(QColor(170, 170, 170), 1.2));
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
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  }
  return img;
}

// The slider groove: a thin bar in the middle of a 20-pixel row.
QImage groove(const QColor& top, const QColor& bottom) {
  QImage img = blank(256, 20);
  QPainter p(&img);
  QLinearGradient g(0, 8, 0, 12);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(QRect(0, 8, img.width(), 4), g);
  return img;
}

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
  const QRectF area(26.5, 6.5, 47, 35);
  p.setPen(QPen(QColor(170, 170, 170), 1.0));
  p.setBrush(QColor(30, 30, 30));
  const qreal w = area.width() / columns;
  const qreal h = area.height() / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) p.drawRect(QRectF(area.left() + c * w, area.top() + r * h, w, h));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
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
  };
  for (const auto& pic : pictures) {
    QString path = out.filePath(QString::fromLatin1(pic.name));
    if (!pic.image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
