// The engine's two threads and its frame memory. The load thread reads frames ahead
// into the cache queue and moves them, in order, to the play queue; the draw thread
// hands the play queue's frames to the channel. Queue locks are taken cache queue
// first, then play queue; the draw thread takes only the play queue's.
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "errlog.h"
#include "fourcc.h"
#include "pequorvel.h"
#include "pixconv.h"
#include "pixdraw.h"
#include "qelutil.h"
#include "syncwait.h"
#include "ympreview.h"

std::atomic<uint32_t> dwDebugSize{0};

namespace {

constexpr int32_t kPlaySpeed = 0xFFF0;
constexpr uint32_t kFieldMarkFirst = 0x10000040u, kFieldMarkSecond = 0x20000040u;
constexpr uint32_t kShiftedPicture = 0x8000;  // the picture starts after the channel's offset
constexpr uint32_t kMetaFrameCount = 0x1012;
// Read-ahead bounds: frames in the cache and play queues, frames the channel holds.
constexpr uint32_t kCacheBusy = 7, kPlayQueueMax = 7;
constexpr int kChannelBusy = 61, kChannelFeed = 58;

void warnUtil(const char* text) {
  ErrFmtOut(ERRLEVEL_WARNING, 0, 0, "WARNING(prevUtil): %s\n\r", text);
}

void warnDraw(const char* text) {
  ErrFmtOut(ERRLEVEL_WARNING, 0, 0, "WARNING(prevDAV): %s\n\r", text);
}

uint32_t frameNumberOf(const DFRAME* frame) {
  uint32_t n = 0;
  memcpy(&n, frame->info, sizeof n);
  return n;
}

void stampFrame(DFRAME* frame, uint32_t number) {
  memcpy(frame->info, &number, sizeof number);
}

// Silence of len bytes (at most the capacity) in an audio buffer; answers the length set.
uint64_t silence(DFRAME* buffer, uint64_t len) {
  const uint64_t n = std::min(len, buffer->qwCapacity);
  if (buffer->pData) memset(buffer->pData, 0, std::min(n + 8, buffer->qwCapacity));
  buffer->qwBytes = n;
  return n;
}

bool linked(const DLISTNODE& node) {
  return node.pList != nullptr;
}

}  // namespace

// ---- Field display of a paused interlaced frame

uint32_t peFieldCode(uint32_t frameType, uint32_t topField, uint32_t fieldStep) {
  const uint32_t d = !(frameType & QEL_FRAME_FIELD_ORDER) && topField != 2 ? 1 : 0;
  return fieldStep == 2 ? 10 - d : 9 + d;
}

uint32_t peFieldStride(uint32_t fourcc, uint32_t width) {
  if (fccIsYCbCr8(fourcc)) return width * 2;
  if (fccIsYCbCr10(fourcc)) return (width + 47) / 48 * 48 * 8 / 3;
  if (fccIsRGB(fourcc)) return width * 4;
  return 0;
}

// ---- Thread entries

uint32_t CPEQuorvel::_LoadThread(void* engine) {
  static_cast<CPEQuorvel*>(engine)->m_loadThread();
  ymOSExitThread(0);
}

uint32_t CPEQuorvel::_DrawThread(void* engine) {
  static_cast<CPEQuorvel*>(engine)->m_drawThread();
  ymOSExitThread(0);
}

uint32_t CPEQuorvel::halfFramePeriodMs() const {
  return m_frameMs >= 1000 ? 125 : static_cast<uint32_t>(m_frameMs / 2);
}

// ---- Frame memory

DFRAME_RAM* CPEQuorvel::ramOfCacheLink(void* node) {
  if (!node) return nullptr;
  return reinterpret_cast<DFRAME_RAM*>(static_cast<uint8_t*>(node) - offsetof(DFRAME_RAM, cacheLink));
}

uint32_t CPEQuorvel::AllocRAMDFrame(DFRAME_RAM** frame, uint32_t videoBytes, uint32_t audioBytes) {
  if (!frame) return kLoadNoMemory;
  *frame = nullptr;
  DFRAME* record = nullptr;
  const bool withVideo = videoBytes != 0 || m_videoMask != 0;
  const uint64_t bytes = withVideo ? uint64_t(videoBytes) + m_hwVideoOffset : 0;
  if (DFrameMem(DFRAME_ALLOC | DFRAME_NO_WAIT, bytes, int(kRamFrameRecordSize), &record) != 0 || !record) {
    if (d_ListCount(m_playQ) < 2 && d_ListCount(m_cacheQ) < 2) warnUtil("\nERROR Unable to get memory for frame ");
    warnUtil("\nERROR Unable to get heap memory for frame ");
    return kLoadNoMemory;
  }
  DFRAME_RAM* ram = reinterpret_cast<DFRAME_RAM*>(record);
  if (withVideo && m_hwVideoOffset != 0 && record->qwCapacity >= m_hwVideoOffset) {
    vidBlack(record->pData, m_srcFourCC, m_hwVideoOffset);
    record->pData += m_hwVideoOffset;
    record->qwCapacity -= m_hwVideoOffset;
    record->dwFlags |= kShiftedPicture;
    record->pExtra = ram->extra;
    record->dwExtraLen = sizeof(ram->extra);
  }
  for (uint32_t n = 0; n < 16; ++n) {
    const bool present = n == 15 ? m_audioMask >= 0x40000000u : (m_audioMask & (3u << (2 * n))) != 0;
    if (!present) {
      ram->audio[n] = nullptr;
      break;
    }
    if (DFrameMem(DFRAME_ALLOC | DFRAME_NO_WAIT, audioBytes, int(DFRAME_RECORD_SIZE), &ram->audio[n]) != 0 ||
        !ram->audio[n]) {
      ram->audio[n] = nullptr;
      FreeRAMDFrame(&ram);
      return kLoadNoMemory;
    }
  }
  ++dwDebugSize;
  *frame = ram;
  return 0;
}

