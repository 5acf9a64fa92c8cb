// The value commands of the meter panel start as a copy of the default record.
#pragma once

#include <cstdint>

#include "hwcmd.h"

namespace orlivex::meters {

inline MEDIACMD valueRecord(uint32_t command, uint32_t flags, uint32_t valueId) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = command;
  r.flags = flags;
  r.cmdalt = valueId;
  return r;
}

}  // namespace orlivex::meters
