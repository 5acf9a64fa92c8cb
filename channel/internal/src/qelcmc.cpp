// The media channel object: construction, open, close and the tuning keys.
#include <string.h>

#include <algorithm>

#include <string>

#include "framepool.h"
#include "movload.h"
#include "qelcmc.h"
#include "qelint.h"
#include "syncwait.h"
#include "timecode.h"

namespace {

const char* const kConfigRoot = "QEL\\Config";
const char* const kDebugRoot = "QEL\\Advanced\\Debug";

void status(const char* text) { ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vICMC): %s\n\r", text); }
void caution(const char* text) { ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vICMC): %s\n\r", text); }

bool dword(const char* key, const char* name, uint32_t* v, bool write) {
  return ymCFGValueDword(-1, key, name, v, write ? 1 : 0) == 0;
}

}  // namespace

// Only the low nine bits of the code count: the initial signal format 0x1120421D masks to 29 and
// gives type 4.
uint32_t CMediaChannel::tcTypeForStandard(uint32_t standard, uint32_t fallback) {
  switch (standard & 0x1FF) {
    case 14: case 15: case 23: return 132;
    case 24: return 1;
    case 25: return 8;
    case 29: return 4;
    case 30: return 2;
    case 47: case 48: case 50: return 16;
    case 59: return 32;
    case 60: return 64;
    case 71: case 72: case 100: return 68;
    default: return fallback;
  }
}

// Lists path as a clip in the clip space only. The record carries the channel's masks, so these
// have to be settled first; without a clip space or a path nothing is sent.
void CMediaChannel::m_insertSpaceClip(const char* clipId, const char* path) {
  if (!m_hClipSpaceFile || !path[0]) return;
  MEDIACMD c;
  mediaCmdInit(&c, ctInsert, 0x2500);
  c.videoMask = m_videoMask;
  c.audioMask = m_audioMask;
  c.infoMask = m_infoMask;
  c.start = 0;
  c.end = tc2Maximum(64);
  mediaCmdSetClipId(&c, clipId);
  mediaCmdPutString(&c, MEDIACMD_NAMES_OFFSET, path);
  mfSetMode(&m_hClipSpaceFile, &c);
}

// Picks a rate in two tries: the low byte of the mode looks up the table, and only if no rate is
// set does bit 0x10000 derive one from the hardware's. With neither, m_variRate stays as it was.
void CMediaChannel::m_chooseVariRate() {
  struct Vari {
    uint32_t mode, rate, scale;
    const char* text;
  } static const table[] = {
      {35, 24000, 1001, "VariMode: Using 23.98 FPS "}, {36, 24, 1, "VariMode: Using 24 FPS "},
      {37, 25, 1, "VariMode: Using 25 FPS "},          {41, 30000, 1001, "VariMode: Using 29.97 FPS "},
      {48, 30, 1, "VariMode: Using 30 FPS "},          {80, 50, 1, "VariMode: Using 50 FPS "},
      {89, 60000, 1001, "VariMode: Using 59.94 FPS "}, {96, 60, 1, "VariMode: Using 60 FPS "},
  };
  // Bits 0x100 and 0x10000 lie outside this byte and combine with it: 0x10024 has the low byte 36,
  // takes 24/1 and leaves the derivation below unused.
  const uint32_t low = m_frameDropMode & 0xFF;
  for (const Vari& v : table) {
    if (v.mode == low) {
      m_variRate = v.rate;
      m_variScale = v.scale;
      ErrOut("%s", v.text);
      break;
    }
  }
  if (m_variRate == 0 && (m_frameDropMode & 0x10000) && m_hwInfo.scale) {
    const uint32_t rate = m_hwInfo.rate, scale = m_hwInfo.scale;
    if (rate == 60000 || scale == 1001) {
      m_variRate = 30000;
      m_variScale = 1001;
    } else if (rate / scale == 60) {
      m_variRate = 30;
      m_variScale = 1;
    } else if (rate / scale > 29) {
      m_variRate = 24;
      m_variScale = 1;
    } else {
      // Doubling the scale halves the rate: 25/1 becomes 25/2, or 12.5 frames per second.
      m_variRate = rate;
      m_variScale = scale * 2;
    }
  }
  if (m_frameDropMode & 0x100) ErrOut("VariCam inverting frame markers ");
}

