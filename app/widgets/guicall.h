// The one road from other threads (HTTP hooks, front panel, preview requests) into the
// GUI thread: a queued call with a bounded wait. Once the program starts closing, no call
// waits any more, so a hook can never hold up the shutdown and the shutdown can never
// wait for a hook that waits for the GUI thread.
#pragma once

#include <functional>

class QObject;

namespace orlivex::guicall {

// How long a hook waits for the GUI thread unless it says otherwise.
const int kDefaultWaitMs = 2000;

// The object whose thread runs the calls (the main window). Null stops every call.
void setTarget(QObject* target);

// Set at the start of the shutdown: every waiting call returns "not done" at once and
// no queued call that has not started yet will run.
void beginClosing();
bool isClosing();
// For a new run in the same process (tests).
void reset();

// Runs fn on the target's thread and answers true once it has run. Answers false,
// with fn not run, while closing, without a target, or when the GUI thread has not
// started it within waitMs. A call from the target's own thread runs fn directly.
// A call that the GUI thread has already started is waited for to its end, so fn
// never outlives its caller's data.
bool run(const std::function<void()>& fn, int waitMs = kDefaultWaitMs);

}  // namespace orlivex::guicall
