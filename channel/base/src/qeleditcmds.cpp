// The edit, selection and state commands: ChanSelect, GetState, SetState, Insert,
// Blank, Delete and Trim. Insert, Blank and Delete run on the sender's thread; the
// space lock keeps two of them (and the file operations) from sharing the master and
// current clip records at once.
#include <string.h>

#include <string>

#include "qelbase.h"
#include "qelspaces_detail.h"

namespace {

constexpr uint32_t kBothAbs = cmdflagStartAbs | cmdflagEndAbs;

void status(const char* text) {
  ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vbcMediaCmd): %s\n\r", text);
}

// In and out point of an inserted clip: start and end when both are given (the end a
// length when endIsLength), up to the end alone, else from the start (or 0) to the end
// of the timecode space.
void insertRange(const MEDIACMD* cmd, bool endIsLength, uint32_t* in, uint32_t* out) {
  *in = 0;
  *out = CLIP_TC_MAX;
  if ((cmd->flags & kBothAbs) == kBothAbs) {
    *in = cmd->start;
    *out = endIsLength ? cmd->start + cmd->end : cmd->end;
  } else if (cmd->flags & cmdflagEndAbs) {
    *out = cmd->end;
  } else if (cmd->flags & cmdflagStartAbs) {
    *in = cmd->start;
  }
}

bool hasClipId(const MEDIACMD* cmd) {
  return mediaCmdDataSize(cmd) > 0 && cmd->data[0] != 0;
}

// Pads the record's clip id to its fixed width where the record holds the whole field;
// answers the id as the spaces compare it.
void padRecordId(MEDIACMD* cmd, char id[CLIP_ID_LEN + 1]) {
  if (mediaCmdSize(cmd) >= MEDIACMD_CLIPID_SIZE) padClip(reinterpret_cast<char*>(cmd->data), CLIP_ID_LEN);
  char raw[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(cmd, raw);
  strcpyClip(id, raw);
}

// The record's file name (flag Strings), read within the record and without trailing
// blanks; empty when there is none.
void recordFile(const MEDIACMD* cmd, char (&file)[CQELBase::kPathRoom]) {
  file[0] = '\0';
  if (!(cmd->flags & cmdflagStrings)) return;
  mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  strStripEnd(file, sizeof file);
}

// path + suffix into out; false when it does not fit.
bool withSuffix(char (&out)[CQELBase::kPathRoom], const char* path, const char* suffix) {
  return snprintf(out, sizeof out, "%s%s", path, suffix) < static_cast<int>(sizeof out);
}

// The companion named base + infix + ".Wav". Names differ in case on file systems that
// keep it: where that spelling is missing, a spelling that exists is taken.
void companion(char (&out)[CQELBase::kPathRoom], const char* base, const char* infix) {
  static const char* const kSpellings[] = {".Wav", ".wav", ".WAV"};
  out[0] = '\0';
  for (const char* ext : kSpellings) {
    char candidate[CQELBase::kPathRoom];
    if (snprintf(candidate, sizeof candidate, "%s%s%s", base, infix, ext) >=
        static_cast<int>(sizeof candidate))
      continue;
    if (ext == kSpellings[0]) memcpy(out, candidate, sizeof out);
    if (qelspaces::fileExists(candidate)) {
      memcpy(out, candidate, sizeof out);
      return;
    }
  }
}

// Audio files added for audio bit 0 and bit 1, by FindAudioForVideo's answer; empty
// where there is none to add (only one of ".A1" and ".A2" found).
void audioFiles(const char* media, char (&first)[CQELBase::kPathRoom], char (&second)[CQELBase::kPathRoom]) {
  char base[CQELBase::kPathRoom] = {};
  const uint32_t found = FindAudioForVideo(media, ".wav", base);
  switch (found) {
    case 1:
    case 2:
    case 3:
      first[0] = second[0] = '\0';
      if (found & 1) companion(first, base, ".A1");
      if (found & 2) companion(second, base, ".A2");
      break;
    case 4:
      companion(first, base, ".AA");
      memcpy(second, first, sizeof second);
      break;
    case 8:
      companion(first, base, "");
      memcpy(second, first, sizeof second);
      break;
    default:
      snprintf(first, sizeof first, "%s", media);
      snprintf(second, sizeof second, "%s", media);
      break;
  }
}

// Removes a media file; one that cannot be removed stays and is named in the log.
void removeFile(const char* path) {
  if (!qelspaces::fileExists(path)) return;
  if (ymOSDeleteFile(path) == -1) {
    ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vbcMediaCmd): %s\n\r",
              (std::string("Unable to delete ") + path).c_str());
  }
}

