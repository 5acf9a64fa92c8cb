// The preview functions: thin forwards to the engine with the caller-side conveniences
// (text forms, wide characters, allocated strings, fixed answers for a null handle).
#include "ympreview.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "timecode.h"
#include "ymeventlogname.h"
#include "ymstr.h"

namespace {

// The cmdalt value that YMPreview_SetMode answers itself, without passing the record to an engine.
constexpr uint32_t kEventLogNameValue = 10100;
// Locators and paths: at most this many characters, and the UTF-8 room with its zero.
constexpr uint32_t kPathChars = 4096;
constexpr uint32_t kPathBytes = 8192;
// Written where a position or time code is -1. It takes 12 bytes with its zero, so a caller's text
// buffer must hold at least that.
constexpr const char* kNoTimecode = "88:88:88:88";

void destroy(HPREVIEW engine) {
  try {
    delete engine;
  } catch (...) {
  }
}

// Bytes of the record that may be read or written: its size, never beyond a standard
// record (a caller's size field cannot take us past what it handed in).
uint32_t recordRoom(const MEDIACMD* record) {
  const uint32_t size = mediaCmdSize(record);
  return size < MEDIACMD_STD_SIZE ? size : MEDIACMD_STD_SIZE;
}

int eventLogNameCommand(MEDIACMD* record) {
  const uint32_t room = recordRoom(record);
  if (record->command == ctGetValue) {
    uint32_t copied = 0;
    // A record with no room past its header gets no name, and start then reports 0. Otherwise
    // start carries the length of the text found in the data area, because the result of
    // ymEventLog_GetName is used just to detect failure.
    if (room > MEDIACMD_HEADER_SIZE) {
      char* area = reinterpret_cast<char*>(record->data);
      const int whole = ymEventLog_GetName(area, room - MEDIACMD_HEADER_SIZE);
      copied = whole < 0 ? 0 : static_cast<uint32_t>(strlen(area));
    }
    record->start = copied;
    record->position = 0;
    record->flags |= 0x2140;
    return 0;
  }
  // The comparison keeps the unsigned subtraction from wrapping to a huge length when the record
  // is no larger than its header.
  const uint32_t avail = room > MEDIACMD_HEADER_SIZE ? room - MEDIACMD_HEADER_SIZE : 0;
  const char* area = reinterpret_cast<const char*>(record->data);
  // The name in the record need not end in a zero: strnlen stops at the end of the room, and the
  // copy gets its own terminator. With no room the name becomes an empty string.
  std::vector<char> name(area, area + strnlen(area, avail));
  name.push_back(0);
  ymEventLog_SetName(name.data());
  return static_cast<int>(record->position);
}

// Returns the value it has just formatted, so callers can hand back the number and the text in one
// statement.
int writeTimecode(uint32_t value, int tcType, char* text) {
  tc2String(value, static_cast<uint32_t>(tcType) | TC_DISPLAY_TYPE, text);
  return static_cast<int>(value);
}

}  // namespace

int YMPreview_Open(const wchar_t* locator, unsigned long owner, unsigned option, unsigned openArg,
                   HPREVIEW* engine) {
  if (!engine) return -1;
  // The handle is input and output: on entry it must be null or a live engine, which dprevOpen
  // either reopens or deletes. It is cleared first, so a failed open leaves null and not a pointer
  // to a deleted engine.
  HPREVIEW old = *engine;
  *engine = nullptr;
  dprevInit(nullptr);
  std::vector<char> utf8(kPathBytes, 0);
  // Both limits matter. Characters that take four bytes in UTF-8 fill the 8192 bytes after about
  // 2048 of them, well before the limit of 4096 characters is reached.
  ymStr_wchar_to_UTF8(utf8.data(), locator, kPathChars, kPathBytes);
  *engine = dprevOpen(owner, utf8.data(), openArg, old, option, 0xFFFFFFFFu);
  if (!*engine) return -1;
  (*engine)->Seek(0);
  return 0;
}

// The handle comes by value, so the caller's own copy is not cleared and must not be used again
// after this call.
int YMPreview_Close(HPREVIEW engine) {
  if (!engine) return -1;
  engine->Pause();
  engine->Close();
  destroy(engine);
  return 0;
}

// The cast to int turns large unsigned answers negative: 0xFFFFFFFF from an engine arrives as -1,
// the same answer as for a null handle.
#define FORWARD(name, call)                              \
  int YMPreview_##name(HPREVIEW engine) {                \
    return engine ? static_cast<int>(engine->call) : -1; \
  }
// Takes the bare method name and adds the argument itself, whereas FORWARD takes the whole call
// with its parentheses.
#define FORWARD1(name, type, call)                          \
  int YMPreview_##name(HPREVIEW engine, type a) {           \
    return engine ? static_cast<int>(engine->call(a)) : -1; \
  }

