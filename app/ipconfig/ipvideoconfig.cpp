/*
 * Builds and runs the dialog that edits a channel's IP flows, their locks and the clock source,
 * and shows a running clock. Construction creates the widgets, fills the combo boxes, loads the
 * settings and then starts the display timer. From then on widget signals reach the change slots,
 * which send the widgets' state out through updateSettings or refresh it through loadData. Both
 * disconnect the signals while they work, because setting a widget from code would otherwise call
 * the slots again. The global g_standAlone decides whether they use the configuration store or the
 * open channel, and checkPTP keeps the software PTP client in step with the clock source and
 * interface.
 */
#include "ipvideoconfig.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cinttypes>
#include <cstdio>

#include "ipconfigstore.h"
#include "lineaddress.h"
#include "nettime.h"
#include "qelutil_signal.h"
#include "ymcfg.h"
#include "ymos.h"

// Shared by all instances: init overwrites it, so the dialog constructed last decides the mode for
// every one.
bool g_standAlone = false;

// Q_INIT_RESOURCE declares an external function and must not be expanded inside a namespace, so
// this stays outside the unnamed one below.
static void registerIpConfigResources() {
  Q_INIT_RESOURCE(ipconfig);
}

namespace {

// Object names are built from these, such as "receiveUseSourcePort". The field order must match
// the checkbox arrays, kLockFields and the use-flag bits, since all are indexed by the same
// number.
const char* const kSideNames[] = {"receive", "transmit"};
const char* const kFieldNames[] = {"SourceAddress", "SourcePort", "DestinationAddress", "DestinationPort", "Interface"};

// Date and time texts of the clock display (libsysutil's formats).
constexpr uint32_t kPtpDateTimeFlags = 0x210200;
constexpr uint32_t kLocalDateTimeFlags = 0x10080;

// The formats the dialog offers, described by their pictures; the codes come from the
// system's signal-format table.
struct FormatItem {
  // Marked for translation only; popCombos passes it to tr when it fills the box.
  const char* text;
  // Frames per second are rate / scale: 30000 / 1001 is 29.97. The interlaced entries name the
  // field rate in their text, so "1080i 59.94fps" carries 29.97 frames.
  uint32_t rate, scale, width, height, progressive;
};

const FormatItem kFormats[] = {
    {QT_TR_NOOP("1080i 59.94fps (1920)"), 30000, 1001, 1920, 1080, 0},
    {QT_TR_NOOP("1080i 50fps (1920)"), 25, 1, 1920, 1080, 0},
    {QT_TR_NOOP("1080P 60fps (1920)"), 60, 1, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 59.94fps (1920)"), 60000, 1001, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 50fps (1920)"), 50, 1, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 30fps (1920)"), 30, 1, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 29.97fps (1920)"), 30000, 1001, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 25fps (1920)"), 25, 1, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 24fps (1920)"), 24, 1, 1920, 1080, 1},
    {QT_TR_NOOP("1080P 23.98fps (1920)"), 24000, 1001, 1920, 1080, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 23.98fps"), 24000, 1001, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 24fps"), 24, 1, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 25fps"), 25, 1, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 29.97fps"), 30000, 1001, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 30fps"), 30, 1, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 50fps"), 50, 1, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 59.94fps"), 60000, 1001, 3840, 2160, 1},
    {QT_TR_NOOP("Quad HD 3840x2160 60fps"), 60, 1, 3840, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 23.98fps"), 24000, 1001, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 24fps"), 24, 1, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 25fps"), 25, 1, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 29.97fps"), 30000, 1001, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 30fps"), 30, 1, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 48fps"), 48, 1, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 50fps"), 50, 1, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 59.94fps"), 60000, 1001, 4096, 2160, 1},
    {QT_TR_NOOP("4K 4096x2160 60fps"), 60, 1, 4096, 2160, 1},
};

// The lock table's value names: side prefix, flow-kind infix, field.
const char* const kLockFields[2][5] = {
    {"SourceIp", "SourcePort", "DestinationIp", "DestinationPort", "Interface"},
    {"Ip", "SourcePort", "DestinationIp", "RemotePort", "Interface"},
};

// The interface handed to the PTP client: a dotted IPv4 address, else every interface.
QByteArray ptpInterfaceText(const QString& address) {
  // A dotted IPv4 address has at most 15 characters. An embedded zero is refused because inet_pton
  // would stop there and accept the part before it; empty texts and host names fail in inet_pton
  // itself.
  const QByteArray text = address.toUtf8();
  in_addr parsed;
  if (text.size() > 15 || text.contains('\0') || inet_pton(AF_INET, text.constData(), &parsed) != 1)
    return QByteArrayLiteral("0.0.0.0");
  return text;
}

// The timer calls this on every tick. Setting an equal text again would still move the cursor and
// drop a selection in the field.
void setTextIfChanged(QLineEdit* edit, const char* text) {
  const QString value = QString::fromUtf8(text);
  if (edit->text() != value) edit->setText(value);
}

}  // namespace

