// Opening and closing a channel, and its worker threads.
#include "framepool.h"
#include "qelbase.h"

namespace {

void caution(const char* text) {
  ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(vbcBaseClass): %s\n\r", text);
}

bool stillRunning(YMHANDLE thread, const char* tag) {
  uint32_t code = 0;
  return ymOSGetExitCodeThread(thread, &code, tag) && code == YM_THREAD_STILL_RUNNING;
}

// Waits a bounded time for a thread that has been asked to end, then releases it, or
// terminates it when it is still running.
void reapThread(YMHANDLE thread, uint32_t polls, uint32_t pollMs, const char* tag, const char* timeoutLine) {
  bool running = stillRunning(thread, tag);
  for (uint32_t i = 0; running && i < polls; ++i) {
    ymOSSleep(pollMs);
    running = stillRunning(thread, tag);
  }
  if (running) {
    caution(timeoutLine);
    ymOSTerminateThread(thread, 0, tag);
  } else {
    ymOSCloseThread(thread, tag);
  }
}

}  // namespace

int CQELBase::Open(unsigned channel) {
  m_channel = static_cast<int32_t>(channel);
  if (!m_configLoaded) m_loadReg();
  if (!m_pMasterClip) {
    m_pMasterClip = new CMasterClip;
    m_pMasterClip->CMASTERCLIP_ZEROCHANS();
  }
  if (!m_pCurrentClip) {
    m_pCurrentClip = new CClip;
    m_pCurrentClip->ClearClip();
  }
  if (m_monitorFiles) ErrFmtOut(ERRLEVEL_STATUS, "STATUS(vbcBaseClass): %s\n\r", "Monitoring media files");

  if (YMHANDLE worker = m_hThread.load()) {
    if (stillRunning(worker, "QELMain")) {
      m_open = 1;
      return 0;
    }
    // A worker that has ended on its own is released before another starts.
    ymOSCloseThread(worker, "QELMain");
    m_hThread.store(nullptr);
  }

  // Marked before the thread exists: a Close right after this Open then always finds
  // the flag to clear and the handle to reap, and the new thread cannot set it again.
  m_workerStarted.store(1);
  uint32_t id = 0;
  YMHANDLE worker = ymOSCreateThread(nullptr, 0, _qelThread, this, 0, &id, "QELMain");
  if (worker) {
    m_threadId = id;
    m_hThread.store(worker);
    ymOSSetThreadPriority(worker, m_savedPriority.load());
  } else {
    m_workerStarted.store(0);
  }
  m_open = 1;
  return 0;
}

void CQELBase::m_stopWorker() {
  YMHANDLE worker = m_hThread.load();
  if (!worker) return;
  m_workerStarted.store(0);
  if (m_configChanged) {
    m_saveReg();
  } else {
    m_saveStateReg();
  }
  ymCFGSave(-1, 0, 0);
  ymOSSleep(kCloseFirstWaitMs);
  reapThread(worker, m_closeWaitPolls, m_closeWaitPollMs, "QELMain",
             "Unable to close thread, terminating (QELMain)");
  m_hThread.store(nullptr);
}

void CQELBase::m_stopPreview() {
  YMHANDLE preview = m_hPreviewThread.load();
  if (m_previewActive.load() != 1 || !preview) return;
  m_previewActive.store(0);
  reapThread(preview, kPreviewWaitPolls, kPreviewWaitPollMs, "QELMainPreview",
             "Unable to close thread, terminating (QELMainPreview)");
  m_hPreviewThread.store(nullptr);
}

int CQELBase::Close() {
  m_open = 0;
  m_stopWorker();
  m_stopPreview();

  if (m_pFrameList) {
    while (auto* frame = static_cast<DFRAME*>(d_ListRemoveTail(m_pFrameList)))
      DFrameMem(DFRAME_RELEASE, 0, 0, &frame);
    d_ListClose(m_pFrameList);
    YMFree(m_pFrameList);
    m_pFrameList = nullptr;
  }
  if (m_pHttpFolder) {
    YMFree(m_pHttpFolder);
    m_pHttpFolder = nullptr;
  }
  SpaceGuard guard(this);
  if (m_hClipSpace) CloseFile(0);
  if (m_hTcSpace) CloseFile(1);
  delete m_pMasterClip;
  m_pMasterClip = nullptr;
  delete m_pCurrentClip;
  m_pCurrentClip = nullptr;
  return 0;
}

uint32_t CQELBase::_qelThread(void* arg) {
  if (auto* channel = static_cast<CQELBase*>(arg)) channel->m_qelThread();
  return 0;
}

uint32_t CQELBase::_qelPreviewThread(void* arg) {
  if (auto* channel = static_cast<CQELBase*>(arg)) channel->m_qelPreviewThread();
  return 0;
}

int CQELBase::RestartHWList() {
  memset(m_hwList[2], 0, sizeof m_hwList[2]);
  memset(m_hwList[3], 0, sizeof m_hwList[3]);
  return 0;
}

void CQELBase::m_qelThread() {}
