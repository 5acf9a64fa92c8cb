// CMediaChannel: the internal media channel. It plays, pauses, seeks and records frames
// between media files and the hardware layer; the base class owns the command queue, the
// settings and the worker "QELMain".
//
// Threads: Open and Close run on the thread that opens and closes the channel (an entry
// point); AddCmd and SetState run on any caller's thread; m_NextCommand runs on the
// worker. Flags other threads read are atomics; the current-state record lives in the
// shared channel state and is read as a snapshot under its lock.
#pragma once

#include <atomic>
#include <mutex>
#include <stdint.h>

#include <string>

#include "dlist.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "mediaio.h"
#include "qelbase.h"
#include "qelutil_transtc.h"

struct YMCODEC_;

class YM_EXPORT CMediaChannel : public CQELBase {
 public:
  static constexpr uint32_t kErrHardwareOpen = 0xE8010004u;
  static constexpr uint32_t kErrMediaOpen = 0xE8020004u;
  static constexpr uint32_t kOverlappedRecords = 128;
  static constexpr uint32_t kBufferSlots = 32;

  CMediaChannel();
  ~CMediaChannel() override;

  int Open(unsigned channel) override;
  int Close() override;
  int AddCmd(MEDIACMD* cmd) override;
  // Starts or stops a recording at once, without the queue. Exceptions give 0.
  int SetState(MEDIACMD* cmd);

  int m_cmdChanSelect(MEDIACMD* cmd) override;
  int m_cmdGetState(MEDIACMD* cmd) override;
  int m_cmdSetState(MEDIACMD* cmd) override;
  int m_cmdInsert(MEDIACMD* cmd) override;
  int m_cmdBlank(MEDIACMD* cmd) override;
  int m_cmdDelete(MEDIACMD* cmd) override;
  int m_cmdTrim(MEDIACMD* cmd) override;
  int ValueCmd(MEDIACMD* cmd) override;
  // The one body behind the handlers above: edit commands, the state reply and the value
  // commands. -1 without hardware channel or current file.
  int m_handleValue(MEDIACMD* cmd);

  int m_accessReg(int write, int reset) override;
  int ResetHWList() override { return 0; }
  int SetHWListElem(CClip*) override { return 0; }
  int GetHWListElem(CClip*) override { return 0; }
  int CompleteHWList() override { return 0; }
  int m_qel_dbgCmd(MEDIACMD) { return 0; }
  int m_qelThreadLoadFramesOverlapRelease() { return 0; }
  int m_qelThreadLoadFramesOverlapComplete(int) { return 0; }
  void m_qelThread() override;
  // One pass of the worker loop (what m_qelThread repeats while the run word is 1).
  void m_qelThreadPass();
  // Sleeps ms, at most 5 while commands wait (queue not empty or a deferred one pending).
  int m_activeSleep(uint32_t ms);
  // Sleeps the export pause.
  int DoSomeSleep();
  void m_resetPlayEvent() {}
  void m_resetPauseEvent() {}
  // Bytes of one frame (into the video description), the record buffer size and
  // "RecKBPerSec" from the channel's video description; answers "RecKBPerSec".
  uint32_t m_checkRecKPerSec();

