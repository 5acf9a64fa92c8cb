// Names of the time-code types in the replies' TcType attributes.
#pragma once

#include <stdint.h>

// The name of a time-code type (0 has the empty name), or null for a value the table
// does not name: the edit-list replies write "frames" then, file information nothing.
const char* TcTypeName(uint32_t type);
