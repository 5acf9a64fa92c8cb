// The channel's space files: switching the clip, timecode, film and edit spaces, saving
// them, VITC translation and the record-folder wipe.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qelcmc.h"
#include "qelint.h"
#include "timecode.h"

namespace {

// An empty path answers false, so once this returned true a caller may use back() on the path.
bool isFolder(const std::string& path) { return !path.empty() && ymOSFileIsDir(path.c_str()); }

// The length test comes first, since the comparison starts n characters before the end. "A.EDL"
// against ".edl" compares from offset 1.
bool endsWithNoCase(const std::string& s, const char* ext) {
  const size_t n = strlen(ext);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, ext) == 0;
}

// A folder gets the space's default file; a missing path without one of the space's
// extensions gets the first of them.
std::string spaceFileName(const char* given, const char* defaultName, const char* ext1, const char* ext2) {
  // Null counts as an empty string, which is no folder and goes on to the extension test.
  std::string path = given ? given : "";
  if (isFolder(path)) {
    if (path.back() != '/') path += '/';
    path += defaultName;
  }
  if (!ymOSFileExists(path.c_str())) {
    // Five characters are the least that leave a name in front of a four-letter extension, so a
    // bare ".log" becomes ".log.log". The extension is added, not exchanged: a missing "a.txt"
    // becomes "a.txt.log". An existing file keeps its name whatever its extension.
    const bool named = path.size() >= 5 && (endsWithNoCase(path, ext1) || endsWithNoCase(path, ext2));
    if (!named) path += ext1;
  }
  return path;
}

}  // namespace

// Grades a compression code for setLoadClipSpace: from 1 up the "::Edit" clip may be inserted, at
// 2 the "::Film" clip as well, and 0 allows neither. The exact lists are searched before the two
// prefix rules.
int CMediaChannel::spaceClipKinds(uint32_t fcc) {
  static const uint32_t both[] = {
      0, 3, MF_FOURCC('2', 'v', 'u', 'y'), MF_FOURCC('v', '2', '1', '0'), MF_FOURCC('y', 'u', 'v', '2'),
      MF_FOURCC('Y', 'U', 'Y', '2'), MF_FOURCC('U', 'Y', 'V', 'Y'), MF_FOURCC('R', 'G', 'B', 'A'),
      MF_FOURCC('B', 'G', 'R', 'A'), MF_FOURCC('R', '1', '0', 'k'), MF_FOURCC('r', '2', '1', '0'),
      MF_FOURCC('R', '1', '0', 'b')};
  static const uint32_t editOnly[] = {
      MF_FOURCC('d', 'v', 's', 'd'), MF_FOURCC('d', 'v', 'c', ' '), MF_FOURCC('d', 'v', 'c', 'p'),
      MF_FOURCC('d', 'v', '2', '5'), MF_FOURCC('d', 'v', 'p', 'p'), MF_FOURCC('d', 'v', '5', '0'),
      MF_FOURCC('d', 'v', '5', 'n'), MF_FOURCC('d', 'v', '5', 'p'), MF_FOURCC('d', 'v', 'h', '1'),
      MF_FOURCC('d', 'v', 'h', 'q'), MF_FOURCC('d', 'v', 'h', '5'), MF_FOURCC('d', 'v', 'h', '6'),
      MF_FOURCC('m', 'x', '3', '0'), MF_FOURCC('m', 'x', '4', '0'), MF_FOURCC('m', 'x', '5', '0'),
      MF_FOURCC('m', 'x', '3', 'p'), MF_FOURCC('m', 'x', '4', 'p'), MF_FOURCC('m', 'x', '5', 'p'),
      MF_FOURCC('A', 'V', 'd', 'n'), MF_FOURCC('A', 'V', 'd', 'v'), MF_FOURCC('A', 'V', 'm', 'p'),
      MF_FOURCC('A', 'V', 'd', 'h')};
  for (uint32_t c : both)
    if (c == fcc) return 2;
  for (uint32_t c : editOnly)
    if (c == fcc) return 1;
  // The mask drops the last character, so the family is matched on its first three. "AVd5" gives
  // 1, while a letter in that place counts only if the list above names the code.
  if ((fcc & 0xFFFFFF00u) == MF_FOURCC('A', 'V', 'd', 0)) {
    const char d = static_cast<char>(fcc & 0xFF);
    if (d >= '0' && d <= '9') return 1;
  }
  if ((fcc & 0xFFFFFF00u) == MF_FOURCC('x', 'd', 'v', 0)) return 1;
  return 0;
}