  // Frame loading (on the worker). The saver answers "nothing saved" (0, the record
  // queues untouched) until it exists.
  virtual int m_qelThreadLoadFrames(CQELTransTC2* counter);
  virtual int m_LoadFrame(CQELTransTC2* counter, uint32_t unused, int tries);
  virtual int m_PreloadFrames(CQELTransTC2* counter, uint32_t command, uint32_t request);
  int m_qelThreadLoadNextFrame(CQELTransTC2* counter, uint32_t mask, uint32_t video, uint32_t count);
  int m_qelThreadLoadNextFrameVideo(CQELTransTC2* counter, uint32_t channel, FRAME_INFO* info);
  int m_qelThreadLoadNextFrameAudio(CQELTransTC2* counter, uint32_t pair, FRAME_INFO* info);
  int m_PutPlayFrameAtSpeed(uint32_t unused, uint32_t channels, uint32_t video, DFRAME** frame, int32_t playCount);
  int DoInlayAndSendVideoFrame(DFRAME* frame, uint32_t channel, uint32_t mode);
  int m_InlayAndSendVideoFrame(DFRAME* frame, uint32_t channel) { return DoInlayAndSendVideoFrame(frame, channel, 0); }
  // Opens the preview channel on a media file: 0; -1 no channels; kErrHardwareOpen,
  // kErrMediaOpen.
  int PreviewOpen(unsigned long handle, uint32_t flags, const char* path);
  // Closes the channel and the file the preview opened: 0.
  int PreviewClose();
  uint32_t m_previewFlags = 0;
  // The frame count of the previewed file, which Open takes as the range (0: none).
  uint32_t m_previewRange = 0;
  // Copies the inlay picture into an outgoing frame.
  void m_inlay(DFRAME* frame);
  // Copies the source area (left, top, right, bottom) of an 8-bit 4:2:2 picture of inW x
  // inH into one of outW x outH at the destination area's left and top, clipped to both
  // pictures; a null from paints the area black.
  static void copyPictureArea(DFRAME* to, uint64_t outW, uint64_t outH, const DFRAME* from, uint64_t inW,
                              uint64_t inH, const uint32_t source[4], const uint32_t dest[4]);
  uint32_t m_inlayRate = 0;  // whole frames per second of the inlay file
  // One saving step: 0 saved, 1 record complete, -1 no file, drive full or a fault,
  // 0x80000006 a video frame could not be written.
  virtual int m_qelThreadSaveFrame(uint32_t videoBits, uint32_t audioBits);
  int m_qelThreadSaveAllFrames();
  // Waits for pending record writes and gives every held record buffer back.
  int m_qelThreadSaveFrameOverlapComplete(int unused);

  int m_SetMaxWriteFrames();
  int setApplicationID(uint32_t id) override;
  int setInlayFile(char* path) override;
  int setExportDirectory(char* path) override;
  int setExportFileName(char* name) override;

  // Takes the next due command of the queue, executes it and frees it: 0, or -1 when the
  // channel is not ready or nothing is due.
  int m_NextCommand(CQELTransTC2* counter);

  // Timecode type that a frame-rate code implies; the configured type for the others.
  static uint32_t tcTypeForStandard(uint32_t standard, uint32_t fallback);

  // Spaces (qelspace.cpp).
  // Uncompressed pictures list film and edit spaces in the clip space (2); DV, IMX and
  // the editing codecs only the edit space (1); other codes neither (0).
  static int spaceClipKinds(uint32_t fcc);
  int getLoadClipSpace(char* buffer) override;
  int setLoadClipSpace(char* path, uint32_t, uint32_t, int) override;
  int getLoadTCSpace(char* buffer) override;
  int setLoadTCSpace(char* path, uint32_t, uint32_t, int) override;
  int getLoadFilmSpace(char* buffer) override;
  int setLoadFilmSpace(char* path, uint32_t, uint32_t, int) override;
  int getLoadEditSpace(char* buffer) override;
  int setLoadEditSpace(char* path, uint32_t, uint32_t, int) override;
  int getSaveCurrent() override { return 1; }
  int setSaveCurrent() override;
  int setSaveClipSpaceToDisk(char* path) override;
  int setSaveTCSpaceToDisk(char* path) override;
  int getVitcToTc(uint32_t vitc) override;
  int getCleanRecordWipeDrive() override { return 0; }
  // Empties the record folder when both words are the confirmation pair.
  int setCleanRecordWipeDrive(uint32_t word1, uint32_t word2, uint32_t mode) override;
  static constexpr uint32_t kWipeConfirm1 = 0x57495045u;  // "WIPE"
  static constexpr uint32_t kWipeConfirm2 = 0x44524956u;  // "DRIV"

  // Export (qelexport.cpp).
  // Queues an export of source's frames in to out (or collects it in the meld list) and
  // starts the export thread. source may be followed, after its zero, by the target's
  // name; both lie within a value record's text. 0, or -1 when the source is missing.
  int setExportClip(uint32_t in, uint32_t out, uint32_t camera, uint32_t mark, char* source, bool meld,
                    uint32_t wipeLength, uint32_t wipeValue, bool insert, bool keepTc, bool uncompressed,
                    uint32_t tag) override;
  // Stops the export thread (within about 1.5 s); the jobs not started stay queued.
  int stopExportClip() override;
  int getExportProgress(uint32_t* done, uint32_t* frames, uint32_t* tag) override;
  static uint32_t _ExportThread(void* channel);
  // Runs the export queue until it is empty or stopped.
  void m_ExportThread();
  // Room of the source text and the target name behind it.
  static constexpr size_t kExportNamesRoom = MEDIACMD_STD_SIZE - MEDIACMD_HEADER_SIZE + 16 - 9;
  // The target of an export of source: its folder (or the export folder), the export
  // name (an absolute one whole) or "Mark-<mark>-Camera-<camera>", the source's
  // extension (an editing-system index gives ".mxf-avid" or ".mov"). Empty when a part
  // does not fit.
  static std::string exportTargetPath(const char* source, const char* exportDirectory, const char* exportName,
                                      uint32_t mark, uint32_t camera, uint32_t videoFourcc);
  // The DV code an export writes in place of a DV high-definition one, from the picture
  // height and frame rate.
  static uint32_t exportDvCode(uint32_t height, uint32_t rate, uint32_t scale);
  // path, or the first free "<name>-<n><ext>" beside it; empty when none is free.
  static std::string uniqueExportPath(const std::string& path);

