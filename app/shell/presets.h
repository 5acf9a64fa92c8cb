// Scope presets: INI files holding a copy of the whole settings store and, when asked
// for, the channel's system configuration.
#pragma once

#include <cstdint>

class QSettings;

// Writes every key of `from` into `to`; keys only `to` holds stay.
void copySettings(QSettings& to, QSettings& from);

namespace orlivex::presets {

struct SystemValue {
  const char* key;  // under "System Config" of a preset file
  uint32_t valueId;
};
// In the order they are read and applied.
extern const SystemValue kSystemConfig[14];

// A preset path, or a fixed preset folder's path, must fit this many bytes with its zero.
constexpr int kPathRoom = 4096;

}  // namespace orlivex::presets
