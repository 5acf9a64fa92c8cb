/*
 * Polls the hardware layer for audio levels and shows them as bars or loudness meters. On each
 * timer tick audioTimeoutEvent asks for one level word and one peak word per channel pair, reads
 * the loudness values if a scale is set, and lets pollPair pass the results to the meters. The
 * repaint that follows draws the readout from the first pair's stored word. The scale setting is
 * read anew by each poll, whereas m_loudnessMode changes only in reposition, which shows and
 * places the widgets to match. The combos are connected while empty and filled on the first
 * resize, so filling them also sends the initial modes.
 */
#include "audiometerctrl.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QTimer>

#include "appfonts.h"
#include "hwcmd.h"
#include "loudnessconfig.h"
#include "meterctrl.h"
#include "meterlaws.h"
#include "numberedits.h"
#include "orlivexstyle.h"
#include "panelbuttons.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "sysutil.h"

using namespace orlivex::meters;

namespace {

// Used for two questions: the level words per pair and the loudness values per meter. The flags
// and the speed field tell them apart.
const uint32_t kValueAudio = 214;
const uint32_t kValueMeterScale = 232;
const uint32_t kValueSurround = 234;

// Has to agree with the 4 sec named in the peak mode texts.
const int kHoldResetMs = 4000;

struct ComboItem {
  const char* text;
  unsigned data;
};

// setAudMeterPeakMode takes the row index as the mode and pollPair switches on it, so the order is
// fixed: rows 1 and 3 hold the peak, rows 2 and 4 hold the level.
const ComboItem kPeakModes[] = {
    {"Normal", 0},
    {"Hold Peak 4 sec", 1},
    {"Hold RMS 4 sec", 2},
    {"Hold Peak Infinite", 3},
    {"Hold RMS Infinite", 4},
};
// Here the data counts, not the row: setLoudnessMode sends it, so row 0 goes out as 1.
const ComboItem kLoudnessKinds[] = {{"Momentary", 1}, {"Short term", 2}, {"Integrated", 3}};
const ComboItem kSurrounds[] = {
    {"Stereo", 0},
    {"5.1 surround normal", 1},
    {"5.1 surround dolby", 2},
    {"5.1 surround DTS", 3},
    {"7.1 surround normal", 20},
    {"7.1 surround dolby", 21},
    {"9.1 surround normal", 40},
    {"9.1 surround dolby", 41},
};

int scaleSetting() {
  return intOrlivex(QStringLiteral("audioScaleType"), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------
// QChannelSelect

QChannelSelect::QChannelSelect(int index, QWidget* parent) : QRadioButton(parent), m_index(index) {
  // The signature picks the base class's clicked() and not the clicked(int) declared here;
  // onClicked turns the one into the other by adding the index.
  connect(this, SIGNAL(clicked()), this, SLOT(onClicked()));
}

void QChannelSelect::onClicked() {
  emit clicked(m_index);
}

// ---------------------------------------------------------------------------------
// QAudioMeterCtrl

QAudioMeterCtrl::QAudioMeterCtrl(QWidget* parent) : QWidget(parent) {
  m_upper = new QMarkerCtrl(this);
  m_lower = new QMarkerCtrl(this);
  for (int i = 0; i < kMeters; ++i) m_meters[i] = new QMeterCtrl(this);
  for (int j = 0; j < kPairButtons; ++j) {
    auto* b = new QChannelSelect(j, this);
    orlivex::style::styleRadioButton(b);
    connect(b, SIGNAL(clicked(int)), this, SLOT(onChannelSelect(int)));
    m_pairs[j] = b;
  }
  m_pairs[0]->setChecked(true);
  // The slot is optional: a parent without it, or no parent at all, just gets no connection.
  if (parent && parent->metaObject()->indexOfSlot("onAudioPairSelected(int)") >= 0)
    connect(this, SIGNAL(audioPairSelected(int)), parent, SLOT(onAudioPairSelected(int)));

  m_config = pushButton(tr("Config"));
  m_config->setVisible(isLoudnessScale(scaleSetting()));
  createLoudnessDialog();
  connect(m_config, SIGNAL(clicked()), this, SLOT(onLoudnessCfg()));

  initCombo(&m_kindCombo, 13, false);
  initCombo(&m_surroundCombo, 13, false);
  initCombo(&m_peakCombo, 10, false);
  m_kindCombo->hide();
  m_surroundCombo->hide();
  // Connected before any item exists. The first item added later becomes current and emits index
  // 0, which is how each slot runs with its default.
  connect(m_kindCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(setLoudnessMode(int)));
  connect(m_surroundCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(setAudSurround(int)));
  connect(m_peakCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(setAudMeterPeakMode(int)));

  buildFreezeAndLineSelect();
  m_reset = pushButton(tr("Reset"));
  connect(m_reset, SIGNAL(clicked()), this, SLOT(cmdResetLoudness()));

  m_pollTimer = new QTimer(this);
  m_pollTimer->setInterval(50);
  connect(m_pollTimer, SIGNAL(timeout()), this, SLOT(audioTimeoutEvent()));
  m_pollTimer->start();
}

QFontButton* QAudioMeterCtrl::pushButton(const QString& text) {
  auto* b = new QFontButton(this);
  b->setString(text);
  b->setStylePush(true);
  b->setAltColor(QColor(35, 225, 215));
  b->setSelected(false);
  return b;
}

QAudioMeterCtrl::~QAudioMeterCtrl() {
  // The poll is stopped before any widget goes, so no tick can reach a half-destroyed panel.
  disconnect(m_pollTimer, SIGNAL(timeout()), this, SLOT(audioTimeoutEvent()));
  m_pollTimer->stop();
  // Deleting a child takes it off the parent's list, so QWidget does not delete it again. The
  // array has more places than buttons, and deleting the null ones does nothing.
  for (QChannelSelect*& b : m_pairs) {
    delete b;
    b = nullptr;
  }
}

void QAudioMeterCtrl::createLoudnessDialog() {
  m_loudnessDialog = new QLoudnessMeterConfig(this);
  m_loudnessDialog->hide();
  connect(m_loudnessDialog, &QDialog::accepted, this, &QAudioMeterCtrl::onLoudnessCfgAcpt);
}

void QAudioMeterCtrl::setAudioChannels(int count) {
  // Channels are polled in pairs into arrays of kMeters / 2 entries, hence the even count and the
  // upper limit. 6 is taken as it is, 7 and 18 become 8.
  if (count < 2 || count > kMeters || count % 2) {
    ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(gen): %s%d%s\n\r", "AudioChannels ", count,
              " is no even count from 2 to 16: 8 channels are shown");
    count = 8;
  }
  m_channels = count;
  reposition();
}

void QAudioMeterCtrl::setSignalSize(long long width, long long lines) {
  // Stored without a new layout; SetLineSelect hands the line count to lineSelectStep.
  m_signalWidth = width;
  m_signalLines = lines;
}

void QAudioMeterCtrl::reposition() {
  // Both scales go first, because their loudness mode is read right after. The panel counts as in
  // loudness mode only if both say so.
  m_upper->reposition();
  m_lower->reposition();
  m_loudnessMode = m_upper->getLoudnessMode() && m_lower->getLoudnessMode();
  repaint();

  const MeterLayout l = meterLayout(width(), height(), m_channels);
  // Loudness mode has eight meters, or all sixteen in two rows; the level bars and the
  // pair buttons follow the channel count.
  for (int i = 0; i < kMeters; ++i) {
    const bool used = m_loudnessMode ? (l.twoRows || i < 8) : i < m_channels;
    m_meters[i]->setVisible(used);
    if (used) m_meters[i]->setGeometry(l.meters[i]);
  }
  for (int j = 0; j < kPairButtons; ++j) {
    // One button per pair: 10 channels show buttons 0 to 4.
    m_pairs[j]->setVisible(!m_loudnessMode && j < m_channels / 2);
    m_pairs[j]->setGeometry(l.pairButtons[j]);
  }
  m_config->setVisible(m_loudnessMode);
  m_peakCombo->setVisible(!m_loudnessMode);
  // Hidden in either mode, yet setLoudnessMode and setAudSurround still take their data from these
  // combos.
  m_kindCombo->hide();
  m_surroundCombo->hide();

  m_upper->setGeometry(l.upperScale);
  if (l.twoRows) {
    m_lower->setGeometry(l.lowerScale);
    m_lower->show();
  } else {
    m_lower->hide();
  }
}

void QAudioMeterCtrl::resizeEvent(QResizeEvent*) {
  reposition();
  const ControlLayout c = controlLayout(width());
  m_reset->setGeometry(c.reset);
  m_kindCombo->setGeometry(c.loudnessKind);
  m_config->setGeometry(c.config);
  m_peakCombo->setGeometry(c.peakMode);
  m_surroundCombo->setGeometry(c.surround);
  m_surroundCombo->hide();
  m_freeze->setGeometry(c.freeze);
  m_freezeTypeButton->setGeometry(c.freezeType);
  m_lineSel->setGeometry(c.lineSelect);
  m_lineEdit->setGeometry(c.lineEdit);
  reposition();

  if (m_combosFilled) return;
  m_combosFilled = true;
  // The first item of each becomes current, which runs its slot once.
  for (const ComboItem& i : kLoudnessKinds) AddItemData(m_kindCombo, tr(i.text), i.data, false);
  for (const ComboItem& i : kSurrounds) AddItemData(m_surroundCombo, tr(i.text), i.data, false);
  for (const ComboItem& i : kPeakModes) AddItemData(m_peakCombo, tr(i.text), i.data, false);
}

void QAudioMeterCtrl::updateDimness() {
  m_lineEdit->setStyleSheet(editStyle());
}

QString QAudioMeterCtrl::editStyle() {
  // A single arg() call fills every %1, so border and text share one grey: a dim of 55 gives 200.
  return QStringLiteral(
             "QLineEdit { border:2px inset; border-color: rgb(%1, %1, %1); color:rgb(%1, %1, %1); "
             "background-color: rgb(0, 0, 0); } QLineEdit:focus { border:2px inset; border-color: rgb(%1, "
             "%1, %1); "
             "color:rgb(%1, %1, %1); background-color: rgb(0, 0, 0); } ")
      .arg(255 - getDim());
}

QString QAudioMeterCtrl::comboStyle(int size) {
  // Scales each colour part down with the dim: at 51 the factor is 0.8 and 200 becomes 160.
  const double k = 1.0 - getDim() / 255.0;
  auto part = [k](int full) { return static_cast<int>(full * k); };
  return orlivex::style::fieldStyleSheet({0, part(170), part(100), part(200), part(55), part(10)},
                                         validateFontSize(size), QStringLiteral("Times New Roman"));
}

void QAudioMeterCtrl::initCombo(QComboBox** combo, int size, bool) {
  *combo = new QComboBox(this);
  (*combo)->setEditable(false);
  (*combo)->setStyleSheet(comboStyle(size));
}

void QAudioMeterCtrl::AddItemData(QComboBox* combo, const QString& text, unsigned data, bool current) {
  // Text and data go in together, because the first item turns current inside addItem and its slot
  // reads the data at once.
  combo->addItem(QIcon(), text, data);
  if (current) combo->setCurrentIndex(combo->findData(data));
}

// ---- Poll

void QAudioMeterCtrl::audioTimeoutEvent() {
  // Read once, so that all pairs of this tick go by the same scale.
  const int scale = scaleSetting();
  if (m_channels < 2) {
    update();
    return;
  }
  const int pairs = m_channels / 2;
  uint32_t start[kMeters / 2];
  uint32_t end[kMeters / 2];
  for (int i = 0; i < pairs; ++i) {
    MEDIACMD r = valueRecord(ctGetValue, 0x10020, kValueAudio);
    r.videoMask = 0;
    // Two neighbouring bits per pair: pair 0 asks with 0x3, pair 2 with 0x30.
    r.audioMask = 3u << (2 * i);
    r.infoMask = 0;
    SetMode(&r);
    start[i] = r.start == MEDIACMD_NOT_GIVEN ? missingLevelWord(scale) : r.start;
    end[i] = r.end;
    // Only the first pair matters here, since the readout and Max are taken from its word.
    if (i == 0) m_levelAnswered = r.start != MEDIACMD_NOT_GIVEN;
  }
  // Has to come before the loop below, where pollPair shows these values on the first eight
  // meters.
  if (scale != 0) readLoudnessValues();
  for (int i = 0; i < pairs; ++i) {
    pollPair(i, scale, start[i], end[i]);
    m_levelWords[i] = start[i];
  }
  update();
}

void QAudioMeterCtrl::readLoudnessValues() {
  for (int g = 0; g < kLoudnessMeters; ++g) {
    MEDIACMD r = valueRecord(ctGetValue, 0x10530, kValueAudio);
    r.speed = g;
    r.videoMask = 0;
    r.audioMask = 3;
    r.infoMask = 0;
    // Cleared first, so a call that leaves position alone yields 0.
    r.position = r.start = r.end = 0;
    SetMode(&r);
    // Only the low half counts: 0x000108FC gives 2300.
    m_loudness[g] = static_cast<int>(r.position & 0xFFFF);
  }
}

void QAudioMeterCtrl::pollPair(int pair, int scale, uint32_t start, uint32_t end) {
  for (int side = 0; side < 2; ++side) {
    const int k = 2 * pair + side;
    QMeterCtrl* meter = m_meters[k];
    // Each word packs two channels, the even one in the low half. For pair 1 a start of 0x08FC07D0
    // gives meter 2 the level 2000 and meter 3 the level 2300.
    const long v = side ? start >> 16 : start & 0xFFFF;
    const long p = side ? end >> 16 : end & 0xFFFF;
    long long& hold = m_holds[k];

    if (scale & 0xFFFF) {
      if (k < kLoudnessMeters) {
        meter->setPosition(m_loudness[k], scale);
      } else {
        // There are eight loudness values: the second row stays empty.
        meter->setPeak(0);
        meter->setPosition(0, 0);
      }
      continue;
    }

    // The first switch sets the peak mark, the second the bar. No mode holds both, so one hold
    // value per channel serves either.
    switch (m_peakMode) {
      case 1:
      case 3:
        // Only a larger value replaces the held one: after 500, a peak of 300 still shows 500.
        // Mode 1 also arms the timer, mode 3 keeps the value until a reset or a change of mode.
        if (hold < p) {
          hold = p;
          meter->setPeak(p);
          if (m_peakMode == 1) armHoldTimer();
        } else {
          meter->setPeak(static_cast<long>(hold));
        }
        break;
      default:
        meter->setPeak(p);
        break;
    }
    switch (m_peakMode) {
      case 2:
      case 4:
        if (hold < v) {
          hold = v;
          meter->setPosition(v, 0);
          if (m_peakMode == 2) armHoldTimer();
        } else {
          meter->setPosition(static_cast<long>(hold), 0);
        }
        break;
      default:
        meter->setPosition(v, scale);
        break;
    }
  }
}

void QAudioMeterCtrl::armHoldTimer() {
  // One shot serves all channels, and later rises do not extend it: a peak that comes 3 seconds
  // after arming is held for about 1 second.
  if (m_holdArmed) return;
  m_holdArmed = true;
  QTimer::singleShot(kHoldResetMs, this, &QAudioMeterCtrl::resetPeakTimeout);
}

void QAudioMeterCtrl::resetPeakTimeout() {
  // A single shot cannot be called back, so the flag decides: once setAudMeterPeakMode has cleared
  // it, a late shot leaves the holds alone.
  if (m_holdArmed)
    for (long long& h : m_holds) h = 1;
  m_holdArmed = false;
}

void QAudioMeterCtrl::setAudMeterPeakMode(int index) {
  m_peakMode = index;
  // Levels and peaks share these values, so what the old mode held must not carry over.
  for (long long& h : m_holds) h = 1;
  if (index != 1 && index != 2) m_holdArmed = false;
}

// ---- Loudness readout

float QAudioMeterCtrl::currentLoudness() const {
  // The low half of the first pair's word is channel 0, in hundredths and without sign: 2300 gives
  // 23.0, which currentReadout shows as -23.0.
  return static_cast<float>(m_levelWords[0] & 0xFFFF) / 100.0f;
}

QString QAudioMeterCtrl::currentReadout() const {
  return QString::asprintf("-%2.1f", static_cast<double>(currentLoudness()));
}

// Max and Avg are brought up to date while painting, so they move with each repaint and not with
// each poll. Max does so outside loudness mode too, as it comes before the return.
void QAudioMeterCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::NoPen);
  p.fillRect(rect(), Qt::black);
  ymDrawDim(&p, rect());