namespace {

// The buffer's size is not passed in, so the caller must provide room for kPathRoom characters. At
// most kPathRoom - 1 are copied and a terminator is added; a null buffer answers -1.
int copyPath(const char* member, char* buffer) {
  if (!buffer) return -1;
  const size_t n = strnlen(member, CQELBase::kPathRoom - 1);
  memcpy(buffer, member, n);
  buffer[n] = '\0';
  return 0;
}

// Strictly less, because the terminator needs a place too. The later copies of size() + 1 bytes
// into the path members rely on this test having passed.
bool storeable(const std::string& path) { return path.size() < CQELBase::kPathRoom; }

}  // namespace

// -------------------------------------------------------------------------------------
// Space switching.

MFHANDLE CMediaChannel::m_openSpaceForSwitch(const char* path, uint32_t modeBits) {
  // The channel's low four bits go to bits 8 to 11 of the mode: channel 18 gives 18 & 15 = 2, that
  // is 0x200. The caller's modeBits tell the clip space from the timecode space.
  const uint32_t mode = ((static_cast<uint32_t>(m_channel) & 15) << 8) | m_spaceOpenFlags | modeBits;
  return mfOpen(path, 0xC0000000u, 0, nullptr, 4, 0, mode);
}

// The member is cleared before the close begins, so it is null afterwards whatever mfClose
// answers. The retries work on a local copy of the handle.
void CMediaChannel::m_closeSpace(MFHANDLE* file) {
  if (!*file) return;
  if (m_hCurrentFile == *file) mfSetHandle(m_hCurrentFile, 0);
  MFHANDLE old = *file;
  *file = nullptr;
  mfSetHandle(old, 0);
  // Up to seven tries. A 0 answer, an exception, or mfClose having cleared the handle itself ends
  // them early.
  for (int tries = 0; tries < 7 && old; ++tries) {
    try {
      if (mfClose(&old) == 0) break;
    } catch (...) {
      break;
    }
  }
}

// The path must have passed storeable(), as nothing here checks its length. The copy is made under
// m_queueLock, so code that takes the same lock cannot read a half-written path.
void CMediaChannel::m_storeSpacePath(char* member, const std::string& path) {
  m_traceQueueLock(__LINE__, "cs-forbid-bc-call ", "qelsettings");
  ymOSEnterCriticalSection(&m_queueLock);
  m_traceQueueLock(__LINE__, "cs-forbid-bc-success ", "qelsettings");
  memcpy(member, path.c_str(), path.size() + 1);
  m_traceQueueLock(__LINE__, "cs-permit-bc-call ", "qelsettings");
  ymOSLeaveCriticalSection(&m_queueLock);
  m_traceQueueLock(__LINE__, "cs-permit-bc-success ", "qelsettings");
}

// Acts only while the shared state says Record or LoadFrames. The hardware gets its Stop first,
// then the state is written back with just the command changed, so position and range survive.
void CMediaChannel::m_abandonRecording() {
  if (!m_pSyncWait) return;
  MEDIACMD s = m_pSyncWait->GetCurrentState();
  if (s.command != ctRecord && s.command != ctLoadFrames) return;
  MEDIACMD stop;
  mediaCmdInit(&stop, ctStop);
  m_toHw(&stop);
  s.command = ctStop;
  m_pSyncWait->SetCurrentState(s);
}

