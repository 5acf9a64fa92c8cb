#include "drawhelpers.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVariant>
#include <QWidget>

namespace {

// The face loses this much opacity without window composition, and the highlight
// as much again. Single precision on purpose: the look was tuned with it.
const double kAeroStep = 0.2f;

int channelValue(const QSettings& store, const char* key) {
  return qBound(0, store.value(QLatin1String(key)).toInt(), 255);
}

int lightenChannel(int value, int amount) {
  int v = value + amount;
  return (v < 0 || v > 255) ? value : v;
}

}  // namespace

QColor g_appColorD;
QColor g_appColor(255, 255, 255);

// Read as the application object comes up, not during static initialisation: the
// first settings access fixes the process's settings folders for good.
static void discoverAppColor() {
  g_appColor = DiscoverColor(255, true);
}
Q_COREAPP_STARTUP_FUNCTION(discoverAppColor)

QColor DiscoverColor(int alpha, bool reload) {
  if (reload) {
    QSettings store(QStringLiteral("Quorvel"), QStringLiteral("Trindle"));
    if (store.contains(QStringLiteral("red")))
      g_appColorD =
          QColor(channelValue(store, "red"), channelValue(store, "green"), channelValue(store, "blue"));
    else
      g_appColorD = QColor(255, 255, 255);
  }
  g_appColorD.setAlpha(qBound(0, alpha, 255));
  return g_appColorD;
}

QColor scpColor(int alpha) {
  return QColor(g_appColor.red(), g_appColor.green(), g_appColor.blue(), alpha);
}

QColor Lighten(QColor c, int amount) {
  return QColor(lightenChannel(c.red(), amount), lightenChannel(c.green(), amount),
                lightenChannel(c.blue(), amount), c.alpha());
}

void AppendStyle(QString& sheet, const char* name, QColor c) {
  sheet += QString::asprintf("%s:rgba(%i,%i,%i,%i);", name, c.red(), c.green(), c.blue(), c.alpha());
}

void drawAeroButton(QPainter* painter, QRect r, QColor c, double opacity, bool flat, int radius) {
  const qreal savedOpacity = painter->opacity();
  if (!QtWin::isCompositionEnabled()) opacity -= kAeroStep;
  const int w = r.width();
  const int h = r.height();

  painter->setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient face(0, 0, 0, h);
  face.setSpread(QGradient::ReflectSpread);
  face.setColorAt(0.0, c);
  face.setColorAt(0.4, Qt::black);
  face.setColorAt(0.6, Qt::black);
  face.setColorAt(1.0, c);
  painter->setBrush(face);
  painter->setPen(QPen(c, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

  const QRectF body(1, 1, w - 2, h - 2);
  QPainterPath clip;
  clip.addRoundedRect(body, radius, radius);
  painter->setClipPath(clip, Qt::ReplaceClip);
  painter->setOpacity(opacity);
  painter->drawRoundedRect(body, radius, radius);

  if (!flat) {
    painter->setBrush(Qt::white);
    painter->setPen(QPen(Qt::white, 0.01, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setOpacity(opacity - kAeroStep);
    painter->drawRoundedRect(QRectF(1, 1, w - 2, h / 2 - 2), radius, radius);
  }
  // The clip is left on the painter: callers draw their picture inside the face.
  painter->setOpacity(savedOpacity);
}

void drawAeroButton(QPainter* painter, QWidget* w, QColor c, double opacity, bool flat, int radius) {
  drawAeroButton(painter, w->geometry(), c, opacity, flat, radius);
}

namespace QtWin {

bool isCompositionEnabled() {
  return false;
}

void extendFrameIntoClientArea(QWidget*, int, int, int, int) {}

}  // namespace QtWin
