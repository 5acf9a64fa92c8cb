// Test hook of the QuorvelVantry plug-in: lets a test run its own segment name so it never
// touches the real scope link. Only the plug-in's test build exports it.
#pragma once

extern "C" {
// Name (without "/") of the segment that devices built after this call create; null
// restores the standard Assimilate name.
void QuorvelVantrySetScopeLinkNameForTesting(const char* name);
typedef void (*PFN_QuorvelVantrySetScopeLinkNameForTesting)(const char* name);
}
#define QUORVELVANTRY_TESTING_HOOK_NAME "QuorvelVantrySetScopeLinkNameForTesting"
