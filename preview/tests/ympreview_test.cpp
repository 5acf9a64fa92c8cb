// The preview functions and the registry, with a null handle and over a scripted engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "movload.h"
#include "ymeventlogname.h"
#include "ympreview.h"

namespace {

// Answers what the test sets and remembers the last record it was handed.
class ScriptedEngine : public CPreviewEngine {
 public:
  // The class overrides just what the tests below steer or inspect. Anything else they ask of this
  // engine, such as the rate and scale, is answered by the defaults of CPreviewEngine.
  int GetPreviewType() override { return 1; }
  int GetCurPosition() override { return position; }
  // A fixed type keeps the text tests predictable: with this answer they expect 25 frames to the
  // second, so a count of 50 reads as two seconds.
  int GetCurTcType(unsigned) override { return 8; }
  unsigned SourceVideoChannels() override { return videoChannels; }
  // Plays the engine's side of a record query. The request is copied before the answers overwrite
  // it, so a test can check both what was sent and how the reply is unpacked. The return value 3
  // is deliberately neither 0 nor -1: the audio calls must still return 0, which shows that they
  // do not pass this number on.
  int SetMode(void* record) override {
    // Copies a whole MEDIACMD whatever its size field says, so the caller must hand over a full
    // record and not a shortened buffer.
    seen = *static_cast<MEDIACMD*>(record);
    MEDIACMD* r = static_cast<MEDIACMD*>(record);
    // Each 16-bit half of start and end holds a different number, so a swapped channel or a
    // swapped level and peak shows up in the test. The low half of start is 0x11 and its high half
    // 0x42; end holds 0x22 and 0x33 in the same way.
    r->start = 0x00420011;
    r->end = 0x00330022;
    r->position = 777;
    return 3;
  }
  // Three cases by id: 8 gives UTF-8 text with one two-byte character (C3 A9 is U+00E9), 9 gives
  // an empty string and any other id gives null. The caller gets a pointer to a literal, which
  // must be neither written to nor freed.
  char* SourceMetaDataString(unsigned id) override {
    if (id == 8) return const_cast<char*>("Caf\xC3\xA9");
    return id == 9 ? const_cast<char*>("") : nullptr;
  }
  int GetCurTC(unsigned) override { return tc; }
  // Without the irig flag the base class answers, which stands for an engine that has no such
  // text. With it, nine bytes are written including the zero, so a caller's buffer needs at least
  // that much room.
  int GetCurIRIG(char* text) override {
    if (!irig) return CPreviewEngine::GetCurIRIG(text);
    if (text) strcpy(text, "IRIG 123");
    return 0;
  }
  // A null data pointer is accepted and still yields the size, but size itself is written without
  // a test and must be valid. The four bytes carry no terminating zero, so they have to be
  // compared by length.
  int GetCurExtendedDATA(unsigned char* data, unsigned* size) override {
    if (data) memcpy(data, "ANC!", 4);
    *size = 4;
    return 0;
  }
  int position = 0, tc = 0;
  bool irig = false;
  unsigned videoChannels = 1;
  // The last request as it arrived, before SetMode wrote its answers into the caller's record.
  MEDIACMD seen = {};
};

// One row for each function that returns an int. The lambdas hide the differing argument lists, so
// a new function needs only a new row. Most rows answer -1, but the exceptions are part of the
// contract too: PlayMode gives 1, the target size falls back to 1920 x 1080, and Update, Free and
// the channel counts give 0.
TEST(PreviewFunctions, NullHandleAnswers) {
  const struct {
    const char* name;
    std::function<int()> call;
    int answer;
  } cases[] = {
      {"Close", [] { return YMPreview_Close(nullptr); }, -1},
      {"Reset", [] { return YMPreview_Reset(nullptr); }, -1},
      {"PlayMode", [] { return YMPreview_PlayMode(nullptr); }, 1},
      {"PlayModeSupported", [] { return YMPreview_PlayModeSupported(nullptr, 1); }, -1},
      {"Play", [] { return YMPreview_Play(nullptr); }, -1},
      {"Pause", [] { return YMPreview_Pause(nullptr); }, -1},
      {"Seek", [] { return YMPreview_Seek(nullptr, 3); }, -1},
      {"SeekRelative", [] { return YMPreview_SeekRelative(nullptr, 3); }, -1},
      {"PlayFromTo", [] { return YMPreview_PlayFromTo(nullptr, 1, 2, 1, 1.0); }, -1},
      {"CurPosition", [] { return YMPreview_CurPosition(nullptr, nullptr); }, -1},
      {"CurTC", [] { return YMPreview_CurTC(nullptr, 0, nullptr); }, -1},
      {"CurUB", [] { return YMPreview_CurUB(nullptr, 0, nullptr); }, -1},
      {"CurDATA", [] { return YMPreview_CurDATA(nullptr, 0, 0, nullptr); }, -1},
      {"SourceMetaDataDWORD", [] { return YMPreview_SourceMetaDataDWORD(nullptr, 1, nullptr); }, -1},
      {"SourceMetaDataSTR", [] { return YMPreview_SourceMetaDataSTR(nullptr, 1, nullptr); }, -1},
      {"SaveCurFrame", [] { return YMPreview_SaveCurFrame(nullptr, L"x", 0); }, -1},
      {"SourceFileName", [] { return YMPreview_SourceFileName(nullptr, nullptr); }, -1},
      {"SourceFrameSize", [] { return YMPreview_SourceFrameSize(nullptr, 0); }, 0},
      {"TargetTop", [] { return YMPreview_TargetTop(nullptr); }, 0},
      {"TargetLeft", [] { return YMPreview_TargetLeft(nullptr); }, 0},
      {"TargetWidth", [] { return YMPreview_TargetWidth(nullptr); }, 1920},
      {"TargetHeight", [] { return YMPreview_TargetHeight(nullptr); }, 1080},
      {"TargetRect", [] { return YMPreview_TargetRect(nullptr, 0, 0, 1, 1); }, -1},
      {"SetTargetAspectRatio", [] { return YMPreview_SetTargetAspectRatio(nullptr, 16, 9); }, -1},
      {"SetIn", [] { return YMPreview_SetIn(nullptr, 1); }, -1},
      {"SetOut", [] { return YMPreview_SetOut(nullptr, 1); }, -1},
      {"GetIn", [] { return YMPreview_GetIn(nullptr); }, -1},
      {"SetVideoLUT", [] { return YMPreview_SetVideoLUT(nullptr, 1, 1); }, -1},
      {"SourceVideoChannels", [] { return YMPreview_SourceVideoChannels(nullptr); }, 0},
      {"SourceAudioChannels", [] { return YMPreview_SourceAudioChannels(nullptr, nullptr); }, 0},
      {"SourceRate", [] { return YMPreview_SourceRate(nullptr); }, -1},
      {"SourceScale", [] { return YMPreview_SourceScale(nullptr); }, -1},
      {"SourceBitRate", [] { return YMPreview_SourceBitRate(nullptr); }, -1},
      {"Duration", [] { return YMPreview_Duration(nullptr); }, -1},
      {"LastFrame", [] { return YMPreview_LastFrame(nullptr); }, -1},
      {"SetAudioOutputLevel", [] { return YMPreview_SetAudioOutputLevel(nullptr, 1); }, -1},
      {"Update", [] { return YMPreviewUpdate(nullptr); }, 0},
      {"SetMode",
       [] {
         MEDIACMD cmd;
         // The record is properly initialised, so the -1 is down to the missing handle. A null
         // handle alone does not rule out success: EventLogNameNeedsNoEngine gets real answers
         // through the same function.
         mediaCmdInit(&cmd, ctPlay);
         return YMPreview_SetMode(nullptr, &cmd);
       },
       -1},
      {"Free", [] { return YMPreview_Free(nullptr, nullptr); }, 0},
      {"SetPlayMode", [] { return YMPreview_SetPlayMode(nullptr, 1); }, -1},
      {"SetReadMode", [] { return YMPreview_SetReadMode(nullptr, 0); }, -1},
      {"Refresh", [] { return YMPreview_Refresh(nullptr); }, -1},
      {"PlayAtSpeed", [] { return YMPreview_PlayAtSpeed(nullptr, 2.0); }, -1},
      {"FastForward", [] { return YMPreview_FastForward(nullptr); }, -1},
      {"FastRewind", [] { return YMPreview_FastRewind(nullptr); }, -1},
      {"SetTrack", [] { return YMPreview_SetTrack(nullptr, 1); }, -1},
      {"Stop", [] { return YMPreview_Stop(nullptr); }, -1},
      {"Eject", [] { return YMPreview_Eject(nullptr); }, -1},
      {"CurState", [] { return YMPreview_CurState(nullptr); }, -1},
      {"CurTrack", [] { return YMPreview_CurTrack(nullptr); }, -1},
      {"CurTcType", [] { return YMPreview_CurTcType(nullptr, 0); }, -1},
      {"Tracks", [] { return YMPreview_Tracks(nullptr); }, -1},
      {"VideoTBCSetup", [] { return YMPreview_VideoTBCSetup(nullptr); }, -1},
      {"SetVideoTBCSetup", [] { return YMPreview_SetVideoTBCSetup(nullptr, 1); }, -1},
      {"VideoTBCVideo", [] { return YMPreview_VideoTBCVideo(nullptr); }, -1},
      {"SetVideoTBCVideo", [] { return YMPreview_SetVideoTBCVideo(nullptr, 1); }, -1},
      {"VideoTBCHue", [] { return YMPreview_VideoTBCHue(nullptr); }, -1},
      {"SetVideoTBCHue", [] { return YMPreview_SetVideoTBCHue(nullptr, 1); }, -1},
      {"VideoTBCChroma", [] { return YMPreview_VideoTBCChroma(nullptr); }, -1},
      {"SetVideoTBCChroma", [] { return YMPreview_SetVideoTBCChroma(nullptr, 1); }, -1},
      {"SetVideoTBCGamma", [] { return YMPreview_SetVideoTBCGamma(nullptr, 1.0); }, -1},
      {"AudioOutputLevel", [] { return YMPreview_AudioOutputLevel(nullptr); }, -1},
      {"AudioBassLevel", [] { return YMPreview_AudioBassLevel(nullptr); }, -1},
      {"SetAudioBassLevel", [] { return YMPreview_SetAudioBassLevel(nullptr, 1); }, -1},
      {"AudioTrebleLevel", [] { return YMPreview_AudioTrebleLevel(nullptr); }, -1},
      {"SetAudioTrebleLevel", [] { return YMPreview_SetAudioTrebleLevel(nullptr, 1); }, -1},
      {"SourceHeight", [] { return YMPreview_SourceHeight(nullptr); }, -1},
      {"SourceWidth", [] { return YMPreview_SourceWidth(nullptr); }, -1},
      {"SourceBitDepth", [] { return YMPreview_SourceBitDepth(nullptr); }, -1},
      {"SourceFourCC", [] { return YMPreview_SourceFourCC(nullptr); }, -1},
      {"SourceVideoBitRate", [] { return YMPreview_SourceVideoBitRate(nullptr); }, -1},
      {"SourceAudioBitRate", [] { return YMPreview_SourceAudioBitRate(nullptr); }, -1},
      {"SourceVideoFrameType", [] { return YMPreview_SourceVideoFrameType(nullptr); }, -1},
      {"SourceAudioFrequency", [] { return YMPreview_SourceAudioFrequency(nullptr); }, -1},
      {"SourceAudioBitsPerSample", [] { return YMPreview_SourceAudioBitsPerSample(nullptr); }, -1},
      {"SourceAudioFourCC", [] { return YMPreview_SourceAudioFourCC(nullptr); }, -1},
      {"GetOut", [] { return YMPreview_GetOut(nullptr); }, -1},
  };
  // EXPECT rather than ASSERT, so that one run names each row that fails instead of stopping at
  // the first.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.answer) << c.name;
  // These two return double and stay out of the table, whose int result would truncate: -1.5 would
  // pass there as -1.
  EXPECT_DOUBLE_EQ(YMPreview_CurSpeed(nullptr), -1.0);
  EXPECT_DOUBLE_EQ(YMPreview_VideoTBCGamma(nullptr), -1.0);
}

// Pins the order of the checks through the error codes. With a null handle, a missing out pointer
// gives -2, and only when the pointers are all present does the handle's own -1 appear.
TEST(PreviewFunctions, OutPointersAreTestedBeforeTheHandle) {
  unsigned long a = 0, b = 0, c = 0;
  EXPECT_EQ(YMPreview_AudioLevels(nullptr, 0, &a, &b, &c, nullptr), -2);
  // Passing the same variable for both peaks is fine here, since the call fails on the handle and
  // only needs pointers that are not null.
  EXPECT_EQ(YMPreview_AudioLevels(nullptr, 0, &a, &b, &c, &c), -1);
  EXPECT_EQ(YMPreview_AudioLoudness(nullptr, 0, nullptr), -2);
  EXPECT_EQ(YMPreview_AudioLoudness(nullptr, 0, &a), -1);
  void* buffer = nullptr;
  // Starts at a value other than zero so that the check below proves the failing call cleared it.
  unsigned long size = 55;
  EXPECT_EQ(YMPreview_GetCurExtendedData(nullptr, &buffer, &size), -1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(YMPreview_Open(L"clip.mov", 0, 0, 0, nullptr), -1);
}

// A position of -1 must still fill the text, with a row of 88s in place of a time, while the
// return value stays -1. The second position is 25 * 61 + 3 = 1528 frames: 61 full seconds, or one
// minute and one second, with 3 frames left over. The text pointer is optional.
TEST(PreviewFunctions, PositionText) {
  ScriptedEngine e;
  char text[16] = {};
  e.position = -1;
  EXPECT_EQ(YMPreview_CurPosition(&e, text), -1);
  EXPECT_STREQ(text, "88:88:88:88");
  e.position = 25 * 61 + 3;  // 00:01:01:03 at 25 fps
  EXPECT_EQ(YMPreview_CurPosition(&e, text), 25 * 61 + 3);
  EXPECT_STREQ(text, "00:01:01.03");  // PAL frames follow a dot
  EXPECT_EQ(YMPreview_CurPosition(&e, nullptr), 25 * 61 + 3);
}

// The number and the text are independent: kind 8 may replace the text by the engine's own, yet
// the return value remains the timecode count of 50. When the engine has no such text, the
// formatted timecode must come back, 50 / 25 = 2 seconds.
TEST(PreviewFunctions, TimecodeText) {
  ScriptedEngine e;
  char text[16] = {};
  e.tc = -1;
  EXPECT_EQ(YMPreview_CurTC(&e, 0, text), -1);
  EXPECT_STREQ(text, "88:88:88:88");
  e.tc = 50;
  EXPECT_EQ(YMPreview_CurTC(&e, 0, text), 50);
  EXPECT_STREQ(text, "00:00:02.00");
  e.irig = true;  // kind 8 takes the IRIG text when the engine has one
  EXPECT_EQ(YMPreview_CurTC(&e, 8, text), 50);
  EXPECT_STREQ(text, "IRIG 123");
  e.irig = false;
  EXPECT_EQ(YMPreview_CurTC(&e, 8, text), 50);
  EXPECT_STREQ(text, "00:00:02.00");
  EXPECT_EQ(YMPreview_CurTC(&e, 8, nullptr), 50);
}

// The call returns -1 even though the engine delivered its data, so a caller has to look at the
// size and not at the result. The buffer then belongs to the caller, who releases it with
// YMPreview_Free; that works without a handle.
TEST(PreviewFunctions, ExtendedDataIsJudgedBySize) {
  ScriptedEngine e;
  void* buffer = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(YMPreview_GetCurExtendedData(&e, &buffer, &size), -1);
  // ASSERT, because the comparison after it reads four bytes from the buffer.
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(memcmp(buffer, "ANC!", 4), 0);
  YMPreview_Free(nullptr, buffer);
}

// Tests both sides of the limit: 32 is still passed through, while 33 becomes 0 and is not clamped
// to 32.
TEST(PreviewFunctions, VideoChannelsAbove32ReadAsNone) {
  ScriptedEngine e;
  e.videoChannels = 33;
  EXPECT_EQ(YMPreview_SourceVideoChannels(&e), 0);
  e.videoChannels = 32;
  EXPECT_EQ(YMPreview_SourceVideoChannels(&e), 32);
}

// The engine sets neither value, so these are the base class defaults. SourceRate gives the 1001
// and SourceScale the 30000, so frames per second is scale divided by rate, 30000 / 1001 or about
// 29.97. Code that divides the usual way round gets the frame duration instead.
TEST(PreviewFunctions, RateAndScaleAreCrossed) {
  ScriptedEngine e;
  EXPECT_EQ(YMPreview_SourceRate(&e), 1001);
  EXPECT_EQ(YMPreview_SourceScale(&e), 30000);
  EXPECT_EQ(YMPreview_GetCurExtendedData(&e, nullptr, nullptr), -1);
  EXPECT_EQ(YMPreview_SetTargetAspectRatio(&e, 16, 9), -1);
}

// Checks the request through the engine's copy and the reply through the out values. Fields the
// call does not set must hold the defaults of an initialised record, such as channel -1 and the
// mark for a speed not given.
TEST(PreviewFunctions, AudioLevelsStartFromTheDefaultRecord) {
  ScriptedEngine e;
  unsigned long l = 0, r = 0, lPeak = 0, rPeak = 0;
  ASSERT_EQ(YMPreview_AudioLevels(&e, 2, &l, &r, &lPeak, &rPeak), 0);
  EXPECT_EQ(e.seen.magic, MEDIACMD_MAGIC);
  EXPECT_EQ(e.seen.size, MEDIACMD_STD_SIZE);
  EXPECT_EQ(e.seen.channel, -1);
  EXPECT_EQ(e.seen.speed, MEDIACMD_SPEED_NOT_GIVEN);
  EXPECT_EQ(e.seen.command, static_cast<uint32_t>(ctGetValue));
  EXPECT_EQ(e.seen.flags, 0x10520u);
  EXPECT_EQ(e.seen.cmdalt, 214u);
  // Two bits per channel pair: pair 2 puts the mask 3 at bit 4, which selects bits 4 and 5.
  EXPECT_EQ(e.seen.audioMask, 3u << 4);
  EXPECT_EQ(e.seen.videoMask, 0u);
  EXPECT_EQ(e.seen.position, 0u);
  // The left channel comes from end and the right one from start, with the level in the low 16
  // bits and the peak in the high 16. So end 0x00330022 gives level 0x22 and peak 0x33.
  EXPECT_EQ(l, 0x22u);
  EXPECT_EQ(lPeak, 0x33u);
  EXPECT_EQ(r, 0x11u);
  EXPECT_EQ(rPeak, 0x42u);

  unsigned long loudness = 0;
  ASSERT_EQ(YMPreview_AudioLoudness(&e, 9, &loudness), 0);
  EXPECT_EQ(e.seen.magic, MEDIACMD_MAGIC);
  // Here the argument 9 travels in the speed field and the mask stays 3, unlike the level call,
  // where the argument shifts the mask. The result is read from position.
  EXPECT_EQ(e.seen.speed, 9);
  EXPECT_EQ(e.seen.flags, 0x10530u);
  EXPECT_EQ(e.seen.audioMask, 3u);
  EXPECT_EQ(loudness, 777u);
}

// The UTF-8 bytes must be decoded and not widened one by one: C3 A9 becomes the single character
// E9. The text is allocated for the caller and released with YMPreview_Free.
TEST(PreviewFunctions, MetadataTextComesAsAllocatedWideText) {
  ScriptedEngine e;
  wchar_t* text = nullptr;
  ASSERT_EQ(YMPreview_SourceMetaDataSTR(&e, 8, &text), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), std::wstring(L"Caf") + wchar_t(0xE9));
  EXPECT_EQ(YMPreview_Free(nullptr, text), 0);
  // A marker address that is never dereferenced. It shows that a failing call leaves the out
  // pointer alone, and that an empty string counts as a failure just as null does.
  wchar_t* untouched = reinterpret_cast<wchar_t*>(0x1);
  EXPECT_EQ(YMPreview_SourceMetaDataSTR(&e, 9, &untouched), -1);
  EXPECT_EQ(YMPreview_SourceMetaDataSTR(&e, 10, &untouched), -1);
  EXPECT_EQ(untouched, reinterpret_cast<wchar_t*>(0x1));
}

// The name is kept outside any engine, so setting and reading it work with a null handle. The
// steps build on each other: the short read further down expects the name stored here, and the
// last step replaces it for the rest of the process.
TEST(PreviewFunctions, EventLogNameNeedsNoEngine) {
  MEDIACMD set;
  mediaCmdInit(&set, ctSetValue, cmdflagCmdAlt, 10100);
  mediaCmdPutString(&set, MEDIACMD_HEADER_SIZE, "/tmp/events/qc.csv");
  set.position = 4;
  // Setting answers with the record's position, hence the 4 placed there just before; reading
  // answers 0.
  EXPECT_EQ(YMPreview_SetMode(nullptr, &set), 4);

  MEDIACMD get;
  mediaCmdInit(&get, ctGetValue, cmdflagCmdAlt, 10100);
  ASSERT_EQ(YMPreview_SetMode(nullptr, &get), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(get.data), "/tmp/events/qc.csv");
  // The length of the name without its terminating zero: "/tmp/events/qc.csv" has 18 characters.
  EXPECT_EQ(get.start, 18u);
  EXPECT_EQ(get.position, 0u);
  EXPECT_EQ(get.flags & 0x2140u, 0x2140u);

  // A short record: the name is cut inside it and terminated, never written beyond.
  MEDIACMD small;
  mediaCmdInit(&small, ctGetValue, cmdflagCmdAlt, 10100);
  // Leaves five bytes for data, enough for the four characters of "/tmp" and the zero. The fill of
  // 'z' makes a write to the sixth byte visible.
  small.size = MEDIACMD_HEADER_SIZE + 5;
  memset(small.data, 'z', 16);
  ASSERT_EQ(YMPreview_SetMode(nullptr, &small), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(small.data), "/tmp");
  EXPECT_EQ(small.data[5], 'z');

  // A name without its zero inside the record is read only up to the record's size.
  MEDIACMD unterminated;
  mediaCmdInit(&unterminated, ctSetValue, cmdflagCmdAlt, 10100);
  // Eight letters are present but the size admits three, so exactly "qqq" may be stored.
  unterminated.size = MEDIACMD_HEADER_SIZE + 3;
  memset(unterminated.data, 'q', 8);
  YMPreview_SetMode(nullptr, &unterminated);
  char name[16];
  ymEventLog_GetName(name, sizeof(name));
  EXPECT_STREQ(name, "qqq");
}

TEST(Registry, FilePatterns) {
  // Eight bytes more than the promised size, filled with '#', serve as a guard: the byte just past
  // PREVIEW_FILE_EXTS_SIZE must be unchanged after the call.
  std::vector<char> buffer(PREVIEW_FILE_EXTS_SIZE + 8, '#');
  EXPECT_EQ(dprevGetFileExts(1, buffer.data()), -1);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(dprevGetFileExts(0, buffer.data()), 0);
  const std::string list(buffer.data());
  EXPECT_EQ(list.size(), 456u);
  EXPECT_EQ(list.substr(0, 11), "*.arc;*.asf");
  EXPECT_EQ(list.substr(list.size() - 7), "*.yuv16");
  EXPECT_EQ(buffer[PREVIEW_FILE_EXTS_SIZE], '#');
  // Counting starts at one because semicolons stand only between patterns: 72 of them separate 73
  // patterns. Adding or removing a file type changes this count and the list length above.
  size_t patterns = 1;
  for (char ch : list) patterns += ch == ';';
  EXPECT_EQ(patterns, 73u);
  EXPECT_EQ(dprevGetMaxEngines(), 3);
}

// Quitting first must be harmless. Init does not nest: the second call succeeds without entering
// again, so a single quit undoes both and brings the count back. The count is compared with its
// value before init, not with a fixed number, so earlier users in the process do not matter.
TEST(Registry, QuitWithoutInitAndInitAgain) {
  EXPECT_EQ(dprevQuit(), 0);
  EXPECT_EQ(fCritInit, 0u);
  EXPECT_EQ(fPrevInit, 0u);
  const uint32_t before = qtEnterCount();
  EXPECT_EQ(dprevInit(nullptr), 0);
  EXPECT_EQ(fCritInit, 1u);
  EXPECT_EQ(fPrevInit, 1u);
  EXPECT_EQ(qtEnterCount(), before + 1);
  EXPECT_EQ(dprevInit(nullptr), 0);  // entered once per process
  EXPECT_EQ(qtEnterCount(), before + 1);
  EXPECT_EQ(dprevQuit(), 0);
  EXPECT_EQ(qtEnterCount(), before);
  EXPECT_EQ(fCritInit, 0u);
}

// At this level closing or resetting null succeeds with 0, whereas YMPreview_Close and
// YMPreview_Reset answer -1 for a null handle.
TEST(Registry, NullEnginesAndExportedWords) {
  EXPECT_EQ(dprevClose(nullptr), 0);
  EXPECT_EQ(dprevReset(nullptr), 0);
  EXPECT_EQ(gdwCloseBeforeOpen, 0u);
  EXPECT_EQ(gdwUseOpenGL, 1u);
  EXPECT_EQ(dym_wm_small.width * dym_wm_small.height, 64u * 16u);
  EXPECT_NE(dym_wm_large.coverage, nullptr);
}

}  // namespace
