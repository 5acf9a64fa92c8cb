// OS layer: threads, locks, files, folders, libraries, processes, clocks and serial
// ports behind one small set of calls with Windows-like words.
//
// Results: calls named after their Windows counterpart (ReadFile, CloseThread, ...)
// answer non-zero on success and 0 on failure; the others answer 0 on success and -1 on
// failure unless stated. After a failure ymOSGetLastError tells why (YM_ERROR_* codes).
// Texts are UTF-8; the only path separator is "/".
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include "ymtypes.h"

#ifdef __cplusplus
#define YM_DEFAULT(value) = value
#else
#define YM_DEFAULT(value)
#endif

// Room of every path buffer that is filled without a size.
#define YM_MAX_PATH 4096

// ---------------------------------------------------------------------------------------
// Threads

typedef uint32_t (*YMTHREADPROC)(void* arg);

// Exit code answered while a thread still runs.
#define YM_THREAD_STILL_RUNNING 1u

// Starts entry(arg) on a new thread named name (cut to 15 characters). security is not
// used; stackSize 0 takes the default; flags must be 0. *threadId (may be null) receives
// a process-unique non-zero id. Answers the handle, or null on failure.
YM_API YMHANDLE ymOSCreateThread(void* security, uint32_t stackSize, YMTHREADPROC entry, void* arg,
                                 uint32_t flags, uint32_t* threadId, const char* name YM_DEFAULT(0));

// *code = YM_THREAD_STILL_RUNNING while the thread runs, else its exit code (the entry's
// result or the code given to ymOSExitThread). Answers 1, or 0 for an unknown handle.
// tag names the caller in diagnostics only.
YM_API int ymOSGetExitCodeThread(YMHANDLE thread, uint32_t* code, const char* tag YM_DEFAULT(0));

// Ends the calling thread with code; the stack is unwound (destructors run).
YM_API void ymOSExitThread(uint32_t code) __attribute__((noreturn));

// Releases the handle. A finished thread is joined (bounded); a running one goes on,
// detached. The handle is invalid afterwards.
YM_API int ymOSCloseThread(YMHANDLE thread, const char* tag YM_DEFAULT(0));

// Last resort for a thread that does not stop: asks it to end at its next cancellation
// point (any blocking wait, sleep or read) and releases the handle; do not close it
// afterwards. Never waits.
YM_API int ymOSTerminateThread(YMHANDLE thread, uint32_t code, const char* tag YM_DEFAULT(0));

// Priorities use the Windows scale (-15 idle, -2 lowest, 0 normal, 2 highest, 15 time
// critical). The number is kept and answered back; the thread's nice value becomes
// -5 * priority within -20..19 as far as the process's rights allow. Lacking rights is
// not a failure.
YM_API int ymOSSetThreadPriority(YMHANDLE thread, int priority);
// Answers the kept priority, or 0x7FFFFFFF for an unknown handle.
YM_API int ymOSGetThreadPriority(YMHANDLE thread);
// A pseudo-handle meaning "the calling thread" (never closed).
YM_API YMHANDLE ymOSGetCurrentThread(void);

// A pseudo-handle meaning "this process".
YM_API YMHANDLE ymOSGetCurrentProcess(void);
// Classes 0x40 idle, 0x4000 below normal, 0x20 normal, 0x8000 above normal, 0x80 high,
// 0x100 realtime map to the nice values 19, 10, 0, -5, -10, -20 of the calling thread as
// far as rights allow. Answers 1, or 0 for another process or an unknown class.
YM_API int ymOSSetPriorityClass(YMHANDLE process, uint32_t priorityClass);

// ---------------------------------------------------------------------------------------
// Locks

// A recursive lock: the owner may enter again and leaves as often as it entered.
typedef struct YMCRITSEC {
  pthread_mutex_t mutex;
} YMCRITSEC;

YM_API int ymOSInitializeCriticalSection(YMCRITSEC* cs);
YM_API void ymOSDeleteCriticalSection(YMCRITSEC* cs);
YM_API void ymOSEnterCriticalSection(YMCRITSEC* cs);
YM_API void ymOSLeaveCriticalSection(YMCRITSEC* cs);

// Stores value at *target atomically and answers the value it held.
YM_API void* ymOSInterlockedExchangePointer(void* volatile* target, void* value);

