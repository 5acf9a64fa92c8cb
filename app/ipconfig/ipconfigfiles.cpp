// The dialog's files: the IP configuration file ("Load File", "Save File") and the SDP
// descriptions of its flows.
#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextCodec>

#include <cstdint>
#include <cstring>

#include "dialogs.h"
#include "errlog.h"
#include "ipconfigstore.h"
#include "ipvideoconfig.h"
#include "qelutil_signal.h"
#include "ymos.h"

namespace {

constexpr uint32_t kRead = 0x80000000u;
constexpr uint32_t kWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kNormalFile = 128;
constexpr int kLineRoom = 4096;

const char kHeader[] = "[QuorvelIpConfig]";
// Characters of kHeader without its terminating zero. load() compares that many, so text after the
// bracket does not matter. A changed header needs a new length here and the same text in save().
constexpr int kHeaderLength = 17;

// How a value is kept: kNumber goes to the store as a number, the other two as text.
// kInterfaceText marks the keys that load() skips while their field is locked.
enum Form { kNumber, kText, kInterfaceText };

// One key of the file. The name serves both as the key in the file and as the key in the store;
// with written false, load() accepts the key and save() leaves it out.
struct FileKey {
  const char* name;
  Form form;
  bool written;
};

// Every key of a section in file order; the J2K ones are read but never written.
const FileKey kFileKeys[] = {
    {"UseCurrentIpSettings", kNumber, true},
    {"IpGrandMasterID", kText, true},
    {"SfpTopIPAddress", kText, true},
    {"SfpBottomIPAddress", kText, true},
    {"SfpSubnetMask", kText, true},
    {"SfpGateway", kText, true},
    {"TransmitIp", kText, true},
    {"TransmitDestinationIp", kText, true},
    {"TransmitSourcePort", kNumber, true},
    {"TransmitRemotePort", kNumber, true},
    {"TransmitInterface", kInterfaceText, true},
    {"TransmitFlags", kNumber, true},
    {"TransmitAudIp", kText, true},
    {"TransmitAudDestinationIp", kText, true},
    {"TransmitAudSourcePort", kNumber, true},
    {"TransmitAudRemotePort", kNumber, true},
    {"TransmitAudInterface", kInterfaceText, true},
    {"TransmitAudFlags", kNumber, true},
    {"TransmitAudPacketLength", kNumber, true},
    {"TransmitAudChannels", kNumber, true},
    {"TransmitAncIp", kText, true},
    {"TransmitAncDestinationIp", kText, true},
    {"TransmitAncSourcePort", kNumber, true},
    {"TransmitAncRemotePort", kNumber, true},
    {"TransmitAncInterface", kInterfaceText, true},
    {"TransmitAncFlags", kNumber, true},
    {"VideoType", kNumber, true},
    {"ClockType", kNumber, true},
    {"ClockSettings", kNumber, true},
    {"ClockDomain", kNumber, true},
    {"J2KTransmitUllMode", kNumber, false},
    {"J2KTransmitBitDepth", kNumber, false},
    {"J2KTransmitChromaSubSample", kNumber, false},
    {"J2KTransmitDataRate", kNumber, false},
    {"J2KTransmitStreamType", kNumber, false},
    {"J2KTransmitPmtPid", kNumber, false},
    {"J2KTransmitVideoPid", kNumber, false},
    {"J2KTransmitPcrPid", kNumber, false},
    {"J2KTransmitAudioPid", kNumber, false},
    {"J2KReceiveSelectMode", kNumber, false},
    {"J2kReceiveProgramNumber", kNumber, false},
    {"J2kReceiveProgramPid", kNumber, false},
    {"J2kReceiveAudioNumber", kNumber, false},
    {"ReceiveSourceIp", kText, true},
    {"ReceiveDestinationIp", kText, true},
    {"ReceiveSourcePort", kNumber, true},
    {"ReceiveDestinationPort", kNumber, true},
    {"ReceiveInterface", kInterfaceText, true},
    {"ReceiveFlags", kNumber, true},
    {"ReceiveAudSourceIp", kText, true},
    {"ReceiveAudDestinationIp", kText, true},
    {"ReceiveAudSourcePort", kNumber, true},
    {"ReceiveAudDestinationPort", kNumber, true},
    {"ReceiveAudInterface", kInterfaceText, true},
    {"ReceiveAudFlags", kNumber, true},
    {"ReceiveAncSourceIp", kText, true},
    {"ReceiveAncDestinationIp", kText, true},
    {"ReceiveAncSourcePort", kNumber, true},
    {"ReceiveAncDestinationPort", kNumber, true},
    {"ReceiveAncInterface", kInterfaceText, true},
    {"ReceiveAncFlags", kNumber, true},
};

// The keys that take the address of an SDP origin line, apart from locked ones.
const char* const kInterfaceNames[] = {"ReceiveInterface",     "TransmitInterface",   "ReceiveAudInterface",
                                       "TransmitAudInterface", "ReceiveAncInterface", "TransmitAncInterface"};

QString fileFilter() {
  return QIPVideoConfig::tr(
      "Settings File (*.ini);; Session Description File (*.sdp);; Text File (*.txt);; All files (*.*)");
}

// The text after the last dot, "sdp" for "a.b.sdp", or a null string without a dot. Case is kept,
// and the callers compare with lower-case "sdp".
QString suffixOf(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : path.mid(dot + 1);
}

bool validIpv4(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  in_addr parsed;
  // inet_pton stops at a zero byte, so text with one inside could pass on its first part alone;
  // hence the check before it. The function returns 1 for a valid dotted address and 0 for a
  // malformed one.
  return !bytes.contains('\0') && inet_pton(AF_INET, bytes.constData(), &parsed) == 1;
}

// The next line without its terminator; false at the end of the file. SDP lines are
// Latin-1; configuration file lines are UTF-8, as the writer makes them, and Latin-1
// only when they are not valid UTF-8 (older files).
bool readLine(YMHANDLE file, QString* line, bool utf8 = false) {
  char buffer[kLineRoom] = {};
  // At the end of the file *line keeps what it held before.
  if (!ymOSfgets(buffer, kLineRoom, file)) return false;
  if (utf8) {
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(buffer, static_cast<int>(strlen(buffer)), &state);
    // Both counts must be zero: a wrong byte is counted as invalid, a sequence cut off by the end
    // of the line as remaining. A lone Latin-1 é at the end of a line is such a cut-off sequence
    // and sends the line to the Latin-1 branch.
    if (state.invalidChars == 0 && state.remainingChars == 0) {
      *line = text;
      return true;
    }
  }
  *line = QString::fromLatin1(buffer);
  return true;
}

// Replaces a file that already exists. If it cannot be opened the function returns without a word,
// and the callers get no result. The bytes go out as a zero-terminated string, so they must hold
// no zero.
void writeFile(const QString& path, const QByteArray& bytes) {
  YMHANDLE file =
      ymOSCreateFile(path.toUtf8().constData(), kWrite, kShareRead, nullptr, kCreateAlways, kNormalFile);
  if (file == YM_INVALID_HANDLE) return;
  ymOSfputs(bytes.constData(), file);
  ymOSCloseFile(file);
}

QString text(const char* name, int channel) {
  return cfgValue(name, true, channel);
}
QString text(const QString& name, int channel) {
  return cfgValue(name.toLatin1().constData(), true, channel);
}
// The value of a numeric key, still as text; the flag passed to cfgValue is what sets it apart
// from text().
QString number(const QString& name, int channel) {
  return cfgValue(name.toLatin1().constData(), false, channel);
}

// The "a=ptime:" value of a stored packet time: SDP counts milliseconds (0.125 and 1 for
// ST 2110-30), the dialog microseconds. A packet time that is no number stays as stored.
QString ptimeText(const QString& microseconds) {
  bool ok = false;
  const qulonglong us = microseconds.trimmed().toULongLong(&ok, 10);
  // The parse is unsigned, so a sign or a fraction such as "-1" or "0.5" also counts as no number.
  if (!ok) return microseconds;
  // The g format drops trailing zeros: 125 becomes 0.125 and 1000 becomes 1.
  return QString::number(static_cast<double>(us) / 1000.0, 'g', 10);
}

// Media, connection and source-filter lines of one flow.
QString flowHead(const char* media, const QString& port, const QString& destination, const QString& source,
                 int payload) {
  // loadSdp splits lines at spaces and relies on this layout: in the source-filter line the
  // destination is token 4 and the source token 5, counted from 0. The space after the colon is
  // part of that.
  return QStringLiteral("m=%1 %2 RTP/AVP %3\n").arg(QLatin1String(media), port).arg(payload) +
         QStringLiteral("c=IN IP4 %1\n").arg(destination) +
         QStringLiteral("a=source-filter: incl IN IP4 %1 %2\n").arg(destination, source);
}

// Width, height and rate vary with the signal format; sampling, depth and colorimetry are fixed
// text.
QString fmtpLine(int payload, const QString& width, const QString& height, const QString& rate) {
  return QStringLiteral("a=fmtp:%1 width=").arg(payload) + width + QStringLiteral("; height=") + height +
         QStringLiteral("; TP=2110TPNL; exactframerate=") + rate +
         QStringLiteral(
             "; PM=2110GPM; SSN=ST2110-20:2017; sampling=YCbCr-4:2:2; depth=10; colorimetry=BT709;\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// SDP writers

void QIPVideoConfig::getSignalFormatValues(QString* width, QString* height, QString* rate) const {
  const VIDSIGNALFORMAT* info = vidSignalFormatInfo(m_formatBox->currentData().toUInt());
  // An unknown or interlaced format leaves the three strings as the caller passed them. Otherwise
  // a scale other than 1 makes the rate a fraction, so rate 30000 with scale 1001 reads
  // 30000/1001.
  if (!info || info->interlaced) return;
  *width = QString::number(info->width);
  *height = QString::number(info->height);
  *rate = info->scale == 1 ? QString::number(info->rate)
                           : QStringLiteral("%1/%2").arg(info->rate).arg(info->scale);
}

// The head of a description, which must stand before the first flow. The microsecond clock serves
// as session number. The origin address comes from TransmitInterface, and loadSdp takes it back
// from the end of the "o=" line.
QString QIPVideoConfig::sessionSdp(int channel) const {
  return QStringLiteral("v=0\no=- %1 0 IN IP4 %2\ns=Quorvel IP Config\nt=0 0\n")
      .arg(QString::number(ymOSGetMicro()), text("TransmitInterface", channel));
}

// The clock lines that the writers repeat in their flows, taken from the dialog's fields and not
// from the store. The first entry of the clock source box writes the id as a local MAC, the others
// as a PTP id with its domain.
QString QIPVideoConfig::clockSdp() const {
  if (!m_useGmId->isChecked() || m_gmId->text().isEmpty()) return QString();
  const QString id = m_gmId->text();
  const QString ref =
      m_clockSourceBox->currentIndex() != 0
          ? QStringLiteral("a=ts-refclk:ptp=IEEE1588-2008:%1:%2\n").arg(id, m_gmDomain->text())
          : QStringLiteral("a=ts-refclk:localmac=%1\n").arg(id);
  return ref + QStringLiteral("a=mediaclk:direct=0\n");
}

// Receive flow first with payload 100, then the transmit flow with 101. The flag whole chooses
// between two layouts: the framerate line stands in the receive flow when it is set and in the
// transmit flow when it is not.
QString QIPVideoConfig::videoSdp(int c, bool whole) const {
  QString width, height, rate;
  getSignalFormatValues(&width, &height, &rate);
  const QString clock = clockSdp();
  QString sdp = flowHead("video", number(QStringLiteral("ReceiveDestinationPort"), c),
                         text("ReceiveDestinationIp", c), text("ReceiveSourceIp", c), 100);
  sdp += QStringLiteral("a=rtpmap:100 raw/90000\n");
  if (whole) sdp += QStringLiteral("a=framerate:") + rate + QLatin1Char('\n');
  sdp += fmtpLine(100, width, height, rate) + clock + QStringLiteral("a=recvonly\n");
  sdp += flowHead("video", number(QStringLiteral("TransmitRemotePort"), c), text("TransmitDestinationIp", c),
                  text("TransmitIp", c), 101);
  // In a whole configuration the audio part follows, so the last line needs its newline; as a
  // single element this is the end of the text and has none.
  if (whole)
    sdp += QStringLiteral("a=rtpmap:101 raw/90000\n") + fmtpLine(101, width, height, rate) + clock +
           QStringLiteral("a=sendonly\n");
  else
    sdp += QStringLiteral("a=framerate:") + rate + QLatin1Char('\n') + fmtpLine(101, width, height, rate) +
           QStringLiteral("a=rtpmap:101 raw/90000\n") + clock + QStringLiteral("a=sendonly");
  return sdp;
}

QString QIPVideoConfig::audioSdp(int c) const {
  const QString clock = clockSdp();
  const unsigned channels = m_audioChannelsBox->currentData().toUInt();
  // Writes one direction of one flow. The payload number also tells the direction: 96 receives, 97
  // sends. The suffix is appended to the store keys, so "2" reads ReceiveAudDestinationPort2,
  // while an empty one reads the keys of the single flow.
  auto block = [&](const QString& n, int payload, const QString& count, const QString& ptime) {
    const bool receive = payload == 96;
    const QString port = number(
        (receive ? QStringLiteral("ReceiveAudDestinationPort") : QStringLiteral("TransmitAudRemotePort")) + n,
        c);
    const QString destination = text(
        (receive ? QStringLiteral("ReceiveAudDestinationIp") : QStringLiteral("TransmitAudDestinationIp")) +
            n,
        c);
    const QString source =
        text((receive ? QStringLiteral("ReceiveAudSourceIp") : QStringLiteral("TransmitAudIp")) + n, c);
    return flowHead("audio", port, destination, source, payload) +
           QStringLiteral("a=rtpmap:%1 L24/48000/%2\n").arg(payload).arg(count) +
           QStringLiteral("a=ptime:%1\n").arg(ptimeText(ptime)) + clock +
           (receive ? QStringLiteral("a=recvonly\n") : QStringLiteral("a=sendonly\n"));
  };
  // A single flow carries the full channel count in one receive and send pair, under the keys
  // without a number.
  if (m_singleFlow->isChecked()) {
    const QString count = QString::number(channels);
    // The box while the audio flow is on show (it shows the flow's packet time), else the
    // stored value: the box holds the store's value only after the audio flow was shown.
    auto packetTime = [&](const char* key, int side) {
      const QString box = QString::number(m_packetTimeBox[side]->currentData().toUInt());
      if (isAudio()) return box;
      const QString stored = number(QLatin1String(key), c);
      bool ok = false;
      // toUInt gives 0 for text that is no number, so an empty, unreadable or zero value falls
      // back to the box. A stored "125" is kept and ends up as ptime 0.125.
      return stored.trimmed().toUInt(&ok) != 0 && ok ? stored : box;
    };
    return block(QString(), 96, count, packetTime("ReceiveAudPacketLength", kReceive)) +
           block(QString(), 97, count, packetTime("TransmitAudPacketLength", kTransmit));
  }
  QString sdp;
  // Otherwise each channel has its own pair of mono flows under keys numbered from 1. Two channels
  // give four blocks: receive 1, send 1, receive 2, send 2.
  for (unsigned k = 1; k <= channels; ++k) {
    const QString n = QString::number(k);
    sdp += block(n, 96, QStringLiteral("1"), number(QStringLiteral("ReceiveAudPacketLength") + n, c));
    sdp += block(n, 97, QStringLiteral("1"), number(QStringLiteral("TransmitAudPacketLength") + n, c));
  }
  return sdp;
}

// Ancillary data also goes out under "m=video". What tells it from picture flows is smpte291 in
// the rtpmap line, by which loadSdp recognises it again.
QString QIPVideoConfig::ancSdp(int c, bool whole) const {
  const QString clock = clockSdp();
  return flowHead("video", number(QStringLiteral("ReceiveAncDestinationPort"), c),
                  text("ReceiveAncDestinationIp", c), text("ReceiveAncSourceIp", c), 98) +
         QStringLiteral("a=rtpmap:98 smpte291/90000\n") + clock + QStringLiteral("a=recvonly\n") +
         flowHead("video", number(QStringLiteral("TransmitAncRemotePort"), c),
                  text("TransmitAncDestinationIp", c), text("TransmitAncIp", c), 99) +
         QStringLiteral("a=rtpmap:99 smpte291/90000\n") + clock +
         (whole ? QStringLiteral("a=sendonly\n") : QStringLiteral("a=sendonly"));
}

// Covers channel 0 alone, whichever channel the dialog shows. The parts are joined as they are, so
// each has to end with a newline; passing true sees to that for video and ancillary.
QString QIPVideoConfig::configurationSdp() const {
  return sessionSdp(0) + videoSdp(0, true) + audioSdp(0) + ancSdp(0, true);
}

// The session head and the one flow on show, for the channel chosen in the dialog.
QString QIPVideoConfig::elementSdp() const {
  const int c = channel();
  QString sdp = sessionSdp(c);
  if (isVideo()) return sdp + videoSdp(c, false);
  if (isAudio()) return sdp + audioSdp(c);
  return sdp + ancSdp(c, false);
}

void QIPVideoConfig::saveElement() {
  const QString path = QDir::toNativeSeparators(
      orlivex::dialogs::getSaveFileName(nullptr, tr("Save Current Element"), QString(),
                                        tr("Session File(*.sdp);; Text File (*.txt);; All files (*.*)")));
  const QString sdp = elementSdp();
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  writeFile(path, sdp.toLocal8Bit());
}

// ---------------------------------------------------------------------------------------
// SDP reader

void QIPVideoConfig::loadSdp(long long handle) {
  // load() passes its open file as an integer and closes it afterwards, so it must not be closed
  // here. The first line has already been read there.
  YMHANDLE file = reinterpret_cast<YMHANDLE>(static_cast<intptr_t>(handle));
  const int c = channel();
  // Stands for the lines before the first "m=" line; closeSection stores what they give under the
  // video keys.
  QString kind = QStringLiteral("all");
  QString destination, source, port;
  bool receive = false, send = false;

  // Returns whether the value was stored, which decides about the tick. Values of fewer than two
  // characters are refused, which covers fields not found and a port of "0"; so are locked names.
  auto store = [&](const QString& name, const QString& value, bool isText) {
    if (value.size() < 2 || m_locks.value(name, false)) return false;
    setCfgValue(name.toLatin1().constData(), value, isText, c);
    return true;
  };
  // Ticks a receive use box of the video flow and keeps the tick in the stored flag word
  // (signals blocked: a handler would apply the dialog's old values over the new ones).
  auto tick = [&](int field, unsigned bit) {
    QSignalBlocker blocker(m_use[kReceive][field]);
    m_use[kReceive][field]->setChecked(true);
    // The bit is added to the stored word, so earlier ticks stay: from 0, the bits 8, 4 and 2 add
    // up to 14.
    const unsigned flags = cfgValue("ReceiveFlags", false, c).toUInt() | bit;
    setCfgValue("ReceiveFlags", QString::number(flags), false, c);
  };
  // Stores what treat() has gathered since the last "m=" line and empties the fields for the next
  // section. It must run before the next "m=" line is treated, as that line overwrites kind, port
  // and direction.
  auto closeSection = [&]() {
    // A section without a direction line counts as both, as SDP has it, so its values go to the
    // receive and the transmit keys.
    if (!receive && !send) receive = send = true;
    struct Keys {
      const char *rxDestination, *rxSource, *rxPort, *txDestination, *txSource, *txPort;
    };
    static const Keys kVideo = {"ReceiveDestinationIp",  "ReceiveSourceIp", "ReceiveDestinationPort",
                                "TransmitDestinationIp", "TransmitIp",      "TransmitRemotePort"};
    static const Keys kAudio = {"ReceiveAudDestinationIp",  "ReceiveAudSourceIp", "ReceiveAudDestinationPort",
                                "TransmitAudDestinationIp", "TransmitAudIp",      "TransmitAudRemotePort"};
    static const Keys kAnc = {"ReceiveAncDestinationIp",  "ReceiveAncSourceIp", "ReceiveAncDestinationPort",
                              "TransmitAncDestinationIp", "TransmitAncIp",      "TransmitAncRemotePort"};
    // Stays null for other media kinds, whose values are then dropped.
    const Keys* keys = nullptr;
    if (kind == QLatin1String("video") || kind == QLatin1String("all"))
      keys = &kVideo;
    else if (kind == QLatin1String("audio"))
      keys = &kAudio;
    else if (kind == QLatin1String("text") || kind == QLatin1String("data"))
      keys = &kAnc;
    if (keys) {
      const bool video = keys == &kVideo;
      auto storeSide = [&](const char* d, const char* s, const char* p) {
        if (store(QLatin1String(d), destination, true) && video) tick(kDestinationAddress, 8);
        if (store(QLatin1String(s), source, true) && video) tick(kSourceAddress, 4);
        if (store(QLatin1String(p), port, false) && video) tick(kDestinationPort, 2);
      };
      if (receive) storeSide(keys->rxDestination, keys->rxSource, keys->rxPort);
      if (send) storeSide(keys->txDestination, keys->txSource, keys->txPort);
    }
    // Without this a section lacking an address would store the one of the section before it.
    destination.clear();
    source.clear();
    port.clear();
  };
  // Gathers the values of one line for closeSection; of the lines it knows, just the origin line
  // writes to the store at once.
  auto treat = [&](const QString& line) {
    if (line.isEmpty()) return;
    const QStringList tokens = line.split(QLatin1Char(' '));
    const QString& first = tokens.at(0);
    switch (line.at(0).toLatin1()) {
      case 'a': {
        const QString rest = first.mid(2);
        if (rest == QLatin1String("source-filter:")) {
          if (tokens.size() > 4 && validIpv4(tokens.at(4))) destination = tokens.at(4);
          if (tokens.size() > 5 && validIpv4(tokens.at(5))) source = tokens.at(5);
        } else if (rest == QLatin1String("recvonly")) {
          receive = true;
        } else if (rest == QLatin1String("sendonly")) {
          send = true;
        } else if (rest == QLatin1String("sendrecv")) {
          receive = send = true;
        } else if (rest.contains(QLatin1String("rtpmap"))) {
          // An ancillary flow has come in as "video"; its encoding name moves it to the ancillary
          // keys before the section is closed.
          for (const QString& t : tokens)
            if (t.contains(QLatin1String("smpte291"))) kind = QStringLiteral("data");
        }
        break;
      }
      case 'c': {
        // Cuts off a multicast suffix such as "/64". This line and source-filter set the same
        // destination, so the later of the two in a section wins.
        const QString address = tokens.last().section(QLatin1Char('/'), 0, 0);
        if (validIpv4(address)) destination = address;
        break;
      }
      case 'm':
        // "m=audio 5004 RTP/AVP 96" gives the kind "audio" and the port "5004".
        kind = first.mid(2);
        port = tokens.size() > 1 ? tokens.at(1) : QString();
        receive = send = false;
        break;
      case 'o': {
        const QString origin = tokens.last();
        if (!validIpv4(origin)) break;
        // The origin stands for the whole session, so it goes to the receive and transmit
        // interfaces of video, audio and ancillary alike.
        for (const char* name : kInterfaceNames)
          if (!m_locks.value(QLatin1String(name), false)) setCfgValue(name, origin, true, c);
        break;
      }
      default:
        break;
    }
  };

  QString line;
  // This is the second line of the file. If there is none, line stays empty, treat() ignores it
  // and closeSection finds nothing to store.
  readLine(file, &line);
  for (;;) {
    treat(line);
    QString next;
    const bool more = readLine(file, &next);
    // Reading one line ahead shows where a section ends: before the next "m=" line or at the end
    // of the file, so the last section is stored too.
    if (!more || next.startsWith(QLatin1Char('m'))) closeSection();
    if (!more) return;
    line = next;
  }
}

// ---------------------------------------------------------------------------------------
// IP configuration file

void QIPVideoConfig::load() {
  const QString path = QDir::toNativeSeparators(
      orlivex::dialogs::getOpenFileName(nullptr, tr("Ini File"), QString(), fileFilter()));
  const QByteArray utf8 = path.toUtf8();
  // A cancelled dialog or a missing file leaves store and dialog as they are.
  if (path.isEmpty() || !ymOSFileExists(utf8.constData())) return;
  YMHANDLE file = ymOSCreateFile(utf8.constData(), kRead, kShareRead, nullptr, kOpenExisting, kNormalFile);
  if (file == YM_INVALID_HANDLE) return;

  QString line;
  if (readLine(file, &line)) {
    // The first line decides the format, and the suffix counts only when the header is absent: a
    // file named .sdp that begins with the header is read as a configuration.
    if (line.left(kHeaderLength).compare(QLatin1String(kHeader), Qt::CaseInsensitive) != 0) {
      if (suffixOf(path) == QLatin1String("sdp"))
        loadSdp(static_cast<long long>(reinterpret_cast<intptr_t>(file)));
      else
        ErrOut("Not a valid config file");
    } else {
      bool haveSection = false;
      int firstSection = 0, section = 0;
      while (readLine(file, &line, true)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 1) {
          if (!line.contains(QLatin1String("[channel"), Qt::CaseInsensitive)) continue;
          // "[channel" has eight characters, so index 8 holds the digit: "[channel3]" gives 3.
          // Anything but a digit there counts as 0.
          const QChar digit = line.size() > 8 ? line.at(8) : QChar();
          const int number =
              (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) ? digit.unicode() - '0' : 0;
          if (!haveSection) {
            haveSection = true;
            firstSection = number;
          }
          // Sections are placed relative to the first one: a file that begins with channel 2 fills
          // channel 0 from it and channel 1 from channel 3. A number below the first would give a
          // negative channel, so reading ends there.
          if (number < firstSection) break;
          section = number;
          continue;
        }
        // Passes over the lines ahead of the first section, such as Name and Version.
        if (!haveSection) continue;
        // Keys match without regard to case but are stored in the spelling of the table; a key not
        // found there is ignored.
        for (const FileKey& key : kFileKeys) {
          if (parts.at(0).compare(QLatin1String(key.name), Qt::CaseInsensitive) != 0) continue;
          if (key.form == kInterfaceText && m_locks.value(QLatin1String(key.name), false)) break;
          setCfgValue(key.name, parts.at(1), key.form != kNumber, section - firstSection);
          break;
        }
      }
    }
  }
  // Reached from every branch after the file was opened, the SDP one included.
  ymOSCloseFile(file);
  // The values read went into the store, so the dialog has to load them from there. This also runs
  // after a file that was refused.
  loadData();
}

void QIPVideoConfig::save() {
  const QString path = QDir::toNativeSeparators(
      orlivex::dialogs::getSaveFileName(nullptr, tr("Ini File"), QString(), fileFilter()));
  if (path.isEmpty()) return;
  // The suffix typed decides, not the filter chosen in the dialog. An SDP file describes channel
  // 0; the configuration below holds a section for every entry of the channel box.
  if (suffixOf(path) == QLatin1String("sdp")) {
    writeFile(path, configurationSdp().toLocal8Bit());
    return;
  }
  // The first line must match kHeader or load() refuses the file. The lines after it come before
  // any section and are skipped on reading.
  QByteArray bytes =
      QByteArrayLiteral("[QuorvelIpConfig]\n;Network Config file\nName=Pellorin\nVersion=1.0\n\n");
  // Numbering starts at 0, the base from which load() counts, so the first sections return to the
  // channels they came from.
  for (int c = 0; c < m_channelBox->count(); ++c) {
    QString section = QStringLiteral("[channel%1]\n").arg(c);
    for (const FileKey& key : kFileKeys) {
      if (!key.written) continue;
      section +=
          QStringLiteral("%1=%2\n").arg(QLatin1String(key.name), cfgValue(key.name, key.form != kNumber, c));
    }
    // UTF-8 is what readLine tries first for this file. The added newline leaves an empty line
    // between sections, which load() skips.
    bytes += section.toUtf8() + '\n';
  }
  writeFile(path, bytes);
}
