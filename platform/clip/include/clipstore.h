// Clip space: a bin of master clips keyed by clip id, kept in the order they were added.
#pragma once

#include "clipbin.h"
#include "edlconv.h"
#include "mediacmd.h"
#include "ymtypes.h"

// Answers of the find functions and error codes of the adds.
#define CLS_NOT_FOUND 0x80000001u
#define CLS_EXISTS 0x80000002u    // a clip of that id is already in the space
#define CLS_NO_ID 0x80000003u     // the clip has no id
#define CLS_NO_MEMORY 0x80000004u

typedef struct CLSSPACE_* CLSHANDLE;

// Called after a clip was added and before a clip is removed, on the thread that made
// the change. source is the space's handle; clip is the space's own record.
typedef int (*CLSCALLBACK)(void* context, void* source, CMasterClip* clip);

// Opens an empty clip space that belongs to `file` (kept as its default edit list).
// flags and mode are not used. Null on failure.
YM_API CLSHANDLE clsOpen(uint32_t flags, uint32_t mode, const char* file);
YM_API int clsClose(CLSHANDLE space);
YM_API int clsSetDelCallback(CLSHANDLE space, void* context, CLSCALLBACK callback);
YM_API int clsSetAddCallback(CLSHANDLE space, void* context, CLSCALLBACK callback);

// Adds the clip of an edit-list line (its range from the line's timeline pair).
// 0, or a CLS_* code.
YM_API int _clsAddEdlLine(CLSHANDLE space, const EDLLINE* line, uint32_t flags);
// Copies a clip into master: first = 1 the first clip, 0 the one after the clip given
// last (a removal of that clip keeps the walk's place). 0, or CLS_NOT_FOUND at the end.
YM_API int clsGetClip(CLSHANDLE space, CMasterClip* master, int first, uint32_t flags);
// Adds a copy of master. 0, or a CLS_* code (the id is padded to 8 characters first).
YM_API int clsAddClip(CLSHANDLE space, CMasterClip* master);
// Copies the clip of that id into master (may be null): 0, or CLS_NOT_FOUND.
YM_API uint32_t clsFindClip(CLSHANDLE space, uint32_t flags, const char* id, CMasterClip* master);
// Removes the clip whose id master holds. 0, or CLS_NOT_FOUND.
YM_API int clsDelClip(CLSHANDLE space, CMasterClip* master);

// Executes a record on the space and writes the reply into it (never past its size):
//   GetValue 90, 92: the clip after the clip id at byte 76 (the first for an empty id);
//   GetValue 91: the first clip; GetValue 95: the clip of that id. A reply holds the clip
//     id at byte 76, its file name at byte 85 (flag Strings), position = its timeline
//     start, start = in point, end = out point, and its channel masks; 0.
//     At the end of the space, or for an unknown id: an empty id, position, start and
//     end -1; -1.
//   SetValue 95: the clip of that id takes the given in point (start), out point (end),
//     timeline start (position), masks and file name (byte 85, when not empty); 0 or -1.
//   GetValue 65540: position = the millisecond clock of the last change; that value.
//   Blank with AllIDs: removes every clip; Blank or Delete of a clip id: removes it; 0,
//     -1 when there is no such clip.
// Everything else: -1.
YM_API int clsSetMode(CLSHANDLE space, MEDIACMD* cmd);

// Writes the space as an edit list (header may be null). 0 when written.
YM_API int clsWriteEdl(CLSHANDLE space, const char* path, uint32_t flags, EDLLIST* header);
