/*
 * Shows a channel's settings as one column of lists, fields and buttons, and applies a choice as
 * soon as it is made. The constructor calls ctrlInit, which creates the controls in row order and
 * ends in loadSettings; that method reads the channel's values into the lists and connects the
 * setters last. A setter typically takes the code stored with the chosen entry, keeps it in a
 * member, sends it through SetMode and emits resetChannel. The board and the channel mask are also
 * held in the globals gdwBoard and g_dwAudChan, and some choices live in the stored settings
 * alone.
 */
#include "setupwindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVariant>

#include <cstdint>
#include <cstring>

#include "appfonts.h"
#include "channelstate.h"
#include "dialogs.h"
#include "errlog.h"
#include "hwboard.h"
#include "hwcmd.h"
#include "netsource.h"
#include "numberedits.h"
#include "orlivexstyle.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "ymcfg.h"

namespace {

// As the position of an answer this is read as nothing being there: no audio input, no monitor
// converter, no network source.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kRowHeight = 24;
constexpr int kRowStep = 36;
const QColor kButtonAlt(35, 225, 215);

// A GetValue of the value id; the answer stands in the record.
MEDIACMD getValue(uint32_t valueId, uint32_t flags = 0) {
  MEDIACMD cmd = valueRecord(ctGetValue, flags, valueId);
  SetMode(&cmd);
  return cmd;
}

// A SetValue with the value in the position field.
void sendValue(uint32_t valueId, uint32_t value, uint32_t flags = 0x10040) {
  MEDIACMD cmd = valueRecord(ctSetValue, flags, valueId);
  cmd.position = value;
  SetMode(&cmd);
}

// The window reads and writes video through encode format 128 only.
void ensureEncodeFormat() {
  // Asks first, so a channel already on 128 is not sent the value again.
  if (getValue(727).position != 128) sendValue(727, 128);
}

QString trText(const char* text) {
  return QCoreApplication::translate("QSetupWindow", text);
}

// One entry of a pick list: the text is shown translated, the code becomes the item's data and is
// what the setters work with. In several tables the code is also the bit of an answer's start
// field that decides whether the entry is offered.
struct CodedText {
  uint32_t code;
  const char* text;
};

// Video inputs: the input-select bit of value 400 that gates the entry, the bit of
// value 730 (alpha) or 744 (12G) that must be set as well (0: none), and the code.
struct VideoInputRow {
  uint32_t inputBit;
  uint32_t alphaBit;
  uint32_t twelveGBit;
  const char* text;
  uint32_t code;
};

// Each code packs three values: the low 28 bits are the input bit, bits 28 to 30 the value for
// 730, bit 31 the value for 744. So 0x91000000 is input 0x1000000 with 1 for 730 and 1 for 744.
// loadVideoInputs puts a code together this way and setVideoInput takes it apart, so a new row
// must keep to the layout.
const VideoInputRow kVideoInputs[] = {
    {0x1, 0, 0, "Composite Single Link", 0x10000001},
    {0x2, 0, 0, "S-Video Single Link", 0x10000002},
    {0x4, 0, 0, "Secondary Composite", 0x10000004},
    {0x10, 0, 0, "Component YUV", 0x10000010},
    {0x20, 0, 0, "YUV - M2", 0x10000020},
    {0x40, 0, 0, "Component YUV - SMPTE", 0x10000040},
    {0x80, 0, 0, "Component RGB", 0x10000080},
    {0x100, 0, 0, "Serial Digital Single Link (4:2:2)", 0x10000100},
    {0x100, 0x2, 0, "Serial Digital + Alpha (4:2:2:4)", 0x20000100},
    {0x100, 0x4, 0, "Serial Digital Dual Link (4:4:4:4)", 0x40000100},
    {0x200, 0, 0, "Parallel Digital", 0x10000200},
    {0x400, 0, 0, "SDTI Digital", 0x10000400},
    {0x1000, 0, 0, "Secondary S-Video", 0x10001000},
    {0x4000, 0, 0, "Secondary Serial Digital", 0x10004000},
    {0x4000, 0x2, 0, "Secondary Serial Digital + Alpha", 0x20004000},
    {0x4000, 0x4, 0, "Secondary Serial Digital Dual Link", 0x40004000},
    {0x8000, 0, 0, "Composite (Japan)", 0x10008000},
    {0x10000, 0, 0, "S-Video (Japan)", 0x10010000},
    {0x80000, 0, 0, "xVGA compatible RGB", 0x10080000},
    {0x100000, 0, 0, "HDMI - Auto YCbCr/RGB", 0x10100000},
    {0x200000, 0, 0, "HDMI - RGB", 0x10200000},
    {0x400000, 0, 0, "HDMI - YCbCr", 0x10400000},
    {0x800000, 0, 0, "DVI Protocol", 0x10800000},
    {0x1000000, 0, 0, "SDI Quad Link 4k Y'Cb'Cr SQD", 0x11000000},
    {0x1000000, 0, 0x1, "SDI Quad Link 4k Y'Cb'Cr 2SI", 0x91000000},
    {0x2000000, 0, 0, "SDI Quad Link 4k RGB SQD", 0x42000000},
    {0x2000000, 0, 0x1, "SDI Quad Link 4k RGB 2SI", 0xC2000000},
    {0x2000, 0, 0, "SDI Dual Link 4k Y'Cb'Cr SQD", 0x10002000},
    {0x2000, 0, 0x1, "SDI Dual Link 4k Y'Cb'Cr 2SI", 0x90002000},
    {0x800, 0, 0, "SDI Single Link 4k", 0x10000800},
};

// Signal formats: rows of one raster share the mask bit of value 900 that gates them
// and the scan kind, vertical and horizontal class of their code.
struct SigFormRow {
  uint32_t maskBit;
  uint32_t scan;
  uint32_t vertical;
  uint32_t horizontal;
  // The whole part of the rate in the text: 29 stands for 29.97, 23 for 23.98.
  uint32_t rate;
  const char* text;
};

// Some rows give the same code, such as "1080P 60fps (1920)" and "1080P@60 3G-A 1920x1080". They
// send the same value, and a search by code finds the earlier row, so the order of such rows
// decides which text is shown for the channel's present format.
const SigFormRow kSigForms[] = {
    {0x1, 1, 0x12, 0x042, 29, "NTSC CCIR-601"},
    {0x2, 1, 0x1A, 0x042, 25, "PAL CCIR-601"},
    {0x40, 1, 0x38, 0x0B2, 30, "1080i 30/60fps (1920)"},
    {0x40, 1, 0x38, 0x0B2, 29, "1080i 29.97/59.94fps (1920)"},
    {0x40, 1, 0x38, 0x0B2, 25, "1080i 25/50fps (1920)"},
    {0x40, 1, 0x38, 0x0B2, 24, "1080i 24fps (1920)"},
    {0x40, 1, 0x38, 0x0B2, 23, "1080i 23.98fps (1920)"},
    {0x40, 4, 0x38, 0x0B2, 30, "1080sF 30/60fps (1920)"},
    {0x40, 4, 0x38, 0x0B2, 29, "1080sF 29.97/59.94fps (1920)"},
    {0x40, 4, 0x38, 0x0B2, 25, "1080sF 25/50fps (1920)"},
    {0x40, 4, 0x38, 0x0B2, 24, "1080sF 24 (1920)"},
    {0x40, 4, 0x38, 0x0B2, 23, "1080sF 23.98 (1920)"},
    {0x40, 2, 0x38, 0x0B2, 60, "1080P 60fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 59, "1080P 59.94fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 50, "1080P 50fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 48, "1080P 48fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 60, "1080P@60 3G-A 1920x1080"},
    {0x40, 2, 0x38, 0x0B2, 59, "1080P@59.94 3G-A 1920x1080"},
    {0x40, 2, 0x38, 0x0B2, 50, "1080P@50 3G-A 1920x1080"},
    {0x40, 1, 0x38, 0x0B2, 60, "1080P@30 3G-B Dual Link 1920x1080"},
    {0x40, 1, 0x38, 0x0B2, 59, "1080P@29.97 3G-B Dual Link 1920x1080"},
    {0x40, 1, 0x38, 0x0B2, 50, "1080P@25 3G-B Dual Link 1920x1080"},
    {0x40, 2, 0x38, 0x0B2, 48, "1080P@48 Dual 1920x1080"},
    {0x40, 2, 0x38, 0x0B2, 47, "1080P@47.95 Dual 1920x1080"},
    {0x40, 2, 0x38, 0x0B2, 30, "1080P 30fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 29, "1080P 29.97fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 25, "1080P 25fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 24, "1080P 24fps (1920)"},
    {0x40, 2, 0x38, 0x0B2, 23, "1080P 23.98fps (1920)"},
    {0x10, 2, 0x21, 0x090, 50, "720P 50fps (1280)"},
    {0x10, 2, 0x21, 0x090, 60, "720P 60fps (1280)"},
    {0x10, 2, 0x21, 0x090, 59, "720P 59.94fps (1280)"},
    {0x10, 2, 0x21, 0x090, 25, "720P 25fps (1280)"},
    {0x10, 2, 0x21, 0x090, 30, "720P 30fps (1280)"},
    {0x10, 2, 0x21, 0x090, 29, "720P 29.97fps (1280)"},
    {0x200, 2, 0x51, 0x0C0, 23, "FILM 2048x1556P 23.98fps"},
    {0x200, 2, 0x51, 0x0C0, 24, "FILM 2048x1556P 24fps"},
    {0x400, 2, 0x38, 0x0C0, 23, "DCIN 2048x1080P 23.98fps"},
    {0x400, 2, 0x38, 0x0C0, 24, "DCIN 2048x1080P 24fps"},
    {0x400, 2, 0x38, 0x0C0, 25, "DCIN 2048x1080P 25fps"},
    {0x400, 2, 0x38, 0x0C0, 29, "DCIN 2048x1080P 29.97fps"},
    {0x400, 2, 0x38, 0x0C0, 30, "DCIN 2048x1080P 30fps"},
    {0x400, 2, 0x38, 0x0C0, 50, "DCIN 2048x1080P 50fps"},
    {0x400, 2, 0x38, 0x0C0, 59, "DCIN 2048x1080P 59.94fps"},
    {0x400, 2, 0x38, 0x0C0, 60, "DCIN 2048x1080P 60fps"},
    {0x1000, 4, 0x64, 0x0F0, 23, "Quad HD 3840x2160 psf 23.98fps"},
    {0x1000, 4, 0x64, 0x0F0, 24, "Quad HD 3840x2160 psf 24fps"},
    {0x1000, 4, 0x64, 0x0F0, 25, "Quad HD 3840x2160 psf 25fps"},
    {0x1000, 2, 0x64, 0x0F0, 23, "Quad HD 3840x2160 23.98fps"},
    {0x1000, 2, 0x64, 0x0F0, 24, "Quad HD 3840x2160 24fps"},
    {0x1000, 2, 0x64, 0x0F0, 25, "Quad HD 3840x2160 25fps"},
    {0x1000, 2, 0x64, 0x0F0, 29, "Quad HD 3840x2160 29.97fps"},
    {0x1000, 2, 0x64, 0x0F0, 30, "Quad HD 3840x2160 30fps"},
    {0x1000, 2, 0x64, 0x0F0, 48, "Quad HD 3840x2160 48fps"},
    {0x1000, 2, 0x64, 0x0F0, 50, "Quad HD 3840x2160 50fps"},
    {0x1000, 2, 0x64, 0x0F0, 59, "Quad HD 3840x2160 59.94fps"},
    {0x1000, 2, 0x64, 0x0F0, 60, "Quad HD 3840x2160 60fps"},
    {0x2000, 4, 0x64, 0x100, 23, "4K 4096x2160 psf 23.98fps"},
    {0x2000, 4, 0x64, 0x100, 24, "4K 4096x2160 psf 24fps"},
    {0x2000, 4, 0x64, 0x100, 25, "4K 4096x2160 psf 25fps"},
    {0x2000, 2, 0x64, 0x100, 23, "4K 4096x2160 23.98fps"},
    {0x2000, 2, 0x64, 0x100, 24, "4K 4096x2160 24fps"},
    {0x2000, 2, 0x64, 0x100, 25, "4K 4096x2160 25fps"},
    {0x2000, 2, 0x64, 0x100, 29, "4K 4096x2160 29.97fps"},
    {0x2000, 2, 0x64, 0x100, 30, "4K 4096x2160 30fps"},
    {0x2000, 2, 0x64, 0x100, 48, "4K 4096x2160 48fps"},
    {0x2000, 2, 0x64, 0x100, 50, "4K 4096x2160 50fps"},
    {0x2000, 2, 0x64, 0x100, 59, "4K 4096x2160 59.94fps"},
    {0x2000, 2, 0x64, 0x100, 60, "4K 4096x2160 60fps"},
};

const CodedText kAudioInputs[] = {
    {0x1, "Unbalanced -10db (RCA)"}, {0x2, "Unbalanced +4db (RCA)"},
    {0x10, "Balanced -10db (XLR)"},  {0x20, "Balanced +4db (XLR)"},
    {0x100, "AES/EBU BNC"},          {0x200, "AES/EBU (Digital Balanced)"},
    {0x400, "Embedded SDI or HDMI"}, {0x800, "AES/EBU Pro (Digital Balanced)"},
    {0x1000, "Embedded HDMI"},       {0x40, "Silence"},
};

// 0x2000 is the list's own code for 10-bit 4:2:2: setColorFormat sends it as 0x1000000 with depth
// 10, and loadSettings turns that pair back into 0x2000.
const CodedText kColorFormats[] = {
    {0x1000000, "YCbCr 4:2:2 8 Bit"}, {0x2000, "YCbCr 4:2:2 10 Bit"},   {0x80000000, "YCbCr Alternate"},
    {0x800000, "RGBA 4:4:4:X 8 Bit"}, {0x40000000, "RGB 4:4:4 10 Bit"}, {0x40000, "RGB 4:4:4 12 Bit"},
};

const CodedText kPrimaries[] = {
    {0, "Auto 2020 709 601"},
    {2, "CCIR 601 - SMPTE Range"},
    {8, "Rec 709 - SMPTE Range"},
    {16, "BT 2020 - SMPTE Range"},
    {0x40000002, "CCIR 601 - Full RGB"},
    {0x40000008, "Rec 709 - Full RGB"},
    {0x40000010, "BT 2020 - Full RGB"},
    {0x40, "DCI P3 (in 2020)"},
    {0x80, "Display P3 (in 2020)"},
};

const CodedText kTransfers[] = {{0, "SDR 709/601"}, {1, "PQ/HDR10"}, {0x4000, "HLG"}};

const char* const kDefaultDevices[] = {
    "First Device/Screen",  "Second Device/Screen", "Third Device/Screen",   "Fourth Device/Screen",
    "Fifth Device/Screen",  "Sixth Device/Screen",  "Seventh Device/Screen", "Eighth Device/Screen",
    "Nineth Device/Screen", "Tenth Device/Screen",
};

// updateMode branches on these codes to decide which picture modes are offered, so a code added
// here needs a branch there; without one the mode list falls back to its "No Up/Down Converter"
// entry.
const CodedText kDownConverters[] = {
    {1, "Direct"},          {2, "to SD (NTSC/PAL)"},  {4, "to HD 720"},
    {8, "to HD 1080"},      {0x10, "to HD 720 Flip"}, {0x20, "to HD 1080 Flip"},
    {0x40, "to HSDL 2048"},
};

const CodedText kOutputs[] = {
    {1, "Composite"},         {128, "Component RGB"},      {16, "Component YUV"},
    {32, "Component YUV M2"}, {64, "Component YUV SMPTE"},
};

const CodedText kClosedCaptions[] = {
    {0, "Disable"},
    {1, "CC1/Subtitle (608)"},
    {2, "CC2 (608)"},
    {4, "CC3 (608)"},
    {8, "CC4 (608)"},
    {0x1001, "Service1 (708)"},
    {0x1004, "Service2 (708)"},
    {0x1008, "Service3 (708)"},
    {0x1010, "Service4 (708)"},
    {0x2000, "OP-47"},
};

const CodedText kAudioScales[] = {
    {0, "dBFS RMS"},
    {0x10000, "dBU SMPTE RP155 (+24)"},
    {0x20000, "dBU EBU R68 (+18)"},
    {0x40000, "dBU EBU R68 (0)"},
    {0x80000, "dBU EBU PPM"},
    {0x100000, "dBU BBC PPM"},
    {256, "LUFS -23 EBU 9"},
    {512, "LKFS -24 US 9"},
};

const CodedText kUpModes[] = {
    {1, "Up Convert Anamorphic"}, {2, "Up Convert Pillarbox"},  {4, "Up Convert 14x9"},
    {8, "Up Convert Letterbox"},  {16, "Up Convert Zoom Wide"},
};

const CodedText kDownModes[] = {
    {1, "Down Convert Letterbox"},
    {2, "Down Convert Crop"},
    {4, "Down Convert Anamorphic"},
    {8, "Down Convert 14x9"},
};

const char* const kPairTexts[8] = {"1/2", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16"};

// The zero-terminated text at the start of a record's data area, never read past it.
QString dataText(const MEDIACMD& cmd) {
  // The length is bounded by the data area, so a text that fills it without a terminating zero is
  // still read correctly.
  const char* text = reinterpret_cast<const char*>(cmd.data);
  return QString::fromUtf8(text, static_cast<int>(strnlen(text, sizeof(cmd.data))));
}

}  // namespace

// The font members are set before ctrlInit because the init helpers and comboStyle read them. With
// build false no lists or fields exist and their pointers stay null, which is why resizeEvent,
// setRegion and setBoard by name check for that.
QSetupWindow::QSetupWindow(bool build, QWidget* parent) : QDialog(parent) {
  QFont font = appFont(this);
  m_fontFamily = font.family();
  m_fontSize = validateFontSize(font.pointSize()) + 1;
  if (build) ctrlInit(parent);

  MEDIACMD sources = valueRecord(ctGetValue, 0x10540, 800);
  SetMode(&sources);
  // A channel with a network source gets the "IP Video Setup" button in the first row. The 12G row
  // is hidden to make room, and its label changes places with the video input's, so that "Video
  // Input" stands in the second row, where resizeEvent puts that list when the button exists.
  if (sources.position != 0 && sources.position != kNone) {
    if (m_cbVideoInput) {
      m_l12GType->hide();
      m_cb12GType->hide();
      m_labels.move(m_labels.indexOf(m_lVideoInput), 1);
      m_cbVideoInput->show();
      m_lVideoInput->show();
    }
    m_ipSetup = new QFontButton(this);
    m_ipSetup->setString(trText("IP Video Setup"));
    m_ipSetup->setStylePush(true);
    m_ipSetup->setAltColor(kButtonAlt);
    connect(m_ipSetup, &QPushButton::clicked, this, &QSetupWindow::ipSetup);
  }
}

QSetupWindow::~QSetupWindow() = default;

// Cuts the executable's file name at its first dot, not its last: "tool.2.exe" gives "tool". A
// name without a dot is returned whole.
QString QSetupWindow::appname() {
  QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  int dot = name.indexOf('.');
  return dot < 0 ? name : name.left(dot);
}

void QSetupWindow::CenterOnScreen() {
  // Without a parent, the screen the window is on.
  QWidget* holder = parentWidget() ? parentWidget() : this;
  QRect screen = QApplication::desktop()->screenGeometry(holder);
  // QRect's right and bottom are the last pixels inside, so for a screen from 0 to 1919 the middle
  // is 959, and a window 880 wide goes to x = 519.
  move((screen.left() + screen.right()) / 2 - width() / 2,
       (screen.top() + screen.bottom()) / 2 - height() / 2);
}

// The code is stored as qulonglong, and searches must wrap it in the same type to compare like
// with like. Selection goes through findData rather than the last index, so when two entries share
// a code the first of them becomes current.
void QSetupWindow::AddItemData(QComboBox* combo, QString const& text, unsigned int code, bool select) {
  combo->addItem(QIcon(), text, QVariant(qulonglong(code)));
  if (select) combo->setCurrentIndex(combo->findData(QVariant(qulonglong(code))));
}

// Listed combos are placed by resizeEvent in the order they were appended, one row each, so the
// order of the calls is the order on screen.
void QSetupWindow::initCombo(QComboBox** combo, bool listed) {
  *combo = new QComboBox(this);
  (*combo)->setEditable(false);
  (*combo)->setStyleSheet(comboStyle());
  if (listed) m_combos.append(*combo);
}

// The mask takes up to four digits and no sign. A field can therefore be left empty, which
// setRegion reads as 0.
void QSetupWindow::initRegion(YMQLineEdit** edit) {
  *edit = new YMQLineEdit(this);
  (*edit)->setInputMask("0000");
  (*edit)->setMaxLength(4);
  (*edit)->setAlignment(Qt::AlignRight);
  (*edit)->setStyleSheet(editStyle());
}

// Listed labels form the left column in the order of the calls; an unlisted one must be placed by
// other code, as rcRegion does for the four region captions.
void QSetupWindow::initLabel(QPaintLabel** label, QString text, bool listed) {
  *label = new QPaintLabel(text, this);
  (*label)->m_alignment = Qt::AlignRight;
  if (listed) m_labels.append(*label);
}

namespace {
// A button of the window's own look: a style object of its own (owned by the button)
// and the window's font.
void styleButton(QAbstractButton* button, const QString& family, int size) {
  // QWidget::setStyle does not take ownership of the style, so the parent set here is what frees
  // it along with the button.
  auto* style = new QOrlivexStyle();
  style->setParent(button);
  button->setStyle(style);
  button->setFont(QFont(family, validateFontSize(size)));
}
}  // namespace

// The slot is a SLOT() string, matched at run time, and is left unconnected when either it or the
// receiver is null. The toggled signal also fires when code changes the box, so stored states have
// to be set with signals blocked.
void QSetupWindow::initCheckBox(QCheckBox** box, QString text, const char* slot, QWidget* receiver) {
  *box = new QCheckBox(text, this);
  styleButton(*box, m_fontFamily, m_fontSize);
  if (slot && receiver) connect(*box, SIGNAL(toggled(bool)), receiver, slot);
}

void QSetupWindow::initRadio1(QRadioButton** button, QString text, QString caption, const char* slot,
                              QWidget* receiver) {
  *button = new QRadioButton(text, this);
  styleButton(*button, m_fontFamily, m_fontSize);
  // The caption without its spaces is the settings key: "Audio Channels" reads "AudioChannels",
  // with 8 when nothing is stored. A stored 16 checks the button labelled "16"; a count other than
  // 8 or 16 checks neither. Setting the check does not emit clicked, so nothing is sent to the
  // channel.
  int count = intOrlivex(caption.remove(' '), 8);
  (*button)->setChecked((count == 8 && text == "8") || (count == 16 && text == "16"));
  if (slot && receiver) connect(*button, SIGNAL(clicked()), receiver, slot);
}

// Unlike initRadio1 this leaves the button unchecked; loadSettings checks one pair at the end,
// from the stored "AudioPair".
void QSetupWindow::initRadio2(QRadioButton** button, QString text, const char* slot, QWidget* receiver) {
  *button = new QRadioButton(text, this);
  styleButton(*button, m_fontFamily, m_fontSize);
  if (slot && receiver) connect(*button, SIGNAL(clicked()), receiver, slot);
}

// Runs at construction and again on each resize, so the boxes follow the stored settings. Both
// count as on when nothing has been stored yet.
void QSetupWindow::showStoredChecks() {
  // The stored state is no choice of the user's: nothing is sent for it.
  const QSignalBlocker autoFollow(m_autoFollow);
  const QSignalBlocker scopeVBlank(m_scopeVBlank);
  m_autoFollow->setChecked(intOrlivex("AutoFollowInput", 1) != 0);
  m_scopeVBlank->setChecked(intOrlivex("ScopeVBlank", 1) != 0);
}

// Creates the controls, hides the audio buttons the channel has no use for and then calls
// loadSettings, which fills the lists and checks a pair button and so needs them all to exist.
void QSetupWindow::ctrlInit(QWidget*) {
  setWindowTitle(trText("%1 Settings").arg(appname()));
  resize(480 + g_cxWindow, 750);
  CenterOnScreen();

  m_done = new QFontButton(this);
  m_done->setString(trText("Done"));
  m_done->setStylePush(true);
  m_done->setAltColor(kButtonAlt);
  connect(m_done, &QPushButton::clicked, this, &QSetupWindow::cancel);

  // The order here must match the order of the captions below, since lists and labels are placed
  // by counting rows separately. The sixteenth caption, "Active Region", has no list; its row is
  // taken by the fields that rcRegion places.
  for (QComboBox** combo : {&m_cbVideoInput, &m_cb12GType, &m_cbSigForm, &m_cbColorFormat, &m_cbColorSpace,
                            &m_cbColorTransfer, &m_cbMode, &m_cbDown, &m_cbOutput, &m_cbCC, &m_cbAudioInput,
                            &m_cbAudioScale, &m_cbBoard, &m_cbBoardSelect, &m_cbScan})
    initCombo(combo, true);
  for (YMQLineEdit*& edit : m_region) initRegion(&edit);

  // Only m_labels keeps the labels made through this pointer; those that later code has to find
  // again have members of their own.
  QPaintLabel* label = nullptr;
  initLabel(&m_lVideoInput, trText("Video Input"), true);
  initLabel(&m_l12GType, trText("12G Type"), true);
  for (const char* caption : {"Video Format", "Color Format", "Primaries", "Transfer", "Picture Mode",
                              "Down Convert", "Output", "Closed Caption", "Audio Input", "Audio Scale",
                              "Board Type", "Board Select", "Preferred Scan", "Active Region"})
    initLabel(&label, trText(caption), true);
  const char* const regionCaptions[4] = {" X1 ", " Y1 ", " X2 ", " Y2 "};
  for (int k = 0; k < 4; ++k) initLabel(&m_regionLabel[k], trText(regionCaptions[k]), false);
  initLabel(&m_lAudioChannels, trText("Audio Channels"), true);
  initLabel(&m_lAudioPairs, trText("Audio Pairs"), true);

  initCheckBox(&m_autoFollow, trText("Auto Follow Input"), SLOT(onAutoFollow(bool)), this);
  initCheckBox(&m_scopeVBlank, trText("Scope VBlank"), SLOT(onScopeVBlank(bool)), this);
  showStoredChecks();

  // All radio buttons share the window as parent, and Qt would treat them as one exclusive set.
  // The two groups keep the channel count and the pair as separate choices.
  m_channelGroup = new QButtonGroup(this);
  m_channelGroup->setExclusive(true);
  initRadio1(&m_audio8, trText("8"), "Audio Channels", SLOT(onAudio8()), this);
  initRadio1(&m_audio16, trText("16"), "Audio Channels", SLOT(onAudio16()), this);
  m_channelGroup->addButton(m_audio8);
  m_channelGroup->addButton(m_audio16);
  m_pairGroup = new QButtonGroup(this);
  m_pairGroup->setExclusive(true);
  // The slot at index k must call audioPairButton(k), since the same index picks the caption and
  // the button.
  const char* const pairSlots[8] = {SLOT(onAudio12()), SLOT(onAudio34()), SLOT(onAudio56()),
                                    SLOT(onAudio78()), SLOT(onAudio9A()), SLOT(onAudioBC()),
                                    SLOT(onAudioDE()), SLOT(onAudioFG())};
  for (int k = 0; k < 8; ++k) {
    initRadio2(&m_pair[k], trText(kPairTexts[k]), pairSlots[k], this);
    m_pairGroup->addButton(m_pair[k]);
  }

  // Bit n of the answer stands for audio channel n + 1.
  const uint32_t channels = getValue(225, 0x10000).start;
  for (int k = 0; k < 8; ++k) {
    // One of the two channels is enough for the pair to count as present: k = 3 tests 0xC0,
    // channels 7 and 8. An answer of 0xFF shows the pairs up to "7/8" and hides the other four.
    const bool present = (channels & (3u << (2 * k))) != 0;
    m_pair[k]->setEnabled(present);
    m_pair[k]->setVisible(present);
  }
  // A channel count is offered when its highest pair is present, so "8" depends on pair 7/8 and
  // "16" on pair 15/16.
  m_audio8->setEnabled(m_pair[3]->isEnabled());
  m_audio8->setVisible(m_pair[3]->isEnabled());
  m_audio16->setEnabled(m_pair[7]->isEnabled());
  m_audio16->setVisible(m_pair[7]->isEnabled());

  loadSettings();
}

// Runs once per window: the lists are appended to without being cleared and the signals are
// connected at the end, so a second run would double the entries and send each choice twice.
void QSetupWindow::loadSettings() {
  ensureEncodeFormat();

  {
    const MEDIACMD audio = getValue(200);
    if (audio.position == kNone) {
      m_audioInput = 0;
      AddItemData(m_cbAudioInput, trText("No Audio Input"), 0, true);
    } else {
      m_audioInput = audio.position;
      for (const CodedText& row : kAudioInputs)
        if (audio.start & row.code) AddItemData(m_cbAudioInput, trText(row.text), row.code, false);
      AddItemData(m_cbAudioInput, trText("No Audio Input"), 0, false);
      // An input the list does not hold gives index -1, which leaves the list without a selection
      // instead of showing a wrong one.
      m_cbAudioInput->setCurrentIndex(m_cbAudioInput->findData(QVariant(qulonglong(m_audioInput))));
    }
  }

  loadVideoInputs();
  loadSignalFormats();
  load12GTypes();

  MEDIACMD color = getValue(731);
  const uint32_t p = color.position;
  // Turns the answer into a code of the list. The plain codes are taken as they are; 0x1000000
  // stands for both 4:2:2 entries, so the depth in value 722 decides: with 10 the entry 0x2000 is
  // selected, otherwise 0x1000000. Anything else is replaced by the code in the record's speed
  // field.
  switch (p) {
    case 0x2000:
    case 0x40000:
    case 0x800000:
    case 0x4000000:
    case 0x40000000:
      m_colorFormat = p;
      break;
    case 0x1000000:
      m_bitDepth = getValue(722).position;
      m_colorFormat = m_bitDepth == 10 ? 0x2000 : 0x1000000;
      break;
    default:
      m_colorFormat = static_cast<uint32_t>(color.speed);
      break;
  }
  ErrOut("\n--->Color %08x %08X", m_colorFormat, p);
  for (const CodedText& row : kColorFormats)
    if (color.start & row.code)
      AddItemData(m_cbColorFormat, trText(row.text), row.code, row.code == m_colorFormat);

  // The first entry is only a starting selection; the value read from 64016 further down picks the
  // real one for both lists.
  for (size_t i = 0; i < sizeof(kPrimaries) / sizeof(kPrimaries[0]); ++i)
    AddItemData(m_cbColorSpace, trText(kPrimaries[i].text), kPrimaries[i].code, i == 0);
  for (size_t i = 0; i < sizeof(kTransfers) / sizeof(kTransfers[0]); ++i)
    AddItemData(m_cbColorTransfer, trText(kTransfers[i].text), kTransfers[i].code, i == 0);

  // setBoard compares a choice with this global to tell whether the board really changes, so it
  // has to be current before the list is connected.
  gdwBoard = avGetActiveBoard();
  {
    AVBOARDLIST boards;
    memset(&boards, 0, sizeof(boards));
    const int count = avGetAllBoards(&boards);
    // The count is not relied on alone: the loop also ends at the array's size. The name is cut at
    // its field's length as well, so it needs no terminating zero.
    for (int i = 0; i < count && i < AVBOARD_MAX; ++i) {
      if (boards.type[i] == 1) continue;
      const QByteArray name(boards.name[i], static_cast<int>(strnlen(boards.name[i], AVBOARD_NAME)));
      AddItemData(m_cbBoard, trText(name.constData()), boards.type[i], boards.type[i] == gdwBoard);
    }
    m_cbBoard->setMaxVisibleItems(m_cbBoard->count());
  }

  loadBoardSelect(color);

  {
    const MEDIACMD scan = getValue(1048);
    m_scanType = scan.position;
    AddItemData(m_cbScan, trText("Auto"), 0, false);
    if (scan.start & 0x100) AddItemData(m_cbScan, trText("Interlaced (i)"), 256, false);
    if (scan.start & 0x200) AddItemData(m_cbScan, trText("Segmented (psf)"), 512, false);
    m_cbScan->setCurrentIndex(m_cbScan->findData(QVariant(qulonglong(m_scanType))));
  }

  {
    const MEDIACMD space = getValue(64016);
    // A zero answer falls back to the stored "color_space", and to 16, the BT 2020 entry, when
    // nothing is stored. The transfer comes from the same record's start field and has no such
    // fallback.
    m_colorSpace =
        space.position != 0 ? space.position : static_cast<uint32_t>(intOrlivex("color_space", 16));
    m_colorTransfer = space.start;
    m_cbColorSpace->setCurrentIndex(m_cbColorSpace->findData(QVariant(qulonglong(m_colorSpace))));
    m_cbColorTransfer->setCurrentIndex(m_cbColorTransfer->findData(QVariant(qulonglong(m_colorTransfer))));
  }

  {
    const MEDIACMD down = getValue(309);
    m_down = down.position;
    if (m_down == kNone) {
      AddItemData(m_cbDown, trText("No Monitor Setup"), 1, true);
    } else {
      for (const CodedText& row : kDownConverters)
        if (down.start & row.code) AddItemData(m_cbDown, trText(row.text), row.code, row.code == 1);
      m_cbDown->setCurrentIndex(m_cbDown->findData(QVariant(qulonglong(m_down))));
    }
  }

  // Needs m_down from the block above, because the offered modes depend on the converter.
  updateMode();

  m_output = getValue(307).position;
  if (m_output == 256) {
    AddItemData(m_cbOutput, trText("SDI Output Only"), 256, true);
  } else {
    for (size_t i = 0; i < sizeof(kOutputs) / sizeof(kOutputs[0]); ++i)
      AddItemData(m_cbOutput, trText(kOutputs[i].text), kOutputs[i].code, i == 0);
  }
  // The mask holds the codes of kOutputs and the 256 of "SDI Output Only". An answer without any
  // of these bits, or kNone, leaves the entry selected while filling.
  if (m_output != kNone && (m_output & 0x1F1))
    m_cbOutput->setCurrentIndex(m_cbOutput->findData(QVariant(qulonglong(m_output))));

  const uint32_t cc = static_cast<uint32_t>(intOrlivex("ccType", 0));
  for (size_t i = 0; i < sizeof(kClosedCaptions) / sizeof(kClosedCaptions[0]); ++i)
    AddItemData(m_cbCC, trText(kClosedCaptions[i].text), kClosedCaptions[i].code, i == 0);
  m_cbCC->setCurrentIndex(m_cbCC->findData(QVariant(qulonglong(cc))));

  const uint32_t scale = static_cast<uint32_t>(intOrlivex("audioScaleType", 0));
  for (size_t i = 0; i < sizeof(kAudioScales) / sizeof(kAudioScales[0]); ++i)
    AddItemData(m_cbAudioScale, trText(kAudioScales[i].text), kAudioScales[i].code, i == 0);
  m_cbAudioScale->setCurrentIndex(m_cbAudioScale->findData(QVariant(qulonglong(scale))));

  // Only now, so that filling the lists sends nothing back.
  using Setter = void (QSetupWindow::*)(int);
  // Pairs each list with the method that applies its choice. qOverload is needed for setBoard,
  // which also takes a name, and below for currentIndexChanged, which has more than one form in Qt
  // 5.
  const std::pair<QComboBox*, Setter> setters[] = {
      {m_cbVideoInput, &QSetupWindow::setVideoInput},
      {m_cbAudioInput, &QSetupWindow::setAudioInput},
      {m_cbSigForm, &QSetupWindow::setSigForm},
      {m_cb12GType, &QSetupWindow::set12GType},
      {m_cbColorFormat, &QSetupWindow::setColorFormat},
      {m_cbColorSpace, &QSetupWindow::setColorSpace},
      {m_cbColorTransfer, &QSetupWindow::setColorTransfer},
      {m_cbDown, &QSetupWindow::setDown},
      {m_cbMode, &QSetupWindow::setMode},
      {m_cbOutput, &QSetupWindow::setOutput},
      {m_cbCC, &QSetupWindow::setCC},
      {m_cbAudioScale, &QSetupWindow::setAudioScale},
      {m_cbScan, &QSetupWindow::setScanType},
      {m_cbBoard, qOverload<int>(&QSetupWindow::setBoard)},
      {m_cbBoardSelect, &QSetupWindow::selectBoard},
  };
  for (const auto& s : setters)
    connect(s.first, qOverload<int>(&QComboBox::currentIndexChanged), this, s.second);
  for (YMQLineEdit* edit : m_region)
    connect(edit, &QLineEdit::editingFinished, this, &QSetupWindow::setRegion);

  const int pair = intOrlivex("AudioPair", 0);
  // A stored pair outside 0 to 7 falls back to the first, which keeps the array index in range.
  // The buttons are connected to clicked, which setChecked does not emit, so the channel is sent
  // nothing.
  m_pair[pair >= 0 && pair < 8 ? pair : 0]->setChecked(true);

  MEDIACMD title;
  mediaCmdInit(&title, ctGetValue, 0x12000, 60002);
  SetMode(&title);
  // Replaces the title that ctrlInit set. Both texts go into one arg call, so a percent sign in
  // the channel's text is not taken for a marker of the second.
  setWindowTitle(QString("%1 (%2)").arg(dataText(title), versionString()));
}

// Offers a row only if its input bit is set and the bit it may need of value 730 or 744 is set
// too; a zero there means no further condition. "Serial Digital + Alpha (4:2:2:4)", for example,
// needs 0x100 from value 400 and 0x2 from 730.
void QSetupWindow::loadVideoInputs() {
  const MEDIACMD alpha = getValue(730);
  const MEDIACMD twelveG = getValue(744);
  const MEDIACMD input = getValue(400);
  for (const VideoInputRow& row : kVideoInputs) {
    if (!(input.start & row.inputBit)) continue;
    if (row.alphaBit && !(alpha.start & row.alphaBit)) continue;
    if (row.twelveGBit && !(twelveG.start & row.twelveGBit)) continue;
    AddItemData(m_cbVideoInput, trText(row.text), row.code, false);
  }
  m_videoInput = input.position & 0x0FFFFFFFu;
  // Puts the three positions together in the layout of the table's codes: input 0x2000 with 1 from
  // 730 and 1 from 744 gives 0x90002000, the "SDI Dual Link 4k Y'Cb'Cr 2SI" row.
  const uint32_t current = (alpha.position << 28) | (twelveG.position << 31) | m_videoInput;
  const int index = m_cbVideoInput->findData(QVariant(qulonglong(current)));
  if (index >= 0) {
    m_cbVideoInput->setCurrentIndex(index);
  } else {
    // The present input matches no offered row, so an entry for it is added and selected. Its code
    // has no input bit: choosing it later sends 0 to value 400.
    m_videoInput = 0x10000000;
    AddItemData(m_cbVideoInput, trText("No video Input"), 0x10000000, true);
  }
}

void QSetupWindow::loadSignalFormats() {
  const MEDIACMD format = getValue(900);
  m_sigForm = format.position;
  for (const SigFormRow& row : kSigForms) {
    if (!(format.start & row.maskBit)) continue;
    // For "1080P 60fps (1920)" the parts are 2, 0x38, 0x0B2 and 60, which give 0x2380B23C. Value
    // 900 is read and written in this same form.
    const uint32_t code = row.scan << 28 | row.vertical << 20 | row.horizontal << 8 | row.rate;
    // The NTSC row is selected as a default while filling. It stays current if the channel's
    // format is not among the entries, because the search below then changes nothing.
    AddItemData(m_cbSigForm, trText(row.text), code, row.maskBit == 0x1);
  }
  const int index = m_cbSigForm->findData(QVariant(qulonglong(m_sigForm)));
  if (index >= 0) m_cbSigForm->setCurrentIndex(index);
}

void QSetupWindow::load12GTypes() {
  const MEDIACMD twelveG = getValue(744);
  m_12GType = twelveG.position;
  AddItemData(m_cb12GType, trText("Square division (SQD)"), 0, m_12GType == 0);
  // The second type is offered only if bit 0x1 is set in the answer, the same bit that gates the
  // 2SI rows of the video inputs.
  if (twelveG.start & 0x1) AddItemData(m_cb12GType, trText("Two sample interleave (2SI)"), 1, m_12GType == 1);
}

// The record arrives by value, so changing it into a device query leaves the caller's colour
// record as it was.
void QSetupWindow::loadBoardSelect(MEDIACMD devices) {
  devices.command = ctGetValue;
  devices.cmdalt = 20004;
  devices.position = kNone;
  devices.flags |= 0x10040;
  // Cleared before the call, so a nonzero first byte afterwards means that names were written;
  // otherwise the ten default names are offered.
  devices.data[0] = 0;
  SetMode(&devices);
  if (devices.data[0] != 0) {
    // Consecutive zero-terminated names; a name that starts at the data area's end or
    // runs past it ends the list, and so does the 256th entry.
    const char* const area = reinterpret_cast<const char*>(devices.data);
    size_t offset = 0;
    int entries = 0;
    // The entry's code is the device number i, counted from the record's start, not its place in
    // the list; selectBoard sends that number back.
    for (uint32_t i = devices.start; i < devices.end && entries < 256; ++i, ++entries) {
      if (offset >= sizeof(devices.data)) break;
      const size_t length = strnlen(area + offset, sizeof(devices.data) - offset);
      if (offset + length >= sizeof(devices.data)) break;
      AddItemData(m_cbBoardSelect, QString::fromUtf8(area + offset, static_cast<int>(length)), i,
                  i == devices.position);
      // One more than the length steps over the terminating zero: after a three-letter name at
      // offset 0 the next one begins at 4.
      offset += length + 1;
    }
  } else {
    for (uint32_t n = 0; n < 10; ++n)
      AddItemData(m_cbBoardSelect, trText(kDefaultDevices[n]), n, n == devices.position);
  }
  m_cbBoardSelect->setMaxVisibleItems(m_cbBoardSelect->count());
}

// Refills the mode list for the converter in m_down: up-convert modes from value 310 for 4 to 64,
// down-convert modes from 311 for 2, and a single "No Conversion" for 1. Clearing and filling
// change the current index, so once the list is connected the caller must block its signals, as
// setDown does.
void QSetupWindow::updateMode() {
  m_cbMode->clear();
  const uint32_t d = m_down;
  if (d == 4 || d == 8 || d == 16 || d == 32 || d == 64) {
    const MEDIACMD up = getValue(310);
    m_mode = up.position;
    for (const CodedText& row : kUpModes)
      if (up.start & row.code) AddItemData(m_cbMode, trText(row.text), row.code, false);
  } else if (d == 1) {
    m_mode = 0;
    AddItemData(m_cbMode, trText("No Conversion"), 0, false);
  } else if (d == 2) {
    const MEDIACMD down = getValue(311);
    m_mode = down.position;
    for (const CodedText& row : kDownModes)
      if (down.start & row.code) AddItemData(m_cbMode, trText(row.text), row.code, false);
  }
  // With modes listed, kNone selects the first of them. An empty list, from a converter without a
  // branch above or an answer with no known bits, gets one entry of its own, so the list is never
  // left blank.
  if (m_cbMode->count() > 0) {
    m_cbMode->setCurrentIndex(m_mode == kNone ? 0 : m_cbMode->findData(QVariant(qulonglong(m_mode))));
  } else {
    m_mode = 1;
    AddItemData(m_cbMode, trText("No Up/Down Converter"), 1, true);
  }
}

QString QSetupWindow::editStyle() const {
  const QString style =
      "QLineEdit { border:2px inset; border-color: rgb(%1, %1, %1); color:rgb(%1, %1, %1); "
      "background-color: rgb(0, 0, 0); } QLineEdit:focus { border:2px inset; border-color: rgb(%1, "
      "%1, %1); color:rgb(%1, %1, %1); background-color: rgb(0, 0, 0); } ";
  // One arg call fills each %1 in the string. The grey is 255 with no dimming and drops by one for
  // each step of getDim.
  return style.arg(255 - getDim());
}

QString QSetupWindow::comboStyle() const {
  // Scales the greys from full at a dim value of 0 down to black at 255.
  const float g = 1.0f - static_cast<float>(getDim()) / 255.0f;
  const QString style =
      "color: rgb(%3, %3, %3);\n"
      "background-color: rgb(%4, %4, %4);\n"
      "alternate-background-color: rgb(%5, %5, %5);\n"
      "selection-color: rgb(%6, %6, %6);\n"
      "selection-background-color: rgb(%7, %7, %7);\n"
      "border-color: rgb(%8, %8, %8);\n"
      "font: %1pt \"%2\";";
  // Each arg fills the lowest marker still open, so the calls follow the marker numbers and not
  // their places in the text: size and family come first although the font line stands last. With
  // g at 1 the background is 170 and the selected text 200.
  return style.arg(validateFontSize(m_fontSize))
      .arg(m_fontFamily)
      .arg(0)
      .arg(static_cast<int>(170 * g))
      .arg(static_cast<int>(100 * g))
      .arg(static_cast<int>(200 * g))
      .arg(static_cast<int>(55 * g))
      .arg(static_cast<int>(10 * g));
}

QString QSetupWindow::lineeditStyle() const {
  return comboStyle();
}

void QSetupWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
  painter.drawRect(rect());
}

void QSetupWindow::showEvent(QShowEvent*) {}

// Places all controls by hand, as there is no layout object. The order matters: the lists come
// first, since rcRegion measures from the last of them, and the check boxes and audio buttons are
// then placed below the region row.
void QSetupWindow::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int h = height();
  const int columnWidth = w - 154;
  if (m_done) m_done->setGeometry(w - 80, h - 38, 72, 30);