int64_t CPEQuorvel::FreeRAMDFrame(DFRAME_RAM** frame) {
  if (!frame || !*frame) return -1;
  // Also without a channel: nothing else would ever give these frames back.
  for (DFRAME*& audio : (*frame)->audio) {
    if (audio) DFrameMem(DFRAME_RELEASE, 0, 0, &audio);
    audio = nullptr;
  }
  DFRAME* record = &(*frame)->frame;
  const int64_t result = DFrameMem(DFRAME_RELEASE, 0, 0, &record);
  *frame = nullptr;
  return result;
}

uint32_t CPEQuorvel::freeCacheQ() {
  d_ListLock(m_cacheQ);
  d_ListLock(m_playQ);  // the draw thread takes its references of RAM frames under it
  m_cacheCursor = nullptr;
  while (DFRAME_RAM* f = ramOfCacheLink(d_ListRemoveHead(m_cacheQ))) {
    if (linked(*reinterpret_cast<DLISTNODE*>(f->frame.link))) d_ListRemove(m_playQ, f);
    FreeRAMDFrame(&f);
  }
  d_ListUnLock(m_playQ);
  d_ListUnLock(m_cacheQ);
  return 0;
}

uint32_t CPEQuorvel::freePlayQ() {
  d_ListLock(m_playQ);
  void* at = d_ListHead(m_playQ);
  while (at) {
    DFRAME_RAM* f = static_cast<DFRAME_RAM*>(at);
    at = d_ListNext(m_playQ, at);
    if (linked(f->cacheLink)) continue;  // the cache queue still holds it
    DFRAME* record = &f->frame;
    if (DFrameMem(DFRAME_RELEASABLE, 0, 0, &record) == 0) continue;
    d_ListRemove(m_playQ, f);
    FreeRAMDFrame(&f);
  }
  d_ListUnLock(m_playQ);
  return 0;
}

uint32_t CPEQuorvel::FreeQueues() {
  freePlayQ();
  freeCacheQ();
  return 0;
}

void CPEQuorvel::flushAllQueues() {
  freeCacheQ();
  freePlayQ();
  // What the channel holds would play on after a pause and before a sought frame. The draw
  // thread hands frames on under the play queue's lock: none is on its way any more.
  if (m_hw) {
    avFlushPlayQ(&m_hw, 0xFFFFFFFFu, 1);
    avFlushPlayQ(&m_hw, 0xFFFFFFFFu, 0);
  }
  if (m_seekFrame == -1) m_loadPos = m_timingFrame();
}

DFRAME_RAM* CPEQuorvel::findQueuedFrame(uint32_t frame) {
  d_ListLock(m_cacheQ);
  DFRAME_RAM* found = nullptr;
  void* at = d_ListHead(m_cacheQ);
  while (at) {
    DFRAME_RAM* f = ramOfCacheLink(at);
    at = d_ListNext(m_cacheQ, at);
    if (frameNumberOf(&f->frame) == frame) {
      found = f;
      if (!ramMode()) d_ListRemove(m_cacheQ, cacheLinkOf(f));
      break;
    }
    if (!ramMode()) {
      d_ListRemove(m_cacheQ, cacheLinkOf(f));
      if (linked(*reinterpret_cast<DLISTNODE*>(f->frame.link))) d_ListRemove(m_playQ, f);
      FreeRAMDFrame(&f);
    }
  }
  d_ListUnLock(m_cacheQ);
  return found;
}

void CPEQuorvel::noteLoadTime(uint32_t elapsedMs) {
  const double e = elapsedMs, max = m_loadMaxMs, min = m_loadMinMs, avg = m_loadAvgMs;
  m_loadMaxMs = std::max(max, e);
  if (min == 0 || e <= min - 1) m_loadMinMs = e;
  m_loadAvgMs = avg == 0 ? e : (avg + e) / 2;
}

// ---- Reading one frame

