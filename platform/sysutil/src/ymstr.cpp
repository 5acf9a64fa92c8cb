/*
 * Converts between wchar_t strings and UTF-8, in both directions into buffers the caller supplies.
 * Each direction walks its input one character at a time through encode or decode, which turn
 * anything that is no valid code point into U+FFFD instead of failing. The output ends in a zero
 * and stops at the last whole character that fits. The answer counts the units written without
 * that zero, or is -1 when there is no output buffer or no room.
 */
#include "ymstr.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool validCodePoint(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Bytes of c in UTF-8 into buf; answers their count.
int encode(uint32_t c, char* buf) {
  if (!validCodePoint(c)) c = kReplacement;
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = static_cast<char>(0xF0 | (c >> 18));
  buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buf[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Decodes one character at p; answers the bytes it took (at least 1).
int decode(const unsigned char* p, uint32_t* c) {
  const unsigned char b = p[0];
  int n;
  // min is the smallest code point that needs n bytes. C0 80 decodes to 0, which is below 0x80, so
  // it becomes U+FFFD and not a zero inside the text.
  uint32_t v, min;
  if (b < 0x80) {
    *c = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, v = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, v = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, v = b & 0x07, min = 0x10000;
  } else {
    *c = kReplacement;
    return 1;
  }
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {  // also stops at the terminator
      *c = kReplacement;
      // The byte that broke the sequence is not consumed: E2 41 gives U+FFFD and then 'A'.
      return i;
    }
    v = (v << 6) | (p[i] & 0x3F);
  }
  *c = (v < min || !validCodePoint(v)) ? kReplacement : v;
  return n;
}

}  // namespace

int ymStr_wchar_to_UTF8(char* out, const wchar_t* in, uint32_t maxChars, uint32_t room) {
  if (!out || room == 0) return -1;
  uint32_t used = 0;
  if (in) {
    for (uint32_t i = 0; i < maxChars && in[i] != 0; ++i) {
      char buf[4];
      const int n = encode(static_cast<uint32_t>(in[i]), buf);
      // The extra 1 keeps a place for the final zero. Testing before any byte is copied keeps
      // characters whole: with room 3, a three-byte character leaves the output empty.
      if (used + n + 1 > room) break;
      for (int k = 0; k < n; ++k) out[used++] = buf[k];
    }
  }
  out[used] = 0;
  return static_cast<int>(used);
}

int ymStr_UTF8_to_wchar(wchar_t* out, const char* in, uint32_t room) {
  if (!out || room == 0) return -1;
  uint32_t used = 0;
  if (in) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    while (*p && used + 1 < room) {
      uint32_t c;
      p += decode(p, &c);
      out[used++] = static_cast<wchar_t>(c);
    }
  }
  out[used] = 0;
  return static_cast<int>(used);
}