// The media file and its two audio companions (extension replaced by ".A1"/".A2" and
// ".Wav" appended, in whatever case they were written).
void removeMediaFiles(const char* media) {
  removeFile(media);
  char drive[YM_MAX_PATH], folder[YM_MAX_PATH], name[YM_MAX_PATH], ext[YM_MAX_PATH];
  if (ymOSSplitPath(media, drive, folder, name, ext) != 0) return;
  for (const char* infix : {".A1", ".A2"}) {
    for (const char* wav : {".Wav", ".wav", ".WAV"}) {
      char suffix[16];
      snprintf(suffix, sizeof suffix, "%s%s", infix, wav);
      char path[YM_MAX_PATH];
      if (ymOSMakePath(path, drive, folder, name, suffix) == 0) removeFile(path);
    }
  }
}

}  // namespace

CQELBase::EditTarget CQELBase::m_editTarget(const MEDIACMD* cmd) const {
  if (cmd->flags & cmdflagNoClipFiles) return EditTarget::TcSpace;
  if (cmd->flags & cmdflagNoTCSpaces) return EditTarget::ClipSpace;
  if (m_spaceMode == 1) return EditTarget::TcSpace;
  if (!hasClipId(cmd)) return EditTarget::None;
  return EditTarget::ClipSpace;
}

void CQELBase::m_ensureClipRecords() {
  if (!m_pMasterClip) {
    m_pMasterClip = new CMasterClip;
    m_pMasterClip->CMASTERCLIP_ZEROCHANS();
  }
  if (!m_pCurrentClip) m_pCurrentClip = new CClip;
}

int CQELBase::m_cmdChanSelect(MEDIACMD* cmd) {
  if (!cmd) return 0;
  m_videoEdit = cmd->videoMask & m_videoChannels;
  m_audioEdit = cmd->audioMask & m_audioChannels;
  m_infoEdit = cmd->infoMask & m_infoChannels;
  return 0;
}

int CQELBase::m_cmdGetState(MEDIACMD* cmd) {
  if (!cmd || !m_pSyncWait) return 0;
  const MEDIACMD state = m_pSyncWait->GetCurrentState();
  // Never past the record's size; the record keeps its own link and size.
  const uint32_t size = cmd->size;
  const uint32_t counted = mediaCmdSize(cmd);
  const size_t bytes = counted < sizeof state ? counted : sizeof state;
  const size_t from = offsetof(MEDIACMD, magic);
  if (bytes > from)
    memcpy(reinterpret_cast<uint8_t*>(cmd) + from, reinterpret_cast<const uint8_t*>(&state) + from,
           bytes - from);
  cmd->size = size;
  if (bytes >= offsetof(MEDIACMD, flags) + sizeof cmd->flags) {
    uint32_t flags = cmdflagSpeed | cmdflagPosAbs;
    if (m_spaceMode != 1) flags |= cmdflagStrings;
    if (m_deferredWaiting.load()) flags |= cmdflagDeferred;
    cmd->flags = flags;
  }
  return 0;
}

int CQELBase::m_cmdSetState(MEDIACMD*) {
  return 0;
}

int CQELBase::m_cmdTrim(MEDIACMD*) {
  return 0;
}