QIPVideoConfig::QIPVideoConfig(QWidget* parent) : QDialog(parent) {
  init(false);
}

QIPVideoConfig::QIPVideoConfig(bool standAlone, QWidget* parent) : QDialog(parent) {
  init(standAlone);
  // Must run before the sheet is opened, since resources linked in from a static library are not
  // found until they are registered.
  registerIpConfigResources();
  QFile sheet(QStringLiteral(":/resources/default.qss"));
  // Without the sheet the dialog keeps the application's style. The text is cut at the first zero
  // byte, if there is one.
  if (sheet.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = sheet.readAll();
    const int end = bytes.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
  }
}

// Ends the PTP client whatever the clock source, so one started by checkPTP does not outlive the
// dialog.
QIPVideoConfig::~QIPVideoConfig() {
  if (m_timerId) killTimer(m_timerId);
  ymPTPEnd();
}

// The order is fixed: the mode must be known before loadData picks its road, the widgets must
// exist before they are filled, and the combo entries must be there before loadData can select
// one. The signals are first connected inside loadData.
void QIPVideoConfig::init(bool standAlone) {
  g_standAlone = standAlone;
  setWindowTitle(tr("IP Video Setup"));
  initCtrls();
  popCombos();
  loadData();
  // The protocol is shown but cannot be changed; popCombos leaves both boxes on IPv4.
  for (QComboBox* box : m_protocolBox) box->setEnabled(false);
  m_videoButton->show();
  const bool multi = isMultiType();
  m_audioButton->setVisible(multi);
  m_ancButton->setVisible(multi);
  // Comes before CenterOnScreen, which works from the current width and height.
  setFixedSize(660, 640);
  CenterOnScreen();
  // The stand-alone load does not start the PTP client itself, so it is brought in line here.
  checkPTP();
  m_timerId = startTimer(10, Qt::CoarseTimer);
}

// ---------------------------------------------------------------------------------------
// Controls

void QIPVideoConfig::initLabel(QLabel** label, QString text) {
  *label = new QLabel(text, this);
  (*label)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void QIPVideoConfig::initCombo(QComboBox** box) {
  *box = new QComboBox(this);
  (*box)->setEditable(false);
}

void QIPVideoConfig::initGroupBox(QGroupBox** box, QString title) {
  *box = new QGroupBox(title, this);
  (*box)->setAlignment(Qt::AlignHCenter);
}

void QIPVideoConfig::initButtonGroupBox(QGroupBox** box, QString title) {
  initGroupBox(box, title);
}

void QIPVideoConfig::initRadio(QRadioButton** button, QString text) {
  *button = new QRadioButton(text, this);
  (*button)->setFocusPolicy(Qt::NoFocus);
}

void QIPVideoConfig::initCheckBox(QCheckBox** box, QString text) {
  *box = new QCheckBox(text, this);
  (*box)->setFocusPolicy(Qt::NoFocus);
}

void QIPVideoConfig::initLineAddress(QLineAddress** editor) {
  *editor = new QLineAddress(this);
}

void QIPVideoConfig::initLineEdit(QLineEdit** edit) {
  *edit = new QLineEdit(this);
}

// The slot is a string from SLOT(), so a wrong name shows up only as a warning at run time.
// Without a focus policy a click leaves the focus in the field being edited.
QPushButton* QIPVideoConfig::initButton(QString text, const char* slot) {
  auto* button = new QPushButton(text, this);
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, SIGNAL(clicked()), this, slot);
  return button;
}

