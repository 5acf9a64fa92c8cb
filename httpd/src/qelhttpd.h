// The exported C interface of the HTTP server library. Every entry point has plain C
// linkage; the types of those the program looks up come from qelhttpd_hooks.h.
#pragma once

#include "httpserver.h"
#include "qelhttpd_hooks.h"

#define QELHTTPD_API extern "C" __attribute__((visibility("default")))

// Creates the module lock (once) and registers the exit handler: 0, or 1 when the exit
// handler cannot be registered.
QELHTTPD_API int qelInit(void);
// Configures the server from the configuration store and starts its listener, once per
// process. Always 0.
QELHTTPD_API int qelStart(void);
// Stops the listener and its workers within a bound. 0.
QELHTTPD_API int qelQuit(void);
// The module has no channel: -1.
QELHTTPD_API int qelOpen(unsigned int channel);
// Nothing to do: 0.
QELHTTPD_API int qelConfigure(unsigned int channel, void* settings);
QELHTTPD_API int qelCmd(unsigned int channel, MEDIACMD* record);
QELHTTPD_API int qelClose(unsigned int channel);
// Installs the request hook (null removes it). 0.
QELHTTPD_API int qelHttpdCallback(QELHTTPD_REQUEST_HOOK hook);
// Installs the command-record hook; null selects the engine's qelMediaCmd. 0.
QELHTTPD_API int httpdSetMediaCmd(unsigned int channel, QELHTTPD_MEDIACMD_HOOK hook);
// Runs the installed command-record hook and answers what it answers.
QELHTTPD_API int httpdMediaCmd(unsigned int channel, MEDIACMD* record);
// Runs the router on a request text; answers the body length (the body is a YMAlloc
// buffer the caller frees with YMFree, or null).
QELHTTPD_API unsigned int qelHttpdHandleRequest(char* request, char** body);
// The module reply path, tried by the server before it serves a file: nonzero when the
// request has been answered (or must get no answer at all).
QELHTTPD_API int qelHttpdRequest(server_struct* connection);
// Maps a virtual folder in place: 1 when one matched and the path names an existing file.
QELHTTPD_API int qelCheckVirtual(char* path);
