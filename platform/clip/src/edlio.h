// Writing of edit lists, shared by the clip and timecode stores.
#pragma once

#include <stddef.h>

#include "edlconv.h"

namespace clipedl {

struct Line {
  const CClip* clip;
  uint32_t track;
};

// Writes a whole list (temporary file, then rename). 0 when written, -1 otherwise.
int writeList(const char* path, const EDLLIST* header, const Line* lines, size_t count);

}  // namespace clipedl