// The first word becomes the exported name after YMPreview_ and may differ from the method called.
// GetIn and GetOut pass 0xFFFFFFFF to the same In and Out methods that YMPreview_SetIn and
// YMPreview_SetOut give a frame number.
FORWARD(Reset, Reset())
FORWARD1(PlayModeSupported, unsigned, GetPlayModeSupported)
FORWARD1(SetPlayMode, unsigned, SetPlayMode)
FORWARD1(SetReadMode, unsigned, SetReadMode)
FORWARD(Refresh, Refresh())
FORWARD(Play, Play())
FORWARD1(PlayAtSpeed, double, PlayAtSpeed)
FORWARD(FastForward, FastForward())
FORWARD(FastRewind, FastRewind())
FORWARD1(Seek, unsigned, Seek)
FORWARD1(SeekRelative, long, SeekRelative)
FORWARD1(SetTrack, unsigned, SetTrack)
FORWARD(Stop, Stop())
FORWARD(Eject, Eject())
FORWARD(CurState, GetCurState())
FORWARD(CurTrack, GetCurTrack())
FORWARD1(CurTcType, unsigned, GetCurTcType)
FORWARD(Tracks, GetTracks())
FORWARD(VideoTBCSetup, GetVideoTBCSetup())
FORWARD1(SetVideoTBCSetup, long, SetVideoTBCSetup)
FORWARD(VideoTBCVideo, GetVideoTBCVideo())
FORWARD1(SetVideoTBCVideo, long, SetVideoTBCVideo)
FORWARD(VideoTBCHue, GetVideoTBCHue())
FORWARD1(SetVideoTBCHue, long, SetVideoTBCHue)
FORWARD(VideoTBCChroma, GetVideoTBCChroma())
FORWARD1(SetVideoTBCChroma, long, SetVideoTBCChroma)
FORWARD1(SetVideoTBCGamma, double, SetVideoTBCGamma)
FORWARD(AudioOutputLevel, GetAudioOutputLevel())
FORWARD1(SetAudioOutputLevel, long, SetAudioOutputLevel)
FORWARD(AudioBassLevel, GetAudioBassLevel())
FORWARD1(SetAudioBassLevel, long, SetAudioBassLevel)
FORWARD(AudioTrebleLevel, GetAudioTrebleLevel())
FORWARD1(SetAudioTrebleLevel, long, SetAudioTrebleLevel)
FORWARD(SourceHeight, SourceHeight())
FORWARD(SourceWidth, SourceWidth())
FORWARD(SourceBitDepth, SourceBitDepth())
FORWARD(SourceFourCC, SourceFourCC())
FORWARD(SourceBitRate, SourceBitRate())
FORWARD(SourceVideoBitRate, SourceVideoBitRate())
FORWARD(SourceAudioBitRate, SourceAudioBitRate())
FORWARD(SourceVideoFrameType, SourceVideoFrameType())
FORWARD(SourceAudioFrequency, SourceAudioFrequency())
FORWARD(SourceAudioBitsPerSample, SourceAudioBitsPerSample())
FORWARD(SourceAudioFourCC, SourceAudioFourCC())
FORWARD(Duration, GetDuration())
FORWARD(LastFrame, GetLastFrame())
FORWARD(GetIn, In(0xFFFFFFFFu))
FORWARD(GetOut, Out(0xFFFFFFFFu))
// Crossed on purpose: callers rely on these answers.
FORWARD(SourceRate, SourceScale())
FORWARD(SourceScale, SourceRate())

#undef FORWARD
#undef FORWARD1

int YMPreview_PlayFromTo(HPREVIEW engine, unsigned from, unsigned to, unsigned mode, double speed) {
  return engine ? engine->PlayFromTo(from, to, mode, speed) : -1;
}

int YMPreview_TargetRect(HPREVIEW engine, unsigned x, unsigned y, unsigned width, unsigned height) {
  return engine ? engine->TargetRect(x, y, width, height) : -1;
}

int YMPreview_PlayMode(HPREVIEW engine) {
  // A null handle answers 1 here, not the -1 of the forwards above.
  return engine ? engine->GetPlayMode() : 1;
}

int YMPreview_Pause(HPREVIEW engine) {
  if (!engine) return -1;
  engine->Pause();
  // Blocks the caller for about 40 ms between the pause and a seek by zero frames. The seek's
  // result is what the caller gets; that of Pause is dropped.
  ymOSSleep(40);
  return engine->SeekRelative(0);
}

double YMPreview_CurSpeed(HPREVIEW engine) {
  // Written out because FORWARD casts to int, which would turn a speed of 0.5 into 0.
  return engine ? engine->GetCurSpeed() : -1.0;
}
double YMPreview_VideoTBCGamma(HPREVIEW engine) {
  return engine ? engine->GetVideoTBCGamma() : -1.0;
}

