/*
 * Keeps one text for the whole process behind a mutex: setting replaces it, getting copies it out,
 * so a reader meets the old text or the new one, not a mixture.
 */
#include <string.h>

#include <mutex>
#include <string>

#include "ymeventlogname.h"

namespace {
std::mutex gNameLock;
std::string& nameText() {
  static std::string name;
  return name;
}
}  // namespace

int ymEventLog_GetName(char* out, uint32_t room) {
  if (!out || room == 0) return -1;
  std::lock_guard<std::mutex> lock(gNameLock);
  const std::string& name = nameText();
  const size_t n = name.size() < room - 1 ? name.size() : room - 1;
  memcpy(out, name.data(), n);
  out[n] = 0;
  // The full length is answered even when the copy was cut, so a result of room or more means
  // truncation.
  return static_cast<int>(name.size());
}

int ymEventLog_SetName(const char* name) {
  std::lock_guard<std::mutex> lock(gNameLock);
  nameText().assign(name ? name : "", name ? strnlen(name, YM_EVENTLOG_NAME_MAX - 1) : 0);
  return 0;
}
