// CQELBase: the abstract base class of every channel driver of the channel engine.
//
// It owns what every channel shares: the command queue and its locks, the resolution
// and rate scaling of positions, the clip and timecode spaces, the edit commands, media
// files and preview frames, record file names and drive space, the state accessors and
// the channel's configuration values. A derived channel supplies the worker loop
// (m_qelThread) and the four pure hardware-list operations; it also fills the hardware
// channel information, sets the timecode offset and attaches the shared channel state.
// A derived channel closes itself (Close) in its own destructor: the worker runs the
// derived loop and must end before the derived part goes.
//
// Threads: Open and Close run on the thread that opens and closes the channel; AddCmd
// runs on any caller's thread; the worker "QELMain" runs m_qelThread and takes commands
// with GetCmd (or walks the queue itself under the queue lock). The queue is changed
// only under its list lock; GetCmd and FlushTransportCmds hold the queue lock around it.
#pragma once

#include <atomic>
#include <stdint.h>

#include "clip.h"
#include "mediacmd.h"
#include "mediainfo.h"
#include "qelsettings.h"
#include "syncwaitchannel.h"
#include "sysutil.h"

struct DFRAME;

// "InstrumentBaseClass" under "QEL\Advanced\Debug": 1 traces every entry to and exit
// from the queue lock.
YM_EXTERN_C YM_EXPORT uint32_t gdwInstrumentBaseClass;

// How a record's frame numbers are converted between the caller's frame count and the
// channel's own, chosen from the frame-rate code and the timecode type.
struct QELRATESCALE {
  enum Mode { None, Factor, Doubling } mode = None;
  double factor = 1.0;  // for Factor
};

class YM_EXPORT CQELBase : public virtual CQELSettings {
 public:
  static constexpr size_t kPathRoom = 4096;
  static constexpr size_t kChannelNameMax = 4108;
  static constexpr uint32_t kMaxSpeedUnit = MEDIACMD_SPEED_NORMAL;

  // Close's wait for a worker that does not end: a pause, then polls of its exit code.
  static constexpr uint32_t kCloseFirstWaitMs = 10;
  static constexpr uint32_t kCloseWaitPolls = 500;
  static constexpr uint32_t kCloseWaitPollMs = 33;
  static constexpr uint32_t kPreviewWaitPolls = 50;
  static constexpr uint32_t kPreviewWaitPollMs = 3;

  // Command queue.
  static constexpr uint32_t kMaxQueuedDeferred = 1024;  // a deferred command beyond it gives 2
  static constexpr int kRaisedPriority = 15;

  // Record files and drive space.
  static constexpr uint32_t kMaxRecFiles = 25;
  static constexpr uint64_t kDriveSafetyBytes = 26214400;  // 25 MiB kept back from free space
  static constexpr uint32_t kMaxDriveMegabytes = 0x7FFFFFFF;
  static constexpr uint64_t kUnmeasuredFreeBytes = 0x7FFFFFFFFFFFFFFFull;
  static constexpr uint64_t kUnmeasuredTotalBytes = 0x07FFFFFFFFFFFFFFull;

  CQELBase();
  virtual ~CQELBase();

  // -------------------------------------------------------------------------------------
  // Virtual operations, in table order.

  virtual int Open(unsigned channel);
  virtual int Close();
  virtual int AddCmd(MEDIACMD* cmd);
  virtual int m_cmdChanSelect(MEDIACMD* cmd);
  virtual int m_cmdGetState(MEDIACMD* cmd);
  virtual int m_cmdSetState(MEDIACMD* cmd);
  virtual int m_cmdInsert(MEDIACMD* cmd);
  virtual int m_cmdBlank(MEDIACMD* cmd);
  virtual int m_cmdDelete(MEDIACMD* cmd);
  virtual int m_cmdTrim(MEDIACMD* cmd);
  virtual int m_formatCmd(MEDIACMD* cmd, MEDIACMD state);
  virtual void m_setPosition(MEDIACMD* cmd, unsigned current, unsigned fallback);
  virtual void m_setStart(MEDIACMD* cmd, unsigned current, unsigned fallback);
  virtual void m_setEnd(MEDIACMD* cmd, unsigned current, unsigned fallback);
  virtual bool m_loadReg();
  virtual bool m_saveReg();
  virtual bool m_deleteReg();
  virtual bool m_saveStateReg();
  virtual int m_accessReg(int write, int defaults);
  virtual int LoadFile(char* file, unsigned kind);
  virtual int ReLoadFile(unsigned kind);
  virtual int SaveFile(char* file, unsigned kind);
  virtual int CloseFile(unsigned kind);
  virtual int RestartHWList();
  virtual int m_HwListCount(unsigned channel, unsigned* count);
  virtual int m_HwListSubClips(unsigned channel, char* file);
  virtual int ResetHWList() = 0;
  virtual int StartHWList(unsigned count);
  virtual int SetHWListElem(CClip* clip) = 0;
  virtual int AddHWListElem(void* source, CMasterClip* clip);
  virtual int DelHWListElem(void* source, CMasterClip* clip);
  virtual int GetHWListElem(CClip* clip) = 0;
  virtual int CompleteHWList() = 0;
  virtual int m_LoadTCSpace(char* file);
  virtual int m_LoadHWTCSpace();
  virtual int m_LoadClipSpace(char* file);
  virtual int m_LoadHWClipSpace();
  virtual void m_qelThread();

