// The configuration values of a channel in the configuration store.
#include <ctype.h>

#include <initializer_list>

#include "qelbase.h"

namespace {

const char* const kConfigRoot = "QEL\\Config";
const char* const kRecordDirRoot = "QEL\\RecordDir";
const char* const kNetServerRoot = "QEL\\NetServer";
const char* const kInternalPrefix = "QEL\\Internal";

constexpr uint32_t kSpeedUnit = CQELBase::kMaxSpeedUnit;
constexpr uint32_t kStillMax = 180000;

void status(const char* text) { ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vbcReg): %s\n\r", text); }
void caution(const char* text) { ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vbcReg): %s\n\r", text); }
void warning(const char* text) { ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vbcReg): %s\n\r", text); }

// One access of a 32-bit value; true when it was read or written.
bool dword(const char* key, const char* name, uint32_t* v, bool write) {
  return ymCFGValueDword(-1, key, name, v, write ? 1 : 0) == 0;
}

// Reads a text into buffer (room bytes). A value that is absent or does not fit leaves
// the buffer as it was.
bool readString(const char* key, const char* name, char* buffer, uint32_t room) {
  char tmp[4112];
  if (room > sizeof tmp) room = sizeof tmp;
  uint32_t length = room;
  // A length equal to room is refused too, because length + 1 bytes are copied, the terminator
  // included.
  if (ymCFGValueString(-1, key, name, tmp, &length, 0) != 0 || length >= room) return false;
  memcpy(buffer, tmp, length + 1);
  return true;
}

bool writeString(const char* key, const char* name, const char* text, uint32_t length) {
  return ymCFGValueString(-1, key, name, const_cast<char*>(text), &length, 1) == 0;
}

bool writeString(const char* key, const char* name, const char* text) {
  return writeString(key, name, text, static_cast<uint32_t>(strlen(text)));
}

// A text that does not fit is refused whole and the member keeps its old value; nothing is cut
// short.
bool setPath(char* member, size_t room, const char* text) {
  size_t n = strlen(text);
  if (n >= room) return false;
  memcpy(member, text, n + 1);
  return true;
}

// Needs two free bytes, for the slash and the terminator, and otherwise leaves the text as it was.
// "D:/rec" becomes "D:/rec/", and an empty text becomes "/".
void appendSlash(char* dir, size_t room) {
  size_t n = strnlen(dir, room);
  if ((n == 0 || dir[n - 1] != '/') && n + 1 < room) {
    dir[n] = '/';
    dir[n + 1] = '\0';
  }
}

// The "count" is really a bit mask with one low bit for each channel, so 7 stands for three
// channels and 4 is refused. That is why m_accessReg can copy it straight into m_videoMask.
bool isVideoCount(uint32_t v) {
  for (uint32_t ok : {1u, 3u, 7u, 15u, 31u, 63u, 127u, 255u}) {
    if (v == ok) return true;
  }
  return false;
}

// Also a mask of low bits, but channels come in pairs: 3 is two channels, 15 is four, and 7 is
// refused.
bool isAudioCount(uint32_t v) {
  for (uint32_t ok : {3u, 15u, 63u, 255u, 1023u, 4095u, 16383u, 65535u}) {
    if (v == ok) return true;
  }
  return false;
}

// Creates the drive and folder part of a path when that part is not empty.
void makeFolderOf(const char* path) {
  char drive[YM_MAX_PATH], folder[YM_MAX_PATH], both[2 * YM_MAX_PATH];
  if (ymOSSplitPath(path, drive, folder, nullptr, nullptr) != 0) return;
  snprintf(both, sizeof both, "%s%s", drive, folder);
  if (both[0]) MakeDirStructure(both);
}

}  // namespace

// Starts again from the bare prefix each time, so repeated calls do not pile up suffixes. Channel
// -1 gets "QEL\InternalPreview".
void CQELBase::buildConfigKey() {
  setPath(m_configKey, sizeof m_configKey, kInternalPrefix);
  if (m_channel == -1) {
    strncat(m_configKey, "Preview", sizeof m_configKey - strlen(m_configKey) - 1);
  } else {
    RegBuildKey(m_configKey, m_channel, sizeof m_configKey);
  }
}

