// The scope command interface of the HTTP server ("quorvelcmd?"): selects scope types
// per quadrant, sets the number of tiles, reads and writes scope settings by name and
// switches the picture's display mode, answering short JSON texts.
#pragma once

#include "scopewindow.h"

namespace orlivex::surfaces {

// Size of every reply buffer.
const int kReplySize = 64;

// Answers one request (the request line and header lines as they arrived, terminated).
// Only the request line counts. -1, with *reply untouched, when it holds no
// "quorvelcmd?" or when the program is closing; QELHTTPD_BUSY, with *reply untouched
// and nothing changed, when the GUI thread did not take the command within the
// request's deadline (guicall::kRequestWaitMs); otherwise *reply is a
// YMAlloc buffer (the caller frees it with YMFree) holding the terminated reply, and
// the result is its length. Runs on a server worker thread: every step that touches
// the window goes through window.onGuiThread.
int httpCommand(ScopeWindow& window, const char* request, char** reply);

}  // namespace orlivex::surfaces