  // Settings operations this class answers itself, in table order.
  int getTc() override;
  int setTc(uint32_t v) override;
  int getUb() override;
  int setUb(uint32_t v) override;
  int getLtcUb() override;
  int setLtcUb(uint32_t v) override;
  int getVitcUb() override;
  int setVitcUb(uint32_t v) override;
  int getStart(uint32_t* p) override;
  int setStart(uint32_t v) override;
  int getEnd(uint32_t* p) override;
  int setEnd(uint32_t v) override;
  int getIn() override;
  int setIn(uint32_t v) override;
  int getLastIn() override;
  int setLastIn(uint32_t v) override;
  int getOut() override;
  int setOut(uint32_t v) override;
  int getLastOut() override;
  int setLastOut(uint32_t v) override;
  int getEditOn() override;
  int setEditOn(uint32_t v) override;
  int getEditOff() override;
  int setEditOff(uint32_t v) override;
  int getPlayDelay() override;
  int setPlayDelay(uint32_t v) override;
  int getTcType(uint32_t* allowed) override;
  int setTcType(uint32_t type) override;
  int getAudChan() override;
  int setAudChan(uint32_t v) override;
  int getVidChan() override;
  int setVidChan(uint32_t v) override;
  int getInfChan() override;
  int setInfChan(uint32_t v) override;
  int getAudSelect(uint32_t* p) override;
  int setAudSelect(uint32_t v) override;
  int getVidSelect(uint32_t* p) override;
  int setVidSelect(uint32_t v) override;
  int getInfSelect(uint32_t* p) override;
  int setInfSelect(uint32_t v) override;
  int getAudEdit(uint32_t* p) override;
  int setAudEdit(uint32_t v) override;
  int getVidEdit(uint32_t* p) override;
  int setVidEdit(uint32_t v) override;
  int getInfEdit(uint32_t* p) override;
  int setInfEdit(uint32_t v) override;
  int getEditMode(uint32_t* p) override;
  int setEditMode(uint32_t v) override;
  int getChannelsExist(uint32_t* video, uint32_t* audio, uint32_t* info) override;
  int getSaveCurrent() override;
  int setSaveCurrent() override;
  int setClipCopy(char* unused, MEDIACMD* cmd) override;
  int getGetNextClip(char* unused, MEDIACMD* cmd) override;
  int getFirstClip(char* unused, MEDIACMD* cmd) override;
  int getNextClip(char* unused, MEDIACMD* cmd) override;
  int getTCSGetTLClipInfo(MEDIACMD* cmd) override;
  int getTCSGetTLClipState(MEDIACMD* cmd) override;
  int getClipInfo(char* unused, MEDIACMD* cmd) override;
  int setClipInfo(char* unused, MEDIACMD* cmd) override;
  int getLastChangeMs(MEDIACMD* cmd) override;
  // buffer must hold kChannelNameMax + 1 bytes. 1 when it received the default name.
  int getQELChannelName(char* buffer, uint32_t useDefault) override;
  // 0, or -3 for a name longer than kChannelNameMax.
  int setQELChannelName(char* name) override;
  int setSerialEditMode(uint32_t v) override;
  int getSerialEditMode() override;
  int getPBEE() override;
  int setPBEE(uint32_t v) override;

  // -------------------------------------------------------------------------------------
  // Clip and timecode spaces.

  // Places a clip of `length` frames of file at position on the timeline track of the
  // channel number: the result of tcsAddClip, -1 without a file.
  int m_AddNewClipToTcs(unsigned position, unsigned word3, unsigned length, char* file);

  // -------------------------------------------------------------------------------------
  // Preview frames.

  // Offers a frame for the preview picture (kept as a copy while the channel pauses);
  // the caller keeps its frame. Always 0.
  int m_AddPreviewFrame(DFRAME* frame);

  // -------------------------------------------------------------------------------------
  // Worker threads.