CMediaChannel::CMediaChannel() {
  m_open = 0;
  for (auto& w : m_overlapComplete) w = -1;
  d_ListInit(&m_exportQueue);
  mediaCmdInit(&m_defaultRecord, ctPause);
  mediaCmdInit(&m_outCmd, ctGetValue);
  mediaCmdInit(&m_localCmd, ctStop);
  mediaCmdInit(&m_pauseCmd, ctPause);
  mediaCmdInit(&m_stateReply, ctGetState);
  m_signalFormat = 0x1120421D;
  m_clearLastSaved();
  setExportThreshold(20, 5, 41, 0);
  if (!dword(kDebugRoot, "InstrumentInt", &gdwInstrumentInt, false)) dword(kDebugRoot, "InstrumentInt", &gdwInstrumentInt, true);
  m_computeMaxTcFrame();
}

// Takes down whatever Close left, or an Open that failed halfway had set up: threads first, then
// pending record writes, then the hardware and the files. Handles that Close has cleared are
// skipped by the null tests.
CMediaChannel::~CMediaChannel() {
  // The export thread and the worker run this class's code: they end before it goes.
  m_dropExports();
  m_cmdReady = false;
  if (m_hThread.load()) CQELBase::Close();
  // Open enters the movie layer once per object and Close leaves it entered, so the matching leave
  // falls to the destructor. An exception must not escape from here, as that would end the
  // program.
  if (m_movieEntered) {
    try {
      qtLeave(0);
    } catch (...) {
      ErrOut("Exception closing Quicktime.");
    }
    m_movieEntered = false;
  }
  for (auto& w : m_overlapComplete) w = -1;
  m_qelThreadSaveFrameOverlapComplete(0);
  if (m_hHardware) avClose(&m_hHardware);
  for (MFHANDLE* h : {&m_hCurrentFile, &m_hClipSpaceFile, &m_hTcSpaceFile}) {
    if (*h) mfSetHandle(*h, 0);
  }
  for (MFHANDLE* h : {&m_hClipSpaceFile, &m_hTcSpaceFile, &m_hInlayFile}) {
    if (*h) mfClose(h);
  }
  if (m_inlayBuffer) DFrameMem(DFRAME_RELEASE, 0, 0, &m_inlayBuffer);
  if (m_ownSyncWait && m_pSyncWait) {
    syncwaitRelease(m_pSyncWait);
    m_pSyncWait = nullptr;
  }
  d_ListClose(&m_exportQueue);
  m_open = 0;
}

// Tests the pairs from the highest down, so the first hit decides: 0x10 lies in the pair 0x30 and
// gives 0x3F. All ones has to be caught before the loop, where it would match 0xC000 and give
// 0xFFFF. Zero, or bits above the low sixteen alone, come back unchanged.
uint32_t CMediaChannel::widenAudioMask(uint32_t mask) {
  if (mask == 0xFFFFFFFFu) return 3;
  static const uint32_t pairs[][2] = {{0xC000, 0xFFFF}, {0x3000, 0x3FFF}, {0xC00, 0xFFF}, {0x300, 0x3FF},
                                      {0xC0, 0xFF},     {0x30, 0x3F},     {0xC, 0xF},     {0x3, 0x3}};
  for (const auto& p : pairs) {
    if (mask & p[0]) return p[1];
  }
  return mask;
}

MEDIACMD CMediaChannel::currentState() {
  if (m_pSyncWait) return m_pSyncWait->GetCurrentState();
  MEDIACMD s;
  mediaCmdInit(&s, ctPause);
  return s;
}

// The result is one more than tc2Maximum's answer, and twice that for the rates tested here: an
// answer of 99 gives 100 or 200. Types 16, 32 and 64, which tcTypeForStandard assigns to the codes
// 47, 48, 50, 59 and 60, are left undoubled.
void CMediaChannel::m_computeMaxTcFrame() {
  uint32_t max = tc2Maximum(m_tcType);
  uint32_t rate = m_hwInfo.rate;
  bool doubled = (rate == 50 || rate == 60 || rate == 60000) && m_tcType != 16 && m_tcType != 32 && m_tcType != 64;
  m_maxTcFrame = doubled ? max * 2 + 2 : max + 1;
}

