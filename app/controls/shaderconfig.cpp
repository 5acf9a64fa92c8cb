/*
 * Turns the state of the window's controls into one MEDIACMD record for the chosen display mode
 * and passes it to SetMode. Choosing a mode stores it in m_mode, enables the controls it uses,
 * loads its color into the shared color button and sends. The other change slots go straight to
 * updateShader, which reads the controls afresh, so no slot has to pass its new value on. The
 * color modes write the button's color back to their own field at each send, which makes the order
 * of loading and sending matter.
 */
#include "shaderconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

#include "appfonts.h"
#include "dialogs.h"
#include "displaymodes.h"
#include "hwcmd.h"
#include "panelbuttons.h"
#include "settingsstore.h"

namespace {

// The modes the window offers, in its list order.
const int kComboModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 16, 17, 18, 19, 20, 23, 22, 24};

const char kPathKey[] = "shaderpath";

// Null when the table has no entry for the mode, so a number added to kComboModes needs one in
// kDisplayModes for its item to get a text.
const char* shaderLabel(int mode) {
  for (size_t i = 0; i < orlivex::display::kDisplayModeCount; ++i)
    if (orlivex::display::kDisplayModes[i].mode == mode) return orlivex::display::kDisplayModes[i].shaderLabel;
  return nullptr;
}

// The alpha byte is always full, whatever the color's own alpha: #00FF80 gives 0xFF00FF80.
uint32_t colorWord(const QColor& c) {
  return 0xFF000000u | static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue());
}

// Single precision, truncated toward zero.
uint32_t scaled(float value, float factor) { return static_cast<uint32_t>(static_cast<int>(value * factor)); }

}  // namespace

QShaderConfig::QShaderConfig(QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setWindowTitle(tr("Monitor Settings"));

  m_colorButton = new QColorButton(this);
  // Modes 7, 10, 22 and 23 share the one color button; these fields keep the color of each while
  // another mode is shown.
  m_clipColor = QColor(QStringLiteral("#00FF80"));
  m_focusColor = QColor(QStringLiteral("#0000FF"));
  m_keyColor = QColor(QStringLiteral("#00b140"));
  m_despillColor = QColor(QStringLiteral("#00b140"));

  m_browse = new QPushButton(tr("Browse"), this);
  m_path = new QLineEdit(this);

  // The entries must stand in the order of enum Row, since the loop below uses the index as the
  // row. The captions are only marked here and translated in that loop.
  const struct {
    const char* caption;
    QSliderF::Type type;
    float minimum, maximum, value;
  } kRows[RowCount] = {
      {QT_TR_NOOP("Luma (10.7)"), QSliderF::Percent, 0, 100, 10.7f},
      {QT_TR_NOOP("High Luma (0.82)"), QSliderF::Float, 0, 1, 0.82f},
      {QT_TR_NOOP("Low Luma (0.0625)"), QSliderF::Float, 0, 1, 0.0625f},
      {QT_TR_NOOP("Smoothing (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Opacity (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Intensity (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Brightness (1.0)"), QSliderF::Float, 0, 4, 1},
      {QT_TR_NOOP("Contrast (1.0)"), QSliderF::Float, 0, 4, 1},
      {QT_TR_NOOP("Saturation (1.0)"), QSliderF::Float, 0, 4, 1},
      {QT_TR_NOOP("Warmth (0)"), QSliderF::Float, 0, 1, 0},
      {QT_TR_NOOP("Gamma (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Chroma (9.7)"), QSliderF::Percent, 0, 100, 9.7f},
      {QT_TR_NOOP("Hue Diff (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Sat Diff (0.5)"), QSliderF::Float, 0, 1, 0.5f},
      {QT_TR_NOOP("Lightness (0.5)"), QSliderF::Float, 0, 1, 0.5f},
  };
  for (int i = 0; i < RowCount; ++i)
    initRange(&m_labels[i], &m_ranges[i], tr(kRows[i].caption), kRows[i].type, kRows[i].minimum,
              kRows[i].maximum, kRows[i].value, 1);

  m_interlaced = new QCheckBox(tr("Interlaced"), this);
  m_invert = new QCheckBox(tr("Invert"), this);
  m_fullRange = new QCheckBox(tr("Full Range"), this);
  m_fullRange->setChecked(true);
  m_flip = new QCheckBox(tr("Flip"), this);
  m_flop = new QCheckBox(tr("Flop"), this);
  m_basic = new QRadioButton(tr("Basic"), this);
  m_primatte = new QRadioButton(tr("Primatte"), this);
  m_ultimatte = new QRadioButton(tr("Ultimatte"), this);
  m_mask = new QRadioButton(tr("Mask"), this);
  m_basic->setChecked(true);

  // clicked is used because setChecked does not emit it: boxes can be set from code without a
  // send. Choosing a radio button also sends once, with no second record for the button it
  // switches off.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           m_interlaced, m_invert, m_fullRange, m_flip, m_flop, m_basic, m_primatte, m_ultimatte, m_mask,
           m_colorButton})
    connect(b, SIGNAL(clicked(bool)), this, SLOT(onCheckChanged(bool)));

  // Filled before its signal is connected: the first item added to an empty combo box becomes
  // current and emits currentIndexChanged, which would send a record from the constructor. m_mode
  // therefore stays invalid until the user picks a mode, and its toInt() gives 0, the mode of the
  // first item.
  m_combo = new QComboBox(this);
  for (int mode : kComboModes)
    m_combo->addItem(QCoreApplication::translate("QShaderConfig", shaderLabel(mode)), QVariant(mode));
  m_combo->setCurrentIndex(0);
  connect(m_combo, SIGNAL(currentIndexChanged(int)), this, SLOT(onItemSelected(int)));
  connect(m_browse, SIGNAL(clicked()), this, SLOT(onBrowseFile()));

  // Matches what onItemSelected leaves for mode 0, which has no parameters.
  for (QWidget* w : modeControls()) w->setEnabled(false);

  setFixedSize(4 * g_cxWindow + 420, 580);
}

