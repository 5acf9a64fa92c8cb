// CQELSettings: the settings object of a channel, the virtual base of every channel
// class. One virtual accessor per setting, query and action a value command can name
// (the rows of qelsettings_ops.inc), plus the values every channel stores the same way.
//
// In this class almost every accessor answers -1 (not supported); a channel overrides
// what it can do. Accessors answer 32-bit integers. Value commands are serialised by
// m_valueLock; otherwise a caller that changes a text member while another thread may
// read it serialises the two.
//
// Texts: a getter writes a whole member (up to kTextRoom bytes with its zero) into the
// caller's buffer. A setter reads at most the member's room from its argument; a text
// that does not fit answers -1 and leaves the member as it was.
#pragma once

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "mediacmd.h"
#include "syncwait.h"
#include "sysutil.h"

class YM_EXPORT CQELSettings {
 public:
  static constexpr size_t kTextRoom = 4096;  // every text member, zero included
  static constexpr uint32_t kUserDataSlots = 10;
  static constexpr uint32_t kUserDataFirstId = 3000;
  static constexpr size_t kExportEdlBytes = 8536;
  static constexpr size_t kInlayInfoBytes = 1428;
  static constexpr size_t kHttpFolderBytes = 4097;

  virtual ~CQELSettings();

 private:
  template <typename... T>
  static void qsUnused(const T&...) {}

 public:
#define QS_DECL_NS(name, params, args, target) \
  virtual int name params {                    \
    qsUnused args;                             \
    return -1;                                 \
  }
#define QS_DECL_ZERO(name, params, args, target) \
  virtual int name params {                      \
    qsUnused args;                               \
    return 0;                                    \
  }
#define QS_DECL_FWD(name, params, args, target) \
  virtual int name params { return target args; }
#define QS_DECL_OWN(name, params, args, target) virtual int name params;
#define QS_OP(kind, name, params, args, target) QS_DECL_##kind(name, params, args, target)
#include "qelsettings_ops.inc"
#undef QS_OP
#undef QS_DECL_NS
#undef QS_DECL_ZERO
#undef QS_DECL_FWD
#undef QS_DECL_OWN

  // Reads (write 0) or writes (write 1) the settings values of the channel under its
  // configuration key. The first argument is not used. Always 0.
  int m_accessRegSettings(void* unused, int write);

 protected:
  CQELSettings();
  CQELSettings(const CQELSettings&) = delete;
  CQELSettings& operator=(const CQELSettings&) = delete;

  // Copies a text of at most kTextRoom - 1 characters into a member; -1 (member
  // unchanged) for a null text or one that does not fit.
  static int setText(char (&member)[kTextRoom], const char* text) {
    if (!text) return -1;
    size_t n = strnlen(text, kTextRoom);
    if (n >= kTextRoom) return -1;
    memcpy(member, text, n + 1);
    return 0;
  }
  static int getText(const char (&member)[kTextRoom], char* buffer) {
    if (!buffer) return -1;
    size_t n = strnlen(member, kTextRoom - 1);
    memcpy(buffer, member, n);
    buffer[n] = '\0';
    return 0;
  }

