#include "ScopedDiskFault.h"

#include <host/os/DiskFaults.h>

namespace host {

namespace {

struct DiskFault {
    bool active = false;
    int nth = 0;
    int error = 0;
    int made = 0;
};

// Saves run on threads of their own, but one at a time, and a test waits for each.
DiskFault fault; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the tests' hook

} // namespace

ScopedDiskFault::ScopedDiskFault(int nth, int error)
{
    fault = {true, nth, error, 0};
}

ScopedDiskFault::~ScopedDiskFault()
{
    fault = {};
}

int diskFaultOfNextChange()
{
    return fault.active && ++fault.made == fault.nth ? fault.error : 0;
}

} // namespace host