uint32_t CPEQuorvel::LoadVideoFrame(uint32_t frame, uint32_t convert) {
  ymOSEnterCriticalSection(&m_lock);
  struct Leave {
    YMCRITSEC* lock;
    ~Leave() { ymOSLeaveCriticalSection(lock); }
  } leave{&m_lock};

  const uint32_t start = vsyncGetCurMs();
  const double pos = m_loadPos;
  uint32_t cur = pos >= 0 && pos < 4294967296.0 ? static_cast<uint32_t>(pos) : 0;
  uint32_t audioBytes = m_audioFrameSize;
  if (!m_media || !m_reader) return kLoadBusy;
  const uint32_t stateAtStart = m_hwState;
  const bool video = m_showsVideo(), audio = audioOn();

  if (!ramMode()) {
    if (d_ListCount(m_cacheQ) > kCacheBusy) return kLoadBusy;
    if (m_hw && video && avBufsInPlayQ(&m_hw, m_videoMask, 1) > kChannelBusy) return kLoadBusy;
    if (m_hw && audio && avBufsInPlayQ(&m_hw, m_audioMask & 3, 0) > kChannelBusy) return kLoadBusy;
  }

  if (audio) {
    const int64_t n = mftrReadFrameUnc(m_reader, frame, 1, 3, 0, nullptr, nullptr, 0, 0xFFFFFFFFu);
    m_audioFrameSize = n > 0 && n < 0x7FFFFFFF ? static_cast<uint32_t>(n) : 0;
    audioBytes = m_audioFrameSize + 10240;
    if (m_audioFrameSize == 0) {
      const uint32_t block = m_audio.wfx.nBlockAlign, rate = m_audio.wfx.nSamplesPerSec;
      audioBytes = (block > 3 ? block * rate : rate * 4) / 10;
    }
  }

  const uint32_t bitsPerSample = m_audio.wfx.wBitsPerSample;
  const uint64_t stepBytes = m_clock.m_step * bitsPerSample * 2 / 8;
  DFRAME_RAM* ram = nullptr;
  if (video) {
    const int64_t videoBytes = mftrReadFrameUnc(m_reader, frame, 1, 1, 1, nullptr, nullptr, 0, convert);
    if (videoBytes <= 0 || videoBytes >= 0xFFFFFFFF) return kLoadNoSize;
    if (const uint32_t r = AllocRAMDFrame(&ram, static_cast<uint32_t>(videoBytes), audioBytes)) return r;
    mftrSetReadSpeed(m_reader, m_hwState, static_cast<int32_t>(m_speed * 65520));
    m_readResult = static_cast<int32_t>(mftrReadFrameUnc(m_reader, frame, 1, 1, 1, &ram->frame, nullptr, 0, m_convertVideo));
    if (m_video.sourceKind == kSourceKindLive) {
      // Frames arrive in their own time: wait for one while the engine runs.
      while (ram->frame.qwBytes == 0 && m_loadRunning) {
        m_readResult = static_cast<int32_t>(
            mftrReadFrameUnc(m_reader, frame, 1, 1, 1, &ram->frame, nullptr, 0, m_convertVideo));
        if (m_readResult != 0) ymOSSleep(25);
      }
    }
    if (m_readResult != 0) {
      if (m_lastLoaded != -1) {
        const double at = m_loadPos;
        if (at + 1 >= m_frameCount)
          m_loadPos = m_frameCount;
        else if (at >= 1)
          m_loadPos = at - 1;
      }
      FreeRAMDFrame(&ram);
      if (m_isNetworkStream) {
        ymOSSleep(3);
        return 2;
      }
      if (m_playMode & (kPlayModeLoop | kPlayModeBounce)) {
        m_loadPos = m_loadPos + 1;
        return kLoadNoFrame;
      }
      // A transport call made meanwhile stands: its state and its seek.
      uint32_t expectedState = stateAtStart;
      m_hwState.compare_exchange_strong(expectedState, 0);
      int64_t expectedSeek = frame;
      m_seekFrame.compare_exchange_strong(expectedSeek, -1);
      // A read that fails well before the end stops the channel where it is.
      if (m_frameCount >= 11 && m_loadPos + 10 <= m_frameCount && m_hw) {
        MEDIACMD pause;
        initMediaCmd(&pause);
        pause.command = ctPause;
        pause.flags = 0;
        return static_cast<uint32_t>(avSetMode(&m_hw, &pause));
      }
      return kLoadNoFrame;
    }
    m_lastLoaded = static_cast<int32_t>(frame);
    if (!audio && !m_isPlaylist) {
      uint64_t first = stepBytes;
      for (uint32_t i = 0; i < 16 && ram->audio[i]; ++i) {
        if (!ram->audio[i]->pData) continue;
        const uint64_t len = silence(ram->audio[i], i == 0 ? stepBytes : first);
        if (i == 0) first = len;
        stampFrame(ram->audio[i], frameNumberOf(&ram->frame));
      }
    }
    cur = frameNumberOf(&ram->frame);
  } else {
    const uint32_t height = static_cast<uint32_t>(abs(m_video.bmi.biHeight));
    const uint64_t bytes = uint64_t(height) * uint32_t(m_video.bmi.biWidth) * 4;
    if (bytes > 0xFFFFFFFFu) return kLoadNoMemory;
    if (const uint32_t r = AllocRAMDFrame(&ram, static_cast<uint32_t>(bytes), audioBytes)) return r;
    ram->frame.qwBytes = std::min<uint64_t>(bytes, ram->frame.qwCapacity);
    if (ram->frame.pData) memset(ram->frame.pData, 0, ram->frame.qwBytes);
  }

  if (audio) {
    uint64_t remembered = 0;
    bool failed = false;
    const uint32_t stamp = video ? cur : frame;
    for (uint32_t i = 0; i < 16 && ram->audio[i]; ++i) {
      DFRAME* buffer = ram->audio[i];
      // The selected pair plays on the first output pair, the first pair in its place.
      uint32_t source = i;
      const int32_t pair = m_audioPair;
      if (pair >= 0) {
        if (i == 0)
          source = static_cast<uint32_t>(pair);
        else if (i == static_cast<uint32_t>(pair))
          source = 0;
      }
      int64_t r = -1;
      buffer->qwBytes = 0;
      if (!failed || m_isNetworkStream)
        r = mftrReadFrameUnc(m_reader, frame, 1, 3u << (2 * source), 0, buffer, nullptr, 0, 0xFFFFFFFFu);
      if (r != 0) failed = true;
      if (i == 0 && r != 0)
        remembered = silence(buffer, stepBytes);
      else if (r != 0 || buffer->qwBytes == 0)
        silence(buffer, remembered);
      else
        remembered = buffer->qwBytes = std::min(buffer->qwBytes, buffer->qwCapacity);
      stampFrame(buffer, stamp);
    }
  }
  // Slow play shows each frame for several periods.
  const double speed = fabs(m_speed);
  ram->frame.dwCount = speed > 0 && speed < 1 ? static_cast<uint32_t>(std::min(1.0 / speed, 65535.0)) : 1;

  if (m_isNetworkStream) {
    MEDIACMD ask;
    initMediaCmd(&ask);
    ask.command = ctGetValue;
    ask.cmdalt = 20000;
    ask.flags = 0x10040;
    ask.speed = kPlaySpeed;
    ask.videoMask = ask.audioMask = ask.infoMask = 0xFFFFFFFFu;
    ask.position = 0;
    ask.start = ask.end = 0xFFFFFFFFu;
    m_toMedia(&ask);
    const uint32_t held = ask.position, videoBuffers = ask.videoMask, audioBuffers = ask.audioMask;
    if (held != 0 && held != 0xFFFFFFFFu && videoBuffers != 0xFFFFFFFFu && audioBuffers != 0xFFFFFFFFu) {
      uint32_t target = m_msPerFrame ? m_buffering / m_msPerFrame : m_buffering;
      if (m_hardwareFound == 0) target = std::max<uint32_t>(target, 10);
      if (ask.start != 0xFFFFFFFFu) target = std::max(target, ask.start);
      if (held > static_cast<uint32_t>(target * 1.5)) {
        ErrOut("DropFrame (buffers %d v%d a%d) buffering %d %s %d", int(held), int(videoBuffers), int(audioBuffers),
               int(target / 2), "../pequorvelworker.cpp", 328);
        ask.command = ctSetValue;
        ask.flags |= 0x40;
        ask.position = target / 2;
        m_toMedia(&ask);
        m_readResult = 2;
      } else if (held > target + 1) {
        m_readResult = 2;
      }
    }
  }

  if (m_hwState == stateAtStart) {
    ram->frame.lSpeed = stateAtStart == 1 ? 0 : kPlaySpeed;
    if (!d_ListAddTail(m_cacheQ, cacheLinkOf(ram))) {
      FreeRAMDFrame(&ram);
      return kLoadNotQueued;
    }
  } else {
    FreeRAMDFrame(&ram);  // the transport moved meanwhile: the frame is stale
  }
  noteLoadTime(vsyncGetCurMs() - start);
  return static_cast<uint32_t>(m_readResult);
}

