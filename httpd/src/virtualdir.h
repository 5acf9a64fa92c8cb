// Virtual folders: alias names under which real folders are served, built from the
// configuration store by the router object and mapped by the file server and the
// folder messages.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "qelhttpd.h"

// One virtual root: the alias a client sees ("/Media", "\RecordDrive") and the real
// folder as configured (ending in a separator).
struct VirtualRoot {
  std::string alias;
  std::string real;
};

// The roots in mapping order: the record drive first, then the configured folders.
extern std::vector<VirtualRoot> gaVirtualRoot;
// Whether the record drive is a root, and whether the top level lists it.
QELHTTPD_API uint32_t gdwUseRecordDir;
QELHTTPD_API uint32_t gdwAddRecordDir;
extern bool gfIsInit;

// Builds the root list once (gfIsInit marks it built); 1.
int InitFileDir();
// Empties the lists and allows a new build; 1.
int FreeFileDir();

// Every occurrence of pattern becomes the one character ch (with ch 0 only the first
// occurrence is replaced, which ends the text there); 0.
int TranslateChar(char* text, const char* pattern, char ch);
// The URL form of a file-server path turned into a folder path; 0.
int QELXMLTranslateURL(char* path);
// Maps a virtual path (a 4096-byte buffer, a second string may follow its zero) to its
// confined real path with "/" separators. 1 when a root matched and the result stays
// inside it, 0 otherwise (the path is then left as it was).
int QELXMLGetRealDirectory(char* path);
// The reverse mapping: a real path becomes alias/rest, or its bare file name; 0.
int QELXMLGetAliasDirectory(char* path);

// Joins a root's real folder and a virtual rest into a file-system path ("/" only) that
// stays inside the root: both separators split, "." and ".." resolved, control bytes
// refused, and the resolved path of what exists must lie under the resolved root.
// Answers false (out untouched) when the rest escapes or the result does not fit room.
bool ConfineToRoot(const char* realFolder, const char* rest, char* out, size_t room);

// One entry of a listed folder: its virtual path (the listed virtual folder and the
// entry's name) and its real path. A sequence entry also keeps the frame it was made
// from and its first and last frame numbers with their texts.
struct FileListEntry {
  std::string virtualPath;
  std::string realPath;
  bool sequence = false;
  std::string framePath;
  std::string stem;  // frame prefix before the number range
  std::string ext;
  uint32_t first = 0, last = 0;
  std::string firstText, lastText;
};

// The one folder listed last, kept between requests: its decoded virtual and real
// folders, its entries in listing order and the entry sent last (-1: none).
struct FileList {
  std::string virtualFolder;
  std::string realFolder;
  std::vector<FileListEntry> entries;
  long cursor = -1;
};

extern FileList atvxFileLists;

// Empties a listing and clears its folders and cursor: 1, or 0 for a null list.
int FreeFileList(FileList* list);
// Reads realFolder into list under virtualFolder (a "/" is appended to the caller's
// text when missing; it must have room for it): a ".." entry, then every entry whose
// name does not begin with ".", numbered frames grouped into one sequence entry per
// run, ordered by virtual path without regard to letter case.
// 1, or 0 (list empty) when the folder cannot be read.
int FillDirectory(FileList* list, char* realFolder, char* virtualFolder);

// Cuts path at its last backslash, looking from its second-to-last character back,
// levels times (a\b\c and a\b\ both give a\b, then a).
void parentpath(char* path, int levels);
// The decimal text of a 32-bit value.
std::string itos(long value);
// Every "%" becomes a blank and the two characters after it are dropped.
void RemoveIllegal(char* name);

class CHttpRequest;
// Answers the next entry of the virtual folder the query names, after the previous
// entry it may name, as a FileDir document (body from YMAlloc). 1.
int QELXMLNextDirEntry(char*& body, unsigned int& length, CHttpRequest* request);
// Makes the folder the query names when it maps into a root; answers its locator and
// path as an end-of-list entry. 1.
int QELXMLMakeDir(char*& body, unsigned int& length, CHttpRequest* request);
// Describes the file the query names ("&all" asks for the extended set); a name that
// maps to no existing file answers the "END OF LIST" entry. 1.
int QELXMLFileInfo(char*& body, unsigned int& length, CHttpRequest* request);
