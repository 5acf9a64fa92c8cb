// Helpers shared by the space loaders, the edit commands and the clip files.
#pragma once

#include <stddef.h>

namespace qelspaces {

// Clips whose file name begins so name no file and are kept all the same.
constexpr char kSpecialPrefix[] = "::Special";
constexpr size_t kSpecialPrefixLen = sizeof kSpecialPrefix - 1;

// A non-empty path that names an existing file or folder.
bool fileExists(const char* path);
bool isSpecialFile(const char* name);

}  // namespace qelspaces
