// Test interface of the channel engine. Product code never includes it.
#pragma once

#include <stdint.h>

#include "ymtypes.h"

// Back to the state at load: engine not started, channels closed and stopped at frame
// 0, empty bins, edit lists, settings, values and error log.
YM_API void qelTestReset(void);
// Adds a clip to a channel's bin (ids keep their order of addition). 0, or -1.
YM_API int qelTestAddClip(uint32_t channel, const char* id, uint32_t start, uint32_t end, const char* file);
// Appends an edit to a channel's edit list. 0, or -1.
YM_API int qelTestAddEdit(uint32_t channel, int32_t timeline, int32_t sourceIn, int32_t sourceOut,
                          uint32_t video, uint32_t audio, const char* file);
// Sets one setting by its getter's name without "qelGet" ("AudioInput", "VideoTBCHue",
// "VideoGenlock" ...). 0, or -1 for an unknown name or channel.
YM_API int qelTestSetSetting(uint32_t channel, const char* name, int32_t value);
YM_API int qelTestSetPresets(uint32_t channel, uint32_t video, uint32_t audio, uint32_t info);
// Adds an entry to the error log, as the engine does when a command fails.
YM_API void qelTestAddError(int32_t value, const char* message);
// 1 while the engine is started, and whether a channel is open.
YM_API int qelTestIsStarted(void);
YM_API int qelTestIsOpen(uint32_t channel);
// Names a channel (empty: the default name). 0, or -1.
YM_API int qelTestSetChannelName(uint32_t channel, const char* name);
// The text and value of the channel's last record stop. 0, or -1.
YM_API int qelTestGetRecordStop(uint32_t channel, char* text, uint32_t room, int32_t* value);
