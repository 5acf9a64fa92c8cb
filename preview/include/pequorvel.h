// CPEQuorvel: the library's preview engine. It plays one source at a time (a media
// file, an edit list or a live stream locator) through the media-file layer into a
// channel of the hardware layer. Two threads per engine: "PELoad" reads frames ahead,
// "PEDisplay" hands them to the channel.
//
// Threads: Open, Close, Reset and the queries run on the caller's thread. m_lock is held
// by the load thread for each frame read and by Open while it closes the previous file.
// m_cmdLock orders the transport: it is held by every operation that builds or sends
// m_cmd or reads the channel's frame into m_frameInfo (the caller's transport, set-up and
// time-code queries, the load thread's turn at a bounce and its reading of the channel's
// state). Open and Reset stop both threads while they describe the source and the
// channel anew, and start them again. Lock order: m_cmdLock, m_lock, the cache queue's,
// the play queue's.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "dlist.h"
#include "frameclock.h"
#include "framepool.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "mediaio.h"
#include "previewengine.h"
#include "ymos.h"

// One frame in memory: a pool frame record (its own node links it into the play queue)
// followed by the cache queue's node, the buffers of up to 16 audio pairs (pair n =
// channels 2n and 2n+1) and an inline extra-data area.
struct DFRAME_RAM {
  DFRAME frame;
  DLISTNODE cacheLink;
  DFRAME* audio[16];
  uint8_t extra[1024];
};
constexpr uint32_t kRamFrameRecordSize = 9664;
static_assert(sizeof(DFRAME_RAM) <= kRamFrameRecordSize, "a RAM frame fits its record");