// Asks or tells the hardware one value. MEDIACMD_NOT_GIVEN comes back without hardware or when a
// GetValue answers -1; a SetValue that fails still returns the record's position, so its result
// proves nothing.
uint32_t CMediaChannel::m_hwValue(uint32_t command, uint32_t valueId, uint32_t position) {
  MEDIACMD c;
  mediaCmdInit(&c, command, 0x10040, valueId);
  c.position = position;
  if (!m_hHardware) return MEDIACMD_NOT_GIVEN;
  if (avSetMode(&m_hHardware, &c) == -1 && command == ctGetValue) return MEDIACMD_NOT_GIVEN;
  return c.position;
}

// Stricter than the hardware twin: here any nonzero answer to a GetValue counts as a failure. A
// null handle is accepted, which lets Open loop over both spaces though one may not have opened.
uint32_t CMediaChannel::m_fileValue(MFHANDLE* file, uint32_t command, uint32_t valueId, uint32_t position) {
  MEDIACMD c;
  mediaCmdInit(&c, command, 0x10040, valueId);
  c.position = position;
  if (!file || !*file) return MEDIACMD_NOT_GIVEN;
  if (mfSetMode(file, &c) != 0 && command == ctGetValue) return MEDIACMD_NOT_GIVEN;
  return c.position;
}

int CMediaChannel::m_queueValue(uint32_t command, uint32_t valueId, uint32_t position) {
  MEDIACMD c;
  mediaCmdInit(&c, command, 0x10040, valueId);
  c.position = position;
  c.channel = m_channel;
  return AddCmd(&c);
}

// Tries path, then the fallback in the configuration folder. *opened is written only on success,
// so the caller's string keeps its old content when null is returned.
MFHANDLE CMediaChannel::m_openSpaceFile(const char* path, uint32_t openFlags, uint32_t modeBits,
                                         const char* fallbackName, std::string* opened) {
  // The low four bits of the channel go to bits 8 to 11: channel 3 with the clip space's 0x860009
  // and no flags gives 0x860309, and channel 17 counts as 1.
  uint32_t mode = openFlags | ((static_cast<uint32_t>(m_channel) & 15) << 8) | modeBits;
  MFHANDLE h = path[0] ? mfOpen(path, 0xC0000000u, 0, nullptr, 4, 0, mode) : nullptr;
  if (h) {
    *opened = path;
    return h;
  }
  ErrMsgOut(kErrMediaOpen, "qelInt->Open", 0, 0, 0, 0);
  char dir[YM_MAX_PATH];
  if (ymOSGetConfigDir(dir, 0, sizeof dir) != 0) return nullptr;
  std::string fallback = std::string(dir) + fallbackName;
  if (fallback == path) return nullptr;
  h = mfOpen(fallback.c_str(), 0xC0000000u, 0, nullptr, 4, 0, mode);
  if (h) *opened = fallback;
  return h;
}