  int y = 8;
  for (QPaintLabel* label : m_labels) {
    // The captions leave the regular step here to meet the controls on the right: the 48 makes
    // room for the check boxes, which have no caption, and the 6 moves "Audio Pairs" up to the
    // first row of pair buttons.
    if (label == m_lAudioChannels) y += 48;
    if (label == m_lAudioPairs) y -= 6;
    label->setGeometry(8, y, 130, kRowHeight);
    y += kRowStep;
  }

  y = 8;
  if (m_ipSetup) {
    m_ipSetup->setGeometry(146, y, columnWidth, kRowHeight);
    y += kRowStep;
  }
  for (QComboBox* combo : m_combos) {
    combo->setGeometry(146, y, columnWidth, kRowHeight);
    // With the IP button at y = 8 the video input goes to 44 and does not advance, so the hidden
    // 12G list takes the same place and the video format lands on 80, level with its label.
    // Without the button the two lists take 8 and 44, and the format is at 80 again.
    if (!(m_ipSetup && combo == m_cbVideoInput)) y += kRowStep;
  }
  // A window built without controls ends here, as the pointers used below are null in that case.
  if (!m_cbVideoInput) return;

  for (int k = 0; k < 4; ++k) {
    m_regionLabel[k]->setGeometry(rcRegion(true, k));
    m_region[k]->setGeometry(rcRegion(false, k));
  }
  const int regionY = rcRegion(false, 0).top();
  // Writes the region in force into the fields on each resize, in the order left, top, right,
  // bottom. Text typed but not yet accepted by setRegion is replaced.
  const QRect region = getActiveRegion();
  m_region[0]->setText(QString::number(region.left()));
  m_region[1]->setText(QString::number(region.top()));
  m_region[2]->setText(QString::number(region.right()));
  m_region[3]->setText(QString::number(region.bottom()));

