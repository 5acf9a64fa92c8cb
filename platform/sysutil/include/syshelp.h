// Helpers of the utility layer: configuration keys, texts, file backups, folders and
// drives, disk space, system load and the in-memory error log.
//
// This platform has no drive letters: paths begin with "/". The drive helpers answer
// accordingly (no record drive letters; the root "/" as the last physical drive).
#pragma once

#include "ymtypes.h"

// Appends the channel number in decimal to the key prefix held in key (room bytes,
// 0 meaning 4096). 0, or -1 when it does not fit (key unchanged).
YM_API int RegBuildKey(char* key, int channel, uint32_t room);

// Cuts trailing blanks (spaces, tabs) of text within its first `length` bytes and
// terminates it there when it was cut. Answers the length that is left.
YM_API uint32_t strStripEnd(char* text, uint32_t length);

// Audio companions of a video file. base (4096 bytes) receives the video path without
// its extension. Answers 1 and/or 2 when base + ".A1"/".A2" + extension exist, else 4
// for base + ".AA" + extension, else 8 for base + extension, else 0. The extension is
// matched as given, in lower case, upper case and with a capital first letter.
YM_API uint32_t FindAudioForVideo(const char* videoPath, const char* extension, char* base);

// Backups of a file are "<path>.<n>.bak", n from 0 (newest). MakeFileBackups copies the
// file to backup 0 after moving backup n to n + 1 (the last of `count` is dropped);
// 0 when done or nothing to back up, -1 when the copy fails.
YM_API int MakeFileBackups(const char* path, uint32_t count, uint32_t flags);
// 0 when backup n of path exists; path (room bytes) then names it. -1 otherwise.
YM_API int GetFileBackups(char* path, uint32_t room, uint32_t n);

// Sets bit n of *drives for each drive letter 'C' + n that can hold recordings: none on
// this platform. 0, or -1 for a null pointer.
YM_API int FindRecordDrives(uint32_t* drives);
// At a drive path ("X:...") removes the drive, leaving a path from the root; otherwise
// writes '/' (the root, the only physical drive) at p. 0, or -1 for a null pointer.
YM_API int FindLastPhysicalDrive(char* p);
// Creates every missing folder of path: everything up to its last "/" (a path ending in
// "/" is all folders). 0 when that folder exists afterwards, -1 otherwise.
YM_API int MakeDirStructure(const char* path);

// The trailing frame number of a file name: base receives the name without folder,
// extension and trailing digits (at most strlen(path) + 1 bytes), *width the count of
// those digits (0 when none). Answers the number (0 when none).
YM_API uint32_t GetBaseName(const char* path, char* base, uint32_t* width);

// Free (for this user) and total bytes of the file system that holds path; 0 when the
// path cannot be asked.
YM_API uint64_t qelGetDiskFreeSpace(const char* path);
YM_API uint64_t qelGetDiskTotalSpace(const char* path);

// Processor load of the whole system in percent since the previous call.
YM_API uint32_t GetCpuUsage(void);
// Physical memory in bytes: total, in use, available. 0, or -1 when unknown (outs 0).
YM_API int GetMemoryUsage(uint64_t* total, uint64_t* used, uint64_t* available);

// In-memory error log of the engine: the last 256 entries, each text cut to 1023 bytes.
// ErrLogSetMode keeps the mode and, for a non-empty name, names the log file
// (ErrLogSetFileName). 0.
YM_API int ErrLogSetMode(uint32_t mode, const char* name);
// Adds an entry. 0, or -1 for a null text.
YM_API int ErrLogPut(uint32_t level, const char* text);
// Entry number `index` (0 = oldest kept): level, time (ms), its sequence number since
// the start, the number of entries kept, its text length and the log's start time go to
// the outs that are given; its text to text (room bytes, terminated). 0, or -1 when
// there is no such entry.
YM_API int ErrLogGet(uint32_t index, uint32_t room, uint32_t* level, uint32_t* timeMs, uint32_t* sequence,
                     uint32_t* count, uint32_t* length, uint32_t* startMs, char* text);
// Millisecond clock values: when the log started, now, and the last ErrLogPut.
YM_API uint32_t ErrLogGetStartMs(void);
YM_API uint32_t ErrLogGetCurrentMs(void);
YM_API uint32_t ErrLogGetLastChange(void);
