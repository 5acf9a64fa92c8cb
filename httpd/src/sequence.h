// Numbered image sequences: a run of still frames (shot_0001.dpx ...) listed as one
// entry (shot_[0001-0100].dpx) and handed on in base form (shot_*.dpx).
#pragma once

#include <stdint.h>

#include <string>

// Folder (with its closing separator, either kind), name and extension (with its dot; a
// leading dot belongs to the name) of a path.
struct PathParts {
  std::string folder, name, ext;
};
PathParts SplitPathParts(const std::string& path);

// The file's type flag word from the media-file layer; 0xFFFFFFFF when the file is
// missing or of unknown type.
uint32_t mfGetFlags(const char* path);
// 1 when the file is one frame of a numbered sequence: an existing still picture whose
// name ends in a number (picon files never are).
int IsDiscrete(const char* path);
// A frame name becomes its base form (prefix, "*", extension) in place; 0.
int MakeDiscreteBase(char* path);
// A frame name becomes a one-frame entry name, in place (path holds 4096 bytes; a
// result that would not fit leaves it as it was); answers the frame number.
uint32_t MakeDiscreteName(char* path);
// An entry name becomes its first frame (useLast 0) or last frame, in place: 1; 0 when
// the name is no entry name.
int CheckDiscrete(char* name, int useLast);
// The entry name's last (Inc) or first (Dec) number text becomes digits; 1.
int IncDiscreteFileCount(char* name, int number, const char* digits);
int DecDiscreteFileCount(char* name, int number, const char* digits);