// Creates every control and gives it an object name, but fills no combo box and connects nothing
// except the buttons. Column 0 of the grid holds captions and use checkboxes, column 1 the
// editors, column 2 locks and packet times, column 3 the flow and channel choices.
void QIPVideoConfig::initCtrls() {
  auto* top = new QVBoxLayout(this);
  // The button row keeps clear of the window's bottom edge.
  top->setContentsMargins(10, 2, 10, 10);
  top->setSpacing(2);

  QLabel* channelLabel = nullptr;
  initLabel(&channelLabel, tr("Channel"));
  initCombo(&m_channelBox);
  m_channelBox->setObjectName(QStringLiteral("channelBox"));
  auto* channelRow = new QHBoxLayout;
  channelRow->addWidget(channelLabel);
  channelRow->addWidget(m_channelBox);
  top->addLayout(channelRow);

  initGroupBox(&m_overrideGroup, tr("Override NMOS Settings"));
  m_overrideGroup->setObjectName(QStringLiteral("overrideGroup"));
  m_overrideGroup->setCheckable(true);
  top->addWidget(m_overrideGroup);

  auto* buttons = new QHBoxLayout;
  QPushButton* loadButton = initButton(tr("Load File"), SLOT(load()));
  QPushButton* saveButton = initButton(tr("Save File"), SLOT(save()));
  QPushButton* acceptButton = initButton(tr("Accept"), SLOT(ok()));
  QPushButton* cancelButton = initButton(tr("Cancel"), SLOT(cancel()));
  loadButton->setObjectName(QStringLiteral("loadButton"));
  saveButton->setObjectName(QStringLiteral("saveButton"));
  acceptButton->setObjectName(QStringLiteral("acceptButton"));
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  for (QPushButton* button : {loadButton, saveButton, acceptButton, cancelButton}) buttons->addWidget(button);
  top->addLayout(buttons);

  auto* grid = new QGridLayout(m_overrideGroup);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(0, 4);
  grid->setColumnStretch(1, 7);
  grid->setColumnStretch(2, 2);
  // Returns the label so that one which is shown and hidden later, like the clock time caption,
  // can be kept in a member.
  auto label = [&](const QString& text, int row) {
    QLabel* l = nullptr;
    initLabel(&l, text);
    grid->addWidget(l, row, 0);
    return l;
  };
  // The name is copied into the object name at once, so a caller may pass a pointer into a
  // temporary, as the protocol boxes do.
  auto combo = [&](QComboBox** box, const char* name) {
    initCombo(box);
    (*box)->setObjectName(QString::fromLatin1(name));
  };

  label(tr("Type"), 1);
  combo(&m_typeBox, "typeBox");
  grid->addWidget(m_typeBox, 1, 1);
  label(tr("Video Format"), 2);
  combo(&m_formatBox, "formatBox");
  grid->addWidget(m_formatBox, 2, 1);
  label(tr("Audio Channels / \u03bcs"), 3);
  combo(&m_audioChannelsBox, "audioChannelsBox");
  grid->addWidget(m_audioChannelsBox, 3, 1);
  combo(&m_packetTimeBox[kReceive], "receivePacketTimeBox");
  grid->addWidget(m_packetTimeBox[kReceive], 3, 2);

  initButtonGroupBox(&m_flowKindGroup, QString());
  m_flowKindGroup->setObjectName(QStringLiteral("flowKindGroup"));
  auto* kinds = new QVBoxLayout(m_flowKindGroup);
  initRadio(&m_videoButton, tr("Video"));
  initRadio(&m_audioButton, tr("Audio"));
  initRadio(&m_ancButton, tr("Anc"));
  m_videoButton->setObjectName(QStringLiteral("videoButton"));
  m_audioButton->setObjectName(QStringLiteral("audioButton"));
  m_ancButton->setObjectName(QStringLiteral("ancButton"));
  // Adding the buttons to this layout makes the group box their parent. Radio buttons exclude each
  // other by parent, so these three do not interfere with the audio channel buttons in their own
  // group.
  for (QRadioButton* button : {m_videoButton, m_audioButton, m_ancButton}) kinds->addWidget(button);
  // The flow-kind queries expect one of the three to be checked, so there must be a choice before
  // the first load.
  m_videoButton->setChecked(true);
  grid->addWidget(m_flowKindGroup, 1, 3, 5, 1);

  // Receive rows 4 to 9, transmit rows 10 to 15.
  const QString useCaptions[kSides][kFields] = {
      {tr("Source Address"), tr("Source port"), tr("Destination Address"), tr("Destination Port"), tr("Interface")},
      {tr("Source Address"), tr("Source Port"), tr("Destination Address"), tr("Destination Port"), tr("Interface")},
  };
  for (int side = 0; side < kSides; ++side) {
    // The first row holds the heading and protocol, the fields follow in the next five. The
    // transmit interface, field 4, lands in row 10 + 1 + 4 = 15.
    const int first = side == kReceive ? 4 : 10;
    const QString prefix = QString::fromLatin1(kSideNames[side]);
    if (side == kReceive) {
      label(tr("Receive"), first);
    } else {
      label(tr("Send / \u03bcs"), first);
      combo(&m_packetTimeBox[kTransmit], "transmitPacketTimeBox");
      grid->addWidget(m_packetTimeBox[kTransmit], first, 2);
    }
    combo(&m_protocolBox[side], (prefix + QStringLiteral("ProtocolBox")).toLatin1().constData());
    grid->addWidget(m_protocolBox[side], first, 1);

    initLineAddress(&m_sourceAddress[side]);
    initLineAddress(&m_destinationAddress[side]);
    initLineAddress(&m_interfaceAddress[side]);
    initLineEdit(&m_sourcePort[side]);
    initLineEdit(&m_destinationPort[side]);
    // The order must be that of kFieldNames, as each editor shares its index with its name, use
    // checkbox and lock.
    QWidget* fields[kFields] = {m_sourceAddress[side], m_sourcePort[side], m_destinationAddress[side],
                                m_destinationPort[side], m_interfaceAddress[side]};
    for (int f = 0; f < kFields; ++f) {
      const QString field = QString::fromLatin1(kFieldNames[f]);
      fields[f]->setObjectName(prefix + field);
      initCheckBox(&m_use[side][f], useCaptions[side][f]);
      m_use[side][f]->setObjectName(prefix + QStringLiteral("Use") + field);
      initCheckBox(&m_lock[side][f], tr("lock"));
      m_lock[side][f]->setObjectName(prefix + QStringLiteral("Lock") + field);
      grid->addWidget(m_use[side][f], first + 1 + f, 0);
      grid->addWidget(fields[f], first + 1 + f, 1);
      grid->addWidget(m_lock[side][f], first + 1 + f, 2);
    }
    for (QLineEdit* port : {m_sourcePort[side], m_destinationPort[side]}) port->setAlignment(Qt::AlignCenter);
  }
  initCheckBox(&m_lockAll, tr("lock all"));
  m_lockAll->setObjectName(QStringLiteral("lockAll"));
  // Column 2 of row 4 is free because the receive packet time sits one row higher, beside the
  // audio channels.
  grid->addWidget(m_lockAll, 4, 2);

  initLabel(&m_audioChannelLabel, tr("Audio Channel"));
  m_audioChannelLabel->setObjectName(QStringLiteral("audioChannelLabel"));
  grid->addWidget(m_audioChannelLabel, 11, 3, Qt::AlignBottom);
  initButtonGroupBox(&m_channelGroup, QString());
  m_channelGroup->setObjectName(QStringLiteral("channelGroup"));
  auto* channels = new QGridLayout(m_channelGroup);
  channels->setVerticalSpacing(13);
  channels->setAlignment(Qt::AlignTop);
  for (int k = 1; k <= kChannelButtons; ++k) {
    // A reference to the array slot, so that initRadio stores the new button in the member.
    QRadioButton*& button = m_channelButtons[k - 1];
    initRadio(&button, QString::number(k));
    button->setObjectName(QStringLiteral("channelButton%1").arg(k));
    button->setEnabled(false);
    // Two buttons to a row, starting at row 1: button 4 goes to row 3 / 2 + 1 = 2, column 3 % 2 =
    // 1.
    channels->addWidget(button, (k - 1) / 2 + 1, (k - 1) % 2);
  }
  grid->addWidget(m_channelGroup, 12, 3, 5, 1);
  initCheckBox(&m_singleFlow, tr("Use single flow"));
  m_singleFlow->setObjectName(QStringLiteral("singleFlow"));
  // Above the "Audio Channel" caption: on the group's own cell it overprinted the group's
  // border.
  grid->addWidget(m_singleFlow, 10, 3, Qt::AlignBottom);

  label(tr("Clock Source"), 16);
  combo(&m_clockSourceBox, "clockSourceBox");
  grid->addWidget(m_clockSourceBox, 16, 1);
  label(tr("Clock Info"), 17);
  initLineEdit(&m_clockInfo);
  m_clockInfo->setObjectName(QStringLiteral("clockInfo"));
  grid->addWidget(m_clockInfo, 17, 1);
  m_clockTimeLabel = label(tr("Clock Time"), 18);
  m_clockTimeLabel->setObjectName(QStringLiteral("clockTimeLabel"));
  initLineEdit(&m_clockTime);
  m_clockTime->setObjectName(QStringLiteral("clockTime"));
  m_clockTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(m_clockTime, 18, 1);

  initCheckBox(&m_useGmId, tr("Clock Mac Address / ID"));
  m_useGmId->setObjectName(QStringLiteral("useGmId"));
  grid->addWidget(m_useGmId, 19, 0);
  initLineEdit(&m_gmId);
  m_gmId->setObjectName(QStringLiteral("gmId"));
  m_gmId->setEnabled(false);
  initLineEdit(&m_gmDomain);
  m_gmDomain->setObjectName(QStringLiteral("gmDomain"));
  auto* grandmaster = new QHBoxLayout;
  grandmaster->addWidget(m_gmId, 4);
  grandmaster->addWidget(m_gmDomain, 1);
  grid->addLayout(grandmaster, 19, 1);
  m_sdpButton = initButton(tr("Save Video SDP"), SLOT(saveElement()));
  m_sdpButton->setObjectName(QStringLiteral("sdpButton"));
  grid->addWidget(m_sdpButton, 19, 3);

  // Interfaces start out locked for all three flow kinds. Both the boxes and the map are set,
  // because checkLocksForConfig copies the map into the boxes and takes a missing name as
  // unlocked. The names must match those lockNames builds.
  m_lock[kReceive][kInterface]->setChecked(true);
  m_lock[kTransmit][kInterface]->setChecked(true);
  for (const char* name : {"ReceiveInterface", "TransmitInterface", "ReceiveAudInterface", "TransmitAudInterface",
                           "ReceiveAncInterface", "TransmitAncInterface"})
    m_locks.insert(QString::fromLatin1(name), true);
}

