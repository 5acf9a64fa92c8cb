// CQELBase: the abstract base class of every channel driver of the channel engine.
#pragma once

#include <atomic>
#include <stdint.h>

#include "clip.h"
#include "mediacmd.h"
#include "qelsettings.h"
#include "sysutil.h"

class CSyncWaitChannel;

// "InstrumentBaseClass" under "QEL\Advanced\Debug".
YM_EXTERN_C YM_EXPORT uint32_t gdwInstrumentBaseClass;

class YM_EXPORT CQELBase : public virtual CQELSettings {
 public:
  static constexpr size_t kPathRoom = 4096;
  static constexpr size_t kChannelNameMax = 4108;
  static constexpr uint32_t kMaxSpeedUnit = MEDIACMD_SPEED_NORMAL;
  static constexpr uint32_t kMaxRecFiles = 25;

  CQELBase();
  virtual ~CQELBase();

  virtual bool m_loadReg();
  virtual bool m_saveReg();
  virtual bool m_deleteReg();
  virtual bool m_saveStateReg();
  virtual int m_accessReg(int write, int defaults);

  bool SaveQELRegToFile(char* path);
  bool SetQELRegFromFile(char* path);
  bool SearchAndAddMedia(char* path, bool flag, char* text);

 protected:
  void buildConfigKey();
  void repairRecordDirectory();
  const MEDIACMD* currentStateRecord() const;

 public:
  uint8_t m_configChanged = 0;
  uint32_t m_hwListCount = 0;
  uint32_t m_backupCount = 10;
  uint32_t m_tcSpaceChanged = 0;
  uint32_t m_clipSpaceChanged = 0;
  uint8_t m_hwList[4][64] = {};
  TCSHANDLE m_hTcSpace = nullptr;
  CLSHANDLE m_hClipSpace = nullptr;
  CSyncWaitChannel* m_pSyncWait = nullptr;
  uint32_t m_derivedWord1 = 0;
  int32_t m_channel = -1;
  char m_channelName[kChannelNameMax + 4] = {};
  uint32_t m_open = 1;
  char m_tcFile[kPathRoom] = {};
  char m_clipFile[kPathRoom] = {};
  char m_filmFile[kPathRoom] = {};
  char m_editFile[kPathRoom] = {};
  uint32_t m_clipModeMask = 0xFFFFFFFFu;
  char m_modeClipId[9] = {};
  uint32_t m_lastMode = 0;
  uint32_t m_spaceMode = 0xFFFFFFFFu;
  char m_mediaFolder[kPathRoom] = {};
  char m_lastClip[9] = {};
  char m_clipId2[11] = {};
  uint32_t m_videoChannels = 0;
  uint32_t m_videoMask = 0xFFFFFFFFu;
  uint32_t m_audioChannels = 0;
  uint32_t m_audioMask = 0xFFFFFFFFu;
  uint32_t m_infoChannels = 0;
  uint32_t m_infoMask = 0xFFFFFFFFu;
  uint32_t m_videoEdit = 0xFFFFFFFFu;
  uint32_t m_audioEdit = 0xFFFFFFFFu;
  uint32_t m_infoEdit = 0xFFFFFFFFu;
  uint32_t m_ub = 0;
  uint32_t m_ltcUb = 0;
  uint32_t m_vitcUb = 0;
  uint32_t m_start = 0;
  uint32_t m_end = 0;
  uint32_t m_in = 0;
  uint32_t m_lastIn = 0;
  uint32_t m_out = 0;
  uint32_t m_lastOut = 0;
  uint64_t m_editOn = 4;
  uint64_t m_editOff = 4;
  uint64_t m_playDelay = 6;
  uint32_t m_recordInsertPicon = 0;
  MEDIACMD m_workCmd;
  int64_t m_tcOffset = 0;
  uint32_t m_debugLevel = 0;
  uint32_t m_slowMotionType = 0;
  uint32_t m_replayMode = 0;
  uint32_t m_serialEditMode = 0;
  uint32_t m_maxSpeed = 90 * kMaxSpeedUnit;
  uint32_t m_sendTc2Ltc = 0;
  uint32_t m_replayFrames = 250;
  uint32_t m_stillLength = 150;
  uint32_t m_recordDrives = 0;
  char m_recordDriveLetter[4] = {'C', 0, 0, 0};
  uint32_t m_recFileCount = 0;
  char* m_recFileNames[kMaxRecFiles] = {};
  uint32_t m_hardwareFlags = 0;
  uint32_t m_playFlags = 0;
  uint32_t m_recordFlags = 0;
  uint32_t m_clipOnly = 1;
  uint32_t m_shareFiles = 1;
  uint32_t m_monitorFiles = 0;
  uint32_t m_disableFlags = 0;
  uint32_t m_filePref = 0;
  char m_driverName[32] = "QEL Base Channel";
  std::atomic<uint32_t> m_deferredWaiting{0};
  uint8_t m_workArea1[356] = {};
  uint8_t m_hwInfo[1428] = {};
  uint8_t m_hwInfo2[1392] = {};
  uint8_t m_engineInfo[792] = {};
  uint8_t m_workArea2[208] = {};
  DLIST m_cmdQueue;
  CMasterClip* m_pMasterClip = nullptr;
  CClip* m_pCurrentClip = nullptr;
  uint32_t m_configLoaded = 0;
  YMCRITSEC m_queueLock;
  YMCRITSEC m_secondLock;
  std::atomic<int64_t> m_queuedCmds{0};
  uint32_t m_derivedWord2 = 0;
  std::atomic<int> m_savedPriority{0};
  YMHANDLE m_hThread = nullptr;
  uint32_t m_threadId = 0;
  YMHANDLE m_hPreviewThread = nullptr;
  uint32_t m_previewThreadId = 0;
  std::atomic<uint32_t> m_workerStarted{0};
  std::atomic<uint32_t> m_previewActive{0};
  uint8_t m_derivedFlag = 0;
  MEDIACMD m_defaultCmd[2];
  DLIST* m_pFrameList = nullptr;
};