  const int checkY = regionY + 48;
  m_autoFollow->setGeometry(146, checkY, columnWidth, kRowHeight);
  m_scopeVBlank->setGeometry(356, checkY, 140, kRowHeight);
  showStoredChecks();

  const int channelY = checkY + kRowStep;
  m_audio8->setGeometry(146, channelY, 72, kRowHeight);
  m_audio16->setGeometry(218, channelY, 72, kRowHeight);
  // Two rows of four: k = 5 goes to column 1 of the second row, x = 216 and 56 below the channel
  // buttons.
  for (int k = 0; k < 8; ++k)
    m_pair[k]->setGeometry(146 + (k % 4) * 70, channelY + 28 * (1 + k / 4), 70, kRowHeight);
}

// Gives 0 for a missing list and for index -1, which Qt reports when a list is emptied or nothing
// is selected. A setter called with -1 would thus send code 0.
uint32_t QSetupWindow::codeAt(const QComboBox* combo, int index) {
  if (!combo || index < 0) return 0;
  return static_cast<uint32_t>(combo->itemData(index).toULongLong());
}

void QSetupWindow::ok() {
  done(1);
}
// The "Done" button ends here with result 0. Nothing is undone by that, since the setters have
// already applied each choice.
void QSetupWindow::cancel() {
  done(0);
}

