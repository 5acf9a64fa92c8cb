#include "renderthread.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hwcmd.h"
#include "pixdraw.h"
#include "signalgeometry.h"
#include "sysutil.h"

using namespace orlivex::scope;

namespace {

const uint32_t kBufferSlack = 8192;  // the canvas buffer carries this much beyond the image

uint8_t* allocBuffer(uint64_t imageSize) {
  return static_cast<uint8_t*>(calloc(1, imageSize + kBufferSlack));
}

// GetValue 722: the bit count that goes into the channel field of the draw records;
// -1 without a channel (the default record's position stays -1).
int32_t bitCount() {
  MEDIACMD q = g_defaultMediaCmd;
  q.command = ctGetValue;
  q.cmdalt = kValBitCount;
  SetMode(&q);
  return static_cast<int32_t>(q.position);
}

}  // namespace

RenderThread::RenderThread(QObject* parent) : QThread(parent), m_parent(parent) {
  initDrawTable(m_draw);
}

RenderThread::~RenderThread() {
  if (void* h = exchangeHandle(nullptr)) qtReleaseDraw(h);
  free(m_buffer);
}

void* RenderThread::canvasHandle() const {
  return __atomic_load_n(const_cast<void**>(&m_handle), __ATOMIC_ACQUIRE);
}

void* RenderThread::exchangeHandle(void* handle) {
  return ymOSInterlockedExchangePointer(&m_handle, handle);
}

void RenderThread::sendDetach() {
  MEDIACMD r = canvasRecord(nullptr, false);
  SetMode(&r);
}

bool RenderThread::startYMDraw(QSize size) {
  if (!canvasHandle()) {
    if (!usableCanvasSize(size)) {
      m_lastSize = size;
      return false;
    }
    m_width = size.width();
    m_height = size.height();
    m_imageSize = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height) * 4u;
    {
      QMutexLocker hold(&m_mutex);
      // No canvas refers to the previous buffer any more (it was released).
      free(m_buffer);
      m_buffer = allocBuffer(m_imageSize);
      void* h = m_buffer ? qtGetDraw(1, static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height),
                                     static_cast<uint32_t>(m_width) * 4u, m_buffer)
                         : nullptr;
      exchangeHandle(h);
      m_height = -m_height;
    }
    if (!canvasHandle()) {
      m_lastSize = size;
      return false;
    }
  }
  {
    QMutexLocker hold(&m_mutex);
    void* h = canvasHandle();
    const uint32_t height = static_cast<uint32_t>(m_height < 0 ? -m_height : m_height);
    qtYMPixelSetCanvas(h, m_buffer, height, static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_width) * 4u);
    MEDIACMD attach = canvasRecord(h, true);
    SetMode(&attach);
  }
  m_lastSize = size;
  return false;
}

void RenderThread::sizeYMDraw(QSize size) {
  void* h = canvasHandle();
  // An empty or oversized view keeps the canvas as it is: the canvas layer would refuse
  // the size and go on pointing at the buffer that is about to be freed.
  if (!h || !usableCanvasSize(size)) {
    m_lastSize = size;
    return;
  }
  sendDetach();
  h = canvasHandle();
  if (!h) {
    m_lastSize = size;
    return;
  }
  const int32_t storedHeight = m_height < 0 ? -m_height : m_height;
  if (m_width == size.width() && storedHeight == size.height()) {
    startYMDraw(size);
    m_lastSize = size;
    return;
  }

  const uint64_t imageSize = static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) * 4u;
  uint8_t* fresh = allocBuffer(imageSize);
  if (!fresh) {
    startYMDraw(canvasSize());  // attach the old canvas again
    m_lastSize = size;
    return;
  }
  // The canvas is pointed at the new buffer while its lock is held, so a drawer either
  // finished with the old buffer before or sees the new one; only then is the old one
  // freed.
  qtYMPixelLock(h, -1);
  exchangeHandle(nullptr);
  const bool swapped = qtYMPixelSetCanvas(h, fresh, static_cast<uint32_t>(size.height()),
                                          static_cast<uint32_t>(size.width()),
                                          static_cast<uint32_t>(size.width()) * 4u) == 0;
  qtYMPixelUnlock(h);
  uint8_t* old = fresh;
  if (swapped) {
    QMutexLocker hold(&m_mutex);
    old = m_buffer;
    m_buffer = fresh;
    m_width = size.width();
    m_height = size.height();
    m_imageSize = imageSize;
  }
  free(old);
  exchangeHandle(h);
  if (!swapped) {
    startYMDraw(canvasSize());
    m_lastSize = size;
    return;
  }
  startYMDraw(size);
  const int visible = static_cast<int>(std::min<long>(std::max<long>(m_displayCount, 0), kSlots));
  for (int i = 0; i < visible; ++i) setYMDraw(i, m_draw[i].drawType);
  m_height = -m_height;
  m_lastSize = size;
}

