// Names of the time-code types in the replies' TcType attributes.
#pragma once

#include <stdint.h>

// The name of a time-code type (0 has the empty name), or null for a value the table
// does not name: the edit-list replies write "frames" then, file information nothing.
const char* TcTypeName(uint32_t type);

// The code of a channel's timecode type word for reading and writing timecode texts:
// a word whose code has no text form (a channel that did not answer gives -1) reads as
// 30 frames non-drop, the engine's own default.
uint32_t TcTextCode(uint32_t typeWord);