void QShaderConfig::initRange(QLabel** label, QShaderRange** range, QString caption, QSliderF::Type type,
                              float minimum, float maximum, float value, float tick) {
  *label = new QLabel(caption, this);
  *range = new QShaderRange(type, minimum, maximum, value, tick, this);
}

// Full Range is left out on purpose of use: it applies in every mode and is never disabled. The
// callers dereference each entry, so the constructor must have built all the controls before the
// first call.
QList<QWidget*> QShaderConfig::modeControls() const {
  QList<QWidget*> list{m_colorButton, m_browse, m_path};
  for (QShaderRange* r : m_ranges) list << r;
  list << m_interlaced << m_invert << m_flip << m_flop << m_basic << m_primatte << m_ultimatte << m_mask;
  return list;
}

float QShaderConfig::rowValue(Row row) const { return m_ranges[row]->m_slider->value(); }

// Everything is disabled first and the mode's own controls are enabled afterwards, so nothing
// stays enabled from the mode before. A mode without a case ends with none enabled.
void QShaderConfig::onItemSelected(int index) {
  m_mode = m_combo->itemData(index);
  for (QWidget* w : modeControls()) w->setEnabled(false);
  QList<QWidget*> on;
  const QColor* shown = nullptr;
  const QList<QWidget*> keyFile{m_invert, m_browse, m_path};
  switch (m_mode.toInt()) {
    case 5:
      on = {m_ranges[RowLuma]};
      break;
    case 6:
      on = {m_ranges[RowChroma]};
      break;
    case 7:
      on = {m_ranges[RowHighLuma], m_ranges[RowLowLuma], m_colorButton};
      shown = &m_clipColor;
      break;
    case 10:
      on = {m_colorButton};
      shown = &m_focusColor;
      break;
    case 13:
      on = {m_ranges[RowBrightness], m_ranges[RowContrast], m_ranges[RowSaturation], m_ranges[RowWarmth],
            m_ranges[RowGamma], m_interlaced};
      break;
    case 16:
      on = {m_flip, m_flop};
      break;
    case 18:
      on = {m_browse, m_path, m_ranges[RowOpacity], m_invert};
      break;
    case 19:
      on = keyFile + QList<QWidget*>{m_ranges[RowHighLuma], m_ranges[RowLowLuma], m_ranges[RowSmoothing]};
      break;
    case 20:
      on = keyFile;
      break;
    case 22:
      on = keyFile + QList<QWidget*>{m_colorButton};
      shown = &m_keyColor;
      break;
    case 23:
      on = keyFile + QList<QWidget*>{m_colorButton, m_basic, m_primatte, m_ultimatte, m_mask};
      shown = &m_despillColor;
      break;
    default:
      break;
  }
  for (QWidget* w : on) w->setEnabled(true);
  // Must come before updateShader, which copies the button's color into the mode's field. Going
  // from mode 10 to 7 would otherwise replace m_clipColor with the focus color.
  if (shown) {
    m_colorButton->m_color = *shown;
    m_colorButton->update();
  }
  updateShader();
}

