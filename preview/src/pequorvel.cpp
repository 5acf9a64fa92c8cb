/*
 * Plays a file or stream by joining a media source (m_media and its m_reader) to an output channel
 * (m_hw). Open and ResetHwBoard follow the same path: stop the threads, describe the source, keep
 * or reopen the channel, settle the picture and sound format between the two ends, and let
 * m_startAt start the threads again. Channel commands are built in the one shared record m_cmd,
 * which also brings back the answers, so it is cleared before each use. The reader depends on the
 * media and the threads on both, so teardown runs threads first, then reader, then media.
 */
#include "pequorvel.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <chrono>
#include <string>

#include "errlog.h"
#include "codecaux.h"
#include "fourcc.h"
#include "framepool.h"
#include "movload.h"
#include "qelutil.h"
#include "qelutil_signal.h"
#include "syncwait.h"
#include "ymcfg.h"

namespace {

// 30000 / 1001 is 29.97 frames a second. The pair replaces a description whose scale is 0, which
// could not be divided by.
constexpr uint32_t kDefaultRate = 30000, kDefaultScale = 1001;
// Tag carried in the speed field of SetValue 306, so the channel can tell our resets.
constexpr int32_t kValue306Tag = 0x50455156;

// Milliseconds since the previous mark; moves the mark.
uint32_t lap(uint32_t& mark) {
  const uint32_t now = vsyncGetCurMs();
  // Unsigned subtraction stays right when the millisecond counter wraps: a mark of 0xFFFFFFF0 and
  // a now of 0x10 give 32.
  const uint32_t d = now - mark;
  mark = now;
  return d;
}

// Compares only as many characters as the prefix has. A shorter text fails at its closing zero, so
// no length test is needed.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The decimal digits at p as a number, saturating; no digits give 0.
uint32_t leadingNumber(const char* p) {
  uint64_t v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + uint64_t(*p++ - '0');
    // Tested after each digit, so v is below 2^32 before every multiplication and the 64-bit value
    // cannot overflow. "4294967296" comes out as 0xFFFFFFFF.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

// The sizes depend on each other: 720 pixels of 4 bytes make a row of 2880, and 486 rows make
// 1399680. Change them together.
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

// Two channels of 16 bits make a block of 4 bytes, and 44100 blocks a second make 176400 bytes.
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
  // Walks the parts between '&' signs. "srt:x&buffering=250" starts at 100 by its prefix and ends
  // at 250; "buffering=" without digits gives 0. A trailing '&' leaves start equal to the size,
  // which substr accepts and answers with an empty part.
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

// Whole-number arithmetic throughout: 30000/1001 becomes 29 frames and then 34 ms. Rates below one
// frame a second count as one and give 1000 ms. m_frameMs holds the unrounded figure.
uint32_t pePerFrameMs(uint32_t rate, uint32_t scale) {
  if (scale == 0) {
    rate = kDefaultRate;
    scale = kDefaultScale;
  }
  uint32_t fps = rate / scale;
  if (fps < 1) fps = 1;
  return 1000 / fps;
}

// Estimates a frame count for sound without pictures. At 48000 Hz and 30000/1001, fps is 29 and
// perFrame 1656, so 480000 samples give 290. The added ones keep the divisor above 0 and the
// answer at 1 or more, even for no samples.
uint32_t peFramesOfSound(uint64_t samples, uint32_t sampleRate, uint32_t rate, uint32_t scale) {
  const uint32_t fps = scale ? rate / scale : 0;
  const uint64_t perFrame = (fps ? sampleRate / fps : 0) + 1;
  return static_cast<uint32_t>(samples / perFrame + 1);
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
  // A non-zero result means the setting could not be read; 0 is then used and also stored, so the
  // entry exists for the next engine.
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

// Close comes first because it ends the threads that use the queues and the lock; the call
// resolves to this class's own Close, as calls in a destructor do. The queues are emptied before
// their heads are deleted, and m_lock goes last.
CPEQuorvel::~CPEQuorvel() {
  Close();
  flushAllQueues();
  freePlayQ();
  freeCacheQ();
  for (DLIST** q : {&m_playQ, &m_cacheQ}) {
    d_ListClose(*q);
    delete *q;
    *q = nullptr;
  }
  qelInfoDelete(&m_extra);
  ymOSDeleteCriticalSection(&m_lock);
}

// Both 0 and all ones mean "no choice" and select the default. m_openFlags keeps the caller's raw
// value, so the test for keeping a channel compares raw with raw.
void CPEQuorvel::PreviewOpenFlags(unsigned flags) {
  m_previewOpenFlags = (flags == 0 || flags == 0xFFFFFFFFu) ? kDefaultOpenFlags : flags;
}

unsigned CPEQuorvel::PreviewOpenFlags() {
  return m_previewOpenFlags;
}

void CPEQuorvel::SetIsPlaylist(int isPlaylist) {
  m_isPlaylist = static_cast<uint32_t>(isPlaylist);
}

// A null title becomes an empty one, and a title longer than the field is cut to fit, with its
// closing zero kept.
void CPEQuorvel::SetOwnerTitle(char* title) {
  snprintf(m_ownerTitle, sizeof(m_ownerTitle), "%s", title ? title : "");
}

int CPEQuorvel::GetPreviewType() {
  return kPreviewType;
}

// Sends whatever m_cmd holds and answers -1 without a channel, so callers may send without testing
// m_hw. A query's answer arrives in m_cmd itself.
long CPEQuorvel::m_sendCmd() {
  return m_hw ? avSetMode(&m_hw, &m_cmd) : -1;
}

// Answers 0 when the source is open and the load thread runs, kErrMediaOpen when the source cannot
// be opened, and -1 when the load thread cannot be started. A missing output channel is not an
// error: the set-up steps that need one are skipped.
int CPEQuorvel::Open(unsigned long owner, char* locator, unsigned openArg, unsigned openFlags) {
  uint32_t mark = vsyncGetCurMs();
  // Copied before anything is released: releaseSource below frees m_fileName, and a locator
  // pointing to that buffer would be lost with it. A null locator becomes an empty one.
  const std::string copy = locator ? locator : "";
  // A new file rewrites most of what the load and draw threads read: they stop here (before
  // the transport's lock, which the load thread may be waiting for), and m_startAt starts
  // them again.
  m_stopThreads();
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  // Mind the names: openFlags is kept as the read mode, while openArg is what later serves as the
  // channel's open flags.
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
    // Held while the reader and the media go away. The reader was opened on the media, so it is
    // closed first.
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

  // For a stream only the text before the first '&' is searched, so an ".edl" inside an option
  // does not make it a playlist. The search is case-sensitive and accepts the text at any place.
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
  m_describeSource(fileVideo, fileAudio, false);
  ErrOut("\ndpO-MFGetInfo = %d ms ", lap(mark));

  PreviewOpenFlags(openArg);
  // This test only decides the log line; m_keepOrCloseChannel makes the same test again and does
  // the closing, then records the new values.
  if (m_hw && (fileVideo != m_openVideoMask || fileAudio != m_openAudioMask || openArg != m_openFlags))
    ErrOut("\ndpO-HwBoardClose = %d ms ", lap(mark));
  m_keepOrCloseChannel(fileVideo, fileAudio, openArg);

  if (!m_hw) {
    m_hwOpenChannel(openArg, fileVideo, fileAudio);
    ErrOut("\ndpO-HwBoard Open = %d ms ", lap(mark));
  }
  if (m_hw) {
    m_hwConfigure(openArg, true);
    avSetInfo(&m_hw, 1, 2, &m_extra);
  }
  ErrOut("\ndpO-HwBoardSet = %d ms ", lap(mark));
  if (!m_startAt(4294967295.0)) return -1;

  if (m_hw) {
    initMediaCmd(&m_cmd);
    m_cmd.command = ctGetValue;
    m_cmd.flags = cmdflagCmdAlt | 0x40;
    m_cmd.cmdalt = 306;
    m_sendCmd();
    // Taken out at once, since the next initMediaCmd clears the record the answer came in. The
    // same value is then written back, now carrying the tag.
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

// Expects both threads to be stopped: m_hwFinish replaces the reader and the descriptions they
// use. False means the load thread could not be created, in which case m_startThreads has already
// closed the engine.
bool CPEQuorvel::m_startAt(double loadPos) {
  m_hwFinish();
  if (m_startThreads() != 0) return false;
  GetCurTcType(0);
  m_loadPos = loadPos;
  m_frameInfo.frame = 0;
  m_seekFrame = 0;
  m_lastLoaded = -1;
  return true;
}

// The load thread is required and its failure closes the engine; the draw thread is optional and
// its failure is only logged. A thread whose handle is still set is kept.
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
  // Applies to the whole process and not just to these two threads; the second class is tried only
  // when the first is refused.
  if (!ymOSSetPriorityClass(ymOSGetCurrentProcess(), 128)) ymOSSetPriorityClass(ymOSGetCurrentProcess(), 32);
  if (m_hDrawThread) ymOSSetThreadPriority(m_hDrawThread, 2);
  if (m_hLoadThread) ymOSSetThreadPriority(m_hLoadThread, 2);
  return 0;
}

// Waits at least 10 ms for each poll, so 10 polls give a thread 100 ms or more to see its cleared
// flag. After that it is ended by force. Clearing the handle is what lets m_startThreads create a
// new thread.
void CPEQuorvel::m_stopThread(YMHANDLE& handle, uint32_t& id, const char* pollTag, int polls,
                              const char* message, const char* name) {
  uint32_t code = YM_THREAD_STILL_RUNNING;
  for (int i = 0; i < polls && code == YM_THREAD_STILL_RUNNING; ++i) {
    ymOSSleep(10);
    // Set again before each query, so a query that fails without writing a code leaves the thread
    // counted as still running.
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

// Does nothing for a thread that was not started, so it may be called repeatedly. Both flags drop
// before the first wait, so the draw thread can finish while the load thread is being waited for.
void CPEQuorvel::m_stopThreads() {
  if (m_hLoadThread) {
    m_loadRunning = 0;
    m_drawRunning = 0;
    ymOSSleep(33);
    m_stopThread(m_hLoadThread, m_loadThreadId, "PEQuorvel", kLoadClosePolls,
                 "Unable to close thread, terminating (PreviewEngine)", "PreviewEngine");
  }
  if (m_hDrawThread) {
    // Needed again here, because without a load thread the block above was skipped and the flag is
    // still up.
    m_drawRunning = 0;
    m_stopThread(m_hDrawThread, m_drawThreadId, "PEQuorvelDraw", kDrawClosePolls,
                 "Unable to close thread, terminating (PreviewEngineDraw)", "PreviewEngineDraw");
  }
}

// May be called at any stage and more than once: each handle is tested before use and cleared
// after it. The file name stays, and the next Open releases it.
int CPEQuorvel::Close() {
  m_isOpen = 0;
  m_seekFrame = -1;
  m_drawMode = 0;
  m_hwState = kStateNone;
  // Must come before the queues, the reader and the media are released, since the threads work
  // with them.
  m_stopThreads();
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
  return static_cast<int>(ResetHwBoard());
}

// Sends the caller's own record and not m_cmd, so answers land in that record and a command being
// built in m_cmd is left alone.
int CPEQuorvel::SetModeHwBoard(void* record) {
  if (!record || !m_hw) return -1;
  return static_cast<int>(avSetMode(&m_hw, static_cast<MEDIACMD*>(record)));
}

// Tells an output board from the window driver by the name the channel gives, and stores the
// answer in m_hardwareFound. Without a channel, or with the 0x20000000 flag set, the answer is 0.
uint32_t CPEQuorvel::FindHardware() {
  m_hardwareFound = 0;
  if (!m_hw) return 0;
  uint32_t video = 0, audio = 0, info = 0;
  avChannels(&m_hw, &video, &audio, &info);
  QELVIDEO shown;
  defaultVideo(shown);
  avGetInfo(&m_hw, video, 1, &shown);
  // The array is longer than the text and padded with zeros, and all 24 bytes are compared, so a
  // longer name that merely begins the same way does not match.
  static const char kWindowDriver[24] = "HwBoard:VGADriver2";
  const bool board = memcmp(shown.name, kWindowDriver, sizeof(kWindowDriver)) != 0;
  m_hardwareFound = board && !(m_previewOpenFlags & 0x20000000u) ? 1 : 0;
  return m_hardwareFound;
}

// Reads the source's streams and descriptions and derives the time code type, signal format and
// frame times from them. m_media must be open. The masks it hands back decide whether the present
// channel can be kept.
void CPEQuorvel::m_describeSource(uint32_t& fileVideo, uint32_t& fileAudio, bool strictProgressive) {
  fileVideo = fileAudio = 0;
  mfChannels(m_media, &fileVideo, &fileAudio, nullptr);
  mfGetFileInfo(&m_media, 0xFFFFFFFFu, &m_general, &m_video, &m_audio, &m_extra);
  // Has to come before the frame-rate test below, which divides by the scale.
  if (m_video.scale == 0) {
    m_video.rate = kDefaultRate;
    m_video.scale = kDefaultScale;
  }
  m_tcType = m_extra.fileTcType;
  m_tcTypeLTC = m_extra.ltcType;
  m_tcTypeVITC = m_extra.vitcType;
  // Whole-number division: 30000/1001 gives 29 and stays single, 60000/1001 gives 59 and 50/1
  // gives 50, which count as double.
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
    // One doubled code replaces all three types, whatever the LTC and VITC types were. A file code
    // outside the table leaves them as read.
    if (doubled) m_tcType = m_tcTypeLTC = m_tcTypeVITC = doubled;
  }
  // Mono and silent sources are presented as stereo. Mask 3 is the lowest two channels, and as
  // fileAudio it also enters the comparison that keeps or closes the channel.
  if (m_audio.wfx.nChannels < 2) {
    m_audio.wfx.nChannels = 2;
    m_audioMask = 3;
    fileAudio = 3;
  }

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
      const uint32_t scan = m_video.frameType & QEL_FRAME_SCAN_MASK;
      // The two readings differ for a source that states no scan type: Open, which passes false,
      // takes it as progressive, while a reset, which passes true, wants the progressive bit and
      // takes it as interlaced.
      const uint32_t progressive =
          strictProgressive ? (m_video.frameType & QEL_FRAME_PROGRESSIVE ? 1 : 0) : (scan == QEL_FRAME_INTERLACED ? 0 : 1);
      m_signalFormat = static_cast<int32_t>(
          vidGetSignalFormat(m_video.rate, m_video.scale, width, qelVideoHeight(m_video), progressive));
      break;
    }
    default:
      // -1 means no known signal: m_hwConfigure then skips m_programBoard, and frameRateWord
      // leaves the channel's own value in place.
      m_signalFormat = -1;
      break;
  }
  m_msPerFrame = pePerFrameMs(m_video.rate, m_video.scale);
  // The exact frame time: 1000 * 1001 / 30000 is 33.37 ms, where m_msPerFrame has 34.
  m_frameMs = m_video.rate ? 1000.0 * m_video.scale / m_video.rate : 1000.0 * kDefaultScale / kDefaultRate;
  m_oddRate = 0;
}

// A channel survives only when the stream masks and open flags are the same as last time. The new
// values are recorded in either case, ready for the next comparison.
void CPEQuorvel::m_keepOrCloseChannel(uint32_t fileVideo, uint32_t fileAudio, uint32_t openFlags) {
  if (m_hw && (fileVideo != m_openVideoMask || fileAudio != m_openAudioMask || openFlags != m_openFlags)) {
    avClose(&m_hw);
    m_hw = nullptr;
  }
  m_openVideoMask = fileVideo;
  m_openAudioMask = fileAudio;
  m_openFlags = openFlags;
  // Cleared for the new source; the set-up steps that follow raise either bit again when its
  // stream is missing.
  m_playMode &= ~(kPlayModeVideoOff | kPlayModeAudioOff);
}

// Sets the open source up again from its start and puts the channel back in the state it had.
// Answers 0 when no source is open, after emptying the queues, and 0xFFFFFFFF when the load thread
// cannot be started.
uint32_t CPEQuorvel::ResetHwBoard() {
  const uint32_t openFlags = m_openFlags;
  if (!m_media) {
    flushAllQueues();
    return 0;
  }
  // As for Open: the threads stop while the source and the channel are set up again.
  m_stopThreads();
  std::lock_guard<std::recursive_mutex> g(m_cmdLock);
  flushAllQueues();

  uint32_t fileVideo = 0, fileAudio = 0;
  m_describeSource(fileVideo, fileAudio, true);
  PreviewOpenFlags(openFlags);
  m_keepOrCloseChannel(fileVideo, fileAudio, openFlags);

  uint32_t state = 1;  // pause
  if (m_hw) {
    // Read before the pause below overwrites it; the same number is sent as a command once the
    // set-up is done. A newly opened channel gets the pause.
    state = static_cast<uint32_t>(avStatus(m_hw, 1, 1));
    initMediaCmd(&m_cmd);
    m_cmd.command = ctPause;
    m_cmd.flags = cmdflagPosAbs;
    m_cmd.position = 0;
    m_sendCmd();
  } else {
    m_hwOpenChannel(openFlags, fileVideo, fileAudio);
  }
  if (m_hw) {
    m_hwConfigure(openFlags, false);
    m_msPerFrame = pePerFrameMs(m_video.rate, m_video.scale);
    avSetInfo(&m_hw, 1, 2, &m_extra);
  }
  if (!m_startAt(0)) return 0xFFFFFFFFu;

  if (m_hw) {
    m_setValue(306, 0, cmdflagCmdAlt | 0x50);
    initMediaCmd(&m_cmd);
    m_cmd.command = state;
    m_cmd.flags = 0;
    m_sendCmd();
  }
  if (m_hardwareFound == 1) {
    // Lets the board settle, then shows the current frame on it.
    ymOSSleep(40);
    SeekRelative(0, false);
  }
  m_isOpen = 1;
  return 0;
}

// Builds the record from nothing, so no field of an earlier command leaks into this one. Without a
// channel it answers -1 and changes only m_cmd.
long CPEQuorvel::m_setValue(uint32_t id, uint32_t value, uint32_t flags) {
  initMediaCmd(&m_cmd);
  m_cmd.command = ctSetValue;
  m_cmd.cmdalt = id;
  m_cmd.position = value;
  m_cmd.flags = flags;
  if (id == 306) m_cmd.speed = kValue306Tag;
  return m_sendCmd();
}

uint32_t CPEQuorvel::m_getValue(uint32_t id) {
  initMediaCmd(&m_cmd);
  m_cmd.command = ctGetValue;
  m_cmd.cmdalt = id;
  m_cmd.flags = cmdflagCmdAlt | cmdflagPosAbs;
  // Preset so that a missing channel and one that leaves the field alone look the same to the
  // caller: 0xFFFFFFFF stands for no answer.
  m_cmd.position = 0xFFFFFFFFu;
  if (!m_hw) return 0xFFFFFFFFu;
  m_sendCmd();
  return m_cmd.position;
}

namespace {

// True for heights a little above the usual picture sizes: 486 is a plain picture, 512 carries
// extra lines. 1088 is left out because it is 1080 rounded up to a multiple of 16, as block-based
// codecs store it.
bool storesBlankingLines(uint32_t height) {
  return (height >= 487 && height <= 524) || (height >= 577 && height <= 624) || (height >= 721 && height <= 740) ||
         (height >= 1081 && height <= 1124 && height != 1088);
}

void writeConfig(const char* root, const char* name, uint32_t value) {
  ymCFGValueDword(-1, root, name, &value, 1);
}

// The first pixel-format row takes 10-bit pictures only at the sizes a channel carries.
bool tenBitSizeFits(uint32_t width, uint32_t height) {
  // Each limit is a picture height plus an allowance: at width 720, 608 lines fit and 609 do not.
  // Other widths are refused at any height.
  switch (width) {
    case 720:
      return height < 480 + 129;
    case 1280:
      return height < 720 + 21;
    case 1920:
    case 2048:
      return height < 1080 + 35;
    case 3840:
    case 4096:
      return height < 2160 + 41;
    default:
      return false;
  }
}

constexpr uint32_t kFcc10BitDual = 0x33643130u, kFcc8BitDual = 0x33643038u, kFccH264 = 0x35363248u;
constexpr uint32_t kFccRGB48 = 0x52473438u;

// The answer argument is the channel's present value and comes back unchanged for an unknown
// signal or rate, so writing the result is harmless then. The pairs 25/50, 29/59 and 30/60 give
// 8/16, 4/32 and 2/64, as in the doubling table of m_describeSource.
uint32_t frameRateWord(int32_t signalFormat, uint32_t answer) {
  if (signalFormat == -1) return answer;
  switch (VIDSIGNAL_RATE_CODE(static_cast<uint32_t>(signalFormat))) {
    case 23:
    case 47:
      return 132;
    case 24:
    case 48:
      return 1;
    case 25:
      return 8;
    case 29:
      return 4;
    case 30:
      return 2;
    case 50:
      return 16;
    case 59:
      return 32;
    case 60:
      return 64;
    case 71:
    case 72:
    case 100:
    case 119:
    case 256:
      return 68;
    default:
      return answer;
  }
}

}  // namespace

// Opens the channel by one of two routes. With the 0x40000000 flag only the signal and size are
// stored and no board is looked for; otherwise the full configuration is written first and
// FindHardware decides what was opened.
void CPEQuorvel::m_hwOpenChannel(uint32_t openFlags, uint32_t fileVideoMask, uint32_t fileAudioMask) {
  if (fileVideoMask) {
    m_videoMask = 1;
  } else {
    m_videoMask = 0;
    m_playMode |= kPlayModeVideoOff;
  }
  m_audioMask = fileAudioMask ? fileAudioMask : 3;
  // A source without pictures still opens video channel 1; m_videoMask stays 0 to record that
  // nothing will be shown on it.
  const uint32_t video = m_videoMask ? m_videoMask : 1;
  const uint32_t width = qelVideoWidth(m_video), height = qelVideoHeight(m_video);
  const uint32_t format = static_cast<uint32_t>(m_signalFormat);
  m_vbi = 0;
  if (openFlags & 0x40000000u) {
    writeConfig("QEL\\Config", "DefaultSignalFormat", format);
    writeConfig("QEL\\Internal0", "SignalFormat", format);
    writeConfig("QEL\\Config", "DefaultHoriz", width);
    writeConfig("QEL\\Config", "DefaultVert", height);
    m_hw = avOpen(video, m_audioMask >= 4 ? m_audioMask : 3, (openFlags & 0x600u) | 0xC0000100u, nullptr,
                  nullptr, nullptr, nullptr);
    m_hardwareFound = 0;
    return;
  }
  m_vbi = storesBlankingLines(height) ? 1 : 0;
  // Used when no test below matches. The tests run in order, so a format accepted by both of the
  // first two is taken as 10-bit.
  uint32_t compression = 0x800000u, bits = 32;
  const uint32_t fcc = m_video.bmi.biCompression;
  if (fccPrefersv210(fcc)) {
    compression = 8192;
    bits = 10;
  } else if (fccPrefersYCrCb(fcc)) {
    compression = 0x1000000u;
    bits = 8;
  } else if (fcc == kFccRGB48) {
    compression = 0x40000u;
    bits = 48;
  }
  // The settings from here on are written before avOpen, so they are in place when the channel
  // opens.
  writeConfig("QEL\\Config", "DefaultAudioBits", 24);
  writeConfig("QEL\\Internal0", "AudioBits", 24);
  writeConfig("QEL\\Config", "DefaultAudioFrequency", 48000);
  writeConfig("QEL\\Advanced\\QELUNC", "GenlockEnabled", 0);
  writeConfig("QEL\\Advanced\\VGA", "GenlockEnabled", 0);
  writeConfig("QEL\\Config", "DefaultSignalFormat", format);
  writeConfig("QEL\\Internal0", "SignalFormat", format);
  writeConfig("QEL\\Config", "DefaultHoriz", width);
  writeConfig("QEL\\Config", "DefaultVert", height);
  writeConfig("QEL\\Advanced\\QELUNC", "VerticalBlankSaveRawData", m_vbi);
  writeConfig("QEL\\Internal0", "VerticalBlankSaveRawData", m_vbi);
  writeConfig("QEL\\Advanced\\QELUNC", "VerticalBlankEnabled", 1);
  writeConfig("QEL\\Internal0", "VerticalBlankEnabled", 1);
  writeConfig("QEL\\Config", "DefaultCompression", compression);
  writeConfig("QEL\\Internal0", "Compression", compression);
  writeConfig("QEL\\Config", "DefaultBits", bits);
  writeConfig("QEL\\Internal0", "Bits", bits);
  m_hw = avOpen(video, m_audioMask, openFlags | 0x80004000u, nullptr, nullptr, nullptr, nullptr);
  if (FindHardware() == 1) {
    m_setValue(735, m_vbi * 2 + 1);
  }
}

// Introduces this player to the channel. A board not opened for a window gets one message;
// otherwise two are sent, with m_owner in both. The text follows straight after the record's
// header.
void CPEQuorvel::m_registerOwner(uint32_t openFlags, uint32_t boardAnswer) {
  static const char kOwnerText[] = "QuorvelPreview";
  const bool windowOwned = (openFlags & 0x40000000u) && (openFlags & 0x100u);
  if (!windowOwned && boardAnswer == 1) {
    initMediaCmd(&m_cmd);
    m_cmd.command = ctSetValue;
    m_cmd.cmdalt = 64000;
    m_cmd.position = 1;
    m_cmd.flags = 0x10050;
    mediaCmdPutString(&m_cmd, MEDIACMD_HEADER_SIZE, "Vorlinq");
    m_sendCmd();
    return;
  }
  initMediaCmd(&m_cmd);
  m_cmd.command = ctSetValue;
  m_cmd.cmdalt = 64001;
  m_cmd.end = static_cast<uint32_t>(m_owner);
  m_cmd.flags = 0x12400;
  mediaCmdPutString(&m_cmd, MEDIACMD_HEADER_SIZE, kOwnerText);
  m_sendCmd();
  initMediaCmd(&m_cmd);
  m_cmd.command = ctSetValue;
  m_cmd.cmdalt = 64000;
  m_cmd.position = 1;
  // m_owner has 64 bits and the field 32, so the low half is sent; going through uint32_t keeps
  // its bits as they are.
  m_cmd.speed = static_cast<int32_t>(static_cast<uint32_t>(m_owner));
  m_cmd.flags = 0x12450;
  mediaCmdPutString(&m_cmd, MEDIACMD_HEADER_SIZE, kOwnerText);
  m_sendCmd();
}

void CPEQuorvel::m_programBoard(uint32_t openFlags, bool fromOpen) {
  // Taken before vidSignalFormatToQELVid writes the signal's own figures into m_video; later tests
  // need the source's real size.
  const uint32_t srcWidth = qelVideoWidth(m_video), srcHeight = qelVideoHeight(m_video);
  const uint32_t format = static_cast<uint32_t>(m_signalFormat);
  vidSignalFormatToQELVid(format, &m_video);
  uint32_t height = qelVideoHeight(m_video);
  // A source with up to 32 extra lines keeps them: 512 lines against a standard 486 stay 512. 1088
  // against 1080 goes out as 1080. The first test also keeps the unsigned subtraction from
  // wrapping.
  if (height < srcHeight && srcHeight != 1088 && srcHeight - height <= 32) height = srcHeight;
  const uint32_t rate = m_video.rate;
  const uint32_t w = (rate == 50 || rate == 60 || rate == 5994 || rate == 60000) && height > 720 ? 0x1000000u : 256u;
  m_setValue(400, w);
  m_setValue(600, w);
  const uint32_t width = qelVideoWidth(m_video);
  // The height here is that of a single field, so it is doubled to a full picture: 544 becomes
  // 1088. This is done for Open and not for a reset.
  if (fromOpen && (m_video.frameType & QEL_FRAME_INTERLACED) && (width == 1920 || width == 2048) &&
      height >= 541 && height <= 557)
    height *= 2;
  m_setValue(900, format);
  m_setValue(701, width);
  m_setValue(700, height);

  const uint32_t fcc = m_video.bmi.biCompression;
  uint32_t v727 = 1024, v722 = 32, v731 = 0x800000u, flags731 = 0x10040u;
  // A 10-bit source of a size that does not fit is not refused; it goes on to the tests below and
  // may end with the 32-bit defaults set above.
  if ((fccPrefersv210(fcc) || fcc == kFcc10BitDual) && tenBitSizeFits(srcWidth, srcHeight)) {
    v727 = 2;
    v722 = 10;
    v731 = fcc == kFcc10BitDual ? 0x10000000u : 8192u;
  } else if (fccPrefersYCrCb(fcc) || fcc == kFcc8BitDual || (fromOpen && fcc == kFccH264)) {
    v727 = 2;
    v722 = 8;
    v731 = fcc == kFcc8BitDual ? 0x10000000u : 0x1000000u;
    flags731 = 0x10440u;
  } else if (fccIsDPX(fcc)) {
    v727 = 0x4000;
    v722 = 30;
    v731 = 0x40000000u;
  } else if (fcc == kFccRGB48) {
    v727 = 0x4000;
    v722 = 48;
    v731 = 0x40000u;
  }
  m_setValue(727, v727);
  m_setValue(722, v722);
  m_setValue(731, v731, flags731);
  m_setValue(724, m_video.rate);
  m_setValue(725, m_video.scale);

  // No answer reads as 0xFFFFFFFF and so also ends the method here.
  if (m_getValue(733) != 1) return;
  // The channel asks to be opened again in the new format.
  m_setValue(733, 0);
  avClose(&m_hw);
  m_hw = nullptr;
  const uint32_t video = m_videoMask ? m_videoMask : 1;
  uint32_t board = 0;
  if (openFlags & 0x40000000u) {
    m_hw = avOpen(video, m_audioMask, (openFlags & 0x600u) | 0xC0000100u, nullptr, nullptr, nullptr, nullptr);
    m_hardwareFound = 0;
  } else {
    m_hw = avOpen(video, m_audioMask, openFlags | 0x80000000u, nullptr, nullptr, nullptr, nullptr);
    board = FindHardware();
  }
  // The reopened channel is a new one, so the format word and the owner are sent to it again.
  m_setValue(731, v731, flags731);
  m_registerOwner(openFlags, board);
}

// Settles one format for both ends; m_hw must be set. The channel is told about the source first,
// then asked what it will really use, and that answer is given to the media as its delivery
// format. Asking before programming would fix the old format.
void CPEQuorvel::m_hwConfigure(uint32_t openFlags, bool fromOpen) {
  const uint32_t a1 = FindHardware();
  const uint32_t a2 = FindHardware();
  m_setValue(735, a2 == 1 ? m_vbi * 2 + 1 : 0);
  m_registerOwner(openFlags, a1);

  uint32_t info = 0;
  // Replaces the wanted masks by the ones the channel really offers; the tests below rely on
  // these.
  avChannels(&m_hw, &m_videoMask, &m_audioMask, &info);
  if (m_audioMask == 0) m_playMode |= kPlayModeAudioOff;

  const uint32_t srcWidth = qelVideoWidth(m_video), srcHeight = qelVideoHeight(m_video);
  if (m_videoMask != 0 && m_openVideoMask != 0) {
    // Read mode 0 asks for uncompressed 32-bit pictures: 1920 by 1080 gives rows of 7680 bytes and
    // a picture of 8294400.
    if (m_readMode == 0) {
      m_video.bmi.biCompression = m_video.fourcc = 0;
      m_srcFourCC = 0;
      m_video.rowBytes = srcWidth * 4;
      m_video.bmi.biSizeImage = srcHeight * srcWidth * 4;
      m_video.bmi.biBitCount = 32;
    }
    if (a1 == 0 || ((m_previewOpenFlags & 0x40000000u) && (m_previewOpenFlags & 0x100u))) {
      snprintf(m_video.name, sizeof(m_video.name), "%s", "QuorvelPreview");
      avSetInfo(&m_hw, m_videoMask, 1, &m_video);
    }
    if (m_hardwareFound == 1 && m_signalFormat != -1) m_programBoard(openFlags, fromOpen);
    m_setValue(8, frameRateWord(m_signalFormat, m_getValue(8)));
    if (avGetInfo(&m_hw, m_videoMask, 1, &m_video) == 0) {
      const bool otherSize = qelVideoWidth(m_video) != srcWidth || qelVideoHeight(m_video) != srcHeight;
      // All ones when the pictures need converting: the channel wants a format other than our RGB
      // while the read mode is not 0, or it shows another size than the source has.
      m_convertVideo = (!vidIsOurRGB(&m_video) && m_readMode != 0) || otherSize ? 0xFFFFFFFFu : 0;
      m_video.frameType |= 0x80000000u;
      mfSetSysInfo(&m_media, m_videoMask, nullptr, &m_video, nullptr, nullptr);
    }
  } else {
    m_playMode |= kPlayModeVideoOff;
    m_videoMask = 0;
  }

  m_haveKeptAudio = false;
  if (m_audioMask != 0) {
    snprintf(m_audio.name, sizeof(m_audio.name), "%s", "QuorvelPreview");
    const uint32_t bits = m_audio.wfx.wBitsPerSample;
    const uint32_t rate = m_audio.wfx.nSamplesPerSec;
    m_audio.wfx.wFormatTag = 1;
    m_audio.wfx.nChannels = 2;
    // Two channels of whole bytes: 16 bits give 23 / 4 = 5, made even to 4; 24 bits give 7 and
    // then 6.
    m_audio.wfx.nBlockAlign = static_cast<uint16_t>(((bits + 7) / 4) & ~1u);
    m_audio.wfx.nAvgBytesPerSec = rate * m_audio.wfx.nBlockAlign;
    m_audio.channelWfx.nAvgBytesPerSec = ((bits + 7) / 8) * rate;
    if (m_hardwareFound == 0) {
      mfGetFileInfo(&m_media, m_audioMask, nullptr, nullptr, &m_audio, nullptr);
      avSetInfo(&m_hw, m_audioMask, 0, &m_audio);
    }
    if (avGetInfo(&m_hw, m_audioMask, 0, &m_audio) == 0) {
      // Kept apart because m_hwFinish reads m_audio from the file again and still needs the
      // channel's format for further channel groups.
      m_keptAudio = m_audio;
      m_haveKeptAudio = true;
      mfSetSysInfo(&m_media, m_audioMask, nullptr, nullptr, &m_audio, nullptr);
    }
  }
  if (m_hardwareFound == 0) {
    // Without a board the masks shrink to what the source has. The test on the sound mask keeps a
    // 0 there from switching all sound off.
    m_videoMask &= m_openVideoMask;
    if (m_openAudioMask) m_audioMask &= m_openAudioMask;
  }
}

// The last step before the threads start: sizes the frame pool, sets the clock, notes the source's
// figures for later queries and opens the reader. Without a source it does nothing.
void CPEQuorvel::m_hwFinish() {
  if (!m_media) return;
  const bool hasVideo = m_videoMask != 0 && !(m_playMode & kPlayModeVideoOff);
  // 240 bytes a pixel is room for 60 pictures of 32 bits. The product is made in 64 bits because
  // 7680 by 4320 needs 7962624000 bytes, more than 32 bits can hold.
  const uint64_t poolWanted = uint64_t(qelVideoHeight(m_video)) * qelVideoWidth(m_video) * 240;
  if (static_cast<uint64_t>(DFrameMem(DFRAME_FREE_MEMORY)) < poolWanted) {
    DFrameMem(DFRAME_FREE_MEMORY);
    DFrameMem(DFRAME_SET_POOL_SIZE, poolWanted);
    DFrameMem(DFRAME_FREE_MEMORY);
  }
  if (m_hw) {
    // The descriptions are read back first: the set-up left the channel's format in them
    // and the clock runs at the source's rate.
    const uint32_t fourcc = m_srcFourCC;
    mfGetFileInfo(&m_media, 0xFFFFFFFFu, &m_general, &m_video, &m_audio, &m_extra);
    m_srcFourCC = fourcc;
    // The fresh read has undone the repairs made in m_describeSource, so the channel count and the
    // zero scale are put right again before the clock divides by them.
    if (m_audio.wfx.nChannels < 2) m_audio.wfx.nChannels = 2;
    if (m_video.scale == 0) {
      m_video.rate = kDefaultRate;
      m_video.scale = kDefaultScale;
    }
    // A source without pictures runs on the general rate, as its video description says nothing
    // about its timing.
    const uint32_t rate = hasVideo ? m_video.rate : m_general.rate;
    const uint32_t scale = hasVideo ? m_video.scale : m_general.scale;
    m_clock.SetModeAudio(m_audio.wfx.nSamplesPerSec, rate, scale);
    m_clock.Step();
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
  if (m_hw) {
    if (m_hardwareFound == 0) {
      avSetInfo(&m_hw, 1, 1, &m_video);
      avSetInfo(&m_hw, 0xFFFFFFFFu, 0, &m_audio);
    }
    // What the channel shows is asked into copies: the source's own descriptions stay.
    QELVIDEO shownVideo = m_video;
    QELAUDIO shownAudio = m_audio;
    if (avGetInfo(&m_hw, 1, 1, &shownVideo) == 0) m_hwFourCC = shownVideo.bmi.biCompression;
    avGetInfo(&m_hw, 0xFFFFFFFFu, 0, &shownAudio);
    if (m_haveKeptAudio && m_outAudioChannels != 0) {
      // Gives the remaining source channels the same format, one output-sized group at a time:
      // with 2 out and 6 in, n is 2 and 4 and mask 3 becomes 12 and 48. The zero test above keeps
      // the loop from standing still, and the limit of 32 keeps the shift within the word.
      for (uint32_t n = m_outAudioChannels; n < m_srcAudioChannels && n < 32; n += m_outAudioChannels)
        mfSetSysInfo(&m_media, m_audioMask << n, nullptr, nullptr, &m_keptAudio, nullptr);
    }
  }

  // A reset replaces the reader the load thread may be using.
  ymOSEnterCriticalSection(&m_lock);
  if (m_reader) mftrClose(m_reader);
  m_reader = mftrOpen(m_media);
  ymOSLeaveCriticalSection(&m_lock);
  // Called without buffers, for the byte count of the first frame's sound alone. A missing reader
  // or a negative answer leaves the size at 0.
  const int64_t audioBytes =
      m_reader ? mftrReadFrameUnc(m_reader, 0, 1, 3, 0, nullptr, nullptr, 0, 0xFFFFFFFFu) : 0;
  m_audioFrameSize = audioBytes > 0 ? static_cast<uint32_t>(audioBytes) : 0;
  if (hasVideo) {
    m_displayHeight = qelVideoHeight(m_video);
    m_displayWidth = qelVideoWidth(m_video);
    if (m_hw) {
      const uint32_t offset = m_getValue(318);
      // An unanswered query leaves the earlier offset in place.
      if (offset != 0xFFFFFFFFu) m_hwVideoOffset = offset;
    }
    // The two descriptions can disagree, so the longer count wins and no frame at the end is cut
    // off.
    m_frameCount = m_general.frameCount > m_video.frameCount ? m_general.frameCount : m_video.frameCount;
  } else {
    m_displayHeight = 240;
    m_displayWidth = 360;
    m_hwVideoOffset = 0;
    // Sound has no frames of its own: the general count is used if there is one, otherwise an
    // estimate from the samples, which is at least 1.
    m_frameCount = m_general.frameCount ? m_general.frameCount
                                        : peFramesOfSound(m_general.sampleCount, m_audio.wfx.nSamplesPerSec,
                                                          m_general.rate, m_general.scale);
  }
}