// Runs before any of these boxes is connected, so filling them calls no slot. The entries' data,
// not their texts or positions, are what the queries read and the settings store.
void QIPVideoConfig::popCombos() {
  m_channelBox->clear();
  m_channelBox->addItem(tr("channel-0"), 0u);
  // Channel 0 is the only entry, so channel() yields 0.
  m_channelBox->setEnabled(false);

  m_typeBox->clear();
  m_typeBox->addItem(tr("SMPTE-2110"), unsigned(kType2110));
  m_typeBox->addItem(tr("SMPTE-2022-6"), unsigned(kType2022_6));
  m_typeBox->addItem(tr("TR 01"), unsigned(kTypeTR01));

  m_clockSourceBox->clear();
  m_clockSourceBox->addItem(tr("Internal"), unsigned(kClockInternal));
  m_clockSourceBox->addItem(tr("H/W SMPTE 2059/PTP"), unsigned(kClockHardPTP));
  m_clockSourceBox->addItem(tr("S/W SMPTE 2059/PTP"), unsigned(kClockSoftPTP));
  m_clockSourceBox->addItem(tr("Free Run"), unsigned(kClockFreeRun));

  m_clockInfo->clear();
  m_clockInfo->setText(tr("No PTP Found"));
  m_clockTime->setText(QStringLiteral("0"));

  for (QComboBox* box : m_protocolBox) {
    box->clear();
    box->addItem(tr("IPv4"));
    box->addItem(tr("IPv6"));
    box->setCurrentIndex(0);
  }

  if (m_audioChannelsBox->count() == 0)
    for (unsigned n : {2u, 4u, 6u, 8u}) m_audioChannelsBox->addItem(QString::number(n), n);
  for (QComboBox* box : m_packetTimeBox)
    if (box->count() == 0)
      for (unsigned us : {125u, 1000u}) box->addItem(QString::number(us), us);
  // The item data is the code vidGetSignalFormat returns for the picture; it is also what gets
  // stored as SignalFormat and searched for on load.
  if (m_formatBox->count() == 0)
    for (const FormatItem& f : kFormats)
      m_formatBox->addItem(tr(f.text), vidGetSignalFormat(f.rate, f.scale, f.width, f.height, f.progressive));
}

