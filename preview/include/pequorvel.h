// CPEQuorvel: the library's preview engine. It plays one source at a time (a media
// file, an edit list or a live stream locator) through the media-file layer into a
// channel of the hardware layer. Two threads per engine: "PELoad" reads frames ahead,
// "PEDisplay" hands them to the channel.
//
// Threads: Open, Close, Reset and the queries run on the caller's thread. The run flags
// are the only words the threads and the caller both write; m_lock is held by the load
// thread for each frame read and by Open while it closes the previous file.
#pragma once

#include <stdint.h>

#include <atomic>

#include "dlist.h"
#include "frameclock.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "mediaio.h"
#include "previewengine.h"
#include "ymos.h"

class YM_EXPORT CPEQuorvel : public CPreviewEngine {
 public:
  static constexpr uint32_t kErrMediaOpen = 0xE802300Cu;
  static constexpr uint32_t kDefaultOpenFlags = 0x40000100u;
  static constexpr uint32_t kPreviewType = 256;
  static constexpr uint32_t kPlayModeVideoOff = 0x1000000u;
  static constexpr uint32_t kPlayModeAudioOff = 0x10000000u;
  static constexpr uint32_t kStateNone = 19;
  // Load-thread polls of Close (10 ms apart), and the draw thread's.
  static constexpr int kLoadClosePolls = 999;
  static constexpr int kDrawClosePolls = 99;

  explicit CPEQuorvel(uint32_t playMode);
  ~CPEQuorvel() override;

  int Open(unsigned long owner, char* locator, unsigned openArg, unsigned openFlags) override;
  int Close() override;
  int Reset() override;
  using CPreviewEngine::PreviewOpenFlags;
  void PreviewOpenFlags(unsigned flags) override;
  unsigned PreviewOpenFlags() override;
  void SetIsPlaylist(int isPlaylist) override;
  void SetOwnerTitle(char* title) override;
  int GetPreviewType() override;
  int SetModeHwBoard(void* record) override;

  // ---- Transport and modes
  int GetPlayModeSupported(unsigned mode) override;
  int GetPlayMode() override;
  int SetPlayMode(unsigned mode) override;
  int SetReadMode(unsigned mode) override;
  int Refresh() override;
  int Play() override;
  int PlayAtSpeed(double speed) override;
  int PlayFromTo(unsigned from, unsigned to, unsigned mode, double speed) override;
  int FastForward() override;
  int FastRewind() override;
  int Pause() override;
  int Seek(unsigned frame) override;
  int SeekRelative(long delta) override;
  // fieldStep on an interlaced source steps one field at a time.
  virtual int SeekRelative(long delta, bool fieldStep);
  int SetTrack(unsigned track) override;
  int Stop() override;
  int Eject() override;
  int SetMode(void* record) override;

  // ---- State queries
  int GetCurState() override;
  double GetCurSpeed() override;
  int GetCurPosition() override;
  int GetCurTrack() override;
  int GetTracks() override;
  int GetCurTcType(unsigned kind) override;
  unsigned GetDuration() override;
  unsigned GetLastFrame() override;
  int GetCurTC(unsigned type) override;
  int GetCurUB(unsigned type) override;
  int GetCurIRIG(char* text) override;
  int GetCurDATA(unsigned kind, unsigned ignored) override;
  int GetCurExtendedDATA(unsigned char* data, unsigned* length) override;
  int ClipInfoByPos(MEDIACMD* record, unsigned position) override;
  int UpdateAudVid() override;
  int GetFrameData(unsigned frame, DFRAME*& out) override;
  using CPreviewEngine::SaveCurFrame;
  int SaveCurFrame(char* path, long frame) override;
  using CPreviewEngine::TargetRect;
  int TargetRect(unsigned x, unsigned y, unsigned width, unsigned height) override;
  int TargetTop() override;
  int TargetLeft() override;
  int TargetWidth() override;
  int TargetHeight() override;
  int SetRectOffset(long x, long y) override;
  int CCSetup(unsigned mode, unsigned value) override;

  // ---- Source and metadata queries
  unsigned SourceHeight() override;
  unsigned SourceWidth() override;
  unsigned SourceBitDepth() override;
  unsigned SourceRate() override;
  unsigned SourceScale() override;
  unsigned SourceFourCC() override;
  int SourceVideoBitRate() override;
  int SourceAudioBitRate() override;
  unsigned SourceVideoChannels() override;
  virtual unsigned SourceFrameType();
  unsigned SourceVideoFrameType() override;
  unsigned SourceAudioFourCC() override;
  unsigned SourceAudioChannels(long* count) override;
  unsigned SourceAudioFrequency() override;
  unsigned SourceAudioBitsPerSample() override;
  char* SourceMetaDataString(unsigned id) override;
  unsigned SourceMetaDataDWORD(unsigned id) override;

