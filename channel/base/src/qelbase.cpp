#include "qelbase.h"

#include "qelutil.h"

uint32_t gdwInstrumentBaseClass = 0;

namespace {

// path = configuration folder + name, within room.
void configPath(char* path, size_t room, const char* name) {
  char dir[CQELBase::kPathRoom];
  if (ymOSGetConfigDir(dir, 1, sizeof dir) != 0) dir[0] = '\0';
  if (snprintf(path, room, "%s%s", dir, name) >= static_cast<int>(room)) path[0] = '\0';
}

}  // namespace

CQELBase::CQELBase() {
  m_configChanged = 0;
  if (ymCFGValueDword(-1, "QEL\\Advanced\\Debug", "InstrumentBaseClass", &gdwInstrumentBaseClass, 0) != 0) {
    ymCFGValueDword(-1, "QEL\\Advanced\\Debug", "InstrumentBaseClass", &gdwInstrumentBaseClass, 1);
  }

  configPath(m_tcFile, sizeof m_tcFile, "default.edl");
  configPath(m_clipFile, sizeof m_clipFile, "clips.edl");
  configPath(m_mediaFolder, sizeof m_mediaFolder, "");
  memset(&m_workCmd, 0, sizeof m_workCmd);
  // 8 bytes 0, then 192 bytes 0xFF of which bytes 4 to 7 and 16 to 23 are 0, then
  // 8 bytes holding 0x7FFFFFFF.
  memset(m_workArea2, 0, sizeof m_workArea2);
  memset(m_workArea2 + 8, 0xFF, 192);
  memset(m_workArea2 + 8 + 4, 0, 4);
  memset(m_workArea2 + 8 + 16, 0, 8);
  const uint32_t big = 0x7FFFFFFF;
  memcpy(m_workArea2 + 200, &big, 4);
  memcpy(m_workArea2 + 204, &big, 4);
  for (MEDIACMD& c : m_defaultCmd) mediaCmdInit(&c, ctStop);

  // The settings constructor's export thresholds are those of a plain settings object.
  setExportThreshold(20, 5, 41, 0);

  ymOSInitializeCriticalSection(&m_queueLock);
  ymOSInitializeCriticalSection(&m_secondLock);
  ymOSInitializeCriticalSection(&m_spaceLock);
  d_ListInit(&m_cmdQueue);
}

CQELBase::~CQELBase() {
  // A derived channel has closed already (its worker runs its own loop); this finds
  // nothing running and releases what is left.
  Close();
  if (m_hClipSpace) clsClose(m_hClipSpace);
  if (m_hTcSpace) tcsClose(m_hTcSpace);
  m_hClipSpace = nullptr;
  m_hTcSpace = nullptr;
  ymOSDeleteCriticalSection(&m_queueLock);
  ymOSDeleteCriticalSection(&m_secondLock);
  ymOSDeleteCriticalSection(&m_spaceLock);
  // The queued records are the channel's own copies: they go with the queue.
  while (void* record = d_ListRemoveTail(&m_cmdQueue)) YMFree(record);
  d_ListClose(&m_cmdQueue);
  m_clrRecFileName();
  if (m_pSyncWait) syncwaitRelease(m_pSyncWait);
  m_pSyncWait = nullptr;
  qelInfoDelete(m_engineInfo);
}

MEDIACMD* CQELBase::currentStateRecord() const {
  return m_pSyncWait ? m_pSyncWait->m_pState : nullptr;
}