void RenderThread::releaseCanvas(const char* function) {
  void* h = canvasHandle();
  if (!h) return;
  qLockEvent("scope/scopeview", __LINE__, function, "locking");
  qtYMPixelLock(h, -1);
  exchangeHandle(nullptr);
  qtYMPixelUnlock(h);
  qLockEvent("scope/scopeview", __LINE__, function, "unlocking");
  sendDetach();
  qtReleaseDraw(h);
}

void RenderThread::closing() {
  releaseCanvas("closing()");
}

void RenderThread::setYMDraw(int slot, uint32_t drawType) {
  if (slot < 0 || slot >= kSlots) return;
  DrawSlot& s = m_draw[slot];
  s.drawType = drawType;
  const int32_t bits = bitCount();
  if (!g_dChanInt) return;
  MEDIACMD draw = slotDrawRecord(s, slot, bits);
  SetMode(&draw);
  MEDIACMD quality = slotQualityRecord(s, slot);
  SetMode(&quality);
}

void RenderThread::setYMDraw(uint32_t drawType) {
  m_whole.drawType = drawType;
  MEDIACMD r = wholeViewRecord(m_whole, bitCount());
  SetMode(&r);
}

void RenderThread::resetYMDraw() {
  reopen(nullptr);
}

void RenderThread::resetYMDraw(const DWORD (&words)[16]) {
  reopen(words);
}

void RenderThread::reopen(const DWORD* words) {
  MEDIACMD q = g_defaultMediaCmd;
  q.command = ctGetValue;
  q.flags = 0x10040;
  q.cmdalt = kValReinit;
  if (g_dChanInt) SetMode(&q);
  ymOSSleep(100);

  bool opened = false;
  {
    // Held from before the canvas goes until the new channel is open, so no canvas is
    // attached to a channel that is being closed.
    QMutexLocker hold(&m_mutex);
    HWBHANDLE previous = g_dChanInt;
    releaseCanvas("resetYMDraw()");

    if (g_dChanInt) {
      q = g_defaultMediaCmd;
      q.command = ctGetValue;
      q.flags = 0x10040;
      q.cmdalt = kValReinit;
      SetMode(&q);
      if (q.position == 1) {
        q = g_defaultMediaCmd;
        q.command = ctSetValue;
        q.flags = 0x10040;
        q.cmdalt = kValReinit;
        q.position = 1;
        SetMode(&q);
      }
    }
    {
      ChannelWriteLock write;
      g_dChanInt = nullptr;
      if (previous) avClose(&previous);
    }

    if (words) {
      avSetActiveBoard(gdwBoard);
      writeAdvanced("HwBoard", "DisableAVMediafile", words[15]);
      ymCFGSave(-1, 0, 0);
      ymCFGClose(-1, 1);
      if (gdwBoard >= 13 && gdwBoard <= 17) writeAdvanced("HwBoard", "DisableAVShMem", 0);
      // The network source opens with the media-file back-end as the last word says.
      if (gdwBoard == kBoardNetwork) writeAdvanced("HwBoard", "DisableAVMediafile", words[15]);
    }
    opened = openScopeChannel() != nullptr;
  }

  if (opened) {
    sendFreshChannelRecords();
    if (readChannelInfo()) {
      const QSize video(static_cast<int>(qelVideoWidth(m_vvVid)), static_cast<int>(qelVideoHeight(m_vvVid)));
      m_lastSize = video;
      startYMDraw(video);
      setYMDraw(m_whole.drawType);
    }
  }
  if (g_dChanInt) {
    MEDIACMD r = g_defaultMediaCmd;
    r.command = ctSetValue;
    r.flags = 0x10560;
    r.cmdalt = kValFrameGeometry;
    r.videoMask = 0;
    r.audioMask = qelVideoWidth(m_vvVid);
    r.start = 0;
    r.end = qelVideoHeight(m_vvVid);
    SetMode(&r);
  }
}