  // ---- Picture and sound controls the engine does not have: 0, nothing changes.
  int GetVideoTBCSetup() override { return 0; }
  int SetVideoTBCSetup(long) override { return 0; }
  int GetVideoTBCVideo() override { return 0; }
  int SetVideoTBCVideo(long) override { return 0; }
  int GetVideoTBCHue() override { return 0; }
  int SetVideoTBCHue(long) override { return 0; }
  int GetVideoTBCChroma() override { return 0; }
  int SetVideoTBCChroma(long) override { return 0; }
  int GetAudioOutputLevel() override { return 0; }
  int SetAudioOutputLevel(long) override { return 0; }
  int GetAudioBassLevel() override { return 0; }
  int SetAudioBassLevel(long) override { return 0; }
  int GetAudioTrebleLevel() override { return 0; }
  int SetAudioTrebleLevel(long) override { return 0; }

  // Runs the channel set-up again on the open source; 0, or 0xFFFFFFFF when the load
  // thread cannot be started (the engine is then closed).
  uint32_t ResetHwBoard();
  // 1 when the open channel drives an output board rather than the preview window.
  uint32_t FindHardware();

  // Thread entries: run the engine's loop, then end the thread.
  static uint32_t _LoadThread(void* engine);
  static uint32_t _DrawThread(void* engine);

  // ---- Engine settings
  uint32_t m_previewOpenFlags = kDefaultOpenFlags;
  uint32_t m_buffering = 1000;  // ms a network stream may buffer
  uint32_t m_isNetworkStream = 0;
  uint32_t m_isPlaylist = 0;
  char m_ownerTitle[24] = {};
  uint32_t m_targetLeft = 0, m_targetTop = 0, m_targetWidth = 352, m_targetHeight = 240;
  int64_t m_rectOffset[2] = {0, 0};
  uint32_t m_targetScale = 100;

  // ---- Source and output description
  MFHANDLE m_media = nullptr;
  MFTRHANDLE m_reader = nullptr;
  QELGENERAL m_general = {};  // the media description: rate, frame and sample counts
  QELVIDEO m_video = {};
  QELAUDIO m_audio = {};
  QELTCINFO m_extra = {};  // the media library's extra description (time-code types)
  uint32_t m_videoMask = 1;
  uint32_t m_audioMask = 255;
  uint32_t m_srcFourCC = 0, m_srcBitDepth = 32, m_srcAudioFourCC = 0;
  uint32_t m_srcAudioChannels = 2, m_outAudioChannels = 2;
  uint32_t m_srcAudioFreq = 44100, m_srcAudioBits = 16;
  uint32_t m_hwFourCC = 0;
  double m_frameMs = 33.36666667;
  uint32_t m_msPerFrame = 34;
  uint32_t m_tcType = 0, m_tcTypeLTC = 0, m_tcTypeVITC = 0;
  uint32_t m_oddRate = 0;
  uint32_t m_convertVideo = 0xFFFFFFFFu;
  uint32_t m_audioFrameSize = 0;
  uint32_t m_hwVideoOffset = 0;
  int32_t m_audioPair = -1;
  uint32_t m_aspectCode = 0;
  int32_t m_signalFormat = -1;
  uint32_t m_vbi = 0;  // the source stores extra vertical blanking lines (board only)
  QELAUDIO m_keptAudio = {};  // what the channel plays, once it described its audio
  bool m_haveKeptAudio = false;
  CFrameClock m_clock;

  // ---- Hardware and transport state
  HWBHANDLE m_hw = nullptr;
  uint32_t m_openVideoMask = 0, m_openAudioMask = 0, m_openFlags = 0;
  MEDIACMD m_cmd = {};
  MEDIACMD m_metaCmd = {};
  FRAME_INFO m_frameInfo = {};
  std::atomic<uint32_t> m_hwState{kStateNone};
  std::atomic<uint32_t> m_drawMode{1};
  double m_speed = 0;
  double m_loadPos = 4294967295.0;
  double m_playTo = -1;
  std::atomic<int64_t> m_seekFrame{-1};
  int64_t m_shownFrame = -1;
  int32_t m_lastLoaded = -1;
  int32_t m_readResult = 0;
  uint32_t m_fieldStep = 0;
  uint32_t m_topField = 0;
  DLIST* m_playQ = nullptr;
  DLIST* m_cacheQ = nullptr;
  void* m_cacheCursor = nullptr;
  YMCRITSEC m_lock;
  YMHANDLE m_hLoadThread = nullptr, m_hDrawThread = nullptr;
  uint32_t m_loadThreadId = 0, m_drawThreadId = 0;
  std::atomic<uint32_t> m_loadRunning{0}, m_drawRunning{0};
  std::atomic<uint8_t> m_loadActive{0};