// Builds the channel up in an order the steps rely on: masks before hardware, hardware before
// files, files before the worker. It returns -1 when a channel other than 0 has no configuration
// and kErrHardwareOpen when the hardware refuses; both leave m_cmdReady false, so Close then only
// drops exports. A space file that can't be opened is no failure.
int CMediaChannel::Open(unsigned channel) {
  // 1. Fresh state.
  m_exportClosed = false;
  mediaCmdInit(&m_defaultRecord, ctPause);
  m_channel = static_cast<int32_t>(channel);
  m_cmdReady = false;

  // 2. Overlapped disk access.
  if (gdwEnableLargeRW) {
    status("Using full overlap disk access");
    m_overlapped = true;
  }

  // 3. Shared channel state.
  if (!m_pSyncWait) {
    m_pSyncWait = syncwaitGet(static_cast<int>(channel));
    m_ownSyncWait = m_pSyncWait != nullptr;
  }

  // 4. Configuration.
  if (!m_configLoaded && !m_loadReg()) {
    if (channel != 0) return -1;
    m_videoMask = 1;
    m_audioMask = 0xC000;
  }

  // 5. Movie layer, once per object.
  if (!m_movieEntered) {
    qtEnter(0);
    m_movieEntered = true;
  }

  // 6. Masks.
  if (m_videoMask == 0xFFFFFFFFu) m_videoMask = 1;
  if (m_videoMask == 0 && m_audioMask == 0) {
    m_videoMask = 1;
    m_audioMask = 0xC000;
    m_infoMask = 0xFFFFFFFFu;
    m_open = 1;
    m_streamMode = 0;
  }
  m_audioMask = widenAudioMask(m_audioMask);
  if (m_streamMode & 0x40000) m_audioMask = 0;
  // The masks as requested are kept here, before the hardware and the media narrow the working
  // ones.
  m_reqVideoMask = m_videoMask;
  m_reqAudioMask = m_audioMask;
  m_reqInfoMask = m_infoMask;

  // 7. Hardware.
  if (m_hHardware) {
    if (avGetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo) != 0) caution("HwBoard unable to get video info");
    if (avGetInfo(&m_hHardware, m_audioMask, 2, &m_hwInfo2) != 0) caution("HwBoard unable to get audio info");
  } else {
    const char* stateName = m_pSyncWait ? m_pSyncWait->GetName() : nullptr;
    m_hHardware = avOpen(m_videoMask, m_audioMask, m_streamMode | (channel & 0xFF), nullptr, nullptr,
                         const_cast<char*>(stateName), nullptr);
    if (!m_hHardware) {
      ErrOut("qelInt->Open(0x%lX)", static_cast<unsigned long>(kErrHardwareOpen));
      return static_cast<int>(kErrHardwareOpen);
    }
    dword(m_configKey, "Compression", &m_compression, false);
    dword(m_configKey, "DefCompRateSize", &m_compRateSize, false);
    m_takeHwChannels(true);
    uint32_t standard = m_hwValue(ctGetValue, 900, MEDIACMD_NOT_GIVEN);
    if (standard != MEDIACMD_NOT_GIVEN) m_signalFormat = standard;
    m_hiDef = m_signalFormat == 0x1100401D || m_signalFormat == 0x1120421D || m_signalFormat == 0x1120501D;
    vsyncVBlankStandard(m_signalFormat);
    if (m_videoMask) {
      avGetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo);
      m_vga = strstr(m_hwInfo.name, "VGADriver") != nullptr;
      if (m_hwInfo.dataRate > 499999 && m_frameLoad < 3) m_defaultFrameLoad = m_frameLoad = 5;
      if (!m_vga) mfSetDefaults(nullptr, &m_hwInfo, nullptr);
    } else {
      caution("HwBoard returned no video channels");
    }
    if (m_audioMask) {
      avGetInfo(&m_hHardware, m_audioMask, 2, &m_hwInfo2);
      mfSetDefaults(nullptr, nullptr, &m_hwInfo2);
    } else {
      caution("HwBoard returned no audio channels");
    }
  }

  // 8. Media files.
  if (!m_hCurrentFile) {
    uint32_t flags = 0;
    if (m_clipOnly) flags |= 0x20000000;
    if (m_shareFiles == 0) flags |= 0x40000000;
    flags |= m_filePref & 0xFF000;
    if (m_audioWriteType == 17 || m_audioWriteType == 33) flags |= 0x4000000;
    if (m_audioWriteType == 34) flags |= 0xC000000;
    if (m_audioWriteType == 36) flags |= 0x6000000;
    m_spaceOpenFlags = flags;
    m_hClipSpaceFile = m_openSpaceFile(m_clipFile, flags, 0x860009, "Clips.log", &m_clipSpacePath);
    m_hTcSpaceFile = m_openSpaceFile(m_tcFile, flags, 0x850008, "Default.edl", &m_tcSpacePath);
    // The spaces and the hardware get the type that the signal implies; m_tcType itself keeps the
    // configured one.
    uint32_t tcType = tcTypeForStandard(m_signalFormat, m_tcType);
    for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
      m_fileValue(f, ctSetValue, 728, m_audioWriteType);
      m_fileValue(f, ctSetValue, 8, tcType);
    }
    m_hwValue(ctSetValue, 8, tcType);

    // The timecode space is listed in the clip space as a clip; so are the film and edit
    // spaces for the formats they serve.
    m_insertSpaceClip("::VTR_TC", m_tcSpacePath.c_str());
    if (spaceClipKinds(m_hwInfo.bmi.biCompression) != 0) {
      if (m_filmFile[0] && ymOSFileExists(m_filmFile)) m_insertSpaceClip("::Film", m_filmFile);
      if (m_editFile[0] && ymOSFileExists(m_editFile)) m_insertSpaceClip("::Edit", m_editFile);
    }
  }

  // 9. What the current media holds, pushed to the hardware.
  MFHANDLE describe = m_hCurrentFile ? m_hCurrentFile : m_hClipSpaceFile;
  if (describe) {
    uint32_t fv = 0, fa = 0, fi = 0;
    mfChannels(describe, &fv, &fa, &fi);
    // Copies are filled, so m_hwInfo and m_hwInfo2 change only by what the hardware reports after
    // it was given them.
    QELVIDEO video = m_hwInfo;
    QELAUDIO audio = m_hwInfo2;
    mfGetFileInfo(&describe, 1, nullptr, &video, &audio, nullptr);
    // A kind of channel that the media lacks is switched off by clearing its mask, and the steps
    // below then leave it out.
    if (fv & m_videoMask) {
      avSetInfo(&m_hHardware, m_videoMask, 1, &video);
      avGetInfo(&m_hHardware, m_videoMask, 1, &m_hwInfo);
    } else {
      m_videoMask = 0;
      caution("MF returned no video channels");
    }
    if (fa & m_audioMask) {
      avSetInfo(&m_hHardware, m_audioMask, 2, &audio);
      avGetInfo(&m_hHardware, m_audioMask, 2, &m_hwInfo2);
    } else {
      m_audioMask = 0;
      caution("MF returned no audio channels");
    }
  }

  // 10. Variable-rate 720p.
  if (m_hwInfo.bmi.biWidth == 1280 && std::abs(m_hwInfo.bmi.biHeight) == 720) m_chooseVariRate();

  // 11. The current file.
  for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
    if (*f) mfSetSysInfo(f, 1, nullptr, m_videoMask ? &m_hwInfo : nullptr, m_audioMask ? &m_hwInfo2 : nullptr, nullptr);
  }
  // A preview channel has no spaces and keeps the file it opened.
  if (m_hClipSpaceFile || m_hTcSpaceFile)
    m_hCurrentFile = m_spaceMode == 1 && m_hTcSpaceFile ? m_hTcSpaceFile : m_hClipSpaceFile;
  if (m_hCurrentFile) mfSetHandle(m_hCurrentFile, 1);
  m_fileValue(&m_hCurrentFile, ctGetValue, 0xFFFFFFFDu, MEDIACMD_NOT_GIVEN);
  m_hwValue(ctGetValue, 0xFFFFFFFDu, MEDIACMD_NOT_GIVEN);

  // 12. Counter range and the current state.
  uint32_t length = m_hwInfo.frameCount;
  if (m_hCurrentFile) {
    QELVIDEO fv{};
    if (mfGetFileInfo(&m_hCurrentFile, 1, nullptr, &fv, nullptr, nullptr) == 0 && fv.frameCount) length = fv.frameCount;
  }
  // A preview keeps its file's own count: Open sizes the range by the video description.
  if (m_previewRange) length = m_previewRange;
  if (length < 2) length = tc2Maximum(m_tcType);
  m_clipLength = length;
  m_counter.SetRange(0, static_cast<int32_t>(length));
  m_computeMaxTcFrame();
  if (m_pSyncWait) {
    MEDIACMD s;
    mediaCmdInit(&s, ctPause, cmdflagPosAbs | cmdflagSpeed);
    s.speed = 0;
    s.position = m_currentPosition;
    s.start = 0;
    s.end = std::min(length, m_maxTcFrame);
    m_pSyncWait->SetCurrentState(s);
  }

  // 13. Frame duration.
  if (m_videoMask && m_hwInfo.rate) {
    m_frameNumerator = 1000 * m_hwInfo.scale / m_hwInfo.rate;
    m_frameDenominator = 1;
  } else {
    m_frameNumerator = 1001;
    m_frameDenominator = 30;
  }
  m_nextFrameMs = m_frameRemainder = m_lastStep = 0;

  // 14. Record drive, by the record folder.
  unsigned mb = 0, rest = 0;
  // -1 stands for unknown and remains if the free space can't be read; the total is only logged.
  m_driveSpaceMB = -1;
  if (m_getDriveTotal(static_cast<const char*>(m_recordDirectory), &mb, &rest) == 0)
    ErrOut("ZOLT:  Current total space %u megabytes on record drive", mb);
  if (m_getDriveFree(static_cast<const char*>(m_recordDirectory), &mb, &rest) == 0) {
    ErrOut("ZOLT:  Current free space %u megabytes on record drive", mb);
    m_driveSpaceMB = static_cast<int32_t>(mb);
  }

  // 16. The worker.
  if (!m_hThread.load()) {
    m_savedPriority.store(2);
    CQELBase::Open(channel);
  }

  // 17. Start-up values.
  m_queueValue(ctSetValue, 7, m_tcSource);
  m_queueValue(ctSetValue, 20, static_cast<uint32_t>(m_playDelay));
  m_queueValue(ctGetValue, 727, MEDIACMD_NOT_GIVEN);
  m_queueValue(ctSetValue, 65537, m_spaceMode == 1 ? 1 : 0);
  m_SetMaxWriteFrames();
  if (getSaveCurrent()) m_saveReg();
  m_cmdReady = true;

  // 18. The "AUTOLOOP" clip plays in a loop; otherwise pause on the last clip.
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, 0x12000, 95);
  q.channel = m_channel;
  mediaCmdSetClipId(&q, "AUTOLOOP");
  const bool autoloop = m_hCurrentFile && mfSetMode(&m_hCurrentFile, &q) == 0 && q.position != MEDIACMD_NOT_GIVEN;
  if (autoloop) {
    uint32_t start = q.start, end = q.end;
    MEDIACMD p;
    mediaCmdInit(&p, ctPause, cmdflagStrings);
    p.channel = m_channel;
    mediaCmdSetClipId(&p, "AUTOLOOP");
    AddCmd(&p);
    // Holds up Open's caller for 100 ms with the Pause queued and the Play not yet, which gives
    // the worker time to take the Pause first.
    ymOSSleep(100);
    mediaCmdInit(&p, ctPlay, 0x402500 | cmdflagSpeed);
    p.channel = m_channel;
    p.speed = MEDIACMD_SPEED_NORMAL;
    p.start = start;
    p.end = end;
    mediaCmdSetClipId(&p, "AUTOLOOP");
    AddCmd(&p);
  } else if (m_lastClip[0]) {
    MEDIACMD p;
    mediaCmdInit(&p, ctPause, cmdflagMasks);
    p.channel = m_channel;
    mediaCmdSetClipId(&p, m_lastClip);
    AddCmd(&p);
    // An exception here is only logged: the Pause on the clip is already queued, and the channel
    // still opens.
    try {
      MEDIACMD a = m_askClipInfo(m_lastClip, "", 0x12000);
      if (a.position != MEDIACMD_NOT_GIVEN && m_pSyncWait) {
        MEDIACMD st = m_pSyncWait->GetCurrentState();
        st.start = a.start;
        st.end = a.end;
        memcpy(st.data, a.data, MEDIACMD_CLIPID_SIZE - MEDIACMD_HEADER_SIZE);
        char file[CQELSettings::kTextRoom];
        mediaCmdGetString(&a, MEDIACMD_NAMES_OFFSET, file, sizeof file);
        mediaCmdPutString(&st, MEDIACMD_NAMES_OFFSET, file);
        st.flags |= cmdflagStrings;
        m_pSyncWait->SetCurrentState(st);
      }
    } catch (...) {
      ErrOut("qelInt add cmd exception %s get clipinfo", m_lastClip);
    }
  }

  // 19. Record data rate.
  uint32_t rateMode = m_hwValue(ctGetValue, 731, MEDIACMD_NOT_GIVEN);
  // In modes 1 and 4 the channel's own rate is the master and goes out times eight: the default
  // 10000 is sent as 80000.
  if (rateMode == 1 || rateMode == 4) {
    for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) m_fileValue(f, ctSetValue, 902, m_recKBPerSec * 8);
    m_hwValue(ctSetValue, 902, m_recKBPerSec * 8);
  } else if (rateMode == 16 || rateMode == 4096) {
    uint32_t kb = m_hwValue(ctGetValue, 902, MEDIACMD_NOT_GIVEN);
    if (kb != MEDIACMD_NOT_GIVEN) m_recKBPerSec = kb;
  }

  // 20. Stop, and the current file's timecode values.
  // A Stop queued behind the looping Play would end it at once.
  if (!autoloop) {
    MEDIACMD stop;
    mediaCmdInit(&stop, ctStop, 0);
    stop.channel = m_channel;
    AddCmd(&stop);
  }
  m_fileValue(&m_hCurrentFile, ctSetValue, 8, m_tcType);
  m_fileValue(&m_hCurrentFile, ctSetValue, 7, m_tcSource);

  // 21.
  m_open = 1;
  ErrOut("CHANNEL HAS FINISHED OPENING");
  return 0;
}

