// The audio freeze and the line select of the meter panel: both act on the hardware
// layer (freeze type, active region) rather than on the meters.
#include <QAction>
#include <QMenu>

#include "audiometerctrl.h"
#include "hwcmd.h"
#include "meterlaws.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

const uint32_t kValueFreeze = 300;
const uint32_t kValueLineGeometry = 317;
const uint32_t kValueActiveLines = 700;
const uint32_t kValueActiveWidth = 701;
const uint32_t kValueActiveRegion = 64008;

// One kind of freeze as the menu offers it. The type is the number saved in the settings and sent
// to the layer, action is the menu text with its mnemonic, label the same word for the type
// button, and slot a SLOT() string for connect.
struct FreezeType {
  int type;
  const char* action;
  const char* label;
  const char* slot;
};

// The row order is the menu order and the index into m_freezeActions. Each type must equal the
// number its slot passes to chooseFreezeType, because showFreezeType finds the row to tick by that
// number.
const FreezeType kFreezeTable[QAudioMeterCtrl::kFreezeTypes] = {
    {1, "&Field 0", "Field 0", SLOT(onFreezeField0())}, {2, "F&ield 1", "Field 1", SLOT(onFreezeField1())},
    {3, "F&rame", "Frame", SLOT(onFreezeFrame())},      {7, "&Dissolve", "Dissolve", SLOT(onFreezeFrame50())},
    {8, "&Live", "Live", SLOT(onFreezeFrameLive())},
};

// Active lines (A) and active width (W) asked on one record, which is left as the
// second reply stands.
void activeSize(MEDIACMD* r, int* lines, int* width) {
  *r = valueRecord(ctGetValue, 0x10040, kValueActiveLines);
  SetMode(r);
  *lines = static_cast<int32_t>(r->start);
  // The record is used again: command and cmdalt are set for the second question, the other fields
  // go out as the first SetMode left them.
  r->command = ctGetValue;
  r->cmdalt = kValueActiveWidth;
  SetMode(r);
  *width = static_cast<int32_t>(r->start);
}

// The active region's corners are inclusive; the record's right and bottom are not.
void sendActiveRegion() {
  // The horizontal ends travel in the two masks, the vertical ones in start and end. A region from
  // 0 to 1919 across goes out as videoMask 0 and audioMask 1920.
  const QRect a = getActiveRegion();
  MEDIACMD r = valueRecord(ctSetValue, 0x10520, kValueActiveRegion);
  r.videoMask = static_cast<uint32_t>(a.left());
  r.audioMask = static_cast<uint32_t>(a.right() + 1);
  r.start = static_cast<uint32_t>(a.top());
  r.end = static_cast<uint32_t>(a.bottom() + 1);
  SetMode(&r);
}

// Interlaced only when the layer answered: an unsupported value reads all bits set.
bool lineGeometryInterlaced() {
  MEDIACMD r = valueRecord(ctGetValue, 0, kValueLineGeometry);
  // The result is tested first, because a value with all bits set would pass the 0x100 test too.
  return SetMode(&r) > 0 && (r.videoMask & 0x100);
}

}  // namespace

void QAudioMeterCtrl::buildFreezeAndLineSelect() {
  m_lineSel = pushButton(tr("Line Sel"));
  connect(m_lineSel, SIGNAL(clicked()), this, SLOT(cmdPressLineSelect()));
  m_lineEdit = new QLineSelectEdit(this);
  m_lineEdit->setRange(0, 2160);
  m_lineEdit->setValue(1);
  m_lineEdit->setEnabled(false);
  m_lineEdit->setStyleSheet(editStyle());
  connectLineEdit(true, true);

  m_freeze = pushButton(tr("Freeze"));
  m_freezeTypeButton = pushButton(tr("Type"));
  connect(m_freeze, SIGNAL(clicked()), this, SLOT(cmdPressFreeze()));
  connect(m_freezeTypeButton, SIGNAL(clicked()), this, SLOT(cmdPressFreezeType()));

  m_freezeMenu = new QMenu(this);
  // The actions must exist before showFreezeType runs below, since it ticks or clears each of
  // them.
  for (int i = 0; i < kFreezeTypes; ++i) {
    auto* a = new QAction(tr(kFreezeTable[i].action), this);
    a->setCheckable(true);
    connect(a, SIGNAL(triggered()), this, kFreezeTable[i].slot);
    m_freezeActions[i] = a;
  }
  // The default 0 matches no row of the table, so the type button then reads None.
  m_freezeType = intOrlivex(QStringLiteral("freeze_type"), 0);
  showFreezeType();
  for (QAction* a : m_freezeActions) m_freezeMenu->addAction(a);

  m_lineEdit->setValue(0);
  MEDIACMD r;
  int lines = 0, width = 0;
  activeSize(&r, &lines, &width);
  // The picture starts m lines down. With m at 20 and a size of 1920 by 1080 the corners become 0
  // to 1919 across and 20 to 1099 down.
  const int m = vidSignalMinOffset();
  // Inclusive corners; a layer that did not answer leaves -1 as it stands.
  setActiveRegion(0, width > 0 ? width - 1 : width, m, lines > 0 ? lines + m - 1 : lines + m);
  // Takes its corners from getActiveRegion, so it has to follow setActiveRegion.
  sendActiveRegion();

  m_lineSel->setSelected(false);
  m_lineEdit->setEnabled(false);
  emit lineselect(0, -1);
}

