// Helpers of the codec layer over the media layer's descriptions.
#pragma once

#include "mediainfo.h"

// True when the description is the 32-bit RGB the program draws directly.
static inline int vidIsOurRGB(const QELVIDEO* video) {
  if (!video) return 0;
  const uint32_t fcc = video->bmi.biCompression;
  return (fcc == 0 || fcc == 3) && video->bmi.biBitCount == 32;
}
