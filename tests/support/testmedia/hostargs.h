// Command-line values of the host stand-in programs.
#pragma once

#include <cstdlib>

namespace testmedia {

// A whole decimal number from lo to hi; false (out untouched) for anything else.
inline bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace testmedia
