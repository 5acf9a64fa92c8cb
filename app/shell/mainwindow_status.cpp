// The main window's status poll, input-format watch and window title.
#include <QCoreApplication>
#include <QFileInfo>

#include "hwcmd.h"
#include "mainwindow.h"
#include "qelutil_signal.h"
#include "scopechannel.h"
#include "signalgeometry.h"
#include "statusview.h"
#include "ymeventlog.h"

namespace {

using orlivex::scope::recordText;

const char kBuild[] = "674";
const uint32_t kNone = 0xFFFFFFFFu;

enum : uint32_t {
  kValInputFormat = 417,
  kValSystemFormat = 900,
  kValFormatWord = 722,
  kValActiveRegion = 64008,
};

enum : int {
  kEventSignalChanged = 12,
  kEventInputMissing = 14,
};

QString hex(uint32_t value) { return QString::number(value, 16).toUpper(); }

// The name of a signal format as the hardware layer gives it; "No Input Signal" without
// one.
QString formatName(uint32_t valueId) {
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, valueId);
  SetMode(&r);
  if (r.position == kNone) return QCoreApplication::translate("MainWindow", "No Input Signal");
  return recordText(r);
}

struct Reference {
  uint32_t source;
  const char* name;
};
const Reference kReferences[] = {
    {1, QT_TRANSLATE_NOOP("MainWindow", "NONE")},  {2, QT_TRANSLATE_NOOP("MainWindow", "EXT")},
    {4, QT_TRANSLATE_NOOP("MainWindow", "IN")},    {8, QT_TRANSLATE_NOOP("MainWindow", "CVBS")},
    {16, QT_TRANSLATE_NOOP("MainWindow", "SVID")}, {32, QT_TRANSLATE_NOOP("MainWindow", "Y")},
    {64, QT_TRANSLATE_NOOP("MainWindow", "SDI")},  {128, QT_TRANSLATE_NOOP("MainWindow", "HDMI")},
    {256, QT_TRANSLATE_NOOP("MainWindow", "PTP")}, {512, QT_TRANSLATE_NOOP("MainWindow", "PCR")},
};

QString referenceName(uint32_t source) {
  for (const Reference& r : kReferences)
    if (r.source == source) return QCoreApplication::translate("MainWindow", r.name);
  return QCoreApplication::translate("MainWindow", "???");
}

// The caption services of the start field's bits: "608 CC " with the 608 channels, then
// "708 CC".
QString captionChannels(uint32_t bits) {
  QString text;
  if (bits & 0xF) text += QCoreApplication::translate("MainWindow", "608 CC ");
  for (int channel = 0; channel < 4; ++channel)
    if (bits & (1u << channel)) text += QString::number(channel + 1) + QLatin1Char(' ');
  if (bits & 0x1000) text += QCoreApplication::translate("MainWindow", "708 CC");
  return text;
}

// SetValue then GetValue of the active region on one record; the reply in the record.
MEDIACMD activeRegionReply() {
  MEDIACMD r = valueRecord(ctSetValue, 0x10000, kValActiveRegion);
  SetMode(&r);
  r.command = ctGetValue;
  r.flags = 0x10000;
  SetMode(&r);
  return r;
}

// After a format switch: the layer's region back to the whole picture, and the program's
// region the whole picture of the new format. The reply may still describe the last frame
// of the old format, so the format's own size counts when it is known.
void followRegion(int format) {
  const MEDIACMD r = activeRegionReply();
  int width = static_cast<int>(r.audioMask), height = static_cast<int>(r.end);
  if (const VIDSIGNALFORMAT* f = format != -1 ? vidSignalFormatInfo(static_cast<uint32_t>(format)) : nullptr) {
    width = static_cast<int>(f->width);
    height = static_cast<int>(f->height);
  }
  // The reply's right and bottom are exclusive; the region's corners are not.
  setActiveRegion(0, width - 1, vidSignalMinOffset(), height + vidSignalMinOffset() - 1);
}

void logInputMissing() {
  if (ymEventLog_GetLastEventCode() == kEventInputMissing) return;
  ymEventLog_Event(kEventInputMissing, 13, "VideoInput", "Video input missing", "Unable to detect a valid video input",
                   "n/a");
}

}  // namespace