int CQELBase::m_cmdInsert(MEDIACMD* cmd) {
  if (!cmd) return -1;
  setIFrameIn(&cmd->start);
  if (!(cmd->flags & cmdflagStrings)) return 0;
  SpaceGuard guard(this);
  const EditTarget target = m_editTarget(cmd);
  if (target == EditTarget::None) return -1;
  char file[kPathRoom];
  recordFile(cmd, file);
  m_ensureClipRecords();
  return target == EditTarget::ClipSpace ? m_insertClip(cmd, file) : m_insertTimeline(cmd, file);
}

int CQELBase::m_insertClip(MEDIACMD* cmd, const char* file) {
  if (!qelspaces::fileExists(file) && !qelspaces::isSpecialFile(file)) return 0;
  char id[CLIP_ID_LEN + 1];
  padRecordId(cmd, id);
  CMasterClip& clip = *m_pMasterClip;

  uint32_t in = 0, out = 0;
  insertRange(cmd, false, &in, &out);
  clip.dwInPoint = in;
  clip.dwOutPoint = out;
  CClip::ClampRange(cmd->position, out - in, &clip.dwStart, &clip.dwLength);
  clip.dwWord3 = 0;
  clip.dwWord4 = out - in;
  clip.dwChannel = static_cast<uint32_t>(m_channel);
  clip.qwWord1 = clip.qwWord3 = clip.qwWord4 = clip.qwWord5 = 0;
  clip.SetClipName(padClip(id, CLIP_ID_LEN));
  clip.SetName(file);
  const uint32_t audio = cmd->audioMask;
  clip.dwAudioMask = (audio == 0 || audio == MEDIACMD_NOT_GIVEN) ? 3 : audio;
  // A clip without a video mask would never be played: empty masks get video 1.
  clip.dwVideoMask = 1;
  clip.SetCreationTime(ymOSFileTimeCreated(file));

  const int r = clsAddClip(m_hClipSpace, &clip);
  if (r != 0) {
    cmd->position = static_cast<uint32_t>(r);
    return r;
  }
  m_clipSpaceChanged |= 1;
  if (m_spaceMode != 1) m_LoadHWClipSpace();
  cmd->position = 0;
  return 0;
}

int CQELBase::m_insertTimeline(MEDIACMD* cmd, const char* file) {
  if (!qelspaces::fileExists(file)) {
    // Nothing to add; the record is left as it came.
    m_tcSpaceChanged |= 1;
    if (m_spaceMode == 1) m_LoadHWTCSpace();
    return 0;
  }
  CClip& clip = *m_pCurrentClip;
  const bool bothAbs = (cmd->flags & kBothAbs) == kBothAbs;
  uint32_t in = 0, out = 0;
  insertRange(cmd, true, &in, &out);  // on the timeline the end counts as a length
  clip.dwInPoint = in;
  clip.dwOutPoint = out;
  clip.dwWord3 = 0;
  clip.dwWord4 = out - in;
  // The position is clamped before the length is taken, so the length never wraps.
  const uint32_t start = cmd->position < CLIP_TC_MAX ? cmd->position : CLIP_TC_MAX;
  CClip::ClampRange(start, bothAbs ? out - in : CLIP_TC_MAX - start, &clip.dwStart, &clip.dwLength);
  char id[CLIP_ID_LEN + 1];
  padRecordId(cmd, id);
  clip.SetClipName(id);
  clip.SetCreationTime(ymOSFileTimeCreated(file));
  clip.qwWord1 = 0;

  auto add = [&](const char* name, uint32_t video, uint32_t audio, uint32_t track) {
    clip.SetName(name);
    clip.dwVideoMask = video;
    clip.dwAudioMask = audio;
    clip.dwChannel = track;
    const int r = tcsAddClip(m_hTcSpace, &clip, track);
    SetHWListElem(&clip);
    clip.qwWord1 = 0;
    return r;
  };

  int videoResult = 0;
  if (cmd->videoMask != 0) {
    videoResult = add(file, 1, 0, 0);
    char extra[kPathRoom];
    for (const char* suffix : {".matte", ".V2"}) {
      if (withSuffix(extra, file, suffix) && qelspaces::fileExists(extra)) videoResult = add(extra, 2, 0, 0);
    }
    if (videoResult != 0) status("Error Insert Video.");
  }

  int audioResult = 0;
  char first[kPathRoom], second[kPathRoom];
  audioFiles(file, first, second);
  if ((cmd->audioMask & 1) && first[0]) audioResult |= add(first, 0, 1, TCS_AUDIO_TRACK);
  if ((cmd->audioMask & 2) && second[0]) audioResult |= add(second, 0, 2, TCS_AUDIO_TRACK + 1);
  if (audioResult != 0) status("Error Insert Audio");

  m_tcSpaceChanged |= 1;
  if (m_spaceMode == 1) m_LoadHWTCSpace();
  cmd->start = clip.dwInPoint;
  cmd->end = clip.dwOutPoint;
  cmd->position = clip.dwStart;
  return videoResult | audioResult;
}