 public:
  // Members, in order. Values are those the constructor sets.
  uint32_t m_valueCommand = ctGetValue;  // of the last record handed to ValueCmd
  uint32_t m_value = 0;
  uint32_t m_valueStart = 0;
  uint32_t m_valueEnd = 0;
  uint32_t m_exportProgress = 0;  // thousandths; 1000 when the export has ended
  uint32_t m_exportFrame = 0;
  uint32_t m_exportLength = 0xFFFFFFFFu;
  uint32_t m_exportTargetLength = 0;
  uint32_t m_exportStatus = 0;
  uint32_t m_exportThreshold[3] = {20, 5, 50};  // the second: pause between frames (ms)
  int32_t m_exportThreshold4 = 0;
  uint32_t m_exportFlag = 0;
  char m_exportDirectory[kTextRoom] = {};
  char m_exportFileName[kTextRoom] = {};
  char m_exportAudioSource[kTextRoom] = {};
  char m_exportEdlPath[kTextRoom] = {};
  char m_exportProfileName[kTextRoom] = {};
  uint32_t m_exportStop = 0;
  uint8_t m_exportEdl[kExportEdlBytes] = {};
  char m_recordDirectory[kTextRoom] = {};  // "Dir"; ends with "/" once configured
  uint32_t m_defaultTc = 0;                // "DefTC", "DefLtcTC", "DefVitcTC"
  uint32_t m_userBits = 0;                 // "DefUB", "DefLtcUB", "DefVitcUB"
  uint32_t m_tcSource = 4;                 // "DefTCSource"
  uint32_t m_tcType = 4;                   // "DefTCType"
  uint32_t m_currentPosition = 0;          // "LastPosition"
  uint32_t m_autoMode = 0;
  uint32_t m_ltcTcPreset = 0;
  uint32_t m_ltcUbPreset = 0;
  uint32_t m_vitcTcPreset = 0;
  uint32_t m_vitcUbPreset = 0;
  uint32_t m_signalFormat = 0;  // "SignalFormat"; low 9 bits the frame-rate code
  uint32_t m_compression = 0;   // "Compression"
  uint32_t m_bits = 8;          // "Bits"
  uint32_t m_compRateSize = 0;  // "DefCompRateSize"
  uint32_t m_mpegGopSize = 14;  // "MpegGopSize"
  uint32_t m_mpegIFactor = 4;
  uint32_t m_mpegBFactor = 2;
  uint32_t m_mpegPFactor = 2;
  uint32_t m_mpegRefPeriod = 1;
  uint32_t m_mpegAllowSettings = 0;  // "AllowMpegSettings"
  uint32_t m_useFieldDup = 1;        // "UseFieldDup"
  uint32_t m_useFieldFlip = 0;       // "UseFieldFlip"
  uint32_t m_iFrameStart = 0;        // "IFrameStart"
  uint32_t m_vtrType = 0;            // "DefVTRType"
  uint32_t m_localMode = 0;          // "DefLocalMode"
  uint32_t m_recordInhibit = 0;      // "DefRecordInhibit"
  uint32_t m_clipMode = 0;           // "DefClipMode"
  uint32_t m_channelChangeMs = 0;
  uint32_t m_defaultPiconFrame = 250;  // "DefaultPiconFrame"
  uint32_t m_defaultPiconWidth = 120;  // "DefaultPiconWidth"
  char* m_pHttpFolder = nullptr;       // kHttpFolderBytes from YMAlloc; "HTTPPath\HttpDirs"
  char m_configKey[kTextRoom] = {};    // "QEL\Internal<n>" or "QEL\InternalPreview"
  uint32_t m_delInhibit = 0;           // "InhibitDelete"
  uint32_t m_insInhibit = 0;           // "InhibitInsert"
  uint32_t m_allowBigTimeCode = 0;     // "AllowBigTimeCode" under "QEL\Config"
  MEDIACMD m_userData[kUserDataSlots];
  uint32_t m_applicationId = 0;
  uint32_t m_inlayEnable = 0;
  char m_inlayFile[kTextRoom] = {};
  uint32_t m_inlaySource[4] = {};  // left, top, right, bottom
  uint32_t m_inlayDest[4] = {};
  uint32_t m_inlayOffset = 0;
  uint32_t m_inlayTcType = 0xFFFFFFFFu;  // "VideoInlayTcType"
  uint8_t m_inlayInfo[kInlayInfoBytes] = {};
  uint32_t m_fileUpdateFrames = 0;  // "RecordInsertDelay"
  uint32_t m_intChannelCount = 0;   // "MaxIntChannels" under "QEL\Config"
  // Held through each value command, so accessors read the value members of their own
  // call; recursive, since a derived ValueCmd passes records on to this one.
  std::recursive_mutex m_valueLock;
};

// ---------------------------------------------------------------------------------------
// Bodies defined with the class, so that every library deriving a channel carries them.