// Counts UTF-8 bytes, not characters, plus one for the ending zero: a letter such as "ä" takes
// two. A path of exactly sizeof(data) - 1 bytes still fits, and so does an empty one.
bool QShaderConfig::pathFits(const QString& path) {
  if (static_cast<size_t>(path.toUtf8().size()) + 1 <= sizeof(MEDIACMD::data)) return true;
  orlivex::dialogs::warning(this, windowTitle(), tr("The file path is too long to be used."));
  return false;
}

// position carries the mode in every record; the case decides which other fields carry parameters.
// A mode without a case goes out with its number and the flags valueRecord was given or set.
void QShaderConfig::updateShader() {
  const int mode = m_mode.toInt();
  MEDIACMD r = valueRecord(ctSetValue, 0x10040, orlivex::display::kDisplayModeValueId);
  r.position = static_cast<uint32_t>(mode);
  const QColor picked = m_colorButton->m_color;
  bool withPath = false;
  switch (mode) {
    case 5:
      r.start = scaled(rowValue(RowLuma), 10);
      r.flags = 0x10140;
      break;
    case 6:
      r.start = scaled(rowValue(RowChroma), 10);
      r.flags = 0x10140;
      break;
    case 7:
      // Two values share one word, high luma in the upper half. With 0.82 and 0.0625 they are 820
      // and 62 (62.5 truncated), which gives 0x0334003E. The rows end at 1, so each half is at
      // most 1000.
      r.start = scaled(rowValue(RowHighLuma), 1000) << 16 | (scaled(rowValue(RowLowLuma), 1000) & 0xFFFF);
      // The field is signed; the cast keeps the bits, so an opaque color reads as a negative
      // number there.
      r.speed = static_cast<int32_t>(colorWord(picked));
      m_clipColor = picked;
      r.flags = 0x10150;
      break;
    case 10:
      r.start = colorWord(picked);
      m_focusColor = picked;
      r.flags = 0x10140;
      break;
    case 13:
      r.start = scaled(rowValue(RowBrightness), 1000);
      r.end = scaled(rowValue(RowContrast), 1000);
      r.speed = static_cast<int32_t>(scaled(rowValue(RowSaturation), 1000));
      r.videoMask = scaled(rowValue(RowWarmth), 1000);
      r.audioMask = scaled(rowValue(RowGamma), 1000);
      r.infoMask = m_interlaced->isChecked() ? 1 : 0;
      r.flags = 0x10570;
      break;
    case 16:
      // Flip alone gives 1, Flop alone 2 and both 3.
      r.start = (m_flip->isChecked() ? 1u : 0u) + (m_flop->isChecked() ? 2u : 0u);
      r.flags = 0x10140;
      break;
    case 18:
      withPath = true;
      r.start = scaled(rowValue(RowOpacity), 1000);
      r.flags = 0x12140;
      break;
    case 19:
      withPath = true;
      r.start = scaled(rowValue(RowHighLuma), 1000);
      r.end = scaled(rowValue(RowLowLuma), 1000);
      r.speed = static_cast<int32_t>(scaled(rowValue(RowSmoothing), 1000));
      r.flags = 0x12550;
      break;
    case 20:
      withPath = true;
      r.flags = 0x12040;
      break;
    case 22:
      withPath = true;
      r.start = colorWord(picked);
      r.end = scaled(rowValue(RowHueDiff), 1000);
      r.speed = static_cast<int32_t>(scaled(rowValue(RowSatDiff), 1000));
      r.videoMask = scaled(rowValue(RowLightness), 1000);
      m_keyColor = picked;
      r.flags = 0x12550;
      break;
    case 23:
      withPath = true;
      r.start = colorWord(picked);
      // Basic is the 0 left when none of the other three is checked. The buttons exclude each
      // other because they share a parent.
      r.end = m_primatte->isChecked() ? 1 : m_ultimatte->isChecked() ? 2 : m_mask->isChecked() ? 3 : 0;
      m_despillColor = picked;
      r.flags = 0x12540;
      break;
    default:
      break;
  }
  if (withPath) {
    // Never cut: a cut path names another file. A slider drag sends at every step: the
    // user hears of a typed path once.
    const QString typed = m_path->text();
    // While the refused text stands in the field, the file modes send nothing and stay silent. An
    // edited text differs from m_refusedPath, so it is tested again and warns anew if it is still
    // too long.
    if (m_pathRefused && typed == m_refusedPath) return;
    m_pathRefused = !pathFits(typed);
    m_refusedPath = typed;
    if (m_pathRefused) return;
    const QByteArray path = m_path->text().toUtf8();
    // The ending zero is not copied, so r.data has to hold it already; pathFits has made sure
    // there is room.
    std::memcpy(r.data, path.constData(), static_cast<size_t>(path.size()));
  }
  // Added after the switch because the cases assign flags outright and would wipe these bits.
  if (m_fullRange->isChecked()) r.flags |= 0x08000000;
  if (m_invert->isChecked()) r.flags |= 0x10000000;
  SetMode(&r);
}

