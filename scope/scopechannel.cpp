/*
 * Opens the hardware channel for the configured board and keeps the global channel numbers and
 * signal descriptions up to date. After openScopeChannel succeeds, the caller sends the
 * fresh-channel records and then calls readChannelInfo. That merges new figures into m_vvVid and
 * m_vvAud, so a missing figure does not wipe out the last known one. Two small helpers read text
 * out of a record and write a configuration value.
 */
#include "scopechannel.h"

#include <algorithm>
#include <cstring>

#include "hwcmd.h"
#include "drawrecords.h"
#include "sysutil.h"

uint32_t g_dwInfChan = 0;
QELVIDEO m_vvVid = {};
QELAUDIO m_vvAud = {};

namespace orlivex::scope {

OpenSpec openSpecFor(uint32_t board, const QString& networkAddress) {
  static const char* const kBackEnds[] = {"HwBoard", "AdobeTransmitter", "AvidHwSdk", "OpenFX", "Assimilate"};
  OpenSpec spec;
  if (board >= 13 && board <= 17) {
    spec.flags = 0x1700;
    spec.named = true;
    // The range test above keeps the index within the five names: board 13 takes the first, 17 the
    // last.
    spec.name = QByteArray("{F931CF52-0076-43c1-9359-DAB751AE0DD1}") + kBackEnds[board - 13];
  } else if (board == kBoardNetwork) {
    spec.flags = 0x1700;
    spec.named = true;
    spec.name = networkAddress.toUtf8();
  }
  return spec;
}

// Overwrites g_dChanInt without closing it, so a previous channel must be closed first. spec owns
// the name's bytes and has to outlive avOpen.
HWBHANDLE openScopeChannel() {
  const OpenSpec spec = openSpecFor(gdwBoard, gqstrNetworkAddress);
  ChannelWriteLock hold;
  g_dChanInt = avOpen(g_dwVidChan, g_dwAudChan, spec.flags, spec.named ? spec.name.constData() : nullptr, nullptr,
                      nullptr, nullptr);
  return g_dChanInt;
}

void sendFreshChannelRecords() {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.flags = 0x10100;
  r.cmdalt = kValVideoDelay;
  r.start = gdwFramesToDelayVideo;
  SetMode(&r);

  // Starting again from the default record keeps the delay in start from travelling with this
  // command.
  r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.flags = 0x10040;
  r.cmdalt = kValInputMonitor;
  r.position = 3;
  SetMode(&r);
}

void takeVideoInfo(const QELVIDEO& fresh, QELVIDEO& kept) {
  const QELVIDEO before = kept;
  kept = fresh;
  // Width and height are restored as a pair, so sizes of two signals never mix: 0 x 1080 after
  // 1920 x 1080 leaves 1920 x 1080. Rate and scale follow the same rule.
  if (fresh.bmi.biWidth == 0 || fresh.bmi.biHeight == 0) {
    kept.bmi.biWidth = before.bmi.biWidth;
    kept.bmi.biHeight = before.bmi.biHeight;
  }
  if (fresh.rate == 0 || fresh.scale == 0) {
    kept.rate = before.rate;
    kept.scale = before.scale;
  }
}

void takeAudioInfo(const QELAUDIO& fresh, QELAUDIO& kept) {
  const QELAUDIO before = kept;
  kept = fresh;
  if (fresh.wfx.nSamplesPerSec == 0) kept.wfx.nSamplesPerSec = before.wfx.nSamplesPerSec;
  if (fresh.wfx.nChannels == 0) kept.wfx.nChannels = before.wfx.nChannels;
}

bool readChannelInfo() {
  if (!g_dChanInt) return false;
  // Working on copies leaves the global channel numbers unchanged when the query fails.
  uint32_t video = g_dwVidChan, audio = g_dwAudChan, info = g_dwInfChan;
  if (avChannels(&g_dChanInt, &video, &audio, &info) != 0) return false;
  g_dwVidChan = video;
  g_dwAudChan = audio;
  g_dwInfChan = info;

  QELVIDEO videoInfo = {};
  if (avGetInfo(&g_dChanInt, g_dwVidChan, 1, &videoInfo) != 0) return false;
  takeVideoInfo(videoInfo, m_vvVid);

  QELAUDIO audioInfo = {};
  // Failing audio information is tolerated: m_vvAud keeps its values and the answer is still true.
  if (avGetInfo(&g_dChanInt, g_dwAudChan, 0, &audioInfo) == 0) takeAudioInfo(audioInfo, m_vvAud);
  return true;
}

QString recordText(const MEDIACMD& record) {
  const uint32_t room = std::min<uint32_t>(mediaCmdDataSize(&record), sizeof(record.data));
  const char* text = reinterpret_cast<const char*>(record.data);
  // The text need not be terminated: the length stops at the first zero byte or at the smaller of
  // the stated size and the data field.
  return QString::fromUtf8(text, static_cast<int>(strnlen(text, room)));
}

void writeAdvanced(const char* section, const char* name, uint32_t value) {
  const QByteArray key = QByteArray("QEL\\Advanced\\") + section;
  ymCFGValueDword(-1, key.constData(), name, &value, 1);
}

}  // namespace orlivex::scope