// Returns the position of a value and hands start and end back through the references. For id 400
// the result also carries value 730 above bit 27: 2 there and input 0x100 give 0x20000100, the
// code of "Serial Digital + Alpha (4:2:2:4)". Bit 31, the 12G part, is not added.
unsigned int QSetupWindow::value(unsigned int id, unsigned int& start, unsigned int& end) {
  start = 0;
  end = 0;
  MEDIACMD cmd = valueRecord(ctGetValue, 0, id);
  uint32_t high = 0;
  if (id == 400) {
    // The alpha choice lives in value 730; one record asks both.
    cmd.cmdalt = 730;
    SetMode(&cmd);
    high = cmd.position << 28;
    // The record now holds the answer for 730, so command and id are set again before the second
    // query; start and end come from that second one.
    cmd.command = ctGetValue;
    cmd.cmdalt = 400;
  }
  SetMode(&cmd);
  start = cmd.start;
  end = cmd.end;
  return high | cmd.position;
}

void QSetupWindow::setValue(unsigned int id, unsigned int value, bool reset) {
  sendValue(id, value);
  if (reset) emit resetChannel();
}

void QSetupWindow::setVideoInput(int index) {
  // Splits the code over three values: 0x91000000 sends 0x1000000 to 400, 1 to 730 and 1 to 744.
  m_videoInput = codeAt(m_cbVideoInput, index);
  // Each part re-opens the channel, so that the next one applies to the new input.
  sendValue(400, m_videoInput & 0x0FFFFFFFu);
  emit resetChannel();
  sendValue(730, (m_videoInput >> 28) & 7u);
  emit resetChannel();
  sendValue(744, m_videoInput >> 31);
  emit resetChannel();
}

