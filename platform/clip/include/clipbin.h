// Clip records and clip-id helpers.
//
// A clip carries its clip data (DCLIP: in and out points, four further words, the
// channel masks, four texts it owns and a creation time), words of its own and a
// timecode range (CTCRange). Clip ids are texts of at most 8 characters; stored ids
// are padded with blanks to 8 (padClip) and compared without the padding (strcmpClip).
#pragma once

#include <stddef.h>
#include "ymtypes.h"

#define CLIP_ID_LEN 8u
// The end of every timecode space (99 hours at 30 frames per second).
#define CLIP_TC_MAX 10692000u

// Clip data. The texts belong to whoever fills the record: a CClip owns its own, an
// edit-list line points into its list.
struct DCLIP {
  uint32_t dwInPoint;
  uint32_t dwOutPoint;
  uint32_t dwWord3;
  uint32_t dwWord4;  // the clip's duration, out - in, where the channel sets it
  uint32_t dwWord5;
  uint32_t dwWord6;
  uint32_t dwVideoMask;
  uint32_t dwAudioMask;
  uint32_t dwInfoMask;
  char* pClipName;  // the clip id
  char* pFileName;  // the media file
  char* pComment;
  char* pReel;
  int64_t llCreationTime;
};

// Where a clip lies on a timeline.
class YM_EXPORT CTCRange {
 public:
  CTCRange() = default;
  virtual ~CTCRange();
  uint32_t dwStart = 0;
  uint32_t dwLength = 0;
};

class YM_EXPORT CClip : public virtual DCLIP, public virtual CTCRange {
 public:
  CClip();
  // The copy a timeline makes: data, texts, creation time, the first 64-bit word and the
  // two 32-bit words; the further 64-bit words start at zero; the range clamped to the
  // end of the timecode space (ClampRange).
  CClip(const CClip& other);
  CClip& operator=(const CClip& other);  // as SetClip(&other)
  virtual ~CClip();

  // Empties the clip: all words zero, no texts, no range.
  void ClearClip();
  // Replace one owned text; a null text empties it. 0, or -1 without memory.
  int SetClipName(const char* text);
  int SetName(const char* file);
  int SetComment(const char* text);
  int SetReel(const char* text);
  void SetCreationTime(long long time);
  // Takes the clip data of an edit-list line (texts duplicated).
  int SetClip(const DCLIP* data);
  // Takes everything of another clip, its range unclamped.
  int SetClip(const CClip* other);
  // Copies `string` (one of the clip's texts; null reads as empty) into buffer of
  // `size` bytes, cut and terminated. Answers the length copied, -1 for no buffer.
  static int GetString(char* buffer, const char* string, size_t size);

  // The range a timeline gives a clip: start at most CLIP_TC_MAX; the length kept when it
  // ends within the space or is exactly CLIP_TC_MAX, else cut to CLIP_TC_MAX + 1 - start.
  static void ClampRange(uint32_t start, uint32_t length, uint32_t* outStart, uint32_t* outLength);

  uint64_t qwWord1 = 0;
  uint32_t dwChannel = 0;  // channel or track word
  uint32_t dwWord2 = 0;
  uint64_t qwWord3 = 0;
  uint64_t qwWord4 = 0;
  uint64_t qwWord5 = 0;

 private:
  void copyFrom(const CClip& other, bool timelineCopy);
};

#define CLIP_CHANNELS 16u

class YM_EXPORT CMasterClip : public virtual CClip {
 public:
  CMasterClip();
  CMasterClip(const CMasterClip& other);
  CMasterClip& operator=(const CMasterClip& other);
  virtual ~CMasterClip();
  // Clears the per-channel data.
  void CMASTERCLIP_ZEROCHANS();

  uint32_t dwChanData[CLIP_CHANNELS] = {};
};

// Pads id in place with blanks to n characters (id must hold n + 1 bytes); a longer id
// is cut to n. Answers id.
YM_API char* padClip(char* id, int n);
// Cuts text to at most n characters. Answers text.
YM_API char* termClip(char* text, int n);
// 0 when both name the same clip: equal in their first 8 characters, trailing blanks
// ignored (null reads as empty); otherwise non-zero.
YM_API int strcmpClip(const char* id, const char* text);
// Copies a clip id (at most 8 characters, trailing blanks dropped) into destination and
// zero-fills it to 9 bytes. Answers destination.
YM_API char* strcpyClip(char* destination, const char* id);
// Non-zero for the built-in clip names: "::Test", "::Bars", "::VTR_TC", "::Black",
// "::Film", "::Edit" and names beginning "::Special".
YM_API int IsSpecialClip(const char* name);
