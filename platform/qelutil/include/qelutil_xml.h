// A command record as an XML document, and names and timecodes read back as numbers.
#pragma once

#include <stdint.h>

#include "mediacmd.h"
#include "ymtypes.h"

#ifdef __cplusplus
class TiXmlDocument;

// Fills doc (expected empty) with the record: declaration "1.0"/"iso-8859-1", root
// "MediaCmd" with a version comment, the command by name and number, the channel, the
// flags in hex, then each field only when the flags mark it present. Positions carry
// their frame count in "Value" and their timecode text in the code of tcType. 0, or -1 for a null
// document or record.
YM_EXPORT int MediaCmdToXML(TiXmlDocument* doc, const MEDIACMD* record, uint32_t tcType);
#endif

// The name of a command (the text form's words), or null for a code without one.
YM_API const char* gsCommandName(uint32_t command);

// Reads a state or command name ("Play", "stop", "GetValue"; case ignored) as its
// command code, or a timecode ("00:00:01:00", read as 30 frames non-drop, the engine's
// default type) as its frame count. 0, or -1 (value untouched) for anything else.
YM_API int gsFromString(const char* text, uint32_t* value);