void QSetupWindow::setAudioInput(int index) {
  m_audioInput = codeAt(m_cbAudioInput, index);
  sendValue(200, m_audioInput);
  emit resetChannel();
}

void QSetupWindow::setSigForm(int index) {
  m_sigForm = codeAt(m_cbSigForm, index);
  sendValue(900, m_sigForm);
  emit resetChannel();
  emit updateGraticules();
}

void QSetupWindow::set12GType(int index) {
  m_12GType = codeAt(m_cb12GType, index);
  sendValue(744, m_12GType);
  emit resetChannel();
  emit updateGraticules();
}

void QSetupWindow::setColorFormat(int index) {
  ensureEncodeFormat();
  const uint32_t chosen = codeAt(m_cbColorFormat, index);
  // The layer takes the format and its bit depth apart; both 4:2:2 entries send the
  // 8-bit format code and differ in the depth.
  uint32_t code = chosen;
  // Each case sets the depth that goes with the format; only 0x2000 also changes the code. The
  // default covers the 8-bit 4:2:2 entry and the 0 of an empty selection, so a code without a case
  // is sent as 0x1000000 with depth 8.
  uint32_t depth = 8;
  switch (chosen) {
    case 32:
    case 0x4000:
      depth = 24;
      break;
    case 0x2000:
      code = 0x1000000;
      depth = 10;
      break;
    case 0x40000:
    case 0x4000000:
      depth = 36;
      break;
    case 0x100000:
    case 0x200000:
    case 0x400000:
    case 0x800000:
      depth = 32;
      break;
    case 0x40000000:
      depth = 30;
      break;
    case 0x80000000:
      depth = 8;
      break;
    default:
      code = 0x1000000;
      depth = 8;
      break;
  }
  m_bitDepth = depth;
  m_colorFormat = code;
  sendValue(722, depth);
  sendValue(731, code);
  emit resetChannel();
  emit colorFormatChanged();
  emit updateGraticules();
}

