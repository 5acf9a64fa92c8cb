// Which back-end the main window opens for an input board, and the bounded close of
// the channel at shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "channelstate.h"
#include "hwboard.h"

namespace orlivex::channel {

struct OpenTarget {
  uint32_t flags;    // 0x1700 for a named scope-link back-end, 0x700 for the local hardware
  std::string name;  // empty: no name (null)
};

// Boards 13 to 17 open their named scope-link back-end; every other board (the network
// source 18 included, which the scope view opens) the local hardware.
OpenTarget openTargetFor(uint32_t board);

// Opens the channel for the board with avOpen (the board is selected beforehand with
// avSetActiveBoard); null on failure.
HWBHANDLE openForBoard(uint32_t board);

using CloseFn = int (*)(HWBHANDLE* handle);

// Closes *handle with at most `tries` calls of closeFn, sleeping sleepMs after each,
// while it is not null; clears it afterwards whatever the outcome. Answers the number
// of calls made.
int closeBounded(HWBHANDLE* handle, CloseFn closeFn, int tries = 5, uint32_t sleepMs = 10);

// Whether value id 731's answer is one that the main window replaces with 8192.
bool replaces731(uint32_t answer);

}  // namespace orlivex::channel
