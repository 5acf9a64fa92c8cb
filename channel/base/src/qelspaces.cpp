// The clip space and the timecode space: loading them from edit lists, mirroring them
// into the derived channel's hardware list, and the callbacks the spaces make.
#include <string.h>

#include "qelbase.h"
#include "qelspaces_detail.h"
#include "qelutil.h"

namespace {

constexpr uint32_t kEdlAccess = 0xC0000000u;  // read and write
constexpr uint32_t kMissingMediaCode = 0xA8053001u;
constexpr uint32_t kTcSpaceOpenFailed = 0xE805300Cu;
constexpr uint32_t kTrackEnd = CLIP_TC_MAX;  // where every end element lies

// Opens an edit list as an existing file, else has the list library create it.
EDLHANDLE openEdl(const char* path, EDLLIST* header) {
  edlInitEdlListStruct(header);
  EDLHANDLE list = edlOpen(path, kEdlAccess, 0, header);
  if (!list) list = edlOpen(path, kEdlAccess, 1, header);
  return list;
}

// The next line worth adding: one that names an existing file and has a usable range,
// repaired from its timeline pair where its own range is empty.
bool nextUsableLine(EDLHANDLE list, EDLLINE* line) {
  while (edlReadLine(list, line) == 0) {
    const char* file = line->clip.pFileName;
    if (!file || !file[0] || !ymOSFileExists(file)) continue;
    DCLIP& c = line->clip;
    if (line->dwOut2 > line->dwIn2) {
      if (c.dwOutPoint <= c.dwInPoint) c.dwOutPoint = c.dwInPoint + (line->dwOut2 - line->dwIn2);
    } else {
      if (c.dwOutPoint <= c.dwInPoint) continue;
      line->dwOut2 = line->dwIn2 + (c.dwOutPoint - c.dwInPoint);
    }
    return true;
  }
  return false;
}

uint32_t channelsIn(uint32_t mask) {
  uint32_t n = 0;
  while (findChannel(&mask, 0) != -1) ++n;
  return n;
}

void logTcSpaceFailure() {
  ErrOut("qelDS(0x%lX)", static_cast<unsigned long>(kTcSpaceOpenFailed));
}

}  // namespace

namespace qelspaces {

bool fileExists(const char* path) {
  return path && path[0] && ymOSFileExists(path);
}

bool isSpecialFile(const char* name) {
  return name && strncmp(name, kSpecialPrefix, kSpecialPrefixLen) == 0;
}

}  // namespace qelspaces

int CQELBase::m_LoadClipSpace(char* file) {
  SpaceGuard guard(this);
  if (m_hClipSpace) CloseFile(0);
  m_hClipSpace = clsOpen(0, 5, m_clipFile);
  if (!m_hClipSpace) return -1;
  clsSetDelCallback(m_hClipSpace, this, OnClipDelMaster);
  clsSetAddCallback(m_hClipSpace, this, OnClipAddMaster);

  EDLLIST header;
  EDLHANDLE list = openEdl(file ? file : m_clipFile, &header);
  if (!list) return -1;
  EDLLINE line;
  memset(&line, 0, sizeof line);
  while (nextUsableLine(list, &line)) {
    if (line.clip.dwVideoMask == 0 && line.clip.dwAudioMask == 0) {
      line.clip.dwVideoMask = 1;
      line.clip.dwAudioMask = 3;
    }
    _clsAddEdlLine(m_hClipSpace, &line, 0);
  }
  edlClose(list);
  m_LoadHWClipSpace();
  return 0;
}