// Primaries and transfer travel in one record, so a change of either sends both members.
// loadSettings fills them from the channel first; otherwise changing one would overwrite the other
// with whatever the member held.
void QSetupWindow::sendColorSpace() {
  MEDIACMD cmd = valueRecord(ctSetValue, 0x10140, 64016);
  cmd.position = m_colorSpace;
  cmd.start = m_colorTransfer;
  cmd.end = m_colorSpace;
  SetMode(&cmd);
}

void QSetupWindow::setColorSpace(int index) {
  m_colorSpace = codeAt(m_cbColorSpace, index);
  sendColorSpace();
  // Kept for loadSettings, which falls back to it when the channel answers 0 for the primaries.
  setIntOrlivex("color_space", static_cast<int>(m_colorSpace));
  emit updateGraticules();
}

void QSetupWindow::setColorTransfer(int index) {
  m_colorTransfer = codeAt(m_cbColorTransfer, index);
  sendColorSpace();
  setIntOrlivex("color_transfer", static_cast<int>(m_colorTransfer));
  emit updateGraticules();
}

void QSetupWindow::setDown(int index) {
  m_down = codeAt(m_cbDown, index);
  sendValue(309, m_down);
  emit resetChannel();
  // The refill itself sends nothing (it would pass the emptied list's code 0 and each
  // passing entry); the mode it ends on is sent once.
  {
    const QSignalBlocker blocker(m_cbMode);
    updateMode();
  }
  // Calls the setter directly, as the blocked refill did not. If the refilled list has no
  // selection the index is -1 and no mode is sent.
  if (m_cbMode->currentIndex() >= 0) setMode(m_cbMode->currentIndex());
}