  // Entry of "QELMain" (arg: the channel): runs the channel's m_qelThread.
  static uint32_t _qelThread(void* arg);
  // Entry of a preview thread (arg: the channel): runs m_qelPreviewThread. Whoever
  // starts one sets the preview-active flag first and stores the handle; Close clears
  // the flag and reaps the thread.
  static uint32_t _qelPreviewThread(void* arg);
  // Body of the preview thread: every 30 ms, the newest frame of the frame list becomes
  // the preview picture; runs while the preview-active flag is 1.
  void m_qelPreviewThread();

  // -------------------------------------------------------------------------------------
  // Command queue.

  // Removes the queued transport commands that a command of type keep supersedes;
  // answers the number removed.
  int FlushTransportCmds(uint32_t keep);
  // Takes the next due command into the record out points to, as many bytes as the
  // smaller of the two sizes: 0 when one was taken, -1 when none is due.
  int GetCmd(MEDIACMD*& out);
  // Frees a record taken from the queue; null is ignored.
  void DeleteCmd(MEDIACMD* cmd);

  // -------------------------------------------------------------------------------------
  // Positions and timecode conversion.

  // Multiplies (toChannel != 0) or divides the record's given frame numbers by factor.
  int ConvertCmdTC(MEDIACMD* cmd, double factor, int toChannel);
  // Doubles (toChannel != 0) or halves them.
  int ConvertCmdTC(MEDIACMD* cmd, int toChannel);
  // The conversion the queue applies on this channel.
  QELRATESCALE m_rateScale();

  // -------------------------------------------------------------------------------------
  // Record files and drive space.

  // Free space of a drive letter in megabytes and the bytes below a megabyte, less the
  // safety margin: 0, or -1 (both outputs -1) when the drive cannot be asked; "/" and
  // "\" are refused with -1 and the outputs untouched.
  int m_getDriveFree(char drive, unsigned* megabytes, unsigned* remainder);
  // Total space of a drive letter (A to Z); any other character answers the largest
  // figure. Always 0.
  int m_getDriveTotal(char drive, unsigned* megabytes, unsigned* remainder);
  // The same for the file system that holds path (a record folder); -1 with both
  // outputs -1 when the path is missing or cannot be measured.
  int m_getDriveFree(const char* path, unsigned* megabytes, unsigned* remainder);
  int m_getDriveTotal(const char* path, unsigned* megabytes, unsigned* remainder);
  // Fills the record file table: entry 0 the name as given, then count - 1 numbered names.
  int m_setRecFileName(char* name, unsigned count);
  int m_clrRecFileName();
  // Replaces the extension of path in place (the extension given with its dot).
  int ChangeExt(char* path, const char* extension);

  // -------------------------------------------------------------------------------------
  // Configuration, fixed answers.

  bool SaveQELRegToFile(char* path);
  bool SetQELRegFromFile(char* path);
  bool SearchAndAddMedia(char* path, bool flag, char* text);

 protected:
  // Asks the worker to end, saves the state and waits for it (bounded), ending it when it
  // does not stop; Open starts another.
  void m_stopWorker();
  // Splits a byte count into whole megabytes and the bytes below one, with the rule for
  // counts beyond the largest answer.
  static void m_splitDriveBytes(uint64_t bytes, unsigned* megabytes, unsigned* remainder);
  void buildConfigKey();
  void repairRecordDirectory();
  // The current state record of the attached shared channel state, or null.
  MEDIACMD* currentStateRecord() const;

  // Holds the channel's space lock: the edit commands, the file operations, the space
  // loaders and the clip queries share the space handles and the master and current
  // clip records. Recursive.
  class SpaceGuard {
   public:
    explicit SpaceGuard(CQELBase* channel) : m_cs(&channel->m_spaceLock) { ymOSEnterCriticalSection(m_cs); }
    ~SpaceGuard() { ymOSLeaveCriticalSection(m_cs); }
    SpaceGuard(const SpaceGuard&) = delete;
    SpaceGuard& operator=(const SpaceGuard&) = delete;

   private:
    YMCRITSEC* m_cs;
  };

  // Close's bound on waiting for the worker; a test channel may shorten it.
  uint32_t m_closeWaitPolls = kCloseWaitPolls;
  uint32_t m_closeWaitPollMs = kCloseWaitPollMs;

 public:
  // -------------------------------------------------------------------------------------
  // Members, in order. Values are those the constructor sets.

