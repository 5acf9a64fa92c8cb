// The code tables of the card information message.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct CardSignalFormat {
  uint32_t code;
  std::string name;
  uint32_t height, width, rate, scale;
  const char* frametype;  // "interlaced", "progressive" or "segmented"
};

// Every signal format the message names, in table order.
const std::vector<CardSignalFormat>& CardSignalFormats();
// The format of a code; the fallback row for a code outside the table.
const CardSignalFormat& CardSignalFormatOf(uint32_t code);
// Name of a video connector code; division is the engine's value 744.
const char* CardConnectorName(uint32_t code, int32_t division, bool output);