// ---- The load thread

void CPEQuorvel::feedPlayQueue() {
  d_ListLock(m_cacheQ);
  d_ListLock(m_playQ);
  while (m_hwState == 2 && m_loadRunning && d_ListCount(m_cacheQ) != 0 && d_ListCount(m_playQ) <= kPlayQueueMax) {
    if (ramMode()) {
      DFRAME_RAM* prev = m_cacheCursor;
      void* node = nullptr;
      if (prev)
        node = m_speed >= 0 ? d_ListNext(m_cacheQ, cacheLinkOf(prev)) : d_ListPrev(m_cacheQ, cacheLinkOf(prev));
      if (!node) node = d_ListHead(m_cacheQ);
      DFRAME_RAM* f = ramOfCacheLink(node);
      // A frame still waiting in the play queue cannot be queued twice: the queue wrapped.
      if (linked(*reinterpret_cast<DLISTNODE*>(f->frame.link))) break;
      m_cacheCursor = f;
      f->frame.dwCount = 1;
      if (prev) {
        const uint32_t a = frameNumberOf(&prev->frame), b = frameNumberOf(&f->frame);
        if (b != a + 1 && b + 1 != a) f->frame.bFlags |= DFRAME_FLAG_WRAPPED;
      }
      if (!d_ListAddTail(m_playQ, f)) break;
    } else {
      DFRAME_RAM* f = ramOfCacheLink(d_ListRemoveHead(m_cacheQ));
      if (!d_ListAddTail(m_playQ, f)) FreeRAMDFrame(&f);
    }
  }
  d_ListUnLock(m_playQ);
  d_ListUnLock(m_cacheQ);
}