  // The state's speed: its speed word when given, else normal for Play and Record and 0
  // for the rest.
  static int32_t stateSpeedOf(const MEDIACMD& s);

  // The audio mask widened to whole pairs up to its highest pair (-1 gives 3).
  static uint32_t widenAudioMask(uint32_t mask);

  // A snapshot of the current-state record (a Pause record without a shared state).
  MEDIACMD currentState();

  // -------------------------------------------------------------------------------------
  // State.

  std::atomic<bool> m_cmdReady{false};
  std::atomic<bool> m_cmdProcessing{false};
  HWBHANDLE m_hHardware = nullptr;
  MFHANDLE m_hCurrentFile = nullptr;
  MFHANDLE m_hClipSpaceFile = nullptr;
  MFHANDLE m_hTcSpaceFile = nullptr;
  MFHANDLE m_hInlayFile = nullptr;
  std::string m_clipSpacePath;  // the space files as opened (a fallback included)
  std::string m_tcSpacePath;
  bool m_movieEntered = false;
  bool m_ownSyncWait = false;

  uint32_t m_reqVideoMask = 0;
  uint32_t m_reqAudioMask = 0;
  uint32_t m_reqInfoMask = 0;

  // Presentation clock.
  uint64_t m_nextFrameMs = 0;
  uint64_t m_frameRemainder = 0;
  uint64_t m_lastStep = 0;
  uint32_t m_frameNumerator = 1001;
  uint32_t m_frameDenominator = 30;

  // Loading.
  uint32_t m_defaultFrameLoad = 5;  // "DefaultFrameLoad"
  uint32_t m_frameLoad = 5;         // in use
  uint32_t m_useOldOverlap = 1;     // "UseOldOverlapMethod"
  bool m_suspendLoad = false;
  uint32_t m_lastFrameLoaded = 0;
  bool m_overlapped = false;
  int32_t m_singleFrame = -1;         // frame held by the loader's single-frame memory
  int32_t m_singleFrameChannel = -1;  // and its channel
  bool m_singleFrameReload = false;
  int64_t m_overlapComplete[kOverlappedRecords];
  // The audio loader's last read (frame, pair, pending), as the single-frame memory is
  // the video loader's.
  int32_t m_audioLastFrame = -1;
  int32_t m_audioLastPair = -1;
  bool m_audioLastPending = false;
  uint64_t m_lastFrameSize = 0;
  int32_t m_storedPlayCount = 1;
  bool m_videoInStep = false;  // the audio loader runs beside loaded video
  uint32_t m_overlapNext = 0;
  MFOVERLAPPED m_overlaps[kBufferSlots] = {};

  // Recording.
  uint32_t m_recKBPerSec = 10000;
  uint32_t m_frameDropMode = 0;
  uint32_t m_audioWriteType = 32;
  uint32_t m_maxConcurrentOverlapped = 5;
  uint32_t m_disableDiskSpaceCheck = 0;
  uint32_t m_stopAtVTRExtents = 0;
  int32_t m_driveSpaceMB = -1;
  uint32_t m_recordSlotState[kBufferSlots] = {};
  DFRAME* m_recordSlot[kBufferSlots] = {};
  uint32_t m_recordSlotBits[kBufferSlots] = {};  // the video bits a slot's buffer came from
  MFOVERLAPPED m_recordOverlaps[kBufferSlots] = {};
  uint32_t m_recordUserWord = 0;  // the last frame's user word (variable-rate marker)
  uint32_t m_lastInfoWord = 0;    // value 1015: kept while the hardware answers 0
  uint32_t m_maxWriteFrames = 5;
  char m_recordFileName[CQELSettings::kTextRoom] = {};  // the file a recording writes