// Saves the space under its own path, then closes it. True means the closed space was the
// transport's current file, so the caller has to put a new handle in its place. With no open
// handle nothing is saved and the answer is false.
bool CMediaChannel::m_saveAndCloseSpace(MFHANDLE* file, unsigned kind) {
  if (!*file) return false;
  // A recording into the space ends with it: its file is closed and listed as the space closes.
  if (m_hCurrentFile == *file) m_abandonRecording();
  std::string name = kind == 1 ? (m_tcSpacePath.empty() ? std::string(m_tcFile) : m_tcSpacePath)
                               : (m_clipSpacePath.empty() ? std::string(m_clipFile) : m_clipSpacePath);
  SaveFile(name.data(), kind);
  // Has to be taken before m_closeSpace, which sets *file to null and would make the comparison
  // meaningless.
  const bool wasCurrent = m_hCurrentFile && m_hCurrentFile == *file;
  m_closeSpace(file);
  if (wasCurrent) {
    // The handle is closed by now, so the current file must not keep it. The kind is noted because
    // a reload calls this method twice, and the second call finds no handle and answers false.
    m_hCurrentFile = nullptr;
    m_reloadedCurrent = static_cast<int>(kind);
  }
  return wasCurrent;
}

// Reading the note also erases it, whichever kind was asked for, so one closing cannot count for
// two switches.
bool CMediaChannel::m_currentWasReloaded(unsigned kind) {
  const bool was = m_reloadedCurrent == static_cast<int>(kind);
  m_reloadedCurrent = -1;
  return was;
}

// A failed switch never answers 0, whatever the log answers.
int CMediaChannel::m_switchFailed(const char* text) {
  const int r = ErrMsgOut(kErrMediaOpen, text, 0, 0, 0, 0);
  return r != 0 ? r : static_cast<int>(kErrMediaOpen);
}

int CMediaChannel::getLoadClipSpace(char* buffer) { return copyPath(m_clipFile, buffer); }
int CMediaChannel::getLoadTCSpace(char* buffer) { return copyPath(m_tcFile, buffer); }
int CMediaChannel::getLoadFilmSpace(char* buffer) { return copyPath(m_filmFile, buffer); }
int CMediaChannel::getLoadEditSpace(char* buffer) { return copyPath(m_editFile, buffer); }

// Answers 0 on success, -1 for a path that does not fit and a non-zero error when the file cannot
// be opened. The path members change only near the end, after the new handle has been set up.
int CMediaChannel::setLoadClipSpace(char* given, uint32_t, uint32_t, int) {
  // While m_hCurrentFile is null, the worker's pass may choose a space by itself and change
  // m_spaceMode. The value from before the switch is therefore kept here and put back below.
  const uint32_t selector = m_spaceMode;
  const std::string path = spaceFileName(given, "Clips.log", ".log", ".cls");
  if (!storeable(path)) return -1;
  // The new file opens before the old one closes: a failed switch keeps the old space.
  // Reloading the open file closes it first, so the new handle reads what it saved.
  if (path == m_clipSpacePath) m_saveAndCloseSpace(&m_hClipSpaceFile, 0);
  MFHANDLE fresh = m_openSpaceForSwitch(path.c_str(), 0x860009);
  if (!fresh) return m_switchFailed("qelInt->setLoadClipSpace");

  const bool closedCurrent = m_saveAndCloseSpace(&m_hClipSpaceFile, 0);
  // The call stands first on purpose: behind a true closedCurrent the || would skip it, and the
  // note left in m_reloadedCurrent would be taken for a reload at a later switch.
  const bool wasCurrent = m_currentWasReloaded(0) || closedCurrent;

  const uint32_t tcType = tcTypeForStandard(m_signalFormat, m_tcType);
  MEDIACMD c;
  mediaCmdInit(&c, ctSetValue, 0x10140, 8);
  c.position = c.start = tcType;
  mfSetMode(&fresh, &c);
  // A stream whose mask is 0 passes null in place of its format.
  mfSetSysInfo(&fresh, 1, nullptr, m_videoMask ? &m_hwInfo : nullptr, m_audioMask ? &m_hwInfo2 : nullptr, nullptr);
  mediaCmdInit(&c, ctSetValue, 0x10040, 8);
  c.position = tcType;
  mfSetMode(&fresh, &c);
  m_spaceMode = selector;

  m_hClipSpaceFile = fresh;
  m_insertSpaceClip("::VTR_TC", m_tcSpacePath.empty() ? m_tcFile : m_tcSpacePath.c_str());
  m_recVideoMask = m_videoMask;
  m_recAudioMask = m_audioMask;
  m_recInfoMask = m_infoMask;
  // For instance, "2vuy" gives 2 and allows both clips, while "dvsd" gives 1 and allows just
  // "::Edit". Each also needs a stored path to an existing file.
  const int kinds = spaceClipKinds(m_hwInfo.bmi.biCompression);
  if (kinds == 2 && m_filmFile[0] && ymOSFileExists(m_filmFile)) m_insertSpaceClip("::Film", m_filmFile);
  if (kinds >= 1 && m_editFile[0] && ymOSFileExists(m_editFile)) m_insertSpaceClip("::Edit", m_editFile);

  memcpy(m_clipFile, path.c_str(), path.size() + 1);
  m_clipSpacePath = path;
  // The new handle becomes current only if it replaces the current one. When the transport runs on
  // the other space, it stays there.
  if (wasCurrent) {
    m_hCurrentFile = fresh;
    mfSetHandle(fresh, 1);
  }
  m_saveReg();
  return 0;
}

