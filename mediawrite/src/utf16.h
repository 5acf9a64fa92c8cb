// UTF-8 <-> UTF-16 for the channel names of the index file. Malformed input becomes
// U+FFFD; nothing is ever written past the given room.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace ymmw {

// Converts text into out (room units). Stops before a pair that does not fit. Answers
// the units written; out is terminated when room is left after them.
inline size_t utf8ToUtf16(const char* text, uint16_t* out, size_t room) {
  size_t n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*s) {
    uint32_t cp = 0xFFFD;
    int len = 1;
    if (s[0] < 0x80) {
      cp = s[0];
    } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
      cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
      len = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
      cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((s[0] & 0xF8) == 0xF0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80 &&
               (s[3] & 0xC0) == 0x80) {
      cp = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    s += len;
    if (cp >= 0x10000) {
      if (n + 2 > room) break;
      cp -= 0x10000;
      out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 > room) break;
      out[n++] = static_cast<uint16_t>(cp);
    }
  }
  if (n < room) out[n] = 0;
  return n;
}

// Reads at most `units` units of text (up to its first zero unit) as UTF-8.
inline std::string utf16ToUtf8(const uint16_t* text, size_t units) {
  std::string out;
  for (size_t i = 0; i < units && text[i]; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace ymmw