int YMPreview_CurPosition(HPREVIEW engine, char* text) {
  if (!engine) return -1;
  const int pos = engine->GetCurPosition();
  // Without a text buffer the caller gets the bare frame number. With one, -1 becomes the
  // placeholder and other positions are formatted with the type that GetCurTcType(0) reports.
  if (!text) return pos;
  if (pos == -1) {
    strcpy(text, kNoTimecode);
    return -1;
  }
  return writeTimecode(static_cast<uint32_t>(pos), engine->GetCurTcType(0), text);
}

int YMPreview_CurTC(HPREVIEW engine, unsigned kind, char* text) {
  if (!engine) return -1;
  const int tc = engine->GetCurTC(kind);
  if (kind == 8) {
    // For kind 8 the text buffer is first offered to GetCurIRIG. If that succeeds, its text stands
    // and the number is returned; if it fails, the ordinary formatting below fills the buffer.
    if (!text || engine->GetCurIRIG(text) != -1) return tc;
  } else if (!text) {
    return tc;
  }
  if (tc == -1) {
    strcpy(text, kNoTimecode);
    return -1;
  }
  return writeTimecode(static_cast<uint32_t>(tc), engine->GetCurTcType(kind), text);
}

int YMPreview_CurUB(HPREVIEW engine, unsigned kind, char* text) {
  if (!engine) return -1;
  const int bits = engine->GetCurUB(kind);
  if (text) ub2String(static_cast<uint32_t>(bits), 0x20100, text);
  return bits;
}

int YMPreview_CurDATA(HPREVIEW engine, unsigned a, unsigned b, unsigned long* out) {
  // The value travels through out, so the return value tells just success or failure. The cast to
  // uint32_t below stops a negative value from being sign-extended where unsigned long has 64
  // bits.
  if (!engine || !out) return -1;
  *out = static_cast<uint32_t>(engine->GetCurDATA(a, b));
  return 0;
}

int YMPreview_SourceMetaDataDWORD(HPREVIEW engine, unsigned id, unsigned long* out) {
  if (!engine) return -1;
  // out is optional. Values above the int range come back negative from the return value, while
  // out receives them unchanged.
  const unsigned value = engine->SourceMetaDataDWORD(id);
  if (out) *out = value;
  return static_cast<int>(value);
}

int YMPreview_SourceMetaDataSTR(HPREVIEW engine, unsigned id, wchar_t** out) {
  if (!engine || !out) return -1;
  const char* text = engine->SourceMetaDataString(id);
  // Missing and empty text both count as failure and leave *out untouched.
  if (!text || !*text) return -1;
  char taken[4098] = {};
  // At most 4097 bytes go into the zeroed array of 4098, so the last byte stays zero however long
  // the text is.
  strncpy(taken, text, 4097);
  const size_t n = strlen(taken);
  // A UTF-8 character takes at least one byte, so n bytes never need more than n wide characters.
  // With n = 5 this allocates 32 bytes, room for eight wide characters of four bytes, while the
  // conversion is limited to seven. The caller owns the block and releases it with YMPreview_Free.
  void* memory = calloc(1, 4 * n + 12);
  if (!memory) return -1;
  *out = static_cast<wchar_t*>(memory);
  ymStr_UTF8_to_wchar(*out, taken, static_cast<uint32_t>(n + 2));
  return 0;
}

int YMPreview_SaveCurFrame(HPREVIEW engine, const wchar_t* path, long kind) {
  if (!engine) return -1;
  std::vector<char> utf8(kPathBytes, 0);
  ymStr_wchar_to_UTF8(utf8.data(), path, kPathChars, kPathBytes);
  return engine->SaveCurFrame(utf8.data(), kind);
}

int YMPreview_SourceFileName(HPREVIEW engine, char* buffer) {
  if (!engine || !buffer) return -1;
  const char* name = engine->SourceFileName();
  // An engine with no name yields an empty string and still returns 0. The buffer must have room
  // for the whole name and its zero.
  strcpy(buffer, name ? name : "");
  return 0;
}

int YMPreview_SourceFrameSize(HPREVIEW engine, unsigned kind) {
  return engine ? engine->SourceFrameSize(kind) : 0;
}
int YMPreview_TargetTop(HPREVIEW engine) {
  return engine ? engine->TargetTop() : 0;
}
int YMPreview_TargetLeft(HPREVIEW engine) {
  return engine ? engine->TargetLeft() : 0;
}
int YMPreview_TargetWidth(HPREVIEW engine) {
  // A null handle reports a target of 1920 by 1080 placed at 0, 0, where most other queries answer
  // -1.
  return engine ? engine->TargetWidth() : 1920;
}
int YMPreview_TargetHeight(HPREVIEW engine) {
  return engine ? engine->TargetHeight() : 1080;
}