// ---- Freeze

void QAudioMeterCtrl::showFreezeType() {
  QString label = tr("None");
  for (int i = 0; i < kFreezeTypes; ++i) {
    const bool mine = kFreezeTable[i].type == m_freezeType;
    // Triggering a checkable action toggles it, so picking the ticked entry again would clear its
    // tick. Setting every action here puts it back.
    m_freezeActions[i]->setChecked(mine);
    if (mine) label = tr(kFreezeTable[i].label);
  }
  m_freezeTypeButton->setText(label);
}

// Type 0 turns the freeze off; cmdPressFreeze sends it when the button is released.
void QAudioMeterCtrl::sendFreeze(int type) {
  MEDIACMD r = valueRecord(ctSetValue, 0x10140, kValueFreeze);
  r.position = r.start = static_cast<uint32_t>(type);
  SetMode(&r);
}

void QAudioMeterCtrl::chooseFreezeType(int type) {
  m_freezeType = type;
  showFreezeType();
  setIntOrlivex(QStringLiteral("freeze_type"), type);
  // Chosen while the freeze is off, the type waits for the next press.
  if (m_freeze->selected()) sendFreeze(type);
}

void QAudioMeterCtrl::onFreezeField0() {
  chooseFreezeType(1);
}
void QAudioMeterCtrl::onFreezeField1() {
  chooseFreezeType(2);
}
void QAudioMeterCtrl::onFreezeFrame() {
  chooseFreezeType(3);
}
void QAudioMeterCtrl::onFreezeFrame50() {
  chooseFreezeType(7);
}
void QAudioMeterCtrl::onFreezeFrameLive() {
  chooseFreezeType(8);
}

void QAudioMeterCtrl::cmdPressFreeze() {
  if (m_freeze->selected()) {
    m_freeze->setSelected(false);
    sendFreeze(0);
    return;
  }
  // Must come before the choice below, because chooseFreezeType sends a type only while the button
  // is selected. With no type chosen yet the press picks Frame, so 3 is shown, saved and sent.
  m_freeze->setSelected(true);
  if (m_freezeType == 0)
    onFreezeFrame();
  else
    sendFreeze(m_freezeType);
}

void QAudioMeterCtrl::cmdPressFreezeType() {
  // popup returns at once; the choice arrives later through the slot of the picked action.
  m_freezeMenu->popup(m_freezeTypeButton->mapToGlobal(m_freezeTypeButton->rect().bottomLeft()));
}

// Changes the button alone and sends nothing to the layer.
void QAudioMeterCtrl::setFreezeSelected(bool on) {
  m_freeze->setSelected(on);
}

void QAudioMeterCtrl::resetFreezeAndLineSel() {
  m_freeze->setSelected(false);
  m_lineSel->setSelected(false);
  emit lineselect(0, -1);
}

// ---- Line select

void QAudioMeterCtrl::connectLineEdit(bool valueChanged, bool editingFinished) {
  // Unique: the slots that cut the edit off nest, and each puts it back. The entry
  // finishes editing in its number field.
  if (valueChanged)
    connect(m_lineEdit, SIGNAL(valueChanged(int)), this, SLOT(SetLineSelect(int)), Qt::UniqueConnection);
  if (editingFinished)
    connect(m_lineEdit->edit(), SIGNAL(editingFinished()), this, SLOT(onEditingFinished()),
            Qt::UniqueConnection);
}

