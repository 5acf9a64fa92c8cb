/*
 * Holds the signal geometry, the dimness level and the lock count in plain globals, with the
 * functions that read and change them. The line fields are filled by a query to the channel, while
 * the pixel offset and the active region are set by callers. Dimness is kept as an alpha: openDim
 * converts the percent picked in QDimSelect into it, and ymDrawDim paints it as translucent black.
 */
#include "signalgeometry.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "dialogs.h"
#include "hwcmd.h"
#include "mediacmd.h"
#include "panelsliders.h"

int g_vidSignalLineOffset = 0;
int g_vidSignalIOffset = 0;
bool g_vidSignalInterlaced = false;
long m_vidSignalPixelOffset = 0;
QRect g_activeRegion;
int g_dim = 0;
long g_lockCount = 0;

namespace {

const uint32_t kValueLineGeometry = 317;
const uint32_t kInterlacedBit = 0x100;

}  // namespace

bool initVidSignalLineOffset() {
  MEDIACMD cmd = g_defaultMediaCmd;
  cmd.command = ctGetValue;
  cmd.cmdalt = kValueLineGeometry;
  SetMode(&cmd);
  // Nobody answered (no channel, or the value is unknown): the record still holds
  // the template's -1 in both line fields; keep what we know.
  if (cmd.start == MEDIACMD_NOT_GIVEN && cmd.end == MEDIACMD_NOT_GIVEN) return false;

  const int line = static_cast<int>(cmd.start);
  const int iline = static_cast<int>(cmd.end);
  const bool interlaced = (cmd.videoMask & kInterlacedBit) != 0;
  // Compare before the assignments below, which overwrite the old values.
  const bool changed =
      line != g_vidSignalLineOffset || iline != g_vidSignalIOffset || interlaced != g_vidSignalInterlaced;
  g_vidSignalLineOffset = line;
  g_vidSignalIOffset = iline;
  g_vidSignalInterlaced = interlaced;
  return changed;
}

int vidSignalLineOffset() {
  return g_vidSignalLineOffset;
}
int vidSignalIOffset() {
  return g_vidSignalIOffset;
}
bool vidSignalInterlaced() {
  return g_vidSignalInterlaced;
}
int vidSignalMinOffset() {
  return qMin(g_vidSignalLineOffset, g_vidSignalIOffset);
}
int vidSignalMaxOffset() {
  return qMax(g_vidSignalLineOffset, g_vidSignalIOffset);
}
void setVidSignalPixelOffset(long offset) {
  m_vidSignalPixelOffset = offset;
}
long vidSignalPixelOffset() {
  return m_vidSignalPixelOffset;
}

void setActiveRegion(int left, int right, int top, int bottom) {
  // A QRect built from two points includes both corners: left 0 and right 719 give a width of 720.
  g_activeRegion = QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect getActiveRegion() {
  return g_activeRegion;
}

int getDim() {
  return g_dim;
}
void setDim(int dim) {
  g_dim = dim;
}

void ymDrawDim(QPainter* painter, QRect r) {
  if (g_dim <= 0) return;  // nothing to darken
  // setDim stores its argument unchecked, so the alpha is capped here at the 255 that QColor
  // accepts.
  painter->fillRect(r, QColor(0, 0, 0, qMin(g_dim, 255)));
}

namespace orlivex::dim {

// Single precision, as the levels were always computed.
int percentToAlpha(int percent) {
  // The cast cuts the fraction off: 25 percent is 57.5 and becomes 57, which alphaToPercent turns
  // into 24.78 and so 24. A round trip can therefore lose a percent.
  return static_cast<int>(static_cast<float>(percent) / 100.0f * static_cast<float>(kMaxAlpha));
}

int alphaToPercent(int alpha) {
  return static_cast<int>(static_cast<float>(alpha) / static_cast<float>(kMaxAlpha) * 100.0f);
}

}  // namespace orlivex::dim

bool openDim() {
  QDimSelect dialog;
  orlivex::dialogs::exec(&dialog);
  // The result of exec is not used: the level in the row is taken however the dialog was closed.
  const int percent = dialog.getValue();
  if (percent > 100) return false;
  const int alpha = orlivex::dim::percentToAlpha(percent);
  if (alpha == g_dim) return false;
  g_dim = alpha;
  return true;
}

void qLockEvent(const char*, long, QString, QString state) {
  // Any state other than "unlocking" counts as a lock.
  if (state == QLatin1String("unlocking"))
    --g_lockCount;
  else
    ++g_lockCount;
}

QDimSelect::QDimSelect(QWidget* parent) : QDialog(parent) {
  init();
}

void QDimSelect::init() {
  // The constructor has already called init; a further call must not build a second row and
  // button.
  if (m_range) return;
  m_range = new QShaderRange(QSliderF::Integer, 0.0f, 100.0f,
                             static_cast<float>(orlivex::dim::alphaToPercent(g_dim)), 1.0f, this);
  m_done = new QPushButton(tr("Done"), this);
  connect(m_done, &QPushButton::clicked, this, &QDimSelect::onDone);
  setFixedSize(240, 60);
}

int QDimSelect::getValue() const {
  return m_range ? m_range->valueInt() : 0;
}

void QDimSelect::onDone() {
  done(0);
}

void QDimSelect::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // m_done is the last child that init creates, so once it is set m_range is set too.
  if (!m_done) return;
  m_range->setGeometry(QRect(QPoint(4, 4), QPoint(width() - 1, 27)));
  // Both corners are inclusive: at 240 by 60 the button spans x 156 to 235 and y 32 to 55, which
  // is 80 by 24 pixels.
  m_done->setGeometry(QRect(QPoint(width() - 84, height() - 28), QPoint(width() - 5, height() - 5)));
}