bool CPEQuorvel::pausedActions(int& loops) {
  m_drawMode = 1;
  const int64_t seek = m_seekFrame;
  if (seek != -1) {
    // A transport call made while this seek is shown wins: a newer seek is shown on the
    // next loop, and a play goes on from this seek's frame (the seek stays for it).
    const auto stillWanted = [&] { return m_seekFrame == seek && m_hwState != 2; };
    const auto done = [&] {
      std::lock_guard<std::recursive_mutex> g(m_cmdLock);
      int64_t expected = seek;
      if (m_hwState != 2) m_seekFrame.compare_exchange_strong(expected, -1);
    };
    freePlayQ();
    d_ListLock(m_cacheQ);
    DFRAME_RAM* found = findQueuedFrame(static_cast<uint32_t>(seek));
    m_cacheCursor = found;
    if (found) {
      // In RAM mode it may still wait in the play queue (and stays in the cache queue).
      const bool stale = !stillWanted();
      if (!linked(*reinterpret_cast<DLISTNODE*>(found->frame.link)) && (stale || !d_ListAddTail(m_playQ, found))) {
        if (!stale || !ramMode()) {
          d_ListRemove(m_cacheQ, cacheLinkOf(found));
          FreeRAMDFrame(&found);
          m_cacheCursor = nullptr;
        }
      }
      d_ListUnLock(m_cacheQ);
      ymOSSleep(50);
      m_shownFrame = seek;
      done();
      return true;
    }
    d_ListUnLock(m_cacheQ);
    flushAllQueues();
    m_loadPos = double(seek);
    m_shownFrame = seek;
    if (m_showsVideo()) {
      freeCacheQ();
      if (LoadVideoFrame(static_cast<uint32_t>(seek), m_convertVideo) == 0) {
        d_ListLock(m_cacheQ);
        if (!stillWanted()) {
          freeCacheQ();  // not shown: the next loop reads what the newer call wants
        } else if (ramMode()) {
          DFRAME_RAM* head = ramOfCacheLink(d_ListHead(m_cacheQ));
          if (head) {
            m_cacheCursor = head;
            d_ListAddTail(m_playQ, head);
          }
        } else {
          DFRAME_RAM* head = ramOfCacheLink(d_ListRemoveHead(m_cacheQ));
          if (head && !d_ListAddTail(m_playQ, head)) FreeRAMDFrame(&head);
        }
        d_ListUnLock(m_cacheQ);
      }
    }
    ymOSSleep(51);
    // The position moves on before the seek clears, so a caller that sees it done can
    // place the position itself.
    m_loadPos = m_loadPos + 1;
    done();
    return false;
  }
  if (!ramMode() && d_ListCount(m_playQ) > 1) {
    d_ListLock(m_playQ);
    while (DFRAME_RAM* f = static_cast<DFRAME_RAM*>(d_ListRemoveTail(m_playQ))) FreeRAMDFrame(&f);
    d_ListUnLock(m_playQ);
  }
  ymOSSleep(halfFramePeriodMs());
  loops = 0;
  return false;
}