QString MainWindow::appname() const {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
}

QString MainWindow::signalDesc() const { return formatName(kValInputFormat); }

QString MainWindow::systemDesc() const { return formatName(kValSystemFormat); }

QString MainWindow::appDesc() const { return tr("Quorvel Systems (quorvel.example)"); }

void MainWindow::LogSignalChange(unsigned from, unsigned to) {
  if (ymEventLog_GetLastEventCode() == kEventSignalChanged) return;
  char fromName[21];
  char toName[21];
  vidSignalFormatToStr20(from, fromName, sizeof(fromName));
  vidSignalFormatToStr20(to, toName, sizeof(toName));
  const std::string text = std::string("Signal format has changed from ") + fromName + " to " + toName;
  ymEventLog_Event(kEventSignalChanged, 12, "SignalChanged", "Video signal has changed", text.c_str(), "n/a");
}

void MainWindow::resetFreezeAndLineSel() {
  if (m_audioMeters) m_audioMeters->resetFreezeAndLineSel();
}

void MainWindow::updateFrameInfo(const FRAME_INFO& info) {
  if (m_statusView) m_statusView->setFrameInfo(info);
}

void MainWindow::onFrameSize(long, long) {}

void MainWindow::onUpdateFrame() {
  if (!ChannelIsOpen() || !m_statusView) return;
  QStatusView* status = m_statusView;
  const QString na = tr("N/A");
  // One record for all queries: a field a reply leaves alone keeps the previous reply.
  MEDIACMD r = g_defaultMediaCmd;
  auto query = [&r](uint32_t valueId) {
    r.command = ctGetValue;
    r.flags = 0x10000;
    r.cmdalt = valueId;
    SetMode(&r);
  };

  query(1037);
  status->setTimecode(QStatusView::Ltc, r.position != kNone, r.end, r.position, r.start);
  query(1038);
  status->setTimecode(QStatusView::Vitc, r.position != kNone, r.end, r.position, r.start);

  // RP188 and RP215: LTC in the position fields, VITC in the three masks.
  query(1039);
  const QString ltc = status->setTimecode(QStatusView::RP188Ltc, r.position != kNone, r.end, r.position, r.start);
  const QString vitc =
      status->setTimecode(QStatusView::RP188Vitc, r.videoMask != kNone, r.infoMask, r.videoMask, r.audioMask);
  if (m_scopeView) {
    m_scopeView->setRP188LtcFrame(ltc);
    m_scopeView->setRP188VitcFrame(vitc);
  }

  query(1040);
  status->setTimecode(QStatusView::RP215Ltc, r.position != kNone, r.end, r.position, r.start);
  status->setTimecode(QStatusView::RP215Vitc, r.videoMask != kNone, r.infoMask, r.videoMask, r.audioMask);
  status->setRP215KEY(r.speed ? QString::number(r.speed) : na);

  query(1041);
  status->setRP215INK(r.speed ? QString::number(r.speed) : na);

  query(1046);
  const bool captions = r.position == 1;
  status->setCCType(captions ? tr("CC Detected") : na);
  if (r.start != 0 && r.start != kNone)
    status->setCCChan(captionChannels(r.start));
  else
    status->setCCChan(captions ? tr("<unknown>") : na);

  query(1045);
  const bool afd = r.position != 0;
  if (afd) {
    status->setStatLabel(tr("AFD:"), 0);
    status->setStat(hex(r.end), 0, 0);
    status->setStat(hex(r.start), 0, 1);
  }

  query(1049);
  const bool vpid = r.position != kNone;
  if (vpid) {
    const int row = afd ? 1 : 0;
    status->setStatLabel(tr("VPID:"), row);
    status->setStat(hex(r.start), row, 0);
    if (r.flags & 0x2000) status->setStatToolTip(recordText(r), row, 0);
    status->setStat(hex(r.end), row, 1);
  }
  if (afd && vpid) return;

  query(611);
  const int row = (afd || vpid) ? 1 : 0;
  status->setStatLabel(tr("REF:"), row);
  status->setStat(referenceName(r.start), row, 0);
  if (r.position != kNone) status->setStat(recordText(r), row, 1);
}

