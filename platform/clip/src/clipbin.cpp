/*
 * Manages the memory of clip records and the rules by which clip ids are padded, cut and compared.
 * The four texts of a clip are heap copies that are changed through replace and freed by ClearClip
 * or the destructor. Copies take two routes through copyFrom: constructing a CClip from another
 * gives the timeline copy with a clamped range, while assignment and SetClip take the range and
 * all words as they are. The id helpers share idLength, so a padded and an unpadded id count as
 * the same clip.
 */
#include "clipbin.h"

#include <cstdlib>
#include <cstring>

namespace {

// Replaces an owned text with a copy of text (null or empty: no text).
int replace(char*& slot, const char* text) {
  // The copy is made before the old text is freed. A failed strdup therefore leaves the old text
  // in place, and text may point into the slot being replaced.
  char* copy = nullptr;
  if (text && *text) {
    copy = strdup(text);
    if (!copy) return -1;
  }
  std::free(slot);
  slot = copy;
  return 0;
}

// Length of a clip id without its padding, within its first 8 characters.
size_t idLength(const char* s) {
  if (!s) return 0;
  // Blanks inside an id count, trailing ones do not: "AB C    " has length 4, and an id of blanks
  // alone has length 0, like an empty one.
  size_t n = strnlen(s, CLIP_ID_LEN);
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

}  // namespace

CTCRange::~CTCRange() = default;

CClip::CClip() {
  // ClearClip frees the four pointers, so they must be null before its first call.
  pClipName = pFileName = pComment = pReel = nullptr;
  ClearClip();
}

CClip::CClip(const CClip& other) : DCLIP(), CTCRange() {
  pClipName = pFileName = pComment = pReel = nullptr;
  ClearClip();
  copyFrom(other, true);
}

CClip& CClip::operator=(const CClip& other) {
  if (this != &other) copyFrom(other, false);
  return *this;
}

CClip::~CClip() {
  std::free(pClipName);
  std::free(pFileName);
  std::free(pComment);
  std::free(pReel);
}

void CClip::ClearClip() {
  std::free(pClipName);
  std::free(pFileName);
  std::free(pComment);
  std::free(pReel);
  pClipName = pFileName = pComment = pReel = nullptr;
  dwInPoint = dwOutPoint = dwWord3 = dwWord4 = dwWord5 = dwWord6 = 0;
  dwVideoMask = dwAudioMask = dwInfoMask = 0;
  llCreationTime = 0;
  dwStart = dwLength = 0;
  qwWord1 = qwWord3 = qwWord4 = qwWord5 = 0;
  dwChannel = dwWord2 = 0;
}

int CClip::SetClipName(const char* text) { return replace(pClipName, text); }
int CClip::SetName(const char* file) { return replace(pFileName, file); }
int CClip::SetComment(const char* text) { return replace(pComment, text); }
int CClip::SetReel(const char* text) { return replace(pReel, text); }
void CClip::SetCreationTime(long long time) { llCreationTime = time; }

int CClip::SetClip(const DCLIP* data) {
  if (!data) return -1;
  // Taking a clip's own data would hand each setter its own text, so this case ends early.
  if (data == static_cast<const DCLIP*>(this)) return 0;
  dwInPoint = data->dwInPoint;
  dwOutPoint = data->dwOutPoint;
  dwWord3 = data->dwWord3;
  dwWord4 = data->dwWord4;
  dwWord5 = data->dwWord5;
  dwWord6 = data->dwWord6;
  dwVideoMask = data->dwVideoMask;
  dwAudioMask = data->dwAudioMask;
  dwInfoMask = data->dwInfoMask;
  llCreationTime = data->llCreationTime;
  // The results are collected with |= so that all four texts are attempted even when one fails. On
  // -1 the numbers are already taken and a text that failed keeps its old value.
  int r = SetClipName(data->pClipName);
  r |= SetName(data->pFileName);
  r |= SetComment(data->pComment);
  r |= SetReel(data->pReel);
  return r ? -1 : 0;
}

int CClip::SetClip(const CClip* other) {
  if (!other) return -1;
  if (other != this) copyFrom(*other, false);
  return 0;
}

void CClip::copyFrom(const CClip& o, bool timelineCopy) {
  SetClip(static_cast<const DCLIP*>(&o));
  qwWord1 = o.qwWord1;
  dwChannel = o.dwChannel;
  dwWord2 = o.dwWord2;
  if (timelineCopy) {
    qwWord3 = qwWord4 = qwWord5 = 0;
    ClampRange(o.dwStart, o.dwLength, &dwStart, &dwLength);
  } else {
    qwWord3 = o.qwWord3;
    qwWord4 = o.qwWord4;
    qwWord5 = o.qwWord5;
    dwStart = o.dwStart;
    dwLength = o.dwLength;
  }
}

int CClip::GetString(char* buffer, const char* string, size_t size) {
  if (!buffer || size == 0) return -1;
  size_t n = string ? strnlen(string, size - 1) : 0;
  if (n) std::memcpy(buffer, string, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void CClip::ClampRange(uint32_t start, uint32_t length, uint32_t* outStart, uint32_t* outLength) {
  uint32_t s = start < CLIP_TC_MAX ? start : CLIP_TC_MAX;
  uint32_t l = length;
  // The sum is formed in 64 bits so that a huge length cannot wrap and pass the test. For start
  // 10691900 and length 200 the end is 10692100, past the limit, so the length becomes 10692001 -
  // 10691900 = 101.
  if (!(static_cast<uint64_t>(s) + length <= CLIP_TC_MAX || length == CLIP_TC_MAX)) l = CLIP_TC_MAX + 1 - s;
  if (outStart) *outStart = s;
  if (outLength) *outLength = l;
}

CMasterClip::CMasterClip() : DCLIP(), CTCRange(), CClip() {}

// The CClip base starts empty and is filled by SetClip. Passing other to the CClip copy
// constructor would clamp the range and zero the later 64-bit words.
CMasterClip::CMasterClip(const CMasterClip& other) : DCLIP(), CTCRange(), CClip() {
  SetClip(static_cast<const CClip*>(&other));
  std::memcpy(dwChanData, other.dwChanData, sizeof dwChanData);
}

CMasterClip& CMasterClip::operator=(const CMasterClip& other) {
  if (this != &other) {
    SetClip(static_cast<const CClip*>(&other));
    std::memcpy(dwChanData, other.dwChanData, sizeof dwChanData);
  }
  return *this;
}

CMasterClip::~CMasterClip() = default;

void CMasterClip::CMASTERCLIP_ZEROCHANS() { std::memset(dwChanData, 0, sizeof dwChanData); }

char* padClip(char* id, int n) {
  if (!id || n < 0) return id;
  size_t len = strnlen(id, static_cast<size_t>(n));
  for (size_t i = len; i < static_cast<size_t>(n); ++i) id[i] = ' ';
  id[n] = '\0';
  return id;
}

char* termClip(char* text, int n) {
  // Writes only when the text really has a character at index n, so a shorter text in a small
  // buffer is not touched.
  if (text && n >= 0 && strnlen(text, static_cast<size_t>(n) + 1) > static_cast<size_t>(n)) text[n] = '\0';
  return text;
}

int strcmpClip(const char* id, const char* text) {
  // Lengths are compared before characters, so the sign is no alphabetical order: "B" sorts before
  // "AA".
  size_t a = idLength(id), b = idLength(text);
  if (a != b) return a < b ? -1 : 1;
  return a ? std::memcmp(id, text, a) : 0;
}

char* strcpyClip(char* destination, const char* id) {
  if (!destination) return destination;
  size_t n = idLength(id);
  std::memset(destination, 0, CLIP_ID_LEN + 1);
  if (n) std::memcpy(destination, id, n);
  return destination;
}

int IsSpecialClip(const char* name) {
  if (!name || std::strncmp(name, "::", 2) != 0) return 0;
  static const char* const kBuiltIn[] = {"::Test", "::Bars", "::VTR_TC", "::Black", "::Film", "::Edit"};
  for (const char* b : kBuiltIn) {
    // Only 8 characters take part here: "::VTR_TC1" matches "::VTR_TC", but "::Test1" does not
    // match "::Test".
    if (strcmpClip(name, b) == 0) return 1;
  }
  return std::strncmp(name, "::Special", 9) == 0 ? 1 : 0;
}
