// The clip and timecode files of a channel (found, created, loaded, written with
// backups, closed) and the preview frames that become the channel's preview picture.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "framepool.h"
#include "mediaio.h"
#include "qelbase.h"
#include "qelspaces_detail.h"
#include "timecode.h"

namespace {

constexpr uint32_t kPreviewSleepMs = 30;
constexpr uint32_t kPreviewStepMs = 3;
constexpr int kNoFile = -9;
constexpr int kNothingToWrite = -7;
constexpr int kNoSpace = -8;

// The absolute form of path into out; false when there is none.
bool fullPath(char (&out)[CQELBase::kPathRoom], const char* path) {
  return path && path[0] && ymOSFullPath(out, path, sizeof out) != nullptr;
}

// The configuration folder followed by name.
bool configFile(char (&out)[CQELBase::kPathRoom], const char* name) {
  char dir[CQELBase::kPathRoom];
  if (ymOSGetConfigDir(dir, 1, sizeof dir) != 0) return false;
  return snprintf(out, sizeof out, "%s%s", dir, name) < static_cast<int>(sizeof out);
}

bool hasDriveLetter(const char* path) {
  return isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Timecode type code and frames per 100 seconds of a frame rate.
void edlRate(uint32_t rate, uint32_t scale, uint32_t* code, uint32_t* fps100) {
  const double fps = scale ? static_cast<double>(rate) / scale : 0.0;
  if (scale != 0 && fps == 30.0) {
    *code = 2;
  } else if (scale == 0 || fps >= 29.0) {
    *code = 4;
  } else if (fps == 24.0) {
    *code = 1;
  } else {
    *code = 8;
  }
  if (*code == 2) {
    *fps100 = 3000;
  } else if (*code == 4) {
    *fps100 = 2997;
  } else {
    *fps100 = static_cast<uint32_t>(static_cast<uint64_t>(rate) * 100 / scale);
  }
}

void releaseFrame(DFRAME* frame) {
  DFrameMem(DFRAME_RELEASE, 0, 0, &frame);
}

// Frees the oldest frames until at most one is left. The caller holds the list's lock.
void trimToOne(DLIST* list) {
  while (d_ListCount(list) >= 2) {
    auto* oldest = static_cast<DFRAME*>(d_ListRemoveTail(list));
    if (!oldest) break;
    releaseFrame(oldest);
  }
}

}  // namespace

int CQELBase::LoadFile(char* file, unsigned kind) {
  SpaceGuard guard(this);
  CMasterClip local;
  local.ClearClip();
  local.CMASTERCLIP_ZEROCHANS();

  const bool named = file && file[0];
  char path[kPathRoom];
  if (named) {
    if (!fullPath(path, file)) return kNoFile;
  } else if (kind == 1 || kind == 0) {
    if (!fullPath(path, kind == 1 ? m_tcFile : m_clipFile)) path[0] = '\0';
  } else {
    return kNoFile;
  }

  if (!qelspaces::fileExists(path)) {
    bool found = false;
    for (uint32_t n = 0; path[0] && n < m_backupCount && !found; ++n) {
      char backup[kPathRoom];
      memcpy(backup, path, sizeof backup);
      if (GetFileBackups(backup, sizeof backup, n) == 0) {
        memcpy(path, backup, sizeof path);
        found = true;
      }
    }
    // Only a drive-letter path takes the record drive: "/rec/x" is no drive path.
    if (!found && hasDriveLetter(path)) path[0] = m_recordDriveLetter[0];
    if (!found && !qelspaces::fileExists(path) && path[0]) FindLastPhysicalDrive(path);
    if (!found && !qelspaces::fileExists(path)) {
      // A new file: named, configured or the default in the configuration folder.
      bool ok;
      if (named) {
        ok = fullPath(path, file);
      } else {
        const char* configured = kind == 1 ? m_tcFile : m_clipFile;
        ok = configured[0] ? fullPath(path, configured)
                           : configFile(path, kind == 1 ? "Default.edl" : "Clips.log");
      }
      if (!ok) return kNoFile;
      if (kind == 1) m_tcSpaceChanged = 7;
      if (kind == 0) m_clipSpaceChanged = 7;
      MakeDirStructure(path);
    }
  }

  if (kind == 0 || kind == 2) return m_LoadClipSpace(path);
  if (kind != 1) return 0;
  const int r = m_LoadTCSpace(path);
  if (r != 0 || !m_hClipSpace) return r;

  // The timeline itself becomes a clip of the clip space.
  local.SetClipName("::VTR_TC");
  local.dwInPoint = 0;
  local.dwOutPoint = tc2Maximum(static_cast<uint32_t>(getTcType(nullptr))) + 1;
  local.SetName(path);
  local.dwAudioMask = 3;
  local.dwVideoMask = 1;
  local.dwInfoMask = 0;
  local.qwWord1 = 0;
  local.SetCreationTime(-1);
  clsAddClip(m_hClipSpace, &local);
  return 0;
}

int CQELBase::ReLoadFile(unsigned kind) {
  switch (kind) {
    case 0:
    case 2:
      return m_LoadHWClipSpace();
    case 1:
      return m_LoadHWTCSpace();
    case 3:
      return 0;
    default:
      return -1;
  }
}

int CQELBase::SaveFile(char* file, unsigned kind) {
  SpaceGuard guard(this);
  if (kind == 0) {
    if (!m_hClipSpace || m_clipSpaceChanged == 0) return kNothingToWrite;
  } else if (kind == 1) {
    if (!m_hTcSpace) return kNoSpace;
    if (m_tcSpaceChanged == 0) return kNothingToWrite;
  } else {
    return kNoSpace;
  }

  char path[kPathRoom];
  if (!fullPath(path, file && file[0] ? file : (kind == 0 ? m_clipFile : m_tcFile))) return -1;
  if (!qelspaces::fileExists(path)) {
    char drive[YM_MAX_PATH], folder[YM_MAX_PATH], dir[YM_MAX_PATH];
    if (ymOSSplitPath(path, drive, folder, nullptr, nullptr) == 0 &&
        ymOSMakePath(dir, drive, folder, nullptr, nullptr) == 0)
      ymOSMakeDir(dir, 0777);
  }
  MakeFileBackups(path, m_backupCount, 0);

  EDLLIST header;
  edlInitEdlListStruct(&header);
  header.qwKind = kind == 0 ? EDL_KIND_CLIPS : EDL_KIND_TIMELINE;
  uint32_t code = 0, fps100 = 0;
  edlRate(m_hwInfo.rate, m_hwInfo.scale, &code, &fps100);
  header.dwTcType = header.dwTcType2 = code;
  header.dwFps100 = fps100;
  uint32_t format = 0;
  memcpy(&format, reinterpret_cast<const uint8_t*>(&m_hwInfo2) + sizeof(uint32_t), sizeof format);
  header.dwFormat = format;
  header.dwLast = 0;

  const int r =
      kind == 0 ? clsWriteEdl(m_hClipSpace, path, 0, &header) : tcsWriteEdl(m_hTcSpace, path, 0, &header);
  if (r != 0) return r;
  (kind == 0 ? m_clipSpaceChanged : m_tcSpaceChanged) = 0;
  return 0;
}

int CQELBase::CloseFile(unsigned kind) {
  SpaceGuard guard(this);
  if (kind == 0 && m_hClipSpace) {
    clsClose(m_hClipSpace);
    m_hClipSpace = nullptr;
  } else if (kind == 1 && m_hTcSpace) {
    tcsClose(m_hTcSpace);
    m_hTcSpace = nullptr;
  }
  return 0;
}

int CQELBase::m_AddPreviewFrame(DFRAME* frame) {
  DLIST* list = m_pFrameList;
  if (m_previewActive.load() != 1 || !list) return 0;
  const bool paused = m_pSyncWait && frame && m_pSyncWait->GetCurrentState().command == ctPause;
  d_ListLock(list);
  if (paused) {
    DFRAME* source = frame;
    DFRAME* copy = nullptr;
    if (DFrameMem(DFRAME_DUPLICATE, 0, &source, &copy) != 0)
      ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vbcMakePicon): %s\n\r",
                "Add preview frame dup free failed in pause");
    if (copy && !d_ListAddHead(list, copy)) releaseFrame(copy);
  }
  trimToOne(list);
  d_ListUnLock(list);
  return 0;
}

void CQELBase::m_qelPreviewThread() {
  const uint32_t width = static_cast<uint32_t>(m_hwInfo.bmi.biWidth);
  const uint32_t height = static_cast<uint32_t>(abs(m_hwInfo.bmi.biHeight));
  // The starter has set the preview-active flag; setting it here could undo a Close
  // that came before this thread ran.
  do {
    if (DLIST* list = m_pFrameList) {
      d_ListLock(list);
      trimToOne(list);
      auto* newest = static_cast<DFRAME*>(d_ListRemoveTail(list));
      d_ListUnLock(list);
      if (newest) {
        if (newest->pData) mfCreatePreviewJPEG(newest->pData, height, width);
        releaseFrame(newest);
      }
    }
    // The pause is taken in short steps: Close waits only briefly for this thread.
    for (uint32_t slept = 0; slept < kPreviewSleepMs && m_previewActive.load() == 1; slept += kPreviewStepMs)
      ymOSSleep(kPreviewStepMs);
  } while (m_previewActive.load() == 1);
}
