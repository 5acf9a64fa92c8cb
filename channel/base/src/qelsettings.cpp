/*
 * Holds a channel's user-data records in memory and moves its time code, compression, MPEG and
 * picon settings between members and the configuration store. A user record travels in a MEDIACMD
 * whose cmdalt picks the slot on the way in and, when read back, carries the time the slot was
 * last set. The stored settings go through one pass whose direction is the write argument, using
 * m_configKey, so that key must be built before the call. User records are not part of that pass.
 */
#include "qelsettings.h"

#include <algorithm>

#include "timecode.h"

namespace {

constexpr uint32_t kVersionMajor = 7, kVersionMinor = 0, kVersionBuild = 674;

// Slot of a user-data record: its cmdalt names value ids 3000 to 3009.
bool userSlot(const MEDIACMD* cmd, uint32_t* slot) {
  if (!cmd) return false;
  *slot = cmd->cmdalt - CQELSettings::kUserDataFirstId;
  // The subtraction is unsigned, so an id of 2999 wraps to 4294967295 and fails the same test as
  // 3010.
  return *slot < CQELSettings::kUserDataSlots;
}

// Copies a slot's text into a record's data area, cut to what the record holds.
void putRecordText(MEDIACMD* cmd, const MEDIACMD& slot) {
  uint32_t room = mediaCmdDataSize(cmd);
  if (room == 0) return;
  size_t n = strnlen(reinterpret_cast<const char*>(slot.data), sizeof slot.data - 1);
  // Leaves one byte for the terminator: a data area of 16 bytes takes at most 15 characters.
  n = std::min<size_t>(n, room - 1);
  memcpy(cmd->data, slot.data, n);
  cmd->data[n] = 0;
}

}  // namespace

CQELSettings::CQELSettings() {
  for (MEDIACMD& slot : m_userData) {
    memset(&slot, 0, sizeof slot);
    // All ones marks a slot that was never set; getUserData hands this value back in cmdalt.
    slot.cmdalt = 0xFFFFFFFFu;
  }
}

CQELSettings::~CQELSettings() = default;

int CQELSettings::setUserData(MEDIACMD* cmd) {
  uint32_t n;
  if (!userSlot(cmd, &n)) return -1;
  MEDIACMD& slot = m_userData[n];
  slot.position = cmd->position;
  slot.start = cmd->start;
  slot.end = cmd->end;
  slot.videoMask = cmd->videoMask;
  slot.audioMask = cmd->audioMask;
  slot.infoMask = cmd->infoMask;
  // The text is read within the record only: at most its data area, 4111 characters.
  char text[sizeof slot.data];
  // A text that cannot be read is stored as empty; the other fields are still taken over.
  if (mediaCmdGetString(cmd, MEDIACMD_HEADER_SIZE, text, sizeof text) < 0) text[0] = '\0';
  // Clearing the whole area removes the rest of a longer earlier text and leaves the new one
  // terminated.
  memset(slot.data, 0, sizeof slot.data);
  memcpy(slot.data, text, strlen(text));
  slot.cmdalt = vsyncGetCurMs();
  return static_cast<int>(cmd->position);
}

int CQELSettings::getUserData(MEDIACMD* cmd) {
  uint32_t n;
  if (!userSlot(cmd, &n)) return -1;
  const MEDIACMD& slot = m_userData[n];
  cmd->position = slot.position;
  cmd->start = slot.start;
  cmd->end = slot.end;
  cmd->audioMask = slot.audioMask;
  cmd->videoMask = slot.videoMask;
  cmd->infoMask = slot.infoMask;
  putRecordText(cmd, slot);
  // Overwrites the id the caller passed in, so the same record needs its id set again before
  // another call.
  cmd->cmdalt = slot.cmdalt;
  return static_cast<int>(slot.position);
}

int CQELSettings::getQELVersion(char* text) {
  if (!text) return -1;
  // Writes "7.0.674", so the caller's buffer needs at least 8 bytes.
  sprintf(text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
  return 1;
}

int CQELSettings::getMEVersion(char* text) {
  if (!text) return -1;
  sprintf(text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
  return 1;
}

int CQELSettings::setApplicationID(uint32_t id) {
  m_applicationId = id;
  return static_cast<int>(id);
}

int CQELSettings::getApplicationID() { return static_cast<int>(m_applicationId); }

int CQELSettings::m_accessRegSettings(void*, int write) {
  const char* key = m_configKey;
  const int w = write ? 1 : 0;
  auto dword = [&](const char* name, uint32_t* v) { ymCFGValueDword(-1, key, name, v, w); };
  // A save skips these names, so changes to their members are not stored by this method.
  auto readOnly = [&](const char* name, uint32_t* v) {
    if (!w) ymCFGValueDword(-1, key, name, v, 0);
  };

  // Three pairs of names share the same two members. A save gives all three the same values, and
  // on reading the last pair read decides.
  dword("DefTC", &m_defaultTc);
  dword("DefUB", &m_userBits);
  dword("DefLtcTC", &m_defaultTc);
  dword("DefLtcUB", &m_userBits);
  dword("DefVitcTC", &m_defaultTc);
  dword("DefVitcUB", &m_userBits);
  dword("DefTCSource", &m_tcSource);
  dword("DefTCType", &m_tcType);
  dword("LastPosition", &m_currentPosition);
  // The limit depends on m_tcType, so "DefTCType" has to be accessed before this. A position
  // beyond it restarts at 0.
  if (m_currentPosition > tc2Maximum(m_tcType)) m_currentPosition = 0;
  readOnly("Compression", &m_compression);
  readOnly("Bits", &m_bits);
  readOnly("SignalFormat", &m_signalFormat);
  dword("DefCompRateSize", &m_compRateSize);
  readOnly("UseFieldDup", &m_useFieldDup);
  dword("UseFieldFlip", &m_useFieldFlip);
  dword("DefaultPiconFrame", &m_defaultPiconFrame);
  dword("DefaultPiconWidth", &m_defaultPiconWidth);
  dword("MpegGopSize", &m_mpegGopSize);
  dword("MpegIFactor", &m_mpegIFactor);
  dword("MpegBFactor", &m_mpegBFactor);
  dword("MpegPFactor", &m_mpegPFactor);
  dword("MpegRefPeriod", &m_mpegRefPeriod);
  dword("AllowMpegSettings", &m_mpegAllowSettings);
  dword("IFrameStart", &m_iFrameStart);
  dword("DefVTRType", &m_vtrType);
  dword("DefLocalMode", &m_localMode);
  dword("DefRecordInhibit", &m_recordInhibit);
  dword("DefClipMode", &m_clipMode);
  dword("VideoInlayTcType", &m_inlayTcType);
  // m_loadReg calls this after m_accessReg, so the delay read here replaces the one taken there.
  dword("RecordInsertDelay", &m_fileUpdateFrames);
  if (!w) ymCFGValueDword(-1, "QEL\\Config", "MaxIntChannels", &m_intChannelCount, 0);
  return 0;
}
