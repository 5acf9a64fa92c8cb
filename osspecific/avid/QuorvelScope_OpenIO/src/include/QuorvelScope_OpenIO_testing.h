// Test hook of the QuorvelScope_OpenIO plug-in: lets a test run its own segment name so it
// never touches the real scope link. Only the plug-in's test build exports it.
#pragma once

extern "C" {
// Name (without "/") of the segment that cards initialised after this call create; null
// restores the fixed Open I/O name.
void QuorvelScopeOpenIOSetScopeLinkNameForTesting(const char* name);
typedef void (*PFN_QuorvelScopeOpenIOSetScopeLinkNameForTesting)(const char* name);
}
#define QUORVELSCOPE_OPENIO_TESTING_HOOK_NAME "QuorvelScopeOpenIOSetScopeLinkNameForTesting"