// Goes through the same steps as setLoadClipSpace, but afterwards also renews the "::VTR_TC" clip
// in the clip space, which refers to this space's file by path.
int CMediaChannel::setLoadTCSpace(char* given, uint32_t, uint32_t, int) {
  const uint32_t selector = m_spaceMode;
  const std::string path = spaceFileName(given, "default.edl", ".edl", ".tcs");
  if (!storeable(path)) return -1;
  // Reloading the open file closes it first, so the new handle reads what it saved.
  if (path == m_tcSpacePath) m_saveAndCloseSpace(&m_hTcSpaceFile, 1);
  MFHANDLE fresh = m_openSpaceForSwitch(path.c_str(), 0x40850008);
  if (!fresh) return m_switchFailed("qelInt->setLoadTCSpace");

  const bool closedCurrent = m_saveAndCloseSpace(&m_hTcSpaceFile, 1);
  const bool wasCurrent = m_currentWasReloaded(1) || closedCurrent;

  MEDIACMD c;
  mediaCmdInit(&c, ctSetValue, 0x10140, 8);
  c.position = c.start = m_tcType;
  mfSetMode(&fresh, &c);
  mfSetSysInfo(&fresh, 1, nullptr, m_videoMask ? &m_hwInfo : nullptr, m_audioMask ? &m_hwInfo2 : nullptr, nullptr);
  m_spaceMode = selector;
  memcpy(m_tcFile, path.c_str(), path.size() + 1);
  m_tcSpacePath = path;
  m_hTcSpaceFile = fresh;
  if (wasCurrent) {
    m_hCurrentFile = fresh;
    mfSetHandle(fresh, 1);
  }

  // Without an open clip space there is nothing to renew; setLoadClipSpace inserts the clip itself
  // when it opens one.
  if (m_hClipSpaceFile) {
    mediaCmdInit(&c, ctInsert, 0x2510);
    c.speed = 1;
    c.videoMask = m_videoMask;
    c.audioMask = m_audioMask;
    c.infoMask = m_infoMask;
    c.start = 0;
    c.end = tc2Maximum(64);
    mediaCmdSetClipId(&c, "::VTR_TC");
    mediaCmdPutStringCut(&c, MEDIACMD_NAMES_OFFSET, path.c_str());
    mfSetMode(&m_hClipSpaceFile, &c);
    // If that clip was the last one used, a Pause on it at the present position follows the
    // insert, so the clip space is cued on the clip with its new path.
    if (strcmp(m_lastClip, "::VTR_TC") == 0) {
      mediaCmdInit(&c, ctPause, 0x2040);
      c.position = currentState().position;
      mediaCmdSetClipId(&c, "::VTR_TC");
      mfSetMode(&m_hClipSpaceFile, &c);
    }
  }
  m_saveReg();
  return 0;
}