void QSetupWindow::setMode(int index) {
  m_mode = codeAt(m_cbMode, index);
  sendValue(311, m_mode);
  emit resetChannel();
}

void QSetupWindow::setOutput(int index) {
  m_output = codeAt(m_cbOutput, index);
  sendValue(307, m_output);
  emit resetChannel();
}

void QSetupWindow::setCC(int index) {
  // The caption type is only stored; neither a record nor a signal goes out.
  setIntOrlivex("ccType", static_cast<int>(codeAt(m_cbCC, index)));
}

void QSetupWindow::setScanType(int index) {
  m_scanType = codeAt(m_cbScan, index);
  MEDIACMD cmd = valueRecord(ctSetValue, 0x10140, 1048);
  // The same code is written to position, start and end. Unlike most setters this one emits no
  // resetChannel.
  cmd.position = m_scanType;
  cmd.start = m_scanType;
  cmd.end = m_scanType;
  SetMode(&cmd);
}

void QSetupWindow::onAutoFollow(bool value) {
  setIntOrlivex("AutoFollowInput", value ? 1 : 0);
}

void QSetupWindow::onScopeVBlank(bool value) {
  // This box acts on the channel and is stored as well, while onAutoFollow only stores its state.
  sendValue(64017, value ? 1 : 0);
  setIntOrlivex("ScopeVBlank", value ? 1 : 0);
}

void QSetupWindow::setRegion() {
  // Without built controls there are no fields to read.
  if (!m_region[0]) return;
  // One record asks the line count and the widest X, and then carries the region.
  MEDIACMD cmd = valueRecord(ctGetValue, 0x10040, 700);
  SetMode(&cmd);
  // Signed 64-bit values are used throughout, so that the unsigned record fields compare and add
  // without wrapping.
  const int64_t lines = cmd.start;
  cmd.command = ctGetValue;
  cmd.cmdalt = 701;
  cmd.flags |= 0x10040;
  SetMode(&cmd);
  const int64_t widest = cmd.position;

  int64_t v[4];
  for (int k = 0; k < 4; ++k) {
    bool ok = false;
    v[k] = m_region[k]->text().trimmed().toLongLong(&ok);
    // An empty field fails to convert and counts as 0, which the limits below may still raise.
    if (!ok) v[k] = 0;
  }
  const int64_t top = vidSignalMinOffset();
  // Pulls one value into its range and rewrites the field only when that changed it. If the
  // minimum offset were 20 and the line count 1080, Y would be held between 20 and 1100: a typed 5
  // becomes 20.
  auto clamp = [&](int k, int64_t low, int64_t high) {
    int64_t c = v[k];
    if (c < low) c = low;
    if (c > high) c = high;
    if (c != v[k]) {
      v[k] = c;
      m_region[k]->setText(QString::number(c));
    }
  };
  // The fields take four digits, so X needs no lower bound.
  clamp(0, INT64_MIN, widest);
  clamp(1, top, top + lines);
  clamp(2, INT64_MIN, widest);
  clamp(3, top, top + lines);
  // Mind the order: v runs X1, Y1, X2, Y2 like the fields, but this call takes both X values
  // first.
  setActiveRegion(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));

  // The query record is turned into the one that sets the region. The flags are replaced, not
  // added to, and the region is spread over unrelated field names: Y1 in position, Y2 in start, X1
  // in videoMask, X2 in audioMask.
  cmd.command = ctSetValue;
  cmd.flags = 0x10520;
  cmd.cmdalt = 64008;
  cmd.position = static_cast<uint32_t>(v[1]);
  cmd.start = static_cast<uint32_t>(v[3]);
  cmd.videoMask = static_cast<uint32_t>(v[0]);
  cmd.audioMask = static_cast<uint32_t>(v[2]);
  SetMode(&cmd);
}

