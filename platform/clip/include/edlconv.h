// Edit-list files: the text files in which clip spaces and timelines are kept.
//
// File format (one record per line, fields as key=value separated by one blank; texts
// percent-encoded; unknown keys are ignored, missing ones read as 0 or empty):
//   #orlivex-edl 1
//   header kind=2 version=1 tctype=2 tctype2=2 fps100=3000 format=0 last=0 rate=48000
//   line in=0 out=250 w3=0 w4=250 w5=0 w6=0 video=1 audio=3 info=0 in2=0 out2=250
//        track=0 created=-1 name=CLIP0001 file=/media/a.mov comment= reel=
// (each "line" record on one line). A file whose first line is not the marker is not
// an edit list.
#pragma once

#include "clipbin.h"
#include "ymtypes.h"

// Kinds of list.
#define EDL_KIND_TIMELINE 1u
#define EDL_KIND_CLIPS 2u

// Track of a line that names none: the line's channel masks choose the tracks.
#define EDL_TRACK_BY_MASKS 0xFFFFFFFFu

// Header of a list.
typedef struct EDLLIST {
  uint64_t qwKind;     // EDL_KIND_*
  uint32_t dwVersion;  // 1
  uint32_t dwTcType;   // timecode type code, twice
  uint32_t dwTcType2;
  uint32_t dwFps100;   // frames per 100 seconds
  uint32_t dwFormat;   // the writer's format word
  uint32_t dwLast;
  uint32_t dwSampleRate;  // audio samples per second (0: not given)
  uint32_t dwReserved;    // 0
} EDLLIST;

// One line: clip data, then the timeline pair (where the clip lies: in2 .. out2) and the
// track it lies on. The texts point into the open list and stay valid until the next
// read or edlClose.
typedef struct EDLLINE {
  DCLIP clip;
  uint32_t dwIn2;
  uint32_t dwOut2;
  uint32_t dwTrack;
} EDLLINE;

#ifdef __cplusplus
static_assert(sizeof(EDLLINE) <= 188, "callers reserve 188 bytes for a line");
static_assert(sizeof(EDLLIST) + sizeof(void*) <= 8536, "callers reserve 8536 bytes for a handle and header");
#endif

typedef struct EDLHANDLE_* EDLHANDLE;

// Prepares a header: zero, version 1. 0, or -1 for null.
YM_API int edlInitEdlListStruct(EDLLIST* header);
// Opens an edit list. create 0: an existing file, read whole (its header goes to
// *header when given); create 1: a new, empty file, made only when no file of that
// name exists (an unreadable file is never overwritten), with *header as its header line
// when given. Null on failure.
YM_API EDLHANDLE edlOpen(const char* path, uint32_t access, int create, EDLLIST* header);
// Appends one line record to the file of a list opened for writing (created, or opened
// with the write access bit 0x40000000); its texts are written as they are. 0, or -1.
YM_API int edlWriteLine(EDLHANDLE list, const EDLLINE* line);
// The next line into *line: 0, or non-zero at the end of the list.
YM_API int edlReadLine(EDLHANDLE list, EDLLINE* line);
YM_API int edlClose(EDLHANDLE list);