  // The sign is turned for Max, so the largest is the loudest: after 23 and 20 it stands at -20,
  // and a later 25 leaves it there. 0 means nothing has been taken yet.
  const float c = currentLoudness();
  // The stand-in for an unanswered level (the top of the scale, while no channel is
  // open or a format changes) is no loudness that was measured.
  if (m_levelAnswered && (m_highest == 0 || m_highest < -c)) m_highest = -c;
  if (!m_loudnessMode) return;

  auto text = [&p](QRect r, int size, const QString& s) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSize(validateFontSize(size));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, s);
  };
  p.setPen(Qt::white);
  // The readout on a line of its own over Max and Avg side by side: in one row their
  // texts ran into each other and the readout's sign fell off the panel's left edge.
  const QRect area = loudnessReadoutRects(width());
  // Avg takes what the halving leaves: at a width of 201 Max gets 100 and Avg 101.
  const int half = area.width() / 2;
  text(QRect(area.left(), area.top(), area.width(), 26), 18, currentReadout());
  text(QRect(area.left(), area.top() + 26, half, area.height() - 26), 10,
       tr("Max: ") + QString::asprintf("%2.1f", static_cast<double>(m_highest)));
  // The newest value weighs half: an average of 20 and a reading of 24 give 22.
  m_average = (c + m_average) * 0.5f;
  // The average is a loudness below zero like the readout beside it.
  text(QRect(area.left() + half, area.top() + 26, area.width() - half, area.height() - 26), 10,
       tr("Avg: ") + QString::asprintf("-%2.1f", static_cast<double>(m_average)));
}