uint32_t CPEQuorvel::m_loadThread() {
  if (m_loadActive.exchange(1)) return 0;
  // m_loadRunning was raised by the starter, so a Close that comes first is seen.
  uint32_t lastCheck = vsyncGetCurMs();
  int64_t lastLoaded = -1;
  bool changed = true;
  int retries = 0, loops = 0, held = 0;
  // A seek pending while the channel plays is where play goes on: taken once, and only
  // while no caller's call has stopped the play meanwhile (it is then that call's seek).
  // True while playing.
  const auto takePlaySeek = [this] {
    std::lock_guard<std::recursive_mutex> g(m_cmdLock);
    if (m_hwState != 2) return false;
    const int64_t seek = m_seekFrame.exchange(-1);
    if (seek != -1) m_loadPos = double(seek);
    return true;
  };
  while (m_loadRunning) {
    m_readResult = 0;

    // A file still being written grows while it is shown.
    const uint32_t now = vsyncGetCurMs();
    if (now - lastCheck > 3000 || (changed && now - lastCheck >= 501 && m_hwState == 1)) {
      ymOSEnterCriticalSection(&m_lock);
      if (m_media) {
        MEDIACMD ask;
        initMediaCmd(&ask);
        ask.command = ctGetValue;
        ask.cmdalt = 150;
        ask.position = kMetaFrameCount;
        ask.flags = 0x10040;
        ask.start = 0xFFFFFFFFu;
        m_toMedia(&ask);
        if (ask.position == 0x10000000u && ask.start != m_video.frameCount) {
          m_video.frameCount = m_general.frameCount = m_frameCount = ask.start;
          changed = true;
        } else {
          changed = false;
        }
        lastCheck = now;
      }
      ymOSLeaveCriticalSection(&m_lock);
    }

    if (m_hw) {
      // Read and kept under the transport's lock: a state read before a transport call
      // never overwrites the one the call set.
      std::lock_guard<std::recursive_mutex> g(m_cmdLock);
      const bool video = m_showsVideo();
      m_hwState = static_cast<uint32_t>(video ? avStatus(m_hw, m_videoMask, 1) : avStatus(m_hw, m_audioMask, 0));
    }
    ++loops;
    int burst = 0;

    for (;;) {
      const uint32_t frames = m_frameCount;
      const bool ends = (m_playMode & (kPlayModeLoop | kPlayModeBounce)) != 0;
      // The turn is a transport call of this thread: under the transport's lock, and only
      // while no caller's call has moved the transport meanwhile.
      std::unique_lock<std::recursive_mutex> turn(m_cmdLock, std::defer_lock);
      if (ends) turn.lock();
      if (ends && m_hwState == 2) {
        const double speed = m_speed;
        if (speed >= 0 && m_loadPos >= frames) {
          if (m_playMode & kPlayModeLoop) {
            m_loadPos = 0;
          } else {
            // Turn at the last frame, which was just read: the next read is the one before.
            m_speed = -speed;
            m_loadPos = double(frames) - 1 - (m_lastLoaded == int32_t(frames) - 1 && frames > 1 ? 1 : 0);
            PlayAtSpeed(m_speed);
          }
        } else if (speed < 0 && m_loadPos == 0 && m_lastLoaded == 0) {
          if (m_playMode & kPlayModeLoop) {
            m_loadPos = double(frames) - 1;
          } else {
            m_speed = -speed;
            if (frames > 1) m_loadPos = 1;
            PlayAtSpeed(m_speed);
          }
        }
      }
      if (turn.owns_lock()) turn.unlock();
      if (m_loadPos == 0 && m_lastLoaded == 0 && m_speed < 0) m_hwState = 1;  // reverse play reached the start

      const double playTo = m_playTo;
      const double end = playTo >= 0 ? playTo : double(frames);
      if (m_loadPos >= end) break;
      if (m_hwState == 2 && m_seekFrame != -1) takePlaySeek();
      const int64_t seek = m_seekFrame;
      if (m_hwState != 2 && seek == -1) break;
      if (seek != -1) m_loadPos = double(seek);
      if (m_loadPos < 0) m_loadPos = 0;

      const double at = m_loadPos;
      const uint32_t pos = static_cast<uint32_t>(at);
      uint32_t result = 0;
      if (!(m_hwState == 2 && fabs(m_speed) < 1 && int64_t(pos) == lastLoaded))
        result = LoadVideoFrame(pos, m_convertVideo);

      if (result == kLoadNotQueued || result == kLoadNoSize) {
        if (retries > 3 || at >= end) {
          int64_t none = -1;
          if (at >= end) m_seekFrame.compare_exchange_strong(none, int64_t(end));
          retries = 0;
        } else {
          int64_t k1 = -1, k0 = -1;
          ymOSEnterCriticalSection(&m_lock);
          if (m_media) {
            k1 = mfFindKeyFrame(m_media, 1, 1, pos, 1);
            if (k1 > 0) k0 = mfFindKeyFrame(m_media, 1, 1, static_cast<uint32_t>(k1 - 1), 2);
          }
          ymOSLeaveCriticalSection(&m_lock);
          if (k0 < 0) k0 = 0;
          // No key frame after it, or it lies in the last group of pictures: skip it.
          if (k1 < 0 || double(k1 - k0) >= end - at) {
            lastLoaded = pos;
            m_loadPos = at + m_speed;
          } else {
            ++retries;
          }
        }
        break;
      }
      if (result == kLoadBusy) {
        if (d_ListCount(m_playQ) >= 4) ymOSSleep(11);
        break;
      }
      if (result == kLoadNoMemory) {
        ymOSSleep(10);
        break;
      }
      if (result != 0 && result != 2) break;

      lastLoaded = pos;
      const double speed = m_speed;
      m_loadPos = at + speed;
      // The parking seeks below never replace a caller's.
      int64_t none = -1;
      if (speed >= 0) {
        if (m_loadPos > end) m_seekFrame.compare_exchange_strong(none, int64_t(end) - 1);
      } else {
        if (m_loadPos < 0) m_loadPos = 0;
        if (m_loadPos > end) {
          m_loadPos = end - 1;
          if (end - 1 == 0) m_seekFrame.compare_exchange_strong(none, 0);
        }
      }
      if (result == 2 && burst <= 6) {
        ++burst;
        int64_t taken = seek;
        m_seekFrame.compare_exchange_strong(taken, -1);
        if (m_loadRunning) continue;
      }
      break;
    }

    const uint32_t state = m_hwState;
    if (state == 2) {
      if (takePlaySeek()) m_drawMode = 2;
      if (m_hw) {
        const bool video = m_showsVideo();
        held = video ? avBufsInPlayQ(&m_hw, m_videoMask, 1) : avBufsInPlayQ(&m_hw, m_audioMask, 0);
      } else {
        held = 0;
      }
      if (held <= kChannelFeed) feedPlayQueue();
    } else if (state == 0) {
      freePlayQ();
      if (ramMode()) freeCacheQ();
    } else if (pausedActions(loops)) {
      continue;
    }

    if (loops > 90 || held > 4 || d_ListCount(m_cacheQ) >= 6) {
      ymOSSleep(8);
      loops = 0;
    }
  }
  m_loadActive = 0;
  return 0;
}