  uint8_t m_configChanged = 0;  // Close saves the whole configuration when set
  uint32_t m_hwListCount = 0;
  uint32_t m_backupCount = 10;
  uint32_t m_tcSpaceChanged = 0;
  uint32_t m_clipSpaceChanged = 0;
  uint8_t m_hwList[4][64] = {};
  TCSHANDLE m_hTcSpace = nullptr;
  CLSHANDLE m_hClipSpace = nullptr;
  CSyncWaitChannel* m_pSyncWait = nullptr;  // attached by the derived channel
  uint32_t m_derivedWord1 = 0;
  int32_t m_channel = -1;
  char m_channelName[kChannelNameMax + 4] = {};
  uint32_t m_open = 1;
  char m_tcFile[kPathRoom] = {};    // "TCFile"
  char m_clipFile[kPathRoom] = {};  // "ClipFile"
  char m_filmFile[kPathRoom] = {};  // "FilmFile"
  char m_editFile[kPathRoom] = {};  // "EditFile"
  uint32_t m_clipModeMask = 0xFFFFFFFFu;
  char m_modeClipId[9] = {};
  uint32_t m_lastMode = 0;
  std::atomic<uint32_t> m_spaceMode{0xFFFFFFFFu};  // 1 while the timecode space is active
  char m_mediaFolder[kPathRoom] = {};  // "DefMediaDir"
  char m_lastClip[9] = {};             // "LastClip"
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
  uint64_t m_playDelay = 6;  // frames of 33 ms
  uint32_t m_recordInsertPicon = 0;
  MEDIACMD m_workCmd;  // scratch record of the derived channel
  int64_t m_tcOffset = 0;
  uint32_t m_debugLevel = 0;
  uint32_t m_slowMotionType = 0;
  uint32_t m_replayMode = 0;
  uint32_t m_serialEditMode = 0;
  uint32_t m_maxSpeed = 90 * kMaxSpeedUnit;  // "MaxSpeed" times normal speed
  uint32_t m_sendTc2Ltc = 0;
  uint32_t m_replayFrames = 250;
  uint32_t m_stillLength = 150;  // "DefStillLength"
  uint32_t m_recordDrives = 0;
  char m_recordDriveLetter[4] = {'C', 0, 0, 0};
  uint32_t m_recFileCount = 0;
  char* m_recFileNames[kMaxRecFiles] = {};
  uint32_t m_hardwareFlags = 0;
  uint32_t m_playFlags = 0;    // bit 0: play-only mode
  uint32_t m_recordFlags = 0;  // bit 0: record-only mode
  uint32_t m_clipOnly = 1;
  uint32_t m_shareFiles = 1;
  uint32_t m_monitorFiles = 0;
  uint32_t m_disableFlags = 0;
  uint32_t m_filePref = 0;
  char m_driverName[32] = "QEL Base Channel";
  std::atomic<uint32_t> m_deferredWaiting{0};  // a hint for the worker's sleep
  uint8_t m_workArea1[356] = {};
  // The hardware layer's descriptions of the channel, video and audio, filled by the
  // derived channel.
  QELVIDEO m_hwInfo = {};
  QELAUDIO m_hwInfo2 = {};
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
  std::atomic<YMHANDLE> m_hThread{nullptr};
  uint32_t m_threadId = 0;
  std::atomic<YMHANDLE> m_hPreviewThread{nullptr};
  uint32_t m_previewThreadId = 0;
  std::atomic<uint32_t> m_workerStarted{0};  // the worker loop runs while it is 1
  std::atomic<uint32_t> m_previewActive{0};  // "PreviewThreadActive"
  uint8_t m_derivedFlag = 0;
  MEDIACMD m_defaultCmd[2];
  DLIST* m_pFrameList = nullptr;  // frames held for preview; the list itself from YMAlloc
  YMCRITSEC m_spaceLock;          // see SpaceGuard

 private:
  enum class EditTarget { TcSpace, ClipSpace, None };
  EditTarget m_editTarget(const MEDIACMD* cmd) const;
  void m_ensureClipRecords();
  int m_insertClip(MEDIACMD* cmd, const char* file);
  int m_insertTimeline(MEDIACMD* cmd, const char* file);
  void m_walkTimelineTracks(bool audio);
  int m_addCmd(MEDIACMD* cmd);
  int m_queueCopy(MEDIACMD* cmd, const QELRATESCALE& rs);
  bool m_deferredDue(MEDIACMD* record);
  void m_raiseWorker();
  void m_convertIn(MEDIACMD* cmd, const QELRATESCALE& rs);
  void m_convertOut(MEDIACMD* cmd, const QELRATESCALE& rs);
  void m_convertValueIn(MEDIACMD* cmd, const QELRATESCALE& rs);
  void m_convertValueOut(MEDIACMD* cmd, const QELRATESCALE& rs);
  void m_stopPreview();
};

// Callbacks the channel registers with its spaces (context: the channel; source: the
// space's own word, handed on). The timecode-space ones hand the channel a master clip
// made from a timeline copy of the clip; an add copies the channel's changes back.
YM_EXPORT int OnClipAdd(void* context, void* source, CClip* clip);
YM_EXPORT int OnClipDel(void* context, void* source, CClip* clip);
YM_EXPORT int OnClipAddMaster(void* context, void* source, CMasterClip* clip);
YM_EXPORT int OnClipDelMaster(void* context, void* source, CMasterClip* clip);