  uint32_t m_liveFollowTolerance = 16;  // "LiveFollowFrameTolerance"
  uint32_t m_maxTcFrame = 0;            // highest frame number of the timecode type
  uint32_t m_streamMode = 0;  // bit 0x40000: no audio
  uint32_t m_inlayWidth = 720;
  uint32_t m_inlayHeight = 480;
  DFRAME* m_inlayBuffer = nullptr;
  uint32_t m_variRate = 0;  // variable-rate 720p frame rate (0: none)
  uint32_t m_variScale = 1;
  bool m_hiDef = false;
  bool m_vga = false;
  char m_lastMatchedClip[9] = {};
  char m_clipExtension[16] = {};

  DLIST m_exportQueue;
  // The export thread's handle; m_exportRunning is set while the thread serves the queue
  // and cleared by the thread itself under m_exportLock once it stops taking jobs.
  YMHANDLE m_hExportThread = nullptr;
  std::atomic<bool> m_exportRunning{false};
  std::atomic<bool> m_exportClosed{false};  // Close ran: no new export thread
  std::mutex m_exportLock;
  MEDIACMD m_defaultRecord;
  MEDIACMD m_outCmd;  // the channel's own record for media-file and hardware commands
  CQELTransTC2 m_counter;  // the worker's own
  // The counter's frame as the worker last left it, for callers' threads.
  std::atomic<int32_t> m_counterFrame{0};

  // Worker and transport.
  bool m_skipNext = false;          // a Play that loads first skips one command step
  uint32_t m_idlePasses = 0;        // passes in a row that ended without sleeping
  uint32_t m_passes = 0;            // for the live-follow check every third pass
  bool m_sleptThisPass = false;
  int32_t m_liveFollow = -1;        // frames behind a growing recording; -1 none
  uint32_t m_lastTransportMs = 0;   // when the last transport command ran
  // The last frame saved of each video channel (by its bit; -1: none yet in this record).
  int64_t m_lastFrameSaved[32];
  // The slot of the lowest channel of video bits (0 without one).
  static uint32_t savedSlot(uint32_t videoBits);
  // The last frame saved of every channel the record writes: the one furthest behind.
  int64_t m_lastSavedAll() const;
  void m_clearLastSaved();
  std::atomic<bool> m_recordWriteFailed{false};  // a write of this record met an I/O failure
  uint32_t m_clipLength = 0;        // frames of the current media
  bool m_followGrowing = false;     // a paused channel follows a growing file
  MEDIACMD m_localCmd;              // the worker's Stop and Pause record
  MEDIACMD m_pauseCmd;              // tells hardware and file that the channel paused
  MEDIACMD m_stateReply;            // the last state reply
  std::atomic<bool> m_replyBuilding{false};
  bool m_deferredPending = false;   // the last reply was held inside the previous clip
  std::atomic<bool> m_delayedMonitor{false};  // m_defaultCmd[0] (and [1]) wait to be sent
  struct PrevClip {
    char clip[MEDIACMD_CLIPID_LEN + 1];
    uint32_t start, end, position;  // position -1: no clip change pending
  } m_prevClip = {{}, 0, 0, 0xFFFFFFFFu};
  char m_recordClip[MEDIACMD_CLIPID_LEN + 1] = {};
  bool m_editRecord = false;        // the recording goes into the clip "::Edit"
  uint32_t m_recVideoMask = 0, m_recAudioMask = 0, m_recInfoMask = 0;
  uint32_t m_recordBufferSize = 0;  // bytes of one record buffer
  uint32_t m_spaceOpenFlags = 0;    // media-file open flags the spaces were opened with
  uint32_t m_lastVitcOffset = 0;    // the start of the last VITC translation

 protected:
  // Executes a command taken from the queue (transport execution comes with the worker);
  // until then the record is merged into the current state.
  // Executes a command the walk took: 0, or -1 when it was dropped.
  virtual int m_executeCmd(MEDIACMD* cmd, CQELTransTC2* counter);
  // Every loaded buffer reaches the hardware's play queue here; a test looks at it.
  virtual int m_putPlay(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed);
  // The sleep of the worker; a test replaces it.
  virtual int m_sleepMs(uint32_t ms);