// Only the presence of "Enabled" matters, not its value: without it nothing more is loaded and the
// result is false. The record drives are looked up before m_accessReg because
// repairRecordDirectory tests its letters against m_recordDrives.
bool CQELBase::m_loadReg() {
  setPath(m_configKey, sizeof m_configKey, kInternalPrefix);
  FindRecordDrives(&m_recordDrives);
  buildConfigKey();
  uint32_t enabled = 0;
  if (!dword(m_configKey, "Enabled", &enabled, false)) return false;

  m_accessReg(0, 0);
  m_accessRegSettings(nullptr, 0);

  // m_accessReg stores m_spaceMode under "LastMode", and this turns the stored number back into
  // the mode. Modes 1 and 2 survive in m_spaceMode, any other value becomes 0, and m_lastMode
  // itself stays nonzero only for 1.
  if (m_lastMode == 1) {
    m_spaceMode = 1;
  } else if (m_lastMode == 2) {
    m_lastMode = 0;
    m_spaceMode = 2;
  } else {
    m_lastMode = 0;
    m_spaceMode = 0;
  }

  // Runs after the settings are read, since the paths come from them. For the files only the
  // folder is made, not the file itself.
  if (!ymOSFileExists(m_recordDirectory)) makeFolderOf(m_recordDirectory);
  if (m_tcFile[0] && !ymOSFileExists(m_tcFile)) makeFolderOf(m_tcFile);
  if (m_clipFile[0] && !ymOSFileExists(m_clipFile)) makeFolderOf(m_clipFile);
  if (m_recordDirectory[0]) MakeDirStructure(m_recordDirectory);

  m_configLoaded = 1;
  return true;
}

bool CQELBase::m_saveReg() {
  setPath(m_configKey, sizeof m_configKey, kInternalPrefix);
  // Nothing is stored when there are no audio channels and this flag is set; m_accessReg sets the
  // flag on reading whenever "ForceVGAVideo" is nonzero.
  if (m_audioChannels == 0 && (m_disableFlags & 0x40000000u)) return false;
  buildConfigKey();
  m_accessReg(1, 0);
  m_accessRegSettings(nullptr, 1);
  return true;
}

bool CQELBase::m_deleteReg() { return false; }

bool CQELBase::m_saveStateReg() {
  buildConfigKey();
  dword(m_configKey, "LastMode", &m_lastMode, true);
  dword(m_configKey, "LastPosition", &m_currentPosition, true);
  m_accessRegSettings(nullptr, 1);
  return true;
}

bool CQELBase::SaveQELRegToFile(char*) { return true; }
bool CQELBase::SetQELRegFromFile(char*) { return true; }
bool CQELBase::SearchAndAddMedia(char*, bool, char*) { return false; }