// ---------------------------------------------------------------------------------------
// Connections

void QIPVideoConfig::wireSignals(bool connecting) {
  // Connecting and disconnecting walk one list, so a signal added here is covered by both.
  // UniqueConnection makes a repeated connect harmless: a slot is not called twice for one signal.
  // There is no nesting count, so any connectSignals turns the signals on again, even if an outer
  // caller still wants them off.
  auto link = [&](QObject* sender, const char* signal, const char* slot) {
    if (connecting)
      connect(sender, signal, this, slot, Qt::UniqueConnection);
    else
      disconnect(sender, signal, this, slot);
  };
  link(m_overrideGroup, SIGNAL(toggled(bool)), SLOT(onBoardSettingChanged(bool)));
  for (int side = 0; side < kSides; ++side) {
    for (int f = 0; f < kFields; ++f) {
      link(m_use[side][f], SIGNAL(toggled(bool)), SLOT(onSettingChanged(bool)));
      link(m_lock[side][f], SIGNAL(toggled(bool)), SLOT(onLockSetting(bool)));
    }
    link(m_protocolBox[side], SIGNAL(currentIndexChanged(int)), SLOT(onSettingChanged(int)));
    link(m_sourcePort[side], SIGNAL(editingFinished()), SLOT(onSettingChanged()));
    link(m_destinationPort[side], SIGNAL(editingFinished()), SLOT(onSettingChanged()));
    link(m_sourceAddress[side], SIGNAL(processReturn()), SLOT(onSettingChanged()));
    link(m_destinationAddress[side], SIGNAL(processReturn()), SLOT(onSettingChanged()));
    link(m_interfaceAddress[side], SIGNAL(processReturn()), SLOT(onInterfaceEdit()));
    // activated comes only from a choice by the user, unlike currentIndexChanged, which also
    // follows changes made in code.
    link(m_packetTimeBox[side], SIGNAL(activated(int)), SLOT(onSettingChanged(int)));
  }
  link(m_channelBox, SIGNAL(currentIndexChanged(int)), SLOT(onChannelSettingChanged(int)));
  link(m_typeBox, SIGNAL(currentIndexChanged(int)), SLOT(onTypeSettingChanged(int)));
  link(m_clockSourceBox, SIGNAL(currentIndexChanged(int)), SLOT(onSettingChanged(int)));
  link(m_clockTime, SIGNAL(editingFinished()), SLOT(onSettingChanged()));
  for (QRadioButton* button : {m_videoButton, m_audioButton, m_ancButton})
    link(button, SIGNAL(toggled(bool)), SLOT(onSelectionChanged(bool)));
  for (QRadioButton* button : m_channelButtons) link(button, SIGNAL(toggled(bool)), SLOT(onSelectionChanged(bool)));
  link(m_singleFlow, SIGNAL(toggled(bool)), SLOT(audChanUseSingle(bool)));
  link(m_lockAll, SIGNAL(toggled(bool)), SLOT(onLockGroup(bool)));
  link(m_formatBox, SIGNAL(currentIndexChanged(int)), SLOT(onFormatChanged(int)));
  link(m_audioChannelsBox, SIGNAL(currentIndexChanged(int)), SLOT(enableAudChannel(int)));
  link(m_useGmId, SIGNAL(toggled(bool)), SLOT(onUseGmId(bool)));
}