// Shuts down in stages: exports, the intake of commands, the saved settings and state, the worker,
// and last the files and the hardware. The exchange makes a second call, or one after a failed
// Open, return 0 as soon as the exports are dropped.
int CMediaChannel::Close() {
  m_dropExports();
  if (!m_cmdReady.exchange(false)) return 0;
  // With the initial settings this waits at most 101 polls of 2 ms, about 0.2 s, for a command in
  // progress; after that closing goes on and only a log line tells of it.
  uint32_t polls = 0;
  while (m_cmdProcessing.load() && polls++ < m_busyPolls) ymOSSleep(m_busyPollMs);
  if (m_cmdProcessing.load()) ErrOut("Command Processing on close qelCMC");
  m_accessRegSettings(nullptr, 1);
  m_open = 0;

  if (m_pSyncWait) {
    // The worker still runs here and sets the state itself.
    m_pSyncWait->EditCurrentState([this](MEDIACMD& s) {
      s.command = ctTerminate;
      if (m_spaceMode == 1) m_currentPosition = s.position;
    });
    if (m_channel == 0) {
      MEDIACMD s = m_pSyncWait->GetCurrentState();
      mediaCmdGetClipId(&s, m_lastClip);
      m_saveReg();
    }
  }

  for (MFHANDLE* h : {&m_hCurrentFile, &m_hClipSpaceFile, &m_hTcSpaceFile}) {
    if (*h) mfSetHandle(*h, 0);
  }
  // The worker uses the handle until it has stopped; the hardware closes after it.
  CQELBase::Close();
  HWBHANDLE hw = m_hHardware;
  m_hHardware = nullptr;

  // Usually an alias of one of the spaces closed below; cleared first so that it is not left
  // pointing at a closed file.
  m_hCurrentFile = nullptr;
  if (m_hTcSpaceFile == m_hClipSpaceFile) m_hTcSpaceFile = nullptr;
  for (MFHANDLE* h : {&m_hClipSpaceFile, &m_hTcSpaceFile, &m_hInlayFile}) {
    if (*h) mfClose(h);
  }
  if (hw) avClose(&hw);
  if (m_ownSyncWait && m_pSyncWait) {
    syncwaitRelease(m_pSyncWait);
    m_pSyncWait = nullptr;
    m_ownSyncWait = false;
  }
  if (m_inlayBuffer) DFrameMem(DFRAME_RELEASE, 0, 0, &m_inlayBuffer);
  return 0;
}

