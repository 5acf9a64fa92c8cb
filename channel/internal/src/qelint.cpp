// The exported entry points of the internal channel driver and its channel table.
#include "qelint.h"

#include <exception>

#include "mediaio.h"
#include "movload.h"
#include "qelcmc.h"

// A null slot means the channel is closed. intOpen fills a slot, intClose deletes the object and
// clears it, and channelOf hands the bare pointer to the other entry points, so it must not be
// kept across a close.
CMediaChannel* _pCMC[QELINT_CHANNELS] = {};
CMediaChannel* _pPreview = nullptr;

// All ones means the limit has not been read yet. intClose puts that value back, so the next
// intOpen reads the configured limit again.
uint32_t gdwMaxIntChannels = 0xFFFFFFFFu;
uint32_t gdwEnableLargeRW = 1;
uint32_t gdwMatchOutputToClip = 0;
uint32_t gdwEnableUpdateWhileRecord = 1;
uint32_t gdwEnableVBIVideoChannel = 0;
uint32_t gdwDebugType = 0;
uint32_t gdwDebugData = 0;
uint32_t gdwDebugHiDef = 0;
uint32_t gdwInstrumentInt = 0;
void* ext_hInstQEL = nullptr;
void* ext_pfnqelCmd = nullptr;
uint64_t exportCreationTime = 0;
uint64_t exportExitTime = 0;
uint64_t exportKernelTime = 0;
uint64_t exportUserTime = 0;
uint64_t llOldTime = 0;
uint64_t llOldUser = 0;
uint64_t llOldKernel = 0;
uint64_t llCpuUsage = 0;
uint32_t lvsyncms = 0;

namespace {

const char* const kConfigRoot = "QEL\\Config";
const char* const kAdvancedRoot = "QEL\\Advanced";

// Entry and exit trace lines of an entry point, the exit on every way out.
class Trace {
 public:
  explicit Trace(const char* name) : m_name(name), m_start(ymOSGetMs()) { DbgOut("\n\r[%s] %s() ", "Int", m_name); }
  ~Trace() { DbgOut("Done[%s] %s() %dms.\n\r", "Int", m_name, static_cast<int>(ymOSGetMs() - m_start)); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  const char* m_name;
  uint64_t m_start;
};

// Reads a switch; a missing one is written back with its current value when it has a
// default.
void readSwitch(const char* key, const char* name, uint32_t* word, bool writeDefault) {
  // The last argument selects the direction, 0 to read and 1 to write. A nonzero result of the
  // read counts as a missing value, and *word then still supplies the default that is written.
  if (ymCFGValueDword(-1, key, name, word, 0) != 0 && writeDefault) ymCFGValueDword(-1, key, name, word, 1);
}

// The channel a number names: 0 to 63 the table, 64 the preview channel.
CMediaChannel* channelOf(unsigned channel) {
  if (channel < QELINT_CHANNELS) return _pCMC[channel];
  if (channel == QELINT_PREVIEW_CHANNEL) return _pPreview;
  return nullptr;
}

bool fullyOpen(CMediaChannel* c) { return c->m_cmdReady.load() && c->m_open != 0; }

// Results: 1 when the number names no channel, -1 when the channel is not fully open, -2 when the
// call threw, otherwise whatever the call returned. On -1 the position is marked as not given, so
// the caller cannot take an old one for the current position.
template <typename Call>
int forward(unsigned channel, MEDIACMD* cmd, const char* failure, Call call) {
  CMediaChannel* c = channelOf(channel);
  if (!c) return 1;
  if (!fullyOpen(c)) {
    if (cmd) cmd->position = MEDIACMD_NOT_GIVEN;
    return -1;
  }
  if (cmd && cmd->channel == -1) cmd->channel = static_cast<int32_t>(channel);
  try {
    return call(c, cmd);
  } catch (...) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(qelI): %s\n\r", failure);
    return -2;
  }
}

}  // namespace

int intInit(void) {
  Trace t("Init");
  qtEnter(0);
  return 0;
}

int intStart(void) {
  Trace t("Start");
  return 0;
}

int intConfigure(void) {
  Trace t("Configure");
  return 0;
}

int intQuit(void) {
  Trace t("Quit");
  // Channels go before mfCloseAll because their workers read from media files. Each open channel
  // costs at least 198 ms here, the two sleeps in intClose.
  for (unsigned i = 0; i < QELINT_CHANNELS; ++i) {
    if (_pCMC[i]) intClose(i);
    _pCMC[i] = nullptr;
  }
  mfCloseAll();
  qtLeave(0);
  return 0;
}