void QIPVideoConfig::connectSignals() {
  wireSignals(true);
}

void QIPVideoConfig::disconnectSignals() {
  wireSignals(false);
}

// ---------------------------------------------------------------------------------------
// Queries

unsigned QIPVideoConfig::currentType() const {
  // An empty box has no data and gives 0.
  return m_typeBox->currentData().toUInt();
}

unsigned QIPVideoConfig::clockSource() const {
  return m_clockSourceBox->currentData().toUInt();
}

int QIPVideoConfig::channel() const {
  // currentIndex is -1 while nothing is selected; the clamp turns that into channel 0.
  return qMax(0, m_channelBox->currentIndex());
}

bool QIPVideoConfig::isMultiType(unsigned type) {
  return type == kType2110 || type == kTypeTR01;
}

bool QIPVideoConfig::isMultiType() const {
  return isMultiType(currentType());
}

bool QIPVideoConfig::isMultiType(int index) const {
  return isMultiType(m_typeBox->itemData(index).toUInt());
}

bool QIPVideoConfig::isType(unsigned type) const {
  return currentType() == type;
}

// Types with a single flow count as video whatever button is checked. For the others the checked
// button decides, so with one of the three checked just one of isVideo, isAudio and isAnc holds.
bool QIPVideoConfig::isVideo() const {
  return !isMultiType() || m_videoButton->isChecked();
}

bool QIPVideoConfig::isAudio() const {
  return isMultiType() && m_audioButton->isChecked();
}

bool QIPVideoConfig::isAnc() const {
  return isMultiType() && m_ancButton->isChecked();
}

// Takes the first entry whose data equals the value; if there is none, the selection stays. A
// change of index emits a signal, so the loaders call this with the signals disconnected.
void QIPVideoConfig::selectFromData(QComboBox* box, unsigned value) {
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemData(i).toUInt() == value) {
      box->setCurrentIndex(i);
      return;
    }
  }
}

void QIPVideoConfig::useSetting(QCheckBox* box, unsigned flags, unsigned bit) {
  box->setChecked((flags & bit) != 0);
}

// ---------------------------------------------------------------------------------------
// Dialog buttons

void QIPVideoConfig::ok() {
  // The buttons take no focus, so a port still being typed may not have sent editingFinished;
  // saving here picks up its text. In channel mode nothing is sent at this point, as the change
  // slots do that while the dialog is open.
  if (g_standAlone) saveDataStandAlone();
  done(QDialog::Accepted);
}

