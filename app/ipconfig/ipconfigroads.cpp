// The dialog's two settings roads: the open channel (value ids 800 to 802 and 733) and
// the configuration store (stand-alone mode).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>

#include "hwcmd.h"
#include "ipconfigstore.h"
#include "ipvideoconfig.h"
#include "lineaddress.h"
#include "ymcfg.h"

namespace {

constexpr uint32_t kValueFlags = 0x12570;
constexpr uint32_t kReloadFlags = 0x10040;
constexpr uint32_t kValType = 800;
constexpr uint32_t kValFlow = 801;
constexpr uint32_t kValClock = 802;
constexpr uint32_t kValReload = 733;
// The data area the flow requests fill and clear.
constexpr size_t kDataArea = sizeof(MEDIACMD::data);

// Use-flag word bits by field (source address, source port, destination address,
// destination port, interface).
constexpr unsigned kUseBits[] = {4, 1, 8, 2, 16};

// Fills in the command fields and runs the record through SetMode in place, so the answer to a get
// comes back in the same record. Everything else in the record must be set by the caller
// beforehand; loadData, for instance, reads position, start, end and data after the call.
void request(MEDIACMD* rec, uint32_t command, uint32_t valueId) {
  rec->command = command;
  rec->flags = kValueFlags;
  rec->cmdalt = valueId;
  SetMode(rec);
}

// Zero-terminated texts of a flow's data area, one after the other.
QStringList flowTexts(const MEDIACMD& rec) {
  QStringList texts;
  const char* p = reinterpret_cast<const char*>(rec.data);
  size_t used = 0;
  for (int t = 0; t < 3; ++t) {
    const size_t len = used < kDataArea ? strnlen(p + used, kDataArea - used) : 0;
    // After an unterminated text, used is one past the area; qMin keeps the pointer from going
    // beyond its end while len is 0.
    texts << QString::fromUtf8(p + qMin(used, kDataArea), static_cast<int>(len));
    used += len + 1;
  }
  return texts;
}

// Writes the layout flowTexts reads. The first text that does not fit with its zero ends the loop,
// so a later one cannot slip into its place. The caller clears the area first, which makes the
// dropped texts read back as empty.
void putFlowTexts(MEDIACMD* rec, const QStringList& texts) {
  size_t used = 0;
  for (const QString& text : texts) {
    const QByteArray bytes = text.toUtf8();
    if (used + static_cast<size_t>(bytes.size()) + 1 > kDataArea) break;
    memcpy(rec->data + used, bytes.constData(), static_cast<size_t>(bytes.size()));
    used += static_cast<size_t>(bytes.size());
    rec->data[used++] = 0;
  }
}

// Text that is empty or not a decimal number gives 0.
int portNumber(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok, 10);
  return ok ? n : 0;
}

}  // namespace

// Gives the two selectors that go into a flow request's position; the transmit one is the receive
// one shifted left by four bits. Types without separate audio and anc flows use the video pair
// whatever radio button is checked.
void QIPVideoConfig::getRecSndTypes(unsigned* receive, unsigned* transmit) const {
  const unsigned type = currentType();
  const bool multi = type == kType2110 || type == kTypeTR01;
  if (!multi || m_videoButton->isChecked()) {
    *receive = 0x1000;
    *transmit = 0x10000;
  } else if (m_audioButton->isChecked()) {
    *receive = 0x2000;
    *transmit = 0x20000;
  } else {
    *receive = 0x4000;
    *transmit = 0x40000;
  }
}

// Packs one side's checkboxes into a word. With only source address and destination port checked
// the result is 4 | 2 = 6, and setUseFlags turns 6 back into those two checks and clears the other
// three.
unsigned QIPVideoConfig::useFlags(int side) const {
  unsigned flags = 0;
  for (int f = 0; f < kFields; ++f)
    if (m_use[side][f]->isChecked()) flags |= kUseBits[f];
  return flags;
}

// Changing a checkbox emits toggled, which would send the settings out again, so the callers
// disconnect the signals first.
void QIPVideoConfig::setUseFlags(int side, unsigned flags) {
  for (int f = 0; f < kFields; ++f) useSetting(m_use[side][f], flags, kUseBits[f]);
}

// Counts from 1: the third button gives "3". With no button checked, as in single-flow use, the
// suffix is empty and the store names carry no number.
QString QIPVideoConfig::channelSuffix() const {
  for (int k = 0; k < kChannelButtons; ++k)
    if (m_channelButtons[k]->isChecked()) return QString::number(k + 1);
  return QString();
}

void QIPVideoConfig::reloadMedia() {
  MEDIACMD rec = valueRecord(ctSetValue, kReloadFlags, kValReload);
  rec.position = 0;
  SetMode(&rec);
}

long QIPVideoConfig::ipSetMode(MEDIACMD* cmd, int) {
  return SetMode(cmd);
}

int QIPVideoConfig::windowsSetUdpPortFilter(unsigned, bool) {
  return 0;
}

