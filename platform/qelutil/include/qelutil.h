// Engine utilities: channel lookup, command-record initialisation and copy, and the
// signal-format table (qelutil_signal.h) and the transport counter (qelutil_transtc.h).
#pragma once

#include "mediacmd.h"
#include "qelutil_signal.h"
#include "qelutil_transtc.h"
#include "qelutil_xml.h"
#include "ymtypes.h"

// Takes the lowest channel out of *mask (clears its bit) and answers its number, or -1
// when no channel is left (or mask is null). reserved must be 0.
YM_API int findChannel(uint32_t* mask, uint32_t reserved);

// The number of channels (set bits) in a mask.
YM_API uint32_t totalChannels(uint32_t mask);

// Makes the default record: all zero, magic, size 4188, channel -1, command Pause, flags
// 0, speed not given, the three masks -1, cmdalt 0, position, start and end -1.
YM_API void initMediaCmd(MEDIACMD* cmd);

// Releases what an engine information record refers to. Records of this layer refer to
// nothing, so this answers 0 and leaves the record as it is; -1 for a null record.
YM_API int qelInfoDelete(void* info);

#ifdef __cplusplus
// Merging of executed commands into a channel's current-state record.
class YM_EXPORT CMediaCmd {
 public:
  virtual ~CMediaCmd();
  // Merges src into dst (the current state): magic, standard size, channel and command
  // of src; flags or-ed, where the one-shot bits that src lacks are cleared unless keep
  // has them; masks, speed, cmdalt, position, start and end by src's flags; the clip id
  // and strings from byte 76 when src names them. Answers dst's merged flags.
  uint32_t copyMediaCmd(MEDIACMD* dst, const MEDIACMD* src, uint32_t keep);
};
#endif
