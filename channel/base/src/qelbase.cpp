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
  d_ListInit(&m_cmdQueue);
}

CQELBase::~CQELBase() {
  if (m_hClipSpace) clsClose(m_hClipSpace);
  if (m_hTcSpace) tcsClose(m_hTcSpace);
  m_hClipSpace = nullptr;
  m_hTcSpace = nullptr;
  if (m_pHttpFolder) YMFree(m_pHttpFolder);
  m_pHttpFolder = nullptr;
  delete m_pMasterClip;
  delete m_pCurrentClip;
  m_pMasterClip = nullptr;
  m_pCurrentClip = nullptr;
  ymOSDeleteCriticalSection(&m_queueLock);
  ymOSDeleteCriticalSection(&m_secondLock);
  d_ListClose(&m_cmdQueue);
  for (char*& name : m_recFileNames) {
    YMFree(name);
    name = nullptr;
  }
  qelInfoDelete(m_engineInfo);
}

const MEDIACMD* CQELBase::currentStateRecord() const {
  if (!m_pSyncWait) return nullptr;
  // The shared channel state keeps its table pointer first and a pointer to the
  // channel's current state record second.
  return reinterpret_cast<MEDIACMD* const*>(m_pSyncWait)[1];
}