// One pass serves both directions, so each name is listed once and reading and writing stay in
// step. A nonzero write stores the members; with defaults also nonzero they are reset first and
// the defaults are stored. The numbered steps build on each other, so their order matters. The
// result is 0 in all cases; failures show only in the log and in m_configChanged.
int CQELBase::m_accessReg(int write, int defaults) {
  const bool writing = write != 0;
  const bool reset = !writing || defaults != 0;  // reading, or writing the defaults
  const char* key = m_configKey;
  bool incomplete = false;
  // Counted accesses make the configuration incomplete when they fail.
  auto counted = [&](bool ok) {
    if (!ok) incomplete = true;
  };
  // These start at 0 so that, on reading, values absent from the store leave video and audio
  // enabled.
  uint32_t forceVGA = 0, noVideo = 0, noAudio = 0;

  // 1. Defaults, and the values a write takes from the members.
  if (reset) {
    char dir[kPathRoom];
    if (ymOSGetConfigDir(dir, 1, sizeof dir) != 0) dir[0] = '\0';
    // A path cut short would name another file: leave it empty instead.
    if (snprintf(m_tcFile, sizeof m_tcFile, "%s%s", dir, "Default.edl") >= static_cast<int>(sizeof m_tcFile))
      m_tcFile[0] = '\0';
    if (snprintf(m_clipFile, sizeof m_clipFile, "%s%s", dir, "Clips.log") >= static_cast<int>(sizeof m_clipFile))
      m_clipFile[0] = '\0';
    setPath(m_mediaFolder, sizeof m_mediaFolder, dir);
    m_filmFile[0] = m_editFile[0] = '\0';
    memset(m_modeClipId, 0, sizeof m_modeClipId);
    m_lastMode = 0;
    m_videoChannels = 1;
    m_videoMask = 0xFFFFFFFFu;
    m_audioChannels = 3;
    m_audioMask = 0xFFFFFFFFu;
    m_infoChannels = 0;
    m_infoMask = 0xFFFFFFFFu;
    m_open = 1;
    m_debugLevel = m_slowMotionType = 0;
    m_editOn = m_editOff = 4;
    m_playDelay = 6;
    m_shareFiles = 1;
    m_monitorFiles = m_disableFlags = m_filePref = 0;
    m_hardwareFlags = m_playFlags = m_recordFlags = 0;
    m_clipOnly = 1;
    m_clipModeMask = 0xFFFFFFFFu;
  }
  // The disable bits are stored as three separate values and put together again in step 17. When
  // defaults are written, step 1 has already cleared m_disableFlags, so all three are 0.
  if (writing) {
    forceVGA = m_disableFlags & 0x700u;
    noVideo = m_disableFlags & 0x20000u;
    noAudio = m_disableFlags & 0x40000u;
    m_lastMode = m_spaceMode;
  }

  // 2. Space files.
  if (writing) {
    counted(writeString(key, "TCFile", m_tcFile));
    counted(writeString(key, "ClipFile", m_clipFile));
    writeString(key, "FilmFile", m_filmFile);
    writeString(key, "EditFile", m_editFile);
  } else {
    // The default names from step 1 are dropped here, so on reading an absent value gives an empty
    // path, for which m_loadReg makes no folder.
    m_tcFile[0] = m_clipFile[0] = '\0';
    readString(key, "TCFile", m_tcFile, sizeof m_tcFile);
    readString(key, "ClipFile", m_clipFile, sizeof m_clipFile);
    // These two paths are taken over only if the file still exists; otherwise the member stays
    // empty.
    for (char* path : {m_filmFile, m_editFile}) {
      char stored[kPathRoom] = {};
      const char* name = path == m_filmFile ? "FilmFile" : "EditFile";
      path[0] = '\0';
      if (readString(key, name, stored, sizeof stored) && ymOSFileExists(stored)) setPath(path, kPathRoom, stored);
    }
  }
  // 3.
  ErrOut(writing ? "Write Reg Edl(%s) ClipLog(%s)" : "Read Reg Edl(%s) ClipLog(%s)", m_tcFile, m_clipFile);

  // 4.
  dword(key, "ClipModeMask", &m_clipModeMask, writing);
  dword(key, "LastMode", &m_lastMode, writing);

  // 5. HTTP folder, read in both directions.
  if (!writing) {
    FindLastPhysicalDrive(m_recordDriveLetter);
    m_recordDirectory[0] = '\0';
    // The buffer belongs to this object and is replaced on each read, so the old one is released
    // first. If the allocation fails, the member stays null and the read below is skipped.
    if (m_pHttpFolder) YMFree(m_pHttpFolder);
    m_pHttpFolder = static_cast<char*>(YMAlloc(kHttpFolderBytes));
    if (m_pHttpFolder) setPath(m_pHttpFolder, kHttpFolderBytes, "~/Inetpub");
  }
  if (m_pHttpFolder) readString(kNetServerRoot, "HTTPPath\\HttpDirs", m_pHttpFolder, kHttpFolderBytes);

  // 6. Record directory.
  if (writing) {
    writeString(key, "Dir", m_recordDirectory);
  } else {
    bool useOverride = false;
    // The override shared by all channels wins over the channel's own "Dir", provided it is a
    // folder or can be created as one.
    if (readString(kConfigRoot, "OverrideDir", m_recordDirectory, sizeof m_recordDirectory)) {
      if (ymOSFileIsDir(m_recordDirectory)) {
        useOverride = true;
      } else if (ymOSMakeDir(m_recordDirectory, 0777) == 0) {
        ErrOut("Override Directory Created %s", m_recordDirectory);
        useOverride = true;
      } else {
        ErrOut("Override Directory Invalid %s", m_recordDirectory);
      }
    }
    if (!useOverride) {
      // Clears a rejected override, since readString leaves the buffer alone when the channel has
      // no "Dir" of its own.
      m_recordDirectory[0] = '\0';
      readString(key, "Dir", m_recordDirectory, sizeof m_recordDirectory);
    }
  }
  appendSlash(m_recordDirectory, sizeof m_recordDirectory);
  if (!writing) {
    // A drive-letter path is kept as it is: made absolute here it would turn into a
    // folder below the working folder and never be repaired.
    const bool driveLetter = m_recordDirectory[0] && m_recordDirectory[1] == ':';
    if (m_recordDirectory[0] && !driveLetter) {
      ymOSFullPath(m_recordDirectory, m_recordDirectory, sizeof m_recordDirectory);
    }
    // The slash is added again because the repair may have taken a directory from the store
    // without one.
    if (driveLetter && !ymOSFileExists(m_recordDirectory)) {
      repairRecordDirectory();
      appendSlash(m_recordDirectory, sizeof m_recordDirectory);
    }
    // For a path without a drive letter this is '/', which the m_getDriveFree taking a letter
    // refuses.
    m_recordDriveLetter[0] = m_recordDirectory[0];
  }

  // 7. Channel counts, checked.
  if (reset) {
    dword(key, "VideoChannels", &m_videoChannels, writing);
    if (!isVideoCount(m_videoChannels)) {
      m_videoChannels = 1;
      dword(key, "VideoChannels", &m_videoChannels, true);
    }
    m_videoMask = m_videoChannels;

    dword(key, "AudioChannels", &m_audioChannels, writing);
    // A stored 0 becomes 3 for the mask only. It is not written back, and step 10 reads the 0
    // again, so step 19 can still report a channel without audio. Any other unlisted value, such
    // as 5, becomes 255 in the store as well.
    if (m_audioChannels == 0) {
      m_audioChannels = 3;
    } else if (!isAudioCount(m_audioChannels)) {
      m_audioChannels = 255;
      dword(key, "AudioChannels", &m_audioChannels, true);
    }
    m_audioMask = m_audioChannels;

    dword(key, "InfoChannels", &m_infoChannels, writing);
    // Zero selects all info channels in the mask; on reading, step 10 then puts the stored 0 back
    // into m_infoChannels.
    if (m_infoChannels == 0) m_infoChannels = 0xFFFFFFFFu;
    m_infoMask = m_infoChannels;
  }

  // 8.
  if (writing) {
    writeString(key, "DefMediaDir", m_mediaFolder);
  } else {
    counted(readString(key, "DefMediaDir", m_mediaFolder, sizeof m_mediaFolder));
    if (!m_mediaFolder[0]) setPath(m_mediaFolder, sizeof m_mediaFolder, "~/");
  }
  if (writing) {
    // The length is bounded by the member's size, so the write stays inside it even if no
    // terminator is found.
    counted(writeString(key, "LastClip", m_lastClip, static_cast<uint32_t>(strnlen(m_lastClip, sizeof m_lastClip - 1))));
  } else {
    counted(readString(key, "LastClip", m_lastClip, sizeof m_lastClip));
  }
  // Only a write value of exactly 1 takes the live position; other nonzero values store the member
  // as it stands.
  if (write == 1) {
    // A copy under the state's lock: the worker may be setting the state meanwhile.
    if (m_pSyncWait) m_currentPosition = m_pSyncWait->GetCurrentState().position;
  }
  dword(key, "LastPosition", &m_currentPosition, writing);

  // 9.
  if (reset) {
    dword(key, "HardwareFlags", &m_hardwareFlags, writing);
    dword(key, "PlayFlags", &m_playFlags, writing);
    dword(key, "RecordFlags", &m_recordFlags, writing);
    dword(key, "ClipOnly", &m_clipOnly, writing);
    dword(key, "FilePref", &m_filePref, writing);
    dword(key, "ForceVGAVideo", &forceVGA, writing);
    dword(key, "NoVideo", &noVideo, writing);
    dword(key, "NoAudio", &noAudio, writing);
    // Goes through a plain copy because the store access needs a pointer to an ordinary 32-bit
    // value.
    uint32_t preview = m_previewActive.load();
    dword(key, "PreviewThreadActive", &preview, writing);
    m_previewActive.store(preview);
  }

  // 10. The stored counts once more; the masks keep the checked values.
  if (!writing) {
    counted(dword(key, "VideoChannels", &m_videoChannels, false));
    counted(dword(key, "AudioChannels", &m_audioChannels, false));
    counted(dword(key, "InfoChannels", &m_infoChannels, false));
  }

  // 11.
  counted(dword(key, "ShareFiles", &m_shareFiles, writing));
  counted(dword(key, "MonitorFiles", &m_monitorFiles, writing));
  // The store holds 32 bits, so only the low half of each member is exchanged and the high half is
  // kept.
  for (uint64_t* member : {&m_editOff, &m_editOn}) {
    uint32_t low = static_cast<uint32_t>(*member);
    counted(dword(key, member == &m_editOff ? "EditOff" : "EditOn", &low, writing));
    *member = (*member & 0xFFFFFFFF00000000ull) | low;
  }
  // Checked before the access, so 301 or more is neither stored nor left standing when the value
  // is absent.
  if (m_playDelay >= 301) m_playDelay = 6;
  uint32_t playDelay = static_cast<uint32_t>(m_playDelay);
  counted(dword(key, "PlayDelay", &playDelay, writing));
  m_playDelay = playDelay;
  dword(key, "RecordInsertPicon", &m_recordInsertPicon, writing);
  // A delay already held wins over the stored one here. m_accessRegSettings accesses the same name
  // without this condition.
  if (m_fileUpdateFrames == 0) dword(key, "RecordInsertDelay", &m_fileUpdateFrames, writing);
  // An interval longer than the delay falls back to 1: a picon value of 10 with a delay of 5
  // becomes 1.
  if (m_recordInsertPicon != 0 && m_fileUpdateFrames < m_recordInsertPicon) m_recordInsertPicon = 1;

  // 12.
  counted(dword(key, "SlowMotionType", &m_slowMotionType, writing));
  counted(dword(key, "ReplayMode", &m_replayMode, writing));
  counted(dword(key, "ReplayFrames", &m_replayFrames, writing));
  counted(dword(key, "SerialEditMode", &m_serialEditMode, writing));

  // 13.
  if (!writing && !dword(kConfigRoot, "AllowBigTimeCode", &m_allowBigTimeCode, false)) {
    dword(kConfigRoot, "AllowBigTimeCode", &m_allowBigTimeCode, true);
  }

  // 14. Maximum speed, kept as a multiple of normal speed.
  uint32_t speed = m_maxSpeed / kSpeedUnit;
  if (m_maxSpeed >= 91 * kSpeedUnit) speed = 90;
  if (m_maxSpeed < 5 * kSpeedUnit) speed = 5;
  counted(dword(key, "MaxSpeed", &speed, writing));
  // A stored number above kSpeedUnit is taken to be in m_maxSpeed's own scale and divided down.
  // The limits then apply again, and a corrected value is written back even while reading: a
  // stored 3 becomes 5.
  if (speed >= kSpeedUnit + 1) speed /= kSpeedUnit;
  if (speed > 90) {
    speed = 90;
    dword(key, "MaxSpeed", &speed, true);
  } else if (speed <= 4) {
    speed = 5;
    dword(key, "MaxSpeed", &speed, true);
  }
  m_maxSpeed = speed * kSpeedUnit;

  // 15.
  dword(key, "SendTc2Ltc", &m_sendTc2Ltc, false);

  // 16.
  if (writing && (m_stillLength == 0 || m_stillLength > kStillMax)) m_stillLength = 150;
  counted(dword(key, "DefStillLength", &m_stillLength, writing));
  if (!writing) {
    if (m_stillLength > kStillMax) m_stillLength = 150;
    if (m_stillLength < 30) m_stillLength = 30;
  }

  // 17.
  if (writing) {
    // An empty name is written with length 1, its terminator, rather than with length 0.
    size_t n = strnlen(m_channelName, kChannelNameMax);
    writeString(key, "ChannelName", m_channelName, n ? static_cast<uint32_t>(n) : 1);
  } else {
    dword(key, "DebugLevel", &m_debugLevel, false);
    readString(key, "DriverName", m_driverName, sizeof m_driverName);
    // Rebuilds the flags from the values read in step 9. A nonzero forced-VGA value also brings
    // the flag m_saveReg tests: 0x100 gives 0x40000100, of which a save keeps 0x100.
    m_disableFlags = forceVGA ? ((forceVGA & 0x40000700u) | 0x40000000u) : 0;
    if (noVideo) {
      status("Video is disabled for this channel");
      m_disableFlags |= 0x20000u;
    }
    if (noAudio) {
      status("Audio is disabled for this channel");
      m_disableFlags |= 0x40000u;
    }
    if (m_hardwareFlags & 1u) m_disableFlags |= 0x100000u;
    if (!m_mediaFolder[0]) setPath(m_mediaFolder, sizeof m_mediaFolder, "~/");
    // Possible because step 10 read the stored counts again without checking them; only the
    // members are set here.
    if (m_videoChannels == 0 && m_audioChannels == 0) {
      m_videoChannels = 1;
      m_audioChannels = 3;
    }
    char name[kChannelNameMax + 1];
    // Names of one or two characters count as no name.
    if (readString(key, "ChannelName", name, sizeof name) && strlen(name) > 2) {
      setPath(m_channelName, sizeof m_channelName, name);
    } else {
      m_channelName[0] = '\0';
    }
  }

  // 18.
  dword(key, "InhibitDelete", &m_delInhibit, writing);
  dword(key, "InhibitInsert", &m_insInhibit, writing);

  // 19.
  if (noVideo) caution("Video disabled");
  if (noAudio) caution("Audio disabled");
  if (m_videoChannels == 0) caution("No video channels");
  if (m_audioChannels == 0) caution("No audio channels");

  // 20.
  if (!writing && incomplete) {
    caution("Settings incomplete.  Adding defaults");
    m_configChanged = 1;
  } else if (writing && !incomplete) {
    ymCFGSave(-1, 0, 0);
  }
  return 0;
}