// An empty or null path answers 0 and changes nothing. An existing file is taken as given; for the
// rest a name ending in "film" is built.
int CMediaChannel::setLoadFilmSpace(char* given, uint32_t, uint32_t, int) {
  if (!given || !given[0]) return 0;
  std::string path = given;
  if (!ymOSFileExists(path.c_str()) || isFolder(path)) {
    // The slash makes the split treat the last part as a folder. "/a/reels" as a folder then gives
    // "/a/reels/default.film"; without the slash it would give "/a/reels.film". A missing
    // "/a/one.txt" becomes "/a/one.film".
    if (isFolder(path) && path.back() != '/') path += '/';
    char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {}, ext[YM_MAX_PATH] = {};
    // The length is tested before the split, whose output buffers hold YM_MAX_PATH characters
    // each.
    if (path.size() >= YM_MAX_PATH || ymOSSplitPath(path.c_str(), nullptr, folder, name, ext) != 0) return -1;
    char rebuilt[YM_MAX_PATH];
    if (ymOSMakePath(rebuilt, nullptr, folder, name[0] ? name : "default", "film") != 0) return -1;
    path = rebuilt;
  }
  if (!storeable(path)) return -1;

  MEDIACMD c;
  // The old "::Film" clip is blanked before the path changes and the new one is inserted.
  mediaCmdInit(&c, ctBlank, 0x2000);
  mediaCmdSetClipId(&c, "::Film");
  if (m_hClipSpaceFile) mfSetMode(&m_hClipSpaceFile, &c);
  m_storeSpacePath(m_filmFile, path);
  m_insertSpaceClip("::Film", m_filmFile);
  mediaCmdInit(&c, ctPause, 0x2040);
  c.position = 0;
  c.channel = m_channel;
  mediaCmdSetClipId(&c, "::Film");
  AddCmd(&c);
  m_saveReg();
  return 0;
}

int CMediaChannel::setLoadEditSpace(char* given, uint32_t, uint32_t, int) {
  // Stored as given: "/" stays the separator here.
  if (!given || !given[0]) return 0;
  const std::string path = given;
  if (!storeable(path)) return -1;
  m_storeSpacePath(m_editFile, path);
  m_insertSpaceClip("::Edit", m_editFile);
  m_saveReg();
  if (m_hInlayFile) mfClose(&m_hInlayFile);
  return 0;
}

// -------------------------------------------------------------------------------------
// Saving and translation.

int CMediaChannel::setSaveCurrent() {
  // Mode 1 stands for the timecode space; any other value saves the clip space.
  if (m_spaceMode == 1) {
    std::string name = m_tcSpacePath.empty() ? std::string(m_tcFile) : m_tcSpacePath;
    SaveFile(name.data(), 1);
  } else {
    std::string name = m_clipSpacePath.empty() ? std::string(m_clipFile) : m_clipSpacePath;
    SaveFile(name.data(), 0);
  }
  return 0;
}

// Without a path the command carries just the value id. With one, the flags change and the text is
// attached; text that cannot be attached, or a space that is not open, answers -1.
int CMediaChannel::m_saveSpaceToDisk(MFHANDLE* file, uint32_t valueId, const char* path) {
  MEDIACMD c;
  mediaCmdInit(&c, ctSetValue, 0x10000, valueId);
  if (path && path[0]) {
    c.flags = 0x12000;
    if (!mediaCmdPutString(&c, MEDIACMD_HEADER_SIZE, path)) return -1;
  }
  if (!*file) return -1;
  return mfSetMode(file, &c);
}

int CMediaChannel::setSaveClipSpaceToDisk(char* path) { return m_saveSpaceToDisk(&m_hClipSpaceFile, 100005, path); }
int CMediaChannel::setSaveTCSpaceToDisk(char* path) { return m_saveSpaceToDisk(&m_hTcSpaceFile, 100006, path); }