  // Execution steps and handlers, on the worker; s is the worker's copy of the state.
  void m_endRecording(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter);
  void m_prepareClipCmd(MEDIACMD* cmd, MEDIACMD& s);
  void m_execStop(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter);
  int m_execPause(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter, uint32_t* request);
  void m_execPlay(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter, uint32_t* request);
  void m_execRecord(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter);
  void m_execRecStop(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter);
  void m_execChanSelect(MEDIACMD* cmd, MEDIACMD& s);
  void m_seekWait(MEDIACMD* cmd, MEDIACMD& s, CQELTransTC2* counter);
  // Saves frames of every selected video channel: the last result.
  int m_saveFrames();
  // Resets the record words of the audio description (file and hardware to file).
  void m_resetRecordAudio();
  // Hands the hardware's codec description to the current file.
  void m_passCodecInfo();
  // The audio description of the file pushed to the hardware.
  void m_refreshAudio();
  void m_restartClock();
  // The hardware's current frame of the selected video channels (else audio).
  uint32_t m_hwFrame(uint32_t kind = 1, FRAME_INFO* info = nullptr);
  long m_toHw(MEDIACMD* cmd);
  // Commands to the current media file; a test answers for the file.
  virtual int m_toFile(MEDIACMD* cmd);
  // The file a Record writes: the name it carries (or its clip id, or with derive a new
  // default name) made a path in the record folder when it names no folder, with ".mov"
  // when it names no type; written back into the record. -1 (logged, the record left as
  // it was) for a name with "..", a folder that is not there or not writable, a type the
  // layer cannot write, or a file that is there already. 0 when nothing is named and
  // derive is false.
  int m_resolveRecordFile(MEDIACMD* cmd, bool derive);
  // A recording stops at once (a space switch): the hardware told, the state Stop.
  void m_abandonRecording();
  // The current file is one of the channel's spaces (a Record then makes its file).
  bool m_recordsIntoSpace() const {
    return m_hCurrentFile && (m_hCurrentFile == m_hClipSpaceFile || m_hCurrentFile == m_hTcSpaceFile);
  }
  uint32_t m_highestTcFrame();
  // The worker's pass pieces.
  void m_followRange(MEDIACMD& s);
  void m_liveFollowCheck();
  void m_hardwareFollow();
  void m_serveRecordQueues(uint32_t* recordFrames);
  void m_pace(uint32_t recordFrames);
  bool m_commandsWaiting();
  // Queues a value record on this channel through the virtual AddCmd.
  int m_queueValue(uint32_t command, uint32_t valueId, uint32_t position);
  // A GetValue/SetValue record to the hardware (avSetMode); the answer's position.
  uint32_t m_hwValue(uint32_t command, uint32_t valueId, uint32_t position);
  // The same to a media file (mfSetMode).
  uint32_t m_fileValue(MFHANDLE* file, uint32_t command, uint32_t valueId, uint32_t position);
  void m_computeMaxTcFrame();
  // Lists a space file in the clip space as the clip of that id.
  void m_insertSpaceClip(const char* clipId, const char* path);
  // The variable frame rate of 720p that "FrameDropMode" selects.
  void m_chooseVariRate();
  // Opens a space file, or once the configuration folder's file of fallbackName; the
  // path opened goes to *opened.
  MFHANDLE m_openSpaceFile(const char* path, uint32_t openFlags, uint32_t modeBits, const char* fallbackName,
                           std::string* opened);
  void m_replaceChannelName(MEDIACMD* cmd);
  // Clip commands before intake: format matching, clip details, the jump to the end.
  void m_prepareClip(MEDIACMD* cmd);
  void m_matchFormat(MEDIACMD* cmd, const std::string& clipId, const std::string& file);
  MEDIACMD m_askClipInfo(const char* clipId, const char* file, uint32_t flags);
  // Value handling pieces (qelvalue.cpp).
  void m_stateReplyFor(MEDIACMD* cmd);
  int m_valueAnswer(MEDIACMD* cmd);
  int m_valueChain(MEDIACMD* cmd);
  int m_valueTcType(MEDIACMD* cmd);
  int m_valueRecordRate(MEDIACMD* cmd);
  int m_valuePictureRate(MEDIACMD* cmd);
  int m_valueSpaceSelect(MEDIACMD* cmd);
  int m_valueSpaceUpdate(MEDIACMD* cmd);
  int m_valueProxy(MEDIACMD* cmd);
  int m_valueXmlConfig(MEDIACMD* cmd);
  int m_valueAlias(MEDIACMD* cmd);
  int m_valueRecordFolder(MEDIACMD* cmd);
  int m_valueFrameData(MEDIACMD* cmd);
  // A file's start time code counted in the channel's timecode type; MF_NO_TC for none.
  uint32_t m_fileStartFrame(const QELTCINFO& tc) const;
  void m_reset(MEDIACMD* cmd);
  // A saving path's video frames; audio is written only with writeAudio.
  int m_saveVideoFrames(uint32_t video, uint32_t audio, bool writeAudio, uint32_t end, bool loops);
  int m_saveAudioOnly(uint32_t video, uint32_t audio, uint32_t end, bool loops);
  bool m_saveAudioRound(uint32_t video, uint32_t audio, uint32_t end, bool write, bool audioOnly);
  void m_saveSkip(uint32_t video, uint32_t audio);
  void m_updateRecordClip(uint32_t frame);
  void m_traceQueueLock(int line, const char* what, const char* source = "qelcmdq");
  // Opens a space file for a switch (mode bits of the space); null on failure.
  MFHANDLE m_openSpaceForSwitch(const char* path, uint32_t modeBits);
  int m_switchFailed(const char* text);
  // Saves and closes a space (kind 0 clip, 1 timecode): true when it was the current file.
  bool m_saveAndCloseSpace(MFHANDLE* file, unsigned kind);
  // True once after the current file was closed to be reloaded (kind as above).
  bool m_currentWasReloaded(unsigned kind);
  int m_reloadedCurrent = -1;
  // Detaches and closes a space file, retrying a close that keeps failing.
  void m_closeSpace(MFHANDLE* file);
  // Stores a space path under the queue lock.
  void m_storeSpacePath(char* member, const std::string& path);
  // Sends a space file a SetValue that saves it (to path when given).
  int m_saveSpaceToDisk(MFHANDLE* file, uint32_t valueId, const char* path);