int CQELBase::m_cmdBlank(MEDIACMD* cmd) {
  if (!cmd) return -1;
  SpaceGuard guard(this);
  const EditTarget target = m_editTarget(cmd);
  if (target == EditTarget::None) return -1;
  m_ensureClipRecords();
  if (target == EditTarget::TcSpace) {
    tcsSetMode(m_hTcSpace, cmd);
    m_tcSpaceChanged |= 1;
    if (m_spaceMode == 1) m_LoadHWTCSpace();
    return 0;
  }
  char id[CLIP_ID_LEN + 1];
  if (cmd->flags & cmdflagStrings) {
    padRecordId(cmd, id);
  } else {
    char raw[MEDIACMD_CLIPID_LEN + 1];
    mediaCmdGetClipId(cmd, raw);
    strcpyClip(id, raw);
  }
  int result = 0;
  if (cmd->flags & cmdflagAllIDs) {
    clsSetMode(m_hClipSpace, cmd);
  } else {
    if (clsFindClip(m_hClipSpace, 0, id, m_pMasterClip) == CLS_NOT_FOUND) return -1;
    result = clsDelClip(m_hClipSpace, m_pMasterClip);
    if (result == 0) m_clipSpaceChanged |= 1;
  }
  if (m_spaceMode != 1) m_LoadHWClipSpace();
  return result;
}

int CQELBase::m_cmdDelete(MEDIACMD* cmd) {
  if (!cmd || !(cmd->flags & cmdflagStrings)) return 0;
  SpaceGuard guard(this);
  const EditTarget target = m_editTarget(cmd);
  if (target == EditTarget::None) return -1;
  char id[CLIP_ID_LEN + 1];
  padRecordId(cmd, id);
  m_ensureClipRecords();
  if (target == EditTarget::TcSpace) {
    if (tcsSetMode(m_hTcSpace, cmd) == 0 && m_spaceMode == 1) m_LoadHWTCSpace();
    return 0;
  }
  if (clsFindClip(m_hClipSpace, 0, id, m_pMasterClip) == CLS_NOT_FOUND) return -1;
  char media[kPathRoom];
  CClip::GetString(media, m_pMasterClip->pFileName, sizeof media);
  // Taken while the clip is still in the space: the clips naming the file, less one.
  const int others = m_HwListSubClips(static_cast<unsigned>(cmd->channel), media);
  const int result = clsDelClip(m_hClipSpace, m_pMasterClip);
  if (m_spaceMode != 1) m_LoadHWClipSpace();
  // Files go only with their last clip, and only once that clip has gone. A built-in
  // clip ("::VTR_TC" names the timeline's own edit list) has no media file to lose.
  const bool builtIn = IsSpecialClip(m_pMasterClip->pClipName) != 0;
  if (result == 0 && others == 0 && media[0] && !builtIn && !qelspaces::isSpecialFile(media)) {
    removeMediaFiles(media);
    m_clipSpaceChanged |= 1;
  }
  return result;
}