void QIPVideoConfig::cancel() {
  done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------
// Change slots

void QIPVideoConfig::onSettingChanged() {
  // Lets the PTP client follow a new clock source or interface before the settings go out.
  checkPTP();
  updateSettings();
}

void QIPVideoConfig::onSettingChanged(int) {
  checkPTP();
  updateSettings();
}

void QIPVideoConfig::onSettingChanged(bool) {
  updateSettings();
}

// Adapts the visible controls and width to the new type, then stores the type and reloads
// everything for it.
void QIPVideoConfig::onTypeSettingChanged(int index) {
  if (isMultiType(index)) {
    for (QRadioButton* button : {m_videoButton, m_audioButton, m_ancButton}) button->show();
    const bool clockTime = !isType(kTypeTR01);
    m_clockTimeLabel->setVisible(clockTime);
    m_clockTime->setVisible(clockTime);
    setFixedSize(640, 640);
  } else {
    for (QRadioButton* button : {m_videoButton, m_audioButton, m_ancButton}) button->hide();
    m_clockTimeLabel->hide();
    m_clockTime->hide();
    setFixedSize(660, 640);
  }
  // loadData takes the type from the store, so the new one has to be written first; otherwise the
  // load would select the old type again.
  setCfgValue("VideoType", QString::number(currentType()), false, channel());
  ymCFGSave(-1, 0, 0);
  loadData();
}

void QIPVideoConfig::onChannelSettingChanged(int) {
  // If the box was checked, this runs onLockGroup, which clears the row locks and their map
  // entries for the flow kind now selected.
  m_lockAll->setChecked(false);
  loadData();
}

void QIPVideoConfig::onSelectionChanged(bool value) {
  m_lockAll->setChecked(false);
  // A switch between radio buttons fires twice, once for the button going off and once for the one
  // coming on. Loading only for the latter gives one load per switch.
  if (value) loadData();
  if (m_audioButton->isChecked()) {
    m_sdpButton->setText(tr("Save Audio SDP"));
    // In single-flow use the channel buttons stay disabled. Otherwise as many are enabled as the
    // audio channel box says: a choice of 4 enables buttons 1 to 4.
    if (!m_singleFlow->isChecked()) {
      const int count = qMin(kChannelButtons, static_cast<int>(m_audioChannelsBox->currentData().toUInt()));
      for (int k = 0; k < count; ++k) m_channelButtons[k]->setEnabled(true);
    }
  } else {
    m_sdpButton->setText(m_videoButton->isChecked() ? tr("Save Video SDP") : tr("Save Anc SDP"));
    for (QRadioButton* button : m_channelButtons) button->setEnabled(false);
  }
}

void QIPVideoConfig::enableAudChannel(int) {
  if (isAudio()) {
    const unsigned count = m_audioChannelsBox->currentData().toUInt();
    // Buttons above the count are disabled: with 6 selected, button 6 is on and button 7 off.
    for (int k = 1; k <= kChannelButtons; ++k) m_channelButtons[k - 1]->setEnabled(static_cast<unsigned>(k) <= count);
  }
  updateSettings();
}

// Switches audio between one shared flow and one flow per channel. In the shared case no channel
// button stays checked, so channelSuffix is empty and the store names are the plain ones, such as
// "ReceiveAudSourceIp" in place of "ReceiveAudSourceIp1".
void QIPVideoConfig::audChanUseSingle(bool single) {
  const int count = qMin(kChannelButtons, static_cast<int>(m_audioChannelsBox->currentData().toUInt()));
  for (int k = 0; k < count; ++k) {
    QRadioButton* button = m_channelButtons[k];
    button->setEnabled(!single);
    // A checked button of an exclusive set cannot be unchecked.
    button->setAutoExclusive(false);
    if (button->isChecked()) button->setChecked(false);
    button->setAutoExclusive(!single);
  }
  // Going back to separate flows needs a channel to show, so the first one is chosen and the names
  // get their number again.
  if (!single && count > 0) m_channelButtons[0]->setChecked(true);
  // The set of store names has changed with the suffix, so the fields are read again.
  loadData();
}

void QIPVideoConfig::onUseGmId(bool value) {
  m_gmId->setEnabled(value);
}

void QIPVideoConfig::onFormatChanged(int) {
  // Goes only into the store; no channel request and no save follow here.
  setCfgValue("SignalFormat", QString::number(m_formatBox->currentData().toUInt()), false, channel());
}

void QIPVideoConfig::onBoardSettingChanged(bool) {
  // Stored inverted: overriding means not using the current settings, so a checked group writes 0.
  setCfgValue("UseCurrentIpSettings", m_overrideGroup->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
              false, channel());
}

void QIPVideoConfig::onFileSettingChanged(bool value) {
  setCfgValue("IpUseFileSettings", value ? QStringLiteral("1") : QStringLiteral("0"), false, channel());
  loadData();
}

void QIPVideoConfig::onItemChanged(QTreeWidgetItem*, int) {
  if (isMultiType()) loadData();
}

// Settings are applied through the address editors' processReturn; an interface
// change alone applies nothing.
void QIPVideoConfig::onInterfaceEdit() {}

// ---------------------------------------------------------------------------------------
// Locks

QStringList QIPVideoConfig::lockNames() const {
  // Returns the names in a fixed order, receive before transmit and by field within a side, which
  // callers index with side * kFields + f. Video has no infix: "ReceiveSourceIp" for video,
  // "ReceiveAudSourceIp" for audio, "TransmitAncRemotePort" for an anc destination port.
  const QString kind = isVideo() ? QString() : isAudio() ? QStringLiteral("Aud") : QStringLiteral("Anc");
  QStringList names;
  for (int side = 0; side < kSides; ++side) {
    const QString prefix = side == kReceive ? QStringLiteral("Receive") : QStringLiteral("Transmit");
    for (int f = 0; f < kFields; ++f) names << prefix + kind + QString::fromLatin1(kLockFields[side][f]);
  }
  return names;
}

// Copies all the row locks into the map under the names of the flow kind on show. The kinds share
// the same checkboxes, so the map is what keeps their locks apart.
void QIPVideoConfig::onLockSetting(bool) {
  const QStringList names = lockNames();
  for (int side = 0; side < kSides; ++side)
    for (int f = 0; f < kFields; ++f) m_locks[names.at(side * kFields + f)] = m_lock[side][f]->isChecked();
}

void QIPVideoConfig::onLockGroup(bool) {
  const bool locked = m_lockAll->isChecked();
  for (auto& row : m_lock)
    for (QCheckBox* box : row) box->setChecked(locked);
  // Each box that changed has already called onLockSetting through its signal; this call also
  // covers the case where none did.
  onLockSetting(false);
}

void QIPVideoConfig::checkLocksForConfig() {
  // Needed before the first setChecked: its signal would run onLockSetting, which would write the
  // boxes still showing the previous flow kind over the new kind's entries in the map.
  disconnectSignals();
  const QStringList names = lockNames();
  for (int side = 0; side < kSides; ++side) {
    for (int f = 0; f < kFields; ++f) {
      const QString& name = names.at(side * kFields + f);
      // A name seen for the first time starts unlocked.
      if (!m_locks.contains(name)) m_locks.insert(name, false);
      m_lock[side][f]->setChecked(m_locks.value(name));
    }
  }
  // The signals are on again after this, so a caller that goes on changing widgets must disconnect
  // them itself.
  connectSignals();
}

// ---------------------------------------------------------------------------------------
// PTP client and clock display

void QIPVideoConfig::checkPTP() {
  // Any other clock source needs no software client, so a running one is ended.
  if (clockSource() != kClockSoftPTP) {
    ymPTPEnd();
    return;
  }
  QString address = QStringLiteral("0.0.0.0");
  // The transmit interface takes precedence over the receive one, and each counts only while its
  // use box is checked. With neither, the client listens on every interface.
  if (m_use[kTransmit][kInterface]->isChecked())
    address = m_interfaceAddress[kTransmit]->address();
  else if (m_use[kReceive][kInterface]->isChecked())
    address = m_interfaceAddress[kReceive]->address();
  const QByteArray text = ptpInterfaceText(address);
  // Called on many setting changes, so a client already running on the same address is left alone
  // instead of being restarted.
  if (ymPTPGetStatus(0) != YMPTP_STATUS_STOPPED && text == m_ptpInterface) return;
  // The address is kept for the comparison on the next call. The old client is ended before the
  // new one starts, and the domain is set on the started client.
  qstrncpy(m_ptpInterface, text.constData(), sizeof m_ptpInterface);
  ymPTPEnd();
  ymPTPStart(m_ptpInterface);
  ymPTPSetTargetDomain(cfgValue("IpGrandMasterDomain", false, 0).toUInt());
}

void QIPVideoConfig::timerEvent(QTimerEvent* event) {
  // Timers other than the dialog's own belong to the base class.
  if (event->timerId() != m_timerId) {
    QDialog::timerEvent(event);
    return;
  }
  // Zeroed so that every buffer is a valid empty text even if a call writes nothing into it.
  char line[512] = {};
  char date[64] = {};
  char time[64] = {};
  switch (clockSource()) {
    case kClockSoftPTP: {
      char port[64] = {};
      char domain[64] = {};
      char version[64] = {};
      ymPTPGetSourcePortID(port, sizeof port);
      ymPTPGetDomain(domain, sizeof domain);
      ymPTPGetVersion(version, sizeof version);
      snprintf(line, sizeof line, "%s D:%s %s", version, domain, port);
      setTextIfChanged(m_clockInfo, line);
      int64_t seconds = 0;
      uint32_t nanoseconds = 0;
      int64_t offset = 0;
      ymPTPGetTime_Nano(&seconds, &nanoseconds);
      ymOSGetEpochDateTimeString(seconds, date, time, nanoseconds, kPtpDateTimeFlags);
      ymPTPGetOffset_Nano(&offset);
      // The offset is shown as its low 32 bits, which is exact up to about 2.1 seconds either way
      // in nanoseconds.
      snprintf(line, sizeof line, "%s %s (%d)", date, time, static_cast<int32_t>(offset));
      break;
    }
    case kClockHardPTP: {
      setTextIfChanged(m_clockInfo, "Hardware/GMT Time");
      const uint64_t now = ymOSGetTimePTPNano();
      // Splits the nanosecond count into seconds and rest: 5000000123 becomes 5 seconds and 123
      // nanoseconds.
      ymOSGetEpochDateTimeString(static_cast<int64_t>(now / 1000000000u), date, time,
                                 static_cast<uint32_t>(now % 1000000000u), kPtpDateTimeFlags);
      snprintf(line, sizeof line, "%s %s ", date, time);
      break;
    }
    // Internal and Free Run come here, as does a clock box with nothing selected.
    default:
      setTextIfChanged(m_clockInfo, "GMT Time");
      ymOSGetDateTimeString(date, time, kLocalDateTimeFlags);
      snprintf(line, sizeof line, "%s %s ", date, time);
      break;
  }
  // Setting the text from code emits no editingFinished, so the running display does not trigger
  // onSettingChanged.
  setTextIfChanged(m_clockTime, line);
}

// ---------------------------------------------------------------------------------------
// Geometry

void QIPVideoConfig::CenterOnScreen() {
  // Uses the parent's screen, else the primary one; with no screen at all the dialog stays where
  // it is.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // The edges are averaged so that a screen not starting at 0 works too. On a 1920 by 1080 screen
  // at the origin a 660 by 640 dialog goes to 959 - 330 = 629 and 539 - 320 = 219.
  move((area.left() + area.right()) / 2 - width() / 2, (area.top() + area.bottom()) / 2 - height() / 2);
}

void QIPVideoConfig::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
}

void QIPVideoConfig::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  reposition();
}

// Stretches the group over the whole dialog except a 6 pixel margin: 648 by 628 in a dialog of 660
// by 640. A resize can only be handled once initCtrls has created the group.
void QIPVideoConfig::reposition() {
  m_overrideGroup->setGeometry(6, 6, width() - 12, height() - 12);
}
