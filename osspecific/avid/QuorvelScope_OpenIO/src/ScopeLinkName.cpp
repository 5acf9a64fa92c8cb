/*
 * Keeps the segment name in one string behind a mutex; callers get a copy, so a later change
 * cannot alter theirs.
 */
#include "ScopeLinkName.h"

#include <mutex>

#include "scopelink.h"

namespace {

std::mutex gNameMutex;

std::string& Name() {
  static std::string name = scopelink::kAvidName;
  return name;
}

}  // namespace

std::string OpenIOScopeLinkName() {
  std::lock_guard<std::mutex> hold(gNameMutex);
  return Name();
}

void SetOpenIOScopeLinkName(const char* name) {
  std::lock_guard<std::mutex> hold(gNameMutex);
  Name() = name ? name : scopelink::kAvidName;
}
