// Virtual folders. No folder is configured through this layer yet: nothing maps, and
// every path goes to the document root.
#include "virtualdir.h"

bool gfIsInit = false;

void InitFileDir() {
  gfIsInit = true;
}

void FreeFileDir() {
  gfIsInit = false;
}

bool MapVirtualPath(char*) {
  return false;
}
