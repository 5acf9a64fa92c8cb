// The interface between the HTTP server library and the program that loads it: the
// library's file name, the two hooks the program installs and the entry points it
// looks up. The library checks its own definitions against these types at compile
// time, so the two sides cannot disagree.
#pragma once

#include "mediacmd.h"

#define QELHTTPD_LIBRARY_NAME "libqelhttpd2.so"

#ifdef __cplusplus
extern "C" {
#endif

// Request hook: answers a request that the server received (the request line and the
// header lines that came with it). It stores a body allocated with YMAlloc through
// body and answers its length in bytes; the library sends it and frees it with YMFree.
// -1 declines the request; QELHTTPD_BUSY says the program knows the request but could not
// answer it in time, which the server answers "503 Service Unavailable" with a Retry-After.
typedef int (*QELHTTPD_REQUEST_HOOK)(char* request, char** body);
#define QELHTTPD_BUSY (-2)

// Command-record hook: executes a record that the server built from a query on the
// given channel (the record's own channel field) and writes its reply into the record.
typedef int (*QELHTTPD_MEDIACMD_HOOK)(unsigned int channel, MEDIACMD* record);

// Entry points, by the names under which the program looks them up.
typedef int (*QELHTTPD_INIT)(void);                                                      // "qelInit"
typedef int (*QELHTTPD_START)(void);                                                     // "qelStart"
typedef int (*QELHTTPD_QUIT)(void);                                                      // "qelQuit"
typedef int (*QELHTTPD_OPEN)(unsigned int channel);                                      // "qelOpen"
typedef int (*QELHTTPD_CONFIGURE)(unsigned int channel, void* settings);                 // "qelConfigure"
typedef int (*QELHTTPD_CMD)(unsigned int channel, MEDIACMD* record);                     // "qelCmd"
typedef int (*QELHTTPD_CLOSE)(unsigned int channel);                                     // "qelClose"
typedef int (*QELHTTPD_CALLBACK)(QELHTTPD_REQUEST_HOOK hook);                            // "qelHttpdCallback"
typedef int (*QELHTTPD_SETMEDIACMD)(unsigned int channel, QELHTTPD_MEDIACMD_HOOK hook);  // "httpdSetMediaCmd"
typedef int (*QELHTTPD_MEDIACMD)(unsigned int channel, MEDIACMD* record);                // "httpdMediaCmd"
typedef unsigned int (*QELHTTPD_HANDLEREQUEST)(char* request, char** body);  // "qelHttpdHandleRequest"

#ifdef __cplusplus
}
#endif
