// The preview engine library's exported interface: the preview functions (plain names,
// the engine handle first), the engine registry and the per-engine-type hooks, and the
// exported words. A null handle never reaches an engine: each preview function answers
// its fixed value instead.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "mediacmd.h"
#include "previewengine.h"
#include "ymos.h"

// ---- Registry state and switches
YM_EXPORT extern YMCRITSEC csStart;   // registry lock, live while fCritInit is 1
// Test this word before taking csStart: the lock is usable only while it is 1, and entering it
// earlier or later would touch a lock that does not exist.
YM_EXPORT extern uint32_t fCritInit;  // 1 while csStart exists
YM_EXPORT extern uint32_t fPrevInit;  // 1 once the movie-loading layer was entered

YM_EXPORT extern uint32_t gdwCloseBeforeOpen;  // non-zero: an old engine is never reused
YM_EXPORT extern uint32_t gdwUseLogCurve;
YM_EXPORT extern uint32_t gdwAdapterNumber, gdwIgnoreSync, gdwIgnorePlayerQT, gdwIgnorePlayerMCI,
    gdwIgnorePlayerDShow;
YM_EXPORT extern uint32_t gdwUseQuorvelWMVComp, gdwUseQuorvelWMVUncomp, gdwUseQuorvelAVI, gdwUseQuorvelMOV,
    gdwUseOpenGL, gdwUseDirectX, gdwUseDirectXDirectYUV, gdwUseDirectXOverlayYUV, gdwUseDirectXDirectRGB,
    gdwUseDirectXOverlayRGB, gdwUseDirectXColorKey;

// Watermark bitmaps: width, height, then one byte of coverage (0..255) per pixel.
struct DYMWATERMARK {
  // The pixel count is width * height, and coverage points to that many bytes, so a 4 by 2 bitmap
  // has 8 of them.
  uint32_t width, height;
  // Read-only and held by pointer: copying the struct copies the address and not the pixels, so
  // both copies look at the same bytes.
  const uint8_t* coverage;
};
YM_EXPORT extern const DYMWATERMARK dym_wm_small, dym_wm_medium, dym_wm_large;
YM_EXPORT extern const DYMWATERMARK dym_wm_tiny, dym_wm_xlarge, dym_wm_wide, dym_wm_tall, dym_wm_outline;

// The file patterns the engine opens, ";"-separated; buffers that take it hold
// PREVIEW_FILE_EXTS_SIZE bytes.
#define PREVIEW_FILE_EXTS_SIZE 457
// The size counts the closing zero, so the text has at most 456 characters. A change to the list
// has to change PREVIEW_FILE_EXTS_SIZE too, because callers size their buffers by it.
YM_EXPORT extern const char gszPreviewFileExts[PREVIEW_FILE_EXTS_SIZE];

// ---- Engine registry (C++ names)
YM_EXPORT int dprevInit(void* unused);
YM_EXPORT int dprevGetMaxEngines();
// No length is passed, so the callee cannot check the buffer: the caller must bring
// PREVIEW_FILE_EXTS_SIZE bytes.
YM_EXPORT int dprevGetFileExts(unsigned type, char* buffer);
// While gdwCloseBeforeOpen is 0 the engine passed as old may be used again, so a caller goes on
// with the returned pointer and drops the one it passed.
YM_EXPORT CPreviewEngine* dprevOpen(unsigned long owner, char* locator, unsigned openArg, CPreviewEngine* old,
                                    unsigned option, unsigned openFlags);
YM_EXPORT int dprevClose(CPreviewEngine* engine);
YM_EXPORT int dprevReset(CPreviewEngine* engine);
YM_EXPORT int dprevSetBestSize(CPreviewEngine* engine);
YM_EXPORT int dprevQuit();

// ---- Per-engine-type hooks (C++ names)
YM_EXPORT int dymInit();
// Takes a buffer without a length, under the same size rule as dprevGetFileExts.
YM_EXPORT int dymGetFileExts(char* buffer);
YM_EXPORT int dymQuit();

// ---- Preview functions
typedef CPreviewEngine* HPREVIEW;