// ---- The draw thread

DFRAME* CPEQuorvel::handedReference(DFRAME** frame, const char* failure) {
  if (!ramMode()) return *frame;
  DFRAME* copy = nullptr;
  if (DFrameMem(DFRAME_DUPLICATE, 0, frame, &copy) != 0) {
    warnDraw(failure);
    return nullptr;
  }
  return copy;
}

void CPEQuorvel::takeReferences(DFRAME_RAM* frame, HandedFrame& out, const char* pictureFailure) {
  out.ram = frame;
  for (uint32_t i = 0; i < 16; ++i)
    out.audio[i] = frame->audio[i] ? handedReference(&frame->audio[i], "Unable to dup free for RAM mode audio frame")
                                   : nullptr;
  DFRAME* record = &frame->frame;
  out.picture = handedReference(&record, pictureFailure);
  out.still = frame->frame.lSpeed == 0;
}

void CPEQuorvel::putAudio(HandedFrame& h, int32_t speed) {
  for (uint32_t i = 0; i < 16; ++i) {
    DFRAME* ref = h.audio[i];
    if (!ref) continue;
    h.audio[i] = nullptr;
    // Taken or refused, outside RAM mode the frame no longer holds the buffer.
    if (!ramMode()) h.ram->audio[i] = nullptr;
    if (avPutPlayFrame(&m_hw, 3u << (2 * i), 0, &ref, speed) != 0) DFrameMem(DFRAME_RELEASE, 0, 0, &ref);
  }
}

void CPEQuorvel::releasePicture(HandedFrame& h) {
  if (ramMode()) {
    if (h.picture) DFrameMem(DFRAME_RELEASE, 0, 0, &h.picture);
  } else {
    FreeRAMDFrame(&h.ram);
  }
  h.picture = nullptr;
}

void CPEQuorvel::rewriteField(DFRAME* picture) {
  const uint32_t step = m_fieldStep;
  if (!picture || step == 0 || !(m_video.frameType & QEL_FRAME_INTERLACED)) return;
  const uint32_t width = qelVideoWidth(m_video), height = qelVideoHeight(m_video);
  const uint32_t stride = peFieldStride(m_hwFourCC, width);
  if (stride == 0 || !picture->pData || uint64_t(stride) * height > picture->qwCapacity) return;
  // The rewrite works in 4-byte units of the line, whatever the pixel format.
  ccnvt_change_field_rgb(picture->pData, int(peFieldCode(m_video.frameType, m_topField, step)), int(stride / 4),
                         int(height), int(stride), picture->pData, 0);
  picture->dwFlags |= step == 1 ? kFieldMarkFirst : kFieldMarkSecond;
}