int YMPreview_GetCurExtendedData(HPREVIEW engine, void** buffer, unsigned long* size) {
  if (size) *size = 0;
  if (!engine || !buffer || !size) return -1;
  // The first call passes no buffer and asks for the size; the second fills a block of that size.
  unsigned n = 0;
  engine->GetCurExtendedDATA(nullptr, &n);
  if (n == 0) return -1;
  *buffer = malloc(n);
  if (!*buffer) return -1;
  // size becomes nonzero when the second call succeeds, so callers can test it before reading the
  // buffer. The block belongs to the caller and goes back through YMPreview_Free.
  if (engine->GetCurExtendedDATA(static_cast<unsigned char*>(*buffer), &n) != -1) *size = n;
  return -1;
}

int YMPreview_SetTargetAspectRatio(HPREVIEW engine, double x, double y) {
  if (engine) engine->TargetAspetRatio(x, y);
  return -1;
}

int YMPreview_SetIn(HPREVIEW engine, unsigned frame) {
  if (!engine) return -1;
  engine->In(frame);
  return 0;
}

int YMPreview_SetOut(HPREVIEW engine, unsigned frame) {
  if (!engine) return -1;
  engine->Out(frame);
  return 0;
}

int YMPreview_SetVideoLUT(HPREVIEW engine, long value, long count) {
  if (!engine) return -1;
  long copy = value;
  return engine->SetVideoLUT(&copy, count);
}

int YMPreview_SourceVideoChannels(HPREVIEW engine) {
  if (!engine) return 0;
  const unsigned n = engine->SourceVideoChannels();
  // A count above 32 is reported as no channels. This also catches an engine that returns -1,
  // which is 4294967295 as unsigned.
  return n > 32 ? 0 : static_cast<int>(n);
}

int YMPreview_SourceAudioChannels(HPREVIEW engine, long* count) {
  if (!engine) return 0;
  const unsigned n = engine->SourceAudioChannels(count);
  return n > 32 ? 0 : static_cast<int>(n);
}

int YMPreview_AudioLevels(HPREVIEW engine, unsigned pair, unsigned long* out1, unsigned long* out2,
                          unsigned long* out3, unsigned long* out4) {
  // The pointers are checked before the handle, so a missing pointer gives -2 even when the engine
  // is null too.
  if (!out1 || !out2 || !out3 || !out4) return -2;
  if (!engine) return -1;
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, 0x10520, 214);
  cmd.videoMask = 0;
  // Each pair owns two neighbouring bits: pair 0 gives 0x3, pair 1 gives 0xC and pair 15 gives
  // 0xC0000000. From pair 16 on, the shift would reach the width of the type, which is undefined,
  // so the mask becomes 0.
  cmd.audioMask = pair < 16 ? 3u << (2 * pair) : 0;
  cmd.infoMask = 0;
  // Cleared so that a field the engine does not fill reads as zero afterwards.
  cmd.position = cmd.start = cmd.end = 0;
  // The engine answers in the same record, two 16-bit levels to a field. An end of 0x00050003
  // gives 3 in out1 and 5 in out3; start is split the same way into out2 and out4.
  engine->SetMode(&cmd);
  *out1 = cmd.end & 0xFFFF;
  *out3 = cmd.end >> 16;
  *out2 = cmd.start & 0xFFFF;
  *out4 = cmd.start >> 16;
  return 0;
}

int YMPreview_AudioLoudness(HPREVIEW engine, unsigned value, unsigned long* out) {
  if (!out) return -2;
  if (!engine) return -1;
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, 0x10530, 214);
  // The request value travels in the speed field, and the answer comes back in position.
  cmd.speed = static_cast<int32_t>(value);
  cmd.videoMask = 0;
  cmd.audioMask = 3;
  cmd.infoMask = 0;
  cmd.position = cmd.start = cmd.end = 0;
  engine->SetMode(&cmd);
  *out = cmd.position;
  return 0;
}

int YMPreview_SetMode(HPREVIEW engine, MEDIACMD* record) {
  if (!record) return -1;
  // These records are handled before the handle is looked at, so the event log name can be reached
  // without an open engine.
  if ((record->command == ctGetValue || record->command == ctSetValue ||
       record->command == ctValueSupported) &&
      record->cmdalt == kEventLogNameValue)
    return eventLogNameCommand(record);
  return engine ? engine->SetMode(record) : -1;
}

int YMPreviewUpdate(HPREVIEW engine) {
  if (engine) engine->UpdateAudVid();
  return 0;
}

// Releases what YMPreview_SourceMetaDataSTR and YMPreview_GetCurExtendedData allocated, with the
// free that matches their calloc and malloc. The first argument is not used.
int YMPreview_Free(void*, void* memory) {
  free(memory);
  return 0;
}