inline int CQELSettings::getUb() { return static_cast<int>(m_userBits); }
inline int CQELSettings::setUb(uint32_t v) {
  m_userBits = v;
  return 0;
}
inline int CQELSettings::getTcSource(uint32_t* sources) {
  if (sources) *sources = 7;
  return static_cast<int>(m_tcSource);
}
inline int CQELSettings::setTcSource(uint32_t v) {
  m_tcSource = v;
  return 0;
}
inline int CQELSettings::getTcType(uint32_t*) { return static_cast<int>(m_tcType); }
inline int CQELSettings::setTcType(uint32_t v) {
  m_tcType = v;
  return 0;
}
inline int CQELSettings::getPreroll() { return 5; }
inline int CQELSettings::getPostroll() { return 5; }
inline int CQELSettings::getAutoMode() { return static_cast<int>(m_autoMode); }
inline int CQELSettings::setAutoMode(uint32_t v) {
  m_autoMode = v;
  return 0;
}
inline int CQELSettings::getLtcTcPreset() { return static_cast<int>(m_ltcTcPreset); }
inline int CQELSettings::setLtcTcPreset(uint32_t v) {
  m_ltcTcPreset = v;
  return 0;
}
inline int CQELSettings::getLtcUbPreset() { return static_cast<int>(m_ltcUbPreset); }
inline int CQELSettings::setLtcUbPreset(uint32_t v) {
  m_ltcUbPreset = v;
  return 0;
}
inline int CQELSettings::getVitcTcPreset() { return static_cast<int>(m_vitcTcPreset); }
inline int CQELSettings::setVitcTcPreset(uint32_t v) {
  m_vitcTcPreset = v;
  return 0;
}
inline int CQELSettings::getVitcUbPreset() { return static_cast<int>(m_vitcUbPreset); }
inline int CQELSettings::setVitcUbPreset(uint32_t v) {
  m_vitcUbPreset = v;
  return 0;
}
inline int CQELSettings::getFrameData(MEDIACMD* cmd) {
  if (cmd) cmd->position = cmd->end = 0;
  return -1;
}
inline int CQELSettings::getKeyCode(uint32_t* a, uint32_t* b) {
  if (a) *a = 0;
  if (b) *b = 0;
  return -1;
}
inline int CQELSettings::getInkCode(uint32_t* a, uint32_t* b) {
  if (a) *a = 0;
  if (b) *b = 0;
  return -1;
}
inline int CQELSettings::getDisableTimecode(uint32_t* out) {
  if (out) *out = 0;
  return 0;
}
inline int CQELSettings::getMetaData(uint32_t, uint32_t*, char* text) {
  if (text) text[0] = '\0';
  return -1;
}
inline int CQELSettings::getAudInSelect(uint32_t, uint32_t* out) {
  if (out) *out = 32;
  return 32;
}
inline int CQELSettings::getAudOutSelect(uint32_t, uint32_t* out) {
  if (out) *out = 32;
  return 32;
}
inline int CQELSettings::setChannelChangeMs(uint32_t v) {
  m_channelChangeMs = v;
  return 1;
}
inline int CQELSettings::getChannelChangeMs() { return static_cast<int>(m_channelChangeMs); }
inline int CQELSettings::setMpegAllowSettings(uint32_t, uint32_t v) {
  m_mpegAllowSettings = v;
  return 0;
}
inline int CQELSettings::getMpegAllowSettings(uint32_t, uint32_t*) { return static_cast<int>(m_mpegAllowSettings); }

namespace qelsettings_detail {
inline int notGivenPair(uint32_t* a, uint32_t* b) {
  if (a) *a = 0xFFFFFFFFu;
  if (b) *b = 0xFFFFFFFFu;
  return -1;
}
}  // namespace qelsettings_detail