  // Loader pieces.
  uint32_t m_shortWait();
  uint32_t m_halfFrameWait();
  void m_advanceClock(uint32_t playCounts);
  MFOVERLAPPED* m_nextOverlap();
  // Reads frame n of the current file into buf: 0 done, else the read's failure.
  int64_t m_readInto(uint32_t frame, uint32_t channels, uint32_t video, DFRAME* buf, bool overlapped);
  // Sets the wrapped frame's counter under a looping command (frame: the buffer's number).
  void m_wrapRule(CQELTransTC2* counter, DFRAME* buf, const MEDIACMD& s);
  void m_freePlay(uint32_t channels, uint32_t video, DFRAME** frame, const char* failText);
  // Puts up to tries times (refusals wait waitMs): 0 queued, else the last answer.
  int m_putRetry(uint32_t channels, uint32_t video, DFRAME** frame, int32_t speed, int tries, uint32_t waitMs);
  // A file named ".loop" (the extension, any case) plays round and round.
  static bool IsLoopFile(const char* path);
  // Slow and reverse play of 8-bit 4:2:2 move the picture by a line or a field.
  void m_moveField(DFRAME* frame, int32_t speed);
  bool m_fileLoops(const MEDIACMD& state);
  // Takes the hardware's channel masks (narrow: only those already selected too).
  void m_takeHwChannels(bool narrow);

  // Export pieces (qelexport.cpp).
  struct ExportJob;
  // Runs one job; the thread's buffers live across jobs in state.
  struct ExportBuffers;
  void m_exportJob(ExportJob* job, ExportBuffers& buffers);
  // Adds one segment to the meld list (opened first when none is): 0, or -1.
  int m_meldSegment(const std::string& targetFolder, const std::string& meldName, const char* source, uint32_t in,
                    uint32_t out, uint32_t transition, uint32_t wipeLength, uint32_t wipeValue);
  // Ends the thread and frees the queued jobs (Close and the destructor).
  void m_dropExports();
  // Passes a frame marked for effects through the output codec (made on first use) and
  // writes it as frame number: the write's answer, or -1.
  int64_t m_exportEffectsFrame(YMCODEC_** codec, MFHANDLE* target, DFRAME* frame, const QELVIDEO& video,
                               uint32_t handed, uint32_t rate, uint32_t scale, uint32_t number);

  // Close's wait for a command in progress: polls and their spacing.
  uint32_t m_busyPolls = 101;
  uint32_t m_busyPollMs = 2;
};

// Deletes everything below folder (the folder itself stays): links are removed as links,
// never followed. Refuses an empty path, "/" and the home folder.
YM_EXPORT void RecursiveDelete(char* folder);
