// The settings accessors the channel answers from its own state: positions, user bits,
// channel and edit masks, the channel name, play/record flags and the clip queries.
#include <string.h>

#include "qelbase.h"

namespace {

// Most of these accessors read or store one member of the channel. Plain setters answer 0, and
// getters pass the unsigned value through a cast to int, so 0xFFFFFFFF comes back as -1 and a
// negative answer need not mean failure. The clip queries work differently: they hold a SpaceGuard
// while the caller's record goes to the clip or timecode space, and the space's result is mostly
// handed straight back. Changes are only marked here: a new name raises m_configChanged, and
// setClipInfo raises a space flag that SaveFile later checks.
int answer(uint32_t v) {
  return static_cast<int>(v);
}

// The end of a clip walk: no clip, no figures.
void clearWalkRecord(MEDIACMD* cmd) {
  cmd->flags = 0;
  cmd->position = 0;
  cmd->start = MEDIACMD_NOT_GIVEN;
  cmd->end = MEDIACMD_NOT_GIVEN;
  // A record may carry no data bytes, so the id is emptied only when there is room for it.
  if (mediaCmdDataSize(cmd) > 0) cmd->data[0] = 0;
}

bool idIsEightBlanks(const MEDIACMD* cmd) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(cmd, id);
  return strcmp(id, "        ") == 0;
}

}  // namespace

int CQELBase::getTc() {
  return answer(m_currentPosition);
}
int CQELBase::setTc(uint32_t v) {
  m_currentPosition = v;
  return 0;
}
int CQELBase::getUb() {
  return answer(m_ub);
}
int CQELBase::setUb(uint32_t v) {
  m_ub = v;
  return 0;
}
int CQELBase::getLtcUb() {
  return answer(m_ltcUb);
}
int CQELBase::setLtcUb(uint32_t v) {
  m_ltcUb = v;
  return 0;
}
int CQELBase::getVitcUb() {
  return answer(m_vitcUb);
}
int CQELBase::setVitcUb(uint32_t v) {
  m_vitcUb = v;
  return 0;
}

// The answer is the start itself; p, which may be null, receives the lower limit 0. getEnd pairs
// with this and reports MEDIACMD_NOT_GIVEN through p.
int CQELBase::getStart(uint32_t* p) {
  if (p) *p = 0;
  return answer(m_start);
}
int CQELBase::setStart(uint32_t v) {
  m_start = v;
  return 0;
}
int CQELBase::getEnd(uint32_t* p) {
  if (p) *p = MEDIACMD_NOT_GIVEN;
  return answer(m_end);
}
int CQELBase::setEnd(uint32_t v) {
  m_end = v;
  return 0;
}

int CQELBase::getIn() {
  return answer(m_in);
}
int CQELBase::setIn(uint32_t v) {
  // The old in point must be saved before it is overwritten. With m_in at 100, setIn(250) leaves
  // m_lastIn 100 and m_in 250; a second setIn(250) makes both 250. setOut follows the same order.
  m_lastIn = m_in;
  m_in = v;
  return 0;
}
int CQELBase::getLastIn() {
  return answer(m_lastIn);
}
int CQELBase::setLastIn(uint32_t v) {
  m_lastIn = v;
  return 0;
}
int CQELBase::getOut() {
  return answer(m_out);
}
int CQELBase::setOut(uint32_t v) {
  m_lastOut = m_out;
  m_out = v;
  return 0;
}
int CQELBase::getLastOut() {
  return answer(m_lastOut);
}
int CQELBase::setLastOut(uint32_t v) {
  m_lastOut = v;
  return 0;
}

int CQELBase::getEditOn() {
  return answer(static_cast<uint32_t>(m_editOn));
}
int CQELBase::setEditOn(uint32_t v) {
  m_editOn = v;
  return 0;
}
int CQELBase::getEditOff() {
  return answer(static_cast<uint32_t>(m_editOff));
}
int CQELBase::setEditOff(uint32_t v) {
  m_editOff = v;
  return 0;
}
int CQELBase::getPlayDelay() {
  return answer(static_cast<uint32_t>(m_playDelay));
}
int CQELBase::setPlayDelay(uint32_t v) {
  m_playDelay = v;
  return 0;
}

