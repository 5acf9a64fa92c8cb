/*
 * Serves error log requests that arrive in a command record: cmdalt selects the value and set
 * tells a write from a read. The mode can only be set, the times can only be read, and an entry
 * allows both; other combinations answer -1.
 */
#include "errlogvalue.h"

#include "syshelp.h"

long ErrLogValue(MEDIACMD* rec, int set) {
  if (!rec) return -1;
  char text[1024];
  switch (rec->cmdalt) {
    case ERRLOG_VALUE_MODE:
      if (!set) return -1;
      mediaCmdGetString(rec, MEDIACMD_HEADER_SIZE, text, sizeof(text));
      return ErrLogSetMode(rec->position, text);
    case ERRLOG_VALUE_START_MS:
      return set ? -1 : long(ErrLogGetStartMs());
    case ERRLOG_VALUE_CURRENT_MS:
      return set ? -1 : long(ErrLogGetCurrentMs());
    case ERRLOG_VALUE_LAST_CHANGE:
      return set ? -1 : long(ErrLogGetLastChange());
    case ERRLOG_VALUE_ENTRY: {
      if (set) {
        mediaCmdGetString(rec, MEDIACMD_HEADER_SIZE, text, sizeof(text));
        return ErrLogPut(rec->position, text);
      }
      // The text stays inside the record's own size.
      const uint32_t room = mediaCmdDataSize(rec) < sizeof(rec->data) ? mediaCmdDataSize(rec) : sizeof(rec->data);
      // A positive speed is the text size asked for, limited to the room: 100 of 400 gives 100,
      // while 0 or 900 gives 400.
      const uint32_t asked = rec->speed > 0 ? uint32_t(rec->speed) : room;
      // The record is request and answer at once: position goes in by value, and position and
      // cmdalt are also passed as outputs, so a caller sets both again before reusing the record.
      return ErrLogGet(rec->position, asked < room ? asked : room, &rec->position, &rec->cmdalt, &rec->videoMask,
                       &rec->audioMask, &rec->infoMask, &rec->start, reinterpret_cast<char*>(rec->data));
    }
    default:
      return -1;
  }
}