// Chooses the road and fills the widgets from it. On the channel road the order matters: the type
// decides the flow selectors, and the clock source and interfaces must be in place before checkPTP
// reads them.
void QIPVideoConfig::loadData() {
  checkLocksForConfig();
  if (g_standAlone) {
    loadDataStandAlone();
    return;
  }
  // Must come after checkLocksForConfig, which leaves the signals connected when it returns.
  disconnectSignals();
  MEDIACMD rec = g_defaultMediaCmd;
  request(&rec, ctGetValue, kValType);
  // An open channel that answers 0 for the type gets a single "N/A" entry, and the remaining
  // fields keep what they show. With the signals off, refilling the box does not run
  // onTypeSettingChanged.
  if (ChannelIsOpen() && rec.position == 0) {
    m_typeBox->clear();
    m_typeBox->addItem(tr("N/A"), -1);
    m_typeBox->setCurrentIndex(0);
    connectSignals();
    return;
  }
  // The store, not the channel, decides the type shown. onTypeSettingChanged saves the new type
  // and then loads, so a type change reaches the channel here, as a difference that triggers the
  // reload request.
  const unsigned stored = cfgValue("VideoType", false, channel()).toUInt();
  if (stored != rec.position) reloadMedia();
  selectFromData(m_typeBox, stored);

  unsigned selector[kSides];
  getRecSndTypes(&selector[kReceive], &selector[kTransmit]);
  memset(rec.data, 0, kDataArea);
  for (int side = 0; side < kSides; ++side) {
    // position carries the selector into the request and the answer out of it, so it is set anew
    // for each side. An answer of 0 leaves that side's fields as they are.
    rec.position = selector[side];
    rec.speed = 0;
    request(&rec, ctGetValue, kValFlow);
    if (rec.position == 0) continue;
    const QStringList texts = flowTexts(rec);
    // The texts come in the order destination, source, interface. start holds the destination port
    // and end the source port; updateSettings must write the same arrangement.
    m_destinationAddress[side]->setAddress(texts.at(0));
    m_destinationPort[side]->setText(QString::number(rec.start));
    m_sourceAddress[side]->setAddress(texts.at(1));
    m_sourcePort[side]->setText(QString::number(rec.end));
    m_interfaceAddress[side]->setAddress(texts.at(2));
    setUseFlags(side, rec.audioMask);
  }
  request(&rec, ctGetValue, kValClock);
  selectFromData(m_clockSourceBox, rec.position);
  checkPTP();
  connectSignals();
}

// Sends the whole dialog state, not just the field that changed: type, both flows of the selected
// kind, then the clock source. In stand-alone mode the store takes the place of the channel.
void QIPVideoConfig::updateSettings() {
  if (g_standAlone) {
    saveDataStandAlone();
    return;
  }
  disconnectSignals();
  unsigned selector[kSides];
  getRecSndTypes(&selector[kReceive], &selector[kTransmit]);
  MEDIACMD rec = g_defaultMediaCmd;
  rec.position = currentType();
  request(&rec, ctSetValue, kValType);
  for (int side = 0; side < kSides; ++side) {
    // One record serves both sides, so the area is cleared each time; otherwise receive texts
    // could remain behind shorter or dropped transmit texts.
    memset(rec.data, 0, kDataArea);
    rec.position = selector[side];
    rec.end = static_cast<uint32_t>(portNumber(m_sourcePort[side]->text()));
    rec.start = static_cast<uint32_t>(portNumber(m_destinationPort[side]->text()));
    putFlowTexts(&rec, {m_destinationAddress[side]->address(), m_sourceAddress[side]->address(),
                        m_interfaceAddress[side]->address()});
    rec.audioMask = useFlags(side);
    request(&rec, ctSetValue, kValFlow);
  }
  rec.position = clockSource();
  // start still holds the transmit destination port from the loop and must not go out with the
  // clock request.
  rec.start = 0;
  request(&rec, ctSetValue, kValClock);
  connectSignals();
}

// Store names of the flow kind on show: the lock table's names, the audio ones of one
// channel with its number (interfaces and flag words are shared by all channels).
QIPVideoConfig::FlowNames QIPVideoConfig::flowNames() const {
  // lockNames lists all receive fields and then all transmit fields, hence the index side *
  // kFields + f. For audio channel 3 the names include "ReceiveAudSourceIp3",
  // "TransmitAudRemotePort3" and "ReceiveAudPacketLength3", but "ReceiveAudInterface" and
  // "ReceiveAudFlags". packet stays empty for video and anc, which is how the callers know to skip
  // the packet time.
  FlowNames names;
  const QStringList plain = lockNames();
  const bool audio = !isVideo() && isAudio();
  const QString n = audio ? channelSuffix() : QString();
  const QString kind = isVideo() ? QString() : audio ? QStringLiteral("Aud") : QStringLiteral("Anc");
  for (int side = 0; side < kSides; ++side) {
    const QString prefix = side == kReceive ? QStringLiteral("Receive") : QStringLiteral("Transmit");
    for (int f = 0; f < kFields; ++f)
      names.address[side][f] = plain.at(side * kFields + f) + (f == kInterface ? QString() : n);
    names.flags[side] = prefix + kind + QStringLiteral("Flags");
    if (audio) names.packet[side] = prefix + QStringLiteral("AudPacketLength") + n;
  }
  return names;
}