// A drive-letter record directory that does not exist: keep it on a record drive, else
// fall back on the override or global directory, else on the last physical drive.
void CQELBase::repairRecordDirectory() {
  char* dir = m_recordDirectory;
  ErrOut("RecFileDoesNOTExist=%s 0x%x attrib \n", dir, ymOSGetFileAttributes(dir));
  // Bit 0 of m_recordDrives is drive C, so 'E' or 'e' tests bit 2. Letters before C give a
  // negative number and are refused before the shift.
  auto isRecordDrive = [&](char letter) {
    int n = toupper(static_cast<unsigned char>(letter)) - 'C';
    return n >= 0 && n < 32 && (m_recordDrives & (1u << n));
  };
  if (isRecordDrive(dir[0])) {
    // The folder may be missing, but its drive is valid, so the path is only tidied: trailing
    // blanks and slashes are cut and one slash added. m_loadReg creates the folder afterwards.
    size_t n = strnlen(dir, sizeof m_recordDirectory);
    while (n > 0 && (dir[n - 1] == ' ' || dir[n - 1] == '/')) --n;
    dir[n] = '\0';
    appendSlash(dir, sizeof m_recordDirectory);
    m_configChanged = 1;
    writeString(m_configKey, "Dir", dir);
    return;
  }
  warning("Internal Record Drive setting invalid");
  // Emptied so that, if neither directory can be read, the old path does not pass the tests below.
  dir[0] = '\0';
  if (!readString(kConfigRoot, "OverrideDir", dir, sizeof m_recordDirectory)) {
    readString(kRecordDirRoot, "Dir", dir, sizeof m_recordDirectory);
  }
  // A directory that exists is accepted on any drive; a missing one only on a known record drive.
  if (dir[0] && ymOSFileExists(dir)) {
    writeString(m_configKey, "Dir", dir);
  } else if (dir[0] && isRecordDrive(dir[0])) {
    m_configChanged = 1;
    writeString(m_configKey, "Dir", dir);
  } else {
    warning("Global Record Drive setting invalid");
    char letter[2] = {'C', '\0'};
    FindLastPhysicalDrive(letter);
    // Without drive letters the last physical drive is the root itself.
    if (isalpha(static_cast<unsigned char>(letter[0]))) {
      snprintf(dir, sizeof m_recordDirectory, "%c:/", letter[0]);
    } else {
      setPath(dir, sizeof m_recordDirectory, "/");
    }
    // Also stored as the global directory, so a later fallback can find it there.
    writeString(kRecordDirRoot, "Dir", dir);
    m_configChanged = 1;
    writeString(m_configKey, "Dir", dir);
  }
}
