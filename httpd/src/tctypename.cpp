#include "tctypename.h"

const char* TcTypeName(uint32_t type) {
  switch (type) {
    case 0:
      return "";
    case 1:
      return "film";
    case 2:
      return "non-drop-frame";
    case 4:
      return "drop-frame";
    case 8:
      return "pal";
    case 16:
      return "50";
    case 32:
      return "59.94";
    case 64:
      return "60";
    case 128:
      return "film-drop";
    case 132:
      return "23.98";
    case 255:
      return "frames";
    default:
      return nullptr;
  }
}