int CQELBase::m_LoadTCSpace(char* file) {
  SpaceGuard guard(this);
  if (m_hTcSpace) CloseFile(1);
  EDLLIST header;
  EDLHANDLE list = openEdl(file ? file : m_tcFile, &header);
  if (!list) {
    logTcSpaceFailure();
    return static_cast<int>(kTcSpaceOpenFailed);
  }
  m_hTcSpace = tcsOpen(0, 5, m_tcFile);
  if (!m_hTcSpace) {
    edlClose(list);
    logTcSpaceFailure();
    return static_cast<int>(kTcSpaceOpenFailed);
  }
  tcsSetDelCallback(m_hTcSpace, this, OnClipDel);
  tcsSetAddCallback(m_hTcSpace, this, OnClipAdd);

  EDLLINE line;
  memset(&line, 0, sizeof line);
  while (nextUsableLine(list, &line)) {
    // Never reset: derived channels and stored lists rely on the count growing.
    m_hwListCount += channelsIn(line.clip.dwVideoMask) + channelsIn(line.clip.dwAudioMask) +
                     channelsIn(line.clip.dwInfoMask);
    _tcsAddEdlLine(m_hTcSpace, &line, 0);
  }
  edlClose(list);
  return m_LoadHWTCSpace();
}

int CQELBase::m_LoadHWClipSpace() {
  SpaceGuard guard(this);
  if (!m_hClipSpace) return -1;
  ResetHWList();
  StartHWList(m_hwListCount);

  CMasterClip clip;
  char file[kPathRoom];
  for (int r = clsGetClip(m_hClipSpace, &clip, 1, 0); r == 0; r = clsGetClip(m_hClipSpace, &clip, 0, 0)) {
    CClip::GetString(file, clip.pFileName, sizeof file);
    const bool exists = qelspaces::fileExists(file);
    const bool special = !exists && qelspaces::isSpecialFile(file);
    if (special) clip.SetComment(qelspaces::kSpecialPrefix);
    if (exists || special) {
      if (SetHWListElem(&clip) != 0) {
        clsDelClip(m_hClipSpace, &clip);
        m_clipSpaceChanged = 1;
      }
    } else {
      clsDelClip(m_hClipSpace, &clip);
      m_clipSpaceChanged = 1;
      ErrMsgOut(kMissingMediaCode, file, 0, 0, 0, 0);
    }
  }
  const int r = CompleteHWList();
  m_lastMode = m_spaceMode = 0;
  return r;
}

// Mirrors tracks 0 to 3 (video) or 32 to 35 (audio) of the timeline: the clips of the
// tracks the channel has, then an end element on every one of the four.
void CQELBase::m_walkTimelineTracks(bool audio) {
  const uint32_t channels = audio ? m_audioChannels : m_videoChannels;
  const uint32_t base = audio ? TCS_AUDIO_TRACK : 0;
  char file[kPathRoom];
  for (uint32_t t = 0; t < 4; ++t) {
    const uint32_t track = base + t;
    const uint32_t bit = 1u << t;
    if (channels & bit) {
      uint32_t n = 0;
      CClip* clip = nullptr;
      for (uint32_t next = tcsFindClip(m_hTcSpace, 8, n, &clip, track); next != TCS_NOT_FOUND && clip;
           next = tcsFindClip(m_hTcSpace, 8, n, &clip, track)) {
        CClip::GetString(file, clip->pFileName, sizeof file);
        if (qelspaces::fileExists(file)) {
          clip->SetClipName(nullptr);
          if (audio) clip->dwAudioMask = bit;
          SetHWListElem(clip);
          n = next;
          continue;
        }
        MEDIACMD blank;
        mediaCmdInit(&blank, ctBlank, cmdflagStartAbs | cmdflagEndAbs | cmdflagMasks);
        blank.start = clip->dwStart;
        blank.end = clip->dwStart + clip->dwLength;
        blank.videoMask = audio ? 0 : bit;
        blank.audioMask = audio ? bit : 0;
        blank.infoMask = 0;
        const uintptr_t gone = reinterpret_cast<uintptr_t>(clip);
        tcsSetMode(m_hTcSpace, &blank);
        // The blanked clip has left the track and the next one took its number; a clip
        // the blank could not remove is stepped over so that the walk always ends.
        CClip* now = nullptr;
        if (tcsFindClip(m_hTcSpace, 8, n, &now, track) != TCS_NOT_FOUND &&
            reinterpret_cast<uintptr_t>(now) == gone)
          n = next;
      }
    }
    CClip end;
    end.dwStart = kTrackEnd;
    end.dwLength = 0;
    end.dwVideoMask = audio ? 0 : bit;
    end.dwAudioMask = audio ? bit : 0;
    end.dwInfoMask = 0;
    end.dwChannel = track;
    SetHWListElem(&end);
  }
}

