#include "pequorvel.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "errlog.h"
#include "framepool.h"
#include "movload.h"
#include "qelutil.h"
#include "syncwait.h"
#include "ymcfg.h"

namespace {

constexpr uint32_t kDefaultRate = 30000, kDefaultScale = 1001;
// Tag carried in the speed field of SetValue 306, so the channel can tell our resets.
constexpr int32_t kValue306Tag = 0x50455156;

// Milliseconds since the previous mark; moves the mark.
uint32_t lap(uint32_t& mark) {
  const uint32_t now = vsyncGetCurMs();
  const uint32_t d = now - mark;
  mark = now;
  return d;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The decimal digits at p as a number, saturating; no digits give 0.
uint32_t leadingNumber(const char* p) {
  uint64_t v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + uint64_t(*p++ - '0');
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

void defaultVideo(QELVIDEO& v) {
  memset(&v, 0, sizeof(v));
  v.bmi.biSize = sizeof(BITMAPINFOHEADER);
  v.bmi.biWidth = 720;
  v.bmi.biHeight = 486;
  v.bmi.biPlanes = 1;
  v.bmi.biBitCount = 32;
  v.bmi.biCompression = 0;
  v.bmi.biSizeImage = 1399680;
  v.rowBytes = 2880;
  v.rate = kDefaultRate;
  v.scale = kDefaultScale;
  v.sourceKind = QEL_KIND_VIDEO;
}

void defaultAudio(QELAUDIO& a) {
  memset(&a, 0, sizeof(a));
  a.wfx.wFormatTag = 1;
  a.wfx.nChannels = 2;
  a.wfx.nSamplesPerSec = 44100;
  a.wfx.nAvgBytesPerSec = 176400;
  a.wfx.nBlockAlign = 4;
  a.wfx.wBitsPerSample = 16;
  a.fourcc = MF_FOURCC('t', 'w', 'o', 's');
  a.sourceKind = QEL_KIND_AUDIO;
}

// The locator's buffering rule: a known live prefix buffers 100 ms, any other stream
// 2000 ms; a "buffering=" part names its own figure, the last one winning.
uint32_t streamBuffering(const std::string& locator) {
  static const char* const kLivePrefixes[] = {"srt:", "ndi:", "sdi:", "s2110:", "s2022:", "cdi:"};
  uint32_t buffering = 2000;
  for (const char* prefix : kLivePrefixes)
    if (startsWithNoCase(locator, prefix)) buffering = 100;
  size_t start = 0;
  while (start <= locator.size()) {
    const size_t amp = locator.find('&', start);
    const std::string part =
        locator.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (startsWithNoCase(part, "buffering=")) buffering = leadingNumber(part.c_str() + strlen("buffering="));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return buffering;
}

}  // namespace

uint32_t pePerFrameMs(uint32_t rate, uint32_t scale) {
  if (scale == 0) {
    rate = kDefaultRate;
    scale = kDefaultScale;
  }
  uint32_t fps = rate / scale;
  if (fps < 1) fps = 1;
  return 1000 / fps;
}

CPEQuorvel::CPEQuorvel(uint32_t playMode) {
  m_playMode = playMode;
  ymOSInitializeCriticalSection(&m_lock);
  m_playQ = new DLIST;
  m_cacheQ = new DLIST;
  d_ListInit(m_playQ);
  d_ListInit(m_cacheQ);

  initMediaCmd(&m_metaCmd);
  initMediaCmd(&m_cmd);
  snprintf(m_ownerTitle, sizeof(m_ownerTitle), "%s", "QuorvelPreview");

  uint32_t topField = 0;
  if (ymCFGValueDword(-1, "QEL\\Advanced\\VGA", "TopField", &topField, 0) != 0) {
    topField = 0;
    ymCFGValueDword(-1, "QEL\\Advanced\\VGA", "TopField", &topField, 1);
  }
  m_topField = topField;

  defaultVideo(m_video);
  defaultAudio(m_audio);
  m_srcFourCC = m_video.bmi.biCompression;
  m_srcBitDepth = 32;
  m_srcAudioFourCC = MF_FOURCC('t', 'w', 'o', 's');
  m_hwFourCC = MF_FOURCC('y', 'u', 'v', '2');
  m_srcAudioChannels = m_outAudioChannels = m_audio.wfx.nChannels;
  m_srcAudioFreq = 44100;
  m_srcAudioBits = 16;
  m_msPerFrame = pePerFrameMs(m_video.rate, m_video.scale);
  qtEnter(0);
}

CPEQuorvel::~CPEQuorvel() {
  Close();
  flushAllQueues();
  for (DLIST** q : {&m_playQ, &m_cacheQ}) {
    freeQueue(*q);
    d_ListClose(*q);
    delete *q;
    *q = nullptr;
  }
  qelInfoDelete(&m_extra);
  ymOSDeleteCriticalSection(&m_lock);
}

void CPEQuorvel::PreviewOpenFlags(unsigned flags) {
  m_previewOpenFlags = (flags == 0 || flags == 0xFFFFFFFFu) ? kDefaultOpenFlags : flags;
}

unsigned CPEQuorvel::PreviewOpenFlags() {
  return m_previewOpenFlags;
}

void CPEQuorvel::SetIsPlaylist(int isPlaylist) {
  m_isPlaylist = static_cast<uint32_t>(isPlaylist);
}

void CPEQuorvel::SetOwnerTitle(char* title) {
  snprintf(m_ownerTitle, sizeof(m_ownerTitle), "%s", title ? title : "");
}

int CPEQuorvel::GetPreviewType() {
  return kPreviewType;
}

long CPEQuorvel::m_sendCmd() {
  return m_hw ? avSetMode(&m_hw, &m_cmd) : -1;
}

int CPEQuorvel::Open(unsigned long owner, char* locator, unsigned openArg, unsigned openFlags) {
  uint32_t mark = vsyncGetCurMs();
  const std::string copy = locator ? locator : "";
  m_readMode = openFlags;

  initMediaCmd(&m_cmd);
  m_cmd.command = ctPause;
  m_cmd.flags = cmdflagOverrideDeferred;
  m_sendCmd();

  m_hwState = 0;
  freePlayQ();
  freeCacheQ();
  m_hwState = kStateNone;
  flushAllQueues();
  m_loadPos = 0;
  m_seekFrame = 0;

  if (m_fileName) {
    ymOSEnterCriticalSection(&m_lock);
    releaseSource();
    if (m_reader) mftrClose(m_reader);
    m_reader = nullptr;
    if (m_media) mfClose(&m_media);
    m_media = nullptr;
    m_hwState = kStateNone;
    ymOSLeaveCriticalSection(&m_lock);
  }
  ErrOut("\ndpO-Close old file = %d ms ", lap(mark));

  CPreviewEngine::Open(owner, const_cast<char*>(copy.c_str()), openArg, openFlags);

  m_media = mfOpen(copy.c_str(), 0x80000000u, 1, nullptr, 3, 0x80, 0x80000000u);
  if (!m_media) {
    ErrFmtOut(ERRLEVEL_ERROR, 0, 0, "ERROR(prevQuorvel): %s\n\r", "Unable to open file");
    return static_cast<int>(kErrMediaOpen);
  }

  std::string searched = copy;
  if (ymOSIsNetworkStream(copy.c_str())) {
    m_isNetworkStream = 1;
    m_buffering = streamBuffering(copy);
    searched = copy.substr(0, copy.find('&'));
  } else {
    m_isNetworkStream = 0;
  }
  ErrOut("\ndpO-MFOpen = %d ms ", lap(mark));
  SetIsPlaylist(searched.find(".edl") != std::string::npos);

  uint32_t fileVideo = 0, fileAudio = 0;
  mfChannels(m_media, &fileVideo, &fileAudio, nullptr);
  mfGetFileInfo(&m_media, 0xFFFFFFFFu, &m_general, &m_video, &m_audio, &m_extra);
  if (m_video.scale == 0) {
    m_video.rate = kDefaultRate;
    m_video.scale = kDefaultScale;
  }
  m_tcType = m_extra.fileTcType;
  m_tcTypeLTC = m_extra.ltcType;
  m_tcTypeVITC = m_extra.vitcType;
  if (m_video.rate / m_video.scale > 31) {
    // A single-rate time code of a double-rate source counts frame pairs.
    uint32_t doubled = 0;
    switch (m_extra.fileTcType) {
      case 8:
        doubled = 16;
        break;
      case 4:
        doubled = 32;
        break;
      case 2:
        doubled = 64;
        break;
      default:
        break;
    }
    if (doubled) m_tcType = m_tcTypeLTC = m_tcTypeVITC = doubled;
  }
  if (m_audio.wfx.nChannels < 2) {
    m_audio.wfx.nChannels = 2;
    m_audioMask = 3;
    fileAudio = 3;
  }
  ErrOut("\ndpO-MFGetInfo = %d ms ", lap(mark));

  const uint32_t width = qelVideoWidth(m_video);
  switch (width) {
    case 704:
    case 720:
    case 1280:
    case 1920:
    case 2048:
    case 3840:
    case 4096:
    case 7680:
    case 8192: {
      const uint32_t progressive = (m_video.frameType & QEL_FRAME_SCAN_MASK) == QEL_FRAME_INTERLACED ? 0 : 1;
      m_signalFormat = static_cast<int32_t>(
          vidGetSignalFormat(m_video.rate, m_video.scale, width, qelVideoHeight(m_video), progressive));
      break;
    }
    default:
      m_signalFormat = -1;
      break;
  }
  m_msPerFrame = pePerFrameMs(m_video.rate, m_video.scale);

  PreviewOpenFlags(openArg);

  if (m_hw && (fileVideo != m_openVideoMask || fileAudio != m_openAudioMask || openArg != m_openFlags)) {
    avClose(&m_hw);
    m_hw = nullptr;
    ErrOut("\ndpO-HwBoardClose = %d ms ", lap(mark));
  }
  m_openVideoMask = fileVideo;
  m_openAudioMask = fileAudio;
  m_openFlags = openArg;
  m_playMode &= ~(kPlayModeVideoOff | kPlayModeAudioOff);

  if (!m_hw) {
    m_hwOpenChannel(openArg, fileVideo, fileAudio);
    ErrOut("\ndpO-HwBoard Open = %d ms ", lap(mark));
  }
  if (m_hw) m_hwConfigure(openArg);
  ErrOut("\ndpO-HwBoardSet = %d ms ", lap(mark));
  m_hwFinish();

  if (m_startThreads() != 0) return -1;
  GetCurTcType(0);
  m_loadPos = 4294967295.0;
  m_frameInfo.frame = 0;
  m_seekFrame = 0;
  m_lastLoaded = -1;

  if (m_hw) {
    initMediaCmd(&m_cmd);
    m_cmd.command = ctGetValue;
    m_cmd.flags = cmdflagCmdAlt | 0x40;
    m_cmd.cmdalt = 306;
    m_sendCmd();
    const uint32_t answer = m_cmd.position;
    initMediaCmd(&m_cmd);
    m_cmd.command = ctSetValue;
    m_cmd.flags = cmdflagCmdAlt | 0x50;
    m_cmd.cmdalt = 306;
    m_cmd.position = answer;
    m_cmd.speed = kValue306Tag;
    m_sendCmd();
    initMediaCmd(&m_cmd);
    m_cmd.command = ctPause;
    m_cmd.flags = 0x40;
    m_cmd.position = static_cast<uint32_t>(m_seekFrame.load());
    m_sendCmd();
  }

  m_isOpen = 1;
  ErrOut("\ndpO-Open Finished = %d ms ", lap(mark));
  return 0;
}

uint32_t CPEQuorvel::m_startThreads() {
  if (!m_hLoadThread) {
    // The flag is raised before the thread exists, so a Close that comes first is seen.
    m_loadRunning = 1;
    m_hLoadThread = ymOSCreateThread(nullptr, 0, _LoadThread, this, 0, &m_loadThreadId, "PELoad");
    if (!m_hLoadThread) {
      m_loadRunning = 0;
      Close();
      return 0xFFFFFFFFu;
    }
  }
  if (!m_hDrawThread) {
    m_drawRunning = 1;
    m_hDrawThread = ymOSCreateThread(nullptr, 0, _DrawThread, this, 0, &m_drawThreadId, "PEDisplay");
    if (!m_hDrawThread) {
      m_drawRunning = 0;
      ErrFmtOut(ERRLEVEL_CAUTION, 0, 0, "CAUTION(prevQuorvel): %s\n\r",
                "Caution:  No Draw thread available ");
    }
  }
  if (!ymOSSetPriorityClass(ymOSGetCurrentProcess(), 128)) ymOSSetPriorityClass(ymOSGetCurrentProcess(), 32);
  if (m_hDrawThread) ymOSSetThreadPriority(m_hDrawThread, 2);
  if (m_hLoadThread) ymOSSetThreadPriority(m_hLoadThread, 2);
  return 0;
}

void CPEQuorvel::m_stopThread(YMHANDLE& handle, uint32_t& id, const char* pollTag, int polls,
                              const char* message, const char* name) {
  uint32_t code = YM_THREAD_STILL_RUNNING;
  for (int i = 0; i < polls && code == YM_THREAD_STILL_RUNNING; ++i) {
    ymOSSleep(10);
    code = YM_THREAD_STILL_RUNNING;
    if (!ymOSGetExitCodeThread(handle, &code, pollTag)) break;
  }
  if (code == YM_THREAD_STILL_RUNNING) {
    ErrFmtOut(ERRLEVEL_CAUTION, 0, 0, "CAUTION(prevQuorvel): %s\n\r", message);
    ymOSTerminateThread(handle, 0, name);
  } else {
    ymOSCloseThread(handle, name);
  }
  handle = nullptr;
  id = 0;
}

int CPEQuorvel::Close() {
  m_isOpen = 0;
  m_seekFrame = -1;
  m_drawMode = 0;
  m_hwState = kStateNone;
  if (m_hLoadThread) {
    m_loadRunning = 0;
    m_drawRunning = 0;
    ymOSSleep(33);
    m_stopThread(m_hLoadThread, m_loadThreadId, "PEQuorvel", kLoadClosePolls,
                 "Unable to close thread, terminating (PreviewEngine)", "PreviewEngine");
  }
  if (m_hDrawThread) {
    m_drawRunning = 0;
    m_stopThread(m_hDrawThread, m_drawThreadId, "PEQuorvelDraw", kDrawClosePolls,
                 "Unable to close thread, terminating (PreviewEngineDraw)", "PreviewEngineDraw");
  }
  m_loadActive = 0;
  // Frames are given back whether or not a channel is open, so none is lost.
  freePlayQ();
  freeCacheQ();
  if (m_media) {
    if (m_reader) mftrClose(m_reader);
    m_reader = nullptr;
    mfClose(&m_media);
    m_media = nullptr;
  }
  if (m_hw) {
    avClose(&m_hw);
    m_hw = nullptr;
  }
  return 0;
}

int CPEQuorvel::Reset() {
  // The channel set-up is redone on the open source; until that lands the engine keeps
  // its channel and restarts any thread that is missing.
  flushAllQueues();
  if (!m_media) return 0;
  return m_startThreads() == 0 ? 0 : -1;
}

void CPEQuorvel::m_hwOpenChannel(uint32_t openFlags, uint32_t fileVideoMask, uint32_t fileAudioMask) {
  if (fileVideoMask) {
    m_videoMask = 1;
  } else {
    m_videoMask = 0;
    m_playMode |= kPlayModeVideoOff;
  }
  m_audioMask = fileAudioMask ? fileAudioMask : 3;
  const uint32_t video = m_videoMask ? m_videoMask : 1;
  if (openFlags & 0x40000000u) {
    m_hw = avOpen(video, m_audioMask >= 4 ? m_audioMask : 3, (openFlags & 0x600u) | 0xC0000100u, nullptr,
                  nullptr, nullptr, nullptr);
    m_hardwareFound = 0;
  } else {
    m_hw = avOpen(video, m_audioMask, openFlags | 0x80004000u, nullptr, nullptr, nullptr, nullptr);
  }
}

void CPEQuorvel::m_hwConfigure(uint32_t /*openFlags*/) {
  // Board test, owner registration, channel masks, formats and audio set-up come with
  // the hardware set-up work; the channel then shows its own default format.
}

void CPEQuorvel::m_hwFinish() {
  if (!m_media) return;
  const bool hasVideo = m_videoMask != 0 && !(m_playMode & kPlayModeVideoOff);
  if (m_hw) {
    const uint32_t rate = hasVideo ? m_video.rate : m_general.rate;
    const uint32_t scale = hasVideo ? m_video.scale : m_general.scale;
    m_clock.SetModeAudio(m_audio.wfx.nSamplesPerSec, rate, scale);
    m_clock.Step();
    const uint32_t fourcc = m_srcFourCC;
    mfGetFileInfo(&m_media, 0xFFFFFFFFu, &m_general, &m_video, &m_audio, &m_extra);
    m_srcFourCC = fourcc;
    if (m_audio.wfx.nChannels < 2) m_audio.wfx.nChannels = 2;
  }
  uint32_t srcAudioMask = 0;
  mfChannels(m_media, nullptr, &srcAudioMask, nullptr);
  m_srcAudioChannels = totalChannels(srcAudioMask);
  m_outAudioChannels = totalChannels(m_audioMask);
  m_srcFourCC = m_video.bmi.biCompression;
  m_srcBitDepth = m_video.bmi.biBitCount;
  m_srcAudioFourCC = m_audio.fourcc;
  m_srcAudioFreq = m_audio.wfx.nSamplesPerSec;
  m_srcAudioBits = m_audio.wfx.wBitsPerSample;

  m_reader = mftrOpen(m_media);
  const int64_t audioBytes =
      m_reader ? mftrReadFrameUnc(m_reader, 0, 1, 3, 0, nullptr, nullptr, 0, 0xFFFFFFFFu) : 0;
  m_audioFrameSize = audioBytes > 0 ? static_cast<uint32_t>(audioBytes) : 0;
  if (hasVideo) {
    m_displayHeight = qelVideoHeight(m_video);
    m_displayWidth = qelVideoWidth(m_video);
    m_frameCount = m_general.frameCount > m_video.frameCount ? m_general.frameCount : m_video.frameCount;
  } else {
    m_displayHeight = 240;
    m_displayWidth = 360;
    m_hwVideoOffset = 0;
    uint32_t frames = m_general.frameCount;
    if (frames == 0) {
      const uint32_t fps = m_general.scale ? m_general.rate / m_general.scale : 0;
      const uint64_t perFrame = (fps ? m_audio.wfx.nSamplesPerSec / fps : 0) + 1;
      frames = static_cast<uint32_t>(m_general.sampleCount / perFrame + 1);
    }
    m_frameCount = frames;
  }
}

void CPEQuorvel::freeQueue(DLIST* queue) {
  if (!queue) return;
  while (void* record = d_ListRemoveHead(queue)) {
    DFRAME* frame = static_cast<DFRAME*>(record);
    DFrameMem(DFRAME_RELEASE, 0, 0, &frame);
  }
}

void CPEQuorvel::freePlayQ() {
  freeQueue(m_playQ);
}

void CPEQuorvel::freeCacheQ() {
  m_cacheCursor = nullptr;
  freeQueue(m_cacheQ);
}

void CPEQuorvel::flushAllQueues() {
  freePlayQ();
  freeCacheQ();
}
