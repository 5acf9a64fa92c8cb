// The one table of media-file types: number, extensions, descriptions, flag word.
#pragma once

#include <stdint.h>

namespace mediaio {

struct TypeEntry {
  uint32_t type;
  const char* extensions;  // ";"-separated, the first one is the type's own
  const char* demuxers;    // FFmpeg demuxer names that mean this type, ";"-separated
  const char* shortDescription;
  const char* longDescription;
  uint32_t flags;
};

const TypeEntry* findType(uint32_t type);
// The type an extension names (case ignored), or null.
const TypeEntry* typeOfPath(const char* path);
// True for the path of a still-picture type (its extension decides).
bool isStillPath(const char* path);

}  // namespace mediaio
