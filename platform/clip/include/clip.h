// Clip libraries: clip records, the clip space, the timecode space and edit-list files.
#pragma once

#include "clipbin.h"
#include "clipstore.h"
#include "edlconv.h"
#include "tcstore.h"