void MainWindow::onCheckSignal() {
  const QString title = tr("%1 -  Current Input: %2   System Setup: %3     %4 Build %5")
                            .arg(appname(), signalDesc(), systemDesc(), appDesc(), QLatin1String(kBuild));
  const int input = valuePosition(kValInputFormat, 0x10540);
  const int system = valuePosition(kValSystemFormat, 0x10540);
  const int word722 = valuePosition(kValFormatWord, 0x10540);

  bool logged = false;
  // An announced switch always gets its switch tick, also when the input came back.
  if (input == system && system == m_lastSignalFormat && !m_formatSwitching) {
    if (windowTitle() != title) setWindowTitle(title);
    return;
  }

  if (!m_formatSwitching) {
    if (m_autoFollowInput == 1) {
      setWindowTitle(title);
      if (m_followCountdown == 0) {
        if (valuePosition(kValInputFormat, 0x10540) != valuePosition(kValSystemFormat, 0x10540))
          m_followCountdown = 5;
        // A switch the view began and nothing ended: end it with the current format.
        if (m_scopeView && m_scopeView->isSignalFormatSwitching()) {
          m_scopeView->updateFrameSize();
          if (initVidSignalLineOffset()) m_scopeView->updateVidSignalLineStart();
          emit signalFormatSwitched();
          const MEDIACMD r = activeRegionReply();
          setActiveRegion(static_cast<int>(r.videoMask), static_cast<int>(r.audioMask) - 1,
                          static_cast<int>(r.start), static_cast<int>(r.end) - 1);
        } else if (system != m_lastSignalFormat && system != -1 && m_lastSignalFormat != -1 &&
                   input == system && m_scopeView) {
          // A format switched in Setup (or by a preset) that the input already has: the
          // region the tiles draw must be the new picture's, not the old one's.
          m_scopeView->updateFrameSize();
          if (initVidSignalLineOffset()) m_scopeView->updateVidSignalLineStart();
          followRegion(system);
        }
      } else if (--m_followCountdown == 0) {
        setWindowTitle(tr("New input detected, changing format to match %1").arg(signalDesc()));
        m_formatSwitching = true;
        emit signalFormatSwitching();
      }
    } else {
      if (system != m_lastSignalFormat && m_scopeView) {
        m_scopeView->reinitializeChannel();
        m_scopeView->updateFrameSize();
        if (initVidSignalLineOffset()) m_scopeView->updateVidSignalLineStart();
        emit signalFormatSwitched();
        followRegion(system);
      }
      setWindowTitle(title);
      m_lastValue722 = word722;
    }
  } else {
    if (m_lastSignalFormat != input) {
      if (input == -1) {
        // The input went away: the system keeps its format.
        logInputMissing();
      } else {
        LogSignalChange(static_cast<unsigned>(m_lastSignalFormat), static_cast<unsigned>(input));
        logged = true;
        MEDIACMD r = valueRecord(ctSetValue, 0x10040, kValSystemFormat);
        r.position = static_cast<uint32_t>(input);
        SetMode(&r);
        if (m_scopeView) {
          m_scopeView->reinitializeChannel();
          m_scopeView->updateFrameSize();
          if (initVidSignalLineOffset()) m_scopeView->updateVidSignalLineStart();
          emit signalFormatSwitched();
          m_lastValue722 = word722;
        }
        followRegion(input);
      }
    }
    // Nothing switched: the view must not stay in the switch it was told of.
    if (m_scopeView && m_scopeView->isSignalFormatSwitching()) emit signalFormatSwitched();
    setWindowTitle(title);
    m_formatSwitching = false;
  }
  // A format the user switched to (in Setup, by a preset) is a signal change as well: the
  // event log names it.
  if (!logged && system != m_lastSignalFormat && system != -1 && m_lastSignalFormat != -1)
    LogSignalChange(static_cast<unsigned>(m_lastSignalFormat), static_cast<unsigned>(system));
  m_lastSignalFormat = system;
}