// ---------------------------------------------------------------------------------------
// Files

#define YM_GENERIC_READ 0x80000000u
#define YM_GENERIC_WRITE 0x40000000u

// Share words are accepted and not enforced.
#define YM_FILE_SHARE_READ 0x1u
#define YM_FILE_SHARE_WRITE 0x2u
#define YM_FILE_SHARE_DELETE 0x4u

#define YM_CREATE_NEW 1u         // fails when the file exists
#define YM_CREATE_ALWAYS 2u      // creates or empties
#define YM_OPEN_EXISTING 3u      // fails when the file is missing
#define YM_OPEN_ALWAYS 4u        // opens or creates
#define YM_TRUNCATE_EXISTING 5u  // empties an existing file; needs write access

#define YM_FILE_ATTRIBUTE_READONLY 0x1u
#define YM_FILE_ATTRIBUTE_DIRECTORY 0x10u
#define YM_FILE_ATTRIBUTE_NORMAL 0x80u
// The file is removed when this handle is closed.
#define YM_FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define YM_INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define YM_INVALID_FILE_SIZE 0xFFFFFFFFu

// Last-error codes.
#define YM_ERROR_SUCCESS 0u
#define YM_ERROR_FILE_NOT_FOUND 2u
#define YM_ERROR_PATH_NOT_FOUND 3u
#define YM_ERROR_TOO_MANY_OPEN_FILES 4u
#define YM_ERROR_ACCESS_DENIED 5u
#define YM_ERROR_INVALID_HANDLE 6u
#define YM_ERROR_NOT_ENOUGH_MEMORY 8u
#define YM_ERROR_NO_MORE_FILES 18u
#define YM_ERROR_WRITE_PROTECT 19u
#define YM_ERROR_SHARING_VIOLATION 32u
#define YM_ERROR_NOT_SUPPORTED 50u
#define YM_ERROR_FILE_EXISTS 80u
#define YM_ERROR_INVALID_PARAMETER 87u
#define YM_ERROR_DISK_FULL 112u
#define YM_ERROR_MOD_NOT_FOUND 126u
#define YM_ERROR_PROC_NOT_FOUND 127u
#define YM_ERROR_DIR_NOT_EMPTY 145u
#define YM_ERROR_FILENAME_EXCED_RANGE 206u
#define YM_ERROR_TIMEOUT 1460u
// Any other system error: this bit plus the errno value.
#define YM_ERROR_SYSTEM_BASE 0x20000000u

// New files get mode 0666 less the umask. A folder cannot be opened. Answers the handle
// or YM_INVALID_HANDLE.
YM_API YMHANDLE ymOSCreateFile(const char* path, uint32_t access, uint32_t share, void* security,
                               uint32_t disposition, uint32_t attributes, YMHANDLE templateFile YM_DEFAULT(0));
// Reads up to count bytes; *done (may be null) receives the count read, 0 at the end of
// the file (still a success). overlapped must be null.
YM_API int ymOSReadFile(YMHANDLE file, void* buffer, uint32_t count, uint32_t* done,
                        void* overlapped YM_DEFAULT(0));
// Writes count bytes at the current position; *done receives the count written.
YM_API int ymOSWriteFile(YMHANDLE file, const void* buffer, uint32_t count, uint32_t* done,
                         void* overlapped YM_DEFAULT(0));
YM_API int ymOSCloseFile(YMHANDLE file);
// Answers the low 32 bits of the size and stores the high 32 bits in *high (may be
// null); YM_INVALID_FILE_SIZE with a last error on failure.
YM_API uint32_t ymOSGetFileSize(YMHANDLE file, uint32_t* high YM_DEFAULT(0));
YM_API int ymOSGetFileSizeEx(YMHANDLE file, int64_t* size);
YM_API int ymOSFlushFileBuffers(YMHANDLE file);

// Reads the next line into buffer (at most size - 1 bytes, always terminated) without
// its "\n" or "\r\n". A longer line comes in pieces, its rest with the next calls.
// Answers buffer, or null at the end of the file or on failure.
YM_API char* ymOSfgets(char* buffer, int size, YMHANDLE file);
// Writes a terminated text; answers the number of bytes written, or -1.
YM_API int ymOSfputs(const char* text, YMHANDLE file);