// The locator is wide text here but char text in dprevOpen and CPreviewEngine::Open, and the
// arguments stand in another order: locator comes before owner and option before openArg. The
// compiler will not notice if the integer arguments are swapped.
YM_API int YMPreview_Open(const wchar_t* locator, unsigned long owner, unsigned option, unsigned openArg,
                          HPREVIEW* engine);
YM_API int YMPreview_Close(HPREVIEW engine);
YM_API int YMPreview_Reset(HPREVIEW engine);
YM_API int YMPreview_PlayMode(HPREVIEW engine);
YM_API int YMPreview_PlayModeSupported(HPREVIEW engine, unsigned mode);
YM_API int YMPreview_SetPlayMode(HPREVIEW engine, unsigned mode);
YM_API int YMPreview_SetReadMode(HPREVIEW engine, unsigned mode);
YM_API int YMPreview_Refresh(HPREVIEW engine);
YM_API int YMPreview_Play(HPREVIEW engine);
YM_API int YMPreview_PlayAtSpeed(HPREVIEW engine, double speed);
YM_API int YMPreview_PlayFromTo(HPREVIEW engine, unsigned from, unsigned to, unsigned mode, double speed);
YM_API int YMPreview_FastForward(HPREVIEW engine);
YM_API int YMPreview_FastRewind(HPREVIEW engine);
YM_API int YMPreview_Pause(HPREVIEW engine);
YM_API int YMPreview_Seek(HPREVIEW engine, unsigned frame);
YM_API int YMPreview_SeekRelative(HPREVIEW engine, long delta);
YM_API int YMPreview_SetTrack(HPREVIEW engine, unsigned track);
YM_API int YMPreview_Stop(HPREVIEW engine);
YM_API int YMPreview_Eject(HPREVIEW engine);
YM_API int YMPreview_CurState(HPREVIEW engine);
YM_API double YMPreview_CurSpeed(HPREVIEW engine);
// The text goes to a buffer of the caller's whose size is not passed; the engine's own
// GetCurPosition has no text argument.
YM_API int YMPreview_CurPosition(HPREVIEW engine, char* text);
YM_API int YMPreview_CurTrack(HPREVIEW engine);
YM_API int YMPreview_CurTcType(HPREVIEW engine, unsigned kind);
YM_API int YMPreview_CurTC(HPREVIEW engine, unsigned kind, char* text);
YM_API int YMPreview_CurUB(HPREVIEW engine, unsigned kind, char* text);
// The result word is an unsigned long, which is 32 bits wide on Windows and 64 bits on 64-bit
// Linux. Pass the address of a real unsigned long and not of a uint32_t.
YM_API int YMPreview_CurDATA(HPREVIEW engine, unsigned a, unsigned b, unsigned long* out);
YM_API int YMPreview_Tracks(HPREVIEW engine);
YM_API int YMPreview_VideoTBCSetup(HPREVIEW engine);
YM_API int YMPreview_SetVideoTBCSetup(HPREVIEW engine, long value);
YM_API int YMPreview_VideoTBCVideo(HPREVIEW engine);
YM_API int YMPreview_SetVideoTBCVideo(HPREVIEW engine, long value);
YM_API int YMPreview_VideoTBCHue(HPREVIEW engine);
YM_API int YMPreview_SetVideoTBCHue(HPREVIEW engine, long value);
YM_API int YMPreview_VideoTBCChroma(HPREVIEW engine);
YM_API int YMPreview_SetVideoTBCChroma(HPREVIEW engine, long value);
YM_API double YMPreview_VideoTBCGamma(HPREVIEW engine);
YM_API int YMPreview_SetVideoTBCGamma(HPREVIEW engine, double value);
YM_API int YMPreview_SetVideoLUT(HPREVIEW engine, long value, long count);
YM_API int YMPreview_AudioOutputLevel(HPREVIEW engine);
YM_API int YMPreview_SetAudioOutputLevel(HPREVIEW engine, long value);
YM_API int YMPreview_AudioBassLevel(HPREVIEW engine);
YM_API int YMPreview_SetAudioBassLevel(HPREVIEW engine, long value);
YM_API int YMPreview_AudioTrebleLevel(HPREVIEW engine);
YM_API int YMPreview_SetAudioTrebleLevel(HPREVIEW engine, long value);
// Plain names cannot be overloaded, so only one form of TargetRect is offered here, with the
// arguments of the engine's four-number overload and not those of its RECT one.
YM_API int YMPreview_TargetRect(HPREVIEW engine, unsigned x, unsigned y, unsigned width, unsigned height);
YM_API int YMPreview_TargetTop(HPREVIEW engine);
YM_API int YMPreview_TargetLeft(HPREVIEW engine);
YM_API int YMPreview_TargetWidth(HPREVIEW engine);
YM_API int YMPreview_TargetHeight(HPREVIEW engine);
YM_API int YMPreview_SetTargetAspectRatio(HPREVIEW engine, double x, double y);
YM_API int YMPreview_SourceHeight(HPREVIEW engine);
YM_API int YMPreview_SourceWidth(HPREVIEW engine);
YM_API int YMPreview_SourceBitDepth(HPREVIEW engine);
// The engine's answer is unsigned and this one is int. Convert it back to unsigned before
// comparing or shifting its bytes, as a code with the top bit set would read as negative.
YM_API int YMPreview_SourceFourCC(HPREVIEW engine);
YM_API int YMPreview_SourceBitRate(HPREVIEW engine);
YM_API int YMPreview_SourceVideoBitRate(HPREVIEW engine);
YM_API int YMPreview_SourceAudioBitRate(HPREVIEW engine);
YM_API int YMPreview_SourceVideoFrameType(HPREVIEW engine);
YM_API int YMPreview_SourceAudioFrequency(HPREVIEW engine);
YM_API int YMPreview_SourceAudioBitsPerSample(HPREVIEW engine);
YM_API int YMPreview_SourceAudioFourCC(HPREVIEW engine);
YM_API int YMPreview_SourceVideoChannels(HPREVIEW engine);
YM_API int YMPreview_SourceAudioChannels(HPREVIEW engine, long* count);
YM_API int YMPreview_SourceRate(HPREVIEW engine);
YM_API int YMPreview_SourceScale(HPREVIEW engine);
YM_API int YMPreview_SourceFrameSize(HPREVIEW engine, unsigned kind);
// Copies into a caller's buffer without knowing its size, so the buffer has to be large enough for
// the longest name the caller can have opened, plus the closing zero.
YM_API int YMPreview_SourceFileName(HPREVIEW engine, char* buffer);
YM_API int YMPreview_SourceMetaDataDWORD(HPREVIEW engine, unsigned id, unsigned long* out);
// Gives out wide text by pointer, whereas the engine's SourceMetaDataString answers char text and
// keeps only its last answer, in m_text.
YM_API int YMPreview_SourceMetaDataSTR(HPREVIEW engine, unsigned id, wchar_t** out);
// Corresponds to the engine's SaveCurFrame overload that takes a path; the other overload takes
// only a one-character kind.
YM_API int YMPreview_SaveCurFrame(HPREVIEW engine, const wchar_t* path, long kind);
YM_API int YMPreview_Duration(HPREVIEW engine);
// Unsigned in the engine and int here, so a count above 2147483647 would come out negative.
YM_API int YMPreview_LastFrame(HPREVIEW engine);
YM_API int YMPreview_GetIn(HPREVIEW engine);
YM_API int YMPreview_GetOut(HPREVIEW engine);
YM_API int YMPreview_SetIn(HPREVIEW engine, unsigned frame);
YM_API int YMPreview_SetOut(HPREVIEW engine, unsigned frame);
YM_API int YMPreview_GetCurExtendedData(HPREVIEW engine, void** buffer, unsigned long* size);
YM_API int YMPreview_AudioLevels(HPREVIEW engine, unsigned pair, unsigned long* out1, unsigned long* out2,
                                 unsigned long* out3, unsigned long* out4);
YM_API int YMPreview_AudioLoudness(HPREVIEW engine, unsigned value, unsigned long* out);
// The record is typed here, while CPreviewEngine::SetMode takes a void pointer and so cannot have
// its argument checked by the compiler.
YM_API int YMPreview_SetMode(HPREVIEW engine, MEDIACMD* record);
YM_API int YMPreviewUpdate(HPREVIEW engine);
YM_API int YMPreview_Free(void* unused, void* memory);
