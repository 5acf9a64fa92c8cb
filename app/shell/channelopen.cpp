/*
 * Turns a board number into the flags and name for avOpen, and closes the resulting handle with a
 * limited number of attempts.
 */
#include "channelopen.h"

#include "sysutil.h"

namespace orlivex::channel {

OpenTarget openTargetFor(uint32_t board) {
  static const char* const kBackEnds[] = {"HwBoard", "AdobeTransmitter", "AvidHwSdk", "OpenFX", "Assimilate"};
  // Boards 13 to 17 map to entries 0 to 4, so the range and the list must change together.
  if (board >= 13 && board <= 17)
    return {0x1700u, std::string("{F931CF52-0076-43c1-9359-DAB751AE0DD1}") + kBackEnds[board - 13]};
  return {0x700u, std::string()};
}

HWBHANDLE openForBoard(uint32_t board) {
  const OpenTarget target = openTargetFor(board);
  return avOpen(g_dwVidChan, g_dwAudChan, target.flags, target.name.empty() ? nullptr : target.name.c_str(), nullptr,
                nullptr, nullptr);
}

int closeBounded(HWBHANDLE* handle, CloseFn closeFn, int tries, uint32_t sleepMs) {
  int calls = 0;
  // With the defaults, a handle that closeFn never clears costs five calls and about 50 ms.
  while (*handle && calls < tries) {
    closeFn(handle);
    ++calls;
    ymOSSleep(sleepMs);
  }
  *handle = nullptr;
  return calls;
}

bool replaces731(uint32_t answer) {
  switch (answer) {
    case 1: case 2: case 4: case 8: case 16: case 64: case 128: case 256: case 512: case 1024:
    case 2048: case 4096: case 32768: case 65536: case 131072:
      return true;
    default:
      return false;
  }
}

}  // namespace orlivex::channel
