#pragma once

namespace host {

// The system error that the next change a save makes to the disk is to fail with, or 0 for
// none. Each program chooses its answer when it is linked: the launcher's is always 0
// (NoDiskFaults.cpp), and the tests' lets a test fail any change (tests/support/ScopedDiskFault.h).
int diskFaultOfNextChange();

} // namespace host