uint32_t CPEQuorvel::m_drawThread() {
  // A frame is taken and handed to the channel under the play queue's lock, which the
  // queue flushes also take: a flush never misses a frame on its way to the channel, and
  // in RAM mode (the frames stay the cache queue's) freeCacheQ never frees one meanwhile.
  while (m_drawRunning) {
    const uint32_t mode = m_drawMode;
    if (mode == 1) {
      if (d_ListCount(m_playQ) != 0) {
        HandedFrame h;
        d_ListLock(m_playQ);
        while (d_ListCount(m_playQ) >= 2) {
          DFRAME_RAM* older = static_cast<DFRAME_RAM*>(d_ListRemoveHead(m_playQ));
          if (!ramMode()) FreeRAMDFrame(&older);
        }
        if (DFRAME_RAM* f = static_cast<DFRAME_RAM*>(d_ListRemoveTail(m_playQ)))
          takeReferences(f, h, "Unable to dup free video frame for RAM mode");
        if (h.ram) {
          putAudio(h, 0);
          rewriteField(h.picture);
          DFRAME* handed = h.picture;
          if (h.picture && h.still && m_videoMask != 0 && avPutPlayFrame(&m_hw, m_videoMask, 1, &handed, 0) == 0)
            h.picture = nullptr;  // the channel's now
          else
            releasePicture(h);
        }
        d_ListUnLock(m_playQ);
      }
      ymOSSleep(halfFramePeriodMs());
      m_loadAvgMs = m_loadMinMs = m_loadMaxMs = 0;
      m_dispAvgMs = m_dispMinMs = m_dispMaxMs = 0;
    } else if (mode == 2) {
      if (!m_showsVideo() && !audioOn()) {
        ymOSSleep(1);  // nothing to hand on; the mode is read again at once
        continue;
      }
      HandedFrame h;
      d_ListLock(m_playQ);
      if (DFRAME_RAM* f = static_cast<DFRAME_RAM*>(d_ListRemoveHead(m_playQ)))
        takeReferences(f, h, "Unable to dup free video frame 2 for RAM mode");
      if (h.ram) {
        putAudio(h, kPlaySpeed);
        DFRAME* handed = h.picture;
        if (h.picture && avPutPlayFrame(&m_hw, m_videoMask ? m_videoMask : 1, 1, &handed, kPlaySpeed) == 0)
          h.picture = nullptr;
        else
          releasePicture(h);
      }
      d_ListUnLock(m_playQ);
      if (!h.ram) ymOSSleep(7);
    } else {
      ymOSSleep(halfFramePeriodMs());
    }
  }
  return 0;
}

// ---- Drawing helpers

uint32_t CPEQuorvel::DrawAudioWave(DFRAME* picture, DFRAME* audio) {
  if (!picture || !audio || !picture->pData || picture->qwCapacity < 256u * 256u * 4u) return 0;
  BITMAPINFOHEADER header = m_video.bmi;
  header.biWidth = 256;
  header.biHeight = 256;
  header.biBitCount = 32;
  header.biCompression = 0;
  header.biSizeImage = 262144;
  YMDRAWHANDLE draw = nullptr;
  if (GetDraw(&header, picture->pData, &draw) != 0) return 0;
  DrawClear(draw, 0);
  constexpr uint32_t kInk = 0xFFFFFFFFu;
  const uint32_t bits = m_audio.wfx.wBitsPerSample;
  const uint64_t bytes = audio->pData ? std::min(audio->qwBytes, audio->qwCapacity) : 0;
  if (bits == 16) {
    const uint64_t n = bytes / 4;
    const int16_t* s = reinterpret_cast<const int16_t*>(audio->pData);
    for (uint64_t k = 0; k < n; ++k) {
      const int x = static_cast<int>(256.0 / double(n) * double(k));
      if (x < 0 || x >= 256) continue;
      DrawPoint(draw, x, static_cast<int>(s[2 * k] / 32767.0 * 64 + 64), kInk);
      DrawPoint(draw, x, static_cast<int>(s[2 * k + 1] / 32767.0 * 64 + 192), kInk);
    }
  } else if ((bits == 20 || bits == 24 || bits == 32) && bytes >= 8) {
    const uint64_t pairs = bytes / 8;
    const double e = double(pairs) / 256;
    const int32_t* s = reinterpret_cast<const int32_t*>(audio->pData);
    for (int x = 0; x < 256; ++x) {
      const uint64_t from = static_cast<uint64_t>(floor(e * x));
      const uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(ceil(e * (x + 1))), pairs);
      double left = 0, right = 0;
      if (to > from) {
        for (uint64_t k = from; k < to; ++k) {
          left += s[2 * k];
          right += s[2 * k + 1];
        }
        left /= double(to - from);
        right /= double(to - from);
      }
      const double tl = left / 2147483648.0, tr = right / 2147483648.0;
      const int yl = tl > 0.5 ? 0 : static_cast<int>(64 - 128 * std::max(tl, -0.5));
      const int yr = tr > 0.5 ? 128 : static_cast<int>(192 - 128 * std::max(tr, -0.5));
      if (yl >= 0 && yl <= 127) DrawPoint(draw, x, yl, kInk);
      if (yr >= 128 && yr <= 255) DrawPoint(draw, x, yr, kInk);
    }
  }
  ReleaseDraw(&draw);
  return 0;
}

uint32_t CPEQuorvel::InlayVideo(DFRAME*) {
  return 0;
}

void CPEQuorvel::DrawWatermark(QELVIDEO*, DFRAME_RAM*, uint32_t) {}

void CPEQuorvel::WatermarkLine(int, int, int, int, int, int, int) {}

const void* DrawStruct(int type, int index) {
  const DYMWATERMARK& table = type == 0 ? dym_wm_small : type == 2 ? dym_wm_large : dym_wm_medium;
  constexpr uint64_t kRecord = 40;
  if (index < 0 || (uint64_t(index) + 1) * kRecord > uint64_t(table.width) * table.height) return nullptr;
  return table.coverage + uint64_t(index) * kRecord;
}

double BlendColor(int a, int b, double f) {
  return (a * (1 - f) + b * f) / 255;
}

void DebugPrintMMSysErr(int) {}