inline int CQELSettings::getCompGOPSize(uint32_t* a, uint32_t* b) { return qelsettings_detail::notGivenPair(a, b); }
inline int CQELSettings::getCompIFactor(uint32_t* a, uint32_t* b) { return qelsettings_detail::notGivenPair(a, b); }
inline int CQELSettings::getCompBFactor(uint32_t* a, uint32_t* b) { return qelsettings_detail::notGivenPair(a, b); }
inline int CQELSettings::getCompPFactor(uint32_t* a, uint32_t* b) { return qelsettings_detail::notGivenPair(a, b); }
inline int CQELSettings::getCompRefPeriod(uint32_t* a, uint32_t* b) { return qelsettings_detail::notGivenPair(a, b); }
inline int CQELSettings::getSortMode(uint32_t* out) {
  if (out) *out = 0;
  return -1;
}
inline int CQELSettings::getDelInhibit() { return static_cast<int>(m_delInhibit); }
inline int CQELSettings::setDelInhibit(uint32_t v) {
  m_delInhibit = v == 1 ? 1 : 0;
  return 1;
}
inline int CQELSettings::getInsInhibit() { return static_cast<int>(m_insInhibit); }
inline int CQELSettings::setInsInhibit(uint32_t v) {
  m_insInhibit = v == 1 ? 1 : 0;
  return 1;
}
inline int CQELSettings::getSyncWaitMs() { return static_cast<int>(vsyncGetCurMs()); }
inline int CQELSettings::setErrorLog(uint32_t mode, uint32_t, uint32_t, char* name) { return ErrLogSetMode(mode, name); }
inline int CQELSettings::getErrorLogStartMs() { return static_cast<int>(ErrLogGetStartMs()); }
inline int CQELSettings::getErrorLogCurrentMs() { return static_cast<int>(ErrLogGetCurrentMs()); }
inline int CQELSettings::getErrorLogLastChange() { return static_cast<int>(ErrLogGetLastChange()); }
inline int CQELSettings::getErrorLogMessage(uint32_t index, uint32_t room, uint32_t* a, uint32_t* b, uint32_t* c,
                                            uint32_t* d, uint32_t* e, uint32_t* f, char* text) {
  return ErrLogGet(index, room, a, b, c, d, e, f, text);
}
inline int CQELSettings::setErrorLogMessage(uint32_t level, char* text) { return ErrLogPut(level, text); }
inline int CQELSettings::getSystemCpuUsage(uint32_t*, uint32_t* load, uint32_t*) {
  uint32_t v = GetCpuUsage();
  if (load) *load = v;
  return static_cast<int>(v);
}
inline int CQELSettings::getSystemMemoryUsage(uint32_t* a, uint32_t* b, uint32_t* c) {
  uint64_t figures[3] = {0, 0, 0};
  GetMemoryUsage(&figures[0], &figures[1], &figures[2]);
  uint32_t* outs[3] = {a, b, c};
  uint32_t second = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t v = static_cast<uint32_t>(figures[i]);
    if (figures[i] > 0xFFFFFFFFull) {
      v = 0xFFFFFFFFu;
      ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(gen): %s\n\r", "More then 4G memory returned, need MediaCmd 2 update");
    }
    if (outs[i]) *outs[i] = v;
    if (i == 1) second = v;
  }
  return static_cast<int>(second);
}
inline int CQELSettings::setAvailableChannels(uint32_t count) {
  m_intChannelCount = count;
  ymCFGValueDword(-1, "QEL\\Config", "MaxIntChannels", &m_intChannelCount, 1);
  for (uint32_t n = 1; n <= count; ++n) {
    char key[64];
    snprintf(key, sizeof key, "QEL\\Internal%u", n);
    uint32_t enabled = 0;
    if (ymCFGValueDword(-1, key, "Enabled", &enabled, 0) != 0 || enabled == 0) {
      enabled = 1;
      ymCFGValueDword(-1, key, "Enabled", &enabled, 1);
    }
  }
  ymCFGSave(-1, 0, 0);
  return static_cast<int>(count);
}
inline int CQELSettings::getAvailableChannels() {
  ymCFGValueDword(-1, "QEL\\Config", "MaxIntChannels", &m_intChannelCount, 0);
  return static_cast<int>(m_intChannelCount);
}
inline int CQELSettings::getClipModeSupported(uint32_t mode) { return mode == 0 || mode == 1 ? 1 : 0; }
inline int CQELSettings::getChanCapabilities() { return 0x3FFFFFFF; }
inline int CQELSettings::getCurrentMs(MEDIACMD*) { return static_cast<int>(vsyncGetCurMs()); }
inline int CQELSettings::setCurrentMs(MEDIACMD* cmd) {
  uint32_t now = vsyncGetCurMs();
  if (cmd) cmd->position = now;
  return static_cast<int>(now);
}
inline int CQELSettings::setInlayEnable(uint32_t v) {
  m_inlayEnable = v;
  return static_cast<int>(v);
}
inline int CQELSettings::getInlayEnable() { return static_cast<int>(m_inlayEnable); }
inline int CQELSettings::setInlayFile(char* text) { return setText(m_inlayFile, text) == 0 ? 1 : -1; }
inline int CQELSettings::getInlayFile(char* buffer) { return getText(m_inlayFile, buffer) == 0 ? 1 : -1; }