void QAudioMeterCtrl::disconnectLineEdit(bool valueChanged, bool editingFinished) {
  if (valueChanged) disconnect(m_lineEdit, SIGNAL(valueChanged(int)), this, SLOT(SetLineSelect(int)));
  if (editingFinished)
    disconnect(m_lineEdit->edit(), SIGNAL(editingFinished()), this, SLOT(onEditingFinished()));
}

void QAudioMeterCtrl::cmdPressLineSelect() {
  if (m_lineSel->selected()) {
    MEDIACMD r = valueRecord(ctSetValue, 0x10000, kValueActiveRegion);
    r.videoMask = 0;
    r.audioMask = MEDIACMD_NOT_GIVEN;
    r.start = 0;
    r.end = MEDIACMD_NOT_GIVEN;
    SetMode(&r);
    m_lineSel->setSelected(false);
    // The region in effect, as the layer answered it (exclusive ends).
    setActiveRegion(static_cast<int32_t>(r.videoMask), static_cast<int32_t>(r.audioMask) - 1,
                    static_cast<int32_t>(r.start), static_cast<int32_t>(r.end) - 1);
  } else {
    SetActiveLineSelect();
  }
  // Read after the branch has changed the button, so receivers get the new state.
  emit lineselect(m_lineSel->selected(), -1);
}

void QAudioMeterCtrl::SetActiveLineSelect() {
  // Cut off so that nothing done to the edit here can come back through SetLineSelect, which calls
  // this method while the button is selected.
  disconnectLineEdit(true, true);
  MEDIACMD r;
  int lines = 0, width = 0;
  activeSize(&r, &lines, &width);
  const int m = vidSignalMinOffset();
  int n = m_lineEdit->value();
  if (n < m) {
    n = m;
    m_lineEdit->setValue(n);
  } else if (n > m + lines) {
    n = m + lines;
    m_lineEdit->setValue(n);
  }
  // Receivers get the line counted from the picture's first one: 25 in the edit with m at 21 gives
  // 4. The interleaving below changes only what goes into the region.
  emit audioLineChanged(n - m);
  long long l = n - m;
  if (lineGeometryInterlaced()) l = orlivex::meters::interleavedLine(l, lines);

  r.command = ctSetValue;
  r.cmdalt = kValueActiveRegion;
  r.flags |= 0x10560;
  r.videoMask = 0;
  r.audioMask = static_cast<uint32_t>(width);
  r.start = static_cast<uint32_t>(l);
  r.end = static_cast<uint32_t>(l + 1);
  SetMode(&r);
  m_lineEdit->setEnabled(true);
  m_lineSel->setSelected(true);
  setActiveRegion(0, width - 1, static_cast<int>(l), static_cast<int>(l));
  connectLineEdit(true, true);
}

void QAudioMeterCtrl::SetLineSelect(int pos) {
  const orlivex::meters::LineStep step = orlivex::meters::lineSelectStep(
      pos, m_lastLine, vidSignalInterlaced(), vidSignalLineOffset(), vidSignalIOffset(), m_signalLines);
  if (step.line != pos) m_lineEdit->setValue(step.line);  // emits nothing
  if (step.updateLast) m_lastLine = step.line;
  // With the button off, only the edit and m_lastLine change and the layer keeps its region.
  if (m_lineSel->selected()) SetActiveLineSelect();
}

void QAudioMeterCtrl::onEditingFinished() {
  // With the button selected, SetActiveLineSelect reconnects the edit before this slot does; the
  // unique connection keeps the second connect from doubling it.
  disconnectLineEdit(true, false);
  SetLineSelect(m_lineEdit->value());
  connectLineEdit(true, false);
}

void QAudioMeterCtrl::onDataLineChanged(int pos) {
  // A line already shown ends here, so repeated positions send no further records.
  if (pos == m_lineEdit->value()) return;
  disconnectLineEdit(true, false);
  m_lineEdit->setValue(pos);
  connectLineEdit(true, false);
  // Called directly with the edit's own value, which is bound to the range set at construction,
  // rather than with pos.
  SetLineSelect(m_lineEdit->value());
}

void QAudioMeterCtrl::onDataPixelChanged(QPoint pt) {
  onDataLineChanged(pt.y());
}
