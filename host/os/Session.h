#pragma once

// The process among the others of the desktop session: how the session's end reaches it, and
// how its threads share memory.

#include <functional>

class QObject;

namespace host {

// Called first thing in main: every thread allocates from the one heap the window's thread
// uses. The launcher's other threads read from storage, whose results the window's thread then
// keeps; a heap of their own made each read fault in fresh pages (a read a tenth slower) and
// kept them resident after (2.4 MiB more at the peak of a 100,000-file start-up).
void useOneHeap();

// As early in main as can be, before the display is opened: from now on the signals by which
// a desktop session ends a process (SIGTERM, SIGHUP, SIGINT) are noted instead of ending it,
// and answered once onEndSignals says how; and a write to a pipe whose reader has gone fails
// instead of ending the process. onEndSignals does this itself where main did not. Nothing
// where the session's end arrives as Qt's commit-data request alone (Windows).
void noteEndSignals();
// Whether such a signal came since.
bool endSignalCame();

// From now on, the signals by which a desktop session ends a process (SIGTERM, SIGHUP, SIGINT)
// call `ended` in the event loop instead of ending it, once, for as long as `context` lives.
// Further signals within a second of the first are the same request and cut short nothing
// that runs; one that comes later, when the first is still being answered, ends the process
// at once with status 1. Nothing where the session's end arrives as Qt's commit-data request
// alone (Windows). One `context` at a time.
void onEndSignals(QObject *context, const std::function<void()> &ended);

// For a thread that sleeps until storage answers where nothing else reads the signals (the
// display's end's save): from now on the first such signal ends the process at once, with
// status 1 and a line on standard error, and one that came already ends it now. A replaced
// settings file is whole, old or new, whenever that is.
void endSignalsEndAtOnce();

} // namespace host
