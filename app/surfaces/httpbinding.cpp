/*
 * Loads the HTTP server library at run time and drives it through one global record of function
 * pointers. The order is init, then the hooks, then start, then quit, and a null pointer in the
 * record tells the later calls that nothing is bound. Init and start each take a hold on the
 * library; quit gives back one and clears the record.
 */
#include "httpbinding.h"

#include <cstring>

#include "sysutil.h"

QELHTTPD2_BINDING g_qelHttpd2;

namespace {

const char kComponent[] = "WebServer";

void clearBinding() { std::memset(&g_qelHttpd2, 0, sizeof g_qelHttpd2); }

// Fn is deduced from the record's field, and the cast checks nothing, so the field types have to
// match the library's functions.
template <typename Fn>
void lookUp(const char* name, Fn* entry) {
  *entry = reinterpret_cast<Fn>(ymOSGetProcAddress(g_qelHttpd2.library, name));
}

// Clears the record, loads the library and looks up its entry points: 0, or -1 with the
// record cleared when the library cannot be loaded or a required entry point is missing.
int bind() {
  char path[4096];
  std::memset(path, 0, sizeof path);
  ymOSGetDynaLibDir(path, sizeof path);
  const size_t used = std::strlen(path);
  // sizeof counts the name's terminator: 4090 characters plus a 10-byte name make 4100 and are
  // refused. No separator is added between folder and name.
  if (used + sizeof QELHTTPD_LIBRARY_NAME > sizeof path) return -1;
  std::memcpy(path + used, QELHTTPD_LIBRARY_NAME, sizeof QELHTTPD_LIBRARY_NAME);

  clearBinding();
  g_qelHttpd2.library = ymOSLoadLibrary(path, 2);
  if (!g_qelHttpd2.library) return -1;
  lookUp("qelInit", &g_qelHttpd2.qelInit);
  lookUp("qelStart", &g_qelHttpd2.qelStart);
  lookUp("qelQuit", &g_qelHttpd2.qelQuit);
  lookUp("qelOpen", &g_qelHttpd2.qelOpen);
  lookUp("qelConfigure", &g_qelHttpd2.qelConfigure);
  lookUp("qelCmd", &g_qelHttpd2.qelCmd);
  lookUp("qelHttpdCallback", &g_qelHttpd2.qelHttpdCallback);
  lookUp("httpdSetMediaCmd", &g_qelHttpd2.httpdSetMediaCmd);
  lookUp("qelClose", &g_qelHttpd2.qelClose);
  // qelHttpdCallback is not tested because it is optional; orliv_httpSetHTTPCallback checks for it
  // itself.
  if (!g_qelHttpd2.qelInit || !g_qelHttpd2.qelStart || !g_qelHttpd2.qelQuit || !g_qelHttpd2.qelOpen ||
      !g_qelHttpd2.qelConfigure || !g_qelHttpd2.qelCmd || !g_qelHttpd2.httpdSetMediaCmd || !g_qelHttpd2.qelClose) {
    ymOSFreeLibrary(g_qelHttpd2.library);
    clearBinding();
    return -1;
  }
  return 0;
}

void release() {
  ymOSFreeLibrary(g_qelHttpd2.library);
  clearBinding();
}

}  // namespace

int orliv_httpInit() {
  if (bind() != 0) return -1;
  ErrFmtOut(ERRLEVEL_STATUS, "STATUS(gen): %s\n\r", "Initialing [WebServer]");
  try {
    g_qelHttpd2.initResult = g_qelHttpd2.qelInit();
    if (g_qelHttpd2.initResult < 0) {
      // Clears the record, so later calls answer -1 although this one returns 0.
      release();
      ErrOut("Fail Load Init <%s>", kComponent);
    }
  } catch (...) {
    ErrOut("Fail Load Init <%s> EXP", kComponent);
    release();
  }
  return 0;
}

int orliv_httpSetMediaCmdCallback(unsigned int channel, QELHTTPD_MEDIACMD_HOOK hook) {
  if (!g_qelHttpd2.httpdSetMediaCmd) return -1;
  g_qelHttpd2.httpdSetMediaCmd(channel, hook);
  return 0;
}

int orliv_httpSetHTTPCallback(QELHTTPD_REQUEST_HOOK hook) {
  if (!g_qelHttpd2.qelHttpdCallback) return -1;
  g_qelHttpd2.qelHttpdCallback(hook);
  return 0;
}

int orliv_httpStart() {
  if (!g_qelHttpd2.library) return -1;
  // A second hold on the same library: with init's, quit's release never unloads the
  // code that the server's threads may still be running.
  if (bind() != 0) return -1;
  try {
    g_qelHttpd2.startResult = g_qelHttpd2.qelStart();
    if (g_qelHttpd2.startResult < 0) ErrOut("Fail Load Start <%s>", kComponent);
  } catch (...) {
    ErrOut("Fail Load Start <%s> EXP", kComponent);
    // Gives back just the hold taken above; the one from init remains.
    release();
  }
  return 0;
}

int orliv_httpQuit() {
  if (!g_qelHttpd2.library) return -1;
  int result = 0;
  if (g_qelHttpd2.qelQuit) {
    try {
      // Has to come before release(), which clears this pointer along with the rest of the record.
      // A second quit therefore answers -1.
      result = g_qelHttpd2.qelQuit();
      if (result < 0) ErrOut("Fail Load Quit <%s>", kComponent);
    } catch (...) {
      ErrOut("Fail Load Quit <%s> EXP", kComponent);
      result = 0;
    }
  }
  ErrOut("Free <%s>", kComponent);
  try {
    release();
  } catch (...) {
    ErrOut("Fail Free <%s> EXP", kComponent);
  }
  return result;
}