// RAM frames allocated since the process started.
YM_EXPORT extern std::atomic<uint32_t> dwDebugSize;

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
  // Play-mode bits: loop, bounce, frames kept in memory.
  static constexpr uint32_t kPlayModeLoop = 2, kPlayModeBounce = 4, kPlayModeRam = 0x100;
  // LoadVideoFrame results besides 0 and 2 (the source is behind).
  static constexpr uint32_t kLoadBusy = 0x80001000u;
  static constexpr uint32_t kLoadNoSize = 0x8000FFFDu;
  static constexpr uint32_t kLoadNoMemory = 0x8000FFFEu;
  static constexpr uint32_t kLoadNotQueued = 0x8000FFFCu;
  static constexpr uint32_t kLoadNoFrame = 0x8000FFFBu;
  // Source kind of a source that delivers frames as they arrive.
  static constexpr uint32_t kSourceKindLive = 205;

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
  std::atomic<int32_t> m_audioPair{-1};  // set by the caller, read by the load thread
  uint32_t m_aspectCode = 0;
  int32_t m_signalFormat = -1;
  uint32_t m_vbi = 0;  // the source stores extra vertical blanking lines (board only)
  QELAUDIO m_keptAudio = {};  // what the channel plays, once it described its audio
  bool m_haveKeptAudio = false;
  CFrameClock m_clock;

  // ---- Hardware and transport state
  HWBHANDLE m_hw = nullptr;
  uint32_t m_openVideoMask = 0, m_openAudioMask = 0, m_openFlags = 0;
  std::recursive_mutex m_cmdLock;
  MEDIACMD m_cmd = {};
  MEDIACMD m_metaCmd = {};
  FRAME_INFO m_frameInfo = {};
  std::atomic<uint32_t> m_hwState{kStateNone};
  std::atomic<uint32_t> m_drawMode{1};
  // Shared with the load and draw threads, each of which reads them once per loop.
  std::atomic<double> m_speed{0};
  std::atomic<double> m_loadPos{4294967295.0};
  std::atomic<double> m_playTo{-1};
  std::atomic<int64_t> m_seekFrame{-1};
  int64_t m_shownFrame = -1;
  std::atomic<int32_t> m_lastLoaded{-1};
  int32_t m_readResult = 0;
  std::atomic<uint32_t> m_fieldStep{0};
  uint32_t m_topField = 0;
  DLIST* m_playQ = nullptr;
  DLIST* m_cacheQ = nullptr;
  DFRAME_RAM* m_cacheCursor = nullptr;  // RAM mode: the frame of the cache queue last played
  YMCRITSEC m_lock;
  YMHANDLE m_hLoadThread = nullptr, m_hDrawThread = nullptr;
  uint32_t m_loadThreadId = 0, m_drawThreadId = 0;
  std::atomic<uint32_t> m_loadRunning{0}, m_drawRunning{0};
  std::atomic<uint8_t> m_loadActive{0};

  // ---- Statistics, ms
  // Set by the load thread, cleared by the draw thread, read by the caller.
  std::atomic<double> m_loadAvgMs{0}, m_loadMinMs{0}, m_loadMaxMs{0};
  std::atomic<double> m_dispAvgMs{0}, m_dispMinMs{0}, m_dispMaxMs{0};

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
  // Stops the load thread, then the draw thread.
  void m_stopThreads();
  // Stops one thread: clears nothing, polls its exit code up to `polls` times and ends
  // it when it does not stop.
  void m_stopThread(YMHANDLE& handle, uint32_t& id, const char* pollTag, int polls, const char* message,
                    const char* name);

  // ---- Frame memory and the two queues (cache queue lock first, then the play queue's).
 public:
  // A RAM frame with videoBytes of picture (plus the channel's offset) and an audio
  // buffer of audioBytes per present pair. 0, or kLoadNoMemory.
  uint32_t AllocRAMDFrame(DFRAME_RAM** frame, uint32_t videoBytes, uint32_t audioBytes);
  // Frees the frame and its audio buffers; *frame becomes null. The pool's result.
  int64_t FreeRAMDFrame(DFRAME_RAM** frame);
  // The frame numbered `frame` in the cache queue (outside RAM mode it and every frame
  // before it leave the queue, those before it freed); null when none.
  DFRAME_RAM* findQueuedFrame(uint32_t frame);
  uint32_t freeCacheQ();
  uint32_t freePlayQ();
  uint32_t FreeQueues();
  void flushAllQueues();
  // Reads one frame with its audio into the cache queue; 0, 2 (the source is behind)
  // or a kLoad* result, or the result of the Pause sent at a read failure.
  uint32_t LoadVideoFrame(uint32_t frame, uint32_t convert);
  // Draws the stereo audio frame as a 256 x 256 wave picture into picture's buffer.
  uint32_t DrawAudioWave(DFRAME* picture, DFRAME* audio);
  uint32_t InlayVideo(DFRAME* frame);
  void DrawWatermark(QELVIDEO* video, DFRAME_RAM* frame, uint32_t flags);
  void WatermarkLine(int x0, int y0, int x1, int y1, int width, int height, int color);

  // The frame of a cache queue node, and the node of a frame.
  static DFRAME_RAM* ramOfCacheLink(void* node);
  static void* cacheLinkOf(DFRAME_RAM* frame) { return frame ? &frame->cacheLink : nullptr; }

  // Load statistics, ms (the draw thread clears them while paused).
  void noteLoadTime(uint32_t elapsedMs);

 protected:
  // Sleep of a paused loop: half a frame period, 125 ms for a period of a second or more.
  uint32_t halfFramePeriodMs() const;
  bool ramMode() const { return (m_playMode & kPlayModeRam) != 0; }
  bool audioOn() const { return m_audioMask != 0 && !(m_playMode & kPlayModeAudioOff); }
  // A frame the draw thread hands on: the references it passes (in RAM mode second
  // ones, the frame staying in the cache queue) and whether it was read while paused.
  struct HandedFrame {
    DFRAME_RAM* ram = nullptr;
    DFRAME* picture = nullptr;
    DFRAME* audio[16] = {};
    bool still = false;
  };
  // The reference handed on for a picture or audio buffer: in RAM mode a second one.
  DFRAME* handedReference(DFRAME** frame, const char* failure);
  // Taken under the play queue's lock.
  void takeReferences(DFRAME_RAM* frame, HandedFrame& out, const char* pictureFailure);
  // Hands each audio buffer to the channel at speed; a refused one is released.
  void putAudio(HandedFrame& frame, int32_t speed);
  // Releases the picture reference (outside RAM mode the whole frame).
  void releasePicture(HandedFrame& frame);
  // Shows one field of an interlaced picture while field stepping.
  void rewriteField(DFRAME* picture);
  // Moves frames of the cache queue to the play queue while the channel plays.
  void feedPlayQueue();
  // The paused actions of the load thread; true when the loop starts again at once.
  bool pausedActions(int& loops);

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

};

// Milliseconds per frame of rate / scale, as a whole number: a zero scale counts as
// 30000/1001 and a rate below one frame per second as one.
YM_EXPORT uint32_t pePerFrameMs(uint32_t rate, uint32_t scale);
// Frames of a sound-only source from its sample count: samples / (samples per frame + 1)
// + 1; an unknown frame rate counts every sample as a frame.
YM_EXPORT uint32_t peFramesOfSound(uint64_t samples, uint32_t sampleRate, uint32_t rate, uint32_t scale);

// Field display of a paused interlaced frame: the rewrite code for the field step (1 or
// 2), and the line stride of the shown pixel format (0: a format that is not rewritten).
YM_EXPORT uint32_t peFieldCode(uint32_t frameType, uint32_t topField, uint32_t fieldStep);
YM_EXPORT uint32_t peFieldStride(uint32_t fourcc, uint32_t width);

// The address of the 40-byte record number index of a watermark table: type 0 the
// small one, 2 the large one, any other the medium one; null beyond the table.
YM_EXPORT const void* DrawStruct(int type, int index);
// a blended toward b by f, on the 0..1 scale of 255.
YM_EXPORT double BlendColor(int a, int b, double f);
YM_EXPORT void DebugPrintMMSysErr(int error);
