// The graticule over a scope tile.
#include "glvideo.h"

// Tiles keep no graticule picture yet: a scope shows its trace alone.
void GLVideo::updateGraticule() {
  clearGraticule();
}