// Reads, writes or resets the settings through one list of keys. Several defaults are put in first
// on a read or a reset, so that a reset with write stores them; a plain write stores the members
// as they are. Zeros and out-of-range values are mostly corrected after the access, so a
// correction reaches the configuration only with the next write.
int CMediaChannel::m_accessReg(int write, int reset) {
  int result = CQELBase::m_accessReg(write, reset);
  const bool writing = write != 0;
  const bool plainWrite = writing && !reset;
  auto access = [&](const char* key, const char* name, uint32_t* v) { dword(key, name, v, writing); };

  if (!plainWrite) m_recKBPerSec = 10000;
  access(m_configKey, "RecKBPerSec", &m_recKBPerSec);
  if (m_recKBPerSec == 0) m_recKBPerSec = 10000;

  if (!plainWrite) {
    m_frameDropMode = 0;
    m_audioWriteType = 32;
  }
  access(m_configKey, "FrameDropMode", &m_frameDropMode);
  access(m_configKey, "AudioWriteType", &m_audioWriteType);
  if (m_audioWriteType == 0) m_audioWriteType = 32;
  access(m_configKey, "MaxConcurrentOverlapped", &m_maxConcurrentOverlapped);

  if (writing) {
    // A load of 0 or 1 is stored as 0, which a later read turns into the default 5.
    uint32_t load = m_defaultFrameLoad <= 1 ? 0 : m_defaultFrameLoad;
    dword(m_configKey, "DefaultFrameLoad", &load, true);
    uint32_t old = m_useOldOverlap > 1 ? 0 : m_useOldOverlap;
    dword(m_configKey, "UseOldOverlapMethod", &old, true);
  } else {
    dword(m_configKey, "DefaultFrameLoad", &m_defaultFrameLoad, false);
    if (m_defaultFrameLoad == 0) m_defaultFrameLoad = 5;
    m_frameLoad = m_defaultFrameLoad;
    m_disableDiskSpaceCheck = 0;
  }
  access(m_configKey, "DisableDiskSpaceCheck", &m_disableDiskSpaceCheck);
  access(m_configKey, "StopAtVTRExtents", &m_stopAtVTRExtents);
  // Keeps the load between 1 and 8: a configured 12 becomes 8 and 0 becomes 5.
  if (m_defaultFrameLoad > 8) m_defaultFrameLoad = 8;
  if (m_defaultFrameLoad == 0) m_defaultFrameLoad = 5;
  m_frameLoad = m_defaultFrameLoad;

  // This key lies under the fixed root rather than m_configKey, so every channel reads and writes
  // the same one.
  access(kConfigRoot, "AllowBigTimeCode", &m_allowBigTimeCode);
  if (!writing) m_liveFollowTolerance = 16;
  access(m_configKey, "LiveFollowFrameTolerance", &m_liveFollowTolerance);
  if (m_liveFollowTolerance <= 15) m_liveFollowTolerance = 16;
  return result;
}

