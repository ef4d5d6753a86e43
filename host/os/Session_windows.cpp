#include "Session.h"

namespace host {

void useOneHeap()
{
    // Every thread allocates from the process heap already.
}

void noteEndSignals()
{
}

void endSignalsEndAtOnce()
{
}

bool endSignalCame()
{
    return false;
}

void onEndSignals(QObject *, const std::function<void()> &)
{
    // The session's end arrives as Qt's commit-data request (WM_QUERYENDSESSION).
}

} // namespace host