// Non-zero when path names an existing file or folder.
YM_API int ymOSFileExists(const char* path);
// Non-zero when path names an existing folder.
YM_API int ymOSFileIsDir(const char* path);
// Removes a file (not a folder). 0, or -1 on failure.
YM_API int ymOSDeleteFile(const char* path);
// Copies a regular file; with failIfExists an existing target is left alone and the call
// fails. A file is never copied onto itself.
YM_API int ymOSCopyFile(const char* source, const char* target, int failIfExists);
// YM_FILE_ATTRIBUTE_* bits (read-only: no write permission bit at all), or
// YM_INVALID_FILE_ATTRIBUTES when the path does not exist.
YM_API uint32_t ymOSGetFileAttributes(const char* path);
// Creation time in seconds since 1970 (the last modification where the file system keeps
// no creation time); 0 when the file does not exist.
YM_API int64_t ymOSFileTimeCreated(const char* path);
// Creates a folder and any missing folder above it. mode is POSIX permission bits (the
// umask applies); a value above 0777 whose decimal digits are all 0..7, such as 777, is
// read as those octal digits. Each class that may read or write also gets the search bit,
// so 0666 gives 0777. Answers 0 when the folder exists afterwards, else -1.
YM_API int ymOSMakeDir(const char* path, uint32_t mode);

// One entry of a folder listing.
typedef struct YMFINDDATA {
  uint32_t dwFileAttributes;  // YM_FILE_ATTRIBUTE_* bits
  uint64_t nFileSize;
  int64_t lastWriteTime;  // seconds since 1970
  char cFileName[256];    // the entry's name, without folder
} YMFINDDATA;

// pattern is a folder and a name mask ("dir/*.wav", "*"): "*" any run of characters,
// "?" one character, case-sensitive; "*.*" means every entry. "." and ".." are listed.
// Answers a search handle with the first entry in *data, or YM_INVALID_HANDLE
// (YM_ERROR_FILE_NOT_FOUND when nothing matches).
YM_API YMHANDLE ymOSFindFirstFile(const char* pattern, YMFINDDATA* data);
// Next entry: 1, or 0 after the last one (YM_ERROR_NO_MORE_FILES).
YM_API int ymOSFindNextFile(YMHANDLE find, YMFINDDATA* data);
YM_API int ymOSFindClose(YMHANDLE find);

// Splits a path into drive (always empty here), folder (with its closing "/"), name and
// extension (with its dot; a leading dot belongs to the name). Any part may be null; each
// given part must hold YM_MAX_PATH bytes. 0, or -1 without a path.
YM_API int ymOSSplitPath(const char* path, char* drive, char* folder, char* name, char* ext);
// The reverse: out (YM_MAX_PATH bytes) = drive + folder (a "/" added when missing) +
// name + ext (a dot added when missing). Null parts count as empty. 0, or -1 when the
// path did not fit (out is then empty).
YM_API int ymOSMakePath(char* out, const char* drive, const char* folder, const char* name, const char* ext);
// The absolute form of path ("." and ".." resolved without following links; a closing
// "/" kept) into out of room bytes; out may be path itself. Answers out, or null (out
// unchanged) when path is empty or the result does not fit.
YM_API char* ymOSFullPath(char* out, const char* path, uint32_t room);

// The code of the calling thread's last failure in this layer.
YM_API uint32_t ymOSGetLastError(void);

// Non-zero for a locator with a scheme of two or more letters ("srt:", "ndi:",
// "http://", "udp://", ...) that names no existing file; "file:" is not a stream.
YM_API int ymOSIsNetworkStream(const char* locator);
// Non-zero for a "//host/share" path or a path on a network file system (NFS, SMB/CIFS,
// AFS, Ceph, 9P).
YM_API int ymOSIsNetworkFile(const char* path);

// ---------------------------------------------------------------------------------------
// Folders. Each fills buffer (room bytes, YM_MAX_PATH when not given), always
// terminated, and answers 0; -1 (buffer empty) when the folder cannot be found or does not
// fit. Folders end with "/", except the working folder.