// Success returns the channel number, so 0 is a good result for channel 0 and only -1 means
// failure. Opening an open channel changes nothing and returns its number.
int intOpen(unsigned channel) {
  Trace t("Open");
  if (gdwMaxIntChannels == 0xFFFFFFFFu) {
    // A failed read, a zero or the "not read" mark all become a limit of 1, which is also stored.
    // Channel 0 then opens and channel 1 is refused.
    if (ymCFGValueDword(-1, kConfigRoot, "MaxIntChannels", &gdwMaxIntChannels, 0) != 0 || gdwMaxIntChannels == 0 ||
        gdwMaxIntChannels == 0xFFFFFFFFu) {
      gdwMaxIntChannels = 1;
      ymCFGValueDword(-1, kConfigRoot, "MaxIntChannels", &gdwMaxIntChannels, 1);
    }
  }
  // Both limits are needed: with 100 configured, channel 70 passes the first test but has no slot
  // in the table of 64.
  if (channel >= gdwMaxIntChannels || channel >= QELINT_CHANNELS) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(qelI): %s\n\r", "Maximum internal channels reached");
    return -1;
  }
  if (_pCMC[channel]) return static_cast<int>(channel);

  // The switches are shared by all channels, so opening one more channel can change them for those
  // already open.
  readSwitch(kConfigRoot, "EnableVBIVideoChannel", &gdwEnableVBIVideoChannel, false);
  readSwitch(kAdvancedRoot, "DebugType", &gdwDebugType, false);
  readSwitch(kAdvancedRoot, "DebugData", &gdwDebugData, false);
  readSwitch(kAdvancedRoot, "EnableLargeRW", &gdwEnableLargeRW, true);
  readSwitch(kAdvancedRoot, "MatchOutputToClip", &gdwMatchOutputToClip, true);
  readSwitch(kAdvancedRoot, "EnableUpdateWhileRecord", &gdwEnableUpdateWhileRecord, true);
  readSwitch(kAdvancedRoot, "DebugHiDef", &gdwDebugHiDef, false);

  CMediaChannel* c = new CMediaChannel;
  // The slot is filled before Open runs, so the channel can already be found by number; forward
  // turns commands away until fullyOpen holds. A failed Open must empty the slot again.
  _pCMC[channel] = c;
  if (c->Open(channel) != 0) {
    c->Close();
    delete c;
    _pCMC[channel] = nullptr;
    return -1;
  }
  return static_cast<int>(channel);
}

int intClose(unsigned channel) {
  Trace t("Close");
  ymCFGValueDword(-1, kAdvancedRoot, "EnableLargeRW", &gdwEnableLargeRW, 1);
  ymCFGValueDword(-1, kAdvancedRoot, "MatchOutputToClip", &gdwMatchOutputToClip, 1);
  CMediaChannel* c = channelOf(channel);
  if (!c) return 1;

  MEDIACMD cmd;
  // Stop and then abort go straight to AddCmd, so a channel that is not fully open gets them too.
  // The sleeps leave the worker time to act on each before the object goes away.
  mediaCmdInit(&cmd, ctStop);
  c->AddCmd(&cmd);
  ymOSSleep(99);
  mediaCmdInit(&cmd, ctAbort);
  c->AddCmd(&cmd);
  ymOSSleep(99);
  try {
    c->Close();
    delete c;
  } catch (...) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(qelI): %s\n\r", "Exception closed internal AV channel");
  }
  // Reached after an exception as well, so the number can be opened again.
  if (channel == QELINT_PREVIEW_CHANNEL)
    _pPreview = nullptr;
  else
    _pCMC[channel] = nullptr;
  gdwMaxIntChannels = 0xFFFFFFFFu;
  return 0;
}

int intCmd(unsigned channel, MEDIACMD* cmd) {
  return forward(channel, cmd, "Add Exception", [](CMediaChannel* c, MEDIACMD* m) { return c->AddCmd(m); });
}

int intSetState(unsigned channel, MEDIACMD* cmd) {
  return forward(channel, cmd, "SetState Exception", [](CMediaChannel* c, MEDIACMD* m) { return c->SetState(m); });
}

int intGetCurrentChannels(unsigned channel, int* video, int* audio, int* info) {
  CMediaChannel* c = channelOf(channel);
  if (!c) return 1;
  if (video) *video = static_cast<int>(c->m_videoMask);
  if (audio) *audio = static_cast<int>(c->m_audioMask);
  if (info) *info = static_cast<int>(c->m_infoMask);
  return 0;
}

int intGetGlobalChannels(void) { return 0; }
int intSetChannels(void) { return 0; }

int intPreviewOpen(unsigned long handle, unsigned flags, char* path) {
  Trace t("PreviewOpen");
  // The object stays after a failed PreviewOpen and serves the next call; intPreviewClose deletes
  // it.
  if (!_pPreview) _pPreview = new CMediaChannel;
  return _pPreview->PreviewOpen(handle, flags, path);
}

int intPreviewCmd(MEDIACMD* cmd) {
  // A missing preview channel gives -1 here, while intCmd gives 1 for a missing channel.
  if (!_pPreview) return -1;
  return _pPreview->AddCmd(cmd);
}

int intPreviewClose(void) {
  Trace t("PreviewClose");
  if (_pPreview) {
    _pPreview->PreviewClose();
    delete _pPreview;
    _pPreview = nullptr;
  }
  return 0;
}