// Cuts the row below the last list into eight equal cells, caption and field by turns. With that
// list 400 wide at x = 146 a cell is 50, so the third caption (index 2) starts at 346 and its
// field at 396. The list must already be placed; with no lists the rectangle is empty.
QRect QSetupWindow::rcRegion(bool label, long index) const {
  if (m_combos.isEmpty()) return QRect();
  const QRect reference = m_combos.last()->geometry();
  const int f = reference.width() / 8;
  const int g = 2 * static_cast<int>(index) * f;
  const int left = reference.left() + g + (label ? 0 : f);
  return QRect(left, reference.top() + 36, f, reference.height());
}

void QSetupWindow::setAudioScale(int index) {
  setIntOrlivex("audioScaleType", static_cast<int>(codeAt(m_cbAudioScale, index)));
  emit audioScaleChanged();
}

// Applies a click on a channel count. The busy flag turns away a call that comes back while the
// first is still running, for example from a slot connected to resetChannel. The global mask is
// set before the signal, so such a slot already sees the new one.
void QSetupWindow::audioChannelButton(int count, uint32_t mask) {
  if (m_channelBusy) return;
  m_channelBusy = true;
  setIntOrlivex("AudioChannels", count);
  g_dwAudChan = mask;
  sendValue(100, mask, 0x10000);
  emit resetChannel();
  m_channelBusy = false;
}

// Stores and sends the zero-based pair number, 0 for channels 1 and 2. No reset is emitted, in
// contrast to a change of the channel count.
void QSetupWindow::audioPairButton(int pair) {
  if (m_pairBusy) return;
  m_pairBusy = true;
  setIntOrlivex("AudioPair", pair);
  sendValue(228, static_cast<uint32_t>(pair), 0x10000);
  m_pairBusy = false;
}

// The mask has one bit for each channel, so eight channels are 0xFF and sixteen 0xFFFF.
void QSetupWindow::onAudio8() {
  audioChannelButton(8, 0xFF);
}
void QSetupWindow::onAudio16() {
  audioChannelButton(16, 0xFFFF);
}
// The eight slots from here on differ only in the pair number; the letters in the later names are
// hexadecimal channel numbers, so 9A is channels 9 and 10, pair 4.
void QSetupWindow::onAudio12() {
  audioPairButton(0);
}
void QSetupWindow::onAudio34() {
  audioPairButton(1);
}
void QSetupWindow::onAudio56() {
  audioPairButton(2);
}
void QSetupWindow::onAudio78() {
  audioPairButton(3);
}
void QSetupWindow::onAudio9A() {
  audioPairButton(4);
}
void QSetupWindow::onAudioBC() {
  audioPairButton(5);
}
void QSetupWindow::onAudioDE() {
  audioPairButton(6);
}
void QSetupWindow::onAudioFG() {
  audioPairButton(7);
}

// Sets the channel mask for a count given by the caller: 6 gives 0x3F. The limit at 32 is needed
// because shifting a 32-bit value by its full width is undefined in C++. Unlike a click on a
// button this does not store the count.
void QSetupWindow::setAudioChannels(long count) {
  // Counts past the mask's width take every channel, negative ones none.
  const uint32_t mask = count <= 0 ? 0u : count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
  sendValue(100, mask, 0x10000);
  g_dwAudChan = mask;
  emit resetChannel();
}

// Sends the pair without storing it or touching the buttons, so the stored "AudioPair" keeps the
// user's own choice.
void QSetupWindow::setAudioPair(long pair) {
  sendValue(228, static_cast<uint32_t>(pair), 0x10000);
}

namespace {
// The back-end switch words, in signal order: each disable word is 0 (back-end on) only
// for the boards listed (-1: none); the fifteenth word forces slave mode instead.
constexpr int kForceSlaveWord = 14;
// The row is the index of the word, the two numbers are boards that switch it to 0. Board 2 clears
// word 0 only, while board 0 stands in the first fourteen rows and clears them all. The row at
// kForceSlaveWord is a filler that boardFlags skips.
const int kBackEndOnFor[16][2] = {
    {0, 2},  {0, -1}, {0, -1}, {0, 4},  {0, 5},  {0, 6},  {0, 7},   {0, -1},
    {0, -1}, {0, 11}, {0, 10}, {0, 12}, {0, -1}, {0, -1}, {-1, -1}, {18, -1},
};
constexpr int kSlaveBoard = 3;
constexpr int kLastBoard = 18;

const char* const kHwBoardRoot = "QEL\\Advanced\\HwBoard";
const char* const kTrainingValues[14] = {
    "DisableAjaKona",      "DisableAVDirectShow", "DisableBlueFish444", "DisableDecklink",
    "DisableUltrascope",   "DisableMatrox",       "DisableIPVideo",     "DisableAVNDI",
    "DisableAVFoundation", "DisableAVLinux",      "ForceAjaKonaSlave",  "DisableScreenCap",
    "DisableAVShMem",      "AVShMemType",
};
}  // namespace

// Works out the sixteen switch words for a board without side effects. Board 3 appears in no row,
// so it gets 1 in all words, the slave word included; board 18 clears only the last word and
// leaves the slave word 0.
std::array<DWORD, 16> QSetupWindow::boardFlags(long board) {
  std::array<DWORD, 16> words{};
  const bool known = board >= 0 && board <= kLastBoard;
  for (int w = 0; w < 16; ++w) {
    if (w == kForceSlaveWord) {
      words[w] = board == kSlaveBoard ? 1 : 0;
      continue;
    }
    // The range check also keeps a board of -1 from matching the -1 fillers in the table. A board
    // outside 0 to 18 gets each disable word set.
    const bool on = known && (kBackEndOnFor[w][0] == board || kBackEndOnFor[w][1] == board);
    words[w] = on ? 0 : 1;
  }
  return words;
}

// Switches to the chosen board and closes the window. Choosing the current board does nothing, so
// the channel is not reopened needlessly. The global is updated before the signal, so whoever
// handles it finds the new board in place.
void QSetupWindow::setBoard(int index) {
  const uint32_t board = codeAt(m_cbBoard, index);
  if (board == gdwBoard) return;
  gdwBoard = board;
  // The new board starts on its first device.
  sendValue(20004, 0);
  const std::array<DWORD, 16> w = boardFlags(static_cast<long>(board));
  // The words are passed in table order, so the receiver's parameters have to follow the rows of
  // kBackEndOnFor. The window closes afterwards with result 1.
  emit resetChannelAndReopenSetup(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                                  w[12], w[13], w[14], w[15]);
  done(1);
}

// Selects a board by the text shown in the list, compared exactly; a null name is treated as
// empty. The result is the number of boards listed, not whether one matched, and 0 when the list
// does not exist.
int QSetupWindow::setBoard(char* boardName) {
  if (!m_cbBoard) return 0;
  const QString name = QString::fromUtf8(boardName ? boardName : "");
  for (int i = 0; i < m_cbBoard->count(); ++i)
    if (m_cbBoard->itemText(i) == name) setBoard(i);
  return m_cbBoard->count();
}

void QSetupWindow::selectBoard(int index) {
  sendValue(20004, codeAt(m_cbBoardSelect, index));
  emit resetChannel();
}

// Writes the same 0 or 1 to all the names in kTrainingValues, saves once after the loop and tells
// the user that a restart is needed. The last argument of ymCFGValueDword is 1 here to write;
// isTrainingMode passes 0 to read.
void QSetupWindow::onTrainingMode(bool enable) {
  for (const char* name : kTrainingValues) {
    uint32_t v = enable ? 1 : 0;
    ymCFGValueDword(-1, kHwBoardRoot, name, &v, 1);
  }
  ymCFGSave(-1, 0, 0);
  orlivex::dialogs::MessageRequest request;
  request.text = trText("Please close and restart the application for the changes to take effect.");
  orlivex::dialogs::message(request);
}

bool QSetupWindow::isTrainingMode() {
  for (const char* name : kTrainingValues) {
    // Starts at 0 for each name, so a value that the read leaves untouched counts as off. One such
    // name is enough to answer false.
    uint32_t v = 0;
    ymCFGValueDword(-1, kHwBoardRoot, name, &v, 0);
    if (v == 0) return false;
  }
  return true;
}

void QSetupWindow::ipSetup() {
  // An empty answer means that the source did not change, so the channel is reset only after a new
  // one has been applied.
  if (!chooseNetworkSource(this).isEmpty()) emit resetChannel();
}