// recentPath with one argument reads the start folder, with two it stores the choice. The length
// is tested before either the store or the field changes, so a refused file leaves both as they
// were.
void QShaderConfig::onBrowseFile() {
  const QString start = recentPath(QLatin1String(kPathKey));
  const QString path =
      orlivex::dialogs::getOpenFileName(this, QString(), start, tr("All Files (*.*)"));
  // A cancelled dialog keeps the folder and the file in use.
  if (path.isEmpty() || !pathFits(path)) return;
  recentPath(QLatin1String(kPathKey), path);
  m_path->setText(path);
  updateShader();
}

void QShaderConfig::onValueChangedInt(int) { updateShader(); }
void QShaderConfig::onValueChangedPercent(int) { updateShader(); }
void QShaderConfig::onValueChangedFloat(float) { updateShader(); }
void QShaderConfig::onCheckChanged(bool) { updateShader(); }

void QShaderConfig::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int c = g_cxWindow;
  m_combo->setGeometry(4, 4, w - 8, 24);
  m_colorButton->setGeometry(4, 31, w - 8, 24);
  // The caption column as wide as its longest caption needs: every caption whole.
  int column = c + 100;
  for (QLabel* label : m_labels) column = qMax(column, label->sizeHint().width());
  m_browse->setGeometry(4, 58, column, 24);
  m_path->setGeometry(column + 7, 58, w - column - 12, 24);
  // Rows are 27 apart, 24 high with a gap of 3. The last one, row 14, starts at 463 and ends at
  // 487, just above the check boxes at 490.
  for (int i = 0; i < RowCount; ++i) {
    m_labels[i]->setGeometry(4, 85 + 27 * i, column, 24);
    m_ranges[i]->setGeometry(column + 7, 91 + 27 * i, w - column - 12, 16);
  }
  // The check boxes and radio buttons are placed from g_cxWindow, not from the measured caption
  // column, so a longer caption narrows the sliders without moving these.
  const int cell = c + 100;
  m_interlaced->setGeometry(c + 107, 490, cell, 24);
  m_fullRange->setGeometry(2 * c + 210, 490, cell, 24);
  m_invert->setGeometry(3 * c + 313, 490, cell, 24);
  m_flip->setGeometry(c + 107, 517, cell, 24);
  m_flop->setGeometry(2 * c + 210, 517, cell, 24);
  // Four radio buttons share the width of three cells. With c = 100, s is 150 and the last one
  // ends at 207 + 3 * 153 + 150 = 816, inside the window width of 820.
  const int s = (cell / 4) * 3;
  QRadioButton* keys[] = {m_basic, m_primatte, m_ultimatte, m_mask};
  for (int k = 0; k < 4; ++k) keys[k]->setGeometry(c + 107 + k * (s + 3), 544, s, 24);
}