namespace qelsettings_detail {
// Stores left and right with their lowest bit cleared, then top and bottom.
inline void setArea(uint32_t (&area)[4], uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  area[0] = left & ~1u;
  area[1] = top;
  area[2] = (area[0] + width) & ~1u;
  area[3] = top + height;
}
// Answers left; writes top, width and height only into outs that hold a non-zero value.
inline int getArea(const uint32_t (&area)[4], uint32_t* top, uint32_t* width, uint32_t* height) {
  if (top && *top) *top = area[1];
  if (width && *width) *width = area[2] - area[0];
  if (height && *height) *height = area[3] - area[1];
  return static_cast<int>(area[0]);
}
}  // namespace qelsettings_detail

inline int CQELSettings::setInlaySourceArea(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  qelsettings_detail::setArea(m_inlaySource, left, top, width, height);
  return 1;
}
inline int CQELSettings::getInlaySourceArea(uint32_t* top, uint32_t* width, uint32_t* height) {
  return qelsettings_detail::getArea(m_inlaySource, top, width, height);
}
inline int CQELSettings::setInlayDestinationArea(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  qelsettings_detail::setArea(m_inlayDest, left, top, width, height);
  return 1;
}
inline int CQELSettings::getInlayDestinationArea(uint32_t* top, uint32_t* width, uint32_t* height) {
  return qelsettings_detail::getArea(m_inlayDest, top, width, height);
}
inline int CQELSettings::setInlayOffset(uint32_t v) {
  m_inlayOffset = v;
  return static_cast<int>(v);
}
inline int CQELSettings::getInlayOffset() { return static_cast<int>(m_inlayOffset); }
inline int CQELSettings::setInlayTcType(uint32_t v) {
  m_inlayTcType = v;
  return static_cast<int>(v);
}
inline int CQELSettings::getInlayTcType() { return static_cast<int>(m_inlayTcType); }
inline int CQELSettings::setExportDirectory(char* text) {
  if (!text || strnlen(text, kTextRoom) >= kTextRoom) return -1;
  ymOSMakeDir(text, 0777);
  return setText(m_exportDirectory, text);
}
inline int CQELSettings::getExportDirectory(char* buffer) { return getText(m_exportDirectory, buffer); }
inline int CQELSettings::setExportFileName(char* text) { return setText(m_exportFileName, text); }
inline int CQELSettings::setExportAudioSource(char* text) { return setText(m_exportAudioSource, text); }
inline int CQELSettings::getExportFileName(char* buffer) { return getText(m_exportFileName, buffer); }
inline int CQELSettings::setExportProfileName(char* text) { return setText(m_exportProfileName, text); }
inline int CQELSettings::getExportProfileName(char* buffer) { return getText(m_exportProfileName, buffer); }
inline int CQELSettings::setExportThreshold(uint32_t a, uint32_t b, uint32_t c, int d) {
  m_exportThreshold[0] = a;
  m_exportThreshold[1] = b;
  m_exportThreshold[2] = c;
  m_exportThreshold4 = d;
  return 0;
}
inline int CQELSettings::getExportThreshold(uint32_t* b, uint32_t* c, int* d) {
  if (b) *b = m_exportThreshold[1];
  if (c) *c = m_exportThreshold[2];
  if (d) *d = m_exportThreshold4;
  return static_cast<int>(m_exportThreshold[0]);
}
inline int CQELSettings::setFileUpdateFrames(uint32_t v) {
  m_fileUpdateFrames = v;
  return static_cast<int>(v);
}
inline int CQELSettings::getFileUpdateFrames() { return static_cast<int>(m_fileUpdateFrames); }