namespace {

// The Latin-1 temporary lives until the end of the call, so the pointer stays valid for it. The
// store is not saved here; the caller does that once after its last value.
void put(const QString& name, const QString& value, bool isString, int channel) {
  setCfgValue(name.toLatin1().constData(), value, isString, channel);
}

QString get(const QString& name, bool isString, int channel) {
  return cfgValue(name.toLatin1().constData(), isString, channel);
}

}  // namespace

// Writes only the flow kind on show, and for audio only the selected channel; the values of other
// kinds and channels stay as stored.
void QIPVideoConfig::saveDataStandAlone() {
  disconnectSignals();
  const int c = channel();
  put(QStringLiteral("VideoType"), QString::number(currentType()), false, c);
  const FlowNames names = flowNames();
  for (int side = 0; side < kSides; ++side) {
    put(names.address[side][kSourceAddress], m_sourceAddress[side]->address(), true, c);
    put(names.address[side][kDestinationAddress], m_destinationAddress[side]->address(), true, c);
    put(names.address[side][kSourcePort], m_sourcePort[side]->text(), false, c);
    put(names.address[side][kDestinationPort], m_destinationPort[side]->text(), false, c);
    put(names.address[side][kInterface], m_interfaceAddress[side]->address(), true, c);
    // The receive packet time comes before the flags, the transmit one after them.
    if (side == kReceive && !names.packet[side].isEmpty())
      put(names.packet[side], QString::number(m_packetTimeBox[side]->currentData().toUInt()), false, c);
    put(names.flags[side], QString::number(useFlags(side)), false, c);
    if (side == kTransmit && !names.packet[side].isEmpty()) {
      put(names.packet[side], QString::number(m_packetTimeBox[side]->currentData().toUInt()), false, c);
      put(QStringLiteral("TransmitAudChannels"), QString::number(m_audioChannelsBox->currentData().toUInt()),
          false, c);
    }
  }
  if (isType(kTypeTR01)) put(QStringLiteral("ClockDomain"), m_clockTime->text(), false, c);
  put(QStringLiteral("ClockType"), QString::number(clockSource()), false, c);
  put(QStringLiteral("SignalFormat"), QString::number(m_formatBox->currentData().toUInt()), false, c);
  put(QStringLiteral("IpGrandMasterID"), m_gmId->text(), true, c);
  put(QStringLiteral("IpGrandMasterDomain"), m_gmDomain->text(), false, c);
  // The values above are only set in the store so far; this one call saves them together.
  ymCFGSave(-1, 0, 0);
  connectSignals();
}

// Mirror of saveDataStandAlone. A stored number that no combo entry carries leaves that box's
// selection alone.
void QIPVideoConfig::loadDataStandAlone() {
  disconnectSignals();
  const int c = channel();
  const FlowNames names = flowNames();
  selectFromData(m_typeBox, get(QStringLiteral("VideoType"), false, c).toUInt());
  const unsigned useCurrent = get(QStringLiteral("UseCurrentIpSettings"), false, c).toUInt();
  selectFromData(m_formatBox, get(QStringLiteral("SignalFormat"), false, c).toUInt());
  unsigned flags[kSides] = {};
  for (int side = 0; side < kSides; ++side) {
    m_sourceAddress[side]->setAddress(get(names.address[side][kSourceAddress], true, c));
    m_destinationAddress[side]->setAddress(get(names.address[side][kDestinationAddress], true, c));
    m_sourcePort[side]->setText(get(names.address[side][kSourcePort], false, c));
    m_destinationPort[side]->setText(get(names.address[side][kDestinationPort], false, c));
    m_interfaceAddress[side]->setAddress(get(names.address[side][kInterface], true, c));
    if (!names.packet[side].isEmpty())
      selectFromData(m_packetTimeBox[side], get(names.packet[side], false, c).toUInt());
    flags[side] = get(names.flags[side], false, c).toUInt();
  }
  selectFromData(m_audioChannelsBox, get(QStringLiteral("TransmitAudChannels"), false, c).toUInt());
  for (int side = 0; side < kSides; ++side) setUseFlags(side, flags[side]);
  selectFromData(m_clockSourceBox, get(QStringLiteral("ClockType"), false, c).toUInt());
  if (isType(kTypeTR01)) m_clockTime->setText(get(QStringLiteral("ClockDomain"), false, c));
  // The stored value is the inverse of the check mark, as onBoardSettingChanged writes it. A
  // missing value reads 0 and therefore checks the group, which enables the controls inside it.
  m_overrideGroup->setChecked(useCurrent == 0);
  m_gmDomain->setText(get(QStringLiteral("IpGrandMasterDomain"), false, c));
  m_gmId->setText(get(QStringLiteral("IpGrandMasterID"), true, c));
  connectSignals();
}
