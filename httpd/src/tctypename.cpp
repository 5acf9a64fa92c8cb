/*
 * Two lookups without shared state: one turns an exact type value into its reply name, the other
 * reduces a type word to a code fit for text conversion.
 */
#include "tctypename.h"

#include "timecode.h"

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
      // Differs from the empty name of type 0, so callers must test for null before using the
      // text.
      return nullptr;
  }
}

uint32_t TcTextCode(uint32_t typeWord) {
  // Bits outside the code are dropped before the comparison.
  const uint32_t code = typeWord & TC_CODE_MASK;
  switch (code) {
    case TC_CODE_FILM: case TC_CODE_NTSC_NDF: case TC_CODE_NTSC_DF: case TC_CODE_PAL: case TC_CODE_PAL_720P:
    case TC_CODE_5994_720P: case TC_CODE_5997_720P: case TC_CODE_60_720P: case TC_CODE_HUNDREDTHS:
    case TC_CODE_FILM_ALT: case TC_CODE_2398_DF:
      return code;
    default:
      return TC_CODE_NTSC_NDF;
  }
}