  // ---- Statistics, ms
  double m_loadAvgMs = 0, m_loadMinMs = 0, m_loadMaxMs = 0;
  double m_dispAvgMs = 0, m_dispMinMs = 0, m_dispMaxMs = 0;

 protected:
  // The thread loops. Both run until their run flag is cleared.
  virtual uint32_t m_loadThread();
  virtual uint32_t m_drawThread();

  // Hardware set-up in three stages: open the channel for the source (nothing when
  // that fails), configure the open channel, then the frame pool, frame clock, source
  // summary, frame reader and frame count.
  void m_hwOpenChannel(uint32_t openFlags, uint32_t fileVideoMask, uint32_t fileAudioMask);
  void m_hwConfigure(uint32_t openFlags, bool fromOpen);
  void m_hwFinish();
  // After a set-up: finishes it, starts the threads and puts the positions at the start
  // (the load position at loadPos). False when the threads do not start.
  bool m_startAt(double loadPos);
  // Reads the source's channels and descriptions again and works out the time-code
  // types, the signal format and the frame period. strictProgressive: only a source
  // marked progressive counts as one (else anything not marked interlaced).
  void m_describeSource(uint32_t& fileVideo, uint32_t& fileAudio, bool strictProgressive);
  // Closes the channel when the source's masks or the open flags changed; stores them.
  void m_keepOrCloseChannel(uint32_t fileVideo, uint32_t fileAudio, uint32_t openFlags);
  // Value commands on the channel; a GetValue answers the position field (-1 when the
  // channel does not answer or none is open).
  long m_setValue(uint32_t id, uint32_t value, uint32_t flags = 0x10040u);
  uint32_t m_getValue(uint32_t id);
  void m_registerOwner(uint32_t openFlags, uint32_t boardAnswer);
  void m_programBoard(uint32_t openFlags, bool fromOpen);

  // Starts the threads that are missing and raises the priorities. 0, or 0xFFFFFFFF
  // when the load thread cannot be started (the engine is then closed).
  uint32_t m_startThreads();
  // Stops one thread: clears nothing, polls its exit code up to `polls` times and ends
  // it when it does not stop.
  void m_stopThread(YMHANDLE& handle, uint32_t& id, const char* pollTag, int polls, const char* message,
                    const char* name);

  // Frame queues: give every frame back, or drop every frame a flush asks to drop.
  void freePlayQ();
  void freeCacheQ();
  void flushAllQueues();

  // Sends m_cmd to the channel when one is open.
  long m_sendCmd();
  // Hands the record to the media file; -1 when none is open.
  long m_toMedia(MEDIACMD* record);
  // The frame number of the channel whose counter is the engine's clock (m_frameInfo is
  // refreshed); m_frameInfo's frame when no channel is open.
  uint32_t m_timingFrame();
  // A caller's frame is two source frames (a double-rate source counted in frame pairs).
  bool m_doubleRate();
  // A caller's frame number or step in source frames.
  int64_t m_callerToFrames(int64_t n);
  // True while the source has video that is shown.
  bool m_showsVideo() const { return m_videoMask != 0 && !(m_playMode & kPlayModeVideoOff); }
  // The value commands (GetValue, SetValue, ValueSupported) of SetMode.
  long m_valueCommand(MEDIACMD* record);

 private:
  static void freeQueue(DLIST* queue);
};

// Milliseconds per frame of rate / scale, as a whole number: a zero scale counts as
// 30000/1001 and a rate below one frame per second as one.
YM_EXPORT uint32_t pePerFrameMs(uint32_t rate, uint32_t scale);
// Frames of a sound-only source from its sample count: samples / (samples per frame + 1)
// + 1; an unknown frame rate counts every sample as a frame.
YM_EXPORT uint32_t peFramesOfSound(uint64_t samples, uint32_t sampleRate, uint32_t rate, uint32_t scale);
