// Timecode space: timelines of clips on tracks (0 to 3 video, 32 to 35 audio, or any
// other track number a channel uses), each track kept in timeline order without
// overlaps.
#pragma once

#include "clipbin.h"
#include "edlconv.h"
#include "mediacmd.h"
#include "ymtypes.h"

#define TCS_NOT_FOUND 0x80000001u
#define TCS_NO_MEMORY 0x80000004u

// Audio tracks are 32 + the audio channel.
#define TCS_AUDIO_TRACK 32u

typedef struct TCSSPACE_* TCSHANDLE;

// Called after a clip was placed (the clip may be changed in place and is kept so) and
// before a clip is removed. source is the space's handle; clip is the space's record.
typedef int (*TCSCALLBACK)(void* context, void* source, CClip* clip);

// Opens an empty timecode space that belongs to `file`. Null on failure.
YM_API TCSHANDLE tcsOpen(uint32_t flags, uint32_t mode, const char* file);
YM_API int tcsClose(TCSHANDLE space);
YM_API int tcsSetDelCallback(TCSHANDLE space, void* context, TCSCALLBACK callback);
YM_API int tcsSetAddCallback(TCSHANDLE space, void* context, TCSCALLBACK callback);

// Places the clip of an edit-list line: on the line's track, or, when it names none, on
// track t for each video bit t and on track 32 + t for each audio bit t (bits 0 to 31),
// each copy with the masks of its track only. Its range is the line's timeline pair.
// 0, or the first failure.
YM_API int _tcsAddEdlLine(TCSHANDLE space, const EDLLINE* line, uint32_t flags);
// Places a copy of clip (range clamped to the space) on a track, over whatever lay
// there in its range (that part is blanked first). The copy's channel word becomes the
// track. 0 when placed.
YM_API int tcsAddClip(TCSHANDLE space, CClip* clip, uint32_t track);
// Track walk: *clip = the track's clip number n (the space's own record, which the
// caller may change in place); answers n + 1, or TCS_NOT_FOUND after the last clip.
// flags are not used.
YM_API uint32_t tcsFindClip(TCSHANDLE space, uint32_t flags, uint32_t n, CClip** clip, uint32_t track);

// Executes a record on the space and writes the reply into it (never past its size).
// Tracks of a record: t for each video mask bit t, 32 + t for each audio mask bit t; a
// mask of -1 (not given) means every track of that kind. Range: start (when start
// absolute is set, else 0) up to end (when end absolute is set, else the end of the
// space), end not included.
//   Blank: clears the range on the record's tracks (clips cut, split or removed); 0.
//   Delete with a clip id (flag Strings): removes the clips of that id from the record's
//     tracks; 0, or -1 when there was none. Without an id: as Blank.
//   GetValue 93: the clip under the record's position on the first of its tracks: clip
//     id, file name, masks; position = the source frame at that place, start and end =
//     the clip's timeline range; 0, or -1 (record unchanged) when nothing lies there.
//   GetValue 94: the first clip of the id at byte 76 on the record's tracks: position =
//     its timeline start, start = in point, end = out point; 0 or -1.
//   GetValue 65540: position = the millisecond clock of the last change; that value.
// Everything else: -1.
YM_API int tcsSetMode(TCSHANDLE space, MEDIACMD* cmd);

// Writes every track as an edit list (header may be null). 0 when written.
YM_API int tcsWriteEdl(TCSHANDLE space, const char* path, uint32_t flags, EDLLIST* header);