int CQELBase::getAudChan() {
  return answer(m_audioMask);
}
int CQELBase::setAudChan(uint32_t v) {
  m_audioMask = v;
  return 0;
}
int CQELBase::getVidChan() {
  return answer(m_videoMask);
}
int CQELBase::setVidChan(uint32_t v) {
  m_videoMask = v;
  return 0;
}
int CQELBase::getInfChan() {
  return answer(m_infoMask);
}
int CQELBase::setInfChan(uint32_t v) {
  m_infoMask = v;
  return 0;
}

// Select and edit name the same masks.
int CQELBase::getAudSelect(uint32_t* p) {
  return getAudEdit(p);
}
int CQELBase::setAudSelect(uint32_t v) {
  return setAudEdit(v);
}
int CQELBase::getVidSelect(uint32_t* p) {
  return getVidEdit(p);
}
int CQELBase::setVidSelect(uint32_t v) {
  return setVidEdit(v);
}
int CQELBase::getInfSelect(uint32_t* p) {
  return getInfEdit(p);
}
int CQELBase::setInfSelect(uint32_t v) {
  // Unlike setInfEdit, this stores a plain 1 or 0 rather than the masked bits: with m_infoMask 4,
  // a v of 6 gives 1 here but 4 there.
  m_infoEdit = (v != 0 && m_infoMask != 0) ? 1 : 0;
  return 0;
}

int CQELBase::getAudEdit(uint32_t* p) {
  // p receives the mask that limits the edit bits, the answer is the bits now selected.
  if (p) *p = m_audioMask;
  return answer(m_audioEdit);
}
int CQELBase::setAudEdit(uint32_t v) {
  // Bits outside the channel mask are dropped without an error: mask 3 and v 6 store 2. The mask
  // is applied only at this moment and setAudChan does not trim m_audioEdit again, so set the
  // channel mask first.
  m_audioEdit = v & m_audioMask;
  return 0;
}
int CQELBase::getVidEdit(uint32_t* p) {
  if (p) *p = m_videoMask;
  return answer(m_videoEdit);
}
int CQELBase::setVidEdit(uint32_t v) {
  m_videoEdit = v & m_videoMask;
  return 0;
}
int CQELBase::getInfEdit(uint32_t* p) {
  if (p) *p = m_infoMask;
  return answer(m_infoEdit);
}
int CQELBase::setInfEdit(uint32_t v) {
  m_infoEdit = v & m_infoMask;
  return 0;
}

int CQELBase::getEditMode(uint32_t*) {
  return -1;
}
int CQELBase::setEditMode(uint32_t) {
  return -1;
}

int CQELBase::getChannelsExist(uint32_t* video, uint32_t* audio, uint32_t* info) {
  // These are bit masks, not counts: audio 3 is bits 0 and 1. Each pointer may be null.
  if (video) *video = 1;
  if (audio) *audio = 3;
  if (info) *info = 0;
  return 0;
}