int CQELBase::m_LoadHWTCSpace() {
  SpaceGuard guard(this);
  m_spaceMode = 1;
  if (!m_hTcSpace) return -1;
  ResetHWList();
  StartHWList(m_hwListCount);
  if (m_videoChannels) m_walkTimelineTracks(false);
  if (m_audioChannels) m_walkTimelineTracks(true);
  const int r = CompleteHWList();
  m_lastMode = m_spaceMode = 1;
  return r;
}

int CQELBase::m_AddNewClipToTcs(unsigned position, unsigned word3, unsigned length, char* file) {
  if (!file) return -1;
  SpaceGuard guard(this);
  CClip clip;
  clip.SetName(file);
  clip.dwVideoMask = 1;
  clip.dwChannel = static_cast<uint32_t>(m_channel);
  clip.dwWord3 = word3;
  clip.dwInPoint = 0;
  clip.dwOutPoint = length;
  clip.dwStart = position < CLIP_TC_MAX ? position : CLIP_TC_MAX;
  return tcsAddClip(m_hTcSpace, &clip, static_cast<uint32_t>(m_channel));
}

int CQELBase::m_HwListCount(unsigned, unsigned*) {
  return -1;
}

int CQELBase::m_HwListSubClips(unsigned, char* file) {
  SpaceGuard guard(this);
  if (!m_hClipSpace) return -1;
  int sum = -1;
  CMasterClip clip;
  char name[kPathRoom];
  for (int r = clsGetClip(m_hClipSpace, &clip, 1, 0); r == 0; r = clsGetClip(m_hClipSpace, &clip, 0, 0)) {
    CClip::GetString(name, clip.pFileName, sizeof name);
    if (file && strcmp(name, file) == 0) ++sum;
  }
  return sum;
}

int CQELBase::StartHWList(unsigned) {
  return 0;
}
int CQELBase::AddHWListElem(void*, CMasterClip*) {
  return 0;
}
int CQELBase::DelHWListElem(void*, CMasterClip*) {
  return 0;
}

// ---------------------------------------------------------------------------------------
// Callbacks of the spaces.

namespace {

// A master clip holding a timeline copy of clip (range clamped), channel data cleared.
void masterOf(const CClip* clip, CMasterClip* master) {
  CClip copy(*clip);
  master->SetClip(&copy);
  master->CMASTERCLIP_ZEROCHANS();
}

}  // namespace

int OnClipAddMaster(void* context, void* source, CMasterClip* clip) {
  if (!context || !source || !clip) return 0;
  return static_cast<CQELBase*>(context)->AddHWListElem(source, clip);
}

int OnClipDelMaster(void* context, void* source, CMasterClip* clip) {
  if (!context || !source || !clip) return 0;
  return static_cast<CQELBase*>(context)->DelHWListElem(source, clip);
}

int OnClipAdd(void* context, void* source, CClip* clip) {
  if (!context || !source || !clip) return 0;
  CMasterClip master;
  masterOf(clip, &master);
  const int r = static_cast<CQELBase*>(context)->AddHWListElem(source, &master);
  // What the channel changed is what the timeline keeps.
  clip->SetClip(static_cast<CClip*>(&master));
  return r;
}

int OnClipDel(void* context, void* source, CClip* clip) {
  if (!context || !source || !clip) return 0;
  CMasterClip master;
  masterOf(clip, &master);
  return static_cast<CQELBase*>(context)->DelHWListElem(source, &master);
}