// The current file does the translation and returns the result in the command's position. With no
// current file, or an answer of -1, the caller gets the given value back unchanged.
int CMediaChannel::getVitcToTc(uint32_t vitc) {
  MEDIACMD c;
  mediaCmdInit(&c, ctGetValue, 0x10050, 1);
  c.position = vitc;
  c.speed = static_cast<int32_t>(m_tcSource);
  if (!m_hCurrentFile || mfSetMode(&m_hCurrentFile, &c) == -1) return static_cast<int>(vitc);
  if (c.start != m_lastVitcOffset) m_lastVitcOffset = c.start;
  return static_cast<int>(c.position);
}

// -------------------------------------------------------------------------------------
// The record-folder wipe.

namespace {

// A single character is left alone, so "/rec//" becomes "/rec" but "/" stays "/".
std::string withoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Empties folder; entries are examined with lstat, so a link is removed and never
// followed. Names beginning with "." are left alone.
void deleteBelow(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    // This also passes over "." and "..", without which the recursion would re-enter the folder
    // and climb into its parent.
    if (e->d_name[0] == '.') continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The contents go first, because rmdir removes only empty folders. A subfolder that still
      // holds a dot name therefore stays, and the walk carries on.
      deleteBelow(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

}  // namespace

// Empties the folder but keeps the folder itself. A path that does not resolve, the root, the home
// folder and anything that is no folder are refused with a log line before the first deletion.
void RecursiveDelete(char* folder) {
  const std::string given = withoutTrailingSlashes(folder ? folder : "");
  char real[PATH_MAX];
  // realpath resolves links and relative parts, so the tests below compare real locations: a link
  // that points to "/" is refused like "/" itself.
  if (given.empty() || !realpath(given.c_str(), real)) {
    ErrOut("qelInt->RecursiveDelete refused: no folder \"%s\"", given.c_str());
    return;
  }
  const std::string resolved = real;
  char home[YM_MAX_PATH] = {};
  char homeReal[PATH_MAX] = {};
  // The home folder is resolved the same way, or a home reached through a link would not compare
  // equal. If it cannot be found out, the root test still applies.
  const bool haveHome = ymOSGetHomeDir(home, sizeof home) == 0 &&
                        realpath(withoutTrailingSlashes(home).c_str(), homeReal) != nullptr;
  if (resolved == "/" || (haveHome && resolved == homeReal)) {
    ErrOut("qelInt->RecursiveDelete refused: \"%s\"", given.c_str());
    return;
  }
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ErrOut("qelInt->RecursiveDelete refused: no folder \"%s\"", given.c_str());
    return;
  }
  deleteBelow(resolved);
}

// Both confirmation words must match before anything is touched. The answer is 0 on every path, so
// it does not tell the caller whether a wipe took place.
int CMediaChannel::setCleanRecordWipeDrive(uint32_t word1, uint32_t word2, uint32_t mode) {
  if (word1 != kWipeConfirm1 || word2 != kWipeConfirm2) return 0;
  if (!m_recordDirectory[0] || !ymOSFileIsDir(m_recordDirectory)) return 0;

  MEDIACMD c;
  mediaCmdInit(&c, ctBlank, 0x3010);
  c.speed = 0;
  mediaCmdSetClipId(&c, "::Edit");
  if (m_hClipSpaceFile) mfSetMode(&m_hClipSpaceFile, &c);
  mediaCmdInit(&c, ctBlank, 0x3010);
  c.speed = 1;
  if (m_hClipSpaceFile) mfSetMode(&m_hClipSpaceFile, &c);

  // Full paths throughout: the working folder is the whole process's.
  char target[YM_MAX_PATH] = {};
  // In mode 1 the target is the folder part that ymOSSplitPath returns for m_recordDirectory; in
  // other modes it is m_recordDirectory itself.
  if (mode == 1) {
    // The length is checked first because target holds YM_MAX_PATH characters. A path that is too
    // long or cannot be split ends the call with nothing deleted.
    if (strnlen(m_recordDirectory, kTextRoom) >= YM_MAX_PATH ||
        ymOSSplitPath(m_recordDirectory, nullptr, target, nullptr, nullptr) != 0)
      return 0;
  } else {
    snprintf(target, sizeof target, "%s", m_recordDirectory);
  }
  RecursiveDelete(target);
  return 0;
}
