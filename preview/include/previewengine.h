// CPreviewEngine: the interface of a preview player. One virtual operation per transport
// command, query and setting that the preview functions expose, each with a default
// body; an engine overrides what it supports. Abstract: GetPreviewType has no body.
#pragma once

#include <stdint.h>

#include <atomic>

#include "framepool.h"
#include "mediacmd.h"
#include "ymtypes.h"

// A rectangle by its edges.
typedef struct RECT {
  int32_t left, top, right, bottom;
} RECT;

// Names of the metadata items by index (see CPreviewEngine::MetaDataIDToString).
#define PREVIEW_METADATA_NAMES 148
YM_EXPORT extern const char* const gsszMetaDataTagName[PREVIEW_METADATA_NAMES];

class YM_EXPORT CPreviewEngine {
 public:
  CPreviewEngine();
  virtual ~CPreviewEngine();

  virtual void DrawBlackFrame();
  virtual int Open(unsigned long owner, char* locator, unsigned openArg, unsigned openFlags);
  virtual int Reset();
  virtual int Close();
  virtual int GetPlayModeSupported(unsigned mode);
  virtual int GetPlayMode();
  virtual int SetPlayMode(unsigned mode);
  virtual int SetReadMode(unsigned mode);
  virtual int Refresh();
  virtual int Play();
  virtual int PlayAtSpeed(double speed);
  virtual int PlayFromTo(unsigned from, unsigned to, unsigned mode, double speed);
  virtual int FastForward();
  virtual int FastRewind();
  virtual int Pause();
  virtual int Seek(unsigned frame);
  virtual int SeekRelative(long delta);
  virtual int SetTrack(unsigned track);
  virtual int Stop();
  virtual int Eject();
  virtual unsigned In(unsigned frame);
  virtual unsigned Out(unsigned frame);
  virtual int SetModeHwBoard(void* record);
  virtual int SetMode(void* record);
  virtual int GetCurState();
  virtual double GetCurSpeed();
  virtual int GetCurPosition();
  virtual int GetCurTrack();
  virtual int ClipInfoByPos(MEDIACMD* cmd, unsigned position);
  virtual int GetCurTcType(unsigned kind);
  virtual unsigned GetDuration();
  virtual unsigned GetLastFrame();
  virtual int GetCurIRIG(char* text);
  virtual int GetCurTC(unsigned kind);
  virtual int GetCurUB(unsigned kind);
  virtual int GetCurDATA(unsigned a, unsigned b);
  virtual int GetCurExtendedDATA(unsigned char* data, unsigned* size);
  virtual int SaveCurFrame(char kind);
  virtual int UpdateAudVid();
  virtual int GetFrameData(unsigned frame, DFRAME*& data);
  virtual int GetVideoTBCSetup();
  virtual int SetVideoTBCSetup(long value);
  virtual int GetVideoTBCVideo();
  virtual int SetVideoTBCVideo(long value);
  virtual int GetVideoTBCHue();
  virtual int SetVideoTBCHue(long value);
  virtual int GetVideoTBCChroma();
  virtual int SetVideoTBCChroma(long value);
  virtual double GetVideoTBCGamma();
  virtual int SetVideoTBCGamma(double value);
  virtual int SetVideoLUT(long* values, long count);
  virtual int GetAudioOutputLevel();
  virtual int SetAudioOutputLevel(long value);
  virtual int GetAudioBassLevel();
  virtual int SetAudioBassLevel(long value);
  virtual int GetAudioTrebleLevel();
  virtual int SetAudioTrebleLevel(long value);
  virtual int GetTracks();
  virtual char* SourceFileName();
  virtual unsigned SourceHeight();
  virtual unsigned SourceWidth();
  virtual unsigned SourceBitDepth();
  virtual unsigned SourceRate();
  virtual unsigned SourceScale();
  virtual unsigned SourceFourCC();
  virtual int SourceBitRate();
  virtual int SourceVideoBitRate();
  virtual int SourceAudioBitRate();
  virtual int SourceFrameSize(unsigned kind);
  virtual unsigned SourceVideoChannels();
  virtual unsigned SourceVideoFrameType();
  virtual unsigned SourceAudioFourCC();
  virtual unsigned SourceAudioChannels(long* count);
  virtual unsigned SourceAudioFrequency();
  virtual unsigned SourceAudioBitsPerSample();
  virtual char* MetaDataIDToString(unsigned id);
  virtual int MetaDataIDIsString(unsigned id);
  virtual int MetaDataIDIsDWORD(unsigned id);
  virtual char* SourceMetaDataString(unsigned id);
  virtual unsigned SourceMetaDataDWORD(unsigned id);
  virtual int TargetAspetRatio(double x, double y);
  virtual int UsingPreviewWnd();
  virtual int CCSetup(unsigned a, unsigned b);
  virtual void PreviewOpenFlags(unsigned flags);
  virtual unsigned PreviewOpenFlags();
  virtual int SetRectOffset(long x, long y);
  virtual int TargetRect(RECT rect);
  virtual int TargetRect(unsigned x, unsigned y, unsigned width, unsigned height);
  virtual int TargetTop();
  virtual int TargetLeft();
  virtual int TargetWidth();
  virtual int TargetHeight();
  virtual int SaveCurFrame(char* path, long kind);
  virtual int GetPreviewType() = 0;
  virtual void SetIsPlaylist(int isPlaylist);
  virtual void SetOwnerTitle(char* title);

  CPreviewEngine(const CPreviewEngine&) = delete;
  CPreviewEngine& operator=(const CPreviewEngine&) = delete;

  // The fields, in order. Engines read and write them directly. The play mode and the frame
  // count are read by an engine's threads while the caller changes them: atomic words.
  char* m_fileName = nullptr;  // locator of the last Open, new[] of its length + 2
  uint64_t m_owner = 0;
  uint32_t m_openArg = 0;
  uint32_t m_hardwareFound = 0;  // 0 while no output board is driven
  std::atomic<uint32_t> m_playMode{0xFFFFFFFFu};
  uint32_t m_readMode = 0xFFFFFFFFu;
  uint32_t m_displayHeight = 120;
  uint32_t m_displayWidth = 180;
  std::atomic<uint32_t> m_frameCount{1};
  uint64_t m_fileSize = 0;  // 0 for streams
  uint8_t m_isOpen = 0;
  uint8_t m_drawBlackFrame = 1;
  uint32_t m_inPoint = 0;
  uint32_t m_outPoint = 0xFFFFFFFFu;
  char m_text[1024] = {};  // answer of the last SourceMetaDataString

 protected:
  // Frees the file name and clears the owner and the open flag.
  void releaseSource();

  // Kilobits per second of `bytes` spread over the source's duration; -1 when the bytes
  // or the duration are 0.
  int bitRateOf(uint64_t bytes);

 private:
  // Seconds-based figures of `bytes` shared by the bit-rate answers; false when unknown.
  bool bitRateBase(uint64_t bytes, double* size, double* frames, double* fps);
};