int CQELBase::getSaveCurrent() {
  return m_configChanged ? 1 : 0;
}
int CQELBase::setSaveCurrent() {
  // m_saveReg answers 0 for success, which becomes 1 here, the reverse of the plain setters.
  return m_saveReg() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Clip queries.

int CQELBase::setClipCopy(char* unused, MEDIACMD* cmd) {
  return setClipInfo(unused, cmd);
}

int CQELBase::getGetNextClip(char*, MEDIACMD* cmd) {
  if (!cmd) return -1;
  SpaceGuard guard(this);
  // An id of eight blanks is turned into an empty one before the space sees it.
  if (idIsEightBlanks(cmd)) cmd->data[0] = 0;
  const int r = clsSetMode(m_hClipSpace, cmd);
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(cmd, id);
  // The id is read after the call, so the test sees what the record holds now. An empty id ends
  // the walk whatever r is; a blank id ends it only with -1. Both answer 0 with a cleared record,
  // while -1 with a real id is passed on.
  if ((r == -1 && strcmpClip(id, "        ") == 0) || !id[0]) {
    clearWalkRecord(cmd);
    return 0;
  }
  return r;
}

int CQELBase::getFirstClip(char*, MEDIACMD* cmd) {
  if (!cmd) return -1;
  SpaceGuard guard(this);
  // The answer is 1 even when the space reports -1, so a caller learns of that only from the
  // cleared record.
  if (clsSetMode(m_hClipSpace, cmd) == -1) clearWalkRecord(cmd);
  return 1;
}

int CQELBase::getNextClip(char*, MEDIACMD* cmd) {
  SpaceGuard guard(this);
  // The space's answer goes back as it is; the record is not cleared here as getGetNextClip does.
  return clsSetMode(m_hClipSpace, cmd);
}

int CQELBase::getTCSGetTLClipInfo(MEDIACMD* cmd) {
  SpaceGuard guard(this);
  return tcsSetMode(m_hTcSpace, cmd);
}

int CQELBase::getTCSGetTLClipState(MEDIACMD* cmd) {
  SpaceGuard guard(this);
  return tcsSetMode(m_hTcSpace, cmd);
}

int CQELBase::getClipInfo(char*, MEDIACMD* cmd) {
  SpaceGuard guard(this);
  return clsSetMode(m_hClipSpace, cmd);
}

int CQELBase::setClipInfo(char*, MEDIACMD* cmd) {
  SpaceGuard guard(this);
  // The flag is raised before the result is known, so a refused call marks a change too. OR keeps
  // bits already set, such as the 7 from LoadFile; SaveFile writes a space only when its flag is
  // nonzero.
  if (m_spaceMode == 1) {
    m_tcSpaceChanged |= 1;
  } else {
    m_clipSpaceChanged |= 1;
  }
  return clsSetMode(m_hClipSpace, cmd);
}

int CQELBase::getLastChangeMs(MEDIACMD* cmd) {
  SpaceGuard guard(this);
  // A space that is not open answers 0 and leaves the record untouched.
  if (m_spaceMode == 1) return m_hTcSpace ? tcsSetMode(m_hTcSpace, cmd) : 0;
  return m_hClipSpace ? clsSetMode(m_hClipSpace, cmd) : 0;
}

// ---------------------------------------------------------------------------------------
// Channel name, serial edit mode, play and record flags.

int CQELBase::getQELChannelName(char* buffer, uint32_t useDefault) {
  if (!buffer) return -1;
  const size_t n = strnlen(m_channelName, kChannelNameMax);
  // Stored names under three characters count as unset: "AB" on channel 2 yields "Int. 2" and the
  // answer 1. The buffer needs room for kChannelNameMax + 1 bytes.
  if (useDefault || n < 3) {
    snprintf(buffer, kChannelNameMax + 1, "Int. %d", m_channel);
    return 1;
  }
  memcpy(buffer, m_channelName, n);
  buffer[n] = '\0';
  return 0;
}

int CQELBase::setQELChannelName(char* name) {
  if (!name || !name[0]) {
    m_channelName[0] = '\0';
  } else {
    // Looking one character past the limit is enough to detect a long name, which is refused with
    // -3 before the stored name or m_configChanged is touched.
    const size_t n = strnlen(name, kChannelNameMax + 1);
    if (n > kChannelNameMax) return -3;
    memcpy(m_channelName, name, n);
    m_channelName[n] = '\0';
  }
  m_configChanged = 1;
  return 0;
}

int CQELBase::setSerialEditMode(uint32_t v) {
  m_serialEditMode = v;
  // Answers the new mode, not 0.
  return answer(v);
}
int CQELBase::getSerialEditMode() {
  return answer(m_serialEditMode);
}

int CQELBase::getPBEE() {
  // Play is tested first, so it wins if both flags are 1.
  if (m_playFlags == 1) return 1;
  if (m_recordFlags == 1) return 2;
  return 0;
}

int CQELBase::setPBEE(uint32_t v) {
  // Play and record exclude each other here. An unknown value changes nothing, yet still answers
  // 1.
  switch (v) {
    case 0:
    case 255:
      m_playFlags = m_recordFlags = 0;
      break;
    case 1:
      m_playFlags = 1;
      m_recordFlags = 0;
      break;
    case 2:
      m_playFlags = 0;
      m_recordFlags = 1;
      break;
    default:
      break;
  }
  return 1;
}
