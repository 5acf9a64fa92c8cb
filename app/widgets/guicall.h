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

// How long an HTTP request or a front-panel read waits for the GUI thread: the request's
// own deadline. A busy GUI thread (painting six tiles on a loaded machine) takes seconds;
// past this the request is answered "busy", never "unknown".
const int kRequestWaitMs = 10000;

// How a hand-over ended: the call ran; the program is closing (or has no window), so it
// never will; or the GUI thread did not take it within the wait, and it never will.
enum class Outcome { Done, Closing, TimedOut };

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
// The same, telling a closing program from a GUI thread that did not take the call.
Outcome call(const std::function<void()>& fn, int waitMs = kDefaultWaitMs);

// Queues fn to the target's thread and returns at once, without waiting for it: false,
// with nothing queued, while closing or without a target. fn runs later on the target's
// thread unless the program starts closing first (then it is dropped).
bool post(std::function<void()> fn);

}  // namespace orlivex::guicall