// $XDG_CONFIG_HOME (else $HOME/.config) + "/Quorvel/", created when missing. flags are
// not used.
YM_API int ymOSGetConfigDir(char* buffer, int flags YM_DEFAULT(0), uint32_t room YM_DEFAULT(YM_MAX_PATH));
// Folder of the running executable.
YM_API int ymOSGetAppDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
// Folder of this library ($ORLIVEX_LIB_DIR when set).
YM_API int ymOSGetDynaLibDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
// $HOME (else the account's home folder).
YM_API int ymOSGetHomeDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
// Home + "Documents/", home + "Pictures/" (not created).
YM_API int ymOSGetDocumentsDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
YM_API int ymOSGetPicturesDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
// $ORLIVEX_HTTPD_DIR when set, else the configuration folder + "httpd/".
YM_API int ymOSGetHTTPDDir(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
// The working folder, without a closing "/".
YM_API int ymOSGetCWD(char* buffer, uint32_t room YM_DEFAULT(YM_MAX_PATH));
YM_API int ymOSChangeDir(const char* path);

// ---------------------------------------------------------------------------------------
// Shared libraries. mode is not used: symbols are bound at load and kept local.

YM_API YMHANDLE ymOSLoadLibrary(const char* path, int mode YM_DEFAULT(0));
// Null when the symbol is missing.
YM_API void* ymOSGetProcAddress(YMHANDLE library, const char* name);
YM_API int ymOSFreeLibrary(YMHANDLE library);

// ---------------------------------------------------------------------------------------
// Processes

// Starts program (a path; no search, no shell) with the words of arguments: words are
// split at blanks; double quotes group blanks into a word and are removed; \" is a
// literal quote. workDir (may be null: the current one) becomes the child's working
// folder. Never waits. Answers a process handle, or null when it cannot start.
YM_API YMHANDLE ymOSCreateProcess(const char* program, const char* arguments, const char* workDir YM_DEFAULT(0));
// Waits at most ms for the process to end: 1 with *exitCode (may be null) = its exit
// status (128 + signal number when a signal ended it), 0 while it still runs, -1 for an
// unknown handle.
YM_API int ymOSWaitProcess(YMHANDLE process, uint32_t ms, int* exitCode);
// Releases the handle; the process is not stopped.
YM_API int ymOSCloseProcess(YMHANDLE process);

// ---------------------------------------------------------------------------------------
// Clocks and time

// Monotonic milliseconds (unrelated to the date).
YM_API uint64_t ymOSGetMs(void);
// Microseconds since 1970-01-01 UTC.
YM_API uint64_t ymOSGetMicro(void);
// Nanoseconds since 1970-01-01 UTC (system clock).
YM_API uint64_t ymOSGetTimePTPNano(void);
YM_API void ymOSSleep(uint32_t ms);

// Date and time texts; each is at most 16 bytes with its terminator (date or time may be
// null). Date "YYYY-MM-DD". Time "HH-MM-SS" (fit for file names), "HH:MM:SS" with
// YM_DT_COLON, "HH:MM:SS.mmm" with YM_DT_MILLIS. Local time unless YM_DT_UTC.
#define YM_DT_COLON 0x80u
#define YM_DT_MILLIS 0x200u
#define YM_DT_UTC 0x10000u
YM_API int ymOSGetDateTimeString(char* date, char* time, uint32_t flags YM_DEFAULT(0));
// The same for a given time: seconds since 1970 and nanoseconds.
YM_API int ymOSGetEpochDateTimeString(int64_t seconds, char* date, char* time, uint32_t nanos,
                                      uint32_t flags YM_DEFAULT(0));

// ---------------------------------------------------------------------------------------
// Serial ports (raw, 8N1, never blocking on reads)

// Answers a port handle, or YM_INVALID_HANDLE when the device cannot be opened as a
// terminal or the rate is not a standard one.
YM_API YMHANDLE ymOSSerialOpen(const char* device, uint32_t baud);
// what 1: the number of bytes waiting. -1 on failure.
YM_API int ymOSSerialGetStat(YMHANDLE port, int what);
// Reads what is waiting, up to count bytes: the number read (also in *read), or -1.
YM_API int ymOSSerialRead(YMHANDLE port, void* buffer, uint32_t count, uint32_t* read);
// Writes count bytes, waiting at most one second for room: the number written, or -1.
YM_API int ymOSSerialWrite(YMHANDLE port, const void* buffer, uint32_t count, uint32_t* written);
YM_API int ymOSSerialClose(YMHANDLE port);