// The width is kept at 1 or more, so a panel without width still yields a valid rectangle.
QRect QAudioMeterCtrl::loudnessReadoutRects(int width) {
  // Between the meters' bottom and the Reset button's top (336).
  return QRect(0, 290, std::max(width, 1), 46);
}

void QAudioMeterCtrl::cmdResetLoudness() {
  // The average restarts from the present value instead of climbing up from 0, while Max is taken
  // anew at the next paint with an answered level.
  m_average = currentLoudness();
  for (long long& h : m_holds) h = 0;
  m_highest = 0;
}

// ---- Loudness mode, surround, configuration and pair choice

void QAudioMeterCtrl::setLoudnessMode(int index) {
  const uint32_t kind = m_kindCombo->itemData(index).toUInt();
  const int scale = scaleSetting();
  MEDIACMD r = valueRecord(ctSetValue, 0x10050, kValueMeterScale);
  r.speed = 0;
  // A scale that is neither kind leaves position as valueRecord set it, and the record is still
  // sent.
  if (isLevelScale(scale)) {
    r.position = 0;
  } else if (isLoudnessScale(scale)) {
    r.flags = 0x10550;
    r.position = 1;
    r.start = kind;
    r.end = (scale & 0xFF) == 1 ? 1 : 0;
  }
  SetMode(&r);
}

void QAudioMeterCtrl::setAudSurround(int index) {
  const uint32_t d = m_surroundCombo->itemData(index).toUInt();
  // The extra flag goes along with any choice but Stereo, whose data is 0.
  MEDIACMD r = valueRecord(ctSetValue, 0x10040 | (d ? 0x2000000u : 0u), kValueSurround);
  r.position = d;
  SetMode(&r);
}

void QAudioMeterCtrl::onLoudnessCfg() {
  if (!m_loudnessDialog) createLoudnessDialog();
  m_loudnessDialog->LoadCfg();
  m_loudnessDialog->show();
}

void QAudioMeterCtrl::onLoudnessCfgAcpt() {
  // Row 0 is Momentary, whatever the combo shows. The values are then read at once instead of at
  // the next poll.
  setLoudnessMode(0);
  readLoudnessValues();
}

void QAudioMeterCtrl::onChannelSelect(int index) {
  // setChecked does not emit clicked, so this loop cannot call the slot again.
  for (int j = 0; j < kPairButtons; ++j)
    if (m_pairs[j]) m_pairs[j]->setChecked(j == index);
  emit audioPairSelected(index);
}
