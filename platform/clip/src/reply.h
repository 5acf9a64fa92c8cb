// Replies of the clip and timecode stores, written into a caller's command record.
#pragma once

#include "clipbin.h"
#include "mediacmd.h"

namespace clipreply {

// The clip id at byte 76 of the record (trailing blanks dropped), within the record.
void readId(const MEDIACMD* cmd, char id[CLIP_ID_LEN + 1]);

// Writes a clip: its id at byte 76 and file name at byte 85 (flag Strings) as far as the
// record holds them, its masks, and the three figures.
void writeClip(MEDIACMD* cmd, const CClip& clip, uint32_t position, uint32_t start, uint32_t end);

// The reply for "no clip": empty id and file name, position, start and end -1.
void writeNone(MEDIACMD* cmd);

}  // namespace clipreply
