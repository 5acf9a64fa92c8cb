// What the QuorvelScope_OpenIO module exports.
#include "QuorvelScope_OpenIO_testing.h"
#include "ScopeLinkName.h"

#define QS_EXPORT extern "C" __attribute__((visibility("default")))

QS_EXPORT void QuorvelScopeOpenIOSetScopeLinkNameForTesting(const char* name) {
  // Nothing may throw into the caller.
  try {
    SetOpenIOScopeLinkName(name);
  } catch (...) {
  }
}