int CMediaChannel::m_SetMaxWriteFrames() {
  m_maxWriteFrames = 1;
  return 1;
}

int CMediaChannel::setApplicationID(uint32_t id) {
  int r = CQELSettings::setApplicationID(id);
  MEDIACMD c;
  mediaCmdInit(&c, ctSetValue, 0x10040, 1100006);
  c.position = id;
  for (MFHANDLE* f : {&m_hClipSpaceFile, &m_hTcSpaceFile}) {
    // mfSetMode may write its answer into the record it is given, so each file gets a fresh copy
    // and the hardware the unchanged original.
    MEDIACMD copy = c;
    if (*f) mfSetMode(f, &copy);
  }
  if (m_hHardware) avSetMode(&m_hHardware, &c);
  return r;
}

int CMediaChannel::setInlayFile(char* path) {
  // A file that is already open under the same path is kept. Any other path, null included, closes
  // it before the new one is stored.
  if (m_hInlayFile && path && strcmp(path, m_inlayFile) == 0) return 1;
  if (m_hInlayFile) mfClose(&m_hInlayFile);
  CQELSettings::setInlayFile(path);
  return 1;
}

int CMediaChannel::setExportDirectory(char* path) {
  if (path && path[0] && !ymOSFileExists(path)) ymOSMakeDir(path, 0777);
  CQELSettings::setExportDirectory(path);
  return 0;
}

int CMediaChannel::setExportFileName(char* name) {
  CQELSettings::setExportFileName(name);
  return 0;
}

// With narrow the channel keeps only what both it and the hardware have: a mask of 3 against 1
// leaves 1. Otherwise the hardware's masks are taken whole. If avChannels fails, all three masks
// stay as they were.
void CMediaChannel::m_takeHwChannels(bool narrow) {
  uint32_t v = 0, a = 0, i = 0;
  if (avChannels(&m_hHardware, &v, &a, &i) != 0) return;
  m_videoMask = narrow ? (m_videoMask & v) : v;
  m_audioMask = narrow ? (m_audioMask & a) : a;
  m_infoMask = narrow ? (m_infoMask & i) : i;
}
