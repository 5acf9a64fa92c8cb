// The program's binding of the HTTP server library: loaded at run time by file name
// from the dynamic-library folder, entry points looked up by name, driven through five
// small functions. Without the library the program runs without HTTP. GUI thread only.
#pragma once

#include <cstdint>

#include "qelhttpd_hooks.h"
#include "ymtypes.h"

// One process-wide record, all zero while nothing is bound.
struct QELHTTPD2_BINDING {
  YMHANDLE library;     // null: not bound
  int32_t initResult;   // what qelInit answered
  int32_t startResult;  // what qelStart answered
  QELHTTPD_INIT qelInit;
  QELHTTPD_START qelStart;
  QELHTTPD_QUIT qelQuit;
  QELHTTPD_OPEN qelOpen;  // this and the next three must exist; the program never calls them
  QELHTTPD_CONFIGURE qelConfigure;
  QELHTTPD_CMD qelCmd;
  QELHTTPD_CLOSE qelClose;
  QELHTTPD_CALLBACK qelHttpdCallback;  // optional
  QELHTTPD_SETMEDIACMD httpdSetMediaCmd;
};

extern QELHTTPD2_BINDING g_qelHttpd2;

// Loads and binds the library and calls qelInit. -1 when the library cannot be loaded or
// lacks a required entry point (nothing is logged); 0 otherwise, also when qelInit
// failed, which leaves nothing bound.
int orliv_httpInit();
// Installs the command-record hook: 0, or -1 when httpdSetMediaCmd is not bound.
int orliv_httpSetMediaCmdCallback(unsigned int channel, QELHTTPD_MEDIACMD_HOOK hook);
// Installs the request hook: 0, or -1 when qelHttpdCallback is not bound.
int orliv_httpSetHTTPCallback(QELHTTPD_REQUEST_HOOK hook);
// Takes a second hold on the library and starts the server. -1 when nothing is bound or
// the second binding fails; 0 otherwise, also when qelStart failed.
int orliv_httpStart();
// Stops the server and releases one hold: -1 when nothing is bound, otherwise what
// qelQuit answered (0 when it threw).
int orliv_httpQuit();
